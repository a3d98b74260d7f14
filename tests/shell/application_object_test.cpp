// The application object: its stored preferences (defaults, a damaged
// record, the checksum of what it writes), program start and the first
// idle moment.
#include <gtest/gtest.h>

#include <string>

#include "application_object.h"
#include "browsers.h"
#include "hints.h"
#include "om_tasks.h"
#include "pending/browsers.h"
#include "om_classes.h"
#include "support/scratch_preferences.h"
#include "platform/fonts/fonts.h"
#include "shell_fixture.h"

namespace {

class Application : public shelltest::ShellTest {
 protected:
  void SetUp() override { Install(""); }
  void TearDown() override {
    ShellTest::TearDown();
    nbtest::DropScratchPreferences();
    ResetAppPreferences();
  }
  /* The record is read when the class is initialised. */
  void Install(const std::string& record) {
    if (app_ != nullptr) ShellTest::TearDown();
    nbtest::UseScratchPreferences();
    PendingBrowsersReset();
    ResetAppPreferences();
    if (!record.empty()) nbtest::SetNamedPreferenceBytes("APPL", record);
    ShellTest::SetUp();
    /* The fixture's stand-in answers for opening files; here the program's
       own application object is under test. */
    ReplaceApplicationObject(previousApp_);
    ClearTaskQueue();
  }
  static std::string Stored(const AppPreferences& p) {
    UInt8 bytes[kAppPreferencesBytes];
    EXPECT_TRUE(StoreAppPreferences(p, bytes));
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
};

TEST_F(Application, WithoutARecordTheDefaultsApply) {
  ASSERT_NE(ApplicationObject(), 0u);
  SInt16 font = -1, size = -1;
  GetAppFontAndSize(&font, &size);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(font, GetAppFont());
  EXPECT_EQ(GetAppPreferenceByte(0), 0);
  EXPECT_EQ(GetAppPreferenceByte(1), 0);
  EXPECT_EQ(GetAppPreferenceByte(2), 1);
  EXPECT_EQ(GetAppPreferenceByte(3), 0) << "no fourth option";
  EXPECT_TRUE(LoadAppPreferencesFlag());
}

TEST_F(Application, TheStoredRecordIsChecksummedOverItsOtherThirtyBytes) {
  AppPreferences p{};
  p.startup = 0;
  p.tempInSystem = 0;
  p.font = -2;  // bytes FE FF: both count as negative
  p.size = 12;
  p.options[0] = 0x90;
  p.options[2] = 1;
  const std::string bytes = Stored(p);
  ASSERT_EQ(bytes.size(), 34u);
  SInt32 sum = 0;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (i < 4 || i >= 8) sum += SInt8(bytes[i]);
  const UInt32 checksum = UInt8(bytes[4]) | UInt8(bytes[5]) << 8 | UInt8(bytes[6]) << 16 | UInt32(UInt8(bytes[7])) << 24;
  EXPECT_EQ(checksum, UInt32(sum));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x01\x00", 4)) << "version 0x00010002, little-endian";
  EXPECT_EQ(UInt8(bytes[10]), 0xFE);
  EXPECT_EQ(UInt8(bytes[12]), 12);
}

TEST_F(Application, OnlyASoundRecordIsUsedAndADamagedOneIsRemoved) {
  AppPreferences p{};
  p.tempInSystem = 0;
  p.font = 4;
  p.size = 12;
  p.options[1] = 1;
  std::string damaged = Stored(p);
  damaged[12] = 13;
  std::string older = Stored(p);
  older[0] = 1;
  struct Case {
    const char* what;
    std::string record;
    bool used;
  } cases[] = {{"a sound record", Stored(p), true},
               {"a wrong checksum", damaged, false},
               {"another version", older, false},
               {"a short record", Stored(p).substr(0, 20), false}};
  for (const Case& c : cases) {
    Install(c.record);
    SInt16 font = 0, size = 0;
    GetAppFontAndSize(&font, &size);
    EXPECT_EQ(size, c.used ? 12 : 8) << c.what;
    EXPECT_EQ(LoadAppPreferencesFlag() != 0, !c.used) << c.what;
    EXPECT_EQ(GetAppPreferenceByte(1), c.used ? 1 : 0) << c.what;
    if (!c.used && c.record.size() == 34) {
      EXPECT_EQ(nbtest::NamedPreferenceBytes("APPL"), "") << c.what << ": removed from the file";
    }
  }
}

TEST_F(Application, ProgramStartMakesTheToolObjectsInOrderAndTheIdleTaskShowsHints) {
  ObjectID app = ApplicationObject();
  ASSERT_NE(app, 0u);
  /* The fixture's start-up sent the program start (20). */
  EXPECT_STREQ(PendingBrowserCalls(), "K");
  EXPECT_TRUE(OMIsMemberOf(ResultsBrowser(), kTResultsGrazerClass));
  ObjectID hints = ApplicationHintsObject();
  ASSERT_NE(hints, 0u);
  EXPECT_TRUE(OMIsMemberOf(hints, kTHintsClass));
  EXPECT_FALSE(HintsWindowShowing()) << "made hidden until the first idle moment";

  EXPECT_FALSE(StartupIdlePassed());
  EXPECT_EQ(OMSendSimpleMsg(app, kOMRunTask), kOMDone);
  EXPECT_TRUE(StartupIdlePassed());
  EXPECT_TRUE(HintsWindowShowing()) << "hints are wished by default";
  EXPECT_EQ(ApplicationHintsObject(), hints);
}

}  // namespace
