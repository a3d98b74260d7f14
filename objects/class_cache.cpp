/*
** The class cache: the class list of the last full installation, kept as
** resource 'XCls' 0 of the preferences file, so that a start whose plug-in
** libraries have not changed neither loads every library nor sends the
** class-initialise message to classes that keep no class data.
**
** Layout (little-endian, the processor's order): a 70-byte header, then the
** name heap, the folder table (18-byte records), the library table (18),
** the class records (36) and the class-code hash (u32 class ids), each at
** an even offset, the whole 80 bytes longer than the blocks. The reader
** insists on exactly that layout and checks every count, offset and name
** against the bytes before it uses them.
**
** The cache never holds a code address. A built-in class is bound again
** through the static class table by its id (its dispatcher field is 0); a
** plug-in class names its library by file name inside the plug-in folder,
** and the class is registered unloaded, to be bound at its first message.
** A cache is used only when it was written by this very build (a build
** identity in the header's reserved field), for this program resource file
** (the application stamp), and while the plug-in folder holds exactly the
** libraries it lists, unchanged, each a plain file inside the folder once
** links are resolved. Anything else removes it and the caller scans, so a
** cache can never make the program load or call what a scan would not.
*/
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "foundation/numeric_helpers.h"
#include "objects/registry_internal.h"
#include "om_classes.h"
#include "om_plugins.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "app_paths.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"

namespace {

constexpr ResType kCacheType = 'XCls';
constexpr SInt16 kCacheID = 0;

/* Header fields. */
constexpr size_t kTagAt = 0;
constexpr size_t kChecksumAt = 4;
constexpr size_t kStampAt = 8;
constexpr size_t kVirtualMemoryAt = 12;
constexpr size_t kHeapSizeAt = 16;
constexpr size_t kFolderCountAt = 20;
constexpr size_t kLibraryCountAt = 22;
constexpr size_t kClassCountAt = 24;
constexpr size_t kHashSizeAt = 32;
constexpr size_t kBuildIdentityAt = 34;
constexpr size_t kBuiltInCountAt = 38;
constexpr size_t kHeapAt = 42;
constexpr size_t kFoldersAt = 46;
constexpr size_t kLibrariesAt = 50;
constexpr size_t kClassesAt = 54;
constexpr size_t kHashAt = 66;
constexpr size_t kHeaderSize = 70;
constexpr size_t kTrailingBytes = 80;

constexpr size_t kFolderRecordSize = 18;
constexpr size_t kFolderFileCountAt = 14;
constexpr size_t kLibraryRecordSize = 18;
constexpr size_t kLibraryTimeAt = 4;
constexpr size_t kLibraryFolderAt = 12;
constexpr size_t kClassRecordSize = 36;
constexpr size_t kClassNameAt = 4;
constexpr size_t kClassParentAt = 8;
constexpr size_t kClassParentCodeAt = 12;
constexpr size_t kClassVersionAt = 16;
constexpr size_t kClassFlagsAt = 20;
constexpr size_t kClassKindAt = 22;
constexpr size_t kClassDispatcherAt = 26;
constexpr size_t kClassOrdinalAt = 30;
constexpr size_t kClassModuleAt = 32;
constexpr size_t kHashEntrySize = 4;

constexpr UInt32 kNoVirtualMemoryAnswer = 0xFFFFFFFF;
constexpr UInt32 kFnvOffset = 2166136261u;
constexpr UInt32 kFnvPrime = 16777619u;

struct CachedClass {
  UInt32 code;
  UInt32 nameOffset;
  ClassID parent;
  UInt32 version;
  UInt16 flags;
  UInt32 kind;
  UInt32 library;   /* plug-ins: index of the library record */
  UInt16 ordinal;
};

struct CachedLibrary {
  std::string name;
  UInt64 lastWriteTime;
};

struct CacheImage {
  UInt32 stamp = 0;
  UInt32 virtualMemory = 0;
  UInt32 buildIdentity = 0;
  UInt32 builtInCount = 0;
  std::span<const uint8_t> heap;
  std::vector<std::string> folders;
  std::vector<UInt32> folderFileCounts;
  std::vector<CachedLibrary> libraries;
  std::vector<CachedClass> classes;
};

/* --- Stored names --- */

/* The length-prefixed name at a heap offset, or false when it does not lie
   wholly inside the heap. */
bool HeapName(std::span<const uint8_t> heap, UInt32 offset, std::string* name) {
  if (offset >= heap.size()) return false;
  const size_t length = heap[offset];
  if (size_t(offset) + 1 + length > heap.size()) return false;
  name->assign(reinterpret_cast<const char*>(heap.data()) + offset + 1, length);
  return true;
}

/* A library is named by a plain file name in the plug-in folder. */
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void AppendHeapName(std::vector<uint8_t>* heap, const std::string& text, UInt32* offset) {
  if ((heap->size() & 1) != 0) heap->push_back(0);
  *offset = UInt32(heap->size());
  heap->push_back(uint8_t(text.size()));
  heap->insert(heap->end(), text.begin(), text.end());
  heap->push_back(0);
}

/* --- Reading --- */

bool ReadHeader(std::span<const uint8_t> b, CacheImage* image, size_t* offsets, UInt32* counts) {
  if (b.size() < kHeaderSize + kTrailingBytes) return false;
  if (nble::ReadU32(b, kTagAt) != kStartupClassListTag) return false;
  UInt32 sum = ComputeCheckSum(SInt32(kChecksumAt), b.data()) +
               ComputeCheckSum(SInt32(b.size() - kStampAt), b.data() + kStampAt);
  if (nble::ReadU32(b, kChecksumAt) != sum) return false;
  image->stamp = nble::ReadU32(b, kStampAt);
  image->virtualMemory = nble::ReadU32(b, kVirtualMemoryAt);
  image->buildIdentity = nble::ReadU32(b, kBuildIdentityAt);
  image->builtInCount = nble::ReadU32(b, kBuiltInCountAt);
  const SInt16 hashSize = nble::ReadI16(b, kHashSizeAt);
  if (hashSize < 0) return false;
  counts[0] = nble::ReadU32(b, kHeapSizeAt);
  counts[1] = nble::ReadU16(b, kFolderCountAt);
  counts[2] = nble::ReadU16(b, kLibraryCountAt);
  counts[3] = nble::ReadU32(b, kClassCountAt);
  counts[4] = UInt32(hashSize);
  const size_t at[5] = {kHeapAt, kFoldersAt, kLibrariesAt, kClassesAt, kHashAt};
  const UInt64 widths[5] = {1, kFolderRecordSize, kLibraryRecordSize, kClassRecordSize, kHashEntrySize};
  /* The blocks follow the header in order, each at an even offset, and the
     resource is the blocks plus the header's 80 bytes of slack. */
  UInt64 next = kHeaderSize;
  UInt64 total = 0;
  for (int i = 0; i < 5; ++i) {
    next += next & 1;
    if (nble::ReadU32(b, at[i]) != next) return false;
    offsets[i] = size_t(next);
    const UInt64 length = widths[i] * counts[i];
    next += length;
    total += length;
    if (next > b.size()) return false;
  }
  return total + kTrailingBytes == b.size();
}

bool ReadFolders(std::span<const uint8_t> b, size_t at, UInt32 count, CacheImage* image) {
  for (UInt32 i = 0; i < count; ++i) {
    const size_t r = at + size_t(i) * kFolderRecordSize;
    std::string path;
    if (!HeapName(image->heap, nble::ReadU32(b, r), &path) || path.empty()) return false;
    image->folders.push_back(path);
    image->folderFileCounts.push_back(nble::ReadU32(b, r + kFolderFileCountAt));
  }
  return true;
}

bool ReadLibraries(std::span<const uint8_t> b, size_t at, UInt32 count, CacheImage* image) {
  for (UInt32 i = 0; i < count; ++i) {
    const size_t r = at + size_t(i) * kLibraryRecordSize;
    CachedLibrary library;
    if (!HeapName(image->heap, nble::ReadU32(b, r), &library.name) || !PlainFileName(library.name)) {
      return false;
    }
    if (nble::ReadU16(b, r + kLibraryFolderAt) >= image->folders.size()) return false;
    library.lastWriteTime = UInt64(nble::ReadU32(b, r + kLibraryTimeAt)) |
                            UInt64(nble::ReadU32(b, r + kLibraryTimeAt + 4)) << 32;
    image->libraries.push_back(library);
  }
  return true;
}

/* The library record whose name a plug-in class's dispatcher field names. */
bool LibraryOfClass(const CacheImage& image, UInt32 offset, UInt32* index) {
  std::string name;
  if (!HeapName(image.heap, offset, &name)) return false;
  for (UInt32 i = 0; i < image.libraries.size(); ++i) {
    if (image.libraries[i].name == name) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool ReadClasses(std::span<const uint8_t> b, size_t at, UInt32 count, CacheImage* image) {
  if (image->builtInCount == 0 || image->builtInCount > count) return false;
  for (UInt32 i = 0; i < count; ++i) {
    const size_t r = at + size_t(i) * kClassRecordSize;
    CachedClass c{};
    c.code = nble::ReadU32(b, r);
    c.nameOffset = nble::ReadU32(b, r + kClassNameAt);
    c.parent = nble::ReadU32(b, r + kClassParentAt);
    c.version = nble::ReadU32(b, r + kClassVersionAt);
    c.flags = nble::ReadU16(b, r + kClassFlagsAt);
    c.kind = nble::ReadU32(b, r + kClassKindAt);
    c.ordinal = nble::ReadU16(b, r + kClassOrdinalAt);
    const UInt32 dispatcher = nble::ReadU32(b, r + kClassDispatcherAt);
    std::string name;
    /* Ids are 1-based: a parent is an earlier class, or none (a root). */
    if (!HeapName(image->heap, c.nameOffset, &name) || c.parent > i ||
        nble::ReadU32(b, r + kClassParentCodeAt) != kPluginParentRoot ||
        nble::ReadU32(b, r + kClassModuleAt) != 0) {
      return false;
    }
    if (i < image->builtInCount) {
      if (c.kind != kOMDispatchBuiltIn || dispatcher != 0) return false;
    } else if (c.kind != kOMDispatchPluginUnloaded || !LibraryOfClass(*image, dispatcher, &c.library)) {
      return false;
    }
    image->classes.push_back(c);
  }
  return true;
}

bool ParseClassCache(std::span<const uint8_t> b, CacheImage* image) {
  size_t at[5];
  UInt32 counts[5];
  if (!ReadHeader(b, image, at, counts)) return false;
  image->heap = b.subspan(at[0], counts[0]);
  if (!ReadFolders(b, at[1], counts[1], image) || !ReadLibraries(b, at[2], counts[2], image) ||
      !ReadClasses(b, at[3], counts[3], image)) {
    return false;
  }
  for (UInt32 i = 0; i < counts[4]; ++i) {
    if (nble::ReadU32(b, at[4] + size_t(i) * kHashEntrySize) > counts[3]) return false;
  }
  return true;
}

/* --- What this start is --- */

UInt32 ApplicationStamp() {
  FSSpec spec{};
  GetSpecOfRefNum(ProgramResourceFile != 0 ? ProgramResourceFile : PlatformApplicationResFile(), &spec);
  return spec.name[0] == 0 ? 0 : GetFileModDate(&spec);
}

UInt32 VirtualMemoryState() {
  SInt32 answer = 0;
  return Gestalt(gestaltVMAttr, &answer) == noErr ? UInt32(answer) : kNoVirtualMemoryAnswer;
}

void Mix(UInt32* hash, UInt64 value) {
  for (int i = 0; i < 8; ++i) {
    *hash = (*hash ^ UInt32((value >> (8 * i)) & 0xFF)) * kFnvPrime;
  }
}

/* Which build of the program is running: the identity of the file holding
   this code, which every rebuild replaces. 0 when it cannot be told, and a
   cache is then neither written nor trusted. */
UInt32 BuildIdentity() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(&LoadClassCache), &info) == 0 || info.dli_fname == nullptr) {
    return 0;
  }
  struct stat st;
  if (::stat(info.dli_fname, &st) != 0) return 0;
  UInt32 hash = kFnvOffset;
  Mix(&hash, UInt64(st.st_dev));
  Mix(&hash, UInt64(st.st_ino));
  Mix(&hash, UInt64(st.st_size));
  Mix(&hash, UInt64(st.st_mtim.tv_sec));
  Mix(&hash, UInt64(st.st_mtim.tv_nsec));
  return hash == 0 ? 1 : hash;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

/* The plug-in folder holds exactly the cached libraries, unchanged: the
   same number of "*.so" files, each with a library record of its name
   (letter case aside) and last-write time, and each a plain file of the
   folder itself. Answers the full path of each library record. */
bool FolderUnchanged(const CacheImage& image, std::vector<std::string>* paths) {
  std::string folder;
  std::vector<std::string> names;
  if (!ListPluginFolder(&folder, &names) || image.folders.size() != 1 || image.folders[0] != folder) {
    return false;
  }
  if (names.empty() || names.size() != image.folderFileCounts[0] ||
      names.size() != image.libraries.size()) {
    return false;
  }
  paths->assign(image.libraries.size(), std::string());
  for (const std::string& name : names) {
    auto record = std::find_if(image.libraries.begin(), image.libraries.end(),
                               [&](const CachedLibrary& l) { return SameNameIgnoringCase(l.name, name); });
    if (record == image.libraries.end()) return false;
    std::string& path = (*paths)[size_t(record - image.libraries.begin())];
    if (!path.empty()) return false;
    path = folder + "/" + name;
    char resolved[PATH_MAX];
    struct stat st;
    UInt64 time = 0;
    if (::realpath(path.c_str(), resolved) == nullptr || path != resolved ||
        ::stat(resolved, &st) != 0 || !S_ISREG(st.st_mode) || !GetFileLastWriteTime(resolved, &time) ||
        time != record->lastWriteTime) {
      return false;
    }
  }
  return true;
}

/* --- Adopting --- */

struct RegistryMark {
  UInt32 classCount;
  UInt32 nameHeapSize;
  UInt32 moduleCount;
};

void RollBack(OMRegistry* r, const RegistryMark& mark) {
  r->classCount = mark.classCount;
  r->nameHeapSize = mark.nameHeapSize;
  r->moduleCount = mark.moduleCount;
  OMBuildClassHash(r);
}

bool FillList(const CacheImage& image, StartupClassList* list) {
  std::vector<PluginClassRecord> records;
  for (const CachedClass& c : image.classes) {
    PluginClassRecord record{};
    record.code = c.code;
    record.parent = c.parent;
    record.parentCode = kPluginParentRoot;
    record.version = c.version;
    record.flags = c.flags;
    record.kind = c.kind;
    record.ordinal = c.ordinal;
    records.push_back(record);
  }
  SetHandleSize(list->classes, Size(records.size() * sizeof(PluginClassRecord)));
  if (MemError() != noErr) return false;
  std::memcpy(*list->classes, records.data(), records.size() * sizeof(PluginClassRecord));
  list->classCount = UInt32(records.size());
  list->builtInCount = image.builtInCount;
  list->applicationStamp = image.stamp;
  return true;
}

/* The registry takes the cached classes in id order: the built-in ones from
   the static table (which must agree with the cache), the plug-in ones
   unloaded, each with its cached flags. On any failure the registry is put
   back as it was, so a scan can start from nothing. */
bool Adopt(OMRegistry* r, const CacheImage& image, const std::vector<std::string>& paths,
           StartupClassList* list) {
  const RegistryMark mark{r->classCount, r->nameHeapSize, r->moduleCount};
  RegisterBuiltInClasses(r);
  bool ok = r->classCount == mark.classCount + image.builtInCount;
  for (UInt32 i = 0; ok && i < image.classes.size(); ++i) {
    const CachedClass& c = image.classes[i];
    const ClassID id = mark.classCount + i + 1;
    if (i >= image.builtInCount) {
      std::string name;
      HeapName(image.heap, c.nameOffset, &name);
      Str255 pname;
      pname[0] = static_cast<unsigned char>(name.size());
      std::memcpy(pname + 1, name.data(), name.size());
      ok = OMAddUnloadedPluginClass(r, paths[c.library].c_str(), c.ordinal, c.parent, c.code, pname) == id;
      if (!ok) break;
      nbom::ClassAt(r, id)->version = UInt16(c.version);
    }
    OMClassEntry* e = nbom::ClassAt(r, id);
    ok = e->code == c.code && e->parent == c.parent;
    e->flags = c.flags;
  }
  if (ok) ok = FillList(image, list);
  if (!ok) RollBack(r, mark);
  return ok;
}

/* --- The resource in the preferences file --- */

bool ReadCacheBytes(std::vector<uint8_t>* bytes) {
  if (PreferencesRefNum <= 0) return false;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  Handle h = CurResFile() == PreferencesRefNum ? Get1Resource(kCacheType, kCacheID) : nullptr;
  if (h != nullptr && *h != nullptr) {
    const auto* p = reinterpret_cast<const uint8_t*>(*h);
    bytes->assign(p, p + GetHandleSize(h));
  }
  UseResFile(saved);
  return h != nullptr && *h != nullptr;
}

/* Removes the cache without reading its data. */
void RemoveCache() {
  if (PreferencesRefNum <= 0) return;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  if (CurResFile() == PreferencesRefNum) {
    const Boolean load = LMGetResLoad();
    SetResLoad(false);
    Handle h = Get1Resource(kCacheType, kCacheID);
    SetResLoad(load);
    if (h != nullptr) {
      RemoveResource(h);
      DisposeHandle(h);
    }
  }
  UseResFile(saved);
}

/* --- Writing --- */

/* The cache image of the installed classes. False when some plug-in class
   cannot be named by a library file of the one scanned folder: such a
   cache could never be used, so none is written. */
bool ComposeCache(OMRegistry* r, const StartupClassList* list, UInt32 identity, std::vector<uint8_t>* out) {
  if (list->folderCount != 1 || list->builtInCount == 0 || list->builtInCount > r->classCount) return false;
  const auto* listHeap = reinterpret_cast<const uint8_t*>(*list->nameHeap);
  const std::span<const uint8_t> listNames(listHeap, list->nameHeapSize);
  const auto* folderRecord = reinterpret_cast<const PluginFolderRecord*>(*list->folders);
  std::string folder;
  if (!HeapName(listNames, folderRecord->pathOffset, &folder)) return false;

  std::vector<uint8_t> heap;
  std::vector<uint8_t> folders(kFolderRecordSize, 0), libraries, classes;
  UInt32 offset = 0;
  AppendHeapName(&heap, folder, &offset);
  nble::PutU32(folders.data(), offset);
  nble::PutU32(folders.data() + kFolderFileCountAt, folderRecord->fileCount);

  std::vector<std::pair<std::string, UInt32>> libraryNames;
  const auto* libraryRecords = reinterpret_cast<const PluginLibraryRecord*>(*list->libraries);
  for (UInt16 i = 0; i < list->libraryCount; ++i) {
    std::string name;
    if (!HeapName(listNames, libraryRecords[i].fileNameOffset, &name) || !PlainFileName(name)) return false;
    AppendHeapName(&heap, name, &offset);
    libraryNames.emplace_back(name, offset);
    const size_t at = libraries.size();
    libraries.resize(at + kLibraryRecordSize, 0);
    nble::PutU32(libraries.data() + at, offset);
    nble::PutU64(libraries.data() + at + kLibraryTimeAt, libraryRecords[i].lastWriteTime);
  }

  const std::string prefix = folder + "/";
  for (ClassID c = 1; c <= r->classCount; ++c) {
    const OMClassEntry& e = *nbom::ClassAt(r, c);
    const bool builtIn = c <= list->builtInCount;
    UInt32 dispatcher = 0;
    if (builtIn != (e.kind == kOMDispatchBuiltIn)) return false;
    if (!builtIn) {
      const unsigned char* path = nbom::NameAt(r, e.libraryPath);
      if (path == nullptr) return false;
      const std::string full(reinterpret_cast<const char*>(path + 1), path[0]);
      if (full.compare(0, prefix.size(), prefix) != 0) return false;
      const std::string name = full.substr(prefix.size());
      auto known = std::find_if(libraryNames.begin(), libraryNames.end(),
                                [&](const auto& l) { return l.first == name; });
      if (known == libraryNames.end()) return false;
      dispatcher = known->second;
    }
    const unsigned char* className = nbom::NameAt(r, e.nameOffset);
    AppendHeapName(&heap, className == nullptr ? std::string()
                                               : std::string(reinterpret_cast<const char*>(className + 1), className[0]),
                   &offset);
    const size_t at = classes.size();
    classes.resize(at + kClassRecordSize, 0);
    uint8_t* p = classes.data() + at;
    nble::PutU32(p, e.code);
    nble::PutU32(p + kClassNameAt, offset);
    nble::PutU32(p + kClassParentAt, e.parent);
    nble::PutU32(p + kClassParentCodeAt, kPluginParentRoot);
    nble::PutU32(p + kClassVersionAt, e.version);
    nble::PutU16(p + kClassFlagsAt, e.flags);
    /* A library is never assumed loaded at the next start. */
    nble::PutU32(p + kClassKindAt, builtIn ? kOMDispatchBuiltIn : kOMDispatchPluginUnloaded);
    nble::PutU32(p + kClassDispatcherAt, dispatcher);
    nble::PutU16(p + kClassOrdinalAt, e.ordinal);
  }

  const SInt16 hashSize = r->classHash != nullptr ? r->hashSize : 0;
  std::vector<uint8_t> hash(size_t(hashSize) * kHashEntrySize, 0);
  for (SInt16 i = 0; i < hashSize; ++i) {
    nble::PutU32(hash.data() + size_t(i) * kHashEntrySize, reinterpret_cast<const ClassID*>(*r->classHash)[i]);
  }

  out->assign(kHeaderSize, 0);
  uint8_t* h = out->data();
  nble::PutU32(h + kTagAt, kStartupClassListTag);
  nble::PutU32(h + kStampAt, list->applicationStamp);
  nble::PutU32(h + kVirtualMemoryAt, VirtualMemoryState());
  nble::PutU32(h + kHeapSizeAt, UInt32(heap.size()));
  nble::PutU16(h + kFolderCountAt, 1);
  nble::PutU16(h + kLibraryCountAt, list->libraryCount);
  nble::PutU32(h + kClassCountAt, r->classCount);
  nble::PutI16(h + kHashSizeAt, hashSize);
  nble::PutU32(h + kBuildIdentityAt, identity);
  nble::PutU32(h + kBuiltInCountAt, list->builtInCount);
  const std::vector<uint8_t>* blocks[5] = {&heap, &folders, &libraries, &classes, &hash};
  const size_t at[5] = {kHeapAt, kFoldersAt, kLibrariesAt, kClassesAt, kHashAt};
  size_t total = 0;
  for (int i = 0; i < 5; ++i) {
    if ((out->size() & 1) != 0) out->push_back(0);
    nble::PutU32(out->data() + at[i], UInt32(out->size()));
    out->insert(out->end(), blocks[i]->begin(), blocks[i]->end());
    total += blocks[i]->size();
  }
  out->resize(total + kTrailingBytes, 0);
  const UInt32 sum = ComputeCheckSum(SInt32(kChecksumAt), out->data()) +
                     ComputeCheckSum(SInt32(out->size() - kStampAt), out->data() + kStampAt);
  nble::PutU32(out->data() + kChecksumAt, sum);
  return true;
}

}  // namespace

extern "C" {

Boolean ClassCacheImageIsSound(const void* bytes, UInt32 size) {
  if (bytes == nullptr) return false;
  CacheImage image;
  return ParseClassCache(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size), &image);
}

Boolean LoadClassCache(OMRegistry* registry, StartupClassList* list) {
  if (registry == nullptr || list == nullptr) return false;
  list->applicationStamp = ApplicationStamp();
  const UInt32 virtualMemory = VirtualMemoryState();
  const UInt32 identity = BuildIdentity();
  std::vector<uint8_t> bytes;
  if (!ReadCacheBytes(&bytes)) {
    ProgramCacheState |= kCacheStateNoCache | kCacheStateNotUsed;
    return false;
  }
  CacheImage image;
  if (!ParseClassCache(bytes, &image) || identity == 0 || image.buildIdentity != identity ||
      image.stamp != list->applicationStamp) {
    ProgramCacheState |= kCacheStateInvalid | kCacheStateNotUsed;
    RemoveCache();
    return false;
  }
  if (image.virtualMemory != virtualMemory) {
    ProgramCacheState |= kCacheStateInvalid;
    RemoveCache();
    return false;
  }
  std::vector<std::string> paths;
  if (!FolderUnchanged(image, &paths) || !Adopt(registry, image, paths, list)) {
    ProgramCacheState |= kCacheStateNotUsed;
    RemoveCache();
    return false;
  }
  return true;
}

void WriteClassCache(OMRegistry* registry, StartupClassList* list) {
  if (registry == nullptr || list == nullptr || PreferencesRefNum <= 0) return;
  const UInt32 identity = BuildIdentity();
  std::vector<uint8_t> bytes;
  if (identity == 0 || !ComposeCache(registry, list, identity, &bytes)) return;
  Handle h = NewHandle(Size(bytes.size()));
  if (h == nullptr) return;
  std::memcpy(*h, bytes.data(), bytes.size());
  RemoveCache();
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  static const unsigned char kNoName[1] = {0};
  if (CurResFile() == PreferencesRefNum) AddResource(h, kCacheType, kCacheID, kNoName);
  if (CurResFile() != PreferencesRefNum || ResError() != noErr) DisposeHandle(h);
  UseResFile(saved);
}

}  // extern "C"
