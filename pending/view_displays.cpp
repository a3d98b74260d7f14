/*
** Stand-ins for tables, graphs and their innards as the analysis framework
** addresses them (pending/view_displays.h). State lives in side tables
** keyed by object, so the parents' data handles stay theirs.
*/
#include "pending/view_displays.h"

#include <algorithm>
#include <map>

#include "innards.h"
#include "om_classes.h"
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

OMStatus Sources(DataSourceMessage& m, const PendingDisplayObjectState& s) {
  std::vector<ObjectID> found;
  for (ObjectID innard : s.innards) {
    auto it = Innards().find(innard);
    if (it == Innards().end()) continue;
    ObjectID source = m.sourceClass == kTAnalysisClass          ? it->second.source.analysis
                      : m.sourceClass == kTAnalysisDisplayClass ? it->second.source.analysisDisplay
                                                                : 0;
    if (source != 0 && std::find(found.begin(), found.end(), source) == found.end()) found.push_back(source);
  }
  m.count = SInt16(found.size());
  if (found.size() == 1) m.source = found[0];
  if (found.size() >= 2) {
    m.sources = NewHandle(Size(found.size() * sizeof(ObjectID)));
    if (m.sources == nullptr) return memFullErr;
    std::copy(found.begin(), found.end(), reinterpret_cast<ObjectID*>(*m.sources));
  }
  return found.empty() ? kOMNotHandled : kOMDone;
}

/* The innard is told its display object (1425), as a display object does
   when it takes an innard; `block` null keeps the innard's block. */
void Adopt(ObjectID owner, ObjectID innard, const DisplaySourceRecord* block = nullptr) {
  Objects()[owner].innards.push_back(innard);
  Innards()[innard].owner = owner;
  InnardAttachMessage attach{};
  attach.header.target = innard;
  attach.header.code = kInnardAttachToDisplay;
  attach.display = owner;
  if (block != nullptr) attach.block = *block;
  else attach.block.analysis = kInnardKeepBlock;
  OMSendMessage(&attach.header);
}

/* What TInnard answers itself among the display codes. */
bool InnardAnswers(SInt32 code) {
  return code == kInnardDisplayAddNote || code == kInnardDisplayRemoveVolatileNotes ||
         code == kInnardDisplayRemoveAllNotes || code == kInnardDisplayNumberFormatInfo ||
         (code >= kInnardAttachToDisplay && code <= kInnardGatherList);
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

OMStatus PendingDisplayObjectDispatch(OMMessage* m) {
  ObjectID self = m->target;
  switch (m->code) {
    case kDisplayObjectCreateInnard: {
      ObjectID innard = OMSimpleNewObject(OMArgs<DisplaySourceMessage>(m).innardClass, self);
      if (innard == 0) return memFullErr;
      Innards()[innard].source = OMArgs<DisplaySourceMessage>(m).source;
      Adopt(self, innard, &OMArgs<DisplaySourceMessage>(m).source);
      return kOMDone;
    }
    case kDisplayObjectGetInnard: {
      auto it = Objects().find(self);
      if (it == Objects().end() || it->second.innards.empty()) return kOMNotHandled;
      OMArgs<DisplayObjectIdMessage>(m).object = it->second.innards.front();
      return kOMDone;
    }
    case kDisplayObjectAddInnard: Adopt(self, OMArgs<DisplayObjectIdMessage>(m).object); return kOMDone;
    case kDisplayObjectAddNote: {
      ConstStr255Param text = OMArgs<DisplayNoteMessage>(m).text;
      Objects()[self].notes.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
      return kOMDone;
    }
    case kDisplayRemoveVolatile:
      Objects()[self].notes.clear();
      Objects()[self].volatileDrops += 1;
      return kOMDone;
    case kDisplayObjectSync: Objects()[self].syncs += 1; return kOMDone;
    case kDisplayObjectGetNumberInfo: {
      auto it = Objects().find(self);
      if (self == 0 || it == Objects().end() || !it->second.hasInfo) return kOMNotHandled;
      OMArgs<DisplayNumberInfoMessage>(m).info = it->second.info;
      return kOMDone;
    }
    case kDisplayObjectSetNumberInfo:
      Objects()[self].info = OMArgs<DisplayNumberInfoMessage>(m).info;
      Objects()[self].hasInfo = true;
      return kOMDone;
    case kGraphSetSetting: Objects()[self].graphSetting = OMArgs<ItemByteMessage>(m).value; return kOMDone;
    case kAnalysisDataSource: {
      auto it = Objects().find(self);
      if (it == Objects().end()) return kOMNotHandled;
      return Sources(OMArgs<DataSourceMessage>(m), it->second);
    }
    case kOMDispose: {
      auto it = Objects().find(self);
      if (it != Objects().end()) {
        std::vector<ObjectID> innards = it->second.innards;
        Objects().erase(it);
        for (ObjectID innard : innards)
          if (OMObjectIsReallyHere(innard)) OMDisposeObject(&innard);
      }
      return PendingClassDispatch(m);
    }
    default: return PendingClassDispatch(m);
  }
}

OMStatus PendingInnardDispatch(OMMessage* m) {
  ObjectID self = m->target;
  switch (m->code) {
    case kInnardTakeSource:
      Innards()[self].source = OMArgs<DisplaySourceMessage>(m).source;
      return PendingClassDispatch(m);
    case kSpreadSheetInsertCellFormat: Innards()[self].cellFormats += 1; return kOMDone;
    case kSpreadSheetClearCellFormats: Innards()[self].cellFormats = 0; return kOMDone;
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

OMStatus TTable(OMMessage* m) { return PendingDisplayObjectDispatch(m); }
OMStatus TGraph(OMMessage* m) { return PendingDisplayObjectDispatch(m); }
OMStatus TSpreadSheet(OMMessage* m) { return PendingInnardDispatch(m); }
OMStatus TPlot(OMMessage* m) { return PendingInnardDispatch(m); }

}  // extern "C"

PendingDisplayObjectState* PendingDisplayObjectOf(ObjectID object) {
  auto it = Objects().find(object);
  return it == Objects().end() ? nullptr : &it->second;
}

PendingInnardState* PendingInnardOf(ObjectID innard) {
  auto it = Innards().find(innard);
  return it == Innards().end() ? nullptr : &it->second;
}
