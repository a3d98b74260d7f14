/*
** Dragging the rulers' zero point: the mouse goes down in the rulers, a
** guide line (or two) follows the snapped mouse across the rulers and the
** page area, and the release point becomes the new zero point. Dropped in
** the corner square the zero point goes back to the drawing area's origin;
** dropped in one ruler only that ruler's coordinate changes.
**
** The change is one undoable step: a window transaction holding a view set
** change, which records the ruler settings (zero point included) as they
** were. The guide is drawn in an inverting mode, so drawing it again erases
** it and nothing of it is left in the window.
*/
#include <algorithm>

#include "platform/quickdraw/quickdraw.h"
#include "platform/system/globals.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "window_transactions.h"

namespace {

constexpr SInt16 kArrangeTexts = 1124;
constexpr SInt16 kMoveZeroItem = 9;
/* Labels and grid lines come every second unit with centimetres. */
constexpr SInt16 kMetricGridUnits = 2;

bool SamePoint(Point a, Point b) { return a.h == b.h && a.v == b.v; }

/* The guide through a point of the drag area: a vertical line through
   both rulers and the page area at its h, a horizontal one at its v;
   neither in the corner square. Toggles: drawn twice it is gone. */
void DrawGuide(const ViewRecord* view, const Rect& area, Point p) {
  const ViewRulerSettings& s = view->rulers;
  if (PtInRect(p, &s.rulerCorner)) return;
  if (p.h >= area.left && p.h < area.right) {
    MoveTo(p.h, s.hRuler.top);
    LineTo(p.h, SInt16(s.vRuler.bottom - 1));
  }
  if (p.v >= area.top && p.v < area.bottom) {
    MoveTo(SInt16(s.vRuler.left + 1), p.v);
    LineTo(SInt16(s.hRuler.right - 1), p.v);
  }
}

void MarkPen() {
  PenNormal();
  PenMode(notPatXor);
  PenPat(&qd.gray);
  PenSize(1, 1);
}

/* The grid lines stay where they are only when the zero point moved by
   whole grid-line spacings of a whole number of pixels: with any other
   move, or a spacing that is not whole (centimetres), they shift. */
bool GridStays(const ViewRulerSettings& s, SInt32 dh, SInt32 dv) {
  const Fixed spacing = s.pixelsPerUnit * (s.unit == 1 ? kMetricGridUnits : 1);
  if ((spacing & 0xFFFF) != 0) return dh == 0 && dv == 0;
  const SInt32 pixels = spacing >> 16;
  return pixels > 0 && dh % pixels == 0 && dv % pixels == 0;
}

}  // namespace

extern "C" {

Boolean ViewDragRulerZero(ViewRecord* view, Point point) {
  if (view == nullptr || view->signature != kViewSignature || view->port == nullptr) return false;
  ViewRulerSettings& s = view->rulers;
  if (s.rulersShown == 0 || PtInRect(point, &view->contentRect)) return false;
  Rect area, grown;
  ViewScrollLimitRect(view, &area, &grown, true);
  if (!PtInRect(point, &area)) return false;

  ViewRestorePort(view);
  InitCursor();
  PenState pen;
  GetPenState(&pen);
  /* The mark that follows the mouse goes while the guide is shown. */
  ViewTrackRulerMarks(view, Point{kEmptyCoordinate, kEmptyCoordinate});
  MarkPen();
  ClipRect(&area);

  Point last = point;
  ViewSnapWindowPoint(view, &last);
  Point release = point;
  DrawGuide(view, area, last);
  while (StillDown()) {
    Point mouse;
    GetMouse(&mouse);
    release = mouse;
    Point snapped = mouse;
    ViewSnapWindowPoint(view, &snapped);
    const bool scrolls = ViewAutoScrollDuringTrack(view, mouse, &area, &grown);
    if (SamePoint(snapped, last) && !scrolls) continue;
    DrawGuide(view, area, last);
    if (scrolls) {
      ViewAutoScrollStep(view, mouse, &area);
      /* Scrolling restores the port's clip and pen. */
      ViewRestorePort(view);
      MarkPen();
      ClipRect(&area);
      snapped = mouse;
      ViewSnapWindowPoint(view, &snapped);
    }
    DrawGuide(view, area, snapped);
    last = snapped;
  }
  DrawGuide(view, area, last);
  /* Where the button came up. */
  GetMouse(&release);
  last = release;
  ViewSnapWindowPoint(view, &last);
  SetPenState(&pen);
  ClipRect(&view->port->portRect);
  if (!PtInRect(release, &area)) return false;

  Point zero = last;
  ViewWindowToViewPoint(view, &zero);
  SInt16 zeroH = s.zeroH, zeroV = s.zeroV;
  if (PtInRect(release, &s.rulerCorner)) {
    zeroH = view->drawingArea.left;
    zeroV = view->drawingArea.top;
  } else if (PtInRect(release, &s.hRuler)) {
    zeroH = zero.h;
  } else if (PtInRect(release, &s.vRuler)) {
    zeroV = zero.v;
  } else {
    zeroH = zero.h;
    zeroV = zero.v;
  }
  const SInt32 dh = SInt32(zeroH) - s.zeroH, dv = SInt32(zeroV) - s.zeroV;
  if (dh == 0 && dv == 0) return true;

  Str255 name;
  GetIndString(name, kArrangeTexts, kMoveZeroItem);
  const bool own = BeginWindowTransaction(view->viewObject, name) == noErr;
  if (own) (void)EmitViewSetChange(view->viewObject);
  const bool gridMoves = s.gridShown != 0 && !GridStays(s, dh, dv);
  if (gridMoves) {
    ViewInvalWindowRect(view, &area);
  } else {
    if (dh != 0) ViewInvalWindowRect(view, &s.hRuler);
    if (dv != 0) ViewInvalWindowRect(view, &s.vRuler);
  }
  s.zeroH = zeroH;
  s.zeroV = zeroV;
  if (own) EndWindowTransaction(view->viewObject);
  ViewMarkChanged(view);
  return true;
}

}  // extern "C"
