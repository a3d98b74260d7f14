/*
** Stand-in for the shell services around the menus until the application
** shell lands: emptying a menu, making a text safe to show literally in a
** menu, and the file dialogs' format pop-up menu.
*/
#ifndef NB_PENDING_TOOLBOX_UI_H
#define NB_PENDING_TOOLBOX_UI_H

#include "platform/menus/menus.h"
#include "platform/types.h"

extern "C" {

/* Shell services. */
void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n);
void FudgeMenuItem(StringPtr s);
MenuHandle GetFormatPopupMenu(void);
}

#endif
