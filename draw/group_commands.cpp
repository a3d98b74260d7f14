/*
** The Group and Ungroup commands of a view's Arrange menu, and the query
** that enables Ungroup. Each command is one window transaction: the page
** composite announces its item list and the group its members before they
** change, so Undo puts back exactly the items that were there.
**
** Group takes the selected items in the order they have in the view (front
** first), not in the order they were selected, so the members keep their
** stacking; Ungroup puts them back on top in that same order.
*/
#include <cstring>

#include "floating_windows.h"
#include "draw/item_support.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "view_groups.h"
#include "window_transactions.h"

namespace {

using nbdraw::SendPart;

constexpr SInt16 kArrangeMenu = 7;
constexpr SInt16 kGroupItem = 5;
constexpr SInt16 kUngroupItem = 6;
/* The transaction names when the menu does not carry the items. */
constexpr SInt16 kGroupNames = 20410;

UInt32 Count(Handle list) { return list == nullptr || *list == nullptr ? 0 : IdListCount(list); }
ObjectID At(Handle list, UInt32 i) { return reinterpret_cast<ObjectID*>(*list)[i]; }

void TransactionName(SInt16 item, Str255 name) {
  name[0] = 0;
  if (MenuHandle menu = GetMenuHandle(kArrangeMenu); menu != nullptr && CountMItems(menu) >= item)
    GetMenuItemText(menu, item, name);
  if (name[0] == 0) GetIndString(name, kGroupNames, SInt16(item - kGroupItem + 1));
}

uintptr_t AskWord(ObjectID target, SInt32 code) {
  ItemWordMessage m{};
  m.header.target = target;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone ? m.value : 0;
}

bool AskByte(ObjectID target, SInt32 code) {
  ItemByteMessage m{};
  m.header.target = target;
  m.header.code = code;
  return OMSendMessage(&m.header) == kOMDone && m.value != 0;
}

OMStatus SendIds(ObjectID target, SInt32 code, ObjectID first) {
  ItemIdsMessage m{};
  m.header.target = target;
  m.header.code = code;
  m.first = first;
  return OMSendMessage(&m.header);
}

void SetSelectedFlag(ObjectID item) {
  ItemByteMessage m{};
  m.header.target = item;
  m.header.code = kItemSetFlags;
  m.value = kItemSelected;
  OMSendMessage(&m.header);
}

struct Gather {
  ObjectID page;
  Handle members;
  UInt32 filled;
  UInt32 room;
};

SInt16 TakeIfSelected(ObjectID item, void* data) {
  auto* g = static_cast<Gather*>(data);
  ComPartMessage ask{};
  ask.header.target = g->page;
  ask.header.code = kComIsSelected;
  ask.part = item;
  if (OMSendMessage(&ask.header) == kOMDone && ask.answer != 0 && g->filled < g->room)
    reinterpret_cast<ObjectID*>(*g->members)[g->filled++] = item;
  return 0;
}

}  // namespace

extern "C" Boolean ViewSelectionHasGroup(ViewRecord* view) {
  if (view == nullptr || view->pageComposite == 0) return false;
  Handle selected = reinterpret_cast<Handle>(AskWord(view->pageComposite, kComSelectedCopy));
  const UInt32 n = Count(selected);
  bool all = n > 0;
  for (UInt32 i = 0; i < n && all; ++i) all = AskByte(At(selected, i), kItemCanUngroup);
  if (selected != nullptr) DisposeHandle(selected);
  return all;
}

extern "C" void GroupSelectedItems(ViewRecord* view) {
  if (view == nullptr || view->pageComposite == 0) return;
  const ObjectID viewObject = view->viewObject;
  const ObjectID page = view->pageComposite;
  const UInt32 n = UInt32(AskWord(page, kComSelectedCount));
  if (n < 2) return;
  Gather gather{page, NewHandleClear(Size(n) * Size(sizeof(ObjectID))), 0, n};
  if (gather.members == nullptr) return;
  ComDoToEachComponent(page, false, TakeIfSelected, &gather);
  if (gather.filled < 2) {
    DisposeHandle(gather.members);
    return;
  }
  SetHandleSize(gather.members, Size(gather.filled) * Size(sizeof(ObjectID)));
  Str255 name;
  TransactionName(kGroupItem, name);
  const bool opened = BeginWindowTransaction(viewObject, name) == kOMDone;
  ObjectID group = OMSimpleNewObject(kTGroupClass, viewObject);
  ItemIdsMessage attach{};
  attach.header.target = group;
  attach.header.code = kItemAttach;
  attach.first = viewObject;
  attach.second = page;
  if (group == 0 || OMSendMessage(&attach.header) != kOMDone) {
    if (group != 0) OMDisposeObject(&group);
    DisposeHandle(gather.members);
    if (opened) EndWindowTransaction(viewObject);
    return;
  }
  for (UInt32 i = 0; i < gather.filled; ++i) {
    const ObjectID member = At(gather.members, i);
    SendIds(viewObject, kItemPartLeft, member);
    SendPart(page, kComRemoveItem, member);
  }
  GroupMembersMessage take{};
  take.header.target = group;
  take.header.code = kItemTakeMembers;
  take.members = gather.members;
  OMSendMessage(&take.header);
  SendPart(page, kComAddItem, group);
  SendIds(viewObject, kItemPartSelected, group);
  SetSelectedFlag(group);
  OMSendSimpleMsg(group, kItemComputeExtent);
  OMSendSimpleMsg(group, kItemInvalidate);
  nbfloating::ConfigureVariableBrowser(viewObject);
  if (opened) EndWindowTransaction(viewObject);
}

extern "C" void UngroupSelectedItems(ViewRecord* view) {
  if (view == nullptr || view->pageComposite == 0 || !ViewSelectionHasGroup(view)) return;
  const ObjectID viewObject = view->viewObject;
  const ObjectID page = view->pageComposite;
  Str255 name;
  TransactionName(kUngroupItem, name);
  if (BeginWindowTransaction(viewObject, name) != kOMDone) return;
  Handle groups = reinterpret_cast<Handle>(AskWord(page, kComSelectedCopy));
  const UInt32 n = Count(groups);
  for (UInt32 i = 0; i < n; ++i) {
    const ObjectID group = At(groups, i);
    OMSendSimpleMsg(group, kItemInvalidate);
    SendIds(viewObject, kItemPartLeft, group);
    SendPart(page, kComRemoveItem, group);
    GroupMembersMessage ungroup{};
    ungroup.header.target = group;
    ungroup.header.code = kGroupUngroup;
    if (OMSendMessage(&ungroup.header) != kOMDone) continue;
    /* Back member first, so that each lands on top of the one behind it
       and the members keep their front-to-back order. */
    for (UInt32 k = Count(ungroup.members); k > 0; --k) {
      const ObjectID member = At(ungroup.members, k - 1);
      SendPart(page, kComAddItem, member);
      SendIds(viewObject, kItemPartSelected, member);
      SetSelectedFlag(member);
    }
    if (ungroup.members != nullptr) DisposeHandle(ungroup.members);
  }
  if (groups != nullptr) DisposeHandle(groups);
  EndWindowTransaction(viewObject);
  nbfloating::ConfigureVariableBrowser(viewObject);
}
