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
#include "platform/dialogs/dialogs.h"
#include "platform/events/events.h"
#include "platform/system/clock.h"
#include "platform/system/globals.h"
#include "platform/files/paths.h"
#include "platform/files/win32_files.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/printing/printing.h"
#include "platform/display/headless.h"
#include "platform/resources/resource_manager.h"
#include "platform/stdfile/open_file_name.h"
#include "platform/win32/windowing.h"
#include "platform/text/charsets.h"
#include "platform/win32/event_glue.h"
#include "platform/win32/session.h"
#include "platform/win32/system_calls.h"
#include "shell/shell_app.h"
#include "shell/shell_internal.h"

namespace nbshell {
namespace {

constexpr SInt16 kDiskErrorTexts = 609;
constexpr SInt16 kStopAlert = 600;
constexpr OSErr kPrintingCancelled = 128;
constexpr UInt32 kIdleTextTicks = 2; /* 30 ms */
constexpr size_t kStatusTextMax = 255;
/* The porting layer's system value holding a combo box's height. */
constexpr SInt16 kComboHeightValue = 64;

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
    case resNotFound:
    case resFNotFound:
      return 1;
    case memFullErr:
      return 2;
    case dirFulErr:
    case dskFulErr:
      return 3;
    case wPrErr:
    case vLckdErr:
      return 4;
    case kPrinterJobErr:
      return 9;
    case kPrinterAccessErr:
      return 11;
    default:
      return 8;
  }
}

constexpr int kScreenMargin = 3;
constexpr win32::DWORD kChooserResultLength = 259;
constexpr char kNoFilesFilter[] = "No Files (*.111)\0\0";
constexpr char kChooserDefaultExtension[] = "*.NKV";
constexpr int kIDOK = 1, kIDCANCEL = 2;

/* The folder chooser's record while it runs, for its hook. */
win32::OPENFILENAMEA* gChooserRecord = nullptr;

/* Centres the dialog on the frame, and takes OK pressed on the button as
   the choice of the folder shown: the dialog moves the current directory
   along with the user, and lists no file that could be chosen instead. */
uintptr_t ChooserHook(win32::HWND dialog, win32::UINT message, win32::WPARAM wParam, win32::LPARAM) {
  if (message == win32::WM_INITDIALOG) {
    win32::RECT r{};
    if (win32::GetWindowRect(dialog, &r)) {
      Rect box = {SInt16(r.top), SInt16(r.left), SInt16(r.bottom), SInt16(r.right)};
      CenterRectOnFrame(&box);
      win32::SetWindowPos(dialog, nullptr, box.left, box.top, 0, 0,
                          win32::SWP_NOSIZE | win32::SWP_NOZORDER | win32::SWP_NOACTIVATE);
    }
    return 1;
  }
  if (message == win32::WM_COMMAND && win32::LOWORD(wParam) == kIDOK && gChooserRecord != nullptr &&
      win32::GetFocus() == win32::GetDlgItem(dialog, kIDOK)) {
    win32::GetCurrentDirectoryA(gChooserRecord->nMaxFile, gChooserRecord->lpstrFile);
    win32::PostMessageA(dialog, win32::WM_COMMAND, kIDCANCEL, 0);
    return 1;
  }
  return 0;
}

win32::HWND NativeOf(WindowPtr window) { return window == nullptr ? nullptr : ASI_GethWnd(window); }

}  // namespace

void QueryWindowsVersion() {
  ShellGlobals& g = Globals();
  win32::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!win32::GetVersionEx(&info)) {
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

/* Paths here may come from the host in '/' form and without a drive:
   either separator counts, and a path without ':' is compared whole. The
   result is in the stored form, with backslashes. */
void MakeRelativePath(const char* from, const char* to, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  if (from == nullptr || to == nullptr || from[0] == 0 || from[0] != to[0]) return;
  const char* a = std::strchr(from, ':');
  const char* b = std::strchr(to, ':');
  if ((a == nullptr) != (b == nullptr)) return;
  if (a == nullptr) {
    a = from;
    b = to;
  }
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  size_t same = 0;
  while (a[same] != 0 && b[same] != 0 && (a[same] == b[same] || (separator(a[same]) && separator(b[same])))) ++same;
  while (same > 0 && !separator(a[same - 1])) --same;
  std::string result;
  for (const char* p = a + same; *p != 0; ++p)
    if (separator(*p)) result += "..\\";
  for (const char* p = b + same; *p != 0; ++p) result += separator(*p) ? '\\' : *p;
  if (result.size() >= size) return;
  std::memcpy(out, result.c_str(), result.size() + 1);
}

/* The application object hands the document layer this name for it. */
void RelativePathFrom(const char* from, const char* to, char* out, size_t size) { MakeRelativePath(from, to, out, size); }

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

void CenterRectOnFrame(Rect* rect) {
  if (rect == nullptr || EmptyRect(rect)) return;
  const int width = rect->right - rect->left;
  const int height = rect->bottom - rect->top;
  const int screenWidth = win32::GetSystemMetrics(win32::SM_CXSCREEN);
  const int screenHeight = win32::GetSystemMetrics(win32::SM_CYSCREEN);
  int left = 0, top = 0;
  win32::RECT frame{};
  if (FrameIsIconic() || Globals().frame == nullptr || !win32::GetWindowRect(Globals().frame, &frame)) {
    left = (screenWidth - width) / 2;
    top = (screenHeight - height) / 2;
  } else {
    frame.left = std::max(frame.left, 0);
    frame.top = std::max(frame.top, 0);
    frame.right = std::min(frame.right, screenWidth);
    frame.bottom = std::min(frame.bottom, screenHeight);
    left = (frame.left + frame.right) / 2 - width / 2;
    top = (frame.top + frame.bottom) / 2 - height / 2;
    /* In this order, so that a rectangle larger than the screen ends with
       its right and bottom edges inside. */
    if (top < kScreenMargin) top = kScreenMargin;
    if (top + height > screenHeight - kScreenMargin) top = screenHeight - kScreenMargin - height;
    if (left < kScreenMargin) left = kScreenMargin;
    if (left + width > screenWidth - kScreenMargin) left = screenWidth - kScreenMargin - width;
  }
  SetRect(rect, SInt16(left), SInt16(top), SInt16(left + width), SInt16(top + height));
}

SInt16 ChooseDirectory(char* path, SInt32 size, SInt32, const char* title) {
  if (path == nullptr || size <= 0) return 0;
  path[0] = 0;
  /* A run without a screen whose input has ended has nobody to answer. */
  if (auto* headless = dynamic_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
      headless != nullptr && headless->PendingInput() == 0) {
    return 0;
  }
  char result[kChooserResultLength + 1] = {0};
  win32::OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Globals().frame;
  ofn.lpstrFilter = kNoFilesFilter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = result;
  ofn.nMaxFile = kChooserResultLength;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = kChooserDefaultExtension;
  ofn.Flags = win32::OFN_PATHMUSTEXIST | win32::OFN_FILEMUSTEXIST | win32::OFN_ENABLETEMPLATE |
              win32::OFN_ENABLEHOOK | win32::OFN_SHOWHELP | win32::OFN_HIDEREADONLY;
  ofn.lpfnHook = ChooserHook;
  ofn.lpTemplateName = win32::kChooseDirectoryTemplate;
  gChooserRecord = &ofn;
  win32::GetOpenFileNameA(&ofn);
  gChooserRecord = nullptr;
  const size_t length = std::strlen(result);
  if (length == 0 || length >= size_t(size)) return 0;
  std::memcpy(path, result, length + 1);
  return 1;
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

void SetHandleCountTo64(void) {}

SInt32 GetTempFolderPath(SInt32 size, char* buffer) {
  if (buffer == nullptr || size <= 0) return 0;
  SInt32 length = SInt32(win32::GetTempPathA(win32::DWORD(size), buffer));
  if (Globals().platformKind == kPlatformWin32s && length > 0 && length + 1 < size && buffer[length - 1] != '\\') {
    buffer[length++] = '\\';
    buffer[length] = 0;
  }
  return length;
}

void CenterMacWindow(WindowPtr window) {
  win32::HWND h = NativeOf(window);
  win32::RECT r{};
  if (h == nullptr || !win32::GetWindowRect(h, &r)) return;
  Rect box;
  SetRect(&box, SInt16(r.left), SInt16(r.top), SInt16(r.right), SInt16(r.bottom));
  CenterRectOnFrame(&box);
  win32::MoveWindow(h, box.left, box.top, r.right - r.left, r.bottom - r.top, false);
}

void LimitRectToScreen(Rect* rect) {
  if (rect == nullptr) return;
  const int frame = win32::GetSystemMetrics(win32::SM_CYFRAME);
  const int widest = win32::GetSystemMetrics(win32::SM_CXSCREEN) - 2 * frame;
  const int tallest =
      win32::GetSystemMetrics(win32::SM_CYSCREEN) - (2 * frame - 1 + win32::GetSystemMetrics(win32::SM_CYCAPTION));
  if (rect->right - rect->left > widest) rect->right = SInt16(rect->left + widest);
  if (rect->bottom - rect->top > tallest) rect->bottom = SInt16(rect->top + tallest);
}

void NativeControlMacRect(ControlHandle control, Rect* rect) {
  if (rect == nullptr) return;
  if (control != nullptr && *control != nullptr) {
    *rect = (**control).contrlRect;
    return;
  }
  rect->bottom = SInt16(rect->top + ASI_SystemValue(kSystemValueRead, kComboHeightValue, 0));
}

void GetScreenCellMetrics(SInt16* scrollBarHeight, SInt16* scrollBarWidth) {
  if (scrollBarHeight != nullptr) *scrollBarHeight = SInt16(win32::GetSystemMetrics(win32::SM_CYHSCROLL));
  if (scrollBarWidth != nullptr) *scrollBarWidth = SInt16(win32::GetSystemMetrics(win32::SM_CXVSCROLL));
}

void GetSystemColours(RGBColor* highlight, RGBColor* face, RGBColor* shadow, RGBColor* buttonText, RGBColor* window,
                      RGBColor* windowText, RGBColor* greyText) {
  if (Globals().platformKind == kPlatformUnknown) return;
  auto put = [](RGBColor* out, win32::DWORD colour) {
    if (out == nullptr) return;
    out->red = UInt16((colour & 0xFF) * 257);
    out->green = UInt16(((colour >> 8) & 0xFF) * 257);
    out->blue = UInt16(((colour >> 16) & 0xFF) * 257);
  };
  const win32::DWORD faceColour = win32::GetSysColor(win32::COLOR_BTNFACE);
  win32::DWORD grey = win32::GetSysColor(win32::COLOR_GRAYTEXT);
  if (grey == faceColour) {
    auto darker = [](win32::DWORD c, int shift) { return win32::DWORD(std::max(0, int((c >> shift) & 0xFF) - 64)) << shift; };
    grey = darker(faceColour, 0) | darker(faceColour, 8) | darker(faceColour, 16);
  }
  put(highlight, win32::GetSysColor(win32::COLOR_BTNHIGHLIGHT));
  put(face, faceColour);
  put(shadow, win32::GetSysColor(win32::COLOR_BTNSHADOW));
  put(buttonText, win32::GetSysColor(win32::COLOR_BTNTEXT));
  put(window, win32::GetSysColor(win32::COLOR_WINDOW));
  put(windowText, win32::GetSysColor(win32::COLOR_WINDOWTEXT));
  put(greyText, grey);
}

SInt16 SetResourceWindowDefinition(ResType type, SInt16 id, SInt16 value) {
  constexpr ResType kCommandoTemplate = 'DCmd', kWindowTemplate = 'WIND';
  if (type != kCommandoTemplate && type != kWindowTemplate) return 0;
  Handle h = GetResource(type, id);
  const Size at = type == kCommandoTemplate ? 0 : 8;
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < at + 2) return 0;
  HNoPurge(h);
  /* Loaded templates hold their numbers in the machine's order. */
  SInt16 before = 0;
  std::memcpy(&before, *h + at, sizeof before);
  std::memcpy(*h + at, &value, sizeof value);
  return before;
}

/* Exported under both names: the window utilities and the program's
   services each promise it. */
SInt16 SetTemplateProcID(ResType type, SInt16 id, SInt16 value) { return SetResourceWindowDefinition(type, id, value); }

SInt16 MapSpecialFontNumber(SInt16 font) {
  if (font == 0) return LMGetSysFontFam();
  if (font == 1) return LMGetApFontID();
  return font;
}

Boolean StartedForAutomation(void) { return ShellApp() != nullptr && ShellApp()->IsLaunchedByOle(); }

SInt32 SetAppUnsavedCloseFlag(SInt32 value) {
  return ShellApp() != nullptr ? ShellApp()->SetUnsavedCloseFlag(int(value)) : 0;
}

SInt16 AfterUpdateSweep(ObjectID) { return 0; }

/* Jobs are never spooled here (each page is written as it closes), so the
   printing layer's PrPicFile has nothing left to do. */
void PrintPictFile(THPrint record) { PrPicFile(record, nullptr, nullptr, nullptr, nullptr); }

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

/* The views ask it for the limits of the oldest platform. */
extern "C" SInt32 RunningPlatform(void) { return nbshell::Globals().platformKind; }

extern "C" Boolean AppRunsOnWin32s(void) { return RunningPlatform() == nbshell::kPlatformWin32s; }
