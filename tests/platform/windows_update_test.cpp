// Update regions: invalidation in local coordinates, validation, the update
// bracket's visible region, and the areas that growing, showing, zooming and
// scrolling hand back to the window's owner.
#include <gtest/gtest.h>

#include "support/wm_fixture.h"

namespace {

using nbtest::kBlackPixel;
using nbtest::kWhitePixel;

class WindowUpdate : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    w_ = MakeWindow({100, 100, 200, 300});  // 200 wide, 100 high
    Drain();
    SetPort(w_);
  }
  WindowPtr w_ = nullptr;
};

TEST_F(WindowUpdate, InvalAndValidAccumulateInGlobalCoordinates) {
  Rect a = {0, 0, 10, 10}, b = {20, 20, 30, 30};
  InvalRect(&a);
  InvalRect(&b);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 100, 110, 110}, Rect{120, 120, 130, 130}}));
  Rect hole = {5, 0, 25, 30};
  ValidRect(&hole);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 100, 105, 110}, Rect{125, 120, 130, 130}}));

  RgnHandle rgn = NewRgn();
  SetRectRgn(rgn, 0, 0, 200, 100);
  ValidRgn(rgn);
  EXPECT_TRUE(UpdateIs(w_, {}));
  SetRectRgn(rgn, 190, 90, 260, 160);
  InvalRgn(rgn);
  EXPECT_TRUE(UpdateIs(w_, {Rect{190, 290, 200, 300}})) << "clipped to the content";
  DisposeRgn(rgn);
}

TEST_F(WindowUpdate, LocalCoordinatesFollowTheOrigin) {
  SetOrigin(50, 20);
  Rect r = {20, 50, 30, 60};
  InvalRect(&r);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 100, 110, 110}}));
}

TEST_F(WindowUpdate, PortsThatAreNotWindowsHaveNoUpdateRegion) {
  GWorldPtr world = nullptr;
  Rect bounds = {0, 0, 20, 20};
  ASSERT_EQ(NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), noErr);
  SetPort(world);
  InvalRect(&bounds);
  ValidRect(&bounds);
  ScrollRect(&bounds, 0, 5, nullptr);
  SetPort(w_);
  DisposeGWorld(world);
  EXPECT_TRUE(UpdateIs(w_, {}));
  EXPECT_EQ(Next().what, nullEvent);
}

TEST_F(WindowUpdate, BeginUpdateNarrowsTheVisibleRegionAndEndUpdateRestoresIt) {
  Rect bad = {0, 0, 10, 10};
  InvalRect(&bad);
  BeginUpdate(w_);
  EXPECT_TRUE(EqualRect(&(*w_->visRgn)->rgnBBox, &bad));
  EXPECT_TRUE(UpdateIs(w_, {}));
  PaintRect(&w_->portRect);
  EndUpdate(w_);
  Rect whole = {0, 0, 100, 200};
  EXPECT_TRUE(EqualRect(&(*w_->visRgn)->rgnBBox, &whole));
  EXPECT_EQ((*w_->visRgn)->rgnSize, 10);
  EXPECT_EQ(display_->Pixel(105, 105), kBlackPixel);
  EXPECT_EQ(display_->Pixel(115, 105), kWhitePixel) << "outside the update nothing is drawn";
}

TEST_F(WindowUpdate, InvalidatingWhileDrawingAnUpdateSurvivesIt) {
  Rect bad = {0, 0, 10, 10};
  InvalRect(&bad);
  BeginUpdate(w_);
  Rect later = {50, 50, 60, 60};
  InvalRect(&later);
  EndUpdate(w_);
  EXPECT_TRUE(UpdateIs(w_, {Rect{150, 150, 160, 160}}));
}

TEST_F(WindowUpdate, ScrollRectInvalidatesTheUncoveredStrip) {
  Rect all = w_->portRect;
  RgnHandle uncovered = NewRgn();
  ScrollRect(&all, 0, -10, uncovered);
  EXPECT_TRUE(UpdateIs(w_, {Rect{190, 100, 200, 300}}));
  Rect strip = {90, 0, 100, 200};
  EXPECT_TRUE(EqualRect(&(*uncovered)->rgnBBox, &strip)) << "the caller's region stays local";
  DisposeRgn(uncovered);

  Rect left = {0, 0, 50, 50};
  ScrollRect(&left, 5, 0, nullptr);
  EXPECT_TRUE(UpdateIs(w_, {Rect{190, 100, 200, 300}, Rect{100, 100, 150, 105}}));
}

TEST_F(WindowUpdate, GrowingInvalidatesOnlyTheNewAreaWhenAsked) {
  Rect dot = {5, 5, 6, 6};
  PaintRect(&dot);
  SizeWindow(w_, 250, 120, kTrue);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 300, 220, 350}, Rect{200, 100, 220, 300}}));
  Rect content = {100, 100, 220, 350};
  Rect now = ContentOf(w_);
  EXPECT_TRUE(EqualRect(&now, &content));
  EXPECT_EQ(display_->Pixel(105, 105), kBlackPixel) << "content survives a resize";
  Rect local = {0, 0, 120, 250};
  EXPECT_TRUE(EqualRect(&w_->portRect, &local));

  BeginUpdate(w_);
  EndUpdate(w_);
  SizeWindow(w_, 100, 50, kFalse);
  SizeWindow(w_, 0, 50, kTrue);
  EXPECT_TRUE(UpdateIs(w_, {}));
  Rect smaller = {100, 100, 150, 200};
  now = ContentOf(w_);
  EXPECT_TRUE(EqualRect(&now, &smaller));
}

TEST_F(WindowUpdate, ShowingAWindowInvalidatesItsContent) {
  HideWindow(w_);
  Drain();
  ShowWindow(w_);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 100, 200, 300}}));
}

TEST_F(WindowUpdate, PaintOneInvalidatesTheClobberedContent) {
  RgnHandle clobbered = NewRgn();
  SetRectRgn(clobbered, 0, 0, 110, 105);
  PaintOne(reinterpret_cast<WindowPeek>(w_), clobbered);
  EXPECT_TRUE(UpdateIs(w_, {Rect{100, 100, 105, 110}}));
  DisposeRgn(clobbered);
}

}  // namespace
