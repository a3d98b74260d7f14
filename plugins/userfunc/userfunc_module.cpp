/*
** The UserFunc module's exports: the formula function library. It holds no
** class, so it has no class table; the program finds ExplainSyntax by name
** and every handler by its export ordinal, which this table maps. An
** ordinal whose handler is not built yet answers nil, and the program then
** registers no function for its patterns. Adding a handler is one line.
*/
#include "plugins/common/module_exports.h"
#include "plugins/userfunc/userfunc.h"

namespace {

void* Address(SInt16 (*handler)(UserFunctionMessage*)) { return reinterpret_cast<void*>(handler); }

const nbplugin::OrdinalExport kExports[] = {
    {kExplainSyntaxOrdinal, reinterpret_cast<void*>(&ExplainSyntax)},
    {129, Address(&UserAnd)},
    {164, Address(&UserDiv)},
    {165, Address(&UserDivide)},
    {169, Address(&UserEqualTo)},
    {178, Address(&UserGreaterEqual)},
    {179, Address(&UserGreaterThan)},
    {183, Address(&UserIfThenElse)},
    {184, Address(&UserIs)},
    {185, Address(&UserIsMissing)},
    {186, Address(&UserIsNot)},
    {190, Address(&UserLessEqual)},
    {191, Address(&UserLessThan)},
    {202, Address(&UserMinus)},
    {204, Address(&UserMod)},
    {209, Address(&UserNot)},
    {210, Address(&UserNotEqual)},
    {214, Address(&UserOr)},
    {215, Address(&UserParens)},
    {220, Address(&UserPlus)},
    {221, Address(&UserPower)},
    {248, Address(&UserRemainder)},
    {270, Address(&UserTimes)},
    {278, Address(&UserUnaryMinus)},
    {279, Address(&UserUnaryPlus)},
    {283, Address(&UserXOR)},
    /* Row functions and series; lagged and running functions. */
    {141, Address(&UserBinomialCoeffs)},
    {154, Address(&UserCubicSeries)},
    {155, Address(&UserCumProd)},
    {156, Address(&UserCumSum)},
    {157, Address(&UserCumSumSquares)},
    {163, Address(&UserDifference)},
    {171, Address(&UserExpSeries)},
    {174, Address(&UserFibonacciSeries)},
    {177, Address(&UserGeometricSeries)},
    {180, Address(&UserGroups)},
    {187, Address(&UserIsRowExcluded)},
    {188, Address(&UserIsRowIncluded)},
    {189, Address(&UserLag)},
    {192, Address(&UserLinearSeries)},
    {207, Address(&UserMovingAverage)},
    {212, Address(&UserNumRows)},
    {227, Address(&UserQuadraticSeries)},
    {228, Address(&UserQuarticSeries)},
    {254, Address(&UserRowNumber)},
    {291, Address(&UserVarElmnt)},
};

}  // namespace

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
