/*
** What the settings panels share (dialog_panels.cpp): a handler that fills
** a panel's font and size pop-ups from the application's Font and Size
** menus and outlines the sizes the chosen font has, and the font the
** user chose, read back by its name.
*/
#ifndef NB_UI_DIALOG_PANELS_H
#define NB_UI_DIALOG_PANELS_H

#include "cmdo_dialogs.h"

namespace nbdialogs {

/* The items the next panel's handler fills; panels run one at a time. */
void UseFontItems(SInt16 fontItem, SInt16 sizeItem);
UInt8 FontPanelHandler(SInt16 event, intptr_t item, CmdoDialogState state, ObjectID dialog);
/* The number of the font chosen in the pop-up `item`; `current` when no
   font of the menu is chosen or none has that name. */
SInt16 ChosenFont(CmdoDialogState state, SInt16 item, SInt16 current);

}  // namespace nbdialogs

#endif
