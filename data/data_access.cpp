/*
** The data set access interface: each call builds one data set or column
** message, sends it and answers the reply, so callers and plug-ins never
** touch a data set's record. A few composites move, replace or remove
** columns through the same messages.
*/
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/data_access_internal.h"
#include "data/variable_internal.h"
#include "data_set.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_transactions.h"
#include "layer_hooks.h"
#include "data_sheet_hooks.h"
#include "drawing_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr OSErr kNotHandled = 3;
constexpr OSErr kCancelled = 5;

constexpr SInt16 kVariableNameTexts = 2001;
constexpr SInt16 kPartOfItem = 1;
constexpr SInt16 kHeadersOfItem = 3;
constexpr SInt16 kColumnTexts = 1014;
constexpr SInt16 kCopyOfItem = 6;
constexpr SInt16 kCriteriaTexts = 1007;
constexpr SInt16 kDropCriteriaItem = 8;
constexpr SInt16 kDropCriteriaAlert = 614;
constexpr SInt32 kDSHitTestPane = 1880;

using nbdata::Message;

OSErr SendWordIn(ObjectID target, SInt32 code, UInt32 word) {
  auto m = Message<DSWordMessage>(target, code);
  m.word = word;
  return OMSendMessage(&m.header);
}

// A failed send and a genuine zero reply both give 0. Pass a status pointer where the difference
// matters, as GetDataSetInclusionVariable does.
UInt32 SendWordOut(ObjectID target, SInt32 code, OSErr* status = nullptr) {
  auto m = Message<DSWordMessage>(target, code);
  OSErr s = OMSendMessage(&m.header);
  if (status != nullptr) *status = s;
  return s == kOMDone ? m.word : 0;
}

// Wraps a plain array of ids in a temporary handle, because TackVariablesOntoDataSet takes its
// list as one. The handle is disposed here whatever the status, so ownership stays in this
// function.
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
  // Caps the nesting, so a compact that contained itself would end in an error instead of endless
  // recursion.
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
  // A compact without a readable member list fails the whole expansion and is not silently
  // dropped.
  if (count < 1 || members == nullptr) return kNotHandled;
  for (SInt32 i = 0; i < count; ++i) {
    ObjectID m;
    // The member handle is dereferenced afresh on each round, since the nested Expand resizes the
    // output handle and that can move memory.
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

// All four bounds are written even when the send fails, and are then 0, so callers don't read
// unset values.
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
  // The target is simply whichever object answers the code: the data set queries come through
  // here, and so does GetSelectionVariables with a selection. On failure the outputs are a zero
  // count and a null list.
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
// The reply travels as an unsigned word and is turned back into a signed row number here; a failed
// send gives 0.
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
  // Columns count from 1, so a result below 1 means that the variable is not in this data set.
  SInt32 column = GetColumnIndexFromId(dataSet, variable);
  if (column < 1) return kNotHandled;
  /* A variable about to be disposed lets go of the data set; one that
     moves keeps its links. */
  return YankVariablesFromDataSet(dataSet, column, column, dispose ? 0 : 1);
}

OSErr RemoveAndDisposeVariable(ObjectID dataSet, ObjectID* variable) {
  OSErr status = DSRemoveOneVariable(dataSet, *variable, 1);
  // The variable is disposed only once it has left the data set. If the removal fails, the object
  // and the caller's id stay as they were.
  if (status == noErr) OMDisposeObject(variable);
  return status;
}

// Takes the old variable out and puts the new one in the same place. For column 3 the new variable
// is inserted after column 2, hence column - 1. The old variable is not disposed here, and the
// flag 1 lets it keep its links.
OSErr ReplaceDataSetVariable(ObjectID dataSet, ObjectID oldVariable, ObjectID newVariable) {
  SInt32 column = GetColumnIndexFromId(dataSet, oldVariable);
  if (column < 1) return kNotHandled;
  OSErr status = YankVariablesFromDataSet(dataSet, column, column, 1);
  if (status == noErr) status = InsertVariableIntoDataSet(dataSet, newVariable, column - 1);
  return status;
}

// Moves the listed variables so that they stand side by side in list order, starting where the
// first one is now. Compacts in the list are replaced by their members before any column moves, so
// a failed expansion leaves the columns untouched. A later failure ends the loop without undoing
// the moves already made.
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
    // Position is the column to insert after, and taking out a column at or before it shifts that
    // place one to the left. With columns A B C D and the list D, B: D goes back after 3 and
    // position becomes 4; B leaves column 2, position drops to 3, and B lands after D, giving A C
    // D B.
    if (column <= position) --position;
    if (status == noErr) status = InsertVariableIntoDataSet(dataSet, v, position);
    ++position;
  }
  DisposeHandle(list);
  return status;
}

static OSErr AddEach(ObjectID dataSet, SInt32 code, SInt32 count, Handle ids) {
  // The loop ends at the count or at the end of the handle, whichever comes first, so a count that
  // is too large does not read past the ids. A null list counts as empty and gives noErr. The
  // first refused id stops the loop, and those sent before it stay added.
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
  // A clump is looked up through its compact, which is the object asked for the statistics. The
  // size test keeps the copy below from reading beyond a handle shorter than the structure.
  Handle h = GetVariablesUnivariates(ItsAClump(variable) ? GetClumpsCompact(variable) : variable);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof *s)) return kFalse;
  std::memcpy(s, *h, sizeof *s);
  return kTrue;
}

// True when the included rows are as many as all rows, whether their values are present or
// missing. Included 8 + 2 against all 9 + 1 is 10 = 10, so complete; included 7 + 1 against 10 is
// not. Without statistics the answer is false.
Boolean VariableIsComplete(ObjectID variable) {
  UnivariateStats s;
  if (!Univariates(variable, &s)) return kFalse;
  return s.included.count + s.included.missingCount == s.all.count + s.all.missingCount;
}

SInt32 GetVariableUnivariatesWord47(ObjectID variable) {
  UnivariateStats s;
  // A result of 0 can mean either a count of zero or no statistics to read.
  return Univariates(variable, &s) ? s.all.count : 0;
}

void NameTheDataSet(ObjectID source, ObjectID dataSet) {
  Str255 name;
  OMGetNameString(source, name);
  OMSetNameString(dataSet, name);
}

// The new variable gets as many rows as the data set has now. It is only created here;
// EnsureDataSetHasAnIncludeVar does the linking to the data set.
ObjectID CreateInclusionVariable(ObjectID dataSet) {
  ObjectID made = OMNewObject(kTInclusionVariableClass, OMGetObjectDocument(dataSet));
  if (made != 0 && SetVariableRowCount(made, GetDataSetRowCount(dataSet)) != noErr) OMDisposeObject(&made);
  return made;
}

// Returns the existing inclusion variable if there is one, and otherwise creates it, makes it
// dependent and hands it to the data set, in that order. If either linking step fails, the new
// variable is disposed and the output stays 0, as the first query left it.
OSErr EnsureDataSetHasAnIncludeVar(ObjectID dataSet, ObjectID* inclusion) {
  OSErr status = GetDataSetInclusionVariable(dataSet, inclusion);
  if (status != noErr || *inclusion != 0) return status;
  ObjectID made = CreateInclusionVariable(dataSet);
  if (made == 0) return kNotHandled;
  status = OMMakeDependent(dataSet, made);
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

// Asks for a single cell by passing a one-element index list. The list is the address of the row
// parameter, so it is valid only while the message is being sent.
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

// The reader and its context come from the same reply and belong together. On failure the reader
// is null and the row count 0, so check the status or the reader before calling it.
OSErr VariableValueAccessor(ObjectID variable, SInt32* rows, ColumnValueReader* reader, Handle* context) {
  auto m = Message<FastAccessMessage>(variable, kColFastAccess);
  OSErr status = OMSendMessage(&m.header);
  Boolean ok = status == kOMDone;
  *rows = ok ? m.rowCount : 0;
  *reader = ok ? m.reader : nullptr;
  *context = ok ? m.context : nullptr;
  return status;
}

/* The variable creation helpers. */

static OSErr NamedLike(ObjectID source, SInt16 item, StringPtr name) {
  Str255 sourceName;
  GetVariableName(source, sourceName);
  // The text resource is a pattern, and ParamTextInPlace puts the source's name into it within the
  // same buffer.
  GetIndString(name, kVariableNameTexts, item);
  ParamTextInPlace(name, sourceName, nullptr, nullptr, nullptr);
  return noErr;
}

/* A new column like the source with the attributes given; disposed on
   failure. */
static OSErr MakeLike(ObjectID source, SInt32 rows, const VariableAttributes& a, ConstStr255Param name,
                      ObjectID document, ObjectID* out) {
  *out = 0;
  // The output is already 0 at this point, so every failure path leaves the caller without a
  // half-built variable.
  if (source == 0 || rows < 0) return kNotHandled;
  ObjectID made = OMNewObject(kTDataVariableClass, document);
  if (made == 0) return memFullErr;
  OSErr status = qimSetVariableAttributes(made, &a);
  if (status == noErr) status = SetVariableName(made, name);
  if (status == noErr) status = SetVariableWidth(made, GetVariableWidth(source));
  if (status == noErr) status = SetVariableRowCount(made, rows);
  if (status != noErr) {
    OMDisposeObject(&made);
    return status;
  }
  *out = made;
  return noErr;
}

// Copies the source's attributes and width but none of its values. With rename set, the name is
// built from a text pattern around the source's name; otherwise the two variables share the same
// name.
OSErr NewVariableLike(ObjectID source, SInt32 rows, UInt8 rename, ObjectID* variable) {
  VariableAttributes a;
  qimGetVariableAttributes(source, &a);
  Str255 name;
  if (rename) NamedLike(source, kPartOfItem, name);
  else GetVariableName(source, name);
  return MakeLike(source, rows, a, name, 0, variable);
}

OSErr NewVariableLikeText(ObjectID source, SInt32 rows, ObjectID* variable) {
  VariableAttributes a;
  qimGetVariableAttributes(source, &a);
  // Overrides the copied attributes so that the new column holds text, is left out of analysis and
  // has no decimal digits. The width still comes from the source, through MakeLike.
  a.dataType = kTextType;
  a.appearance = kAppearanceNotAnalysed;
  a.digits = 0;
  Str255 name;
  NamedLike(source, kHeadersOfItem, name);
  return MakeLike(source, rows, a, name, 0, variable);
}

/* The name made unique among the data set's columns by a number. */
static void MakeNameUnique(ObjectID dataSet, StringPtr name) {
  Str255 base;
  std::memcpy(base, name, size_t(name[0]) + 1);
  // Numbering starts at 2 and each try begins again from the base name, so a taken "Price" becomes
  // "Price 2" and then "Price 3", not "Price 2 3". Alerts are off while trying. The loop gives up
  // after 99999, leaving the last name tried.
  for (SInt32 k = 2; !DataSetCanPasteValue(dataSet, 0, name, 0) && k < 100000; ++k) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, " %d", int(k));
    // A Pascal string holds at most 255 characters, so a long base is cut to make room for the
    // number: with " 2", n is 2 and 253 characters of the base are kept.
    const size_t keep = std::min<size_t>(base[0], size_t(255 - n));
    std::memcpy(name + 1, base + 1, keep);
    std::memcpy(name + 1 + keep, digits, size_t(n));
    name[0] = UInt8(keep + size_t(n));
  }
}

// Makes a copy of the source, values included, in the data set's document. It does not insert the
// copy as a column. The values are taken from the variable's data source, so a source without a
// data handle is refused.
OSErr DuplicateVariableInDataSet(ObjectID dataSet, ObjectID source, ObjectID* variable) {
  *variable = 0;
  const ObjectID dataSource = GetVariablesDataSource(source);
  Handle data = dataSource == 0 ? nullptr : ReturnVariablesDataHandle(dataSource);
  if (data == nullptr) return kNotHandled;
  VariableAttributes a;
  qimGetVariableAttributes(source, &a);
  Str255 sourceName, name;
  GetVariableName(source, sourceName);
  GetIndString(name, kColumnTexts, kCopyOfItem);
  ParamTextInPlace(name, sourceName, nullptr, nullptr, nullptr);
  MakeNameUnique(dataSet, name);
  ObjectID made = 0;
  // The copy starts with 0 rows; its row count is set further down, once it has been given the
  // data.
  OSErr status = MakeLike(source, 0, a, name, OMGetObjectDocument(dataSet), &made);
  if (status != noErr) return status;
  Handle copy = data;
  // HandToHand replaces the handle in copy with a duplicate. Until it succeeds, copy still names
  // the source's own data, which is why the disposal below sits inside the success branch.
  status = HandToHand(&copy);
  if (status == noErr) {
    status = GiveDataToVariable(made, &copy);
    // A handle still left in copy after GiveDataToVariable was not taken over, so it is released
    // here.
    if (copy != nullptr) DisposeHandle(copy);
  }
  if (status == noErr) status = SetVariableRowCount(made, GetVariableRowCount(source));
  if (status != noErr) {
    OMDisposeObject(&made);
    return status;
  }
  *variable = made;
  return noErr;
}

/* The sheet: selection, panes, pasting and code page. */

static UInt8 AskCanPaste(ObjectID dataSet, SInt32 code, ObjectID object, ConstStr255Param name, UInt8 showAlerts) {
  auto m = Message<DSNameCheckMessage>(dataSet, code);
  m.object = object;
  m.name = name;
  m.showAlerts = showAlerts;
  // A failed send counts as not acceptable, so callers get a refusal and not an error code.
  return OMSendMessage(&m.header) == kOMDone ? m.acceptable : 0;
}

// Sends the check for column names, which is what MakeNameUnique relies on when it tries its
// numbered names. DataSetCanPasteColumn differs only in sending the check for criteria names.
UInt8 DataSetCanPasteValue(ObjectID dataSet, ObjectID object, ConstStr255Param name, UInt8 showAlerts) {
  return AskCanPaste(dataSet, kDSCheckColumnName, object, name, showAlerts);
}

UInt8 DataSetCanPasteColumn(ObjectID dataSet, ObjectID object, ConstStr255Param name, UInt8 showAlerts) {
  return AskCanPaste(dataSet, kDSCheckCriteriaName, object, name, showAlerts);
}

OSErr HitTestDataSetPane(ObjectID dataSet, Point where, SInt16* pane, SInt16* part) {
  auto m = Message<DSPaneHitMessage>(dataSet, kDSHitTestPane);
  m.where = where;
  OSErr status = OMSendMessage(&m.header);
  *pane = status == kOMDone ? m.pane : 0;
  *part = status == kOMDone ? m.part : 0;
  return status;
}

void SetDataSetActivePane(ObjectID dataSet, SInt16 pane) {
  auto m = Message<DSFontMessage>(dataSet, kDSSetActivePane);
  // The pane number travels in the font field, as this code shares DSFontMessage with the font
  // calls.
  m.font = pane;
  (void)OMSendMessage(&m.header);
}

OSErr GetSelectionVariables(ObjectID selection, SInt32* count, Handle* list) {
  return GetList(selection, kDSelVariableSelections, count, list);
}

// The code page is derived from the data set's font and size. It stays 0 when the font query
// fails, and that status is returned.
OSErr GetDataSetCodePage(ObjectID dataSet, SInt16* codePage) {
  *codePage = 0;
  SInt16 font = 0, size = 0;
  OSErr status = GetDataSetFontNSize(dataSet, &font, &size);
  return status == noErr ? nbhooks::CodePageOfFont(font, size, codePage) : status;
}

// Builds a new selection of whole columns and installs it only when every column has been added.
// The old selection is dropped at the start, so a failure further on does not bring it back. The
// first listed column is brought into view before the selection is built.
OSErr SelectDataSetColumns(ObjectID dataSet, SInt32 count, Handle variables) {
  if (!OMIsMemberOf(dataSet, kTDataSetClass) || count < 1 || variables == nullptr ||
      GetHandleSize(variables) < Size(count) * Size(sizeof(ObjectID)))
    return kNotHandled;
  MakeCurPortTheDataSet(dataSet);
  OSErr status = SetDataSetSelection(dataSet, 0);
  ObjectID first;
  std::memcpy(&first, *variables, sizeof first);
  if (status == noErr) status = ShowDataSetColumn(dataSet, first);
  ObjectID selection = 0;
  if (status == noErr) {
    selection = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(dataSet));
    if (selection == 0) status = memFullErr;
  }
  if (status == noErr) {
    status = SelectionSetPane(selection, ReturnDataSetPtr(dataSet)->activePane);
  }
  for (SInt32 i = 0; i < count && status == noErr; ++i) {
    ObjectID v;
    std::memcpy(&v, *variables + Size(i) * Size(sizeof v), sizeof v);
    const SInt32 column = GetColumnIndexFromId(dataSet, v);
    // One variable that is not in the data set rejects the whole request, and the selection built
    // so far is disposed below.
    if (column == 0) {
      status = kNotHandled;
      break;
    }
    const CellRange range{0, column, 0, column};
    status = SelectionAddRange(selection, &range);
  }
  if (status == noErr) status = SetDataSetSelection(dataSet, selection);
  // Until it is installed, the new selection is known only to this function, so a failure has to
  // dispose it here.
  if (status != noErr && selection != 0) OMDisposeObject(&selection);
  return status;
}

// Applies the include value to the selected rows. An active criteria has to be given up first, so
// the user is asked, and any answer but 1 returns kCancelled before a transaction is opened or a
// row changed.
OSErr SetSelectedRowsInclusion(ObjectID dataSet, UInt8 include) {
  if (GetDataSetActiveCriteria(dataSet) != 0) {
    Str255 text;
    GetIndString(text, kCriteriaTexts, kDropCriteriaItem);
    const unsigned char empty[1] = {0};
    ParamText(text, empty, empty, empty);
    const SInt16 answer = nbhooks::CautionAlert(kDropCriteriaAlert);
    // The redraw comes before the answer is examined, so the window is repaired after the alert on
    // both paths.
    if (nbhooks::IsDataSetFrontWindow(dataSet)) nbhooks::RedrawDataSetWindow(dataSet);
    if (answer != 1) return kCancelled;
  }
  /* Not undoable: the transaction only carries the change to the sheet. */
  ObjectID transaction = 0;
  const unsigned char untitled[1] = {0};
  OSErr status = OMBeginTransaction(untitled, &transaction);
  if (status != noErr) return status;
  ObjectID inclusion = 0;
  const ObjectID selection = GetDataSetSelection(dataSet);
  /* A data set that never had a criteria has no inclusion variable yet:
     the first exclusion makes it, as the first criteria would. */
  status = selection == 0 ? kNotHandled : EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
  if (status == noErr && inclusion == 0) status = kNotHandled;
  // The values 0 and 1 pass through unchanged and anything greater becomes 2, so 7 arrives as 2.
  if (status == noErr) status = SetSelectedRowsExcluded(selection, inclusion, include > 1 ? 2 : include);
  // The criteria is cleared only after the rows have changed, so a failed edit leaves it active.
  if (status == noErr) status = ClearDataSetActiveCriteria(dataSet);
  // The transaction is ended even after a failure, so it does not stay open. An earlier error
  // takes precedence over the one from ending it.
  const OSErr ended = OMEndTransaction(transaction);
  // The id is checked first because the transaction object may no longer exist once it has ended.
  if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
  return status != noErr ? status : ended;
}

/* Row edits of a variable selection, sent to its variable. */

static OSErr RowEdit(ObjectID selection, SInt32 code, ObjectID* reply) {
  if (reply != nullptr) *reply = 0;
  // Works in two steps: the selection is asked which variable it belongs to, then the edit goes to
  // that variable with the selection attached. The reply was cleared above and is filled only on
  // success, so after a failure it is 0.
  auto which = Message<SelectionVariableMessage>(selection, kSelGetVariable);
  OSErr status = OMSendMessage(&which.header);
  if (status != noErr) return status;
  auto m = Message<RowEditMessage>(which.variable, code);
  m.selection = selection;
  status = OMSendMessage(&m.header);
  if (reply != nullptr && status == noErr) *reply = m.newVariable;
  return status;
}

OSErr DataVariableQuery1784(ObjectID selection, ObjectID* reply) { return RowEdit(selection, kColClearRows, reply); }
OSErr DataVariableQuery1785(ObjectID selection, ObjectID* reply) { return RowEdit(selection, kColCutRows, reply); }
OSErr DataVariableQuery1786(ObjectID selection, ObjectID* reply) { return RowEdit(selection, kColCopyRows, reply); }
// Deleting passes no reply pointer, so a new variable named in the answer would be ignored.
OSErr VariableDeleteSelectedRows(ObjectID selection) { return RowEdit(selection, kColDeleteRows, nullptr); }

// Finds the variable as RowEdit does, but fills the selected rows from a source, which needs a
// different message with the source and the repeat flag.
OSErr VariableReplaceSelectedRows(ObjectID selection, ObjectID source, UInt8 repeat) {
  auto which = Message<SelectionVariableMessage>(selection, kSelGetVariable);
  OSErr status = OMSendMessage(&which.header);
  if (status != noErr) return status;
  auto m = Message<FillRowsMessage>(which.variable, kColFillRows);
  m.selection = selection;
  m.source = source;
  m.repeat = repeat;
  return OMSendMessage(&m.header);
}

}  // extern "C"
