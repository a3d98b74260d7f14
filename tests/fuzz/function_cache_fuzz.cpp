/*
** Fuzz target for the layout checks of the function table's cache and of a
** function set's cache: any bytes, in a buffer of exactly their size, so a
** check that reads past the end is caught. An image the function-table
** check admits has every entry's spelling inside its pool, which is read
** here.
*/
#include <cstdlib>
#include <cstring>
#include <memory>

#include "function_library.h"
#include "platform/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  const bool functions = FunctionCacheImageIsSound(copy.get(), UInt32(size)) != 0;
  UInt32 sum = FunctionSetCacheImageIsSound(copy.get(), UInt32(size)) != 0 ? 1 : 0;
  if (!functions) return 0;
  const UInt32 entries = nble::GetU32(copy.get() + 26), entryAt = nble::GetU32(copy.get() + 30);
  const UInt32 poolSize = nble::GetU32(copy.get() + 34), poolAt = nble::GetU32(copy.get() + 38);
  for (UInt32 i = 0; i < entries; ++i) {
    const uint8_t* entry = copy.get() + entryAt + size_t(i) * 32;
    if (nble::GetU32(entry + 20) == 0) continue;
    const UInt32 spelling = nble::GetU32(entry + 16);
    if (spelling >= poolSize) std::abort();
    const uint8_t* text = copy.get() + poolAt + spelling;
    if (spelling + 1u + text[0] > poolSize) std::abort();
    for (UInt32 k = 1; k <= text[0]; ++k) sum += text[k];
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
