/*
** Stand-in for the dialog subsystem's services until the dialogs land: the
** switch between the standard and the alternate missing-value text, and the
** test for a key that cancels.
*/
#ifndef NB_PENDING_DIALOGS_H
#define NB_PENDING_DIALOGS_H

#include "platform/events/events.h"

extern "C" {

void UseAltMissingText(void);
void UseStdMissingText(void);
/* Command-period or Escape, pressed or repeating. */
Boolean IsCancelKeyEvent(const EventRecord* event);
}

#endif
