/*
** Fuzz target for the profile's reader: the input is the whole profile
** file. Reading a few keys (present, absent, of several case forms) must
** stay inside the text, and a write must leave a file that reads back the
** value written.
*/
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/profile.h"

namespace {

/* One file per process, rewritten for every input. */
const std::string& ProfilePath() {
  static const std::string path = [] {
    const char* folder = std::getenv("TMPDIR");
    std::string p = std::string(folder != nullptr && folder[0] != 0 ? folder : "/tmp") + "/nb_profile_fuzz_XXXXXX";
    const int fd = mkstemp(p.data());
    if (fd < 0) std::abort();
    close(fd);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ProfilePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  PlatformSetProfilePath(path);
  win32::GetProfileInt("Numbrook", "Windows", -1);
  win32::GetProfileInt("numbrook", "WINDOWS", -1);
  win32::GetProfileInt("", "", -1);
  win32::GetProfileInt("Absent", "Key", -1);
  if (win32::WriteProfileInt("Numbrook", "Fuzzed", 417) != 0 &&
      win32::GetProfileInt("Numbrook", "Fuzzed", -1) != 417) {
    std::abort();
  }
  PlatformSetProfilePath("");
  return 0;
}
