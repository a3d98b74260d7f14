/*
** The style a view item answers (message 536), for tests that check what
** a style command or a template did to an item.
*/
#ifndef NB_TESTS_SUPPORT_ITEM_STYLE_H
#define NB_TESTS_SUPPORT_ITEM_STYLE_H

#include "view_items.h"

namespace nbtest {

inline ItemStyleAttributes ItemStyleOf(ObjectID item) {
  ItemStyleAttributes s{};
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemGetStyle;
  m.style = &s;
  OMSendMessage(&m.header);
  return s;
}

}  // namespace nbtest

#endif
