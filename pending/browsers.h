/*
** What the application object's program start asks of the browsers. The
** variables browser is built (ui/browser_window.cpp); it is declared here
** because the shell lies below the ui layer. The results browser is still
** a stand-in: nothing is made and it answers 0.
**
** The program start's stand-ins (results browser, keyword categories,
** templates menu) note their calls in one log for tests.
*/
#ifndef NB_PENDING_BROWSERS_H
#define NB_PENDING_BROWSERS_H

#include "om.h"

extern "C" {
OMStatus CreateVariableBrowser(ObjectID* browser);
OMStatus CreateResultsBrowser(ObjectID* browser);
}

/* The order in which the program start's stand-ins were called, one letter
   each: 'T' templates, 'R' results, 'K' keywords. */
const char* PendingBrowserCalls();
void PendingBrowsersReset();
void PendingRecordStartCall(char call);

#endif
