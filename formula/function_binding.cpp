/*
** The function libraries and the registration of their functions. The
** plug-in scan asks every library it loads whether it is a function
** library (the hook installed below); those that export ExplainSyntax are
** recorded in the function-library list until TUserFunction's class
** initialisation has made its objects. Libraries stay loaded for the
** program's life: function objects hold their handlers.
**
** Libraries are loaded by full path from inside the plug-in folder only.
** When the class cache spared the plug-in scan, no library was recorded;
** if the function cache is then refused too, the plug-in folder is scanned
** here for function libraries alone, so that the language does not come
** up empty.
*/
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formula/function_internal.h"
#include "function_library.h"
#include "layer_hooks.h"
#include "om_classes.h"
#include "om_plugins.h"
#include "om_streams.h"
#include "app_paths.h"
#include "platform/intl/intl_resources.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr char kCompanionExtension[] = ".rsr";
constexpr UInt32 kMaxSpellings = 4;

/* The function-library list. */
SInt16 gLibraryCount = 0;
Handle gLibraries = nullptr;  /* UserFunctionLibraryEntry[gLibraryCount] */
Handle gPaths = nullptr;      /* 260-byte full paths */

/* The continuation replacement, read at the first registration. */
bool gContinuationRead = false;
bool gHasContinuation = false;
unsigned char gContinuation[2] = {0, 0};

/* The plug-in folder with links resolved; empty when there is none. */
std::string PluginFolder() {
  std::string folder;
  char resolved[PATH_MAX];
  if (!PluginFolderPath(&folder) || ::realpath(folder.c_str(), resolved) == nullptr) return std::string();
  return resolved;
}

/* A file's full path with links resolved when it lies inside the folder. */
bool ResolveInside(const std::string& folder, const std::string& path, std::string* resolvedPath) {
  char resolved[PATH_MAX];
  if (folder.empty() || ::realpath(path.c_str(), resolved) == nullptr) return false;
  std::string r = resolved;
  if (r.size() <= folder.size() + 1 || r.compare(0, folder.size(), folder) != 0 || r[folder.size()] != '/') {
    return false;
  }
  *resolvedPath = r;
  return true;
}

/* The library's texts, when it has a companion resource file inside the
   folder; a library without one has none. */
void OpenCompanion(const std::string& folder, const std::string& libraryPath) {
  size_t dot = libraryPath.rfind('.');
  size_t slash = libraryPath.rfind('/');
  std::string companion = (dot != std::string::npos && slash != std::string::npos && dot > slash + 1)
                              ? libraryPath.substr(0, dot) + kCompanionExtension
                              : libraryPath + kCompanionExtension;
  std::string resolved;
  std::error_code error;
  if (!ResolveInside(folder, companion, &resolved) || !std::filesystem::is_regular_file(resolved, error)) return;
  if (PlatformResFileOfPath(resolved.c_str()) > 0) return;
  PlatformOpenResFilePath(resolved.c_str(), fsCurPerm);
}

/* For a function library found when the class cache spared the scan. */
void ScanForFunctionLibraries() {
  std::string folder;
  std::vector<std::string> names;
  if (!ListPluginFolder(&folder, &names)) return;
  for (const std::string& name : names) {
    std::string path;
    if (!ResolveInside(folder, folder + "/" + name, &path)) continue;
    auto module = win32::LoadLibraryA(path.c_str());
    if (module == nullptr) continue;
    OpenCompanion(folder, path);
    if (!RegisterUserFunctionLibrary(module)) win32::FreeLibrary(module);
  }
}

void ReadContinuation() {
  gContinuationRead = true;
  Str255 item;
  GetIndString(item, kContinuationStringList, kContinuationItem);
  gHasContinuation = item[0] == 2;
  if (gHasContinuation) std::memcpy(gContinuation, item + 1, 2);
}

/* The length-prefixed spelling: the continuation mark replaced when there
   is a replacement, cut at 255 characters. */
void MakeSpelling(const char* text, Str255 out) {
  UInt32 n = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0 && n < 255; ++p) {
    if (gHasContinuation && *p == kContinuationMark) {
      out[++n] = gContinuation[0];
      if (n < 255) out[++n] = gContinuation[1];
    } else {
      out[++n] = *p;
    }
  }
  out[0] = UInt8(n);
}

const UserFunctionLibraryEntry* LibraryEntries() {
  return gLibraries == nullptr ? nullptr : reinterpret_cast<const UserFunctionLibraryEntry*>(*gLibraries);
}

void RegisterLibraryFunctions(SInt16 library) {
  UserFunctionLibraryEntry lib = LibraryEntries()[library];
  auto module = static_cast<win32::HMODULE>(lib.module);
  SInt16 count = lib.table->count;
  for (SInt16 i = 0; i < count; ++i) {
    const SyntaxTableEntry& entry = lib.table->entries[i];
    auto handler = reinterpret_cast<UserFunctionHandler>(
        win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(entry.ordinal)));
    if (handler == nullptr) continue;
    UInt32 spellings = UInt32(std::clamp<SInt16>(entry.patternCount, 0, SInt16(kMaxSpellings)));
    for (UInt32 k = 0; k < spellings; ++k) {
      if (entry.patterns[k] == nullptr) continue;
      RegisterSpelling(entry.patterns[k], k != 0, handler, UInt16(library), entry.ordinal);
    }
  }
}

OMStatus SendCacheMessage(SInt32 code, ObjectID file) {
  FunctionCacheMessage m{};
  m.header.code = code;
  m.file = file;
  return OMSendMessageToClass(&m.header, kTUserFunctionClass);
}

bool InstallFormulaLibraryHooks() {
  const FormulaLayerHooks hooks = {CheckIntlResources};
  InstallFormulaLayerHooks(&hooks);
  const PluginScanHooks scan = {RegisterUserFunctionLibrary};
  InstallPluginScanHooks(&scan);
  return true;
}

const bool gFormulaLibraryHooksInstalled = InstallFormulaLibraryHooks();

}  // namespace

namespace nbformula {

void FunctionLibraryNames(UInt32* count, Handle* names) {
  *count = 0;
  *names = nullptr;
  if (gLibraryCount == 0) return;
  std::string folder = PluginFolder();
  Handle h = NewHandleClear(Size(gLibraryCount) * kStoredLibraryPathSize);
  if (h == nullptr) return;
  for (SInt16 i = 0; i < gLibraryCount; ++i) {
    const char* path = *gPaths + size_t(i) * kStoredLibraryPathSize;
    std::string full(path, strnlen(path, kStoredLibraryPathSize));
    std::string resolved;
    /* A library the cache cannot name relative to the folder could not be
       loaded again from it: no names, and the cache read refuses. */
    if (!ResolveInside(folder, full, &resolved)) {
      DisposeHandle(h);
      return;
    }
    std::string name = resolved.substr(folder.size() + 1);
    if (name.size() >= kStoredLibraryPathSize) {
      DisposeHandle(h);
      return;
    }
    std::memcpy(*h + size_t(i) * kStoredLibraryPathSize, name.c_str(), name.size() + 1);
  }
  *count = UInt32(gLibraryCount);
  *names = h;
}

void ForgetContinuationReplacement() { gContinuationRead = false; }

void ContinuationText(unsigned char text[256]) {
  Str255 item;
  GetIndString(item, kContinuationStringList, kContinuationItem);
  if (item[0] == 2) {
    std::memcpy(text, item, 3);
  } else {
    text[0] = 1;
    text[1] = kContinuationMark;
  }
}

}  // namespace nbformula

extern "C" {

bool RegisterUserFunctionLibrary(void* module) {
  auto m = static_cast<win32::HMODULE>(module);
  auto explain = reinterpret_cast<ExplainSyntaxProc>(win32::GetProcAddress(m, NB_EXPLAIN_SYNTAX));
  if (explain == nullptr) return false;
  const SyntaxTable* table = explain();
  if (table == nullptr) return false;
  char path[win32::MAX_PATH] = {};
  if (win32::GetModuleFileNameA(m, path, win32::MAX_PATH) == 0) return false;
  return AddFunctionLibrary(module, path, explain, table) != kFalse;
}

Boolean AddFunctionLibrary(void* module, const char* path, ExplainSyntaxProc explainSyntax, const SyntaxTable* table) {
  if (gLibraryCount == SHRT_MAX || path == nullptr || table == nullptr) return false;
  if (gLibraries == nullptr) gLibraries = NewHandle(0);
  if (gPaths == nullptr) gPaths = NewHandle(0);
  if (gLibraries == nullptr || gPaths == nullptr) return false;
  UserFunctionLibraryEntry entry{explainSyntax, module, table};
  char stored[kStoredLibraryPathSize] = {};
  std::strncpy(stored, path, kStoredLibraryPathSize - 1);
  if (PtrAndHand(&entry, gLibraries, sizeof entry) != noErr) return false;
  if (PtrAndHand(stored, gPaths, sizeof stored) != noErr) {
    SetHandleSize(gLibraries, Size(gLibraryCount) * Size(sizeof entry));
    return false;
  }
  ++gLibraryCount;
  return true;
}

void RegisterAllUserFunctions(void) {
  bool fromCache = SendCacheMessage(kOMUnflatten, PreferencesFileObject) == kOMDone;
  if (!fromCache) {
    if (gLibraryCount == 0) ScanForFunctionLibraries();
    for (SInt16 i = 0; i < gLibraryCount; ++i) RegisterLibraryFunctions(i);
  }
  FinishFunctionRegistration();
  if (!fromCache && PreferencesFileObject != 0) SendCacheMessage(kOMFlatten, PreferencesFileObject);
  DisposeFunctionLibraryList();
}

void RegisterSpelling(const char* spelling, Boolean alias, UserFunctionHandler entryPoint, UInt16 library,
                      UInt16 ordinal) {
  if (spelling == nullptr) return;
  if (!gContinuationRead) ReadContinuation();
  ObjectID function = OMNewObject(kTUserFunctionClass, 0);
  if (function == 0) return;
  Str255 text;
  MakeSpelling(spelling, text);
  RegisterSpellingMessage m{};
  m.header.target = function;
  m.header.code = kRegisterSpellingMessage;
  m.spelling = text;
  m.alias = alias != kFalse ? 1 : 0;
  m.entryPoint = entryPoint;
  m.library = library;
  m.ordinal = ordinal;
  OMSendMessage(&m.header);
}

OMStatus FinishFunctionRegistration(void) {
  ClassFunctionSetMessage m{};
  m.header.code = kSetClassFunctionSetMessage;
  OMStatus status = OMSendMessageToClass(&m.header, kTUserFunctionClass);
  if (status != kOMDone) return status;
  /* Without functions there is nothing to choose from: no set. */
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr || lib->entryCount == 0) return kOMDone;
  m.set = NewFunctionSetForClass(kTUserFunctionClass, AcceptAllFunctions);
  return OMSendMessageToClass(&m.header, kTUserFunctionClass);
}

OMStatus BindLibraryEntryPoints(UInt32 pathCount, Handle paths) {
  UserFunctionLibrary* lib = nbformula::FunctionLibrary();
  if (lib == nullptr) return kOMNotHandled;
  if (pathCount > 0 && (paths == nullptr || GetHandleSize(paths) < Size(pathCount * kStoredLibraryPathSize))) {
    return kOMNotHandled;
  }
  std::string folder = PluginFolder();
  for (UInt32 k = 0; k < pathCount; ++k) {
    const char* stored = *paths + size_t(k) * kStoredLibraryPathSize;
    std::string name(stored, strnlen(stored, kStoredLibraryPathSize));
    std::string path;
    if (name.empty() || name.find('/') != std::string::npos || !ResolveInside(folder, folder + "/" + name, &path)) {
      return kOMNotHandled;
    }
    auto module = win32::LoadLibraryA(path.c_str());
    if (module == nullptr) return kOMNotHandled;
    OpenCompanion(folder, path);
    auto* entries = reinterpret_cast<UserFunctionEntry*>(*lib->entries);
    for (UInt32 i = 0; i < lib->entryCount; ++i) {
      UserFunctionEntry& e = entries[i];
      if (e.object == 0 || e.library != k) continue;
      e.entryPoint = reinterpret_cast<UserFunctionHandler>(
          win32::GetProcAddress(module, win32::MAKEINTRESOURCEA(e.ordinal)));
      if (e.entryPoint == nullptr) return kOMNotHandled;
    }
  }
  return kOMDone;
}

void GetFunctionLibraryList(SInt16* count, Handle* entries) {
  *count = gLibraryCount;
  *entries = gLibraries;
}

void DisposeFunctionLibraryList(void) {
  if (gLibraries != nullptr) DisposeHandle(gLibraries);
  if (gPaths != nullptr) DisposeHandle(gPaths);
  gLibraries = nullptr;
  gPaths = nullptr;
  gLibraryCount = 0;
}

UInt8 AcceptAllFunctions(UInt16, UInt32, UInt32) { return 1; }

void GetIntlSeparators(UInt8* decimal, UInt8* listSeparator) {
  *decimal = '.';
  *listSeparator = ',';
  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  if (itl0 == nullptr || *itl0 == nullptr || GetHandleSize(itl0) < kItl0Size) return;
  *decimal = UInt8((*itl0)[kItl0DecimalPt]);
  *listSeparator = UInt8((*itl0)[kItl0ListSep]);
}

Boolean IntlResourcesPresent(void) {
  return GetIntlResource(kIntlNumberFormats) != nullptr && GetIntlResource(kIntlNames) != nullptr;
}

/* The function library's hooks know the same check by this name. */
Boolean CheckIntlResources(void) { return IntlResourcesPresent(); }

}  // extern "C"
