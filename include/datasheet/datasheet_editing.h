/*
** Editing a data set sheet from its menus: the Edit commands on the
** current selection (cut, copy, paste, paste transposed, clear, delete),
** which exchange whole variables with the application clipboard; the
** selection's permission queries the menus ask; New Variables; and the
** dialogs that choose and edit categories.
*/
#ifndef NB_INCLUDE_DATASHEET_EDITING_H
#define NB_INCLUDE_DATASHEET_EDITING_H

#include "cmdo_dialogs.h"
#include "data_set.h"
#include "om.h"

/* Statuses of the Edit commands besides the general ones and the data
   set's row and column limits. */
enum : OMStatus {
  kClipboardEmptyErr = 207,     /* nothing on the clipboard to paste */
  kColumnsKeptErr = 208,        /* whole columns that may not be removed */
};

/* Codes of the level-text check and of category errors (STR# 1011). */
enum : SInt16 {
  kLevelOk = 0,
  kCategoryNameInUse = 2,
  kLevelEmpty = 3,
  kLevelIsMissingSymbol = 4,
  kLevelDuplicate = 5,
  kLevelTooMany = 6,
  kLevelStartsWithNumber = 8,
  kLevelNotAName = 9,
  kCategoryNoLevels = 10,
};

extern "C" {

/* The selection's permissions (2387-2390); false on any failure. */
Boolean SelectionCanEdit(ObjectID selection);
Boolean SelectionCanCopy(ObjectID selection);
Boolean SelectionCanDelete(ObjectID selection);
Boolean SelectionCanChangeInclusion(ObjectID selection);

/* The Edit commands of a plain data selection. Each command that changes
   data runs in one undoable window transaction, undone and forgotten on a
   failure; failures are reported (ReportDataSetEditError) and returned. */
OMStatus DataSelectionCutRows(ObjectID selection, ObjectID clipboard);
OMStatus DataSelectionCut(ObjectID selection, ObjectID clipboard);
OMStatus DataSelectionCopy(ObjectID selection, ObjectID clipboard);
OMStatus DataSelectionPaste(ObjectID selection, ObjectID clipboard, Boolean transpose);
OMStatus DataSelectionClear(ObjectID selection);
/* Window codes 409-412: the data set's selection (an in-place editor for
   its text) cuts, copies, pastes or clears with the application clipboard. */
OMStatus DataSetCutToClipboard(ObjectID dataSet);
OMStatus DataSetCopyToClipboard(ObjectID dataSet);
OMStatus DataSetPasteFromClipboard(ObjectID dataSet);
OMStatus DataSetClearSelection(ObjectID dataSet);
/* Cells that are not whole columns or rows are cleared instead (answer 0). */
OMStatus DataSelectionDelete(ObjectID selection);
/* Shows a failed edit's text as an alert hint; 5 (cancelled) and 102 show
   nothing. */
void ReportDataSetEditError(OMStatus status);

/* The Data menu's New Variables: empty columns of one chosen kind. */
OMStatus NewVariablesCommand(ObjectID dataSet);

/* The category chooser over one document (0: every open one); the chosen
   or newly made category, 0 for none. */
ObjectID ChooseCategory(ObjectID document, ObjectID variable, ObjectID current);
/* A new category named after the variable, from its levels when asked,
   edited; 0 when the editing was cancelled. */
ObjectID NewCategoryForVariable(ObjectID variable, Boolean fromLevels);
/* 0 after OK, 5 after Cancel (the category as it was). */
OMStatus EditCategory(ObjectID category);
/* The categories of a document, edited and deleted in one transaction of
   the window. */
OMStatus EditCategoryList(ObjectID window, ObjectID document);
/* The Data menu's Edit List for a window's object (a data set or one of
   its formula windows): the categories of its document. */
OMStatus RunEditListDialog(ObjectID object);
/* 0, or the code refusing or questioning `text` as level `level`. */
SInt16 LevelTextError(ConstStr255Param text, SInt32 level, ObjectID category);
/* Shows the code's alert; true when the operation must stop. */
Boolean ShowCategoryError(SInt16 code);

/* Empty rows below `row` (0: above the first), as many as the user asks,
   in one undoable window transaction: 0; 206 for a row outside 0..row
   count; 5 when the dialog was cancelled; a failure's status, with the
   transaction undone and forgotten. */
OMStatus InsertRowsAt(ObjectID dataSet, SInt32 row);
/* The count dialog ('DCmd' 1026): 0 with the count (at least 1), 5 when
   cancelled. */
OMStatus AskRowsToInsert(ObjectID dataSet, SInt32* count);
}

/* What a data set answers the clipboard for the columns it put there
   (class messages): the kinds it offers (2100: a list of variables and
   text, text preferred), the columns written as text to a stream (2101,
   kind 2; other kinds answer 3) and the preview the clipboard window draws
   in the current port (2102). */
struct DataSetClipboardKindsMessage {
  OMMessage header;
  UInt32 count;
  Handle ids;
  UInt8 kinds;     /* out: bit k for kind k */
  UInt32 preferred; /* out */
};
struct DataSetClipboardWriteMessage {
  OMMessage header;
  UInt32 kind;
  UInt32 count;
  Handle ids;
  ObjectID stream;
};
struct DataSetClipboardDrawMessage {
  OMMessage header;
  Rect rect;
  UInt32 count;
  Handle ids;
};
OMStatus DataSetClipboardKinds(OMMessage* m);
OMStatus DataSetClipboardWrite(OMMessage* m);
OMStatus DrawColumnsForClipboard(OMMessage* m);

/* The New Variables dialog's handler, shared with dialogs that change one
   column's attributes while they run (items 4 to 7: the type, format,
   flavour and decimal places pop-ups): name the data set and column before
   the dialog is built and 0, 0 after it ends. */
UInt8 NewVariablesDialogHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog);
void SetNewVariablesHandlerColumn(ObjectID dataSet, ObjectID column);

#endif
