/*
** Stand-ins for the formula layer's windows until they are built: which
** window classes are still stand-ins, so that the expressions make no window
** of them; and the keyword category set the application object makes at
** program start (none is made; the call is noted in the program start's
** log, pending/browsers.h).
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

#include "om.h"

extern "C" {

/* True for the formula window classes that are still stand-ins here. */
Boolean IsPendingFormulaWindowClass(ClassID windowClass);

/* The keyword category set of that name. */
ObjectID CreateKeywordCategorySet(ConstStr255Param name);
}

#endif
