/*
** The scatter plot's analysis class: its texts and catalogue, the roles it
** describes, its readiness, the variables it takes, the outputs a request
** names and the options a change compares.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

#include "analysis_browser.h"
#include "platform/resources/resource_manager.h"
#include "tests/plugins/graph/biplot_fixture.h"

namespace {

using namespace graph_biplot;
using bptest::BiPlotTest;

// Reads a length-prefixed string: byte 0 holds the count and the characters start at p + 1, so no
// terminator is needed and a zero first byte gives an empty string. The refused catalogue rows
// rely on that, since they expect "" from a name in a zeroed message.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class BiPlotAnalysisTest : public BiPlotTest {
 protected:
  // Sends to the class itself, so the catalogue can be asked without creating a plot. Callers pass
  // the header inside a larger message and read the answer back from that message's other fields.
  OMStatus ToClass(SInt32 code, OMMessage* m) const {
    m->code = code;
    return OMSendMessageToClass(m, biplotClass_);
  }
  // The instance counterpart of ToClass: the target has to be set as well as the code, because the
  // object to answer is found from the message.
  static OMStatus To(ObjectID target, SInt32 code, OMMessage* m) {
    m->target = target;
    m->code = code;
    return OMSendMessage(m);
  }
};

TEST_F(BiPlotAnalysisTest, CatalogueOffersPointAndLinePlots) {
  struct CountCase {
    SInt32 code;
    SInt16 kind;
    OMStatus answer;
    SInt16 count;
  };
  // Kind 101 has no heading yet still has one entry, so a zero heading count doesn't mean an empty
  // catalogue. Kind 7 is answered with 3 instead of kOMDone.
  for (const CountCase& c : {CountCase{kAnalysisHeadingCount, 1, kOMDone, 1}, CountCase{kAnalysisHeadingCount, 101, kOMDone, 0},
                             CountCase{kAnalysisHeadingCount, 201, kOMDone, 1}, CountCase{kAnalysisHeadingCount, 7, 3, -1},
                             CountCase{kAnalysisEntryCount, 1, kOMDone, 2}, CountCase{kAnalysisEntryCount, 101, kOMDone, 1},
                             CountCase{kAnalysisEntryCount, 201, kOMDone, 2}}) {
    OutputItemCountMessage m{};
    m.outputID = c.kind;
    // Preset to -1 so that a reported zero can be told from a count left alone: kind 101 must
    // write 0 over it, while kind 7 must leave -1 standing.
    m.count = -1;
    EXPECT_EQ(ToClass(c.code, &m.header), c.answer) << c.code << " " << c.kind;
    EXPECT_EQ(m.count, c.count) << c.code << " " << c.kind;
  }
  struct ItemCase {
    SInt32 code;
    SInt16 kind, index;
    OMStatus answer;
    UInt32 parent, key;
    std::string name;
    UInt8 flag;
  };
  // An entry's parent is the key its heading reports: entries of kind 1 carry 51000 and those of
  // kind 201 carry 3000. Kind 101 has no heading, so its entry has parent 0. Index 3 of kind 1
  // lies past its two entries and is answered with 3, with the fields still zero and the name
  // empty.
  const ItemCase items[] = {
      {kAnalysisHeading, 1, 0, kOMDone, 0, 51000, "Scatter Plots", 0},
      {kAnalysisHeading, 201, 1, kOMDone, 0, 3000, "Scatter Plots", 0},
      {kAnalysisHeading, 101, 1, 3, 0, 0, "", 0},
      {kAnalysisEntry, 1, 1, kOMDone, 51000, 51050, "Scatter Plot", 1},
      {kAnalysisEntry, 1, 2, kOMDone, 51000, 51100, "Scatter Plot with Lines", 0},
      {kAnalysisEntry, 201, 2, kOMDone, 3000, 3100, "Scatter Plot with Lines", 0},
      {kAnalysisEntry, 101, 1, kOMDone, 0, 4050, "Scatter Plot", 1},
      {kAnalysisEntry, 1, 3, 3, 0, 0, "", 0},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(std::to_string(c.code) + " " + std::to_string(c.kind) + " " + std::to_string(c.index));
    OutputItemMessage m{};
    m.outputID = c.kind;
    m.index = c.index;
    EXPECT_EQ(ToClass(c.code, &m.header), c.answer);
    EXPECT_EQ(m.parentKey, c.parent);
    EXPECT_EQ(m.key, c.key);
    EXPECT_EQ(PText(m.name), c.name);
    EXPECT_EQ(m.selectable, c.flag);
  }
  // The help item follows what the key stands for, not the kind: a heading (51000) gives 1, the
  // plain plot (4050) gives 2 and the plot with lines (3100) gives 3. Key 51150 matches nothing,
  // so item and list stay 0. The u suffixes keep every tuple the same type, which a braced list in
  // a range-for requires.
  for (auto [kind, id, item] : {std::tuple{1, 51000u, 1}, std::tuple{101, 4050u, 2}, std::tuple{201, 3100u, 3},
                                std::tuple{1, 51150u, 0}}) {
    OutputHelpMessage m{};
    m.outputID = SInt16(kind);
    m.key = id;
    EXPECT_EQ(ToClass(kAnalysisOutputHelp, &m.header), item == 0 ? 3 : kOMDone) << id;
    EXPECT_EQ(m.item, item) << id;
    EXPECT_EQ(m.listID, item == 0 ? 0 : 15104) << id;
  }
}

TEST_F(BiPlotAnalysisTest, OutputIdsMapToPlotKinds) {
  const ObjectID a = NewBiPlot();
  struct Case {
    SInt16 kind;
    std::vector<UInt32> ids;
    std::vector<SInt16> types;
  };
  // Ids that don't belong to the requested kind are dropped without failing the request: kind 1
  // keeps 51050 and 51100 as types 1 and 2 and skips 51150 and 3050, and kind 201 skips 51050
  // although kind 1 accepts it.
  const Case cases[] = {
      {1, {51050, 51100, 51150, 3050}, {1, 2}},
      {101, {4050}, {1}},
      {201, {3100, 51050}, {2}},
  };
  for (const Case& c : cases) {
    OutputsOfRequestMessage m{};
    m.outputID = c.kind;
    m.count = SInt16(c.ids.size());
    // The request carries its ids packed at four bytes each, while the reply's display types are
    // two bytes each; the sizes in both copies depend on this.
    m.outputItems = NewHandle(Size(c.ids.size() * 4));
    std::memcpy(*m.outputItems, c.ids.data(), c.ids.size() * 4);
    EXPECT_EQ(To(a, kAnalysisOutputsOfRequest, &m.header), kOMDone);
    std::vector<SInt16> got(size_t(m.displayCount));
    if (m.displayCount > 0) std::memcpy(got.data(), *m.displayTypes, got.size() * 2);
    EXPECT_EQ(got, c.types) << c.kind;
    DisposeHandle(m.outputItems);
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
  }
}

TEST_F(BiPlotAnalysisTest, RolesReadinessAndStatusTexts) {
  const ObjectID a = NewBiPlot();
  EXPECT_EQ(StatusOf(a), 503);
  EXPECT_EQ(SettingsOf(a).confidenceLevel, 0.95);
  EXPECT_EQ(SettingsOf(a).loessSpan, 0.66);
  EXPECT_EQ(SettingsOf(a).fitKind, kFitNone);

  RoleDescriptionsMessage d{};
  ASSERT_EQ(To(a, kAnalysisRoleDescriptions, &d.header), kOMDone);
  ASSERT_EQ(d.count, 4);
  // Fixes the record size at 38 bytes, which the cast to a RoleDescription array below depends on.
  // The pointer looks into the handle's block, so all reading must come before DisposeHandle.
  ASSERT_EQ(GetHandleSize(d.descriptions), 4 * 38);
  const auto* r = reinterpret_cast<const RoleDescription*>(*d.descriptions);
  const SInt16 roles[] = {3, 4, -1, 8};
  const UInt8 kinds[] = {0, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[i].role, roles[i]);
    EXPECT_EQ(r[i].kind, kinds[i]);
    EXPECT_EQ(r[i].shown, 1);
  }
  EXPECT_EQ(PText(r[0].name), "X Variables");
  EXPECT_EQ(PText(r[1].name), "Y Variables");
  DisposeHandle(d.descriptions);
  RoleSummaryMessage k{};
  ASSERT_EQ(To(a, kAnalysisRoleSummary, &k.header), kOMDone);
  ASSERT_EQ(k.count, 4);
  EXPECT_EQ(reinterpret_cast<const RoleKeyEntry*>(*k.entries)[2].keyLetter, 0);
  EXPECT_EQ(reinterpret_cast<const RoleKeyEntry*>(*k.entries)[3].role, 8);
  DisposeHandle(k.entries);

  const ObjectID x = Column(kDoubleType, {1, 2}), y = Column(kDoubleType, {3, 4});
  struct Case {
    std::vector<std::pair<ObjectID, SInt16>> vars;
    AnalysisStatus readiness;
  };
  // Status 503 means neither role is filled, 502 that only x is, 501 that only y is, and 0 that
  // both are. Each case gets a new plot so that variables assigned in one can't satisfy the next.
  for (const Case& c : {Case{{}, 503}, Case{{{x, kRoleX}}, 502}, Case{{{y, kRoleY}}, 501},
                        Case{{{x, kRoleX}, {y, kRoleY}}, 0}}) {
    const ObjectID b = NewBiPlot();
    if (!c.vars.empty()) Assign(b, Usage(c.vars));
    ReadinessMessage m{};
    ASSERT_EQ(To(b, kAnalysisReadiness, &m.header), kOMDone);
    EXPECT_EQ(m.status, c.readiness);
  }
  // The text is chosen by the status in the message, not by the plot's own state: the plot asked
  // here has status 503 yet must give the texts for 501 and 504.
  for (auto [status, text] : {std::pair{501, "Put in an x variable to plot against the y variables."},
                              std::pair{504, "A pair with a variable used by its categories has no fitted line or curve."}}) {
    StatusTextMessage m{};
    m.status = AnalysisStatus(status);
    ASSERT_EQ(To(a, kAnalysisStatusText, &m.header), kOMDone);
    EXPECT_EQ(PText(m.text), text);
  }
}

TEST_F(BiPlotAnalysisTest, VariablesCheckedForTheirRoles) {
  const ObjectID a = NewBiPlot();
  const ObjectID x = Column(kDoubleType, {1, 2}), other = Column(kDoubleType, {3, 4});
  const ObjectID group = NominalColumn({1, 2}), plain = Column(kDoubleType, {5, 6});
  CheckVariablesMessage m{};
  // Three of the four entries can be taken; the plain column offered as a split variable can't,
  // which makes the overall answer kAcceptSome.
  m.usage = Usage({{x, kRoleX}, {other, 1}, {group, kRoleSplit}, {plain, kRoleSplit}});
  ASSERT_EQ(To(a, kAnalysisCheckVariables, &m.header), kOMDone);
  EXPECT_EQ(m.acceptance, kAcceptSome);
  ASSERT_NE(m.accepted, nullptr);
  /* The role-1 entry becomes an x variable; a split variable must be
     nominal. */
  std::vector<std::pair<ObjectID, UInt32>> tags;
  // Usage entries are numbered from 1, so the loop runs up to and including the count.
  for (SInt16 i = 1; i <= UsageCount(m.accepted); ++i) {
    VarUsageEntry e{};
    GetUsageEntry(m.accepted, i, &e);
    tags.emplace_back(e.variable, e.tag);
    if (e.variable == other) {
      EXPECT_EQ(e.role, kRoleX);
    }
  }
  for (auto [v, tag] : tags) EXPECT_EQ(tag, v == plain ? kVarWrongAppearance : kVarAccepted) << v;
  // The accepted list is released here only when the reply marks it as copied; the usage built by
  // this test is released either way.
  if (m.copied) DisposeVarUsage(&m.accepted);
  DisposeVarUsage(&m.usage);
}

TEST(BiPlotSettingsCompare, DifferOnlyWhereTheFitUsesThem) {
  BiPlotSettings base{};
  base.fitKind = kFitLoess;
  base.confidenceLevel = 0.95;
  base.loessSpan = 0.5;
  struct Case {
    void (*change)(BiPlotSettings&);
    bool differ;
  };
  // Under a loess fit a new span (0.5 to 0.4) counts as a difference, but a new confidence level
  // or mean bands does not. Grouping, the error specification and the fit kind do count.
  const Case cases[] = {
      {[](BiPlotSettings& s) { s.loessSpan = 0.4; }, true},
      {[](BiPlotSettings& s) { s.confidenceLevel = 0.9; }, false},
      {[](BiPlotSettings& s) { s.meanBands = 1; }, false},
      {[](BiPlotSettings& s) { s.perGroup = 1; }, true},
      {[](BiPlotSettings& s) { s.xErrorSpec = ErrorSpec{kErrorConstant, 2, 0}; }, true},
      {[](BiPlotSettings& s) { s.fitKind = kFitRegression; }, true},
  };
  for (const Case& c : cases) {
    // Starting each case from a copy of base keeps one change from leaking into the next.
    BiPlotSettings n = base;
    c.change(n);
    EXPECT_EQ(BiPlotSettingsDiffer(base, n), c.differ);
  }
  // The same change of confidence level, 0.95 to 0.9, that was ignored under loess must count
  // under regression. Both sides get the new fit kind first, so the level is the only thing that
  // differs.
  BiPlotSettings r = base, q = base;
  r.fitKind = q.fitKind = kFitRegression;
  q.confidenceLevel = 0.9;
  EXPECT_TRUE(BiPlotSettingsDiffer(r, q));
}

}  // namespace
