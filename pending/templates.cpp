/*
** Stand-in for the templates menu (see pending/templates.h).
*/
#include "pending/templates.h"

#include "pending/browsers.h"

extern "C" void BuildTemplatesMenu(void) { PendingRecordStartCall('T'); }
