/*
** Process start-up and shutdown: the application object's three steps.
** InitApplication loads the resource library, hands a second start's files
** to the running instance and registers the window classes; InitInstance
** makes the frame, the client area and the porting layer's session and
** installs the hooks; Run starts the Toolbox layer, runs the Mac-style
** program, and then takes the Windows side down in a fixed order: help,
** the frame's placement, the session, the hooks, the library.
**
** A second start with files hands them over one atom each and ends without
** making a window; a second start without files runs as an instance of its
** own. A start by automation never hands over and never posts its files.
*/
#include "shell/shell_app.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "layer_hooks.h"
#include "drawing_hooks.h"
#include "om_preferences.h"
#include "platform/cursors/cursors.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/files/paths.h"
#include "platform/files/win32_files.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/intl_resources.h"
#include "platform/menus/menus.h"
#include "platform/modules/modules.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/scrap/scrap.h"
#include "platform/textedit/textedit.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/session.h"
#include "platform/win32/system_calls.h"
#include "platform/win32/windowing.h"
#include "platform/windows/windows.h"
#include "shell/automation.h"
#include "shell/command_line.h"
#include "shell/open_documents_internal.h"
#include "shell/periphery.h"
#include "shell/resource_byte_order.h"
#include "shell/shell_internal.h"
#include "shell/toolbox_globals.h"

using namespace nbshell;

namespace {

constexpr char kResourceLibraryName[] = "NKWinRes.DLL";
constexpr char kResourceFileName[] = "Numbrook.RSR";
constexpr char kFrameClass[] = "Numbrook";
constexpr char kSubWindowClass[] = "ASISubWndClass";
constexpr char kSubMdiWindowClass[] = "ASISubMDIWndClass";
constexpr win32::DWORD kFrameStyle = 0x06CF0000;
constexpr win32::DWORD kMdiClientStyle = 0x46300000;
constexpr win32::DWORD kPlainClientStyle = 0x46000000;
constexpr win32::UINT kToolboxClassStyle = 0x1820;
// Passed to RegisterClassA as cbWndExtra, so each window of a Toolbox class carries 32 bytes of
// its own; the frame's class asks for none.
constexpr int kToolboxWindowExtra = 32;
constexpr win32::UINT kFrameTitle = 7209;
constexpr int kFrameTitleMax = 81;
constexpr win32::UINT kHelpFileName = 7210;
constexpr int kHelpFileMax = 13;
// Four strings in a row: 7100 and 7101 are the code and text of the first entry, 7102 and 7103
// those of the second.
constexpr win32::UINT kTwoEntryTexts = 7100;
// Eight leading bytes, up to 63 of text and a closing zero: 8 + 63 + 1 = 72.
constexpr size_t kTwoEntryBytes = 72;
constexpr size_t kTwoEntryTextMax = 63;
constexpr win32::UINT kProfileSection = 61214;
constexpr win32::UINT kProfileIconic = 61208;
constexpr win32::UINT kProfileZoomed = 61209;
constexpr win32::UINT kProfileTop = 61210;
constexpr win32::UINT kProfileBottom = 61211;
constexpr win32::UINT kProfileLeft = 61212;
constexpr win32::UINT kProfileRight = 61213;
constexpr int kProfileNameMax = 64;
constexpr UInt8 kNumLockScan = 0x45;
constexpr win32::UINT kImmediateEnd = win32::WM_USER + 1;

// One class for InitApplication to register; a row marked mdiOnly is passed over when IsMdiMode
// answers false.
struct WindowClassRow {
  const char* name;
  win32::WNDPROC procedure;
  win32::UINT style;
  int extra;
  bool mdiOnly;
};
// The first row serves twice: CreateFrameAndSession makes the frame from it and, without MDI, the
// client window too. Its name is also what a second start searches for, so it has to stay the same
// between copies that should find each other.
const WindowClassRow kWindowClasses[] = {
    {kFrameClass, MainWndProc, 0, 0, false},
    {kSubWindowClass, SubWndProc, kToolboxClassStyle, kToolboxWindowExtra, false},
    {kSubMdiWindowClass, SubMDIWndProc, kToolboxClassStyle, kToolboxWindowExtra, true},
    {"MDIViewWndClass", SubMDIWndProc, kToolboxClassStyle, kToolboxWindowExtra, true},
    {"MDIExpressionWndClass", SubMDIWndProc, kToolboxClassStyle, kToolboxWindowExtra, true},
    {"MDICriteriaWndClass", SubMDIWndProc, kToolboxClassStyle, kToolboxWindowExtra, true},
    {"MDIClipBoardWndClass", SubMDIWndProc, kToolboxClassStyle, kToolboxWindowExtra, true},
};

/* The two-entry table handed to the layer with the file types: six fixed
   bytes, a one-character code, a 0 byte and up to 63 characters of text. */
UInt8 gTwoEntries[2][kTwoEntryBytes] = {{0, 2, 1, 0, 4, 0, ' ', 0}, {0, 2, 1, 0, 1, 0, ' ', 0}};

// Set by the constructor and cleared by the destructor, so ShellApp answers null outside the
// application object's life.
CShellApp* gApp = nullptr;
// This string and the next live at file scope because the session record is given pointers to
// their characters. Assigning to either one after ASI_InitSession could leave such a pointer
// dangling.
std::string gResourceFilePath;
std::string gWorkingDirectory;

// Bit 0 of the shell flags. The default 0x00100829 is odd, so a freshly reset record means MDI.
bool IsMdiMode() { return (Globals().shellFlags & 1) != 0; }

// The exit-to-shell hook, in place from the end of CreateFrameAndSession until EndPortSession. The
// message is sent, not posted, so the frame's procedure runs before this returns; without a frame
// nothing happens.
void SendImmediateEnd() {
  if (Globals().frame != nullptr) win32::SendMessageA(Globals().frame, kImmediateEnd, 0, 0);
}

// Must run before InitInstance hands gTwoEntries to ASI_Set_MacWin. A string the library lacks
// leaves the built-in bytes as they are.
void LocaliseTwoEntries() {
  for (int i = 0; i < 2; ++i) {
    char code[4] = {0};
    if (win32::LoadStringA(win32::AfxGetResourceHandle(), kTwoEntryTexts + 2 * i, code, sizeof code) > 0)
      gTwoEntries[i][6] = UInt8(code[0]);
    char text[kTwoEntryTextMax + 1] = {0};
    const int n = win32::LoadStringA(win32::AfxGetResourceHandle(), kTwoEntryTexts + 2 * i + 1, text, sizeof text);
    // The buffer holds 64 bytes with its terminator, so n is at most 63: the copy ends at byte 70
    // and byte 71 keeps its zero.
    if (n > 0) std::memcpy(&gTwoEntries[i][8], text, size_t(n));
  }
}

}  // namespace

/* The Toolbox managers the program's start routine relies on. */
void nbshell::StartToolbox(bool automation) {
  // InitGraf and InitWindows are not called here because CreateFrameAndSession has already run
  // them. The rest follow the customary Toolbox order, with dialogs after the fonts, menus and
  // TextEdit they draw on.
  InitFonts();
  InitMenus();
  TEInit();
  InitDialogs(nullptr);
  InitCursor();
  if (automation) ASI_SystemValue(kSystemValueSet, 77, 0);
}

CShellApp* ShellApp() { return gApp; }

CShellApp::CShellApp(std::string folder) : folder_(std::move(folder)) { gApp = this; }

// Clears the pointer only if it still names this object, so destroying an older one does not hide
// a newer one.
CShellApp::~CShellApp() {
  if (gApp == this) gApp = nullptr;
}

// The flags are filled by ParseCommandLine, which InitApplication calls only for a command line
// that is a switch; the answer means little before that. An empty command line gives false
// whatever the flags hold.
bool CShellApp::IsLaunchedByOle() const {
  if (m_lpCmdLine == nullptr || m_lpCmdLine[0] == 0) return false;
  return commandLine_.m_bRunEmbedded != 0 || commandLine_.m_bRunAutomated != 0;
}

// A zero result stops the start. It stands for a failure (no library, a class not registered) and
// equally for a second start that has finished its work by waking the running instance.
win32::BOOL CShellApp::InitApplication() {
  using namespace win32;
  ShellGlobals& g = Globals();
  // Has to come before the library handle is stored, since the assignment puts every global back
  // to its default.
  g = ShellGlobals{};
  const std::string libraryPath = folder_ + "/" + kResourceLibraryName;
  g.resourceLibrary = LoadLibraryA(libraryPath.c_str());
  if (g.resourceLibrary == nullptr) return 0;
  // From here on string loads that use the framework's resource handle, such as those in
  // LocaliseTwoEntries, read this library.
  AfxSetResourceHandle(g.resourceLibrary);
  QueryWindowsVersion();
  if (CommandLineIsSwitch(m_lpCmdLine)) ParseCommandLine(commandLine_);
  launchedByOle_ = IsLaunchedByOle();
  const bool hasFiles = m_lpCmdLine != nullptr && m_lpCmdLine[0] != 0;
  if (hasFiles) ASI_ParseCommandLine(m_lpCmdLine);
  sessionText_[0] = 0;
  char cwd[PATH_MAX];
  gWorkingDirectory = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
  g.workingDirectory = gWorkingDirectory;

  // The search runs before this process makes a frame of its own; later it could find itself.
  HWND running = FindWindowA(kFrameClass, nullptr);
  if (running != nullptr && !launchedByOle_) {
    // With a running instance, a start with a command line hands over and ends. One without ends
    // too on Win32s, after bringing the other to the front, but elsewhere goes on as a separate
    // instance.
    if (hasFiles || g.platformKind == kPlatformWin32s) {
      BringWindowToTop(running);
      if (IsIconic(running)) SendMessageA(running, WM_SYSCOMMAND, SC_RESTORE, 0);
      SetForegroundWindow(running);
      // Answers the window itself when it has no active popup, hence the comparison. An open
      // dialog gets the focus in place of the frame behind it.
      HWND popup = GetLastActivePopup(running);
      if (popup != running && popup != nullptr && IsWindowVisible(popup)) {
        BringWindowToTop(popup);
        SetFocus(popup);
      }
      if (hasFiles) {
        // A copy, because HandOverFileNames cuts the text at each '|' in place: "a|b" goes over as
        // two messages. They are sent rather than posted, so the other instance has handled them
        // before this process ends.
        std::string names(m_lpCmdLine);
        HandOverFileNames(running, names.data(), true);
      }
      return 0;
    }
  }
  for (const WindowClassRow& row : kWindowClasses) {
    if (row.mdiOnly && !IsMdiMode()) continue;
    WNDCLASSA wc{};
    wc.style = row.style;
    wc.lpfnWndProc = row.procedure;
    wc.cbWndExtra = row.extra;
    wc.hInstance = m_hInstance;
    wc.lpszClassName = row.name;
    if (RegisterClassA(&wc) == 0) return 0;
  }
  ASI_SystemValue(kSystemValueSet, 46, 1);
  ASI_SetFlags(0, 0, 0x1000, 0x1000);
  return CWinApp::InitApplication();
}

// The order matters: the two entries and the file types are localised before the layer receives
// them, and the peek hook and Num Lock change wait until the frame and session exist.
win32::BOOL CShellApp::InitInstance() {
  automationFlags_ = 0;
  LocaliseTwoEntries();
  /* The file-type table, localised from the resource library, names the
     types of files by their extensions from here on. */
  InstallFileTypeTable(Globals().resourceLibrary);
  ASI_Set_MacWin(PlatformFileTypeTable(), gTwoEntries);
  ASI_SystemValue(kSystemValueSet, 36, 'TEXT');
  const std::string title = LibraryString(kFrameTitle, kFrameTitleMax);
  if (!CreateFrameAndSession(title.c_str())) return 0;
  AutomationServiceStart();
  ASI_SetPeekMessageProc(PeekMessageHook);
  // Turns Num Lock on and keeps the state found in numLockState_, which Run puts back.
  SetNumLockState(1);
  QueryWindowsVersion();
  win32::SetHandleCount(64);
  return CWinApp::InitInstance();
}

// The session record needs both window handles, so frame and client come first. The clipboard,
// keyboard and exit hooks are installed last, once the session and Toolbox globals are ready.
win32::BOOL CShellApp::CreateFrameAndSession(const char* title) {
  using namespace win32;
  ShellGlobals& g = Globals();
  InitGraf(&qd.thePort);
  InitWindows();
  RECT screen{};
  GetClientRect(GetDesktopWindow(), &screen);
  // The whole screen is the default placement. Rect is ordered top, left, bottom, right, so a 1024
  // by 768 screen gives {0, 0, 768, 1024}; LoadFramePlacement replaces the edges the profile
  // holds.
  frameRect_ = Rect{SInt16(screen.top), SInt16(screen.left), SInt16(screen.bottom), SInt16(screen.right)};

  // Set before the window is made, because CreateWindowExA calls the window procedure while it
  // runs and Frame() must already answer. EndPortSession deletes the object.
  SetFrame(new MainFrame());
  g.frame = CreateWindowExA(0, kFrameClass, title, kFrameStyle, 0, 0, screen.right, screen.bottom, nullptr,
                            nullptr, m_hInstance, nullptr);
  if (g.frame == nullptr) return 0;
  LoadFramePlacement();
  // MoveWindow takes a size, not edges: top 40 and bottom 640 become a height of 600.
  MoveWindow(g.frame, frameRect_.left, frameRect_.top, frameRect_.right - frameRect_.left,
             frameRect_.bottom - frameRect_.top, 1);
  m_pMainWnd = g.frame;
  // The result is not looked at: a start without a splash window goes on.
  CreateSplashWindow(g.frame);

  MainFrame* frame = Frame();
  // The layout comes first because the client window is created with the rectangle read from the
  // frame just below.
  frame->RecalcLayout();
  const Rect& c = frame->m_clientRect;
  if (IsMdiMode()) {
    CLIENTCREATESTRUCT create{nullptr, 0};
    g.client = CreateWindowExA(0, "mdiclient", nullptr, kMdiClientStyle, c.left, c.top, c.right - c.left,
                               c.bottom - c.top, g.frame, nullptr, m_hInstance, &create);
  } else {
    // Without MDI the client is a child of the frame's own class, so MainWndProc receives the
    // messages of both windows.
    g.client = CreateWindowExA(0, kFrameClass, "", kPlainClientStyle, c.left, c.top, c.right - c.left,
                               c.bottom - c.top, g.frame, nullptr, m_hInstance, nullptr);
  }
  if (g.client == nullptr) return 0;
  frame->PlaceClient();
  ShowWindow(g.client, SW_SHOW);

  InstallProcInstanceHooks();
  gResourceFilePath = folder_ + "/" + kResourceFileName;
  PlatformSetApplicationResourcePath(gResourceFilePath.c_str());
  PortSessionRecord record{};
  record.length = kPortSessionLength;
  record.version = kPortSessionVersion;
  record.instance = m_hInstance;
  record.frame = g.frame;
  record.client = g.client;
  record.shellFlags = g.shellFlags;
  record.makeProcInstance = MakeProcInstanceHook;
  record.freeProcInstance = FreeProcInstanceHook;
  record.clipboardConvert = ClipboardConvert;
  record.resourceByteOrder = ConvertResourceByteOrder;
  record.programTypes = ProgramResourceTypes;
  record.sessionText = sessionText_;
  record.workingDirectory = gWorkingDirectory.c_str();
  record.frameClass = kFrameClass;
  record.subWindowClass = kSubWindowClass;
  record.subMDIWindowClass = kSubMdiWindowClass;
  record.resourceFilePath = gResourceFilePath.c_str();
  record.resourceLibrary = g.resourceLibrary;
  // The record is a local, but the strings it points to belong to the application object, to file
  // scope or to constants and outlast this call.
  if (ASI_InitSession(&record) != noErr) return 0;

  const std::string helpName = LibraryString(kHelpFileName, kHelpFileMax);
  char helpPath[PATH_MAX];
  if (ASI_MakeAppPathName(helpName.c_str(), helpPath, sizeof helpPath) > 0) g.helpPath = helpPath;

  if (!InitToolboxGlobals()) return 0;
  ProgramResourceFile = PlatformApplicationResFile();
  /* Number formats and names come from the program's own file; without
     them the data types would warn at start of a missing installation. */
  PlatformInstallIntlResources();

  // Minimised wins when both settings are stored: iconic 1 and zoomed 1 give SW_MINIMIZE.
  frame->ActivateFrame(iconic_ ? SW_MINIMIZE : zoomed_ ? SW_MAXIMIZE : SW_SHOW);
  InstallFrameOverlay();
  // Null is a proper answer here, meaning no other viewer follows, so membership of the chain is
  // kept in a flag of its own.
  g.nextClipboardViewer = SetClipboardViewer(g.frame);
  g.inClipboardChain = true;
  // Win32s gets the older hook call, the other known platforms one limited to this thread. An
  // unknown platform gets none, and the null handle makes Run skip the unhooking.
  if (g.platformKind == kPlatformWin32s)
    g.keyboardHook = SetWindowsHookA(WH_KEYBOARD, KeyboardHook);
  else if (g.platformKind != kPlatformUnknown)
    g.keyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHook, m_hInstance, GetCurrentThreadId());
  PlatformSetExitToShellHook(SendImmediateEnd);
  InstallSessionEndSignals();
  return 1;
}

// Expects frameRect_ to hold the defaults already: each edge missing from the profile keeps its
// current value, while a missing iconic or zoomed entry counts as 0. Section and key names are
// library strings, so the library must be loaded.
void CShellApp::LoadFramePlacement() {
  const std::string section = LibraryString(kProfileSection, kProfileNameMax);
  auto read = [&](win32::UINT key, int current) {
    return int(GetProfileInt(section.c_str(), LibraryString(key, kProfileNameMax).c_str(), current));
  };
  frameRect_.top = SInt16(read(kProfileTop, frameRect_.top));
  frameRect_.bottom = SInt16(read(kProfileBottom, frameRect_.bottom));
  frameRect_.left = SInt16(read(kProfileLeft, frameRect_.left));
  frameRect_.right = SInt16(read(kProfileRight, frameRect_.right));
  iconic_ = read(kProfileIconic, 0);
  zoomed_ = read(kProfileZoomed, 0);
}

// Needs both a live frame window and the loaded library, so Run calls it before EndPortSession and
// FreeLibrary.
void CShellApp::SaveFramePlacement() {
  using namespace win32;
  const HWND frame = Globals().frame;
  if (frame == nullptr) return;
  WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be filled in beforehand.
  placement.length = sizeof placement;
  GetWindowPlacement(frame, &placement);
  RECT r{};
  // A minimised or maximised frame saves its restored rectangle, so the next start can return to
  // the normal size; the two states are written separately.
  if (IsIconic(frame) || IsZoomed(frame)) r = placement.rcNormalPosition;
  else GetWindowRect(frame, &r);
  const std::string section = LibraryString(kProfileSection, kProfileNameMax);
  auto write = [&](win32::UINT key, int value) {
    WriteProfileInt(section.c_str(), LibraryString(key, kProfileNameMax).c_str(), value);
  };
  write(kProfileIconic, IsIconic(frame) ? 1 : 0);
  write(kProfileZoomed, IsZoomed(frame) ? 1 : 0);
  write(kProfileTop, int(r.top));
  write(kProfileBottom, int(r.bottom));
  write(kProfileLeft, int(r.left));
  write(kProfileRight, int(r.right));
}

int CShellApp::Run() {
  ShellGlobals& g = Globals();
  // True means the hook has taken over the run, and the ordinary Toolbox start is skipped; the
  // shutdown below follows in both cases.
  if (!nbhooks::RunToolbox(launchedByOle_)) {
    StartToolbox(launchedByOle_);
    StartApplication();
  }
  // Help is closed while the frame it was opened for still exists.
  win32::WinHelpA(g.frame, g.helpPath.c_str(), win32::HELP_QUIT, 0);
  SaveFramePlacement();
  EndPortSession();
  // Cleared only now because EndPortSession still needs the handle to leave the clipboard chain.
  g.frame = nullptr;
  if (g.keyboardHook != nullptr) {
    win32::UnhookWindowsHookEx(g.keyboardHook);
    g.keyboardHook = nullptr;
  }
  // If Num Lock was off at start, InitInstance stored 0 and switched it on; passing 0 now finds it
  // on and switches it off. The argument is a copy, so the call may overwrite the field.
  SetNumLockState(numLockState_);
  // Freed after SaveFramePlacement, which loads its profile names from it.
  if (g.resourceLibrary != nullptr) win32::FreeLibrary(g.resourceLibrary);
  g.resourceLibrary = nullptr;
  sessionEnded_ = true;
  return ExitInstance();
}

int CShellApp::ExitInstance() { return 0; }

// Undoes CreateFrameAndSession. The order keeps each thing alive while later steps can still call
// on it, and the result is 1 in every case.
int CShellApp::EndPortSession() {
  ShellGlobals& g = Globals();
  if (g.inClipboardChain) {
    // Leaving the chain needs the frame's window, so it comes before DestroyWindow.
    win32::ChangeClipboardChain(g.frame, g.nextClipboardViewer);
    g.inClipboardChain = false;
    g.nextClipboardViewer = nullptr;
  }
  // Removed before the frame goes, so a late exit to the shell sends no message to a destroyed
  // window.
  PlatformSetExitToShellHook(nullptr);
  AutomationServiceStop();
  // Usually gone by now, in which case this does nothing; otherwise it goes before the frame that
  // owns it.
  DestroySplashWindow();
  if (m_pMainWnd != nullptr) {
    // Also destroys the client, a child of the frame; its handle in the globals is cleared further
    // down.
    win32::DestroyWindow(m_pMainWnd);
    m_pMainWnd = nullptr;
  }
  ASI_ExitSession();
  ClearProcInstanceHooks();
  nbhooks::ReleaseDrawingCaches();
  DisposeIntlNumGlobal();
  PlatformSetScreenOverlay(nullptr);
  // Waits until the window is destroyed, since DestroyWindow still sends messages to the frame's
  // procedure.
  delete Frame();
  SetFrame(nullptr);
  g.client = nullptr;
  // The reopen list survives the session unless the unsaved-close flag is set.
  if (automationFlags_ & kUnsavedClose) reopenList_.RemoveAll();
  return 1;
}

// Any value but 0 asks for on. The state found on entry is stored before any change, so each call
// replaces what the one before remembered.
void CShellApp::SetNumLockState(int restore) {
  win32::BYTE keys[256] = {0};
  win32::GetKeyboardState(keys);
  // The low bit of a key's state byte is its toggle; the high bit would tell whether it is held
  // down.
  const int on = keys[win32::VK_NUMLOCK] & 1;
  numLockState_ = on;
  if ((restore != 0 && on == 0) || (restore == 0 && on != 0)) {
    // Num Lock can only be toggled, so a press and a release are simulated, and only when the
    // state differs from the one wanted.
    win32::keybd_event(win32::VK_NUMLOCK, kNumLockScan, win32::KEYEVENTF_EXTENDEDKEY, 0);
    win32::keybd_event(win32::VK_NUMLOCK, kNumLockScan, win32::KEYEVENTF_EXTENDEDKEY | win32::KEYEVENTF_KEYUP, 0);
  }
}

// Answers the earlier state as 0 or 1, so a caller can put it back: from clear, setting answers 0,
// and setting again answers 1.
int CShellApp::SetFlag(UInt32 bit, int value) {
  const int before = (automationFlags_ & bit) != 0 ? 1 : 0;
  if (value != 0) automationFlags_ |= bit;
  else automationFlags_ &= ~bit;
  return before;
}

int CShellApp::SetUnsavedCloseFlag(int value) { return SetFlag(kUnsavedClose, value); }
int CShellApp::SetLaunchBusyFlag(int value) { return SetFlag(kLaunchBusy, value); }

// A path of exactly kAutomationMaxPath characters is still accepted; null is refused with the same
// error as one too long.
OSErr CShellApp::AddReopenPath(const char* path) {
  /* A longer path could only be kept cut, and would then name another file. */
  if (path == nullptr || std::strlen(path) > kAutomationMaxPath) return bdNamErr;
  return reopenList_.AddTail(path) != nullptr ? OSErr(noErr) : OSErr(memFullErr);
}

namespace nbshell {

void OpenCommandLineFiles() {
  CShellApp* app = ShellApp();
  // The null tests come first because the later ones read through the pointers. A start by
  // automation posts nothing.
  if (app == nullptr || app->m_lpCmdLine == nullptr || app->m_lpCmdLine[0] == 0 || app->IsLaunchedByOle()) return;
  std::string names(app->m_lpCmdLine);
  // Posted to this process's own frame, so the files are opened when the event loop takes the
  // messages, not during this call.
  HandOverFileNames(Globals().frame, names.data(), false);
}

}  // namespace nbshell
