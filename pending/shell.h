/*
** Stand-in for the application shell's services to the low-memory
** procedure until the shell lands: the clipboard's state and the orderly
** end. Tests set the clipboard's state and read what was asked of it.
*/
#ifndef NB_PENDING_SHELL_H
#define NB_PENDING_SHELL_H

#include "platform/types.h"

extern "C" {

Boolean ScrapInUse(void);
Boolean ClipboardTransferInUse(void);
Boolean AppClipboardHasData(void);
void ClearAppClipboard(void);
void ShutDownApplication(void);
}

void PendingShellReset(bool clipboardHasData);
int PendingShutdownCount();

#endif
