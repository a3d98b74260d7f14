/*
** Fields of the records the document side of the program stores in the
** byte order of the processors that wrote them: little-endian. Containers,
** stored Fingers, the 'WStr' string-store block, font tables and id lists
** are all written this way, whatever the host, so their readers and writers
** go through these rather than copying a struct or a native integer. (The
** resource-side formats keep big-endian order through platform/big_endian.h.)
**
** Nothing here checks a bound: a reader checks its count, offset and size
** against the bytes it has before it reads a field.
*/
#ifndef NB_INCLUDE_STORED_FIELDS_H
#define NB_INCLUDE_STORED_FIELDS_H

#include <cstdint>
#include <cstring>

namespace nble {

inline uint16_t GetU16(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return uint16_t(p[0] | (uint16_t(p[1]) << 8));
}
inline uint32_t GetU32(const void* at) {
  const auto* p = static_cast<const uint8_t*>(at);
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int16_t GetI16(const void* at) { return int16_t(GetU16(at)); }
inline int32_t GetI32(const void* at) { return int32_t(GetU32(at)); }
inline uint64_t GetU64(const void* at) {
  return uint64_t(GetU32(at)) | (uint64_t(GetU32(static_cast<const uint8_t*>(at) + 4)) << 32);
}
inline double GetDouble(const void* at) {
  uint64_t bits = GetU64(at);
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

inline void PutU16(void* at, uint16_t v) {
  auto* p = static_cast<uint8_t*>(at);
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutU32(void* at, uint32_t v) {
  auto* p = static_cast<uint8_t*>(at);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutI16(void* at, int16_t v) { PutU16(at, uint16_t(v)); }
inline void PutI32(void* at, int32_t v) { PutU32(at, uint32_t(v)); }
inline void PutU64(void* at, uint64_t v) {
  PutU32(at, uint32_t(v));
  PutU32(static_cast<uint8_t*>(at) + 4, uint32_t(v >> 32));
}
inline void PutDouble(void* at, double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  PutU64(at, bits);
}

}  // namespace nble

#endif
