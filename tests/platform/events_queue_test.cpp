// The event queue on a headless screen: the classic priority order, masks,
// peeking and flushing, modifiers and the key map, operating-system events,
// time stamps, key translation and the polling calls of tracking loops.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/events/events.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;

class EventQueue : public nbtest::HeadlessScreen {
 protected:
  static void Invalidate(WindowPtr w) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(w);
    Rect r = {0, 0, 10, 10};
    InvalRect(&r);
    SetPort(saved);
  }
};

WindowPtr WindowOf(const EventRecord& e) { return reinterpret_cast<WindowPtr>(e.message); }

TEST_F(EventQueue, DeactivateActivateQueuedUpdatesOneAtATimeThenNull) {
  WindowPtr a = MakeWindow({50, 50, 150, 200});
  WindowPtr b = MakeWindow({100, 100, 200, 300}, documentProc, true, nullptr);
  Drain();
  Invalidate(a);
  Invalidate(b);
  display_->Type(0, 'a');
  SelectWindow(b);

  EventRecord e = Next();
  EXPECT_EQ(e.what, activateEvt);
  EXPECT_EQ(WindowOf(e), a);
  EXPECT_EQ(e.modifiers & activeFlag, 0);
  e = Next();
  EXPECT_EQ(e.what, activateEvt);
  EXPECT_EQ(WindowOf(e), b);
  EXPECT_EQ(e.modifiers & activeFlag, activeFlag);
  e = Next();
  EXPECT_EQ(e.what, keyDown);
  EXPECT_EQ(e.message & charCodeMask, uintptr_t('a'));
  EXPECT_EQ(Next().what, keyUp);
  e = Next();
  EXPECT_EQ(e.what, updateEvt);
  EXPECT_EQ(WindowOf(e), b) << "the front window is updated first";
  e = Next();
  EXPECT_EQ(e.what, updateEvt);
  EXPECT_EQ(WindowOf(e), a);
  EXPECT_EQ(Next().what, nullEvent);
}

TEST_F(EventQueue, ActivateComesBeforeEarlierQueuedEvents) {
  WindowPtr a = MakeWindow({50, 50, 150, 200});
  Drain();
  PostEvent(keyDown, 'x');
  HideWindow(a);
  ShowWindow(a);
  EventRecord e = Next();
  EXPECT_EQ(e.what, activateEvt);
  EXPECT_EQ(WindowOf(e), a);
  EXPECT_EQ(Next().what, keyDown);
}

TEST_F(EventQueue, IgnoredUpdatesAlternateWithNullEvents) {
  // A modal loop that draws only its own window must still get null events,
  // and must not be offered the same window over and over.
  WindowPtr a = MakeWindow({50, 50, 150, 200});
  WindowPtr b = MakeWindow({100, 100, 200, 300});
  Drain();
  Invalidate(a);
  Invalidate(b);
  std::vector<uint16_t> kinds;
  std::vector<WindowPtr> windows;
  for (int i = 0; i < 6; ++i) {
    EventRecord e = Next();
    kinds.push_back(e.what);
    windows.push_back(e.what == updateEvt ? WindowOf(e) : nullptr);
  }
  EXPECT_EQ(kinds, (std::vector<uint16_t>{updateEvt, updateEvt, nullEvent, updateEvt, updateEvt,
                                          nullEvent}));
  EXPECT_EQ(windows, (std::vector<WindowPtr>{b, a, nullptr, b, a, nullptr}));
}

TEST_F(EventQueue, NestedLoopLeavesOuterUpdateForLater) {
  WindowPtr document = MakeWindow({50, 50, 150, 200});
  WindowPtr modal = MakeWindow({100, 100, 200, 300}, dBoxProc);
  Drain();
  Invalidate(document);
  Invalidate(modal);
  int nulls = 0, documentOffers = 0;
  bool modalDrawn = false;
  for (int i = 0; i < 10; ++i) {
    EventRecord e = Next();
    if (e.what == nullEvent) ++nulls;
    if (e.what != updateEvt) continue;
    if (WindowOf(e) == modal) {
      BeginUpdate(modal);
      EndUpdate(modal);
      modalDrawn = true;
    } else {
      ++documentOffers;
    }
  }
  EXPECT_TRUE(modalDrawn);
  EXPECT_GE(nulls, 4);
  EXPECT_LE(documentOffers, 5);
  // Back in the outer loop the document's update is still due.
  EventRecord e = Next();
  if (e.what == nullEvent) e = Next();
  EXPECT_EQ(e.what, updateEvt);
  EXPECT_EQ(WindowOf(e), document);
}

TEST_F(EventQueue, ServicedWindowIsOfferedAgainAsSoonAsItIsInvalid) {
  WindowPtr a = MakeWindow({50, 50, 150, 200});
  Drain();
  Invalidate(a);
  EventRecord e = Next();
  ASSERT_EQ(e.what, updateEvt);
  BeginUpdate(a);
  EndUpdate(a);
  Invalidate(a);
  e = Next();
  EXPECT_EQ(e.what, updateEvt);
  EXPECT_EQ(WindowOf(e), a);
}

TEST_F(EventQueue, MaskLeavesOtherKindsQueued) {
  display_->Click(At(20, 20));
  const uint16_t kBusyPollMask = 0x816A;
  EXPECT_EQ(Next(kBusyPollMask).what, mouseDown);
  EXPECT_EQ(Next(kBusyPollMask).what, nullEvent) << "mouse up is outside the mask";
  EXPECT_EQ(Next().what, mouseUp);
}

TEST_F(EventQueue, EventAvailPeeksAndFlushStopsAtStopMask) {
  PostEvent(keyDown, 'a');
  PostEvent(mouseDown, 0);
  PostEvent(keyDown, 'b');
  EventRecord e;
  ASSERT_TRUE(EventAvail(keyDownMask | autoKeyMask, &e));
  EXPECT_EQ(e.message, uintptr_t('a'));
  ASSERT_TRUE(EventAvail(keyDownMask, &e));
  EXPECT_EQ(e.message, uintptr_t('a'));

  FlushEvents(keyDownMask, mDownMask);
  EXPECT_EQ(Next().what, mouseDown);
  e = Next();
  EXPECT_EQ(e.what, keyDown);
  EXPECT_EQ(e.message, uintptr_t('b'));
  EXPECT_FALSE(EventAvail(everyEvent, &e));

  PostEvent(keyDown, 'c');
  PostEvent(mouseUp, 0);
  FlushEvents(everyEvent, 0);
  EXPECT_EQ(Next().what, nullEvent);
}

TEST_F(EventQueue, FlushingEverythingButDiskEventsKeepsDiskAndHighLevelEvents) {
  // The start-up flush (all but disk events) must not lose a high-level
  // request queued before it; the classic system never flushed those.
  const uint16_t kAllButDisk = 0xFF7F;
  PostEvent(keyDown, 'a');
  PostEvent(kHighLevelEvent, 7);
  PostEvent(diskEvt, 5);
  PostEvent(mouseDown, 0);
  FlushEvents(kAllButDisk, 0);
  EventRecord e = Next();
  EXPECT_EQ(e.what, kHighLevelEvent);
  EXPECT_EQ(e.message, 7u);
  EXPECT_EQ(Next().what, diskEvt);
  EXPECT_EQ(Next().what, nullEvent);
  PostEvent(kHighLevelEvent, 8);
  FlushEvents(everyEvent, 0);
  EXPECT_EQ(Next().what, kHighLevelEvent);
}

TEST_F(EventQueue, RepostedClickCarriesTheCurrentMouse) {
  display_->MouseMove(At(30, 40));
  Button();
  ASSERT_EQ(PostEvent(mouseDown, 0), noErr);
  EventRecord e = Next();
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(e.where.h, 30);
  EXPECT_EQ(e.where.v, 40);
}

TEST_F(EventQueue, HostModifiersBecomeToolboxBitsAndKeyMapBits) {
  struct Case {
    uint16_t host;
    uint16_t modifier;
    int keyCode;
  };
  const Case cases[] = {
      {nbdisplay::kHostCtrl, cmdKey, 55},       {nbdisplay::kHostShift, shiftKey, 56},
      {nbdisplay::kHostCapsLock, alphaLock, 57}, {nbdisplay::kHostAlt, optionKey, 58},
      {nbdisplay::kHostSuper, controlKey, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyCode);
    display_->KeyDown(47, '.', c.host);
    EventRecord e = Next();
    ASSERT_EQ(e.what, keyDown);
    EXPECT_EQ(e.modifiers, c.modifier | btnState);
    KeyMap keys;
    GetKeys(keys);
    EXPECT_EQ(keys[c.keyCode / 8] & (1 << (c.keyCode % 8)), 1 << (c.keyCode % 8));
    display_->KeyUp(47, '.');
    ASSERT_EQ(Next().what, keyUp);
    GetKeys(keys);
    EXPECT_EQ(keys[c.keyCode / 8] & (1 << (c.keyCode % 8)), 0);
  }
}

TEST_F(EventQueue, KeyMapHoldsPressedKeysByCode) {
  KeyMap keys;
  display_->KeyDown(kKeyCodeEscape, 27, nbdisplay::kHostCtrl);
  EventRecord e = Next();
  EXPECT_EQ((e.message & keyCodeMask) >> 8, uintptr_t(kKeyCodeEscape));
  EXPECT_EQ(e.message & charCodeMask, 27u);
  GetKeys(keys);
  EXPECT_EQ(keys[6], 0x80 | 0x20) << "Command is byte 6 bit 7, Escape byte 6 bit 5";
  for (int i = 0; i < 16; ++i) {
    if (i == 6) continue;
    EXPECT_EQ(keys[i], 0) << i;
  }
  display_->KeyUp(kKeyCodeEscape, 27);
  Next();
  GetKeys(keys);
  EXPECT_EQ(keys[6], 0);
}

TEST_F(EventQueue, ButtonStateBitIsSetWhileTheButtonIsUp) {
  display_->MouseDown(At(5, 5));
  display_->MouseUp(At(5, 5));
  EXPECT_EQ(Next().modifiers & btnState, 0);
  EXPECT_EQ(Next().modifiers & btnState, btnState);
}

TEST_F(EventQueue, ApplicationSwitchesBecomeSuspendAndResume) {
  display_->AppActivation(false);
  display_->AppActivation(true, true);
  display_->AppActivation(true, false);
  EventRecord e = Next(osMask);
  EXPECT_EQ(e.what, osEvt);
  EXPECT_EQ(e.message, 0x01000000u);
  EXPECT_EQ(Next(osMask).message, 0x01000003u);
  EXPECT_EQ(Next(osMask).message, 0x01000001u);
}

TEST_F(EventQueue, MouseOutsideTheMouseRegionMakesMouseMovedEvents) {
  RgnHandle inside = NewRgn();
  SetRectRgn(inside, 0, 0, 100, 100);
  display_->MouseMove(At(50, 50));
  Button();
  EventRecord e;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 0, inside));
  EXPECT_EQ(e.what, nullEvent);
  display_->MouseMove(At(150, 50));
  Button();
  EXPECT_TRUE(WaitNextEvent(everyEvent, &e, 0, inside));
  EXPECT_EQ(e.what, osEvt);
  EXPECT_EQ(e.message >> 24, uintptr_t(mouseMovedMessage));
  DisposeRgn(inside);
}

TEST_F(EventQueue, TimeStampsFollowTheScriptClock) {
  display_->Click(At(10, 10));
  display_->Pause(GetDblTime() - 1);
  display_->Click(At(12, 10));
  display_->Pause(GetDblTime() + 1);
  display_->Click(At(12, 10));
  EventRecord first = Next();
  Next();
  EventRecord second = Next();
  Next();
  EventRecord third = Next();
  ASSERT_EQ(third.what, mouseDown);
  EXPECT_LE(second.when - first.when, GetDblTime()) << "a double click";
  EXPECT_GT(third.when - second.when, GetDblTime()) << "too late for a double click";
  EXPECT_GT(GetDblTime(), 0u);
}

TEST_F(EventQueue, TrackingCallsReadInputWithoutAskingForEvents) {
  display_->MouseDown(At(10, 10));
  display_->MouseMove(At(20, 15));
  display_->MouseMove(At(30, 20));
  display_->MouseUp(At(40, 25));
  ASSERT_EQ(Next().what, mouseDown);
  GrafPtr screen;
  GetWMgrPort(&screen);
  SetPort(screen);
  EXPECT_TRUE(Button());
  EXPECT_TRUE(StillDown());
  Point p;
  GetMouse(&p);
  EXPECT_EQ(p.h, 40);
  EXPECT_EQ(p.v, 25);
  EXPECT_FALSE(StillDown()) << "a mouse-up is queued";
  EXPECT_FALSE(Button());
  EXPECT_FALSE(WaitMouseUp());
  EXPECT_EQ(Next().what, nullEvent) << "WaitMouseUp took the mouse-up";
}

TEST_F(EventQueue, GetMouseIsLocalToTheCurrentPort) {
  WindowPtr w = MakeWindow({100, 100, 200, 300});
  SetPort(w);
  display_->MouseMove(At(130, 120));
  Point p;
  GetMouse(&p);
  EXPECT_EQ(p.h, 30);
  EXPECT_EQ(p.v, 20);
  SetOrigin(5, 7);
  GetMouse(&p);
  EXPECT_EQ(p.h, 35);
  EXPECT_EQ(p.v, 27);
}

TEST_F(EventQueue, KeyTranslateUsesTheUSLayout) {
  struct Case {
    uint16_t keycode;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 'a'},
      {0 | shiftKey, 'A'},
      {0 | alphaLock, 'A'},
      {18 | alphaLock, '1'},
      {18 | shiftKey, '!'},
      {47 | cmdKey, '.'},
      {0 | controlKey, 0x01},
      {kKeyCodeEscape, 0x1B},
      {kKeyCodeReturn, 0x0D},
      {123, 0x1C},
      {0x80 | 1, 's'},
  };
  for (const Case& c : cases) {
    uint32_t state = 7;
    EXPECT_EQ(KeyTranslate(nullptr, c.keycode, &state), c.expected) << c.keycode;
    EXPECT_EQ(state, 0u);
  }
}

TEST_F(EventQueue, DeskAccessoryCallsDoNothing) {
  EXPECT_FALSE(SystemEdit(3));
  EXPECT_EQ(OpenDeskAcc(reinterpret_cast<const unsigned char*>("\x04Note")), 0);
  SysBeep(3);
  SysBeep(1);
  EXPECT_EQ(display_->Beeps(), 2);
}

void ExitWithSeven() { std::_Exit(7); }

TEST(EventExit, ExitToShellEndsTheProcessOrHandsOverToTheHook) {
  EXPECT_EXIT(ExitToShell(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        PlatformSetExitToShellHook(ExitWithSeven);
        ExitToShell();
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
