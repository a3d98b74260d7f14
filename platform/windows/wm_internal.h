/*
** What the Window Manager's files share: its one state record, the frame
** each window definition draws, and the composition of the screen.
**
** The frame of a window follows from its definition number alone (kept in
** the private record behind `windowDefProc`); every rectangle here is in
** global coordinates and derived from the content rectangle each time, so a
** moved or resized window never carries a stale part.
*/
#ifndef NB_PLATFORM_WINDOWS_WM_INTERNAL_H
#define NB_PLATFORM_WINDOWS_WM_INTERNAL_H

#include "platform/windows/windows.h"

namespace nbwm {

struct WMState {
  GrafPtr port = nullptr; /* the Window Manager port; its buffer is the screen */
  RgnHandle gray = nullptr;
  WindowPeek list = nullptr;
  WindowPtr curActivate = nullptr;
  WindowPtr curDeactive = nullptr;
  SInt16 menuBarHeight = 0;
  ScreenOverlayProc overlay = nullptr;
  /* The outline a drag or grow is showing, in global coordinates, and the
     clip it is shown in; nil when none. */
  RgnHandle outline = nullptr;
  RgnHandle outlineClip = nullptr;
  /* A close or zoom box held down under the mouse. */
  WindowPeek pressedWindow = nullptr;
  SInt16 pressedPart = 0;
};
extern WMState gWM;

/* The private record behind windowDefProc. */
struct WindowDefInfo {
  SInt16 procID;
  Boolean inUpdate;
};

enum class FrameStyle { kDocument, kMovableModal, kModal, kPlain, kShadow, kFloater };

struct FrameGeometry {
  FrameStyle style;
  Rect structure;
  Rect titleBar; /* empty when the frame has none */
  Rect closeBox; /* empty when the window has none */
  Rect zoomBox;
  Rect growBox;  /* inside the content */
};

SInt16 ProcIDOf(WindowPeek w);
FrameStyle StyleOf(SInt16 procID);
bool HasZoomBox(SInt16 procID);
FrameGeometry GeometryOf(WindowPeek w);
Rect ContentRect(WindowPeek w);
/* Rebuilds strucRgn and contRgn from a content rectangle. */
void SetFrameRegions(WindowPeek w, const Rect& content);
/* The standard state of a zoomable window: the desktop less a margin. */
Rect StandardState(SInt16 procID);

bool IsWindow(GrafPtr port);
/* Local rectangle of the current window port to global coordinates. */
void LocalToGlobalRgn(GrafPtr port, RgnHandle rgn);
void GlobalToLocalRgn(GrafPtr port, RgnHandle rgn);

/* Draws the desktop, every visible window with its frame from the back,
   and a drag outline into the screen. */
void ComposeScreen();

/* Makes ScrollRect in a window invalidate the strip it uncovers. */
void InstallScrollInvalidation();

/* Activation bookkeeping shared by the ordering calls. */
void Deactivate(WindowPtr w);
void Activate(WindowPtr w);

}  // namespace nbwm

#endif
