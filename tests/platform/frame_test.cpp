// The main frame's bars take their places and the status bar its texts.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/modules/modules.h"
#include "platform/win32/frame.h"
#include "platform/win32/framework.h"
#include "support/test_paths.h"

namespace {

using namespace win32;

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
  AfxSetResourceHandle(nullptr);
  FreeLibrary(library);
}

}  // namespace
