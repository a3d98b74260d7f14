/*
** Stand-in for the shell services around the menus until the application
** shell lands: the main screen's depth, emptying a menu and making a text
** safe to show literally in a menu.
*/
#ifndef NB_PENDING_TOOLBOX_UI_H
#define NB_PENDING_TOOLBOX_UI_H

#include "platform/menus/menus.h"
#include "platform/types.h"

extern "C" {

/* Shell services. */
SInt16 MainScreenDepth(void);
void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n);
void FudgeMenuItem(StringPtr s);
}

/* Test control. */
void PendingSetScreenDepth(SInt16 depth);

#endif
