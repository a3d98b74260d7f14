/*
** Stand-ins for the formula layer until it is built: the class dispatchers of
** the formula windows, which inherit everything
** (pending_classes.h), and which window classes are still stand-ins.
*/
#include "pending/formulas.h"

#include "om_classes.h"
#include "pending/browsers.h"
#include "pending/pending_classes.h"

PENDING_CLASS(TExpressionWindow)
PENDING_CLASS(TGenericExpressionWindow)
PENDING_CLASS(TCriteriaWindow)
PENDING_CLASS(TComplexCriteriaWindow)
PENDING_CLASS(TSeriesWindow)
PENDING_CLASS(TRandomSeriesWindow)
PENDING_CLASS(TRecodeMissingWindow)
PENDING_CLASS(TRecodeContinWindow)

extern "C" Boolean IsPendingFormulaWindowClass(ClassID windowClass) {
  return windowClass >= kTExpressionWindowClass && windowClass <= kTRecodeContinWindowClass;
}

extern "C" ObjectID CreateKeywordCategorySet(ConstStr255Param) {
  PendingRecordStartCall('K');
  return 0;
}
