/*
** Framework windows and the modal dialog loop (see framework_windows.h).
*/
#include "platform/win32/framework_windows.h"

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "platform/display/headless.h"
#include "platform/events/events.h"

namespace win32 {

namespace {

constexpr UINT kDialogClassStyle = CS_SAVEBITS;
constexpr UInt32 kModalWaitTicks = 1;

std::map<HWND, CWnd*>& Bound() {
  static std::map<HWND, CWnd*> bound;
  return bound;
}

/* The object whose CreateEx is running: the window it makes is bound to it
   on the first message, which is WM_CREATE. */
CWnd* gCreating = nullptr;

std::map<std::tuple<UINT, HANDLE, HANDLE, HANDLE>, std::string>& Classes() {
  static std::map<std::tuple<UINT, HANDLE, HANDLE, HANDLE>, std::string> classes;
  return classes;
}

}  // namespace

LPCSTR AfxRegisterWndClass(UINT classStyle, HANDLE cursor, HANDLE background, HANDLE icon) {
  auto key = std::make_tuple(classStyle, cursor, background, icon);
  auto found = Classes().find(key);
  if (found == Classes().end()) {
    char name[96];
    std::snprintf(name, sizeof name, "Afx:%x:%p:%p:%p", classStyle, cursor, background, icon);
    found = Classes().emplace(key, name).first;
  }
  LPCSTR name = found->second.c_str();
  /* The windowing layer may have been reset since (tests do); the name is
     then registered again. */
  WNDCLASSA known;
  if (GetClassInfoA(nullptr, name, &known) != 0) return name;
  WNDCLASSA wc = {classStyle, &CWnd::Procedure, 0, 0, nullptr, icon, cursor, background, nullptr, name};
  return RegisterClassA(&wc) != 0 ? name : nullptr;
}

CWnd::~CWnd() { CWnd::DestroyWindow(); }

CWnd* CWnd::FromHandle(HWND hwnd) {
  auto found = Bound().find(hwnd);
  return found != Bound().end() ? found->second : nullptr;
}

LRESULT CWnd::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* self = FromHandle(hwnd);
  if (self == nullptr && gCreating != nullptr) {
    self = gCreating;
    gCreating = nullptr;
    self->m_hWnd = hwnd;
    Bound()[hwnd] = self;
  }
  if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  LRESULT answer = self->WindowProc(message, wParam, lParam);
  if (message == WM_DESTROY) {
    Bound().erase(hwnd);
    self->m_hWnd = nullptr;
  }
  return answer;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu) {
  if (m_hWnd != nullptr || className == nullptr) return 0;
  gCreating = this;
  HWND made = CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu, nullptr,
                              nullptr);
  gCreating = nullptr;
  /* A class whose procedure is not ours made the window without us. */
  if (made != nullptr && m_hWnd == nullptr) {
    m_hWnd = made;
    Bound()[made] = this;
  }
  return made != nullptr ? 1 : 0;
}

BOOL CWnd::DestroyWindow() {
  if (m_hWnd == nullptr) return 0;
  HWND hwnd = m_hWnd;
  BOOL done = win32::DestroyWindow(hwnd);
  Bound().erase(hwnd);
  m_hWnd = nullptr;
  return done;
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM, LPARAM) { return 0; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBkgnd() != 0 ? 1 : Default(message, wParam, lParam);
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_COMMAND:
      return OnCommand(wParam, lParam) != 0 ? 0 : Default(message, wParam, lParam);
    default:
      return Default(message, wParam, lParam);
  }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return 1;
    case IDCANCEL:
      OnCancel();
      return 1;
    default:
      return 0;
  }
}

void CDialog::EndDialog(intptr_t result) {
  ended_ = true;
  result_ = result;
}

intptr_t CDialog::DoModal() {
  LPCSTR dialogClass = AfxRegisterWndClass(kDialogClassStyle);
  HWND owner = parent_ != nullptr ? parent_->m_hWnd : nullptr;
  ended_ = false;
  result_ = -1;
  if (dialogClass == nullptr || CreateEx(0, dialogClass, "", WS_POPUP, 0, 0, 0, 0, owner, nullptr) == 0)
    return -1;
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner) != 0;
  if (ownerWasEnabled) EnableWindow(owner, 0);
  SendMessageA(m_hWnd, WM_INITDIALOG, 0, 0);
  ShowWindow(m_hWnd, SW_SHOW);
  while (!ended_ && m_hWnd != nullptr) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    EventRecord ignored;
    WaitNextEvent(0, &ignored, kModalWaitTicks, nullptr);
    /* Nobody is there to answer: the dialog is cancelled, as its Cancel
       button would; one that will not take Cancel is ended as cancelled. */
    if (nbdisplay::NobodyToAnswer() && PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) == 0) {
      SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
      if (!ended_) EndDialog(IDCANCEL);
    }
  }
  /* The owner is enabled before the dialog goes, so activation returns to
     it rather than to some other window. */
  if (ownerWasEnabled) EnableWindow(owner, 1);
  DestroyWindow();
  return result_;
}

}  // namespace win32
