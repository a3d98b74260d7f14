/*
** Alias resolution over symbolic links. A relative link is read from the
** folder holding it, and the folders its text passes through are resolved
** on disk as the kernel resolves them, so an alias names the very entry its
** link reaches (or none); a chain is followed only as far as the kernel
** would follow one, so a loop ends with an error rather than a hang.
*/
#include "platform/files/alias.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/files/internal.h"

using namespace nbfiles;

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit for a path walk

/* The entry a link's text names, found as the kernel finds it: the folders
   on the way are resolved on disk, so a ".." after a link or a missing
   folder means what it means to the kernel, not what the text suggests;
   the last entry itself is not followed. False when a folder on the way is
   missing. */
bool LinkTargetEntry(const std::string& linkPath, const std::string& text, std::string* entry) {
  const std::string candidate = text[0] == '/' ? text : ParentOf(linkPath) + "/" + text;
  const size_t slash = candidate.find_last_of('/');
  std::string folder = slash == 0 ? "/" : candidate.substr(0, slash);
  std::string leaf = candidate.substr(slash + 1);
  if (leaf.empty() || leaf == "." || leaf == "..") {
    folder = candidate;
    leaf.clear();
  }
  char* real = realpath(folder.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string resolved(real);
  std::free(real);
  *entry = leaf.empty() ? resolved : (resolved == "/" ? "" : resolved) + "/" + leaf;
  return true;
}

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
    std::string entry;
    if (!LinkTargetEntry(path, std::string(buffer, size_t(n)), &entry)) return fnfErr;
    path = entry;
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
