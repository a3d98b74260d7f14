/*
** Private temporary folders for tests (see temp_folder.h).
*/
#include "support/temp_folder.h"

#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <vector>

namespace nbtest {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) return;
  char resolved[PATH_MAX];
  path_ = ::realpath(name.data(), resolved) != nullptr ? resolved : name.data();
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace nbtest
