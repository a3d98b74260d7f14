/*
** Stored blocks of the legend classes (little-endian like every document
** record): the legend's 44-byte block, its pair and plot lists, its anchor
** and its styles list; a pair's 42 bytes; a symbol's 58 bytes.
**
** Every count is checked against the bytes the stream still holds before
** anything is allocated for it. The styles list is used only when its
** capacity and count fit the handle read (4 + 38 x capacity bytes, count
** at most capacity, neither negative); any other list is dropped, so the
** rebuild starts a new one instead of reading entries the handle lacks.
*/
#include <cstring>

#include "graph/graph_internal.h"
#include "graph/innard_internal.h"
#include "graph/legend_internal.h"
#include "om_messages.h"
#include "platform/little_endian.h"

namespace {

using namespace nbgraph;

/* The parent's block, then `size` bytes of ours with the tag checked;
   the record is made when the message brings none and given back when
   reading fails. */
template <typename Record>
OMStatus BeginRead(OMMessage* message, UInt8* block, UInt32 size, bool* made) {
  auto& m = OMArgs<UnflattenMessage>(message);
  *made = m.data == nullptr;
  if (*made && (m.data = NewHandleClear(Size(sizeof(Record)))) == nullptr) return memFullErr;
  OMStatus status = OMInheritMessage(message);
  if (status == kOMDone) status = DataStreamRead(m.stream, block, size);
  if (status == kOMDone && nble::GetU32(block) != kLegendBlockTag) status = kOMWrongRecordVersion;
  if (status == kOMDone && RecordAs<Record>(m.data) == nullptr) status = nilHandleErr;
  return status;
}

OMStatus EndRead(OMMessage* message, OMStatus status, bool made) {
  auto& m = OMArgs<UnflattenMessage>(message);
  if (status != kOMDone && made && m.data != nullptr) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

}  // namespace

OMStatus LegendFlatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  LegendRecord* r = RecordAs<LegendRecord>(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const ObjectID self = m.header.target;
  UInt8 block[kLegendBlockSize] = {0};
  nble::PutU32(block, kLegendBlockTag);
  block[4] = r->hasBorder;
  block[5] = r->hasShadow;
  block[6] = r->hasRoundCorners;
  nble::PutU32(block + 8, r->layout);
  const ObjectID anchorObject = r->anchorObject, frame = r->frame;
  nble::PutU32(block + 12, StoredIdOf(m.stream, self, anchorObject));
  nble::PutU32(block + 16, StoredIdOf(m.stream, self, frame));
  status = DataStreamWrite(m.stream, block, kLegendBlockSize);
  for (int which = 0; which < 2 && status == kOMDone; ++which) {
    r = RecordAs<LegendRecord>(m.header.data);
    Handle list = ListCopy(which == 0 ? r->pairs : r->plots);
    status = WriteObjectListToStream(self, ListCount(list), list, m.stream);
    if (list != nullptr) DisposeHandle(list);
  }
  r = RecordAs<LegendRecord>(m.header.data);
  const AnchorRecord anchor = r->anchor;
  if (status == kOMDone) status = AnchorRecordFlatten(m.stream, self, &anchor);
  if (status == kOMDone) status = WriteHandleToStream(m.stream, RecordAs<LegendRecord>(m.header.data)->styles);
  return status;
}

OMStatus LegendUnflatten(OMMessage* message) {
  auto& m = OMArgs<UnflattenMessage>(message);
  UInt8 block[kLegendBlockSize];
  bool made = false;
  OMStatus status = BeginRead<LegendRecord>(message, block, kLegendBlockSize, &made);
  if (status != kOMDone) return EndRead(message, status, made);
  LegendRecord* r = RecordAs<LegendRecord>(m.data);
  /* Lists the record held before are its own handles, not objects. */
  for (Handle* h : {&r->pairs, &r->plots, &r->styles}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  r->hasBorder = block[4];
  r->hasShadow = block[5];
  r->hasRoundCorners = block[6];
  r->layout = nble::GetU32(block + 8);
  r->anchorObject = ObjectOfStoredId(m.stream, block + 12);
  r->frame = ObjectOfStoredId(m.stream, block + 16);
  for (int which = 0; which < 2 && status == kOMDone; ++which) {
    Handle list = nullptr;
    UInt32 count = 0;
    status = ReadCheckedIdList(m.stream, &count, &list);
    if (status != kOMDone) break;
    r = RecordAs<LegendRecord>(m.data);
    (which == 0 ? r->pairs : r->plots) = list;
  }
  AnchorRecord anchor{};
  if (status == kOMDone)
    status = AnchorRecordUnflatten(m.stream, message->target, &anchor);
  Handle styles = nullptr;
  if (status == kOMDone) status = ReadHandleFromStream(m.stream, &styles);
  if (status == kOMDone) {
    if (styles != nullptr && !LegendStylesFit(styles)) {
      DisposeHandle(styles);
      styles = nullptr;
    }
    r = RecordAs<LegendRecord>(m.data);
    r->anchor = anchor;
    r->styles = styles;
  }
  if (status != kOMDone && made)
    if ((r = RecordAs<LegendRecord>(m.data)) != nullptr)
      for (Handle h : {r->pairs, r->plots})
        if (h != nullptr) DisposeHandle(h);
  return EndRead(message, status, made);
}

OMStatus LegendPairFlatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  LegendPairRecord* r = RecordAs<LegendPairRecord>(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const LegendPairRecord copy = *r;
  UInt8 block[kLegendPairBlockSize] = {0};
  nble::PutU32(block, kLegendBlockTag);
  nble::PutU32(block + 4, StoredIdOf(m.stream, m.header.target, copy.plot));
  nble::PutI16(block + 8, copy.entryIndex);
  nble::PutU32(block + 10, StoredIdOf(m.stream, m.header.target, copy.symbol));
  nble::PutU32(block + 14, StoredIdOf(m.stream, m.header.target, copy.label));
  return DataStreamWrite(m.stream, block, kLegendPairBlockSize);
}

OMStatus LegendPairUnflatten(OMMessage* message) {
  auto& m = OMArgs<UnflattenMessage>(message);
  UInt8 block[kLegendPairBlockSize];
  bool made = false;
  const OMStatus status = BeginRead<LegendPairRecord>(message, block, kLegendPairBlockSize, &made);
  if (status == kOMDone) {
    LegendPairRecord* r = RecordAs<LegendPairRecord>(m.data);
    r->plot = ObjectOfStoredId(m.stream, block + 4);
    r->entryIndex = nble::GetI16(block + 8);
    r->symbol = ObjectOfStoredId(m.stream, block + 10);
    r->label = ObjectOfStoredId(m.stream, block + 14);
  }
  return EndRead(message, status, made);
}

OMStatus LegendSymbolFlatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  LegendSymbolRecord* r = RecordAs<LegendSymbolRecord>(m.header.data);
  if (r == nullptr) return nilHandleErr;
  UInt8 block[kLegendSymbolBlockSize] = {0};
  nble::PutU32(block, kLegendBlockTag);
  std::memcpy(block + 4, r->sample.bytes, kLegendStyleEntrySize);
  return DataStreamWrite(m.stream, block, kLegendSymbolBlockSize);
}

OMStatus LegendSymbolUnflatten(OMMessage* message) {
  auto& m = OMArgs<UnflattenMessage>(message);
  UInt8 block[kLegendSymbolBlockSize];
  bool made = false;
  const OMStatus status = BeginRead<LegendSymbolRecord>(message, block, kLegendSymbolBlockSize, &made);
  if (status == kOMDone) std::memcpy(RecordAs<LegendSymbolRecord>(m.data)->sample.bytes, block + 4, kLegendStyleEntrySize);
  return EndRead(message, status, made);
}
