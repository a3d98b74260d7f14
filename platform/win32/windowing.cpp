/*
** The windowing model behind the Windows calls (see windowing.h). Windows
** live in one table keyed by handle; a handle is never reused within a run,
** so a stale one always misses the table.
*/
#include "platform/win32/windowing.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/display/display.h"
#include "platform/win32/session_bus.h"

namespace win32 {
namespace {

constexpr char kMdiClientClass[] = "mdiclient";
constexpr int kCascadeStep = 20;
constexpr unsigned kFirstClassAtom = 0xC000;

struct WindowClass {
  WNDCLASSA wc;
  std::string name;
  std::string menuName;
};

enum class ShowState { kNormal, kMinimized, kMaximized };

struct Window {
  HWND handle = nullptr;
  std::string className;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  HWND parent = nullptr; /* WS_CHILD: the parent; otherwise the owner */
  int id = 0;
  RECT rect = {0, 0, 0, 0};   /* relative to the parent's client area */
  RECT normal = {0, 0, 0, 0}; /* what a restore returns to */
  ShowState show = ShowState::kNormal;
  bool visible = false;
  bool enabled = true;
  bool acceptsFiles = false;
  HMENU menu = nullptr;
  uint64_t serial = 0;
};

struct Hook {
  HHOOK handle;
  HOOKPROC proc;
};

struct Drop {
  std::vector<std::string> paths;
};

struct State {
  std::map<std::string, WindowClass> classes;
  std::map<HWND, std::unique_ptr<Window>> windows;
  /* Z order: children of one parent, front first. */
  std::vector<HWND> order;
  std::deque<MSG> queue;
  std::vector<Hook> hooks; /* newest last */
  std::map<HDROP, std::unique_ptr<Drop>> drops;
  uintptr_t nextHandle = 0x1000;
  uint64_t serial = 0;
  unsigned classesMade = 0;
  HWND focus = nullptr;
  HWND foreground = nullptr;
};

State& S() {
  static State state;
  return state;
}

/* The desktop is a fixed handle outside the table. */
HWND const kDesktop = reinterpret_cast<HWND>(uintptr_t(0x10));

Window* Find(HWND hwnd) {
  auto it = S().windows.find(hwnd);
  return it == S().windows.end() ? nullptr : it->second.get();
}

bool IsChild(const Window& w) { return (w.style & WS_CHILD) != 0; }

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

RECT ScreenRect() {
  Rect b = nbdisplay::Current()->Bounds();
  return RECT{b.left, b.top, b.right, b.bottom};
}

LRESULT Call(Window* w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (w == nullptr || w->proc == nullptr) return 0;
  return w->proc(w->handle, message, wParam, lParam);
}

/* Sets the rectangle and tells the window when it moved or changed size. */
void Place(HWND hwnd, const RECT& rect, WPARAM sizeKind) {
  Window* w = Find(hwnd);
  if (w == nullptr) return;
  bool moved = rect.left != w->rect.left || rect.top != w->rect.top;
  bool sized = Width(rect) != Width(w->rect) || Height(rect) != Height(w->rect);
  w->rect = rect;
  if (moved) Call(w, WM_MOVE, 0, MAKELPARAM(rect.left, rect.top));
  /* The procedure may have destroyed the window. */
  if (sized && (w = Find(hwnd)) != nullptr)
    Call(w, WM_SIZE, sizeKind, MAKELPARAM(Width(rect), Height(rect)));
}

void Raise(HWND hwnd) {
  auto& order = S().order;
  order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
  order.insert(order.begin(), hwnd);
}

std::vector<HWND> ChildrenOf(HWND parent) {
  std::vector<HWND> out;
  for (HWND h : S().order) {
    Window* w = Find(h);
    if (w != nullptr && IsChild(*w) && w->parent == parent) out.push_back(h);
  }
  return out;
}

void ArrangeChildren(HWND client, bool tile) {
  Window* c = Find(client);
  if (c == nullptr) return;
  std::vector<HWND> kids = ChildrenOf(client);
  LONG width = Width(c->rect), height = Height(c->rect);
  int n = int(kids.size()), i = 0;
  for (HWND k : kids) {
    RECT r;
    if (tile) {
      LONG top = height * i / n, bottom = height * (i + 1) / n;
      r = RECT{0, top, width, bottom};
    } else {
      LONG off = LONG(i) * kCascadeStep;
      r = RECT{off, off, off + width * 3 / 4, off + height * 3 / 4};
    }
    ShowWindow(k, SW_RESTORE);
    Place(k, r, SIZE_RESTORED);
    ++i;
  }
}

LRESULT MdiClientProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || *wc->lpszClassName == '\0') return 0;
  std::string name = wc->lpszClassName;
  if (S().classes.count(name) != 0 || name == kMdiClientClass) return 0;
  WindowClass entry{*wc, name, wc->lpszMenuName != nullptr ? wc->lpszMenuName : ""};
  entry.wc.lpszClassName = nullptr;
  entry.wc.lpszMenuName = nullptr;
  S().classes[name] = entry;
  return ATOM(kFirstClassAtom + (S().classesMade++ & 0x3FFF));
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
  if (className == nullptr || wc == nullptr) return 0;
  auto it = S().classes.find(className);
  if (it == S().classes.end()) return 0;
  *wc = it->second.wc;
  wc->lpszClassName = it->second.name.c_str();
  wc->lpszMenuName = it->second.menuName.empty() ? nullptr : it->second.menuName.c_str();
  return 1;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                     HWND parent, HMENU menu, HINSTANCE, void*) {
  if (className == nullptr) return nullptr;
  WNDPROC proc = nullptr;
  if (std::strcmp(className, kMdiClientClass) == 0) {
    proc = MdiClientProc;
  } else {
    auto it = S().classes.find(className);
    if (it == S().classes.end()) return nullptr;
    proc = it->second.wc.lpfnWndProc;
  }
  if ((style & WS_CHILD) != 0 && Find(parent) == nullptr) return nullptr;
  if (parent != nullptr && parent != kDesktop && Find(parent) == nullptr) return nullptr;

  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(S().nextHandle++);
  w->className = className;
  w->proc = proc;
  w->title = title != nullptr ? title : "";
  w->style = style;
  w->parent = parent == kDesktop ? nullptr : parent;
  if (style & WS_CHILD) w->id = int(reinterpret_cast<intptr_t>(menu));
  else w->menu = menu;
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    RECT s = ScreenRect();
    width = Width(s);
    height = Height(s);
  }
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  w->normal = w->rect;
  w->enabled = (style & WS_DISABLED) == 0;
  w->serial = ++S().serial;
  HWND hwnd = w->handle;
  S().windows[hwnd] = std::move(w);
  Raise(hwnd);
  if (Call(Find(hwnd), WM_CREATE, 0, 0) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  Window* made = Find(hwnd);
  if (made == nullptr) return nullptr;
  if (style & WS_VISIBLE) made->visible = true;
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  /* Owned pop-ups and children go first. */
  std::vector<HWND> dependants;
  for (auto& [h, other] : S().windows)
    if (other->parent == hwnd) dependants.push_back(h);
  for (HWND h : dependants) DestroyWindow(h);
  w = Find(hwnd);
  if (w == nullptr) return 1;
  Call(w, WM_DESTROY, 0, 0);
  auto& order = S().order;
  order.erase(std::remove(order.begin(), order.end(), hwnd), order.end());
  if (S().focus == hwnd) S().focus = nullptr;
  if (S().foreground == hwnd) S().foreground = nullptr;
  S().windows.erase(hwnd);
  return 1;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) != nullptr || hwnd == kDesktop || PlatformSessionBusIsRemote(hwnd); }

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (PlatformSessionBusIsRemote(hwnd)) return PlatformSessionBusSend(message, wParam, lParam);
  return Call(Find(hwnd), message, wParam, lParam);
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (hwnd != nullptr && Find(hwnd) == nullptr) return 0;
  S().queue.push_back(MSG{hwnd, message, wParam, lParam, nbdisplay::Current()->Now(), {0, 0}});
  return 1;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  auto& queue = S().queue;
  for (auto it = queue.begin(); it != queue.end();) {
    if (it->hwnd != nullptr && Find(it->hwnd) == nullptr) {
      it = queue.erase(it);
      continue;
    }
    bool windowMatches = hwnd == nullptr || it->hwnd == hwnd;
    bool rangeMatches = (first == 0 && last == 0) || (it->message >= first && it->message <= last);
    if (windowMatches && rangeMatches) {
      if (msg != nullptr) *msg = *it;
      if (remove & PM_REMOVE) queue.erase(it);
      return 1;
    }
    ++it;
  }
  return 0;
}

BOOL TranslateMessage(const MSG*) { return 0; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  return Call(Find(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        default: break;
      }
      return 0;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      if (info != nullptr) {
        RECT s = ScreenRect();
        info->ptMaxSize = POINT{Width(s), Height(s)};
        info->ptMaxTrackSize = info->ptMaxSize;
      }
      return 0;
    }
    default: return 0;
  }
}

LRESULT DefFrameProcA(HWND hwnd, HWND client, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MDITILE: ArrangeChildren(client, true); return 1;
    case WM_MDICASCADE: ArrangeChildren(client, false); return 1;
    case WM_SIZE:
      if (Window* c = Find(client)) {
        RECT r = c->rect;
        r.right = r.left + LOWORD(uintptr_t(lParam));
        r.bottom = r.top + HIWORD(uintptr_t(lParam));
        Place(client, r, SIZE_RESTORED);
      }
      return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
  }
}

LRESULT DefMDIChildProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND FindWindowA(LPCSTR className, LPCSTR title) {
  Window* best = nullptr;
  for (auto& [h, w] : S().windows) {
    if (IsChild(*w)) continue;
    if (className != nullptr && w->className != className) continue;
    if (title != nullptr && w->title != title) continue;
    if (best == nullptr || w->serial > best->serial) best = w.get();
  }
  if (best != nullptr) return best->handle;
  /* A frame of another process: the running program on the session bus. */
  if (className != nullptr && title == nullptr && std::strcmp(className, kSessionBusFrameClass) == 0)
    return PlatformSessionBusRunningFrame();
  return nullptr;
}

BOOL ShowWindow(HWND hwnd, int command) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  BOOL wasVisible = w->visible ? 1 : 0;
  ShowState before = w->show;
  switch (command) {
    case SW_HIDE: w->visible = false; return wasVisible;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (before == ShowState::kNormal) w->normal = w->rect;
      w->show = ShowState::kMinimized;
      w->visible = true;
      if (before != ShowState::kMinimized) Call(w, WM_SIZE, SIZE_MINIMIZED, 0);
      return wasVisible;
    case SW_MAXIMIZE: {
      if (before == ShowState::kNormal) w->normal = w->rect;
      w->show = ShowState::kMaximized;
      w->visible = true;
      RECT full = IsChild(*w) && Find(w->parent) != nullptr
                      ? RECT{0, 0, Width(Find(w->parent)->rect), Height(Find(w->parent)->rect)}
                      : ScreenRect();
      if (before == ShowState::kMinimized) w->rect = RECT{0, 0, 0, 0};
      Place(hwnd, full, SIZE_MAXIMIZED);
      return wasVisible;
    }
    case SW_RESTORE:
    case SW_SHOWNORMAL:
      w->visible = true;
      if (before != ShowState::kNormal) {
        w->show = ShowState::kNormal;
        if (before == ShowState::kMinimized) w->rect = RECT{0, 0, 0, 0};
        Place(hwnd, w->normal, SIZE_RESTORED);
      }
      return wasVisible;
    default: w->visible = true; return wasVisible;
  }
}

BOOL IsWindowVisible(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->visible ? 1 : 0;
}

BOOL IsIconic(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->show == ShowState::kMinimized ? 1 : 0;
}

BOOL IsZoomed(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->show == ShowState::kMaximized ? 1 : 0;
}

BOOL UpdateWindow(HWND hwnd) { return Find(hwnd) != nullptr ? 1 : 0; }

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  if (w->show == ShowState::kNormal) w->normal = RECT{x, y, x + width, y + height};
  Place(hwnd, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, SIZE_RESTORED);
  return 1;
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int width, int height, UINT flags) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) r = RECT{x, y, x + Width(r), y + Height(r)};
  if (!(flags & SWP_NOSIZE)) r = RECT{r.left, r.top, r.left + std::max(width, 0), r.top + std::max(height, 0)};
  if (!(flags & SWP_NOZORDER)) Raise(hwnd);
  if (w->show == ShowState::kNormal) w->normal = r;
  Place(hwnd, r, SIZE_RESTORED);
  return 1;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Window* w = Find(hwnd);
  if (w == nullptr || placement == nullptr) return 0;
  placement->flags = 0;
  placement->showCmd = w->show == ShowState::kMinimized   ? SW_SHOWMINIMIZED
                       : w->show == ShowState::kMaximized ? SW_SHOWMAXIMIZED
                                                          : SW_SHOWNORMAL;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  placement->rcNormalPosition = w->show == ShowState::kNormal ? w->rect : w->normal;
  return 1;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (rect == nullptr) return 0;
  if (hwnd == kDesktop) {
    *rect = ScreenRect();
    return 1;
  }
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  RECT r = w->rect;
  for (Window* p = IsChild(*w) ? Find(w->parent) : nullptr; p != nullptr;
       p = IsChild(*p) ? Find(p->parent) : nullptr) {
    r.left += p->rect.left;
    r.right += p->rect.left;
    r.top += p->rect.top;
    r.bottom += p->rect.top;
  }
  *rect = r;
  return 1;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return 0;
  *rect = RECT{0, 0, Width(r), Height(r)};
  return 1;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetWindow(HWND hwnd, UINT relation) {
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  switch (relation) {
    case GW_CHILD: {
      std::vector<HWND> kids = ChildrenOf(hwnd);
      return kids.empty() ? nullptr : kids.front();
    }
    case GW_HWNDNEXT: {
      std::vector<HWND> siblings;
      if (IsChild(*w)) siblings = ChildrenOf(w->parent);
      else
        for (HWND h : S().order)
          if (!IsChild(*Find(h))) siblings.push_back(h);
      auto it = std::find(siblings.begin(), siblings.end(), hwnd);
      return it == siblings.end() || it + 1 == siblings.end() ? nullptr : *(it + 1);
    }
    case GW_OWNER: return IsChild(*w) ? nullptr : w->parent;
    default: return nullptr;
  }
}

BOOL SetForegroundWindow(HWND hwnd) {
  if (PlatformSessionBusIsRemote(hwnd)) return PlatformSessionBusActivate() ? 1 : 0;
  Window* w = Find(hwnd);
  if (w == nullptr || IsChild(*w)) return 0;
  S().foreground = hwnd;
  Raise(hwnd);
  return 1;
}

HWND GetForegroundWindow() { return S().foreground; }

BOOL BringWindowToTop(HWND hwnd) {
  if (PlatformSessionBusIsRemote(hwnd)) return PlatformSessionBusActivate() ? 1 : 0;
  if (Find(hwnd) == nullptr) return 0;
  Raise(hwnd);
  return 1;
}

HWND GetLastActivePopup(HWND hwnd) {
  if (PlatformSessionBusIsRemote(hwnd)) return hwnd;
  Window* w = Find(hwnd);
  if (w == nullptr) return nullptr;
  Window* last = nullptr;
  for (auto& [h, other] : S().windows)
    if (!IsChild(*other) && other->parent == hwnd && (last == nullptr || other->serial > last->serial))
      last = other.get();
  return last != nullptr ? last->handle : hwnd;
}

HWND SetFocus(HWND hwnd) {
  HWND before = S().focus;
  if (hwnd != nullptr && Find(hwnd) == nullptr) return nullptr;
  S().focus = hwnd;
  if (hwnd != nullptr) SendMessageA(hwnd, WM_SETFOCUS, WPARAM(before), 0);
  return before;
}

HWND GetFocus() { return S().focus; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  Window* w = Find(hwnd);
  if (w == nullptr) return 0;
  BOOL wasDisabled = w->enabled ? 0 : 1;
  w->enabled = enable != 0;
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && w->enabled ? 1 : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
  for (HWND h : ChildrenOf(dialog))
    if (Find(h)->id == id) return h;
  return nullptr;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = Find(hwnd);
  return w != nullptr && !IsChild(*w) ? w->menu : nullptr;
}

HHOOK SetWindowsHookExA(int id, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (id != WH_KEYBOARD || proc == nullptr) return nullptr;
  if (threadId != 0 && threadId != GetCurrentThreadId()) return nullptr;
  HHOOK h = reinterpret_cast<HHOOK>(S().nextHandle++);
  S().hooks.push_back(Hook{h, proc});
  return h;
}

HHOOK SetWindowsHookA(int id, HOOKPROC proc) { return SetWindowsHookExA(id, proc, nullptr, 0); }

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  auto& hooks = S().hooks;
  /* The hook called after `hook` is the one installed before it. */
  auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end() || it == hooks.begin()) return 0;
  --it;
  return it->proc(code, wParam, lParam);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  auto& hooks = S().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) return 0;
  hooks.erase(it);
  return 1;
}

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (Window* w = Find(hwnd)) w->acceptsFiles = accept != 0;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  auto it = S().drops.find(drop);
  if (it == S().drops.end()) return 0;
  const std::vector<std::string>& paths = it->second->paths;
  if (index == 0xFFFFFFFF) return UINT(paths.size());
  if (index >= paths.size()) return 0;
  const std::string& p = paths[index];
  if (buffer == nullptr) return UINT(p.size());
  if (size == 0) return 0;
  size_t n = std::min(p.size(), size_t(size - 1));
  std::memcpy(buffer, p.data(), n);
  buffer[n] = '\0';
  return UINT(n);
}

void DragFinish(HDROP drop) { S().drops.erase(drop); }

}  // namespace win32

bool PlatformRunKeyboardHooks(win32::WPARAM virtualKey, win32::LPARAM keyData) {
  auto& hooks = win32::S().hooks;
  if (hooks.empty()) return false;
  return hooks.back().proc(win32::HC_ACTION, virtualKey, keyData) != 0;
}

bool PlatformDropFiles(win32::HWND hwnd, const std::vector<std::string>& paths) {
  win32::Window* w = win32::Find(hwnd);
  if (w == nullptr || !w->acceptsFiles || paths.empty()) return false;
  win32::HDROP drop = reinterpret_cast<win32::HDROP>(win32::S().nextHandle++);
  win32::S().drops[drop] = std::make_unique<win32::Drop>(win32::Drop{paths});
  if (!win32::PostMessageA(hwnd, win32::WM_DROPFILES, win32::WPARAM(drop), 0)) {
    win32::S().drops.erase(drop);
    return false;
  }
  return true;
}

void PlatformResetWindowing() { win32::S() = win32::State(); }
