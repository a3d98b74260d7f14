/*
** Stand-ins for view windows and results tables, until that work is built:
** class dispatchers that inherit everything (pending_classes.h), the view
** window's services that view items call (views.h), and a page composite
** that keeps its items in a list so that composites can be exercised.
*/
#include "pending/views.h"

#include <cstring>
#include <map>
#include <string>
#include <memory>

#include "analysis.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_selections.h"
#include "pending/pending_classes.h"
#include "platform/display/headless.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"


namespace {

struct StandIn {
  std::vector<ViewRecord*> views;
};

StandIn& State() {
  static StandIn state;
  return state;
}

}  // namespace

/* ---- Stand-in controls ---- */

ViewRecord* ViewStandInAttach(ObjectID viewObject) {
  ObjectID page = OMNewObject(kTViewSetItemCompositeClass, OMGetObjectDocument(viewObject));
  if (page == 0) return nullptr;
  ViewRecord* view = ViewAttachRecordForTesting(viewObject);
  if (view == nullptr) {
    OMDisposeObject(&page);
    return nullptr;
  }
  view->pageComposite = page;
  /* Items are exercised at exact points: no grid snapping. */
  view->rulers.snapToGrid = 0;
  State().views.push_back(view);
  ItemIdsMessage attach{};
  attach.header.target = page;
  attach.header.code = kItemAttach;
  attach.first = viewObject;
  attach.second = viewObject;
  OMSendMessage(&attach.header);
  return view;
}

void ViewStandInReset(void) {
  for (ViewRecord* view : State().views) {
    ObjectID page = view->pageComposite;
    if (OMValidObjectID(page)) OMDisposeObject(&page);
    ViewReleaseRecord(view);
  }
  State() = StandIn{};
}

void ViewStandInScriptMouse(const std::vector<Point>& track, bool shiftHeld) {
  auto* display = dynamic_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
  if (display == nullptr) return;
  const UInt16 mods = shiftHeld ? nbdisplay::kHostShift : 0;
  FlushEvents(mDownMask | mUpMask, 0);
  if (track.empty()) {
    /* Only the modifier state: read at once so GetKeys sees it. */
    Point at{0, 0};
    GetMouse(&at);
    if (qd.thePort != nullptr) LocalToGlobal(&at);
    display->MouseMove(at, mods);
    GetMouse(&at);
    return;
  }
  display->MouseDown(track.front(), mods);
  EventRecord down;
  GetNextEvent(mDownMask, &down);
  /* A loop polls twice a step (StillDown, then GetMouse). */
  for (Point p : track) {
    display->MouseMove(p, mods);
    display->MouseMove(p, mods);
  }
  display->MouseUp(track.back(), mods);
}

/* ---- What the analysis framework asks of views ---- */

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

/* ---- The view's selection services the results browser calls ---- */

std::vector<std::string>& PendingViewSelectionCalls() {
  static std::vector<std::string> calls;
  return calls;
}

extern "C" {

OMStatus ViewSendToSelectedItem(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("item " + std::to_string(code));
  return kOMDone;
}

OMStatus ViewSendToViewObject(ObjectID, SInt32 code) {
  PendingViewSelectionCalls().push_back("view " + std::to_string(code));
  return kOMDone;
}

OMStatus SelectViewItemOfObject(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("select " + std::to_string(object));
  return kOMDone;
}

OMStatus ViewScrollItemIntoView(ObjectID, ObjectID object) {
  PendingViewSelectionCalls().push_back("scroll " + std::to_string(object));
  return kOMDone;
}

}  // extern "C"

/* ---- What the analysis browser asks of a view ---- */

namespace {

std::map<ObjectID, std::vector<ObjectID>>& SelectedAnalyses() {
  static std::map<ObjectID, std::vector<ObjectID>> m;
  return m;
}

}  // namespace

void PendingSetSelectedAnalyses(ObjectID view, const std::vector<ObjectID>& analyses) {
  SelectedAnalyses()[view] = analyses;
}

void PendingClearViewSelections() { SelectedAnalyses().clear(); }

extern "C" {

OMStatus DetermineSelectedAnalyses(ObjectID view, UInt8, SInt32* count, Handle* analyses) {
  *count = 0;
  *analyses = nullptr;
  const auto it = SelectedAnalyses().find(view);
  if (it == SelectedAnalyses().end() || it->second.empty()) return kOMDone;
  *analyses = NewHandle(Size(it->second.size() * sizeof(ObjectID)));
  if (*analyses == nullptr) return memFullErr;
  std::memcpy(**analyses, it->second.data(), it->second.size() * sizeof(ObjectID));
  *count = SInt32(it->second.size());
  return kOMDone;
}

}  // extern "C"
