/*
** Resource files opened since a fixture began (see open_resource_files.h).
*/
#include "support/open_resource_files.h"

#include "platform/resources/resource_manager.h"

namespace nbtest {

std::set<SInt16> OpenResourceFiles() {
  std::set<SInt16> open;
  for (SInt32 refNum = 1; refNum <= 32767; ++refNum) {
    if (PlatformResFilePath(SInt16(refNum)) != nullptr) open.insert(SInt16(refNum));
  }
  return open;
}

void CloseResourceFilesOpenedSince(const std::set<SInt16>& before) {
  for (SInt16 refNum : OpenResourceFiles()) {
    if (before.count(refNum) == 0) CloseResFile(refNum);
  }
}

}  // namespace nbtest
