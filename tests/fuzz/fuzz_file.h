/*
** The scratch file the targets whose readers take a path write each input
** to: one private file per process (made with mkstemp under $TMPDIR),
** rewritten for every input, so a run leaves no trail of files behind.
*/
#ifndef NB_TESTS_FUZZ_FUZZ_FILE_H
#define NB_TESTS_FUZZ_FUZZ_FILE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace nbfuzz {

/* Writes the input to this process's scratch file, named after `stem` when
   it is first made, and answers the file's path. */
inline const std::string& WriteInputFile(const char* stem, const uint8_t* data, size_t size) {
  static const std::string path = [stem] {
    const char* folder = std::getenv("TMPDIR");
    std::string p = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") + "/" + stem + "_XXXXXX";
    const int fd = mkstemp(p.data());
    if (fd < 0) std::abort();
    close(fd);
    return p;
  }();
  /* Gone when the process ends normally, so a run leaves nothing behind. */
  static const struct Remover {
    ~Remover() { std::remove(path.c_str()); }
  } remover;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace nbfuzz

#endif
