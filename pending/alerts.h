/*
** Stand-ins for the alerts of the window layer until the application shell
** lands (they will sit on the Dialog Manager's alerts then). Each alert
** records itself and the first text last given to ParamText, and answers
** the item that a test has scripted (1, OK, by default).
*/
#ifndef NB_PENDING_ALERTS_H
#define NB_PENDING_ALERTS_H

#include <string>

#include "platform/dialogs/dialogs.h"
#include "platform/types.h"

extern "C" {

SInt16 WLStopAlert(SInt16 alertID, SInt32 filter);
SInt16 WLCautionAlert(SInt16 alertID, SInt32 filter);
SInt16 WLNoteAlert(SInt16 alertID, SInt32 filter);
SInt16 WLPlainAlert(SInt16 alertID, SInt32 filter);
}

/* What the stand-in saw, for tests. */
struct PendingAlertRecord {
  char kind;  /* 's'top, 'c'aution, 'n'ote, 'p'lain */
  SInt16 id;
  std::string text;
};
void PendingAlertsReset(SInt16 scriptedAnswer);
int PendingAlertCount();
PendingAlertRecord PendingLastAlert();

#endif
