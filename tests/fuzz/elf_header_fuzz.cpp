/*
** Fuzz target for the look at a plug-in's ELF headers before it is loaded:
** the input is the whole file. The check reads the file header, the program
** header table and the loadable segments' extents; none of it may read past
** the file, and a file it passes must at least hold the 64-byte file header.
*/
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/modules/elf_image.h"
#include "fuzz_file.h"

namespace {

constexpr size_t kElfHeaderBytes = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = nbfuzz::WriteInputFile("nb_elf_fuzz", data, size);
  if (nbplatform::ElfImageFits(path.c_str()) && size < kElfHeaderBytes) std::abort();
  return 0;
}
