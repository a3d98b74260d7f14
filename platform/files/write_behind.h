/*
** Write-behind of a file that is synced before it replaces another (see
** write_behind.cpp): the stage a fork keeps while its bytes go to the disk
** directly, and the calls forks.cpp makes on it.
*/
#ifndef NB_PLATFORM_FILES_WRITE_BEHIND_H
#define NB_PLATFORM_FILES_WRITE_BEHIND_H

#include <cstdint>
#include <string>

#include "platform/files/files.h"

namespace nbfiles {

/* One fork's stage. While `active`, the bytes [base, frontier) are in the
   block being filled, every byte before `base` is in the file or on its
   way there, and the file's length on disk (`diskLength`) may differ from
   the fork's: it is brought to the fork's length when the stage drains. */
/* A fork's direct path before it was asked for, and when there is none. */
constexpr int kNotAsked = -1;
constexpr int kNoDirectPath = -2;

struct WriteBehind {
  bool active = false;
  int directFd = kNotAsked;
  int64_t base = 0;
  int64_t frontier = 0;
  int64_t diskLength = 0;
  /* The first failure of a write the caller was already told had gone
     well; answered by every later write and by the close. */
  OSErr failed = noErr;
};

/* What became of a write offered to an active stage. */
enum class Staged {
  kTaken,   /* in the stage: nothing more to do */
  kBehind,  /* wholly before the stage, and nothing in flight under it: the
               caller writes it to the file as usual */
  kOutside  /* neither: the caller drains the stage, then writes as usual */
};

/* A file made to take another's place: remembered by its path until it
   does (or goes), so that its forks may write behind. */
void HeadedForSync(const std::string& path);
void NoLongerHeadedForSync(const std::string& path);
bool IsHeadedForSync(const std::string& path);

/* Starts the stage of the fork open on `fd`, `length` bytes long on disk,
   for a write of `count` bytes at `mark`. False (nothing changed) when
   this write should not or cannot start one: too small, the stage busy
   with another fork, or no direct path to the file. */
bool WriteBehindStart(WriteBehind* w, int fd, int64_t mark, int64_t count, int64_t length);

/* Offers a write of `count` bytes at `mark` to the active stage. */
Staged WriteBehindPut(WriteBehind* w, int fd, int64_t mark, const void* bytes, int64_t count);

/* Every staged byte to the file, which is then `length` long; the stage
   ends. Answers the first failure met (kept in `failed` too). */
OSErr WriteBehindDrain(WriteBehind* w, int fd, int64_t length);

/* Drains as WriteBehindDrain and lets the direct path go (the fork closes). */
OSErr WriteBehindClose(WriteBehind* w, int fd, int64_t length);

}  // namespace nbfiles

#endif
