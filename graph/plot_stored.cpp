/*
** The plot block: 264 bytes after the innard's, little-endian like every
** document record. Offsets: tag 0; x bounds 4 and y bounds 20 (u8 lower
** locked, u8 upper locked, f32 lower, f32 upper, u32 axis variable as a
** stored id, u8 bar axis, spare); labels rect 36 (top, left, bottom,
** right); hit map 44 (206 bytes); hitMapValid 250, axesRefreshed 251,
** legendRefreshed 252, marksRefreshed 253, labelsRefreshed 254, drawDone
** 255, drawnCompletely 256; zero to 264. Documents written earlier use the
** tag 0x00010001 and carry no pass state: such a plot reads as finished
** and not completely drawn.
**
** The reader takes the whole block before it changes a field, so a short
** stream or a wrong tag leaves the record as it was; a record the reader
** allocated itself goes again when any step fails. The drawing cache and
** the gathering state are never stored; a pass running when a block is
** read over the record is ended first.
*/
#include <cstring>

#include "graph/innard_internal.h"
#include "graph/plot_internal.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace nbplotbase {

namespace {

constexpr UInt32 kAtXBounds = 4;
constexpr UInt32 kAtYBounds = 20;
constexpr UInt32 kAtLabelsRect = 36;
constexpr UInt32 kAtHitMap = 44;
constexpr UInt32 kAtFlags = 250;
constexpr UInt32 kAtDrawDone = 255;
constexpr UInt32 kAtDrawnCompletely = 256;

void PutBounds(UInt8* at, const PlotAxisBounds& b, UInt32 variable) {
  at[0] = b.lowerLocked;
  at[1] = b.upperLocked;
  UInt32 bits = 0;
  std::memcpy(&bits, &b.lower, 4);
  nble::PutU32(at + 2, bits);
  std::memcpy(&bits, &b.upper, 4);
  nble::PutU32(at + 6, bits);
  nble::PutU32(at + 10, variable);
  at[14] = b.barAxis;
  at[15] = 0;
}

PlotAxisBounds GetBounds(ObjectID self, ObjectID stream, const UInt8* at) {
  PlotAxisBounds b{};
  b.lowerLocked = at[0];
  b.upperLocked = at[1];
  UInt32 bits = nble::GetU32(at + 2);
  std::memcpy(&b.lower, &bits, 4);
  bits = nble::GetU32(at + 6);
  std::memcpy(&b.upper, &bits, 4);
  b.axisVariable = nbinnard::LiveId(self, stream, nble::GetU32(at + 10));
  b.barAxis = at[14];
  return b;
}

}  // namespace

OMStatus FlattenPlot(FlattenMessage& m) {
  const ObjectID self = m.header.target;
  if (PlotDataOf(m.header.data) == nullptr) return nilHandleErr;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const PlotData* d = PlotDataOf(OMGetObjectData(self));
  if (d == nullptr) return nilHandleErr;
  const PlotRecord r = d->plot;
  UInt8 block[kPlotBlockSize] = {};
  nble::PutU32(block, kPlotBlockTag);
  /* An axis variable that cannot be named is stored as 0: the bounds are
     gathered again at the next relayout. */
  PutBounds(block + kAtXBounds, r.xBounds, nbinnard::StoredIdOrNone(self, m.stream, r.xBounds.axisVariable));
  PutBounds(block + kAtYBounds, r.yBounds, nbinnard::StoredIdOrNone(self, m.stream, r.yBounds.axisVariable));
  nble::PutI16(block + kAtLabelsRect, r.labelsRect.top);
  nble::PutI16(block + kAtLabelsRect + 2, r.labelsRect.left);
  nble::PutI16(block + kAtLabelsRect + 4, r.labelsRect.bottom);
  nble::PutI16(block + kAtLabelsRect + 6, r.labelsRect.right);
  HitMapToBytes(&r.hitMap, block + kAtHitMap);
  const UInt8 flags[7] = {r.hitMapValid,     r.axesRefreshed, r.legendRefreshed,   r.marksRefreshed,
                          r.labelsRefreshed, r.drawDone,      r.drawnCompletely};
  std::memcpy(block + kAtFlags, flags, sizeof flags);
  return DataStreamWrite(m.stream, block, kPlotBlockSize);
}

OMStatus UnflattenPlot(UnflattenMessage& m) {
  const ObjectID self = m.header.target;
  bool made = false;
  if (m.data == nullptr) {
    m.data = NewHandleClear(Size(sizeof(PlotData)));
    if (m.data == nullptr) return memFullErr;
    if (PlotData* d = PlotDataOf(m.data)) PlotInitRecord(&d->plot);
    made = true;
  } else if (PlotDataOf(m.data) == nullptr) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kPlotBlockSize];
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block, kPlotBlockSize, &got);
    if (status == kOMDone && got != kPlotBlockSize) status = eofErr;
  }
  const UInt32 tag = status == kOMDone ? nble::GetU32(block) : 0;
  if (status == kOMDone && tag != kPlotBlockTag && tag != kPlotBlockOldTag) status = kOMWrongRecordVersion;
  if (status == kOMDone) {
    if (!made) {
      /* 15 lets every class release what it keeps in the cache. */
      if (OMGetObjectData(self) == m.data) OMSendSimpleMsg(self, kOMTaskRemoved);
      EndPass(m.data);
      PlotData* old = PlotDataOf(m.data);
      if (old != nullptr && old->plot.drawCache != nullptr) DisposeHandle(old->plot.drawCache);
    }
    PlotData* d = PlotDataOf(m.data);
    PlotRecord& r = d->plot;
    r.xBounds = GetBounds(self, m.stream, block + kAtXBounds);
    r.yBounds = GetBounds(self, m.stream, block + kAtYBounds);
    r.labelsRect = Rect{nble::GetI16(block + kAtLabelsRect), nble::GetI16(block + kAtLabelsRect + 2),
                        nble::GetI16(block + kAtLabelsRect + 4), nble::GetI16(block + kAtLabelsRect + 6)};
    HitMapFromBytes(block + kAtHitMap, &r.hitMap);
    r.hitMapValid = block[kAtFlags];
    r.axesRefreshed = block[kAtFlags + 1];
    r.legendRefreshed = block[kAtFlags + 2];
    r.marksRefreshed = block[kAtFlags + 3];
    r.labelsRefreshed = block[kAtFlags + 4];
    const bool old = tag == kPlotBlockOldTag;
    r.drawDone = old ? 1 : block[kAtDrawDone];
    r.drawnCompletely = old ? 0 : block[kAtDrawnCompletely];
    r.drawCache = nullptr;
    r.gatherState = nullptr;
    r.rowCallback = nullptr;
  }
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace nbplotbase
