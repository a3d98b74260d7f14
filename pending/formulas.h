/*
** Stand-ins for the formula layer's windows until they are built: which
** window classes are still stand-ins, so that the expressions make no window
** of them.
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

#include "om.h"

extern "C" {

/* True for the formula window classes that are still stand-ins here. */
Boolean IsPendingFormulaWindowClass(ClassID windowClass);
}

#endif
