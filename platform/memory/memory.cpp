/*
** Memory Manager over the C heap.
**
** A handle is the address of the first field of a master record, so *h is the
** block. Master records live in slabs that are never freed, and a handle is
** live only when it names the start of a record in one of those slabs and
** that record is in use: the layer answers the table, never the bytes behind
** a caller's pointer, so a pointer that never was a handle is refused with
** nilHandleErr without being read.
**
** Whether an address lies in one of our slabs is answered by a two-level
** bit directory over the slab-sized pieces of the address space, so the
** check costs two loads whatever the number of slabs or the order in which
** handles are asked about.
**
** A disposed record is not handed out again until kReuseDelay other records
** have been disposed after it. Until then a stale copy of its handle is
** refused (a second DisposeHandle cannot free whatever took the record);
** after that the stale handle names a live one again, as it would on the
** Toolbox, whose master pointers are reused too.
**
** Accounting counts logical sizes only (not slack capacity, not headers), so
** an allocation limit behaves the same whatever the C heap's granularity.
**
** The C heap is told to keep what is freed: blocks up to 32 MB come from the
** heap rather than from pages mapped for them alone, and up to 256 MB freed
** at the heap's top stay with the process. A recalculation frees its arrays
** and makes them again; fresh pages cost a fault each (10-20 microseconds on
** a virtual machine), more than the arithmetic done on them.
*/
#include "platform/memory/memory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <functional>
#include <mutex>
#include <limits>
#include <new>
#include <unordered_set>
#include <vector>

namespace {

const bool gHeapKeepsFreedMemory = [] {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  return true;
}();

constexpr uint32_t kPtrMagic = 0x4E425054; /* 'NBPT' */
constexpr uint32_t kDeadMagic = 0xDEADDEAD;
constexpr size_t kRecordsPerSlab = 4096;
constexpr size_t kReuseDelay = 65536;
/* A grow-zone procedure that resizes the handle it was asked about on every
   call would otherwise keep SetHandleSize going round for ever. */
constexpr int kMaxReserveAttempts = 8;

struct MasterRecord {
  Ptr block; /* must stay first: a Handle points here */
  bool live;
  SInt8 state;
  size_t size;
  size_t capacity;
};

constexpr size_t kSlabBytes = kRecordsPerSlab * sizeof(MasterRecord);
static_assert((kSlabBytes & (kSlabBytes - 1)) == 0, "slabs are found by masking a handle's address");
static_assert((sizeof(MasterRecord) & (sizeof(MasterRecord) - 1)) == 0, "a record's start is found by masking");
constexpr unsigned kSlabShift = std::countr_zero(kSlabBytes);
/* User-space addresses on the 64-bit targets we build for fit in 48 bits;
   an address above them is never one of ours. */
constexpr unsigned kAddressBits = 48;
constexpr unsigned kLeafBits = 16; /* slab pieces per directory leaf, as a power of two */
constexpr size_t kLeafWords = (size_t(1) << kLeafBits) / 64;
constexpr size_t kDirectorySize = size_t(1) << (kAddressBits - kSlabShift - kLeafBits);

/* Pointer blocks carry their size in a header so GetPtrSize is exact. */
struct alignas(16) PtrHeader {
  size_t size;
  uint32_t magic;
};

/*
** The record table. It is reached through a pointer that is never deleted
** because other layers' static destructors still dispose handles at exit,
** after this file's statics may already be gone.
*/
struct RecordTable {
  std::vector<MasterRecord*> slabs; /* also keeps the blocks reachable for leak checkers */
  std::deque<MasterRecord*> disposed; /* oldest first */
  MasterRecord* fresh = nullptr; /* next never-used record of the newest slab */
  size_t freshLeft = 0;
  std::unordered_set<const void*> pointers; /* live pointer blocks, as NewPtr answered them */
};

RecordTable& Table() {
  static RecordTable* table = new RecordTable;
  return *table;
}

/* The slab directory: leaf i covers the slab pieces i << kLeafBits onwards,
   one bit each. A plain zeroed array, so every handle check reaches it
   without a first-use test, and it outlives every static destructor. */
uint64_t* gDirectory[kDirectorySize];

OSErr gMemErr = noErr;
GrowZoneProcPtr gGrowZone = nullptr;
HandleDisposeProcPtr gDisposeProc = nullptr;
Handle gGrowZoneSaved = nullptr;
bool gInGrowZone = false;
size_t gLimit = std::numeric_limits<size_t>::max();
size_t gInUse = 0;

/* Slabs are aligned to their own size, so the slab a handle could lie in is
   its address with the low bits cleared, and one bit of the directory says
   whether that is one of ours. */
bool IsSlab(uintptr_t piece) {
  if ((piece >> (kAddressBits - kSlabShift)) != 0) return false;
  const uint64_t* leaf = gDirectory[piece >> kLeafBits];
  if (leaf == nullptr) return false;
  const size_t bit = piece & ((size_t(1) << kLeafBits) - 1);
  return ((leaf[bit / 64] >> (bit % 64)) & 1) != 0;
}

bool NoteSlab(const MasterRecord* slab) {
  const uintptr_t piece = reinterpret_cast<uintptr_t>(slab) >> kSlabShift;
  if ((piece >> (kAddressBits - kSlabShift)) != 0) return false;
  uint64_t*& leaf = gDirectory[piece >> kLeafBits];
  if (leaf == nullptr) {
    leaf = new (std::nothrow) uint64_t[kLeafWords]();
    if (leaf == nullptr) return false;
  }
  const size_t bit = piece & ((size_t(1) << kLeafBits) - 1);
  leaf[bit / 64] |= uint64_t(1) << (bit % 64);
  return true;
}

MasterRecord* RecordOf(Handle h) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(h);
  if (h == nullptr || (address & (sizeof(MasterRecord) - 1)) != 0 || !IsSlab(address >> kSlabShift)) return nullptr;
  MasterRecord* record = reinterpret_cast<MasterRecord*>(h);
  return record->live ? record : nullptr;
}

MasterRecord* TakeRecord() {
  RecordTable& t = Table();
  if (t.disposed.size() > kReuseDelay) {
    MasterRecord* record = t.disposed.front();
    t.disposed.pop_front();
    return record;
  }
  if (t.freshLeft == 0) {
    auto* slab = static_cast<MasterRecord*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
    if (slab == nullptr) return nullptr;
    std::memset(static_cast<void*>(slab), 0, kSlabBytes);
    try {
      t.slabs.push_back(slab);
    } catch (const std::bad_alloc&) {
      std::free(slab);
      return nullptr;
    }
    if (!NoteSlab(slab)) {
      t.slabs.pop_back();
      std::free(slab);
      return nullptr;
    }
    t.fresh = slab;
    t.freshLeft = kRecordsPerSlab;
  }
  --t.freshLeft;
  return t.fresh++;
}

void GiveBackRecord(MasterRecord* record) {
  record->live = false;
  record->block = nullptr;
  record->state = 0;
  record->size = 0;
  record->capacity = 0;
  Table().disposed.push_back(record);
}

/* Only a block NewPtr answered is looked behind, so its header is ours. */
PtrHeader* HeaderOf(Ptr p) {
  if (p == nullptr || Table().pointers.count(p) == 0) return nullptr;
  auto* header = reinterpret_cast<PtrHeader*>(p) - 1;
  return header->magic == kPtrMagic ? header : nullptr;
}

bool Locked(const MasterRecord* r) { return (r->state & (1 << kHandleLockedBit)) != 0; }

/*
** Make room for `extra` more bytes under the limit. The grow-zone procedure
** hears the shortfall while it keeps answering that it freed something; the
** handle that is being resized is reported by GZSaveHnd meanwhile so that the
** procedure does not purge it. A procedure may dispose that handle anyway:
** the caller then gets false and must not touch its record again.
*/
bool ReserveBytes(size_t extra, Handle beingResized) {
  for (;;) {
    if (beingResized != nullptr && RecordOf(beingResized) == nullptr) return false;
    if (gInUse <= gLimit && extra <= gLimit - gInUse) {
      gInUse += extra;
      return true;
    }
    if (gGrowZone == nullptr || gInGrowZone) return false;
    size_t shortfall = extra - (gLimit > gInUse ? gLimit - gInUse : 0);
    gInGrowZone = true;
    gGrowZoneSaved = beingResized;
    long freed = gGrowZone(Size(shortfall > size_t(INT32_MAX) ? INT32_MAX : shortfall));
    gGrowZoneSaved = nullptr;
    gInGrowZone = false;
    if (freed == 0) return false;
  }
}

void ReleaseBytes(size_t count) { gInUse = count > gInUse ? 0 : gInUse - count; }

/* A large block asks for huge pages before it is first written: the
   first touch of fresh memory, a fault for every 4 KB page, costs more
   than a pass of arithmetic over it (a third less with 2 MB pages on the
   machines measured). Only advice: a kernel that refuses it changes
   nothing. */
constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr size_t kAdviseFromBytes = size_t(4) << 20;
/* A block's rounding up to whole huge pages is at most this share of it. */
constexpr size_t kMostRoundingShare = 8;

void AdviseLargeBlock(void* block, size_t bytes) {
  if (block != nullptr && bytes >= kAdviseFromBytes) PlatformAdviseHugePages(block, bytes);
}

/*
** Large blocks freed are kept for the next large block asked for, up to
** kMostKeptBytes: a kept block's pages are the process's already, so it
** costs no fault where a fresh block costs one for each of its pages (a
** sort after an import took 45 ms with fresh blocks, 25 ms with kept ones).
** The C heap would keep them too, but a block that must start on a huge
** page fits only a freed block larger by a huge page. A kept block serves a
** request it exceeds by at most a quarter; any heap failure lets them all go.
*/
struct KeptBlock {
  void* block;
  size_t bytes;
};
constexpr size_t kMostKeptBytes = size_t(256) << 20;
constexpr size_t kMostKeptBlocks = 64;
constexpr size_t kKeptSlackShare = 4;
std::mutex gKeptLock;
size_t gKeptBytes = 0;
/* Never destroyed: a block is given back after the program's other
   statics are gone, and the kept blocks stay reachable to the end. */
std::vector<KeptBlock>& Kept() {
  static auto* const kept = new std::vector<KeptBlock>();
  return *kept;
}

void* TakeKeptBlock(size_t bytes) {
  std::lock_guard<std::mutex> hold(gKeptLock);
  std::vector<KeptBlock>& kept = Kept();
  size_t best = kept.size();
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t have = kept[k].bytes;
    if (have >= bytes && have - bytes <= bytes / kKeptSlackShare && (best == kept.size() || have < kept[best].bytes)) {
      best = k;
    }
  }
  if (best == kept.size()) return nullptr;
  void* block = kept[best].block;
  gKeptBytes -= kept[best].bytes;
  kept[best] = kept.back();
  kept.pop_back();
  return block;
}

void LetKeptBlocksGo() {
  std::lock_guard<std::mutex> hold(gKeptLock);
  for (const KeptBlock& k : Kept()) std::free(k.block);
  Kept().clear();
  gKeptBytes = 0;
}

/* A block of at least `bytes` given back: kept when large and there is room. */
void HeapFree(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes >= kHugePageBytes) {
    std::lock_guard<std::mutex> hold(gKeptLock);
    if (gKeptBytes + bytes <= kMostKeptBytes && Kept().size() < kMostKeptBlocks) {
      Kept().push_back({block, bytes});
      gKeptBytes += bytes;
      return;
    }
  }
  std::free(block);
}

/* The C heap itself can fail too; treat it as the grow zone would. A
   large block starts on a huge page and takes whole ones: the advice
   reaches only the whole huge pages inside a block, and the parts at its
   ends would fault 4 KB at a time (on a virtual machine the dearest part
   of a fresh block's first pass). */
void* HeapAlloc(size_t bytes) {
  if (bytes < kHugePageBytes) return std::malloc(bytes == 0 ? 1 : bytes);
  if (void* kept = TakeKeptBlock(bytes)) return kept;
  /* Rounded up to whole huge pages when that costs little memory. */
  const size_t whole = (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const size_t taken = whole - bytes <= bytes / kMostRoundingShare ? whole : bytes;
  void* block = std::aligned_alloc(kHugePageBytes, whole);
  if (block == nullptr) {
    LetKeptBlocksGo();
    block = std::aligned_alloc(kHugePageBytes, whole);
  }
  if (block != nullptr) PlatformAdviseHugePages(block, taken);
  return block;
}

/* The lock-then-restore idiom reads MemError after these, so they set it too. */
void ChangeStateBit(Handle h, int bit, bool on) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (on) {
    record->state = SInt8(record->state | (1 << bit));
  } else {
    record->state = SInt8(record->state & ~(1 << bit));
  }
  gMemErr = noErr;
}

size_t GrownCapacity(size_t oldCapacity, size_t wanted) {
  size_t generous = oldCapacity + oldCapacity / 2;
  return wanted > generous ? wanted : generous;
}

}  // namespace

extern "C" {

OSErr MemError(void) { return gMemErr; }
void LMSetMemErr(OSErr value) { gMemErr = value; }

void SetGrowZone(GrowZoneProcPtr growZone) { gGrowZone = growZone; }
void PlatformSetHandleDisposeProc(HandleDisposeProcPtr proc) { gDisposeProc = proc; }
Handle GZSaveHnd(void) { return gGrowZoneSaved; }

void PlatformSetAllocationLimit(size_t bytes) { gLimit = bytes; }
size_t PlatformGetAllocationLimit(void) { return gLimit; }
size_t PlatformBytesInUse(void) { return gInUse; }

void PlatformAdviseHugePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  if (block == nullptr) return;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePageBytes - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void PlatformTouchHugePages(void* block, size_t bytes) {
  volatile UInt8* const touched = static_cast<UInt8*>(block);
  for (size_t at = 0; at < bytes; at += kHugePageBytes) touched[at] = 0;
}

void* PlatformAllocateLarge(size_t bytes) { return HeapAlloc(bytes); }
void PlatformFreeLarge(void* block, size_t bytes) { HeapFree(block, bytes); }

Handle NewHandle(Size byteCount) {
  if (byteCount < 0 || !ReserveBytes(size_t(byteCount), nullptr)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  MasterRecord* record = TakeRecord();
  Ptr block = record == nullptr ? nullptr : static_cast<Ptr>(HeapAlloc(size_t(byteCount)));
  if (block == nullptr) {
    if (record != nullptr) GiveBackRecord(record);
    ReleaseBytes(size_t(byteCount));
    gMemErr = memFullErr;
    return nullptr;
  }
  record->block = block;
  record->live = true;
  record->state = 0;
  record->size = size_t(byteCount);
  record->capacity = size_t(byteCount);
  gMemErr = noErr;
  return &record->block;
}

Handle NewHandleClear(Size byteCount) {
  Handle h = NewHandle(byteCount);
  if (h != nullptr && byteCount > 0) std::memset(*h, 0, size_t(byteCount));
  return h;
}

Handle NewEmptyHandle(void) {
  Handle h = NewHandle(0);
  if (h != nullptr) EmptyHandle(h);
  return h;
}

void DisposeHandle(Handle h) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  /* Told first, while the handle is still whole, so that whoever keeps it in
     a list (the Resource Manager) forgets it before the record can be reused. */
  if (gDisposeProc != nullptr && (record->state & (1 << kHandleResourceBit)) != 0) gDisposeProc(h);
  record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (record->block != nullptr) ReleaseBytes(record->size);
  HeapFree(record->block, record->capacity);
  GiveBackRecord(record);
  gMemErr = noErr;
}

Size GetHandleSize(Handle h) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return 0;
  }
  gMemErr = noErr;
  return record->block == nullptr ? 0 : Size(record->size);
}

Boolean PlatformHandleBlock(Handle h, Ptr* bytes, Size* size) {
  *bytes = nullptr;
  *size = 0;
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return false;
  }
  gMemErr = noErr;
  if (record->block == nullptr) return true;
  *bytes = record->block;
  *size = Size(record->size);
  return true;
}

void PlatformReleaseSlack(Handle h) {
  const MasterRecord* record = RecordOf(h);
  if (record == nullptr || record->block == nullptr) return;
  /* A large block's whole huge pages only: giving back part of one splits
     it, and the block's next pass over its kept part took three times as
     long. */
  const uintptr_t page =
      record->capacity >= kHugePageBytes ? uintptr_t(kHugePageBytes) : uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t start = reinterpret_cast<uintptr_t>(record->block);
  const uintptr_t from = (start + record->size + page - 1) & ~(page - 1);
  const uintptr_t to = (start + record->capacity) & ~(page - 1);
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

void SetHandleSize(Handle h, Size newSize) {
  if (newSize < 0) {
    gMemErr = RecordOf(h) == nullptr ? OSErr(nilHandleErr) : OSErr(memFullErr);
    return;
  }
  size_t wanted = size_t(newSize);
  MasterRecord* record = nullptr;
  size_t extra = 0;
  /* The grow-zone procedure may dispose, empty or resize this very handle;
     the record is looked up again after each reservation, and a size that
     changed under the reservation means reserving anew. */
  for (int attempt = 0;; ++attempt) {
    record = RecordOf(h);
    if (record == nullptr || record->block == nullptr) {
      gMemErr = nilHandleErr;
      return;
    }
    if (wanted <= record->size) {
      ReleaseBytes(record->size - wanted);
      record->size = wanted;
      gMemErr = noErr;
      return;
    }
    extra = wanted - record->size;
    if ((wanted > record->capacity && Locked(record)) || attempt == kMaxReserveAttempts) {
      /* A locked block cannot move, and nothing lies free behind it. */
      gMemErr = memFullErr;
      return;
    }
    size_t sizeBefore = record->size;
    if (!ReserveBytes(extra, h)) {
      record = RecordOf(h);
      gMemErr = record == nullptr || record->block == nullptr ? OSErr(nilHandleErr) : OSErr(memFullErr);
      return;
    }
    record = RecordOf(h);
    if (record != nullptr && record->block != nullptr && record->size == sizeBefore) break;
    ReleaseBytes(extra);
  }
  if (wanted > record->capacity) {
    size_t capacity = GrownCapacity(record->capacity, wanted);
    /* A small block grown large moves to a block of whole huge pages (its
       few bytes copied); a large one is grown in place or remapped. */
    Ptr moved = nullptr;
    if (record->capacity < kHugePageBytes && capacity >= kHugePageBytes) {
      moved = static_cast<Ptr>(HeapAlloc(capacity));
      if (moved != nullptr) {
        std::memcpy(moved, record->block, record->size);
        std::free(record->block);
      }
    } else {
      moved = static_cast<Ptr>(std::realloc(record->block, capacity));
      AdviseLargeBlock(moved, capacity);
    }
    if (moved == nullptr) {
      ReleaseBytes(extra);
      gMemErr = memFullErr;
      return;
    }
    record->block = moved;
    record->capacity = capacity;
  }
  record->size = wanted;
  gMemErr = noErr;
}

void EmptyHandle(Handle h) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (Locked(record)) {
    gMemErr = memPurErr;
    return;
  }
  if (record->block != nullptr) ReleaseBytes(record->size);
  HeapFree(record->block, record->capacity);
  record->block = nullptr;
  record->size = 0;
  record->capacity = 0;
  gMemErr = noErr;
}

void ReallocateHandle(Handle h, Size byteCount) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (Locked(record)) {
    gMemErr = memLockedErr;
    return;
  }
  EmptyHandle(h);
  if (byteCount < 0 || !ReserveBytes(size_t(byteCount), h)) {
    gMemErr = RecordOf(h) == nullptr ? OSErr(nilHandleErr) : OSErr(memFullErr);
    return;
  }
  /* The grow-zone procedure may have disposed the handle, or given it a block. */
  record = RecordOf(h);
  if (record == nullptr) {
    ReleaseBytes(size_t(byteCount));
    gMemErr = nilHandleErr;
    return;
  }
  if (record->block != nullptr) {
    ReleaseBytes(record->size);
    HeapFree(record->block, record->capacity);
    record->block = nullptr;
  }
  Ptr block = static_cast<Ptr>(HeapAlloc(size_t(byteCount)));
  if (block == nullptr) {
    ReleaseBytes(size_t(byteCount));
    gMemErr = memFullErr;
    return;
  }
  record->block = block;
  record->size = size_t(byteCount);
  record->capacity = size_t(byteCount);
  gMemErr = noErr;
}

Ptr NewPtr(Size byteCount) {
  if (byteCount < 0 || !ReserveBytes(size_t(byteCount), nullptr)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  auto* header = static_cast<PtrHeader*>(HeapAlloc(sizeof(PtrHeader) + size_t(byteCount)));
  if (header == nullptr) {
    ReleaseBytes(size_t(byteCount));
    gMemErr = memFullErr;
    return nullptr;
  }
  header->size = size_t(byteCount);
  header->magic = kPtrMagic;
  Ptr p = reinterpret_cast<Ptr>(header + 1);
  Table().pointers.insert(p);
  gMemErr = noErr;
  return p;
}

Ptr NewPtrClear(Size byteCount) {
  Ptr p = NewPtr(byteCount);
  if (p != nullptr && byteCount > 0) std::memset(p, 0, size_t(byteCount));
  return p;
}

void DisposePtr(Ptr p) {
  PtrHeader* header = HeaderOf(p);
  if (header == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  ReleaseBytes(header->size);
  header->magic = kDeadMagic;
  Table().pointers.erase(p);
  std::free(header);
  gMemErr = noErr;
}

Size GetPtrSize(Ptr p) {
  PtrHeader* header = HeaderOf(p);
  if (header == nullptr) {
    gMemErr = nilHandleErr;
    return 0;
  }
  gMemErr = noErr;
  return Size(header->size);
}

void SetPtrSize(Ptr p, Size newSize) {
  /* A pointer block never moves: shrinking always works, growing never does. */
  PtrHeader* header = HeaderOf(p);
  if (header == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (newSize < 0 || size_t(newSize) > header->size) {
    gMemErr = memFullErr;
    return;
  }
  ReleaseBytes(header->size - size_t(newSize));
  header->size = size_t(newSize);
  gMemErr = noErr;
}

void HLock(Handle h) { ChangeStateBit(h, kHandleLockedBit, true); }
void HUnlock(Handle h) { ChangeStateBit(h, kHandleLockedBit, false); }
/*
** Only the bit changes: nothing is ever purged. Purging buys nothing on a
** heap this size, and a resource handle that vanished under an allocation
** would turn every out-of-memory test into a test of reload paths the
** program does not take.
*/
void HPurge(Handle h) { ChangeStateBit(h, kHandlePurgeableBit, true); }
void HNoPurge(Handle h) { ChangeStateBit(h, kHandlePurgeableBit, false); }
void HSetRBit(Handle h) { ChangeStateBit(h, kHandleResourceBit, true); }
void HClrRBit(Handle h) { ChangeStateBit(h, kHandleResourceBit, false); }

SInt8 HGetState(Handle h) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return 0;
  }
  gMemErr = noErr;
  return record->state;
}

void HSetState(Handle h, SInt8 flags) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  record->state = flags;
  gMemErr = noErr;
}

OSErr HandToHand(Handle* theHndl) {
  if (theHndl == nullptr || RecordOf(*theHndl) == nullptr || **theHndl == nullptr) {
    return gMemErr = nilHandleErr;
  }
  Handle source = *theHndl;
  Size size = GetHandleSize(source);
  Handle copy = NewHandle(size);
  if (copy == nullptr) return gMemErr = memFullErr;
  if (size > 0) std::memcpy(*copy, *source, size_t(size));
  *theHndl = copy;
  return gMemErr = noErr;
}

OSErr PtrAndHand(const void* ptr1, Handle hand2, long size) {
  if (RecordOf(hand2) == nullptr || *hand2 == nullptr) return gMemErr = nilHandleErr;
  if (size < 0 || size > INT32_MAX) return gMemErr = memFullErr;
  Size old = GetHandleSize(hand2);
  if (size_t(old) + size_t(size) > size_t(INT32_MAX)) return gMemErr = memFullErr;
  SetHandleSize(hand2, Size(old + size));
  if (gMemErr != noErr) return gMemErr;
  if (size > 0) std::memmove(*hand2 + old, ptr1, size_t(size));
  return gMemErr = noErr;
}

OSErr HandAndHand(Handle hand1, Handle hand2) {
  if (RecordOf(hand1) == nullptr || *hand1 == nullptr) return gMemErr = nilHandleErr;
  Size size = GetHandleSize(hand1);
  if (hand1 == hand2) {
    /* Appending a handle to itself: the source moves while the destination grows. */
    Size old = size;
    if (old > INT32_MAX / 2) return gMemErr = memFullErr;
    SetHandleSize(hand2, old * 2);
    if (gMemErr != noErr) return gMemErr;
    std::memcpy(*hand2 + old, *hand2, size_t(old));
    return gMemErr = noErr;
  }
  return PtrAndHand(*hand1, hand2, size);
}

OSErr PtrToHand(const void* srcPtr, Handle* dstHndl, long size) {
  if (dstHndl == nullptr) return gMemErr = nilHandleErr;
  *dstHndl = nullptr;
  if (size < 0 || size > INT32_MAX) return gMemErr = memFullErr;
  Handle h = NewHandle(Size(size));
  if (h == nullptr) return gMemErr = memFullErr;
  if (size > 0) std::memcpy(*h, srcPtr, size_t(size));
  *dstHndl = h;
  return gMemErr = noErr;
}

void BlockMove(const void* srcPtr, void* destPtr, Size byteCount) {
  if (byteCount > 0) std::memmove(destPtr, srcPtr, size_t(byteCount));
}

void BlockMoveData(const void* srcPtr, void* destPtr, Size byteCount) {
  BlockMove(srcPtr, destPtr, byteCount);
}

long FreeMem(void) {
  size_t free = gLimit > gInUse ? gLimit - gInUse : 0;
  return long(free > size_t(INT32_MAX) ? INT32_MAX : free);
}

}  // extern "C"
