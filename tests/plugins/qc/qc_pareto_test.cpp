/*
** The Pareto chart: the order of the categories as the program's sort
** leaves it, the cumulative curve over the bar positions, the counting
** through the framework (plain, weighted, with missing and unusable rows)
** and the bars, table and axis bound of its displays.
*/
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "analysis_display.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_classes.h"
#include "plugins/qc/qc_pareto.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace qc;

// The vector is sized before the call because OrderByCount writes through a bare pointer. What it
// writes are category numbers from 1, one for each bar position, tallest bar first.
std::vector<SInt16> Ordered(const std::vector<SInt32>& counts) {
  std::vector<SInt16> order(counts.size());
  OrderByCount(counts.data(), order.data(), SInt16(counts.size()));
  return order;
}

TEST(ParetoOrder, DecreasingCountsInTheOrderTheSortLeavesTies) {
  /* R: sort(table(rep(c("A","B","C"), c(5,9,5))), decreasing = TRUE) gives
     B 9, A 5, C 5: the same counts; the tie stays as the sort leaves it. */
  EXPECT_EQ(Ordered({5, 9, 5}), (std::vector<SInt16>{2, 3, 1}));
  // Four equal counts come out as 3, 4, 1, 2, which is neither category order nor its reverse.
  // Replacing the sort with a stable one would give 1, 2, 3, 4 and fail here.
  EXPECT_EQ(Ordered({4, 4, 4, 4}), (std::vector<SInt16>{3, 4, 1, 2}));
  // Categories 2, 3 and 5 tie at 7 and come out as 3, 5, 2. Category 1 with count 2 and category 4
  // with count 1 follow.
  EXPECT_EQ(Ordered({2, 7, 7, 1, 7}), (std::vector<SInt16>{3, 5, 2, 1, 4}));
  EXPECT_EQ(Ordered({1, 2, 3, 4, 5, 6}), (std::vector<SInt16>{6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Ordered({7}), (std::vector<SInt16>{1}));
}

/* Results of counts in position order, built as the computation leaves them. */
struct Made {
  Handle results = nullptr;
  explicit Made(const std::vector<SInt32>& counts) {
    // The record must start cleared: total is built with += below, and fields not set here stay
    // zero.
    results = NewHandleClear(sizeof(ParetoResults));
    ParetoResults& r = *ParetoResultsOf(results);
    r.levelCount = SInt16(counts.size());
    // The element sizes are written out: 4 bytes for each SInt32 count and 2 bytes for each SInt16
    // order entry.
    r.counts = NewHandle(Size(counts.size()) * 4);
    r.order = NewHandle(Size(counts.size()) * 2);
    for (size_t i = 0; i < counts.size(); ++i) {
      // Counts stay in category order; only the order array carries the ranking. For 5, 9, 5 the
      // total is 19 and the order is 2, 3, 1.
      reinterpret_cast<SInt32*>(*r.counts)[i] = counts[i];
      r.total += counts[i];
    }
    OrderByCount(counts.data(), reinterpret_cast<SInt16*>(*r.order), r.levelCount);
  }
  // The record's own handle goes last, because FreeParetoResults still has to reach the record
  // through it.
  ~Made() {
    FreeParetoResults(results);
    DisposeHandle(results);
  }
};

// The bar at position p spans p to p + 1. The curve is the sum of the bars before p plus the
// covered fraction of bar p: at 3.5 that is 9 + 5 + 0.5 * 5 = 16.5. Left of 1 it is 0, and past
// the last bar it stays at 19.
TEST(ParetoCurve, RisesAcrossEachPositionFromTheCountsBeforeIt) {
  Made m({5, 9, 5});  /* positions: 9, 5, 5 */
  CumulativeCurveContext k{};
  k.results = m.results;
  k.scale = 100.0 / 19;
  // All calls share the one context k, so anything kept in it from one point is still there at the
  // next. That is why the cases first rise and then step back.
  auto at = [&](double x) { return CumulativeAt(x, reinterpret_cast<Ptr>(&k)); };
  const struct {
    double x, value;
  } cases[] = {{0.5, 0}, {1.0, 0}, {1.5, 4.5}, {2.0, 9}, {3.5, 16.5}, {4.0, 19}, {9.0, 19},
               /* out of step: the sum before is made anew */ {1.5, 4.5}, {3.0, 14}, {2.5, 11.5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(at(c.x), c.value) << "x = " << c.x;
  // A NaN position yields 0 and is not passed on into the drawing.
  EXPECT_DOUBLE_EQ(at(std::nan("")), 0);
  // Until here percent was 0 from the value initialisation, so scale had no effect. With it on, x
  // = 2 gives 9 * 100 / 19.
  k.percent = 1;
  EXPECT_DOUBLE_EQ(at(4.0), 100);
  EXPECT_DOUBLE_EQ(at(2.0), 900.0 / 19);
}

TEST(ParetoOutputs, ChosenIdsGiveTheBarsTheCurveAndTheTable) {
  Handle h = NewParetoSettings();
  ParetoSettings s = *ParetoSettingsOf(h);
  DisposeHandle(h);
  // If each flag is 0 or 1, the sum reaches 4 only when all four are on; the two percent flags are
  // checked to be off in the same way.
  EXPECT_EQ(s.barsShowCounts + s.showCumulativeCurve + s.tableCounts + s.tableCumulativeCounts, 4);
  EXPECT_EQ(s.tablePercents + s.tableCumulativePercents, 0);
  // The lambda holds s by reference, so the later change to showCumulativeCurve reaches the calls
  // made after it. The id list and the returned types are both disposed here; no types at all
  // comes back as an empty vector.
  auto map = [&](SInt16 kind, std::vector<UInt32> ids) {
    Handle list = NewHandle(Size(ids.size()) * 4);
    std::memcpy(*list, ids.data(), ids.size() * 4);
    SInt16 n = -1;
    Handle types = nullptr;
    MapParetoOutputs(s, kind, SInt16(ids.size()), list, &n, &types);
    DisposeHandle(list);
    std::vector<SInt16> out;
    for (SInt16 i = 0; types != nullptr && i < n; ++i) out.push_back(reinterpret_cast<SInt16*>(*types)[i]);
    if (types != nullptr) DisposeHandle(types);
    return out;
  };
  EXPECT_EQ(map(201, {25050, 25100}), (std::vector<SInt16>{1, 3}));
  // The same three types appear in a different sequence when the ids do, so the result follows the
  // order of the chosen ids.
  EXPECT_EQ(map(1, {75100, 75050, 75000}), (std::vector<SInt16>{2, 1, 3}));
  // Two ids give three types here. With the curve flag off, the same ids give only 1 and 2, so
  // type 3 depends on the setting as well as on the ids.
  EXPECT_EQ(map(401, {5050, 5100}), (std::vector<SInt16>{1, 3, 2}));
  // Id 5050 gives a type under kind 401 but none under kind 101: the kind takes part in the
  // mapping.
  EXPECT_EQ(map(101, {5050}), std::vector<SInt16>{});
  s.showCumulativeCurve = 0;
  EXPECT_EQ(map(401, {5050, 5100}), (std::vector<SInt16>{1, 2}));
}

class ParetoTest : public antest::AnalysisTest {
 protected:
  // Both files are copied before the base SetUp runs, so plugins_ has to be usable from
  // construction on. The tests later look the class up by its code.
  void SetUp() override {
    const std::filesystem::path dir(NB_QC_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "QC.so", plugins_ / "QC.so");
    std::filesystem::copy_file(dir / "QC.rsr", plugins_ / "QC.rsr");
    AnalysisTest::SetUp();
  }
  ObjectID NewPareto() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(OMLookupClassName(kParetoCode), 0, reinterpret_cast<uintptr_t>(&init));
    // The ASSERT macros need a void function, so a zero id is only recorded as a failure and the
    // function carries on.
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }
  // Without weights no continuous variable is assigned at all, and each row counts once.
  // Assignment has to come before the calculation, which reads the usage.
  ObjectID Counted(const std::vector<double>& categories, const std::vector<double>& weights = {}) {
    const ObjectID a = NewPareto();
    std::vector<std::pair<ObjectID, SInt16>> usage{{NominalColumn(categories), kRoleNominal}};
    if (!weights.empty()) usage.push_back({Column(kDoubleType, weights), kRoleContinuous});
    EXPECT_EQ(Assign(a, Usage(usage)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }
  // Returns null when the analysis has left no results, as with status 404. The pointer leads into
  // the handle's block, so use it before anything recalculates the analysis.
  static const ParetoResults* Results(ObjectID a) {
    Handle h = ResultData(ResultAt(a, 0).result)->results;
    return h == nullptr ? nullptr : ParetoResultsOf(h);
  }
  // Counts are in category order. An analysis without results gives an empty vector, so a
  // comparison fails cleanly where a null would be dereferenced.
  static std::vector<SInt32> Counts(ObjectID a) {
    const ParetoResults* r = Results(a);
    return r == nullptr ? std::vector<SInt32>{}
                        : std::vector<SInt32>(ParetoCounts(*r), ParetoCounts(*r) + r->levelCount);
  }
  static std::vector<SInt16> Order(ObjectID a) {
    const ParetoResults* r = Results(a);
    return r == nullptr ? std::vector<SInt16>{}
                        : std::vector<SInt16>(ParetoOrder(*r), ParetoOrder(*r) + r->levelCount);
  }
  // The parameter handle still belongs to the caller after the call, which is why it is disposed
  // here.
  static void SetSettings(ObjectID a, const ParetoSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    std::memcpy(*p, &s, sizeof s);
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  // This is a copy: editing it does nothing to the analysis until it is handed to SetSettings.
  static ParetoSettings SettingsOf(ObjectID a) { return *ParetoSettingsOf(RepOf(a)->parameters); }
  // The data handle stays with the variable and is not disposed. A null handle reads as no values.
  static std::vector<double> Doubles(ObjectID v) {
    Handle h = ReturnVariablesDataHandle(v);
    std::vector<double> out(h == nullptr ? 0 : size_t(GetHandleSize(h)) / 8);
    if (!out.empty()) std::memcpy(out.data(), *h, out.size() * 8);
    return out;
  }
  static ObjectID Variable(ObjectID a, SInt16 itemType) {
    return ReturnADItemID(ResultAt(a, 0).display, UInt16(itemType), 1, kADResultVariables);
  }
};

TEST_F(ParetoTest, NeedsACategoryVariableAndTakesOnlyOne) {
  const ObjectID a = NewPareto();
  EXPECT_EQ(StatusOf(a), kParetoNeedsCategory);
  const ParetoSettings s = SettingsOf(a);
  EXPECT_EQ((std::vector<int>{s.barsShowCounts, s.showCumulativeCurve, s.tableCounts, s.tablePercents,
                              s.tableCumulativeCounts, s.tableCumulativePercents}),
            (std::vector<int>{1, 1, 1, 0, 1, 0}));
  EXPECT_EQ(OMGetObjectClass(ResultAt(a, 0).result), OMLookupClassName(kParetoResultCode));
  EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, {1, 2}), kRoleContinuous}})), kOMDone);
  ReadinessMessage r{};
  r.header.target = a;
  r.header.code = kAnalysisReadiness;
  // The message itself succeeds even when the analysis is not ready; the answer is in status.
  EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
  EXPECT_EQ(r.status, kParetoNeedsCategory) << "a count variable alone is not enough";
  EXPECT_EQ(Assign(a, Usage({{NominalColumn({1, 2}), kRoleNominal}, {NominalColumn({1, 1}), kRoleNominal}})), kOMDone);
  // Assigning two category variables reports success, but only one is kept.
  EXPECT_EQ(CountUsage(RepOf(a)->usage, kRoleNominal), 1);
  EXPECT_EQ(OMSendMessage(&r.header), kOMDone);
  // The record still holds kParetoNeedsCategory from the first send, so the handler must write 0
  // itself when the analysis is ready.
  EXPECT_EQ(r.status, 0);
}

TEST_F(ParetoTest, CountsRowsPerCategoryAndOrdersThem) {
  /* R: x <- rep(1:3, c(5, 9, 5)); table(x) gives 5 9 5. */
  std::vector<double> x;
  for (int level = 1; level <= 3; ++level)
    for (int i = 0; i < (level == 2 ? 9 : 5); ++i) x.push_back(level);
  x.push_back(dstest::kMissing);  /* a row without a category adds nothing */
  const ObjectID a = Counted(x);
  ASSERT_NE(Results(a), nullptr);
  // There are 20 rows but the total is 19, since the row with the missing category is left out of
  // it too.
  EXPECT_EQ(Results(a)->total, 19);
  EXPECT_EQ(Counts(a), (std::vector<SInt32>{5, 9, 5}));
  EXPECT_EQ(Order(a), (std::vector<SInt16>{2, 3, 1}));
  EXPECT_EQ(Results(a)->countIndex < 1, true);
}

TEST_F(ParetoTest, WeightsAreRoundedAndOnlyPositiveOnesCount) {
  /* R: w <- c(2.6, 0, -1, NA, 1, 4); tapply(pmax(round(w), 0), c(1,1,2,2,3,3), sum, na.rm = TRUE)
     gives 3 0 5. */
  const ObjectID a = Counted({1, 1, 2, 2, 3, 3}, {2.6, 0, -1, dstest::kMissing, 1, 4});
  ASSERT_NE(Results(a), nullptr);
  // Category 1 gets 2.6 rounded to 3 plus 0. Category 2 has only -1 and a missing weight, yet
  // keeps its place with count 0. Category 3 gets 1 + 4.
  EXPECT_EQ(Counts(a), (std::vector<SInt32>{3, 0, 5}));
  EXPECT_EQ(Results(a)->total, 8);
  EXPECT_EQ(Order(a), (std::vector<SInt16>{3, 1, 2}));
}

TEST_F(ParetoTest, NoUsableRowIsStatus404AndLeavesNoResults) {
  const ObjectID a = Counted({1, 2, 2}, {0, 0, 0});
  // Counted has already checked that the calculation returned kOMDone; the failure shows only in
  // the status of the result.
  EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, 404);
  EXPECT_EQ(Results(a), nullptr);
}

TEST_F(ParetoTest, BarsTableAndAxisBoundFollowTheSettings) {
  MakeView();
  const ObjectID a = Counted([] {
    std::vector<double> x(9, 1.0);
    x.insert(x.end(), 5, 2.0);
    x.insert(x.end(), 5, 3.0);
    return x;
  }());
  const ObjectID bars = Show(a, kParetoBars);
  ASSERT_NE(bars, 0u);
  Show(a, kParetoTable);
  // The key is a Pascal string: octal 017 is the length, 15, of the name after it. It must change
  // along with the name.
  const unsigned char key[] = "\017yAxisUpperBound";
  auto bound = [&] {
    double v = -1;
    UInt32 size = sizeof v;
    // -1 stands for a parameter that is not there, a value that no real bound here takes.
    return ParameterFindValueForThisID(bars, key, 1, &size, &v) == kOMDone ? v : -1;
  };
  EXPECT_EQ(bound(), 19) << "the curve ends at the total count";

  ParetoSettings s = SettingsOf(a);
  s.barsShowCounts = 0;
  s.tablePercents = 1;
  s.tableCumulativePercents = 1;
  SetSettings(a, s);
  /* R: x <- c(9, 5, 5); 100 * x / 19; cumsum(x); 100 * cumsum(x) / 19 */
  const std::vector<double> percents = Doubles(Variable(a, kParetoBarValues));
  ASSERT_EQ(percents.size(), 3u);
  EXPECT_NEAR(percents[0], 47.368421052631575, 1e-12);
  EXPECT_NEAR(percents[1], 26.315789473684209, 1e-12);
  EXPECT_NEAR(percents[2], 26.315789473684209, 1e-12);
  EXPECT_EQ(bound(), 100);
  // The body is stored column by column, three rows each: counts, percents, cumulative counts,
  // cumulative percents.
  const std::vector<double> body = Doubles(Variable(a, kParetoBody));
  const std::vector<double> want = {9, 5, 5, 47.368421052631575, 26.315789473684209, 26.315789473684209,
                                    9, 14, 19, 47.368421052631575, 73.68421052631578, 100};
  ASSERT_EQ(body.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(body[i], want[i], 1e-12) << i;

  s.showCumulativeCurve = 0;
  SetSettings(a, s);
  EXPECT_EQ(bound(), -1) << "without the curve the bound is removed";
  s.showCumulativeCurve = 1;
  SetSettings(a, s);
  // The bars still show percents, so the bound returns as 100 and not as 19.
  EXPECT_EQ(bound(), 100);
}

TEST_F(ParetoTest, StoredSettingsAreTheTagSixFlagsAndPaddingAndReadBack) {
  const ObjectID a = NewPareto();
  ParetoSettings s = SettingsOf(a);
  s.barsShowCounts = 0;
  s.tablePercents = 1;
  *ParetoSettingsOf(RepOf(a)->parameters) = s;
  ResetStream("");
  FlattenMessage w{};
  w.header.target = a;
  w.header.code = kOMFlatten;
  w.stream = stream_;
  ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
  const std::string bytes = StreamBytes();
  ASSERT_GE(bytes.size(), 26u);
  // The settings are the last 26 bytes of the stream: a 4-byte tag, 6 flag bytes and 16 bytes of
  // padding. Counting from the end keeps the test independent of what comes before.
  const std::string tail = bytes.substr(bytes.size() - 26);
  EXPECT_EQ(tail.substr(0, 4), std::string("\x01\x00\x01\x00", 4));
  // The lengths are given explicitly because a string made from the bare literal would end at its
  // first zero byte.
  EXPECT_EQ(tail.substr(4, 6), std::string("\x00\x01\x01\x01\x01\x00", 6));
  EXPECT_EQ(tail.substr(10), std::string(16, '\0'));

  for (bool damage : {false, true}) {
    std::string stored = bytes;
    // This is the first byte of the tag, so the flags themselves stay intact.
    if (damage) stored[stored.size() - 26] = 2;
    ResetStream(stored);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    const ObjectID b = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage r{};
    r.stream = stream_;
    const OMStatus status = OMUnFlatten(OMLookupClassName(kParetoCode), b, &r);
    if (damage) {
      EXPECT_EQ(status, kAnalysisBadVersion);
      // A refused read must not leave a half-made object under the reserved identifier.
      EXPECT_FALSE(OMObjectIsReallyHere(b));
      continue;
    }
    ASSERT_EQ(status, kOMDone);
    analyses_.push_back(b);
    EXPECT_EQ(std::memcmp(RepOf(b)->parameters[0], &s, sizeof s), 0);
  }
}

TEST_F(ParetoTest, StoredResultsReadBackAndADamagedOrderIsRefused) {
  Made m({5, 9, 5});
  nbplugin::FailContext write;
  ResetStream("");
  ASSERT_EQ(nbplugin::RunInFailContext(write, [&] {
              nbplugin::BlockWriter w(stream_, write);
              WriteParetoResults(w, m.results);
            }),
            kOMDone);
  const std::string bytes = StreamBytes();
  // 40 bytes of header, three 4-byte counts and three 2-byte order entries make 58.
  ASSERT_EQ(bytes.size(), 40u + 3 * 4 + 3 * 2);
  for (bool damage : {false, true}) {
    std::string stored = bytes;
    if (damage) stored[40 + 12 + 2] = 9;  /* the second position names level 9 of 3 */
    ResetStream(stored);
    nbplugin::FailContext read;
    Handle got = nullptr;
    const OMStatus status = nbplugin::RunInFailContext(read, [&] {
      nbplugin::BlockReader r(stream_, read);
      got = ReadParetoResults(r, 2);
    });
    if (damage) {
      EXPECT_EQ(status, kAnalysisBadVersion);
      // The read is left before the assignment completes, so got keeps its null and there is
      // nothing to free.
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_EQ(status, kOMDone);
    ASSERT_NE(got, nullptr);
    const ParetoResults& r = *ParetoResultsOf(got);
    EXPECT_EQ(r.total, 19);
    EXPECT_EQ(std::vector<SInt32>(ParetoCounts(r), ParetoCounts(r) + 3), (std::vector<SInt32>{5, 9, 5}));
    EXPECT_EQ(std::vector<SInt16>(ParetoOrder(r), ParetoOrder(r) + 3), (std::vector<SInt16>{2, 3, 1}));
    // Results read back belong to the caller and are freed in the same two steps as in Made.
    FreeParetoResults(got);
    DisposeHandle(got);
  }
}

TEST_F(ParetoTest, NewSettingsAskForTheCurveAndNameWhatTheShownOutputsRedraw) {
  MakeView();
  const ObjectID a = Counted({1, 2, 2});
  Show(a, kParetoBars);
  Show(a, kParetoCurve);
  // Sends the new settings as a question and returns the answer. Any changeData and dropTypes in
  // it are then the caller's to dispose.
  auto change = [&](const ParetoSettings& now) {
    Handle p = NewHandleClear(sizeof now);
    std::memcpy(*p, &now, sizeof now);
    ChangeKindArgument arg{p, 0};
    ChangeKindMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisChangeKind;
    m.kind = kUpdateNewParameters;
    m.argument = &arg;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    DisposeHandle(p);
    return m;
  };
  const ParetoSettings old = SettingsOf(a);
  ParetoSettings now = old;
  now.tablePercents = 1;
  ChangeKindMessage m = change(now);
  EXPECT_EQ(m.updateOutputs, 0) << "the table is not shown";
  EXPECT_EQ(m.changeData, nullptr);
  EXPECT_EQ(m.recalculate, 0);

  now = old;
  now.showCumulativeCurve = 0;
  m = change(now);
  EXPECT_EQ(m.updateOutputs, 1);
  ASSERT_NE(m.changeData, nullptr);
  EXPECT_EQ(reinterpret_cast<const ParetoSettingsChange*>(m.changeData)->curveChanged, 1);
  DisposePtr(m.changeData);
  // Switching the curve off drops its output from the display, while the bars are redrawn with the
  // change record.
  ASSERT_EQ(m.dropCount, 1);
  EXPECT_EQ(*reinterpret_cast<SInt16*>(*m.dropTypes), kParetoCurve);
  EXPECT_EQ(m.addCount, 0);
  DisposeHandle(m.dropTypes);
  EXPECT_EQ(m.recalculate, 0) << "nothing is counted again";
}

}  // namespace
