/*
** The heap growth plan that SSPreallocate sets for every string store. The
** stream globals' reset cancels a plan left over from a reader that stopped
** early, so that later stores grow by the ordinary step again. Beside it,
** the stored block in two parts, for the stream's writer and reader of a
** store.
*/
#ifndef NB_FOUNDATION_STRING_STORE_PLAN_H
#define NB_FOUNDATION_STRING_STORE_PLAN_H

#include <functional>

#include "string_store.h"

void SSClearGrowthPlan();

/* The mode of SSFlattenBlock that leaves the store as it is. */
constexpr SInt16 kSSNeverCompact = 2;

/* SSFlattenBlockHead for a writer that writes as it goes: the block goes
   to `write` in parts and, when the heap can go as it is (answered in
   `heapAsIs` then, as SSFlattenBlockHead answers it), its slot table is
   never copied whole: a text column of a million rows took 4 MB of fresh
   memory to be saved. The same bytes either way; answers the first
   failure, the store's or the writer's, and the heap's size in
   `heapSize`. */
SInt32 SSWriteBlockHead(StringStore store, SInt16 mode, const std::function<SInt32(const void*, UInt32)>& write,
                        const void** heapAsIs, UInt32* heapSize);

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
