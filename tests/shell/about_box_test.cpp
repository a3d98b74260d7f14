// The about box: pages turned by idle ticks, the page pop-up's choice, the
// click that closes it and the welcome hint when it closes at start-up.
#include <gtest/gtest.h>

#include "application_object.h"
#include "hints.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "shell/about_box.h"
#include "shell/shell_fixture.h"
#include "window_class.h"

namespace {

using nbshell::AboutBoxPage;

class AboutBox : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ResetAppPreferences();
    ShellTest::SetUp();
    box_ = OMNewObject(kTAboutBoxClass, 0);
    ASSERT_NE(box_, 0u);
  }
  void TearDown() override {
    if (box_ != 0 && OMValidObjectID(box_)) OMDisposeObject(&box_);
    ShellTest::TearDown();
    ResetAppPreferences();
  }
  /* `ticks` pass, then the idle task runs once. */
  void Tick(UInt32 ticks) {
    display_->AdvanceClock(ticks);
    ASSERT_EQ(OMSendSimpleMsg(box_, kOMRunTask), kOMDone);
  }
  OMStatus Click(Point local) {
    EventContext context{};
    context.local = local;
    WindowEventMessage m{};
    m.header.target = box_;
    m.header.code = kWinClick;
    m.context = &context;
    return OMSendMessage(&m.header);
  }
  /* The screen's colour at a point of the about box. */
  uint32_t PixelAt(Point local) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(nbshell::AboutBoxWindow());
    LocalToGlobal(&local);
    SetPort(saved);
    const std::vector<uint32_t> pixels = ScreenPixels();
    return pixels[size_t(local.v) * size_t(qd.screenBits.bounds.right) + size_t(local.h)] & 0xFFFFFF;
  }
  ObjectID box_ = 0;
};

TEST_F(AboutBox, PagesTurnAfterFifteenSecondsThenEveryTenAndComeRoundAgain) {
  ASSERT_NE(nbshell::AboutBoxWindow(), nullptr);
  EXPECT_EQ(OMNewObject(kTAboutBoxClass, 0), 0u) << "one about box at a time";
  EXPECT_EQ(AboutBoxPage(), 1);
  Tick(899);
  EXPECT_EQ(AboutBoxPage(), 1);
  Tick(1);
  EXPECT_EQ(AboutBoxPage(), 2);
  for (SInt16 page = 3; page <= nbshell::kAboutPageCount; ++page) {
    Tick(599);
    EXPECT_EQ(AboutBoxPage(), page - 1);
    Tick(1);
    EXPECT_EQ(AboutBoxPage(), page);
  }
  Tick(600);
  EXPECT_EQ(AboutBoxPage(), 1) << "after page 7 the first page again";
  Tick(600);
  EXPECT_EQ(AboutBoxPage(), 1) << "and it stays 15 s again";
  Tick(300);
  EXPECT_EQ(AboutBoxPage(), 2);
  EXPECT_TRUE(IsTaskOnQueue(box_, 0)) << "the tick keeps itself queued";
}

TEST_F(AboutBox, PickingPageFourStopsThePagingAndPageOneRestartsIt) {
  nbshell::AboutBoxChoosePage(4);
  Tick(1);
  EXPECT_EQ(AboutBoxPage(), 4);
  EXPECT_EQ(nbshell::AboutBoxNextSwitch(), 0u);
  Tick(10000);
  EXPECT_EQ(AboutBoxPage(), 4);
  nbshell::AboutBoxChoosePage(1);
  Tick(1);
  EXPECT_EQ(AboutBoxPage(), 1);
  Tick(899);
  EXPECT_EQ(AboutBoxPage(), 2);
  /* Keys do nothing. */
  EXPECT_EQ(OMSendSimpleMsg(box_, kWinKey), kOMDone);
  EXPECT_EQ(AboutBoxPage(), 2);
}

TEST_F(AboutBox, AClickNearThePagePopUpDoesNothingAndOneFartherAwayClosesTheBox) {
  /* The pop-up field is (282, 164)-(359, 179); 30 pixels around it count as near. */
  EXPECT_EQ(Click(Point{200, 380}), kOMDone);
  EXPECT_TRUE(OMValidObjectID(box_));
  EXPECT_EQ(Click(Point{10, 10}), kOMDone);
  EXPECT_FALSE(OMValidObjectID(box_));
  EXPECT_EQ(nbshell::AboutBoxWindow(), nullptr);
  box_ = OMNewObject(kTAboutBoxClass, 0);
  EXPECT_NE(box_, 0u) << "a new one may open once the first is gone";
}

TEST_F(AboutBox, ClosingBeforeTheFirstIdleShowsTheHintsWindowWithTheWelcome) {
  ASSERT_FALSE(StartupIdlePassed());
  ASSERT_TRUE(HintsWished());
  OMDisposeObject(&box_);
  EXPECT_TRUE(StartupIdlePassed());
  EXPECT_TRUE(HintsWindowShowing());
  EXPECT_EQ(HintsWindowText().rfind("Welcome to Numbrook.", 0), 0u) << HintsWindowText();
}

TEST_F(AboutBox, ClosingAfterTheFirstIdleLeavesTheHintsAlone) {
  SetStartupIdlePassed();
  OMDisposeObject(&box_);
  EXPECT_FALSE(HintsWindowShowing());
}

TEST_F(AboutBox, AScreenDepthChangeRedrawsThePictureForTheNewDepthAtTheNextTick) {
  ASSERT_EQ(OMSendSimpleMsg(box_, kWinUpdate), kOMDone);
  const Point corner = {1, 1};
  const uint32_t before = PixelAt(corner);
  const SInt16 depth = MainScreenDepth();
  ASSERT_TRUE(PlatformSetMainScreenDepth(depth >= 16 ? 8 : 32));
  Tick(1);
  const uint32_t after = PixelAt(corner);
  PlatformSetMainScreenDepth(depth);
  EXPECT_NE(before, after) << "pictures 1500 and 1501 differ at their border";
}

}  // namespace
