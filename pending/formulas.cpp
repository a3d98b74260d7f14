/*
** Stand-ins for the formula layer until it is built: the class dispatchers of
** function objects, criteria and the formula windows, which inherit
** everything (pending_classes.h); the international check, which asks the
** resources directly; the function-library registration, which refuses; the
** function sets of the expression kinds, which stay empty; and which
** window classes are still stand-ins.
*/
#include "pending/formulas.h"

#include "om_classes.h"
#include "pending/pending_classes.h"
#include "platform/intl/intl_resources.h"
#include "user_functions.h"

PENDING_CLASS(TUserFunctionSet)
PENDING_CLASS(TUserFunction)
PENDING_CLASS(TCriteria)
PENDING_CLASS(TComplexCriteria)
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

extern "C" {

ObjectID NewFunctionSetForClass(ClassID, FunctionFilter) { return 0; }

Boolean IsPendingFormulaWindowClass(ClassID windowClass) {
  return windowClass >= kTExpressionWindowClass && windowClass <= kTRecodeContinWindowClass;
}
}
