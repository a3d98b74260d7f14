/*
** Sheet geometry: layout, scroll range ends and bars, revealing cells,
** cell rectangles at the row limit, hit tests and the splits.
*/
#include <gtest/gtest.h>

#include "data_set.h"
#include "datasheet_draw.h"
#include "datasheet_geometry.h"
#include "platform/fixmath/fixmath.h"

namespace {

/* A 600 x 400 window, Geneva-like metrics: row height 15, header 16. */
SheetGeometry Sheet(SInt32 rows, std::vector<SInt16> widths, SInt16 horizontalSplit = 0, SInt16 verticalSplit = 0) {
  SheetGeometry g;
  ResetDataSetPanes(g);
  g.rowHeight = 15;
  g.headerHeight = 16;
  g.rowNumberWidth = 40;
  g.horizontalSplit = horizontalSplit;
  g.verticalSplit = verticalSplit;
  SetColumnWidths(g, widths);
  g.ranges[0].maximum = g.ranges[2].maximum = SInt32(widths.size());
  g.ranges[1].maximum = rows + 1;
  g.ranges[1].lastShown = 1;
  LayoutDataSetWindow(g, Rect{0, 0, 400, 600}, SheetChromeMetrics{});
  SetRangeExtents(g);
  return g;
}

SheetGeometry RowRange(SInt32 maximum, SInt16 extent) {
  SheetGeometry g = Sheet(maximum - 1, {70});
  g.ranges[1].extent = extent;
  g.ranges[1].firstShown = 1;
  g.ranges[1].firstHidden = 0;
  SettleRangeEnd(g, 2, -1);
  return g;
}

TEST(SheetLayout, UnsplitSheetShowsOnlyThePaneOfDataRows) {
  const SheetGeometry g = Sheet(10, {70, 70});
  EXPECT_TRUE(g.panes[1].shown);
  EXPECT_FALSE(g.panes[0].shown || g.panes[2].shown || g.panes[3].shown);
  EXPECT_EQ(g.ranges[2].extent, 0);
  EXPECT_EQ(g.ranges[3].extent, 0);
  const Rect off{-32000, -32000, -31999, -31999};
  EXPECT_TRUE(EqualRect(&g.ranges[2].bar, &off));
  EXPECT_TRUE(EqualRect(&g.ranges[3].bar, &off));
  const SheetPane& p = g.panes[1];
  EXPECT_EQ(p.cells.top, g.topBarHeight + 16);
  EXPECT_EQ(p.cells.left, 40);
  EXPECT_EQ(p.cells.right, 600 - 16);
  EXPECT_EQ(p.cells.bottom, 400 - 16);
  EXPECT_EQ(g.ranges[1].extent, p.cells.bottom - p.cells.top + 1);
}

TEST(SheetLayout, AutomaticTopBandIsFiveRowsAndTakesTheHeader) {
  SheetGeometry g = Sheet(10, {70, 70});
  g.topPaneAutomatic = 1;
  LayoutDataSetWindow(g, g.port, SheetChromeMetrics{});
  EXPECT_EQ(g.horizontalSplit, 5 * 15 + 1);
  EXPECT_TRUE(g.panes[0].shown && g.panes[0].hasColumnHeader);
  EXPECT_FALSE(g.panes[1].hasColumnHeader);
  EXPECT_EQ(g.panes[0].cells.bottom - g.panes[0].cells.top, 5 * 15 + 1 - 2);
  /* The panes of one column are 4 pixels apart around the split line. */
  const SInt16 sy = SInt16(16 + 76 + g.topBarHeight);
  EXPECT_EQ(g.panes[0].pane.bottom, sy - 2);
  EXPECT_EQ(g.panes[1].pane.top, sy + 2);
}

TEST(SheetScrolling, SettlingFindsTheLastShownRowAndItsCut) {
  SheetGeometry g = RowRange(1000, 301);
  /* 301 = 20 rows of 15 + 1 pixel of row 21. */
  EXPECT_EQ(g.ranges[1].lastShown, 21);
  EXPECT_EQ(g.ranges[1].lastCut, 14);
  g = RowRange(4, 301);
  EXPECT_EQ(g.ranges[1].lastShown, 4);
  EXPECT_EQ(g.ranges[1].lastCut, 0);
}

TEST(SheetScrolling, RevealingAFarRowCentresIt) {
  struct Case {
    SInt32 startFirst;
    SInt32 row;
    SInt32 first;
    SInt16 hidden;
  } cases[] = {{1, 500, 491, 8}, {900, 2, 1, 8}};
  for (const Case& c : cases) {
    SheetGeometry g = RowRange(1000, 301);
    g.ranges[1].firstShown = c.startFirst;
    SettleRangeEnd(g, 2, -1);
    bool cols = false, rows = false;
    RevealCellInPane(g, 2, 1, c.row, &cols, &rows);
    EXPECT_TRUE(rows);
    EXPECT_EQ(g.ranges[1].firstShown, c.first) << c.row;
    EXPECT_EQ(g.ranges[1].firstHidden, c.hidden) << c.row;
  }
}

TEST(SheetScrolling, ScrollBarSettingsFollowTheHiddenParts) {
  SheetGeometry g = RowRange(1000, 301);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).minimum, 0);
  g.ranges[1].firstHidden = 7;
  SettleRangeEnd(g, 2, -1);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).minimum, -1);
  /* A range with nothing before or after has a dead bar. */
  g = RowRange(3, 301);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).minimum, 0);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).maximum, 0);
  /* Far ranges are capped after 64-bit arithmetic, not wrapped. */
  g = RowRange(kMaxDataSetRows + 1, 301);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).maximum, 32767);
  g.ranges[1].firstShown = kMaxDataSetRows - 100;
  SettleRangeEnd(g, 2, -1);
  EXPECT_EQ(RangeScrollBarSetting(g, 2).minimum, -32767);
}

TEST(SheetScrolling, PartsScrollByTheirSteps) {
  SheetGeometry g = RowRange(1000, 301);
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartUpArrow, 0), 0); /* already at the start */
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartDownArrow, 0), 1);
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartPageDown, 0), 20);
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartThumb, 5), 3);
  const ScrollBarSetting bar = RangeScrollBarSetting(g, 2);
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartThumb, bar.maximum), 1000 - 21 + 1);
  /* Page down with 3 rows below the last shown one, which is cut. */
  g.ranges[1].firstShown = 977;
  SettleRangeEnd(g, 2, -1);
  ASSERT_EQ(g.ranges[1].lastShown, 997);
  ASSERT_NE(g.ranges[1].lastCut, 0);
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartPageDown, 0), 4);
  g.ranges[1].lastCut = 0;
  EXPECT_EQ(ScrollPartSteps(g, 2, kPartPageDown, 0), 3);
}

TEST(SheetScrolling, ScrollingMovesBothEndsAndAnswersThePixels) {
  SheetGeometry g = RowRange(1000, 301);
  EXPECT_EQ(ScrollRangeBy(g, 2, 3), 14 + 2 * 15); /* the cut row finishes, then two more */
  EXPECT_EQ(g.ranges[1].lastShown, 23);
  EXPECT_EQ(g.ranges[1].lastCut, 0);
  EXPECT_EQ(g.ranges[1].firstShown, 3);
  EXPECT_EQ(g.ranges[1].firstHidden, 14);
  EXPECT_EQ(ScrollRangeBy(g, 2, -100), 14 + 2 * 15);
  EXPECT_EQ(g.ranges[1].firstShown, 1);
  EXPECT_EQ(ScrollRangeBy(g, 2, -1), 0);
  /* Columns move by their own widths. */
  SheetGeometry c = Sheet(5, {50, 60, 70, 80, 90, 100, 110, 120, 130});
  ASSERT_GT(c.ranges[0].lastShown, 1);
  const SInt32 last = c.ranges[0].lastShown;
  const SInt16 cut = c.ranges[0].lastCut;
  EXPECT_EQ(ScrollRangeBy(c, 1, 2), cut + ColumnWidthFromEdges(c, last + 1));
  EXPECT_EQ(c.ranges[0].lastShown, last + 1);
}

TEST(SheetCells, FarRowsAreComputedIn64BitsBeforeClamping) {
  SheetGeometry g = RowRange(kMaxDataSetRows + 1, 301);
  /* Seen from the top, the last row is far below: clamped, not wrapped. */
  Rect r = DataSetCellRect(g, 2, 1, 1, kMaxDataSetRows);
  EXPECT_EQ(r.top, 32000 - 1 + g.panes[1].cells.top);
  bool cols = false, rows = false;
  RevealCellInPane(g, 2, 1, kMaxDataSetRows, &cols, &rows);
  EXPECT_EQ(g.ranges[1].lastShown, kMaxDataSetRows + 1);
  r = DataSetCellRect(g, 2, 1, 1, kMaxDataSetRows);
  EXPECT_GE(r.top, g.panes[1].cells.top - 1);
  EXPECT_LE(r.bottom, g.panes[1].cells.bottom);
  EXPECT_EQ(r.bottom - r.top, 16);
  /* And the first row, seen from the end, lies far above. */
  r = DataSetCellRect(g, 2, 1, 1, 1);
  EXPECT_LT(r.bottom, g.panes[1].cells.top);
  const Rect cell = PaneCellRect(g, 2, 1, kMaxDataSetRows);
  EXPECT_EQ(cell.bottom - cell.top, 16);
}

TEST(SheetCells, PointsMapToCellsAndEnds) {
  SheetGeometry g = Sheet(100, {50, 60});
  const SheetPane& p = g.panes[1];
  SInt32 c = 0, r = 0;
  PaneCellAtPoint(g, 2, Point{SInt16(p.cells.top + 16), SInt16(p.cells.left + 55)}, &c, &r);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  PaneCellAtPoint(g, 2, Point{SInt16(p.cells.top + 3), SInt16(p.cells.left + 200)}, &c, &r);
  EXPECT_EQ(c, kAfterLastItem);
  PaneCellAtPoint(g, 2, Point{SInt16(p.cells.top + 3), SInt16(p.rowNumbers.left + 3)}, &c, &r);
  EXPECT_EQ(c, 0);
  /* The last column asked past the end gives the last column's rectangle. */
  const Rect last = PaneCellRect(g, 2, kAfterLastItem, 1);
  const Rect two = PaneCellRect(g, 2, 2, 1);
  EXPECT_TRUE(EqualRect(&last, &two));
  EXPECT_EQ(two.left, p.cells.left + 50 - 1);
  EXPECT_EQ(two.right, p.cells.left + 110);
}

TEST(SheetCells, WholeColumnOfAnEmptySheetCoversTheHeader) {
  SheetGeometry g = Sheet(0, {50, 60});
  const Rect r = PaneSelectionRect(g, 2, 0, 1, 0, 1, true, false);
  EXPECT_EQ(r.top, g.panes[1].pane.top);
  EXPECT_EQ(r.bottom, g.panes[1].header.bottom - 2);
}

TEST(SheetCells, PanesAndRangesByNumber) {
  const SheetGeometry flat = Sheet(10, {50, 60});
  const SheetGeometry split = Sheet(10, {50, 60}, 76, 200);
  struct Case {
    const SheetGeometry* g;
    SInt16 pane;
    bool header;
  } headers[] = {{&flat, 2, true}, {&flat, 1, false}, {&split, 1, true}, {&split, 3, true}, {&split, 2, false},
                 {&split, 4, false}};
  for (const Case& c : headers) {
    EXPECT_EQ(PaneHasColumnHeader(*c.g, c.pane), c.header) << c.pane;
    /* The layout's own flag agrees wherever the pane is shown. */
    if (c.g->panes[c.pane - 1].shown) {
      EXPECT_EQ(c.g->panes[c.pane - 1].hasColumnHeader != 0, c.header) << c.pane;
    }
  }
  EXPECT_EQ(LeftPaneForRow(flat, 0), 2);
  EXPECT_EQ(LeftPaneForRow(split, 0), 1);
  EXPECT_EQ(LeftPaneForRow(flat, -9990), 1);
  EXPECT_EQ(LeftPaneForRow(split, 7), 2);
  for (SInt16 r = 1; r <= 4; ++r) EXPECT_EQ(RangeNumberOf(split, &split.ranges[r - 1]), r);
  const SheetRange stray{};
  EXPECT_EQ(RangeNumberOf(split, &stray), 0);
  EXPECT_EQ(RangeNumberOf(split, &flat.ranges[0]), 0);
  struct Accepts {
    SInt16 pane;
    SInt32 column, row;
    bool takes;
  } accepts[] = {{1, 1, -9990, true}, {3, 0, -1, true},  {1, 1, 0, false}, {2, 1, 0, true},
                 {4, 2, 5, true},     {2, 1, -1, false}, {2, -1, 3, false}};
  for (const Accepts& c : accepts) EXPECT_EQ(PaneAcceptsCell(c.pane, c.column, c.row), c.takes) << c.pane;
  SheetGeometry bad = flat;
  EXPECT_TRUE(PaneRangesValid(bad, 2));
  bad.ranges[1].firstShown = bad.ranges[1].maximum + 1;
  EXPECT_FALSE(PaneRangesValid(bad, 2));
  EXPECT_TRUE(PaneRangesValid(bad, 1));
  EXPECT_FALSE(PaneRangesValid(bad, 0));
  EXPECT_TRUE(IsInputRow(flat, 11));
  EXPECT_FALSE(IsInputRow(flat, 10));
}

TEST(SheetCells, HeaderCellsAreNarrowedAndCentredForACompactsDepth) {
  const SheetGeometry g = Sheet(10, {50, 60});
  const SheetPane& p = g.panes[1];
  const Rect cell = DataSetCellRect(g, 2, 2, 2, g.ranges[1].firstShown);
  const Rect header = HeaderCellRect(g, 2, 2);
  EXPECT_EQ(header.left, cell.left + 1);
  EXPECT_EQ(header.right, cell.right - 1);
  EXPECT_EQ(header.top, p.header.top);
  EXPECT_EQ(header.bottom, p.header.bottom - 1);
  FontInfo f{};
  f.ascent = 9;
  f.descent = 2;
  f.leading = 1;
  const SInt16 line = HeaderLineHeight(f);
  ASSERT_GT(line, 0);
  const Rect plain = HeaderCellRectForDepth(g, 2, 2, 0, f);
  EXPECT_EQ(plain.bottom - plain.top, line);
  EXPECT_EQ(plain.top, (header.bottom + header.top - line) / 2);
  const Rect deep = HeaderCellRectForDepth(g, 2, 2, 1, f);
  EXPECT_EQ(deep.top, (header.bottom - line + header.top - line) / 2);
  EXPECT_EQ(deep.left, header.left);
  /* A pane without a header strip has no header cell. */
  const SheetGeometry split = Sheet(10, {50, 60}, 76);
  const Rect none = HeaderCellRect(split, 2, 1);
  EXPECT_TRUE(EmptyRect(&none));
}

TEST(SheetCells, WholeRowOfAOneColumnSheetCoversTheRowNumbers) {
  const SheetGeometry g = Sheet(10, {50});
  const Rect r = DataSetRowSpanRect(g, 2, 3);
  EXPECT_EQ(r.left, g.panes[1].pane.left);
  EXPECT_EQ(r.right, g.panes[1].rowNumbers.right - 2);
  const Rect cell = DataSetCellRect(g, 2, 1, 1, 3);
  EXPECT_EQ(r.top, cell.top);
  const Rect column = DataSetColumnSpanRect(g, 2, 1);
  EXPECT_EQ(column.top, g.panes[1].pane.top);
  EXPECT_EQ(column.bottom, DataSetCellRect(g, 2, 1, 1, 10).bottom);
}

TEST(SheetCells, ThePaneIsGreyPastTheLastColumnAndBelowTheLastRow) {
  InitGraf(&qd.thePort);
  SheetGeometry g = Sheet(3, {50, 60});
  RgnHandle empty = NewRgn();
  EmptyPaneArea(g, 2, empty);
  const SheetPane& p = g.panes[1];
  const Rect last = PaneCellRect(g, 2, 2, g.ranges[1].lastShown);
  const Rect box = (*empty)->rgnBBox;
  EXPECT_EQ(box.left, p.rowNumbers.left) << "the rows' part starts at the row numbers";
  EXPECT_EQ(box.right, p.cells.right);
  EXPECT_EQ(box.bottom, p.cells.bottom);
  EXPECT_TRUE(PtInRgn(Point{SInt16(p.header.top + 1), SInt16(last.right + 2)}, empty)) << "right of the last column";
  EXPECT_FALSE(PtInRgn(Point{SInt16(p.cells.top + 2), SInt16(last.left + 2)}, empty));
  /* Neither end in view: nothing is grey. */
  SheetGeometry wide = Sheet(100, std::vector<SInt16>(40, 70));
  EmptyPaneArea(wide, 2, empty);
  EXPECT_TRUE(EmptyRgn(empty));
  DisposeRgn(empty);
}

TEST(SheetMetrics, ColumnWidthsFollowTheFontSize) {
  EXPECT_EQ(RescaledColumnWidth(90, 9, 12, 20, 60), 120);
  EXPECT_EQ(RescaledColumnWidth(0, 9, 12, 20, 60), 60);
  EXPECT_EQ(RescaledColumnWidth(30, 12, 9, 40, 60), 40);
  const FontInfo f{10, 3, 8, 1};
  EXPECT_EQ(RowHeightFor(f), 15);
  EXPECT_EQ(ColumnHeaderHeight(f, 0), 18);
  EXPECT_EQ(ColumnHeaderHeight(f, 2), 50);
}

TEST(SheetSplits, DraggedSplitsAreClamped) {
  const SheetGeometry g = Sheet(100, {70, 70, 70});
  struct Case {
    SInt32 asked;
    SInt16 horizontal;
  } horizontal[] = {{20, 32}, {10, 0}, {100, 100}};
  for (const Case& c : horizontal) EXPECT_EQ(ClampHorizontalSplit(g, c.asked), c.horizontal) << c.asked;
  const SInt32 h = g.content.bottom - g.content.top - g.headerHeight;
  EXPECT_EQ(ClampHorizontalSplit(g, h - 20), h - 32);
  EXPECT_EQ(ClampHorizontalSplit(g, h - 10), 0);
  EXPECT_EQ(ClampVerticalSplit(g, 30), 0);
  EXPECT_EQ(ClampVerticalSplit(g, 200), 200);
  const SInt32 w = g.content.right - g.content.left - g.rowNumberWidth;
  EXPECT_EQ(ClampVerticalSplit(g, w - 30), w - 40);
  EXPECT_EQ(ClampVerticalSplit(g, w - 10), 0);
}

TEST(SheetSplits, DoubleClickTogglesTheAutomaticTopBand) {
  SheetGeometry g = Sheet(100, {70});
  DoubleClickSplit(g, kSplitHorizontal);
  EXPECT_EQ(g.horizontalSplit, 76);
  EXPECT_EQ(g.topPaneAutomatic, 1);
  DoubleClickSplit(g, kSplitHorizontal);
  EXPECT_EQ(g.horizontalSplit, 0);
  EXPECT_EQ(g.topPaneAutomatic, 0);
}

TEST(SheetSplits, RescalingKeepsAutomaticBandsAndScalesDraggedOnes) {
  SheetGeometry g = Sheet(100, {70}, 76, 0);
  g.topPaneAutomatic = 1;
  RescaleSplits(g, FixRatio(2, 1), FixRatio(2, 1));
  EXPECT_EQ(g.horizontalSplit, 76);
  g.topPaneAutomatic = 0;
  g.horizontalSplit = 60;
  RescaleSplits(g, FixRatio(1, 1), FixRatio(3, 2));
  EXPECT_EQ(g.horizontalSplit, 90);
}

TEST(SheetSplits, RightBandStartsWhereTheLeftOneEnds) {
  /* Columns that all fit: both bands start at the same column. */
  SheetGeometry g = Sheet(10, {50, 50});
  g.verticalSplit = 200;
  ApplySplits(g, 0, SheetChromeMetrics{});
  EXPECT_TRUE(g.panes[3].shown);
  EXPECT_EQ(g.ranges[2].firstShown, g.ranges[0].firstShown);
  /* Many columns: the right band continues after the cut column. */
  SheetGeometry wide = Sheet(10, std::vector<SInt16>(30, 70));
  wide.verticalSplit = 150;
  ApplySplits(wide, 0, SheetChromeMetrics{});
  ASSERT_NE(wide.ranges[0].lastCut, 0);
  EXPECT_EQ(wide.ranges[2].firstShown, wide.ranges[0].lastShown);
  EXPECT_EQ(wide.ranges[2].firstHidden, 70 - wide.ranges[0].lastCut);
  /* Hit tests near the split line. */
  const SInt16 x = SInt16(wide.rowNumberWidth + wide.verticalSplit);
  EXPECT_EQ(SplitHitTest(wide, Point{200, SInt16(x + 2)}), kSplitVertical);
  EXPECT_EQ(SplitHitTest(wide, Point{200, SInt16(x + 3)}), kSplitNone);
}

}  // namespace
