/*
** Where a file's resource fork lives. The Resource Manager's FSSpec entry
** points (platform/resources/resource_files_by_name.cpp) ask here through
** PlatformLocateResourceFork.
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
**
** The sidecar rule also claims a user's own unrelated "X.rsrc" for "X".
** Stored documents rely on the rule, so it stays; but deleting or renaming
** "X" takes the sidecar along only when it begins with a resource map
** (HoldsResourceMap), so a file that is no resource fork is never lost.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/big_endian.h"
#include "platform/files/internal.h"
#include "platform/files/whole_file.h"

namespace nbfiles {

namespace {

constexpr size_t kResourceHeaderSize = 16;
/* The map's fixed part and its type count: the smallest map there is. */
constexpr uint64_t kSmallestMap = 30;

}  // namespace

/* True when the regular file at `path` begins with a resource-file header
   whose data area and map both lie inside it, which text or a data document
   does by chance practically never. The open never blocks, and what was
   opened is what is checked. */
bool HoldsResourceMap(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  uint8_t header[kResourceHeaderSize];
  const bool read = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    st.st_size >= int64_t(kResourceHeaderSize + kSmallestMap) &&
                    pread(fd, header, sizeof header, 0) == ssize_t(sizeof header);
  close(fd);
  if (!read) return false;
  const uint64_t dataOffset = nbbe::GetU32(header);
  const uint64_t mapOffset = nbbe::GetU32(header + 4);
  const uint64_t dataLength = nbbe::GetU32(header + 8);
  const uint64_t mapLength = nbbe::GetU32(header + 12);
  const uint64_t end = uint64_t(st.st_size);
  return dataOffset >= kResourceHeaderSize && mapOffset >= kResourceHeaderSize && mapLength >= kSmallestMap &&
         dataOffset + dataLength <= end && mapOffset + mapLength <= end;
}

std::string ResourceForkPath(const std::string& path) {
  const std::string sidecar = SidecarPath(path);
  struct stat st;
  if (lstat(sidecar.c_str(), &st) == 0) return sidecar;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return sidecar;
  if (HoldsResourceMap(path)) return path;
  return sidecar;
}

}  // namespace nbfiles

using namespace nbfiles;

OSErr PlatformLocateResourceFork(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name,
                                 PlatformResourceForkPlace* place) {
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, name, &t);
  if (err != noErr) return err;
  place->file = t.path;
  place->folder = t.folder;
  struct stat st;
  place->fork = lstat(t.path.c_str(), &st) == 0 ? ResourceForkPath(t.path) : t.path;
  return noErr;
}
