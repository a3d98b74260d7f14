/*
** What a view item asks of the view it sits in, as a hook record the views
** install while the library loads (view/item_view_hooks.cpp), so that the
** items link without the views above them: the view of an id, invalidating
** and scrolling, the drawing bracket, dragging and resizing, the selection
** mode and common style, the rulers while text is edited, and the
** line-width comments of a recorded picture, and snapping and scrolling
** while a shape is made by clicks. The calls keep the views'
** names in `nbitemview`. Uninstalled, each answers as a program without
** views would: no id names a view, nothing is drawn, invalidated or
** scrolled, a drag or resize ends where it started, and every rect counts
** as visible.
*/
#ifndef NB_INCLUDE_ITEM_VIEW_SERVICES_H
#define NB_INCLUDE_ITEM_VIEW_SERVICES_H

#include "om.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"
#include "view_record.h"

struct ItemStyleAttributes;

extern "C" {

/* Callbacks of the tracking loops: erase and draw the feedback, and
   constrain a point relative to the start. */
typedef void (*TrackOutlineProc)(void* arg);
typedef void (*TrackPointProc)(Point point, void* arg);
typedef void (*TrackRectProc)(const Rect* rect, void* arg);
typedef Point (*TrackConstrainProc)(Point point, Point anchor, void* arg);

}  // extern "C"

struct ItemViewHooks {
  /* The record of a view object (nullptr when the id names no view) and
     the object of a record. */
  ViewRecord* (*viewOfId)(ObjectID view);
  ObjectID (*idOfView)(const ViewRecord* view);
  /* A rect in view coordinates to redraw; whether a rect can show in the
     current port; scrolling by a distance; a view point in window
     coordinates; a rect kept within the drawing area (false: unchanged). */
  void (*invalRect)(ViewRecord* view, const Rect* rect);
  Boolean (*rectIsVisible)(const Rect* rect);
  void (*scrollBy)(ViewRecord* view, SInt16 dh, SInt16 dv);
  void (*toWindowPoint)(const ViewRecord* view, Point* point);
  Boolean (*fitRectInDrawingArea)(ViewRecord* view, Rect* rect);
  /* The pending item tasks after a content change. */
  void (*notifyContentChanged)(ViewRecord* view);
  /* The drawing bracket and the port set-up inside it. */
  void (*beginDrawing)(ViewRecord* view);
  void (*endDrawing)(ViewRecord* view);
  void (*setUpPort)(ViewRecord* view);
  /* The drag and resize loops (view coordinates). */
  Point (*trackDrag)(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc draw,
                     TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect, void* eraseArg,
                     void* drawArg, void* constrainArg);
  Rect (*trackResize)(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                      TrackRectProc draw, TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect,
                      Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg);
  /* The single-selection (reshape) mode and the common style of an id
     list. */
  Boolean (*singleSelectionMode)(const ViewRecord* view);
  void (*gatherSelectionStyle)(Handle items, ItemStyleAttributes* style);
  /* The view class's setting that an item turned into a picture keeps
     its text. */
  UInt8 (*pictureTextSetting)(void);
  /* The rulers, drawn and marked while a text is edited. */
  void (*drawRulers)(ViewRecord* view);
  void (*trackRulerMarks)(ViewRecord* view, Point point);
  /* The line-width picture comments around an item recorded as a picture. */
  void (*beginLineWidthComment)(void);
  void (*resetLineWidthComment)(void);
  /* A view point snapped to the view's grid (and kept in its drawing
     area); one auto-scroll step toward a view point that lies in the band
     around the content, the port set up again after it (false when none
     was due). */
  void (*snapPoint)(const ViewRecord* view, Point* point);
  Boolean (*autoScrollToward)(ViewRecord* view, Point point);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallItemViewHooks(const ItemViewHooks* hooks);
}

/* The calls through the record, named as the views name the services. */
namespace nbitemview {
ViewRecord* GetViewPtrFromId(ObjectID view);
ObjectID ViewGetObjectID(const ViewRecord* view);
void ViewInvalRect(ViewRecord* view, const Rect* rect);
Boolean RectIsVisible(const Rect* rect);
void ViewScrollBy(ViewRecord* view, SInt16 dh, SInt16 dv);
void ViewToWindowPoint(const ViewRecord* view, Point* point);
Boolean ViewFitRectInDrawingArea(ViewRecord* view, Rect* rect);
void ViewNotifyContentChanged(ViewRecord* view);
void ViewBeginDrawing(ViewRecord* view);
void ViewEndDrawing(ViewRecord* view);
void ViewSetUpPort(ViewRecord* view);
Point TrackDragItem(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc draw,
                    TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect, void* eraseArg,
                    void* drawArg, void* constrainArg);
Rect TrackResizeItem(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect,
                     Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg);
/* The view's port set up (its origin at the view's scroll) from a
   tracking loop's start to the end of the scope, so that the feedback the
   caller erases after the loop is erased where the loop drew it. */
class TrackingPort {
 public:
  explicit TrackingPort(ViewRecord* view) : view_(view) {
    ViewBeginDrawing(view_);
    ViewSetUpPort(view_);
  }
  ~TrackingPort() { ViewEndDrawing(view_); }
  TrackingPort(const TrackingPort&) = delete;
  TrackingPort& operator=(const TrackingPort&) = delete;

 private:
  ViewRecord* view_;
};
Boolean ViewGetSingleSelectionMode(const ViewRecord* view);
void ViewGatherSelectionStyle(Handle items, ItemStyleAttributes* style);
UInt8 GetViewSetClassFlag();
void DrawViewRulers(ViewRecord* view);
void ViewTrackRulerMarks(ViewRecord* view, Point point);
void BeginLineWidthComment();
void ResetLineWidthComment();
void ViewSnapPointToGrid(const ViewRecord* view, Point* point);
Boolean ViewAutoScrollToward(ViewRecord* view, Point point);
}  // namespace nbitemview

#endif
