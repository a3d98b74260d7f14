// A view window with shapes, rulers and grid, shown through SDL on a
// private Xvfb server, matches its headless rendering pixel for pixel.
// Skips when Xvfb is not installed or cannot start.
#include <gtest/gtest.h>

#include <vector>

#include "om_classes.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/display/sdl_display.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/quickdraw/quickdraw.h"
#include "shell/resource_byte_order.h"
#include "support/xvfb_server.h"
#include "tests/objects/streams_fixture.h"
#include "tests/view/view_fixture.h"
#include "tests/view/view_screen_support.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "window_class.h"

namespace {

constexpr int16_t kViewScreenWidth = 800, kViewScreenHeight = 600;

class ViewScreenTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(kViewScreenWidth, kViewScreenHeight);
    InitWindows();
    /* The output groups are gathered once per process under a progress
       window: the first rendering opens its view with that window shown
       and removed, the second without, and they still match. */
    document_ = OMNewObject(kTDocumentClass, 0);
  }
  void TearDown() override {
    CloseView();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    /* The drawing layer's cached fonts (rotated ruler labels). */
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  /* Two shapes with rulers and grid, at one place and size in both
     renderings (new windows step down and right). */
  ViewRecord* ShowView() {
    ResetViewStagger();
    view_ = OMNewObject(kTViewSetClass, document_);
    ViewRecord* view = GetViewPtrFromId(view_);
    if (view == nullptr || view->port == nullptr) return nullptr;
    MoveWindow(view->port, 20, 60, false);
    ViewResize(view, 600, 420);
    view->rulers.gridShown = 1;
    DoArrangeCommand(view, 1);   // rulers on
    viewtest::AddShape(document_, view, Rect{20, 20, 90, 160});
    viewtest::AddShape(document_, view, Rect{120, 60, 200, 260});
    ShowWindow(view->port);
    ViewUpdate(view);
    return view;
  }
  void CloseView() { viewtest::CloseShownView(&view_); }
  nbdisplay::HeadlessDisplay* display_ = nullptr;
  ObjectID document_ = 0;
  ObjectID view_ = 0;
};

TEST_F(ViewScreenTest, TheViewShowsThroughSdlAsOnTheHeadlessScreen) {
#if defined(__SANITIZE_ADDRESS__)
  /* As with the desktop's screen test: once the program has run over SDL,
     the leak checker's tracer can crash at exit after the test has passed;
     the normal build checks the rendering. */
  GTEST_SKIP() << "the leak checker's tracer crashes at exit here";
#endif
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ASSERT_NE(ShowView(), nullptr);
  GrafPtr screen = display_->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = viewtest::ScreenPixels(screen, kViewScreenWidth, kViewScreenHeight);
  CloseView();

  EXPECT_EQ(viewtest::SdlPixelsDiffering(kViewScreenWidth, kViewScreenHeight, expected, [&] { return ShowView() != nullptr; },
                                          [&] { CloseView(); }),
            0u)
      << "pixels of the view that differ from the headless screen";
}

}  // namespace
