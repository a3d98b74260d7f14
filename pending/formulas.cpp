/*
** Stand-ins for the formula layer until it is built: the class dispatchers of
** formulas, criteria and their windows, which inherit everything
** (pending_classes.h), and the evaluation of an expression into a variable.
*/
#include "pending/formulas.h"

#include "pending/pending_classes.h"

PENDING_CLASS(TExpression)
PENDING_CLASS(TGenericExpression)
PENDING_CLASS(TCriteria)
PENDING_CLASS(TComplexCriteria)
PENDING_CLASS(TSeriesExpression)
PENDING_CLASS(TRandomSeriesExpression)
PENDING_CLASS(TRecodeMissingExpression)
PENDING_CLASS(TRecodeContinExpression)
PENDING_CLASS(TExpressionWindow)
PENDING_CLASS(TGenericExpressionWindow)
PENDING_CLASS(TCriteriaWindow)
PENDING_CLASS(TComplexCriteriaWindow)
PENDING_CLASS(TSeriesWindow)
PENDING_CLASS(TRandomSeriesWindow)
PENDING_CLASS(TRecodeMissingWindow)
PENDING_CLASS(TRecodeContinWindow)

namespace {
UInt32 gEvaluationRequests = 0;
}

extern "C" OMStatus ExpressionEvaluate(ObjectID, ObjectID, ObjectID) {
  ++gEvaluationRequests;
  return kOMDone;
}

extern "C" UInt32 PendingEvaluationRequests(void) { return gEvaluationRequests; }

