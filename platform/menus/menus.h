/*
** Menu Manager: menus as handles in the classic layout, the menu list (the
** bar and the hierarchical/pop-up list), enable flags, marks, command keys,
** and the tracking of the bar and of pop-up menus on the current display.
**
** A menu handle holds a MenuInfo followed by its items: the title is the
** Pascal string in menuData, then each item is a Pascal string with four
** bytes (icon, command key, mark, style), and a 0 byte ends the list. Code
** that saves a menu handle's bytes and reads them back gets a working menu,
** since nothing in it points anywhere except menuProc, which the reader
** sets again. Items beyond 31 have no enable bit and are always enabled.
**
** Menus are drawn by menu definition procedures (MDEFs): the program's own
** are code resources registered with ASI_CodeResource('MDEF', id); id 0 is
** the layer's standard text menu and is registered by InitMenus, so a
** program-drawn MDEF can hand any message to it.
*/
#ifndef NB_PLATFORM_MENUS_MENUS_H
#define NB_PLATFORM_MENUS_MENUS_H

#include <string>

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

struct MenuInfo {
  SInt16 menuID;
  SInt16 menuWidth;
  SInt16 menuHeight;
  Handle menuProc; /* a handle holding the MDEF id (SInt16) */
  SInt32 enableFlags;
  Str255 menuData; /* the title; the items follow it in the handle */
};
typedef MenuInfo* MenuPtr;
typedef MenuPtr* MenuHandle;

/* Messages of a menu definition procedure. */
enum : SInt16 {
  mDrawMsg = 0,
  mChooseMsg = 1,
  mSizeMsg = 2,
  mPopUpMsg = 3, /* hitPt holds (top, left) exchanged: v = left, h = top */
};

/* Mark characters and command values the callers use. */
enum : SInt16 {
  noMark = 0,
  checkMark = 18,
  hMenuCmd = 0x1B, /* the item opens the hierarchical menu its mark names */
  hierMenu = -1,   /* InsertMenu's beforeID for the hierarchical/pop-up list */
};

typedef void (*MenuDefProcPtr)(SInt16 message, MenuHandle theMenu, Rect* menuRect, Point hitPt,
                               SInt16* whichItem);

extern "C" {

/* Starts a session: an empty menu list, the bar on the screen, and the
   menus an earlier session loaded with GetMenu disposed. */
void InitMenus(void);
MenuHandle NewMenu(SInt16 menuID, ConstStr255Param menuTitle);
/* Loads 'MENU' resID; asking again answers the same handle until it is
   disposed. Nil when the resource is missing or damaged. */
MenuHandle GetMenu(SInt16 resourceID);
void DisposeMenu(MenuHandle theMenu);

void AppendMenu(MenuHandle menu, ConstStr255Param data);
void InsertMenuItem(MenuHandle theMenu, ConstStr255Param itemString, SInt16 afterItem);
void AppendResMenu(MenuHandle theMenu, ResType theType);
void DeleteMenuItem(MenuHandle theMenu, SInt16 item);
SInt16 CountMItems(MenuHandle theMenu);

void SetMenuItemText(MenuHandle theMenu, SInt16 item, ConstStr255Param itemString);
void GetMenuItemText(MenuHandle theMenu, SInt16 item, Str255 itemString);
void EnableItem(MenuHandle theMenu, SInt16 item);
void DisableItem(MenuHandle theMenu, SInt16 item);
void CheckItem(MenuHandle theMenu, SInt16 item, Boolean checked);
void SetItemMark(MenuHandle theMenu, SInt16 item, SInt16 markChar);
void GetItemMark(MenuHandle theMenu, SInt16 item, SInt16* markChar);
void SetItemStyle(MenuHandle theMenu, SInt16 item, SInt16 chStyle);
void GetItemStyle(MenuHandle theMenu, SInt16 item, UInt8* chStyle);
void SetItemIcon(MenuHandle theMenu, SInt16 item, SInt16 iconIndex);
void GetItemIcon(MenuHandle theMenu, SInt16 item, SInt16* iconIndex);
void SetItemCmd(MenuHandle theMenu, SInt16 item, SInt16 cmdChar);
void GetItemCmd(MenuHandle theMenu, SInt16 item, SInt16* cmdChar);
void CalcMenuSize(MenuHandle theMenu);

void InsertMenu(MenuHandle theMenu, SInt16 beforeID);
void DeleteMenu(SInt16 menuID);
void ClearMenuBar(void);
MenuHandle GetMenuHandle(SInt16 menuID);
void DrawMenuBar(void);
void HiliteMenu(SInt16 menuID);
SInt16 GetMBarHeight(void);

SInt32 MenuSelect(Point startPt);
SInt32 MenuKey(SInt16 ch);
SInt32 PopUpMenuSelect(MenuHandle menu, SInt16 top, SInt16 left, SInt16 popUpItem);

/* The layer's standard text menu definition ('MDEF' 0). */
void StandardMenuDefProc(SInt16 message, MenuHandle theMenu, Rect* menuRect, Point hitPt,
                         SInt16* whichItem);

/* Porting-layer calls. A native command code is (slot << 8) + item - 1:
   slots go to the bar's menus after the first in bar order when the bar is
   drawn, and to a hierarchical menu when an item opening it is drawn;
   a freed slot is reused first. 0xFFFF is Quit (the File menu's last item).
   ASI_EventMenuSel makes the next MenuSelect answer that choice and posts
   the mouse-down in the bar that leads the program there; 0 forgets it. */
void ASI_EventMenuSel(UInt16 commandCode);
Boolean ASI_GetCmdEnabled(UInt16 commandCode);
}

/* Layer calls. */
/* The menu definition a menu uses: a registered 'MDEF' id, or 0. */
void SetMenuDefinition(MenuHandle theMenu, SInt16 mdefID);
SInt16 GetMenuDefinition(MenuHandle theMenu);
/* The command code of a menu item, 0 when its menu has no slot. */
UInt16 PlatformMenuCommandCode(SInt16 menuID, SInt16 item);
/* The bar's menus in bar order, from 1; nil past the last. */
MenuHandle PlatformMenuBarMenu(SInt16 index);
/* Makes the next MenuSelect answer the item, as if the user had pulled the
   menu down and let go on it, and posts the mouse-down in the bar that
   leads the program there (scripted input). */
void PlatformPostMenuChoice(SInt16 menuID, SInt16 item);
/* Makes the next PopUpMenuSelect answer at once the item whose text is
   `macRoman`, as if the user had opened the pop-up and let go on that item
   (scripted input). An item the menu does not have, or a disabled one,
   answers no choice, as letting go outside the menu does. */
void PlatformChooseNextPopUpItem(const std::string& macRoman);

#endif
