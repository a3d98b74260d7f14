/*
** Module records and their lookups.
**
** Every loaded module has one record, keyed by its resolved path, and the
** HMODULE the caller holds is the record's address. Handles are checked
** against the live records before use, so a handle that was freed or never
** loaded answers failure instead of being read through.
**
** The path is resolved before anything is opened and the dynamic linker is
** handed the resolved path, so the file checked is the file loaded. A
** shared object's ELF headers are checked before dlopen (elf_image.h): a
** file cut short would otherwise be mapped past its end and crash the
** process at the first touch.
*/
#include "platform/modules/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/modules/elf_image.h"
#include "platform/modules/ordinal_exports.h"

namespace {

struct ModuleRecord {
  nbplatform::ModuleKind kind;
  std::string path;
  std::string resourcePath;
  void* dl;       /* nil for a data module */
  int references;
};

std::vector<std::unique_ptr<ModuleRecord>> gModules;

const char kCompanionExtension[] = ".rsr";
const char kSharedObjectExtension[] = ".so";

ModuleRecord* RecordOf(win32::HMODULE module) {
  for (auto& record : gModules) {
    if (reinterpret_cast<win32::HMODULE>(record.get()) == module) return record.get();
  }
  return nullptr;
}

ModuleRecord* RecordByPath(const std::string& path) {
  for (auto& record : gModules) {
    if (record->path == path) return record.get();
  }
  return nullptr;
}

bool EndsWith(const std::string& text, const char* suffix, bool ignoreCase) {
  size_t n = std::strlen(suffix);
  if (text.size() < n) return false;
  const char* tail = text.c_str() + text.size() - n;
  return ignoreCase ? strncasecmp(tail, suffix, n) == 0 : std::strncmp(tail, suffix, n) == 0;
}

/* Where the file name's extension begins: its last '.', unless that is the
   name's first character; npos when it has none. */
size_t ExtensionStart(const std::string& path) {
  size_t nameStart = path.rfind('/');
  nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
  return dot;
}

std::string WithExtension(const std::string& path, const char* extension) {
  size_t dot = ExtensionStart(path);
  return (dot == std::string::npos ? path : path.substr(0, dot)) + extension;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

/* The program builds its paths in Windows form; both separators count. */
std::string WithForwardSlashes(const char* path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

bool ResolvePath(const std::string& path, std::string* resolved) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  *resolved = buffer;
  return true;
}

/*
** dlsym searches the module's dependencies too (the core library first of
** all); a symbol counts only when it is defined in the module itself.
*/
void* OwnSymbol(void* dl, const char* name) {
  void* symbol = ::dlsym(dl, name);
  if (symbol == nullptr) return nullptr;
  struct link_map* moduleMap = nullptr;
  if (::dlinfo(dl, RTLD_DI_LINKMAP, &moduleMap) != 0 || moduleMap == nullptr) return nullptr;
  Dl_info info;
  struct link_map* symbolMap = nullptr;
  if (::dladdr1(symbol, &info, reinterpret_cast<void**>(&symbolMap), RTLD_DL_LINKMAP) == 0) {
    return nullptr;
  }
  return symbolMap == moduleMap ? symbol : nullptr;
}

}  // namespace

namespace win32 {

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) return nullptr;
  std::string requested = WithForwardSlashes(fileName);
  if (requested.empty() || requested[0] != '/') return nullptr;

  if (EndsWith(requested, ".dll", true) && !PathExists(requested)) {
    requested = WithExtension(requested, kCompanionExtension);
  }
  std::string path;
  if (!ResolvePath(requested, &path) || !IsRegularFile(path)) return nullptr;

  if (ModuleRecord* loaded = RecordByPath(path)) {
    ++loaded->references;
    return reinterpret_cast<HMODULE>(loaded);
  }

  auto record = std::make_unique<ModuleRecord>();
  record->path = path;
  record->references = 1;
  record->dl = nullptr;
  if (EndsWith(path, kSharedObjectExtension, false)) {
    record->kind = nbplatform::ModuleKind::kSharedObject;
    record->resourcePath = WithExtension(path, kCompanionExtension);
    if (!nbplatform::ElfImageFits(path.c_str())) return nullptr;
    record->dl = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (record->dl == nullptr) return nullptr;
  } else {
    record->kind = nbplatform::ModuleKind::kData;
    record->resourcePath = path;
  }
  gModules.push_back(std::move(record));
  return reinterpret_cast<HMODULE>(gModules.back().get());
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  ModuleRecord* record = RecordOf(module);
  if (record == nullptr || record->dl == nullptr || procName == nullptr) return nullptr;
  if (IS_INTRESOURCE(procName)) {
    auto lookup = reinterpret_cast<PluginOrdinalLookup>(
        OwnSymbol(record->dl, NB_PLUGIN_ORDINAL_LOOKUP));
    if (lookup == nullptr) return nullptr;
    return lookup(static_cast<uint16_t>(reinterpret_cast<uintptr_t>(procName)));
  }
  return OwnSymbol(record->dl, procName);
}

BOOL FreeLibrary(HMODULE module) {
  ModuleRecord* record = RecordOf(module);
  if (record == nullptr) return 0;
  if (--record->references > 0) return 1;
  BOOL closed = record->dl == nullptr || ::dlclose(record->dl) == 0 ? 1 : 0;
  for (auto it = gModules.begin(); it != gModules.end(); ++it) {
    if (it->get() == record) {
      gModules.erase(it);
      break;
    }
  }
  return closed;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  ModuleRecord* record = RecordOf(module);
  if (record == nullptr || fileName == nullptr || size == 0) return 0;
  const std::string& path = record->path;
  if (path.size() < size) {
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return DWORD(path.size());
  }
  std::memcpy(fileName, path.data(), size - 1);
  fileName[size - 1] = '\0';
  return size;
}

}  // namespace win32

namespace nbplatform {

bool GetModuleFacts(win32::HMODULE module, ModuleFacts* facts) {
  ModuleRecord* record = RecordOf(module);
  if (record == nullptr || facts == nullptr) return false;
  facts->kind = record->kind;
  facts->path = record->path;
  facts->resourcePath = record->resourcePath;
  return true;
}

}  // namespace nbplatform
