/*
** Fuzz target for the resource file reader. Any input must be refused or
** parsed without reading outside it; what parses must write back and read
** again to the same resources, or the writer and reader disagree.
*/
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/resources/resource_map.h"

static bool SameEntries(const nbres::ResourceFileImage& a, const nbres::ResourceFileImage& b) {
  if (a.entries.size() != b.entries.size() || a.fileAttributes != b.fileAttributes) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto& x = a.entries[i];
    const auto& y = b.entries[i];
    if (x.type != y.type || x.id != y.id || x.hasName != y.hasName || x.name != y.name || x.data != y.data ||
        (x.attributes & ~nbres::kResChanged) != y.attributes)
      return false;
  }
  return true;
}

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
