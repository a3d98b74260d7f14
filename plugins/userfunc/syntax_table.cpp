/*
** The library's functions: one row per export ordinal, 128 to 291, in
** ordinal order, holding the syntax patterns the program registers and the
** fixed answers of each handler (394 help number; 395 flags, precedence and
** groups; the result-type preset of 396 to 398). The handlers read their
** answers here, so a function added later brings only its computation.
**
** The syntax table crosses into the program, which reads it in place and
** never frees it: its layout is the protocol's (three i16 words, then
** 20-byte-wide entries of ordinal, pattern count and pattern pointers), and
** its patterns are writable because ExplainSyntax localises them in place.
** Both are built at compile time, so the table exists before any caller.
*/
#include <cstring>

#include "platform/intl/intl_resources.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc.h"

namespace userfunc {
namespace {

/* Patterns are Mac Roman: 0xC9 ellipsis, 0xB3 greater-or-equal, 0xB2
   less-or-equal, 0xAD not-equal, 0xB8 capital pi, 0xB9 small pi. */
constexpr FunctionDefinition kDefinitions[kEntryCount] = {
    {128, {"Abs(?)"}, "UserAbs", 135, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {129, {"? AND ?"}, "UserAnd", 156, 0, 4, kStoreGroups, 0x1, 1},
    {130, {"ArcCos(?)"}, "UserArcCos", 163, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {131, {"ArcCosh(?)"}, "UserArcCosh", 172, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {132, {"ArcCot(?)"}, "UserArcCot", 167, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {133, {"ArcCsc(?)"}, "UserArcCsc", 166, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {134, {"ArcSec(?)"}, "UserArcSec", 165, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {135, {"ArcSin(?)"}, "UserArcSin", 162, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {136, {"ArcSinh(?)"}, "UserArcSinh", 171, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {137, {"ArcTan(?)"}, "UserArcTan", 164, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {138, {"ArcTanh(?)"}, "UserArcTanh", 173, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {139, {"Average(?,\xC9)"}, "UserAverage", 177, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {140, {"AverageIgnoreMissing(?,\xC9)"}, "UserAvgIgnoreMissing", 285, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {141, {"BinomialCoeffs"}, "UserBinomialCoeffs", 217, 0x2, kNoPrecedence, kStoreGroups, 0x400, 3},
    {142, {"BoxCox(?, ?)"}, "UserBoxCox", 218, 0, kNoPrecedence, kAddGroups, 0x20000, 3},
    {143, {"Ceil(?)"}, "UserCeil", 250, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {144, {"{\xC9}"}, "UserCluster", 187, 0, kNoPrecedence, kNoGroups, 0, 9},
    {145, {"CoeffOfVariation(?, AllRows)"}, "UserCoeffVariation", 197, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {146, {"Combinations(?, ?)"}, "UserCombinations", 219, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {147, {"Correlation(?, ?, AllRows)"}, "UserCorrelation", 271, 0x82, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {148, {"Cos(?)"}, "UserCos", 139, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {149, {"Cosh(?)"}, "UserCosh", 169, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {150, {"Cot(?)"}, "UserCot", 161, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {151, {"Count(?, AllRows)"}, "UserCount", 202, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {152, {"Covariance(?, ?, AllRows)"}, "UserCovariance", 272, 0x82, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {153, {"Csc(?)"}, "UserCsc", 160, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {154, {"CubicSeries(1, 0, 0, 1)"}, "UserCubicSeries", 221, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {155, {"CumProduct(?)"}, "UserCumProd", 245, 0x2, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {156, {"CumSum(?)"}, "UserCumSum", 243, 0x2, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {157, {"CumSumSquares(?)"}, "UserCumSumSquares", 244, 0x2, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {158, {"Date(?, ?, ?)"}, "UserDate", 280, 0, kNoPrecedence, kStoreGroups, 0x200000, 8},
    {159, {"DateDifference(?, ?, ?)"}, "UserDateDifference", 282, 0, kNoPrecedence, kStoreGroups, 0x200000, 3},
    {160, {"Day(?)"}, "UserDay", 278, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {161, {"DayOfYear(?)"}, "UserDayOfYear", 287, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {162, {"DegToRad(?)"}, "UserDegToRad", 264, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {163, {"Difference(?, 1, 1)"}, "UserDifference", 145, 0x82, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {164, {"Div(?, ?)"}, "UserDiv", 223, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {165, {"? / ?"}, "UserDivide", 132, 0, 20, kAddGroups, 0x10000, 3},
    {166, {"DotProduct(?, ?)"}, "UserDotProd", 251, 0x82, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {167, {"e"}, "UserE", 214, 0, 60, kAddGroups, 0x10000, 3},
    {168, {"? ElementOf ?"}, "UserElementOf", 188, 0, 5, kStoreGroups, 0x100, 1},
    {169, {"? = ?"}, "UserEqualTo", 150, 0, 5, kStoreGroups, 0x10, 1},
    {170, {"Erf(?)"}, "UserErf", 239, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {171, {"ExponentialSeries(1)"}, "UserExpSeries", 224, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {172, {"Factorial(?)"}, "UserFactorial", 225, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {173, {"false"}, "UserFalse", 216, 0, 60, kAddGroups, 0x80000, 1},
    {174, {"FibonacciSeries"}, "UserFibonacciSeries", 226, 0, kNoPrecedence, kStoreGroups, 0x400, 3},
    {175, {"Floor(?)"}, "UserFloor", 249, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {176, {"GeometricMean(?, AllRows)"}, "UserGeometricMean", 198, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {177, {"GeometricSeries(1, 2)"}, "UserGeometricSeries", 227, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {178, {"? => ?", "? >= ?", "? \xB3 ?"}, "UserGreaterEqual", 153, 0, 5, kStoreGroups, 0x80, 1},
    {179, {"? > ?"}, "UserGreaterThan", 149, 0, 5, kStoreGroups, 0x40, 1},
    {180, {"Groups(?, \xC9)"}, "UserGroups", 252, 0x83, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {181, {"HarmonicMean(?, AllRows)"}, "UserHarmonicMean", 192, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {182, {"Hour(?)"}, "UserHour", 273, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {183, {"if ? then ? else ?"}, "UserIfThenElse", 151, 0x8, 4, kStoreGroups, 0x200, kNoPreset},
    {184, {"? IS ?"}, "UserIs", 269, 0, 5, kStoreGroups, 0x10, 1},
    {185, {"IsMissing(?)"}, "UserIsMissing", 268, 0, kNoPrecedence, kStoreGroups, 0x100000, 1},
    {186, {"? ISNOT ?"}, "UserIsNot", 270, 0, 5, kStoreGroups, 0x10, 1},
    {187, {"IsRowExcluded"}, "UserIsRowExcluded", 212, 0x1, 60, kStoreGroups, 0x80000, 1},
    {188, {"IsRowIncluded"}, "UserIsRowIncluded", 211, 0x1, 60, kStoreGroups, 0x80000, 1},
    {189, {"Lag(?,1)"}, "UserLag", 146, 0x82, kNoPrecedence, kStoreGroups, 0x10000, kNoPreset},
    {190, {"? <= ?", "? =< ?", "? \xB2 ?"}, "UserLessEqual", 152, 0, 5, kStoreGroups, 0x8, 1},
    {191, {"? < ?"}, "UserLessThan", 148, 0, 5, kStoreGroups, 0x4, 1},
    {192, {"LinearSeries(1, 1)"}, "UserLinearSeries", 175, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {193, {"Ln(?)"}, "UserLn", 137, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {194, {"Log(?)"}, "UserLog", 133, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {195, {"LogB(?, ?)"}, "UserLogB", 246, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {196, {"LogOdds(?)"}, "UserLogOdds", 229, 0, kNoPrecedence, kAddGroups, 0x20000, 3},
    {197, {"MAD(?, AllRows)"}, "UserMAD", 254, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {198, {"Maximum(?, AllRows)"}, "UserMaximum", 205, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {199, {"Mean(?, AllRows)"}, "UserMean", 193, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {200, {"Median(?, AllRows)"}, "UserMedian", 253, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {201, {"Minimum(?, AllRows)"}, "UserMinimum", 204, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {202, {"? - ?"}, "UserMinus", 130, 0, 10, kAddGroups, 0x10000, 3},
    {203, {"Minute(?)"}, "UserMinute", 274, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {204, {"Mod(?, ?)"}, "UserMod", 240, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {205, {"Mode(?, AllRows)"}, "UserMode", 206, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {206, {"Month(?)"}, "UserMonth", 277, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {207, {"MovingAverage(?, ?)"}, "UserMovingAverage", 263, 0x82, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {208, {"Norm(?, AllRows)"}, "UserNorm", 241, 0x82, kNoPrecedence, kStoreGroups, 0x14000, 3},
    {209, {"NOT(?)"}, "UserNot", 155, 0, kNoPrecedence, kStoreGroups, 0x2, 1},
    {210, {"? <> ?", "? \xAD ?"}, "UserNotEqual", 154, 0, 5, kStoreGroups, 0x20, 1},
    {211, {"NumberMissing(?, AllRows)"}, "UserNumMissing", 203, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {212, {"NumberOfRows"}, "UserNumRows", 267, 0x82, 60, kStoreGroups, 0x24000, 2},
    {213, {"OneGroupChiSquare(?, ?, ?)"}, "UserOneGpChiSquare", 283, 0x82, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {214, {"? OR ?"}, "UserOr", 157, 0, 4, kStoreGroups, 0x1, 1},
    {215, {"(?)"}, "UserParens", 128, 0, 0, kAddGroups, 0x10000, kNoPreset},
    {216, {"Percentages(?, AllRows)"}, "UserPercentages", 147, 0x2, kNoPrecedence, kStoreGroups, 0x10000, 3},
    {217, {"Percentile(?, ?, AllRows)"}, "UserPercentile", 207, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {218, {"Permutations(?, ?)"}, "UserPermutations", 230, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {219, {"pi", "\xB8", "\xB9"}, "UserPi", 213, 0, 60, kAddGroups, 0x10000, 3},
    {220, {"? + ?"}, "UserPlus", 129, 0, 10, kAddGroups, 0x10000, 3},
    {221, {"? ^ ?", "? ** ?"}, "UserPower", 142, 0x8, 30, kAddGroups, 0x10000, 3},
    {222, {"ProbBinomial(?, ?, ?)"}, "UserProbBinomial", 262, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {223, {"ProbChiSquare(?, 1)"}, "UserProbChiSquare", 258, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {224, {"ProbF(?, 1, 1)"}, "UserProbF", 256, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {225, {"ProbNormal(?, 0, 1)"}, "UserProbNormal", 255, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {226, {"Probt(?, 1)"}, "UserProbt", 257, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {227, {"QuadraticSeries(1, 0, 1)"}, "UserQuadraticSeries", 220, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {228, {"QuarticSeries(1, 0, 0, 0, 1)"}, "UserQuarticSeries", 222, 0x80, kNoPrecedence, kStoreGroups, 0x400, 3},
    {229, {"RadToDeg(?)"}, "UserRadToDeg", 265, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {230, {"RandomBeta(1, 1)"}, "UserRandomBeta", 231, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {231, {"RandomBinomial(?, ?)"}, "UserRandomBinomial", 232, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {232, {"RandomChiSquare(1)"}, "UserRandomChiSquare", 233, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {233, {"RandomExponential(1)"}, "UserRandomExponential", 234, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {234, {"RandomF(1, 1)"}, "UserRandomF", 235, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {235, {"RandomGamma(1)"}, "UserRandomGamma", 236, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {236, {"RandomNormal(0, 1)", "RandomGaussian(0, 1)"}, "UserRandomGaussian", 210, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {237, {"RandomInclusion(?)"}, "UserRandomInclusion", 191, 0, kNoPrecedence, kStoreGroups, 0x2000, 1},
    {238, {"RandomPoisson(1)"}, "UserRandomPoisson", 237, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {239, {"RandomT(1)"}, "UserRandomT", 238, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {240, {"RandomUniform(0, 1)"}, "UserRandomUniform", 209, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {241, {"RandomUniformInteger(?, ?)"}, "UserRandomUniformInt", 242, 0, kNoPrecedence, kStoreGroups, 0x800, 3},
    {242, {"Range(?, AllRows)"}, "UserRange", 199, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {243, {"[?:?]"}, "UserRangeBracketBracket", 183, 0, 5, kNoGroups, 0, 10},
    {244, {"[?:?)"}, "UserRangeBracketParen", 184, 0, 5, kNoGroups, 0, 10},
    {245, {"(?:?]"}, "UserRangeParenBracket", 185, 0, 5, kNoGroups, 0, 10},
    {246, {"(?:?)"}, "UserRangeParenParen", 186, 0, 5, kNoGroups, 0, 10},
    {247, {"Rank(?, AllRows)"}, "UserRank", 141, 0x82, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {248, {"Remainder(?, ?)"}, "UserRemainder", 228, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {249, {"ReturnChiSquare(?, ?)"}, "UserReturnChiSquare", 286, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {250, {"ReturnF(?, 1, 1)"}, "UserReturnF", 260, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {251, {"ReturnNormal(?, 0, 1)"}, "UserReturnNormal", 259, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {252, {"ReturnT(?, 1)"}, "UserReturnt", 261, 0, kNoPrecedence, kAddGroups, 0x400000, 3},
    {253, {"Round(?)"}, "UserRound", 247, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {254, {"RowNumber"}, "UserRowNumber", 176, 0x102, 60, kStoreGroups, 0x1400, 2},
    {255, {"Sec(?)"}, "UserSec", 159, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {256, {"Second(?)"}, "UserSecond", 275, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {257, {"Sin(?)"}, "UserSin", 138, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {258, {"Sinh(?)"}, "UserSinh", 168, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {259, {"Sqrt(?)"}, "UserSqrt", 136, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {260, {"StandardScores(?, AllRows)"}, "UserStandardScores", 158, 0x2, kNoPrecedence, kStoreGroups, 0x20000, 3},
    {261, {"StandardDeviation(?, AllRows)"}, "UserStdDeviation", 194, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {262, {"StandardError(?, AllRows)"}, "UserStdError", 195, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {263, {"Sum(?,\xC9)"}, "UserSum", 134, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {264, {"SumOfColumn(?, AllRows)"}, "UserSumColumn", 200, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {265, {"SumIgnoreMissing(?,\xC9)"}, "UserSumIgnoreMissing", 284, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {266, {"SumOfSquares(?, AllRows)"}, "UserSumSquares", 201, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {267, {"Tan(?)"}, "UserTan", 140, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {268, {"Tanh(?)"}, "UserTanh", 170, 0, kNoPrecedence, kAddGroups, 0x40000, 3},
    {269, {"Time(?, ?, ?)"}, "UserTime", 281, 0, kNoPrecedence, kStoreGroups, 0x200000, 8},
    {270, {"? * ?", "? ?"}, "UserTimes", 131, 0, 20, kAddGroups, 0x10000, 3},
    {271, {"TrimmedMean(?, ?, AllRows)"}, "UserTrimmedMean", 208, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {272, {"true"}, "UserTrue", 215, 0, 60, kAddGroups, 0x80000, 1},
    {273, {"Trunc(?)"}, "UserTrunc", 248, 0, kNoPrecedence, kAddGroups, 0x10000, 3},
    {274, {">=?", "=>?", "\xB3?"}, "UserUnaryGreaterEqual", 181, 0, 50, kNoGroups, 0, 10},
    {275, {">?"}, "UserUnaryGreaterThan", 180, 0, 50, kNoGroups, 0, 10},
    {276, {"<=?", "=<?", "\xB2?"}, "UserUnaryLessEqual", 182, 0, 50, kNoGroups, 0, 10},
    {277, {"<?"}, "UserUnaryLessThan", 179, 0, 50, kNoGroups, 0, 10},
    {278, {"-?"}, "UserUnaryMinus", 144, 0, 50, kAddGroups, 0x10000, 3},
    {279, {"+?"}, "UserUnaryPlus", 143, 0, 50, kAddGroups, 0x10000, kNoPreset},
    {280, {"Variance(?, AllRows)"}, "UserVariance", 196, 0x82, kNoPrecedence, kStoreGroups, 0x24000, 3},
    {281, {"Weekday(?)", "DayOfWeek(?)"}, "UserWeekday", 279, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {282, {"WeekOfYear(?)"}, "UserWeekOfYear", 288, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {283, {"? XOR ?"}, "UserXOR", 266, 0, 4, kStoreGroups, 0x1, 1},
    {284, {"Year(?)"}, "UserYear", 276, 0, kNoPrecedence, kStoreGroups, 0x200000, 1},
    {285, {"ChooseArg(?,?, \xC9)"}, "UserChoosArg", 293, 0, kNoPrecedence, kNoGroups, 0, 5},
    {286, {"Concat(?, \xC9)"}, "UserConcat", 290, 0, kNoPrecedence, kStoreGroups, 0x1000000, 5},
    {287, {"Find(?,?,?,false)"}, "UserFindstr", 291, 0, kNoPrecedence, kStoreGroups, 0x1000000, 1},
    {288, {"Len(?)"}, "UserLen", 289, 0, kNoPrecedence, kStoreGroups, 0x1000000, 1},
    {289, {"Now"}, "UserNow", 295, 0, 60, kStoreGroups, 0x200000, 8},
    {290, {"Substring(?,?,?)"}, "UserSubstr", 292, 0, kNoPrecedence, kStoreGroups, 0x1000000, 5},
    {291, {"VariableElement(?,?)"}, "UserVarElmnt", 294, 0x82, kNoPrecedence, kNoGroups, 0, 5},
};

// Room for a pattern and its closing zero byte, so a pattern may have at most 31 characters. The
// longest now, "StandardDeviation(?, AllRows)", has 29. MakePatternStore stops the build if a row
// goes beyond this.
constexpr size_t kPatternWidth = 32;

// A writable copy of the pattern texts. The strings in kDefinitions are literals and cannot be
// changed, while LocaliseSyntaxTable has to overwrite commas inside the patterns. Slots of a fixed
// size let MakeSyntaxTable work out the address of a pattern from its row and position alone.
struct PatternStore {
  // Indexed by row, then by pattern within the row, then by character. Row i belongs to ordinal
  // 128 + i, so text[40][0] holds "? ElementOf ?" of ordinal 168.
  char text[kEntryCount][kMaxPatterns][kPatternWidth];
};

// Counts the patterns up to the first null pointer; pointers a row does not name are null.
// Patterns must therefore fill the row from the front, since one placed after a null would not be
// counted. Ordinal 128 gives 1 ("Abs(?)") and ordinal 178 gives 3.
constexpr SInt16 PatternCount(const FunctionDefinition& d) {
  // The loop below tests the limit before it reads the pointer, so a row with every pattern place
  // taken ends on the limit and nothing past the array is read.
  SInt16 n = 0;
  while (n < kMaxPatterns && d.patterns[n] != nullptr) ++n;
  return n;
}

// Copies the literals into the store and checks the rows on the way. The function runs only in the
// compiler, where reaching a throw is a compile error, so a bad row stops the build and no check
// is left for run time.
consteval PatternStore MakePatternStore() {
  // The braces zero the whole store. The copy loop relies on this: it never writes a closing zero
  // itself, and a slot without a pattern reads as an empty string.
  PatternStore store{};
  for (size_t i = 0; i < kEntryCount; ++i) {
    // DefinitionOf finds a row by subtracting the first ordinal, with no search, so a row out of
    // order, left out or doubled would hand a handler the answers of another function. Row 16, for
    // example, must carry ordinal 128 + 16 = 144.
    if (kDefinitions[i].ordinal != kFirstUserFunctionOrdinal + i) throw "rows must follow the ordinals";
    // Without this, a row whose first pattern is null would enter the syntax table with a pattern
    // count of 0 and leave its function with nothing to be written as.
    if (PatternCount(kDefinitions[i]) == 0) throw "every function has a pattern";
    for (SInt16 j = 0; j < PatternCount(kDefinitions[i]); ++j) {
      const char* p = kDefinitions[i].patterns[j];
      // Copies up to the zero byte of the literal but not the byte itself; the zeroed store
      // already supplies it.
      for (size_t n = 0; p[n] != 0; ++n) {
        // Keeps the last byte of the slot zero. Index 30 still passes (31 is below 32), index 31
        // does not, so 31 characters fit and a 32nd stops the build.
        if (n + 1 >= kPatternWidth) throw "pattern longer than its slot";
        store.text[i][j][n] = p[n];
      }
    }
  }
  return store;
}

// Filled at compile time like a constant, yet left writable, which constexpr would not allow. The
// entries of gSyntaxTable point into this store, so a change made through their pointers is a
// change of the texts here.
constinit PatternStore gPatterns = MakePatternStore();
/* What the fourth pointer of every entry shows: no entry has four patterns. */
constinit char gNoPattern[1] = {0};
/* 0 until the first ExplainSyntax, then the list separator in use. */
constinit UInt8 gListSeparator = 0;

#pragma pack(push, 2)
// The full-size form of SyntaxTable, which declares a single entry. Packing to 2 bytes puts the
// entries directly after the three words, at offset 6; a wider alignment of the pointers inside an
// entry could otherwise bring in padding.
struct WholeSyntaxTable {
  SInt16 reserved1;
  SInt16 reserved2;
  // LocaliseSyntaxTable reads this word through the SyntaxTable view, so the order of the three
  // words matters as well as the place where the entries begin.
  SInt16 count;
  SyntaxTableEntry entries[kEntryCount];
};
#pragma pack(pop)
// ExplainSyntax casts one record type to the other, and EntryAt computes its addresses from the
// offset in SyntaxTable. If the two offsets differed, every entry would be read from the wrong
// place.
static_assert(offsetof(WholeSyntaxTable, entries) == offsetof(SyntaxTable, entries),
              "the program reads the entries where SyntaxTable places them");

// Builds the table from the same rows as the pattern store, so entry i and store row i describe
// the same function. It takes only the addresses of the pattern texts, which are fixed for objects
// of static storage and so can be used at compile time.
consteval WholeSyntaxTable MakeSyntaxTable() {
  WholeSyntaxTable table{1, 1, SInt16(kEntryCount), {}};
  for (size_t i = 0; i < kEntryCount; ++i) {
    SyntaxTableEntry& e = table.entries[i];
    e.ordinal = kDefinitions[i].ordinal;
    e.patternCount = PatternCount(kDefinitions[i]);
    // Runs over all pointer slots, not just the ones in use, so that none is left null. The entry
    // of "Abs(?)" has a pattern count of 1: its first pointer leads to that text, the next ones to
    // empty strings in the store, and the last to gNoPattern.
    for (SInt16 j = 0; j < kPatternSlots; ++j) {
      e.patterns[j] = j < kMaxPatterns ? gPatterns.text[i][j] : gNoPattern;
    }
  }
  return table;
}

// Localising leaves the ordinals, counts and pointers in this table as they are; only the texts
// the pointers lead to change.
constinit WholeSyntaxTable gSyntaxTable = MakeSyntaxTable();

// Returns the entry at a zero-based index: 0 is ordinal 128, 16 is ordinal 144. The address is
// computed from the start of the record because indexing the declared one-entry array past its end
// would be undefined. The index is not checked, so the caller must keep it from 0 to count - 1.
SyntaxTableEntry* EntryAt(SyntaxTable* table, SInt16 index) {
  /* The record declares one entry; the table holds `count`, laid out after it. */
  return reinterpret_cast<SyntaxTableEntry*>(reinterpret_cast<char*>(table) + offsetof(SyntaxTable, entries)) +
         index;
}

}  // namespace

// Gives the fixed answers for an ordinal, or null for one outside the range, which the caller has
// to expect. The row is static data: the pointer stays valid and is not to be freed.
const FunctionDefinition* DefinitionOf(UInt16 ordinal) {
  // The test has to come before the subtraction, since ordinal 127 would give index -1.
  if (ordinal < kFirstUserFunctionOrdinal || ordinal > kLastUserFunctionOrdinal) return nullptr;
  // Ordinal 168 gives 168 - 128 = 40, the row of "? ElementOf ?". The build-time check in
  // MakePatternStore guarantees that the row found carries the ordinal asked for.
  return &kDefinitions[ordinal - kFirstUserFunctionOrdinal];
}

// Replaces the commas in the patterns by the list separator of the system's number formats, and
// returns the table it was given. With a semicolon, "Lag(?,1)" becomes "Lag(?;1)". `separator`
// belongs to the caller and is both the result and the mark that the work is done: it must be 0
// before the first call and be kept between calls.
const SyntaxTable* LocaliseSyntaxTable(SyntaxTable* table, UInt8* separator) {
  // The replacement can be made only once, because afterwards no commas are left to find. The mark
  // is set to a comma just below, before the resource is looked up, so each early return also
  // counts as done: the patterns keep their commas and later calls do not try again.
  if (*separator != 0) return table;
  *separator = ',';
  Handle intl = GetIntlResource(kIntlNumberFormats);
  // Any of these leaves the comma in force. The size must be greater than the offset, not equal to
  // it, because the byte at offset n exists only in a block of at least n + 1 bytes. The null
  // tests come first, so an empty handle is neither measured nor read.
  if (intl == nullptr || *intl == nullptr || GetHandleSize(intl) <= kItl0ListSep) return table;
  // Read as an unsigned byte, the type in which the separator is kept. A zero would also cut the
  // patterns short if it were stored: "Lag(?,1)" would end after the question mark.
  const UInt8 listSeparator = reinterpret_cast<const UInt8*>(*intl)[kItl0ListSep];
  /* A zero byte would make the next call localise again. */
  if (listSeparator == 0 || listSeparator == ',') return table;
  *separator = listSeparator;
  // Walks as many entries as the table states, not kEntryCount, so the count must match the
  // entries that really follow the header.
  for (SInt16 i = 0; i < table->count; ++i) {
    SyntaxTableEntry* entry = EntryAt(table, i);
    // A copy of the slot count as SInt16, so that both sides of the choice below have the same
    // type.
    const SInt16 slots = kPatternSlots;
    // Holds the number of patterns to the pointers an entry has room for; a larger count would
    // read on into the next entry. The rows built above name 1 to 3 patterns and are not affected.
    const SInt16 patterns = entry->patternCount < slots ? entry->patternCount : slots;
    for (SInt16 j = 0; j < patterns; ++j) {
      // Passes over a null pointer and stops at the closing zero byte, so an empty pattern is left
      // alone.
      for (char* c = entry->patterns[j]; c != nullptr && *c != 0; ++c) {
        // One byte replaces one byte, so the pattern keeps its length and still fits its slot. Mac
        // Roman has one byte per character, so a byte equal to a comma is a comma and never half
        // of another character such as the ellipsis 0xC9. A space after the comma stays: "LogB(?,
        // ?)" becomes "LogB(?; ?)" with a semicolon.
        if (*c == ',') *c = char(listSeparator);
      }
    }
  }
  return table;
}

}  // namespace userfunc

// Exported with C linkage, so the name stays free of C++ decoration and can be looked up as it is
// written. Every call returns the same address; the first call does the localising, and the later
// ones find gListSeparator set and return at once.
extern "C" const SyntaxTable* ExplainSyntax(void) {
  // The cast is what the static_assert on the entries offset is for. Table and separator are
  // passed as arguments, so LocaliseSyntaxTable touches no global of its own and works on
  // whichever table it is handed.
  return userfunc::LocaliseSyntaxTable(reinterpret_cast<SyntaxTable*>(&userfunc::gSyntaxTable),
                                         &userfunc::gListSeparator);
}
