/*
** What the view item classes share inside draw/: reading an item's record
** from its handle, and sending the small messages of the item protocol.
** Records live in relocatable handles, so no pointer from here survives a
** message send: callers fetch the record again after every send.
*/
#ifndef NB_DRAW_ITEM_SUPPORT_H
#define NB_DRAW_ITEM_SUPPORT_H

#include "om.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace nbdraw {

/* The change kinds an item announces before it changes: an edit of its
   record, and its placement by the user. */
constexpr UInt32 kChangeKindEdit = 0;
constexpr UInt32 kChangeKindPlace = 3;

template <typename T>
T* RecordAs(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(T)) ? nullptr : reinterpret_cast<T*>(*h);
}

inline ViewItemRecord* ItemOf(Handle h) { return RecordAs<ViewItemRecord>(h); }
inline CompositeRecord* CompositeOf(Handle h) { return RecordAs<CompositeRecord>(h); }

/* Sends a rect question (516, 517, 518, 584, 1516); empty on failure. */
Rect AskRect(ObjectID item, SInt32 code);
/* 577 when the item's extent is not valid. */
void EnsureExtent(ObjectID item);
/* 548-550 with a mapping; answers the status, *changed the +40 byte. */
OMStatus SendMapping(ObjectID item, SInt32 code, const ItemMapping& mapping, UInt8* changed);
/* Sends {part} messages (1456, 1457, 542, 1474 ...). */
OMStatus SendPart(ObjectID target, SInt32 code, ObjectID part);
/* Draws the handles in pattern XOR inside a drawing bracket when the item
   is visible, so that a second call erases them. */
void FlipHandles(ObjectID item);
/* The frame of an outline one pixel larger to the right and bottom. */
void FrameTrackingOutline(const Rect& r);
/* 536 answering no style attributes at all. */
OMStatus AnswerNoStyle(ItemStyleMessage& m);
/* A drag's answer: when the outline `moved` and ended `delta` from where
   it started, the mapping of `bounds` onto bounds offset by delta, with
   changed set; otherwise changed cleared. */
void AnswerDragMapping(ItemClickMessage& m, const Rect& bounds, Point delta, bool moved);

}  // namespace nbdraw

#endif
