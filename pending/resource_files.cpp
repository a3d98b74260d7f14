/*
** Stand-in resource calls (see resource_files.h): no resource is found; the
** files asked for are remembered so tests can see which companion files
** would have been opened. Weak, so the real calls replace them.
*/
#include "pending/resource_files.h"

#include <string>
#include <vector>

namespace {
std::vector<std::string> gOpened;
constexpr SInt16 kNoFile = -1;
}  // namespace

extern "C" {

__attribute__((weak)) SInt16 OpenResFile(ConstStr255Param fileName) {
  gOpened.emplace_back(reinterpret_cast<const char*>(fileName + 1), fileName[0]);
  return kNoFile;
}

__attribute__((weak)) StringHandle GetString(SInt16) { return nullptr; }

}  // extern "C"

namespace win32 {
__attribute__((weak)) int LoadStringA(HINSTANCE__*, unsigned int, char* buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = 0;
  return 0;
}
}  // namespace win32

int PendingOpenedResourceFileCount(const char* path) {
  int n = 0;
  for (const auto& p : gOpened) n += p == path ? 1 : 0;
  return n;
}
