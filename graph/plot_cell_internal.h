/*
** What the cell plot files share: the instance records of the cell plot
** classes, the state of one drawing pass, and the base operations the
** reference, box, line and point plots build on (gathering the cells,
** the drawing pass, error bars, the change reaction and the stored
** blocks).
**
** A cell plot draws every cell in one pass when its graph asks it to draw
** (650): the cells are few (one per combination of levels), so it does
** not use the plot base's stepwise drawing.
*/
#ifndef NB_GRAPH_PLOT_CELL_INTERNAL_H
#define NB_GRAPH_PLOT_CELL_INTERNAL_H

#include <cstring>

#include "graph_axes.h"
#include "graphs.h"
#include "innards.h"
#include "plot_drawing.h"
#include "platform/memory/memory.h"
#include "plots.h"

namespace nbcell {

/* Item types of the variables a cell plot draws. */
enum : SInt16 {
  kCellValueItem = 5003,
  kCellErrorItem = 5004,
  kCellLabelItem = 5005,
  kCellLegendItem = 5006,
  kCellMarkerItem = 10,
  kCellReferenceItem = 5011,
};

/* Instance records: the plot base's, then each class's own fields. */
struct CellPlotData {
  InnardRecord innard;
  PlotRecord plot;
};
struct CellBarData {
  CellPlotData base;
  float barSetting;
};
struct CellBoxData {
  CellPlotData base;
  float boxSetting;
  UInt8 notched;
  UInt8 showOutliers;
};
struct CellLineData {
  CellPlotData base;
  UInt8 joinCells;
};

constexpr float kDefaultBarSetting = 0.5f;

/* The state of one drawing pass; on the caller's stack. */
struct CellPlotDrawState {
  PlotDrawContext context;
  ObjectID self;
  Handle plot;
  SInt16 categoryWidth;
  SInt16 referencePixel;
  Fixed referenceFixed;          /* the reference plots keep it unrounded too */
  UInt8 hasConstantError;
  double constantError;
  ErrorBarStyle errorBarStyle;
  ErrorBarPoints errorBar;
  SInt16 errorTermCount;
  UInt8 legendPresent;
  UInt8 referenceInRange;
  Fixed previousH, previousV;    /* line plots: the point kept for joining */
  Handle previousValues;         /* line plots: the kept cell's Fingers */
  UInt8 previousHeld;
  SInt16 dimensionCount;
  SInt16 cellsPerSeries;
  SInt16 referencePosition;      /* 1-based position of the reference value; 0 none */
  UInt8 referencePlot;           /* the reference plots' request order and reference */
  UInt8 stopped;                 /* out of memory: the pass ends */
  void* extra;
};

/* A subclass's steps: the preparation gets the level counts of the cell
   value variable (i16 each); the cell step is a gathering callback whose
   context is the state. */
typedef void (*CellPrepareProc)(CellPlotDrawState* state, Handle levelCounts);

/* A class's record in a plot handle, nil when missing or too short. */
template <typename Record>
Record* CellRecordAs(Handle data) {
  return data == nullptr || *data == nullptr || GetHandleSize(data) < Size(sizeof(Record))
             ? nullptr
             : reinterpret_cast<Record*>(*data);
}
inline CellPlotData* CellDataOf(Handle data) { return CellRecordAs<CellPlotData>(data); }

/* ---- Cell values ---- */

/* True when a Finger is a number that can be drawn (missing, NaN and
   infinite values are not); its value in `x`. */
bool CellFingerValue(const Finger& f, double* x);
/* The value at a 1-based position of a cell's Fingers; false when the
   position lies outside or the value is not finite. */
bool CellValueAt(Handle values, SInt16 position, double* x);
/* How many error term variables the plot's usage holds. */
SInt16 CellErrorVariableCount(Handle plot, ObjectID self);
/* The request list of the cell gathering: nil when memory is short;
   `markerColumn` and `referencePosition` receive where the marker text and
   the reference stand (0 when not requested). */
Handle CellRequestList(Handle plot, ObjectID self, bool referencePlot, SInt16* count, SInt16* markerColumn,
                       SInt16* referencePosition);

/* ---- Base operations ---- */

bool CellPlotIsEmpty(Handle plot, ObjectID self);
/* Runs the cell gathering with the plot's request list; the callback
   gets (cell number, i16 level indices, Fingers, context). */
void CellPlotGatherCells(Handle plot, ObjectID self, bool referencePlot, void* context, GatherCallback callback);
/* The drawing pass. */
void CellPlotDraw(Handle plot, ObjectID self, bool referencePlot, CellPrepareProc prepare,
                  GatherCallback cellStep, void* extra);
/* Computes the error bar of a cell at (h, v) (screen pixels, unswapped
   roles: h the category side, v the value side), draws it in `color`
   and answers the rectangle it touched; false, with nothing drawn, when
   a term is not finite. */
bool CellPlotErrorBar(SInt16 h, SInt16 v, Handle values, CellPlotDrawState* state, const RGBColor& color,
                      UInt8 below, Rect* touched);
/* The row (legend entry) of a cell: its first level index with a legend. */
SInt16 CellRow(const CellPlotDrawState* state, Handle levels);
/* The record of a row in the pass's row records; nil when missing. */
const void* CellRowRecord(const CellPlotDrawState* state, SInt16 row, UInt32 size);
/* The category position of a cell (16.16). */
Fixed CellCategoryPosition(const CellPlotDrawState* state, Handle levels);
/* The value pixel (16.16). */
Fixed CellValuePosition(const CellPlotDrawState* state, double value);
/* Marks a rectangle in the pass's hit map when the pass marks. */
void CellMarkHit(CellPlotDrawState* state, const Rect& r);
/* The value of the constant error term parameter, when set. */
bool CellConstantError(Handle plot, double* value);
/* The "plRefLn" reference value (0 when absent). */
double CellReferenceValue(Handle plot);
/* The plot's view (0 when it is in none). */
ObjectID CellPlotView(ObjectID self);

/* Widens [low, high] by one cell's span; the reference plots and the
   others differ only in where the span starts. */
struct CellBoundsPass {
  float low = kPlotBoundsResetLower;
  float high = kPlotBoundsResetUpper;
  bool hasConstant = false;
  double constant = 0;
  SInt16 errorCount = 0;
  bool referencePlot = false;
  double reference = 0;
  SInt16 referencePosition = 0;
};
void CellWidenBySpan(CellBoundsPass* pass, Handle values);
/* Message 653 of the cell and reference plots. */
OMStatus CellPlotComputeBounds(Handle plot, ObjectID self, bool referencePlot);
/* Sets yBounds from [low, high] (with zero when asked), then the locks. */
void CellPlotStoreBounds(Handle plot, ObjectID self, float low, float high, bool includeZero);

/* ---- Change reaction ---- */

/* Which keys and variables ask for what; each plot family its own. */
enum CellReactionFamily { kCellFamilyPlain, kCellFamilyReference, kCellFamilyBox };
OMStatus CellPlotReact(Handle plot, ObjectID self, Handle enquirer, CellReactionFamily family);

/* ---- Names, stored blocks ---- */

/* Message 11 answered with item `item` of the plot names. */
OMStatus CellPlotName(OMMessage* m, SInt16 item);
/* Message 9: the validation print after the parents, as the leaf classes
   and the cell base do. */
OMStatus CellPlotValidate(OMMessage* m);
/* Message 3 of a concrete class: the record is made, the parents set it
   up, `initialise` sets the class's defaults. */
OMStatus CellPlotCreate(OMMessage* m, Size recordSize, void (*initialise)(Handle data));
/* Message 4: the parents, then the defaults. */
OMStatus CellPlotInitialise(OMMessage* m, void (*initialise)(Handle data));
/* Messages 7 and 8 of a concrete class: the parents' blocks, then its own
   block of `size` bytes with the tag first. `write` fills the bytes after
   the tag; `read` takes them (nil: not looked at). `checkTag` false takes
   the block whatever its tag. */
OMStatus CellPlotFlatten(OMMessage* m, UInt32 size, void (*write)(Handle data, UInt8* block));
OMStatus CellPlotUnflatten(OMMessage* m, Size recordSize, UInt32 size, bool checkTag,
                           void (*read)(Handle data, const UInt8* block));

/* ---- Legends and styles ---- */

/* Message 536 over every row: `to` for row 1, `match` for the others. */
OMStatus CellPlotGetStyle(OMMessage* m, UInt32 recordSize, void (*to)(const void* record, ItemStyleAttributes* a),
                          void (*match)(const void* record, ItemStyleAttributes* a));
/* Message 537 for one row or all. */
OMStatus CellPlotSetStyle(OMMessage* m, UInt32 recordSize, void (*from)(void* record, const ItemStyleAttributes* a));
/* Message 656: the rows' count and styles of one kind. */
OMStatus CellPlotLegendEntries(OMMessage* m, UInt32 kind);
/* Message 657: one row's style of a kind and its label. */
OMStatus CellPlotLegendEntry(OMMessage* m, UInt32 kind, UInt32 recordSize);
/* The classes' preparations and per-cell steps of the drawing pass. */
void BarPrepare(CellPlotDrawState* s, Handle levelCounts);
void NeedlePrepare(CellPlotDrawState* s, Handle levelCounts);
void LinePrepare(CellPlotDrawState* s, Handle levelCounts);
Boolean BarCell(UInt32 cell, Handle levels, Handle values, void* state);
Boolean NeedleCell(UInt32 cell, Handle levels, Handle values, void* state);
Boolean BoxCell(UInt32 cell, Handle levels, Handle values, void* state);
Boolean LineCell(UInt32 cell, Handle levels, Handle values, void* state);
Boolean PointCell(UInt32 cell, Handle levels, Handle values, void* state);
/* Cells per series from the level counts of the value variable. */
SInt16 CellsPerSeries(const SInt16* counts, SInt16 dimensions);

/* Message 1429: rows keyed by one word, records of `recordSize` bytes. */
OMStatus CellAnswerIndexSetUp(OMMessage* m, UInt32 recordSize);
/* The style converters of the marker-and-line rows (needles, lines). */
void SymbolLineTo(const void* record, ItemStyleAttributes* a);
void SymbolLineMatch(const void* record, ItemStyleAttributes* a);
void SymbolLineFrom(void* record, const ItemStyleAttributes* a);
/* A row's record, or the view's default style when the pass has none. */
template <typename Style>
Style RowStyle(const CellPlotDrawState* s, SInt16 row, void (*fallback)(ObjectID, Style*)) {
  Style style{};
  if (const void* r = CellRowRecord(s, row, sizeof(Style))) std::memcpy(&style, r, sizeof style);
  else fallback(CellPlotView(s->self), &style);
  return style;
}

/* ---- The concrete classes ---- */

/* What a concrete cell plot class brings; everything else is shared. */
struct CellLeafClass {
  Size recordSize;
  void (*initialise)(Handle data);                 /* nil: no fields of its own */
  UInt32 blockSize;                                /* its stored block, tag first */
  void (*write)(Handle data, UInt8* block);
  void (*read)(Handle data, const UInt8* block);
  bool checkTag;
  SInt16 nameItem;                                 /* item of the plot names */
  UInt32 styleKind;                                /* LevelStyleKind of its rows */
  UInt32 styleSize;                                /* one row's record */
  void (*styleTo)(const void* record, ItemStyleAttributes* a);
  void (*styleMatch)(const void* record, ItemStyleAttributes* a);
  void (*styleFrom)(void* record, const ItemStyleAttributes* a);
  bool referencePlot;
  CellPrepareProc prepare;
  GatherCallback step;
  bool symbolMargin;                               /* 664 from the rows' markers */
  bool box;                                        /* which settings dialog; */
  bool hasDialog;                                  /* none without */
};
OMStatus CellLeafDispatch(OMMessage* m, const CellLeafClass& leaf);

/* ---- Settings dialogs of the box and line plots ---- */

/* One run of a settings dialog: its transaction and what was applied.
   The steps are separate from the dialog's handler so that tests drive
   them as a person would. */
struct CellDialogSession {
  ObjectID plot = 0;
  ObjectID transaction = 0;
  UInt8 current = 0;        /* the setting the plot holds now */
  UInt8 working = 0;        /* the dialog's choice */
  bool pending = false;     /* a choice not applied yet */
  bool changed = false;     /* a choice differed at some time */
  bool applied = false;     /* something was stored during the run */
  bool outliersPending = false;
};

/* Box settings as one of the dialog's radio items 4-7. */
UInt8 BoxSettingsItem(UInt8 notched, UInt8 showOutliers);
OMStatus CellDialogBegin(CellDialogSession* s, ObjectID plot, bool box);
/* The dialog's current choice (box: item 4-7; line: joinCells 0 or 1). */
void CellDialogChoose(CellDialogSession* s, UInt8 choice, bool box);
OMStatus CellDialogApply(CellDialogSession* s, bool box);
OMStatus CellDialogFinish(CellDialogSession* s, bool ok, bool box);
OMStatus RunCellPlotDialog(ObjectID plot, bool box, bool* cancelled);

}  // namespace nbcell

#endif
