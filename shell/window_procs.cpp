/*
** The window procedures of the frame and of the Toolbox window classes, and
** the two hooks. Each Windows message goes to the porting layer's entry
** point, which queues the Toolbox event it stands for; a few are answered
** here: dropped files, help commands, clipboard-chain housekeeping, the end
** of the desktop session and the immediate end.
**
** The end of the desktop session (logging out, shutting down; a SIGTERM or
** SIGHUP here) runs the Quit command with its save questions. A cancel
** keeps the program running; otherwise the event loop ends and the program
** shuts down in order. When the end comes while a modal window is up (a
** save question nobody answers, the second signal of a desktop that
** insists, a dialog left open), the desktop is not kept waiting on a
** window that may never be answered: the modal window is cancelled, as
** Escape would, since the loop it runs in cannot end the program, and the
** program then quits without asking, giving up unsaved changes as Don't
** Save would.
**
** The immediate end (message 1025, sent by ExitToShell when memory is gone)
** allocates nothing: it unlinks the frame from the clipboard viewer chain,
** removes the keyboard hook, puts the keyboard state back and ends the
** process, without any of the orderly shutdown steps.
*/
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "application_object.h"
#include "hints.h"
#include "window_class.h"
#include "platform/events/events.h"
#include "platform/files/paths.h"
#include "platform/menus/menus.h"
#include "platform/scrap/scrap.h"
#include "platform/win32/framework.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windowing.h"
#include "shell/automation.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

constexpr win32::UINT kImmediateEnd = win32::WM_USER + 1;
constexpr win32::UINT kReserved = win32::WM_USER + 2;
constexpr win32::WPARAM kFirstMenuCommand = 0x0100;
constexpr win32::WPARAM kFirstSystemCommand = 0xF000;
constexpr win32::WPARAM kHelpTopics = 0x81;
constexpr win32::WPARAM kHelpSearch = 0x82;
constexpr win32::WPARAM kHelpOnHelp = 0x83;
constexpr win32::WPARAM kMenuCancel = 0x8C;
constexpr size_t kDroppedPathMax = 520;
constexpr size_t kMaxPathName = 255;
constexpr win32::UINT kPathTooLongText = 7211;
constexpr win32::UINT kOpenFailedCaption = 61207;

ProcessEndProc gProcessEnd = _exit;
volatile std::sig_atomic_t gSessionEnding = 0;
/* The session end reached a modal window: the program ends without asking. */
bool gSessionInsists = false;
constexpr uintptr_t kEscapeCharacter = 0x1B;
InputEndedProbe gInputEnded = nullptr;

void OnSessionSignal(int) { gSessionEnding = 1; }

bool IsMdi() { return (Globals().shellFlags & 1) != 0; }

win32::LRESULT Default(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  if (IsMdi() && Globals().client != nullptr)
    return win32::DefFrameProcA(hwnd, Globals().client, message, wParam, lParam);
  return win32::DefWindowProcA(hwnd, message, wParam, lParam);
}

void Help(win32::HWND hwnd, win32::UINT command, uintptr_t data) {
  win32::WinHelpA(hwnd, Globals().helpPath.c_str(), command, data);
}

/* The session may end when every child agrees and the Quit command, with
   its save questions, was not cancelled. */
win32::LRESULT QueryEndSession(win32::HWND hwnd) {
  ASI_EndSession(1);
  win32::SetFocus(hwnd);
  win32::LRESULT answer = QueryCloseMdiChildren();
  EventContext* context = Globals().mainContext;
  if (answer != 0 && context != nullptr) {
    Quit(context);
    answer = context->quit ? 1 : 0;
  }
  ASI_EndSession(0);
  DrawMenuBar();
  return answer;
}

/* The messages of the mouse and of the cursor, which the porting layer's
   mouse entry point answers in every window. */
bool IsMouseMessage(win32::UINT message) {
  using namespace win32;
  switch (message) {
    case WM_SETCURSOR:
    case WM_NCHITTEST:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return true;
    default:
      return false;
  }
}

win32::LRESULT ToolboxWindowProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam,
                                 bool mdi) {
  using namespace win32;
  auto fallback = [&] {
    return mdi ? DefMDIChildProcA(hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
  };
  if (IsMouseMessage(message)) return ASI_EventMouse(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      DragAcceptFiles(hwnd, 1);
      return fallback();
    case WM_DESTROY:
      DragAcceptFiles(hwnd, 0);
      return fallback();
    case WM_MOVE:
    case WM_SIZE:
    case WM_ERASEBKGND:
    case WM_HSCROLL:
    case WM_VSCROLL:
      return ASI_WindChange(hwnd, message, wParam, lParam);
    case WM_ACTIVATE:
    case WM_CHILDACTIVATE:
    case WM_MDIACTIVATE:
      ASI_EventActivate(hwnd, message, wParam, lParam);
      return fallback();
    case WM_MOUSEACTIVATE:
      return ASI_EventActivate(hwnd, message, wParam, lParam);
    case WM_PAINT: {
      const LRESULT painted = ASI_EventUpdate(hwnd);
      ShellGlobals& g = Globals();
      WindowPtr window = ASI_GetwPtr(hwnd);
      if (g.immediateUpdates > 0 && !g.immediateUpdateRunning && window != nullptr) {
        g.immediateUpdateRunning = true;
        UpdateWindowNowKeepPort(window);
        g.immediateUpdateRunning = false;
      }
      return painted == 0 ? fallback() : 0;
    }
    case WM_QUERYENDSESSION:
      return 1;
    case WM_QUIT:
      return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      return ASI_UserItem(hwnd, message, wParam, lParam);
    case WM_GETMINMAXINFO:
      return ASI_GetMinMaxInfo(hwnd, lParam) == 0 ? fallback() : 0;
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      return ASI_NCMessage(hwnd, message, wParam, lParam);
    case WM_COMMAND:
      Globals().lastCommand = wParam;
      ASI_EventCommand(hwnd, wParam, lParam);
      return fallback();
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
      ASI_EventKey(hwnd, message, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      return ASI_SysCommand(0, hwnd, wParam & 0xFFF0) == 0 ? fallback() : 0;
    case WM_DROPFILES:
      OpenDroppedFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    default:
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) return 0;
      return fallback();
  }
}

}  // namespace

void SetProcessEnd(ProcessEndProc end) { gProcessEnd = end != nullptr ? end : _exit; }

void ImmediateEnd() {
  ShellGlobals& g = Globals();
  if (g.inClipboardChain) {
    win32::ChangeClipboardChain(g.frame, g.nextClipboardViewer);
    g.inClipboardChain = false;
    g.nextClipboardViewer = nullptr;
  }
  if (g.keyboardHook != nullptr) {
    win32::UnhookWindowsHookEx(g.keyboardHook);
    g.keyboardHook = nullptr;
  }
  /* The keyboard's NumLock state is never changed on this desktop, so
     there is nothing else to put back. */
  gProcessEnd(0);
}

void InstallSessionEndSignals() {
  struct sigaction action{};
  action.sa_handler = OnSessionSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void NoteSessionEnd() { gSessionEnding = 1; }

void SetInputEndedProbe(InputEndedProbe probe) { gInputEnded = probe; }

/* Once only: a session end the user cancelled is not asked again. */
void ProbeInputEnded() {
  if (gInputEnded == nullptr || !gInputEnded()) return;
  gInputEnded = nullptr;
  NoteSessionEnd();
}

/* Each modal window is sent one Escape; one that stays up (an alert with
   no cancel) is left to the user rather than sent keys without end. */
static void CancelModalForSessionEnd(bool modal) {
  static WindowPtr cancelled = nullptr;
  if (gSessionEnding == 0 || !modal) return;
  gSessionInsists = true;
  WindowPtr front = FrontWindow();
  if (front == cancelled) return;
  cancelled = front;
  (void)PostEvent(keyDown, uintptr_t(kKeyCodeEscape) << 8 | kEscapeCharacter);
}

void RunPendingSessionEnd() {
  if (gSessionEnding == 0) return;
  gSessionEnding = 0;
  if (gSessionInsists) {
    gSessionInsists = false;
    if (EventContext* context = Globals().mainContext) QuitWithoutSaving(context);
    return;
  }
  if (Globals().frame != nullptr) win32::SendMessageA(Globals().frame, win32::WM_QUERYENDSESSION, 0, 0);
}

win32::LRESULT KeyboardHook(int code, win32::WPARAM wParam, win32::LPARAM lParam) {
  constexpr win32::LPARAM kReleased = win32::LPARAM(1) << 31;
  constexpr win32::LPARAM kWasDown = win32::LPARAM(1) << 30;
  if (code != win32::HC_ACTION) return win32::CallNextHookEx(Globals().keyboardHook, code, wParam, lParam);
  if (wParam == win32::VK_F1) {
    if ((lParam & (kReleased | kWasDown)) != 0) return win32::CallNextHookEx(Globals().keyboardHook, code, wParam, lParam);
    const UInt32 context = GetFrontWindowHelpContext();
    if (context != 1) Help(Globals().frame, win32::HELP_CONTEXT, context);
    else Help(Globals().frame, win32::HELP_FINDER, 0);
    return 1;
  }
  if (wParam == win32::VK_F5) {
    InvalidateFrontWindows();
    return 1;
  }
  return win32::CallNextHookEx(Globals().keyboardHook, code, wParam, lParam);
}

win32::BOOL PeekMessageHook(win32::MSG* msg, win32::HWND hwnd, win32::UINT first, win32::UINT last,
                            win32::UINT remove) {
  AutomationServicePoll();
  if (win32::PeekMessageA(msg, hwnd, first, last, remove)) return 1;
  ShellGlobals& g = Globals();
  MainFrame* frame = Frame();
  const bool modal = FrontWindowIsModal();
  CancelModalForSessionEnd(modal);
  if (frame == nullptr) return 0;
  if (!modal && g.modalStatus) {
    frame->OnSetMessageString(win32::AFX_IDS_IDLEMESSAGE, 0);
    g.modalStatus = false;
  } else if (modal && !g.modalStatus) {
    frame->OnSetMessageString(win32::WPARAM(win32::LOWORD(g.lastCommand)), 0);
    g.modalStatus = true;
  }
  return 0;
}

}  // namespace nbshell

using namespace nbshell;

extern "C" {

win32::LRESULT MainWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  using namespace win32;
  MainFrame* frame = Frame();
  LRESULT result = 0;
  if (frame != nullptr && hwnd == Globals().frame && frame->OnMessage(message, wParam, lParam, &result)) return result;
  if (IsMouseMessage(message)) return ASI_EventMouse(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      DragAcceptFiles(hwnd, 1);
      return 0;
    case WM_DESTROY:
      DragAcceptFiles(hwnd, 0);
      return 0;
    case WM_SIZE:
      if (hwnd != Globals().frame) return Default(hwnd, message, wParam, lParam);
      if (frame != nullptr) frame->PlaceClient();
      return 0;
    case WM_ACTIVATE:
    case WM_MOUSEACTIVATE:
      return ASI_EventActivate(hwnd, message, wParam, lParam);
    case WM_QUERYENDSESSION:
      return QueryEndSession(hwnd);
    case WM_QUIT:
      return 0;
    case WM_SYSCOLORCHANGE:
      ASI_InitColors();
      return 0;
    case WM_WININICHANGE:
      ASI_WinIniChange(lParam);
      return 0;
    case WM_ACTIVATEAPP:
      ASI_ActivateApp(wParam != 0);
      return 0;
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      return ASI_MenuUserItem(hwnd, message, wParam, lParam);
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
      return ASI_NCMessage(hwnd, message, wParam, lParam);
    case WM_COMMAND: {
      const WPARAM id = LOWORD(wParam);
      if (id >= kFirstSystemCommand) return Default(hwnd, message, wParam, lParam);
      if (id >= kFirstMenuCommand) {
        Globals().lastCommand = wParam;
        ASI_EventMenuSel(UInt16(id));
        return 0;
      }
      if (id == kHelpTopics) Help(hwnd, HELP_FINDER, 0);
      else if (id == kHelpSearch) Help(hwnd, HELP_KEY, reinterpret_cast<uintptr_t>(""));
      else if (id == kHelpOnHelp) Help(hwnd, HELP_HELPONHELP, 0);
      else if (id == kMenuCancel) {
        ASI_EventMenuSel(0);
        return Default(hwnd, message, wParam, lParam);
      } else {
        return Default(hwnd, message, wParam, lParam);
      }
      return 0;
    }
    case WM_SYSCOMMAND:
      return ASI_SysCommand(1, hwnd, wParam & 0xFFF0) == 0 ? Default(hwnd, message, wParam, lParam) : 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_DEADCHAR:
      ASI_EventKey(hwnd, message, wParam, lParam);
      return 0;
    case WM_MENUSELECT:
      return ASI_MenuSelect(hwnd, wParam, lParam);
    case WM_ENTERIDLE:
      ASI_EnterIdle();
      return 0;
    case WM_DROPFILES:
      OpenDroppedFiles(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_DRAWCLIPBOARD:
      if (Globals().nextClipboardViewer != nullptr)
        SendMessageA(Globals().nextClipboardViewer, message, wParam, lParam);
      ASI_DrawClipboard();
      return 0;
    case WM_QUERYNEWPALETTE:
      return ASI_QueryNewPalette(hwnd);
    case WM_PALETTECHANGED:
      ASI_PaletteChanged(hwnd, wParam);
      return 0;
    case kImmediateEnd:
      ImmediateEnd();
      return 0;
    case kReserved:
      return 0;
    default:
      return Default(hwnd, message, wParam, lParam);
  }
}

win32::LRESULT SubWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  return ToolboxWindowProc(hwnd, message, wParam, lParam, false);
}

win32::LRESULT SubMDIWndProc(win32::HWND hwnd, win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam) {
  return ToolboxWindowProc(hwnd, message, wParam, lParam, true);
}

void NestImmediateWindowUpdates(Boolean nest) {
  if (nest) ++Globals().immediateUpdates;
  else if (Globals().immediateUpdates > 0) --Globals().immediateUpdates;
}

Boolean ImmediateUpdatesNested(void) { return Globals().immediateUpdates > 0; }

win32::LRESULT QueryCloseMdiChildren(void) {
  using namespace win32;
  HWND child = GetWindow(Globals().client, GW_CHILD);
  while (child != nullptr) {
    HWND next = GetWindow(child, GW_HWNDNEXT);
    if (GetWindow(child, GW_OWNER) == nullptr && SendMessageA(child, WM_QUERYENDSESSION, 0, 0) == 0) return 0;
    child = next;
  }
  return 1;
}

void OpenDroppedFiles(win32::HDROP drop) {
  using namespace win32;
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  if (count > 0) ASI_TopMainWnd();
  for (UINT i = 0; i < count; ++i) {
    char path[kDroppedPathMax + 1];
    const UINT needed = DragQueryFileA(drop, i, nullptr, 0);
    if (needed > kMaxPathName) {
      /* Refused whole: a shortened path could name another file. */
      const UINT kept = DragQueryFileA(drop, i, path, sizeof path);
      std::string text(path, kept);
      text += LibraryString(kPathTooLongText);
      MessageBoxA(Globals().frame, text.c_str(), LibraryString(kOpenFailedCaption).c_str(), MB_OK);
      continue;
    }
    DragQueryFileA(drop, i, path, sizeof path);
    SFReply reply{};
    if (!ASI_DosFSpec2MacSFReply(path, &reply)) continue;
    /* One name, one atom: a '|' inside a dropped name is part of it. */
    const ATOM atom = GlobalAddAtomA(path);
    if (atom != 0) SendMessageA(Globals().frame, WM_OPENDOCUMENTS, 0, LPARAM(atom));
  }
  DragFinish(drop);
}
}
