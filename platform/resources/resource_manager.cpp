/*
** Resource Manager over whole-file images (see resource_manager.h).
**
** A file is read completely when it is opened and parsed by the shared
** codec; a damaged file is refused before anything in the chain changes.
** Each resource keeps its stored bytes; loading copies them into a handle
** and converts them to the processor's order. WriteResource converts a copy
** of a changed resource back into stored bytes; UpdateResFile and
** CloseResFile lay the file out anew and replace it through a temporary
** file, so a failed write never leaves a half-written file behind. Files
** are read and replaced only through the File Manager's whole-file layer
** (platform/files/whole_file.h), so resource files meet the same refusals
** (folders, FIFOs, devices) and the same simulated failures (locked files,
** write-protected folders, a full disk) as every other file.
**
** Invariant: every handle the layer answers is either in gOwner (a
** resource of an open file) or was given up by DetachResource or
** RemoveResource; a resource's handle is disposed only by ReleaseResource
** and CloseResFile.
*/
#include "platform/resources/resource_manager.h"

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/big_endian.h"
#include "platform/files/whole_file.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_map.h"
#include "platform/resources/standard_types.h"
#include "platform/resources/system_resources.h"
#include "platform/text/cp1252.h"
#include "platform/text/macroman.h"

namespace {

/* A file made or replaced here gets the mode a new document gets. */
constexpr mode_t kNewFileMode = 0666;

constexpr SInt16 kSystemRefNum = 0;
constexpr SInt8 kReadPermission = 1;
constexpr SInt16 kFirstUniqueID = 128;
/* Resource files share the File Manager's reference numbers, as the program
   hands one to both (the adopted application and preferences files): they
   are numbered above every data or resource fork the File Manager opens, so
   a number never names two things. */
constexpr SInt16 kFirstResRefNum = 1024;
constexpr UInt16 kStringsPerBlock = 16;

struct ResFile;

struct Resource {
  ResFile* file = nullptr;
  ResType type = 0;
  SInt16 id = 0;
  UInt8 attributes = 0;
  bool hasName = false;
  std::string name;
  std::vector<uint8_t> stored; /* big-endian, as in the file */
  bool inFile = false;         /* stored bytes exist (false after AddResource until written) */
  Handle handle = nullptr;     /* nil until first asked for */
};

struct ResFile {
  ResFile() = default;
  ResFile(const ResFile&) = delete;
  ResFile& operator=(const ResFile&) = delete;
  /* Only the system file is still in the chain when the process ends. */
  ~ResFile() {
    for (auto& r : resources)
      if (r->handle != nullptr) {
        HClrRBit(r->handle); /* gOwner may already be gone at exit */
        DisposeHandle(r->handle);
      }
  }

  SInt16 refNum = 0;
  std::string path; /* empty for the system file */
  bool writable = false;
  bool dirty = false;
  UInt16 fileAttributes = 0;
  std::vector<std::unique_ptr<Resource>> resources;
};

/* The chain, top first; the system file is always last. */
std::vector<std::unique_ptr<ResFile>> gChain;
SInt16 gCurrent = kSystemRefNum;
SInt16 gNextRefNum = kFirstResRefNum;
OSErr gResErr = noErr;
Boolean gResLoad = kTrue;
std::unordered_map<Handle, Resource*> gOwner;
std::string gApplicationPath;
SInt16 gApplicationRefNum = 0;
const ResType* gProgramTypes = nullptr;
ResourceByteOrderProcPtr gByteOrderProc = nullptr;
std::map<std::pair<ResType, SInt16>, ProcPtr> gCodeResources;

/* The program may dispose a resource's handle itself; the resource forgets it. */
void ForgetDisposedHandle(Handle h) {
  auto it = gOwner.find(h);
  if (it == gOwner.end()) return;
  it->second->handle = nullptr;
  gOwner.erase(it);
}

void EnsureSystemFile() {
  if (!gChain.empty()) return;
  PlatformSetHandleDisposeProc(ForgetDisposedHandle);
  PlatformSetResFilePathProc(PlatformResFilePath);
  auto system = std::make_unique<ResFile>();
  system->refNum = kSystemRefNum;
  for (nbres::ResourceEntry& e : nbres::BuildSystemResources().entries) {
    auto r = std::make_unique<Resource>();
    r->file = system.get();
    r->type = e.type;
    r->id = e.id;
    r->stored = std::move(e.data);
    r->inFile = true;
    system->resources.push_back(std::move(r));
  }
  gChain.push_back(std::move(system));
}

size_t IndexOf(SInt16 refNum) {
  EnsureSystemFile();
  for (size_t i = 0; i < gChain.size(); ++i)
    if (gChain[i]->refNum == refNum) return i;
  return gChain.size();
}

ResFile* FileOf(SInt16 refNum) {
  size_t i = IndexOf(refNum);
  return i < gChain.size() ? gChain[i].get() : nullptr;
}

/* The files a chain search visits: the current one and all below it. */
std::vector<ResFile*> SearchPath(bool currentOnly) {
  std::vector<ResFile*> files;
  size_t start = IndexOf(gCurrent);
  if (start == gChain.size()) start = gChain.size() - 1;
  for (size_t i = start; i < gChain.size(); ++i) {
    files.push_back(gChain[i].get());
    if (currentOnly) break;
  }
  return files;
}

Resource* OwnerOf(Handle h) {
  auto it = gOwner.find(h);
  return it == gOwner.end() ? nullptr : it->second;
}

int ProgramTypeIndex(ResType type) {
  if (gProgramTypes == nullptr || gByteOrderProc == nullptr) return -1;
  for (int i = 0; gProgramTypes[i] != 0; ++i)
    if (gProgramTypes[i] == type) return i;
  return -1;
}

void ConvertByteOrder(ResType type, bool reading, uint8_t* data, size_t size) {
  if (nbres::IsStandardSwappedType(type)) {
    nbres::SwapStandardResource(type, reading, data, size);
    return;
  }
  int index = ProgramTypeIndex(type);
  if (index >= 0) gByteOrderProc(reading ? kTrue : kFalse, UInt16(index), SInt32(size), data);
}

bool IsLoaded(const Resource& r) { return r.handle != nullptr && *r.handle != nullptr; }

/* Fills the resource's handle from its stored bytes. */
OSErr LoadInto(Resource& r) {
  if (IsLoaded(r) || !r.inFile) return noErr;
  const Size size = Size(r.stored.size());
  if (r.handle == nullptr) {
    r.handle = NewEmptyHandle();
    if (r.handle == nullptr) return memFullErr;
    HSetRBit(r.handle);
    gOwner[r.handle] = &r;
  }
  ReallocateHandle(r.handle, size);
  if (MemError() != noErr) return MemError();
  if (size > 0) {
    std::memcpy(*r.handle, r.stored.data(), r.stored.size());
    ConvertByteOrder(r.type, true, reinterpret_cast<uint8_t*>(*r.handle), r.stored.size());
  }
  if (r.attributes & resPurgeable) HPurge(r.handle);
  if (r.attributes & resLocked) HLock(r.handle);
  return noErr;
}

/* The handle answered by a lookup: loaded when automatic loading is on. */
Handle Answer(Resource* r) {
  if (r == nullptr) {
    gResErr = resNotFound;
    return nullptr;
  }
  if (gResLoad) {
    gResErr = LoadInto(*r);
    return gResErr == noErr ? r->handle : nullptr;
  }
  if (r->handle == nullptr) {
    r->handle = NewEmptyHandle();
    if (r->handle == nullptr) {
      gResErr = memFullErr;
      return nullptr;
    }
    HSetRBit(r->handle);
    gOwner[r->handle] = r;
  }
  gResErr = noErr;
  return r->handle;
}

Resource* FindById(const std::vector<ResFile*>& files, ResType type, SInt16 id) {
  for (ResFile* f : files)
    for (auto& r : f->resources)
      if (r->type == type && r->id == id) return r.get();
  return nullptr;
}

/* Names compare ignoring case, not diacritical marks. */
char32_t FoldCase(uint8_t byte) {
  char32_t c = nbtext::MacRomanToUnicode(byte);
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x152) return 0x153;
  if (c == 0x178) return 0xFF;
  return c;
}

bool SameName(const std::string& a, ConstStr255Param b) {
  if (a.size() != b[0]) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(uint8_t(a[i])) != FoldCase(b[i + 1])) return false;
  return true;
}

Resource* FindByName(const std::vector<ResFile*>& files, ResType type, ConstStr255Param name) {
  if (name == nullptr) return nullptr;
  for (ResFile* f : files)
    for (auto& r : f->resources)
      if (r->type == type && r->hasName && SameName(r->name, name)) return r.get();
  return nullptr;
}

/* The bytes a resource would be written with: a changed loaded resource is
   converted back from its handle. */
std::vector<uint8_t> StoredFormOf(const Resource& r) {
  if (!(r.attributes & resChanged) || !IsLoaded(r)) return r.stored;
  const Size size = GetHandleSize(r.handle);
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(*r.handle),
                             reinterpret_cast<const uint8_t*>(*r.handle) + size);
  ConvertByteOrder(r.type, false, bytes.data(), bytes.size());
  return bytes;
}

/* What the layout can address: 32-bit offsets and lengths in the header.
   A larger file is no resource file of ours and is refused before it is
   read. */
constexpr uint64_t kMaxResourceFileBytes = UINT32_MAX;

/* Reads a resource file's bytes through the file layer; missing files and
   anything that is not a regular file answer resFNotFound, a file beyond
   the layout mapReadErr. */
OSErr ReadResourceFileBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  OSErr err = PlatformReadWholeFile(path, kMaxResourceFileBytes, bytes);
  if (err == fnfErr) return resFNotFound;
  if (err == mFulErr) return mapReadErr;
  if (err == permErr) return ioErr;
  return err;
}

OSErr WriteFile(ResFile& f) {
  if (!f.dirty || f.refNum == kSystemRefNum) return noErr;
  if (!f.writable) return wrPermErr;
  nbres::ResourceFileImage image;
  image.fileAttributes = f.fileAttributes;
  for (auto& r : f.resources) {
    nbres::ResourceEntry e;
    e.type = r->type;
    e.id = r->id;
    e.attributes = r->attributes;
    e.hasName = r->hasName;
    e.name = r->name;
    e.data = StoredFormOf(*r);
    image.entries.push_back(std::move(e));
  }
  std::vector<uint8_t> bytes;
  OSErr err = nbres::WriteResourceFile(image, &bytes);
  if (err == noErr) err = PlatformReplaceWholeFile(f.path, bytes, kNewFileMode);
  if (err != noErr) return err;
  for (size_t i = 0; i < f.resources.size(); ++i) {
    Resource& r = *f.resources[i];
    r.stored = std::move(image.entries[i].data);
    r.inFile = true;
    r.attributes &= UInt8(~resChanged);
  }
  f.dirty = false;
  return noErr;
}

void DisposeResources(ResFile& f) {
  for (auto& r : f.resources) {
    if (r->handle == nullptr) continue;
    gOwner.erase(r->handle);
    DisposeHandle(r->handle);
    r->handle = nullptr;
  }
}

SInt16 NewRefNum() {
  for (;;) {
    SInt16 candidate = gNextRefNum;
    gNextRefNum = gNextRefNum == 32767 ? kFirstResRefNum : SInt16(gNextRefNum + 1);
    if (FileOf(candidate) == nullptr) return candidate;
  }
}

/* Pascal paths come in the Windows character set, with either separator. A
   NUL cannot reach the system call, so a path holding one names no file. */
bool PascalPathToHost(ConstStr255Param pascal, std::string* path) {
  if (pascal == nullptr || pascal[0] == 0) return false;
  std::string text(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
  if (text.find('\0') != std::string::npos) return false;
  for (char& c : text)
    if (c == '\\') c = '/';
  *path = nbtext::Cp1252ToUtf8(text);
  return true;
}

std::string HostPathKey(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;
  std::string key(real);
  std::free(real);
  return key;
}

}  // namespace

extern "C" {

OSErr ResError(void) { return gResErr; }

void PlatformSetApplicationResourcePath(const char* path) { gApplicationPath = path != nullptr ? path : ""; }

SInt16 InitResources(void) {
  EnsureSystemFile();
  if (gApplicationPath.empty()) {
    gResErr = resFNotFound;
    return 0;
  }
  SInt16 refNum = PlatformOpenResFilePath(gApplicationPath.c_str(), 0);
  gApplicationRefNum = refNum > 0 ? refNum : 0;
  return gApplicationRefNum;
}

SInt16 PlatformApplicationResFile(void) { return gApplicationRefNum; }

SInt16 PlatformOpenResFilePath(const char* path, SInt8 permission) {
  EnsureSystemFile();
  if (path == nullptr || *path == '\0') {
    gResErr = bdNamErr;
    return -1;
  }
  const std::string key = HostPathKey(path);
  for (auto& f : gChain)
    if (f->refNum != kSystemRefNum && f->path == key) {
      gCurrent = f->refNum;
      gResErr = noErr;
      return f->refNum;
    }
  std::vector<uint8_t> bytes;
  OSErr err = ReadResourceFileBytes(key, &bytes);
  if (err != noErr) {
    gResErr = err;
    return -1;
  }
  nbres::ResourceFileImage image;
  err = nbres::ReadResourceFile(bytes, &image);
  if (err != noErr) {
    gResErr = mapReadErr;
    return -1;
  }
  auto file = std::make_unique<ResFile>();
  file->refNum = NewRefNum();
  file->path = key;
  file->writable = permission != kReadPermission && access(key.c_str(), W_OK) == 0;
  file->fileAttributes = image.fileAttributes;
  for (nbres::ResourceEntry& e : image.entries) {
    auto r = std::make_unique<Resource>();
    r->file = file.get();
    r->type = e.type;
    r->id = e.id;
    r->attributes = UInt8(e.attributes & ~resChanged);
    r->hasName = e.hasName;
    r->name = std::move(e.name);
    r->stored = std::move(e.data);
    r->inFile = true;
    file->resources.push_back(std::move(r));
  }
  const SInt16 refNum = file->refNum;
  gChain.insert(gChain.begin(), std::move(file));
  gCurrent = refNum;
  gResErr = noErr;
  return refNum;
}

void PlatformSetResError(OSErr err) { gResErr = err; }

const char* PlatformResFilePath(SInt16 refNum) {
  if (refNum == kSystemRefNum) return nullptr;
  ResFile* f = FileOf(refNum);
  return f == nullptr ? nullptr : f->path.c_str();
}

SInt16 PlatformResFileOfPath(const char* path) {
  if (path == nullptr || *path == '\0') return -1;
  const std::string key = HostPathKey(path);
  for (auto& f : gChain)
    if (f->refNum != kSystemRefNum && f->path == key) return f->refNum;
  return -1;
}

OSErr PlatformCreateResFilePath(const char* path) {
  if (path == nullptr || *path == '\0') return gResErr = bdNamErr;
  /* Anything in the way that is not a regular file (a folder, a FIFO) is
     occupied, like a file holding bytes. */
  struct stat st;
  if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) return gResErr = dupFNErr;
  std::vector<uint8_t> existing;
  OSErr err = PlatformReadWholeFile(path, kMaxResourceFileBytes, &existing);
  if (err == mFulErr || (err == noErr && !existing.empty())) return gResErr = dupFNErr;
  if (err != noErr && err != fnfErr) return gResErr = err;
  std::vector<uint8_t> bytes;
  err = nbres::WriteResourceFile(nbres::ResourceFileImage{}, &bytes);
  if (err == noErr) err = PlatformReplaceWholeFile(path, bytes, kNewFileMode);
  return gResErr = err;
}

SInt16 OpenResFile(ConstStr255Param fileName) {
  std::string path;
  if (!PascalPathToHost(fileName, &path)) {
    gResErr = bdNamErr;
    return -1;
  }
  return PlatformOpenResFilePath(path.c_str(), 0);
}

void UpdateResFile(SInt16 refNum) {
  ResFile* f = FileOf(refNum);
  gResErr = f == nullptr ? OSErr(resFNotFound) : WriteFile(*f);
}

void CloseResFile(SInt16 refNum) {
  size_t i = IndexOf(refNum);
  if (i == gChain.size()) {
    gResErr = resFNotFound;
    return;
  }
  if (refNum == kSystemRefNum) {
    gResErr = noErr;
    return;
  }
  ResFile& f = *gChain[i];
  /* The file leaves the chain even when its changes cannot be written:
     the caller is done with it, and the status tells what was lost. */
  OSErr err = WriteFile(f);
  DisposeResources(f);
  if (gCurrent == refNum) gCurrent = gChain[i + 1]->refNum;
  gChain.erase(gChain.begin() + ptrdiff_t(i));
  gResErr = err;
}

SInt16 CurResFile(void) {
  EnsureSystemFile();
  gResErr = noErr;
  return gCurrent;
}

void UseResFile(SInt16 refNum) {
  if (FileOf(refNum) == nullptr) {
    gResErr = resFNotFound;
    return;
  }
  gCurrent = refNum;
  gResErr = noErr;
}

SInt16 HomeResFile(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return -1;
  }
  gResErr = noErr;
  return r->file->refNum;
}

Handle GetResource(ResType theType, SInt16 theID) { return Answer(FindById(SearchPath(false), theType, theID)); }
Handle Get1Resource(ResType theType, SInt16 theID) { return Answer(FindById(SearchPath(true), theType, theID)); }
Handle Get1NamedResource(ResType theType, ConstStr255Param name) {
  return Answer(FindByName(SearchPath(true), theType, name));
}

static SInt16 CountIn(const std::vector<ResFile*>& files, ResType theType) {
  long count = 0;
  for (ResFile* f : files)
    for (auto& r : f->resources)
      if (r->type == theType) ++count;
  gResErr = noErr;
  return SInt16(std::min(count, 32767L));
}

SInt16 CountResources(ResType theType) { return CountIn(SearchPath(false), theType); }
SInt16 Count1Resources(ResType theType) { return CountIn(SearchPath(true), theType); }

Handle GetIndResource(ResType theType, SInt16 index) {
  if (index >= 1) {
    SInt16 seen = 0;
    for (ResFile* f : SearchPath(false))
      for (auto& r : f->resources)
        if (r->type == theType && ++seen == index) return Answer(r.get());
  }
  gResErr = resNotFound;
  return nullptr;
}

static SInt16 FreeID(const std::vector<ResFile*>& files, ResType theType) {
  for (long id = kFirstUniqueID; id <= 32767; ++id)
    if (FindById(files, theType, SInt16(id)) == nullptr) {
      gResErr = noErr;
      return SInt16(id);
    }
  gResErr = addResFailed;
  return 0;
}

SInt16 UniqueID(ResType theType) {
  EnsureSystemFile();
  std::vector<ResFile*> all;
  for (auto& f : gChain) all.push_back(f.get());
  return FreeID(all, theType);
}
SInt16 Unique1ID(ResType theType) { return FreeID(SearchPath(true), theType); }

void LoadResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  gResErr = r == nullptr ? OSErr(resNotFound) : LoadInto(*r);
}

void ReleaseResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  gResErr = noErr;
  /* A changed resource holds the only copy of its new data. */
  if (r->attributes & resChanged) return;
  gOwner.erase(theResource);
  DisposeHandle(theResource);
  r->handle = nullptr;
}

void DetachResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  if (r->attributes & resChanged) {
    gResErr = resAttrErr;
    return;
  }
  gOwner.erase(theResource);
  HClrRBit(theResource);
  r->handle = nullptr;
  gResErr = noErr;
}

void AddResource(Handle theData, ResType theType, SInt16 theID, ConstStr255Param name) {
  ResFile* f = FileOf(gCurrent);
  if (theData == nullptr || *theData == nullptr || OwnerOf(theData) != nullptr || f == nullptr ||
      f->refNum == kSystemRefNum) {
    gResErr = addResFailed;
    return;
  }
  auto r = std::make_unique<Resource>();
  r->file = f;
  r->type = theType;
  r->id = theID;
  r->attributes = resChanged;
  r->hasName = name != nullptr && name[0] > 0;
  if (r->hasName) r->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  r->handle = theData;
  HSetRBit(theData);
  gOwner[theData] = r.get();
  f->resources.push_back(std::move(r));
  f->dirty = true;
  gResErr = noErr;
}

void RemoveResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr || r->file->refNum != gCurrent || r->file->refNum == kSystemRefNum) {
    gResErr = rmvResFailed;
    return;
  }
  if (r->attributes & resProtected) {
    gResErr = rmvResFailed;
    return;
  }
  ResFile* f = r->file;
  gOwner.erase(theResource);
  HClrRBit(theResource);
  f->resources.erase(std::find_if(f->resources.begin(), f->resources.end(),
                                  [r](const std::unique_ptr<Resource>& p) { return p.get() == r; }));
  f->dirty = true;
  gResErr = noErr;
}

void ChangedResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  if (r->attributes & resProtected) {
    gResErr = resAttrErr;
    return;
  }
  r->attributes |= resChanged;
  r->file->dirty = true;
  gResErr = noErr;
}

void WriteResource(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  gResErr = noErr;
  if (!(r->attributes & resChanged) || !IsLoaded(*r)) return;
  r->stored = StoredFormOf(*r);
  r->inFile = true;
  r->attributes &= UInt8(~resChanged);
  r->file->dirty = true; /* the new bytes reach the disk with the map */
}

void SetResAttrs(Handle theResource, SInt16 attrs) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  r->attributes = UInt8(attrs);
  r->file->dirty = true;
  gResErr = noErr;
}

SInt16 GetResAttrs(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return 0;
  }
  gResErr = noErr;
  return r->attributes;
}

void GetResInfo(Handle theResource, SInt16* theID, ResType* theType, Str255 name) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  if (theID != nullptr) *theID = r->id;
  if (theType != nullptr) *theType = r->type;
  if (name != nullptr) {
    name[0] = UInt8(r->hasName ? r->name.size() : 0);
    std::memcpy(name + 1, r->name.data(), name[0]);
  }
  gResErr = noErr;
}

void SetResInfo(Handle theResource, SInt16 theID, ConstStr255Param name) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return;
  }
  if (r->attributes & resProtected) {
    gResErr = resAttrErr;
    return;
  }
  r->id = theID;
  if (name != nullptr) {
    r->hasName = name[0] > 0;
    r->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  r->file->dirty = true;
  gResErr = noErr;
}

void SetResLoad(Boolean load) { gResLoad = load ? kTrue : kFalse; }
Boolean LMGetResLoad(void) { return gResLoad; }

SInt32 GetResourceSizeOnDisk(Handle theResource) {
  Resource* r = OwnerOf(theResource);
  if (r == nullptr) {
    gResErr = resNotFound;
    return -1;
  }
  gResErr = noErr;
  return r->inFile ? SInt32(r->stored.size()) : GetHandleSize(theResource);
}
SInt32 SizeResource(Handle theResource) { return GetResourceSizeOnDisk(theResource); }

void ASI_SetResourceByteOrder(const ResType* typeList, ResourceByteOrderProcPtr proc) {
  gProgramTypes = typeList;
  gByteOrderProc = proc;
}

ProcPtr ASI_CodeResource(SInt16 operation, ResType type, SInt16 id, ProcPtr proc) {
  if (operation == kCodeResourceRegister) {
    gCodeResources[{type, id}] = proc;
    return proc;
  }
  auto it = gCodeResources.find({type, id});
  return it == gCodeResources.end() ? nullptr : it->second;
}

OSErr LoadWindowsString(SInt16 refNum, UInt16 stringID, Str255 text) {
  text[0] = 0;
  ResFile* f = FileOf(refNum);
  if (f == nullptr) return gResErr = resFNotFound;
  /* Windows keeps string n in block n / 16 + 1, at index n % 16. */
  const SInt16 block = SInt16(stringID / kStringsPerBlock + 1);
  Resource* r = FindById({f}, 'WSTB', block);
  if (r == nullptr) return gResErr = resNotFound;
  /* Block resources are byte data: their stored bytes are what a load gives. */
  const std::vector<uint8_t>& bytes = r->stored;
  size_t at = 0;
  for (UInt16 index = 0; index <= stringID % kStringsPerBlock; ++index) {
    if (at + 2 > bytes.size()) return gResErr = resNotFound;
    const size_t length = nbbe::ReadU16(bytes, at);
    at += 2;
    if (length > bytes.size() - at) return gResErr = resNotFound;
    if (index == stringID % kStringsPerBlock) {
      if (length == 0) return gResErr = resNotFound;
      text[0] = UInt8(std::min<size_t>(length, 255));
      std::memcpy(text + 1, &bytes[at], text[0]);
      return gResErr = noErr;
    }
    at += length;
  }
  return gResErr = resNotFound;
}

}  // extern "C"
