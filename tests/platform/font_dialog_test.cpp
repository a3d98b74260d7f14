// The font dialog on the headless screen: an initial font comes back as it
// went in, the caller's hook hides or disables items by their control
// numbers and the user cannot then change them, and cancelling leaves the
// record alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/choosers/font_dialog.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/resources/resource_manager.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"

// The caller's hook lives in font_dialog_hook.cpp: the windowing calls it
// makes and the GDI's LOGFONT cannot share one translation unit.
namespace fonthook {
using namespace win32;
uintptr_t CallerHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
extern std::vector<UINT> gMessages;
extern bool gAllItemsFound;
}  // namespace fonthook

namespace {

using nbtest::At;
using namespace win32;
using fonthook::CallerHook;
using fonthook::gAllItemsFound;
using fonthook::gMessages;

constexpr UInt8 kFontReturnKey = 0x24, kFontEscapeKey = 0x35;
constexpr DWORD kCallerFlags = 0x50101 | CF_ENABLEHOOK;

class FontDialog : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
    names_ = nbfont::KnownFontNames();
    gMessages.clear();
    gAllItemsFound = false;
  }
  void TearDown() override {
    if (texts_ >= 0) CloseResFile(texts_);
    HeadlessScreen::TearDown();
  }
  CHOOSEFONTA Record(LOGFONTA* font, DWORD flags, LPARAM custom) {
    CHOOSEFONTA cf = {};
    cf.lStructSize = kChooseFontStatedSize;
    cf.lpLogFont = font;
    cf.Flags = flags;
    cf.lCustData = custom;
    cf.lpfnHook = CallerHook;
    cf.nFontType = SCREEN_FONTTYPE;
    return cf;
  }
  /* The underline box of the dialog, which is centred across the screen
     and a third of the way down. */
  static Point Underline() {
    Rect s = qd.screenBits.bounds;
    return At(SInt16((s.right - s.left - 340) / 2 + 28), SInt16((s.bottom - s.top - 200) / 3 + 91));
  }
  SInt16 texts_ = -1;
  std::vector<std::string> names_;
};

TEST_F(FontDialog, AnInitialFontComesBackAsItWentIn) {
  ASSERT_GE(names_.size(), 2u);
  LOGFONTA font = {};
  font.lfHeight = -14;
  font.lfWeight = 700;
  font.lfItalic = 1;
  std::strncpy(font.lfFaceName, names_[1].c_str(), LF_FACESIZE - 1);
  CHOOSEFONTA cf = Record(&font, kCallerFlags | CF_INITTOLOGFONTSTRUCT, 0);
  display_->Type(kFontReturnKey, 13);
  ASSERT_TRUE(ChooseFontA(&cf));
  EXPECT_EQ(std::string(font.lfFaceName), names_[1]);
  EXPECT_EQ(font.lfHeight, -14) << "a size outside the list is offered too";
  EXPECT_EQ(cf.iPointSize, 140);
  EXPECT_EQ(font.lfWeight, 700);
  EXPECT_EQ(font.lfItalic, 1);
  EXPECT_EQ(font.lfUnderline, 0);
  EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | BOLD_FONTTYPE | ITALIC_FONTTYPE);
  EXPECT_EQ(gMessages, std::vector<UINT>{WM_INITDIALOG});
  EXPECT_TRUE(gAllItemsFound) << "the hook finds every item by its control number";
}

TEST_F(FontDialog, TheHookDecidesWhatTheUserMayChange) {
  struct Case {
    LPARAM flags;
    BYTE underline;
  } cases[] = {{0, 1}, {0x20, 0}, {0x08, 0}};
  for (const Case& c : cases) {
    LOGFONTA font = {};
    CHOOSEFONTA cf = Record(&font, kCallerFlags, c.flags);
    display_->Click(Underline());
    display_->Type(kFontReturnKey, 13);
    ASSERT_TRUE(ChooseFontA(&cf)) << c.flags;
    EXPECT_EQ(font.lfUnderline, c.underline) << c.flags;
    EXPECT_EQ(std::string(font.lfFaceName), names_[0]) << "without an initial font the first family";
    EXPECT_EQ(cf.iPointSize, 120);
    EXPECT_EQ(cf.nFontType, SCREEN_FONTTYPE | REGULAR_FONTTYPE);
    Drain();
  }
}

TEST_F(FontDialog, CancelAndUnusableRecordsLeaveTheFontAlone) {
  LOGFONTA font = {};
  std::strcpy(font.lfFaceName, "kept");
  CHOOSEFONTA cf = Record(&font, kCallerFlags, 0);
  display_->Click(Underline());
  display_->Type(kFontEscapeKey, 27);
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_EQ(std::string(font.lfFaceName), "kept");
  EXPECT_EQ(font.lfUnderline, 0);
  Drain();
  cf.lStructSize = 12;
  EXPECT_FALSE(ChooseFontA(&cf));
  cf.lStructSize = kChooseFontStatedSize;
  cf.lpLogFont = nullptr;
  EXPECT_FALSE(ChooseFontA(&cf));
  EXPECT_FALSE(ChooseFontA(nullptr));
}

}  // namespace
