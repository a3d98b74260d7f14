/*
** Stand-in shell services: an application clipboard that is either full or
** empty, an orderly end that only counts how often it was asked for, and
** event loop handlers that do the least a busy loop needs (updates are
** serviced without drawing, a content click goes to the window's object)
** and note the rest. Whether the program is in
** the background is the platform's (the activation input).
*/
#include "pending/shell.h"

#include "busy_signals.h"
#include "layer_hooks.h"
#include "om_messages.h"

namespace {
bool gClipboardHasData = false;
int gShutdowns = 0;
PendingEventLoopLog gLog;
bool gModalInFront = false;

constexpr SInt32 kWindowClickMessage = 418;
struct ClickMessage {
  OMMessage header;
  LoopEventRecord* record;
};
}  // namespace

void PendingShellReset(bool clipboardHasData) {
  gClipboardHasData = clipboardHasData;
  gShutdowns = 0;
}
int PendingShutdownCount() { return gShutdowns; }

void PendingEventLoopReset() {
  gLog = PendingEventLoopLog{};
  gModalInFront = false;
}
const PendingEventLoopLog& PendingEventLoop() { return gLog; }
void PendingSetModalInFront(bool modal) { gModalInFront = modal; }

extern "C" {

Cursor WatchCursor = {};

Boolean ScrapInUse(void) { return kFalse; }
Boolean ClipboardTransferInUse(void) { return kFalse; }
Boolean AppClipboardHasData(void) { return gClipboardHasData; }
void ClearAppClipboard(void) { gClipboardHasData = false; }
void ShutDownApplication(void) { ++gShutdowns; }

void PrepareEventRecord(const EventRecord* event, LoopEventRecord* record) {
  record->event = *event;
  record->window = nbhooks::FrontNonFloatingWindow();
  record->object = record->window == nullptr ? 0 : ObjectID(GetWRefCon(record->window));
  record->modifiers = event->modifiers;
  record->doubleClick = 0;
}

void DoContentClick(LoopEventRecord* record) {
  ++gLog.contentClicks;
  gLog.lastClick = record->event.where;
  if (record->object == 0 || !OMValidObjectID(record->object)) return;
  ClickMessage m{};
  m.header.target = record->object;
  m.header.code = kWindowClickMessage;
  m.record = record;
  OMSendMessage(&m.header);
}

void DoGrowEvent(LoopEventRecord*) { ++gLog.growClicks; }
void DoActivateEvent(LoopEventRecord*) { ++gLog.activates; }

void DoOSEvent(LoopEventRecord*) { ++gLog.osEvents; }

void DoHighLevelEvent(const EventRecord*) { ++gLog.highLevelEvents; }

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
}
