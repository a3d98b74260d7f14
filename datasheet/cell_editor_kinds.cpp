/*
** The two kinds of in-place editor: the value editor (TEditDataCell),
** which parses and stores a cell's value and adds the input column or row
** a value typed there needs, and the column-name editor (TColumnNameEdit)
** (see cell_editors_parts.h).
*/
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "app_shell.h"
#include "cell_editors_internal.h"
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet/cell_editors_parts.h"
#include "datasheet/datasheet_classes.h"
#include "datasheet_editing.h"
#include "datasheet_naming.h"
#include "datasheet_window.h"
#include "finger.h"
#include "hints.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_protocols.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "platform/textedit/textedit.h"
#include "value_text.h"
#include "variables.h"
#include "window_transactions.h"

using namespace nbcelled;

namespace {

/* The corner cell of a new sheet lies in both: typing there makes the
   column and the row, or the value would have no row to go to. */
bool InInput(ObjectID editor, bool* column, bool* row) {
  *column = SelectionInInputColumn(editor);
  *row = SelectionInInputRow(editor);
  return *column || *row;
}

/* A new column modelled on the input column (its attributes, the row
   count, a default name); the input column goes back to the numbers a new
   input column holds. */
OMStatus AddInputColumn(ObjectID dataSet, ObjectID* made) {
  const SInt32 columns = GetDataSetColumnCount(dataSet);
  const ObjectID input = columns > 0 ? GetDataSetColumnVariable(dataSet, columns) : 0;
  ObjectID v = OMNewObject(kTDataVariableClass, OMGetObjectDocument(dataSet));
  if (v == 0) return kOMNoMemory;
  VariableAttributes a{kExtendedType, 0, kAppearanceContinuous, 3, 0};
  if (input != 0) qimGetVariableAttributes(input, &a);
  if (a.dataType == kAnyType) a.dataType = kTextType;
  OMStatus status = qimSetVariableAttributes(v, &a);
  if (status == kOMDone) status = SetVariableRowCount(v, GetDataSetRowCount(dataSet));
  Str255 name;
  MakeUniqueColumnName(dataSet, kFalse, name);
  if (status == kOMDone) status = SetVariableName(v, name);
  if (status == kOMDone) status = TackOneVariableOntoDataSet(dataSet, v);
  if (status != kOMDone) {
    OMDisposeObject(&v);
    return status;
  }
  *made = v;
  if (input != 0) {
    VariableAttributes numbers{kExtendedType, UInt8(GetDefaultFlavor(kExtendedType)), kAppearanceContinuous,
                               NewColumnDigits(), 0};
    const bool same = a.dataType == numbers.dataType && a.flavor == numbers.flavor &&
                      a.appearance == numbers.appearance && a.digits == numbers.digits && a.category == 0;
    if (!same) status = qimSetVariableAttributes(input, &numbers);
  }
  return status;
}


/* When the last completion check was made; one time for the program. */
UInt32 gLastCompletion = 0;

/* A typed beginning of a category label becomes the whole label once the
   typist pauses and only one label fits. */
void CompleteLabel(ObjectID editor, UInt32 when) {
  EventRecord waiting;
  if (EventAvail(kKeyEventsMask, &waiting)) return;
  if (when - gLastCompletion < GetDblTime()) {
    gLastCompletion = when;
    return;
  }
  const ObjectID variable = CoveredVariable(editor, true);
  const ObjectID category = variable == 0 ? 0 : GetVariableCategory(variable);
  EditorState* e = StateOf(editor);
  if (category == 0 || e == nullptr || e->te == nullptr) return;
  const std::string typed = TextOf(e->te).substr(0, kMaxText);
  Str255 text;
  text[0] = UInt8(typed.size());
  std::memcpy(text + 1, typed.data(), typed.size());
  SInt16 level = 0;
  UInt8 unique = 0;
  FindCategoryLevelByText(category, text, &level, &unique);
  if (level < 1 || unique == 0) return;
  gLastCompletion = when;
  Str255 label;
  if (GetCategoryValueText(category, level, label) != noErr) return;
  DataSetWindow* w = WindowOf(editor);
  EditorPort scope(w, EditorClip(editor, w));
  if ((e = StateOf(editor)) == nullptr || e->te == nullptr) return;
  SetText(e->te, label + 1, label[0]);
  if (w != nullptr) {
    const Rect view = (**e->te).viewRect;
    EraseRect(&view);
    TEUpdate(&view, e->te);
  }
  TESetSelect(0, 32765, e->te);
}

/* Typing of both subclasses: the input column or row first grows the
   sheet in its own transaction, then the key goes to the text. */
OMStatus SubclassTyping(OMMessage* m, bool name) {
  if (OMArgs<KeyMessage>(m).command) return kOMDone;
  EditorState* e = StateOf(m->target);
  if (e == nullptr) return kNotApplicable;
  const UInt8 dirtyBefore = e->dirty;
  const ObjectID dataSet = OwnerOf(m->target);
  bool inColumn = false, inRow = false;
  (void)InInput(m->target, &inColumn, &inRow);
  if (name) inRow = false;
  OMStatus status = kOMDone;
  bool begun = false;
  if (inColumn || inRow) {
    Str255 title;
    Name(inColumn ? kNewColumnName : kNewRowName, title);
    status = BeginWindowTransaction(dataSet, title);
    begun = status == kOMDone;
  }
  if (status == kOMDone) status = OMImChanging(m->target, kSelectionChange);
  if (status == kOMDone && inColumn) {
    ObjectID made = 0;
    status = AddInputColumn(dataSet, &made);
    if ((e = StateOf(m->target)) != nullptr && made != 0) e->madeColumn = made;
    if (status == kOMDone) RedrawHeaderPanes(dataSet);
  }
  if (status == kOMDone && inRow) status = InsertRowsIntoDataSet(dataSet, 1, GetDataSetRowCount(dataSet));
  if (status == kOMDone) {
    if ((e = StateOf(m->target)) != nullptr) e->noText = 0;
    status = OMInheritMessage(m);
  }
  if (status == kOMDone && !name) CompleteLabel(m->target, OMArgs<KeyMessage>(m).when);
  if (status != kOMDone) {
    if (begun) {
      UndoWindowTransaction(dataSet);
      ForgetWindowUndo(dataSet);
    }
    const CellRange r = FirstRange(m->target);
    (void)InvalidateRowsAndColumns(dataSet, &r, false);
    return status;
  }
  if ((e = StateOf(m->target)) != nullptr && e->dirty) e->undoState = 1;
  if (begun) {
    (void)EndWindowTransaction(dataSet);
  } else if (dataSet != 0) {
    (void)SetDocumentsTransaction(OMGetObjectDocument(dataSet), 0);
  }
  /* Undo Typing appears (or goes) with the first change of the text. */
  if ((e = StateOf(m->target)) != nullptr && e->dirty != dirtyBefore) AdjustMenus();
  return kOMDone;
}

/* The data type's refusal text (STR# 1002). */
SInt16 RefusalItem(UInt32 type) {
  switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 3;
    case 5: return 6;
    case 7: return 7;
    case 8: return 8;
    case 9: return 9;
    case 10: return 10;
    case 13: return 38;
    case 14: return 39;
    case 15: return 40;
    case 16: return 41;
    default: return 0;
  }
}

/* The refusal of a number past the largest its column holds (STR# 1002). */
constexpr SInt16 kTooLargeItem = 47;

bool IsRealType(UInt32 type) { return type == kExtendedType || type == kDoubleType || type == kSingleType; }

/* A value the parser read only by guessing (a date's order of fields) is
   shown as read, to be accepted or refused, unless the data set
   preferences accept such readings. */
SInt16 ConfirmReading(const Finger* value) {
  if (AcceptDoubtfulValues()) return kValueRead;
  InitCursor();
  Finger shown = *value;
  if (shown.type == kDateType || shown.type == kLongDateType) shown.flavor = kConfirmDateFlavor;
  Str255 read, text;
  MString(read, &shown, shown.digits, 1000);
  GetIndString(text, kSheetComplaints, kConfirmReadingItem);
  ParamTextInPlace(text, read, nullptr, nullptr, nullptr);
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  return nbhooks::CautionAlert(kCautionAlert) == 1 ? kValueRead : kNotAValue;
}

OMStatus ParseValue(OMMessage* m) {
  ParseMessage& a = OMArgs<ParseMessage>(m);
  ClearFinger(a.value);
  const ObjectID variable = CoveredVariable(m->target, true);
  if (variable == 0) return kNotApplicable;
  if (a.text[0] == 0) {
    FingerMimic(a.value, variable);
    ReturnMissing(a.value);
    *a.done = 1;
    return kOMDone;
  }
  VariableAttributes attributes{};
  qimGetVariableAttributes(variable, &attributes);
  a.value->flavor = attributes.flavor;
  SInt16 result = DoStatEdits(a.text, attributes.dataType, attributes.category, a.value);
  if (result == kTypeHandlerInferred) result = ConfirmReading(a.value);
  if (result != kValueRead) {
    InitCursor();
    const SInt16 item = IsRealType(attributes.dataType) && RealTextTooLarge(a.text, attributes.dataType)
                            ? kTooLargeItem
                            : RefusalItem(attributes.dataType);
    if (item != 0) {
      Str255 text;
      GetIndString(text, kSheetComplaints, item);
      const unsigned char empty[1] = {0};
      ParamText(text, empty, empty, empty);
      (void)nbhooks::StopAlert(kStopAlert);
    }
    return kRefused;
  }
  *a.done = 1;
  return kOMDone;
}

/* Whole-cell commands when the text is untouched and all selected. */
bool WholeCell(ObjectID editor) {
  const EditorState* e = StateOf(editor);
  if (e == nullptr || e->te == nullptr || e->dirty) return false;
  const TERec& t = **e->te;
  return t.teLength == 0 || (t.selStart == 0 && t.selEnd >= t.teLength);
}

OMStatus WholeCellCommand(OMMessage* m) {
  if (!WholeCell(m->target)) return OMInheritMessage(m);
  const ObjectID clipboard = OMArgs<ClipboardMessage>(m).clipboard;
  OMStatus status;
  switch (m->code) {
    case kSelCut: status = DataSelectionCut(m->target, clipboard); break;
    case kSelCopy: return DataSelectionCopy(m->target, clipboard);
    case kSelPaste: status = DataSelectionPaste(m->target, clipboard, kFalse); break;
    default: status = DataSelectionClear(m->target); break;
  }
  EditorState* e = StateOf(m->target);
  if (e != nullptr) {
    e->undoState = 0;
    LoadText(m->target, e);
  }
  return status;
}

/* The window, pane and cell of an editor that has all three (the answer
   of 2350 starts as the off-screen rectangle); nil otherwise. */
DataSetWindow* PlacedCell(OMMessage* m, SInt16* pane, CellRange* r) {
  OMArgs<RectMessage>(m).rect = kOffscreen;
  const EditorState* e = StateOf(m->target);
  DataSetWindow* w = WindowOf(m->target);
  if (e == nullptr || e->pane < 1 || e->pane > 4 || w == nullptr || !HasRange(m->target)) return nullptr;
  *pane = e->pane;
  *r = FirstRange(m->target);
  RelayoutDataSetWindow(w);
  return w;
}

/* 2350 of the value editor: the cell inside the editor's pane. */
OMStatus ValueCellRect(OMMessage* m) {
  SInt16 pane = 0;
  CellRange r{};
  DataSetWindow* w = PlacedCell(m, &pane, &r);
  if (w == nullptr) return kNotApplicable;
  OMArgs<RectMessage>(m).rect = PaneSelectionRect(w->g, pane, r.top, r.left, r.bottom, r.right, false, true);
  return kOMDone;
}

/* 2350 of the name editor: the column's header cell, one line high and
   centred in what the compact levels above the name leave. */
OMStatus NameCellRect(OMMessage* m) {
  SInt16 pane = 0;
  CellRange r{};
  DataSetWindow* w = PlacedCell(m, &pane, &r);
  if (w == nullptr) return kNotApplicable;
  const ObjectID v = CoveredVariable(m->target, false);
  const SInt16 depth = v == 0 ? 0 : GetVariablesDepth(v);
  const Rect header = HeaderCellRectForDepth(w->g, pane, r.left, depth, w->metrics);
  if (!EmptyRect(&header)) OMArgs<RectMessage>(m).rect = header;
  return kOMDone;
}

/* What both subclasses answer alike: class set-up. True when answered. */
bool CommonAnswer(OMMessage* m, OMStatus* status) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: *status = kOMDone; return true;
    default: break;
  }
  if (m->data != nullptr) return false;
  *status = OMInheritMessage(m);
  return true;
}

}  // namespace

extern "C" OMStatus TEditDataCell(OMMessage* m) {
  OMStatus answer = kOMDone;
  if (CommonAnswer(m, &answer)) return answer;
  switch (m->code) {
    case kEditorCellRect: return ValueCellRect(m);
    case kSelectionKeyDown: return SubclassTyping(m, false);
    case kEditorGetText: {
      TextMessage& a = OMArgs<TextMessage>(m);
      a.text[0] = 0;
      a.justification = 0;
      const ObjectID variable = CoveredVariable(m->target, true);
      const CellRange r = FirstRange(m->target);
      if (variable != 0 && r.top >= 1 && r.top <= GetVariableRowCount(variable)) {
        (void)GetValueAsText(variable, r.top, a.text);
      }
      return kOMDone;
    }
    case kEditorParse: return ParseValue(m);
    case kEditorTransactionName: Name(kTypingName, OMArgs<TextMessage>(m).text); return kOMDone;
    case kEditorStore: {
      const ObjectID variable = CoveredVariable(m->target, true);
      const CellRange r = FirstRange(m->target);
      if (variable == 0 || r.top < 1) return kNotApplicable;
      Finger value = *OMArgs<StoreMessage>(m).value;
      if (GetVariableRowCount(variable) < r.top) {
        const OMStatus grown = SetVariableRowCount(variable, r.top);
        if (grown != kOMDone) return grown;
      }
      return SetValue(&value, variable, UInt32(r.top));
    }
    case kSelPaste: {
      bool inColumn = false, inRow = false;
      const bool input = InInput(m->target, &inColumn, &inRow);
      if (!input && !WholeCell(m->target)) return OMInheritMessage(m);
      /* Pasting past the sheet makes columns or rows as a data paste does;
         a paste over the whole cell is a data paste too, so a table fills
         its block from the cell and the selection shows what arrived. */
      const ObjectID dataSet = OwnerOf(m->target);
      const CellRange r = FirstRange(m->target);
      const ObjectID plain = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(dataSet));
      if (plain == 0) return kOMNoMemory;
      OMStatus status = SelectionAddRange(plain, &r);
      if (status == kOMDone) status = SetDataSetSelection(dataSet, plain);
      if (status != kOMDone) return status;
      return DataSelectionPaste(plain, OMArgs<ClipboardMessage>(m).clipboard, kFalse);
    }
    case kSelCut:
    case kSelCopy:
    case kSelClear: return WholeCellCommand(m);
    default: return OMInheritMessage(m);
  }
}

/* A name is not a value: a formula column takes a new name as any column
   does (formulas find their columns by the object, not the text). Only a
   locked data set, a selection of header rows only, and a column an
   analysis computes keep their names. */
static bool NameMayChange(ObjectID editor) {
  const ObjectID dataSet = OwnerOf(editor);
  if (dataSet == 0) return false;
  DSWordMessage marked{};
  marked.header.target = dataSet;
  marked.header.code = kDSIsMarked;
  const bool locked = OMSendMessage(&marked.header) == kOMDone && marked.word != 0;
  if (locked || FirstRange(editor).top < 0) return false;
  const ObjectID variable = CoveredVariable(editor, false);
  return variable == 0 || GetVariablesCalcState(variable) != kCalcFromSource;
}

extern "C" OMStatus TColumnNameEdit(OMMessage* m) {
  OMStatus answer = kOMDone;
  if (CommonAnswer(m, &answer)) return answer;
  switch (m->code) {
    case kEditorCellRect: return NameCellRect(m);
    case kSelectionKeyDown: return SubclassTyping(m, true);
    case kEditorGetText: {
      TextMessage& a = OMArgs<TextMessage>(m);
      a.text[0] = 0;
      a.justification = 1;
      const ObjectID variable = CoveredVariable(m->target, false);
      if (variable != 0) GetVariableName(variable, a.text);
      return kOMDone;
    }
    case kEditorParse: {
      ParseMessage& a = OMArgs<ParseMessage>(m);
      ClearFinger(a.value);
      const ObjectID dataSet = OwnerOf(m->target);
      if (dataSet == 0) return kNotApplicable;
      /* The check trims the text in place; the trimmed name is stored. */
      const SInt16 answer =
          DataSetCheckColumnName(dataSet, CoveredVariable(m->target, false), const_cast<StringPtr>(a.text), kTrue);
      if (answer == kNameAcceptable) *a.done = 1;
      return answer;
    }
    case kEditorTransactionName: Name(kRenameName, OMArgs<TextMessage>(m).text); return kOMDone;
    case kEditorStore: {
      const ObjectID variable = CoveredVariable(m->target, false);
      if (variable == 0) return kNotApplicable;
      return SetVariableName(variable, OMArgs<StoreMessage>(m).text);
    }
    case kSelMove: OMArgs<CellMessage>(m).row = 0; return OMInheritMessage(m);
    case kDSelMayEdit: OMArgs<DSelFlagMessage>(m).flag = NameMayChange(m->target) ? 1 : 0; return kOMDone;
    default: return OMInheritMessage(m);
  }
}
