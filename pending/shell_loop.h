/*
** Stand-ins for the event loop, menu bar, main frame and Apple-event
** services that the window layer, the window class, the notes, the hints
** and the thermometer call, until those land beside them. Each does the
** least its callers need and records what a test asks about.
*/
#ifndef NB_PENDING_SHELL_LOOP_H
#define NB_PENDING_SHELL_LOOP_H

#include <string>

#include "platform/types.h"
#include "platform/windows/windows.h"

extern "C" {

/* Event loop: runs an activate (true) or deactivate (false) for a window
   at once; the stand-in only hilites it. */
void ActivateWindowObject(WindowPtr window, Boolean activate);
/* True when the front document window is modal. */
Boolean FrontWindowIsModal(void);
/* Apple events: the program may always talk to the user. */
Boolean MayInteractWithUser(void);

/* Menu bar: false counts one more pending redraw, true redraws now. */
void InvalMenuBar(Boolean now);
void EnableWholeMenu(SInt16 menuID);
void CheckWindowsMenuItems(void);

/* Main frame: centre a Toolbox rectangle over the frame (an empty one is
   left alone); the frame's client area in screen coordinates; the status
   bar's text (nil: the idle text). */
void CenterRectOnFrame(Rect* rect);
void ClientAreaMacRect(Rect* rect);
void SetStatusText(const char* text);
}

/* The Windows menu must be rebuilt (the menu bar's flag). */
void MarkWindowsMenuForRebuild();

/* What the stand-ins saw, for tests. */
struct PendingShellLoopLog {
  int menuBarRedraws = 0;
  int windowsMenuRebuilds = 0;
  std::string statusText; /* "<idle>" after an idle text */
  int statusTexts = 0;
};
void PendingShellLoopReset();
const PendingShellLoopLog& PendingShellLoop();

#endif

/* Event loop: window paints are answered at once (nested count > 0). */
Boolean ImmediateUpdatesNested();
void PendingSetImmediateUpdatesNested(bool on);
