/*
** Selecting in the sheet: hit tests, the click and drag that make a
** selection, automatic scrolling while dragging, the keyboard's moves of
** the active cell, and the highlight on screen.
**
** The highlight is an inversion of what the sheet drew, so it must be
** applied exactly once to every pixel: an update inverts the selection's
** region inside what it redraws, and a change of selection inverts only
** the difference between the old and the new region. While the mouse is
** tracked the ranges live in a local list and are handed to a fresh
** selection object when the button comes up, so one click is one change
** of selection for undo.
*/
#include <algorithm>
#include <new>

#include "data_access.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "datasheet_selection.h"
#include "om_classes.h"
#include "om_selections.h"
#include "app_shell.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/menus/menus.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "variables.h"

namespace {

/* The answer for a selection whose record cannot be tracked. */
constexpr OMStatus kInvalidSelectionRecord = 3;

bool IsHit(SInt32 item) { return item == kBeforeFirstItem || item == kAfterLastItem; }

// The input row lies one past the last data row, while the input column's number is the column
// count itself. With 20 rows and a column count of 5, the input row is 21, the input column is 5
// and the last data column is 4.
SInt32 InputRow(DataSetWindow* w) { return GetDataSetRowCount(w->dataSet) + 1; }
SInt32 InputColumn(DataSetWindow* w) { return GetDataSetColumnCount(w->dataSet); }

bool Highlighted(DataSetWindow* w) { return reinterpret_cast<WindowPeek>(w->port)->hilited != 0; }

/* Inverts what differs between two sets of ranges. */
void InvertDifference(DataSetWindow* w, const std::vector<CellRange>& before, const std::vector<CellRange>& after) {
  // An inactive window shows no inversion, so there is nothing to undo or add here.
  if (!Highlighted(w)) return;
  RgnHandle a = SelectionRegion(w, before), b = SelectionRegion(w, after);
  // The exclusive or leaves the pixels that belong to one of the two regions but not both. Growing
  // rows 2 to 4 into rows 2 to 6 inverts rows 5 and 6 and leaves the rest alone. Both regions are
  // computed from the present layout.
  XorRgn(a, b, a);
  SetPort(w->port);
  ClipRect(&w->port->portRect);
  InvertRgn(a);
  DisposeRgn(a);
  DisposeRgn(b);
}

/* Installs a fresh selection of these ranges (none: no selection). */
OMStatus InstallRanges(DataSetWindow* w, const std::vector<CellRange>& ranges) {
  if (ranges.empty()) return SetDataSetSelection(w->dataSet, 0);
  const ObjectID selection = OMNewObject(kTDataSelectionClass, OMGetObjectDocument(w->dataSet));
  if (selection == 0) return kOMNotHandled;
  OMStatus status = kOMDone;
  for (const CellRange& r : ranges) {
    if (status == kOMDone) status = SelectionAddRange(selection, &r);
  }
  if (status == kOMDone) status = SetDataSetSelection(w->dataSet, selection);
  // Until the data set accepts the object, it belongs to this function. A range that cannot be
  // added or a refused installation therefore disposes it here.
  if (status != kOMDone) {
    ObjectID doomed = selection;
    OMDisposeObject(&doomed);
  }
  return status;
}

bool IsEditor(ObjectID selection) { return selection != 0 && OMIsMemberOf(selection, kTEditCellClass); }

/* What the screen shows inverted: an editor draws its cell itself (and
   has it redrawn when it goes). */
std::vector<CellRange> ShownInverted(ObjectID selection) {
  // The empty list makes a later InvertDifference invert the whole of the new ranges, since
  // nothing of the editor's cell was inverted before.
  return IsEditor(selection) ? std::vector<CellRange>{} : SelectionRanges(selection);
}

/* The sheet under a new editor is drawn again with the editor over it,
   in place of the inverted cell. */
void RedrawUnderEditor(DataSetWindow* w, const std::vector<CellRange>& ranges) {
  // InvalRgn works in the current port's local coordinates, so the port is set first. The drawing
  // itself waits for the next update event.
  RgnHandle region = SelectionRegion(w, ranges);
  SetPort(w->port);
  InvalRgn(region);
  DisposeRgn(region);
}

/* Replaces what is selected, on screen and in the data set. */
OMStatus ChangeSelection(DataSetWindow* w, const std::vector<CellRange>& ranges) {
  // The old ranges have to be read before InstallRanges replaces the object that holds them. The
  // screen follows only when the installation succeeded, so a failure leaves the old highlight in
  // place.
  const std::vector<CellRange> before = ShownInverted(GetDataSetSelection(w->dataSet));
  const OMStatus status = InstallRanges(w, ranges);
  if (status == kOMDone) InvertDifference(w, before, ranges);
  return status;
}

// Row 0 as both top and bottom means the whole column, and WholeRows uses column 0 the same way.
// The test for an empty list is needed in these predicates because all_of answers true for no
// elements.
bool WholeColumns(const std::vector<CellRange>& rs) {
  return !rs.empty() && std::all_of(rs.begin(), rs.end(), [](const CellRange& r) { return r.top == 0 && r.bottom == 0; });
}
bool WholeRows(const std::vector<CellRange>& rs) {
  return !rs.empty() && std::all_of(rs.begin(), rs.end(), [](const CellRange& r) { return r.left == 0 && r.right == 0; });
}
// Attribute rows have negative numbers, data rows positive ones. Just the top is tested, which
// relies on a range never mixing the two kinds.
bool AttributeRanges(const std::vector<CellRange>& rs) {
  return !rs.empty() && std::all_of(rs.begin(), rs.end(), [](const CellRange& r) { return r.top < 0; });
}
bool InInputRow(DataSetWindow* w, const std::vector<CellRange>& rs) {
  const SInt32 input = InputRow(w);
  return !rs.empty() && std::all_of(rs.begin(), rs.end(), [&](const CellRange& r) { return r.top == input; });
}
bool InInputColumn(DataSetWindow* w, const std::vector<CellRange>& rs) {
  const SInt32 input = InputColumn(w);
  return !rs.empty() && std::all_of(rs.begin(), rs.end(), [&](const CellRange& r) { return r.left == input; });
}
// While a range is dragged its first corner is the anchor and may lie below or to the right of the
// other, so the corners are put in order before comparing.
bool Contains(const CellRange& r, SInt32 column, SInt32 row) {
  return column >= std::min(r.left, r.right) && column <= std::max(r.left, r.right) &&
         row >= std::min(r.top, r.bottom) && row <= std::max(r.top, r.bottom);
}

/* Whether a click at the cell may extend the present selection. */
bool MayExtend(DataSetWindow* w, const std::vector<CellRange>& rs, SInt32 column, SInt32 row) {
  // The rules keep a selection to one kind: whole columns, whole rows, attribute cells or data
  // cells, and inside or outside the input row and column. A click that would mix kinds makes
  // StartRange begin a new selection.
  if (rs.empty()) return true;
  const bool inRow = InInputRow(w, rs), inColumn = InInputColumn(w, rs);
  // The cell where the input row and input column meet stands alone and cannot be extended.
  if (inRow && inColumn) return false;
  // Equality of the two tests demands agreement in both directions: a selection in the input row
  // accepts clicks in that row alone, and one outside it accepts none there.
  const bool rowMatches = (row == InputRow(w)) == inRow;
  const bool columnMatches = (column == InputColumn(w)) == inColumn;
  if (WholeColumns(rs)) {
    // With whole columns selected, a click on an attribute row counts as a click on the column
    // itself when that column is already included. Otherwise the test below requires the header,
    // row 0.
    if (row < 0) {
      const bool included = std::any_of(rs.begin(), rs.end(), [&](const CellRange& r) { return Contains(r, column, 0); });
      if (included) return columnMatches;
    }
    return row == 0 && column >= 1 && columnMatches;
  }
  if (WholeRows(rs)) {
    if (column != 0 || row == 0) return false;
    // Whole attribute rows and whole data rows do not mix in one selection.
    if (AttributeRanges(rs) != (row < 0)) return false;
    return rowMatches;
  }
  if (column == 0 || row == 0) return false;
  if (AttributeRanges(rs)) {
    if (row > 0) return false;
  } else if (row < 0 || (column == InputColumn(w) && row == InputRow(w))) {
    return false;
  }
  return rowMatches && columnMatches;
}

/* Starts a range at the clicked cell; answers the tracked range (index
   + 1), 0 when the click leaves the selection as it is. */
size_t StartRange(DataSetWindow* w, std::vector<CellRange>& rs, SInt32 column, SInt32 row, bool shift, bool command) {
  // A plain click, or one that may not extend, drops all earlier ranges. The new range has its
  // anchor (top, left) and its moving corner (bottom, right) on the same cell.
  if (!MayExtend(w, rs, column, row) || rs.empty() || (!shift && !command)) {
    rs.assign(1, CellRange{row, column, row, column});
    return 1;
  }
  // Command adds a separate range. A cell that is already covered answers 0, which makes the
  // caller leave the selection untouched.
  if (command && !shift) {
    if (std::any_of(rs.begin(), rs.end(), [&](const CellRange& r) { return Contains(r, column, row); })) return 0;
    rs.push_back(CellRange{row, column, row, column});
    return rs.size();
  }
  // Shift reshapes one existing range: the last one, unless the clicked cell is a corner of
  // another. The search runs backwards, so the most recently added match wins.
  size_t tracked = rs.size();
  for (size_t i = rs.size(); i-- > 0;) {
    const CellRange& r = rs[i];
    if ((r.left == column || r.right == column) && (r.top == row || r.bottom == row)) {
      tracked = i + 1;
      break;
    }
  }
  CellRange& r = rs[tracked - 1];
  SInt32 anchorColumn, anchorRow;
  // A whole row keeps column 0 on both sides, and a whole column below keeps row 0, or extending
  // it would turn it into a block of cells.
  if (r.left == 0 && r.right == 0) {
    anchorColumn = column = 0;
  } else {
    // The edge far from the click becomes the anchor. For columns 3 to 6, a click at 8 anchors at
    // 3 and gives 3 to 8, while a click at 2 anchors at 6 and gives 6 back to 2.
    anchorColumn = std::min(r.left, r.right) < column ? std::min(r.left, r.right) : std::max(r.left, r.right);
  }
  if (r.top == 0 && r.bottom == 0) {
    anchorRow = row = 0;
  } else {
    anchorRow = std::min(r.top, r.bottom) < row ? std::min(r.top, r.bottom) : std::max(r.top, r.bottom);
  }
  // The clicked cell goes into bottom and right, the two fields that ExtendRange moves during the
  // drag.
  r = CellRange{anchorRow, anchorColumn, row, column};
  return tracked;
}

/* Automatic scrolling while dragging past a pane's edge: one item a step. */
bool AutoScroll(DataSetWindow* w, SInt32* column, SInt32* row, SInt16 pane, bool columns, bool rows) {
  // A true answer means the item now holds a real number within the range, even when the limit was
  // reached and nothing scrolled. ExtendRange can then use it as a corner.
  bool handled = false;
  auto step = [&](SInt16 range, SInt32* item, SInt32 low) {
    const SheetRange& r = w->g.ranges[range - 1];
    // A last item cut at the edge is itself the target; otherwise the target is the one after it.
    // With 12 shown last and uncut, the target is 13, or 12 without scrolling if the range ends
    // there. An item that fills the pane alone is excluded, as scrolling would move it away from
    // under the mouse.
    if (*item == kAfterLastItem || (*item == r.lastShown && r.lastCut > 0 && r.lastShown != r.firstShown)) {
      *item = r.lastShown + (r.lastCut > 0 ? 0 : 1);
      if (*item > r.maximum) {
        *item = r.maximum;
      } else {
        ScrollDataSetRange(w, range, 1);
      }
      handled = true;
    } else if (*item == kBeforeFirstItem || (*item == r.firstShown && r.firstHidden > 0)) {
      *item = r.firstShown - (r.firstHidden > 0 ? 0 : 1);
      // The low limit is 1 for columns, which keeps the drag off the row numbers at column 0, and
      // the range's own minimum for rows.
      if (*item >= low) {
        ScrollDataSetRange(w, range, -1);
      } else {
        *item = low;
      }
      handled = true;
    }
  };
  if (columns) step(PaneColumnRange(pane), column, 1);
  if (rows) step(PaneRowRange(pane), row, w->g.ranges[PaneRowRange(pane) - 1].minimum);
  return handled;
}

/* Keeps a dragged corner inside what the selection's kind allows. */
void ClampToKind(DataSetWindow* w, const std::vector<CellRange>& rs, SInt32* column, SInt32* row) {
  // A drag that starts among data cells stops short of the input row and column: with 20 data
  // rows, row 21 becomes 20. One that starts in the input row or column stays in it and stops
  // before the cell where the two meet.
  const SInt32 inputRow = InputRow(w), inputColumn = InputColumn(w);
  if (WholeColumns(rs)) *row = 0;
  if (WholeRows(rs)) *column = 0;
  const bool inRow = InInputRow(w, rs), inColumn = InInputColumn(w, rs), attributes = AttributeRanges(rs);
  if (inRow && inColumn) {
    *column = inputColumn;
    *row = inputRow;
  } else if (inColumn && !attributes) {
    *column = inputColumn;
    if (*row >= inputRow) *row = inputRow - 1;
  } else if (inRow) {
    *row = inputRow;
    if (*column >= inputColumn) *column = inputColumn - 1;
  } else if (!attributes) {
    if (*column >= inputColumn) *column = inputColumn - 1;
    if (*row >= inputRow) *row = inputRow - 1;
  }
}

/* One step of a drag; false ends the tracking. */
bool ExtendRange(DataSetWindow* w, std::vector<CellRange>& rs, size_t tracked, SInt16 pane) {
  // Negative column numbers stand for compacts, and their headers are not extended by dragging.
  if (std::all_of(rs.begin(), rs.end(), [](const CellRange& r) { return r.left < 0 && r.right < 0; })) return false;
  Point pt;
  GetMouse(&pt);
  SInt32 column = 0, row = 0;
  PaneCellAtPoint(w->g, pane, pt, &column, &row);
  // Reaching the header of a compact's member ends the tracking with the range as it was at the
  // last step.
  if (row == 0 && column >= 1) {
    const ObjectID v = GetDataSetColumnVariable(w->dataSet, column);
    if (v != 0 && ReturnVariablesCompact(v) != 0) return false;
  }
  CellRange& r = rs[tracked - 1];
  const bool wholeColumns = r.top == 0 && r.bottom == 0, wholeRows = r.left == 0 && r.right == 0;
  // The kind is enforced before scrolling, so a drag held inside its kind does not scroll towards
  // cells it may not take, and again afterwards, because AutoScroll may have put a new item in.
  if (!IsHit(column) && !IsHit(row)) ClampToKind(w, rs, &column, &row);
  // Over the row numbers or the header the position reads 0. For a range that is not a whole row
  // or column this counts as past the near edge, so that the pane scrolls back.
  if (!wholeRows && column == 0) column = kBeforeFirstItem;
  if (!wholeColumns && row == 0) row = kBeforeFirstItem;
  if (AutoScroll(w, &column, &row, pane, !wholeRows, !wholeColumns)) ClampToKind(w, rs, &column, &row);
  if (wholeRows) column = 0;
  if (wholeColumns) row = 0;
  if (IsHit(column) || IsHit(row)) return true;
  // The ranges are copied and the screen touched only when the corner really moved, since this
  // runs over and over while the button is down.
  if (rs[tracked - 1].right != column || rs[tracked - 1].bottom != row) {
    const std::vector<CellRange> before = rs;
    rs[tracked - 1].right = column;
    rs[tracked - 1].bottom = row;
    InvertDifference(w, before, rs);
  }
  return true;
}

// The item is the position before the move. Leaving the last shown item scrolls one step, or two
// when that item is itself cut and still has a part to bring in; going backwards works the same
// with the hidden part of the first item.
void ScrollRangeForMove(DataSetWindow* w, SInt16 range, bool forward, SInt32 item) {
  const SheetRange& r = w->g.ranges[range - 1];
  if (forward && item == r.lastShown) ScrollDataSetRange(w, range, r.lastCut > 0 ? 2 : 1);
  if (!forward && item == r.firstShown && item > r.minimum) ScrollDataSetRange(w, range, r.firstHidden > 0 ? -2 : -1);
}

/* A column header of a compact's member stands for the compact. */
SInt32 CompactColumnOf(DataSetWindow* w, SInt32 column, SInt32 row) {
  // Cells below the header keep their own column. The column is also kept when the variable is in
  // no compact or the compact has no column index.
  if (row != 0 || column < 1) return column;
  const ObjectID v = GetDataSetColumnVariable(w->dataSet, column);
  const ObjectID compact = v == 0 ? 0 : ReturnVariablesCompact(v);
  if (compact == 0) return column;
  const SInt32 k = GetColumnIndexFromId(w->dataSet, compact);
  return k != 0 ? k : column;
}

}  // namespace

void DataSetHitTest(DataSetWindow* w, Point pt, UInt32* part, SInt16* pane) {
  // The layout is refreshed first, so the rectangles tested match the window as it is now.
  RelayoutDataSetWindow(w);
  *part = kHitNothing;
  *pane = 0;
  if (PtInRect(pt, &w->g.cornerBox)) {
    *part = kHitCornerBox;
    *pane = w->g.panes[0].shown ? 1 : 2;
    return;
  }
  for (SInt16 i = 1; i <= 4; ++i) {
    const SheetPane& p = w->g.panes[i - 1];
    if (!p.shown || !PtInRect(pt, &p.pane)) continue;
    *pane = i;
    // A point inside the pane but in none of its three areas leaves the part at kHitNothing with
    // the pane set. TrackDataSelectionClick goes by the pane alone.
    if (PtInRect(pt, &p.header)) {
      *part = kHitHeader;
    } else if (PtInRect(pt, &p.rowNumbers)) {
      *part = kHitRowNumbers;
    } else if (PtInRect(pt, &p.cells)) {
      *part = kHitCells;
    }
    return;
  }
}

std::vector<CellRange> SelectionRanges(ObjectID selection) {
  std::vector<CellRange> out;
  SInt32 count = 0;
  Handle ranges = nullptr;
  if (selection == 0 || SelectionGetRanges(selection, &count, &ranges) != kOMDone || ranges == nullptr) return out;
  // The count is held to what the handle can contain: a count of 5 with room for 3 ranges yields
  // 3. A negative count yields an empty list.
  count = std::min<SInt32>(count, SInt32(GetHandleSize(ranges) / Size(sizeof(CellRange))));
  const auto* r = reinterpret_cast<const CellRange*>(*ranges);
  out.assign(r, r + std::max<SInt32>(count, 0));
  return out;
}

// The caller owns the region returned and must dispose it. A range visible in several panes adds a
// piece for each, and the union counts overlapping ranges once, so no pixel is inverted twice.
RgnHandle SelectionRegion(DataSetWindow* w, const std::vector<CellRange>& ranges) {
  RgnHandle region = NewRgn();
  RgnHandle piece = NewRgn();
  RelayoutDataSetWindow(w);
  for (SInt16 pane = 1; pane <= 4; ++pane) {
    const SheetPane& p = w->g.panes[pane - 1];
    if (!p.shown) continue;
    for (const CellRange& r : ranges) {
      const Rect rect = PaneSelectionRect(w->g, pane, r.top, r.left, r.bottom, r.right, true, true);
      if (EmptyRect(&rect)) continue;
      RectRgn(piece, &rect);
      UnionRgn(region, piece, region);
    }
  }
  DisposeRgn(piece);
  return region;
}

OMStatus SelectionHighlightRegion(ObjectID selection, RgnHandle result) {
  Boolean active = false;
  const OMStatus status = SelectionGetWindowActive(selection, &active);
  if (status != kOMDone) return status;
  if (result == nullptr) return kInvalidSelectionRecord;
  // The result is emptied before the remaining tests, so an inactive selection or one without a
  // window answers an empty region and success.
  SetEmptyRgn(result);
  DataSetWindow* w = FindDataSetWindow(SelectionGetOwner(selection));
  if (!active || w == nullptr || w->port == nullptr) return kOMDone;
  RgnHandle region = SelectionRegion(w, SelectionRanges(selection));
  CopyRgn(region, result);
  DisposeRgn(region);
  return kOMDone;
}

// Unlike InvertDifference this inverts the whole region and sets neither port nor clip. The caller
// must have both set to the part just redrawn; a second call over the same pixels would remove the
// highlight again.
void DrawSelectionHighlight(DataSetWindow* w) {
  const ObjectID selection = GetDataSetSelection(w->dataSet);
  if (IsEditor(selection)) {
    (void)OMSendSimpleMsg(selection, kSelectionUpdateInputWindow);
    return;
  }
  if (!Highlighted(w)) return;
  const std::vector<CellRange> ranges = SelectionRanges(selection);
  if (ranges.empty()) return;
  RgnHandle region = SelectionRegion(w, ranges);
  InvertRgn(region);
  DisposeRgn(region);
}

void ColumnHeaderPopUp(DataSetWindow* w, SInt16 pane, SInt32 column, SInt32 row) {
  const ObjectID v = GetDataSetColumnVariable(w->dataSet, column);
  SInt16 menuID = 0, item = 0;
  if (v == 0) return;
  GetAttributeMenu(v, row, &menuID, &item);
  MenuHandle menu = menuID == 0 ? nullptr : GetMenu(menuID);
  if (menu == nullptr) return;
  if (item == 0) item = 1;
  SetPort(w->port);
  InitCursor();
  const Rect cell = DataSetCellRect(w->g, pane, column, column, row);
  Point mouse;
  GetMouse(&mouse);
  Point corner;
  // The menu opens near the mouse, 4 pixels to its left and just below the cell's top edge. If the
  // mouse has already left the cell, the cell's top left corner is used.
  if (PtInRect(mouse, &cell)) {
    corner.v = SInt16(cell.top + 1);
    corner.h = SInt16(mouse.h - 4);
  } else {
    corner.v = cell.top;
    corner.h = cell.left;
  }
  LocalToGlobal(&corner);
  // The port is shared with the sheet's drawing, so its font and size are restored once the menu
  // closes.
  const SInt16 oldFont = w->port->txFont, oldSize = w->port->txSize;
  TextFont(w->font);
  TextSize(w->size);
  CalcMenuSize(menu);
  const SInt32 choice = PopUpMenuSelect(menu, corner.v, corner.h, item);
  TextFont(oldFont);
  TextSize(oldSize);
  // PopUpMenuSelect returns the menu's ID in the high word and the item in the low word; an item
  // of 0 means nothing was chosen.
  const SInt16 chosen = SInt16(choice & 0xFFFF);
  if (chosen == 0) return;
  AttributeChoices choices{};
  // The row selects the slot: kAttrTypeRow goes to index 0, the next row to index 1. The row must
  // therefore be an attribute row, which the click code checks with IsAttributePopUpRow.
  choices.rows[row - kAttrTypeRow] = AttributeChoice{UInt16(menuID), UInt16(chosen)};
  (void)ApplyAttributeChoices(w->dataSet, v, choices, true);
}

OMStatus ReplaceSelectionObject(DataSetWindow* w, ObjectID selection, ClassID kind, SInt16 pane) {
  if (selection != 0 && OMGetObjectClass(selection) == kind) return kOMDone;
  // The ranges are copied out before the old selection is taken from the data set. From that point
  // on, a failure leaves the data set without a selection, not with the old one.
  const std::vector<CellRange> ranges = SelectionRanges(selection);
  if (ranges.empty()) return kOMNotHandled;
  OMStatus status = SetDataSetSelection(w->dataSet, 0);
  if (status != kOMDone) return status;
  ObjectID made = OMNewObject(kind, OMGetObjectDocument(w->dataSet));
  if (made == 0) return kOMNotHandled;
  status = SetDataSetSelection(w->dataSet, made);
  if (status != kOMDone) {
    OMDisposeObject(&made);
    return status;
  }
  (void)SelectionSetPane(made, pane);
  // Here the object is already installed when its ranges arrive, the reverse of InstallRanges. A
  // failure therefore removes it through the data set instead of disposing it directly.
  for (const CellRange& r : ranges) {
    if (status == kOMDone) status = SelectionAddRange(made, &r);
  }
  if (status != kOMDone) (void)SetDataSetSelection(w->dataSet, 0);
  return status;
}

/* The editors' name for the same replacement. */
OMStatus ConvertDataSetSelection(DataSetWindow* w, ObjectID selection, ClassID kind, SInt16 pane) {
  return ReplaceSelectionObject(w, selection, kind, pane);
}

OMStatus BeginColumnNameEdit(DataSetWindow* w, ObjectID selection, SInt16 pane) {
  return ConvertDataSetSelection(w, selection, kTColumnNameEditClass, pane);
}

OMStatus BeginValueEdit(DataSetWindow* w, ObjectID selection, SInt16 pane) {
  return ConvertDataSetSelection(w, selection, kTEditDataCellClass, pane);
}

OMStatus MakePlainDataSelection(DataSetWindow* w, ObjectID selection, SInt16 pane) {
  return ConvertDataSetSelection(w, selection, kTDataSelectionClass, pane);
}

OMStatus TrackDataSelectionClick(DataSetWindow* w, ObjectID selection, const SheetClick& click) {
  UInt32 part = 0;
  SInt16 pane = 0;
  DataSetHitTest(w, click.where, &part, &pane);
  // A click outside all panes clears the selection. A click in a pane but on no cell does too,
  // through ChangeSelection, which also takes the highlight off the screen.
  if (pane == 0) return SetDataSetSelection(w->dataSet, 0);
  SInt32 column = 0, row = 0;
  PaneCellAtPoint(w->g, pane, click.where, &column, &row);
  if (IsHit(column) || IsHit(row)) return ChangeSelection(w, {});
  column = CompactColumnOf(w, column, row);
  SetPort(w->port);

  /* A second click on the header of the one selected column edits its
     name; the same click goes on to the new editor. */
  const std::vector<CellRange> held = SelectionRanges(selection);
  if (row == 0 && !OMIsMemberOf(selection, kTColumnNameEditClass) && held.size() == 1 && held[0].top == 0 && held[0].bottom == 0 && held[0].left == column &&
      held[0].right == column) {
    const OMStatus status = BeginColumnNameEdit(w, selection, pane);
    if (status == kOMDone) (void)PostEvent(mouseDown, 0);
    return status;
  }

  /* A partly shown clicked cell is brought fully into view first. */
  const SheetRange& cr = w->g.ranges[PaneColumnRange(pane) - 1];
  // A column that is also the first shown is left alone, since it is too wide to be brought wholly
  // into view.
  if (column >= 1 && column == cr.lastShown && cr.lastCut > 0 && column != cr.firstShown) {
    ScrollDataSetRange(w, PaneColumnRange(pane), 1);
  } else if (column >= 1 && column == cr.firstShown && cr.firstHidden > 0) {
    ScrollDataSetRange(w, PaneColumnRange(pane), -1);
  }
  const SheetRange& rr = w->g.ranges[PaneRowRange(pane) - 1];
  // Rows are tested against 0, not for being at least 1, because attribute rows in a top pane are
  // negative and may be cut as well.
  if (row != 0 && row == rr.lastShown && rr.lastCut > 0 && row != rr.firstShown) {
    ScrollDataSetRange(w, PaneRowRange(pane), 1);
  } else if (row != 0 && row == rr.firstShown && rr.firstHidden > 0) {
    ScrollDataSetRange(w, PaneRowRange(pane), -1);
  }

  // Pop-up rows are dealt with before any range is started, so choosing an attribute leaves the
  // selection as it is.
  if (PaneIsTopRow(pane) && column >= 1 && IsAttributePopUpRow(row)) {
    ColumnHeaderPopUp(w, pane, column, row);
    return kOMDone;
  }
  std::vector<CellRange> ranges = SelectionRanges(selection);
  // For an editor this list is empty while the working ranges still hold its cell. A shift-click
  // can so extend from the edited cell, and the whole new range gets inverted.
  const std::vector<CellRange> before = ShownInverted(selection);
  const size_t tracked = StartRange(w, ranges, column, row, click.shift, click.command);
  if (tracked == 0) return kOMDone;
  InvertDifference(w, before, ranges);
  while (StillDown()) {
    if (!ExtendRange(w, ranges, tracked, pane)) break;
  }
  // The anchor may lie after the moving corner, so the corners are ordered before they are stored:
  // a drag from row 9 up to row 4 is kept as top 4, bottom 9.
  CellRange& t = ranges[tracked - 1];
  t = CellRange{std::min(t.top, t.bottom), std::min(t.left, t.right), std::max(t.top, t.bottom),
                std::max(t.left, t.right)};
  /* The screen already shows the new ranges; only the objects change. */
  const OMStatus status = InstallRanges(w, ranges);
  if (status != kOMDone) return status;
  /* One data cell clicked in a bottom pane is edited in place. */
  const CellRange& one = ranges.front();
  if (ranges.size() == 1 && PaneIsBottomRow(pane) && one.top == one.bottom && one.left == one.right && one.top != 0 &&
      one.left != 0) {
    // The selection is asked for again because InstallRanges has just replaced the object this
    // click started with.
    const OMStatus made = BeginValueEdit(w, GetDataSetSelection(w->dataSet), pane);
    if (made == kOMDone) RedrawUnderEditor(w, ranges);
    return made;
  }
  return kOMDone;
}

// The header comes first because messages are sent by its address and the receiver reads the
// fields behind it.
struct EditorClickMessage {
  OMMessage header;
  const EventContext* event;
};
struct EditorPointMessage {
  OMMessage header;
  Point where;
  // The receiver sets this; it is sent as 0, so an editor that does not answer counts as not hit.
  UInt8 inside;
};

OMStatus SelectionClickInPane(DataSetWindow* w, const SheetClick& click, SInt16 pane) {
  // A pane number outside 1 to 4 leaves the active pane unchanged.
  if (pane >= 1 && pane <= 4) {
    w->g.activePane = pane;
    PushSheetState(w);
  }
  const ObjectID selection = GetDataSetSelection(w->dataSet);
  /* A click in an editor's text places the caret or selects in it. */
  if (IsEditor(selection)) {
    EditorPointMessage in{};
    in.header.target = selection;
    in.header.code = kDSelContainsPoint;
    in.where = click.where;
    if (OMSendMessage(&in.header) == kOMDone && in.inside != 0) {
      EventContext e{};
      e.local = click.where;
      e.shift = click.shift ? 1 : 0;
      e.command = click.command ? 1 : 0;
      e.doubleClick = click.doubleClick ? 1 : 0;
      EditorClickMessage m{};
      m.header.target = selection;
      m.header.code = kDSelTrackClickGuarded;
      m.event = &e;
      return OMSendMessage(&m.header);
    }
  }
  /* A plain selection tracks the click itself (it comes back through
     DataSelectionClick); with none, or with an editor's click outside its
     text, the sheet tracks it on the window's behalf. */
  if (selection != 0 && IsDataSelection(selection) && !IsEditor(selection)) {
    EventContext e{};
    e.window = w->port;
    e.object = w->dataSet;
    e.local = click.where;
    e.shift = click.shift ? 1 : 0;
    e.command = click.command ? 1 : 0;
    e.doubleClick = click.doubleClick ? 1 : 0;
    return SelectionTrackClick(selection, &e);
  }
  return TrackDataSelectionClick(w, selection, click);
}

OMStatus DataSelectionClick(OMMessage* m) {
  const EventContext* e = OMArgs<EditorClickMessage>(m).event;
  if (m->data == nullptr || e == nullptr || !IsDataSelection(m->target)) return kInvalidSelectionRecord;
  DataSetWindow* w = FindDataSetWindow(SelectionGetOwner(m->target));
  if (w == nullptr || w->port == nullptr) return kInvalidSelectionRecord;
  SheetClick click;
  click.where = e->local;
  click.shift = e->shift != 0;
  click.command = e->command != 0;
  click.doubleClick = e->doubleClick != 0;
  return TrackDataSelectionClick(w, m->target, click);
}

OMStatus DataSelectionClickGuarded(OMMessage* m) {
  /* Tracking keeps its ranges in growing lists; running out of memory ends
     the click with that status instead of leaving the dispatcher. */
  try {
    return DataSelectionClick(m);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OMStatus DataSelectionShowActiveCell(OMMessage* m) {
  if (m->data == nullptr || !IsDataSelection(m->target)) return kInvalidSelectionRecord;
  const ObjectID dataSet = SelectionGetOwner(m->target);
  DataSetWindow* w = FindDataSetWindow(dataSet);
  /* Without a sheet, or for a selection the sheet does not show, there is
     nothing to scroll. */
  if (w == nullptr || w->port == nullptr || GetDataSetSelection(dataSet) != m->target) return kOMDone;
  SInt32 column = 0, row = 0;
  SelectionFirstRange(dataSet, &column, &row);
  if (column == 0 && row == 0) return kOMDone;
  // The pane remembered by the selection wins when it is a valid number; otherwise the active pane
  // is scrolled. The pane used becomes the active one.
  const SInt16 kept = SelectionGetPane(m->target);
  const SInt16 pane = kept >= 1 && kept <= 4 ? kept : w->g.activePane;
  ScrollPaneToCell(w, pane, column, row);
  w->g.activePane = pane;
  return kOMDone;
}

void MoveActiveCell(DataSetWindow* w, SInt32 columnStep, SInt32 rowStep, SInt32* column, SInt32* row) {
  RelayoutDataSetWindow(w);
  const SInt16 pane = w->g.activePane;
  const SInt16 columnRange = PaneColumnRange(pane), rowRange = PaneRowRange(pane);
  const SheetRange& cr = w->g.ranges[columnRange - 1];
  const SheetRange& rr = w->g.ranges[rowRange - 1];
  // Column 0 with row 0 means there is no active cell yet, so the first move goes to cell 1, 1
  // whatever the step.
  if (*column == 0 && *row == 0) {
    *column = *row = 1;
    ScrollPaneToCell(w, pane, *column, *row);
    return;
  }
  // From a compact's header the move starts at its outer member, or CompactColumnOf would lead
  // back to the same compact. With members in columns 3 to 5, a step right goes from 5 to 6 and a
  // step left from 3 to 2.
  if (*row == 0 && *column < 0) {
    const ObjectID compact = GetDataSetColumnVariable(w->dataSet, *column);
    const ObjectID member = columnStep < 0 ? GetCompactsFirstMember(compact) : GetCompactsLastMember(compact);
    const SInt32 c = member == 0 ? 0 : GetColumnIndexFromId(w->dataSet, member);
    if (c > 0) *column = c;
  }
  // Two zero steps also take this branch: the cell stays and is just scrolled into view.
  const bool diagonal = (columnStep == 0 && rowStep == 0) || (columnStep > 0 && rowStep > 0);
  if (diagonal) {
    *column += columnStep;
    *row += rowStep;
  } else {
    const bool alongRows = columnStep == 0;
    const bool forward = (alongRows ? rowStep : columnStep) > 0;
    // These are references to the caller's column and row, so the assignments below change the
    // result directly.
    SInt32& moving = alongRows ? *row : *column;
    SInt32& other = alongRows ? *column : *row;
    const SheetRange& mr = alongRows ? rr : cr;
    const SheetRange& orr = alongRows ? cr : rr;
    const bool atLimit = forward ? moving == mr.maximum : moving == mr.minimum;
    const bool otherAtLimit = forward ? other == orr.maximum : other == orr.minimum;
    if (atLimit) {
      /* Tab at a row's end goes on at the next row's start; at the last
         cell of the sheet nothing moves. */
      if (*column != 0 && *row != 0 && !otherAtLimit) {
        // With columns 1 to 4, going forward from column 4 of row 2 gives column 1 of row 3, and
        // going back from there returns to column 4 of row 2. Steps along rows wrap into the
        // neighbouring column in the same way.
        moving = forward ? mr.minimum : mr.maximum;
        other += forward ? 1 : -1;
      }
    } else {
      // The old position is kept because ScrollRangeForMove compares it with the items at the
      // pane's edge.
      const SInt32 was = moving;
      *column += columnStep;
      *row += rowStep;
      ScrollRangeForMove(w, alongRows ? rowRange : columnRange, forward, was);
    }
  }
  *column = CompactColumnOf(w, *column, *row);
  ScrollPaneToCell(w, pane, *column, *row);
}

OMStatus MoveActiveCellOrSelect(DataSetWindow* w, SInt32 columnStep, SInt32 rowStep) {
  const std::vector<CellRange> ranges = SelectionRanges(GetDataSetSelection(w->dataSet));
  SInt32 column, row;
  if (ranges.empty()) {
    // Without a selection, a backward step starts at the input column or row and any other step at
    // 1.
    column = columnStep < 0 ? InputColumn(w) : 1;
    row = rowStep < 0 ? InputRow(w) : 1;
  } else {
    // The move starts from the first range's top left corner, and the other ranges are dropped by
    // the new selection.
    column = ranges.front().left;
    row = ranges.front().top;
    // A whole column stays a whole column: its row remains 0, so a vertical step has no effect.
    if (WholeColumns(ranges)) rowStep = 0;
    MoveActiveCell(w, columnStep, rowStep, &column, &row);
  }
  return ChangeSelection(w, {CellRange{row, column, row, column}});
}
