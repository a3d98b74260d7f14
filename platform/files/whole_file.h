/*
** Whole-file I/O for the layers that keep a file's content in memory and
** write it back at once: the Resource Manager (resource files) and the
** profile. Both go through the file layer here, so they meet the same
** refusals and the same simulated failures as every fork the File Manager
** opens. Paths are absolute UTF-8 disk paths.
**
** The file layer knows nothing of the Resource Manager; what it needs to
** answer control-block queries on open resource files the Resource Manager
** hands it (PlatformSetResFilePathProc).
*/
#ifndef NB_PLATFORM_FILES_WHOLE_FILE_H
#define NB_PLATFORM_FILES_WHOLE_FILE_H

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "platform/files/files.h"

/* Reads the whole content of the regular file at `path`. The open never
   blocks and never waits on a FIFO; only a regular file is read.
   Answers noErr; fnfErr for a missing entry or one that is not a regular
   file (a folder, FIFO, device or socket); permErr when it may not be read;
   mFulErr when it holds more than `maxBytes` (or more than memory takes),
   with nothing read; ioErr for a failed read. `bytes` is left empty on
   failure. */
OSErr PlatformReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* bytes);

/* Replaces the content of the file at `path` by `bytes`, or makes the file
   when it is missing (with `newFileMode`, less the umask). The bytes go to a
   temporary file of an unpredictable name in the same folder, created
   exclusively and never through a link, given the original's mode, owner
   (where permitted) and extended attributes, flushed to disk and renamed
   over the original: afterwards the file holds either the old bytes or the
   new ones, never part of either. Statuses, the old file untouched on each:
     vLckdErr  the folder is write-protected (simulated) or may not be changed;
     fLckdErr  the file is locked (simulated);
     dskFulErr the disk cannot hold the new content beside the old one;
     wPrErr    the file system is read-only;
     fnfErr    the entry exists but is not a regular file, or the folder is
               missing;
     ioErr     any other failure. */
OSErr PlatformReplaceWholeFile(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode);

/* Makes an empty regular file, mode 0600, of an unpredictable name in the
   folder of the file `original` names, for a writer that must not touch the
   original until its new content is complete (PlatformReplaceFile). The name
   is created exclusively and never through a link. `beside` receives its
   FSSpec. vLckdErr: the folder is write-protected (simulated); other
   failures as for HCreate. */
OSErr PlatformCreateFileBeside(const FSSpec* original, FSSpec* beside);

/* Puts the file `replacement` (made by PlatformCreateFileBeside, complete and
   closed) in the place of `original`, in one step: it is given the
   original's mode, owner (where permitted) and extended attributes, flushed
   to disk and renamed over the original, and the folder is flushed. A crash
   at any moment leaves under the original's name either the old file or the
   new one. With no original the replacement takes the name with the mode a
   file created there gets (0666 less the umask); a link,
   FIFO or device in its place is replaced as an entry of the folder, never
   followed. Statuses, both files untouched on each:
     paramErr  the two are not in one folder;
     fBsyErr   either file is open;
     vLckdErr  the folder is write-protected (simulated);
     fLckdErr  the original is locked (simulated);
     fnfErr    the replacement is missing or no regular file, or the
               original is a folder;
     ioErr     any other failure. */
OSErr PlatformReplaceFile(const FSSpec* replacement, const FSSpec* original);

/* Gives the regular file `file` (one PlatformCreateFileBeside made, 0600)
   the mode a file created in its folder gets, 0666 less the umask: for a
   replacement about to take a name no file has, where a plain create
   would have made it. A link is not followed. */
OSErr PlatformGiveNewFileMode(const FSSpec* file);

/* Removes what a replacement killed part-way left in the folder of the file
   `beside` names: entries named as this layer names its temporary files
   that are regular files (never a link, nor what one names), owned by this
   user, not open here, and unchanged for a minute before `startedAt` (the
   time the caller's save or open began), so a save still running in
   another program keeps its file. Answers how many went; a folder that
   cannot be read or changed loses nothing. */
int PlatformRemoveStaleTemporaries(const FSSpec* beside, time_t startedAt);

/* The disk file holding the resource fork of the file named by (volume,
   folder, name), by the rule of resource_forks.cpp. `file` is the file's own
   path; `fork` the path holding its resource fork (the file itself or its
   sidecar); `folder` the canonical folder. The entry itself need not exist.
   Answers the resolution's status (dirNFErr, nsvErr, bdNamErr...). */
struct PlatformResourceForkPlace {
  std::string file;
  std::string fork;
  std::string folder;
};
OSErr PlatformLocateResourceFork(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name,
                                 PlatformResourceForkPlace* place);

/* The host path of the resource file open under `refNum`, or nil when none
   is. The Resource Manager installs it, so that the File Manager's queries
   by reference number (PBGetFCBInfoSync, GetEOF, GetVRefNum) answer for
   resource files too. */
typedef const char* (*PlatformResFilePathProc)(SInt16 refNum);
void PlatformSetResFilePathProc(PlatformResFilePathProc proc);

#endif
