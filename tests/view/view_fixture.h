/*
** What the view tests share: a rectangle shape made in a document, given
** its bounds and placed in a view (added to its page composite, or only
** attached to it when `add` is false); a test's own rectangle class may
** stand in for the rectangle.
*/
#ifndef NB_TESTS_VIEW_VIEW_FIXTURE_H
#define NB_TESTS_VIEW_VIEW_FIXTURE_H

#include <gtest/gtest.h>

#include "om_classes.h"
#include "view_set.h"

namespace viewtest {

inline ObjectID AddShape(ObjectID document, const ViewRecord* view, Rect bounds, bool add = true,
                         ClassID shapeClass = kTRectangleClass) {
  ObjectID item = OMNewObject(shapeClass, document);
  EXPECT_NE(item, 0u);
  ItemIdsMessage attach{};
  attach.header.target = item;
  attach.header.code = kItemAttach;
  attach.first = view->viewObject;
  attach.second = view->pageComposite;
  EXPECT_EQ(OMSendMessage(&attach.header), kOMDone);
  ItemRectMessage set{};
  set.header.target = item;
  set.header.code = kItemSetBounds;
  set.rect = bounds;
  EXPECT_EQ(OMSendMessage(&set.header), kOMDone);
  if (add) {
    ComPartMessage part{};
    part.header.target = view->pageComposite;
    part.header.code = kComAddItem;
    part.part = item;
    EXPECT_EQ(OMSendMessage(&part.header), kOMDone);
  }
  return item;
}

}  // namespace viewtest

#endif
