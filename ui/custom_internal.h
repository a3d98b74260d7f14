/*
** What the custom controls share with their tests: where a pop-up menu's
** top-left goes (global coordinates) so that the whole menu shows on the
** screen that holds its anchor.
*/
#ifndef NB_UI_CUSTOM_INTERNAL_H
#define NB_UI_CUSTOM_INTERNAL_H

#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"

Point PlacePopUpMenu(MenuHandle menu, SInt16 item, Point global);

#endif
