/*
** Where a file's resource fork lives, and the Resource Manager's FSSpec entry
** points built on that rule.
**
** Linux files have one fork. A resource-only file (the program's resource
** files, a plug-in's companion file, the preferences file) holds the
** resource-file layout as its whole content; a file that also holds data
** keeps its resources in the sidecar "NAME.rsrc". One rule, used by
** HOpenResFile, HCreateResFile and HOpenRF alike, decides which bytes are a
** file's resource fork:
**
**   1. the sidecar, when it exists;
**   2. else the file itself, when it begins with a resource-file header
**      whose areas fit inside it;
**   3. else the sidecar (not made yet: the fork is empty).
**
** HCreateResFile on a missing file makes a resource-only file. An existing
** file that is empty or holds data gets its map in a sidecar, so resources
** never land where data will be written. Emptying a resource-only file
** through HOpenRF and then calling HCreateResFile therefore moves its
** resources into a sidecar beside the now empty file; the pair behaves as
** one file (listing, renaming and deleting treat it so).
*/
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>

#include "platform/files/internal.h"
#include "platform/resources/resource_manager.h"

namespace nbfiles {

namespace {

constexpr size_t kResourceHeaderSize = 16;
/* The map's fixed part and its type count: the smallest map there is. */
constexpr uint64_t kSmallestMap = 30;

uint32_t BigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

/* True when the file begins with a resource-file header whose data area and
   map both lie inside it, which text or a data document does by chance
   practically never. */
bool HoldsResourceHeader(const std::string& path, int64_t size) {
  if (size < int64_t(kResourceHeaderSize + kSmallestMap)) return false;
  std::ifstream in(path, std::ios::binary);
  unsigned char header[kResourceHeaderSize];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  const uint64_t dataOffset = BigEndian32(header);
  const uint64_t mapOffset = BigEndian32(header + 4);
  const uint64_t dataLength = BigEndian32(header + 8);
  const uint64_t mapLength = BigEndian32(header + 12);
  const uint64_t end = uint64_t(size);
  return dataOffset >= kResourceHeaderSize && mapOffset >= kResourceHeaderSize && mapLength >= kSmallestMap &&
         dataOffset + dataLength <= end && mapOffset + mapLength <= end;
}

/* Statuses of the creation and open paths that never reach the Resource
   Manager: it must report them through ResError all the same. */
SInt16 FailOpen(OSErr err) {
  PlatformSetResError(err);
  return -1;
}

}  // namespace

std::string ResourceForkPath(const std::string& path) {
  const std::string sidecar = SidecarPath(path);
  struct stat st;
  if (stat(sidecar.c_str(), &st) == 0) return sidecar;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return sidecar;
  if (HoldsResourceHeader(path, st.st_size)) return path;
  return sidecar;
}

}  // namespace nbfiles

using namespace nbfiles;

extern "C" {

SInt16 HOpenResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission) {
  if (permission < fsCurPerm || permission > fsRdWrShPerm) return FailOpen(paramErr);
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) return FailOpen(err);
  struct stat st;
  if (stat(t.path.c_str(), &st) != 0) return FailOpen(ErrnoToStatus(errno, false));
  if (!S_ISREG(st.st_mode)) return FailOpen(fnfErr);
  const std::string fork = ResourceForkPath(t.path);
  struct stat forkStat;
  if (stat(fork.c_str(), &forkStat) != 0 || forkStat.st_size == 0) return FailOpen(eofErr);
  return PlatformOpenResFilePath(fork.c_str(), permission);
}

void HCreateResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName) {
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) {
    PlatformSetResError(err);
    return;
  }
  struct stat st;
  const bool exists = stat(t.path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    PlatformSetResError(dupFNErr);
    return;
  }
  const std::string fork = exists ? ResourceForkPath(t.path) : t.path;
  struct stat forkStat;
  const bool forkIsNew = stat(fork.c_str(), &forkStat) != 0;
  if (forkIsNew && SimulatedReadOnlyFolder(t.folder)) {
    PlatformSetResError(vLckdErr);
    return;
  }
  /* A map already there stays; the Resource Manager answers dupFNErr. */
  PlatformCreateResFilePath(fork.c_str());
  if (forkIsNew && !exists) CatalogChanged();
}

}  // extern "C"
