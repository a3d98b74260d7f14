/*
** Results tables: the display object of a table in a view (TTable, class
** 101) and the grid of cells inside it (TSpreadSheet, class 102, an
** innard). The grid shows one two-dimensional result variable, the body,
** with a band of column labels above and a band of row labels at its left
** (exchanged when transposed), sized from what it draws, with rules between
** the bands, rows and columns.
**
** The record lives only in memory (native field sizes); the stored block is
** little-endian like every document record and is written field by field
** (graph/spreadsheet_stored.cpp).
*/
#ifndef NB_INCLUDE_RESULTS_TABLE_H
#define NB_INCLUDE_RESULTS_TABLE_H

#include "innards.h"
#include "om_flatten.h"
#include "view_items.h"

/* ---- The grid's record ---- */

/* 16 line kinds (0 none, 1 single, 2 double); byte 8 x direction (0
   horizontal, 1 vertical) + 4 x band (0 label band, 1 body) + position (0
   leading edge, 1 after the label band, 2 between entries, 3 closing). */
constexpr size_t kTableRuleCount = 16;

struct SpreadSheetRecord {
  InnardRecord innard;
  ObjectID rowLabelVariable;     /* role 5001: its row r labels body index r of dimension 1 */
  ObjectID columnLabelVariable;  /* role 5002: its row c labels body index c of dimension 2 */
  ObjectID bodyVariable;         /* role 5000: two dimensions */
  UInt8 rules[kTableRuleCount];
  UInt8 userSized;
  UInt8 transposeDecided;
  UInt8 transposed;              /* dimension 1 runs across, dimension 2 down */
  UInt8 alternateFormat;
  float rowHeightFactor;
  SInt16 columnCount;            /* extent of body dimension 2 */
  SInt16 rowCount;               /* extent of body dimension 1 */
  Handle columnSizes;            /* columnCount + 1 i16: entry 0 the band of the row labels */
  Handle rowSizes;               /* rowCount + 1 i16: entry 0 the band of the column labels */
  SInt16 textFont;
  SInt16 textSize;
  UInt8 textFace;
  RGBColor textColor;
  SInt16 linePattern;            /* item of 'PAT#' 128 */
  Fixed lineWidth;
  RGBColor lineColor;
  RGBColor backColor;
};

/* ---- Class defaults: the class's reference constant and its 'SPSH'
   preference, 34 little-endian bytes ---- */
constexpr UInt32 kSpreadSheetDefaultsSize = 34;
constexpr UInt32 kSpreadSheetDefaultsVersion = 0x00010001;
enum : UInt32 {
  kDefaultsRules = 8,
  kDefaultsRowFactor = 24,
  kDefaultsFlavour = 28,
  kDefaultsDigits = 30,
  kDefaultsAlternate = 32,
};

/* ---- Stored blocks ---- */
constexpr UInt32 kSpreadSheetBlockSize = 98;
constexpr UInt32 kSpreadSheetBlockTag = 0x00010001;
constexpr UInt32 kTableBlockSize = 28;
constexpr UInt32 kTableBlockTag = 0x00010001;

/* ---- Cell formats in the innard's keyed index table (key: i32 dimension-1
   index, i32 dimension-2 index) ---- */
struct CellFormat {
  SInt32 kind;    /* 1 blank, 2 digits and flavour, 3 percent, 4 probability, 5 marker */
  SInt16 digits;
  SInt16 flavour;
};
static_assert(sizeof(CellFormat) == 8, "cell formats are 8-byte index entries");

/* ---- Resources ---- */
constexpr SInt16 kTableTextsList = 20200;      /* 1 percent, 2 below, 3 above templates */
constexpr SInt16 kTableBusyList = 20100;
constexpr SInt16 kTableBusyItem = 4;
constexpr SInt16 kTableHintList = 20200;
constexpr SInt16 kTableTooLargeItem = 4;
constexpr SInt16 kTableAlertList = 1109;
constexpr SInt16 kTableAlertManySelected = 8;
constexpr SInt16 kTableAlertGridNotSelected = 9;
constexpr SInt16 kTableTransactionList = 1116;
constexpr SInt16 kTableDragTransactionItem = 11;
constexpr SInt16 kTableBoundaryCursor = 256;
constexpr ResType kTableRulePresetType = 'TbBr';

/* Sizes of a new table and grid. */
constexpr SInt16 kTableNewWidth = 288;
constexpr SInt16 kTableNewHeight = 144;
/* Widths of labels and cells. */
constexpr SInt16 kTableLabelLimit = 216;
constexpr SInt32 kTableWidthLimit = 32765;

/* One rule line of a direction: its position and the rules byte that
   gives its kind. */
struct TableRuleLine {
  SInt16 position;
  UInt8 ruleByte;
};

extern "C" {

/* The grid's record, or nil when the handle is missing or too short. */
SpreadSheetRecord* SpreadSheetOf(Handle h);

/* The class defaults (34 bytes), nil before the class was initialised. */
Handle SpreadSheetClassDefaults(void);
/* Fills a 34-byte handle with the built-in defaults: the first 'TbBr'
   preset (all 0 without one), factor 1.0, flavour 0, digits 3. */
void SpreadSheetBuiltInDefaults(Handle defaults);
/* Loads the class defaults: a sound 'SPSH' preference of exactly 34 bytes,
   else the built-in ones. */
void SpreadSheetLoadDefaults(Handle defaults);

/* ---- Layout, drawing and text ---- */
void SpreadSheetMapVariables(ObjectID grid, Handle data);
void SpreadSheetRecount(Handle data);
void SpreadSheetLayout(ObjectID grid, Handle data, UInt8 forced);
void SpreadSheetFitBounds(ObjectID grid, Handle data, UInt8 fromLayout);
void SpreadSheetRecomputeExtent(ObjectID grid, Handle data);
void SpreadSheetDraw(ObjectID grid, Handle data);
OMStatus SpreadSheetExportText(Handle data, ObjectID grid, ObjectID stream);
/* Rescales the sizes to the bounds after a resize by a mapping. */
void SpreadSheetResizeToBounds(ObjectID grid, Handle data);

/* The across entry whose closing boundary lies within 3 pixels of h (the
   boundary's gap included), -1 for none. */
SInt16 SpreadSheetBoundaryAt(Handle data, SInt16 h);

/* The decision of the automatic transposition: the integer quotient of
   the counts, as a double, at least the threshold. */
Boolean SpreadSheetShouldTranspose(double threshold, SInt16 columnCount, SInt16 rowCount);
/* The width a label of `textWidth` pixels asks of a top-band column and of
   the left band. */
SInt16 SpreadSheetTopLabelWidth(SInt16 textWidth);
SInt16 SpreadSheetLeftBandWidth(SInt16 textWidth);
/* The rule lines of one direction over sizes[0..count] (entry 0 the label
   band) from `origin`, gap G, with the last entry a footer or not; the
   rules bytes are those of the body (4-7 for horizontal rules); `lines`
   holds count + 2. Answers the number of lines. */
SInt16 SpreadSheetRuleLines(const SInt16* sizes, SInt16 count, SInt16 gap, Boolean footer, SInt16 origin,
                            UInt8 firstByte, TableRuleLine* lines);
/* The text of a marker cell: the n-th "MarkerStrings" value, n the value
   rounded half up; empty for n < 1 or a missing value. */
void SpreadSheetMarkerString(Handle innard, const Finger* value, StringPtr text);
/* The text of one body value with its cell format applied. */
void SpreadSheetCellText(Handle data, SInt16 row, SInt16 column, SInt32 widthLimit, const Finger* value,
                         StringPtr text);

OMStatus TTable(OMMessage* message);
OMStatus TSpreadSheet(OMMessage* message);

}  // extern "C"

/* ---- The table dialogs and the grid's preferences topic ---- */
constexpr SInt16 kTablePreferenceTopicList = 1110;
constexpr SInt16 kTablePreferenceTopicItem = 3;

extern "C" {

/* The rule presets: the first 16 bytes of every 'TbBr' resource in index
   order (a shorter one gives none), and the 1-based index of the first
   equal to `rules` (0 for none). The caller disposes the handle. */
void LoadRulePresets(SInt16* count, Handle* presets, SInt16* index, const UInt8 rules[kTableRuleCount]);
/* The format dialog of one grid ('DCmd' 20200), one transaction from
   opening to closing: answers 1 when OK kept a change; *cancelled is 1
   when Cancel undid the dialog's transaction. The grid's fields are read
   through its handle, never through addresses into it. */
UInt8 TableFormatDialog(ObjectID grid, Handle data, UInt8* cancelled);
/* The defaults dialog of new grids ('DCmd' 20202): on OK the class
   defaults change and are written as the class's preference. */
OMStatus TableDefaultsDialog(ClassID classID, Handle defaults);
/* The custom rules dialog ('DCmd' 20201) on a copy: 1 when OK ended it
   with a change, which is then copied back. */
UInt8 CustomRulesDialog(UInt8 rules[kTableRuleCount]);
/* Writes the defaults (34 bytes) as the 'PREF' "SPSH" record of the
   preferences file, sealed with its version and checksum. */
OMStatus SpreadSheetWriteDefaults(Handle defaults);

}  // extern "C"

#endif
