/*
** String store: many short strings in one relocatable heap, each named by a
** small slot number that objects keep instead of a string. Stored strings
** ("W strings": an i16 length, then the bytes) may exceed 255 bytes; length-
** prefixed strings are converted on the way in and out. Slot numbers stay
** valid until their string is disposed; compaction moves blocks, never slots.
** An address answered by SSGetWPtrToString is valid only until the next call
** that may grow or compact the store, unless its user holds a prep.
*/
#ifndef NB_INCLUDE_STRING_STORE_H
#define NB_INCLUDE_STRING_STORE_H

#include <cstring>

#include "platform/types.h"

typedef Handle StringStore;

enum : UInt32 {
  kStringStoreTag = 'WStr',
  kStringStoreVersion = 0x00010001,
  kStringStoreBlockHeader = 40,   /* bytes before the slot table in a stored block */
};

/* Statuses of a stored block: no 'WStr' tag or a damaged layout; a newer version. */
constexpr OSErr kStringStoreDamaged = 800;
constexpr OSErr kStringStoreTooNew = 807;

extern "C" {

Boolean SSValidate(StringStore store);
Boolean SSValidIndex(StringStore store, UInt32 k);
StringStore SSCreate(void);
void SSDispose(StringStore* store);
StringStore SSClone(StringStore store);
Boolean SSPreallocate(StringStore store, UInt32 n, UInt32 textBytes);
void SSDropSpareSlots(StringStore* store);
void SSPrep(StringStore store);
SInt16 SSUnprep(StringStore store);
Boolean SSIsPrepped(StringStore store);
SInt16 SSReturnPrepCount(StringStore store);
void SSSetPrepCount(StringStore store, SInt16 n);

UInt32 SSNewWString(StringStore store, SInt32 length, const void* bytes);
UInt32 SSNewPString(StringStore store, ConstStr255Param text);
UInt32 SSNewStringFromRes(StringStore store, SInt16 listID, SInt16 item);
UInt32 SSReplaceString(StringStore store, UInt32* k, SInt32 length, const void* bytes);
void SSDisposeWString(StringStore store, UInt32* k);
Ptr SSGetWPtrToString(StringStore store, UInt32 k);
UInt32 SSGetIndexOfString(StringStore store, const void* address);
void SSWStringPtr2Str255(const void* address, StringPtr text);
void SSGetString(StringStore store, UInt32 k, StringPtr text);
SInt16 SSRelString(StringStore store, UInt32 a, UInt32 b);
SInt16 SSCompareStrings(StringStore store, UInt32 a, UInt32 b);
SInt16 SSRelStringAndWString(StringStore store, UInt32 k, SInt32 length, const void* bytes);
Boolean SSIsItTimeToCompact(StringStore store);
void SSCompact(StringStore store);

void SSDisposeStringList(StringStore store, UInt32* count, Handle* list);
OSErr SSAddToSortedStringList(ConstStr255Param text, StringStore store, UInt32* count, Handle* list,
                              Boolean* duplicate);
Boolean SSIsInStringList(ConstStr255Param text, StringStore store, UInt32 n, Handle list);
SInt16 SSCompareSortedStringLists(StringStore store, UInt32 nA, Handle listA, UInt32 nB, Handle listB);

/* The stored 'WStr' block of a store, built in a new handle after compacting
   by mode (0 always, 1 when due, 2 never); SSWrite puts it on a stream. */
OSErr SSFlattenBlock(StringStore store, SInt16 mode, Handle* block);
/* The slot count and heap size a block's 40-byte header announces; false
   when the header is no 'WStr' header or the sizes cannot be held. */
Boolean SSStoredBlockSizes(const void* header, UInt32* slotCount, UInt32* heapSize);
/* A new store from a whole stored block, every slot offset, length and free
   link checked against the block first: 800 damaged, 807 newer, -108. */
OSErr SSUnflattenBlock(const void* bytes, UInt32 size, StringStore* store);
/* A new store that takes over a heap built in the stored layout (blocks of a
   slack byte, a zero byte, a little-endian 16-bit length and the bytes) with
   its table of `count` little-endian slot offsets, every slot in use: the
   heap handle becomes the store's (*heap is nil after) instead of being
   copied. Checked like a stored block: 800 damaged, -50, -108. */
OSErr SSAdoptHeap(Handle* heap, UInt32 heapSize, const void* slots, UInt32 count, StringStore* store);
}

/* Many texts of one store read in a row (an export of a text column): the
   store's handle is checked once, by SSBeginReading, and SSViewString then
   answers a slot's stored string as SSGetWPtrToString does, checking only
   the slot and its block. The view holds addresses inside the store: it is
   valid until the next call that may grow, compact or dispose the store. */
struct SSReadingView {
  const UInt8* slots = nullptr; /* the slot table */
  UInt32 slotCount = 0;         /* the slots the table holds */
  const UInt8* heap = nullptr;
  UInt32 heapSize = 0;
};

/* False, and an empty view (which answers nil for every slot), when the
   handle is no store. */
extern "C" Boolean SSBeginReading(StringStore store, SSReadingView* view);

/* Whether k names a slot of the store, as SSValidIndex answers it. */
inline bool SSViewHasSlot(const SSReadingView& view, UInt32 k) { return k >= 1 && k <= view.slotCount; }

/* The stored string of slot k (its 16-bit length, then the bytes), or nil
   when the slot's offset holds no whole block. */
inline const UInt8* SSViewString(const SSReadingView& view, UInt32 k) {
  constexpr UInt32 kOverhead = 4, kSmallestBlock = 6;
  if (!SSViewHasSlot(view, k) || view.heap == nullptr) return nullptr;
  UInt32 offset;
  std::memcpy(&offset, view.slots + size_t(k - 1) * 4, sizeof offset);
  if (offset > view.heapSize || view.heapSize - offset < kSmallestBlock) return nullptr;
  const UInt8* block = view.heap + offset;
  SInt16 length;
  std::memcpy(&length, block + 2, sizeof length);
  if (length < 0 || kOverhead + UInt32(length) + block[0] > view.heapSize - offset) return nullptr;
  return block + 2;
}

#endif
