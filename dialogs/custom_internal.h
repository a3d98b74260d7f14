/*
** What the custom controls share with their tests: where a pop-up menu's
** top-left goes (global coordinates) so that the whole menu shows on the
** screen that holds its anchor; and how many entries a stored colour table
** really holds.
*/
#ifndef NB_UI_CUSTOM_INTERNAL_H
#define NB_UI_CUSTOM_INTERNAL_H

#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"

#include <cstddef>

Point PlacePopUpMenu(MenuHandle menu, SInt16 item, Point global);

/* The entries of a colour table of `size` bytes (in the processor's order):
   the count it states, bounded by the entries its bytes hold; 0 when even
   the header does not fit. */
SInt32 StoredColorTableEntries(const void* bytes, size_t size);

#endif
