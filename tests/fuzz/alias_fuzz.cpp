/*
** Fuzz target for alias resolution: on this system an alias is a symbolic
** link, and its record is the link's target text. The input is up to four
** target texts, one a line, written as the links l0 ... l3 of a private
** folder that also holds a file and a folder (so texts may name each
** other, the folder's entries, or anything on disk). Each link is resolved
** with and without following chains.
**
** What must hold: a failed resolution leaves the file record as it was; a
** resolved one says whether it was an alias and whether it is a folder
** truly, and with chains followed it names the very file the link reaches.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/alias.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"

namespace {

constexpr int kLinks = 4;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Folder {
  std::string path;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/nb_alias_fuzz_XXXXXX";
    Check(mkdtemp(p.data()) != nullptr);
    path = p;
    Check(mkdir((path + "/d").c_str(), 0700) == 0);
    FILE* f = std::fopen((path + "/f").c_str(), "w");
    Check(f != nullptr);
    std::fclose(f);
    Check(ASI_DirIDFromPath(path.c_str(), &vRefNum, &dirID) == noErr);
  }
  /* A run leaves no folder of links behind. */
  ~Folder() {
    for (int i = 0; i < kLinks; ++i) unlink((path + "/l" + std::to_string(i)).c_str());
    unlink((path + "/f").c_str());
    rmdir((path + "/d").c_str());
    rmdir(path.c_str());
  }
};

bool SameSpec(const FSSpec& a, const FSSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID && std::memcmp(a.name, b.name, size_t(a.name[0]) + 1) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Folder folder;
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int i = 0; i < kLinks; ++i) {
    const std::string link = folder.path + "/l" + std::to_string(i);
    unlink(link.c_str());
    if (at > input.size()) continue;
    const size_t end = std::min(input.find('\n', at), input.size());
    std::string target = input.substr(at, end - at);
    at = end + 1;
    target = target.substr(0, std::strlen(target.c_str()));
    if (target.empty() || target.size() >= PATH_MAX) continue;
    symlink(target.c_str(), link.c_str());
  }
  for (int i = 0; i < kLinks; ++i) {
    for (Boolean chains : {kTrue, kFalse}) {
      const unsigned char name[] = {2, 'l', static_cast<unsigned char>('0' + i)};
      FSSpec spec;
      if (FSMakeFSSpec(folder.vRefNum, folder.dirID, name, &spec) != noErr) continue;
      const FSSpec before = spec;
      Boolean isFolder = kFalse, wasAliased = kFalse;
      const OSErr err = ResolveAliasFile(&spec, chains, &isFolder, &wasAliased);
      if (err != noErr) {
        Check(SameSpec(spec, before));
        continue;
      }
      Check(wasAliased == kTrue && spec.name[0] > 0);
      char path[PATH_MAX * 2];
      if (ASI_HFSpec(&spec, path, sizeof path) != noErr) continue;
      /* The path is Windows-1252; a name of plain ASCII reads the same on disk. */
      bool ascii = true;
      for (const char* p = path; *p != 0; ++p) ascii = ascii && UInt8(*p) < 0x80;
      struct stat st;
      if (!ascii || lstat(path, &st) != 0) continue;
      Check(bool(isFolder) == S_ISDIR(st.st_mode));
      if (!chains) continue;
      Check(!S_ISLNK(st.st_mode));
      /* The alias names the file the link itself reaches. */
      const std::string link = folder.path + "/l" + std::to_string(i);
      struct stat reached;
      Check(stat(link.c_str(), &reached) == 0 && reached.st_dev == st.st_dev && reached.st_ino == st.st_ino);
    }
  }
  return 0;
}
