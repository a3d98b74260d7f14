/*
** The porting layer's entry points behind the window procedures (see
** event_glue.h).
*/
#include "platform/win32/event_glue.h"

#include <map>
#include <string>

#include "platform/events/events.h"
#include "platform/events/events_internal.h"
#include "platform/win32/session.h"
#include "platform/win32/session_bus.h"

namespace {

using namespace win32;

/* Classic key codes of the function keys the keyboard hooks watch. */
constexpr UInt8 kKeyCodeF1 = 0x7A;
constexpr UInt8 kKeyCodeF5 = 0x60;
/* Key data bits as a keyboard hook reads them. */
constexpr uint32_t kKeyDataPreviouslyDown = 1u << 30;
// Set in the data of a key going up, clear while it is down.
constexpr uint32_t kKeyDataReleased = 1u << 31;
// The Win32 hit-test code for the client area.
constexpr LRESULT kHitClient = 1;
constexpr LRESULT kMouseActivate = 1;

// While this is nil, PlatformPumpOneMessage uses PeekMessageA.
ASIPeekMessageProc gPeekProc = nullptr;
std::string gCommandLine;
const void* gFileTypes = nullptr;
const void* gTwoEntries = nullptr;
WindowPtr gModalWindow = nullptr;
bool gEndingSession = false;
// Binds Toolbox windows to native ones. It is keyed by the Toolbox window, so ASI_GethWnd looks up
// directly while ASI_GetwPtr has to walk the entries.
std::map<WindowPtr, HWND> gNative;

struct VirtualKey {
  UInt8 keyCode;
  BYTE vk;
};
const VirtualKey kHookedKeys[] = {{kKeyCodeF1, VK_F1}, {kKeyCodeF5, VK_F5}};

/* Runs the keyboard hooks on the function keys they watch. */
bool FilterKey(const nbdisplay::InputEvent& in) {
  // Builds the lParam a Win32 keyboard hook expects, starting from a repeat count of 1. A first
  // press gives 0x00000001, an auto-repeat 0x40000001 and a release 0xC0000001. The hooks' answer
  // is handed back for a watched key; other keys answer false without running them.
  for (const VirtualKey& k : kHookedKeys) {
    if (k.keyCode != in.keyCode) continue;
    uint32_t data = 1;
    if (in.kind == nbdisplay::InputKind::kAutoKey) data |= kKeyDataPreviouslyDown;
    if (in.kind == nbdisplay::InputKind::kKeyUp) data |= kKeyDataPreviouslyDown | kKeyDataReleased;
    return PlatformRunKeyboardHooks(k.vk, LPARAM(data));
  }
  return false;
}

// The constant exists for its initialiser, which registers the filter and the pump during static
// initialisation, with no call from the program. Both setters must therefore work that early.
const bool kHooksInstalled = [] {
  nbevents::SetKeyFilter(FilterKey);
  nbevents::SetMessagePump(PlatformPumpOneMessage);
  return true;
}();

/* A point in a window's client area (low and high words of lParam) on the
   screen. */
Point ScreenPoint(HWND hwnd, LPARAM lParam) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(hwnd, &r);
  // The words are signed: 0xFFFF means -1, a point just left of or above the origin. With the
  // window at left 100, top 50, an lParam of 0x0014000A is x 10, y 20, and becomes h 110, v 70.
  auto x = int16_t(LOWORD(uintptr_t(lParam)));
  auto y = int16_t(HIWORD(uintptr_t(lParam)));
  return Point{int16_t(r.top + y), int16_t(r.left + x)};
}

}  // namespace

extern "C" {

void ASI_SetPeekMessageProc(ASIPeekMessageProc proc) { gPeekProc = proc; }

void ASI_Set_MacWin(const void* fileTypes, const void* twoEntries) {
  gFileTypes = fileTypes;
  gTwoEntries = twoEntries;
}

// The text is copied, so the caller's buffer need not last; nil counts as an empty line.
void ASI_ParseCommandLine(const char* commandLine) { gCommandLine = commandLine != nullptr ? commandLine : ""; }

LRESULT ASI_EventActivate(HWND, UINT message, WPARAM, LPARAM) {
  /* Toolbox activation follows the Window Manager's own window order. */
  return message == WM_MOUSEACTIVATE ? kMouseActivate : 0;
}

LRESULT ASI_EventMouse(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN: nbevents::PostEventAt(mouseDown, 0, ScreenPoint(hwnd, lParam)); return 0;
    case WM_LBUTTONUP: nbevents::PostEventAt(mouseUp, 0, ScreenPoint(hwnd, lParam)); return 0;
    case WM_NCHITTEST: return kHitClient;
    // A non-zero answer keeps default processing from setting a cursor of its own.
    case WM_SETCURSOR: return 1; /* the Toolbox program sets the cursor */
    default: return 0;
  }
}

LRESULT ASI_EventKey(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  /* Characters come with WM_CHAR; the key code is the scan code byte. */
  uintptr_t keyCode = (uintptr_t(lParam) >> 16) & 0xFF;
  // Packed as a Toolbox event message, key code above character: scan code 0x1E with 'a' (0x61)
  // gives 0x1E61.
  uintptr_t msg = keyCode << 8 | (wParam & charCodeMask);
  // A key press is posted from WM_CHAR alone; posting from WM_KEYDOWN too would enter each
  // character twice. Bit 30 tells a repeat from a first press. In WM_KEYUP wParam is a virtual
  // key, not a character, so the release carries only the key code.
  if (message == WM_CHAR) PostEvent((uintptr_t(lParam) & kKeyDataPreviouslyDown) ? autoKey : keyDown, msg);
  else if (message == WM_KEYUP) PostEvent(keyUp, keyCode << 8);
  return 0;
}

LRESULT ASI_EventUpdate(HWND hwnd) {
  WindowPtr window = ASI_GetwPtr(hwnd);
  if (window == nullptr) return 0;
  GrafPtr saved;
  GetPort(&saved);
  SetPort(window);
  // InvalRect works on the current port in its local coordinates, hence the SetPort before it. The
  // whole window is marked, whatever part the paint message was about.
  InvalRect(&window->portRect);
  SetPort(saved);
  return 1;
}

LRESULT ASI_EventCommand(HWND, WPARAM, LPARAM) { return 0; }

LRESULT ASI_WindChange(HWND, UINT message, WPARAM, LPARAM) {
  /* The Window Manager paints every window's background itself. */
  return message == WM_ERASEBKGND ? 1 : 0;
}

LRESULT ASI_NCMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT ASI_GetMinMaxInfo(HWND, LPARAM) { return 0; }
LRESULT ASI_SysCommand(SInt16, HWND, WPARAM) { return 0; }
LRESULT ASI_MenuSelect(HWND, WPARAM, LPARAM) { return 0; }
LRESULT ASI_MenuUserItem(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT ASI_UserItem(HWND, UINT, WPARAM, LPARAM) { return 0; }
void ASI_InitMenuMsg(HWND, WPARAM, LPARAM) {}
/* The display reports activation itself (suspend and resume events). */
void ASI_ActivateApp(Boolean) {}
void ASI_EnterIdle(void) {}
void ASI_EndSession(SInt16 starting) { gEndingSession = starting != 0; }
void ASI_WinIniChange(LPARAM) {}
void ASI_InitColors(void) {}
LRESULT ASI_QueryNewPalette(HWND) { return 0; }
void ASI_PaletteChanged(HWND, WPARAM) {}

WindowPtr ASI_GetwPtr(HWND hwnd) {
  // Answered early so that nil can never match an entry bound to no native window.
  if (hwnd == nullptr) return nullptr;
  for (auto& [window, native] : gNative)
    if (native == hwnd) return window;
  return nullptr;
}

HWND ASI_GethWnd(WindowPtr window) {
  auto it = gNative.find(window);
  return it == gNative.end() ? nullptr : it->second;
}

void ASI_TopMainWnd(void) {
  const PortSessionRecord* session = PlatformSession();
  if (session == nullptr || session->frame == nullptr) return;
  // A minimised frame is restored first, since raising it alone would leave it an icon.
  if (IsIconic(session->frame)) ShowWindow(session->frame, SW_RESTORE);
  BringWindowToTop(session->frame);
  SetForegroundWindow(session->frame);
}

void ASI_EnableWindowsEx(WindowPtr window, SInt16 enable, SInt16, SInt16) {
  HWND keep = ASI_GethWnd(window);
  // A non-zero `enable` ends the modal state, zero begins it.
  gModalWindow = enable ? nullptr : window;
  // The modal window's own native window is skipped both ways: it was not disabled, so it needs no
  // enabling. If the window has no native one, every bound native window is switched.
  for (auto& [w, native] : gNative)
    if (native != keep) EnableWindow(native, enable ? 1 : 0);
}

void ASI_IMEActivate(SInt16, SInt16) {}
void ASI_PositionIMEWindow(HWND, Point) {}
}

bool PlatformPumpOneMessage() {
  // The session bus goes first, and work done there counts as this call's message; the native
  // queue waits for the next call.
  if (PlatformSessionBusPoll()) return true;
  MSG msg;
  // The hook gets the arguments PeekMessageA would: any window, any message, taken off the queue.
  BOOL came = gPeekProc != nullptr ? gPeekProc(&msg, nullptr, 0, 0, PM_REMOVE)
                                   : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
  if (!came) return false;
  // Translation has to precede dispatch: it makes the WM_CHAR messages from key presses, and
  // ASI_EventKey posts key-down events only from those.
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

// The pointer belongs to the stored string and may go stale at the next ASI_ParseCommandLine.
const char* PlatformCommandLine() { return gCommandLine.c_str(); }
// Nil until ASI_Set_MacWin has been called.
const void* PlatformFileTypeTable() { return gFileTypes; }
