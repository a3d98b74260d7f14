/*
** The application's menu commands: one path for every menu choice, by mouse
** or by key. The application menus (Apple, File, Edit, the tool windows,
** View, Data, the window list) are handled here; every other command goes
** to the front window's object as message 417, so each window class owns
** its menus. The document commands behind the File menu live here too:
** New, Open and the opening of a described file, Close, Save, Print, Quit.
**
** Quit closes windows front to back with their save questions, the views
** and other windows first and the data sets last, so that a view is never
** asked about after the data set it shows went away. A cancel anywhere
** clears the loop's quit flag and leaves every window not yet closed.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "om_selections.h"
#include "platform/events/events.h"
#include "window_class.h"
#include "om_streams.h"
#include "om_classes.h"
#include "om_documents.h"
#include "window_layer.h"
#include "application_object.h"
#include "hints.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "platform/win32/windowing.h"
#include "shell/about_box.h"
#include "shell/templates_menu.h"
#include "shell/shell_internal.h"
#include "shell_command_hooks.h"

namespace nbshell {
namespace {

constexpr UInt8 kFunctionKey = 16;
constexpr UInt8 kHelpKey = 5;
constexpr UInt8 kTab = 9;
constexpr SInt16 kNothingChosenBeep = 1;
constexpr SInt16 kStopAlert = 600;
constexpr SInt16 kNewTexts = 1003;
constexpr SInt16 kNewDataSetFailed = 2;
constexpr SInt16 kNewViewFailed = 4;
constexpr SInt16 kBusyTexts = 1500;
constexpr SInt16 kBusyFileCommand = 12;
constexpr SInt16 kBusyEditCommand = 13;
constexpr SInt16 kSaveWord = 14;
constexpr SInt16 kPrintWord = 15;
constexpr SInt16 kCutWord = 16;
constexpr SInt16 kCopyWord = 17;
constexpr SInt16 kFirstListedWindow = 7;
constexpr SInt16 kEditListItem = 13;
constexpr SInt16 kPreferencesItem = 16;
constexpr win32::UINT kToggleToolBarCommand = 768;
constexpr win32::UINT kToggleStatusBarCommand = 769;

/* The tool windows the Tools menu shows and hides, in the order of its
   items 5 to 8. */
enum ToolWindow { kVariablesTool, kResultsTool, kPaletteTool, kHintsTool, kToolCount };
constexpr SInt16 kFirstToolItem = 5;

/* What Hide Tool Windows hid, so that showing them again brings back the
   same set while the same window is in front. */
struct ToolMemory {
  ObjectID front = 0;
  bool visible[kToolCount] = {};
};
ToolMemory gToolMemory;

/* Key codes of the function keys the Edit menu answers. */
struct FunctionKeyItem {
  UInt8 keyCode;
  SInt16 item;
};
constexpr FunctionKeyItem kFunctionKeys[] = {{122, 1}, {120, 3}, {99, 4}, {118, 5}};

bool IsBusy(ObjectID object, bool forEdit) {
  WinBusyMessage m{};
  m.header.target = object;
  m.header.code = kWinBusy;
  m.forEditCommand = forEdit ? 1 : 0;
  return OMSendMessage(&m.header) == kOMDone && m.busy != 0;
}

bool NeedsSaving(ObjectID object) {
  WinByteMessage m{};
  m.header.target = object;
  m.header.code = kWinNeedsSaving;
  return OMSendMessage(&m.header) == kOMDone && m.answer != 0;
}

/* The busy hint: item `text` of the busy texts with ^0 = item `word`. */
void BusyHint(SInt16 text, SInt16 word) {
  Str255 zero;
  GetIndString(zero, kBusyTexts, word);
  Str255 out;
  ListItemWith(kBusyTexts, text, zero, out);
  DisplayAlertHint(out[0], out + 1);
}

void StopAlertWithListItem(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  static const unsigned char kEmpty[] = {0};
  ParamText(text, kEmpty, kEmpty, kEmpty);
  WLStopAlert(kStopAlert, 0);
}

/* Sends a window command unless the window says it is busy. */
void GuardedCommand(ObjectID object, bool forEdit, SInt16 busyText, SInt16 word, SInt32 code) {
  if (object == 0) return;
  if (IsBusy(object, forEdit)) {
    BusyHint(busyText, word);
    return;
  }
  OMSendSimpleMsg(object, code);
}

void NewDataSetDocument() {
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID dataSet = document != 0 ? OMNewObject(kTDataSetClass, document) : 0;
  if (document == 0 || dataSet == 0) {
    if (dataSet != 0) OMDisposeObject(&dataSet);
    if (document != 0) OMDisposeObject(&document);
    StopAlertWithListItem(kNewTexts, kNewDataSetFailed);
    return;
  }
  /* A set is born with a name unique in its class (asking for another one
     here would skip its own); its window, made when it is shown, takes the
     name as its title and the document takes it too. */
  Str255 name;
  OMGetNameString(dataSet, name);
  OMSetNameString(document, name);
  ShowObjectWindow(dataSet);
  SelectObjectWindow(dataSet);
}

/* Closes a window through its object (402); true when the user cancelled. */
bool CloseForQuit(WindowPtr window) {
  const ObjectID object = ObjectOfWindow(window);
  if (object == 0) {
    WLCloseWindow(window);
    return false;
  }
  WinCloseMessage m{};
  m.header.target = object;
  m.header.code = kWinClose;
  m.quitting = 1;
  const OMStatus status = OMSendMessage(&m.header);
  return m.cancelled != 0 || (status != kOMDone && status != kOMNotHandled);
}

bool IsDataSetWindow(WindowPtr window) {
  const ObjectID object = ObjectOfWindow(window);
  return object != 0 && OMIsMemberOf(object, kTDataSetClass) && !OMIsMemberOf(object, kTAGDataSetClass);
}

bool SomethingToSave() {
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    WindowPtr window = reinterpret_cast<WindowPtr>(w);
    if (!w->visible || WLWindowIsAFloater(window)) continue;
    const ObjectID object = ObjectOfWindow(window);
    if (object != 0 && !IsBusy(object, false) && NeedsSaving(object)) return true;
  }
  return false;
}

std::vector<WindowPtr> WindowsFrontToBack() {
  std::vector<WindowPtr> list;
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) list.push_back(reinterpret_cast<WindowPtr>(w));
  return list;
}

bool StillListed(WindowPtr window) {
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow)
    if (reinterpret_cast<WindowPtr>(w) == window) return true;
  return false;
}

/* Places a document window's structure (title bar included) at `frame`,
   kept at least as large as the window's own minimum, and tells its
   object that it changed size. */
void PlaceDocumentWindow(WindowPtr window, Rect frame) {
  WindowPeek peek = reinterpret_cast<WindowPeek>(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(window);
  /* The frame's parts around the content: title bar, borders, shadow. */
  const Rect structure = (**peek->strucRgn).rgnBBox, content = (**peek->contRgn).rgnBBox;
  const SInt16 titleBar = SInt16(content.top - structure.top);
  const SInt16 left = SInt16(content.left - structure.left);
  SInt16 width = SInt16(frame.right - frame.left - left - (structure.right - content.right));
  SInt16 height = SInt16(frame.bottom - frame.top - titleBar - (structure.bottom - content.bottom));
  const ObjectID object = ObjectOfWindow(window);
  WinSizeMessage least{};
  least.header.target = object;
  least.header.code = kWinMinimumSize;
  if (object != 0 && OMSendMessage(&least.header) == kOMDone) {
    width = std::max(width, least.width);
    height = std::max(height, least.height);
  }
  MoveWindow(window, SInt16(frame.left + left), SInt16(frame.top + titleBar), kFalse);
  SizeWindow(window, std::max<SInt16>(width, 1), std::max<SInt16>(height, 1), kTrue);
  InvalRect(&window->portRect);
  if (saved != nullptr) SetPort(saved);
  if (object != 0) OMSendSimpleMsg(object, kWinResized);
}

/* Cascade and the two tilings, on the document windows the client area
   holds (the program's windows are Toolbox windows, not native children of
   the client, so the client's own arrangement finds none of them). The
   layering stays as it is: cascading puts the front window last, at the
   deepest step, so every title bar shows. */
void ArrangeDocumentWindows(SInt16 item) {
  std::vector<WindowPtr> windows;
  for (WindowPtr window : WindowsFrontToBack()) {
    WindowPeek w = reinterpret_cast<WindowPeek>(window);
    if (w->visible && !WLWindowIsAFloater(window) && !WLWindowIsModal(window)) windows.push_back(window);
  }
  if (windows.empty()) return;
  Rect area;
  ClientAreaMacRect(&area);
  const int n = int(windows.size());
  const int width = area.right - area.left, height = area.bottom - area.top;
  constexpr int kCascadeStep = 22;
  for (int i = 0; i < n; ++i) {
    Rect frame = area;
    if (item == 1) {
      const int step = (n - 1 - i) * kCascadeStep;
      frame.left = SInt16(area.left + step);
      frame.top = SInt16(area.top + step);
      frame.right = SInt16(frame.left + std::max(width * 3 / 4, width - (n - 1) * kCascadeStep));
      frame.bottom = SInt16(frame.top + std::max(height * 3 / 4, height - (n - 1) * kCascadeStep));
    } else if (item == 2) {
      frame.top = SInt16(area.top + height * i / n);
      frame.bottom = SInt16(area.top + height * (i + 1) / n);
    } else {
      frame.left = SInt16(area.left + width * i / n);
      frame.right = SInt16(area.left + width * (i + 1) / n);
    }
    PlaceDocumentWindow(windows[size_t(i)], frame);
  }
}

void WindowListCommand(SInt16 item) {
  MenuHandle menu = GetMenuHandle(kWindowsMenu);
  if (item <= 3) {
    ArrangeMdiWindows(item);
    ArrangeDocumentWindows(item);
    return;
  }
  if (item == 4 || item == 5) {
    const ClassID wanted = item == 4 ? kTDataSetClass : kTViewSetClass;
    for (WindowPtr window : WindowsFrontToBack()) {
      const ObjectID object = ObjectOfWindow(window);
      if (object != 0 && OMIsMemberOf(object, wanted)) MinimizeWindow(window);
    }
    return;
  }
  if (menu == nullptr || item < kFirstListedWindow || item > CountMItems(menu)) return;
  SInt16 mark = 0;
  GetItemMark(menu, item, &mark);
  if (mark != 0) return;
  Str255 wanted;
  GetMenuItemText(menu, item, wanted);
  UnfudgeMenuItem(wanted);
  for (WindowPtr window : WindowsFrontToBack()) {
    Str255 title;
    GetWTitle(window, title);
    if (std::memcmp(title, wanted, size_t(title[0]) + 1) != 0) continue;
    const ObjectID object = ObjectOfWindow(window);
    if (object != 0) {
      ShowObjectWindow(object);
      if (reinterpret_cast<WindowPeek>(window)->visible) SelectObjectWindow(object);
    } else {
      WLShowWindow(window);
      if (reinterpret_cast<WindowPeek>(window)->visible) {
        WLSelectWindow(window);
        ConfigureFloatingBrowsersFor(0);
      }
    }
    return;
  }
}

ShellToolHooks gToolHooks{};
ShellCommandHooks gCommandHooks{};

/* The window object of a tool window; 0 when it does not exist. */
ObjectID ToolWindowObject(ToolWindow tool) {
  ObjectID window = 0;
  if (tool == kHintsTool) window = ApplicationHintsObject();
  else if (gToolHooks.toolWindow != nullptr) window = gToolHooks.toolWindow(SInt16(kFirstToolItem + tool));
  return OMValidObjectID(window) ? window : 0;
}

bool ToolWindowVisible(ToolWindow tool) {
  const ObjectID window = ToolWindowObject(tool);
  return window != 0 && IsObjectWindowVisible(window);
}

/* The palette and the Hints window: hidden when visible, else shown and
   selected. The Hints window may not exist yet; its own toggle makes it. */
void ToggleToolWindow(ToolWindow tool) {
  if (tool == kHintsTool) {
    ToggleHintsWindow();
    return;
  }
  if (tool == kVariablesTool || tool == kResultsTool) {
    if (gToolHooks.toggleBrowser != nullptr) gToolHooks.toggleBrowser(SInt16(kFirstToolItem + tool));
    return;
  }
  const ObjectID window = ToolWindowObject(tool);
  if (window == 0) return;
  if (IsObjectWindowVisible(window)) {
    HideObjectWindow(window);
  } else {
    ShowObjectWindow(window);
    SelectObjectWindow(window);
  }
}

void ShowToolWindow(ToolWindow tool) {
  if (!ToolWindowVisible(tool)) ToggleToolWindow(tool);
  const ObjectID window = ToolWindowObject(tool);
  if (window != 0) OMSendSimpleMsg(window, kWinLocationCheck);
}

/* Hides every visible tool window and remembers which; with none visible,
   shows the remembered set, or for another front window the set that
   suits it: the Hints window, and the browsers (and for a view the
   palette) that work on the front window. */
void HideOrShowToolWindows(ObjectID front) {
  bool any = false;
  for (int t = 0; t < kToolCount; ++t) any = any || ToolWindowVisible(ToolWindow(t));
  if (any) {
    gToolMemory.front = front;
    for (int t = 0; t < kToolCount; ++t) {
      gToolMemory.visible[t] = ToolWindowVisible(ToolWindow(t));
      if (gToolMemory.visible[t]) ToggleToolWindow(ToolWindow(t));
    }
    return;
  }
  if (front != gToolMemory.front || front == 0) {
    const bool dataSet = front != 0 && OMIsMemberOf(front, kTDataSetClass);
    const bool view = front != 0 && OMIsMemberOf(front, kTViewSetClass);
    gToolMemory.visible[kHintsTool] = true;
    gToolMemory.visible[kVariablesTool] = dataSet || view;
    gToolMemory.visible[kResultsTool] = view;
    gToolMemory.visible[kPaletteTool] = view;
  }
  for (int t = 0; t < kToolCount; ++t)
    if (gToolMemory.visible[t]) ShowToolWindow(ToolWindow(t));
  gToolMemory = ToolMemory{};
}

bool ToolsMenu(SInt16 item, EventContext* context) {
  switch (item) {
    case 1:
      win32::SendMessageA(Globals().frame, win32::WM_COMMAND, kToggleToolBarCommand, 0);
      break;
    case 2:
      win32::SendMessageA(Globals().frame, win32::WM_COMMAND, kToggleStatusBarCommand, 0);
      break;
    case 3:
      HideOrShowToolWindows(context != nullptr ? context->object : 0);
      break;
    case 5:
      ToggleToolWindow(kVariablesTool);
      break;
    case 6:
      ToggleToolWindow(kResultsTool);
      break;
    case 7:
      ToggleToolWindow(kPaletteTool);
      break;
    case 8:
      ToggleToolWindow(kHintsTool);
      break;
    case 9:
      ToggleClipboardWindow();
      break;
    default:
      break;
  }
  SetWindowsMenuRebuild();
  return true;
}

/* The data set a Data menu command is for: the front window's when it
   shows one (a data set or a formula window), else the only data set
   open; with several the user is asked, the one whose window lies nearest
   the front offered first. 0 for none or when the user cancels. */
ObjectID DataCommandTarget(ObjectID front) {
  if (front != 0 && (OMIsMemberOf(front, kTDataSetClass) || OMIsMemberOf(front, kTExpressionWindowClass)))
    return front;
  UInt32 count = 0;
  Handle list = nullptr;
  OMCreateObjectList(kTDataSetClass, &count, &list);
  std::vector<ObjectID> open;
  if (list != nullptr) {
    open.assign(reinterpret_cast<ObjectID*>(*list), reinterpret_cast<ObjectID*>(*list) + count);
    DisposeHandle(list);
  }
  if (open.size() <= 1) return open.empty() ? 0 : open.front();
  std::vector<ObjectID> ordered;
  for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow) {
    const ObjectID object = ObjectOfWindow(reinterpret_cast<WindowPtr>(w));
    const auto at = std::find(open.begin(), open.end(), object);
    if (object != 0 && at != open.end()) {
      ordered.push_back(object);
      open.erase(at);
    }
  }
  ordered.insert(ordered.end(), open.begin(), open.end());
  if (gCommandHooks.chooseDataSet == nullptr) return 0;
  return gCommandHooks.chooseDataSet(UInt32(ordered.size()), ordered.data());
}

/* Edit List works on the list of the front window's object; a window that
   shows no data set (a view) has the categories of the data set the user
   picks. */
void EditListCommand(ObjectID front) {
  if (gCommandHooks.editList == nullptr) return;
  const ObjectID target = DataCommandTarget(front);
  if (target != 0) (void)gCommandHooks.editList(target);
  AdjustMenus();
}

bool DataMenu(SInt16 item, EventContext* context) {
  switch (item) {
    case 4: case 5: case 6: case 7: case 8: case 10: case 11: {
      const ObjectID target = DataCommandTarget(context != nullptr ? context->object : 0);
      if (target == 0) return true;
      MenuCommandMessage m{};
      m.header.target = target;
      m.header.code = kWinMenuCommand;
      m.menu = kDataMenu;
      m.item = item;
      m.option = context != nullptr ? context->option : 0;
      m.command = context != nullptr ? context->command : 0;
      OMSendMessage(&m.header);
      return true;
    }
    case kEditListItem:
      EditListCommand(context != nullptr ? context->object : 0);
      return true;
    case kPreferencesItem:
      if (gToolHooks.preferences != nullptr) gToolHooks.preferences();
      AdjustMenus();
      return true;
    default:
      return false;
  }
}

/* The about box is one window at a time; a second About brings the open
   one forward. */
void ShowAboutBox() {
  if (WindowPtr open = AboutBoxWindow()) {
    WLSelectWindow(open);
    return;
  }
  OMNewObject(kTAboutBoxClass, 0);
}

bool FileMenu(SInt16 item, EventContext* context) {
  const ObjectID object = context->object;
  switch (item) {
    case 1:
      NewDataSetDocument();
      return true;
    case 2:
      SelectSoleDocumentWindow(DoOpenItem(0, nullptr, nullptr, nullptr));
      return true;
    case 3:
      Globals().openingSpecial = true;
      SelectSoleDocumentWindow(DoOpenItem(kTViewSetClass, nullptr, nullptr, nullptr));
      Globals().openingSpecial = false;
      return true;
    case 4:
      if (context->window != nullptr) {
        if (object == 0) {
          WLCloseWindow(context->window);
        } else {
          WinCloseMessage m{};
          m.header.target = object;
          m.header.code = kWinClose;
          OMSendMessage(&m.header);
        }
      }
      return true;
    case 6:
    case 7:
      GuardedCommand(object, false, kBusyFileCommand, kSaveWord, item == 6 ? kOMSave : kOMSaveAs);
      NoteDocumentSaved(object);
      return true;
    case 9:
      if (object != 0) OMSendSimpleMsg(object, kWinPageSetup);
      return true;
    case 10:
      GuardedCommand(object, false, kBusyFileCommand, kPrintWord, kWinPrint);
      return true;
    case 12:
      Quit(context);
      return true;
    default:
      return false;
  }
}

bool EditMenu(SInt16 item, EventContext* context) {
  const ObjectID object = context->object;
  if (item == 17) {
    ToggleClipboardWindow();
    return true;
  }
  if (item >= 1 && item <= 6 && SystemEdit(SInt16(item - 1))) {
    if (item == 3 || item == 4) ImportSystemScrap();
    return true;
  }
  bool handled = true;
  switch (item) {
    case 1:
      if (object != 0) {
        OMSendSimpleMsg(object, kWinUndo);
        /* An undo may bring back or take away what the browsers list. */
        ConfigureFloatingBrowsersFor(object);
        OMSendSimpleMsg(object, kWinAdjustMenus);
      }
      break;
    case 3:
      GuardedCommand(object, true, kBusyEditCommand, kCutWord, kWinCut);
      break;
    case 4:
      GuardedCommand(object, true, kBusyEditCommand, kCopyWord, kWinCopy);
      break;
    case 5:
      if (object != 0) OMSendSimpleMsg(object, kWinPaste);
      break;
    case 6:
      if (object != 0) OMSendSimpleMsg(object, kWinClear);
      break;
    default:
      handled = false;
      break;
  }
  return handled;
}

}  // namespace

void ConfigureFloatingBrowsersFor(ObjectID object) {
  if (gCommandHooks.configureFloatingBrowsers != nullptr) (void)gCommandHooks.configureFloatingBrowsers(object);
}

bool ToolWindowOfItemVisible(SInt16 item) {
  const int tool = item - kFirstToolItem;
  return tool >= 0 && tool < kToolCount && ToolWindowVisible(ToolWindow(tool));
}

/* What the frame does as a menu opens: the window list rebuilt, the tool
   windows' and the bars' check marks set. Windows come and go in more ways
   than the rebuild flag hears of (a window made and shown straight through
   the window layer), so the list is always made anew. */
void PrepareMenusForOpening() {
  /* Another program may have copied while this one kept the focus (the
     desktop tells of no switch then): Paste and its kin follow what the
     system clipboard holds when a menu opens or a menu key comes. */
  if (ImportSystemScrap() == noErr) AdjustMenus();
  UpdateColorMenu();
  SetWindowsMenuRebuild();
  win32::SendMessageA(Globals().frame, win32::WM_INITMENU, 0, 0);
}

}  // namespace nbshell

using namespace nbshell;

extern "C" {

void MenuClickOrKey(EventContext* context) {
  InitCursor();
  PrepareMenusForOpening();
  SInt16 menu = 0;
  SInt16 item = 0;
  bool nothingChosen = false;
  bool beep = true;
  if (context->event.what == mouseDown) {
    const SInt32 choice = MenuSelect(context->event.where);
    menu = SInt16(choice >> 16);
    item = SInt16(choice & 0xFFFF);
    if (menu == 0 || item == 0) {
      nothingChosen = true;
      beep = false;
    }
  } else {
    const UInt8 character = context->character;
    if (character == kFunctionKey) {
      const UInt8 keyCode = UInt8((context->event.message & keyCodeMask) >> 8);
      menu = kEditMenu;
      for (const FunctionKeyItem& f : kFunctionKeys)
        if (f.keyCode == keyCode) item = f.item;
      MenuHandle edit = GetMenuHandle(kEditMenu);
      if (item != 0 && (edit == nullptr || ((**edit).enableFlags & 1) == 0 ||
                        ((**edit).enableFlags & (SInt32(1) << item)) == 0))
        nothingChosen = true;
      if (item == 0) nothingChosen = true;
    } else if (character == kHelpKey || (character == '/' && context->shift)) {
      DismissAboutBox(&context->window);
      ToggleHintsWindow();
      HiliteMenu(0);
      return;
    } else if (character == kTab) {
      nothingChosen = true;
    } else {
      SInt32 choice = MenuKey(character);
      if (choice == 0) {
        /* Without Command and Shift the key may name a menu's item. */
        const UInt16 modifiers = context->event.modifiers & 0xFC00;
        const UInt8 keyCode = UInt8((context->event.message & keyCodeMask) >> 8);
        UInt32 state = 0;
        const UInt32 translated = KeyTranslate(nullptr, UInt16(keyCode | modifiers), &state);
        UInt8 plain = UInt8((translated >> 16) & 0xFF);
        if (plain == 0) plain = UInt8(translated & 0xFF);
        if (plain != 0 && (choice = MenuKey(plain)) != 0) context->character = plain;
      }
      menu = SInt16(choice >> 16);
      item = SInt16(choice & 0xFFFF);
    }
    if (!nothingChosen && (menu == 0 || item == 0)) {
      WindowEventMessage m{};
      m.header.target = context->object;
      m.header.code = kWinKey;
      m.context = context;
      if (context->object != 0) OMSendMessage(&m.header);
      HiliteMenu(0);
      return;
    }
  }
  if (!nothingChosen && !HandleApplicationMenu(menu, item, context) && context->object != 0) {
    MenuCommandMessage m{};
    m.header.target = context->object;
    m.header.code = kWinMenuCommand;
    m.menu = menu;
    m.item = item;
    m.option = context->option;
    m.command = context->command;
    OMSendMessage(&m.header);
  }
  if (nothingChosen && beep) SysBeep(kNothingChosenBeep);
  HiliteMenu(0);
}

Boolean HandleApplicationMenu(SInt16 menu, SInt16 item, EventContext* context) {
  switch (menu) {
    case kAppleMenu:
      /* The frame's About command comes through the first item; this
         desktop has no desk accessories for the others. */
      if (item == 1) ShowAboutBox();
      return kTrue;
    case kFileMenu:
      return FileMenu(item, context);
    case kEditMenu: {
      const bool handled = EditMenu(item, context);
      if (item >= 1 && item <= 16) AdjustMenus();
      return handled;
    }
    case kToolsMenu:
      return ToolsMenu(item, context);
    case kViewMenu:
      if (item == 1) NewViewDocument();
      else if (item == 2) RebuildTemplatesMenu(context != nullptr && context->option != 0);
      else OpenTemplateFromMenu(menu, item);
      return kTrue;
    case kDataMenu:
      return DataMenu(item, context);
    case kWindowsMenu:
      WindowListCommand(item);
      return kTrue;
    default:
      return OpenTemplateFromMenu(menu, item);
  }
}

ObjectID DoOpenItem(ClassID classFilter, ConstStr255Param prompt, void*, Boolean* flag) {
  if (flag != nullptr) *flag = kFalse;
  StandardFileReply reply{};
  ChooseFileToOpen(classFilter, prompt, &reply);
  /* The dialog's own window came and went outside the window layer. */
  AdjustMenus();
  if (!reply.sfGood) return 0;
  OpenFileRequest request{};
  request.fileType = reply.sfType;
  UInt8 container = 0;
  request.targetClass = FindClassForFileType(&reply.sfFile, reply.sfType, &container, &request.translatorClass);
  request.file = reply.sfFile;
  return OpenSpecifiedFile(&request);
}

ObjectID OpenSpecifiedFile(OpenFileRequest* request) {
  if (request->reopenIfOpen == 0) {
    const ObjectID stream = FindOpenStreamForFile(&request->file, kTStreamClass);
    if (stream != 0) {
      DocumentWordMessage m{};
      m.header.target = OMGetObjectDocument(stream);
      m.header.code = kDocGetRoot;
      OMSendMessage(&m.header);
      /* A document that names no window object of its own (a data set's
         document) has its one window brought forward. */
      if (m.value != 0) SelectObjectWindow(ObjectID(m.value));
      else SelectSoleDocumentWindow(m.header.target);
      return 0;
    }
  }
  OpenFileMessage m{};
  m.header.target = ApplicationObject();
  m.header.code = kOMOpenDocument;
  m.request = request;
  return OMSendMessage(&m.header) == kOMDone ? request->result : 0;
}

void SelectSoleDocumentWindow(ObjectID document) {
  if (document == 0) return;
  UInt32 count = 0;
  Handle list = nullptr;
  ObjectsOfClassInDocument(document, kTWindowClass, &count, &list);
  if (count == 1 && list != nullptr) SelectObjectWindow(reinterpret_cast<ObjectID*>(*list)[0]);
  if (list != nullptr) DisposeHandle(list);
}

void NewViewDocument(void) {
  SetCursor(&WatchCursor);
  ObjectID document = OMNewObject(kTDocumentClass, 0);
  ObjectID view = document != 0 ? OMNewObject(kTViewSetClass, document) : 0;
  if (document == 0 || view == 0) {
    if (view != 0) OMDisposeObject(&view);
    if (document != 0) OMDisposeObject(&document);
    StopAlertWithListItem(kNewTexts, kNewViewFailed);
    return;
  }
  InitCursor();
}

void ZoomObjectWindow(WindowPtr window, SInt16 part) {
  if (window == nullptr) return;
  SetPort(window);
  ClipRect(&window->portRect);
  EraseRect(&window->portRect);
  InvalRect(&window->portRect);
  if (part == inZoomOut) {
    /* The standard state: the client area inset by 3, below the title bar,
       at least the window's own minimum size. */
    Point origin = {0, 0};
    LocalToGlobal(&origin);
    const Rect structure = (**reinterpret_cast<WindowPeek>(window)->strucRgn).rgnBBox;
    const SInt16 titleBar = SInt16(origin.v - 1 - structure.top);
    Rect area;
    ClientAreaMacRect(&area);
    InsetRect(&area, 3, 3);
    area.top = SInt16(area.top + titleBar);
    WinSizeMessage m{};
    m.header.target = ObjectID(GetWRefCon(window));
    m.header.code = kWinMinimumSize;
    if (OMValidObjectID(m.header.target) && OMSendMessage(&m.header) == kOMDone) {
      if (area.right - area.left < m.width) area.right = SInt16(area.left + m.width);
      if (area.bottom - area.top < m.height) area.bottom = SInt16(area.top + m.height);
    }
    Handle zoom = reinterpret_cast<WindowPeek>(window)->dataHandle;
    if (zoom != nullptr && *zoom != nullptr) reinterpret_cast<WStateData*>(*zoom)->stdState = area;
  }
  ZoomWindow(window, part, kFalse);
  const ObjectID object = ObjectID(GetWRefCon(window));
  if (OMValidObjectID(object)) OMSendSimpleMsg(object, kWinResized);
  SetWindowsMenuRebuild();
}

/* Disposing one window's object can close others (an analysis takes the
   windows of the data sets it made with it), so a window is read only while
   it is still in the list. */
static void DisposeEveryWindowsObject() {
  for (WindowPtr window : WindowsFrontToBack()) {
    if (!StillListed(window)) continue;
    ObjectID object = ObjectOfWindow(window);
    if (object != 0) OMDisposeObject(&object);
  }
}

void QuitWithoutSaving(EventContext* context) {
  context->quit = 1;
  DisposeEveryWindowsObject();
}

void Quit(EventContext* context) {
  if (!SomethingToSave()) return QuitWithoutSaving(context);
  context->quit = 1;
  WindowPtr front = WLFrontNonFloatingWindow();
  if (front != nullptr && WindowIsZoomed(front)) RestoreWindow(front);
  auto cancelled = [&] {
    context->quit = 0;
    return;
  };
  /* Views and other windows first, front to back. */
  for (WindowPtr window : WindowsFrontToBack()) {
    if (!SomethingToSave()) break;
    if (!StillListed(window) || WLWindowIsAFloater(window) || IsDataSetWindow(window)) continue;
    if (CloseForQuit(window)) return cancelled();
  }
  /* Then the data sets the views were showing. */
  for (WindowPtr window : WindowsFrontToBack()) {
    if (!SomethingToSave()) return;
    if (!StillListed(window) || !IsDataSetWindow(window)) continue;
    if (CloseForQuit(window)) return cancelled();
    if (!SomethingToSave()) return;
  }
  DisposeEveryWindowsObject();
}

Boolean IsOpeningSpecial(void) { return Globals().openingSpecial; }

void InstallShellToolHooks(const ShellToolHooks* hooks) { gToolHooks = hooks != nullptr ? *hooks : ShellToolHooks{}; }

void InstallShellCommandHooks(const ShellCommandHooks* hooks) {
  gCommandHooks = hooks != nullptr ? *hooks : ShellCommandHooks{};
}

Boolean ShellAskFontSize(SInt16* size) {
  return gToolHooks.askFontSize != nullptr && gToolHooks.askFontSize(size);
}
}
