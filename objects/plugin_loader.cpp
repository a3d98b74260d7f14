/*
** Plug-in discovery and binding.
**
** The scan lists the plug-in folder itself (in name order, so class ids do
** not depend on the file system's order), resolves every "*.so" entry and
** loads it by that resolved full path only when it still lies inside the
** resolved folder: a link that leads out of the folder is refused like a
** library that does not load. The process's current folder is never
** changed. Each library's class table is read into the start-up list; the
** records are then registered parents first, so a plug-in class may derive
** from another plug-in class listed after it.
**
** A library's companion resource file is opened by its host path and, like
** the library, only when it lies inside the folder; one that is present
** but refused (a link out of the folder, a folder or FIFO in its place, a
** damaged map) counts as a library that did not load.
**
** A class registered from a cached list is bound at its first message:
** its library is loaded, its companion resource file opened, and every
** class of that library bound at once. A library that cannot be loaded
** leaves its classes unbound, so each later message tries again and
** answers 2 until it succeeds.
*/
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "objects/registry_internal.h"
#include "om_classes.h"
#include "foundation/layer_hooks.h"
#include "om_plugins.h"
#include "platform/dialogs/dialogs.h"
#include "app_paths.h"
#include "platform/resources/resource_manager.h"
#include "platform/modules/modules.h"
#include "platform/memory/memory.h"
#include "platform/text/pascal.h"
#include "plugin_interface.h"

namespace {

constexpr char kPluginExtension[] = ".so";
constexpr char kCompanionExtension[] = ".rsr";
constexpr char kOldTableFunction[] = "ExplainClassStructure";
constexpr char kWinTableFunction[] = "ExplainWinClassStructure";
/* The older table: u16 count, then records of code, inline name, parent
   code, version and ordinal. */
constexpr size_t kOldRecordSize = 270;
constexpr size_t kOldNameSize = 256;
constexpr size_t kOldParentAt = 4 + kOldNameSize;
constexpr size_t kOldVersionAt = kOldParentAt + 4;
constexpr size_t kOldOrdinalAt = kOldVersionAt + 4;
constexpr size_t kMaxStoredPath = 255;

constinit PluginScanHooks gScanHooks = {};

bool RegisterFunctionLibrary(void* module) {
  return gScanHooks.registerFunctionLibrary != nullptr && gScanHooks.registerFunctionLibrary(module);
}
/* The File Manager's fsCurPerm, as OpenResFile opens a file. */
constexpr SInt8 kCurrentPermission = 0;
constexpr UInt64 kUnixEpochAsFileTime = 116444736000000000ULL;
constexpr UInt64 kFileTimeTicksPerSecond = 10000000ULL;

typedef const void* (*TableProc)(void);

template <typename T>
T* Records(Handle h) {
  return reinterpret_cast<T*>(*h);
}

/* Appends a length-prefixed string to a list's name heap at an even offset,
   a zero byte after it, as the registry's heap is laid out. */
bool AppendListName(StartupClassList* list, const unsigned char* text, UInt32 length,
                    UInt32* offset) {
  if (length > 255) length = 255;
  UInt32 start = list->nameHeapSize + (list->nameHeapSize & 1);
  UInt32 end = start + length + 2;
  SetHandleSize(list->nameHeap, Size(end));
  if (MemError() != noErr) return false;
  auto* heap = reinterpret_cast<unsigned char*>(*list->nameHeap);
  if (start > list->nameHeapSize) heap[list->nameHeapSize] = 0;
  heap[start] = static_cast<unsigned char>(length);
  std::memcpy(heap + start + 1, text, length);
  heap[start + 1 + length] = 0;
  list->nameHeapSize = end;
  *offset = start;
  return true;
}

bool AppendListCString(StartupClassList* list, const std::string& text, UInt32* offset) {
  return AppendListName(list, reinterpret_cast<const unsigned char*>(text.data()),
                        UInt32(text.size()), offset);
}

const unsigned char* ListName(const StartupClassList* list, UInt32 offset) {
  if (offset == kPluginNoName || offset >= list->nameHeapSize) return nullptr;
  const auto* name = reinterpret_cast<const unsigned char*>(*list->nameHeap) + offset;
  return offset + 1 + name[0] <= list->nameHeapSize ? name : nullptr;
}

bool AppendRecord(Handle h, const void* record, size_t size) {
  return PtrAndHand(record, h, long(size)) == noErr;
}

std::string ModulePath(win32::HMODULE module) {
  char path[win32::MAX_PATH];
  win32::DWORD n = win32::GetModuleFileNameA(module, path, win32::MAX_PATH);
  return n == 0 ? std::string() : std::string(path, std::min<size_t>(n, win32::MAX_PATH - 1));
}

/* The companion resource file: the extension from the last '.' that is not
   the path's first character replaced by ".rsr", or ".rsr" appended. */
std::string MakeResourceCompanionName(const std::string& path) {
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  bool hasExtension = dot != std::string::npos && dot != 0 &&
                      (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + kCompanionExtension;
}

bool InsideFolder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

enum class Companion { kOpened, kAlreadyOpen, kAbsent, kRefused };

/* Opens the library's companion resource file by its host path: the folder
   names on disk are UTF-8, and a Pascal path would be read as Windows-1252
   and miss every folder with a non-ASCII name. A library without a
   companion is fine (it has no texts of its own); one that is there but is
   no regular file, leads out of `folder`, or does not open as a resource
   file is refused, and the caller treats the library as not loaded. lstat
   and stat come first so that a folder or a FIFO is never opened and read. */
Companion OpenCompanionResourceFile(const std::string& libraryPath, const std::string& folder,
                                    SInt16* refNum) {
  *refNum = -1;
  const std::string companion = MakeResourceCompanionName(libraryPath);
  struct stat info;
  if (::lstat(companion.c_str(), &info) != 0) {
    return errno == ENOENT ? Companion::kAbsent : Companion::kRefused;
  }
  char resolved[PATH_MAX];
  if (::realpath(companion.c_str(), resolved) == nullptr || !InsideFolder(resolved, folder) ||
      ::stat(resolved, &info) != 0 || !S_ISREG(info.st_mode)) {
    return Companion::kRefused;
  }
  *refNum = PlatformResFileOfPath(resolved);
  const bool wasOpen = *refNum > 0;
  *refNum = PlatformOpenResFilePath(resolved, kCurrentPermission);
  if (*refNum <= 0) return Companion::kRefused;
  return wasOpen ? Companion::kAlreadyOpen : Companion::kOpened;
}

/* The companion of a library already loaded, confined to the library's own
   folder; false when it is there but refused. */
bool OpenCompanionOfLoadedLibrary(const std::string& modulePath) {
  SInt16 refNum = -1;
  return OpenCompanionResourceFile(modulePath, FolderOf(modulePath), &refNum) != Companion::kRefused;
}

/* A class name from the library: its string table, else its 'STR '
   resource, else none. */
void ClassNameFromLibrary(win32::HMODULE module, const ClassTableEntry& entry, Str255 name) {
  name[0] = 0;
  if (entry.nameStringID != 0) {
    char text[256];
    int n = win32::LoadStringA(module, UInt16(entry.nameStringID), text, sizeof text);
    if (n > 0) {
      name[0] = static_cast<unsigned char>(std::min(n, 255));
      std::memcpy(name + 1, text, name[0]);
      return;
    }
  }
  /* Both ids 0 means the table names no string; 'STR ' 0 of some file in
     the resource chain must not lend the class its text. */
  if (entry.nameResourceID == 0) return;
  StringHandle h = GetString(entry.nameResourceID);
  if (h != nullptr && *h != nullptr) std::memcpy(name, *h, size_t((*h)[0]) + 1);
}

/* The library's path, once per library, in the list's name heap. */
bool LibraryPathOffset(StartupClassList* list, win32::HMODULE module, UInt32* offset) {
  for (UInt32 i = 0; i < list->classCount; ++i) {
    const PluginClassRecord& r = Records<PluginClassRecord>(list->classes)[i];
    if (r.kind == kOMDispatchPluginBound && r.module == module) {
      *offset = r.libraryPath;
      return true;
    }
  }
  std::string path = ModulePath(module);
  return !path.empty() && AppendListCString(list, path, offset);
}

bool AppendPluginRecord(StartupClassList* list, win32::HMODULE module, UInt32 pathOffset,
                        UInt32 code, const unsigned char* name, UInt32 parentCode, UInt32 version,
                        UInt16 ordinal) {
  PluginClassRecord record{};
  record.code = code;
  record.nameOffset = kPluginNoName;
  if (name != nullptr && name[0] > 0 && !AppendListName(list, name + 1, name[0], &record.nameOffset)) {
    return false;
  }
  record.parentCode = parentCode;
  record.version = version;
  record.flags = kPluginRecordInitializeAtStart;
  record.kind = kOMDispatchPluginBound;
  record.libraryPath = pathOffset;
  record.ordinal = ordinal;
  record.module = module;
  if (!AppendRecord(list->classes, &record, sizeof record)) return false;
  ++list->classCount;
  return true;
}

void NoteFailure(StartupClassList* list, const std::string& fileName) {
  ++list->loadFailures;
  size_t n = std::min<size_t>(fileName.size(), 255);
  list->lastFailedName[0] = static_cast<unsigned char>(n);
  std::memcpy(list->lastFailedName + 1, fileName.data(), n);
}

void ShowLoadFailures(const StartupClassList* list) {
  if (list->loadFailures == 0) return;
  Str255 text;
  GetIndString(text, kPluginStringList,
               list->loadFailures == 1 ? kPluginOneFailedItem : kPluginSeveralFailedItem);
  nbom::ReplacePlaceholder(text, '0', list->lastFailedName);
  static const unsigned char kNone[1] = {0};
  ParamText(text, kNone, kNone, kNone);
  nbhooks::CautionAlert(kPluginAlertID);
}

bool HasPluginExtension(const std::string& name) {
  size_t n = sizeof kPluginExtension - 1;
  return name.size() > n && name.compare(name.size() - n, n, kPluginExtension) == 0;
}

/* The class name a record registers with: the table's name, else its code
   in reading order, so every class can still be told apart in lists. */
void RecordName(const StartupClassList* list, const PluginClassRecord& record, Str255 name) {
  if (const unsigned char* stored = ListName(list, record.nameOffset)) {
    std::memcpy(name, stored, size_t(stored[0]) + 1);
    return;
  }
  name[0] = 4;
  for (int i = 0; i < 4; ++i) name[1 + i] = static_cast<unsigned char>(record.code >> (24 - 8 * i));
}

void EnterModule(OMRegistry* r, UInt32 pathOffset, void* module) {
  for (UInt32 i = 0; i < r->moduleCount; ++i) {
    if (nbom::ModuleAt(r, i)->pathOffset == pathOffset) {
      if (nbom::ModuleAt(r, i)->module == nullptr) nbom::ModuleAt(r, i)->module = module;
      return;
    }
  }
  OMModuleRecord record{pathOffset, module};
  if (AppendRecord(r->moduleTable, &record, sizeof record)) ++r->moduleCount;
}

/* The registry's copy of a library path, shared by all of its classes. */
bool RegistryPathOffset(OMRegistry* r, const unsigned char* path, UInt32* offset) {
  for (UInt32 i = 0; i < r->moduleCount; ++i) {
    const unsigned char* known = nbom::NameAt(r, nbom::ModuleAt(r, i)->pathOffset);
    if (known != nullptr && known[0] == path[0] && std::memcmp(known + 1, path + 1, path[0]) == 0) {
      *offset = nbom::ModuleAt(r, i)->pathOffset;
      return true;
    }
  }
  return nbom::AppendToNameHeap(r, path + 1, path[0], offset);
}

}  // namespace

extern "C" {

void InstallPluginScanHooks(const PluginScanHooks* hooks) {
  gScanHooks = hooks == nullptr ? PluginScanHooks{} : *hooks;
}

UInt32 ProgramCacheState = 0;

Boolean NewStartupClassList(StartupClassList* list) {
  *list = StartupClassList{};
  list->tag = kStartupClassListTag;
  list->nameHeap = NewHandle(0);
  list->folders = NewHandle(0);
  list->libraries = NewHandle(0);
  list->classes = NewHandle(0);
  if (list->nameHeap == nullptr || list->folders == nullptr || list->libraries == nullptr ||
      list->classes == nullptr) {
    DisposeStartupClassList(list);
    return false;
  }
  return true;
}

void DisposeStartupClassList(StartupClassList* list) {
  for (Handle* h : {&list->nameHeap, &list->folders, &list->libraries, &list->classes, &list->hash}) {
    if (*h != nullptr) DisposeHandle(*h);
    *h = nullptr;
  }
  list->classCount = 0;
  list->nameHeapSize = 0;
}

Boolean CopyBuiltInClassesToList(OMRegistry* registry, StartupClassList* list) {
  if (registry == nullptr) return false;
  SetHandleSize(list->nameHeap, Size(registry->nameHeapSize));
  if (MemError() != noErr) return false;
  std::memcpy(*list->nameHeap, *registry->nameHeap, registry->nameHeapSize);
  list->nameHeapSize = registry->nameHeapSize;
  for (ClassID c = 1; c <= registry->classCount; ++c) {
    const OMClassEntry& e = *nbom::ClassAt(registry, c);
    PluginClassRecord record{};
    record.code = e.code;
    record.nameOffset = e.nameOffset;
    record.parent = e.parent;
    record.version = e.version;
    record.flags = kPluginRecordInitializeAtStart;
    record.kind = kOMDispatchBuiltIn;
    record.dispatcher = e.dispatcher;
    if (!AppendRecord(list->classes, &record, sizeof record)) return false;
    ++list->classCount;
  }
  list->builtInCount = list->classCount;
  return true;
}

void ScanPluginFolder(StartupClassList* list) {
  std::string folder;
  if (!PluginFolderPath(&folder)) return;
  ScanPluginFolderPath(list, folder.c_str());
}

void ScanPluginFolderPath(StartupClassList* list, const char* folderPath) {
  std::string folder;
  std::vector<std::string> names;
  if (!ListPluginFolderPath(folderPath, &folder, &names)) return;

  UInt16 folderIndex = list->folderCount;
  std::vector<std::string> loadedPaths;
  for (const std::string& name : names) {
    char target[PATH_MAX];
    std::string full = folder + "/" + name;
    if (::realpath(full.c_str(), target) == nullptr || !InsideFolder(target, folder)) {
      NoteFailure(list, name);
      continue;
    }
    /* The registry keeps paths as length-prefixed strings; a longer path
       could only be kept cut, and a cut path names another file. */
    if (std::strlen(target) > kMaxStoredPath) {
      NoteFailure(list, name);
      continue;
    }
    /* Two links to one library would register its classes twice. */
    if (std::find(loadedPaths.begin(), loadedPaths.end(), target) != loadedPaths.end()) continue;
    win32::HMODULE module = win32::LoadLibraryA(target);
    if (module == nullptr) {
      NoteFailure(list, name);
      continue;
    }
    SInt16 companionRef = -1;
    Companion companion = OpenCompanionResourceFile(target, folder, &companionRef);
    if (companion == Companion::kRefused) {
      win32::FreeLibrary(module);
      NoteFailure(list, name);
      continue;
    }
    bool read = LoadWinClassTable(list, module) || LoadOldClassTable(list, module);
    bool functions = RegisterFunctionLibrary(module);
    if (!read && !functions) {
      win32::FreeLibrary(module);
      if (companion == Companion::kOpened) CloseResFile(companionRef);
      continue;
    }
    loadedPaths.push_back(target);
    PluginLibraryRecord library{};
    if (!AppendListCString(list, name, &library.fileNameOffset)) continue;
    GetFileLastWriteTime(target, &library.lastWriteTime);
    library.folderIndex = folderIndex;
    if (AppendRecord(list->libraries, &library, sizeof library)) ++list->libraryCount;
  }
  PluginFolderRecord record{};
  if (AppendListCString(list, folder, &record.pathOffset)) {
    record.fileCount = UInt32(names.size());
    if (AppendRecord(list->folders, &record, sizeof record)) ++list->folderCount;
  }
  ShowLoadFailures(list);
}

Boolean LoadWinClassTable(StartupClassList* list, void* moduleHandle) {
  auto module = static_cast<win32::HMODULE>(moduleHandle);
  auto proc = reinterpret_cast<ExplainWinClassStructureProc>(
      win32::GetProcAddress(module, kWinTableFunction));
  const ClassTable* table = proc == nullptr ? nullptr : proc();
  if (table == nullptr) return false;
  if (!OpenCompanionOfLoadedLibrary(ModulePath(module))) return false;
  UInt32 pathOffset = 0;
  if (!LibraryPathOffset(list, module, &pathOffset)) return false;
  for (UInt16 i = 0; i < table->count; ++i) {
    ClassTableEntry entry;
    std::memcpy(&entry, reinterpret_cast<const char*>(table->entries) + i * sizeof entry, sizeof entry);
    Str255 name;
    ClassNameFromLibrary(module, entry, name);
    if (!AppendPluginRecord(list, module, pathOffset, entry.classCode, name, entry.parentCode,
                            entry.version, entry.ordinal)) {
      return true;
    }
  }
  return true;
}

Boolean LoadOldClassTable(StartupClassList* list, void* moduleHandle) {
  auto module = static_cast<win32::HMODULE>(moduleHandle);
  auto proc = reinterpret_cast<TableProc>(win32::GetProcAddress(module, kOldTableFunction));
  const auto* table = static_cast<const unsigned char*>(proc == nullptr ? nullptr : proc());
  if (table == nullptr) return false;
  if (!OpenCompanionOfLoadedLibrary(ModulePath(module))) return false;
  UInt32 pathOffset = 0;
  if (!LibraryPathOffset(list, module, &pathOffset)) return false;
  UInt16 count = 0;
  std::memcpy(&count, table, 2);
  for (UInt16 i = 0; i < count; ++i) {
    const unsigned char* record = table + 2 + size_t(i) * kOldRecordSize;
    UInt32 code = 0, parentCode = 0, version = 0;
    UInt16 ordinal = 0;
    std::memcpy(&code, record, 4);
    std::memcpy(&parentCode, record + kOldParentAt, 4);
    std::memcpy(&version, record + kOldVersionAt, 4);
    std::memcpy(&ordinal, record + kOldOrdinalAt, 2);
    const unsigned char* inlineName = record + 4;
    size_t length = strnlen(reinterpret_cast<const char*>(inlineName), kOldNameSize - 1);
    Str255 name;
    name[0] = static_cast<unsigned char>(std::min<size_t>(length, 255));
    std::memcpy(name + 1, inlineName, name[0]);
    if (!AppendPluginRecord(list, module, pathOffset, code, name, parentCode, version, ordinal)) {
      return true;
    }
  }
  return true;
}

void AddClassRecordsParentsFirst(OMRegistry* registry, StartupClassList* list) {
  if (registry == nullptr) return;
  std::vector<UInt32> pending;
  for (UInt32 i = list->builtInCount; i < list->classCount; ++i) pending.push_back(i);
  std::vector<PluginClassRecord> added;
  while (!pending.empty()) {
    bool addedThisPass = false;
    for (size_t k = pending.size(); k-- > 0;) {
      PluginClassRecord record = Records<PluginClassRecord>(list->classes)[pending[k]];
      ClassID parent = record.parentCode == kPluginParentRoot ? kTObjectClass
                                                              : OMLookupClassName(record.parentCode);
      if (parent == 0 && !(k == 0 && !addedThisPass)) continue;
      pending.erase(pending.begin() + long(k));
      addedThisPass = true;
      auto module = static_cast<win32::HMODULE>(record.module);
      auto dispatcher = reinterpret_cast<OMDispatcher>(
          win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(record.ordinal)));
      Str255 name;
      RecordName(list, record, name);
      ClassID c = OMAddClass(registry, dispatcher, parent, record.code, name);
      /* A class the registry refused has no id, so it leaves the list:
         record i must keep describing class i. */
      if (c == 0) continue;
      OMClassEntry* e = nbom::ClassAt(registry, c);
      e->kind = kOMDispatchPluginBound;
      e->flags = record.flags;
      e->version = UInt16(record.version);
      e->ordinal = record.ordinal;
      /* The class has its id whatever happens to its path below, so its
         record joins the added order to keep record i on class i. */
      record.parent = parent;
      added.push_back(record);
      const unsigned char* path = ListName(list, record.libraryPath);
      UInt32 pathOffset = 0;
      if (path == nullptr || !RegistryPathOffset(registry, path, &pathOffset)) continue;
      nbom::ClassAt(registry, c)->libraryPath = pathOffset;
      EnterModule(registry, pathOffset, module);
    }
  }
  SetHandleSize(list->classes, Size((list->builtInCount + added.size()) * sizeof(PluginClassRecord)));
  if (MemError() != noErr) return;
  std::copy(added.begin(), added.end(), Records<PluginClassRecord>(list->classes) + list->builtInCount);
  list->classCount = list->builtInCount + UInt32(added.size());
}

OMDispatcher BindPluginLibrary(OMRegistry* r, UInt32 pathOffset, UInt16 ordinal) {
  if (r == nullptr) return nullptr;
  const unsigned char* stored = nbom::NameAt(r, pathOffset);
  if (stored == nullptr) return nullptr;
  std::string path(reinterpret_cast<const char*>(stored + 1), stored[0]);
  win32::HMODULE module = win32::LoadLibraryA(path.c_str());
  if (module == nullptr) return nullptr;
  /* A refused companion leaves the library unbound, like one that did not
     load, so the next message tries again. */
  if (!OpenCompanionOfLoadedLibrary(ModulePath(module))) {
    win32::FreeLibrary(module);
    return nullptr;
  }
  for (ClassID c = 1; c <= r->classCount; ++c) {
    OMClassEntry* e = nbom::ClassAt(r, c);
    if (e->kind != kOMDispatchPluginUnloaded || e->libraryPath != pathOffset) continue;
    e->dispatcher = reinterpret_cast<OMDispatcher>(
        win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(e->ordinal)));
    e->kind = kOMDispatchPluginBound;
  }
  bool recorded = false;
  for (UInt32 i = 0; i < r->moduleCount; ++i) {
    OMModuleRecord* m = nbom::ModuleAt(r, i);
    if (m->pathOffset != pathOffset) continue;
    m->module = module;
    recorded = true;
  }
  if (!recorded) {
    OMModuleRecord record{pathOffset, module};
    if (AppendRecord(r->moduleTable, &record, sizeof record)) ++r->moduleCount;
  }
  return reinterpret_cast<OMDispatcher>(
      win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(ordinal)));
}

void FreePluginLibraries(OMRegistry* r) {
  if (r == nullptr || r->moduleTable == nullptr) return;
  for (UInt32 i = 0; i < r->moduleCount; ++i) {
    OMModuleRecord* m = nbom::ModuleAt(r, i);
    if (m->module != nullptr) win32::FreeLibrary(static_cast<win32::HMODULE>(m->module));
    m->module = nullptr;
  }
}

ClassID OMAddUnloadedPluginClass(OMRegistry* registry, const char* libraryPath, UInt16 ordinal,
                                 ClassID parent, UInt32 code, ConstStr255Param name) {
  if (registry == nullptr || libraryPath == nullptr) return 0;
  size_t n = std::strlen(libraryPath);
  if (n > kMaxStoredPath) return 0;
  Str255 path;
  CopyCStringToPascal(libraryPath, path);
  UInt32 pathOffset = 0;
  if (!RegistryPathOffset(registry, path, &pathOffset)) return 0;
  /* The registry refuses a nil dispatcher; the entry's kind says the real
     one comes from the library, so the placeholder is never called. */
  ClassID c = OMAddClass(registry, reinterpret_cast<OMDispatcher>(&OMInheritMessage), parent, code, name);
  if (c == 0) return 0;
  OMClassEntry* e = nbom::ClassAt(registry, c);
  e->kind = kOMDispatchPluginUnloaded;
  e->dispatcher = nullptr;
  e->libraryPath = pathOffset;
  e->ordinal = ordinal;
  EnterModule(registry, pathOffset, nullptr);
  return c;
}

Boolean GetFileLastWriteTime(const char* path, UInt64* time) {
  *time = 0;
  struct stat info;
  if (path == nullptr || ::stat(path, &info) != 0) return false;
  *time = kUnixEpochAsFileTime + UInt64(info.st_mtim.tv_sec) * kFileTimeTicksPerSecond +
          UInt64(info.st_mtim.tv_nsec) / 100;
  return true;
}

}  // extern "C"

namespace {

/* The last listing, and what the folder was when it was made: a folder
   whose entries change gets a new modification or status-change time.
   Those times move in clock ticks, so a folder changed within a moment of
   its listing could change again unseen: such a listing is not read again
   (kSettledSeconds). */
constexpr time_t kSettledSeconds = 2;

struct FolderListing {
  std::string folder;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {}, changed = {};
  std::vector<std::string> names;
  bool settled = false;
};
std::mutex gListingLock;
FolderListing gListing;
bool gListed = false;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool ListPluginFolderPath(const char* folderPath, std::string* folder, std::vector<std::string>* names) {
  char resolved[PATH_MAX];
  struct stat st;
  if (folderPath == nullptr || ::realpath(folderPath, resolved) == nullptr || ::stat(resolved, &st) != 0) {
    return false;
  }
  std::lock_guard<std::mutex> lock(gListingLock);
  if (!gListed || !gListing.settled || gListing.folder != resolved || gListing.device != st.st_dev || gListing.inode != st.st_ino ||
      !SameTime(gListing.modified, st.st_mtim) || !SameTime(gListing.changed, st.st_ctim)) {
    FolderListing made;
    made.folder = resolved;
    made.device = st.st_dev;
    made.inode = st.st_ino;
    made.modified = st.st_mtim;
    made.changed = st.st_ctim;
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    made.settled = now.tv_sec - std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) >= kSettledSeconds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(made.folder, error)) {
      std::string name = entry.path().filename().string();
      if (HasPluginExtension(name)) made.names.push_back(name);
    }
    if (error) return false;
    std::sort(made.names.begin(), made.names.end());
    gListing = std::move(made);
    gListed = true;
  }
  *folder = gListing.folder;
  *names = gListing.names;
  return true;
}

bool ListPluginFolder(std::string* folder, std::vector<std::string>* names) {
  std::string configured;
  if (!PluginFolderPath(&configured)) return false;
  return ListPluginFolderPath(configured.c_str(), folder, names);
}
