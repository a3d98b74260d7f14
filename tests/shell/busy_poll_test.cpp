// A long computation polls events through the shell: clicks that a modal
// window refuses beep, and other windows are only brought forward. (A click
// on the progress window's Stop button is the thermometer test's.)
#include <gtest/gtest.h>

#include "busy_signals.h"
#include "window_layer.h"
#include "shell/shell_fixture.h"

namespace {

using shelltest::Journal;

constexpr UInt32 kPollGap = 4;

class BusyPoll : public shelltest::ShellTest {
 protected:
  void TearDown() override {
    InitBusySignalState();
    ShellTest::TearDown();
  }
  void Poll() {
    display_->AdvanceClock(kPollGap);
    StopComputation();
  }
  Point Inside(ObjectID object) {
    const Rect c = (**reinterpret_cast<WindowPeek>(StateOf(object).window)->contRgn).rgnBBox;
    return Point{SInt16(c.top + 20), SInt16(c.left + 20)};
  }
};

TEST_F(BusyPoll, AModalWindowRefusesClicksElsewhereAndOthersAreOnlyBroughtForward) {
  const ObjectID back = MakeWindow("back", false);
  const ObjectID progress = MakeWindow("front", false);
  /* Behind the floating windows the program start made (the variables
     browser's, hidden), as the window layer places document windows; the
     layer brings a clicked window forward only that far. */
  WindowPtr lastFloater = nullptr;
  for (WindowPeek w = reinterpret_cast<WindowPeek>(FrontWindow()); w != nullptr; w = w->nextWindow) {
    if (WLWindowIsAFloater(reinterpret_cast<WindowPtr>(w))) lastFloater = reinterpret_cast<WindowPtr>(w);
  }
  ASSERT_NE(lastFloater, nullptr);
  SendBehind(StateOf(back).window, lastFloater);
  SendBehind(StateOf(progress).window, lastFloater);
  SendBehind(StateOf(back).window, StateOf(progress).window);
  RunUntilIdle();
  Journal().clear();
  InitBusySignalState();
  SignalStart();

  StateOf(progress).modal = true;
  const int beeps = display_->Beeps();
  display_->Click(Inside(back));
  Poll();
  EXPECT_EQ(display_->Beeps(), beeps + 1) << "a click the modal window refuses beeps";
  EXPECT_EQ(WLFrontNonFloatingWindow(), StateOf(progress).window);

  StateOf(progress).modal = false;
  display_->Click(Inside(back));
  Poll();
  EXPECT_EQ(WLFrontNonFloatingWindow(), StateOf(back).window) << "a window behind is brought forward";
  EXPECT_TRUE(Journal().empty()) << "but does not get the click";
  SignalEnd();
}

}  // namespace
