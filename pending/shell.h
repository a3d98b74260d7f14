/*
** Stand-in for the application shell's services until the shell lands: the
** clipboard's state and the orderly end (for the low-memory procedure), and
** what a long computation calls while it polls for a user stop: the event
** loop's handlers, the watch cursor the start routine keeps. Tests set the state and read what
** was asked of it. A content click goes to the window's object as a click
** message, as the event loop's will.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include "om.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* The event loop's extended event record. */
struct LoopEventRecord {
  EventRecord event;
  WindowPtr window; /* the front document window */
  ObjectID object;  /* its object */
  UInt16 modifiers;
  UInt8 doubleClick; /* a click that completes a double click */
};

extern "C" {

Boolean ScrapInUse(void);
Boolean ClipboardTransferInUse(void);
Boolean AppClipboardHasData(void);
void ClearAppClipboard(void);
void ShutDownApplication(void);

/* The system's watch cursor as the start routine copied it. */
extern Cursor WatchCursor;

/* Event loop handlers. */
void PrepareEventRecord(const EventRecord* event, LoopEventRecord* record);
/* The progress window's Stop button asks for the computation to stop. */
void DoContentClick(LoopEventRecord* record);
void DoGrowEvent(LoopEventRecord* record);
void DoActivateEvent(LoopEventRecord* record);
void DoOSEvent(LoopEventRecord* record);
void DoHighLevelEvent(const EventRecord* event);

/* Event loop and application menu. */
Boolean ClickAllowedInWindow(WindowPtr window, SInt16 part);
void UpdateWindowNow(WindowPtr window);
void ZoomObjectWindow(WindowPtr window, SInt16 part);
}

void PendingShellReset(bool clipboardHasData);
int PendingShutdownCount();

/* What the event loop stand-ins were asked, for tests. */
struct PendingEventLoopLog {
  int contentClicks = 0;
  Point lastClick = {0, 0}; /* local to the clicked window */
  int growClicks = 0;
  int activates = 0;
  int osEvents = 0;
  int highLevelEvents = 0;
  int updates = 0;
  WindowPtr lastUpdated = nullptr;
  int zooms = 0;
};
void PendingEventLoopReset();
const PendingEventLoopLog& PendingEventLoop();
/* A modal window in front refuses clicks in every other window. */
void PendingSetModalInFront(bool modal);

#endif
