/*
** Windows file calls over the disk. A find handle holds the whole match list
** taken when the search starts, so files added or removed during a walk do
** not disturb it. The temporary folder is private to the user: it must be a
** real folder (not a link) owned by the user and closed to everyone else, or
** a fresh uniquely named one is made and used for the rest of the run.
*/
#include "platform/files/win32_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files/internal.h"
#include "platform/text/cp1252.h"

namespace win32 {

namespace {

constexpr uint64_t kFileTimeEpochOffset = 11644473600ull;  // 1601-01-01 to 1970-01-01, seconds
// FILETIME counts in steps of 100 ns, ten million to a second.
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
constexpr mode_t kPrivateFolderMode = 0700;

// The snapshot behind one find handle. `next` indexes the match the following FindNextFileA hands
// out; a handle only exists once `matches` holds at least one entry.
struct FindState {
  std::vector<WIN32_FIND_DATAA> matches;
  size_t next = 0;
};

// Owns the state of each open search. FindNextFileA and FindClose look a handle up here before
// dereferencing it, so a closed handle or INVALID_HANDLE_VALUE answers 0 instead of reaching freed
// memory.
std::set<FindState*>& LiveFinds() {
  static std::set<FindState*> finds;
  return finds;
}

// Upper-cases one Windows-1252 byte. Accented capitals sit 0x20 below their small letters, so 0xE9
// becomes 0xC9; 0xF7 is the division sign and stays, or it would equal the multiplication sign
// 0xD7.
uint8_t Fold(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return uint8_t(c - 0x20);
  return c;
}

/* '*' any run, '?' one character, everything else without regard to case. */
bool Matches(std::string_view pattern, std::string_view name) {
  // `starP` and `starN` remember the last '*' and where its run ends in the name. For "*ab"
  // against "aab", 'b' fails on the second 'a', the run grows to one character, and "ab" then
  // matches the rest.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(uint8_t(pattern[p])) == Fold(uint8_t(name[n])))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first takes an empty run. Only the latest star is kept, since lengthening an
      // earlier one could not find a match this one misses.
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Time 0 of 1970 becomes 116444736000000000 units, split into high 0x019DB1DE and low 0xD53E8000.
// A negative `tv_sec` wraps as unsigned and the offset wraps it back, so dates between 1601 and
// 1970 come out right.
FILETIME ToFileTime(const struct timespec& ts) {
  uint64_t units = (uint64_t(ts.tv_sec) + kFileTimeEpochOffset) * kFileTimeUnitsPerSecond + uint64_t(ts.tv_nsec) / 100;
  return FILETIME{DWORD(units & 0xFFFFFFFFu), DWORD(units >> 32)};
}

// Read-only reflects the simulated lock, not the mode bits on disk. FILE_ATTRIBUTE_NORMAL is
// answered only when no other attribute applies.
DWORD AttributesOf(const std::string& path, const struct stat& st) {
  DWORD attributes = 0;
  if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (nbfiles::SimulatedLocked(path)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

bool FillFindData(const std::string& path, const std::string& name, WIN32_FIND_DATAA* data) {
  struct stat st;
  // Describes what a link points to; a dangling link falls back to lstat and is described as
  // itself.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;
  // The name must leave room for its NUL in `cFileName`; a longer one is refused, not cut short.
  if (name.size() >= sizeof data->cFileName) return false;
  std::memset(data, 0, sizeof *data);
  data->dwFileAttributes = AttributesOf(path, st);
  // The modification time serves as creation time too, as struct stat has no portable birth time.
  data->ftCreationTime = ToFileTime(st.st_mtim);
  data->ftLastAccessTime = ToFileTime(st.st_atim);
  data->ftLastWriteTime = ToFileTime(st.st_mtim);
  uint64_t size = uint64_t(st.st_size);
  data->nFileSizeHigh = DWORD(size >> 32);
  data->nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
  return true;
}

// For "/tmp" a buffer of 5 or more receives the text and the answer is 4; a smaller or null one is
// left alone and the answer is 5. So an answer below `bufferLength` means success, unless it is 0.
DWORD TextOut(const std::string& disk, DWORD bufferLength, char* buffer) {
  std::string text;
  if (!nbtext::Utf8ToCp1252(disk, &text)) return 0;
  if (buffer == nullptr || text.size() + 1 > bufferLength) return DWORD(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return DWORD(text.size());
}

// lstat keeps a link from passing as the folder it names. Ownership is checked before the mode, so
// only the user's own folder is ever tightened to 0700.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), kPrivateFolderMode) != 0) return false;
  return true;
}

/* The folder `name` inside `parent`, private to the user and made when
   missing. When someone else holds the name (a link, a file, a folder of
   another user), a fresh uniquely named folder of our own beside it. */
std::string PrivateFolderIn(const std::string& parent, const std::string& name) {
  std::string path = (parent == "/" ? "" : parent) + "/" + name;
  // A folder that already exists must pass the same check as a new one; any other mkdir error goes
  // on to the unique name.
  if (mkdir(path.c_str(), kPrivateFolderMode) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(path)) return path;
  }
  std::string pattern = path + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return std::string();
  return std::string(buffer.data());
}

std::string PrivateTempFolder() {
  static std::string chosen;
  // Checked again on each call: if the folder was removed or changed hands since, another is
  // chosen.
  if (!chosen.empty() && IsPrivateFolder(chosen)) return chosen;
  const char* base = getenv("TMPDIR");
  // A relative TMPDIR is ignored, as its meaning would shift with the current directory.
  std::string root = base != nullptr && base[0] == '/' ? nbfiles::NormalizeAbsolute(base) : std::string("/tmp");
  return chosen = PrivateFolderIn(root, "numbrook-" + std::to_string(geteuid()));
}

}  // namespace

HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
  if (fileName == nullptr || findData == nullptr) return INVALID_HANDLE_VALUE;
  std::string_view spec(fileName);
  size_t cut = spec.find_last_of("/\\");
  std::string_view pattern = cut == std::string_view::npos ? spec : spec.substr(cut + 1);
  // The folder keeps its separator, so "\x" yields "\" and not an empty path; a bare name searches
  // ".".
  std::string folderText(cut == std::string_view::npos ? std::string_view(".") : spec.substr(0, cut + 1));
  std::string folder;
  if (pattern.empty() || !nbfiles::WindowsPathToDisk(folderText, &folder)) return INVALID_HANDLE_VALUE;

  auto state = std::make_unique<FindState>();
  std::string diskPattern;
  bool wildcard = pattern.find_first_of("*?") != std::string_view::npos;
  WIN32_FIND_DATAA data;
  // A plain name is looked up directly and reported as the caller spelled it. If that finds
  // nothing, the listing below still matches it without regard to case.
  if (!wildcard && nbfiles::WindowsPathToDisk(spec, &diskPattern)) {
    struct stat st;
    if (lstat(diskPattern.c_str(), &st) == 0 && FillFindData(diskPattern, std::string(pattern), &data))
      state->matches.push_back(data);
  }
  if (state->matches.empty()) {
    std::vector<nbfiles::Entry> entries;
    nbfiles::ListFolder(folder, &entries);
    std::sort(entries.begin(), entries.end(),
              [](const nbfiles::Entry& a, const nbfiles::Entry& b) { return a.name < b.name; });
    for (const nbfiles::Entry& e : entries) {
      if (!Matches(pattern, e.name)) continue;
      std::string path = (folder == "/" ? "" : folder) + "/" + e.diskName;
      // An entry that vanished since the listing, or whose name is too long, is skipped without
      // ending the search.
      if (FillFindData(path, e.name, &data)) state->matches.push_back(data);
    }
  }
  if (state->matches.empty()) return INVALID_HANDLE_VALUE;
  *findData = state->matches[0];
  state->next = 1;
  // From here the handle belongs to the caller, until FindClose deletes it.
  FindState* handle = state.release();
  LiveFinds().insert(handle);
  return handle;
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
  auto it = LiveFinds().find(static_cast<FindState*>(findFile));
  if (it == LiveFinds().end() || findData == nullptr) return 0;
  FindState* state = *it;
  if (state->next >= state->matches.size()) return 0;
  *findData = state->matches[state->next++];
  return 1;
}

BOOL FindClose(HANDLE findFile) {
  auto it = LiveFinds().find(static_cast<FindState*>(findFile));
  if (it == LiveFinds().end()) return 0;
  delete *it;
  LiveFinds().erase(it);
  return 1;
}

// The halves are joined first: high 1, low 0 is later than high 0, low 0xFFFFFFFF.
LONG CompareFileTime(const FILETIME* fileTime1, const FILETIME* fileTime2) {
  uint64_t a = uint64_t(fileTime1->dwHighDateTime) << 32 | fileTime1->dwLowDateTime;
  uint64_t b = uint64_t(fileTime2->dwHighDateTime) << 32 | fileTime2->dwLowDateTime;
  return a < b ? -1 : (a > b ? 1 : 0);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
  std::string cwd = nbfiles::CurrentDirectory();
  return cwd.empty() ? 0 : TextOut(cwd, bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(const char* pathName) {
  std::string disk;
  if (pathName == nullptr || !nbfiles::WindowsPathToDisk(pathName, &disk)) return 0;
  // chdir moves the whole process, so later relative paths resolve from the new folder.
  return chdir(disk.c_str()) == 0 ? 1 : 0;
}

DWORD GetFileAttributesA(const char* fileName) {
  std::string disk;
  struct stat st;
  // stat follows links, so a dangling link has no attributes here though FindFirstFileA can list
  // it.
  if (fileName == nullptr || !nbfiles::WindowsPathToDisk(fileName, &disk) || stat(disk.c_str(), &st) != 0)
    return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(disk, st);
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
  std::string folder = PrivateTempFolder();
  return folder.empty() ? 0 : TextOut(folder + "/", bufferLength, buffer);
}

DWORD GetPrivateFolderPathA(const char* parent, const char* name, DWORD bufferLength, char* buffer) {
  std::string folder, leaf;
  if (parent == nullptr || name == nullptr || !nbfiles::WindowsPathToDisk(parent, &folder)) return 0;
  const std::string_view plain(name);
  // The name must be a single component, which keeps the folder directly inside `parent`.
  if (plain.empty() || plain == "." || plain == ".." || plain.find_first_of("/\\") != std::string_view::npos) return 0;
  leaf = nbtext::Cp1252ToUtf8(plain);
  struct stat st;
  // The parent itself is never created.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  const std::string made = PrivateFolderIn(folder, leaf);
  return made.empty() ? 0 : TextOut(made + "/", bufferLength, buffer);
}

UINT SetHandleCount(UINT number) { return number; }

}  // namespace win32
