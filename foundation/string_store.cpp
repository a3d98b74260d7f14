/*
** String store.
**
** Layout of the store handle: a header record, then the slot table (u32 per
** slot). A slot in use holds the heap offset of its block; a free slot holds
** the number of the next free slot (0 ends the list). Freed slots are pushed
** at the head, so the last freed is the first reused.
**
** Heap blocks lie at even offsets with even sizes of at least 6 bytes. In
** use: u8 slack, u8 0, i16 length n, n bytes, slack bytes (size 4 + n +
** slack). Free: u16 size, u32 offset of the next free block. The free blocks
** form one list in increasing order of size, so the first that fits is the
** smallest that fits; adjacent free blocks are never merged, compaction
** reclaims them. Every walk of the free list stops at a link that points
** outside the heap, so a damaged list is cut rather than followed.
**
** The handles move when they grow: nothing keeps a header or heap address
** across an allocation.
*/
#include "string_store.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/string_store_plan.h"
#include "memory_wrappers.h"
#include "platform/intl/compare.h"
#include "platform/resources/resource_manager.h"
#include "platform/little_endian.h"
#include "thread_pool.h"

namespace {

struct StoreHeader {
  UInt32 tag;
  UInt32 slotCount;
  UInt32 heapSize;
  Handle heap;
  UInt32 freeSlotHead;
  UInt32 freeBlockHead;
  SInt16 prepCount;
  UInt16 disposals;
};

constexpr Size kHeaderSize = sizeof(StoreHeader);
constexpr UInt32 kNoBlock = 0xFFFFFFFF;
constexpr SInt32 kMaxWLength = 32767;
constexpr UInt32 kBlockOverhead = 4;
constexpr UInt32 kMinBlockSize = 6;
constexpr UInt32 kSlotGrowth = 10;
constexpr UInt32 kDefaultHeapGrowth = 1024;
constexpr UInt32 kBulkHeapGrowth = 30720;
constexpr UInt32 kPreallocBytesPerString = 6;
constexpr UInt16 kCompactAfterDisposals = 50;

/* Heap growths still to be made at the bulk size, for every store (see SSPreallocate). */
UInt32 gBulkGrowthsLeft = 0;

StoreHeader* HeaderOf(StringStore store) { return reinterpret_cast<StoreHeader*>(*store); }

bool IsStore(StringStore store) {
  if (store == nullptr || *store == nullptr || GetHandleSize(store) < kHeaderSize) return false;
  return HeaderOf(store)->tag == kStringStoreTag;
}

UInt32 SlotAt(StringStore store, UInt32 k) {
  UInt32 value;
  std::memcpy(&value, *store + kHeaderSize + size_t(k - 1) * 4, 4);
  return value;
}

void SetSlot(StringStore store, UInt32 k, UInt32 value) {
  std::memcpy(*store + kHeaderSize + size_t(k - 1) * 4, &value, 4);
}

unsigned char* HeapBytes(StringStore store) { return reinterpret_cast<unsigned char*>(*HeaderOf(store)->heap); }

UInt16 FreeSize(StringStore store, UInt32 offset) {
  UInt16 size;
  std::memcpy(&size, HeapBytes(store) + offset, 2);
  return size;
}

UInt32 FreeNext(StringStore store, UInt32 offset) {
  UInt32 next;
  std::memcpy(&next, HeapBytes(store) + offset + 2, 4);
  return next;
}

void SetFreeBlock(StringStore store, UInt32 offset, UInt16 size, UInt32 next) {
  std::memcpy(HeapBytes(store) + offset, &size, 2);
  std::memcpy(HeapBytes(store) + offset + 2, &next, 4);
}

void SetFreeNext(StringStore store, UInt32 previous, UInt32 next) {
  if (previous == kNoBlock) {
    HeaderOf(store)->freeBlockHead = next;
  } else {
    std::memcpy(HeapBytes(store) + previous + 2, &next, 4);
  }
}

/* A link is followed only when a whole free-block record fits behind it. */
bool LinkInHeap(StringStore store, UInt32 offset) {
  UInt32 heapSize = HeaderOf(store)->heapSize;
  return offset != kNoBlock && heapSize >= kMinBlockSize && offset <= heapSize - kMinBlockSize;
}

SInt16 WLength(const unsigned char* block) {
  SInt16 length;
  std::memcpy(&length, block + 2, 2);
  return length;
}

UInt32 UsedBlockSize(const unsigned char* block) { return kBlockOverhead + UInt32(WLength(block)) + block[0]; }

/* Insert a free block before the first free block at least as large. */
void InsertFreeBlock(StringStore store, UInt32 offset, UInt32 size) {
  UInt32 previous = kNoBlock;
  UInt32 at = HeaderOf(store)->freeBlockHead;
  while (LinkInHeap(store, at) && FreeSize(store, at) < size) {
    previous = at;
    at = FreeNext(store, at);
  }
  if (!LinkInHeap(store, at)) at = kNoBlock;
  SetFreeBlock(store, offset, UInt16(size), at);
  SetFreeNext(store, previous, offset);
}

bool GrowHeap(StringStore store, UInt32 need, UInt32* newBlock, UInt32* newSize) {
  UInt32 growth = kDefaultHeapGrowth;
  if (gBulkGrowthsLeft > 0) growth = kBulkHeapGrowth;
  UInt32 amount = need < growth ? growth : growth + need;
  amount = (amount + 1) & ~UInt32(1);
  StoreHeader* header = HeaderOf(store);
  UInt32 old = header->heapSize;
  if (header->heap == nullptr) {
    Handle heap = NiceNewHandle(Size(amount));
    if (heap == nullptr) return false;
    HeaderOf(store)->heap = heap;
  } else if (NiceSetHandleSize(header->heap, Size(old + amount)) != noErr) {
    return false;
  }
  if (gBulkGrowthsLeft > 0) --gBulkGrowthsLeft;
  /* Fresh heap bytes are cleared: the heap is written to files as it
     stands, and uninitialised memory must not reach them. */
  std::memset(*HeaderOf(store)->heap + old, 0, amount);
  HeaderOf(store)->heapSize = old + amount;
  *newBlock = old;
  *newSize = amount;
  return true;
}

/* Takes a block for n bytes and sets its slack byte and zero byte; answers its offset or kNoBlock. */
UInt32 TakeBlock(StringStore store, UInt32 n) {
  UInt32 need = std::max(n + kBlockOverhead, kMinBlockSize);
  UInt32 previous = kNoBlock;
  UInt32 at = HeaderOf(store)->freeBlockHead;
  UInt32 size = 0;
  while (LinkInHeap(store, at)) {
    size = FreeSize(store, at);
    if (size >= need) break;
    previous = at;
    at = FreeNext(store, at);
  }
  if (!LinkInHeap(store, at)) {
    /* Nothing fits: the new space joins the end of the list and is used at once. */
    SetFreeNext(store, previous, kNoBlock);
    if (!GrowHeap(store, need, &at, &size)) return kNoBlock;
    SetFreeBlock(store, at, UInt16(size), kNoBlock);
    SetFreeNext(store, previous, at);
  }
  SetFreeNext(store, previous, FreeNext(store, at));
  UInt32 used = need;
  if (size - need >= kMinBlockSize) {
    UInt32 rest = size - need;
    if (rest & 1) {
      rest -= 1;
      used += 1;
    }
    InsertFreeBlock(store, at + used, rest);
  } else {
    used = size;
  }
  unsigned char* block = HeapBytes(store) + at;
  block[0] = (unsigned char)(used - kBlockOverhead - n);
  block[1] = 0;
  return at;
}

/* Takes the head of the free-slot list, growing the table when it is empty; 0 on failure. */
UInt32 PeekFreeSlot(StringStore store) {
  if (HeaderOf(store)->freeSlotHead != 0) return HeaderOf(store)->freeSlotHead;
  UInt32 count = HeaderOf(store)->slotCount;
  if (NiceSetHandleSize(store, Size(kHeaderSize + (count + kSlotGrowth) * 4)) != noErr) return 0;
  for (UInt32 k = count + 1; k <= count + kSlotGrowth; ++k) SetSlot(store, k, k < count + kSlotGrowth ? k + 1 : 0);
  HeaderOf(store)->slotCount = count + kSlotGrowth;
  HeaderOf(store)->freeSlotHead = count + 1;
  return count + 1;
}

std::vector<bool> FreeSlots(StringStore store) {
  UInt32 count = HeaderOf(store)->slotCount;
  std::vector<bool> free(size_t(count) + 1, false);
  UInt32 k = HeaderOf(store)->freeSlotHead;
  while (k >= 1 && k <= count && !free[k]) {
    free[k] = true;
    k = SlotAt(store, k);
  }
  return free;
}

/* The block of slot k when its offset holds a whole used block, else nil. */
const unsigned char* BlockOf(StringStore store, UInt32 k) {
  if (!SSValidIndex(store, k) || HeaderOf(store)->heap == nullptr) return nullptr;
  UInt32 offset = SlotAt(store, k);
  UInt32 heapSize = HeaderOf(store)->heapSize;
  if (offset > heapSize || heapSize - offset < kMinBlockSize) return nullptr;
  const unsigned char* block = HeapBytes(store) + offset;
  if (WLength(block) < 0 || UsedBlockSize(block) > heapSize - offset) return nullptr;
  return block;
}

SInt16 CompareTexts(const unsigned char* a, SInt16 aLen, const void* b, SInt16 bLen) {
  /* Identical texts are equal in every order; the international comparison
     builds its sort units on the heap, and a parameter store's lookups
     compare one key with itself at nearly every step. */
  if (aLen == bLen && std::memcmp(a, b, size_t(std::max<SInt16>(aLen, 0))) == 0) return 0;
  SInt16 r = IUMagString(a, b, aLen, bLen);
  return SInt16((r > 0) - (r < 0));
}

SInt16 ClipLength(SInt32 length) { return SInt16(std::clamp<SInt32>(length, 0, kMaxWLength)); }

UInt32 ListEntry(Handle list, UInt32 i) {
  UInt32 value;
  std::memcpy(&value, *list + size_t(i - 1) * 4, 4);
  return value;
}

UInt32 ListLength(UInt32 n, Handle list) {
  if (list == nullptr || *list == nullptr) return 0;
  return std::min<UInt32>(n, UInt32(GetHandleSize(list) / 4));
}

}  // namespace

void SSClearGrowthPlan() { gBulkGrowthsLeft = 0; }

extern "C" {

Boolean SSValidate(StringStore store) { return IsStore(store); }

Boolean SSValidIndex(StringStore store, UInt32 k) {
  return IsStore(store) && k >= 1 && k <= HeaderOf(store)->slotCount &&
         GetHandleSize(store) >= Size(kHeaderSize + size_t(k) * 4);
}

StringStore SSCreate(void) {
  StringStore store = NiceNewHandleClear(kHeaderSize);
  if (store == nullptr) return nullptr;
  StoreHeader* header = HeaderOf(store);
  header->tag = kStringStoreTag;
  header->freeBlockHead = kNoBlock;
  return store;
}

void SSDispose(StringStore* store) {
  if (IsStore(*store)) {
    Handle heap = HeaderOf(*store)->heap;
    DisposeAndClear(&heap);
    DisposeHandle(*store);
  }
  *store = nullptr;
}

StringStore SSClone(StringStore store) {
  if (!IsStore(store)) return nullptr;
  StringStore copy = nullptr;
  if (NiceHandToHand(store, &copy) != noErr) return nullptr;
  Handle heap = HeaderOf(store)->heap;
  HeaderOf(copy)->heap = nullptr;
  if (heap != nullptr) {
    Handle heapCopy = nullptr;
    if (NiceHandToHand(heap, &heapCopy) != noErr) {
      DisposeHandle(copy);
      return nullptr;
    }
    HeaderOf(copy)->heap = heapCopy;
  }
  HeaderOf(copy)->prepCount = 0;
  return copy;
}

Boolean SSPreallocate(StringStore store, UInt32 n, UInt32 textBytes) {
  if (!IsStore(store) || HeaderOf(store)->heap != nullptr) return kFalse;
  UInt32 count = HeaderOf(store)->slotCount;
  UInt32 added = n + kSlotGrowth;
  if (NiceSetHandleSize(store, Size(kHeaderSize + size_t(count + added) * 4)) != noErr) return kFalse;
  UInt32 oldHead = HeaderOf(store)->freeSlotHead;
  for (UInt32 k = count + 1; k <= count + added; ++k) SetSlot(store, k, k < count + added ? k + 1 : oldHead);
  HeaderOf(store)->slotCount = count + added;
  HeaderOf(store)->freeSlotHead = count + 1;
  UInt64 planned = UInt64(kPreallocBytesPerString) * n + textBytes + kDefaultHeapGrowth;
  if (planned > kBulkHeapGrowth) gBulkGrowthsLeft = UInt32(planned / kBulkHeapGrowth);
  return kTrue;
}

void SSDropSpareSlots(StringStore* store) {
  if (!IsStore(*store)) return;
  StoreHeader* header = HeaderOf(*store);
  if (header->freeSlotHead == 0 || header->freeSlotHead > header->slotCount) return;
  header->slotCount = header->freeSlotHead - 1;
  header->freeSlotHead = 0;
}

void SSPrep(StringStore store) {
  if (IsStore(store)) HeaderOf(store)->prepCount++;
}

SInt16 SSUnprep(StringStore store) {
  if (!IsStore(store)) return 0;
  StoreHeader* header = HeaderOf(store);
  if (header->prepCount > 0) header->prepCount--;
  return header->prepCount;
}

Boolean SSIsPrepped(StringStore store) { return IsStore(store) && HeaderOf(store)->prepCount > 0; }

SInt16 SSReturnPrepCount(StringStore store) { return IsStore(store) ? HeaderOf(store)->prepCount : 0; }

void SSSetPrepCount(StringStore store, SInt16 n) {
  if (IsStore(store)) HeaderOf(store)->prepCount = n < 0 ? 0 : n;
}

UInt32 SSNewWString(StringStore store, SInt32 length, const void* bytes) {
  if (!IsStore(store)) return 0;
  SInt16 n = ClipLength(length);
  if (bytes == nullptr && n > 0) return 0;
  UInt32 k = PeekFreeSlot(store);
  if (k == 0) return 0;
  UInt32 offset = TakeBlock(store, UInt32(n));
  if (offset == kNoBlock) return 0;
  unsigned char* block = HeapBytes(store) + offset;
  std::memcpy(block + 2, &n, 2);
  if (n > 0) std::memcpy(block + kBlockOverhead, bytes, size_t(n));
  HeaderOf(store)->freeSlotHead = SlotAt(store, k);
  SetSlot(store, k, offset);
  return k;
}

UInt32 SSNewPString(StringStore store, ConstStr255Param text) { return SSNewWString(store, text[0], text + 1); }

UInt32 SSNewStringFromRes(StringStore store, SInt16 listID, SInt16 item) {
  Str255 text;
  GetIndString(text, listID, item);
  return SSNewPString(store, text);
}

UInt32 SSReplaceString(StringStore store, UInt32* k, SInt32 length, const void* bytes) {
  if (*k != 0) SSDisposeWString(store, k);
  *k = SSNewWString(store, length, bytes);
  return *k;
}

void SSDisposeWString(StringStore store, UInt32* k) {
  const unsigned char* block = BlockOf(store, *k);
  if (block != nullptr) {
    UInt32 offset = SlotAt(store, *k);
    InsertFreeBlock(store, offset, UsedBlockSize(block));
    SetSlot(store, *k, HeaderOf(store)->freeSlotHead);
    HeaderOf(store)->freeSlotHead = *k;
    HeaderOf(store)->disposals++;
  }
  *k = 0;
}

Ptr SSGetWPtrToString(StringStore store, UInt32 k) {
  const unsigned char* block = BlockOf(store, k);
  if (block == nullptr) return nullptr;
  return reinterpret_cast<Ptr>(const_cast<unsigned char*>(block) + 2);
}

Boolean SSBeginReading(StringStore store, SSReadingView* view) {
  *view = SSReadingView{};
  if (!IsStore(store)) return false;
  const StoreHeader* header = HeaderOf(store);
  view->slots = reinterpret_cast<const UInt8*>(*store) + kHeaderSize;
  view->slotCount = std::min<UInt32>(header->slotCount, UInt32((GetHandleSize(store) - kHeaderSize) / 4));
  if (header->heap != nullptr && *header->heap != nullptr) {
    view->heap = HeapBytes(store);
    view->heapSize = header->heapSize;
  }
  return true;
}

UInt32 SSGetIndexOfString(StringStore store, const void* address) {
  if (!IsStore(store) || HeaderOf(store)->heap == nullptr || address == nullptr) return 0;
  uintptr_t start = reinterpret_cast<uintptr_t>(HeapBytes(store));
  uintptr_t at = reinterpret_cast<uintptr_t>(address);
  if (at < start || at - start >= HeaderOf(store)->heapSize) return 0;
  UInt32 offset = UInt32(at - start);
  std::vector<bool> free = FreeSlots(store);
  for (UInt32 k = 1; k <= HeaderOf(store)->slotCount; ++k) {
    if (!free[k] && SlotAt(store, k) == offset) return k;
  }
  return 0;
}

void SSWStringPtr2Str255(const void* address, StringPtr text) {
  text[0] = 0;
  if (address == nullptr || (reinterpret_cast<uintptr_t>(address) & 1) != 0) return;
  SInt16 length;
  std::memcpy(&length, address, 2);
  int n = std::clamp<int>(length, 0, 255);
  std::memcpy(text + 1, static_cast<const unsigned char*>(address) + 2, size_t(n));
  text[0] = (unsigned char)n;
}

void SSGetString(StringStore store, UInt32 k, StringPtr text) { SSWStringPtr2Str255(SSGetWPtrToString(store, k), text); }

SInt16 SSRelString(StringStore store, UInt32 a, UInt32 b) {
  if (a == b) return 0;
  const unsigned char* blockA = BlockOf(store, a);
  if (blockA == nullptr) return -1;
  const unsigned char* blockB = BlockOf(store, b);
  if (blockB == nullptr) return 1;
  return CompareTexts(blockA + kBlockOverhead, WLength(blockA), blockB + kBlockOverhead, WLength(blockB));
}

SInt16 SSCompareStrings(StringStore store, UInt32 a, UInt32 b) {
  if (a == b) return 0;
  const unsigned char* blockA = BlockOf(store, a);
  if (blockA == nullptr) return -1;
  const unsigned char* blockB = BlockOf(store, b);
  if (blockB == nullptr) return 1;
  if (IUMagIDString(blockA + kBlockOverhead, blockB + kBlockOverhead, WLength(blockA), WLength(blockB)) == 0) return 0;
  return CompareTexts(blockA + kBlockOverhead, WLength(blockA), blockB + kBlockOverhead, WLength(blockB));
}

SInt16 SSRelStringAndWString(StringStore store, UInt32 k, SInt32 length, const void* bytes) {
  const unsigned char* block = BlockOf(store, k);
  if (block == nullptr) return -1;
  if (bytes == nullptr) return 1;
  return CompareTexts(block + kBlockOverhead, WLength(block), bytes, ClipLength(length));
}

Boolean SSIsItTimeToCompact(StringStore store) {
  return IsStore(store) && HeaderOf(store)->disposals > kCompactAfterDisposals;
}

void SSCompact(StringStore store) {
  if (!IsStore(store) || SSIsPrepped(store) || HeaderOf(store)->heap == nullptr) return;
  if (!LinkInHeap(store, HeaderOf(store)->freeBlockHead)) return;
  /* Cleared: each block's slack is written to files with the heap. */
  Handle fresh = NiceNewHandleClear(Size(HeaderOf(store)->heapSize));
  if (fresh == nullptr) return;
  std::vector<bool> free = FreeSlots(store);
  UInt32 used = 0;
  for (UInt32 k = 1; k <= HeaderOf(store)->slotCount; ++k) {
    if (free[k]) continue;
    const unsigned char* block = BlockOf(store, k);
    if (block == nullptr) continue;
    UInt32 n = UInt32(WLength(block));
    UInt32 size = std::max(n + kBlockOverhead, kMinBlockSize);
    size = (size + 1) & ~UInt32(1);
    auto* target = reinterpret_cast<unsigned char*>(*fresh) + used;
    std::memcpy(target, block, kBlockOverhead + n);
    target[0] = (unsigned char)(size - kBlockOverhead - n);
    target[1] = 0;
    SetSlot(store, k, used);
    used += size;
  }
  NiceSetHandleSize(fresh, Size(used));
  Handle old = HeaderOf(store)->heap;
  DisposeAndClear(&old);
  StoreHeader* header = HeaderOf(store);
  header->heap = fresh;
  header->heapSize = used;
  header->freeBlockHead = kNoBlock;
  header->disposals = 0;
}

void SSDisposeStringList(StringStore store, UInt32* count, Handle* list) {
  UInt32 n = ListLength(*count, *list);
  for (UInt32 i = 1; i <= n; ++i) {
    UInt32 k = ListEntry(*list, i);
    SSDisposeWString(store, &k);
  }
  DisposeAndClear(list);
  *count = 0;
}

OSErr SSAddToSortedStringList(ConstStr255Param text, StringStore store, UInt32* count, Handle* list,
                              Boolean* duplicate) {
  *duplicate = kFalse;
  UInt32 n = ListLength(*count, *list);
  SInt32 lo = 1, hi = SInt32(n);
  while (lo <= hi) {
    SInt32 mid = (lo + hi) / 2;
    const unsigned char* block = BlockOf(store, ListEntry(*list, UInt32(mid)));
    SInt16 order = block == nullptr ? 1 : CompareTexts(text + 1, text[0], block + kBlockOverhead, WLength(block));
    if (order == 0) {
      *duplicate = kTrue;
      return noErr;
    }
    if (order > 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  UInt32 k = SSNewPString(store, text);
  if (k == 0) return memFullErr;
  OSErr err = noErr;
  if (*list == nullptr) {
    *list = NiceNewHandleClear(Size((n + 1) * 4));
    if (*list == nullptr) err = memFullErr;
  } else {
    err = NiceSetHandleSize(*list, Size((n + 1) * 4));
  }
  if (err != noErr) {
    SSDisposeWString(store, &k);
    return err;
  }
  UInt32 place = UInt32(lo);
  std::memmove(**list + size_t(place) * 4, **list + size_t(place - 1) * 4, size_t(n - (place - 1)) * 4);
  std::memcpy(**list + size_t(place - 1) * 4, &k, 4);
  *count = n + 1;
  return noErr;
}

Boolean SSIsInStringList(ConstStr255Param text, StringStore store, UInt32 n, Handle list) {
  n = ListLength(n, list);
  for (UInt32 i = 1; i <= n; ++i) {
    Str255 stored;
    SSGetString(store, ListEntry(list, i), stored);
    if (EqualString(text, stored, kFalse, kFalse)) return kTrue;
  }
  return kFalse;
}

SInt16 SSCompareSortedStringLists(StringStore store, UInt32 nA, Handle listA, UInt32 nB, Handle listB) {
  nA = ListLength(nA, listA);
  nB = ListLength(nB, listB);
  bool aMore = false, bMore = false;
  UInt32 i = 1, j = 1;
  while (i <= nA && j <= nB) {
    SInt16 order = SSRelString(store, ListEntry(listA, i), ListEntry(listB, j));
    if (order == 0) {
      ++i;
      ++j;
    } else if (order < 0) {
      aMore = true;
      ++i;
    } else {
      bMore = true;
      ++j;
    }
    if (aMore && bMore) return 0;
  }
  if (i <= nA) aMore = true;
  if (j <= nB) bMore = true;
  if (aMore && bMore) return 0;
  if (aMore) return 2;
  if (bMore) return 1;
  return 3;
}

}  // extern "C"

/*
** The stored block ('WStr' block of a document): tag, version, free-slot
** head, free-block head, slot count, heap size, 16 zero bytes, then the slot
** table and the heap as they lie in memory. Documents written on the
** program's processors hold these words little-endian, so they are written
** and read field by field. A reader trusts nothing in the block: every slot
** offset, length and free link is checked against it before the store is
** made, since every later call walks them without looking again.
*/
namespace {

constexpr size_t kStoredTag = 0;
constexpr size_t kStoredVersion = 4;
constexpr size_t kStoredFreeSlotHead = 8;
constexpr size_t kStoredFreeBlockHead = 12;
constexpr size_t kStoredSlotCount = 16;
constexpr size_t kStoredHeapSize = 20;
/* More than any document could hold; keeps every size sum inside 32 bits. */
constexpr UInt32 kMaxStoredBytes = 0x40000000;

/* Whether a used slot's offset names a whole block of the heap. */
bool SlotHolds(UInt32 offset, const unsigned char* heap, UInt32 heapSize) {
  if ((offset & 1) != 0 || offset > heapSize || heapSize - offset < kMinBlockSize) return false;
  const unsigned char* block = heap + offset;
  SInt16 length = nble::GetI16(block + 2);
  return length >= 0 && kBlockOverhead + UInt32(length) + block[0] <= heapSize - offset;
}

bool StoredSlotsHold(const unsigned char* slots, UInt32 count, UInt32 freeHead, const unsigned char* heap,
                     UInt32 heapSize) {
  std::vector<bool> free(size_t(count) + 1, false);
  for (UInt32 k = freeHead; k != 0; k = nble::GetU32(slots + size_t(k - 1) * 4)) {
    if (k > count || free[k]) return false;
    free[k] = true;
  }
  for (UInt32 k = 1; k <= count; ++k) {
    if (!free[k] && !SlotHolds(nble::GetU32(slots + size_t(k - 1) * 4), heap, heapSize)) return false;
  }
  return true;
}

bool StoredFreeBlocksHold(UInt32 head, const unsigned char* heap, UInt32 heapSize) {
  UInt32 steps = 0;
  for (UInt32 offset = head; offset != kNoBlock; offset = nble::GetU32(heap + offset + 2)) {
    if (++steps > heapSize / kMinBlockSize) return false;
    if ((offset & 1) != 0 || offset > heapSize || heapSize - offset < kMinBlockSize) return false;
    UInt32 size = nble::GetU16(heap + offset);
    if (size < kMinBlockSize || size > heapSize - offset) return false;
  }
  return true;
}

/* The slots written to a store's writer at a time (SSWriteBlockHead). */
constexpr UInt32 kSlotsInAPiece = 16384;

/* The store compacted as a save in `mode` asks. */
void CompactForMode(StringStore store, SInt16 mode) {
  if (mode == 0 || (mode == 1 && SSIsItTimeToCompact(store))) SSCompact(store);
}

/* A heap without free blocks holds nothing but its texts: stored as it is,
   it need not be copied. */
bool HeapGoesAsIs(StringStore store) {
  const StoreHeader& header = *HeaderOf(store);
  return header.heap != nullptr && header.heapSize > 0 && !LinkInHeap(store, header.freeBlockHead);
}

/* The block's first kStringStoreBlockHeader bytes (the rest of them zero). */
void PutBlockHeader(StringStore store, unsigned char* p) {
  const StoreHeader& header = *HeaderOf(store);
  std::memset(p, 0, kStringStoreBlockHeader);
  nble::PutU32(p + kStoredTag, kStringStoreTag);
  nble::PutU32(p + kStoredVersion, kStringStoreVersion);
  nble::PutU32(p + kStoredFreeSlotHead, header.freeSlotHead);
  nble::PutU32(p + kStoredFreeBlockHead, header.freeBlockHead);
  nble::PutU32(p + kStoredSlotCount, header.slotCount);
  nble::PutU32(p + kStoredHeapSize, header.heap == nullptr ? 0 : header.heapSize);
}

/* Slots first .. first + count - 1 (from 1), as stored. */
void PutSlots(StringStore store, UInt32 first, UInt32 count, unsigned char* p) {
  for (UInt32 i = 0; i < count; ++i) nble::PutU32(p + size_t(i) * 4, SlotAt(store, first + i));
}

}  // namespace

SInt32 SSWriteBlockHead(StringStore store, SInt16 mode, const std::function<SInt32(const void*, UInt32)>& write,
                        const void** heapAsIs, UInt32* heapSize) {
  *heapAsIs = nullptr;
  *heapSize = 0;
  if (!IsStore(store)) return paramErr;
  CompactForMode(store, mode);
  if (!HeapGoesAsIs(store)) {
    Handle block = nullptr;
    const OSErr err = SSFlattenBlockHead(store, kSSNeverCompact, &block, nullptr);
    if (err != noErr) return err;
    HLock(block);
    const SInt32 status = write(*block, UInt32(GetHandleSize(block)));
    DisposeHandle(block);
    return status;
  }
  const UInt32 slots = HeaderOf(store)->slotCount;
  std::vector<unsigned char> piece(kStringStoreBlockHeader + size_t(std::min(slots, kSlotsInAPiece)) * 4);
  PutBlockHeader(store, piece.data());
  size_t filled = kStringStoreBlockHeader;
  UInt32 next = 1;
  do {
    const UInt32 count = std::min(slots + 1 - next, UInt32((piece.size() - filled) / 4));
    PutSlots(store, next, count, piece.data() + filled);
    next += count;
    const SInt32 status = write(piece.data(), UInt32(filled + size_t(count) * 4));
    if (status != noErr) return status;
    filled = 0;
  } while (next <= slots);
  *heapAsIs = *HeaderOf(store)->heap;
  *heapSize = HeaderOf(store)->heapSize;
  return noErr;
}

extern "C" {

OSErr SSFlattenBlock(StringStore store, SInt16 mode, Handle* block) { return SSFlattenBlockHead(store, mode, block, nullptr); }

OSErr SSFlattenBlockHead(StringStore store, SInt16 mode, Handle* block, const void** heapAsIs) {
  *block = nullptr;
  if (heapAsIs != nullptr) *heapAsIs = nullptr;
  if (!IsStore(store)) return paramErr;
  CompactForMode(store, mode);
  StoreHeader header = *HeaderOf(store);
  size_t slotBytes = size_t(header.slotCount) * 4;
  size_t heapBytes = header.heap == nullptr ? 0 : header.heapSize;
  const bool asIs = heapAsIs != nullptr && HeapGoesAsIs(store);
  /* Every byte of the block is written below but the free blocks' texts. */
  Handle out = NiceNewHandle(Size(kStringStoreBlockHeader + slotBytes + (asIs ? 0 : heapBytes)));
  if (out == nullptr) return memFullErr;
  auto* p = reinterpret_cast<unsigned char*>(*out);
  PutBlockHeader(store, p);
  PutSlots(store, 1, header.slotCount, p + kStringStoreBlockHeader);
  if (asIs) {
    *heapAsIs = *header.heap;
  } else if (heapBytes > 0) {
    unsigned char* heap = p + kStringStoreBlockHeader + slotBytes;
    std::memcpy(heap, *header.heap, heapBytes);
    /* Free blocks keep the texts once held there; the stored copy keeps
       only their links, so removed texts never reach a file. */
    UInt32 at = header.freeBlockHead;
    for (size_t steps = heapBytes / kMinBlockSize; steps > 0 && LinkInHeap(store, at); --steps) {
      const UInt32 size = FreeSize(store, at);
      const UInt32 next = FreeNext(store, at);
      if (size > kMinBlockSize && at + size <= heapBytes) std::memset(heap + at + kMinBlockSize, 0, size - kMinBlockSize);
      at = next;
    }
  }
  *block = out;
  return noErr;
}

Boolean SSStoredBlockSizes(const void* header, UInt32* slotCount, UInt32* heapSize) {
  *slotCount = 0;
  *heapSize = 0;
  const auto* p = static_cast<const unsigned char*>(header);
  if (p == nullptr || nble::GetU32(p + kStoredTag) != kStringStoreTag) return kFalse;
  UInt32 count = nble::GetU32(p + kStoredSlotCount);
  UInt32 heap = nble::GetU32(p + kStoredHeapSize);
  if (count > kMaxStoredBytes / 4 || heap > kMaxStoredBytes) return kFalse;
  *slotCount = count;
  *heapSize = heap;
  return kTrue;
}

OSErr SSUnflattenBlock(const void* bytes, UInt32 size, StringStore* store) {
  return SSUnflattenBlockHead(bytes, size, nullptr, store);
}

OSErr SSUnflattenBlockHead(const void* bytes, UInt32 size, Handle* heapBlock, StringStore* store) {
  *store = nullptr;
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (p == nullptr || size < kStringStoreBlockHeader || nble::GetU32(p + kStoredTag) != kStringStoreTag) {
    return kStringStoreDamaged;
  }
  if (nble::GetU32(p + kStoredVersion) > kStringStoreVersion) return kStringStoreTooNew;
  UInt32 count = 0;
  UInt32 heapSize = 0;
  const UInt64 given = heapBlock == nullptr ? 0 : *heapBlock == nullptr || **heapBlock == nullptr ? 0 : UInt64(GetHandleSize(*heapBlock));
  if (!SSStoredBlockSizes(p, &count, &heapSize) ||
      UInt64(size) + given != kStringStoreBlockHeader + UInt64(count) * 4 + heapSize ||
      (heapBlock != nullptr && given != heapSize)) {
    return kStringStoreDamaged;
  }
  const unsigned char* slots = p + kStringStoreBlockHeader;
  const unsigned char* heap =
      heapBlock != nullptr && heapSize > 0 ? reinterpret_cast<const unsigned char*>(**heapBlock) : slots + size_t(count) * 4;
  UInt32 freeSlotHead = nble::GetU32(p + kStoredFreeSlotHead);
  UInt32 freeBlockHead = nble::GetU32(p + kStoredFreeBlockHead);
  if (!StoredSlotsHold(slots, count, freeSlotHead, heap, heapSize) ||
      !StoredFreeBlocksHold(freeBlockHead, heap, heapSize)) {
    return kStringStoreDamaged;
  }
  StringStore fresh = SSCreate();
  if (fresh == nullptr || NiceSetHandleSize(fresh, Size(kHeaderSize + size_t(count) * 4)) != noErr) {
    SSDispose(&fresh);
    return memFullErr;
  }
  Handle heapHandle = nullptr;
  if (heapSize > 0 && heapBlock != nullptr) {
    /* Read into a block of its own: the store takes it over. */
    heapHandle = *heapBlock;
    *heapBlock = nullptr;
  } else if (heapSize > 0) {
    heapHandle = NiceNewHandle(Size(heapSize));
    if (heapHandle == nullptr) {
      SSDispose(&fresh);
      return memFullErr;
    }
    std::memcpy(*heapHandle, heap, heapSize);
  }
  for (UInt32 k = 1; k <= count; ++k) SetSlot(fresh, k, nble::GetU32(slots + size_t(k - 1) * 4));
  StoreHeader* header = HeaderOf(fresh);
  header->slotCount = count;
  header->heapSize = heapSize;
  header->heap = heapHandle;
  header->freeSlotHead = freeSlotHead;
  header->freeBlockHead = freeBlockHead;
  header->prepCount = 0;
  header->disposals = 0;
  *store = fresh;
  return noErr;
}

OSErr SSAdoptHeap(Handle* heap, UInt32 heapSize, const void* slots, UInt32 count, StringStore* store) {
  *store = nullptr;
  if (heap == nullptr || (heapSize > 0 && (*heap == nullptr || GetHandleSize(*heap) < Size(heapSize)))) {
    return paramErr;
  }
  if (count > kMaxStoredBytes / 4 || heapSize > kMaxStoredBytes || (count > 0 && slots == nullptr)) {
    return kStringStoreDamaged;
  }
  const auto* heapBytes = heapSize > 0 ? reinterpret_cast<const unsigned char*>(**heap) : nullptr;
  const auto* slotBytes = static_cast<const unsigned char*>(slots);
  StringStore fresh = SSCreate();
  if (fresh == nullptr || NiceSetHandleSize(fresh, Size(kHeaderSize + size_t(count) * 4)) != noErr) {
    SSDispose(&fresh);
    return memFullErr;
  }
  /* No slot is free: each is looked at and copied on its own, a run of
     them at a time side by side (an import adopts a million at once). */
  constexpr UInt32 kSlotsATask = UInt32(1) << 16;
  const size_t tasks = (size_t(count) + kSlotsATask - 1) / kSlotsATask;
  std::atomic<bool> hold{true};
  nbpool::Run(nbpool::ThreadsUpTo(unsigned(std::min<size_t>(tasks, UINT32_MAX))), tasks, [&](size_t task) {
    const size_t to = std::min<size_t>(count, (task + 1) * kSlotsATask);
    for (size_t k = task * kSlotsATask; k < to; ++k) {
      const UInt32 offset = nble::GetU32(slotBytes + k * 4);
      if (!SlotHolds(offset, heapBytes, heapSize)) {
        hold.store(false, std::memory_order_relaxed);
        return;
      }
      SetSlot(fresh, UInt32(k + 1), offset);
    }
  });
  if (!hold.load()) {
    SSDispose(&fresh);
    return kStringStoreDamaged;
  }
  Handle adopted = nullptr;
  if (heapSize > 0) {
    adopted = *heap;
    *heap = nullptr;
    SetHandleSize(adopted, Size(heapSize)); /* a shrink, which cannot fail */
  }
  StoreHeader* header = HeaderOf(fresh);
  header->slotCount = count;
  header->heapSize = heapSize;
  header->heap = adopted;
  header->freeSlotHead = 0;
  header->freeBlockHead = kNoBlock;
  header->prepCount = 0;
  header->disposals = 0;
  *store = fresh;
  return noErr;
}

}  // extern "C"
