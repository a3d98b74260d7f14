/*
** The drawing bridge around the shell: the circle pen while a print job
** runs, the GDI objects freed at the shell's exit through the drawing
** hook, and the font dialog's hook flags on the dialog itself.
*/
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app_shell.h"
#include "layer_hooks.h"
#include "drawing_hooks.h"
#include "platform/choosers/font_dialog.h"
#include "platform/fonts/fonts.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/session.h"
#include "support/qd_ascii.h"
#include "support/test_paths.h"
#include "support/wm_fixture.h"
#include "tests/draw/font_hook_probe.h"
#include "view_items_gdi.h"

namespace {

using namespace win32;

constexpr RGBColor kExitRed{0xFFFF, 0, 0};

class GdiAroundShell : public ::testing::Test {
 protected:
  void SetUp() override { port_ = nbtest::NewTestPort(32, 32); }
  // Ends a job a test left open before the caches go. The port goes last, since GdiReleasePort
  // still needs it.
  void TearDown() override {
    if (PrintingInProgress()) EndPrinting();
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    GdiReleasePort(port_);
    nbtest::DisposeTestPort(port_);
  }
  GrafPtr port_ = nullptr;
};

// The width passed in becomes that of the cached GDI pen in all three cases. During a print job it
// also stays behind as the port's own pen size: width 3 turns the 1 by 1 pen into 3 by 3, while
// width 0 leaves it at 1 by 1.
TEST_F(GdiAroundShell, WhilePrintingTheCirclePenIsThePortsPenOnTheDevice) {
  const Rect r{2, 2, 22, 22};
  struct Case {
    bool printing;
    SInt16 width;
    Point penAfter; /* the port's pen after the circle */
  } cases[] = {{false, 3, {1, 1}}, {true, 3, {3, 3}}, {true, 0, {1, 1}}};
  for (const Case& c : cases) {
    SetPort(port_);
    // Put back for each case, or the 3 by 3 pen left by the second would still be there in the
    // third, which expects 1 by 1.
    PenSize(1, 1);
    if (c.printing) BeginPrinting(nullptr);
    GdiFrameOvalOrPie(&r, &kExitRed, kCircleOutline, c.width);
    if (c.printing) EndPrinting();
    SetPort(port_);
    EXPECT_EQ(port_->pnSize.h, c.penAfter.h) << c.printing << " " << c.width;
    EXPECT_EQ(port_->pnSize.v, c.penAfter.v) << c.printing << " " << c.width;
    HPEN pen = nullptr;
    GdiCachedObjects(&pen, nullptr, nullptr);
    ASSERT_NE(pen, nullptr);
    LOGPEN logical{};
    ASSERT_GT(GetObjectA(pen, sizeof logical, &logical), 0);
    EXPECT_EQ(logical.lopnWidth.x, c.width) << c.printing;
  }
}

TEST_F(GdiAroundShell, TheShellsExitFreesTheCachedObjects) {
  const Rect r{2, 2, 22, 22};
  GdiFrameOvalOrPie(&r, &kExitRed, kCircleFilled, 1);
  // A circle fills the pen and brush slots; the font slot is filled by selecting rotated text,
  // here at 900 tenths of a degree.
  TextFont(0);
  TextSize(12);
  HDC dc = ASI_GetCurrentDC();
  ASSERT_EQ(BeginBoundTextOutput(), noErr);
  ASSERT_EQ(SelectRotatedTextFont(dc, "Ab", 2, 900, port_), noErr);
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  GdiCachedObjects(&pen, &brush, &font);
  ASSERT_TRUE(pen != nullptr && brush != nullptr && font != nullptr);
  nbhooks::ReleaseDrawingCaches();
  // The variables still hold the old handles, so they are read again; an empty slot comes back as
  // null.
  GdiCachedObjects(&pen, &brush, &font);
  EXPECT_EQ(pen, nullptr);
  EXPECT_EQ(brush, nullptr);
  EXPECT_EQ(font, nullptr);
  /* The next circle makes its objects again. */
  GdiFrameOvalOrPie(&r, &kExitRed, kCircleFilled, 1);
  GdiCachedObjects(&pen, &brush, nullptr);
  EXPECT_NE(pen, nullptr);
}

class FontDialogHook : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    texts_ = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
  }
  void TearDown() override {
    if (texts_ >= 0) CloseResFile(texts_);
    HeadlessScreen::TearDown();
  }
  // Stays negative until a file is open, so TearDown closes nothing if SetUp got none.
  SInt16 texts_ = -1;
};

// The flags travel in lCustData, and ProbeHook records the items once the hook has handled
// WM_INITDIALOG. In the table 0x80, 0x10 and 0x20 hide the colour items, strikeout and underline,
// and 0x40, 0x04 and 0x08 disable them. The effects group is hidden when both its boxes are, as
// with 0x30.
TEST_F(FontDialogHook, TheCallersFlagsHideOrDisableItems) {
  constexpr UInt8 kEscapeKey = 0x35;
  // A hidden item is left enabled, so kHidden is the enabled bit alone: flags 0x14 expect
  // strikeout not shown yet enabled, although 0x04 by itself disables it.
  enum { kShown = 1, kEnabled = 2, kBoth = 3, kHidden = kEnabled };
  const int colourList = kFontColorList, colourLabel = kFontColorLabel, strike = kFontStrikeOut,
            under = kFontUnderline, effects = kFontEffectsGroup, style = kFontStyleList, styleLabel = kFontStyleLabel;
  struct Case {
    LPARAM flags;
    std::map<int, int> items; /* id -> kShown | kEnabled */
  } cases[] = {
      {0x00, {{colourList, kBoth}, {strike, kBoth}, {under, kBoth}, {effects, kBoth}, {style, kBoth}}},
      {0x80, {{colourList, kHidden}, {colourLabel, kHidden}, {strike, kBoth}}},
      {0x40, {{colourList, kShown}, {colourLabel, kShown}}},
      {0xC0, {{colourList, kHidden}}}, /* hiding wins over disabling */
      {0x04, {{strike, kShown}, {under, kBoth}}},
      {0x14, {{strike, kHidden}}},
      {0x08, {{under, kShown}, {strike, kBoth}}},
      {0x20, {{under, kHidden}, {effects, kBoth}}},
      {0x30, {{strike, kHidden}, {under, kHidden}, {effects, kHidden}}},
      {0x02, {{style, kShown}, {styleLabel, kShown}, {colourList, kBoth}}},
  };
  for (const Case& c : cases) {
    LOGFONTA font = {};
    CHOOSEFONTA cf = {};
    cf.lStructSize = kChooseFontStatedSize;
    cf.lpLogFont = &font;
    cf.Flags = 0x50101 | CF_ENABLEHOOK;
    cf.lCustData = c.flags;
    cf.lpfnHook = fontprobe::ProbeHook;
    // gItems keeps the previous run's states, so the count starts at zero and must be one before
    // they are compared.
    fontprobe::gInitMessages = 0;
    // The key is queued first because ChooseFontA is modal and does not return until the dialog
    // closes.
    display_->Type(kEscapeKey, 27);
    EXPECT_FALSE(ChooseFontA(&cf));
    Drain();
    ASSERT_EQ(fontprobe::gInitMessages, 1) << c.flags;
    for (const fontprobe::ItemState& item : fontprobe::gItems) {
      const auto wanted = c.items.find(item.id);
      if (wanted == c.items.end()) continue;
      EXPECT_EQ(item.shown, (wanted->second & kShown) != 0) << "flags " << c.flags << " item " << item.id;
      EXPECT_EQ(item.enabled, (wanted->second & kEnabled) != 0) << "flags " << c.flags << " item " << item.id;
    }
  }
}

TEST_F(FontDialogHook, TheProgramsDialogAnswersTheChosenFontOrAnEmptyName) {
  constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;
  FontStyleRecord style{0, 0, 12};
  Str255 name;
  // Starts with a length other than zero, so that the cancelled dialog has to clear it.
  name[0] = 5;
  display_->Type(kEscapeKey, 27);
  EXPECT_FALSE(ChooseFontDialog(&style, name, nullptr, 0x30));
  EXPECT_EQ(name[0], 0);
  Drain();
  display_->Type(kReturnKey, 13);
  ASSERT_TRUE(ChooseFontDialog(&style, name, nullptr, 0x30));
  ASSERT_GT(name[0], 0);
  /* The name is the one the font number gives back. */
  Str255 again;
  GetFontName(style.font, again);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(again + 1), again[0]),
            std::string(reinterpret_cast<char*>(name + 1), name[0]));
  EXPECT_EQ(style.size, 12);
  EXPECT_EQ(style.face, 0);
}

}  // namespace
