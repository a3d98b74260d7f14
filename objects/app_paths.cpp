/*
** Application paths: the program's folder is the folder of the core
** library, and its plug-in folder the folder "Plug-ins" inside it, as the
** build and an installed copy lay them out.
*/
#include "app_paths.h"

#include <dlfcn.h>

#include <cstring>

#include "platform/text/pascal.h"

namespace {
constexpr char kPluginFolderName[] = "Plug-ins";
constexpr char kResourceFileName[] = "Numbrook.RSR";
std::string& OverrideFolder() {
  static std::string folder;
  return folder;
}
}  // namespace

void SetPluginFolderPath(const std::string& path) { OverrideFolder() = path; }

bool PluginFolderPath(std::string* path) {
  if (!OverrideFolder().empty()) {
    *path = OverrideFolder();
    return true;
  }
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&PluginFolderPath), &info) == 0 ||
      info.dli_fname == nullptr) {
    return false;
  }
  std::string library = info.dli_fname;
  size_t slash = library.rfind('/');
  if (slash == std::string::npos) return false;
  *path = library.substr(0, slash + 1) + kPluginFolderName;
  return true;
}

void ApplicationResourceName(Str255 name) {
  CopyCStringToPascal(kResourceFileName, name);
}
