/*
** The item interface functions: the small calls through which views,
** graphs, tables, display objects and the drawing palette reach view items.
** Each fills one message on the stack, sends it, and answers the status or
** one answer field; a failed send answers 0 or the empty rect, so callers
** may ask about objects that are gone. Beside them: the shapes the drawing
** tools create, the line-width menu, front-to-back arrangement, finding the
** item under a point and moving a set of items as one undoable step.
**
** A view's items live in its page composite (the view record's field);
** functions that take a view object reach the items through it.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "display_objects.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"
#include "view_text.h"
#include "window_transactions.h"

namespace {

// GetIndString counts strings from 1, so the indexes below start at 1 and must keep the order of
// the strings in this list.
constexpr SInt16 kDrawingTransactionNames = 20400;
enum : SInt16 { kMoveItemsName = 1, kResizeItemsName = 2, kArrangeItemsName = 3, kAlignItemsName = 4 };
constexpr SInt16 kArrangeMenu = 7;

// Answers 0 when the view has no record. Wrappers such as ViewGetItemCount send to that 0
// unchecked and rely on the send not answering kOMDone, while ViewListItems and ViewFindItemAt
// test for it first.
ObjectID PageOf(ObjectID view) {
  ViewRecord* r = nbitemview::GetViewPtrFromId(view);
  return r == nullptr ? 0 : r->pageComposite;
}

// One field carries both the argument and the answer: the receiver overwrites value. A receiver
// that answers kOMDone without writing the field therefore hands the caller's own argument back.
UInt8 AskByteOf(ObjectID item, SInt32 code, UInt8 value = 0) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.value = value;
  return OMSendMessage(&m.header) == kOMDone ? m.value : UInt8(0);
}

// The answer is pointer-sized because callers cast it to a count, an object id or, in
// ViewGetSelectionCopy, a Handle. A failed send thus reads as a count of 0, no object or a null
// handle.
uintptr_t AskWord(ObjectID object, SInt32 code) {
  ItemWordMessage m{};
  m.header.target = object;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

// Codes that need a single id leave second at 0. ViewItemAttach uses both, with the view first and
// the owner second.
OMStatus SendIds(ObjectID item, SInt32 code, ObjectID first, ObjectID second = 0) {
  ItemIdsMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.first = first;
  m.second = second;
  return OMSendMessage(&m.header);
}

OMStatus SendPart(ObjectID composite, SInt32 code, ObjectID part) {
  ComPartMessage m{};
  m.header.target = composite;
  m.header.code = code;
  m.part = part;
  return OMSendMessage(&m.header);
}

OMStatus SendHandle(ObjectID item, SInt32 code, Handle h) {
  ItemHandleMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.handle = h;
  return OMSendMessage(&m.header);
}

// Dereferences the handle afresh on each call, so a loop may send messages that move memory
// between two entries. The index is not checked; the caller must stay within the handle's size.
ObjectID ListEntry(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

// A linear search whose length comes from the handle size, as these lists store no count of their
// own. A null list holds nothing.
bool ListHas(Handle list, ObjectID id) {
  if (list == nullptr) return false;
  const UInt32 n = UInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
  for (UInt32 i = 0; i < n; ++i)
    if (ListEntry(list, i) == id) return true;
  return false;
}

void TransactionName(SInt16 index, Str255 name) { GetIndString(name, kDrawingTransactionNames, index); }

}  // namespace

extern "C" {

/* ---- Wrappers ---- */

void ViewItemPlaceAt(ObjectID item, SInt32 reference, Point point) {
  if (item == 0) return;
  ItemPlaceMessage m{};
  m.header.target = item;
  m.header.code = kItemPlaceByPoint;
  m.reference = reference;
  m.point = point;
  OMSendMessage(&m.header);
}

// The record must belong to the same item, since its extentValid flag decides whether the message
// goes out. With a null record nothing is computed.
void ViewItemEnsureExtent(ObjectID item, ViewItemRecord* record) {
  if (record != nullptr && record->extentValid == 0) OMSendSimpleMsg(item, kItemComputeExtent);
}

// An object that is gone counts as done rather than as an error, so callers need not check before
// invalidating.
OMStatus ViewItemInvalidate(ObjectID item) {
  return OMObjectIsReallyHere(item) ? OMSendSimpleMsg(item, kItemInvalidate) : OMStatus(kOMDone);
}

OMStatus ViewItemRecomputeExtent(ObjectID item) { return OMSendSimpleMsg(item, kItemComputeExtent); }

// Both messages are sent even if the first fails, and the earlier failure is the one reported. The
// extent comes first so that the invalidation follows the recomputation.
OMStatus ViewItemRecomputeAndInval(ObjectID item) {
  const OMStatus first = OMSendSimpleMsg(item, kItemComputeExtent);
  const OMStatus second = OMSendSimpleMsg(item, kItemInvalidate);
  return first != kOMDone ? first : second;
}

// Test the result before using handle: a completed send writes it even when found is 0, and a
// failed send leaves the caller's variable untouched.
UInt8 ViewItemHandleAtPoint(ObjectID item, Point point, SInt32* handle) {
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = kItemHandleAt;
  m.point = point;
  if (OMSendMessage(&m.header) != kOMDone) return 0;
  if (handle != nullptr) *handle = SInt32(m.value);
  return m.found;
}

// The code picks which rect the item returns, such as its bounds or its extent. A failure looks
// the same as an item whose rect really is all zero, so callers that must tell them apart need
// their own check.
Rect ViewItemGetRect(ObjectID item, SInt32 code) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = code;
  if (!OMObjectIsReallyHere(item) || OMSendMessage(&m.header) != kOMDone) return Rect{0, 0, 0, 0};
  return m.rect;
}

Rect GetItemBounds(ObjectID item) { return ViewItemGetRect(item, kItemGetBounds); }

OMStatus SendAxisRebuild(ObjectID object) { return OMSendSimpleMsg(object, kComPlaceParts); }

OMStatus ViewItemSetBounds(ObjectID item, const Rect* bounds) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = kItemSetBounds;
  m.rect = *bounds;
  return OMSendMessage(&m.header);
}

// Shifts the bounds without changing their size and sets them directly, with no mapping. Bounds
// with left 10 and top 20 sent to h 50, v 25 are offset by 40 and 5.
void ViewItemMoveTo(ObjectID item, Point topLeft) {
  Rect b = ViewItemGetRect(item, kItemGetBounds);
  OffsetRect(&b, SInt16(topLeft.h - b.left), SInt16(topLeft.v - b.top));
  ViewItemSetBounds(item, &b);
}

ObjectID ViewItemGetView(ObjectID item) {
  ItemIdsMessage m{};
  m.header.target = item;
  m.header.code = kItemGetView;
  return OMSendMessage(&m.header) == kOMDone ? m.first : 0;
}

ObjectID ViewItemGetOwner(ObjectID item) {
  ItemIdsMessage m{};
  m.header.target = item;
  m.header.code = kItemGetOwner;
  return OMSendMessage(&m.header) == kOMDone ? m.first : 0;
}

OMStatus ViewItemSetContent(ObjectID item, Handle h) { return SendHandle(item, kItemSetContent, h); }
OMStatus ViewItemSetText(ObjectID item, Handle h) { return SendHandle(item, kItemSetText, h); }

// The message holds only the pointer, so the string must stay in place until the send returns.
OMStatus ViewItemSetTextString(ObjectID item, ConstStr255Param text) {
  ItemTextStringMessage m{};
  m.header.target = item;
  m.header.code = kItemTakeTextString;
  m.text = text;
  return OMSendMessage(&m.header);
}

OMStatus ViewItemSend591(ObjectID item, const char* text, SInt16 length) {
  ItemTextCharsMessage m{};
  m.header.target = item;
  m.header.code = kItemTakeTextChars;
  m.length = length;
  m.text = text;
  return OMSendMessage(&m.header);
}

// The present mask names rotation alone, which marks the zeroed remaining fields as not given. The
// style lives on this stack frame, so its pointer is good only during the send.
OMStatus ViewItemSetRotation(ObjectID item, SInt16 angle) {
  ItemStyleAttributes style{};
  style.present = kStyleRotation;
  style.rotation = angle;
  ItemStyleMessage m{};
  m.header.target = item;
  m.header.code = kItemSetStyle;
  m.style = &style;
  return OMSendMessage(&m.header);
}

void ViewItemSendWithByte(ObjectID item, UInt8 value, SInt32 code) { (void)AskByteOf(item, code, value); }
UInt8 ViewItemAskByte(ObjectID item, SInt32 code) { return AskByteOf(item, code); }

// Unlike AskByteOf, the mask goes out in value and the answer returns in result, so a receiver
// that writes nothing gives 0 and not the mask.
UInt8 ViewItemTestFlags(ObjectID item, UInt8 mask) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = kItemTestFlags;
  m.value = mask;
  return OMSendMessage(&m.header) == kOMDone ? m.result : UInt8(0);
}

// The comparison turns whatever flag bits come back into 0 or 1. An item that cannot answer counts
// as unlocked.
UInt8 ViewItemIsLocked(ObjectID item) { return ViewItemTestFlags(item, kItemLocked) != 0; }

// Only the low byte of the word is kept, so an answer of 0x0101 gives 1.
UInt8 ViewItemAcceptsTextAt(ObjectID item, Point point) {
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = kItemAcceptsText;
  m.point = point;
  return OMSendMessage(&m.header) == kOMDone ? UInt8(m.value & 0xFF) : UInt8(0);
}

UInt8 ViewItemHasOptions(ObjectID item) { return AskByteOf(item, kItemHasOptions); }
UInt8 ViewItemHasText(ObjectID item) { return AskByteOf(item, kItemHasText); }
UInt8 ViewItemEditHasText(ObjectID item) { return AskByteOf(item, kItemEditHasText); }
UInt8 ViewItemQuery532(ObjectID item) { return AskByteOf(item, kItemIsEditingText); }
UInt8 ViewItemIsVisible(ObjectID item) { return AskByteOf(item, kItemIsVisible); }
UInt8 ViewItemCopiesAsPicture(ObjectID item) { return AskByteOf(item, kItemCopyAsPicture); }
UInt8 ViewItemUpdateEditMenu(ObjectID item) { return AskByteOf(item, kItemUpdateEditMenu); }
UInt8 ViewItemSelectAllText(ObjectID item) { return AskByteOf(item, kItemSelectAllText); }

UInt8 ViewItemEnclosedBy(ObjectID item, const Rect* rect) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = kItemEnclosedBy;
  m.rect = *rect;
  return OMSendMessage(&m.header) == kOMDone ? m.flag : UInt8(0);
}

// A locked item answers 0 before any message goes out, so its mapping is left untouched. After a
// completed send the mapping is written even when changed is 0, so the result decides whether to
// apply it.
UInt8 ViewItemClick(ObjectID item, Point point, UInt8 option, UInt8 command, UInt8 outlineGiven, const Rect* outline,
                    ItemMapping* mapping) {
  if (ViewItemIsLocked(item)) return 0;
  ItemClickMessage m{};
  m.header.target = item;
  m.header.code = kItemClick;
  m.point = point;
  m.optionKey = option;
  m.commandKey = command;
  // The flag is passed on separately from the rect: a null outline leaves a zero rect in the
  // message, so the caller must keep outlineGiven and outline in agreement.
  m.outlineGiven = outlineGiven;
  if (outline != nullptr) m.outline = *outline;
  if (OMSendMessage(&m.header) != kOMDone) return 0;
  if (mapping != nullptr) *mapping = m.mapping;
  return m.changed;
}

OMStatus ViewItemApplyMapping(ObjectID item, const ItemMapping* mapping) {
  ItemMappingMessage m{};
  m.header.target = item;
  m.header.code = kItemMapByUser;
  m.mapping = *mapping;
  return OMSendMessage(&m.header);
}

OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner) { return SendIds(item, kItemAttach, view, owner); }

// Sends the view and the owner as two separate messages and drops both statuses, where
// ViewItemAttach sends the pair in one message and reports the outcome.
void ViewItemSetViewAndOwner(ObjectID item, ObjectID view, ObjectID owner) {
  SendIds(item, kItemSetView, view);
  SendIds(item, kItemSetOwner, owner);
}

void ComPartLeaves(ObjectID composite, ObjectID part) { SendIds(composite, kItemPartDeselected, part); }
void ViewItemNoteSelectionChanged(ObjectID object) { OMSendSimpleMsg(object, kItemSelectionChanged); }
void ViewItemMarkUserPlaced(ObjectID item) { (void)AskByteOf(item, kItemSetFlags, kItemPlacedByUser); }

// Leaves the pen as the caller set it; ViewItemDrawSelection is the variant that sets up the
// drawing and the XOR pen itself.
void ViewItemShowHandles(ObjectID item, UInt8 show) {
  if (ViewItemIsVisible(item)) (void)AskByteOf(item, kItemDrawHandles, show);
}

// Moves through a mapping from the old bounds to the shifted ones, so the item receives
// kItemMapByUser like a user's drag, where ViewItemMoveTo only sets the bounds.
void ViewItemMoveTopLeftTo(ObjectID item, SInt16 h, SInt16 v) {
  const Rect b = ViewItemGetRect(item, kItemGetBounds);
  Rect moved = b;
  OffsetRect(&moved, SInt16(h - b.left), SInt16(v - b.top));
  ItemMapping mapping;
  MappingInit(&mapping, &b, &moved);
  ViewItemApplyMapping(item, &mapping);
}

// The shared body of both walk directions. The data pointer passes through untouched, so callers
// give it a probe on their own stack and read the results once the walk returns.
static OMStatus Walk(ObjectID composite, UInt8 ownList, UInt8 includeHidden, UInt8 stop, UInt8 backwards,
                     ComWalkProc callback, void* data) {
  ComWalkMessage m{};
  m.header.target = composite;
  m.header.code = kComWalk;
  m.ownList = ownList;
  m.includeHidden = includeHidden;
  m.stopAtNonZero = stop;
  m.backwards = backwards;
  m.callback = callback;
  m.data = data;
  return OMSendMessage(&m.header);
}

// Overwrites the target in the caller's message and sends that same message, so any answer fields
// can be read from it afterwards.
OMStatus SendMessageToComponent(ObjectID item, OMMessage* message) {
  message->target = item;
  return OMSendMessage(message);
}

OMStatus ComDoToEach(ObjectID composite, UInt8 ownList, UInt8 includeHidden, UInt8 stop, ComWalkProc callback,
                     void* data) {
  return Walk(composite, ownList, includeHidden, stop, 0, callback, data);
}

OMStatus ComDoToEachBackwards(ObjectID composite, UInt8 ownList, UInt8 includeHidden, UInt8 stop,
                              ComWalkProc callback, void* data) {
  return Walk(composite, ownList, includeHidden, stop, 1, callback, data);
}

// The caller owns the returned handle and must dispose of it, as ComUnionOfComponentRects and
// ComMoveComponentsTo do with the list from the same message. A missing page or a failed send
// gives null.
Handle ViewListItems(ObjectID view) {
  ComPartListMessage m{};
  m.header.target = PageOf(view);
  m.header.code = kComPartList;
  return m.header.target != 0 && OMSendMessage(&m.header) == kOMDone ? m.list : nullptr;
}

/* The item services' name for the same list. */
Handle ViewGetItemList(ObjectID view) { return ViewListItems(view); }

UInt32 ViewGetItemCount(ObjectID view) { return UInt32(AskWord(PageOf(view), kComPartCount)); }
UInt32 ViewGetSelectionCount(ObjectID view) { return UInt32(AskWord(PageOf(view), kComSelectedCount)); }
ObjectID ViewGetSelectedItem(ObjectID view) { return ObjectID(AskWord(PageOf(view), kComFirstSelected)); }
ObjectID ViewGetLastSelectedItem(ObjectID view) { return ObjectID(AskWord(PageOf(view), kComLastSelected)); }
Handle ViewGetSelectionCopy(ObjectID view) { return reinterpret_cast<Handle>(AskWord(PageOf(view), kComSelectedCopy)); }

OMStatus ViewAddItem(ObjectID view, ObjectID item) { return SendPart(PageOf(view), kComAddItem, item); }

// The view hears that the part is leaving before the page drops it. The item object itself
// survives, so a caller that wants it gone must dispose of it, as ViewDeleteItem does.
void ViewRemoveItem(ObjectID view, ObjectID item) {
  const ObjectID page = PageOf(view);
  if (page == 0) return;
  SendIds(view, kItemPartLeft, item);
  SendPart(page, kComRemoveItem, item);
}

// The order matters: the item is invalidated while it still belongs to the page, then removed, and
// disposed of last. OMDisposeObject works on the local copy of the id, so the caller's variable
// still holds the old value afterwards.
void ViewDeleteItem(ObjectID view, ObjectID item) {
  if (item == 0 || nbitemview::GetViewPtrFromId(view) == nullptr) return;
  OMSendSimpleMsg(item, kItemInvalidate);
  ViewRemoveItem(view, item);
  OMDisposeObject(&item);
}

// Selection goes one level up, to the owner, when there is one. An item of the page composite
// class is selected itself even if it has an owner.
void ViewItemSelectTop(ObjectID item) {
  const ObjectID owner = ViewItemGetOwner(item);
  const bool page = OMGetObjectClass(item) == kTViewSetItemCompositeClass;
  OMSendSimpleMsg(owner != 0 && !page ? owner : item, kItemSelect);
}

// Asks the view object first and falls back on the record's field when the view does not answer or
// answers 0.
ObjectID ViewGetPageComposite(ObjectID view) {
  ViewCompositeMessage m{};
  m.header.target = view;
  m.header.code = kViewReturnComposite;
  if (OMSendMessage(&m.header) == kOMDone && m.composite != 0) return m.composite;
  return PageOf(view);
}

/* ---- Creation ---- */

static ClassID ClassForTool(SInt16 tool) {
  switch (tool) {
    case 3: return kTTextClass;
    case 5: return kTLineClass;
    case 6: return kTArcClass;
    case 7: return kTRectangleClass;
    case 8: return kTRoundRectClass;
    case 9: return kTOvalClass;
    case 10: return kTPolygonClass;
    case 11: return kTSplineClass;
    default: return 0;
  }
}

// The item is attached before the drag, so it knows its view and owner while the user draws, and
// it joins the page only after the drag succeeds. Selecting comes last, once it is on the page.
ObjectID ViewCreateShapeForTool(ObjectID view, ObjectID owner, SInt16 tool, Point point) {
  const ClassID cls = ClassForTool(tool);
  if (cls == 0) return 0;
  ObjectID item = OMSimpleNewObject(cls, view);
  if (item == 0) return 0;
  ViewItemAttach(item, view, owner);
  ItemPointMessage create{};
  create.header.target = item;
  create.header.code = kItemCreateByDrag;
  create.point = point;
  // The item is not on the page yet, so disposing of it is all the cleanup an abandoned drag
  // needs.
  if (OMSendMessage(&create.header) != kOMDone) {
    OMDisposeObject(&item);
    return 0;
  }
  ViewAddItem(view, item);
  OMSendSimpleMsg(item, kItemSelect);
  return item;
}

// Attaches the item but does not add it to the page; the caller does that with ViewAddItem. The
// other ViewNew functions leave this step to the caller too.
ObjectID ViewNewItemWithContent(ObjectID view, ObjectID owner, ClassID cls, Handle content) {
  ObjectID item = OMSimpleNewObject(cls, view);
  if (item == 0) return 0;
  ViewItemAttach(item, view, owner);
  if (content != nullptr) ViewItemSetContent(item, content);
  return item;
}

ObjectID ViewNewPolygonItem(ObjectID view, ObjectID owner, Handle points) {
  return ViewNewItemWithContent(view, owner, kTPolygonClass, points);
}

ObjectID ViewNewLineItem(ObjectID view, ObjectID owner, Point from, Point to) {
  ObjectID item = OMSimpleNewObject(kTLineClass, view);
  if (item == 0) return 0;
  ViewItemAttach(item, view, owner);
  // The two points are stored as given, not sorted, so the rect keeps the line's direction: from h
  // 100 to h 20 gives left 100 and right 20.
  const Rect r = {from.v, from.h, to.v, to.h};
  ViewItemSetBounds(item, &r);
  return item;
}

ObjectID ViewNewTextItem(ObjectID view, ObjectID owner, Handle text) {
  ObjectID item = ViewNewItemWithContent(view, owner, kTTextClass, text);
  // The extent depends on the text, so it is computed after the content has been set.
  if (item != 0) ViewItemRecomputeExtent(item);
  return item;
}

// Attach, text and extent go in this order, so the extent is worked out with the text already in
// place. The statuses are not checked, so a non-zero result means only that the object was
// created.
static ObjectID NewTextOfClass(ObjectID view, ObjectID owner, ClassID cls, ConstStr255Param text) {
  ObjectID item = OMSimpleNewObject(cls, view);
  if (item == 0) return 0;
  ViewItemAttach(item, view, owner);
  ViewItemSetTextString(item, text);
  ViewItemRecomputeExtent(item);
  return item;
}

ObjectID ViewNewAnchoredTextItem(ObjectID view, ObjectID owner, ConstStr255Param text) {
  return NewTextOfClass(view, owner, kTAnchorTextClass, text);
}

ObjectID ViewNewPlainTextItem(ObjectID view, ObjectID owner, ConstStr255Param text) {
  return NewTextOfClass(view, owner, kTTextClass, text);
}

/* ---- Finding and moving ---- */

struct FindProbe {
  Point point;
  ObjectID item;
  UInt32 part;
};

// Returns 1 to end the walk at the first hit and 0 to go on. An item that fails to answer counts
// as a miss, so it does not block the ones after it.
static SInt16 ProbeItem(ObjectID part, void* data) {
  FindProbe* probe = static_cast<FindProbe*>(data);
  ItemPointMessage m{};
  m.header.target = part;
  m.header.code = kItemHitTest;
  m.point = probe->point;
  if (OMSendMessage(&m.header) != kOMDone || m.value == kHitNothing) return 0;
  probe->item = part;
  probe->part = m.value;
  return 1;
}

// Walks from the end of the list, so where items overlap the later entry wins. The composite's own
// list is tried first and the other list only if that finds nothing, so a hit in the own list
// beats an item lying later in the other.
ObjectID ViewFindItemAt(ObjectID view, Point point, UInt32* part) {
  const ObjectID page = PageOf(view);
  FindProbe probe = {point, 0, 0};
  if (page != 0) {
    ComDoToEachBackwards(page, 1, 0, 1, ProbeItem, &probe);
    if (probe.item == 0) ComDoToEachBackwards(page, 0, 0, 1, ProbeItem, &probe);
  }
  if (part != nullptr) *part = probe.part;
  return probe.item;
}

// The caller vouches for count; ViewMoveItemsInTransaction checks it against the handle size, this
// function does not.
void ItemListApplyMapping(Handle items, UInt32 count, const ItemMapping* mapping) {
  for (UInt32 i = 0; i < count; ++i) ViewItemApplyMapping(ListEntry(items, i), mapping);
}

// Refuses a list too short for count before any transaction opens, so a usage error changes
// nothing. The handle may be longer than count needs; the extra entries are ignored.
OMStatus ViewMoveItemsInTransaction(ObjectID view, UInt32 count, Handle items, const ItemMapping* mapping) {
  if (items == nullptr || GetHandleSize(items) < Size(count * sizeof(ObjectID))) return kOMUsageError;
  Str255 name;
  // The name follows the mapping: one that changes sizes is named as a resize, any other as a
  // move.
  TransactionName(MappingChangesSize(mapping) ? kResizeItemsName : kMoveItemsName, name);
  /* Inside a caller's transaction the moves join it. */
  const bool opened = view != 0 && BeginWindowTransaction(view, name) == kOMDone;
  // The result of each mapping is ignored, so one failing item does not stop the rest and the
  // function still answers kOMDone.
  for (UInt32 i = 0; i < count; ++i) {
    const ObjectID item = ListEntry(items, i);
    ViewItemApplyMapping(item, mapping);
    ViewItemMarkUserPlaced(item);
  }
  /* Ending answers the window's own reply to the change notice, which is
     no failure of the move. */
  if (opened) EndWindowTransaction(view);
  return kOMDone;
}

struct LockProbe {
  UInt8 anyLocked;
  UInt8 anyUnlocked;
};

// The walk passes 0 for stopping, so it does not end early and a mixed set gives 1 in both flags.
// With no page or nothing to visit, both come back 0.
void ViewSelectionLockState(ObjectID view, UInt8* anyLocked, UInt8* anyUnlocked) {
  LockProbe probe = {0, 0};
  const ObjectID page = PageOf(view);
  if (page != 0)
    ComDoToEach(
        page, 1, 0, 0,
        [](ObjectID part, void* data) -> SInt16 {
          LockProbe* p = static_cast<LockProbe*>(data);
          (ViewItemIsLocked(part) ? p->anyLocked : p->anyUnlocked) = 1;
          return 0;
        },
        &probe);
  if (anyLocked != nullptr) *anyLocked = probe.anyLocked;
  if (anyUnlocked != nullptr) *anyUnlocked = probe.anyUnlocked;
}

/* ---- Arrangement ---- */

SInt32 ArrangeCodeForMenuItem(SInt16 item) {
  switch (item) {
    case 11: return kComGatherAtEnd;
    case 12: return kComSwapTowardStart;
    case 13: return kComGatherAtStart;
    default: return kComSwapTowardEnd;
  }
}

// Reorders items in place and changes neither its length nor its members. Gathering at the end
// with A and C selected in A B C D first gives A B D C, then B D A C.
void ArrangeItemList(Handle selected, Handle items, SInt32 code) {
  if (items == nullptr) return;
  const SInt32 n = SInt32(GetHandleSize(items) / Size(sizeof(ObjectID)));
  ObjectID* list = reinterpret_cast<ObjectID*>(*items);
  /* Entries numbered 1..n as the page composite counts them. */
  auto at = [&](SInt32 i) -> ObjectID& { return list[i - 1]; };
  const bool towardEnd = code == kComGatherAtEnd || code == kComSwapTowardEnd;
  // In the gather cases this is the slot the next selected item will take. It moves inward after
  // each placement, so a later item lands beside the earlier one and not on top of it.
  SInt32 cursor = towardEnd ? n : 1;
  // The scan starts one in from the target end, so a swap has a neighbour to trade with, and runs
  // away from that end. Stepping A toward the end in A B C gives B A C; scanning the other way
  // would meet A again and carry it to the last place.
  for (SInt32 i = towardEnd ? n - 1 : 2; towardEnd ? i >= 1 : i <= n; i += towardEnd ? -1 : 1) {
    const ObjectID item = at(i);
    if (!ListHas(selected, item)) continue;
    OMSendSimpleMsg(item, kItemInvalidate);
    // The message may move memory, so the pointer is read again from the handle. The lambda
    // captures list by reference and so uses the new address.
    list = reinterpret_cast<ObjectID*>(*items);
    switch (code) {
      case kComGatherAtEnd:
        if (cursor > i) {
          // Closes the gap by pulling the entries between i and cursor one place toward the start,
          // which frees the cursor slot for the item.
          for (SInt32 k = i; k < cursor; ++k) at(k) = at(k + 1);
          at(cursor) = item;
        }
        --cursor;
        break;
      case kComGatherAtStart:
        if (cursor < i) {
          for (SInt32 k = i; k > cursor; --k) at(k) = at(k - 1);
          at(cursor) = item;
        }
        ++cursor;
        break;
      case kComSwapTowardEnd:
        std::swap(at(i), at(i + 1));
        break;
      case kComSwapTowardStart:
        std::swap(at(i), at(i - 1));
        break;
      default:
        return;
    }
  }
}

// The menu item's own text names the undo step. The string list stands in when the menu is missing
// or the text is empty, which is why name starts out with length 0.
OMStatus ViewArrangeSelection(ObjectID view, SInt16 menuItem) {
  Str255 name = {0};
  MenuHandle menu = GetMenuHandle(kArrangeMenu);
  if (menu != nullptr) GetMenuItemText(menu, menuItem, name);
  if (name[0] == 0) TransactionName(kArrangeItemsName, name);
  const bool opened = BeginWindowTransaction(view, name) == kOMDone;
  const OMStatus status = OMSendSimpleMsg(PageOf(view), ArrangeCodeForMenuItem(menuItem));
  // Only a transaction opened here is closed here. The answer is the status of the arrangement,
  // not that of the closing.
  if (opened) EndWindowTransaction(view);
  return status;
}

/* ---- Line widths and text styles ---- */

static const Fixed kLineWidths[] = {0, kFixedOne / 2, 3 * kFixedOne / 2, 5 * kFixedOne / 2,
                                    7 * kFixedOne / 2, 11 * kFixedOne / 2, 15 * kFixedOne / 2};

// Items 1 to 7 give 0, 0.5, 1.5, 2.5, 3.5, 5.5 and 7.5. An item out of range also gives 0, the
// same as item 1.
Fixed LineWidthForMenuItem(SInt16 item) { return item >= 1 && item <= 7 ? kLineWidths[item - 1] : 0; }

// Rounds up to the next width in the table: 1.0 is above 0.5 and within 1.5, so it gives item 3.
// Anything above 5.5 gives item 7, even beyond 7.5.
SInt16 MenuItemForLineWidth(Fixed width) {
  for (SInt16 item = 1; item <= 6; ++item)
    if (width <= kLineWidths[item - 1]) return item;
  return 7;
}

// Rotation is limited to quarter turns, so only 0, 90, 180 and 270 pass. A null style is invalid.
Boolean TextStyleIsValid(const ItemTextStyle* style) {
  return style != nullptr && style->font >= 0 && style->font <= 255 && style->size < 128 &&
         style->justification >= -1 && style->justification <= 1 && style->rotation >= 0 && style->rotation <= 359 &&
         style->rotation % 90 == 0;
}

}  // extern "C"

/* ---- Further wrappers ---- */

namespace {

/* 575 and 576: an object and a byte, passed up the owners to the page. */
struct ItemObjectByteMessage {
  OMMessage header;
  ObjectID object;
  // Holds dropTasks when sent by ViewItemTellOwner and a fixed 1 when sent by ViewItemNoteBusy.
  UInt8 flag;
};

/* 574: the item changed size; the page queues the notice for its layout. */
struct ItemSizeChangedMessage {
  OMMessage header;
  ObjectID item;
  Point offset;
  Rect before;
  Rect after;
};

struct UnionProbe {
  SInt32 code;
  Rect total;
  // False until the first rect arrives, so that rect replaces the zero total instead of being
  // joined with it.
  bool any;
};

}  // namespace

extern "C" {

// The extent must be brought up to date before it is read. With a null record it is read as it
// stands.
UInt8 ViewItemExtentVisible(ObjectID item, ViewItemRecord* record) {
  ViewItemEnsureExtent(item, record);
  const Rect extent = ViewItemGetRect(item, kItemGetExtent);
  return nbitemview::RectIsVisible(&extent);
}

void ViewItemInvalHandles(ObjectID item) { OMSendSimpleMsg(item, kItemInvalidateHandles); }

static OMStatus SendObjectByte(ObjectID item, SInt32 code, ObjectID object, UInt8 flag) {
  ItemObjectByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.object = object;
  m.flag = flag;
  return OMSendMessage(&m.header);
}

OMStatus ViewItemTellOwner(ObjectID item, ObjectID object, UInt8 dropTasks) {
  return SendObjectByte(item, kItemForwardToOwner2, object, dropTasks);
}

OMStatus ViewItemNoteBusy(ObjectID item, ObjectID object) {
  return SendObjectByte(item, kItemForwardToOwner1, object, 1);
}

/* The deferred-draw callers' name for the same busy note. */
OMStatus ViewItemQueueDeferredDraw(ObjectID item, ObjectID object) { return ViewItemNoteBusy(item, object); }

// XOR drawing undoes itself when repeated, which lets handles be shown and hidden without
// redrawing what lies beneath. The pen belongs to the current port, so it is saved and restored
// between the begin and end calls.
void ViewItemDrawSelection(ObjectID item, UInt8 show) {
  if (!ViewItemIsVisible(item)) return;
  ViewRecord* view = nbitemview::GetViewPtrFromId(ViewItemGetView(item));
  if (view != nullptr) nbitemview::ViewBeginDrawing(view);
  PenState saved;
  GetPenState(&saved);
  PenMode(patXor);
  (void)AskByteOf(item, kItemDrawHandles, show);
  SetPenState(&saved);
  if (view != nullptr) nbitemview::ViewEndDrawing(view);
}

// Fetches its own copy of the part list and disposes of it before returning. A failed send or an
// empty list gives the zero rect.
Rect ComUnionOfComponentRects(ObjectID composite, SInt32 code) {
  UnionProbe probe = {code, Rect{0, 0, 0, 0}, false};
  Handle parts = nullptr;
  ComPartListMessage m{};
  m.header.target = composite;
  m.header.code = kComPartList;
  if (OMSendMessage(&m.header) == kOMDone) parts = m.list;
  if (parts == nullptr) return probe.total;
  const UInt32 n = UInt32(GetHandleSize(parts) / Size(sizeof(ObjectID)));
  for (UInt32 i = 0; i < n; ++i) {
    const Rect r = ViewItemGetRect(ListEntry(parts, i), code);
    if (!probe.any)
      probe.total = r;
    else
      UnionRect(&probe.total, &r, &probe.total);
    probe.any = true;
  }
  DisposeHandle(parts);
  return probe.total;
}

// The same mapping goes to each part, so the spacing is kept: parts with lefts 10 and 30 moved to
// h 100 shift by 90, to 100 and 120.
void ComMoveComponentsTo(ObjectID composite, SInt16 h, SInt16 v) {
  const Rect all = ComUnionOfComponentRects(composite, kItemGetBounds);
  Rect moved = all;
  OffsetRect(&moved, SInt16(h - all.left), SInt16(v - all.top));
  ItemMapping mapping;
  MappingInit(&mapping, &all, &moved);
  ComPartListMessage m{};
  m.header.target = composite;
  m.header.code = kComPartList;
  if (OMSendMessage(&m.header) != kOMDone || m.list == nullptr) return;
  const UInt32 n = UInt32(GetHandleSize(m.list) / Size(sizeof(ObjectID)));
  ItemListApplyMapping(m.list, n, &mapping);
  DisposeHandle(m.list);
}

UInt32 ViewSelectedOutputCount(ObjectID view) { return UInt32(AskWord(PageOf(view), kItemSelectedOutputCount)); }

// The XOR pen is set after drawing begins, so it applies while the view handles the select-all
// message. PenNormal then resets the pen to its defaults instead of bringing back an earlier
// state, as ViewItemDrawSelection does.
void ViewSelectAllItems(ObjectID view) {
  ViewRecord* record = nbitemview::GetViewPtrFromId(view);
  if (record != nullptr) nbitemview::ViewBeginDrawing(record);
  PenMode(patXor);
  OMSendSimpleMsg(view, kViewSelectAll);
  PenNormal();
  if (record != nullptr) nbitemview::ViewEndDrawing(record);
}

// Sends the view the same notice as ViewRemoveItem and then disposes of the object, with no
// invalidation and no message to the page.
void ViewDisposeItem(ObjectID view, ObjectID item) {
  SendIds(view, kItemPartLeft, item);
  OMDisposeObject(&item);
}

// Both rects are copied into the message, so neither pointer may be null. The message goes to the
// page composite, not to the item or the view.
OMStatus ViewItemSend574(ObjectID view, ObjectID item, Point offset, const Rect* before, const Rect* after) {
  ItemSizeChangedMessage m{};
  m.header.target = ViewGetPageComposite(view);
  m.header.code = kItemSizeChanged;
  m.item = item;
  m.offset = offset;
  m.before = *before;
  m.after = *after;
  return OMSendMessage(&m.header);
}

}  // extern "C"
