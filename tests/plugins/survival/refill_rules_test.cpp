/*
** Which result variables each update refills, for both survival displays:
** every item type against every update kind with no argument and with
** each single flag of the argument set, checked against the rules written
** out as lists of item types per flag.
*/
#include <algorithm>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "analysis.h"
#include "plugins/survival/survival_np_display.h"
#include "plugins/survival/survival_reg_display.h"

namespace {

using namespace survival;

constexpr SInt16 kLastItemType = 90;
constexpr int kFlagBytes = 10;
constexpr int kNoArgument = -1;

std::vector<SInt16> Range(SInt16 first, SInt16 last) {
  std::vector<SInt16> out;
  for (SInt16 t = first; t <= last; ++t) out.push_back(t);
  return out;
}
std::vector<SInt16> Join(std::initializer_list<std::vector<SInt16>> parts) {
  std::vector<SInt16> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const std::vector<SInt16> kAll = Range(1, kLastItemType);
const std::vector<SInt16> kNone;

/* One line of the rules: for an update kind and an argument (no argument,
   or one flag byte set), the item types it refills. */
struct Rule {
  UInt32 kind;
  int flag;
  std::vector<SInt16> refilled;
};

/* Checks every item type of every kind against the rules; a kind and
   argument the rules do not list refill nothing. */
template <typename Refills>
void ExpectRules(const std::vector<Rule>& rules, Refills refills) {
  for (UInt32 kind = kUpdateCosmetic; kind <= kUpdateRefresh; ++kind) {
    for (int flag = kNoArgument; flag < kFlagBytes; ++flag) {
      const std::vector<SInt16>* expected = &kNone;
      for (const Rule& r : rules)
        if (r.kind == kind && r.flag == flag) expected = &r.refilled;
      UInt8 bytes[kFlagBytes] = {};
      if (flag >= 0) bytes[flag] = 1;
      for (SInt16 t = 1; t <= kLastItemType; ++t) {
        const bool want = std::find(expected->begin(), expected->end(), t) != expected->end();
        EXPECT_EQ(refills(t, kind, flag < 0 ? nullptr : bytes), want)
            << "item type " << t << ", kind " << kind << ", flag " << flag;
      }
    }
  }
}

/* Kinds 1 (build) and 7 (refresh) refill everything whatever they carry. */
void AddEverything(std::vector<Rule>& rules, UInt32 kind) {
  for (int flag = kNoArgument; flag < kFlagBytes; ++flag) rules.push_back({kind, flag, kAll});
}

TEST(SurvivalRefillRules, DistributionFreeVariablesFollowTheirFlags) {
  const std::vector<SInt16> cellNames = {3, 6, 14, 27, 28};
  const std::vector<SInt16> rowsRead = Join({{1, 3, 6, 14}, Range(15, 18), Range(26, 31)});
  std::vector<SInt16> estimates;
  for (SInt16 t : kAll)
    if (std::find(rowsRead.begin(), rowsRead.end(), t) == rowsRead.end() && t != 4 && t != 9 && t != 12)
      estimates.push_back(t);
  std::vector<Rule> rules = {
      {kUpdateCosmetic, kNPNamesGroup, Join({cellNames, {52}})},
      {kUpdateCosmetic, kNPNamesStratum, Join({cellNames, {51}})},
      {kUpdateNewVariables, kNPUsageGrouping, {3, 6, 14}},
      {kUpdateNewParameters, kNPChangeTests, {11}},
      {kUpdateNewParameters, kNPChangeRho, {11}},
      {kUpdateNewParameters, kNPChangeEstimator, {5, 8}},
      {kUpdateNewParameters, kNPChangeTimeOrder, Join({{7}, Range(51, 83)})},
      {kUpdateNewParameters, kNPChangeConfidence, Join({{7, 8}, Range(78, 83)})},
      {kUpdateNewParameters, kNPChangeMask, {7, 8}},
      {kUpdateAfterCalculation, kNoArgument, kAll},
      {kUpdateAfterCalculation, kNPPartsRows, rowsRead},
      {kUpdateAfterCalculation, kNPPartsEstimates, estimates},
      {kUpdateAfterCalculation, kNPPartsQuantiles, {4}},
      {kUpdateAfterCalculation, kNPPartsTests, {9}},
      {kUpdateAfterCalculation, kNPPartsExpected, {12}},
  };
  AddEverything(rules, kUpdateBuild);
  AddEverything(rules, kUpdateRefresh);
  for (int flag = kNoArgument; flag < kFlagBytes; ++flag) rules.push_back({kUpdateResynchronise, flag, {3, 6, 14}});
  ExpectRules(rules, [](SInt16 t, UInt32 kind, const UInt8* a) { return NPSurvNeedsRefill(t, kind, a); });
}

TEST(SurvivalRefillRules, RegressionVariablesFollowTheirFlags) {
  std::vector<Rule> rules = {
      {kUpdateCosmetic, kRMNamesCovariate, {9, 10, 24, 44, 45, 61}},
      {kUpdateCosmetic, kRMNamesStratum, {3}},
      {kUpdateNewVariables, kRMUsageGroupRemoved, {3}},
      {kUpdateNewParameters, kRMChangeConfidence, {15, 16}},
      {kUpdateNewParameters, kRMChangeStepwiseSwitched, {12}},
      {kUpdateNewParameters, kRMChangeProductLimitTable, {17, 18}},
      {kUpdateNewParameters, kRMChangeTestKinds, {21}},
      {kUpdateAfterCalculation, kNoArgument, kAll},
      {kUpdateAfterCalculation, kRMOutputRows, {1, 3, 25, 26, 27, 28, 62, 63}},
      {kUpdateAfterCalculation, kRMOutputModel, {4, 7, 9, 10, 11, 13, 15, 22, 23, 24, 42, 43, 44, 45}},
      {kUpdateAfterCalculation, kRMOutputCaseValues, {41, 51, 53, 55, 57, 58}},
      {kUpdateAfterCalculation, kRMOutputBaseline, {17, 29, 31, 32, 33, 35, 64, 66, 68}},
      {kUpdateAfterCalculation, kRMOutputFirstTest, {19}},
      {kUpdateAfterCalculation, kRMOutputSecondTest, {19}},
      {kUpdateAfterCalculation, kRMOutputThirdTest, {19}},
      {kUpdateAfterCalculation, kRMOutputResiduals, {37, 38, 59, 60, 61}},
      {kUpdateAfterCalculation, kRMOutputProductLimit, {17, 30, 34, 36, 52, 54, 56, 65, 67, 69}},
      {kUpdateAfterCalculation, kRMOutputProbabilityPlot, {39, 40}},
  };
  AddEverything(rules, kUpdateBuild);
  AddEverything(rules, kUpdateRefresh);
  for (int flag = kNoArgument; flag < kFlagBytes; ++flag)
    rules.push_back({kUpdateResynchronise, flag, Join({{3}, Range(62, 69)})});
  ExpectRules(rules, [](SInt16 t, UInt32 kind, const UInt8* a) { return SurvRegRefills(t, kind, a, true); });

  /* New variables refill the cell names only when the result holds a fit;
     a recalculation pending keeps the fitted survival table. */
  UInt8 bytes[kFlagBytes] = {};
  bytes[kRMUsageGroupRemoved] = 1;
  EXPECT_FALSE(SurvRegRefills(kRMItemCaseCells, kUpdateNewVariables, bytes, false));
  bytes[kRMChangeProductLimitTable] = 1;
  bytes[kRMChangeRecalculate] = 1;
  EXPECT_FALSE(SurvRegRefills(kRMItemFittedSurvival, kUpdateNewParameters, bytes, true));
  EXPECT_TRUE(SurvRegRefills(kRMItemFittedSurvivalColumns, kUpdateNewParameters, bytes, true));
}

}  // namespace
