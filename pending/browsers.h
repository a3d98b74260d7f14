/*
** Stand-ins for the floating browsers and the formula keyword categories
** that the application object makes at program start, until they are
** built: nothing is made and each answers 0. Calls are counted for tests.
*/
#ifndef NB_PENDING_BROWSERS_H
#define NB_PENDING_BROWSERS_H

#include "om.h"

extern "C" {
OMStatus CreateVariablesBrowser(ObjectID* browser);
OMStatus CreateResultsBrowser(ObjectID* browser);
/* The keyword category set of that name (formulas). */
ObjectID CreateKeywordCategorySet(ConstStr255Param name);
/* Points the floating variable browser at a view. */
void ConfigureVariableBrowser(ObjectID view);
/* The templates menu (File menu). */
void BuildTemplatesMenu(void);
}

/* The order in which the stand-ins were called, one letter each:
   'T' templates, 'V' variables, 'R' results, 'K' keywords, 'B' the
   variable browser pointed at a view. */
const char* PendingBrowserCalls();
void PendingBrowsersReset();

#endif
