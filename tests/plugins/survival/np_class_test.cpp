/*
** The distribution-free survival analysis as the framework meets it: the
** built module in a plug-in folder, analyses made, given variables and
** settings and calculated as a user's requests would, their records read
** back, and their stored forms written and read again (damaged counts
** refused). Reference values come from R's survival package; the command
** stands beside each.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "analysis_browser.h"
#include "om_classes.h"
#include "platform/little_endian.h"
#include "plugins/survival/survival_classes.h"
#include "plugins/survival/survival_core.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using namespace survival;
using antest::MappingDocument;
using antest::ReadMap;

/* A checked usage's entries, by their variables. */
std::map<ObjectID, VarUsageEntry> EntriesByVariable(VarUsage usage) {
  std::map<ObjectID, VarUsageEntry> entries;
  for (SInt16 i = 1; i <= UsageCount(usage); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(usage, i, &e);
    entries[e.variable] = e;
  }
  return entries;
}

class NPSurvTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_SURVIVAL_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "Survival.so", plugins_ / "Survival.so");
    std::filesystem::copy_file(dir / "Survival.rsr", plugins_ / "Survival.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName(kNPSurvCode);
    ASSERT_NE(class_, 0u);
  }

  ObjectID New() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  static NPSurvSettings Settings(ObjectID a) { return *NPSettingsOf(RepOf(a)->parameters); }
  template <class Edit>
  static void Change(ObjectID a, Edit edit) {
    Handle p = NewHandleClear(sizeof(NPSurvSettings));
    *NPSettingsOf(p) = Settings(a);
    edit(*NPSettingsOf(p));
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  /* A numeric censor column: nominal, 1 censored and 0 failed. */
  ObjectID Censor(const std::vector<double>& v) { return NominalColumn(v); }
  ObjectID Words(const std::vector<std::string>& texts) {
    ObjectID v = TextColumn(texts);
    SetVariableAttributeFields(v, kTextType, 0, kAppearanceNominal, 0, 0);
    return v;
  }
  ObjectID Run(const std::vector<std::pair<ObjectID, SInt16>>& entries, bool quantiles = false) {
    ObjectID a = New();
    if (quantiles) UpdateDisplayRequests(OMGetObjectData(a), 2, 1, 0);
    EXPECT_EQ(Assign(a, Usage(entries)), kOMDone);
    CalculateAnalysis(a);
    return a;
  }
  static Handle Record(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  static AnalysisStatus Status(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  static double Float(Handle record, SInt32 row, int column) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    const int at = __builtin_popcount(r.header.columnSet & ((1u << column) - 1u));
    return reinterpret_cast<const double*>(*r.header.values)[size_t(row) * size_t(r.header.columnCount) + size_t(at)];
  }
  static SInt32 Integer(Handle record, SInt32 row, int column) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    const int at = __builtin_popcount(r.intColumnSet & ((1u << column) - 1u));
    return reinterpret_cast<const SInt32*>(*r.intValues)[size_t(row) * size_t(r.intColumnCount) + size_t(at)];
  }
  static SurvGroupCounts Cell(Handle record, SInt32 i) { return CellsOf(record)[i]; }
  static std::vector<ChiSquareTest> Tests(Handle record) {
    Handle h = NPRecordOf(record)->tests;
    if (h == nullptr) return {};
    const ChiSquareTest* t = reinterpret_cast<const ChiSquareTest*>(*h);
    return std::vector<ChiSquareTest>(t, t + GetHandleSize(h) / Size(sizeof(ChiSquareTest)));
  }

  ClassID class_ = 0;
};

/* 2 failed, 2 failed, 3 censored, 4 failed, 5 censored. */
const std::vector<double> kTimes = {2, 2, 3, 4, 5};
const std::vector<double> kCensored = {0, 0, 1, 0, 1};

TEST_F(NPSurvTest, ProductLimitRowsOfOneCell) {
  const ObjectID a = Run({{Column(kDoubleType, kTimes), kRoleTime}, {Censor(kCensored), kRoleCensor}}, true);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(+NPRecordOf(r)->cellCount, 1);
  EXPECT_EQ(+NPRecordOf(r)->header.tiedFailures, 1);
  /* summary(survfit(Surv(c(2,2,3,4,5), c(1,1,0,1,0)) ~ 1), censored = TRUE)$std.err:
     0.219089023002066 at 2 and 3, 0.238746727726266 at 4 and 5. */
  const double survival[] = {0.6, 0.6, 0.6, 0.3, 0.3};
  const double se[] = {0.219089023002066, 0.219089023002066, 0.219089023002066, 0.238746727726266,
                       0.238746727726266};
  for (SInt32 i = 0; i < 5; ++i) {
    EXPECT_NEAR(Float(r, i, 4), survival[i], 1e-15) << i;
    EXPECT_NEAR(Float(r, i, 6), se[i], 1e-14) << i;
    /* Those remaining after the row, not R's n.risk. */
    EXPECT_EQ(Integer(r, i, 9), 4 - i) << i;
  }
  /* quantile(fit, 0.5) = 4; print(fit, rmean = 4): 3.2 with se 0.438178046004133,
     times sqrt(3 / 2) for the three failures. */
  const PLQuantileRecord q = *reinterpret_cast<const PLQuantileRecord*>(*NPRecordOf(r)->quantiles);
  EXPECT_EQ(q.time[1][0], 4.0);
  EXPECT_NEAR(+q.mean, 3.2, 1e-12);
  EXPECT_NEAR(+q.seMean, 0.438178046004133 * std::sqrt(1.5), 1e-12);
  EXPECT_EQ(+q.lastCensored, 1);
}

TEST_F(NPSurvTest, RowPassCountsEveryCellAndItsMargins) {
  const double m = ReturnMissingExtended();
  /* Stratum 1: group 1 rows 1-3 (one censored, one negative time), group 2
     rows 4-5 (one missing time); stratum 2: group 1 row 6, group 2 rows 7-8;
     row 9 has no group. */
  const ObjectID a = Run({{Column(kDoubleType, {1, 2, -1, 3, m, 4, 5, 6, 7}), kRoleTime},
                          {Censor({0, 1, 0, 0, 0, 0, 0, 1, 0}), kRoleCensor},
                          {NominalColumn({1, 1, 1, 2, 2, 1, 2, 2, m}), kRoleGroup},
                          {NominalColumn({1, 1, 1, 1, 1, 2, 2, 2, 1}), kRoleStratum}});
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  ASSERT_EQ(+NPRecordOf(r)->cellCount, 9);
  EXPECT_EQ(+NPRecordOf(r)->header.missingGroup, 1);
  struct Want {
    SInt32 cell, usable, failures, censored, missing, invalid;
  } const want[] = {
      {0, 6, 4, 2, 2, 1},  /* all rows; the missing group counts here only */
      {1, 3, 2, 1, 0, 1},  /* group 1 */
      {2, 3, 2, 1, 1, 0},  /* group 2 */
      {3, 3, 2, 1, 1, 1},  /* stratum 1 */
      {4, 2, 1, 1, 0, 1},  /* stratum 1, group 1 */
      {5, 1, 1, 0, 1, 0},  /* stratum 1, group 2 */
      {6, 3, 2, 1, 0, 0},  /* stratum 2 */
      {7, 1, 1, 0, 0, 0},  /* stratum 2, group 1 */
      {8, 2, 1, 1, 0, 0},  /* stratum 2, group 2 */
  };
  for (const Want& w : want) {
    const SurvGroupCounts c = Cell(r, w.cell);
    EXPECT_EQ(+c.usable, w.usable) << w.cell;
    EXPECT_EQ(+c.failures, w.failures) << w.cell;
    EXPECT_EQ(+c.censored, w.censored) << w.cell;
    EXPECT_EQ(+c.missing, w.missing) << w.cell;
    EXPECT_EQ(+c.invalid, w.invalid) << w.cell;
  }
  EXPECT_NEAR(+Cell(r, 8).percentCensored, 50.0, 1e-12);
  /* The observations run leaf cell by leaf cell, in time order. */
  const SurvivalRowRecord* rows = reinterpret_cast<const SurvivalRowRecord*>(*NPRecordOf(r)->header.rows);
  const SInt32 order[] = {1, 2, 4, 6, 7, 8};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(+rows[i].row, order[i]) << i;
}

/* Each stratum's groups then its total, the groups' totals, the grand
   total: (S + 1)g + s for the cells (g, s). */
TEST_F(NPSurvTest, SummaryListsEachStratumThenTheTotals) {
  const ObjectID a = Run({{Column(kDoubleType, {1, 2, 3, 4}), kRoleTime},
                          {Censor({0, 0, 1, 0}), kRoleCensor},
                          {NominalColumn({1, 2, 1, 2}), kRoleGroup},
                          {NominalColumn({1, 1, 2, 2}), kRoleStratum}});
  ASSERT_EQ(Status(a), 0);
  EXPECT_EQ(NPSurvSummaryCellOrder(Record(a)), (std::vector<SInt32>{4, 5, 3, 7, 8, 6, 1, 2, 0}));
  const ObjectID b = Run({{Column(kDoubleType, {1, 2, 3}), kRoleTime},
                          {Censor({0, 0, 1}), kRoleCensor},
                          {NominalColumn({1, 2, 3}), kRoleStratum}});
  EXPECT_EQ(NPSurvSummaryCellOrder(Record(b)), (std::vector<SInt32>{1, 2, 3, 0}));
}

/* Every product-limit column with 90% bounds S -+ z se, z = qnorm(0.05).
   R: s <- summary(survfit(Surv(c(2,2,3,4,5), c(1,1,0,1,0)) ~ 1,
   conf.type = "plain", conf.int = 0.90), censored = TRUE); s$lower, s$upper.
   R clips a lower bound at 0; the table does not:
   0.3 - qnorm(0.95) * 0.23874672772626643 = -0.092703421023344779. */
TEST_F(NPSurvTest, EstimatesTableInTimeOrderAndInRowOrder) {
  const double m = ReturnMissingExtended();
  const double lo6 = 0.23963062588979667, up6 = 0.96036937411020329;
  const double lo3 = -0.092703421023344779, up3 = 0.69270342102334470;
  const double se6 = 0.21908902300206642, se3 = 0.23874672772626643;
  auto check = [&](const std::vector<double>& got, const std::vector<std::vector<double>>& want) {
    ASSERT_EQ(got.size(), want.size() * 11);
    for (size_t i = 0; i < want.size(); ++i)
      for (size_t k = 0; k < 11; ++k) {
        const double w = want[i][k], g = got[i * 11 + k];
        if (std::isnan(w)) EXPECT_TRUE(std::isnan(g)) << i << "," << k;
        else EXPECT_NEAR(g, w, 1e-9 * std::max(1.0, std::fabs(w))) << i << "," << k;
      }
  };
  auto settings = [](NPSurvSettings& s, UInt8 timeOrder) {
    s.common.savedMask = kPLAllMask;
    s.confidence = 90;
    s.timeOrder = timeOrder;
  };
  /* Rows in time order: row, time, status (2 failed), S, 1 - S, se,
     failures, censored so far, remaining, lower, upper. */
  ObjectID a = New();
  Change(a, [&](NPSurvSettings& s) { settings(s, 1); });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kTimes), kRoleTime}, {Censor(kCensored), kRoleCensor}})), kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  std::vector<double> out;
  ASSERT_EQ(NPSurvEstimateTable(Record(a), Settings(a), 1, out), 11);
  check(out, {{m, 0, m, 1, 0, 0, 0, 0, 5, 1, 1},
              {1, 2, 2, 0.6, 0.4, se6, 1, 0, 4, lo6, up6},
              {2, 2, 2, 0.6, 0.4, se6, 2, 0, 3, lo6, up6},
              {3, 3, 1, 0.6, 0.4, se6, 2, 1, 2, lo6, up6},
              {4, 4, 2, 0.3, 0.7, se3, 3, 1, 1, lo3, up3},
              {5, 5, 1, 0.3, 0.7, se3, 3, 2, 0, lo3, up3}});
  EXPECT_EQ(NPSurvEstimateTable(Record(a), Settings(a), 2, out), 11);
  EXPECT_TRUE(out.empty());

  /* The same times shuffled, shown in row order: each row keeps the
     values and running counts it had in time order. */
  ObjectID b = New();
  Change(b, [&](NPSurvSettings& s) { settings(s, 0); });
  ASSERT_EQ(Assign(b, Usage({{Column(kDoubleType, {4, 2, 5, 2, 3}), kRoleTime}, {Censor({0, 0, 1, 0, 1}), kRoleCensor}})),
            kOMDone);
  CalculateAnalysis(b);
  ASSERT_EQ(Status(b), 0);
  ASSERT_EQ(NPSurvEstimateTable(Record(b), Settings(b), 1, out), 11);
  check(out, {{1, 4, 2, 0.3, 0.7, se3, 3, 1, 1, lo3, up3},
              {2, 2, 2, 0.6, 0.4, se6, 1, 0, 4, lo6, up6},
              {3, 5, 1, 0.3, 0.7, se3, 3, 2, 0, lo3, up3},
              {4, 2, 2, 0.6, 0.4, se6, 2, 0, 3, lo6, up6},
              {5, 3, 1, 0.6, 0.4, se6, 2, 1, 2, lo6, up6}});

  /* Only the bounds: two columns. No column: nothing to show. */
  Change(b, [](NPSurvSettings& s) { s.common.savedMask = 1u << 10; });
  EXPECT_EQ(NPSurvEstimateColumnCount(Settings(b)), 2);
  Change(b, [](NPSurvSettings& s) { s.common.savedMask = 0; });
  EXPECT_EQ(NPSurvEstimateTable(Record(b), Settings(b), 1, out), -1);
}

TEST_F(NPSurvTest, StatusesThatLeaveNoRecord) {
  struct Case {
    const char* what;
    std::vector<double> censor, group, stratum;
    AnalysisStatus status;
  } const cases[] = {
      {"every row censored", {1, 1, 1, 1, 1}, {}, {}, kNoFailure},
      {"one group level", {0, 0, 1, 0, 1}, {1, 1, 1, 1, 1}, {}, kOneGroupLevel},
      {"one stratum level", {0, 0, 1, 0, 1}, {}, {2, 2, 2, 2, 2}, kOneStratumLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<ObjectID, SInt16>> entries = {{Column(kDoubleType, kTimes), kRoleTime},
                                                        {Censor(c.censor), kRoleCensor}};
    if (!c.group.empty()) entries.emplace_back(NominalColumn(c.group), kRoleGroup);
    if (!c.stratum.empty()) entries.emplace_back(NominalColumn(c.stratum), kRoleStratum);
    const ObjectID a = Run(entries);
    EXPECT_EQ(Status(a), c.status);
    EXPECT_EQ(Record(a), nullptr);
  }
}

TEST_F(NPSurvTest, CensorWordsDecideTheRows) {
  struct Case {
    std::vector<std::string> words;
    AnalysisStatus status;
    UInt8 warning;
  } const cases[] = {
      {{"dead", "dead", "alive", "dead", "alive"}, 0, 0},
      {{"yes", "yes", "no", "yes", "no"}, kCensorUndecided, 0},
      {{"alive", "lost", "alive", "alive", "lost"}, kCensorNoFailedLevel, 0},
      {{"dead", "dead", "alive", "dead", "maybe"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.back());
    const ObjectID a = Run({{Column(kDoubleType, kTimes), kRoleTime}, {Words(c.words), kRoleCensor}});
    EXPECT_EQ(Status(a), c.status);
    if (c.status != 0) continue;
    Handle r = Record(a);
    EXPECT_EQ(+NPRecordOf(r)->header.censorUndecided, c.warning);
    /* The undecided level's row is invalid, not used. */
    EXPECT_EQ(+Cell(r, 0).usable, c.warning ? 4 : 5);
    EXPECT_EQ(+Cell(r, 0).invalid, c.warning ? 1 : 0);
    EXPECT_EQ(+Cell(r, 0).failures, 3);
  }
}

TEST_F(NPSurvTest, LifeTableIntervalsAndColumns) {
  const ObjectID a = New();
  Change(a, [](NPSurvSettings& s) {
    s.estimator = kLifeTable;
    s.intervalsByCount = 0;
    s.intervals.width = 3;
    s.common.savedMask = kLTAllMask;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), kRoleTime},
                             {Censor({0, 1, 0, 0, 1, 0, 0, 1, 0, 0}), kRoleCensor}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  /* Largest time 10, width 3: 3 intervals reach 9, so 4. */
  EXPECT_EQ(+NPRecordOf(r)->N, 4);
  /* The actuarial table summed in R over [3j, 3j + 3) with n' = n - c/2:
     n, c, d, n', q, S at the start, its standard error, hazard
     2q / (w (1 + p)) and density S q / w. */
  struct Row {
    SInt32 entering, withdrawn, failing;
    double effective, q, survival, se, hazard, density;
  } const want[] = {
      {10, 1, 1, 9.5, 0.10526315789473684, 1, 0, 0.037037037037037035, 0.035087719298245612},
      {8, 1, 2, 7.5, 0.26666666666666666, 0.89473684210526316, 0.099568979255464984, 0.10256410256410256,
       0.079532163742690051},
      {5, 1, 2, 4.5, 0.44444444444444442, 0.65614035087719302, 0.16188027594354473, 0.19047619047619047,
       0.097205977907732291},
      {2, 0, 2, 2, 1, 0.36452241715399614, 0.17807452757449199, 0.66666666666666663, 0.12150747238466537},
  };
  for (SInt32 j = 0; j < 4; ++j) {
    const Row& w = want[j];
    EXPECT_EQ(Integer(r, j, 4), w.entering) << j;
    EXPECT_EQ(Integer(r, j, 5), w.withdrawn) << j;
    EXPECT_EQ(Integer(r, j, 6), w.failing) << j;
    EXPECT_NEAR(Float(r, j, 7), w.effective, 1e-14) << j;
    EXPECT_NEAR(Float(r, j, 8), w.q, 1e-14) << j;
    EXPECT_NEAR(Float(r, j, 11), w.survival, 1e-14) << j;
    EXPECT_NEAR(Float(r, j, 13), w.se, 1e-14) << j;
    EXPECT_NEAR(Float(r, j, 14), w.hazard, 1e-14) << j;
    EXPECT_NEAR(Float(r, j, 16), w.density, 1e-14) << j;
  }
  /* No one enters the last interval: it shows its start survival, and
     what needs a subject is missing. */
  EXPECT_EQ(Integer(r, 4, 4), 0);
  EXPECT_EQ(Float(r, 4, 11), 0.0);
  EXPECT_TRUE(IsMissingDouble(Float(r, 4, 8)));

  /* The table: N + 1 rows of 19 columns and three bound pairs; the last
     interval is open (no end, no mid-point). S -+ z se with
     z = qnorm(0.025) = -1.9599639845400538. */
  std::vector<double> t;
  ASSERT_EQ(NPSurvEstimateTable(r, Settings(a), 1, t), 25);
  ASSERT_EQ(t.size(), size_t(5 * 25));
  auto at = [&](SInt32 row, int column) { return t[size_t(row) * 25 + size_t(column - 1)]; };
  EXPECT_EQ(at(1, 1), 3.0);
  EXPECT_EQ(at(1, 2), 6.0);
  EXPECT_EQ(at(1, 3), 4.5);
  EXPECT_EQ(at(4, 1), 12.0);
  EXPECT_TRUE(std::isnan(at(4, 2)) && std::isnan(at(4, 3)));
  EXPECT_EQ(at(1, 5), 1.0);  /* withdrawn */
  EXPECT_NEAR(at(1, 9), 1 - want[1].q, 1e-14);
  EXPECT_NEAR(at(1, 12), 1 - want[1].survival, 1e-14);
  const double z = 1.9599639845400538;
  EXPECT_NEAR(at(1, 20), want[1].survival - z * want[1].se, 1e-12);
  EXPECT_NEAR(at(1, 21), want[1].survival + z * want[1].se, 1e-12);
  EXPECT_NEAR(at(2, 22), want[2].hazard - z * Float(r, 2, 15), 1e-12);
  EXPECT_NEAR(at(2, 25), want[2].density + z * Float(r, 2, 17), 1e-12);

  /* A width that would need more intervals than the count holds. */
  Change(a, [](NPSurvSettings& s) { s.intervals.width = 1e-4; });
  CalculateAnalysis(a);
  EXPECT_EQ(Status(a), kAnalysisNoMemory);
  EXPECT_EQ(Record(a), nullptr);
}

/* Two groups in two strata. */
const std::vector<double> kStrTimes = {3, 5, 7, 9, 11, 13, 4, 6, 8, 10, 12, 14, 2, 4, 6, 8, 10, 3, 5, 7, 9, 11};
const std::vector<double> kStrCensor = {0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1};
const std::vector<double> kStrGroup = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
const std::vector<double> kStrStratum = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};

TEST_F(NPSurvTest, StratifiedTestsAndTheirPairs) {
  const ObjectID a = New();
  Change(a, [](NPSurvSettings& s) {
    s.tests = 0x11;  /* log-rank and Harrington-Fleming */
    s.rho = 1.0;
    s.observedExpected = 1;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, kStrTimes), kRoleTime},
                             {Censor(kStrCensor), kRoleCensor},
                             {NominalColumn(kStrGroup), kRoleGroup},
                             {NominalColumn(kStrStratum), kRoleStratum}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  const std::vector<ChiSquareTest> tests = Tests(r);
  ASSERT_EQ(tests.size(), 2u);
  /* survdiff(Surv(t, e) ~ g + strata(s))$chisq and with rho = 1. */
  EXPECT_EQ(+tests[0].df, 1u);
  EXPECT_NEAR(+tests[0].chiSquare, 0.349057661850372, 1e-12);
  EXPECT_NEAR(+tests[1].chiSquare, 0.235599441842276, 1e-12);
  /* pchisq(0.349057661850372, 1, lower.tail = FALSE) */
  EXPECT_NEAR(+tests[0].p, 0.554647050133564, 1e-9);
  /* survdiff's obs and exp, stratum by stratum, group by group. */
  ASSERT_EQ(GetHandleSize(NPRecordOf(r)->pairs), Size(2 * 2 * 2 * sizeof(ObservedExpectedPair)));
  const ObservedExpectedPair* p = reinterpret_cast<const ObservedExpectedPair*>(*NPRecordOf(r)->pairs);
  const double observed[] = {4, 5, 4, 3};
  const double expected[] = {3.66089466089466, 5.33910533910534, 3.20634920634921, 3.79365079365079};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(+p[i].observed, observed[i], 1e-12) << i;
    EXPECT_NEAR(+p[i].expected, expected[i], 1e-12) << i;
  }
}

/* Many rows with tied times (-0 among the zeros), three strata and four
   groups: the stored rows are in the order the core sort gives, and each
   test's statistic is the core rank test's over the observations merged by
   the core sort, to the bit. */
TEST_F(NPSurvTest, ManyTiedRowsTakeTheCoreSortsOrder) {
  constexpr int kRows = 20000;
  std::vector<double> times(kRows), censor(kRows), group(kRows), stratum(kRows);
  UInt32 state = 99;
  auto next = [&state](UInt32 n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  std::vector<Observation> reference;
  for (int r = 0; r < kRows; ++r) {
    const UInt32 t = next(60);
    times[size_t(r)] = t == 0 ? (next(2) == 0 ? -0.0 : 0.0) : 0.5 * t;
    censor[size_t(r)] = next(4) == 0 ? 1 : 0;
    group[size_t(r)] = 1 + next(4);
    stratum[size_t(r)] = 1 + next(3);
    reference.push_back(Observation{r + 1, times[size_t(r)], UInt8(censor[size_t(r)]), SInt16(stratum[size_t(r)]),
                                    SInt16(group[size_t(r)])});
  }
  const ObjectID a = New();
  Change(a, [](NPSurvSettings& s) {
    s.tests = 0x1F;
    s.trend = 0;
    s.rho = 0.5;
  });
  ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, times), kRoleTime},
                             {Censor(censor), kRoleCensor},
                             {NominalColumn(group), kRoleGroup},
                             {NominalColumn(stratum), kRoleStratum}})),
            kOMDone);
  CalculateAnalysis(a);
  ASSERT_EQ(Status(a), 0);
  Handle r = Record(a);
  const bool tied = SortObservations(reference, true);
  EXPECT_EQ(+NPRecordOf(r)->header.tiedFailures, tied ? 1 : 0);
  Handle rows = NPRecordOf(r)->header.rows;
  ASSERT_EQ(GetHandleSize(rows), Size(kRows * sizeof(SurvivalRowRecord)));
  const SurvivalRowRecord* stored = reinterpret_cast<const SurvivalRowRecord*>(*rows);
  for (size_t i = 0; i < reference.size(); ++i) {
    /* By value: the stored rows are packed records. */
    const SInt32 row = stored[i].row;
    ASSERT_EQ(row, reference[i].row) << i;
    ASSERT_EQ(std::signbit(stored[i].time), std::signbit(reference[i].time)) << i;
  }
  std::vector<Observation> merged = reference;
  SortObservations(merged, false);
  const std::vector<ChiSquareTest> tests = Tests(r);
  ASSERT_EQ(tests.size(), 5u);
  for (int bit = 0; bit < 5; ++bit) {
    ChiSquare expected;
    ASSERT_EQ(RankTest(merged, 4, 3, RankWeight(bit), 0.5, {}, &expected, nullptr), 0);
    EXPECT_EQ(+tests[size_t(bit)].chiSquare, expected.chiSquare) << bit;
  }
}

TEST_F(NPSurvTest, TrendScoresFromTheGroupValuesOrEquallySpaced) {
  const std::vector<double> times = {3, 5, 7, 9, 11, 13, 4, 6, 8, 10, 12, 14, 2, 4, 6, 8, 10, 12};
  const std::vector<double> censor = {0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0};
  const std::vector<double> groups = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 5, 5, 5, 5, 5, 5};
  /* sd <- survdiff(Surv(t, e) ~ g); U <- sd$obs - sd$exp; (c'U)^2 / (c'(sd$var)c)
     with c = (1, 2, 5): 0.534217043402064, and c = (-1, 0, 1): 0.296372386505219. */
  struct Case {
    UInt8 fromValues;
    double chiSquare;
  } const cases[] = {{1, 0.534217043402064}, {0, 0.296372386505219}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.fromValues));
    const ObjectID a = New();
    Change(a, [&](NPSurvSettings& s) {
      s.tests = 0x01;
      s.trend = 1;
      s.scoresFromValues = c.fromValues;
    });
    ASSERT_EQ(Assign(a, Usage({{Column(kDoubleType, times), kRoleTime},
                               {Censor(censor), kRoleCensor},
                               {NominalColumn(groups), kRoleGroup}})),
              kOMDone);
    CalculateAnalysis(a);
    const std::vector<ChiSquareTest> tests = Tests(Record(a));
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(+tests[0].df, 1u);
    EXPECT_NEAR(+tests[0].chiSquare, c.chiSquare, 1e-12);
  }
}

TEST_F(NPSurvTest, ChangingOnlyTheTestsKeepsTheEstimates) {
  const ObjectID a = Run({{Column(kDoubleType, kStrTimes), kRoleTime},
                          {Censor(kStrCensor), kRoleCensor},
                          {NominalColumn(kStrGroup), kRoleGroup}});
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(Tests(r).empty());
  const Handle estimates = NPRecordOf(r)->header.values;
  Change(a, [](NPSurvSettings& s) { s.tests = 0x01; });
  CalculateAnalysis(a);
  r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(+NPRecordOf(r)->header.values, estimates);
  ASSERT_EQ(Tests(r).size(), 1u);
  /* A change of the confidence level alone calculates nothing. */
  Change(a, [](NPSurvSettings& s) { s.confidence = 90; });
  EXPECT_EQ(Record(a), r);
  EXPECT_EQ(Tests(r).size(), 1u);
}

TEST_F(NPSurvTest, TestSettingsRequestAndDropTheirTables) {
  MakeView();
  const ObjectID a = New();
  auto requested = [a] {
    SInt16 count = 0;
    Handle types = nullptr;
    EXPECT_EQ(GetRequestedDisplayList(a, &count, &types), kOMDone);
    std::vector<SInt16> out;
    for (SInt16 i = 0; types != nullptr && i < count; ++i) out.push_back(reinterpret_cast<SInt16*>(*types)[i]);
    if (types != nullptr) DisposeHandle(types);
    return out;
  };
  auto has = [](const std::vector<SInt16>& v, SInt16 t) { return std::find(v.begin(), v.end(), t) != v.end(); };
  EXPECT_FALSE(has(requested(), 4));
  /* Tests ask for the tests table (its detail, type 5, has no table yet). */
  Change(a, [](NPSurvSettings& s) {
    s.tests = 0x03;
    s.observedExpected = 1;
  });
  EXPECT_TRUE(has(requested(), 4));
  /* Observed and expected off keeps the tests table. */
  Change(a, [](NPSurvSettings& s) { s.observedExpected = 0; });
  EXPECT_TRUE(has(requested(), 4));
  /* No test drops the tests table. */
  Change(a, [](NPSurvSettings& s) { s.tests = 0; });
  EXPECT_FALSE(has(requested(), 4));
}

/* The roles other analyses give are refused whatever the appearance;
   split-by variables must be nominal, and any number of them is taken;
   a second stratum is one too many. */
TEST_F(NPSurvTest, ForeignRolesSplitsAndStrata) {
  const ObjectID a = New();
  const ObjectID nominal5 = NominalColumn({1, 2, 1, 2, 1}), continuous7 = Column(kDoubleType, kTimes);
  const ObjectID nominal10 = NominalColumn({1, 2, 1, 2, 1}), nominal11 = NominalColumn({1, 2, 1, 2, 1});
  const ObjectID split1 = NominalColumn({1, 1, 2, 2, 1}), split2 = NominalColumn({2, 1, 2, 1, 1});
  const ObjectID continuousSplit = Column(kDoubleType, kTimes);
  const ObjectID stratum1 = NominalColumn({1, 2, 1, 2, 1}), stratum2 = NominalColumn({1, 1, 1, 2, 2});
  CheckVariablesMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisCheckVariables;
  m.usage = Usage({{nominal5, 5}, {continuous7, 7}, {nominal10, 10}, {nominal11, 11}, {split1, kRoleSplitBy},
                   {split2, kRoleSplitBy}, {continuousSplit, kRoleSplitBy}, {stratum1, kRoleStratum},
                   {stratum2, kRoleStratum}});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_TRUE(+m.accepted != nullptr);
  std::map<ObjectID, VarUsageEntry> got = EntriesByVariable(m.accepted);
  const std::pair<ObjectID, UInt32> tags[] = {
      {nominal5, kVarRefusedByPlugin}, {continuous7, kVarRefusedByPlugin}, {nominal10, kVarRefusedByPlugin},
      {nominal11, kVarRefusedByPlugin}, {split1, kVarAccepted}, {split2, kVarAccepted},
      {continuousSplit, kVarWrongAppearance}};
  for (const auto& [variable, tag] : tags) EXPECT_EQ(+got[variable].tag, tag) << variable;
  EXPECT_EQ(+got[nominal5].role, 5);
  EXPECT_EQ(+got[split2].role, kRoleSplitBy);
  /* One stratum is taken, the other is one too many. */
  EXPECT_EQ(std::min(+got[stratum1].tag, +got[stratum2].tag), kVarAccepted);
  EXPECT_EQ(std::max(+got[stratum1].tag, +got[stratum2].tag), kVarToClone);
  EXPECT_EQ(+m.acceptance, kAcceptSome);
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&m.usage);
}

TEST_F(NPSurvTest, RolesReadinessAndOutputs) {
  const ObjectID a = New();
  ReadinessMessage ready{};
  ready.header.target = a;
  ready.header.code = kAnalysisReadiness;
  ASSERT_EQ(OMSendMessage(&ready.header), kOMDone);
  EXPECT_EQ(+ready.status, kNoTimeNoCensor);

  /* Two continuous variables offered as role 4 and a nominal and a
     continuous one as role 1. */
  const ObjectID t1 = Column(kDoubleType, kTimes), t2 = Column(kDoubleType, kTimes);
  const ObjectID nominal = NominalColumn({1, 2, 1, 2, 1}), continuous = Column(kDoubleType, kTimes);
  /* 0/1 numbers read as measurements are no censor code: refused, not
     taken as every row failed. */
  const ObjectID zeroOne = Column(kDoubleType, {0, 1, 0, 1, 1});
  CheckVariablesMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisCheckVariables;
  m.usage = Usage({{t1, 4}, {t2, 4}, {nominal, 1}, {continuous, 1}, {zeroOne, kRoleCensor}});
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_TRUE(+m.accepted != nullptr);
  std::map<ObjectID, VarUsageEntry> got = EntriesByVariable(m.accepted);
  EXPECT_EQ(+got[t1].role, kRoleTime);
  EXPECT_EQ(+got[t1].tag, kVarAccepted);
  EXPECT_EQ(+got[t2].tag, kVarToClone);
  EXPECT_EQ(+got[nominal].role, kRoleGroup);
  EXPECT_EQ(+got[nominal].tag, kVarAccepted);
  EXPECT_EQ(+got[continuous].tag, kVarWrongAppearance);
  EXPECT_EQ(+got[zeroOne].tag, kVarWrongAppearance);
  EXPECT_EQ(+m.acceptance, kAcceptSome);
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&m.usage);

  ASSERT_EQ(Assign(a, Usage({{Censor(kCensored), kRoleCensor}})), kOMDone);
  ASSERT_EQ(OMSendMessage(&ready.header), kOMDone);
  EXPECT_EQ(+ready.status, kNoTimeWithCensor);

  /* Status texts: 500-549 from the survival list, 550-599 from this
     analysis's, others refused. */
  struct Text {
    AnalysisStatus status;
    OMStatus answer;
    const char* text;
  } const texts[] = {{kNoFailure, 0, "No usable row is a failure."},
                     {kOneGroupLevel, 0, "The group variable has only one level among the included rows."},
                     {kIntervalCountBad, 0, "The number of intervals must be at least 1."},
                     {600, 4, ""}};
  for (const Text& t : texts) {
    StatusTextMessage st{};
    st.header.target = a;
    st.header.code = kAnalysisStatusText;
    st.status = t.status;
    EXPECT_EQ(OMSendMessage(&st.header), t.answer) << t.status;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(st.text + 1), st.text[0]), t.text) << t.status;
  }

  /* Output ids of the two catalogue kinds. */
  struct Case {
    SInt16 kind;
    UInt32 id;
    SInt16 type;
  } const cases[] = {{1, 15550, 12}, {501, 1050, 1}, {1, 15150, 3}, {501, 1400, 9}};
  for (const Case& c : cases) {
    OutputsOfRequestMessage o{};
    o.header.target = a;
    o.header.code = kAnalysisOutputsOfRequest;
    o.outputID = c.kind;
    o.count = 1;
    o.outputItems = NewHandle(4);
    *reinterpret_cast<UInt32*>(*o.outputItems) = c.id;
    ASSERT_EQ(OMSendMessage(&o.header), kOMDone);
    ASSERT_EQ(+o.displayCount, 1) << c.id;
    EXPECT_EQ(*reinterpret_cast<const SInt16*>(*o.displayTypes), c.type) << c.id;
    DisposeHandle(o.outputItems);
    DisposeHandle(o.displayTypes);
  }
}

TEST_F(NPSurvTest, SavedResultsMakeOneDataSet) {
  const ObjectID a = New();
  auto dataSets = [] {
    UInt32 count = 0;
    Handle list = nullptr;
    OMCreateObjectList(kTAGDataSetClass, &count, &list);
    if (list != nullptr) DisposeHandle(list);
    return count;
  };
  const UInt32 before = dataSets();
  /* The options dialog of a new analysis applies the choice to its copy;
     the change that hands the copy over must not make a second one. */
  Handle copy = NewHandleClear(sizeof(NPSurvSettings));
  *NPSettingsOf(copy) = Settings(a);
  NPSettingsOf(copy)->savedResults = 1;
  NPSurvApplyDataSet(copy, OMGetObjectData(a));
  EXPECT_EQ(dataSets(), before + 1);
  EXPECT_EQ(UseTheseAnalysisParameters(a, copy, 0, 1, 1), kOMDone);
  DisposeHandle(copy);
  EXPECT_EQ(dataSets(), before + 1);
  EXPECT_NE(+Settings(a).dataSet, 0u);
  /* A copy of the analysis saves its results in a data set of its own. */
  const ObjectID b = OMCloneObject(a, 0);
  ASSERT_NE(b, 0u);
  analyses_.push_back(b);
  EXPECT_EQ(dataSets(), before + 2);
  EXPECT_NE(+Settings(b).dataSet, 0u);
  EXPECT_NE(+Settings(b).dataSet, +Settings(a).dataSet);
}

/* ---- Stored forms ---- */

class NPSurvStoredTest : public NPSurvTest {
 protected:
  void SetUp() override {
    NPSurvTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.header.target = object;
    m.header.code = kOMFlatten;
    m.stream = stream_;
    m.mode = mode;
    return OMSendMessage(&m.header);
  }
  static ObjectID Reserve() {
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    return o;
  }
  OMStatus Load(ClassID c, ObjectID into) {
    UnflattenMessage m{};
    m.stream = stream_;
    return OMUnFlatten(c, into, &m);
  }
  static OMStatus Resolve(ObjectID object) {
    ResolveIdentifiersMessage m{};
    m.header.target = object;
    m.header.code = kOMResolveStoredIds;
    return OMSendMessage(&m.header);
  }
  std::pair<std::string, std::string> Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(Store(a, 1), kOMDone);
    const std::string analysis = StreamBytes();
    ResetStream("");
    EXPECT_EQ(Store(ResultAt(a, 0).result, 1), kOMDone);
    return {analysis, StreamBytes()};
  }
  ObjectID Reload(ObjectID a, const std::pair<std::string, std::string>& parts, OMStatus* status) {
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    ReadMap()[a] = na;
    ReadMap()[result] = nr;
    ResetStream(parts.first);
    *status = Load(class_, na);
    if (*status != kOMDone) return 0;
    analyses_.push_back(na);
    ResetStream(parts.second);
    *status = Load(OMGetObjectClass(result), nr);
    if (*status != kOMDone) return na;
    EXPECT_EQ(Resolve(na), kOMDone);
    EXPECT_EQ(Resolve(nr), kOMDone);
    return na;
  }
  ObjectID Stratified() {
    const ObjectID a = New();
    UpdateDisplayRequests(OMGetObjectData(a), 2, 1, 0);
    Change(a, [](NPSurvSettings& s) {
      s.tests = 0x05;
      s.observedExpected = 1;
    });
    EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, kStrTimes), kRoleTime},
                               {Censor(kStrCensor), kRoleCensor},
                               {NominalColumn(kStrGroup), kRoleGroup},
                               {NominalColumn(kStrStratum), kRoleStratum}})),
              kOMDone);
    CalculateAnalysis(a);
    return a;
  }

  ObjectID doc_ = 0;
};

TEST_F(NPSurvStoredTest, RecordAndSettingsComeBackAsWritten) {
  const ObjectID a = Stratified();
  Change(a, [](NPSurvSettings& s) {
    s.intervalsByCount = 0;
    s.intervals.width = 2.5;
  });
  CalculateAnalysis(a);
  ASSERT_NE(Record(a), nullptr);
  const auto parts = Written(a);
  OMStatus status = 0;
  const ObjectID b = Reload(a, parts, &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(+Settings(b).intervalsByCount, 0);
  EXPECT_EQ(+Settings(b).intervals.width, 2.5);
  EXPECT_EQ(+Settings(b).tests, 0x05);
  Handle r = Record(a), s = Record(b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+NPRecordOf(s)->cellCount, +NPRecordOf(r)->cellCount);
  EXPECT_EQ(GetHandleSize(NPRecordOf(s)->header.values), GetHandleSize(NPRecordOf(r)->header.values));
  EXPECT_EQ(Tests(s).size(), 2u);
  EXPECT_EQ(+Tests(s)[1].chiSquare, Tests(r)[1].chiSquare);
  EXPECT_TRUE(+NPRecordOf(s)->quantiles != nullptr);
  /* Written again, the reopened result gives the same bytes after the
     parent's part. */
  const std::string again = Written(b).second;
  ASSERT_EQ(again.size(), parts.second.size());
  EXPECT_EQ(again.substr(again.size() / 2), parts.second.substr(parts.second.size() / 2));
}

TEST_F(NPSurvStoredTest, LifeTableRecordComesBack) {
  const ObjectID a = Stratified();
  Change(a, [](NPSurvSettings& s) {
    s.estimator = kLifeTable;
    s.intervals.count = 4;
    s.common.savedMask = kLTAllMask;
  });
  CalculateAnalysis(a);
  Handle r = Record(a);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(+NPRecordOf(r)->quantiles != nullptr);
  OMStatus status = 0;
  const ObjectID b = Reload(a, Written(a), &status);
  ASSERT_EQ(status, kOMDone);
  Handle s = Record(b);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(+NPRecordOf(s)->N, 4);
  EXPECT_EQ(GetHandleSize(NPRecordOf(s)->quantiles), Size(4 * sizeof(LTQuantileRecord)));
  EXPECT_EQ(GetHandleSize(NPRecordOf(s)->intValues), GetHandleSize(NPRecordOf(r)->intValues));
  for (SInt32 row = 0; row < 5 * 4; ++row) {
    const double got = Float(s, row, 11), want = Float(r, row, 11);
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << row;
    EXPECT_EQ(Integer(s, row, 4), Integer(r, row, 4)) << row;
  }
}

TEST_F(NPSurvStoredTest, DamagedCountsAndVersionsAreRefused) {
  const ObjectID a = Stratified();
  const auto parts = Written(a);
  /* The result's block starts after the head and the row records and the
     per-case values; find it by its version tag and float format. */
  const std::string tag("\x01\x00\x01\x00\x02\x00\x00\x00", 8);
  const size_t head = parts.second.find(tag);
  const size_t block = parts.second.rfind(tag);
  ASSERT_NE(head, std::string::npos);
  ASSERT_NE(block, head);
  struct Case {
    const char* what;
    size_t offset;
    SInt32 value;
    int bytes;
  } const cases[] = {
      {"cells other than (G+1)(S+1)", 16, 8, 4},
      {"leaf cells other than G.S", 12, 5, 4},
      {"pairs other than T.G.S", 32, 6, 4},
      {"per-case values other than rows by columns", 20, 3, 4},
      {"another version of the block", 0, 0x00010002, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto damaged = parts;
    /* The head's per-case value count sits at 20 in the head. */
    const size_t at = std::string(c.what).find("per-case") == 0 ? head + c.offset : block + c.offset;
    nble::PutI32(reinterpret_cast<UInt8*>(&damaged.second[at]), c.value);
    OMStatus status = 0;
    Reload(a, damaged, &status);
    EXPECT_EQ(status, kAnalysisBadVersion);
  }
  /* A settings block of another version. */
  auto damaged = parts;
  const size_t settings = damaged.first.rfind(std::string("\x01\x00\x01\x00", 4));
  ASSERT_NE(settings, std::string::npos);
  nble::PutI32(reinterpret_cast<UInt8*>(&damaged.first[settings]), 0x00010002);
  OMStatus status = 0;
  Reload(a, damaged, &status);
  EXPECT_EQ(status, kAnalysisBadVersion);
}

}  // namespace
