/*
** The worksheet translator: BIFF3 and BIFF4 worksheets read into new data
** sets, data sets written as BIFF4 worksheets. This header holds the record
** identifiers and the resource ids both directions share, the working
** records of the reader and the writer, and the routines the translator
** class and the tests call.
**
** Every stored field is little-endian in the file; the number format tables
** in the companion resource file are big-endian and converted whole (every
** header field and every entry) when they are loaded.
*/
#ifndef NB_PLUGINS_EXCEL_EXCEL_H
#define NB_PLUGINS_EXCEL_EXCEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "om.h"
#include "om_documents.h"
#include "thermometer.h"
#include "variables.h"

namespace excel {

/* Record identifiers. */
enum : UInt16 {
  kBOF3 = 0x0209,
  kBOF4 = 0x0409,
  kEOF = 0x000A,
  kDateMode = 0x0022,
  kCodePage = 0x0042,
  kFilePass = 0x002F,
  kFont = 0x0231,
  kFormat3 = 0x001E,
  kFormat4 = 0x041E,
  kBuiltInFormatCount = 0x0056,
  kXF3 = 0x0243,
  kXF4 = 0x0443,
  kStyle = 0x0293,
  kDimensions = 0x0200,
  kNumber = 0x0203,
  kRK = 0x027E,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kFormula3 = 0x0206,
  kFormula4 = 0x0406,
  kString = 0x0207,
};

/* Code pages as CODEPAGE holds them. */
enum : UInt16 {
  kCodePageAnsi = 1252,
  kCodePageAnsiToo = 0x8001,
  kCodePageMacRoman = 0x8000,
  kCodePageMacRomanWindows = 10000,
};

/* The worksheet's size limits: 16,384 rows with the names row, 256 columns. */
constexpr SInt32 kMaxSheetRows = 16384;
constexpr SInt32 kMaxSheetColumns = 256;
/* A font's size in points when a sheet gives none; sizes are stored in
   twentieths of a point. */
constexpr SInt16 kDefaultFontSize = 9;
constexpr SInt16 kTwipsPerPoint = 20;
/* A date column holds seconds; a sheet's serial dates count days. */
constexpr double kSecondsPerDay = 86400;

/* Resources of the companion file. */
enum : SInt16 {
  kTypeNamesList = 30000,   /* 1 open, 2 save */
  kIndicatorTexts = 30001,  /* 1-5 reading, 6 writing */
  kMessageTexts = 30002,
  kStopAlertID = 30000,
  kCautionAlertID = 30001,
  kFirstFormatTable = 30100,
  kFixedBlocksID = 30000,
};
enum : SInt16 {
  kNameSuffixItem = 2,
  kNotWorksheetItem = 3,
  kPasswordItem = 4,
  kTooLargeItem = 5,
  kNoDimensionsItem = 6,
  kNameSuffixWin32sItem = 7,
};
constexpr OMStatus kCancelled = 816;
constexpr ResType kFormatTableType = 'vrAT';
constexpr ResType kXFBlockType = 'xlXF';
constexpr ResType kStyleBlockType = 'xlST';

/* ---- Number format tables ---- */

struct FormatEntry {
  UInt8 offer;
  UInt8 secondFlavor;
  UInt8 dataType;
  UInt8 flavor;      /* for a currency: the currency's region */
  UInt8 appearance;
  UInt16 decimals;
};

/* A loaded table, its fields in the processor's order. */
struct FormatTable {
  SInt16 id = 0;
  SInt16 region = 0;
  SInt16 builtInCount = 0;
  SInt16 dateDefault = 0;
  SInt16 currencyDefault = 0;
  SInt16 currencyDecimalsDefault = 0;
  SInt16 flavor3Default = 0;
  std::vector<FormatEntry> entries;
};

/* Fills `table` from the bytes of a 'vrAT' resource; false when the bytes
   do not hold the header and every entry the header counts. */
bool DecodeFormatTable(const UInt8* bytes, size_t size, SInt16 id, FormatTable* table);
/* Loads table `id` of the current resource chain (`onlyCurrent`: of the
   current file alone); the Resource Manager's error, or -108 when it is
   missing or damaged. */
OSErr LoadFormatTable(SInt16 id, bool onlyCurrent, FormatTable* table);
SInt16 FindFormatTable();
VariableAttributes ClassifyFormatString(ConstStr255Param format, SInt16 tableID, const FormatTable& table);
SInt16 MatchFormatEntry(const VariableAttributes& attributes, const FormatTable& table);
/* The date test of format strings no table lists. */
bool IsDateFormatString(ConstStr255Param format);

/* ---- Records ---- */

/* The RK value's number. */
double DecodeRK(UInt32 rk);

/* The worksheet stream seen through a window of its bytes: records are read
   from the window, refilled from the stream as needed, so a record's body is
   one contiguous run of bytes however the stream caches. The window is
   uninitialised memory of its own, filled by large stream reads. */
struct RecordInput {
  ObjectID stream = 0;
  SInt32 length = 0;     /* the stream's length */
  SInt32 base = 0;       /* stream position of window[0] */
  size_t filled = 0;
  size_t at = 0;
  UInt8* window = nullptr;
  size_t size = 0;       /* of the window */

  RecordInput() = default;
  RecordInput(const RecordInput&) = delete;
  RecordInput& operator=(const RecordInput&) = delete;
  ~RecordInput();
};

/* One record as read: identifier, body length and, for cells, the cell
   header with its format. `body` points into the input's window and lasts
   until the next read. */
struct BiffRecord {
  UInt16 id = 0;
  UInt16 length = 0;
  SInt32 position = 0;   /* of the record header */
  const UInt8* body = nullptr;
  bool cell = false;
  UInt16 row = 0;
  UInt16 column = 0;
  UInt16 xf = 0;
  VariableAttributes format{};  /* all 0 without a format */
};

OMStatus OpenRecordInput(ObjectID stream, RecordInput* in);
inline SInt32 InputPosition(const RecordInput& in) { return in.base + SInt32(in.at); }
OMStatus SeekInput(RecordInput* in, SInt32 position);
/* Makes `count` bytes from the current position readable in the window;
   eofErr when the stream ends first. */
OMStatus NeedBytes(RecordInput* in, size_t count);

inline bool IsCellRecord(UInt16 id) {
  switch (id) {
    case kNumber:
    case kRK:
    case kLabel:
    case kBoolErr:
    case kFormula3:
    case kFormula4: return true;
    default: return false;
  }
}
/* A record whose identifier has 9 in its lowest four bits ends the cells. */
inline bool EndsCells(UInt16 id) { return (id & 0x000F) == 0x0009; }

/* ---- Reader ---- */

/* A date cell's serial day number as the program's seconds since 1904: in
   the 1900 system a serial of one day or more is first moved to 1904's
   count (a time of day below 1.0 stays on day 0). */
double SerialToSeconds(double serial, bool date1904);

/* The counters of one column (or of one cell while it is counted). They
   are 32-bit: a column of a worksheet may hold more cells than 16 bits count. */
struct CellCounts {
  UInt32 cells, reals, otherFlavor, flavor2Whole, flavor2Decimals, flavor3, largestDecimals, longs, shorts, texts, dates;
  UInt32 dateFlavors[27];
  UInt32 currency, currencyRegion, currencyWhole, currencyDecimals;
};

struct WorksheetReadState {
  Indicator indicator = nullptr;
  UInt8 namesRow = 0;
  UInt8 date1904 = 0;
  UInt16 fileCodePage = 0;
  UInt16 dataSetCodePage = 0;
  SInt16 formatTableID = 0;
  UInt16 bof = 0;
  UInt16 firstRow = 0, firstColumn = 0;
  UInt16 rowBound = 0, columnBound = 0;
  SInt32 dataRowCount = 0, columnCount = 0;
  SInt32 firstRowSpan = 0, otherRowsSpan = 0;
  SInt16 fontNumber = -1;
  UInt16 fontSize = 0;
  SInt32 firstCellPosition = 0;
  Handle formatByXF = nullptr;          /* UInt16 per XF */
  Handle attributesByFormat = nullptr;  /* VariableAttributes per FORMAT */
  Handle columnAttributes = nullptr;    /* VariableAttributes per column */
  SInt32 xfCount = 0;
  SInt32 formatCount = 0;
  FormatTable table;                    /* the region's table, once a FORMAT is met */
  std::vector<size_t> labelBytes;       /* per worksheet column: the string blocks of its labels */
  bool tableLoaded = false;
};

/* The message 401 as the reader needs it: the data set it fills. */
OMStatus ReadWorksheet(OMMessage* message, ObjectID dataSet);
OMStatus ScanWorksheet(RecordInput* in, WorksheetReadState* state);
OMStatus ReadRecordHeader(RecordInput* in, BiffRecord* record, const WorksheetReadState* state, bool headerOnly);
void DisposeReadState(WorksheetReadState* state);

/* ---- Writer ---- */

struct WorksheetWriteState {
  Indicator indicator = nullptr;
  SInt16 formatTableID = 0;
  SInt16 fontNumber = 0;
  SInt16 fontSize = 0;
  SInt32 rowCount = 0;
  SInt32 variableCount = 0;
  Handle xfByVariable = nullptr;  /* UInt16 per variable */
  Handle variables = nullptr;
};

OMStatus WriteWorksheet(ObjectID dataSet, ObjectID stream);

}  // namespace excel

/* The translator class's dispatcher (export ordinal 128). */
extern "C" OMStatus TExcelDS(OMMessage* message);

#endif
