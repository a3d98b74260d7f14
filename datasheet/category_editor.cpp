/*
** The category dialogs: choosing a category for a column (with a new one
** made on the spot), editing one category's name and levels, and the list
** of a document's categories where they are edited and deleted.
**
** Each dialog runs modally, one at a time, so its handler finds what it
** works on in this file's state while the run lasts. The category lists
** are the list control's object lists (a heading per document, the
** categories by name); the levels list shows the category's rows.
*/
#include <algorithm>
#include <string>
#include <vector>

#include "cmdo_dialogs.h"
#include "data_column.h"
#include "datasheet_editing.h"
#include "layer_hooks.h"
#include "list_control.h"
#include "message_texts.h"
#include "modifier_keys.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/dialogs/dialogs.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "window_class.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kChooserDialog = 1008, kEditorDialog = 1009, kListDialog = 1015;
constexpr SInt16 kOK = 1, kCancel = 2;
/* The chooser's and the list dialog's items. */
constexpr SInt16 kChoose = 1, kNew = 2, kEdit = 1, kDelete = 2, kCategoriesList = 4;
/* The editor's items. */
constexpr SInt16 kAdd = 3, kChange = 4, kRemove = 5, kNameField = 6, kLevelField = 7, kLevelsList = 8;

constexpr SInt16 kNameTexts = 602, kDefaultLevelItem = 2, kNewCategoryItem = 4;
constexpr SInt16 kSheetCommands = 1022, kEditCategoryItem = 14;
constexpr SInt16 kRefusals = 1002, kCategoryInUseItem = 12;
constexpr SInt16 kStopAlert = 600;
// The most levels a category may hold. EditorOpened and AddLevel disable the Add button at this
// count, and DeleteLevel enables it again.
constexpr SInt32 kMaxLevels = 255;
// What EditCategory returns when the dialog itself ran without error but ended with something
// other than OK, so callers can treat it as not done.
constexpr OMStatus kCancelled = 5;
constexpr SInt16 kCategoryNotChanged = 1;

void Invalidate(ObjectID dialog, SInt16 item) {
  WindowPtr window = GetWindowPtrFromId(dialog);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (window == nullptr || state == nullptr) return;
  Rect r;
  DlgGetItemRect(state, item, &r);
  GrafPtr saved;
  GetPort(&saved);
  // InvalRect works on the current port and in its local coordinates, so the dialog's window is
  // made the port for this one call and the caller's port is put back.
  SetPort(window);
  InvalRect(&r);
  SetPort(saved);
}

/* One modal run of a dialog made for it and disposed after it. */
OMStatus RunDialog(SInt16 number, CmdoHandlerProc handler, SInt16* ending) {
  // The dialog object is disposed whether or not it could be built or run. Callers keep their run
  // state set until this returns, because a handler that finds no state skips its kCmdoDisposing
  // work.
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  OMStatus status = GetNewCmdoDialog(dialog, number, handler, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, ending);
  OMDisposeObject(&dialog);
  return status;
}

/* The categories of one document (0: of every open one but the program's
   own), the current one selected. An empty outline leaves an empty list.
   Until the first filling the list holds the dialog's own reference, which
   is no outline to dispose. */
void FillCategoryList(ObjectID dialog, ObjectID document, ObjectID current, bool refill) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kCategoriesList);
  if (list == nullptr) return;
  if (refill) (void)ObjectListDispose(list);
  // The selection is tried only after a successful filling and when a current category was given.
  // The item is redrawn in either case, so a list that was just emptied does not keep its old
  // picture.
  if (ObjectListFill(list, document, kTCategoryTypeVariableClass, kTrue) == noErr && current != 0) {
    ObjectListSelectObject(list, current);
  }
  Invalidate(dialog, kCategoriesList);
}

ObjectID SelectedCategory(ObjectID dialog) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kCategoriesList);
  const ObjectID chosen = list == nullptr ? 0 : ObjectID(ObjectListSelectedRefcon(list));
  // The selected line may be a document heading, whose object is no category. Such a line counts
  // as nothing selected and gives 0.
  return chosen != 0 && ItsACategoryVariable(chosen) ? chosen : 0;
}

/* ---- the chooser ---- */

struct ChooserRun {
  ObjectID document = 0;
  ObjectID current = 0;
  ObjectID chosen = 0;
  // Whether the Command key was down when New was hit; ChooseCategory passes it on to start the
  // new category from the variable's own levels.
  bool fromLevels = false;
};
// Points at the run on ChooseCategory's stack, and is nil when no chooser is running.
ChooserRun* gChooser = nullptr;

UInt8 ChooserHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  // Without a run there is nothing to work on: a button answers 0, which ends the dialog, and
  // other events answer 1, which lets it go on.
  if (gChooser == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: FillCategoryList(dialog, gChooser->document, gChooser->current, false); return 1;
    case kCmdoDisposing:
      (void)ObjectListDispose(GetItemListPtr(GetCmdoDialogStateHdl(dialog), kCategoriesList));
      return 1;
    case kCmdoButtonHit:
      if (item == kChoose) {
        gChooser->chosen = SelectedCategory(dialog);
        /* Nothing chosen: the dialog stays. */
        return gChooser->chosen == 0 ? 1 : 0;
      }
      // The key is read at the moment of the hit, since the category is made only after the dialog
      // has gone and the key may be up by then.
      if (item == kNew) gChooser->fromLevels = IsCommandKeyDown() != 0;
      return 0;
    default: return 1;
  }
}

/* ---- the editor ---- */

struct EditorRun {
  ObjectID category = 0;
};
// The category being edited. The functions below use it without a check; EditorHandler tests it
// first on their behalf.
EditorRun* gEditor = nullptr;

// A negative row count is taken as no levels, so the loops and the n + 1 of AddLevel start from a
// sound number.
SInt32 LevelCount(ObjectID category) { return std::max<SInt32>(GetVariableRowCount(category), 0); }

// Builds a proposed level name by putting the number into the resource text, in place, as its
// first parameter.
void DefaultLevelName(SInt32 level, StringPtr text) {
  Str255 number;
  GetIndString(text, kNameTexts, kDefaultLevelItem);
  NumToString(level, number);
  ParamTextInPlace(text, number, nullptr, nullptr, nullptr);
}

void ShowLevelText(ObjectID dialog, ConstStr255Param text) {
  (void)SetUserEnteredText(dialog, kLevelField, text);
  (void)DlgSelectEditText(dialog, kLevelField);
}

/* The levels list anew, line `selected` selected and shown. */
bool RebuildLevels(ObjectID dialog, SInt16 selected) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kLevelsList);
  if (list == nullptr || RowListInit(list, gEditor->category) != noErr) return false;
  SetListsSelectionMethod(list, true, false);
  if (selected >= 1 && selected <= list->lineCount) {
    SetListSelection(list, selected);
    PositionSelection(list, 1);
  }
  Invalidate(dialog, kLevelsList);
  return true;
}

// Lines count from 1 and stand for the level of the same number; 0 means that no line is selected.
SInt16 SelectedLevel(ObjectID dialog) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kLevelsList);
  return list == nullptr || GetListSelectCount(list) < 1 ? 0 : ListFirstSelected(list);
}

/* Another category of the same document with this name, case aside. */
bool NameTaken(ObjectID category, ConstStr255Param name) {
  UInt32 count = 0;
  Handle objects = nullptr;
  // The handle of object IDs belongs to this function, which disposes it after the search. Without
  // a handle the name counts as free.
  OMGetObjectsInDocument(OMGetObjectDocument(category), &count, &objects);
  if (objects == nullptr) return false;
  bool taken = false;
  for (UInt32 i = 0; i < count && !taken; ++i) {
    // The handle is dereferenced anew on each pass, so no pointer into its block is held across
    // the calls below, which might move memory.
    const ObjectID other = reinterpret_cast<const ObjectID*>(*objects)[i];
    if (other == category || !ItsACategoryVariable(other)) continue;
    Str255 otherName;
    GetVariableName(other, otherName);
    // Case is ignored but accents count: "Color" collides with "COLOR", while "resume" and
    // "résumé" are different names.
    taken = EqualString(name, otherName, kFalse, kTrue) != 0;
  }
  DisposeHandle(objects);
  return taken;
}

UInt8 EditorOpened(ObjectID dialog) {
  Str255 text;
  GetVariableName(gEditor->category, text);
  (void)SetUserEnteredText(dialog, kNameField, text);
  const SInt32 levels = LevelCount(gEditor->category);
  if (!RebuildLevels(dialog, 1)) return 0;
  if (levels >= 1 && GetCategoryValueText(gEditor->category, 1, text) == noErr) {
    ShowLevelText(dialog, text);
  } else {
    // With no first level to show, the field proposes the default name for level 1, ready to be
    // added.
    DefaultLevelName(1, text);
    ShowLevelText(dialog, text);
  }
  if (levels >= kMaxLevels) (void)SetCmdoItemDisabled(dialog, kAdd);
  return 1;
}

UInt8 AddLevel(ObjectID dialog) {
  const ObjectID category = gEditor->category;
  const SInt32 n = LevelCount(category) + 1;
  Str255 text;
  GetUserEnteredText(dialog, kLevelField, text);
  // Only codes shown with a stop alert answer true and refuse the text. A cautioned text, such as
  // one starting with a number, is alerted and then added all the same. Row n does not exist yet,
  // so the duplicate check covers all present levels.
  if (ShowCategoryError(LevelTextError(text, n, category))) return 1;
  if (n > kMaxLevels) {
    /* The button is disabled at the limit; a category never passes it. */
    (void)ShowCategoryError(kLevelTooMany);
    (void)SetCmdoItemDisabled(dialog, kAdd);
    return 1;
  }
  // The last permitted level is still added. With 254 levels n is 255: the alert tells that the
  // limit is reached, the button goes off, and the level is stored below.
  if (n == kMaxLevels) {
    (void)ShowCategoryError(kLevelTooMany);
    (void)SetCmdoItemDisabled(dialog, kAdd);
  }
  // The row must exist before its text can be stored, so the count grows first.
  OSErr status = SetVariableRowCount(category, n);
  if (status == noErr) status = SetCategoryValueText(category, SInt16(n), text);
  if (status != noErr) {
    // If the row was made but its text could not be stored, the row is taken away again, so no
    // level without a name stays behind.
    if (LevelCount(category) >= n) (void)SetVariableRowCount(category, n - 1);
    (void)ShowCategoryError(kCategoryNotChanged);
    return 1;
  }
  (void)RebuildLevels(dialog, SInt16(n));
  // Proposes the next name at once, so levels can be added one after another: after level 3 is
  // stored the field offers the default for 4.
  DefaultLevelName(n + 1, text);
  (void)SetUserEnteredText(dialog, kLevelField, text);
  (void)SetActiveDialogItem(dialog, kNameField);
  (void)SetActiveDialogItem(dialog, kLevelField);
  (void)DlgSelectEditText(dialog, kLevelField);
  return 1;
}

UInt8 ChangeLevel(ObjectID dialog) {
  const SInt16 n = SelectedLevel(dialog);
  if (n < 1) return 1;
  Str255 text;
  GetUserEnteredText(dialog, kLevelField, text);
  // Passing n leaves the level's own row out of the duplicate check, so storing its present text
  // again is not refused.
  if (ShowCategoryError(LevelTextError(text, n, gEditor->category))) return 1;
  if (SetCategoryValueText(gEditor->category, n, text) != noErr) {
    (void)ShowCategoryError(kCategoryNotChanged);
    return 1;
  }
  (void)RebuildLevels(dialog, n);
  return 1;
}

UInt8 DeleteLevel(ObjectID dialog) {
  const ObjectID category = gEditor->category;
  const SInt16 n = SelectedLevel(dialog);
  const SInt32 levels = LevelCount(category);
  if (n < 1 || n > levels) return 1;
  OSErr status = noErr;
  // Closes the gap by moving each later text down one row, then drops the last row. Removing level
  // 2 of A, B, C, D copies C to row 2 and D to row 3, and the count becomes 3.
  for (SInt32 k = n; k < levels && status == noErr; ++k) {
    Str255 text;
    status = GetCategoryValueText(category, SInt16(k + 1), text);
    if (status == noErr) status = SetCategoryValueText(category, SInt16(k), text);
  }
  if (status == noErr) status = SetVariableRowCount(category, levels - 1);
  if (status != noErr) {
    (void)ShowCategoryError(kCategoryNotChanged);
    return 1;
  }
  // The count here is the one before the deletion, so going from 255 to 254 makes Add available
  // again.
  if (levels >= kMaxLevels) (void)SetCmdoItemEnabled(dialog, kAdd);
  (void)RebuildLevels(dialog, 1);
  return 1;
}

// Answers 1 to keep the dialog open and 0 to let it close. The name is stored last, after the
// checks, so a refused OK leaves the old name in place; the levels were already stored as they
// were edited.
UInt8 ConfirmEditor(ObjectID dialog) {
  Str255 name;
  GetUserEnteredText(dialog, kNameField, name);
  if (NameTaken(gEditor->category, name)) {
    (void)ShowCategoryError(kCategoryNameInUse);
    (void)SetActiveDialogItem(dialog, kNameField);
    (void)DlgSelectEditText(dialog, kNameField);
    return 1;
  }
  if (LevelCount(gEditor->category) == 0) {
    (void)ShowCategoryError(kCategoryNoLevels);
    return 1;
  }
  if (SetVariableName(gEditor->category, name) != noErr) {
    (void)ShowCategoryError(kCategoryNotChanged);
    return 1;
  }
  return 0;
}

UInt8 EditorHandler(SInt16 event, intptr_t item, CmdoDialogState, ObjectID dialog) {
  if (gEditor == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: return EditorOpened(dialog);
    case kCmdoItemHit:
      // Selecting a level copies its text to the field, where Change can then store an altered
      // text to that same line.
      if (item == kLevelsList) {
        const SInt16 n = SelectedLevel(dialog);
        Str255 text;
        if (n >= 1 && GetCategoryValueText(gEditor->category, n, text) == noErr) ShowLevelText(dialog, text);
      }
      return 1;
    case kCmdoButtonHit:
      switch (item) {
        case kOK: return ConfirmEditor(dialog);
        case kAdd: return AddLevel(dialog);
        case kChange: return ChangeLevel(dialog);
        case kRemove: return DeleteLevel(dialog);
        // Cancel ends the dialog here without undoing anything; EditCategory puts the category
        // back afterwards.
        default: return 0;
      }
    default: return 1;
  }
}

/* The name and levels as they were, put back on Cancel when the editor
   works inside a transaction it does not own. */
struct SavedCategory {
  Str255 name = {0};
  // The level texts without their length bytes; index 0 holds level 1.
  std::vector<std::string> levels;
};

// A text that cannot be read fails the whole copy, and EditCategory then returns before the dialog
// opens, as a Cancel could not be honoured.
OSErr Save(ObjectID category, SavedCategory* saved) {
  GetVariableName(category, saved->name);
  const SInt32 levels = LevelCount(category);
  for (SInt32 k = 1; k <= levels; ++k) {
    Str255 text;
    const OSErr status = GetCategoryValueText(category, SInt16(k), text);
    if (status != noErr) return status;
    saved->levels.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  return noErr;
}

void Restore(ObjectID category, const SavedCategory& saved) {
  (void)SetVariableName(category, saved.name);
  (void)SetVariableRowCount(category, SInt32(saved.levels.size()));
  // The row count was put back first, so each saved level has its row and added rows are gone:
  // with 3 saved and 5 present, two are cut before the three texts are written. Each size fits the
  // length byte because it came from a Str255.
  for (size_t k = 0; k < saved.levels.size(); ++k) {
    Str255 text;
    text[0] = UInt8(saved.levels[k].size());
    BlockMoveData(saved.levels[k].data(), text + 1, text[0]);
    (void)SetCategoryValueText(category, SInt16(k + 1), text);
  }
}

// Ends the editor's own transaction and either hands it to the document or rolls it back.
void CloseOwnTransaction(ObjectID category, ObjectID transaction, bool keep) {
  if (OMReturnTopTransaction() == transaction) (void)OMEndTransaction(transaction);
  if (keep) {
    const ObjectID document = OMGetObjectDocument(category);
    // Once the document has accepted the transaction it must not be disposed here, hence the early
    // return. If there is no document or it refuses, the transaction is disposed below and the
    // edits stay.
    if (document != 0 && SetDocumentsTransaction(document, transaction) == kOMDone) return;
  } else {
    ObjectID redo = 0;
    (void)OMUndoTransaction(transaction, &redo);
    // Undoing yields a transaction for redo. A cancelled edit is not to be redone, so it is
    // disposed along with the undone one.
    if (redo != 0 && OMValidObjectID(redo)) OMDisposeObject(&redo);
  }
  if (OMValidObjectID(transaction)) OMDisposeObject(&transaction);
}

}  // namespace

extern "C" OMStatus EditCategory(ObjectID category) {
  if (!ItsACategoryVariable(category)) return paramErr;
  ObjectID own = 0;
  SavedCategory saved;
  // The editor writes changes straight into the category, so Cancel needs a way back. With no
  // transaction open it starts one to undo; inside someone else's, which it must not undo, it
  // keeps a copy instead.
  if (OMReturnTopTransaction() == 0) {
    Str255 name;
    GetIndString(name, kSheetCommands, kEditCategoryItem);
    const OMStatus begun = OMBeginTransaction(name, &own);
    if (begun != kOMDone) return begun;
  } else if (const OSErr status = Save(category, &saved); status != noErr) {
    return status;
  }
  EditorRun run{category};
  // The former pointer is kept and put back after the run, so a nested edit would not leave the
  // outer one without its state.
  EditorRun* outer = gEditor;
  gEditor = &run;
  SInt16 ending = 0;
  const OMStatus status = RunDialog(kEditorDialog, EditorHandler, &ending);
  gEditor = outer;
  const bool confirmed = status == kOMDone && ending == kOK;
  if (own != 0) {
    CloseOwnTransaction(category, own, confirmed);
  } else if (!confirmed) {
    Restore(category, saved);
  }
  // A finished but unconfirmed run gives kCancelled; a dialog that failed to open or run gives its
  // own error.
  return confirmed ? kOMDone : status == kOMDone ? kCancelled : status;
}

extern "C" ObjectID NewCategoryForVariable(ObjectID variable, Boolean fromLevels) {
  Str255 name, variableName;
  GetIndString(name, kNameTexts, kNewCategoryItem);
  GetVariableName(variable, variableName);
  ParamTextInPlace(name, variableName, nullptr, nullptr, nullptr);
  ObjectID category = 0;
  // Making the category from the variable's levels is tried first when asked for. If that fails,
  // an empty category with the name built above is made, and the user adds the levels in the
  // editor.
  if (fromLevels && MakeCategoryFromLevels(variable, kAllRows, &category) != noErr) category = 0;
  if (category == 0 && CreateCategoryVariable(OMGetObjectDocument(variable), name, 0, &category) != noErr) {
    return 0;
  }
  if (category == 0) return 0;
  if (EditCategory(category) != kOMDone) {
    // The category was made only for this edit, so it is removed when the edit is cancelled or
    // fails. EditCategory's rollback covers its own transaction, which began after the category
    // was made.
    if (OMValidObjectID(category)) OMDisposeObject(&category);
    return 0;
  }
  return category;
}

// Returns the chosen or newly made category, or 0 on Cancel and on failure. A new category is made
// after the chooser has closed, so the editor does not run on top of it.
extern "C" ObjectID ChooseCategory(ObjectID document, ObjectID variable, ObjectID current) {
  ChooserRun run;
  run.document = document;
  run.current = current;
  ChooserRun* outer = gChooser;
  gChooser = &run;
  SInt16 ending = 0;
  const OMStatus status = RunDialog(kChooserDialog, ChooserHandler, &ending);
  gChooser = outer;
  if (status != kOMDone) return 0;
  if (ending == kChoose) return run.chosen;
  if (ending == kNew) return NewCategoryForVariable(variable, run.fromLevels ? kTrue : kFalse);
  return 0;
}

namespace {

struct ListRun {
  ObjectID document = 0;
  // Cleared before each run of the dialog and set by the button that ends it.
  ObjectID selected = 0;
};
ListRun* gList = nullptr;

UInt8 ListHandler(SInt16 event, intptr_t, CmdoDialogState, ObjectID dialog) {
  if (gList == nullptr) return event == kCmdoButtonHit ? 0 : 1;
  switch (event) {
    case kCmdoBuilt: FillCategoryList(dialog, gList->document, 0, false); return 1;
    case kCmdoDisposing:
      (void)ObjectListDispose(GetItemListPtr(GetCmdoDialogStateHdl(dialog), kCategoriesList));
      return 1;
    // Each button ends the run after noting the selection; the loop in EditCategoryList acts on it
    // and runs the same dialog again.
    case kCmdoButtonHit: gList->selected = SelectedCategory(dialog); return 0;
    default: return 1;
  }
}

void DeleteUnlessUsed(ObjectID dialog, ObjectID category) {
  UInt32 count = 0;
  Handle dependents = nullptr;
  OMReturnObjectDependents(category, &count, &dependents);
  // Only the number of dependents matters, so their list is released at once, before either
  // outcome.
  if (dependents != nullptr) DisposeHandle(dependents);
  if (count > 0) {
    Str255 text;
    GetIndString(text, kRefusals, kCategoryInUseItem);
    const unsigned char empty[1] = {0};
    ParamText(text, empty, empty, empty);
    (void)nbhooks::StopAlert(kStopAlert);
    return;
  }
  OMDisposeObject(&category);
  // The list still shows the disposed category, so it is built anew, with nothing selected.
  FillCategoryList(dialog, gList->document, 0, true);
}

}  // namespace

extern "C" OMStatus EditCategoryList(ObjectID window, ObjectID document) {
  Str255 name;
  GetIndString(name, kSheetCommands, kEditCategoryItem);
  // One window transaction spans all edits and deletions made while the list is open; a nonzero
  // answer means it did not begin, and nothing is opened.
  if (const SInt16 begun = BeginWindowTransaction(window, name)) return begun;
  ListRun run;
  run.document = document;
  ListRun* outer = gList;
  gList = &run;
  // Unlike RunDialog, one dialog object serves several modal runs, so the list stays up between
  // edits.
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  OMStatus status = dialog == 0 ? OMStatus(memFullErr) : GetNewCmdoDialog(dialog, kListDialog, ListHandler, 0);
  while (status == kOMDone) {
    /* A run that nothing ends reports no item, not the last run's. */
    if (CmdoDialogState state = GetCmdoDialogStateHdl(dialog)) (*state)->endingItem = 0;
    SInt16 ending = 0;
    run.selected = 0;
    status = DoModalCmdoDialog(dialog, &ending);
    if (status != kOMDone || (ending != kEdit && ending != kDelete)) break;
    // Edit or Delete with no category selected does nothing but run the dialog again.
    if (run.selected == 0) continue;
    if (ending == kEdit) {
      // The edit may have changed the name, and with it the place in the list, so the list is
      // refilled with the category selected. A cancelled edit leaves the list as it is.
      if (EditCategory(run.selected) == kOMDone) FillCategoryList(dialog, document, run.selected, true);
    } else {
      DeleteUnlessUsed(dialog, run.selected);
    }
  }
  // The dialog goes before gList is put back, because ListHandler needs the run to release the
  // list on kCmdoDisposing.
  if (dialog != 0) OMDisposeObject(&dialog);
  gList = outer;
  (void)EndWindowTransaction(window);
  return status;
}

/* The Data menu's Edit List: the list a window's object keeps, which for
   the windows of a data set (the sheet and its formula windows) is the
   categories of its document. Other objects keep no list. */
extern "C" OMStatus RunEditListDialog(ObjectID object) {
  if (object == 0 || !OMValidObjectID(object)) return kOMInvalidObject;
  // An object of neither class gets kOMNotHandled, which keeps it apart from the error for an
  // invalid object.
  if (!OMIsMemberOf(object, kTDataSetClass) && !OMIsMemberOf(object, kTExpressionWindowClass)) return kOMNotHandled;
  return EditCategoryList(object, OMGetObjectDocument(object));
}
