/*
** The formula layer's rows of the built-in class table, installed in the object
** manager while the library loads, before any registry exists. Each row
** keeps the id, code and parent its class has always had (stored data and
** plug-ins rely on them); the object manager registers the rows of every
** layer together in id order.
*/
#include <iterator>

#include "formula/formula_classes.h"
#include "om_classes.h"

namespace {

constexpr BuiltInClassRow kFormulaClasses[] = {
    {kTUserFunctionSetClass, TUserFunctionSet, 'USet', kTObjectClass},
    {kTUserFunctionClass, TUserFunction, 'UFN ', kTObjectClass},
    {kTExpressionClass, TExpression, 'EXPR', kTObjectClass},
    {kTGenericExpressionClass, TGenericExpression, 'GEXP', kTExpressionClass},
    {kTCriteriaClass, TCriteria, 'Crit', kTExpressionClass},
    {kTComplexCriteriaClass, TComplexCriteria, 'CpxC', kTCriteriaClass},
    {kTSeriesExpressionClass, TSeriesExpression, 'SEXP', kTExpressionClass},
    {kTRandomSeriesExpressionClass, TRandomSeriesExpression, 'REXP', kTExpressionClass},
    {kTRecodeMissingExpressionClass, TRecodeMissingExpression, 'RMEX', kTExpressionClass},
    {kTRecodeContinExpressionClass, TRecodeContinExpression, 'RCEX', kTExpressionClass},
};
static_assert(BuiltInClassRowsAscending(kFormulaClasses));

const bool gFormulaClassesInstalled = (InstallBuiltInClassRows(kFormulaClasses, std::size(kFormulaClasses)), true);

}  // namespace
