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
    /* Value lists, intervals and membership; elementary functions and
       constants; distribution functions. ProbChiSquare, ProbF, ProbNormal,
       Probt, ReturnF, ReturnNormal and ReturnT are built but not listed yet:
       their patterns hold suggested arguments ("1", "0"), which the
       compiler still registers as words of the function, so every 0 or 1
       in any formula would be taken for one of them. */
    {128, Address(&UserAbs)},
    {130, Address(&UserArcCos)},
    {131, Address(&UserArcCosh)},
    {132, Address(&UserArcCot)},
    {133, Address(&UserArcCsc)},
    {134, Address(&UserArcSec)},
    {135, Address(&UserArcSin)},
    {136, Address(&UserArcSinh)},
    {137, Address(&UserArcTan)},
    {138, Address(&UserArcTanh)},
    {139, Address(&UserAverage)},
    {140, Address(&UserAvgIgnoreMissing)},
    {142, Address(&UserBoxCox)},
    {143, Address(&UserCeil)},
    {144, Address(&UserCluster)},
    {146, Address(&UserCombinations)},
    {148, Address(&UserCos)},
    {149, Address(&UserCosh)},
    {150, Address(&UserCot)},
    {153, Address(&UserCsc)},
    {162, Address(&UserDegToRad)},
    {167, Address(&UserE)},
    {168, Address(&UserElementOf)},
    {170, Address(&UserErf)},
    {172, Address(&UserFactorial)},
    {173, Address(&UserFalse)},
    {175, Address(&UserFloor)},
    {193, Address(&UserLn)},
    {194, Address(&UserLog)},
    {195, Address(&UserLogB)},
    {196, Address(&UserLogOdds)},
    {218, Address(&UserPermutations)},
    {219, Address(&UserPi)},
    {222, Address(&UserProbBinomial)},
    {229, Address(&UserRadToDeg)},
    {243, Address(&UserRangeBracketBracket)},
    {244, Address(&UserRangeBracketParen)},
    {245, Address(&UserRangeParenBracket)},
    {246, Address(&UserRangeParenParen)},
    {249, Address(&UserReturnChiSquare)},
    {253, Address(&UserRound)},
    {255, Address(&UserSec)},
    {257, Address(&UserSin)},
    {258, Address(&UserSinh)},
    {259, Address(&UserSqrt)},
    {263, Address(&UserSum)},
    {265, Address(&UserSumIgnoreMissing)},
    {267, Address(&UserTan)},
    {268, Address(&UserTanh)},
    {272, Address(&UserTrue)},
    {273, Address(&UserTrunc)},
    {274, Address(&UserUnaryGreaterEqual)},
    {275, Address(&UserUnaryGreaterThan)},
    {276, Address(&UserUnaryLessEqual)},
    {277, Address(&UserUnaryLessThan)},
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
