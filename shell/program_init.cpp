/*
** The Mac-style program: the state every subsystem relies on is prepared
** (the program's folder and resource file, system capabilities, memory
** reserve, data types, Apple event handlers, object manager, menus,
** cursors, seeds), every class is installed, the application object hears
** that the program started, the command-line files are opened and the
** event loop runs until the user quits. The orderly end then runs in a
** fixed order: the clipboard first, while every object still exists.
**
** A failed class installation skips the files, the start hint and the
** loop, but the orderly end still runs.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "application_object.h"
#include "hints.h"
#include "window_class.h"
#include "busy_signals.h"
#include "data_types.h"
#include "formula_tokenizer.h"
#include "low_memory.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_tasks.h"
#include "om_preferences.h"
#include "platform/cursors/cursors.h"
#include "platform/datetime/datetime.h"
#include "platform/events/events.h"
#include "platform/system/clock.h"
#include "platform/files/files.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "platform/menus/menus.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/system/gestalt.h"
#include "platform/text/charsets.h"
#include "random_seed.h"
#include "shell/templates_menu.h"
#include "window_layer.h"
#include "shell/shell_internal.h"
#include "text_fitting.h"

namespace nbshell {
namespace {

constexpr UInt16 kDefaultSystemVersion = 0x0602;
constexpr UInt16 kAllButDiskEvents = 0xFF7F;
constexpr SInt16 kNameTexts = 613;
constexpr SInt16 kEllipsisItem = 9;
constexpr SInt16 kJapaneseScript = 1;
constexpr SInt16 kNoteTextID = 131;
constexpr size_t kNoteTextMax = 80;
constexpr SInt16 kStartHintList = 603;
constexpr SInt16 kStartHintItem = 1;
constexpr SInt16 kDragLimitInset = 4;
constexpr SInt16 kWatchCursorID = 4;
constexpr SInt16 kIBeamCursorID = 1;
constexpr SInt16 kDataCursorA = 256;
constexpr SInt16 kDataCursorB = 257;

Cursor gIBeamCursor = {};
Cursor gDataCursors[2] = {};
OMRegistry* gRegistry = nullptr;

void CopyCursor(SInt16 id, Cursor* out) {
  if (CursHandle c = GetCursor(id); c != nullptr && *c != nullptr) *out = **c;
}

void SetUpEllipsis() {
  ShellGlobals& g = Globals();
  Str255 item;
  GetIndString(item, kNameTexts, kEllipsisItem);
  if (GetScriptManagerVariable(smSysScript) == kJapaneseScript) {
    g.ellipsis[0] = 2;
    g.ellipsis[1] = 0x81;
    g.ellipsis[2] = 0x63;
  } else {
    /* Our text drawing takes the program's own character set, so the
       resource's ellipsis is used as it stands: converted to the Windows
       code page it drew as another letter at the end of every cut text. */
    if (item[0] > 0 && item[0] < 4) {
      std::memcpy(g.ellipsis, item, size_t(item[0]) + 1);
    } else {
      g.ellipsis[0] = 3;
      std::memcpy(g.ellipsis + 1, "...", 3);
    }
  }
  SetEllipsisText(g.ellipsis);
}

void SetUpDragLimit() {
  Rect limit = qd.screenBits.bounds;
  limit.top = SInt16(limit.top + GetMBarHeight());
  InsetRect(&limit, kDragLimitInset, kDragLimitInset);
  Globals().dragLimit = limit;
}

}  // namespace
}  // namespace nbshell

using namespace nbshell;

extern "C" {

void StartApplication(void) {
  ShellGlobals& g = Globals();
  SetCurrentDirectoryToApp();
  ProgramResourceFile = CurResFile();
  Str255 volume;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  HGetVol(volume, &vRefNum, &dirID);
  ReadSystemCapabilities();
  OpenPreferencesFile();
  EventContext context{};
  ClearEventContext(&context);
  g.mainContext = &context;
  if (InitProgram(&context)) {
    OpenCommandLineFiles();
    DestroySplashWindow();
    DisplayInformationalHintFromRes(kStartHintList, kStartHintItem);
    RunEventLoop(&context);
  }
  ShutDownApplication();
  g.mainContext = nullptr;
}

void ReadSystemCapabilities(void) {
  ShellGlobals& g = Globals();
  SInt32 answer = 0;
  g.systemVersion = Gestalt('sysv', &answer) == noErr ? UInt16(answer) : kDefaultSystemVersion;
  g.colourQuickDraw = Gestalt('qd  ', &answer) == noErr && ((answer >> 8) & 0xFF) != 0;
  g.colourCount = 0;
  g.aliasManager = Gestalt('alis', &answer) == noErr && (answer & 1) != 0;
}

Boolean InitProgram(EventContext* context) {
  ShellGlobals& g = Globals();
  InitMemoryReserve();
  FlushEvents(kAllButDiskEvents, 0);
  SetUpEllipsis();
  InitDataTypeTable();
  InstallAppleEventHandlers(context);
  OMInitGlobals();
  InstallDefaultAlertFilter();
  BuildMenus();
  if (MainFrame* frame = Frame()) {
    /* The menu bar takes the top of the screen; the frame's bars go
       below it and are drawn before it. */
    frame->RecalcLayout();
    InstallFrameOverlay();
  }
  ClearTaskQueue();
  ResetSignalState();
  SetUpDragLimit();
  qd.randSeed = SInt32(TickCount());
  UInt32 seconds = 0;
  GetDateTime(&seconds);
  const UInt32 ticks = TickCount();
  SetSeedX(double(seconds) / double(ticks == 0 ? 1 : ticks));
  g.ln10 = std::log(10.0);
  CopyCursor(kWatchCursorID, &WatchCursor);
  SetCursor(&WatchCursor);
  CopyCursor(kDataCursorA, &gDataCursors[0]);
  CopyCursor(kDataCursorB, &gDataCursors[1]);
  CopyCursor(kIBeamCursorID, &gIBeamCursor);
  SetGrowZone(LowMemoryProc);
  g.noteText[0] = 0;
  if (StringHandle note = GetString(kNoteTextID); note != nullptr && *note != nullptr) {
    const size_t n = std::min<size_t>((*note)[0], kNoteTextMax);
    g.noteText[0] = UInt8(n);
    std::memcpy(g.noteText + 1, *note + 1, n);
  }
  AllocIdListBuffer();

  gRegistry = OMCreateRegistry();
  bool installed = gRegistry != nullptr && OMInstallClasses(gRegistry) == kOMDone;
  if (installed) {
    OMSendSimpleMsg(ApplicationObject(), kOMApplicationStart);
    if (AppClipboardObject() == 0) CreateAppClipboard();
    InstallAppleEventHandlers(context);
  }
  SetWindowsMenuRebuild();
  BuildWindowsMenu();
  return installed ? kTrue : kFalse;
}

void ResetSignalState(void) { InitBusySignalState(); }

void ShutDownApplication(void) {
  DisposeTemplatesMenu();
  ExportSystemScrap();
  LoadScrap();
  OMRegistry* registry = ApplicationObject() != 0 ? OMReturnObjectsRegistry(ApplicationObject()) : gRegistry;
  if (registry != nullptr) OMDisposeRegistry(&registry, kFalse);
  gRegistry = nullptr;
  DisposeDataTypeTable();
  FreeIdListBuffer();
  PurgeTokenizerCache();
  ClosePreferencesFile();
  RemoveSignals();
  DisposeAppleEvents();
  DisposeMemoryReserve();
}
}
