/*
** Where a newly opened data set window goes: behind the floating windows,
** or, while the front-view search is on, behind the first view window.
*/
#include "tests/view/view_window_fixture.h"
#include "view_front_target.h"
#include "window_layer.h"

namespace viewtest {
namespace {

class FrontTarget : public ViewWindowsTest {
 protected:
  void TearDown() override {
    ClearFrontViewSearch();
    for (WindowPtr w : windows_) WLDisposeWindow(w);
    ViewWindowsTest::TearDown();
  }
  WindowPtr Window(SInt16 procID, bool visible = true) {
    static const unsigned char kTitle[] = "\x01w";
    const Rect r{60, 60, 160, 260};
    WindowPtr w = nullptr;
    EXPECT_EQ(WLNewWindow(&w, nullptr, &r, kTitle, visible, procID, kWLInFront, false, 0), noErr);
    windows_.push_back(w);
    return w;
  }
  std::vector<WindowPtr> windows_;
};

TEST_F(FrontTarget, TheSearchSkipsToTheFirstViewBehindTheFloaters) {
  ViewRecord* view = NewView();
  ASSERT_NE(view, nullptr);
  WLShowWindow(view->port);
  EXPECT_EQ(FindFrontTargetWindow(), kWLInFront) << "nothing in front of the documents";

  WindowPtr floater = Window(kFloatingWindowFirstProcID);
  WindowPtr sheet = Window(documentProc);  // a document window in front of the view
  ASSERT_EQ(FrontWindow(), floater);
  EXPECT_EQ(FindFrontTargetWindow(), floater) << "without the search: right behind the floaters";
  SetFrontViewSearch();
  EXPECT_EQ(FindFrontTargetWindow(), view->port);
  // A hidden view is passed over like any hidden window; with no view the
  // walk ends at the last visible window.
  WLHideWindow(view->port);
  EXPECT_EQ(FindFrontTargetWindow(), sheet);
  ClearFrontViewSearch();
  EXPECT_EQ(FindFrontTargetWindow(), floater);
}

}  // namespace
}  // namespace viewtest
