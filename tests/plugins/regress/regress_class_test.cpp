/*
** TRegression's protocol: its class table and texts, role lists,
** variable checks, readiness, the outputs a request maps to, the
** catalogue's descriptions, cloning, and the 66-byte stored settings
** record in its three versions.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis_browser.h"
#include "om_flatten.h"
#include "tests/plugins/regress/regress_fixture.h"

namespace {

using namespace rgtest;
using antest::MappingDocument;
using antest::ReadMap;

// Turns a length-prefixed string into a std::string: byte 0 holds the length and the text starts
// at byte 1. An empty string (length 0) gives an empty result, which the unanswered status case
// below relies on.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Adds a document and message helpers to the regression fixture. Each helper fills a message,
// sends it, copies the reply into plain C++ values and frees the handles it was given, so the
// tests compare vectors and strings. Written and Reload share one stream, which each resets before
// use.
class RegressClassTest : public RegressTest {
 protected:
  // Clears the id map so that no entry made by an earlier test is found by Reload's reads, then
  // hands the stream a document. The document's id also serves the tests as a nonzero data set id.
  void SetUp() override {
    RegressTest::SetUp();
    ReadMap().clear();
    const ClassID c = AddClass(MappingDocument, kTDocumentClass, "TMappingDocument", 'TMpD');
    doc_ = Keep(OMNewObject(c, 0));
    ASSERT_EQ(OMSetObjectDocument(stream_, doc_), kOMDone);
  }

  // Empties the stream before sending kOMFlatten, so the returned bytes are those of this write
  // alone, with the settings record as their last 66 bytes.
  std::string Written(ObjectID a, UInt8 mode) {
    ResetStream("");
    FlattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    EXPECT_EQ(Send(a, kOMFlatten, &m.header), kOMDone);
    return StreamBytes();
  }
  /* Reads an analysis part back into a new object; 0 and the refusal when
     it is not made. */
  ObjectID Reload(ObjectID a, const std::string& bytes, OMStatus* status, UInt32 mode = 0) {
    // The bytes go in before the id is reserved. The id is then copied out of its handle before
    // the handle is disposed, because the pointer into it is gone afterwards.
    ResetStream(bytes);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    const ObjectID na = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    // The old id is mapped to the new one before OMUnFlatten runs, so the entry is in place for
    // any lookup made during the read. Reading the same analysis again simply replaces the entry.
    ReadMap()[a] = na;
    UnflattenMessage m{};
    m.stream = stream_;
    m.mode = mode;
    *status = OMUnFlatten(regressionClass_, na, &m);
    if (*status != kOMDone) return 0;
    // Only an object that was really made joins the fixture's list. A refused read returns
    // earlier, so its reserved id never gets there.
    analyses_.push_back(na);
    return na;
  }

  /* Proposes (column, role) pairs; the accepted usage's roles and tags. */
  struct Checked {
    // Roles and tags run in parallel, in the order of the accepted usage, which can differ from
    // the order proposed. A message without an accepted usage leaves both empty.
    UInt32 acceptance;
    std::vector<SInt16> roles;
    std::vector<UInt32> tags;
    UInt8 copied;
  };
  // Sends one proposal and takes the answer apart. The proposal is built here and disposed here
  // whatever the answer was, so callers own nothing afterwards.
  Checked Check(ObjectID a, const std::vector<std::pair<ObjectID, SInt16>>& entries) {
    VarUsage proposal = Usage(entries);
    CheckVariablesMessage m{};
    m.usage = proposal;
    EXPECT_EQ(Send(a, kAnalysisCheckVariables, &m.header), kOMDone);
    Checked out{m.acceptance, {}, {}, m.copied};
    // Usage entries are numbered from 1, so the loop runs up to and including the count.
    for (SInt16 i = 1; m.accepted != nullptr && i <= UsageCount(m.accepted); ++i) {
      VarUsageEntry e{};
      GetUsageEntry(m.accepted, i, &e);
      out.roles.push_back(e.role);
      out.tags.push_back(e.tag);
    }
    // The accepted usage is disposed only when the reply flags it as a copy. Without the flag it
    // is not this helper's to free, and the proposal is released separately in either case.
    if (m.copied) DisposeVarUsage(&m.accepted);
    DisposeVarUsage(&proposal);
    return out;
  }

  // Packs the ids as 4-byte values into a handle and returns the reply's 2-byte display types. A
  // null reply becomes an empty vector, which is how a request with nothing to show appears to the
  // tests.
  std::vector<SInt16> Outputs(ObjectID a, const std::vector<UInt32>& ids) {
    Handle h = NewHandle(Size(ids.size() * 4));
    std::memcpy(*h, ids.data(), ids.size() * 4);
    OutputsOfRequestMessage m{};
    m.outputID = kOutputOrdinary;
    m.count = SInt16(ids.size());
    m.outputItems = h;
    EXPECT_EQ(Send(a, kAnalysisOutputsOfRequest, &m.header), kOMDone);
    std::vector<SInt16> out;
    if (m.displayTypes != nullptr) {
      // The handle has to be exactly as long as the count says: five display types need 10 bytes.
      // A larger or smaller handle would mean that count and contents disagree.
      EXPECT_EQ(GetHandleSize(m.displayTypes), Size(m.displayCount) * 2);
      const SInt16* t = reinterpret_cast<const SInt16*>(*m.displayTypes);
      out.assign(t, t + m.displayCount);
      DisposeHandle(m.displayTypes);
    }
    DisposeHandle(h);
    return out;
  }

  ObjectID doc_ = 0;
};

// The settings record is the tail of what an analysis writes, so the tests find it by counting
// this many bytes back from the end.
constexpr size_t kRecordBytes = 66;

TEST_F(RegressClassTest, ClassTableAndTextsComeFromTheModuleAndItsCompanion) {
  for (UInt32 code : {kRegressionCode, kRegrResultCode, kRegrResultCalcCode, kRegrDisplayCode})
    EXPECT_NE(OMLookupClassName(code), 0u) << code;
  const ObjectID a = NewRegression();
  EXPECT_EQ(StatusOf(a), kNoVariablesOne);
  const RegressionSettings s = SettingsOfAnalysis(a);
  EXPECT_EQ(s.includeIntercept, 1);
  EXPECT_EQ(s.excludedRowsBlank, 1);
  EXPECT_EQ(s.confidencePercent, 95.0);
  EXPECT_EQ(s.forwardStepping, 1);
  EXPECT_EQ(s.modelType, kSimpleLinear);
  // One comparison covers four fields that all start at 0.
  EXPECT_EQ(s.saveResiduals + s.savePredicted + s.savePredictedForMissing + s.optionsPage, 0);

  Str255 program;
  GetNKAErrorString(450, program);
  struct Case {
    AnalysisStatus status;
    OMStatus answer;
    std::string text;
  };
  // Three sources of text: the regression's own message, the program's general error list for 450,
  // and a status neither knows, which has to be refused with an empty text.
  for (const Case& c : {Case{kPerfectFit, kOMDone, "The residuals are all zero: the model fits the data exactly."},
                        Case{450, kOMDone, PText(program)}, Case{600, kAnalysisNotAnswered, ""}}) {
    StatusTextMessage m{};
    m.status = c.status;
    // A nonzero start value shows that the handler clears the field itself, even for the status it
    // does not answer.
    m.extra = 9;
    EXPECT_EQ(Send(a, kAnalysisStatusText, &m.header), c.answer) << c.status;
    EXPECT_EQ(m.extra, 0u);
    EXPECT_EQ(PText(m.text), c.text);
  }
}

TEST_F(RegressClassTest, RoleListsNameFiveRolesInOrder) {
  const ObjectID a = NewRegression();
  RoleDescriptionsMessage roles{};
  ASSERT_EQ(Send(a, kAnalysisRoleDescriptions, &roles.header), kOMDone);
  ASSERT_EQ(roles.count, 5);
  RoleSummaryMessage keys{};
  ASSERT_EQ(Send(a, kAnalysisRoleSummary, &keys.header), kOMDone);
  ASSERT_EQ(keys.count, 5);
  EXPECT_EQ(keys.answered, 1);
  // The three arrays run in parallel. A role number doubles as the item number of its name, except
  // for role -1, which cannot index a string list and takes item 12.
  const SInt16 order[] = {3, 4, -1, 8, 9};
  const UInt8 kinds[] = {0, 2, 3, 1, 0};
  const SInt16 names[] = {3, 4, 12, 8, 9};
  for (int i = 0; i < 5; ++i) {
    // Both entries are copied by value, so the string lookups that follow do not depend on
    // pointers into the handles.
    const RoleDescription d = reinterpret_cast<const RoleDescription*>(*roles.descriptions)[i];
    const RoleKeyEntry k = reinterpret_cast<const RoleKeyEntry*>(*keys.entries)[i];
    EXPECT_EQ(d.role, order[i]);
    EXPECT_EQ(k.role, order[i]);
    EXPECT_EQ(d.kind, kinds[i]);
    EXPECT_EQ(d.shown, 1);
    Str255 name, key;
    GetIndString(name, kAnalysisRoleNamesList, names[i]);
    // A description holds at most 31 characters of the name, so the list's text is cut to that
    // length before comparing.
    EXPECT_EQ(PText(d.name), PText(name).substr(0, 31));
    // The key letter is the first character of the role's key string. An empty key string gives 0,
    // and so does role -1, which has no item to look up.
    if (order[i] > 0) {
      GetIndString(key, kAnalysisRoleKeysList, order[i]);
      EXPECT_EQ(d.keyLetter, key[0] > 0 ? key[1] : 0);
    } else {
      EXPECT_EQ(d.keyLetter, 0);
    }
    EXPECT_EQ(k.keyLetter, d.keyLetter);
  }
  DisposeHandle(roles.descriptions);
  DisposeHandle(keys.entries);
}

TEST_F(RegressClassTest, DescribesAVariableByItsRoleAndTheAnalysis) {
  const ObjectID a = NewRegression();
  const ObjectID x = Column(kDoubleType, {1, 2}), y = Column(kDoubleType, {2, 3});
  ASSERT_EQ(Assign(a, Usage({{x, kRoleIndependent}, {y, kRoleDependent}})), kOMDone);
  StringStore store = SSCreate();
  DescribeVariableUseMessage m{};
  m.variable = y;
  m.store = store;
  ASSERT_EQ(Send(a, kAnalysisDescribeVariable, &m.header), kOMDone);
  // The reply holds no text of its own, only two indexes into the store: stringIndex for the way
  // the variable is used and extra for the analysis name. The store must therefore outlive both
  // lookups.
  Str255 use, name, expected;
  SSGetString(store, m.stringIndex, use);
  SSGetString(store, m.extra, name);
  GetIndString(expected, kAnalysisRoleUseNamesList, kRoleDependent);
  EXPECT_EQ(PText(use), PText(expected));
  EXPECT_EQ(PText(name), "Regression");
  EXPECT_EQ(m.flags & 1, 1);
  SSDispose(&store);
}

TEST_F(RegressClassTest, VariableCheckTurnsRolesAndClonesExtras) {
  const ObjectID y1 = Column(kDoubleType, {1, 2}), y2 = Column(kDoubleType, {2, 3});
  const ObjectID x1 = Column(kDoubleType, {1, 2}), x2 = Column(kDoubleType, {3, 4});
  const ObjectID group = NominalColumn({1, 2});

  const ObjectID simple = NewRegression();
  // The model takes one dependent. The first is accepted, the second is marked for a copy of the
  // analysis, and so the answer as a whole is kAcceptSome.
  Checked two = Check(simple, {{y1, kRoleDependent}, {y2, kRoleDependent}});
  EXPECT_EQ(two.tags, (std::vector<UInt32>{kVarAccepted, kVarToClone}));
  EXPECT_EQ(two.acceptance, kAcceptSome);
  EXPECT_EQ(two.copied, 1);

  /* A forced variable becomes an independent outside stepwise, and the
     usage is sorted again; the second predictor of a one-predictor model
     goes to a copy. */
  Checked forced = Check(simple, {{y1, kRoleDependent}, {x1, kRoleForced}, {x2, kRoleIndependent}});
  EXPECT_EQ(forced.roles, (std::vector<SInt16>{kRoleIndependent, kRoleIndependent, kRoleDependent}));
  // Tags follow the sorted order, not the proposal's: the dependent was proposed first but now
  // holds the last tag.
  EXPECT_EQ(forced.tags, (std::vector<UInt32>{kVarAccepted, kVarToClone, kVarAccepted}));

  /* Nominal predictors and continuous split variables are refused. */
  Checked wrong = Check(simple, {{group, kRoleIndependent}, {x1, kRoleRegrSplit}, {group, kRoleRegrSplit}});
  EXPECT_EQ(wrong.tags[0], kVarWrongAppearance);
  EXPECT_EQ(wrong.tags[1], kVarWrongAppearance);

  const ObjectID stepwise = NewRegression();
  RegressionSettings s = SettingsOfAnalysis(stepwise);
  s.modelType = kStepwise;
  s.model.stepwise = {kDefaultFToEnter, kDefaultFToRemove};
  SetSettings(stepwise, s);
  // The same proposal as for the simple model, but a stepwise model keeps kRoleForced. With no
  // role changed, the entries stay in the order in which they were proposed.
  Checked kept = Check(stepwise, {{y1, kRoleDependent}, {x1, kRoleForced}, {x2, kRoleIndependent}});
  EXPECT_EQ(kept.roles, (std::vector<SInt16>{kRoleDependent, kRoleForced, kRoleIndependent}));
  EXPECT_EQ(kept.acceptance, kAcceptAll);

  // For a removal the reply is not flagged as a copy, so the caller gets no usage to dispose.
  Checked removal = Check(simple, {{x1, kRoleRemove}});
  EXPECT_EQ(removal.copied, 0);
}

TEST_F(RegressClassTest, ReadinessByModelAndVariables) {
  struct Case {
    SInt32 type;
    bool dependent, independent;
    AnalysisStatus status;
  };
  // Status 0 means ready. With neither variable the "no variables" status wins over the "no
  // independent" one, and the wording depends on the model: power and polynomial share the
  // one-predictor texts with simple linear.
  const Case cases[] = {
      {kSimpleLinear, true, true, 0},          {kPower, true, false, kNoIndependentOne},
      {kMultipleLinear, true, false, kNoIndependentMultiple}, {kStepwise, true, false, kNoIndependentStepwise},
      {kPolynomial, false, false, kNoVariablesOne}, {kMultipleLinear, false, false, kNoVariablesMultiple},
      {kStepwise, false, false, kNoVariablesStepwise}, {kStepwise, false, true, kNoDependent},
  };
  for (const Case& c : cases) {
    const ObjectID a = NewRegression();
    RegressionSettings s = SettingsOfAnalysis(a);
    s.modelType = c.type;
    // The degree is set for every case and the stepwise thresholds after it, so a stepwise case
    // ends up with its own values even where the parts of model share storage.
    s.model.polynomialDegree = 2;
    if (c.type == kStepwise) s.model.stepwise = {kDefaultFToEnter, kDefaultFToRemove};
    SetSettings(a, s);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    if (c.independent) entries.emplace_back(Column(kDoubleType, {1, 2, 3}), kRoleIndependent);
    if (c.dependent) entries.emplace_back(Column(kDoubleType, {2, 4, 7}), kRoleDependent);
    if (!entries.empty()) Assign(a, Usage(entries));
    ReadinessMessage m{};
    EXPECT_EQ(Send(a, kAnalysisReadiness, &m.header), kOMDone);
    EXPECT_EQ(m.status, c.status) << "type " << c.type << " dependent " << c.dependent << " independent "
                                  << c.independent;
  }
}

TEST_F(RegressClassTest, OutputsMapToDisplayTypesWithinTheirReply) {
  const ObjectID a = NewRegression();
  // The reply follows the order of the request, though the types do not rise with the ids: 8150
  // gives 5, 8200 gives 8 and 8250 gives 4.
  EXPECT_EQ(Outputs(a, {8050, 8100, 8150, 8200, 8250, 8300, 8350, 8400, 8450}),
            (std::vector<SInt16>{2, 3, 5, 8, 4, 9, 10, 11, 12}));
  // 8075 yields the same type as 8050, while 8025 and 8500 yield nothing, so three ids leave one
  // entry.
  EXPECT_EQ(Outputs(a, {8075, 8025, 8500}), (std::vector<SInt16>{2}));
  EXPECT_TRUE(Outputs(a, {8025}).empty());

  RegressionSettings s = SettingsOfAnalysis(a);
  s.modelType = kStepwise;
  s.model.stepwise = {kDefaultFToEnter, kDefaultFToRemove};
  s.saveResiduals = 1;
  SetSettings(a, s);
  // A stepwise model puts type 1 in front, answers 8150 with the pair 6, 7 where other models give
  // 5, and appends 18 for the saved residuals. Two ids thus become five entries.
  EXPECT_EQ(Outputs(a, {8150, 8300}), (std::vector<SInt16>{1, 6, 7, 9, 18}));
  /* Output 3 asked twice of a stepwise model needs more room than the
     count and the step summary: every entry still fits its reply. */
  s.savePredicted = s.savePredictedForMissing = 1;
  SetSettings(a, s);
  EXPECT_EQ(Outputs(a, {8150, 8150}), (std::vector<SInt16>{1, 6, 7, 6, 7, 18, 19, 20}));

  struct Help {
    UInt32 id;
    OMStatus answer;
    SInt16 list, item;
  };
  // These go to the class, so no analysis is needed. An unknown id such as 8500 is refused and
  // leaves list and item at 0.
  for (const Help& h : {Help{8250, kOMDone, kOutputDescriptions, 4}, Help{8150, kOMDone, kOutputDescriptions, 5},
                        Help{8000, kOMDone, kOutputDescriptions, 1}, Help{8500, kAnalysisNotAnswered, 0, 0}}) {
    OutputHelpMessage m{};
    m.outputID = kOutputOrdinary;
    m.key = h.id;
    EXPECT_EQ(SendToClass(kAnalysisOutputHelp, &m.header), h.answer) << h.id;
    EXPECT_EQ(m.listID, h.list);
    EXPECT_EQ(m.item, h.item);
  }
  OutputItemMessage entry{};
  entry.outputID = kOutputOrdinary;
  // Entry 4 has key 8200, four steps of 50 above its parent 8000.
  entry.index = 4;
  EXPECT_EQ(SendToClass(kAnalysisEntry, &entry.header), kOMDone);
  EXPECT_EQ(entry.key, 8200u);
  EXPECT_EQ(entry.parentKey, 8000u);
  EXPECT_EQ(entry.selectable, 0);
  EXPECT_EQ(PText(entry.name), "Regr Coef Confidence Intervals");
}

TEST_F(RegressClassTest, SettingsRecordRoundTripsAndKnowsItsVersions) {
  const ObjectID a = NewRegression();
  RegressionSettings s = SettingsOfAnalysis(a);
  s.modelType = kStepwise;
  s.model.stepwise = {5.5, 2.25};
  s.confidencePercent = 90;
  s.forwardStepping = 0;
  s.saveResiduals = 1;
  s.includeIntercept = 0;
  SetSettings(a, s);
  // Written straight into the stored parameters, so the record has a nonzero id to leave out and
  // the check on bytes 18 to 21 proves something.
  SettingsOf(RepOf(a)->parameters)->savedColumnsDataSet = doc_;
  const std::string bytes = Written(a, 0);
  // Stops here when the output is too short: the subtraction on the next line is unsigned and
  // would wrap round.
  ASSERT_GE(bytes.size(), kRecordBytes);
  const std::string record = bytes.substr(bytes.size() - kRecordBytes);
  // The first byte is the version, 3. The explicit length is needed because the literal contains
  // zero bytes, at which a plain C string would end.
  EXPECT_EQ(record.substr(0, 4), std::string("\x03\x00\x01\x00", 4));
  EXPECT_EQ(record.substr(18, 4), std::string(4, '\0'));   /* no data set in a document */
  EXPECT_EQ(record.substr(27, 17), std::string(17, '\0'));

  OMStatus status = 0;
  const ObjectID b = Reload(a, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  const RegressionSettings t = SettingsOfAnalysis(b);
  EXPECT_EQ(t.modelType, kStepwise);
  EXPECT_EQ(t.model.stepwise.fToEnter, 5.5);
  EXPECT_EQ(t.model.stepwise.fToRemove, 2.25);
  EXPECT_EQ(t.confidencePercent, 90);
  EXPECT_EQ(t.forwardStepping, 0);
  EXPECT_EQ(t.saveResiduals, 1);
  EXPECT_EQ(t.includeIntercept, 0);
  EXPECT_EQ(t.savedColumnsDataSet, 0u);

  /* A simple linear model's band flags: bytes 50 and 51 from version 2
     on, bytes 48 and 50 in version 1. */
  std::string simple = record;
  // Blanks the stepwise model part, from byte 44 to the end, and leaves the common fields as
  // written. What follows builds a simple linear model in its place.
  for (size_t i = 44; i < kRecordBytes; ++i) simple[i] = '\0';
  simple[44] = 1;  /* model type 1 */
  // Setting bytes 48 and 51 but not 50 tells the layouts apart. Versions 2 and 3 read bytes 50 and
  // 51 and get bands 0, slopes 1; version 1 reads 48 and 50 and gets bands 1, slopes 0.
  simple[48] = 1;
  simple[51] = 1;
  struct Version {
    char tag;
    OMStatus status;
    UInt8 bands, slopes;
  };
  for (const Version& v : {Version{3, kOMDone, 0, 1}, Version{2, kOMDone, 0, 1}, Version{1, kOMDone, 1, 0},
                           Version{4, kAnalysisBadVersion, 0, 0}}) {
    std::string edited = bytes.substr(0, bytes.size() - kRecordBytes) + simple;
    // The version is the record's first byte, 66 bytes before the end, so changing it alone makes
    // the same contents read under another layout.
    edited[edited.size() - kRecordBytes] = v.tag;
    const ObjectID c = Reload(a, edited, &status);
    EXPECT_EQ(status, v.status) << "version " << int(v.tag);
    // A refused version made no object, so there are no settings to look at.
    if (c == 0) continue;
    EXPECT_EQ(SettingsOfAnalysis(c).model.linear.meanConfidenceBands, v.bands) << "version " << int(v.tag);
    EXPECT_EQ(SettingsOfAnalysis(c).model.linear.slopeConfidenceLines, v.slopes) << "version " << int(v.tag);
  }
  /* A record cut short is refused with the stream's status. */
  EXPECT_NE((Reload(a, bytes.substr(0, bytes.size() - 10), &status), status), kOMDone);
}

TEST_F(RegressClassTest, CloneForgetsTheSavedColumnsDataSet) {
  const ObjectID a = NewRegression();
  RegressionSettings s = SettingsOfAnalysis(a);
  s.modelType = kPolynomial;
  s.model.polynomialDegree = 3;
  SetSettings(a, s);
  // The original refers to a data set before it is cloned. The clone has to drop the id, while the
  // original must still hold it afterwards.
  SettingsOf(RepOf(a)->parameters)->savedColumnsDataSet = doc_;
  Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
  OMCloneMessage m{};
  m.newObject = reinterpret_cast<ObjectID*>(*ids)[0];
  DisposeHandle(ids);
  ASSERT_EQ(Send(a, kOMClone, &m.header), kOMDone);
  ASSERT_NE(m.newData, nullptr);
  const RegressionSettings t = *SettingsOf(regress::RepOf(m.newData)->parameters);
  EXPECT_EQ(t.modelType, kPolynomial);
  EXPECT_EQ(t.model.polynomialDegree, 3);
  EXPECT_EQ(t.savedColumnsDataSet, 0u);
  EXPECT_EQ(SettingsOfAnalysis(a).savedColumnsDataSet, doc_);
  // The clone's data was handed to this test and no object took it over. Its contents go first,
  // since they are reached through the handle that is disposed next.
  TossAnalysisRep(m.newData);
  DisposeHandle(m.newData);
}

}  // namespace
