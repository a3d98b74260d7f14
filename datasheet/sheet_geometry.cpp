/*
** Sheet geometry: layout of the panes and bars from the window's port
** rectangle, the scroll ranges' ends and scroll bar settings, cell
** rectangles and hit tests, and the splits. Nothing here draws; the window
** and its drawing call these with the geometry current.
**
** Row arithmetic is closed-form (a row range may hold 2^29 + 1 rows);
** column arithmetic walks the edge table, which holds at most 32,766
** entries. Offsets are 64-bit until ClampCoordinate.
*/
#include "datasheet_geometry.h"

#include <algorithm>

#include "platform/fixmath/fixmath.h"

namespace {

// A place for the scroll bars of ranges that have no pane while the window is not split.
constexpr Rect kOffScreenBar{-32000, -32000, -31999, -31999};
constexpr SInt16 kMinimumBandHeight = 32;
// A dragged split that leaves a band lower than this is removed; between this and
// kMinimumBandHeight it is moved to the minimum.
constexpr SInt16 kSplitRemoveBelow = 16;
constexpr SInt16 kAutomaticRows = 5;
constexpr SInt16 kSplitHitDistance = 3;

SInt16 Clamp16(SInt64 v) { return SInt16(std::clamp<SInt64>(v, -32768, 32767)); }

// Columns have widths of their own, and one outside the table counts as 0. Rows share one size,
// held to at least 1 because callers divide by it.
SInt64 ItemSize(const SheetGeometry& g, SInt16 range, SInt32 item) {
  if (RangeIsColumnRange(range)) return ColumnWidthFromEdges(g, item);
  return std::max<SInt16>(g.ranges[range - 1].itemSize, 1);
}

Rect MakeRect(SInt64 top, SInt64 left, SInt64 bottom, SInt64 right) {
  return Rect{ClampCoordinate(top), ClampCoordinate(left), ClampCoordinate(bottom), ClampCoordinate(right)};
}

// Five rows and one more pixel: a row height of 16 gives 81.
SInt16 AutomaticSplit(const SheetGeometry& g) { return Clamp16(SInt64(g.rowHeight) * kAutomaticRows + 1); }

}  // namespace

// The numbering everything else relies on: pane 1 is top left, 2 bottom left, 3 top right and 4
// bottom right. Ranges 1 and 3 are the columns of the left and right panes; ranges 4 and 2 are the
// rows of the top and bottom panes. Two panes that share a range scroll together.
bool PaneUsesRange(SInt16 pane, SInt16 range) {
  switch (range) {
    case 1: return pane == 1 || pane == 2;
    case 3: return pane == 3 || pane == 4;
    case 4: return pane == 1 || pane == 3;
    case 2: return pane == 2 || pane == 4;
    default: return false;
  }
}

// Names the pane whose size stands for the range. Pane 2 is shown in every layout, pane 4 with any
// vertical split and pane 1 with any horizontal one, so the choice holds whether or not the other
// split exists.
SInt16 RangeRepresentativePane(SInt16 range) {
  switch (range) {
    case 3: return 4;
    case 4: return 1;
    default: return 2;
  }
}

// A number outside 1 to 4 goes to the nearest valid entry, so the index stays within the array.
SheetPane& PaneOf(SheetGeometry& g, SInt16 pane) { return g.panes[std::clamp<SInt16>(pane, 1, 4) - 1]; }
SheetRange& RangeOf(SheetGeometry& g, SInt16 range) { return g.ranges[std::clamp<SInt16>(range, 1, 4) - 1]; }

// For ranges 3 and 4 the answer may be a pane that is not shown when its split is absent; check
// shown before using it.
SInt16 RangeFirstPane(const SheetGeometry& g, SInt16 range) {
  switch (range) {
    case 1: return g.panes[0].shown ? 1 : 2;
    case 2: return 2;
    case 3: return g.panes[2].shown ? 3 : 4;
    default: return 1;
  }
}

SInt16 RangeLastPane(const SheetGeometry& g, SInt16 range) {
  switch (range) {
    case 1: return 2;
    case 2: return g.panes[3].shown ? 4 : 2;
    case 3: return 4;
    default: return g.panes[2].shown ? 3 : 1;
  }
}

// Compares addresses, so the pointer must be to an element of this geometry; a copy of a range
// gives 0.
SInt16 RangeNumberOf(const SheetGeometry& g, const SheetRange* range) {
  for (SInt16 i = 0; i < 4; ++i) {
    if (range == &g.ranges[i]) return SInt16(i + 1);
  }
  return 0;
}

// The header belongs to the topmost shown panes: the bottom row without a horizontal split, the
// top row with one.
bool PaneHasColumnHeader(const SheetGeometry& g, SInt16 pane) {
  return PaneIsBottomRow(pane) ? g.horizontalSplit <= 0 : g.horizontalSplit > 0;
}

// Negative rows are attributes and live in the top pane, positive ones in the bottom pane. Row 0,
// the header, goes to whichever is uppermost.
SInt16 LeftPaneForRow(const SheetGeometry& g, SInt32 row) {
  if (row < 0) return 1;
  if (row > 0) return 2;
  return g.panes[0].shown ? 1 : 2;
}

bool PaneAcceptsCell(SInt16 pane, SInt32 column, SInt32 row) {
  if (column < 0) return false;
  return PaneIsBottomRow(pane) ? row >= 0 : row < 0;
}

bool PaneRangesValid(const SheetGeometry& g, SInt16 pane) {
  if (pane < 1 || pane > 4) return false;
  for (SInt16 range : {PaneColumnRange(pane), PaneRowRange(pane)}) {
    const SheetRange& r = g.ranges[range - 1];
    if (r.firstShown < r.minimum || r.firstShown > r.maximum) return false;
  }
  return true;
}

// Range 2 ends with the input row, so its maximum is one past the last data row.
bool IsInputRow(const SheetGeometry& g, SInt32 row) { return row >= g.ranges[1].maximum; }

// Goes back to the unsplit window with pane 2 alone. The defaults are assigned first because they
// would wipe the flags and the attribute row limits set after them.
void ResetDataSetPanes(SheetGeometry& g) {
  g.verticalSplit = g.horizontalSplit = 0;
  g.activePane = 2;
  for (SheetPane& p : g.panes) p = SheetPane{};
  g.panes[1].shown = g.panes[1].hasColumnHeader = g.panes[1].hasRowNumbers = 1;
  g.panes[0].attributeRows = g.panes[2].attributeRows = 1;
  for (SheetRange& r : g.ranges) r = SheetRange{};
  g.ranges[3].firstShown = g.ranges[3].minimum = -10000;
  g.ranges[3].maximum = -9984;
}

// Columns count from 1 and edges[i] is the right edge of column i. Widths 60, 80 and 50 give 0,
// 60, 140, 190, so column 2 is 140 - 60 = 80 wide. The table has one entry more than there are
// columns.
void SetColumnWidths(SheetGeometry& g, const std::vector<SInt16>& widths) {
  g.columnCount = SInt32(widths.size());
  g.edges.assign(widths.size() + 1, 0);
  for (size_t i = 0; i < widths.size(); ++i) g.edges[i + 1] = g.edges[i] + widths[i];
}

// Columns outside the table have width 0, so sums over a range can run past its ends without a
// test.
SInt64 ColumnWidthFromEdges(const SheetGeometry& g, SInt32 column) {
  if (column < 1 || column > g.columnCount || size_t(column) >= g.edges.size()) return 0;
  return g.edges[size_t(column)] - g.edges[size_t(column) - 1];
}

// Columns below 1 give the left edge of the sheet and those past the table give its right edge.
static SInt64 EdgeAt(const SheetGeometry& g, SInt32 column) {
  if (column <= 0 || g.edges.empty()) return 0;
  return g.edges[std::min<size_t>(size_t(column), g.edges.size() - 1)];
}

// Places the bars, handles and panes from the port, the splits, the header height, row height and
// row number width, which must be set beforehand. The visible ends of the ranges are not worked
// out here: SetRangeExtents has to follow, as it does in ApplySplits.
void LayoutDataSetWindow(SheetGeometry& g, const Rect& port, const SheetChromeMetrics& m) {
  g.port = port;
  const SInt16 w = SInt16(port.right - port.left), h = SInt16(port.bottom - port.top);
  const SInt16 sb = m.scrollBarWidth;
  g.scrollBarWidth = sb;
  // A combo height of 20 gives 34, or 37 on the newer system.
  const SInt16 t = SInt16(m.comboHeight + 14 + (m.newerSystem ? 3 : 0));
  g.topBarHeight = t;
  // An automatic top pane follows the row height, so its split must be renewed before sy is taken
  // from it.
  if (g.topPaneAutomatic) g.horizontalSplit = AutomaticSplit(g);
  // sx and sy are the middle of the gaps between panes, which keep 2 pixels off on either side.
  // With a top bar of 34, a header of 20 and a split of 81, sy is 135: the top pane ends at 133
  // and the bottom one starts at 137.
  const SInt16 sy = SInt16(g.headerHeight + g.horizontalSplit + t);
  const SInt16 sx = SInt16(g.rowNumberWidth + g.verticalSplit);
  const bool splitV = g.verticalSplit > 0, splitH = g.horizontalSplit > 0;

  g.topBar = Rect{0, 0, t, w};
  g.makeCompact = Rect{6, 5, SInt16(t - 6), SInt16(5 + m.makeCompactWidth)};
  g.splitCompacts = Rect{6, SInt16(g.makeCompact.right + 10), SInt16(t - 6),
                         SInt16(g.makeCompact.right + 10 + m.splitCompactsWidth)};
  g.criteriaPopUp = Rect{SInt16((t - m.comboHeight) / 2), SInt16(g.splitCompacts.right + 10),
                         SInt16((t - m.comboHeight) / 2 + m.comboHeight), SInt16(g.splitCompacts.right + 190)};
  g.hintBox = g.browserButton = Rect{0, 0, 0, 0};
  g.content = Rect{t, 0, SInt16(h - sb), SInt16(w - sb)};
  g.cornerBox = Rect{t, 0, SInt16(t + g.headerHeight), g.rowNumberWidth};

  // Without a split the handle waits at the left end of the scroll bar, from -1 to 7; with one it
  // is centred on sx.
  g.verticalHandle.left = splitV ? SInt16(sx - 4) : -1;
  g.verticalHandle.right = SInt16(g.verticalHandle.left + 8);
  g.verticalHandle.top = SInt16(h - sb);
  g.verticalHandle.bottom = SInt16(h + 1);
  g.horizontalHandle.top = splitH ? SInt16(sy - (sb >> 1)) : SInt16(t - 1);
  g.horizontalHandle.bottom = SInt16(g.horizontalHandle.top + sb);
  g.horizontalHandle.left = SInt16(w - sb);
  g.horizontalHandle.right = SInt16(w + 1);

  SheetRange* r = g.ranges;
  // Bars and handles overlap by one pixel so that their borders share a line.
  r[0].bar = Rect{SInt16(h - sb), SInt16(g.verticalHandle.right - 1), SInt16(h + 1), SInt16(w - sb + 1)};
  // Range 3 takes over the space right of the handle, so it must copy the bar before range 1 is
  // given the space on the left.
  if (splitV) {
    r[2].bar = r[0].bar;
    r[0].bar = Rect{SInt16(h - sb), -1, SInt16(h + 1), SInt16(g.verticalHandle.left + 1)};
  } else {
    // An extent of 0 marks a range that no pane shows, and SetRangeExtents leaves its ends alone.
    r[2].bar = kOffScreenBar;
    r[2].extent = 0;
  }
  r[1].itemSize = g.rowHeight;
  r[1].bar = Rect{SInt16(g.horizontalHandle.bottom - 1), SInt16(w - sb), SInt16(h - sb + 1), SInt16(w + 1)};
  r[3].itemSize = g.rowHeight;
  if (splitH) {
    // The right-hand column is the same for both bars, so the copy keeps left and right and only
    // top and bottom are replaced.
    r[3].bar = r[1].bar;
    r[3].bar.top = SInt16(t - 1);
    r[3].bar.bottom = SInt16(g.horizontalHandle.top + 1);
  } else {
    r[3].bar = kOffScreenBar;
    r[3].extent = 0;
  }

  const Rect c = g.content;
  SheetPane& p2 = g.panes[1];
  p2.shown = 1;
  p2.hasRowNumbers = 1;
  p2.pane = c;
  if (splitV) p2.pane.right = SInt16(sx - 2);
  // Below a horizontal split the header has no height but still has a position, because the row
  // numbers and the cells are placed from its bottom edge.
  if (splitH) {
    p2.hasColumnHeader = 0;
    p2.pane.top = SInt16(sy + 2);
    p2.header = Rect{p2.pane.top, SInt16(p2.pane.left + g.rowNumberWidth), p2.pane.top, p2.pane.right};
  } else {
    p2.hasColumnHeader = 1;
    p2.header = Rect{p2.pane.top, SInt16(p2.pane.left + g.rowNumberWidth), SInt16(p2.pane.top + g.headerHeight),
                     p2.pane.right};
  }
  p2.rowNumbers = Rect{p2.header.bottom, p2.pane.left, p2.pane.bottom, SInt16(p2.pane.left + g.rowNumberWidth)};

  // A pane that is not shown keeps its old rectangles, so test shown before relying on them.
  SheetPane& p1 = g.panes[0];
  p1.shown = splitH ? 1 : 0;
  if (splitH) {
    p1.hasColumnHeader = p1.hasRowNumbers = 1;
    p1.pane = c;
    p1.pane.bottom = SInt16(sy - 2);
    if (splitV) p1.pane.right = SInt16(sx - 2);
    p1.header = Rect{p1.pane.top, SInt16(p1.pane.left + g.rowNumberWidth), SInt16(p1.pane.top + g.headerHeight),
                     p1.pane.right};
    p1.rowNumbers = Rect{p1.header.bottom, p1.pane.left, p1.pane.bottom, SInt16(p1.pane.left + g.rowNumberWidth)};
  }

  SheetPane& p4 = g.panes[3];
  p4.shown = splitV ? 1 : 0;
  if (splitV) {
    p4.hasRowNumbers = 0;
    p4.pane = c;
    p4.pane.left = SInt16(sx + 2);
    if (splitH) {
      p4.hasColumnHeader = 0;
      p4.pane.top = SInt16(sy + 2);
      p4.header = Rect{p4.pane.top, p4.pane.left, p4.pane.top, p4.pane.right};
    } else {
      p4.hasColumnHeader = 1;
      p4.header = Rect{p4.pane.top, p4.pane.left, SInt16(p4.pane.top + g.headerHeight), p4.pane.right};
    }
    // Right-hand panes have a row number strip of no width at their left edge, which lets the
    // cells be placed by the same rule as in the left panes.
    p4.rowNumbers = Rect{p4.header.bottom, p4.pane.left, p4.pane.bottom, p4.pane.left};
  }

  // The top right pane needs both splits.
  SheetPane& p3 = g.panes[2];
  p3.shown = (splitV && splitH) ? 1 : 0;
  if (p3.shown) {
    p3.hasColumnHeader = 1;
    p3.hasRowNumbers = 0;
    p3.pane = c;
    p3.pane.left = SInt16(sx + 2);
    p3.pane.bottom = SInt16(sy - 2);
    p3.header = Rect{p3.pane.top, p3.pane.left, SInt16(p3.pane.top + g.headerHeight), p3.pane.right};
    p3.rowNumbers = Rect{p3.header.bottom, p3.pane.left, p3.pane.bottom, p3.pane.left};
  }
  // The cells are what the strips leave over. This must come last, once each shown pane has its
  // header and row numbers.
  for (SheetPane& p : g.panes) p.cells = Rect{p.header.bottom, p.rowNumbers.right, p.pane.bottom, p.pane.right};
}

// One more than the visible pixels, so items that exactly fill the pane do not count as filling
// it: 200 pixels give 201, and twenty rows of 10 then bring in a 21st as the last shown. A hidden
// pane gives 0.
SInt16 RangeVisibleExtent(const SheetGeometry& g, SInt16 range) {
  const SheetPane& p = g.panes[RangeRepresentativePane(range) - 1];
  if (!p.shown) return 0;
  const SInt32 size = RangeIsColumnRange(range) ? p.cells.right - p.cells.left : p.cells.bottom - p.cells.top;
  return Clamp16(std::max<SInt32>(size, 0) + 1);
}

// Run after a layout. Each visible range keeps its first item and has its last one worked out
// again for the new size.
void SetRangeExtents(SheetGeometry& g) {
  for (SInt16 i = 1; i <= 4; ++i) {
    g.ranges[i - 1].extent = RangeVisibleExtent(g, i);
    if (g.ranges[i - 1].extent > 0) SettleRangeEnd(g, i, -1);
  }
}

// One line for each compact level and one for the name, plus 2. With ascent 9, descent 3 and no
// leading, depth 2 gives 14 * 3 + 2 = 44.
SInt16 ColumnHeaderHeight(const FontInfo& f, SInt16 compactDepth) {
  return Clamp16(SInt64(f.ascent + f.descent + f.leading + 2) * (compactDepth + 1) + 2);
}

// The spacing does not fall below one pixel, even for a font that reports a negative leading.
SInt16 HeaderLineHeight(const FontInfo& f) {
  return SInt16(f.ascent + f.descent + std::max<SInt16>(1, SInt16(f.leading + 1)));
}

// The added pixel holds the grid line at the bottom of the row.
SInt16 RowHeightFor(const FontInfo& f) { return SInt16(f.ascent + f.descent + f.leading + 1); }

// A stored width of 0 stands for the default, which is not scaled. Otherwise 60 at size 9 becomes
// 60 * 12 / 9 = 80 at size 12. The minimum applies in either case, and an old size of zero or less
// skips the scaling and so the division.
SInt16 RescaledColumnWidth(SInt16 width, SInt16 oldSize, SInt16 newSize, SInt16 minimum, SInt16 defaultWidth) {
  SInt64 w = width;
  if (width == 0) {
    w = defaultWidth;
  } else if (oldSize > 0) {
    w = SInt64(width) * newSize / oldSize;
  }
  return Clamp16(std::max<SInt64>(w, minimum));
}

// Keeps one end of the visible span and works out the other to fill the extent. A negative
// direction starts from firstShown and firstHidden and sets lastShown and lastCut; any other
// starts from the last item and sets the first. The result is the pixels left blank when the range
// runs out, or 0 when it fills, so the extent must be current.
SInt32 SettleRangeEnd(SheetGeometry& g, SInt16 range, SInt16 direction) {
  SheetRange& r = RangeOf(g, range);
  const SInt64 extent = r.extent;
  const bool columns = RangeIsColumnRange(range);
  if (direction < 0) {
    SInt64 item = r.firstShown;
    SInt64 acc = ItemSize(g, range, SInt32(item)) - r.firstHidden;
    if (!columns) {
      /* Rows: the number of further rows that fill the extent, at once. */
      const SInt64 size = ItemSize(g, range, 0);
      // Division rounded up. With extent 201, rows of 16 and 4 pixels hidden, acc is 12 and more
      // is (189 + 15) / 16 = 12; acc then reaches 204, so lastCut is 3.
      SInt64 more = acc >= extent ? 0 : (extent - acc + size - 1) / size;
      // Too few rows remain: stop at the maximum with nothing cut and report the gap.
      if (item + more > r.maximum) {
        more = std::max<SInt64>(SInt64(r.maximum) - item, 0);
        r.lastShown = SInt32(item + more);
        r.lastCut = 0;
        acc += more * size;
        return SInt32(std::max<SInt64>(extent - acc, 0));
      }
      acc += more * size;
      r.lastShown = SInt32(item + more);
      r.lastCut = Clamp16(acc - extent);
      return 0;
    }
    // Columns differ in width, so they are added one at a time. Testing the maximum before
    // stepping ends the loop even if the remaining widths are 0.
    for (;;) {
      if (acc >= extent) {
        r.lastShown = SInt32(item);
        r.lastCut = Clamp16(acc - extent);
        return 0;
      }
      if (item >= r.maximum) {
        r.lastShown = r.maximum;
        r.lastCut = 0;
        return SInt32(extent - acc);
      }
      ++item;
      acc += ItemSize(g, range, SInt32(item));
    }
  }
  // The same reckoning backwards from the last item, of which lastCut pixels are out of sight.
  SInt64 item = r.lastShown;
  SInt64 acc = ItemSize(g, range, SInt32(item)) - r.lastCut;
  if (!columns) {
    const SInt64 size = ItemSize(g, range, 0);
    SInt64 more = acc >= extent ? 0 : (extent - acc + size - 1) / size;
    if (item - more < r.minimum) {
      more = std::max<SInt64>(item - r.minimum, 0);
      r.firstShown = SInt32(item - more);
      r.firstHidden = 0;
      acc += more * size;
      return SInt32(std::max<SInt64>(extent - acc, 0));
    }
    acc += more * size;
    r.firstShown = SInt32(item - more);
    r.firstHidden = Clamp16(acc - extent);
    return 0;
  }
  for (;;) {
    if (acc >= extent) {
      r.firstShown = SInt32(item);
      r.firstHidden = Clamp16(acc - extent);
      return 0;
    }
    if (item <= r.minimum) {
      r.firstShown = r.minimum;
      r.firstHidden = 0;
      return SInt32(extent - acc);
    }
    --item;
    acc += ItemSize(g, range, SInt32(item));
  }
}

// Moves one end of the span by count items and returns the pixels brought into view. The other end
// is left stale until SettleRangeEnd runs, as in ScrollRangeBy.
SInt32 AdvanceRangeEnd(SheetGeometry& g, SInt16 range, SInt16 direction, SInt64 count) {
  SheetRange& r = RangeOf(g, range);
  SInt32& end = direction > 0 ? r.lastShown : r.firstShown;
  SInt16& hidden = direction > 0 ? r.lastCut : r.firstHidden;
  SInt64 pixels = 0;
  // Completing a partly hidden item uses up one step, so a count of 1 may just reveal the rest of
  // the item already at the end.
  if (hidden != 0) {
    pixels = hidden;
    --count;
    hidden = 0;
  }
  count = std::max<SInt64>(count, 0);
  const SInt64 from = end;
  SInt64 to = from + direction * count;
  // Taking the larger of maximum and from keeps an end that already lies past the limit from
  // moving backwards; the next line does the same for the minimum.
  if (direction > 0 && to > r.maximum) to = std::max<SInt64>(r.maximum, from);
  if (direction < 0 && to < r.minimum) to = std::min<SInt64>(r.minimum, from);
  count = direction > 0 ? to - from : from - to;
  end = SInt32(to);
  if (count > 0) {
    if (RangeIsColumnRange(range)) {
      // With edges 0, 60, 140, 190, moving the last column from 1 to 3 uncovers 190 - 60 = 130,
      // and moving the first from 3 back to 1 uncovers 140 - 0 = 140, the widths of columns 1 and
      // 2.
      pixels += direction > 0 ? EdgeAt(g, SInt32(to)) - EdgeAt(g, SInt32(from))
                              : EdgeAt(g, SInt32(from) - 1) - EdgeAt(g, SInt32(to) - 1);
    } else {
      pixels += count * ItemSize(g, range, 0);
    }
  }
  return SInt32(std::min<SInt64>(pixels, kScrollBarLimit));
}

// Positive k brings later items into view, negative k earlier ones. The leading end moves first
// and the trailing end is then settled from it. A result of 0 means the range was already at its
// limit.
SInt32 ScrollRangeBy(SheetGeometry& g, SInt16 range, SInt64 k) {
  if (k == 0) return 0;
  const SInt16 d = k > 0 ? 1 : -1;
  const SInt32 pixels = AdvanceRangeEnd(g, range, d, k > 0 ? k : -k);
  if (pixels == 0) return 0;
  SettleRangeEnd(g, range, d);
  return pixels;
}

// The bar's value 0 stands for the present position, with the minimum counting back and the
// maximum forward. Each item counts two, plus one for a partly hidden end: first item 4 of a range
// from 1, with some pixels hidden, gives a minimum of -(2 * 3 + 1) = -7.
ScrollBarSetting RangeScrollBarSetting(const SheetGeometry& g, SInt16 range) {
  const SheetRange& r = g.ranges[range - 1];
  const SInt64 before = 2 * (SInt64(r.firstShown) - r.minimum) + (r.firstHidden != 0 ? 1 : 0);
  const SInt64 after = 2 * (SInt64(r.maximum) - r.lastShown) + (r.lastCut != 0 ? 1 : 0);
  return ScrollBarSetting{SInt16(-std::clamp<SInt64>(before, 0, kScrollBarLimit)),
                          SInt16(std::clamp<SInt64>(after, 0, kScrollBarLimit))};
}

// Undoes that doubling, with an odd value rounded up: -7 becomes 4 steps back, one for the cut
// item and three whole ones, as AdvanceRangeEnd counts them.
void ThumbSteps(SInt16 value, SInt64* count, SInt16* direction) {
  *direction = value < 0 ? -1 : 1;
  const SInt64 magnitude = value < 0 ? -SInt64(value) : value;
  *count = magnitude / 2 + (magnitude & 1);
}

// Turns a click in a scroll bar into the signed count that ScrollRangeBy takes.
SInt64 ScrollPartSteps(const SheetGeometry& g, SInt16 range, SInt16 part, SInt16 value) {
  const SheetRange& r = g.ranges[range - 1];
  const ScrollBarSetting bar = RangeScrollBarSetting(g, range);
  SInt16 d = (part == kPartUpArrow || part == kPartPageUp) ? -1 : (part == kPartDownArrow || part == kPartPageDown) ? 1 : 0;
  if (part == 0) return 0;
  // With the bar at 0 and no room in the direction asked for there is nothing to scroll.
  if (value == 0 && (d == 0 || (d < 0 && bar.minimum == 0) || (d > 0 && bar.maximum == 0))) return 0;
  SInt64 count = 0;
  if (part == kPartUpArrow || part == kPartDownArrow) {
    count = 1;
  } else if (part == kPartPageUp || part == kPartPageDown) {
    // A page is one item less than the span from first to last, so the views before and after
    // overlap. Near a limit it shrinks to the items left, plus one if the end item is cut.
    count = SInt64(r.lastShown) - r.firstShown;
    if (d > 0 && r.lastShown + count > r.maximum) count = SInt64(r.maximum) - r.lastShown + (r.lastCut > 0 ? 1 : 0);
    if (d < 0 && r.firstShown - count < r.minimum) count = SInt64(r.firstShown) - r.minimum + (r.firstHidden > 0 ? 1 : 0);
    // When a single item fills the pane the difference is 0, and a page must still move.
    count = std::max<SInt64>(count, 1);
  } else if (part == kPartThumb) {
    // At either end of the bar the count comes from the range itself. The bar's limits are capped
    // at kScrollBarLimit, so in a long range the thumb's value alone could not reach the last
    // item.
    if (value == bar.minimum) {
      d = -1;
      count = SInt64(r.firstShown) - r.minimum + (r.firstHidden != 0 ? 1 : 0);
    } else if (value == bar.maximum) {
      d = 1;
      count = SInt64(r.maximum) - r.lastShown + (r.lastCut != 0 ? 1 : 0);
    } else {
      ThumbSteps(value, &count, &d);
    }
  } else {
    return 0;
  }
  return d * count;
}

// Puts the item in the middle of the span, then fills the rest of the extent. Any scroll position
// the range had is replaced.
void CentreRangeOn(SheetGeometry& g, SInt32 item, SInt16 range) {
  SheetRange& r = RangeOf(g, range);
  if (RangeIsColumnRange(range)) {
    // Half the spare room goes before the item. With extent 301 and an item 81 wide, half is 110;
    // earlier columns of 60 and 80 take it to 50 and then -30, so the span starts two columns back
    // with 30 pixels hidden.
    SInt64 half = (SInt64(r.extent) - ColumnWidthFromEdges(g, item)) >> 1;
    SInt32 c = item;
    while (half > 0 && c > r.minimum) {
      --c;
      half -= ColumnWidthFromEdges(g, c);
    }
    r.firstShown = c;
    r.firstHidden = half < 1 ? Clamp16(-half) : 0;
  } else {
    const SInt64 size = ItemSize(g, range, 0);
    const SInt64 half = std::max<SInt64>((SInt64(r.extent) - size) >> 1, 0);
    r.firstShown = SInt32(std::max<SInt64>(item - half / size, r.minimum));
    r.firstHidden = SInt16(half % size);
  }
  // If the item itself comes first it must show from its left or top edge.
  if (r.firstShown == item) r.firstHidden = 0;
  // Blank space after the last item means the centre lies too near the end, so the span is pinned
  // to the maximum and filled backwards instead.
  if (SettleRangeEnd(g, range, -1) > 0) {
    r.lastShown = r.maximum;
    r.lastCut = 0;
    SettleRangeEnd(g, range, 1);
  }
}

// An item out of view is centred, while one partly hidden at an end is only brought fully into
// view, with the opposite end settled to suit. The result tells whether the position changed.
static bool RevealInRange(SheetGeometry& g, SInt16 range, SInt32 item) {
  SheetRange& r = RangeOf(g, range);
  bool changed = false;
  if (item < r.firstShown || item > r.lastShown) {
    CentreRangeOn(g, item, range);
    changed = true;
  } else if (item == r.firstShown) {
    changed = r.firstHidden != 0;
    r.firstHidden = 0;
    SettleRangeEnd(g, range, -1);
  } else if (item == r.lastShown) {
    changed = r.lastCut != 0;
    r.lastCut = 0;
    SettleRangeEnd(g, range, 1);
  }
  return changed;
}

// Row 0 is the header, which does not scroll, so only the column is brought into view for it. Both
// flags are set in either case.
void RevealCellInPane(SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row, bool* columnsChanged,
                      bool* rowsChanged) {
  *columnsChanged = RevealInRange(g, PaneColumnRange(pane), column);
  *rowsChanged = row != 0 && RevealInRange(g, PaneRowRange(pane), row);
}

// Nudges by a single step, which AdvanceRangeEnd spends on revealing the rest of the cut item.
void ScrollOneStepToCell(SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row) {
  const SInt16 ranges[2] = {PaneColumnRange(pane), PaneRowRange(pane)};
  const SInt32 items[2] = {column, row};
  for (int i = 0; i < 2; ++i) {
    const SheetRange& r = g.ranges[ranges[i] - 1];
    // When one item is both first and last, completing its far end would push its start out of
    // view, so that case falls to the test for a hidden start.
    if (items[i] == r.lastShown && r.lastCut != 0 && r.lastShown != r.firstShown) {
      ScrollRangeBy(g, ranges[i], 1);
    } else if (items[i] == r.firstShown && r.firstHidden != 0) {
      ScrollRangeBy(g, ranges[i], -1);
    }
  }
}

// A partly hidden cell counts as shown. Columns of 0 or less pass the column test, and row 0
// depends on the pane having a header.
bool PaneCanShowCell(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row) {
  if (pane < 1 || pane > 4 || !g.panes[pane - 1].shown) return false;
  const SheetRange& c = g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& r = g.ranges[PaneRowRange(pane) - 1];
  if (column > 0 && (column < c.firstShown || column > c.lastShown)) return false;
  if (row == 0) return g.panes[pane - 1].hasColumnHeader != 0;
  return row >= r.firstShown && row <= r.lastShown;
}

// QuickDraw coordinates are 16-bit, so positions far off the screen are held at a symmetrical
// limit instead of wrapping round.
SInt16 ClampCoordinate(SInt64 value) {
  return SInt16(std::clamp<SInt64>(value, -kSheetCoordinateLimit, kSheetCoordinateLimit));
}

// The rectangle takes in the grid lines left of and above the cell. Items out of view are drawn in
// to just beyond the visible span, which keeps the coordinates small; use DataSetCellRect for
// their true place.
Rect PaneCellRect(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row) {
  const SheetPane& p = g.panes[pane - 1];
  const SheetRange& cr = g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& rr = g.ranges[PaneRowRange(pane) - 1];
  SInt64 left = 0, right = 100;
  if (column >= 0 || column == kBeforeFirstItem || column == kAfterLastItem) {
    SInt64 c = column;
    if (c > cr.lastShown || c == kAfterLastItem) c = std::min<SInt64>(SInt64(cr.lastShown) + 1, cr.maximum);
    if (c < cr.firstShown || c == kBeforeFirstItem) c = std::max<SInt64>(SInt64(cr.firstShown) - 1, cr.minimum);
    if (g.edges.size() > 1) {
      // With edges 0, 60, 140, 190, first column 2 and 10 pixels hidden, column 3 gets left 140 -
      // 60 - 10 - 1 = 69 and right 69 + 1 + 50 = 120, before the pane's offset.
      left = EdgeAt(g, SInt32(c) - 1) - EdgeAt(g, cr.firstShown - 1) - cr.firstHidden - 1;
      right = left + 1 + ColumnWidthFromEdges(g, SInt32(c));
    }
  }
  SInt64 top, bottom, dh, dv;
  // Row 0 is measured from the header strip and does not move with the rows.
  if (row == 0 && p.hasColumnHeader) {
    top = 0;
    bottom = rr.itemSize;
    dh = p.header.left;
    dv = p.header.top;
  } else {
    SInt64 r = row;
    if (r > rr.lastShown || r == kAfterLastItem) r = std::min<SInt64>(SInt64(rr.lastShown) + 1, rr.maximum);
    if (r < rr.firstShown || r == kBeforeFirstItem) r = std::max<SInt64>(SInt64(rr.firstShown) - 1, rr.minimum);
    // For first row 5, 4 pixels hidden and a row size of 16, row 7 has top 32 - 4 - 1 = 27 and
    // bottom 44.
    top = (r - rr.firstShown) * rr.itemSize - rr.firstHidden - 1;
    bottom = top + 1 + rr.itemSize;
    dh = p.cells.left;
    dv = p.cells.top;
  }
  return MakeRect(top + dv, left + dh, bottom + dv, right + dh);
}

// Column and row are judged separately. Each is 0 in its own strip, kBeforeFirstItem or
// kAfterLastItem outside the cells or past the last item, and otherwise the item's number.
void PaneCellAtPoint(const SheetGeometry& g, SInt16 pane, Point pt, SInt32* column, SInt32* row) {
  const SheetPane& p = g.panes[pane - 1];
  const SheetRange& cr = g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& rr = g.ranges[PaneRowRange(pane) - 1];
  if (PtInRect(pt, &p.rowNumbers)) {
    *column = 0;
  } else if (pt.h < p.cells.left) {
    *column = kBeforeFirstItem;
  } else if (pt.h >= p.cells.right) {
    *column = kAfterLastItem;
  } else {
    const SInt64 offset = pt.h - p.cells.left;
    // Starts left of the cells by the hidden part of the first column; after each addition, edge
    // is the right side of column c.
    SInt64 edge = -cr.firstHidden;
    SInt32 c = cr.firstShown;
    *column = kAfterLastItem;
    while (c <= cr.lastShown && c <= cr.maximum) {
      edge += ColumnWidthFromEdges(g, c);
      // The strict comparison gives a pixel on an edge to the next column and passes over columns
      // of no width.
      if (edge > offset) {
        *column = c;
        break;
      }
      ++c;
    }
  }
  if (PtInRect(pt, &p.header)) {
    *row = 0;
  } else if (pt.v < p.cells.top) {
    *row = kBeforeFirstItem;
  } else if (pt.v >= p.cells.bottom) {
    *row = kAfterLastItem;
  } else {
    const SInt64 size = std::max<SInt16>(rr.itemSize, 1);
    // Counts from the true top of the first row: 30 pixels down, with 4 hidden and rows of 16 from
    // row 5, gives 5 + 34 / 16 = 7.
    const SInt64 r = rr.firstShown + (SInt64(pt.v - p.cells.top) + rr.firstHidden) / size;
    *row = (r > rr.lastShown || r > rr.maximum) ? kAfterLastItem : SInt32(r);
  }
}

// Unlike PaneCellRect this gives the real position of cells scrolled out of view, up to the
// coordinate limit, and can span several columns. Row 0, column 0 or a cell outside the ranges
// gives an empty rectangle, which callers test for.
Rect DataSetCellRect(const SheetGeometry& g, SInt16 pane, SInt32 firstColumn, SInt32 lastColumn, SInt32 row) {
  const Rect empty{0, 0, 0, 0};
  if (pane < 1 || pane > 4 || firstColumn == 0 || row == 0) return empty;
  const SheetPane& p = g.panes[pane - 1];
  const SheetRange& cr = g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& rr = g.ranges[PaneRowRange(pane) - 1];
  if (firstColumn > 0 && (firstColumn < cr.minimum || lastColumn > cr.maximum)) return empty;
  if (row < rr.minimum || row > rr.maximum) return empty;
  const SInt64 left = EdgeAt(g, firstColumn - 1) - EdgeAt(g, cr.firstShown - 1) - cr.firstHidden;
  const SInt64 right = left + EdgeAt(g, lastColumn) - EdgeAt(g, firstColumn - 1);
  const SInt64 top = (SInt64(row) - rr.firstShown) * rr.itemSize - rr.firstHidden;
  const SInt64 bottom = top + rr.itemSize;
  Rect out{SInt16(ClampCoordinate(top) - 1), SInt16(ClampCoordinate(left) - 1), ClampCoordinate(bottom),
           ClampCoordinate(right)};
  OffsetRect(&out, p.cells.left, p.cells.top);
  return out;
}

// Reaches from the top of the pane to the last row before the input row, the range's maximum. When
// the input row is the only row, the span stops within the header.
Rect DataSetColumnSpanRect(const SheetGeometry& g, SInt16 pane, SInt32 column) {
  if (pane < 1 || pane > 4) return Rect{0, 0, 0, 0};
  const SheetPane& p = g.panes[pane - 1];
  const SInt32 last = g.ranges[PaneRowRange(pane) - 1].maximum;
  Rect r = DataSetCellRect(g, pane, column, column, last <= 1 ? 1 : last - 1);
  r.top = p.pane.top;
  if (last == 1) r.bottom = SInt16(p.header.bottom - 2);
  return r;
}

// The same for a row: from the pane's left side to the last column before the input column.
Rect DataSetRowSpanRect(const SheetGeometry& g, SInt16 pane, SInt32 row) {
  if (pane < 1 || pane > 4) return Rect{0, 0, 0, 0};
  const SheetPane& p = g.panes[pane - 1];
  const SInt32 last = g.columnCount;
  const SInt32 c = last <= 1 ? std::max<SInt32>(last, 1) : last - 1;
  Rect r = DataSetCellRect(g, pane, c, c, row);
  r.left = p.pane.left;
  if (last <= 1) r.right = SInt16(p.rowNumbers.right - 2);
  return r;
}

Rect HeaderCellRect(const SheetGeometry& g, SInt16 pane, SInt32 column) {
  Rect header{0, 0, 0, 0};
  if (pane < 1 || pane > 4) return header;
  const SheetPane& p = g.panes[pane - 1];
  // Any valid row serves here, since only left and right are kept; the first shown row is at hand.
  // Trimming a pixel on each side then leaves out the grid lines.
  Rect cell = DataSetCellRect(g, pane, column, column, g.ranges[PaneRowRange(pane) - 1].firstShown);
  cell.left += 1;
  cell.right -= 1;
  cell.top = p.header.top;
  cell.bottom = SInt16(p.header.bottom - 1);
  // A partly scrolled column is cut to the header strip, and one out of view gives an empty
  // rectangle.
  if (!SectRect(&cell, &p.header, &header)) header = Rect{0, 0, 0, 0};
  return header;
}

// Lifts the bottom by depth lines and centres one line in what is left. For a header cell from 50
// to 93 with a line of 13, depth 1 gives a bottom of 80, then a top of (80 + 50 - 13) / 2 = 58 and
// a bottom of 71.
Rect HeaderCellRectForDepth(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt16 depth, const FontInfo& f) {
  Rect r = HeaderCellRect(g, pane, column);
  if (EmptyRect(&r)) return r;
  const SInt16 line = HeaderLineHeight(f);
  r.bottom = SInt16(r.bottom - depth * line);
  r.top = SInt16((r.bottom + r.top - line) / 2);
  r.bottom = SInt16(r.top + line);
  return r;
}

// Rows top and bottom both 0 select whole columns, left and right both 0 select whole rows, and
// anything else is a block of cells. The corners may come in either order. The result is the union
// of the rectangles at the two ends.
Rect PaneSelectionRect(const SheetGeometry& g, SInt16 pane, SInt32 top, SInt32 left, SInt32 bottom, SInt32 right,
                       bool noInset, bool clip) {
  const Rect empty{0, 0, 0, 0};
  if (pane < 1 || pane > 4 || !g.panes[pane - 1].shown) return empty;
  const SheetPane& p = g.panes[pane - 1];
  Rect area = p.cells;
  // The inset leaves out the surrounding grid lines; it is dropped in the direction in which the
  // selection runs on through the header or the row numbers.
  SInt16 dh = 1, dv = 1;
  Rect a, b;
  if (top == 0 && bottom == 0) {
    if (!EmptyRect(&p.header)) UnionRect(&area, &p.header, &area);
    dv = 0;
    a = DataSetColumnSpanRect(g, pane, std::min(left, right));
    b = DataSetColumnSpanRect(g, pane, std::max(left, right));
  } else if (left == 0 && right == 0) {
    if (!EmptyRect(&p.rowNumbers)) UnionRect(&area, &p.rowNumbers, &area);
    dh = 0;
    a = DataSetRowSpanRect(g, pane, std::min(top, bottom));
    b = DataSetRowSpanRect(g, pane, std::max(top, bottom));
  } else {
    a = DataSetCellRect(g, pane, std::min(left, right), std::min(left, right), std::min(top, bottom));
    b = DataSetCellRect(g, pane, std::max(left, right), std::max(left, right), std::max(top, bottom));
  }
  Rect out;
  // An end that has no rectangle in this pane is ignored, so the other one alone gives the result.
  if (EmptyRect(&a)) {
    out = b;
  } else if (EmptyRect(&b)) {
    out = a;
  } else {
    UnionRect(&a, &b, &out);
  }
  if (EmptyRect(&out)) return empty;
  if (!noInset) InsetRect(&out, dh, dv);
  if (clip && !SectRect(&out, &area, &out)) return empty;
  return out;
}

SInt16 MinimumBandWidth(const SheetGeometry& g) { return std::max<SInt16>(40, SInt16(40 - g.rowNumberWidth)); }

// The handles are tried before the content. The result combines bits, so a point where both split
// lines cross reports both.
SInt16 SplitHitTest(const SheetGeometry& g, Point pt) {
  if (PtInRect(pt, &g.verticalHandle)) return kSplitVertical;
  if (PtInRect(pt, &g.horizontalHandle)) return kSplitHorizontal;
  if (!PtInRect(pt, &g.content)) return kSplitNone;
  // A distance below 3 accepts 2 pixels on either side of the middle, the width of the gap between
  // panes. The horizontal test needs no split, so the bottom edge of the header can be caught to
  // open one.
  const bool nearV = g.verticalSplit > 0 && std::abs(pt.h - (g.rowNumberWidth + g.verticalSplit)) < kSplitHitDistance;
  const bool nearH = std::abs(pt.v - (g.headerHeight + g.horizontalSplit + g.topBarHeight)) < kSplitHitDistance;
  return SInt16((nearV ? kSplitVertical : 0) | (nearH ? kSplitHorizontal : 0));
}

// With 200 pixels below the header, 10 becomes 0, 20 becomes 32, 175 becomes 168 and 190 becomes
// 0. A result of 0 means no split.
SInt16 ClampHorizontalSplit(const SheetGeometry& g, SInt32 split) {
  const SInt32 h = g.content.bottom - g.content.top - g.headerHeight;
  if (split < kMinimumBandHeight) split = split < kSplitRemoveBelow ? 0 : kMinimumBandHeight;
  if (split > 0 && h - split < kMinimumBandHeight) split = h - split < kSplitRemoveBelow ? 0 : h - kMinimumBandHeight;
  return SInt16(std::max<SInt32>(split, 0));
}

// A left band under the minimum closes the split at once, while on the right there is a snapping
// zone: with 400 pixels and a minimum of 40, 30 gives 0, 370 gives 360 and 385 gives 0.
SInt16 ClampVerticalSplit(const SheetGeometry& g, SInt32 split) {
  const SInt32 w = g.content.right - g.content.left - g.rowNumberWidth;
  const SInt32 m = MinimumBandWidth(g);
  if (split < m) split = 0;
  if (split > 0 && w - split < m) split = w - split < m / 2 ? 0 : w - m;
  return SInt16(std::max<SInt32>(split, 0));
}

// A horizontal split set by hand goes to the automatic height first, and a second double click
// removes it. Any other hit switches the vertical split between half the width and none. Only the
// split fields change, so the panes still need a new layout.
void DoubleClickSplit(SheetGeometry& g, SInt16 hit) {
  if (hit == kSplitHorizontal) {
    const SInt16 automatic = AutomaticSplit(g);
    if (!g.topPaneAutomatic || g.horizontalSplit != automatic) {
      g.topPaneAutomatic = 1;
      g.horizontalSplit = automatic;
    } else {
      g.topPaneAutomatic = 0;
      g.horizontalSplit = 0;
    }
    return;
  }
  const SInt16 half = SInt16((g.content.right - g.content.left - g.rowNumberWidth) / 2);
  g.verticalSplit = g.verticalSplit == half ? 0 : half;
}

// Brings the window into line with changed splits. oldVertical is the vertical split before the
// change; it tells a newly opened right side, whose position must be chosen, from one that only
// changed width.
void ApplySplits(SheetGeometry& g, SInt16 oldVertical, const SheetChromeMetrics& m) {
  // A split dragged to exactly the automatic height counts as automatic and will follow the row
  // height from then on.
  g.topPaneAutomatic = (g.horizontalSplit > 0 && g.horizontalSplit == AutomaticSplit(g)) ? 1 : 0;
  // The active pane may have gone with its split; pane 2 is there in every layout.
  if (g.activePane != 2 && !((g.activePane == 4 && g.verticalSplit > 0) || (g.activePane == 1 && g.horizontalSplit > 0) ||
                             (g.activePane == 3 && g.verticalSplit > 0 && g.horizontalSplit > 0))) {
    g.activePane = 2;
  }
  LayoutDataSetWindow(g, g.port, m);
  if (oldVertical == 0 && g.verticalSplit > 0) {
    SheetRange& left = g.ranges[0];
    SheetRange& right = g.ranges[2];
    // The left columns are settled at their new width first, because the right side is to carry on
    // where they stop.
    left.extent = RangeVisibleExtent(g, 1);
    const bool fills = SettleRangeEnd(g, 1, -1) == 0;
    right.minimum = left.minimum;
    right.maximum = left.maximum;
    if (fills && left.lastCut != 0) {
      // The split cuts through a column, so the right side shows the rest of it: with width 80 and
      // 30 pixels cut, the left shows 50 and the right starts with 50 hidden.
      right.firstShown = left.lastShown;
      right.firstHidden = SInt16(ColumnWidthFromEdges(g, left.lastShown) - left.lastCut);
    } else if (fills && left.lastShown != left.maximum) {
      right.firstShown = left.lastShown + 1;
      right.firstHidden = 0;
    } else {
      // The left side already reaches the last column, so nothing follows it and the right side
      // starts at the same place.
      right.firstShown = left.firstShown;
      right.minimum = left.minimum;
      right.firstHidden = left.firstHidden;
    }
  }
  SetRangeExtents(g);
}

// Scales the splits by 16.16 ratios, so a split of 120 at ratio 1.5 becomes 180. Unlike the
// clamping for a drag, this keeps a split open however small the space: a band too small gets the
// minimum, and the result is at least 1.
void RescaleSplits(SheetGeometry& g, Fixed horizontalRatio, Fixed verticalRatio) {
  const SInt32 m = MinimumBandWidth(g);
  if (g.verticalSplit > 0) {
    const SInt32 w = g.content.right - g.content.left - g.rowNumberWidth;
    SInt32 v = FixRound(FixMul(Fixed(g.verticalSplit) << 16, horizontalRatio));
    if (v < m) {
      v = m;
    } else if (w - v < m) {
      v = w - m;
    }
    g.verticalSplit = SInt16(std::max<SInt32>(v, 1));
  }
  // An automatic top pane is left out because LayoutDataSetWindow works out its height afresh.
  if (g.horizontalSplit > 0 && !g.topPaneAutomatic) {
    const SInt32 h = g.content.bottom - g.content.top - g.headerHeight;
    SInt32 v = FixRound(FixMul(Fixed(g.horizontalSplit) << 16, verticalRatio));
    if (v < kMinimumBandHeight) {
      v = kMinimumBandHeight;
    } else if (h - v < kMinimumBandHeight) {
      v = h - kMinimumBandHeight;
    }
    g.horizontalSplit = SInt16(std::max<SInt32>(v, 1));
  }
}
