/*
** Stand-ins for the formula layer until it is built: the class dispatchers of
** formulas, criteria and their windows, which inherit everything
** (pending_classes.h); the international check, which asks the resources
** directly; and the function-library registration, which refuses.
*/
#include "pending/formulas.h"

#include "pending/pending_classes.h"
#include "platform/intl/intl_resources.h"

PENDING_CLASS(TUserFunctionSet)
PENDING_CLASS(TUserFunction)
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

extern "C" {

Boolean IntlResourcesPresent(void) { return GetIntlResource(0) != nullptr && GetIntlResource(1) != nullptr; }

/* No function library is recognised until the formula layer exists. */
bool RegisterUserFunctionLibrary(void*) { return false; }
}

namespace {
UInt32 gEvaluationRequests = 0;
}

extern "C" OMStatus ExpressionEvaluate(ObjectID, ObjectID, ObjectID) {
  ++gEvaluationRequests;
  return kOMDone;
}

extern "C" UInt32 PendingEvaluationRequests(void) { return gEvaluationRequests; }
