/*
** Catalogue calls: creating, deleting, renaming, Finder information and
** dates, file ids and enumeration by index. A data file and its sidecar
** resource fork move and go together, when the sidecar holds a resource map
** (a file of the user's that merely has the sidecar's name stays put).
** Enumeration keeps the folder's listing
** between calls of one walk, so reading items 1..n costs one directory read;
** any change made through this layer starts a fresh listing.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <set>

#include "platform/datetime/datetime.h"
#include "platform/files/internal.h"

using namespace nbfiles;

namespace {

struct Listing {
  uint64_t generation = 0;
  std::string folder;
  std::vector<Entry> entries;
};

uint64_t& Generation() {
  static uint64_t generation = 1;
  return generation;
}

SInt32 ClampLength(int64_t v) { return SInt32(v > INT32_MAX ? INT32_MAX : v); }

bool IsPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

/* Resolves to an existing file (not a folder); fnfErr otherwise. */
OSErr ResolveFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, Target* t, struct stat* st) {
  if (PascalView(name).empty()) return bdNamErr;
  OSErr err = ResolveTarget(vRefNum, dirID, name, t);
  if (err != noErr) return err;
  if (lstat(t->path.c_str(), st) != 0) return ErrnoToStatus(errno, false);
  return S_ISDIR(st->st_mode) ? OSErr(fnfErr) : OSErr(noErr);
}

UInt8 FileAttributes(const std::string& path) {
  UInt8 attrib = SimulatedLocked(path) ? kioFlAttribLockedMask : 0;
  OpenState open = OpenStateOf(path);
  if (open.dataOpen) attrib |= kioFlAttribDataOpenMask;
  if (open.resourceOpen) attrib |= kioFlAttribResOpenMask;
  if (open.dataOpen || open.resourceOpen) attrib |= kioFlAttribFileOpenMask;
  return attrib;
}

void ForkLengths(const std::string& path, const struct stat& st, SInt32* dataLen, SInt32* dataPhys, SInt32* rsrcLen,
                 SInt32* rsrcPhys) {
  *dataLen = ClampLength(st.st_size);
  *dataPhys = ClampLength(int64_t(st.st_blocks) * 512);
  struct stat side;
  bool hasSide = stat(SidecarPath(path).c_str(), &side) == 0 && S_ISREG(side.st_mode);
  *rsrcLen = hasSide ? ClampLength(side.st_size) : 0;
  *rsrcPhys = hasSide ? ClampLength(int64_t(side.st_blocks) * 512) : 0;
}

OSErr SetModificationDate(const std::string& path, bool isLink, UInt32 macDate) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = time_t(PlatformMacLocalToUnix(macDate));
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, isLink ? AT_SYMLINK_NOFOLLOW : 0) != 0)
    return ErrnoToStatus(errno, false);
  return noErr;
}

/* Rename that never replaces an existing entry. */
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  struct stat st;
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

namespace nbfiles {

void CatalogChanged() { ++Generation(); }

/* The listing a walk by index reads from, fresh at index 1 or after a change. */
static OSErr EntryAt(const std::string& folder, SInt16 index, Entry* entry) {
  static Listing listing;
  if (index == 1 || listing.generation != Generation() || listing.folder != folder) {
    OSErr err = ListFolder(folder, &listing.entries);
    if (err != noErr) return err;
    listing.folder = folder;
    listing.generation = Generation();
  }
  if (index < 1 || size_t(index) > listing.entries.size()) return fnfErr;
  *entry = listing.entries[size_t(index) - 1];
  return noErr;
}

}  // namespace nbfiles

extern "C" {

OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, OSType creator, OSType fileType) {
  if (PascalView(fileName).empty()) return bdNamErr;
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) return err;
  if (SimulatedReadOnlyFolder(t.folder)) return vLckdErr;
  int fd = open(t.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToStatus(errno, true);
  close(fd);
  CatalogChanged();
  FinderInfoForgotten(t.path);
  FInfo info{};
  info.fdType = fileType;
  info.fdCreator = creator;
  return WriteFinderInfo(t.path, info);
}

OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName) {
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) return err;
  struct stat st;
  if (lstat(t.path.c_str(), &st) != 0) return ErrnoToStatus(errno, false);
  if (t.path == "/") return fBsyErr;
  if (SimulatedReadOnlyFolder(t.folder)) return vLckdErr;
  if (S_ISDIR(st.st_mode)) {
    if (rmdir(t.path.c_str()) != 0) return ErrnoToStatus(errno, true);
    CatalogChanged();
    return noErr;
  }
  OpenState open = OpenStateOf(t.path);
  if (open.dataOpen || open.resourceOpen) return fBsyErr;
  if (SimulatedLocked(t.path)) return fLckdErr;
  const bool sidecarGoes = HoldsResourceMap(SidecarPath(t.path));
  if (unlink(t.path.c_str()) != 0) return ErrnoToStatus(errno, true);
  if (sidecarGoes) unlink(SidecarPath(t.path).c_str());
  FinderInfoForgotten(t.path);
  CatalogChanged();
  return noErr;
}

OSErr HGetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo) {
  Target t;
  struct stat st;
  OSErr err = ResolveFile(vRefNum, dirID, fileName, &t, &st);
  if (err != noErr) return err;
  if (fndrInfo != nullptr) ReadFinderInfo(t.path, t.name, S_ISLNK(st.st_mode), fndrInfo);
  return noErr;
}

OSErr HSetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, const FInfo* fndrInfo) {
  if (fndrInfo == nullptr) return paramErr;
  Target t;
  struct stat st;
  OSErr err = ResolveFile(vRefNum, dirID, fileName, &t, &st);
  if (err != noErr) return err;
  if (SimulatedLocked(t.path)) return fLckdErr;
  return WriteFinderInfo(t.path, *fndrInfo);
}

OSErr PBHGetFInfoSync(HParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  if (pb->ioFDirIndex > 0) return pb->ioResult = paramErr;
  Target t;
  struct stat st;
  OSErr err = ResolveFile(pb->ioVRefNum, pb->ioDirID, pb->ioNamePtr, &t, &st);
  if (err != noErr) return pb->ioResult = err;
  pb->ioFlAttrib = FileAttributes(t.path);
  pb->ioFRefNum = OpenStateOf(t.path).refNum;
  ReadFinderInfo(t.path, t.name, S_ISLNK(st.st_mode), &pb->ioFlFndrInfo);
  ForkLengths(t.path, st, &pb->ioFlLgLen, &pb->ioFlPyLen, &pb->ioFlRLgLen, &pb->ioFlRPyLen);
  pb->ioFlStBlk = 0;
  pb->ioFlRStBlk = 0;
  pb->ioFlCrDat = PlatformUnixToMacLocal(st.st_mtim.tv_sec);
  pb->ioFlMdDat = PlatformUnixToMacLocal(st.st_mtim.tv_sec);
  return pb->ioResult = noErr;
}

OSErr PBHSetFInfoSync(HParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  Target t;
  struct stat st;
  OSErr err = ResolveFile(pb->ioVRefNum, pb->ioDirID, pb->ioNamePtr, &t, &st);
  if (err != noErr) return pb->ioResult = err;
  if (SimulatedLocked(t.path)) return pb->ioResult = fLckdErr;
  err = WriteFinderInfo(t.path, pb->ioFlFndrInfo);
  if (err == noErr) err = SetModificationDate(t.path, S_ISLNK(st.st_mode), pb->ioFlMdDat);
  return pb->ioResult = err;
}

OSErr PBHRenameSync(HParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  Target t;
  OSErr err = ResolveTarget(pb->ioVRefNum, pb->ioDirID, pb->ioNamePtr, &t);
  if (err != noErr) return pb->ioResult = err;
  std::string_view newName = PascalView(reinterpret_cast<ConstStr255Param>(pb->ioMisc));
  std::string newDisk;
  if (!IsPlainName(newName) || !WindowsPathToDisk(std::string("/") + std::string(newName), &newDisk) ||
      LeafOf(newDisk).size() > 255)
    return pb->ioResult = bdNamErr;
  struct stat st;
  if (lstat(t.path.c_str(), &st) != 0) return pb->ioResult = ErrnoToStatus(errno, false);
  if (t.path == "/") return pb->ioResult = bdNamErr;
  if (SimulatedLocked(t.path)) return pb->ioResult = fLckdErr;
  if (SimulatedReadOnlyFolder(t.folder)) return pb->ioResult = vLckdErr;
  std::string to = (t.folder == "/" ? "" : t.folder) + "/" + LeafOf(newDisk);
  if (to == t.path) return pb->ioResult = noErr;
  if (int rc = RenameNoReplace(t.path, to); rc != 0) return pb->ioResult = ErrnoToStatus(rc, true);
  if (!S_ISDIR(st.st_mode)) {
    if (HoldsResourceMap(SidecarPath(t.path))) {
      if (int rc = RenameNoReplace(SidecarPath(t.path), SidecarPath(to)); rc != 0) {
        rename(to.c_str(), t.path.c_str());
        return pb->ioResult = ErrnoToStatus(rc, true);
      }
    }
  } else {
    FolderRenamed(t.path, to);
  }
  FinderInfoMoved(t.path, to);
  SimulatedPathMoved(t.path, to);
  OpenPathsRenamed(t.path, to, std::string(newName));
  CatalogChanged();
  return pb->ioResult = noErr;
}

OSErr PBCreateFileIDRefSync(HParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  static std::set<SInt32> created;
  Target t;
  struct stat st;
  OSErr err = ResolveFile(pb->ioVRefNum, pb->ioSrcDirID, pb->ioNamePtr, &t, &st);
  if (err != noErr) return pb->ioResult = err;
  pb->ioFileID = FileNumberOf(st);
  return pb->ioResult = created.insert(pb->ioFileID).second ? OSErr(noErr) : OSErr(fidExists);
}

OSErr PBGetCatInfoSync(CInfoPBRec* pb) {
  if (pb == nullptr) return paramErr;
  std::string path;
  std::string name;
  SInt32 parID = 0;
  OSErr err = noErr;
  if (pb->ioFDirIndex > 0) {
    std::string folder;
    Entry entry;
    err = ResolveFolder(pb->ioVRefNum, pb->ioDirID, &folder);
    if (err == noErr) err = EntryAt(folder, pb->ioFDirIndex, &entry);
    if (err != noErr) return pb->ioResult = err;
    path = (folder == "/" ? "" : folder) + "/" + entry.diskName;
    name = entry.name;
    parID = FolderIdForPath(folder);
  } else if (pb->ioFDirIndex < 0) {
    err = ResolveFolder(pb->ioVRefNum, pb->ioDirID, &path);
    if (err != noErr) return pb->ioResult = err;
    if (path == "/") {
      name = kVolumeName;
      parID = fsRtParID;
    } else {
      if (!DiskNameToToolbox(LeafOf(path), &name)) return pb->ioResult = bdNamErr;
      parID = FolderIdForPath(ParentOf(path));
    }
  } else {
    Target t;
    err = ResolveTarget(pb->ioVRefNum, pb->ioDirID, pb->ioNamePtr, &t);
    if (err != noErr) return pb->ioResult = err;
    path = t.path;
    name = t.name;
    parID = t.parID;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return pb->ioResult = ErrnoToStatus(errno, false);
  if (pb->ioFDirIndex != 0) CopyToStr255(name, pb->ioNamePtr);
  if (S_ISDIR(st.st_mode)) {
    std::vector<Entry> items;
    ListFolder(path, &items);
    pb->ioFlAttrib = kioFlAttribDirMask;
    pb->ioDrUsrWds = DInfo{};
    pb->ioDrDirID = FolderIdForPath(path);
    pb->ioDirID = pb->ioDrDirID;
    pb->ioDrNmFls = UInt16(items.size() > 0xFFFF ? 0xFFFF : items.size());
    pb->ioDrCrDat = PlatformUnixToMacLocal(st.st_mtim.tv_sec);
    pb->ioDrMdDat = pb->ioDrCrDat;
    pb->ioDrParID = parID;
    return pb->ioResult = noErr;
  }
  pb->ioFlAttrib = FileAttributes(path);
  pb->ioFRefNum = OpenStateOf(path).refNum;
  ReadFinderInfo(path, name, S_ISLNK(st.st_mode), &pb->ioFlFndrInfo);
  ForkLengths(path, st, &pb->ioFlLgLen, &pb->ioFlPyLen, &pb->ioFlRLgLen, &pb->ioFlRPyLen);
  pb->ioFlCrDat = PlatformUnixToMacLocal(st.st_mtim.tv_sec);
  pb->ioFlMdDat = pb->ioFlCrDat;
  pb->ioFlParID = parID;
  return pb->ioResult = noErr;
}

}  // extern "C"
