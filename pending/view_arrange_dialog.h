/*
** Stand-in for the arrange dialog ('DCmd' 1105) until it is built: the
** view's Arrange menu item 3 calls it.
*/
#ifndef NB_PENDING_VIEW_ARRANGE_DIALOG_H
#define NB_PENDING_VIEW_ARRANGE_DIALOG_H

#include "view_set.h"

extern "C" {
/* Runs the arrange dialog over the view's items; does nothing for now. */
void DoArrangeItemsDialog(ViewRecord* view);
}

#endif
