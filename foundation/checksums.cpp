/*
** Checksums of stored data: 32-bit wrapping sums of bytes taken as signed
** 8-bit values. They detect damage only; the document container, the
** preferences file and the class cache store them beside what they cover.
*/
#include "numeric_helpers.h"

#include <cstdint>

#include "platform/memory/memory.h"

namespace {

/* An address some old callers pass to mean "no block". */
constexpr uintptr_t kNoBlockAddress = 0xFFFF;

UInt32 SumBytes(const signed char* bytes, SInt32 count) {
  UInt32 sum = 0;
  for (SInt32 i = 0; i < count; ++i) sum += UInt32(SInt32(bytes[i]));
  return sum;
}

}  // namespace

extern "C" {

UInt32 ComputeCheckSum(SInt32 count, const void* address) {
  if (address == nullptr || reinterpret_cast<uintptr_t>(address) == kNoBlockAddress || count <= 0) return 0;
  return SumBytes(static_cast<const signed char*>(address), count);
}

/* The stored sum lives inside the block it covers, so its own four bytes are left out. */
UInt32 ChecksumHandle(Handle h, const void* sumField) {
  if (h == nullptr || *h == nullptr) return 0;
  const auto* bytes = reinterpret_cast<const signed char*>(*h);
  SInt32 size = GetHandleSize(h);
  UInt32 sum = SumBytes(bytes, size);
  uintptr_t start = reinterpret_cast<uintptr_t>(bytes);
  uintptr_t field = reinterpret_cast<uintptr_t>(sumField);
  for (uintptr_t at = field; at < field + 4; ++at) {
    if (at >= start && at < start + uintptr_t(size)) sum -= UInt32(SInt32(bytes[at - start]));
  }
  return sum;
}

}  // extern "C"
