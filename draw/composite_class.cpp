/*
** The message handlers of TComposite: walks, hit tests, drawing, selection
** inside the composite, mappings, the extent and the stored form. The
** clipboard operations live in composite_edit.cpp.
*/
#include <cstring>
#include <unordered_set>
#include <vector>

#include "draw/composite_internal.h"
#include "draw/draw_classes.h"
#include "draw/item_support.h"
#include "draw/view_items_internal.h"
#include "display_objects.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace {

using namespace nbdraw;

constexpr UInt32 kCompositeTag = 0x00010001;
// The last four of these 32 bytes are the count of selected parts. Flatten writes the first 28
// itself and leaves the count and the ids to WriteObjectListToStream, whereas Unflatten reads all
// 32 at once and takes the count from offset 28.
constexpr UInt32 kCompositeHeaderSize = 32;
/* Parts parked outside the page do not count in the extent. */
constexpr SInt16 kParkedAbove = -25;
constexpr SInt16 kParkedLeftOf = -150;
// Added on each side of the union of the parts by ComputeExtent; the outline in the kDragContents
// case of Drag counts on it being larger than 2.
constexpr SInt16 kExtentMargin = 3;

/* Drag choices of 1509. */
enum : UInt32 { kDragNothing = 0, kDragSelectedParts = 1, kDragOther = 2, kDragContents = 3 };

OMStatus Initialise(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  CompositeRecord* c = CompositeOf(OMArgs<OMCreateMessage>(message).data);
  // Cleared whatever the parent answered, so that Dispose and SetSelected, which free any handle
  // they find here, never meet a leftover value.
  if (c != nullptr) c->selected = nullptr;
  return status;
}

// Accepts a record that a subclass has already copied, or copies the bytes itself. Only a copy
// made here is disposed of when the parent fails; a record passed in remains the caller's.
OMStatus Clone(OMCloneMessage& m) {
  bool made = false;
  if (m.newData == nullptr) {
    Handle copy = nullptr;
    if (NiceHandToHand(m.header.data, &copy) != noErr) return memFullErr;
    m.newData = copy;
    made = true;
  }
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(m.newData);
      m.newData = nullptr;
    }
    return status;
  }
  CompositeRecord* c = CompositeOf(m.newData);
  // A byte copy carries the same list handle as its source. Without this line two records would
  // own one list and both would dispose of it.
  if (c != nullptr) c->selected = nullptr;
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  // The list goes only after the parent has agreed; if it refuses, the object lives on and still
  // needs its selection. Only the list of ids is freed here, not the parts it names.
  if (status == kOMDone) {
    CompositeRecord* c = CompositeOf(message->data);
    if (c != nullptr && c->selected != nullptr) {
      DisposeHandle(c->selected);
      c->selected = nullptr;
    }
  }
  return status;
}

OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle selected = SelectedOf(m.header.target);
  UInt8 block[kCompositeHeaderSize - 4] = {};
  nble::PutU32(block, kCompositeTag);
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  return WriteObjectListToStream(m.header.target, ListCount(selected), selected, m.stream);
}

OMStatus Unflatten(UnflattenMessage& m) {
  if (CompositeOf(m.data) == nullptr) return kOMNotHandled;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kCompositeHeaderSize];
  status = DataStreamRead(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kCompositeTag) return kOMWrongRecordVersion;
  /* The count is checked against what the stream still holds before the
     list is allocated. */
  const UInt32 n = nble::GetU32(block + 28);
  // The product is formed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
  // pass the check.
  if ((status = StreamCheckBytesLeft(m.stream, UInt64(n) * 4)) != kOMDone) return status;
  Handle ids = nullptr;
  if (n > 0) {
    status = ReadInObjectIndex(n, &ids, m.stream);
    if (status != kOMDone) return status;
  }
  CompositeRecord* c = CompositeOf(m.data);
  // The old list is replaced only once the new one has been read in full, so a failed read leaves
  // it in place. A stored count of 0 leaves ids null, the form in which an empty selection is
  // kept.
  if (c->selected != nullptr) DisposeHandle(c->selected);
  c->selected = ids;
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  // A negative verdict of the parent stands and is not looked at again. A null list is valid, as
  // it means that nothing is selected. The handle is tested before the ids, because the id check
  // has to read through it.
  if (m.valid == 0) return kOMDone;
  CompositeRecord* c = CompositeOf(m.header.data);
  if (c == nullptr || c->selected == nullptr) return kOMDone;
  m.valid = ValidHandle(c->selected) && IdListAllValid(c->selected) ? 1 : 0;
  return kOMDone;
}

OMStatus SetView(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  // Hidden parts are included, so that they too receive the message. The first part that fails
  // stops the walk and its status is returned.
  Handle list = ComGetComponentList(message->target, true);
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) status = OMForwardMessage(message, ListAt(list, i));
  if (list != nullptr) DisposeHandle(list);
  return status;
}

OMStatus HitTest(ItemPointMessage& m) {
  // The extent is a quick gate for the whole composite: a point outside it is answered without
  // asking any part, so it must be up to date before it is read.
  EnsureExtent(m.header.target);
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  m.value = kHitNothing;
  if (!PtInRect(m.point, &r->extent)) return kOMDone;
  UInt32 part = kHitNothing;
  if (ComFindItemAtPoint(m.header.target, m.point, &part) != 0) {
    // The answer is the hit code of the frontmost part hit, not the part's id. Only when no part
    // is hit does the composite test itself as a plain item.
    m.value = part;
    return kOMDone;
  }
  return ItemHitTest(m);
}

// One enclosed part is enough for the composite to count as enclosed; the walk ends at the first
// yes. Without visible parts the answer is no.
OMStatus AnyPartEnclosed(ItemRectMessage& m) {
  Handle list = ComGetComponentList(m.header.target, false);
  const UInt32 n = ListCount(list);
  m.flag = 0;
  for (UInt32 i = 0; i < n && m.flag == 0; ++i) {
    ItemRectMessage ask{};
    ask.header.target = ListAt(list, i);
    ask.header.code = kItemEnclosedBy;
    ask.rect = m.rect;
    if (OMSendMessage(&ask.header) == kOMDone && ask.flag != 0) m.flag = 1;
  }
  if (list != nullptr) DisposeHandle(list);
  return kOMDone;
}

// Puts the incoming question, under its own code, to the selected parts in list order until one
// says yes. An empty selection answers 0.
OMStatus AnySelectedSays(ItemByteMessage& m) {
  Handle list = CopyOfSelected(m.header.target);
  const UInt32 n = ListCount(list);
  m.value = 0;
  for (UInt32 i = 0; i < n && m.value == 0; ++i) m.value = AskByte(ListAt(list, i), m.header.code) ? 1 : 0;
  if (list != nullptr) DisposeHandle(list);
  return kOMDone;
}

/* 531 and 557: the first part hit that answers yes, front first. */
OMStatus PartAtPointSays(ItemPointMessage& m) {
  Handle list = ComGetComponentList(m.header.target, false);
  const UInt32 n = ListCount(list);
  // For the cursor a part must be hit in its inside. For the other question kHitNothing stands for
  // no restriction, so a hit on a handle or an edge would count as well.
  const UInt32 wantedHit = m.header.code == kItemCursor ? kHitInside : kHitNothing;
  m.value = 0;
  for (UInt32 i = 0; i < n && m.value == 0; ++i) {
    const ObjectID part = ListAt(list, i);
    const UInt32 hit = HitPart(part, m.point);
    if (hit == kHitNothing || (wantedHit != kHitNothing && hit != wantedHit)) continue;
    if (AskPointByte(part, m.header.code, m.point)) m.value = 1;
  }
  if (list != nullptr) DisposeHandle(list);
  return kOMDone;
}

OMStatus BalloonHelp(ItemBalloonMessage& m) {
  const ObjectID part = ComFindItemAtPoint(m.header.target, m.point, nullptr);
  if (part != 0) {
    ItemBalloonMessage ask{};
    ask.header.target = m.header.target;
    // The question goes back to the composite itself, not straight to the part, so that a subclass
    // can answer kComPartBalloon for its parts. The answer of this class, PartBalloon, passes it
    // on to the part. If neither finds a text, the parent supplies the composite's own.
    ask.header.code = kComPartBalloon;
    ask.part = part;
    ask.point = m.point;
    if (OMSendMessage(&ask.header) == kOMDone && ask.found != 0) {
      m.rect = ask.rect;
      m.length = ask.length;
      m.text = ask.text;
      m.found = 1;
      return kOMDone;
    }
  }
  return OMInheritMessage(&m.header);
}

OMStatus PartBalloon(ItemBalloonMessage& m) {
  ItemBalloonMessage ask{};
  ask.header.target = m.part;
  ask.header.code = kItemBalloonHelp;
  ask.point = m.point;
  OMStatus status = OMSendMessage(&ask.header);
  m.found = 0;
  if (status == kOMDone && ask.found != 0) {
    m.rect = ask.rect;
    m.length = ask.length;
    m.text = ask.text;
    m.found = 1;
  }
  return status;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  Handle list = CopyOfSelected(m.header.target);
  if (list != nullptr) {
    // The parts' styles are gathered into the same record the parent has just filled, so the
    // parent has to run first.
    nbitemview::ViewGatherSelectionStyle(list, m.style);
    DisposeHandle(list);
  }
  return status;
}

OMStatus SetStyle(ItemStyleMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  // With allParts set the style reaches hidden parts too; otherwise it goes to the selected parts
  // only. ForwardToList accepts a null list, so an empty selection needs no test.
  if (m.allParts != 0) {
    Handle list = ComGetComponentList(m.header.target, true);
    ForwardToList(list, &m.header);
    if (list != nullptr) DisposeHandle(list);
  } else {
    ForwardToList(SelectedOf(m.header.target), &m.header);
  }
  return status;
}

OMStatus SetOrClearFlags(ItemByteMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  // Locking or unlocking concerns all visible parts, other flags only the selected ones. The
  // message is forwarded whole: if the value holds the lock bit and another bit, both go to every
  // visible part.
  if ((m.value & kItemLocked) != 0) {
    Handle list = ComGetComponentList(m.header.target, false);
    ForwardToList(list, &m.header);
    if (list != nullptr) DisposeHandle(list);
  } else {
    ForwardToList(SelectedOf(m.header.target), &m.header);
  }
  return status;
}

OMStatus PartLeft(ItemIdsMessage& m) {
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  ListRemove(SelectedOf(m.header.target), m.first);
  // An emptied list is replaced by null, which also disposes of its handle. The owner is then told
  // that the selection changed, whether or not parts remain.
  if (ListCount(SelectedOf(m.header.target)) == 0) SetSelected(m.header.target, nullptr);
  return OMSendSimpleMsg(OwnerOf(m.header.target), kItemSelectionChanged);
}

OMStatus Draw(OMMessage* message) {
  Handle list = ComGetComponentList(message->target, false);
  // The list is front first, so it is walked from its end to let the front parts cover those
  // behind them. kComDrawOver follows so that a subclass can draw on top of the parts; this class
  // draws nothing there.
  for (UInt32 i = ListCount(list); i > 0; --i) OMSendSimpleMsg(ListAt(list, i - 1), kItemDraw);
  if (list != nullptr) DisposeHandle(list);
  return OMSendSimpleMsg(message->target, kComDrawOver);
}

OMStatus ForwardToSelected(OMMessage* message) {
  ForwardToList(SelectedOf(message->target), message);
  return kOMDone;
}

OMStatus ApplyMapping(ItemMappingMessage& m) {
  if (m.mapping.kind != 0 && m.mapping.kind != 4) return kOMDone;
  ItemMapping mapping = m.mapping;
  const Point d0{mapping.destination.top, mapping.destination.left};
  const Point d1{mapping.destination.bottom, mapping.destination.right};
  // Only the local copy has its destination corners put in order, so a mapping that flips still
  // gives the composite a proper rect. The parts later receive the mapping as it was sent, flip
  // included.
  SetRectFromPoints(&mapping.destination, d0, d1);
  ViewItemRecord* r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Rect bounds = r->bounds;
  const Rect mapped = MappingMapRect(&mapping, &bounds);
  m.changed = 0;
  // A mapping that leaves the bounds as they were stops here: no change is announced, no part is
  // told, and changed stays 0.
  if (EqualRect(&mapped, &bounds)) return kOMDone;
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  // Has to come before the new bounds are stored, because it is the old place that must be
  // redrawn. The record is looked up again afterwards, since messages may have moved it.
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  r = ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  r->bounds = mapped;
  r->extent = MappingMapRect(&mapping, &r->extent);
  // A pure move carries the extent along exactly. After a change of size the mapped extent is only
  // an estimate, as margins and text do not scale with the rect, so it is marked for computing
  // again.
  if (MappingChangesSize(&mapping)) r->extentValid = 0;
  Handle list = ComGetComponentList(m.header.target, true);
  const UInt32 n = ListCount(list);
  // Hidden parts are mapped too, or they would be in the wrong place when shown. The code
  // kItemMapByContainer lets a part tell this from a move of its own; an anchored text, for
  // example, keeps its anchor record on such a move.
  for (UInt32 i = 0; i < n; ++i) SendMapping(ListAt(list, i), kItemMapByContainer, m.mapping, nullptr);
  if (list != nullptr) DisposeHandle(list);
  m.changed = 1;
  return kOMDone;
}

OMStatus Nudge(ItemMappingMessage& m) {
  Handle list = CopyOfSelected(m.header.target);
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID part = ListAt(list, i);
    UInt8 changed = 0;
    SendMapping(part, kItemNudge, m.mapping, &changed);
    // A part that reports no change from the nudge gets the same mapping as an ordinary user move.
    // The walk uses a copy of the list because either message may alter the selection.
    if (changed == 0) SendMapping(part, kItemMapByUser, m.mapping, nullptr);
  }
  if (list != nullptr) DisposeHandle(list);
  m.changed = n > 0 ? 1 : 0;
  return kOMDone;
}

OMStatus TextToolClick(ItemPointMessage& m) {
  Handle list = ComGetComponentList(m.header.target, false);
  const UInt32 n = ListCount(list);
  ObjectID target = 0;
  for (UInt32 i = 0; i < n && target == 0; ++i) {
    const ObjectID part = ListAt(list, i);
    if (HitPart(part, m.point) != kHitNothing && AskPointByte(part, kItemAcceptsText, m.point)) target = part;
  }
  if (list != nullptr) DisposeHandle(list);
  // If no part under the point takes text, the click has no effect and the selection stays as it
  // was.
  if (target == 0) return kOMDone;
  Handle selected = CopyOfSelected(m.header.target);
  const UInt32 count = ListCount(selected);
  for (UInt32 i = 0; i < count; ++i) {
    const ObjectID part = ListAt(selected, i);
    if (part == target) continue;
    OMSendSimpleMsg(part, kItemHideForText);
    FlipHandles(part);
    // Removes from the live list while the loop walks the copy; walking the live list would skip
    // the entry that slides into the freed place.
    ListRemove(SelectedOf(m.header.target), part);
  }
  if (selected != nullptr) DisposeHandle(selected);
  Handle own = SelectedOf(m.header.target);
  if (!ListContains(own, target)) {
    ListAppend(&own, target);
    CompositeRecord* c = CompositeOf(m.header.data);
    // ListAppend creates the handle when there was none, so the result must be stored back in the
    // record or the new list would be lost.
    if (c != nullptr) c->selected = own;
  }
  return OMForwardMessage(&m.header, target);
}

// Selecting a composite means selecting its innard, if it has one. If the innard alone is already
// selected nothing happens; any other selection is dropped first, so the innard ends up as the
// only selected part.
OMStatus Select(OMMessage* message) {
  const ObjectID self = message->target;
  const ObjectID innard = ComGetInnard(self);
  if (OwnFlag(self)) {
    Handle list = SelectedOf(self);
    if (innard != 0 && ListCount(list) == 1 && ListAt(list, 0) == innard) return kOMDone;
    OMStatus status = OMSendSimpleMsg(self, kItemDeselect);
    if (status != kOMDone) return status;
  }
  if (innard != 0) {
    Handle list = SelectedOf(self);
    // Listed before the message is forwarded, so that when the innard reports its selection
    // PartSelected finds it in the list and returns early.
    if (!ListContains(list, innard)) {
      if (!ListAppend(&list, innard)) return memFullErr;
      CompositeRecord* c = CompositeOf(message->data);
      if (c != nullptr) c->selected = list;
    }
    OMStatus status = OMForwardMessage(message, innard);
    if (status != kOMDone) return status;
  }
  if (!OwnFlag(self) && OMImChanging(self, kChangeKindEdit) == kOMDone) {
    // With an innard, the message forwarded above leaves the handles to it. Without one the
    // composite shows handles of its own.
    if (innard == 0) FlipHandles(self);
    SetOwnFlag(self, true);
  }
  return SendPart(OwnerOf(self), kItemPartSelected, self);
}

/* While a marquee is merged, the notices its parts send back (1457) are
   checked against a set of the merged list instead of a scan of it, so a
   marquee over n parts costs O(n), not O(n^2). */
struct MergeScope {
  ObjectID composite;
  // Borrowed from the stack of SelectByRect, so it is valid only while that function is forwarding
  // the click.
  const std::unordered_set<ObjectID>* members;
};
// Null outside a merge. SelectByRect sets it around its forwarding loop and puts the former value
// back afterwards, because a part can itself be a composite that runs its own merge inside.
MergeScope* gMerge = nullptr;

bool ListedAsSelected(ObjectID self, ObjectID part) {
  // The set answers only for the composite being merged; any other composite that gets a notice
  // meanwhile scans its own list.
  if (gMerge != nullptr && gMerge->composite == self) return gMerge->members->count(part) != 0;
  return ListContains(SelectedOf(self), part);
}

OMStatus PartSelected(ItemIdsMessage& m) {
  const ObjectID self = m.header.target;
  const ObjectID part = m.first;
  // Besides an empty id and the composite itself, this drops parts already listed. Without that
  // test a part would be entered twice and the notices to the owner would be sent again.
  if (part == 0 || part == self || ListedAsSelected(self, part)) return kOMDone;
  if (OMImChanging(self, kChangeKindEdit) != kOMDone) return kOMDone;
  Handle list = SelectedOf(self);
  const bool grown = ListAppend(&list, part);
  CompositeRecord* c = CompositeOf(m.header.data);
  if (c != nullptr) c->selected = list;
  SetOwnFlag(self, true);
  const ObjectID owner = OwnerOf(self);
  OMSendSimpleMsg(owner, kItemSelectionChanged);
  ViewItemRecord* r = ItemOf(OMGetObjectData(self));
  // The notice climbs through nested composites one owner at a time and stops where the owner is
  // the view itself.
  if (r != nullptr && owner != r->view) SendPart(owner, kItemPartSelected, self);
  return grown ? kOMDone : OMStatus(memFullErr);
}

OMStatus SelectAll(OMMessage* message) {
  const ObjectID self = message->target;
  Handle list = ComGetComponentList(self, false);
  // A null list, as NoParts answers, means there is nothing to select and leaves the message
  // unhandled.
  if (list == nullptr) return kOMNotHandled;
  if (OMImChanging(self, kChangeKindEdit) != kOMDone) {
    DisposeHandle(list);
    return kOMDone;
  }
  // The record takes ownership of the list below and may dispose of it when the selection changes,
  // so the forwarding needs a copy of its own. As the list is in place before the parts are told,
  // their notices find them already listed.
  Handle forward = list;
  if (HandToHand(&forward) != noErr) forward = nullptr;
  SetSelected(self, list);
  SetOwnFlag(self, true);
  const ObjectID owner = OwnerOf(self);
  OMSendSimpleMsg(owner, kItemSelectionChanged);
  SendPart(owner, kItemPartSelected, self);
  ForwardToList(forward, message);
  if (forward != nullptr) DisposeHandle(forward);
  return kOMDone;
}

Handle HandleOf(const std::vector<ObjectID>& ids) {
  // An empty vector becomes null, not a handle of size 0, in keeping with how SetSelected stores
  // an empty selection.
  if (ids.empty()) return nullptr;
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (h != nullptr) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

std::vector<ObjectID> VectorOf(Handle h) {
  std::vector<ObjectID> ids(ListCount(h));
  if (!ids.empty()) std::memcpy(ids.data(), *h, ids.size() * sizeof(ObjectID));
  return ids;
}

/* Click or marquee inside the composite, merged into the selected parts by
   the toggle rule. */
OMStatus SelectByRect(ItemRectMessage& m) {
  const ObjectID self = m.header.target;
  PenState pen;
  GetPenState(&pen);
  // Handles are drawn by inverting, so drawing them a second time erases them. The caller's pen
  // state is put back on both ways out of this function.
  PenMode(patXor);
  const bool wasSelected = OwnFlag(self);
  const Point a{m.rect.top, m.rect.left};
  // A rect without width and height is a click; anything else is a marquee.
  const bool click = m.rect.top == m.rect.bottom && m.rect.left == m.rect.right;
  const bool toggle = m.flag != 0;
  std::vector<ObjectID> working = VectorOf(SelectedOf(self));
  std::unordered_set<ObjectID> inWorking(working.begin(), working.end());
  std::vector<ObjectID> collected;
  std::unordered_set<ObjectID> inCollected;
  Handle all = ComGetComponentList(self, false);
  const std::vector<ObjectID> parts = VectorOf(all);
  if (all != nullptr) DisposeHandle(all);
  // The selected parts are tried before the full list, so where parts overlap a click stays with
  // the one already selected, even if another lies in front of it.
  const std::vector<ObjectID>* lists[2] = {&working, &parts};
  for (const std::vector<ObjectID>* list : lists) {
    for (ObjectID part : *list) {
      // A click takes one part only. The break leaves the inner loop, and the same test ends the
      // second list at its first entry.
      if (click && !collected.empty()) break;
      // A selected part occurs in both lists; this keeps it from being collected twice, which
      // would matter when the toggle rule is applied and the click is forwarded.
      if (inCollected.count(part) != 0) continue;
      bool hit = false;
      if (click) {
        hit = HitPart(part, a) != kHitNothing;
      } else {
        ItemRectMessage ask{};
        ask.header.target = part;
        ask.header.code = kItemEnclosedBy;
        ask.rect = m.rect;
        hit = OMSendMessage(&ask.header) == kOMDone && ask.flag != 0;
      }
      if (hit) {
        collected.push_back(part);
        inCollected.insert(part);
      }
    }
  }
  if (click && collected.empty()) {
    const ObjectID innard = ComGetInnard(self);
    // A click that hits no part counts as one on the innard, if there is one.
    if (innard != 0) collected.push_back(innard), inCollected.insert(innard);
  }
  if (click && collected.empty()) {
    if (wasSelected) FlipHandles(self);
    /* The parts leave the selection with the list, so that no part keeps
       its flag and handles while its owner no longer lists it. */
    for (ObjectID part : working) {
      // The list may name a part that has since been disposed of, so the id is checked before a
      // message is sent to it.
      if (OMValidObjectID(part)) OMSendSimpleMsg(part, kItemDeselect);
    }
    SetSelected(self, nullptr);
    const bool nowSet = !(toggle && wasSelected);
    SetOwnFlag(self, nowSet);
    if (nowSet) FlipHandles(self);
  } else if (click && !toggle && collected.size() == 1 && inWorking.count(collected[0]) != 0) {
    // A plain click on a part already selected leaves the other selected parts as they are, and
    // changed = 0 reports that nothing happened.
    SetPenState(&pen);
    m.changed = 0;
    return kOMDone;
  } else {
    std::unordered_set<ObjectID> removed;
    // Say parts 1 and 2 are selected and the marquee collects 2 and 3. With toggle, 3 is added and
    // 2 is removed, leaving 1 and 3. Without it, 3 is added and 1 is deselected, leaving 2 and 3.
    for (ObjectID part : collected) {
      if (inWorking.count(part) == 0) {
        working.push_back(part);
        inWorking.insert(part);
      } else if (toggle) {
        removed.insert(part);
      }
    }
    if (!toggle) {
      // Walks a copy, because a part told to deselect may report back and thereby change the live
      // list.
      for (ObjectID part : VectorOf(SelectedOf(self))) {
        if (inCollected.count(part) != 0) continue;
        OMSendSimpleMsg(part, kItemDeselect);
        removed.insert(part);
      }
    }
    std::vector<ObjectID> merged;
    merged.reserve(working.size());
    // Removal happens in one pass at the end, so the remaining parts keep their order and new ones
    // follow in the order they were collected.
    for (ObjectID part : working) {
      if (removed.count(part) == 0) merged.push_back(part);
    }
    const std::unordered_set<ObjectID> members(merged.begin(), merged.end());
    // The merged list is stored before the click is forwarded. If the change is refused, the old
    // list stays.
    if (OMImChanging(self, kChangeKindEdit) == kOMDone) SetSelected(self, HandleOf(merged));
    OMSendSimpleMsg(OwnerOf(self), kItemSelectionChanged);
    // A subclass can answer 0 to keep the click from its parts; this class answers 1.
    if (AskByte(self, kComForwardClicks)) {
      MergeScope scope{self, &members};
      MergeScope* outer = gMerge;
      gMerge = &scope;
      for (ObjectID part : collected) OMForwardMessage(&m.header, part);
      gMerge = outer;
    }
  }
  const bool selected = ListCount(SelectedOf(self)) > 0;
  SetOwnFlag(self, selected);
  SendPart(OwnerOf(self), selected ? kItemPartSelected : kItemPartLeft, self);
  m.changed = 1;
  SetPenState(&pen);
  return kOMDone;
}

OMStatus ClearSelectedFlag(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  Handle list = SelectedOf(message->target);
  // The list must still exist here, because the message reaches nested parts through it; it is
  // dropped on the next line.
  ForwardToList(list, message);
  SetSelected(message->target, nullptr);
  return status;
}

OMStatus Deselect(OMMessage* message) {
  const ObjectID self = message->target;
  if (!OwnFlag(self) || OMImChanging(self, kChangeKindEdit) != kOMDone) return kOMDone;
  // The copy keeps the walk steady while deselected parts send notices that may shorten the live
  // list. Flag and list are cleared only after the parts have been told.
  Handle list = CopyOfSelected(self);
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (OMValidObjectID(ListAt(list, i))) OMSendSimpleMsg(ListAt(list, i), kItemDeselect);
  }
  if (list != nullptr) DisposeHandle(list);
  SetOwnFlag(self, false);
  SetSelected(self, nullptr);
  return kOMDone;
}

OMStatus Options(ItemByteMessage& m) {
  Handle list = CopyOfSelected(m.header.target);
  const UInt32 n = ListCount(list);
  bool handled = false;
  for (UInt32 i = 0; i < n && !handled; ++i) {
    const ObjectID part = ListAt(list, i);
    // The first selected part that has options takes the message, and later ones are not asked. If
    // none has any, the composite asks itself through kComOwnOptions, which a subclass can answer;
    // otherwise the value stays 0.
    if (!AskByte(part, kItemHasOptions)) continue;
    handled = true;
    OMForwardMessage(&m.header, part);
  }
  if (list != nullptr) DisposeHandle(list);
  if (handled) return kOMDone;
  ItemByteMessage own{};
  own.header.target = m.header.target;
  own.header.code = kComOwnOptions;
  OMSendMessage(&own.header);
  m.value = own.value;
  return kOMDone;
}

/* The union of the parts' extents, leaving out empty and parked parts. */
OMStatus ComputeExtent(OMMessage* message) {
  const ObjectID self = message->target;
  ViewItemRecord* r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  Rect u = r->bounds;
  bool placeholder = true;
  const Rect extra = AskRect(self, kComExtraArea);
  if (!EmptyRect(&extra)) {
    u = extra;
    placeholder = false;
  }
  Handle list = ComGetComponentList(self, false);
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    const Rect e = AskRect(ListAt(list, i), kItemGetExtent2);
    if (EmptyRect(&e)) continue;
    const SInt16 centreV = SInt16((e.top + e.bottom) / 2);
    const SInt16 centreH = SInt16((e.left + e.right) / 2);
    // A part counts by its centre: one from top -60 to bottom -10 has its centre at -35, above
    // -25, and is left out, while one from -30 to 10 has it at -10 and is kept.
    if (centreV < kParkedAbove || centreH < kParkedLeftOf) continue;
    if (placeholder) u = e;
    else UnionRect(&u, &e, &u);
    placeholder = false;
  }
  if (list != nullptr) DisposeHandle(list);
  const ObjectID innard = ComGetInnard(self);
  // With an innard the bounds are the innard's own rect, and the extent still covers all counted
  // parts. Otherwise the bounds are the union itself, without the margin.
  const Rect bounds = innard != 0 ? AskRect(innard, kItemGetBounds) : u;
  r = ItemOf(message->data);
  if (r == nullptr) return nilHandleErr;
  r->bounds = bounds;
  r->extent = u;
  InsetRect(&r->extent, -kExtentMargin, -kExtentMargin);
  r->extentValid = 1;
  // The view receives a copy, so whatever it does to the rect cannot alter the extent just stored.
  Rect extent = r->extent;
  nbitemview::ViewFitRectInDrawingArea(nbitemview::GetViewPtrFromId(r->view), &extent);
  return kOMDone;
}

OMStatus Drag(ItemClickMessage& m) {
  const ObjectID self = m.header.target;
  // A given outline means that an enclosing drag has already chosen what to move, so the composite
  // is dragged as one plain item.
  if (m.outlineGiven != 0) return OMInheritMessage(&m.header);
  UInt32 hit = kHitNothing;
  const ObjectID under = ComFindItemAtPoint(self, m.point, &hit);
  if (under != 0 && hit == kHitInside) {
    ItemClickMessage ask{};
    ask.header.target = under;
    ask.header.code = kItemHandlesMouse;
    ask.point = m.point;
    ask.optionKey = m.optionKey;
    ask.commandKey = m.commandKey;
    // A part that handles the mouse itself says so through outlineGiven; the click is then
    // finished and no drag begins.
    if (OMSendMessage(&ask.header) == kOMDone && ask.outlineGiven != 0) return kOMDone;
  }
  // The subclass decides what a drag moves. The value starts at 0, kDragNothing, so without an
  // answer the switch ends in its default and nothing is dragged.
  ItemWordMessage choice{};
  choice.header.target = self;
  choice.header.code = kComDragChoice;
  OMSendMessage(&choice.header);
  switch (UInt32(choice.value)) {
    case kDragSelectedParts: {
      Handle selected = CopyOfSelected(self);
      const UInt32 n = ListCount(selected);
      if (n == 0 || under == 0) {
        if (selected != nullptr) DisposeHandle(selected);
        return OMInheritMessage(&m.header);
      }
      ItemClickMessage part = m;
      ItemPointMessage handle{};
      handle.header.target = under;
      handle.header.code = kItemHandleAt;
      handle.point = m.point;
      const bool onHandle = OMSendMessage(&handle.header) == kOMDone && handle.found != 0;
      // A click on a handle of the part resizes it, and any other click drags it; the handle's
      // number travels with the message.
      part.header.code = onHandle ? kItemResize : kItemDrag;
      part.handle = handle.value;
      if (n >= 2) {
        part.outlineGiven = 1;
        // With two or more parts selected, the outline shown is the union of their bounds,
        // although a single part tracks the mouse.
        part.outline = AskRect(ListAt(selected, 0), kItemGetBounds);
        for (UInt32 i = 1; i < n; ++i) {
          const Rect b = AskRect(ListAt(selected, i), kItemGetBounds);
          UnionRect(&part.outline, &b, &part.outline);
        }
      }
      OMForwardMessage(&part.header, under);
      if (part.changed != 0) {
        ViewItemRecord* r = ItemOf(OMGetObjectData(self));
        // The mapping found by that one part is applied to all selected parts together, after
        // which the composite's extent is out of date.
        ViewMoveItemsInTransaction(r == nullptr ? 0 : r->view, n, selected, &part.mapping);
        OMSendSimpleMsg(self, kItemInvalidateExtent);
      }
      DisposeHandle(selected);
      // The parts have been moved already, so the caller is told not to apply a mapping to the
      // composite as well.
      m.changed = 0;
      return kOMDone;
    }
    case kDragOther: {
      /* The subclass drags its part with the click itself. */
      ItemClickMessage other = m;
      other.header.code = kComDragOther;
      OMForwardMessage(&other.header, self);
      m.changed = other.changed;
      return OMSendSimpleMsg(self, kItemInvalidateExtent);
    }
    case kDragContents: {
      EnsureExtent(self);
      ViewItemRecord* r = ItemOf(m.header.data);
      if (r == nullptr) return nilHandleErr;
      ItemClickMessage contents = m;
      contents.outlineGiven = 1;
      contents.outline = r->extent;
      // The extent has a margin of 3, so taking off 2 leaves the outline one pixel outside the
      // parts.
      InsetRect(&contents.outline, 2, 2);
      const Rect bounds = r->bounds;
      OMStatus status = ItemDrag(contents);
      m.changed = contents.changed;
      if (m.changed != 0) {
        /* The plain drag answers the displacement as a mapping of the
           item's bounds, whatever outline it showed: a graph's bounds
           (its plot frame) lie well inside its extent, so the distance is
           taken between the mapping's own rects. */
        Rect moved = bounds;
        OffsetRect(&moved, SInt16(contents.mapping.destination.left - contents.mapping.source.left),
                   SInt16(contents.mapping.destination.top - contents.mapping.source.top));
        MappingInit(&m.mapping, &bounds, &moved);
      }
      return status;
    }
    default: return kOMDone;
  }
}

// Lists each selected part followed by what it has selected inside itself. If 5 and 8 are selected
// and 5 answers 6 and 7, the result is 5, 6, 7, 8. The caller owns the handle; on failure it is
// null and the count is 0.
OMStatus Collect(ItemCollectMessage& m) {
  Handle list = CopyOfSelected(m.header.target);
  const UInt32 n = ListCount(list);
  Handle result = nullptr;
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) {
    const ObjectID part = ListAt(list, i);
    if (!ListAppend(&result, part)) status = memFullErr;
    ItemCollectMessage ask{};
    ask.header.target = part;
    ask.header.code = kItemCollectSelected;
    if (status == kOMDone && OMSendMessage(&ask.header) == kOMDone) {
      for (UInt32 k = 0; k < ask.count && status == kOMDone; ++k) {
        if (!ListAppend(&result, ListAt(ask.ids, k))) status = memFullErr;
      }
      // A part marks with isNew a list made for this question, and only such a list may be
      // disposed of here.
      if (ask.isNew != 0 && ask.ids != nullptr) DisposeHandle(ask.ids);
    }
  }
  if (list != nullptr) DisposeHandle(list);
  if (status != kOMDone) {
    if (result != nullptr) DisposeHandle(result);
    result = nullptr;
  }
  m.count = ListCount(result);
  m.ids = result;
  m.isNew = 1;
  return status;
}

OMStatus Word(ItemWordMessage& m) {
  const ObjectID self = m.header.target;
  Handle selected = SelectedOf(self);
  switch (m.header.code) {
    // The value carries a handle as a number. It is a copy, so the caller must dispose of it; it
    // is 0 when there is no list.
    case kComSelectedCopy: m.value = reinterpret_cast<uintptr_t>(CopyOfSelected(self)); break;
    case kComHasSelected: m.value = ListCount(selected) > 0 ? 1 : 0; break;
    case kComPartCount: {
      Handle list = ComGetComponentList(self, false);
      m.value = ListCount(list);
      if (list != nullptr) DisposeHandle(list);
      break;
    }
    case kComFirstSelected: m.value = ListCount(selected) == 0 ? 0 : ListAt(selected, 0); break;
    case kComLastSelected:
      m.value = ListCount(selected) == 0 ? 0 : ListAt(selected, ListCount(selected) - 1);
      break;
    case kComSelectedCount: m.value = ListCount(selected); break;
    // kComInnard ends here too: a composite has no innard unless its subclass answers the message.
    default: m.value = 0; break;
  }
  return kOMDone;
}

OMStatus IsSelectedPart(ComPartMessage& m) {
  m.answer = ListContains(SelectedOf(m.header.target), m.part) ? 1 : 0;
  return kOMDone;
}

// Drops the list alone. Unlike Deselect it sends the parts no message and leaves the composite's
// own flag as it is.
OMStatus ForgetSelection(OMMessage* message) {
  if (OMImChanging(message->target, kChangeKindEdit) != kOMDone) return kOMDone;
  SetSelected(message->target, nullptr);
  return kOMDone;
}

OMStatus MayDelete(ComPartMessage& m) {
  // The innard may not be deleted. DeletePart does not ask this question itself, so its callers
  // have to.
  m.answer = m.part != ComGetInnard(m.header.target) ? 1 : 0;
  return kOMDone;
}

OMStatus DeletePart(ComPartMessage& m) {
  if (m.part == 0) return kOMNotHandled;
  OMStatus status = OMImChanging(m.header.target, kChangeKindEdit);
  if (status != kOMDone) return status;
  // The part leaves the selection and has its area invalidated while it still exists; after the
  // disposal neither message could reach it.
  CompositeDeselectPart(m.header.target, m.part);
  OMSendSimpleMsg(m.part, kItemInvalidate);
  // The disposal takes the address of an id, so it is given a local one and the message keeps its
  // own.
  ObjectID part = m.part;
  OMDisposeObject(&part);
  return kOMDone;
}

/* Forward walks read the count again before every call and do not step
   past an entry the callback removed, so the entry that slid into its
   place is not skipped. */
OMStatus Walk(ComWalkMessage& m) {
  const ObjectID self = m.header.target;
  // The list of selected parts knows nothing of hidden ones, so asking for both is refused.
  if (m.ownList != 0 && m.includeHidden != 0) return kOMUsageError;
  Handle owned = nullptr;
  if (m.ownList == 0) {
    owned = ComGetComponentList(self, m.includeHidden != 0);
    if (owned == nullptr) return nilHandleErr;
  } else if (SelectedOf(self) == nullptr) {
    return nilHandleErr;
  }
  // Looked up anew on each use: a callback may change the selection, and SetSelected can replace
  // the handle altogether.
  auto list = [&]() { return m.ownList == 0 ? owned : SelectedOf(self); };
  OMStatus answer = kOMDone;
  if (m.backwards == 0) {
    UInt32 i = 0;
    while (i < ListCount(list())) {
      const ObjectID part = ListAt(list(), i);
      const SInt16 r = m.callback(part, m.data);
      if (m.stopAtNonZero != 0 && r != 0) {
        answer = r;
        break;
      }
      // With 4, 5, 6 listed, a callback that removes 5 at index 1 leaves 6 there; as 6 is not 5,
      // the index stays and 6 comes next.
      if (i < ListCount(list()) && ListAt(list(), i) == part) ++i;
    }
  } else {
    for (UInt32 i = ListCount(list()); i > 0; --i) {
      // If callbacks have shortened the list below this index, the walk counts down until it meets
      // an entry that exists.
      if (i > ListCount(list())) continue;
      const SInt16 r = m.callback(ListAt(list(), i - 1), m.data);
      if (m.stopAtNonZero != 0 && r != 0) {
        answer = r;
        break;
      }
    }
  }
  if (owned != nullptr) DisposeHandle(owned);
  return answer;
}

OMStatus NoParts(ComPartListMessage& m) {
  // The class itself knows no parts, so a subclass has to answer with a new handle, which the
  // asker disposes of. With null, Walk returns nilHandleErr and SelectAll leaves its message
  // unhandled.
  m.list = nullptr;
  return kOMDone;
}

}  // namespace

extern "C" OMStatus TComposite(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMItemAcknowledge:
    case kOMObjectAcknowledge:
    // From here to kComPlaceParts these are openings for subclasses, which the class sends to
    // itself or leaves to others; answering kOMDone makes them do nothing by default.
    case kComDrawOver:
    case kComOwnOptions:
    case kComDragOther:
    case kComPlaceParts: return kOMDone;
    case kOMInitializeData: return Initialise(message);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemSetView: return SetView(message);
    case kItemHitTest: return HitTest(OMArgs<ItemPointMessage>(message));
    case kItemEnclosedBy: return AnyPartEnclosed(OMArgs<ItemRectMessage>(message));
    case kItemEditHasText:
    case kItemIsEditingText: return AnySelectedSays(OMArgs<ItemByteMessage>(message));
    case kItemBalloonHelp: return BalloonHelp(OMArgs<ItemBalloonMessage>(message));
    case kItemAcceptsText:
    case kItemCursor: return PartAtPointSays(OMArgs<ItemPointMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetFlags:
    case kItemClearFlags: return SetOrClearFlags(OMArgs<ItemByteMessage>(message));
    case kItemPartDeselected:
    case kItemPartLeft: return PartLeft(OMArgs<ItemIdsMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemDrawHandles:
    case kItemInvalidateHandles:
    case kItemIdle:
    case kItemKey:
    case kItemBeginEditing:
    case kItemHideForText:
    case kItemUpdateEditMenu:
    case kItemSelectAllText:
    case kItemPaste: return ForwardToSelected(message);
    case kItemMapByUser:
    case kItemMapByContainer: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemNudge: return Nudge(OMArgs<ItemMappingMessage>(message));
    case kItemTextToolClick: return TextToolClick(OMArgs<ItemPointMessage>(message));
    case kItemSelect: return Select(message);
    case kItemSelectByRect: return SelectByRect(OMArgs<ItemRectMessage>(message));
    case kItemClearSelectedFlag: return ClearSelectedFlag(message);
    case kItemDeselect: return Deselect(message);
    case kItemOptions: return Options(OMArgs<ItemByteMessage>(message));
    // Sent as a new message to the same object, so a subclass that handles kItemOptions gets it
    // first.
    case kItemOptionsAgain: return OMSendSimpleMsg(message->target, kItemOptions);
    case kItemClear:
    case kItemCut:
    case kItemCopy:
    case kItemDuplicate: return ComEditParts(OMArgs<ItemWordMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kItemDrag: return Drag(OMArgs<ItemClickMessage>(message));
    case kItemSelectAll: return SelectAll(message);
    case kItemCollectSelected: return Collect(OMArgs<ItemCollectMessage>(message));
    case kComSelectedCopy:
    case kComHasSelected:
    case kComPartCount:
    case kComFirstSelected:
    case kComLastSelected:
    case kComSelectedCount:
    case kComInnard: return Word(OMArgs<ItemWordMessage>(message));
    case kItemPartSelected: return PartSelected(OMArgs<ItemIdsMessage>(message));
    case kComPartList: return NoParts(OMArgs<ComPartListMessage>(message));
    case kComIsSelected: return IsSelectedPart(OMArgs<ComPartMessage>(message));
    case kComForgetSelection: return ForgetSelection(message);
    case kComMayDelete: return MayDelete(OMArgs<ComPartMessage>(message));
    case kComDeletePart: return DeletePart(OMArgs<ComPartMessage>(message));
    case kComAnswersNo: OMArgs<ComPartMessage>(message).answer = 0; return kOMDone;
    case kComRefused: return kOMNotHandled;
    case kComPartBalloon: return PartBalloon(OMArgs<ItemBalloonMessage>(message));
    // An empty rect tells ComputeExtent that there is nothing to cover beyond the parts.
    case kComExtraArea: OMArgs<ItemRectMessage>(message).rect = Rect{0, 0, 0, 0}; return kOMDone;
    case kComForwardClicks: OMArgs<ItemByteMessage>(message).value = 1; return kOMDone;
    case kComWalk: return Walk(OMArgs<ComWalkMessage>(message));
    default: return OMInheritMessage(message);
  }
}
