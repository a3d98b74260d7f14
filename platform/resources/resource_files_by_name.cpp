/*
** The Resource Manager's entry points that name a file by folder and leaf
** (HOpenResFile, HCreateResFile). Which disk file holds a
** file's resource fork is the File Manager's rule (resource_forks.cpp,
** asked through PlatformLocateResourceFork); reading and writing that file
** is this layer's. The File Manager never calls up into this layer.
**
** A symbolic link named by the FSSpec is an alias file and is refused here
** as by every open of the File Manager: only ResolveAliasFile follows it.
*/
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/files.h"
#include "platform/files/whole_file.h"
#include "platform/resources/resource_manager.h"

namespace {

/* Statuses found before a path reaches the Resource Manager's own calls:
   they are reported through ResError all the same. */
SInt16 FailOpen(OSErr err) {
  PlatformSetResError(err);
  return -1;
}

OSErr StatusOfMissing(int err) { return err == ENOENT || err == ENOTDIR ? OSErr(fnfErr) : OSErr(ioErr); }

}  // namespace

extern "C" {

SInt16 HOpenResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission) {
  if (permission < fsCurPerm || permission > fsRdWrShPerm) return FailOpen(paramErr);
  PlatformResourceForkPlace place;
  OSErr err = PlatformLocateResourceFork(vRefNum, dirID, fileName, &place);
  if (err != noErr) return FailOpen(err);
  struct stat st;
  if (lstat(place.file.c_str(), &st) != 0) return FailOpen(StatusOfMissing(errno));
  if (!S_ISREG(st.st_mode)) return FailOpen(fnfErr);
  struct stat forkStat;
  if (lstat(place.fork.c_str(), &forkStat) != 0) return FailOpen(eofErr);
  if (!S_ISREG(forkStat.st_mode)) return FailOpen(fnfErr);
  if (forkStat.st_size == 0) return FailOpen(eofErr);
  return PlatformOpenResFilePath(place.fork.c_str(), permission);
}

void HCreateResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName) {
  PlatformResourceForkPlace place;
  OSErr err = PlatformLocateResourceFork(vRefNum, dirID, fileName, &place);
  if (err != noErr) {
    PlatformSetResError(err);
    return;
  }
  struct stat st;
  if (lstat(place.file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    PlatformSetResError(dupFNErr);
    return;
  }
  /* A map already there, or anything but a regular file in the fork's
     place, stays: the Resource Manager answers dupFNErr. */
  PlatformCreateResFilePath(place.fork.c_str());
}

}  // extern "C"
