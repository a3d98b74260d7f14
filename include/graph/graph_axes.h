/*
** The axes of a graph: the axis base (class 104), the numeric axis (105),
** the integer and data row axes (106, 107), the real axis (108) and the
** category axes: the nominal axis (109) and the level axis (110).
**
** An axis's data handle holds the view item record, then the record of each
** class from the base down, in that order; every record layout below is a
** prefix of the next one's, so a base class reads its part of any subclass's
** handle. Every axis maps a value (in scale units: exponents on a
** logarithmic axis) to a pixel as axPixelOffset + axPixelScale x value,
** the scale of a vertical axis being negative.
**
** Message records: one struct per code group of the axis protocol (620-647);
** byte positions are the field order. Stored blocks are little-endian and
** written field by field (graph/axis_stored.cpp).
*/
#ifndef NB_INCLUDE_GRAPH_AXES_H
#define NB_INCLUDE_GRAPH_AXES_H

#include "analysis_display.h"
#include "om.h"
#include "plot_drawing.h"
#include "view_items.h"

/* ---- Records ---- */

struct AxisTextStyle {
  SInt16 font;
  UInt8 face;
  SInt16 size;
  RGBColor color;
  SInt16 alignment;  /* -1 right, 0 default, 1 centre */
  SInt16 angle;      /* 0, 90, 180, 270 */
};

struct AxisRecord {
  ObjectID axGraph;
  AxisTextStyle axValueStyle;
  UInt8 axAngleChanged;
  Point axStart;
  Point axEnd;
  SInt16 axEndInset;
  Point axDragOffset;
  SInt32 axLabelSide;
  LineStyle axLine;
  UInt8 axFramed;
  SInt16 axLabelGap;
  double axPixelOffset;
  double axPixelScale;
};

struct AxisTickAttributes {
  LineStyle pen;     /* only the width draws; colour and pattern follow axLine */
  SInt32 placement;  /* 0 none, 1 label side, 2 other side, 3 across */
  SInt16 length;     /* 0 to 71 */
};

struct NumericAxisRecord {
  AxisTickAttributes numMajorTicks;
  AxisTickAttributes numMinorTicks;
  SInt32 numGridPlacement;  /* 0 none, 1 zero line, 2 majors, 3 majors and minors */
  SInt16 numNumMinorPerMajor;
  UInt8 numMinorLocked;
  UInt8 numUpperLocked;
  UInt8 numLowerLocked;
  UInt8 numUpperParamLocked;
  UInt8 numLowerParamLocked;
  UInt8 numIncludeZero;
  UInt8 numAltNumberForm;
  SInt16 numLabelSkip;
};

struct IntegerAxisRecord {
  SInt32 iaScale;  /* 0 linear, 1 logarithmic */
  float iaLogBase;
  SInt32 iaDataMin;
  SInt32 iaDataMax;
  SInt32 iaUpper;
  SInt32 iaLower;
  SInt32 iaMajorWidth;
};

struct DataRowAxisRecord {
  UInt8 drShowTicksAndValues;
  UInt8 drUserSet;
  UInt8 drWholePixels;
};

struct RealAxisRecord {
  SInt16 raLabelFlavor;
  SInt16 raLabelDigits;
  SInt32 raScale;  /* 0 linear, 1 logarithmic */
  float raLogBase;
  float raDataMin;
  float raDataMax;
  float raLower;   /* scale units */
  float raUpper;
  float raMajorStep;
  UInt8 raStepLocked;
};

/* The data handles of the classes. */
struct AxisData {
  ViewItemRecord item;
  AxisRecord axis;
};
struct NumericAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NumericAxisRecord numeric;
};
struct IntegerAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NumericAxisRecord numeric;
  IntegerAxisRecord integer;
};
struct DataRowAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NumericAxisRecord numeric;
  IntegerAxisRecord integer;
  DataRowAxisRecord dataRow;
};
struct RealAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NumericAxisRecord numeric;
  RealAxisRecord real;
};

/* One entry of a tick list (message 626): 26 bytes. */
struct AxisTickEntry {
  SInt16 h;
  SInt16 v;
  UInt8 label[22];  /* length-prefixed, at most 21 characters */
};

/* Stored block sizes and the one version tag they share. */
constexpr UInt32 kAxisBlockTag = 0x00010001;
constexpr UInt32 kAxisBlockSize = 84;
constexpr UInt32 kNumericAxisBlockSize = 64;
constexpr UInt32 kIntegerAxisBlockSize = 42;
constexpr UInt32 kDataRowAxisBlockSize = 16;
constexpr UInt32 kRealAxisBlockSize = 46;

/* Tick counts from this one on are not drawn. */
constexpr SInt32 kAxisMaxTicks = 32767;

/* ---- Message codes ---- */
enum : SInt32 {
  kAxisSetLine = 620,
  kAxisFitRange = 621,
  kAxisGetBounds = 622,
  kAxisGetPixelRange = 623,
  kAxisGetTitlePoint = 624,
  kAxisIsHorizontalQuery = 625,
  kAxisDrawTicks = 626,
  kAxisGetMapping = 627,
  kAxisGetMargins = 628,
  kAxisSetGraph = 629,
  kAxisGetUnitWidth = 630,
  kAxisMapValue = 631,
  kAxisDrawReferenceLine = 632,
  kAxisRefresh = 633,
  kAxisBeforeEqualize = 634,
  kAxisPushPen = 635,
  kAxisSetFramedFlag = 636,
  kAxisGetTickOverhangs = 637,
  kAxisRecomputeMapping = 638,
  kAxisDrawLineOnly = 639,
  kAxisGetFramedArea = 640,
  kAxisIsLogarithmic = 641,
  kAxisGetParamLocks = 642,
  kAxisSetParamLocks = 643,
  kAxisFitRangeWithLocks = 644,
  kAxisDrawCategoryLine = 645,
  kAxisGetDimensions = 646,
  kAxisSetEndInsetMessage = 647,
  kAxisTakeSettings = 1427,
  kAxisGiveSettings = 1428,
};

/* The graph's message sent when an axis's label font changes. */
constexpr SInt32 kGraphAxisStyleChanged = 660;

/* Maps a value (the i16 behind `integerValue` when that is not nil) to a
   Fixed pixel coordinate along the axis. */
typedef Fixed (*AxisValueToPixelProc)(Handle axis, float value, SInt16* const* integerValue);

/* ---- Message records ---- */

/* 620. */
struct AxisLineMessage {
  OMMessage header;
  Point start;
  Point end;
  SInt32 labelSide;
};

/* 621. */
struct AxisRangeMessage {
  OMMessage header;
  double lower;
  double upper;
  double dataMin;
  double dataMax;
  UInt8 lowerLocked;
  UInt8 upperLocked;
  UInt32 axisVariable;
  UInt8 barAxis;
  UInt8 scaleUnits;
};

/* 644. */
struct AxisRangeLocksMessage {
  OMMessage header;
  double lower;
  double upper;
  double dataMin;
  double dataMax;
  UInt8 lowerLocked;
  UInt8 upperLocked;
  UInt8 lowerParamLocked;
  UInt8 upperParamLocked;
  UInt32 axisVariable;
  UInt8 barAxis;
  UInt8 scaleUnits;
};

/* 622. */
struct AxisBoundsMessage {
  OMMessage header;
  double lower;
  double upper;
  UInt8 lowerLocked;
  UInt8 upperLocked;
};

/* 623 {start, end}; 630 {width in `first`}; 637 {plot side, label side};
   642, 643 {lower, upper in the low bytes}; 647 {inset, flag in `second`'s
   low byte}. */
struct AxisPairMessage {
  OMMessage header;
  SInt16 first;
  SInt16 second;
};

/* 624. */
struct AxisPointMessage {
  OMMessage header;
  Point point;
};

/* 625, 636, 641 {answer or argument}. */
struct AxisByteMessage {
  OMMessage header;
  UInt8 value;
};

/* 626. */
struct AxisTickListMessage {
  OMMessage header;
  Handle ticks;
  SInt16 count;
  SInt32 scale;
  float logBase;
};

/* 627. */
struct AxisMappingMessage {
  OMMessage header;
  Handle context;
  AxisValueToPixelProc function;
};

/* 628, 640. */
struct AxisRectMessage {
  OMMessage header;
  Rect rect;
};

/* 629. */
struct AxisGraphMessage {
  OMMessage header;
  ObjectID graph;
};

/* 631. */
struct AxisMapValueMessage {
  OMMessage header;
  float value;
  Fixed pixel;
};

/* 632, 645. */
struct AxisReferenceLineMessage {
  OMMessage header;
  ObjectID otherAxis;
  Fixed position;
  SInt16 saturation;
  ConstStr255Param endLabel;
  ConstStr255Param startLabel;
  SInt32 startLabelPosition;  /* 1 below / left, 2 above / right */
  Rect textBox;
  /* Label boxes the end label must not cover (none when 0): it moves
     along the axis's side, away from the plot's origin, until clear. */
  const Rect* avoid;
  SInt16 avoidCount;
};

/* 635. */
struct AxisPenMessage {
  OMMessage header;
  PenState saved;
};

/* 646: the count and the axis's own handle of i16 level counts (the
   caller does not dispose it). */
struct AxisDimensionsMessage {
  OMMessage header;
  SInt16 count;
  Handle dimensions;
};

/* 1427, 1428. */
struct AxisSettingsMessage {
  OMMessage header;
  UInt8 settings[18];
  ObjectID source;
};

/* The record `AxisSetEndInset` copies into message 647. */
struct AxisEndInsetRecord {
  SInt16 inset;
  UInt8 noZeroLine;
  UInt8 spare;
};

extern "C" {

/* ---- Functions on an axis's data handle ---- */
Boolean AxisIsHorizontal(Handle axis);
SInt16 AxisPixelLength(Handle axis);
Fixed AxisLinearValueToPixel(Handle axis, float value, SInt16* const* integerValue);
Boolean AxisLabelsPerpendicular(Boolean horizontal, const AxisTextStyle* style);
SInt16 AxisLabelDirection(SInt32 labelSide, Boolean horizontal);
SInt16 AxisTickOverhang(Handle axis, Boolean labelSide);
Point AxisTitlePointForLabels(Handle axis, SInt16 labelHeight, SInt16 labelWidth);

/* Nice bounds, step and minor count of low..high on an axis `length`
   pixels long. */
void AxisNiceLinearScale(float low, float high, SInt16 length, float* lower, float* upper, float* step,
                         SInt16* minorCount);

/* Places the label box next to `anchor` in `direction` and draws the label
   when the box keeps clear of `keepClear` (grown by 10 and 4); answers
   whether it did. */
Boolean AxisDrawLabelAt(Point anchor, SInt16 angle, SInt16 direction, SInt16 alignment, SInt16 textHeight,
                        ConstStr255Param label, Rect* box, const Rect* keepClear, Boolean draw);

/* ---- Interface functions (one message each) ---- */
OMStatus AxisSetLine(ObjectID axis, Point start, Point end, SInt32 labelSide);
OMStatus AxisFitRange(ObjectID axis, float lower, float upper, float dataMin, float dataMax, UInt8 lowerLocked,
                      UInt8 upperLocked, UInt32 axisVariable, UInt8 barAxis);
OMStatus AxisFitRangeKeepLocks(ObjectID axis, float lower, float upper, float dataMin, float dataMax,
                               UInt8 scaleUnits);
OMStatus AxisFitRangeWithLocks(ObjectID axis, float lower, float upper, float dataMin, float dataMax,
                               UInt8 lowerLocked, UInt8 upperLocked, UInt8 lowerParamLocked,
                               UInt8 upperParamLocked, UInt32 axisVariable, UInt8 barAxis);
void AxisGetBounds(ObjectID axis, float* lower, float* upper, UInt8* lowerLocked, UInt8* upperLocked);
void AxisGetBoundLocks(ObjectID axis, UInt8* lowerLocked, UInt8* upperLocked);
OMStatus AxisGetBoundsStatus(ObjectID axis, float* lower, float* upper);
void AxisGetRange(ObjectID axis, float* lower, float* upper);
Boolean AxisValueInRange(ObjectID axis, float value);
Point AxisGetTitlePoint(ObjectID axis);
SInt16 AxisGetUnitWidth(ObjectID axis);
void AxisGetPixelRange(ObjectID axis, SInt16* start, SInt16* end);
OMStatus AxisGetParameterLocks(ObjectID axis, UInt8* lowerLocked, UInt8* upperLocked);
OMStatus AxisGetDimensions(ObjectID axis, SInt16* count, Handle* dimensions);
OMStatus AxisSetEndInset(ObjectID axis, const AxisEndInsetRecord* record);
OMStatus AxisCopySettings(ObjectID destination, ObjectID source);
OMStatus AxisSetFramed(ObjectID axis, UInt8 framed);
void AxisInvalFramedRect(ObjectID view, ObjectID axis);
void AxisUnifyRanges(ObjectID first, ObjectID second);

/* The graph's frame drawn in an axis's pen (the default pen without one). */
void AxisDrawFrameSide(Point end, Point start, Boolean horizontalSide, Boolean mirrored, SInt16 frameSize,
                       ObjectID axis);
void AxisDrawFrameLine(Point end, Point start, ObjectID axis);

}  // extern "C"


/* ---- Settings dialogs of the real and data row axes ---- */

enum : SInt16 {
  kRealAxisLongDCmd = 20400,
  kRealAxisShortDCmd = 20401,
  kDataRowAxisDCmd = 20700,
  kNominalAxisDCmd = 20800,
};

/* One run of the real axis settings dialog (565): working copies of the
   axis's records and what the run has done. */
struct RealAxisDialogRun {
  ObjectID axis;
  NumericAxisRecord numeric;
  RealAxisRecord real;
  UInt8 graphNeedsRelayout;
  UInt8 graphRelayoutAtEnd;
  UInt8 ticksChanged;
  UInt8 pending;
  UInt8 applied;
  UInt8 changedOnce;
  SInt16 currentItem;
  UInt8 lowerTyped;
  UInt8 upperTyped;
  UInt8 cancelled;
  ObjectID transaction;
  ObjectID graph;
  UInt8 lowerParamLockAtStart;
  UInt8 upperParamLockAtStart;
  UInt8 shortForm;
};

/* What one item hit read from the dialog besides the values: whether a
   lock box was the item hit, and whether a bound was typed into. */
struct RealAxisDialogHit {
  UInt8 lowerBoxHit;
  UInt8 upperBoxHit;
  UInt8 lowerTyped;
  UInt8 upperTyped;
};

/* One run of the data row axis settings dialog. */
struct DataRowAxisDialogRun {
  ObjectID axis;
  ObjectID transaction;
  DataRowAxisRecord values;
  UInt8 unapplied;
  UInt8 changed;
  UInt8 applied;
};

/* What the nominal axis dialog sets. */
struct NominalAxisDialogValues {
  UInt8 grid;        /* a grid line per level */
  SInt16 showEvery;  /* label every n-th level, 1 to 19 */
  SInt32 tickKind;   /* 0 to 5 */
  SInt16 stagger;    /* label rows, 1 to 19 */
};

/* One run of the nominal axis settings dialog. */
struct NominalAxisDialogRun {
  ObjectID axis;
  ObjectID transaction;
  NominalAxisDialogValues values;
  UInt8 unapplied;
  UInt8 changed;
  UInt8 applied;
};

extern "C" {

/* The real axis dialog's steps. Begin opens the run's transaction and
   copies the axis; take runs the change step on freshly read records
   (parameter locks, relayout and tick needs, the refit when a lock was
   released or a bound, the step lock or include-zero changed) and answers
   whether anything changed; refit fits the working range to the axis's
   stored data extremes; apply stores the working copies (a refused change
   announcement leaves the axis as it was and the values pending); finish
   ends the run: OK one undo step (none without a change), cancel undone. */
OMStatus RealAxisDialogBegin(RealAxisDialogRun* run, ObjectID axis);
Boolean RealAxisDialogTake(RealAxisDialogRun* run, const NumericAxisRecord* numeric, const RealAxisRecord* real,
                           const RealAxisDialogHit* hit);
void RealAxisDialogRefit(RealAxisDialogRun* run);
OMStatus RealAxisDialogApply(RealAxisDialogRun* run);
OMStatus RealAxisDialogFinish(RealAxisDialogRun* run, Boolean ok);
/* The five steps the short form's step menu offers around `step`. */
void RealAxisStepChoices(float step, double choices[5]);
/* The refusal of a typed field: 0 when it is taken, else the item of the
   axis setting alerts (1 lower not below upper, 2 upper not above lower,
   3 no logarithm, 4 step, 5 minor count). `field` is 1 lower, 2 upper,
   3 step, 4 minor count; bounds are in value units. */
SInt16 RealAxisFieldRefusal(const RealAxisDialogRun* run, int field, double value, Boolean shortForm);
/* Runs the dialog; 1 when the user cancelled. */
UInt8 RealAxisSettingsDialog(ObjectID axis);

/* The data row axis dialog's steps, as the graph options'. */
OMStatus DataRowAxisDialogBegin(DataRowAxisDialogRun* run, ObjectID axis);
void DataRowAxisDialogTake(DataRowAxisDialogRun* run, UInt8 showTicksAndValues);
OMStatus DataRowAxisDialogApply(DataRowAxisDialogRun* run);
OMStatus DataRowAxisDialogFinish(DataRowAxisDialogRun* run, Boolean ok);
UInt8 DataRowAxisSettingsDialog(ObjectID axis);

/* The nominal axis dialog's steps, as the data row axis's; take ignores
   values out of their ranges. */
OMStatus NominalAxisDialogBegin(NominalAxisDialogRun* run, ObjectID axis);
void NominalAxisDialogTake(NominalAxisDialogRun* run, const NominalAxisDialogValues* values);
OMStatus NominalAxisDialogApply(NominalAxisDialogRun* run);
OMStatus NominalAxisDialogFinish(NominalAxisDialogRun* run, Boolean ok);
UInt8 NominalAxisSettingsDialog(ObjectID axis);

}  // extern "C"

/* ---- Category axes: the nominal axis (109) and the level axis (110) ---- */

/* The nominal axis's record. The tick attributes' `placement` is the tick
   kind: 0 none, 1 outer, 2 inner, 3 across, 4 bracket, 5 separators. */
struct NominalAxisRecord {
  AxisTickAttributes nomTickAttributes;
  SInt32 nomGridPlacement;  /* 0 none, else a grid line per level; 0 to 2 */
  SInt32 nomOrder;          /* 0 to 2, kept only */
  SInt16 nomStagger;        /* label rows, 1 to 19 */
  SInt16 nomShowEvery;      /* label every n-th level, 1 to 19 */
  float nomFillFraction;
  float nomColumnWidthFraction;
  DisplaySourceRecord nomSourceInfo;  /* where the levels come from */
  ObjectID nomMainPlot;
  SInt16 nomNumDimensions;  /* 0 to kNominalMaxDimensions */
  Handle nomDimSet;         /* i16 level count per dimension, dimension 1 first */
};

struct LevelAxisRecord {
  ObjectID levVariable;  /* the category variable shown; 0 none */
};

struct NominalAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NominalAxisRecord nominal;
};
struct LevelAxisData {
  ViewItemRecord item;
  AxisRecord axis;
  NominalAxisRecord nominal;
  LevelAxisRecord level;
};

/* Stored blocks: the nominal block is followed by 2 bytes per dimension. */
constexpr UInt32 kNominalAxisBlockSize = 98;
constexpr UInt32 kLevelAxisBlockSize = 20;
constexpr SInt16 kNominalMaxDimensions = 20;

#endif
