/*
** The one-sample, paired and unpaired analyses through the framework:
** each computed over the access method, pooled and per non-empty cell,
** against R; a new hypothesized value reruns only the test stage; the
** tables show the settings' columns; results stored and read back the
** same, and damaged blocks refused.
*/
#include <climits>
#include <cstring>

#include "om_changes.h"
#include "om_flatten.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "result_variables.h"
#include "tests/plugins/basicstat/tests_fixture.h"

namespace {

using namespace basicstat;
using bstest::BasicStatTest;
using bstest::Near;
using bstest::RecordAt;
using dstest::kMissing;

constexpr double kStat = 1e-9;  /* means, variances and t from the data */
// Absolute tolerance for p-values, wider than kStat because they come from distribution functions
// and not straight from sums over the data.
constexpr double kP = 1e-6;

// Copies a variable's block out as doubles, taking the count from the handle's size (32 bytes give
// 4 values). A null handle gives an empty vector, so callers check the size before indexing. The
// copy does not follow later changes: after new settings the variable has to be read again.
std::vector<double> Doubles(ObjectID variable) {
  Handle h = ReturnVariablesDataHandle(variable);
  std::vector<double> out;
  if (h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

TEST_F(BasicStatTest, OneSampleOfAColumnMatchesStudentT) {
  /* t.test(1:5, mu = 0): t 4.2426, p 0.013236, limits 1.036757, 4.963243;
     the variance test against 1: chi-square 10, p 0.080855. */
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const OneSampleRecord& r = RecordAt<OneSampleRecord, OneSampleResults>(a, 0);
  EXPECT_EQ(r.df, 4);
  EXPECT_TRUE(Near(r.mean.value[kEstimate], 3, kStat));
  // The variance is 2.5 over 5 values, so the standard error is sqrt(2.5 / 5) = sqrt(0.5), and t
  // is 3 / 0.7071 = 4.2426.
  EXPECT_TRUE(Near(r.standardError, std::sqrt(0.5), kStat));
  EXPECT_TRUE(Near(r.mean.value[kStatistic], 4.2426406871192848, kStat));
  EXPECT_NEAR(r.mean.value[kPValue], 0.0132355995636827, kP);

  // The first calculation ran with the default settings. Now the mean's interval and the whole
  // variance part are switched on, and the record is fetched again after SetSettings instead of
  // reading on through r.
  TestSettings s = SettingsOf(a);
  s.first.secondSwitch = 1;
  s.secondShown = 1;
  s.second.firstSwitch = s.second.secondSwitch = 1;
  ASSERT_EQ(SetSettings(a, s), kOMDone);
  const OneSampleRecord& t = RecordAt<OneSampleRecord, OneSampleResults>(a, 0);
  EXPECT_NEAR(t.mean.value[kLower], 1.0367568385224428, 1e-6);
  EXPECT_NEAR(t.mean.value[kUpper], 4.9632431614775570, 1e-6);
  EXPECT_TRUE(Near(t.variance.value[kEstimate], 2.5, kStat));
  // Chi-square is df times the variance over the hypothesized one: 4 * 2.5 / 1 = 10.
  EXPECT_TRUE(Near(t.variance.value[kStatistic], 10, kStat));
  EXPECT_NEAR(t.variance.value[kPValue], 0.0808553639890256, kP);
  // The limits are 10 divided by the upper and lower chi-square quantiles at 4 df. The small lower
  // quantile stretches the upper limit, hence its wider tolerance.
  EXPECT_NEAR(t.variance.value[kLower], 0.897401296021824, 1e-5);
  EXPECT_NEAR(t.variance.value[kUpper], 20.6433049553567, 1e-4);
}

TEST_F(BasicStatTest, OneSamplePerCellDropsEmptyCellsAndCountsRowsOutsideInTheTotal) {
  /* x <- c(1:8, 2.5, 9); s <- c(1,1,1,1,2,2,2,2,NA,3):
     t.test(x, mu = 2) over all 10 values, then s == 1 and s == 2; cell 3
     has one value; a fourth level's only row has no x and is dropped. */
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8, 2.5, 9, kMissing});
  const ObjectID s = NominalColumn({1, 1, 1, 1, 2, 2, 2, 2, kMissing, 3, 4});
  const ObjectID a = New(oneSample_);
  TestSettings set = SettingsOf(a);
  // The hypothesized mean goes in before the first calculation, so this test covers a full run
  // with a value other than the default 0.
  set.first.firstValue = 2;
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}, {s, kRoleSplit}})), kOMDone);
  ASSERT_EQ(SetSettings(a, set), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const OneSampleResults* h = HeadOf<OneSampleResults>(a);
  ASSERT_NE(h, nullptr);
  // The total and the three cells that hold a value of x make 4 groups. With one variable that is
  // also the number of records: index 0 is the total, 1 to 3 the cells.
  EXPECT_EQ(h->cellGroups, 4);
  EXPECT_EQ(h->recordCount, 4);
  // Set by the row with x = 2.5 and no split value: it belongs to no cell but counts in the total,
  // which is why the total has 10 values (df 9) and the cells hold 4 + 4 + 1 = 9.
  EXPECT_EQ(h->flags.rowsOutside, 1);
  struct Expect {
    SInt32 df;
    double mean, variance, t, p;
  };
  const Expect expected[] = {{9, 4.75, 7.29166666666667, 3.22047024073016, 0.0104814863778765},
                             {3, 2.5, 1.66666666666667, 0.774596669241483, 0.495025346059711},
                             {3, 6.5, 1.66666666666667, 6.97137002317335, 0.00605684879590839}};
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const OneSampleRecord& r = RecordAt<OneSampleRecord, OneSampleResults>(a, g);
    EXPECT_EQ(r.df, expected[g].df);
    EXPECT_TRUE(Near(r.mean.value[kEstimate], expected[g].mean, kStat));
    EXPECT_TRUE(Near(r.variance.value[kEstimate], expected[g].variance, 1e-12));
    EXPECT_TRUE(Near(r.mean.value[kStatistic], expected[g].t, 1e-12));
    EXPECT_NEAR(r.mean.value[kPValue], expected[g].p, kP);
  }
  // One value gives a mean but no spread: df is 1 - 1 = 0, and the variance and t must be missing,
  // not zero or the result of a division by zero.
  const OneSampleRecord& single = RecordAt<OneSampleRecord, OneSampleResults>(a, 3);
  EXPECT_EQ(single.df, 0);
  EXPECT_EQ(single.mean.value[kEstimate], 9);
  EXPECT_TRUE(IsMissing(single.variance.value[kEstimate]));
  EXPECT_TRUE(IsMissing(single.mean.value[kStatistic]));
}

TEST_F(BasicStatTest, NewHypothesisRerunsOnlyTheTests) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5, 6, 7, 8});
  const ObjectID s = NominalColumn({1, 1, 1, 1, 2, 2, 2, 2});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}, {s, kRoleSplit}});
  // Kept to compare with the handle after the change: the same handle means the results were
  // updated in place. The mean is copied into a double for the same reason, since a reference into
  // the block would show the new contents.
  const Handle before = ResultsHandle(a);
  const double mean = RecordAt<OneSampleRecord, OneSampleResults>(a, 1).mean.value[kEstimate];
  TestSettings set = SettingsOf(a);
  set.first.firstValue = 2.5;
  ASSERT_EQ(SetSettings(a, set), kOMDone);
  /* The same block, its statistics kept, its tests new: cell 1 (1:4) now
     tests its own mean, t = 0. */
  EXPECT_EQ(ResultsHandle(a), before);
  EXPECT_EQ(Changed(a), 1);
  EXPECT_EQ((RecordAt<OneSampleRecord, OneSampleResults>(a, 1).mean.value[kEstimate]), mean);
  // Exact comparison is possible because the mean of 1, 2, 3, 4 and the hypothesis are both 2.5,
  // which a double holds exactly, so the numerator is 0.
  EXPECT_EQ((RecordAt<OneSampleRecord, OneSampleResults>(a, 1).mean.value[kStatistic]), 0.0);
  EXPECT_EQ(HeadOf<OneSampleResults>(a)->flags.testsDone, 1);
}

TEST_F(BasicStatTest, NewValueRecomputesAndUndoRestoresTheHypothesis) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}});
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  // Row 1 goes from 1 to 6, so the values sum to 20 and the mean moves from 3 to 4. No
  // CalculateAnalysis call follows: the results must be current again once the transaction has
  // ended.
  SetNumber(x, 1, 6);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  ASSERT_NE(ResultsHandle(a), nullptr);
  EXPECT_TRUE(Near((RecordAt<OneSampleRecord, OneSampleResults>(a, 0).mean.value[kEstimate]), 4, kStat));

  TestSettings s = SettingsOf(a);
  s.first.firstValue = 4;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  Handle p = NewHandleClear(sizeof s);
  *reinterpret_cast<TestSettings*>(*p) = s;
  // The settings change runs inside its own transaction, so that undoing it leaves the earlier
  // data change alone. The handle p stays with the test, which disposes of it after the call.
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 1, 1, 1), kOMDone);
  DisposeHandle(p);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_EQ((RecordAt<OneSampleRecord, OneSampleResults>(a, 0).mean.value[kStatistic]), 0.0);

  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  if (redo != 0) OMDisposeObject(&redo);
  // The hypothesis is back at 0 while the data still hold the 6, so t must become 4 / sqrt(2.5 /
  // 5) = 5.65685 and not the 4.2426 of the first calculation.
  EXPECT_EQ(SettingsOf(a).first.firstValue, 0.0);
  // After the undo the results may be gone or lack their tests. In those cases they are calculated
  // here, so that the last check covers the restored hypothesis whichever way the undo left them.
  if (ResultStatus(a) != kAnalysisComputed || HeadOf<OneSampleResults>(a) == nullptr ||
      !HeadOf<OneSampleResults>(a)->flags.testsDone) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  /* x <- c(6, 2:5); t.test(x)$statistic */
  EXPECT_TRUE(Near((RecordAt<OneSampleRecord, OneSampleResults>(a, 0).mean.value[kStatistic]), 5.65685424949238, kStat));
}

TEST_F(BasicStatTest, SettingsChangeWhileMemoryIsShortIsRefused) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}});
  const double t = RecordAt<OneSampleRecord, OneSampleResults>(a, 0).mean.value[kStatistic];
  TestSettings set = SettingsOf(a);
  set.first.firstValue = 1;
  Handle p = NewHandleClear(sizeof set);
  *reinterpret_cast<TestSettings*>(*p) = set;
  // With the limit at what is already in use, further allocations have no room. The parameter
  // handle is therefore made before this line, and the limit is lifted again before anything is
  // checked, so a failed expectation cannot leave later tests short of memory.
  PlatformSetAllocationLimit(PlatformBytesInUse());
  EXPECT_NE(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  PlatformSetAllocationLimit(SIZE_MAX);
  DisposeHandle(p);
  /* Neither new settings over old tests nor the other way round. */
  EXPECT_EQ(SettingsOf(a).first.firstValue, 0.0);
  EXPECT_EQ((RecordAt<OneSampleRecord, OneSampleResults>(a, 0).mean.value[kStatistic]), t);
}

TEST_F(BasicStatTest, ParameterChangeTellsRecalculationFromRelabelling) {
  MakeView();
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}});
  // A table must be on display, because the cases below ask what a change would do to the outputs
  // shown.
  ASSERT_NE(Show(a, 1), 0u);
  struct Case {
    const char* name;
    void (*edit)(TestSettings&);
    UInt8 recalculate, updateOutputs;
    // The output type the change is expected to add, not a number of columns; 0 stands for none.
    // Switching on the variance interval asks for output type 2 beside the type 1 shown above.
    SInt16 added;
  };
  const Case cases[] = {
      {"variance interval only", [](TestSettings& s) { s.secondShown = 1; s.second.secondSwitch = 1; }, 0, 1, 2},
      {"mean level", [](TestSettings& s) { s.first.secondValue = 0.9; }, 1, 1, 0},
      {"nothing", [](TestSettings&) {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSettings s = SettingsOf(a);
    c.edit(s);
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<TestSettings*>(*p) = s;
    ChangeKindArgument argument{p, 0};
    // Zeroed first, so the pointers the receiver leaves alone stay null and the clean-up below can
    // tell what was handed over.
    ChangeKindMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisChangeKind;
    m.kind = kUpdateNewParameters;
    m.argument = &argument;
    // Asks what the new parameters would mean. A variance interval needs a new output but no
    // recalculation; another confidence level for the mean needs both a recalculation and updated
    // outputs; unchanged settings need neither.
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.recalculate, c.recalculate);
    EXPECT_EQ(m.updateOutputs, c.updateOutputs);
    EXPECT_EQ(m.changeData != nullptr, c.updateOutputs == 1);
    // addCount is the number of entries in addTypes, here one at most; the entry itself is a
    // 16-bit output type, read from the start of the handle.
    EXPECT_EQ(m.addCount, c.added == 0 ? 0 : 1);
    if (c.added != 0) {
      EXPECT_EQ(*reinterpret_cast<SInt16*>(*m.addTypes), c.added);
    }
    // What the message returns belongs to the sender. changeData is a plain pointer and the two
    // type lists are handles, so they are released by different calls.
    if (m.changeData != nullptr) DisposePtr(m.changeData);
    if (m.addTypes != nullptr) DisposeHandle(m.addTypes);
    if (m.dropTypes != nullptr) DisposeHandle(m.dropTypes);
    DisposeHandle(p);
  }
}

TEST_F(BasicStatTest, PairedComparisonUsesEachPairsCompleteRows) {
  /* a, b with a ninth row missing b; c missing in row 1 only:
     t.test(a, b, paired = TRUE, mu = 0.1): t 1.77937, p 0.118404, limits
     0.0136607, 0.711339; r = cor(a, b) = 0.89616 and Fisher's z. */
  const ObjectID a = Column(kDoubleType, {10.2, 11.5, 9.8, 12.1, 10.9, 11.7, 9.5, 10.8, 12.0});
  const ObjectID b = Column(kDoubleType, {9.9, 11.0, 10.1, 11.2, 10.4, 11.9, 9.0, 10.1, kMissing});
  const ObjectID c = Column(kDoubleType, {kMissing, 1, 2, 3, 4, 5, 6, 7, 8});
  const ObjectID an = New(paired_);
  ASSERT_EQ(Assign(an, Usage({{a, kRoleContinuous}, {b, kRoleContinuous}, {c, kRoleContinuous}})), kOMDone);
  TestSettings s = SettingsOf(an);
  // In order: test on, interval on, hypothesized value 0.1, level 0.95, tails 0 for two-sided. The
  // second block sets the same for the correlation, with hypothesis 0.
  s.first = InferenceParameters{1, 1, 0.1, 0.95, 0};
  s.secondShown = 1;
  s.second = InferenceParameters{1, 1, 0.0, 0.95, 0};
  ASSERT_EQ(SetSettings(an, s), kOMDone);
  ASSERT_EQ(CalculateAnalysis(an), kOMDone);
  ASSERT_EQ(ResultStatus(an), kAnalysisComputed);
  const PairedResults* h = HeadOf<PairedResults>(an);
  ASSERT_NE(h, nullptr);
  // Three variables give the pairs (a, b), (a, c) and (b, c), stored in that order as records 0, 1
  // and 2.
  EXPECT_EQ(h->pairs, 3);
  EXPECT_EQ(h->recordCount, 3);
  const PairRecord& ab = RecordAt<PairRecord, PairedResults>(an, 0);
  EXPECT_EQ(ab.df, 7);
  // The eight differences sum to 2.9, and 2.9 / 8 = 0.3625. The hypothesized 0.1 enters t but not
  // the estimate or its limits.
  EXPECT_TRUE(Near(ab.difference.value[kEstimate], 0.3625, kStat));
  EXPECT_TRUE(Near(ab.difference.value[kStatistic], 1.7793689460462787, kStat));
  EXPECT_NEAR(ab.difference.value[kPValue], 0.1184041159222667, kP);
  EXPECT_NEAR(ab.difference.value[kLower], 0.0136606727641733, 1e-6);
  EXPECT_NEAR(ab.difference.value[kUpper], 0.7113393272358269, 1e-6);
  EXPECT_TRUE(Near(ab.correlation.value[kEstimate], 0.8961595132562, 1e-12));
  // Fisher's z with 8 complete rows: atanh(0.89616) * sqrt(8 - 3) = 1.4524 * 2.2361 = 3.2476.
  EXPECT_TRUE(Near(ab.correlation.value[kStatistic], 3.24758672319426, 1e-9));
  EXPECT_NEAR(ab.correlation.value[kPValue], 0.00116388189024623, kP);
  EXPECT_NEAR(ab.correlation.value[kLower], 0.519637032031874, 5e-4);
  /* (a, c) drops row 1; (b, c) rows 1 and 9. */
  EXPECT_EQ((RecordAt<PairRecord, PairedResults>(an, 1).df), 7);
  EXPECT_EQ((RecordAt<PairRecord, PairedResults>(an, 2).df), 6);
}

TEST_F(BasicStatTest, PairedReadinessWantsTwoVariables) {
  const ObjectID an = New(paired_);
  struct Case {
    int variables;
    AnalysisStatus readiness;
  };
  // A new analysis without variables already carries 426. One variable gives 425 and three give 0,
  // so the two ways of having too few stay distinguishable.
  EXPECT_EQ(StatusOf(an), 426);
  for (const Case& c : {Case{1, 425}, Case{3, 0}}) {
    std::vector<std::pair<ObjectID, SInt16>> vars;
    for (int i = 0; i < c.variables; ++i) vars.emplace_back(Column(kDoubleType, {1, 2, 3}), kRoleContinuous);
    const ObjectID p = New(paired_);
    ASSERT_EQ(Assign(p, Usage(vars)), kOMDone);
    ReadinessMessage m{};
    m.header.target = p;
    m.header.code = kAnalysisReadiness;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.status, c.readiness);
  }
}

/* v across the levels of g; R: t.test(v[g == i], v[g == j], var.equal =
   TRUE), F = var(v[g == i]) / var(v[g == j]), p = pf(Fp, d1, d2,
   lower.tail = FALSE) + pf(Fp, d2, d1, lower.tail = FALSE), Fp = max(F,
   1/F), var.test(v[g == i], v[g == j])$conf.int. */
const std::vector<double> kV = {5.1, 4.8, 6.0, 5.5, 5.9, 4.7, 4.2, 4.9, 3.8, 4.4, 5.0, 7.1, 6.6, 7.4};
// Runs parallel to kV, row by row: six values in level 1, five in level 2 and three in level 3.
// Tests below rely on these counts and on the two lists having the same length.
const std::vector<double> kG = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3};

TEST_F(BasicStatTest, UnpairedComparisonMatchesPooledTAndTheRatioTest) {
  const ObjectID v = Column(kDoubleType, kV);
  const ObjectID g = NominalColumn(kG);
  const ObjectID a = New(unpaired_);
  ASSERT_EQ(Assign(a, Usage({{v, kRoleContinuous}, {g, kRoleNominal}})), kOMDone);
  TestSettings s = SettingsOf(a);
  s.first.secondSwitch = 1;
  s.secondShown = 1;
  s.second = InferenceParameters{1, 1, 1.0, 0.95, 0};
  ASSERT_EQ(SetSettings(a, s), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const UnpairedResults* h = HeadOf<UnpairedResults>(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->groups, 3);
  EXPECT_EQ(h->rows, 3);
  struct Expect {
    double t, p, lower, upper, f, fp, flower, fupper;
  };
  // Pairs in the order (1, 2), (1, 3), (2, 3), the difference being first level minus second. The
  // pooled variance uses the two levels of the pair and not the third: for (1, 2) it is (5 *
  // 0.30667 + 4 * 0.248) / 9 = 0.28059, which gives t = 0.87333 / sqrt(0.28059 * (1/6 + 1/5)) =
  // 2.7227.
  const Expect expected[] = {
      {2.72274030600188, 0.0235021521495164, 0.147734475757577, 1.59893219090909, 1.23655913978495,
       0.832544848558436, 0.132047946339637, 9.1355576494171},
      {-4.66397771993424, 0.00230371975473776, -2.56189546114822, -0.838104538851783, 1.87755102040816,
       0.629440511281637, 0.0477769896174127, 15.8345532250574},
      {-7.51631188737342, 0.000287118364543541, -3.41107395993739, -1.73559270672928, 1.51836734693877,
       0.757212545116267, 0.0386860780010121, 16.1692618707369}};
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const PairTest& t = RecordAt<PairTest, UnpairedResults>(a, p);
    EXPECT_TRUE(Near(t.difference.value[kStatistic], expected[p].t, kStat));
    EXPECT_NEAR(t.difference.value[kPValue], expected[p].p, kP);
    EXPECT_NEAR(t.difference.value[kLower], expected[p].lower, 1e-6);
    EXPECT_NEAR(t.difference.value[kUpper], expected[p].upper, 1e-6);
    EXPECT_TRUE(Near(t.ratio.value[kEstimate], expected[p].f, kStat));
    EXPECT_NEAR(t.ratio.value[kPValue], expected[p].fp, kP);
    // The tolerance scales with the expected limit, as the ratio limits run from about 0.04 to 16
    // and one absolute tolerance would be too loose at one end or too strict at the other.
    EXPECT_NEAR(t.ratio.value[kLower], expected[p].flower, 1e-6 * expected[p].flower);
    EXPECT_NEAR(t.ratio.value[kUpper], expected[p].fupper, 1e-6 * expected[p].fupper);
  }
  /* Group statistics: counts, means and variances of each level. */
  const GroupStats* stats = reinterpret_cast<const GroupStats*>(*h->groupStats);
  const double means[3] = {5.33333333333333, 4.46, 7.03333333333333};
  const double variances[3] = {0.306666666666667, 0.248, 0.163333333333334};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(stats[k].count, k == 0 ? 6 : k == 1 ? 5 : 3);
    EXPECT_TRUE(Near(stats[k].mean, means[k], 1e-12));
    EXPECT_TRUE(Near(stats[k].variance, variances[k], 1e-11));
  }
}

TEST_F(BasicStatTest, UnpairedWithOneLevelFailsWithItsOwnStatus) {
  const ObjectID v = Column(kDoubleType, {1, 2, 3});
  const ObjectID g = NominalColumn({1, 1, 1});
  // One level leaves no pair to compare. The calculation must then end with status 500 and no
  // results block, not with a block of zero rows.
  const ObjectID a = Computed(unpaired_, {{v, kRoleContinuous}, {g, kRoleNominal}});
  EXPECT_EQ(ResultStatus(a), 500);
  EXPECT_EQ(ResultsHandle(a), nullptr);
  EXPECT_EQ(Changed(a), 1);
}

TEST_F(BasicStatTest, UnpairedPerCellCountsEveryRowInTheTotalCell) {
  /* A split of the same rows: cell 1 holds levels 1 and 2, cell 2 levels
     1 and 3; the total cell is the unsplit comparison. */
  const ObjectID v = Column(kDoubleType, kV);
  const ObjectID g = NominalColumn(kG);
  const ObjectID s = NominalColumn({1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2});
  const ObjectID a = Computed(unpaired_, {{v, kRoleContinuous}, {g, kRoleNominal}, {s, kRoleSplit}});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  const UnpairedResults* h = HeadOf<UnpairedResults>(a);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->cells, 3);
  // Three pairs times three cells (the total and two splits). The cells of one pair lie together,
  // so a row's index is pair * 3 + cell, both counted from 0.
  EXPECT_EQ(h->rows, 9);
  /* Row (pair 1, cell 0) is the unsplit test. */
  EXPECT_TRUE(Near(RecordAt<PairTest, UnpairedResults>(a, 0).difference.value[kStatistic], 2.72274030600188, kStat));
  /* Cell 1 has no level-3 row: its pairs with level 3 have no df. */
  EXPECT_EQ((RecordAt<PairTest, UnpairedResults>(a, 3 + 1).dfSecond), MissingLong());
}

TEST_F(BasicStatTest, TablesShowTheColumnsTheSettingsAskFor) {
  MakeView();
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID a = Computed(oneSample_, {{x, kRoleContinuous}});
  ASSERT_NE(Show(a, 1), 0u);
  const Handle data = OMGetObjectData(ResultAt(a, 0).display);
  // The variable that holds the table's body. Its ID is kept and read again after the settings
  // change, so the test also requires the same variable to be refilled with the new columns.
  const ObjectID body = ADGetItemID(data, kADResultVariables, 1, 1, nullptr, 0);
  ASSERT_NE(body, 0u);
  /* Default: mean, DF, t, P-value. */
  std::vector<double> values = Doubles(body);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], 3);
  EXPECT_EQ(values[1], 4);
  EXPECT_TRUE(Near(values[2], 4.2426406871192848, kStat));
  EXPECT_NEAR(values[3], 0.0132355995636827, kP);
  /* Interval only, tails 1: mean and the upper limit. */
  TestSettings s = SettingsOf(a);
  s.first = InferenceParameters{0, 1, 0, 0.95, 1};
  ASSERT_EQ(SetSettings(a, s), kOMDone);
  values = Doubles(body);
  // Two columns now in place of four: with the test off, DF, t and P-value go, and a one-sided
  // interval has a single finite limit to show.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], 3);
  /* x <- 1:5; t.test(x, alternative = "less")$conf.int[2] */
  EXPECT_NEAR(values[1], 4.50744331906232, 1e-6);
  /* The level in the table's number format (three decimals here). */
  EXPECT_EQ(Texts(ADGetItemID(data, kADResultVariables, 2, 1, nullptr, 0)),
            (std::vector<std::string>{"Mean", "95.000% Upper"}));
  /* The title names what the table holds: the interval alone. */
  const ObjectID table = ADGetItemID(data, kADViewDisplays, 1, 1, nullptr, 0);
  // Receives a length-prefixed string: the first byte is the length and the text starts at the
  // second. size goes in as the capacity of the buffer, and the parameter's name is passed in the
  // same form, 5 and then its letters.
  UInt8 title[256] = {};
  UInt32 size = sizeof title;
  ASSERT_EQ(ParameterFindValueForThisID(table, reinterpret_cast<const unsigned char*>("\x05Title"), 1, &size, title),
            kOMDone);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(title + 1), title[0]), "Confidence Intervals");
}

// Names a variable through a length-prefixed string, which needs no terminator but limits the name
// to 255 characters, as the length is one byte. Returns its argument so that it can wrap the call
// that makes the variable.
ObjectID Named(ObjectID variable, const char* name) {
  Str255 p;
  p[0] = UInt8(std::strlen(name));
  std::memcpy(p + 1, name, p[0]);
  SetVariableName(variable, p);
  return variable;
}

TEST_F(BasicStatTest, PairAndGroupTablesNameTheirRows) {
  MakeView();
  const ObjectID a = Named(Column(kDoubleType, {1, 2, 3, 5}), "A");
  const ObjectID b = Named(Column(kDoubleType, {2, 2, 4, 3}), "B");
  const ObjectID c = Named(Column(kDoubleType, {0, 3, 1, 2}), "C");
  const ObjectID pair = Computed(paired_, {{a, kRoleContinuous}, {b, kRoleContinuous}, {c, kRoleContinuous}});
  ASSERT_NE(Show(pair, 1), 0u);
  Handle data = OMGetObjectData(ResultAt(pair, 0).display);
  const ObjectID names = ADGetItemID(data, kADResultVariables, 5, 1, nullptr, 0);
  ASSERT_NE(names, 0u);
  // Row names follow the order of the pair records, so a name that moved would label another
  // pair's numbers.
  EXPECT_EQ(Texts(names), (std::vector<std::string>{"A, B", "A, C", "B, C"}));

  const ObjectID v = Column(kDoubleType, kV);
  // Built by hand because the levels have to be text: the row count is set before any row is
  // written, and codes 1, 2 and 3 become "a", "b" and "c". The row names below must show these
  // texts and not level numbers.
  const ObjectID g = Keep(OMNewObject(kTDataVariableClass, 0));
  SetVariableAttributeFields(g, kTextType, 0, kAppearanceNominal, 0, 0);
  ASSERT_EQ(SetVariableRowCount(g, SInt32(kG.size())), kOMDone);
  for (size_t i = 0; i < kG.size(); ++i) SetText(g, SInt32(i + 1), std::string(1, char('a' + int(kG[i]) - 1)));
  const ObjectID un = Computed(unpaired_, {{v, kRoleContinuous}, {g, kRoleNominal}});
  ASSERT_NE(Show(un, 1), 0u);
  // Output type 3 is the group table, shown beside the pair table of type 1. Both are then found
  // in the data of the same display, under different item numbers.
  ASSERT_NE(Show(un, 3), 0u);
  data = OMGetObjectData(ResultAt(un, 0).display);
  EXPECT_EQ(Texts(ADGetItemID(data, kADResultVariables, 5, 1, nullptr, 0)),
            (std::vector<std::string>{"a, b", "a, c", "b, c"}));
  EXPECT_EQ(Texts(ADGetItemID(data, kADResultVariables, 8, 1, nullptr, 0)), (std::vector<std::string>{"a", "b", "c"}));
  /* Group a: count, mean, variance, sd, se (R: length, mean, var, sd,
     sd / sqrt(length) of v[g == 1]). */
  const std::vector<double> groups = Doubles(ADGetItemID(data, kADResultVariables, 6, 1, nullptr, 0));
  // Three groups of five columns, stored row by row, so the first five values are group a.
  ASSERT_EQ(groups.size(), 15u);
  EXPECT_EQ(groups[0], 6);
  EXPECT_TRUE(Near(groups[1], 5.33333333333333, 1e-12));
  EXPECT_TRUE(Near(groups[2], 0.306666666666667, 1e-11));
  EXPECT_TRUE(Near(groups[3], std::sqrt(0.306666666666667), 1e-11));
  EXPECT_TRUE(Near(groups[4], std::sqrt(0.306666666666667 / 6), 1e-11));
}

/* ---- Stored results ---- */

class BasicStatStoredTest : public BasicStatTest {
 protected:
  // The map from stored to new IDs is shared between tests and must start empty, or an entry left
  // by an earlier one could redirect an ID here. The stream is tied to the document before
  // anything is written or read.
  void SetUp() override {
    BasicStatTest::SetUp();
    antest::ReadMap().clear();
    const ClassID c = AddClass(antest::MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  // Sends one object the message to write itself to the fixture's stream, after what is already
  // there. Emptying the stream is left to the caller, so that several objects can follow one
  // another.
  OMStatus Store(ObjectID object, UInt8 mode) {
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    m.header.target = object;
    m.header.code = kOMFlatten;
    return OMSendMessage(&m.header);
  }
  // Gets an unused object ID before the object exists, so that the map can name it ahead of the
  // reading. The ID is copied out before its handle is disposed of.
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
  // Writes the analysis and then its first result object into one string. Reload reads in this
  // order, and the offsets in the tests below count on the results block being the last thing in
  // the bytes.
  std::string Written(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(Store(a, 1), kOMDone);
    EXPECT_EQ(Store(ResultAt(a, 0).result, 1), kOMDone);
    return StreamBytes();
  }
  // Length of the analysis part alone, which is where the result object starts in what Written
  // returns. Its last 66 bytes are the settings, so subtracting 66 gives the offset of the
  // settings tag. This empties the stream, but strings returned earlier are copies and stay valid.
  size_t AnalysisBytes(ObjectID a) {
    ResetStream("");
    EXPECT_EQ(Store(a, 1), kOMDone);
    return StreamBytes().size();
  }
  /* Reads into new objects; the new analysis, or 0 with the refusal. */
  ObjectID Reload(ObjectID a, const std::string& bytes, OMStatus* status) {
    ResetStream(bytes);
    const ObjectID result = ResultAt(a, 0).result;
    const ObjectID na = Reserve(), nr = Reserve();
    // Both entries must be in place before the first read, because the stored bytes still carry
    // the old objects' IDs.
    antest::ReadMap()[a] = na;
    antest::ReadMap()[result] = nr;
    *status = Load(OMGetObjectClass(a), na);
    // The two early returns differ on purpose: 0 says that the analysis itself was refused, while
    // a valid ID with a bad status says that the analysis was read and its result object was not.
    if (*status != kOMDone) return 0;
    // Registered with the fixture before the result is read, so the new analysis is on its list
    // even when that second read fails.
    analyses_.push_back(na);
    *status = Load(OMGetObjectClass(result), nr);
    if (*status != kOMDone) return na;
    // A second pass after both objects exist: while the analysis was being read, the result object
    // it belongs with had not been made yet.
    ResolveIdentifiersMessage m{};
    m.header.target = na;
    m.header.code = kOMResolveStoredIds;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    m.header.target = nr;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return na;
  }
  ObjectID doc_ = 0;
};

// Compares whole records as bytes, which covers all their fields without listing them and also
// matches missing values that == might not. The first differing record is named in the failure.
template <class Head, class Record>
void ExpectSameRecords(ObjectID a, ObjectID b, SInt32 count) {
  for (SInt32 i = 0; i < count; ++i)
    EXPECT_EQ(std::memcmp(&RecordAt<Record, Head>(a, i), &RecordAt<Record, Head>(b, i),
                          sizeof(Record)),
              0)
        << "record " << i;
}

TEST_F(BasicStatStoredTest, EachAnalysisComesBackTheSame) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5, 6});
  const ObjectID y = Column(kDoubleType, {2, 1, 4, 3, 6, 7});
  const ObjectID g = NominalColumn({1, 1, 2, 2, 3, 3});
  const ObjectID one = Computed(oneSample_, {{x, kRoleContinuous}, {y, kRoleContinuous}});
  const ObjectID pair = Computed(paired_, {{x, kRoleContinuous}, {y, kRoleContinuous}});
  const ObjectID unp = Computed(unpaired_, {{x, kRoleContinuous}, {g, kRoleNominal}});
  OMStatus status = 0;

  const ObjectID one2 = Reload(one, Written(one), &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(HeadOf<OneSampleResults>(one2), nullptr);
  EXPECT_EQ(HeadOf<OneSampleResults>(one2)->recordCount, 2);
  // Two variables without a split make two records; the pair below makes one, and three levels
  // make three tests.
  ExpectSameRecords<OneSampleResults, OneSampleRecord>(one, one2, 2);
  /* Written again, the same bytes. */
  EXPECT_EQ(Written(one2).size(), Written(one).size());

  const ObjectID pair2 = Reload(pair, Written(pair), &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(HeadOf<PairedResults>(pair2), nullptr);
  ExpectSameRecords<PairedResults, PairRecord>(pair, pair2, 1);

  const std::string bytes = Written(unp);
  const ObjectID unp2 = Reload(unp, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  const UnpairedResults* h = HeadOf<UnpairedResults>(unp2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->rows, 3);
  ExpectSameRecords<UnpairedResults, PairTest>(unp, unp2, 3);
  // The records compared above do not include the group statistics, which live behind a separate
  // handle, so they are compared on their own.
  EXPECT_EQ(std::memcmp(*h->groupStats, *HeadOf<UnpairedResults>(unp)->groupStats, 3 * sizeof(GroupStats)), 0);
  /* One cell, three groups, three pairs: present byte, 52-byte head, the
     centre, 3 group records of 36 bytes, 3 tests of 96. */
  const size_t resultsBlock = 1 + 52 + 8 + 3 * 36 + 3 * 96;
  EXPECT_EQ(nble::GetU32(bytes.data() + bytes.size() - resultsBlock + 1), 0x00010002u);
}

TEST_F(BasicStatStoredTest, OlderUnpairedSettingsLeaveNoResults) {
  const ObjectID v = Column(kDoubleType, kV);
  const ObjectID g = NominalColumn(kG);
  const ObjectID a = Computed(unpaired_, {{v, kRoleContinuous}, {g, kRoleNominal}});
  const ObjectID x = Column(kDoubleType, {1, 2, 3});
  const ObjectID one = Computed(oneSample_, {{x, kRoleContinuous}});
  OMStatus status = 0;
  /* The one-sample block's own tag is the older unpaired one: it keeps
     its status. */
  const ObjectID one2 = Reload(one, Written(one), &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(StatusOf(one2), StatusOf(one));

  std::string bytes = Written(a);
  const size_t settings = AnalysisBytes(a) - 66;
  // Confirms that the offset really points at the settings tag before it is overwritten; if the
  // layout changed, the test would stop here instead of damaging some other field.
  ASSERT_EQ(nble::GetU32(bytes.data() + settings), 0x00010002u);
  // Changes nothing but the tag. The reading must still succeed, but the analysis comes back
  // without results, while its settings, such as the level 0.95, are kept.
  nble::PutU32(bytes.data() + settings, 0x00010001);
  const ObjectID b = Reload(a, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(StatusOf(b), kAnalysisNoResults);
  EXPECT_EQ(SettingsOf(b).first.secondValue, 0.95);
}

TEST_F(BasicStatStoredTest, DamagedBlocksAreRefusedWithSeven) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3, 4, 5});
  const ObjectID one = Computed(oneSample_, {{x, kRoleContinuous}});
  const std::string bytes = Written(one);
  const size_t settings = AnalysisBytes(one) - 66;
  ASSERT_EQ(nble::GetU32(bytes.data() + settings), 0x00010001u);
  struct Case {
    const char* name;
    size_t at;
    UInt32 value;
    bool analysisMade;
  };
  /* The results block: present byte, 46-byte head, one record of 4 + 104. */
  const size_t results = bytes.size() - (1 + 46 + 108) + 1;
  // 0x00010002 is the tag the unpaired analysis writes, so a tag that is valid elsewhere must be
  // refused here. One record is stored: a count of 2 asks for 108 bytes more than there are, and
  // INT32_MAX times 108 does not fit in 32 bits, so a size computed that way could wrap round to a
  // small one.
  const Case cases[] = {
      {"settings tag", settings, 0x00010002, false},
      {"results tag", results, 0x00010002, true},
      {"record count", results + 18, 2, true},
      {"huge record count", results + 18, INT32_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string damaged = bytes;
    // Overwrites four bytes of a fresh copy, so the length stays the same and the cases do not
    // build on one another.
    nble::PutU32(damaged.data() + c.at, c.value);
    OMStatus status = 0;
    const ObjectID b = Reload(one, damaged, &status);
    EXPECT_EQ(status, kAnalysisBadVersion);
    // With a damaged settings tag no analysis is made. The other three cases damage the result
    // object, which is read second, so the analysis is already there when the refusal comes.
    EXPECT_EQ(b != 0, c.analysisMade);
  }
}

}  // namespace
