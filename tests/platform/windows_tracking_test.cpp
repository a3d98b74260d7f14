// Dragging, growing, zooming and the close box, driven by scripted mouse
// input on the headless display: the tracking loops read the input
// themselves, as they would on a screen.
#include <gtest/gtest.h>

#include "support/wm_fixture.h"

namespace {

using nbtest::At;

class WindowTracking : public nbtest::HeadlessScreen {
 protected:
  /* The mouse-down the script starts with, as the event loop would get it. */
  EventRecord TakeMouseDown() {
    EventRecord e = Next(mDownMask);
    EXPECT_EQ(e.what, mouseDown);
    return e;
  }
  static Rect Content(WindowPtr w) { return ContentOf(w); }
  static SInt16 High(SInt32 v) { return SInt16(UInt32(v) >> 16); }
  static SInt16 Low(SInt32 v) { return SInt16(v & 0xFFFF); }
};

TEST_F(WindowTracking, DragWindowMovesBySelectsAndKeepsInput) {
  WindowPtr back = MakeWindow({100, 100, 200, 300});
  WindowPtr front = MakeWindow({300, 300, 400, 500});
  Drain();
  display_->Drag(At(200, 90), At(260, 130));
  EventRecord e = TakeMouseDown();
  WindowPtr hit = nullptr;
  ASSERT_EQ(FindWindow(e.where, &hit), inDrag);
  ASSERT_EQ(hit, back);
  Rect limit = {0, 0, kHeight, kWidth};
  DragWindow(back, e.where, &limit);
  Rect moved = {140, 160, 240, 360};
  Rect now = Content(back);
  EXPECT_TRUE(EqualRect(&now, &moved));
  EXPECT_EQ(FrontWindow(), back);
  EXPECT_FALSE(reinterpret_cast<WindowPeek>(front)->hilited);
  EXPECT_EQ(display_->PendingInput(), 0u);
  EXPECT_EQ(Next(mUpMask).what, nullEvent) << "the drag consumed its mouse-up";
}

TEST_F(WindowTracking, CommandDragKeepsTheWindowBehind) {
  WindowPtr back = MakeWindow({100, 100, 200, 300});
  WindowPtr front = MakeWindow({300, 300, 400, 500});
  display_->Drag(At(200, 90), At(210, 95), 2, nbdisplay::kHostCtrl);
  EventRecord e = TakeMouseDown();
  Rect limit = {0, 0, kHeight, kWidth};
  DragWindow(back, e.where, &limit);
  Rect moved = {105, 110, 205, 310};
  Rect now = Content(back);
  EXPECT_TRUE(EqualRect(&now, &moved));
  EXPECT_EQ(FrontWindow(), front);
}

TEST_F(WindowTracking, DragReleasedOutsideTheSlopDoesNotMove) {
  WindowPtr w = MakeWindow({100, 100, 200, 300});
  display_->Drag(At(200, 90), At(639, 479));
  EventRecord e = TakeMouseDown();
  Rect limit = {0, 0, 400, 600};
  DragWindow(w, e.where, &limit);
  Rect same = {100, 100, 200, 300};
  Rect now = Content(w);
  EXPECT_TRUE(EqualRect(&now, &same));
}

TEST_F(WindowTracking, DragGrayRgnPinsToTheLimitAndHonoursTheAxis) {
  GrafPtr screen;
  GetWMgrPort(&screen);
  SetPort(screen);
  RgnHandle rgn = NewRgn();
  SetRectRgn(rgn, 40, 40, 60, 60);
  struct Case {
    int16_t axis;
    Point to;
    int16_t dh, dv;
  };
  const Case cases[] = {
      {noConstraint, At(70, 80), 20, 30},
      {hAxisOnly, At(70, 80), 20, 0},
      {vAxisOnly, At(70, 80), 0, 30},
      {noConstraint, At(200, 60), 99, 10},  // pinned at the limit's right edge
  };
  Rect limit = {0, 0, 100, 150};
  Rect slop = {0, 0, 300, 300};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.axis);
    display_->Drag(At(50, 50), c.to);
    EventRecord e = TakeMouseDown();
    SInt32 offset = DragGrayRgn(rgn, e.where, &limit, &slop, c.axis, nullptr);
    EXPECT_EQ(Low(offset), c.dh);
    EXPECT_EQ(High(offset), c.dv);
  }
  display_->Drag(At(50, 50), At(400, 50));
  EventRecord e = TakeMouseDown();
  EXPECT_EQ(DragGrayRgn(rgn, e.where, &limit, &slop, noConstraint, nullptr), kDragReleasedOutside);
  EXPECT_EQ(High(kDragReleasedOutside), -32768);
  DisposeRgn(rgn);
}

int gActionCalls = 0;
void CountAction() { ++gActionCalls; }

TEST_F(WindowTracking, DragGrayRgnShowsAnOutlineAndCallsTheActionWhileTracking) {
  GrafPtr screen;
  GetWMgrPort(&screen);
  SetPort(screen);
  RgnHandle rgn = NewRgn();
  SetRectRgn(rgn, 40, 40, 60, 60);
  display_->MouseDown(At(50, 50));
  display_->MouseMove(At(60, 50));
  display_->MouseMove(At(70, 50));
  display_->MouseUp(At(70, 50));
  TakeMouseDown();
  gActionCalls = 0;
  uint32_t desk = display_->Pixel(5, 5);
  SInt32 offset = DragGrayRgn(rgn, At(50, 50), nullptr, nullptr, noConstraint, CountAction);
  EXPECT_EQ(Low(offset), 20);
  EXPECT_EQ(gActionCalls, 2);
  EXPECT_EQ(display_->Pixel(60, 40), desk) << "no outline is left behind";
  DisposeRgn(rgn);
}

TEST_F(WindowTracking, GrowWindowAnswersTheClampedSize) {
  WindowPtr w = MakeWindow({100, 100, 200, 300});  // 200 x 100
  struct Case {
    Point to;
    Rect limits;
    SInt32 answer;
  };
  const Case cases[] = {
      {At(345, 215), Rect{80, 80, 400, 600}, (120 << 16) | 250},
      {At(345, 215), Rect{80, 80, 110, 220}, (110 << 16) | 220},
      {At(100, 100), Rect{80, 80, 400, 600}, (80 << 16) | 80},
      {At(295, 195), Rect{80, 80, 400, 600}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    display_->Drag(At(295, 195), c.to);
    EventRecord e = TakeMouseDown();
    WindowPtr hit;
    ASSERT_EQ(FindWindow(e.where, &hit), inGrow);
    EXPECT_EQ(GrowWindow(w, e.where, &c.limits), c.answer);
  }
  Rect unchanged = {100, 100, 200, 300};
  Rect now = Content(w);
  EXPECT_TRUE(EqualRect(&now, &unchanged)) << "GrowWindow only measures";
}

TEST_F(WindowTracking, CloseBoxCountsOnlyAReleaseInside) {
  WindowPtr w = MakeWindow({100, 100, 200, 300});
  display_->Click(At(113, 90));
  EventRecord e = TakeMouseDown();
  WindowPtr hit;
  ASSERT_EQ(FindWindow(e.where, &hit), inGoAway);
  EXPECT_TRUE(TrackGoAway(w, e.where));

  display_->Drag(At(113, 90), At(150, 90));
  e = TakeMouseDown();
  EXPECT_FALSE(TrackGoAway(w, e.where));

  display_->MouseDown(At(113, 90));
  display_->MouseMove(At(150, 90));
  display_->MouseUp(At(114, 91));
  e = TakeMouseDown();
  EXPECT_TRUE(TrackGoAway(w, e.where)) << "coming back into the box counts";
}

TEST_F(WindowTracking, ZoomTogglesBetweenUserAndStandardState) {
  WindowPtr w = MakeWindow({100, 100, 200, 300}, zoomDocProc);
  Drain();
  display_->Click(At(286, 90));
  EventRecord e = TakeMouseDown();
  WindowPtr hit;
  SInt16 part = FindWindow(e.where, &hit);
  ASSERT_EQ(part, inZoomOut);
  ASSERT_TRUE(TrackBox(w, e.where, part));
  ZoomWindow(w, part, kFalse);
  auto* state = reinterpret_cast<WStatePtr>(*reinterpret_cast<WindowPeek>(w)->dataHandle);
  Rect now = Content(w);
  EXPECT_TRUE(EqualRect(&now, &state->stdState));
  Rect user = {100, 100, 200, 300};
  EXPECT_TRUE(EqualRect(&state->userState, &user));
  EXPECT_TRUE(UpdateIs(w, {now})) << "zooming redraws the whole content";
  Rect desk = (*GetGrayRgn())->rgnBBox;
  EXPECT_TRUE(SectRect(&now, &desk, &desk) && EqualRect(&desk, &now)) << "stays on the desktop";

  Point zoomBox = At(SInt16(now.right - 14), SInt16(now.top - 10));
  EXPECT_EQ(FindWindow(zoomBox, &hit), inZoomIn);
  ZoomWindow(w, inZoomIn, kFalse);
  now = Content(w);
  EXPECT_TRUE(EqualRect(&now, &user));
}

TEST_F(WindowTracking, MoveWindowCarriesContentRegionsAndUpdates) {
  WindowPtr w = MakeWindow({100, 100, 200, 300});
  Drain();
  SetPort(w);
  Rect dot = {0, 0, 2, 2};
  PaintRect(&dot);
  Rect bad = {10, 10, 20, 20};
  InvalRect(&bad);
  MoveWindow(w, 300, 200, kFalse);
  EXPECT_EQ(display_->Pixel(300, 200), nbtest::kBlackPixel);
  EXPECT_NE(display_->Pixel(100, 100), nbtest::kBlackPixel);
  EXPECT_TRUE(UpdateIs(w, {Rect{210, 310, 220, 320}}));
  Point origin = {0, 0};
  LocalToGlobal(&origin);
  EXPECT_EQ(origin.h, 300);
  EXPECT_EQ(origin.v, 200);
  WindowPtr hit;
  EXPECT_EQ(FindWindow(At(305, 205), &hit), inContent);
  EXPECT_EQ(hit, w);
}

}  // namespace
