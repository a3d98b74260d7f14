/*
** The dispatchers of the formula layer's built-in classes, named by the class
** table formula/formula_classes.cpp installs (objects/om_classes.h holds
** their ids).
*/
#ifndef NB_FORMULA_FORMULA_CLASSES_H
#define NB_FORMULA_FORMULA_CLASSES_H

#include "om.h"

extern "C" {
OMStatus TUserFunctionSet(OMMessage* message);
OMStatus TUserFunction(OMMessage* message);
OMStatus TExpression(OMMessage* message);
OMStatus TGenericExpression(OMMessage* message);
OMStatus TCriteria(OMMessage* message);
OMStatus TComplexCriteria(OMMessage* message);
OMStatus TSeriesExpression(OMMessage* message);
OMStatus TRandomSeriesExpression(OMMessage* message);
OMStatus TRecodeMissingExpression(OMMessage* message);
OMStatus TRecodeContinExpression(OMMessage* message);
}

#endif
