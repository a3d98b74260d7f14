/*
** Stand-ins for the view services the analysis framework asks of display
** objects (pending/view_displays.h). Test state lives in a side table keyed
** by object, so the display objects' data handles stay theirs.
*/
#include "pending/view_displays.h"

#include <algorithm>
#include <map>

#include "display_objects.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace {

std::map<ObjectID, PendingDisplayObjectState>& Objects() {
  static std::map<ObjectID, PendingDisplayObjectState> objects;
  return objects;
}

DisplayObjectRecord* RecordOf(ObjectID object) {
  Handle h = OMGetObjectData(object);
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(DisplayObjectRecord))
             ? nullptr
             : reinterpret_cast<DisplayObjectRecord*>(*h);
}

std::vector<ObjectID> IdsIn(Handle list, UInt32 count) {
  std::vector<ObjectID> ids;
  if (list == nullptr) return ids;
  count = std::min<UInt32>(count, UInt32(GetHandleSize(list) / Size(sizeof(ObjectID))));
  for (UInt32 i = 0; i < count; ++i) ids.push_back(reinterpret_cast<ObjectID*>(*list)[i]);
  return ids;
}

std::vector<ObjectID> InnardsOf(ObjectID object) {
  DisplayObjectRecord* r = RecordOf(object);
  return r == nullptr ? std::vector<ObjectID>{} : IdsIn(r->innards, UINT32_MAX);
}

}  // namespace

extern "C" {

void ViewPlaceAndAddItem(ViewRecord* view, ObjectID item) {
  if (view == nullptr || view->pageComposite == 0) return;
  ComPartMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kComAddItem;
  m.part = item;
  OMSendMessage(&m.header);
}

OMStatus ViewItemExtent(ObjectID item, Rect* extent) {
  ItemRectMessage m{};
  m.header.target = item;
  m.header.code = kItemGetExtent;
  OMStatus status = OMSendMessage(&m.header);
  if (status == kOMDone) *extent = m.rect;
  return status;
}

void SelectViewItem(ObjectID item) { OMSendSimpleMsg(item, kItemSelect); }

void GraphStoreSetting(ObjectID graph, UInt8 setting) {
  ItemByteMessage m{};
  m.header.target = graph;
  m.header.code = kGraphSetSetting;
  m.value = setting;
  OMSendMessage(&m.header);
}

void ViewItemTakeOffView(ObjectID item) {
  ItemIdsMessage view{};
  view.header.target = item;
  view.header.code = kItemGetView;
  OMSendMessage(&view.header);
  OMSendSimpleMsg(item, kItemInvalidate);
  ViewRecord* record = view.first != 0 ? GetViewPtrFromId(view.first) : nullptr;
  if (record == nullptr || record->pageComposite == 0) return;
  ComPartMessage remove{};
  remove.header.target = record->pageComposite;
  remove.header.code = kComRemoveItem;
  remove.part = item;
  OMSendMessage(&remove.header);
}

}  // extern "C"

PendingDisplayObjectState* PendingDisplayObjectOf(ObjectID object) {
  if (RecordOf(object) == nullptr) return nullptr;
  PendingDisplayObjectState& s = Objects()[object];
  s.innards = InnardsOf(object);
  return &s;
}
