/*
** The dialogs' field checks: each rule with the values on either side of
** its bound, texts that are not numbers, and where each hint comes from.
*/
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "plugins/qc/qc_checks.h"

namespace {

using namespace qc;

// Calls the field checks directly, with no analysis or dialog behind them, and compares the status
// each one returns. A status of 0 accepts the field; a code in the 500s names the objection, and
// the last test turns such codes into a string list and item. Most tests work through tables of
// cases in a loop. The tests share nothing but this NaN constant, so their order does not matter.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(QCChecks, OptionsDialogFields) {
  // A probability must lie strictly between 0 and 1, so both ends are refused. The same 1.5 passes
  // further down as a sigma multiple, which has no upper bound of 1.
  EXPECT_EQ(CheckLimitParameter(1.5, kLimitProbability), 502);
  EXPECT_EQ(CheckLimitParameter(1.0, kLimitProbability), 502);
  EXPECT_EQ(CheckLimitParameter(0.0, kLimitProbability), 502);
  EXPECT_EQ(CheckLimitParameter(0.002, kLimitProbability), 0);
  EXPECT_EQ(CheckLimitParameter(0.0, kLimitKSigma), 501);
  // NaN compares false with everything, so a check written only as "refuse when value <= 0" would
  // let it through.
  EXPECT_EQ(CheckLimitParameter(kNaN, kLimitKSigma), 501);
  EXPECT_EQ(CheckLimitParameter(1.5, kLimitKSigma), 0);
  EXPECT_EQ(CheckSpecifiedSigma(0.0), 500);
  EXPECT_EQ(CheckSpecifiedSigma(kNaN), 500);
  EXPECT_EQ(CheckSpecifiedSigma(0.1), 0);
  EXPECT_EQ(CheckMovingRangeSpan(true, 1), 550);
  // A span of 5 would be in range, so the false flag alone causes this refusal.
  EXPECT_EQ(CheckMovingRangeSpan(false, 5), 550);
  EXPECT_EQ(CheckMovingRangeSpan(true, 2), 0);
  // For this family the centre must lie strictly between 0 and 1; for c/u charts 1.0 and 12.0 both
  // pass and 0.0 is refused, with a different code.
  EXPECT_EQ(CheckStandardCentre(kChartPNP, 1.0), 552);
  EXPECT_EQ(CheckStandardCentre(kChartPNP, 0.0), 552);
  EXPECT_EQ(CheckStandardCentre(kChartPNP, 0.5), 0);
  EXPECT_EQ(CheckStandardCentre(kChartCU, 1.0), 0);
  EXPECT_EQ(CheckStandardCentre(kChartCU, 12.0), 0);
  EXPECT_EQ(CheckStandardCentre(kChartCU, 0.0), 550);
}

TEST(QCChecks, CustomisedTestsFields) {
  struct Case {
    TestField field;
    bool parsed;
    double value;
    // Matters to the window fields, where a window must hold at least this many points: 4 of 4
    // passes, 3 of 2 does not. Rows for other fields pass 0.
    SInt32 count;
    OMStatus expected;
  };
  // The smallest accepted length differs by field: 2 for a trend, 3 for an alternating run, 1 for
  // a mixture. A window of 0 is refused even though its count of 0 would fit.
  const Case cases[] = {
      {kFieldZoneAWindow, true, 2, 3, 521},  // count 3 in a window of 2
      {kFieldZoneAWindow, true, 3, 2, 0},
      {kFieldZoneBWindow, true, 4, 4, 0},
      {kFieldZoneBWindow, true, 0, 0, 521},
      {kFieldZoneBWindow, false, 0, 1, 521},
      {kFieldTrendLength, true, 1, 0, 522},
      {kFieldTrendLength, true, 2, 0, 0},
      {kFieldAlternatingLength, true, 2, 0, 523},
      {kFieldAlternatingLength, true, 3, 0, 0},
      {kFieldRunLength, true, 0, 0, 520},
      {kFieldRunLength, false, 0, 0, 520},
      {kFieldZoneACount, true, 1, 0, 0},
      {kFieldStratificationLength, true, 0, 0, 520},
      {kFieldMixtureLength, true, 1, 0, 0},
      {kFieldBeyondSigma, true, 0.0, 0, 501},
      {kFieldZoneASigma, true, kNaN, 0, 501},
      {kFieldMixtureSigma, true, 0.5, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckTestField(c.field, c.parsed, c.value, c.count), c.expected)
        << "field " << c.field << " value " << c.value;
  EXPECT_EQ(TestOfField(kFieldZoneBSigma), 6);
  EXPECT_EQ(TestOfField(kFieldMixtureLength), 8);
}

TEST(QCChecks, CusumAndCapabilityFields) {
  EXPECT_EQ(CheckCusumValue(0.0), 503);
  EXPECT_EQ(CheckCusumValue(kNaN), 503);
  EXPECT_EQ(CheckCusumValue(0.5), 0);

  CapabilitySettings s{};
  s.useUpperSpec = 1;
  s.useLowerSpec = 1;
  s.upperSpec = 10;
  s.lowerSpec = 10;
  s.specTarget = 5;
  // Equal limits leave no room between them, so 10 against 10 is refused; the lower limit has to
  // be strictly smaller.
  EXPECT_EQ(CheckCapabilityField(kFieldLowerSpec, s), 515);
  s.lowerSpec = 0;
  EXPECT_EQ(CheckCapabilityField(kFieldLowerSpec, s), 0);
  EXPECT_EQ(CheckCapabilityField(kFieldSpecTarget, s), 0);
  s.specTarget = 10;
  // A target on a limit counts as outside: with limits 0 and 10, both 10 and 0 are refused.
  EXPECT_EQ(CheckCapabilityField(kFieldSpecTarget, s), 516);
  s.specTarget = 0;
  EXPECT_EQ(CheckCapabilityField(kFieldSpecTarget, s), 516);
  // Without an upper limit only the lower one bounds the target.
  s.useUpperSpec = 0;
  // upperSpec still holds 10, so accepting 20 shows that the flag decides, not the leftover value.
  s.specTarget = 20;
  EXPECT_EQ(CheckCapabilityField(kFieldSpecTarget, s), 0);
  EXPECT_EQ(CheckCapabilityField(kFieldLowerSpec, s), 0);
}

TEST(QCChecks, LimitRows) {
  struct Case {
    // Row 1 refuses a zero distance with 506 and row 2 with 507, while row 0 accepts it.
    int row;
    SInt32 kind;
    // The variable kinds need a nonzero ID here, and its absence is refused even when the text is
    // unchanged.
    ObjectID variable;
    bool changed;
    double value;
    OMStatus expected;
  };
  const Case cases[] = {
      {1, kLimitFixedDistance, 0, true, 0.0, 506},
      {1, kLimitFixedDistance, 0, true, 2.0, 0},
      {2, kLimitFixedDistance, 0, true, -2.0, 0},
      {2, kLimitFixedDistance, 0, true, 0.0, 507},
      {0, kLimitFixedDistance, 0, true, 0.0, 0},
      {1, kLimitFixedValue, 0, true, 5.0, 0},
      {2, kLimitFixedValue, 0, true, 5.0, 0},
      {1, kLimitFixedValue, 0, true, kNaN, 505},
      {1, kLimitFixedDistance, 0, false, kNaN, 0},  // an untouched text is not looked at
      {0, kLimitValueVariable, 0, false, 0.0, 508},
      {2, kLimitDistanceVariable, 0, true, 0.0, 508},
      {2, kLimitDistanceVariable, 17, true, 0.0, 0},
      {0, kLimitComputed, 0, true, kNaN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckLimitRow(c.row, c.kind, c.variable, c.changed, c.value), c.expected)
        << "row " << c.row << " kind " << c.kind << " value " << c.value;
}

TEST(QCChecks, HintTexts) {
  struct Case {
    ChartFamily family;
    OMStatus code;
    SInt16 list;
    SInt16 item;
  };
  // In these rows the codes from 502 to 521 share list 17000 at item code minus 499, so 521 gives
  // 22. From 550 on, the family picks the list and the item is code minus 549, so 552 gives 3.
  const Case cases[] = {
      {kChartIndividual, 550, 17200, 1}, {kChartCU, 550, 17400, 1}, {kChartPNP, 552, 17300, 3},
      {kChartSubgroup, 502, 17000, 3},   {kChartCU, 508, 17000, 9},  {kChartIndividual, 521, 17000, 22},
  };
  for (const Case& c : cases) {
    const HintText h = HintOf(c.family, c.code);
    EXPECT_EQ(+h.list, c.list) << c.code;
    EXPECT_EQ(+h.item, c.item) << c.code;
  }
}

}  // namespace
