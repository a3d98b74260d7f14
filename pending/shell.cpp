/*
** Stand-in shell services: an application clipboard that is either full or
** empty, an orderly end that only counts how often it was asked for, and
** event loop handlers that do the least a busy loop needs (updates are
** serviced without drawing) and note the rest. Whether the program is in
** the background is the platform's (the activation input).
*/
#include "pending/shell.h"

#include "busy_signals.h"

namespace {
bool gClipboardHasData = false;
int gShutdowns = 0;
PendingEventLoopLog gLog;
bool gModalInFront = false;
WindowPtr gProgressWindow = nullptr;
Rect gStopButton = {0, 0, 0, 0};
}  // namespace

void PendingShellReset(bool clipboardHasData) {
  gClipboardHasData = clipboardHasData;
  gShutdowns = 0;
}
int PendingShutdownCount() { return gShutdowns; }

void PendingEventLoopReset() {
  gLog = PendingEventLoopLog{};
  gModalInFront = false;
  gProgressWindow = nullptr;
  gStopButton = Rect{0, 0, 0, 0};
}
const PendingEventLoopLog& PendingEventLoop() { return gLog; }
void PendingSetModalInFront(bool modal) { gModalInFront = modal; }
void PendingSetProgressWindow(WindowPtr window, Rect stopButton) {
  gProgressWindow = window;
  gStopButton = stopButton;
}

extern "C" {

Cursor WatchCursor = {};

Boolean ScrapInUse(void) { return kFalse; }
Boolean ClipboardTransferInUse(void) { return kFalse; }
Boolean AppClipboardHasData(void) { return gClipboardHasData; }
void ClearAppClipboard(void) { gClipboardHasData = false; }
void ShutDownApplication(void) { ++gShutdowns; }

void PrepareEventRecord(const EventRecord* event, LoopEventRecord* record) {
  record->event = *event;
  record->window = WLFrontNonFloatingWindow();
  record->object = 0;
  record->modifiers = event->modifiers;
}

void DoContentClick(LoopEventRecord* record) {
  ++gLog.contentClicks;
  gLog.lastClick = record->event.where;
  if (gProgressWindow != nullptr && record->window == gProgressWindow &&
      PtInRect(record->event.where, &gStopButton)) {
    RequestComputationAbort();
  }
}

void DoGrowEvent(LoopEventRecord*) { ++gLog.growClicks; }
void DoActivateEvent(LoopEventRecord*) { ++gLog.activates; }

void DoOSEvent(LoopEventRecord*) { ++gLog.osEvents; }

void DoHighLevelEvent(const EventRecord*) { ++gLog.highLevelEvents; }

WindowPtr WLFrontNonFloatingWindow(void) { return FrontWindow(); }
void WLSelectWindow(WindowPtr window) { SelectWindow(window); }
void WLDragWindow(WindowPtr window, Point where, const Rect* bounds) { DragWindow(window, where, bounds); }

Boolean ClickAllowedInWindow(WindowPtr window, SInt16) { return !gModalInFront || window == FrontWindow(); }

void UpdateWindowNow(WindowPtr window) {
  ++gLog.updates;
  gLog.lastUpdated = window;
  BeginUpdate(window);
  EndUpdate(window);
}

void ZoomObjectWindow(WindowPtr window, SInt16 part) {
  ++gLog.zooms;
  ZoomWindow(window, part, kFalse);
}

WindowPtr ProgressIndicatorWindow(void) { return gProgressWindow; }
}
