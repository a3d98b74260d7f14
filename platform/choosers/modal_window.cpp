#include "platform/choosers/modal_window.h"

#include "platform/controls/controls.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"

namespace nbchoosers {

namespace {
constexpr char kReturn = 13, kEnter = 3, kEscape = 27;
}

Point CentredOnScreen(const Rect& size) {
  Rect screen = qd.screenBits.bounds;
  return Point{SInt16((screen.bottom - screen.top - size.bottom) / 3),
               SInt16((screen.right - screen.left - size.right) / 2)};
}

WindowPtr NewModalWindow(const Rect& size, Point where, ConstStr255Param title) {
  Rect bounds = size;
  OffsetRect(&bounds, where.h, where.v);
  if (title == nullptr) title = reinterpret_cast<ConstStr255Param>("\0");
  WindowPtr w = NewCWindow(nullptr, &bounds, title, false, movableDBoxProc,
                           reinterpret_cast<WindowPtr>(-1), false, 0);
  if (w == nullptr) return nullptr;
  reinterpret_cast<WindowPeek>(w)->windowKind = dialogKind;
  SetPort(w);
  return w;
}

SInt16 RunModal(WindowPtr window, const std::function<SInt16(Point local)>& click, const std::function<void()>& draw) {
  ShowWindow(window);
  draw();
  SInt16 outcome = 0;
  while (outcome == 0) {
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 6, nullptr);
    if (e.what == nullEvent && nbdisplay::NobodyToAnswer()) {
      outcome = -1;
      break;
    }
    switch (e.what) {
      case mouseDown: {
        WindowPtr hit = nullptr;
        SInt16 where = FindWindow(e.where, &hit);
        if (hit != window) {
          SysBeep(1);
        } else if (where == inDrag) {
          Rect limits = qd.screenBits.bounds;
          DragWindow(window, e.where, &limits);
        } else if (where == inContent) {
          SetPort(window);
          Point local = e.where;
          GlobalToLocal(&local);
          outcome = click(local);
        }
        break;
      }
      case keyDown:
      case autoKey: {
        char ch = char(e.message & charCodeMask);
        if (ch == kReturn || ch == kEnter) outcome = 1;
        if (ch == kEscape || (ch == '.' && (e.modifiers & cmdKey))) outcome = -1;
        break;
      }
      case updateEvt:
        if (reinterpret_cast<WindowPtr>(e.message) == window) {
          BeginUpdate(window);
          draw();
          EndUpdate(window);
        }
        break;
      default:
        break;
    }
  }
  return outcome;
}

void CloseModalWindow(WindowPtr window) {
  KillControls(window);
  DisposeWindow(window);
}

}  // namespace nbchoosers
