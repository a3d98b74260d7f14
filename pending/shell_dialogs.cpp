/*
** Stand-ins for the shell's window layer and event loop as the dialogs use
** them (pending/shell_dialogs.h). The loop stands in for the real one only
** as far as a dialog needs: mouse downs in a window and keys go to the front
** window's object; updates are drawn by sending 414; it returns when the
** modal-done flag is set or when no event is left, so a test whose script
** ends early cannot hang.
*/
#include "pending/shell_dialogs.h"

#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/event_glue.h"

namespace {

Boolean gModalDone = kFalse;
int gMenuBarRedraws = 0;

struct WindowEventMessage {
  OMMessage header;
  LoopEventRecord* context;
};

void SendToWindowObject(WindowPtr window, SInt32 code, LoopEventRecord* context) {
  if (window == nullptr) return;
  WindowEventMessage m{};
  m.header.target = ObjectID(GetWRefCon(window));
  m.header.code = code;
  m.context = context;
  if (m.header.target != 0) OMSendMessage(&m.header);
}

}  // namespace

void SetModalDone(Boolean done) { gModalDone = done; }
Boolean ModalDone() { return gModalDone; }
int PendingMenuBarRedraws() { return gMenuBarRedraws; }

extern "C" {

OSErr WLNewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                  SInt16 procID, WindowPtr behind, Boolean goAway, ObjectID object) {
  WindowPtr w = NewCWindow(storage, bounds, title, visible, procID, behind, goAway, SInt32(object));
  return w == nullptr ? OSErr(memFullErr) : OSErr(noErr);
}

void WLCloseWindow(WindowPtr window) {
  if (window == nullptr) return;
  HideWindow(window);
  CloseWindow(window);
}

void ShowObjectWindow(WindowPtr window) {
  if (window == nullptr) return;
  ShowWindow(window);
  SelectWindow(window);
}

void CenterWindow(WindowPtr window) {
  if (window == nullptr) return;
  Rect screen = qd.screenBits.bounds;
  Rect port = window->portRect;
  SInt16 w = SInt16(port.right - port.left), h = SInt16(port.bottom - port.top);
  MoveWindow(window, SInt16((screen.left + screen.right - w) / 2),
             SInt16((screen.top + screen.bottom - h) / 2), kFalse);
}

Boolean WLWindowIsModal(WindowPtr window) {
  return window != nullptr && window == PlatformApplicationModalWindow();
}

Boolean FrontWindowIsModal(void) { return WLWindowIsModal(FrontWindow()); }

void ComputeDefaultWindowRect(Rect* rect) {
  *rect = qd.screenBits.bounds;
  InsetRect(rect, 10, 10);
  rect->top = SInt16(rect->top + PlatformMenuBarHeight());
}

void AdjustMenus(void) {}

void InvalMenuBar(Boolean now) {
  if (now) {
    DrawMenuBar();
  } else {
    ++gMenuBarRedraws;
  }
}

void RunEventLoop(LoopEventRecord* context) {
  LoopEventRecord local{};
  if (context == nullptr) context = &local;
  gModalDone = kFalse;
  while (!gModalDone) {
    EventRecord e{};
    if (!WaitNextEvent(everyEvent, &e, 0, nullptr)) {
      if (e.what == nullEvent && !EventAvail(everyEvent, &e)) break;
      continue;
    }
    context->event = e;
    context->modifiers = e.modifiers;
    switch (e.what) {
      case mouseDown: {
        WindowPtr w = nullptr;
        if (FindWindow(e.where, &w) == inContent && w != nullptr) {
          GrafPtr saved;
          GetPort(&saved);
          SetPort(w);
          GlobalToLocal(&context->event.where);
          SetPort(saved);
          context->window = w;
          SendToWindowObject(w, 418, context);
        }
        break;
      }
      case keyDown:
      case autoKey:
        context->window = FrontWindow();
        SendToWindowObject(context->window, 419, context);
        break;
      case updateEvt: {
        WindowPtr w = reinterpret_cast<WindowPtr>(e.message);
        if (GetWRefCon(w) != 0) {
          SendToWindowObject(w, 414, context);
        } else {
          BeginUpdate(w);
          EndUpdate(w);
        }
        break;
      }
      default: break;
    }
  }
  gModalDone = kFalse;
}
}
