/*
** The individuals and subgroup displays' variables: the refresh rule, and
** charts shown in a view with their plotted values, tables, labels,
** markers, cusum series and table, capability table and summary, checked
** against numbers worked out in R.
*/
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_display.h"
#include "shell/resource_byte_order.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using namespace qc;

/* The program's d2 and d3 come from its table of constants, stored to
   about 5e-7 relative; R's are exact. */
constexpr double kTable = 2e-6;

std::string FillText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

/* ---- The refresh rule ---- */

TEST(QCVariableRefill, UpdateKindsRefillWhatTheyTouch) {
  UInt8 note[8] = {0, 0, 1, 0, 0, 0, 0, 0}; /* the label variable changed */
  UInt8 count[3] = {0, 1, 0};               /* the role-2 variables */
  UInt8 tests[34] = {};
  tests[12] = 1; /* testBits */
  UInt8 spec[34] = {};
  spec[27] = spec[29] = 1; /* percentages asked, to be recomputed */
  UInt8 shown[34] = {};
  shown[28] = 1; /* showIndices alone */
  UInt8 signals[34] = {};
  signals[26] = 1; /* labelSignals */
  Handle cusum = NewHandleClear(6);
  (*cusum)[3] = 1; /* individuals: the cusum; subgroup: the S chart */
  Handle capability = NewHandleClear(6);
  (*capability)[0] = 1; /* everything but the capability */
  auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  struct Case {
    ChartFamily family;
    SInt16 item;
    UInt32 kind;
    uintptr_t argument;
    bool refill;
  } const cases[] = {
      {kChartIndividual, 19, kUpdateCosmetic, at(note), true},
      {kChartIndividual, 1, kUpdateCosmetic, at(note), false},
      {kChartSubgroup, 25, kUpdateNewVariables, at(count), true},
      {kChartSubgroup, 19, kUpdateNewVariables, at(count), false},
      {kChartIndividual, 22, kUpdateNewParameters, at(tests), true},
      {kChartIndividual, 23, kUpdateNewParameters, at(tests), false},
      {kChartSubgroup, 28, kUpdateNewParameters, at(tests), true},
      {kChartSubgroup, 22, kUpdateNewParameters, at(tests), false},
      {kChartIndividual, 25, kUpdateNewParameters, at(spec), false},
      {kChartIndividual, 26, kUpdateNewParameters, at(spec), true},
      {kChartSubgroup, 31, kUpdateNewParameters, at(shown), true},
      {kChartSubgroup, 22, kUpdateNewParameters, at(signals), true},
      {kChartSubgroup, 23, kUpdateNewParameters, at(signals), true},
      {kChartIndividual, 16, kUpdateNewParameters, at(signals), true},
      {kChartIndividual, 24, kUpdateAfterCalculation, at(cusum), true},
      {kChartIndividual, 1, kUpdateAfterCalculation, at(cusum), false},
      {kChartSubgroup, 17, kUpdateAfterCalculation, at(cusum), true},
      {kChartSubgroup, 30, kUpdateAfterCalculation, at(cusum), false},
      {kChartIndividual, 25, kUpdateAfterCalculation, at(capability), false},
      {kChartIndividual, 20, kUpdateAfterCalculation, at(capability), true},
      {kChartSubgroup, 31, kUpdateAfterCalculation, at(capability), false},
      {kChartSubgroup, 7, kUpdateAfterCalculation, at(capability), false},
      {kChartSubgroup, 31, kUpdateAfterCalculation, 0, true},
      {kChartSubgroup, 6, kUpdateResynchronise, 0, true},
      {kChartIndividual, 5, kUpdateNumberFormat, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VariableItemNeedsRefill(c.family, c.item, c.kind, c.argument), c.refill)
        << c.family << " item " << c.item << " kind " << c.kind;
  DisposeHandle(cusum);
  DisposeHandle(capability);
}

/* ---- Charts in a view ---- */

class QCVariablesFillTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_QC_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "QC.so", plugins_ / "QC.so");
    std::filesystem::copy_file(dir / "QC.rsr", plugins_ / "QC.rsr");
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    AnalysisTest::SetUp();
    view_ = MakeView();
  }
  void TearDown() override {
    AnalysisTest::TearDown();
    ASI_SetResourceByteOrder(nullptr, nullptr);
  }

  template <class Settings, class Edit>
  ObjectID Chart(ChartFamily f, const std::vector<std::pair<ObjectID, SInt16>>& usage, Edit edit) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(OMLookupClassName(InfoOf(f).analysisCode), 0,
                                               reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    EXPECT_EQ(Assign(a, Usage(usage)), kOMDone);
    Settings s = *reinterpret_cast<const Settings*>(*RepOf(a)->parameters);
    edit(s);
    Handle p = NewHandleClear(sizeof s);
    std::memcpy(*p, &s, sizeof s);
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
    return a;
  }

  static ObjectID Display(ObjectID a) { return ResultAt(a, 0).display; }
  static ObjectID Variable(ObjectID a, SInt16 item) {
    return ReturnADItemID(Display(a), UInt16(item), 1, kADResultVariables);
  }
  static void ShowAll(ObjectID a, const std::vector<SInt16>& outputs) {
    for (SInt16 t : outputs) Show(a, t);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  }
  static std::vector<double> Doubles(ObjectID v) {
    Handle h = ReturnVariablesDataHandle(v);
    std::vector<double> out;
    if (h == nullptr) return out;
    out.resize(size_t(GetHandleSize(h)) / 8);
    std::memcpy(out.data(), *h, out.size() * 8);
    return out;
  }
  static std::vector<SInt32> Shape(ObjectID v) {
    VariableShapeMessage m{};
    m.header.target = v;
    m.header.code = kVarGetShape;
    if (OMSendMessage(&m.header) != kOMDone) return {};
    return std::vector<SInt32>(m.upper, m.upper + m.dimensionCount);
  }
  static std::string TextAt(ObjectID v, std::vector<SInt32> indexes) {
    Str255 text;
    text[0] = 0;
    VariableTextMessage m{};
    m.header.target = v;
    m.header.code = kVarValueAsText;
    m.indexCount = SInt16(indexes.size());
    m.indexes = indexes.data();
    m.text = text;
    if (OMSendMessage(&m.header) != kOMDone) return "<error>";
    return FillText(text);
  }
  /* The texts of a one-dimensional string variable. */
  static std::vector<std::string> Texts(ObjectID v) {
    std::vector<std::string> out;
    const std::vector<SInt32> shape = Shape(v);
    if (shape.size() != 1) return out;
    for (SInt32 i = 1; i <= shape[0]; ++i) out.push_back(TextAt(v, {i}));
    return out;
  }

  /* R: x <- c(10.2, 9.8, 10.5, 10.1, 9.6, 10.3, 10.0, 9.9, 10.4, 10.2, 13.5, 10.1) */
  const std::vector<double> x_ = {10.2, 9.8, 10.5, 10.1, 9.6, 10.3, 10.0, 9.9, 10.4, 10.2, 13.5, 10.1};
  ObjectID view_ = 0;
};

/* R: m <- mean(x); mr <- abs(diff(x)); s <- mean(mr) / (2 / sqrt(pi))
      m = 10.383333333333333, mean(mr) = 0.954545454545455,
      s = 0.845943883386724, m + 3 * s = 12.921164983493505,
      m - 3 * s = 7.845501683173162: point 11 (13.5) fails test 1.
      Moving-range UCL: mean(mr) * (1 + 3 * 0.852502064 / (2 / sqrt(pi)))
      = 3.11805217439153. */
TEST_F(QCVariablesFillTest, IndividualsTablesHoldValuesLinesAndFailures) {
  const ObjectID a = Chart<QCIndividualChartSettings>(
      kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}}, [](QCIndividualChartSettings& s) {
        s.variable.sigmaMethod = 1; /* from the moving ranges */
        s.common.tests.testMode = kTestsStandard;
        s.common.tests.showTestDefinitions = 1;
      });
  ShowAll(a, {1, 5, 6, 10, 16, 17});
  const std::vector<double> plotted = Doubles(Variable(a, 1));
  ASSERT_EQ(plotted.size(), 12u);
  EXPECT_EQ(plotted[10], 13.5);
  /* The moving range of the first point has no predecessor. */
  const std::vector<double> ranges = Doubles(Variable(a, 8));
  ASSERT_EQ(ranges.size(), 12u);
  EXPECT_TRUE(IsMissingDouble(ranges[0]));
  EXPECT_NEAR(ranges[10], 3.3, 1e-12);

  /* Value, centre, UCL, LCL, failure number. */
  const std::vector<double> table = Doubles(Variable(a, 5));
  ASSERT_EQ(table.size(), 12u * 5);
  EXPECT_EQ(Shape(Variable(a, 5)), (std::vector<SInt32>{12, 5}));
  EXPECT_EQ(table[0], 10.2);
  EXPECT_NEAR(table[1], 10.383333333333333, 1e-12);
  EXPECT_NEAR(table[2], 12.921164983493505, kTable);
  EXPECT_NEAR(table[3], 7.845501683173162, kTable);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(table[size_t(i) * 5 + 4], i == 10 ? 1 : 0) << i;
  /* The moving-range table has no failure column. */
  const std::vector<double> mr = Doubles(Variable(a, 12));
  ASSERT_EQ(mr.size(), 12u * 4);
  EXPECT_NEAR(mr[4], 0.4, 1e-12);
  EXPECT_NEAR(mr[4 + 1], 0.954545454545455, 1e-12);
  EXPECT_NEAR(mr[4 + 2], 3.11805217439153, kTable * 3.2);
  EXPECT_EQ(mr[4 + 3], 0);
  EXPECT_EQ(Texts(Variable(a, 7)), (std::vector<std::string>{"Value", "Centre Line", "UCL", "LCL", "Tests Failed"}));
  EXPECT_EQ(Texts(Variable(a, 13)).size(), 4u);

  /* No label variable: the points are numbered. */
  const std::vector<std::string> labels = Texts(Variable(a, 19));
  ASSERT_EQ(labels.size(), 12u);
  EXPECT_EQ(labels[0], "1");
  EXPECT_EQ(labels[11], "12");

  const ObjectID markers = Variable(a, 23);
  EXPECT_EQ(Shape(markers), (std::vector<SInt32>{1, 1, 12}));
  EXPECT_EQ(TextAt(markers, {1, 1, 11}), "1");
  EXPECT_EQ(TextAt(markers, {1, 1, 10}), "");

  /* Sigma multiple, probability, sigma, mean, mean range, rows, missing. */
  EXPECT_NEAR(std::stod(TextAt(Variable(a, 20), {3, 1})), 0.845943883386724, 1e-3);
  EXPECT_EQ(TextAt(Variable(a, 20), {6, 1}), "12");
  EXPECT_EQ(Texts(Variable(a, 21)).size(), 7u);

  /* Eight standard definitions, one row each. */
  const ObjectID definitions = Variable(a, 22);
  EXPECT_EQ(Shape(definitions), (std::vector<SInt32>{8, 1}));
  EXPECT_EQ(TextAt(definitions, {8, 1}).substr(0, 3), "8) ");

  /* Failures labelled: the table keeps the failing point under its
     label. */
  QCIndividualChartSettings s = *reinterpret_cast<const QCIndividualChartSettings*>(*RepOf(a)->parameters);
  s.common.tests.labelFailures = 1;
  Handle p = NewHandleClear(sizeof s);
  std::memcpy(*p, &s, sizeof s);
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  DisposeHandle(p);
  const std::vector<double> failed = Doubles(Variable(a, 5));
  ASSERT_EQ(failed.size(), 5u);
  EXPECT_EQ(failed[0], 13.5);
  EXPECT_EQ(failed[4], 1);
  EXPECT_EQ(Texts(Variable(a, 6)), std::vector<std::string>{"11"});
  EXPECT_EQ(Texts(Variable(a, 19)).size(), 12u);
}

/* A label variable names each individual by its row's level, in the
   chart labels and in the filtered table's rows. */
TEST_F(QCVariablesFillTest, IndividualsLabelsAreTheRowsLevels) {
  const std::vector<double> levels = {3, 1, 2};
  const ObjectID a = Chart<QCIndividualChartSettings>(
      kChartIndividual, {{Column(kDoubleType, {5, 7, 6}), kRoleContinuous}, {NominalColumn(levels), kRoleNominal}},
      [](QCIndividualChartSettings&) {});
  ShowAll(a, {1, 5});
  EXPECT_EQ(Texts(Variable(a, 19)), (std::vector<std::string>{"3", "1", "2"}));
  EXPECT_EQ(Texts(Variable(a, 6)), (std::vector<std::string>{"3", "1", "2"}));
}

/* The cusum of the same series with h = 3: only the upper sum of point 11
   passes it.
   R: z <- (x - m) / s; U <- L <- 0; for (i in seq_along(x)) {
        U[i + 1] <- max(0, U[i] + z[i] - 0.5); L[i + 1] <- max(0, L[i] - z[i] - 0.5) }
      z[11] = 3.684247534, U[12] = 3.184247534, U[13] = 2.349315940,
      L[3] = 0.1895650466 (the lower sum is drawn below zero). */
TEST_F(QCVariablesFillTest, CusumSeriesTableAndMarkers) {
  auto withInterval = [](double h, bool labelSignals) {
    return [h, labelSignals](QCIndividualChartSettings& s) {
      s.variable.sigmaMethod = 1;
      s.variable.cusumSettings.decisionInterval = h;
      s.variable.cusumSettings.intervalEdited = 1;
      s.variable.cusumSettings.labelSignals = labelSignals ? 1 : 0;
    };
  };
  const ObjectID a = Chart<QCIndividualChartSettings>(kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}},
                                                      withInterval(3, false));
  ShowAll(a, {11, 15});
  const ObjectID series = Variable(a, 14);
  EXPECT_EQ(Shape(series), (std::vector<SInt32>{2, 1, 12}));
  const std::vector<double> sums = Doubles(series);
  ASSERT_EQ(sums.size(), 24u);
  EXPECT_NEAR(sums[10], 3.184247534, kTable);
  EXPECT_NEAR(sums[11], 2.349315940, kTable);
  EXPECT_NEAR(std::fabs(sums[12 + 1]), 0.1895650466, kTable);

  const std::vector<double> table = Doubles(Variable(a, 16));
  ASSERT_EQ(table.size(), 12u * 4);
  EXPECT_NEAR(table[10 * 4], 3.684247534, kTable);
  EXPECT_EQ(table[10 * 4 + 3], 1);
  EXPECT_EQ(table[11 * 4 + 3], 0);
  EXPECT_EQ(Texts(Variable(a, 15)), (std::vector<std::string>{"Upper Cusum", "Lower Cusum"}));

  const ObjectID markers = Variable(a, 24);
  EXPECT_EQ(Shape(markers), (std::vector<SInt32>{2, 1, 12}));
  EXPECT_EQ(TextAt(markers, {1, 1, 11}), "Upper signal");
  EXPECT_EQ(TextAt(markers, {2, 1, 11}), "");
  EXPECT_EQ(TextAt(markers, {1, 1, 10}), "");

  /* With h = 4 nothing signals: the series and table stay, the markers
     go; labelling the signals then empties the table and its rows. */
  const ObjectID b = Chart<QCIndividualChartSettings>(kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}},
                                                      withInterval(4, false));
  ShowAll(b, {11, 15});
  EXPECT_EQ(Doubles(Variable(b, 14)).size(), 24u);
  EXPECT_EQ(Doubles(Variable(b, 16)).size(), 48u);
  EXPECT_FALSE(DoesVariableHaveData(Variable(b, 24)));
  const ObjectID c = Chart<QCIndividualChartSettings>(kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}},
                                                      withInterval(4, true));
  ShowAll(c, {11, 15});
  EXPECT_FALSE(DoesVariableHaveData(Variable(c, 16)));
  EXPECT_FALSE(DoesVariableHaveData(Variable(c, 17)));
  EXPECT_EQ(Doubles(Variable(c, 14)).size(), 24u);

  /* With h = 3 and signals labelled, the table keeps point 11 alone. */
  const ObjectID d = Chart<QCIndividualChartSettings>(kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}},
                                                      withInterval(3, true));
  ShowAll(d, {15});
  const std::vector<double> signalled = Doubles(Variable(d, 16));
  ASSERT_EQ(signalled.size(), 4u);
  EXPECT_NEAR(signalled[1], 3.184247534, kTable);
  EXPECT_EQ(signalled[3], 1);
  EXPECT_EQ(Texts(Variable(d, 17)), std::vector<std::string>{"11"});
}

/* Tolerance limits 8 and 12 around the same series.
   R: c(cp = 4 / (6 * s), cpu = (12 - m) / (3 * s), cpl = (m - 8) / (3 * s),
        k = abs(m - 10) / 2)
      = 0.788074338923850, 0.637026757296779, 0.939121920550921, 0.191666666666667
      100 * mean(x > 12) = 8.333333333333332,
      100 * pnorm(12, m, sd(x), lower = FALSE) = 5.532286844358879,
      100 * mean(x < 8) = 0, 100 * pnorm(8, m, sd(x)) = 0.934064896326565 */
TEST_F(QCVariablesFillTest, CapabilityRowsFollowTheSwitches) {
  struct Case {
    bool indices, percentages;
    size_t rows;
    const char* firstName;
  } const cases[] = {{true, true, 10, "Cp"}, {true, false, 6, "Cp"}, {false, true, 4, "% observed above"},
                     {false, false, 0, nullptr}};
  for (const Case& c : cases) {
    const ObjectID a = Chart<QCIndividualChartSettings>(
        kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}}, [&](QCIndividualChartSettings& s) {
          s.variable.sigmaMethod = 1;
          CapabilitySettings& p = s.variable.capabilitySettings;
          p.showIndices = c.indices;
          p.showPercentages = c.percentages;
          p.useUpperSpec = p.useLowerSpec = 1;
          p.upperSpec = 12;
          p.lowerSpec = 8;
        });
    ShowAll(a, {18});
    const std::vector<double> rows = Doubles(Variable(a, 25));
    const std::vector<std::string> names = Texts(Variable(a, 26));
    ASSERT_EQ(rows.size(), c.rows) << c.indices << c.percentages;
    ASSERT_EQ(names.size(), c.rows);
    if (c.rows == 0) continue;
    EXPECT_EQ(names[0].substr(0, std::strlen(c.firstName)), c.firstName);
    const size_t p = c.indices ? 6 : 0;
    if (c.indices) {
      EXPECT_NEAR(rows[0], 0.788074338923850, kTable);
      EXPECT_NEAR(rows[2], 0.637026757296779, kTable);
      EXPECT_NEAR(rows[3], 0.939121920550921, kTable);
      EXPECT_NEAR(rows[4], 0.637026757296779, kTable);
      EXPECT_NEAR(rows[5], 0.191666666666667, kTable);
    }
    if (c.percentages) {
      EXPECT_NEAR(rows[p], 8.333333333333332, kTable);
      EXPECT_NEAR(rows[p + 1], 5.532286844358879, 1e-7);
      EXPECT_NEAR(rows[p + 2], 0, 1e-12);
      EXPECT_NEAR(rows[p + 3], 0.934064896326565, 1e-7);
      EXPECT_EQ(names[p + 1].substr(0, 10), "% expected");
    }
  }
}

/* Four subgroups of four, labelled by their level.
   R: x <- c(5.1, 4.9, 5.3, 5.0,  5.2, 5.4, 4.8, 5.1,  4.7, 5.0, 5.2, 4.9,  5.6, 5.3, 5.5, 5.8)
      g <- rep(1:4, each = 4); m <- tapply(x, g, mean); r <- tapply(x, g, function(v) diff(range(v)))
      sd4 <- tapply(x, g, sd); d2 <- 2.058750746; d3 <- 0.8798082028
      s <- mean(r) / d2; mean(m) + c(0, 3, -3) * s / 2
      = 5.175, 5.539298592948755, 4.810701407051245 (X-bar lines)
      mean(r) + 3 * d3 * s = 1.141025780689626 (R upper limit) */
TEST_F(QCVariablesFillTest, SubgroupTablesAndLabels) {
  const std::vector<double> x = {5.1, 4.9, 5.3, 5.0, 5.2, 5.4, 4.8, 5.1, 4.7, 5.0, 5.2, 4.9, 5.6, 5.3, 5.5, 5.8};
  std::vector<double> g;
  for (int i = 0; i < 16; ++i) g.push_back(i / 4 + 1);
  const ObjectID a = Chart<QCSubgroupChartSettings>(
      kChartSubgroup, {{Column(kDoubleType, x), kRoleContinuous}, {NominalColumn(g), kRoleNominal}},
      [](QCSubgroupChartSettings& s) { s.variable.sigmaMethod = 1; /* from the ranges */ });
  ShowAll(a, {1, 5, 6, 10, 11, 15, 21});
  const std::vector<double> xbar = Doubles(Variable(a, 5));
  ASSERT_EQ(xbar.size(), 4u * 5);
  EXPECT_EQ(xbar[0], 4);
  EXPECT_NEAR(xbar[1], 5.075, 1e-12);
  EXPECT_NEAR(xbar[2], 5.175, 1e-12);
  EXPECT_NEAR(xbar[3], 5.539298592948755, 1e-6);
  EXPECT_NEAR(xbar[4], 4.810701407051245, 1e-6);
  const std::vector<double> ranges = Doubles(Variable(a, 12));
  ASSERT_EQ(ranges.size(), 4u * 5);
  EXPECT_NEAR(ranges[1], 0.4, 1e-12);
  EXPECT_NEAR(ranges[2], 0.5, 1e-12);
  EXPECT_NEAR(ranges[3], 1.141025780689626, 1e-6);
  const std::vector<double> sds = Doubles(Variable(a, 18));
  ASSERT_EQ(sds.size(), 4u * 5);
  EXPECT_NEAR(sds[1], 0.170782512765993, 1e-12); /* R: sd(x[1:4]) */
  EXPECT_EQ(Texts(Variable(a, 25)), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Texts(Variable(a, 6)), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Texts(Variable(a, 7)).size(), 5u);
  /* Grand mean is the fourth summary row, the non-empty subgroups the
     seventh (a 16-bit cell), the rows used the eighth. */
  EXPECT_NEAR(std::stod(TextAt(Variable(a, 26), {4, 1})), 5.175, 1e-3);
  EXPECT_EQ(TextAt(Variable(a, 26), {7, 1}), "4");
  EXPECT_EQ(TextAt(Variable(a, 26), {8, 1}), "16");
  EXPECT_EQ(Texts(Variable(a, 27)).size(), 9u);
}

/* Failures labelled on a chart where no subgroup fails (514): the X-bar
   table and its rows are emptied, the chart labels still list every
   subgroup. Customised tests 5 and 8 give two definitions in test order.
   R (data above): the means 5.075, 5.125, 4.95, 5.55 lie inside
   5.175 -+ 3 * s / 2 = 4.8107, 5.5393. */
TEST_F(QCVariablesFillTest, SubgroupWithoutFailuresEmptiesItsLabelledTable) {
  const std::vector<double> x = {5.1, 4.9, 5.3, 5.0, 5.2, 5.4, 4.8, 5.1, 4.7, 5.0, 5.2, 4.9, 5.6, 5.3, 5.5, 5.8};
  std::vector<double> g;
  for (int i = 0; i < 16; ++i) g.push_back(i / 4 + 1);
  const ObjectID a = Chart<QCSubgroupChartSettings>(
      kChartSubgroup, {{Column(kDoubleType, x), kRoleContinuous}, {NominalColumn(g), kRoleNominal}},
      [](QCSubgroupChartSettings& s) {
        s.variable.sigmaMethod = 1;
        s.common.tests.testMode = kTestsCustom;
        s.common.tests.testBits = 0x09;
        s.common.tests.labelFailures = 1;
        s.common.tests.showTestDefinitions = 1;
      });
  ShowAll(a, {1, 5, 22});
  EXPECT_FALSE(DoesVariableHaveData(Variable(a, 5)));
  EXPECT_FALSE(DoesVariableHaveData(Variable(a, 6)));
  EXPECT_FALSE(DoesVariableHaveData(Variable(a, 29)));
  EXPECT_EQ(Texts(Variable(a, 25)).size(), 4u);
  EXPECT_EQ(Texts(Variable(a, 7)).size(), 6u);
  const ObjectID definitions = Variable(a, 28);
  EXPECT_EQ(Shape(definitions), (std::vector<SInt32>{2, 1}));
  EXPECT_EQ(TextAt(definitions, {1, 1}).substr(0, 3), "5) ");
  EXPECT_EQ(TextAt(definitions, {2, 1}).substr(0, 3), "8) ");
}

/* A result whose arrays are missing or short for its counts empties the
   variables instead of reading past them. */
TEST_F(QCVariablesFillTest, FillersCheckTheArraysTheyRead) {
  const ObjectID a = Chart<QCIndividualChartSettings>(kChartIndividual, {{Column(kDoubleType, x_), kRoleContinuous}},
                                                      [](QCIndividualChartSettings& s) {
                                                        s.common.tests.testMode = kTestsStandard;
                                                        s.variable.cusumSettings.markSignals = 1;
                                                      });
  ShowAll(a, {1, 5, 11, 15});
  ASSERT_FALSE(Doubles(Variable(a, 1)).empty());
  Handle fake = NewHandleClear(sizeof(IndividualsResults));
  IndividualsResults* r = reinterpret_cast<IndividualsResults*>(*fake);
  r->pointCount = 12;
  r->points = NewHandleClear(2 * sizeof(IndividualPoint)); /* short */
  r->individualsLimits.status = 0;
  r->individualsLimits.upper.constant = 0; /* values missing */
  r->testStatus = 0;                       /* flags missing */
  r->cusumStatus = 0;                      /* sums missing */
  Handle rep = OMGetObjectData(a);
  RepOf(a)->lentResults = fake;
  const DisplayUpdateContext u{OMGetObjectData(Display(a)), rep, 0, kUpdateRefresh, 0};
  for (SInt16 item : {1, 3, 5, 14, 16, 23, 24}) {
    const ADItem it{Variable(a, item), item, 1, 0};
    FillVariableChartItem(kChartIndividual, &it, &u);
    EXPECT_FALSE(DoesVariableHaveData(it.object)) << item;
  }
  RepOf(a)->lentResults = nullptr;
  DisposeHandle(r->points);
  DisposeHandle(fake);
}

}  // namespace
