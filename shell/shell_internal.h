/*
** The shell's process globals and the routines its files share but do not
** export. One record holds the globals so that a test can see, and reset,
** everything a run leaves behind.
*/
#ifndef NB_SHELL_SHELL_INTERNAL_H
#define NB_SHELL_SHELL_INTERNAL_H

#include <string>

#include "app_shell.h"
#include "om_documents.h"
#include "open_documents.h"
#include "thermometer.h"
#include "window_class.h"
#include "window_layer.h"
#include "platform/win32/frame.h"
#include "platform/win32/windowing.h"

namespace nbshell {

/* Platform kinds of the version query. */
enum PlatformKind : SInt32 { kPlatformUnknown = 0, kPlatformWin32s = 1, kPlatformNT = 2, kPlatform95 = 3 };

struct ShellGlobals {
  win32::HINSTANCE resourceLibrary = nullptr;
  win32::HWND frame = nullptr;
  win32::HWND client = nullptr;
  win32::HHOOK keyboardHook = nullptr;
  win32::HWND nextClipboardViewer = nullptr;
  bool inClipboardChain = false;
  std::string helpPath;
  std::string workingDirectory;
  SInt32 platformKind = kPlatformUnknown;
  SInt32 majorVersion = 0;
  SInt32 minorVersion = 0;
  UInt32 shellFlags = 0x00100829;
  /* The event loop. */
  UInt32 sleepTime = 0;
  bool idle = false;
  UInt32 idleDeadline = 0;
  UInt32 idleDelay = 0;
  bool inBackground = false;
  bool modalDone = false;
  Rect dragLimit = {0, 0, 0, 0};
  EventContext* mainContext = nullptr;
  Point mainLastClick = {-32000, -32000};
  /* Window procedures. */
  win32::WPARAM lastCommand = 0;
  bool modalStatus = false;
  SInt16 immediateUpdates = 0;
  bool immediateUpdateRunning = false;
  /* Menus. */
  SInt32 colourCount = 0;
  SInt32 pendingRedraws = 0;
  bool rebuildWindowsMenu = true;
  bool openingSpecial = false;
  /* Program start. */
  UInt16 systemVersion = 0;
  bool colourQuickDraw = false;
  bool aliasManager = false;
  unsigned char ellipsis[4] = {0};
  double ln10 = 0;
  unsigned char noteText[81] = {0};
  /* Status text. */
  UInt32 idleTextTime = 0;
  SInt16 scriptsInstalled = 1;
};

ShellGlobals& Globals();

/* The object of a window (its reference constant), 0 when it has none. */
ObjectID ObjectOfWindow(WindowPtr window);
/* Item `index` of list `list` with ^0 replaced. */
void ListItemWith(SInt16 list, SInt16 index, ConstStr255Param zero, Str255 out);
/* A string of the resource library, at most `max` characters. */
std::string LibraryString(win32::UINT id, int max = 255);

/* The program's frame: the framework frame with its native window. */
class MainFrame : public win32::CFrameWnd {
 public:
  /* Answers true when it handled the message (result in *result). */
  bool OnMessage(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam, win32::LRESULT* result);
  void RecalcLayout() override;
  /* Shows the frame as `show` says (SW_SHOW, SW_MINIMIZE, SW_MAXIMIZE),
     lays out the client and repaints at once; the bars read their
     commands' states as they draw, so the repaint brings them up to date. */
  void ActivateFrame(int show);
  /* Lays the client window over what the bars leave. */
  void PlaceClient();
  /* The tool bar's pictures are loaded at the first drawing, once. */
  bool picturesTried = false;
};
MainFrame* Frame();
void SetFrame(MainFrame* frame);

/* The frame's bars drawn over the screen, then the menu bar. */
void InstallFrameOverlay();

/* Window procedures and hooks. */
win32::LRESULT KeyboardHook(int code, win32::WPARAM wParam, win32::LPARAM lParam);
win32::BOOL PeekMessageHook(win32::MSG* msg, win32::HWND hwnd, win32::UINT first, win32::UINT last,
                            win32::UINT remove);
/* The immediate end: unlinks from the clipboard chain, restores the
   keyboard and ends the process, allocating nothing. */
void ImmediateEnd();
/* What ends the process at the immediate end; tests replace it. */
typedef void (*ProcessEndProc)(int status);
void SetProcessEnd(ProcessEndProc end);
/* The desktop session ends (SIGTERM or SIGHUP): noted from the signal
   handler, run as the session-end query when the loop next looks. */
void InstallSessionEndSignals();
void NoteSessionEnd();
void RunPendingSessionEnd();
/* A help topic no browser showed is shown in an alert; the loop asks on
   every turn, since the browser may fail after the help command is done. */
void ShowUnansweredHelp();
/* Asked at idle moments: true when no more input can come (a run without
   a screen whose script is used up); the session then ends. */
typedef bool (*InputEndedProbe)();
void SetInputEndedProbe(InputEndedProbe probe);
void ProbeInputEnded();
/* A click on the frame outside the Toolbox windows (its tool bar). */
bool FrameClick(Point where);
/* The pointer rests at `where` (global): the tool bar's buttons follow
   their menu items' enabled state, and the status bar tells what the
   button under the pointer does. */
void FrameHover(Point where);
/* The tool window of the Tools menu's item 5 to 8 (variables, results,
   draw palette, Hints) is on the screen. */
bool ToolWindowOfItemVisible(SInt16 item);
/* What opening a menu does first (the window list made anew, check marks
   set); the input scripts do it before they read or choose a menu. */
void PrepareMenusForOpening();
/* The font size dialog through the installed hooks; false without them. */
extern "C" Boolean ShellAskFontSize(SInt16* size);

/* The clipboard conversion callback and the procedure-instance hooks. */
SInt32 ClipboardConvert(UInt16 operation, win32::UINT format, win32::HDC dc, Handle dest, ResType type,
                        const void* source, SInt32* length);
void InstallProcInstanceHooks();
void ClearProcInstanceHooks();
void* MakeProcInstanceHook(void* proc, void* instance);
void FreeProcInstanceHook(void* proc);

/* Apple events: the document list's action on one request. */
OSErr PrintDocumentRequest(OpenFileRequest* request);

/* Splits the text at every '|' (in place) and gives each piece to the
   window as message 2024, sent or posted; answers how many went. */
SInt16 HandOverFileNames(win32::HWND window, char* text, bool send);

/* Process start and end (the application object's steps). */
void OpenCommandLineFiles();
void StartToolbox(bool automation);
void QueryWindowsVersion();

/* The clipboard class. */
OMStatus TClipboardDispatch(OMMessage* message);

/* The out-of-memory shutdown's questions to the shell (memory_shutdown.cpp):
   whether a data set or view window needs saving, and the closing of the
   windows, each asking to be saved. */
Boolean MemoryShutdownWindowNeedsSaving(void);
void MemoryShutdownCloseWindows(void);

}  // namespace nbshell

#endif
