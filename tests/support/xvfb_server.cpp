/*
** The private Xvfb server of the display tests (xvfb_server.h).
*/
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <cstdio>
#include <string>

#include "platform/display/sdl_display.h"

/* The X, SDL, D-Bus and font libraries keep caches the leak checker cannot
   follow; every test program that shows a window links this file. */
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libX11.so\nleak:libSDL2\nleak:libdbus\n";
}

/* The leak checker's tracer has been seen to crash at exit while the X and
   SDL libraries' threads were alive, on a loaded machine, failing a test
   that had passed. A process that showed a window on the server leaves the
   leak hunt to the headless tests, as the desktop start test does. */
static bool gWindowServerUsed = false;
extern "C" int __lsan_is_turned_off() { return gWindowServerUsed ? 1 : 0; }

namespace nbtest {

namespace {

constexpr int kStartTimeoutMs = 10000;
pid_t gServer = 0;
std::string gSkipReason;

}  // namespace

bool Installed(const char* tool) {
  std::string command = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

namespace {

/* Starts Xvfb on a display number it picks itself and sets DISPLAY. */
bool StartServer() {
  if (gServer > 0) return true;
  if (!Installed("Xvfb")) {
    gSkipReason = "Xvfb is not installed";
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    /* A test program that aborts runs no exit handler: the kernel ends the
       server with it, so no server outlives the program that started it. */
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    close(fds[0]);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) return false;
  gServer = pid;
  std::string number;
  pollfd p = {fds[0], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    gSkipReason = "Xvfb did not start in time";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    gServer = 0;
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

void StopServer() {
  if (gServer <= 0) return;
  kill(gServer, SIGTERM);
  waitpid(gServer, nullptr, 0);
  gServer = 0;
}

}  // namespace

bool StartXvfb() {
  const bool wasRunning = gServer > 0;
  const bool started = StartServer();
  if (started) gWindowServerUsed = true;
  if (started && !wasRunning) std::atexit(StopServer);
  return started;
}
bool XvfbRunning() { return gServer > 0; }
const std::string& XvfbSkipReason() { return gSkipReason; }

size_t PixelsDifferingFromShown(nbdisplay::SdlDisplay* sdl, const std::vector<uint32_t>& expected, int waitMs) {
  size_t differing = expected.size();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  do {
    sdl->Present();
    std::vector<uint32_t> shown = sdl->ReadWindowPixels();
    if (shown.size() != expected.size()) continue;
    differing = 0;
    for (size_t i = 0; i < shown.size(); ++i) differing += (shown[i] | 0xFF000000u) != (expected[i] | 0xFF000000u);
    if (differing == 0) break;
    nbdisplay::InputEvent ignored;
    sdl->NextInput(&ignored, 1);
  } while (std::chrono::steady_clock::now() < deadline);
  return differing;
}

std::string RunServing(nbdisplay::SdlDisplay* sdl, const std::string& command) {
  auto result = std::async(std::launch::async, [command] {
    std::string out;
    FILE* f = popen(command.c_str(), "r");
    if (f == nullptr) return out;
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
  });
  nbdisplay::InputEvent ignored;
  while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) sdl->NextInput(&ignored, 0);
  return result.get();
}

/* Keeps the display serving selection requests for a while between tries,
   each pause longer than the last, so the tries span seconds, not a burst. */
void ServeFor(nbdisplay::SdlDisplay* sdl, int attempt) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100 * (attempt + 1));
  nbdisplay::InputEvent ignored;
  while (std::chrono::steady_clock::now() < until) sdl->NextInput(&ignored, 0);
}


}  // namespace nbtest
