/*
** What the application object's program start asks of the browsers. Both
** floating browsers are built (ui/browser_window.cpp,
** ui/browser_results.cpp); they are declared here because the shell lies
** below the ui layer.
**
** The program start's stand-ins (keyword categories, templates menu) note
** their calls in one log for tests.
*/
#ifndef NB_PENDING_BROWSERS_H
#define NB_PENDING_BROWSERS_H

#include "om.h"

extern "C" {
OMStatus CreateVariableBrowser(ObjectID* browser);
OMStatus CreateResultsBrowser(ObjectID* browser);
}

/* The order in which the program start's stand-ins were called, one letter
   each: 'K' keywords. */
const char* PendingBrowserCalls();
void PendingBrowsersReset();
void PendingRecordStartCall(char call);

#endif
