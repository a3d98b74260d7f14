/*
** The data set access interface: each call builds one data set or column
** message, sends it and answers the reply, so callers and plug-ins never
** touch a data set's record. A few composites move, replace or remove
** columns through the same messages.
*/
#include <cstring>

#include "data/data_access_internal.h"
#include "data/variable_internal.h"
#include "data_set.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"

namespace {

constexpr OSErr kNotHandled = 3;

using nbdata::Message;

OSErr SendWordIn(ObjectID target, SInt32 code, UInt32 word) {
  auto m = Message<DSWordMessage>(target, code);
  m.word = word;
  return OMSendMessage(&m.header);
}

UInt32 SendWordOut(ObjectID target, SInt32 code, OSErr* status = nullptr) {
  auto m = Message<DSWordMessage>(target, code);
  OSErr s = OMSendMessage(&m.header);
  if (status != nullptr) *status = s;
  return s == kOMDone ? m.word : 0;
}

OSErr InsertIds(ObjectID dataSet, SInt32 count, const ObjectID* ids, SInt32 position) {
  Handle h = NewHandle(Size(count) * Size(sizeof(ObjectID)));
  if (h == nullptr) return memFullErr;
  std::memcpy(*h, ids, size_t(count) * sizeof(ObjectID));
  OSErr status = TackVariablesOntoDataSet(dataSet, count, h, position);
  DisposeHandle(h);
  return status;
}

/* A list of variables with every compact replaced by its members, in
   order, recursively. */
OSErr Expand(ObjectID v, Handle out, SInt32 depth) {
  if (depth > 16) return kNotHandled;
  if (!ItsACompact(v)) {
    Size at = GetHandleSize(out);
    SetHandleSize(out, at + Size(sizeof(ObjectID)));
    if (MemError() != noErr) return memFullErr;
    std::memcpy(*out + at, &v, sizeof v);
    return noErr;
  }
  SInt32 count = 0;
  Handle members = nullptr;
  GetCompactsMembers(v, &count, &members);
  if (count < 1 || members == nullptr) return kNotHandled;
  for (SInt32 i = 0; i < count; ++i) {
    ObjectID m;
    std::memcpy(&m, *members + Size(i) * Size(sizeof m), sizeof m);
    OSErr status = Expand(m, out, depth + 1);
    if (status != noErr) return status;
  }
  return noErr;
}

}  // namespace

extern "C" {

OSErr TackOneVariableOntoDataSet(ObjectID dataSet, ObjectID variable) {
  return InsertIds(dataSet, 1, &variable, -2);
}

OSErr InsertVariableIntoDataSet(ObjectID dataSet, ObjectID variable, SInt32 afterColumn) {
  return InsertIds(dataSet, 1, &variable, afterColumn);
}

OSErr InsertRowsIntoDataSet(ObjectID dataSet, SInt32 count, SInt32 afterRow) {
  return InsertDataSetRows(dataSet, count, afterRow);
}

OSErr GetDataSetInclusionVariable(ObjectID dataSet, ObjectID* inclusion) {
  OSErr status;
  *inclusion = SendWordOut(dataSet, kDSGetInclusion, &status);
  return status;
}

OSErr SetDataSetInclusionVariable(ObjectID dataSet, ObjectID inclusion) {
  return SendWordIn(dataSet, kDSSetInclusion, inclusion);
}

ObjectID GetDataSetVariableAtColumn(ObjectID dataSet, SInt32 column) {
  return GetDataSetColumnVariable(dataSet, column);
}

OSErr GetDataSetBounds(ObjectID dataSet, SInt32* firstRow, SInt32* firstColumn, SInt32* lastRow,
                       SInt32* lastColumn) {
  auto m = Message<DSBoundsMessage>(dataSet, kDSBounds);
  OSErr status = OMSendMessage(&m.header);
  Boolean ok = status == kOMDone;
  *firstRow = ok ? m.firstRow : 0;
  *firstColumn = ok ? m.firstColumn : 0;
  *lastRow = ok ? m.lastRow : 0;
  *lastColumn = ok ? m.lastColumn : 0;
  return status;
}

OSErr GetDataSetFontNSize(ObjectID dataSet, SInt16* font, SInt16* size) {
  auto m = Message<DSFontMessage>(dataSet, kDSGetFont);
  OSErr status = OMSendMessage(&m.header);
  *font = status == kOMDone ? m.font : 0;
  *size = status == kOMDone ? m.size : 0;
  return status;
}

OSErr SetDataSetFontNSize(ObjectID dataSet, SInt16 font, SInt16 size) {
  auto m = Message<DSFontMessage>(dataSet, kDSSetFont);
  m.font = font;
  m.size = size;
  return OMSendMessage(&m.header);
}

static OSErr GetList(ObjectID dataSet, SInt32 code, SInt32* count, Handle* list) {
  auto m = Message<DSListMessage>(dataSet, code);
  OSErr status = OMSendMessage(&m.header);
  *count = status == kOMDone ? m.count : 0;
  *list = status == kOMDone ? m.list : nullptr;
  return status;
}

OSErr GetDataSetCriteriaList(ObjectID dataSet, SInt32* count, Handle* list) {
  return GetList(dataSet, kDSGetCriteriaList, count, list);
}
OSErr GetDataSetCompactList(ObjectID dataSet, SInt32* count, Handle* list) {
  return GetList(dataSet, kDSGetCompacts, count, list);
}
OSErr AddCriteriaToDataSet(ObjectID dataSet, ObjectID criteria) { return SendWordIn(dataSet, kDSAddCriteria, criteria); }
OSErr RemoveCriteriaFromDataSet(ObjectID dataSet, ObjectID criteria) {
  return SendWordIn(dataSet, kDSRemoveCriteria, criteria);
}
ObjectID GetDataSetActiveCriteria(ObjectID dataSet) { return SendWordOut(dataSet, kDSGetCriteria); }
OSErr RebuildDataSetCompactList(ObjectID dataSet) { return SendWordIn(dataSet, kDSRebuildCompacts, 0); }
OSErr AddCompactToDataSet(ObjectID dataSet, ObjectID compact) { return SendWordIn(dataSet, kDSAddCompact, compact); }
OSErr ShowDataSetColumn(ObjectID dataSet, ObjectID variable) { return SendWordIn(dataSet, kDSShowColumn, variable); }
SInt32 GetDataSetRowLimit(ObjectID dataSet) { return SInt32(SendWordOut(dataSet, kDSGetInputRow)); }
OSErr MarkDataSet(ObjectID dataSet) { return SendWordIn(dataSet, kDSMark, 0); }
Boolean IsDataSetMarked(ObjectID dataSet) { return SendWordOut(dataSet, kDSIsMarked) != 0; }
ObjectID GetDataSetLinkedObject(ObjectID dataSet) { return SendWordOut(dataSet, kDSGetPendingChange); }
OSErr SetDataSetLinkedObject(ObjectID dataSet, ObjectID object) {
  return SendWordIn(dataSet, kDSSetPendingChange, object);
}
OSErr UpdateDataSetRowCount(ObjectID dataSet) { return SendWordIn(dataSet, kDSRecomputeRowCount, 0); }
OSErr ClearDataSetActiveCriteria(ObjectID dataSet) { return SendWordIn(dataSet, kDSDetachCriteria, 0); }
ObjectID GetDataSetRowNumberVariable(ObjectID dataSet) { return SendWordOut(dataSet, kDSGetRowNumberVariable); }

OSErr SortDataSetRows(ObjectID dataSet, SInt32 count, Handle rows) {
  auto m = Message<DSListMessage>(dataSet, kDSReorderRows);
  m.count = count;
  m.list = rows;
  return OMSendMessage(&m.header);
}

OSErr DSRemoveOneVariable(ObjectID dataSet, ObjectID variable, UInt8 dispose) {
  if (!OMIsMemberOf(dataSet, kTDataSetClass)) return kNotHandled;
  SInt32 column = GetColumnIndexFromId(dataSet, variable);
  if (column < 1) return kNotHandled;
  /* A variable about to be disposed lets go of the data set; one that
     moves keeps its links. */
  return YankVariablesFromDataSet(dataSet, column, column, dispose ? 0 : 1);
}

OSErr RemoveAndDisposeVariable(ObjectID dataSet, ObjectID* variable) {
  OSErr status = DSRemoveOneVariable(dataSet, *variable, 1);
  if (status == noErr) OMDisposeObject(variable);
  return status;
}

OSErr ReplaceDataSetVariable(ObjectID dataSet, ObjectID oldVariable, ObjectID newVariable) {
  SInt32 column = GetColumnIndexFromId(dataSet, oldVariable);
  if (column < 1) return kNotHandled;
  OSErr status = YankVariablesFromDataSet(dataSet, column, column, 1);
  if (status == noErr) status = InsertVariableIntoDataSet(dataSet, newVariable, column - 1);
  return status;
}

OSErr GatherDataSetColumns(ObjectID dataSet, SInt32 count, Handle variables) {
  if (!OMIsMemberOf(dataSet, kTDataSetClass) || count < 1 || variables == nullptr ||
      GetHandleSize(variables) < Size(count) * Size(sizeof(ObjectID)))
    return kNotHandled;
  Handle list = NewHandle(0);
  if (list == nullptr) return memFullErr;
  OSErr status = noErr;
  for (SInt32 i = 0; i < count && status == noErr; ++i) {
    ObjectID v;
    std::memcpy(&v, *variables + Size(i) * Size(sizeof v), sizeof v);
    status = Expand(v, list, 0);
  }
  SInt32 n = SInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
  SInt32 position = 0;
  for (SInt32 i = 0; i < n && status == noErr; ++i) {
    ObjectID v;
    std::memcpy(&v, *list + Size(i) * Size(sizeof v), sizeof v);
    SInt32 column = GetColumnIndexFromId(dataSet, v);
    if (column < 1) {
      status = kNotHandled;
      break;
    }
    if (i == 0) position = column - 1;
    status = YankVariablesFromDataSet(dataSet, column, column, 1);
    if (column <= position) --position;
    if (status == noErr) status = InsertVariableIntoDataSet(dataSet, v, position);
    ++position;
  }
  DisposeHandle(list);
  return status;
}

static OSErr AddEach(ObjectID dataSet, SInt32 code, SInt32 count, Handle ids) {
  for (SInt32 i = 0; ids != nullptr && i < count && Size(i + 1) * 4 <= GetHandleSize(ids); ++i) {
    ObjectID v;
    std::memcpy(&v, *ids + Size(i) * 4, 4);
    OSErr status = SendWordIn(dataSet, code, v);
    if (status != noErr) return status;
  }
  return noErr;
}

OSErr AddCriteriaListToDataSet(ObjectID dataSet, SInt32 count, Handle criteria) {
  return AddEach(dataSet, kDSAddCriteria, count, criteria);
}
OSErr AddCompactListToDataSet(ObjectID dataSet, SInt32 count, Handle compacts) {
  return AddEach(dataSet, kDSAddCompact, count, compacts);
}

static Boolean Univariates(ObjectID variable, UnivariateStats* s) {
  Handle h = GetVariablesUnivariates(ItsAClump(variable) ? GetClumpsCompact(variable) : variable);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof *s)) return kFalse;
  std::memcpy(s, *h, sizeof *s);
  return kTrue;
}

Boolean VariableIsComplete(ObjectID variable) {
  UnivariateStats s;
  if (!Univariates(variable, &s)) return kFalse;
  return s.included.count + s.included.missingCount == s.all.count + s.all.missingCount;
}

SInt32 GetVariableUnivariatesWord47(ObjectID variable) {
  UnivariateStats s;
  return Univariates(variable, &s) ? s.all.count : 0;
}

void NameTheDataSet(ObjectID source, ObjectID dataSet) {
  Str255 name;
  OMGetNameString(source, name);
  OMSetNameString(dataSet, name);
}

OSErr EnsureDataSetHasAnIncludeVar(ObjectID dataSet, ObjectID* inclusion) {
  OSErr status = GetDataSetInclusionVariable(dataSet, inclusion);
  if (status != noErr || *inclusion != 0) return status;
  ObjectID made = OMNewObject(kTInclusionVariableClass, OMGetObjectDocument(dataSet));
  if (made == 0) return kNotHandled;
  status = SetVariableRowCount(made, GetDataSetRowCount(dataSet));
  if (status == noErr) status = OMMakeDependent(dataSet, made);
  if (status == noErr) status = SetDataSetInclusionVariable(dataSet, made);
  if (status != noErr) {
    OMDisposeObject(&made);
    return status;
  }
  *inclusion = made;
  return noErr;
}

/* Column messages. */
Handle GetVariableDataHandle(ObjectID variable) { return ReturnVariablesDataHandle(variable); }

OSErr VariableInsertRows(ObjectID variable, SInt32 count, SInt32 afterRow, ObjectID source, SInt32 sourceArgument) {
  auto m = Message<InsertRowsMessage>(variable, kColInsertRows);
  m.source = source;
  m.firstSourceRow = sourceArgument;
  m.count = count;
  m.afterRow = afterRow;
  return OMSendMessage(&m.header);
}

OSErr VariableGetValueInto(ObjectID variable, SInt32 row, Finger* value) {
  auto m = Message<VariableValueAtMessage>(variable, kVarGetValueAt);
  m.value = value;
  m.indexCount = 1;
  m.indexes = &row;
  return OMSendMessage(&m.header);
}

OSErr DataVariableSetInclusionVariable(ObjectID variable, ObjectID inclusion) {
  return SendWordIn(variable, kColSetInclusion, inclusion);
}

OSErr VariableMarkDataChanged(ObjectID variable) { return SendWordIn(variable, kColInclusionChanged, 0); }

Boolean DataVariableHasFormula(ObjectID variable) { return VariableFollowsFormula(variable); }

OSErr DataVariableMessage1790(ObjectID variable, SInt32 count, Handle rows) {
  auto m = Message<ReorderRowsMessage>(variable, kColReorderRows);
  m.count = count;
  m.rows = rows;
  return OMSendMessage(&m.header);
}

OSErr VariableValueAccessor(ObjectID variable, SInt32* rows, ColumnValueReader* reader, Handle* context) {
  auto m = Message<FastAccessMessage>(variable, kColFastAccess);
  OSErr status = OMSendMessage(&m.header);
  Boolean ok = status == kOMDone;
  *rows = ok ? m.rowCount : 0;
  *reader = ok ? m.reader : nullptr;
  *context = ok ? m.context : nullptr;
  return status;
}

}  // extern "C"
