/*
** The data set's stored part (messages 7, 8 and 22): one 508-byte block of
** the sheet's state, then the column, compact and criteria id lists; and
** the data set's answer to the change notice of the objects it shows.
*/
#include <algorithm>
#include <cstring>

#include "data/data_set_internal.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "variables.h"

namespace nbds {

namespace {

constexpr UInt32 kBlockSize = 508;
constexpr UInt32 kVersion = 0x00010003;
constexpr UInt32 kRangeEntry = 14;
constexpr UInt32 kRangesAt = 402;

UInt32 StoredId(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0 && OMValidObjectID(object)) FlattenObjectId(stream, writer, object, &stored);
  return stored;
}

/* The lists to store: a plain data set leaves out the columns its formulas
   drive (their owners attach them again), a generated one stores all. */
struct StoredLists {
  Handle columns = nullptr;
  SInt32 columnCount = 0;
  SInt32 takenOut = 0;
};

OMStatus FilterColumns(const DataSetRecord* r, bool filtered, StoredLists* lists) {
  lists->columnCount = r->columnCount;
  if (r->columnCount == 0) return kOMDone;
  lists->columns = NiceNewHandleClear(Size(r->columnCount) * 4);
  if (lists->columns == nullptr) return memFullErr;
  SInt32 n = 0;
  for (SInt32 i = 0; i < r->columnCount; ++i) {
    const ObjectID v = IdAt(r->columns, i);
    if (filtered && GetVariablesCalcState(v) == kCalcFromSource) continue;
    Ids(lists->columns)[n++] = v;
  }
  lists->takenOut = r->columnCount - n;
  lists->columnCount = n;
  return kOMDone;
}

OMStatus WriteList(ObjectID writer, SInt32 n, Handle list, ObjectID stream) {
  return n <= 0 ? kOMDone : WriteOutObjectIndex(writer, UInt32(n), list, stream);
}

/* Stored scroll positions are only a view: they are brought inside the
   sheet they belong to rather than refusing the document. Column ranges
   span the stored columns, the data rows' range the rows and the input
   row, the attribute rows' range rows -10000 to -9984. */
void FitRangesToSheet(DataSetRecord* r, SInt32 columns, SInt32 rows) {
  const SInt32 minimum[4] = {1, 1, 1, kFirstAttributeRow};
  const SInt32 maximum[4] = {columns, rows + 1, columns, kLastAttributeRow};
  for (int i = 0; i < 4; ++i) {
    ScrollRange& range = r->ranges[i];
    range.minimum = minimum[i];
    range.maximum = maximum[i];
    if (range.firstShown < range.minimum || range.firstShown > std::max(range.maximum, range.minimum)) {
      range.firstShown = range.minimum;
      range.firstHidden = 0;
    }
    if (range.firstHidden < 0) range.firstHidden = 0;
    range.lastShown = std::max(range.maximum, range.firstShown);
  }
}

/* The name the stream reports for its file; a unique one for the class
   when it reports none. */
void FileNameOrUnique(ObjectID stream, ObjectID self, StringPtr name) {
  FSSpec spec{};
  FileSpecMessage m{};
  m.header.target = stream;
  m.header.code = kFileGetInfo;
  m.spec = &spec;
  if (stream != 0 && OMSendMessage(&m.header) == kOMDone && spec.name[0] > 0) {
    std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    return;
  }
  Str255 unique;
  MakeUniqueNameForObject(self, unique);
  std::memcpy(name, unique, size_t(unique[0]) + 1);
}

}  // namespace

OMStatus DataSetFlatten(OMMessage* m, Boolean generated) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const ObjectID self = m->target;
  StoredLists lists;
  OMStatus status = FilterColumns(Rec(m->data), !generated, &lists);
  if (status != kOMDone) return status;
  const DataSetRecord r = *Rec(m->data);
  UInt8 b[kBlockSize] = {};
  nble::PutU32(b, kDataSetRecordTag);
  nble::PutU32(b + 4, kVersion);
  Str255 name;
  OMGetNameLength(self, name);
  std::memcpy(b + 8, name, size_t(name[0]) + 1);
  std::memcpy(b + 264, r.printRecord, sizeof r.printRecord);
  if (a.fontTable != nullptr) FlattenFont(a.fontTable, r.font);
  nble::PutU16(b + 384, UInt16(r.font));
  nble::PutU16(b + 386, UInt16(r.size));
  b[388] = r.openZoomed;
  b[389] = r.topPaneAutomatic;
  for (int i = 0; i < 4; ++i) nble::PutU16(b + 390 + 2 * i, UInt16(r.userState[i]));
  nble::PutU16(b + 398, UInt16(r.verticalSplit));
  nble::PutU16(b + 400, UInt16(r.horizontalSplit));
  for (int i = 0; i < 4; ++i) {
    ScrollRange range = r.ranges[i];
    if (i % 2 == 0 && lists.takenOut > 0) {
      range.maximum -= lists.takenOut;
      if (range.maximum < range.firstShown) {
        range.firstShown = range.maximum;
        range.firstHidden = 0;
      }
    }
    UInt8* e = b + kRangesAt + kRangeEntry * UInt32(i);
    nble::PutU32(e, UInt32(range.firstShown));
    nble::PutU32(e + 4, UInt32(range.minimum));
    nble::PutU32(e + 8, UInt32(range.maximum));
    nble::PutU16(e + 12, UInt16(range.firstHidden));
  }
  nble::PutU16(b + 458, UInt16(r.activePane));
  nble::PutU32(b + 460, StoredId(a.stream, self, r.selection));
  nble::PutU32(b + 464, StoredId(a.stream, self, r.activeCriteria));
  nble::PutU32(b + 468, StoredId(a.stream, self, r.inclusion));
  nble::PutU32(b + 472, UInt32(r.criteriaCount));
  nble::PutU32(b + 476, UInt32(lists.columnCount));
  nble::PutU32(b + 480, UInt32(r.compactCount));
  nble::PutU32(b + 484, StoredId(a.stream, self, r.rowNumberVariable));
  b[488] = r.visible;
  status = DataStreamWrite(a.stream, b, sizeof b);
  if (status == kOMDone) status = WriteList(self, lists.columnCount, lists.columns, a.stream);
  if (status == kOMDone) status = WriteList(self, r.compactCount, r.compacts, a.stream);
  if (status == kOMDone) status = WriteList(self, r.criteriaCount, r.criteria, a.stream);
  if (lists.columns != nullptr) DisposeHandle(lists.columns);
  return status;
}

OMStatus DataSetUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  const ObjectID self = m->target;
  /* A block or lists longer than what is left of the stream are refused
     before anything is read for them. */
  SInt32 at = 0, length = 0;
  const bool sized = ReturnStreamPosition(a.stream, &at) == kOMDone && ReturnStreamLength(a.stream, &length) == kOMDone;
  const SInt64 left = sized ? SInt64(length) - at : -1;
  if (sized && left < SInt64(kBlockSize)) return eofErr;
  UInt8 b[kBlockSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  if (status != kOMDone) return status;
  if ((nble::GetU32(b + 4) >> 16) != 0x0001) return kUnknownDataSetVersion;
  const SInt32 criteriaCount = nble::GetI32(b + 472);
  const SInt32 columnCount = nble::GetI32(b + 476);
  const SInt32 compactCount = nble::GetI32(b + 480);
  const SInt16 pane = SInt16(nble::GetU16(b + 458));
  ScrollRange ranges[4];
  for (int i = 0; i < 4; ++i) {
    const UInt8* e = b + kRangesAt + kRangeEntry * UInt32(i);
    ranges[i] = ScrollRange{nble::GetI32(e), nble::GetI32(e + 4), 0, nble::GetI32(e + 8), SInt16(nble::GetU16(e + 12)), 0};
  }
  const SInt64 rows = SInt64(ranges[1].maximum) - 1;
  /* Counts that contradict the sheet's limits are refused before any list
     is allocated for them. */
  auto inLimit = [](SInt32 n) { return n >= 0 && n <= kMaxDataSetColumns; };
  if (!inLimit(criteriaCount) || !inLimit(columnCount) || !inLimit(compactCount) || rows < 0 || rows > kMaxDataSetRows ||
      pane < 1 || pane > 4) {
    return kOMWrongRecordVersion;
  }
  if (sized && (SInt64(criteriaCount) + columnCount + compactCount) * 4 > left - SInt64(kBlockSize)) return eofErr;
  Handle h = NiceNewHandleClear(Size(sizeof(DataSetRecord)));
  if (h == nullptr) return memFullErr;
  DataSetRecord* r = Rec(h);
  InitDataSetRecord(r, self);
  std::memcpy(r->printRecord, b + 264, sizeof r->printRecord);
  const SInt16 storedFont = SInt16(nble::GetU16(b + 384));
  r->font = a.fontTable != nullptr ? UnflattenFont(a.fontTable, storedFont) : storedFont;
  r->size = SInt16(nble::GetU16(b + 386));
  r->openZoomed = b[388];
  r->topPaneAutomatic = b[389];
  for (int i = 0; i < 4; ++i) r->userState[i] = SInt16(nble::GetU16(b + 390 + 2 * i));
  r->verticalSplit = SInt16(nble::GetU16(b + 398));
  r->horizontalSplit = SInt16(nble::GetU16(b + 400));
  /* The sheet gives each range its ends; only the scroll position is
     stored state. */
  for (int i = 0; i < 4; ++i) {
    r->ranges[i].firstShown = ranges[i].firstShown;
    r->ranges[i].firstHidden = ranges[i].firstHidden;
  }
  FitRangesToSheet(r, columnCount, SInt32(rows));
  r->activePane = pane;
  UInt32 stored[4] = {nble::GetU32(b + 460), nble::GetU32(b + 464), nble::GetU32(b + 468), nble::GetU32(b + 484)};
  r->selection = UnflattenObjectId(a.stream, &stored[0]);
  r->activeCriteria = UnflattenObjectId(a.stream, &stored[1]);
  r->inclusion = UnflattenObjectId(a.stream, &stored[2]);
  r->rowNumberVariable = UnflattenObjectId(a.stream, &stored[3]);
  r->criteriaCount = criteriaCount;
  r->columnCount = columnCount;
  r->compactCount = compactCount;
  r->rowCount = SInt32(rows);
  const UInt32 version = nble::GetU32(b + 4);
  r->visible = (version == 0x00010001 || version == 0x00010002 || b[488] != 0) ? 1 : 0;
  r->fileStamp = GetDocumentFileInfo(OMGetObjectDocument(self));
  Handle columns = nullptr, compacts = nullptr, criteria = nullptr;
  status = ReadInObjectIndex(UInt32(columnCount), &columns, a.stream);
  if (status == kOMDone) status = ReadInObjectIndex(UInt32(compactCount), &compacts, a.stream);
  if (status == kOMDone) status = ReadInObjectIndex(UInt32(criteriaCount), &criteria, a.stream);
  r = Rec(h);
  r->columns = columns;
  r->compacts = compacts;
  r->criteria = criteria;
  if (status == kOMDone && r->rowNumberVariable == 0 && stored[3] == 0) {
    ObjectID numbers = OMNewObject(kTRowNumberVariableClass, OMGetObjectDocument(self));
    if (numbers == 0) status = kOMNotHandled;
    if (status == kOMDone) status = SetVariableRowCount(numbers, SInt32(rows));
    if (status != kOMDone && numbers != 0) OMDisposeObject(&numbers);
    Rec(h)->rowNumberVariable = numbers;
  }
  if (status != kOMDone) {
    FreeDataSetRecordLists(Rec(h));
    DisposeHandle(h);
    return status;
  }
  /* Undo gives back the stored name; a document read names the data set
     after the file it comes from. */
  if (a.mode == 1) {
    Str255 name;
    std::memcpy(name, b + 8, size_t(b[8]) + 1);
    std::memcpy(Rec(h)->name, name, sizeof name);
    OMSetNameString(self, name);
  } else {
    FileNameOrUnique(a.stream, self, Rec(h)->name);
  }
  /* An object that already has a record keeps its address. */
  Handle old = a.data != nullptr ? a.data : m->data;
  if (old != nullptr && GetHandleSize(old) >= Size(sizeof(DataSetRecord)) && Rec(old)->tag == kDataSetRecordTag) {
    FreeDataSetRecordLists(Rec(old));
    std::memcpy(*old, *h, sizeof(DataSetRecord));
    DisposeHandle(h);
    h = old;
  }
  a.data = h;
  if (a.mode == 1) OMSetObjectData(self, h);
  return kOMDone;
}

OMStatus DataSetResolveReferences(OMMessage* m) {
  DataSetRecord* r = Rec(m->data);
  OMStatus status = kOMDone;
  const std::pair<SInt32, Handle> lists[] = {{r->columnCount, r->columns}, {r->compactCount, r->compacts},
                                             {r->criteriaCount, r->criteria}};
  for (const auto& [n, list] : lists) {
    if (n > 0 && ResolveIdList(UInt32(n), list) != kOMDone) status = kUnresolvedDataSetList;
  }
  r = Rec(m->data);
  for (ObjectID* id : {&r->selection, &r->activeCriteria, &r->inclusion, &r->rowNumberVariable}) {
    if (*id != 0) *id = SimpleResolution(*id);
  }
  /* The rows are what the columns hold, whatever the stored row range
     said. */
  if (status == kOMDone && r->columnCount > 0) {
    const SInt32 rows = std::clamp<SInt32>(MaximumRowCount(r->columnCount, r->columns), 0, kMaxDataSetRows);
    r->rowCount = rows;
    FitRangesToSheet(r, r->columnCount, rows);
    const ObjectID numbers = r->rowNumberVariable;
    if (numbers != 0 && GetVariableRowCount(numbers) != rows) SetVariableRowCount(numbers, rows);
  }
  return status;
}

/* The change notice: columns that went away leave the list; every other
   change of a column, the selection or the inclusion variable marks the
   sheet changed and is recorded as an area to redraw. */
OMStatus DataSetObjectChanged(OMMessage* m) {
  const ObjectID ds = m->target;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
  if (enquirer == nullptr || !IsAChangeEnquirer(enquirer)) return kOMDone;
  UInt32 noteCount = 0;
  std::memcpy(&noteCount, *enquirer + 4, sizeof noteCount);
  auto note = [enquirer](UInt32 i) {
    ChangeNote n;
    std::memcpy(&n, *enquirer + kChangeEnquirerHeaderSize + Size(i) * Size(sizeof(ChangeNote)), sizeof n);
    return n;
  };
  OMStatus status = kOMDone;
  bool changed = false, announced = false, kind3 = false;
  SInt32 removed = 0;
  for (UInt32 i = 0; status == kOMDone && i < noteCount; ++i) {
    const ChangeNote n = note(i);
    if (n.kind != SInt32(kChangeDisposed)) continue;
    DataSetRecord* r = Rec(m->data);
    for (SInt32 c = 0; c < r->columnCount; ++c) {
      if (IdAt(r->columns, c) != n.object) continue;
      if (!announced) {
        status = NoteDataSetChanging(ds);
        announced = true;
        if (status != kOMDone) break;
        r = Rec(m->data);
      }
      std::memmove(Ids(r->columns) + c, Ids(r->columns) + c + 1, size_t(r->columnCount - c - 1) * 4);
      r->columnCount -= 1;
      SetHandleSize(r->columns, Size(r->columnCount) * 4);
      ++removed;
      break;
    }
  }
  if (status != kOMDone) return status;
  DataSetRecord* r = Rec(m->data);
  if (removed > 0) {
    SettleColumnRanges(r);
    InvalidateNameLookupLists(r);
    InvalidateLevelList(r);
    r->relayout = 1;
    changed = true;
  }
  for (UInt32 i = 0; i < noteCount; ++i) {
    const ChangeNote n = note(i);
    r = Rec(m->data);
    if (n.object == r->inclusion && n.object != 0) {
      if (n.kind != SInt32(kChangeEdit)) {
        const CellRange stats{kFirstStatisticsRow, 0, kLastAttributeRow, 0};
        status = InvalidateRowsAndColumns(ds, &stats, false);
      }
      continue;
    }
    if (n.object == r->selection && n.object != 0) {
      changed = true;
      continue;
    }
    const SInt32 column = GetColumnIndexFromId(ds, n.object);
    if (column <= 0 || n.kind == SInt32(kChangeDisposed)) continue;
    changed = true;
    if (n.kind == SInt32(kChangeOtherEdit)) kind3 = true;
    if (Rec(m->data)->pendingChange == 0) {
      const CellRange whole{0, column, 0, column};
      status = InvalidateRowsAndColumns(ds, &whole, false);
    }
    if (status == kOMDone && Rec(m->data)->horizontalSplit > 0) {
      const CellRange stats{kFirstStatisticsRow, column, kLastAttributeRow, column};
      status = InvalidateRowsAndColumns(ds, &stats, false);
    }
    InvalidateLevelList(Rec(m->data));
    if (status != kOMDone) return status;
  }
  if (status != kOMDone) return status;
  r = Rec(m->data);
  if (changed) {
    r->modified = 1;
    MarkDocumentChanged(OMGetObjectDocument(ds));
  }
  if (kind3 && !announced) status = NoteDataSetChanging(ds);
  ObjectID pending = Rec(m->data)->pendingChange;
  if (status == kOMDone && pending != 0) {
    Rec(m->data)->pendingChange = 0;
    status = OMValidObjectID(pending) ? EmitInvalChange(pending) : kOMDone;
  }
  return status;
}

}  // namespace nbds
