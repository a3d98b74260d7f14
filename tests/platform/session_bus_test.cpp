// A second start hands its file names to the running program over a
// private session bus; without a bus the program runs alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/display/headless.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/session_bus.h"
#include "platform/win32/windowing.h"

namespace {

using namespace win32;

std::vector<std::string> gOpened;
bool gActivated = false;
/* What a second start hands over: names only, never opened here. */
const char* const kHandedNames[] = {"/docs/a.nbk", "/docs/b\xE9.nbk", "/docs/c.nbk"};

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_OPENDOCUMENTS) {
    char name[520];
    if (GlobalGetAtomNameA(ATOM(lParam), name, sizeof name) > 0) gOpened.emplace_back(name);
    GlobalDeleteAtom(ATOM(lParam));
    return 1;
  }
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_RESTORE) gActivated = true;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

/* A private bus for one test, stopped at the end; empty when none starts. */
class PrivateBus {
 public:
  PrivateBus() {
    FILE* out = popen("timeout 10 dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (out == nullptr) return;
    char line[512];
    if (std::fgets(line, sizeof line, out) != nullptr) address_ = line;
    if (std::fgets(line, sizeof line, out) != nullptr) pid_ = std::atoi(line);
    pclose(out);
    while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
    if (address_.empty() || pid_ <= 0) address_.clear();
  }
  ~PrivateBus() {
    if (pid_ > 0) kill(pid_, SIGTERM);
  }
  const std::string& Address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

class SessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    nbdisplay::UseHeadless(320, 240);
    PlatformResetWindowing();
    gOpened.clear();
    gActivated = false;
    const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (before != nullptr) saved_ = before, hadAddress_ = true;
    WNDCLASSA wc{};
    wc.lpfnWndProc = FrameProc;
    wc.lpszClassName = kSessionBusFrameClass;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override {
    PlatformSessionBusRelease();
    PlatformResetWindowing();
    if (hadAddress_) setenv("DBUS_SESSION_BUS_ADDRESS", saved_.c_str(), 1);
    else unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }

 private:
  std::string saved_;
  bool hadAddress_ = false;
};

TEST_F(SessionBus, WithoutABusTheProgramRunsAlone) {
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  HWND frame = CreateWindowA(kSessionBusFrameClass, nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(PlatformSessionBusClaim(frame));
  DestroyWindow(frame);
  EXPECT_EQ(FindWindowA(kSessionBusFrameClass, nullptr), nullptr);
}

TEST_F(SessionBus, ASecondStartHandsItsNamesOverInOrder) {
  PrivateBus bus;
  if (bus.Address().empty()) GTEST_SKIP() << "no private session bus could be started";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);

  /* The second start runs in a child process, as it would for real: it
     finds the running frame, activates it and hands over three names, one
     of them with a Windows-1252 character. It starts once the frame has
     its name on the bus, told so through a pipe, however long a loaded
     machine takes to get there; the child never outlives the test. */
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[1]);
    char go = 0;
    if (read(ready[0], &go, 1) != 1) _exit(2);
    HWND running = FindWindowA(kSessionBusFrameClass, nullptr);
    if (running == nullptr || !IsWindow(running)) _exit(2);
    if (!SetForegroundWindow(running)) _exit(3);
    for (const char* name : kHandedNames)
      if (SendMessageA(running, WM_OPENDOCUMENTS, 0, LPARAM(GlobalAddAtomA(name))) != 1) _exit(4);
    _exit(0);
  }
  close(ready[0]);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{child};

  HWND frame = CreateWindowA(kSessionBusFrameClass, nullptr, 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(frame, SW_MINIMIZE);
  const bool claimed = PlatformSessionBusClaim(frame);
  const char go = 1;
  EXPECT_EQ(write(ready[1], &go, 1), 1);
  close(ready[1]);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(FindWindowA(kSessionBusFrameClass, nullptr), frame) << "the running program finds its own frame";

  /* Only a stop for a hang: the exchange takes a moment. */
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    while (PlatformPumpOneMessage()) {
    }
    if (waitpid(child, &status, WNOHANG) == child) {
      reaper.pid = 0;
      break;
    }
    usleep(5000);
  }
  ASSERT_NE(status, -1) << "the second start did not finish";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(gActivated) << "an iconic running frame is restored";
  EXPECT_EQ(GetForegroundWindow(), frame);
  EXPECT_EQ(gOpened, std::vector<std::string>(std::begin(kHandedNames), std::end(kHandedNames)));
}

}  // namespace
