// The front process follows the display's activation input; notifications
// are checked, kept until removed and sound the system beep; balloons stay
// off.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/process/process.h"
#include "support/foreground.h"

namespace {

TEST(Process, TheFrontProcessFollowsActivation) {
  nbdisplay::UseHeadless();
  ProcessSerialNumber me, front;
  Boolean same = false;
  ASSERT_EQ(GetCurrentProcess(&me), noErr);
  for (bool background : {true, false, true, false}) {
    nbtest::SetInBackground(background);
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    ASSERT_EQ(SameProcess(&me, &front, &same), noErr);
    EXPECT_EQ(bool(same), !background);
    EXPECT_EQ(bool(PlatformInBackground()), background);
  }
  EXPECT_NE(SameProcess(&me, nullptr, &same), noErr);
}

TEST(Process, NotificationsAreCheckedAndKeptUntilRemoved) {
  nbdisplay::HeadlessDisplay& display = nbdisplay::UseHeadless();
  NMRec wrong{};
  wrong.qType = 5;
  EXPECT_EQ(NMInstall(&wrong), nmTypErr);
  EXPECT_EQ(NMInstall(nullptr), nmTypErr);
  NMRec quiet{}, loud{};
  quiet.qType = loud.qType = nmType;
  loud.nmSound = reinterpret_cast<Handle>(-1);
  int before = PlatformInstalledNotifications();
  ASSERT_EQ(NMInstall(&quiet), noErr);
  ASSERT_EQ(NMInstall(&loud), noErr);
  EXPECT_EQ(display.Beeps(), 1) << "only the record that asks for the system sound beeps";
  EXPECT_EQ(PlatformInstalledNotifications(), before + 2);
  EXPECT_EQ(NMRemove(&quiet), noErr);
  EXPECT_EQ(NMRemove(&quiet), qErr);
  EXPECT_EQ(NMRemove(&loud), noErr);
  EXPECT_EQ(PlatformInstalledNotifications(), before);
}

TEST(Process, BalloonsAreNeverOn) {
  EXPECT_FALSE(HMGetBalloons());
  EXPECT_EQ(HMShowMenuBalloon(1, 10, 0, 0, Point{0, 0}, nullptr, nullptr, 0, 0), hmBalloonAborted);
  EXPECT_EQ(HMRemoveBalloon(), hmNoBalloonUp);
}

}  // namespace
