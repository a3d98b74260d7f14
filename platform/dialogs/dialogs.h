/*
** Dialog Manager, as far as the program uses it: alerts from 'ALRT' and
** 'DITL' resources with their ParamText substitutions, run in a modal loop
** of their own that hands every event to the caller's filter first.
**
** Every other dialog of the program is a window of its own with controls
** (its modal loop, items and keys are the program's), so GetNewDialog,
** ModalDialog and DialogSelect are not offered.
**
** 'ALRT': rect (8 bytes), DITL id (i16), stages (u16; stage 1 in the low
** nibble, stage 4 in the high one; per nibble bit 3 makes item 2 the
** default instead of item 1, bit 2 shows the alert, bits 0-1 the beeps).
** 'DITL': count - 1 (i16), then per item 4 reserved bytes, rect, type
** byte (bit 7 = disabled) and a length byte with that many bytes of data,
** padded to an even length. Both are checked against the resource's size;
** an alert whose resources are missing or damaged answers -1.
*/
#ifndef NB_PLATFORM_DIALOGS_DIALOGS_H
#define NB_PLATFORM_DIALOGS_DIALOGS_H

#include "platform/events/events.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* The record of an alert's window; the window comes first, so a DialogPtr
   is a WindowPtr. */
struct DialogRecord {
  WindowRecord window;
  Handle items; /* the alert's 'DITL' copy */
  Handle textH;
  SInt16 editField;
  SInt16 editOpen;
  SInt16 aDefItem; /* the default item, 1 or 2 */
};
typedef WindowPtr DialogPtr;
typedef DialogRecord* DialogPeek;

/* Item types of a 'DITL'. */
enum : SInt16 {
  userItem = 0,
  ctrlItem = 4,
  btnCtrl = 0,
  chkCtrl = 1,
  radCtrl = 2,
  resCtrl = 3,
  statText = 8,
  editText = 16,
  iconItem = 32,
  picItem = 64,
  itemDisable = 128,
};
/* Alert icons. */
enum : SInt16 { kStopIcon = 0, kNoteIcon = 1, kCautionIcon = 2 };

/* A modal filter: true when it handled the event, with *itemHit set to
   the item that ends the alert (an item below 1 keeps it running). */
typedef Boolean (*ModalFilterProcPtr)(DialogPtr theDialog, EventRecord* theEvent, SInt16* itemHit);

extern "C" {

/* There is no resume procedure; the argument is ignored. */
void InitDialogs(void* resumeProc);
/* ^0..^3 of the alerts that follow; a nil text leaves that one as it is. */
void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3);

/* Runs the alert and answers the item hit; -1 when the alert is not shown
   at this stage or its resources are missing or damaged. */
SInt16 Alert(SInt16 alertID, ModalFilterProcPtr filterProc);
SInt16 StopAlert(SInt16 alertID, ModalFilterProcPtr filterProc);
SInt16 NoteAlert(SInt16 alertID, ModalFilterProcPtr filterProc);
SInt16 CautionAlert(SInt16 alertID, ModalFilterProcPtr filterProc);
void ResetAlertStage(void);

/* Type, handle (the control for control items, nil otherwise) and
   rectangle of an item of a running alert; type 0 and nil for an item the
   alert lacks. */
void GetDialogItem(DialogPtr theDialog, SInt16 itemNo, SInt16* itemType, Handle* item, Rect* box);
/* The text of a static or edit text item, after substitution. */
void GetDialogItemText(DialogPtr theDialog, SInt16 itemNo, Str255 text);
SInt16 CountDITL(DialogPtr theDialog);
}

/* Layer calls. */
/* Text n (0..3) last given to ParamText; empty for another n. */
void PlatformParamText(SInt16 index, Str255 text);
/* The alert being shown, nil when none (for tests and filters). */
DialogPtr PlatformFrontAlert(void);

#endif
