/*
** Rows inserted at a row boundary of the sheet: the user says how many in
** a small dialog, and that many empty rows go below the boundary's row in
** one undoable window transaction. A cancelled dialog or any failure
** leaves the data set as it was and nothing to undo.
*/
#include "cmdo_dialogs.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_editing.h"
#include "om_classes.h"
#include "platform/cursors/cursors.h"
#include "platform/resources/resource_manager.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kInsertRowsDialog = 1026;
constexpr SInt16 kInsertItem = 1, kCountItem = 3;
constexpr SInt16 kSheetCommands = 1022, kNewRowsItem = 4;
constexpr OMStatus kCancelled = 5, kRowOutOfRange = 206;

/* The count is read after the run; a failed number check keeps the dialog
   open on its own, so every button may close it. */
UInt8 InsertRowsHandler(SInt16 event, intptr_t, CmdoDialogState, ObjectID) {
  return event == kCmdoButtonHit ? 0 : 1;
}

}  // namespace

extern "C" OMStatus AskRowsToInsert(ObjectID dataSet, SInt32* count) {
  (void)dataSet;
  if (count == nullptr) return paramErr;
  *count = 0;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return memFullErr;
  OMStatus status = GetNewCmdoDialog(dialog, kInsertRowsDialog, InsertRowsHandler, 0);
  SInt16 ending = 0;
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
  if (status == kOMDone && ending != kInsertItem) status = kCancelled;
  if (status == kOMDone) {
    SInt32 n = 0;
    *count = GetUserEnteredLong(dialog, kCountItem, &n) ? n : 1;
    /* The field's own check asks for at least one; a count that still is
       not one inserts nothing rather than removing rows. */
    if (*count < 1) status = kCancelled;
  }
  OMDisposeObject(&dialog);
  return status;
}

extern "C" OMStatus InsertRowsAt(ObjectID dataSet, SInt32 row) {
  if (ReturnDataSetPtr(dataSet) == nullptr) return paramErr;
  if (row < 0 || row > GetDataSetRowCount(dataSet)) return kRowOutOfRange;
  SetCursor(&WatchCursor);
  Str255 name;
  GetIndString(name, kSheetCommands, kNewRowsItem);
  OMStatus status = BeginWindowTransaction(dataSet, name);
  if (status != kOMDone) {
    InitCursor();
    return status;
  }
  status = SetDataSetSelection(dataSet, 0);
  SInt32 count = 0;
  if (status == kOMDone) status = AskRowsToInsert(dataSet, &count);
  if (status == kOMDone) status = InsertRowsIntoDataSet(dataSet, count, row);
  if (status != kOMDone) {
    UndoWindowTransaction(dataSet);
    ForgetWindowUndo(dataSet);
  } else {
    (void)EndWindowTransaction(dataSet);
  }
  InitCursor();
  return status;
}
