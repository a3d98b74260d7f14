// What a dialog looks like: the headless rendering of a small dialog (face
// colour, white sunken fields, the default button's ring), and the same
// dialog shown through SDL on a private Xvfb server matching it pixel for
// pixel. The second test skips when Xvfb is not installed or cannot start.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "support/xvfb_server.h"
#include "tests/ui/dialog_fixture.h"


namespace {

using nbtest::DCmdWriter;

constexpr int kPixelWaitMs = 10000;

class DialogScreen : public nbtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    DCmdWriter w(4, "Options");
    w.Button({100, 170, 120, 240}, "OK", true);
    w.Button({100, 80, 120, 150}, "Cancel");
    w.Edit({10, 10, 26, 70}, {10, 80, 26, 240}, 8, "Level", "0.95", "0", "1");
    w.CheckBox({40, 10, 60, 200}, "Show totals", true);
    w.Static({70, 10, 86, 240}, "Values from 0 to 1.");
    AddTemplate(600, w);
  }

  /* The screen's pixels once the dialog is open and drawn. */
  std::vector<uint32_t> Shown(GrafPtr screen) {
    std::vector<uint32_t> out;
    const int pitch = (screen->portBits.rowBytes & kRowBytesMask) / 4;
    const auto* pixels = reinterpret_cast<const uint32_t*>(screen->portBits.baseAddr);
    for (int v = 0; v < kHeight; ++v)
      for (int h = 0; h < kWidth; ++h) out.push_back(pixels[size_t(v) * size_t(pitch) + size_t(h)] | 0xFF000000u);
    return out;
  }

  uint32_t At(ObjectID d, SInt16 h, SInt16 v) {
    Point p = Global(d, Point{v, h});
    return display_->Pixel(p.h, p.v) | 0xFF000000u;
  }
};

TEST_F(DialogScreen, DrawsFaceFieldsAndTheDefaultRing) {
  ObjectID d = Open(600);
  ASSERT_NE(d, 0u);
  constexpr uint32_t kFace = 0xFFC0C0C0u, kWhite = 0xFFFFFFFFu, kShadow = 0xFF808080u, kBlack = 0xFF000000u;
  EXPECT_EQ(At(d, 5, 95), kFace);       // background
  EXPECT_EQ(At(d, 230, 20), kWhite);    // inside the field, after the text
  EXPECT_EQ(At(d, 77, 7), kShadow);     // the sunken bevel's outer top-left
  EXPECT_EQ(At(d, 205, 97), kBlack);    // the default button's ring
  EXPECT_EQ(At(d, 115, 97), kFace);     // no ring around Cancel
}

TEST_F(DialogScreen, TheDialogShowsThroughSdlAsOnTheHeadlessScreen) {
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ObjectID d = Open(600);
  ASSERT_NE(d, 0u);
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  std::vector<uint32_t> expected = Shown(screen);
  OMDisposeObject(&d);
  while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);

  auto opened = nbdisplay::SdlDisplay::Open(kWidth, kHeight, "Numbrook");
  ASSERT_NE(opened, nullptr) << "SDL could not open a window on the Xvfb display";
  auto* sdl = static_cast<nbdisplay::SdlDisplay*>(nbdisplay::Install(std::move(opened)));
  InitWindows();
  ObjectID again = Open(600);
  ASSERT_NE(again, 0u);
  size_t differing = nbtest::PixelsDifferingFromShown(sdl, expected, kPixelWaitMs);
  EXPECT_EQ(differing, 0u) << "pixels of the dialog that differ from the headless screen";
  OMDisposeObject(&again);
  while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
  display_ = &nbdisplay::UseHeadless(kWidth, kHeight);
  InitWindows();
}

}  // namespace
