/*
** TAnchorText (class 96): a text item that stays next to another item, the
** title or note of a graph or table. A change of its text keeps the anchor
** point where it was; a move by the user computes the anchor anew from the
** new place; the anchor object's 585 places the text next to it again.
*/
#include <cstring>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace {

using namespace nbshape;

AnchorTextRecord* AnchorOf(Handle h) { return nbdraw::RecordAs<AnchorTextRecord>(h); }

// Clears only the anchor part and leaves the text part alone. An anchoredTo of 0 is how the other
// functions here recognise a text that stands alone; new records and clones both start that way.
void NotAnchored(Handle data) {
  if (AnchorTextRecord* r = AnchorOf(data)) std::memset(&r->anchor, 0, sizeof r->anchor);
}

/* The point of the item's extent the anchor record names. */
Point AnchorPoint(ObjectID item, Handle data) {
  // The extent may be out of date, so it is brought up to date first. The record pointer is taken
  // only afterwards, because the handle's block can move while messages run.
  nbdraw::EnsureExtent(item);
  AnchorTextRecord* r = AnchorOf(data);
  return RectReferencePoint(&r->text.shape.item.extent, SInt32(r->anchor.reference));
}

// Measures the named point before and after the parent changes the text, then shifts the item by
// the difference. If the point was at h 50 and lands at h 58, dh is -8 and the text goes 8 to the
// left.
OMStatus KeepAnchorPoint(OMMessage* message) {
  const ObjectID item = message->target;
  if (AnchorOf(message->data) == nullptr) return nilHandleErr;
  const Point before = AnchorPoint(item, message->data);
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  AnchorTextRecord* r = AnchorOf(message->data);
  if (r == nullptr || r->anchor.anchoredTo == 0) return status;
  const Point after = AnchorPoint(item, message->data);
  if (before.h == after.h && before.v == after.v) return status;
  r = AnchorOf(message->data);
  const SInt16 dh = SInt16(before.h - after.h), dv = SInt16(before.v - after.v);
  // Both rects are shifted directly. A mapping message would go through ApplyMapping and compute
  // the anchor record again, which must stay as it is when only the text changes.
  OffsetRect(&r->text.shape.item.bounds, dh, dv);
  OffsetRect(&r->text.shape.item.extent, dh, dv);
  if (ViewRecord* view = nbitemview::GetViewPtrFromId(r->text.shape.item.view))
    nbitemview::ViewInvalRect(view, &r->text.shape.item.extent);
  return status;
}

// A kind 0 mapping that changes the size keeps the record and places the text from it. A kind 4
// mapping, or a move that does not come from the container, computes the record from the new
// place. A plain move by the container leaves the record untouched.
OMStatus ApplyMapping(ItemMappingMessage& m) {
  const ItemMapping mapping = m.mapping;
  if (mapping.kind != 0 && mapping.kind != 4) return kOMNotHandled;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || !m.changed) return status;
  const ObjectID item = m.header.target;
  AnchorTextRecord* r = AnchorOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if (mapping.kind == 0 && MappingChangesSize(&mapping)) {
    const AnchorRecord anchor = r->anchor;
    // AnchorPlaceItem may send this item a kItemMapByUser message, so this handler can run again
    // inside the call; it therefore gets a local copy of the anchor.
    if (anchor.anchoredTo != 0) AnchorPlaceItem(item, &anchor);
  } else if (mapping.kind == 4 || m.header.code != kItemMapByContainer) {
    AnchorRecord anchor = r->anchor;
    if (anchor.anchoredTo != 0) {
      AnchorComputeSide(item, &anchor);
      if (AnchorTextRecord* again = AnchorOf(m.header.data)) again->anchor = anchor;
    }
  }
  ViewItemRecomputeAndInval(item);
  return kOMDone;
}

OMStatus AnchorTo(ItemIdsMessage& m) {
  AnchorTextRecord* r = AnchorOf(m.header.data);
  if (r == nullptr) return kOMDone;
  // Starting from the present record matters when m.first is 0: AnchorComputeSide then returns at
  // once and only anchoredTo differs.
  AnchorRecord anchor = r->anchor;
  anchor.anchoredTo = m.first;
  AnchorComputeSide(m.header.target, &anchor);
  r = AnchorOf(m.header.data);
  // The comparison comes first so that anchoring the text again with the same result announces no
  // change.
  if (std::memcmp(&anchor, &r->anchor, sizeof anchor) != 0 && OMImChanging(m.header.target, kChangeKindEdit) == kOMDone)
    AnchorOf(m.header.data)->anchor = anchor;
  return kOMDone;
}

// Stored order is the parent's data, a zeroed block that begins with the tag, then the anchor
// record. Unflatten depends on this order.
OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  AnchorTextRecord* r = AnchorOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const AnchorRecord anchor = r->anchor;
  UInt8 block[kAnchorTextBlockSize] = {};
  nble::PutU32(block, kTextItemBlockTag);
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status == kOMDone) status = AnchorRecordFlatten(m.stream, m.header.target, &anchor);
  return status;
}

OMStatus Unflatten(UnflattenMessage& m) {
  bool made = false;
  if (m.data == nullptr) {
    // The cleared block gives text.block a null start, so the failure path below can test it even
    // if the parent read nothing.
    m.data = NewHandleClear(Size(sizeof(AnchorTextRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  } else if (GetHandleSize(m.data) < Size(sizeof(AnchorTextRecord))) {
    return nilHandleErr;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kAnchorTextBlockSize] = {};
  if (status == kOMDone) status = DataStreamRead(m.stream, block, sizeof block);
  if (status == kOMDone && nble::GetU32(block) != kTextItemBlockTag) status = kOMWrongRecordVersion;
  // Read into a local, so a record supplied by the caller keeps its old anchor when a read fails.
  AnchorRecord anchor{};
  if (status == kOMDone) status = AnchorRecordUnflatten(m.stream, m.header.target, &anchor);
  if (status == kOMDone) {
    AnchorOf(m.data)->anchor = anchor;
  } else if (made) {
    /* The text block the parent read goes with the record. */
    if (Handle text = AnchorOf(m.data)->text.block) DisposeHandle(text);
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus ResolveStoredIds(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  AnchorTextRecord* r = AnchorOf(message->data);
  if (r == nullptr || r->anchor.anchoredTo == 0) return status;
  ObjectID id = r->anchor.anchoredTo;
  // The id is resolved in a local variable and stored through a fresh lookup, since the record may
  // move during the call.
  SimpleResolutionWErr(&id);
  AnchorOf(message->data)->anchor.anchoredTo = id;
  return status;
}

OMStatus Clone(OMCloneMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status == kOMDone) NotAnchored(m.newData);
  return status;
}

OMStatus SetStyle(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  AnchorTextRecord* r = AnchorOf(message->data);
  if (status == kOMDone && r != nullptr && r->anchor.anchoredTo != 0)
    OMSendSimpleMsg(r->anchor.anchoredTo, kItemInvalidateExtent);
  return status;
}

}  // namespace

extern "C" OMStatus TAnchorText(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(AnchorTextRecord), NotAnchored);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: OMArgs<OMValidateMessage>(message).valid = 1; return kOMDone;
    case kOMResolveStoredIds: return ResolveStoredIds(message);
    case kItemSetContent:
    case kItemAppendText:
    case kItemDisposeText:
    case kItemTakeTextString: return KeepAnchorPoint(message);
    case kItemSetStyle: return SetStyle(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemAnchorTo: return AnchorTo(OMArgs<ItemIdsMessage>(message));
    case kItemPlaceAtAnchor: {
      AnchorTextRecord* r = AnchorOf(message->data);
      if (r != nullptr && r->anchor.anchoredTo != 0) {
        const AnchorRecord anchor = r->anchor;
        AnchorPlaceItem(message->target, &anchor);
      }
      return kOMDone;
    }
    default: return OMInheritMessage(message);
  }
}
