/*
** Fuzz target for the look at a plug-in's ELF headers before it is loaded:
** the input is the whole file. The check reads the file header, the program
** header table and the loadable segments' extents; none of it may read past
** the file, and a file it passes must at least hold the 64-byte file header.
*/
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/modules/elf_image.h"

namespace {

constexpr size_t kElfHeaderBytes = 64;

/* One file per process, rewritten for every input. */
const std::string& ImagePath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string p = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") + "/nb_elf_fuzz_XXXXXX";
    const int fd = mkstemp(p.data());
    if (fd < 0) std::abort();
    close(fd);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ImagePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  if (nbplatform::ElfImageFits(path.c_str()) && size < kElfHeaderBytes) std::abort();
  return 0;
}
