/*
** Memory wrappers and block primitives.
**
** Invariant: the allocation flag is true exactly while a Nice* wrapper is
** inside a Memory Manager call. It is a plain flag, not a depth count: the
** wrappers never nest one Memory Manager call inside another, and the
** low-memory procedure only asks whether the current shortfall arose inside
** one of them.
*/
#include "foundation/allocation_flag.h"

#include <algorithm>
#include <cstring>

namespace {

bool gNiceAllocation = false;

/* The largest buffer SwapEqualBlocks may use, so it never needs the heap. */
constexpr SInt32 kSwapBufferSize = 1024;

/* The address mask the start routine sets; on 64-bit pointers it keeps every bit. */
constexpr uintptr_t kAddressMask = ~uintptr_t(0);

constexpr SInt8 kLockedMask = SInt8(1 << kHandleLockedBit);

struct NiceBracket {
  NiceBracket() { BeginNiceAllocation(); }
  ~NiceBracket() { EndNiceAllocation(); }
  NiceBracket(const NiceBracket&) = delete;
  NiceBracket& operator=(const NiceBracket&) = delete;
};

/*
** Exchange adjacent blocks without a spare buffer: the larger block is cut
** into pieces of the smaller one's length, counted from the side touching the
** smaller block, and the smaller block is walked across it one piece at a
** time. The shorter last piece is again an adjacent exchange.
*/
void SwapAdjacentInPlace(char* low, SInt32 lowLength, SInt32 highLength) {
  while (lowLength > 0 && highLength > 0) {
    if (lowLength == highLength) {
      SwapEqualBlocks(low, low + lowLength, lowLength);
      return;
    }
    if (lowLength < highLength) {
      /* The small block travels upwards through the large one. */
      SInt32 small = lowLength;
      char* smallAt = low;
      SInt32 left = highLength;
      while (left >= small) {
        SwapEqualBlocks(smallAt, smallAt + small, small);
        smallAt += small;
        left -= small;
      }
      if (left == 0) return;
      low = smallAt;
      lowLength = small;
      highLength = left;
    } else {
      /* The small block travels downwards through the large one. */
      SInt32 small = highLength;
      char* smallAt = low + lowLength;
      SInt32 left = lowLength;
      while (left >= small) {
        SwapEqualBlocks(smallAt - small, smallAt, small);
        smallAt -= small;
        left -= small;
      }
      if (left == 0) return;
      lowLength = left;
      highLength = small;
    }
  }
}

}  // namespace

bool NiceAllocationUnderWay() { return gNiceAllocation; }

extern "C" {

void BeginNiceAllocation(void) { gNiceAllocation = true; }
void EndNiceAllocation(void) { gNiceAllocation = false; }

Handle NiceNewHandle(Size size) {
  if (size < 0) return nullptr;
  NiceBracket bracket;
  return NewHandle(size);
}

Handle NiceNewHandleClear(Size size) {
  if (size < 0) return nullptr;
  NiceBracket bracket;
  return NewHandleClear(size);
}

Ptr NiceNewPtr(Size size) {
  if (size < 0) return nullptr;
  NiceBracket bracket;
  return NewPtr(size);
}

Ptr NiceNewPtrClear(Size size) {
  if (size < 0) return nullptr;
  NiceBracket bracket;
  return NewPtrClear(size);
}

OSErr NiceSetHandleSize(Handle h, Size size) {
  if (size < 0) return memSizeErr;
  {
    NiceBracket bracket;
    SetHandleSize(h, size);
  }
  return GetHandleSize(h) < size ? OSErr(memFullErr) : OSErr(noErr);
}

OSErr NiceNewOrSetHandleSize(Handle* variable, Size size) {
  if (size < 0) return memSizeErr;
  if (*variable == nullptr) {
    *variable = NiceNewHandle(size);
    return *variable == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  }
  if (NiceSetHandleSize(*variable, size) == noErr) return noErr;
  /* The block cannot grow where it is: move the contents to a fresh block. */
  Handle moved = NiceNewHandle(size);
  if (moved == nullptr) return memFullErr;
  Size old = GetHandleSize(*variable);
  if (old > 0) std::memcpy(*moved, **variable, size_t(std::min(old, size)));
  DisposeAndClear(variable);
  *variable = moved;
  return noErr;
}

OSErr NiceHandToHand(Handle h, Handle* variable) {
  *variable = h;
  if (h == nullptr) return noErr;
  OSErr err;
  {
    NiceBracket bracket;
    err = HandToHand(variable);
  }
  if (err != noErr) *variable = nullptr;
  return err;
}

OSErr NiceHandAndHand(Handle source, Handle destination) {
  NiceBracket bracket;
  return HandAndHand(source, destination);
}

OSErr NicePtrToHand(const void* p, Handle* variable, Size size) {
  *variable = nullptr;
  if (size == 0) {
    *variable = NiceNewHandle(0);
    return *variable == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  }
  if (size < 0) return memSizeErr;
  if (p == nullptr) return nilHandleErr;
  NiceBracket bracket;
  return PtrToHand(p, variable, size);
}

OSErr NicePtrAndHand(const void* p, Handle h, Size size) {
  if (size < 0) return memSizeErr;
  NiceBracket bracket;
  return PtrAndHand(p, h, size);
}

Boolean MinMemCheck(Size size) {
  Handle probe = NiceNewHandle(size);
  if (probe == nullptr) return kTrue;
  DisposeHandle(probe);
  return kFalse;
}

Handle* DisposeAndClear(Handle* variable) {
  if (*variable != nullptr) {
    DisposeHandle(*variable);
    *variable = nullptr;
  }
  return variable;
}

Ptr* DisposeAndClearPtr(Ptr* variable) {
  if (*variable != nullptr) {
    DisposePtr(*variable);
    *variable = nullptr;
  }
  return variable;
}

Boolean ReplaceHandle(Handle* variable, Handle h, Boolean copy) {
  DisposeAndClear(variable);
  if (h == nullptr) return kTrue;
  if (copy) {
    NiceHandToHand(h, variable);
  } else {
    *variable = h;
  }
  return *variable != nullptr;
}

Boolean IsLocked(Handle h) {
  if (h == nullptr) return kTrue;
  return (HGetState(h) & kLockedMask) != 0;
}

Boolean IsEmptyHandle(Handle h) { return GetHandleSize(h) == 0; }

Boolean ValidHandle(Handle h) {
  bool valid = h != nullptr && (reinterpret_cast<uintptr_t>(h) & 1) == 0;
  LMSetMemErr(valid ? OSErr(noErr) : OSErr(nilHandleErr));
  return valid;
}

Boolean IsValidPointer(const void* p) { return p != nullptr; }

void* QuickStripAddress(void* p) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p) & kAddressMask);
}

Boolean EqualMem(const void* a, const void* b, SInt32 n) {
  if (n <= 0) return kTrue;
  return std::memcmp(a, b, size_t(n)) == 0;
}

void ZeroOutPointerContents(void* p, SInt32 n) {
  auto* bytes = static_cast<unsigned char*>(p);
  while (n > 0 && (reinterpret_cast<uintptr_t>(bytes) & 3) != 0) {
    *bytes++ = 0;
    --n;
  }
  for (; n >= 4; n -= 4, bytes += 4) {
    UInt32 zero = 0;
    std::memcpy(bytes, &zero, 4);
  }
  while (n-- > 0) *bytes++ = 0;
}

void SwapLongs(UInt32* a, UInt32* b) { std::swap(*a, *b); }

void SwapEqualBlocks(void* a, void* b, SInt32 n) {
  unsigned char buffer[kSwapBufferSize];
  auto* first = static_cast<unsigned char*>(a);
  auto* second = static_cast<unsigned char*>(b);
  while (n > 0) {
    size_t step = size_t(std::min(n, kSwapBufferSize));
    std::memcpy(buffer, first, step);
    std::memcpy(first, second, step);
    std::memcpy(second, buffer, step);
    first += step;
    second += step;
    n -= SInt32(step);
  }
}

OSErr SwapAdjacentBlocks(void* first, SInt32 firstLength, void* second, SInt32 secondLength) {
  if (firstLength < 1 || secondLength < 1) return noErr;
  auto* a = static_cast<char*>(first);
  auto* b = static_cast<char*>(second);
  char* low;
  SInt32 lowLength, highLength;
  if (a + firstLength == b) {
    low = a;
    lowLength = firstLength;
    highLength = secondLength;
  } else if (b + secondLength == a) {
    low = b;
    lowLength = secondLength;
    highLength = firstLength;
  } else {
    return kBlocksNotAdjacent;
  }
  if (lowLength == highLength) {
    SwapEqualBlocks(low, low + lowLength, lowLength);
    return noErr;
  }
  SInt32 smaller = std::min(lowLength, highLength);
  Ptr saved = NiceNewPtr(smaller);
  if (saved == nullptr) {
    SwapAdjacentInPlace(low, lowLength, highLength);
    return noErr;
  }
  if (lowLength < highLength) {
    std::memcpy(saved, low, size_t(lowLength));
    std::memmove(low, low + lowLength, size_t(highLength));
    std::memcpy(low + highLength, saved, size_t(lowLength));
  } else {
    std::memcpy(saved, low + lowLength, size_t(highLength));
    std::memmove(low + highLength, low, size_t(lowLength));
    std::memcpy(low, saved, size_t(highLength));
  }
  DisposePtr(saved);
  return noErr;
}

Boolean ReclaimMemory(UInt32, UInt32) { return kFalse; }

SInt16 SaveCallbackContext(void) { return 0; }
void RestoreCallbackContext(SInt16) {}

/* No trap tables stand behind this platform: every trap the program asks about exists. */
Boolean NKTrapAvailable(UInt16) { return kTrue; }

}  // extern "C"
