/*
** The frame parts of a view window: the browser pane's width rules, its
** divider dragged and its toggle double-clicked; the header strip's
** button slots, status text (the selection count) and balloon zones; the
** format button's alerts; and a view with a selection and its pane shown
** through SDL under Xvfb matching the headless rendering.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display/sdl_display.h"
#include "platform/gdi/qd_bridge.h"
#include "platform/resources/resource_manager.h"
#include "support/xvfb_server.h"
#include "tests/view/view_events_fixture.h"
#include "tests/view/view_screen_support.h"

namespace {

using viewtest::ViewEventsTest;

TEST(ViewFrameWidths, DividerDropsSnapOrCloseAndTheToggleSwitches140) {
  struct Case {
    SInt16 dropped, width;
  } drops[] = {{200, 200}, {80, 80}, {79, 80}, {60, 80}, {40, 80}, {39, -1}, {30, -1}, {-5, -1}};
  for (const Case& c : drops) EXPECT_EQ(ViewBrowserWidthAfterDrag(c.dropped), c.width) << c.dropped;
  struct Toggle {
    SInt16 before, after;
  } toggles[] = {{200, 140}, {-1, 140}, {0, 140}, {140, -1}, {80, 140}};
  for (const Toggle& t : toggles) EXPECT_EQ(ViewBrowserWidthAfterDoubleClick(t.before), t.after) << t.before;
}

class ViewFrameTest : public ViewEventsTest {
 protected:
  /* A press on a frame part at a window point, dragged to another. */
  void Press(Point from, Point to, bool doubleClick = false) { PressWindow(from, to, 0, doubleClick); }
  Point Toggle() const {
    const Rect& t = view_->zoomBoxRect;
    return Point{SInt16((t.top + t.bottom) / 2), SInt16((t.left + t.right) / 2)};
  }
  static Point Centre(const Rect& r) { return Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}; }
  static std::string Text(SInt16 list, SInt16 item) {
    Str255 s;
    GetIndString(s, list, item);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  void Lock(ObjectID item) {
    ItemByteMessage lock{};
    lock.header.target = item;
    lock.header.code = kItemSetFlags;
    lock.value = kItemLocked;
    OMSendMessage(&lock.header);
  }
};

/* Dragged to 60 the pane snaps to 80 and the pages follow; dragged to 30
   it closes; a double click on the toggle opens it at 140 and a second
   one closes it. */
TEST_F(ViewFrameTest, TheDividerAndTheToggleSetThePaneWidth) {
  view_->paneWidth = 140;
  ASSERT_TRUE(ViewLayoutBrowserPane(view_));
  const SInt16 v = SInt16(view_->paneRect.top + 60);
  Press(Point{v, 140}, Point{v, 60});
  EXPECT_EQ(view_->paneWidth, 80);
  EXPECT_EQ(view_->paneRect.right, 80);
  EXPECT_EQ(view_->contentRect.left, 81);
  Press(Point{v, 80}, Point{v, 30});
  EXPECT_LE(view_->paneWidth, 0) << "closed";
  EXPECT_LT(view_->contentRect.left, 20);
  Press(Toggle(), Toggle(), true);
  EXPECT_EQ(view_->paneWidth, 140);
  Press(Toggle(), Toggle(), true);
  EXPECT_LE(view_->paneWidth, 0);
  Press(Toggle(), Toggle(), true);
  Press(Point{v, 140}, Point{v, 140});
  EXPECT_EQ(view_->paneWidth, 140) << "a click without a move changes nothing";
}

/* The buttons take the widths of their rects from the strip's left, four
   pixels apart; the status text fills the rest and shows the count. */
TEST_F(ViewFrameTest, TheHeaderHasTwoButtonsAndTheSelectionCount) {
  const Rect& strip = view_->topStripRect;
  const Rect one = ViewHeaderButtonRect(view_, 1);
  const Rect two = ViewHeaderButtonRect(view_, 2);
  EXPECT_EQ(one, (Rect{SInt16(strip.top + 4), SInt16(strip.left + 4), SInt16(strip.bottom - 4), SInt16(strip.left + 68)}));
  EXPECT_EQ(two.left, one.right + 4);
  EXPECT_EQ(two.right - two.left, 64);
  EXPECT_EQ(ViewHeaderButtonRect(view_, 3), (Rect{0, 0, 0, 0}));
  const Rect status = ViewStatusRect(view_);
  EXPECT_EQ(status.left, two.right + 6);
  EXPECT_EQ(status.right, strip.right - 3);

  viewtest::AddShape(document_, view_, Rect{20, 20, 60, 80});
  viewtest::AddShape(document_, view_, Rect{100, 100, 150, 200});
  Drag(Point{10, 10}, Point{160, 210});
  OMSendSimpleMsg(object_, kOMRunTask);
  const std::string shown(reinterpret_cast<const char*>(view_->statusText + 1), view_->statusText[0]);
  EXPECT_EQ(shown, "2 " + Text(1112, 7));

  struct Zone {
    Point at;
    SInt16 item;
  } zones[] = {{Centre(one), 10}, {Centre(two), 11}, {Centre(status), 16},
               {Point{SInt16(strip.top + 5), SInt16(strip.right - 1)}, 9}};
  for (const Zone& z : zones) {
    Rect zone{};
    EXPECT_EQ(ViewHeaderBalloonZone(view_, z.at, &zone), z.item);
    EXPECT_TRUE(z.item == 9 || PtInRect(z.at, &zone));
  }
}

/* The format button: with nothing selected it says so; with only locked
   items it says they were not formatted and changes nothing. */
TEST_F(ViewFrameTest, TheFormatButtonRefusesLockedItems) {
  RecordAlerts();
  const Point button = Centre(ViewHeaderButtonRect(view_, 2));
  Press(button, button);
  EXPECT_NE(LastAlertText().find(Text(1109, 6)), std::string::npos);

  const ObjectID a = viewtest::AddShape(document_, view_, Rect{20, 20, 60, 80});
  Click(Point{20, 35});
  ASSERT_TRUE(IsSelected(a));
  Lock(a);
  view_->changed = 0;
  Press(button, button);
  EXPECT_NE(LastAlertText().find(Text(1109, 10)), std::string::npos);
  EXPECT_EQ(view_->changed, 0);
  EXPECT_EQ(Bounds(a), (Rect{20, 20, 60, 80}));
}

/* ---- On a screen ---- */

constexpr int16_t kWidth = 800, kHeight = 600;

class ViewFrameScreenTest : public omtest::StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(kWidth, kHeight);
    InitWindows();
    document_ = OMNewObject(kTDocumentClass, 0);
  }
  void TearDown() override {
    CloseView();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DeleteCachedGdiObjects();
    DeleteRotatedTextFont();
    ASI_SetResourceByteOrder(nullptr, nullptr);
    StreamsTest::TearDown();
  }
  /* Two shapes, the second selected, the pane open at 140; the window
     active and updated. */
  ViewRecord* ShowView() {
    ResetViewStagger();
    view_ = OMNewObject(kTViewSetClass, document_);
    ViewRecord* view = GetViewPtrFromId(view_);
    if (view == nullptr || view->port == nullptr) return nullptr;
    MoveWindow(view->port, 20, 60, false);
    ViewResize(view, 600, 420);
    view->paneWidth = 140;
    ViewLayoutBrowserPane(view);
    viewtest::AddShape(document_, view, Rect{20, 20, 90, 160});
    const ObjectID second = viewtest::AddShape(document_, view, Rect{120, 60, 200, 260});
    OMSendSimpleMsg(second, kItemSelect);
    OMSendSimpleMsg(view_, kOMRunTask);
    ShowWindow(view->port);
    EventContext c{};
    c.window = view->port;
    c.object = view_;
    c.active = 1;
    WinEventMessage m{};
    m.header.target = view_;
    m.header.code = kWinActivate;
    m.context = &c;
    OMSendMessage(&m.header);
    InvalRect(&view->port->portRect);
    m.header.code = kWinUpdate;
    OMSendMessage(&m.header);
    return GetViewPtrFromId(view_);
  }
  void CloseView() { viewtest::CloseShownView(&view_); }
  ObjectID document_ = 0;
  ObjectID view_ = 0;
};

TEST_F(ViewFrameScreenTest, ASelectionAndThePaneShowThroughSdlAsOnTheHeadlessScreen) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the leak checker's tracer crashes at exit after SDL ran";
#endif
  if (!nbtest::StartXvfb()) GTEST_SKIP() << nbtest::XvfbSkipReason();
  ASSERT_NE(ShowView(), nullptr);
  GrafPtr screen = nbdisplay::Current()->ComposedScreen();
  ASSERT_NE(screen, nullptr);
  const std::vector<uint32_t> expected = viewtest::ScreenPixels(screen, kWidth, kHeight);
  CloseView();

  EXPECT_EQ(viewtest::SdlPixelsDiffering(kWidth, kHeight, expected, [&] { return ShowView() != nullptr; },
                                          [&] { CloseView(); }),
            0u)
      << "pixels of the view that differ from the headless screen";
}

}  // namespace
