/*
** Plots: the plot base (TPlot, class 115) that every plot of a graph
** stands on, and the row plots built on it (TRowPlot 116, the univariate
** plots 117-120, the bivariate plots 121-123) with the line plots' options
** dialog.
**
** A plot's data handle is the innard's record (innards.h) followed by the
** PlotRecord; a subclass allocates the whole handle with its own fields
** after it. The plot base keeps the bounds the plot asks of its axes, a
** coarse hit map of where marks were drawn, the rectangle of its reference
** line labels and the state of an incremental drawing pass: 650 starts a
** gathering pass, and each idle turn (14) draws at most kPlotRowsPerStep
** rows through the subclass's row callback, so the event loop keeps
** answering input while a large plot draws.
**
** Records here live only in memory (native sizes) except PlotHitMap, whose
** 206 bytes are also its stored form. The plot block is little-endian and
** written field by field (graph/plot_stored.cpp).
*/
#ifndef NB_INCLUDE_PLOTS_H
#define NB_INCLUDE_PLOTS_H

#include "graph_axes.h"
#include "graphs.h"
#include "innards.h"
#include "om_classes.h"
#include "plot_drawing.h"

/* ---- The hit map ---- */

/* 32 x 32 cells over `frame`; cell (x, y), both 1..32, is bit (y & 7) of
   cells[6 x + (y >> 3)] (column 0 is never set). */
constexpr SInt16 kHitMapCells = 32;
constexpr UInt32 kHitMapColumnBytes = 6;
constexpr UInt32 kHitMapSize = 206;
struct PlotHitMap {
  Rect frame;
  UInt8 cells[33 * kHitMapColumnBytes];
};
static_assert(sizeof(PlotHitMap) == kHitMapSize);

/* ---- The plot record ---- */

/* A subclass's per-row drawing step: the entry (the cell the row belongs
   to, 1 when not split), the cell detail of the gathering, the row's
   values (a handle of Fingers) and the plot's drawCache; 0 stops. */
typedef Boolean (*PlotRowProc)(UInt32 entry, Handle cellDetail, Handle values, Handle drawCache);

struct PlotRecord {
  PlotAxisBounds xBounds;
  PlotAxisBounds yBounds;
  PlotHitMap hitMap;
  UInt8 hitMapValid;       /* hitMap reflects the last complete pass */
  UInt8 axesRefreshed;
  UInt8 legendRefreshed;
  UInt8 marksRefreshed;
  UInt8 labelsRefreshed;
  UInt8 drawnCompletely;   /* the last pass ran to its end */
  Rect labelsRect;         /* reference-line labels; kEmptyMarkerRect for none */
  Handle drawCache;        /* PlotDrawContext + the subclass's fields; owned */
  GatherState gatherState; /* while a pass runs */
  PlotRowProc rowCallback;
  UInt8 drawDone;          /* no pass pending */
};

/* The data handle of a plot that adds nothing. */
struct PlotData {
  InnardRecord innard;
  PlotRecord plot;
};

/* The plot block after the innard's: 264 bytes. */
constexpr UInt32 kPlotBlockSize = 264;
constexpr UInt32 kPlotBlockTag = 0x00010002;
constexpr UInt32 kPlotBlockOldTag = 0x00010001;

/* Rows drawn per idle turn. */
constexpr SInt32 kPlotRowsPerStep = 50;

/* One legend entry's text style (PlotLoadLegendFonts). */
struct PlotTextStyle {
  SInt16 font;
  SInt16 face;
  SInt16 size;
  RGBColor color;
};
static_assert(sizeof(PlotTextStyle) == 12);

/* The head of every plot's drawCache, filled by PlotBeginDrawing. */
struct PlotDrawContext {
  UInt8 axesExchanged;
  Rect plotArea;             /* the graph's bounds */
  PlotHitMap hitMap;
  UInt8 markHitMap;          /* drawing marks sets cells */
  Handle xMapContext;
  Handle yMapContext;
  AxisValueToPixelProc xMap;
  AxisValueToPixelProc yMap;
  Handle rowRecords;         /* every entry's appearance record, in entry order */
  SInt32 drawState;          /* -1 at set-up; 1 once a line end was drawn */
  SInt16 markerColumn;       /* 1-based place of the marker-label value; 0 none */
  Handle legendFonts;        /* PlotTextStyle per entry, or nil */
  /* The boxes of the marker labels drawn in this pass, as Rects, or nil. A
     label that would cover one of them is left out, so that a chart of
     thousands of points shows the labels that fit rather than a pile. */
  Handle labelBoxes;
};

/* ---- Message codes ---- */
enum : SInt32 {
  kPlotRecomputeBounds = 653,
  kPlotFinishDrawing = 659,
  kPlotInvalLabels = 660,
  kPlotIncludesZero = 661,
  kPlotHasNoData = 662,
  kPlotGetMargin = 664,
};

/* VarSpec item types of plots. */
enum : SInt16 {
  kPlotItemX = 3,
  kPlotItemY = 4,
  kPlotItemMarkerLabels = 10,
  kPlotItemValues = 5003,
  kPlotItemMoreValues = 5004,
  kPlotItemCellNames = 5005,
  kPlotItemLegend = 5006,
  kPlotItemMoreX = 5008,
  kPlotItemMoreY = 5009,
  kPlotItemCellReference = 5011,
};

/* Busy note while a plot handles a change: STR# 20100 item 1. */
constexpr SInt16 kPlotNotesList = 20100;
constexpr SInt16 kPlotBusyNote = 1;
/* Plot names (11): STR# 20103, ^0 the display object's id. */
constexpr SInt16 kPlotNamesList = 20103;

/* ---- Message records ---- */

/* 659 {the drawCache}. */
struct PlotCacheMessage {
  OMMessage header;
  Handle drawCache;
};

/* 1304 to a plot. */
struct PlotCalculationMessage {
  OMMessage header;
  UInt8 first;
  UInt8 second;
};

/* 1944 as the plot sends it on to its analysis display. */
struct DisplayGraphQueryMessage {
  OMMessage header;
  UInt16 spare;
  UInt32 dimension;
  ObjectID plot;
  SInt16 itemType;
  SInt16 itemNumber;
  SInt16 endInset;   /* out */
  UInt8 noZeroLine;  /* out */
};

/* 645 to an axis: reference lines at every value of a variable. */
struct AxisCategoryLineMessage {
  OMMessage header;
  ObjectID otherAxis;
  ObjectID variable;
  SInt16 saturation;
  ConstStr255Param label;
  Rect textBox;      /* out */
};

extern "C" {

/* ---- The record ---- */

/* Nil when the handle is missing or too short for a plot. */
PlotData* PlotDataOf(Handle plot);
/* The PlotRecord defaults: bounds reset, flags 1, drawDone 1, no cache. */
void PlotInitRecord(PlotRecord* record);

/* ---- Hit map ---- */
void HitMapClear(PlotHitMap* map, const Rect* frame);
void HitMapMarkRect(const Rect* rect, PlotHitMap* map);
/* The cell (1 to 32) of a coordinate along a frame edge lo..hi, and the
   marking of cells left..right by top..bottom: HitMapMarkRect in two
   steps, for callers that keep the cells of an edge's pixels. */
SInt16 HitMapCellOf(SInt16 v, SInt16 lo, SInt16 hi);
void HitMapMarkCells(PlotHitMap* map, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
Boolean HitMapTest(Point point, const PlotHitMap* map);
/* The stored 206 bytes (little-endian frame, then the cells). */
void HitMapToBytes(const PlotHitMap* map, UInt8 bytes[kHitMapSize]);
void HitMapFromBytes(const UInt8 bytes[kHitMapSize], PlotHitMap* map);

/* ---- Bounds ---- */
void PlotResetBounds(PlotAxisBounds pair[2]);
/* A plot's data with both its bounds reset, as a recomputation starts;
   nil when the handle holds no plot. */
PlotData* PlotClearBounds(Handle plot);
/* Widens [min, max] by the summary's extremes in the variable's type. */
void WidenRangeByUnivariates(const UnivariateBlock* univariates, UInt32 dataType, float* minimum, float* maximum);
/* The fixed bounds of named parameters ("xAxisLocked", ...). */
void PlotReadAxisLocks(Handle plot);
/* The range of the reference lines of one direction; true when max >= min. */
Boolean PlotRefLineRange(Handle plot, ObjectID self, Boolean horizontal, float* minimum, float* maximum);
/* From the variable of the item type: 3 without it or its summary. */
OMStatus PlotVariableRange(Handle plot, ObjectID self, SInt16 itemType, float* minimum, float* maximum,
                           SInt32* count, Boolean* hasMissing);

/* ---- Axes and mapping ---- */
void PlotGetAxes(Handle plot, ObjectID* xAxis, ObjectID* yAxis);
Fixed PlotMapValue(Handle context, float value, AxisValueToPixelProc map);
Fixed PlotMapLevel(Handle context, Handle level, AxisValueToPixelProc map);
typedef SInt16 (*PlotCombineProc)(SInt16 current, SInt16 pixel);
void PlotMapToPoint(float value, Handle context, AxisValueToPixelProc map, Boolean exchanged, SInt16* a,
                    PlotCombineProc combineA, SInt16* b, PlotCombineProc combineB);
Boolean PlotAxesAreLinear(Handle plot);
UInt8 PlotAxesAreEqual(ObjectID self);
Boolean GraphAxesIncludeLines(ObjectID graph);
/* y = slope x + intercept (slope the missing float: x = intercept) clipped
   to the plot area; false when it misses. */
Boolean PlotLineEndPoints(Handle plot, ObjectID self, float slope, float intercept, Point* p1, Point* p2);

/* ---- Drawing context ---- */
Boolean PlotBeginDrawing(Handle plot, ObjectID self, PlotDrawContext* context);
void PlotEndDrawing(PlotDrawContext* context);
Handle PlotLoadRowRecords(ObjectID indexTable, ObjectID self);
Handle PlotLoadLegendFonts(Handle plot, SInt16 count, ObjectID self);
SInt16 PlotRowCount(ObjectID self);
/* The appearance record of an entry in the context's rowRecords; nil when
   absent. */
const void* PlotRowRecord(const PlotDrawContext* context, UInt32 entry, UInt32 recordSize);

/* ---- Entries ---- */
typedef void (*PlotEntryProc)(SInt16 entry, void* refcon);
OMStatus PlotForEachRowRecord(Handle plot, ObjectID self, void* buffer, PlotEntryProc callback, void* refcon);
typedef void (*PlotEntryChangeProc)(void* refcon);
OMStatus PlotUpdateRowRecords(Handle plot, ObjectID self, SInt16 entry, void* buffer, PlotEntryChangeProc callback,
                              void* refcon);
OMStatus PlotGetRowEntry(Handle plot, ObjectID self, SInt16 entry, StringPtr label, void* buffer);
Rect PlotSymbolMargin(Handle plot, ObjectID self);
/* The legend symbols of one kind (LevelStyleKind) for every entry. */
OMStatus PlotAddLegendSymbols(Handle plot, ObjectID self, UInt32 kind, LegendTally* tally, Handle styles,
                              SInt32* count);

/* ---- Marker labels ---- */
void PlotSetMarkerFont(const PlotDrawContext* context, SInt16 entry, SInt16* ascent, SInt16* descent);
void PlotDrawMarkerString(SInt16 h, SInt16 v, Handle values, PlotDrawContext* context, SInt16 entry);

/* ---- Messages to the plot itself ---- */
void PlotGetAxisLabel(ObjectID self, SInt32 axis, StringPtr text);
Rect PlotGetMargin(ObjectID self);
OMStatus PlotRecomputeBounds(ObjectID self);
/* 1944 to the object (the graph asks its first plot); both 0 on failure. */
void PlotDisplayQuery(ObjectID object, ObjectID axis, UInt32 dimension, SInt16* endInset, UInt8* noZeroLine);

/* ---- Reference lines and refreshes ---- */
void PlotComputeLabelsRect(Handle plot);
void PlotInvalLabels(Handle plot);
void PlotDrawReferenceLines(Handle plot, ObjectID self);
void PlotRefreshAxes(Handle plot, ObjectID self, Boolean idle);
void PlotRefreshLegend(Handle plot, Boolean idle);
void PlotRefreshMarks(Handle plot, Boolean idle);
void PlotRefreshLabels(Handle plot, Boolean idle);
/* No view, or its view is idle. */
Boolean PlotViewIsIdle(Handle plot);

}  // extern "C"

/* ---- Row plots ---- */

/* The line a line plot is drawing for one cell: its last point. */
struct LineState {
  UInt8 valid;
  Fixed x;
  Fixed y;
  SInt32 entry;   /* whose appearance the line uses */
};

/* Places in `columns` of the values gathered for each row. */
enum : int {
  kRowColumnX = 0,
  kRowColumnY = 1,      /* the value variable of univariate plots */
  kRowColumnMoreX1 = 2,
  kRowColumnMoreX2 = 3,
  kRowColumnMoreY1 = 4,
  kRowColumnMoreY2 = 5,
};

/* The drawCache of every row plot. */
struct RowPlotCache {
  PlotDrawContext context;
  SInt16 columns[6];       /* 1-based places; 0 not gathered */
  UInt32 rowCounter;       /* running number of the last value drawn */
  Fixed barBase;           /* pixel of 0 on the value axis */
  Fixed barWidth;          /* pixels of one running number */
  UInt8 zeroInside;
  SInt16 lineCount;
  Handle lineStates;       /* lineCount LineStates, line plots only */
  ObjectID xLevelVariable; /* drawn at level numbers when nominal */
  ObjectID yLevelVariable;
  /* A pass whose marks all share one entry's appearance draws a mark once
     per pixel and a vertical stroke once per covered run: drawing the same
     shape in the same colour again changes no pixel. */
  SInt32 markEntry;        /* -1 none drawn yet, 0 several entries */
  Handle drawnMarks;       /* one bit per pixel of the plot area */
  Handle strokeRuns;       /* per column of the plot area: i16 top, bottom */
  /* Sizes checked once a pass rather than once a row. */
  Size recordBytes;        /* of context.rowRecords */
  Handle valuesSeen;       /* the gathering's values handle, and its Fingers */
  SInt32 valuesCount;
  /* The axes' linear mappings (offset, scale), read once a step rather
     than through each axis's handle for every value. */
  UInt32 mappingStep;      /* the step they were read in; 0 none */
  UInt8 xLinear;
  UInt8 yLinear;
  double xMapping[2];
  double yMapping[2];
  UInt8 lastMarkedValid;   /* lastCells holds the cells marked last */
  UInt8 patternKnown;      /* the lines' pen pattern, looked up once a pass */
  SInt16 patternItem;
  Pattern pattern;
  /* The appearance of the entry whose line moved last and what follows
     from it, worked out when the entry changes rather than every row. */
  SInt32 linkEntry;        /* 0 none yet */
  SymbolLineStyle linkStyle;
  UInt8 linkUniform;       /* segments and symbols paint one solid colour */
  SInt16 linkPenWidth;     /* the segments' pen in pixels */
  /* The hit map cells of the frame's pixels, across then down (one byte
     each, frame width + 1 then height + 1), and the cells marked last. */
  Handle hitCells;
  Rect hitCellsFrame;
  Rect lastCells;
};

/* The data handle of the line plots: one field after the plot record. */
struct LinePlotData {
  InnardRecord innard;
  PlotRecord plot;
  UInt8 separateLines;     /* one line per cell (1) or one through all rows */
};

/* Appearance record sizes (1429): points, bars, lines. */
constexpr UInt32 kPointRecordSize = sizeof(SymbolStyle);
constexpr UInt32 kBarRecordSize = sizeof(FillStyle);
constexpr UInt32 kLineRecordSize = sizeof(SymbolLineStyle);

/* Stored blocks after the plot block. */
constexpr UInt32 kRowPlotBlockSize = 14;
constexpr UInt32 kUnivariateBlockSize = 22;
constexpr UInt32 kBivariateBlockSize = 26;
constexpr UInt32 kRowLeafBlockSize = 14;
constexpr UInt32 kRowPlotBlockTag = 0x00010001;

/* The line plot options dialog. */
constexpr SInt16 kLinePlotDialog = 21150;

extern "C" {

/* Joins the cell's line to (x, y) (16.16 pixels); always 1. */
Boolean RowPlotLineTo(UInt32 entry, Fixed x, Fixed y, Handle values, Handle cache);
/* The symbols of the lines' last points (659 of the line plots). */
void RowPlotFinishLines(Handle cache);
/* The cache of a row plot's drawCache handle, nil when too short. */
RowPlotCache* RowPlotCacheOf(Handle cache);
/* The line plots' `separateLines` field, nil for other plots. */
UInt8* LinePlotSeparateLines(ObjectID plot);
/* The options dialog of a line plot; answers 1 when it was cancelled. */
UInt8 DoLinePlotDialog(ObjectID plot, ObjectID graph, UInt8* separateLines);

/* The class dispatchers TPlot and TRowPlot ... TBiLinePlot are declared
   with the other classes in om_classes.h. */

}  // extern "C"

#endif
