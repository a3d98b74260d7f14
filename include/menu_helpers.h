/*
** Menu helpers: the text of an item of a menu given by id (empty when the
** menu is missing) and the file dialogs' format pop-up.
*/
#ifndef NB_INCLUDE_MENU_HELPERS_H
#define NB_INCLUDE_MENU_HELPERS_H

#include "platform/types.h"

extern "C" {

void GetMenuIDItemText(SInt16 menuID, SInt16 item, StringPtr destination);
/* Fills the pop-up with the names of the whole records the handle holds
   (at most count of them) and keeps records and choice for the dialog. */
void FillFormatPopupMenu(SInt32 count, Handle records, SInt16 choice);
}

#endif
