/*
** Data sets: the record a data set keeps (its sheet's window state without
** the drawing), the data set protocol (codes 1850-1888), data selections
** (class TDataSelection, codes 2375-2404) and the change classes that record
** a data set's edits for undo.
**
** Message records hold native sizes, as every record of the object manager
** does; the stored forms keep their fixed little-endian layouts.
*/
#ifndef NB_INCLUDE_DATA_SET_H
#define NB_INCLUDE_DATA_SET_H

#include "om.h"
#include "om_protocols.h"

struct EventContext;

/* Limits of a sheet. */
enum : SInt32 {
  kMaxDataSetColumns = 32765,
  kMaxDataSetRows = 536870913, /* 2^29 + 1 */
};
constexpr OMStatus kTooManyRows = 209;
constexpr OMStatus kTooManyColumns = 210;
constexpr OMStatus kUnknownDataSetVersion = 819;
constexpr OMStatus kUnresolvedDataSetList = 820;

/* Rows -10000 to -9984 are the attribute rows of the top panes. */
enum : SInt32 {
  kFirstAttributeRow = -10000,
  kFirstStatisticsRow = -9995,
  kLastAttributeRow = -9984,
};

enum : UInt32 {
  kDataSetRecordTag = 'Data',
  kDataSetChangeKind = 'DSCh',
  kDataSetInvalKind = 'DSIn',
  kDataSetSelectionKind = 'DSSl',
};

/* The data set protocol. */
enum : SInt32 {
  /* Codes of the protocol that carry nothing: not supported. */
  kDSReservedFirst = 1853,
  kDSReservedSecond = 1872,
  kDSReservedThird = 1874,
  kDSInsertColumns = 1850,
  kDSInsertRows = 1851,
  kDSRemoveColumns = 1852,
  kDSGetInclusion = 1854,
  kDSSetInclusion = 1855,
  kDSColumnVariable = 1856,
  kDSGetSelection = 1857,
  kDSSetSelection = 1858,
  kDSBounds = 1859,
  kDSGetFont = 1860,
  kDSSetFont = 1861,
  kDSGetCriteriaList = 1862,
  kDSAddCriteria = 1863,
  kDSRemoveCriteria = 1864,
  kDSSetCriteria = 1865,
  kDSGetCriteria = 1866,
  kDSGetCompacts = 1867,
  kDSRebuildCompacts = 1868,
  kDSAddCompact = 1869,
  kDSGetRowCount = 1870,
  kDSSetRowCount = 1871,
  kDSShowColumn = 1873,
  kDSGetInputRow = 1875,
  kDSGetColumnCount = 1876,
  kDSReorderRows = 1877,
  kDSCheckColumnName = 1878,
  kDSCheckCriteriaName = 1879,
  kDSSetActivePane = 1881,
  kDSMark = 1882,
  kDSIsMarked = 1883,
  kDSGetPendingChange = 1884,
  kDSSetPendingChange = 1885,
  kDSRecomputeRowCount = 1886,
  kDSDetachCriteria = 1887,
  kDSGetRowNumberVariable = 1888,
  kDSTellVariables = 1752,
  kCriteriaAttach = 1117,
};

/* Data selection codes. */
enum : SInt32 {
  kDSelAddRange = 2375,
  kDSelWholeRows = 2377,
  kDSelWholeColumns = 2378,
  kDSelVariables = 2379,
  kDSelVariableSelections = 2380,
  kDSelRanges = 2381,
  kDSelContainsPoint = 2382,
  kDSelTrackClickGuarded = 2383,
  kDSelTakesKeys = 2384,
  kDSelShowActiveCell = 2385,
  kDSelTrackClick = 2386,
  kDSelMayEdit = 2387,
  kDSelMayPaste = 2388,
  kDSelMayDelete = 2389,
  kDSelMayInclude = 2390,
  kDSelMayAppend = 2391,
  kDSelUpdatePlacement = 2392,
  kDSelSetPane = 2393,
  kDSelSetLive = 2399,
  kDSelSetFont = 2400,
  kDSelClip = 2402,
  kDSelSelectCell = 2403,
  kDSelGetPane = 2404,
};

/* Inval change codes. */
enum : SInt32 {
  kInvalSetAreas = 2525,
  kInvalAddAreas = 2526,
  kInvalArea = 2527,
  kInvalSetDataSet = 2528,
  kInvalStretch = 2529,
  kInvalRefresh = 2530,
  kInvalGetAreas = 2531,
};

/* A rectangle of the sheet: rows top..bottom of columns left..right, ends in
   either order. top = bottom = 0: whole columns; left = right = 0: whole
   rows; a negative column -k: the k-th compact. */
struct CellRange {
  SInt32 top;
  SInt32 left;
  SInt32 bottom;
  SInt32 right;
};
/* The stored files and the clipboard name the same 16 bytes so. */
using DataSelectionRect = CellRange;
inline bool RangeIsEmpty(const CellRange& r) { return r.top == 0 && r.left == 0; }
inline bool RangeIsWholeColumns(const CellRange& r) { return r.top == 0 && r.bottom == 0; }
inline bool RangeIsWholeRows(const CellRange& r) { return r.left == 0 && r.right == 0; }

/* One of the sheet's four scroll ranges (1, 3 columns; 2, 4 rows). */
struct ScrollRange {
  SInt32 firstShown;
  SInt32 minimum;
  SInt32 lastShown;
  SInt32 maximum;
  SInt16 firstHidden;
  SInt16 itemSize;
};

/* What a data set keeps: the state of its sheet. Lists are handles of u32
   ObjectIDs; the column list ends with the input column. */
struct DataSetRecord {
  UInt32 tag;               /* 'Data' */
  UInt32 allocation;        /* 2: allocated */
  ObjectID dataSet;
  SInt16 font;
  SInt16 size;
  SInt32 columnCount;
  SInt32 rowCount;
  SInt16 verticalSplit;
  SInt16 horizontalSplit;
  SInt16 activePane;
  ScrollRange ranges[4];
  ObjectID selection;
  SInt32 criteriaCount;
  Handle columns;
  SInt16 compactDepth;
  SInt32 compactCount;
  Handle compacts;
  ObjectID activeCriteria;
  ObjectID inclusion;
  Handle criteria;
  UInt8 modified;
  UInt8 marked;
  UInt8 relayout;
  UInt8 topPaneAutomatic;
  UInt8 levelListValid;
  UInt8 variableListValid;
  UInt8 categoryListValid;
  ObjectID pendingChange;   /* 1884/1885 */
  UInt32 fileStamp;
  UInt8 openZoomed;
  UInt8 visible;
  ObjectID rowNumberVariable;
  SInt16 userState[4];      /* top, left, bottom, right */
  UInt8 printRecord[120];
  Str255 name;              /* the data set's own, window or not (11/12) */
};

/* ---- Message records ---- */

/* 1850. position: -2 before the input column, -1 after all, k after k. */
struct DSInsertColumnsMessage {
  OMMessage header;
  SInt32 count;
  Handle variables;
  SInt32 position;
};

/* 1851. */
struct DSInsertRowsMessage {
  OMMessage header;
  SInt32 count;
  SInt32 afterRow;
};

/* 1852. */
struct DSRemoveColumnsMessage {
  OMMessage header;
  SInt32 first;
  SInt32 last;
  UInt8 keepLinks;
};

/* One word in or out: 1854, 1855, 1857, 1858, 1863-1866, 1869-1871, 1873,
   1875, 1876, 1883-1885, 1888, 437-439, 445. */
struct DSWordMessage {
  OMMessage header;
  UInt32 word;
};

/* 1856. */
struct DSColumnMessage {
  OMMessage header;
  SInt32 column;
  ObjectID variable;  /* out */
};

/* 1859: the whole sheet. */
struct DSBoundsMessage {
  OMMessage header;
  SInt32 firstColumn;
  SInt32 lastColumn;
  SInt32 firstRow;
  SInt32 lastRow;
};

/* The smallest a data set's window may grow to, which the data set
   answers for its window (kWinMinimumSize, as a DSFontMessage's font and
   size). */
constexpr SInt16 kMinimumSheetWidth = 311, kMinimumSheetHeight = 98;

/* 1860, 1861, 1881 (font only). */
struct DSFontMessage {
  OMMessage header;
  SInt16 font;
  SInt16 size;
};

/* 1862, 1867, 1877, 2380, 2381. */
struct DSListMessage {
  OMMessage header;
  SInt32 count;
  Handle list;
};

/* 1878, 1879. */
struct DSNameCheckMessage {
  OMMessage header;
  ObjectID object;
  const unsigned char* name;
  UInt8 showAlerts;
  UInt8 acceptable;  /* out */
};

/* 1752: mode 0 the column list; 1 the columns before the last with compact
   members replaced by their compact once; 2 the columns before the last. */
struct DSTellVariablesMessage {
  OMMessage header;
  SInt16 mode;
  SInt32 count;      /* out */
  Handle ids;        /* out, the caller's */
  UInt8 exists;      /* out */
};

/* 2375, 2402. */
struct CellRangeMessage {
  OMMessage header;
  CellRange range;
};

/* 2377, 2378, 2404. */
struct DSelCountMessage {
  OMMessage header;
  SInt32 count;
};

/* 2379. */
struct DSelVariablesMessage {
  OMMessage header;
  UInt8 expandCompacts;
  SInt32 count;      /* out */
  Handle ids;        /* out, the caller's */
  UInt8 exists;      /* out */
};

/* 2384, 2387-2391, 2399. */
struct DSelFlagMessage {
  OMMessage header;
  UInt8 flag;
};

/* 2403. */
struct DSelCellMessage {
  OMMessage header;
  SInt32 column;
  SInt32 row;
};

extern "C" {

/* The record of a data set object, nil for any other object. Valid until
   the next allocation. */
DataSetRecord* ReturnDataSetPtr(ObjectID dataSet);
/* Makes the data set's window the current port; nothing for another object. */
void MakeCurPortTheDataSet(ObjectID dataSet);
/* A new data set (class 10 or 78) in a document (0: a new document). */
OMStatus CreateNewDataSet(ObjectID document, ClassID classID, ConstStr255Param name, ObjectID* dataSet);

/* Thin senders. */
OMStatus TackVariablesOntoDataSet(ObjectID dataSet, SInt32 count, Handle variables, SInt32 position);
OMStatus YankVariablesFromDataSet(ObjectID dataSet, SInt32 first, SInt32 last, UInt8 keepLinks);
OMStatus InsertDataSetRows(ObjectID dataSet, SInt32 count, SInt32 afterRow);
OMStatus SetDataSetRowCount(ObjectID dataSet, SInt32 rows);
SInt32 GetDataSetRowCount(ObjectID dataSet);
SInt32 GetDataSetColumnCount(ObjectID dataSet);
ObjectID GetDataSetColumnVariable(ObjectID dataSet, SInt32 column);
ObjectID GetDataSetSelection(ObjectID dataSet);
OMStatus SetDataSetSelection(ObjectID dataSet, ObjectID selection);
OMStatus SetDataSetActiveCriteria(ObjectID dataSet, ObjectID criteria);
/* Hands over a block that the next reorder of a data set's rows (1877)
   takes, as it is, for its first column of the block's size in place of a
   fresh one: a caller whose scratch memory is done before it asks for the
   reorder (a sort's) saves the first touch of as much fresh memory. A
   block not taken by that reorder's end is given back then, or at the
   next offer; nil gives back a block offered and not taken. */
void OfferReorderBlock(Handle block);

/* Column lookup: the column of a variable, -(index) of a compact, else 0. */
SInt32 GetColumnIndexFromId(ObjectID dataSet, ObjectID object);

/* The row-number variable of a data set with that many rows. */
OMStatus CreateRowNumberVariable(ObjectID dataSet, SInt32 rows, ObjectID* variable);

/* A criteria name: 0 acceptable, 1 empty, 3 used by another criteria of
   the data set (case and diacritics ignored); the name is trimmed in
   place, and a refusal is explained by an alert when asked. */
enum : SInt16 { kCriteriaNameAcceptable = 0, kCriteriaNameEmpty = 1, kCriteriaNameInUse = 3 };
SInt16 DataSetCheckAuxName(ObjectID dataSet, ObjectID criteria, StringPtr name, Boolean showAlerts);
SInt16 DataSetCheckCriteriaName(ObjectID dataSet, ObjectID criteria, StringPtr name, Boolean showAlerts);
Boolean CriteriaNameInUse(ObjectID dataSet, ObjectID criteria, ConstStr255Param name);

/* The variable and category name lists, and the level list, are rebuilt
   on their next use. */
void InvalidateNameLookupLists(DataSetRecord* record);
void InvalidateLevelList(DataSetRecord* record);

/* Undo records. */
OMStatus NoteDataSetChanging(ObjectID dataSet);
OMStatus EmitDataSetSelectionChange(ObjectID dataSet);
OMStatus NewDSInvalChangeObject(ObjectID dataSet, ObjectID* change);
OMStatus AddAreaToChange(ObjectID change, SInt32 count, Handle areas);
OMStatus MakeInvalChangeStretch(ObjectID change);
OMStatus InvalChangesArea(ObjectID change);
OMStatus EmitInvalChange(ObjectID change);
/* The data set's pending redraw change, made and kept when it has none. */
OMStatus PendingInvalChange(ObjectID dataSet, ObjectID* change);
OMStatus NewDataSetInvalChange(ObjectID dataSet, ObjectID* change);
/* Records an area, or every range of a selection, in the data set's
   pending redraw change. */
OMStatus InvalidateRowsAndColumns(ObjectID dataSet, const CellRange* range, Boolean stretch);
OMStatus InvalidateSelectionArea(ObjectID dataSet, ObjectID selection, Boolean stretch);

/* Data selections. */
OMStatus SelectionAddRange(ObjectID selection, const CellRange* range);
OMStatus SelectionGetRanges(ObjectID selection, SInt32* count, Handle* ranges);
Boolean SelectionHasWholeRows(ObjectID selection);
SInt32 CountSelectedWholeRows(ObjectID selection);
SInt32 CountSelectedWholeColumns(ObjectID selection);
Boolean SelectionHasWholeColumns(ObjectID selection);
Boolean SelectionIsOneCell(ObjectID selection);
Boolean SelectionIsOneWholeColumn(ObjectID selection);
Boolean SelectionInInputRow(ObjectID selection);
Boolean SelectionInInputColumn(ObjectID selection);
OMStatus SelectAllColumnRanges(ObjectID selection);
OMStatus SelectAllRowRanges(ObjectID selection);
OMStatus ChangeAddWholeDataSetRange(ObjectID selection, ObjectID dataSet);
OMStatus SelectionExtendForAppend(ObjectID selection, SInt32 addedColumns, SInt32 addedRows);

/* Thin senders to a data selection; a failing send gives the "no" answer. */
OMStatus SelectionSetOwner(ObjectID selection, ObjectID dataSet);
/* The columns' variables, each once in sheet order (the caller's handle);
   with expandCompacts a compact counts as its member columns. */
OMStatus SelectionGetColumnVariables(ObjectID selection, Boolean expandCompacts, SInt32* count, Handle* ids);
OMStatus SelectionGetExtent(ObjectID selection, Boolean expandCompacts, SInt32* count, Handle* ids);
Boolean SelectionContainsPoint(ObjectID selection, Point where);
/* A mouse-down given by the window's event context: 2383 to the current
   selection (an editor tracks it in its text), 2386 to a plain one. */
OMStatus SelectionTrackClickGuarded(ObjectID selection, const struct EventContext* event);
OMStatus SelectionTrackClick(ObjectID selection, const struct EventContext* event);
Boolean SelectionTakesKeys(ObjectID selection);
OMStatus SelectionShowActiveCell(ObjectID selection);
OMStatus SelectionUpdatePlacement(ObjectID selection);
OMStatus SelectionSetPane(ObjectID selection, SInt16 pane);
SInt16 SelectionGetPane(ObjectID selection);
OMStatus SelectionSetActive(ObjectID selection, Boolean active);
/* Whether the selection's window is the active one (1904/1905 set it); 4
   for an object that is no valid data selection. */
OMStatus SelectionGetWindowActive(ObjectID selection, Boolean* active);
OMStatus SelectionSetFont(ObjectID selection, SInt16 font, SInt16 size);
/* Clips the selection to one range. */
OMStatus SelectionSetRanges(ObjectID selection, const CellRange* range);
OMStatus SelectionSetCell(ObjectID selection, SInt32 column, SInt32 row);
/* Class tests: a data selection (or a subclass), a column-name editor. */
Boolean IsDataSelection(ObjectID object);
Boolean IsColumnNameEditor(ObjectID object);
/* Every range is a compact's (true for no ranges). */
Boolean SelectionIsCompactsOnly(ObjectID selection);
/* Whole columns (rows) and one of the ranges spans the column (row). */
Boolean SelectionIncludesColumn(ObjectID selection, SInt32 column);
Boolean SelectionIncludesRow(ObjectID selection, SInt32 row);
/* The first column and row of the first range of the data set's
   selection; 0 and 0 without one. */
void SelectionFirstRange(ObjectID dataSet, SInt32* column, SInt32* row);
/* A new data selection of the rows where the variable holds 1. */
OMStatus SelectRowsWhereTrue(ObjectID variable, ObjectID* selection);

/* The data sheets' settings (dialog_hooks.h): read afresh from the
   preferences file, a copy of those in force, putting settings in force
   without storing them, and the settings panel, which writes what the user
   confirms. */
struct DataSetSettings;
void LoadDataSetSettings(void);
void GetDataSetSettings(struct DataSetSettings* settings);
/* The preference that takes a value read only by guessing without asking. */
Boolean AcceptDoubtfulValues(void);
void SetDataSetSettings(const struct DataSetSettings* settings);
/* What formula columns do after a document is read: 0 evaluate at once,
   1 mark the column for recalculation on request. */
UInt8 DataSetRecalcPreference(void);
OMStatus DataSetSettingsPanel(void);
}

#endif
