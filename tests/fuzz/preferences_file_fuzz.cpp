/*
** Fuzz target for the readers of the preferences file's stored records:
** the first byte chooses the reader (even: the class cache image, odd: a
** named preference asked for version 0x00010002), the rest is the record.
** Neither may read outside the bytes; a named preference passed as sound
** must hold at least its two header words.
*/
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "om_plugins.h"
#include "om_preferences.h"

namespace {

constexpr UInt32 kAskedVersion = 0x00010002;
constexpr size_t kPreferenceHeader = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  /* A copy of exactly the record's length, so a read past it is caught. */
  std::vector<uint8_t> record(data + 1, data + size);
  const UInt32 length = UInt32(record.size());
  if ((data[0] & 1) == 0) {
    ClassCacheImageIsSound(record.data(), length);
  } else if (NamedPreferenceIsSound(record.data(), length, kAskedVersion) && length < kPreferenceHeader) {
    std::abort();
  }
  return 0;
}
