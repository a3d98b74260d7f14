// The colour picker on the headless screen: confirming at once gives back
// the colour exactly, arrows of a bar change only that component, and
// cancelling leaves the answer alone.
#include <gtest/gtest.h>

#include "platform/choosers/color_picker.h"
#include "platform/resources/resource_manager.h"
#include "support/pascal_text.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;
using nbtest::PStr;

constexpr Point kWhere = {40, 40};
constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;

class ColorPicker : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
  }
  void TearDown() override {
    if (texts_ >= 0) CloseResFile(texts_);
    HeadlessScreen::TearDown();
  }
  /* An arrow of bar `bar` (0 red, 1 green, 2 blue) of the window at kWhere. */
  static Point Arrow(SInt16 bar, bool up) {
    return At(SInt16(kWhere.h + (up ? 128 : 282)), SInt16(kWhere.v + 36 + bar * 22 + 8));
  }
  SInt16 texts_ = -1;
};

TEST_F(ColorPicker, AnswersTheColourMadeOrNothingWhenCancelled) {
  const RGBColor in = {0x1234, 0x8001, 0xFFFF};
  struct Case {
    SInt16 bar, clicks;
    bool up;
    UInt8 key, ch;
    bool confirmed;
    RGBColor out;
  } cases[] = {
      {0, 0, false, kReturnKey, 13, true, in},
      {0, 3, false, kReturnKey, 13, true, {(0x12 + 3) * 257, 0x8001, 0xFFFF}},
      {2, 2, false, kReturnKey, 13, true, {0x1234, 0x8001, 0xFFFF}},
      {1, 1, true, kReturnKey, 13, true, {0x1234, 0x7F * 257, 0xFFFF}},
      {0, 3, false, kEscapeKey, 27, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    for (SInt16 i = 0; i < c.clicks; ++i) display_->Click(Arrow(c.bar, c.up));
    display_->Type(c.key, c.ch);
    RGBColor out = {1, 2, 3};
    EXPECT_EQ(GetColor(kWhere, PStr("Pick"), &in, &out), c.confirmed) << c.bar << " " << c.clicks;
    EXPECT_EQ(out.red, c.out.red) << c.bar << " " << c.clicks;
    EXPECT_EQ(out.green, c.out.green) << c.bar << " " << c.clicks;
    EXPECT_EQ(out.blue, c.out.blue) << c.bar << " " << c.clicks << ": a bar at its end stays there";
    Drain();
  }
}

}  // namespace
