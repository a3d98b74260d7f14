/*
** Stand-ins for the formula layer's services until it lands: the
** evaluation of an expression into a variable.
*/
#ifndef NB_PENDING_FORMULAS_H
#define NB_PENDING_FORMULAS_H

#include "om.h"

extern "C" {

/* Evaluates an expression into a variable over the rows of a data
   selection; the stand-in evaluates nothing and counts the requests. */
OMStatus ExpressionEvaluate(ObjectID expression, ObjectID variable, ObjectID selection);
UInt32 PendingEvaluationRequests(void);
}

#endif
