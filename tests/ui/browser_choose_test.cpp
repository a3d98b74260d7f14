/*
** Choosing one variable: the modal dialog driven by scripted clicks on its
** browser's lines and its buttons. The steps run as idle tasks inside the
** modal loop, since the dialog's place is known only once it is open.
*/
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "om_tasks.h"
#include "tests/ui/browser_fixture.h"
#include "window_class.h"

namespace browsertest {
namespace {

// Each test fills one shared queue of closures, and Run queues the scripter's idle task before
// making the call that opens the dialog. The task takes a single step per turn, and the steps work
// out where to click from the open dialog. Once the queue is empty the task calls SetModalDone, so
// a dialog that outlasts its script does not wait forever. The queue outlives a test, which is why
// SetUp empties it.
std::deque<std::function<void()>>& ChooseSteps() {
  static std::deque<std::function<void()>> steps;
  return steps;
}

/* Runs the next scripted step and queues itself again while steps remain. */
OMStatus Scripter(OMMessage* m) {
  if (LifecycleAnswer(m)) return kOMDone;
  switch (m->code) {
    case kOMRunTask: {
      if (ChooseSteps().empty()) {
        SetModalDone();
        return kOMDone;
      }
      // The closure is copied out because pop_front destroys the original. The next turn is queued
      // before the step runs.
      auto step = ChooseSteps().front();
      ChooseSteps().pop_front();
      AppendTaskToQueue(m->target, 0);
      step();
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

class Choose : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    ChooseSteps().clear();
    nbtest::DCmdWriter w(1, "Choose");
    w.Button(kOk, "OK", true).Button(kCancel, "Cancel");
    w.Item(14).I16(0).R(Rect{10, 10, 40, 284}).I16(0).I16(12).Str("").Counted("");
    w.Pad();
    w.User(kList);
    AddTemplate(2000, w);
    scripterClass_ = OMAddClass(registry_, Scripter, 0, 'TScr', PStr("Scripter").bytes);
    ASSERT_EQ(OMInitializeClass(scripterClass_), kOMDone);
    scripter_ = OMNewObject(scripterClass_, 0);
  }
  void TearDown() override {
    // A step that closes the dialog has already queued a further turn, so that task must go before
    // its target does.
    RemoveAllOfObjectsTasks(scripter_);
    OMDisposeObject(&scripter_);
    BrowserTest::TearDown();
  }

  static ObjectID Dialog() { return GetWindowObjectID(FrontWindow()); }

  // Gives the last grazer in the object list, or 0 when there is none, which is how a test sees
  // that the dialog's browser is gone.
  static ObjectID Browser() {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(kTVariableGrazerClass, &n, &list);
    const ObjectID b = n > 0 ? reinterpret_cast<ObjectID*>(*list)[n - 1] : 0;
    if (list != nullptr) DisposeHandle(list);
    return b;
  }

  /* A click on line n of the dialog's browser. */
  void ClickLine(SInt16 n) {
    const ObjectID tile = TileOf(Browser());
    Handle lines = NewHandle(sizeof(UInt32));
    *reinterpret_cast<UInt32*>(*lines) = UInt32(n);
    RgnHandle r = GetBrowserTileLinesRgn(tile, 1, lines);
    DisposeHandle(lines);
    ASSERT_NE(r, nullptr);
    const Rect box = (*r)->rgnBBox;
    DisposeRgn(r);
    ClickAt(Dialog(), Point{SInt16((box.top + box.bottom) / 2), SInt16(box.left + 40)});
  }
  void ClickButton(Rect r) { ClickIn(Dialog(), r); }
  bool OkEnabled() { return DlgGetEnableState(State(Dialog()), 1) != 0; }

  // The mask holds the accepted appearances: 0b010 takes the nominal Group, 0b101 refuses it. The
  // task is queued first because the call returns only when the choice is over.
  ObjectID Run(UInt8 accepted) {
    AppendTaskToQueue(scripter_, 0);
    return GetUserSpecifiedVariable(PStr("Pick one").bytes, accepted);
  }

  static constexpr Rect kOk = {152, 214, 172, 284};
  static constexpr Rect kCancel = {152, 130, 172, 200};
  static constexpr Rect kList = {46, 10, 144, 284};
  ClassID scripterClass_ = 0;
  ObjectID scripter_ = 0;
};

TEST_F(Choose, OkWaitsForASelectionAndGivesTheSelectedVariable) {
  std::vector<bool> enabled;
  Names lines;
  // The lines are read inside the dialog, as no browser is left afterwards. OK is sampled before
  // the click and again one step later, giving false, then true.
  ChooseSteps() = {
      [&] {
        lines = Lines(Browser());
        enabled.push_back(OkEnabled());
        ClickLine(3);
      },
      [&] {
        enabled.push_back(OkEnabled());
        ClickButton(kOk);
      },
  };
  EXPECT_EQ(Run(0b111), weight_);
  EXPECT_EQ(lines, (Names{"Height", "Group", "Weight"}));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(Browser(), 0u) << "the browser goes with the dialog";
}

TEST_F(Choose, ARefusedAppearanceKeepsTheDialogOpenWithAHint) {
  std::string hint;
  // The hint is built from the fixture's strings: "Refused.", then " Use any of: ", then the two
  // names joined by "^0, ^1", all put into "[^0]". Height can still be picked afterwards only
  // because the dialog stayed open.
  ChooseSteps() = {
      [&] { ClickLine(2); },
      [&] {
        ForgetHint();
        ClickButton(kOk);
        display_->Type(0, '\r');
      },
      [&] {
        hint = ShownHint();
        ClickLine(1);
      },
      [&] { ClickButton(kOk); },
  };
  EXPECT_EQ(Run(0b101), height_);
  EXPECT_EQ(hint, "[Refused. Use any of: Continuous, Not analysed]");
}

TEST_F(Choose, ADoubleClickEndsWithItsLineAndCancelGivesNothing) {
  // Both clicks share one step, so no idle turn falls between them.
  ChooseSteps() = {[&] {
    ClickLine(2);
    ClickLine(2);
  }};
  EXPECT_EQ(Run(0b010), group_);
  ChooseSteps() = {[&] { ClickLine(1); }, [&] { ClickButton(kCancel); }};
  EXPECT_EQ(Run(0b111), 0u);
}

TEST_F(Choose, WithoutADataSetWindowOnlyTheOpenDialogIsAsked) {
  SetWRefCon(sheet_, 0);
  /* The Open dialog for a data set comes first; cancelled, no choice is
     offered. */
  constexpr UInt8 kEscapeKey = 0x35;
  // The key is typed ahead because the next call blocks until it is answered.
  display_->Type(kEscapeKey, 27);
  EXPECT_EQ(GetUserSpecifiedVariable(PStr("Pick one").bytes, 0b111), 0u);
  UInt32 n = 0;
  Handle list = nullptr;
  OMCreateObjectList(kTDialogCommandoClass, &n, &list);
  EXPECT_EQ(n, 0u);
  if (list != nullptr) DisposeHandle(list);
}

}  // namespace
}  // namespace browsertest
