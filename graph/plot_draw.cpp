/*
** Plot markers, styled lines, bars and dotted strokes, drawn in the current
** port. Polygon markers (triangles and diamonds) are built once and moved
** for every further point of the same kind and size, since a scatter plot
** draws thousands of them per update; the cache is one polygon, its full
** size and its kind, and ResetPlotPen frees it when a plot finishes.
**
** Printing and picture recording draw every marker one pixel larger on
** each side: the output devices' pens sit centred on the path rather than
** hanging below and right of it, and the smaller shape would lose its
** outline.
*/
#include "app_shell.h"
#include "graph/plot_draw_internal.h"
#include "platform/fixmath/fixmath.h"
#include "view_items_gdi.h"
#include "view_set.h"
#include "view_shapes.h"

namespace {

// The cached polygon together with the full size and kind it was built for. DrawPlotSymbol frees a
// polygon that no longer matches before it draws and records the new size and kind afterwards, so
// a polygon found here while a marker is being drawn has the right shape, though not yet the right
// position.
struct MarkerCache {
  PolyHandle poly = nullptr;
  SInt16 full = 0;
  SInt32 kind = 0;
};

MarkerCache& Cache() {
  static MarkerCache cache;
  return cache;
}

constexpr Fixed kHalfPixel = 0x8000;
const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

// A port that is recording a picture counts as printing too, because the recorded path may later
// be played back on an output device.
bool Printing() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return PrintingInProgress() || (port != nullptr && port->picSave != nullptr);
}


// Sets changed only when the pen size really differs, so that DrawPlotSymbol knows whether to put
// back a 1 by 1 pen. A pen that already has the size is left alone and not reset afterwards.
void PenSquare(SInt16 t, bool* changed) {
  PenState state;
  GetPenState(&state);
  if (state.pnSize.h == t && state.pnSize.v == t) return;
  PenSize(t, t);
  *changed = true;
}

// The pen movements between OpenPoly and ClosePoly are collected as the outline and draw nothing.
// With left 10, top 20, half 3 and full 6 the diamond runs through (13,20), (10,23), (13,26),
// (16,23) and back to (13,20). Triangles take their height from the rectangle's bottom instead of
// from full.
PolyHandle BuildMarkerPolygon(SInt32 kind, const Rect& r, SInt16 half, SInt16 full) {
  PolyHandle poly = OpenPoly();
  switch (kind) {
    case kMarkerOpenTriangleUp:
    case kMarkerFilledTriangleUp:
      MoveTo(SInt16(r.left + half), r.top);
      LineTo(r.left, SInt16(r.bottom - 1));
      LineTo(SInt16(r.left + full), SInt16(r.bottom - 1));
      LineTo(SInt16(r.left + half), r.top);
      break;
    case kMarkerOpenTriangleDown:
    case kMarkerFilledTriangleDown:
      MoveTo(r.left, r.top);
      LineTo(SInt16(r.left + full), r.top);
      LineTo(SInt16(r.left + half), SInt16(r.bottom - 1));
      LineTo(r.left, r.top);
      break;
    default:   /* the diamonds */
      MoveTo(SInt16(r.left + half), r.top);
      LineTo(r.left, SInt16(r.top + half));
      LineTo(SInt16(r.left + half), SInt16(r.top + full));
      LineTo(SInt16(r.left + full), SInt16(r.top + half));
      LineTo(SInt16(r.left + half), r.top);
      break;
  }
  ClosePoly();
  return poly;
}

void DrawPolygonMarker(SInt32 kind, const Rect& r, SInt16 half, SInt16 full, bool erase) {
  MarkerCache& cache = Cache();
  if (cache.poly == nullptr) cache.poly = BuildMarkerPolygon(kind, r, half, full);
  if (cache.poly == nullptr || *cache.poly == nullptr) return;
  // A copy, since OffsetPoly changes the polygon's own box. The distance is taken from wherever
  // the last marker left the polygon, so no original position is needed: with box.left at 9 and
  // the next r.left at 50 it moves by 50 - 1 - 9 = 40.
  const Rect box = (*cache.poly)->polyBBox;
  OffsetPoly(cache.poly, SInt16(r.left - 1 - box.left), SInt16(r.top - 1 - box.top));
  switch (kind) {
    case kMarkerFilledTriangleUp:
    case kMarkerFilledDiamond:
    case kMarkerFilledTriangleDown:
      // The frame's pen hangs below and right of the path, so painting the inside alone would give
      // a smaller shape than the open marker of the same size.
      FramePoly(cache.poly);
      PaintPoly(cache.poly);
      break;
    case kMarkerBarredDiamond: {
      // Erasing has to come before framing, or it would wipe out the part of the outline that lies
      // inside the polygon.
      if (erase) ErasePoly(cache.poly);
      FramePoly(cache.poly);
      const SInt32 sum = r.top + r.bottom;
      // Half the sum rounded up, less one, on both sides of zero: top 20 and bottom 27 give 47,
      // then 24, then 23, while a sum of -7 gives -3, then -4. Integer division cuts towards zero,
      // so negative sums need no added 1.
      const SInt16 middle = SInt16((sum >= 0 ? (sum + 1) / 2 : sum / 2) - 1);
      MoveTo(r.left, middle);
      Line(SInt16(r.right - r.left - 1), 0);
      break;
    }
    default:
      if (erase) ErasePoly(cache.poly);
      FramePoly(cache.poly);
      break;
  }
}

void DrawPlus(const Rect& r, SInt16 full, bool* penChanged) {
  const SInt16 t = SInt16(full / 3);
  // Arm length less thickness must be even for the arms to cross in the middle, and it is odd just
  // when full leaves remainder 1. With full 7, t is 2 and used becomes 6, so the offset is 2 and a
  // line of 4 with a pen of 2 covers 6 pixels.
  const SInt16 used = full % 3 == 1 ? SInt16(full - 1) : full;
  const SInt16 o = SInt16((used - t) >> 1);
  PenSquare(t, penChanged);
  MoveTo(SInt16(r.left + o), r.top);
  Line(0, SInt16(used - t));
  MoveTo(r.left, SInt16(r.top + o));
  Line(SInt16(used - t), 0);
}

void DrawCross(Rect r, SInt16 full, bool printing, bool* penChanged) {
  const SInt16 t = SInt16(full / 3);
  PenSquare(t, penChanged);
  // The thin cross on the screen, for full sizes 3 to 5, has its own end points, which reach past
  // the rectangle's right edge. It is not shifted, as a one-pixel pen has no half width to make up
  // for.
  if (t == 1 && !printing) {
    MoveTo(r.left, r.top);
    LineTo(SInt16(r.right + 1), SInt16(r.bottom + 1));
    MoveTo(r.left, r.bottom);
    LineTo(SInt16(r.right + 1), SInt16(r.top - 1));
    return;
  }
  // Moves the path up and left by half the pen, because the pen hangs below and right of it. The
  // rectangle is passed by value, so the caller's copy stays put.
  OffsetRect(&r, SInt16(-(t / 2)), SInt16(-(t / 2)));
  MoveTo(r.left, r.top);
  LineTo(r.right, r.bottom);
  MoveTo(r.left, r.bottom);
  LineTo(r.right, r.top);
}

void DrawCrossedSquare(Rect r, bool erase) {
  // Erase the full rectangle before it is shrunk; the smaller one would leave the last column and
  // row uncleared. The shrinking keeps a one-pixel pen inside the original rectangle.
  if (erase) EraseRect(&r);
  r.right -= 1;
  r.bottom -= 1;
  MoveTo(r.left, r.top);
  LineTo(r.right, r.top);
  LineTo(r.right, r.bottom);
  LineTo(r.left, r.bottom);
  LineTo(r.left, r.top);
  // Carries on from the closed outline at the top left corner, so the first diagonal needs no
  // MoveTo.
  LineTo(r.right, r.bottom);
  MoveTo(r.left, r.bottom);
  LineTo(r.right, r.top);
}

// Ovals get their colour as an argument, while the other shapes use the port's foreground colour;
// the caller must make the two agree. A kind that is neither listed here nor a polygon kind draws
// nothing.
void DrawMarkerKind(SInt32 kind, const Rect& r, SInt16 half, SInt16 full, bool erase, bool printing,
                    const RGBColor& colour, bool* penChanged) {
  switch (kind) {
    case kMarkerOpenCircle:
    case kMarkerHalfFilledCircle:
      if (erase) EraseOval(&r);
      GdiFrameOvalOrPie(&r, &colour, kind == kMarkerOpenCircle ? kCircleOutline : kCircleRightHalfFilled, 1);
      break;
    case kMarkerFilledCircle: GdiFrameOvalOrPie(&r, &colour, kCircleFilled, 1); break;
    case kMarkerOpenSquare:
      if (erase) EraseRect(&r);
      FrameRect(&r);
      break;
    case kMarkerFilledSquare: PaintRect(&r); break;
    case kMarkerThickSquare:
      if (erase) EraseRect(&r);
      PenSquare(2, penChanged);
      FrameRect(&r);
      break;
    case kMarkerPlus: DrawPlus(r, full, penChanged); break;
    case kMarkerCross: DrawCross(r, full, printing, penChanged); break;
    case kMarkerCrossedSquare: DrawCrossedSquare(r, erase); break;
    default:
      if (nbplot::IsMarkerPolygonKind(kind)) DrawPolygonMarker(kind, r, half, full, erase);
      break;
  }
}

}  // namespace

/* The cache, for checks of its reuse. */
void PlotMarkerCacheState(PolyHandle* poly, SInt16* full, SInt32* kind) {
  *poly = Cache().poly;
  *full = Cache().full;
  *kind = Cache().kind;
}

namespace nbplot {

// Must stay in step with DrawMarkerKind and DrawPolygonMarker: a kind whose drawing looks at the
// erase flag does not belong here.
bool IsFilledMarkerKind(SInt32 kind) {
  return kind == kMarkerFilledCircle || kind == kMarkerFilledSquare || kind == kMarkerFilledTriangleUp ||
         kind == kMarkerFilledDiamond || kind == kMarkerFilledTriangleDown;
}

// A kind added here also needs a case in BuildMarkerPolygon, which would otherwise build a diamond
// for it.
bool IsMarkerPolygonKind(SInt32 kind) {
  switch (kind) {
    case kMarkerOpenTriangleUp:
    case kMarkerFilledTriangleUp:
    case kMarkerOpenDiamond:
    case kMarkerFilledDiamond:
    case kMarkerBarredDiamond:
    case kMarkerOpenTriangleDown:
    case kMarkerFilledTriangleDown: return true;
    default: return false;
  }
}

// Restores the foreground colour but leaves the pen's size and pattern set, so a caller that draws
// something else next must set its own pen.
void DrawStyledLineInPattern(Fixed startH, Fixed startV, Fixed endH, Fixed endV, const LineStyle& line,
                             const Pattern& pattern) {
  const LineStyle* style = &line;
  RGBColor saved{};
  GetForeColor(&saved);
  const SInt16 w = PenWidthPixels(style->width);
  const SInt16 half = SInt16(w / 2);
  PenSize(w, w);
  PenPat(&pattern);
  RGBForeColor(&style->color);
  // Centres the stroke on its positions: a width of 3 gives half 1, so a point at 100 puts the pen
  // at 99 and covers 99 to 101.
  MoveTo(SInt16(FixRound(startH) - half), SInt16(FixRound(startV) - half));
  LineTo(SInt16(FixRound(endH) - half), SInt16(FixRound(endV) - half));
  RGBForeColor(&saved);
}

}  // namespace nbplot

extern "C" {

// Forgets the polygon without freeing it; ResetPlotPen is the call that disposes of a live one.
void ResetPlotPenCache(void) { Cache() = MarkerCache{}; }

void ResetPlotPen(void) {
  nbplot::ForgetPlotSymbolStamp();
  // Free the polygon before the cache is cleared, as the cache holds its handle.
  if (Cache().poly != nullptr) KillPoly(Cache().poly);
  Cache() = MarkerCache{};
  PenState state;
  GetPenState(&state);
  if (state.pnSize.h != 1 || state.pnSize.v != 1) PenSize(1, 1);
}

// With keepPen the caller's pen and colours are used and left in place. Without it the colours are
// restored at the end, but the pen stays as PenNormal set it. The bounds are filled in even when
// the marker is not visible, and they do not include the extra pixel added for printing.
void DrawPlotSymbol(Fixed h, Fixed v, UInt8 erase, UInt8 keepPen, const SymbolStyle* style, Rect* bounds) {
  if (bounds != nullptr) *bounds = kEmptyMarkerRect;
  if (style == nullptr || style->size == 0) return;
  RGBColor savedFore{}, savedBack{};
  if (!keepPen) {
    GetForeColor(&savedFore);
    GetBackColor(&savedBack);
    PenNormal();
    RGBForeColor(&style->color);
    // The erase calls paint in the background colour, so it must be white for the inside of open
    // markers.
    RGBBackColor(&kWhite);
  }
  Rect r = nbplot::PlotMarkerRect(h, v, style->size);
  if (bounds != nullptr) *bounds = r;
  if (RectIsVisible(&r)) {
    MarkerCache& cache = Cache();
    // The full size is rounded from the doubled size, not doubled from half: a size of 3.5 gives
    // half 4 but full 7.
    const SInt16 half = FixRound(style->size), full = FixRound(2 * style->size);
    // This test must come before drawing, because DrawPolygonMarker reuses whatever polygon it
    // finds.
    if (cache.poly != nullptr && (cache.full != full || cache.kind != style->kind)) {
      KillPoly(cache.poly);
      cache.poly = nullptr;
    }
    // A size of one half is a single dot, painted whatever the kind.
    if (style->size == kHalfPixel) {
      PaintRect(&r);
    } else {
      const bool printing = Printing();
      if (printing) InsetRect(&r, -1, -1);
      RGBColor colour = style->color;
      // With keepPen the style's colour was never set in the port, so the ovals must take the
      // colour the port has now.
      if (keepPen) GetForeColor(&colour);
      bool penChanged = false;
      DrawMarkerKind(style->kind, r, half, full, erase != 0, printing, colour, &penChanged);
      if (penChanged) PenSize(1, 1);
      cache.full = full;
      cache.kind = style->kind;
    }
  }
  if (!keepPen) {
    RGBForeColor(&savedFore);
    RGBBackColor(&savedBack);
  }
}

void DrawStyledLine(Fixed startH, Fixed startV, Fixed endH, Fixed endV, const LineStyle* style) {
  nbplot::DrawStyledLineInPattern(startH, startV, endH, endV, *style, nbplot::PlotPattern(style->pattern));
}

// Draws the link before the marker, so that the marker's erased inside covers the end of the line.
// The two are clipped separately: a point outside the rectangle can still show part of its link.
// Returns 0, with empty bounds, when neither is drawn.
UInt8 DrawLinkedPoint(Fixed h, Fixed v, Fixed previousH, Fixed previousV, const SymbolLineStyle* style,
                      const Rect* clip, Rect* bounds) {
  Rect drawn = kEmptyMarkerRect;
  bool any = false;
  Fixed x1 = previousH, y1 = previousV, x2 = h, y2 = v;
  if (ClipLineToRect(&x1, &y1, &x2, &y2, clip)) {
    LineStyle line;
    MakeLineStyle(&style->lineColor, style->lineWidth, style->linePattern, &line);
    DrawStyledLine(x1, y1, x2, y2, &line);
    const SInt16 w = PenWidthPixels(line.width);
    drawn = RectFromPointPair(Point{FixRound(y1), FixRound(x1)}, Point{FixRound(y2), FixRound(x2)});
    // The box of the two end points leaves out the pen's thickness, so it is widened by the pen
    // width.
    drawn.right = SInt16(drawn.right + w);
    drawn.bottom = SInt16(drawn.bottom + w);
    any = true;
  }
  if (FixedPtInRect(h, v, clip)) {
    Rect marker;
    DrawPlotSymbol(h, v, 1, 0, &style->symbol, &marker);
    if (any) {
      UnionRect(&drawn, &marker, &drawn);
    } else {
      drawn = marker;
    }
    any = true;
  }
  if (bounds != nullptr) *bounds = drawn;
  return any ? 1 : 0;
}

// The path leaves the base side open unless close is set; the far side is the top of a vertical
// bar and the right of a horizontal one. With keepPen the caller's pen is used, and keptHalfWidth
// must be half its width.
void DrawBarOutline(Rect bar, const FillStyle* style, UInt8 horizontal, UInt8 keepPen, UInt8 baseAtFarSide,
                    UInt8 close, SInt16 keptHalfWidth) {
  RGBColor saved{};
  GetForeColor(&saved);
  if (style->fillPattern != 0) {
    Rect fill = bar;
    if (horizontal) fill.left += 1;
    if (baseAtFarSide) fill.top += 1;
    GdiFillRectWithPattern(&style->fillColor, style->fillPattern, &fill);
    RGBForeColor(&style->penColor);
  } else if (!keepPen) {
    RGBForeColor(&style->penColor);
  }
  SInt16 h = keptHalfWidth;
  if (!keepPen) {
    const SInt16 w = PenWidthPixels(style->penWidth);
    h = SInt16(w / 2);
    PenSize(w, w);
    const Pattern pattern = nbplot::PlotPattern(style->penPattern);
    PenPat(&pattern);
  }
  const SInt16 L = bar.left, T = bar.top, R = bar.right, B = bar.bottom;
  Point path[4];
  if (!horizontal && !baseAtFarSide) {
    // Points are given as v, then h. For left 10, top 20, right 30, bottom 60 and a pen of 3, h is
    // 1 and the path starts at column 9, row 58, so the pen ends on row 60.
    path[0] = {SInt16(B - 2 * h), SInt16(L - h)};
    path[1] = {SInt16(T - h), SInt16(L - h)};
    path[2] = {SInt16(T - h), SInt16(R - h)};
    path[3] = {SInt16(B - 2 * h), SInt16(R - h)};
  } else if (!horizontal) {
    path[0] = {SInt16(T - h), SInt16(L - h)};
    path[1] = {SInt16(B - 2 * h), SInt16(L - h)};
    path[2] = {SInt16(B - 2 * h), SInt16(R - h)};
    path[3] = {SInt16(T - h), SInt16(R - h)};
  } else if (!baseAtFarSide) {
    // The base end is not shifted by half the pen, so the stroke starts at the bar's left edge and
    // not before it.
    path[0] = {SInt16(T - h), L};
    path[1] = {SInt16(T - h), SInt16(R - h)};
    path[2] = {SInt16(B - h), SInt16(R - h)};
    path[3] = {SInt16(B - h), L};
  } else {
    path[0] = {SInt16(T - h), SInt16(R - h)};
    path[1] = {SInt16(T - h), L};
    path[2] = {SInt16(B - h), L};
    path[3] = {SInt16(B - h), SInt16(R - h)};
  }
  MoveTo(path[0].h, path[0].v);
  for (int i = 1; i < 4; ++i) LineTo(path[i].h, path[i].v);
  if (close) LineTo(path[0].h, path[0].v);
  RGBForeColor(&saved);
}

// A vertical stroke runs upwards from the pen position, a horizontal one to the right. The pen's
// position, size and pattern are as before afterwards.
void DrawDottedStroke(UInt8 vertical, SInt16 length) {
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  PenPat(&qd.gray);
  Point start;
  GetPen(&start);
  if (vertical) {
    Line(0, SInt16(-length));
  } else {
    Line(length, 0);
  }
  MoveTo(start.h, start.v);
  SetPenState(&saved);
}

}  // extern "C"
