/*
** Stand-ins for the parts of the shell not built yet: the hints, the
** application object, the front window's help context and its redraw,
** centring on the main frame, the watch cursor the start routine copies,
** the hint window's balloons and the window layer's size box. Tests set
** the state and read what was asked of it.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include <string>

#include "om.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

extern "C" {

/* The system's watch cursor as the start routine copied it. */
extern Cursor WatchCursor;

/* Centres a Toolbox rectangle over the main frame's client area (an empty
   one is left alone). */
void CenterRectOnFrame(Rect* rect);

UInt32 GetFrontWindowHelpContext(void);
void InvalidateFrontWindows(void);

/* Hints. */
void DisplayInformationalHintFromRes(SInt16 listID, SInt16 index);
void ToggleHintsWindow(void);

/* The application object, 0 until its class made it. */
ObjectID ApplicationObject(void);

/* The window layer's size box: the square of the scroll-bar width at the
   port rectangle's bottom-right corner (empty for nil), and its 3D look,
   active while the window is highlighted. */
void GetGrowBoxRect(WindowPtr window, Rect* rect);
void DrawWindowGrowBox(WindowPtr window);
/* The hint window's balloon (its class's message 800): a text, the
   rectangle it points at and the mouse, both global. Recorded here. */
void ShowHintBalloon(SInt32 length, const unsigned char* text, const Rect* globalRect, Point globalMouse);
}

/* The last balloon shown, for tests; `shown` counts them. */
struct PendingBalloon {
  int shown = 0;
  std::string text;
  Rect rect = {0, 0, 0, 0};
  Point mouse = {0, 0};
};
const PendingBalloon& PendingLastBalloon();
void PendingForgetBalloons();

/* What the stand-ins were asked, for tests. */
void PendingShellReset();
/* The application object the stand-in answers. */
void PendingSetApplicationObject(ObjectID object);
/* The informational hints shown, newest last (Mac Roman). */
const std::string& PendingLastInformationalHint();
int PendingHintToggles();

#endif
