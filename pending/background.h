/*
** Stand-ins for what the event loop and the Notification Manager give the
** task queue: whether the program is in the background, and posting the
** done notification (type 8, mark 19, small icon 'SICN' 150, system sound).
*/
#ifndef NB_PENDING_BACKGROUND_H
#define NB_PENDING_BACKGROUND_H

#include "platform/types.h"

extern "C" {
Boolean PendingIsInBackground(void);
/* Test control. */
void PendingSetInBackground(Boolean background);
/* Installs and removes a notification; answers noErr. */
OSErr PendingNMInstall(void);
OSErr PendingNMRemove(void);
/* Test control: notifications now installed. */
int PendingInstalledNotifications(void);
}

#endif
