/*
** The event loop: one Toolbox event at a time, handed to its receiver.
** Null events run idle work and set the cursor, mouse downs go to the
** window part they hit or to the menus, keys, updates and activation go to
** the front window's object as window messages that carry the event's
** context, and high-level events go to the Apple Event Manager.
**
** The handlers keep no state of their own beyond the context they are given
** and the loop globals, because the busy poll of a long computation calls
** them too (through the shell hook installed here) and a modal dialog runs
** a nested loop with a context of its own.
*/
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "layer_hooks.h"
#include "window_hooks.h"
#include "om_classes.h"
#include "om_tasks.h"
#include "platform/apple_events/apple_events.h"
#include "platform/controls/controls.h"
#include "platform/cursors/cursors.h"
#include "platform/display/display.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/system/clock.h"
#include "platform/process/process.h"
#include "platform/win32/session.h"
#include "shell/about_box.h"
#include "shell/shell_internal.h"
#include "shell_command_hooks.h"
#include "shell/window_layer_internal.h"
#include "thermometer.h"

namespace nbshell {
namespace {

constexpr Point kNoPoint = {-32000, -32000};
constexpr SInt16 kRefusedClickBeep = 3;
constexpr SInt16 kDoubleClickSlop = 5;
constexpr SInt16 kGrowBoxSize = 15;
constexpr Point kBadMountPoint = {100, 100};
/* With nothing due, the loop sleeps in the platform's wait until input comes
   or the quickest idle work is due again: the caret's blink. */
constexpr UInt32 kIdleSleepTicks = 30;
constexpr UInt8 kEscapeKeyCode = 0x35, kReturnKeyCode = 0x24;
constexpr UInt8 kEscape = 0x1B, kReturn = 13;
constexpr int kExitNobodyToAnswer = 3;

/* Whether the last event the loop took was a null event. */
bool gIdleTurn = false;

/* A modal dialog that nobody is there to answer (a test, a replay; never
   a desktop's user or a run's input script) is answered as a user who
   will not go on would: Escape, its Cancel button, then Return, its
   default button, when it has no Cancel. One that takes neither ends the
   process with a message, rather than hold it for ever. */
void AnswerForNobody(int* turn) {
  auto* screen = static_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
  switch ((*turn)++) {
    case 0:
      screen->Type(kEscapeKeyCode, kEscape);
      break;
    case 1:
      screen->Type(kReturnKeyCode, kReturn);
      break;
    default: {
      Str255 title = {0};
      if (WindowPtr front = WLFrontNonFloatingWindow()) GetWTitle(front, title);
      std::fprintf(stderr, "Numbrook: nobody is there to answer the dialog \"%.*s\".\n", int(title[0]), title + 1);
      std::exit(kExitNobodyToAnswer);
    }
  }
}

/* How long WaitNextEvent may sleep: the sleep time when one is set (the
   background's, while the clipboard is converted); otherwise not at all
   while work is due (a queued task, the idle action not yet run), and with
   nothing due until the idle work's next turn. The about box keeps its
   tick queued for as long as it is open, which holds the idle action off
   as the start-up screen must; that task is due only at the box's next
   page turn, and until then the loop waits for input as at rest. */
UInt32 LoopSleep() {
  const ShellGlobals& g = Globals();
  if (g.sleepTime != 0) return g.sleepTime;
  if (IsThereATaskOnQueue()) return std::min(AboutBoxTicksToWait(), kIdleSleepTicks);
  if (!g.idle) return 0;
  return kIdleSleepTicks;
}

/* The grow box square of a window's content, in local coordinates. */
Rect GrowBoxArea(WindowPtr window) {
  const Rect& port = window->portRect;
  return Rect{SInt16(port.bottom - kGrowBoxSize), SInt16(port.right - kGrowBoxSize), port.bottom, port.right};
}

OMStatus SendEventMessage(ObjectID object, SInt32 code, EventContext* context) {
  if (object == 0) return kOMInvalidObject;
  WindowEventMessage m{};
  m.header.target = object;
  m.header.code = code;
  m.context = context;
  return OMSendMessage(&m.header);
}

void SetWindowOf(EventContext* context, WindowPtr window) {
  context->window = window;
  context->object = ObjectOfWindow(window);
}

void MakeLocal(EventContext* context) {
  SetPort(context->window);
  SetOrigin(0, 0);
  context->local = context->event.where;
  GlobalToLocal(&context->local);
}

/* Single unless it came within the double-click time of the last click and
   within 5 pixels of it each way; a third quick click starts afresh. */
void DecideDoubleClick(EventContext* context, Point* lastClick) {
  const UInt32 elapsed = context->event.when - context->lastClickTime;
  const Point at = context->event.where;
  const bool far = std::abs(at.h - lastClick->h) > kDoubleClickSlop || std::abs(at.v - lastClick->v) > kDoubleClickSlop;
  if (context->lastClickTime == 0 || elapsed > GetDblTime() || far) {
    context->lastClickTime = context->event.when;
    context->doubleClick = 0;
  } else {
    context->lastClickTime = 0;
    context->doubleClick = 1;
  }
  *lastClick = at;
}

void CloseThroughObject(WindowPtr window) {
  const ObjectID object = ObjectOfWindow(window);
  if (object == 0) {
    WLCloseWindow(window);
    return;
  }
  WinCloseMessage m{};
  m.header.target = object;
  m.header.code = kWinClose;
  OMSendMessage(&m.header);
}

void DoMouseDown(EventContext* context, Point* lastClick) {
  WindowPtr hit = nullptr;
  const SInt16 part = FindWindow(context->event.where, &hit);
  SetWindowOf(context, hit);
  if (!ClickAllowedInWindow(hit, part)) {
    SysBeep(kRefusedClickBeep);
    return;
  }
  switch (part) {
    case inMenuBar:
      SetWindowOf(context, WLFrontNonFloatingWindow());
      DismissAboutBox(&context->window);
      MenuClickOrKey(context);
      break;
    case inSysWindow:
      DismissAboutBox(&context->window);
      if (hit != FrontWindow()) SetWindowsMenuRebuild();
      SystemClick(&context->event, hit);
      if (WLFrontNonFloatingWindow() == nullptr) {
        AdjustMenus();
        SetWindowsMenuRebuild();
        ImportSystemScrap();
      }
      break;
    case inContent:
      if (hit == WLFirstVisibleFloatingWindow() || hit == WLFrontNonFloatingWindow() || hit == FrontWindow()) {
        DecideDoubleClick(context, lastClick);
        MakeLocal(context);
        DoContentClick(context);
      } else {
        DismissAboutBox(&context->window);
        context->lastClickTime = 0;
        WLSelectWindow(hit);
        if (WLWindowIsAFloater(hit)) PostEvent(mouseDown, 0);
      }
      break;
    case inDrag:
      DismissAboutBox(&context->window);
      WLDragWindow(hit, context->event.where, &Globals().dragLimit);
      break;
    case inGrow:
      DismissAboutBox(&context->window);
      DoGrowEvent(context);
      break;
    case inGoAway:
      DismissAboutBox(&context->window);
      if (TrackGoAway(hit, context->event.where)) CloseThroughObject(hit);
      break;
    case inZoomIn:
    case inZoomOut:
      DismissAboutBox(&context->window);
      if (TrackBox(hit, context->event.where, part)) ZoomObjectWindow(hit, part);
      break;
    case inDesk:
      FrameClick(context->event.where);
      break;
    default:
      break;
  }
}

/* The wheel scrolls the window under the pointer as clicks on its scroll
   bar's arrow would, kWheelLinesPerNotch a notch, so each window moves by
   its own line (a row, a list's line, a view's step) through the code its
   clicks already run. Only a window that takes clicks as it stands is
   scrolled (the front window, a floating window, nothing behind a modal
   dialog): a window behind has inactive scroll bars, and a wheel never
   brings a window forward. Nothing happens while the button is down. */
void ScrollByArrow(const EventContext& wheel, WindowPtr window, bool horizontal, SInt16 notches) {
  const SInt16 part = notches > 0 ? inDownButton : inUpButton;
  const SInt32 clicks = SInt32(std::abs(notches)) * kWheelLinesPerNotch;
  for (SInt32 i = 0; i < clicks; ++i) {
    EventContext click = wheel;
    MakeLocal(&click);
    ControlHandle bar = PlatformWheelScrollBar(window, click.local, horizontal);
    if (bar == nullptr) return;
    Point arrow = PlatformScrollArrowPoint(bar, part);
    click.local = arrow;
    LocalToGlobal(&arrow);
    click.event.what = mouseDown;
    click.event.message = 0;
    click.event.where = arrow;
    click.event.modifiers = 0;
    click.shift = click.option = click.command = click.control = 0;
    click.doubleClick = 0;
    click.lastClickTime = 0;
    SendEventMessage(click.object, kWinClick, &click);
  }
}

void DoWheelEvent(const EventContext* context) {
  if ((context->event.modifiers & btnState) == 0) return;
  WindowPtr hit = nullptr;
  if (FindWindow(context->event.where, &hit) != inContent || !ClickAllowedInWindow(hit, inContent)) return;
  if (hit != FrontWindow() && hit != WLFrontNonFloatingWindow() && !WLWindowIsAFloater(hit)) return;
  SInt16 down = 0, right = 0;
  PlatformWheelNotches(&context->event, &down, &right);
  EventContext wheel = *context;
  SetWindowOf(&wheel, hit);
  if (wheel.object == 0) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  if (down != 0) ScrollByArrow(wheel, hit, false, down);
  if (right != 0) ScrollByArrow(wheel, hit, true, right);
  SetPort(saved);
}

void DoDiskEvent(EventContext* context) {
  if ((context->event.message >> 16) == 0) return;
  DismissAboutBox(&context->window);
  WLDeactivateFloatersAndFirstDocumentWindow();
  DIBadMount(kBadMountPoint, UInt32(context->event.message));
  WLActivateFloatersAndFirstDocumentWindow();
}

/* The busy poll's events: the same receivers as the loop's, except that a
   click in the front window reaches it only when that is the progress
   window (its Stop button), since nothing else may change mid-computation. */
void PolledClick(const EventRecord& event) {
  WindowPtr window = nullptr;
  const SInt16 part = FindWindow(event.where, &window);
  if (!ClickAllowedInWindow(window, part)) {
    SysBeep(kRefusedClickBeep);
    return;
  }
  InitCursor();
  EventContext context{};
  PrepareEventRecord(&event, &context);
  SetWindowOf(&context, window);
  switch (part) {
    case inContent:
      if (window != WLFrontNonFloatingWindow()) {
        WLSelectWindow(window);
      } else if (window == ProgressIndicatorWindow() && window == FrontWindow()) {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        MakeLocal(&context);
        DoContentClick(&context);
        SetPort(saved);
      }
      break;
    case inDrag: {
      Rect bounds = (**GetGrayRgn()).rgnBBox;
      WLDragWindow(window, event.where, &bounds);
      break;
    }
    case inGrow:
      DoGrowEvent(&context);
      break;
    case inZoomIn:
    case inZoomOut:
      if (TrackBox(window, event.where, part)) ZoomObjectWindow(window, part);
      break;
    default:
      break;
  }
}

void PolledEvent(const EventRecord* event) {
  switch (event->what) {
    case mouseDown:
      PolledClick(*event);
      break;
    case updateEvt:
      UpdateWindowNow(reinterpret_cast<WindowPtr>(event->message));
      break;
    default:
      (void)DoBackgroundEvent(event);
      break;
  }
}

/* The hook wants no status back. */
void HookClearClipboard() { ClearAppClipboard(); }

/* Installed while the library loads, so a computation started by any
   caller, tests included, polls through the shell. */
struct HookInstaller {
  HookInstaller() {
    ShellHooks hooks{};
    hooks.shutDown = ShutDownApplication;
    hooks.scrapInUse = ScrapInUse;
    hooks.clipboardTransferInUse = ClipboardTransferInUse;
    hooks.appClipboardHasData = AppClipboardHasData;
    hooks.clearAppClipboard = HookClearClipboard;
    hooks.windowNeedsSaving = MemoryShutdownWindowNeedsSaving;
    hooks.closeWindowsSavingFirst = MemoryShutdownCloseWindows;
    InstallShellHooks(&hooks);
    const BusyPollHooks poll = {PolledEvent};
    InstallBusyPollHooks(&poll);
  }
} gHookInstaller;

}  // namespace
}  // namespace nbshell

using namespace nbshell;

extern "C" {

void ClearEventContext(EventContext* context) {
  context->window = nullptr;
  context->object = 0;
  context->local = kNoPoint;
  context->lastClickTime = 0;
  context->character = 0;
  context->doubleClick = 0;
  context->shift = context->option = context->command = context->control = 0;
  context->active = 0;
  context->quit = 0;
}

void PrepareEventRecord(const EventRecord* event, EventContext* context) {
  ClearEventContext(context);
  context->event = *event;
  SetWindowOf(context, WLFrontNonFloatingWindow());
  const UInt16 m = event->modifiers;
  context->shift = (m & shiftKey) != 0;
  context->option = (m & optionKey) != 0;
  context->command = (m & cmdKey) != 0;
  context->control = (m & controlKey) != 0;
  context->active = (m & changeFlag) != 0;
}

void DoAnEvent(EventContext* context, Point* lastClick) {
  RunPendingSessionEnd();
  ShowUnansweredHelp();
  EventRecord event{};
  const bool got = WaitNextEvent(everyEvent, &event, LoopSleep(), nullptr);
  const UInt32 lastClickTime = context->lastClickTime;
  const UInt8 quit = context->quit;
  PrepareEventRecord(&event, context);
  context->lastClickTime = lastClickTime;
  context->quit = quit;
  gIdleTurn = event.what == nullEvent;
  if (!got && event.what != nullEvent) return;
  if (event.what != nullEvent) Globals().idle = false;
  switch (event.what) {
    case nullEvent:
      DoIdleEvent(context);
      break;
    case mouseDown:
      DoMouseDown(context, lastClick);
      break;
    case keyDown:
    case autoKey:
      DoKeyEvent(context);
      break;
    case updateEvt:
      DoUpdateEvent(context);
      break;
    case diskEvt:
      DoDiskEvent(context);
      break;
    case activateEvt:
      DoActivateEvent(context);
      break;
    case osEvt:
      if (PlatformIsWheelEvent(&context->event))
        DoWheelEvent(context);
      else
        DoOSEvent(context);
      break;
    case kHighLevelEvent:
      DoHighLevelEvent(context);
      break;
    default:
      break;
  }
}

void RunEventLoop(EventContext* context) {
  ShellGlobals& g = Globals();
  context->lastClickTime = 0;
  Point lastClick = kNoPoint;
  g.modalDone = false;
  const bool modal = FrontWindowIsModal();
  Point* click = context == g.mainContext ? &g.mainLastClick : &lastClick;
  *click = kNoPoint;
  int unanswered = 0;
  while (!context->quit && !(modal && g.modalDone)) {
    DoAnEvent(context, click);
    if (modal && !g.modalDone && gIdleTurn && !IsThereATaskOnQueue() && nbdisplay::NobodyToAnswer())
      AnswerForNobody(&unanswered);
  }
  g.modalDone = false;
}

void SetModalDone(void) { Globals().modalDone = true; }
Boolean AppIsInBackground(void) { return Globals().inBackground; }

void DoIdleEvent(EventContext* context) {
  ShellGlobals& g = Globals();
  if (IsThereATaskOnQueue()) {
    ExecuteNextTask();
  } else if (!g.idle) {
    const UInt32 now = TickCount();
    if (g.idleDeadline == 0) g.idleDeadline = now + g.idleDelay;
    if (SInt32(now - g.idleDeadline) >= 0) {
      g.idle = true;
      g.idleDeadline = 0;
    }
  }
  if (g.idle) ProbeInputEnded();
  if (g.inBackground) return;
  FrameHover(context->event.where);
  RemoveTaskNotification();
  WindowPtr under = nullptr;
  FindWindow(context->event.where, &under);
  if (under != nullptr && WLWindowIsAFloater(under)) SetWindowOf(context, under);
  if (context->window == nullptr) {
    InitCursor();
    AdjustMenus();
    return;
  }
  MakeLocal(context);
  if (under == nullptr || SendEventMessage(context->object, kWinAdjustCursor, context) != kOMDone) InitCursor();
}

void DoContentClick(EventContext* context) {
  UpdateWindowNow(context->window);
  const Rect grow = GrowBoxArea(context->window);
  if (PtInRect(context->local, &grow)) return;
  /* Balloons are never on here, so every click offers point help first. */
  SendEventMessage(context->object, kWinPointHelp, context);
  SendEventMessage(context->object, kWinClick, context);
}

void DoKeyEvent(EventContext* context) {
  constexpr UInt8 kFunctionKey = 16;
  constexpr UInt8 kHelpKey = 5;
  SetWindowOf(context, WLFrontNonFloatingWindow());
  context->character = UInt8(context->event.message & charCodeMask);
  const bool cancel = IsCancelKeyEvent(&context->event);
  if ((context->command && !cancel) || context->character == kFunctionKey || context->character == kHelpKey) {
    if (context->command) DismissAboutBox(&context->window);
    MenuClickOrKey(context);
    return;
  }
  if (context->character == 0) return;
  SendEventMessage(context->object, kWinKey, context);
}

void DoUpdateEvent(EventContext* context) {
  WindowPtr window = reinterpret_cast<WindowPtr>(context->event.message);
  SetWindowOf(context, window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  ForeColor(blackColor);
  PenSize(1, 1);
  TextMode(srcOr);
  SetOrigin(0, 0);
  ClipRect(&window->portRect);
  bool handled = false;
  RgnHandle visible = NewRgn();
  if (visible != nullptr) {
    /* Update regions are global; the visible region is local. */
    Point origin = {0, 0};
    LocalToGlobal(&origin);
    CopyRgn(reinterpret_cast<WindowPeek>(window)->updateRgn, visible);
    OffsetRgn(visible, SInt16(-origin.h), SInt16(-origin.v));
    SectRgn(visible, window->visRgn, visible);
    if (!EmptyRgn(visible) && context->object != 0)
      handled = SendEventMessage(context->object, kWinUpdate, context) == kOMDone;
    DisposeRgn(visible);
  }
  if (!handled) {
    BeginUpdate(window);
    EndUpdate(window);
  }
  SetPort(saved);
}

void DoActivateEvent(EventContext* context) {
  SetWindowsMenuRebuild();
  WindowPtr window = reinterpret_cast<WindowPtr>(context->event.message);
  SetWindowOf(context, window);
  context->active = (context->event.modifiers & activeFlag) != 0;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  if (context->object == 0) {
    if (context->active) {
      AdjustMenus();
      ConfigureFloatingBrowsersFor(0);
    }
  } else {
    SetOrigin(0, 0);
    PenSize(1, 1);
    ClipRect(&window->portRect);
    if ((context->event.modifiers & changeFlag) != 0) {
      if (context->active) {
        ImportSystemScrap();
      } else {
        ExportSystemScrap();
        AdjustMenus();
      }
    }
    /* The floating browsers list what the window now in front shows. */
    if (context->active && !WLWindowIsAFloater(window) && !FrontWindowIsModal())
      ConfigureFloatingBrowsersFor(context->object);
    SendEventMessage(context->object, kWinActivate, context);
  }
  SetPort(saved);
}

void DoGrowEvent(EventContext* context) { SendEventMessage(context->object, kWinGrow, context); }

void DoOSEvent(EventContext* context) {
  /* The wheel is the loop's own to route (a computation's poll scrolls
     nothing), and turning it is no sign of leaving the about box. */
  if (PlatformIsWheelEvent(&context->event)) return;
  DismissAboutBox(&context->window);
  SetWindowOf(context, context->window);
  switch ((context->event.message & osEvtMessageMask) >> 24) {
    case suspendResumeMessage:
      DoSuspendResume(context);
      break;
    case mouseMovedMessage:
      DoIdleEvent(context);
      break;
    default:
      break;
  }
}

Boolean DoSuspendResume(EventContext* context) {
  ShellGlobals& g = Globals();
  const bool resume = (context->event.message & resumeFlag) != 0;
  if (resume) {
    RemoveTaskNotification();
    InitCursor();
    if ((context->event.message & convertClipboardFlag) != 0) ImportSystemScrap();
    WLResumeFloatingWindows();
    WLActivateFloatersAndFirstDocumentWindow();
    g.inBackground = false;
  } else {
    WLDeactivateFloatersAndFirstDocumentWindow();
    WLSuspendFloatingWindows();
    ExportSystemScrap();
    g.inBackground = true;
  }
  return resume;
}

void DoHighLevelEvent(EventContext* context) { AEProcessAppleEvent(&context->event); }

Boolean DoBackgroundEvent(const EventRecord* event) {
  EventContext context{};
  switch (event->what) {
    case activateEvt:
      PrepareEventRecord(event, &context);
      DoActivateEvent(&context);
      return kTrue;
    case osEvt:
      PrepareEventRecord(event, &context);
      DoOSEvent(&context);
      return kTrue;
    case kHighLevelEvent:
      PrepareEventRecord(event, &context);
      DoHighLevelEvent(&context);
      return kTrue;
    default:
      return kFalse;
  }
}

Boolean ClickAllowedInWindow(WindowPtr window, SInt16 part) {
  constexpr SInt16 kDialogLayer = 2;
  if (part == inMenuBar) return kTrue;
  WindowPtr front = WLFrontNonFloatingWindow();
  if (front == nullptr || !WLWindowIsModal(front)) return kTrue;
  if (window == front) return kTrue;
  if (WLGetWindowLayer(front) == kDialogLayer) return kFalse;
  return WLWindowIsAFloater(window);
}

void ActivateWindowObject(WindowPtr window, Boolean activate) {
  if (window == nullptr) {
    AdjustMenus();
    ConfigureFloatingBrowsersFor(0);
    return;
  }
  EventContext context{};
  EventRecord event{};
  event.what = activateEvt;
  event.message = reinterpret_cast<uintptr_t>(window);
  event.modifiers = activate ? activeFlag : 0;
  PrepareEventRecord(&event, &context);
  DoActivateEvent(&context);
}

void UpdateWindowNow(WindowPtr window) {
  if (window == nullptr || EmptyRgn(reinterpret_cast<WindowPeek>(window)->updateRgn)) return;
  EventContext context{};
  EventRecord event{};
  event.what = updateEvt;
  event.message = reinterpret_cast<uintptr_t>(window);
  PrepareEventRecord(&event, &context);
  DoUpdateEvent(&context);
}

void UpdateWindowNowKeepPort(WindowPtr window) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  UpdateWindowNow(window);
  SetPort(saved);
}

Boolean FrontWindowIsModal(void) {
  WindowPtr front = WLFrontNonFloatingWindow();
  return front != nullptr && WLWindowIsModal(front);
}

void DismissAboutBox(WindowPtr* window) {
  if (window == nullptr || *window == nullptr) return;
  ObjectID object = ObjectOfWindow(*window);
  if (object == 0 || OMGetObjectClass(object) != kTAboutBoxClass) return;
  OMDisposeObject(&object);
  *window = WLFrontNonFloatingWindow();
}
}
