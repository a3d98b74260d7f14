/*
** The data set window's scrolling, its events (activation, growing,
** zooming, keys, clicks and balloons) and its splits (see
** data_set_window_parts.h).
*/
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app_shell.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "data_sheet_hooks.h"
#include "datasheet/data_set_window_parts.h"
#include "datasheet_attributes.h"
#include "datasheet_commands.h"
#include "datasheet_draw.h"
#include "datasheet_naming.h"
#include "datasheet_selection.h"
#include "datasheet_window.h"
#include "dialog_hooks.h"
#include "draw_helpers.h"
#include "expressions.h"
#include "hints.h"
#include "layer_hooks.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/fixmath/fixmath.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "stored_finger.h"
#include "text_fitting.h"
#include "variables.h"
#include "view_front_target.h"
#include "window_class.h"
#include "window_layer.h"

using namespace nbdswin;

/* ---- scrolling ---- */

SInt32 ScrollDataSetRange(DataSetWindow* w, SInt16 range, SInt64 k) {
  if (k == 0) return 0;
  RelayoutDataSetWindow(w);
  // The direction is kept apart from the distance: d carries the sign of k, and pixels is
  // multiplied by it below to get the shift.
  const SInt16 d = k > 0 ? 1 : -1;
  const SInt32 pixels = ScrollRangeBy(w->g, range, k);
  // Nothing moved, so this returns before the port, the scroll bar or the update region is
  // touched.
  if (pixels == 0) return 0;
  UsePort(w);
  ClipRect(&w->port->portRect);
  UpdateRangeScrollBar(w, range);
  /* What was pending moves with the panes it belongs to. */
  RgnHandle pending = NewRgn();
  // Work on a copy, since the window's own update region is about to lose these areas and get them
  // back at their new places.
  CopyRgn(reinterpret_cast<WindowPeek>(w->port)->updateRgn, pending);
  if (!EmptyRgn(pending)) {
    /* Global to local: the update region is kept in screen coordinates. */
    Point corner{0, 0};
    LocalToGlobal(&corner);
    // With the port's origin at global h 100, v 50, the copy moves by -100 and -50, which makes it
    // local as ValidRgn and InvalRgn expect.
    OffsetRgn(pending, SInt16(-corner.h), SInt16(-corner.v));
    // Taken out before the scroll; otherwise the old place would stay pending along with the moved
    // one.
    ValidRgn(pending);
  }
  // Contents move against the scroll direction: 40 pixels forward gives a shift of -40. The
  // distance is capped at kMaxWindowExtent before it is narrowed to 16 bits.
  const SInt16 shift = SInt16(-std::min<SInt32>(pixels, kMaxWindowExtent) * d);
  RgnHandle uncovered = NewRgn();
  ScrollPanesOfRange(w, range, pixels, d, uncovered);
  InvalRgn(uncovered);
  // This runs after the pixels have been moved, so the erasing falls on the places where the stale
  // pixels ended up.
  if (!EmptyRgn(pending)) {
    RgnHandle part = NewRgn();
    for (SInt16 pane = 1; pane <= 4; ++pane) {
      const SheetPane& p = w->g.panes[pane - 1];
      if (!p.shown) continue;
      RectRgn(part, &p.pane);
      SectRgn(part, pending, part);
      // Cutting each pane's part out of pending means no later pane can move it again, and leaves
      // only what lies outside the shown panes.
      DiffRgn(pending, part, pending);
      if (PaneUsesRange(pane, range)) {
        OffsetRgn(part, RangeIsColumnRange(range) ? shift : 0, RangeIsColumnRange(range) ? 0 : shift);
      }
      InvalRgn(part);
      EraseRgn(part);
    }
    // What remains belongs to no shown pane, so it becomes pending again where it was.
    InvalRgn(pending);
    EraseRgn(pending);
    DisposeRgn(part);
  }
  DisposeRgn(uncovered);
  DisposeRgn(pending);
  DrawPendingArea(w);
  PushSheetState(w);
  return pixels;
}

// Moves the pixels of the panes along one range in a single ScrollRect call. The caller owns
// region, which receives the area the move uncovered: a column range scrolled forward by 24 pixels
// shifts the strip by -24 and leaves 24 columns of pixels at its right edge to redraw.
void ScrollPanesOfRange(DataSetWindow* w, SInt16 range, SInt32 pixels, SInt16 direction, RgnHandle region) {
  const SheetPane& first = w->g.panes[RangeFirstPane(w->g, range) - 1];
  const SheetPane& last = w->g.panes[RangeLastPane(w->g, range) - 1];
  Rect strip;
  // Starting at the header (for columns) or the row numbers (for rows) makes these labels travel
  // with their cells.
  const Rect& from = RangeIsColumnRange(range) ? first.header : first.rowNumbers;
  UnionRect(&from, &last.cells, &strip);
  const SInt16 shift = SInt16(-std::min<SInt32>(pixels, kMaxWindowExtent) * direction);
  PenNormal();
  ScrollRect(&strip, RangeIsColumnRange(range) ? shift : 0, RangeIsColumnRange(range) ? 0 : shift, region);
}

// Turns a scroll bar part into a signed number of steps, against a fresh layout, and passes them
// to ScrollDataSetRange. The keyboard reaches it through PageRange, which has no control value and
// passes 0.
void ScrollBarPart(DataSetWindow* w, SInt16 range, SInt16 part, SInt16 value) {
  RelayoutDataSetWindow(w);
  const SInt64 steps = ScrollPartSteps(w->g, range, part, value);
  if (steps != 0) ScrollDataSetRange(w, range, steps);
}

void PageRange(DataSetWindow* w, SInt16 range, SInt16 part) { ScrollBarPart(w, range, part, 0); }

// Brings a cell into view in one pane. The caller's port is saved first and put back on both ways
// out.
void ScrollPaneToCell(DataSetWindow* w, SInt16 pane, SInt32 column, SInt32 row) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  RelayoutDataSetWindow(w);
  UsePort(w);
  if (PaneCanShowCell(w->g, pane, column, row)) {
    ScrollOneStepToCell(w->g, pane, column, row);
    PushSheetState(w);
    SetPort(saved);
    return;
  }
  if (column == 0) column = w->g.ranges[PaneColumnRange(pane) - 1].minimum;
  if (row == 0 && column == 0) row = w->g.ranges[PaneRowRange(pane) - 1].minimum;
  bool columns = false, rows = false;
  // The two flags report which ranges moved; the other panes sharing such a range need redrawing
  // as well, while this pane is invalidated in either case.
  RevealCellInPane(w->g, pane, column, row, &columns, &rows);
  for (SInt16 i = 1; i <= 4; ++i) UpdateRangeScrollBar(w, i);
  ClipRect(&w->port->portRect);
  DrawControls(w->port);
  const SheetPane& p = w->g.panes[pane - 1];
  InvalRect(&p.pane);
  if (columns) InvalidatePanesUsing(w, PaneColumnRange(pane));
  if (rows) InvalidatePanesUsing(w, PaneRowRange(pane));
  PushSheetState(w);
  // Redraws at once, while the window's port is still set.
  DataSetUpdate(w);
  SetPort(saved);
}

namespace {

// Serves both as the action procedure that TrackControl calls repeatedly while the button is down
// and as a direct call after a thumb drag. It gets only the control, so the window comes from its
// owner and the range from its place in bars: index 0 is range 1.
void ScrollBarAction(ControlHandle control, SInt16 part) {
  DataSetWindow* w = DataSetWindowOf((*control)->contrlOwner);
  if (w == nullptr) return;
  for (SInt16 i = 0; i < 4; ++i) {
    if (w->bars[i] == control) ScrollBarPart(w, SInt16(i + 1), part, GetControlValue(control));
  }
}

}  // namespace

void TrackDataSetScrollBar(DataSetWindow* w, Point pt) {
  UsePort(w);
  ClipRect(&w->port->portRect);
  ControlHandle control = nullptr;
  const SInt16 part = FindControl(pt, w->port, &control);
  if (control == nullptr) return;
  // The thumb is tracked without an action, and its new value is read once after release. Other
  // parts scroll for as long as they are held.
  if (part == kPartThumb) {
    TrackControl(control, pt, nullptr);
    ScrollBarAction(control, kPartThumb);
  } else {
    TrackControl(control, pt, ScrollBarAction);
  }
}

/* ---- events ---- */

bool PointInScrollBar(const DataSetWindow* w, Point pt) {
  // Tests the bars' rectangles, not the controls. A point here may still find no control, in which
  // case TrackDataSetScrollBar returns without scrolling.
  for (const SheetRange& r : w->g.ranges) {
    if (PtInRect(pt, &r.bar)) return true;
  }
  return false;
}

void DataSetActivate(DataSetWindow* w, bool active) {
  UsePort(w);
  for (SInt16 i = 0; i < 4; ++i) {
    if (w->bars[i] == nullptr) continue;
    if (active) {
      ShowControl(w->bars[i]);
    } else {
      HiliteControl(w->bars[i], kHighlightNone);
    }
  }
  // Both the handle and the pointer it leads to must be non-null before the control is
  // highlighted.
  if (w->criteriaControl != nullptr && *w->criteriaControl != nullptr)
    HiliteControl(w->criteriaControl, active ? kHighlightAll : kHighlightNone);
  if (active) {
    for (SInt16 i = 1; i <= 4; ++i) UpdateRangeScrollBar(w, i);
    /* The menus follow the window that comes to the front: its commands
       (Close, Save, the Data menu) and the window list's check mark. */
    AdjustMenus();
    DisplayInformationalHintFromRes(kSheetHelpTexts, kSheetActiveHint);
  }
  DrawWindowChrome(w);
}

void DataSetGrow(DataSetWindow* w, Point pt) {
  // Rect fields run top, left, bottom, right, so the smallest height comes before the smallest
  // width, followed by the largest of each.
  const Rect limits{kMinimumSheetHeight, kMinimumSheetWidth, 32767, 32767};
  const SInt32 size = GrowWindow(w->port, pt, &limits);
  if (size == 0) return;
  // GrowWindow packs the height in the high word and the width in the low word: 300 high by 400
  // wide comes back as 300 * 65536 + 400. Zero means the size did not change.
  ResizeDataSetWindow(w, SInt16(size & 0xFFFF), SInt16(size >> 16));
}

// Must be called after the window has its new size, because the port is compared with the old size
// passed in. A width going from 400 to 600 gives a ratio of 1.5. The old sizes are raised to at
// least 1 so that neither ratio divides by zero.
void DataSetZoom(DataSetWindow* w, SInt16 oldWidth, SInt16 oldHeight) {
  const Rect p = PortRect(w);
  RescaleSplits(w->g, FixRatio(SInt16(p.right - p.left), std::max<SInt16>(oldWidth, 1)),
                FixRatio(SInt16(p.bottom - p.top), std::max<SInt16>(oldHeight, 1)));
  LayoutDataSetScrollBars(w);
  InvalRect(&w->port->portRect);
}

/* The data set preferences say what Enter does: move as Tab (0), move as
   Return (1), or stay itself and commit without moving (any other). */
static SInt16 EnterKeyAs() {
  constexpr SInt16 kEnterKey = 3, kTabKey = 9, kReturnKey = 13;
  // Starts zeroed, so if the call leaves enterMode alone, Enter acts as Tab.
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  switch (settings.enterMode) {
    case 0: return kTabKey;
    case 1: return kReturnKey;
    default: return kEnterKey;
  }
}

// Returns true for the keys it claims, even when the move itself fails, since those results are
// dropped. Other characters return false and change nothing but the layout.
bool DataSetKeyDown(DataSetWindow* w, SInt16 charCode, bool shift, bool command) {
  RelayoutDataSetWindow(w);
  const SInt16 pane = w->g.activePane;
  const SInt16 columns = PaneColumnRange(pane), rows = PaneRowRange(pane);
  const SheetRange& c = w->g.ranges[columns - 1];
  const SheetRange& r = w->g.ranges[rows - 1];
  enum : SInt16 {
    kHome = 1, kEnter = 3, kEnd = 4, kHelp = 5, kTab = 9, kPageUp = 11, kPageDown = 12, kReturn = 13,
    kLeft = 28, kRight = 29, kUp = 30, kDown = 31
  };
  // Translated before the switch, so Enter acting as Tab or Return also follows Shift. If it stays
  // Enter, it asks for a move of 0, 0.
  if (charCode == kEnter) charCode = EnterKeyAs();
  const SInt32 d = shift ? -1 : 1;
  switch (charCode) {
    // Command swaps the column end only: Home goes to the first row and Command-Home to that row's
    // last column, while Command-End goes to the last row's first column.
    case kHome: ScrollPaneToCell(w, pane, command ? c.maximum : c.minimum, r.minimum); return true;
    case kEnd: ScrollPaneToCell(w, pane, command ? c.minimum : c.maximum, r.maximum); return true;
    case kHelp: return true;
    case kTab: (void)MoveActiveCellOrSelect(w, d, 0); return true;
    case kReturn: (void)MoveActiveCellOrSelect(w, 0, d); return true;
    case kEnter: (void)MoveActiveCellOrSelect(w, 0, 0); return true;
    // Command turns paging from rows to columns.
    case kPageUp: PageRange(w, command ? columns : rows, kPartPageUp); return true;
    case kPageDown: PageRange(w, command ? columns : rows, kPartPageDown); return true;
    case kLeft:
    case kRight:
      if (!command) {
        (void)MoveActiveCellOrSelect(w, charCode == kLeft ? -d : d, 0);
      } else {
        PageRange(w, columns, charCode == kLeft ? kPartPageUp : kPartPageDown);
      }
      return true;
    case kUp:
    case kDown:
      if (!command) {
        (void)MoveActiveCellOrSelect(w, 0, charCode == kUp ? -d : d);
      } else {
        PageRange(w, rows, charCode == kUp ? kPartPageUp : kPartPageDown);
      }
      return true;
    default: return false;
  }
}

// Returns true when the click is used up here; a click on the cells, for instance, returns false.
// The tests run in order, so a point in both a split handle and a scroll bar goes to the split.
bool DataSetContentClick(DataSetWindow* w, Point pt, bool doubleClick) {
  RelayoutDataSetWindow(w);
  if (PtInRect(pt, &w->g.topBar)) return true;
  const SInt16 hit = SplitHitTest(w->g, pt);
  if (hit != kSplitNone) {
    TrackSplit(w, pt, hit, doubleClick);
    return true;
  }
  if (PointInScrollBar(w, pt)) {
    TrackDataSetScrollBar(w, pt);
    return true;
  }
  return PtInRect(pt, &w->g.cornerBox) != 0;
}

// Returns the help item under the point, or 0 with hot left untouched. The first match wins, so
// the order of the tests decides where areas overlap.
SInt16 DataSetBalloonItem(DataSetWindow* w, Point pt, Rect* hot) {
  RelayoutDataSetWindow(w);
  const SheetGeometry& g = w->g;
  // Sets hot only on a hit and gives 0 otherwise, which lets the tests below be chained with ||.
  auto in = [&](const Rect& r, SInt16 item) {
    if (!PtInRect(pt, &r)) return SInt16(0);
    *hot = r;
    return item;
  };
  SInt16 item = 0;
  if (PtInRect(pt, &g.topBar)) {
    if ((item = in(g.makeCompact, 1)) || (item = in(g.splitCompacts, 2)) || (item = in(g.criteriaPopUp, 3)) ||
        (item = in(g.browserButton, 4))) {
      return item;
    }
  }
  if ((item = in(g.verticalHandle, 16))) return item;
  if ((item = in(g.horizontalHandle, g.horizontalSplit > 0 ? 15 : 14))) return item;
  if ((item = in(g.hintBox, 19))) return item;
  for (SInt16 i = 0; i < 4; ++i) {
    if (w->bars[i] != nullptr && (item = in(g.ranges[i].bar, 18))) return item;
  }
  if ((item = in(g.cornerBox, 5))) return item;
  if ((item = in(GrowBoxRect(w), 17))) return item;
  for (SInt16 pane = 1; pane <= 4; ++pane) {
    const SheetPane& p = g.panes[pane - 1];
    if (!p.shown || !PtInRect(pt, &p.pane)) continue;
    // Below the header of a top pane lie the attribute rows. Each one before the statistics has
    // its own item, counted from 21, so the third gives 23; the statistics rows share 26.
    if (PaneIsTopRow(pane) && !PtInRect(pt, &p.header)) {
      SInt32 column = 0, row = 0;
      PaneCellAtPoint(g, pane, pt, &column, &row);
      if (row >= kFirstAttributeRow && row <= kLastAttributeRow) {
        const Rect cell = PaneCellRect(g, pane, column, row);
        *hot = Rect{cell.top, 0, cell.bottom, w->port->portRect.right};
        return row < kFirstStatisticsRow ? SInt16(21 + row - kFirstAttributeRow) : SInt16(26);
      }
    }
    if ((item = in(p.header, 6)) || (item = in(p.rowNumbers, 8)) || (item = in(p.cells, 10))) return item;
  }
  return 0;
}

/* ---- splits ---- */

void SetSplits(DataSetWindow* w, SInt32 vertical, SInt32 horizontal) {
  RelayoutDataSetWindow(w);
  const SInt16 oldVertical = w->g.verticalSplit, oldHorizontal = w->g.horizontalSplit;
  const SInt16 v = ClampVerticalSplit(w->g, vertical);
  const SInt16 h = ClampHorizontalSplit(w->g, horizontal);
  if (v == oldVertical && h == oldHorizontal) return;
  // True only when the horizontal split appears or disappears: 0 to 60 counts, 60 to 80 does not.
  const bool bandChanged = (oldHorizontal == 0) != (h == 0);
  // Done before either split is stored, so a failure leaves the geometry as it was.
  if (bandChanged && SetDataSetSelection(w->dataSet, 0) != kOMDone) return;
  w->g.verticalSplit = v;
  w->g.horizontalSplit = h;
  UsePort(w);
  ApplySplits(w->g, oldVertical, Chrome());
  // The layout depends on the metrics and the extents follow the layout, so the three calls keep
  // this order.
  if (bandChanged) {
    ReadMetrics(w);
    LayoutDataSetWindow(w->g, PortRect(w), Chrome());
    SetRangeExtents(w->g);
  }
  InvalRect(&w->port->portRect);
  LayoutDataSetScrollBars(w);
}

// Uses the geometry as it stands, without a relayout of its own; DataSetContentClick does one just
// before calling.
void TrackSplit(DataSetWindow* w, Point pt, SInt16 hit, bool doubleClick) {
  UsePort(w);
  ClipRect(&w->port->portRect);
  const SheetGeometry& g = w->g;
  if (doubleClick) {
    // The double click is worked out on a copy, so w->g is still unchanged if the selection call
    // fails.
    SheetGeometry probe = g;
    DoubleClickSplit(probe, hit == kSplitHorizontal ? kSplitHorizontal : kSplitVertical);
    // Must be read before the assignments below, because g refers to w->g itself.
    const SInt16 oldVertical = g.verticalSplit;
    const bool bandChanged = (g.horizontalSplit == 0) != (probe.horizontalSplit == 0);
    if (bandChanged && SetDataSetSelection(w->dataSet, 0) != kOMDone) return;
    w->g.verticalSplit = probe.verticalSplit;
    w->g.horizontalSplit = probe.horizontalSplit;
    ApplySplits(w->g, oldVertical, Chrome());
    w->g.topPaneAutomatic = probe.topPaneAutomatic;
    if (bandChanged) ReadMetrics(w);
    LayoutDataSetWindow(w->g, PortRect(w), Chrome());
    SetRangeExtents(w->g);
    InvalRect(&w->port->portRect);
    LayoutDataSetScrollBars(w);
    return;
  }
  const bool horizontal = hit == kSplitHorizontal;
  const Rect p = PortRect(w);
  Rect limit = g.content;
  if (horizontal) {
    limit.right = p.right;
  } else {
    limit.bottom = p.bottom;
  }
  // The pointer may stray 30 pixels beyond the limit before a release counts as outside and the
  // drag is dropped.
  Rect slop = limit;
  InsetRect(&slop, -30, -30);
  RgnHandle outline = NewRgn();
  const SInt16 at = horizontal ? SInt16(g.horizontalSplit > 0 ? g.horizontalSplit + g.headerHeight + g.topBarHeight - 2
                                                              : g.topBarHeight + 8)
                               : SInt16(g.verticalSplit > 0 ? g.rowNumberWidth + g.verticalSplit - 2 : 4);
  RgnHandle line = NewRgn();
  for (SInt16 k = 0; k < 2; ++k) {
    if (horizontal) {
      SetRectRgn(line, g.content.left, SInt16(at + 3 * k), p.right, SInt16(at + 3 * k + 1));
    } else {
      SetRectRgn(line, SInt16(at + 3 * k), g.content.top, SInt16(at + 3 * k + 1), p.bottom);
    }
    UnionRgn(outline, line, outline);
  }
  DisposeRgn(line);
  // The axis argument lets a horizontal split move only up and down (2) and a vertical one only
  // sideways (1).
  const SInt32 moved = DragGrayRgn(outline, pt, &limit, &slop, horizontal ? 2 : 1, nullptr);
  DisposeRgn(outline);
  if (moved == kDragReleasedOutside) return;
  // The high word is the vertical distance and the low word the horizontal one. Casting to 16 bits
  // restores the sign: a low word of 0xFFFB is -5.
  const SInt16 dv = SInt16(moved >> 16), dh = SInt16(moved & 0xFFFF);
  if (horizontal) {
    // An existing split moves by the distance dragged; a new one is measured from the release
    // point, less the header and top bar. Pressing at 30 and dragging 100 down, with a header of
    // 20 and a top bar of 24, asks for 86. SetSplits clamps the result.
    const SInt32 split = g.horizontalSplit > 0 ? g.horizontalSplit + dv : pt.v + dv - g.headerHeight - g.topBarHeight;
    SetSplits(w, g.verticalSplit, split);
  } else {
    const SInt32 split = g.verticalSplit > 0 ? g.verticalSplit + dh : pt.h + dh - g.rowNumberWidth;
    SetSplits(w, split, g.horizontalSplit);
  }
}
