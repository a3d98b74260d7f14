/*
** The view's holding area: variables dropped on a view while none of its
** analyses is selected wait there (a usage list in the view record) for
** the next analysis made in the view, which takes them out.
**
** The view depends on each held variable, so it hears when one goes away.
** Every edit first records a view set change in the open transaction, so
** undo puts the holding area back as it was; an edit whose change cannot
** be recorded is not made. A held variable that is disposed leaves the
** area at the next change notice, so no dead variable is ever handed on.
*/
#include <algorithm>
#include <cstring>

#include "om.h"
#include "om_changes.h"
#include "variable_usage.h"
#include "view_set.h"

namespace {

constexpr SInt16 kRemoveAndForget = -1;   /* 0xFFFF: the dependency goes too */
constexpr SInt16 kRemoveOnly = -2;        /* 0xFFFE: the variable is gone already */
constexpr UInt32 kChangeKindDisposal = 4;

bool Holds(VarUsage list, ObjectID variable, SInt16 role) {
  const SInt16 n = UsageCount(list);
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(list, i, &e) && e.variable == variable && e.role == role) return true;
  }
  return false;
}

void ForgetDependencies(ObjectID viewObject, VarUsage list) {
  const SInt16 n = UsageCount(list);
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (GetUsageEntry(list, i, &e) && e.variable != 0) (void)OMRemoveDependency(e.variable, viewObject);
  }
}

}  // namespace

extern "C" {

OMStatus ViewUpdateHoldingArea(ObjectID viewObject, VarUsage usage) {
  ViewRecord* view = GetViewPtrFromId(viewObject);
  if (view == nullptr) return kOMInvalidObject;
  const SInt16 n = UsageCount(usage);
  if (n <= 0) return kOMDone;
  const OMStatus status = EmitViewSetChange(viewObject);
  if (status != kOMDone) return status;
  for (SInt16 i = 1; i <= n; ++i) {
    VarUsageEntry e{};
    if (!GetUsageEntry(usage, i, &e) || e.variable == 0) continue;
    if (e.role == kRemoveAndForget) {
      (void)OMRemoveDependency(e.variable, viewObject);
      RemoveVariableFromUsage(e.variable, &view->holdingUsage);
    } else if (e.role == kRemoveOnly) {
      RemoveVariableFromUsage(e.variable, &view->holdingUsage);
    } else if (!Holds(view->holdingUsage, e.variable, e.role) &&
               InsertOneVariableIntoUsage(&e, &view->holdingUsage) == noErr) {
      (void)OMMakeDependent(e.variable, viewObject);
    }
  }
  if (view->holdingUsage == nullptr) view->holdingUsage = NewVarUsage(0);
  return kOMDone;
}

VarUsage ReturnHoldingAreaVariables(ObjectID viewObject) {
  ViewRecord* view = GetViewPtrFromId(viewObject);
  if (view == nullptr || UsageCount(view->holdingUsage) <= 0) return nullptr;
  VarUsage held = CopyVarUsage(view->holdingUsage);
  if (held == nullptr) return nullptr;
  /* The variables leave the area: undoably, or not at all. */
  if (EmitViewSetChange(viewObject) != kOMDone) return held;
  VarUsage empty = NewVarUsage(0);
  if (empty == nullptr) return held;
  ForgetDependencies(viewObject, view->holdingUsage);
  DisposeVarUsage(&view->holdingUsage);
  view->holdingUsage = empty;
  return held;
}

OMStatus ViewHoldingAreaChangeNotice(ObjectID viewObject, Handle enquirer) {
  if (enquirer == nullptr || *enquirer == nullptr || GetHandleSize(enquirer) < kChangeEnquirerHeaderSize)
    return kOMNotHandled;
  const ViewRecord* view = GetViewPtrFromId(viewObject);
  if (view == nullptr || UsageCount(view->holdingUsage) <= 0 || GreatestChangeSeen(enquirer) < kChangeKindDisposal)
    return kOMDone;
  /* Only the notes the handle really holds. */
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  UInt32 count = 0;
  std::memcpy(&count, *enquirer + 4, sizeof count);
  const Size n = std::min<Size>(Size(count), room);
  VarUsage gone = NewVarUsage(0);
  if (gone == nullptr) return memFullErr;
  for (Size i = 0; i < n; ++i) {
    ChangeNote note{};
    std::memcpy(&note, *enquirer + kChangeEnquirerHeaderSize + i * Size(sizeof note), sizeof note);
    if (note.kind != SInt32(kChangeKindDisposal) || LocateVarInUsage(note.object, view->holdingUsage) <= 0) continue;
    const VarUsageEntry e{note.object, kRemoveOnly, kUsageOwnAppearance, 0};
    (void)InsertOneVariableIntoUsage(&e, &gone);
  }
  const OMStatus status = UsageCount(gone) > 0 ? ViewUpdateHoldingArea(viewObject, gone) : kOMDone;
  DisposeVarUsage(&gone);
  return status;
}

}  // extern "C"
