/*
** The program's pictures drawn for the desktop's clipboard (see
** desktop_picture.h).
**
** A scrap picture's frame comes from the version 2 header opcode that
** every recorded picture starts with: the size and frame in front of the
** opcodes do not travel with it. A metafile's frame is in hundredths of a
** millimetre, made from the screen's pixels by the device's size; it goes
** back the same way. Either is drawn by the program's own QuickDraw (a
** metafile played through its GDI onto a port) at the screen's size, as
** the view shows it, on white: the view's items are drawn for white paper (tables and text boxes
** erase their own ground to white), so a transparent ground would show
** some items on their white and others on whatever the other program puts
** behind them.
*/
#include "platform/display/desktop_picture.h"

#include <png.h>

#include <cmath>
#include <cstring>

#include "platform/big_endian.h"
#include "platform/gdi/gdi.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/picture_format.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/win32/system_calls.h"

namespace nbdisplay {
namespace {

/* Offsets into the scrap's picture: the version opcode and its word, then
   the header opcode and its 24 bytes. */
constexpr size_t kVersionAt = 0;
constexpr size_t kHeaderOpAt = 4;
constexpr size_t kHeaderAt = 6;
constexpr size_t kHeaderBytes = 24;
/* In the header: a version 2 picture's frame as Fixed left, top, right,
   bottom after a long -1; an extended one's source rectangle (top, left,
   bottom, right) after its version, reserved word and resolutions. */
constexpr size_t kFixedFrameAt = 4;
constexpr size_t kSourceRectAt = 12;

bool FrameOf(const std::vector<UInt8>& bytes, Rect* frame) {
  using namespace nbqd::pict;
  if (bytes.size() < kHeaderAt + kHeaderBytes) return false;
  const UInt8* p = bytes.data();
  if (nbbe::GetU16(p + kVersionAt) != kOpVersion || nbbe::GetU16(p + kVersionAt + 2) != kVersion2Word ||
      nbbe::GetU16(p + kHeaderOpAt) != kOpHeader)
    return false;
  const UInt8* header = p + kHeaderAt;
  const int16_t version = int16_t(nbbe::GetU16(header));
  if (version == kExtendedVersion2) {
    const UInt8* r = header + kSourceRectAt;
    *frame = Rect{int16_t(nbbe::GetU16(r)), int16_t(nbbe::GetU16(r + 2)), int16_t(nbbe::GetU16(r + 4)),
                  int16_t(nbbe::GetU16(r + 6))};
    return true;
  }
  if (version == kVersion2) {
    const UInt8* f = header + kFixedFrameAt;
    auto whole = [](const UInt8* fixed) { return int16_t(int32_t(nbbe::GetU32(fixed)) >> 16); };
    *frame = Rect{whole(f + 4), whole(f), whole(f + 12), whole(f + 8)};
    return true;
  }
  return false;
}

bool Drawable(int width, int height) {
  return width > 0 && height > 0 && int64_t(width) * height <= kMostDesktopPixels;
}

/* What `draw` puts into a white port of the size, as a raster; empty when
   no port can be had. */
template <typename Draw>
Raster DrawnOnWhite(int width, int height, Draw draw) {
  Raster out;
  const Rect bounds{0, 0, int16_t(height), int16_t(width)};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || world == nullptr) return out;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(world);
  draw(world, bounds);
  SetPort(saved);
  const size_t pitch = size_t(world->portBits.rowBytes & kRowBytesMask) / 4;
  const auto* drawn = reinterpret_cast<const uint32_t*>(world->portBits.baseAddr);
  out.width = width;
  out.height = height;
  out.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out.pixels[size_t(y) * size_t(width) + size_t(x)] = drawn[size_t(y) * pitch + size_t(x)] & 0x00FFFFFFu;
  DisposeGWorld(world);
  return out;
}

/* Hundredths of a millimetre to pixels at the screen device's resolution
   (its pixels across its size), the inverse of how the program wrote them. */
int PixelsOf(int32_t himetric, int resolution, int millimetres) {
  return int(std::lround(double(himetric) * resolution / (millimetres * 100.0)));
}

}  // namespace

Raster RasterOfEnhancedMetafile(const std::vector<UInt8>& bits) {
  Raster out;
  if (bits.empty()) return out;
  win32::HENHMETAFILE emf = win32::SetEnhMetaFileBits(win32::UINT(bits.size()), bits.data());
  if (emf == nullptr) return out;
  win32::ENHMETAHEADER header{};
  if (win32::GetEnhMetaFileHeader(emf, sizeof header, &header) >= win32::UINT(sizeof header)) {
    const win32::RECTL& f = header.rclFrame;
    const int width = PixelsOf(f.right - f.left, win32::GetDeviceCaps(nullptr, win32::HORZRES),
                               win32::GetDeviceCaps(nullptr, win32::HORZSIZE));
    const int height = PixelsOf(f.bottom - f.top, win32::GetDeviceCaps(nullptr, win32::VERTRES),
                                win32::GetDeviceCaps(nullptr, win32::VERTSIZE));
    if (Drawable(width, height)) {
      out = DrawnOnWhite(width, height, [&](GrafPtr port, const Rect&) {
        win32::HDC dc = win32::GdiCreatePortDC(port);
        if (dc == nullptr) return;
        const win32::RECT target{0, 0, width, height};
        win32::PlayEnhMetaFile(dc, emf, &target);
        win32::DeleteDC(dc);
      });
    }
  }
  win32::DeleteEnhMetaFile(emf);
  return out;
}

Raster RasterOfScrapPicture(const std::vector<UInt8>& bytes) {
  Raster out;
  Rect frame;
  if (!FrameOf(bytes, &frame)) return out;
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  if (!Drawable(width, height)) return out;
  const size_t whole = bytes.size() + size_t(nbqd::pict::kPicHeaderBytes);
  Handle h = NewHandle(Size(whole));
  if (h == nullptr) return out;
  /* A picture handle's size and frame are native; the opcodes stay as
     stored. */
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (*pic)->picSize = int16_t(UInt16(whole & 0xFFFF));
  (*pic)->picFrame = frame;
  std::memcpy(*h + nbqd::pict::kPicHeaderBytes, bytes.data(), bytes.size());
  out = DrawnOnWhite(width, height, [&](GrafPtr, const Rect& bounds) { DrawPicture(pic, &bounds); });
  DisposeHandle(h);
  return out;
}

std::vector<UInt8> EncodePng(const Raster& raster) {
  std::vector<UInt8> png;
  if (raster.width <= 0 || raster.height <= 0 ||
      raster.pixels.size() != size_t(raster.width) * size_t(raster.height))
    return png;
  std::vector<UInt8> rgb(raster.pixels.size() * 3);
  for (size_t i = 0; i < raster.pixels.size(); ++i) {
    rgb[3 * i] = UInt8(raster.pixels[i] >> 16);
    rgb[3 * i + 1] = UInt8(raster.pixels[i] >> 8);
    rgb[3 * i + 2] = UInt8(raster.pixels[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(raster.width);
  image.height = png_uint_32(raster.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), raster.width * 3, nullptr) != 0 &&
      size > 0) {
    png.resize(size);
    if (png_image_write_to_memory(&image, png.data(), &size, 0, rgb.data(), raster.width * 3, nullptr) != 0)
      png.resize(size);
    else
      png.clear();
  }
  png_image_free(&image);
  return png;
}

}  // namespace nbdisplay
