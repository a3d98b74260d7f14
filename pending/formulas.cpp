/*
** Stand-ins for formulas, criteria and their windows, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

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

#include "pending/formulas.h"

/* No function library is recognised until the formula layer exists. */
extern "C" __attribute__((weak)) bool RegisterUserFunctionLibrary(void*) { return false; }
