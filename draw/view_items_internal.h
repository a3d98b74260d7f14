/*
** The handlers of the item protocol that live in their own files of draw/,
** called from the class dispatchers.
*/
#ifndef NB_DRAW_VIEW_ITEMS_INTERNAL_H
#define NB_DRAW_VIEW_ITEMS_INTERNAL_H

#include "om.h"
#include "view_items.h"

namespace nbdraw {

/* Handles, hit tests and selection (item_selection.cpp). */
/* The first handle, 0 to 7, whose square grown by 1 holds the point. */
bool HandleUnder(const Rect& bounds, Point p, UInt32* handle);
OMStatus ItemHitTest(ItemPointMessage& m);
OMStatus ItemHandleAt(ItemPointMessage& m);
OMStatus ItemEnclosedBy(ItemRectMessage& m);
OMStatus ItemDrawHandles(OMMessage* message);
OMStatus ItemInvalidateHandles(OMMessage* message);
OMStatus ItemSelect(OMMessage* message);
OMStatus ItemSelectByRect(ItemRectMessage& m);
OMStatus ItemClearSelectedFlag(OMMessage* message);
OMStatus ItemDeselect(OMMessage* message);

/* Tracking and mappings (item_tracking.cpp). */
OMStatus ItemClick(ItemClickMessage& m);
OMStatus ItemPreparePen(OMMessage* message);
OMStatus ItemDrag(ItemClickMessage& m);
OMStatus ItemResize(ItemClickMessage& m);
OMStatus ItemApplyMapping(ItemMappingMessage& m);

/* Entry `index` (from 1) of a 'Wst#' list: a new handle with its bytes. */
bool WstListEntry(SInt16 listId, SInt16 index, Handle* text, SInt16* length);

}  // namespace nbdraw

#endif
