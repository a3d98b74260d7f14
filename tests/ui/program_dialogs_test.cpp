// The program's own dialogs run from the program's resource file and driven
// by scripted clicks and keys: the text import and export options, the
// Preferences list of the classes' panels and the application's panel, the
// naming of a new compact, and the "do not ask again" answer of the check
// before saving over an older document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "application_object.h"
#include "data_access.h"
#include "data_column.h"
#include "list_control.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "program_dialogs.h"
#include "shell/resource_byte_order.h"
#include "string_store.h"
#include "view_set.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "tests/ui/dialog_fixture.h"
#include "tests/ui/program_dialog_fixture.h"
#include "text_transfer.h"
#include "variables.h"

namespace {

using nbtest::DialogTest;
using nbtest::ProgramDialogs;
using nbtest::PStr;

/* A class with settings panels: 225 answers two named panels, 226 notes
   the panel asked for. */
std::vector<UInt16> gPanelsShown;
// What PanelClass answers when asked for its panels. Any value but kOMDone is returned before
// names are made.
OMStatus gPanelAnswer = kOMDone;
// The number of panels the class claims to have, which may differ from the two names it really
// hands over.
SInt16 gClaimedCount = 2;

OMStatus PanelClass(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: OMArgs<OMClassInitMessage>(m).offersPreferences = 1; return kOMDone;
    case kOMClassDispose: return kOMDone;
    case kOMListPreferencePanels: {
      auto& a = OMArgs<OMPreferencePanelsMessage>(m);
      if (gPanelAnswer != kOMDone) return gPanelAnswer;
      // The names go into the store of the asker, who gets their references. Beta comes first on
      // purpose: the order differs from the sorted one, and Alpha is panel number 2.
      const UInt32 names[2] = {SSNewPString(a.store, PStr("Beta settings").bytes),
                               SSNewPString(a.store, PStr("Alpha settings").bytes)};
      // The handle holds two names whatever the count says, so a claim of 40 can be recognized
      // only by the handle's size.
      a.names = NewHandle(sizeof names);
      std::memcpy(*a.names, names, sizeof names);
      a.count = gClaimedCount;
      return kOMDone;
    }
    case kOMShowPreferencePanel:
      // Notes the panel number so that a test can tell which panel was opened, and that none was.
      gPanelsShown.push_back(OMArgs<OMShowPreferencePanelMessage>(m).panel);
      return kOMDone;
    default: return kOMNotHandled;
  }
}

// --- Text import and export options -------------------------------------

TEST_F(ProgramDialogs, ImportOptionsTakeTheChoicesOnlyOnOK) {
  TextImportOptions o{};
  // Two options start switched on: one is clicked off in the dialog, the other has no item there
  // and must survive.
  o.textsNotLevels = 1;
  o.namesLine = 1;
  Script({[&](ObjectID d) {
            // Boxes 7 and 8 go with the fields typed into by the next steps, values per row in 10
            // and the extra delimiter in 9.
            for (SInt16 box : {5, 7, 8, 11, 12, 13}) Press(d, box); /* 12 goes off */
          },
          [&](ObjectID d) { TypeInto(d, 10, "4"); },
          [&](ObjectID d) {
            TypeInto(d, 9, ";x");
            // Return stands for the OK button.
            Type("\r");
          }});
  ASSERT_EQ(RunTextImportOptionsDialog(&o), noErr);
  EXPECT_EQ(o.spaceDelimits, 1);
  EXPECT_EQ(o.commaDelimits, 0);
  EXPECT_EQ(o.fixedCount, 1);
  EXPECT_EQ(o.valuesPerRow, 4);
  EXPECT_EQ(o.extraDelimiter, ';'); /* the first character of the field */
  EXPECT_EQ(o.numbersAsLevels, 1);
  EXPECT_EQ(o.textsNotLevels, 0);
  EXPECT_EQ(o.strictTyping, 1);
  EXPECT_EQ(o.namesLine, 1); /* not in the dialog: kept */

  // The dialog shows the options it is given; Cancel leaves them alone.
  const TextImportOptions before = o;
  bool shown = false;
  Script({[&](ObjectID d) {
    CmdoDialogState s = State(d);
    shown = DlgGetCheckBox(s, 5) && DlgGetCheckBox(s, 7) && !DlgGetCheckBox(s, 6) && Text(d, 10) == "4" &&
            Text(d, 9) == ";" && DlgGetEnableState(s, 9) && DlgGetEnableState(s, 10);
    // Changes a box before cancelling, so that there is something to be thrown away.
    Press(d, 5);
    Press(d, 2);
  }});
  EXPECT_EQ(RunTextImportOptionsDialog(&o), kTextTransferStopped);
  EXPECT_TRUE(shown);
  EXPECT_EQ(std::memcmp(&o, &before, sizeof o), 0);
}

TEST_F(ProgramDialogs, ImportOptionsRefuseAValuesPerRowThatIsNoWholeNumber) {
  // A minus sign is accepted. Empty text, a fraction and letters are not, and neither is
  // 99999999999, which exceeds any 32-bit integer.
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {{"12", true}, {"-3", true}, {"", false}, {"2.5", false}, {"abc", false}, {"99999999999", false}};
  for (const auto& c : cases) {
    TextImportOptions o{};
    // A value that none of the cases types, so an unchanged option can be told from a stored one.
    o.valuesPerRow = 7;
    int alertsBefore = nbtest::AlertCount();
    bool stayed = false;
    // For a refused text, Return brings the alert and the dialog stays open, so the third step
    // finds it and cancels. For an accepted text, Return already ends the dialog.
    Script({[&](ObjectID d) { Press(d, 7); },
            [&](ObjectID d) {
              TypeInto(d, 10, c.typed);
              Type("\r");
            },
            [&](ObjectID d) {
              // Having 13 items identifies the options dialog as the one still running.
              stayed = d != 0 && (*State(d))->itemCount == 13;
              Press(d, 2);
            }});
    const OSErr status = RunTextImportOptionsDialog(&o);
    if (c.accepted) {
      EXPECT_EQ(status, noErr) << c.typed;
      EXPECT_EQ(o.valuesPerRow, std::stoi(c.typed)) << c.typed;
      EXPECT_EQ(nbtest::AlertCount(), alertsBefore) << c.typed;
    } else {
      EXPECT_EQ(status, kTextTransferStopped) << c.typed;
      EXPECT_TRUE(stayed) << c.typed;
      ASSERT_EQ(nbtest::AlertCount(), alertsBefore + 1) << c.typed;
      EXPECT_EQ(nbtest::LastAlert().id, 600);
      EXPECT_EQ(nbtest::LastAlert().kind, 's');
      EXPECT_EQ(nbtest::LastAlert().text, "Please type a whole number of values per row.");
      EXPECT_EQ(o.valuesPerRow, 7) << c.typed;
    }
    // With an accepted value the third step can be left over; dropping it keeps it out of whatever
    // runs next.
    Steps().clear();
  }
}

TEST_F(ProgramDialogs, ExportOptionsFollowTheRadiosAndNeedTheOwnCharacter) {
  TextExportOptions o{};
  o.lineEnd = kExportLineEndCRLF;
  o.namesLine = 1;
  const int alertsBefore = nbtest::AlertCount();
  Script({[&](ObjectID d) {
            // Return with the field empty must raise the alert and keep the dialog open, or the
            // second step would have no field to type into.
            Press(d, 8); /* own character, left empty */
            Type("\r");
          },
          [&](ObjectID d) {
            TypeInto(d, 9, "|");
            // The three clicks turn the names line off and the level numbers on, and move the line
            // end from CRLF to CR. Wrapping is not touched and stays 0.
            for (SInt16 item : {10, 12, 14}) Press(d, item);
          },
          [&](ObjectID) { Type("\r"); }});
  ASSERT_EQ(RunTextExportOptionsDialog(&o), noErr);
  // One alert in all: the second Return, with a character in the field, passes without another.
  ASSERT_EQ(nbtest::AlertCount(), alertsBefore + 1);
  EXPECT_EQ(nbtest::LastAlert().text, "Please type the character that separates the values.");
  EXPECT_EQ(UInt32(o.separator), UInt32(kExportSeparatorOwn));
  EXPECT_EQ(o.ownSeparator, '|');
  EXPECT_EQ(o.namesLine, 0);
  EXPECT_EQ(o.wrapTexts, 0);
  EXPECT_EQ(o.levelNumbers, 1);
  EXPECT_EQ(UInt32(o.lineEnd), UInt32(kExportLineEndCR));

  // Another separator kind drops the own character.
  Script({[&](ObjectID d) {
    EXPECT_TRUE(DlgGetRadioButton(State(d), 8));
    EXPECT_EQ(Text(d, 9), "|");
    // The field still shows the old character when another radio is chosen, yet the stored one
    // must become 0.
    Press(d, 6);
    Type("\r");
  }});
  ASSERT_EQ(RunTextExportOptionsDialog(&o), noErr);
  EXPECT_EQ(UInt32(o.separator), UInt32(kExportSeparatorCommaSpace));
  EXPECT_EQ(o.ownSeparator, 0);
}

// The data layer's commands run the dialogs over the program-wide options;
// a cancelled dialog ends them with 5 and leaves the options as they were.
TEST_F(ProgramDialogs, TheCommandsKeepTheirOptionsUnlessConfirmed) {
  // These options belong to the whole program and outlive a test, so they are set to their
  // defaults first.
  InitTextImportOptions();
  InitTextExportOptions();
  Script({[&](ObjectID d) {
    Press(d, 6);
    Press(d, 2);
  }});
  // There is no data set 0, but the dialog comes first, so Cancel is what gets reported. When the
  // dialog is confirmed below, the same call gets as far as paramErr.
  EXPECT_EQ(ImportTextFile(0), kTextTransferStopped);
  TextImportOptions in{};
  GetTextImportOptions(&in);
  EXPECT_EQ(in.commaDelimits, 0);

  // Confirmed, the options stay for the next run even though this one had
  // no data set to import into.
  Script({[&](ObjectID d) {
    Press(d, 6);
    Type("\r");
  }});
  EXPECT_EQ(ImportTextFile(0), paramErr);
  GetTextImportOptions(&in);
  EXPECT_EQ(in.commaDelimits, 1);

  Script({[&](ObjectID d) {
    Press(d, 7);
    Press(d, 2);
  }});
  EXPECT_EQ(ExportDataSetAsText(0, 0), kTextTransferStopped);
  TextExportOptions out{};
  GetTextExportOptions(&out);
  // Item 7 was clicked before Cancel, and the separator is still the tab.
  EXPECT_EQ(UInt32(out.separator), UInt32(kExportSeparatorTab));
}

// --- Preferences ----------------------------------------------------------

class PreferencePanels : public ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    // The globals are shared by the tests, so they are put back before each one.
    gPanelsShown.clear();
    gPanelAnswer = kOMDone;
    gClaimedCount = 2;
    panelClass_ = OMAddClass(registry_, PanelClass, 0, 'TPnl', PStr("Panel owner").bytes);
    // The initialize message is where PanelClass declares that it offers preferences, so this has
    // to happen before the dialog opens.
    ASSERT_EQ(OMInitializeClass(panelClass_), kOMDone);
  }
  // Item 3 of the Preferences dialog is the list of panels.
  static std::vector<std::string> Lines(ObjectID d) { return ListLines(d, 3); }
  // Gives the line number counted from 1, or 0 when no line has that text; of equal names the
  // first one counts.
  static SInt16 LineOf(ObjectID d, const std::string& text) {
    const auto lines = Lines(d);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == text) return SInt16(i + 1);
    }
    return 0;
  }
  ClassID panelClass_ = 0;
};

TEST_F(PreferencePanels, ListsThePanelsSortedAndShowsTheChosenOne) {
  std::vector<std::string> lines;
  ClassID selectedClass = 0;
  bool listCameBack = false;
  Script({[&](ObjectID d) {
            lines = Lines(d);
            // Several classes may share a name, so the selected line is
            // known by the topic behind it.
            ListRecord* list = GetItemListPtr(State(d), 3);
            const auto* topics = reinterpret_cast<const StringList*>(ListGetClientRef(list));
            StringListEntry topic{};
            // The lookup can fail, for instance with nothing selected; selectedClass then stays 0
            // and the check after the run fails.
            if (StringListEntryAt(topics, ListFirstSelected(list), &topic)) selectedClass = topic.classID;
            // Sets the line directly instead of clicking it; the press on item 1 then opens its
            // panel.
            SetListSelection(GetItemListPtr(State(d), 3), LineOf(d, "Alpha settings"));
            Press(d, 1);
          },
          [&](ObjectID d) {
            // This step needs a running dialog after the panel was shown, which is how the return
            // of the list is seen.
            listCameBack = !gPanelsShown.empty() && d != 0;
            Press(d, 2);
          }});
  ASSERT_EQ(PreferencesDialog(), noErr);
  // Alpha is the class's second panel; the list came back after it.
  EXPECT_EQ(gPanelsShown, std::vector<UInt16>{2});
  EXPECT_TRUE(listCameBack);
  // With no window in front, the application's panel is selected first.
  EXPECT_EQ(selectedClass, ClassID(kTApplicationClass));
  // Sorted by name, not in the order the class gave them.
  const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
  EXPECT_LT(at("Alpha settings"), at("Beta settings"));
  // A name that is missing gives the position lines.size(). Together the two checks put Alpha
  // before Beta and Beta before the end, so both names are known to be there.
  EXPECT_LT(at("Beta settings"), std::ptrdiff_t(lines.size()));
}

TEST_F(PreferencePanels, ClassesThatFailOrOverclaimAddOnlyWhatTheyHold) {
  // A class that does not handle the request adds no line, and a count of -1 adds none either. A
  // count of 40 adds the two names that exist.
  const struct {
    OMStatus answer;
    SInt16 claimed;
    int expected;
  } cases[] = {{kOMDone, 2, 2}, {kOMNotHandled, 2, 0}, {kOMDone, 40, 2}, {kOMDone, -1, 0}};
  for (const auto& c : cases) {
    gPanelAnswer = c.answer;
    gClaimedCount = c.claimed;
    int found = 0;
    Script({[&](ObjectID d) {
      // Counts how many of the two names have a line, 0 to 2.
      found = (LineOf(d, "Alpha settings") != 0) + (LineOf(d, "Beta settings") != 0);
      Press(d, 2);
    }});
    EXPECT_EQ(PreferencesDialog(), noErr);
    EXPECT_EQ(found, c.expected) << c.answer << " " << c.claimed;
    // Cancelling the list must not open a panel.
    EXPECT_TRUE(gPanelsShown.empty());
  }
}

TEST_F(ProgramDialogs, ApplicationPanelWritesASealedRecordOnlyOnOK) {
  const AppPreferences before = CurrentAppPreferences();
  // This option starts switched on, so that clicking it off below makes a visible change.
  EXPECT_EQ(before.options[2], 1);
  Script({[&](ObjectID d) { Press(d, 2); }});
  // Opens the panel the way the Preferences list does, by a message to the class. A cancelled
  // panel still counts as handled.
  OMMessage show{0, 0, 0, nullptr, kOMShowPreferencePanel};
  EXPECT_EQ(OMSendMessageToClass(&show, kTApplicationClass), kOMDone);
  // An empty answer here means that no record was stored.
  EXPECT_EQ(StoredPreference("APPL"), "");

  bool sizeShown = false;
  Script({[&](ObjectID d) {
            sizeShown = Text(d, 5) == std::to_string(before.size);
            // Typing is a step of its own before Return, which gives the clicks on the boxes time
            // to be handled.
            TypeInto(d, 5, "14");
            for (SInt16 box : {7, 9, 10}) Press(d, box);
          },
          [&](ObjectID) { Type("\r"); }});
  ASSERT_EQ(RunApplicationPreferencesDialog(), noErr);
  EXPECT_TRUE(sizeShown);
  const AppPreferences now = CurrentAppPreferences();
  EXPECT_EQ(now.startup, 0);
  EXPECT_EQ(now.size, 14);
  EXPECT_EQ(now.options[0], 1);
  EXPECT_EQ(now.options[1], 0);
  EXPECT_EQ(now.options[2], 0);
  EXPECT_EQ(now.tempInSystem, 0);
  const std::string stored = StoredPreference("APPL");
  ASSERT_EQ(stored.size(), kAppPreferencesBytes);
  // The checksum is the sum of the other 30 bytes taken as signed.
  UInt32 sum = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    // Bytes 4 to 7 hold the checksum itself and are left out. A byte of 0xFF counts as -1, and the
    // sum wraps at 32 bits.
    if (i < 4 || i >= 8) sum += UInt32(SInt32(static_cast<signed char>(stored[i])));
  }
  UInt32 checksum = 0;
  // The checksum is stored with its lowest byte first, so it is put together byte by byte,
  // whatever the byte order of the machine.
  for (int i = 0; i < 4; ++i) checksum |= UInt32(UInt8(stored[size_t(4 + i)])) << (8 * i);
  EXPECT_EQ(checksum, sum);
  AppPreferences parsed{};
  // The stored bytes must also pass the program's own reader and give the new values.
  ASSERT_TRUE(ParseAppPreferences(reinterpret_cast<const UInt8*>(stored.data()), stored.size(), &parsed));
  EXPECT_EQ(parsed.size, 14);
  EXPECT_EQ(parsed.tempInSystem, 0);
}

// The answer "do not ask again" is the document class's named preference:
// stored once, it silences the question on later saves.
TEST_F(ProgramDialogs, OlderDocumentCheckRemembersDoNotAskAgain) {
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ASSERT_NE(document, 0u);
  Handle data = OMGetObjectData(document);
  ASSERT_NE(data, nullptr);
  // Written straight into the record to make the new document look as if it came from an older
  // format.
  reinterpret_cast<DocumentRecord*>(*data)->formatVersion = 0x00030000;
  OMMessage check{document, 0, 0, nullptr, kDocCheckOlderFormat};
  const UInt32 code = OMGetClassCode(kTDocumentClass);
  // The preference's name is the class code's four bytes in the order they have in memory.
  const std::string name(reinterpret_cast<const char*>(&code), 4);

  // The number is the button the recorded alerts answer with. Button 2 cancels the save and stores
  // no answer, so the next check asks again. Each call also starts the alert count afresh.
  nbtest::RecordAlerts(2);
  EXPECT_EQ(OMSendMessage(&check), kDocSaveCancelled);
  // Button 3 lets the save go on and stores the answer.
  nbtest::RecordAlerts(3);
  EXPECT_EQ(OMSendMessage(&check), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().id, kOlderFormatAlert);
  const std::string stored = StoredPreference(name);
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored[8], 0);
  Handle sound = nullptr;
  // Reading by name hands over a handle, which the test disposes.
  ASSERT_EQ(GetNamedPreference(PStr(name).bytes, 0x10000, &sound), kOMDone);
  DisposeHandle(sound);

  // Button 2 would cancel the save if the question came up, so kOMDone with no alert shows that it
  // was not asked.
  nbtest::RecordAlerts(2);
  EXPECT_EQ(OMSendMessage(&check), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  OMDisposeObject(&document);
}

// --- Make Compact ---------------------------------------------------------

TEST_F(ProgramDialogs, LevelOrderNamesTheCompactAndMakesOneLevelPerColumn) {
  std::vector<ObjectID> columns;
  for (const char* n : {"Before", "During", "After"}) {
    ObjectID v = OMNewObject(kTDataVariableClass, 0);
    ASSERT_NE(v, 0u);
    ASSERT_EQ(SetVariableName(v, PStr(n).bytes), noErr);
    columns.push_back(v);
  }
  // The test keeps this handle through the three runs and disposes it at the end.
  Handle list = NewHandle(Size(columns.size() * sizeof(ObjectID)));
  std::memcpy(*list, columns.data(), columns.size() * sizeof(ObjectID));
  // The columns were made without naming a document, so the first one is asked where it belongs.
  const ObjectID document = OMGetObjectDocument(columns[0]);

  Str255 name;
  SInt16 depths = 0;
  Handle categories = nullptr;
  std::string proposed;
  Script({[&](ObjectID d) {
    proposed = Text(d, 4);
    // With three columns, the button that leads to the detailed dialog is available.
    EXPECT_TRUE(DlgGetEnableState(State(d), 3));
    TypeInto(d, 4, "Times");
    Type("\r");
  }});
  ASSERT_EQ(RunLevelOrderDialog(document, 3, list, name, &depths, &categories), noErr);
  EXPECT_FALSE(proposed.empty());
  EXPECT_EQ(nbtest::Text(name), "Times");
  // One depth means one category, so the handle holds a single object.
  EXPECT_EQ(depths, 1);
  ASSERT_NE(categories, nullptr);
  ObjectID category = *reinterpret_cast<ObjectID*>(*categories);
  Str255 level;
  // Level 1 must read Before, level 2 During and level 3 After, the order of the columns in the
  // list.
  for (SInt16 row = 1; row <= 3; ++row) {
    ASSERT_EQ(GetCategoryValueText(category, row, level), noErr);
    Str255 column;
    GetVariableName(columns[size_t(row - 1)], column);
    EXPECT_EQ(nbtest::Text(level), nbtest::Text(column));
  }
  GetVariableName(category, level);
  EXPECT_EQ(nbtest::Text(level), "Levels of Times");
  // Both the handle and the new category are left to the caller, so the test disposes each.
  DisposeHandle(categories);
  OMDisposeObject(&category);

  // Cancel answers 5 and makes nothing; one column is refused before any
  // dialog with the whole-columns text.
  categories = nullptr;
  Script({[&](ObjectID d) { Press(d, 2); }});
  EXPECT_EQ(RunLevelOrderDialog(document, 3, list, name, &depths, &categories), 5);
  EXPECT_EQ(categories, nullptr);
  const int alerts = nbtest::AlertCount();
  // Nothing is scripted for this call, since no dialog should open to wait for a step.
  EXPECT_EQ(RunLevelOrderDialog(document, 1, list, name, &depths, &categories), 700);
  ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_EQ(nbtest::LastAlert().text, "Select whole columns to make a compact.");
  DisposeHandle(list);
  for (ObjectID& v : columns) OMDisposeObject(&v);
}

/* Six columns of a real document and categories of it to choose from. */
class LevelSets : public ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    document_ = OMNewObject(kTDocumentClass, 0);
    ASSERT_NE(document_, 0u);
    for (int i = 0; i < 6; ++i) {
      ObjectID v = OMNewObject(kTDataVariableClass, document_);
      ASSERT_NE(v, 0u);
      ASSERT_EQ(SetVariableName(v, PStr("C" + std::to_string(i + 1)).bytes), noErr);
      columns_.push_back(v);
    }
    members_ = NewHandle(Size(columns_.size() * sizeof(ObjectID)));
    std::memcpy(*members_, columns_.data(), columns_.size() * sizeof(ObjectID));
    // For six columns, 2 x 3 levels fit and 2 x 2 do not; the second pair of levels is there for
    // the wrong product.
    two_ = Category("Sides", {"Left", "Right"});
    three_ = Category("Times", {"Early", "Middle", "Late"});
    otherTwo_ = Category("Answers", {"Yes", "No"});
  }
  void TearDown() override {
    DisposeHandle(members_);
    OMDisposeObject(&document_);
    ProgramDialogs::TearDown();
  }
  // Makes a category in the test's document with one row per level; the levels count from 1.
  ObjectID Category(const std::string& name, const std::vector<std::string>& levels) {
    ObjectID c = 0;
    EXPECT_EQ(CreateCategoryVariable(document_, PStr(name).bytes, SInt16(levels.size()), &c), noErr);
    for (size_t k = 0; k < levels.size(); ++k) {
      EXPECT_EQ(SetCategoryValueText(c, SInt16(k + 1), PStr(levels[k]).bytes), noErr);
    }
    return c;
  }
  ListRecord* List(ObjectID d, SInt16 item) { return GetItemListPtr(State(d), item); }
  // A real click instead of a set selection, so that the dialog's own reaction to the click is run
  // as well.
  void ClickLine(ObjectID d, SInt16 item, SInt16 line) {
    Rect r;
    GetListRect(List(d, item), line, &r);
    ClickIn(d, r);
  }
  /* Clicks the category's line in list 10 and adds it. */
  void Choose(ObjectID d, ObjectID category) {
    const SInt16 line = ObjectListFindLine(List(d, 10), category);
    ASSERT_NE(line, 0);
    ClickLine(d, 10, line);
    Press(d, 6);
  }
  /* The text a dynamic text item shows. */
  std::string Shown(ObjectID d, SInt16 item) { return (*State(d))->items[size_t(item - 1)].title; }

  ObjectID document_ = 0, two_ = 0, three_ = 0, otherTwo_ = 0;
  std::vector<ObjectID> columns_;
  Handle members_ = nullptr;
};

TEST_F(LevelSets, OKNeedsLevelCountsThatMultiplyToTheColumns) {
  Str255 name;
  SInt16 depths = 0;
  Handle categories = nullptr;
  // Each flag starts as the opposite of what is expected, so a step that never runs makes the test
  // fail.
  bool okWithTwoAndTwo = true, simpleWhileEmpty = false, simpleAfterChoice = true, takenNotSelectable = false;
  std::string product, members;
  Script({[&](ObjectID d) { Press(d, 3); },  // the detailed dialog
          [&](ObjectID d) {
            simpleWhileEmpty = DlgGetEnableState(State(d), 3) != 0;
            members = Shown(d, 15);
            TypeInto(d, 4, "Trial");
            Choose(d, two_);
          },
          [&](ObjectID d) { Choose(d, otherTwo_); },
          [&](ObjectID d) {
            // 2 x 2 gives 4, not 6, so OK must be off.
            okWithTwoAndTwo = DlgGetEnableState(State(d), 1) != 0;
            // Once a set is chosen, the way back to the simple dialog is closed.
            simpleAfterChoice = DlgGetEnableState(State(d), 3) != 0;
            // A category already taken cannot be chosen a second time.
            takenNotSelectable = !IsLineSelectable(List(d, 10), ObjectListFindLine(List(d, 10), two_));
            // Remove the second set (selected after adding) and take three levels.
            Press(d, 7);
          },
          [&](ObjectID d) { Choose(d, three_); },
          [&](ObjectID d) {
            product = Shown(d, 13);
            EXPECT_TRUE(DlgGetEnableState(State(d), 1));
            // The removed category can be chosen again.
            EXPECT_TRUE(IsLineSelectable(List(d, 10), ObjectListFindLine(List(d, 10), otherTwo_)));
            Press(d, 1);
          }});
  ASSERT_EQ(RunLevelOrderDialog(document_, 6, members_, name, &depths, &categories), noErr);
  EXPECT_TRUE(simpleWhileEmpty);
  EXPECT_EQ(members, "6");
  EXPECT_FALSE(okWithTwoAndTwo);
  EXPECT_FALSE(simpleAfterChoice);
  EXPECT_TRUE(takenNotSelectable);
  EXPECT_EQ(product, "6");
  EXPECT_EQ(nbtest::Text(name), "Trial");
  ASSERT_EQ(depths, 2);
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(GetHandleSize(categories), Size(2 * sizeof(ObjectID)));
  // The categories come back in the order they were chosen, Sides before Times.
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*categories)[0], two_);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*categories)[1], three_);
  DisposeHandle(categories);
}

TEST_F(LevelSets, SelectionIsOneAcrossTheListsAndTheDialogsLeadBackAndForth) {
  Str255 name;
  SInt16 depths = 0;
  Handle categories = nullptr;
  // Starts at -1 so that a count never read cannot pass for an empty selection.
  SInt16 inSetsAfterCategoryClick = -1, inCategoriesAfterSetClick = -1;
  Script({[&](ObjectID d) { Press(d, 3); },
          [&](ObjectID d) { Choose(d, two_); },
          [&](ObjectID d) {
            ClickLine(d, 10, ObjectListFindLine(List(d, 10), three_));
          },
          [&](ObjectID d) {
            // Read one step after the click, because a click is queued and handled only after its
            // own step ends.
            inSetsAfterCategoryClick = GetListSelectCount(List(d, 11));
            ClickLine(d, 11, 1);
          },
          [&](ObjectID d) {
            inCategoriesAfterSetClick = GetListSelectCount(List(d, 10));
            Press(d, 7);  // nothing chosen again: back to the simple dialog
          },
          [&](ObjectID d) { Press(d, 3); },
          [&](ObjectID d) { Press(d, 2); }});
  EXPECT_EQ(RunLevelOrderDialog(document_, 6, members_, name, &depths, &categories), 5);
  EXPECT_EQ(categories, nullptr);
  EXPECT_EQ(inSetsAfterCategoryClick, 0);
  EXPECT_EQ(inCategoriesAfterSetClick, 0);
  // The back and forth went through: the simple dialog's Cancel ended it.
  EXPECT_TRUE(Steps().empty());

  // Back in the simple dialog its OK makes the one-level-per-column set.
  Script({[&](ObjectID d) { Press(d, 3); },
          [&](ObjectID d) { Press(d, 3); },
          [&](ObjectID) { Type("\r"); }});
  ASSERT_EQ(RunLevelOrderDialog(document_, 6, members_, name, &depths, &categories), noErr);
  ASSERT_EQ(depths, 1);
  ObjectID made = *reinterpret_cast<ObjectID*>(*categories);
  // The simple dialog makes one level for each of the six columns.
  EXPECT_EQ(GetVariableRowCount(made), 6);
  DisposeHandle(categories);
}

TEST_F(LevelSets, ANewCategoryIsEditedAndChosenOrLeavesNoTrace) {
  Str255 name;
  SInt16 depths = 0;
  Handle categories = nullptr;
  UInt32 before = 0, afterCancel = 0;
  Handle objects = nullptr;
  // The object count before the dialog is what a cancelled category must leave behind.
  OMGetObjectsInDocument(document_, &before, &objects);
  if (objects != nullptr) DisposeHandle(objects);
  Script({[&](ObjectID d) { Press(d, 3); },
          [&](ObjectID d) { Press(d, 8); },           // a new empty category in the editor
          [&](ObjectID d) { Press(d, 2); },           // its Cancel
          [&](ObjectID d) {
            Handle all = nullptr;
            OMGetObjectsInDocument(document_, &afterCancel, &all);
            if (all != nullptr) DisposeHandle(all);
            EXPECT_EQ(List(d, 11)->lineCount, 0);
            Press(d, 8);
          },
          [&](ObjectID d) { Press(d, 1); },           // the editor's OK
          [&](ObjectID d) {
            EXPECT_EQ(List(d, 11)->lineCount, 1);
            // Six levels in a single category are enough for six columns, so OK is available with
            // one set.
            EXPECT_EQ(Shown(d, 13), "6");
            Press(d, 1);
          }});
  // The editor again, six levels typed and added one step each.
  std::deque<std::function<void(ObjectID)>>& steps = Steps();
  // Index 4 is the editor's OK, counting from 0, so the new steps run after the editor has opened
  // the second time and before it is confirmed.
  auto at = steps.begin() + 4;
  for (const char* level : {"f", "e", "d", "c", "b", "a"}) {
    // Insertion makes old deque iterators invalid, so the returned one is kept. It points at the
    // new step, so the next goes in front of it: inserted from f to a, the levels are typed from a
    // to f.
    at = steps.insert(at, [this, level](ObjectID d) {
      TypeInto(d, 7, level);
      Press(d, 3);
    });
  }
  ASSERT_EQ(RunLevelOrderDialog(document_, 6, members_, name, &depths, &categories), noErr);
  EXPECT_EQ(afterCancel, before);
  ASSERT_EQ(depths, 1);
  const ObjectID made = *reinterpret_cast<ObjectID*>(*categories);
  EXPECT_TRUE(ItsACategoryVariable(made));
  EXPECT_EQ(OMGetObjectDocument(made), document_);
  EXPECT_EQ(GetVariableRowCount(made), 6);
  DisposeHandle(categories);
}

}  // namespace

