/*
** Write-behind for a file headed for a sync. A document is saved into a
** fresh file made beside the old one, synced, then renamed over it
** (whole_file.cpp). Written through the page cache, each of its bytes is
** first copied into a fresh page of the cache, one write at a time (the
** file's lock lets no two overlap), and then written out again by the
** sync, which waits for all of it. A fork of such a file instead gathers
** its bytes in a few aligned blocks, reused from save to save, each of
** which goes to the disk directly (O_DIRECT) and asynchronously (the
** kernel's own asynchronous I/O: no thread of ours) while the writer fills
** the next; the sync is left with the device's flush.
**
** Invariants of an active stage: blocks go out in file order, aligned in
** offset, length and memory; one fork stages at a time (the blocks are the
** process's); no direct write ever covers a byte before `base` again, so
** the page cache and the disk never hold different bytes of a page: a
** write behind the stage first waits for the blocks in flight under it,
** then goes through the page cache; every other write the stage cannot
** take, a read of staged bytes, a cut of the length, another path opening
** the file and the fork's close drain the stage first. The
** unaligned last bytes go through the page cache. A block the kernel
** refuses or writes short is written through the page cache from the same
** memory before that memory is reused, so a file system without direct
** I/O costs speed, never bytes; a failure of that write too is kept and
** answered by the fork's next write and by its close, which a save checks
** before the file replaces the old one.
*/
#include "platform/files/write_behind.h"

#include <fcntl.h>
#include <linux/aio_abi.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "platform/files/internal.h"

namespace nbfiles {

namespace {

/* Direct I/O wants offsets, lengths and memory aligned to the device's
   logical block; a page covers every block size in use. */
constexpr int64_t kAlignment = 4096;
/* One block filling while the others are in flight: the device wrote
   fastest with many requests in flight (sixteen of 512 KB saved a
   document of 93 MB faster than four or eight of 1 or 2 MB), and the
   blocks' memory stays small, since fresh memory is dear (see
   BlockMemory). Kept for the process's life once a save has used them. */
constexpr int64_t kBlockBytes = int64_t(512) << 10;
constexpr int kBlocks = 16;
/* The size of the processor's large pages, to which the blocks' memory is
   aligned. */
constexpr size_t kLargePage = size_t(2) << 20;
/* Only a large write to a file of some megabytes (its length as written,
   or as set ahead of a large transfer) starts a stage: a smaller file, or
   small writes, would gain nothing by it. */
constexpr int64_t kStartingWrite = int64_t(64) << 10;
constexpr int64_t kStartingLength = int64_t(2) << 20;
/* A direct write that reaches past the file's end on disk completes before
   its call returns, and so does every change of the length while blocks
   are in flight: the file is made longer ahead of the blocks, this much at
   a time, and cut back to the fork's length when the stage drains. */
constexpr int64_t kLengthAhead = int64_t(64) << 20;
/* A write a little past the staged bytes (a header left to be written
   after its block) stages the file's own bytes in between rather than
   draining the stage. */
constexpr int64_t kLargestGap = int64_t(64) << 10;
/* The "/proc/self/fd/N" path of a descriptor. */
constexpr size_t kProcPathSize = 64;

int64_t AlignDown(int64_t v) { return v & ~(kAlignment - 1); }

struct Block {
  char* bytes = nullptr;
  bool inFlight = false;
  int64_t offset = 0;
  int64_t length = 0;
  /* The fork's own descriptor: the way through the page cache. */
  int fd = -1;
  iocb request{};
};

/* The process's blocks and its context of asynchronous I/O. */
struct Stage {
  bool tried = false;
  bool usable = false;
  pid_t pid = 0;
  aio_context_t context = 0;
  std::array<Block, kBlocks> blocks;
  /* The block being filled, and the descriptor of the fork filling it. */
  int current = -1;
  int ownerFd = -1;
};

Stage& TheStage() {
  static Stage stage;
  return stage;
}

std::unordered_set<std::string>& SyncedLater() {
  static std::unordered_set<std::string> paths;
  return paths;
}

void Keep(WriteBehind* w, OSErr err) {
  if (err != noErr && w->failed == noErr) w->failed = err;
}

/* The blocks' memory: in large pages, made present at once. On a virtual
   machine the first touch of fresh memory cost up to 10 ms a megabyte
   (16 MB of blocks took 150-200 ms touched page by page, and up to 200 ms
   even in large pages when the host had to find them), so the blocks are
   small, and a large page is one fault where a small one is 512. */
char* BlockMemory() {
  const size_t bytes = size_t(kBlockBytes) * kBlocks;
  void* raw = mmap(nullptr, bytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(raw) + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  char* memory = reinterpret_cast<char*>(start);
  madvise(memory, bytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  madvise(memory, bytes, MADV_POPULATE_WRITE);
#endif
  return memory;
}

/* A child of fork() has a copy of the blocks but no share in its parent's
   context, so it makes its own. */
bool Prepared(Stage& s) {
  if (s.tried && s.pid == getpid()) return s.usable;
  s.tried = true;
  s.usable = false;
  s.pid = getpid();
  s.context = 0;
  s.current = -1;
  s.ownerFd = -1;
  if (s.blocks[0].bytes == nullptr) {
    char* memory = BlockMemory();
    if (memory == nullptr) return false;
    for (int i = 0; i < kBlocks; ++i) s.blocks[size_t(i)].bytes = memory + i * kBlockBytes;
  }
  for (Block& b : s.blocks) b.inFlight = false;
  if (syscall(SYS_io_setup, kBlocks, &s.context) != 0) {
    s.context = 0;
    return false;
  }
  s.usable = true;
  return true;
}

/* A second, direct path to the file open on `fd`: the same file (never
   another reached by its name since), or kNoDirectPath. */
int OpenDirect(int fd) {
  static_assert(kNotAsked != kNoDirectPath);
  char path[kProcPathSize];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  const int direct = open(path, O_WRONLY | O_DIRECT | O_CLOEXEC);
  if (direct < 0) return kNoDirectPath;
  struct stat own, other;
  if (fstat(fd, &own) != 0 || fstat(direct, &other) != 0 || own.st_dev != other.st_dev || own.st_ino != other.st_ino) {
    close(direct);
    return kNoDirectPath;
  }
  return direct;
}

OSErr WriteThroughCache(int fd, const char* bytes, int64_t length, int64_t offset) {
  int64_t done = 0;
  while (done < length) {
    ++ForkCalls().writes;
    const ssize_t n = pwrite(fd, bytes + done, size_t(length - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? ErrnoToStatus(errno, false) : OSErr(dskFulErr);
    done += n;
  }
  return noErr;
}

/* A block the kernel did not write whole goes through the page cache. */
void Finished(Block& b, int64_t written, WriteBehind* w) {
  b.inFlight = false;
  if (written != b.length) Keep(w, WriteThroughCache(b.fd, b.bytes, b.length, b.offset));
}

/* Waits for at least one block in flight to finish. Should the kernel not
   answer, every block in flight is written through the page cache (the
   same bytes, whichever write lands last) and the stage is not used
   again. */
void Reap(Stage& s, WriteBehind* w) {
  std::array<io_event, kBlocks> events{};
  for (;;) {
    const long n = syscall(SYS_io_getevents, s.context, 1, kBlocks, events.data(), nullptr);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      for (long i = 0; i < n; ++i) {
        const io_event& e = events[size_t(i)];
        Finished(s.blocks[size_t(e.data)], e.res, w);
      }
      return;
    }
    s.usable = false;
    for (Block& b : s.blocks) {
      if (b.inFlight) Finished(b, -1, w);
    }
    return;
  }
}

bool AnyInFlight(const Stage& s, int64_t from, int64_t to) {
  for (const Block& b : s.blocks) {
    if (b.inFlight && b.offset < to && from < b.offset + b.length) return true;
  }
  return false;
}

void WaitInFlight(Stage& s, WriteBehind* w, int64_t from, int64_t to) {
  while (AnyInFlight(s, from, to)) Reap(s, w);
}

int FreeBlock(Stage& s, WriteBehind* w) {
  for (;;) {
    for (int i = 0; i < kBlocks; ++i) {
      if (!s.blocks[size_t(i)].inFlight && i != s.current) return i;
    }
    Reap(s, w);
  }
}

/* The file made long enough on disk for a block ending at `end` before the
   block is in flight; a refusal only makes that block's write wait for
   itself. */
void LengthAhead(WriteBehind* w, int fd, int64_t end) {
  if (end <= w->diskLength) return;
  ++ForkCalls().lengthChanges;
  if (ftruncate(fd, off_t(end + kLengthAhead)) == 0) w->diskLength = end + kLengthAhead;
}

void Submit(Stage& s, WriteBehind* w, int fd, int index, int64_t offset, int64_t length) {
  Block& b = s.blocks[size_t(index)];
  b.offset = offset;
  b.length = length;
  b.fd = fd;
  LengthAhead(w, fd, offset + length);
  b.request = iocb{};
  b.request.aio_data = uint64_t(index);
  b.request.aio_lio_opcode = IOCB_CMD_PWRITE;
  b.request.aio_fildes = uint32_t(w->directFd);
  b.request.aio_buf = uint64_t(reinterpret_cast<uintptr_t>(b.bytes));
  b.request.aio_nbytes = uint64_t(length);
  b.request.aio_offset = offset;
  iocb* requests[1] = {&b.request};
  ++ForkCalls().writes;
  long n = -1;
  do {
    n = s.usable ? syscall(SYS_io_submit, s.context, 1, requests) : -1;
  } while (n < 0 && errno == EINTR);
  if (n == 1) {
    b.inFlight = true;
    ++ForkCalls().directWrites;
    return;
  }
  Finished(b, -1, w);
}

char* Staging(Stage& s, const WriteBehind* w) { return s.blocks[size_t(s.current)].bytes + (w->frontier - w->base); }

/* The bytes a block can still take. */
int64_t Room(const WriteBehind* w) { return w->base + kBlockBytes - w->frontier; }

/* A full block goes to the disk and the next one takes its place. */
void Advance(Stage& s, WriteBehind* w, int fd, int64_t part) {
  w->frontier += part;
  if (Room(w) > 0) return;
  const int filled = s.current;
  s.current = -1;
  Submit(s, w, fd, filled, w->base, kBlockBytes);
  s.current = FreeBlock(s, w);
  w->base += kBlockBytes;
}

void Append(Stage& s, WriteBehind* w, int fd, const char* bytes, int64_t count) {
  while (count > 0) {
    const int64_t part = std::min(count, Room(w));
    std::memcpy(Staging(s, w), bytes, size_t(part));
    bytes += part;
    count -= part;
    Advance(s, w, fd, part);
  }
}

/* The file's bytes at `offset`, as a read sees them: zeros past its end.
   False when the file cannot be read. */
bool ReadFile(int fd, char* into, int64_t length, int64_t offset) {
  int64_t done = 0;
  while (done < length) {
    ++ForkCalls().reads;
    const ssize_t n = pread(fd, into + done, size_t(length - done), off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += n;
  }
  std::memset(into + done, 0, size_t(length - done));
  return true;
}

/* Stages the file's own bytes up to `to`, which a block going out whole
   writes again. */
bool StageFileUpTo(Stage& s, WriteBehind* w, int fd, int64_t to) {
  while (w->frontier < to) {
    const int64_t part = std::min(to - w->frontier, Room(w));
    if (!ReadFile(fd, Staging(s, w), part, w->frontier)) return false;
    Advance(s, w, fd, part);
  }
  return true;
}

}  // namespace

void HeadedForSync(const std::string& path) { SyncedLater().insert(path); }

void NoLongerHeadedForSync(const std::string& path) { SyncedLater().erase(path); }

bool IsHeadedForSync(const std::string& path) { return SyncedLater().contains(path); }

bool WriteBehindStart(WriteBehind* w, int fd, int64_t mark, int64_t count, int64_t length) {
  if (w->active || count < kStartingWrite || std::max(mark + count, length) < kStartingLength) return false;
  Stage& s = TheStage();
  if (!Prepared(s) || s.ownerFd >= 0) return false;
  /* Asked once a fork: a file system without direct I/O says so at the
     open. */
  if (w->directFd == kNotAsked) w->directFd = OpenDirect(fd);
  if (w->directFd < 0) return false;
  const int64_t base = AlignDown(mark);
  const int block = FreeBlock(s, w);
  /* A stage that starts inside a page holds the whole page. */
  if (!ReadFile(fd, s.blocks[size_t(block)].bytes, mark - base, base)) return false;
  s.current = block;
  s.ownerFd = fd;
  w->active = true;
  w->base = base;
  w->frontier = mark;
  w->diskLength = length;
  return true;
}

Staged WriteBehindPut(WriteBehind* w, int fd, int64_t mark, const void* bytes, int64_t count) {
  Stage& s = TheStage();
  const char* in = static_cast<const char*>(bytes);
  if (mark >= w->frontier && mark - w->frontier <= kLargestGap) {
    if (!StageFileUpTo(s, w, fd, mark)) return Staged::kOutside;
    Append(s, w, fd, in, count);
    return Staged::kTaken;
  }
  if (mark >= w->base && mark + count <= w->frontier) {
    std::memcpy(s.blocks[size_t(s.current)].bytes + (mark - w->base), in, size_t(count));
    return Staged::kTaken;
  }
  if (mark + count <= w->base) {
    WaitInFlight(s, w, AlignDown(mark), AlignDown(mark + count - 1) + kAlignment);
    return Staged::kBehind;
  }
  return Staged::kOutside;
}

OSErr WriteBehindDrain(WriteBehind* w, int fd, int64_t length) {
  if (!w->active) return w->failed;
  Stage& s = TheStage();
  const int64_t aligned = AlignDown(w->frontier);
  const char* staged = s.blocks[size_t(s.current)].bytes;
  if (aligned > w->base) Submit(s, w, fd, s.current, w->base, aligned - w->base);
  WaitInFlight(s, w, 0, INT64_MAX);
  if (w->frontier > aligned) Keep(w, WriteThroughCache(fd, staged + (aligned - w->base), w->frontier - aligned, aligned));
  const int64_t onDisk = std::max(w->diskLength, w->frontier);
  if (onDisk != length) {
    ++ForkCalls().lengthChanges;
    if (ftruncate(fd, off_t(length)) != 0) Keep(w, ErrnoToStatus(errno, false));
  }
  s.current = -1;
  s.ownerFd = -1;
  w->active = false;
  return w->failed;
}

OSErr WriteBehindClose(WriteBehind* w, int fd, int64_t length) {
  const OSErr err = WriteBehindDrain(w, fd, length);
  if (w->directFd >= 0) close(w->directFd);
  w->directFd = kNotAsked;
  return err;
}

}  // namespace nbfiles
