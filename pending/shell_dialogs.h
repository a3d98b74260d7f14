/*
** Stand-in for what the dialogs ask of the application shell until its
** event loop and window layer land: window creation and closing through
** the window layer, showing and centring, whether a window is modal, and a
** nested event loop that hands mouse and key events to the front window's
** object (messages 418 and 419 with the loop's extended record) until the
** modal-done flag is set or the script of events runs out; and the count
** of pending menu bar redraws; and the hint window's balloons.
*/
#ifndef NB_PENDING_SHELL_DIALOGS_H
#define NB_PENDING_SHELL_DIALOGS_H

#include <string>

#include "om.h"
#include "pending/shell.h"
#include "platform/types.h"
#include "platform/windows/windows.h"

extern "C" {

/* 0 when made (the window lives in `storage`), memFullErr otherwise. */
OSErr WLNewWindow(void* storage, const Rect* bounds, ConstStr255Param title, Boolean visible,
                  SInt16 procID, WindowPtr behind, Boolean goAway, ObjectID object);
void WLCloseWindow(WindowPtr window);
void ShowObjectWindow(WindowPtr window);
void CenterWindow(WindowPtr window);
Boolean WLWindowIsModal(WindowPtr window);
Boolean FrontWindowIsModal(void);
void ComputeDefaultWindowRect(Rect* rect);
void AdjustMenus(void);
/* Counts a pending menu bar redraw (drawn at once when `now`). */
void InvalMenuBar(Boolean now);
void RunEventLoop(LoopEventRecord* context);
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

/* The event loop's modal-done flag. */
void SetModalDone(Boolean done);
Boolean ModalDone();
int PendingMenuBarRedraws();

#endif
