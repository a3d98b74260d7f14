/*
** Stand-in for the Menu Manager calls and the shell services around them
** until the platform's menu manager and the application shell land: menus
** as lists of item texts, the main screen's depth and the file dialogs'
** format pop-up menu.
*/
#ifndef NB_PENDING_TOOLBOX_UI_H
#define NB_PENDING_TOOLBOX_UI_H

#include <string>
#include <vector>

#include "platform/types.h"

struct PendingMenu;
typedef PendingMenu** MenuHandle;

extern "C" {

MenuHandle GetMenu(short resourceID);
void GetMenuItemText(MenuHandle menu, short item, StringPtr itemString);
void SetMenuItemText(MenuHandle menu, short item, ConstStr255Param itemString);
void AppendMenu(MenuHandle menu, ConstStr255Param data);
short CountMItems(MenuHandle menu);

/* Shell services. */
SInt16 MainScreenDepth(void);
void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n);
void FudgeMenuItem(StringPtr s);
MenuHandle GetFormatPopupMenu(void);
}

/* Test controls. */
void PendingDefineMenu(short id, const std::vector<std::string>& items);
void PendingForgetMenus();
std::vector<std::string> PendingMenuItems(MenuHandle menu);
void PendingSetScreenDepth(SInt16 depth);

#endif
