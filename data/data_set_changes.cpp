/*
** The change classes of a data set: its structure (TDataSetChange), the
** areas of its sheet to redraw (TDataSetInvalChange) and which selection it
** has (TDataSetSelectionChange). Each writes its own block before its
** parents' and undoes its change when read back in undo mode.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data_classes.h"
#include "data/data_set_internal.h"
#include "data_sheet_hooks.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

using nbds::IdAt;

// Answer for data that is absent, too small for the record expected, or tied to a data set that
// ReturnDataSetPtr does not find. Out of memory has its own code, kOMNoMemory.
constexpr OMStatus kNoData = nilHandleErr;
constexpr UInt32 kTag = 0x00010001;

// A copy of a data set's lists and counts. The parents' part must stay first: parents and this
// class read the same handle from its start, and SetUp clears from the end of that part. The three
// handles belong to this record and are freed by FreeStructure; the two object IDs are only
// references.
struct DataSetChangeData {
  SpecificChangeData specific;
  SInt32 rowCount;
  SInt32 columnCount;
  Handle columns;
  SInt32 compactCount;
  Handle compacts;
  // Written to the stream as a sign-extended 32-bit number and narrowed again on reading, after a
  // range check.
  SInt16 compactDepth;
  SInt32 auxCount;
  Handle aux;
  ObjectID inclusion;
  ObjectID criteria;
};

// The areas handle belongs to this record and holds count areas of 16 bytes each, so count 3 means
// at least 48 bytes.
struct InvalChangeData {
  SpecificChangeData specific;
  ObjectID dataSet;
  SInt32 count;
  Handle areas;
  UInt8 refresh;
  UInt8 stretch;
  // These two extents only grow: ExtendExtents keeps the larger of the old value and the data
  // set's present size.
  SInt32 rowExtent;
  SInt32 columnExtent;
  UInt8 undo;
  UInt16 layout[4];  /* header height, row-number width: before, after */
};

// Holds only the ID of a selection, so disposing of the record frees no selection.
struct SelectionChangeData {
  SpecificChangeData specific;
  ObjectID selection;
};

// The result points into the handle's block, so it is to be taken again after anything that may
// resize or move that block. A larger block is accepted, since a subclass may have added fields
// behind T.
template <typename T>
T* DataAs(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(T)) ? nullptr : reinterpret_cast<T*>(*h);
}

// Answers the messages that need no object data. The class procedures call it before they test
// m->data, so that class start-up and disposal do not end in kNoData.
bool CommonAnswer(OMMessage* m, OMStatus* status) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: *status = kOMDone; return true;
    case kOMValidate: *status = kOMNotHandled; return true;
    default: return false;
  }
}

/* 3 and 4: this class's record, then the parents fill their part. */
template <typename Data>
OMStatus SetUp(OMMessage* m) {
  // For kOMCreate without data the block is made here at this class's size. If a subclass has
  // already made a larger one, it is used as it is, and data made here is the only data disposed
  // of here.
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  bool made = false;
  if (m->code == kOMCreate && a.data == nullptr) {
    a.data = NewHandleClear(sizeof(Data));
    if (a.data == nullptr) return kOMNoMemory;
    made = true;
  }
  Data* d = DataAs<Data>(a.data);
  if (d == nullptr) return kNoData;
  // Only this class's own fields are cleared: the parents set up the front part, and whatever a
  // subclass keeps beyond sizeof(Data) is left alone.
  if (!made) std::memset(reinterpret_cast<UInt8*>(d) + sizeof(SpecificChangeData), 0, sizeof(Data) - sizeof(SpecificChangeData));
  OMStatus status = OMInheritMessage(m);
  // Parents that fail leave no block behind, but a block from the caller stays with the caller,
  // who still holds the handle.
  if (status != kOMDone && made) {
    DisposeHandle(a.data);
    a.data = nullptr;
  }
  return status;
}

// Takes the addresses of the handles and sets each to nullptr, so a second call on the same fields
// does nothing.
void DisposeHandles(std::initializer_list<Handle*> handles) {
  for (Handle* h : handles) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
}

// Returns nullptr both for a null source and for a failed copy. Callers tell the two apart by
// testing the source: a source that is not null with a null copy means out of memory.
Handle Copy(Handle h) {
  Handle copy = nullptr;
  if (h != nullptr && NiceHandToHand(h, &copy) != noErr) return nullptr;
  return copy;
}

// An ID of 0, or of an object that no longer exists, is stored as 0 instead of failing the whole
// write.
UInt32 StoredId(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0 && OMValidObjectID(object)) FlattenObjectId(stream, writer, object, &stored);
  return stored;
}

/* Reading into the message's data, made here when no subclass made it. */
struct ReadTarget {
  UnflattenMessage& m;
  bool made = false;
};

// Data supplied by a subclass must be at least sizeof(Data). The made flag records who allocated
// the block, so that DropMade can later undo just this step.
template <typename Data>
OMStatus TakeData(ReadTarget& t) {
  if (t.m.data != nullptr) return DataAs<Data>(t.m.data) != nullptr ? kOMDone : kNoData;
  t.m.data = NewHandleClear(sizeof(Data));
  if (t.m.data == nullptr) return kOMNoMemory;
  t.made = true;
  return kOMDone;
}

// Frees the outer block only. Handles stored inside it have to be freed first, or they are lost
// with it.
void DropMade(ReadTarget& t) {
  if (t.made && t.m.data != nullptr) {
    DisposeHandle(t.m.data);
    t.m.data = nullptr;
  }
}

/* ---- TDataSetChange ---- */

void FreeStructure(DataSetChangeData* d) { DisposeHandles({&d->columns, &d->compacts, &d->aux}); }

// Runs on kChangeSet, which SetInfo sends. The parents go first because the data set is then read
// from specific.change.object, in their part of the record. All three lists are copied before any
// field is replaced, so running out of memory leaves the earlier contents whole.
OMStatus CopyStructure(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  DataSetChangeData* d = DataAs<DataSetChangeData>(m->data);
  if (d == nullptr) return kNoData;
  const DataSetRecord* r = ReturnDataSetPtr(d->specific.change.object);
  if (r == nullptr) return kNoData;
  Handle columns = Copy(r->columns), compacts = Copy(r->compacts), aux = Copy(r->criteria);
  r = ReturnDataSetPtr(d->specific.change.object);
  if ((r->columns != nullptr && columns == nullptr) || (r->compacts != nullptr && compacts == nullptr) ||
      (r->criteria != nullptr && aux == nullptr)) {
    DisposeHandles({&columns, &compacts, &aux});
    return kOMNoMemory;
  }
  // Taken from the handle again, since the copies above allocated memory and the block may have
  // moved.
  d = DataAs<DataSetChangeData>(m->data);
  // A repeated kChangeSet would otherwise lose the lists of the one before.
  FreeStructure(d);
  d->rowCount = r->rowCount;
  d->columnCount = r->columnCount;
  d->columns = columns;
  d->compactCount = r->compactCount;
  d->compacts = compacts;
  d->compactDepth = r->compactDepth;
  d->auxCount = r->criteriaCount;
  d->aux = aux;
  d->inclusion = r->inclusion;
  d->criteria = r->activeCriteria;
  return kOMDone;
}

// An empty list adds nothing to the stream; its count of 0 in the fixed block tells the reader so.
OMStatus WriteList(ObjectID writer, SInt32 n, Handle list, ObjectID stream) {
  return n <= 0 ? kOMDone : WriteOutObjectIndex(writer, UInt32(n), list, stream);
}

// The stream gets a fixed block of 32 bytes, then columns, compacts and aux in that order, then
// the parents' part. ReadDataSetChange depends on the same offsets and order.
OMStatus WriteDataSetChange(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const DataSetChangeData* p = DataAs<DataSetChangeData>(m->data);
  if (p == nullptr) return kNoData;
  // Works on a copy of the record, because the calls below may allocate and move the handle's
  // block. The list handles in the copy are still owned by the object.
  const DataSetChangeData d = *p;
  UInt8 b[32];
  nble::PutU32(b, kTag);
  nble::PutU32(b + 4, UInt32(d.rowCount));
  nble::PutU32(b + 8, UInt32(d.columnCount));
  nble::PutU32(b + 12, UInt32(d.compactCount));
  nble::PutU32(b + 16, UInt32(SInt32(d.compactDepth)));
  nble::PutU32(b + 20, UInt32(d.auxCount));
  nble::PutU32(b + 24, StoredId(a.stream, m->target, d.inclusion));
  nble::PutU32(b + 28, StoredId(a.stream, m->target, d.criteria));
  OMStatus status = DataStreamWrite(a.stream, b, sizeof b);
  if (status == kOMDone) status = WriteList(m->target, d.columnCount, d.columns, a.stream);
  if (status == kOMDone) status = WriteList(m->target, d.compactCount, d.compacts, a.stream);
  if (status == kOMDone) status = WriteList(m->target, d.auxCount, d.aux, a.stream);
  return status == kOMDone ? OMInheritMessage(m) : status;
}

/* Undo: the data set's lists as they were. */
OMStatus RestoreStructure(ObjectID dataSet, DataSetChangeData* d) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return kOMNotHandled;
  // Records the present structure before it is replaced, which is what a redo will read back.
  // Later than this, the record would hold the restored state instead.
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  // The data set gets copies, since the change data goes on owning its own lists. All copies are
  // made before the data set is touched, so a shortage of memory leaves it unchanged.
  Handle columns = Copy(d->columns), compacts = Copy(d->compacts), aux = Copy(d->aux);
  if ((d->columns != nullptr && columns == nullptr) || (d->compacts != nullptr && compacts == nullptr) ||
      (d->aux != nullptr && aux == nullptr)) {
    DisposeHandles({&columns, &compacts, &aux});
    return kOMNoMemory;
  }
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  // Compared before the fields are overwritten. Only counts and depth matter: going from 5 columns
  // back to 4 asks for a new layout, while a restore that changes just the inclusion or the
  // criteria leaves relayout as it was.
  const bool structure = r->columnCount != d->columnCount || r->compactCount != d->compactCount ||
                         r->compactDepth != d->compactDepth || r->rowCount != d->rowCount;
  if (structure) r->relayout = 1;
  nbds::FreeDataSetRecordLists(r);
  r->rowCount = d->rowCount;
  r->columnCount = d->columnCount;
  r->columns = columns;
  r->compactCount = d->compactCount;
  r->compacts = compacts;
  r->compactDepth = d->compactDepth;
  r->criteriaCount = d->auxCount;
  r->criteria = aux;
  r->inclusion = d->inclusion;
  r->activeCriteria = d->criteria;
  // The lookup and level lists are dropped and the ranges settled only once all fields are in
  // place, as they have to match the restored lists.
  InvalidateNameLookupLists(r);
  InvalidateLevelList(r);
  nbds::SettleColumnRanges(r);
  nbds::SettleRowRange(r);
  return kOMDone;
}

// Reads what WriteDataSetChange wrote. Every step runs only while status is kOMDone, and the lists
// stay in local handles until all three have been read, so a broken stream never leaves half a
// structure in the data.
OMStatus ReadDataSetChange(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  ReadTarget target{a};
  OMStatus status = TakeData<DataSetChangeData>(target);
  if (status != kOMDone) return status;
  UInt8 b[32];
  status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kTag) status = kOMWrongRecordVersion;
  const SInt32 rows = nble::GetI32(b + 4), columns = nble::GetI32(b + 8), compacts = nble::GetI32(b + 12);
  const SInt32 depth = nble::GetI32(b + 16), aux = nble::GetI32(b + 20);
  // The counts are checked before they are used as list lengths. A stored -1 would otherwise turn
  // into 4294967295 entries in the UInt32 conversion.
  auto inLimit = [](SInt32 n) { return n >= 0 && n <= kMaxDataSetColumns; };
  if (status == kOMDone && (!inLimit(columns) || !inLimit(compacts) || !inLimit(aux) || !inLimit(depth) || rows < 0 ||
                            rows > kMaxDataSetRows)) {
    status = kOMWrongRecordVersion;
  }
  Handle lists[3] = {};
  if (status == kOMDone) status = ReadInObjectIndex(UInt32(columns), &lists[0], a.stream);
  if (status == kOMDone) status = ReadInObjectIndex(UInt32(compacts), &lists[1], a.stream);
  if (status == kOMDone) status = ReadInObjectIndex(UInt32(aux), &lists[2], a.stream);
  if (status == kOMDone) {
    DataSetChangeData* d = DataAs<DataSetChangeData>(a.data);
    FreeStructure(d);
    UInt32 inclusion = nble::GetU32(b + 24), criteria = nble::GetU32(b + 28);
    d->rowCount = rows;
    d->columnCount = columns;
    d->columns = lists[0];
    d->compactCount = compacts;
    d->compacts = lists[1];
    d->compactDepth = SInt16(depth);
    d->auxCount = aux;
    d->aux = lists[2];
    d->inclusion = UnflattenObjectId(a.stream, &inclusion);
    d->criteria = UnflattenObjectId(a.stream, &criteria);
    // The record owns the lists from here on. Clearing the local handles keeps the disposal below
    // from freeing them a second time.
    lists[0] = lists[1] = lists[2] = nullptr;
    status = OMInheritMessage(m);
  }
  DisposeHandles({&lists[0], &lists[1], &lists[2]});
  if (status != kOMDone) {
    // The parents may have failed after the lists were stored, so the lists go before their block.
    // Data that came from a subclass is left to its owner.
    if (target.made) FreeStructure(DataAs<DataSetChangeData>(a.data));
    DropMade(target);
    return status;
  }
  // Other modes only rebuild the change object's data; mode 1 also applies it to the data set.
  if (a.mode != 1) return kOMDone;
  DataSetChangeData* d = DataAs<DataSetChangeData>(a.data);
  return RestoreStructure(d->specific.change.object, d);
}

/* ---- TDataSetInvalChange ---- */

void ExtendExtents(InvalChangeData* d) {
  const DataSetRecord* r = ReturnDataSetPtr(d->dataSet);
  if (r == nullptr) return;
  d->rowExtent = std::max(d->rowExtent, r->rowCount + 1);
  d->columnExtent = std::max(d->columnExtent, r->columnCount);
}

// Handles the messages that fill, read and carry out an invalidation. The helpers further down,
// such as AddAreaToChange and InvalChangesArea, only send these codes.
OMStatus InvalMessages(OMMessage* m) {
  InvalChangeData* d = DataAs<InvalChangeData>(m->data);
  if (d == nullptr) return kNoData;
  DSListMessage& list = OMArgs<DSListMessage>(m);
  switch (m->code) {
    case kInvalSetDataSet: {
      const ObjectID ds = OMArgs<DSWordMessage>(m).word;
      if (ReturnDataSetPtr(ds) == nullptr) return kNoData;
      d->dataSet = ds;
      return kOMDone;
    }
    case kInvalSetAreas:
      // The product is taken in 64 bits, as a large count times 16 would overflow 32 bits and
      // could pass the size test.
      if (list.count < 0 || (list.count > 0 && SInt64(GetHandleSize(list.list)) < SInt64(list.count) * 16)) {
        return kOMNotHandled;
      }
      // Setting takes over the caller's handle, unlike adding, which copies from it. Passing the
      // handle already held is allowed and must not dispose of it. After a refusal the caller
      // still owns the list.
      if (d->areas != nullptr && d->areas != list.list) DisposeHandle(d->areas);
      d->areas = list.list;
      d->count = list.count;
      ExtendExtents(d);
      return kOMDone;
    case kInvalAddAreas: {
      if (list.count < 1) return kOMDone;
      if (list.list == nullptr || SInt64(GetHandleSize(list.list)) < SInt64(list.count) * 16) return kOMNotHandled;
      /* Sizes are 32-bit: more areas than a handle can hold are refused. */
      const SInt64 total = (SInt64(d->count) + list.count) * 16;
      // The limit comes to 134217727 areas, kept ones and new ones together.
      if (total > 0x7FFFFFFF) return memFullErr;
      Handle areas = d->areas;
      OSErr err = NiceNewOrSetHandleSize(&areas, Size(total));
      // Resizing may have moved the record, so the pointer is renewed before its fields are used.
      d = DataAs<InvalChangeData>(m->data);
      if (err != noErr) return err;
      // Appends behind the areas already held: with 3 kept and 2 added, the handle grows to 80
      // bytes and 32 bytes are copied to offset 48. The count is still the old one here.
      std::memcpy(*areas + Size(d->count) * 16, *list.list, size_t(list.count) * 16);
      d->areas = areas;
      d->count += list.count;
      ExtendExtents(d);
      return kOMDone;
    }
    case kInvalStretch:
      d->stretch = 1;
      ExtendExtents(d);
      return kOMDone;
    case kInvalRefresh: d->refresh = 1; return kOMDone;
    case kInvalGetAreas:
      list.count = d->count;
      // Lends the record's own handle, not a copy, so the caller must not dispose of it.
      list.list = d->areas;
      return kOMDone;
    case kInvalArea: {
      DataSetRecord* r = ReturnDataSetPtr(d->dataSet);
      if (r == nullptr) return kNoData;
      /* A changed layout asks for the sheet to be laid out again; the
         areas go to the window (copied: the window may move handles). */
      if (d->layout[0] != d->layout[2] || d->layout[1] != d->layout[3]) r->relayout = 1;
      // Four 32-bit numbers for each area, so 2 areas take 8 numbers or 32 bytes.
      std::vector<SInt32> areas(size_t(std::max<SInt32>(d->count, 0)) * 4);
      if (!areas.empty() && d->areas != nullptr && size_t(GetHandleSize(d->areas)) >= areas.size() * 4) {
        std::memcpy(areas.data(), *d->areas, areas.size() * 4);
      } else {
        // If the handle is missing or shorter than the count says, no areas are passed on, but the
        // stretch and refresh flags still reach the window.
        areas.clear();
      }
      nbhooks::InvalidateDataSetAreas(d->dataSet, SInt32(areas.size() / 4), areas.data(), d->stretch != 0,
                                      d->refresh != 0);
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

// The byte copy of the record also copies the value of its areas handle. That handle is replaced
// by a copy, since two objects holding the same one would both dispose of it.
OMStatus CloneInval(OMMessage* m) {
  OMCloneMessage& a = OMArgs<OMCloneMessage>(m);
  a.newData = nullptr;
  const InvalChangeData* d = DataAs<InvalChangeData>(m->data);
  if (d == nullptr) return kNoData;
  Handle data = Copy(m->data);
  if (data == nullptr) return kOMNoMemory;
  Handle areas = Copy(DataAs<InvalChangeData>(m->data)->areas);
  if (DataAs<InvalChangeData>(m->data)->areas != nullptr && areas == nullptr) {
    // Only the new block is freed: the areas handle inside it still belongs to the original.
    DisposeHandle(data);
    return kOMNoMemory;
  }
  DataAs<InvalChangeData>(data)->areas = areas;
  a.newData = data;
  return kOMDone;
}

// Writes 32 bytes, then the areas, then the parents' part. The numbers at offsets 10, 14 and 18
// are not aligned, so they go through the byte helpers; byte 23 is unused and stays 0.
OMStatus WriteInval(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const InvalChangeData* p = DataAs<InvalChangeData>(m->data);
  if (p == nullptr) return kNoData;
  const InvalChangeData d = *p;
  UInt8 b[32] = {};
  nble::PutU32(b, kTag);
  nble::PutU32(b + 4, StoredId(a.stream, m->target, d.dataSet));
  b[8] = d.refresh;
  b[9] = d.stretch;
  nble::PutU32(b + 10, UInt32(d.rowExtent));
  nble::PutU32(b + 14, UInt32(d.columnExtent));
  nble::PutU32(b + 18, UInt32(d.count));
  b[22] = d.undo;
  for (int i = 0; i < 4; ++i) nble::PutU16(b + 24 + 2 * i, d.layout[i]);
  OMStatus status = DataStreamWrite(a.stream, b, sizeof b);
  if (status == kOMDone) {
    if (d.areas != nullptr) {
      status = WriteHandleToStream(a.stream, d.areas);
    } else {
      // A zero takes the place of the areas, because ReadInval reads a handle here whatever the
      // count is.
      status = WriteU32ToStream(a.stream, 0);
    }
  }
  return status == kOMDone ? OMInheritMessage(m) : status;
}

OMStatus ReadInval(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  ReadTarget target{a};
  OMStatus status = TakeData<InvalChangeData>(target);
  if (status != kOMDone) return status;
  UInt8 b[32];
  Handle areas = nullptr;
  status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kTag) status = kOMWrongRecordVersion;
  const SInt32 count = nble::GetI32(b + 18);
  if (status == kOMDone && count < 0) status = kOMWrongRecordVersion;
  if (status == kOMDone) status = ReadHandleFromStream(a.stream, &areas);
  // The size has to match exactly: a count of 2 needs 32 bytes, and a count of 0 needs an empty
  // handle or none. The other methods can then rely on count and areas agreeing.
  if (status == kOMDone && SInt64(areas == nullptr ? 0 : GetHandleSize(areas)) != SInt64(count) * 16) {
    status = kOMWrongRecordVersion;
  }
  if (status == kOMDone) {
    InvalChangeData* d = DataAs<InvalChangeData>(a.data);
    DisposeHandles({&d->areas});
    UInt32 stored = nble::GetU32(b + 4);
    d->dataSet = UnflattenObjectId(a.stream, &stored);
    d->refresh = b[8];
    d->stretch = b[9];
    d->rowExtent = nble::GetI32(b + 10);
    d->columnExtent = nble::GetI32(b + 14);
    d->count = count;
    d->areas = areas;
    areas = nullptr;
    d->undo = b[22];
    for (int i = 0; i < 4; ++i) d->layout[i] = nble::GetU16(b + 24 + 2 * i);
    status = OMInheritMessage(m);
  }
  if (areas != nullptr) DisposeHandle(areas);
  if (status != kOMDone) {
    // The areas may already have moved into the record when the parents fail, so they are freed
    // before the block.
    if (target.made) DisposeHandles({&DataAs<InvalChangeData>(a.data)->areas});
    DropMade(target);
    return status;
  }
  if (a.mode != 1) return kOMDone;
  /* Undo: the same areas redrawn, recorded again for redo with the layout
     the other way round. */
  const InvalChangeData d = *DataAs<InvalChangeData>(a.data);
  ObjectID redo = 0;
  status = NewDSInvalChangeObject(d.dataSet, &redo);
  if (status != kOMDone) return status;
  status = AddAreaToChange(redo, d.count, d.areas);
  InvalChangeData* r = DataAs<InvalChangeData>(OMGetObjectData(redo));
  if (status != kOMDone || r == nullptr) {
    OMDisposeObject(&redo);
    return status != kOMDone ? status : kNoData;
  }
  // Set after the areas were added, because adding already raised the extents to the data set's
  // present size. The larger value wins, so rows or columns that have since gone are still
  // covered.
  r->refresh = d.refresh;
  r->stretch = d.stretch;
  r->rowExtent = std::max(r->rowExtent, d.rowExtent);
  r->columnExtent = std::max(r->columnExtent, d.columnExtent);
  // Flips on each pass: a record read with 0 produces one with 1, and the next pass gives 0 again.
  r->undo = d.undo == 0 ? 1 : 0;
  std::memcpy(r->layout, d.layout, sizeof r->layout);
  return EmitInvalChange(redo);
}

/* ---- TDataSetSelectionChange ---- */

OMStatus RecordSelection(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  SelectionChangeData* d = DataAs<SelectionChangeData>(m->data);
  if (d == nullptr) return kNoData;
  const DataSetRecord* r = ReturnDataSetPtr(d->specific.change.object);
  if (r == nullptr) return kNoData;
  d->selection = r->selection;
  return kOMDone;
}

// Eight bytes, the tag and the selection's stored ID, come before the parents' part. A data set
// without a selection stores 0.
OMStatus WriteSelectionChange(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const SelectionChangeData* d = DataAs<SelectionChangeData>(m->data);
  if (d == nullptr) return kNoData;
  const ObjectID selection = d->selection;
  UInt8 b[8];
  nble::PutU32(b, kTag);
  nble::PutU32(b + 4, StoredId(a.stream, m->target, selection));
  OMStatus status = DataStreamWrite(a.stream, b, sizeof b);
  return status == kOMDone ? OMInheritMessage(m) : status;
}

// In mode 1 this swaps selections: the present one is recorded for the way back, disposed of
// unless kept, and replaced by the stored one.
OMStatus ReadSelectionChange(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  ReadTarget target{a};
  OMStatus status = TakeData<SelectionChangeData>(target);
  if (status != kOMDone) return status;
  UInt8 b[8];
  status = DataStreamRead(a.stream, b, sizeof b);
  if (status == kOMDone && nble::GetU32(b) != kTag) status = kOMWrongRecordVersion;
  if (status == kOMDone) {
    UInt32 stored = nble::GetU32(b + 4);
    DataAs<SelectionChangeData>(a.data)->selection = UnflattenObjectId(a.stream, &stored);
    status = OMInheritMessage(m);
  }
  if (status != kOMDone) {
    DropMade(target);
    return status;
  }
  if (a.mode != 1) return kOMDone;
  const SelectionChangeData d = *DataAs<SelectionChangeData>(a.data);
  const ObjectID ds = d.specific.change.object;
  if (ReturnDataSetPtr(ds) == nullptr) return kNoData;
  // Must come before the assignment at the end, since RecordSelection takes whatever the data set
  // names at that moment. If it names 7 and this record holds 5, the new record gets 7 and the
  // data set then gets 5.
  status = EmitDataSetSelectionChange(ds);
  if (status != kOMDone) return status;
  ObjectID present = ReturnDataSetPtr(ds)->selection;
  // If the data set already names the stored selection, it must not be disposed of, as it is about
  // to be set again.
  if (present != 0 && present != d.selection && OMValidObjectID(present)) {
    status = SelectionDisposeUnlessKept(&present);
    if (status != kOMDone) {
      // After a failed disposal the data set names no selection, so that it does not keep one
      // whose state is uncertain.
      ReturnDataSetPtr(ds)->selection = 0;
      return status;
    }
  }
  ReturnDataSetPtr(ds)->selection = d.selection;
  return kOMDone;
}

// The release function frees the handles inside the record before the record itself goes. The
// object's data is then set to nullptr, so it no longer points to a freed block.
OMStatus DisposeData(OMMessage* m, void (*release)(Handle)) {
  if (m->data != nullptr) {
    release(m->data);
    DisposeHandle(m->data);
  }
  OMSetObjectData(m->target, nullptr);
  return kOMDone;
}

}  // namespace

extern "C" {

// Create, initialize and unflatten come before the test for data, because they may be the ones
// that make it. Messages without a case here go to the parents.
OMStatus TDataSetChange(OMMessage* m) {
  OMStatus status = kOMDone;
  if (CommonAnswer(m, &status)) return status;
  switch (m->code) {
    case kOMCreate:
    case kOMInitializeData: return SetUp<DataSetChangeData>(m);
    case kOMUnflatten: return ReadDataSetChange(m);
    default: break;
  }
  if (m->data == nullptr) return kNoData;
  switch (m->code) {
    case kOMDispose:
      return DisposeData(m, [](Handle h) {
        if (auto* d = DataAs<DataSetChangeData>(h)) FreeStructure(d);
      });
    case kChangeSet: return CopyStructure(m);
    case kOMFlatten: return WriteDataSetChange(m);
    default: return OMInheritMessage(m);
  }
}

OMStatus TDataSetInvalChange(OMMessage* m) {
  OMStatus status = kOMDone;
  if (CommonAnswer(m, &status)) return status;
  switch (m->code) {
    case kOMCreate:
    case kOMInitializeData: return SetUp<InvalChangeData>(m);
    case kOMUnflatten: return ReadInval(m);
    default: break;
  }
  if (m->data == nullptr) return kNoData;
  switch (m->code) {
    case kOMDispose:
      return DisposeData(m, [](Handle h) {
        if (auto* d = DataAs<InvalChangeData>(h)) DisposeHandles({&d->areas});
      });
    case kOMClone: return CloneInval(m);
    case kOMFlatten: return WriteInval(m);
    default: return InvalMessages(m);
  }
}

OMStatus TDataSetSelectionChange(OMMessage* m) {
  OMStatus status = kOMDone;
  if (CommonAnswer(m, &status)) return status;
  switch (m->code) {
    case kOMCreate:
    case kOMInitializeData: return SetUp<SelectionChangeData>(m);
    case kOMUnflatten: return ReadSelectionChange(m);
    default: break;
  }
  if (m->data == nullptr) return kNoData;
  switch (m->code) {
    case kOMDispose: return DisposeData(m, [](Handle) {});
    case kChangeSet: return RecordSelection(m);
    case kOMFlatten: return WriteSelectionChange(m);
    default: return OMInheritMessage(m);
  }
}

// Sends kChangeSet, on which TDataSetChange and TDataSetSelectionChange copy the data set's
// current state. It therefore has to be sent before the data set is altered.
static OMStatus SetInfo(ObjectID change, ObjectID object, UInt32 kind, UInt32 flag) {
  ChangeInfoMessage m{};
  m.header.target = change;
  m.header.code = kChangeSet;
  m.object = object;
  m.kind = kind;
  m.flag = flag;
  return OMSendMessage(&m.header);
}

/* Records one change object of `classID` for the data set: nothing outside
   a transaction. The emission disposes the change itself when it fails. */
static OMStatus EmitSpecific(ObjectID dataSet, ClassID classID, UInt32 kind, UInt32 kindCode) {
  if (OMReturnTopTransaction() == 0) return kOMDone;
  ObjectID change = OMNewObject(classID, 0);
  if (change == 0) return kOMNoMemory;
  OMStatus status = SetInfo(change, dataSet, kind, kChangeNeverSnapshot);
  if (status == kOMDone) status = SetSpecificChangeKind(change, kindCode);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChangeWithInfo(change, dataSet, kind, kChangeNeverSnapshot);
}

// Call this before altering a data set's structure. The first call in a transaction takes the
// copy; later ones find it recorded and do nothing, so undo returns to the state before the first
// edit.
OMStatus NoteDataSetChanging(ObjectID dataSet) {
  if (OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(dataSet, kChangeOtherEdit)) return kOMDone;
  return EmitSpecific(dataSet, kTDataSetChangeClass, kChangeOtherEdit, kDataSetChangeKind);
}

/* Every selection change is recorded, even after a structure change of the
   same transaction: the structure record does not keep the selection, and
   undo must not leave the data set naming a selection it disposes. */
OMStatus EmitDataSetSelectionChange(ObjectID dataSet) {
  return EmitSpecific(dataSet, kTDataSetSelectionChangeClass, kChangeEdit, kDataSetSelectionKind);
}

// The caller owns the new change until it is emitted or disposed of. The ID is handed out only
// after every step has succeeded; on failure the caller sees 0.
OMStatus NewDSInvalChangeObject(ObjectID dataSet, ObjectID* change) {
  *change = 0;
  ObjectID c = OMNewObject(kTDataSetInvalChangeClass, 0);
  if (c == 0) return kOMNoMemory;
  OMStatus status = SetInfo(c, dataSet, kChangeEdit, kChangeNeverSnapshot);
  if (status == kOMDone) status = SetSpecificChangeKind(c, kDataSetInvalKind);
  if (status == kOMDone) {
    DSWordMessage m{};
    m.header.target = c;
    m.header.code = kInvalSetDataSet;
    m.word = dataSet;
    status = OMSendMessage(&m.header);
  }
  if (status != kOMDone) {
    OMDisposeObject(&c);
    return status;
  }
  *change = c;
  return kOMDone;
}

// The areas are copied into the change, so the caller keeps its handle and has to dispose of it.
OMStatus AddAreaToChange(ObjectID change, SInt32 count, Handle areas) {
  DSListMessage m{};
  m.header.target = change;
  m.header.code = kInvalAddAreas;
  m.count = count;
  m.list = areas;
  return OMSendMessage(&m.header);
}

OMStatus MakeInvalChangeStretch(ObjectID change) { return OMSendSimpleMsg(change, kInvalStretch); }

OMStatus InvalChangesArea(ObjectID change) { return OMSendSimpleMsg(change, kInvalArea); }

// Redraws first, then passes the change on to be recorded. If the redraw fails, the change is
// disposed of here, so the caller must not use its ID afterwards in either case.
OMStatus EmitInvalChange(ObjectID change) {
  OMStatus status = InvalChangesArea(change);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChange(change);
}

OMStatus NewDataSetInvalChange(ObjectID dataSet, ObjectID* change) {
  *change = 0;
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr) return kOMNotHandled;
  ObjectID pending = r->pendingChange;
  // The stored ID can outlive its object, so it is checked before use. While the pending change is
  // valid, callers get the same one and their areas gather in it.
  if (pending == 0 || !OMValidObjectID(pending)) {
    OMStatus status = NewDSInvalChangeObject(dataSet, &pending);
    if (status != kOMDone) return status;
    ReturnDataSetPtr(dataSet)->pendingChange = pending;
  }
  *change = pending;
  return kOMDone;
}

/* The sheet's name for the same pending change. */
OMStatus PendingInvalChange(ObjectID dataSet, ObjectID* change) { return NewDataSetInvalChange(dataSet, change); }

OMStatus InvalidateRowsAndColumns(ObjectID dataSet, const CellRange* range, Boolean stretch) {
  if (ReturnDataSetPtr(dataSet) == nullptr || range == nullptr) return kOMNotHandled;
  /* Inside a transaction the area waits in the pending change, which
     redraws it when the transaction ends and again on undo and redo;
     outside one a change of its own redraws it at once and goes. */
  const bool now = OMReturnTopTransaction() == 0;
  ObjectID change = 0;
  const OMStatus made = now ? NewDSInvalChangeObject(dataSet, &change) : PendingInvalChange(dataSet, &change);
  if (made != kOMDone) return made;
  Handle one = NiceNewHandle(sizeof(CellRange));
  OMStatus status = kOMNoMemory;
  if (one != nullptr) {
    std::memcpy(*one, range, sizeof(CellRange));
    status = AddAreaToChange(change, 1, one);
    // The change has its own copy by now, or adding failed; either way this handle is finished
    // with.
    DisposeHandle(one);
  }
  if (status == kOMDone && stretch) status = MakeInvalChangeStretch(change);
  if (now) {
    if (status == kOMDone) status = InvalChangesArea(change);
    // Disposed of whether or not the steps before worked, since nothing else knows this change. A
    // pending change, in contrast, stays with the data set even after an error.
    OMDisposeObject(&change);
  }
  return status;
}

OMStatus InvalidateSelectionArea(ObjectID dataSet, ObjectID selection, Boolean stretch) {
  SInt32 count = 0;
  Handle ranges = nullptr;
  OMStatus status = SelectionGetRanges(selection, &count, &ranges);
  if (status != kOMDone || ranges == nullptr) return status;
  // The loop is held to what the handle really contains: a count of 3 with room for 2 ranges
  // handles 2.
  const SInt32 held = SInt32(GetHandleSize(ranges) / Size(sizeof(CellRange)));
  for (SInt32 i = 0; status == kOMDone && i < std::min(count, held); ++i) {
    // Copied out of the handle on each pass, because the call below allocates and could move the
    // block a pointer refers to.
    const CellRange range = reinterpret_cast<const CellRange*>(*ranges)[i];
    status = InvalidateRowsAndColumns(dataSet, &range, stretch);
  }
  return status;
}
}
