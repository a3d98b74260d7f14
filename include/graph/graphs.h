/*
** Graphs: the display object that holds plots, their axes, two axis
** titles, a plot frame and a legend (TGraph, class 99), the layout that
** keeps those parts consistent with the plots, the graph class settings
** kept in the preferences file as 'PREF' "GRAP", and the legend classes
** (TLegend 111, TLegendPair 112, TLegendSymbol 113).
**
** The graph talks to its axes only through the axis protocol
** (graph_axes.h), to its plots through the plot messages named here, and
** to its legend through 1550-1552. Records live only in memory (native
** sizes); stored blocks are little-endian and written field by field.
*/
#ifndef NB_INCLUDE_GRAPHS_H
#define NB_INCLUDE_GRAPHS_H

#include "display_objects.h"
#include "graph_axes.h"
#include "om.h"
#include "plot_drawing.h"
#include "view_items.h"

/* ---- The graph record ---- */

struct GraphRecord {
  DisplayObjectRecord display;   /* its innard list is the plot list */
  ObjectID frame;                /* the plot frame (class 86), 0 until needed */
  SInt32 xAxisCount;
  SInt32 yAxisCount;
  Handle xAxes;                  /* ObjectIDs, the first the main axis; nil none */
  Handle yAxes;
  UInt8 xAxisHidden;
  UInt8 yAxisHidden;
  UInt8 axesExchanged;
  UInt32 frameKind;              /* 0, 1 or 2 */
  ObjectID xAxisTitle;
  ObjectID yAxisTitle;
  ObjectID legend;
  UInt8 legendShown;
  UInt8 legendChosen;
  UInt8 layoutCurrent;
  UInt8 legendCurrent;
  UInt8 axisScalesCurrent;
  UInt8 equalAxesCurrent;
  UInt8 changeDeferred;
  UInt8 rangeIncludesRefLines;
};

/* The graph's own stored block after the display object's: 58 bytes, then
   the x and y axis lists. */
constexpr UInt32 kGraphBlockTag = 0x00010001;
constexpr UInt32 kGraphBlockSize = 58;

/* ---- Graph class settings ('PREF' "GRAP") ---- */

/* The class settings are kept as their little-endian bytes, the same form
   as the preference record; the offsets name the fields. */
constexpr UInt32 kGraphSettingsSize = 226;
constexpr UInt32 kGraphSettingsTag = 0x00010002;
constexpr UInt32 kGraphSettingsOldTag = 0x00010001;
/* A version-1 record: its fields end with the byte at 222, kept at an even
   size. */
constexpr UInt32 kGraphSettingsOldSize = 224;

enum : UInt32 {
  kGraphSetChecksum = 4,
  kGraphSetFlavor = 8,            /* u16 */
  kGraphSetAxisDecimals = 10,     /* u16 */
  kGraphSetDecimals = 12,         /* u16 */
  kGraphSetAlternate = 14,        /* u8 */
  kGraphSetAlternateCopy = 15,    /* u8 */
  kGraphSetPatterns = 16,         /* 16 x i16 */
  kGraphSetSymbols = 48,          /* 16 x u32 */
  kGraphSetColors = 112,          /* 16 x 3 x u16 */
  kGraphSetHeight = 208,          /* i16 */
  kGraphSetWidth = 210,           /* i16 */
  kGraphSetFrameKind = 212,       /* u32 */
  kGraphSetSymbolSize = 216,      /* u32 16.16 */
  kGraphSetVariation = 220,       /* u32 */
  kGraphSetAxisDialogForm = 224,  /* u8 */
};

/* ---- Message codes ---- */
enum : SInt32 {
  /* answered by the graph */
  kGraphAxesExchanged = 600,
  kGraphFirstAxis = 601,
  kGraphRelayoutNow = 602,
  kGraphShowLegend = 603,
  kGraphHideLegend = 604,
  kGraphReserved = 605,  /* carries nothing: refused */
  kGraphAxesChanged = 606,
  kGraphLayoutStale = 607,
  kGraphLegendStale = 608,
  kGraphScalesStale = 609,
  kGraphTitlesStale = 610,
  kGraphLegendChosen = 611,
  kGraphRangeIncludesRefLines = 612,
  /* sent to plots */
  kPlotDraw = 650,
  kPlotAxisKinds = 651,
  kPlotAxisBounds = 652,
  kPlotAxisTitle = 654,
  kPlotLegendEntryCount = 655,
  kPlotLegendEntries = 656,
  kPlotLegendEntry = 657,
  kPlotWantsEqualAxes = 658,
  kPlotTakesNoAxes = 663,
  kPlotAxisInfo = 1944,
  /* the legend */
  kLegendSetPlots = 1550,
  kLegendRebuildEntries = 1551,
  kLegendRefreshStyles = 1552,
  kLegendPairSetKey = 1553,
  kLegendSymbolSetSample = 1554,
  kLegendGetSample = 1555,
  kLegendPairGetKey = 1556,
  kLegendPairRefresh = 1557,
};

/* Axis kinds a plot wants (651) besides those of plot_drawing.h: 7 is the
   nominal axis; 8, what a nominal variable asks for, the level axis. */
enum : UInt32 {
  kAxisKindHidden = 1,
  kAxisKindDataRow = 3,
  kAxisKindLevel = kAxisKindNominal,
};

/* ---- Message records ---- */

/* The bounds a plot gathers for one axis (652 carries two: x, then y). */
struct PlotAxisBounds {
  UInt8 lowerLocked;
  UInt8 upperLocked;
  float lower;
  float upper;
  ObjectID axisVariable;
  UInt8 barAxis;
  UInt8 spare;
};
constexpr float kPlotBoundsResetLower = 3.4e38f;
constexpr float kPlotBoundsResetUpper = -3.4e38f;

/* 600, 611, 612 {answer}; 601 {dimension, axis out}. */
struct GraphDimensionMessage {
  OMMessage header;
  UInt32 dimension;   /* 0 x, 1 y */
  ObjectID axis;      /* out */
};

/* 651 {x, y and two further kinds, in and out}. */
struct PlotAxisKindsMessage {
  OMMessage header;
  UInt32 kinds[4];
};
/* 652 {the two bounds records}. */
struct PlotAxisBoundsMessage {
  OMMessage header;
  PlotAxisBounds* bounds;
};
/* 654 {dimension, title out}. */
struct PlotAxisTitleMessage {
  OMMessage header;
  UInt32 dimension;
  StringPtr title;
};
/* 1944 {dimension, axis; end inset and no-zero-line flag out}. */
struct PlotAxisInfoMessage {
  OMMessage header;
  UInt16 spare;
  UInt32 dimension;
  ObjectID axis;
  SInt16 endInset;
  UInt8 noZeroLine;
};

/* ---- Legends ---- */

/* One remembered style: u32 kind (1 box, 2 marker, 3 line, 4 line with
   marker, 5 box with marker), then 34 bytes of style. */
constexpr UInt32 kLegendStyleEntrySize = 38;
struct LegendStyleEntry {
  UInt8 bytes[kLegendStyleEntrySize];
};
/* The styles list: i16 capacity, i16 used count, then the entries. */
constexpr UInt32 kLegendStylesHeader = 4;

struct LegendRecord {
  CompositeRecord composite;
  ObjectID anchorObject;
  ObjectID frame;
  UInt8 hasBorder;
  UInt8 hasShadow;
  UInt8 hasRoundCorners;
  UInt32 layout;        /* 0 one column, 1 two columns, 2 one row */
  Handle pairs;         /* TLegendPair ids in display order, nil none */
  Handle plots;         /* the legend's copy of the graph's plot list */
  AnchorRecord anchor;
  Handle styles;        /* the styles list above, nil none */
};

struct LegendPairRecord {
  CompositeRecord composite;
  ObjectID plot;
  SInt16 entryIndex;
  ObjectID symbol;
  ObjectID label;
};

struct LegendSymbolRecord {
  ViewItemRecord item;
  LegendStyleEntry sample;
};

constexpr UInt32 kLegendBlockTag = 0x00010001;
constexpr UInt32 kLegendBlockSize = 44;
constexpr UInt32 kLegendPairBlockSize = 42;
constexpr UInt32 kLegendSymbolBlockSize = 58;

/* What plots tally while they list their entries (656); zeroed once per
   rebuild. */
struct LegendTally {
  SInt16 unused;
  SInt16 kindCounts[5];
  UInt8 patternsGiven[6];
  UsedColorList histogramColors;
  UInt32 markersGiven;
  UsedColorList colors;
  UInt32 lineMarkersGiven;
  UInt8 boxPatternsGiven[6];
};

/* 1550 {plot list or nil}. */
struct LegendPlotsMessage {
  OMMessage header;
  Handle plots;
};
/* 656 {tally, styles; entry count out}. */
struct PlotLegendEntriesMessage {
  OMMessage header;
  LegendTally* tally;
  Handle styles;
  SInt32 count;
};
/* 657 {entry, style to fill, label out}. */
struct PlotLegendEntryMessage {
  OMMessage header;
  SInt16 entry;
  LegendStyleEntry* style;
  StringPtr label;
};
/* 655 {entry count out}. */
struct PlotEntryCountMessage {
  OMMessage header;
  SInt32 count;
};
/* 1553, 1556 {plot, entry}. */
struct LegendPairKeyMessage {
  OMMessage header;
  ObjectID plot;
  SInt16 entry;
};
/* 537 forwarded to a plot for one entry {style, entry, pass-through}. */
struct PlotEntryStyleMessage {
  OMMessage header;
  ItemStyleAttributes* style;
  SInt16 entry;
  UInt8 passThrough;
};
/* 1554, 1555 {sample}. */
struct LegendSampleMessage {
  OMMessage header;
  LegendStyleEntry* sample;
};

extern "C" {

/* Nil when the handle holds no graph record. */
GraphRecord* GraphRecordOf(Handle data);

/* The class settings handle (the class reference constant), nil before
   the class is initialised. */
Handle GraphGetClassSettings(void);
/* The defaults of a graph class settings record. */
void GraphDefaultClassSettings(UInt8 settings[kGraphSettingsSize]);
/* Takes a stored 'GRAP' record of the given version into `settings`:
   only a record of exactly its version's size is used (226 bytes, or a
   version-1 record's 224), a version-1 one converted. False otherwise. */
Boolean GraphSettingsFromRecord(const UInt8* bytes, UInt32 size, UInt32 version,
                                UInt8 settings[kGraphSettingsSize]);
/* Writes the settings to the preferences file as 'PREF' "GRAP" (version
   and checksum set on the copy written). */
OMStatus GraphWriteClassSettings(const UInt8 settings[kGraphSettingsSize]);
/* Writes the class's own settings as they are now (GraphWriteClassSettings
   of a copy); nilHandleErr when the class has none. */
OMStatus SaveGraphClassDefaults(void);
/* Reads the class settings from the preferences file, else builds the
   defaults. */
void GraphReadClassSettings(UInt8 settings[kGraphSettingsSize]);

/* The graph's layout. */
void GraphRelayout(Handle data, ObjectID graph);
void GraphChooseAxes(Handle data, ObjectID graph);
void GraphScaleAxes(Handle data, Handle plots, ObjectID xAxis, ObjectID yAxis);
void GraphLayoutAxes(Handle data, ObjectID graph);
void GraphSetAxisTitles(Handle data, ObjectID graph);
void GraphUpdateLegend(Handle data, ObjectID graph);
void GraphPlaceLegend(Handle data, ObjectID graph);
void GraphEqualizeAxes(Handle data, ObjectID graph);
void GraphEnsureFrame(Handle data, ObjectID graph);
void GraphSetFrameKind(Handle data, ObjectID graph, UInt32 kind);
void GraphFitFrame(Handle data, ObjectID graph);
Rect GraphAnchorRect(Handle data, ObjectID graph);
/* The axis class a kind asks for, 0 for none. */
ClassID AxisClassForKind(UInt32 kind);
/* Invalidates the item's bounds inset by 1 in its view. */
void InvalItemInterior(ObjectID item);
/* The answer to 600, 0 when the message fails. */
UInt8 GraphAxesExchanged(ObjectID graph);

/* Legends: the styles list's capacity and used count, 0 for nil. */
SInt16 LegendStylesCapacity(Handle styles);
SInt16 LegendStylesCount(Handle styles);
/* Whether a styles list read from a document fits its handle: capacity
   and count not negative, count at most capacity, and the handle exactly
   4 + 38 x capacity bytes. */
Boolean LegendStylesFit(Handle styles);

OMStatus TGraph(OMMessage* message);
OMStatus TLegend(OMMessage* message);
OMStatus TLegendPair(OMMessage* message);
OMStatus TLegendSymbol(OMMessage* message);

}  // extern "C"


/* ---- Settings dialogs of graphs and legends ---- */

/* Sent to plots after the graph's rangeIncludesRefLines changed. */
enum : SInt32 { kPlotRefLinesChanged = 653 };

/* 'DCmd' templates; every run is one transaction named by STR# 1116 item 7. */
enum : SInt16 {
  kGraphOptionsDCmd = 20100,
  kGraphDefaultsDCmd = 20101,
  kLegendOptionsDCmd = 21300,
};

/* What the graph options dialog edits; sizes in drawing units. */
struct GraphOptionValues {
  UInt8 axesExchanged;
  UInt8 titleShown;
  UInt8 legendShown;
  SInt16 width;
  SInt16 height;
  UInt32 frameKind;
  SInt16 decimals;
  UInt8 numberOption;    /* the number format's alternate form */
  UInt8 referenceLines;  /* rangeIncludesRefLines */
};

/* One run of the graph options dialog (1507). */
struct GraphOptionsState {
  UInt8 cancelled;
  ObjectID graph;
  ObjectID transaction;
  UInt8 legendChosen;    /* legendChosen when the run began */
  UInt8 legendAtStart;   /* legendShown when the run began */
  GraphOptionValues values;
  UInt8 pending;         /* values changed since the last apply */
  UInt8 applied;
  UInt8 touched;
  SInt16 widthUnit;      /* the unit pop-ups as last used */
  SInt16 heightUnit;
};

/* One run of the legend options dialog (1507 on a legend). */
struct LegendOptionValues {
  UInt8 hasBorder;
  UInt8 hasShadow;
  UInt8 hasRoundCorners;
  UInt32 layout;
};
struct LegendOptionsState {
  ObjectID legend;
  ObjectID transaction;
  LegendOptionValues values;
  UInt8 unapplied;
  UInt8 applied;
  UInt8 changed;
};

/* One run of the graph defaults dialog (226): a copy of the settings. */
struct GraphDefaultsState {
  UInt8 settings[kGraphSettingsSize];
  SInt16 heightUnit;
  SInt16 widthUnit;
};

/* The three palettes of the defaults dialog. */
enum : SInt16 {
  kGraphPaletteSymbols = 17,
  kGraphPalettePatterns = 18,
  kGraphPaletteColors = 19,
};
constexpr int kGraphPaletteCells = 16;

extern "C" {

/* Length units of the size fields (pop-up item): 1 inches, 2 centimetres,
   3 picas, any other drawing units. */
double GraphLengthInUnit(SInt32 drawingUnits, SInt16 unit);
/* A typed length back in drawing units (value / factor + 0.5, truncated). */
SInt32 GraphLengthFromUnit(double value, SInt16 unit);

/* The graph options dialog's steps: begin opens the transaction and reads
   the graph; take keeps values that differ as pending; apply stores the
   pending values in the graph; finish ends the run (OK: one undo step when
   anything changed, none otherwise; cancel: the transaction undone). */
OMStatus GraphOptionsBegin(GraphOptionsState* state, ObjectID graph);
void GraphOptionsTake(GraphOptionsState* state, const GraphOptionValues* values);
OMStatus GraphApplyOptions(GraphOptionsState* state);
OMStatus GraphOptionsFinish(GraphOptionsState* state, Boolean ok);
/* Runs the dialog; true when the user cancelled. */
UInt8 GraphOptionsDialog(ObjectID graph, Handle data);

/* The legend options dialog's steps, as the graph options'. */
OMStatus LegendOptionsBegin(LegendOptionsState* state, ObjectID legend);
void LegendOptionsTake(LegendOptionsState* state, const LegendOptionValues* values);
OMStatus LegendOptionsApply(LegendOptionsState* state);
OMStatus LegendOptionsFinish(LegendOptionsState* state, Boolean ok);
UInt8 LegendOptionsDialog(ObjectID legend);

/* The defaults dialog: its palette geometry in an item of that rect (cell
   1 to 16), the cell under a point (0 for none), the palette picks (a
   symbol or colour swaps with the cell that held it, so the 16 stay
   distinct; a pattern is stored as 1 - item), and OK: the copy becomes
   the class settings and is written to the preferences file. */
Rect GraphPaletteCell(const Rect* item, int cell);
int GraphPaletteCellAt(const Rect* item, Point point);
void GraphDefaultsPickSymbol(GraphDefaultsState* state, int cell, UInt32 symbol);
void GraphDefaultsPickPattern(GraphDefaultsState* state, int cell, SInt16 menuItem);
void GraphDefaultsPickColor(GraphDefaultsState* state, int cell, const RGBColor* color);
OMStatus GraphDefaultsConfirm(const GraphDefaultsState* state);
void GraphDefaultsDialog(Handle settings);

}  // extern "C"

#endif
