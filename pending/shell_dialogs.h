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

void AdjustMenus(void);
void RunEventLoop(LoopEventRecord* context);
}

/* The event loop's modal-done flag. */
void SetModalDone(Boolean done);
Boolean ModalDone();

#endif
