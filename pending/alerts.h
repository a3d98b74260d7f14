/*
** Stand-ins for the alerts of the window layer and the Dialog Manager's
** ParamText until they land. Each alert records itself and the first text
** last given to ParamText, and answers the item that a test has scripted
** (1, OK, by default).
*/
#ifndef NB_PENDING_ALERTS_H
#define NB_PENDING_ALERTS_H

#include <string>

#include "platform/types.h"

extern "C" {

/* The texts ^0 to ^3 of the next alert. */
void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3);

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
