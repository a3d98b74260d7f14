/*
** The views' services to the items they hold, installed in the items' hook
** record (include/draw/item_view_services.h) while the library loads, so that
** an item reaches the view it sits in without linking to the views.
*/
#include "item_view_services.h"
#include "view_set.h"

namespace {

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
  InstallItemViewHooks(&hooks);
  return true;
}();

}  // namespace
