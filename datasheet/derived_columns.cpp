/*
** Columns whose values come from an expression (a formula, a series, a
** random series, a recode of another column) and criteria, made from the
** Data menu, and the list dialog that applies, edits and deletes a data
** set's criteria.
**
** A derived column is appended in a transaction that is not offered for
** undo: the expression's window opens at once and the column belongs to
** it. A half-made column (a chooser cancelled, an append that failed)
** leaves neither the expression nor the variable behind.
**
** The criteria list acts on every selected line after the dialog closed.
** The criteria of the lines are taken before any is acted on: deleting a
** criteria shortens the data set's list, and positions read afterwards
** would name the criteria that moved up into the deleted one's place.
*/
#include <algorithm>
#include <vector>

#include "browsers.h"
#include "cmdo_dialogs.h"
#include "datasheet_naming.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "data_variables.h"
#include "datasheet_commands.h"
#include "datasheet_editing.h"
#include "datasheet_window.h"
#include "expressions.h"
#include "layer_hooks.h"
#include "list_control.h"
#include "message_texts.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr OMStatus kCancelled = 5;
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kCautionAlert = 608;
constexpr SInt16 kOutOfMemoryItem = 7;
constexpr SInt16 kDeleteCautionItem = 4;

/* 'DCmd' 1022. */
constexpr SInt16 kContinuousRecodeButton = 2, kMissingRecodeButton = 3, kSourceList = 4;
/* 'DCmd' 1020. */
constexpr SInt16 kApplyButton = 1, kEditButton = 2, kDeleteButton = 3, kCriteriaLines = 4, kFormulaText = 6;
// The list's fixed lines are items 1 to kFixedCriteriaItems of the criteria menu, in menu order,
// so a line number up to that limit is also a menu item number.
constexpr SInt16 kNewNumberCriteriaLine = 3;

// The message goes in as the first alert parameter. The other three are set to empty strings,
// because ParamText texts stay in force between alerts and an old one could show up here.
void ReportOutOfMemory() {
  Str255 text;
  GetIndString(text, kCriteriaCautions, kOutOfMemoryItem);
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  (void)nbhooks::StopAlert(kStopAlert);
}

bool IsRecode(ClassID c) { return c == kTRecodeContinExpressionClass || c == kTRecodeMissingExpressionClass; }

/* Step 3 of a new column: its type, appearance and category. False when the
   category chooser was cancelled. */
bool GiveDerivedAttributes(ObjectID variable, ClassID c, ObjectID source) {
  // These defaults hold for formulas, both kinds of series and a missing-value recode of a source
  // that is not nominal: extended numbers, continuous, no category.
  UInt32 type = kExtendedType, appearance = kAppearanceContinuous;
  ObjectID category = 0;
  // A continuous recode yields levels, so it cannot exist without a category to name them. This is
  // the one branch that can return false.
  if (c == kTRecodeContinExpressionClass) {
    type = kEnumType;
    appearance = kAppearanceNominal;
    const ObjectID document = OMGetObjectDocument(variable);
    category = ChooseCategory(document, variable, 0);
    if (category == 0) return false;
    // The chooser may answer with a category of another document. It is cloned so that the column
    // refers only to objects of its own document; a failed clone ends like a cancelled chooser.
    if (OMGetObjectDocument(category) != document) {
      category = OMCloneObject(category, document);
      if (category == 0) return false;
    }
  } else if (c == kTRecodeMissingExpressionClass && GetVariableAppearance(source) == kAppearanceNominal) {
    // Type and category come from the source together, so a level number means the same in the
    // recoded column as in the source.
    type = GetVariableDataType(source);
    appearance = kAppearanceNominal;
    category = GetVariableCategory(source);
  }
  SetVariableAttributeFields(variable, type, UInt8(GetDefaultFlavor(type)), appearance, NewColumnDigits(), category);
  return true;
}

// The object is asked by message first, and a handled message is final even when its answer is 0.
// ExpressionHasCode is consulted only when the message was not handled.
bool HasCompiledCode(ObjectID criteria) {
  ExpressionFlagMessage m{};
  m.header.target = criteria;
  m.header.code = kExprHasCode;
  return OMSendMessage(&m.header) == kOMDone ? m.value != 0 : ExpressionHasCode(criteria) != 0;
}

// Applies a criteria by evaluating it into the data set's inclusion variable. That variable is
// ensured before the transaction begins, so a rollback covers the evaluation and the active
// criteria, not the variable's creation.
OMStatus EvaluateIntoInclusion(ObjectID dataSet, ObjectID criteria) {
  if (!HasCompiledCode(criteria)) return kExpressionCompileFailed;
  ObjectID inclusion = 0;
  OMStatus status = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
  if (status != noErr) return status;
  if (BeginNonUndoableWindowTransaction(dataSet) != 0) return kOMNotHandled;
  status = ExpressionEvaluate(criteria, inclusion, 0);
  // The criteria becomes the active one only after its evaluation succeeded. If either step fails,
  // both are undone, so the inclusion values and the active criteria keep matching.
  if (status == kOMDone) status = SetDataSetActiveCriteria(dataSet, criteria);
  if (status != kOMDone) {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
    return status;
  }
  (void)EndWindowTransaction(dataSet);
  ForgetWindowUndo(dataSet);
  return kOMDone;
}

// A declined confirmation answers kOMDone, not an error, so that ActOnCriteriaLines goes on to the
// next selected line.
OMStatus DeleteCriteria(ObjectID dataSet, ObjectID criteria) {
  if (!ConfirmCriteriaDeletion(criteria)) return kOMDone;
  if (BeginNonUndoableWindowTransaction(dataSet) != 0) return kOMNotHandled;
  OMStatus status = RemoveCriteriaFromDataSet(dataSet, criteria);
  // The object is disposed only once it has left the data set's list; otherwise the list could
  // keep the id of a dead object.
  if (status == kOMDone) OMDisposeObject(&criteria);
  (void)EndWindowTransaction(dataSet);
  ForgetWindowUndo(dataSet);
  return status;
}

/* ---- the recode source dialog ---- */

struct RecodeSources {
  // Kept in list order: line n of the dialog is variables[n - 1].
  std::vector<ObjectID> variables;
};
/* The dialogs are modal: their data lives on the running command's stack
   (a dialog's user data word cannot hold a pointer). */
const RecodeSources* gRecodeSources = nullptr;

void SetButton(ObjectID dialog, SInt16 item, bool on) {
  if (on) {
    (void)SetCmdoItemEnabled(dialog, item);
  } else {
    (void)SetCmdoItemDisabled(dialog, item);
  }
}

// For a button hit, 0 lets the dialog close and 1 keeps it open. The two guards at the top follow
// the same rule, so a dialog without its list or its data can still be closed.
UInt8 RecodeSourceHandler(SInt16 event, intptr_t, CmdoDialogState state, ObjectID dialog) {
  if (state == nullptr || (*state)->itemCount < kSourceList) return event == kCmdoButtonHit ? 0 : 1;
  const RecodeSources* sources = gRecodeSources;
  if (sources == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  ListRecord* list = GetItemListPtr(state, kSourceList);
  switch (event) {
    case kCmdoBuilt: {
      CmdoItem& item = (*state)->items[kSourceList - 1];
      item.lines.clear();
      for (ObjectID v : sources->variables) {
        Str255 name;
        GetVariableName(v, name);
        // Byte 0 of a Str255 is its length and the text starts at byte 1, without a terminator, so
        // the length is passed explicitly.
        item.lines.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
      }
      if (list != nullptr) {
        // List lines are counted in SInt16, hence the cap: of 40000 columns the first 32767 would
        // be listed.
        ReInitList(list, SInt16(std::min<size_t>(sources->variables.size(), 32767)), list->proc);
        SetListsSelectionMethod(list, true, false);
      }
      SetButton(dialog, kContinuousRecodeButton, false);
      SetButton(dialog, kMissingRecodeButton, false);
      return 1;
    }
    case kCmdoItemHit: {
      const SInt16 line = list == nullptr ? 0 : ListFirstSelected(list);
      const bool chosen = line >= 1 && size_t(line) <= sources->variables.size();
      // A listed column always suits the missing-value recode, as ChooseRecodeSource has already
      // left out the columns that are not analysed. The continuous recode needs the further check
      // against nominal columns.
      SetButton(dialog, kMissingRecodeButton, chosen);
      SetButton(dialog, kContinuousRecodeButton,
                chosen && RecodeSourceAllowed(sources->variables[size_t(line - 1)], kTRecodeContinExpressionClass));
      return 1;
    }
    case kCmdoButtonHit: return 0;
    default: return 1;
  }
}

/* ---- the criteria list dialog ---- */

struct CriteriaListData {
  ObjectID dataSet;
  std::vector<SInt16> selected;
};
// Points at CriteriaListCommand's local record while its dialog runs and is null otherwise. The
// handler writes the selection into it, which is how the selection outlives the dialog.
CriteriaListData* gCriteriaList = nullptr;

// Gives 1-based line numbers in ascending order, or nothing when there is no list.
std::vector<SInt16> SelectedLines(ListRecord* list) {
  std::vector<SInt16> lines;
  if (list == nullptr) return lines;
  for (SInt16 n = 1; n <= list->lineCount; ++n) {
    if (IsListSelected(list, n)) lines.push_back(n);
  }
  return lines;
}

// Shows the text of the first selected line that is a criteria, skipping fixed lines. With no such
// line the empty text is still set, which clears the formula of an earlier selection.
void ShowFirstFormula(ObjectID dialog, ObjectID dataSet, const std::vector<SInt16>& lines) {
  Str255 text;
  text[0] = 0;
  const std::vector<ObjectID> criteria = SortCriteriaByName(dataSet);
  for (SInt16 line : lines) {
    if (line <= kFixedCriteriaItems || size_t(line - kFixedCriteriaItems) > criteria.size()) continue;
    ExpressionTextMessage m{};
    m.header.target = criteria[size_t(line - kFixedCriteriaItems - 1)];
    m.header.code = kExprGetText;
    if (OMSendMessage(&m.header) == kOMDone && m.text != nullptr) {
      // Bounded by the reported length, by what the handle really holds and by the 255 characters
      // of a Str255; a formula of 300 characters shows its first 255.
      const Size n = std::min<Size>({Size(m.length), GetHandleSize(m.text), 255});
      text[0] = UInt8(n);
      BlockMoveData(*m.text, text + 1, n);
    }
    // The text handle belongs to the asker, so it is released even when the message failed but
    // left one behind.
    if (m.text != nullptr) DisposeHandle(m.text);
    break;
  }
  SetDynamicText(dialog, kFormulaText, text);
}

// Fills the list with the fixed menu items followed by the criteria sorted by name.
// ShowFirstFormula, CriteriaListButtons and ActOnCriteriaLines turn line numbers back into
// criteria by this order, so all four must change together.
UInt8 CriteriaListHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (state == nullptr || (*state)->itemCount < kFormulaText) return event == kCmdoButtonHit ? 0 : 1;
  CriteriaListData* data = gCriteriaList;
  if (data == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  ListRecord* list = GetItemListPtr(state, kCriteriaLines);
  switch (event) {
    case kCmdoBuilt: {
      CmdoItem& lines = (*state)->items[kCriteriaLines - 1];
      lines.lines.clear();
      MenuHandle menu = GetMenuHandle(kCriteriaMenu);
      for (SInt16 i = 1; i <= kFixedCriteriaItems; ++i) {
        Str255 text;
        text[0] = 0;
        // Without the menu the line stays blank but is still added, so the criteria after it keep
        // their line numbers.
        if (menu != nullptr) GetMenuItemText(menu, i, text);
        lines.lines.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
      }
      for (ObjectID c : SortCriteriaByName(data->dataSet)) {
        Str255 name;
        OMGetNameString(c, name);
        lines.lines.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
      }
      if (list != nullptr) {
        ReInitList(list, SInt16(std::min<size_t>(lines.lines.size(), 32767)), list->proc);
        SetListsSelectionMethod(list, false, false);
      }
      for (SInt16 b : {kApplyButton, kEditButton, kDeleteButton}) SetButton(dialog, b, false);
      return 1;
    }
    case kCmdoItemHit: {
      data->selected = SelectedLines(list);
      const UInt8 buttons =
          CriteriaListButtons(data->dataSet, data->selected.data(), SInt32(data->selected.size()));
      SetButton(dialog, kApplyButton, (buttons & 1) != 0);
      SetButton(dialog, kEditButton, (buttons & 2) != 0);
      SetButton(dialog, kDeleteButton, (buttons & 4) != 0);
      ShowFirstFormula(dialog, data->dataSet, data->selected);
      return 1;
    }
    case kCmdoButtonHit:
      // Read once more at the button, since this is the selection CriteriaListCommand acts on
      // after the dialog and its list are gone.
      data->selected = SelectedLines(list);
      /* Apply with several lines selected keeps the dialog open. */
      return item == kApplyButton && data->selected.size() > 1 ? 1 : 0;
    default: return 1;
  }
}

}  // namespace

// A column that is not analysed suits neither recode. A nominal one is refused for the continuous
// recode only.
Boolean RecodeSourceAllowed(ObjectID variable, ClassID expressionClass) {
  const UInt32 appearance = GetVariableAppearance(variable);
  if (appearance == kAppearanceNotAnalysed) return false;
  return expressionClass != kTRecodeContinExpressionClass || appearance != kAppearanceNominal;
}

// The class is only an output: the button that ended the dialog decides it, whatever the caller
// passed in. It is left untouched when the answer is 0.
ObjectID ChooseRecodeSource(ObjectID dataSet, ClassID* expressionClass) {
  UInt32 count = 0;
  Handle all = nullptr;
  if (TellMeYourVariables(dataSet, &count, &all) != kOMDone || all == nullptr) return 0;
  RecodeSources sources;
  // The reported count is checked against the size of the block, so a handle shorter than
  // announced is not read past its end.
  const UInt32 held = UInt32(GetHandleSize(all) / Size(sizeof(ObjectID)));
  for (UInt32 i = 0; i < std::min(count, held); ++i) {
    // The handle is dereferenced afresh on each pass, because its block may move while other calls
    // allocate memory.
    const ObjectID v = reinterpret_cast<const ObjectID*>(*all)[i];
    if (GetVariableAppearance(v) != kAppearanceNotAnalysed) sources.variables.push_back(v);
  }
  DisposeHandle(all);
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return 0;
  ObjectID chosen = 0;
  SInt16 ending = 0;
  // Set before the dialog is made, as the handler needs it from the kCmdoBuilt event on, and
  // cleared only after the dialog is disposed.
  gRecodeSources = &sources;
  if (GetNewCmdoDialog(dialog, kRecodeSourceDialog, RecodeSourceHandler, 0) == kOMDone &&
      DoModalCmdoDialog(dialog, &ending) == kOMDone) {
    // The list belongs to the dialog, so the selected line has to be read before the dialog is
    // disposed.
    ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kSourceList);
    const SInt16 line = list == nullptr ? 0 : ListFirstSelected(list);
    if (line >= 1 && size_t(line) <= sources.variables.size() &&
        (ending == kContinuousRecodeButton || ending == kMissingRecodeButton)) {
      chosen = sources.variables[size_t(line - 1)];
      *expressionClass = ending == kContinuousRecodeButton ? kTRecodeContinExpressionClass
                                                           : kTRecodeMissingExpressionClass;
    }
  }
  OMDisposeObject(&dialog);
  gRecodeSources = nullptr;
  return chosen;
}

ObjectID NewDerivedColumn(ObjectID dataSet, ClassID expressionClass) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return 0;
  ObjectID source = 0;
  if (IsRecode(expressionClass)) {
    // The user may pick the other recode in the dialog, so expressionClass can change here; the
    // column is made with the class chosen there.
    source = ChooseRecodeSource(dataSet, &expressionClass);
    if (source == 0) return 0;
  }
  return NewDerivedColumnFrom(dataSet, expressionClass, source);
}

ObjectID NewDerivedColumnFrom(ObjectID dataSet, ClassID expressionClass, ObjectID source) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return 0;
  if (IsRecode(expressionClass) && source == 0) return 0;
  const ObjectID document = OMGetObjectDocument(dataSet);
  ObjectID expression = OMNewObject(expressionClass, document);
  // The variable is tried only when the expression exists, so variable == 0 below covers the
  // failure of either.
  ObjectID variable = expression == 0 ? 0 : OMNewObject(kTDataVariableClass, document);
  if (variable == 0) {
    if (expression != 0) OMDisposeObject(&expression);
    ReportOutOfMemory();
    return 0;
  }
  // Nothing links the two objects yet, so each is disposed by hand. No alert appears, unlike the
  // failures above and below.
  if (!GiveDerivedAttributes(variable, expressionClass, source)) {
    OMDisposeObject(&variable);
    OMDisposeObject(&expression);
    return 0;
  }
  Str255 name;
  GetVariableName(variable, name);
  if (DataSetWindow* w = FindDataSetWindow(dataSet); w != nullptr && w->port != nullptr) SetPort(w->port);
  (void)SetVariableWidth(variable, UInt16(DefaultColumnWidth(name)));
  (void)SetVariableRowCount(variable, GetDataSetRowCount(dataSet));
  // Both kinds of series are calculated on request only; formulas and recodes are recalculated on
  // change.
  const bool series = expressionClass == kTSeriesExpressionClass || expressionClass == kTRandomSeriesExpressionClass;
  SetVariablesDataSource(variable, expression);
  SetVariablesCalcState(variable, series ? kCalcOnRequest : kCalcOnChange);

  // A transaction that cannot begin is treated as lack of memory, so it shares the cleanup of a
  // failed append.
  OSErr appended = BeginNonUndoableWindowTransaction(dataSet) == 0 ? OSErr(noErr) : OSErr(memFullErr);
  if (appended == noErr) {
    appended = TackOneVariableOntoDataSet(dataSet, variable);
    if (appended != noErr) UndoWindowTransaction(dataSet);
    else (void)EndWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  }
  if (appended != noErr) {
    // The undo may already have disposed the variable, and disposing the variable may take its
    // expression along, so each id is checked before use.
    if (OMValidObjectID(variable)) OMDisposeObject(&variable);
    if (OMValidObjectID(expression)) OMDisposeObject(&expression);
    ReportOutOfMemory();
    return 0;
  }
  // The source is set before the expression's window opens, so the window finds the recode
  // complete.
  if (source != 0) (void)ExpressionSetSourceVariable(expression, source);
  (void)ExpressionOpenWindow(expression, variable, dataSet, 1);
  /* A window that could not be made takes the new, still empty column
     with it; its id must not be handed out. */
  return OMValidObjectID(variable) ? variable : 0;
}

// The criteria joins the data set's list before its window opens. A failure at any later step
// takes it out of the list again and disposes it.
OMStatus NewCriteriaForDataSet(ObjectID dataSet, ClassID criteriaClass) {
  ObjectID criteria = OMNewObject(criteriaClass, OMGetObjectDocument(dataSet));
  if (criteria == 0) return kOMDone;
  ObjectID inclusion = 0;
  OMStatus status = AddCriteriaToDataSet(dataSet, criteria);
  if (status == kOMDone) status = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
  if (status == kOMDone) status = ExpressionOpenWindow(criteria, inclusion, dataSet, 1);
  if (status != kOMDone) {
    (void)RemoveCriteriaFromDataSet(dataSet, criteria);
    OMDisposeObject(&criteria);
  }
  return status;
}

Boolean ConfirmCriteriaDeletion(ObjectID criteria) {
  Str255 text, name;
  GetIndString(text, kCriteriaTexts, kDeleteCautionItem);
  OMGetNameString(criteria, name);
  // The name is merged into the text first, so the alert receives one finished sentence as its
  // first parameter. The alert's item 1 is the button that confirms.
  ParamTextInPlace(text, name, nullptr, nullptr, nullptr);
  const unsigned char empty[1] = {0};
  ParamText(text, empty, empty, empty);
  return nbhooks::CautionAlert(kCautionAlert) == 1;
}

// Answers a bit set: 1 Apply, 2 Edit, 4 Delete. One criteria with compiled code gives 7, without
// code 6; two criteria give 6, a fixed line alone 1, and a fixed line together with a criteria 0.
UInt8 CriteriaListButtons(ObjectID dataSet, const SInt16* lines, SInt32 count) {
  bool fixed = false, criteriaLine = false;
  for (SInt32 i = 0; i < count; ++i) {
    if (lines[i] <= kFixedCriteriaItems) fixed = true;
    else criteriaLine = true;
  }
  UInt8 buttons = 0;
  if (criteriaLine && !fixed) buttons |= 2 | 4;
  if (count == 1) {
    const SInt16 line = lines[0];
    // A line below 1 fails the size test that follows, because the negative difference becomes a
    // huge size_t.
    const std::vector<ObjectID> criteria = SortCriteriaByName(dataSet);
    if (line >= 1 && line <= kFixedCriteriaItems) {
      buttons |= 1;
    } else if (size_t(line - kFixedCriteriaItems) <= criteria.size() &&
               HasCompiledCode(criteria[size_t(line - kFixedCriteriaItems - 1)])) {
      buttons |= 1;
    }
  }
  return buttons;
}

OMStatus ActOnCriteriaLines(ObjectID dataSet, SInt16 button, const SInt16* lines, SInt32 count) {
  /* Taken now: the deletions below shorten the list. */
  const std::vector<ObjectID> criteria = SortCriteriaByName(dataSet);
  // Runs parallel to lines. An entry stays 0 for a fixed line or one past the end, and Edit and
  // Delete skip such entries.
  std::vector<ObjectID> chosen(size_t(std::max<SInt32>(count, 0)), 0);
  for (SInt32 i = 0; i < count; ++i) {
    const SInt32 k = lines[i] - kFixedCriteriaItems;
    if (k >= 1 && size_t(k) <= criteria.size()) chosen[size_t(i)] = criteria[size_t(k - 1)];
  }
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 line = lines[i];
    const ObjectID c = chosen[size_t(i)];
    OMStatus status = kOMDone;
    if (button == kApplyButton) {
      if (line == kNoCriteriaItem) status = ClearCriteria(dataSet);
      else if (line == kNewCriteriaItem) status = NewCriteriaForDataSet(dataSet, kTCriteriaClass);
      else if (line == kNewNumberCriteriaLine) status = NewNumberCriteria(dataSet);
      else if (c != 0) status = EvaluateIntoInclusion(dataSet, c);
    } else if (button == kEditButton && c != 0) {
      ObjectID inclusion = 0;
      status = EnsureDataSetHasAnIncludeVar(dataSet, &inclusion);
      if (status == kOMDone) status = ExpressionOpenWindow(c, inclusion, dataSet, 0);
    } else if (button == kDeleteButton && c != 0 && OMValidObjectID(c)) {
      status = DeleteCriteria(dataSet, c);
    }
    // The first failure ends the run; lines handled before it stay done.
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus CriteriaListCommand(ObjectID dataSet) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  (void)SortCriteriaByName(dataSet);
  CriteriaListData data{dataSet, {}};
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  SInt16 ending = 0;
  gCriteriaList = &data;
  OMStatus status = GetNewCmdoDialog(dialog, kCriteriaListDialog, CriteriaListHandler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  OMDisposeObject(&dialog);
  gCriteriaList = nullptr;
  if (status != kOMDone) return status;
  // Any other ending, such as Cancel, leaves the data set alone even though a selection was
  // recorded.
  if (ending != kApplyButton && ending != kEditButton && ending != kDeleteButton) return kOMDone;
  return ActOnCriteriaLines(dataSet, ending, data.selected.data(), SInt32(data.selected.size()));
}
