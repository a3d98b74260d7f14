/*
** The Preferences dialogs.
**
** PreferencesDialog ('DCmd' 601) lists the settings panels of every class
** whose initialisation offered some (message 225), sorted by name in the
** international order, and sends 226 with the panel's number to the class
** of the panel the user shows; the list comes back after each panel until
** the user closes it with item 2. The panel of the class behind the front
** window is selected first, the application's when no window is in front.
**
** The application's own panel ('DCmd' 600) edits the font and size of data
** sheets, views and browsers, three window options and where temporary
** files go; the application object keeps the record and writes it. It is
** reached from the shell through the dialog hooks.
*/
#include <algorithm>
#include <cstring>

#include "app_shell.h"
#include "application_object.h"
#include "cmdo_dialogs.h"
#include "list_control.h"
#include "om_classes.h"
#include "om_messages.h"
#include "platform/fonts/fonts.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/windows/windows.h"
#include "program_dialogs.h"
#include "string_store.h"
#include "ui/dialog_panels.h"
#include "ui/own_dialogs.h"
#include "view_set.h"
#include "window_class.h"
#include "window_layer.h"

namespace {

constexpr OSErr kUserCancelled = 5;

/* 'DCmd' 601. */
constexpr SInt16 kPanelsDialog = 601;
constexpr SInt16 kDone = 2, kPanelList = 3;

/* 'DCmd' 600. */
constexpr SInt16 kAppDialog = 600;
constexpr SInt16 kOK = 1;
constexpr SInt16 kFontItem = 4, kSizeItem = 5;
constexpr SInt16 kFirstOptionItem = 7, kTempFolderItem = 10;

/* The class table is read afresh for each class: a class answering 225
   may register others and move the table. */
UInt16 ClassFlags(OMRegistry* registry, ClassID c) {
  if (registry == nullptr || c < 1 || c > registry->classCount || registry->classTable == nullptr) return 0;
  return reinterpret_cast<const OMClassEntry*>(*registry->classTable)[c - 1].flags;
}

/* A panel that cannot be added for want of memory is left out. */
void AddPanel(StringList* panels, ClassID c, UInt16 number, UInt32 name) {
  const StringListEntry entry{c, number, name};
  (void)StringListAppend(panels, &entry);
}

void AskClassForPanels(ClassID c, StringList* panels) {
  OMPreferencePanelsMessage m{};
  m.header.code = kOMListPreferencePanels;
  m.store = panels->store;
  const OMStatus status = OMSendMessageToClass(&m.header, c);
  if (status == kOMDone && m.single != 0) {
    Str255 name;
    OMGetNameOfClass(c, kTrue, name);
    AddPanel(panels, c, 1, SSNewPString(panels->store, name));
  } else if (status == kOMDone && m.count > 0 && m.names != nullptr) {
    /* The class's count is a claim: only the indices its handle holds. */
    const SInt32 held = SInt32(GetHandleSize(m.names) / Size(sizeof(UInt32)));
    const SInt32 count = std::min<SInt32>(m.count, held);
    for (SInt32 i = 0; i < count; ++i) {
      UInt32 name;
      std::memcpy(&name, *m.names + Size(i) * Size(sizeof name), sizeof name);
      if (SSValidIndex(panels->store, name)) AddPanel(panels, c, UInt16(i + 1), name);
    }
  }
  if (m.names != nullptr) DisposeHandle(m.names);
}

void CollectPanels(StringList* panels) {
  OMRegistry* registry = OMReturnClassRegistry(kTApplicationClass);
  for (ClassID c = 1; registry != nullptr && c <= registry->classCount; ++c) {
    if ((ClassFlags(registry, c) & kOMClassHasPreferences) != 0) AskClassForPanels(c, panels);
  }
  StringListSort(panels);
}

ClassID PreselectedClass() {
  WindowPtr front = WLFrontNonFloatingWindow();
  const ObjectID object = front == nullptr ? 0 : GetWindowObjectID(front);
  const ClassID c = object == 0 ? 0 : OMGetObjectClass(object);
  return c == 0 ? ClassID(kTApplicationClass) : c;
}

/* The list draws and names its lines from the topics themselves. */
void FillPanelList(ObjectID dialog, StringList* panels, ClassID wanted) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kPanelList);
  if (list == nullptr) return;
  const SInt16 lines = SInt16(std::min<SInt32>(panels->count, 32767));
  ListSetClientRef(list, reinterpret_cast<uintptr_t>(panels));
  ReInitList(list, lines, StringListDrawItem);
  for (SInt16 i = 1; i <= lines; ++i) {
    StringListEntry entry{};
    if (StringListEntryAt(panels, i, &entry) && entry.classID == wanted && entry.topic == 1) {
      SetListSelection(list, i);
      break;
    }
  }
}

SInt16 SelectedPanelLine(ObjectID dialog) {
  ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kPanelList);
  return list == nullptr ? 0 : ListFirstSelected(list);
}

/* The application's panel. */

void ShowAppPreferences(ObjectID d, const AppPreferences& p) {
  DlgSetFontMenu(d, kFontItem, p.font);
  SetUserEnteredInteger(d, kSizeItem, p.size);
  for (SInt16 i = 0; i < 3; ++i) DlgSetCheckBox(d, SInt16(kFirstOptionItem + i), p.options[i] != 0);
  DlgSetCheckBox(d, kTempFolderItem, p.tempInSystem != 0);
  DlgSelectEditText(d, kSizeItem);
}

AppPreferences ReadAppPreferences(ObjectID d, AppPreferences p) {
  CmdoDialogState s = GetCmdoDialogStateHdl(d);
  p.tempInSystem = DlgGetCheckBox(s, kTempFolderItem) != 0;
  p.font = nbdialogs::ChosenFont(s, kFontItem, p.font);
  SInt16 size = 0;
  if (GetUserEnteredInteger(d, kSizeItem, &size) && size > 0) p.size = size;
  for (SInt16 i = 0; i < 3; ++i) p.options[i] = DlgGetCheckBox(s, SInt16(kFirstOptionItem + i)) != 0;
  return p;
}

}  // namespace

extern "C" {

OSErr PreferencesDialog(void) {
  StringList panels{SSCreate(), nullptr, 0};
  if (panels.store == nullptr) return memFullErr;
  CollectPanels(&panels);
  /* Asked before the dialog's own window comes to the front. */
  const ClassID wanted = PreselectedClass();
  OSErr status = noErr;
  {
    nbdialogs::OwnedDialog dialog(kPanelsDialog, nullptr);
    status = OSErr(dialog.status());
    if (status == noErr) {
      FillPanelList(dialog.id(), &panels, wanted);
      WindowPtr window = GetWindowPtrFromId(dialog.id());
      for (;;) {
        ShowWindow(window);
        SelectWindow(window);
        const SInt16 ending = dialog.RunModal();
        if (ending == kDone || ending == 0) break;
        StringListEntry chosen{};
        if (!StringListEntryAt(&panels, SelectedPanelLine(dialog.id()), &chosen)) continue;
        HideWindow(window);
        OMShowPreferencePanelMessage show{};
        show.header.code = kOMShowPreferencePanel;
        show.panel = chosen.topic;
        (void)OMSendMessageToClass(&show.header, chosen.classID);
      }
    }
  }
  StringListDispose(&panels);
  SSDispose(&panels.store);
  return status;
}

OSErr RunApplicationPreferencesDialog(void) {
  nbdialogs::UseFontItems(kFontItem, kSizeItem);
  nbdialogs::OwnedDialog dialog(kAppDialog, nbdialogs::FontPanelHandler);
  if (dialog.status() != kOMDone) return OSErr(dialog.status());
  ShowAppPreferences(dialog.id(), CurrentAppPreferences());
  if (dialog.RunModal() != kOK) return kUserCancelled;
  return SaveAppPreferences(ReadAppPreferences(dialog.id(), CurrentAppPreferences()));
}
}
