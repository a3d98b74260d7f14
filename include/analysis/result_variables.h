/*
** Result variables: the variables an analysis display makes to hold its
** numbers (calculation state 3, the display as their data source), the
** fillers of a results table's headers, and the decorations of an output
** (the missing-value note, the "Title" parameter). Exported to plug-ins.
*/
#ifndef NB_INCLUDE_RESULT_VARIABLES_H
#define NB_INCLUDE_RESULT_VARIABLES_H

#include "analysis.h"
#include "string_store.h"
#include "variable_usage.h"

/* A number format (analysis_display.h). */
struct NumberInfo;

/* The calculation state that marks a variable an analysis made. */
constexpr UInt32 kAnalysisGeneratedState = 3;

/* Where a header filler puts its one extra string. */
enum : UInt32 {
  kHeaderNoExtra = 0,
  kHeaderExtraFirst = 1,
  kHeaderExtraLast = 2,
};

/* The kinds of a table's body (TableVarsRequest::bodyKind). */
enum : SInt16 {
  kTableBodyTwoD = 1,
  kTableBodyMatrix = 2,
  kTableBodyMulti = 3,
  kTableBodyRecord = 4,
};

/* What a display asks of SetUpTableVars. */
struct TableVarsRequest {
  SInt16 bodyType;
  SInt16 bodyNumber;
  SInt16 rows;
  SInt16 columns;
  Str255 name;
  UInt8 rowMajor;
  SInt16 rowHeaderType;       /* 0: no row header */
  SInt16 rowHeaderNumber;
  SInt16 columnHeaderType;    /* 0: no column header */
  SInt16 columnHeaderNumber;
  SInt16 bodyKind;
  /* by kind: 1 dataVariable, dataType; 2 dataType (element type 1 or 3);
     3 count, types, orientation; 4 count, types */
  UInt8 dataVariable;
  UInt32 dataType;
  SInt16 count;
  Handle types;               /* count x i16 */
  UInt32 orientation;
};

extern "C" {

ObjectID CreateResultVariable(UInt32 dataType, ObjectID source, ConstStr255Param name, UInt8 dataVariable);
ObjectID Create2DAGVariable(UInt32 dataType, SInt32 rows, SInt32 columns, ObjectID source, ConstStr255Param name,
                            UInt8 rowMajor, UInt8 dataVariable);
ObjectID CreateMatrixVariable(UInt32 elementType, UInt32 unused, SInt32 rows, SInt32 columns, ObjectID source,
                              ConstStr255Param name, UInt8 rowMajor);
ObjectID CreateRecordVariable(SInt16 fieldCount, Handle fieldTypes, UInt8 downOneColumn, ObjectID source,
                              ConstStr255Param name, UInt8 rowMajor);
ObjectID CreateMultiVariable(SInt16 count, Handle types, UInt32 orientation, SInt32 rows, SInt32 columns,
                             ObjectID source, ConstStr255Param name, UInt8 rowMajor);
SInt16 SetUpTableVars(const TableVarsRequest* request, ObjectID source, VarUsage usage, Handle pending,
                      Handle displayData);

SInt16 Adjust2DAGVarDimensions(ObjectID variable, SInt32 rows, SInt32 columns);
SInt16 AdjustAGVarDimensions(ObjectID variable, UInt32 dimensions, Handle sizes);
OMStatus ReplaceVariableData(ObjectID variable, Handle data, UInt8 copy);
OMStatus ReplaceStringVariableData(ObjectID variable, Handle indices, StringStore store, UInt8 copy);
SInt16 CopyDataToVariable(ObjectID variable, const void* bytes, SInt32 count);
void ClearAGVariable(ObjectID variable);
void UpdateObjectVar(ObjectID variable, Handle dataHandles, SInt16 count, UInt8 copy, UInt8 resize);
void UpdateAGVarAttributes(ObjectID variable, const NumberInfo* format);

Handle ConvertRecordsPtrIntoArrays(const void* records, SInt32 count, UInt32 stride, SInt16 fields,
                                   Handle fieldTypes, UInt32 firstOffset, Handle fieldCounts);
Handle ConvertRecordsIntoArrays(Handle records, SInt32 count, UInt32 stride, SInt16 fields, Handle fieldTypes,
                                UInt32 firstOffset, Handle fieldCounts);

/* Table headers. */
void FillHeaderWithVarNames(ObjectID header, VarUsage usage, SInt16 role, ConstStr255Param extra, UInt32 position);
void FillHeaderWithLevelNames(ObjectID header, ObjectID variable, ConstStr255Param extra, UInt32 position);
void FillHeaderWithIndStrings(ObjectID header, SInt32 listID, SInt16 first, SInt16 last, ConstStr255Param extra,
                              UInt32 position);
void FillHeaderWithIncrementingString(ObjectID header, ConstStr255Param base, SInt16 first, SInt16 last,
                                      ConstStr255Param extra, UInt32 position);
void FillHeaderWithVarNCellNames(ObjectID header, VarUsage usage, SubsetInfoHandle subsets, SInt16 role,
                                 ConstStr255Param separator, UInt8 nonEmptyOnly, UInt8 withTotal);
void FillHeaderWithUsageLevelNames(ObjectID header, VarUsage usage, SInt16 role, Handle levelCounts, SInt32 rows,
                                   SInt16 variables);
void SetCommonTableHeader(ObjectID header, ConstStr255Param text);
void AddMissingNoteToDisplay(ObjectID displayObject, SInt32 missing);
OMStatus ADBuildTitleCatenation(VarUsage usage, ObjectID parameters);
Boolean ADNeedToUpdateTitleCatenation(SInt32 changeKind);

}  // extern "C"

#endif
