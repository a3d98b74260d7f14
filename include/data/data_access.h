/*
** How analyses read data: the access method (a row cursor over the
** variables of a usage list, stacking compacts and clumps beside plain
** columns), subsets of rows split by nominal variables and the numbering
** of their cells, N-dimensional cell arrays with margins, and the queries
** over compacts and clumps.
**
** Every handle here is owned by the caller that made it and freed by the
** matching dispose call; readers never report errors by status: a failed
** load ends a pass.
*/
#ifndef NB_INCLUDE_DATA_ACCESS_H
#define NB_INCLUDE_DATA_ACCESS_H

#include "data_column.h"
#include "finger.h"
#include "om.h"
#include "variable_usage.h"

typedef Handle AccessMethod;
typedef Handle SubsetInfoHandle;

/* Statuses of data access; a stop and a shortage are the object manager's
   own computation statuses, which every layer above passes on unchanged. */
constexpr OSErr kAccessStopped = kOMStoppedByUser;
constexpr OSErr kAccessNoMemory = kOMComputationOutOfMemory;
constexpr OSErr kAccessTooFewRows = 404;
constexpr OSErr kAccessRowCountsDisagree = 407;
constexpr OSErr kAccessNoLevels = 410;
constexpr OSErr kAccessCannotPrep = 413;
constexpr OSErr kAccessOneLevel = 415;
constexpr OSErr kAccessNoUsage = 431;
constexpr OSErr kAccessNoSubset = nilHandleErr;

enum : UInt32 { kAccessTag = 'NKAM' };
enum : UInt32 { kAccessPlain = 0, kAccessCompact = 1, kAccessClump = 2 };
enum : UInt32 { kNoExclusion = 0, kCommonExclusion = 1, kMixedExclusion = 2 };

/* A split variable of a subset. */
struct SubsetEntry {
  ObjectID variable;
  SInt16 accessIndex; /* 0 until linked, or when absent */
  SInt16 levelCount;
  SInt32 stride;
};

struct SubsetInfo {
  UInt8 renumber;
  SInt16 variableCount;
  Handle entries; /* SubsetEntry[variableCount] */
  SInt32 cellCount;
  SInt32 nonEmptyCount;
  Handle nonEmptyToCell; /* i32 per non-empty cell, or nil */
  Handle cellToNonEmpty; /* i32 per cell, 0 for an empty one, or nil */
  Handle rowsPerCell;    /* i32 per non-empty cell, or nil */
};

/* A cell described by its level values, so that it can be found again
   after the data changed. The description owns the strings of its text
   values. */
struct CellDescHead {
  UInt32 nonEmpty; /* 0 when built from a cell number */
  UInt32 cell;
  SInt16 count;
};
struct CellDescEntry {
  ObjectID variable;
  SInt16 accessIndex;
  SInt16 level;
  Finger value;
};
typedef Handle CellDesc;

/* An N-dimensional array of fixed-size cells; index 0 of each dimension
   is its margin. */
struct NDimArray {
  SInt16 dimensionCount;
  SInt16 cellSize;
  SInt32 totalCells;
  SInt32 innerCells;
  SInt32 emptyCells;
  SInt32 rowTotal;
  SInt32 rowsUsed;
  SInt32 rowsSkipped;
  Handle cells;
  Handle levelCounts; /* i16 per dimension */
  Handle strides;     /* i32 per dimension, in bytes */
};

/* 1880: the pane of the data set window under a point (answered by the
   window). */
struct DSPaneHitMessage {
  OMMessage header;
  Point where;
  SInt16 pane; /* out */
  SInt16 part; /* out */
};

struct NDimCalc;
typedef OSErr (*NDimCellProc)(NDimCalc* calc, void* cell);
typedef void (*NDimDisposeProc)(NDimArray* array, void* cell);
typedef OSErr (*NDimMarginProc)(NDimCalc* calc, void* cell, void* margin);

struct NDimCalc {
  SInt16 cellSize;
  SInt16 dimensionCount;
  Handle accessIndexes; /* i16 per dimension */
  UInt8 keepMissing;
  NDimCellProc initCell;
  NDimCellProc addRow;
  NDimDisposeProc disposeCell;
  NDimMarginProc buildMargins;
  AccessMethod accessMethod;
  NDimArray* array;
  void* userData;
};

extern "C" {

/* Access methods. */
OSErr CreateAccessMethod(VarUsage usage, UInt8 byLevel, UInt8 allowStop, AccessMethod* out);
void TrashAccessMethod(AccessMethod* am);
void PrepAccessMethod(AccessMethod am);
void UnPrepAccessMethod(AccessMethod am);
UInt32 ReturnAMExclusionState(AccessMethod am);
SInt32 ReturnAccessRowCount(AccessMethod am);
SInt16 ReturnAccessCellCount(AccessMethod am);
Boolean AccessRowCountsDiffer(AccessMethod am);
SInt32 ReturnAccessObsCount(AccessMethod am);
SInt16 ReturnAccessUsageCount(AccessMethod am, SInt16 role);
SInt16 ReturnVarAccessIndex(AccessMethod am, SInt16 role, SInt16 n);
SInt16 FindAccessVarIndex(AccessMethod am, ObjectID variable);
ObjectID ReturnAccessVarID(AccessMethod am, SInt16 index);
UInt32 GetVarAppearanceFromAccess(AccessMethod am, SInt16 index);
void GetAccessVarName(AccessMethod am, SInt16 index, StringPtr name);
SInt16 ReturnNumLevels(AccessMethod am, SInt16 index, UInt8 includedOnly);
/* A clump's level names are its category's rows. */
void GetAccessLevelName(AccessMethod am, SInt16 index, SInt16 level, UInt8 includedOnly, StringPtr name);
/* Rows that hold the level, from the variable's level map. */
SInt32 ReturnLevelCount(AccessMethod am, SInt16 index, SInt16 level, UInt8 includedOnly);
/* The current row (1-based) and, for stacked entries, observation. */
SInt32 ReturnAccessCurrentRow(AccessMethod am);
SInt32 ReturnAccessCurrentObservation(AccessMethod am);
SInt16 ReturnAccessCurrentLevel(AccessMethod am);
Boolean AccessFirstRow(AccessMethod am);
Boolean AccessNextRow(AccessMethod am);
Boolean IsCurrentRowExcluded(AccessMethod am);
Boolean IsAnyOfRowMissing(AccessMethod am);
Boolean IsAnyOfUsageMissing(AccessMethod am, SInt16 role);
Boolean ReturnAccessedValue(AccessMethod am, SInt16 index, Finger* out);
double ReturnContinuousValue(AccessMethod am, SInt16 index);
Boolean GetContinuousValue(AccessMethod am, SInt16 index, double* out);
SInt16 ReturnNominalLevel(AccessMethod am, SInt16 index);
Boolean GetNominalLevel(AccessMethod am, SInt16 index, SInt16* level);
void ReturnNominalValue(AccessMethod am, SInt16 index, SInt16 level, Finger* out);
Boolean GetNominalValue(AccessMethod am, SInt16 index, SInt16 level, Finger* out);
void CopyAccessedValues(AccessMethod am, SInt16 n, Finger* out);
/* Up to `count` rows read on from the cursor (from the first row when
   `first`), as AccessFirstRow or AccessNextRow followed by
   CopyAccessedValues would read them: row r's n values go to
   out[r * n .. r * n + n - 1], and the cursor stays on the last row read.
   Answers the rows read (fewer than `count` at the end), or -1 for a bad
   argument (nothing read). */
SInt32 AccessReadRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, Finger* out);
/* What a block read of numbers tells of each row. */
enum : UInt8 { kAccessRowExcluded = 1, kAccessRowMissing = 2 };
/* Up to `count` rows read on from the cursor (from the first row when
   `first`), stepping as AccessFirstRow and AccessNextRow do: for row r,
   values[r * n + k] is what GetContinuousValue answers for access index
   indexes[k] (NaN when missing), and flags[r] holds kAccessRowExcluded
   when IsCurrentRowExcluded would answer true and kAccessRowMissing when
   IsAnyOfRowMissing would. The cursor is left where stepping leaves it:
   on the last row read, or where the step that found no more rows left
   it. Answers
   the rows read (fewer than `count` at the end), or -1 for a bad argument
   (nothing read). Rows of plain number columns without a subset are read
   straight from the columns' storage. */
SInt32 AccessReadContinuousRows(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                                double* values, UInt8* flags);
/* The same rows read as AccessReadContinuousRows reads them, laid out by
   columns: values[k * count + r] is row r's value of access index
   indexes[k]. A pass that works column by column takes its columns
   without turning the rows round. */
SInt32 AccessReadContinuousColumns(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                                   double* values, UInt8* flags);
/* AccessReadContinuousColumns for a pass that needs nothing of the
   access method's other columns: only the columns asked for are read, so
   flags[r] holds kAccessRowExcluded alone (kAccessRowMissing is never
   set); a missing value asked for is NaN as before. A pass over a few of
   many columns costs the columns it reads. */
SInt32 AccessReadAskedColumns(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                              double* values, UInt8* flags);
/* Up to `count` rows read as AccessReadContinuousRows reads them, with
   what a pass by cells asks of each row besides: with `info`, cells[r] is
   what IdentifyRowSubset(info, am, levels, asNonEmpty) answers for row r,
   and levels[r * m + k] is the level GetNominalLevel gives for access
   index levelIndexes[k] (0 when it gives none). Rows of plain number
   columns without a subset cell are read straight from storage and their
   levels found in the level maps, fetched once. Answers the rows read, or
   -1 for a bad argument (nothing read). */
SInt32 AccessReadRowCells(AccessMethod am, Boolean first, SInt32 count, SInt16 n, const SInt16* indexes,
                          double* values, UInt8* flags, SubsetInfoHandle info, UInt8 asNonEmpty, SInt32* cells,
                          SInt16 m, const SInt16* levelIndexes, SInt16* levels);
/* Fills the current subset cell from the result's cell description:
   its level values, and the rows of its cell when the subset counts them. */
void SetCurrentSubset(ObjectID result, AccessMethod am, SubsetInfoHandle info);
/* Restricts the rows to those whose split values equal `levels` (one
   value per split variable of the linked subset) with `observations`
   as the cell's observation count. */
OSErr SetAccessSubsetValues(AccessMethod am, SInt32 observations, SInt16 count, const Finger* levels);
/* The exclusion test of one row: a clear bit in the bitmap, or without
   one a zero value of the inclusion variable. */
Boolean IsRowExcludedByInclusion(ObjectID inclusion, Handle bitmap, SInt32 row);

/* Subsets and cells. */
SubsetInfoHandle CreateSubsetInfo(SInt16 count, Handle variables, OSErr* status);
SubsetInfoHandle CreateSubsetInfoFromUsage(VarUsage usage, SInt16 role, OSErr* status);
SubsetInfoHandle CreateSubsetInfoFromAccessUsage(AccessMethod am, SInt16 role, OSErr* status);
void DisposeSubsetInfo(SubsetInfoHandle* info);
OSErr LinkSubsetInfoAndAccessMethod(SubsetInfoHandle info, AccessMethod am, UInt8 makeSubsetCell,
                                    UInt8 wantNonEmptyToCell, UInt8 wantCellToNonEmpty, UInt8 wantRowsPerCell);
SInt32 GetNonEmptyCellIndex(SInt32 cell, SubsetInfoHandle info);
SInt32 GetCellIndexFromNonEmpty(SInt32 nonEmpty, SubsetInfoHandle info);
/* Levels of a cell into `levels` (one i16 per split variable) and back. */
void GetCellLevels(SubsetInfoHandle info, SInt32 cell, Handle levels);
SInt32 GetCellFromLevels(SubsetInfoHandle info, Handle levels);
SInt32 IdentifyRowSubset(SubsetInfoHandle info, AccessMethod am, Handle levels, UInt8 asNonEmpty);
/* The cell of the current row from the variables at the access indexes
   given; without a subset the cell is 1. */
Boolean GetRowSubsetCell(SubsetInfoHandle info, AccessMethod am, Handle accessIndexes, SInt32* cell, Handle levels);
/* With an access method n is a non-empty number, without one a cell. */
CellDesc BuildSubsetCellDesc(SubsetInfoHandle info, AccessMethod am, SInt32 n);
void DisposeSubsetCellDesc(CellDesc* desc);
/* Finds the described cell again by its level values. */
Boolean UpdateCellDescLevels(CellDesc desc, SubsetInfoHandle info);
/* The split variables' level names joined by the program's pattern. */
void GetCellName(SubsetInfoHandle info, SInt32 n, UInt8 nIsNonEmpty, StringPtr name);
void GetCellNameFromCellDesc(CellDesc desc, StringPtr name);
/* 1-based position of `value` in a 1-based i32 table whose non-zero
   entries ascend and whose zeros are holes; 0 when absent. */
SInt32 SearchCellMap(const SInt32* table, SInt32 count, SInt32 value);

/* N-dimensional cell arrays. */
void InitNDimArray(NDimArray* array);
void DiposeNDimArray(NDimArray* array, NDimDisposeProc disposeCell);
void* FindCell(const NDimArray* array, Handle indexes);
void AltGoToNextCell(const NDimArray* array, Handle indexes);
OSErr BuildNDimArray(NDimCalc* calc);
/* One dimension over the first access index; 415 unless two levels hold rows. */
OSErr BuildOneWayIncidence(NDimCalc* calc);
/* Used rows x the variables of role 1; add row is called per variable.
   The row dimension shrinks to the rows used. */
OSErr Load2WayTable(NDimCalc* calc);
/* Odometer over n dimensions that leaves zero indexes alone; false once
   every non-zero index wrapped. Level counts are i32. */
Boolean Alt2GoToNextCell(Handle levelCounts, Handle indexes, SInt16 n);
/* Frees the request; on request trashes its access method and disposes
   its array, whose record must then come from `new`. */
void DiposeNDimCalc(NDimCalc* calc, UInt8 trashAccessMethod, UInt8 disposeArray);

/* The data set access interface; statuses are the sends'. */
OSErr TackOneVariableOntoDataSet(ObjectID dataSet, ObjectID variable);
OSErr InsertVariableIntoDataSet(ObjectID dataSet, ObjectID variable, SInt32 afterColumn);
OSErr InsertRowsIntoDataSet(ObjectID dataSet, SInt32 count, SInt32 afterRow);
OSErr GetDataSetInclusionVariable(ObjectID dataSet, ObjectID* inclusion);
OSErr SetDataSetInclusionVariable(ObjectID dataSet, ObjectID inclusion);
/* A negative column -n names the n-th compact. */
ObjectID GetDataSetVariableAtColumn(ObjectID dataSet, SInt32 column);
OSErr GetDataSetBounds(ObjectID dataSet, SInt32* firstRow, SInt32* firstColumn, SInt32* lastRow,
                       SInt32* lastColumn);
OSErr GetDataSetFontNSize(ObjectID dataSet, SInt16* font, SInt16* size);
OSErr SetDataSetFontNSize(ObjectID dataSet, SInt16 font, SInt16 size);
OSErr GetDataSetCriteriaList(ObjectID dataSet, SInt32* count, Handle* list);
OSErr GetDataSetCompactList(ObjectID dataSet, SInt32* count, Handle* list);
OSErr AddCriteriaToDataSet(ObjectID dataSet, ObjectID criteria);
OSErr RemoveCriteriaFromDataSet(ObjectID dataSet, ObjectID criteria);
ObjectID GetDataSetActiveCriteria(ObjectID dataSet);
OSErr RebuildDataSetCompactList(ObjectID dataSet);
OSErr AddCompactToDataSet(ObjectID dataSet, ObjectID compact);
OSErr ShowDataSetColumn(ObjectID dataSet, ObjectID variable);
SInt32 GetDataSetRowLimit(ObjectID dataSet);
OSErr MarkDataSet(ObjectID dataSet);
Boolean IsDataSetMarked(ObjectID dataSet);
ObjectID GetDataSetLinkedObject(ObjectID dataSet);
OSErr SetDataSetLinkedObject(ObjectID dataSet, ObjectID object);
OSErr UpdateDataSetRowCount(ObjectID dataSet);
OSErr ClearDataSetActiveCriteria(ObjectID dataSet);
ObjectID GetDataSetRowNumberVariable(ObjectID dataSet);
OSErr SortDataSetRows(ObjectID dataSet, SInt32 count, Handle rows);
/* 3 when the object is no data set or the variable is no column. */
OSErr DSRemoveOneVariable(ObjectID dataSet, ObjectID variable, UInt8 dispose);
OSErr RemoveAndDisposeVariable(ObjectID dataSet, ObjectID* variable);
/* The new variable takes the old one's column. */
OSErr ReplaceDataSetVariable(ObjectID dataSet, ObjectID oldVariable, ObjectID newVariable);
/* Moves the variables (a compact stands for its members) into consecutive
   columns from the first one's column. */
OSErr GatherDataSetColumns(ObjectID dataSet, SInt32 count, Handle variables);
OSErr AddCriteriaListToDataSet(ObjectID dataSet, SInt32 count, Handle criteria);
OSErr AddCompactListToDataSet(ObjectID dataSet, SInt32 count, Handle compacts);
/* No row of the variable (of a clump: of its compact) is excluded. */
Boolean VariableIsComplete(ObjectID variable);
/* Non-missing values over all rows. */
SInt32 GetVariableUnivariatesWord47(ObjectID variable);

void NameTheDataSet(ObjectID source, ObjectID dataSet);
/* The data set's inclusion variable, made and installed when it has none;
   3 when it cannot be made. */
/* A new inclusion variable as long as the data set (not yet its own); 0
   when it cannot be made. */
ObjectID CreateInclusionVariable(ObjectID dataSet);
OSErr EnsureDataSetHasAnIncludeVar(ObjectID dataSet, ObjectID* inclusion);

/* A text pattern item's name (STR# 2001 item 1 with rename, else the
   source's) and the source's attributes, width and `rows` rows; no
   document. */
OSErr NewVariableLike(ObjectID source, SInt32 rows, UInt8 rename, ObjectID* variable);
/* The same as a text column named from STR# 2001 item 3. */
OSErr NewVariableLikeText(ObjectID source, SInt32 rows, ObjectID* variable);
/* A copy of the source's data source's data under a name unique in the
   data set, in its document; 3 when the source has no data source or it
   no data. The copy is not made a column. */
OSErr DuplicateVariableInDataSet(ObjectID dataSet, ObjectID source, ObjectID* variable);
/* 1878 and 1879: whether the object may take the name among the columns
   or the criteria (a reply of 0 when the send fails). */
UInt8 DataSetCanPasteValue(ObjectID dataSet, ObjectID object, ConstStr255Param name, UInt8 showAlerts);
UInt8 DataSetCanPasteColumn(ObjectID dataSet, ObjectID object, ConstStr255Param name, UInt8 showAlerts);
OSErr HitTestDataSetPane(ObjectID dataSet, Point where, SInt16* pane, SInt16* part);
void SetDataSetActivePane(ObjectID dataSet, SInt16 pane);
/* 2380: one variable selection per selected column (the caller's). */
OSErr GetSelectionVariables(ObjectID selection, SInt32* count, Handle* list);
OSErr GetDataSetCodePage(ObjectID dataSet, SInt16* codePage);
/* Selects the whole columns of the variables (a compact: its column). */
OSErr SelectDataSetColumns(ObjectID dataSet, SInt32 count, Handle variables);
/* Includes (1), excludes (0) or switches (2) the selected rows and drops
   the active criteria, after the user agreed to drop it (5 otherwise). */
OSErr SetSelectedRowsInclusion(ObjectID dataSet, UInt8 include);

/* Column messages; statuses are the sends'. */
Handle GetVariableDataHandle(ObjectID variable);
OSErr VariableInsertRows(ObjectID variable, SInt32 count, SInt32 afterRow, ObjectID source, SInt32 sourceArgument);
OSErr VariableGetValueInto(ObjectID variable, SInt32 row, Finger* value);
OSErr DataVariableSetInclusionVariable(ObjectID variable, ObjectID inclusion);
OSErr VariableMarkDataChanged(ObjectID variable);
Boolean DataVariableHasFormula(ObjectID variable);
/* Reorders the rows: `rows` holds the old row numbers in their new order. */
OSErr DataVariableMessage1790(ObjectID variable, SInt32 count, Handle rows);
/* 1784-1787 to the variable of a variable selection; the reply is the
   new variable a cut or copy made (the caller's), 0 on failure. */
OSErr DataVariableQuery1784(ObjectID selection, ObjectID* reply);
OSErr DataVariableQuery1785(ObjectID selection, ObjectID* reply);
OSErr DataVariableQuery1786(ObjectID selection, ObjectID* reply);
OSErr VariableDeleteSelectedRows(ObjectID selection);
/* 1788: the selected rows filled from the source, repeated when asked. */
OSErr VariableReplaceSelectedRows(ObjectID selection, ObjectID source, UInt8 repeat);
/* The column's row count and direct reader; all cleared on failure. */
OSErr VariableValueAccessor(ObjectID variable, SInt32* rows, ColumnValueReader* reader, Handle* context);

/* Compacts and clumps. */
/* The compact's member count and its list (the compact keeps the list). */
OSErr GetCompactsMembers(ObjectID compact, SInt32* count, Handle* members);
Boolean ItsACompact(ObjectID object);
Boolean ItsAClump(ObjectID object);
ObjectID GetClumpsCompact(ObjectID clump);
SInt32 GetCompactMemberCount(ObjectID compact);
ObjectID GetVariablesCompact(ObjectID variable);
SInt16 GetVariablesDepth(ObjectID compact);
/* The compact and each depth's clump take member count x the first
   member's rows, after the rows of its data set changed. */
OSErr UpdateCompactRowCount(ObjectID compact);
ObjectID GetCategoryAtThisDepth(ObjectID compact, SInt16 depth);
ObjectID GetClumpAtThisDepth(ObjectID compact, SInt16 depth);
SInt16 GetLevelCountAtThisDepth(ObjectID compact, SInt16 depth);
ObjectID GetCompactsFirstMember(ObjectID compact);
ObjectID GetCompactsLastMember(ObjectID compact);
/* The member's level at the depth of its compact; 0 when it has no
   compact, the depth is too deep or it is no member. */
SInt16 GetMembersLevelAtDepth(ObjectID member, SInt16 depth);
/* Depth and one clump and one category id per depth (new handles, the
   caller's). */
OSErr GetCompactDepthEntries(ObjectID compact, SInt16* depth, Handle* clumps, Handle* categories);
Boolean CompactsHaveSameLevels(ObjectID a, ObjectID b);
/* Each compact of the variables, followed by its clumps (one per depth);
   consecutive members of one compact give it once. Nil when none. */
OSErr CollectCompactsOfVariables(SInt32 count, Handle variables, SInt32* outCount, Handle* out);
/* The 1-based level at `depth` of member `member` of a compact whose
   depths have the level counts given (outermost first); 0 out of range. */
SInt16 MemberLevelAtDepth(SInt32 member, SInt16 depth, SInt16 depthCount, const SInt16* levelCounts);

/* Making and splitting compacts. */
OSErr CopyFirstMemberAttributes(ObjectID compact, SInt32 count, Handle members);
/* Depth entries 1..depth from the categories and clumps (one id each per
   depth), each clump's level count as the depth's. */
OSErr SetCompactDepthEntries(ObjectID compact, SInt16 depth, Handle categories, Handle clumps);
/* The members (copied) and each member's compact. */
OSErr SetCompactMembers(ObjectID compact, SInt32 count, Handle members);
/* A new compact in the document over the variables with `newDepths`
   outer depths named by the category variables (one per new depth). Of
   plain columns the members are the columns; of compacts (all with the
   same levels) their members, the listed compacts and their clumps being
   disposed. 3 for bad arguments, or when the level counts' product is not
   the member count. */
OSErr BuildCompact(ObjectID document, SInt32 count, Handle variables, ConstStr255Param name, SInt16 newDepths,
                   Handle categories, ObjectID* compact);
/* 706 when an analysis uses a variable, 702 when one is not continuous;
   each after an alert hint. */
OSErr CheckCompactCandidates(SInt32 count, Handle variables);
/* The Make Compact command with the level order dialog's answers (name,
   new depth count, one category variable per new depth), or with a nil
   name asking the dialog itself; one undoable transaction kept by the data
   set's document. */
OSErr MakeCompact(ObjectID dataSet, SInt32 count, Handle variables, ConstStr255Param name, SInt16 newDepths,
                  Handle categories);
/* The selected whole columns to MakeCompact; stop alert and 3 otherwise. */
OSErr MakeCompactFromSelection(ObjectID dataSet, ConstStr255Param name, SInt16 newDepths, Handle categories);
/* One compact back into columns (depth 1) or into one compact per level
   of its outermost depth. */
OSErr SplitOneCompact(ObjectID dataSet, ObjectID compact);
/* The Split Compacts command: 705 after a stop alert when one is not a
   compact; one undoable transaction; the members end up selected. */
OSErr SplitCompacts(ObjectID dataSet, SInt32 count, Handle compacts);
OSErr SplitCompactsInSelection(ObjectID dataSet);
}

#endif
