/*
** Alias resolution over symbolic links. A relative link is read from the
** folder holding it; a chain is followed only as far as the kernel would
** follow one, so a loop ends with an error rather than a hang.
*/
#include "platform/files/alias.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/files/internal.h"

using namespace nbfiles;

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path walk

}  // namespace

extern "C" OSErr ResolveAliasFile(FSSpec* theSpec, Boolean resolveAliasChains, Boolean* targetIsFolder,
                                  Boolean* wasAliased) {
  if (theSpec == nullptr) return paramErr;
  if (wasAliased != nullptr) *wasAliased = kFalse;
  if (targetIsFolder != nullptr) *targetIsFolder = kFalse;
  Target t;
  OSErr err = ResolveTarget(theSpec->vRefNum, theSpec->parID, theSpec->name, &t);
  if (err != noErr) return err;
  std::string path = t.path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ErrnoToStatus(errno, false);
  bool aliased = false;
  for (int hop = 0; S_ISLNK(st.st_mode); ++hop) {
    if (hop == kMaxLinkHops || (aliased && !resolveAliasChains)) break;
    char buffer[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return ioErr;
    std::string link(buffer, size_t(n));
    path = NormalizeAbsolute(link[0] == '/' ? link : ParentOf(path) + "/" + link);
    aliased = true;
    if (lstat(path.c_str(), &st) != 0) return fnfErr;
  }
  if (S_ISLNK(st.st_mode) && resolveAliasChains) return fnfErr;
  Target resolved;
  err = TargetFromDiskPath(path, &resolved);
  if (err != noErr) return err;
  theSpec->vRefNum = kPlatformVolumeRefNum;
  theSpec->parID = resolved.parID;
  CopyToStr255(resolved.name, theSpec->name);
  if (wasAliased != nullptr) *wasAliased = aliased ? kTrue : kFalse;
  if (targetIsFolder != nullptr) *targetIsFolder = S_ISDIR(st.st_mode) ? kTrue : kFalse;
  return noErr;
}
