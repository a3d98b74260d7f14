/*
** Stand-in for the shell services around the menus until the application
** shell lands: emptying a menu and making a text safe to show literally in
** a menu.
*/
#ifndef NB_PENDING_TOOLBOX_UI_H
#define NB_PENDING_TOOLBOX_UI_H

#include "platform/menus/menus.h"
#include "platform/types.h"

extern "C" {

/* Shell services. */
void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n);
void FudgeMenuItem(StringPtr s);
}

#endif
