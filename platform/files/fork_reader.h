/*
** Positional reads of an open data fork from any thread: a reader that
** takes a large file whole can read its parts side by side, each into the
** place it goes, without the fork's mark or the table of open forks.
**
** The reader holds a descriptor of its own (a duplicate of the fork's), so
** the fork may be closed while the reader lives. A file changed under a
** reader gives what it holds when each part is read; one cut short gives
** short reads past its new end (eofErr), never a fault: the reader of a
** whole file compares what it got with the length it was told.
*/
#ifndef NB_PLATFORM_FILES_FORK_READER_H
#define NB_PLATFORM_FILES_FORK_READER_H

#include <cstddef>

#include "platform/types.h"

struct PlatformForkReader {
  int fd = -1;
  /* The fork's length when the reader was made. */
  SInt64 length = 0;
};

/* A reader of the data fork open under `refNum`: noErr; rfNumErr or
   fnOpnErr for a number that is not an open data fork (a resource fork, or
   a file the Resource Manager holds, included); ioErr when the system
   refuses a descriptor. */
OSErr PlatformOpenForkReader(SInt16 refNum, PlatformForkReader* reader);

/* Up to `count` bytes from `offset`: noErr when all were read, eofErr when
   the fork ends first (`*got` says how many came), ioErr for a failed read,
   paramErr for a reader that is not open. Safe from several threads at
   once on one reader. */
OSErr PlatformForkReadAt(const PlatformForkReader& reader, SInt64 offset, void* buffer, size_t count, size_t* got);

/* Closes the reader's descriptor; nothing for a reader that is not open. */
void PlatformCloseForkReader(PlatformForkReader* reader);

#endif
