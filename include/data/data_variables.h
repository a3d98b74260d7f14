/*
** The data layer's smaller classes: the keyed index (TDBVarIndex), the
** inclusion variable, calculated, input and row columns, compacts and their
** clumps, and the structured variables (container, matrix, multi, record,
** row number). Their message records and the functions that send them.
*/
#ifndef NB_INCLUDE_DATA_VARIABLES_H
#define NB_INCLUDE_DATA_VARIABLES_H

#include "data_column.h"

/* Keyed index codes. */
enum : SInt32 {
  kIndexSetUp = 1825,
  kIndexClear = 1826,
  kIndexGetValueWidth = 1827,
  kIndexInsert = 1828,
  kIndexRemove = 1829,
  kIndexLookUp = 1830,
  kIndexGetCount = 1831,
};

/* A stored key field that matches any looked-up value. */
constexpr SInt32 kIndexWildcard = -32765;

/* 1825. */
struct IndexSetUpMessage {
  OMMessage header;
  SInt16 keyCount;
  SInt32 valueWidth;
};

/* 1827, 1831. */
struct IndexWordMessage {
  OMMessage header;
  SInt32 value; /* out */
};

/* 1828-1830: the key is a handle of exactly 4 x k bytes (k native i32). */
struct IndexEntryMessage {
  OMMessage header;
  Handle key;
  void* value;
};

/* The create arguments of the multi and record variables. */
struct MultiCreateInfo {
  VariableCreateInfo variable;
  UInt32 orientation; /* 0: the parts are the columns; 1: the rows */
};

struct RecordCreateInfo {
  VariableCreateInfo variable;
  UInt16 fieldDimension; /* which index numbers the field: 1 or 2 */
  SInt16 fieldCount;
  Handle types; /* fieldCount x i16 data types */
};

/* Record variable 1377 (set) and 1378 (get: a new handle, the caller's). */
struct RecordFieldsMessage {
  OMMessage header;
  UInt16 fieldDimension;
  SInt16 fieldCount;
  Handle types;
};

/* Compact 2025 (get: the compact keeps the list) and 2026 (set). */
struct CompactMembersMessage {
  OMMessage header;
  SInt32 count;
  Handle ids; /* count x ObjectID, in stacking order */
  UInt8 adopt;
};

/* Compact 2028 (get) and 2029 (set): one depth's entry, 1 = outermost. */
struct CompactDepthMessage {
  OMMessage header;
  SInt16 depth;
  SInt16 levels;
  ObjectID category;
  ObjectID clump;
};

/* Clump 2050 (get) and 2051 (set). */
struct ClumpCompactMessage {
  OMMessage header;
  ObjectID compact;
  SInt16 depth;
  SInt16 levels;
  ObjectID levelNames;
};

extern "C" {

OSErr SetUpDBVarIndex(ObjectID index, ObjectID document, SInt16 keyCount, SInt32 valueWidth);
OSErr InsertIntoDBVarIndex(ObjectID index, Handle key, const void* value);
OSErr LookUpDBVarIndex(ObjectID index, Handle key, void* value);
SInt32 GetDBVarIndexFields(ObjectID index);

/* Inclusion variables. A nil bitmap includes every row. */
Handle GetInclusionBitmap(ObjectID variable);
Boolean IsRowExcludedInBitmap(Handle bitmap, SInt32 row);
OSErr CountIncludedRows(ObjectID variable, SInt32* count);
/* mode 0 excludes, 1 includes, 2 toggles the rows of a whole-row data
   selection; 3 when the selection is not of whole rows. */
OSErr SetSelectedRowsExcluded(ObjectID selection, ObjectID inclusion, SInt32 mode);
OSErr IncludeAllRows(ObjectID inclusion);
OSErr ResetDataSetInclusion(ObjectID dataSet);

/* Row variables: the row every element reads (2475), and telling one that
   its list of variables is shared and not its own (2477). */
OSErr SetRowVariableSource(ObjectID variable, UInt32 row);
OSErr ClearRowVariableCache(ObjectID variable);

/* A clump of the compact's depth whose levels the category variable names;
   0 when it cannot be made. */
ObjectID CreateClumpVariable(ObjectID compact, SInt16 depth, ObjectID levelNames);
ObjectID NewClump(ObjectID compact, SInt16 depth, ObjectID levelNames);
OSErr GetClumpsLevelCount(ObjectID clump, SInt16* levels);
}

#endif
