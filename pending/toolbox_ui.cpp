/*
** Stand-in shell services over the Menu Manager: FudgeMenuItem puts a 0
** byte before a text that starts with '-' so that it is shown rather than
** read as a separator.
*/
#include "pending/toolbox_ui.h"

#include <cstring>

extern "C" {

void DeleteMenuItemsAfter(MenuHandle menu, SInt16 n) {
  if (menu == nullptr) return;
  for (SInt16 i = CountMItems(menu); i > (n < 0 ? 0 : n); --i) DeleteMenuItem(menu, i);
}

void FudgeMenuItem(StringPtr s) {
  if (s == nullptr) return;
  if (s[0] == 0) {
    s[0] = 1;
    s[1] = ' ';
  } else if (s[1] == '-') {
    size_t keep = s[0] == 255 ? 254 : s[0];
    std::memmove(s + 2, s + 1, keep);
    s[1] = 0;
    s[0] = UInt8(keep + 1);
  }
}

}
