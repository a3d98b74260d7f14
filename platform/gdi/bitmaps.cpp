/*
** Bitmaps, memory DCs and bit transfers. A bitmap is an off-screen 32-bit
** world; a memory DC is a port DC whose port is the world of the bitmap
** selected into it, so every GDI drawing call works on it unchanged. Blits
** go through QuickDraw's CopyBits with the destination port current, so
** its clip and visible region bound the copy.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gdi/gdi_internal.h"

namespace nbgdi {

namespace {

using namespace win32;

int16_t Clamp16(LONG v) { return int16_t(std::max<LONG>(-32000, std::min<LONG>(32000, v))); }

GdiObject* NewBitmap(int width, int height) {
  Rect bounds = {0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) {
    SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GdiObject* o = new (std::nothrow) GdiObject{};
  if (o == nullptr) {
    DisposeGWorld(world);
    SetLastErrorCode(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->kind = ObjKind::kBitmap;
  o->world = world;
  return o;
}

/* A logical rectangle of a DC in device (port local) coordinates. */
Rect DeviceRect(HDC dc, int x, int y, int width, int height) {
  POINT a = ToDevice(dc->s, x, y);
  POINT b = ToDevice(dc->s, LONG(int64_t(x) + width), LONG(int64_t(y) + height));
  return {Clamp16(std::min(a.y, b.y)), Clamp16(std::min(a.x, b.x)), Clamp16(std::max(a.y, b.y)),
          Clamp16(std::max(a.x, b.x))};
}

bool Blits(HDC dc) {
  if (!ValidDC(dc)) return false;
  if (dc->port == nullptr || dc->recorder != nullptr) {
    SetLastErrorCode(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

}  // namespace

GdiObject* StockBitmap() {
  static GdiObject* stock = [] {
    GdiObject* o = NewBitmap(1, 1);
    if (o) o->stock = true;
    return o;
  }();
  return stock;
}

HGDIOBJ SelectBitmap(HDC dc, GdiObject* bitmap) {
  if (!dc->memory || bitmap->world == nullptr) {
    SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bitmap == dc->bitmap) return HandleOf(bitmap);
  /* One DC at a time: two drawing into the same pixels unawares is how
     pictures get torn. */
  if (!bitmap->stock && ObjectInUse(bitmap)) {
    SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* old = dc->bitmap;
  dc->bitmap = bitmap;
  dc->port = bitmap->world;
  return HandleOf(old);
}

void DisposeBitmap(GdiObject* bitmap) {
  if (bitmap->world != nullptr) {
    if (qd.thePort == bitmap->world) qd.thePort = nullptr;
    DisposeGWorld(bitmap->world);
  }
  delete bitmap;
}

}  // namespace nbgdi

namespace win32 {

HDC CreateCompatibleDC(HDC) {
  nbgdi::GdiObject* stock = nbgdi::StockBitmap();
  if (stock == nullptr) return nullptr;
  HDC dc = GdiCreatePortDC(stock->world);
  if (dc == nullptr) return nullptr;
  dc->memory = true;
  dc->bitmap = stock;
  return dc;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      int64_t(width) * height > kMaxBitmapPixels) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return nbgdi::HandleOf(nbgdi::NewBitmap(width, height));
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop) {
  if (!nbgdi::Blits(dst) || !nbgdi::Blits(src)) return 0;
  if (rop != SRCCOPY || width < 0 || height < 0 || srcWidth < 0 || srcHeight < 0) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (width == 0 || height == 0 || srcWidth == 0 || srcHeight == 0) return 1;
  Rect to = nbgdi::DeviceRect(dst, x, y, width, height);
  Rect from = nbgdi::DeviceRect(src, srcX, srcY, srcWidth, srcHeight);
  GrafPtr port = dst->port, saved = qd.thePort;
  RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
  /* srcCopy colours through the port's colours; a blit copies pixels as they are. */
  port->rgbFgColor = {0, 0, 0};
  port->rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
  qd.thePort = port;
  CopyBits(&src->port->portBits, &port->portBits, &from, &to, srcCopy, nullptr);
  qd.thePort = saved;
  port->rgbFgColor = fg;
  port->rgbBkColor = bg;
  return 1;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
  return StretchBlt(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage) {
  nbgdi::GdiObject* o = nbgdi::ObjectOf(bitmap);
  if (!nbgdi::ValidDC(dc)) return 0;
  if (o == nullptr || o->kind != nbgdi::ObjKind::kBitmap || o->world == nullptr || info == nullptr ||
      usage != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Rect& r = o->world->portRect;
  LONG width = r.right - r.left, height = r.bottom - r.top;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (bits == nullptr && h.biBitCount == 0) {
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth != width ||
      (h.biHeight != height && h.biHeight != -height)) {
    nbgdi::SetLastErrorCode(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t bytesPerPixel = h.biBitCount / 8u;
  size_t rowBytes = (size_t(width) * bytesPerPixel + 3) / 4 * 4;
  if (bits == nullptr) {
    h.biSizeImage = DWORD(rowBytes * size_t(height));
    return 1;
  }
  if (start >= UINT(height)) return 0;
  UINT count = std::min<UINT>(lines, UINT(height) - start);
  bool bottomUp = h.biHeight > 0;
  const BitMap& pixels = o->world->portBits;
  size_t pitch = size_t(pixels.rowBytes & kRowBytesMask);
  auto* out = static_cast<uint8_t*>(bits);
  for (UINT line = 0; line < count; ++line) {
    /* DIB scan line n is the n-th from the bottom in a bottom-up DIB. */
    UINT scan = start + line;
    size_t y = bottomUp ? size_t(height) - 1 - scan : scan;
    const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels.baseAddr) + y * pitch);
    uint8_t* to = out + size_t(line) * rowBytes;
    std::memset(to, 0, rowBytes);
    for (LONG x = 0; x < width; ++x) {
      uint32_t p = row[x];
      to[size_t(x) * bytesPerPixel] = uint8_t(p);
      to[size_t(x) * bytesPerPixel + 1] = uint8_t(p >> 8);
      to[size_t(x) * bytesPerPixel + 2] = uint8_t(p >> 16);
    }
  }
  return int(count);
}

}  // namespace win32
