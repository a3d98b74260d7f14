/*
** What the Menu Manager's files share: the packed item layout of a menu
** handle, the menu list and the state of a menu being tracked.
*/
#ifndef NB_PLATFORM_MENUS_INTERNAL_H
#define NB_PLATFORM_MENUS_INTERNAL_H

#include <string>
#include <vector>

#include "platform/menus/menus.h"

namespace nbmenu {

/* One item as it lies in the handle. */
struct Item {
  std::string text; /* Mac Roman, at most 255 bytes */
  UInt8 icon = 0;
  UInt8 cmd = 0;
  UInt8 mark = 0;
  UInt8 style = 0;
};

/* Reads every item of a menu; an item list that runs past the handle's end
   stops at the last whole item. */
std::vector<Item> ReadItems(MenuHandle menu);
/* Rewrites the item list after the title; false when memory ran out (the
   menu is then unchanged). */
bool WriteItems(MenuHandle menu, const std::vector<Item>& items);
bool ItemEnabled(MenuHandle menu, SInt16 item);
bool IsSeparator(const Item& item);
/* The MDEF a menu names, the standard one when it names none registered. */
MenuDefProcPtr DefinitionOf(MenuHandle menu);
/* Calls a menu's MDEF with the Window Manager's port current. */
void CallDefinition(MenuHandle menu, SInt16 message, Rect* rect, Point hit, SInt16* item);

/* Where the standard MDEF draws item `item` of a menu in `menuRect` (the
   Window Manager port's font sets the row height). */
Rect StandardItemRect(const Rect& menuRect, SInt16 item);

constexpr SInt16 kMenuBarHeight = 20;

/* A submenu pulled out of an open menu's hierarchical item. */
struct SubmenuLevel {
  MenuHandle menu = nullptr;
  Rect rect = {0, 0, 0, 0};
  SInt16 item = 0;
  Point point = {0, 0};
};

struct MenuList {
  std::vector<MenuHandle> bar;  /* in bar order */
  std::vector<MenuHandle> hier; /* the hierarchical and pop-up list */
  SInt16 hilited = 0;           /* the title shown inverted */
  /* A menu pulled down or popped up, shown on the screen. */
  MenuHandle open = nullptr;
  Rect openRect = {0, 0, 0, 0};
  SInt16 openItem = 0;
  Point openPoint = {0, 0};
  /* Submenus pulled out while tracking, outermost first; each belongs to
     the hierarchical item chosen in the level before it. */
  std::vector<SubmenuLevel> subs;
  /* A selection handed over by the frame (ASI_EventMenuSel). */
  SInt32 pendingChoice = 0;
  bool initialized = false;
};
extern MenuList gMenus;

/* Forgets a disposed menu wherever the list or the loaded table keeps it. */
void ForgetMenu(MenuHandle menu);
void ForgetLoadedMenu(MenuHandle menu);
/* Disposes every menu GetMenu loaded (a new session). */
void DisposeLoadedMenus();

}  // namespace nbmenu

#endif
