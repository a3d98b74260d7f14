/*
** Everything that follows the mouse inside a view: dragging items,
** resizing by a handle, a rubber band, dragging a point within limits.
**
** The loops share one pattern. Feedback is drawn in XOR so that drawing it
** twice takes it away; points are snapped to the view's grid; Shift
** constrains the move; the view scrolls by itself while the mouse is in the
** band around the page area; the ruler marks follow the mouse. What the
** feedback looks like and how a point is constrained is the tracked item's
** business, through its callbacks.
**
** The mouse is polled (`StillDown`, then `GetMouse`) and read in view
** coordinates. A view without a window (items exercised on their own) reads
** it in screen coordinates, which are its view coordinates. Each loop ends
** by taking the mouse-up out of the queue, so the next click is not
** mistaken for a release.
*/
#include <algorithm>
#include <cstdlib>

#include "view_set.h"
#include "platform/events/events.h"
#include "platform/quickdraw/quickdraw.h"
#include "view_set.h"

namespace {

bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }
bool HasWindow(const ViewRecord* view) { return Valid(view) && view->port != nullptr; }

bool Same(Point a, Point b) { return a.h == b.h && a.v == b.v; }

/* The mouse in the window's coordinates (origin at the port's top-left);
   screen coordinates for a view without a window. */
Point MouseInWindow(const ViewRecord* view) {
  Point p{0, 0};
  GetMouse(&p);
  if (qd.thePort != nullptr) LocalToGlobal(&p);
  if (!HasWindow(view)) return p;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(view->port);
  GlobalToLocal(&p);
  p.h = SInt16(p.h - view->port->portRect.left);
  p.v = SInt16(p.v - view->port->portRect.top);
  SetPort(saved);
  return p;
}

Point ToView(const ViewRecord* view, Point window) {
  if (HasWindow(view)) ViewWindowToViewPoint(view, &window);
  return window;
}

Point ToWindow(const ViewRecord* view, Point p) {
  if (HasWindow(view)) ViewToWindowPoint(view, &p);
  return p;
}

void Snap(const ViewRecord* view, Point* p) {
  if (Valid(view)) ViewSnapPointToGrid(view, p);
}

/* The pen and port of one tracking loop, put back when it ends. */
class TrackingPen {
 public:
  /* A grey 1-pixel pen, or with keepPen the caller's pen, in the mode. */
  TrackingPen(ViewRecord* view, SInt16 mode, bool keepPen = false) : view_(view), mode_(mode), keepPen_(keepPen) {
    /* The port is set up even inside an open drawing bracket: the click
       that starts a loop comes with the port at its window origin, and
       feedback drawn there would land off the items by the page's
       scroll and the browser pane. */
    if (HasWindow(view_)) {
      ViewBeginDrawing(view_);
      ViewSetUpPort(view_);
    }
    GetPenState(&saved_);
    Set();
  }
  ~TrackingPen() {
    SetPenState(&saved_);
    if (HasWindow(view_)) ViewEndDrawing(view_);
    /* The release was read from the live state; its event is spent. */
    FlushEvents(mUpMask, 0);
  }
  TrackingPen(const TrackingPen&) = delete;
  TrackingPen& operator=(const TrackingPen&) = delete;

  /* After a scroll or a ruler-mark move the port is set up again. */
  void Restore() {
    if (HasWindow(view_)) ViewSetUpPort(view_);
    Set();
  }

 private:
  void Set() {
    if (keepPen_) {
      SetPenState(&saved_);
    } else {
      PenNormal();
      PenSize(1, 1);
      PenPat(&qd.gray);
    }
    PenMode(mode_);
  }

  ViewRecord* view_;
  PenState saved_{};
  SInt16 mode_;
  bool keepPen_;
};

/* Rect frames: a 1 x 1 grey pen in XOR, whatever pen the item's own
   feedback uses. */
void FrameGray(const Rect& r) {
  PenState pen;
  GetPenState(&pen);
  PenSize(1, 1);
  PenPat(&qd.gray);
  PenMode(patXor);
  Rect frame = r;
  if (frame.right < frame.left) std::swap(frame.left, frame.right);
  if (frame.bottom < frame.top) std::swap(frame.top, frame.bottom);
  FrameRect(&frame);
  SetPenState(&pen);
}

/* The ruler marks follow the mouse (window coordinates); they are drawn
   with the port at its window origin. */
void MoveRulerMarks(ViewRecord* view, Point window, TrackingPen& pen) {
  if (!HasWindow(view) || view->rulers.rulersShown == 0) return;
  SetPort(view->port);
  SetOrigin(0, 0);
  ClipRect(&view->port->portRect);
  ViewTrackRulerMarks(view, window);
  pen.Restore();
}

struct ScrollLimits {
  Rect rect{};
  Rect grown{};
};

ScrollLimits LimitsOf(const ViewRecord* view) {
  ScrollLimits l;
  if (Valid(view)) ViewScrollLimitRect(view, &l.rect, &l.grown, view->rulers.rulersShown != 0);
  return l;
}

bool ScrollDue(const ViewRecord* view, Point window, const ScrollLimits& l) {
  return HasWindow(view) && ViewAutoScrollDuringTrack(view, window, &l.rect, &l.grown);
}

Rect Normalised(Rect r) {
  if (r.right < r.left) std::swap(r.left, r.right);
  if (r.bottom < r.top) std::swap(r.top, r.bottom);
  return r;
}

bool TopHandle(SInt32 h) { return h >= 0 && h <= 2; }
bool BottomHandle(SInt32 h) { return h >= 4 && h <= 6; }
bool LeftHandle(SInt32 h) { return h == 0 || h == 6 || h == 7; }
bool RightHandle(SInt32 h) { return h >= 2 && h <= 4; }

/* The edges a handle moves, changed by the delta. */
void MoveEdges(Rect* r, SInt32 handle, SInt16 dh, SInt16 dv) {
  if (TopHandle(handle)) r->top = SInt16(r->top + dv);
  if (BottomHandle(handle)) r->bottom = SInt16(r->bottom + dv);
  if (LeftHandle(handle)) r->left = SInt16(r->left + dh);
  if (RightHandle(handle)) r->right = SInt16(r->right + dh);
}

/* A point for a handle kept the minimum size away from the opposite
   edges of the rect (minimum: v height, h width). Without a minimum on an
   axis the handle may cross the opposite edge: a new shape drawn up or
   to the left comes out normalised. */
Point KeepMinimum(Point p, SInt32 handle, const Rect& r, Point minimum) {
  if (minimum.v > 0) {
    if (TopHandle(handle)) p.v = SInt16(std::min<int>(p.v, r.bottom - minimum.v));
    if (BottomHandle(handle)) p.v = SInt16(std::max<int>(p.v, r.top + minimum.v));
  }
  if (minimum.h > 0) {
    if (RightHandle(handle)) p.h = SInt16(std::max<int>(p.h, r.left + minimum.h));
    if (LeftHandle(handle)) p.h = SInt16(std::min<int>(p.h, r.right - minimum.h));
  }
  return p;
}

bool SymmetricResize(const ViewRecord* view) {
  const ViewToolState* tools = Valid(view) ? ViewToolsOf(view) : nullptr;
  return tools != nullptr && tools->resizeFromCentre != 0;
}

/* The feedback of a dragged point: a line when the rect is flat, else its
   frame. */
void DrawPointFeedback(const Rect& r) {
  if (r.bottom == r.top) {
    MoveTo(r.left, r.top);
    LineTo(r.right, r.top);
  } else if (r.right - r.left <= 1) {
    MoveTo(r.left, r.top);
    LineTo(r.left, r.bottom);
  } else {
    FrameRect(&r);
  }
}

}  // namespace

extern "C" {

/* ---- Starting a drag and the Shift constraint ---- */

Boolean WaitForDragStart(ViewRecord* view, Point start) {
  while (StillDown()) {
    const Point p = ToView(view, MouseInWindow(view));
    if (!Same(p, start)) return false;
  }
  return true;
}


/* ---- Auto-scroll ---- */

void ViewScrollDuringTrack(ViewRecord* view, Point mouse, Point* windowPoint, const Rect* limit, const Rect* grown) {
  if (!HasWindow(view) || windowPoint == nullptr || limit == nullptr || grown == nullptr) return;
  if (ViewAutoScrollDuringTrack(view, *windowPoint, limit, grown)) ViewAutoScrollStep(view, *windowPoint, limit);
  ViewSetUpPort(view);
  *windowPoint = ToWindow(view, mouse);
}

/* ---- Dragging ---- */

Point TrackDragItem(ViewRecord* view, Point start, TrackOutlineProc erase, TrackPointProc draw,
                    TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect, void* eraseArg,
                    void* drawArg, void* constrainArg) {
  Snap(view, &start);
  TrackingPen pen(view, patXor, true);
  const ScrollLimits limits = LimitsOf(view);
  if (WaitForDragStart(view, start)) return start;
  const bool framed = showRect && itemRect != nullptr;
  Rect moving = framed ? *itemRect : Rect{start.v, start.h, start.v, start.h};
  Point last = start;
  bool shown = false;
  for (;;) {
    const bool down = StillDown();
    Point p = ToView(view, MouseInWindow(view));
    Snap(view, &p);
    if (constrain != nullptr) p = constrain(p, start, constrainArg);
    const Point window = ToWindow(view, p);
    const bool scroll = down && ScrollDue(view, window, limits);
    if (Valid(view) && itemRect != nullptr && !EmptyRect(itemRect))
      ConstrainDragPoint(&view->drawingArea, &p, start, itemRect);
    const SInt16 dh = SInt16(p.h - last.h);
    const SInt16 dv = SInt16(p.v - last.v);
    if (dh != 0 || dv != 0 || scroll) {
      if (shown) {
        if (erase != nullptr) erase(eraseArg);
        if (framed) FrameGray(moving);
      }
      OffsetRect(&moving, dh, dv);
      last = p;
      if (scroll) {
        ViewAutoScrollStep(view, window, &limits.rect);
        pen.Restore();
      }
      if (draw != nullptr) draw(p, drawArg);
      if (framed) FrameGray(moving);
      shown = true;
      MoveRulerMarks(view, ToWindow(view, p), pen);
    }
    if (!down) break;
  }
  if (shown && framed) FrameGray(moving);
  return last;
}

/* ---- Resizing by a handle ---- */

Rect TrackResizeItem(ViewRecord* view, Point anchor, SInt32 handle, const Rect* start, TrackOutlineProc erase,
                     TrackRectProc draw, TrackConstrainProc constrain, Boolean showRect, const Rect* itemRect,
                     Point minimumSize, void* eraseArg, void* drawArg, void* constrainArg) {
  if (start == nullptr) return Rect{0, 0, 0, 0};
  Snap(view, &anchor);
  TrackingPen pen(view, patXor, true);
  const ScrollLimits limits = LimitsOf(view);
  if (handle < 0 || handle > 7 || WaitForDragStart(view, anchor)) return *start;
  const bool symmetric = SymmetricResize(view);
  /* The item's rect follows the moving one; a caller without one (or
     with an empty one) tracks the starting rect itself. */
  const bool hasItemRect = itemRect != nullptr && !EmptyRect(itemRect);
  const bool framed = showRect && hasItemRect;
  const Rect source = hasItemRect ? *itemRect : *start;
  Rect moving = *start;
  Rect mapped = source;
  Point last = anchor;
  bool shown = false;
  for (;;) {
    const bool down = StillDown();
    Point p = ToView(view, MouseInWindow(view));
    Snap(view, &p);
    /* The rect the point would give, kept the minimum size. */
    p = KeepMinimum(p, handle, moving, minimumSize);
    if (constrain != nullptr) p = constrain(p, anchor, constrainArg);
    const Point window = ToWindow(view, p);
    bool scroll = down && ScrollDue(view, window, limits);
    const SInt16 dh = SInt16(p.h - last.h);
    const SInt16 dv = SInt16(p.v - last.v);
    bool moved = false;
    Rect nextMoving = moving;
    Rect nextMapped = mapped;
    if (dh != 0 || dv != 0) {
      MoveEdges(&nextMoving, handle, dh, dv);
      if (symmetric) MoveEdges(&nextMoving, (handle + 4) % 8, SInt16(-dh), SInt16(-dv));
      nextMapped = Normalised(MapRectBetweenRects(&source, start, &nextMoving));
      if (Valid(view) && !RectInsideRect(&nextMapped, &view->drawingArea)) {
        scroll = false;   /* outside the pages: the feedback stays */
      } else {
        moved = true;
      }
    }
    if (moved || scroll) {
      if (shown) {
        if (erase != nullptr) erase(eraseArg);
        if (framed) FrameGray(mapped);
      }
      if (moved) {
        moving = nextMoving;
        mapped = nextMapped;
        last = p;
      }
      if (scroll) {
        ViewAutoScrollStep(view, window, &limits.rect);
        pen.Restore();
      }
      if (draw != nullptr) draw(&moving, drawArg);
      if (framed) FrameGray(mapped);
      shown = true;
      MoveRulerMarks(view, ToWindow(view, last), pen);
    }
    if (!down) break;
  }
  if (shown && framed) FrameGray(mapped);
  return moving;
}

/* ---- Rubber band ---- */

void ViewRubberBand(ViewRecord* view, Point anchor, Rect* band) {
  TrackingPen pen(view, srcXor);
  const ScrollLimits limits = LimitsOf(view);
  auto frameOf = [&](Point p) {
    Rect r = RectFromPointPair(anchor, p);
    r.right = SInt16(r.right + 1);
    r.bottom = SInt16(r.bottom + 1);
    return r;
  };
  auto frame = [&](Point p) {
    const Rect r = frameOf(p);
    FrameRect(&r);
    Move(10, 10);
    Move(-10, -10);
  };
  Point last = anchor;
  frame(last);
  for (;;) {
    const bool down = StillDown();
    const Point window = MouseInWindow(view);
    const Point p = ToView(view, window);
    const bool scroll = down && ScrollDue(view, window, limits);
    if (!Same(p, last) || scroll) {
      frame(last);
      if (scroll) {
        ViewAutoScrollStep(view, window, &limits.rect);
        pen.Restore();
      }
      last = scroll ? ToView(view, window) : p;
      frame(last);
    }
    if (!down) break;
  }
  frame(last);
  if (band != nullptr) *band = RectFromPointPair(anchor, last);
}

/* ---- Dragging a point within limits ---- */

Point ViewTrackLimitedDrag(ViewRecord* view, const Rect* feedback, Point start, const Rect* dragLimit,
                           const Rect* accept, SInt16 axis, Boolean snap) {
  if (feedback == nullptr || dragLimit == nullptr || accept == nullptr) return Point{0, 0};
  TrackingPen pen(view, srcXor);
  const ScrollLimits limits = LimitsOf(view);
  const Rect base = Normalised(*feedback);
  Rect shownRect = base;
  Point last = start;
  bool shown = false;
  for (;;) {
    const bool down = StillDown();
    Point p = ToView(view, MouseInWindow(view));
    if (snap) Snap(view, &p);
    if (axis == 1) p.v = start.v;
    if (axis == 2) p.h = start.h;
    const bool inside = PtInRect(p, accept);
    ConstrainDragPoint(dragLimit, &p, start, &base);
    const Point window = ToWindow(view, p);
    const bool scroll = down && ScrollDue(view, window, limits);
    if (inside && !shown) {
      shownRect = base;
      OffsetRect(&shownRect, SInt16(p.h - start.h), SInt16(p.v - start.v));
      DrawPointFeedback(shownRect);
      shown = true;
      last = p;
    } else if (!inside && shown) {
      DrawPointFeedback(shownRect);
      shown = false;
    } else if (inside && (!Same(p, last) || scroll)) {
      DrawPointFeedback(shownRect);
      if (scroll) {
        ViewAutoScrollStep(view, window, &limits.rect);
        pen.Restore();
      }
      shownRect = base;
      OffsetRect(&shownRect, SInt16(p.h - start.h), SInt16(p.v - start.v));
      DrawPointFeedback(shownRect);
      MoveRulerMarks(view, window, pen);
    }
    if (inside) last = p;
    if (!down) {
      if (!inside) last = start;
      break;
    }
  }
  if (shown) DrawPointFeedback(shownRect);
  return Point{SInt16(last.v - start.v), SInt16(last.h - start.h)};
}

}  // extern "C"
