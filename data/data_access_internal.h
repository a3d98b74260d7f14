/*
** The access method's record, shared by the cursor, the subset counter and
** the cell-array builders.
*/
#ifndef NB_DATA_DATA_ACCESS_INTERNAL_H
#define NB_DATA_DATA_ACCESS_INTERNAL_H

#include "data_access.h"
#include "data_column.h"
#include "data_variables.h"

struct AccessEntry {
  ObjectID variable;
  ObjectID inclusion;
  Handle bitmap;
  UInt32 kind;
  UInt32 appearance;
  ColumnValueReader getter;
  ColumnSpanReader spanReader; /* the column's, given with its getter; nil when none */
  Handle context;
  SInt32 rowCount;
  Finger value;
};

struct AccessGroup {
  SInt16 role;
  SInt16 count;
  SInt16 first;
};

struct AccessHeader {
  UInt32 tag;
  UInt8 byLevel;
  UInt8 rowCountsDiffer;
  UInt32 exclusionState;
  SInt16 prepCount;
  SInt16 cellsPerRow;
  SInt16 level;
  SInt32 row;
  SInt32 observation;
  SInt32 rowCount;
  SInt32 observationCount;
  Handle subsetCell; /* SubsetCellHead, then SubsetCellEntry[count] */
  /* The rows of the subset cell as last set (SInt32, ascending), found
     from the split columns' storage on the first step that needs them; nil
     until then, and `cellRowsUnusable` when the storage cannot tell. */
  Handle cellRows;
  SInt32 cellRowCount;
  SInt32 cellRowNext; /* where the next search starts */
  UInt8 cellRowsUnusable;
  ObjectID inclusion;
  Handle bitmap;
  SInt16 groupCount;
  Handle groups; /* AccessGroup[groupCount] */
  SInt16 entryCount;
};

struct SubsetCellHead {
  SInt32 observations;
  SInt16 count;
};

struct SubsetCellEntry {
  SInt16 accessIndex;
  Finger level;
};

/* The message records the compact and clump classes answer are theirs. */
using AccessMembersMessage = CompactMembersMessage;
using AccessClumpMessage = ClumpCompactMessage;
using AccessDepthMessage = CompactDepthMessage;

enum : SInt32 {
  kCompactGetMembers = 2025,
  kCompactSetMembers = 2026,
  kCompactGetDepth = 2027,
  kCompactGetDepthEntry = 2028,
  kCompactSetDepthEntry = 2029,
  kCompactUpdateRowCount = 2030,
  kClumpGetCompact = 2050,
  kClumpSetCompact = 2051,
};

AccessHeader* AccessHead(AccessMethod am);
inline AccessEntry* AccessEntries(AccessHeader* h) { return reinterpret_cast<AccessEntry*>(h + 1); }
AccessEntry* AccessEntryAt(AccessMethod am, SInt16 index);
OSErr MakeAccessSubsetCell(AccessMethod am, SubsetInfoHandle info);

#endif
