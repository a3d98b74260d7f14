/*
** Stand-ins for the document class's named preference, until it reads its own:
** whether the check before saving over an older file should ask, per class
** code, and remembering the answer "do not ask again" for the run.
*/
#ifndef NB_PENDING_PREFERENCES_H
#define NB_PENDING_PREFERENCES_H

#include "platform/types.h"

Boolean PendingAskBeforeOlderSave(UInt32 classCode);
void PendingStopAskingBeforeOlderSave(UInt32 classCode);
void PendingPreferencesReset(void);

#endif
