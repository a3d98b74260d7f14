/*
** Little-endian fields over bytes, for the formats the program exchanges
** with Windows programs (metafiles and enhanced metafiles, the placeable
** header, DIBs) and for the records of documents, which keep the byte
** order of the processors that first wrote them (containers, stored
** Fingers, the 'WStr' string-store block, font tables, id lists). Like the big-endian helpers beside them, the span forms
** check nothing: the reader checks every count, offset and size first.
*/
#ifndef NB_PLATFORM_LITTLE_ENDIAN_H
#define NB_PLATFORM_LITTLE_ENDIAN_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nble {

/* The pointer forms take any byte address: stored records are often
   reached through a handle's char pointer. */
inline uint16_t GetU16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return uint16_t(p[0] | (uint16_t(p[1]) << 8));
}
inline uint32_t GetU32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64(const void* at) {
  return uint64_t(GetU32(at)) | (uint64_t(GetU32(static_cast<const uint8_t*>(at) + 4)) << 32);
}
inline int16_t GetI16(const void* at) { return int16_t(GetU16(at)); }
inline int32_t GetI32(const void* at) { return int32_t(GetU32(at)); }
inline double GetDouble(const void* at) { return std::bit_cast<double>(GetU64(at)); }

inline void PutU16(void* at, uint16_t v) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(void* at, uint32_t v) {
  PutU16(at, uint16_t(v));
  PutU16(static_cast<uint8_t*>(at) + 2, uint16_t(v >> 16));
}
inline void PutU64(void* at, uint64_t v) {
  PutU32(at, uint32_t(v));
  PutU32(static_cast<uint8_t*>(at) + 4, uint32_t(v >> 32));
}
inline void PutI16(void* at, int16_t v) { PutU16(at, uint16_t(v)); }
inline void PutI32(void* at, int32_t v) { PutU32(at, uint32_t(v)); }
inline void PutDouble(void* at, double x) { PutU64(at, std::bit_cast<uint64_t>(x)); }

/* Fields at an offset of a span the caller has already checked. */
inline uint16_t ReadU16(std::span<const uint8_t> b, size_t at) { return GetU16(b.data() + at); }
inline uint32_t ReadU32(std::span<const uint8_t> b, size_t at) { return GetU32(b.data() + at); }
inline int16_t ReadI16(std::span<const uint8_t> b, size_t at) { return GetI16(b.data() + at); }
inline int32_t ReadI32(std::span<const uint8_t> b, size_t at) { return GetI32(b.data() + at); }

/* Fields added to the end of a growing byte vector. */
inline void AppendU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
inline void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  AppendU16(out, uint16_t(v));
  AppendU16(out, uint16_t(v >> 16));
}
inline void AppendI16(std::vector<uint8_t>* out, int16_t v) { AppendU16(out, uint16_t(v)); }
inline void AppendI32(std::vector<uint8_t>* out, int32_t v) { AppendU32(out, uint32_t(v)); }

}  // namespace nble

#endif
