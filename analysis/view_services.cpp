/*
** The views' services as the analysis framework and the shell reach them:
** one record the views install (include/analysis/view_services.h). The record is
** plain static storage, empty until the views' library code installs it.
*/
#include "view_services.h"

namespace {

// Each wrapper below tests only the member it is about to call, so a record with just some of its
// hooks filled works: the rest take their fallbacks.
ViewServiceHooks gViews;

}  // namespace

// Copies the whole record, so the caller's struct need not outlive the call, and later edits to it
// have no effect until it is installed again. Nothing is merged: a hook that is null in the new
// record replaces one set earlier, and a null pointer clears them all.
extern "C" void InstallViewServiceHooks(const ViewServiceHooks* hooks) {
  gViews = hooks == nullptr ? ViewServiceHooks{} : *hooks;
}

namespace nbviews {

// With no hook, neither output is written, so check the status before reading count or
// descriptions.
OMStatus DefaultRoleDescriptions(SInt16* count, Handle* descriptions) {
  return gViews.defaultRoleDescriptions != nullptr ? gViews.defaultRoleDescriptions(count, descriptions)
                                                   : kOMNotHandled;
}

OMStatus DefaultRoleSummary(SInt16* count, Handle* entries) {
  return gViews.defaultRoleSummary != nullptr ? gViews.defaultRoleSummary(count, entries) : kOMNotHandled;
}

// Like the other void wrappers that only forward, this does nothing without its hook and gives the
// caller no sign of it.
void ViewBeginBusy(ObjectID view) {
  if (gViews.beginBusy != nullptr) gViews.beginBusy(view);
}

// The value comes from the keepResultsSetting hook; a 0 may also mean that no hook is installed.
UInt8 ViewSetClassFlag14() { return gViews.keepResultsSetting != nullptr ? gViews.keepResultsSetting() : 0; }

void ViewSend1456(ObjectID view, ObjectID object) {
  if (gViews.send1456 != nullptr) gViews.send1456(view, object);
}

void ViewSuspendDrawing(ObjectID view) {
  if (gViews.suspendDrawing != nullptr) gViews.suspendDrawing(view);
}

void ViewResumeDrawing(ObjectID view) {
  if (gViews.resumeDrawing != nullptr) gViews.resumeDrawing(view);
}

void ViewFlushPendingInval(ObjectID view) {
  if (gViews.flushPendingInval != nullptr) gViews.flushPendingInval(view);
}

void ViewSetDrawingRequestCount(ObjectID view, SInt16 count) {
  if (gViews.setDrawingRequestCount != nullptr) gViews.setDrawingRequestCount(view, count);
}

void ViewForceDrawingOn(ObjectID view, SInt16* count) {
  if (gViews.forceDrawingOn != nullptr) {
    // The hook is left to fill count; the other branch stores 0 so that the caller has a defined
    // value to read.
    gViews.forceDrawingOn(view, count);
  } else {
    *count = 0;
  }
}

UInt8 ViewSetClassFlag15() { return gViews.templateFontSetting != nullptr ? gViews.templateFontSetting() : 0; }

void ViewTemplateFromFrontView() {
  if (gViews.templateFromFrontView != nullptr) gViews.templateFromFrontView();
}

bool ViewPageComposite(ObjectID view, ObjectID* composite) {
  *composite = 0;
  // The composite was zeroed first, so with no hook the caller gets false and 0. The test on the
  // left keeps a null hook from being called.
  return gViews.pageComposite != nullptr && gViews.pageComposite(view, composite);
}

void ViewPlaceAndAddItem(ObjectID view, ObjectID item) {
  if (gViews.placeAndAddItem != nullptr) gViews.placeAndAddItem(view, item);
}

void ViewInvalRect(ObjectID view, const Rect* rect) {
  if (gViews.invalRect != nullptr) gViews.invalRect(view, rect);
}

OMStatus ViewItemAttach(ObjectID item, ObjectID view, ObjectID owner) {
  return gViews.itemAttach != nullptr ? gViews.itemAttach(item, view, owner) : kOMNotHandled;
}

OMStatus ViewItemExtent(ObjectID item, Rect* extent) {
  return gViews.itemExtent != nullptr ? gViews.itemExtent(item, extent) : kOMNotHandled;
}

void SelectViewItem(ObjectID item) {
  if (gViews.selectItem != nullptr) gViews.selectItem(item);
}

void GraphStoreSetting(ObjectID graph, UInt8 setting) {
  if (gViews.graphStoreSetting != nullptr) gViews.graphStoreSetting(graph, setting);
}

void ViewItemTakeOffView(ObjectID item) {
  if (gViews.itemTakeOffView != nullptr) gViews.itemTakeOffView(item);
}

}  // namespace nbviews
