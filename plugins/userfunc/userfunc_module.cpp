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
    /* Column summaries, order statistics, column transforms and two-column statistics. */
    {145, Address(&UserCoeffVariation)},
    {147, Address(&UserCorrelation)},
    {151, Address(&UserCount)},
    {152, Address(&UserCovariance)},
    {166, Address(&UserDotProd)},
    {176, Address(&UserGeometricMean)},
    {181, Address(&UserHarmonicMean)},
    {197, Address(&UserMAD)},
    {198, Address(&UserMaximum)},
    {199, Address(&UserMean)},
    {200, Address(&UserMedian)},
    {201, Address(&UserMinimum)},
    {205, Address(&UserMode)},
    {208, Address(&UserNorm)},
    {211, Address(&UserNumMissing)},
    {213, Address(&UserOneGpChiSquare)},
    {216, Address(&UserPercentages)},
    {217, Address(&UserPercentile)},
    {242, Address(&UserRange)},
    {247, Address(&UserRank)},
    {260, Address(&UserStandardScores)},
    {261, Address(&UserStdDeviation)},
    {262, Address(&UserStdError)},
    {264, Address(&UserSumColumn)},
    {266, Address(&UserSumSquares)},
    {271, Address(&UserTrimmedMean)},
    {280, Address(&UserVariance)},
};

}  // namespace

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
