/*
** The data set window: records, creation and disposal, font metrics and
** layout, the update, scroll bars and scrolling, window events and splits,
** and the redraw of the areas a transaction recorded.
**
** Records come from a pool of eight that never moves, then from the heap
** while memory allows; every record in use is listed so that a data set
** finds its window. The window's geometry is recomputed from the data
** set's record whenever that record asks for a relayout, so edits made by
** the data layer (columns, rows, fonts) reach the screen on the next use.
*/
#include "datasheet_naming.h"
#include "datasheet_selection.h"
#include "datasheet_window.h"
#include "datasheet_commands.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "app_shell.h"
#include "data_access.h"
#include "data_column.h"
#include "data_set.h"
#include "datasheet_attributes.h"
#include "datasheet_draw.h"
#include "expressions.h"
#include "draw_helpers.h"
#include "hints.h"
#include "layer_hooks.h"
#include "data_sheet_hooks.h"
#include "dialog_hooks.h"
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
#include "variables.h"
#include "text_fitting.h"
#include "view_front_target.h"
#include "window_class.h"
#include "window_layer.h"
#include "datasheet/data_set_window_parts.h"

namespace nbdswin {

constexpr SInt16 kWindowWidth = 600, kWindowHeight = 400;
constexpr SInt16 kWindowStep = 10;
constexpr SInt16 kAttributeRowNames = 1015, kAttributeRowCount = 17;
constexpr SInt16 kScrollBarProc = 16;
constexpr SInt16 kMaxFontSize = 256;
constexpr SInt16 kDefaultNamedWidthPad = 25, kDefaultUnnamedWidth = 60;
constexpr SInt16 kMakeCompactRect = 1000, kSplitCompactsRect = 1001;

DataSetWindow gPool[kDataSetWindowPoolSize];
std::vector<DataSetWindow*> gRecords;
bool gPoolOnly = false;
Point gNextTopLeft{60, 20};

SheetChromeMetrics Chrome() {
  SheetChromeMetrics m;
  m.scrollBarWidth = GetScrollBarWidth();
  /* The top bar's buttons are as wide as their resources say, so that
     their labels fit; without the resources they keep the built-in width. */
  Rect r;
  GetRectResource(kMakeCompactRect, &r);
  if (r.right > r.left) m.makeCompactWidth = SInt16(r.right - r.left);
  GetRectResource(kSplitCompactsRect, &r);
  if (r.right > r.left) m.splitCompactsWidth = SInt16(r.right - r.left);
  return m;
}

static DataSetRecord* Stored(const DataSetWindow* w) { return w == nullptr ? nullptr : ReturnDataSetPtr(w->dataSet); }

void UsePort(DataSetWindow* w) {
  SetPort(w->port);
  SetOrigin(0, 0);
  TextFont(w->font);
  TextSize(w->size);
}

Rect PortRect(const DataSetWindow* w) { return w->port->portRect; }

static SInt16 RowNumberColumnWidth(const DataSetWindow* w) {
  const FontInfo& f = w->metrics;
  Str255 digits;
  NumToString(std::max<SInt32>(w->g.ranges[1].maximum - 1, 0), digits);
  const SInt16 zero = CharWidth('0');
  SInt16 width = std::max<SInt16>(SInt16(2 * f.widMax + 4), SInt16(StringWidth(digits) + zero + 4));
  if (w->g.horizontalSplit > 0 || w->g.topPaneAutomatic) {
    for (SInt16 i = 1; i <= kAttributeRowCount; ++i) {
      Str255 label;
      GetIndString(label, kAttributeRowNames, i);
      width = std::max<SInt16>(width, SInt16(zero + 4 + StringWidth(label)));
    }
  }
  return width;
}

void ReadMetrics(DataSetWindow* w) {
  GetFontInfo(&w->metrics);
  SInt16 depth = 0;
  if (const DataSetRecord* r = Stored(w)) depth = r->compactDepth;
  w->g.headerHeight = ColumnHeaderHeight(w->metrics, depth);
  SetRowHeightFromFont(w);
  w->g.rowNumberWidth = RowNumberColumnWidth(w);
}

/* Widths as the columns keep them; a column without one gets the default
   for its name, stored back so that it stays. */
static void RebuildColumnEdges(DataSetWindow* w) {
  const DataSetRecord* r = Stored(w);
  const SInt32 n = r == nullptr ? 0 : r->columnCount;
  std::vector<SInt16> widths(size_t(std::max<SInt32>(n, 0)), 0);
  for (SInt32 c = 1; c <= n; ++c) {
    const ObjectID v = GetDataSetColumnVariable(w->dataSet, c);
    SInt16 width = v == 0 ? 0 : SInt16(GetVariableWidth(v));
    if (width <= 0 && v != 0) {
      Str255 name;
      GetVariableName(v, name);
      width = DefaultColumnWidth(name);
      SetVariableWidth(v, UInt16(width));
    }
    widths[size_t(c - 1)] = width;
  }
  SetColumnWidths(w->g, widths);
}

/* Formulas are compiled against the sheet they live in, and a document
   written with another floating format has its computed columns and
   criteria evaluated again, since the values they hold came from the old
   format. The list of ids is copied first: a failing compile opens the
   formula's window, which may move the record. */
static std::vector<ObjectID> StoredIds(Handle list, SInt32 count) {
  std::vector<ObjectID> ids;
  if (list == nullptr || count <= 0) return ids;
  const Size room = GetHandleSize(list) / Size(sizeof(ObjectID));
  const SInt32 n = SInt32(std::min<Size>(count, room));
  ids.assign(reinterpret_cast<const ObjectID*>(*list), reinterpret_cast<const ObjectID*>(*list) + n);
  return ids;
}

static bool IsFormulaColumn(ObjectID v) {
  if (v == 0 || !ItsADataVariable(v)) return false;
  const ObjectID source = GetVariablesDataSource(v);
  return source != 0 && OMIsMemberOf(source, kTExpressionClass);
}

static void RecompileDataSetFormulas(DataSetWindow* w) {
  const DataSetRecord* r = Stored(w);
  if (r == nullptr) return;
  const ObjectID dataSet = w->dataSet;
  const UInt8 converted =
      ExtTypesFromDifferentPlatforms(GetDocumentsFormatLevel(OMGetObjectDocument(dataSet)), kExtFormatDouble) ? 1 : 0;
  const std::vector<ObjectID> columns = StoredIds(r->columns, r->columnCount);
  const std::vector<ObjectID> criteria = StoredIds(r->criteria, r->criteriaCount);
  const ObjectID active = r->activeCriteria, inclusion = r->inclusion;
  for (ObjectID v : columns) {
    if (IsFormulaColumn(v)) RecalcExpressionPerPolicy(dataSet, v, GetVariablesDataSource(v), converted, 0);
  }
  if (active != 0) RecalcExpressionPerPolicy(dataSet, inclusion, active, converted, 1);
  for (ObjectID c : criteria) {
    if (c != 0) RecalcExpressionPerPolicy(dataSet, 0, c, 0, 1);
  }
  if (converted != 0) {
    if (DataSetRecord* again = Stored(w)) again->modified = 1;
  }
}

/* Statistics rows cost a pass over every row of a column the first time
   they are shown; on a long sheet the user sees the watch while the shown
   columns' statistics are made, once per drawing. */
constexpr SInt32 kRowsWorthAWatch = 1000;

static void PrepareShownStatistics(DataSetWindow* w) {
  const DataSetRecord* r = Stored(w);
  if (r == nullptr || r->rowCount <= kRowsWorthAWatch) return;
  const SInt32 columns = r->columnCount;
  bool watchShown = false;
  for (SInt16 pane = 1; pane <= 4; ++pane) {
    const SheetPane& p = w->g.panes[pane - 1];
    if (!p.shown || !p.attributeRows || PaneRowRange(pane) != 4) continue;
    const SheetRange& rows = w->g.ranges[3];
    if (std::max(rows.firstShown, rows.lastShown) <= kAttrDigitsRow) continue;
    const SheetRange& cols = w->g.ranges[PaneColumnRange(pane) - 1];
    for (SInt32 c = std::max<SInt32>(cols.firstShown, 1); c <= cols.lastShown && c < columns; ++c) {
      const ObjectID v = GetDataSetColumnVariable(w->dataSet, c);
      if (v == 0) continue;
      if (!watchShown) {
        SetCursor(&WatchCursor);
        watchShown = true;
      }
      (void)GetVariablesUnivariates(v);
    }
  }
}

static void CreateMissingBars(DataSetWindow* w) {
  for (SInt16 i = 0; i < 4; ++i) {
    if (w->bars[i] != nullptr) continue;
    static const UInt8 kNoTitle[1] = {0};
    w->bars[i] = NewControl(w->port, &w->g.ranges[i].bar, kNoTitle, false, 0, 0, 0, kScrollBarProc, 0);
    if (w->bars[i] == nullptr) continue;
    UpdateRangeScrollBar(w, SInt16(i + 1));
    ShowControl(w->bars[i]);
  }
}

static void PlaceBars(DataSetWindow* w) {
  for (SInt16 i = 0; i < 4; ++i) {
    ControlHandle bar = w->bars[i];
    if (bar == nullptr) continue;
    const Rect& r = w->g.ranges[i].bar;
    HideControl(bar);
    MoveControl(bar, r.left, r.top);
    SizeControl(bar, SInt16(r.right - r.left), SInt16(r.bottom - r.top));
    UpdateRangeScrollBar(w, SInt16(i + 1));
    ShowControl(bar);
    ValidRect(&r);
  }
}

Rect GrowBoxRect(const DataSetWindow* w) {
  const Rect p = PortRect(w);
  const SInt16 sb = w->g.scrollBarWidth;
  return Rect{SInt16(p.bottom - sb), SInt16(p.right - sb), p.bottom, p.right};
}

/* The window's update area, drawn at once (after a scroll). */
void DrawPendingArea(DataSetWindow* w) {
  BeginUpdate(w->port);
  const Rect area = (*w->port->visRgn)->rgnBBox;
  PrepareShownStatistics(w);
  DataSetSheetSource source(w->dataSet);
  FramePanes(w->g);
  for (SInt16 pane = 1; pane <= 4; ++pane) DrawDataSetPane(w->g, source, pane, area, true);
  DrawSelectionHighlight(w);
  ClipRect(&w->port->portRect);
  EndUpdate(w->port);
}

void InvalidatePanesUsing(DataSetWindow* w, SInt16 range) {
  for (SInt16 pane = 1; pane <= 4; ++pane) {
    const SheetPane& p = w->g.panes[pane - 1];
    if (p.shown && PaneUsesRange(pane, range)) InvalRect(&p.pane);
  }
}

static Rect NextDataSetWindowRect() {
  Rect area = DefaultWindowRect();
  if (EmptyRect(&area)) area = Rect{40, 0, 2000, 2000};
  for (int attempt = 0; attempt < 2; ++attempt) {
    Rect r{gNextTopLeft.v, gNextTopLeft.h, SInt16(gNextTopLeft.v + kWindowHeight), SInt16(gNextTopLeft.h + kWindowWidth)};
    Rect fit;
    const bool any = SectRect(&r, &area, &fit);
    const bool atCorner = gNextTopLeft.v == area.top && gNextTopLeft.h == area.left;
    if ((!any || fit.right - fit.left < kMinimumSheetWidth || fit.bottom - fit.top < kMinimumSheetHeight) && !atCorner) {
      gNextTopLeft = Point{area.top, area.left};
      continue;
    }
    gNextTopLeft.v = SInt16(gNextTopLeft.v + kWindowStep);
    gNextTopLeft.h = SInt16(gNextTopLeft.h + kWindowStep);
    return fit;
  }
  return Rect{area.top, area.left, SInt16(area.top + kWindowHeight), SInt16(area.left + kWindowWidth)};
}

/* ---- the data layer's services ---- */

static void HookMakeCurrentPort(UInt32 dataSet) {
  if (DataSetWindow* w = FindDataSetWindow(dataSet)) SetPort(w->port);
}

static Boolean HookIsFront(UInt32 dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  return w != nullptr && WLFrontNonFloatingWindow() == w->port;
}

static void HookRedraw(UInt32 dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  if (w == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  UsePort(w);
  InvalRect(&w->g.content);
  DataSetUpdate(w);
  SetPort(saved);
}

static void HookInvalidate(UInt32 dataSet, SInt32 count, const SInt32* ranges, Boolean stretch, Boolean rowNumbers) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  if (w == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(w->port);
  InvalidateSheetAreas(w, count, ranges, stretch, rowNumbers);
  SetPort(saved);
}

static void HookDisposed(UInt32 dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  if (w != nullptr) DisposeDataSetWindow(&w);
}

/* A column's width from its name in the current port's font: the window's
   own rule, for the calculated columns analyses make. */
static void HookSetDefaultWidth(UInt32 variable) {
  Str255 name;
  GetVariableName(variable, name);
  (void)SetVariableWidth(variable, UInt16(DefaultColumnWidth(name)));
}

/* The pop-up is built afresh: the criteria that stopped may have lost its
   code too, and its item then shows disabled. */
static void HookCriteriaChanged(UInt32 dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  if (w != nullptr && w->port != nullptr) RefreshCriteriaPopUp(w, true);
}

static WindowPtr HookWindow(UInt32 dataSet) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  return w == nullptr ? nullptr : w->port;
}

static Boolean HookShowColumn(UInt32 dataSet, UInt32 variable) {
  DataSetWindow* w = FindDataSetWindow(dataSet);
  return w != nullptr && w->port != nullptr && DataSetShowColumn(w, variable) == kOMDone;
}

[[maybe_unused]] const bool gInstalled = (InstallDataSheetServices(), true);

}  // namespace nbdswin

using namespace nbdswin;

void InstallDataSheetServices() {
  static const DataSheetHooks hooks{HookMakeCurrentPort,    HookIsFront,         HookRedraw,
                                    HookInvalidate,         HookDisposed,        HookCheckColumnName,
                                    HookNameNewColumns,     HookWindow,          HookShowColumn,
                                    DataSetWindowClassCode, DataSetWindowCode,   HookSetDefaultWidth,
                                    HookCriteriaChanged};
  InstallDataSheetHooks(&hooks);
}

/* ---- records ---- */

void SetDataSetWindowPoolOnly(bool poolOnly) { gPoolOnly = poolOnly; }
Point NextDataSetWindowPlace() { return gNextTopLeft; }
void SetNextDataSetWindowPlace(Point topLeft) { gNextTopLeft = topLeft; }

DataSetWindow* AllocateDataSetWindowRecord() {
  DataSetWindow* w = nullptr;
  for (DataSetWindow& slot : gPool) {
    if (slot.allocation == kSlotFree) {
      slot = DataSetWindow{};
      slot.allocation = kSlotPool;
      w = &slot;
      break;
    }
  }
  if (w == nullptr) {
    if (gPoolOnly || MinMemCheck(kDataSetWindowHeapReserve)) return nullptr;
    w = new (std::nothrow) DataSetWindow{};
    if (w == nullptr) return nullptr;
    w->allocation = kSlotHeap;
  }
  gRecords.push_back(w);
  return w;
}

void FreeDataSetWindowRecord(DataSetWindow** record) {
  DataSetWindow* w = *record;
  if (w == nullptr) return;
  gRecords.erase(std::remove(gRecords.begin(), gRecords.end(), w), gRecords.end());
  if (w->allocation == kSlotHeap) {
    delete w;
  } else {
    *w = DataSetWindow{};
  }
  *record = nullptr;
}

SInt32 CountDataSetWindowRecords() { return SInt32(gRecords.size()); }

DataSetWindow* FindDataSetWindow(ObjectID dataSet) {
  for (DataSetWindow* w : gRecords) {
    if (w->dataSet == dataSet && w->port != nullptr) return w;
  }
  return nullptr;
}

DataSetWindow* DataSetWindowOf(WindowPtr window) {
  for (DataSetWindow* w : gRecords) {
    if (w->port == window) return w;
  }
  return nullptr;
}

bool IsDataSetWindowRecord(const DataSetWindow* w) { return w != nullptr && w->tag == kDataSetWindowTag; }

ObjectID GetDataSetWindowColumnVar(const DataSetWindow* w, SInt32 column) {
  return w == nullptr ? 0 : GetDataSetColumnVariable(w->dataSet, column);
}

SInt32 ColumnIndexOfVariable(const DataSetWindow* w, ObjectID variable) {
  return w == nullptr ? 0 : GetColumnIndexFromId(w->dataSet, variable);
}

void CompactColumnSpan(const DataSetWindow* w, ObjectID compact, SInt32* first, SInt32* last) {
  *first = *last = 0;
  if (w == nullptr || compact == 0) return;
  *first = std::max<SInt32>(GetColumnIndexFromId(w->dataSet, GetCompactsFirstMember(compact)), 0);
  *last = std::max<SInt32>(GetColumnIndexFromId(w->dataSet, GetCompactsLastMember(compact)), 0);
}

SInt32 DisplayColumn(const DataSetWindow* w, SInt32 column) {
  if (column >= 0) return column;
  SInt32 first = 0, last = 0;
  CompactColumnSpan(w, GetDataSetWindowColumnVar(w, column), &first, &last);
  return first;
}

bool IsInputColumn(const DataSetWindow* w, SInt32 column) {
  const ObjectID v = column >= 1 ? GetDataSetWindowColumnVar(w, column) : 0;
  return v != 0 && OMIsMemberOf(v, kTInputColumnClass);
}

bool IsInputCell(const DataSetWindow* w, SInt32 column, SInt32 row) {
  return w != nullptr && (IsInputColumn(w, column) || IsInputRow(w->g, row));
}

bool PaneShowsCell(const DataSetWindow* w, SInt16 pane, SInt32 column, SInt32 row) {
  if (w == nullptr || pane < 1 || pane > 4) return false;
  const SheetRange& c = w->g.ranges[PaneColumnRange(pane) - 1];
  const SheetRange& r = w->g.ranges[PaneRowRange(pane) - 1];
  const SInt32 shown = DisplayColumn(w, column);
  if (column != 0 && (shown < c.minimum || shown > c.maximum)) return false;
  return row == 0 || (row >= r.minimum && row <= r.maximum);
}

void MarkDataSetWindowForRelayout(DataSetWindow* w) {
  if (DataSetRecord* r = Stored(w)) {
    r->relayout = 1;
    r->modified = 1;
  }
  if (w == nullptr || w->port == nullptr) return;
  SetPort(w->port);
  InvalRect(&w->port->portRect);
}

/* ---- creation ---- */

OSErr CreateDataSetWindow(ObjectID dataSet, DataSetWindow* w, ConstStr255Param title) {
  if (w == nullptr) return nilHandleErr;
  if (ReturnDataSetPtr(dataSet) == nullptr) return memFullErr;
  const Rect bounds = NextDataSetWindowRect();
  /* A sheet read from a file that will be shown opens behind the front
     target (behind the front view while a pick from a view opens it); a
     new one takes no place until it is shown. */
  const DataSetRecord* stored = ReturnDataSetPtr(dataSet);
  WindowPtr behind = stored->fileStamp != 0 && stored->visible != 0 ? FindFrontTargetWindow() : nullptr;
  WindowPtr window = nullptr;
  if (WLNewWindow(&window, &w->window, &bounds, title, false, zoomDocProc, behind, true, SInt32(dataSet)) != noErr ||
      window == nullptr) {
    return memFullErr;
  }
  w->port = window;
  w->tag = kDataSetWindowTag;
  w->dataSet = dataSet;
  ResetDataSetPanes(w->g);
  DataSetRecord* r = ReturnDataSetPtr(dataSet);
  /* A new sheet (never read from or saved to a file) opens with the
     attribute panes shown, five rows high; a stored one keeps its own. */
  if (r->fileStamp == 0) r->topPaneAutomatic = 1;
  r->relayout = 1;
  SetUpDataSetWindowFont(w);
  return noErr;
}

DataSetWindow* NewDataSetWindow(ObjectID dataSet, ConstStr255Param title) {
  DataSetWindow* w = AllocateDataSetWindowRecord();
  if (w == nullptr) return nullptr;
  if (CreateDataSetWindow(dataSet, w, title) != noErr) {
    if (w->port != nullptr) WLCloseWindow(w->port);
    FreeDataSetWindowRecord(&w);
    return nullptr;
  }
  return w;
}

void DisposeDataSetWindow(DataSetWindow** record) {
  DataSetWindow* w = *record;
  if (w == nullptr) return;
  if (w->port != nullptr) {
    DisposeDataSetWindowParts(w);
    WLCloseWindow(w->port);
    w->port = nullptr;
  }
  FreeDataSetWindowRecord(record);
}

void DisposeDataSetWindowParts(DataSetWindow* w) {
  if (w->port != nullptr) KillControls(w->port);
  for (ControlHandle& bar : w->bars) bar = nullptr;
  w->criteriaControl = nullptr;
}

/* ---- state shared with the data set's record ---- */

void PullSheetState(DataSetWindow* w) {
  const DataSetRecord* r = Stored(w);
  if (r == nullptr) return;
  w->font = r->font;
  w->size = (r->size < 1 || r->size > kMaxFontSize) ? GetDefFontSize() : r->size;
  w->g.verticalSplit = r->verticalSplit;
  w->g.horizontalSplit = r->horizontalSplit;
  w->g.topPaneAutomatic = r->topPaneAutomatic;
  w->g.activePane = (r->activePane >= 1 && r->activePane <= 4) ? r->activePane : 2;
  for (int i = 0; i < 4; ++i) {
    SheetRange& g = w->g.ranges[i];
    const ScrollRange& s = r->ranges[i];
    g.minimum = s.minimum;
    g.maximum = s.maximum;
    g.firstShown = std::clamp(s.firstShown, s.minimum, std::max(s.maximum, s.minimum));
    g.firstHidden = std::max<SInt16>(s.firstHidden, 0);
  }
  /* The maxima follow the sheet whatever the stored ranges say. */
  w->g.ranges[0].maximum = w->g.ranges[2].maximum = r->columnCount;
  w->g.ranges[1].maximum = r->rowCount + 1;
}

void PushSheetState(DataSetWindow* w) {
  DataSetRecord* r = Stored(w);
  if (r == nullptr) return;
  r->verticalSplit = w->g.verticalSplit;
  r->horizontalSplit = w->g.horizontalSplit;
  r->topPaneAutomatic = w->g.topPaneAutomatic;
  r->activePane = w->g.activePane;
  for (int i = 0; i < 4; ++i) {
    ScrollRange& s = r->ranges[i];
    const SheetRange& g = w->g.ranges[i];
    s.firstShown = g.firstShown;
    s.firstHidden = g.firstHidden;
    s.lastShown = g.lastShown;
    s.itemSize = g.itemSize;
  }
}

/* ---- metrics and layout ---- */

SInt16 MinimumColumnWidth() {
  FontInfo f;
  GetFontInfo(&f);
  static const UInt8 kEllipsis[4] = {3, '.', '.', '.'}; /* what fitted texts end with */
  return SInt16(StringWidth(kEllipsis) + f.widMax + 2);
}

SInt16 DefaultColumnWidth(ConstStr255Param name) {
  const SInt16 width = name[0] == 0 ? kDefaultUnnamedWidth : SInt16(StringWidth(name) + kDefaultNamedWidthPad);
  return std::max(width, MinimumColumnWidth());
}

void SetRowHeightFromFont(DataSetWindow* w) {
  w->g.rowHeight = RowHeightFor(w->metrics);
  w->g.ranges[1].itemSize = w->g.ranges[3].itemSize = w->g.rowHeight;
}

void RescaleColumnWidths(SInt32 count, const ObjectID* columns, SInt16 oldSize, SInt16 newSize) {
  const SInt16 minimum = MinimumColumnWidth();
  for (SInt32 c = 0; c < count; ++c) {
    const ObjectID v = columns[c];
    if (v == 0) continue;
    Str255 name;
    GetVariableName(v, name);
    const SInt16 width = RescaledColumnWidth(SInt16(GetVariableWidth(v)), oldSize, newSize, minimum, DefaultColumnWidth(name));
    SetVariableWidth(v, UInt16(width));
  }
}

void ApplySheetFontMetrics(DataSetWindow* w, SInt16 oldSize, SInt16 newSize) {
  UsePort(w);
  ReadMetrics(w);
  if (oldSize == newSize) return;
  const DataSetRecord* r = Stored(w);
  const SInt32 n = r == nullptr ? 0 : r->columnCount;
  std::vector<ObjectID> columns;
  for (SInt32 c = 1; c <= n; ++c) columns.push_back(GetDataSetColumnVariable(w->dataSet, c));
  RescaleColumnWidths(SInt32(columns.size()), columns.data(), oldSize, newSize);
  RebuildColumnEdges(w);
  for (SheetRange& range : w->g.ranges) range.firstHidden = 0;
}

void SetUpDataSetWindowFont(DataSetWindow* w) {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  PullSheetState(w);
  UsePort(w);
  ApplySheetFontMetrics(w, w->size, w->size);
  RebuildColumnEdges(w);
  LayoutDataSetWindow(w->g, PortRect(w), Chrome());
  SetRangeExtents(w->g);
  CreateMissingBars(w);
  PushSheetState(w);
  if (DataSetRecord* r = Stored(w)) r->relayout = 0;
  SetOrigin(0, 0);
  RecompileDataSetFormulas(w);
  SetPort(saved);
}

void RelayoutDataSetWindow(DataSetWindow* w) {
  DataSetRecord* r = Stored(w);
  if (r == nullptr) return;
  if (!r->relayout) {
    /* Edits of the data layer move the maxima without a relayout. */
    if (w->g.ranges[1].maximum == r->rowCount + 1 && w->g.ranges[0].maximum == r->columnCount) return;
  }
  PullSheetState(w);
  UsePort(w);
  ReadMetrics(w);
  RebuildColumnEdges(w);
  LayoutDataSetWindow(w->g, PortRect(w), Chrome());
  SetRangeExtents(w->g);
  for (SInt16 i = 1; i <= 4; ++i) UpdateRangeScrollBar(w, i);
  PushSheetState(w);
  if ((r = Stored(w)) != nullptr) r->relayout = 0;
}

void LayoutDataSetScrollBars(DataSetWindow* w) {
  UsePort(w);
  ClipRect(&w->port->portRect);
  LayoutDataSetWindow(w->g, PortRect(w), Chrome());
  for (SInt16 i = 1; i <= 4; ++i) {
    w->g.ranges[i - 1].extent = RangeVisibleExtent(w->g, i);
    SettleRangeEnd(w->g, i, -1);
  }
  PlaceBars(w);
  ValidRect(&w->g.verticalHandle);
  ValidRect(&w->g.horizontalHandle);
  const Rect grow = GrowBoxRect(w);
  ValidRect(&grow);
  PushSheetState(w);
}

void ResizeDataSetWindow(DataSetWindow* w, SInt16 width, SInt16 height) {
  UsePort(w);
  const Rect p = PortRect(w);
  const SInt16 oldWidth = SInt16(p.right - p.left), oldHeight = SInt16(p.bottom - p.top);
  const SInt16 sb = w->g.scrollBarWidth;
  const Rect right{p.top, SInt16(p.right - sb), p.bottom, p.right};
  const Rect bottom{SInt16(p.bottom - sb), p.left, p.bottom, p.right};
  EraseRect(&right);
  InvalRect(&right);
  EraseRect(&bottom);
  InvalRect(&bottom);
  SizeWindow(w->port, width, height, true);
  /* The splits keep their share of the new size; the layout gives the
     new content first so the clamps see it. */
  LayoutDataSetWindow(w->g, PortRect(w), Chrome());
  RescaleSplits(w->g, FixRatio(width, std::max<SInt16>(oldWidth, 1)), FixRatio(height, std::max<SInt16>(oldHeight, 1)));
  LayoutDataSetScrollBars(w);
  InvalRect(&w->port->portRect);
}

/* ---- drawing ---- */

void UpdateRangeScrollBar(DataSetWindow* w, SInt16 range) {
  ControlHandle bar = w->bars[range - 1];
  if (bar == nullptr) return;
  const ScrollBarSetting s = RangeScrollBarSetting(w->g, range);
  SetControlMinimum(bar, s.minimum);
  SetControlMaximum(bar, s.maximum);
  SetControlValue(bar, 0);
  HiliteControl(bar, (s.minimum == 0 && s.maximum == 0) ? kHighlightNone : kHighlightAll);
}

void DrawWindowChrome(DataSetWindow* w) {
  RGBForeColor(&kSheetBlack);
  RGBBackColor(&kSheetWhite);
  ClipRect(&w->port->portRect);
  DrawTopBar(w);
  /* The shell's size box, ridged while the window is in front, as every
     other document window draws it. */
  RedrawWindowGrowBox(w->port);
  DrawSplitHandles(w);
  DrawHintBox(w);
  DrawControls(w->port);
}

void DrawSplitHandles(DataSetWindow* w) {
  PaintRect(&w->g.verticalHandle);
  DrawRaisedBox(&w->g.horizontalHandle);
}

void DrawHintBox(DataSetWindow* w) {
  /* The present layout gives the hint box no room; hints go to the
     application's Hints window instead. */
  const Rect& box = w->g.hintBox;
  if (EmptyRect(&box)) return;
  RGBForeColor(&kSheetBlack);
  RGBBackColor(&kSheetWhite);
  FrameRect(&box);
  Rect inside = box;
  InsetRect(&inside, 1, 1);
  EraseRect(&inside);
}

void DataSetUpdate(DataSetWindow* w) {
  if (w == nullptr || w->port == nullptr || w->bars[1] == nullptr) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  UsePort(w);
  BeginUpdate(w->port);
  RelayoutDataSetWindow(w);
  UsePort(w);
  DrawWindowChrome(w);
  PrepareShownStatistics(w);
  DataSetSheetSource source(w->dataSet);
  const Rect area = (*w->port->visRgn)->rgnBBox;
  DrawDataSetGrid(w->g, source, area);
  DrawSelectionHighlight(w);
  ClipRect(&w->port->portRect);
  EndUpdate(w->port);
  SetPort(saved);
}

/* ---- recorded areas ---- */

void InvalidateSheetAreas(DataSetWindow* w, SInt32 count, const SInt32* ranges, bool stretch, bool rowNumbers) {
  /* A new layout (columns taken out or put in) moves the column names and
     the attribute rows of every column after the change, which the areas
     of the top panes do not name: the whole sheet is drawn again. */
  const DataSetRecord* stored = Stored(w);
  const bool newLayout = stored != nullptr && stored->relayout;
  RelayoutDataSetWindow(w);
  SetOrigin(0, 0);
  const SheetGeometry& g = w->g;
  if (newLayout) {
    for (const SheetPane& p : g.panes) {
      if (!p.shown) continue;
      Rect whole = p.cells;
      if (!EmptyRect(&p.header)) UnionRect(&whole, &p.header, &whole);
      if (!EmptyRect(&p.rowNumbers)) UnionRect(&whole, &p.rowNumbers, &whole);
      InvalRect(&whole);
    }
  }
  for (SInt32 i = 0; i < count; ++i) {
    SInt32 top = ranges[4 * i], left = ranges[4 * i + 1], bottom = ranges[4 * i + 2], right = ranges[4 * i + 3];
    if (top > bottom) std::swap(top, bottom);
    if (left > right) std::swap(left, right);
    const bool wholeColumns = top == 0 && bottom == 0, wholeRows = left == 0 && right == 0;
    for (SInt16 pane = 1; pane <= 4; ++pane) {
      const SheetPane& p = g.panes[pane - 1];
      if (!p.shown) continue;
      /* Attribute rows live in the top panes, data rows in the bottom
         ones; whole columns reach both. */
      if (!wholeColumns && (top < 0) != PaneIsTopRow(pane)) continue;
      SInt32 b = bottom, r = right;
      if (stretch && !wholeColumns && !wholeRows) {
        /* An area that stretches runs to the end of the sheet in its
           direction: rows moved by an insert or delete redraw below. */
        b = std::max(b, g.ranges[PaneRowRange(pane) - 1].maximum);
      }
      Rect area = PaneSelectionRect(g, pane, top, left, b, r, true, true);
      if (stretch && wholeColumns) area.right = p.cells.right;
      if (stretch && wholeRows) area.bottom = p.cells.bottom;
      if (!EmptyRect(&area)) InvalRect(&area);
    }
  }
  if (rowNumbers) {
    for (const SheetPane& p : g.panes) {
      if (p.shown && p.hasRowNumbers) InvalRect(&p.rowNumbers);
    }
  }
}
