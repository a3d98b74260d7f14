/*
** The substitution dialog driven headless: variables chosen in its browser
** fill the selected substitute and move the selection on, Tab wraps around
** the substitutes, a variable of the wrong appearance is refused with a
** hint, Delete empties a row, rows dragged in the list move or swap and
** dragged onto the browser leave, the browser has its balloon, and the
** ending button is the answer. The
** dialog is reached through the object layer's hooks, as a document read
** reaches it.
*/
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "hints.h"
#include "layer_hooks.h"
#include "om_tasks.h"
#include "tests/ui/browser_fixture.h"
#include "window_class.h"

namespace browsertest {
namespace {

std::deque<std::function<void()>>& Script() {
  static std::deque<std::function<void()>> steps;
  return steps;
}

OMStatus Scripter(OMMessage* m) {
  if (LifecycleAnswer(m)) return kOMDone;
  if (m->code != kOMRunTask) return kOMNotHandled;
  if (Script().empty()) {
    SetModalDone();
    return kOMDone;
  }
  auto step = Script().front();
  Script().pop_front();
  AppendTaskToQueue(m->target, 0);
  step();
  return kOMDone;
}

constexpr UInt32 kWantsContinuous = 0x01;
constexpr UInt32 kWantsNominal = 0x02;

class Substitution : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    Script().clear();
    nbtest::SetIndString(1101, 4, "Continuous only.");
    nbtest::SetIndString(1101, 5, "Nominal only.");
    nbtest::SetIndString(1101, 6, "Compact only.");
    nbtest::DCmdWriter w(1, "Substitutes for ^0");
    w.Button(kOk, "OK", true).Button(kCancel, "Cancel");
    w.User(Rect{10, 10, 218, 220}).User(Rect{10, 230, 218, 430});
    AddTemplate(1102, w);
    scripterClass_ = OMAddClass(registry_, Scripter, 0, 'TScr', PStr("Scripter").bytes);
    ASSERT_EQ(OMInitializeClass(scripterClass_), kOMDone);
    scripter_ = OMNewObject(scripterClass_, 0);
    InstallDialogHooks(nullptr, &hooks_);
    InstallDialogHooks(&hooks_, nullptr);
    ASSERT_NE(hooks_.newSubstitute, nullptr);
    ASSERT_NE(hooks_.substitution, nullptr);
    for (UInt32& c : containers_) {
      c = hooks_.newSubstitute(0);
      ASSERT_NE(c, 0u);
    }
  }
  void TearDown() override {
    RemoveAllOfObjectsTasks(scripter_);
    OMDisposeObject(&scripter_);
    for (UInt32& c : containers_) {
      ObjectID id = c;
      if (OMValidObjectID(id)) OMDisposeObject(&id);
    }
    BrowserTest::TearDown();
  }

  /* The dialog over both substitutes, with their usages; its answer. */
  SInt16 Run(UInt32 firstUsage, UInt32 secondUsage) {
    Handle records = NewHandleClear(2 * sizeof(SubstituteRecord));
    auto* r = reinterpret_cast<SubstituteRecord*>(*records);
    for (int i = 0; i < 2; ++i) r[i] = SubstituteRecord{containers_[i], 2, UInt32(i + 1), UInt32(i + 1)};
    const UInt32 usages[2] = {firstUsage, secondUsage};
    AppendTaskToQueue(scripter_, 0);
    const SInt16 answer = hooks_.substitution(doc_, records, 2, usages);
    DisposeHandle(records);
    return answer;
  }

  static ObjectID Dialog() { return GetWindowObjectID(FrontWindow()); }

  /* The browser's choice of variables, as a press of its button sends it. */
  static void Choose(ObjectID variable, UInt8 modifiers = 0) {
    BrowseUseVariablesMessage m{};
    m.header.target = Dialog();
    m.header.code = kBrowseUseVariables;
    m.usage = NewVarUsage(1);
    VarUsageEntry e{variable, 1, kUsageOwnAppearance, 0};
    SetUsageEntry(m.usage, 1, &e);
    m.modifiers = modifiers;
    OMSendMessage(&m.header);
    DisposeVarUsage(&m.usage);
  }

  std::vector<ObjectID> Rows(int substitute) const {
    Handle data = ReturnVariablesDataHandle(containers_[substitute]);
    if (data == nullptr) return {};
    const auto* ids = reinterpret_cast<const ObjectID*>(*data);
    return std::vector<ObjectID>(ids, ids + GetHandleSize(data) / Size(sizeof(ObjectID)));
  }

  static constexpr Rect kOk = {228, 360, 248, 430};
  static constexpr Rect kCancel = {228, 280, 248, 350};
  DialogHooks hooks_{};
  UInt32 containers_[2] = {0, 0};
  ClassID scripterClass_ = 0;
  ObjectID scripter_ = 0;
};

TEST_F(Substitution, ChoicesFillTheSelectedSubstituteAndTabWrapsAround) {
  std::vector<ObjectID> afterFirst;
  Script() = {
      [&] { Choose(height_); },
      [&] {
        afterFirst = Rows(1);
        Choose(group_);
        Choose(height_); /* already a substitute's: not taken twice */
      },
      [&] { display_->Type(0, 9); }, /* Tab on the last wraps to the first */
      [&] { Choose(weight_, kTileCommandCode); },
      [&] { Choose(weight_); },
      [&] { ClickIn(Dialog(), kOk); },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsNominal), 1);
  EXPECT_EQ(afterFirst, (std::vector<ObjectID>{0})) << "the second substitute is untouched";
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{height_, weight_}));
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{group_}));
}

TEST_F(Substitution, AWrongAppearanceIsRefusedWithAHintAndDeleteEmptiesARow) {
  std::string hint;
  std::vector<ObjectID> afterRefusal, afterDelete;
  Script() = {
      [&] {
        ForgetHint();
        Choose(group_);
      },
      [&] {
        hint = ShownHint();
        afterRefusal = Rows(0);
        Choose(height_);
      },
      [&] { display_->Type(0, 9, shiftKey); }, /* back to the first */
      [&] { display_->Type(0, 8); },
      [&] {
        afterDelete = Rows(0);
        ClickIn(Dialog(), kCancel);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsNominal), 2);
  EXPECT_EQ(hint, "Continuous only.");
  EXPECT_EQ(afterRefusal, (std::vector<ObjectID>{0})) << "the substitute keeps its rows";
  EXPECT_EQ(afterDelete, (std::vector<ObjectID>{0})) << "one empty row stays";
}

TEST_F(Substitution, DamagedRecordsAnswerNothingAndOpenNoDialog) {
  Handle records = NewHandleClear(sizeof(SubstituteRecord));
  const UInt32 usage = 0;
  EXPECT_EQ(hooks_.substitution(doc_, records, 1, &usage), 0) << "a record without a substitute";
  reinterpret_cast<SubstituteRecord*>(*records)->substitute = containers_[0];
  EXPECT_EQ(hooks_.substitution(doc_, records, 2, &usage), 0) << "more records than the handle holds";
  DisposeHandle(records);
  UInt32 n = 0;
  Handle dialogs = nullptr;
  OMCreateObjectList(kTDialogCommandoClass, &n, &dialogs);
  EXPECT_EQ(n, 0u);
  if (dialogs != nullptr) DisposeHandle(dialogs);
}

/* Line `line` of the substitutes list (1-based), and a point in the
   browser. */
Point LinePoint(SInt16 line) { return Point{SInt16(10 + 1 + (line - 1) * 16 + 8), 100}; }
constexpr Point kInBrowser = {100, 330};

TEST_F(Substitution, DraggedRowsSwapMoveOrLeaveAndTheBrowserHasItsBalloon) {
  const std::string balloon = "Drop variables here.";
  std::vector<char> list;
  auto put16 = [&](SInt16 v) { list.insert(list.end(), reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 2); };
  put16(17);
  for (int i = 1; i < 17; ++i) put16(0);
  put16(SInt16(balloon.size()));
  list.insert(list.end(), balloon.begin(), balloon.end());
  if (balloon.size() % 2 != 0) list.push_back(0);
  nbtest::AddScratchResource('Wst#', 1100, list);
  ObjectID hints = 0, dialog = 0;
  /* Point help over the browser, as the event loop asks it before a
     click (the Hints window then shows, so balloons are wanted; it floats
     in front of the dialog). */
  auto askBalloon = [&] {
    const ObjectID d = dialog = Dialog();
    hints = OMNewObject(kTHintsClass, 0);
    ShowObjectWindow(hints);
    ClearAllHints();
    EventContext context{};
    context.event.what = mouseDown;
    context.event.where = Global(d, kInBrowser);
    context.local = kInBrowser;
    context.window = Window(d);
    context.object = d;
    struct {
      OMMessage header;
      EventContext* context;
    } m{};
    m.header.target = d;
    m.header.code = 431;
    m.context = &context;
    OMSendMessage(&m.header);
  };

  auto drag = [&](Point from, Point to) {
    const ObjectID d = Dialog();
    display_->MouseDown(Global(d, from));
    display_->MouseMove(Global(d, to));
    display_->MouseUp(Global(d, to));
  };
  std::vector<ObjectID> swapped, moved;
  bool balloonShown = false;
  Script() = {
      [&] { Choose(height_, kTileCommandCode); },
      [&] { Choose(weight_, kTileCommandCode); }, /* lines: 1 head, 2 height, 3 weight, 4 head, 5 empty */
      [&] { drag(LinePoint(2), LinePoint(3)); },
      [&] {
        swapped = Rows(0);
        drag(LinePoint(3), LinePoint(4)); /* height onto the second's heading */
      },
      [&] {
        moved = Rows(1);
        drag(LinePoint(2), kInBrowser); /* weight leaves its substitute */
      },
      [&] {
        askBalloon();
        balloonShown = HintsWindowText().find(balloon) != std::string::npos;
        ClickIn(dialog, kOk);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 1);
  EXPECT_EQ(swapped, (std::vector<ObjectID>{weight_, height_}));
  EXPECT_EQ(moved, (std::vector<ObjectID>{height_})) << "fills the empty only row";
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{0})) << "an emptied substitute keeps one empty row";
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{height_}));
  EXPECT_TRUE(balloonShown);
  if (hints != 0) OMDisposeObject(&hints);
}

TEST_F(Substitution, ARowDraggedOntoASubstituteOfAnotherUsageIsRefusedWithAHint) {
  std::string hint;
  Script() = {
      [&] { Choose(group_, kTileCommandCode); },
      [&] {
        ForgetHint();
        const ObjectID d = Dialog();
        display_->MouseDown(Global(d, LinePoint(2)));
        display_->MouseUp(Global(d, LinePoint(4)));
      },
      [&] {
        hint = ShownHint();
        ClickIn(Dialog(), kOk);
      },
  };
  EXPECT_EQ(Run(kWantsNominal, kWantsContinuous), 1);
  EXPECT_EQ(hint, "Continuous only.");
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{group_}));
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{0}));
}

}  // namespace
}  // namespace browsertest
