/*
** Stand-in for the arrange dialog until it is built: the view is left as
** it is.
*/
#include "pending/view_arrange_dialog.h"

extern "C" void DoArrangeItemsDialog(ViewRecord*) {}
