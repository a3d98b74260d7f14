/*
** Fuzz target for the profile's reader: the input is the whole profile
** file. Reading a few keys (present, absent, of several case forms) must
** stay inside the text, and a write must leave a file that reads back the
** value written.
*/
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files/profile.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = nbfuzz::WriteInputFile("nb_profile_fuzz", data, size);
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
