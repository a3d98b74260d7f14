/*
** Frequency distribution: the intervals and the interval of a value, the
** finishing of counts, and the analysis through the framework and the
** built module (counts and expected counts against R, split cells, a
** change of cumulation without a recount, outputs, tables and storage).
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plotted_lines.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "result_variables.h"
#include "tests/plugins/basicstat/descfreq_fixture.h"

namespace {

using namespace basicstat_frequency;
using bstest::Near;
using dstest::kMissing;

// Copies the settings out of a freshly made block and disposes of the block, so that a test holds
// a plain value it can change without owning a Handle.
FreqDistSettings Defaults() {
  Handle h = NewFreqDistSettings();
  const FreqDistSettings s = *SettingsOf(h);
  DisposeHandle(h);
  return s;
}

// Builds the intervals from the settings and the range, then classifies value by value. The
// results are interval numbers counted from 1, with 0 for a value in no interval.
std::vector<SInt16> Classified(const std::vector<double>& x, const FreqDistSettings& s, double minimum,
                               double maximum) {
  const Intervals v = MakeIntervals(s, minimum, maximum);
  std::vector<SInt16> out;
  for (double value : x)
    out.push_back(ClassifyValue(value, v.count, v.start, v.width, s.lowerBoundIncluded, v.tolerance));
  return out;
}

// Ten intervals over 1 to 10 are 0.9 wide, so 1.9 and 2.8 lie on inner bounds. With lower bounds
// included they open intervals 2 and 3; otherwise they close intervals 1 and 2. The two ends of
// the range stay inside either way: 1 in the first interval and 10 in the last.
TEST(FrequencyMath, ValuesFallOnTheSideTheBoundsChoose) {
  FreqDistSettings s = Defaults();
  const std::vector<double> x = {1, 1.9, 2.8, 10};
  EXPECT_EQ(Classified(x, s, 1, 10), (std::vector<SInt16>{1, 2, 3, 10}));
  s.lowerBoundIncluded = 0;
  EXPECT_EQ(Classified(x, s, 1, 10), (std::vector<SInt16>{1, 1, 2, 10}));
  s.lowerBoundIncluded = 1;
  std::vector<double> ten;
  for (int i = 1; i <= 10; ++i) ten.push_back(i);
  EXPECT_EQ(Classified(ten, s, 1, 10), (std::vector<SInt16>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // User intervals ignore the range passed in: two intervals of width 5 from 0 cover 0 to 10, so 3
  // falls in the first, 7 in the second, and 12 gets 0.
  s.userIntervals = 1;
  s.intervalWidth = 5;
  s.firstIntervalStart = 0;
  s.intervalCount = 2;
  EXPECT_EQ(Classified({3, 7, 12}, s, 3, 12), (std::vector<SInt16>{1, 2, 0}));
}

TEST(FrequencyMath, IntervalsAndToleranceFollowTheRange) {
  struct Case {
    double minimum, maximum;
    double width, tolerance;
  };
  // The width is the range over ten: (40 - 2.5) / 10 = 3.75. A constant has no range, so its
  // absolute value stands in, 4 giving 0.4, and a constant zero is treated as if it spanned 1,
  // giving 0.1. The tolerance is negative because the defaults include the lower bound.
  const Case cases[] = {
      {2.5, 40, 3.75, -1e-9},
      {4, 4, 0.4, -1e-10},
      {-3, -3, 0.3, -1e-10},  /* a negative constant spans its own size */
      {0, 0, 0.1, -1e-10},
  };
  const FreqDistSettings s = Defaults();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maximum);
    const Intervals v = MakeIntervals(s, c.minimum, c.maximum);
    EXPECT_EQ(v.count, 10);
    EXPECT_TRUE(Near(v.width, c.width, 1e-14));
    EXPECT_TRUE(Near(v.tolerance, c.tolerance, 1e-12));
    // A width of zero or less would leave no usable intervals; the constant and negative cases are
    // the ones that could produce it.
    EXPECT_GT(v.width, 0);
    EXPECT_EQ(v.start, c.minimum);
  }
}

/* The pass's finder answers what ClassifyValue answers for every value:
   on each bound, a step either side of it, at the tolerance's edges, in
   the middle of intervals and beyond the ends, both ways of closing, for
   intervals of automatic and of awkward user widths. */
TEST(FrequencyMath, FinderAgreesWithClassifyingValueByValue) {
  // The tolerance is kept here as a magnitude; the loop gives it the sign that suits the way of
  // closing.
  struct Case {
    SInt16 n;
    double start, width, tolerance;
  };
  const Case cases[] = {
      {10, 1, 0.9, 1e-10},        /* 1, 1.9, 2.8, ..., 10 */
      {10, 0, 0.1, 1e-11},        /* bounds that are not sums of exact tenths */
      {2, 0, 5, 1e-9},
      {1, -3, 0.3, 1e-11},
      {7, -1e6, 3.0e5 / 7, 1e-5},
      {300, 1e-3, 1.0 / 3, 1e-12},
      {5, 1000, 1e-13, 1e-23},    /* a width near the spacing of the numbers */
      {4, 2, 0.5, 0},
  };
  for (const Case& c : cases) {
    for (UInt8 lower : {UInt8(0), UInt8(1)}) {
      // With lower bounds included the bounds move down by the tolerance, so a value that rounding
      // left just under a bound still counts as on it. With upper bounds included they move up for
      // the same reason.
      const double t = lower ? -c.tolerance : c.tolerance;
      const IntervalFinder find(c.n, c.start, c.width, lower, t);
      // The list starts with the values no bound can produce: one ten widths before the start, a
      // NaN and both infinities.
      std::vector<double> x = {c.start - 10 * c.width, std::nan(""), INFINITY, -INFINITY};
      double bound = c.start + t;
      // Running to i = n inclusive visits n + 1 bounds, the end of the last interval among them.
      // The half-width point after that end lies beyond all intervals.
      for (SInt16 i = 0; i <= c.n; ++i, bound += c.width) {
        // The bound already carries the tolerance, so subtracting it twice gives the opposite edge
        // of the tolerance band. With a tolerance of zero the two edges coincide.
        for (double b : {bound, bound - 2 * t, bound + c.width / 2}) {
          double below = b, above = b;
          // The first step adds the point itself twice, the next two add its nearest representable
          // neighbours on both sides. Each bound thus gives 3 * 6 = 18 values, and the case with
          // two intervals tests 4 + 3 * 18 = 58.
          for (int step = 0; step < 3; ++step) {
            x.push_back(below);
            x.push_back(above);
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
          }
        }
      }
      for (double v : x)
        EXPECT_EQ(find(v), ClassifyValue(v, c.n, c.start, c.width, lower, t))
            << "x = " << v << ", " << c.n << " intervals from " << c.start << " by " << c.width << ", lower "
            << int(lower);
    }
  }
}

// Slot 0 of a counts block holds the total and slots 1 to n the intervals. Cumulating turns 2, 3,
// 5 into 2, 5, 10; taking differences brings 2, 3, 5 back, and the total of 10 stays as it is in
// both directions.
TEST(FrequencyMath, CumulationRunsAndRunsBack) {
  FreqDistSettings s = Defaults();
  s.nonCumulative = 0;
  Handle counts = NewHandleClear(4 * 4);
  UInt32* c = Counts(counts);
  c[1] = 2;
  c[2] = 3;
  c[3] = 5;
  // Starts at a value other than 0, so that the check below proves DeriveCounts wrote the status.
  SInt16 status = -1;
  DeriveCounts(s, counts, 3, 10, 10, &status);
  // The pointer is fetched again after each call that works on the Handle, so the test does not
  // depend on the block staying where it was.
  c = Counts(counts);
  EXPECT_EQ(status, 0);
  EXPECT_EQ((std::vector<UInt32>{c[0], c[1], c[2], c[3]}), (std::vector<UInt32>{10, 2, 5, 10}));
  UncumulateCounts(counts, 3);
  c = Counts(counts);
  EXPECT_EQ((std::vector<UInt32>{c[0], c[1], c[2], c[3]}), (std::vector<UInt32>{10, 2, 3, 5}));
  // Two values inside the intervals out of three in all must be reported as values outside.
  DeriveCounts(s, counts, 3, 2, 3, &status);
  EXPECT_EQ(status, kValuesOutside);
  DisposeHandle(counts);
}

/* x <- c(12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9, 2.5, 7.3,
          13.4, 9.9, 5.0, 8.1, 40.0, 6.2, 9.5, 7.0)
   b <- min(x) + (0:10) * 3.75; tol <- 1e-9; bl <- b - tol; bl[11] <- b[11] + tol
   table(cut(x, bl, right = FALSE, include.lowest = TRUE))
   20 * diff(pnorm(b, mean(x), sd(x))) */
const std::vector<double> kX = {12.5, 3.2, 7.7, 9.1, 15.0, 4.4, 8.8, 10.2, 6.6, 11.9,
                                2.5,  7.3, 13.4, 9.9, 5.0,  8.1, 40.0, 6.2, 9.5, 7.0};
// The bounds are 2.5, 6.25, 10, 13.75 and so on up to 40. The value 40.0 is the last bound itself
// and still counts in interval 10. No value lies on an inner bound, so these counts hold for both
// ways of closing.
const std::vector<UInt32> kCounts = {5, 9, 4, 1, 0, 0, 0, 0, 0, 1};
const std::vector<double> kExpected = {2.9647527296350890680, 3.6981602065868548479, 3.6792504739059261887,
                                       2.9195045174899525442, 1.8476723409926876229, 0.9325818080509984398,
                                       0.3753756238929950584, 0.1204827305691091865, 0.0308331541068573856,
                                       0.0062906231648374167};

class FreqDistTest : public bstest::BasicStatTest {
 protected:
  // Returns a copy: a change takes effect only once it is handed back through SetSettings.
  FreqDistSettings Settings(ObjectID a) { return SettingsAs<FreqDistSettings>(a); }
  // The pointer leads into the block of result i, or is null when there is no such result. Tests
  // fetch it again after changing settings instead of keeping it.
  static const FreqDistResults* Results(ObjectID a, SInt32 i = 0) {
    Handle h = ResultsHandle(a, i);
    return h == nullptr ? nullptr : ResultsOf(h);
  }
  // Skips slot 0, the total. A null Handle gives an empty vector, so a comparison fails instead of
  // reading through null.
  static std::vector<UInt32> CountsOf(Handle counts, SInt32 n) {
    std::vector<UInt32> out;
    for (SInt32 i = 1; counts != nullptr && i <= n; ++i) out.push_back(Counts(counts)[i]);
    return out;
  }
  // Makes an analysis, assigns the variables and calculates it, with the normal fit switched on
  // beforehand if asked for. The checks are EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  ObjectID Counted(const std::vector<std::pair<ObjectID, SInt16>>& usage, bool fit = false) {
    const ObjectID a = New(kFreqCode);
    if (fit) {
      FreqDistSettings s = Settings(a);
      s.normalFit = 1;
      SetSettings(a, s);
    }
    EXPECT_EQ(Assign(a, Usage(usage)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
};

TEST_F(FreqDistTest, NewAnalysisWaitsForOneVariable) {
  const ObjectID a = New(kFreqCode);
  EXPECT_EQ(StatusOf(a), kFreqInitialStatus);
  ReadinessMessage r{};
  EXPECT_EQ(Send(a, kAnalysisReadiness, &r.header), kOMDone);
  EXPECT_EQ(r.status, kNeedsOneVariable);
  const FreqDistSettings s = Settings(a);
  EXPECT_EQ(s.intervalCount, 10);
  EXPECT_EQ(s.lowerBoundIncluded, 1);
  EXPECT_EQ(s.nonCumulative, 1);
  EXPECT_EQ(s.showCount, 1);
  EXPECT_EQ(s.plottedMeasure, 0);
}

// Two variables are offered to an analysis that counts one. The list is accepted in part, and the
// second entry comes back tagged for a clone instead of being dropped.
TEST_F(FreqDistTest, OfferingTwoCountedVariablesKeepsTheFirst) {
  const ObjectID a = New(kFreqCode);
  const ObjectID x = Column(kDoubleType, {1, 2}), y = Column(kDoubleType, {3, 4});
  CheckVariablesMessage m{};
  m.usage = Usage({{x, kRoleContinuous}, {y, kRoleContinuous}});
  ASSERT_EQ(Send(a, kAnalysisCheckVariables, &m.header), kOMDone);
  EXPECT_EQ(m.acceptance, kAcceptSome);
  ASSERT_NE(m.accepted, nullptr);
  VarUsageEntry e{};
  ASSERT_TRUE(GetUsageEntry(m.accepted, 2, &e));
  EXPECT_EQ(e.tag, kVarToClone);
  // The accepted list is disposed of separately only when the message says it is a copy; the
  // offered list belongs to the test in either case.
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&m.usage);
}

TEST_F(FreqDistTest, CountsAndExpectedCountsAgreeWithR) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}}, true);
  ASSERT_EQ(ResultStatus(a), 0);
  const FreqDistResults* r = Results(a);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->cellCount, 1);
  const IntervalHeader h = *IHeader(r->cells);
  EXPECT_EQ(h.intervalCount, 10);
  EXPECT_TRUE(Near(h.width, 3.75));
  EXPECT_TRUE(Near(h.tolerance, -1e-9));
  const IntervalCell c = ICells(r->cells)[0];
  EXPECT_EQ(c.status, 0);
  EXPECT_EQ(CountsOf(c.counts, 10), kCounts);
  EXPECT_EQ(Counts(c.counts)[0], 20u);
  EXPECT_TRUE(Near(c.mean, 9.9149999999999991));
  EXPECT_TRUE(Near(c.sd, 7.8097964795909744));
  ASSERT_NE(c.expected, nullptr);
  for (int i = 1; i <= 10; ++i)
    EXPECT_TRUE(Near(reinterpret_cast<const double*>(*c.expected)[i], kExpected[size_t(i - 1)], 1e-12)) << i;
  // Slot 0 of the expected counts is their sum. It is about 16.57 and not 20, because the fitted
  // normal curve has tails below 2.5 and above 40 that no interval covers.
  EXPECT_TRUE(Near(reinterpret_cast<const double*>(*c.expected)[0], 16.574904208395306, 1e-12));
}

// With upper bounds included the minimum, 2.5, would fall before the first interval if the start
// were treated like the other bounds. The expected first count of 5 includes it.
TEST_F(FreqDistTest, UpperBoundsIncludedCountTheLowestValueFirst) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = New(kFreqCode);
  FreqDistSettings s = Settings(a);
  s.lowerBoundIncluded = 0;
  SetSettings(a, s);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  /* br <- b + tol; br[1] <- b[1] - tol; table(cut(x, br, right = TRUE, include.lowest = TRUE)) */
  EXPECT_EQ(CountsOf(ICells(Results(a)->cells)[0].counts, 10), kCounts);
}

TEST_F(FreqDistTest, UserIntervalsLeaveValuesOutside) {
  const ObjectID x = Column(kDoubleType, {3, 7, 12});
  const ObjectID a = New(kFreqCode);
  FreqDistSettings s = Settings(a);
  s.userIntervals = 1;
  s.intervalWidth = 5;
  s.firstIntervalStart = 0;
  s.intervalCount = 2;
  SetSettings(a, s);
  ASSERT_EQ(Assign(a, Usage({{x, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  const IntervalCell c = ICells(Results(a)->cells)[0];
  EXPECT_EQ(c.status, kValuesOutside);
  // The value 12 lies past the end at 10. It counts among the values but not among those inside,
  // and slot 0 of the counts holds the 2 inside, not the 3 values.
  EXPECT_EQ(c.inCount, 2u);
  EXPECT_EQ(c.valueCount, 3u);
  EXPECT_EQ(CountsOf(c.counts, 2), (std::vector<UInt32>{1, 1}));
  EXPECT_EQ(Counts(c.counts)[0], 2u);
}

// The rows fall into the split combinations (1,1), (1,2) and (2,1) with 1, 2 and 3 rows; (2,2) is
// empty. Cell 0 pools all 7 rows, the one with a missing split value included, and cells 1 to 3
// hold the nonempty subsets.
TEST_F(FreqDistTest, SplitCellsDropEmptySubsetsAndKeepUnsplitRowsPooled) {
  const ObjectID v = NominalColumn({1, 2, 2, 3, 1, 3, 1});
  const ObjectID s1 = NominalColumn({1, 1, 2, 2, 1, 2, kMissing});
  const ObjectID s2 = NominalColumn({1, 2, 1, 1, 2, 1, 1});
  const ObjectID a = Counted({{v, kRoleNominal}, {s1, kRoleSplit}, {s2, kRoleSplit}});
  ASSERT_EQ(ResultStatus(a), 0);
  const FreqDistResults* r = Results(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->isNominal, 1);
  EXPECT_EQ(r->unsplitRows, 1);
  EXPECT_EQ(r->cellCount, 4) << "three of the four combinations hold rows";
  EXPECT_EQ(LCells(r->cells)[0].total, 7u);
  EXPECT_EQ(CountsOf(LCells(r->cells)[0].counts, 3), (std::vector<UInt32>{3, 2, 2}));
  UInt32 inSubsets = 0;
  for (int i = 1; i < 4; ++i) inSubsets += LCells(r->cells)[i].total;
  EXPECT_EQ(inSubsets, 6u) << "the row with a missing split value counts pooled only";
  const SubsetInfo& info = *reinterpret_cast<const SubsetInfo*>(*RepOf(a)->subsetInfo);
  EXPECT_EQ(info.nonEmptyCount, 3);
  ASSERT_NE(info.cellToNonEmpty, nullptr);
  SInt32 dropped = 0;
  // A zero in this map marks a combination that has no cell in the results, here the single empty
  // one.
  for (SInt32 i = 0; i < info.cellCount; ++i) dropped += reinterpret_cast<const SInt32*>(*info.cellToNonEmpty)[i] == 0;
  EXPECT_EQ(dropped, 1);
}

TEST_F(FreqDistTest, CumulationChangesWithoutARecount) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}});
  // Keeps the Handle itself, so that the test can tell whether the same block is still in use
  // after the settings change.
  const Handle counts = ICells(Results(a)->cells)[0].counts;
  FreqDistSettings s = Settings(a);
  s.nonCumulative = 0;
  SetSettings(a, s);
  ASSERT_EQ(ResultStatus(a), 0);
  EXPECT_EQ(ICells(Results(a)->cells)[0].counts, counts) << "the counts were finished again, not made again";
  // Running sums of 5, 9, 4, 1 and so on: 5, 14, 18, 19, level through the empty intervals, then
  // 20 at the last.
  EXPECT_EQ(CountsOf(counts, 10), (std::vector<UInt32>{5, 14, 18, 19, 19, 19, 19, 19, 19, 20}));
  s.nonCumulative = 1;
  SetSettings(a, s);
  EXPECT_EQ(CountsOf(ICells(Results(a)->cells)[0].counts, 10), kCounts);
  EXPECT_EQ(Counts(ICells(Results(a)->cells)[0].counts)[0], 20u);
}

// Asks which display types a request for given output items leads to. With the normal fit, types 5
// and 6 join the list, so 1, 2, 3 becomes 1, 2, 5, 3, 6.
TEST_F(FreqDistTest, OutputsAddTheCurvesWithTheNormalFit) {
  struct Case {
    SInt16 kind;
    std::vector<UInt32> ids;
    UInt8 fit;
    std::vector<SInt16> types;
  };
  const Case cases[] = {
      {1, {2050, 2100, 2150}, 1, {1, 2, 5, 3, 6}},
      {1, {2050, 2100, 2150}, 0, {1, 2, 3}},
      {201, {2000, 2100}, 0, {2}},
      {101, {2000}, 0, {2}},
  };
  for (const Case& c : cases) {
    const ObjectID a = New(kFreqCode);
    FreqDistSettings s = Settings(a);
    s.normalFit = c.fit;
    SetSettings(a, s);
    OutputsOfRequestMessage m{};
    m.outputID = c.kind;
    m.count = SInt16(c.ids.size());
    // The identifiers travel as a block of four-byte numbers. The test owns this block and, after
    // the call, the block of two-byte display types as well.
    m.outputItems = NewHandle(Size(c.ids.size() * 4));
    std::memcpy(*m.outputItems, c.ids.data(), c.ids.size() * 4);
    ASSERT_EQ(Send(a, kAnalysisOutputsOfRequest, &m.header), kOMDone);
    std::vector<SInt16> got(size_t(m.displayCount));
    if (m.displayCount > 0) std::memcpy(got.data(), *m.displayTypes, got.size() * 2);
    EXPECT_EQ(got, c.types) << "kind " << c.kind;
    DisposeHandle(m.outputItems);
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  }
}

class FreqDistDisplayTest : public FreqDistTest {
 protected:
  void SetUp() override {
    FreqDistTest::SetUp();
    MakeView();
  }
  // The task queue is emptied first, before the base class takes down what the test built.
  void TearDown() override {
    ClearTaskQueue();
    FreqDistTest::TearDown();
  }
};

// The table comes back column by column in 11 rows, ten intervals and the total: 0 to 10 are the
// lower bounds, 11 to 21 the upper bounds, 22 to 32 the counts. In the total row the two bound
// columns hold 0 and 1.
TEST_F(FreqDistDisplayTest, TableHoldsBoundsAndCountsWithATotalRow) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}});
  ASSERT_NE(Show(a, kFreqTable), 0u);
  const ObjectID body = ReturnADItemID(ResultAt(a, 0).display, 1, 1, kADResultVariables);
  const std::vector<double> cells = bstest::DoublesOf(body);
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_TRUE(Near(cells[0], 2.5));
  EXPECT_TRUE(Near(cells[1], 6.25));
  EXPECT_EQ(cells[10], 0.0);
  EXPECT_TRUE(Near(cells[11], 6.25));
  EXPECT_EQ(cells[21], 1.0);
  EXPECT_EQ(cells[22], 5);
  EXPECT_EQ(cells[32], 20) << "the total row";
}

TEST_F(FreqDistDisplayTest, HistogramShowsTheCountsOfItsCell) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}});
  ASSERT_NE(Show(a, kHistogram), 0u);
  const ObjectID values = ReturnADItemID(ResultAt(a, 0).display, 4, 1, kADResultVariables);
  ASSERT_NE(values, 0u);
  EXPECT_EQ(bstest::LongsOf(values), (std::vector<SInt32>{5, 9, 4, 1, 0, 0, 0, 0, 0, 1}));
}

// The curve's height is the normal density times the interval width, scaled to the units of the
// bars. At 12 the density times 3.75 is about 0.18485, which gives 3.697 for counts, 18.485 for
// percentages and 0.18485 unscaled.
TEST_F(FreqDistTest, NormalCurveFollowsTheHistogramUnits) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}}, true);
  for (SInt32 measure : {0, 1, 2}) {
    FreqDistSettings s = Settings(a);
    s.plottedMeasure = measure;
    SetSettings(a, s);
    CurveRequestMessage q{};
    q.itemType = kNormalCurve;
    q.itemNumber = 1;
    ASSERT_EQ(Send(ResultAt(a, 0).result, kResultCurveRequest, &q.header), kOMDone);
    ASSERT_NE(q.evaluator, nullptr);
    EXPECT_EQ(q.given, 1);
    /* dnorm(12, mean(x), sd(x)) * 3.75, times 20, 100 or 1 */
    const double unit = measure == 0 ? 20 : measure == 1 ? 100 : 1;
    EXPECT_TRUE(Near(q.evaluator(12, q.context), 0.049293918369030937 * 3.75 * unit, 1e-9)) << measure;
    // The context handed out with the evaluator has to be given back, and only after the last
    // evaluation that uses it. The loop does so for each measure before asking for the next curve.
    CurveReleaseMessage r{};
    r.block = q.context;
    EXPECT_EQ(Send(ResultAt(a, 0).result, kResultCurveRelease, &r.header), kOMDone);
  }
}

// Levels 1, 2 and 3 occur 1, 3 and 1 times. The missing value belongs to no level and is left out
// of the total, which is 5 for six rows.
TEST_F(FreqDistTest, NominalCountsComeFromTheLevelsWithoutARowPass) {
  const ObjectID v = NominalColumn({2, 1, 2, 3, kMissing, 2});
  const ObjectID a = Counted({{v, kRoleNominal}});
  ASSERT_EQ(ResultStatus(a), 0);
  const FreqDistResults* r = Results(a);
  ASSERT_EQ(r->isNominal, 1);
  EXPECT_EQ(LHeader(r->cells)->levelCount, 3);
  EXPECT_EQ(LCells(r->cells)[0].total, 5u);
  EXPECT_EQ(CountsOf(LCells(r->cells)[0].counts, 3), (std::vector<UInt32>{1, 3, 1}));
}

/* ---- Stored blocks ---- */

class FreqDistStoredTest : public FreqDistTest {
 protected:
  // The read map is shared between tests, so entries from an earlier one are cleared. The stream
  // is then tied to a document of the mapping class before anything is stored or loaded.
  void SetUp() override {
    FreqDistTest::SetUp();
    antest::ReadMap().clear();
    const ClassID c = AddClass(antest::MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    ASSERT_NE(c, 0u);
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }
  OMStatus Store(ObjectID object) {
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = 1;
    return Send(object, kOMFlatten, &m.header);
  }
  // Reserves a block of one identifier, so that the read map can name the new object before it is
  // loaded. The identifier is copied out before its Handle is disposed of.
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
  ObjectID doc_ = 0;
};

TEST_F(FreqDistStoredTest, SettingsAndCountsComeBack) {
  const ObjectID x = Column(kDoubleType, kX);
  const ObjectID a = Counted({{x, kRoleContinuous}}, true);
  FreqDistSettings s = Settings(a);
  // A value is put even in the reserved field, to show that it survives storage along with the
  // fields in use.
  s.reserved = 7;
  s.showPercent = 1;
  s.plottedMeasure = 2;
  SetSettings(a, s);
  ResetStream("");
  ASSERT_EQ(Store(a), kOMDone);
  ASSERT_EQ(Store(ResultAt(a, 0).result), kOMDone);
  // Puts the bytes just written back as the stream's content for reading. The objects must be
  // loaded in the order they were stored, the analysis first and then its result.
  ResetStream(StreamBytes());
  const ObjectID result = ResultAt(a, 0).result;
  const ObjectID na = Reserve(), nr = Reserve();
  // Both old identifiers are mapped before either object is loaded, so that stored references lead
  // to the new pair and not to the originals, which still exist.
  antest::ReadMap()[a] = na;
  antest::ReadMap()[result] = nr;
  ASSERT_EQ(Load(OMGetObjectClass(a), na), kOMDone);
  // This analysis was not made through New, so it is entered by hand in the fixture's list.
  analyses_.push_back(na);
  ASSERT_EQ(Load(OMGetObjectClass(result), nr), kOMDone);
  // References are resolved only after both objects are loaded, since the analysis and its result
  // depend on each other.
  ResolveIdentifiersMessage m{};
  EXPECT_EQ(Send(na, kOMResolveStoredIds, &m.header), kOMDone);
  EXPECT_EQ(Send(nr, kOMResolveStoredIds, &m.header), kOMDone);
  const FreqDistSettings t = Settings(na);
  EXPECT_EQ(t.reserved, 7);
  EXPECT_EQ(t.showPercent, 1);
  EXPECT_EQ(t.plottedMeasure, 2);
  EXPECT_EQ(t.normalFit, 1);
  const FreqDistResults* r = Results(na);
  ASSERT_NE(r, nullptr);
  // The variable has no entry in the read map and is expected to keep its own identifier.
  EXPECT_EQ(r->variable, x);
  EXPECT_EQ(CountsOf(ICells(r->cells)[0].counts, 10), kCounts);
  ASSERT_NE(ICells(r->cells)[0].expected, nullptr);
  EXPECT_TRUE(Near(reinterpret_cast<const double*>(*ICells(r->cells)[0].expected)[1], kExpected[0], 1e-12));
}

}  // namespace
