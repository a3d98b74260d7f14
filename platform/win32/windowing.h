/*
** The Windows windowing calls of the shell, as a small model of our own:
** window classes, windows with their parent, children, show state and
** rectangle, window messages sent and posted, the keyboard hooks and the
** files dropped on a window.
**
** No native window stands behind a handle: the display shows the frame and
** the Window Manager the Toolbox windows. What the model keeps is what the
** shell's window procedures and its start-up read back: which class a
** window has (FindWindow finds a running frame by class), the rectangles
** the frame lays out, the show state saved with the frame's placement, and
** the order messages arrive in.
**
** Invariants:
**  - A handle is valid from CreateWindowExA to DestroyWindow; every call
**    given a stale handle answers FALSE or 0 and touches nothing.
**  - Rectangles are kept relative to the parent's client area (the screen
**    for a top-level window); windows have no non-client area, so the
**    client rectangle is the window's own size.
**  - SendMessageA calls the procedure at once; PostMessageA queues, and the
**    queue is read in arrival order by PeekMessageA.
**  - A window procedure may destroy windows, post and send messages while
**    it runs; a message queued for a destroyed window is dropped.
*/
#ifndef NB_PLATFORM_WIN32_WINDOWING_H
#define NB_PLATFORM_WIN32_WINDOWING_H

#include <string>
#include <vector>

#include "platform/modules/modules.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/win32_types.h"

namespace win32 {

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct HMENU__* HMENU;
typedef struct HHOOK__* HHOOK;
typedef struct HDROP__* HDROP;
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HANDLE hIcon;
  HANDLE hCursor;
  HANDLE hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

/* The create parameter of an "mdiclient" window. */
struct CLIENTCREATESTRUCT {
  HANDLE hWindowMenu;
  UINT idFirstChild;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

/* Class styles. */
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_BYTEALIGNCLIENT = 0x1000;
constexpr UINT CS_SAVEBITS = 0x0800;

/* Window styles. */
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr int CW_USEDEFAULT = int(0x80000000);

/* Show commands. */
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

/* SetWindowPos flags. */
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOACTIVATE = 0x0010;

/* GetWindow relations. */
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;

/* Messages the shell sends, posts or handles. */
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_CHILDACTIVATE = 0x0022;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MDIACTIVATE = 0x0222;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_DRAWCLIPBOARD = 0x0308;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;
/* The shell's private message: a file name handed over as a global atom. */
constexpr UINT WM_OPENDOCUMENTS = 2024;

/* WM_SIZE kinds. */
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

/* System commands (wParam & 0xFFF0). */
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;

constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;
constexpr UINT MDITILE_SKIPDISABLED = 0x0002;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

constexpr int WH_KEYBOARD = 2;
constexpr int HC_ACTION = 0;

inline LPARAM MAKELPARAM(int low, int high) {
  return LPARAM(uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16));
}
inline WORD LOWORD(uintptr_t v) { return WORD(v & 0xFFFF); }
inline WORD HIWORD(uintptr_t v) { return WORD((v >> 16) & 0xFFFF); }

/* Classes: a name registered twice fails (0); "mdiclient" is built in. */
ATOM RegisterClassA(const WNDCLASSA* wc);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* wc);

/* `menu` is the child's control id for WS_CHILD windows. WM_CREATE reaches
   the procedure before the call returns; a procedure answering -1 to it
   refuses the window (nil). */
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                          HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowExA(0, className, title, style, x, y, width, height, parent, menu, instance, param);
}
/* Destroys the children first; each gets WM_DESTROY. */
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* A nil window posts to the thread's queue. */
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* `hwnd` nil takes any window; a range of 0..0 takes any message. */
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);

/* Default processing: WM_CLOSE destroys, WM_SYSCOMMAND minimises, maximises,
   restores and closes, WM_QUERYENDSESSION agrees, WM_GETMINMAXINFO fills
   the screen's size, everything else answers 0. */
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
/* Also tiles and cascades the client's children. */
LRESULT DefFrameProcA(HWND hwnd, HWND client, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefMDIChildProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* First top-level window of the class (any, when nil) and title (any, when
   nil), from the most recently created. */
HWND FindWindowA(LPCSTR className, LPCSTR title);

/* Answers whether the window was visible before. Changing the size sends
   WM_SIZE with the matching kind. */
BOOL ShowWindow(HWND hwnd, int command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL UpdateWindow(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
/* The normal rectangle is the one a restore returns to. */
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
/* In screen coordinates. */
BOOL GetWindowRect(HWND hwnd, RECT* rect);
/* (0, 0, width, height). */
BOOL GetClientRect(HWND hwnd, RECT* rect);
/* The screen, as a window whose rectangle is the display's bounds. */
HWND GetDesktopWindow();
HWND GetWindow(HWND hwnd, UINT relation);
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
/* Moves the window to the top of its siblings. */
BOOL BringWindowToTop(HWND hwnd);
/* The owned pop-up made last that is still alive, else the window itself. */
HWND GetLastActivePopup(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
/* Answers whether the window was disabled before. */
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND GetDlgItem(HWND dialog, int id);
/* The menu of a top-level window (a handle the shell made; never read). */
HMENU GetMenu(HWND hwnd);

/* Keyboard hooks: the newest is called first; the thread id is checked
   only to be this thread's. The layer runs them on each key message. */
HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
HHOOK SetWindowsHookA(int id, HOOKPROC proc);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
BOOL UnhookWindowsHookEx(HHOOK hook);

/* Dropped files. DragQueryFileA with index 0xFFFFFFFF answers the count;
   otherwise it copies the path (clipped to the buffer) and answers its
   length, or with a nil buffer the length needed without terminator. */
void DragAcceptFiles(HWND hwnd, BOOL accept);
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

}  // namespace win32

/* Runs the keyboard hooks on a key message (virtual key, key data as the
   hooks see it); true when one swallowed the key. */
bool PlatformRunKeyboardHooks(win32::WPARAM virtualKey, win32::LPARAM keyData);
/* Posts WM_DROPFILES to the window when it accepts files; false (and
   nothing made) when it does not or when there are no paths. The paths are
   Windows-1252, in drop order. */
bool PlatformDropFiles(win32::HWND hwnd, const std::vector<std::string>& paths);
/* Forgets every window, class, hook and queued message (a new test). */
void PlatformResetWindowing();

#endif
