// The low-memory reserve: its blocks, what each shortage releases, and the clipboard question.
#include <gtest/gtest.h>

#include <limits>

#include "low_memory.h"
#include "memory_wrappers.h"
#include "support/recorded_alerts.h"
#include "layer_hooks.h"

namespace {

int gExits = 0;
/* Stands in for the frame, which ends the process; counting lets the test go on. */
void CountExit() { ++gExits; }
int ExitCount() { return gExits; }

/* The shell as the procedure sees it: a clipboard that is full or empty,
   and an orderly end that is only counted. */
bool gClipboardHasData = false;
int gShutdowns = 0;
Boolean ClipboardHasData() { return gClipboardHasData ? kTrue : kFalse; }
void ClearClipboard() { gClipboardHasData = false; }
void CountShutdown() { ++gShutdowns; }
void FakeShell(bool clipboardHasData) {
  gClipboardHasData = clipboardHasData;
  gShutdowns = 0;
  ShellHooks hooks{};
  hooks.shutDown = CountShutdown;
  hooks.appClipboardHasData = ClipboardHasData;
  hooks.clearAppClipboard = ClearClipboard;
  InstallShellHooks(&hooks);
}
int ShutdownCount() { return gShutdowns; }

constexpr size_t kReserveBytes = 3 * 8192;

class LowMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::RecordAlerts(1);
    FakeShell(false);
    before = PlatformBytesInUse();
    InitMemoryReserve();
    SetGrowZone(LowMemoryProc);
    exitsBefore = ExitCount();
    PlatformSetExitToShellHook(CountExit);
  }
  void TearDown() override {
    PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
    SetGrowZone(nullptr);
    PlatformSetExitToShellHook(nullptr);
    InstallShellHooks(nullptr);
    nbtest::StopRecordingAlerts();
    for (Handle h : held) DisposeHandle(h);
    DisposeMemoryReserve();
  }
  /* No byte is left beyond what the reserve holds. */
  void Starve() { PlatformSetAllocationLimit(PlatformBytesInUse()); }
  Handle Allocate(Size n) {
    Handle h = NewHandle(n);
    if (h != nullptr) held.push_back(h);
    return h;
  }
  size_t before = 0;
  int exitsBefore = 0;
  std::vector<Handle> held;
};

TEST_F(LowMemoryTest, ReserveHoldsThreeBlocks) {
  EXPECT_GE(PlatformBytesInUse() - before, kReserveBytes);
  DisposeMemoryReserve();
  EXPECT_EQ(PlatformBytesInUse(), before);
}

TEST_F(LowMemoryTest, EachShortageReleasesOneBlockThenTheProgramEnds) {
  Starve();
  ASSERT_NE(Allocate(1000), nullptr);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().kind, 'n');
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  EXPECT_EQ(nbtest::LastAlert().text, "Sorry, running low on memory.  Close unneeded files and DAs.");
  ASSERT_NE(Allocate(8192), nullptr);
  EXPECT_EQ(nbtest::LastAlert().kind, 'n');
  ASSERT_NE(Allocate(8192), nullptr);
  EXPECT_EQ(nbtest::AlertCount(), 3);
  EXPECT_EQ(nbtest::LastAlert().kind, 's');  // the last block
  EXPECT_EQ(ShutdownCount(), 0);
  EXPECT_EQ(Allocate(8192), nullptr);
  EXPECT_EQ(ShutdownCount(), 1);
  EXPECT_EQ(ExitCount(), exitsBefore + 1);
}

TEST_F(LowMemoryTest, InsideAWrapperNothingIsShown) {
  Starve();
  Handle h = NiceNewHandle(100);  // a block is released silently
  ASSERT_NE(h, nullptr);
  held.push_back(h);
  for (int i = 0; i < 2; ++i) held.push_back(NiceNewHandle(8192));
  EXPECT_EQ(NiceNewHandle(8192), nullptr);  // nothing left: the allocation just fails
  EXPECT_EQ(nbtest::AlertCount(), 0);
  EXPECT_EQ(ShutdownCount(), 0);
  EXPECT_EQ(ExitCount(), exitsBefore);
}

TEST_F(LowMemoryTest, DeclinedClipboardQuestionIsNotAskedAgain) {
  FakeShell(true);
  nbtest::RecordAlerts(2);  // the user answers Cancel
  Starve();
  ASSERT_NE(Allocate(100), nullptr);
  EXPECT_EQ(nbtest::AlertCount(), 2);  // the question, then the reserve warning
  ASSERT_NE(Allocate(8192), nullptr);
  EXPECT_EQ(nbtest::AlertCount(), 3);  // only the warning this time
  EXPECT_EQ(nbtest::LastAlert().kind, 'n');
}

TEST_F(LowMemoryTest, AcceptedClipboardQuestionEmptiesTheClipboard) {
  FakeShell(true);
  Starve();
  ASSERT_NE(Allocate(100), nullptr);
  EXPECT_FALSE(gClipboardHasData);
  EXPECT_EQ(nbtest::AlertCount(), 2);
}

TEST_F(LowMemoryTest, RefillRestoresTheReserve) {
  Starve();
  ASSERT_NE(Allocate(100), nullptr);
  PlatformSetAllocationLimit(std::numeric_limits<size_t>::max());
  size_t used = PlatformBytesInUse();
  RefillMemoryReserve();
  EXPECT_EQ(PlatformBytesInUse(), used + 8192 + sizeof(Handle));  // the block and its list entry
}

}  // namespace
