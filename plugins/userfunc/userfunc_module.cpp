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
    /* Dates and times, text functions, random numbers. */
    {158, Address(&UserDate)},
    {159, Address(&UserDateDifference)},
    {160, Address(&UserDay)},
    {161, Address(&UserDayOfYear)},
    {182, Address(&UserHour)},
    {203, Address(&UserMinute)},
    {206, Address(&UserMonth)},
    {230, Address(&UserRandomBeta)},
    {231, Address(&UserRandomBinomial)},
    {232, Address(&UserRandomChiSquare)},
    {233, Address(&UserRandomExponential)},
    {234, Address(&UserRandomF)},
    {235, Address(&UserRandomGamma)},
    {236, Address(&UserRandomGaussian)},
    {237, Address(&UserRandomInclusion)},
    {238, Address(&UserRandomPoisson)},
    {239, Address(&UserRandomT)},
    {240, Address(&UserRandomUniform)},
    {241, Address(&UserRandomUniformInt)},
    {256, Address(&UserSecond)},
    {269, Address(&UserTime)},
    {281, Address(&UserWeekday)},
    {282, Address(&UserWeekOfYear)},
    {284, Address(&UserYear)},
    {285, Address(&UserChoosArg)},
    {286, Address(&UserConcat)},
    {287, Address(&UserFindstr)},
    {288, Address(&UserLen)},
    {289, Address(&UserNow)},
    {290, Address(&UserSubstr)},
};

}  // namespace

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
