/*
** Finder type and creator. A file that was given them (HCreate, HSetFInfo)
** keeps its Finder information in the extended attribute
** "user.numbrook.finder-info": 16 bytes, big-endian, in the Toolbox order
** type, creator, flags, location (v, h), folder. Where the file system keeps
** no extended attributes the information is remembered for the run. A file
** that was never given any takes its type from its extension through the
** program's file-type table, with an unknown creator.
*/
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "platform/big_endian.h"
#include "platform/files/internal.h"
#include "platform/files/paths.h"
#include "platform/stdfile/stdfile.h"

namespace {

constexpr char kFinderInfoAttribute[] = "user.numbrook.finder-info";
constexpr size_t kFinderInfoBytes = 16;
constexpr OSType kUnknownCreator = FOUR_CHAR("????");

/* The program's own extensions, as its file-type table lists them. */
const FileTypeEntry kDefaultTable[] = {
    {FOUR_CHAR("STFF"), {'N', 'K', 'V'}, ""}, {FOUR_CHAR("DOBJ"), {'N', 'K', 'D'}, ""},
    {FOUR_CHAR("TEXT"), {'T', 'X', 'T'}, ""}, {FOUR_CHAR("WMF "), {'W', 'M', 'F'}, ""},
    {FOUR_CHAR("EMF "), {'E', 'M', 'F'}, ""}, {FOUR_CHAR("TEMP"), {'T', 'M', 'P'}, ""},
    {FOUR_CHAR("rsrc"), {'R', 'S', 'R'}, ""}, {FOUR_CHAR("XLS4"), {'X', 'L', 'S'}, ""},
    {FOUR_CHAR("BMP "), {'B', 'M', 'P'}, ""}, {FOUR_CHAR("EXE "), {'E', 'X', 'E'}, ""},
    {FOUR_CHAR("DLL "), {'E', 'X', 'E'}, ""}, {FOUR_CHAR("NKDX"), {'S', 'S', 'D'}, ""},
};

std::vector<FileTypeEntry>& TypeTable() {
  static std::vector<FileTypeEntry> table(std::begin(kDefaultTable), std::end(kDefaultTable));
  return table;
}

std::map<std::string, FInfo>& Remembered() {
  static std::map<std::string, FInfo> remembered;
  return remembered;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 0x20) : c; }

using nbbe::GetU16;
using nbbe::GetU32;
using nbbe::PutU16;
using nbbe::PutU32;

}  // namespace

namespace nbfiles {

void ReadFinderInfo(const std::string& path, const std::string& name, bool isAlias, FInfo* info) {
  uint8_t bytes[kFinderInfoBytes];
  auto it = Remembered().find(path);
  if (it != Remembered().end()) {
    *info = it->second;
  } else if (lgetxattr(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes) == ssize_t(sizeof bytes)) {
    info->fdType = GetU32(bytes);
    info->fdCreator = GetU32(bytes + 4);
    info->fdFlags = GetU16(bytes + 8);
    info->fdLocation.v = int16_t(GetU16(bytes + 10));
    info->fdLocation.h = int16_t(GetU16(bytes + 12));
    info->fdFldr = int16_t(GetU16(bytes + 14));
  } else {
    Str255 pascal;
    CopyToStr255(name, pascal);
    *info = FInfo{};
    info->fdType = GetFOSType(pascal);
    info->fdCreator = kUnknownCreator;
  }
  if (isAlias) info->fdFlags |= kIsAlias;
}

OSErr WriteFinderInfo(const std::string& path, const FInfo& info) {
  uint8_t bytes[kFinderInfoBytes];
  PutU32(bytes, info.fdType);
  PutU32(bytes + 4, info.fdCreator);
  PutU16(bytes + 8, info.fdFlags);
  PutU16(bytes + 10, uint16_t(info.fdLocation.v));
  PutU16(bytes + 12, uint16_t(info.fdLocation.h));
  PutU16(bytes + 14, uint16_t(info.fdFldr));
  if (lsetxattr(path.c_str(), kFinderInfoAttribute, bytes, sizeof bytes, 0) == 0) {
    Remembered().erase(path);
    return noErr;
  }
  /* No extended attributes here (or none on links): keep it for the run. */
  if (errno == ENOTSUP || errno == EPERM) {
    Remembered()[path] = info;
    return noErr;
  }
  return ErrnoToStatus(errno, false);
}

void FinderInfoMoved(const std::string& from, const std::string& to) {
  auto it = Remembered().find(from);
  if (it == Remembered().end()) return;
  FInfo info = it->second;
  Remembered().erase(it);
  Remembered()[to] = info;
}

void FinderInfoForgotten(const std::string& path) { Remembered().erase(path); }

}  // namespace nbfiles

void PlatformSetFileTypeTable(const FileTypeEntry* table) {
  if (table == nullptr) return;
  std::vector<FileTypeEntry>& rows = TypeTable();
  rows.clear();
  for (const FileTypeEntry* row = table; row->type != 0; ++row) rows.push_back(*row);
}

const FileTypeEntry* PlatformFindFileType(OSType type) {
  for (const FileTypeEntry& row : TypeTable())
    if (row.type == type) return &row;
  return nullptr;
}

extern "C" OSType GetFOSType(ConstStr255Param name) {
  std::string_view text = nbfiles::PascalView(name);
  size_t cut = text.find_last_of("/\\");
  if (cut != std::string_view::npos) text.remove_prefix(cut + 1);
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kUnknownFileType;
  std::string_view ext = text.substr(dot + 1);
  for (const FileTypeEntry& row : TypeTable()) {
    size_t len = 0;
    while (len < sizeof row.extension && row.extension[len] != '\0' && row.extension[len] != ' ') ++len;
    if (len == 0 || len != ext.size()) continue;
    if (std::equal(ext.begin(), ext.end(), row.extension, [](char a, char b) { return Upper(a) == Upper(b); }))
      return row.type;
  }
  return kUnknownFileType;
}
