/*
** TRowPlot (class 116, parent TPlot): the base of the plots that draw one
** mark per data row, and what its univariate and bivariate kinds share:
** the row-plot cache, the per-row steps, the line states that join the
** rows of a cell in the order the pass delivers them (nothing is sorted),
** the entries' appearance and the handling of change notices.
**
** A row whose value is not a finite number is skipped without any effect:
** the running number does not advance and a line is not broken, so values
** 3, missing, 5 stand at running numbers 1 and 2, joined directly.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data_column.h"
#include "rgb_colors.h"
#include "graph/graph_classes.h"
#include "graph/plot_draw_internal.h"
#include "graph/plot_row_internal.h"
#include "message_texts.h"
#include "om_changes.h"
#include "om_classes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"
#include "window_transactions.h"

namespace nbrowplot {

using namespace nbplotbase;

namespace {

constexpr SInt16 kMarkerLift = 3;
constexpr SInt16 kKeyWords = 1;

/* The row-plot cache of a row step: the running step looked its handle up
   once, so the rows of a step skip the size check. */
RowPlotCache* StepCacheOf(Handle cache) {
  // The memo counts only while it names the same handle and that handle still points at the block
  // noted with it. Once the block has moved, the two pointers differ and RowPlotCacheOf measures
  // the handle afresh. A noted block smaller than a RowPlotCache gives nullptr, just as the slow
  // path does.
  const StepCacheMemo& m = CurrentStepCache();
  if (cache != nullptr && cache == m.handle && *cache == m.block)
    return m.size >= Size(sizeof(RowPlotCache)) ? reinterpret_cast<RowPlotCache*>(m.block) : nullptr;
  return RowPlotCacheOf(cache);
}

/* ---- Values of a row ---- */

/* The value at a 1-based column: its level number for a nominal variable,
   else the number as a single float; false when the row is to be skipped. */
bool ColumnValue(RowPlotCache* c, Handle values, SInt16 column, ObjectID levelVariable, float* v) {
  // Turns one cell of the gathered row into a number, or answers false so that UniPoint and
  // BiPoint drop the row before they touch the running number or a line state.
  if (values == nullptr) return false;
  /* The gathering hands the same handle with every row of a pass. */
  if (values != c->valuesSeen) {
    // The count is kept per handle, so GetHandleSize runs once for a run of rows with the same
    // handle. PreparePass sets valuesSeen back to null; otherwise a new pass whose handle had the
    // same address could be read with the old count.
    c->valuesSeen = values;
    c->valuesCount = SInt32(GetHandleSize(values) / Size(sizeof(Finger)));
  }
  // Column 0 stands for a role that GatherList found unmapped, so such a role makes the row
  // skipped instead of reading in front of the array. Columns are 1-based, hence column - 1 below.
  if (column < 1 || column > c->valuesCount) return false;
  const Finger& f = reinterpret_cast<const Finger*>(*values)[column - 1];
  if (levelVariable != 0) {
    if (IsMissing(&f)) return false;
    // A level number below 1 means the value has no level among the included rows; the row is then
    // skipped like a missing one.
    const SInt16 level = OrdValue(levelVariable, &f, kIncludedRows);
    if (level < 1) return false;
    *v = float(level);
    return true;
  }
  double x = 0;
  // FiniteNumber fills x only for a usable number; the narrowing to float comes after the test,
  // because the axis mappings take a float.
  if (!FiniteNumber(f, &x)) return false;
  *v = float(x);
  return true;
}

/* The point of a row in 16.16 pixels along the x and y axes. */
struct RowPoint {
  Fixed x;
  Fixed y;
  float value;   /* the y value, for the bars' label placement */
};

/* The offset and scale of an axis that maps linearly, as the axis's own
   mapping reads them; false for any other mapping. */
bool LinearMapping(Handle axis, AxisValueToPixelProc map, double mapping[2]) {
  // The shortcut holds only for this one mapping procedure, so the function pointer itself is
  // compared. With another procedure, or a record too short for AxisData, MapX and MapY go through
  // PlotMapValue instead.
  if (map != AxisLinearValueToPixel || axis == nullptr || *axis == nullptr ||
      GetHandleSize(axis) < Size(sizeof(AxisData)))
    return false;
  const AxisData* d = reinterpret_cast<const AxisData*>(*axis);
  mapping[0] = d->axis.axPixelOffset;
  mapping[1] = d->axis.axPixelScale;
  return true;
}

/* The axes do not change while a step's rows are drawn. */
void ReadMappings(RowPlotCache* c) {
  const UInt32 step = CurrentStepCache().step;
  // Step 0 means no step is running to vouch for the axes, so the mappings are then read for each
  // row. PreparePass clears mappingStep, which makes the first row of a new pass read them again.
  if (step != 0 && c->mappingStep == step) return;
  c->mappingStep = step;
  c->xLinear = LinearMapping(c->context.xMapContext, c->context.xMap, c->xMapping) ? 1 : 0;
  c->yLinear = LinearMapping(c->context.yMapContext, c->context.yMap, c->yMapping) ? 1 : 0;
}

/* X2Fix without the library call for a value in range: halves rounded
   away from zero (the part below a whole number is exact in a double). Not
   a number and the saturated ends are left to X2Fix itself. */
Fixed FixedOf(double x) {
  // Worked in units of 1/65536: a scaled value of 2.5 gives whole 2 and rest 0.5, so 3; -2.5 gives
  // whole -2 and rest -0.5, so -3.
  const double scaled = x * kFixedOne;
  // The test is written as a negation so that not-a-number, which fails both comparisons, also
  // goes to X2Fix. The limits leave room for the rounding step: 2147483646.7 becomes 2147483647,
  // which still fits the 32 bits of a Fixed.
  if (!(scaled > -2147483648.0 && scaled < 2147483647.0)) return X2Fix(x);
  SInt64 whole = SInt64(scaled);
  const double rest = scaled - double(whole);
  if (rest >= 0.5) ++whole;
  else if (rest <= -0.5) --whole;
  return Fixed(whole);
}

/* The same arithmetic as the linear axis's mapping. */
Fixed MapLinear(const double mapping[2], float value) { return FixedOf(float(mapping[0] + mapping[1] * value)); }

// Needs ReadMappings to have run for this step, as UniPoint and BiPoint see to; xLinear and
// xMapping would otherwise describe the axes of an earlier step. The result is a position along
// the axis, not yet a screen coordinate: ScreenOf settles which way it runs.
Fixed MapX(const RowPlotCache* c, float value) {
  return c->xLinear ? MapLinear(c->xMapping, value) : PlotMapValue(c->context.xMapContext, value, c->context.xMap);
}

Fixed MapY(const RowPlotCache* c, float value) {
  return c->yLinear ? MapLinear(c->yMapping, value) : PlotMapValue(c->context.yMapContext, value, c->context.yMap);
}

// The point of a univariate row: x is the row's running number, y its value. Used as the template
// argument of PointStep and LineStep, and called directly by UniBarStep.
bool UniPoint(RowPlotCache* c, Handle values, RowPoint* p) {
  float v = 0;
  if (!ColumnValue(c, values, c->columns[kRowColumnY], c->yLevelVariable, &v)) return false;
  // Counted after ColumnValue has accepted the row and before the mapping, so the first drawn row
  // stands at 1. The count runs over the whole pass, as PreparePass alone sets it back to 0.
  c->rowCounter += 1;
  ReadMappings(c);
  p->x = MapX(c, float(c->rowCounter));
  p->y = MapY(c, v);
  p->value = v;
  return true;
}

// The point of a bivariate row. Both values must be usable; a row with only one of them is skipped
// as a whole. The running number plays no part here.
bool BiPoint(RowPlotCache* c, Handle values, RowPoint* p) {
  float x = 0, y = 0;
  if (!ColumnValue(c, values, c->columns[kRowColumnX], c->xLevelVariable, &x)) return false;
  if (!ColumnValue(c, values, c->columns[kRowColumnY], c->yLevelVariable, &y)) return false;
  ReadMappings(c);
  p->x = MapX(c, x);
  p->y = MapY(c, y);
  p->value = y;
  return true;
}

/* Screen position of an axis point: x and y change places when the graph
   shows x vertically. */
void ScreenOf(const RowPlotCache* c, Fixed x, Fixed y, Fixed* h, Fixed* v) {
  *h = c->context.axesExchanged ? y : x;
  *v = c->context.axesExchanged ? x : y;
}

// Copies the style record of a 1-based entry out of the context's rowRecords. Entry 3 lies at 2 x
// sizeof(Style) and needs 3 x sizeof(Style) bytes to be present. Style must be the type that
// KindOf's recordSize stands for, since the size of the type is the step between records. Without
// a record for the entry, the fallback fills in a default.
template <typename Style>
Style RecordOf(const RowPlotCache* c, UInt32 entry, void (*fallback)(ObjectID, Style*)) {
  Style style{};
  Handle records = c->context.rowRecords;
  // recordBytes is the size PreparePass measured after PlotBeginDrawing, so the bounds test needs
  // no GetHandleSize for each row. Whoever replaces rowRecords during a pass must renew
  // recordBytes with it.
  if (records != nullptr && entry >= 1 && Size(entry) * Size(sizeof(Style)) <= c->recordBytes)
    std::memcpy(&style, *records + Size(entry - 1) * Size(sizeof(Style)), sizeof style);
  else fallback(0, &style);
  return style;
}

/* The cell of a coordinate: from the pass's table when it lies along the
   frame, else worked out. */
SInt16 CellAt(const UInt8* table, SInt16 v, SInt16 lo, SInt16 hi) {
  // The upper end belongs to the table, which is why MakeHitCells gives it hi - lo + 1 entries. A
  // coordinate beyond the frame has no entry and is worked out by HitMapCellOf.
  return v >= lo && v <= hi ? SInt16(table[v - lo]) : HitMapCellOf(v, lo, hi);
}

/* A mark's cells, as HitMapMarkRect finds them; cells within those marked
   last are marked already. */
void MarkHit(RowPlotCache* c, const Rect& r) {
  // A rectangle whose top equals that of kEmptyMarkerRect stands for a mark without extent, such
  // as MarkerBounds answers for size 0, and marks no cells.
  if (!c->context.markHitMap || r.top == kEmptyMarkerRect.top) return;
  const Rect& f = c->context.hitMap.frame;
  const Rect& k = c->hitCellsFrame;
  // The tables are good only for the frame they were made for, so all four edges are compared.
  // After a change of frame the result stays right and merely takes longer.
  if (c->hitCells == nullptr || f.left != k.left || f.top != k.top || f.right != k.right || f.bottom != k.bottom) {
    HitMapMarkRect(&r, &c->context.hitMap);
    return;
  }
  const UInt8* across = reinterpret_cast<const UInt8*>(*c->hitCells);
  // Both tables share one handle: first width + 1 bytes for the columns, then the rows. This
  // offset must agree with the layout MakeHitCells writes.
  const UInt8* down = across + (f.right - f.left) + 1;
  const Rect cells{CellAt(down, r.top, f.top, f.bottom), CellAt(across, r.left, f.left, f.right),
                   CellAt(down, r.bottom, f.top, f.bottom), CellAt(across, r.right, f.left, f.right)};
  const Rect& last = c->lastCells;
  // Neighbouring rows often fall into the same cells, so comparing with the last marked block
  // saves much of the marking. For example, a mark in cells 4..5 across and 7..7 down is done
  // already when the last block was 3..5 by 6..8.
  if (c->lastMarkedValid && cells.left >= last.left && cells.right <= last.right && cells.top >= last.top &&
      cells.bottom <= last.bottom)
    return;
  HitMapMarkCells(&c->context.hitMap, cells.left, cells.top, cells.right, cells.bottom);
  c->lastCells = cells;
  c->lastMarkedValid = 1;
}

/* ---- Marks drawn once per pixel ---- */

constexpr Fixed kHalfPixel = 0x8000;
constexpr SInt16 kSolidPattern = 1;   /* 'PAT#' 128 item 1: all ink */
// At one bit a pixel the largest map takes 4194304 / 8 = 524288 bytes.
constexpr SInt32 kMaxMarkedPixels = 4 * 1024 * 1024;
// Bounds the two cell tables together to 8193 + 8193 = 16386 bytes.
constexpr SInt32 kMaxCellEdge = 8192;

// Releases the three per-pass tables and forgets what they described. The pointers are set to
// null, so a second call does no harm. markEntry -1 means no mark yet, and lastCells must not be
// believed once the pass is over, because the next one starts with its own hit map. This also
// frees hitCells, so it has to run before MakeHitCells, not after.
void FreeMarkMaps(RowPlotCache* c) {
  if (c->drawnMarks != nullptr) DisposeHandle(c->drawnMarks);
  if (c->strokeRuns != nullptr) DisposeHandle(c->strokeRuns);
  if (c->hitCells != nullptr) DisposeHandle(c->hitCells);
  c->drawnMarks = c->strokeRuns = c->hitCells = nullptr;
  c->markEntry = -1;
  c->lastMarkedValid = 0;
}

/* The hit map cells of the frame's pixels for a pass; without them (no
   memory, an odd frame) every mark is worked out by HitMapMarkRect. */
void MakeHitCells(Handle cache) {
  RowPlotCache* c = RowPlotCacheOf(cache);
  if (c == nullptr) return;
  const Rect f = c->context.hitMap.frame;
  const SInt32 width = SInt32(f.right) - f.left, height = SInt32(f.bottom) - f.top;
  if (width <= 0 || height <= 0 || width > kMaxCellEdge || height > kMaxCellEdge) return;
  Handle cells = NewHandle(Size(width + 1 + height + 1));
  // NewHandle can move the cache's block, so the pointer taken before it is stale and c is looked
  // up again. If the cache is gone the new table has no owner and is released here.
  if (cells == nullptr || (c = RowPlotCacheOf(cache)) == nullptr) {
    if (cells != nullptr) DisposeHandle(cells);
    return;
  }
  auto* across = reinterpret_cast<UInt8*>(*cells);
  UInt8* down = across + width + 1;
  // Both loops include the far edge, because a mark's right and bottom coordinates may lie on it.
  // HitMapCellOf itself fills the tables, so a lookup gives the same cell as the call would.
  for (SInt32 i = 0; i <= width; ++i) across[i] = UInt8(HitMapCellOf(SInt16(f.left + i), f.left, f.right));
  for (SInt32 i = 0; i <= height; ++i) down[i] = UInt8(HitMapCellOf(SInt16(f.top + i), f.top, f.bottom));
  c->hitCells = cells;
  c->hitCellsFrame = f;
}

/* The maps of a pass over the plot area; without memory (or for a huge
   area) every mark is simply drawn. */
void MakeMarkMaps(Handle cache) {
  // Makes a bitmap with one bit per pixel of the plot area, for AlreadyMarked, and one run of rows
  // per pixel column, for AlreadyStroked. An area of 100 x 50 pixels needs (5000 + 7) / 8 = 625
  // bytes for the bits and 100 pairs for the runs.
  RowPlotCache* c = RowPlotCacheOf(cache);
  if (c == nullptr) return;
  FreeMarkMaps(c);
  const Rect a = c->context.plotArea;
  const SInt32 width = a.right - a.left, height = a.bottom - a.top;
  if (width <= 0 || height <= 0 || width * height > kMaxMarkedPixels) return;
  Handle marks = NewHandleClear(Size((width * height + 7) / 8));
  Handle runs = NewHandle(Size(width) * 2 * Size(sizeof(SInt16)));
  // The two maps come together or not at all. The cache pointer is taken again after the
  // allocations, which may have moved its block.
  if ((c = RowPlotCacheOf(cache)) == nullptr || marks == nullptr || runs == nullptr) {
    if (marks != nullptr) DisposeHandle(marks);
    if (runs != nullptr) DisposeHandle(runs);
    return;
  }
  auto* r = reinterpret_cast<SInt16*>(*runs);
  // A run holds top and bottom row; 1 and 0, with the top below the bottom, is the empty run that
  // AlreadyStroked recognises by run[0] > run[1].
  for (SInt32 i = 0; i < width; ++i) r[2 * i] = 1, r[2 * i + 1] = 0;
  c->drawnMarks = marks;
  c->strokeRuns = runs;
}

/* The rectangle DrawPlotSymbol answers for a symbol of this size at (h, v). */
Rect MarkerBounds(Fixed h, Fixed v, Fixed size) {
  return size == 0 ? kEmptyMarkerRect : nbplot::PlotMarkerRect(h, v, size);
}

/* Whether all marks so far, with this one, belong to one entry. */
bool SingleEntry(RowPlotCache* c, UInt32 entry) {
  // markEntry is -1 before the first mark, then the entry of the marks so far, and 0 once a second
  // entry has appeared. Entries 1, 1, 2, 1 answer true, true, false, false: after a mix, a mark of
  // entry 2 may lie over one of entry 1, so leaving out a repeat could change the picture.
  if (c->markEntry == -1) c->markEntry = SInt32(entry);
  else if (c->markEntry != SInt32(entry)) c->markEntry = 0;
  return c->markEntry == SInt32(entry);
}

/* True when this entry's mark already stands at the pixel the symbol
   rect is built from; otherwise notes it there. */
bool AlreadyMarked(RowPlotCache* c, UInt32 entry, Fixed h, Fixed v, Fixed size) {
  /* Value labels are drawn over the marks, so a mark drawn again would
     cover them. */
  if (c->drawnMarks == nullptr || c->context.markerColumn != 0 || !SingleEntry(c, entry)) return false;
  const Rect& a = c->context.plotArea;
  // A symbol of half a pixel is placed another half pixel on before rounding. With h at 10.0 the
  // column is 10 for other sizes and 11 for this one; with h at 10.5 and another size it is 11.
  // The sums are made in 64 bits, so a coordinate near the end of the Fixed range does not wrap.
  const SInt64 shift = size == kHalfPixel ? kHalfPixel : 0;
  const SInt64 x = ((SInt64(h) + shift + 0x8000) >> 16) - a.left, y = ((SInt64(v) + shift + 0x8000) >> 16) - a.top;
  const SInt64 width = a.right - a.left, height = a.bottom - a.top;
  // Points outside the plot area have no bit. They are reported as not yet marked, so the caller
  // draws them and leaves the clipping to the drawing.
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  // Bits run row by row. In an area 100 wide, x 3 and y 2 give bit 203, which is bit 3 of byte 25.
  const SInt64 bit = y * width + x;
  UInt8& byte = reinterpret_cast<UInt8*>(*c->drawnMarks)[bit >> 3];
  const UInt8 mask = UInt8(1u << (bit & 7));
  if (byte & mask) return true;
  byte = UInt8(byte | mask);
  return false;
}

/* True when a vertical stroke over rows top..bottom of the column lies
   within what this entry's strokes covered; otherwise widens the cover
   when the stroke touches it (a run that does not is drawn and kept
   apart). */
bool AlreadyStroked(RowPlotCache* c, UInt32 entry, SInt16 h, SInt16 top, SInt16 bottom) {
  // The answer also changes the run, so ask only when the stroke is drawn on false. Line segments
  // repeat a column often when many rows crowd into few pixels, which is what this saves.
  if (c->strokeRuns == nullptr || c->context.markerColumn != 0 || !SingleEntry(c, entry)) return false;
  const Rect& a = c->context.plotArea;
  if (h < a.left || h >= a.right) return false;
  SInt16* run = reinterpret_cast<SInt16*>(*c->strokeRuns) + 2 * (h - a.left);
  if (run[0] <= run[1] && top >= run[0] && bottom <= run[1]) return true;
  // Adjoining rows count as touching. From a run of 10..20, a stroke 12..18 is covered; 21..25 is
  // drawn and widens the run to 10..25; 30..40 is drawn while the run stays as it was, since a
  // single pair cannot describe a gap and rows 26..29 would wrongly count as covered.
  if (run[0] > run[1] || (top <= run[1] + 1 && bottom + 1 >= run[0])) {
    run[0] = run[0] > run[1] ? top : std::min(run[0], top);
    run[1] = std::max(run[1], bottom);
  }
  return false;
}

/* The pen pattern of a line item, looked up once a pass. */
const Pattern& LinePattern(RowPlotCache* c, SInt16 item) {
  // patternItem means something only while patternKnown is set; PreparePass clears the flag, so
  // each pass looks its first pattern up anew. The answer refers into the cache and is good only
  // as long as that block stays in place.
  if (!c->patternKnown || c->patternItem != item) {
    c->pattern = nbplot::PlotPattern(item);
    c->patternItem = item;
    c->patternKnown = 1;
  }
  return c->pattern;
}

/* A row's symbol: copied as pixels where the stamp can, else drawn. */
void DrawSymbol(Fixed h, Fixed v, UInt8 erase, const SymbolStyle& style) {
  if (!nbplot::StampPlotSymbol(h, v, erase, style)) DrawPlotSymbol(h, v, erase, 0, &style, nullptr);
}

/* The entry's appearance and what follows from it. */
struct LinkStyle {
  SymbolLineStyle style;
  bool uniform;
  SInt16 penWidth;
};

// Keeps the style of the entry used last, as successive segments of a line mostly share it. Entry
// 0 is what PreparePass puts in linkEntry to mean none, so an entry below 1 is worked out on each
// call. The result is a copy and outlives a move of the cache.
LinkStyle LinkStyleOf(RowPlotCache* c, UInt32 entry) {
  if (c->linkEntry != SInt32(entry) || entry < 1) {
    c->linkStyle = RecordOf<SymbolLineStyle>(c, entry, DefaultSymbolLineStyle);
    const SymbolLineStyle& style = c->linkStyle;
    /* Only when segments and symbols paint one colour solidly does the
       order in which they cover each other not matter. */
    const RGBColor& a = style.lineColor;
    const RGBColor& b = style.symbol.color;
    c->linkUniform = style.linePattern == kSolidPattern && a.red == b.red && a.green == b.green &&
                             a.blue == b.blue && nbplot::IsFilledMarkerKind(style.symbol.kind)
                         ? 1
                         : 0;
    c->linkPenWidth = PenWidthPixels(style.lineWidth);
    c->linkEntry = SInt32(entry);
  }
  return LinkStyle{c->linkStyle, c->linkUniform != 0, c->linkPenWidth};
}

/* A line's segment from the point before to the new one, clipped to the
   plot area, then the symbol of the point before (as DrawLinkedPoint
   draws them), each left out when it would change no pixel. */
UInt8 LinkedPoint(RowPlotCache* c, UInt32 entry, Fixed h, Fixed v, Fixed nextH, Fixed nextV,
                  const LinkStyle& link, const Rect& clip, Rect* bounds) {
  // Draws from the new point back to the earlier one. The earlier point's symbol comes after the
  // segment and so covers its end; the new point's symbol waits for the next segment or for
  // RowPlotFinishLines.
  Rect drawn = kEmptyMarkerRect;
  bool any = false;
  const SymbolLineStyle& style = link.style;
  const bool uniform = link.uniform;
  Fixed x1 = nextH, y1 = nextV, x2 = h, y2 = v;
  /* Both ends inside: clipping would leave the segment as it is. */
  const Fixed left = Fixed(SInt32(clip.left) * kFixedOne), right = Fixed(SInt32(clip.right) * kFixedOne);
  const Fixed top = Fixed(SInt32(clip.top) * kFixedOne), bottom = Fixed(SInt32(clip.bottom) * kFixedOne);
  const bool inside = x1 >= left && x1 <= right && x2 >= left && x2 <= right && y1 >= top && y1 <= bottom &&
                      y2 >= top && y2 <= bottom;
  // ClipLineToRect moves the end points in x1..y2 to the area's edge, while h and v keep the
  // unclipped point for the symbol below. When it answers false, no part of the segment shows, yet
  // the symbol is still considered on its own.
  if (inside || ClipLineToRect(&x1, &y1, &x2, &y2, &clip)) {
    using nbplot::RoundFixed;
    const SInt16 h1 = RoundFixed(x1), h2 = RoundFixed(x2), v1 = RoundFixed(y1), v2 = RoundFixed(y2);
    // The order of the tests matters: AlreadyStroked notes the stroke as it answers, so it is
    // asked only for a segment that is vertical after rounding and whose style is uniform. Other
    // segments are drawn without a note.
    if (!uniform || h1 != h2 || !AlreadyStroked(c, entry, h1, std::min(v1, v2), std::max(v1, v2))) {
      LineStyle line;
      MakeLineStyle(&style.lineColor, style.lineWidth, style.linePattern, &line);
      nbplot::DrawStyledLineInPattern(x1, y1, x2, y2, line, LinePattern(c, line.pattern));
    }
    const SInt16 w = link.penWidth;
    // The pen hangs below and to the right of its coordinates, so the rectangle grows by the pen
    // width on those two sides. It is reported for a left-out stroke too, and the hit map does not
    // depend on what was skipped.
    drawn = Rect{std::min(v1, v2), std::min(h1, h2), SInt16(std::max(v1, v2) + w), SInt16(std::max(h1, h2) + w)};
    any = true;
  }
  const SInt16 ph = nbplot::RoundFixed(h), pv = nbplot::RoundFixed(v);
  // The symbol goes by its centre pixel: the left and top edges of the area count as inside, the
  // right and bottom ones do not. RowPlotFinishLines uses PtInRect on the last point, which draws
  // the same border.
  if (ph >= clip.left && ph < clip.right && pv >= clip.top && pv < clip.bottom) {
    const Rect marker = MarkerBounds(h, v, style.symbol.size);
    if (!(uniform && AlreadyMarked(c, entry, h, v, style.symbol.size)))
      DrawSymbol(h, v, 1, style.symbol);
    if (any)
      drawn = Rect{std::min(drawn.top, marker.top), std::min(drawn.left, marker.left),
                   std::max(drawn.bottom, marker.bottom), std::max(drawn.right, marker.right)};
    else drawn = marker;
    any = true;
  }
  *bounds = drawn;
  return any ? 1 : 0;
}

/* The value label next to a mark: points and lines 3 pixels up (left with
   exchanged axes); bars above a positive end and below a negative one. */
void MarkerLabel(RowPlotCache* c, UInt32 entry, Fixed h, Fixed v, Handle values, bool bar, float value) {
  // markerColumn is 0 when GatherList found no label variable, and then there is nothing to write.
  // A point outside the plot area is not shifted but still handed on to PlotDrawMarkerString.
  if (c->context.markerColumn < 1) return;
  Point p{FixRound(v), FixRound(h)};
  if (PtInRect(p, &c->context.plotArea)) {
    const bool exchanged = c->context.axesExchanged != 0;
    if (!bar) {
      if (exchanged) p.h = SInt16(p.h - kMarkerLift);
      else p.v = SInt16(p.v - kMarkerLift);
    } else {
      // A bar's label must clear the bar's end by the height of its text, so the entry's font is
      // set first to learn its measures. With descent 3 and ascent 9, a bar ending at row 100 gets
      // its baseline at 96 when the value is positive and at 110 when it is negative.
      SInt16 ascent = 0, descent = 0;
      PlotSetMarkerFont(&c->context, SInt16(entry), &ascent, &descent);
      if (value >= 0) {
        if (exchanged) p.h = SInt16(p.h + ascent + 1);
        else p.v = SInt16(p.v - (descent + 1));
      } else {
        if (exchanged) p.h = SInt16(p.h - (descent + 1));
        else p.v = SInt16(p.v + ascent + 1);
      }
    }
  }
  PlotDrawMarkerString(p.h, p.v, values, &c->context, SInt16(entry));
}

// The row step of the scatter plots; the template argument decides where the row's point comes
// from. When AlreadyMarked finds the symbol there, the hit map is left alone as well, since the
// same symbol at the same pixel has marked its cells. A skipped row answers true like a drawn one.
template <bool (*point)(RowPlotCache*, Handle, RowPoint*)>
Boolean PointStep(UInt32 entry, Handle values, Handle cache) {
  RowPlotCache* c = StepCacheOf(cache);
  RowPoint p{};
  if (c == nullptr || !point(c, values, &p)) return true;
  Fixed h, v;
  ScreenOf(c, p.x, p.y, &h, &v);
  const SymbolStyle style = RecordOf<SymbolStyle>(c, entry, DefaultSymbolStyle);
  if (!AlreadyMarked(c, entry, h, v, style.size)) {
    DrawSymbol(h, v, 0, style);
    MarkHit(c, MarkerBounds(h, v, style.size));   /* drawing does not resize the cache, so c holds */
  }
  MarkerLabel(c, entry, h, v, values, false, p.value);
  return true;
}

// The row step of the line plots. RowPlotLineTo gets the axis positions and exchanges them itself,
// so they must not pass through ScreenOf first. The label belongs to the new point and is written
// at once, although that point's own symbol is drawn only with the next segment or at the end.
template <bool (*point)(RowPlotCache*, Handle, RowPoint*)>
Boolean LineStep(UInt32 entry, Handle values, Handle cache) {
  RowPlotCache* c = StepCacheOf(cache);
  RowPoint p{};
  if (c == nullptr || !point(c, values, &p)) return true;
  const Boolean go = RowPlotLineTo(entry, p.x, p.y, values, cache);
  // The drawing in between may have moved the cache, so the pointer is fetched again before the
  // label is placed.
  if ((c = StepCacheOf(cache)) == nullptr) return go;
  Fixed h, v;
  ScreenOf(c, p.x, p.y, &h, &v);
  MarkerLabel(c, entry, h, v, values, false, p.value);
  return go;
}

/* A bar's area, filled in the fill pattern and colour, then outlined. */
void DrawBar(const Rect& bar, const FillStyle& style, bool horizontal) {
  // The caller's pen colour is kept and put back twice: before the outline, so it does not start
  // from the fill colour, and after it, so the next row finds the colour as it was. Fill pattern 0
  // means no filling, and a negative number selects the same pattern as its positive one.
  RGBColor saved{};
  GetForeRGB(&saved);
  if (style.fillPattern != 0) {
    Pattern pattern{};
    GetIndPattern(&pattern, kPlotPatternList, SInt16(std::abs(style.fillPattern)));
    RGBColor fill = style.fillColor;
    RGBForeColor(&fill);
    FillRect(&bar, &pattern);
  }
  RGBForeColor(&saved);
  DrawBarOutline(bar, &style, horizontal ? 1 : 0, 0, 0, 1, 0);
  RGBForeColor(&saved);
}

/* Builds a list from the pairs the display maps; the places of the
   found ones, 1-based, go to `places`. */
Handle MappedPairs(Handle plot, ObjectID self, const VarSpec* pairs, int count, SInt16* places, UInt16* mapped) {
  *mapped = 0;
  // The list grows by one pair at a time and belongs to the caller, who gets nullptr if memory
  // runs out on the way. With pairs x, y and labels of which only y and labels are mapped, the
  // list holds two pairs and places reads 0, 1, 2.
  Handle list = NewHandle(0);
  if (list == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    places[i] = 0;
    if (PlotVariable(plot, self, pairs[i].role, pairs[i].ordinal) == 0) continue;
    SetHandleSize(list, Size(*mapped + 1) * Size(sizeof(VarSpec)));
    if (MemError() != noErr) {
      DisposeHandle(list);
      return nullptr;
    }
    reinterpret_cast<VarSpec*>(*list)[*mapped] = pairs[i];
    *mapped = UInt16(*mapped + 1);
    places[i] = SInt16(*mapped);
  }
  return list;
}

/* ---- TRowPlot's own answers ---- */

/* 577: the bounds narrowed to the data's, with the plot's margin. */
OMStatus ComputeBounds(OMMessage* message) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  PlotData* d = PlotDataOf(plot);
  if (d == nullptr) return OMInheritMessage(message);
  Rect graph{};
  // The plot first takes the graph's whole rectangle, which is what remains when there is no data
  // or drawing cannot begin. Only then is it narrowed to the span of its axis bounds.
  if (GraphBounds(d, &graph)) {
    d->innard.item.bounds = graph;
    d->innard.item.extent = graph;
    PlotDrawContext c{};
    if (AskByte(self, kPlotHasNoData, 1) == 0 && PlotBeginDrawing(plot, self, &c)) {
      // PlotBeginDrawing may have moved the plot's record, so d is read again; the bounds are
      // copied because later calls may move it once more.
      d = PlotDataOf(plot);
      const PlotAxisBounds xb = d->plot.xBounds, yb = d->plot.yBounds;
      auto px = [&](float v) { return FixRound(PlotMapValue(c.xMapContext, v, c.xMap)); };
      auto py = [&](float v) { return FixRound(PlotMapValue(c.yMapContext, v, c.yMap)); };
      Rect r = graph;
      if (!c.axesExchanged) {
        // Pixel rows count downwards, so the lower y bound gives the bottom and the upper one the
        // top. Taking min and max against the graph's rectangle keeps bounds that reach past the
        // axes from widening it.
        r.bottom = std::min(r.bottom, py(yb.lower));
        r.top = std::max(r.top, py(yb.upper));
        r.left = std::max(r.left, px(xb.lower));
        r.right = std::min(r.right, px(xb.upper));
      } else {
        r.left = std::max(r.left, py(yb.lower));
        r.right = std::min(r.right, py(yb.upper));
        r.bottom = std::min(r.bottom, px(xb.lower));
        r.top = std::max(r.top, px(xb.upper));
      }
      // Closes what PlotBeginDrawing opened in the local context. px and py read that context and
      // must not be called after this.
      PlotEndDrawing(&c);
      const Rect margin = PlotGetMargin(self);
      // A top equal to that of kEmptyMarkerRect means there is no margin. Otherwise the four
      // numbers are added as they are, so a margin that widens the rectangle has negative top and
      // left: a top of 40 with a margin of -3 becomes 37.
      if (margin.top != kEmptyMarkerRect.top) {
        r.top = SInt16(r.top + margin.top);
        r.left = SInt16(r.left + margin.left);
        r.bottom = SInt16(r.bottom + margin.bottom);
        r.right = SInt16(r.right + margin.right);
      }
      d = PlotDataOf(plot);
      // The object is announced as changing only if the rectangle really differs, and the new
      // bounds are stored only if that is accepted. The record is fetched once more, because the
      // announcement can run other code.
      if (d != nullptr && !EqualRect(&r, &d->innard.item.bounds) && OMImChanging(self, kChangeSavedOnly) == kOMDone) {
        if ((d = PlotDataOf(plot)) != nullptr) d->innard.item.bounds = r;
      }
    }
  }
  return OMInheritMessage(message);
}

/* 15: the line states go with the pass. */
OMStatus EndRowPass(OMMessage* message) {
  const PlotData* d = PlotDataOf(message->data);
  if (d != nullptr) {
    if (RowPlotCache* c = RowPlotCacheOf(d->plot.drawCache)) {
      // Clearing the handle and the count together matters: RowPlotLineTo and RowPlotFinishLines
      // take a null handle to mean there are no lines and do nothing. The cache record itself
      // stays and is used again by the next PreparePass.
      if (c->lineStates != nullptr) DisposeHandle(c->lineStates);
      c->lineStates = nullptr;
      c->lineCount = 0;
      FreeMarkMaps(c);
    }
  }
  return OMInheritMessage(message);
}

OMStatus AnswerByte(OMMessage* message, UInt8 value) {
  OMArgs<ItemByteMessage>(message).value = value;
  return kOMDone;
}

/* 652 of the bar plot: bars below zero free the locks that would cut them. */
OMStatus BarMergeBounds(OMMessage* message) {
  // The parent's merge comes first, and its status is answered unchanged. The two ends are judged
  // separately: bounds of -5 to 3 free the lower lock only, -5 to -2 free both.
  const OMStatus status = OMInheritMessage(message);
  auto& m = OMArgs<PlotAxisBoundsMessage>(message);
  if (m.bounds == nullptr) return status;
  if (m.bounds[1].lower < 0) m.bounds[1].lowerLocked = 0;
  if (m.bounds[1].upper < 0) m.bounds[1].upperLocked = 0;
  m.bounds[0].barAxis = 1;
  return status;
}

}  // namespace

/* ---- Leaves ---- */

LeafKind KindOf(Marks marks) {
  // The one table that ties a mark kind to its record size and legend kinds. IndexSetUp, the style
  // calls and LegendEntry take their sizes from here, so the size must stay that of the struct
  // that RecordOf, TakeStyle and PutStyle copy.
  switch (marks) {
    case Marks::kPoints: return {marks, kPointRecordSize, 2, kLevelSymbolStyle};
    case Marks::kLines: return {marks, kLineRecordSize, 4, kLevelSymbolLineStyle};
    case Marks::kBars: return {marks, kBarRecordSize, 1, kLevelFillStyle};
  }
  // Reached only by a value outside the enumerators, which is treated as points.
  return {marks, kPointRecordSize, 2, kLevelSymbolStyle};
}

// The size decides which record is made: LeafDispatch passes that of LinePlotData for lines, which
// has room for separateLines, and that of PlotData for the others.
OMStatus LeafCreate(OMMessage* message, Size size) {
  bool made = false;
  return CreateRecord(message, size, &made);
}

// The parent's part goes into the stream first, then this class's block: the tag in the first four
// bytes, the optional byte at 4, zeros for the rest. ReadBlock reads in the same order, so a
// change to one needs the same change to the other.
OMStatus WriteBlock(FlattenMessage& m, UInt32 size, const UInt8* first) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  std::vector<UInt8> block(size, 0);
  nble::PutU32(block.data(), kRowPlotBlockTag);
  if (first != nullptr) block[4] = *first;
  return DataStreamWrite(m.stream, block.data(), size);
}

// The counterpart of WriteBlock. A leaf passes its record size in allocate, so the record exists
// before the message goes up and the parents can fill it; the classes above pass 0 and use the
// record they are given.
OMStatus ReadBlock(UnflattenMessage& m, UInt32 size, UInt8* first, Size allocate) {
  bool made = false;
  if (m.data == nullptr && allocate > 0) {
    m.data = NewHandleClear(allocate);
    if (m.data == nullptr) return memFullErr;
    if (PlotData* d = PlotDataOf(m.data)) PlotInitRecord(&d->plot);
    made = true;
  }
  OMStatus status = OMInheritMessage(&m.header);
  std::vector<UInt8> block(size, 0);
  if (status == kOMDone) {
    UInt32 got = 0;
    status = DataStreamReadCount(m.stream, block.data(), size, &got);
    // A block cut short is an error even when the read itself reported none; the tag is looked at
    // only after that. The caller's byte is written only when both tests passed, so its preset
    // value survives a failure.
    if (status == kOMDone && got != size) status = eofErr;
  }
  if (status == kOMDone && nble::GetU32(block.data()) != kRowPlotBlockTag) status = kOMWrongRecordVersion;
  if (status == kOMDone && first != nullptr) *first = block[4];
  // Only a record made by this call is released. One that came with the message still belongs to
  // its sender.
  if (status != kOMDone && made) {
    DisposeHandle(m.data);
    m.data = nullptr;
  }
  return status;
}

// Whatever error the parents report is turned into kOMNotHandled, so the sender learns only
// whether the object is valid.
OMStatus Validate(OMMessage* message) {
  return OMInheritMessage(message) == kOMDone ? kOMDone : kOMNotHandled;
}

OMStatus Name(OMMessage* message, SInt16 item) {
  auto& m = OMArgs<OMGetNameMessage>(message);
  const PlotData* d = PlotDataOf(message->data);
  Str255 text{};
  GetIndString(text, kPlotNamesList, item);
  // The display's number is written in decimal, made into a Pascal string and put into the
  // resource text by ParamTextInPlace. Without a record the number is 0. The reply carries the
  // characters without a length byte and the length by itself; with a null text the sender gets
  // just the length.
  char number[16];
  std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(d != nullptr ? d->innard.display : 0));
  Str255 id{};
  id[0] = UInt8(std::strlen(number));
  std::memcpy(id + 1, number, id[0]);
  ParamTextInPlace(text, id, nullptr, nullptr, nullptr);
  if (m.text != nullptr) std::memcpy(m.text, text + 1, text[0]);
  m.length = text[0];
  return kOMDone;
}

/* ---- Entries ---- */

OMStatus IndexSetUp(OMMessage* message, UInt32 recordSize) {
  auto& m = OMArgs<InnardIndexSetUpMessage>(message);
  // The record size set here is the spacing RecordOf relies on when it picks an entry's style out
  // of the records.
  m.keyWidth = kKeyWords;
  m.recordSize = recordSize;
  return kOMDone;
}

namespace {

// What the record walks hand to their callbacks through refcon. The pointers are borrowed from the
// calling function's locals and are good only during that call; buffer is the same memory in which
// the walk places each record.
struct StyleWalk {
  Marks marks;
  std::vector<UInt8>* buffer;
  ItemStyleAttributes* style;
};

// Folds the entries' records into one set of attributes. Entry 1 fills the set and later entries
// are matched against it, so the walk must deliver entry 1 first. The bytes are copied into a real
// struct because the buffer has no type of its own.
void TakeStyle(SInt16 entry, void* refcon) {
  auto* w = static_cast<StyleWalk*>(refcon);
  const UInt8* r = w->buffer->data();
  switch (w->marks) {
    case Marks::kPoints: {
      SymbolStyle s;
      std::memcpy(&s, r, sizeof s);
      if (entry == 1) SymbolStyleToAttributes(&s, w->style);
      else SymbolStyleMatchAttributes(&s, w->style);
      break;
    }
    case Marks::kLines: {
      SymbolLineStyle s;
      std::memcpy(&s, r, sizeof s);
      if (entry == 1) SymbolLineStyleToAttributes(&s, w->style);
      else SymbolLineStyleMatchAttributes(&s, w->style);
      break;
    }
    case Marks::kBars: {
      FillStyle s;
      std::memcpy(&s, r, sizeof s);
      if (entry == 1) FillStyleToAttributes(&s, w->style);
      else FillStyleMatchAttributes(&s, w->style);
      break;
    }
  }
}

// Copies the record out, applies the attributes and copies it back into the same buffer, where
// PlotUpdateRowRecords expects the result. Without the copy back the change would be lost with the
// local struct.
void PutStyle(void* refcon) {
  auto* w = static_cast<StyleWalk*>(refcon);
  UInt8* r = w->buffer->data();
  switch (w->marks) {
    case Marks::kPoints: {
      SymbolStyle s;
      std::memcpy(&s, r, sizeof s);
      SymbolStyleFromAttributes(&s, w->style);
      std::memcpy(r, &s, sizeof s);
      break;
    }
    case Marks::kLines: {
      SymbolLineStyle s;
      std::memcpy(&s, r, sizeof s);
      SymbolLineStyleFromAttributes(&s, w->style);
      std::memcpy(r, &s, sizeof s);
      break;
    }
    case Marks::kBars: {
      FillStyle s;
      std::memcpy(&s, r, sizeof s);
      FillStyleFromAttributes(&s, w->style);
      std::memcpy(r, &s, sizeof s);
      break;
    }
  }
}

}  // namespace

OMStatus RowPlotGetStyle(OMMessage* message, Marks marks) {
  auto& m = OMArgs<ItemStyleMessage>(message);
  if (m.style == nullptr) return kOMDone;
  std::vector<UInt8> buffer(KindOf(marks).recordSize);
  StyleWalk walk{marks, &buffer, m.style};
  const OMStatus status = PlotForEachRowRecord(message->data, message->target, buffer.data(), TakeStyle, &walk);
  // After the walk, allHave tells which attributes the entries have; someHave is set to the same,
  // as all entries of a plot use one kind of record.
  m.style->someHave = m.style->allHave;
  return status;
}

OMStatus RowPlotSetStyle(OMMessage* message, Marks marks) {
  auto& m = OMArgs<PlotEntryStyleMessage>(message);
  if (m.style == nullptr) return kOMDone;
  std::vector<UInt8> buffer(KindOf(marks).recordSize);
  StyleWalk walk{marks, &buffer, m.style};
  // m.entry is passed on untouched and decides which records are visited; PutStyle does the same
  // to each record it is given.
  return PlotUpdateRowRecords(message->data, message->target, m.entry, buffer.data(), PutStyle, &walk);
}

OMStatus LegendSymbols(OMMessage* message, Marks marks) {
  auto& m = OMArgs<PlotLegendEntriesMessage>(message);
  return PlotAddLegendSymbols(message->data, message->target, KindOf(marks).levelKind, m.tally, m.styles, &m.count);
}

// The label and style are filled in before the status is answered, whatever that status is. The
// fallback names an entry that came back with an empty label. The label is a Pascal string, so its
// length byte plus that many characters are copied.
OMStatus LegendEntry(OMMessage* message, Marks marks, DefaultLabelProc fallback) {
  auto& m = OMArgs<PlotLegendEntryMessage>(message);
  const LeafKind kind = KindOf(marks);
  std::vector<UInt8> record(kind.recordSize, 0);
  Str255 label{};
  const OMStatus status = PlotGetRowEntry(message->data, message->target, m.entry, label, record.data());
  if (m.style != nullptr) {
    *m.style = LegendStyleEntry{};
    std::memcpy(m.style->bytes, &kind.symbolKind, sizeof kind.symbolKind);
    // The record starts at byte 4, behind the symbol kind. Its length comes from KindOf, so
    // style->bytes must have room for 4 plus the largest record size.
    std::memcpy(m.style->bytes + 4, record.data(), kind.recordSize);
  }
  if (label[0] == 0 && fallback != nullptr) fallback(message->data, message->target, label);
  if (m.label != nullptr) std::memcpy(m.label, label, size_t(label[0]) + 1);
  return status;
}

// Serves points, lines and bars alike; the LeafClass supplies the name, the start routine and the
// fallback label. Lines differ in carrying a separateLines byte, which is why creating,
// initialising, flattening and unflattening each treat them apart. Whatever is not answered here
// goes to the parent.
OMStatus LeafDispatch(OMMessage* message, const LeafClass& leaf) {
  const Marks marks = leaf.marks;
  const bool lines = marks == Marks::kLines;
  const Size size = Size(lines ? sizeof(LinePlotData) : sizeof(PlotData));
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      const OMStatus status = LeafCreate(message, size);
      if (status == kOMDone && lines) reinterpret_cast<LinePlotData*>(*OMArgs<OMCreateMessage>(message).data)->separateLines = 1;
      return status;
    }
    case kOMInitializeData: {
      const OMStatus status = OMInheritMessage(message);
      if (status == kOMDone && lines) {
        if (UInt8* s = LinePlotSeparateLines(message->target)) *s = 1;
      }
      return status;
    }
    case kOMFlatten: {
      const UInt8* s = lines ? LinePlotSeparateLines(message->target) : nullptr;
      return WriteBlock(OMArgs<FlattenMessage>(message), kRowLeafBlockSize, s);
    }
    case kOMUnflatten: {
      auto& m = OMArgs<UnflattenMessage>(message);
      // Preset to separate lines, the same default that kOMCreate and kOMInitializeData store.
      UInt8 separate = 1;
      const OMStatus status = ReadBlock(m, kRowLeafBlockSize, &separate, size);
      if (status == kOMDone && lines && m.data != nullptr && GetHandleSize(m.data) >= Size(sizeof(LinePlotData)))
        reinterpret_cast<LinePlotData*>(*m.data)->separateLines = separate;
      return status;
    }
    case kOMValidate: return Validate(message);
    case kOMGetName: return Name(message, leaf.nameItem);
    case kItemHasOptions: return lines ? AnswerByte(message, 1) : OMInheritMessage(message);
    case kItemOptions: {
      if (!lines) return OMInheritMessage(message);
      const PlotData* d = PlotDataOf(message->data);
      UInt8* s = LinePlotSeparateLines(message->target);
      return AnswerByte(message, s == nullptr ? 0 : DoLinePlotDialog(message->target, d->innard.display, s));
    }
    case kItemGetStyle: return RowPlotGetStyle(message, marks);
    case kItemSetStyle: return RowPlotSetStyle(message, marks);
    case kPlotDraw: return leaf.start(message, marks);
    case kPlotAxisBounds: return marks == Marks::kBars ? BarMergeBounds(message) : OMInheritMessage(message);
    case kPlotLegendEntries: return LegendSymbols(message, marks);
    case kPlotLegendEntry: return LegendEntry(message, marks, leaf.fallback);
    case kPlotFinishDrawing:
      if (!lines) return OMInheritMessage(message);
      // For lines, this message is the moment when the symbols of the last points, held back by
      // RowPlotLineTo, get drawn.
      RowPlotFinishLines(OMArgs<PlotCacheMessage>(message).drawCache);
      return kOMDone;
    case kPlotIncludesZero: return marks == Marks::kBars ? AnswerByte(message, 1) : OMInheritMessage(message);
    case kPlotGetMargin:
      // Only points ask for a margin of their own, since a symbol reaches beyond the point it
      // stands for. ComputeBounds adds it to the narrowed rectangle.
      if (marks != Marks::kPoints) return OMInheritMessage(message);
      OMArgs<ItemRectMessage>(message).rect = PlotSymbolMargin(message->data, message->target);
      return kOMDone;
    case kInnardIndexSetUp: return IndexSetUp(message, KindOf(marks).recordSize);
    default: return OMInheritMessage(message);
  }
}

// The layer between the leaves and TRowPlot: what depends on the family comes through the function
// pointers of FamilyClass, the rest is shared. ReadBlock gets 0 as its allocation here, because
// the leaf has already made the record when the message arrives.
OMStatus FamilyDispatch(OMMessage* message, const FamilyClass& f) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMFlatten: return WriteBlock(OMArgs<FlattenMessage>(message), f.blockSize, nullptr);
    case kOMUnflatten: return ReadBlock(OMArgs<UnflattenMessage>(message), f.blockSize, nullptr, 0);
    case kOMChangeNotice: return HandleChanges(message, f.family, f.roles);
    case kPlotAxisKinds: return f.axisKinds(message);
    case kPlotAxisBounds: return f.mergeBounds(message);
    case kPlotRecomputeBounds: return f.recomputeBounds(message);
    case kPlotHasNoData: return f.hasNoData(message);
    case kGraphCalculationSwitch: return CalculationSwitch(message);
    case kInnardGatherList: return f.gatherList(message);
    default: return OMInheritMessage(message);
  }
}

OMStatus StartWithStep(OMMessage* message, PlotRowProc step) {
  // The step must be in the record before the message goes to the parent, which takes the drawing
  // further.
  if (PlotData* d = PlotDataOf(message->data)) d->plot.rowCallback = step;
  ResetPlotPen();
  return OMInheritMessage(message);
}

/* ---- Variables ---- */

ObjectID PlotVariable(Handle plot, ObjectID self, SInt16 itemType, SInt16 itemNumber) {
  const PlotData* d = PlotDataOf(plot);
  // 0 means no variable. MappedPairs relies on that to leave a pair out of the gathering, and a
  // plot not tied to an analysis display therefore has no variables at all.
  if (d == nullptr || d->innard.analysisDisplay == 0) return 0;
  const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
  return GetVarSpecItemVariable(UInt16(itemType), UInt16(itemNumber), d->innard.analysisDisplay, &spec);
}

bool VariableHasValues(ObjectID variable) {
  if (variable == 0 || !DoesVariableHaveData(variable)) return false;
  // The statistics are taken from the compact variable if there is one, else from the variable
  // itself. They are copied out of the handle at once, and a single included value is enough.
  const ObjectID compact = ReturnVariablesCompact(variable);
  Handle h = GetVariablesUnivariates(compact != 0 ? compact : variable);
  if (h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return false;
  UnivariateStats stats;
  std::memcpy(&stats, *h, sizeof stats);
  return stats.included.count >= 1;
}

OMStatus GatherList(OMMessage* message, const VarSpec* pairs, int count) {
  auto& m = OMArgs<InnardGatherListMessage>(message);
  // The reply is emptied first, so a failure below leaves no stale list with the sender. On
  // success the list passes into the sender's hands.
  m.count = 0;
  m.pairs = nullptr;
  const PlotData* d = PlotDataOf(message->data);
  RowPlotCache* c = d != nullptr ? RowPlotCacheOf(d->plot.drawCache) : nullptr;
  if (c == nullptr) return kOMNotHandled;
  std::vector<SInt16> places(size_t(count), 0);
  UInt16 mapped = 0;
  Handle list = MappedPairs(message->data, message->target, pairs, count, places.data(), &mapped);
  if (list == nullptr) return memFullErr;
  // Building the list allocates memory and runs other code, so the record and the cache are looked
  // up again; if either is gone, the list has no taker and is released.
  if ((d = PlotDataOf(message->data)) == nullptr || (c = RowPlotCacheOf(d->plot.drawCache)) == nullptr) {
    DisposeHandle(list);
    return kOMNotHandled;
  }
  // Columns of an earlier gathering must go, because a role that is no longer mapped would
  // otherwise read another variable's column. 0 makes ColumnValue skip and MarkerLabel stay
  // silent.
  std::fill(std::begin(c->columns), std::end(c->columns), SInt16(0));
  c->context.markerColumn = 0;
  int moreX = 0, moreY = 0;
  for (int i = 0; i < count; ++i) {
    if (places[size_t(i)] == 0) continue;
    const SInt16 place = places[size_t(i)];
    switch (pairs[i].role) {
      case kPlotItemX: c->columns[kRowColumnX] = place; break;
      case kPlotItemY:
      case kPlotItemValues: c->columns[kRowColumnY] = place; break;
      case kPlotItemMoreX:
        // Two further columns per axis are remembered. A third mapped variable still travels in
        // the list and keeps its place there, but no column points at it.
        if (moreX < 2) c->columns[kRowColumnMoreX1 + moreX++] = place;
        break;
      case kPlotItemMoreY:
      case kPlotItemMoreValues:
        if (moreY < 2) c->columns[kRowColumnMoreY1 + moreY++] = place;
        break;
      case kPlotItemMarkerLabels: c->context.markerColumn = place; break;
      default: break;
    }
  }
  m.count = mapped;
  m.pairs = list;
  return kOMDone;
}

/* ---- Drawing ---- */

RowPlotCache* PreparePass(OMMessage* message, OMStatus* status) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  *status = kOMDone;
  RowPlotCache* cache = nullptr;
  ViewItemTellOwner(self, self, 1);
  PlotData* d = PlotDataOf(plot);
  if (d != nullptr) {
    const UInt8 nothing = AskByte(self, kPlotHasNoData, 1);
    d = PlotDataOf(plot);
    // A plot without data counts as drawn from the start, and the function then answers a null
    // cache with status kOMDone. Callers must therefore test the cache as well as the status.
    d->plot.drawDone = nothing;
    if (!nothing) {
      // The cache is made on the first pass and kept for later ones. NewHandleClear matters: the
      // clean-up below reads its handles, which must be null in a new cache.
      if (d->plot.drawCache == nullptr) {
        Handle h = NewHandleClear(Size(sizeof(RowPlotCache)));
        if (h == nullptr) {
          *status = memFullErr;
        } else if ((d = PlotDataOf(plot)) != nullptr) {
          d->plot.drawCache = h;
        }
      }
      RowPlotCache* c = d != nullptr ? RowPlotCacheOf(d->plot.drawCache) : nullptr;
      if (*status == kOMDone && c != nullptr) {
        /* The handles of an earlier pass are released before new ones. */
        PlotEndDrawing(&c->context);
        if (c->lineStates != nullptr) DisposeHandle(c->lineStates);
        c->lineStates = nullptr;
        c->lineCount = 0;
        FreeMarkMaps(c);
        if (PlotBeginDrawing(plot, self, &c->context)) {
          // Both calls need the plot area and hit map frame that PlotBeginDrawing has just set.
          // MakeMarkMaps has to come first, as it begins with FreeMarkMaps and would throw away
          // the hit cells.
          MakeMarkMaps(PlotDataOf(plot)->plot.drawCache);
          MakeHitCells(PlotDataOf(plot)->plot.drawCache);
          c = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
          c->recordBytes = c->context.rowRecords != nullptr ? GetHandleSize(c->context.rowRecords) : 0;
          // What the row steps remember between rows is forgotten here, so nothing from the last
          // pass is mistaken for this one. The level variables start at 0, which reads values as
          // plain numbers until a caller sets them.
          c->valuesSeen = nullptr;
          c->valuesCount = 0;
          c->rowCounter = 0;
          c->mappingStep = 0;
          c->patternKnown = 0;
          c->linkEntry = 0;
          c->xLevelVariable = c->yLevelVariable = 0;
          cache = c;
        }
      }
      if (*status != kOMDone && (d = PlotDataOf(plot)) != nullptr) d->plot.drawDone = 1;
    }
  }
  PlotDrawReferenceLines(plot, self);
  // Drawing the reference lines can move the cache's block, so the pointer is taken again before
  // it is handed out.
  if (cache != nullptr) cache = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
  return cache;
}

// Makes one line state per cell when the lines are separate, else a single one that joins all
// rows. The cell count is held to 1..32767: 0 cells give 1 state, 40000 give 32767, and
// RowPlotLineTo lets the entries beyond share the last.
OMStatus SetUpLines(Handle plot, RowPlotCache* cache) {
  const LinePlotData* d = plot != nullptr && GetHandleSize(plot) >= Size(sizeof(LinePlotData))
                              ? reinterpret_cast<const LinePlotData*>(*plot)
                              : nullptr;
  SInt16 count = 1;
  if (d != nullptr && d->separateLines) {
    GatherRequest request{};
    InnardGatherRequest(plot, &request);
    const UInt32 cells = GatherCellCount(&request);
    /* Without cells (a plot not gathered by rows) one line joins all. */
    count = SInt16(std::clamp<UInt32>(cells, 1, 32767));
  }
  // Cleared memory means valid is 0 in each state, so the first row of a line draws no segment.
  Handle h = NewHandleClear(Size(count) * Size(sizeof(LineState)));
  if (h == nullptr) return memFullErr;
  // The allocation may have moved the cache. Only this function's own copy of the pointer is
  // renewed; a caller must look its pointer up again afterwards.
  cache = RowPlotCacheOf(PlotDataOf(plot)->plot.drawCache);
  cache->lineStates = h;
  cache->lineCount = count;
  return kOMDone;
}

// These four steps differ only in the template they use and where its point comes from; the
// unnamed handle plays no part in them.
Boolean UniPointStep(UInt32 entry, Handle, Handle values, Handle cache) {
  return PointStep<UniPoint>(entry, values, cache);
}
Boolean UniLineStep(UInt32 entry, Handle, Handle values, Handle cache) {
  return LineStep<UniPoint>(entry, values, cache);
}
Boolean BiPointStep(UInt32 entry, Handle, Handle values, Handle cache) {
  return PointStep<BiPoint>(entry, values, cache);
}
Boolean BiLineStep(UInt32 entry, Handle, Handle values, Handle cache) {
  return LineStep<BiPoint>(entry, values, cache);
}

// The row step of the bar plot: a rectangle from the base line to the value, centred on the
// running number.
Boolean UniBarStep(UInt32 entry, Handle, Handle values, Handle cache) {
  RowPlotCache* c = StepCacheOf(cache);
  RowPoint p{};
  if (c == nullptr || !UniPoint(c, values, &p)) return true;
  const FillStyle style = RecordOf<FillStyle>(c, entry, DefaultFillStyle);
  // At least one pixel to either side, so a very narrow bar still shows. A width of 7 pixels
  // halves to 3.5 and rounds to 4; centred at 50 the bar then spans 46 to 54.
  const SInt16 half = std::max<SInt16>(1, FixRound(c->barWidth / 2));
  const SInt16 centre = FixRound(p.x), end = FixRound(p.y), base = FixRound(c->barBase);
  // A value below the base ends on the other side of it; ordering the two keeps the rectangle from
  // being inside out, which would count as empty.
  const SInt16 lo = std::min(end, base), hi = std::max(end, base);
  const bool exchanged = c->context.axesExchanged != 0;
  const Rect bar = exchanged ? Rect{SInt16(centre - half), lo, SInt16(centre + half), hi}
                             : Rect{lo, SInt16(centre - half), hi, SInt16(centre + half)};
  DrawBar(bar, style, exchanged);
  if ((c = StepCacheOf(cache)) == nullptr) return true;
  MarkHit(c, bar);
  Fixed h, v;
  ScreenOf(c, p.x, p.y, &h, &v);
  MarkerLabel(c, entry, h, v, values, true, p.value);
  return true;
}

/* ---- Changes ---- */

OMStatus HandleChanges(OMMessage* message, PlotFamily family, RoleRefreshProc roles) {
  const ObjectID self = message->target;
  Handle plot = message->data;
  Handle enquirer = OMArgs<OMChangeNoticeMessage>(message).enquirer;
  const PlotData* d = PlotDataOf(plot);
  // Leaves before the busy note is set, so nothing needs undoing. From here on the function runs
  // through to SetIdleNote.
  if (d == nullptr || !IsAChangeEnquirer(enquirer)) return kOMNotHandled;
  SetNoteStringFromResource(kPlotNotesList, kPlotBusyNote);
  const ObjectID parameters = d->innard.parameters, graph = d->innard.display;
  VarUsage usage = nullptr;
  if (d->innard.analysisDisplay != 0) {
    const DisplayItemRef spec{self, d->innard.itemType, d->innard.itemNumber};
    MapVarSpecToVarUsage(d->innard.analysisDisplay, 0, nullptr, &spec, &usage);
  }
  // Noted while the usage still exists; the loop below needs it to judge a disposed variable.
  const bool hasLegendVariable = usage != nullptr && CountUsage(usage, kPlotItemLegend) > 0;
  UInt32 due = 0;
  const UInt32 n = reinterpret_cast<const UInt32*>(*enquirer)[1];
  // The loop is held by both the count in the header and the number of notes the handle has room
  // for, so a count that is too large does not read past its end.
  const Size room = (GetHandleSize(enquirer) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  for (UInt32 i = 0; i < n && Size(i) < room; ++i) {
    // The note is copied, and the handle followed anew on each turn, because the calls made for a
    // note may move memory.
    const ChangeNote note = reinterpret_cast<const ChangeNote*>(*enquirer + kChangeEnquirerHeaderSize)[i];
    if (note.object == 0) continue;
    if (note.object == parameters) {
      ParameterChangeRecord record{};
      if (note.change != 0 && GetParameterChangeRecord(note.change, &record) == kOMDone)
        due |= PlotParameterRefreshKinds(record.key, family);
      continue;
    }
    // A variable this plot uses is judged by its role through the family's procedure. Notes on
    // other objects matter only in the two cases further down: an edited inclusion variable can
    // change which rows count, and with no legend variable a disposal refreshes the legend.
    const SInt16 index = usage != nullptr ? LocateVarInUsage(note.object, usage) : 0;
    if (index > 0) {
      VarUsageEntry e{};
      if (GetUsageEntry(usage, index, &e)) due |= roles(e.role, note.kind);
      continue;
    }
    if (note.kind == kChangeOtherEdit && OMIsMemberOf(note.object, kTInclusionVariableClass)) {
      due |= kRefreshAxes;
    } else if (note.kind == kChangeDisposed && !hasLegendVariable) {
      due |= kRefreshLegend;
    }
  }
  if (usage != nullptr) DisposeVarUsage(&usage);
  // Some parameter changes move the axes only when these take the plot's lines into account; that
  // can be decided only here, with the graph at hand.
  if ((due & kRefreshAxesIfLinesWiden) != 0 && GraphAxesIncludeLines(graph)) due |= kRefreshAxes;
  OMStatus status = kOMDone;
  // A plain redraw is left out when the axes or the legend are refreshed anyway. Labels alone do
  // not replace it, so both may happen.
  if ((due & kRefreshRedraw) != 0 && (due & (kRefreshAxes | kRefreshLegend)) == 0 && graph != 0)
    InvalItemInterior(graph);
  if ((due & (kRefreshAxes | kRefreshLegend | kRefreshLabels)) != 0) {
    // The change is announced once for all refreshes together. If it is refused, none of them runs
    // and the refusal is the status answered.
    status = OMImChanging(self, kChangeOtherEdit);
    if (status == kOMDone) {
      const Boolean idle = PlotViewIsIdle(plot);
      // Each refresh can move or replace the plot's record, so its handle is asked for again every
      // time. Idleness was read once before, so the three act alike.
      if (due & kRefreshAxes) PlotRefreshAxes(OMGetObjectData(self), self, idle);
      if (due & kRefreshLegend) PlotRefreshLegend(OMGetObjectData(self), idle);
      if (due & kRefreshLabels) PlotRefreshLabels(OMGetObjectData(self), idle);
    }
  }
  SetIdleNote();
  return status;
}

OMStatus CalculationSwitch(OMMessage* message) {
  const ObjectID self = message->target;
  const auto& m = OMArgs<PlotCalculationMessage>(message);
  const PlotData* d = PlotDataOf(message->data);
  if (d == nullptr) return kOMDone;
  // Only the plot with item number 1 deals with the owner, so a graph with several plots passes
  // the switch on once and not once for each.
  const bool first = m.first != 0 && d->innard.itemNumber == 1;
  const ObjectID owner = d->innard.item.owner;
  if (m.second != 0 && first) {
    if (owner != 0) SyncDisplayObject(owner);
    return kOMDone;
  }
  // A completely drawn plot has nothing left to bring up to date, so neither it nor its owner is
  // touched.
  if (d->plot.drawnCompletely == 1) return kOMDone;
  ViewItemInvalidate(self);
  if (first && owner != 0) OMForwardMessage(message, owner);
  return kOMDone;
}

}  // namespace nbrowplot

extern "C" {

// The checked way from handle to cache: nullptr for no handle, a purged block or one too small.
// The pointer is good only until memory moves, which is why the callers ask again after drawing or
// allocating.
RowPlotCache* RowPlotCacheOf(Handle cache) {
  return cache == nullptr || *cache == nullptr || GetHandleSize(cache) < Size(sizeof(RowPlotCache))
             ? nullptr
             : reinterpret_cast<RowPlotCache*>(*cache);
}

UInt8* LinePlotSeparateLines(ObjectID plot) {
  // The class is tested before the size, as the extra byte exists only in the records of these two
  // classes. The answer points into a relocatable block, so it should be used at once.
  if (!OMIsMemberOf(plot, kTUniLinePlotClass) && !OMIsMemberOf(plot, kTBiLinePlotClass)) return nullptr;
  Handle h = OMGetObjectData(plot);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(LinePlotData))) return nullptr;
  return &reinterpret_cast<LinePlotData*>(*h)->separateLines;
}

Boolean RowPlotLineTo(UInt32 entry, Fixed x, Fixed y, Handle, Handle cache) {
  RowPlotCache* c = nbrowplot::StepCacheOf(cache);
  if (c == nullptr || entry < 1 || c->lineStates == nullptr || c->lineCount < 1) return true;
  // Exchanged before anything is stored, so a LineState holds screen positions. LinkedPoint and
  // RowPlotFinishLines use them as they are.
  if (c->context.axesExchanged) std::swap(x, y);
  // With a single state, entries 1, 2 and 5 all come to k = 1 and form one line; with separate
  // lines entry 5 has its own state 5.
  const SInt32 k = std::min<SInt32>(SInt32(entry), c->lineCount);
  LineState* states = reinterpret_cast<LineState*>(*c->lineStates);
  LineState state = states[k - 1];
  if (state.valid) {
    // The style comes from the entry of the point before, not the new one. This shows when one
    // line runs through several entries: a segment from entry 1 to entry 2 looks like entry 1.
    const nbrowplot::LinkStyle link = nbrowplot::LinkStyleOf(c, UInt32(state.entry));
    Rect touched = kEmptyMarkerRect;
    const Rect area = c->context.plotArea;
    /* The segment to the new point, and the symbol of the point before. */
    const UInt8 drawn = nbrowplot::LinkedPoint(c, UInt32(state.entry), state.x, state.y, x, y, link, area, &touched);
    if ((c = nbrowplot::StepCacheOf(cache)) == nullptr) return true;
    if (drawn) nbrowplot::MarkHit(c, touched);
  }
  // The state is written last, after the old one has been used, and through a fresh pointer. A
  // first point does nothing else: it is noted here and waits for its successor.
  states = reinterpret_cast<LineState*>(*c->lineStates);
  states[k - 1] = LineState{1, x, y, SInt32(entry)};
  return true;
}

// Draws the symbol each line still owes. For rows A, B and C, A's symbol comes with segment AB and
// B's with BC, so C's is drawn here; a line of one row gets its only symbol here. It must run
// before EndRowPass releases the states.
void RowPlotFinishLines(Handle cache) {
  RowPlotCache* c = RowPlotCacheOf(cache);
  if (c == nullptr || c->lineStates == nullptr) return;
  for (SInt32 k = c->lineCount; k >= 1; --k) {
    const LineState state = reinterpret_cast<const LineState*>(*c->lineStates)[k - 1];
    if (!state.valid) continue;
    const Point p{FixRound(state.y), FixRound(state.x)};
    if (!PtInRect(p, &c->context.plotArea)) continue;
    const SymbolLineStyle style = nbrowplot::RecordOf<SymbolLineStyle>(c, UInt32(state.entry), DefaultSymbolLineStyle);
    Rect bounds = kEmptyMarkerRect;
    DrawPlotSymbol(state.x, state.y, 0, 0, &style.symbol, &bounds);
    // Drawing may move the cache, so it is looked up again before the next state is read from it.
    if ((c = RowPlotCacheOf(cache)) == nullptr) return;
    c->context.drawState = 1;
    nbrowplot::MarkHit(c, bounds);
  }
}

// Handles what the row plots have in common at their base: its own block in the stream, the
// release of per-pass memory when the task is removed, and the plot's extent. The record is made
// further down, so ReadBlock gets 0 as its allocation.
OMStatus TRowPlot(OMMessage* message) {
  using namespace nbrowplot;
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMFlatten: return WriteBlock(OMArgs<FlattenMessage>(message), kRowPlotBlockSize, nullptr);
    case kOMUnflatten: return ReadBlock(OMArgs<UnflattenMessage>(message), kRowPlotBlockSize, nullptr, 0);
    case kOMTaskRemoved: return EndRowPass(message);
    case kItemComputeExtent: return ComputeBounds(message);
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
