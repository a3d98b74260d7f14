// Cmdo dialogs built from test templates and driven by scripted clicks and
// keys on the headless screen: construction, rules, rings, keys, fields,
// validation, undo and the ending item.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "list_control.h"
#include "tests/ui/dialog_fixture.h"

namespace {

using nbtest::DCmdWriter;
using nbtest::DialogTest;

constexpr Rect kRunOK = {150, 200, 170, 270};
constexpr Rect kCancel = {150, 100, 170, 170};
constexpr Rect kField = {40, 100, 56, 250};
constexpr Rect kField2 = {70, 100, 86, 250};
constexpr Rect kLabel = {40, 10, 56, 90};
constexpr Rect kLabel2 = {70, 10, 86, 90};

std::vector<std::pair<SInt16, intptr_t>> gRunEvents;
UInt8 gAnswer13 = 0;

UInt8 RunRecording(SInt16 event, intptr_t item, CmdoDialogState, ObjectID) {
  if (event != kCmdoCursor && event != kCmdoUpdateBegins && event != kCmdoItemsDrawn) gRunEvents.push_back({event, item});
  return event == kCmdoButtonHit ? gAnswer13 : 1;
}

UInt8 RefuseBuild(SInt16 event, intptr_t, CmdoDialogState, ObjectID) { return event != kCmdoBuilt; }

bool Saw(SInt16 event, intptr_t item) {
  for (auto& e : gRunEvents) {
    if (e.first == event && e.second == item) return true;
  }
  return false;
}

class Dialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    gRunEvents.clear();
    gAnswer13 = 0;
  }
  /* OK (default, enabled while the field holds text), Cancel, a number
     field from 0 to 1, and a plain text field. */
  ObjectID OpenNumberDialog(CmdoHandlerProc handler = nullptr) {
    DCmdWriter w(4, "Numbers");
    w.Button(kRunOK, "OK", true, 2, {3});
    w.Button(kCancel, "cancel");
    w.Edit(kLabel, kField, 8, "Value", "", "0", "1");
    w.Edit(kLabel2, kField2, 6, "Name", "abc");
    AddTemplate(500, w);
    return Open(500, handler);
  }
};

TEST_F(Dialogs, BuildsTheWindowFromItsItemsAndClampsLinks) {
  DCmdWriter empty(10005, "Empty");
  empty.User({0, 0, 0, 0});
  AddTemplate(501, empty);
  ObjectID d = Open(501);
  ASSERT_NE(d, 0u);
  WindowPtr w = Window(d);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->portRect.right - w->portRect.left, 26);
  EXPECT_EQ(w->portRect.bottom - w->portRect.top, 26);

  DCmdWriter links;
  links.Item(13, 1, {0, -40}).I16(0).R({20, 20, 300, 400}).Pad();
  for (int i = 0; i < 11; ++i) links.User({0, 0, 0, 0});
  AddTemplate(502, links);
  ObjectID d2 = Open(502);
  ASSERT_NE(d2, 0u);
  CmdoDialogState s = State(d2);
  ASSERT_EQ((*s)->itemCount, 12);
  EXPECT_EQ((*s)->items[0].links, (std::vector<SInt16>{1, 12}));
  EXPECT_EQ(Window(d2)->portRect.right, 413);
  EXPECT_EQ(Window(d2)->portRect.bottom, 313);
}

TEST_F(Dialogs, MissingTemplateOrRefusedBuildAnswersThree) {
  ObjectID d = OMNewObject(kTDialogCommandoClass, 0);
  dialogs_.push_back(d);
  EXPECT_EQ(GetNewCmdoDialog(d, 999, nullptr, 0), kOMNotHandled);
  EXPECT_TRUE(OMValidObjectID(d));  // the caller disposes it

  DCmdWriter w;
  w.Button(kRunOK, "OK");
  AddTemplate(503, w);
  EXPECT_EQ(Open(503, RefuseBuild), 0u);
  EXPECT_EQ(status_, kOMNotHandled);
  EXPECT_FALSE(OMValidObjectID(dialogs_.back()));
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(Dialogs, RadioRingsEndWithOneMemberOn) {
  DCmdWriter w;
  w.Radio({10, 10, 30, 100}, "a", false, 0).Radio({40, 10, 60, 100}, "b", false, 1);
  w.Radio({70, 10, 90, 100}, "c", true, 1).Radio({100, 10, 120, 100}, "d", true, 1);
  w.Radio({10, 200, 30, 300}, "x", false, 0).Radio({40, 200, 60, 300}, "y", false, 5);
  AddTemplate(504, w);
  ObjectID d = Open(504);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  // Ring 1 -> 4 -> 3 -> 2: 4 is the first member on from the lowest.
  EXPECT_EQ(GetGroupsSetButton(s, 2), 4);
  EXPECT_FALSE(DlgGetRadioButton(s, 3));
  // A ring whose members were all off starts with its lowest member on.
  EXPECT_EQ(GetGroupsSetButton(s, 6), 5);

  ClickIn(d, {40, 10, 60, 100});
  RunModal(d);
  EXPECT_EQ(GetGroupsSetButton(s, 1), 2);
  EXPECT_FALSE(DlgGetRadioButton(s, 4));
  EXPECT_EQ(DlgSetRadioButton(d, 3), kOMDone);
  EXPECT_EQ(GetGroupsSetButton(s, 1), 3);
  EXPECT_EQ(GetGroupsSetButton(s, 99), 0);
}

TEST_F(Dialogs, EnableRulesFollowTheirLinks) {
  DCmdWriter w;
  w.Button(kRunOK, "OK", true, 2, {3, -4});  // on only with 3 on and 4 off
  w.Button(kCancel, "Other", false, 1);    // rule 1 without links: off
  w.CheckBox({10, 10, 30, 100}, "three").CheckBox({40, 10, 60, 100}, "four");
  AddTemplate(505, w);
  ObjectID d = Open(505);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  struct Case {
    UInt8 three, four, ok;
  } cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    DlgSetCheckBox(d, 3, c.three);
    DlgSetCheckBox(d, 4, c.four);
    EXPECT_EQ(DlgGetEnableState(s, 1), c.ok) << int(c.three) << int(c.four);
    EXPECT_EQ(DlgGetEnableState(s, 2), 0);
  }
  // Fixed by the program: the rule no longer moves it, until handed back.
  DlgSetCheckBox(d, 3, 1);
  DlgSetCheckBox(d, 4, 0);
  SetCmdoItemDisabled(d, 1);
  DlgSetCheckBox(d, 4, 0);
  EXPECT_EQ(DlgGetEnableState(s, 1), 0);
  EXPECT_EQ(DlgGetItemBehavior(s, 1), kCmdoFixedByProgram | kCmdoVisible);
  DlgSetCheckBox(d, 4, 1);
  DlgSetEnableState(d, 1, 1);  // back to its rule, which disables it
  EXPECT_EQ(DlgGetEnableState(s, 1), 0);
  SetCmdoItemEnabled(d, 2);  // regardless of its rule
  EXPECT_EQ(DlgGetEnableState(s, 2), 1);
}

TEST_F(Dialogs, TypedNumberIsCheckedBeforeOKCloses) {
  ObjectID d = OpenNumberDialog(RunRecording);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  EXPECT_EQ((*s)->focus, 3);
  EXPECT_EQ((*s)->cancelButton, 2);  // titles compare without case
  EXPECT_EQ(DlgGetEnableState(s, 1), 0);

  Type("\r");  // the default button is off while the field is empty
  EXPECT_EQ(RunModal(d), 0);
  EXPECT_FALSE(Saw(kCmdoButtonHit, 1));
  EXPECT_FALSE(Saw(kCmdoKeyDown, 0));

  Type("1.5\r");
  display_->Type(kKeyCodeReturn, '\r');  // closes the hint's alert
  EXPECT_EQ(RunModal(d), 0);
  EXPECT_EQ(Text(d, 3), "1.5");
  EXPECT_TRUE(GetUserChangedText(s, 3));
  EXPECT_EQ(ShownHint(), "Type a number from 0 to 1.");
  EXPECT_FALSE(Saw(kCmdoButtonHit, 1));
  EXPECT_EQ((**(*s)->te).selStart, 0);  // the refused field is selected whole
  EXPECT_EQ((**(*s)->te).selEnd, 3);

  Type(".25");
  ClickIn(d, kRunOK);
  EXPECT_EQ(RunModal(d), 1);
  EXPECT_TRUE(Saw(kCmdoFieldCheck, 3));
  EXPECT_TRUE(Saw(kCmdoFieldCheck, 4));  // plain text still asks the handler
  EXPECT_TRUE(Saw(kCmdoButtonHit, 1));
  double v = -1;
  EXPECT_TRUE(GetUserEnteredDouble(d, 3, &v));
  EXPECT_DOUBLE_EQ(v, 0.25);
}

TEST_F(Dialogs, CancelAndCloseEndWithoutValidation) {
  struct Case {
    const char* name;
    int how;  // 0 Escape, 1 command-period, 2 click Cancel, 3 close box message
    SInt16 ending;
  } cases[] = {{"escape", 0, 2}, {"command-period", 1, 2}, {"click", 2, 2}, {"close", 3, -1}};
  for (const Case& c : cases) {
    ObjectID d = OpenNumberDialog();
    ASSERT_NE(d, 0u) << c.name;
    Type("7");  // out of range: OK would refuse
    if (c.how == 0) display_->Type(kKeyCodeEscape, 0x1B);
    if (c.how == 1) display_->Type(0x2F, '.', nbdisplay::kHostCtrl);
    if (c.how == 2) ClickIn(d, kCancel);
    if (c.how == 3) {
      RunModal(d);
      OMMessage close{d, 0, 0, nullptr, 402};
      OMSendMessage(&close);
      EXPECT_EQ((*State(d))->endingItem, -1) << c.name;
    } else {
      EXPECT_EQ(RunModal(d), c.ending) << c.name;
    }
    EXPECT_EQ(ShownHint(), "") << c.name;
    OMDisposeObject(&d);
  }
}

/* With the typed input used up and no script behind the screen, nobody is
   there to answer: the run ends at once as Cancel ends it. */
TEST_F(Dialogs, ADialogNobodyAnswersIsCancelledAtOnce) {
  ObjectID d = OpenNumberDialog();
  ASSERT_NE(d, 0u);
  Type("7");  // out of range: OK would refuse
  SInt16 ending = 0;
  EXPECT_EQ(DoModalCmdoDialog(d, &ending), kOMDone);
  EXPECT_EQ(ending, 2);
  EXPECT_EQ(ShownHint(), "");
}

TEST_F(Dialogs, ButtonHitKeptOpenByTheHandlerStillRecordsTheButton) {
  gAnswer13 = 1;
  ObjectID d = OpenNumberDialog(RunRecording);
  ASSERT_NE(d, 0u);
  ClickIn(d, kCancel);
  EXPECT_EQ(RunModal(d), 2);
  EXPECT_TRUE(OMValidObjectID(d));
  EXPECT_NE(Window(d), nullptr);
}

TEST_F(Dialogs, TabWalksTheFieldsBothWays) {
  ObjectID d = OpenNumberDialog(RunRecording);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  display_->Type(kKeyCodeTab, '\t');
  RunModal(d);
  EXPECT_EQ((*s)->focus, 4);
  EXPECT_TRUE(Saw(kCmdoItemHit, 4));
  EXPECT_EQ((**(*s)->te).selEnd, 3);  // "abc" selected whole
  display_->Type(kKeyCodeTab, '\t');
  RunModal(d);
  EXPECT_EQ((*s)->focus, 3);
  display_->Type(kKeyCodeTab, '\t', nbdisplay::kHostShift);
  RunModal(d);
  EXPECT_EQ((*s)->focus, 4);
  // A click on a label neither focuses nor hits.
  gRunEvents.clear();
  ClickIn(d, kLabel);
  RunModal(d);
  EXPECT_EQ((*s)->focus, 4);
  EXPECT_FALSE(Saw(kCmdoItemHit, 3));
  ClickIn(d, kField);
  RunModal(d);
  EXPECT_EQ((*s)->focus, 3);
  EXPECT_TRUE(Saw(kCmdoItemHit, 3));
}

TEST_F(Dialogs, UndoTakesBackTypingAndRedoesIt) {
  ObjectID d = OpenNumberDialog();
  ASSERT_NE(d, 0u);
  DlgSelectEditText(d, 4);
  Type("xy");
  RunModal(d);
  EXPECT_EQ(Text(d, 4), "xy");
  OMMessage undo{d, 0, 0, nullptr, 422};
  OMSendMessage(&undo);
  EXPECT_EQ(Text(d, 4), "abc");
  CmdoDialogState s = State(d);
  EXPECT_EQ((**(*s)->te).selStart, 0);
  EXPECT_EQ((**(*s)->te).selEnd, 3);
  OMSendMessage(&undo);
  EXPECT_EQ(Text(d, 4), "xy");
  OMMessage commit{d, 0, 0, nullptr, 421};
  OMSendMessage(&commit);
  OMSendMessage(&undo);
  EXPECT_EQ(Text(d, 4), "xy");
}

// The Edit menu follows the dialog in front: its first item names the step
// Undo would take, Cut, Copy and Clear need a selection, and Clear is a step
// Undo takes back.
TEST_F(Dialogs, TheEditMenuFollowsTheFieldAndTheUndoStep) {
  MenuHandle edit = NewMenu(3, nbtest::PStr("Edit").bytes);
  AppendMenu(edit, nbtest::PStr("Undo;-;Cut;Copy;Paste;Clear;-;a;b;c;d;e;Select All").bytes);
  InsertMenu(edit, 0);
  auto enabled = [&](SInt16 item) { return ((**edit).enableFlags >> item) & 1; };
  auto first = [&] {
    Str255 t;
    GetMenuItemText(edit, 1, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  };
  ObjectID d = OpenNumberDialog();
  ASSERT_NE(d, 0u);
  DlgSelectEditText(d, 4);
  EXPECT_EQ(enabled(3), 1);  // "abc" selected: Cut
  EXPECT_EQ(enabled(1), 0);  // nothing to undo
  Type("xy");
  RunModal(d);
  EXPECT_EQ(first(), "Undo Typing");
  EXPECT_EQ(enabled(1), 1);
  EXPECT_EQ(enabled(3), 0);  // no selection after typing
  OMMessage undo{d, 0, 0, nullptr, 422};
  OMSendMessage(&undo);
  EXPECT_EQ(first(), "Redo Typing");
  OMMessage clear{d, 0, 0, nullptr, 412};
  OMSendMessage(&clear);  // "abc" was selected again by the undo
  EXPECT_EQ(Text(d, 4), "");
  EXPECT_EQ(first(), "Undo Clear");
  EXPECT_TRUE(GetUserChangedText(State(d), 4));
  OMSendMessage(&undo);
  EXPECT_EQ(Text(d, 4), "abc");
  DeleteMenu(3);
  DisposeMenu(edit);
}

TEST_F(Dialogs, ButtonLettersPressOnlyUnambiguousButtons) {
  DCmdWriter w;
  w.Button(kRunOK, "Apply").Button(kCancel, "again").Button({150, 300, 170, 370}, "Stop");
  w.CheckBox({10, 10, 30, 100}, "Kept");
  AddTemplate(506, w);
  ObjectID d = Open(506, RunRecording);
  ASSERT_NE(d, 0u);
  Type("a");
  EXPECT_EQ(RunModal(d), 0);
  EXPECT_FALSE(Saw(kCmdoButtonHit, 1));
  Type("k");
  EXPECT_EQ(RunModal(d), 0);
  EXPECT_EQ(DlgGetCheckBox(State(d), 4), 1);
  EXPECT_TRUE(Saw(kCmdoItemHit, 0));
  Type("s");
  EXPECT_EQ(RunModal(d), 3);
}

TEST_F(Dialogs, TextsAndNumbersOfFields) {
  ObjectID d = OpenNumberDialog();
  ASSERT_NE(d, 0u);
  double v = 5;
  EXPECT_FALSE(GetUserEnteredDouble(d, 3, &v));  // empty is missing
  EXPECT_EQ(v, 0);
  SInt16 i = 5;
  EXPECT_TRUE(GetUserEnteredInteger(d, 3, &i));
  EXPECT_EQ(i, -32768);
  EXPECT_TRUE(GetUserModifiedDouble(d, 4, &v));  // not edited: untouched
  EXPECT_EQ(v, 0);
  EXPECT_EQ(SetUserEnteredLong(d, 4, -1234567), kOMDone);
  SInt32 l = 0;
  EXPECT_TRUE(GetUserEnteredLong(d, 4, &l));
  EXPECT_EQ(l, -1234567);
  EXPECT_FALSE(GetUserChangedText(State(d), 4));  // the program's text is no edit
  EXPECT_EQ(SetUserEnteredText(d, 3, nbtest::PStr("0.5").bytes), kOMDone);
  EXPECT_EQ(Text(d, 3), "0.5");
  EXPECT_FALSE(GetUserEnteredInteger(d, 3, &i));
  EXPECT_EQ(Text(d, 99), "");
  struct Written {
    double value;
    const char* text;
  } written[] = {{0.25, ".25"}, {-3, "-3"}, {1.0 / 3, ".333333333"}};  // fixed, trimmed, 9 digits
  for (const Written& w : written) {
    EXPECT_EQ(SetUserEnteredDouble(d, 4, w.value), kOMDone);
    EXPECT_EQ(Text(d, 4), w.text);
  }
  EXPECT_EQ(SetUserEnteredReal(d, 4, 0.5f), kOMDone);
  float f = 0;
  EXPECT_TRUE(GetUserEnteredReal(d, 4, &f));
  EXPECT_EQ(f, 0.5f);
  Rect r;
  DlgGetItemRect(State(d), 1, &r);
  EXPECT_TRUE(EmptyRect(&r));  // push buttons have no item rectangle
  DlgGetItemRect(State(d), 3, &r);
  EXPECT_EQ(r.left, kField.left);
}

TEST_F(Dialogs, ListDoubleClickPressesItsButton) {
  DCmdWriter w;
  w.Button(kRunOK, "OK", true, 2, {3});
  w.Button(kCancel, "Cancel");
  w.List({10, 10, 26, 100}, {30, 10, 120, 200}, 1, {"first", "second", "third"});
  AddTemplate(507, w);
  ObjectID d = Open(507, RunRecording);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  EXPECT_EQ(DlgGetEnableState(s, 1), 0);  // nothing selected yet
  ListRecord* list = GetItemListPtr(s, 3);
  ASSERT_NE(list, nullptr);
  Point second = {SInt16(list->listRect.top + 1 + list->lineHeight + 4), SInt16(list->listRect.left + 20)};
  ClickAt(d, second);
  EXPECT_EQ(RunModal(d), 0);
  EXPECT_EQ(ListFirstSelected(list), 2);
  EXPECT_EQ(DlgGetEnableState(s, 1), 1);
  EXPECT_TRUE(Saw(kCmdoItemHit, 3));
  ClickAt(d, second);
  EXPECT_EQ(RunModal(d), 1);
}

TEST(CancelKeys, CommandPeriodAndEscapeOnly) {
  struct Case {
    UInt16 what;
    UInt32 message;
    UInt16 modifiers;
    bool cancel;
  } cases[] = {
      {keyDown, (kKeyCodeEscape << 8) | 0x1B, 0, true},
      {autoKey, (kKeyCodeEscape << 8) | 0x1B, 0, true},
      {keyDown, (0x2F << 8) | '.', cmdKey, true},
      {keyDown, ('.' << 16) | (0x2F << 8) | 0x00, cmdKey, true},
      {keyDown, (0x2F << 8) | '.', 0, false},
      {keyUp, (kKeyCodeEscape << 8) | 0x1B, 0, false},
      {keyDown, (0x00 << 8) | 'a', cmdKey, false},
  };
  for (const Case& c : cases) {
    EventRecord e{};
    e.what = c.what;
    e.message = c.message;
    e.modifiers = c.modifiers;
    EXPECT_EQ(IsCancelKeyEvent(&e) != 0, c.cancel) << c.message;
  }
  EXPECT_FALSE(IsCancelKeyEvent(nullptr));
}

// Two items whose rules name each other inverted flip each other on every
// change; the dialog must still build and keep answering.
TEST_F(Dialogs, RulesThatFlipEachOtherDoNotRunAway) {
  DCmdWriter w;
  w.CheckBox({10, 10, 30, 100}, "one", true, 1, {-2, 3});  // on while 2 is off or 3 on
  w.CheckBox({40, 10, 60, 100}, "two", true, 2, {1});       // on while 1 is on
  w.CheckBox({70, 10, 90, 100}, "three", true, 1);          // always off: turning off sets them going
  AddTemplate(508, w);
  ObjectID d = Open(508);
  ASSERT_NE(d, 0u);
  EXPECT_EQ(DlgGetEnableState(State(d), 3), 0);
  EXPECT_EQ(DlgSetCheckBox(d, 1, 0), kOMDone);
  EXPECT_EQ(GetNewCmdoDialog(d, 508, nullptr, 0), kOMNotHandled);  // built once only
}

// Pop-up items become native combo boxes once the handler has filled the
// dialog: a drop-down list keeps its choice, an edit field with a menu
// finds its text among the lines.
TEST_F(Dialogs, PopUpsBecomeComboBoxesThatKeepTheirChoice) {
  DCmdWriter w;
  w.PopUp({10, 10, 26, 60}, {10, 70, 30, 120}, "Method", {"Mean", "Median", "Mode"});
  w.Item(9).R({40, 10, 56, 60}).R({40, 70, 56, 200}).I16(8).I16(0).I16(12).Str("Level").Counted("0.99");
  w.Str("").Str("").Counted("").Counted("").Counted("").Pad().I16(3).Str("0.9").Str("0.95").Str("0.99").Pad();
  AddTemplate(509, w);
  ObjectID d = Open(509);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  const CmdoItem& list = (*s)->items[0];
  const CmdoItem& edit = (*s)->items[1];
  ASSERT_EQ(list.kind, kCmdoComboBox);
  EXPECT_EQ(list.sourceKind, kCmdoPopUpMenu);
  EXPECT_GE(list.rect.right - list.rect.left, 75);  // widened to the least combo width
  EXPECT_EQ(DlgGetPopUp(s, 1), 1);
  EXPECT_EQ(DlgSetPopUp(d, 1, 3), kOMDone);
  EXPECT_EQ(DlgGetPopUp(s, 1), 3);
  EXPECT_EQ(ASI_GetComboBoxSelect(list.nativeControl), 3);

  ASSERT_EQ(edit.kind, kCmdoComboBox);
  EXPECT_EQ(edit.comboCurrent, 3);  // "0.99" is the third line
  EXPECT_EQ(SetUserEnteredText(d, 2, nbtest::PStr("0.9").bytes), kOMDone);
  EXPECT_EQ(edit.comboCurrent, 1);
  EXPECT_EQ(Text(d, 2), "0.9");
  EXPECT_EQ(SetUserEnteredText(d, 2, nbtest::PStr("0.5").bytes), kOMDone);
  EXPECT_EQ(edit.comboCurrent, -1);
}

// A drop-down combo box takes the focus without the edit record: the record
// kept the last field's text and, moved onto the combo box, showed it there
// when the dialog was next activated (after a dialog the combo box opened).
TEST_F(Dialogs, ADropDownComboBoxTakesTheFocusWithoutTheFieldsText) {
  DCmdWriter w;
  w.PopUp({10, 10, 26, 60}, {10, 70, 30, 160}, "Start", {"Zeros", "Given values"});
  w.Edit(kLabel, kField, 8, "Value", "0.5", "0", "1");
  AddTemplate(510, w);
  ObjectID d = Open(510);
  ASSERT_NE(d, 0u);
  CmdoDialogState s = State(d);
  DlgSelectEditText(d, 2);
  RunModal(d);
  ASSERT_EQ((*s)->focus, 2);
  ASSERT_NE((*s)->te, nullptr);
  const CmdoItem& combo = (*s)->items[0];
  ASSERT_EQ(combo.kind, kCmdoComboBox);
  ClickIn(d, combo.rect);
  RunModal(d);
  EXPECT_EQ((*s)->focus, 1);
  EXPECT_EQ((*s)->te, nullptr);
  EXPECT_EQ((*s)->owner, 0);
  EXPECT_EQ(Text(d, 2), "0.5");
  ClickIn(d, kField);
  RunModal(d);
  EXPECT_EQ((*s)->focus, 2);
  ASSERT_NE((*s)->te, nullptr);
  EXPECT_EQ((**(*s)->te).teLength, 3);
  EXPECT_EQ(Text(d, 2), "0.5");
}

// A moved dialog's place is remembered for the next one; the first of the
// run is centred.
TEST_F(Dialogs, TheNextDialogOpensWhereTheLastModalOneClosed) {
  DCmdWriter w(4);  // a movable dialog: plain frames (kind 1) are not remembered
  w.Button(kRunOK, "OK");
  AddTemplate(510, w);
  ObjectID first = Open(510);
  ASSERT_NE(first, 0u);
  ClickIn(first, kRunOK);
  EXPECT_EQ(RunModal(first), 1);
  WindowPtr win = Window(first);
  Rect frame = (**reinterpret_cast<WindowPeek>(win)->strucRgn).rgnBBox;
  EXPECT_LE(std::abs((frame.left + frame.right) / 2 - kWidth / 2), 1);
  EXPECT_LE(std::abs((frame.top + frame.bottom) / 2 - kHeight / 2), 20);
  MoveWindow(win, 40, 60, kFalse);
  OMDisposeObject(&first);
  ObjectID second = Open(510);
  ASSERT_NE(second, 0u);
  Point topLeft = Origin(second);
  EXPECT_EQ(topLeft.h, 40);
  EXPECT_EQ(topLeft.v, 60);
}

// Message 13 finds a visible item by its number or by its text and answers
// its rectangle on the screen.
TEST_F(Dialogs, ItemsAreFoundByNumberOrText) {
  DCmdWriter w;
  w.Button(kRunOK, "OK", true);
  w.Button(kCancel, "Cancel");
  w.Edit(kLabel, kField, 8, "Level", "");
  w.Item(5).I16(1).R({100, 10, 101, 300}).Pad();  // a rule: never named
  AddTemplate(511, w);
  ObjectID d = Open(511);
  ASSERT_NE(d, 0u);
  Point origin = Origin(d);
  struct Case {
    const char* name;
    bool found;
    Rect local;
  } cases[] = {
      {"3", true, kField},     {"Level", true, kField}, {"level", false, {}},  // case counts
      {"Cancel", true, kCancel}, {"4", false, {}},      {"OKAY", false, {}},
  };
  for (const Case& c : cases) {
    Rect answer = {1, 1, 1, 1};
    CmdoResolveNameMessage m{};
    m.header = OMMessage{d, 0, 0, nullptr, kOMResolvePath};
    m.length = SInt16(std::strlen(c.name));
    m.name = reinterpret_cast<const unsigned char*>(c.name);
    m.wanted = 1;
    m.rect = &answer;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone) << c.name;
    EXPECT_EQ(m.answerKind, c.found ? 2u : 0u) << c.name;
    if (c.found) {
      EXPECT_EQ(answer.left, c.local.left + origin.h) << c.name;
      EXPECT_EQ(answer.top, c.local.top + origin.v) << c.name;
    } else {
      EXPECT_TRUE(EmptyRect(&answer)) << c.name;
    }
  }
}

// A modeless dialog (never run modally) disposes itself when a button
// closes it; one whose handler keeps it open stays.
TEST_F(Dialogs, AModelessDialogDisposesItselfOnClosing) {
  DCmdWriter w(4);
  w.Button(kRunOK, "OK", true).Button(kCancel, "Cancel");
  AddTemplate(512, w);
  ObjectID d = Open(512);
  ASSERT_NE(d, 0u);
  ClickIn(d, kRunOK);
  Pump();
  EXPECT_FALSE(OMValidObjectID(d));
  EXPECT_EQ(FrontWindow(), nullptr);

  gAnswer13 = 1;
  ObjectID kept = Open(512, RunRecording);
  ASSERT_NE(kept, 0u);
  display_->Type(kKeyCodeReturn, '\r');
  Pump();
  EXPECT_TRUE(OMValidObjectID(kept));
  EXPECT_EQ((*State(kept))->endingItem, 1);
}

}  // namespace
