/*
** Small routines through which the Toolbox-style code reaches the Windows
** side directly: the system version, files and folders by path, the client
** area and native windows, the status bar, the hand-over of file names to a
** running instance, the frame of every print job and the report of file
** and printing errors. Paths here are Windows-1252 text, as the porting
** layer's path helpers take them.
*/
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "message_texts.h"
#include "om_streams.h"
#include "window_layer.h"
#include "pending/shell.h"
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/system/clock.h"
#include "platform/files/paths.h"
#include "platform/files/win32_files.h"
#include "platform/numerics/numtext.h"
#include "platform/printing/printing.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/system_calls.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

constexpr SInt16 kDiskErrorTexts = 609;
constexpr SInt16 kStopAlert = 600;
constexpr OSErr kPrintingCancelled = 128;
constexpr UInt32 kIdleTextTicks = 2; /* 30 ms */
constexpr size_t kStatusTextMax = 255;

struct PrintingState {
  GrafPtr savedPort = nullptr;
  bool laser = false;
  bool printing = false;
  SInt16 pages = 0;
};
PrintingState gPrinting;

SInt16 DiskErrorItem(OSErr error) {
  switch (error) {
    case fnfErr:
    case -192:
    case -193:
      return 1;
    case memFullErr:
      return 2;
    case dirFulErr:
    case dskFulErr:
      return 3;
    case wPrErr:
    case vLckdErr:
      return 4;
    case -4101:
    case -8150:
      return 9;
    default:
      return 8;
  }
}

win32::HWND NativeOf(WindowPtr window) { return window == nullptr ? nullptr : ASI_GethWnd(window); }

}  // namespace

void QueryWindowsVersion() {
  ShellGlobals& g = Globals();
  win32::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!win32::GetVersionExA(&info)) {
    g.platformKind = g.majorVersion = g.minorVersion = 0;
    return;
  }
  switch (info.dwPlatformId) {
    case 0: g.platformKind = kPlatformWin32s; break;
    case 1: g.platformKind = kPlatform95; break;
    case 2: g.platformKind = kPlatformNT; break;
    default: g.platformKind = kPlatformUnknown; break;
  }
  g.majorVersion = SInt32(info.dwMajorVersion);
  g.minorVersion = SInt32(info.dwMinorVersion);
}

}  // namespace nbshell

using namespace nbshell;

extern "C" {

SInt16 NumberScriptsInstalled(void) { return Globals().scriptsInstalled; }

SInt16 SetNumberScriptsInstalled(SInt16 n) {
  const SInt16 before = Globals().scriptsInstalled;
  Globals().scriptsInstalled = n;
  return before;
}

void SetCurrentDirectoryToApp(void) {
  const std::string folder = PlatformApplicationFolder();
  if (!folder.empty() && chdir(folder.c_str()) != 0) return;
}

OSErr GetPathAttributes(const char* path, SInt16 kind, UInt32* attributes) {
  const win32::DWORD found = win32::GetFileAttributesA(path);
  if (found == win32::INVALID_FILE_ATTRIBUTES) return fnfErr;
  const bool folder = (found & win32::FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (attributes != nullptr) *attributes = found;
  if (kind == kPathMustBeFolder && !folder) return dirNFErr;
  if (kind == kPathMustBeFile && folder) return fnfErr;
  return noErr;
}

OSErr FileExists(const char* path, SInt16 kind) { return GetPathAttributes(path, kind, nullptr); }

void RelativePathFrom(const char* from, const char* to, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (from == nullptr || to == nullptr || from[0] == 0 || from[0] != to[0]) return;
  const char* a = std::strchr(from, ':');
  const char* b = std::strchr(to, ':');
  if (a == nullptr || b == nullptr) return;
  size_t same = 0;
  while (a[same] != 0 && b[same] != 0 && a[same] == b[same]) ++same;
  while (same > 0 && a[same - 1] != '\\') --same;
  std::string result;
  for (const char* p = a + same; *p != 0; ++p)
    if (*p == '\\') result += "..\\";
  result += b + same;
  if (result.size() >= size) return;
  std::memcpy(out, result.c_str(), result.size() + 1);
}

void ArrangeMdiWindows(SInt16 item) {
  const win32::HWND client = Globals().client;
  switch (item) {
    case 1: win32::SendMessageA(client, win32::WM_MDICASCADE, win32::MDITILE_SKIPDISABLED, 0); break;
    case 2: win32::SendMessageA(client, win32::WM_MDITILE, win32::MDITILE_HORIZONTAL, 0); break;
    case 3: win32::SendMessageA(client, win32::WM_MDITILE, win32::MDITILE_VERTICAL, 0); break;
    default: break;
  }
}

void MinimizeWindow(WindowPtr window) {
  if (win32::HWND h = NativeOf(window)) win32::ShowWindow(h, win32::SW_MINIMIZE);
}
void RestoreWindow(WindowPtr window) {
  if (win32::HWND h = NativeOf(window)) win32::ShowWindow(h, win32::SW_RESTORE);
}
void MaximizeWindow(WindowPtr window) {
  if (win32::HWND h = NativeOf(window)) win32::ShowWindow(h, win32::SW_MAXIMIZE);
}
Boolean WindowIsZoomed(WindowPtr window) {
  win32::HWND h = NativeOf(window);
  return h != nullptr && win32::IsZoomed(h);
}
Boolean FrameIsIconic(void) { return Globals().frame != nullptr && win32::IsIconic(Globals().frame); }

void ClientAreaLocalRect(Rect* rect) {
  MainFrame* frame = Frame();
  *rect = frame != nullptr ? frame->m_clientRect : qd.screenBits.bounds;
  OffsetRect(rect, SInt16(-rect->left), SInt16(-rect->top));
}

void ClientAreaMacRect(Rect* rect) {
  MainFrame* frame = Frame();
  *rect = frame != nullptr ? frame->m_clientRect : qd.screenBits.bounds;
}

void SetStatusText(const char* text) {
  MainFrame* frame = Frame();
  if (frame == nullptr) return;
  ShellGlobals& g = Globals();
  if (text == nullptr) {
    const UInt32 now = TickCount();
    if (now - g.idleTextTime <= kIdleTextTicks) return;
    g.idleTextTime = now;
    frame->SetMessageText(nullptr);
    return;
  }
  /* The program's texts are Mac Roman; the bar shows Windows text. */
  char converted[kStatusTextMax + 1];
  const size_t length = std::min(std::strlen(text), kStatusTextMax);
  const long n = ASI_MacToAnsiBuf(text, converted, long(length), 1);
  converted[n < 0 ? 0 : size_t(n)] = 0;
  frame->SetMessageText(converted);
  /* The pause between idle texts spares redrawing the same text; after a
     note the next idle request must replace it at once. */
  g.idleTextTime = TickCount() - kIdleTextTicks - 1;
}

}

SInt16 nbshell::HandOverFileNames(win32::HWND window, char* text, bool send) {
  SInt16 handed = 0;
  char* piece = text;
  while (piece != nullptr) {
    char* bar = std::strchr(piece, '|');
    if (bar != nullptr) *bar = 0;
    const win32::ATOM atom = win32::GlobalAddAtomA(piece);
    if (atom == 0) break;
    if (send) win32::SendMessageA(window, win32::WM_OPENDOCUMENTS, 0, win32::LPARAM(atom));
    else win32::PostMessageA(window, win32::WM_OPENDOCUMENTS, 0, win32::LPARAM(atom));
    ++handed;
    piece = bar != nullptr ? bar + 1 : nullptr;
  }
  return handed;
}

extern "C" {

Boolean PrintingInProgress(void) { return gPrinting.printing; }

void BeginPrinting(THPrint record) {
  constexpr UInt8 kLaserDevice = 3;
  GetPort(&gPrinting.savedPort);
  gPrinting.laser = record != nullptr && *record != nullptr && ((**record).prStl.wDev >> 8) == kLaserDevice;
  WLDeactivateFloatersAndFirstDocumentWindow();
  gPrinting.printing = true;
  gPrinting.pages = 0;
}

void EndPrinting(void) {
  WLActivateFloatersAndFirstDocumentWindow();
  gPrinting.printing = false;
  if (gPrinting.savedPort != nullptr) SetPort(gPrinting.savedPort);
  gPrinting.savedPort = nullptr;
}

void ShowDiskErrorAlert(OSErr error) {
  if (error == kPrintingCancelled) return;
  Str255 number;
  NumToString(error, number);
  Str255 volume = {0};
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  HGetVol(volume, &vRefNum, &dirID);
  Str255 message;
  GetIndString(message, kDiskErrorTexts, DiskErrorItem(error));
  /* ^0 is the volume, ^1 the error number. */
  ParamTextInPlace(message, volume, number, nullptr, nullptr);
  static const unsigned char kEmpty[] = {0};
  ParamText(message, kEmpty, kEmpty, kEmpty);
  WLStopAlert(kStopAlert, 0);
}
}

extern "C" Boolean AppRunsOnWin32s(void) { return nbshell::Globals().platformKind == nbshell::kPlatformWin32s; }
