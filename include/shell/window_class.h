/*
** The window class: the window protocol every window object answers
** (codes 400-446), and the calls that reach a window through its object.
** A window's reference constant is its object, so the event loop finds the
** object of any window.
*/
#ifndef NB_INCLUDE_WINDOW_CLASS_H
#define NB_INCLUDE_WINDOW_CLASS_H

#include "om.h"
#include "om_protocols.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

/* The window protocol's codes are named in om.h. */

struct WinCloseMessage {
  OMMessage header;
  UInt8 quitting;
  UInt8 cancelled; /* out */
  UInt8 forAutomationUpdate;
};
/* 418, 419, 413 and 414 carry the event loop's record of the event. */
struct WinEventMessage {
  OMMessage header;
  void* context;
};
struct WinGetWindowMessage {
  OMMessage header;
  WindowPtr window;
};
struct WinByteMessage { /* 435, 438, 440, 443, 444 */
  OMMessage header;
  UInt8 answer;
};
struct WinBusyMessage {
  OMMessage header;
  UInt8 forEditCommand;
  UInt8 busy; /* out */
};
struct WinPointMessage { /* 434 */
  OMMessage header;
  Point where;
};
struct WinSizeMessage { /* 436 */
  OMMessage header;
  SInt16 width;
  SInt16 height;
};
struct WinNoteMessage {
  OMMessage header;
  const unsigned char* note; /* length-prefixed */
};
struct WinDividerDragMessage {
  OMMessage header;
  void* click; /* the event loop's click record */
  SInt16 current;
  SInt16 alternate;
  SInt16 minimum;
  UInt8 unused;
  Rect dragArea;
  SInt16 result; /* out: -1 no divider */
};
struct WinCurrentSelectionMessage {
  OMMessage header;
  UInt32 answer;
};

extern "C" {

ObjectID GetWindowObjectID(WindowPtr window);
WindowPtr GetWindowPtrFromId(ObjectID object);
OMStatus ShowObjectWindow(ObjectID object);
OMStatus HideObjectWindow(ObjectID object);
OMStatus SelectObjectWindow(ObjectID object);
OMStatus CloseObjectWindow(ObjectID object);
void CenterWindow(WindowPtr window);
void CommitOperation(WindowPtr window);
}

/* Shell-wide helpers of the window class. */
OMStatus CloseWindowOrObject(WindowPtr window, bool direct);
Boolean IsObjectWindowVisible(ObjectID object);
ObjectID FindWindowObjectOfClass(ClassID classID);
void ComputeDefaultWindowRect();
Rect DefaultWindowRect();
Boolean ScreenIsAtMost512x384();
Boolean ScreenIsAtMost640x480();
OMStatus NotifyWindowResized(ObjectID object);
/* 426, then the window's activation runs at once. */
OMStatus SelectAndUpdateObjectWindow(ObjectID object);
/* The object's window becomes the current port (nothing without one). */
void SetPortToObjectWindow(ObjectID object);
void SetWindowRefConIfAny(WindowPtr window, SInt32 refCon);
/* The port rectangle in global coordinates is the zoom's standard state. */
Boolean WindowIsInStdState(WindowPtr window);
/* The grow box square: the scroll-bar-wide square at the bottom-right of
   the port rectangle, local; empty for nil. */
Rect GetGrowBoxRect(WindowPtr window);
/* The size box in the grow box square: drawn active for a hilited window;
   the redraw erases the square first. */
void DrawWindowGrowBox(WindowPtr window);
void RedrawWindowGrowBox(WindowPtr window);
/* The help context of the front document window: its class in the high
   16 bits, a dialog's help number in the low 16; 1 when there is none. */
SInt32 GetFrontWindowHelpContext();
/* Invalidates the front document window and every visible floater. */
void InvalidateFrontWindows();
void RedrawFrontWindows();

#endif
