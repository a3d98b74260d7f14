/*
** Stand-ins for the formula windows not built yet (the criteria windows):
** class dispatchers that inherit everything (pending_classes.h), and which
** window classes are still stand-ins.
*/
#include "pending/formulas.h"

#include "om_classes.h"
#include "pending/browsers.h"
#include "pending/pending_classes.h"

PENDING_CLASS(TCriteriaWindow)
PENDING_CLASS(TComplexCriteriaWindow)

extern "C" Boolean IsPendingFormulaWindowClass(ClassID windowClass) {
  return windowClass == kTCriteriaWindowClass || windowClass == kTComplexCriteriaWindowClass;
}

extern "C" ObjectID CreateKeywordCategorySet(ConstStr255Param) {
  PendingRecordStartCall('K');
  return 0;
}
