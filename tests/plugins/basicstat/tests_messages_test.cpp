/*
** The analysis classes' own answers: the tables an output request asks
** for, the special output's settings, the status texts, the variable rules
** and the stored settings' defaults.
*/
#include <cstring>
#include <string>

#include "tests/plugins/basicstat/tests_fixture.h"

namespace {

using namespace basicstat;
using bstest::BasicStatTest;

std::vector<SInt16> OutputsWanted(ObjectID a, SInt16 kind, const std::vector<UInt32>& ids) {
  Handle h = NewHandle(Size(ids.size()) * 4);
  std::memcpy(*h, ids.data(), ids.size() * 4);
  OutputsOfRequestMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisOutputsOfRequest;
  m.outputID = kind;
  m.count = SInt16(ids.size());
  m.outputItems = h;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  DisposeHandle(h);
  std::vector<SInt16> types;
  for (SInt16 i = 0; i < m.displayCount; ++i) types.push_back(reinterpret_cast<SInt16*>(*m.displayTypes)[i]);
  if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  return types;
}

TEST_F(BasicStatTest, OutputRequestsListTheTablesTheSettingsCallFor) {
  const ObjectID one = New(oneSample_), un = New(unpaired_), pair = New(paired_);
  struct Case {
    ObjectID analysis;
    SInt16 kind;
    std::vector<UInt32> ids;
    std::vector<SInt16> types;
  };
  const Case defaults[] = {
      {one, 1, {4050, 4050}, {1}},
      {one, 101, {4050}, {}},
      {one, 101, {5000}, {1}},
      {pair, 101, {6000}, {1}},
      {un, 1, {6050}, {1, 3}},
      {un, 101, {6050}, {}},
  };
  for (const Case& c : defaults) EXPECT_EQ(OutputsWanted(c.analysis, c.kind, c.ids), c.types);
  TestSettings s = SettingsOf(one);
  s.secondShown = 1;
  s.second.firstSwitch = 1;
  *reinterpret_cast<TestSettings*>(*RepOf(one)->parameters) = s;
  EXPECT_EQ(OutputsWanted(one, 1, {4050}), (std::vector<SInt16>{1, 2}));

  /* The special output resets the first family and hides the second. */
  s.first = InferenceParameters{0, 1, 3.0, 0.9, 2};
  *reinterpret_cast<TestSettings*>(*RepOf(one)->parameters) = s;
  Handle ids = NewHandle(4);
  *reinterpret_cast<UInt32*>(*ids) = 5000;
  SpecialOutputMessage m{};
  m.header.target = one;
  m.header.code = kAnalysisSpecialOutput;
  m.outputID = 101;
  m.count = 1;
  m.outputIDs = ids;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  DisposeHandle(ids);
  EXPECT_EQ(m.special, 1);
  const TestSettings t = SettingsOf(one);
  EXPECT_EQ(t.firstShown, 1);
  EXPECT_EQ(t.first.firstSwitch, 1);
  EXPECT_EQ(t.first.secondSwitch, 0);
  EXPECT_EQ(t.first.firstValue, 0.0);
  EXPECT_EQ(t.first.secondValue, 0.95);
  EXPECT_EQ(t.secondShown, 0);
  EXPECT_EQ(t.second.firstSwitch, 1);
}

TEST_F(BasicStatTest, NewAnalysesStartWithTheirDefaultsAndStatuses) {
  struct Case {
    ClassID* c;
    AnalysisStatus status;
    double secondValue;
  };
  for (const Case& c : {Case{&oneSample_, 425, 1.0}, Case{&paired_, 426, 0.0}, Case{&unpaired_, 430, 1.0}}) {
    const ObjectID a = New(*c.c);
    EXPECT_EQ(StatusOf(a), c.status);
    const TestSettings s = SettingsOf(a);
    EXPECT_EQ(s.firstShown, 1);
    EXPECT_EQ(s.secondShown, 0);
    EXPECT_EQ(s.first.firstSwitch, 1);
    EXPECT_EQ(s.first.secondSwitch, 0);
    EXPECT_EQ(s.first.firstValue, 0.0);
    EXPECT_EQ(s.first.secondValue, 0.95);
    EXPECT_EQ(s.first.code, 0u);
    EXPECT_EQ(s.second.firstSwitch, 0);
    EXPECT_EQ(s.second.firstValue, c.secondValue);
  }
}

TEST_F(BasicStatTest, StatusTextsComeFromEachAnalysissList) {
  struct Case {
    ClassID* c;
    AnalysisStatus status;
    std::string text;
  };
  const Case cases[] = {
      {&oneSample_, 501, "The hypothesized variance must be a number above 0."},
      {&paired_, 501, "The hypothesized correlation must be a number between -1 and 1."},
      {&unpaired_, 500, "The grouping variable has only one level."},
  };
  for (const Case& c : cases) {
    StatusTextMessage m{};
    m.header.target = New(*c.c);
    m.header.code = kAnalysisStatusText;
    m.status = c.status;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.text + 1), m.text[0]), c.text);
  }
}

TEST_F(BasicStatTest, VariableRulesRefuseWhatAnAnalysisCannotUse) {
  const ObjectID x = Column(kDoubleType, {1, 2, 3});
  const ObjectID y = Column(kDoubleType, {3, 1, 2});
  const ObjectID g = NominalColumn({1, 2, 1});
  /* One-sample tests take no grouping variable. */
  const ObjectID one = Computed(oneSample_, {{x, kRoleContinuous}, {g, kRoleNominal}});
  EXPECT_EQ(CountUsage(RepOf(one)->usage, kRoleContinuous), 1);
  EXPECT_EQ(CountUsage(RepOf(one)->usage, kRoleNominal), 0);
  /* The unpaired comparison keeps its first continuous variable. */
  const ObjectID un = New(unpaired_);
  ASSERT_EQ(Assign(un, Usage({{x, kRoleContinuous}, {y, kRoleContinuous}, {g, kRoleNominal}})), kOMDone);
  EXPECT_EQ(FindNthUsageID(kRoleContinuous, 1, RepOf(un)->usage), x);
  EXPECT_EQ(CountUsage(RepOf(un)->usage, kRoleContinuous), 1);
  EXPECT_EQ(CountUsage(RepOf(un)->usage, kRoleNominal), 1);
  ReadinessMessage r{};
  r.header.target = un;
  r.header.code = kAnalysisReadiness;
  ASSERT_EQ(OMSendMessage(&r.header), kOMDone);
  EXPECT_EQ(r.status, 0);
}

}  // namespace
