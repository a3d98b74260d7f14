/*
** Stand-ins for the formula layer's services until it lands: the check the
** data types make that the international resources the formulas read are
** present, and the registration of a function library (none is recognised).
** The compiler, evaluator and function-set stand-ins are declared in the
** formula layer's own headers (formula_engine.h, user_functions.h).
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

#include "om.h"

extern "C" {

/* True when 'itl0' and 'itl1' are both present. */
Boolean IntlResourcesPresent(void);
/* True when the module is a function library and was registered. */
bool RegisterUserFunctionLibrary(void* module);
/* True for the formula window classes, which are stand-ins here: the
   expressions make no window of them. */
Boolean IsPendingFormulaWindowClass(ClassID windowClass);
}

#endif
