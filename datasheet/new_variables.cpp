/*
** The Data menu's New Variables: a dialog asks how many empty columns to
** add and of which kind (the attribute rows' type, format, flavour and
** decimal places, tried out on a template column), then the columns are
** made with the data set's row count and added before the input column in
** one undoable window transaction.
*/
#include <vector>

#include "cmdo_dialogs.h"
#include "datasheet_naming.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_types.h"
#include "datasheet_attributes.h"
#include "datasheet_editing.h"
#include "datasheet_window.h"
#include "hints.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kNewVariablesDialog = 1023, kNewVariablesTexts = 1023;
constexpr SInt16 kFailedItem = 2;
constexpr SInt16 kSheetCommands = 1022, kNewColumnItem = 5;
constexpr SInt16 kBusyTexts = 1500, kBusyItem = 11;
constexpr SInt16 kCreateItem = 1, kCountItem = 3;
constexpr SInt16 kFirstPopUp = 4, kPopUpCount = 4;
// The index is the dialog item less kFirstPopUp, so items 4 to 7 stand for the type, format,
// flavour and digits rows in this order.
constexpr SInt32 kPopUpRows[kPopUpCount] = {kAttrTypeRow, kAttrFormatRow, kAttrFlavorRow, kAttrDigitsRow};
constexpr OMStatus kBusy = 9, kCancelled = 5;
constexpr SInt16 kDialogOpened = 1, kItemChanged = 10, kButtonHit = 13;
constexpr SInt32 kBeforeInputColumn = -2;

// Holds plain ids and owns nothing: NewVariablesCommand disposes its own template, while a column
// given to SetNewVariablesHandlerColumn is not disposed here.
struct NewVariablesRun {
  ObjectID dataSet = 0;
  ObjectID templ = 0;
};

/* The dialog is modal: one run at a time. */
NewVariablesRun* gRun = nullptr;

// Items count from 1, so item 4 reads items[3]. A missing state, entry or menu gives 0, which
// RefreshPopUps takes as a mismatch and so installs the row's menu.
SInt16 MenuIdOf(CmdoDialogState state, SInt16 item) {
  if (state == nullptr || *state == nullptr || size_t(item) > (*state)->items.size()) return 0;
  MenuHandle menu = (*state)->items[size_t(item - 1)].menu;
  return menu == nullptr ? 0 : (**menu).menuID;
}

/* Each pop-up shows its attribute row's menu and the template's current
   item; a row without a current value is disabled. */
void RefreshPopUps(ObjectID dialog, bool opening) {
  for (SInt16 k = 0; k < kPopUpCount; ++k) {
    const SInt16 item = SInt16(kFirstPopUp + k);
    SInt16 menuID = 0, current = 0;
    GetAttributeMenu(gRun->templ, kPopUpRows[k], &menuID, &current);
    if (menuID != 0 && (opening || MenuIdOf(GetCmdoDialogStateHdl(dialog), item) != menuID)) {
      /* The dialog owns its pop-up menus; the application's stay put. */
      MenuHandle source = GetMenu(menuID);
      // The copy keeps the source's menu ID. MenuIdOf can therefore compare it with the row's menu
      // later, and the handler can pass it on as part of the choice.
      MenuHandle copy = source == nullptr ? nullptr : NewMenu(menuID, (**source).menuData);
      if (copy != nullptr) {
        CopyMenu(source, copy);
        (void)DlgSetItemMenu(dialog, item, copy);
      }
    }
    if (menuID != 0 && current != 0) (void)DlgSetPopUp(dialog, item, current);
    (void)DlgSetEnableState(dialog, item, current != 0 ? 1 : 0);
  }
}

void Hint(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  if (text[0] > 0) DisplayAlertHint(text[0], text + 1);
}

// The column is created in the data set's document but not added to the data set. The caller must
// dispose it; 0 means it could not be made.
ObjectID MakeTemplate(ObjectID dataSet) {
  ObjectID v = OMNewObject(kTDataVariableClass, OMGetObjectDocument(dataSet));
  if (v != 0) SetVariableAttributeFields(v, kExtendedType, 0, kAppearanceContinuous, NewColumnDigits(), 0);
  return v;
}

/* count columns like the template, before the input column. */
OMStatus AddColumnsLike(ObjectID dataSet, ObjectID templ, SInt16 count, ConstStr255Param transaction) {
  VariableAttributes a{};
  qimGetVariableAttributes(templ, &a);
  const SInt32 rows = GetDataSetRowCount(dataSet);
  OMStatus status = BeginWindowTransaction(dataSet, transaction);
  if (status != kOMDone) return status;
  std::vector<ObjectID> made;
  for (SInt16 i = 0; i < count && status == kOMDone; ++i) {
    ObjectID v = OMNewObject(kTDataVariableClass, OMGetObjectDocument(dataSet));
    if (v == 0) {
      status = kOMNoMemory;
      break;
    }
    // Listed before its attributes are set, so the failure path below finds it even when one of
    // the next steps fails.
    made.push_back(v);
    status = qimSetVariableAttributes(v, &a);
    // A Pascal string of length 0: the width is the default for a column that has no name yet.
    const unsigned char unnamed[1] = {0};
    if (status == kOMDone) status = SetVariableWidth(v, UInt16(DefaultColumnWidth(unnamed)));
    if (status == kOMDone) status = SetVariableRowCount(v, rows);
  }
  // The list is built only when every column was made, so a run that fails at the third of five
  // columns adds none of them.
  Handle ids = status == kOMDone ? NewHandle(Size(made.size() * sizeof(ObjectID))) : nullptr;
  if (status == kOMDone && ids == nullptr) status = kOMNoMemory;
  if (status == kOMDone) {
    for (size_t i = 0; i < made.size(); ++i) reinterpret_cast<ObjectID*>(*ids)[i] = made[i];
    status = TackVariablesOntoDataSet(dataSet, SInt32(made.size()), ids, kBeforeInputColumn);
  }
  if (ids != nullptr) DisposeHandle(ids);
  if (status != kOMDone) {
    // Only columns the data set did not take (index 0) are disposed here; those that joined are
    // left to the undo. The test comes first, while the data set can still tell them apart.
    for (ObjectID& v : made) {
      if (OMValidObjectID(v) && GetColumnIndexFromId(dataSet, v) == 0) OMDisposeObject(&v);
    }
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
    return status;
  }
  (void)EndWindowTransaction(dataSet);
  return kOMDone;
}

}  // namespace

/* A column dialog's run: the handler works on that column in place of a
   template. */
namespace {
// Kept outside any function because gRun goes on pointing at it after SetNewVariablesHandlerColumn
// returns.
NewVariablesRun gColumnRun;
}  // namespace

// Passing 0 for either id clears gRun, after which the handler ignores its events.
void SetNewVariablesHandlerColumn(ObjectID dataSet, ObjectID column) {
  gColumnRun = NewVariablesRun{dataSet, column};
  gRun = dataSet != 0 && column != 0 ? &gColumnRun : nullptr;
}

UInt8 NewVariablesDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog) {
  if (gRun == nullptr) return 0;
  switch (event) {
    case kDialogOpened: RefreshPopUps(dialog, true); return 1;
    case kItemChanged: {
      if (item < kFirstPopUp || item >= kFirstPopUp + kPopUpCount) return 1;
      const SInt32 row = kPopUpRows[item - kFirstPopUp];
      AttributeChoices choices{};
      // Only the changed row is filled in and the others stay zero. A change in item 5 gives row
      // kAttrFormatRow, stored at its distance from kAttrTypeRow.
      choices.rows[row - kAttrTypeRow] = {UInt16(MenuIdOf(state, SInt16(item))),
                                          UInt16(DlgGetPopUp(state, SInt16(item)))};
      if (ApplyAttributeChoices(gRun->dataSet, gRun->templ, choices, false) == kOMDone) {
        /* Trying a kind out on the template is not a step to undo. */
        ForgetWindowUndo(gRun->dataSet);
      }
      // Runs even when the choice was refused, so the pop-ups show what the template really holds;
      // one row's change may also alter another row's menu.
      RefreshPopUps(dialog, false);
      return 1;
    }
    case kButtonHit: return 0;
    default: return 1;
  }
}

extern "C" OMStatus NewVariablesCommand(ObjectID dataSet) {
  if (!OMIsMemberOf(dataSet, kTDataSetClass)) return 3;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  NewVariablesRun run{dataSet, MakeTemplate(dataSet)};
  OMStatus status = kOMDone;
  if (dialog == 0 || run.templ == 0) status = kOMNoMemory;
  NewVariablesRun* saved = gRun;
  // Set before the dialog is created, so the handler has a run from its first event. The run is a
  // local, so gRun must be put back before this function returns.
  gRun = &run;
  if (status == kOMDone) status = GetNewCmdoDialog(dialog, kNewVariablesDialog, NewVariablesDialogHandler, 0);
  SInt16 count = 0;
  if (status == kOMDone) {
    SInt16 ending = 0;
    status = DoModalCmdoDialog(dialog, &ending);
    if (status == kOMDone && ending != kCreateItem) status = kCancelled;
    // No number, or one below 1, ends like Cancel: entering 0 adds nothing and shows no hint.
    if (status == kOMDone && (!GetUserEnteredInteger(dialog, kCountItem, &count) || count < 1)) status = kCancelled;
  }
  gRun = saved;
  if (status == kOMDone) {
    SetCursor(&WatchCursor);
    Str255 name;
    OMGetNameString(dialog, name);
    if (name[0] == 0) GetIndString(name, kSheetCommands, kNewColumnItem);
    status = AddColumnsLike(dataSet, run.templ, count, name);
    InitCursor();
    if (status == kOMDone) {
      const SInt32 last = GetDataSetColumnCount(dataSet) - 1;
      // A data set without an open window still gets its columns; only the scrolling is skipped.
      if (DataSetWindow* w = FindDataSetWindow(dataSet); w != nullptr && w->port != nullptr) {
        ScrollPaneToCell(w, w->g.activePane, last, 1);
      }
    }
  }
  // Both objects are needed until here: the dialog's name titles the transaction and the template
  // supplies the attributes.
  if (run.templ != 0) OMDisposeObject(&run.templ);
  if (dialog != 0) OMDisposeObject(&dialog);
  if (status != kOMDone && status != kCancelled) Hint(status == kBusy ? kBusyTexts : kNewVariablesTexts,
                                                      status == kBusy ? kBusyItem : kFailedItem);
  return status;
}
