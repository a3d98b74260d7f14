/*
** Checksums of stored data: 32-bit wrapping sums of bytes taken as signed
** 8-bit values. They detect damage only; the document container, the
** preferences file and the class cache store them beside what they cover.
*/
#include "numeric_helpers.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
  /* Sixteen bytes at a time where the processor has the vector sums: the
     flipped bytes' sum of absolute differences from zero is their sum, in
     two 64-bit lanes that cannot overflow before 2^48 bytes. A document's
     columns are summed as they are written and read, so this runs over
     every byte of a save and an open. */
  {
    const auto* v = reinterpret_cast<const UInt8*>(bytes);
    const SInt32 blocks = count / 16;
    const __m128i flip = _mm_set1_epi8(char(0x80));
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = _mm_setzero_si128();
    SInt32 i = 0;
    for (; i + 4 <= blocks; i += 4) {
      const __m128i* at = reinterpret_cast<const __m128i*>(v + size_t(i) * 16);
      const __m128i a = _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(at), flip), zero);
      const __m128i b = _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(at + 1), flip), zero);
      const __m128i c = _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(at + 2), flip), zero);
      const __m128i d = _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(at + 3), flip), zero);
      lanes = _mm_add_epi64(lanes, _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
    }
    for (; i < blocks; ++i) {
      const __m128i* at = reinterpret_cast<const __m128i*>(v + size_t(i) * 16);
      lanes = _mm_add_epi64(lanes, _mm_sad_epu8(_mm_xor_si128(_mm_loadu_si128(at), flip), zero));
    }
    UInt64 halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lanes);
    UInt32 sum = UInt32(halves[0] + halves[1]) - UInt32(blocks) * 16u * 128u;
    for (SInt32 k = blocks * 16; k < count; ++k) sum += UInt32(SInt32(bytes[k]));
    return sum;
  }
#endif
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
