// The shell's windowing calls: classes, windows, messages in order, show
// states and placement, keyboard hooks and dropped files.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/windowing.h"

namespace {

using namespace win32;

std::vector<std::pair<HWND, UINT>> gSeen;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.emplace_back(hwnd, message);
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Windowing : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = &nbdisplay::UseHeadless(640, 480);
    PlatformResetWindowing();
    gSeen.clear();
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 32;
    wc.lpszClassName = "Numbrook";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { PlatformResetWindowing(); }

  bool Saw(HWND hwnd, UINT message) const {
    for (auto& [h, m] : gSeen)
      if (h == hwnd && m == message) return true;
    return false;
  }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
};

TEST_F(Windowing, ClassesWindowsAndTheirFamily) {
  WNDCLASSA again{};
  again.lpfnWndProc = RecordingProc;
  again.lpszClassName = "Numbrook";
  EXPECT_EQ(RegisterClassA(&again), 0) << "a class name registers once";

  HWND frame = CreateWindowA("Numbrook", "Numbrook", 0x06CF0000, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(Saw(frame, WM_CREATE));
  EXPECT_EQ(FindWindowA("Numbrook", nullptr), frame);
  EXPECT_EQ(FindWindowA("ASISubWndClass", nullptr), nullptr);
  EXPECT_EQ(CreateWindowA("NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);

  CLIENTCREATESTRUCT ccs{nullptr, 0};
  HWND client = CreateWindowA("mdiclient", nullptr, 0x46300000, 0, 28, 640, 432, frame, nullptr, nullptr, &ccs);
  ASSERT_NE(client, nullptr);
  HWND a = CreateWindowA("Numbrook", "a", WS_CHILD, 0, 0, 100, 100, client, reinterpret_cast<HMENU>(1139), nullptr,
                         nullptr);
  HWND b = CreateWindowA("Numbrook", "b", WS_CHILD, 10, 20, 100, 100, client, reinterpret_cast<HMENU>(1091), nullptr,
                         nullptr);
  EXPECT_EQ(FindWindowA("Numbrook", nullptr), frame) << "children are not found as running frames";
  EXPECT_EQ(GetWindow(client, GW_CHILD), b) << "the newest child is in front";
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
  EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetDlgItem(client, 1139), a);
  EXPECT_EQ(GetDlgItem(client, 1040), nullptr);
  RECT r;
  ASSERT_TRUE(GetWindowRect(b, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 48) << "a child's screen rectangle adds its parent's origin";

  EXPECT_EQ(EnableWindow(a, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(a));
  EXPECT_EQ(EnableWindow(a, 1), 1) << "answers that it was disabled";

  ASSERT_TRUE(DestroyWindow(frame));
  EXPECT_TRUE(Saw(a, WM_DESTROY));
  EXPECT_TRUE(Saw(frame, WM_DESTROY));
  for (HWND gone : {frame, client, a, b}) {
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_FALSE(ShowWindow(gone, SW_SHOW));
    EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(gone, WM_USER, 0, 0));
  }
  EXPECT_EQ(FindWindowA("Numbrook", nullptr), nullptr);
}

TEST_F(Windowing, ShowStatesKeepTheNormalRectangle) {
  HWND frame = CreateWindowA("Numbrook", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(MoveWindow(frame, 20, 30, 300, 200, 1));
  EXPECT_TRUE(Saw(frame, WM_SIZE));
  EXPECT_FALSE(IsWindowVisible(frame));
  ShowWindow(frame, SW_MAXIMIZE);
  EXPECT_TRUE(IsZoomed(frame));
  RECT r;
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.right - r.left, 640);
  EXPECT_EQ(r.bottom - r.top, 480);
  WINDOWPLACEMENT wp{};
  ASSERT_TRUE(GetWindowPlacement(frame, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(wp.rcNormalPosition.left, 20);
  EXPECT_EQ(wp.rcNormalPosition.bottom, 230) << "a zoomed frame saves its normal rectangle";

  ShowWindow(frame, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_FALSE(IsZoomed(frame));
  SendMessageA(frame, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsIconic(frame));
  GetWindowRect(frame, &r);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.right, 320) << "restoring returns to the normal rectangle";
}

TEST_F(Windowing, PostedMessagesArriveInOrderThroughTheEventLoop) {
  HWND frame = CreateWindowA("Numbrook", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND doomed = CreateWindowA("Numbrook", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  gSeen.clear();
  PostMessageA(frame, WM_OPENDOCUMENTS, 0, 1);
  PostMessageA(doomed, WM_OPENDOCUMENTS, 0, 2);
  PostMessageA(frame, WM_USER + 2, 0, 3);
  DestroyWindow(doomed);
  gSeen.clear();

  static int peeks;
  peeks = 0;
  ASI_SetPeekMessageProc([](MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) -> BOOL {
    ++peeks;
    return PeekMessageA(msg, hwnd, first, last, remove);
  });
  EventRecord evt;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &evt, 0, nullptr));
  ASI_SetPeekMessageProc(nullptr);
  ASSERT_EQ(gSeen.size(), 2u) << "the message for the destroyed window is dropped";
  EXPECT_EQ(gSeen[0].second, WM_OPENDOCUMENTS);
  EXPECT_EQ(gSeen[1].second, WM_USER + 2);
  EXPECT_GE(peeks, 3) << "the layer waits through the program's peek hook";
}

LRESULT HelpHook(int code, WPARAM vk, LPARAM data);
HHOOK gHook = nullptr;
std::vector<std::pair<WPARAM, bool>> gHookSaw;

LRESULT HelpHook(int code, WPARAM vk, LPARAM data) {
  bool released = (uint32_t(data) >> 31) & 1;
  bool repeated = (uint32_t(data) >> 30) & 1;
  if (code == HC_ACTION) gHookSaw.emplace_back(vk, released);
  if (code == HC_ACTION && vk == VK_F1 && !released && !repeated) return 1;
  if (code == HC_ACTION && vk == VK_F5) return 1;
  return CallNextHookEx(gHook, code, vk, data);
}

TEST_F(Windowing, KeyboardHookSwallowsFirstF1AndEveryF5) {
  gHookSaw.clear();
  gHook = SetWindowsHookExA(WH_KEYBOARD, HelpHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(gHook, nullptr);
  EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD, HelpHook, nullptr, GetCurrentThreadId() + 1), nullptr);
  constexpr UInt8 kF1 = 0x7A, kF5 = 0x60;
  display_->KeyDown(kF1, 0x10);
  display_->AutoKey(kF1, 0x10);
  display_->KeyUp(kF1, 0x10);
  display_->KeyDown(kF5, 0x10);
  display_->KeyUp(kF5, 0x10);
  display_->KeyDown(0x00, 'a');
  std::vector<UInt16> kinds;
  EventRecord evt;
  while (GetNextEvent(keyDownMask | keyUpMask | autoKeyMask, &evt)) kinds.push_back(evt.what);
  EXPECT_EQ(kinds, (std::vector<UInt16>{autoKey, keyUp, keyDown})) << "F1's repeat and release and 'a' pass";
  EXPECT_EQ(gHookSaw.size(), 5u) << "the hook sees only the keys it watches";
  EXPECT_TRUE(UnhookWindowsHookEx(gHook));
  EXPECT_FALSE(UnhookWindowsHookEx(gHook));
  display_->KeyDown(kF5, 0x10);
  EXPECT_TRUE(GetNextEvent(keyDownMask, &evt)) << "without the hook F5 is an ordinary key";
}

TEST_F(Windowing, DroppedFilesReachAWindowThatAcceptsThem) {
  HWND frame = CreateWindowA("Numbrook", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  std::vector<std::string> paths = {"/tmp/one.nbk", "/tmp/two.nbk", "/tmp/three.nbk"};
  EXPECT_FALSE(PlatformDropFiles(frame, paths)) << "a window that does not accept files gets none";
  DragAcceptFiles(frame, 1);
  EXPECT_FALSE(PlatformDropFiles(frame, {}));
  ASSERT_TRUE(PlatformDropFiles(frame, paths));
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, frame, WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
  auto drop = reinterpret_cast<HDROP>(msg.wParam);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 3u);
  char buffer[256];
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(DragQueryFileA(drop, i, buffer, sizeof buffer), paths[i].size());
    EXPECT_EQ(std::string(buffer), paths[i]) << "drop order is kept";
  }
  EXPECT_EQ(DragQueryFileA(drop, 0, buffer, 5), 4u);
  EXPECT_STREQ(buffer, "/tmp") << "a short buffer gets a clipped, terminated path";
  EXPECT_EQ(DragQueryFileA(drop, 3, buffer, sizeof buffer), 0u);
  DragFinish(drop);
  EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0), 0u) << "a finished drop is gone";
}

}  // namespace
