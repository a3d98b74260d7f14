/*
** The ELF checks LoadLibraryA makes before dlopen (see elf_image.h).
**
** Only the file header and the program header table are read, each after
** its offset and size are checked against the file's size; sums are formed
** so that they cannot wrap. A file that changes between this look and the
** dynamic linker's is outside what the check promises: it catches files
** that are already damaged, which is what an interrupted copy leaves.
*/
#include "platform/modules/elf_image.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr Elf64_Half kThisMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr Elf64_Half kThisMachine = EM_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
constexpr Elf64_Half kThisMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr Elf64_Half kThisMachine = EM_PPC64;
#else
#error "name this machine's ELF e_machine code"
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kThisEncoding = ELFDATA2LSB;
#else
constexpr unsigned char kThisEncoding = ELFDATA2MSB;
#endif

/* A plug-in has a dozen program headers; far more means a damaged count. */
constexpr Elf64_Half kMaxProgramHeaders = 512;

/* Reads exactly `size` bytes at `offset`, retrying short reads and EINTR. */
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pread(fd, at, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= size_t(n);
    offset += uint64_t(n);
  }
  return true;
}

/* offset + length <= fileSize, without letting the sum wrap. */
bool WithinFile(uint64_t offset, uint64_t length, uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

bool HeaderFits(const Elf64_Ehdr& h, uint64_t fileSize) {
  if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0) return false;
  if (h.e_ident[EI_CLASS] != ELFCLASS64 || h.e_ident[EI_DATA] != kThisEncoding ||
      h.e_ident[EI_VERSION] != EV_CURRENT) {
    return false;
  }
  if (h.e_type != ET_DYN || h.e_machine != kThisMachine) return false;
  if (h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0 || h.e_phnum > kMaxProgramHeaders) {
    return false;
  }
  return WithinFile(h.e_phoff, uint64_t(h.e_phnum) * sizeof(Elf64_Phdr), fileSize);
}

bool SegmentsFit(int fd, const Elf64_Ehdr& h, uint64_t fileSize) {
  std::vector<Elf64_Phdr> headers(h.e_phnum);
  if (!ReadAt(fd, headers.data(), headers.size() * sizeof(Elf64_Phdr), h.e_phoff)) return false;
  for (const Elf64_Phdr& p : headers) {
    if (p.p_type == PT_LOAD && !WithinFile(p.p_offset, p.p_filesz, fileSize)) return false;
  }
  return true;
}

}  // namespace

namespace nbplatform {

bool ElfImageFits(const char* path) {
  /* O_NONBLOCK: a FIFO put in a library's place must not stall start-up
     before fstat can tell it is no regular file. */
  int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  Elf64_Ehdr header;
  bool fits = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              uint64_t(info.st_size) >= sizeof header && ReadAt(fd, &header, sizeof header, 0) &&
              HeaderFits(header, uint64_t(info.st_size)) && SegmentsFit(fd, header, uint64_t(info.st_size));
  ::close(fd);
  return fits;
}

}  // namespace nbplatform
