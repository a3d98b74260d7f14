/*
** Little-endian fields over bytes, for the formats the program exchanges
** with Windows programs (metafiles and enhanced metafiles, the placeable
** header, DIBs). Like the big-endian helpers beside them, the span forms
** check nothing: the reader checks every count, offset and size first.
*/
#ifndef NB_PLATFORM_LITTLE_ENDIAN_H
#define NB_PLATFORM_LITTLE_ENDIAN_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace nble {

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (uint16_t(p[1]) << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t GetI16(const uint8_t* p) { return int16_t(GetU16(p)); }
inline int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }

inline void PutU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, uint16_t(v));
  PutU16(p + 2, uint16_t(v >> 16));
}
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, uint16_t(v)); }
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }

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
