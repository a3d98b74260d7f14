/*
** The table format dialog's edit of a grid (one transaction: Apply inside
** it, OK leaving one step to undo or none without an edit, Cancel
** restoring the grid), the rule presets, the rules control's clicks and
** drawing, and the class defaults written by the defaults dialog and read
** at the next start through a real preferences file.
*/
#include <algorithm>
#include <array>
#include <cstring>

#include "display_objects.h"
#include "graph/table_dialog_internal.h"
#include "om_documents.h"
#include "om_transactions.h"
#include "platform/events/events.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "support/scratch_resources.h"
#include "table_fixture.h"
#include "tests/objects/preferences_fixture.h"

namespace graphtest {
namespace {

using Rules = std::array<UInt8, kTableRuleCount>;

/* Points read as (h, v) like the screen. */
Point At(SInt16 h, SInt16 v) { return Point{v, h}; }

constexpr Rules kUnderLabels = {1, 1, 0, 1, 1, 1, 0, 1};
constexpr Rules kFullGrid = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr Rules kNoLines = {};

ObjectID DocumentTransaction(ObjectID document) {
  ObjectID t = 0;
  GetDocumentsTransaction(document, &t);
  return t;
}

class TableFormat : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    presets_ = nbtest::OpenScratchResFile("tbbr");
    ASSERT_GT(presets_, 0);
    SInt16 id = 128;
    for (const Rules& r : {kUnderLabels, kNoLines, kFullGrid})
      nbtest::AddScratchResource(kTableRulePresetType, id++, std::vector<char>(r.begin(), r.end()));
    /* Too short to be a preset. */
    nbtest::AddScratchResource(kTableRulePresetType, id, std::vector<char>(8, 1));
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    nbtest::CloseScratchResFile(presets_);
    TableTest::TearDown();
  }
  Rules GridRules() const {
    Rules r;
    std::memcpy(r.data(), Grid().rules, kTableRuleCount);
    return r;
  }
  void SetGridRules(const Rules& r) { std::memcpy(Grid().rules, r.data(), kTableRuleCount); }
  /* A laid-out 2 x 3 grid ruled under its labels. */
  void LaidOutGrid() {
    Show(Body(2, 3, [](SInt16 r, SInt16 c) { return r * 10.0 + c; }));
    Lay();
    SetGridRules(kUnderLabels);
    ASSERT_NE(Grid().rowSizes, nullptr);
  }

  SInt16 presets_ = -1;
};

TEST_F(TableFormat, PresetsComeInResourceOrderAndTheMatchingOneIsCurrent) {
  SInt16 count = 0, index = 0;
  Handle presets = nullptr;
  LoadRulePresets(&count, &presets, &index, kFullGrid.data());
  ASSERT_NE(presets, nullptr);
  /* The short one is no preset; the program's own presets follow ours,
     and the first equal one is current. */
  EXPECT_EQ(count, CountResources(kTableRulePresetType) - 1);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(std::memcmp(*presets + kTableRuleCount, kNoLines.data(), kTableRuleCount), 0);
  DisposeHandle(presets);
  const Rules other = {2};
  LoadRulePresets(&count, &presets, &index, other.data());
  EXPECT_EQ(index, 0);  // the pop-up then shows its last entry, count + 1
  DisposeHandle(presets);
}

TEST_F(TableFormat, ApplyChangesTheGridAtOnceAndCancelRestoresItWithNothingToUndo) {
  LaidOutGrid();
  const std::vector<SInt16> columns = SizesOf(Grid().columnSizes), rows = SizesOf(Grid().rowSizes);
  nbtable::FormatSession s;
  ASSERT_EQ(nbtable::FormatBegin(&s, grid_), kOMDone);
  EXPECT_EQ(s.presetIndex, 1);
  /* The current preset again changes nothing; another one is pending. */
  EXPECT_FALSE(nbtable::FormatChoosePreset(&s, 1));
  EXPECT_FALSE(s.changed);
  ASSERT_TRUE(nbtable::FormatChoosePreset(&s, 3));
  nbtable::FormatTake(&s, s.edited, true);
  EXPECT_TRUE(s.pending);
  nbtable::FormatValues v = s.edited;
  v.transposed = 1;
  v.factor = 2.0f;
  nbtable::FormatTake(&s, v, false);
  Seen().frameCodes.clear();
  ASSERT_EQ(nbtable::FormatApply(&s), kOMDone);
  EXPECT_FALSE(s.pending);
  EXPECT_EQ(GridRules(), kFullGrid);
  EXPECT_EQ(Grid().transposed, 1);
  /* Measured afresh across: body rows now run across, at twice the height. */
  const std::vector<SInt16> heights = SizesOf(Grid().columnSizes);
  ASSERT_EQ(heights.size(), columns.size());
  EXPECT_EQ(heights[1], 2 * rows[1]);
  EXPECT_NE(std::find(Seen().frameCodes.begin(), Seen().frameCodes.end(), kDisplayPlaceNotes),
            Seen().frameCodes.end());

  UInt8 result = 9, cancelled = 9;
  ASSERT_EQ(nbtable::FormatFinish(&s, false, &result, &cancelled), kOMDone);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(GridRules(), kUnderLabels);
  EXPECT_EQ(Grid().transposed, 0);
  EXPECT_EQ(Grid().rowHeightFactor, 1.0f);
  EXPECT_EQ(SizesOf(Grid().columnSizes), columns);
  EXPECT_EQ(SizesOf(Grid().rowSizes), rows);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(TableFormat, OKWithoutAnEditLeavesNoUndoAndOKAfterAnEditLeavesOne) {
  LaidOutGrid();
  nbtable::FormatSession s;
  ASSERT_EQ(nbtable::FormatBegin(&s, grid_), kOMDone);
  nbtable::FormatTake(&s, s.edited, false);  // the first read of the items
  EXPECT_FALSE(s.changed);
  UInt8 result = 9, cancelled = 9;
  ASSERT_EQ(nbtable::FormatFinish(&s, true, &result, &cancelled), kOMDone);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
  EXPECT_EQ(DocumentTransaction(document_), 0u);

  /* Pending edits are applied by OK itself. */
  ASSERT_EQ(nbtable::FormatBegin(&s, grid_), kOMDone);
  ASSERT_TRUE(nbtable::FormatChoosePreset(&s, 2));
  nbtable::FormatTake(&s, s.edited, true);
  ASSERT_EQ(nbtable::FormatFinish(&s, true, &result, &cancelled), kOMDone);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GridRules(), kNoLines);
  const ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(GridRules(), kUnderLabels);
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(TableFormat, CustomRulesAreNoPresetAndCancelWithoutEditsUndoesNothing) {
  LaidOutGrid();
  nbtable::FormatSession s;
  ASSERT_EQ(nbtable::FormatBegin(&s, grid_), kOMDone);
  const Rules custom = {2, 0, 0, 2};
  nbtable::FormatTakeCustomRules(&s, custom.data());
  EXPECT_EQ(s.presetIndex, s.presetCount + 1);
  /* Every preset differs from the custom rules, the first included. */
  EXPECT_TRUE(nbtable::FormatChoosePreset(&s, 1));
  UInt8 result = 0, cancelled = 0;
  ASSERT_EQ(nbtable::FormatFinish(&s, false, &result, &cancelled), kOMDone);
  EXPECT_EQ(cancelled, 1);  // a transaction was open
  EXPECT_EQ(GridRules(), kUnderLabels);
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

/* ---- The rules control ---- */

/* A 270 x 190 control: the schematic runs from (14, 14) to (255, 175),
   thirds at x 94 and 174 and y 67 and 121. */
constexpr Rect kControl{0, 0, 190, 270};

struct ClickCase {
  const char* what;
  Point at;
  std::vector<int> bytes;  // the rules collected, in byte order
};

TEST(TableRulesControl, ClicksCollectEveryRuleNearThePoint) {
  const ClickCase cases[] = {
      {"body between rows", At(200, 121), {6}},
      {"label band's top edge", At(50, 14), {0}},
      {"corner of the label band and the body", At(94, 67), {1, 5, 9, 13}},
      {"outside every line", At(130, 95), {}},
      {"just within 4 pixels", At(200, 125), {6}},
  };
  for (const ClickCase& c : cases) {
    nbtable::RuleHit hits[kTableRuleCount];
    const SInt16 n = nbtable::RulesAt(kControl, c.at, hits);
    std::vector<int> bytes;
    for (SInt16 i = 0; i < n; ++i) bytes.push_back(nbtable::RuleByteOf(hits[i]));
    EXPECT_EQ(bytes, c.bytes) << c.what;
  }
}

TEST(TableRulesControl, ASingleClickCyclesByTheFirstRuleAndADoubleClickSpreadsItsKind) {
  struct Case {
    const char* what;
    Rules before;
    std::vector<nbtable::RuleHit> hits;
    UInt8 chosen;
    bool twice;
    Rules after;
  } cases[] = {
      {"none becomes the chosen kind", kNoLines, {{0, 1, 2}}, 2, false, {0, 0, 0, 0, 0, 0, 2}},
      {"the chosen kind becomes none", {0, 0, 0, 0, 0, 0, 2}, {{0, 1, 2}}, 2, false, kNoLines},
      {"another kind becomes the chosen one", {0, 0, 0, 0, 0, 0, 1}, {{0, 1, 2}}, 2, false, {0, 0, 0, 0, 0, 0, 2}},
      {"overlapping rules follow the first", {0, 2, 0, 0, 0, 0}, {{0, 0, 1}, {0, 1, 1}}, 2, false, kNoLines},
      {"double click between body rows", {0, 0, 0, 0, 0, 0, 2}, {{0, 1, 2}}, 1, true,
       {0, 0, 0, 0, 0, 2, 2, 2, 0, 0, 0, 0, 0, 2, 2, 2}},
      {"double click on the label band's inner rule", {0, 1}, {{0, 0, 1}}, 1, true,
       {0, 1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 1}},
      {"double click on the outer frame", {2}, {{0, 0, 0}}, 1, true, {2, 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2}},
  };
  for (Case& c : cases) {
    Rules r = c.before;
    nbtable::RulesClick(r.data(), c.hits.data(), SInt16(c.hits.size()), c.chosen, c.twice);
    EXPECT_EQ(r, c.after) << c.what;
  }
  EXPECT_TRUE(nbtable::IsDoubleClickAt(At(10, 10), At(13, 7), 100, 100 + GetDblTime()));
  EXPECT_FALSE(nbtable::IsDoubleClickAt(At(10, 10), At(14, 10), 100, 101));
  EXPECT_FALSE(nbtable::IsDoubleClickAt(At(10, 10), At(10, 10), 100, 101 + GetDblTime()));
}

TEST(TableRulesControl, DrawsEachKindAtItsPositionAndTicksInGray) {
  GrafPtr port = nbtest::NewTestPort(280, 200);
  const Rules rules = {0, 1, 0, 0, 0, 0, 2};  // label band after the labels: single; body between rows: double
  nbtable::DrawRulesControl(kControl, rules.data());
  const auto black = [&](SInt16 h, SInt16 v) { return (nbtest::PortPixel(port, h, v) & 0xFFFFFF) == 0; };
  EXPECT_TRUE(black(50, 67));    // single line across the label band at one third
  EXPECT_FALSE(black(50, 14));   // kind 0: nothing at the top edge
  EXPECT_TRUE(black(200, 120));  // double: one pixel above
  EXPECT_TRUE(black(200, 122));  // and one below
  EXPECT_FALSE(black(200, 121)); // but not on the position
  /* The gray tick left of the label band's rule at one third: ink, but
     not solid. */
  int ink = 0;
  for (SInt16 h = 6; h <= 12; ++h) ink += nbtest::PortPixel(port, h, 67) != nbtest::PortPixel(port, 2, 2) ? 1 : 0;
  EXPECT_GT(ink, 0);
  EXPECT_LT(ink, 7);
  nbtest::DisposeTestPort(port);
}

/* ---- Class defaults across a restart ---- */

class TableDefaultsStart : public preftest::PreferencesTest {};

TEST_F(TableDefaultsStart, DefaultsChangedByTheDialogAreReadAtTheNextStart) {
  ASSERT_EQ(Start(), kOMDone);
  Handle defaults = SpreadSheetClassDefaults();
  ASSERT_NE(defaults, nullptr);
  const nbtable::FormatValues built = nbtable::DefaultsValues(reinterpret_cast<const UInt8*>(*defaults));
  EXPECT_EQ(built.digits, 3);
  EXPECT_EQ(built.factor, 1.0f);

  nbtable::DefaultsSession s;
  nbtable::DefaultsBegin(&s, defaults);
  nbtable::DefaultsTake(&s, nbtable::FormatValues{4, 5, 1, 1.5f, 0});
  std::memcpy(s.defaults + kDefaultsRules, kFullGrid.data(), kTableRuleCount);
  ASSERT_EQ(nbtable::DefaultsFinish(&s, defaults, true), kOMDone);
  /* New grids take the new defaults at once. */
  ObjectID grid = OMNewObject(kTSpreadSheetClass, 0);
  ASSERT_NE(grid, 0u);
  EXPECT_EQ(SpreadSheetOf(OMGetObjectData(grid))->rowHeightFactor, 1.5f);
  OMDisposeObject(&grid);
  Quit();

  ASSERT_EQ(Start(), kOMDone);
  defaults = SpreadSheetClassDefaults();
  ASSERT_NE(defaults, nullptr);
  const UInt8* d = reinterpret_cast<const UInt8*>(*defaults);
  const nbtable::FormatValues read = nbtable::DefaultsValues(d);
  EXPECT_EQ(read.flavour, 4);
  EXPECT_EQ(read.digits, 5);
  EXPECT_EQ(read.alternate, 1);
  EXPECT_EQ(read.factor, 1.5f);
  EXPECT_EQ(std::memcmp(d + kDefaultsRules, kFullGrid.data(), kTableRuleCount), 0);
  EXPECT_EQ(nble::GetU32(d), kSpreadSheetDefaultsVersion);

  /* Cancel changes nothing. */
  nbtable::DefaultsBegin(&s, defaults);
  nbtable::DefaultsTake(&s, nbtable::FormatValues{0, 1, 0, 3.0f, 0});
  ASSERT_EQ(nbtable::DefaultsFinish(&s, defaults, false), kOMDone);
  EXPECT_EQ(nbtable::DefaultsValues(reinterpret_cast<const UInt8*>(*defaults)).digits, 5);
}

}  // namespace
}  // namespace graphtest
