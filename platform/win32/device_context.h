/*
** The framework's drawing objects as the shell's own windows use them: a
** device context (CDC) over a QuickDraw port, the memory context that holds
** a bitmap (CreateCompatibleDC + SelectObject), bitmaps (CBitmap) in 32-bit
** off-screen ports, and fonts (CFont) as the description the caller gave.
**
** Resolution: every context answers GetDeviceCaps(LOGPIXELSX/Y) = 96, the
** figure dialog layouts were designed at, while text metrics stay at 72
** points per inch. Tests change the answer with PlatformSetDeviceResolution.
**
** Bitmaps of the resource library are 'PICT' resources of its resource
** file with the bitmap's number, drawn into a bitmap of the picture's frame
** size; a missing one leaves the bitmap empty (GetSafeHandle nil), and a
** memory context holding no bitmap copies nothing.
**
** The constants that GDI code also knows (LOGPIXELSX, SRCCOPY) are members
** of CDC so that this header can sit beside the GDI calls' own.
*/
#ifndef NB_PLATFORM_WIN32_DEVICE_CONTEXT_H
#define NB_PLATFORM_WIN32_DEVICE_CONTEXT_H

#include <string>

#include "platform/modules/modules.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/win32_types.h"

namespace win32 {

/* The description GetBitmap answers (the Win32 BITMAP record's fields). */
struct BitmapInfo {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

class CBitmap {
 public:
  CBitmap() = default;
  ~CBitmap();
  CBitmap(const CBitmap&) = delete;
  CBitmap& operator=(const CBitmap&) = delete;

  /* Bitmap `id` of the framework's resource module. */
  BOOL LoadBitmap(UINT id);
  /* A white bitmap of the given size. */
  BOOL CreateBitmap(int width, int height);
  BOOL DeleteObject();
  /* Non-zero when a description was filled. */
  int GetBitmap(BitmapInfo* info) const;
  /* The off-screen port holding the pixels, nil when empty. */
  GWorldPtr GetSafeHandle() const { return port_; }

 private:
  GWorldPtr port_ = nullptr;
};

/* The creation parameters the framework keeps for a font. */
struct FontDescription {
  LONG lfHeight;
  LONG lfWeight;
  BOOL lfItalic;
  std::string lfFaceName;
};

class CFont {
 public:
  /* The parameters the shell sets; the others of the framework's call are
     accepted and have no effect on this desktop. */
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
  BOOL DeleteObject();
  BOOL IsCreated() const { return created_ ? 1 : 0; }
  const FontDescription& Description() const { return description_; }
  /* The value WM_SETFONT carries. */
  WPARAM AsParam() const { return reinterpret_cast<WPARAM>(this); }

 private:
  bool created_ = false;
  FontDescription description_ = {0, 0, 0, {}};
};

class CDC {
 public:
  static constexpr int LOGPIXELSX = 88;
  static constexpr int LOGPIXELSY = 90;
  static constexpr DWORD SRCCOPY = 0x00CC0020;

  CDC() = default;
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  /* A memory context; it draws into the bitmap selected into it. */
  BOOL CreateCompatibleDC(CDC* reference);
  BOOL DeleteDC();
  /* Puts `bitmap` in the memory context and answers the one it held. */
  CBitmap* SelectObject(CBitmap* bitmap);
  int GetDeviceCaps(int index) const;
  /* Copies from `source`'s pixels at (sx, sy); only SRCCOPY is used. */
  BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sWidth, int sHeight,
                  DWORD rop);
  /* The port drawn into: the selected bitmap's, or the attached port. */
  GrafPtr Port() const;
  void AttachPort(GrafPtr port) { port_ = port; }

 private:
  bool memory_ = false;
  GrafPtr port_ = nullptr;
  CBitmap* selected_ = nullptr;
};

/* The context of a window's whole area: the current QuickDraw port, which
   the display keeps as the frame's (the window itself draws nothing). */
class CWindowDC : public CDC {
 public:
  explicit CWindowDC(HWND window);
  HWND Window() const { return window_; }

 private:
  HWND window_;
};

}  // namespace win32

/* Tests: the logical pixels per inch every context reports (96 by default;
   values outside 1-9600 are refused and answer false). */
bool PlatformSetDeviceResolution(int horizontal, int vertical);

#endif
