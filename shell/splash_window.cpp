/*
** The splash window: a borderless window over the frame that shows
** bitmap 115 of the resource library, centred on the screen, while the
** program initialises, with the busy cursor. It is made during instance
** initialisation and goes after program initialisation, when the cursor
** shown before it comes back.
*/
#include <memory>

#include "app_shell.h"
#include "platform/cursors/cursors.h"
#include "platform/win32/device_context.h"
#include "platform/win32/framework_windows.h"
#include "platform/win32/system_calls.h"
#include "shell/periphery.h"

namespace nbshell {

namespace {

constexpr win32::UINT kSplashBitmap = 115;
constexpr win32::DWORD kSplashStyle = 0x90000000; /* WS_POPUP | WS_VISIBLE */
constexpr int kInitialWidth = 300;
constexpr int kInitialHeight = 200;

class SplashWindow : public win32::CWnd {
 public:
  ~SplashWindow() override { DestroyWindow(); }

 protected:
  int OnCreate() override {
    previousCursor_ = win32::SetCursor(win32::LoadCursor(nullptr, win32::IDC_WAIT));
    if (CWnd::OnCreate() == -1) return -1;
    bitmap_.LoadBitmap(kSplashBitmap);
    bitmap_.GetBitmap(&info_);
    const int x = (win32::GetSystemMetrics(win32::SM_CXSCREEN) - int(info_.bmWidth)) / 2;
    const int y = (win32::GetSystemMetrics(win32::SM_CYSCREEN) - int(info_.bmHeight)) / 2;
    win32::SetWindowPos(m_hWnd, nullptr, x, y, int(info_.bmWidth), int(info_.bmHeight), win32::SWP_NOACTIVATE);
    win32::GetClientRect(m_hWnd, &client_);
    win32::CWindowDC screen(m_hWnd);
    if (memory_.CreateCompatibleDC(&screen)) previous_ = memory_.SelectObject(&bitmap_);
    return 0;
  }

  win32::LRESULT WindowProc(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) override {
    if (message == win32::WM_ERASEBKGND) {
      Paint();
      return 1;
    }
    if (message == win32::WM_CTLCOLORSTATIC || message == win32::WM_CTLCOLORMSGBOX) {
      Paint();
      return Default(message, wParam, lParam);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

  void OnDestroy() override {
    memory_.SelectObject(previous_);
    previous_ = nullptr;
    memory_.DeleteDC();
    bitmap_.DeleteObject();
    /* Nil when no system cursor showed before: the arrow then ends the
       busy look rather than leaving it. */
    win32::SetCursor(previousCursor_ != nullptr ? previousCursor_ : win32::LoadCursor(nullptr, win32::IDC_ARROW));
  }

 private:
  void Paint() {
    win32::CWindowDC dc(m_hWnd);
    dc.StretchBlt(client_.left, client_.top, client_.right, client_.bottom, &memory_, 0, 0,
                  int(info_.bmWidth) - 1, int(info_.bmHeight) - 1, win32::CDC::SRCCOPY);
  }

  win32::CDC memory_;
  win32::CBitmap bitmap_;
  win32::CBitmap* previous_ = nullptr;
  win32::BitmapInfo info_ = {0, 0, 0, 0, 0, 0, nullptr};
  win32::RECT client_ = {0, 0, 0, 0};
  win32::HCURSOR previousCursor_ = nullptr;
};

std::unique_ptr<SplashWindow> gSplash;

}  // namespace

bool CreateSplashWindow(win32::HWND owner) {
  gSplash.reset();
  auto splash = std::make_unique<SplashWindow>();
  const win32::LPCSTR cls = win32::AfxRegisterWndClass(0, nullptr, nullptr, nullptr);
  if (cls == nullptr ||
      splash->CreateEx(0, cls, nullptr, kSplashStyle, 0, 0, kInitialWidth, kInitialHeight, owner, nullptr) == 0)
    return false;
  gSplash = std::move(splash);
  return true;
}

win32::HWND SplashWindowHandle() { return gSplash != nullptr ? gSplash->m_hWnd : nullptr; }

}  // namespace nbshell

extern "C" void DestroySplashWindow(void) { nbshell::gSplash.reset(); }
