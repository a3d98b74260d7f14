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

extern "C" {


void AdjustMenus(void) {}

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
