/*
** Fuzz target for the reading of stored colour tables (the palette menu and
** the palette lookup): any bytes, in a buffer of exactly their size. Every
** entry the reader admits is read, so an entry past the end is caught, and
** the admitted entries must fit the bytes.
*/
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/quickdraw/qd_records.h"
#include "dialogs/custom_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  const SInt32 entries = StoredColorTableEntries(copy.get(), size);
  if (entries < 0 || (entries > 0 && offsetof(ColorTable, ctTable) + size_t(entries) * sizeof(ColorSpec) > size)) {
    std::abort();
  }
  UInt32 sum = 0;
  for (SInt32 i = 0; i < entries; ++i) {
    ColorSpec spec;
    std::memcpy(&spec, copy.get() + offsetof(ColorTable, ctTable) + size_t(i) * sizeof(ColorSpec), sizeof spec);
    sum += spec.rgb.red;
  }
  return sum == 0xFFFFFFFFu ? 1 : 0;
}
