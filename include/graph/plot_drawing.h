/*
** What plots, axes and legends share to draw: the style records a plot
** keeps for its lines, bars and markers (values, copied freely, laid out
** 2-byte packed because legends store them inside 38-byte entries and
** plots hand them out as arrays of 14- and 20-byte records), the marker
** symbols, pens from saturations, bars and error bars, the rules that
** pick distinct markers, patterns and colours for the levels of a split
** variable, the axis kind of a variable, and the named plot parameters:
** their keys, the sizes their values are read at, and the refresh a
** change of each asks of a plot. All drawing is in the current port, in
** pixels; Fixed positions are rounded with FixRound.
*/
#ifndef NB_INCLUDE_PLOT_DRAWING_H
#define NB_INCLUDE_PLOT_DRAWING_H

#include "finger.h"
#include "om.h"
#include "view_items.h"
#include "platform/quickdraw/quickdraw.h"

#pragma pack(push, 2)

struct LineStyle {
  RGBColor color;
  Fixed width;
  SInt16 pattern;   /* item of 'PAT#' 128 */
};

struct FrameStyle {
  RGBColor color;
  SInt16 pattern;
  Fixed width;
};

struct FillStyle {
  RGBColor penColor;
  SInt16 penPattern;
  Fixed penWidth;
  RGBColor fillColor;
  SInt16 fillPattern;   /* 0: not filled */
};

struct SymbolStyle {
  SInt32 kind;   /* MarkerKind */
  Fixed size;    /* half the symbol's width */
  RGBColor color;
};

struct SymbolLineStyle {
  SymbolStyle symbol;
  RGBColor lineColor;
  Fixed lineWidth;
  SInt16 linePattern;
};

struct SymbolFillStyle {
  SymbolStyle symbol;
  FillStyle fill;
};

struct ErrorBarStyle {
  LineStyle line;
  Fixed capWidth;
  UInt8 capFirst;
  UInt8 capSecond;
};

/* Where an error bar goes: its centre, its direction, and pairs of
   positions along it; the bar spans the last pair. */
struct ErrorBarPair {
  SInt16 first;
  SInt16 second;
};
constexpr SInt16 kMaxErrorBarPairs = 4;
struct ErrorBarPoints {
  SInt16 h;
  SInt16 v;
  UInt8 horizontal;
  UInt8 filler;
  SInt16 count;   /* 1 to kMaxErrorBarPairs */
  ErrorBarPair pairs[kMaxErrorBarPairs];
};

/* One entry of a LevelStyleList. */
struct LevelStyleEntry {
  UInt32 kind;   /* LevelStyleKind */
  UInt8 style[34];
};

/* The legend's entry styles: counts, then the entries. */
struct LevelStyleListHeader {
  SInt16 storedCount;
  SInt16 usedCount;
};

struct UsedColorList {
  SInt16 count;
  RGBColor colors[16];
};

#pragma pack(pop)

static_assert(sizeof(LineStyle) == 12 && sizeof(FrameStyle) == 12 && sizeof(FillStyle) == 20);
static_assert(sizeof(SymbolStyle) == 14 && sizeof(SymbolLineStyle) == 26 && sizeof(SymbolFillStyle) == 34);
static_assert(sizeof(ErrorBarStyle) == 18 && sizeof(LevelStyleEntry) == 38 && sizeof(ErrorBarPoints) == 24);
static_assert(sizeof(LevelStyleListHeader) == 4 && sizeof(UsedColorList) == 98);

enum MarkerKind : SInt32 {
  kMarkerNone = 0,
  kMarkerOpenCircle = 1,
  kMarkerOpenSquare = 2,
  kMarkerOpenTriangleUp = 3,
  kMarkerOpenDiamond = 4,
  kMarkerPlus = 5,
  kMarkerCross = 6,
  kMarkerFilledCircle = 7,
  kMarkerFilledSquare = 8,
  kMarkerFilledTriangleUp = 9,
  kMarkerFilledDiamond = 10,
  kMarkerHalfFilledCircle = 11,
  kMarkerThickSquare = 12,
  kMarkerCrossedSquare = 13,
  kMarkerOpenTriangleDown = 14,
  kMarkerFilledTriangleDown = 15,
  kMarkerBarredDiamond = 16,
};

enum : UInt32 {
  kLevelFillStyle = 1,
  kLevelSymbolStyle = 2,
  kLevelSymbolLineStyle = 4,
  kLevelSymbolFillStyle = 5,
};

/* The pen and fill patterns of plots. */
constexpr SInt16 kPlotPatternList = 128;
/* A LineStyle width must lie strictly between 0 and this. */
constexpr Fixed kMaxLineStyleWidth = 16 << 16;
/* The rectangle that stands for "nothing drawn". */
constexpr Rect kEmptyMarkerRect{-32000, -32000, -31999, -31999};

/* The series lists of the graph class settings the level rules pick from. */
constexpr int kSeriesCount = 16;

/* Axis kinds as a plot answers them for a dimension. */
enum : UInt32 {
  kAxisKindNone = 0,
  kAxisKindDate = 4,
  kAxisKindCurrency = 5,
  kAxisKindReal = 6,
  kAxisKindNominal = 8,
};

extern "C" {

/* ---- Pens and styles ---- */

/* Forgets the cached marker polygon without freeing it (start-up). */
void ResetPlotPenCache(void);
/* Frees the cached marker polygon and sets a 1 x 1 pen; plots call it
   when they finish drawing. */
void ResetPlotPen(void);
/* Saves the pen into `saved`, then sets width, pattern and colour. */
void PushLineStyle(const LineStyle* style, PenState* saved);
void ApplyFrameStyle(const FrameStyle* style);
/* Pattern item: 9 below 25 percent, 6 up to 74, 1 from 75 on. */
SInt16 PatternForSaturation(SInt16 percent);
void SetPenSaturation(SInt16 percent);
void MakeLineStyle(const RGBColor* color, Fixed width, SInt16 pattern, LineStyle* style);
Boolean LineStyleWidthIsValid(const LineStyle* style);

/* ---- Drawing ---- */

/* The marker of the style centred on (h, v); `bounds` receives its
   rectangle. Size 0 and kinds above 16 draw nothing. With keepPen the
   caller's pen and colours are used as they are. */
void DrawPlotSymbol(Fixed h, Fixed v, UInt8 erase, UInt8 keepPen, const SymbolStyle* style, Rect* bounds);
void DrawStyledLine(Fixed startH, Fixed startV, Fixed endH, Fixed endV, const LineStyle* style);
/* The segment from the previous point clipped to `clip`, and the marker
   when the point lies in it; true when anything was drawn. */
UInt8 DrawLinkedPoint(Fixed h, Fixed v, Fixed previousH, Fixed previousV, const SymbolLineStyle* style,
                      const Rect* clip, Rect* bounds);
/* Three sides of a bar, the side at its base left open unless `close`. */
void DrawBarOutline(Rect bar, const FillStyle* style, UInt8 horizontal, UInt8 keepPen, UInt8 baseAtFarSide,
                    UInt8 close, SInt16 keptHalfWidth);
/* The bar of the last pair clipped to `clip`, with caps at the ends whose
   flags are set (below: the flags swap ends) lying strictly inside it;
   `bounds` receives what was drawn, or the empty marker rectangle. */
void DrawErrorBar(const ErrorBarStyle* style, const ErrorBarPoints* points, UInt8 keepPen, UInt8 exchangeAxes,
                  UInt8 below, const Rect* clip, Rect* bounds);
/* A gray stroke up (vertical) or right from the pen, which returns. */
void DrawDottedStroke(UInt8 vertical, SInt16 length);

/* ---- Styles and the style attributes of messages 536 and 537 ---- */

/* "To" adds the record's fields and bits (both mask copies made equal to
   the mask); "from" copies each field whose bit is set; "match" clears
   the bit of each field that differs, so that after matching every
   selected item only the shared fields remain. */
void LineStyleToAttributes(const LineStyle* style, ItemStyleAttributes* a);
void LineStyleFromAttributes(LineStyle* style, const ItemStyleAttributes* a);
void FillStyleToAttributes(const FillStyle* style, ItemStyleAttributes* a);
void FillStyleFromAttributes(FillStyle* style, const ItemStyleAttributes* a);
void FillStyleMatchAttributes(const FillStyle* style, ItemStyleAttributes* a);
void SymbolStyleToAttributes(const SymbolStyle* style, ItemStyleAttributes* a);
void SymbolStyleFromAttributes(SymbolStyle* style, const ItemStyleAttributes* a);
void SymbolStyleMatchAttributes(const SymbolStyle* style, ItemStyleAttributes* a);
void SymbolLineStyleToAttributes(const SymbolLineStyle* style, ItemStyleAttributes* a);
void SymbolLineStyleFromAttributes(SymbolLineStyle* style, const ItemStyleAttributes* a);
void SymbolLineStyleMatchAttributes(const SymbolLineStyle* style, ItemStyleAttributes* a);
void SymbolFillStyleToAttributes(const SymbolFillStyle* style, ItemStyleAttributes* a);
void SymbolFillStyleFromAttributes(SymbolFillStyle* style, const ItemStyleAttributes* a);
void SymbolFillStyleMatchAttributes(const SymbolFillStyle* style, ItemStyleAttributes* a);

/* ---- Numbers ---- */

/* A label for a value in the template's type (extended, currency, double
   or single; any other type gives an empty text), digits and flavour, at
   most 20 characters; a longer fixed-point text is written in scientific
   form. */
void FormatPlotNumber(float value, UInt8 alternate, const Finger* pattern, StringPtr text);

/* ---- Defaults and level styles ---- */

/* Defaults from a view's pen (black, 1 point, solid without a view) and
   the graph class settings' first series. */
void DefaultLineStyle(ObjectID view, LineStyle* style);
void DefaultFillStyle(ObjectID view, FillStyle* style);
void DefaultSymbolStyle(ObjectID view, SymbolStyle* style);
void DefaultSymbolLineStyle(ObjectID view, SymbolLineStyle* style);
void DefaultSymbolFillStyle(ObjectID view, SymbolFillStyle* style);
void DefaultErrorBarStyle(ObjectID view, ErrorBarStyle* style);

/* The styles of levels 1 to n, each kept in the innard's index table
   under the 4-byte key of its level (the table's values at least the
   style's size, else paramErr); a level whose style cannot be stored
   ends the loop with ioErr, the levels before it keeping theirs. The
   list's used count advances by one a level; its stored entries of this
   kind are taken as they are. */
OSErr AssignLevelFillStyles(ObjectID view, SInt16 n, ObjectID index, UInt8 usedPatterns[6], UsedColorList* colors,
                            Handle list);
OSErr AssignLevelSymbolStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers, UsedColorList* colors,
                              Handle list);
OSErr AssignLevelSymbolLineStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers,
                                  UsedColorList* colors, Handle list);
OSErr AssignLevelSymbolFillStyles(ObjectID view, SInt16 n, ObjectID index, UInt32* usedMarkers,
                                  UsedColorList* colors, Handle list);

/* ---- Kinds and level rules ---- */

/* The axis kind of a variable by its appearance and data type. */
UInt32 AxisKindForVariable(ObjectID variable);
UInt32 AxisKindForTypeAndAppearance(UInt32 dataType, UInt32 appearance);
/* One axis kind for two plots sharing an axis. */
UInt32 CombineAxisKinds(UInt32 a, UInt32 b);

/* The first series marker kind not in `used` (bit kind & 31); clears the
   set and answers the first when none is free. */
UInt32 NextFreeSymbolKind(UInt32* used, const UInt32 series[kSeriesCount]);
/* The first series fill pattern (absolute value) not in the 48-bit set,
   most significant bit of the first byte first. */
SInt16 NextFreeFillPattern(UInt8 used[6], const SInt16 series[kSeriesCount]);
void NextFreeColor(RGBColor* color, UsedColorList* list, const RGBColor series[kSeriesCount]);
Boolean ColorListContains(const UsedColorList* list, const RGBColor* color);
void ColorListAdd(UsedColorList* list, const RGBColor* color);
/* Grows the list to n entries; a list with at least n is left alone. */
OSErr SetLevelStyleListCount(Handle list, SInt16 n);

}  // extern "C"

/* The marker polygon cache: the polygon, the full size and kind it was
   built for (for checks of its reuse). */
void PlotMarkerCacheState(PolyHandle* poly, SInt16* full, SInt32* kind);

/* ---- Named plot parameters ---- */

/* What a parameter change asks of a plot. */
enum : UInt32 {
  kRefreshLabels = 0x01,
  kRefreshLegend = 0x02,
  kRefreshAxes = 0x04,
  kRefreshRedraw = 0x08,
  /* Axes as well, but only when the graph widens its axes for reference
     lines (graph message 612). */
  kRefreshAxesIfLinesWiden = 0x10,
};

enum PlotFamily { kUnivariatePlots, kBivariatePlots };

/* Refresh kinds of a change of `key` (a length-prefixed key) for a
   family of row plots; 0 for keys that ask nothing. */
UInt32 PlotParameterRefreshKinds(ConstStr255Param key, PlotFamily family);

/* Value readers under the rules of the parameter contract. All answer
   false when the store, key or id has no value or the value is of a
   length the reader does not take. */
/* First value of exactly `size` bytes (1, 2 or 8). */
bool PlotParamFirstExact(ObjectID store, ConstStr255Param key, UInt32 size, void* buffer);
/* Value of an id into a buffer of `size` bytes: a shorter value fills its
   beginning (the rest zero), a longer one counts as found with length 0. */
bool PlotParamRead(ObjectID store, ConstStr255Param key, SInt32 id, UInt32 size, void* buffer, UInt32* length);
bool PlotParamBoolean(ObjectID store, ConstStr255Param key, bool* value);
bool PlotParamShort(ObjectID store, ConstStr255Param key, SInt16* value);
bool PlotParamDouble(ObjectID store, ConstStr255Param key, double* value);
/* A text value (first value, or id when id > 0) as a Pascal string;
   empty and false when absent. */
bool PlotParamText(ObjectID store, ConstStr255Param key, SInt32 id, Str255 text);

/* Writers store exactly the layout's length; texts as length + 1 bytes. */
OSErr PlotParamAddBoolean(ObjectID store, ConstStr255Param key, SInt32 id, bool value);
OSErr PlotParamAddShort(ObjectID store, ConstStr255Param key, SInt32 id, SInt16 value);
OSErr PlotParamAddDouble(ObjectID store, ConstStr255Param key, SInt32 id, double value);
OSErr PlotParamAddText(ObjectID store, ConstStr255Param key, SInt32 id, ConstStr255Param text);

/* The reference lines a plot draws across one dimension: for ids 1, 2, ...
   a value line (a double under the value key) or a line at every value of
   a variable (a VarSpec pair under the VU key); the list ends at the first
   id with neither. */
struct RefLineSpec {
  SInt32 id;
  bool atVariable;
  double value;        /* value lines */
  SInt16 itemType;     /* VU lines */
  SInt16 itemNumber;
};
enum RefLineDirection { kHorizontalLines, kVerticalLines };
/* Fills up to `capacity` lines; answers how many the list holds. */
SInt32 PlotParamRefLines(ObjectID store, RefLineDirection direction, RefLineSpec* lines, SInt32 capacity);

/* The results table's "RowString" entries: how many consecutive ids from 1
   hold exactly 258 bytes. */
SInt32 PlotParamRowStringCount(ObjectID store);

#endif
