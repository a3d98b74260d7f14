/*
** TDataSet: a sheet of column variables with its rows, selection, criteria,
** compacts and inclusion variable. The data set keeps only lists of the
** objects it shows; the values live in the variables. Every edit of the
** lists announces the data set's structure first (NoteDataSetChanging), so
** undo puts the lists back; the variables record their own edits.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <unordered_set>
#include <vector>

#include "data/data_classes.h"
#include "data/data_set_internal.h"
#include "data/variable_internal.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set_files.h"
#include "data_types.h"
#include "data_variables.h"
#include "layer_hooks.h"
#include "data_sheet_hooks.h"
#include "dialog_hooks.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "om_selections.h"
#include "pascal_strings.h"
#include "platform/intl/compare.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "text_transfer.h"
#include "value_text.h"
#include "variables.h"

namespace nbds {

void InitDataSetRecord(DataSetRecord* r, ObjectID dataSet) {
  std::memset(r, 0, sizeof *r);
  r->tag = kDataSetRecordTag;
  r->allocation = 2;
  r->dataSet = dataSet;
  /* Every sheet starts in the font and size the data set preferences
     choose; a stored sheet then reads its own over them. */
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  r->font = settings.font;
  r->size = settings.size;
  r->activePane = 2;
  for (ScrollRange& range : r->ranges) range = ScrollRange{1, 1, 0, 0, 0, 0};
  r->ranges[3] = ScrollRange{kFirstAttributeRow, kFirstAttributeRow, kFirstAttributeRow, kLastAttributeRow, 0, 0};
  r->ranges[1].lastShown = 1;
  r->ranges[1].maximum = 1;
  r->visible = 1;
}

Handle NewDataSetRecord(ObjectID dataSet) {
  Handle h = NiceNewHandleClear(Size(sizeof(DataSetRecord)));
  if (h != nullptr) InitDataSetRecord(Rec(h), dataSet);
  return h;
}

void FreeDataSetRecordLists(DataSetRecord* r) {
  for (Handle* list : {&r->columns, &r->compacts, &r->criteria}) {
    if (*list != nullptr) DisposeHandle(*list);
    *list = nullptr;
  }
  r->columnCount = r->compactCount = r->criteriaCount = 0;
}

namespace {

void PullRangeBack(ScrollRange& range) {
  if (range.firstShown > range.maximum) {
    range.firstShown = std::max(range.maximum, range.minimum);
    range.firstHidden = 0;
  }
  if (range.lastShown > range.maximum) range.lastShown = range.maximum;
}

}  // namespace

void SettleColumnRanges(DataSetRecord* r) {
  for (int i : {0, 2}) {
    r->ranges[i].maximum = r->columnCount;
    PullRangeBack(r->ranges[i]);
  }
}

void SettleRowRange(DataSetRecord* r) {
  r->ranges[1].maximum = r->rowCount + 1;
  PullRangeBack(r->ranges[1]);
}

}  // namespace nbds

namespace {

/* The window class's question for a window (kWinGetWindow), which a data
   set answers with its sheet's window. */
struct DSWindowMessage {
  OMMessage header;
  WindowPtr window;
};

using nbdata::Message;
using nbds::IdAt;
using nbds::Ids;
using nbds::Rec;

constexpr OMStatus kNotSupported = 6;
constexpr ClassID kDataSetClass = kTDataSetClass;
/* The texts that mean a missing value, shown in cells and written to text
   files, and read back as missing by the parser and the text import. */
constexpr SInt16 kMissingValueTexts = 1006;
constexpr SInt16 kStandardMissingItem = 8;
constexpr SInt16 kAlternateMissingItem = 9;

void LoadMissingValueTexts() {
  Str255 standard, alternate;
  GetIndString(standard, kMissingValueTexts, kStandardMissingItem);
  GetIndString(alternate, kMissingValueTexts, kAlternateMissingItem);
  SetMissingValueTexts(standard, alternate);
}
/* The criteria name check's texts: 'STR#' 1007 items 11 (empty) and 12
   (used by another criteria of the list, ^0 the name), shown by alert 600. */
constexpr SInt16 kCriteriaTexts = 1007;
constexpr SInt16 kEmptyCriteriaNameItem = 11;
constexpr SInt16 kCriteriaNameUsedItem = 12;
constexpr SInt16 kCriteriaNameAlert = 600;



/* Sends one word; a class that does not know the code (kOMNotHandled) is
   taken as having nothing to do. */
OMStatus SendWordTolerant(ObjectID target, SInt32 code, UInt32 word) {
  if (target == 0) return kOMDone;
  auto m = Message<ColumnWordMessage>(target, code);
  m.word = word;
  OMStatus status = OMSendMessage(&m.header);
  return status == kOMNotHandled ? kOMDone : status;
}

OMStatus RecordArea(ObjectID dataSet, SInt32 top, SInt32 left, SInt32 bottom, SInt32 right, bool stretch) {
  const CellRange range{top, left, bottom, right};
  return InvalidateRowsAndColumns(dataSet, &range, stretch);
}

bool ListContains(Handle list, SInt32 count, ObjectID id) {
  for (SInt32 i = 0; list != nullptr && i < count; ++i) {
    if (IdAt(list, i) == id) return true;
  }
  return false;
}

OMStatus InsertIntoList(Handle* list, SInt32* count, SInt32 at, ObjectID id) {
  OSErr err = NiceNewOrSetHandleSize(list, Size(*count + 1) * 4);
  if (err != noErr) return err;
  ObjectID* ids = Ids(*list);
  std::memmove(ids + at + 1, ids + at, size_t(*count - at) * 4);
  ids[at] = id;
  *count += 1;
  return kOMDone;
}

/* The n ids from index at on. */
void RemoveRangeFromList(Handle list, SInt32* count, SInt32 at, SInt32 n) {
  ObjectID* ids = Ids(list);
  std::memmove(ids + at, ids + at + n, size_t(*count - at - n) * 4);
  *count -= n;
  SetHandleSize(list, Size(*count) * 4);
}

void RemoveFromList(Handle list, SInt32* count, SInt32 at) {
  ObjectID* ids = Ids(list);
  std::memmove(ids + at, ids + at + 1, size_t(*count - at - 1) * 4);
  *count -= 1;
  SetHandleSize(list, Size(*count) * 4);
}

/* Row counts: every column that its formula does not drive, the inclusion
   and row-number variables. */
OMStatus GiveRowCount(ObjectID dataSet, SInt32 rows) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  const SInt32 n = r->columnCount;
  for (SInt32 i = 0; i < n; ++i) {
    ObjectID v = IdAt(ReturnDataSetPtr(dataSet)->columns, i);
    if (GetVariablesCalcState(v) == kCalcFromSource) continue;
    if (GetVariableRowCount(v) != rows) {
      OMStatus status = SetVariableRowCount(v, rows);
      if (status != kOMDone) return status;
    }
  }
  r = ReturnDataSetPtr(dataSet);
  for (ObjectID v : {r->inclusion, r->rowNumberVariable}) {
    if (v != 0 && GetVariableRowCount(v) != rows) {
      OMStatus status = SetVariableRowCount(v, rows);
      if (status != kOMDone) return status;
    }
  }
  return kOMDone;
}

OMStatus RecomputeCompactRows(ObjectID dataSet) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  for (SInt32 i = 0; i < r->compactCount; ++i) {
    OMStatus status = UpdateCompactRowCount(IdAt(ReturnDataSetPtr(dataSet)->compacts, i));
    if (status != kOMDone && status != kOMNotHandled) return status;
  }
  return kOMDone;
}

OMStatus LayOutRows(ObjectID dataSet, SInt32 first, SInt32 count) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  r->relayout = 1;
  nbds::SettleRowRange(r);
  return RecordArea(dataSet, first, 0, first + count, 0, true);
}

OMStatus DataSetSetRowCount(ObjectID dataSet, SInt32 rows) {
  if (rows < 0 || rows > kMaxDataSetRows) return kTooManyRows;
  OMStatus status = GiveRowCount(dataSet, rows);
  if (status == kOMDone) status = RecomputeCompactRows(dataSet);
  if (status == kOMDone) status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  const SInt32 old = r->rowCount;
  r->rowCount = rows;
  r->modified = 1;
  return LayOutRows(dataSet, std::min(old, rows) + 1, std::max(old, rows) - std::min(old, rows));
}

OMStatus DataSetInsertColumns(ObjectID dataSet, const DSInsertColumnsMessage& a) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (a.count < 0 || (a.count > 0 && a.variables == nullptr) || GetHandleSize(a.variables) < Size(a.count) * 4) {
    return kOMNotHandled;
  }
  if (SInt64(r->columnCount) + a.count > kMaxDataSetColumns) return kTooManyColumns;
  if (a.position < -2 || a.position > r->columnCount) return kOMNotHandled;
  if (a.count == 0) return kOMDone;
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  SInt32 most = 0;
  for (SInt32 i = 0; i < a.count; ++i) most = std::max(most, GetVariableRowCount(IdAt(a.variables, i)));
  const SInt32 rows = ReturnDataSetPtr(dataSet)->rowCount;
  if (most > rows) {
    status = DataSetSetRowCount(dataSet, most);
    if (status != kOMDone) return status;
  }
  const SInt32 oldCount = ReturnDataSetPtr(dataSet)->columnCount;
  SInt32 at = a.position == -2 ? std::max(oldCount - 1, 0) : a.position == -1 ? oldCount : a.position;
  const SInt32 first = at + 1;
  /* The variables taken in, each once and none a column already, named
     together: a set instead of a walk of the columns per variable keeps a
     file of thousands of columns from costing the square of them. */
  std::vector<ObjectID> incoming;
  {
    r = ReturnDataSetPtr(dataSet);
    const SInt32 had = r->columns == nullptr ? 0 : r->columnCount;
    std::unordered_set<ObjectID> seen(Ids(r->columns), Ids(r->columns) + had);
    for (SInt32 i = 0; i < a.count; ++i) {
      const ObjectID v = IdAt(a.variables, i);
      if (v != 0 && seen.insert(v).second) incoming.push_back(v);
    }
  }
  for (const ObjectID v : incoming) {
    const SInt32 target = ReturnDataSetPtr(dataSet)->rowCount;
    if (GetVariablesCalcState(v) != kCalcFromSource && GetVariableRowCount(v) != target) {
      status = SetVariableRowCount(v, target);
      if (status != kOMDone) return status;
    }
  }
  nbhooks::NameNewColumns(dataSet, SInt32(incoming.size()), incoming.data());
  for (const ObjectID v : incoming) {
    status = SendWordTolerant(v, kColSetInclusion, ReturnDataSetPtr(dataSet)->inclusion);
    if (status != kOMDone) return status;
    r = ReturnDataSetPtr(dataSet);
    Handle columns = r->columns;
    SInt32 count = r->columnCount;
    status = InsertIntoList(&columns, &count, at++, v);
    r = ReturnDataSetPtr(dataSet);
    r->columns = columns;
    r->columnCount = count;
    if (status != kOMDone) return status;
    nbds::SettleColumnRanges(r);
    status = OMMakeDependent(v, dataSet);
    if (status != kOMDone) return status;
  }
  r = ReturnDataSetPtr(dataSet);
  r->relayout = 1;
  r->modified = 1;
  InvalidateNameLookupLists(r);
  InvalidateLevelList(r);
  return RecordArea(dataSet, 0, first, 0, first, true);
}

OMStatus DataSetRemoveColumns(ObjectID dataSet, const DSRemoveColumnsMessage& a) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  SInt32 first = a.first, last = a.last;
  if (first < 0 || last < 0) {
    if (first != last || -first > r->compactCount) return kOMNotHandled;
    const ObjectID compact = IdAt(r->compacts, -first - 1);
    first = last = 0;
    for (SInt32 i = 0; i < r->columnCount; ++i) {
      if (ReturnVariablesCompact(IdAt(ReturnDataSetPtr(dataSet)->columns, i)) != compact) continue;
      if (first == 0) first = i + 1;
      last = i + 1;
    }
    if (first == 0) return kOMNotHandled;
    r = ReturnDataSetPtr(dataSet);
  }
  if (first < 1 || last < first || last > r->columnCount) return kOMNotHandled;
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status == kOMDone) status = RecordArea(dataSet, 0, first, 0, last, true);
  r = ReturnDataSetPtr(dataSet);
  if (status == kOMDone) status = OMImChanging(IdAt(r->columns, r->columnCount - 1), kChangeEdit);
  /* The columns' links go last to first, in one pass over the data set's
     list; the columns whose link went leave the column list together. A
     removal per column would move the rest of both lists each time. */
  SInt32 gone = 0;
  if (status == kOMDone) {
    r = ReturnDataSetPtr(dataSet);
    std::vector<ObjectID> going;
    going.reserve(size_t(last - first + 1));
    for (SInt32 i = last; i >= first; --i) going.push_back(IdAt(r->columns, i - 1));
    if (a.keepLinks == 0) {
      UInt32 removed = 0;
      status = OMRemoveDependencies(dataSet, UInt32(going.size()), going.data(), &removed);
      gone = SInt32(removed);
    } else {
      gone = SInt32(going.size());
    }
  }
  r = ReturnDataSetPtr(dataSet);
  if (gone > 0) RemoveRangeFromList(r->columns, &r->columnCount, last - gone, gone);
  nbds::SettleColumnRanges(r);
  r->relayout = 1;
  r->modified = 1;
  InvalidateNameLookupLists(r);
  InvalidateLevelList(r);
  return status;
}

OMStatus DataSetInsertRows(ObjectID dataSet, const DSInsertRowsMessage& a) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (a.count < 0 || a.afterRow < 0 || a.afterRow > r->rowCount) return kOMNotHandled;
  if (SInt64(r->rowCount) + a.count > kMaxDataSetRows) return kTooManyRows;
  if (a.count == 0) return kOMDone;
  const SInt32 rows = r->rowCount + a.count;
  for (SInt32 i = -1; i < ReturnDataSetPtr(dataSet)->columnCount; ++i) {
    r = ReturnDataSetPtr(dataSet);
    const ObjectID v = i < 0 ? r->inclusion : IdAt(r->columns, i);
    if (v == 0 || GetVariablesCalcState(v) == kCalcFromSource) continue;
    auto m = Message<InsertRowsMessage>(v, kColInsertRows);
    m.count = a.count;
    m.afterRow = a.afterRow;
    OMStatus status = OMSendMessage(&m.header);
    /* A variable without row edits only grows at the end. */
    if (status == kOMNotHandled && !ItsADataVariable(v)) status = SetVariableRowCount(v, rows);
    if (status != kOMDone) return status;
  }
  const ObjectID numbers = ReturnDataSetPtr(dataSet)->rowNumberVariable;
  OMStatus status = numbers == 0 ? kOMDone : SetVariableRowCount(numbers, rows);
  if (status == kOMDone) status = RecomputeCompactRows(dataSet);
  if (status == kOMDone) status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  r = ReturnDataSetPtr(dataSet);
  r->rowCount = rows;
  r->modified = 1;
  return LayOutRows(dataSet, a.afterRow + 1, rows - a.afterRow);
}

OMStatus DataSetRecomputeRowCount(ObjectID dataSet) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  SInt32 n = r->columnCount;
  ObjectID input = 0;
  if (n > 0 && ItsAnInputColumn(IdAt(r->columns, n - 1))) input = IdAt(r->columns, --n);
  SInt32 most = 0;
  for (SInt32 i = 0; i < n; ++i) most = std::max(most, GetVariableRowCount(IdAt(ReturnDataSetPtr(dataSet)->columns, i)));
  if (most != ReturnDataSetPtr(dataSet)->rowCount) {
    OMStatus status = NoteDataSetChanging(dataSet);
    if (status != kOMDone) return status;
    r = ReturnDataSetPtr(dataSet);
    r->rowCount = most;
    r->modified = 1;
    for (ObjectID v : {r->inclusion, r->rowNumberVariable, input}) {
      if (v == 0) continue;
      status = SetVariableRowCount(v, most);
      if (status != kOMDone) return status;
    }
  }
  nbds::SettleRowRange(ReturnDataSetPtr(dataSet));
  return kOMDone;
}

OMStatus DataSetReplaceVariable(ObjectID dataSet, const DSListMessage& a) {
  if (a.count < 0 || (a.count > 0 && (a.list == nullptr || GetHandleSize(a.list) < Size(a.count) * 4))) {
    return kOMNotHandled;
  }
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  nbdata::ShareColumnReorderOrder(true);
  nbdata::BeginColumnMoves();
  for (SInt32 i = -2; i < ReturnDataSetPtr(dataSet)->columnCount; ++i) {
    r = ReturnDataSetPtr(dataSet);
    const ObjectID v = i == -2 ? r->inclusion : i == -1 ? r->rowNumberVariable : IdAt(r->columns, i);
    if (v == 0) continue;
    auto m = Message<ReorderRowsMessage>(v, kColReorderRows);
    m.count = a.count;
    m.rows = a.list;
    OMStatus status = OMSendMessage(&m.header);
    if (status == kOMNotHandled && i < 0) status = kOMDone;
    if (status != kOMDone) {
      nbdata::EndColumnMoves();
      nbdata::ShareColumnReorderOrder(false);
      return status;
    }
  }
  nbdata::EndColumnMoves();
  nbdata::ShareColumnReorderOrder(false);
  return RecordArea(dataSet, 0, 1, 0, ReturnDataSetPtr(dataSet)->columnCount, false);
}

OMStatus DataSetSetSelection(ObjectID dataSet, ObjectID selection) {
  OMStatus status = EmitDataSetSelectionChange(dataSet);
  if (status != kOMDone) return status;
  ObjectID old = ReturnDataSetPtr(dataSet)->selection;
  if (old == selection) return kOMDone;
  if (old != 0 && OMValidObjectID(old)) {
    status = SelectionMessage1906(old);
    if (status != kOMDone) return status;
  }
  if (selection != 0) {
    status = SelectionSetOwner(selection, dataSet);
    if (status != kOMDone) return status;
    (void)SelectionSetActive(selection, true);
    const SInt16 pane = SelectionGetPane(selection);
    if (pane >= 1 && pane <= 4) ReturnDataSetPtr(dataSet)->activePane = pane;
  }
  ReturnDataSetPtr(dataSet)->selection = selection;
  if (selection != 0) SelectionUpdateInputWindow(selection);
  if (old != 0 && OMValidObjectID(old)) OMDisposeObject(&old);
  return kOMDone;
}

OMStatus RebuildCompacts(ObjectID dataSet) {
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r->compacts != nullptr) DisposeHandle(r->compacts);
  r->compacts = nullptr;
  r->compactCount = 0;
  r->compactDepth = 0;
  Handle list = nullptr;
  SInt16 depth = 0;
  for (SInt32 i = 0; i < ReturnDataSetPtr(dataSet)->columnCount; ++i) {
    const ObjectID compact = ReturnVariablesCompact(IdAt(ReturnDataSetPtr(dataSet)->columns, i));
    if (compact == 0) continue;
    IdListAddUnique(compact, &list);
    auto m = Message<ColumnWordMessage>(compact, 2027);
    depth = std::max<SInt16>(depth, OMSendMessage(&m.header) == kOMDone ? SInt16(m.word) : 1);
  }
  r = ReturnDataSetPtr(dataSet);
  r->compacts = list;
  r->compactCount = SInt32(IdListCount(list));
  r->compactDepth = depth;
  r->relayout = 1;
  return kOMDone;
}

OMStatus DataSetAddCompact(ObjectID dataSet, ObjectID compact) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (ListContains(r->compacts, r->compactCount, compact)) return kOMDone;
  OMStatus status = SendWordTolerant(compact, kColSetInclusion, r->inclusion);
  if (status == kOMDone) status = RebuildCompacts(dataSet);
  if (status != kOMDone) return status;
  r = ReturnDataSetPtr(dataSet);
  /* A compact none of whose members is a column yet is still kept. */
  if (!ListContains(r->compacts, r->compactCount, compact)) {
    Handle list = r->compacts;
    SInt32 count = r->compactCount;
    status = InsertIntoList(&list, &count, count, compact);
    r = ReturnDataSetPtr(dataSet);
    r->compacts = list;
    r->compactCount = count;
    if (status != kOMDone) return status;
    r->compactDepth = std::max<SInt16>(r->compactDepth, 1);
  }
  return OMMakeDependent(compact, dataSet);
}

OMStatus SendCriteriaAttach(ObjectID criteria, UInt8 attach, ObjectID inclusion) {
  struct AttachMessage {
    OMMessage header;
    UInt8 attach;
    ObjectID inclusion;
  } m{};
  m.header.target = criteria;
  m.header.code = kCriteriaAttach;
  m.attach = attach;
  m.inclusion = inclusion;
  OMStatus status = OMSendMessage(&m.header);
  return status == kOMNotHandled ? kOMDone : status;
}

OMStatus DataSetSetCriteria(ObjectID dataSet, ObjectID criteria) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  const ObjectID old = r->activeCriteria, inclusion = r->inclusion;
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status == kOMDone && old != 0 && old != criteria) status = SendCriteriaAttach(old, 0, inclusion);
  if (status == kOMDone && criteria != 0) status = SendCriteriaAttach(criteria, 1, inclusion);
  /* Rows a criteria excluded would otherwise stay excluded with nothing
     left to say why. */
  if (status == kOMDone && criteria == 0 && old != 0 && inclusion != 0) status = IncludeAllRows(inclusion);
  if (status != kOMDone) return status;
  ReturnDataSetPtr(dataSet)->activeCriteria = criteria;
  if (inclusion != 0) {
    SetVariablesDataSource(inclusion, criteria);
    SetVariablesCalcState(inclusion, criteria == 0 ? kCalcPlain : kCalcOnChange);
  }
  if (old != criteria) nbhooks::DataSetCriteriaChanged(dataSet);
  return kOMDone;
}

OMStatus DataSetReapplyCriteria(ObjectID dataSet) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  const ObjectID old = r->activeCriteria, inclusion = r->inclusion;
  if (old == 0) return kOMDone;
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status == kOMDone) status = SendCriteriaAttach(old, 0, inclusion);
  if (status != kOMDone) return status;
  ReturnDataSetPtr(dataSet)->activeCriteria = 0;
  if (inclusion != 0) {
    SetVariablesDataSource(inclusion, 0);
    SetVariablesCalcState(inclusion, kCalcPlain);
  }
  nbhooks::DataSetCriteriaChanged(dataSet);
  return kOMDone;
}

bool NameTaken(Handle list, SInt32 count, ObjectID self, const unsigned char* name) {
  for (SInt32 i = 0; list != nullptr && i < count; ++i) {
    const ObjectID other = IdAt(list, i);
    if (other == self) continue;
    Str255 n;
    OMGetNameString(other, n);
    if (EqualString(n, name, false, false)) return true;
  }
  return false;
}

/* 1879: the check trims a copy; the caller's name stays as it is. */
OMStatus CheckCriteriaName(ObjectID dataSet, DSNameCheckMessage& a) {
  Str255 trimmed;
  trimmed[0] = 0;
  if (a.name != nullptr) std::memcpy(trimmed, a.name, size_t(a.name[0]) + 1);
  a.acceptable = DataSetCheckAuxName(dataSet, a.object, trimmed, a.showAlerts) == kCriteriaNameAcceptable ? 1 : 0;
  return kOMDone;
}

/* Answers of a name lookup (13): nothing, several columns, or the one found. */
enum : UInt32 { kNameNone = 0, kNameSeveral = 1 };

/* Name lookup (13) among the sheet's columns, the input column aside (it
   has no name a formula could give). Case does not count, diacritics do,
   as in the function sets; column names are unique only byte for byte, so
   a name that is one column's exactly beats columns equal to it in case
   only. Not exact, the name is a prefix: a column named exactly so wins,
   else one column starting with it is found and more than one are several.
   With a rectangle the name is a part of the window; the window's parts
   belong to the data sheet, which does its own hit tests, so no part is
   found here and the rectangle stays empty. */
OMStatus DataSetCompleteName(const DataSetRecord* r, OMObjectPathMessage& a) {
  a.found = 0;
  a.referenceKind = kNameNone;
  a.reserved = 0;
  if (a.frame != nullptr) {
    *a.frame = Rect{0, 0, 0, 0};
    return kOMDone;
  }
  if (a.path == nullptr || a.remaining <= 0 || a.remaining > 255) return kOMDone;
  Str255 name;
  name[0] = UInt8(a.remaining);
  std::memcpy(name + 1, a.path, name[0]);
  ObjectID identical = 0, equal = 0, prefixed = 0;
  SInt32 equals = 0, prefixes = 0;
  for (SInt32 i = 0; r->columns != nullptr && i < r->columnCount - 1; ++i) {
    const ObjectID column = IdAt(r->columns, i);
    Str255 n;
    OMGetNameString(column, n);
    if (n[0] == 0) continue;
    if (n[0] == name[0] && std::memcmp(n + 1, name + 1, n[0]) == 0) identical = column;
    if (EqualString(n, name, false, true)) {
      equal = column;
      ++equals;
    } else if (a.resolve == 0 && n[0] > name[0]) {
      n[0] = name[0];
      if (EqualString(n, name, false, true)) {
        prefixed = column;
        ++prefixes;
      }
    }
  }
  if (identical != 0 || equals == 1) {
    a.found = identical != 0 ? identical : equal;
  } else if (equals == 0 && prefixes == 1) {
    a.found = prefixed;
  }
  if (a.found != 0) {
    a.referenceKind = kOMReferenceKindObject;
  } else if (equals + prefixes > 1) {
    a.referenceKind = kNameSeveral;
  }
  return kOMDone;
}

OMStatus DataSetAddAuxVariable(ObjectID dataSet, ObjectID criteria) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (criteria == 0 || ListContains(r->criteria, r->criteriaCount, criteria)) return kOMNotHandled;
  Str255 name;
  OMGetNameString(criteria, name);
  if (name[0] == 0) {
    for (SInt32 n = r->criteriaCount + 1;; ++n) {
      char text[32];
      const int length = std::snprintf(text, sizeof text, "Criteria %d", int(n));
      name[0] = UInt8(length);
      std::memcpy(name + 1, text, size_t(length));
      if (!NameTaken(ReturnDataSetPtr(dataSet)->criteria, ReturnDataSetPtr(dataSet)->criteriaCount, criteria, name)) {
        break;
      }
    }
    OMSetNameString(criteria, name);
  }
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  r = ReturnDataSetPtr(dataSet);
  Handle list = r->criteria;
  SInt32 count = r->criteriaCount;
  status = InsertIntoList(&list, &count, count, criteria);
  r = ReturnDataSetPtr(dataSet);
  r->criteria = list;
  r->criteriaCount = count;
  return status;
}

OMStatus DataSetRemoveAuxVariable(ObjectID dataSet, ObjectID criteria) {
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  if (ReturnDataSetPtr(dataSet)->activeCriteria == criteria) {
    status = DataSetSetCriteria(dataSet, 0);
    if (status != kOMDone) return status;
  }
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  for (SInt32 i = 0; r->criteria != nullptr && i < r->criteriaCount; ++i) {
    if (IdAt(r->criteria, i) == criteria) {
      RemoveFromList(r->criteria, &r->criteriaCount, i);
      return kOMDone;
    }
  }
  return kOMDone;
}

/* 1855: the old inclusion variable goes, the new one is given to every
   column. The criteria the old one was filled from stays listed, so it is
   detached first rather than left as the source of a disposed variable. */
/* Every column, compacts included, is told its new inclusion variable;
   the first refusal ends the round. */
OMStatus DataSetAnyColumnUses(ObjectID dataSet, ObjectID inclusion) {
  for (SInt32 i = 0; i < ReturnDataSetPtr(dataSet)->columnCount; ++i) {
    const OMStatus status = SendWordTolerant(IdAt(ReturnDataSetPtr(dataSet)->columns, i), kColSetInclusion, inclusion);
    if (status != kOMDone) return status;
  }
  for (SInt32 i = 0; i < ReturnDataSetPtr(dataSet)->compactCount; ++i) {
    const OMStatus status = SendWordTolerant(IdAt(ReturnDataSetPtr(dataSet)->compacts, i), kColSetInclusion, inclusion);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus SetInclusion(ObjectID dataSet, ObjectID inclusion, bool tellColumns) {
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  ObjectID old = r->inclusion;
  if (old == inclusion) return kOMDone;
  OMStatus status = NoteDataSetChanging(dataSet);
  if (status != kOMDone) return status;
  if (old != 0 && OMValidObjectID(old)) {
    SetVariablesDataSource(old, 0);
    OMDisposeObject(&old);
  }
  ReturnDataSetPtr(dataSet)->inclusion = inclusion;
  if (inclusion != 0 && ReturnDataSetPtr(dataSet)->activeCriteria != 0) {
    SetVariablesDataSource(inclusion, ReturnDataSetPtr(dataSet)->activeCriteria);
    SetVariablesCalcState(inclusion, kCalcOnChange);
  }
  return tellColumns ? DataSetAnyColumnUses(dataSet, inclusion) : kOMDone;
}

OMStatus TellVariables(ObjectID dataSet, DSTellVariablesMessage& a) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  a.count = 0;
  a.ids = nullptr;
  a.exists = 0;
  const SInt32 n = a.mode == 0 ? r->columnCount : std::max(r->columnCount - 1, 0);
  Handle list = NiceNewHandleClear(Size(n) * 4);
  if (list == nullptr) return kOMNoMemory;
  SInt32 count = 0;
  r = ReturnDataSetPtr(dataSet);
  for (SInt32 i = 0; i < n; ++i) {
    ObjectID v = IdAt(r->columns, i);
    if (a.mode == 1) {
      const ObjectID compact = ReturnVariablesCompact(v);
      if (compact != 0) {
        if (ListContains(list, count, compact)) continue;
        v = compact;
      }
    }
    Ids(list)[count++] = v;
  }
  SetHandleSize(list, Size(count) * 4);
  a.count = count;
  a.ids = list;
  a.exists = 1;
  return kOMDone;
}

/* The caller owns the answer and disposes it, so it gets a copy: handing
   out the sheet's own list let a caller free it under the data set. */
OMStatus CopyList(Handle list, SInt32 count, DSListMessage& a) {
  a.count = 0;
  a.list = nullptr;
  if (list == nullptr || count <= 0) return kOMDone;
  const Size size = Size(count) * Size(sizeof(ObjectID));
  if (GetHandleSize(list) < size) return kOMNotHandled;
  Handle copy = NewHandle(size);
  if (copy == nullptr) return kOMNoMemory;
  std::memcpy(*copy, *list, size_t(size));
  a.count = count;
  a.list = copy;
  return kOMDone;
}

OMStatus CreateDataSet(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  Handle h = a.data != nullptr ? a.data : nbds::NewDataSetRecord(m->target);
  if (h == nullptr) return kOMNotHandled;
  if (a.data != nullptr) nbds::InitDataSetRecord(Rec(h), m->target);
  const ObjectID document = OMGetObjectDocument(m->target);
  ObjectID input = OMNewObject(kTInputColumnClass, document);
  ObjectID numbers = 0;
  (void)CreateRowNumberVariable(m->target, 0, &numbers);
  Handle columns = NiceNewHandleClear(4);
  if (input == 0 || numbers == 0 || columns == nullptr) {
    if (input != 0) OMDisposeObject(&input);
    if (numbers != 0) OMDisposeObject(&numbers);
    if (columns != nullptr) DisposeHandle(columns);
    if (a.data == nullptr) DisposeHandle(h);
    return kOMNotHandled;
  }
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  /* Every data set has a name from its birth, unique among those of its
     class, whether or not it ever has a window to show it in. */
  Str255 name;
  MakeUniqueNameForObject(m->target, name);
  std::memcpy(Rec(h)->name, name, size_t(name[0]) + 1);
  SetVariableAttributeFields(input, kExtendedType, 0, kAppearanceContinuous, settings.digits, 0);
  SetVariableRowCount(input, 0);
  Ids(columns)[0] = input;
  DataSetRecord* r = Rec(h);
  r->columns = columns;
  r->columnCount = 1;
  r->rowNumberVariable = numbers;
  nbds::SettleColumnRanges(r);
  a.data = h;
  OMMakeDependent(input, m->target);
  return kOMDone;
}

/* The name is the data set's own; a window it has shows it as its title. */
OMStatus SetName(OMMessage* m) {
  const OMSetNameMessage& a = OMArgs<OMSetNameMessage>(m);
  if (a.text == nullptr && a.length > 0) return kOMNotHandled;
  DataSetRecord* r = Rec(m->data);
  r->name[0] = UInt8(std::min<UInt32>(a.length, 255));
  if (r->name[0] > 0) std::memcpy(r->name + 1, a.text, r->name[0]);
  OMStatus status = OMInheritMessage(m);
  if (status == kOMNotHandled) status = kOMDone;  // no window to title
  const ObjectID inclusion = Rec(m->data)->inclusion;
  if (status == kOMDone && inclusion != 0) EmitNameChange(inclusion);
  return status;
}

/* Whether the set's sheet has a window, asked of the sheet (the window
   protocol's 427, which answers the window). */
/* Positive columns count the column list, negative ones the compacts. */
ObjectID DataSetColumnVariable(const DataSetRecord* r, SInt32 column) {
  if (column >= 1 && column <= r->columnCount) return IdAt(r->columns, column - 1);
  if (column < 0 && -column <= r->compactCount) return IdAt(r->compacts, -column - 1);
  return 0;
}

/* The sheet lays itself out again on its next draw; the selection keeps
   its own copy of the font for the cells it measures. */
OMStatus DataSetSetFontAndSize(DataSetRecord* r, const DSFontMessage& a) {
  r->font = a.font;
  r->size = (a.size >= 1 && a.size <= 256) ? a.size : 12;
  r->relayout = 1;
  r->modified = 1;
  if (r->selection != 0) {
    DSFontMessage f = a;
    f.header.target = r->selection;
    f.header.code = kDSelSetFont;
    (void)OMSendMessage(&f.header);
  }
  return kOMDone;
}


OMStatus NeedsSaving(OMMessage* m) {
  const DataSetRecord* r = Rec(m->data);
  const UInt32 stamp = GetDocumentFileInfo(OMGetObjectDocument(m->target));
  OMArgs<DSWordMessage>(m).word = (r->modified != 0 || stamp != r->fileStamp) ? 1 : 0;
  return kOMDone;
}

OMStatus DataSetMessages(OMMessage* m) {
  const ObjectID ds = m->target;
  DataSetRecord* r = Rec(m->data);
  DSWordMessage& w = OMArgs<DSWordMessage>(m);
  switch (m->code) {
    case kDSInsertColumns: return DataSetInsertColumns(ds, OMArgs<DSInsertColumnsMessage>(m));
    case kDSInsertRows: return DataSetInsertRows(ds, OMArgs<DSInsertRowsMessage>(m));
    case kDSRemoveColumns: return DataSetRemoveColumns(ds, OMArgs<DSRemoveColumnsMessage>(m));
    case kDSReservedFirst:
    case kDSReservedSecond:
    case kDSReservedThird: return kNotSupported;
    case kDSGetInclusion:
    case kColGetInclusion: w.word = r->inclusion; return kOMDone;
    case kDSSetInclusion: return SetInclusion(ds, w.word, true);
    case kColSetInclusion: return SetInclusion(ds, w.word, false);
    case kDSColumnVariable: {
      DSColumnMessage& a = OMArgs<DSColumnMessage>(m);
      a.variable = DataSetColumnVariable(r, a.column);
      return kOMDone;
    }
    case kDSGetSelection:
    case kWinCurrentSelection: w.word = r->selection; return kOMDone;
    case kDSSetSelection: return DataSetSetSelection(ds, w.word);
    case kDSBounds: {
      DSBoundsMessage& a = OMArgs<DSBoundsMessage>(m);
      a.firstColumn = 1;
      a.lastColumn = r->columnCount;
      a.firstRow = 1;
      a.lastRow = r->rowCount;
      return kOMDone;
    }
    case kDSGetFont: {
      DSFontMessage& a = OMArgs<DSFontMessage>(m);
      a.font = r->font;
      a.size = r->size;
      return kOMDone;
    }
    case kDSSetFont: return DataSetSetFontAndSize(r, OMArgs<DSFontMessage>(m));
    case kDSGetCriteriaList: return CopyList(r->criteria, r->criteriaCount, OMArgs<DSListMessage>(m));
    case kDSAddCriteria: return DataSetAddAuxVariable(ds, w.word);
    case kDSRemoveCriteria: return DataSetRemoveAuxVariable(ds, w.word);
    case kDSSetCriteria: return DataSetSetCriteria(ds, w.word);
    case kDSGetCriteria: w.word = r->activeCriteria; return kOMDone;
    case kDSGetCompacts: return CopyList(r->compacts, r->compactCount, OMArgs<DSListMessage>(m));
    case kDSRebuildCompacts: return RebuildCompacts(ds);
    case kDSAddCompact: return DataSetAddCompact(ds, w.word);
    case kDSGetRowCount: w.word = UInt32(r->rowCount); return kOMDone;
    case kDSSetRowCount: return DataSetSetRowCount(ds, SInt32(w.word));
    case kDSShowColumn:
      /* A set without a window has nothing to scroll; the column still counts as shown. */
      if (GetColumnIndexFromId(ds, w.word) == 0) return kOMNotHandled;
      (void)nbhooks::ShowDataSetColumn(ds, w.word);
      return kOMDone;
    case kDSGetInputRow: w.word = UInt32(r->rowCount + 1); return kOMDone;
    case kDSGetColumnCount: w.word = UInt32(r->columnCount); return kOMDone;
    case kDSReorderRows: return DataSetReplaceVariable(ds, OMArgs<DSListMessage>(m));
    case kDSCheckColumnName:
    case kDSCheckCriteriaName: {
      DSNameCheckMessage& a = OMArgs<DSNameCheckMessage>(m);
      a.acceptable = 0;
      const bool columns = m->code == kDSCheckColumnName;
      if (!columns) return CheckCriteriaName(ds, a);
      /* The check trims the name it is given; the caller's stays as it is. */
      Str255 name;
      name[0] = 0;
      if (a.name != nullptr) std::memcpy(name, a.name, size_t(a.name[0]) + 1);
      a.acceptable = nbhooks::CheckColumnName(ds, a.object, name, a.showAlerts != 0) == 0 ? 1 : 0;
      return kOMDone;
    }
    case kDSSetActivePane: {
      const SInt16 pane = OMArgs<DSFontMessage>(m).font;
      if (pane < 1 || pane > 4) return kOMNotHandled;
      r->activePane = pane;
      return kOMDone;
    }
    case kDSMark: r->marked = 1; return kOMDone;
    case kDSIsMarked: w.word = r->marked; return kOMDone;
    case kDSGetPendingChange: w.word = r->pendingChange; return kOMDone;
    case kDSSetPendingChange: r->pendingChange = w.word; return kOMDone;
    case kDSRecomputeRowCount: return DataSetRecomputeRowCount(ds);
    case kDSDetachCriteria: return DataSetReapplyCriteria(ds);
    case kDSGetRowNumberVariable: w.word = r->rowNumberVariable; return kOMDone;
    case kDSTellVariables: return TellVariables(ds, OMArgs<DSTellVariablesMessage>(m));
    case kWinDocumentChanged: r->modified = 1; return OMInheritMessage(m);
    case kWinNeedsSaving: return NeedsSaving(m);
    case kWinSavedNotice:
      r->modified = 0;
      r->fileStamp = GetDocumentFileInfo(OMGetObjectDocument(ds));
      return kOMDone;
    case kWinGetWindow: {
      /* The window of a set that has none is none: the window class would
         take the set's record for a window. */
      WindowPtr window = nbhooks::DataSetWindow(ds);
      if (window == nullptr) return kOMNotHandled;
      OMArgs<DSWindowMessage>(m).window = window;
      return kOMDone;
    }
    case kWinMinimumSize: {
      DSFontMessage& a = OMArgs<DSFontMessage>(m);
      a.font = kMinimumSheetWidth;
      a.size = kMinimumSheetHeight;
      return kOMDone;
    }
    default: {
      /* The sheet answers what its window does, and says whether the
         window class is to answer what it leaves. */
      Boolean passOn = kTrue;
      const SInt32 status = nbhooks::DataSetWindowClassMessage(m, &passOn);
      return passOn ? OMInheritMessage(m) : status;
    }
  }
}

constexpr OSType kTextFileType = 'TEXT';
constexpr OSType kDocumentFileType = 'DOBJ', kTransferFileType = 'NKDX';
constexpr OSType kFlatFileType = 'FSTA', kFlatFileTypeSwapped = 'STAF';
constexpr OSType kOlderFileType = 0xB7446174;
/* The creators of the three kinds of file: this program's, the flat data
   set files' and the older layout's. */
constexpr OSType kOwnCreator = 'Rand', kFlatCreator = 'STAX', kOlderCreator = 'DSTA';
constexpr SInt16 kFileKindNames = 1021;
enum : SInt16 {
  kKindDocument = 1,
  kKindOlder = 2,
  kKindFlat = 3,
  kKindText = 4,
  kKindAllReadable = 5,
  kKindDocumentOnly = 7,
  kKindTransfer = 8,
};

struct KindPair {
  OSType creator;
  OSType type;
  SInt16 creatorSignificant;
};

TranslatorTypeList KindRecord(SInt16 nameItem, UInt8 container, std::initializer_list<KindPair> pairs) {
  TranslatorTypeList r{};
  Str255 name;
  GetIndString(name, kFileKindNames, nameItem);
  const size_t length = std::min<size_t>(name[0], sizeof r.menuName - 1);
  r.menuName[0] = UInt8(length);
  std::memcpy(r.menuName + 1, name + 1, length);
  r.targetClass = kTDataSetClass;
  r.translatorClass = kTDataSetClass;
  r.container = container;
  for (const KindPair& p : pairs) r.pairs[r.pairCount++] = TranslatorTypePair{p.creator, p.type, p.creatorSignificant};
  return r;
}

OMStatus AnswerKinds(OMMessage* m, const std::vector<TranslatorTypeList>& records) {
  FileTypesMessage& a = OMArgs<FileTypesMessage>(m);
  a.count = 0;
  a.records = NewHandleClear(Size(records.size() * sizeof(TranslatorTypeList)));
  if (a.records == nullptr) return kOMNoMemory;
  std::memcpy(*a.records, records.data(), records.size() * sizeof(TranslatorTypeList));
  a.count = SInt32(records.size());
  return kOMDone;
}

/* 432: what the data set reads; the first record is every kind at once. */
OMStatus KindsOpened(OMMessage* m) {
  const KindPair document{kOwnCreator, kDocumentFileType, 1}, transfer{kOwnCreator, kTransferFileType, 0};
  const KindPair older{kOlderCreator, kOlderFileType, 1};
  const KindPair flat{kFlatCreator, kFlatFileTypeSwapped, 1}, flatSwapped{kFlatCreator, kFlatFileType, 1};
  const KindPair text{kOwnCreator, kTextFileType, 0};
  return AnswerKinds(m, {KindRecord(kKindAllReadable, 0, {document, transfer, older, flat, flatSwapped, text}),
                         KindRecord(kKindDocumentOnly, 1, {document}), KindRecord(kKindTransfer, 0, {transfer}),
                         KindRecord(kKindOlder, 0, {older}), KindRecord(kKindFlat, 0, {flat, flatSwapped}),
                         KindRecord(kKindText, 0, {text})});
}

/* 433: what the data set writes. */
OMStatus KindsSaved(OMMessage* m) {
  return AnswerKinds(m, {KindRecord(kKindDocument, 1, {{kOwnCreator, kDocumentFileType, 1}}),
                         KindRecord(kKindTransfer, 0, {{kOwnCreator, kTransferFileType, 0}}),
                         KindRecord(kKindText, 0, {{kOwnCreator, kTextFileType, 1}})});
}


/* 401 for the file types the data set reads itself, a text file imported
   as new columns; other types go to the parent. */
OMStatus OpenDataSetFromFile(OMMessage* m) {
  Boolean handled = kFalse;
  OMStatus status = kOMNotHandled;
  const FileOpenRecord* record = OMArgs<OMOpenDocumentMessage>(m).record;
  if (record != nullptr && record->fileType == kTextFileType) {
    status = ImportTextFile(m->target);
    handled = kTrue;
  } else if (record != nullptr) {
    status = DataSetReadOwnFile(m->target, record->fileType, record->spec.name, &handled);
  }
  /* Read or imported: its window shows. */
  if (handled && status == kOMDone) (void)OMSendSimpleMsg(m->target, kWinShow);
  /* An import only opened holds nothing its file does not: it asks to be
     saved once it is edited. The text is never written back, so the
     document lets its file go after the read (its stamp reads 0 then),
     and the set, like a new one, has no file of its own to compare with. */
  if (handled && status == kOMDone && record->fileType == kTextFileType) {
    DataSetRecord* r = ReturnDataSetPtr(m->target);
    r->modified = 0;
    r->fileStamp = 0;
  }
  return handled ? status : OMInheritMessage(m);
}

/* 405 for the file types the data set writes itself; saving as text leaves
   the data set changed, since the text keeps no more than the values. */
OMStatus WriteDataSetByType(OMMessage* m) {
  Boolean handled = kFalse;
  const DataSetWriteFileMessage& a = OMArgs<DataSetWriteFileMessage>(m);
  if (a.fileType == kTextFileType) return ExportDataSetAsText(m->target, a.stream);
  const OMStatus status = DataSetWriteOwnFile(m->target, a.fileType, a.stream, &handled);
  return handled ? status : OMInheritMessage(m);
}

/* 403 and 404: the window protocol's save and save as. */
OMStatus DataSetSave(OMMessage* m) { return OMInheritMessage(m); }

/* Save As of a generated data set: copies of its columns become an
   ordinary data set in a new document, which is saved as the user chooses
   and closed again; the generated data set stays as it was. */
OMStatus SaveGeneratedAs(ObjectID self) {
  Str255 name;
  OMGetNameString(self, name);
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID copy = 0;
  if (document == 0 || CreateNewDataSet(document, kTDataSetClass, name, &copy) != kOMDone) {
    if (document != 0) OMDisposeObject(&document);
    return kOMNotHandled;
  }
  auto tell = Message<DSTellVariablesMessage>(self, kDSTellVariables);
  tell.mode = 2;
  OMStatus status = OMSendMessage(&tell.header);
  Handle copies = status == kOMDone ? NiceNewHandleClear(Size(tell.count) * 4) : nullptr;
  if (status == kOMDone && copies == nullptr) status = kOMNoMemory;
  SInt32 made = 0;
  for (SInt32 i = 0; status == kOMDone && i < tell.count; ++i) {
    ObjectID v = 0;
    status = DuplicateVariableInDataSet(copy, IdAt(tell.ids, i), &v);
    if (status == kOMDone) Ids(copies)[made++] = v;
  }
  if (status == kOMDone) status = TackVariablesOntoDataSet(copy, made, copies, -2);  // before the input column
  if (tell.ids != nullptr) DisposeHandle(tell.ids);
  if (copies != nullptr) DisposeHandle(copies);
  if (status == kOMDone) {
    status = OMSendSimpleMsg(copy, kOMSaveAs);
    if (status == kOMDone) OMSendSimpleMsg(copy, kWinSavedNotice);
  }
  /* Closing the copy's window ends its document, and with it the copies. */
  OMDisposeObject(&document);
  return status;
}

}  // namespace

extern "C" {

OMStatus CreateRowNumberVariable(ObjectID dataSet, SInt32 rows, ObjectID* variable) {
  *variable = OMNewObject(kTRowNumberVariableClass, OMGetObjectDocument(dataSet));
  if (*variable == 0) return kOMNoMemory;
  const OMStatus status = SetVariableRowCount(*variable, rows);
  if (status != kOMDone) OMDisposeObject(variable);
  return status;
}

Boolean CriteriaNameInUse(ObjectID dataSet, ObjectID criteria, ConstStr255Param name) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  return r != nullptr && NameTaken(r->criteria, r->criteriaCount, criteria, name);
}

/* Blanks around a criteria name do not make it another name. A refused
   name is explained by a stop alert when the caller asks. */
SInt16 DataSetCheckAuxName(ObjectID dataSet, ObjectID criteria, StringPtr name, Boolean showAlerts) {
  if (ReturnDataSetPtr(dataSet) == nullptr || name == nullptr) return kCriteriaNameInUse;
  TrimBlanks(name);
  SInt16 status = kCriteriaNameAcceptable, refusal = 0;
  if (name[0] == 0) {
    status = kCriteriaNameEmpty;
    refusal = kEmptyCriteriaNameItem;
  } else if (CriteriaNameInUse(dataSet, criteria, name)) {
    status = kCriteriaNameInUse;
    refusal = kCriteriaNameUsedItem;
  }
  if (refusal != 0 && showAlerts) {
    Str255 text;
    GetIndString(text, kCriteriaTexts, refusal);
    ParamTextInPlace(text, name, nullptr, nullptr, nullptr);
    const unsigned char empty[1] = {0};
    ParamText(text, empty, empty, empty);
    (void)nbhooks::StopAlert(kCriteriaNameAlert);
  }
  return status;
}

/* The criteria editor's name for the same check the data set answers 1879 with. */
SInt16 DataSetCheckCriteriaName(ObjectID dataSet, ObjectID criteria, StringPtr name, Boolean showAlerts) {
  return DataSetCheckAuxName(dataSet, criteria, name, showAlerts);
}

void InvalidateNameLookupLists(DataSetRecord* record) { record->variableListValid = record->categoryListValid = 0; }

void InvalidateLevelList(DataSetRecord* record) { record->levelListValid = 0; }

DataSetRecord* ReturnDataSetPtr(ObjectID dataSet) {
  if (!OMIsMemberOf(dataSet, kDataSetClass)) return nullptr;
  Handle h = OMGetObjectData(dataSet);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DataSetRecord))) return nullptr;
  DataSetRecord* r = Rec(h);
  return r->tag == kDataSetRecordTag ? r : nullptr;
}

void MakeCurPortTheDataSet(ObjectID dataSet) {
  if (OMIsMemberOf(dataSet, kDataSetClass)) nbhooks::MakeDataSetPortCurrent(dataSet);
}

/* 2650: how scripts may address a data set (the four flags, in order) and
   which class answers for it. */
struct DataSetScriptingDescription {
  OMMessage header;
  UInt8 flags[4];
  ClassID classID;
};

static OMStatus DescribeForScripting(OMMessage* m) {
  DataSetScriptingDescription& a = OMArgs<DataSetScriptingDescription>(m);
  a.flags[0] = 0;
  a.flags[1] = 1;
  a.flags[2] = 0;
  a.flags[3] = 1;
  a.classID = m->classID;
  return kOMDone;
}

OMStatus TDataSet(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
      LoadDataSetSettings();
      LoadMissingValueTexts();
      OMArgs<OMClassInitMessage>(m).hasClassData = 1;
      OMArgs<OMClassInitMessage>(m).offersPreferences = 1;
      return kOMDone;
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateDataSet(m);
    case kOMClone: {
      OMArgs<OMCloneMessage>(m).newObject = 0;
      return kOMNotHandled;
    }
    case kOMUnflatten: return nbds::DataSetUnflatten(m);
    case kOMTakeOver: return kOMNotHandled;
    case kOMListPreferencePanels: OMArgs<OMPreferencePanelsMessage>(m).single = 1; return kOMDone;
    case kWinClassFileTypes: return KindsOpened(m);
    case kWinClassSaveTypes: return KindsSaved(m);
    case kDataSetClipboardKinds:
    case kDataSetClipboardWrite:
    case kDataSetClipboardDraw: {
      /* The clipboard asks about the columns the sheet put there. */
      const SInt32 status = nbhooks::DataSetSheetMessage(m);
      return status == kOMNotHandled ? OMInheritMessage(m) : status;
    }
    case kOMShowPreferencePanel: return DataSetSettingsPanel();
    case kOMScriptDescribe: return DescribeForScripting(m);
    default: break;
  }
  if (m->data == nullptr || ReturnDataSetPtr(m->target) == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMDispose: {
      nbhooks::DataSetDisposed(m->target);
      DataSetRecord* r = Rec(m->data);
      /* A redraw change not yet emitted belongs to nobody else. */
      ObjectID pending = r->pendingChange;
      if (pending != 0 && OMIsMemberOf(pending, kTDataSetInvalChangeClass)) OMDisposeObject(&pending);
      r = Rec(m->data);
      nbds::FreeDataSetRecordLists(r);
      DisposeHandle(m->data);
      OMSetObjectData(m->target, nullptr);
      return kOMDone;
    }
    case kOMFlatten: return nbds::DataSetFlatten(m, false);
    case kOMValidate: OMArgs<OMValidateMessage>(m).valid = 1; return kOMDone;
    case kOMGetName: {
      OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
      const DataSetRecord* r = Rec(m->data);
      a.length = r->name[0];
      if (a.text != nullptr) std::memcpy(a.text, r->name + 1, r->name[0]);
      return kOMDone;
    }
    case kOMSetName: return SetName(m);
    case kOMResolveStoredIds: return nbds::DataSetResolveReferences(m);
    case kOMResolvePath: {
      OMStatus status = DataSetCompleteName(Rec(m->data), OMArgs<OMObjectPathMessage>(m));
      /* The sheet goes on with the level texts of the columns' categories. */
      if (status == kOMDone && OMArgs<OMObjectPathMessage>(m).frame == nullptr) {
        const SInt32 levels = nbhooks::DataSetSheetMessage(m);
        if (levels != kOMNotHandled) status = OMStatus(levels);
      }
      return status;
    }
    case kOMChangeNotice: return nbds::DataSetObjectChanged(m);
    case kOMOpenWithTranslator: return OpenDataSetFromFile(m);
    case kWinWriteByType: return WriteDataSetByType(m);
    case kOMSave:
    case kOMSaveAs: return DataSetSave(m);
    case kOMApplicationStart:
      /* Read from a document: its window shows. */
      (void)OMSendSimpleMsg(m->target, kWinShow);
      return kOMDone;
    default: return DataSetMessages(m);
  }
}

/* A generated data set: shown, never saved by itself. */
OMStatus TAGDataSet(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMFlatten:
      if (m->data == nullptr || ReturnDataSetPtr(m->target) == nullptr) return OMInheritMessage(m);
      return nbds::DataSetFlatten(m, true);
    case kWinClose:
      if (ReturnDataSetPtr(m->target) != nullptr) ReturnDataSetPtr(m->target)->visible = 0;
      return kOMDone;
    case kOMSave:
    case kWinClassFileTypes:
    case kWinClassSaveTypes: return kOMNotHandled;
    case kOMSaveAs: return ReturnDataSetPtr(m->target) == nullptr ? OMInheritMessage(m) : SaveGeneratedAs(m->target);
    case kWinListedInWindowsMenu: OMArgs<DSelFlagMessage>(m).flag = 1; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

OMStatus CreateNewDataSet(ObjectID document, ClassID classID, ConstStr255Param name, ObjectID* dataSet) {
  *dataSet = 0;
  if (classID != kTDataSetClass && classID != kTAGDataSetClass) return kOMNotHandled;
  ObjectID ds = OMNewObject(classID, document);
  if (ds == 0) return kOMNotHandled;
  if (name != nullptr && name[0] != 0) OMSetNameString(ds, name);
  *dataSet = ds;
  return kOMDone;
}

SInt32 GetColumnIndexFromId(ObjectID dataSet, ObjectID object) {
  const DataSetRecord* r = ReturnDataSetPtr(dataSet);
  if (r == nullptr || object == 0) return 0;
  for (SInt32 i = 0; r->columns != nullptr && i < r->columnCount; ++i) {
    if (IdAt(r->columns, i) == object) return i + 1;
  }
  for (SInt32 i = 0; r->compacts != nullptr && i < r->compactCount; ++i) {
    if (IdAt(r->compacts, i) == object) return -(i + 1);
  }
  return 0;
}

OMStatus TackVariablesOntoDataSet(ObjectID dataSet, SInt32 count, Handle variables, SInt32 position) {
  auto m = Message<DSInsertColumnsMessage>(dataSet, kDSInsertColumns);
  m.count = count;
  m.variables = variables;
  m.position = position;
  return OMSendMessage(&m.header);
}

OMStatus YankVariablesFromDataSet(ObjectID dataSet, SInt32 first, SInt32 last, UInt8 keepLinks) {
  auto m = Message<DSRemoveColumnsMessage>(dataSet, kDSRemoveColumns);
  m.first = first;
  m.last = last;
  m.keepLinks = keepLinks;
  return OMSendMessage(&m.header);
}

OMStatus InsertDataSetRows(ObjectID dataSet, SInt32 count, SInt32 afterRow) {
  auto m = Message<DSInsertRowsMessage>(dataSet, kDSInsertRows);
  m.count = count;
  m.afterRow = afterRow;
  return OMSendMessage(&m.header);
}

static OMStatus SendWord(ObjectID target, SInt32 code, UInt32* word) {
  auto m = Message<DSWordMessage>(target, code);
  m.word = *word;
  OMStatus status = OMSendMessage(&m.header);
  *word = status == kOMDone ? m.word : 0;
  return status;
}

OMStatus SetDataSetRowCount(ObjectID dataSet, SInt32 rows) {
  UInt32 w = UInt32(rows);
  return SendWord(dataSet, kDSSetRowCount, &w);
}

SInt32 GetDataSetRowCount(ObjectID dataSet) {
  UInt32 w = 0;
  SendWord(dataSet, kDSGetRowCount, &w);
  return SInt32(w);
}

SInt32 GetDataSetColumnCount(ObjectID dataSet) {
  UInt32 w = 0;
  SendWord(dataSet, kDSGetColumnCount, &w);
  return SInt32(w);
}

ObjectID GetDataSetColumnVariable(ObjectID dataSet, SInt32 column) {
  auto m = Message<DSColumnMessage>(dataSet, kDSColumnVariable);
  m.column = column;
  return OMSendMessage(&m.header) == kOMDone ? m.variable : 0;
}

ObjectID GetDataSetSelection(ObjectID dataSet) {
  UInt32 w = 0;
  SendWord(dataSet, kDSGetSelection, &w);
  return w;
}

OMStatus SetDataSetSelection(ObjectID dataSet, ObjectID selection) {
  UInt32 w = selection;
  return SendWord(dataSet, kDSSetSelection, &w);
}

OMStatus SetDataSetActiveCriteria(ObjectID dataSet, ObjectID criteria) {
  UInt32 w = criteria;
  return SendWord(dataSet, kDSSetCriteria, &w);
}
}
