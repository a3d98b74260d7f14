/*
** The views' services to the analysis framework and the shell, installed
** in their hook record (include/analysis/view_services.h) while the library loads:
** the services the views define elsewhere, and here the display-object
** requests, which address a view by its id.
*/
#include "display_objects.h"
#include "om_messages.h"
#include "view_items.h"
#include "view_services.h"
#include "view_set.h"
#include "view_text.h"

namespace {

Boolean PageComposite(ObjectID view, ObjectID* composite) {
  ViewRecord* record = GetViewPtrFromId(view);
  *composite = record != nullptr ? record->pageComposite : 0;
  return record != nullptr ? kTrue : kFalse;
}

void InvalViewRect(ObjectID view, const Rect* rect) {
  if (ViewRecord* record = GetViewPtrFromId(view)) ViewInvalRect(record, rect);
}

void PlaceAndAddItem(ObjectID view, ObjectID item) { ViewPlaceAndAddItem(GetViewPtrFromId(view), item); }

}  // namespace

extern "C" {

/* A new item goes to the first free place below what the page already
   holds, so tables and graphs added one after another do not cover each
   other; an item with no extent yet keeps its place. */
void ViewPlaceAndAddItem(ViewRecord* view, ObjectID item) {
  if (view == nullptr || view->pageComposite == 0) return;
  const Rect extent = ViewItemGetRect(item, kItemGetExtent2);
  if (extent.right > extent.left && extent.bottom > extent.top) {
    Rect place = extent;
    ViewPlaceRect(view, &place);
    if (place.left != extent.left || place.top != extent.top) {
      ItemMapping mapping{};
      MappingInit(&mapping, &extent, &place);
      (void)ViewItemApplyMapping(item, &mapping);
    }
  }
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
  /* Left as a deletion leaves: out of the page's selection too, or a
     command on the selection would reach an item that is gone. */
  ViewRemoveItem(view.first, item);
}

}  // extern "C"

namespace {

[[maybe_unused]] const bool gViewServicesInstalled = [] {
  ViewServiceHooks hooks{};
  hooks.defaultRoleDescriptions = DefaultRoleDescriptions;
  hooks.defaultRoleSummary = DefaultRoleSummary;
  hooks.beginBusy = ViewBeginBusy;
  hooks.keepResultsSetting = ViewSetClassFlag14;
  hooks.send1456 = ViewSend1456;
  hooks.suspendDrawing = ViewSuspendDrawing;
  hooks.resumeDrawing = ViewResumeDrawing;
  hooks.flushPendingInval = ViewFlushPendingInval;
  hooks.setDrawingRequestCount = ViewSetDrawingRequestCount;
  hooks.forceDrawingOn = ViewForceDrawingOn;
  hooks.templateFontSetting = ViewSetClassFlag15;
  hooks.templateFromFrontView = ViewTemplateFromFrontView;
  hooks.pageComposite = PageComposite;
  hooks.placeAndAddItem = PlaceAndAddItem;
  hooks.invalRect = InvalViewRect;
  hooks.itemAttach = ViewItemAttach;
  hooks.itemExtent = ViewItemExtent;
  hooks.selectItem = SelectViewItem;
  hooks.graphStoreSetting = GraphStoreSetting;
  hooks.itemTakeOffView = ViewItemTakeOffView;
  InstallViewServiceHooks(&hooks);
  return true;
}();

}  // namespace
