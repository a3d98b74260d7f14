/*
** The stored form of a graph, after the display object's block: a 58-byte
** block (tag 0x00010001, frame kind, the flags, the stored ids of the
** frame, the two titles and the legend, the legend-chosen and reference
** line bytes, zeros), then the x and y axis lists (u32 count, stored ids).
** Little-endian like every document record.
**
** Documents and undo streams reach us from disk: a list count is checked
** against the bytes the stream still holds before anything is allocated
** for it, and a failed read leaves no list whose count it does not back.
*/
#include <cstring>

#include "graph/graph_internal.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"

namespace {

using namespace nbgraph;

/* Positions in the 58-byte block. */
constexpr UInt32 kAtFrameKind = 4;
constexpr UInt32 kAtExchanged = 8;
constexpr UInt32 kAtXHidden = 9;
constexpr UInt32 kAtYHidden = 10;
constexpr UInt32 kAtLegendShown = 11;
constexpr UInt32 kAtFlags = 12;   /* the four up-to-date flags, then the deferred byte */
constexpr UInt32 kAtFrame = 18;
constexpr UInt32 kAtXTitle = 22;
constexpr UInt32 kAtYTitle = 26;
constexpr UInt32 kAtLegend = 30;
constexpr UInt32 kAtLegendChosen = 34;
constexpr UInt32 kAtRefLines = 35;

}  // namespace

namespace nbgraph {

UInt32 StoredIdOf(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0) FlattenObjectId(stream, writer, object, &stored);
  return stored;
}

ObjectID ObjectOfStoredId(ObjectID stream, const UInt8* at) {
  const UInt32 stored = nble::GetU32(at);
  return stored == 0 ? 0 : UnflattenObjectId(stream, &stored);
}

OMStatus ReadCheckedIdList(ObjectID stream, UInt32* count, Handle* list) {
  *count = 0;
  *list = nullptr;
  UInt32 n = 0;
  OMStatus status = ReadU32FromStream(stream, &n);
  if (status != kOMDone || n == 0) return status;
  if (n > 0x7FFFFFFFu / 4) return kOMWrongRecordVersion;
  SInt32 position = 0, length = 0;
  if (ReturnStreamPosition(stream, &position) == kOMDone && ReturnStreamLength(stream, &length) == kOMDone &&
      SInt64(n) * 4 > SInt64(length) - SInt64(position))
    return eofErr;
  status = ReadInObjectIndex(n, list, stream);
  if (status == kOMDone) *count = n;
  return status;
}

}  // namespace nbgraph

extern "C" {

OMStatus GraphFlatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  GraphRecord* g = GraphRecordOf(m.header.data);
  if (g == nullptr) return nilHandleErr;
  const ObjectID self = m.header.target;
  UInt8 block[kGraphBlockSize] = {0};
  nble::PutU32(block, kGraphBlockTag);
  nble::PutU32(block + kAtFrameKind, g->frameKind);
  block[kAtExchanged] = g->axesExchanged;
  block[kAtXHidden] = g->xAxisHidden;
  block[kAtYHidden] = g->yAxisHidden;
  block[kAtLegendShown] = g->legendShown;
  block[kAtFlags] = g->layoutCurrent;
  block[kAtFlags + 1] = g->legendCurrent;
  block[kAtFlags + 2] = g->axisScalesCurrent;
  block[kAtFlags + 3] = g->equalAxesCurrent;
  block[kAtFlags + 4] = g->changeDeferred;
  const ObjectID parts[4] = {g->frame, g->xAxisTitle, g->yAxisTitle, g->legend};
  block[kAtLegendChosen] = g->legendChosen;
  block[kAtRefLines] = g->rangeIncludesRefLines;
  const UInt32 at[4] = {kAtFrame, kAtXTitle, kAtYTitle, kAtLegend};
  for (int i = 0; i < 4; ++i) nble::PutU32(block + at[i], StoredIdOf(m.stream, self, parts[i]));
  status = DataStreamWrite(m.stream, block, kGraphBlockSize);
  for (int d = 0; d < 2 && status == kOMDone; ++d) {
    g = GraphRecordOf(m.header.data);
    Handle list = ListCopy(d == 0 ? g->xAxes : g->yAxes);
    status = WriteObjectListToStream(self, ListCount(list), list, m.stream);
    if (list != nullptr) DisposeHandle(list);
  }
  return status;
}

OMStatus GraphUnflatten(OMMessage* message) {
  auto& m = OMArgs<UnflattenMessage>(message);
  const bool made = m.data == nullptr;
  if (made && (m.data = NewHandleClear(Size(sizeof(GraphRecord)))) == nullptr) return memFullErr;
  OMStatus status = OMInheritMessage(message);
  UInt8 block[kGraphBlockSize];
  if (status == kOMDone) status = DataStreamRead(m.stream, block, kGraphBlockSize);
  if (status == kOMDone && nble::GetU32(block) != kGraphBlockTag) status = kOMWrongRecordVersion;
  GraphRecord* g = GraphRecordOf(m.data);
  if (status == kOMDone && g == nullptr) status = nilHandleErr;
  if (status == kOMDone) {
    g->frameKind = nble::GetU32(block + kAtFrameKind);
    g->axesExchanged = block[kAtExchanged];
    g->xAxisHidden = block[kAtXHidden];
    g->yAxisHidden = block[kAtYHidden];
    g->legendShown = block[kAtLegendShown];
    g->layoutCurrent = block[kAtFlags];
    g->legendCurrent = block[kAtFlags + 1];
    g->axisScalesCurrent = block[kAtFlags + 2];
    g->equalAxesCurrent = block[kAtFlags + 3];
    g->changeDeferred = block[kAtFlags + 4];
    g->frame = ObjectOfStoredId(m.stream, block + kAtFrame);
    g->xAxisTitle = ObjectOfStoredId(m.stream, block + kAtXTitle);
    g->yAxisTitle = ObjectOfStoredId(m.stream, block + kAtYTitle);
    g->legend = ObjectOfStoredId(m.stream, block + kAtLegend);
    g->legendChosen = block[kAtLegendChosen];
    g->rangeIncludesRefLines = block[kAtRefLines];
    /* Lists the record held before are its own handles, not objects. */
    for (Handle* list : {&g->xAxes, &g->yAxes}) {
      if (*list != nullptr) DisposeHandle(*list);
      *list = nullptr;
    }
    g->xAxisCount = g->yAxisCount = 0;
    for (int d = 0; d < 2 && status == kOMDone; ++d) {
      UInt32 count = 0;
      Handle list = nullptr;
      status = ReadCheckedIdList(m.stream, &count, &list);
      if (status != kOMDone) break;
      g = GraphRecordOf(m.data);
      (d == 0 ? g->xAxes : g->yAxes) = list;
      (d == 0 ? g->xAxisCount : g->yAxisCount) = SInt32(count);
    }
  }
  if (status != kOMDone && made) {
    if (GraphRecord* r = GraphRecordOf(m.data)) {
      for (Handle list : {r->xAxes, r->yAxes})
        if (list != nullptr) DisposeHandle(list);
    }
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // extern "C"
