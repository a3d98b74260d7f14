/*
** The window codes a data set passes to its sheet (409-431): the Edit
** commands, activation, update, grow, zoom, content clicks, keys, the cursor and balloon help.
** The data set answers what it keeps itself (the minimum size, 436) and
** passes every code its sheet does not handle to the window class; a data
** set without a window handles none here.
**
** The data set answers code 427 itself with the sheet's window, which it
** asks for by name (data_sheet_hooks.h): the window class finds every
** window through it, and the data set's own object data is its record, not
** a window.
*/
#include <algorithm>
#include <vector>

#include "app_shell.h"
#include "data_access.h"
#include "data_column.h"
#include "datasheet_naming.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/windows/windows.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "datasheet_editing.h"
#include "cell_editors_internal.h"
#include "datasheet_commands.h"
#include "datasheet_selection.h"
#include "datasheet_window.h"
#include "hints.h"
#include "layer_hooks.h"
#include "platform/cursors/cursors.h"
#include "platform/events/events.h"
#include "platform/resources/resource_manager.h"
#include "window_class.h"
#include "variables.h"
#include "window_transactions.h"

namespace {

enum : SInt16 {
  kColumnResizeCursor = 256,
  kCellCursor = 257,
  kInsertColumnCursor = 262,
  kPopUpRowCursor = 265,
  kInsertRowsCursor = 268,
};
constexpr SInt16 kBoundaryLeft = 3, kBoundaryRight = 1;
constexpr SInt16 kRowBoundaryAbove = 2, kRowBoundaryBelow = 1;
constexpr SInt32 kMaxInsertColumns = 32765;
constexpr UInt8 kSwitchInclusion = 2;

bool CarriesEventContext(SInt32 code) {
  switch (code) {
    case kWinActivate:
    case kWinGrow:
    case kWinClick:
    case kWinKey:
    case kWinAdjustCursor:
    case kWinPointHelp: return true;
    default: return false;
  }
}

const EventContext* Context(OMMessage* m) {
  return static_cast<const EventContext*>(OMArgs<WinEventMessage>(m).context);
}

void UseCursor(SInt16 id) {
  CursHandle c = GetCursor(id);
  if (c != nullptr && *c != nullptr) {
    SetCursor(*c);
  } else {
    InitCursor();
  }
}

/* The column left of a boundary under the point in a header strip, or 0. */
/* Inside a compact a column boundary is one only on the header line where
   the band under the pointer ends: the line of a depth whose level of this
   column is the last of that depth, or a line outside the bands. */
bool CompactBoundaryAllowed(DataSetWindow* w, SInt16 pane, Point pt, SInt32 column) {
  const ObjectID v = GetDataSetColumnVariable(w->dataSet, column);
  const ObjectID compact = v == 0 ? 0 : ReturnVariablesCompact(v);
  if (compact == 0) return true;
  const SInt16 depth = GetVariablesDepth(compact);
  const SInt16 line = std::max<SInt16>(HeaderLineHeight(w->metrics), 1);
  const SInt32 n = depth + 1 - (w->g.panes[pane - 1].header.bottom - pt.v) / line;
  if (n < 0) return false;
  if (n == 0 || n > depth) return true;
  return GetMembersLevelAtDepth(v, SInt16(n)) == GetLevelCountAtThisDepth(compact, SInt16(n));
}

SInt32 ColumnBoundaryAt(DataSetWindow* w, SInt16 pane, Point pt, bool allowLeftEdge) {
  const SheetPane& p = w->g.panes[pane - 1];
  const SheetRange& r = w->g.ranges[PaneColumnRange(pane) - 1];
  if (allowLeftEdge && r.firstHidden == 0 && pt.h >= p.header.left - 4 && pt.h <= p.header.left + 2) {
    return r.firstShown - 1;
  }
  const SInt64 x = w->g.edges[size_t(r.firstShown - 1)] + r.firstHidden + pt.h - p.cells.left;
  for (SInt32 c = r.firstShown; c <= r.lastShown && c < SInt32(w->g.edges.size()); ++c) {
    const SInt64 edge = w->g.edges[size_t(c)];
    if (x >= edge - kBoundaryLeft && x <= edge + kBoundaryRight) return CompactBoundaryAllowed(w, pane, pt, c) ? c : 0;
  }
  return 0;
}

bool CanInsertColumnAfter(DataSetWindow* w, SInt32 column) {
  const SInt32 count = GetDataSetColumnCount(w->dataSet);
  if (count >= kMaxInsertColumns || column >= count) return false;
  const ObjectID a = GetDataSetColumnVariable(w->dataSet, column), b = GetDataSetColumnVariable(w->dataSet, column + 1);
  if (a == 0 || b == 0) return true;
  const ObjectID ka = ReturnVariablesCompact(a), kb = ReturnVariablesCompact(b);
  return ka == 0 || kb == 0 || ka != kb;
}

/* True on a row boundary; `row` is the row above it (0: above the first). */
bool RowBoundaryAt(DataSetWindow* w, SInt16 pane, Point pt, SInt32* row = nullptr) {
  if (!PaneIsBottomRow(pane) || w->g.rowHeight <= 0) return false;
  const SheetPane& p = w->g.panes[pane - 1];
  const SheetRange& r = w->g.ranges[PaneRowRange(pane) - 1];
  const SInt32 y = pt.v - p.rowNumbers.top + r.firstHidden;
  const SInt32 k = y / w->g.rowHeight;
  SInt32 boundary = -1;
  if (y >= k * w->g.rowHeight - kRowBoundaryAbove && y <= k * w->g.rowHeight + kRowBoundaryBelow) boundary = k;
  if (boundary < 0 && y >= (k + 1) * w->g.rowHeight - kRowBoundaryAbove) boundary = k + 1;
  const SInt32 above = boundary + r.firstShown - 1;
  if (row != nullptr) *row = above;
  return boundary >= 0 && above >= 0 && above <= GetDataSetRowCount(w->dataSet);
}

constexpr SInt16 kSheetCommands = 1022, kNewColumnItem = 5, kColumnWidthItem = 8;
constexpr SInt16 kNumberComplaints = 1002, kLockedDataSetItem = 11;
constexpr SInt16 kEscapeCharacter = 27;
constexpr SInt16 kSlop = 30;

/* A new empty number column after the given one, in one transaction. */
OMStatus InsertNewColumn(DataSetWindow* w, SInt32 column) {
  Str255 name;
  GetIndString(name, kSheetCommands, kNewColumnItem);
  if (const SInt16 begun = BeginWindowTransaction(w->dataSet, name)) return begun;
  OMStatus status = SetDataSetSelection(w->dataSet, 0);
  ObjectID v = 0;
  if (status == kOMDone) {
    v = OMNewObject(kTDataVariableClass, OMGetObjectDocument(w->dataSet));
    if (v == 0) status = memFullErr;
  }
  if (status == kOMDone) {
    MakeUniqueColumnName(w->dataSet, false, name);
    SetVariableName(v, name);
    SetVariableAttributeFields(v, kExtendedType, 0, kAppearanceContinuous, NewColumnDigits(), 0);
    status = SetVariableWidth(v, UInt16(DefaultColumnWidth(name)));
  }
  if (status == kOMDone) status = SetVariableRowCount(v, GetDataSetRowCount(w->dataSet));
  if (status == kOMDone) status = InsertVariableIntoDataSet(w->dataSet, v, column);
  if (status != kOMDone) {
    UndoWindowTransaction(w->dataSet);
    ForgetWindowUndo(w->dataSet);
    return status;
  }
  (void)EndWindowTransaction(w->dataSet);
  return kOMDone;
}

/* Drags a column's right edge; the selected whole columns follow when the
   dragged one is among them. */
void ResizeColumn(DataSetWindow* w, SInt16 pane, Point pt, SInt32 column) {
  UseCursor(kColumnResizeCursor);
  const SheetPane& p = w->g.panes[pane - 1];
  const SheetRange& r = w->g.ranges[PaneColumnRange(pane) - 1];
  const ObjectID v = GetDataSetColumnVariable(w->dataSet, column);
  if (v == 0) return;
  const SInt16 least = MinimumColumnWidth();
  const SInt64 edge = w->g.edges[size_t(column)] - w->g.edges[size_t(r.firstShown - 1)] - r.firstHidden + p.cells.left;
  const SInt16 x = ClampCoordinate(edge);
  const SInt16 width = SInt16(GetVariableWidth(v));
  Rect limit{w->g.content.top, SInt16(x < p.cells.left ? p.cells.left + least : x - width + least),
             w->g.content.bottom, SInt16(p.cells.right + least)};
  Rect slop = limit;
  InsetRect(&slop, -kSlop, -kSlop);
  RgnHandle line = NewRgn();
  const Rect bar{p.header.top, SInt16(x - 1), w->g.content.bottom, x};
  RectRgn(line, &bar);
  SetPort(w->port);
  const SInt32 moved = DragGrayRgn(line, pt, &limit, &slop, hAxisOnly, nullptr);
  DisposeRgn(line);
  const SInt16 dh = SInt16(moved & 0xFFFF);
  if (moved == kDragReleasedOutside || dh == 0) return;
  const UInt16 newWidth = UInt16(std::max<SInt32>(width + dh, least));
  Str255 name;
  GetIndString(name, kSheetCommands, kColumnWidthItem);
  if (BeginWindowTransaction(w->dataSet, name) != 0) return;
  std::vector<ObjectID> targets{v};
  const ObjectID selection = GetDataSetSelection(w->dataSet);
  if (selection != 0 && SelectionHasWholeColumns(selection)) {
    DSelVariablesMessage m{};
    m.header.target = selection;
    m.header.code = kDSelVariables;
    m.expandCompacts = 1;
    if (OMSendMessage(&m.header) == kOMDone && m.ids != nullptr) {
      const auto* ids = reinterpret_cast<const ObjectID*>(*m.ids);
      if (std::find(ids, ids + m.count, v) != ids + m.count) targets.assign(ids, ids + m.count);
      DisposeHandle(m.ids);
    }
  }
  for (ObjectID t : targets) (void)SetVariableWidth(t, newWidth);
  MarkDataSetWindowForRelayout(w);
  (void)EndWindowTransaction(w->dataSet);
}

OMStatus HeaderClick(DataSetWindow* w, const EventContext& e, SInt16 pane, const SheetClick& click) {
  const bool command = e.command != 0;
  const SheetRange& r = w->g.ranges[PaneColumnRange(pane) - 1];
  const bool leftEdge = command && r.firstHidden == 0 && e.local.h >= w->g.panes[pane - 1].header.left - 4 &&
                        e.local.h <= w->g.panes[pane - 1].header.left + 2;
  const SInt32 column = ColumnBoundaryAt(w, pane, e.local, command);
  if (column == 0 && !leftEdge) return SelectionClickInPane(w, click, pane);
  if (command && CanInsertColumnAfter(w, column)) {
    DSWordMessage marked{};
    marked.header.target = w->dataSet;
    marked.header.code = kDSIsMarked;
    if (OMSendMessage(&marked.header) == kOMDone && marked.word != 0) {
      Str255 text;
      GetIndString(text, kNumberComplaints, kLockedDataSetItem);
      const unsigned char empty[1] = {0};
      ParamText(text, empty, empty, empty);
      (void)nbhooks::StopAlert(600);
      return kOMDone;
    }
    UseCursor(kInsertColumnCursor);
    const OMStatus status = InsertNewColumn(w, column);
    /* The selection is gone: its highlight must not stay on screen. */
    SetPort(w->port);
    InvalRect(&w->port->portRect);
    return status;
  }
  if (column >= 1) ResizeColumn(w, pane, e.local, column);
  return kOMDone;
}

struct SelectionPointMessage {
  OMMessage header;
  Point where;
  UInt8 inside;
};

void HeaderCursor(DataSetWindow* w, const EventContext& e, SInt16 pane) {
  const SInt32 column = ColumnBoundaryAt(w, pane, e.local, e.command != 0);
  if (column == 0 && !(e.command != 0 && w->g.ranges[PaneColumnRange(pane) - 1].firstHidden == 0 &&
                       e.local.h <= w->g.panes[pane - 1].header.left + 2)) {
    InitCursor();
  } else {
    UseCursor(e.command != 0 && CanInsertColumnAfter(w, column) ? kInsertColumnCursor : kColumnResizeCursor);
  }
}

void RowNumberCursor(DataSetWindow* w, const EventContext& e, SInt16 pane) {
  if (e.command != 0 && RowBoundaryAt(w, pane, e.local)) {
    UseCursor(kInsertRowsCursor);
  } else {
    InitCursor();
  }
}

void CellCursor(DataSetWindow* w, const EventContext& e, SInt16 pane) {
  SInt32 column = 0, row = 0;
  PaneCellAtPoint(w->g, pane, e.local, &column, &row);
  UseCursor(PaneIsTopRow(pane) && IsAttributePopUpRow(row) ? kPopUpRowCursor : kCellCursor);
}

void DataSetAdjustCursor(DataSetWindow* w, const EventContext& e) {
  if (IdleNoteShown() == 0) {
    SetIdleNote();
    IdleNoteShown() = 1;
  }
  const ObjectID selection = GetDataSetSelection(w->dataSet);
  if (selection != 0) (void)OMSendSimpleMsg(selection, kSelectionIdle);
  if (e.window != w->port || FrontWindow() != w->port) {
    InitCursor();
    return;
  }
  /* An editor sets its own cursor over its text. */
  if (selection != 0) {
    SelectionPointMessage in{};
    in.header.target = selection;
    in.header.code = kSelectionAdjustCursor;
    in.where = e.local;
    if (OMSendMessage(&in.header) == kOMDone) return;
  }
  UInt32 part = 0;
  SInt16 pane = 0;
  DataSetHitTest(w, e.local, &part, &pane);
  switch (part) {
    case kHitHeader: HeaderCursor(w, e, pane); return;
    case kHitRowNumbers: RowNumberCursor(w, e, pane); return;
    case kHitCells: CellCursor(w, e, pane); return;
    default: InitCursor(); return;
  }
}

void DataSetBalloonHelp(DataSetWindow* w, const EventContext& e) {
  Rect hot{};
  const SInt16 item = DataSetBalloonItem(w, e.local, &hot);
  if (item == 0) return;
  SetPort(w->port);
  Point tip = e.local;
  Point topLeft{hot.top, hot.left}, bottomRight{hot.bottom, hot.right};
  LocalToGlobal(&tip);
  LocalToGlobal(&topLeft);
  LocalToGlobal(&bottomRight);
  const Rect global{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
  DisplayBalloonHintFromRes(kSheetHelpTexts, item, &global, tip);
}

/* A click in the row numbers: Command at a boundary between rows inserts
   rows there; a double click switches the inclusion of the rows the first
   click selected; any other click selects rows. */
OMStatus RowNumberClick(DataSetWindow* w, const EventContext& e, SInt16 pane, const SheetClick& click) {
  SInt32 row = 0;
  if (click.command && RowBoundaryAt(w, pane, e.local, &row)) {
    UseCursor(kInsertRowsCursor);
    const OMStatus status = InsertRowsAt(w->dataSet, row);
    ReportDataSetEditError(status);
    /* The selection is gone: its highlight must not stay on screen. */
    SetPort(w->port);
    InvalRect(&w->port->portRect);
    return status;
  }
  if (click.doubleClick) {
    ReportDataSetEditError(SetSelectedRowsInclusion(w->dataSet, kSwitchInclusion));
    return kOMDone;
  }
  return SelectionClickInPane(w, click, pane);
}

/* A click in a pane, by the part under it. */
OMStatus PaneClick(DataSetWindow* w, const EventContext& e) {
  UInt32 part = 0;
  SInt16 pane = 0;
  DataSetHitTest(w, e.local, &part, &pane);
  if (part < kHitHeader) return kOMDone;
  SheetClick click;
  click.where = e.local;
  click.shift = e.shift != 0;
  click.command = e.command != 0;
  click.doubleClick = e.doubleClick != 0;
  if (part == kHitHeader) return HeaderClick(w, e, pane, click);
  if (part == kHitRowNumbers) return RowNumberClick(w, e, pane, click);
  return SelectionClickInPane(w, click, pane);
}

OMStatus ContentClick(DataSetWindow* w, const EventContext& e) {
  SetPort(w->port);
  RelayoutDataSetWindow(w);
  if (TopBarClick(w, e.local, e.command != 0)) return kOMDone;
  if (DataSetContentClick(w, e.local, e.doubleClick != 0)) return kOMDone;
  return PaneClick(w, e);
}

/* 2356 to the data set's cell editor; 0 when it undid its typing. */
OMStatus SendEditCellUndo(ObjectID dataSet) {
  const ObjectID selection = GetDataSetSelection(dataSet);
  if (selection == 0 || !OMIsMemberOf(selection, kTEditCellClass)) return kOMNotHandled;
  return OMSendSimpleMsg(selection, kSelectionEditorUndo);
}

/* 2394-2397: the selection's cut, copy, paste and clear. */
struct SelectionEditMessage {
  OMMessage header;
  ObjectID clipboard;
};

}  // namespace

/* Cut, copy, paste and clear go to the selection: an in-place editor
   answers them for its text, a plain selection edits the sheet. */
static OMStatus EditCommand(ObjectID dataSet, SInt32 code) {
  const ObjectID selection = GetDataSetSelection(dataSet);
  if (selection == 0) return kOMDone;
  const ObjectID clipboard = AppClipboardObject();
  if (OMIsMemberOf(selection, kTEditCellClass)) {
    SelectionEditMessage e{};
    e.header.target = selection;
    e.header.code = kSelCut + (code - kWinCut);
    e.clipboard = clipboard;
    return OMSendMessage(&e.header);
  }
  switch (code) {
    case kWinCut: return DataSelectionCut(selection, clipboard);
    case kWinCopy: return DataSelectionCopy(selection, clipboard);
    case kWinPaste: return DataSelectionPaste(selection, clipboard, kFalse);
    default: return DataSelectionClear(selection);
  }
}

OMStatus DataSetCutToClipboard(ObjectID dataSet) { return EditCommand(dataSet, kWinCut); }
OMStatus DataSetCopyToClipboard(ObjectID dataSet) { return EditCommand(dataSet, kWinCopy); }
OMStatus DataSetPasteFromClipboard(ObjectID dataSet) { return EditCommand(dataSet, kWinPaste); }
OMStatus DataSetClearSelection(ObjectID dataSet) { return EditCommand(dataSet, kWinClear); }

/* The column comes into the active pane; the rows shown stay as they are. */
OMStatus DataSetShowColumn(DataSetWindow* w, ObjectID variable) {
  const SInt32 column = ColumnIndexOfVariable(w, variable);
  if (column == 0) return kOMNotHandled;
  ScrollPaneToCell(w, w->g.activePane, DisplayColumn(w, column), 0);
  return kOMDone;
}

SInt32 DataSetWindowClassCode(OMMessage* m, Boolean* passOn) {
  *passOn = kTrue;
  switch (m->code) {
    case kWinPageSetup:
    case kWinPrint:
    case kWinCut:
    case kWinCopy:
    case kWinPaste:
    case kWinClear:
    case kWinActivate:
    case kWinUpdate:
    case kWinGrow:
    case kWinAdjustMenus:
    case kWinMenuCommand:
    case kWinClick:
    case kWinKey:
    case kWinAdjustCursor:
    case kWinUndo:
    case kWinResized: {
      /* A set without a window passes none of these on. A set with a
         window passes on what its sheet leaves, such as Undo of the
         window's transaction. */
      const SInt32 status = DataSetWindowCode(m);
      if (status == kOMNotHandled) {
        const DataSetWindow* w = FindDataSetWindow(m->target);
        *passOn = w != nullptr && w->port != nullptr;
      } else {
        *passOn = kFalse;
      }
      return status;
    }
    case kWinShow:
    case kWinPointHelp: {
      /* Codes of the drawn sheet go to its window first. */
      const SInt32 status = DataSetWindowCode(m);
      *passOn = status == kOMNotHandled;
      return status;
    }
    default: return kOMNotHandled;
  }
}

SInt32 DataSetWindowCode(OMMessage* m) {
  /* A data selection hands the clicks it is asked to track to the sheet. */
  if (m->code == kDSelTrackClick && IsDataSelection(m->target)) return DataSelectionClick(m);
  if (m->code == kDSelTrackClickGuarded && IsDataSelection(m->target)) return DataSelectionClickGuarded(m);
  if (m->code == kDSelShowActiveCell && IsDataSelection(m->target)) return DataSelectionShowActiveCell(m);
  if (m->code == kSelectionRegion && IsDataSelection(m->target)) {
    RgnHandle region = NewRgn();
    const OMStatus status = SelectionHighlightRegion(m->target, region);
    if (status != kOMDone) {
      DisposeRgn(region);
      return status;
    }
    OMArgs<SelectionRegionMessage>(m).region = reinterpret_cast<Handle>(region);
    return kOMDone;
  }
  /* Level texts are looked up with or without a window; with a rectangle
     the name is a part of the window, which the data set answers itself. */
  if (m->code == kOMResolvePath) {
    OMObjectPathMessage& a = OMArgs<OMObjectPathMessage>(m);
    return a.frame == nullptr ? DataSetResolveLevels(m->target, a) : kOMNotHandled;
  }
  switch (m->code) {
    case kDataSetClipboardKinds: return DataSetClipboardKinds(m);
    case kDataSetClipboardWrite: return DataSetClipboardWrite(m);
    case kDataSetClipboardDraw: return DrawColumnsForClipboard(m);
    default: break;
  }
  DataSetWindow* w = FindDataSetWindow(m->target);
  /* A data set gets its window the first time it is shown: opened,
     imported or made with New, never for data sets only read or computed
     with (a generated set stays hidden until asked for). */
  if (w == nullptr && m->code == kWinShow) {
    GrafPtr manager = nullptr;
    GetWMgrPort(&manager);
    if (manager == nullptr) return kOMNotHandled;
    Str255 name;
    OMGetNameString(m->target, name);
    if (NewDataSetWindow(m->target, name) == nullptr) return memFullErr;
    return kOMNotHandled;
  }
  if (w == nullptr || w->port == nullptr) return kOMNotHandled;
  switch (m->code) {
    /* The editor's Undo Typing comes first; with nothing of its own to
       undo, the window's transaction is undone. */
    case kWinUndo: {
      if (SendEditCellUndo(m->target) == kOMDone) return kOMDone;
      /* The window's transaction is undone under an open editor (a whole
         cell cut, cleared or pasted): it shows the cell as it is now. */
      const OMStatus status = OMInheritMessage(m);
      const ObjectID selection = GetDataSetSelection(m->target);
      if (selection != 0 && OMIsMemberOf(selection, kTEditCellClass))
        (void)OMSendSimpleMsg(selection, kSelectionEditorReload);
      return status;
    }
    case kWinGetWindow: OMArgs<WinGetWindowMessage>(m).window = w->port; return kOMDone;
    case kDSShowColumn: return DataSetShowColumn(w, OMArgs<DSWordMessage>(m).word);
    case kWinUpdate: DataSetUpdate(w); return kOMDone;
    case kWinCut: return DataSetCutToClipboard(m->target);
    case kWinCopy: return DataSetCopyToClipboard(m->target);
    case kWinPaste: return DataSetPasteFromClipboard(m->target);
    case kWinClear: return DataSetClearSelection(m->target);
    case kWinPageSetup: (void)DataSetPageSetup(w); return kOMDone;
    case kWinPrint: (void)DataSetPrint(w); return kOMDone;
    case kWinAdjustMenus: DataSetAdjustMenus(w->dataSet); return kOMDone;
    /* Sent bare (the window was moved and sized for us: tiling, zoom), so
       there is no event context to read. */
    case kWinResized: {
      const Rect before = w->g.port;
      DataSetZoom(w, SInt16(before.right - before.left), SInt16(before.bottom - before.top));
      return kOMDone;
    }
    case kWinMenuCommand: {
      const MenuCommandMessage& a = OMArgs<MenuCommandMessage>(m);
      return DataSetDoCommand(w->dataSet, a.menu, a.item);
    }
    default: break;
  }
  /* Only the event codes carry an event context; another code (a second
     show, sent without arguments) must not have its arguments read as one. */
  if (!CarriesEventContext(m->code)) return kOMNotHandled;
  const EventContext* e = Context(m);
  if (e == nullptr) return kOMNotHandled;
  switch (m->code) {
    case kWinActivate:
      if (const ObjectID selection = GetDataSetSelection(m->target)) {
        (void)OMSendSimpleMsg(selection, e->active != 0 ? kSelectionActivate : kSelectionDeactivate);
      }
      DataSetActivate(w, e->active != 0);
      /* The selection's highlight comes and goes with activation. */
      SetPort(w->port);
      InvalRect(&w->port->portRect);
      return kOMDone;
    case kWinGrow: DataSetGrow(w, e->event.where); return kOMDone;
    case kWinClick: return ContentClick(w, *e);
    case kWinKey: {
      /* Typing goes to the cell's editor; a move first commits it, and a
         text that is refused keeps the editor on its cell. */
      OMStatus typed = kOMDone;
      if (EditorTypeKey(m->target, e->character, e->command != 0, &typed, e->event.when)) return kOMDone;
      const ObjectID selection = GetDataSetSelection(m->target);
      /* Escape gives up what was typed, so a refused text is no trap. */
      if (e->character == kEscapeCharacter && !e->command && selection != 0 && EditorCancel(selection))
        return kOMDone;
      if (selection != 0 && EditorCommit(selection) != kOMDone) return kOMDone;
      if (!DataSetKeyDown(w, e->character, e->shift != 0, e->command != 0)) SysBeep(1);
      return kOMDone;
    }
    case kWinAdjustCursor: DataSetAdjustCursor(w, *e); return kOMDone;
    case kWinPointHelp: DataSetBalloonHelp(w, *e); return kOMDone;
    default: return kOMNotHandled;
  }
}
