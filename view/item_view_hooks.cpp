/*
** The views' services to the items they hold, installed in the items' hook
** record (include/draw/item_view_services.h) while the library loads, so that
** an item reaches the view it sits in without linking to the views.
*/
#include "item_view_services.h"
#include "view_set.h"

namespace {

/* While a shape is made by clicks the mouse is read between events, not
   tracked with the button down: the view scrolls one step each time the
   pointer is seen in the band around its content. */
Boolean AutoScrollToward(ViewRecord* view, Point point) {
  if (view == nullptr || view->port == nullptr) return kFalse;
  Rect limit, grown;
  ViewScrollLimitRect(view, &limit, &grown, view->rulers.rulersShown != 0);
  Point window = point;
  ViewToWindowPoint(view, &window);
  if (!ViewAutoScrollDuringTrack(view, window, &limit, &grown)) return kFalse;
  ViewAutoScrollStep(view, window, &limit);
  ViewSetUpPort(view);
  return kTrue;
}

[[maybe_unused]] const bool gItemViewServicesInstalled = [] {
  ItemViewHooks hooks{};
  hooks.viewOfId = GetViewPtrFromId;
  hooks.idOfView = ViewGetObjectID;
  hooks.invalRect = ViewInvalRect;
  hooks.rectIsVisible = RectIsVisible;
  hooks.scrollBy = ViewScrollBy;
  hooks.toWindowPoint = ViewToWindowPoint;
  hooks.fitRectInDrawingArea = ViewFitRectInDrawingArea;
  hooks.notifyContentChanged = ViewNotifyContentChanged;
  hooks.beginDrawing = ViewBeginDrawing;
  hooks.endDrawing = ViewEndDrawing;
  hooks.setUpPort = ViewSetUpPort;
  hooks.trackDrag = TrackDragItem;
  hooks.trackResize = TrackResizeItem;
  hooks.singleSelectionMode = ViewGetSingleSelectionMode;
  hooks.gatherSelectionStyle = ViewGatherSelectionStyle;
  hooks.pictureTextSetting = GetViewSetClassFlag;
  hooks.drawRulers = DrawViewRulers;
  hooks.trackRulerMarks = ViewTrackRulerMarks;
  hooks.beginLineWidthComment = BeginLineWidthComment;
  hooks.resetLineWidthComment = ResetLineWidthComment;
  hooks.snapPoint = ViewSnapPointToGrid;
  hooks.autoScrollToward = AutoScrollToward;
  InstallItemViewHooks(&hooks);
  return true;
}();

}  // namespace
