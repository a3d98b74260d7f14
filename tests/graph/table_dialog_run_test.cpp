/*
** The table dialogs run from the program's own templates, as a user works
** them: the format dialog's Apply, Cancel and OK on a grid (with the
** custom rules dialog opened from the presets pop-up), the table's format
** command with its grid selected alone, with others or not at all, and
** the grid class's preferences topic, whose OK changes the defaults of new
** grids and stores them for the next start.
*/
#include <cstring>
#include <functional>
#include <vector>

#include "display_objects.h"
#include "graph/table_dialog_internal.h"
#include "om_documents.h"
#include "platform/memory/memory.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "string_store.h"
#include "tests/ui/program_dialog_fixture.h"
#include "dialogs/dialog_internal.h"

namespace {

using nbtest::PStr;

// Only eight values are given; the remaining bytes of the array are zero, and the comparisons over
// kTableRuleCount rely on that.
constexpr UInt8 kUnderLabels[kTableRuleCount] = {1, 1, 0, 1, 1, 1, 0, 1};
constexpr UInt8 kFullGrid[kTableRuleCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

class TableDialogs : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    /* Read again now that the program's presets are open, as at a start. */
    Restart();
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_NE(document_, 0u);
    grid_ = OMNewObject(kTSpreadSheetClass, document_);
    ASSERT_NE(grid_, 0u);
  }
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ProgramDialogs::TearDown();
  }
  // Sends the class its initialize message a second time, which makes it read presets and stored
  // defaults again without leaving the program.
  static void Restart() {
    OMClassInitMessage m{};
    m.header.code = kOMClassInitialize;
    ASSERT_EQ(OMSendMessageToClass(&m.header, kTSpreadSheetClass), kOMDone);
  }
  /* What a user's choice in a pop-up does: the value, then the item hit. */
  void Choose(ObjectID d, SInt16 item, SInt16 entry) {
    ASSERT_EQ(DlgSetPopUp(d, item, entry), kOMDone);
    CmdoDialogRecord* r = DialogRecordOf(d);
    ASSERT_NE(r, nullptr);
    // Setting the value alone does not tell the dialog, so its handler is called here as for a hit
    // on the item.
    r->handler(kCmdoItemHit, item, State(d), d);
  }
  SpreadSheetRecord& Grid() const { return *SpreadSheetOf(OMGetObjectData(grid_)); }
  // The dialog runs to its end inside OMSendMessage, so Script must be called first. The answer is
  // 0 after OK and 1 after Cancel.
  UInt8 Format() {
    ItemByteMessage m{};
    m.header.target = grid_;
    m.header.code = kItemOptions;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  // Gives 0 when the document has no step to undo, since t keeps its starting value then.
  ObjectID Undoable() {
    ObjectID t = 0;
    GetDocumentsTransaction(document_, &t);
    return t;
  }

  ObjectID document_ = 0, grid_ = 0;
};

TEST_F(TableDialogs, ApplyShowsAtOnceAndCancelRestoresTheGridWithNothingToUndo) {
  ASSERT_EQ(std::memcmp(Grid().rules, kUnderLabels, kTableRuleCount), 0);
  bool checked = false;
  // Each function is one step of the user. A press is checked in the step after it, when the
  // dialog has dealt with it: Transposed enables Apply, and Apply changes the grid and is disabled
  // again.
  Script({[&](ObjectID d) {
            EXPECT_EQ(DlgGetEnableState(State(d), nbtable::kApplyItem), 0);
            EXPECT_EQ(DlgGetPopUp(State(d), nbtable::kPresetsItem), 1);
            // Entries start at 1 and digits at 0, so entry 4 stands for 3 digits, and entry 6
            // further down for 5.
            EXPECT_EQ(DlgGetPopUp(State(d), nbtable::kDigitsItem), 4);  // "3"
            EXPECT_EQ(CountMItems((*State(d))->items[nbtable::kFlavourItem - 1].menu), 6);
            Press(d, nbtable::kTransposedItem);
          },
          [&](ObjectID d) {
            EXPECT_EQ(DlgGetEnableState(State(d), nbtable::kApplyItem), 1);
            Press(d, nbtable::kApplyItem);
          },
          [&](ObjectID d) {
            checked = true;
            EXPECT_EQ(Grid().transposed, 1);
            EXPECT_EQ(DlgGetEnableState(State(d), nbtable::kApplyItem), 0);
            Press(d, nbtable::kCancelItem);
          }});
  EXPECT_EQ(Format(), 1);  // cancelled
  // Shows that the script got as far as its last step; without it the checks inside could be
  // skipped unnoticed.
  EXPECT_TRUE(checked);
  EXPECT_EQ(Grid().transposed, 0);
  EXPECT_EQ(Undoable(), 0u);

  /* OK without an edit adds nothing to the undo history either. */
  Script({[&](ObjectID) { Type("\r"); }});
  EXPECT_EQ(Format(), 0);
  EXPECT_EQ(Undoable(), 0u);
  // Looks beyond the document's history: no transaction may be left on top either.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);
}

TEST_F(TableDialogs, APresetAndTheFactorTakeEffectOnOKAsOneUndoableStep) {
  Script({[&](ObjectID d) {
    TypeInto(d, nbtable::kFactorItem, "1.5");
    Choose(d, nbtable::kPresetsItem, 4);  // full grid
    Type("\r");
  }});
  EXPECT_EQ(Format(), 0);
  EXPECT_EQ(std::memcmp(Grid().rules, kFullGrid, kTableRuleCount), 0);
  EXPECT_EQ(Grid().rowHeightFactor, 1.5f);
  const ObjectID t = Undoable();
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // A single undo must take back both the rules and the factor, which proves that OK put them into
  // one transaction.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(std::memcmp(Grid().rules, kUnderLabels, kTableRuleCount), 0);
  EXPECT_EQ(Grid().rowHeightFactor, 1.0f);
  // The undo hands back a redo transaction, which the test has to dispose of itself.
  if (redo != 0) OMDisposeObject(&redo);
}

TEST_F(TableDialogs, TheLastPresetEntryOpensTheCustomRulesWhoseClickTogglesARule) {
  SInt16 shown = 0;
  Script({[&](ObjectID d) {
            /* The custom rules dialog runs within this step: the steps
               that follow are its user's. */
            AppendTaskToQueue(stepper_, 0);
            // Entry 5 follows the four presets. Choose comes back only when the rules dialog has
            // closed, so the stepper is queued again first; otherwise nobody would work the inner
            // dialog.
            Choose(d, nbtable::kPresetsItem, 5);
          },
          [&](ObjectID rules) {
            /* A click on the body rule between rows: none becomes single. */
            const Rect line = nbtable::RuleLine(ItemRect(rules, nbtable::kRulesControlItem), {0, 1, 2});
            // The line runs across, so its top gives the height of the click, and 10 pixels in
            // from its left end keeps clear of the rules that meet it there.
            ClickAt(rules, Point{line.top, SInt16(line.left + 10)});
          },
          [&](ObjectID) { Type("\r"); },
          [&](ObjectID d) {
            // Read once the rules dialog is closed and the format dialog has control again.
            shown = DlgGetPopUp(State(d), nbtable::kPresetsItem);
            Type("\r");
          }});
  Format();
  EXPECT_EQ(shown, 5);  // custom rules match no preset
  UInt8 expected[kTableRuleCount];
  std::memcpy(expected, kUnderLabels, kTableRuleCount);
  // The rule {0, 1, 2} is byte 1 * 4 + 2 = 6, which kUnderLabels leaves at 0.
  expected[6] = 1;
  EXPECT_EQ(std::memcmp(Grid().rules, expected, kTableRuleCount), 0);
  EXPECT_NE(Undoable(), 0u);
}

TEST_F(TableDialogs, ThePreferencesTopicChangesTheDefaultsOfNewGridsAndStoresThem) {
  StringStore store = SSCreate();
  ASSERT_NE(store, nullptr);
  OMPreferencePanelsMessage list{};
  list.header.code = kOMListPreferencePanels;
  list.store = store;
  ASSERT_EQ(OMSendMessageToClass(&list.header, kTSpreadSheetClass), kOMDone);
  ASSERT_EQ(list.count, 1);
  ASSERT_NE(list.names, nullptr);
  Str255 topic;
  // The names handle holds references into the store, not text, so the name must be fetched before
  // the store is disposed of.
  SSGetString(store, *reinterpret_cast<UInt32*>(*list.names), topic);
  EXPECT_EQ(nbtest::Text(topic), "Tables");
  DisposeHandle(list.names);
  SSDispose(&store);

  // Scripted ahead of the message that shows the panel, because the dialog runs within that
  // message.
  Script({[&](ObjectID d) {
    TypeInto(d, nbtable::kFactorItem, "2");
    Choose(d, nbtable::kDigitsItem, 6);  // "5"
    Choose(d, nbtable::kPresetsItem, 4);
    Type("\r");
  }});
  OMShowPreferencePanelMessage show{};
  show.header.code = kOMShowPreferencePanel;
  // Panels count from 1, and the list above gave just one.
  show.panel = 1;
  ASSERT_EQ(OMSendMessageToClass(&show.header, kTSpreadSheetClass), kOMDone);

  const std::string stored = StoredPreference("SPSH");
  ASSERT_EQ(stored.size(), kSpreadSheetDefaultsSize);
  EXPECT_TRUE(NamedPreferenceIsSound(stored.data(), UInt32(stored.size()), kSpreadSheetDefaultsVersion));
  /* The next start reads what was stored. */
  Restart();
  const UInt8* d = reinterpret_cast<const UInt8*>(*SpreadSheetClassDefaults());
  // The defaults read back must match the stored preference byte for byte, not just in the fields
  // checked below.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), kSpreadSheetDefaultsSize), stored);
  const nbtable::FormatValues v = nbtable::DefaultsValues(d);
  EXPECT_EQ(v.factor, 2.0f);
  EXPECT_EQ(v.digits, 5);
  EXPECT_EQ(std::memcmp(d + kDefaultsRules, kFullGrid, kTableRuleCount), 0);
  /* Existing grids keep theirs; new ones take the new defaults. */
  EXPECT_EQ(Grid().rowHeightFactor, 1.0f);
  // The factor is taken over when a grid is created: this one gets 2, while the fixture's grid,
  // made before, stays at 1.
  ObjectID fresh = OMNewObject(kTSpreadSheetClass, document_);
  ASSERT_NE(fresh, 0u);
  EXPECT_EQ(SpreadSheetOf(OMGetObjectData(fresh))->rowHeightFactor, 2.0f);
  OMDisposeObject(&fresh);
}


TEST_F(TableDialogs, TheTablesFormatCommandRunsTheDialogOnlyForItsSelectedGrid) {
  ObjectID table = OMNewObject(kTTableClass, document_);
  ASSERT_NE(table, 0u);
  DisplaySourceMessage create{};
  create.header.target = table;
  create.header.code = kDisplayObjectCreateInnard;
  create.innardClass = kTSpreadSheetClass;
  ASSERT_EQ(OMSendMessage(&create.header), kOMDone);
  // The innard just created is the first and only entry of the table's list; this is the grid the
  // command looks for in the selection.
  const ObjectID grid = ObjectID(reinterpret_cast<ObjectID*>(*reinterpret_cast<DisplayObjectRecord*>(
      *OMGetObjectData(table))->innards)[0]);
  // Writes the selection straight into the table's record, replacing the old handle. An empty list
  // gives a handle of size zero, not a null one.
  const auto select = [&](std::vector<ObjectID> parts) {
    Handle& selected = reinterpret_cast<DisplayObjectRecord*>(*OMGetObjectData(table))->composite.selected;
    if (selected != nullptr) DisposeHandle(selected);
    selected = NewHandle(Size(parts.size() * sizeof(ObjectID)));
    if (!parts.empty()) std::memcpy(*selected, parts.data(), parts.size() * sizeof(ObjectID));
  };
  // Like Format(), but the message goes to the table, which decides whether its grid's dialog is
  // run.
  const auto format = [&]() {
    ItemByteMessage m{};
    m.header.target = table;
    m.header.code = kItemOptions;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  };
  // The table's own ID serves as the other selected item. With two items selected the dialog still
  // runs, and the alert comes only after OK: Cancel answers 1 and shows none.
  struct Case {
    const char* what;
    std::vector<ObjectID> selected;
    std::vector<std::function<void(ObjectID)>> user;
    UInt8 answer;
    std::string alert;
  } cases[] = {
      {"the grid not selected", {}, {}, 0, "Select the table's cells first to format them."},
      {"the grid with another item, cancelled", {grid, table}, {[&](ObjectID) { Type("\x1B"); }}, 1, ""},
      {"the grid with another item, OK", {grid, table}, {[&](ObjectID) { Type("\r"); }}, 0,
       "Select only the table's cells to format them."},
      {"the grid alone, OK", {grid}, {[&](ObjectID) { Type("\r"); }}, 0, ""},
  };
  for (Case& c : cases) {
    select(c.selected);
    const int alerts = nbtest::AlertCount();
    // A hint left by an earlier case would otherwise count as this one's message.
    ForgetHint();
    Script(c.user);
    EXPECT_EQ(format(), c.answer) << c.what;
    // The message may come as an alert or as a hint, and either one counts.
    const bool alerted = nbtest::AlertCount() != alerts || !ShownHint().empty();
    EXPECT_EQ(alerted, !c.alert.empty()) << c.what;
    if (!c.alert.empty() && alerted) {
      const std::string shown = nbtest::AlertCount() != alerts ? nbtest::LastAlert().text : ShownHint();
      EXPECT_NE(shown.find(c.alert), std::string::npos) << c.what << ": " << shown;
    }
  }
  select({});
  OMDisposeObject(&table);
}

}  // namespace
