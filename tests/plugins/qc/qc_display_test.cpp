/*
** The control-chart displays: the item-type maps, the markers and test
** texts, the refresh rule of the attribute fillers, and c/u and p/np
** charts shown in a view: their variables, tables, lines, zones, marker
** column and notes, the build's sharing of variables, the mapping and axis
** answers, and the removal of thrown-away tables.
*/
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_objects.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "platform/memory/memory.h"
#include "plots.h"
#include "plugins/qc/qc_display.h"
#include "support/exported_text.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using namespace qc;

std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

/* ---- The constant tables ---- */

TEST(QCDisplayMaps, ItemTypesFollowTheFamilyTables) {
  struct Case {
    ChartFamily family;
    SInt16 output, role, item;
  } const cases[] = {
      {kChartCU, 1, kRolePointLabels, 17},   {kChartCU, 9, kRolePointLabels, 17},
      {kChartCU, 5, kRolePointLabels, 0},    {kChartCU, 10, kVarSpecTableBody, 14},
      {kChartPNP, 7, kRoleLowerLimit, 12},   {kChartPNP, 12, kVarSpecTableBody, 20},
      {kChartPNP, 11, kVarSpecRowHeader, 19},
      {kChartIndividual, 10, kVarSpecRowHeader, 19}, {kChartIndividual, 5, kVarSpecRowHeader, 6},
      {kChartIndividual, 15, kVarSpecRowHeader, 17}, {kChartIndividual, 6, kRoleMarkers, 0},
      {kChartIndividual, 12, kRoleMarkers, 24},      {kChartIndividual, 18, kVarSpecRowHeader, 26},
      {kChartSubgroup, 10, kVarSpecRowHeader, 25},   {kChartSubgroup, 15, kVarSpecRowHeader, 25},
      {kChartSubgroup, 20, kVarSpecRowHeader, 23},   {kChartSubgroup, 16, kRoleCusumLegend, 21},
      {kChartSubgroup, 13, kRoleUpperLimit, 16},     {kChartSubgroup, 2, kRoleMarkers, 29},
      {kChartCU, 0, kRolePlotted, 0},        {kChartCU, 13, kVarSpecTableBody, 0},
      {kChartCU, 5, kRolePlotted, 0},        {kChartSubgroup, 21, kRoleCentreLine, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChartItemType(c.family, c.output, c.role), c.item) << c.family << " " << c.output << " " << c.role;
}

TEST(QCDisplayMaps, OutputRolesAreTheUsagesAndDefaultSpecs) {
  struct Case {
    ChartFamily family;
    SInt16 output;
    std::vector<SInt16> roles;
  } const cases[] = {
      {kChartPNP, 2, {5003, 5005, 5011, 10001, 10002, 10}},
      {kChartIndividual, 7, {5003, 5005, 5011, 10001, 10002}},
      {kChartSubgroup, 17, {5003, 5005, 5006, 10}},
      {kChartSubgroup, 20, {5000, 5001, 5002}},
      {kChartIndividual, 18, {5000, 5001}},
      {kChartCU, 12, {5000}},
      {kChartCU, 13, {}},
  };
  for (const Case& c : cases) {
    SInt16 roles[6];
    const SInt16 n = OutputRoles(c.family, c.output, roles);
    EXPECT_EQ(std::vector<SInt16>(roles, roles + n), c.roles) << c.family << " " << c.output;
  }
}

TEST(QCDisplayTexts, ViolationCodesListTheFailedTests) {
  struct Case {
    UInt8 flags;
    SInt16 lastTest;
    const char* text;
  } const cases[] = {{0xA0, 4, "1, 3"}, {0xF0, 4, "1, 2, 3, 4"}, {0x81, 8, "1, 8"}, {0x81, 4, "1"}, {0, 8, ""}};
  for (const Case& c : cases) {
    Str255 text;
    FormatViolationCodes(c.flags, c.lastTest, text);
    EXPECT_EQ(PText(text), c.text);
  }
}

/* ---- The refresh rule of the attribute fillers ---- */

TEST(QCDisplayRefill, AttributeUpdateKindsRefillWhatTheyTouch) {
  UInt8 note[8] = {0, 0, 0, 1, 0, 0, 0, 0};      /* the label variable changed */
  UInt8 settings[17] = {};
  settings[12] = 1;                              /* testBits only */
  Handle parts = NewHandleClear(3);
  (*parts)[2] = 1;                               /* chart 2 recomputed */
  const uintptr_t n = reinterpret_cast<uintptr_t>(note), s = reinterpret_cast<uintptr_t>(settings),
                  p = reinterpret_cast<uintptr_t>(parts);
  struct Case {
    SInt16 item;
    UInt32 kind;
    uintptr_t argument;
    bool refill;
  } const cases[] = {
      {17, kUpdateCosmetic, n, true}, {1, kUpdateCosmetic, n, false},
      {20, kUpdateNewParameters, s, true}, {5, kUpdateNewParameters, s, false},
      {9, kUpdateAfterCalculation, p, true}, {1, kUpdateAfterCalculation, p, false},
      {17, kUpdateAfterCalculation, p, false}, {8, kUpdateAfterCalculation, 0, false},
      {18, kUpdateAfterCalculation, 0, true}, {1, kUpdateNumberFormat, 0, false},
      {15, kUpdateResynchronise, 0, true},   {14, kUpdateResynchronise, 0, false},
      {19, kUpdateRefresh, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AttributeItemNeedsRefill(c.item, c.kind, c.argument), c.refill) << c.item << " kind " << c.kind;
  DisposeHandle(parts);
}

/* ---- Charts in a view ---- */

class QCDisplayTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path dir(NB_QC_PLUGIN_DIR);
    std::filesystem::copy_file(dir / "QC.so", plugins_ / "QC.so");
    std::filesystem::copy_file(dir / "QC.rsr", plugins_ / "QC.rsr");
    AnalysisTest::SetUp();
    view_ = MakeView();
  }

  ObjectID NewChart(ChartFamily f) {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(OMLookupClassName(InfoOf(f).analysisCode), 0,
                                               reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  /* An attribute chart of counts and sizes; `edit` changes its settings. */
  template <class Edit>
  ObjectID Chart(ChartFamily f, const std::vector<double>& counts, const std::vector<double>& sizes, Edit edit) {
    ObjectID a = NewChart(f);
    EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, counts), kRoleContinuous},
                               {Column(kDoubleType, sizes), kRoleSampleSize}})),
              kOMDone);
    QCAttributeChartSettings s = *reinterpret_cast<const QCAttributeChartSettings*>(*RepOf(a)->parameters);
    edit(s);
    Handle p = NewHandleClear(sizeof s);
    std::memcpy(*p, &s, sizeof s);
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
    return a;
  }

  static ObjectID Display(ObjectID a) { return ResultAt(a, 0).display; }
  static ObjectID Variable(ObjectID a, SInt16 item) { return ReturnADItemID(Display(a), UInt16(item), 1, kADResultVariables); }

  /* Shows the outputs and calculates. */
  static std::vector<ObjectID> ShowAll(ObjectID a, const std::vector<SInt16>& outputs) {
    std::vector<ObjectID> shown;
    for (SInt16 t : outputs) shown.push_back(Show(a, t));
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    for (size_t i = 0; i < outputs.size(); ++i)
      shown[i] = ReturnADItemID(Display(a), UInt16(outputs[i]), 1, kADViewDisplays);
    return shown;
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
    return PText(text);
  }

  static bool Param(ObjectID store, const char* key, SInt32 id, void* out, UInt32 size) {
    unsigned char k[32];
    k[0] = UInt8(std::strlen(key));
    std::memcpy(k + 1, key, k[0]);
    UInt32 got = size;
    return ParameterFindValueForThisID(store, k, id, &got, out) == kOMDone && got == size;
  }
  static double LineValue(ObjectID store, SInt32 id) {
    double v = NAN;
    return Param(store, "horizontalLineValue", id, &v, sizeof v) ? v : NAN;
  }
  static std::string TextParam(ObjectID store, const char* key, SInt32 id) {
    unsigned char k[32], buffer[256];
    k[0] = UInt8(std::strlen(key));
    std::memcpy(k + 1, key, k[0]);
    UInt32 size = sizeof buffer;
    if (ParameterFindValueForThisID(store, k, id, &size, buffer) != kOMDone || size == 0) return "<none>";
    return PText(buffer);
  }

  ObjectID view_ = 0;
};

/* The case of the u chart with 8 samples of 25 units and u-bar 0.2:
   R: u <- 40 / 200; u + c(-3, -2, -1, 1, 2, 3) * sqrt(u / 25)
   gives 0.2 -+ 0.0894427191 k; the upper limit 0.4683281573, the lower
   one below 0 is 0. */
TEST_F(QCDisplayTest, UChartZonesAndLinesLieAtTheCentrePlusSigmaMultiples) {
  const std::vector<double> counts = {5, 3, 7, 4, 6, 5, 6, 4};
  const ObjectID a = Chart(kChartCU, counts, std::vector<double>(8, 25), [](QCAttributeChartSettings& s) {
    s.common.showSigmaZones = 1;
  });
  const ObjectID graph = ShowAll(a, {6})[0];
  ASSERT_NE(graph, 0u);
  EXPECT_NEAR(LineValue(graph, 1), 0.2, 1e-12);
  EXPECT_NEAR(LineValue(graph, 2), 0.46832815729997478, 1e-12);
  EXPECT_NEAR(LineValue(graph, 3), 0.0, 1e-12);
  for (SInt32 k = 1; k <= 3; ++k) {
    EXPECT_NEAR(LineValue(graph, 2 * k + 2), 0.2 + 0.0894427191 * k, 1e-10) << k;
    EXPECT_NEAR(LineValue(graph, 2 * k + 3), 0.2 - 0.0894427191 * k, 1e-10) << k;
    SInt32 position = 0;
    EXPECT_TRUE(Param(graph, "hLinePreLabelPos", 2 * k + 3, &position, sizeof position));
    EXPECT_EQ(position, 2);
    /* The stored label is the whole buffer, zero past its text. */
    unsigned char label[256];
    ASSERT_TRUE(Param(graph, "hLinePreLabel", 2 * k + 2, label, sizeof label));
    EXPECT_EQ(PText(label), std::to_string(k) + " sigma");
    for (size_t i = size_t(label[0]) + 1; i < sizeof label; ++i) ASSERT_EQ(label[i], 0) << i;
  }
  SInt16 saturation = 0;
  EXPECT_TRUE(Param(graph, "horizontalLineSaturation", 5, &saturation, sizeof saturation));
  EXPECT_EQ(saturation, 12);
  EXPECT_EQ(TextParam(graph, "horizontalLineLabel", 2).rfind("UCL = ", 0), 0u);
  double reference = 0;
  EXPECT_TRUE(Param(graph, "plRefLn", 1, &reference, sizeof reference));
  EXPECT_NEAR(reference, 0.2, 1e-12);
  /* A constant centre line leaves its variable empty, and the mapping
     names no variable for it. */
  EXPECT_FALSE(DoesVariableHaveData(Variable(a, 10)));
  const std::vector<double> rates = Doubles(Variable(a, 9));
  ASSERT_EQ(rates.size(), 8u);
  EXPECT_DOUBLE_EQ(rates[2], 7.0 / 25);
}

/* Sizes that differ give each point its own centre and limits: the graph
   follows the limit variables, the table lists them point by point.
   R: n <- c(10, 10, 12, 8); x <- c(3, 5, 2, 7); u <- sum(x) / sum(n)
      n * u; n * u + 3 * sqrt(n * u)     (c chart)
      u + 3 * sqrt(u / n)                 (u chart) */
TEST_F(QCDisplayTest, LimitsThatVaryByPointAreFollowedByVariable) {
  const ObjectID a = Chart(kChartCU, {3, 5, 2, 7}, {10, 10, 12, 8}, [](QCAttributeChartSettings& s) {
    s.common.showSigmaZones = 1;
  });
  const std::vector<ObjectID> shown = ShowAll(a, {1, 5});
  const ObjectID graph = shown[0], table = shown[1];
  ASSERT_NE(graph, 0u);
  ASSERT_NE(table, 0u);
  EXPECT_TRUE(std::isnan(LineValue(graph, 2)));
  SInt16 spec[2] = {0, 0};
  ASSERT_TRUE(Param(graph, "hLineVU", 2, spec, sizeof spec));
  EXPECT_EQ(spec[0], kRoleUpperLimit);
  EXPECT_EQ(spec[1], 1);
  EXPECT_EQ(TextParam(graph, "horizontalLineLabel", 2), "UCL");
  EXPECT_TRUE(std::isnan(LineValue(graph, 4))) << "no zones without equal sizes";
  const double u = 17.0 / 40;
  const double n[4] = {10, 10, 12, 8};
  const std::vector<double> upper = Doubles(Variable(a, 3));
  const std::vector<double> body = Doubles(Variable(a, 6));
  ASSERT_EQ(upper.size(), 4u);
  ASSERT_EQ(body.size(), 4u * 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(upper[size_t(i)], n[i] * u + 3 * std::sqrt(n[i] * u), 1e-12) << i;
    EXPECT_EQ(body[size_t(i) * 5], n[i]);
    EXPECT_NEAR(body[size_t(i) * 5 + 2], n[i] * u, 1e-12);
    EXPECT_NEAR(body[size_t(i) * 5 + 3], upper[size_t(i)], 1e-12);
  }
  /* The mapping the graph asks names the upper-limit variable. */
  Handle specs = NewHandle(sizeof(VarSpec));
  *reinterpret_cast<VarSpec*>(*specs) = VarSpec{kRoleUpperLimit, 1};
  VarSpecMapMessage m{};
  m.header.target = Display(a);
  m.header.code = kDisplayMapVarSpecToIDs;
  m.count = 1;
  m.specs = specs;
  m.item = DisplayItemRef{graph, 1, 1};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  ASSERT_NE(m.answer, nullptr);
  EXPECT_EQ(*reinterpret_cast<UInt32*>(*m.answer), Variable(a, 3));
  DisposeHandle(m.answer);
  m.item.number = 2;
  EXPECT_EQ(OMSendMessage(&m.header), kAnalysisNotAnswered);
  EXPECT_EQ(m.answer, nullptr);
  DisposeHandle(specs);
}

/* Tests on with failures labelled: the table keeps the failing points
   only, numbered in its marker column, with their labels, and the
   marker texts follow. Switching the tests off takes the marker column
   away at once.
   R: x <- c(4, 6, 3, 9, 5, 2, 7, 13, 3, 6, 5, 4); p <- sum(x) / 600
      50 * p + 3 * sqrt(50 * p * (1 - p)) = 12.26456: sample 8 fails. */
TEST_F(QCDisplayTest, FailedPointsAreListedAndMarked) {
  const std::vector<double> x = {4, 6, 3, 9, 5, 2, 7, 13, 3, 6, 5, 4};
  const ObjectID a = Chart(kChartPNP, x, std::vector<double>(12, 50), [](QCAttributeChartSettings& s) {
    s.common.tests.testMode = kTestsStandard;
    s.common.tests.labelFailures = 1;
  });
  const std::vector<ObjectID> shown = ShowAll(a, {10, 6});
  const ObjectID table = shown[0];
  ASSERT_NE(table, 0u);
  const std::vector<double> body = Doubles(Variable(a, 14));
  ASSERT_EQ(body.size(), 6u);
  EXPECT_EQ(body[0], 50);
  EXPECT_EQ(body[1], 13);
  EXPECT_NEAR(body[3], 12.264557, 1e-6);
  EXPECT_EQ(body[5], 1);
  EXPECT_EQ(Shape(Variable(a, 15)), std::vector<SInt32>{1});
  EXPECT_EQ(TextAt(Variable(a, 15), {1}), "8");
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "1");
  UInt8 footer = 0;
  EXPECT_TRUE(Param(table, "ColumnFooter", 1, &footer, 1));
  /* The chart labels still list every point; the markers mark one. */
  EXPECT_EQ(Shape(Variable(a, 17)), std::vector<SInt32>{12});
  const ObjectID markers = Variable(a, 13);
  EXPECT_EQ(Shape(markers), (std::vector<SInt32>{1, 1, 12}));
  EXPECT_EQ(TextAt(markers, {1, 1, 8}), "1");
  EXPECT_EQ(TextAt(markers, {1, 1, 7}), "");

  QCAttributeChartSettings s = *reinterpret_cast<const QCAttributeChartSettings*>(*RepOf(a)->parameters);
  s.common.tests.testMode = kTestsNone;
  Handle p = NewHandleClear(sizeof s);
  std::memcpy(*p, &s, sizeof s);
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  DisposeHandle(p);
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "<none>");
  EXPECT_FALSE(Param(table, "ColumnFooter", 1, &footer, 1));
}

/* A changed count makes a second sample fail: the table gains its marker
   text, and Undo takes it away again while the first stays.
   R: x[4] <- 14; p <- sum(x) / 600 = .12
      50 * p + 3 * sqrt(50 * p * (1 - p)) = 12.89347518: samples 4 and 8 fail. */
TEST_F(QCDisplayTest, MarkerTextsFollowAChangedCountAndItsUndo) {
  const ObjectID a = NewChart(kChartPNP);
  const ObjectID counts = Column(kDoubleType, {4, 6, 3, 9, 5, 2, 7, 13, 3, 6, 5, 4});
  ASSERT_EQ(Assign(a, Usage({{counts, kRoleContinuous}, {Column(kDoubleType, std::vector<double>(12, 50)),
                                                          kRoleSampleSize}})),
            kOMDone);
  QCAttributeChartSettings s = *reinterpret_cast<const QCAttributeChartSettings*>(*RepOf(a)->parameters);
  s.common.tests.testMode = kTestsStandard;
  Handle p = NewHandleClear(sizeof s);
  std::memcpy(*p, &s, sizeof s);
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
  DisposeHandle(p);
  const ObjectID table = ShowAll(a, {10})[0];
  ASSERT_NE(table, 0u);
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "1");
  EXPECT_EQ(TextParam(table, "MarkerStrings", 2), "<none>");
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  SetNumber(counts, 4, 14);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  CalculateAnalysis(a);
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "1");
  EXPECT_EQ(TextParam(table, "MarkerStrings", 2), "1");
  const std::vector<double> body = Doubles(Variable(a, 14));
  ASSERT_EQ(body.size(), 12u * 6);
  EXPECT_NEAR(body[3 * 6 + 3], 12.89347518, 1e-8);
  EXPECT_EQ(body[3 * 6 + 5], 1);
  EXPECT_EQ(body[7 * 6 + 5], 2);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  OMDisposeObject(&t);
  if (redo != 0) OMDisposeObject(&redo);
  CalculateAnalysis(a);
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "1");
  EXPECT_EQ(TextParam(table, "MarkerStrings", 2), "<none>");
  EXPECT_EQ(Doubles(Variable(a, 14))[7 * 6 + 5], 1);
}

/* A table's store holds 65,535 values, so a chart whose failed points
   outnumber that cannot name the tests of every one: the texts it holds
   are kept in point order, and the table says that the rest show none.
   Counts alternating 1, 9 fail test 4 (14 points alternating) from the
   14th sample on. */
TEST_F(QCDisplayTest, FailedPointsBeyondTheStoreAreNoted) {
  constexpr SInt32 kSamples = 70'000;
  std::vector<double> x(kSamples);
  for (SInt32 i = 0; i < kSamples; ++i) x[size_t(i)] = i % 2 == 0 ? 1 : 9;
  const ObjectID a = Chart(kChartCU, x, std::vector<double>(kSamples, 1), [](QCAttributeChartSettings& s) {
    s.common.tests.testMode = kTestsStandard;
  });
  const ObjectID table = ShowAll(a, {5})[0];
  ASSERT_NE(table, 0u);
  const std::vector<double> body = Doubles(Variable(a, 6));
  ASSERT_EQ(body.size(), size_t(kSamples) * 6);
  EXPECT_EQ(body[12 * 6 + 5], 0);
  EXPECT_EQ(body[13 * 6 + 5], 1);
  EXPECT_EQ(body[size_t(kSamples - 1) * 6 + 5], kSamples - 13);
  SInt32 held = 0;
  unsigned char key[] = "\x0D" "MarkerStrings";
  ParameterMessage m{};
  m.header.target = table;
  m.header.code = kParameterCount;
  std::memcpy(m.key, key, sizeof key);
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  held = m.id;
  EXPECT_GT(held, 65'000);
  EXPECT_LT(held, kSamples - 13);
  EXPECT_EQ(TextParam(table, "MarkerStrings", 1), "4");
  EXPECT_EQ(TextParam(table, "MarkerStrings", held), "4");
  /* The view routine reads the results the result lends it. */
  RepOf(a)->lentResults = ResultData(ResultAt(a, 0).result)->results;
  EXPECT_EQ(MarkerTextsStatus(kChartCU, ADItem{table, 5, 1, 0}, OMGetObjectData(a)), 526);
  RepOf(a)->lentResults = nullptr;
  const ObjectID shown = GetDisplayObjectInnardBelongsto(table);
  const auto* d = reinterpret_cast<const DisplayObjectRecord*>(*OMGetObjectData(shown));
  std::vector<std::string> notes;
  for (SInt16 i = 0; i < d->noteCount; ++i)
    notes.push_back(nbtest::ExportedText(reinterpret_cast<const DisplayNoteEntry*>(*d->notes)[i].note));
  EXPECT_EQ(notes, std::vector<std::string>{
                       "Too many points fail a test: the later ones in this table do not show which tests they fail."});
}

/* The display's answers: a second request of a shown output makes
   nothing, graphs of one chart share its variables, an output the family
   has not ends the build with 3, and only the graphs answer the second
   axis. */
TEST_F(QCDisplayTest, BuildSharesVariablesAndAnswersItsGraphs) {
  const ObjectID a = Chart(kChartCU, {1, 2, 3}, {1, 1, 1}, [](QCAttributeChartSettings&) {});
  auto build = [&](std::vector<SInt16> types, UInt8* added) {
    Handle list = NewHandle(Size(types.size()) * 2);
    std::memcpy(*list, types.data(), types.size() * 2);
    DisplayBuildMessage m{};
    m.header.target = Display(a);
    m.header.code = kDisplayBuild;
    m.rep = OMGetObjectData(a);
    m.view = view_;
    m.count = SInt16(types.size());
    m.displayTypes = list;
    const OMStatus status = OMSendMessage(&m.header);
    DisposeHandle(list);
    *added = m.added;
    return status;
  };
  UInt8 added = 0;
  ASSERT_EQ(build({1, 3}, &added), kOMDone);
  EXPECT_EQ(added, 1);
  const ObjectID plotted = Variable(a, 1);
  ASSERT_NE(plotted, 0u);
  EXPECT_EQ(GetADItemUseCount(Display(a), kADResultVariables, 1, 1), 2);
  ASSERT_EQ(build({1}, &added), kOMDone);
  EXPECT_EQ(added, 0);
  const ObjectID labels = Variable(a, 17);
  EXPECT_EQ(build({8}, &added), kOMDone);
  EXPECT_EQ(Variable(a, 17), labels);
  EXPECT_EQ(GetADItemUseCount(Display(a), kADResultVariables, 17, 1), 3);
  EXPECT_EQ(build({5, 13}, &added), kAnalysisNotAnswered);
  EXPECT_NE(ReturnADItemID(Display(a), 5, 1, kADViewDisplays), 0u);

  DisplayGraphQueryMessage q{};
  q.header.target = Display(a);
  q.header.code = kDisplayGraphQuery;
  q.dimension = 1;
  q.itemType = 9;
  q.itemNumber = 1;
  q.endInset = -1;
  EXPECT_EQ(OMSendMessage(&q.header), kOMDone);
  EXPECT_EQ(q.endInset, 0);
  EXPECT_EQ(q.noZeroLine, 1);
  q.itemType = 5;
  EXPECT_EQ(OMSendMessage(&q.header), kAnalysisNotAnswered);
  q.itemType = 9;
  q.dimension = 0;
  EXPECT_EQ(OMSendMessage(&q.header), kAnalysisNotAnswered);
}

/* Throwing away the only test-definitions table switches the table off
   in the settings, so the analysis does not ask for it again. */
TEST_F(QCDisplayTest, ThrownAwayDefinitionsTableSwitchesItsRequestOff) {
  const ObjectID a = Chart(kChartCU, {1, 2, 3}, {1, 1, 1}, [](QCAttributeChartSettings& s) {
    s.common.tests.testMode = kTestsStandard;
    s.common.tests.showTestDefinitions = 1;
  });
  const ObjectID table = ShowAll(a, {12})[0];
  ASSERT_NE(table, 0u);
  /* Standard definitions of tests 1-4, one row each. */
  const ObjectID definitions = Variable(a, 20);
  EXPECT_EQ(Shape(definitions), (std::vector<SInt32>{4, 1}));
  EXPECT_EQ(TextAt(definitions, {2, 1}), "2) Nine points in a row on one side of the centre line");
  Handle enquirer = NewHandleClear(Size(kChangeEnquirerHeaderSize + sizeof(ChangeNote)));
  const UInt32 head[2] = {kChangeEnquirerTag, 1};
  std::memcpy(*enquirer, head, sizeof head);
  const ChangeNote note{0, table, SInt32(kChangeDisposed), 1};
  std::memcpy(*enquirer + kChangeEnquirerHeaderSize, &note, sizeof note);
  OMChangeNoticeMessage m{};
  m.header.target = Display(a);
  m.header.code = kOMChangeNotice;
  m.enquirer = enquirer;
  ASSERT_TRUE(IsAChangeEnquirer(enquirer));
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(ReturnADItemID(Display(a), 12, 1, kADViewDisplays), 0u);
  EXPECT_EQ(CommonOf(RepOf(a)->parameters)->tests.showTestDefinitions, 0);
  m.enquirer = nullptr;
  EXPECT_EQ(OMSendMessage(&m.header), kAnalysisNotAnswered);
  DisposeHandle(enquirer);
}

/* A result whose arrays are missing or short for its counts (a damaged
   or half-made record) empties the variables instead of reading past
   them. */
TEST_F(QCDisplayTest, FillersCheckTheArraysTheyRead) {
  const ObjectID a = Chart(kChartCU, {1, 2, 3}, {1, 1, 1}, [](QCAttributeChartSettings& s) {
    s.common.tests.testMode = kTestsStandard;
  });
  ShowAll(a, {1, 5});
  ASSERT_FALSE(Doubles(Variable(a, 1)).empty());
  Handle fake = NewHandleClear(sizeof(AttributeResults));
  AttributeResults* r = reinterpret_cast<AttributeResults*>(*fake);
  r->pointCount = 5;
  r->points = NewHandleClear(2 * sizeof(AttributePoint));   /* short */
  r->charts[0].status = 0;
  r->charts[0].testStatus = 0;                                /* flags missing */
  r->charts[0].upper.constant = 0;                            /* values missing */
  Handle rep = OMGetObjectData(a);
  RepOf(a)->lentResults = fake;
  const DisplayUpdateContext u{OMGetObjectData(Display(a)), rep, 0, kUpdateRefresh, 0};
  for (SInt16 item : {1, 3, 5, 6}) {
    const ADItem it{Variable(a, item), item, 1, 0};
    FillAttributeChartItem(kChartCU, &it, &u);
    EXPECT_FALSE(DoesVariableHaveData(it.object)) << item;
  }
  RepOf(a)->lentResults = nullptr;
  DisposeHandle(r->points);
  DisposeHandle(fake);
}

}  // namespace

namespace {

/* Which updates rebuild a title: a number format rebuilds the graphs'
   and results tables' titles (their numbers), never the other tables';
   new settings rebuild a chart's outputs only for its own limit sources,
   the method or the parameter. */
TEST(QCDisplayTitles, UpdatesRebuildTheTitlesTheyTouch) {
  UInt8 record[34] = {};
  record[6] = 1; /* chart 2's upper limit source */
  const uintptr_t r = reinterpret_cast<uintptr_t>(record);
  UInt8 usage[4] = {0, 0, 1, 0}; /* the role-2 variables */
  const uintptr_t u = reinterpret_cast<uintptr_t>(usage);
  struct Case {
    ChartFamily family;
    SInt16 output;
    UInt32 kind;
    uintptr_t argument;
    bool rebuild;
  } const cases[] = {
      {kChartCU, 3, kUpdateNumberFormat, 0, true},    {kChartCU, 10, kUpdateNumberFormat, 0, true},
      {kChartCU, 11, kUpdateNumberFormat, 0, false},  {kChartSubgroup, 23, kUpdateNumberFormat, 0, false},
      {kChartCU, 7, kUpdateNewParameters, r, true},  {kChartCU, 2, kUpdateNewParameters, r, false},
      {kChartSubgroup, 8, kUpdateNewParameters, r, true}, {kChartIndividual, 12, kUpdateNewParameters, r, false},
      {kChartCU, 5, kUpdateNewVariables, u, true},     {kChartCU, 1, kUpdateNewVariables, u, false},
      {kChartIndividual, 1, kUpdateNewVariables, u, true}, {kChartPNP, 12, kUpdateAfterCalculation, 0, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChartTitleNeedsUpdate(c.family, c.output, c.kind, c.argument), c.rebuild)
        << c.family << " " << c.output << " kind " << c.kind;
}

}  // namespace

/* The limits part of a title says where each line comes from. */
TEST_F(QCDisplayTest, TitleLimitsTellGivenAndComputedLines) {
  Handle settings = NewHandleClear(sizeof(QCAttributeChartSettings));
  SetDefaultChartSettings(kChartCU, *settings);
  QCCommonSettings& s = *CommonOf(settings);
  const NumberInfo format{kNumberFormatGeneral, 0, 0};
  Str255 text;
  s.limitSpecs[0].centre.kind = kLimitFixedValue;
  DescribeChartLimits(kChartCU, 2, settings, format, text);
  EXPECT_EQ(PText(text), "; centre line given; control limits at 3 sigma");
  s.limitSpecs[1].upper.kind = kLimitValueVariable;
  s.limitSpecs[1].upper.variable = 0;
  s.limitMethod = kLimitProbability;
  s.limitParameter = 0.005;
  DescribeChartLimits(kChartCU, 10, settings, format, text);
  Str255 defaultName;
  GetIndString(defaultName, 7705, 5);
  EXPECT_EQ(PText(text), "; upper control limit " + PText(defaultName) + "; lower control limit probability .005");
  DescribeChartLimits(kChartCU, 11, settings, format, text);
  EXPECT_EQ(PText(text), "");
  DisposeHandle(settings);
}

/* A new number format of a graph (1032, update kind 5) rewrites the
   labels of its constant lines with the new decimals; the zone lines
   stay as they were. */
TEST_F(QCDisplayTest, NumberFormatRewritesLineLabels) {
  const ObjectID a = Chart(kChartCU, {5, 3, 7, 4, 6, 5, 6, 4}, std::vector<double>(8, 25),
                           [](QCAttributeChartSettings& s) { s.common.showSigmaZones = 1; });
  const ObjectID graph = ShowAll(a, {6})[0];
  ASSERT_NE(graph, 0u);
  EXPECT_EQ(TextParam(graph, "horizontalLineLabel", 2), "UCL = .468");
  const double zone = LineValue(graph, 9);
  NumberInfo format{5, 1, 0};
  ASSERT_EQ(SetDisplayObjectNumberInfo(GetDisplayObjectInnardBelongsto(graph), &format), kOMDone);
  NumberFormatMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisNumberFormat;
  m.kind = kUpdateNumberFormat;
  m.format = &format;
  m.display = Display(a);
  m.item = DisplayItemRef{graph, 6, 1};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(TextParam(graph, "horizontalLineLabel", 2), "UCL = .46833");
  EXPECT_EQ(TextParam(graph, "horizontalLineLabel", 1), "Centre = .2");
  EXPECT_EQ(LineValue(graph, 9), zone);
}
