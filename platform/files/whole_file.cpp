/*
** Whole-file reading and replacing (see whole_file.h).
**
** Reading opens without blocking and checks what was opened, not what a
** name pointed at a moment before: a FIFO planted where a resource file was
** expected would otherwise hang the program, a device such as /dev/zero
** would be read for ever and a folder ends a stream read with an error.
** The size is checked against the caller's cap before anything is
** allocated, so a sparse or huge file costs nothing to refuse.
**
** Replacing never writes into the original: a reader (or a crash) sees the
** old bytes or the new ones. The temporary file's name is unpredictable and
** it is created exclusively without following links, so nothing planted in
** the folder can redirect the write, and two writers never share one; it
** gets the original's mode before it takes the original's place, so a
** private file stays private. A temporary file a crash left behind is
** removed at a later save or open beside it, by its name's pattern, and
** only when it is plainly no live writer's.
*/
#include "platform/files/whole_file.h"
#include "platform/files/write_behind.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "platform/files/internal.h"

using namespace nbfiles;

namespace {

/* Names are 64 random bits: a clash is retried, a planted name never
   guessed. */
constexpr int kTemporaryNameAttempts = 16;
constexpr mode_t kPrivateMode = 0600;
constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kUsualUmask = 022;
/* A temporary file this layer names: ".nb-", 16 hex digits, ".tmp". */
constexpr char kTemporaryPrefix[] = ".nb-";
constexpr char kTemporarySuffix[] = ".tmp";
constexpr size_t kTemporaryDigits = 16;
/* A save in progress writes its temporary file without long pauses; one
   left unchanged this long before a save or open began was left by a save
   that never finished (a crash or a kill). */
constexpr time_t kStaleTemporaryAge = 60;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  /* Closes now, for callers that must know whether the close succeeded. */
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || close(fd) == 0;
  }

 private:
  int fd_;
};

uint64_t RandomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == ssize_t(sizeof bits)) return bits;
  std::random_device device;
  return uint64_t(device()) << 32 | device();
}

std::string TemporaryLeaf() {
  char leaf[32];
  std::snprintf(leaf, sizeof leaf, ".nb-%016llx.tmp", static_cast<unsigned long long>(RandomBits()));
  return leaf;
}

bool IsTemporaryLeaf(const char* leaf) {
  const size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
  if (std::strlen(leaf) != prefix + kTemporaryDigits + suffix) return false;
  if (std::strncmp(leaf, kTemporaryPrefix, prefix) != 0) return false;
  if (std::strcmp(leaf + prefix + kTemporaryDigits, kTemporarySuffix) != 0) return false;
  for (size_t i = prefix; i < prefix + kTemporaryDigits; ++i)
    if (!((leaf[i] >= '0' && leaf[i] <= '9') || (leaf[i] >= 'a' && leaf[i] <= 'f'))) return false;
  return true;
}

std::string InFolder(const std::string& folder, const std::string& leaf) {
  return (folder == "/" ? "" : folder) + "/" + leaf;
}

std::string TemporaryName(const std::string& folder) { return InFolder(folder, TemporaryLeaf()); }

/* Keeps the file's extended attributes (the File Manager keeps type and
   creator there) across the replacement. Attributes the file system will not
   take are passed over: the content matters more than they do. */
void CopyExtendedAttributes(const std::string& from, int to) {
  ssize_t length = listxattr(from.c_str(), nullptr, 0);
  if (length <= 0) return;
  std::vector<char> names(static_cast<size_t>(length));
  length = listxattr(from.c_str(), names.data(), names.size());
  for (ssize_t at = 0; length > 0 && at < length; at += ssize_t(std::strlen(&names[size_t(at)])) + 1) {
    const char* name = &names[size_t(at)];
    ssize_t size = getxattr(from.c_str(), name, nullptr, 0);
    if (size < 0) continue;
    std::vector<char> value(static_cast<size_t>(size));
    size = getxattr(from.c_str(), name, value.data(), value.size());
    if (size >= 0) fsetxattr(to, name, value.data(), size_t(size), 0);
  }
}

OSErr WriteAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrnoToStatus(errno, false);
    if (n == 0) return dskFulErr;
    done += size_t(n);
  }
  return noErr;
}

/* Gives the temporary file what the original had, before it is seen under
   the original's name. The owner first: changing it may clear set-id bits
   that the mode then restores. */
OSErr TakeOverAttributes(int fd, const std::string& original, const struct stat& st) {
  if (st.st_uid != geteuid() || st.st_gid != getegid()) {
    if (fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM) return ioErr;
  }
  if (fchmod(fd, st.st_mode & kPermissionBits) != 0) return ioErr;
  CopyExtendedAttributes(original, fd);
  return noErr;
}

/* Makes the rename itself survive a crash. A folder that cannot be synced
   has still been changed; the content is already on disk. */
void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

/* The process's file-creation mask, read without changing it (umask()
   would, for every thread, until put back); the usual one when the kernel
   does not tell. */
mode_t CurrentUmask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return kUsualUmask;
  mode_t mask = kUsualUmask;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned int value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = mode_t(value) & 0777;
      break;
    }
  }
  std::fclose(status);
  return mask;
}

}  // namespace

OSErr PlatformReadWholeFile(const std::string& path, uint64_t maxBytes, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FileDescriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoToStatus(errno, false);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ioErr;
  if (!S_ISREG(st.st_mode)) return fnfErr;
  if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) return mFulErr;
  try {
    bytes->resize(size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    return mFulErr;
  }
  size_t got = 0;
  while (got < bytes->size()) {
    ssize_t n = pread(fd.get(), bytes->data() + got, bytes->size() - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->clear();
      return ioErr;
    }
    if (n == 0) break; /* it shrank since fstat: what is there is the file */
    got += size_t(n);
  }
  bytes->resize(got);
  return noErr;
}

OSErr PlatformReplaceWholeFile(const std::string& path, std::span<const uint8_t> bytes, mode_t newFileMode) {
  const std::string absolute = NormalizeAbsolute(path);
  if (absolute == "/") return fnfErr;
  char* real = realpath(ParentOf(absolute).c_str(), nullptr);
  if (real == nullptr) return ErrnoToStatus(errno, false);
  const std::string folder(real);
  std::free(real);
  const std::string entry = (folder == "/" ? "" : folder) + "/" + LeafOf(absolute);

  if (SimulatedReadOnlyFolder(folder)) return vLckdErr;
  struct stat old;
  const bool exists = stat(entry.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return ErrnoToStatus(errno, false);
  if (exists && !S_ISREG(old.st_mode)) return fnfErr;
  if (exists && SimulatedLocked(entry)) return fLckdErr;
  /* The new content is written beside the old before the old goes. */
  const int64_t size = int64_t(bytes.size());
  if (SimulatedSpaceFor(size) < size) return dskFulErr;

  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && raw < 0; ++attempt) {
    temporary = TemporaryName(folder);
    raw = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               exists ? kPrivateMode : newFileMode);
    if (raw < 0 && errno != EEXIST) return ErrnoToStatus(errno, true);
  }
  if (raw < 0) return ioErr;
  FileDescriptor fd(raw);
  OSErr err = WriteAll(fd.get(), bytes);
  if (err == noErr && exists) err = TakeOverAttributes(fd.get(), entry, old);
  if (err == noErr && fsync(fd.get()) != 0) err = ErrnoToStatus(errno, false);
  if (!fd.Close() && err == noErr) err = ioErr;
  if (err == noErr && rename(temporary.c_str(), entry.c_str()) != 0) err = ErrnoToStatus(errno, true);
  if (err != noErr) {
    unlink(temporary.c_str());
    return err;
  }
  SyncFolder(folder);
  const int64_t growth = size - (exists ? int64_t(old.st_size) : 0);
  if (growth > 0) SimulatedSpaceUsed(growth);
  if (!exists) CatalogChanged();
  return noErr;
}

OSErr PlatformCreateFileBeside(const FSSpec* original, FSSpec* beside) {
  if (original == nullptr || beside == nullptr) return paramErr;
  Target target;
  OSErr err = ResolveTarget(original->vRefNum, original->parID, original->name, &target);
  if (err != noErr) return err;
  if (SimulatedReadOnlyFolder(target.folder)) return vLckdErr;
  std::string leaf;
  int raw = -1;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && raw < 0; ++attempt) {
    leaf = TemporaryLeaf();
    raw = open(InFolder(target.folder, leaf).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               kPrivateMode);
    if (raw < 0 && errno != EEXIST) return ErrnoToStatus(errno, true);
  }
  if (raw < 0) return ioErr;
  close(raw);
  const std::string path = InFolder(target.folder, leaf);
  FinderInfoForgotten(path);
  HeadedForSync(path);
  CatalogChanged();
  *beside = FSSpec{};
  beside->vRefNum = original->vRefNum;
  beside->parID = target.parID;
  CopyToStr255(leaf, beside->name);
  return noErr;
}

OSErr PlatformReplaceFile(const FSSpec* replacement, const FSSpec* original) {
  if (replacement == nullptr || original == nullptr) return paramErr;
  Target from, to;
  OSErr err = ResolveTarget(replacement->vRefNum, replacement->parID, replacement->name, &from);
  if (err == noErr) err = ResolveTarget(original->vRefNum, original->parID, original->name, &to);
  if (err != noErr) return err;
  if (from.folder != to.folder || from.path == to.path) return paramErr;
  if (SimulatedReadOnlyFolder(to.folder)) return vLckdErr;
  struct stat fresh, old;
  if (lstat(from.path.c_str(), &fresh) != 0) return ErrnoToStatus(errno, false);
  if (!S_ISREG(fresh.st_mode)) return fnfErr;
  const bool present = lstat(to.path.c_str(), &old) == 0;
  if (!present && errno != ENOENT) return ErrnoToStatus(errno, false);
  if (present && S_ISDIR(old.st_mode)) return fnfErr;
  /* A link, FIFO or device in the original's place is replaced as an entry
     of the folder: nothing is taken from it and nothing it names is
     touched. */
  const bool exists = present && S_ISREG(old.st_mode);
  /* An open path would keep writing into whichever file it holds, and the
     replacement's last bytes must be in it before it is synced. */
  const OpenState openFresh = OpenStateOf(from.path), openOld = OpenStateOf(to.path);
  if (openFresh.dataOpen || openFresh.resourceOpen || openOld.dataOpen || openOld.resourceOpen) return fBsyErr;
  if (exists && SimulatedLocked(to.path)) return fLckdErr;

  FileDescriptor fd(open(from.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoToStatus(errno, false);
  if (exists) err = TakeOverAttributes(fd.get(), to.path, old);
  if (err == noErr && fsync(fd.get()) != 0) err = ErrnoToStatus(errno, false);
  if (!fd.Close() && err == noErr) err = ioErr;
  if (err == noErr && rename(from.path.c_str(), to.path.c_str()) != 0) err = ErrnoToStatus(errno, true);
  if (err != noErr) return err;
  SyncFolder(to.folder);
  /* The original's remembered type and creator (where the file system keeps
     no attributes) stay with its name. */
  FinderInfoForgotten(from.path);
  NoLongerHeadedForSync(from.path);
  CatalogChanged();
  return noErr;
}

OSErr PlatformGiveNewFileMode(const FSSpec* file) {
  if (file == nullptr) return paramErr;
  Target target;
  OSErr err = ResolveTarget(file->vRefNum, file->parID, file->name, &target);
  if (err != noErr) return err;
  FileDescriptor fd(open(target.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return ErrnoToStatus(errno, false);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return ErrnoToStatus(errno, false);
  if (!S_ISREG(st.st_mode)) return fnfErr;
  if (fchmod(fd.get(), kNewFileMode & ~CurrentUmask()) != 0) return ErrnoToStatus(errno, false);
  return noErr;
}

int PlatformRemoveStaleTemporaries(const FSSpec* beside, time_t startedAt) {
  if (beside == nullptr) return 0;
  Target target;
  if (ResolveTarget(beside->vRefNum, beside->parID, beside->name, &target) != noErr) return 0;
  if (SimulatedReadOnlyFolder(target.folder)) return 0;
  DIR* folder = opendir(target.folder.c_str());
  if (folder == nullptr) return 0;
  const int folderFd = dirfd(folder);
  int removed = 0;
  while (const struct dirent* entry = readdir(folder)) {
    if (!IsTemporaryLeaf(entry->d_name)) continue;
    /* The entry itself, never what a link names; only a regular file of
       this user's, untouched since well before the caller began. */
    struct stat st;
    if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_mtime > startedAt - kStaleTemporaryAge) continue;
    const std::string path = InFolder(target.folder, entry->d_name);
    const OpenState open = OpenStateOf(path);
    if (open.dataOpen || open.resourceOpen) continue;
    if (unlinkat(folderFd, entry->d_name, 0) != 0) continue;
    FinderInfoForgotten(path);
    ++removed;
  }
  closedir(folder);
  if (removed > 0) CatalogChanged();
  return removed;
}
