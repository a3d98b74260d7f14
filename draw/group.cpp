/*
** TGroup: several items of a view that behave as one. The group is not a
** composite: it keeps no selection of its own parts, and a point hits it
** only where a member (or one of the group's own handles) is, so a click
** into the space between members falls through to what lies below.
**
** The group owns its member handle, never the members themselves, except
** when its contents are cleared (568) on deletion. Every change is
** announced first, so undo of Group, Ungroup or a move restores both the
** group and its members. The member list read from a stream is checked
** against the bytes the stream still holds before anything is allocated.
*/
#include <cstring>

#include "analysis.h"
#include "draw/draw_classes.h"
#include "draw/item_support.h"
#include "draw/view_items_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "view_groups.h"
#include "view_items_metafiles.h"

namespace {

using nbdraw::AskRect;
using nbdraw::ItemOf;
using nbdraw::kChangeKindEdit;
using nbdraw::RecordAs;

GroupRecord* GroupOf(Handle h) { return RecordAs<GroupRecord>(h); }

// Returns the group's live handle, not a copy: it still belongs to the record. Code that sends
// messages while walking the list uses MembersCopy instead.
Handle MembersOf(ObjectID group) {
  GroupRecord* g = GroupOf(OMGetObjectData(group));
  return g == nullptr ? nullptr : g->members;
}

// A nil handle and a handle whose block is gone both count as empty, so the loops below need no
// nil test of their own before they walk a list.
UInt32 Count(Handle list) { return list == nullptr || *list == nullptr ? 0 : IdListCount(list); }
// There is no range check: the caller must keep i below Count(list). The id is returned by value,
// so it stays good if the list's block moves later.
ObjectID At(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

/* A copy of the member list, so that a member's answer cannot change the
   list under a walk; nil when there are none. */
Handle MembersCopy(ObjectID group) {
  // HandToHand replaces the handle it is given with a duplicate, so the variable starts as the
  // group's own list and ends as the copy. Running out of memory also gives nil, which looks the
  // same as an empty group; Clone therefore compares the result with MembersOf. The caller
  // disposes the copy.
  Handle copy = MembersOf(group);
  if (copy == nullptr) return nullptr;
  if (HandToHand(&copy) != noErr) return nullptr;
  return copy;
}

/* Appends `n` ids to a list handle (made when nil); false without memory. */
bool AppendIds(Handle* list, const ObjectID* ids, UInt32 n) {
  if (n == 0) return true;
  const UInt32 had = Count(*list);
  const Size bytes = Size(had + n) * Size(sizeof(ObjectID));
  if (*list == nullptr) {
    *list = NewHandleClear(bytes);
    if (*list == nullptr) return false;
  } else {
    SetHandleSize(*list, bytes);
    if (MemError() != noErr) return false;
  }
  // The new ids go behind the old ones: with 2 ids in the list and 3 to add, the handle is sized
  // for 5 and the copy starts at index 2.
  std::memcpy(reinterpret_cast<ObjectID*>(**list) + had, ids, n * sizeof(ObjectID));
  return true;
}

// A member that fails or does not handle the message counts as a no, so callers cannot tell a
// refusal from an answer of 0.
bool AnswersByte(ObjectID item, SInt32 code) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

/* ---- Lifecycle ---- */

OMStatus Create(OMMessage* message) {
  // A caller may bring its own record, for instance one larger than GroupRecord; a record is
  // allocated, and on failure disposed, just when none was given.
  auto& m = OMArgs<OMCreateMessage>(message);
  const bool made = m.data == nullptr;
  if (made) {
    m.data = NewHandleClear(Size(sizeof(GroupRecord)));
    if (m.data == nullptr) return memFullErr;
  }
  /* The item's own part is initialised by its initialise message. */
  message->code = kOMInitializeData;
  // The same message is sent up under the initialise code so that the base class fills the item
  // part. The code is put back at once, because the caller still holds this message as a create.
  OMStatus status = OMInheritMessage(message);
  message->code = kOMCreate;
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
    return status;
  }
  if (GroupRecord* g = GroupOf(m.data)) g->members = nullptr;
  return status;
}

// The base class goes first; the member list is then set to nil without being disposed, so this
// message is meant for a record that does not own a list yet.
OMStatus Initialise(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status == kOMDone) {
    if (GroupRecord* g = GroupOf(OMArgs<OMCreateMessage>(message).data)) g->members = nullptr;
  }
  return status;
}

// Undoes a partly finished Clone. The handle was allocated cleared, so slots not reached yet are 0
// and are skipped: if the third of five copies fails, slots 0 and 1 are disposed and slots 2 to 4
// are passed over.
void DisposeCopies(Handle* copies) {
  if (*copies == nullptr) return;
  for (UInt32 i = Count(*copies); i > 0; --i) {
    ObjectID copy = At(*copies, i - 1);
    if (copy != 0 && OMValidObjectID(copy)) OMDisposeObject(&copy);
  }
  DisposeHandle(*copies);
  *copies = nullptr;
}

/* A member copied into `document`: analysis outputs (521 answers 1) become
   a metafile picture of themselves with the member's extent as bounds. */
ObjectID CopyOfMember(ObjectID member, ObjectID document) {
  if (!AnswersByte(member, kItemCopyAsPicture)) return OMCloneObject(member, document);
  ViewItemRecord* r = ItemOf(OMGetObjectData(member));
  if (r == nullptr) return 0;
  // Owner, view and extent are all taken from the original before the picture is made, since the
  // picture gets its owner and bounds from them.
  const ObjectID owner = r->owner;
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->view);
  const Rect extent = AskRect(member, kItemGetExtent2);
  ObjectID copy = ItemToMetafileItem(view, member, owner);
  if (copy == 0) return 0;
  ItemRectMessage bounds{};
  bounds.header.target = copy;
  bounds.header.code = kItemSetBounds;
  bounds.rect = extent;
  // A picture that lacks its bounds or its document is of no use to the clone, so either failure
  // disposes it and is reported as 0, which makes Clone give up as a whole.
  if (OMSendMessage(&bounds.header) != kOMDone || OMSetObjectDocument(copy, document) != kOMDone) {
    OMDisposeObject(&copy);
    return 0;
  }
  return copy;
}

/* Clone: all or nothing; the copies of the members land in the document of
   the new object. */
OMStatus Clone(OMCloneMessage& m) {
  bool made = false;
  if (m.newData == nullptr) {
    Handle copy = nullptr;
    if (NiceHandToHand(m.header.data, &copy) != noErr) return memFullErr;
    // The byte copy of the record still holds the source's member handle. Without this reset both
    // groups would own one list, and disposing either would free it under the other.
    if (GroupRecord* g = GroupOf(copy)) g->members = nullptr;
    m.newData = copy;
    made = true;
  }
  // Every failure after this point leaves through undo, which disposes the new record if it was
  // allocated here and leaves a record supplied by the caller alone.
  auto undo = [&](OMStatus status) {
    if (made) {
      DisposeHandle(m.newData);
      m.newData = nullptr;
    }
    return status;
  };
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return undo(status);
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  // Tells a failed copy of the list from a group without members: the source has a list but the
  // copy is nil. Going on would yield an empty clone and report success.
  if (MembersOf(m.header.target) != nullptr && members == nullptr) return undo(memFullErr);
  Handle copies = n == 0 ? nullptr : NewHandleClear(Size(n) * Size(sizeof(ObjectID)));
  if (n > 0 && copies == nullptr) {
    DisposeHandle(members);
    return undo(memFullErr);
  }
  // The document is asked of the new object and not of the source, so cloning into another
  // document takes the members along.
  const ObjectID document = OMGetObjectDocument(m.newObject);
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID copy = CopyOfMember(At(members, i), document);
    if (copy == 0) {
      DisposeHandle(members);
      DisposeCopies(&copies);
      return undo(memFullErr);
    }
    reinterpret_cast<ObjectID*>(*copies)[i] = copy;
  }
  if (members != nullptr) DisposeHandle(members);
  // The new record is looked up only now, because cloning the members allocates memory and a
  // pointer taken earlier could be stale. The list is attached once it is complete, so a failed
  // clone never shows half of it.
  GroupRecord* g = GroupOf(m.newData);
  if (g == nullptr) {
    DisposeCopies(&copies);
    return undo(nilHandleErr);
  }
  g->members = copies;
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  GroupRecord* g = GroupOf(message->data);
  if (g == nullptr) return kOMDone;
  const ObjectID view = g->item.view;
  if (view != 0 && OMValidObjectID(view)) {
    // The rect is copied to a local before the call, so the view is not handed an address inside a
    // handle's block that could move.
    const Rect extent = g->item.extent;
    nbitemview::ViewInvalRect(nbitemview::GetViewPtrFromId(view), &extent);
  }
  // Fetched again after the view call for the same reason. Just the list handle is freed here; the
  // member objects live on. After Ungroup or a clear the list is already nil, so it is not freed
  // twice.
  g = GroupOf(message->data);
  if (g->members != nullptr) DisposeHandle(g->members);
  DisposeHandle(message->data);
  return kOMDone;
}

// Stream order is the base item's data, then a fixed block that starts with the group tag and is
// otherwise zero, then the member list with its count. Unflatten reads in exactly this order, so
// the two must change together.
OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kGroupBlockSize] = {};
  nble::PutU32(block, kGroupBlockTag);
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  Handle members = MembersOf(m.header.target);
  return WriteObjectListToStream(m.header.target, Count(members), members, m.stream);
}

/* The member count is held to what the stream still holds (4 bytes each)
   before the list is allocated: a damaged count must not ask for
   gigabytes. */
OMStatus ReadMembers(ObjectID stream, Handle* members) {
  *members = nullptr;
  UInt32 n = 0;
  // The 4 is the size of one stored id, the unit in which the count is checked. A count of 0 is a
  // success and leaves the list nil.
  OMStatus status = ReadCountFromStream(stream, 4, &n);
  if (status != kOMDone || n == 0) return status;
  return ReadInObjectIndex(n, members, stream);
}

OMStatus Unflatten(UnflattenMessage& m) {
  bool made = false;
  // A record passed in is reused when it is usable; otherwise a cleared one is made, and `made`
  // records who must dispose it on failure.
  if (m.data == nullptr || !ValidHandle(m.data) || GroupOf(m.data) == nullptr) {
    m.data = NewHandleClear(Size(sizeof(GroupRecord)));
    if (m.data == nullptr) return memFullErr;
    made = true;
  }
  OMStatus status = OMInheritMessage(&m.header);
  UInt8 block[kGroupBlockSize];
  // Each step runs only if the one before succeeded, so the first error is the status returned and
  // nothing is read past it. A block with another tag is refused before the member count is
  // touched.
  if (status == kOMDone) status = DataStreamRead(m.stream, block, sizeof block);
  if (status == kOMDone && nble::GetU32(block) != kGroupBlockTag) status = kOMWrongRecordVersion;
  Handle members = nullptr;
  if (status == kOMDone) status = ReadMembers(m.stream, &members);
  if (status != kOMDone) {
    if (made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  }
  GroupRecord* g = GroupOf(m.data);
  // The old list is given up only after the whole new one was read, so a failed read into an
  // existing record leaves its member list as it was.
  if (g->members != nullptr) DisposeHandle(g->members);
  g->members = members;
  return kOMDone;
}

OMStatus Validate(OMValidateMessage& m) {
  // When the base class already found the item invalid, its verdict stands and the members are not
  // looked at.
  if (OMInheritMessage(&m.header) != kOMDone || m.valid == 0) return kOMNotHandled;
  Handle members = MembersOf(m.header.target);
  // The condition covers the whole expression before the question mark: a group without a list is
  // valid, and one with a list needs both a valid handle and valid ids throughout.
  m.valid = members == nullptr || (ValidHandle(members) && IdListAllValid(members)) ? 1 : 0;
  return kOMDone;
}

/* ---- Item messages ---- */

OMStatus PassOnThenForward(OMMessage* message) {
  // The group's own item part changes first and the members follow. If the base class does not
  // accept the message, no member sees it, so group and members do not drift apart.
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  Handle members = MembersCopy(message->target);
  if (members != nullptr) {
    IdListForwardMessage(members, message);
    DisposeHandle(members);
  }
  return kOMDone;
}

// Takes over the caller's handle without copying it, so the sender must not dispose it afterwards.
// The members' own owner fields are not touched here. Clearing extentValid marks the stored extent
// as out of date until ComputeExtent runs.
OMStatus TakeMembers(GroupMembersMessage& m) {
  GroupRecord* g = GroupOf(m.header.data);
  if (g == nullptr) return nilHandleErr;
  if (g->members != nullptr) DisposeHandle(g->members);
  g->members = m.members;
  g->item.extentValid = 0;
  return kOMDone;
}

OMStatus HitTest(ItemPointMessage& m) {
  m.value = kHitNothing;
  // The extent has to be current before it serves as a quick rejection: after TakeMembers or a
  // move it is marked invalid, and a test against the old one would miss members.
  nbdraw::EnsureExtent(m.header.target);
  GroupRecord* g = GroupOf(m.header.data);
  if (g == nullptr) return nilHandleErr;
  // Copied out now because the members are sent messages below, after which g may no longer point
  // at the record.
  const Rect bounds = g->item.bounds;
  if (PtInRect(m.point, &g->item.extent)) {
    Handle members = MembersCopy(m.header.target);
    const UInt32 n = Count(members);
    // Members are asked in list order and the first that reports a hit wins, its answer being
    // passed on unchanged. With the list front first, the frontmost member under the point is the
    // one found.
    for (UInt32 i = 0; i < n && m.value == kHitNothing; ++i) {
      ItemPointMessage ask{};
      ask.header.target = At(members, i);
      ask.header.code = kItemHitTest;
      ask.point = m.point;
      if (OMSendMessage(&ask.header) == kOMDone) m.value = ask.value;
    }
    if (members != nullptr) DisposeHandle(members);
    if (m.value != kHitNothing) return kOMDone;
  }
  // The group's handles come second, so a member lying under a handle takes the click. They are
  // tried even when the point is outside the extent.
  UInt32 handle = 0;
  if (nbdraw::HandleUnder(bounds, m.point, &handle)) m.value = kHitHandle;
  return kOMDone;
}

/* 525 and 565: 1 when some member answers 1 (565 stops at the first). */
OMStatus AnyMemberSays(ItemByteMessage& m) {
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  m.value = 0;
  for (UInt32 i = 0; i < n && m.value == 0; ++i) m.value = AnswersByte(At(members, i), m.header.code) ? 1 : 0;
  if (members != nullptr) DisposeHandle(members);
  return kOMDone;
}

// A nested group answers with its own sum, so the total counts through all levels: two plain
// members answering 1 each and an inner group answering 3 give 5. A member that does not answer
// adds nothing.
OMStatus SumOfMembers(ItemWordMessage& m) {
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  uintptr_t sum = 0;
  for (UInt32 i = 0; i < n; ++i) {
    ItemWordMessage ask{};
    ask.header.target = At(members, i);
    ask.header.code = m.header.code;
    if (OMSendMessage(&ask.header) == kOMDone) sum += UInt32(ask.value);
  }
  if (members != nullptr) DisposeHandle(members);
  m.value = sum;
  return kOMDone;
}

// A locked group refuses, and so does one without a record. The Ungroup command requires this
// answer from each selected item.
OMStatus CanUngroup(ItemByteMessage& m) {
  GroupRecord* g = GroupOf(m.header.data);
  m.value = g != nullptr && (g->item.flags & kItemLocked) == 0 ? 1 : 0;
  return kOMDone;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  Handle members = MembersCopy(m.header.target);
  if (members != nullptr && m.style != nullptr) {
    nbitemview::ViewGatherSelectionStyle(members, m.style);
    DisposeHandle(members);
  }
  return kOMDone;
}

// The base class is not asked: for drawing and for setting a style the group adds nothing here and
// the members do all the work.
OMStatus ForwardToMembers(OMMessage* message) {
  Handle members = MembersCopy(message->target);
  if (members != nullptr) {
    IdListForwardMessage(members, message);
    DisposeHandle(members);
  }
  return kOMDone;
}

OMStatus ClearContents(ItemWordMessage& m) {
  m.value = 0;
  GroupRecord* g = GroupOf(m.header.data);
  if (g == nullptr || g->members == nullptr) return kOMDone;
  // The change must be announced while the list is still in place, since that is the state undo
  // has to bring back. If the announcement is refused, nothing is cleared.
  if (OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  g = GroupOf(m.header.data);
  Handle members = g->members;
  // The record lets go of the list before the members are disposed, so that nothing asking the
  // group in the meantime finds ids of objects that are going away.
  g->members = nullptr;
  IdListDisposeAll(&members);
  return kOMDone;
}

OMStatus ComputeExtent(OMMessage* message) {
  Handle members = MembersCopy(message->target);
  const UInt32 n = Count(members);
  Rect extent{0, 0, 0, 0};
  bool any = false;
  for (UInt32 i = 0; i < n; ++i) {
    const Rect r = AskRect(At(members, i), kItemGetExtent2);
    // Empty extents are left out, and the first real one is taken as it is instead of being joined
    // to the zero rect, which would stretch the result to the origin. Members at (10,10,20,20) and
    // (30,40,50,60), as top, left, bottom, right, give (10,10,50,60).
    if (EmptyRect(&r)) continue;
    if (any) {
      UnionRect(&extent, &r, &extent);
    } else {
      extent = r;
      any = true;
    }
  }
  if (members != nullptr) DisposeHandle(members);
  GroupRecord* g = GroupOf(message->data);
  if (g == nullptr) return nilHandleErr;
  g->item.extent = extent;
  g->item.bounds = extent;
  // The bounds, on which the handles sit, differ from the extent by the handle inset on every
  // side. A group with nothing to show keeps zero rects, and the extent still counts as valid so
  // that it is not computed over and over.
  if (any) InsetRect(&g->item.bounds, kGroupHandleInset, kGroupHandleInset);
  g->item.extentValid = 1;
  return kOMDone;
}

OMStatus ApplyMapping(ItemMappingMessage& m) {
  // MappingMapRect maps rects for these two kinds alone and answers the empty rect for others,
  // which would otherwise be stored as the group's bounds.
  if (m.mapping.kind != 0 && m.mapping.kind != 4) return kOMDone;
  GroupRecord* g = GroupOf(m.header.data);
  if (g == nullptr) return nilHandleErr;
  const Rect bounds = g->item.bounds;
  const Rect mapped0 = MappingMapRect(&m.mapping, &bounds);
  // A mapping that flips an axis returns its edges swapped, and the point pair puts them in order
  // again. With source 0 to 100 and destination 100 to 0, the edges 10 and 30 map to 90 and 70 and
  // become 70 and 90.
  const Rect mapped = RectFromPointPair(Point{mapped0.top, mapped0.left}, Point{mapped0.bottom, mapped0.right});
  if (EqualRect(&mapped, &bounds)) {
    m.changed = 0;
    return kOMDone;
  }
  // Announced after the test for no movement, so a drag that ends where it began leaves no undo
  // step, and before the first write, so undo holds the old position.
  if (EmitViewItemMoveChange(m.header.target) != kOMDone) {
    m.changed = 0;
    return kOMDone;
  }
  // Invalidated twice: here for the area the group leaves, and again after the move for the area
  // it arrives in.
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  g = GroupOf(m.header.data);
  // The mapped bounds are provisional. Members round on their own, so the extent is marked invalid
  // and ComputeExtent later derives both rects from where the members really landed.
  g->item.bounds = mapped;
  g->item.extentValid = 0;
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  // Members get the user mapping code even when the group itself was mapped by its container; a
  // nested group handles both codes alike and passes the mapping further down.
  for (UInt32 i = 0; i < n; ++i) nbdraw::SendMapping(At(members, i), kItemMapByUser, m.mapping, nullptr);
  if (members != nullptr) DisposeHandle(members);
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  m.changed = 1;
  return kOMDone;
}

/* 1024: the members' sources gathered; duplicates stay. */
OMStatus Sources(DataSourceMessage& m) {
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  for (UInt32 i = 0; i < n; ++i) {
    DataSourceMessage ask{};
    ask.header.target = At(members, i);
    ask.header.code = m.header.code;
    ask.sourceClass = m.sourceClass;
    if (OMSendMessage(&ask.header) != kOMDone || ask.count <= 0) continue;
    // The first member with an answer is adopted whole, its list included, so a group with one
    // such member needs no copying. A single source is held in `source` without a list; several
    // are held in `sources`.
    if (m.count == 0) {
      m.count = ask.count;
      m.source = ask.source;
      m.sources = ask.sources;
      continue;
    }
    const ObjectID* theirs = ask.count == 1 ? &ask.source : reinterpret_cast<ObjectID*>(*ask.sources);
    bool grown = true;
    // Going from one source to several needs a list, so the single id moves into a new one first.
    // If one member answers A and the next answers B and C, the list becomes A, then A, B, C, with
    // a count of 3.
    if (m.sources == nullptr) {
      const ObjectID first = m.source;
      grown = AppendIds(&m.sources, &first, 1);
      if (grown) m.source = 0;
    }
    if (grown) grown = AppendIds(&m.sources, theirs, UInt32(ask.count));
    // The ids have been copied by now, so the member's own list is finished with.
    if (ask.count > 1 && ask.sources != nullptr) DisposeHandle(ask.sources);
    if (grown) {
      m.count = SInt16(m.count + ask.count);
    } else {
      if (m.sources != nullptr) DisposeHandle(m.sources);
      m.sources = nullptr;
      m.source = 0;
      m.count = 0;
    }
  }
  if (members != nullptr) DisposeHandle(members);
  return kOMDone;
}

/* 1755: the members' innards, one list the caller disposes. */
OMStatus Innards(ViewAnalysisDisplaysMessage& m) {
  m.count = 0;
  m.displays = nullptr;
  m.made = 1;
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) {
    ViewAnalysisDisplaysMessage ask{};
    ask.header.target = At(members, i);
    ask.header.code = m.header.code;
    ask.one = m.one;
    ask.selectedOnly = m.selectedOnly;
    // Members without displays, or that do not know the message, are passed over and do not end
    // the walk.
    if (OMSendMessage(&ask.header) != kOMDone || ask.count <= 0 || ask.displays == nullptr) continue;
    if (!AppendIds(&m.displays, reinterpret_cast<ObjectID*>(*ask.displays), UInt32(ask.count))) {
      if (m.displays != nullptr) DisposeHandle(m.displays);
      m.displays = nullptr;
      m.count = 0;
      status = memFullErr;
    } else {
      m.count = SInt16(m.count + ask.count);
    }
    // The member says through `made` whether its list was built for this question; a list it
    // merely lends must not be disposed here. This runs after a failed append too.
    if (ask.made != 0) DisposeHandle(ask.displays);
  }
  if (members != nullptr) DisposeHandle(members);
  return status;
}

/* 2225: the members leave the group (their owner becomes the group's) and
   the group is disposed; the caller gets the member handle. */
OMStatus Ungroup(GroupMembersMessage& m) {
  m.members = nullptr;
  const ObjectID self = m.header.target;
  if (OMImChanging(self, kChangeKindEdit) != kOMDone) return kOMDone;
  GroupRecord* g = GroupOf(m.header.data);
  if (g == nullptr) return nilHandleErr;
  // The handle moves to the caller and the record is emptied, because Dispose frees whatever list
  // the record still holds and the caller would be left with a dead handle.
  m.members = g->members;
  g->members = nullptr;
  // Read before any message goes out, since g may be stale afterwards and the record is gone once
  // the group is disposed.
  const ObjectID owner = g->item.owner;
  const UInt32 n = Count(m.members);
  for (UInt32 i = 0; i < n; ++i) {
    ItemIdsMessage set{};
    set.header.target = At(m.members, i);
    set.header.code = kItemSetOwner;
    set.first = owner;
    OMSendMessage(&set.header);
  }
  // Disposal wants the address of an id, so it gets a copy. It comes last, after the members have
  // their new owner, and m.header.data must not be used after it.
  ObjectID doomed = self;
  OMDisposeObject(&doomed);
  return kOMDone;
}

OMStatus SetDocument(ItemIdsMessage& m) {
  if (GroupOf(m.header.data) == nullptr) return kOMNotHandled;
  const ObjectID document = m.first;
  OMSetObjectDocument(m.header.target, document);
  Handle members = MembersCopy(m.header.target);
  const UInt32 n = Count(members);
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID member = At(members, i);
    // A nested group gets the message instead of a plain document change, so that it brings its
    // own members along; the recursion ends at members that are not groups.
    if (OMGetObjectClass(member) == kTGroupClass) {
      GroupSendMembers(member, document);
    } else {
      OMSetObjectDocument(member, document);
    }
  }
  if (members != nullptr) DisposeHandle(members);
  return kOMDone;
}

}  // namespace

// Sends the message handled by SetDocument, which moves the group object itself as well as its
// members.
extern "C" OMStatus GroupSendMembers(ObjectID group, ObjectID document) {
  ItemIdsMessage m{};
  m.header.target = group;
  m.header.code = kGroupSetDocument;
  m.first = document;
  return OMSendMessage(&m.header);
}

/* The group services' name for the same move. */
extern "C" OMStatus GroupSetDocument(ObjectID group, ObjectID document) { return GroupSendMembers(group, document); }

extern "C" OMStatus TGroup(OMMessage* message) {
  // Messages listed here without a call to the base class are answered by the group alone; a new
  // one that the item part must also see needs a handler that inherits, as PassOnThenForward does.
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kOMItemAcknowledge: return kOMDone;
    case kOMCreate: return Create(message);
    case kOMInitializeData: return Initialise(message);
    case kOMClone: return Clone(OMArgs<OMCloneMessage>(message));
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemSetOwner:
    case kItemSetView:
    case kItemSetFlags:
    case kItemClearFlags: return PassOnThenForward(message);
    case kItemTakeMembers: return TakeMembers(OMArgs<GroupMembersMessage>(message));
    case kItemHitTest: return HitTest(OMArgs<ItemPointMessage>(message));
    case kItemHasAnalysisOutput:
    case kItemOptions: return AnyMemberSays(OMArgs<ItemByteMessage>(message));
    case kViewSelectedObjectCount: return SumOfMembers(OMArgs<ItemWordMessage>(message));
    case kItemCanUngroup: return CanUngroup(OMArgs<ItemByteMessage>(message));
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle:
    case kItemDraw: return ForwardToMembers(message);
    case kItemMapByUser:
    case kItemMapByContainer: return ApplyMapping(OMArgs<ItemMappingMessage>(message));
    case kItemClear: return ClearContents(OMArgs<ItemWordMessage>(message));
    case kItemComputeExtent: return ComputeExtent(message);
    case kAnalysisDataSource: return Sources(OMArgs<DataSourceMessage>(message));
    case kViewAnalysisDisplays: return Innards(OMArgs<ViewAnalysisDisplaysMessage>(message));
    case kGroupUngroup: return Ungroup(OMArgs<GroupMembersMessage>(message));
    case kGroupSetDocument: return SetDocument(OMArgs<ItemIdsMessage>(message));
    // Whatever is not listed goes to the base class unchanged, and the members do not hear of it.
    default: return OMInheritMessage(message);
  }
}
