// The out-of-memory shutdown: with a data set or view window to save, the
// user is told to begin saving and the windows close, each with its own
// save question (those with nothing to save first); with none, the notice
// says the program ends. Either way it ends once, in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layer_hooks.h"
#include "low_memory.h"
#include "platform/events/events.h"
#include "shell/shell_fixture.h"
#include "shell/shell_internal.h"
#include "support/recorded_alerts.h"

namespace {

int gExits = 0;
int gShutdowns = 0;
void CountExit() { ++gExits; }
void CountShutdown() { ++gShutdowns; }

class MemoryShutdown : public shelltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    saved_ = InstalledShellHooks();
    /* The shell's own hooks, but an orderly end that is only counted: the
       fixture takes the program down itself. */
    ShellHooks hooks = saved_;
    hooks.shutDown = CountShutdown;
    InstallShellHooks(&hooks);
    gExits = gShutdowns = 0;
    PlatformSetExitToShellHook(CountExit);
    nbtest::RecordAlerts(1);
    InitMemoryReserve();
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    PlatformSetExitToShellHook(nullptr);
    InstallShellHooks(&saved_);
    InitMemoryReserve();
    ShellTest::TearDown();
  }
  ShellHooks saved_{};
};

TEST_F(MemoryShutdown, WindowsToSaveAreClosedWithTheirQuestionsBeforeTheEnd) {
  struct Case {
    bool sheetNeedsSaving;
    const char* notice;
    std::vector<std::string> closed;
  };
  const Case cases[] = {
      {true, "Sorry, not enough memory to continue.  Begin saving files.", {"close Clean", "close Sheet"}},
      {false, "Sorry, not enough memory to continue.  Click OK to exit.", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    /* The window that needs saving is in front, so an order by windows
       would close it first. */
    MakeWindow("Clean", false, true);
    MakeWindow("Sheet", c.sheetNeedsSaving, true);
    shelltest::Journal().clear();
    gExits = gShutdowns = 0;
    InitMemoryReserve();
    OutOfMemoryShutdown();
    ASSERT_GE(nbtest::AlertCount(), 1);
    EXPECT_EQ(nbtest::LastAlert().id, 607);
    EXPECT_EQ(nbtest::LastAlert().text, c.notice);
    std::vector<std::string> closed;
    for (const std::string& line : shelltest::Journal())
      if (line.rfind("close ", 0) == 0) closed.push_back(line);
    EXPECT_EQ(closed, c.closed);
    EXPECT_EQ(gShutdowns, 1);
    EXPECT_EQ(gExits, 1);
  }
}

/* Running out of memory with the reserve gone starts the shutdown from the
   grow-zone procedure, and the window asks to be saved. */
TEST_F(MemoryShutdown, ExhaustionAfterTheReserveAsksToSave) {
  MakeWindow("Sheet", true, true);
  shelltest::Journal().clear();
  SetGrowZone(LowMemoryProc);
  DisposeMemoryReserve();
  InitMemoryReserve();
  /* Each shortage frees what it can (caches, then a reserve block with a
     warning); the one after the last block ends the program. */
  int shortages = 0;
  while (gExits == 0 && shortages < 10) {
    LowMemoryProc(1);
    ++shortages;
  }
  EXPECT_GE(shortages, 4);
  EXPECT_EQ(gExits, 1);
  EXPECT_EQ(nbtest::LastAlert().id, 607);
  EXPECT_NE(std::find(shelltest::Journal().begin(), shelltest::Journal().end(), "close Sheet"),
            shelltest::Journal().end());
}

}  // namespace
