/*
** The sheet of a data set window without its window: the panes, the four
** scroll ranges, the column edges and the splits, and the arithmetic that
** maps cells, pixels and scroll positions onto each other. The window
** (datasheet/) keeps one of these beside the data set's record and copies
** the stored range fields in and out around every use.
**
** Panes are numbered 1 top-left, 2 bottom-left, 3 top-right, 4
** bottom-right. Ranges 1 and 3 hold columns (left and right panes), 2 and 4
** rows (bottom and top panes). Every offset of a far row or column is
** computed in 64 bits and only then clamped to a rectangle side, so a sheet
** at the row limit (2^29 + 1 rows) still maps to the right pixels.
*/
#ifndef NB_INCLUDE_DATASHEET_GEOMETRY_H
#define NB_INCLUDE_DATASHEET_GEOMETRY_H

#include <vector>

#include "platform/types.h"
#include "platform/quickdraw/quickdraw.h"

/* Hit values: before the first and after the last visible item. */
enum : SInt32 { kBeforeFirstItem = -1001, kAfterLastItem = -1000 };

/* Pixel coordinates are clamped to this before they become Rect sides. */
constexpr SInt32 kSheetCoordinateLimit = 32000;
/* A scroll bar's minimum and maximum never pass this. */
constexpr SInt32 kScrollBarLimit = 32767;

/* Scroll bar parts (and the page keys, which act as parts 22 and 23). */
enum : SInt16 {
  kPartUpArrow = 20,
  kPartDownArrow = 21,
  kPartPageUp = 22,
  kPartPageDown = 23,
  kPartThumb = 129,
};

struct SheetPane {
  UInt8 shown = 0;
  UInt8 attributeRows = 0;
  UInt8 hasColumnHeader = 0;
  UInt8 hasRowNumbers = 0;
  Rect pane{};
  Rect header{};     /* column header strip */
  Rect rowNumbers{}; /* row-number strip */
  Rect cells{};
};

struct SheetRange {
  Rect bar{};
  SInt16 extent = 0;   /* visible pixels of the representative pane + 1 */
  SInt16 itemSize = 0; /* row height for a row range, 0 for columns */
  SInt32 firstShown = 1;
  SInt32 minimum = 1;
  SInt16 firstHidden = 0;
  SInt32 lastShown = 0;
  SInt32 maximum = 0;
  SInt16 lastCut = 0;
};

/* What the layout needs besides the sheet's own state. */
struct SheetChromeMetrics {
  SInt16 scrollBarWidth = 16;
  SInt16 comboHeight = 20;     /* height of the criteria pop-up control */
  SInt16 makeCompactWidth = 20;
  SInt16 splitCompactsWidth = 20;
  Boolean newerSystem = true;  /* 3 more pixels of top bar */
};

struct SheetGeometry {
  SInt16 headerHeight = 0;
  SInt16 rowNumberWidth = 0;
  SInt16 rowHeight = 0;
  SInt16 topBarHeight = 0;
  SInt16 scrollBarWidth = 16;
  SInt16 verticalSplit = 0;
  SInt16 horizontalSplit = 0;
  UInt8 topPaneAutomatic = 0;
  SInt16 activePane = 2;
  SInt32 columnCount = 0;
  Rect port{};
  Rect topBar{}, makeCompact{}, splitCompacts{}, criteriaPopUp{};
  Rect content{}, cornerBox{}, hintBox{}, browserButton{};
  Rect verticalHandle{}, horizontalHandle{};
  SheetPane panes[4];
  SheetRange ranges[4];
  /* edges[i] = sum of the widths of columns 1..i; edges[0] = 0. */
  std::vector<SInt64> edges{0};
};

/* ---- numbering ---- */
inline bool RangeIsColumnRange(SInt16 range) { return (range & 1) != 0; }
inline bool RangeIsTopRowRange(SInt16 range) { return range == 4; }
inline bool PaneIsBottomRow(SInt16 pane) { return pane == 2 || pane == 4; }
inline bool PaneIsTopRow(SInt16 pane) { return pane != 0 && !PaneIsBottomRow(pane); }
inline SInt16 PaneColumnRange(SInt16 pane) { return pane <= 2 ? 1 : 3; }
inline SInt16 PaneRowRange(SInt16 pane) { return (pane == 1 || pane == 3) ? 4 : 2; }
bool PaneUsesRange(SInt16 pane, SInt16 range);
SInt16 RangeRepresentativePane(SInt16 range);
SheetPane& PaneOf(SheetGeometry& g, SInt16 pane);
SheetRange& RangeOf(SheetGeometry& g, SInt16 range);
SInt16 RangeFirstPane(const SheetGeometry& g, SInt16 range);
SInt16 RangeLastPane(const SheetGeometry& g, SInt16 range);
/* The number (1-4) of a range held by the geometry; 0 for any other. */
SInt16 RangeNumberOf(const SheetGeometry& g, const SheetRange* range);
/* A bottom pane has the column header when the sheet is not split
   horizontally, a top pane when it is. */
bool PaneHasColumnHeader(const SheetGeometry& g, SInt16 pane);
/* The left pane that holds a row: 1 for attribute rows, 2 for data rows,
   and for row 0 (the header) pane 1 when it is shown. */
SInt16 LeftPaneForRow(const SheetGeometry& g, SInt32 row);
/* Top panes take attribute cells, bottom panes data cells. */
bool PaneAcceptsCell(SInt16 pane, SInt32 column, SInt32 row);
/* Both ranges of the pane have minimum <= first shown <= maximum. */
bool PaneRangesValid(const SheetGeometry& g, SInt16 pane);
/* The input row: at or past the maximum of the data row range. */
bool IsInputRow(const SheetGeometry& g, SInt32 row);

/* ---- initial state and layout ---- */
/* Both splits 0, active pane 2, pane 2 shown with header and row numbers,
   panes 1 and 3 attribute-row panes, every range at its initial values. */
void ResetDataSetPanes(SheetGeometry& g);
void SetColumnWidths(SheetGeometry& g, const std::vector<SInt16>& widths);
SInt64 ColumnWidthFromEdges(const SheetGeometry& g, SInt32 column);
void LayoutDataSetWindow(SheetGeometry& g, const Rect& port, const SheetChromeMetrics& m);
SInt16 RangeVisibleExtent(const SheetGeometry& g, SInt16 range);
/* Extent of every range, and its far end settled when it is shown. */
void SetRangeExtents(SheetGeometry& g);

/* ---- metrics ---- */
SInt16 ColumnHeaderHeight(const FontInfo& f, SInt16 compactDepth);
SInt16 HeaderLineHeight(const FontInfo& f);
SInt16 RowHeightFor(const FontInfo& f);
/* A column's width after the sheet's font size changes from oldSize to
   newSize (0 takes defaultWidth), never below minimum. */
SInt16 RescaledColumnWidth(SInt16 width, SInt16 oldSize, SInt16 newSize, SInt16 minimum, SInt16 defaultWidth);

/* ---- scrolling ---- */
SInt32 SettleRangeEnd(SheetGeometry& g, SInt16 range, SInt16 direction);
SInt32 AdvanceRangeEnd(SheetGeometry& g, SInt16 range, SInt16 direction, SInt64 count);
/* Moves the range by k items; answers the pixels the contents move (0:
   nothing moved). */
SInt32 ScrollRangeBy(SheetGeometry& g, SInt16 range, SInt64 k);
struct ScrollBarSetting {
  SInt16 minimum;
  SInt16 maximum;
};
ScrollBarSetting RangeScrollBarSetting(const SheetGeometry& g, SInt16 range);
void ThumbSteps(SInt16 value, SInt64* count, SInt16* direction);
/* The signed number of items a part of the range's bar scrolls by (thumb:
   the value the thumb was released at); 0 when nothing is to be done. */
SInt64 ScrollPartSteps(const SheetGeometry& g, SInt16 range, SInt16 part, SInt16 value);
void CentreRangeOn(SheetGeometry& g, SInt32 item, SInt16 range);
void RevealCellInPane(SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row, bool* columnsChanged,
                      bool* rowsChanged);
/* The one-step scroll that finishes a partly shown cell at either end. */
void ScrollOneStepToCell(SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row);
bool PaneCanShowCell(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row);

/* ---- cells and points ---- */
SInt16 ClampCoordinate(SInt64 value);
Rect PaneCellRect(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt32 row);
void PaneCellAtPoint(const SheetGeometry& g, SInt16 pane, Point pt, SInt32* column, SInt32* row);
/* The rectangle of a cell or compact span for redrawing (empty outside the
   pane's ranges); columns -1..-compactCount take spans. */
Rect DataSetCellRect(const SheetGeometry& g, SInt16 pane, SInt32 firstColumn, SInt32 lastColumn, SInt32 row);
/* A whole column down the pane (to the header strip's bottom - 2 in a sheet
   without rows), and a whole row across it. */
Rect DataSetColumnSpanRect(const SheetGeometry& g, SInt16 pane, SInt32 column);
Rect DataSetRowSpanRect(const SheetGeometry& g, SInt16 pane, SInt32 row);
/* A column's cell in the header strip, one pixel in on each side; with a
   depth, the one line left for the name under that many compact levels. */
Rect HeaderCellRect(const SheetGeometry& g, SInt16 pane, SInt32 column);
Rect HeaderCellRectForDepth(const SheetGeometry& g, SInt16 pane, SInt32 column, SInt16 depth, const FontInfo& f);
/* A sheet range {top, left, bottom, right} (rows 0 and 0: whole columns;
   columns 0 and 0: whole rows) in one pane. */
Rect PaneSelectionRect(const SheetGeometry& g, SInt16 pane, SInt32 top, SInt32 left, SInt32 bottom, SInt32 right,
                       bool noInset, bool clip);

/* ---- splits ---- */
enum : SInt16 { kSplitNone = 0, kSplitVertical = 1, kSplitHorizontal = 2, kSplitBoth = 3 };
SInt16 MinimumBandWidth(const SheetGeometry& g);
SInt16 SplitHitTest(const SheetGeometry& g, Point pt);
SInt16 ClampHorizontalSplit(const SheetGeometry& g, SInt32 split);
SInt16 ClampVerticalSplit(const SheetGeometry& g, SInt32 split);
/* The split a double click on the handle leaves (and the automatic flag). */
void DoubleClickSplit(SheetGeometry& g, SInt16 hit);
/* Makes a new split value take effect: shown flags, active pane, the right
   band's starting column, layout. */
void ApplySplits(SheetGeometry& g, SInt16 oldVertical, const SheetChromeMetrics& m);
void RescaleSplits(SheetGeometry& g, Fixed horizontalRatio, Fixed verticalRatio);

#endif
