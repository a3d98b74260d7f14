/*
** Stand-in for the dialog subsystem's services until the dialogs land: the
** switch between the standard and the alternate missing-value text, and the
** test for a key that cancels, the flash of a button a key stands for, and
** the events of other windows under a modal dialog.
*/
#ifndef NB_PENDING_DIALOGS_H
#define NB_PENDING_DIALOGS_H

#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"

extern "C" {

void UseAltMissingText(void);
void UseStdMissingText(void);
/* Command-period or Escape, pressed or repeating. */
Boolean IsCancelKeyEvent(const EventRecord* event);
/* Shows the button a key stands for: pressed, then released. */
void FlashButton(ControlHandle control);
/* Events of other windows while a modal dialog runs: the stand-in leaves
   them alone. */
void HandleBackgroundEventInModal(DialogPtr dialog, EventRecord* event);
}

#endif
