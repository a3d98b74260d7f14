/*
** The undo records of variables and columns: the old value of one element
** (TVariableValueChange), the old incidentals of a variable
** (TVarIncidentalChange) and a row edit of a column (TDataVariableChange).
** Each is written into its transaction's stream when it is recorded; read
** back in undo mode it puts the old state back through the variable's own
** messages, so the redoing transaction records the reverse edit.
**
** A value record is left out only when the transaction already holds a
** snapshot of the whole variable of kind 3 (OMChangeAlreadyRecorded); the
** records made here are never snapshots, so every cell edited after an
** earlier cell or row edit gets its own record.
**
** A row edit keeps a copy of the selected ranges rather than the caller's
** selection object: the transaction disposes its change objects when it
** settles, and an undo long after that still needs the ranges, so they are
** written into the undo stream after the record's block.
**
** A reorder of the rows keeps the order (n row numbers) instead of the
** column: four bytes a row whatever the column's type, and the undo moves
** every value back by the inverse order, which records the reverse reorder
** for the redo.
*/
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/data_classes.h"
#include "data/variable_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"

namespace {

using nbchange::CommonAnswer;
using nbchange::DataAs;
using nbchange::SetUpThenInherit;

constexpr OMStatus kNoData = nilHandleErr;
constexpr OMStatus kBadTag = 7;
constexpr OMStatus kNotOneDimension = 100;
constexpr UInt32 kTag = 0x00010001;
constexpr UInt32 kIncidentalBlockSize = 32;
constexpr UInt32 kColumnBlockSize = 16;
/* A cut of many short ranges is put back under one snapshot. */
constexpr SInt32 kRowsPerRangeForSnapshot = 20;

/* Reading in either mode: the message's data, made here when none came. */
struct Target {
  UnflattenMessage& m;
  bool made = false;
  OMStatus Take(Size size) {
    if (m.data != nullptr) {
      if (GetHandleSize(m.data) >= size) return kOMDone;
      SetHandleSize(m.data, size);
      return MemError() == noErr ? kOMDone : kOMNoMemory;
    }
    m.data = NewHandleClear(size);
    made = m.data != nullptr;
    return made ? kOMDone : kOMNoMemory;
  }
  void Drop() {
    if (made && m.data != nullptr) DisposeHandle(m.data);
    if (made) m.data = nullptr;
  }
};

OMStatus AddRowRange(ObjectID selection, SInt32 first, SInt32 last) {
  const CellRange range = {first, 0, last, 0};
  return SelectionAddRange(selection, &range);
}

/* ---- TVariableValueChange ---- */

struct ValueChangeHead {
  ChangeData change;
  Finger old;
  SInt16 indexCount;
};
constexpr Size kIndexesAt = (sizeof(ValueChangeHead) + 3) & ~Size(3);

SInt32* IndexesOf(Handle h) { return reinterpret_cast<SInt32*>(*h + kIndexesAt); }

OMStatus SetValue(ValueChangeMessage& m) {
  if (m.indexCount < 0 || m.indexCount > kMaxVariableDimensions || m.value == nullptr ||
      (m.indexCount > 0 && m.indexes == nullptr)) {
    return kOMNotHandled;
  }
  Handle h = m.header.data;
  if (DataAs<ValueChangeHead>(h) == nullptr) return kNoData;
  SetHandleSize(h, kIndexesAt + Size(m.indexCount) * 4);
  if (MemError() != noErr) return kOMNoMemory;
  auto* d = reinterpret_cast<ValueChangeHead*>(*h);
  DisposeFinger(&d->old);
  ClearFinger(&d->old);
  CopyFinger(m.value, &d->old);
  d->indexCount = m.indexCount;
  if (m.indexCount > 0) std::memcpy(IndexesOf(h), m.indexes, size_t(m.indexCount) * 4);
  return kOMDone;
}

OMStatus GetValue(ValueChangeMessage& m) {
  m.indexCount = 0;
  m.indexes = nullptr;
  m.value = nullptr;
  auto* d = DataAs<ValueChangeHead>(m.header.data);
  if (d == nullptr) return kNoData;
  m.indexCount = d->indexCount;
  m.indexes = IndexesOf(m.header.data);
  m.value = &d->old;
  return kOMDone;
}

OMStatus WriteValue(FlattenMessage& m) {
  auto* d = DataAs<ValueChangeHead>(m.header.data);
  if (d == nullptr) return kNoData;
  UInt8 tag[4];
  nble::PutU32(tag, kTag);
  OMStatus status = DataStreamWrite(m.stream, tag, 4);
  Finger old = reinterpret_cast<ValueChangeHead*>(*m.header.data)->old;
  if (status == kOMDone) status = FlattenFinger(m.header.target, m.stream, &old);
  if (status != kOMDone) return status;
  d = DataAs<ValueChangeHead>(m.header.data);
  UInt8 bytes[2 + 4 * kMaxVariableDimensions];
  const SInt16 n = d->indexCount;
  nble::PutU16(bytes, UInt16(n));
  for (SInt16 i = 0; i < n; ++i) nble::PutU32(bytes + 2 + 4 * i, UInt32(IndexesOf(m.header.data)[i]));
  status = DataStreamWrite(m.stream, bytes, 2 + 4 * UInt32(n));
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadValue(UnflattenMessage& m) {
  UInt8 tag[4];
  OMStatus status = DataStreamRead(m.stream, tag, 4);
  if (status != kOMDone) return status;
  if (nble::GetU32(tag) != kTag) return kBadTag;
  Finger old;
  ClearFinger(&old);
  status = UnflattenFinger(m.header.target, m.stream, &old);
  UInt8 bytes[2 + 4 * kMaxVariableDimensions];
  if (status == kOMDone) status = DataStreamRead(m.stream, bytes, 2);
  const SInt16 n = SInt16(nble::GetU16(bytes));
  if (status == kOMDone && (n < 0 || n > kMaxVariableDimensions)) status = kOMWrongRecordVersion;
  if (status == kOMDone && n > 0) status = DataStreamRead(m.stream, bytes + 2, 4 * UInt32(n));
  Target target{m};
  if (status == kOMDone) status = target.Take(kIndexesAt + Size(n) * 4);
  if (status != kOMDone) {
    DisposeFinger(&old);
    return status;
  }
  auto* d = reinterpret_cast<ValueChangeHead*>(*m.data);
  if (!target.made) DisposeFinger(&d->old);
  d->old = old;
  d->indexCount = n;
  for (SInt16 i = 0; i < n; ++i) IndexesOf(m.data)[i] = SInt32(nble::GetU32(bytes + 2 + 4 * i));
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    DisposeFinger(&reinterpret_cast<ValueChangeHead*>(*m.data)->old);
    target.Drop();
    return status;
  }
  if (m.mode != 1) return kOMDone;
  d = reinterpret_cast<ValueChangeHead*>(*m.data);
  SInt32 indexes[kMaxVariableDimensions] = {};
  std::memcpy(indexes, IndexesOf(m.data), size_t(n) * 4);
  Finger value = d->old;
  VariableValueAtMessage put{};
  put.header.target = d->change.object;
  put.header.code = kVarSetValueAt;
  put.value = &value;
  put.indexCount = n;
  put.indexes = indexes;
  return OMSendMessage(&put.header);
}

OMStatus ValueChangeRange(ChangeSelectionMessage& m) {
  auto* d = DataAs<ValueChangeHead>(m.header.data);
  if (d == nullptr) return kNoData;
  if (d->indexCount != 1) return kNotOneDimension;
  const SInt32 row = IndexesOf(m.header.data)[0];
  return AddRowRange(m.selection, row, row);
}

/* ---- TVarIncidentalChange ---- */

struct IncidentalChangeData {
  ChangeData change;
  VariableIncidentals incidentals;
};

OMStatus WriteIncidentals(FlattenMessage& m) {
  auto* d = DataAs<IncidentalChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  const VariableIncidentals i = d->incidentals;
  auto stored = [&](ObjectID o) {
    UInt32 s = 0;
    if (o != 0) FlattenObjectId(m.stream, m.header.target, o, &s);
    return s;
  };
  UInt8 b[kIncidentalBlockSize] = {};
  nble::PutU32(b, kTag);
  b[4] = i.flavor;
  nble::PutU32(b + 6, i.appearance);
  nble::PutU32(b + 10, i.storageOrder);
  nble::PutU32(b + 14, i.calcState);
  nble::PutU16(b + 18, i.digits);
  nble::PutU32(b + 20, stored(i.category));
  nble::PutU32(b + 24, stored(i.compact));
  nble::PutU32(b + 28, stored(i.dataSource));
  OMStatus status = DataStreamWrite(m.stream, b, sizeof b);
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadIncidentals(UnflattenMessage& m) {
  UInt8 b[kIncidentalBlockSize];
  OMStatus status = DataStreamRead(m.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if (nble::GetU32(b) != kTag) return kBadTag;
  Target target{m};
  status = target.Take(sizeof(IncidentalChangeData));
  if (status != kOMDone) return status;
  auto object = [&](UInt32 at) {
    const UInt32 s = nble::GetU32(b + at);
    return UnflattenObjectId(m.stream, &s);
  };
  VariableIncidentals i{};
  i.flavor = b[4];
  i.appearance = nble::GetU32(b + 6);
  i.storageOrder = nble::GetU32(b + 10);
  i.calcState = nble::GetU32(b + 14);
  i.digits = nble::GetU16(b + 18);
  i.category = object(20);
  i.compact = object(24);
  i.dataSource = object(28);
  DataAs<IncidentalChangeData>(m.data)->incidentals = i;
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    target.Drop();
    return status;
  }
  if (m.mode != 1) return kOMDone;
  return SetVariableIncidentals(DataAs<IncidentalChangeData>(m.data)->change.object, &i);
}

OMStatus IncidentalsInOut(VariableIncidentalsMessage& m) {
  auto* d = DataAs<IncidentalChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  if (m.incidentals == nullptr) return kOMNotHandled;
  if (m.header.code == kVarIncidentalChangeSet) {
    d->incidentals = *m.incidentals;
  } else {
    *m.incidentals = d->incidentals;
  }
  return kOMDone;
}

/* ---- TDataVariableChange ---- */

enum : UInt32 { kOpInsert = 0, kOpClear = 1, kOpCut = 2, kOpFill = 3, kOpReorder = 4 };
constexpr UInt32 kReorderKindCode = 'Ordr';

struct ColumnChangeData {
  SpecificChangeData specific;
  UInt32 operation;
  UInt32 first;   /* 'Isrt': rows inserted; 'Ordr': rows; otherwise the number of ranges */
  UInt32 second;  /* 'Isrt': the row after which; 'Ordr': 0; otherwise the kept variable */
  Handle ranges;  /* RowRange[first], or for 'Ordr' u32[first] old row numbers; owned; nil for 'Isrt' */
};

/* 'Ordr' while it is recorded: the order is the caller's. */
constexpr UInt32 kBorrowedOrder = 1;
/* 'Ordr' as written: 0 the order follows; kOrderWrittenBefore a stream
   position follows, where an earlier record of the same stream wrote it. */
constexpr UInt32 kOrderWrittenBefore = 2;

/* While a data set reorders its columns, each column gets the same order:
   the first record writes it and the others name where it is. `pending` is
   set by a write and becomes `written` once its record is kept. */
struct SharedOrder {
  bool active = false;
  ObjectID stream = 0;
  SInt32 position = -1;
  ObjectID pendingStream = 0;
  SInt32 pendingPosition = -1;
} gSharedOrder;

/* The inverse order of the last reorder undone in a replay (generation),
   read from `position` of `stream`; the other columns of that reorder find
   it here instead of reading and inverting the order again, and their redo
   records name where the first one wrote it. */
struct ReplayOrder {
  UInt32 generation = 0;
  ObjectID stream = 0;
  SInt32 position = -1;
  UInt32 count = 0;
  Handle inverse = nullptr;
  ObjectID redoStream = 0;
  SInt32 redoPosition = -1;
} gReplayOrder;

void ForgetReplayOrder() {
  if (gReplayOrder.inverse != nullptr) DisposeHandle(gReplayOrder.inverse);
  gReplayOrder = ReplayOrder{};
}

void DropRanges(ColumnChangeData* d) {
  const bool borrowed = d->operation == kOpReorder && d->second == kBorrowedOrder;
  if (d->ranges != nullptr && !borrowed) DisposeHandle(d->ranges);
  d->ranges = nullptr;
}

OMStatus SetColumnChange(ColumnChangeMessage& m) {
  auto* d = DataAs<ColumnChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  const UInt32 operation = UInt32(m.header.code - kColumnChangeInserted);
  Handle copy = nullptr;
  UInt32 first = m.first;
  if (operation != kOpInsert) {
    SInt32 count = 0;
    Handle ranges = nullptr;
    OSErr err = GetVariableSelectionRanges(ObjectID(m.first), &count, &ranges);
    if (err != noErr) return err;
    if (count < 0 || (count > 0 && (ranges == nullptr || GetHandleSize(ranges) < Size(count) * Size(sizeof(RowRange))))) {
      return kOMNotHandled;
    }
    copy = NewHandle(Size(count) * Size(sizeof(RowRange)));
    if (copy == nullptr) return kOMNoMemory;
    if (count > 0) std::memcpy(*copy, *ranges, size_t(count) * sizeof(RowRange));
    first = UInt32(count);
  }
  d = DataAs<ColumnChangeData>(m.header.data);
  DropRanges(d);
  d->operation = operation;
  d->first = first;
  d->second = m.second;
  d->ranges = copy;
  return kOMDone;
}

/* The order as little-endian words: on a little-endian machine the words
   as they are held, in writes of at most kOrderWriteBytes (one write for an
   order of up to 64 million rows, where a 64 KB buffer took a conversion
   pass and 61 writes for a million); otherwise a block at a time,
   converted. */
constexpr UInt32 kOrderWriteBytes = UInt32(1) << 28;

OMStatus WriteOrder(ObjectID stream, UInt32 count, Handle order) {
  if (order == nullptr || GetHandleSize(order) < Size(count) * 4) return kNoData;
  if constexpr (std::endian::native == std::endian::little) {
    const UInt8* words = reinterpret_cast<const UInt8*>(*order);
    for (UInt64 at = 0, bytes = UInt64(count) * 4; at < bytes; at += kOrderWriteBytes) {
      OMStatus status = DataStreamWrite(stream, words + at, UInt32(std::min<UInt64>(kOrderWriteBytes, bytes - at)));
      if (status != kOMDone) return status;
    }
    return kOMDone;
  }
  constexpr UInt32 kBlock = 16384;
  UInt8 out[4 * kBlock];
  for (UInt32 at = 0; at < count; at += kBlock) {
    const UInt32 n = std::min(kBlock, count - at);
    const UInt32* from = reinterpret_cast<const UInt32*>(*order) + at;
    for (UInt32 i = 0; i < n; ++i) nble::PutU32(out + 4 * i, from[i]);
    OMStatus status = DataStreamWrite(stream, out, 4 * n);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus WriteColumnChange(FlattenMessage& m) {
  auto* d = DataAs<ColumnChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  const ColumnChangeData c = *d;
  UInt8 b[kColumnBlockSize];
  nble::PutU32(b, kTag);
  nble::PutU32(b + 4, c.operation);
  nble::PutU32(b + 8, c.first);
  UInt32 second = c.operation == kOpReorder ? 0 : c.second;
  if (c.operation != kOpInsert && c.operation != kOpReorder && c.second != 0) {
    FlattenObjectId(m.stream, m.header.target, c.second, &second);
  }
  const bool shared = c.operation == kOpReorder && c.first > 0 && gSharedOrder.active &&
                      gSharedOrder.stream == m.stream && gSharedOrder.position >= 0;
  if (shared) second = kOrderWrittenBefore;
  nble::PutU32(b + 12, second);
  OMStatus status = DataStreamWrite(m.stream, b, sizeof b);
  if (status == kOMDone && shared) {
    UInt8 at[4];
    nble::PutU32(at, UInt32(gSharedOrder.position));
    status = DataStreamWrite(m.stream, at, sizeof at);
  } else if (status == kOMDone && c.operation == kOpReorder && c.first > 0) {
    SInt32 position = -1;
    status = ReturnStreamPosition(m.stream, &position);
    if (status == kOMDone) status = WriteOrder(m.stream, c.first, DataAs<ColumnChangeData>(m.header.data)->ranges);
    if (status == kOMDone && gSharedOrder.active) {
      gSharedOrder.pendingStream = m.stream;
      gSharedOrder.pendingPosition = position;
    }
  } else if (status == kOMDone && c.operation != kOpInsert && c.first > 0) {
    const Size bytes = Size(c.first) * Size(sizeof(RowRange));
    Handle out = NewHandle(bytes);
    if (out == nullptr) return kOMNoMemory;
    const auto* r = reinterpret_cast<const RowRange*>(*DataAs<ColumnChangeData>(m.header.data)->ranges);
    for (UInt32 i = 0; i < c.first; ++i) {
      nble::PutU32(reinterpret_cast<UInt8*>(*out) + 8 * i, UInt32(r[i].first));
      nble::PutU32(reinterpret_cast<UInt8*>(*out) + 8 * i + 4, UInt32(r[i].last));
    }
    status = DataStreamWrite(m.stream, *out, UInt32(bytes));
    DisposeHandle(out);
  }
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

/* Reads an order of `count` rows; it must name every row 1..count once.
   The count is checked against the bytes the stream holds before the order's
   block is made. */
OMStatus ReadOrder(ObjectID stream, UInt32 count, Handle* out) {
  *out = nullptr;
  if (count > 0x7FFFFFFFu / 4) return kOMWrongRecordVersion;
  OMStatus status = StreamCheckBytesLeft(stream, UInt64(count) * 4);
  if (status != kOMDone) return status;
  Handle h = NewHandle(Size(count) * 4);
  if (h == nullptr) return kOMNoMemory;
  UInt8* bytes = reinterpret_cast<UInt8*>(*h);
  constexpr UInt32 kBlock = 1u << 20;
  for (UInt32 at = 0; status == kOMDone && at < count; at += kBlock) {
    status = DataStreamRead(stream, bytes + size_t(at) * 4, 4 * std::min(kBlock, count - at));
  }
  std::vector<UInt8> seen(count, 0);
  UInt32* order = reinterpret_cast<UInt32*>(bytes);
  for (UInt32 i = 0; status == kOMDone && i < count; ++i) {
    const UInt32 row = nble::GetU32(bytes + size_t(i) * 4);
    if (row < 1 || row > count || seen[row - 1] != 0) status = kOMWrongRecordVersion;
    else seen[row - 1] = 1;
    order[i] = row;
  }
  if (status != kOMDone) {
    DisposeHandle(h);
    return status;
  }
  *out = h;
  return kOMDone;
}

/* Reads count ranges, each ascending and after the one before; the
   handle grows with the pairs actually read, so a damaged count fails at
   the end of the stream rather than at a huge allocation. */
OMStatus ReadRanges(ObjectID stream, UInt32 count, Handle* out) {
  *out = nullptr;
  if (count > 0x7FFFFFFFu / sizeof(RowRange)) return kOMWrongRecordVersion;
  std::vector<RowRange> ranges;
  UInt8 pair[8];
  SInt32 previous = 0;
  for (UInt32 i = 0; i < count; ++i) {
    OMStatus status = DataStreamRead(stream, pair, 8);
    if (status != kOMDone) return status;
    const SInt32 first = SInt32(nble::GetU32(pair)), last = SInt32(nble::GetU32(pair + 4));
    if (first <= previous || last < first) return kOMWrongRecordVersion;
    ranges.push_back(RowRange{first, last});
    previous = last;
  }
  Handle h = NewHandle(Size(count) * Size(sizeof(RowRange)));
  if (h == nullptr) return kOMNoMemory;
  if (count > 0) std::memcpy(*h, ranges.data(), size_t(count) * sizeof(RowRange));
  *out = h;
  return kOMDone;
}

ObjectID NewRowSelection(ObjectID variable, const RowRange* ranges, UInt32 count) {
  ObjectID s = OMNewObject(kTDataVariableSelectionClass, 0);
  if (s == 0) return 0;
  OSErr err = SetSelectionVariable(s, variable);
  for (UInt32 i = 0; i < count && err == noErr; ++i) err = SetVariableSelectionRanges(s, ranges[i].first, ranges[i].last);
  if (err != noErr) OMDisposeObject(&s);
  return s;
}

/* The inverse of an order of `count` rows (checked when it was read). */
Handle InverseOrder(Handle order, UInt32 count) {
  Handle inverse = NewHandle(Size(count) * 4);
  if (inverse == nullptr || order == nullptr) return inverse;
  const UInt32* from = reinterpret_cast<const UInt32*>(*order);
  UInt32* back = reinterpret_cast<UInt32*>(*inverse);
  for (UInt32 i = 0; i < count; ++i) back[from[i] - 1] = i + 1;
  return inverse;
}

/* Sends the column the inverse order. Within one replay the columns of one
   reorder share it, and their redo records write it once. */
OMStatus PutRowsBack(ObjectID variable, UInt32 count, Handle inverse, bool shared) {
  if (!OMObjectIsReallyHere(variable)) return kOMNotHandled;
  if (shared) {
    gSharedOrder = SharedOrder{true};
    gSharedOrder.stream = gReplayOrder.redoStream;
    gSharedOrder.position = gReplayOrder.redoPosition;
  }
  ReorderRowsMessage reorder{};
  reorder.header.target = variable;
  reorder.header.code = kColReorderRows;
  reorder.count = SInt32(count);
  reorder.rows = inverse;
  const OMStatus status = OMSendMessage(&reorder.header);
  if (shared) {
    if (gSharedOrder.position >= 0) {
      gReplayOrder.redoStream = gSharedOrder.stream;
      gReplayOrder.redoPosition = gSharedOrder.position;
    }
    gSharedOrder = SharedOrder{};
  }
  return status;
}

OMStatus UndoColumnChange(const ColumnChangeData& c, Handle rangesHandle) {
  const ObjectID variable = c.specific.change.object;
  if (!OMObjectIsReallyHere(variable)) return kOMNotHandled;
  if (c.operation == kOpReorder) {
    if (c.first == 0) return kOMDone;
    Handle inverse = InverseOrder(rangesHandle, c.first);
    if (inverse == nullptr) return kOMNoMemory;
    const OMStatus status = PutRowsBack(variable, c.first, inverse, false);
    DisposeHandle(inverse);
    return status;
  }
  if (c.operation == kOpInsert) {
    if (c.first == 0) return kOMDone;
    const RowRange inserted{SInt32(c.second) + 1, SInt32(c.second + c.first)};
    ObjectID s = NewRowSelection(variable, &inserted, 1);
    if (s == 0) return kOMNoMemory;
    RowEditMessage del{};
    del.header.target = variable;
    del.header.code = kColDeleteRows;
    del.selection = s;
    OMStatus status = OMSendMessage(&del.header);
    OMDisposeObject(&s);
    return status;
  }
  const ObjectID kept = c.second;
  if (c.first > 0 && !OMObjectIsReallyHere(kept)) return kOMNotHandled;
  if (c.operation == kOpCut) {
    SInt32 rows = 0;
    for (UInt32 i = 0; i < c.first; ++i) {
      const RowRange r = reinterpret_cast<const RowRange*>(*rangesHandle)[i];
      rows += r.last - r.first + 1;
    }
    if (c.first > 1 && rows / kRowsPerRangeForSnapshot < SInt32(c.first)) {
      OMStatus status = OMImChanging(variable, kChangeOtherEdit);
      if (status != kOMDone) return status;
    }
    SInt32 from = 1;
    for (UInt32 i = 0; i < c.first; ++i) {
      const RowRange r = reinterpret_cast<const RowRange*>(*rangesHandle)[i];
      InsertRowsMessage ins{};
      ins.header.target = variable;
      ins.header.code = kColInsertRows;
      ins.source = kept;
      ins.firstSourceRow = from;
      ins.count = r.last - r.first + 1;
      ins.afterRow = r.first - 1;
      OMStatus status = OMSendMessage(&ins.header);
      if (status != kOMDone) return status;
      from += ins.count;
    }
    return kOMDone;
  }
  ObjectID s = NewRowSelection(variable, reinterpret_cast<const RowRange*>(*rangesHandle), c.first);
  if (s == 0) return kOMNoMemory;
  FillRowsMessage fill{};
  fill.header.target = variable;
  fill.header.code = kColFillRows;
  fill.selection = s;
  fill.source = kept;
  fill.repeat = 0;
  OMStatus status = OMSendMessage(&fill.header);
  OMDisposeObject(&s);
  return status;
}

OMStatus ReadColumnChange(UnflattenMessage& m) {
  UInt8 b[kColumnBlockSize];
  OMStatus status = DataStreamRead(m.stream, b, sizeof b);
  if (status != kOMDone) return status;
  const UInt32 operation = nble::GetU32(b + 4), first = nble::GetU32(b + 8);
  UInt32 second = nble::GetU32(b + 12);
  if (nble::GetU32(b) != kTag || operation > kOpReorder) return kOMWrongRecordVersion;
  Handle ranges = nullptr;
  bool replayed = false; /* the inverse order is the replay's kept one */
  if (operation == kOpReorder) {
    /* Where the order's words start, and where this record goes on. */
    SInt32 source = -1, after = -1;
    if (second == kOrderWrittenBefore) {
      /* The order is where an earlier record of this stream wrote it. */
      UInt8 at[4];
      status = DataStreamRead(m.stream, at, sizeof at);
      if (status == kOMDone) status = ReturnStreamPosition(m.stream, &after);
      const UInt32 there = nble::GetU32(at);
      if (status == kOMDone && (there > 0x7FFFFFFFu || SInt32(there) >= after)) status = kOMWrongRecordVersion;
      source = SInt32(there);
    } else {
      status = ReturnStreamPosition(m.stream, &source);
      if (status == kOMDone && (first > 0x7FFFFFFFu / 4 || SInt64(source) + SInt64(first) * 4 > INT32_MAX)) {
        status = kOMWrongRecordVersion;
      }
      after = SInt32(SInt64(source) + SInt64(first) * 4);
    }
    const bool replaying = m.mode == 1 && OMReplayGeneration() != 0;
    if (status == kOMDone && replaying && gReplayOrder.generation == OMReplayGeneration() &&
        gReplayOrder.stream == m.stream && gReplayOrder.position == source && gReplayOrder.count == first &&
        gReplayOrder.inverse != nullptr) {
      replayed = true;
    } else if (status == kOMDone) {
      status = PositionStream(m.stream, source);
      if (status == kOMDone) status = ReadOrder(m.stream, first, &ranges);
      if (status == kOMDone && replaying) {
        /* Kept for the other columns of the same reorder in this replay. */
        Handle inverse = InverseOrder(ranges, first);
        if (inverse != nullptr) {
          ForgetReplayOrder();
          gReplayOrder = ReplayOrder{OMReplayGeneration(), m.stream, source, first, inverse, 0, -1};
          replayed = true;
          DisposeHandle(ranges);
          ranges = nullptr;
        }
      }
    }
    if (status == kOMDone) status = PositionStream(m.stream, after);
    second = 0; /* an order read is this record's own */
    if (status != kOMDone) {
      if (ranges != nullptr) DisposeHandle(ranges);
      return status;
    }
  } else if (operation != kOpInsert) {
    status = ReadRanges(m.stream, first, &ranges);
    if (status != kOMDone) return status;
    second = UnflattenObjectId(m.stream, &second);
  }
  Target target{m};
  status = target.Take(sizeof(ColumnChangeData));
  if (status != kOMDone) {
    if (ranges != nullptr) DisposeHandle(ranges);
    return status;
  }
  auto* d = DataAs<ColumnChangeData>(m.data);
  if (!target.made) DropRanges(d);
  d->operation = operation;
  d->first = first;
  d->second = second;
  d->ranges = ranges;
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    DropRanges(DataAs<ColumnChangeData>(m.data));
    target.Drop();
    return status;
  }
  if (m.mode != 1) return kOMDone;
  const ColumnChangeData c = *DataAs<ColumnChangeData>(m.data);
  if (replayed) return PutRowsBack(c.specific.change.object, c.first, gReplayOrder.inverse, true);
  return UndoColumnChange(c, c.ranges);
}

OMStatus ColumnChangeRange(ChangeSelectionMessage& m) {
  auto* d = DataAs<ColumnChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  if (d->operation != kOpClear && d->operation != kOpFill) return OMInheritMessage(&m.header);
  const UInt32 n = d->first;
  for (UInt32 i = 0; i < n; ++i) {
    const RowRange r = reinterpret_cast<const RowRange*>(*DataAs<ColumnChangeData>(m.header.data)->ranges)[i];
    OMStatus status = AddRowRange(m.selection, r.first, r.last);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  if (m->data != nullptr) DisposeHandle(m->data);
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

OMStatus SetChangeInfo(ObjectID change, ObjectID object, UInt32 kind, UInt32 flag) {
  ChangeInfoMessage m{};
  m.header.target = change;
  m.header.code = kChangeSet;
  m.object = object;
  m.kind = kind;
  m.flag = flag;
  return OMSendMessage(&m.header);
}

/* Creates a change of the class for the variable, lets `fill` give it its
   content and records it; nothing is recorded outside a transaction or
   under a snapshot of the whole variable. */
template <typename Fill>
OMStatus Emit(ClassID c, ObjectID variable, UInt32 kind, Fill fill) {
  if (OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(variable, kChangeOtherEdit)) return kOMDone;
  ObjectID change = OMNewObject(c, 0);
  if (change == 0) return kOMNoMemory;
  OMStatus status = SetChangeInfo(change, variable, kind, kChangeNeverSnapshot);
  if (status == kOMDone) status = fill(change);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChangeWithInfo(change, variable, kind, kChangeNeverSnapshot);
}

}  // namespace

namespace nbdata {

OMStatus EmitVariableValueChange(ObjectID variable, SInt16 indexCount, const SInt32* indexes, const Finger* old) {
  return Emit(kTVariableValueChangeClass, variable, kChangeOtherEdit,
              [&](ObjectID change) { return SetValueChange(change, indexCount, indexes, old); });
}

OMStatus EmitVariableIncidentalChange(ObjectID variable, UInt32 kind) {
  return Emit(kTVarIncidentalChangeClass, variable, kind, [&](ObjectID change) {
    VariableIncidentals i{};
    OMStatus status = GetVariableIncidentals(variable, &i);
    return status == kOMDone ? SetIncidentalChange(change, &i) : status;
  });
}

OMStatus EmitDataVariableChange(ObjectID variable, UInt32 kindCode, UInt32 a, UInt32 b) {
  SInt32 code = kColumnChangeInserted;
  if (kindCode == kColumnChangeClearKind) code = kColumnChangeCleared;
  if (kindCode == kColumnChangeCutKind) code = kColumnChangeCut;
  if (kindCode == kColumnChangeFillKind) code = kColumnChangeFilled;
  return Emit(kTDataVariableChangeClass, variable, kChangeOtherEdit, [&](ObjectID change) {
    OMStatus status = SetSpecificChangeKind(change, kindCode);
    if (status != kOMDone) return status;
    ColumnChangeMessage m{};
    m.header.target = change;
    m.header.code = code;
    m.first = a;
    m.second = b;
    return OMSendMessage(&m.header);
  });
}

OMStatus EmitColumnReorderChange(ObjectID variable, SInt32 count, Handle rows) {
  if (count < 0 || (count > 0 && (rows == nullptr || GetHandleSize(rows) < Size(count) * 4))) return kOMNotHandled;
  /* The change writes its undo form while it is recorded, so it only
     borrows the caller's order for the time of the recording. */
  ObjectID made = 0;
  const OMStatus status = Emit(kTDataVariableChangeClass, variable, kChangeOtherEdit, [&](ObjectID change) {
    OMStatus status = SetSpecificChangeKind(change, kReorderKindCode);
    if (status != kOMDone) return status;
    auto* d = DataAs<ColumnChangeData>(OMGetObjectData(change));
    if (d == nullptr) return kNoData;
    DropRanges(d);
    d->operation = kOpReorder;
    d->first = UInt32(count);
    d->second = kBorrowedOrder;
    d->ranges = rows;
    made = change;
    return kOMDone;
  });
  /* Only an order whose record was kept may be named by the next columns. */
  if (status == kOMDone && gSharedOrder.active && gSharedOrder.pendingPosition >= 0 && gSharedOrder.position < 0) {
    gSharedOrder.stream = gSharedOrder.pendingStream;
    gSharedOrder.position = gSharedOrder.pendingPosition;
  }
  gSharedOrder.pendingStream = 0;
  gSharedOrder.pendingPosition = -1;
  if (made != 0 && OMValidObjectID(made) && OMGetObjectClass(made) == kTDataVariableChangeClass) {
    auto* d = DataAs<ColumnChangeData>(OMGetObjectData(made));
    if (d != nullptr && d->operation == kOpReorder && d->second == kBorrowedOrder && d->ranges == rows) {
      d->ranges = nullptr;
      d->first = 0;
      d->second = 0;
    }
  }
  return status;
}

void ShareColumnReorderOrder(bool on) { gSharedOrder = SharedOrder{on}; }

}  // namespace nbdata

extern "C" {

OMStatus TVariableValueChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<ValueChangeHead>(message, [](ValueChangeHead* d) {
        ClearFinger(&d->old);
        d->indexCount = 0;
      });
    case kOMDispose: {
      auto* d = DataAs<ValueChangeHead>(message->data);
      if (d != nullptr) DisposeFinger(&d->old);
      return Dispose(message);
    }
    case kOMFlatten: return WriteValue(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadValue(OMArgs<UnflattenMessage>(message));
    case kChangeAddDataSetRange: return ValueChangeRange(OMArgs<ChangeSelectionMessage>(message));
    case kValueChangeSet: return SetValue(OMArgs<ValueChangeMessage>(message));
    case kValueChangeGet: return GetValue(OMArgs<ValueChangeMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TVarIncidentalChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<IncidentalChangeData>(message, [](IncidentalChangeData* d) { d->incidentals = {}; });
    case kOMFlatten: return WriteIncidentals(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadIncidentals(OMArgs<UnflattenMessage>(message));
    case kVarIncidentalChangeSet:
    case kVarIncidentalChangeGet: return IncidentalsInOut(OMArgs<VariableIncidentalsMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TDataVariableChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<ColumnChangeData>(message, [](ColumnChangeData* d) {
        if (d->ranges != nullptr) DropRanges(d);
        d->operation = kOpInsert;
        d->first = d->second = 0;
      });
    case kOMDispose: {
      auto* d = DataAs<ColumnChangeData>(message->data);
      if (d != nullptr) DropRanges(d);
      return Dispose(message);
    }
    case kOMFlatten: return WriteColumnChange(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadColumnChange(OMArgs<UnflattenMessage>(message));
    case kChangeAddDataSetRange: return ColumnChangeRange(OMArgs<ChangeSelectionMessage>(message));
    case kColumnChangeInserted:
    case kColumnChangeCleared:
    case kColumnChangeCut:
    case kColumnChangeFilled: return SetColumnChange(OMArgs<ColumnChangeMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus SetValueChange(ObjectID change, SInt16 indexCount, const SInt32* indexes, const Finger* value) {
  ValueChangeMessage m{};
  m.header.target = change;
  m.header.code = kValueChangeSet;
  m.indexCount = indexCount;
  m.indexes = indexes;
  m.value = value;
  return OMSendMessage(&m.header);
}

OMStatus SetIncidentalChange(ObjectID change, const VariableIncidentals* incidentals) {
  VariableIncidentalsMessage m{};
  m.header.target = change;
  m.header.code = kVarIncidentalChangeSet;
  m.incidentals = const_cast<VariableIncidentals*>(incidentals);
  return OMSendMessage(&m.header);
}

OMStatus GetVariableIncidentals(ObjectID variable, VariableIncidentals* incidentals) {
  VariableIncidentalsMessage m{};
  m.header.target = variable;
  m.header.code = kVarGetIncidentals;
  m.incidentals = incidentals;
  return OMSendMessage(&m.header);
}

OMStatus SetVariableIncidentals(ObjectID variable, const VariableIncidentals* incidentals) {
  VariableIncidentalsMessage m{};
  m.header.target = variable;
  m.header.code = kVarSetIncidentals;
  m.incidentals = const_cast<VariableIncidentals*>(incidentals);
  return OMSendMessage(&m.header);
}

}  // extern "C"
