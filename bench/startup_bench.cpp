// Start-up to the first idle event (the frame, the session, the managers,
// every class and the menus made, the loop entered and idle once), and a
// full redraw of the frame, which must fit in one frame at 60 Hz (16.7 ms).
//
// Columns: none; no data set is opened.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <climits>
#include <string>

#include "app_shell.h"
#include "platform/display/headless.h"
#include "platform/files/paths.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/windowing.h"
#include "shell/resource_byte_order.h"
#include "shell/shell_app.h"
#include "shell/shell_internal.h"

namespace {

/* The resource files lie in the build's bin folder beside bench/. */
std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path = n > 0 ? std::string(buffer, size_t(n)) : std::string(".");
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin";
}

struct Started {
  explicit Started(const std::string& folder) : app(folder) {
    PlatformResetWindowing();
    nbdisplay::UseHeadless();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    PlatformSetApplicationFolder(folder);
    ok = app.InitApplication() && app.InitInstance();
    if (!ok) return;
    nbshell::StartToolbox(false);
    ClearEventContext(&context);
    ok = InitProgram(&context);
    Point lastClick = {-32000, -32000};
    for (int i = 0; i < 1000 && ok && !nbshell::Globals().idle; ++i) DoAnEvent(&context, &lastClick);
  }
  ~Started() {
    ShutDownApplication();
    app.EndPortSession();
    PlatformResetWindowing();
  }
  CShellApp app;
  EventContext context{};
  bool ok = false;
};

void BM_StartUpToFirstIdle(benchmark::State& state) {
  const std::string folder = ProgramFolder();
  for (auto _ : state) {
    Started started(folder);
    if (!started.ok) state.SkipWithError("the program could not start");
  }
}
BENCHMARK(BM_StartUpToFirstIdle)->Unit(benchmark::kMillisecond);

void BM_FrameFullRedraw(benchmark::State& state) {
  Started started(ProgramFolder());
  if (!started.ok) {
    state.SkipWithError("the program could not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(nbdisplay::Current()->ComposedScreen());
}
BENCHMARK(BM_FrameFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
