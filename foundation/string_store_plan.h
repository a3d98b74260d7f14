/*
** The heap growth plan that SSPreallocate sets for every string store. The
** stream globals' reset cancels a plan left over from a reader that stopped
** early, so that later stores grow by the ordinary step again. Beside it,
** the stored block in two parts, for the stream's writer and reader of a
** store.
*/
#ifndef NB_FOUNDATION_STRING_STORE_PLAN_H
#define NB_FOUNDATION_STRING_STORE_PLAN_H

#include "string_store.h"

void SSClearGrowthPlan();

extern "C" {
/* SSFlattenBlock, but with a heap that has no free blocks left out of the
   block and answered in place in `heapAsIs` (valid until the store
   changes), so that a writer can write it from the store's memory after
   the block; nil when the heap is in the block (or there is none). The
   bytes written are the block's either way. */
OSErr SSFlattenBlockHead(StringStore store, SInt16 mode, Handle* block, const void** heapAsIs);
/* SSUnflattenBlock from a block of the header and slots and, when
   `heapBlock` is not nil, the heap read into a handle of its own, checked
   alike and taken over by the new store (*heapBlock is nil after a
   success). */
OSErr SSUnflattenBlockHead(const void* bytes, UInt32 size, Handle* heapBlock, StringStore* store);
}

#endif
