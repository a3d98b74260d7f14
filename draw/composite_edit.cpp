/*
** Clear, cut, copy and duplicate of a composite's selected parts (568,
** 569, 570, 572). Each part is offered the message first: a part such as a
** text may do the work itself and say so. Copies go to the clipboard as
** objects, or as metafile pictures for parts that are copied as pictures
** (tables, graphs, legends, axes).
*/
#include "app_shell.h"
#include "draw/composite_internal.h"
#include "draw/item_support.h"
#include "hints.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "om_changes.h"
#include "om_selections.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "view_items_metafiles.h"

namespace {

using namespace nbdraw;

constexpr SInt16 kCopyFailedList = 1109;
constexpr SInt16 kCopyFailedItem = 1;

void ShowCopyFailed() {
  Str255 text;
  GetIndString(text, kCopyFailedList, kCopyFailedItem);
  DisplayAlertHint(text[0], text + 1);
}

/* A copy of a part for the clipboard or a duplicate: a metafile picture at
   the top-left of its extent for parts copied as pictures, else a clone
   into `document`. */
ObjectID CopyOfPart(ObjectID self, ObjectID part, ObjectID document, ObjectID owner) {
  if (AskByte(part, kItemCopyAsPicture)) {
    ViewItemRecord* r = ItemOf(OMGetObjectData(self));
    ViewRecord* view = r == nullptr ? nullptr : nbitemview::GetViewPtrFromId(r->view);
    const Rect extent = AskRect(part, kItemGetExtent2);
    ObjectID copy = ItemToMetafileItem(view, part, owner);
    if (copy == 0) return 0;
    ItemPlaceMessage place{};
    place.header.target = copy;
    place.header.code = kItemPlaceByPoint;
    place.reference = 0;
    place.point = Point{extent.top, extent.left};
    OMSendMessage(&place.header);
    if (document == 0 && OMSetObjectDocument(copy, 0) != kOMDone) {
      OMDisposeObject(&copy);
      return 0;
    }
    return copy;
  }
  return OMCloneObject(part, document);
}

bool PartDidIt(ObjectID part, SInt32 code, uintptr_t* answer) {
  ItemWordMessage m{};
  m.header.target = part;
  m.header.code = code;
  const bool ok = OMSendMessage(&m.header) == kOMDone;
  if (answer != nullptr) *answer = ok ? m.value : 0;
  return ok && UInt8(m.value) != 0;
}

/* Hands the copies to the application clipboard, each attached to the
   clipboard object first. */
void HandToClipboard(ObjectID self, Handle copies) {
  const ObjectID clipboard = AppClipboardObject();
  const UInt32 n = ListCount(copies);
  for (UInt32 i = 0; i < n; ++i) {
    ItemIdsMessage view{};
    view.header.target = ListAt(copies, i);
    view.header.code = kItemSetView;
    view.first = clipboard;
    OMSendMessage(&view.header);
    view.header.code = kItemSetOwner;
    OMSendMessage(&view.header);
  }
  ViewItemRecord* r = ItemOf(OMGetObjectData(self));
  ViewRecord* view = r == nullptr ? nullptr : nbitemview::GetViewPtrFromId(r->view);
  AppendAppClipboardObjects(copies, view == nullptr ? 0 : view->pageComposite);
}

}  // namespace

namespace nbdraw {

OMStatus ComEditParts(ItemWordMessage& m) {
  const ObjectID self = m.header.target;
  const SInt32 code = m.header.code;
  Handle parts = CopyOfSelected(self);
  const UInt32 n = ListCount(parts);
  Handle copies = nullptr;
  Handle duplicates = nullptr;
  bool cleared = false;
  bool refused = false;
  bool partDidIt = false;
  bool failed = false;
  bool announced = false;
  for (UInt32 i = 0; i < n && !failed; ++i) {
    const ObjectID part = ListAt(parts, i);
    uintptr_t answer = 0;
    const bool handled = PartDidIt(part, code, &answer);
    if (code == kItemDuplicate) {
      Handle made = reinterpret_cast<Handle>(answer);
      if (made != nullptr) {
        for (UInt32 k = 0; k < ListCount(made) && !failed; ++k) failed = !ListAppend(&duplicates, ListAt(made, k));
        DisposeHandle(made);
        continue;
      }
      ViewItemRecord* r = ItemOf(OMGetObjectData(self));
      ViewRecord* view = r == nullptr ? nullptr : nbitemview::GetViewPtrFromId(r->view);
      const ObjectID owner = view == nullptr ? 0 : view->pageComposite;
      const ObjectID copy = CopyOfPart(self, part, OMGetObjectDocument(part), owner);
      failed = copy == 0 || !ListAppend(&duplicates, copy);
      continue;
    }
    if (handled) {
      partDidIt = true;
      continue;
    }
    if (code == kItemCut || code == kItemCopy) {
      const ObjectID copy = CopyOfPart(self, part, 0, 0);
      failed = copy == 0 || !ListAppend(&copies, copy);
      if (failed) break;
      if (code == kItemCopy) continue;
    }
    ComPartMessage may{};
    may.header.target = self;
    may.header.code = kComMayDelete;
    may.part = part;
    if (OMSendMessage(&may.header) != kOMDone || may.answer == 0) {
      refused = true;
      continue;
    }
    if (!announced) {
      if (OMImChanging(self, kChangeKindEdit) != kOMDone) break;
      announced = true;
    }
    if (ComDeletePart(self, part) == kOMDone) cleared = true;
  }
  if (parts != nullptr) DisposeHandle(parts);
  if (failed) {
    IdListDisposeAll(&copies);
    IdListDisposeAll(&duplicates);
    ShowCopyFailed();
    m.value = 0;
    return memFullErr;
  }
  switch (code) {
    case kItemClear: m.value = cleared && !refused ? 1 : 0; break;
    case kItemDuplicate: m.value = reinterpret_cast<uintptr_t>(duplicates); break;
    default:
      if (copies != nullptr) {
        HandToClipboard(self, copies);
        m.value = 1;
      } else {
        m.value = partDidIt ? 1 : 0;
      }
      break;
  }
  return kOMDone;
}

}  // namespace nbdraw
