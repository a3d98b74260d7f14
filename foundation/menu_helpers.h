/*
** Menu helpers: the text of an item of a menu given by id (empty when the
** menu is missing), an item's text from a string list, the file dialogs'
** format pop-up, emptying a menu from an item on, and making a text safe to
** show literally as an item.
*/
#ifndef NB_INCLUDE_MENU_HELPERS_H
#define NB_INCLUDE_MENU_HELPERS_H

#include "platform/menus/menus.h"
#include "platform/types.h"

extern "C" {

void GetMenuIDItemText(SInt16 menuID, SInt16 item, StringPtr destination);
/* Sets an item's text to a string list's entry, with ^0 replaced by the
   parameter when one is given; a missing menu or an empty entry leaves the
   item as it is. */
void SetMenuItemFromList(MenuHandle menu, SInt16 item, SInt16 list, SInt16 index, ConstStr255Param param);
/* Fills the pop-up with the names of the whole records the handle holds
   (at most count of them) and keeps records and choice for the dialog. */
void FillFormatPopupMenu(SInt32 count, Handle records, SInt16 choice);
/* Deletes every item after item n (all of them for n <= 0). */
void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n);
/* A text that starts with '-' gets a 0 byte before it, so that it shows
   rather than reads as a separator; an empty text becomes one space. */
void FudgeMenuItem(StringPtr s);
}

#endif
