/*
** The open and save dialogs. One engine serves both: a folder listing, a
** window with the list, its scroll bar, buttons, the format pop-up when it
** has items and (saving) a TextEdit name field, and a modal loop on
** WaitNextEvent that ends on the default button, a double-click on a file,
** Return, Cancel, Escape or Command-period. Other windows' updates are left
** alone, as in every modal loop here.
**
** Names cross to the reply in Windows-1252; entries whose disk names have
** no such form are not listed, so every answer names a real file.
*/
#include "platform/stdfile/stdfile.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/cp1252.h"
#include "platform/textedit/textedit.h"

namespace {

namespace fs = std::filesystem;

constexpr SInt16 kTextsID = 32100;
enum : SInt16 { kOpenText = 1, kSaveText = 2, kCancelText = 3, kUpText = 4, kNameText = 5 };
constexpr SInt16 kFormatMenuID = 32000;
constexpr SInt16 kRowHeight = 16;
constexpr Rect kDialogSize = {0, 0, 270, 360};
constexpr Rect kPromptBox = {8, 10, 24, 350};
constexpr Rect kFolderBox = {28, 10, 44, 256};
constexpr Rect kListBox = {48, 10, 208, 240};
constexpr Rect kScrollBox = {48, 239, 208, 255};
constexpr Rect kDefaultBox = {60, 270, 80, 350};
constexpr Rect kCancelBox = {90, 270, 110, 350};
constexpr Rect kUpBox = {120, 270, 140, 350};
constexpr Rect kFormatBox = {150, 270, 170, 350};
constexpr Rect kNameLabel = {216, 10, 232, 60};
constexpr Rect kNameBox = {216, 62, 232, 256};
constexpr char kReturn = 13, kEnter = 3, kEscape = 27;
constexpr SInt16 kVisibleRows = (kListBox.bottom - kListBox.top) / kRowHeight;

std::string gFolder;
SInt16 gFormatChoice = 0;

struct Entry {
  std::string diskName; /* UTF-8 */
  std::string name;     /* Windows-1252 */
  bool folder;
};

struct Dialog {
  bool saving = false;
  std::vector<OSType> types;
  std::string folder;
  std::vector<Entry> entries;
  SInt16 selected = -1;
  SInt16 top = 0;
  WindowPtr window = nullptr;
  ControlHandle defaultButton = nullptr, cancelButton = nullptr, upButton = nullptr, scroll = nullptr,
                format = nullptr;
  TEHandle name = nullptr;
  std::string defaultName;
  std::string prompt;
  UInt32 lastClickTime = 0;
  SInt16 lastClickRow = -1;
};

Dialog* gActive = nullptr;

std::string StartFolder() {
  if (!gFolder.empty()) return gFolder;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

void Text(SInt16 index, Str255 out) { GetIndString(out, kTextsID, index); }

void List(Dialog& d) {
  d.entries.clear();
  d.selected = -1;
  d.top = 0;
  std::error_code ec;
  for (fs::directory_iterator it(d.folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string disk = it->path().filename().string();
    if (disk.empty() || disk[0] == '.') continue;
    Entry e;
    e.diskName = disk;
    if (!nbtext::Utf8ToCp1252(disk, &e.name) || e.name.size() > 63) continue;
    std::error_code typeError;
    e.folder = it->is_directory(typeError);
    if (!e.folder && !d.saving && !d.types.empty()) {
      Str255 pascal;
      pascal[0] = UInt8(e.name.size());
      std::memcpy(pascal + 1, e.name.data(), e.name.size());
      if (std::find(d.types.begin(), d.types.end(), GetFOSType(pascal)) == d.types.end()) continue;
    }
    d.entries.push_back(std::move(e));
  }
  std::sort(d.entries.begin(), d.entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return a.name < b.name;
  });
  if (d.scroll != nullptr) {
    SetControlMaximum(d.scroll, SInt16(std::max<size_t>(d.entries.size(), size_t(kVisibleRows)) - size_t(kVisibleRows)));
    SetControlValue(d.scroll, 0);
  }
}

void DrawList(Dialog& d) {
  SetPort(d.window);
  Rect box = kListBox;
  EraseRect(&box);
  FrameRect(&box);
  for (SInt16 row = 0; row < kVisibleRows; ++row) {
    size_t index = size_t(d.top + row);
    if (index >= d.entries.size()) break;
    const Entry& e = d.entries[index];
    std::string shown = e.folder ? e.name + "/" : e.name;
    SInt16 v = SInt16(kListBox.top + row * kRowHeight);
    MoveTo(SInt16(kListBox.left + 4), SInt16(v + 12));
    DrawText(shown.data(), 0, SInt16(shown.size()));
    if (SInt16(index) == d.selected) {
      Rect r = {v, SInt16(kListBox.left + 1), SInt16(v + kRowHeight), SInt16(kListBox.right - 1)};
      InvertRect(&r);
    }
  }
}

void DrawAll(Dialog& d) {
  SetPort(d.window);
  EraseRect(&d.window->portRect);
  TextFont(0);
  TextSize(12);
  MoveTo(kPromptBox.left, SInt16(kPromptBox.top + 12));
  DrawText(d.prompt.data(), 0, SInt16(d.prompt.size()));
  std::string leaf = fs::path(d.folder).filename().string();
  std::string shown;
  if (!nbtext::Utf8ToCp1252(leaf.empty() ? d.folder : leaf, &shown)) shown = "?";
  MoveTo(kFolderBox.left, SInt16(kFolderBox.top + 12));
  DrawText(shown.data(), 0, SInt16(shown.size()));
  DrawList(d);
  if (d.name != nullptr) {
    Str255 label;
    Text(kNameText, label);
    MoveTo(kNameLabel.left, SInt16(kNameLabel.top + 12));
    DrawString(label);
    Rect frame = kNameBox;
    InsetRect(&frame, -1, -1);
    FrameRect(&frame);
    TEUpdate(&kNameBox, d.name);
  }
  DrawControls(d.window);
}

void ScrollAction(ControlHandle c, SInt16 part) {
  if (gActive == nullptr) return;
  SInt16 step = (part == inPageUp || part == inPageDown) ? SInt16(kVisibleRows - 1) : SInt16(1);
  SInt16 delta = (part == inUpButton || part == inPageUp) ? SInt16(-step) : step;
  SetControlValue(c, SInt16(GetControlValue(c) + delta));
  gActive->top = GetControlValue(c);
  DrawList(*gActive);
}

std::string Selected(const Dialog& d) {
  return d.selected >= 0 && size_t(d.selected) < d.entries.size() ? d.entries[size_t(d.selected)].diskName : "";
}

void Enter(Dialog& d, const std::string& folder) {
  d.folder = folder;
  List(d);
  DrawAll(d);
}

/* Answers 1 when the dialog ends with a choice, -1 when cancelled, 0 to go on. */
SInt16 Confirm(Dialog& d) {
  if (d.saving) {
    if (d.selected >= 0 && d.entries[size_t(d.selected)].folder) {
      Enter(d, (fs::path(d.folder) / Selected(d)).string());
      return 0;
    }
    return (*d.name)->teLength > 0 ? 1 : 0;
  }
  if (d.selected < 0) return 0;
  if (d.entries[size_t(d.selected)].folder) {
    Enter(d, (fs::path(d.folder) / Selected(d)).string());
    return 0;
  }
  return 1;
}

SInt16 Click(Dialog& d, const EventRecord& e) {
  WindowPtr hit = nullptr;
  if (FindWindow(e.where, &hit) != inContent || hit != d.window) {
    SysBeep(1);
    return 0;
  }
  SetPort(d.window);
  Point pt = e.where;
  GlobalToLocal(&pt);
  ControlHandle control = nullptr;
  SInt16 part = FindControl(pt, d.window, &control);
  if (control == d.scroll && part != kControlNoPart) {
    TrackControl(control, pt, part == inThumb ? nullptr : ScrollAction);
    d.top = GetControlValue(d.scroll);
    DrawList(d);
    return 0;
  }
  if (control != nullptr && control == d.format) {
    ASI_GetComboBoxSelectAsControl(control);
    return 0;
  }
  if (control != nullptr) {
    if (TrackControl(control, pt, nullptr) == kControlNoPart) return 0;
    if (control == d.cancelButton) return -1;
    if (control == d.upButton) {
      fs::path parent = fs::path(d.folder).parent_path();
      if (!parent.empty()) Enter(d, parent.string());
      return 0;
    }
    return Confirm(d);
  }
  if (d.name != nullptr && PtInRect(pt, &kNameBox)) {
    TEClick(pt, (e.modifiers & shiftKey) != 0, d.name);
    return 0;
  }
  if (PtInRect(pt, &kListBox)) {
    SInt16 row = SInt16(d.top + (pt.v - kListBox.top) / kRowHeight);
    if (size_t(row) >= d.entries.size()) return 0;
    bool twice = row == d.lastClickRow && e.when - d.lastClickTime <= GetDblTime();
    d.lastClickRow = row;
    d.lastClickTime = e.when;
    d.selected = row;
    if (d.saving && !d.entries[size_t(row)].folder) {
      TESetText(d.entries[size_t(row)].name.data(), SInt32(d.entries[size_t(row)].name.size()), d.name);
      TEUpdate(&kNameBox, d.name);
    }
    DrawList(d);
    if (twice) {
      d.lastClickRow = -1;
      return Confirm(d);
    }
  }
  return 0;
}

/* Runs the dialog; true when it ended with a choice. */
bool Run(Dialog& d, Point where, ConstStr255Param prompt, ModalFilterProcPtr filter) {
  d.folder = StartFolder();
  if (prompt != nullptr) d.prompt.assign(reinterpret_cast<const char*>(prompt + 1), prompt[0]);
  Rect bounds = kDialogSize;
  OffsetRect(&bounds, where.h, where.v);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  d.window = NewCWindow(nullptr, &bounds, reinterpret_cast<ConstStr255Param>("\0"), false, movableDBoxProc,
                        reinterpret_cast<WindowPtr>(-1), false, 0);
  if (d.window == nullptr) return false;
  reinterpret_cast<WindowPeek>(d.window)->windowKind = dialogKind;
  SetPort(d.window);
  Str255 title;
  Text(d.saving ? kSaveText : kOpenText, title);
  d.defaultButton = NewControl(d.window, &kDefaultBox, title, true, 0, 0, 1, pushButProc, 0);
  Text(kCancelText, title);
  d.cancelButton = NewControl(d.window, &kCancelBox, title, true, 0, 0, 1, pushButProc, 0);
  Text(kUpText, title);
  d.upButton = NewControl(d.window, &kUpBox, title, true, 0, 0, 1, pushButProc, 0);
  d.scroll = NewControl(d.window, &kScrollBox, reinterpret_cast<ConstStr255Param>("\0"), true, 0, 0, 0,
                        scrollBarProc, 0);
  MenuHandle formats = GetFormatPopupMenu();
  if (CountMItems(formats) > 0)
    d.format = NewControl(d.window, &kFormatBox, reinterpret_cast<ConstStr255Param>(formats), true,
                          std::max<SInt16>(gFormatChoice, 1), kComboDropDownList, 0, kComboBoxProc, 0);
  if (d.saving) {
    d.name = TENew(&kNameBox, &kNameBox);
    if (d.name == nullptr) {
      KillControls(d.window);
      DisposeWindow(d.window);
      SetPort(saved);
      return false;
    }
    TESetText(d.defaultName.data(), SInt32(d.defaultName.size()), d.name);
    TESetSelect(0, 32767, d.name);
    TEActivate(d.name);
  }
  gActive = &d;
  List(d);
  ShowWindow(d.window);
  DrawAll(d);
  SInt16 outcome = 0;
  while (outcome == 0) {
    EventRecord e;
    WaitNextEvent(everyEvent, &e, 6, nullptr);
    SInt16 itemHit = -1;
    if (filter != nullptr && filter(d.window, &e, &itemHit)) continue;
    switch (e.what) {
      case mouseDown:
        outcome = Click(d, e);
        break;
      case keyDown:
      case autoKey: {
        char ch = char(e.message & charCodeMask);
        if (ch == kReturn || ch == kEnter) {
          outcome = Confirm(d);
        } else if (ch == kEscape || (ch == '.' && (e.modifiers & cmdKey))) {
          outcome = -1;
        } else if (d.name != nullptr && !(e.modifiers & cmdKey)) {
          SetPort(d.window);
          TEKey(ch, d.name);
        }
        break;
      }
      case updateEvt:
        if (reinterpret_cast<WindowPtr>(e.message) == d.window) {
          BeginUpdate(d.window);
          DrawAll(d);
          EndUpdate(d.window);
        }
        break;
      default:
        break;
    }
  }
  if (d.format != nullptr) gFormatChoice = ASI_GetComboBoxSelect(d.format);
  gActive = nullptr;
  gFolder = d.folder;
  if (d.name != nullptr && outcome != 1) {
    TEDispose(d.name);
    d.name = nullptr;
  }
  KillControls(d.window);
  DisposeWindow(d.window);
  SetPort(saved);
  return outcome == 1;
}

Point Centred() {
  Rect screen = qd.screenBits.bounds;
  return Point{SInt16((screen.bottom - screen.top - kDialogSize.bottom) / 3),
               SInt16((screen.right - screen.left - kDialogSize.right) / 2)};
}

}  // namespace

SInt16 PlatformFormatPopupChoice(void) { return gFormatChoice; }
void PlatformSetStandardFileFolder(const std::string& utf8Path) { gFolder = utf8Path; }
std::string PlatformStandardFileFolder(void) { return StartFolder(); }

extern "C" {

MenuHandle GetFormatPopupMenu(void) {
  static MenuHandle menu = nullptr;
  if (menu == nullptr) menu = NewMenu(kFormatMenuID, reinterpret_cast<ConstStr255Param>("\0"));
  return menu;
}

void SFPGetFile(Point where, ConstStr255Param prompt, FileFilterProcPtr, SInt16 numTypes, const OSType* typeList,
                DlgHookProcPtr, SFReply* reply, SInt16, ModalFilterProcPtr filterProc) {
  if (reply == nullptr) return;
  std::memset(reply, 0, sizeof *reply);
  Dialog d;
  if (numTypes > 0 && typeList != nullptr)
    d.types.assign(typeList, typeList + std::min<SInt16>(numTypes, kMaxSFTypes));
  if (!Run(d, where, prompt, filterProc)) return;
  std::string path;
  if (!nbtext::Utf8ToCp1252((fs::path(d.folder) / Selected(d)).string(), &path)) return;
  ASI_DosFSpec2MacSFReply(path.c_str(), reply);
}

void StandardPutFile(ConstStr255Param prompt, ConstStr255Param defaultName, StandardFileReply* reply) {
  if (reply == nullptr) return;
  std::memset(reply, 0, sizeof *reply);
  Dialog d;
  d.saving = true;
  if (defaultName != nullptr) d.defaultName.assign(reinterpret_cast<const char*>(defaultName + 1), defaultName[0]);
  bool ok = Run(d, Centred(), prompt, nullptr);
  if (!ok) return;
  std::string name(*(*d.name)->hText, size_t((*d.name)->teLength));
  TEDispose(d.name);
  std::string folder;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (!nbtext::Utf8ToCp1252(d.folder, &folder) || ASI_DirIDFromPath(folder.c_str(), &vRefNum, &dirID) != noErr) return;
  Str255 pascal;
  pascal[0] = UInt8(std::min<size_t>(name.size(), 255));
  std::memcpy(pascal + 1, name.data(), pascal[0]);
  OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &reply->sfFile);
  if (err != noErr && err != fnfErr) return;
  reply->sfGood = true;
  reply->sfReplacing = err == noErr;
  reply->sfType = GetFOSType(pascal);
}

}  // extern "C"
