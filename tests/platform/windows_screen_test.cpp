// The composed screen: window contents at their global places, the front
// window covering the ones behind, frames around them and the desktop.
#include <gtest/gtest.h>

#include <string>

#include "support/wm_fixture.h"

namespace {

using nbtest::kBlackPixel;
using nbtest::kWhitePixel;

class WindowScreen : public nbtest::HeadlessScreen {
 protected:
  static void Fill(WindowPtr w, int32_t colour) {
    SetPort(w);
    ForeColor(colour);
    PaintRect(&w->portRect);
    ForeColor(blackColor);
  }
};

constexpr uint32_t kRedPixel = 0xFFFF0000u;
constexpr uint32_t kBluePixel = 0xFF0000FFu;

TEST_F(WindowScreen, FrontWindowCoversTheOneBehindUntilReordered) {
  WindowPtr a = MakeWindow({100, 100, 200, 300});
  WindowPtr b = MakeWindow({150, 200, 250, 400});
  Fill(a, redColor);
  Fill(b, blueColor);
  EXPECT_EQ(display_->Pixel(120, 120), kRedPixel);
  EXPECT_EQ(display_->Pixel(250, 170), kBluePixel) << "overlap shows the front window";
  EXPECT_EQ(display_->Pixel(350, 220), kBluePixel);
  SelectWindow(a);
  EXPECT_EQ(display_->Pixel(250, 170), kRedPixel);
  HideWindow(a);
  EXPECT_EQ(display_->Pixel(250, 170), kBluePixel);
  EXPECT_NE(display_->Pixel(120, 120), kRedPixel) << "a hidden window is not shown";
}

TEST_F(WindowScreen, DrawingBehindAnotherWindowIsKeptForLater) {
  WindowPtr a = MakeWindow({100, 100, 200, 300});
  WindowPtr b = MakeWindow({100, 100, 200, 300});
  Fill(b, blueColor);
  Fill(a, redColor);
  EXPECT_EQ(display_->Pixel(150, 150), kBluePixel);
  SelectWindow(a);
  EXPECT_EQ(display_->Pixel(150, 150), kRedPixel);
}

TEST_F(WindowScreen, DesktopFramesAndTitleBars) {
  WindowPtr back = MakeWindow({100, 100, 200, 300});
  MakeWindow({300, 350, 400, 550});
  uint32_t desk = display_->Pixel(5, 5);
  EXPECT_NE(desk, kWhitePixel);
  EXPECT_NE(desk, kBlackPixel);
  EXPECT_EQ(display_->Pixel(99, 150), kBlackPixel) << "left border";
  EXPECT_EQ(display_->Pixel(300, 150), kBlackPixel) << "right border";
  EXPECT_EQ(display_->Pixel(301, 150), kBlackPixel) << "shadow";
  EXPECT_EQ(display_->Pixel(150, 81), kBlackPixel) << "top of the title bar";
  EXPECT_EQ(display_->Pixel(150, 99), kBlackPixel) << "line under the title bar";
  EXPECT_EQ(display_->Pixel(302, 150), desk);

  // Only the active window's title bar is ruled.
  auto ruled = [&](int16_t left, int16_t top) {
    int black = 0;
    for (int16_t v = int16_t(top + 2); v < top + 17; ++v)
      if (display_->Pixel(int16_t(left + 30), v) == kBlackPixel) ++black;
    return black;
  };
  EXPECT_EQ(ruled(100, 81), 0);
  EXPECT_GT(ruled(350, 281), 3);
  SelectWindow(back);
  EXPECT_GT(ruled(100, 81), 3);
  EXPECT_EQ(ruled(350, 281), 0);
}

/* A floater's small title bar carries its title (the Hints window's is
   its only label): the bar's middle differs from an untitled floater's. */
TEST_F(WindowScreen, FloatersShowTheirTitles) {
  constexpr int16_t kFloaterProc = 2050;
  auto barMiddle = [&](const Rect& content) {
    std::string picture;
    const int16_t centre = int16_t((content.left + content.right) / 2);
    for (int16_t v = int16_t(content.top - 11); v < content.top - 1; ++v)
      for (int16_t h = int16_t(centre - 20); h < centre + 20; ++h)
        picture += display_->Pixel(h, v) == kBlackPixel ? '#' : '.';
    return picture;
  };
  const Rect content = {300, 100, 400, 300};
  WindowPtr w = MakeWindow(content, kFloaterProc, true, reinterpret_cast<WindowPtr>(-1), true, "Hints");
  const std::string named = barMiddle(content);
  const unsigned char empty[1] = {0};
  SetWTitle(w, empty);
  EXPECT_NE(barMiddle(content), named) << "the title is drawn";
}

/* A dialog's modal frame shows the dialog's title in a bar above its
   content; without a title (an alert) it keeps the double border, and the
   content stays where it was either way. */
TEST_F(WindowScreen, ATitledModalFrameShowsItsTitleInABar) {
  const Rect content = {300, 100, 400, 300};
  auto barText = [&]() {
    std::string picture;
    for (int16_t v = int16_t(content.top - 16); v < content.top - 3; ++v)
      for (int16_t h = 180; h < 220; ++h) picture += display_->Pixel(h, v) == kBlackPixel ? '#' : '.';
    return picture;
  };
  WindowPtr w = MakeWindow(content, dBoxProc, false, reinterpret_cast<WindowPtr>(-1), true, "Table Format");
  EXPECT_EQ(display_->Pixel(150, int16_t(content.top - 19)), kBlackPixel) << "top of the title bar";
  EXPECT_EQ(display_->Pixel(150, int16_t(content.top - 1)), kBlackPixel) << "line under the title bar";
  const std::string titled = barText();
  EXPECT_NE(titled.find('#'), std::string::npos) << "the title is drawn";
  const unsigned char empty[1] = {0};
  SetWTitle(w, empty);
  EXPECT_EQ(ContentOf(w).top, content.top);
  EXPECT_EQ(display_->Pixel(150, int16_t(content.top - 19)), display_->Pixel(5, 5)) << "no bar without a title";
  EXPECT_EQ(display_->Pixel(150, int16_t(content.top - 8)), kBlackPixel) << "the modal border";
}

TEST_F(WindowScreen, PlainBoxHasAOnePixelFrame) {
  MakeWindow({100, 100, 200, 300}, plainDBoxProc, false);
  EXPECT_EQ(display_->Pixel(99, 150), kBlackPixel);
  EXPECT_EQ(display_->Pixel(100, 150), kWhitePixel);
  EXPECT_NE(display_->Pixel(98, 150), kBlackPixel);
  EXPECT_NE(display_->Pixel(150, 98), kBlackPixel) << "no title bar";
}

}  // namespace
