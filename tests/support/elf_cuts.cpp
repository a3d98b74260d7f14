/*
** Cut points for damaged shared objects, read from the object's own
** program headers (see elf_cuts.h).
*/
#include "support/elf_cuts.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace nbtest {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<size_t> DamagingCuts(const std::string& image) {
  Elf64_Ehdr header;
  if (image.size() < sizeof header) return {};
  std::memcpy(&header, image.data(), sizeof header);
  const size_t tableEnd = header.e_phoff + size_t(header.e_phnum) * sizeof(Elf64_Phdr);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || tableEnd > image.size()) return {};
  size_t loadEnd = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr p;
    std::memcpy(&p, image.data() + header.e_phoff + i * sizeof p, sizeof p);
    if (p.p_type == PT_LOAD) loadEnd = std::max<size_t>(loadEnd, p.p_offset + p.p_filesz);
  }
  if (loadEnd <= tableEnd || loadEnd > image.size()) return {};
  return {0, 4, sizeof header - 1, tableEnd - 1, (tableEnd + loadEnd) / 2, loadEnd - 1};
}

}  // namespace nbtest
