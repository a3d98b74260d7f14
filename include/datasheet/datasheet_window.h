/*
** The window a data set is shown in: its record (a fixed pool of eight, then
** the heap), creation, layout, font metrics, update, scrolling, window
** events, splits and the redraw of recorded areas. The data set's own
** record (data_set.h) keeps what is stored; the window record keeps the
** drawn state and copies the stored fields in before each use and out after
** each scroll or split.
*/
#ifndef NB_INCLUDE_DATASHEET_WINDOW_H
#define NB_INCLUDE_DATASHEET_WINDOW_H

#include "data_set.h"
#include "datasheet_geometry.h"
#include "om.h"
#include "platform/controls/controls.h"
#include "platform/windows/windows.h"

constexpr SInt32 kDataSetWindowPoolSize = 8;
/* The heap must keep this much free for a ninth and later record. */
constexpr SInt32 kDataSetWindowHeapReserve = 41630;
/* Growing stops at kMinimumSheetWidth by kMinimumSheetHeight (data_set.h);
   'Wst#' 1000 holds the balloon and hint texts. */
constexpr SInt16 kSheetHelpTexts = 1000;
constexpr SInt16 kSheetActiveHint = 20;

enum : UInt32 { kDataSetWindowTag = 'Data' };
enum : UInt32 { kSlotFree = 0, kSlotPool = 1, kSlotHeap = 2 };

struct DataSetWindow {
  CWindowRecord window{};  /* first, so the record is the window */
  UInt32 tag = 0;
  UInt32 allocation = kSlotFree;
  ObjectID dataSet = 0;
  WindowPtr port = nullptr; /* the window made in `window` */
  SInt16 font = 0;
  SInt16 size = 0;
  SheetGeometry g;
  ControlHandle bars[4] = {};
  FontInfo metrics{};
  UInt8 shown = 0;
  ControlHandle criteriaControl = nullptr; /* the top bar's criteria pop-up */
};

/* ---- records ---- */
DataSetWindow* AllocateDataSetWindowRecord();
void FreeDataSetWindowRecord(DataSetWindow** record);
SInt32 CountDataSetWindowRecords();
/* Whether a platform without room for more than the pool is simulated
   (the Win32s rule); tests set it. */
void SetDataSetWindowPoolOnly(bool poolOnly);

/* The top-left point the next new window takes; tests that make windows
   put it back so that the windows of later tests open where they expect. */
Point NextDataSetWindowPlace();
void SetNextDataSetWindowPlace(Point topLeft);

/* ---- creation and disposal ---- */
DataSetWindow* NewDataSetWindow(ObjectID dataSet, ConstStr255Param title);
OSErr CreateDataSetWindow(ObjectID dataSet, DataSetWindow* record, ConstStr255Param title);
void DisposeDataSetWindow(DataSetWindow** record);
/* The controls the record owns; the caller closes the window. */
void DisposeDataSetWindowParts(DataSetWindow* record);
DataSetWindow* FindDataSetWindow(ObjectID dataSet);
DataSetWindow* DataSetWindowOf(WindowPtr window);
/* The record's kind tag is the data set window's. */
bool IsDataSetWindowRecord(const DataSetWindow* record);
/* Asks for a layout before the next use and marks the sheet modified;
   the whole window is redrawn. */
void MarkDataSetWindowForRelayout(DataSetWindow* record);

/* ---- columns and cells ---- */
/* The variable of a column (negative: a compact); 0 out of range. */
ObjectID GetDataSetWindowColumnVar(const DataSetWindow* record, SInt32 column);
/* A variable's column, -(its place among the compacts), else 0. */
SInt32 ColumnIndexOfVariable(const DataSetWindow* record, ObjectID variable);
/* The columns of a compact's first and last members (0 when not shown). */
void CompactColumnSpan(const DataSetWindow* record, ObjectID compact, SInt32* first, SInt32* last);
/* A column as drawn: a compact (negative) stands at its first member. */
SInt32 DisplayColumn(const DataSetWindow* record, SInt32 column);
bool IsInputColumn(const DataSetWindow* record, SInt32 column);
bool IsInputCell(const DataSetWindow* record, SInt32 column, SInt32 row);
/* The cell lies inside the pane's ranges (0 for either: any). */
bool PaneShowsCell(const DataSetWindow* record, SInt16 pane, SInt32 column, SInt32 row);
/* Hooks for the data layer (port, front window, redraw, invalidation,
   disposal); installed when the library loads. */
void InstallDataSheetServices();

/* ---- layout and metrics ---- */
void SetUpDataSetWindowFont(DataSetWindow* w);
void RelayoutDataSetWindow(DataSetWindow* w);
void LayoutDataSetScrollBars(DataSetWindow* w);
void ResizeDataSetWindow(DataSetWindow* w, SInt16 width, SInt16 height);
/* The sheet font changes size: metrics, then every column width rescaled. */
void ApplySheetFontMetrics(DataSetWindow* w, SInt16 oldSize, SInt16 newSize);
/* The row height of the sheet's font, for both row ranges. */
void SetRowHeightFromFont(DataSetWindow* w);
/* Each column's width scaled from the old font size to the new. */
void RescaleColumnWidths(SInt32 count, const ObjectID* columns, SInt16 oldSize, SInt16 newSize);
/* The default width of a column with this name in the sheet's font, and
   the least any column may be. */
SInt16 DefaultColumnWidth(ConstStr255Param name);
SInt16 MinimumColumnWidth();
/* Copies the stored sheet state (ranges, splits, counts) from and to the
   data set's record. */
void PullSheetState(DataSetWindow* w);
void PushSheetState(DataSetWindow* w);

/* ---- drawing ---- */
void DataSetUpdate(DataSetWindow* w);
void DrawWindowChrome(DataSetWindow* w);
void DrawSplitHandles(DataSetWindow* w);
void DrawHintBox(DataSetWindow* w);
void UpdateRangeScrollBar(DataSetWindow* w, SInt16 range);

/* ---- scrolling ---- */
/* Scrolls a range by k items, moving what is drawn and drawing only what
   comes into view; answers the pixels moved. */
SInt32 ScrollDataSetRange(DataSetWindow* w, SInt16 range, SInt64 k);
/* Moves the drawn pixels of every pane of the range by the pixels in the
   direction; the region receives what is uncovered. */
void ScrollPanesOfRange(DataSetWindow* w, SInt16 range, SInt32 pixels, SInt16 direction, RgnHandle region);
void ScrollBarPart(DataSetWindow* w, SInt16 range, SInt16 part, SInt16 value);
void PageRange(DataSetWindow* w, SInt16 range, SInt16 part);
void ScrollPaneToCell(DataSetWindow* w, SInt16 pane, SInt32 column, SInt32 row);
/* Brings the variable's column into the active pane (1873); 3 when it is
   no column of the sheet. */
OMStatus DataSetShowColumn(DataSetWindow* w, ObjectID variable);
void TrackDataSetScrollBar(DataSetWindow* w, Point pt);

/* ---- events ---- */
void DataSetActivate(DataSetWindow* w, bool active);
void DataSetGrow(DataSetWindow* w, Point pt);
void DataSetZoom(DataSetWindow* w, SInt16 oldWidth, SInt16 oldHeight);
/* Keys by character code: answers false when the key is the selection's
   (no selection yet: the caller beeps). */
bool DataSetKeyDown(DataSetWindow* w, SInt16 charCode, bool shift, bool command);
/* Content clicks that belong to the window (bars, splits, corner box);
   false for clicks on cells and headers. */
bool DataSetContentClick(DataSetWindow* w, Point pt, bool doubleClick);
/* The balloon item of 'Wst#' 1000 for a point, with its hot rectangle; 0
   for none. */
SInt16 DataSetBalloonItem(DataSetWindow* w, Point pt, Rect* hot);
bool PointInScrollBar(const DataSetWindow* w, Point pt);

/* The window codes 413-431 of the data set's object, passed on by the data
   set; kOMNotHandled for what the window class answers. */
SInt32 DataSetWindowCode(OMMessage* m);
/* The window-class messages the data set leaves to its window
   (DataSheetHooks::windowClassMessage). */
SInt32 DataSetWindowClassCode(OMMessage* m, Boolean* passOn);
/* Scrolls a variable's column into the active pane (not handled: no such column). */
OMStatus DataSetShowColumn(DataSetWindow* w, ObjectID variable);

/* ---- splits ---- */
void TrackSplit(DataSetWindow* w, Point pt, SInt16 hit, bool doubleClick);
/* A new split value (a drag's end), clamped and applied. */
void SetSplits(DataSetWindow* w, SInt32 vertical, SInt32 horizontal);

/* ---- recorded areas ---- */
/* Invalidates sheet ranges {top, left, bottom, right} in every pane. */
void InvalidateSheetAreas(DataSetWindow* w, SInt32 count, const SInt32* ranges, bool stretch, bool rowNumbers);

#endif
