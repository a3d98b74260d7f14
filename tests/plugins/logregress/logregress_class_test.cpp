/*
** The LogRegress module as the program meets it: the module and its
** companion file in the plug-in folder, an analysis made, given columns,
** calculated and shown; its messages, its reaction to new settings, its
** tables and its stored blocks.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "finger.h"
#include "kept_memory.h"
#include "low_memory.h"
#include "memory_wrappers.h"
#include "logregress_results.h"
#include "logregress_classes.h"
#include "om_flatten.h"
#include "platform/memory/memory.h"
#include "plugins/common/stored_blocks.h"
#include "tests/analysis/analysis_fixture.h"
#include "tests/support/registry_gone.h"
#include "variables.h"

namespace {

using namespace logregress;

// The first byte holds the length and the text follows it with no closing zero needed, so the
// string is built from pointer and count.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

/* The binary data of the computation tests: set.seed(7) ... (logistic_fit_test.cpp). */
const std::vector<double> kY = {1, 0, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1,
                                0, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};
// Entry i of kY, kX and kG together form row i, 40 rows in all, so the three lists must keep the
// same length and order.
const std::vector<double> kX = {2, 3, 4, 2, 2, 3, 3, 2, 4, 3, 4, 2, 3, 5, 4, 3, 2, 2, 4, 3,
                                4, 1, 3, 4, 1, 3, 5, 5, 1, 5, 5, 1, 2, 4, 5, 2, 2, 2, 3, 2};
// Three levels give two parameters, with level 1 as the reference. The four parameters in kB and
// kSE are therefore the intercept, x, level 2 of g and level 3 of g, in that order.
const std::vector<double> kG = {3, 1, 2, 3, 1, 1, 2, 3, 2, 2, 1, 2, 2, 1, 2, 3, 1, 1, 2, 2,
                                1, 3, 1, 3, 3, 2, 1, 1, 1, 3, 2, 1, 2, 1, 1, 3, 1, 2, 2, 3};
/* glm(y ~ x + g, binomial): coefficients and standard errors. */
const double kB[4] = {-0.339042293300419, 0.186482380444985, 1.046248453378567, -0.518177570894219};
// Standard errors in the same order as kB, so one index serves both.
const double kSE[4] = {1.025687879082169, 0.283366057671472, 0.827128736229398, 0.848364184503165};

// Runs the module from the plug-in folder, so the tests reach it through object messages and the
// records it leaves in the framework's data.
class LogRegressTest : public antest::AnalysisTest {
 protected:
  // Both files are copied before the base fixture starts, because the module's class is looked up
  // as soon as that has finished.
  void SetUp() override {
    const std::string dir = NB_LOGREGRESS_PLUGIN_DIR;
    std::filesystem::copy_file(dir + "/LogRegress.so", plugins_ / "LogRegress.so");
    std::filesystem::copy_file(dir + "/LogRegress.rsr", plugins_ / "LogRegress.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName(kAnalysisCode);
    // A class id of 0 means the module was not registered. A fatal failure in SetUp keeps the test
    // body from running with no class to create from.
    ASSERT_NE(class_, 0u);
  }
  // The queue is emptied before the base fixture takes down what queued tasks could refer to.
  void TearDown() override {
    ClearTaskQueue();
    AnalysisTest::TearDown();
  }

  // The initialization record is a local passed by address, so it lives just as long as the
  // creating call needs it. The new id also goes into analyses_, beside being returned.
  ObjectID NewLogistic() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  /* y on x and g, assigned and calculated. */
  ObjectID Calculated() {
    ObjectID a = NewLogistic();
    // As a nominal column, the values 0 and 1 become levels 1 and 2. The parameters describe level
    // 2, that is y = 1, which is why the label check expects responseLevel 2.
    y_ = NominalColumn(kY);
    x_ = Column(kDoubleType, kX);
    g_ = NominalColumn(kG);
    // Names are length-prefixed: \001 is the length byte. Its three octal digits end the escape,
    // so the letter after it stays text.
    SetVariableName(x_, reinterpret_cast<const unsigned char*>("\001x"));
    SetVariableName(g_, reinterpret_cast<const unsigned char*>("\001g"));
    // The order of the entries numbers the predictors: x becomes variable 1 and g variable 2. The
    // labels, row headers and tests table are checked against that numbering.
    EXPECT_EQ(Assign(a, Usage({{y_, kRoleResponse}, {x_, kRoleIndependent}, {g_, kRoleIndependent}})), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  // The handle doubles as an identity: if it is the same one after a change of settings, the
  // record was not replaced.
  static Handle RecordOfAnalysis(ObjectID a) { return ResultData(ResultAt(a, 0).result)->results; }
  // Null when the result has no record. The pointer leads into the handle's block, so fetch it
  // again after a calculation or new settings instead of keeping it.
  static const LogisticResultRecord* Record(ObjectID a) {
    Handle h = RecordOfAnalysis(a);
    return h == nullptr ? nullptr : RecordOf<LogisticResultRecord>(h);
  }
  // Returns a copy, which a test can edit and hand to SetSettings without touching the analysis's
  // own block.
  static LogisticSettings SettingsOfAnalysis(ObjectID a) { return *SettingsOf(RepOf(a)->parameters); }
  // The handle made here is disposed here after the call, so ownership does not pass to the
  // analysis.
  static void SetSettings(ObjectID a, const LogisticSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *SettingsOf(p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  // Fills in target and code on each call, so one message can be sent repeatedly and its answer
  // fields read after each sending.
  static OMStatus Send(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
  // For questions the class answers without an analysis object, such as the help and the entries
  // of the catalogue.
  OMStatus SendToClass(SInt32 code, OMMessage* m) const {
    m->code = code;
    return OMSendMessageToClass(m, class_);
  }

  ClassID class_ = 0;
  ObjectID y_ = 0, x_ = 0, g_ = 0;
};

/* A cell (row, column) of a matrix table variable. */
double Cell(ObjectID v, UInt32 row, UInt32 column) {
  // Rows and columns count from 1. A missing matrix or a cell past its end gives NAN, which fails
  // the numeric comparisons instead of reading beyond the block.
  MatrixHandle m = ReturnVariablesDataHandle(v);
  if (m == nullptr || row > MatRows(m) || column > MatColumns(m)) return NAN;
  return MatAt(m, row, column);
}

// Fits the 40 rows through the ordinary calculation path and compares the stored record with the
// reference values from glm.
TEST_F(LogRegressTest, CalculatedThroughTheFrameworkAsGlmFitsIt) {
  const ObjectID a = Calculated();
  EXPECT_EQ(StatusOf(a), 0);
  const LogisticResultRecord* r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->status, 0);
  EXPECT_EQ(r->testsStatus, kNoResults) << "the tests table is not requested";
  const LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(r->coefficients);
  for (UInt32 k = 0; k < 4; ++k) {
    // The tolerance is relative. fabs is needed because two of the coefficients are negative, and
    // a negative tolerance could not be met.
    EXPECT_NEAR(MatAt(t.matrix, k + 1, kCoefB), kB[k], 1e-6 * std::fabs(kB[k])) << k;
    EXPECT_NEAR(MatAt(t.matrix, k + 1, kCoefSE), kSE[k], 1e-6 * kSE[k]) << k;
  }
  // Labels count from 0 while matrix rows count from 1, so labels[3] belongs to row 4, the
  // parameter for level 3 of g.
  const ParameterLabel g3 = RecordOf<ParameterLabel>(t.labels)[3];
  EXPECT_EQ(g3.responseLevel, 2);
  EXPECT_EQ(g3.variable, 2);
  EXPECT_EQ(g3.level, 3);
  const UInt8* flags = reinterpret_cast<const UInt8*>(*ResultData(ResultAt(a, 0).result)->privateData);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
}

/* The blocks a calculation keeps for the next one go with the analysis
   that kept them (not with another one), or when memory runs short. */
TEST_F(LogRegressTest, KeptBlocksGoWithTheirAnalysisOrWhenMemoryRunsShort) {
  // Amounts are measured against this starting value, so memory kept by something else does not
  // disturb the comparisons.
  const size_t before = KeptMemoryBytes();
  ObjectID a = Calculated();
  const size_t kept = KeptMemoryBytes() - before;
  ASSERT_GT(kept, 0u);
  // This analysis is never calculated, so disposing it must leave the first one's blocks alone.
  ObjectID other = NewLogistic();
  OMDisposeObject(&other);
  EXPECT_EQ(KeptMemoryBytes(), before + kept) << "another analysis's blocks stay";
  OMDisposeObject(&a);
  EXPECT_EQ(KeptMemoryBytes(), before);

  // The same data is calculated again, so the same amount should be kept and the sizes below can
  // go on using it.
  Calculated();
  ASSERT_EQ(KeptMemoryBytes(), before + kept);
  const size_t limit = PlatformGetAllocationLimit();
  // The limit leaves room for half of the kept bytes, and the request below asks for three
  // quarters. With 8000 bytes kept there is room for 4000 and the request is 6000: it fails at
  // first, and fits once the 8000 are released. Either fraction can change only while the request
  // stays larger than the room left.
  PlatformSetAllocationLimit(PlatformBytesInUse() + kept / 2);
  SetGrowZone(LowMemoryProc);
  Handle h = NewHandle(Size(kept * 3 / 4));
  // The grow-zone procedure and the limit are put back before the checks, so a failing check
  // cannot leave later tests short of memory.
  SetGrowZone(nullptr);
  PlatformSetAllocationLimit(limit);
  EXPECT_NE(h, nullptr) << "the kept blocks made room";
  EXPECT_EQ(KeptMemoryBytes(), before);
  if (h != nullptr) DisposeHandle(h);
}

/* The registry that loaded the module disposed, as at quit: the module is
   unloaded with it, so memory running short afterwards must not call the
   module's holder of kept blocks. */
using LogRegressUnloadedTest = nbtest::RegistryGone<LogRegressTest>;

TEST_F(LogRegressUnloadedTest, MemoryRunningShortAfterTheRegistryWentCallsNoUnloadedCode) {
  Calculated();
  // Without blocks kept at this point, the check after the registry has gone would pass without
  // showing anything.
  ASSERT_GT(KeptMemoryBytes(), 0u);
  DisposeRegistry();
  EXPECT_EQ(KeptMemoryBytes(), 0u) << "no holder of the unloaded module is left";
  Handle h = nbtest::AskPastTheLimit();
  // With no holder left to give memory back, the request past the limit is expected to fail
  // quietly; reaching the next line at all shows that no unloaded code was called.
  EXPECT_EQ(h, nullptr);
  if (h != nullptr) DisposeHandle(h);
}

TEST_F(LogRegressTest, ReadinessFollowsTheRoles) {
  const ObjectID a = NewLogistic();
  ReadinessMessage m{};
  ASSERT_EQ(Send(a, kAnalysisReadiness, &m.header), kOMDone);
  // With no columns assigned, one status covers both missing roles; the steps below then supply
  // them one at a time.
  EXPECT_EQ(m.status, kStatusNoResponseOrPredictors);
  const ObjectID y = NominalColumn({0, 1, 1}), x = Column(kDoubleType, {1, 2, 3});
  ASSERT_EQ(Assign(a, Usage({{y, kRoleResponse}})), kOMDone);
  ASSERT_EQ(Send(a, kAnalysisReadiness, &m.header), kOMDone);
  EXPECT_EQ(m.status, kStatusNoPredictors);
  // This assignment adds to the response given before: the status can reach 0 only with both roles
  // filled.
  ASSERT_EQ(Assign(a, Usage({{x, kRoleIndependent}})), kOMDone);
  ASSERT_EQ(Send(a, kAnalysisReadiness, &m.header), kOMDone);
  EXPECT_EQ(m.status, 0);

  const ObjectID b = NewLogistic();
  ASSERT_EQ(Assign(b, Usage({{x, kRoleIndependent}})), kOMDone);
  ASSERT_EQ(Send(b, kAnalysisReadiness, &m.header), kOMDone);
  // With predictors but no response the status is about the number of responses, not the one for
  // an empty analysis.
  EXPECT_EQ(m.status, kStatusWrongResponseCount);

  /* Checks: a continuous response is refused; role 6 becomes the response
     and a second one goes to a clone; role 2 becomes an independent
     variable, and the copy is sorted by role. */
  const ObjectID p = Column(kDoubleType, {1, 2, 3}), q = NominalColumn({0, 1, 1}), r = NominalColumn({1, 1, 0}),
                 w = Column(kDoubleType, {3, 2, 1});
  CheckVariablesMessage c{};
  // The columns are listed in the order p, q, r, w, which differs from the sorted order, so the
  // check below can tell whether sorting took place.
  c.usage = Usage({{p, kRoleResponse}, {q, 6}, {r, kRoleResponse}, {w, 2}});
  ASSERT_EQ(Send(NewLogistic(), kAnalysisCheckVariables, &c.header), kOMDone);
  const std::vector<std::pair<ObjectID, SInt16>> accepted = Entries(c.accepted);
  std::vector<UInt32> tags;
  // Usage entries count from 1 and the vector from 0, so entry i lands in tags[i - 1].
  for (SInt16 i = 1; i <= UsageCount(c.accepted); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(c.accepted, i, &e);
    tags.push_back(e.tag);
  }
  ASSERT_EQ(accepted.size(), 4u);
  // w went in last and comes out first, because its role sorts before the response. The other
  // three keep their order, so tags 1, 2 and 3 belong to p, q and r.
  EXPECT_EQ(accepted[0], (std::pair<ObjectID, SInt16>{w, kRoleIndependent})) << "sorted by role";
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(accepted[i].second, kRoleResponse);
  EXPECT_EQ(tags[0], UInt32(kVarAccepted));
  EXPECT_EQ(tags[1], UInt32(kVarWrongAppearance)) << "a continuous response";
  EXPECT_EQ(tags[2], UInt32(kVarAccepted));
  EXPECT_EQ(tags[3], UInt32(kVarToClone)) << "a second response";
  // The accepted list is disposed separately only when the answer marks it as a copy; c.usage is
  // disposed in either case.
  if (c.copied) DisposeVarUsage(&c.accepted);
  DisposeVarUsage(&c.usage);
}

TEST_F(LogRegressTest, CatalogueAndRoleMessages) {
  const ObjectID a = NewLogistic();
  /* 1014: ids map to display types by (id - 18000) / 50. */
  OutputsOfRequestMessage o{};
  o.outputID = kOutputOrdinary;
  o.count = 3;
  // Three ids of four bytes make the 12 bytes.
  o.outputItems = NewHandle(12);
  const UInt32 ids[3] = {18050, 18000, 18300};
  std::memcpy(*o.outputItems, ids, 12);
  ASSERT_EQ(Send(a, kAnalysisOutputsOfRequest, &o.header), kOMDone);
  // 18050 gives type 1 and 18300 gives type 6. 18000 gives 0, which is no display type, so three
  // ids lead to two types.
  ASSERT_EQ(o.displayCount, 2);
  EXPECT_EQ(reinterpret_cast<const SInt16*>(*o.displayTypes)[0], 1);
  EXPECT_EQ(reinterpret_cast<const SInt16*>(*o.displayTypes)[1], 6);
  // The sender disposes both handles: the one it made for the ids and the one the answer brought
  // back.
  DisposeHandle(o.outputItems);
  DisposeHandle(o.displayTypes);

  struct HelpCase {
    UInt32 id;
    OMStatus status;
    SInt16 item;
  };
  // Help items count from 1, one more than the display type: 18300 gives 6 + 1 = 7 and the parent
  // id 18000 gives 1. 18350 lies one step past the last entry and is refused with status 3.
  for (const HelpCase& h : {HelpCase{18300, kOMDone, 7}, HelpCase{18000, kOMDone, 1}, HelpCase{18350, 3, 0}}) {
    OutputHelpMessage m{};
    m.outputID = kOutputOrdinary;
    m.key = h.id;
    EXPECT_EQ(SendToClass(kAnalysisOutputHelp, &m.header), h.status) << h.id;
    EXPECT_EQ(m.item, h.item);
    if (h.status == kOMDone) {
      EXPECT_EQ(m.listID, kOutputHelpList);
    }
  }

  // The first entry, the last one and the index just past the end. Index 7 must go unanswered,
  // since that is how a caller walking the list finds its end.
  for (SInt16 index : {1, 6, 7}) {
    OutputItemMessage e{};
    e.outputID = kOutputOrdinary;
    e.index = index;
    const OMStatus status = SendToClass(kAnalysisEntry, &e.header);
    if (index == 7) {
      EXPECT_EQ(status, kAnalysisNotAnswered);
      continue;
    }
    ASSERT_EQ(status, kOMDone);
    // The reverse of the mapping above: index 6 gives 18000 + 300 = 18300.
    EXPECT_EQ(e.key, 18000u + 50u * UInt32(index));
    EXPECT_EQ(e.parentKey, 18000u);
    EXPECT_EQ(e.selectable, index <= 2 ? 1 : 0);
  }

  /* 1753: roles 3, 4, removal, 8; the removal role has no key letter. */
  RoleSummaryMessage k{};
  ASSERT_EQ(Send(a, kAnalysisRoleSummary, &k.header), kOMDone);
  ASSERT_EQ(k.count, 4);
  const auto* keys = reinterpret_cast<const RoleKeyEntry*>(*k.entries);
  const SInt16 roles[4] = {3, 4, -1, 8};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(keys[i].role, roles[i]);
  EXPECT_EQ(keys[2].keyLetter, 0);
  Str255 split;
  // The expected letter is read from the string list, not written here, so the check follows the
  // resource. split[0] is the length, hence split[1].
  GetIndString(split, kAnalysisRoleKeysList, 8);
  EXPECT_EQ(keys[3].keyLetter, split[1]);
  DisposeHandle(k.entries);

  RoleDescriptionsMessage d{};
  ASSERT_EQ(Send(a, kAnalysisRoleDescriptions, &d.header), kOMDone);
  ASSERT_EQ(d.count, 4);
  // The exact size pins the record layout at 38 bytes for each of the four roles, so padding added
  // to the structure would show here.
  ASSERT_EQ(GetHandleSize(d.descriptions), 4 * 38);
  const auto* roleList = reinterpret_cast<const RoleDescription*>(*d.descriptions);
  // Kinds stand in the order of the roles above: 3, 4, removal, 8.
  const UInt8 kinds[4] = {0, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(roleList[i].role, roles[i]);
    EXPECT_EQ(roleList[i].kind, kinds[i]);
  }
  DisposeHandle(d.descriptions);

  StatusTextMessage s{};
  s.status = kStatusNotConverged;
  ASSERT_EQ(Send(a, kAnalysisStatusText, &s.header), kOMDone);
  // rfind with position 0 finds the words only at the very start, so the message may go on after
  // them.
  EXPECT_EQ(PText(s.text).rfind("The fit did not converge", 0), 0u) << PText(s.text);
  s.status = 510;
  ASSERT_EQ(Send(a, kAnalysisStatusText, &s.header), kOMDone);
  EXPECT_EQ(PText(s.text), "Type a whole number of iterations from 1 to 10000.");
}

// Tells apart two reactions to new settings: a level only recomputes the limits in the existing
// record, while an iteration limit leads to a new fit.
TEST_F(LogRegressTest, NewLevelRefillsLimitsNewLimitRefits) {
  const ObjectID a = Calculated();
  Handle before = RecordOfAnalysis(a);
  // Copied as a number, since the same record is refilled below and a pointer into it would show
  // just the new contents.
  const double b = MatAt(RecordOf<LogisticCoefTable>(Record(a)->coefficients)->matrix, 2, kCoefB);
  LogisticSettings s = SettingsOfAnalysis(a);
  s.confidenceLevel = 90.0;
  s.showLimits = 1;
  SetSettings(a, s);
  ASSERT_EQ(RecordOfAnalysis(a), before) << "no new calculation";
  const LogisticCoefTable& t = *RecordOf<LogisticCoefTable>(Record(a)->coefficients);
  EXPECT_EQ(t.confidenceLevel, 90.0);
  /* exp(confint.default(fit, level = 0.90))["x", ] */
  EXPECT_NEAR(MatAt(t.matrix, 2, kCoefLower), 0.756076054, 0.756076054 * 5e-4);
  EXPECT_NEAR(MatAt(t.matrix, 2, kCoefUpper), 1.920485595, 1.920485595 * 5e-4);
  // Compared exactly: the coefficient must be the very same value, as a second fit might differ in
  // its last digits.
  EXPECT_EQ(MatAt(t.matrix, 2, kCoefB), b);

  // s still holds the level and limits already in force, so the iteration limit is the single
  // difference that can cause the new fit.
  s.iterationLimit = 1;
  SetSettings(a, s);
  EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, kStatusNotConverged);
  const LogisticResultRecord* r = Record(a);
  ASSERT_NE(r, nullptr) << "a fit that did not converge keeps its history";
  EXPECT_EQ(r->coefficients, nullptr);
  ASSERT_NE(r->history, nullptr);
  /* The start (recorded as the one iteration begins) and the final point. */
  EXPECT_EQ(RecordOf<IterationHistory>(r->history)->columns, 2);

  // Failing to converge is a state of the result and not an error of the call, so the calculation
  // itself still answers kOMDone.
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  EXPECT_EQ(ResultData(ResultAt(a, 0).result)->status, kStatusNotConverged) << "asked again, still not converged";
}

TEST_F(LogRegressTest, TablesShowTheRecord) {
  // The tables need a view to be built in, so it is made before anything is shown.
  MakeView();
  const ObjectID a = Calculated();
  ASSERT_NE(Show(a, 2), 0u);
  const ObjectID display = ResultAt(a, 0).display;
  // For the coefficients table, type 16 holds the row headers, type 10 the column headers and type
  // 2 the body.
  const ObjectID rows = ReturnADItemID(display, 16, 1, kADResultVariables);
  const ObjectID columns = ReturnADItemID(display, 10, 1, kADResultVariables);
  ASSERT_NE(rows, 0u);
  ASSERT_NE(columns, 0u);
  EXPECT_EQ(Text(rows, 1), "1: Intercept");
  EXPECT_EQ(Text(rows, 2), "x");
  EXPECT_EQ(Text(rows, 4), "g: 3");
  EXPECT_EQ(Text(columns, 1), "Coefficient");
  /* The body's members are the shown columns, a value per parameter. */
  Handle members = ReturnVariablesDataHandle(ReturnADItemID(display, 2, 1, kADResultVariables));
  ASSERT_NE(members, nullptr);
  ASSERT_GE(GetHandleSize(members), Size(6 * sizeof(ObjectID)));
  // The body holds the ids of its column variables, so the numbers are read from those variables.
  // Row 3 of the first one is kB[2], since rows count from 1.
  const ObjectID firstColumn = reinterpret_cast<const ObjectID*>(*members)[0];
  ASSERT_EQ(GetVariableRowCount(firstColumn), 4);
  EXPECT_NEAR(Number(firstColumn, 3), kB[2], 1e-6);
  // Six columns while the limits are off; the same header variable must grow to eight below.
  EXPECT_EQ(GetVariableRowCount(columns), 6);

  /* The summary's variables asked for by role: body and row headers. */
  ASSERT_NE(Show(a, 1), 0u);
  VarSpecMapMessage map{};
  map.item.type = 1;
  map.item.number = 1;
  ASSERT_EQ(Send(display, kDisplayMapVarSpecToIDs, &map.header), kOMDone);
  // Two object ids of four bytes: the body first, then the row headers.
  ASSERT_EQ(GetHandleSize(map.answer), 8);
  EXPECT_EQ(reinterpret_cast<const ObjectID*>(*map.answer)[0], ReturnADItemID(display, 1, 1, kADResultVariables));
  EXPECT_EQ(reinterpret_cast<const ObjectID*>(*map.answer)[1], ReturnADItemID(display, 9, 1, kADResultVariables));
  DisposeHandle(map.answer);

  /* Limits on: two more columns whose headers begin with the level. */
  LogisticSettings s = SettingsOfAnalysis(a);
  s.showLimits = 1;
  SetSettings(a, s);
  ASSERT_EQ(GetVariableRowCount(columns), 8);
  // The level was left at its default of 95, which the header text starts with.
  EXPECT_EQ(Text(columns, 7).rfind("95", 0), 0u) << Text(columns, 7);

  /* The tests table, asked for later, is computed at the next calculation. */
  ASSERT_NE(Show(a, kTestsDisplay), 0u);
  // Showing the table only records the request; testsStatus changes from kNoResults to 0 when the
  // analysis is calculated with that request in place.
  EXPECT_EQ(CalculateAnalysis(a), kOMDone);
  const LogisticResultRecord* r = Record(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->testsStatus, 0);
  const ObjectID tests = ReturnADItemID(display, kTestsDisplay, 1, kADResultVariables);
  /* drop1(fit, test = "LRT") */
  EXPECT_NEAR(Cell(tests, 2, 2), 3.21386658110544, 1e-6);
  EXPECT_EQ(Text(ReturnADItemID(display, 18, 1, kADResultVariables), 2), "g");

  /* Classification: L + 1 rows, the last blank but for the overall percentage. */
  ASSERT_NE(Show(a, 5), 0u);
  const ObjectID table = ReturnADItemID(display, 5, 1, kADResultVariables);
  // 7 of the 16 zeros and 20 of the 24 ones are classified correctly, so the overall percentage is
  // 27 / 40 = 67.5.
  EXPECT_EQ(Cell(table, 1, 1), 7);
  EXPECT_EQ(Cell(table, 2, 2), 20);
  // A blank cell may be held as a NaN or as the missing-value code, so both pass. The check of
  // cell (3, 3) then shows that row 3 exists, as Cell also gives NAN for a row out of range.
  EXPECT_TRUE(std::isnan(Cell(table, 3, 1)) || IsMissingExtended(Cell(table, 3, 1)));
  EXPECT_DOUBLE_EQ(Cell(table, 3, 3), 67.5);
}

}  // namespace

namespace {

using nbplugin::BlockReader;
using nbplugin::BlockWriter;
using nbplugin::FailContext;
using nbplugin::RunInFailContext;

class LogRegressStoredTest : public LogRegressTest {
 protected:
  // Writes the record to an emptied stream, for StreamBytes to return. A failure inside the writer
  // comes back as the status of the fail context.
  OMStatus WriteRecord(Handle record) {
    ResetStream("");
    FailContext context;
    return RunInFailContext(context, [&] {
      BlockWriter w(stream_, context);
      WriteResultRecord(w, stream_, context, record);
    });
  }
  // The output is cleared first, so a read that fails part way leaves null. After a successful
  // read the caller owns the record and releases it with Free.
  OMStatus ReadRecord(const std::string& bytes, Handle* record) {
    ResetStream(bytes);
    *record = nullptr;
    FailContext context;
    return RunInFailContext(context, [&] {
      BlockReader r(stream_, context);
      *record = ReadResultRecord(r, stream_);
    });
  }
  // The parts go first, because their handles are stored in the record itself. The pointer is then
  // cleared, so a second call does nothing.
  static void Free(Handle* record) {
    if (*record == nullptr) return;
    DisposeResultParts(*record);
    DisposeHandle(*record);
    *record = nullptr;
  }
};

TEST_F(LogRegressStoredTest, SettingsBlockIsFiftyEightBytesWithZeroReserve) {
  const ObjectID a = NewLogistic();
  LogisticSettings s = SettingsOfAnalysis(a);
  EXPECT_EQ(s.iterationLimit, 30);
  EXPECT_EQ(s.confidenceLevel, 95.0);
  s.iterationLimit = 77;
  s.showPartialR = 1;
  s.confidenceLevel = 90.5;
  SetSettings(a, s);
  ResetStream("");
  FlattenMessage m{};
  m.stream = stream_;
  ASSERT_EQ(Send(a, kOMFlatten, &m.header), kOMDone);
  const std::string bytes = StreamBytes();
  ASSERT_GE(bytes.size(), 58u);
  // The settings come last in the flattened analysis, so the block is taken from the end, whatever
  // is written before it.
  const std::string block = bytes.substr(bytes.size() - 58);
  UInt32 tag = 0;
  SInt32 limit = 0;
  double level = 0;
  // Layout: tag at 0, iteration limit at 4, two flag bytes at 8 and 9, level at 10, then 40 zero
  // bytes, 58 in all. The values are copied out because a double at offset 10 is not aligned.
  std::memcpy(&tag, block.data(), 4);
  std::memcpy(&limit, block.data() + 4, 4);
  std::memcpy(&level, block.data() + 10, 8);
  EXPECT_EQ(tag, 0x00010001u);
  EXPECT_EQ(limit, 77);
  EXPECT_EQ(block[8], 1) << "partial R";
  EXPECT_EQ(block[9], 0) << "limits";
  EXPECT_EQ(level, 90.5);
  EXPECT_EQ(block.substr(18), std::string(40, '\0'));
}

TEST_F(LogRegressStoredTest, RecordsComeBackWholeOrAreRefused) {
  MakeView();
  const ObjectID a = Calculated();
  // The tests part exists only if it was requested before a calculation. With it, all six optional
  // parts are present and go through the round trip.
  ASSERT_NE(Show(a, kTestsDisplay), 0u);
  ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  Handle record = RecordOfAnalysis(a);
  ASSERT_NE(Record(a)->tests, nullptr);
  ASSERT_EQ(WriteRecord(record), kOMDone);
  const std::string bytes = StreamBytes();

  Handle back = nullptr;
  ASSERT_EQ(ReadRecord(bytes, &back), kOMDone);
  const LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(back);
  const LogisticResultRecord& o = *Record(a);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.testsStatus, 0);
  EXPECT_EQ(std::memcmp(*r.summary, *o.summary, sizeof(LogisticSummary)), 0);
  const LogisticCoefTable& c = *RecordOf<LogisticCoefTable>(r.coefficients);
  EXPECT_EQ(c.P, 4);
  EXPECT_EQ(MatAt(c.matrix, 3, kCoefB), MatAt(RecordOf<LogisticCoefTable>(o.coefficients)->matrix, 3, kCoefB));
  EXPECT_EQ(std::memcmp(*c.labels, *RecordOf<LogisticCoefTable>(o.coefficients)->labels, 32), 0);
  EXPECT_EQ(RecordOf<ClassificationTable>(r.classification)->overallPercent, 67.5);
  // Three degrees of freedom: one for x and two for the three levels of g.
  EXPECT_EQ(RecordOf<LogisticModelTests>(r.modelTests)->tests[2].df, 3);
  EXPECT_EQ(RecordOf<PredictorTests>(r.tests)->m, 2);
  EXPECT_EQ(RecordOf<SInt16>(RecordOf<PredictorTests>(r.tests)->numbers)[1], 2);
  EXPECT_EQ(RecordOf<IterationHistory>(r.history)->columns, RecordOf<IterationHistory>(o.history)->columns);
  Free(&back);

  /* Present flags: summary, history, coefficients, classification, model tests, tests. */
  EXPECT_EQ(bytes.substr(12, 6), std::string(6, '\1'));
  // The reserve after the six present flags must be written as zeros.
  EXPECT_EQ(bytes.substr(18, 40), std::string(40, '\0'));

  /* Tag 0x00010002: another version. */
  std::string damaged = bytes;
  // The tag is stored low byte first, so changing byte 0 changes its lowest digit.
  damaged[0] = 2;
  EXPECT_EQ(ReadRecord(damaged, &back), kAnalysisBadVersion);
  EXPECT_EQ(back, nullptr);
  // Only failure is required here, not a particular status. The null check after it makes sure
  // that parts read before the end was reached are not handed out.
  EXPECT_NE(ReadRecord(bytes.substr(0, bytes.size() - 3), &back), kOMDone) << "cut short";
  EXPECT_EQ(back, nullptr);
}

TEST_F(LogRegressStoredTest, LabelCountsMustMatchTheirMatrices) {
  const ObjectID a = Calculated();
  Handle record = RecordOfAnalysis(a);
  LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(record);
  /* A record whose coefficient table claims one parameter fewer than its rows. */
  RecordOf<LogisticCoefTable>(r.coefficients)->P = 3;
  ASSERT_EQ(WriteRecord(record), kOMDone);
  // The analysis still owns this record, so the true count is put back as soon as the altered
  // bytes are written.
  RecordOf<LogisticCoefTable>(r.coefficients)->P = 4;
  Handle back = nullptr;
  // Three labels against a matrix of four rows must be refused, since later code indexes labels by
  // matrix row.
  EXPECT_EQ(ReadRecord(StreamBytes(), &back), kAnalysisBadVersion);
  EXPECT_EQ(back, nullptr);
}

TEST_F(LogRegressStoredTest, UnconvergedRecordStoresItsHistoryOnly) {
  const ObjectID a = Calculated();
  LogisticSettings s = SettingsOfAnalysis(a);
  s.iterationLimit = 1;
  SetSettings(a, s);
  ASSERT_EQ(ResultData(ResultAt(a, 0).result)->status, kStatusNotConverged);
  ASSERT_EQ(WriteRecord(RecordOfAnalysis(a)), kOMDone);
  const std::string bytes = StreamBytes();
  // Only the second flag, the history, is set. The explicit length is needed because the text
  // begins with a zero byte and would otherwise be taken as empty.
  EXPECT_EQ(bytes.substr(12, 6), std::string("\0\1\0\0\0\0", 6));
  Handle back = nullptr;
  ASSERT_EQ(ReadRecord(bytes, &back), kOMDone);
  const LogisticResultRecord& r = *RecordOf<LogisticResultRecord>(back);
  EXPECT_EQ(r.status, kStatusNotConverged);
  EXPECT_EQ(r.summary, nullptr);
  ASSERT_NE(r.history, nullptr);
  EXPECT_EQ(RecordOf<IterationHistory>(r.history)->columns, 2);
  Free(&back);
}

}  // namespace
