/*
** View coordinates, drawing and scrolling.
**
** Items never draw into a view on their own terms: they go through the
** drawing bracket (ViewBeginDrawing / ViewEndDrawing), which sets the
** window's origin so that items draw in view coordinates, and they ask for
** redrawing by invalidation only. With A the content rect (window) and V
** the visible rect (view), a view point p is the window point
** p - V.topLeft + A.topLeft.
**
** Suspension: while the drawing-request count is above 0 nothing is drawn
** in the content rect; an update collects what it would have drawn into
** the view's pending region, and ViewForceDrawingOn invalidates exactly
** that, so the next update draws what was missed. The count never goes
** below 0.
*/
#include <algorithm>

#include "draw_helpers.h"
#include "numeric_helpers.h"
#include "om_classes.h"
#include "platform/controls/controls.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/windows/windows.h"
#include "platform/memory/memory.h"
#include "view_items_metafiles.h"
#include "view_set.h"

namespace {

// Distance of one arrow click and of one auto-scroll step. The page parts subtract it from the
// content's extent, so a strip this wide stays in sight after a page step.
constexpr SInt16 kLineScroll = 32;
/* The band around the content in which a tracked mouse scrolls. */
constexpr SInt16 kAutoScrollBand = 64;

// The signature is read through the pointer, so a non-null pointer must still point at readable
// memory. Callers treat false as "do nothing".
bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

/* The window's port with its origin at (0, 0). */
GrafPtr WindowPortAtZero(ViewRecord* view) {
  SetPort(view->port);
  SetOrigin(0, 0);
  return view->port;
}

// Makes the view's port current while the object lives and puts the caller's port back at the end.
// The origin and clip of the view's port stay untouched, so it can be used inside a drawing
// bracket as well as outside.
struct PortKeeper {
  GrafPtr saved = nullptr;
  Point origin{0, 0};
  explicit PortKeeper(ViewRecord* view) {
    GetPort(&saved);
    SetPort(view->port);
    // The top left of portRect is the port's present origin: (0, 0) after ViewRestorePort,
    // visibleRect.topLeft - contentRect.topLeft after ViewSetUpPort.
    origin = Point{view->port->portRect.top, view->port->portRect.left};
  }
  ~PortKeeper() { SetPort(saved); }
  /* Window coordinates to the port's current local ones. */
  Rect Local(Rect r) const {
    // With contentRect.left 20 and visibleRect.left 120 the bracket's origin is 100, so window h
    // 20 becomes local 120. Outside a bracket the origin is 0 and the rect stays as it is.
    OffsetRect(&r, origin.h, origin.v);
    return r;
  }
};

// Coordinate sums are formed in 32 bits and pinned here, so a point far off ends at -32768 or
// 32767 instead of wrapping round to the opposite side.
SInt16 Clamp16(SInt32 x) { return SInt16(std::clamp<SInt32>(x, INT16_MIN, INT16_MAX)); }

}  // namespace

extern "C" {

/* ---- Coordinates ---- */

void ViewToWindowPoint(const ViewRecord* view, Point* point) {
  // With visibleRect.left 300 and contentRect.left 40, view h 310 becomes window h 50. For an
  // invalid view the point keeps its value.
  if (!Valid(view)) return;
  point->h = Clamp16(SInt32(point->h) - view->visibleRect.left + view->contentRect.left);
  point->v = Clamp16(SInt32(point->v) - view->visibleRect.top + view->contentRect.top);
}

// Undoes ViewToWindowPoint exactly, as long as neither conversion was pinned to the 16-bit range.
void ViewWindowToViewPoint(const ViewRecord* view, Point* point) {
  if (!Valid(view)) return;
  point->h = Clamp16(SInt32(point->h) - view->contentRect.left + view->visibleRect.left);
  point->v = Clamp16(SInt32(point->v) - view->contentRect.top + view->visibleRect.top);
}

// Converts the two corners separately. The size survives unless a corner is pinned at the 16-bit
// limit, and then the rect changes size. Point and Rect both take the vertical value first.
void ViewToWindowRect(const ViewRecord* view, Rect* rect) {
  Point a{rect->top, rect->left};
  Point b{rect->bottom, rect->right};
  ViewToWindowPoint(view, &a);
  ViewToWindowPoint(view, &b);
  *rect = Rect{a.v, a.h, b.v, b.h};
}

// The rect is given and returned in window coordinates; the drawing area is stored in view
// coordinates and has to be mapped before the two can be intersected.
void ViewClipToDrawingArea(const ViewRecord* view, Rect* rect) {
  if (!Valid(view)) return;
  Rect area = view->drawingArea;
  ViewToWindowRect(view, &area);
  Rect common;
  // SectRect would leave (0, 0, 0, 0) when nothing overlaps. An empty rect at the caller's own top
  // left keeps the position usable: DrawDesk compares its edges with the content rect and then
  // sees the whole content as desk.
  if (!SectRect(rect, &area, &common)) common = Rect{rect->top, rect->left, rect->top, rect->left};
  *rect = common;
}

/* The drawing code's name for the same clipping. */
void ViewClipRectToDrawingArea(const ViewRecord* view, Rect* rect) { ViewClipToDrawingArea(view, rect); }

/* ---- Ports and the drawing bracket ---- */

void ViewSetUpPort(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  SetPort(view->port);
  // Shifts local coordinates so that visibleRect.topLeft falls on contentRect.topLeft. SetOrigin
  // does not move the clip region, so the clip must be set again below in view coordinates.
  SetOrigin(Clamp16(SInt32(view->visibleRect.left) - view->contentRect.left),
            Clamp16(SInt32(view->visibleRect.top) - view->contentRect.top));
  Rect clip;
  // If the visible part holds nothing of the drawing area, the clip becomes empty and items draw
  // nothing, rather than drawing through the clip left from before.
  if (!SectRect(&view->visibleRect, &view->drawingArea, &clip)) clip = Rect{0, 0, 0, 0};
  ClipRect(&clip);
  // Erasing inside the bracket paints in this colour; ViewRestorePort goes back to white.
  RGBBackColor(&view->background);
}

// Returns the port to window coordinates and closes the brackets outright, however deeply nested.
// A ViewEndDrawing that comes later finds a count of 0 and does nothing.
void ViewRestorePort(ViewRecord* view) {
  if (!Valid(view)) return;
  view->drawingNesting = 0;
  if (view->port == nullptr) return;
  SetPort(view->port);
  SetOrigin(0, 0);
  ClipRect(&view->port->portRect);
  BackColor(whiteColor);
}

/* Inside a drawing bracket the port is set up already. */
Boolean ViewIsDrawing(const ViewRecord* view) { return Valid(view) && view->drawingNesting > 0; }

// Brackets nest: the port is set up when the count leaves 0, and an inner call just counts. Pair
// it with ViewEndDrawing on every way out.
void ViewBeginDrawing(ViewRecord* view) {
  if (!Valid(view)) return;
  if (view->drawingNesting++ == 0) ViewSetUpPort(view);
}

void ViewEndDrawing(ViewRecord* view) {
  // A surplus end is ignored. If the count fell to -1, the next ViewBeginDrawing would not find 0
  // and would skip setting up the port.
  if (!Valid(view) || view->drawingNesting <= 0) return;
  if (--view->drawingNesting == 0) ViewRestorePort(view);
}

// Idle means no open drawing bracket and calcOff at 0. An id without a view answers false, so a
// caller does not go on to work with it.
Boolean ViewIsIdle(ObjectID object) {
  const ViewRecord* view = GetViewPtrFromId(object);
  return view != nullptr && view->drawingNesting == 0 && view->calcOff == 0;
}

/* While an item is recorded as a picture everything counts as visible:
   the hidden window it is drawn in covers only the item's size, not its
   place. */
Boolean RectIsVisible(const Rect* rect) {
  if (GetDrawEverythingSwitch()) return true;
  GrafPtr port = nullptr;
  GetPort(&port);
  // With a picture being recorded in the port, or nothing to test against, the answer is true: an
  // item is drawn needlessly rather than left out.
  if (port == nullptr || port->picSave != nullptr || port->visRgn == nullptr) return true;
  // The rect must be in the port's local coordinates, which inside a drawing bracket are view
  // coordinates. The switch makes the clip region alone decide instead of the visible region.
  if (GetClipToRectSwitch() && port->clipRgn != nullptr) return RectInRgn(rect, port->clipRgn);
  return RectInRgn(rect, port->visRgn);
}

/* ---- Invalidation ---- */

void ViewInvalWindowRect(ViewRecord* view, const Rect* rect) {
  // Takes window coordinates whatever the port's origin is. InvalRect works on the current port in
  // local coordinates, hence the port change and the conversion through PortKeeper.
  if (!Valid(view) || view->port == nullptr || EmptyRect(rect)) return;
  PortKeeper keep(view);
  const Rect local = keep.Local(*rect);
  InvalRect(&local);
}

void ViewInvalRect(ViewRecord* view, const Rect* rect) {
  if (!Valid(view) || rect == nullptr) return;
  // The whole rect is recorded before it is cut to the visible part, so a change scrolled out of
  // sight is noted too, although it causes no window update.
  view->invalidated.push_back(*rect);
  Rect visible;
  if (!SectRect(rect, &view->visibleRect, &visible)) return;
  ViewToWindowRect(view, &visible);
  ViewInvalWindowRect(view, &visible);
}

/* ---- Suspension ---- */

static void SetRequests(ViewRecord* view, SInt32 count) {
  // Count and flag are set together, so drawingSuspended is 1 exactly when the count is above 0.
  // Resuming at 0 gives -1, which is pinned back to 0.
  view->drawingRequests = SInt16(std::clamp<SInt32>(count, 0, INT16_MAX));
  view->drawingSuspended = view->drawingRequests > 0 ? 1 : 0;
}

void ViewSuspendDrawing(ObjectID object) {
  // The lower bound of 1 makes sure drawing is suspended afterwards, even if the count had been
  // negative.
  if (ViewRecord* view = GetViewPtrFromId(object)) SetRequests(view, std::max<SInt32>(view->drawingRequests + 1, 1));
}

// Lowers the count and nothing else: what was collected stays in pendingInval until
// ViewFlushPendingInval is called.
void ViewResumeDrawing(ObjectID object) {
  if (ViewRecord* view = GetViewPtrFromId(object)) SetRequests(view, view->drawingRequests - 1);
}

void ViewFlushPendingInval(ObjectID object) {
  ViewRecord* view = GetViewPtrFromId(object);
  if (view == nullptr || view->pendingInval == nullptr) return;
  if (view->port != nullptr) {
    // The pending region is kept in window coordinates while InvalRgn reads local ones, so the
    // origin must be at (0, 0) first. This also ends an open drawing bracket.
    ViewRestorePort(view);
    InvalRgn(view->pendingInval);
  }
  // The view owns this region. It is released even without a port, and the null pointer makes
  // ViewDrawContent start a new one.
  DisposeRgn(view->pendingInval);
  view->pendingInval = nullptr;
}

// Can put back the count that ViewForceDrawingOn handed out. A negative count becomes 0, and
// nothing is invalidated here.
void ViewSetDrawingRequestCount(ObjectID object, SInt16 count) {
  if (ViewRecord* view = GetViewPtrFromId(object)) SetRequests(view, count);
}

void ViewForceDrawingOn(ObjectID object, SInt16* count) {
  ViewRecord* view = GetViewPtrFromId(object);
  // The old count is stored before it is cleared, so the caller can restore it. It is 0 when there
  // is no such view.
  if (count != nullptr) *count = view == nullptr ? 0 : view->drawingRequests;
  if (view == nullptr || view->drawingSuspended == 0) return;
  // Drawing is switched on before the invalidation, so the update that follows draws the region
  // instead of collecting it again.
  SetRequests(view, 0);
  ViewFlushPendingInval(object);
}

/* ---- Drawing the content ---- */

/* The part of the content rect that no page covers, in mid grey. */
static void DrawDesk(ViewRecord* view) {
  // Cut down to the part of the content that the drawing area covers, in window coordinates. What
  // remains to its right and below is desk; if neither edge falls short there is nothing to do.
  Rect pages = view->contentRect;
  ViewClipRectToDrawingArea(view, &pages);
  const Rect& content = view->contentRect;
  const bool right = pages.right < content.right;
  const bool below = pages.bottom < content.bottom;
  if (!right && !below) return;
  RgnHandle desk = NewRgn();
  RgnHandle covered = NewRgn();
  if (desk != nullptr && covered != nullptr) {
    RectRgn(desk, &content);
    Rect grown = pages;
    // Leaves one pixel free for the page edge line drawn below. With pages.right 400 the grown
    // rect ends at 401, so column 400 is not painted grey and the line fits there.
    InsetRect(&grown, -1, -1);
    RectRgn(covered, &grown);
    DiffRgn(desk, covered, desk);
    const RGBColor grey{0x8000, 0x8000, 0x8000};
    RGBForeColor(&grey);
    PaintRgn(desk);
    // Black again for the page edges, and so that the grid and items drawn later do not inherit
    // the grey.
    ForeColor(blackColor);
  }
  if (right) {
    MoveTo(pages.right, pages.top);
    LineTo(pages.right, pages.bottom);
  }
  if (below) {
    MoveTo(pages.left, pages.bottom);
    LineTo(pages.right, pages.bottom);
  }
  if (desk != nullptr) DisposeRgn(desk);
  if (covered != nullptr) DisposeRgn(covered);
}

SInt16 ViewDrawItemIfNeeded(ObjectID item, void*) {
  ItemByteMessage ask{};
  ask.header.target = item;
  ask.header.code = kItemNeedsDrawing;
  // Drawing is the default: an item is skipped if it handles the message and sets the value to 0.
  // One that does not answer is drawn.
  ask.value = 1;
  if (OMSendMessage(&ask.header) == kOMDone && ask.value == 0) return 0;
  OMSendSimpleMsg(item, kItemDraw);
  return 0;
}

// Draws the content and rulers, or adds to pendingInval while drawing is suspended. The area is in
// window coordinates and is read in the suspended case alone, where null means the whole content
// rect.
void ViewDrawContent(ViewRecord* view, RgnHandle area) {
  if (!Valid(view) || view->port == nullptr) return;
  WindowPortAtZero(view);
  if (view->drawingSuspended != 0) {
    if (view->pendingInval == nullptr) view->pendingInval = NewRgn();
    if (view->pendingInval != nullptr) {
      RgnHandle part = NewRgn();
      if (part != nullptr) {
        if (area != nullptr) {
          // Works on a copy, because the caller keeps its region: ViewScrollByBars disposes of it
          // after this call.
          CopyRgn(area, part);
        } else {
          RectRgn(part, &view->contentRect);
        }
        RgnHandle content = NewRgn();
        if (content != nullptr) {
          // Confines the pending region to the content, so a later flush does not invalidate
          // rulers or scroll bars on its account.
          RectRgn(content, &view->contentRect);
          SectRgn(part, content, part);
          DisposeRgn(content);
        }
        UnionRgn(view->pendingInval, part, view->pendingInval);
        DisposeRgn(part);
      }
    }
    return;
  }
  // The content rect extended up and left to the ruler corner; it becomes the clip for the rulers
  // once the items are done.
  Rect frame = view->contentRect;
  frame.top = view->rulers.rulerCorner.top;
  frame.left = view->rulers.rulerCorner.left;
  ClipRect(&view->contentRect);
  // The desk is computed in window coordinates, so it must be drawn before the bracket shifts the
  // origin.
  DrawDesk(view);
  ViewBeginDrawing(view);
  PenMode(patCopy);
  Rect pages;
  // Erases the pages in the view's background colour, which the bracket has just set, and leaves
  // the grey desk alone.
  if (SectRect(&view->visibleRect, &view->drawingArea, &pages)) EraseRect(&pages);
  DrawViewPageGrid(view);
  if (view->pageComposite != 0) {
    ComWalkMessage walk{};
    walk.header.target = view->pageComposite;
    walk.header.code = kComWalk;
    // Hidden parts are walked too; ViewDrawItemIfNeeded then asks each part whether it wants to be
    // drawn.
    walk.includeHidden = 1;
    walk.backwards = 1;   /* back to front */
    walk.callback = ViewDrawItemIfNeeded;
    OMSendMessage(&walk.header);
  }
  ViewEndDrawing(view);
  // The rulers lie outside the content rect and are placed in window coordinates, so both origin
  // and clip have to change before they are drawn.
  WindowPortAtZero(view);
  ClipRect(&frame);
  DrawViewRulers(view);
  ViewRedrawRulerMark(view);
  ClipRect(&view->port->portRect);
}

void ViewUpdate(ViewRecord* view) {
  if (!Valid(view) || view->port == nullptr) return;
  WindowPortAtZero(view);
  ClipRect(&view->port->portRect);
  /* The calculate box is drawn afresh: the check box may have been drawn
     at another place while the window was hidden (before its layout). */
  EraseRect(&view->calcBoxRect);
  EraseRect(&view->topStripRect);
  FrameRect(&view->topStripRect);
  MoveTo(view->paneRect.right, view->paneRect.top);
  LineTo(view->paneRect.right, view->paneRect.bottom);
  // While drawing is suspended this merely adds the whole content to the pending region; the
  // strips above and the controls below are drawn regardless.
  ViewDrawContent(view, nullptr);
  // Controls are placed in window coordinates, so the origin must be (0, 0) when DrawControls
  // runs.
  WindowPortAtZero(view);
  DrawControls(view->port);
  ViewRefreshStatusText(view);
}

/* ---- Scrolling ---- */

void ViewSetUpScrollBar(ViewRecord* view, ControlHandle bar) {
  if (!Valid(view) || bar == nullptr) return;
  const bool horizontal = bar == view->hScrollBar;
  const Rect& d = view->drawingArea;
  const Rect& v = view->visibleRect;
  // The range is the part of the drawing area that does not fit: 1000 wide with 400 visible gives
  // 600. If everything fits, the difference is 0 or less and the bar gets no range.
  SInt32 max = horizontal ? (SInt32(d.right) - d.left) - (SInt32(v.right) - v.left)
                          : (SInt32(d.bottom) - d.top) - (SInt32(v.bottom) - v.top);
  // The value is the view coordinate of the visible left or top edge, which ViewScrollByBars reads
  // back unchanged.
  SInt32 value = horizontal ? v.left : v.top;
  max = std::clamp<SInt32>(max, 0, INT16_MAX);
  value = std::clamp<SInt32>(value, 0, max);
  SetControlMinimum(bar, 0);
  // The range goes in before the value, because SetControlValue pins its argument to the range in
  // force.
  SetControlMaximum(bar, SInt16(max));
  SetControlValue(bar, SInt16(value));
}

/* The scrolling code's name for the same setting. */
void ViewSetScrollBarRange(ViewRecord* view, ControlHandle bar) { ViewSetUpScrollBar(view, bar); }

void ViewNotifyContentChanged(ViewRecord* view) {
  if (Valid(view) && view->drawingSuspended == 0 && view->pageComposite != 0) {
    OMSendSimpleMsg(view->pageComposite, kViewRunPendingItemTasks);
  }
}

// Treats the two bars as the wanted position: moves visibleRect there, shifts the pixels already
// on screen and draws the strip that came into view. Callers set the bars first.
void ViewScrollByBars(ViewRecord* view, Boolean notify) {
  if (!Valid(view) || view->hScrollBar == nullptr || view->vScrollBar == nullptr) return;
  const SInt16 h = GetControlValue(view->hScrollBar);
  const SInt16 v = GetControlValue(view->vScrollBar);
  // Pixels move against the bar: from 100 to 132 gives dh = -32, a shift to the left.
  const SInt16 dh = SInt16(view->visibleRect.left - h);
  const SInt16 dv = SInt16(view->visibleRect.top - v);
  if (dh == 0 && dv == 0) return;
  const SInt16 width = SInt16(view->visibleRect.right - view->visibleRect.left);
  const SInt16 height = SInt16(view->visibleRect.bottom - view->visibleRect.top);
  view->visibleRect = Rect{v, h, SInt16(v + height), SInt16(h + width)};
  if (view->port != nullptr) {
    WindowPortAtZero(view);
    ClipRect(&view->port->portRect);
    RgnHandle uncovered = NewRgn();
    // The pending region is in window coordinates and must travel with the pixels it describes,
    // before the newly uncovered part is added in its final place.
    if (view->pendingInval != nullptr) OffsetRgn(view->pendingInval, dh, dv);
    // ScrollRect fills the uncovered part with the background colour, so the view's own must be
    // set around the call.
    RGBBackColor(&view->background);
    ScrollRect(&view->contentRect, dh, dv, uncovered);
    BackColor(whiteColor);
    ViewComputeRulers(view);
    if (uncovered != nullptr) {
      InvalRgn(uncovered);
      // Fills the gap at once instead of waiting for the update; while drawing is suspended the
      // strip joins the pending region.
      ViewDrawContent(view, uncovered);
      DisposeRgn(uncovered);
    }
    if (view->rulers.rulersShown != 0) {
      ViewInvalWindowRect(view, &view->rulers.hRuler);
      ViewInvalWindowRect(view, &view->rulers.vRuler);
    }
  }
  if (notify) ViewNotifyContentChanged(view);
}

void ViewScrollTo(ViewRecord* view, SInt16 h, SInt16 v) {
  if (!Valid(view)) return;
  // Without both bars just the visible rect moves, to exactly the point asked for: no limits, no
  // drawing, no notification.
  if (view->hScrollBar == nullptr || view->vScrollBar == nullptr) {
    OffsetRect(&view->visibleRect, SInt16(h - view->visibleRect.left), SInt16(v - view->visibleRect.top));
    return;
  }
  // Brings both ranges up to date first, since the values set next are pinned to them. With a
  // maximum of 600, a request for 900 ends at 600.
  ViewSetScrollBarRange(view, view->hScrollBar);
  ViewSetScrollBarRange(view, view->vScrollBar);
  SetControlValue(view->hScrollBar, h);
  SetControlValue(view->vScrollBar, v);
  ViewScrollByBars(view, true);
}

void ViewScrollBy(ViewRecord* view, SInt16 dh, SInt16 dv) {
  if (!Valid(view)) return;
  ViewScrollTo(view, Clamp16(SInt32(view->visibleRect.left) + dh), Clamp16(SInt32(view->visibleRect.top) + dv));
}

/* One repeat of a scroll bar part: arrows move 32 pixels, the page parts
   the content's extent less 32; nothing at the bar's limits. */
SInt16 ViewScrollBarStep(const ViewRecord* view, ControlHandle bar, SInt16 part) {
  const bool horizontal = bar == view->hScrollBar;
  const SInt16 extent = horizontal ? SInt16(view->contentRect.right - view->contentRect.left)
                                   : SInt16(view->contentRect.bottom - view->contentRect.top);
  switch (part) {
    case inUpButton: return SInt16(-kLineScroll);
    case inDownButton: return kLineScroll;
    // With a content height of 500 a page step is 468, upward as -468.
    case inPageUp: return SInt16(-(extent - kLineScroll));
    case inPageDown: return SInt16(extent - kLineScroll);
    default: return 0;
  }
}

void ViewClickScrollBar(ViewRecord* view, ControlHandle bar, SInt16 part) {
  if (!Valid(view) || bar == nullptr) return;
  // After a thumb drag the bar already holds its new value, so the view just follows it.
  if (part == inThumb) {
    ViewScrollByBars(view, true);
    return;
  }
  const SInt16 step = ViewScrollBarStep(view, bar, part);
  const SInt16 value = GetControlValue(bar);
  const SInt32 next = std::clamp<SInt32>(SInt32(value) + step, 0, GetControlMaximum(bar));
  // At a limit the clamp returns the old value, and a held part causes no redrawing.
  if (next == value) return;
  SetControlValue(bar, SInt16(next));
  ViewScrollByBars(view, false);
  ViewNotifyContentChanged(view);
}

void ViewScrollRectIntoView(ViewRecord* view, const Rect* rect) {
  if (!Valid(view) || rect == nullptr || EmptyRect(rect)) return;
  Rect seen;
  const SInt32 area = (SInt32(rect->right) - rect->left) * (SInt32(rect->bottom) - rect->top);
  SInt32 visible = 0;
  if (SectRect(rect, &view->visibleRect, &seen)) {
    visible = (SInt32(seen.right) - seen.left) * (SInt32(seen.bottom) - seen.top);
  }
  // Half the area in sight is enough to stay put: for a 100 by 100 rect with 50 columns showing,
  // 5000 * 2 reaches 10000.
  if (visible * 2 >= area) return;
  const SInt16 pageWidth = ViewPageWidth(view);
  // Scrolls sideways by whole pages. With a page width of 500 and left 1230 the integer division
  // gives 2, so h is 1000, the left edge of the page holding the rect.
  const SInt32 h = SInt32(pageWidth) * (rect->left / pageWidth);
  // Puts the rect's top a third of the way down: visible height 600 and top 1000 give 800. Near
  // the start of the drawing it stops at 0.
  const SInt32 v = std::max<SInt32>(0, rect->top - (view->visibleRect.bottom - view->visibleRect.top) / 3);
  ViewScrollTo(view, Clamp16(h), Clamp16(v));
}

/* ---- Auto-scroll while the mouse is tracked ---- */

void ViewScrollLimitRect(const ViewRecord* view, Rect* rect, Rect* grown, Boolean fromRulers) {
  if (!Valid(view)) return;
  *rect = view->contentRect;
  // A track that began in the rulers counts them as inside, so resting there does not scroll.
  if (fromRulers && view->rulers.rulersShown != 0) {
    rect->top = view->rulers.rulerCorner.top;
    rect->left = view->rulers.rulerCorner.left;
  }
  *grown = *rect;
  InsetRect(grown, SInt16(-kAutoScrollBand), SInt16(-kAutoScrollBand));
}

/* The direction a bar moves toward a point outside the rect: -1, 0 or 1,
   0 also when the bar is already at that end. */
static SInt16 AutoScrollDirection(ControlHandle bar, SInt16 at, SInt16 low, SInt16 high) {
  if (bar == nullptr) return 0;
  const SInt16 value = GetControlValue(bar);
  if (at < low && value > GetControlMinimum(bar)) return -1;
  // Uses >= because the right and bottom edges of a rect lie just outside it, while the left and
  // top edges belong to it.
  if (at >= high && value < GetControlMaximum(bar)) return 1;
  return 0;
}

// Just a test, nothing moves: true if the point lies in the band between the two rects and at
// least one bar can still go that way. Beyond the band the answer is false.
Boolean ViewAutoScrollDuringTrack(const ViewRecord* view, Point point, const Rect* rect, const Rect* grown) {
  if (!Valid(view) || PtInRect(point, rect) || !PtInRect(point, grown)) return false;
  return AutoScrollDirection(view->hScrollBar, point.h, rect->left, rect->right) != 0 ||
         AutoScrollDirection(view->vScrollBar, point.v, rect->top, rect->bottom) != 0;
}

void ViewAutoScrollStep(ViewRecord* view, Point point, const Rect* rect) {
  if (!Valid(view) || view->hScrollBar == nullptr || view->vScrollBar == nullptr) return;
  const SInt16 dh = AutoScrollDirection(view->hScrollBar, point.h, rect->left, rect->right);
  const SInt16 dv = AutoScrollDirection(view->vScrollBar, point.v, rect->top, rect->bottom);
  if (dh == 0 && dv == 0) return;
  auto move = [](ControlHandle bar, SInt16 direction) {
    const SInt32 next = SInt32(GetControlValue(bar)) + direction * kLineScroll;
    SetControlValue(bar, SInt16(std::clamp<SInt32>(next, GetControlMinimum(bar), GetControlMaximum(bar))));
  };
  // Both bars are set before the one ViewScrollByBars call, so a diagonal scroll shifts the pixels
  // once. A direction of 0 keeps a bar's value, and the last step may be short: 590 with a maximum
  // of 600 goes to 600.
  move(view->hScrollBar, dh);
  move(view->vScrollBar, dv);
  ViewScrollByBars(view, true);
}

}  // extern "C"
