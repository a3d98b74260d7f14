/*
** TComposite (class 97): an item made of parts the user selects one by one
** (display objects, legends, the page composite of a view). It keeps only
** the list of parts selected now; every subclass answers 1500 with its full
** part list, front first (the first entry is drawn last and hit first).
**
** Selection forms a chain: a composite is selected exactly when one of its
** parts is, and then its owner holds it in its own list. Every change of
** the selected-parts list is announced, so undo restores it with the item.
*/
#include <cstring>

#include "draw/composite_internal.h"
#include "draw/item_support.h"
#include "draw/view_items_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_selections.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace nbdraw {

UInt32 ListCount(Handle list) {
  return list == nullptr || *list == nullptr ? 0 : UInt32(GetHandleSize(list) / Size(sizeof(ObjectID)));
}

ObjectID ListAt(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

bool ListContains(Handle list, ObjectID id) {
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (ListAt(list, i) == id) return true;
  }
  return false;
}

bool ListAppend(Handle* list, ObjectID id) {
  if (*list == nullptr) {
    *list = NewHandle(0);
    if (*list == nullptr) return false;
  }
  const UInt32 n = ListCount(*list);
  SetHandleSize(*list, Size(n + 1) * Size(sizeof(ObjectID)));
  if (MemError() != noErr) return false;
  reinterpret_cast<ObjectID*>(**list)[n] = id;
  return true;
}

bool ListRemove(Handle list, ObjectID id) {
  const UInt32 n = ListCount(list);
  for (UInt32 i = 0; i < n; ++i) {
    if (ListAt(list, i) != id) continue;
    auto* ids = reinterpret_cast<ObjectID*>(*list);
    std::memmove(ids + i, ids + i + 1, (n - i - 1) * sizeof(ObjectID));
    SetHandleSize(list, Size(n - 1) * Size(sizeof(ObjectID)));
    return true;
  }
  return false;
}

Handle SelectedOf(ObjectID composite) {
  CompositeRecord* c = CompositeOf(OMGetObjectData(composite));
  return c == nullptr ? nullptr : c->selected;
}

Handle CopyOfSelected(ObjectID composite) {
  Handle copy = SelectedOf(composite);
  if (copy == nullptr || HandToHand(&copy) != noErr) return nullptr;
  return copy;
}

void SetSelected(ObjectID composite, Handle list) {
  CompositeRecord* c = CompositeOf(OMGetObjectData(composite));
  if (c == nullptr) {
    if (list != nullptr) DisposeHandle(list);
    return;
  }
  Handle old = c->selected;
  c->selected = list;
  if (old != nullptr && old != list) DisposeHandle(old);
}

ObjectID OwnerOf(ObjectID item) {
  ViewItemRecord* r = ItemOf(OMGetObjectData(item));
  return r == nullptr ? 0 : r->owner;
}

void SetOwnFlag(ObjectID item, bool selected) {
  ViewItemRecord* r = ItemOf(OMGetObjectData(item));
  if (r == nullptr) return;
  if (selected) r->flags |= kItemSelected;
  else r->flags &= UInt8(~kItemSelected);
}

bool OwnFlag(ObjectID item) {
  ViewItemRecord* r = ItemOf(OMGetObjectData(item));
  return r != nullptr && (r->flags & kItemSelected) != 0;
}

UInt32 HitPart(ObjectID item, Point p) {
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = kItemHitTest;
  m.point = p;
  return OMSendMessage(&m.header) == kOMDone ? m.value : kHitNothing;
}

bool AskPointByte(ObjectID item, SInt32 code, Point p) {
  ItemPointMessage m{};
  m.header.target = item;
  m.header.code = code;
  m.point = p;
  return OMSendMessage(&m.header) == kOMDone && UInt8(m.value) != 0;
}

bool AskByte(ObjectID item, SInt32 code) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

/* Forwards the record to each listed item in turn (a copy of the list, so
   an item that changes the selection does not disturb the walk). */
void ForwardToList(Handle list, OMMessage* message) {
  Handle copy = list;
  if (copy == nullptr || HandToHand(&copy) != noErr) return;
  const UInt32 n = ListCount(copy);
  for (UInt32 i = 0; i < n; ++i) OMForwardMessage(message, ListAt(copy, i));
  DisposeHandle(copy);
}

}  // namespace nbdraw

using namespace nbdraw;

extern "C" Handle ComGetComponentList(ObjectID composite, Boolean includeHidden) {
  ComPartListMessage m{};
  m.header.target = composite;
  m.header.code = kComPartList;
  m.includeHidden = includeHidden ? 1 : 0;
  if (OMSendMessage(&m.header) != kOMDone) {
    if (m.list != nullptr) DisposeHandle(m.list);
    return nullptr;
  }
  return m.list;
}

extern "C" OMStatus ComDeletePart(ObjectID composite, ObjectID part) {
  ComPartMessage m{};
  m.header.target = composite;
  m.header.code = kComDeletePart;
  m.part = part;
  return OMSendMessage(&m.header);
}

extern "C" OMStatus CompositeDeselectPart(ObjectID composite, ObjectID part) {
  Handle list = SelectedOf(composite);
  if (!ListContains(list, part)) return kOMDone;
  OMStatus status = OMImChanging(composite, kChangeKindEdit);
  if (status != kOMDone) return status;
  list = SelectedOf(composite);
  ListRemove(list, part);
  if (ListCount(list) == 0) {
    SetSelected(composite, nullptr);
    SetOwnFlag(composite, false);
    SendPart(OwnerOf(composite), kItemPartLeft, composite);
  }
  return kOMDone;
}

extern "C" OMStatus ComDoToEachComponent(ObjectID composite, Boolean includeHidden, ComWalkProc callback,
                                         void* data) {
  ComWalkMessage m{};
  m.header.target = composite;
  m.header.code = kComWalk;
  m.includeHidden = includeHidden ? 1 : 0;
  m.callback = callback;
  m.data = data;
  return OMSendMessage(&m.header);
}

extern "C" ObjectID ComGetInnard(ObjectID composite) {
  ItemWordMessage m{};
  m.header.target = composite;
  m.header.code = kComInnard;
  return OMSendMessage(&m.header) == kOMDone ? ObjectID(m.value) : 0;
}

extern "C" ObjectID ComFindItemAtPoint(ObjectID composite, Point point, UInt32* part) {
  Handle list = ComGetComponentList(composite, false);
  const UInt32 n = ListCount(list);
  ObjectID found = 0;
  UInt32 hit = kHitNothing;
  for (UInt32 i = 0; i < n && found == 0; ++i) {
    const ObjectID item = ListAt(list, i);
    hit = HitPart(item, point);
    if (hit != kHitNothing) found = item;
  }
  if (list != nullptr) DisposeHandle(list);
  if (part != nullptr) *part = found == 0 ? kHitNothing : hit;
  return found;
}
