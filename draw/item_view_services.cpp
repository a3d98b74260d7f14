/*
** The services of the view an item sits in, as the items reach them: one
** record the views install (include/draw/item_view_services.h). The record is
** plain static storage, empty until the views' library code installs it.
*/
#include "item_geometry.h"
#include "item_view_services.h"

#include "view_items.h"

namespace {

ItemViewHooks gView;

}  // namespace

extern "C" void InstallItemViewHooks(const ItemViewHooks* hooks) {
  gView = hooks == nullptr ? ItemViewHooks{} : *hooks;
}

namespace nbitemview {

ViewRecord* GetViewPtrFromId(ObjectID view) { return gView.viewOfId != nullptr ? gView.viewOfId(view) : nullptr; }

ObjectID ViewGetObjectID(const ViewRecord* view) { return gView.idOfView != nullptr ? gView.idOfView(view) : 0; }

void ViewInvalRect(ViewRecord* view, const Rect* rect) {
  if (gView.invalRect != nullptr) gView.invalRect(view, rect);
}

Boolean RectIsVisible(const Rect* rect) {
  return gView.rectIsVisible != nullptr ? gView.rectIsVisible(rect) : Boolean(kTrue);
}

void ViewScrollBy(ViewRecord* view, SInt16 dh, SInt16 dv) {
  if (gView.scrollBy != nullptr) gView.scrollBy(view, dh, dv);
}

void ViewToWindowPoint(const ViewRecord* view, Point* point) {
  if (gView.toWindowPoint != nullptr) gView.toWindowPoint(view, point);
}

Boolean ViewFitRectInDrawingArea(ViewRecord* view, Rect* rect) {
  return gView.fitRectInDrawingArea != nullptr ? gView.fitRectInDrawingArea(view, rect) : Boolean(kFalse);
}

void ViewNotifyContentChanged(ViewRecord* view) {
  if (gView.notifyContentChanged != nullptr) gView.notifyContentChanged(view);
}

void ViewBeginDrawing(ViewRecord* view) {
  if (gView.beginDrawing != nullptr) gView.beginDrawing(view);
}

void ViewEndDrawing(ViewRecord* view) {
  if (gView.endDrawing != nullptr) gView.endDrawing(view);
}

void ViewSetUpPort(ViewRecord* view) {
  if (gView.setUpPort != nullptr) gView.setUpPort(view);
}

Point TrackDragItem(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc draw,
                    TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect, void* eraseArg,
                    void* drawArg, void* constrainArg) {
  if (gView.trackDrag == nullptr) return start;
  return gView.trackDrag(view, start, erase, draw, constrain, showRect, itemRect, eraseArg, drawArg, constrainArg);
}

Rect TrackResizeItem(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect,
                     Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg) {
  if (gView.trackResize == nullptr) return start != nullptr ? *start : Rect{0, 0, 0, 0};
  return gView.trackResize(view, anchor, handle, start, erase, draw, constrain, showRect, itemRect, minimumSize,
                           eraseArg, drawArg, constrainArg);
}

Boolean ViewGetSingleSelectionMode(const ViewRecord* view) {
  return gView.singleSelectionMode != nullptr ? gView.singleSelectionMode(view) : Boolean(kFalse);
}

void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style) {
  if (gView.gatherSelectionStyle != nullptr) {
    gView.gatherSelectionStyle(items, style);
  } else if (style != nullptr) {
    *style = ItemStyleAttributes{};
  }
}

UInt8 GetViewSetClassFlag() { return gView.pictureTextSetting != nullptr ? gView.pictureTextSetting() : 0; }

void DrawViewRulers(ViewRecord* view) {
  if (gView.drawRulers != nullptr) gView.drawRulers(view);
}

void ViewTrackRulerMarks(ViewRecord* view, Point point) {
  if (gView.trackRulerMarks != nullptr) gView.trackRulerMarks(view, point);
}

void BeginLineWidthComment() {
  if (gView.beginLineWidthComment != nullptr) gView.beginLineWidthComment();
}

void ResetLineWidthComment() {
  if (gView.resetLineWidthComment != nullptr) gView.resetLineWidthComment();
}

void ViewSnapPointToGrid(const ViewRecord* view, Point* point) {
  if (gView.snapPoint != nullptr && view != nullptr) gView.snapPoint(view, point);
}

Boolean ViewAutoScrollToward(ViewRecord* view, Point point) {
  return gView.autoScrollToward != nullptr && view != nullptr ? gView.autoScrollToward(view, point) : Boolean(kFalse);
}

}  // namespace nbitemview
