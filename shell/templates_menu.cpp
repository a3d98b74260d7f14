/*
** The templates menu (see templates_menu.h).
**
** The folder is found once: the path remembered in the preferences file,
** else the "Templates" folder beside the program, else (at the program's
** start) one made in the user's configuration folder, else the user's
** choice.
** A scan walks the folder and its sub-folders breadth first; aliases
** (symbolic links) are followed, and a folder already listed, or one that
** leads back to the templates folder, is not listed again, so a link loop
** ends instead of filling the list. Sub-folders are left out whole once
** the list would pass kMaxEntries, so a menu never shows half a folder.
**
** The cache is read like any stored record: the version, the entry count
** against the bytes present and each name's length are checked, and a list
** that fails is scanned anew rather than half used.
*/
#include "platform/display/headless.h"
#include "shell/templates_menu.h"

#include <sys/stat.h>

#include <cstring>

#include "app_shell.h"
#include "application_object.h"
#include "hints.h"
#include "om_classes.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "om_documents.h"
#include "document_files.h"
#include "open_documents.h"
#include "menu_helpers.h"
#include "platform/files/alias.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/text/cp1252.h"
#include "shell/periphery.h"
#include "shell/shell_app.h"
#include "shell/shell_internal.h"
#include "view_services.h"
#include "window_layer.h"

namespace {

constexpr SInt16 kTemplatesMenu = 6;
constexpr SInt16 kKeptItems = 3;
constexpr SInt16 kFirstSubMenu = 7;
constexpr SInt16 kFirstSubMenuID = 32;
constexpr size_t kMaxEntries = 200;
constexpr int kMaxItemsPerFolder = 32767;
constexpr int kMaxFolderLevels = 20;
constexpr size_t kNameBytes = 256;
constexpr SInt16 kTemplateTexts = 1100;
constexpr SInt16 kChooserPromptItem = 2;
constexpr SInt16 kMissingTemplateItem = 4;
constexpr UInt8 kSubMenuTitle = 0xC0;
constexpr SInt16 kHierarchicalCommand = 0x1B;
constexpr SInt16 kItalic = 2;
constexpr char kTemplateExtension[] = ".nkv";
constexpr size_t kExtensionLength = 4;
constexpr char kDefaultFolderName[] = "Templates";
constexpr mode_t kUserFolderMode = 0700;

struct MenuRecord {
  SInt32 dirID;
  SInt16 vRefNum;
  SInt16 menuID;
  MenuHandle menu;
};

TemplateList gList;
std::vector<MenuRecord> gMenus;
bool gStartupBuild = false;
bool gFrontViewTemplate = false;

/* ---- text helpers ---- */

/* The ASCII lower case of a byte; ".nkv" is plain ASCII. */
UInt8 Fold(UInt8 c) { return c >= 'A' && c <= 'Z' ? UInt8(c + 0x20) : c; }

bool SameName(const std::string& a, const std::string& b) { return nbshell::SameWindowsTextIgnoringCase(a, b); }

void ToPascal(const std::string& s, Str255 out) {
  const size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}

std::string FromPascal(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

bool EndsWithExtension(const unsigned char* text, size_t length) {
  if (length < kExtensionLength) return false;
  for (size_t i = 0; i < kExtensionLength; ++i)
    if (Fold(text[length - kExtensionLength + i]) != UInt8(kTemplateExtension[i])) return false;
  return true;
}

/* ---- the preferences file ---- */

/* Runs `f` with the preferences file current; false without one. */
template <typename F>
bool InPreferences(F f) {
  const SInt16 prefs = PreferencesFileRefNum();
  if (prefs == -1) return false;
  const SInt16 saved = CurResFile();
  UseResFile(prefs);
  f();
  UseResFile(saved);
  return true;
}

void ReplaceResource(ResType type, SInt16 id, const void* bytes, size_t size) {
  InPreferences([&] {
    if (Handle old = Get1Resource(type, id)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    Handle h = NewHandle(Size(size));
    if (h == nullptr) return;
    if (size > 0) std::memcpy(*h, bytes, size);
    const Str255 empty = {0};
    AddResource(h, type, id, empty);
    if (ResError() != noErr) {
      DisposeHandle(h);
      return;
    }
    WriteResource(h);
    ReleaseResource(h);
  });
}

void RemovePreference(ResType type, SInt16 id) {
  InPreferences([&] {
    if (Handle old = Get1Resource(type, id)) {
      RemoveResource(old);
      DisposeHandle(old);
    }
  });
}

/* The remembered folder path; empty when there is none or it is unusable. */
std::string RememberedFolder() {
  std::string path;
  InPreferences([&] {
    Handle h = Get1Resource('TEXT', kTemplatesFolderText);
    if (h == nullptr) return;
    const size_t size = size_t(GetHandleSize(h));
    path.assign(*h, size);
    ReleaseResource(h);
  });
  const size_t end = path.find('\0');
  if (end != std::string::npos) path.resize(end);
  /* A path longer than the field it came from counts as missing. */
  if (path.size() > kMaxTemplatesFolderPath) return std::string(1, '\0');
  return path;
}

void RememberFolder(const std::string& path) {
  if (path.size() > kMaxTemplatesFolderPath) return;
  ReplaceResource('TEXT', kTemplatesFolderText, path.data(), path.size());
}

/* ---- finding the folder ---- */

std::string DefaultFolder() {
  Str255 name;
  StringHandle h = GetString(kTemplatesFolderText);
  std::string folder = kDefaultFolderName;
  if (h != nullptr) {
    std::memcpy(name, *h, size_t((*h)[0]) + 1);
    char converted[256];
    const long n = ASI_MacToAnsiBuf(reinterpret_cast<const char*>(name + 1), converted, name[0], 0);
    if (n > 0) folder.assign(converted, size_t(n));
  }
  char full[1024];
  if (ASI_MakeAppPathName(folder.c_str(), full, sizeof full) <= 0) return std::string();
  return full;
}

}  // namespace

/* The program's own start finds no folder beside the program on a first
   run (an installed copy has none, and nobody has chosen one yet): rather
   than greet a new user with a folder chooser, it makes the folder in the
   user's configuration folder. The path is in the Windows character set,
   as the other folder paths here are. */
std::string MakeUserTemplatesFolder(const std::string& beside) {
  const size_t slash = beside.find_last_of('/');
  const std::string name = slash == std::string::npos ? beside : beside.substr(slash + 1);
  const std::string base = PlatformPreferencesFolder();
  std::string folder;
  if (base.empty() || name.empty() || !nbtext::Utf8ToCp1252(base, &folder)) return std::string();
  folder += "/" + name;
  ::mkdir(nbtext::Cp1252ToUtf8(folder).c_str(), kUserFolderMode);
  return FileExists(folder.c_str(), kPathMustBeFolder) == noErr ? folder : std::string();
}

namespace {

bool gNeverAsk = false;

/* A start without a screen has nobody to answer a dialog, like a start
   for automation. */
bool ScreenlessStart() {
  return gStartupBuild && dynamic_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current()) != nullptr;
}

std::string AskForFolder() {
  CShellApp* app = ShellApp();
  if (gNeverAsk || ScreenlessStart() || FrameIsIconic() || (gStartupBuild && app != nullptr && app->IsLaunchedByOle())) return std::string();
  const std::string title = nbshell::WindowsListItem(kTemplateTexts, kChooserPromptItem);
  char chosen[1024] = {0};
  nbshell::ShellGlobals& g = nbshell::Globals();
  ++g.immediateUpdates;
  const SInt16 answered = ChooseDirectory(chosen, sizeof chosen, 0, title.c_str());
  --g.immediateUpdates;
  return answered != 0 ? std::string(chosen) : std::string();
}

/* The templates folder's path, empty without one; `ask` lets the user
   choose when neither the remembered nor the default folder exists. */
std::string FindTemplatesFolder(bool ask) {
  const std::string remembered = RememberedFolder();
  if (!remembered.empty()) {
    if (remembered[0] != 0 && FileExists(remembered.c_str(), kPathMustBeFolder) == noErr) return remembered;
    RemovePreference('TEXT', kTemplatesFolderText);
  }
  std::string folder = DefaultFolder();
  /* A start without a screen (a scripted or test run) leaves the user's
     folders alone, as it asks nothing either. */
  if (!folder.empty() && FileExists(folder.c_str(), kPathMustBeFolder) != noErr && ask && gStartupBuild &&
      !ScreenlessStart())
    folder = MakeUserTemplatesFolder(folder);
  if (folder.empty() || FileExists(folder.c_str(), kPathMustBeFolder) != noErr) folder = ask ? AskForFolder() : "";
  if (!folder.empty()) RememberFolder(folder);
  return folder;
}

/* ---- scanning ---- */

OSErr ReadCatalog(SInt16 vRefNum, SInt32 dirID, SInt16 index, Str255 name, CInfoPBRec* pb) {
  *pb = CInfoPBRec{};
  pb->ioNamePtr = name;
  pb->ioVRefNum = vRefNum;
  pb->ioDirID = dirID;
  pb->ioFDirIndex = index;
  return PBGetCatInfoSync(pb);
}

bool IsFolder(const CInfoPBRec& pb) { return (pb.ioFlAttrib & kioFlAttribDirMask) != 0; }

/* Follows an alias to its target and reads the target's entry; false when
   the target cannot be read. */
bool ResolveEntry(FSSpec* spec, Str255 name, CInfoPBRec* pb) {
  Boolean folder = kFalse, aliased = kFalse;
  if (ResolveAliasFile(spec, kTrue, &folder, &aliased) != noErr) return false;
  std::memcpy(name, spec->name, size_t(spec->name[0]) + 1);
  return ReadCatalog(spec->vRefNum, spec->parID, 0, name, pb) == noErr;
}

bool IsTemplateFile(const CInfoPBRec& pb) {
  UInt8 container = 0;
  ClassID translator = 0;
  const ClassID cls = FindClassForFileType(nullptr, pb.ioFlFndrInfo.fdType, &container, &translator);
  return container != 0 && cls != 0 && (cls == kTViewSetClass || OMIsSubclass(cls, kTViewSetClass));
}

/* A folder is listed once however it is reached, and never again when it
   is the templates folder itself. */
bool FolderListed(const TemplateList& list, const TemplateEntry& folder) {
  if (folder.dirID != 0 && SInt32(folder.dirID) == list.dirID) return true;
  for (const TemplateEntry& e : list.entries) {
    if (e.dirID == 0) continue;
    if (folder.dirID != 0 && e.dirID == folder.dirID) return true;
    if (e.vRefNum == folder.vRefNum && e.parID == folder.parID && SameName(e.name, folder.name)) return true;
  }
  return false;
}

void ScanFolder(TemplateList& list, SInt16 vRefNum, SInt32 dirID, bool limited) {
  std::vector<TemplateEntry> found;
  for (int index = 1; index <= kMaxItemsPerFolder; ++index) {
    Str255 name;
    CInfoPBRec pb;
    if (ReadCatalog(vRefNum, dirID, SInt16(index), name, &pb) != noErr) break;
    TemplateEntry e{vRefNum, dirID, std::string(), 0, 0};
    if (!IsFolder(pb) && (pb.ioFlFndrInfo.fdFlags & kIsAlias) != 0) {
      FSSpec spec{};
      if (FSMakeFSSpec(vRefNum, dirID, name, &spec) != noErr || !ResolveEntry(&spec, name, &pb)) continue;
      e.alias = 1;
    }
    e.name = FromPascal(name);
    if (IsFolder(pb)) e.dirID = UInt32(pb.ioDrDirID);
    else if (!IsTemplateFile(pb)) continue;
    found.push_back(e);
  }
  if (limited && list.entries.size() + found.size() > kMaxEntries) return;
  for (const TemplateEntry& e : found)
    if (e.dirID == 0 || !FolderListed(list, e)) list.entries.push_back(e);
}

TemplateList ScanTemplates(const std::string& folder) {
  TemplateList list;
  if (folder.empty() || ASI_DirIDFromPath(folder.c_str(), &list.vRefNum, &list.dirID) != noErr) return TemplateList{};
  ScanFolder(list, list.vRefNum, list.dirID, false);
  for (size_t i = 0; i < list.entries.size(); ++i) {
    const TemplateEntry e = list.entries[i];
    if (e.dirID != 0) ScanFolder(list, list.vRefNum, SInt32(e.dirID), true);
  }
  return list;
}

void CacheList(const TemplateList& list) {
  const std::vector<UInt8> bytes = EncodeTemplateList(list);
  ReplaceResource(kTemplateListType, kTemplateListID, bytes.data(), bytes.size());
}

bool CachedList(TemplateList* list) {
  bool sound = false;
  InPreferences([&] {
    Handle h = Get1Resource(kTemplateListType, kTemplateListID);
    if (h == nullptr) return;
    HLock(h);
    sound = DecodeTemplateList(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), list);
    HUnlock(h);
    ReleaseResource(h);
  });
  return sound;
}

/* ---- menus ---- */

const MenuRecord* RecordOfFolder(SInt32 dirID) {
  for (const MenuRecord& r : gMenus)
    if (r.dirID == dirID) return &r;
  return nullptr;
}

const MenuRecord* RecordOfMenu(SInt16 menuID) {
  for (const MenuRecord& r : gMenus)
    if (r.menuID == menuID) return &r;
  return nullptr;
}

/* The first menu id from 32 up that no menu has. */
SInt16 FreeSubMenuID() {
  for (SInt32 id = kFirstSubMenuID; id <= 32767; ++id)
    if (GetMenuHandle(SInt16(id)) == nullptr) return SInt16(id);
  return 0;
}

void EnsureSubMenu(SInt32 dirID, SInt16 vRefNum) {
  if (dirID == 0 || RecordOfFolder(dirID) != nullptr) return;
  const SInt16 id = FreeSubMenuID();
  if (id == 0) return;
  const Str255 title = {1, kSubMenuTitle};
  MenuHandle menu = NewMenu(id, title);
  if (menu == nullptr) return;
  InsertMenu(menu, hierMenu);
  gMenus.push_back(MenuRecord{dirID, vRefNum, id, menu});
}

void RemoveSubMenus() {
  for (const MenuRecord& r : gMenus) {
    if (r.menuID < kFirstSubMenu || GetMenuHandle(r.menuID) != r.menu) continue;
    DeleteMenu(r.menuID);
    DisposeMenu(r.menu);
  }
  gMenus.clear();
}

/* The entry's name as a menu shows it: literal, without ".nkv", in the
   Macintosh character set. */
void MenuText(const std::string& name, Str255 out) {
  Str255 text;
  ToPascal(name, text);
  FudgeMenuItem(text);
  if (EndsWithExtension(text + 1, text[0])) text[0] = UInt8(text[0] - kExtensionLength);
  out[0] = UInt8(ASI_AnsiToMacBuf(reinterpret_cast<const char*>(text + 1), reinterpret_cast<char*>(out + 1), text[0], 0));
}

void BuildMenusFromList() {
  RemoveSubMenus();
  MenuHandle top = GetMenuHandle(kTemplatesMenu);
  if (top == nullptr) return;
  DeleteMenuItemsAfter(top, kKeptItems);
  static const unsigned char kSeparator[] = {2, '(', '-'};
  while (CountMItems(top) < kKeptItems) AppendMenu(top, kSeparator);
  gMenus.push_back(MenuRecord{gList.dirID, gList.vRefNum, kTemplatesMenu, top});
  for (auto e = gList.entries.rbegin(); e != gList.entries.rend(); ++e) {
    EnsureSubMenu(e->parID, e->vRefNum);
    EnsureSubMenu(SInt32(e->dirID), e->vRefNum);
  }
  static const unsigned char kPlaceholder[] = {1, 'x'};
  for (const TemplateEntry& e : gList.entries) {
    const MenuRecord* holder = RecordOfFolder(e.parID);
    if (holder == nullptr) continue;
    AppendMenu(holder->menu, kPlaceholder);
    const SInt16 item = CountMItems(holder->menu);
    Str255 text;
    MenuText(e.name, text);
    SetMenuItemText(holder->menu, item, text);
    if (e.alias != 0) SetItemStyle(holder->menu, item, kItalic);
    const MenuRecord* sub = e.dirID != 0 ? RecordOfFolder(SInt32(e.dirID)) : nullptr;
    if (sub != nullptr) {
      SetItemCmd(holder->menu, item, kHierarchicalCommand);
      SetItemMark(holder->menu, item, sub->menuID);
    }
  }
  InvalMenuBar(kTrue);
}

void ScanAndBuild(bool ask) {
  gList = ScanTemplates(FindTemplatesFolder(ask));
  CacheList(gList);
  BuildMenusFromList();
}

/* ---- opening ---- */

/* The entry named `name` in the folder, followed when it is an alias; an
   alias entry whose link has another name than its target is found by
   resolving the folder's links. */
bool Locate(SInt16 vRefNum, SInt32 dirID, const TemplateEntry& e, FSSpec* spec, CInfoPBRec* pb) {
  Str255 name;
  ToPascal(e.name, name);
  if (FSMakeFSSpec(vRefNum, dirID, name, spec) == noErr && ResolveEntry(spec, name, pb)) return true;
  if (e.alias == 0) return false;
  for (int index = 1; index <= kMaxItemsPerFolder; ++index) {
    Str255 itemName;
    CInfoPBRec item;
    if (ReadCatalog(vRefNum, dirID, SInt16(index), itemName, &item) != noErr) break;
    if (IsFolder(item) || (item.ioFlFndrInfo.fdFlags & kIsAlias) == 0) continue;
    if (FSMakeFSSpec(vRefNum, dirID, itemName, spec) != noErr || !ResolveEntry(spec, itemName, pb)) continue;
    if (SameName(FromPascal(spec->name), e.name)) return true;
  }
  return false;
}

/* The chosen entry's file as it is on the disk now. */
bool ResolveTemplate(const TemplateEntry& chosen, FSSpec* file) {
  std::vector<const TemplateEntry*> chain{&chosen};
  SInt32 holder = chosen.parID;
  for (int levels = 0; holder != gList.dirID; ++levels) {
    if (levels >= kMaxFolderLevels) return false;
    const TemplateEntry* folder = nullptr;
    for (const TemplateEntry& e : gList.entries)
      if (e.dirID != 0 && SInt32(e.dirID) == holder) folder = &e;
    if (folder == nullptr) return false;
    chain.push_back(folder);
    holder = folder->parID;
  }
  const std::string root = FindTemplatesFolder(false);
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (root.empty() || ASI_DirIDFromPath(root.c_str(), &vRefNum, &dirID) != noErr) return false;
  for (auto e = chain.rbegin(); e != chain.rend(); ++e) {
    FSSpec spec{};
    CInfoPBRec pb;
    if (!Locate(vRefNum, dirID, **e, &spec, &pb)) return false;
    const bool last = *e == &chosen;
    if (last) {
      if (IsFolder(pb)) return false;
      *file = spec;
      return true;
    }
    if (!IsFolder(pb)) return false;
    vRefNum = spec.vRefNum;
    dirID = pb.ioDrDirID;
  }
  return false;
}

ObjectID FrontView() {
  WindowPtr front = WLFrontNonFloatingWindow();
  const ObjectID object = front != nullptr ? nbshell::ObjectOfWindow(front) : 0;
  return object != 0 && OMIsMemberOf(object, kTViewSetClass) ? object : 0;
}

void ShowMissing(ConstStr255Param macName) {
  Str255 text;
  nbshell::ListItemWith(kTemplateTexts, kMissingTemplateItem, macName, text);
  DisplayAlertHint(text[0], text + 1);
}

}  // namespace

bool DecodeTemplateList(const UInt8* bytes, size_t size, TemplateList* list) {
  if (bytes == nullptr || size < kTemplateListHeaderBytes || nble::GetU32(bytes) != kTemplateListVersion) return false;
  const SInt16 count = nble::GetI16(bytes + 10);
  if (count < 0 || kTemplateListHeaderBytes + kTemplateEntryBytes * size_t(count) > size) return false;
  TemplateList read;
  read.dirID = nble::GetI32(bytes + 4);
  read.vRefNum = nble::GetI16(bytes + 8);
  for (SInt16 i = 0; i < count; ++i) {
    const UInt8* e = bytes + kTemplateListHeaderBytes + kTemplateEntryBytes * size_t(i);
    const UInt8 length = e[6];
    if (length == 0 || size_t(length) + 1 > kNameBytes) return false;
    read.entries.push_back(TemplateEntry{nble::GetI16(e), nble::GetI32(e + 2),
                                         std::string(reinterpret_cast<const char*>(e + 7), length), e[262],
                                         nble::GetU32(e + 264)});
  }
  *list = std::move(read);
  return true;
}

std::vector<UInt8> EncodeTemplateList(const TemplateList& list) {
  const size_t count = list.entries.size() > 32767 ? 32767 : list.entries.size();
  std::vector<UInt8> bytes(kTemplateListHeaderBytes + kTemplateEntryBytes * count, 0);
  nble::PutU32(bytes.data(), kTemplateListVersion);
  nble::PutI32(bytes.data() + 4, list.dirID);
  nble::PutI16(bytes.data() + 8, list.vRefNum);
  nble::PutI16(bytes.data() + 10, SInt16(count));
  for (size_t i = 0; i < count; ++i) {
    const TemplateEntry& e = list.entries[i];
    UInt8* out = bytes.data() + kTemplateListHeaderBytes + kTemplateEntryBytes * i;
    nble::PutI16(out, e.vRefNum);
    nble::PutI32(out + 2, e.parID);
    const size_t length = e.name.size() > 255 ? 255 : e.name.size();
    out[6] = UInt8(length);
    std::memcpy(out + 7, e.name.data(), length);
    out[262] = e.alias;
    nble::PutU32(out + 264, e.dirID);
  }
  return bytes;
}

void SetTemplatesFolderNeverAsked(bool never) { gNeverAsk = never; }

const TemplateList& CurrentTemplateList() { return gList; }

extern "C" {

void BuildTemplatesMenu(void) {
  TemplateList cached;
  if (CachedList(&cached)) {
    gList = std::move(cached);
    BuildMenusFromList();
    return;
  }
  gStartupBuild = true;
  ScanAndBuild(true);
  gStartupBuild = false;
}

void NoteDocumentSaved(ObjectID object) {
  if (object == 0 || !OMIsMemberOf(object, kTViewSetClass)) return;
  ObjectID stream = 0;
  FSSpec spec{};
  if (GetDocumentsDataStream(OMGetObjectDocument(object), &stream) != kOMDone || stream == 0 ||
      !nbom::StreamFileInfo(stream, &spec, nullptr, nullptr) || !EndsWithExtension(spec.name + 1, spec.name[0]))
    return;
  char path[1024];
  if (ASI_HFSpec(&spec, path, sizeof path) != noErr) return;
  std::string folder = FindTemplatesFolder(false);
  if (folder.empty() || folder[0] == 0) return;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string saved = path;
  const bool inside = saved.size() > folder.size() + 1 && saved.compare(0, folder.size(), folder) == 0 &&
                      (saved[folder.size()] == '/' || saved[folder.size()] == '\\');
  /* A template the user saves is listed at once, and in the cached list
     the next start reads, as a rescan would list it. */
  if (inside) ScanAndBuild(false);
}

void RebuildTemplatesMenu(Boolean forget) {
  if (forget) RemovePreference('TEXT', kTemplatesFolderText);
  ScanAndBuild(true);
}

Boolean OpenTemplateFromMenu(SInt16 menuID, SInt16 item) {
  const MenuRecord* record = RecordOfMenu(menuID);
  if (record == nullptr || (menuID == kTemplatesMenu && item <= kKeptItems)) return kFalse;
  Str255 text;
  GetMenuItemText(record->menu, item, text);
  UnfudgeMenuItem(text);
  Str255 macName;
  std::memcpy(macName, text, size_t(text[0]) + 1);
  if (macName[0] <= 255 - kExtensionLength) {
    std::memcpy(macName + 1 + macName[0], kTemplateExtension, kExtensionLength);
    macName[0] = UInt8(macName[0] + kExtensionLength);
  }
  char converted[256];
  const long n = ASI_MacToAnsiBuf(reinterpret_cast<const char*>(macName + 1), converted, macName[0], 0);
  const std::string name(converted, size_t(n > 0 ? n : 0));
  const TemplateEntry* chosen = nullptr;
  for (const TemplateEntry& e : gList.entries)
    if (e.dirID == 0 && e.parID == record->dirID && SameName(e.name, name)) chosen = &e;
  FSSpec file{};
  if (chosen == nullptr || !ResolveTemplate(*chosen, &file)) {
    ShowMissing(macName);
    return kFalse;
  }
  ObjectID frontView = FrontView();
  /* The view in front that was opened from this very template (or saved
     into the folder as it) is not merged into itself: the template opens
     as a new view beside it. */
  if (frontView != 0) {
    const ObjectID open = FindOpenStreamForFile(&file, kTStreamClass);
    if (open != 0 && OMGetObjectDocument(open) == OMGetObjectDocument(frontView)) frontView = 0;
  }
  OpenFileRequest request{};
  request.fileType = 'Rand';
  request.targetClass = kTViewSetClass;
  request.translatorClass = kTViewSetClass;
  request.flags = 1;
  request.reopenIfOpen = 0;
  request.reserved = frontView;
  request.result = 0;
  request.file = file;
  OpenFileMessage m{};
  m.header.target = ApplicationObject();
  m.header.code = kOMOpenDocument;
  m.request = &request;
  gFrontViewTemplate = frontView != 0;
  const OMStatus status = OMSendMessage(&m.header);
  gFrontViewTemplate = false;
  /* A template opened into the front view was taken over by it while its
     document was read; a new view takes the class's font when asked. */
  if (status == kOMDone && request.result != 0 && frontView == 0 && nbviews::ViewSetClassFlag15() != 0) {
    nbviews::ViewTemplateFromFrontView();
  }
  return kTrue;
}

void DisposeTemplatesMenu(void) {
  gList = TemplateList{};
  RemoveSubMenus();
}

}
