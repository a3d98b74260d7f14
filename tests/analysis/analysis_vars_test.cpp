/*
** Variable assignment through the base checks: roles placed by appearance,
** refusals with their codes and the one error hint that reports them,
** removal lists, clones that take what an analysis does not, dependencies
** on the used variables, and disposal of a used variable.
*/
#include <gtest/gtest.h>

#include "analysis_fixture.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "platform/resources/resource_manager.h"

namespace antest {
namespace {

using Pairs = std::vector<std::pair<ObjectID, SInt16>>;

// Assigns variables to a small mean-computing analysis and checks the usage list, the results and
// the error hints that follow. The columns are chosen for easy means: x_ gives 2.5, y_ gives 5.0,
// and g_ splits the four rows into two pairs. An assignment adds to the usage already there or,
// with kRoleRemove, takes from it. A refused variable does not make the call fail: the status
// stays kOMDone, and the refusal shows up in Shell().errorHints. Clones made along the way are
// collected in Sets().taken.
class VariablesTest : public AnalysisTest {
 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    x_ = Column(kDoubleType, {1, 2, 3, 4});
    y_ = Column(kDoubleType, {2, 4, 6, 8});
    g_ = NominalColumn({1, 1, 2, 2});
    // Hints list variables by name, so x_ gets one that RefusalLine can be given.
    Str255 name;
    nbtest::SetPascal(name, "x");
    OMSetNameString(x_, name);
  }
  // Builds the line a hint should hold: the text for the code, the names, then a carriage return.
  // String lists count from 1 and codes from 0, hence code + 1. The text is a Pascal string with
  // its length in byte 0.
  static std::string RefusalLine(UInt32 code, const std::string& names) {
    Str255 text;
    GetIndString(text, kAnalysisRefusalTextList, SInt16(code + 1));
    return std::string(reinterpret_cast<char*>(text + 1), text[0]) + names + "\r";
  }
  // Looks through the predecessors of the analysis. The list may be null, and when there is one it
  // has to be disposed here.
  static bool DependsOn(ObjectID analysis, ObjectID variable) {
    UInt32 count = 0;
    Handle preds = nullptr;
    OMReturnObjectPredecessors(analysis, &count, &preds);
    bool found = false;
    for (UInt32 i = 0; preds != nullptr && i < count; ++i)
      found = found || reinterpret_cast<ObjectID*>(*preds)[i] == variable;
    if (preds != nullptr) DisposeHandle(preds);
    return found;
  }
  ObjectID x_ = 0, y_ = 0, g_ = 0;
};

TEST_F(VariablesTest, BaseCheckPlacesRolesByAppearanceAndSortsThem) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{g_, kRoleContinuous}, {x_, kRoleContinuous}})), kOMDone);
  // g_ was given first and as continuous. It comes out nominal because of its appearance, and
  // behind x_ because the usage is sorted. Correcting a role is not a refusal, so no hint appears.
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{x_, kRoleContinuous}, {g_, kRoleNominal}}));
  EXPECT_TRUE(DependsOn(a, x_));
  EXPECT_TRUE(DependsOn(a, g_));
  EXPECT_TRUE(Shell().errorHints.empty());
}

/* Each refused entry gets its code; the codes are reported in one hint. */
TEST_F(VariablesTest, RefusedEntriesGetTheirCodes) {
  struct Case {
    const char* name;
    std::vector<std::pair<SInt16, SInt16>> given;  /* (variable 0 x / 1 y / 2 g, role) */
    std::vector<UInt32> codes;
    UInt32 acceptance;
  };
  // Each case starts with y_ in use as continuous. In the last one y_ is refused as already used
  // while g_ is accepted as a split, so the overall answer is kAcceptSome.
  const Case cases[] = {
      {"split not nominal", {{0, kRoleSplit}}, {kVarWrongAppearance}, kAcceptNone},
      {"already used", {{1, kRoleContinuous}}, {kVarAlreadyUsed}, kAcceptNone},
      {"removal of an unused variable", {{0, kRoleRemove}}, {kVarNotInUsage}, kAcceptNone},
      {"removal of a used one", {{1, kRoleRemove}}, {kVarAccepted}, kAcceptAll},
      {"some of them", {{1, kRoleContinuous}, {2, kRoleSplit}}, {kVarAlreadyUsed, kVarAccepted}, kAcceptSome},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ObjectID a = NewAnalysis();
    ASSERT_EQ(Assign(a, Usage({{y_, kRoleContinuous}})), kOMDone);
    const ObjectID vars[] = {x_, y_, g_};
    std::vector<std::pair<ObjectID, SInt16>> given;
    for (auto [v, role] : c.given) given.emplace_back(vars[v], role);
    // The check is sent directly rather than through Assign, so the code of each entry can be
    // read.
    CheckVariablesMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisCheckVariables;
    m.usage = Usage(given);
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.acceptance, c.acceptance);
    for (size_t i = 0; i < c.codes.size(); ++i) {
      VarUsageEntry e{};
      // Usage entries are numbered from 1, the expected codes from 0.
      GetUsageEntry(m.accepted, SInt16(i + 1), &e);
      EXPECT_EQ(e.tag, c.codes[i]) << "entry " << i + 1;
    }
    // The accepted list is disposed only when the message says it is a copy; the usage passed in
    // is disposed either way.
    if (m.copied) DisposeVarUsage(&m.accepted);
    DisposeVarUsage(&m.usage);
  }
}

TEST_F(VariablesTest, OnlyUsedVariablesChangeNothingAndGiveOneHintLine) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  // Clearing the hints ties the single line found below to the second assignment.
  Shell().errorHints.clear();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{x_, kRoleContinuous}}));
  ASSERT_EQ(Shell().errorHints.size(), 1u);
  EXPECT_EQ(Shell().errorHints[0], RefusalLine(kVarAlreadyUsed, "x"));
  // No clone may be made just because the variable was already in use.
  EXPECT_TRUE(Sets().taken.empty());
}

TEST_F(VariablesTest, RemovingAnUnusedVariableChangesNothing) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{y_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleRemove}})), kOMDone);
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{y_, kRoleContinuous}}));
  // Exactly one hint in all, so the first, accepted assignment gave none.
  ASSERT_EQ(Shell().errorHints.size(), 1u);
  EXPECT_EQ(Shell().errorHints[0], RefusalLine(kVarNotInUsage, "x"));
}

TEST_F(VariablesTest, RemovingAUsedVariableDropsItsDependency) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {y_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleRemove}})), kOMDone);
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{y_, kRoleContinuous}}));
  EXPECT_FALSE(DependsOn(a, x_));
  EXPECT_TRUE(DependsOn(a, y_));
  // The mean of y_ is (2 + 4 + 6 + 8) / 4 = 5.0. Finding it as result 0 shows that the result of
  // x_ went and y_ moved up.
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 5.0);
}

TEST_F(VariablesTest, AllToACloneLeavesTheAnalysisAndFillsAClone) {
  ObjectID a = NewAnalysis();
  Handle p = NewHandleClear(sizeof(meancount::Parameters));
  *reinterpret_cast<meancount::Parameters*>(*p) = meancount::Parameters{3.0, 0};
  ASSERT_EQ(UseTheseAnalysisParameters(a, p, 0, 0, 0), kOMDone);
  // The handle is freed before any variable is assigned, so the parameters have to outlive it: the
  // clone made later still computes with 3.0.
  DisposeHandle(p);
  ASSERT_EQ(Assign(a, Usage({{y_, kRoleContinuous}})), kOMDone);
  // The last argument sends the variables to a clone; the analysis itself keeps just y_.
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}}), 1), kOMDone);
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{y_, kRoleContinuous}}));
  ASSERT_EQ(Sets().taken.size(), 1u);
  ObjectID clone = Sets().taken[0];
  EXPECT_EQ(Entries(GetAnalysisVariables(clone)), (Pairs{{x_, kRoleContinuous}}));
  EXPECT_EQ(GetAnalysisSet(clone), set_);
  /* The clone has the source's parameters and computed with them. */
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(clone, 0).result)->mean, 7.5);
  EXPECT_TRUE(Shell().errorHints.empty());
}

TEST_F(VariablesTest, DisposingAUsedVariableRemovesItAndKeepsTheAnalysis) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}, {y_, kRoleContinuous}})), kOMDone);
  ObjectID transaction = 0;
  // The disposal runs inside a transaction. The checks follow directly after its end, so by then
  // the analysis must have dropped x_ and computed again.
  ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
  ObjectID gone = x_;
  OMDisposeObject(&gone);
  ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  ASSERT_TRUE(OMObjectIsReallyHere(a));
  EXPECT_EQ(Entries(GetAnalysisVariables(a)), (Pairs{{y_, kRoleContinuous}}));
  EXPECT_EQ(StatusOf(a), kAnalysisComputed);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 5.0);
}

TEST_F(VariablesTest, SplitVariableAddedLaterRebuildsTheCells) {
  ObjectID a = NewAnalysis();
  ASSERT_EQ(Assign(a, Usage({{x_, kRoleContinuous}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 1);
  // Only the split is given; x_ stays in use from the first assignment. Its rows fall into the
  // cells {1, 2} and {3, 4}, with means 1.5 and 3.5.
  ASSERT_EQ(Assign(a, Usage({{g_, kRoleSplit}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 2);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 1.5);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 1).result)->mean, 3.5);
  // Removing the split brings back a single cell over all four rows, with mean 2.5.
  ASSERT_EQ(Assign(a, Usage({{g_, kRoleRemove}})), kOMDone);
  ASSERT_EQ(ResultCount(a), 1);
  EXPECT_DOUBLE_EQ(ValuesOf(ResultAt(a, 0).result)->mean, 2.5);
}

}  // namespace
}  // namespace antest
