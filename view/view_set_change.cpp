/*
** The undo record of a view's ruler, grid and page-break settings, its
** restored flag and its two usage lists (selected analyses and holding
** area).
**
** A change takes its snapshot when its object is set, is written into the
** transaction's stream and read back to undo or redo; reading back in
** replay mode first records the view's present state as a new change, so
** the undo itself can be undone, and then hands the snapshot to the view.
** One change per view and transaction: a second recording would overwrite
** the state an undo must go back to with an intermediate one.
*/
#include <cstring>

#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "variable_usage.h"
#include "view/view_classes.h"
#include "view_set.h"

namespace {

constexpr OMStatus kNoData = nilHandleErr;
constexpr UInt32 kVersionTag = 0x00010001;
constexpr UInt32 kKindCode = 0x56534368;   /* 'VSCh' */
constexpr UInt32 kChangeLevel = 2;
constexpr size_t kBlockBytes = 70;

struct ViewSetChangeData {
  SpecificChangeData specific;
  UInt8 settings[kViewRulerSettingsBytes];
  UInt8 viewFlag;
  VarUsage selectedUsage;
  VarUsage holdingUsage;
};

ViewSetChangeData* DataOf(Handle h) {
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(ViewSetChangeData))) return nullptr;
  return reinterpret_cast<ViewSetChangeData*>(*h);
}

void DropUsages(ViewSetChangeData* d) {
  if (d->selectedUsage != nullptr) DisposeVarUsage(&d->selectedUsage);
  if (d->holdingUsage != nullptr) DisposeVarUsage(&d->holdingUsage);
  d->selectedUsage = nullptr;
  d->holdingUsage = nullptr;
}

OMStatus Create(OMCreateMessage& m) {
  const bool made = m.data == nullptr;
  if (made) m.data = NewHandleClear(sizeof(ViewSetChangeData));
  if (m.data == nullptr) return kOMNoMemory;
  if (ViewSetChangeData* d = DataOf(m.data)) d->selectedUsage = d->holdingUsage = nullptr;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

OMStatus Initialise(OMMessage* message) {
  ViewSetChangeData* d = DataOf(message->data);
  if (d == nullptr) return kNoData;
  d->selectedUsage = d->holdingUsage = nullptr;
  return OMInheritMessage(message);
}

OMStatus Dispose(OMMessage* message) {
  Handle h = message->data;
  if (h == nullptr) return kNoData;
  if (ViewSetChangeData* d = DataOf(h)) DropUsages(d);
  DisposeHandle(h);
  OMSetObjectData(message->target, nullptr);
  return kOMDone;
}

OMStatus CopyUsage(VarUsage from, VarUsage* to) {
  *to = nullptr;
  if (from == nullptr) return kOMDone;
  Handle copy = from;
  if (NiceHandToHand(from, &copy) != noErr || copy == nullptr) return kOMNoMemory;
  *to = copy;
  return kOMDone;
}

/* 1625: the parents keep object, kind and level; the snapshot follows. */
OMStatus Snapshot(ChangeInfoMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  ViewRecord* view = GetViewPtrFromId(m.object);
  if (view == nullptr) return kNoData;
  Handle h = OMGetObjectData(m.header.target);
  ViewSetChangeData* d = DataOf(h);
  if (d == nullptr) return kNoData;
  DropUsages(d);
  ViewRulerSettingsToBytes(&view->rulers, d->settings);
  d->viewFlag = view->restoredFlag;
  VarUsage selected = nullptr, holding = nullptr;
  status = CopyUsage(view->selectedUsage, &selected);
  if (status == kOMDone) status = CopyUsage(view->holdingUsage, &holding);
  if (status != kOMDone) {
    if (selected != nullptr) DisposeVarUsage(&selected);
    return status;
  }
  d = DataOf(h);
  d->selectedUsage = selected;
  d->holdingUsage = holding;
  return kOMDone;
}

OMStatus Write(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  ViewSetChangeData* d = DataOf(m.header.data);
  if (d == nullptr) return kNoData;
  UInt8 block[kBlockBytes] = {};
  nble::PutU32(block, kVersionTag);
  std::memcpy(block + 4, d->settings, kViewRulerSettingsBytes);
  block[68] = d->viewFlag;
  const VarUsage selected = d->selectedUsage;
  const VarUsage holding = d->holdingUsage;
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status == kOMDone) status = FlattenVarUsage(m.header.target, m.stream, selected);
  if (status == kOMDone) status = FlattenVarUsage(m.header.target, m.stream, holding);
  return status;
}

/* Puts the change's snapshot into the view, whose own lists go; the view
   owns the change's lists from here on. */
void HandOver(ViewSetChangeData* d, ViewRecord* view) {
  if (view->selectedUsage != nullptr) DisposeVarUsage(&view->selectedUsage);
  if (view->holdingUsage != nullptr) DisposeVarUsage(&view->holdingUsage);
  ViewRulerSettingsFromBytes(d->settings, &view->rulers);
  view->restoredFlag = d->viewFlag;
  view->selectedUsage = d->selectedUsage;
  view->holdingUsage = d->holdingUsage;
  d->selectedUsage = nullptr;
  d->holdingUsage = nullptr;
  if (view->port != nullptr) {
    Rect area = view->contentRect;
    area.top = view->rulers.rulerCorner.top;
    area.left = view->rulers.rulerCorner.left;
    ViewInvalWindowRect(view, &area);
  }
}

OMStatus Read(UnflattenMessage& m) {
  const bool made = DataOf(m.data) == nullptr;
  if (made) {
    m.data = NewHandleClear(sizeof(ViewSetChangeData));
    if (m.data == nullptr) return kOMNoMemory;
  }
  auto fail = [&](OMStatus status) {
    if (made) {
      if (ViewSetChangeData* d = DataOf(m.data)) DropUsages(d);
      DisposeHandle(m.data);
      m.data = nullptr;
    }
    return status;
  };
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return fail(status);
  UInt8 block[kBlockBytes];
  status = DataStreamRead(m.stream, block, sizeof block);
  if (status != kOMDone) return fail(status);
  if (nble::GetU32(block) != kVersionTag) return fail(kOMWrongRecordVersion);
  VarUsage selected = nullptr, holding = nullptr;
  status = UnflattenVarUsage(m.header.target, m.stream, &selected);
  if (status == kOMDone) status = UnflattenVarUsage(m.header.target, m.stream, &holding);
  if (status != kOMDone) {
    if (selected != nullptr) DisposeVarUsage(&selected);
    if (holding != nullptr) DisposeVarUsage(&holding);
    return fail(status);
  }
  ViewSetChangeData* d = DataOf(m.data);
  DropUsages(d);
  std::memcpy(d->settings, block + 4, kViewRulerSettingsBytes);
  d->viewFlag = block[68];
  d->selectedUsage = selected;
  d->holdingUsage = holding;
  if (m.mode != 1) return kOMDone;

  ViewRecord* view = GetViewPtrFromId(d->specific.change.object);
  if (view == nullptr) return kNoData;
  status = EmitViewSetChange(view->viewObject);
  if (status != kOMDone) return status;
  HandOver(DataOf(m.data), view);
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus ViewAnnounceChange(ObjectID view) {
  if (OMReturnTopTransaction() == 0) return kOMDone;
  if (OMChangeAlreadyRecorded(view, kChangeOtherEdit) || OMTransactionHasChangeKind(view, kChangeSavedOnly)) {
    return kOMDone;
  }
  ObjectID change = OMNewObject(kTViewSetChangeClass, 0);
  if (change == 0) return kOMNoMemory;
  ChangeInfoMessage set{};
  set.header.target = change;
  set.header.code = kChangeSet;
  set.object = view;
  set.kind = kChangeSavedOnly;
  set.flag = kChangeLevel;
  OMStatus status = OMSendMessage(&set.header);
  if (status == kOMDone) status = SetSpecificChangeKind(change, kKindCode);
  if (status != kOMDone) {
    OMDisposeObject(&change);
    return status;
  }
  /* A failing emit disposes the change and aborts the transaction. */
  return OMEmitChangeWithInfo(change, view, kChangeSavedOnly, kChangeLevel);
}

/* The views' callers know the same recording by this name. */
OMStatus EmitViewSetChange(ObjectID view) { return ViewAnnounceChange(view); }

OMStatus TViewSetChange(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return Create(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: return Initialise(message);
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Write(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Read(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return kOMNotHandled;
    case kChangeSet: return Snapshot(OMArgs<ChangeInfoMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
