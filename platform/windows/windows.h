/*
** The Window Manager: one front-to-back list of windows, each an off-screen
** colour port whose buffer holds the window's content, composed with the
** frames the layer draws into the screen of the current display.
**
** Invariants the callers rely on:
**  - A WindowPtr is a GrafPtr: the port is the first field of the record.
**    The record is native; callers that provide storage allocate
**    sizeof(WindowRecord), not the 156 bytes of the old layout.
**  - strucRgn, contRgn and updateRgn are in global (screen) coordinates.
**    The port's local coordinates start at (0, 0) at the content's top-left
**    unless the caller moves the origin.
**  - Content is never lost to an overlapping window: a window's buffer
**    always holds all of it, so its visible region is its whole port except
**    between BeginUpdate and EndUpdate, and update events come only from
**    invalidation, showing, growing, zooming and scrolling.
**  - Activation is bookkeeping: HiliteWindow only marks the frame; the
**    calls that change the front window store the windows that must get a
**    deactivate and an activate event (CurDeactive, CurActivate), which the
**    Event Manager hands out before anything else.
**  - FrontWindow is the first visible window of the list.
*/
#ifndef NB_PLATFORM_WINDOWS_WINDOWS_H
#define NB_PLATFORM_WINDOWS_WINDOWS_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

/* Window definition numbers. */
enum : SInt16 {
  documentProc = 0,
  dBoxProc = 1,
  plainDBoxProc = 2,
  altDBoxProc = 3,
  noGrowDocProc = 4,
  movableDBoxProc = 5,
  zoomDocProc = 8,
  zoomNoGrow = 12,
  rDocProc = 16,
  kFloatingWindowFirstProcID = 2048,
  kFloatingWindowLastProcID = 2063,
};

/* Window kinds the layer gives. */
enum : SInt16 { dialogKind = 2, userKind = 8 };

/* FindWindow part codes. */
enum : SInt16 {
  inDesk = 0,
  inMenuBar = 1,
  inSysWindow = 2,
  inContent = 3,
  inDrag = 4,
  inGrow = 5,
  inGoAway = 6,
  inZoomIn = 7,
  inZoomOut = 8,
};

/* DragGrayRgn axis constraints. */
enum : SInt16 { noConstraint = 0, hAxisOnly = 1, vAxisOnly = 2 };

/* DragGrayRgn's answer when the mouse was released outside the slop
   rectangle: both halves -32768. */
constexpr SInt32 kDragReleasedOutside = SInt32(0x80008000u);

struct WStateData {
  Rect userState;
  Rect stdState;
};
typedef WStateData* WStatePtr;
typedef WStatePtr* WStateHandle;

struct WindowRecord {
  GrafPort port;
  SInt16 windowKind;
  Boolean visible;
  Boolean hilited;
  Boolean goAwayFlag;
  Boolean spareFlag; /* the window has a zoom box */
  RgnHandle strucRgn;
  RgnHandle contRgn;
  RgnHandle updateRgn;
  Handle windowDefProc; /* the layer's private frame description */
  Handle dataHandle;    /* WStateHandle for windows with a zoom box */
  StringHandle titleHandle;
  SInt16 titleWidth;
  Handle controlList;
  WindowRecord* nextWindow;
  PicHandle windowPic;
  SInt32 refCon;
};
typedef WindowRecord CWindowRecord;
typedef WindowRecord* WindowPeek;
typedef WindowRecord* CWindowPeek;
typedef GrafPtr WindowPtr;
typedef GrafPtr WindowRef;
typedef GrafPtr CWindowPtr;

typedef void (*DragGrayRgnProcPtr)(void);

extern "C" {

void InitWindows(void);
void GetWMgrPort(GrafPtr* wPort);
void GetCWMgrPort(CGrafPtr* wMgrCPort);
RgnHandle GetGrayRgn(void);

/* behind: (WindowPtr)-1 in front of every window, nil at the back. */
WindowPtr NewWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title,
                    Boolean visible, SInt16 procID, WindowPtr behind, Boolean goAwayFlag,
                    SInt32 refCon);
WindowPtr NewCWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title,
                     Boolean visible, SInt16 procID, WindowPtr behind, Boolean goAwayFlag,
                     SInt32 refCon);
/* From a 'WIND' resource; nil when it is missing, damaged or memory is short. */
WindowPtr GetNewWindow(SInt16 windowID, void* wStorage, WindowPtr behind);
WindowPtr GetNewCWindow(SInt16 windowID, void* wStorage, WindowPtr behind);
void CloseWindow(WindowPtr theWindow);
void DisposeWindow(WindowPtr theWindow);

void ShowHide(WindowPtr theWindow, Boolean showFlag);
void ShowWindow(WindowPtr theWindow);
void HideWindow(WindowPtr theWindow);
void HiliteWindow(WindowPtr theWindow, Boolean fHilite);
void SelectWindow(WindowPtr theWindow);
void BringToFront(WindowPtr theWindow);
/* Behind nil sends the window to the back. */
void SendBehind(WindowPtr theWindow, WindowPtr behindWindow);
WindowPtr FrontWindow(void);

SInt16 FindWindow(Point thePoint, WindowPtr* theWindow);
void MoveWindow(WindowPtr theWindow, SInt16 hGlobal, SInt16 vGlobal, Boolean front);
void SizeWindow(WindowPtr theWindow, SInt16 w, SInt16 h, Boolean fUpdate);
/* sizeRect: top and left are the smallest height and width, bottom and
   right the largest. Answers height << 16 | width, or 0 when unchanged. */
SInt32 GrowWindow(WindowPtr theWindow, Point startPt, const Rect* sizeRect);
void ZoomWindow(WindowPtr theWindow, SInt16 partCode, Boolean front);
Boolean TrackBox(WindowPtr theWindow, Point thePt, SInt16 partCode);
Boolean TrackGoAway(WindowPtr theWindow, Point thePt);
/* Answers the offset as vertical << 16 | horizontal, or
   kDragReleasedOutside. Points are local to the current port. */
SInt32 DragGrayRgn(RgnHandle theRgn, Point startPt, const Rect* limitRect, const Rect* slopRect,
                   SInt16 axis, DragGrayRgnProcPtr actionProc);
void DragWindow(WindowPtr theWindow, Point startPt, const Rect* boundsRect);

void ClipAbove(WindowPeek window);
void CalcVis(WindowPeek window);
void CalcVisBehind(WindowPeek startWindow, RgnHandle clobberedRgn);
void PaintOne(WindowPeek window, RgnHandle clobberedRgn);

/* In local coordinates of the current port, which must be a window. */
void InvalRect(const Rect* badRect);
void InvalRgn(RgnHandle badRgn);
void ValidRect(const Rect* goodRect);
void ValidRgn(RgnHandle goodRgn);
void BeginUpdate(WindowPtr theWindow);
void EndUpdate(WindowPtr theWindow);

void SetWRefCon(WindowPtr theWindow, SInt32 data);
SInt32 GetWRefCon(WindowPtr theWindow);
/* The frame variant (procID & 15) the window was made with; 0 for nil. */
SInt16 GetWVariant(WindowPtr theWindow);
void SetWTitle(WindowPtr theWindow, ConstStr255Param title);
void GetWTitle(WindowPtr theWindow, Str255 title);

WindowPeek LMGetWindowList(void);
WindowPtr LMGetCurActivate(void);
void LMSetCurActivate(WindowPtr window);
WindowPtr LMGetCurDeactive(void);
void LMSetCurDeactive(WindowPtr window);

}  // extern "C"

/* The height of a menu bar drawn on the screen, which FindWindow answers as
   inMenuBar and the desktop region leaves out; 0 (the frame holds the menu
   bar) until the Menu Manager sets it. */
void PlatformSetMenuBarHeight(SInt16 height);
/* Drawn into the screen after the windows each time it is composed, with
   the Window Manager port current: the menu bar and an open menu. */
typedef void (*ScreenOverlayProc)(void);
void PlatformSetScreenOverlay(ScreenOverlayProc overlay);
/* The overlay now installed, so that another can draw before it. */
ScreenOverlayProc PlatformScreenOverlay(void);
SInt16 PlatformMenuBarHeight(void);

#endif
