/*
** Fuzz target for the resource file reader. Any input must be refused or
** parsed without reading outside it; what parses must write back, read
** again and write the same bytes a second time, or the writer and reader
** disagree.
*/
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/resources/resource_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nbres::ResourceFileImage image;
  if (nbres::ReadResourceFile({data, size}, &image) != noErr) return 0;
  std::vector<uint8_t> written;
  if (nbres::WriteResourceFile(image, &written) != noErr) return 0;
  nbres::ResourceFileImage again;
  if (nbres::ReadResourceFile(written, &again) != noErr) std::abort();
  /* Types regroup on writing, so compare after the same regrouping. */
  std::vector<uint8_t> rewritten;
  if (nbres::WriteResourceFile(again, &rewritten) != noErr || rewritten != written) std::abort();
  return 0;
}
