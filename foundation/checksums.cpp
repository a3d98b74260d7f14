/*
** Checksums of stored data: 32-bit wrapping sums of bytes taken as signed
** 8-bit values. They detect damage only; the document container, the
** preferences file and the class cache store them beside what they cover.
*/
#include "numeric_helpers.h"

#include <cstdint>
#include <cstring>

#include "platform/memory/memory.h"

namespace {

/* An address some old callers pass to mean "no block". */
constexpr uintptr_t kNoBlockAddress = 0xFFFF;

/* Signed bytes summed eight at a time: a signed byte b is (b ^ 0x80) - 128,
   so the sum is that of the flipped bytes as unsigned values, taken in
   16-bit lanes of a 64-bit word, less 128 per byte. Stream reads and writes
   pass every byte through here (a text import's whole file), where a byte
   loop cost about a twentieth of the import. */
UInt32 SumBytes(const signed char* bytes, SInt32 count) {
  constexpr UInt64 kSignBits = 0x8080808080808080ULL;
  constexpr UInt64 kLowBytes = 0x00FF00FF00FF00FFULL;
  constexpr UInt64 kLowLanes = 0x0000FFFF0000FFFFULL;
  /* Each word adds at most 2 x 255 to a 16-bit lane: 128 words fit. */
  constexpr SInt32 kWordsPerFold = 128;
  const auto* p = reinterpret_cast<const UInt8*>(bytes);
  SInt32 words = count / 8;
  UInt32 sum = 0;
  while (words > 0) {
    const SInt32 n = words < kWordsPerFold ? words : kWordsPerFold;
    UInt64 lanes = 0;
    for (SInt32 i = 0; i < n; ++i, p += 8) {
      UInt64 w;
      std::memcpy(&w, p, sizeof w);
      w ^= kSignBits;
      lanes += (w & kLowBytes) + ((w >> 8) & kLowBytes);
    }
    lanes = (lanes & kLowLanes) + ((lanes >> 16) & kLowLanes);
    sum += UInt32(lanes) + UInt32(lanes >> 32) - UInt32(n) * 8u * 128u;
    words -= n;
  }
  for (SInt32 i = 0; i < count % 8; ++i) sum += UInt32(SInt32(static_cast<signed char>(p[i])));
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
