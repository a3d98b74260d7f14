/*
** The page grid of a view and the placement of new items.
**
** A view's drawing area is whole printer pages: its width a number of page
** widths and its height a number of page heights, the page being the page
** rect of the view's print record (checked: an empty or oversized page is
** the default 720 by 960, so no division here is by 0). The grid grows only
** within the maximum drawing area; products of counts and page sizes are
** taken in 32 bits and refused before they leave 16-bit coordinates.
**
** New items go below what is already in the view, in the first page
** column, 18 pixels clear of everything. They and the arranged items find
** their place through one search (ViewFindFreeSpot): down the page column
** in grid steps until clear of the occupied region and of page breaks it
** need not cross, growing the page grid, then on to the next column, and
** as a last resort the bottom of the last column.
*/
#include <algorithm>
#include <vector>

#include "platform/quickdraw/quickdraw.h"
#include "platform/fixmath/fixmath.h"
#include "platform/memory/memory.h"
#include "view_set.h"

namespace {

Rect PageOf(const ViewRecord* view) {
  if (view->printRecord == nullptr || *view->printRecord == nullptr) {
    return ViewCheckedPage(nullptr, 0);
  }
  return ViewCheckedPage(*view->printRecord, size_t(GetHandleSize(view->printRecord)));
}

bool Valid(const ViewRecord* view) { return view != nullptr && view->signature == kViewSignature; }

/* Erases and invalidates what only one of the rects covers (view
   coordinates). */
void InvalRectDifference(ViewRecord* view, const Rect& a, const Rect& b) {
  RgnHandle ra = NewRgn();
  RgnHandle rb = NewRgn();
  if (ra == nullptr || rb == nullptr) {
    if (ra != nullptr) DisposeRgn(ra);
    if (rb != nullptr) DisposeRgn(rb);
    const Rect all = UnionRectIgnoringEmpty(&a, &b);
    ViewInvalRect(view, &all);
    return;
  }
  RectRgn(ra, &a);
  RectRgn(rb, &b);
  XorRgn(ra, rb, ra);
  if (!EmptyRgn(ra)) {
    Rect box = (*ra)->rgnBBox;
    ViewInvalRect(view, &box);
  }
  DisposeRgn(ra);
  DisposeRgn(rb);
}

SInt16 Count(SInt32 extent, SInt16 page) { return SInt16(page <= 0 ? 0 : extent / page); }

/* Where a rect that leaves the bottom of a page column starts again in the
   next one, below the drawing area's top. */
constexpr SInt32 kNewColumnDrop = 36;
/* Steps beyond this would take a rect past 16-bit coordinates. */
constexpr SInt32 kLargestStep = 4096;

/* The rect moved to a top-left, kept within 16-bit coordinates. */
Rect MovedTo(const Rect& r, SInt32 left, SInt32 top) {
  const SInt32 width = SInt32(r.right) - r.left, height = SInt32(r.bottom) - r.top;
  left = std::clamp<SInt32>(left, INT16_MIN, INT16_MAX - width);
  top = std::clamp<SInt32>(top, INT16_MIN, INT16_MAX - height);
  return Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
}

/* The free-spot search moves down by the grid size, whether or not
   snapping is on. */
SInt16 PlacementStep(const ViewRecord* view) {
  return SInt16(std::clamp<SInt32>(FixRound(view->rulers.gridStep), 1, kLargestStep));
}

/* A rect crosses page breaks needlessly when it spans more breaks than
   its height forces it to. */
bool StraddlesNeedlessly(const ViewRecord* view, const Rect& r, SInt16 pageHeight) {
  const SInt32 spanned =
      SInt32(ViewPageIndexAtPoint(view, Point{r.bottom, r.left})) - ViewPageIndexAtPoint(view, Point{r.top, r.left});
  return spanned != 0 && spanned != (SInt32(r.bottom) - r.top) / pageHeight;
}

/* The page grid grown to hold the rect as it stands; a fit that only
   snapping gave (the rect itself still outside) counts as none, so the
   search always makes progress. */
bool GrewToHold(ViewRecord* view, const Rect& r) {
  Rect snapped = r;
  return ViewFitRectInDrawingArea(view, &snapped) && RectInsideRect(&r, &view->drawingArea);
}

}  // namespace

extern "C" {

void ViewPageSize(const ViewRecord* view, SInt16* width, SInt16* height) {
  const Rect page = Valid(view) ? PageOf(view) : ViewCheckedPage(nullptr, 0);
  *width = SInt16(page.right - page.left);
  *height = SInt16(page.bottom - page.top);
}

SInt16 ViewPageWidth(const ViewRecord* view) {
  SInt16 w, h;
  ViewPageSize(view, &w, &h);
  return w;
}

SInt16 ViewPageHeight(const ViewRecord* view) {
  SInt16 w, h;
  ViewPageSize(view, &w, &h);
  return h;
}

void ViewPointToPages(const ViewRecord* view, SInt16* h, SInt16* v) {
  SInt16 w, hh;
  ViewPageSize(view, &w, &hh);
  *h = SInt16(*h / w);
  *v = SInt16(*v / hh);
}

void ViewRectSizeInPages(const ViewRecord* view, const Rect* rect, SInt16* across, SInt16* down) {
  SInt16 w, h;
  ViewPageSize(view, &w, &h);
  *across = Count(SInt32(rect->right) - rect->left, w);
  *down = Count(SInt32(rect->bottom) - rect->top, h);
}

void ViewDrawingAreaPages(const ViewRecord* view, SInt16* across, SInt16* down) {
  ViewRectSizeInPages(view, &view->drawingArea, across, down);
}

SInt16 ViewPagesAcross(const ViewRecord* view) {
  SInt16 a, d;
  ViewDrawingAreaPages(view, &a, &d);
  return a;
}

SInt16 ViewPagesDown(const ViewRecord* view) {
  SInt16 a, d;
  ViewDrawingAreaPages(view, &a, &d);
  return d;
}

SInt16 ViewPagesForWidth(const ViewRecord* view, SInt16 x) { return SInt16(x / ViewPageWidth(view)); }

SInt16 ViewPagesForHeight(const ViewRecord* view, SInt16 y) { return SInt16(y / ViewPageHeight(view)); }

Boolean SizeExceedsDrawingLimit(SInt32 width, SInt32 height, SInt16 margin) {
  const Rect max = ViewMaxDrawingRect();
  return SInt32(max.right) - margin < width || SInt32(max.bottom) - margin < height;
}

Boolean RectExceedsDrawingLimit(const Rect* rect, SInt16 margin) {
  return SizeExceedsDrawingLimit(SInt32(rect->right) - rect->left, SInt32(rect->bottom) - rect->top, margin);
}

SInt16 ViewPageIndexAtPoint(const ViewRecord* view, Point point) {
  SInt16 w, h;
  ViewPageSize(view, &w, &h);
  const SInt32 column = (SInt32(point.h) - view->drawingArea.left) / w;
  const SInt32 row = (SInt32(point.v) - view->drawingArea.top) / h;
  return SInt16(column * ViewPagesDown(view) + row);
}

Boolean ViewCompositeExtent(const ViewRecord* view, Rect* extent) {
  *extent = kViewEmptyRect;
  if (!Valid(view) || view->pageComposite == 0) return false;
  OMSendSimpleMsg(view->pageComposite, kItemComputeExtent);
  ItemRectMessage m{};
  m.header.target = view->pageComposite;
  m.header.code = kItemGetExtent2;
  if (OMSendMessage(&m.header) != kOMDone) return false;
  *extent = m.rect;
  return true;
}

Boolean ViewSetPageCount(ViewRecord* view, SInt16 across, SInt16 down) {
  if (!Valid(view)) return false;
  if (across == 0 && down == 0) return true;
  if (across < 0 || down < 0) return false;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt32 width = SInt32(pageWidth) * across;
  const SInt32 height = SInt32(pageHeight) * down;
  if (SizeExceedsDrawingLimit(width, height, 0)) return false;
  const Rect old = view->drawingArea;
  view->drawingArea.right = SInt16(old.left + width);
  view->drawingArea.bottom = SInt16(old.top + height);
  const Rect oldH = view->rulers.hRuler;
  const Rect oldV = view->rulers.vRuler;
  ViewClipRulersToDrawingArea(view);
  if (view->hScrollBar != nullptr && view->vScrollBar != nullptr) {
    const Point origin{view->visibleRect.top, view->visibleRect.left};
    if (!PtInRect(origin, &view->drawingArea)) ViewScrollTo(view, 0, 0);
    Rect a = old, b = view->drawingArea;
    InsetRect(&a, -1, -1);
    InsetRect(&b, -1, -1);
    InvalRectDifference(view, a, b);
    ViewSetScrollBarRange(view, view->hScrollBar);
    ViewSetScrollBarRange(view, view->vScrollBar);
    auto windowDifference = [&](const Rect& before, const Rect& after) {
      if (EqualRect(&before, &after)) return;
      Rect all = UnionRectIgnoringEmpty(&before, &after);
      ViewInvalWindowRect(view, &all);
    };
    windowDifference(oldH, view->rulers.hRuler);
    windowDifference(oldV, view->rulers.vRuler);
  }
  return true;
}

void ViewShrinkPagesToContent(ViewRecord* view) {
  if (!Valid(view)) return;
  Rect extent;
  SInt16 contentAcross = 0, contentDown = 0;
  if (ViewCompositeExtent(view, &extent) && extent.left != kEmptyCoordinate) {
    ViewRectSizeInPages(view, &extent, &contentAcross, &contentDown);
  }
  const SInt16 across = ViewPagesAcross(view);
  const SInt16 down = ViewPagesDown(view);
  const SInt16 newAcross = std::min<SInt16>(across, SInt16(contentAcross + 1));
  const SInt16 newDown = std::min<SInt16>(down, SInt16(contentDown + 1));
  if (newAcross == across && newDown == down) return;
  ViewSetPageCount(view, newAcross, newDown);
  ViewMarkChanged(view);
}

/* After items were arranged: the grid shrinks to them and is drawn again. */
void ViewFitPageGridToItems(ViewRecord* view) {
  if (!Valid(view)) return;
  ViewShrinkPagesToContent(view);
  ViewRefresh(view);
}

Boolean ViewFitRectInDrawingArea(ViewRecord* view, Rect* rect) {
  if (!Valid(view) || rect == nullptr) return false;
  ViewSnapRectToGrid(view, rect);
  if (RectInsideRect(rect, &view->drawingArea)) return true;
  const Rect max = ViewMaxDrawingRect();
  if (!RectInsideRect(rect, &max)) return false;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt16 needAcross = SInt16((SInt32(rect->right) - view->drawingArea.left) / pageWidth + 1);
  const SInt16 needDown = SInt16((SInt32(rect->bottom) - view->drawingArea.top) / pageHeight + 1);
  const SInt16 across = ViewPagesAcross(view);
  const SInt16 down = ViewPagesDown(view);
  const SInt16 newAcross = std::max(across, needAcross);
  const SInt16 newDown = std::max(down, needDown);
  if (newAcross == across && newDown == down) return true;
  return ViewSetPageCount(view, newAcross, newDown);
}

Boolean ViewGrowToRect(ViewRecord* view, const Rect* rect) {
  if (!Valid(view)) return false;
  if (rect->right <= view->drawingArea.right && rect->bottom <= view->drawingArea.bottom) return true;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt32 across = (SInt32(rect->right) - view->drawingArea.left - 1) / pageWidth + 1;
  const SInt32 down = (SInt32(rect->bottom) - view->drawingArea.top - 1) / pageHeight + 1;
  if (across < 0 || down < 0 || across > INT16_MAX || down > INT16_MAX) return false;
  return ViewSetPageCount(view, SInt16(across), SInt16(down));
}

Boolean ViewGrowToHoldRect(ViewRecord* view, Rect* rect) {
  if (!Valid(view) || RectExceedsDrawingLimit(rect, kPlacementMargin)) return false;
  const Rect max = ViewMaxDrawingRect();
  const SInt16 dh = rect->right > max.right ? SInt16(max.right - rect->right) : 0;
  const SInt16 dv = rect->bottom > max.bottom ? SInt16(max.bottom - rect->bottom) : 0;
  OffsetRect(rect, dh, dv);
  return ViewGrowToRect(view, rect);
}

void ViewCentreRectInView(ViewRecord* view, Rect* rect) {
  if (!Valid(view)) return;
  const Rect& visible = view->visibleRect;
  const SInt32 width = SInt32(rect->right) - rect->left;
  const SInt32 height = SInt32(rect->bottom) - rect->top;
  const SInt32 centreH = (SInt32(visible.left) + visible.right) >> 1;
  const SInt32 centreV = (SInt32(visible.top) + visible.bottom) >> 1;
  OffsetRect(rect, SInt16(centreH - (width >> 1) - rect->left), SInt16(centreV - (height >> 1) - rect->top));
  const Rect& d = view->drawingArea;
  if (rect->left < d.left) {
    OffsetRect(rect, SInt16(d.left - rect->left), 0);
  } else if (rect->right > d.right) {
    OffsetRect(rect, SInt16(std::max(d.right - rect->right, d.left - rect->left)), 0);
  }
  if (rect->top < d.top) {
    OffsetRect(rect, 0, SInt16(d.top - rect->top));
  } else if (rect->bottom > d.bottom) {
    OffsetRect(rect, 0, SInt16(std::max(d.bottom - rect->bottom, d.top - rect->top)));
  }
  ViewGrowToRect(view, rect);
}

SInt16 ViewRoundPagesUp(ViewRecord* view) {
  if (!Valid(view)) return 0;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt32 width = SInt32(view->drawingArea.right) - view->drawingArea.left;
  const SInt32 height = SInt32(view->drawingArea.bottom) - view->drawingArea.top;
  if (width % pageWidth == 0 && height % pageHeight == 0) return SInt16(height / pageHeight);
  const SInt16 across = SInt16(std::max<SInt32>(1, (width - 1) / pageWidth + 1));
  const SInt16 down = SInt16(std::max<SInt32>(1, (height - 1) / pageHeight + 1));
  ViewSetPageCount(view, across, down);
  return down;
}

Rect ViewFindFreeSpot(ViewRecord* view, const Rect* candidate, RgnHandle occupied, Boolean allowPageBreaks) {
  Rect r = *candidate;
  if (!Valid(view)) return r;
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const SInt16 step = PlacementStep(view);
  for (;;) {
    const Rect& d = view->drawingArea;
    while (RectInsideRect(&r, &d)) {
      const bool clear = occupied == nullptr || !RectInRgn(&r, occupied);
      if (clear && (allowPageBreaks || !StraddlesNeedlessly(view, r, pageHeight))) return r;
      Rect next = MovedTo(r, r.left, SInt32(r.top) + step);
      ViewSnapRectToGrid(view, &next);
      /* A grid finer than a whole pixel may snap back up: never revisit. */
      r = next.top > r.top ? next : MovedTo(r, r.left, SInt32(r.top) + step);
    }
    const Rect before = r;
    if (r.left >= SInt32(d.left) + pageWidth) {
      r = MovedTo(r, d.left + (SInt32(r.left) - d.left) % pageWidth, SInt32(d.bottom) + step);
    }
    if (GrewToHold(view, r)) continue;
    r = MovedTo(before, SInt32(before.left) + pageWidth, SInt32(d.top) + kNewColumnDrop);
    if (GrewToHold(view, r)) continue;
    const SInt32 lastColumn = d.left + SInt32(std::max<SInt16>(1, ViewPagesAcross(view)) - 1) * pageWidth;
    return MovedTo(r, lastColumn + kPlacementMargin, SInt32(d.bottom) - kPlacementMargin - (r.bottom - r.top));
  }
}

void ViewPlaceNewItemRect(ViewRecord* view, Rect* rect) {
  if (!Valid(view)) return;
  ViewBeginDrawing(view);
  RgnHandle occupied = NewRgn();
  SInt16 pageWidth, pageHeight;
  ViewPageSize(view, &pageWidth, &pageHeight);
  const Rect& d = view->drawingArea;
  const SInt16 columns = std::max<SInt16>(1, ViewPagesAcross(view));
  std::vector<SInt32> bottoms(size_t(columns), d.top);
  struct Walk {
    const Rect* area;
    SInt16 pageWidth;
    std::vector<SInt32>* bottoms;
  } walk{&d, pageWidth, &bottoms};
  if (view->pageComposite != 0) {
    ComDoToEachComponent(view->pageComposite, true, [](ObjectID item, void* data) -> SInt16 {
      auto* w = static_cast<Walk*>(data);
      ItemRectMessage m{};
      m.header.target = item;
      m.header.code = kItemGetExtent2;
      if (OMSendMessage(&m.header) != kOMDone) return 0;
      const SInt32 count = SInt32(w->bottoms->size());
      const SInt32 first = std::max<SInt32>(0, (SInt32(m.rect.left) - w->area->left) / w->pageWidth);
      const SInt32 last = std::min<SInt32>(count - 1, (SInt32(m.rect.right) - w->area->left) / w->pageWidth);
      for (SInt32 c = first; c <= last; ++c) {
        if ((*w->bottoms)[size_t(c)] < m.rect.bottom) (*w->bottoms)[size_t(c)] = m.rect.bottom;
      }
      return 0;
    }, &walk);
  }
  if (occupied != nullptr) {
    RgnHandle column = NewRgn();
    for (SInt16 c = 0; c < columns && column != nullptr; ++c) {
      const SInt32 left = d.left + SInt32(c) * pageWidth;
      const Rect band{d.top, SInt16(left), SInt16(std::min<SInt32>(bottoms[size_t(c)] + kPlacementMargin, INT16_MAX)),
                      SInt16(left + pageWidth - 1)};
      RectRgn(column, &band);
      UnionRgn(occupied, column, occupied);
    }
    if (column != nullptr) DisposeRgn(column);
  }
  const SInt32 left = (SInt32(d.left) + kPlacementMargin) / pageWidth * pageWidth + kPlacementMargin;
  OffsetRect(rect, SInt16(left - rect->left), SInt16(bottoms[0] - rect->top));
  ViewSnapRectToGrid(view, rect);
  /* A new table or graph starts on the next page rather than print cut
     in two, unless it is taller than a page anyway. */
  *rect = ViewFindFreeSpot(view, rect, occupied, false);
  if (occupied != nullptr) DisposeRgn(occupied);
  ViewEndDrawing(view);
}

/* Items from another view or a template are placed the same way. */
void ViewPlaceRect(ViewRecord* view, Rect* rect) { ViewPlaceNewItemRect(view, rect); }

}  // extern "C"
