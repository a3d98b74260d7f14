/*
** Open forks: the table behind file reference numbers. A reference number
** indexes the table; one that was handed out and closed answers fnOpnErr,
** one that never was answers rfNumErr, as the Toolbox distinguishes a free
** control block from no control block. Each fork keeps its own mark and is
** read and written with pread/pwrite, so two paths to one file never
** disturb each other's position.
**
** Only one path may write a file at a time (opWrErr, with the writer's
** reference number), except paths that all asked for shared writing. That
** one writer knows the fork's length once it has asked for it: its own
** writes and changes of length are all that move it, so a writer asks the
** file's state once rather than before every write. A path that only
** reads, or one of several writers, asks each time. The
** resource fork is a resource-only file's own bytes, else the sidecar
** "NAME.rsrc" (see resource_forks.cpp); while a sidecar does not exist the
** fork reads as empty and the sidecar is made at the first byte written.
**
** The data fork of a file made to take another's place (a save's fresh
** file, synced before it is renamed) writes behind: its large appends go
** to the disk directly while the writer goes on (write_behind.cpp). Its
** length on disk may then lag behind or run ahead of the fork's; a read of
** staged bytes, another path's open, a cut of the length and the close
** bring the file up to date first.
*/
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/files/internal.h"
#include "platform/files/whole_file.h"
#include "platform/files/write_behind.h"

namespace nbfiles {

namespace {

constexpr SInt16 kFirstFileRefNum = 2;
/* Far below what the process may hold, so the program's own limit learnt
   from tmfoErr is what counts. It also keeps fork numbers below the ones
   the Resource Manager gives its files (from 1024), so a reference number
   names one thing only. */
constexpr int32_t kMaxOpenForks = 1000;
/* Marks and lengths are 32-bit signed in every call: the furthest position
   the program can name. */
constexpr int64_t kMaxMark = INT32_MAX;

struct Fork {
  bool inUse = false;
  int fd = -1;
  bool resource = false;
  bool canWrite = false;
  bool shared = false;
  SInt32 mark = 0;
  std::string path;      /* the file's (data fork's) path */
  std::string forkPath;  /* the path actually opened */
  SInt32 parID = 0;
  std::string name;
  /* The fork's length as the sole writer last left it; -1 when not known. */
  int64_t length = -1;
  /* The sole writer of a file headed for a sync may write behind. */
  bool headedForSync = false;
  WriteBehind behind;
};

std::vector<Fork>& Forks() {
  static std::vector<Fork> forks;
  return forks;
}

int32_t OpenCount() {
  int32_t n = 0;
  for (const Fork& f : Forks()) n += f.inUse ? 1 : 0;
  return n;
}

OSErr Lookup(SInt16 refNum, Fork** fork) {
  auto& forks = Forks();
  int index = refNum - kFirstFileRefNum;
  if (index < 0 || size_t(index) >= forks.size()) return rfNumErr;
  if (!forks[size_t(index)].inUse) return fnOpnErr;
  *fork = &forks[size_t(index)];
  return noErr;
}

bool KeepsLength(const Fork& f) { return f.canWrite && !f.shared; }

int64_t ForkLength(Fork& f) {
  if (f.fd < 0) return 0;
  if (f.length >= 0) return f.length;
  ++ForkCalls().states;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return 0;
  if (KeepsLength(f)) f.length = int64_t(st.st_size);
  return int64_t(st.st_size);
}

/* After a change of the fork's length by this path: the new length when
   known (-1 when not). */
void LengthChanged(Fork& f, int64_t length) { f.length = KeepsLength(f) ? length : -1; }

SInt32 ClampToI32(int64_t v) { return SInt32(v > kMaxMark ? kMaxMark : v); }

/* Makes the sidecar of a resource fork that was opened before it existed. */
OSErr MaterialiseSidecar(Fork* f) {
  if (f->fd >= 0) return noErr;
  if (SimulatedReadOnlyFolder(ParentOf(f->forkPath))) return vLckdErr;
  int fd = open(f->forkPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToStatus(errno, true);
  f->fd = fd;
  return noErr;
}

/* The file brought up to date with what the fork staged; answers a failure
   of the staged writes. */
OSErr Drain(Fork& f) { return f.behind.active ? WriteBehindDrain(&f.behind, f.fd, ForkLength(f)) : OSErr(noErr); }

/* Whoever opens a file reads what its writers staged. */
void DrainWritersOf(const std::string& forkPath) {
  for (Fork& other : Forks()) {
    if (other.inUse && other.forkPath == forkPath) Drain(other);
  }
}

/* Offers a write at the mark to the fork's stage, starting one for a large
   write to a file headed for a sync. kOutside: the caller writes as usual
   (the stage, if any, drained first). */
Staged WriteStaged(Fork& f, const void* bytes, int64_t count) {
  WriteBehind& w = f.behind;
  if (!w.active && !(f.headedForSync && WriteBehindStart(&w, f.fd, f.mark, count, ForkLength(f)))) {
    return Staged::kOutside;
  }
  const Staged staged = WriteBehindPut(&w, f.fd, f.mark, bytes, count);
  if (staged == Staged::kOutside) WriteBehindDrain(&w, f.fd, ForkLength(f));
  return staged;
}

/* Checks disk space for growing a fork to `newLength`; answers the bytes of
   growth that fit. */
int64_t SpaceForGrowth(Fork& f, int64_t newLength) {
  int64_t growth = newLength - ForkLength(f);
  return growth <= 0 ? 0 : SimulatedSpaceFor(growth);
}

OSErr OpenFork(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, bool resource,
               SInt16* refNum) {
  if (refNum == nullptr) return paramErr;
  *refNum = 0;
  if (permission < fsCurPerm || permission > fsRdWrShPerm) return paramErr;
  Target t;
  OSErr err = ResolveTarget(vRefNum, dirID, fileName, &t);
  if (err != noErr) return err;
  /* A symbolic link is an alias file: it is followed only through
     ResolveAliasFile, never by an open that could then write outside the
     folder the program named. */
  struct stat st;
  if (lstat(t.path.c_str(), &st) != 0) return ErrnoToStatus(errno, false);
  if (S_ISLNK(st.st_mode)) return fnfErr;
  /* Found, but a folder, a pipe or a device: no file to open. */
  if (!S_ISREG(st.st_mode)) return notAFileErr;

  bool wantsWrite = permission != fsRdPerm;
  bool shared = permission == fsRdWrShPerm;
  bool locked = SimulatedLocked(t.path);
  if (locked && permission != fsCurPerm && wantsWrite) return permErr;
  if (permission == fsCurPerm && locked) wantsWrite = false;
  std::string forkPath = resource ? ResourceForkPath(t.path) : t.path;
  DrainWritersOf(forkPath);
  if (wantsWrite) {
    for (size_t i = 0; i < Forks().size(); ++i) {
      const Fork& other = Forks()[i];
      if (other.inUse && other.canWrite && other.forkPath == forkPath && !(shared && other.shared)) {
        *refNum = SInt16(kFirstFileRefNum + SInt16(i));
        return opWrErr;
      }
    }
  }
  int32_t limit = SimulatedOpenLimit();
  if (OpenCount() >= (limit > 0 && limit < kMaxOpenForks ? limit : kMaxOpenForks)) return tmfoErr;

  /* Non-blocking so that a FIFO cannot hang the open; only plain files pass.
     Never through a link planted in place of the file or its sidecar. */
  int flags = O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  int fd = open(forkPath.c_str(), flags | (wantsWrite ? O_RDWR : O_RDONLY));
  if (fd < 0 && permission == fsCurPerm && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    wantsWrite = false;
    fd = open(forkPath.c_str(), flags | O_RDONLY);
  }
  if (fd < 0 && errno == ELOOP) return fnfErr;
  if (fd < 0 && !(resource && errno == ENOENT)) return ErrnoToStatus(errno, false);
  if (fd >= 0) {
    struct stat forkStat;
    if (fstat(fd, &forkStat) != 0 || !S_ISREG(forkStat.st_mode)) {
      close(fd);
      return notAFileErr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }

  auto& forks = Forks();
  size_t slot = 0;
  while (slot < forks.size() && forks[slot].inUse) ++slot;
  if (slot == forks.size()) forks.emplace_back();
  Fork& f = forks[slot];
  f = Fork{};
  f.inUse = true;
  f.fd = fd;
  f.resource = resource;
  f.canWrite = wantsWrite;
  f.shared = shared;
  f.path = t.path;
  f.forkPath = forkPath;
  f.parID = t.parID;
  f.name = t.name;
  f.headedForSync = !resource && wantsWrite && !shared && IsHeadedForSync(t.path);
  *refNum = SInt16(kFirstFileRefNum + SInt16(slot));
  return noErr;
}

PlatformResFilePathProc& ResFilePathProc() {
  static PlatformResFilePathProc proc = nullptr;
  return proc;
}

/* An open resource file's reference number is one the program also hands to
   the File Manager (its volume, its name and folder). Answers the file the
   fork belongs to and the bytes that hold it; false for any other number. */
bool ResourceFileOf(SInt16 refNum, Target* t, std::string* forkPath) {
  const char* path = OpenResourceFilePath(refNum);
  if (path == nullptr) return false;
  *forkPath = path;
  std::string file = *forkPath;
  struct stat st;
  if (IsSidecarName(LeafOf(file))) {
    std::string owner = file.substr(0, file.size() - (SidecarPath("").size()));
    if (stat(owner.c_str(), &st) == 0 && S_ISREG(st.st_mode)) file = owner;
  }
  return TargetFromDiskPath(file, t) == noErr;
}

}  // namespace

const char* OpenResourceFilePath(SInt16 refNum) {
  PlatformResFilePathProc proc = ResFilePathProc();
  return proc != nullptr ? proc(refNum) : nullptr;
}

OpenState OpenStateOf(const std::string& path) {
  OpenState state;
  for (size_t i = 0; i < Forks().size(); ++i) {
    const Fork& f = Forks()[i];
    if (!f.inUse || f.path != path) continue;
    (f.resource ? state.resourceOpen : state.dataOpen) = true;
    if (state.refNum == 0) state.refNum = SInt16(kFirstFileRefNum + SInt16(i));
  }
  return state;
}

OSErr DataForkDescriptor(SInt16 refNum, int* fd) {
  Fork* f;
  const OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  if (f->resource || f->fd < 0) return rfNumErr;
  if (const OSErr staged = Drain(*f); staged != noErr) return staged;
  *fd = f->fd;
  return noErr;
}

void OpenPathsRenamed(const std::string& from, const std::string& to, const std::string& newName) {
  for (Fork& f : Forks()) {
    if (!f.inUse) continue;
    if (f.path == from) {
      f.forkPath = f.forkPath == f.path ? to : SidecarPath(to);
      f.path = to;
      f.name = newName;
    } else if (f.path.size() > from.size() && f.path.compare(0, from.size(), from) == 0 &&
               f.path[from.size()] == '/') {
      const bool ownBytes = f.forkPath == f.path;
      f.path = to + f.path.substr(from.size());
      f.forkPath = ownBytes ? f.path : SidecarPath(f.path);
    }
  }
}

}  // namespace nbfiles

using namespace nbfiles;

void PlatformSetResFilePathProc(PlatformResFilePathProc proc) { ResFilePathProc() = proc; }

extern "C" {

OSErr PBHOpen(HParamBlockRec* pb, Boolean /*async: always completes at once*/) {
  if (pb == nullptr) return paramErr;
  pb->ioResult = OpenFork(pb->ioVRefNum, pb->ioDirID, pb->ioNamePtr, pb->ioPermssn, false, &pb->ioRefNum);
  return pb->ioResult;
}

OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  return OpenFork(vRefNum, dirID, fileName, permission, false, refNum);
}

OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  return OpenFork(vRefNum, dirID, fileName, permission, false, refNum);
}

OSErr HOpenRF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum) {
  return OpenFork(vRefNum, dirID, fileName, permission, true, refNum);
}

OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr) {
  if (count == nullptr) return paramErr;
  SInt32 wanted = *count;
  *count = 0;
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  if (wanted < 0 || (wanted > 0 && buffPtr == nullptr)) return paramErr;
  /* A read past the staged bytes (a cache refilled where the writer goes
     on) leaves the stage be: there the file is what the disk holds, up to
     the fork's length, whatever the disk's own length. */
  const bool pastStage = f->behind.active && int64_t(f->mark) >= f->behind.frontier;
  if (!pastStage) {
    if (const OSErr staged = Drain(*f); staged != noErr) return staged;
  }
  /* The mark cannot pass what a 32-bit position addresses: a fork of 2 GB or
     more reads as ending there. */
  int64_t reachable = std::min<int64_t>(wanted, int64_t(kMaxMark) - f->mark);
  if (pastStage) reachable = std::clamp<int64_t>(ForkLength(*f) - f->mark, 0, reachable);
  int64_t got = 0;
  while (f->fd >= 0 && got < reachable) {
    ++ForkCalls().reads;
    ssize_t n = pread(f->fd, static_cast<char*>(buffPtr) + got, size_t(reachable - got), off_t(f->mark) + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      f->mark += SInt32(got);
      *count = SInt32(got);
      return ioErr;
    }
    if (n == 0) break;
    got += n;
  }
  /* A length set while staging reaches the disk when the stage drains:
     until then its bytes read as the zeros they are. */
  if (pastStage && got < reachable) {
    std::memset(static_cast<char*>(buffPtr) + got, 0, size_t(reachable - got));
    got = reachable;
  }
  f->mark += SInt32(got);
  *count = SInt32(got);
  return got < wanted ? OSErr(eofErr) : OSErr(noErr);
}

OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr) {
  if (count == nullptr) return paramErr;
  SInt32 wanted = *count;
  *count = 0;
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  if (wanted < 0 || (wanted > 0 && buffPtr == nullptr)) return paramErr;
  if (!f->canWrite) return wrPermErr;
  if (wanted == 0) return noErr;
  SimulatedWriteStarts();
  if (int64_t(f->mark) + wanted > kMaxMark) return dskFulErr;
  if ((err = MaterialiseSidecar(f)) != noErr) return err;

  int64_t length = ForkLength(*f);
  int64_t end = int64_t(f->mark) + wanted;
  int64_t growth = end > length ? end - length : 0;
  int64_t allowedGrowth = growth > 0 ? SimulatedSpaceFor(growth) : 0;
  int64_t toWrite = wanted - (growth - allowedGrowth);
  int64_t done = 0;
  OSErr result = toWrite < wanted ? OSErr(dskFulErr) : OSErr(noErr);
  if (toWrite > 0 && WriteStaged(*f, buffPtr, toWrite) == Staged::kTaken) done = toWrite;
  while (done < toWrite) {
    ++ForkCalls().writes;
    ssize_t n = pwrite(f->fd, static_cast<const char*>(buffPtr) + done, size_t(toWrite - done), off_t(f->mark) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = n < 0 ? ErrnoToStatus(errno, false) : OSErr(dskFulErr);
      break;
    }
    done += n;
  }
  int64_t newEnd = int64_t(f->mark) + done;
  if (newEnd > length) {
    SimulatedSpaceUsed(newEnd - length);
    LengthChanged(*f, newEnd);
  }
  f->mark += SInt32(done);
  *count = SInt32(done);
  return result == noErr ? f->behind.failed : result;
}

OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  int64_t length = ForkLength(*f);
  int64_t target;
  switch (posMode) {
    case fsAtMark:
      return noErr;
    case fsFromStart:
      target = posOff;
      break;
    case fsFromLEOF:
      target = length + posOff;
      break;
    case fsFromMark:
      target = int64_t(f->mark) + posOff;
      break;
    default:
      return paramErr;
  }
  /* Before the start, or past what the mark can hold (a fork of 2 GB or
     more): refused, the mark where it was. */
  if (target < 0 || target > kMaxMark) return posErr;
  if (target > length) {
    f->mark = ClampToI32(length);
    return eofErr;
  }
  f->mark = SInt32(target);
  return noErr;
}

OSErr GetFPos(SInt16 refNum, SInt32* filePos) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  if (filePos != nullptr) *filePos = f->mark;
  return noErr;
}

OSErr GetEOF(SInt16 refNum, SInt32* logEOF) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  Target t;
  std::string forkPath;
  if (err != noErr && ResourceFileOf(refNum, &t, &forkPath)) {
    struct stat st;
    if (stat(forkPath.c_str(), &st) != 0) return ErrnoToStatus(errno, false);
    if (logEOF != nullptr) *logEOF = ClampToI32(st.st_size);
    return noErr;
  }
  if (err != noErr) return err;
  if (logEOF != nullptr) *logEOF = ClampToI32(ForkLength(*f));
  return noErr;
}

OSErr SetEOF(SInt16 refNum, SInt32 logEOF) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  if (!f->canWrite) return wrPermErr;
  if (logEOF < 0) return paramErr;
  if (f->fd < 0 && logEOF == 0) return noErr;
  if ((err = MaterialiseSidecar(f)) != noErr) return err;
  int64_t length = ForkLength(*f);
  int64_t growth = int64_t(logEOF) - length;
  if (growth > 0 && SpaceForGrowth(*f, logEOF) < growth) return dskFulErr;
  if (f->behind.active && growth >= 0) {
    /* The staged bytes stay; the file takes the length when they land.
       Only a growth waits: past the fork's length the disk holds nothing
       (or the zeros of a length set ahead), where a cut must take away
       what it holds at once. */
    LengthChanged(*f, logEOF);
    if (growth > 0) SimulatedSpaceUsed(growth);
    if (f->mark > logEOF) f->mark = logEOF;
    return noErr;
  }
  if ((err = Drain(*f)) != noErr) return err;
  ++ForkCalls().lengthChanges;
  if (ftruncate(f->fd, off_t(logEOF)) != 0) {
    LengthChanged(*f, -1);
    return ErrnoToStatus(errno, false);
  }
  LengthChanged(*f, logEOF);
  if (growth > 0) SimulatedSpaceUsed(growth);
  if (f->mark > logEOF) f->mark = logEOF;
  return noErr;
}

OSErr FSClose(SInt16 refNum) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  if (err != noErr) return err;
  const OSErr staged = WriteBehindClose(&f->behind, f->fd, f->behind.active ? ForkLength(*f) : 0);
  int rc = f->fd >= 0 ? close(f->fd) : 0;
  f->inUse = false;
  f->fd = -1;
  if (staged != noErr) return staged;
  return rc == 0 ? OSErr(noErr) : OSErr(ioErr);
}

OSErr GetVRefNum(SInt16 refNum, SInt16* vRefNum) {
  Fork* f;
  OSErr err = Lookup(refNum, &f);
  Target t;
  std::string forkPath;
  if (err != noErr && ResourceFileOf(refNum, &t, &forkPath)) err = noErr;
  if (err != noErr) return err;
  if (vRefNum != nullptr) *vRefNum = kPlatformVolumeRefNum;
  return noErr;
}

OSErr PBGetFCBInfoSync(FCBPBRec* pb) {
  if (pb == nullptr) return paramErr;
  if (pb->ioFCBIndx != 0) return pb->ioResult = paramErr;
  Fork* f;
  OSErr err = Lookup(pb->ioRefNum, &f);
  Target t;
  std::string forkPath;
  if (err != noErr && ResourceFileOf(pb->ioRefNum, &t, &forkPath)) {
    /* The Resource Manager holds the file's bytes in memory: no mark. */
    CopyToStr255(t.name, pb->ioNamePtr);
    struct stat st;
    pb->ioFCBFlNm = stat(t.path.c_str(), &st) == 0 ? FileNumberOf(st) : 0;
    pb->ioFCBFlags = kioFCBResourceMask;
    pb->ioFCBEOF = stat(forkPath.c_str(), &st) == 0 ? ClampToI32(st.st_size) : 0;
    pb->ioFCBPLen = pb->ioFCBEOF;
    pb->ioFCBCrPs = 0;
    pb->ioVRefNum = kPlatformVolumeRefNum;
    pb->ioFCBVRefNum = kPlatformVolumeRefNum;
    pb->ioFCBParID = t.parID;
    return pb->ioResult = noErr;
  }
  if (err != noErr) return pb->ioResult = err;
  CopyToStr255(f->name, pb->ioNamePtr);
  struct stat st;
  pb->ioFCBFlNm = stat(f->path.c_str(), &st) == 0 ? FileNumberOf(st) : 0;
  pb->ioFCBFlags = SInt16((f->canWrite ? kioFCBWriteMask : 0) | (f->resource ? kioFCBResourceMask : 0));
  pb->ioFCBEOF = ClampToI32(ForkLength(*f));
  pb->ioFCBPLen = pb->ioFCBEOF;
  pb->ioFCBCrPs = f->mark;
  pb->ioVRefNum = kPlatformVolumeRefNum;
  pb->ioFCBVRefNum = kPlatformVolumeRefNum;
  pb->ioFCBParID = f->parID;
  return pb->ioResult = noErr;
}

}  // extern "C"
