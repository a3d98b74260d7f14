/*
** Three columns without values of their own: the calculated column
** (TCalcVariable), whose data source answers for it; the input column
** (TInputColumn), the empty column after a data set's last one; and the
** row variable (TRowVariable), which reads one row across a list of
** variables.
*/
#include <algorithm>
#include <cstring>

#include "data/data_classes.h"
#include "data/data_variables_internal.h"
#include "data_column.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbdata {
namespace {


/* The rows a variable selection covers; -1 when it cannot be read. */
SInt32 SelectedRows(ObjectID selection) {
  SInt32 count = 0;
  Handle ranges = nullptr;
  // A status of kOMDone is not enough on its own: a negative count is refused here, and the
  // handle's size is checked next.
  if (GetVariableSelectionRanges(selection, &count, &ranges) != kOMDone || count < 0) return -1;
  // The handle must hold all the ranges before CountRangeElements walks them, so a count of 3
  // needs at least 3 * sizeof(RowRange) bytes. An empty selection passes with a null handle.
  if (count > 0 && (ranges == nullptr || GetHandleSize(ranges) < Size(count) * Size(sizeof(RowRange)))) return -1;
  return CountRangeElements(count, ranges);
}

// Lets go of what the finger held before it is filled again, since the later calls overwrite its
// fields. MimicRecord goes before ReturnMissing so that the missing value is made for this
// variable's kind of data.
void MissingOfRecord(const VariableRecord& v, Finger* f) {
  DisposeFinger(f);
  MimicRecord(v, f);
  ReturnMissing(f);
}

/* ---- TCalcVariable ---- */

ObjectID DataSetHolding(ObjectID variable);

// One slot shared by InstallColumnAnalysisDataSetHook, which writes it, and CalcColumnDataSet,
// which reads it. It is null until something is installed.
ColumnAnalysisDataSetProc& AnalysisDataSetHook() {
  static ColumnAnalysisDataSetProc proc = nullptr;
  return proc;
}

/* The analysis that made the column decides its data set first (1029);
   without one, or when it does not answer, the data set that lists it. */
ObjectID CalcColumnDataSet(ObjectID variable) {
  if (AnalysisDataSetHook() != nullptr) {
    // Starts false, so a hook that leaves it alone falls through to the search. Once the hook sets
    // it, its result is final, even when that is 0.
    Boolean answered = false;
    const ObjectID dataSet = AnalysisDataSetHook()(variable, &answered);
    if (answered) return dataSet;
  }
  return DataSetHolding(variable);
}

/* The first data set whose columns include the variable. */
ObjectID DataSetHolding(ObjectID variable) {
  UInt32 n = 0;
  Handle sets = nullptr;
  OMCreateObjectList(kTDataSetClass, &n, &sets);
  ObjectID found = 0;
  // Stops at the first data set that matches. Both handles are dereferenced afresh at each use, so
  // no pointer into them is held across a message.
  for (UInt32 i = 0; sets != nullptr && i < n && found == 0; ++i) {
    auto columns = Message<DataSetVariablesMessage>(reinterpret_cast<const ObjectID*>(*sets)[i], kDataSetListVariables);
    columns.mode = 0;
    // A data set that cannot list its columns is passed over and does not end the search.
    if (OMSendMessage(&columns.header) != kOMDone) continue;
    // Bounded by the count and by the bytes really there: a count of 5 with a 12-byte handle stops
    // after three ids, because c = 3 would need 16 bytes.
    for (SInt32 c = 0; columns.list != nullptr && c < columns.count && Size(c + 1) * 4 <= GetHandleSize(columns.list);
         ++c) {
      if (reinterpret_cast<const ObjectID*>(*columns.list)[c] == variable) {
        found = reinterpret_cast<const ObjectID*>(*sets)[i];
        break;
      }
    }
    // The break above leaves only the inner loop, so an owned list is freed on a match too. A list
    // that is not marked owned belongs to the data set and is left alone.
    if (columns.owned && columns.list != nullptr) DisposeHandle(columns.list);
  }
  if (sets != nullptr) DisposeHandle(sets);
  return found;
}

// Serves creation and initialisation. The inherited handler runs first because it may be what
// supplies the record; the data handle is therefore read from the message only afterwards.
OMStatus CalcCreate(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  Handle h = OMArgs<OMCreateMessage>(m).data;
  if (status == kOMDone && h != nullptr) Record(h)->calcState = kCalcFromSource;
  return status;
}

// Accepts one dimension starting at 1 and nothing else. After that check the column is marked
// stale whatever the outcome, even when the change of bounds was refused.
OMStatus CalcShape(OMMessage* m) {
  SInt16 count;
  const SInt32* upper;
  const SInt32* lower;
  if (!ShapeArguments(m, &count, &upper, &lower) || count != 1 || lower[0] != 1) return kOMNotHandled;
  const VariableRecord& v = Column(m->data)->variable;
  OMStatus status;
  // Growth is handled here by moving the bounds alone, since no elements are stored to extend.
  // With an upper bound of 10, a request for 15 takes this branch, while 8, or a column with no
  // dimension yet, goes to the inherited handler.
  if (v.dimensionCount > 0 && upper[0] > v.upper[0]) {
    status = OMImChanging(m->target, kChangeOtherEdit);
    // The record is fetched again through the handle instead of using v, which was taken before
    // OMImChanging ran.
    if (status == kOMDone) SetBounds(Record(m->data), count, upper, lower);
  } else {
    status = OMInheritMessage(m);
  }
  MarkStale(m->data, kStaleAll);
  return status;
}

// Forwards the request to the data source. With no source, or when the source fails in whatever
// way, the answer is a missing value with kOMDone, so a caller of this handler cannot tell a
// failed source from a missing value.
OMStatus CalcGetValue(OMMessage* m) {
  const ObjectID source = Column(m->data)->variable.dataSource;
  OMStatus status = source == 0 ? OMStatus(kOMInvalidObject) : OMForwardMessage(m, source);
  if (status == kOMDone) return kOMDone;
  Finger* f;
  SInt16 n;
  const SInt32* indexes;
  ValueArguments(m, &f, &n, &indexes);
  if (f != nullptr) MissingOfRecord(Column(m->data)->variable, f);
  return kOMDone;
}

// Lets the source copy the rows if it can. Otherwise it builds a plain data variable with this
// column's attributes and one row for each selected row, and fills in no values itself.
OMStatus CalcCopyRows(OMMessage* m) {
  const ObjectID source = Column(m->data)->variable.dataSource;
  if (source != 0 && OMForwardMessage(m, source) == kOMDone) return kOMDone;
  RowEditMessage& a = OMArgs<RowEditMessage>(m);
  // Cleared after the forwarded attempt, so an id left by a source that failed is not taken for a
  // result. It stays 0 on every error return below.
  a.newVariable = 0;
  const SInt32 rows = SelectedRows(a.selection);
  if (rows < 0) return kOMNotHandled;
  // A copy of the record, not a reference, so it stays valid while the new object is created and
  // changed.
  const VariableRecord v = Column(m->data)->variable;
  ObjectID copy = OMNewObject(kTDataVariableClass, OMGetObjectDocument(m->target));
  if (copy == 0) return kOMNoMemory;
  const VariableAttributes attributes{v.dataType, UInt8(v.flavor), v.appearance, v.digits, v.category};
  OMStatus status = qimSetVariableAttributes(copy, &attributes);
  // An empty selection still yields a variable; its row count is then left as creation made it.
  if (status == kOMDone && rows > 0) status = SetVariableRowCount(copy, rows);
  if (status != kOMDone) {
    // The new variable has not been handed to the caller yet, so it must be disposed here or
    // nothing would refer to it.
    OMDisposeObject(&copy);
    return status;
  }
  a.newVariable = copy;
  return kOMDone;
}

// The source can be set once: a column that already has one answers kOMNotHandled. The record is
// looked up only after OMImChanging has agreed and returned.
OMStatus CalcDataSource(OMMessage* m) {
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status != kOMDone) return status;
  VariableRecord& v = Column(m->data)->variable;
  if (v.dataSource != 0) return kOMNotHandled;
  v.dataSource = OMArgs<VariableWordMessage>(m).word;
  return kOMDone;
}

// Passes the source's status back unchanged, unlike CalcGetValue, which turns a failure into a
// missing value.
OMStatus CalcForward(OMMessage* m) {
  const ObjectID source = Column(m->data)->variable.dataSource;
  return source == 0 ? OMStatus(kOMNotHandled) : OMForwardMessage(m, source);
}

/* ---- TInputColumn ---- */

constexpr SInt16 kInputNameStrings = 1001;
// The input column's name is item 4 of string list 1001, read by InputName.
constexpr SInt16 kInputNameItem = 4;

// A row inside the bounds is missing; one outside them is kVarNoElement and leaves the finger
// untouched. With bounds 1 to 20, row 20 gives a missing value and row 21 the error.
OMStatus InputGetValue(OMMessage* m) {
  Finger* f;
  SInt16 n;
  const SInt32* indexes;
  ValueArguments(m, &f, &n, &indexes);
  const VariableRecord& v = Column(m->data)->variable;
  if (n != 1 || indexes == nullptr || v.dimensionCount < 1 || indexes[0] < v.lower[0] || indexes[0] > v.upper[0]) {
    return kVarNoElement;
  }
  MissingOfRecord(v, f);
  return kOMDone;
}

/* Moves the upper bound by `delta` rows, not below the lower bound - 1. */
OMStatus InputMoveUpper(OMMessage* m, SInt32 delta) {
  VariableRecord& v = Column(m->data)->variable;
  if (v.dimensionCount != 1) return kOMNotHandled;
  // The sum is made in 64 bits so that a large delta cannot overflow before it is clamped. With
  // lower 1, upper 5 and delta -8 the sum is -3, which becomes 0: an empty column.
  const SInt64 upper = std::clamp<SInt64>(SInt64(v.upper[0]) + delta, SInt64(v.lower[0]) - 1, 0x7FFFFFFF);
  OMStatus status = OMImChanging(m->target, kChangeOtherEdit);
  if (status == kOMDone) Column(m->data)->variable.upper[0] = SInt32(upper);
  return status;
}

// Only the number of selected rows matters, because the rows are all alike. The negative result
// must be caught before the sign is turned, or an unreadable selection would add a row.
OMStatus InputRemoveRows(OMMessage* m) {
  RowEditMessage& a = OMArgs<RowEditMessage>(m);
  a.newVariable = 0;
  const SInt32 rows = SelectedRows(a.selection);
  if (rows < 0) return kOMNotHandled;
  return InputMoveUpper(m, -rows);
}

// The text is copied without the Pascal length byte and without a terminator; the length goes back
// separately. A null text pointer asks for the length alone, so a caller can measure first.
OMStatus InputName(OMMessage* m) {
  OMGetNameMessage& a = OMArgs<OMGetNameMessage>(m);
  Str255 name;
  GetIndString(name, kInputNameStrings, kInputNameItem);
  a.length = name[0];
  if (a.text != nullptr) std::memcpy(a.text, name + 1, name[0]);
  return kOMDone;
}

/* ---- TRowVariable ---- */

constexpr UInt32 kRowBlockVersion = 0x00010001;
// Nine bytes are used: version at 0, source row at 4, ownership flag at 8. The remaining 21 are
// written as zeros, and RowUnflatten must read the full 30 to leave the stream where the inherited
// part begins.
constexpr UInt32 kRowBlockSize = 30;

// The column record must stay first, since Record and Column are applied to the same handle as
// RowRecord. When ownsData is 0 the list in the column's data field belongs to someone else and
// must outlive this object.
struct RowVariableRecord {
  DataVariableRecord column;
  UInt32 sourceRow;
  UInt8 ownsData;
};

// The pointer is good only while the block stays put, so callers ask for it again after each call
// that may move memory.
RowVariableRecord* RowRecord(Handle h) { return reinterpret_cast<RowVariableRecord*>(*h); }

OMStatus RowCreate(OMMessage* m) {
  OMCreateMessage& a = OMArgs<OMCreateMessage>(m);
  bool allocated = false;
  // Allocating here, before inheriting, gives the inherited handler a block with room for the two
  // extra fields. Only kOMCreate may do so; kOMInitializeData without a handle ends in
  // nilHandleErr.
  if (m->code == kOMCreate && a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(RowVariableRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  if (a.data == nullptr) return nilHandleErr;
  RowRecord(a.data)->sourceRow = 0;
  RowRecord(a.data)->ownsData = 1;
  if (m->code == kOMInitializeData) RowRecord(a.data)->column.variable.object = m->target;
  Handle h = a.data;
  OMStatus status = OMInheritMessage(m);
  // Only a block made by this call is disposed; a handle supplied by the caller stays the
  // caller's. The saved h is used because the inherited handler can alter the message.
  if (status != kOMDone && allocated) {
    DisposeHandle(h);
    a.data = nullptr;
  }
  return status;
}

/* The list of variables is the window's view of its data set, so it is not
   part of the stored form: it is set aside while the column writes itself. */
OMStatus RowFlatten(OMMessage* m) {
  UInt8 b[kRowBlockSize] = {};
  nble::PutU32(b, kRowBlockVersion);
  // Numbers are stored little-endian, and this block goes ahead of the inherited data;
  // RowUnflatten reads them in the same order.
  nble::PutU32(b + 4, RowRecord(m->data)->sourceRow);
  b[8] = RowRecord(m->data)->ownsData;
  OMStatus status = DataStreamWrite(OMArgs<FlattenMessage>(m).stream, b, sizeof b);
  if (status != kOMDone) return status;
  Handle list = RowRecord(m->data)->column.variable.data;
  RowRecord(m->data)->column.variable.data = nullptr;
  status = OMInheritMessage(m);
  // Put back whether or not the inherited write succeeded. Skipping it on an error would lose the
  // list and with it the row's variables.
  RowRecord(m->data)->column.variable.data = list;
  return status;
}

OMStatus RowUnflatten(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  bool allocated = false;
  if (a.data == nullptr) {
    a.data = NiceNewHandleClear(Size(sizeof(RowVariableRecord)));
    if (a.data == nullptr) return kOMNoMemory;
    allocated = true;
  }
  // Defaults go in before the stream is read, so a record supplied by the caller has defined
  // fields even if the read fails.
  RowRecord(a.data)->sourceRow = 0;
  RowRecord(a.data)->ownsData = 1;
  UInt8 b[kRowBlockSize];
  OMStatus status = DataStreamRead(a.stream, b, sizeof b);
  // The version is checked before inheriting, so a foreign block does not reach the inherited
  // reader.
  if (status == kOMDone && nble::GetU32(b) != kRowBlockVersion) status = kBadTag;
  if (status == kOMDone) {
    RowRecord(a.data)->sourceRow = nble::GetU32(b + 4);
    RowRecord(a.data)->ownsData = b[8] != 0 ? 1 : 0;
    Handle h = a.data;
    status = OMInheritMessage(m);
    if (status == kOMDone && Record(h)->data != nullptr) {
      /* Elements of the type are not a list of variables. */
      DisposeHandle(Record(h)->data);
      Record(h)->data = nullptr;
    }
    // No list is attached at this point, so the stored flag no longer applies. A list given to the
    // column later counts as owned until kRowDisownData is sent.
    if (status == kOMDone) RowRecord(h)->ownsData = 1;
  }
  if (status != kOMDone && allocated) {
    DisposeHandle(a.data);
    a.data = nullptr;
  }
  return status;
}

// Entries are 4-byte ids and a partial one is dropped: 14 bytes count as 3 entries.
SInt32 ListLength(const VariableRecord& v) { return v.data == nullptr ? 0 : SInt32(GetHandleSize(v.data) / 4); }

// k counts from 1 and is not checked here; callers keep it between 1 and ListLength.
ObjectID ListEntry(const VariableRecord& v, SInt32 k) { return reinterpret_cast<const ObjectID*>(*v.data)[k - 1]; }

// The index chooses the variable and sourceRow chooses the row: with sourceRow 7, element 3 is row
// 7 of the third variable in the list.
OMStatus RowGetValue(OMMessage* m) {
  Finger* f;
  SInt16 n;
  const SInt32* indexes;
  ValueArguments(m, &f, &n, &indexes);
  if (n != 1 || indexes == nullptr) return kOMNotHandled;
  const VariableRecord v = Column(m->data)->variable;
  // Done before the position is checked, so a request past the list returns kVarNoElement with a
  // missing value already in the finger.
  MissingOfRecord(v, f);
  const UInt32 k = ElementPosition(v, n, indexes);
  if (k == 0 || SInt64(k) > ListLength(v)) return kVarNoElement;
  return GetValue(f, ListEntry(v, SInt32(k)), RowRecord(m->data)->sourceRow, 0, nullptr);
}

// Passes prep and unprep on to the listed variables before the column's own turn. Both use the
// same bounds and list, so these should not change between a prep and its unprep, or the pairs no
// longer match.
OMStatus RowPrep(OMMessage* m) {
  const VariableRecord v = Column(m->data)->variable;
  const SInt32 elements = v.dimensionCount == 1 ? v.upper[0] - v.lower[0] + 1 : 0;
  // The shape and the list may differ in length, and the shorter one rules: bounds 1 to 5 with
  // three ids visit three variables. The record is read again on each pass because the calls in
  // the loop may move it.
  for (SInt32 k = 1; k <= std::min(elements, ListLength(Column(m->data)->variable)); ++k) {
    const ObjectID variable = ListEntry(Column(m->data)->variable, k);
    if (m->code == kVarPrep) {
      PrepVariableForAccess(variable);
    } else {
      UnprepVariableForAccess(variable);
    }
  }
  return OMInheritMessage(m);
}

}  // namespace
}  // namespace nbdata

using namespace nbdata;

// Class messages and creation are dealt with first because they may arrive without a record. The
// second switch reads the record, so everything else with null data goes to the inherited handler
// before it.
extern "C" OMStatus TCalcVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CalcCreate(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kVarGetValue:
    case kVarGetValueAt: return CalcGetValue(m);
    // These would store values, move rows or change how the column is calculated, and the column
    // has no elements of its own to act on.
    case kVarSetValue:
    case kVarReservedFirst:
    case kVarReservedSecond:
    case kVarReservedThird:
    case kVarSetCalcState:
    case kVarReplaceData:
    case kVarSetValueAt:
    case kVarValueFromText:
    case kColReadValues:
    case kColInsertRows:
    case kColClearRows:
    case kColDeleteRows: return kOMNotHandled;
    case kVarGetCalcState: OMArgs<VariableWordMessage>(m).word = kCalcFromSource; return kOMDone;
    case kVarSetDataSource: return CalcDataSource(m);
    // Succeeds with null handles, which tells the caller that there is no block to read and that
    // values must be asked for one by one.
    case kVarGetData: {
      VariableDataMessage& a = OMArgs<VariableDataMessage>(m);
      a.data = nullptr;
      a.textStore = nullptr;
      return kOMDone;
    }
    case kVarPrep:
    case kVarUnprep:
    case kVarHasData:
    case kVarReservedFourth:
    case kVarValueAsText:
    case kVarGetPrepCount:
    case kColGetLevelMap:
    case kColGetUnivariates:
    case kColWriteValues:
    case kColFastAccess: return CalcForward(m);
    case kVarSetShape:
    case kVarSetShapeByAddress: return CalcShape(m);
    case kColCopyRows: return CalcCopyRows(m);
    case kColDataSet: OMArgs<ColumnWordMessage>(m).word = CalcColumnDataSet(m->target); return kOMDone;
    case kColFollowsFormula: OMArgs<ColumnWordMessage>(m).word = 1; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

// A later installation replaces the earlier one, and null returns CalcColumnDataSet to searching
// the data sets.
extern "C" void InstallColumnAnalysisDataSetHook(ColumnAnalysisDataSetProc proc) {
  nbdata::AnalysisDataSetHook() = proc;
}

extern "C" OMStatus TInputColumn(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    // A new name is accepted and dropped, so the column keeps the name from the string list.
    case kOMSetName:
    case kOMClassNotice: return kOMDone;
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMGetName: return InputName(m);
    case kVarSetShape:
    case kVarSetShapeByAddress: return SetBoundsOnly(m, 1, kOMNotHandled);
    case kVarGetValue:
    case kVarGetValueAt: return InputGetValue(m);
    case kVarSetValue:
    case kVarReplaceData:
    case kVarSetValueAt:
    case kVarValueFromText:
    case kColGetLevelMap:
    case kColGetUnivariates:
    case kColReadValues:
    case kColWriteValues: return kOMNotHandled;
    case kVarValueAsText: return ValueAsTextBySelf(m, Column(m->data)->variable.digits);
    case kColInsertRows: {
      const SInt32 count = OMArgs<InsertRowsMessage>(m).count;
      // A negative count is refused here because InputMoveUpper would take it as a removal.
      return count < 0 ? kOMNotHandled : InputMoveUpper(m, count);
    }
    case kColClearRows:
    // Reports success with no variable made, as there are no values to put in one.
    case kColCopyRows: OMArgs<RowEditMessage>(m).newVariable = 0; return kOMDone;
    case kColCutRows:
    case kColDeleteRows: return InputRemoveRows(m);
    // Every row is missing, so filling or reordering leaves the column as it was.
    case kColFillRows:
    case kColReorderRows: return kOMDone;
    case kColFastAccess: return kNotSupported;
    default: return OMInheritMessage(m);
  }
}

extern "C" OMStatus TRowVariable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return RowCreate(m);
    case kOMUnflatten: return RowUnflatten(m);
    default: break;
  }
  if (m->data == nullptr) return OMInheritMessage(m);
  switch (m->code) {
    case kOMClone: return kNotSupported;
    case kOMDispose:
      // The list is detached before the inherited disposal, which would otherwise find it in the
      // record and could free a list that others still use.
      if (!RowRecord(m->data)->ownsData) RowRecord(m->data)->column.variable.data = nullptr;
      return OMInheritMessage(m);
    case kOMFlatten: return RowFlatten(m);
    case kVarSetShape:
    case kVarSetShapeByAddress: {
      const OMStatus status = SetBoundsOnly(m, 1, kOMNotHandled);
      MarkStale(m->data, kStaleAll);
      return status;
    }
    case kVarGetValue:
    case kVarGetValueAt: return RowGetValue(m);
    case kVarValueAsText: return ValueAsTextBySelf(m, Column(m->data)->variable.digits);
    case kVarPrep:
    case kVarUnprep: return RowPrep(m);
    /* The data block is a list of variables, not elements: whatever would
       read or move it as elements is refused. */
    case kVarSetValue:
    case kVarSetValueAt:
    case kVarValueFromText:
    case kColGetLevelMap:
    case kColGetUnivariates:
    case kColReadValues:
    case kColWriteValues:
    case kColReadTransfer:
    case kColWriteTransfer:
    case kColInsertRows:
    case kColClearRows:
    case kColCutRows:
    case kColCopyRows:
    case kColDeleteRows:
    case kColFillRows:
    case kColReorderRows:
    case kColFastAccess: return kNotSupported;
    case kRowSetSourceRow: RowRecord(m->data)->sourceRow = OMArgs<VariableWordMessage>(m).word; return kOMDone;
    case kRowGetSourceRow: OMArgs<VariableWordMessage>(m).word = RowRecord(m->data)->sourceRow; return kOMDone;
    case kRowDisownData: RowRecord(m->data)->ownsData = 0; return kOMDone;
    default: return OMInheritMessage(m);
  }
}

extern "C" OSErr SetRowVariableSource(ObjectID variable, UInt32 row) {
  auto m = Message<VariableWordMessage>(variable, 2475);
  m.word = row;
  return OMSendMessage(&m.header);
}

// Nothing is emptied: the message only clears ownsData. The list stays attached and readable, and
// disposal later leaves it to its owner.
extern "C" OSErr ClearRowVariableCache(ObjectID variable) { return OMSendSimpleMsg(variable, kRowDisownData); }
