/*
** Stand-in for the formula layer until its keyword categories are built:
** the keyword category set the application object makes at program start
** (none is made; the call is noted in the program start's log,
** pending/browsers.h).
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

#include "om.h"

extern "C" {

/* The keyword category set of that name. */
ObjectID CreateKeywordCategorySet(ConstStr255Param name);
}

#endif
