/*
** Interim stand-ins for four calls of the view's analyses and Edit
** commands that the window's event handling makes: pausing calculation,
** a click on the calculation switch, the Edit menu's Clear and resetting
** the last-duplicate point.
*/
#ifndef NB_PENDING_VIEW_EDIT_INTERIM_H
#define NB_PENDING_VIEW_EDIT_INTERIM_H

#include "view_set.h"

extern "C" {
void ViewPauseCalculation(ViewRecord* view);
void ViewClickCalculationSwitch(ViewRecord* view, Point where);
/* The Edit menu's Clear. */
OMStatus ViewClearSelection(ViewRecord* view);
/* The last-duplicate point back to (-32000, -32000). */
void ViewResetDuplicatePoint(ViewRecord* view);
}

/* Tests: how often the Clear and the reset ran. */
int InterimClearCount();
int InterimDuplicateResets();

#endif
