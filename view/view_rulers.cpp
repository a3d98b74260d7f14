/*
** Rulers, grid, page breaks and snapping of a view.
**
** The ruler settings are a 64-byte part of the view record that a view set
** change saves and restores byte for byte, so their stored order (the byte
** offsets in ViewRulerSettingsToBytes) is part of the undo stream and of
** the view's stored block. pixelsPerUnit and the ruler rects are derived
** and recomputed at every layout.
**
** Subdivisions per unit stay within 1..16 wherever they enter (defaults,
** the ruler dialog, a stored block): the grid step is pixelsPerUnit divided
** by them and the tick walk steps by it, so a 0 would divide by zero and a
** huge count would make a step of 0 that never advances.
*/
#include <algorithm>
#include <cstring>

#include "numeric_helpers.h"
#include "platform/fixmath/fixmath.h"
#include "platform/intl/intl_resources.h"
#include "platform/little_endian.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/system/globals.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_set.h"

namespace {

constexpr RGBColor kDefaultGridColour{0xFF00, 0xCC00, 0x0000};
constexpr RGBColor kDefaultPageBreakColour{0xBF00, 0x0001, 0x0EF0};
constexpr double kPixelsPerInch = 96.0;
// A centimetre is 96 / 2.54, about 37.8 pixels. Units are therefore not always whole pixels, and
// positions are kept in Fixed until they are drawn.
constexpr double kCentimetresPerInch = 2.54;
constexpr SInt16 kRulerBand = 16;
constexpr SInt16 kLabelSize = 9;
constexpr SInt16 kArrangeMenu = 20;
constexpr SInt16 kArrangeTexts = 1124;
// One less than kRulerBand, so a unit tick crosses the whole ruler from its bottom line to its
// top.
constexpr SInt16 kUnitTickLength = 15;
constexpr SInt16 kSubTickLength = 2;
// How far past the end of the page area the tick walk goes. A horizontal label stands to the left
// of its tick, so a tick just outside can have a label that reaches in.
constexpr SInt16 kLabelOverhang = 32;

UInt16 ClampSubdivisions(UInt16 s) { return std::clamp<UInt16>(s, kMinSubdivisions, kMaxSubdivisions); }

// Pixels per unit at full size. A unit other than 0 or 1 keeps the current value.
Fixed UnitPixels(UInt32 unit, Fixed current) {
  if (unit == 0) return X2Fix(kPixelsPerInch);
  if (unit == 1) return X2Fix(kPixelsPerInch / kCentimetresPerInch);
  return current;
}

// Each zoom step is a factor of two: 96 pixels become 384 at zoom 2 and 24 at zoom -2. The shift
// counts are capped at 15 and 31 because a shift by 32 or more is undefined.
Fixed ZoomedPixels(Fixed pixels, SInt16 zoom) {
  if (zoom > 0) return Fixed(UInt32(pixels) << std::min<SInt16>(zoom, 15));
  return pixels >> std::min<SInt16>(SInt16(-zoom), 31);
}

/* n x step rounded, in 64 bits so that far points do not overflow. */
SInt32 RoundedMultiple(SInt32 n, Fixed step) {
  // Rounds the magnitude and puts the sign back, so both sides of zero mirror each other: 3 x 12.5
  // gives 38 and -3 x 12.5 gives -38.
  const int64_t x = int64_t(n) * step;
  const int64_t magnitude = x < 0 ? -x : x;
  const int64_t rounded = (magnitude + 0x8000) >> 16;
  return SInt32(x < 0 ? -rounded : rounded);
}

// Finds the nearest grid line counted from the zero point. With zero 10 and step 12, x = 30 is 20
// away: quotient 1, remainder 8, and 2 x 8 >= 12 makes it 2 steps, so the result is 34. x = 14 is
// 4 away and goes back to 10.
SInt16 SnapCoordinate(SInt16 x, SInt16 zero, Fixed step) {
  // A step of 0 would divide by zero below; the coordinate stays unsnapped instead.
  if (step <= 0) return x;
  const int64_t offset = (int64_t(x) - zero) << 16;
  const int64_t q = offset / step;
  const int64_t rem = offset % step;
  /* round the quotient half away from zero */
  int64_t n = q;
  // The remainder takes the sign of the offset, so its magnitude is compared and the offset's sign
  // gives the direction.
  if (2 * (rem < 0 ? -rem : rem) >= step) n += offset < 0 ? -1 : 1;
  return SInt16(std::clamp<int64_t>(zero + RoundedMultiple(SInt32(n), step), INT16_MIN, INT16_MAX));
}

// Describes one ruler so that WalkTicks can serve both. zero and origin are view coordinates, the
// rest window coordinates; a view position p lands at p - origin + start. It is filled by position
// in DrawViewRulers, so the field order matters.
struct TickWalk {
  Rect ruler;        /* window coordinates */
  bool horizontal;
  SInt16 zero;       /* view coordinate of the ruler's zero */
  SInt16 origin;     /* view coordinate at the ruler's start */
  SInt16 start;      /* window coordinate of the ruler's start */
  SInt16 end;        /* window coordinate of its far end */
  // Length of a grid line across the page area; 0 draws none.
  SInt16 gridLength;
  SInt16 gridFrom;   /* where grid lines start across the page area */
  bool labels;
  bool ticks;
  int labelEvery;
  int gridEvery;
};

void DrawLabel(const TickWalk& w, SInt32 n, SInt16 at) {
  Str255 text;
  // The sign is dropped: numbers count upwards in both directions from the zero point.
  NumToString(n < 0 ? -n : n, text);
  if (w.horizontal) {
    // Right-aligned, so that the text ends 2 pixels before its tick whatever its width.
    MoveTo(SInt16(at - 2 - StringWidth(text)), SInt16(w.ruler.bottom - 3));
    DrawString(text);
  } else {
    MoveTo(SInt16(w.ruler.right - 3), SInt16(at - 2));
    BeginRotatedText(text, 270);
  }
}

// Walks unit by unit from the last unit line at or before the visible start, drawing ticks, grid
// lines and labels until it passes the far end. Ticks that fall before the start are not filtered
// here; the clip set by DrawViewRulers cuts them off.
void WalkTicks(const ViewRecord* view, const TickWalk& w) {
  const ViewRulerSettings& s = view->rulers;
  const Fixed p = s.pixelsPerUnit;
  const UInt16 subdivisions = ClampSubdivisions(s.subdivisions);
  if (p <= 0) return;
  SInt16 table[16];
  ViewRulerTickTable(subdivisions, s.unit, table);
  const Fixed step = p / subdivisions;
  if (step <= 0) return;
  /* floor((o - z0) / p) */
  const int64_t offset = (int64_t(w.origin) - w.zero) << 16;
  int64_t n = offset / p;
  // Division truncates towards zero, so a negative offset needs one less. With origin 0, zero 100
  // and 96 pixels per unit, the offset -100 gives -1, corrected to -2; the walk then starts at
  // -92, before the visible edge, and not at 4, after it.
  if (offset % p != 0 && offset < 0) --n;
  int64_t position = n * int64_t(p) + (int64_t(w.zero) << 16);  /* view, Fixed */
  const Pattern* black = &qd.black;
  // A bound on the number of units walked; the usual way out is the return once a tick lies past
  // the end.
  for (int guard = 0; guard < 4096; ++guard) {
    for (UInt16 i = 0; i < subdivisions; ++i) {
      // Each subdivision is measured from its own unit's start, and position advances by whole
      // units. What the division lost in step therefore never builds up from one unit to the next.
      const int64_t fixedAt = position + int64_t(i) * step;
      const SInt32 viewAt = SInt32((fixedAt + 0x8000) >> 16);
      const SInt32 at = viewAt - w.origin + w.start;
      // Positions only grow, so the first one past the end finishes the whole walk.
      if (at > w.end) return;
      if (w.ticks) {
        const SInt16 length = table[std::min<int>(i, 15)];
        if (w.horizontal) {
          MoveTo(SInt16(at), w.ruler.bottom);
          LineTo(SInt16(at), SInt16(w.ruler.bottom - length));
        } else {
          MoveTo(w.ruler.right, SInt16(at));
          LineTo(SInt16(w.ruler.right - length), SInt16(at));
        }
      }
      if (i == 0) {
        // The remainder test also holds left of zero: -4 % 2 is 0, so every second line is kept on
        // both sides.
        if (w.gridLength > 0 && n % w.gridEvery == 0) {
          RGBForeColor(&s.gridColour);
          RGBBackColor(&view->background);
          if (w.horizontal) {
            MoveTo(SInt16(at), w.gridFrom);
            LineTo(SInt16(at), SInt16(w.gridFrom + w.gridLength));
          } else {
            MoveTo(w.gridFrom, SInt16(at));
            LineTo(SInt16(w.gridFrom + w.gridLength), SInt16(at));
          }
          // Pattern and colours go back to black on white, or the label and the following ticks
          // would take the grid colour.
          PenPat(black);
          ForeColor(blackColor);
          BackColor(whiteColor);
        }
        if (w.labels && n % w.labelEvery == 0) DrawLabel(w, SInt32(n), SInt16(at));
      }
    }
    ++n;
    position += p;
  }
}

}  // namespace

extern "C" {

// Needs no earlier state. ViewInitRecordDefaults calls it first because it derives the corner
// ovals from pixelsPerUnit.
void ViewInitRulerSettings(ViewRecord* view) {
  ViewRulerSettings& s = view->rulers;
  s = ViewRulerSettings{};
  s.snapToGrid = 1;
  s.rulerMark = Point{kEmptyCoordinate, kEmptyCoordinate};
  s.gridColour = kDefaultGridColour;
  s.unit = IsMetric() ? 1 : 0;
  s.pageBreaksShown = 1;
  s.pageBreakColour = kDefaultPageBreakColour;
  s.pixelsPerUnit = UnitPixels(s.unit, 0);
  s.subdivisions = s.unit == 1 ? 5 : 8;
  // 96 / 8 gives 12 pixels for inches, about 37.8 / 5 = 7.56 for centimetres. Zoom is not included
  // yet; ViewComputeRulerRects works the step out again with it.
  s.gridStep = FixDiv(s.pixelsPerUnit, Long2Fix(s.subdivisions));
}

// Gives the tick length for each subdivision, with the longer ones at the halves and quarters. For
// inches in 16 parts, entry 8 gets 8, entries 4 and 12 get 6, the other even ones 4 and the odd
// ones 2. Counts without a case, such as 3, keep short ticks all through.
void ViewRulerTickTable(UInt16 s, UInt32 unit, SInt16 table[16]) {
  for (int i = 0; i < 16; ++i) table[i] = kSubTickLength;
  table[0] = kUnitTickLength;
  auto set = [&](std::initializer_list<int> at, SInt16 length) {
    for (int i : at) table[i] = length;
  };
  if (unit == 0) {
    switch (s) {
      case 2: set({1}, 5); break;
      case 4: set({1, 3}, 3); set({2}, 6); break;
      case 5: set({1, 2, 3, 4}, 4); break;
      case 8: set({2, 6}, 3); set({4}, 6); break;
      case 10: set({1, 2, 3, 4, 6, 7, 8, 9}, 4); set({5}, 8); break;
      case 16: set({2, 6, 10, 14}, 4); set({4, 12}, 6); set({8}, 8); break;
      default: break;
    }
  } else if (unit == 1) {
    switch (s) {
      case 2: set({1}, 3); break;
      case 4: set({2}, 3); break;
      case 5: set({1, 2, 3, 4}, 4); break;
      case 8: set({2, 6}, 3); set({4}, 4); break;
      case 10: set({5}, 3); break;
      case 16: set({2, 6, 10, 14}, 3); set({4, 12}, 4); set({8}, 6); break;
      default: break;
    }
  }
}

// Lays out the two rulers and the corner around the content area and derives pixelsPerUnit and
// gridStep again. It has to run after a change of zoom, unit, subdivisions or rulersShown, since
// drawing and snapping use the stored results.
void ViewComputeRulerRects(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature) return;
  ViewRulerSettings& s = view->rulers;
  Rect c = view->contentRect;
  ViewClipRectToDrawingArea(view, &c);
  if (s.rulersShown == 0) {
    s.rulerMark = Point{kEmptyCoordinate, kEmptyCoordinate};
    // Hidden rulers become rects without thickness on the content's edge. Code that takes its top
    // and left from rulerCorner then covers just the content, with no case of its own.
    s.hRuler = Rect{c.top, c.left, c.top, c.right};
    s.vRuler = Rect{c.top, c.left, c.bottom, c.left};
    s.rulerCorner = Rect{c.top, c.left, c.top, c.left};
  } else {
    s.hRuler = Rect{SInt16(c.top - kRulerBand), c.left, c.top, c.right};
    ViewInvalWindowRect(view, &s.hRuler);
    // The full band is invalidated first, then the last row is given up to the border line. With
    // c.top at 50 the ruler covers 34 to 49 and the line is drawn at 49.
    --s.hRuler.bottom;
    s.vRuler = Rect{c.top, SInt16(c.left - kRulerBand), c.bottom, c.left};
    ViewInvalWindowRect(view, &s.vRuler);
    --s.vRuler.right;
    s.rulerCorner = Rect{s.hRuler.top, s.vRuler.left, s.hRuler.bottom, s.vRuler.right};
    ViewInvalWindowRect(view, &s.rulerCorner);
  }
  // For inches and centimetres this starts from the full-size value, so repeated layouts do not
  // multiply the zoom. At zoom 1 an inch is 192 pixels, and 8 subdivisions give a step of 24.
  s.pixelsPerUnit = ZoomedPixels(UnitPixels(s.unit, s.pixelsPerUnit), view->zoom);
  s.subdivisions = ClampSubdivisions(s.subdivisions);
  s.gridStep = FixDiv(s.pixelsPerUnit, Long2Fix(s.subdivisions));
}

/* The layout's name for the same computation. */
void ViewComputeRulers(ViewRecord* view) { ViewComputeRulerRects(view); }

// Pulls in only the far ends, to whichever comes first: the drawing area's corner in window
// coordinates or the content's edge.
void ViewClipRulersToDrawingArea(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature) return;
  Point corner{view->drawingArea.bottom, view->drawingArea.right};
  ViewToWindowPoint(view, &corner);
  view->rulers.hRuler.right = std::min(corner.h, view->contentRect.right);
  view->rulers.vRuler.bottom = std::min(corner.v, view->contentRect.bottom);
}

// Works in view coordinates and does not check the view; the callers do that. The grid is counted
// from the ruler's zero point, so moving that point moves the snap positions too.
Point ViewGridPoint(const ViewRecord* view, Point point) {
  const ViewRulerSettings& s = view->rulers;
  if (s.snapToGrid == 0) return point;
  return Point{SnapCoordinate(point.v, s.zeroV, s.gridStep), SnapCoordinate(point.h, s.zeroH, s.gridStep)};
}

void ViewSnapPointToGrid(const ViewRecord* view, Point* point) {
  if (view == nullptr || view->signature != kViewSignature) return;
  *point = ViewGridPoint(view, *point);
  const Rect& d = view->drawingArea;
  // Limited after snapping, and also when snapping is off, so the result can lie off the grid:
  // with step 12, zero 0 and a right edge of 100, h = 102 snaps to 108 and ends at 100.
  point->h = std::clamp(point->h, d.left, d.right);
  point->v = std::clamp(point->v, d.top, d.bottom);
}

// The grid is defined in view coordinates, so the point is converted, snapped and limited there,
// and converted back.
void ViewSnapWindowPoint(const ViewRecord* view, Point* point) {
  if (view == nullptr || view->signature != kViewSignature) return;
  ViewWindowToViewPoint(view, point);
  ViewSnapPointToGrid(view, point);
  ViewToWindowPoint(view, point);
}

void ViewSnapRectToGrid(const ViewRecord* view, Rect* rect) {
  if (view == nullptr || view->signature != kViewSignature || view->rulers.snapToGrid == 0) return;
  const Point snapped = ViewGridPoint(view, Point{rect->top, rect->left});
  // Only the top left corner is snapped and the whole rect moves with it, so its size stays.
  // Unlike a point, it is not held within the drawing area.
  OffsetRect(rect, SInt16(snapped.h - rect->left), SInt16(snapped.v - rect->top));
}

// Draws into the current port, which the caller must have set. Pen, font, size, mode and clip are
// saved here and put back at the end.
void DrawViewRulers(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature) return;
  ViewRulerSettings& s = view->rulers;
  if (s.rulersShown == 0 && s.gridShown == 0) return;
  PenState saved;
  GetPenState(&saved);
  const SInt16 oldFont = qd.thePort->txFont;
  const SInt16 oldSize = qd.thePort->txSize;
  const SInt16 oldMode = qd.thePort->txMode;
  RgnHandle oldClip = NewRgn();
  GetClip(oldClip);
  PenNormal();
  TextFont(LMGetApFontID());
  TextSize(kLabelSize);
  TextMode(srcOr);
  Rect area = view->contentRect;
  ViewClipRectToDrawingArea(view, &area);
  Rect clip = area;
  // Extends the clip over the ruler bands. With the rulers hidden the corner lies on the content's
  // edge, and this adds nothing.
  clip.top = s.rulerCorner.top;
  clip.left = s.rulerCorner.left;
  ClipRect(&clip);
  if (s.rulersShown != 0) {
    EraseRect(&s.rulerCorner);
    EraseRect(&s.hRuler);
    // The border lines start 15 pixels early so that they also run along the corner square.
    MoveTo(SInt16(s.hRuler.left - 15), SInt16(s.hRuler.bottom));
    LineTo(s.hRuler.right, s.hRuler.bottom);
    MoveTo(SInt16(s.hRuler.left - 15), s.hRuler.top);
    LineTo(s.hRuler.right, s.hRuler.top);
    EraseRect(&s.vRuler);
    MoveTo(s.vRuler.right, SInt16(s.vRuler.top - 15));
    LineTo(s.vRuler.right, s.vRuler.bottom);
    MoveTo(s.vRuler.left, SInt16(s.vRuler.top - 15));
    LineTo(s.vRuler.left, s.vRuler.bottom);
  }
  const int every = s.unit == 1 ? 2 : 1;
  const bool rulers = s.rulersShown != 0;
  // hRuler.bottom is the border line itself, so the grid begins one pixel after it.
  const SInt16 gridFromV = rulers ? SInt16(s.hRuler.bottom + 1) : area.top;
  const SInt16 gridFromH = rulers ? SInt16(s.vRuler.right + 1) : area.left;
  // The horizontal ruler's walk draws the vertical grid lines, so their length comes from the
  // height of the area; the vertical walk below is the reverse. With only the grid shown, both
  // walks still run, without ticks or labels.
  TickWalk h{s.hRuler, true, s.zeroH, view->visibleRect.left, area.left, SInt16(area.right + kLabelOverhang),
             SInt16(s.gridShown != 0 ? area.bottom - area.top + 1 : 0), gridFromV, rulers && RectIsVisible(&s.hRuler),
             rulers, every, every};
  TickWalk v{s.vRuler, false, s.zeroV, view->visibleRect.top, area.top, SInt16(area.bottom + kLabelOverhang),
             SInt16(s.gridShown != 0 ? area.right - area.left + 1 : 0), gridFromH, rulers && RectIsVisible(&s.vRuler),
             rulers, every, every};
  WalkTicks(view, h);
  WalkTicks(view, v);
  SetClip(oldClip);
  DisposeRgn(oldClip);
  TextFont(oldFont);
  TextSize(oldSize);
  TextMode(oldMode);
  SetPenState(&saved);
}

// Uses visibleRect and drawingArea as they are, without converting to window coordinates as the
// rulers do.
void DrawViewPageGrid(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature || view->rulers.pageBreaksShown == 0) return;
  const SInt16 pageWidth = ViewPageWidth(view);
  const SInt16 pageHeight = ViewPageHeight(view);
  PenState saved;
  GetPenState(&saved);
  PenMode(patCopy);
  RGBForeColor(&view->rulers.pageBreakColour);
  const Rect& v = view->visibleRect;
  const Rect& d = view->drawingArea;
  PenSize(2, 1);
  // Starts at the first inner break, and the area's own edges get no line: pages of 720 in an area
  // of 1440 give one line, at 720. The page width must be above 0, or x would never advance.
  for (SInt32 x = d.left + pageWidth; x < d.right; x += pageWidth) {
    if (x < v.left || x > v.right) continue;
    // The pen is 2 pixels wide and hangs to the right of its position, so x - 1 puts it astride
    // the break. At either edge of the visible part it is shifted to keep both pixels inside.
    const SInt16 at = SInt16(x == v.left ? x : x == v.right ? x - 2 : x - 1);
    MoveTo(at, v.top);
    LineTo(at, v.bottom);
  }
  PenSize(1, 2);
  for (SInt32 y = d.top + pageHeight; y < d.bottom; y += pageHeight) {
    if (y < v.top || y > v.bottom) continue;
    const SInt16 at = SInt16(y == v.top ? y : y == v.bottom ? y - 2 : y - 1);
    MoveTo(v.left, at);
    LineTo(v.right, at);
  }
  SetPenState(&saved);
  // The pen state does not include the colour, so the foreground is reset separately.
  ForeColor(blackColor);
}

}  // extern "C"

namespace {

/* The marks are drawn in an inverting mode: drawing one twice takes it
   away, so rulerMark must always name the mark that is on the screen. */
Rect RulerMarkClip(const ViewRulerSettings& s, const Rect& content) {
  Rect clip = content;
  clip.top = s.rulerCorner.top;
  clip.left = s.rulerCorner.left;
  return clip;
}

// Over a ruler only that ruler gets its mark; over the page area both do. The lines stop one pixel
// before the border lines, which the inverting pen would otherwise alter.
void DrawRulerMark(const ViewRulerSettings& s, Point p) {
  if (p.h == kEmptyCoordinate || PtInRect(p, &s.rulerCorner)) return;
  PenMode(notPatXor);
  PenPat(&qd.gray);
  PenSize(1, 1);
  if (!PtInRect(p, &s.vRuler)) {
    MoveTo(p.h, s.hRuler.top);
    LineTo(p.h, SInt16(s.hRuler.bottom - 1));
  }
  if (!PtInRect(p, &s.hRuler)) {
    MoveTo(SInt16(s.vRuler.left + 1), p.v);
    LineTo(SInt16(s.vRuler.right - 1), p.v);
  }
}

}  // namespace

extern "C" {

// Moves the marks to the mouse: the old one is drawn again to erase it, then the new one is drawn
// and remembered. A point outside the rulers and content, such as the empty coordinate
// ViewDragRulerZero passes, just takes the mark away.
void ViewTrackRulerMarks(ViewRecord* view, Point point) {
  if (view == nullptr || view->signature != kViewSignature || view->rulers.rulersShown == 0) return;
  ViewRulerSettings& s = view->rulers;
  const Rect clip = RulerMarkClip(s, view->contentRect);
  PenState saved;
  GetPenState(&saved);
  if (PtInRect(point, &clip)) {
    ViewSnapWindowPoint(view, &point);
    // Compared after snapping, so mouse moves within one grid step draw nothing.
    if (point.h == s.rulerMark.h && point.v == s.rulerMark.v) {
      SetPenState(&saved);
      return;
    }
    DrawRulerMark(s, s.rulerMark);
    DrawRulerMark(s, point);
    s.rulerMark = point;
  } else {
    DrawRulerMark(s, s.rulerMark);
    s.rulerMark = Point{kEmptyCoordinate, kEmptyCoordinate};
  }
  SetPenState(&saved);
}

/* Rulers drawn afresh have lost the mark that rulerMark names; drawing it
   once more puts it back, so the next move erases it instead of leaving a
   stray line behind. */
void ViewRedrawRulerMark(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature || view->rulers.rulersShown == 0) return;
  const ViewRulerSettings& s = view->rulers;
  const Rect clip = RulerMarkClip(s, view->contentRect);
  // An empty mark lies outside the clip, so nothing is drawn. With the mark still on the screen
  // this call would erase it, so it belongs only after a fresh drawing of the rulers.
  if (!PtInRect(s.rulerMark, &clip)) return;
  PenState saved;
  GetPenState(&saved);
  DrawRulerMark(s, s.rulerMark);
  SetPenState(&saved);
}

// Gives the string number for a menu item: odd when the setting is off, even when it is on. Shown
// rulers, for example, give 4, hidden ones 3. Items without a setting give 0.
SInt16 ViewArrangeMenuText(const ViewRecord* view, SInt16 item) {
  const ViewRulerSettings& s = view->rulers;
  switch (item) {
    case 1: return s.rulersShown != 0 ? 4 : 3;
    case 2: return s.snapToGrid != 0 ? 2 : 1;
    case 3: return s.gridShown != 0 ? 6 : 5;
    case 4: return s.pageBreaksShown != 0 ? 8 : 7;
    default: return 0;
  }
}

void UpdateViewMenuTexts(ViewRecord* view) {
  if (view == nullptr || view->signature != kViewSignature) return;
  MenuHandle menu = GetMenuHandle(kArrangeMenu);
  if (menu == nullptr) return;
  for (SInt16 item = 1; item <= 4; ++item) {
    Str255 text;
    GetIndString(text, kArrangeTexts, ViewArrangeMenuText(view, item));
    // An empty string leaves the item's present text in place.
    if (text[0] != 0) SetMenuItemText(menu, item, text);
  }
  // Item 6 snaps the selection to the grid, so it is offered only while snapping is on.
  if (view->rulers.snapToGrid != 0) {
    EnableItem(menu, 6);
  } else {
    DisableItem(menu, 6);
  }
}

void DoArrangeCommand(ViewRecord* view, SInt16 item) {
  if (view == nullptr || view->signature != kViewSignature) return;
  ViewRulerSettings& s = view->rulers;
  Rect area = view->contentRect;
  area.top = s.rulerCorner.top;
  area.left = s.rulerCorner.left;
  if (view->port != nullptr) SetPort(view->port);
  switch (item) {
    case 1: {
      // Invalidated before the flag changes, while area still covers the old ruler bands. The
      // resize then passes the port's unchanged size.
      ViewInvalWindowRect(view, &area);
      s.rulersShown = s.rulersShown != 0 ? 0 : 1;
      SInt16 width = 0;
      SInt16 height = 0;
      if (view->port != nullptr) {
        width = SInt16(view->port->portRect.right - view->port->portRect.left);
        height = SInt16(view->port->portRect.bottom - view->port->portRect.top);
        ViewResize(view, width, height);
      }
      ViewMarkChanged(view);
      break;
    }
    case 2:
      // Snapping affects only later placement, so nothing is invalidated.
      s.snapToGrid = s.snapToGrid != 0 ? 0 : 1;
      ViewMarkChanged(view);
      break;
    case 3:
      s.gridShown = s.gridShown != 0 ? 0 : 1;
      ViewMarkChanged(view);
      ViewInvalWindowRect(view, &area);
      break;
    case 4:
      s.pageBreaksShown = s.pageBreaksShown != 0 ? 0 : 1;
      ViewMarkChanged(view);
      ViewInvalWindowRect(view, &area);
      break;
    case 5: ViewRulerSettingsDialog(view); break;
    case 6: ViewSnapSelectionToGrid(view, true); break;
    case 7: DoAlignItemsDialog(view); break;
    default: break;
  }
}

// Stores the settings and returns true only when something differs after the count is limited. It
// opens no transaction itself; the dialog does that around the call.
Boolean ViewApplyRulerSettings(ViewRecord* view, UInt32 unit, UInt16 subdivisions, RGBColor grid,
                               RGBColor pageBreaks) {
  if (view == nullptr || view->signature != kViewSignature) return false;
  ViewRulerSettings& s = view->rulers;
  subdivisions = ClampSubdivisions(subdivisions);
  auto same = [](const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  };
  if (s.unit == unit && s.subdivisions == subdivisions && same(s.gridColour, grid) &&
      same(s.pageBreakColour, pageBreaks)) {
    return false;
  }
  s.unit = unit;
  s.subdivisions = subdivisions;
  s.gridColour = grid;
  s.pageBreakColour = pageBreaks;
  // Without grid and page breaks, the page area shows nothing that depends on these settings, so
  // only the rulers are redrawn, if they are shown.
  if (s.gridShown == 0 && s.pageBreaksShown == 0) {
    if (s.rulersShown != 0) {
      ViewInvalWindowRect(view, &s.hRuler);
      ViewInvalWindowRect(view, &s.vRuler);
    }
  } else {
    Rect area = view->contentRect;
    area.top = s.rulerCorner.top;
    area.left = s.rulerCorner.left;
    ViewInvalWindowRect(view, &area);
  }
  // pixelsPerUnit and gridStep still belong to the old unit until this runs.
  ViewComputeRulers(view);
  ViewMarkChanged(view);
  return true;
}

void ViewRulerSettingsToBytes(const ViewRulerSettings* s, UInt8 b[kViewRulerSettingsBytes]) {
  // Bytes 3 and 33 hold no field; clearing the block first makes equal settings give equal bytes.
  std::memset(b, 0, kViewRulerSettingsBytes);
  b[0] = s->snapToGrid;
  b[1] = s->rulersShown;
  b[2] = s->gridShown;
  nble::PutI16(b + 4, s->zeroV);
  nble::PutI16(b + 6, s->zeroH);
  nble::PutI16(b + 8, s->rulerMark.v);
  nble::PutI16(b + 10, s->rulerMark.h);
  nble::PutI32(b + 12, s->gridStep);
  nble::PutU16(b + 16, s->gridColour.red);
  nble::PutU16(b + 18, s->gridColour.green);
  nble::PutU16(b + 20, s->gridColour.blue);
  nble::PutU32(b + 22, s->unit);
  b[26] = s->pageBreaksShown;
  nble::PutU16(b + 27, s->pageBreakColour.red);
  nble::PutU16(b + 29, s->pageBreakColour.green);
  nble::PutU16(b + 31, s->pageBreakColour.blue);
  nble::PutI32(b + 34, s->pixelsPerUnit);
  nble::PutU16(b + 38, s->subdivisions);
  const Rect* rects[3] = {&s->rulerCorner, &s->hRuler, &s->vRuler};
  for (int i = 0; i < 3; ++i) {
    // The three rects fill bytes 40 to 63, 8 bytes each, up to the end of the block.
    UInt8* at = b + 40 + 8 * i;
    nble::PutI16(at, rects[i]->top);
    nble::PutI16(at + 2, rects[i]->left);
    nble::PutI16(at + 4, rects[i]->bottom);
    nble::PutI16(at + 6, rects[i]->right);
  }
}

// Reads the same offsets as ViewRulerSettingsToBytes, so the two must change together. Only the
// subdivisions and the grid step are corrected; the other fields are taken as stored.
void ViewRulerSettingsFromBytes(const UInt8 b[kViewRulerSettingsBytes], ViewRulerSettings* s) {
  s->snapToGrid = b[0];
  s->rulersShown = b[1];
  s->gridShown = b[2];
  s->zeroV = nble::GetI16(b + 4);
  s->zeroH = nble::GetI16(b + 6);
  s->rulerMark = Point{nble::GetI16(b + 8), nble::GetI16(b + 10)};
  s->gridStep = nble::GetI32(b + 12);
  s->gridColour = RGBColor{nble::GetU16(b + 16), nble::GetU16(b + 18), nble::GetU16(b + 20)};
  s->unit = nble::GetU32(b + 22);
  s->pageBreaksShown = b[26];
  s->pageBreakColour = RGBColor{nble::GetU16(b + 27), nble::GetU16(b + 29), nble::GetU16(b + 31)};
  s->pixelsPerUnit = nble::GetI32(b + 34);
  s->subdivisions = ClampSubdivisions(nble::GetU16(b + 38));
  // Relies on the subdivisions having been limited just above, since they are the divisor. A
  // stored step of 0 with 96 pixels per unit and 0 subdivisions becomes 96 / 1 = 96.
  if (s->gridStep <= 0) s->gridStep = FixDiv(s->pixelsPerUnit > 0 ? s->pixelsPerUnit : X2Fix(kPixelsPerInch),
                                             Long2Fix(s->subdivisions));
  Rect* rects[3] = {&s->rulerCorner, &s->hRuler, &s->vRuler};
  for (int i = 0; i < 3; ++i) {
    const UInt8* at = b + 40 + 8 * i;
    *rects[i] = Rect{nble::GetI16(at), nble::GetI16(at + 2), nble::GetI16(at + 4), nble::GetI16(at + 6)};
  }
}

}  // extern "C"
