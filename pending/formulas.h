/*
** Stand-in for the formula layer's registration of a function library.
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

/* True when the module is a function library and was registered. */
extern "C" bool RegisterUserFunctionLibrary(void* module);

#endif
