// Busy signals and the user stop, on a headless screen whose clock and input
// the tests script: nesting, the stop keys, the spacing of polls, the cursor
// frames and the events a poll lets through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "busy_signals.h"
#include "om_tasks.h"
#include "platform/process/process.h"
#include "support/foreground.h"
#include "layer_hooks.h"
#include "window_hooks.h"
#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

// Plays a long computation by hand: the tests open phases with SignalStart, queue keys and clicks
// on the headless display, move its clock and call StopComputation, then check the answer, the
// input still waiting and the cursor. The busy state is global rather than part of the fixture, so
// BusySignals resets it before and after each test. Cursor checks compare the display's pointer
// with cursors fetched by id, which is why the program's resource file stays open for the whole
// test.
constexpr UInt8 kKeyCodePeriod = 0x2F;
constexpr UInt8 kKeyCodeQ = 0x0C;
constexpr UInt32 kPollGap = 4; /* the smallest gap after which a call polls */

class BusySignals : public nbtest::HeadlessScreen {
 protected:
  // The resource file is opened before any cursor is fetched, because the result of GetCursor is
  // dereferenced without a check. A failed ASSERT leaves SetUp early and skips the test body.
  void SetUp() override {
    HeadlessScreen::SetUp();
    programFile_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(programFile_, 0);
    WatchCursor = **GetCursor(4);
    InitBusySignalState();
    nbtest::SetInBackground(false);
  }
  // Runs even when SetUp stopped early, so the file is closed only if it was opened. The busy
  // state is reset while the screen and the file are still there.
  void TearDown() override {
    InitBusySignalState();
    nbtest::SetInBackground(false);
    if (programFile_ > 0) CloseResFile(programFile_);
    HeadlessScreen::TearDown();
  }

  // Returns a copy of the cursor, so the result does not depend on the resource handle staying in
  // place.
  static Cursor Frame(SInt16 id) { return **GetCursor(id); }
  bool Shows(const Cursor& c) const { return std::memcmp(&display_->Pointer(), &c, sizeof c) == 0; }
  /* The id of the busy frame the pointer shows, 0 when it shows none. */
  SInt16 FrameShown() const {
    // The first match wins, so the answer means something only while the eight frames differ from
    // one another.
    for (SInt16 id = 300; id <= 307; ++id)
      if (Shows(Frame(id))) return id;
    return 0;
  }
  /* One call made after the poll gap has passed. */
  Boolean PollNow() {
    // The clock has to move first: a call inside the gap answers without reading any input.
    display_->AdvanceClock(kPollGap);
    return StopComputation();
  }

  SInt16 programFile_ = 0;
};

TEST_F(BusySignals, PhasesNestAndEndTogether) {
  SignalEnd(); /* unmatched: stays at 0 and leaves the cursor alone */
  EXPECT_EQ(SignalNestingLevel(), 0);
  EXPECT_TRUE(Shows(qd.arrow));

  SignalStart();
  const BusySignalState& s = GetBusySignalState();
  ASSERT_NE(s.frames, nullptr);
  // Two bytes come ahead of eight cursors of 68 bytes, 546 in all, so frame 1 starts at offset 70.
  ASSERT_EQ(GetHandleSize(s.frames), Size(2 + 8 * 68));
  for (SInt16 i = 0; i < 8; ++i) {
    Cursor stored = Frame(SInt16(300 + i));
    EXPECT_EQ(std::memcmp(*s.frames + 2 + i * 68, &stored, 68), 0) << "frame " << i;
  }
  Handle frames = s.frames;
  SignalStart();
  SignalStart();
  EXPECT_EQ(SignalNestingLevel(), 3);
  EXPECT_EQ(s.frames, frames) << "inner phases keep the outer phase's frames";

  SignalEnd();
  EXPECT_EQ(SignalNestingLevel(), 2);
  EXPECT_TRUE(Shows(WatchCursor));
  EXPECT_NE(s.frames, nullptr);

  // Two phases are still open here. This closes both at once, releases the frames and brings the
  // arrow back, where SignalEnd would only go down one level.
  RemoveSignals();
  EXPECT_EQ(SignalNestingLevel(), 0);
  EXPECT_EQ(s.frames, nullptr);
  EXPECT_TRUE(Shows(qd.arrow));
}

// The host's Ctrl plays the part of the Command key. Each case gets an outermost phase of its own,
// and RemoveSignals and FlushEvents clear the stop and any leftover events, so no case can affect
// the next.
TEST_F(BusySignals, OnlyEscapeAndCommandPeriodStop) {
  struct Case {
    const char* what;
    UInt8 keyCode, charCode;
    UInt16 hostModifiers;
    bool repeat;
    bool stops;
  } cases[] = {
      {"Escape", kKeyCodeEscape, 0x1B, 0, false, true},
      {"Escape repeating", kKeyCodeEscape, 0x1B, 0, true, true},
      {"Ctrl-period", kKeyCodePeriod, '.', nbdisplay::kHostCtrl, false, true},
      {"Ctrl-period repeating", kKeyCodePeriod, '.', nbdisplay::kHostCtrl, true, true},
      {"period", kKeyCodePeriod, '.', 0, false, false},
      {"Alt-period", kKeyCodePeriod, '.', nbdisplay::kHostAlt, false, false},
      {"Ctrl-Q", kKeyCodeQ, 'q', nbdisplay::kHostCtrl, false, false},
  };
  for (const Case& c : cases) {
    SignalStart();
    if (c.repeat) {
      display_->AutoKey(c.keyCode, c.charCode, c.hostModifiers);
    } else {
      display_->KeyDown(c.keyCode, c.charCode, c.hostModifiers);
    }
    EXPECT_EQ(PollNow() != kFalse, c.stops) << c.what;
    EXPECT_EQ(display_->PendingInput(), 0u) << c.what << ": the key was read";
    // The clock has not moved and no input is left, so a true answer here can only be the
    // remembered stop.
    EXPECT_EQ(StopComputation() != kFalse, c.stops) << c.what << ": a stop holds for later calls";
    RemoveSignals();
    FlushEvents(everyEvent, 0);
  }
}

// The nesting level runs 2, 1, 2, 0, 1. The stop is read at level 2, survives the drop to 1 and
// the new inner phase, and is gone once the level has been through 0.
TEST_F(BusySignals, AStopHoldsUntilTheOutermostPhaseEnds) {
  SignalStart();
  SignalStart();
  display_->KeyDown(kKeyCodeEscape, 0x1B);
  EXPECT_TRUE(PollNow());
  SignalEnd();
  EXPECT_TRUE(StopComputation()) << "the outer loop still sees the inner phase's stop";
  SignalStart(); /* not outermost: the stop stays */
  EXPECT_TRUE(StopComputation());
  RemoveSignals();
  SignalStart();
  EXPECT_FALSE(PollNow()) << "the next outermost phase starts afresh";
}

TEST_F(BusySignals, NoEventIsReadWhenStoppingIsOff) {
  display_->KeyDown(kKeyCodeEscape, 0x1B);
  // Far more than the poll gap, so elapsed time cannot be the reason why the key stays unread.
  display_->AdvanceClock(100);
  EXPECT_FALSE(StopComputation()) << "outside any busy phase";
  EXPECT_EQ(display_->PendingInput(), 1u);

  SignalStart();
  DisallowComputationCancel();
  EXPECT_TRUE(Shows(WatchCursor));
  EXPECT_FALSE(PollNow());
  EXPECT_EQ(display_->PendingInput(), 1u) << "cancelling disallowed";
  AllowComputationCancel();

  SignalPollingOff();
  EXPECT_FALSE(PollNow());
  EXPECT_EQ(display_->PendingInput(), 1u) << "polling off";
  SignalPollingOn();
  // The Escape queued at the top has waited through all three refusals, and this first permitted
  // poll reads it.
  EXPECT_TRUE(PollNow());
}

// In ticks from the start: at 3 both keys wait, at 4 the Q is read and does not stop, at 7 only
// three ticks have passed since that poll, and at 8 the Escape is read.
TEST_F(BusySignals, PollsAreFourTicksApartAndTakeOneEvent) {
  SignalStart();
  display_->KeyDown(kKeyCodeQ, 'q');
  display_->KeyDown(kKeyCodeEscape, 0x1B);
  display_->AdvanceClock(kPollGap - 1);
  EXPECT_FALSE(StopComputation());
  EXPECT_EQ(display_->PendingInput(), 2u) << "three ticks are not enough";
  display_->AdvanceClock(1);
  EXPECT_FALSE(StopComputation());
  EXPECT_EQ(display_->PendingInput(), 1u) << "one event per poll";
  display_->AdvanceClock(kPollGap - 1);
  EXPECT_FALSE(StopComputation()) << "the gap counts from the last poll";
  display_->AdvanceClock(1);
  EXPECT_TRUE(StopComputation());
}

TEST_F(BusySignals, TheCursorMovesOnlyWhenTheComputationPolls) {
  SignalStart();
  EXPECT_EQ(FrameShown(), 0) << "starting shows no frame";
  display_->AdvanceClock(61);
  EXPECT_EQ(FrameShown(), 0) << "no call, no movement";
  StopComputation();
  EXPECT_EQ(FrameShown(), 300);

  /* Within 60 ticks only every 75th call moves it, and only once the clock
     has moved at all since the last frame. */
  for (int i = 2; i <= 75; ++i) StopComputation();
  EXPECT_EQ(FrameShown(), 300) << "the clock stood still";
  display_->AdvanceClock(1);
  // Call 75 came while the clock stood still and moved nothing, so the next chance is call 150.
  // This loop makes calls 76 to 149.
  for (int i = 76; i < 150; ++i) StopComputation();
  EXPECT_EQ(FrameShown(), 300);
  StopComputation(); /* call 150 */
  EXPECT_EQ(FrameShown(), 301);

  // More than 60 ticks pass before each call, so every call moves one frame on, and after 307 the
  // sequence returns to 300.
  for (SInt16 expected : {302, 303, 304, 305, 306, 307, 300}) {
    display_->AdvanceClock(61);
    StopComputation();
    EXPECT_EQ(FrameShown(), expected);
  }

  nbtest::SetInBackground(true);
  // In the foreground this wait would be long enough to move on to frame 301.
  display_->AdvanceClock(61);
  StopComputation();
  EXPECT_EQ(FrameShown(), 300) << "a program in the background leaves the cursor alone";
}

/* The shell's hook as the poll sees it: every event that is not a stop key
   (nor a key at all, nor a null event) is handed over once, in order. */
std::vector<UInt16> gPolledKinds;
// The hook is a plain function and cannot carry state of its own, so it records into a file-level
// vector, which the test clears before use.
void RecordPolled(const EventRecord* event) { gPolledKinds.push_back(event->what); }

TEST_F(BusySignals, APollHandsClicksUpdatesAndActivationToTheShell) {
  BusyPollHooks hooks{};
  hooks.polledEvent = RecordPolled;
  InstallBusyPollHooks(&hooks);
  gPolledKinds.clear();
  WindowPtr window = MakeWindow(Rect{100, 100, 200, 300});
  // Events from making the window are cleared here, since the click is expected to be the first
  // kind recorded.
  Drain();
  SignalStart();

  display_->MouseDown(At(150, 150));
  EXPECT_FALSE(PollNow());
  display_->Type(kKeyCodeQ, 'q');
  EXPECT_FALSE(PollNow()) << "a key that is no stop key is dropped";
  SetPort(window);
  Rect all = {0, 0, 100, 200};
  InvalRect(&all);
  // One poll takes one event, and an update waits behind pending input, so several polls are made
  // to give it its turn.
  for (int i = 0; i < 4; ++i) PollNow();
  // The hooks were installed from the address of a local, so they are taken out before it goes out
  // of scope.
  InstallBusyPollHooks(nullptr);

  ASSERT_GE(gPolledKinds.size(), 2u);
  EXPECT_EQ(gPolledKinds[0], mouseDown);
  EXPECT_NE(std::find(gPolledKinds.begin(), gPolledKinds.end(), UInt16(updateEvt)), gPolledKinds.end());
  EXPECT_EQ(std::count(gPolledKinds.begin(), gPolledKinds.end(), UInt16(keyDown)), 0);
}

TEST_F(BusySignals, WithoutAShellAPollStillClearsAnUpdate) {
  WindowPtr window = MakeWindow(Rect{100, 100, 200, 300});
  Drain();
  SignalStart();
  SetPort(window);
  Rect all = {0, 0, 100, 200};
  InvalRect(&all);
  // The Toolbox reports an update again for as long as the window's update region is not empty.
  // With no hook to draw, the poll must empty the region itself, or the same event would come back
  // at later polls.
  PollNow();
  EXPECT_TRUE(EmptyRgn(reinterpret_cast<WindowPeek>(window)->updateRgn));
}

}  // namespace
