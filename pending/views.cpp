/*
** Stand-ins for view windows and results tables, until that work is built:
** class dispatchers that inherit everything (pending_classes.h).
*/
#include "pending/pending_classes.h"

PENDING_CLASS(TViewSet)
PENDING_CLASS(TTable)
PENDING_CLASS(TSpreadSheet)
PENDING_CLASS(TViewSetItemComposite)

/* The view change classes. */
PENDING_CLASS(TViewSetChange)
PENDING_CLASS(TViewItemMoveChange)

/* ---- Routines ---- */

#include "pending/views.h"

#include <cstring>

#include "analysis.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

SInt32 gBusyCount = 0;
ObjectID gBusyView = 0;
Boolean gStoresResults = true;

UInt8 KeyLetter(SInt16 role) {
  if (role < 1) return 0;
  Str255 key;
  GetIndString(key, kAnalysisRoleKeysList, role);
  return key[0] > 0 ? key[1] : 0;
}

}  // namespace

extern "C" {

OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions) {
  struct Role {
    SInt16 role;
    SInt16 item;
    UInt8 kind;
  };
  static const Role kRoles[] = {{kRoleContinuous, 1, 0}, {kRoleRemove, 12, 3}, {kRoleSplit, 8, 1}};
  *count = 0;
  *descriptions = NewHandleClear(sizeof kRoles / sizeof kRoles[0] * sizeof(RoleDescription));
  if (*descriptions == nullptr) return memFullErr;
  auto* d = reinterpret_cast<RoleDescription*>(**descriptions);
  for (const Role& r : kRoles) {
    Str255 name;
    GetIndString(name, kAnalysisRoleNamesList, r.item);
    if (name[0] > 31) name[0] = 31;
    std::memcpy(d->name, name, name[0] + 1u);
    d->role = r.role;
    d->keyLetter = KeyLetter(r.role);
    d->shown = 1;
    d->kind = r.kind;
    ++d;
  }
  *count = SInt16(sizeof kRoles / sizeof kRoles[0]);
  return kOMDone;
}

OMStatus DefaultRoleSummary(SInt16* count, Handle* entries) {
  static const SInt16 kRoles[] = {kRoleContinuous, kRoleNominal, kRoleRemove, kRoleSplit};
  *count = 0;
  *entries = NewHandleClear(sizeof kRoles / sizeof kRoles[0] * sizeof(RoleKeyEntry));
  if (*entries == nullptr) return memFullErr;
  auto* e = reinterpret_cast<RoleKeyEntry*>(**entries);
  for (SInt16 role : kRoles) *e++ = RoleKeyEntry{role, KeyLetter(role), 0};
  *count = SInt16(sizeof kRoles / sizeof kRoles[0]);
  return kOMDone;
}

void ViewBeginBusy(ObjectID view) {
  ++gBusyCount;
  gBusyView = view;
}
void ViewSuspendDrawing(ObjectID) {}
void ViewResumeDrawing(ObjectID) {}
void ViewFlushPendingInval(ObjectID) {}
void ViewForceDrawingOn(ObjectID, SInt16* count) { *count = 0; }
void ViewSetDrawingRequestCount(ObjectID, SInt16) {}
void ViewSend1456(ObjectID, ObjectID) {}

Boolean ViewClassStoresResults(void) { return gStoresResults; }
void SetViewClassStoresResultsForTesting(Boolean on) { gStoresResults = on; }

}  // extern "C"

SInt32 PendingViewBusyCount() { return gBusyCount; }
ObjectID PendingLastBusyView() { return gBusyView; }
void PendingViewsReset() {
  gBusyCount = 0;
  gBusyView = 0;
}
