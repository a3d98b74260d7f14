/*
** Stand-ins for the shell's window side until it lands: the window layer's
** moves and queries on real Toolbox windows (no floating windows, no
** layers beyond the modal flag a test sets), the window objects' helpers,
** the opening classes of file types, the hints, the progress window, the
** application object, and the watch cursor the start routine copies. The
** window messages' argument records the shell sends are declared here with
** them. Tests set the state and read what was asked of it.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include <string>

#include "om.h"
#include "platform/events/events.h"
#include "platform/files/files.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* 402: close a window's object. */
struct CloseWindowMessage {
  OMMessage header;
  UInt8 quitting;
  UInt8 cancelled; /* out */
  UInt8 forUpdate;
};

/* 435, 438, 443, 444: a yes-or-no answer. */
struct WindowFlagMessage {
  OMMessage header;
  UInt8 answer; /* out */
};

/* 442: whether the window is busy; asked before save, print and editing. */
struct BusyQueryMessage {
  OMMessage header;
  UInt8 forEdit;
  UInt8 busy; /* out */
};

/* 436: the window's smallest size. */
struct MinimumSizeMessage {
  OMMessage header;
  SInt16 width;  /* out */
  SInt16 height; /* out */
};

/* 322 to a document: its window object. */
struct DocumentWindowMessage {
  OMMessage header;
  ObjectID window; /* out */
};

extern "C" {

/* The system's watch cursor as the start routine copied it. */
extern Cursor WatchCursor;

/* Window layer. */
WindowPtr WLFrontNonFloatingWindow(void);
WindowPtr WLFirstVisibleFloatingWindow(void);
void WLSelectWindow(WindowPtr window);
void WLDragWindow(WindowPtr window, Point where, const Rect* bounds);
void WLShowWindow(WindowPtr window);
void WLHideWindow(WindowPtr window);
void WLCloseWindow(WindowPtr window);
Boolean WLWindowIsAFloater(WindowPtr window);
Boolean WLWindowIsModal(WindowPtr window);
SInt16 WLGetWindowLayer(WindowPtr window);
void WLActivateFloatersAndFirstDocumentWindow(void);
void WLDeactivateFloatersAndFirstDocumentWindow(void);
void WLSuspendFloatingWindows(void);
void WLResumeFloatingWindows(void);
WindowPtr WLNewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible, SInt16 procID,
                      WindowPtr behind, Boolean goAway, SInt32 refCon);

/* Window objects. */
OMStatus SelectObjectWindow(ObjectID object);
OMStatus ShowObjectWindow(ObjectID object);
OMStatus HideObjectWindow(ObjectID object);
UInt32 GetFrontWindowHelpContext(void);
void InvalidateFrontWindows(void);

/* Opening documents: the class that opens a file type, 0 for none. */
ClassID FindClassForFileType(const FSSpec* file, OSType type, UInt8* container, ClassID* translator);

/* Hints. */
void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index);
void ToggleHintsWindow(void);

/* The progress window of a long computation, nil when none is shown. */
WindowPtr ProgressIndicatorWindow(void);

/* The application object, 0 until its class made it. */
ObjectID ApplicationObject(void);
}

/* What the stand-ins were asked, for tests. */
void PendingShellReset();
/* A modal window in front refuses clicks in every other window. */
void PendingSetModalInFront(bool modal);
/* Shows a progress window (nil removes it). */
void PendingSetProgressWindow(WindowPtr window);
/* The application object the stand-in answers. */
void PendingSetApplicationObject(ObjectID object);
/* The class FindClassForFileType answers for every type (0: none). */
void PendingSetOpeningClass(ClassID target);
/* The informational hints shown, newest last (Mac Roman). */
const std::string& PendingLastInformationalHint();
int PendingHintToggles();

#endif
