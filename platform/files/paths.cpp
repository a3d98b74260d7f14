/*
** Path helpers of the porting layer and the type filter of the next file
** dialog. The application's folder is set once at start-up (by default the
** executable's folder) and is where relative program files are looked for.
*/
#include "platform/files/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/internal.h"
#include "platform/text/cp1252.h"

using namespace nbfiles;

namespace {

// Turns names and paths between the program's Windows-1252 form and absolute disk paths, and holds
// two pieces of process-wide state: the application's folder and a pending list of file types.
// Incoming paths are resolved by the shared folder layer, and outgoing ones pass through one
// bounded copy that fails rather than truncates. The type list is a one-shot hand-over: one call
// stores it, the next take empties it.
constexpr size_t kMaxReplyPath = 255;
constexpr char kConfigFolderName[] = "Numbrook";
constexpr mode_t kPrivateFolderMode = 0700;

// Function-local, so the string is built on first use even if called during static initialisation;
// empty means not yet set.
std::string& AppFolder() {
  static std::string folder;
  return folder;
}

std::vector<OSType>& PendingTypes() {
  static std::vector<OSType> types;
  return types;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink adds no NUL, so one byte is kept back for the terminator.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CurrentDirectory();
  buffer[n] = '\0';
  return ParentOf(std::string(buffer));
}

/* Copies a disk path out as Windows-1252 text; false when it has no such
   form or does not fit (with its NUL) in `size` bytes. */
bool PathOut(const std::string& disk, char* out, SInt32 size, size_t* length) {
  std::string text;
  if (!nbtext::Utf8ToCp1252(disk, &text)) return false;
  // The NUL counts: a 10-byte path needs a size of at least 11. On failure neither `out` nor
  // `*length` is touched.
  if (out == nullptr || size <= 0 || text.size() + 1 > size_t(size)) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  *length = text.size();
  return true;
}

}  // namespace

void PlatformSetApplicationFolder(const std::string& utf8Path) { AppFolder() = NormalizeAbsolute(utf8Path); }

std::string PlatformApplicationFolder() {
  // Worked out once and then kept, so later calls give the same folder even if the fallback to the
  // current directory was used.
  if (AppFolder().empty()) AppFolder() = NormalizeAbsolute(ExecutableFolder());
  return AppFolder();
}

std::string PlatformPreferencesFolder() {
  const char* config = ::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative value is ignored in favour of HOME, since the result must not depend on the current
  // directory.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = ::getenv("HOME");
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  ::mkdir(base.c_str(), kPrivateFolderMode);
  const std::string folder = base + "/" + kConfigFolderName;
  // EEXIST is no failure here, but it also covers a file or link of that name, which the lstat
  // below sorts out.
  if (::mkdir(folder.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return std::string();
  struct stat info;
  /* Only a real folder of this user: a link or someone else's folder in
     its place could redirect where the settings are written. */
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
    return std::string();
  }
  return folder;
}

std::vector<OSType> PlatformTakeSFTypeList() {
  std::vector<OSType> types;
  // Swapping with an empty vector hands over the filter and clears it in one step, so it applies
  // to one dialog only.
  types.swap(PendingTypes());
  return types;
}

extern "C" {

void ASI_SF_String(SInt16 numTypes, const OSType* typeList) {
  std::vector<OSType>& types = PendingTypes();
  // Cleared before the arguments are checked, so a zero count or nil list also drops an earlier
  // filter.
  types.clear();
  if (numTypes <= 0 || typeList == nullptr) return;
  types.assign(typeList, typeList + std::min<int>(numTypes, kMaxSFTypes));
}

Boolean ASI_DosFSpec2MacSFReply(const char* path, SFReply* reply) {
  if (reply == nullptr) return kFalse;
  // Zeroed first, so every later failure return leaves `good` false.
  std::memset(reply, 0, sizeof *reply);
  if (path == nullptr) return kFalse;
  size_t length = std::strlen(path);
  if (length == 0 || length > kMaxReplyPath) return kFalse;
  Str255 name;
  CopyToStr255(std::string_view(path, length), name);
  FSSpec spec;
  FInfo info;
  if (FSMakeFSSpec(0, 0, name, &spec) != noErr) return kFalse;
  // The length byte takes one place in the array: a 63-byte name fits the 64-byte Str63, a 64-byte
  // one is refused.
  if (spec.name[0] >= sizeof reply->fName) return kFalse;
  if (HGetFInfo(spec.vRefNum, spec.parID, spec.name, &info) != noErr) return kFalse;
  SInt16 wd = PlatformWorkingDirRefNum(spec.parID);
  if (wd == 0) return kFalse;
  reply->fType = info.fdType;
  reply->vRefNum = wd;
  std::memcpy(reply->fName, spec.name, size_t(spec.name[0]) + 1);
  reply->good = kTrue;
  return kTrue;
}

SInt32 ASI_MakeAppPathName(const char* name, char* fullPath, SInt32 size) {
  std::string relative = name != nullptr ? std::string(name) : std::string();
  std::string disk;
  if (relative.find('\0') != std::string::npos) return 0;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // With the folder /opt/app, "data\x.dat" becomes /opt/app/data/x.dat: the answer is 19 and
  // `size` must be at least 20.
  disk = NormalizeAbsolute(PlatformApplicationFolder() + "/" + nbtext::Cp1252ToUtf8(relative));
  size_t length;
  return PathOut(disk, fullPath, size, &length) ? SInt32(length) : 0;
}

OSErr ASI_HFSpec(const FSSpec* spec, char* fullPath, SInt32 size) {
  if (spec == nullptr) return paramErr;
  Target t;
  OSErr err = ResolveTarget(spec->vRefNum, spec->parID, spec->name, &t);
  if (err != noErr) return err;
  std::string text;
  // Converted here only to tell the two failures apart, as PathOut answers false for both.
  if (!nbtext::Utf8ToCp1252(t.path, &text)) return bdNamErr;
  size_t length;
  return PathOut(t.path, fullPath, size, &length) ? OSErr(noErr) : OSErr(paramErr);
}

OSErr ASI_DirIDFromPath(const char* path, SInt16* vRefNum, SInt32* dirID) {
  std::string disk;
  if (path == nullptr || !WindowsPathToDisk(path, &disk)) return bdNamErr;
  // The path's last component may be missing or a plain file; the id is then 0.
  SInt32 id = FolderIdForPath(disk);
  if (id == 0) return dirNFErr;
  if (vRefNum != nullptr) *vRefNum = kPlatformVolumeRefNum;
  if (dirID != nullptr) *dirID = id;
  return noErr;
}

}  // extern "C"
