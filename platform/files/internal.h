/*
** What the parts of the file layer share and nothing outside it sees: the
** folder-id table and the resolution of (volume, folder, name) to a disk
** path, the open-fork table, the Finder information store, the simulated
** failures and the mapping of errno to Toolbox statuses. Disk paths are
** absolute UTF-8; Toolbox names are Windows-1252.
*/
#ifndef NB_PLATFORM_FILES_INTERNAL_H
#define NB_PLATFORM_FILES_INTERNAL_H

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/simulate.h"

namespace nbfiles {

/* The one volume's name, as volume calls answer it. */
extern const char kVolumeName[];

/* A name or path resolved against a folder. `path` is the absolute disk path
   (it may not exist); `parID` the id of the folder holding it, whose path is
   `folder` (already canonical); `name` the last component in Windows-1252. */
struct Target {
  std::string path;
  std::string folder;
  SInt32 parID = 0;
  std::string name;
};

/* Volume and folder id to the folder's canonical path: nsvErr for a volume
   that is not ours, dirNFErr for an unknown or vanished folder. */
OSErr ResolveFolder(SInt16 vRefNum, SInt32 dirID, std::string* folder);

/* Resolves a name, partial path or full path (Windows-1252, '/' or '\').
   Only the folder part must exist: dirNFErr otherwise, bdNamErr for a name
   that cannot be a file name. An empty name names the folder itself. */
OSErr ResolveTarget(SInt16 vRefNum, SInt32 dirID, std::string_view name, Target* target);
OSErr ResolveTarget(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, Target* target);
/* The same for an absolute, normalised disk path (UTF-8). */
OSErr TargetFromDiskPath(const std::string& absolute, Target* target);

/* A Windows-form path (Windows-1252, either separator, optional drive) as an
   absolute disk path, resolved as ResolveTarget resolves names: every
   component before the last an existing folder, ".." going up from the
   folder reached, the last component as given; relative ones start at the
   current directory. False for a path with no disk form or a folder part
   that does not exist. */
bool WindowsPathToDisk(std::string_view path, std::string* disk);

/* Lexical normalisation of an absolute path: "." and ".." resolved, repeated
   and trailing separators dropped. */
std::string NormalizeAbsolute(std::string_view path);
std::string CurrentDirectory();
std::string ParentOf(const std::string& path);
std::string LeafOf(const std::string& path);

/* The folder of a working-directory reference; false when it is none. */
bool WorkingDirFolder(SInt16 wdRefNum, SInt32* dirID);

/* The id of an existing folder (canonicalised first); 0 when the path is no
   folder. */
SInt32 FolderIdForPath(const std::string& path);
/* After a folder was renamed, ids below it follow it. */
void FolderRenamed(const std::string& from, const std::string& to);

/* Disk (UTF-8) and Toolbox (Windows-1252) forms of a name. */
bool DiskNameToToolbox(std::string_view utf8, std::string* cp1252);
void CopyToStr255(std::string_view text, StringPtr out);
std::string_view PascalView(ConstStr255Param s);

/* Statuses for a failed system call. `changesFolder`: the call adds, removes
   or renames an entry, so a refusal means the folder is write-protected. */
OSErr ErrnoToStatus(int err, bool changesFolder);

/* Dates: seconds since 1904 in local time, the Toolbox form. */

std::string SidecarPath(const std::string& path);
bool IsSidecarName(std::string_view utf8Name);
/* The disk file holding the resource fork of the file at `path`: the file
   itself for a resource-only file, else its sidecar (see
   resource_forks.cpp). */
std::string ResourceForkPath(const std::string& path);
/* True when the regular file at `path` begins with a resource-file header
   whose areas fit inside it: only such a sidecar goes with its file when
   the file is deleted or renamed. */
bool HoldsResourceMap(const std::string& path);
/* The host path of the resource file the Resource Manager has open under
   `refNum`, or nil (see PlatformSetResFilePathProc). */
const char* OpenResourceFilePath(SInt16 refNum);

/* Finder information (see finder_info.cpp). `isAlias` sets kIsAlias. */
void ReadFinderInfo(const std::string& path, const std::string& name, bool isAlias, FInfo* info);
OSErr WriteFinderInfo(const std::string& path, const FInfo& info);
void FinderInfoMoved(const std::string& from, const std::string& to);
void FinderInfoForgotten(const std::string& path);

/* Open forks (see forks.cpp). */
struct OpenState {
  bool dataOpen = false;
  bool resourceOpen = false;
  SInt16 refNum = 0;
};
OpenState OpenStateOf(const std::string& path);
/* The descriptor of the data fork open under `refNum`, for reading it at
   offsets (fork_reader.cpp):
   rfNumErr or fnOpnErr as the other calls answer, and rfNumErr for a
   resource fork or a fork without a file yet. */
OSErr DataForkDescriptor(SInt16 refNum, int* fd);
void OpenPathsRenamed(const std::string& from, const std::string& to, const std::string& newName);

/* Simulated failures (see simulate.cpp). */
bool SimulatedLocked(const std::string& path);
bool SimulatedReadOnlyFolder(const std::string& folder);
/* Asks for `growth` more bytes on disk; answers how many may be written. */
int64_t SimulatedSpaceFor(int64_t growth);
void SimulatedSpaceUsed(int64_t growth);
int32_t SimulatedOpenLimit();
/* Every write to a fork calls it first (the simulated crash). */
void SimulatedWriteStarts();
void SimulatedPathMoved(const std::string& from, const std::string& to);
/* The count behind PlatformForkCallCounts, kept by forks.cpp. */
PlatformForkCalls& ForkCalls();

/* Folder entries in catalogue order (case-insensitive), sidecars and names
   without a Windows-1252 form or holding a backslash left out. */
struct Entry {
  std::string diskName;
  std::string name;
};
OSErr ListFolder(const std::string& folder, std::vector<Entry>* entries);

/* Any entry added, removed or renamed: walks by index start a fresh listing. */
void CatalogChanged();

/* A persistent per-file number (from the inode). */
SInt32 FileNumberOf(const struct stat& st);

}  // namespace nbfiles

#endif
