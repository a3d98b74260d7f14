// The porting layer's session: the record is checked before anything is
// taken from it, its callbacks reach the Scrap and Resource Managers, and
// system values answer the layer's own facts until the program sets them.
#include <gtest/gtest.h>

#include "platform/display/headless.h"
#include "platform/files/files.h"
#include "platform/scrap/scrap.h"
#include "platform/win32/session.h"
#include "support/foreground.h"

namespace {

int gExports = 0;
SInt32 Convert(UInt16 op, win32::UINT, win32::HDC, Handle, ResType, const void*, SInt32*) {
  if (op == kScrapExport) ++gExports;
  return 1;
}

TEST(Session, TheRecordIsCheckedAndItsCallbacksInstalled) {
  PortSessionRecord r{};
  r.length = kPortSessionLength;
  r.version = 0x0101;
  r.clipboardConvert = Convert;
  EXPECT_EQ(ASI_InitSession(&r), paramErr);
  EXPECT_EQ(ASI_InitSession(nullptr), paramErr);
  EXPECT_EQ(PlatformSession(), nullptr);
  EXPECT_EQ(PutScrap(1, 'TEXT', "x"), noScrapErr) << "nothing was taken from a refused record";

  r.version = kPortSessionVersion;
  r.shellFlags = 0x00100829;
  ASSERT_EQ(ASI_InitSession(&r), noErr);
  ASSERT_NE(PlatformSession(), nullptr);
  EXPECT_EQ(PlatformSession()->shellFlags, 0x00100829u);
  EXPECT_EQ(PutScrap(1, 'TEXT', "x"), noErr);
  EXPECT_EQ(gExports, 1);
  ASI_ExitSession();
  EXPECT_EQ(PlatformSession(), nullptr);
  EXPECT_EQ(PutScrap(1, 'TEXT', "x"), noScrapErr);
}

TEST(Session, SystemValuesAnswerTheLayersFactsUntilSet) {
  nbdisplay::UseHeadless();
  PortSessionRecord r{};
  r.length = kPortSessionLength;
  r.version = kPortSessionVersion;
  ASSERT_EQ(ASI_InitSession(&r), noErr);
  struct Case {
    SInt16 selector;
    intptr_t value;
  } facts[] = {{24, 10000}, {64, 20}, {65, 16}, {6, 0}, {76, 0}};
  for (const Case& c : facts) EXPECT_EQ(ASI_SystemValue(kSystemValueRead, c.selector, 0), c.value) << c.selector;
  nbtest::SetInBackground(true);
  EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 6, 0), 64);
  nbtest::SetInBackground(false);

  EXPECT_EQ(ASI_SystemValue(kSystemValueSet, 76, 1), 0) << "setting answers the former value";
  EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 76, 0), 1);
  static const char kClass[] = "MDIViewWndClass";
  ASI_SystemValue(kSystemValueSet, 48, reinterpret_cast<intptr_t>(kClass));
  EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 48, 0), reinterpret_cast<intptr_t>(kClass));
  ASI_SetFlags(0, 0, 0x1000, 0x1000);
  EXPECT_EQ(PlatformSessionFlags(), 0x1000u);
  ASI_ExitSession();
  EXPECT_EQ(ASI_SystemValue(kSystemValueRead, 76, 0), 0) << "a new session starts clean";
}

}  // namespace
