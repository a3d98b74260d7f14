/*
** Index arrays: handles of u32 entries (as a rule object identifiers) whose
** count the caller keeps beside the handle, a variant kept in descending
** signed order without duplicates and searched by halving, and the generic
** non-recursive QuickSort that sorts anything through two callbacks and can
** be stopped by them. Positions are 1-based unless an operation says so.
*/
#ifndef NB_INCLUDE_INDEX_H
#define NB_INCLUDE_INDEX_H

#include "platform/types.h"

struct SortRecord;
typedef Boolean (*SortLessProc)(SortRecord* record, SInt32 i, SInt32 j);
typedef void (*SortSwapProc)(SortRecord* record, SInt32 i, SInt32 j);

struct SortRecord {
  SInt32 count;
  SortLessProc less;
  SortSwapProc swap;
  void* context;
  UInt8 stop;
};

typedef void (*IndexAction)(UInt32 entry, void* context);
/* Only the low byte of the answer counts, as it did for byte-sized booleans. */
typedef SInt32 (*IndexPredicate)(UInt32 entry, void* context);

extern "C" {

void AppendToIndex(UInt32 value, UInt32* count, Handle index);
void AppendToOrCreateIndex(UInt32 value, UInt32* count, Handle* index);
void InsertInIndex(UInt32 value, UInt32 position, UInt32* count, Handle index);
OSErr RemoveEntryFromIndex(UInt32 position, UInt32* count, Handle index);
void RemoveFromIndex(UInt32 value, UInt32* count, Handle index);
Boolean IsInIndex(UInt32 value, UInt32 n, Handle index);
Boolean IndicesIntersect(Handle a, Handle b);
SInt32 LookupIndex(UInt32 value, UInt32 n, Handle index);
void MergeIndicesUnique(UInt32 nA, Handle a, UInt32* countB, Handle b);
void SqueezeOutZeroEntries(UInt32* count, Handle index);
void SqueezeOutIndexDuplicates(UInt32* count, Handle index);
SInt32 DoToEach(IndexAction action, UInt32 n, Handle index, void* context);
void DoToEachLastFirst(IndexAction action, UInt32 n, Handle index, void* context);
UInt32 FirstIndexSuchThat(IndexPredicate predicate, UInt32 n, Handle index, void* context);
UInt32 LastIndexSuchThat(IndexPredicate predicate, UInt32 n, Handle index, void* context);
void SortIndex(UInt32 n, Handle index, Boolean ascending);
void FindInSortedIndex(UInt32 value, UInt32 n, Handle index, SInt32* found, SInt32* insertAt);
Boolean IsInSortedIndex(UInt32 value, const UInt32* count, Handle index);
OSErr AddToSortedIndex(UInt32 value, UInt32* count, Handle* index);
SInt16 QuickSort(SortRecord* record);
}

#endif
