/*
** Profile storage. The file is read whole and written whole through the file
** layer's whole-file calls: a write goes to a temporary file beside it,
** flushed to disk, that then replaces it, so a crash leaves the old profile
** or the new one, never half of either. Only a regular file of sane size is
** read; a FIFO or device in its place reads as unreadable. Lines are "[section]" and
** "key=value" in UTF-8; anything else is kept as it stands.
*/
#include "platform/files/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/files/internal.h"
#include "platform/files/paths.h"
#include "platform/files/whole_file.h"
#include "platform/text/cp1252.h"

namespace {

constexpr char kProfileFile[] = "profile";
/* Far beyond any profile the program writes (a few dozen keys); a larger
   file is not ours and is neither read nor replaced. */
constexpr uint64_t kMaxProfileBytes = 1 << 20;
constexpr mode_t kProfileMode = 0600;

std::string& OverridePath() {
  static std::string path;
  return path;
}

/* Beside the preferences file, in the folder that file is allowed: a link
   or another user's folder in its place would redirect the writes, so the
   profile is then neither read nor written. */
std::string ProfilePath() {
  if (!OverridePath().empty()) return OverridePath();
  const std::string folder = PlatformPreferencesFolder();
  if (folder.empty()) return std::string();
  return folder + "/" + kProfileFile;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'a' && a[i] <= 'z' ? char(a[i] - 0x20) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? char(b[i] - 0x20) : b[i];
    if (x != y) return false;
  }
  return true;
}

/* The profile's lines. A missing profile has none; one that cannot be read
   (not a regular file, larger than any profile of ours) answers its status,
   so that a write never replaces what it could not read. */
OSErr ReadLines(const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  std::vector<uint8_t> bytes;
  OSErr err = PlatformReadWholeFile(path, kMaxProfileBytes, &bytes);
  struct stat st;
  if (err == fnfErr && lstat(path.c_str(), &st) != 0 && errno == ENOENT) return noErr;
  if (err != noErr) return err;
  size_t start = 0;
  while (start < bytes.size()) {
    auto end = std::find(bytes.begin() + std::ptrdiff_t(start), bytes.end(), uint8_t('\n'));
    const size_t stop = size_t(end - bytes.begin());
    lines->emplace_back(reinterpret_cast<const char*>(bytes.data()) + start, stop - start);
    start = stop + 1;
  }
  return noErr;
}

/* The index of the section's header line, or lines.size(). */
size_t FindSection(const std::vector<std::string>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']' &&
        SameName(std::string_view(l).substr(1, l.size() - 2), section))
      return i;
  }
  return lines.size();
}

/* The index of the key's line within the section starting at `header`, or
   the index where the section ends. */
size_t FindKey(const std::vector<std::string>& lines, size_t header, std::string_view key, bool* found) {
  *found = false;
  size_t i = header + 1;
  for (; i < lines.size() && !(lines[i].size() >= 1 && lines[i].front() == '['); ++i) {
    size_t eq = lines[i].find('=');
    if (eq != std::string::npos && SameName(std::string_view(lines[i]).substr(0, eq), key)) {
      *found = true;
      return i;
    }
  }
  return i;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty() || folder == "/") return true;
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (!MakeFolders(nbfiles::ParentOf(folder))) return false;
  return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ValidName(const char* text, char forbidden) {
  if (text == nullptr || text[0] == '\0') return false;
  std::string_view s(text);
  return s.find_first_of("\r\n") == std::string_view::npos && s.find(forbidden) == std::string_view::npos;
}

/* A key line starting with '[' would read back as a section header, losing
   the key and hiding every key after it in its section. */
bool ValidKey(const char* text) { return ValidName(text, '=') && text[0] != '['; }

}  // namespace

void PlatformSetProfilePath(const std::string& utf8Path) { OverridePath() = utf8Path; }

namespace win32 {

int GetProfileInt(const char* section, const char* entry, int defaultValue) {
  if (section == nullptr || entry == nullptr) return defaultValue;
  std::string path = ProfilePath();
  if (path.empty()) return defaultValue;
  std::vector<std::string> lines;
  if (ReadLines(path, &lines) != noErr) return defaultValue;
  size_t header = FindSection(lines, nbtext::Cp1252ToUtf8(section));
  if (header == lines.size()) return defaultValue;
  bool found;
  size_t at = FindKey(lines, header, nbtext::Cp1252ToUtf8(entry), &found);
  if (!found) return defaultValue;
  const std::string& line = lines[at];
  const char* text = line.c_str() + line.find('=') + 1;
  char* end;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return defaultValue;
  return int(value);
}

int WriteProfileInt(const char* section, const char* entry, int value) {
  if (!ValidName(section, ']') || !ValidKey(entry)) return 0;
  std::string path = ProfilePath();
  if (path.empty() || !MakeFolders(nbfiles::ParentOf(path))) return 0;
  std::vector<std::string> lines;
  if (ReadLines(path, &lines) != noErr) return 0;
  std::string sectionText = nbtext::Cp1252ToUtf8(section);
  std::string entryText = nbtext::Cp1252ToUtf8(entry);
  std::string line = entryText + "=" + std::to_string(value);
  size_t header = FindSection(lines, sectionText);
  if (header == lines.size()) {
    lines.push_back("[" + sectionText + "]");
    lines.push_back(line);
  } else {
    bool found;
    size_t at = FindKey(lines, header, entryText, &found);
    if (found) {
      lines[at] = line;
    } else {
      lines.insert(lines.begin() + std::ptrdiff_t(at), line);
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + '\n';
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  return PlatformReplaceWholeFile(path, {bytes, text.size()}, kProfileMode) == noErr ? 1 : 0;
}

}  // namespace win32
