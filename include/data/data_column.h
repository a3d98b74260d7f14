/*
** Data columns (class TDataVariable): one-dimensional variables of a data
** set with a display width, an inclusion variable and three caches built on
** demand: the univariate statistics and the level maps over all rows and
** over the included rows. Also the row selections the column edits take
** (class TDataVariableSelection) and the category variables that name the
** levels of nominal columns (class TCategoryTypeVariable).
*/
#ifndef NB_INCLUDE_DATA_COLUMN_H
#define NB_INCLUDE_DATA_COLUMN_H

#include "variables.h"

/* Column codes. */
enum : SInt32 {
  kColSetInclusion = 1775,
  kColGetInclusion = 1776,
  kColGetLevelMap = 1777,
  kColGetUnivariates = 1778,
  kColGetWidth = 1781,
  kColSetWidth = 1782,
  kColInsertRows = 1783,
  kColClearRows = 1784,
  kColCutRows = 1785,
  kColCopyRows = 1786,
  kColDeleteRows = 1787,
  kColFillRows = 1788,
  kColReserved = 1789,  /* carries nothing: columns answer not supported */
  kColReorderRows = 1790,
  kColDataSet = 1791,
  kColFollowsFormula = 1792,
  kColReadValues = 1779,
  kColWriteValues = 1780,
  kColReadTransfer = 1796,
  kColWriteTransfer = 1797,
  kColInclusionChanged = 1793,
  kColFastAccess = 1794,
  kColSetRowValues = 1798,
};

/* Row sets of the caches. */
enum : SInt32 { kAllRows = 0, kIncludedRows = 1 };

#pragma pack(push, 2)

/* One summary over a set of rows. Minimum and maximum are held in the
   width of the column's type from the start of their 16 bytes. */
struct UnivariateBlock {
  double mean;
  double standardDeviation;
  double standardError;
  double variance;
  double coefficientOfVariation;
  double geometricMean;
  double harmonicMean;
  double range;
  double sum;
  double sumOfSquares;
  SInt32 count;
  SInt32 missingCount;
  UInt8 minMax[16];
};

struct UnivariateStats {
  UInt32 dataType;
  UnivariateBlock included;
  UnivariateBlock all;
  /* In memory only, never stored: the geometric and harmonic means of both
     blocks are not taken yet (missing) because the summary was asked for
     without them; the next plain ask, or a save, takes them. */
  UInt8 meansOfLogsLeft;
};

#pragma pack(pop)

/* The column's record: the variable's, then the column's own fields. */
struct DataVariableRecord {
  VariableRecord variable;
  UInt16 width;
  UInt8 univariatesOutOfDate;
  Handle univariates;
  ObjectID inclusion;
  UInt8 includedMapOutOfDate;
  SInt16 includedLevelCount;
  Handle includedMap;
  UInt8 allMapOutOfDate;
  SInt16 allLevelCount;
  Handle allMap;
};

/* 1775, 1776, 1781, 1782 and 1790's count: one word. */
struct ColumnWordMessage {
  OMMessage header;
  UInt32 word;
};

/* 1777. */
struct LevelMapMessage {
  OMMessage header;
  UInt8 included;
  ObjectID inclusion;  /* out: 0 for all rows */
  SInt16 levelCount;   /* out */
  Handle map;          /* out; the column keeps it */
};

/* 1778. */
struct UnivariatesMessage {
  OMMessage header;
  Handle stats;  /* out; the column keeps it */
  /* in: a summary built now may leave the geometric and harmonic means
     untaken (see UnivariateStats); a column that cannot leave them out
     answers them all the same. */
  UInt8 withoutMeansOfLogs;
};

/* 1783. */
struct InsertRowsMessage {
  OMMessage header;
  ObjectID source;
  SInt32 firstSourceRow;
  SInt32 count;
  SInt32 afterRow;
};

/* 1784-1787: the variable selection; the new variable out (the caller's). */
struct RowEditMessage {
  OMMessage header;
  ObjectID selection;
  ObjectID newVariable;
};

/* 1788. */
struct FillRowsMessage {
  OMMessage header;
  ObjectID selection;
  ObjectID source;
  UInt8 repeat;
};

/* 1790. */
struct ReorderRowsMessage {
  OMMessage header;
  SInt32 count;
  Handle rows;  /* count x u32 old row numbers, 1-based */
};

/* 1779, 1780: a column's values in the data set file form. */
struct ColumnValuesMessage {
  OMMessage header;
  ObjectID stream;
  UInt32 version;
  SInt32 rows;
};

/* 1796, 1797: a column's values in the transfer file form. */
struct TransferValuesMessage {
  OMMessage header;
  ObjectID stream;
  UInt32 version;
  SInt32 rows;
  UInt32 swap;
  SInt16 fileCodePage;
  SInt16 dataCodePage;
  SInt32 textLength;
};

/* 1794: a direct reader of rows for row loops. */
typedef OMStatus (*ColumnValueReader)(Handle context, SInt32 row, Finger* f);

/*
** A run of rows as the column holds them: `count` elements of `width`
** bytes from row `firstRow`, in the element form of the column's type
** (the value bytes of a Finger of that type; an 'enum' element is its level
** byte; a 'text' element is a u32 slot of `texts`, 0 for a missing text).
** `values` points into the column's own block: it stays valid until the
** column's values, rows or data block change. Rows past the column's last
** are not given (count is then smaller).
*/
struct ColumnRowSpan {
  UInt32 dataType;
  SInt16 width;
  SInt32 count;
  const UInt8* values;
  StringStore texts;
};
/* noErr with the span; paramErr for a first row below 1 or a negative
   count; 6 (not supported, as the column classes answer it) for a type
   without elements, which the row reader still answers. */
typedef OMStatus (*ColumnSpanReader)(Handle context, SInt32 firstRow, SInt32 count, ColumnRowSpan* span);

/* 1798: the values of rows firstRow.. of a one-dimension column, each as
   kVarSetValue would set it (row r takes values[r * step]; a row the
   column does not hold is skipped). Answered only where no change is
   recorded and the column's type is not text (then kOMNotHandled, and
   the caller sets the rows one by one). */
struct RowValuesMessage {
  OMMessage header;
  SInt32 firstRow;
  SInt32 count;
  const Finger* values;
  UInt32 step;
};

struct FastAccessMessage {
  OMMessage header;
  SInt32 rowCount;
  ColumnValueReader reader;
  Handle context;
  ColumnSpanReader spanReader; /* out; nil when the column offers no spans */
};

/* Level maps: value maps hold 6 + width bytes per entry (u16 first-seen
   number, u32 row count, the value; a text level holds the first row that
   has it); 'enum' maps hold 6 bytes per level byte (u16 level number, u32
   row count). Entry 0 counts the missing rows. */
enum : SInt32 { kMaxLevels = 32765, kLevelMapHeadSize = 6 };

/* Variable selection codes and statuses. */
enum : SInt32 {
  kSelSetVariable = 1900,
  kSelGetVariable = 1901,
  kSelAddRowRange = 2250,
  kSelReserved = 2251,  /* carries nothing: not supported */
  kSelGetRowRanges = 2252,
};

struct RowRange {
  SInt32 first;
  SInt32 last;
};

/* 1900, 1901. */
struct SelectionVariableMessage {
  OMMessage header;
  ObjectID variable;
};

/* 2250. */
struct SelectionRangeMessage {
  OMMessage header;
  SInt32 first;
  SInt32 last;
};

/* 2252. */
struct SelectionRangesMessage {
  OMMessage header;
  SInt32 count;
  Handle ranges;  /* RowRange[count]; the selection keeps it */
};

extern "C" {

/* Access to a column's caches and width. */
Handle GetVariablesUnivariates(ObjectID variable);
/* The same summary, whose geometric and harmonic means may be missing when
   it is built now: those two take a logarithm and a division a value, a
   large share of a summary's time, and a caller that shows neither need
   not wait for them. Every other field is the same to the bit. */
Handle GetVariablesUnivariatesWithoutMeansOfLogs(ObjectID variable);
UInt16 GetVariableWidth(ObjectID variable);
OSErr SetVariableWidth(ObjectID variable, UInt16 width);
ObjectID GetInclusionVariable(ObjectID variable);
SInt16 GetVariableNumLevels(ObjectID variable, UInt8 includedOnly);
void ConvertMinMax(const UnivariateBlock* block, UInt32 dataType, double* minimum, double* maximum);
void RetMinMax(ObjectID variable, UInt8 allRows, double* minimum, double* maximum);

/* Level maps. */
Boolean IsNominal(ObjectID variable, SInt32 rowSet);
SInt16 OrdValue(ObjectID variable, const Finger* value, SInt32 rowSet);
void UnOrdValue(ObjectID variable, SInt32 level, SInt32 rowSet, Finger* result);
void ReturnLevelName(ObjectID variable, SInt32 rowSet, SInt32 level, StringPtr text);
Ptr FindEntryAddress(Handle map, SInt16 n, UInt32 dataType);
SInt16 FindMapEntry(ObjectID variable, const Finger* value, SInt16 count, Handle map, UInt16* insertionPoint);
/* A new category variable naming the levels of a column: 0, -108, 103 not
   nominal, 104 more than 255 levels. */
OSErr MakeCategoryFromLevels(ObjectID variable, SInt32 rowSet, ObjectID* category);

/* Variable selections. */
OSErr SetSelectionVariable(ObjectID selection, ObjectID variable);
ObjectID GetSelectionVariable(ObjectID selection);
OSErr SetVariableSelectionRanges(ObjectID selection, SInt32 first, SInt32 last);
OSErr GetVariableSelectionRanges(ObjectID selection, SInt32* count, Handle* ranges);
SInt32 CountRangeElements(SInt32 count, Handle ranges);
SInt32 MaxSelectedRangeCount(SInt32 count, Handle selections);

/* Category variables. */
Boolean ItsACategoryVariable(ObjectID object);
OSErr CreateCategoryVariable(ObjectID document, ConstStr255Param name, SInt16 rows, ObjectID* variable);
OSErr SetCategoryValueText(ObjectID variable, SInt16 row, ConstStr255Param text);
OSErr GetCategoryValueText(ObjectID variable, SInt16 row, StringPtr text);
Boolean VariableHasCategory(ObjectID variable);
OSErr GetVariableRowCountStatus(ObjectID variable, UInt16* rows);
void GetValueAsPString(ObjectID variable, SInt32 row, StringPtr text);
/* The getter gives row `row`'s text; `extra` is passed through. */
typedef void (*RowTextGetter)(void* context, SInt32 row, StringPtr text, UInt32 extra);
void FindTextAmongRows(ConstStr255Param text, UInt8 whole, SInt32 rows, RowTextGetter getter, void* context,
                       SInt16* row, UInt8* unique, UInt32 extra);
void FindCategoryLevelByText(ObjectID category, ConstStr255Param text, SInt16* row, UInt8* unique);
OSErr BuildLevelTranslation(ObjectID source, ObjectID target, SInt16* count, Handle* translation);
Boolean IsIdentityTranslation(SInt16 count, Handle translation);
OSErr MoveCategoryDependency(ObjectID variable, ObjectID from, ObjectID to);
/* The 'Sets' resource of a category variable in a stream's file. */
OSErr ReadCategorySet(ObjectID stream, SInt32 id, ObjectID document, ObjectID* variable);
OSErr WriteCategorySet(ObjectID stream, ObjectID variable, SInt16* id);
SInt16 NewCategorySetID(ConstStr255Param name, Handle data);
}

/* The data set that the analysis behind a calculated column names for it
   (message 1029). The analysis layer, above this one, installs it while
   the library loads: *answered is false when the column has no analysis
   or the analysis did not answer. */
typedef ObjectID (*ColumnAnalysisDataSetProc)(ObjectID column, Boolean* answered);
extern "C" void InstallColumnAnalysisDataSetHook(ColumnAnalysisDataSetProc proc);

#endif
