/*
** The byte search text import and export share: where in a run of bytes the
** first of a few given bytes stands (the ends of an imported field, the
** characters that make an exported field be quoted). Sixteen bytes are
** compared at a time where the processor has the vector instructions, so
** a field costs no branch per byte; the bytes past the last whole sixteen
** are compared in the sixteen that end the run (through the table when the
** run is shorter), and nothing is read past the end given. Beside it,
** the short copies both use for a field's characters.
*/
#ifndef NB_DATA_TEXT_SCAN_INTERNAL_H
#define NB_DATA_TEXT_SCAN_INTERNAL_H

#include <cstddef>
#include <cstring>

#include "platform/types.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nbtext_scan {

/* Short texts are copied in spans of this many bytes, a fixed size the
   compiler copies without a loop, when the place copied to has room for
   the overrun; up to the longest length whose spans never read past the
   end of a Str255. */
constexpr size_t kCopySpan = 16;
constexpr size_t kLongestSpannedCopy = 240;

class ByteSet {
 public:
  static constexpr int kMostBytes = 8;

  /* The bytes whose entries in `member` are true. With more than
     kMostBytes of them the vector compare is not used: the table alone
     serves. */
  void Make(const bool member[256]) {
    count_ = 0;
    for (int c = 0; c < 256; ++c) {
      table_[c] = member[c];
      if (member[c] && count_ <= kMostBytes) {
        if (count_ < kMostBytes) bytes_[count_] = UInt8(c);
        ++count_;
      }
    }
    vector_ = count_ <= kMostBytes;
#if defined(__SSE2__)
    /* Unused lanes repeat the first member, which changes no answer. */
    for (int i = 0; i < kMostBytes; ++i) needles_[i] = _mm_set1_epi8(char(bytes_[i < count_ ? i : 0]));
#endif
  }

  bool Has(UInt8 c) const { return table_[c]; }

  /* The first member in [from, to), or `to` when there is none. */
  const UInt8* Find(const UInt8* from, const UInt8* to) const {
    const UInt8* p = from;
#if defined(__SSE2__)
    if (vector_ && count_ > 0) {
      while (to - p >= 16) {
        const unsigned mask = Hits(p);
        if (mask != 0) return p + __builtin_ctz(mask);
        p += 16;
      }
      /* The bytes past the last whole sixteen: the sixteen that end at
         `to` (all inside the run), those before p masked off. */
      if (p < to && to - from >= 16) {
        const unsigned seen = unsigned(16 - (to - p));
        const unsigned mask = Hits(to - 16) >> seen;
        return mask != 0 ? p + __builtin_ctz(mask) : to;
      }
    }
#endif
    while (p < to && !table_[*p]) ++p;
    return p;
  }

  /* The same for a run shorter than sixteen bytes that stands where
     sixteen bytes can be read from its start (up to `room`): one compare
     instead of a walk through the table. */
  const UInt8* FindShort(const UInt8* from, const UInt8* to, const UInt8* room) const {
#if defined(__SSE2__)
    if (vector_ && count_ > 0 && to - from < 16 && room - from >= 16) {
      const unsigned mask = Hits(from) & ((1u << (to - from)) - 1);
      return mask != 0 ? from + __builtin_ctz(mask) : to;
    }
#endif
    (void)room;
    return Find(from, to);
  }

 private:
#if defined(__SSE2__)
  /* One bit for each of the sixteen bytes at p that is a member. */
  unsigned Hits(const UInt8* p) const {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_cmpeq_epi8(block, needles_[0]);
    if (count_ <= 4) {
      for (int i = 1; i < 4; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, needles_[i]));
    } else {
      for (int i = 1; i < kMostBytes; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, needles_[i]));
    }
    return unsigned(_mm_movemask_epi8(hit));
  }
#endif

  bool table_[256] = {};
  UInt8 bytes_[kMostBytes] = {};
  int count_ = 0;
  bool vector_ = false;
#if defined(__SSE2__)
  __m128i needles_[kMostBytes];
#endif
};

/* Where in [from, to) the first byte above 127 stands: eight bytes are
   looked at a time, as most of a text file is plain ASCII (the import's
   check and decoding of UTF-8, the export's conversion to it). */
inline const UInt8* FirstHighByte(const UInt8* from, const UInt8* to) {
  constexpr UInt64 kHighBits = 0x8080808080808080ull;
  const UInt8* p = from;
  for (; to - p >= 8; p += 8) {
    UInt64 word;
    std::memcpy(&word, p, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (p < to && *p < 0x80) ++p;
  return p;
}

/* The same question, whether [from, to) holds a byte above 127, for a run
   shorter than sixteen bytes that stands where sixteen bytes can be read
   from its start (up to `room`): the high bits of one load. */
inline bool HasHighByteShort(const UInt8* from, const UInt8* to, const UInt8* room) {
#if defined(__SSE2__)
  if (to - from < 16 && room - from >= 16) {
    const unsigned high = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))));
    return (high & ((1u << (to - from)) - 1)) != 0;
  }
#endif
  (void)room;
  return FirstHighByte(from, to) != to;
}

/* Copies a short run of bytes with a few fixed-size copies that overlap
   (reading and writing only the n bytes), sparing the general copy its
   set-up for the few bytes of a field. */
inline void CopyBytes(UInt8* to, const UInt8* from, size_t n) {
  if (n >= 16) {
    if (n > 64) {
      std::memcpy(to, from, n);
    } else if (n > 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + 16, from + 16, 16);
      std::memcpy(to + n - 32, from + n - 32, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    }
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace nbtext_scan

namespace nbtext_export {

/* For tests: the threads an export lays out rows on (0: the default, 1:
   this thread alone) and the rows from which it uses them; the count of
   exports that did. */
void SetExportThreads(unsigned threads, SInt32 minimumRows);
UInt32 ThreadedExports();

}  // namespace nbtext_export

#endif
