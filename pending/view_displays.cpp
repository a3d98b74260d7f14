/*
** Stand-ins for graphs and their plots as the analysis framework
** addresses them (pending/view_displays.h). State lives in side tables
** keyed by object, so the parents' data handles stay theirs.
*/
#include "pending/view_displays.h"

#include <algorithm>
#include <map>

#include "display_objects.h"
#include "innards.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "pending/pending_classes.h"
#include "platform/memory/memory.h"
#include "view_items.h"

namespace {

std::map<ObjectID, PendingDisplayObjectState>& Objects() {
  static std::map<ObjectID, PendingDisplayObjectState> objects;
  return objects;
}

std::map<ObjectID, PendingInnardState>& Innards() {
  static std::map<ObjectID, PendingInnardState> innards;
  return innards;
}

void Adopt(ObjectID owner, ObjectID innard) { Innards()[innard].owner = owner; }

/* What TInnard answers itself among the display codes. */
bool InnardAnswers(SInt32 code) {
  return code == kInnardDisplayAddNote || code == kInnardDisplayRemoveVolatileNotes ||
         code == kInnardDisplayRemoveAllNotes || code == kInnardDisplayNumberFormatInfo ||
         (code >= kInnardAttachToDisplay && code <= kInnardGatherList);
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

/* Spreadsheets and plots over the real innard: 1425 is also noted, so
   that tests can read which display took the innard and its block. */
OMStatus InnardStandIn(OMMessage* m) {
  ObjectID self = m->target;
  switch (m->code) {
    case kInnardAttachToDisplay: {
      const auto& a = OMArgs<InnardAttachMessage>(m);
      Adopt(a.display, self);
      if (a.block.analysis != kInnardKeepBlock) Innards()[self].source = a.block;
      return PendingInnardDispatch(m);
    }
    default: return PendingInnardDispatch(m);
  }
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

OMStatus PendingInnardDispatch(OMMessage* m) {
  ObjectID self = m->target;
  switch (m->code) {
    case kInnardTakeSource:
      Innards()[self].source = OMArgs<DisplaySourceMessage>(m).source;
      return PendingClassDispatch(m);
    case kOMDispose: {
      auto it = Innards().find(self);
      if (it != Innards().end()) {
        auto owner = Objects().find(it->second.owner);
        if (owner != Objects().end()) std::erase(owner->second.innards, self);
        Innards().erase(it);
      }
      return PendingClassDispatch(m);
    }
    default:
      if (m->code >= 1402 && m->code <= 1430 && !InnardAnswers(m->code)) {
        auto it = Innards().find(self);
        if (it != Innards().end() && it->second.owner != 0) return OMForwardMessage(m, it->second.owner);
      }
      return PendingClassDispatch(m);
  }
}

OMStatus TPlot(OMMessage* m) { return InnardStandIn(m); }

}  // extern "C"

PendingDisplayObjectState* PendingDisplayObjectOf(ObjectID object) {
  if (RecordOf(object) == nullptr) return nullptr;
  PendingDisplayObjectState& s = Objects()[object];
  s.innards = InnardsOf(object);
  return &s;
}

PendingInnardState* PendingInnardOf(ObjectID innard) {
  auto it = Innards().find(innard);
  return it == Innards().end() ? nullptr : &it->second;
}
