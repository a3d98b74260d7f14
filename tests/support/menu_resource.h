/*
** A temporary resource file holding 'MENU' resources, for the Menu Manager
** and for code that loads its menus by id.
*/
#ifndef NB_TESTS_SUPPORT_MENU_RESOURCE_H
#define NB_TESTS_SUPPORT_MENU_RESOURCE_H

#include <string>
#include <vector>

#include "platform/types.h"

namespace nbtest {

struct MenuItemSource {
  std::string text;
  UInt8 icon = 0, cmd = 0, mark = 0, style = 0;
};

struct MenuSource {
  SInt16 id = 0;
  std::string title;
  std::vector<MenuItemSource> items;
  SInt16 procID = 0;
  SInt32 enableFlags = -1;
  size_t truncateTo = 0; /* > 0 cuts the record short */
};

/* Opens a new resource file holding the menus (bytes in the processor's
   order, as the Resource Manager hands them out); answers its reference. */
SInt16 OpenMenuFile(const std::vector<MenuSource>& menus);
/* Closes the file and removes it. */
void CloseMenuFile(SInt16 refNum);

}  // namespace nbtest

#endif
