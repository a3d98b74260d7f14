/*
** Memory Manager over the C heap.
**
** A handle is the address of the first field of a master record, so *h is the
** block. Records are never freed while a handle may still be compared against
** them by a caller holding a stale copy: they are freed with the handle, as
** the Toolbox frees master pointers, and the magic field lets the layer refuse
** a pointer that was never a handle instead of reading through it.
**
** Accounting counts logical sizes only (not slack capacity, not headers), so
** an allocation limit behaves the same whatever the C heap's granularity.
*/
#include "platform/memory/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr uint32_t kHandleMagic = 0x4E424844; /* 'NBHD' */
constexpr uint32_t kPtrMagic = 0x4E425054;    /* 'NBPT' */
constexpr uint32_t kDeadMagic = 0xDEADDEAD;

struct MasterRecord {
  Ptr block;        /* must stay first: a Handle points here */
  uint32_t magic;
  SInt8 state;
  size_t size;
  size_t capacity;
};

/* Pointer blocks carry their size in a header so GetPtrSize is exact. */
struct alignas(16) PtrHeader {
  size_t size;
  uint32_t magic;
};

OSErr gMemErr = noErr;
GrowZoneProcPtr gGrowZone = nullptr;
Handle gGrowZoneSaved = nullptr;
bool gInGrowZone = false;
size_t gLimit = std::numeric_limits<size_t>::max();
size_t gInUse = 0;

MasterRecord* RecordOf(Handle h) {
  if (h == nullptr) return nullptr;
  auto* record = reinterpret_cast<MasterRecord*>(h);
  return record->magic == kHandleMagic ? record : nullptr;
}

PtrHeader* HeaderOf(Ptr p) {
  if (p == nullptr) return nullptr;
  auto* header = reinterpret_cast<PtrHeader*>(p) - 1;
  return header->magic == kPtrMagic ? header : nullptr;
}

bool Locked(const MasterRecord* r) { return (r->state & (1 << kHandleLockedBit)) != 0; }

/*
** Make room for `extra` more bytes under the limit. The grow-zone procedure
** hears the shortfall while it keeps answering that it freed something; the
** handle that is being resized is reported by GZSaveHnd meanwhile so that the
** procedure does not purge it.
*/
bool ReserveBytes(size_t extra, Handle beingResized) {
  for (;;) {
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

/* The C heap itself can fail too; treat it as the grow zone would. */
void* HeapAlloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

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
Handle GZSaveHnd(void) { return gGrowZoneSaved; }

void PlatformSetAllocationLimit(size_t bytes) { gLimit = bytes; }
size_t PlatformGetAllocationLimit(void) { return gLimit; }
size_t PlatformBytesInUse(void) { return gInUse; }

Handle NewHandle(Size byteCount) {
  if (byteCount < 0 || !ReserveBytes(size_t(byteCount), nullptr)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  auto* record = static_cast<MasterRecord*>(std::malloc(sizeof(MasterRecord)));
  Ptr block = static_cast<Ptr>(HeapAlloc(size_t(byteCount)));
  if (record == nullptr || block == nullptr) {
    std::free(record);
    std::free(block);
    ReleaseBytes(size_t(byteCount));
    gMemErr = memFullErr;
    return nullptr;
  }
  record->block = block;
  record->magic = kHandleMagic;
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
  if (record->block != nullptr) ReleaseBytes(record->size);
  std::free(record->block);
  record->block = nullptr;
  record->magic = kDeadMagic;
  std::free(record);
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

void SetHandleSize(Handle h, Size newSize) {
  MasterRecord* record = RecordOf(h);
  if (record == nullptr || record->block == nullptr) {
    gMemErr = nilHandleErr;
    return;
  }
  if (newSize < 0) {
    gMemErr = memFullErr;
    return;
  }
  size_t wanted = size_t(newSize);
  if (wanted <= record->size) {
    ReleaseBytes(record->size - wanted);
    record->size = wanted;
    gMemErr = noErr;
    return;
  }
  size_t extra = wanted - record->size;
  if (wanted > record->capacity && Locked(record)) {
    /* A locked block cannot move, and nothing lies free behind it. */
    gMemErr = memFullErr;
    return;
  }
  if (!ReserveBytes(extra, h)) {
    gMemErr = memFullErr;
    return;
  }
  /* The grow-zone procedure may have purged or disposed things; the record is ours still. */
  if (wanted > record->capacity) {
    size_t capacity = GrownCapacity(record->capacity, wanted);
    Ptr moved = static_cast<Ptr>(std::realloc(record->block, capacity));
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
  std::free(record->block);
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
    gMemErr = memFullErr;
    return;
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

Handle RecoverHandle(Ptr) {
  /* Blocks do not point back at their master records; no caller needs this. */
  gMemErr = nilHandleErr;
  return nullptr;
}

Ptr NewPtr(Size byteCount) {
  if (byteCount < 0 || !ReserveBytes(size_t(byteCount), nullptr)) {
    gMemErr = memFullErr;
    return nullptr;
  }
  auto* header = static_cast<PtrHeader*>(std::malloc(sizeof(PtrHeader) + size_t(byteCount)));
  if (header == nullptr) {
    ReleaseBytes(size_t(byteCount));
    gMemErr = memFullErr;
    return nullptr;
  }
  header->size = size_t(byteCount);
  header->magic = kPtrMagic;
  gMemErr = noErr;
  return reinterpret_cast<Ptr>(header + 1);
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
void HLockHi(Handle h) { HLock(h); }
void MoveHHi(Handle h) { gMemErr = RecordOf(h) == nullptr ? OSErr(nilHandleErr) : OSErr(noErr); }
/* Only the bit changes: the layer never purges (see PurgeMem). */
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

OSErr PtrToXHand(const void* srcPtr, Handle dstHndl, long size) {
  if (RecordOf(dstHndl) == nullptr) return gMemErr = nilHandleErr;
  if (size < 0 || size > INT32_MAX) return gMemErr = memFullErr;
  SetHandleSize(dstHndl, Size(size));
  if (gMemErr != noErr) return gMemErr;
  if (size > 0) std::memmove(*dstHndl, srcPtr, size_t(size));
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

long MaxMem(Size* grow) {
  if (grow != nullptr) *grow = 0;
  return FreeMem();
}

Size CompactMem(Size) { return Size(FreeMem()); }
/*
** Nothing is ever purged. Purging buys nothing on a heap this size, and a
** resource handle that vanished under an allocation would turn every
** out-of-memory test into a test of reload paths the program does not take.
*/
void PurgeMem(Size) {}
void MaxApplZone(void) {}
void MoreMasters(void) {}

}  // extern "C"
