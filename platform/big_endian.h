/*
** Big-endian fields over bytes. Every format the program stores (resource
** files, pictures, documents, data set files, preferences, caches) keeps the
** byte order of the machines that first wrote it, whatever the host's, so
** readers and writers of stored bytes go through these and never copy a
** struct or a native integer.
**
** The span forms check nothing themselves: a reader checks its count,
** offset and size against the bytes it has before it reads a field, which
** is where the decision to refuse a damaged record belongs.
*/
#ifndef NB_PLATFORM_BIG_ENDIAN_H
#define NB_PLATFORM_BIG_ENDIAN_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nbbe {

inline uint16_t GetU16(const uint8_t* p) { return uint16_t((uint16_t(p[0]) << 8) | p[1]); }
inline uint32_t GetU24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
inline uint32_t GetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint64_t GetU64(const uint8_t* p) { return (uint64_t(GetU32(p)) << 32) | GetU32(p + 4); }
inline int16_t GetI16(const uint8_t* p) { return int16_t(GetU16(p)); }
inline int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void PutU24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, uint16_t(v >> 16));
  PutU16(p + 2, uint16_t(v));
}
inline void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, uint32_t(v >> 32));
  PutU32(p + 4, uint32_t(v));
}
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, uint16_t(v)); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }

/* Fields at an offset of a span the caller has already checked. */
inline uint16_t ReadU16(std::span<const uint8_t> b, size_t at) { return GetU16(b.data() + at); }
inline uint32_t ReadU24(std::span<const uint8_t> b, size_t at) { return GetU24(b.data() + at); }
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t at) { return GetU32(b.data() + at); }
inline int16_t ReadI16(std::span<const uint8_t> b, size_t at) { return GetI16(b.data() + at); }
inline int32_t ReadI32(std::span<const uint8_t> b, size_t at) { return GetI32(b.data() + at); }

/* Fields added to the end of a growing byte vector. */
inline void AppendU8(std::vector<uint8_t>* out, uint8_t v) { out->push_back(v); }
inline void AppendU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v >> 8));
  out->push_back(uint8_t(v));
}
inline void AppendU24(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(uint8_t(v >> 16));
  AppendU16(out, uint16_t(v));
}
inline void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  AppendU16(out, uint16_t(v >> 16));
  AppendU16(out, uint16_t(v));
}
inline void AppendI16(std::vector<uint8_t>* out, int16_t v) { AppendU16(out, uint16_t(v)); }
inline void AppendI32(std::vector<uint8_t>* out, int32_t v) { AppendU32(out, uint32_t(v)); }

}  // namespace nbbe

#endif
