/*
** Stand-in for what the dialogs ask of the application shell until its
** event loop and window layer land: window creation and closing through
** the window layer, showing and centring, whether a window is modal, and a
** nested event loop that hands mouse and key events to the front window's
** object (messages 418 and 419 with the loop's extended record) until the
** modal-done flag is set or the script of events runs out; and the count
** of pending menu bar redraws.
*/
#ifndef NB_PENDING_SHELL_DIALOGS_H
#define NB_PENDING_SHELL_DIALOGS_H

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
}

/* The event loop's modal-done flag. */
void SetModalDone(Boolean done);
Boolean ModalDone();
int PendingMenuBarRedraws();

#endif
