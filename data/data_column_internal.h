/*
** What the column's files share: its record, cache invalidation, and the
** builders and stored forms of the caches.
*/
#ifndef NB_DATA_DATA_COLUMN_INTERNAL_H
#define NB_DATA_DATA_COLUMN_INTERNAL_H

#include "data/variable_internal.h"
#include "data_column.h"

namespace nbdata {

inline DataVariableRecord* Column(Handle h) {
  return h == nullptr ? nullptr : reinterpret_cast<DataVariableRecord*>(*h);
}

/* Which caches an event makes stale. */
enum : UInt8 { kStaleUnivariates = 1, kStaleIncludedMap = 2, kStaleAllMap = 4, kStaleAll = 7 };
void MarkStale(Handle column, UInt8 which);

/* Whether a row counts as included under the column's inclusion variable. */
bool RowIncluded(ObjectID inclusion, SInt32 row);

/* Builders: leave the cache valid (flag 0) or out of date with a reason. */
void BuildLevelMap(ObjectID variable, Handle column, bool included);
/* withLogs false: a number column read by blocks leaves its geometric and
   harmonic means untaken (UnivariateStats::meansOfLogsLeft); true takes
   them, in a pass of their own when the rest is already up to date. */
OMStatus BuildUnivariates(ObjectID variable, Handle column, bool withLogs = true);

/* Stored cache blocks. */
OMStatus WriteUnivariates(ObjectID stream, Handle column);
OMStatus ReadUnivariates(ObjectID stream, Handle column);
OMStatus WriteLevelMap(ObjectID stream, Handle column, bool included);
OMStatus ReadLevelMap(ObjectID stream, Handle column, bool included);

/* 1779, 1780, 1796, 1797: the column's values as one block. */
OMStatus ColumnValues(OMMessage* m);

/* 11 of a compact's member: its composed name (false, nothing answered,
   for a column outside any compact). */
bool ComposeMemberName(ObjectID member, StringPtr name);
OMStatus AnswerMemberName(OMMessage* m);

/* The reshape TVariable performs. */
OMStatus Reshape(Handle h, SInt16 count, const SInt32* upper, const SInt32* lower);

/* Value map entries. */
inline SInt32 MapEntrySize(UInt32 type) { return kLevelMapHeadSize + VariableElementWidth(type); }
bool TypeHasLevels(UInt32 type);

}  // namespace nbdata

#endif
