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

/* Notes the display was asked for, by note item, for the tests' view. */
std::map<ObjectID, std::string>& NoteTexts() {
  static std::map<ObjectID, std::string> texts;
  return texts;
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

ObjectID FirstInnardOf(ObjectID object) {
  std::vector<ObjectID> innards = InnardsOf(object);
  return innards.empty() ? 0 : innards.front();
}

std::vector<ObjectID> NotesOf(ObjectID object) {
  std::vector<ObjectID> notes;
  DisplayObjectRecord* r = RecordOf(object);
  if (r == nullptr || r->notes == nullptr || r->noteCount <= 0 ||
      GetHandleSize(r->notes) < Size(r->noteCount) * Size(sizeof(DisplayNoteEntry)))
    return notes;
  for (SInt16 i = 0; i < r->noteCount; ++i) notes.push_back(reinterpret_cast<DisplayNoteEntry*>(*r->notes)[i].note);
  return notes;
}

/* The record is made before the parents fill or read their parts. */
OMStatus MakeRecordFirst(OMMessage* m, size_t size) {
  Handle* data = m->code == kOMCreate ? &OMArgs<OMCreateMessage>(m).data : &OMArgs<UnflattenMessage>(m).data;
  const bool made = *data == nullptr;
  if (made && (*data = NewHandleClear(Size(size))) == nullptr) return memFullErr;
  const OMStatus status = PendingClassDispatch(m);
  if (status != kOMDone && made) {
    DisposeHandle(*data);
    *data = nullptr;
  }
  return status;
}

/* 1402 through the base, noting the text of a note it made. */
OMStatus AddNoteNoted(OMMessage* m) {
  const std::vector<ObjectID> before = NotesOf(m->target);
  const OMStatus status = PendingClassDispatch(m);
  ConstStr255Param text = OMArgs<DisplayNoteMessage>(m).text;
  for (ObjectID note : NotesOf(m->target))
    if (std::find(before.begin(), before.end(), note) == before.end() && text != nullptr)
      NoteTexts()[note].assign(reinterpret_cast<const char*>(text + 1), text[0]);
  return status;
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

/* Tables over the real display object: they make their record
   and answer what depends on their content; everything else is the base's.
   The state tests read is gathered from the base's record. */
OMStatus PendingDisplayObjectDispatch(OMMessage* m) {
  ObjectID self = m->target;
  switch (m->code) {
    case kOMCreate:
    case kOMUnflatten: return MakeRecordFirst(m, sizeof(DisplayObjectRecord));
    case kComInnard: OMArgs<ItemWordMessage>(m).value = FirstInnardOf(self); return kOMDone;
    case kDisplayInnardCreated: return kOMDone;
    case kDisplayObjectAddNote: return AddNoteNoted(m);
    case kDisplayRemoveVolatile:
      Objects()[self].volatileDrops += 1;
      return PendingClassDispatch(m);
    case kDisplayObjectSync: Objects()[self].syncs += 1; return PendingClassDispatch(m);
    case kGraphSetSetting: Objects()[self].graphSetting = OMArgs<ItemByteMessage>(m).value; return kOMDone;
    case kOMChangeNotice:
      if (DisplayObjectRecord* r = RecordOf(self)) r->previousExtent = r->composite.item.extent;
      return PendingClassDispatch(m);
    case kOMDispose: Objects().erase(self); return PendingClassDispatch(m);
    default: return PendingClassDispatch(m);
  }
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
  s.notes.clear();
  for (ObjectID note : NotesOf(object)) s.notes.push_back(NoteTexts()[note]);
  return &s;
}

PendingInnardState* PendingInnardOf(ObjectID innard) {
  auto it = Innards().find(innard);
  return it == Innards().end() ? nullptr : &it->second;
}
