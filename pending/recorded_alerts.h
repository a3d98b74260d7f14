/*
** Stand-in for the alerts of the dialog layer: the program shows an alert
** by id with two texts for ^0 and ^1. Until alerts can be drawn the last
** one is only kept, so tests can see what would have been shown.
*/
#ifndef NB_PENDING_RECORDED_ALERTS_H
#define NB_PENDING_RECORDED_ALERTS_H

#include "platform/types.h"

extern "C" {
void PendingShowAlert(SInt16 alertID, ConstStr255Param text0, ConstStr255Param text1);
/* Test control: the last alert shown (0 when none) and its texts; the
   record is cleared by the call. */
SInt16 PendingTakeLastAlert(Str255 text0, Str255 text1);
}

#endif
