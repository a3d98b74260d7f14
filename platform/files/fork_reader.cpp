/*
** Positional reads of an open data fork (pread on a duplicate of the
** fork's descriptor). Reading a file in parts into the memory that keeps
** it, rather than mapping it, cannot fault when someone else cuts the file
** short meanwhile: the part past the new end reads short and says so.
*/
#include "platform/files/fork_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/internal.h"

OSErr PlatformOpenForkReader(SInt16 refNum, PlatformForkReader* reader) {
  if (reader == nullptr) return paramErr;
  *reader = PlatformForkReader{};
  int fd = -1;
  const OSErr err = nbfiles::DataForkDescriptor(refNum, &fd);
  if (err != noErr) return err;
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return ioErr;
  struct stat st;
  if (fstat(own, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(own);
    return ioErr;
  }
  reader->fd = own;
  reader->length = SInt64(st.st_size);
  return noErr;
}

OSErr PlatformForkReadAt(const PlatformForkReader& reader, SInt64 offset, void* buffer, size_t count, size_t* got) {
  if (got != nullptr) *got = 0;
  if (reader.fd < 0 || offset < 0 || (count > 0 && buffer == nullptr)) return paramErr;
  size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(reader.fd, static_cast<char*>(buffer) + done, count - done, off_t(offset) + off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (got != nullptr) *got = done;
      return ioErr;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  if (got != nullptr) *got = done;
  return done < count ? OSErr(eofErr) : OSErr(noErr);
}

void PlatformCloseForkReader(PlatformForkReader* reader) {
  if (reader == nullptr || reader->fd < 0) return;
  close(reader->fd);
  *reader = PlatformForkReader{};
}
