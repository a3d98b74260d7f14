// The main frame's bars take their places and the status bar its texts.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/modules/modules.h"
#include "platform/win32/frame.h"
#include "platform/win32/framework.h"
#include "support/qd_ascii.h"
#include "support/test_paths.h"

namespace {

using namespace win32;

// Checks the main frame's layout first as rectangles and then as pixels drawn into a test port.
// Rects are written top, left, bottom, right. The tool bar takes the top, the status bar the
// bottom and the client what is left, and hiding a bar hands its room over. Changing m_frameRect
// does not lay anything out by itself: RecalcLayout or ShowControlBar has to follow, and
// DrawControlBars then paints the result.
bool Same(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST(Frame, BarsTakeTheirPlacesAndTheClientTheRest) {
  nbdisplay::UseHeadless(640, 480);
  CFrameWnd frame;
  EXPECT_TRUE(Same(frame.m_wndToolBar.m_rect, Rect{0, 0, CToolBar::kHeight, 640}));
  EXPECT_TRUE(Same(frame.m_wndStatusBar.m_rect, Rect{480 - CStatusBar::kHeight, 0, 480, 640}));
  EXPECT_TRUE(Same(frame.m_clientRect, Rect{CToolBar::kHeight, 0, 480 - CStatusBar::kHeight, 640}));
  frame.ShowControlBar(&frame.m_wndToolBar, 0);
  EXPECT_EQ(frame.m_clientRect.top, 0) << "a hidden tool bar gives its room to the client";
  // Ten pixels of height cannot hold the bars; showing the tool bar again runs the layout with
  // this size.
  frame.m_frameRect = Rect{0, 0, 10, 100};
  frame.ShowControlBar(&frame.m_wndToolBar, 1);
  EXPECT_GE(frame.m_clientRect.bottom, frame.m_clientRect.top) << "a tiny frame never inverts the client";
}

TEST(Frame, TheStatusBarShowsMessagesAndFallsBackToTheIdleText) {
  HMODULE library = LoadLibraryA((nbtest::BinDir() + "/NKWinRes.DLL").c_str());
  ASSERT_NE(library, nullptr);
  AfxSetResourceHandle(library);
  CFrameWnd frame;
  frame.SetMessageText("Computing");
  EXPECT_EQ(frame.m_wndStatusBar.m_text, "Computing");
  frame.OnSetMessageString(AFX_IDS_IDLEMESSAGE, 0);
  EXPECT_EQ(frame.m_wndStatusBar.m_text, "Ready");
  frame.OnSetMessageString(7200, 0);
  EXPECT_EQ(frame.m_wndStatusBar.m_text, "Numbrook");
  // The resource handle is cleared before the library is freed, so no later lookup uses a library
  // that is gone.
  AfxSetResourceHandle(nullptr);
  FreeLibrary(library);
}

constexpr uint32_t kFace = 0xC0C0C0, kShadow = 0x808080, kWhite = 0xFFFFFF, kBlack = 0;

// Drops the top byte, leaving the red, green and blue that the constants above hold.
uint32_t At(GrafPtr port, int h, int v) { return nbtest::PortPixel(port, int16_t(h), int16_t(v)) & 0xFFFFFF; }

TEST(Frame, BarsAreDrawnInTheirPlacesAndLeaveTheClientAlone) {
  nbdisplay::UseHeadless(640, 480);
  GrafPtr port = nbtest::NewTestPort(640, 120);
  CFrameWnd frame;
  // The frame is cut down to the port's 120 rows, so that the status bar falls inside the pixels
  // examined.
  frame.m_frameRect = Rect{0, 0, 120, 640};
  frame.RecalcLayout();
  frame.SetMessageText("Ready");
  frame.DrawControlBars();

  EXPECT_EQ(At(port, 1, 1), kFace) << "tool bar face";
  EXPECT_EQ(At(port, 300, CToolBar::kHeight - 1), kShadow) << "the tool bar's bottom border";
  /* Five groups: 5, 7, 4, 1 and 5 buttons, a separator between groups. */
  struct Case {
    int button;
    int16_t left;
  };
  // Buttons are 23 apart after a margin of 4, and each separator adds 8. Button 12 has two
  // separators before it: 4 + 276 + 16 = 296.
  const Case cases[] = {{0, 4}, {4, 4 + 4 * 23}, {5, 4 + 5 * 23 + 8}, {12, 4 + 12 * 23 + 16},
                        {16, 4 + 16 * 23 + 24}, {17, 4 + 17 * 23 + 32}, {21, 4 + 21 * 23 + 32}};
  for (const Case& c : cases) {
    Rect b = frame.m_wndToolBar.ButtonRect(c.button);
    EXPECT_EQ(b.left, c.left) << "button " << c.button;
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.bottom - b.top, CToolBar::kButtonHeight);
    EXPECT_EQ(At(port, b.left, b.top + 5), kWhite) << "raised: light left edge of button " << c.button;
    EXPECT_EQ(At(port, b.right - 1, b.top + 5), kShadow) << "dark right edge of button " << c.button;
    EXPECT_EQ(At(port, b.left + 5, b.top + 5), kFace) << "face inside button " << c.button;
  }
  // Button 4 ends at 119 and button 5 starts at 127; column 122 lies in the gap.
  EXPECT_EQ(At(port, 4 + 5 * 23 + 3, 10), kFace) << "a separator is bare face";
  EXPECT_EQ(frame.m_wndToolBar.ButtonRect(22).right, 0) << "no 23rd button";

  // A reference, so it also follows the layout after the tool bar is hidden below.
  const Rect& s = frame.m_wndStatusBar.m_rect;
  EXPECT_EQ(At(port, 0, s.top), kFace) << "status bar face";
  EXPECT_EQ(At(port, 2, s.top + 2), kShadow) << "sunken message pane";
  int dark = 0;
  // Starts inside the pane's border, so the dark pixels counted come from text.
  for (int v = s.top + 3; v < s.bottom - 3; ++v)
    for (int h = 3; h < 60; ++h) dark += At(port, h, v) == kBlack;
  EXPECT_GT(dark, 10) << "the message text is drawn in the pane";
  // The first client row, one in the middle and the last above the status bar must have kept the
  // port's white.
  for (int v : {int(CToolBar::kHeight), 60, int(s.top) - 1}) EXPECT_EQ(At(port, 320, v), kWhite) << "client row " << v;

  /* A hidden bar is not drawn and its room goes to the client. */
  nbtest::DisposeTestPort(port);
  // A new port, because the tool bar drawn earlier would still show in the old one.
  port = nbtest::NewTestPort(640, 120);
  frame.ShowControlBar(&frame.m_wndToolBar, 0);
  frame.DrawControlBars();
  EXPECT_EQ(At(port, 1, 1), kWhite);
  EXPECT_EQ(At(port, 0, s.top), kFace);
  nbtest::DisposeTestPort(port);
}

}  // namespace
