/*
** The porting layer's Windows-picture form: a picture handle that holds a
** 10-byte picture header (size word and frame, kept native like every
** in-memory picture header) followed by a packed device-independent bitmap
** (BITMAPINFOHEADER, colour table, pixel rows). The clipboard makes these
** from Windows bitmaps and marks them with HSetCBit; DrawPicture then plays
** the bitmap scaled into its destination instead of reading opcodes.
**
** The mark is bit 4 of the handle's state byte, one of the bits the Memory
** Manager leaves spare. It lives and dies with the handle, so no table has
** to be kept in step with DisposeHandle, and GetHandleSize stays the exact
** byte count. A copy of the handle's bytes is an ordinary (unmarked) handle.
**
** Only uncompressed bitmaps of 1, 4, 8, 24 or 32 bits a pixel are read;
** every size the header states is checked against the bytes the handle
** holds before a pixel is touched, and a bitmap that fails draws nothing and
** sets QDError to pictureDataErr. A pixel index past the colour table reads
** as black. The bitmap is sampled (nearest pixel, as CopyBits scales) only
** where it can land in the port, and that image goes through the port's
** bits bottleneck, so a picture being recorded records it too.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

constexpr Size kWinPictHeaderBytes = 10;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kUncompressed = 0; /* BI_RGB */
constexpr int32_t kMaxSide = 32767;   /* a picture frame is i16 coordinates */
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kOpaque = 0xFF000000u;

uint32_t LE32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

/* A bitmap whose every stated size fits the bytes it came in. */
struct Dib {
  int32_t width = 0;
  int32_t height = 0;   /* rows, always positive */
  bool topDown = false; /* a negative stated height */
  int bitCount = 0;
  std::vector<uint32_t> colours; /* 0xFFRRGGBB */
  const uint8_t* rows = nullptr;
  size_t stride = 0;

  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* row = rows + stride * size_t(topDown ? y : height - 1 - y);
    switch (bitCount) {
      case 32:
      case 24: {
        const uint8_t* p = row + size_t(x) * size_t(bitCount / 8);
        return kOpaque | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      default: {
        /* Indexed: the leftmost pixel sits in the byte's high bits. */
        size_t bit = size_t(x) * size_t(bitCount);
        unsigned shift = unsigned(8 - bitCount - int(bit % 8));
        unsigned index = (row[bit / 8] >> shift) & ((1u << bitCount) - 1);
        return index < colours.size() ? colours[index] : kBlack;
      }
    }
  }
};

bool ParseDib(const uint8_t* p, size_t n, Dib* out) {
  if (n < kInfoHeaderBytes) return false;
  uint32_t headerBytes = LE32(p);
  int32_t width = int32_t(LE32(p + 4));
  int32_t height = int32_t(LE32(p + 8));
  uint16_t planes = LE16(p + 12);
  uint16_t bitCount = LE16(p + 14);
  uint32_t compression = LE32(p + 16);
  uint32_t coloursUsed = LE32(p + 32);
  /* Longer headers (the later BITMAPINFOHEADER versions) keep these fields
     and put the colour table after themselves. */
  if (headerBytes < kInfoHeaderBytes || headerBytes > n) return false;
  if (planes != 1 || compression != kUncompressed) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return false;
  if (width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
    return false;
  uint64_t tableCount = coloursUsed;
  if (bitCount <= 8) {
    uint64_t full = uint64_t(1) << bitCount;
    if (tableCount == 0) tableCount = full;
    if (tableCount > full) return false;
  }
  out->width = width;
  out->topDown = height < 0;
  out->height = height < 0 ? -height : height;
  out->bitCount = bitCount;
  out->stride = (size_t(width) * bitCount + 31) / 32 * 4;
  /* Every term is bounded (header by n, the count by 2^32, rows by the
     side limits), so the sum cannot wrap in 64 bits. */
  uint64_t tableAt = headerBytes;
  uint64_t rowsAt = tableAt + tableCount * 4;
  uint64_t end = rowsAt + uint64_t(out->stride) * uint64_t(out->height);
  if (end > n) return false;
  if (bitCount <= 8) {
    out->colours.resize(size_t(tableCount));
    for (size_t i = 0; i < out->colours.size(); ++i) {
      const uint8_t* q = p + tableAt + 4 * i; /* blue, green, red, reserved */
      out->colours[i] = kOpaque | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
    }
  }
  out->rows = p + rowsAt;
  return true;
}

}  // namespace

bool IsDibPicture(PicHandle pic) {
  if (pic == nullptr) return false;
  OSErr saved = MemError();
  bool marked = (HGetState(Handle(pic)) & (1 << kHandleDibPictureBit)) != 0;
  LMSetMemErr(saved); /* asking is not a Memory Manager call the caller made */
  return marked;
}

void DrawDibPicture(PicHandle pic, const Rect& dst) {
  GrafPtr port = qd.thePort;
  Size bytes = GetHandleSize(Handle(pic));
  Dib dib;
  if (bytes < kWinPictHeaderBytes ||
      !ParseDib(reinterpret_cast<const uint8_t*>(*pic) + kWinPictHeaderBytes,
                size_t(bytes - kWinPictHeaderBytes), &dib)) {
    SetQDError(pictureDataErr);
    return;
  }
  SetQDError(noErr);
  int32_t dstW = dst.right - dst.left, dstH = dst.bottom - dst.top;
  if (dstW <= 0 || dstH <= 0) return;
  /* Only the part that can reach the port's pixels is sampled, so what is
     held is bounded by the port, never by what the bitmap claims. */
  Rect area;
  if (!SectRect(&dst, &port->portBits.bounds, &area) ||
      !SectRect(&area, &(*port->visRgn)->rgnBBox, &area) ||
      !SectRect(&area, &(*port->clipRgn)->rgnBBox, &area))
    return;
  constexpr int32_t kMaxRowPixels = kRowBytesMask / 4;
  area.right = int16_t(std::min<int32_t>(area.right, area.left + kMaxRowPixels));
  int32_t w = area.right - area.left, h = area.bottom - area.top;
  std::vector<uint32_t> image(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    int32_t sy = int32_t(int64_t(area.top + y - dst.top) * dib.height / dstH);
    uint32_t* out = image.data() + size_t(y) * size_t(w);
    for (int32_t x = 0; x < w; ++x) {
      int32_t sx = int32_t(int64_t(area.left + x - dst.left) * dib.width / dstW);
      out[x] = dib.Pixel(sx, sy);
    }
  }
  BitMap src;
  src.baseAddr = reinterpret_cast<Ptr>(image.data());
  src.rowBytes = int16_t(kPortBitsFlag | (w * 4));
  src.bounds = Rect{0, 0, int16_t(h), int16_t(w)};
  CopyBits(&src, &port->portBits, &src.bounds, &area, srcCopy, nullptr);
}

}  // namespace nbqd

extern "C" {

void HSetCBit(Handle h) {
  SInt8 state = HGetState(h);
  if (MemError() != noErr) return;
  HSetState(h, SInt8(state | (1 << kHandleDibPictureBit)));
}

}  // extern "C"
