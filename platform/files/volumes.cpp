/*
** FSSpecs, the default folder, working directories, folder creation
** and the volume calls. There is one volume, the root file system; its
** block counts are scaled so they fit the Toolbox's 16-bit fields.
*/
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/internal.h"

using namespace nbfiles;

namespace {

constexpr uint64_t kMaxBlockCount = 0xFFFF;
constexpr uint64_t kBlockUnit = 512;

bool SameVolumeName(std::string_view asked) {
  size_t colon = asked.find(':');
  if (colon != std::string_view::npos) asked = asked.substr(0, colon);
  std::string_view ours = kVolumeName;
  return asked.size() == ours.size() &&
         std::equal(asked.begin(), asked.end(), ours.begin(),
                    [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

OSErr FillVolumeInfo(HParamBlockRec* pb) {
  SInt16 index = pb->ioVolIndex;
  if (index > 1) return nsvErr;
  if (index < 0 && pb->ioNamePtr != nullptr && pb->ioNamePtr[0] != 0) {
    if (!SameVolumeName(PascalView(pb->ioNamePtr))) return nsvErr;
  } else if (index == 0 || index < 0) {
    std::string folder;
    if (ResolveFolder(pb->ioVRefNum, fsRtDirID, &folder) == nsvErr) return nsvErr;
  }
  if (pb->ioNamePtr != nullptr) CopyToStr255(kVolumeName, pb->ioNamePtr);
  pb->ioVRefNum = kPlatformVolumeRefNum;
  pb->ioVCrDate = 0;
  pb->ioVLsMod = 0;
  pb->ioVAtrb = 0;
  pb->ioVNmFls = 0;
  struct statvfs vfs;
  uint64_t total = 0, available = 0, unit = kBlockUnit;
  if (statvfs("/", &vfs) == 0) {
    total = uint64_t(vfs.f_blocks) * vfs.f_frsize;
    available = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  }
  while (total / unit > kMaxBlockCount) unit *= 2;
  pb->ioVAlBlkSiz = SInt32(std::min<uint64_t>(unit, INT32_MAX));
  pb->ioVNmAlBlks = UInt16(std::min<uint64_t>(total / unit, kMaxBlockCount));
  pb->ioVFrBlk = UInt16(std::min<uint64_t>(available / unit, kMaxBlockCount));
  return noErr;
}

}  // namespace

extern "C" {

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::memset(spec, 0, sizeof *spec);
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) return err;
  spec->vRefNum = kPlatformVolumeRefNum;
  spec->parID = t.parID;
  CopyToStr255(t.name, spec->name);
  struct stat st;
  return lstat(t.path.c_str(), &st) == 0 ? OSErr(noErr) : OSErr(fnfErr);
}

OSErr HGetVol(StringPtr volName, SInt16* vRefNum, SInt32* dirID) {
  SInt32 id = FolderIdForPath(CurrentDirectory());
  if (id == 0) return ioErr;
  if (volName != nullptr) CopyToStr255(kVolumeName, volName);
  if (vRefNum != nullptr) *vRefNum = kPlatformVolumeRefNum;
  if (dirID != nullptr) *dirID = id;
  return noErr;
}

OSErr DirCreate(SInt16 vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID) {
  if (PascalView(directoryName).empty()) return bdNamErr;
  Target t;
  OSErr err = ResolveTarget(vRefNum, parentDirID, directoryName, &t);
  if (err != noErr) return err;
  if (SimulatedReadOnlyFolder(t.folder)) return vLckdErr;
  if (mkdir(t.path.c_str(), 0777) != 0) return ErrnoToStatus(errno, true);
  CatalogChanged();
  SInt32 id = FolderIdForPath(t.path);
  if (createdDirID != nullptr) *createdDirID = id;
  return noErr;
}

OSErr GetWDInfo(SInt16 wdRefNum, SInt16* vRefNum, SInt32* dirID, SInt32* procID) {
  SInt32 folder = 0;
  if (wdRefNum == 0) {
    folder = FolderIdForPath(CurrentDirectory());
    if (folder == 0) return ioErr;
  } else if (wdRefNum == kPlatformVolumeRefNum) {
    folder = fsRtDirID;
  } else if (!WorkingDirFolder(wdRefNum, &folder)) {
    return nsvErr;
  }
  if (vRefNum != nullptr) *vRefNum = kPlatformVolumeRefNum;
  if (dirID != nullptr) *dirID = folder;
  if (procID != nullptr) *procID = 0;
  return noErr;
}

OSErr FlushVol(ConstStr63Param /*volName*/, SInt16 vRefNum) {
  /* Writes go straight to the kernel; there is nothing of ours to flush. */
  std::string folder;
  return ResolveFolder(vRefNum, fsRtDirID, &folder) == nsvErr ? OSErr(nsvErr) : OSErr(noErr);
}

OSErr PBGetVInfoSync(ParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  return pb->ioResult = FillVolumeInfo(pb);
}

OSErr PBHGetVInfoSync(HParamBlockRec* pb) {
  if (pb == nullptr) return paramErr;
  return pb->ioResult = FillVolumeInfo(pb);
}

}  // extern "C"
