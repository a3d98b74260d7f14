/*
** The regression's display in a test view: the tables of every step of a
** stepwise fit, the outputs that come and go with a new model type, the
** confidence table moved in place by a new level, the transformed models'
** coefficient rows, the term names, the settings comparison and the
** status texts. Reference values are R's, with the command beside them.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_support.h"
#include "plugins/regress/regress_analysis.h"
#include "plugins/regress/regress_display.h"
#include "regress_fixture.h"
#include "result_variables.h"
#include "variables.h"
#include "platform/memory/memory.h"
#include "string_store.h"
#include "data_access.h"
#include "data_set.h"
#include "om_classes.h"

namespace rgtest {
namespace {

std::vector<double> Doubles(ObjectID variable) {
  Handle h = variable == 0 ? nullptr : ReturnVariablesDataHandle(variable);
  std::vector<double> out;
  if (h == nullptr) return out;
  out.resize(size_t(GetHandleSize(h)) / 8);
  std::memcpy(out.data(), *h, out.size() * 8);
  return out;
}

std::string HeaderText(ObjectID variable, SInt32 row) {
  Str255 s;
  s[0] = 0;
  GetValueAsText(variable, row, s);
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

class RegressDisplayTest : public RegressTest {
 protected:
  void SetUp() override {
    RegressTest::SetUp();
    MakeView();
  }
  static ObjectID Display(ObjectID a) { return ResultAt(a, 0).display; }
  static UInt32 Tables(ObjectID a, SInt16 type) { return CountADItems(Display(a), kADViewDisplays, UInt16(type)); }
  static ObjectID Variable(ObjectID a, SInt16 type, SInt16 number) {
    return ReturnADItemID(Display(a), UInt16(type), UInt16(number), kADResultVariables);
  }
};

/* Forward selection on x1, x2, x3 ends at step 2 (see the compute test):
   each step gets its own summary and coefficient table, the step summary
   comes once. A change to multiple regression keeps one table of each
   step type and turns "Variables in/not in Model" into the coefficients. */
TEST_F(RegressDisplayTest, StepwiseTablesComeOncePerStepAndGoWithTheModel) {
  const ObjectID a = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  ASSERT_EQ(R(a).lastStep, 2);
  for (SInt16 t : {kItemStepSummary, kItemSummary, kItemInModel, kItemNotInModel}) Show(a, t);
  EXPECT_EQ(Tables(a, kItemStepSummary), 1u);
  EXPECT_EQ(Tables(a, kItemSummary), 3u);
  EXPECT_EQ(Tables(a, kItemInModel), 3u);
  for (SInt16 number = 1; number <= 3; ++number) {
    SCOPED_TRACE("step " + std::to_string(number - 1));
    const ObjectID summary = Variable(a, kItemSummary, number);
    ASSERT_NE(summary, 0u);
    EXPECT_TRUE(DoesVariableHaveData(summary));
    /* Step k has the intercept and k terms in the model. */
    const std::vector<double> in = Doubles(Variable(a, kItemCoefficients, number));
    EXPECT_EQ(in.size(), size_t(4 * number));
    if (number == 3) {
      EXPECT_TRUE(Agrees(in[4], Coef(a, 2, 1).coefficient, 1e-12));
    }
  }
  EXPECT_EQ(HeaderText(Variable(a, kVarTermRows, 3), 1), "Intercept");

  /* F-to-enter 500 admits nothing (x1's F is 376.1): a history of one
     step keeps one table of each type; back at 4 the three come again. */
  RegressionSettings s = SettingsOfAnalysis(a);
  s.model.stepwise.fToEnter = 500;
  SetSettings(a, s);
  ASSERT_EQ(R(a).lastStep, 0);
  EXPECT_EQ(Tables(a, kItemSummary), 1u);
  EXPECT_EQ(Tables(a, kItemInModel), 1u);
  s.model.stepwise.fToEnter = kDefaultFToEnter;
  SetSettings(a, s);
  ASSERT_EQ(R(a).lastStep, 2);
  EXPECT_EQ(Tables(a, kItemSummary), 3u);
  EXPECT_EQ(Tables(a, kItemNotInModel), 3u);

  s.modelType = kMultipleLinear;
  SetSettings(a, s);
  EXPECT_EQ(Tables(a, kItemStepSummary), 0u);
  EXPECT_EQ(Tables(a, kItemInModel), 0u);
  EXPECT_EQ(Tables(a, kItemNotInModel), 0u);
  EXPECT_EQ(Tables(a, kItemCoefficients), 1u);
  EXPECT_EQ(Tables(a, kItemSummary), 1u);
  /* y ~ x1 + x2 + x3: the intercept and three terms in 5 columns. */
  EXPECT_EQ(Doubles(Variable(a, kItemCoefficients, 1)).size(), 20u);
}

/* The results browser names a stepwise table with its step: the residual
   summary of step 2 reads "Regression Residual Summary (Step 2)", the
   residual plot its fit's last step. */
TEST_F(RegressDisplayTest, ItemDescriptionsNameTheStep) {
  const ObjectID a = Fitted(kStepwise, kY, {kX1, kX2, kX3});
  ASSERT_EQ(R(a).lastStep, 2);
  struct Case {
    SInt16 type, number;
    const char* text;
  };
  const Case cases[] = {
      {kItemResidualSummary, 3, "Regression Residual Summary (Step 2)"},
      {kItemSummary, 1, "Regression Summary (Step 0)"},
      {kItemStepSummary, 1, "Regression Step Summary"},
      {kItemResidualsPredicted, 1, "Residuals vs. Predicted (Step 2)"},
  };
  for (const Case& c : cases) {
    StringStore store = SSCreate();
    ItemDescriptionMessage m{};
    m.header.target = Display(a);
    m.header.code = kDisplayDescribeItem;
    m.store = store;
    m.item = ADItem{0, c.type, c.number, 0};
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.analysisClass, OMLookupClassName(kRegressionCode));
    ASSERT_NE(m.description, 0u);
    Str255 text;
    SSWStringPtr2Str255(SSGetWPtrToString(store, m.description), text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text);
    SSDispose(&store);
  }
}

/* With a split variable each cell's regression plot shows the cell's own
   copies of the data (variables 22 and 23), which is what its
   plotted-variable mapping (1939/1940) answers; without one, the columns. A
   multiple regression's plot 9 answers no variables. */
TEST_F(RegressDisplayTest, RegressionPlotMapsToTheCellsOwnValues) {
  auto plotIds = [&](ObjectID display) {
    VarSpecMapMessage m{};
    m.header.target = display;
    m.header.code = kDisplayMapVarSpecToIDs;
    m.item = DisplayItemRef{0, kItemRegressionPlot, 1};
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    std::vector<ObjectID> ids;
    if (m.answer != nullptr) {
      ids.assign(reinterpret_cast<const ObjectID*>(*m.answer),
                 reinterpret_cast<const ObjectID*>(*m.answer) + GetHandleSize(m.answer) / 4);
      DisposeHandle(m.answer);
    }
    return ids;
  };
  const ObjectID a = NewRegression();
  const ObjectID x = Column(kDoubleType, kX1), y = Column(kDoubleType, kY);
  const ObjectID g = NominalColumn({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2});
  ASSERT_EQ(Assign(a, Usage({{x, kRoleIndependent}, {y, kRoleDependent}, {g, kRoleRegrSplit}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 2);
  CalculateAnalysis(a);
  Show(a, kItemRegressionPlot);
  CalculateAnalysis(a);
  const std::vector<ObjectID> ids = plotIds(Display(a));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], Variable(a, kVarIndependent, 1));
  EXPECT_EQ(ids[1], Variable(a, kVarDependent, 1));
  const std::vector<double> cellY = Doubles(ids[1]);
  ASSERT_EQ(cellY.size(), 6u);
  EXPECT_EQ(cellY[5], kY[5]);

  const ObjectID b = Fitted(kSimpleLinear, kY, {kX1});
  Show(b, kItemRegressionPlot);
  EXPECT_EQ(plotIds(Display(b)),
            (std::vector<ObjectID>{FindNthUsageID(kRoleIndependent, 1, RepOf(b)->usage),
                                   FindNthUsageID(kRoleDependent, 1, RepOf(b)->usage)}));
  const ObjectID c = Fitted(kMultipleLinear, kY, {kX1, kX2});
  EXPECT_TRUE(plotIds(Display(c)).empty());
}

/* confint(lm(y ~ x1)) and confint(lm(y ~ x1), level = 0.9): a new level
   moves the limits of the same fit. */
TEST_F(RegressDisplayTest, NewLevelMovesTheConfidenceTableInPlace) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  Show(a, kItemConfidence);
  const Handle fit = Results(a);
  struct Case {
    double level;
    double limits[4];
  };
  const Case cases[] = {
      {95, {0.586391018723908, 3.49000136122053, 1.441419599215351, 1.81562498340140}},
      {90, {0.857237279606824, 3.21915510033761, 1.476325153733351, 1.78071942888340}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    RegressionSettings s = SettingsOfAnalysis(a);
    s.confidencePercent = c.level;
    if (c.level != kDefaultConfidence) SetSettings(a, s);
    EXPECT_EQ(Results(a), fit);
    const std::vector<double> v = Doubles(Variable(a, 7, 1));
    ASSERT_EQ(v.size(), 6u);
    EXPECT_TRUE(Agrees(v[1], c.limits[0], 1e-9));
    EXPECT_TRUE(Agrees(v[2], c.limits[1], 1e-9));
    EXPECT_TRUE(Agrees(v[4], c.limits[2], 1e-9));
    EXPECT_TRUE(Agrees(v[5], c.limits[3], 1e-9));
    const std::string lower = HeaderText(Variable(a, kVarLimitColumns, 1), 2);
    EXPECT_EQ(lower.substr(0, 2), std::to_string(int(c.level))) << lower;
  }
}

/* A new level undoes and redoes: confint(lm(y ~ x1)) at 95 and 90. */
TEST_F(RegressDisplayTest, NewLevelUndoesAndRedoes) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  Show(a, kItemConfidence);
  auto lower = [&] {
    if (StatusOf(a) != kAnalysisComputed) CalculateAnalysis(a);
    const std::vector<double> v = Doubles(Variable(a, 7, 1));
    return v.size() == 6 ? v[1] : 0.0;
  };
  RegressionSettings s = SettingsOfAnalysis(a);
  s.confidencePercent = 90;
  ObjectID t = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &t), kOMDone);
  Handle p = NewHandleClear(sizeof s);
  *SettingsOf(p) = s;
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 1, 1, 1), kOMDone);
  DisposeHandle(p);
  ASSERT_EQ(OMEndTransaction(t), kOMDone);
  EXPECT_TRUE(Agrees(lower(), 0.857237279606824, 1e-9));
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(SettingsOfAnalysis(a).confidencePercent, 95.0);
  EXPECT_TRUE(Agrees(lower(), 0.586391018723908, 1e-9)) << "undone";
  ASSERT_NE(redo, 0u);
  ObjectID again = 0;
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  if (again != 0) OMDisposeObject(&again);
  OMDisposeObject(&redo);
  EXPECT_EQ(SettingsOfAnalysis(a).confidencePercent, 90.0);
  EXPECT_TRUE(Agrees(lower(), 0.857237279606824, 1e-9)) << "redone";
}

/* p <- lm(log(y) ~ log(x1)); exp(coef(p)[1]) 3.17645..., exp(confint(p))
   for the intercept (2.68516886700994, 3.75703565019380) and confint(p)
   for the slope (0.661489721054993, 0.840806150322145). */
TEST_F(RegressDisplayTest, PowerModelShowsTheInterceptOnBothScales) {
  const ObjectID a = Fitted(kPower, kY, {kX1});
  ASSERT_EQ(ResultStatus(a), kAnalysisComputed);
  Show(a, kItemCoefficients);
  Show(a, kItemConfidence);
  Show(a, kItemAnova);
  const std::vector<double> b = Doubles(Variable(a, kItemCoefficients, 1));
  ASSERT_EQ(b.size(), 15u);
  EXPECT_TRUE(Agrees(b[0], std::exp(1.155686937138322), 1e-9));
  const double missing = ReturnMissingExtended();
  EXPECT_EQ(std::memcmp(&b[1], &missing, sizeof missing), 0);
  EXPECT_TRUE(Agrees(b[5], 1.155686937138322, 1e-9));
  EXPECT_TRUE(Agrees(b[8], 15.3327383886911, 1e-7));
  EXPECT_TRUE(Agrees(b[10], 0.751147935688569, 1e-9));
  const std::vector<double> limits = Doubles(Variable(a, 7, 1));
  ASSERT_EQ(limits.size(), 6u);
  EXPECT_TRUE(Agrees(limits[1], 2.68516886700994, 1e-8));
  EXPECT_TRUE(Agrees(limits[2], 3.75703565019380, 1e-8));
  EXPECT_TRUE(Agrees(limits[4], 0.661489721054993, 1e-8));
  EXPECT_TRUE(Agrees(limits[5], 0.840806150322145, 1e-8));
  /* The analysis of variance is not given on the log scale. */
  EXPECT_FALSE(DoesVariableHaveData(Variable(a, kItemAnova, 1)));
  EXPECT_EQ(HeaderText(Variable(a, kVarTermRows, 1), 2), "ln Intercept");
}

TEST_F(RegressDisplayTest, PolynomialTermsAreNamedByTheirPower) {
  const ObjectID a = Fitted(kPolynomial, kY, {kX1}, [](RegressionSettings& s) { s.model.polynomialDegree = 3; });
  Show(a, kItemCoefficients);
  const ObjectID names = Variable(a, kVarTermRows, 1);
  const std::string x = HeaderText(names, 2);
  EXPECT_EQ(HeaderText(names, 1), "Intercept");
  EXPECT_EQ(HeaderText(names, 3), x + "^2");
  EXPECT_EQ(HeaderText(names, 4), x + "^3");
}

/* resid(lm(y ~ x1)) feeds the residual plot's variable, named after the
   dependent; renaming the dependent renames it through the change notice,
   and renaming the independent does not. */
TEST_F(RegressDisplayTest, ResidualVariableFollowsTheDependentsName) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  Show(a, kItemResidualsPredicted);
  CalculateAnalysis(a);
  const ObjectID residuals = Variable(a, kVarResiduals, 1);
  ASSERT_NE(residuals, 0u);
  const std::vector<double> e = Doubles(residuals);
  ASSERT_EQ(e.size(), 12u);
  EXPECT_TRUE(Agrees(e[0], 0.107577060457735, 1e-9));    /* resid(lm(y ~ x1))[1] */
  EXPECT_TRUE(Agrees(e[11], -0.546133747850245, 1e-9));  /* resid(lm(y ~ x1))[12] */
  auto rename = [](ObjectID v, const char* name) {
    Str255 p;
    p[0] = UInt8(std::strlen(name));
    std::memcpy(p + 1, name, p[0]);
    ObjectID transaction = 0;
    ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
    ASSERT_EQ(SetVariableName(v, p), noErr);
    ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  };
  auto name = [&] {
    Str255 n;
    OMGetNameString(residuals, n);
    return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
  };
  rename(FindNthUsageID(kRoleIndependent, 1, RepOf(a)->usage), "Height");
  const std::string before = name();
  rename(FindNthUsageID(kRoleDependent, 1, RepOf(a)->usage), "Weight");
  EXPECT_EQ(name(), "Residuals of Weight");
  EXPECT_NE(before, name());
}

/* A saved residual column in the dependent's data set shows as many rows
   as the residuals: resid(lm(y ~ x1))[1] 0.107577060457735. */
TEST_F(RegressDisplayTest, SavedResidualColumnHasARowPerResidual) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  ObjectID ds = 0;
  ASSERT_EQ(CreateNewDataSet(0, kTDataSetClass, reinterpret_cast<const unsigned char*>("\002DS"), &ds), kOMDone);
  Keep(ds);
  for (SInt16 role : {kRoleDependent, kRoleIndependent})
    ASSERT_EQ(TackOneVariableOntoDataSet(ds, FindNthUsageID(role, 1, RepOf(a)->usage)), noErr);
  RegressionSettings s = SettingsOfAnalysis(a);
  s.saveResiduals = 1;
  s.savedColumnsDataSet = ds;
  SetSettings(a, s);
  CalculateAnalysis(a);
  const ObjectID column = ReturnADItemID(Display(a), kItemSavedResiduals, 1, kADCalculatedVariables);
  ASSERT_NE(column, 0u);
  EXPECT_EQ(ReturnVariablesDataSet(column), ds);
  EXPECT_EQ(GetVariableRowCount(column), 12);
  EXPECT_EQ(HeaderText(column, 1), ".108");
}

/* When the five analysis-of-variance columns cannot be made, the table is
   emptied rather than left showing an earlier fit. */
TEST_F(RegressDisplayTest, AnovaTableIsEmptiedWhenItsColumnsCannotBeMade) {
  const ObjectID a = Fitted(kSimpleLinear, kY, {kX1});
  Show(a, kItemAnova);
  const ObjectID body = Variable(a, kItemAnova, 1);
  ASSERT_TRUE(DoesVariableHaveData(body));
  Handle rep = OMGetObjectData(a);
  RepOf(a)->lentResults = Results(a);
  RegrFrame f{};
  ASSERT_TRUE(MakeRegrFrame(OMGetObjectData(Display(a)), rep, 0, &f));
  const size_t limit = PlatformGetAllocationLimit();
  PlatformSetAllocationLimit(PlatformBytesInUse());
  FillRegrTableBody(f, ADItem{body, kItemAnova, 1, 0});
  PlatformSetAllocationLimit(limit);
  RepOf(a)->lentResults = nullptr;
  EXPECT_FALSE(DoesVariableHaveData(body));
}

TEST_F(RegressDisplayTest, SettingsDifferOnlyInWhatMattersForTheModel) {
  struct Case {
    const char* what;
    void (*change)(RegressionSettings&);
    SInt32 type;
    bool differ;
  };
  const Case cases[] = {
      {"options page", [](RegressionSettings& s) { s.optionsPage = 1; }, kSimpleLinear, false},
      {"degree of a polynomial", [](RegressionSettings& s) { s.model.polynomialDegree = 4; }, kPolynomial, true},
      {"degree bytes of a multiple model", [](RegressionSettings& s) { s.model.polynomialDegree = 4; }, kMultipleLinear,
       false},
      {"bands of a simple model", [](RegressionSettings& s) { s.model.linear.meanConfidenceBands = 1; }, kSimpleLinear,
       true},
      {"F-to-remove", [](RegressionSettings& s) { s.model.stepwise.fToRemove = 2; }, kStepwise, true},
      {"level", [](RegressionSettings& s) { s.confidencePercent = 90; }, kLogY, true},
  };
  for (const Case& c : cases) {
    Handle a = NewHandleClear(sizeof(RegressionSettings)), b = NewHandleClear(sizeof(RegressionSettings));
    SettingsOf(a)->modelType = c.type;
    SettingsOf(a)->model.polynomialDegree = 2;
    if (c.type == kStepwise) SettingsOf(a)->model.stepwise = {kDefaultFToEnter, kDefaultFToRemove};
    *SettingsOf(b) = *SettingsOf(a);
    c.change(*SettingsOf(b));
    EXPECT_EQ(RegressionSettingsDiffer(a, b) != 0, c.differ) << c.what;
    DisposeHandle(a);
    DisposeHandle(b);
  }
}

/* Each readiness status reads its own text. */
TEST_F(RegressDisplayTest, StatusTextsFollowTheirStatuses) {
  const ObjectID a = NewRegression();
  struct Case {
    AnalysisStatus status;
    const char* text;
  };
  const Case cases[] = {
      {kBadConfidence, "The confidence level must be a number greater than 0 and less than 100."},
      {kNoIndependentOne, "Assign an independent variable."},
      {kNoDependent, "Assign a dependent variable."},
      {kDependentNotPositive, "A log model needs dependent values greater than 0."},
  };
  for (const Case& c : cases) {
    Str255 text;
    text[0] = 0;
    GetAnalysisErrorString(a, c.status, text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), c.text) << c.status;
  }
}

}  // namespace
}  // namespace rgtest

