/*
** Stand-ins for the named preferences, until the preferences file is built:
** whether the check before saving over an older file should ask, per class
** code, and remembering the answer "do not ask again" for the run.
*/
#ifndef NB_PENDING_PREFERENCES_H
#define NB_PENDING_PREFERENCES_H

#include "platform/types.h"

Boolean PendingAskBeforeOlderSave(UInt32 classCode);
void PendingStopAskingBeforeOlderSave(UInt32 classCode);
void PendingPreferencesReset(void);

extern "C" {
/* The preferences file's opening at start and closing at quit: nothing is
   opened, so no preference is ever read from or written to a file. */
void OpenPreferencesFile(void);
void ClosePreferencesFile(void);
}

#endif
