/*
** Profile storage. The file is read whole and written whole; a write goes to
** a temporary file beside it that then replaces it, so a crash leaves the old
** profile or the new one, never half of either. Lines are "[section]" and
** "key=value" in UTF-8; anything else is kept as it stands.
*/
#include "platform/files/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/internal.h"
#include "platform/text/cp1252.h"

namespace {

constexpr char kProfileFolder[] = "numbrook";
constexpr char kProfileFile[] = "profile";

std::string& OverridePath() {
  static std::string path;
  return path;
}

std::string ProfilePath() {
  if (!OverridePath().empty()) return OverridePath();
  const char* config = getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  return base + "/" + kProfileFolder + "/" + kProfileFile;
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

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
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

}  // namespace

void PlatformSetProfilePath(const std::string& utf8Path) { OverridePath() = utf8Path; }

namespace win32 {

int GetProfileInt(const char* section, const char* entry, int defaultValue) {
  if (section == nullptr || entry == nullptr) return defaultValue;
  std::string path = ProfilePath();
  if (path.empty()) return defaultValue;
  std::vector<std::string> lines = ReadLines(path);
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
  if (!ValidName(section, ']') || !ValidName(entry, '=')) return 0;
  std::string path = ProfilePath();
  if (path.empty() || !MakeFolders(nbfiles::ParentOf(path))) return 0;
  std::vector<std::string> lines = ReadLines(path);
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
  std::string temporary = path + ".new";
  {
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    std::ostringstream text;
    for (const std::string& l : lines) text << l << '\n';
    std::string bytes = text.str();
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = close(fd) == 0 && ok;
    if (!ok) {
      unlink(temporary.c_str());
      return 0;
    }
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return 0;
  }
  return 1;
}

}  // namespace win32
