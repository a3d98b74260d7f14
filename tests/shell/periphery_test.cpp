// The splash window, the intro dialog and the arrow pop-up.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cursors/cursors.h"
#include "platform/memory/memory.h"
#include "platform/win32/windowing.h"
#include "shell/intro_dialog.h"
#include "shell/periphery.h"
#include "shell/shell_fixture.h"
#include "support/qd_ascii.h"

namespace {

using Periphery = shelltest::ShellTest;

TEST_F(Periphery, SplashIsCentredWithTheBusyCursorUntilInitialisationEnds) {
  /* The fixture started the instance on a 1024 x 768 screen; bitmap 115 is
     300 x 200. */
  const win32::HWND splash = nbshell::SplashWindowHandle();
  ASSERT_NE(splash, nullptr);
  win32::RECT r{};
  ASSERT_NE(win32::GetWindowRect(splash, &r), 0);
  EXPECT_EQ(r.left, 362);
  EXPECT_EQ(r.top, 284);
  EXPECT_EQ(r.right, 662);
  EXPECT_EQ(r.bottom, 484);
  EXPECT_NE(win32::IsWindowVisible(splash), 0);
  const win32::HCURSOR watch = win32::LoadCursor(nullptr, win32::IDC_WAIT);
  const win32::HCURSOR arrow = win32::LoadCursor(nullptr, win32::IDC_ARROW);
  const win32::HCURSOR shown = win32::SetCursor(arrow);
  EXPECT_EQ(shown, watch) << "the busy cursor shows while the splash is up";
  win32::SetCursor(shown);

  DestroySplashWindow();
  EXPECT_EQ(nbshell::SplashWindowHandle(), nullptr);
  EXPECT_EQ(win32::IsWindow(splash), 0);
  EXPECT_NE(win32::SetCursor(arrow), watch) << "the cursor from before the splash is back";
  DestroySplashWindow();  // a second end is harmless
}

/* Steps through the pictures from inside the modal run. */
class SteppedIntro : public nbshell::CIntroDialog {
 public:
  SteppedIntro() : CIntroDialog(nullptr) {}
  std::vector<SInt16> shown;

 protected:
  win32::BOOL OnInitDialog() override {
    CIntroDialog::OnInitDialog();
    shown.push_back(ShownPicture());
    for (int i = 0; i < 4; ++i) {
      win32::SendMessageA(m_hWnd, win32::WM_COMMAND, 1040, 0);
      shown.push_back(ShownPicture());
    }
    EndDialog(IDCANCEL);
    return 1;
  }
};

TEST_F(Periphery, IntroDialogStepsThroughItsFourPicturesAndLaysOutAroundThem) {
  SteppedIntro dialog;
  EXPECT_EQ(dialog.DoModal(), win32::CDialog::IDCANCEL);
  EXPECT_EQ(dialog.shown, (std::vector<SInt16>{123, 158, 157, 160, 123}));
  /* Pictures are 200 x 150, the frame's designed height: nothing scales.
     Text columns are 84 wide: the dialog is 4 x 84 + 200 wide. */
  EXPECT_EQ(dialog.ClientWidth(), 536);
  EXPECT_EQ(dialog.PicturePosition().x, 168);
  EXPECT_EQ(dialog.PicturePosition().y, 8);
  EXPECT_EQ(dialog.PlacedRect(1028).left, 42);
  EXPECT_EQ(dialog.PlacedRect(1031).left, 168 + 200 + 42);
  EXPECT_EQ(dialog.PlacedRect(1013).right, 536) << "the caption spans the dialog";
  /* The two buttons are centred as a pair. */
  const win32::RECT cancel = dialog.PlacedRect(win32::CDialog::IDCANCEL);
  const win32::RECT next = dialog.PlacedRect(1040);
  EXPECT_EQ(cancel.left, (536 - 152) / 2);
  EXPECT_EQ(next.right, 536 - cancel.left);
  EXPECT_LE(dialog.ClientHeight() - next.bottom, next.bottom - next.top);
}

TEST(ArrowMenu, DrawsFourLineEndsAndChoosesByEighteenPixelRows) {
  GrafPtr port = nbtest::NewTestPort(50, 72);
  Rect menuRect = {0, 0, 72, 50};
  SInt16 item = 0;
  nbshell::ArrowMenuProc(mDrawMsg, nullptr, &menuRect, Point{0, 0}, &item);
  struct Pixel {
    int16_t h, v;
    bool black;
    const char* what;
  };
  const Pixel pixels[] = {
      {6, 9, true, "line start"},       {43, 9, true, "line end"},
      {48, 9, false, "no head on item 1"}, {40, 27, true, "right head on item 2"},
      {12, 25, false, "no left head on item 2"}, {12, 45, true, "left head on item 3"},
      {40, 43, false, "no right head on item 3"}, {40, 63, true, "right head on item 4"},
      {12, 61, true, "left head on item 4"},
  };
  for (const Pixel& p : pixels)
    EXPECT_EQ((nbtest::PortPixel(port, p.h, p.v) & 0xFFFFFF) == 0, p.black) << p.what << "\n" << nbtest::PortAscii(port);
  nbtest::DisposeTestPort(port);

  Rect placed = {100, 20, 172, 70};
  item = 0;
  nbshell::ArrowMenuProc(mChooseMsg, nullptr, &placed, Point{140, 30}, &item);
  EXPECT_EQ(item, 3) << "40 pixels below the top";
  nbshell::ArrowMenuProc(mChooseMsg, nullptr, &placed, Point{99, 30}, &item);
  EXPECT_EQ(item, 0) << "outside the menu nothing is chosen";

  /* The pop-up message passes the corner exchanged: top in h, left in v. */
  Rect popped = {0, 0, 0, 0};
  item = 5;
  nbshell::ArrowMenuProc(mPopUpMsg, nullptr, &popped, Point{20, 30}, &item);
  EXPECT_EQ(popped.top, 30);
  EXPECT_EQ(popped.left, 20);
  EXPECT_EQ(popped.bottom, 102);
  EXPECT_EQ(popped.right, 70);
  EXPECT_EQ(item, 0);
}

}  // namespace

namespace {

/* The height the window-font menu definitions give a three-item menu. */
SInt16 MenuHeightInFont(void (*proc)(SInt16, MenuHandle, Rect*, Point, SInt16*), MenuHandle menu) {
  (**menu).menuHeight = 0;
  Rect none = {0, 0, 0, 0};
  SInt16 item = 0;
  proc(mSizeMsg, menu, &none, Point{0, 0}, &item);
  return (**menu).menuHeight;
}

TEST_F(Periphery, WindowFontMenusMeasureInTheFontOfTheirWindow) {
  static const unsigned char kTitle[] = {4, 'L', 'e', 'v', 's'};
  MenuHandle menu = NewMenu(10000, kTitle);
  ASSERT_NE(menu, nullptr);
  static const unsigned char kItems[] = {8, 'L', 'o', 'w', ';', 'M', 'i', 'd', ';'};
  AppendMenu(menu, kItems);
  static const unsigned char kHigh[] = {4, 'H', 'i', 'g', 'h'};
  AppendMenu(menu, kHigh);
  const Rect bounds = {60, 60, 200, 300};
  WindowPtr window = NewWindow(nullptr, &bounds, kTitle, true, documentProc, reinterpret_cast<WindowPtr>(-1), false, 0);
  ASSERT_NE(window, nullptr);
  GrafPtr manager = nullptr;
  GetWMgrPort(&manager);
  ASSERT_NE(manager, nullptr);
  const SInt16 managerSize = manager->txSize;
  std::vector<SInt16> heights;
  for (SInt16 size : {SInt16(9), SInt16(24), SInt16(36), SInt16(60)}) {
    window->txSize = size;
    heights.push_back(MenuHeightInFont(nbshell::FrontDocumentFontMenuProc, menu));
    EXPECT_EQ(MenuHeightInFont(nbshell::FrontWindowFontMenuProc, menu), heights.back()) << size;
    EXPECT_EQ(manager->txSize, managerSize) << "the Window Manager's port is put back";
  }
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[1], heights[2]);
  EXPECT_EQ(heights[3], heights[2]) << "sizes stop at 36 points";
  DisposeWindow(window);
  DisposeMenu(menu);
}

}  // namespace
