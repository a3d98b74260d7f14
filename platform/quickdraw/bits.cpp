/*
** Bit transfer: CopyBits from 1-bit bitmaps, indexed pixel maps, 32-bit
** pixel maps and port buffers into a port or another 32-bit image, and
** ScrollRect within a port.
**
** Scaling is nearest-pixel from the source rectangle to the destination
** rectangle. A 1-bit source is coloured with the port's foreground (set
** bits) and background (clear bits). A colour source is combined bitwise
** with black as ink, the way 1-bit images combine: srcOr keeps the darker
** channel, srcBic the lighter, srcXor inverts where the source is dark;
** transparent copies every source pixel that differs from the background.
** Source pixels outside the source's bounds are never read, and a transfer
** within one buffer reads a snapshot so it may overlap itself.
*/
#include <algorithm>
#include <vector>

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

QDScrollHookProc gScrollHook = nullptr;

// Colour sits in the low 24 bits of a pixel; the top byte is left out of comparisons and
// inversions, and written as 0xFF.
constexpr uint32_t kRgbMask = 0x00FFFFFFu;
constexpr uint32_t kOpaque = 0xFF000000u;

enum class SourceKind { kOneBit, kIndexed, kDirect };

/* A source image read pixel by pixel, with every access bounds-checked. */
struct Source {
  SourceKind kind = SourceKind::kOneBit;
  const uint8_t* base = nullptr;
  int32_t rowBytes = 0;
  int32_t depth = 1;
  Rect bounds = {0, 0, 0, 0};
  // Holds one entry for each value a pixel of this depth can have, so an index masked to the depth
  // always falls inside it.
  std::vector<uint32_t> table;    /* indexed colours */
  std::vector<uint32_t> snapshot; /* direct pixels when copying in place */

  // Chooses how pixels are read from the flag bits in rowBytes: none means a plain bitmap,
  // kPortBitsFlag a port buffer of 32-bit pixels, and anything else a PixMap whose pixelSize
  // decides. At relies on the fields set here, so it may be called only after this answers true.
  bool Open(const BitMap* bm) {
    if (bm == nullptr || bm->baseAddr == nullptr) return false;
    base = reinterpret_cast<const uint8_t*>(bm->baseAddr);
    bounds = bm->bounds;
    rowBytes = bm->rowBytes & kRowBytesMask;
    int16_t flags = int16_t(bm->rowBytes & kPortBitsFlag);
    if (flags == 0) {
      kind = SourceKind::kOneBit;
      return true;
    }
    if (flags == kPortBitsFlag) {
      kind = SourceKind::kDirect;
      depth = 32;
      return true;
    }
    const PixMap* pm = reinterpret_cast<const PixMap*>(bm);
    depth = pm->pixelSize;
    if (depth == 32) {
      kind = SourceKind::kDirect;
      return true;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
    kind = SourceKind::kIndexed;
    // Indexes the colour table does not cover stay opaque black.
    table.assign(size_t(1) << depth, kOpaque);
    if (pm->pmTable && *pm->pmTable) {
      const ColorTable* ct = *pm->pmTable;
      Size bytes = GetHandleSize(Handle(pm->pmTable));
      int32_t room = int32_t((bytes - Size(offsetof(ColorTable, ctTable))) / Size(sizeof(ColorSpec)));
      // ctSize is the entry count less one. The loop is also held to the entries that fit in the
      // handle and to the pixel depth: a 4-bit map with ctSize 255 loads at most 16.
      int32_t n = std::min<int32_t>({ct->ctSize + 1, room, int32_t(table.size())});
      const ColorSpec* entries = ct->ctTable;
      for (int32_t i = 0; i < n; ++i) table[size_t(i)] = PixelOf(entries[i].rgb);
    }
    return true;
  }

  bool Inside(int32_t x, int32_t y) const {
    return x >= bounds.left && x < bounds.right && y >= bounds.top && y < bounds.bottom;
  }

  // Packs the rows without their padding, so At steps through the snapshot by the width of bounds
  // and not by rowBytes.
  void Snapshot() {
    int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    snapshot.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
      std::copy_n(reinterpret_cast<const uint32_t*>(base + size_t(y) * size_t(rowBytes)), w,
                  snapshot.begin() + long(y) * w);
  }

  /* A 1-bit source answers 1 for ink; others answer the pixel. */
  uint32_t At(int32_t x, int32_t y) const {
    // Makes the coordinates relative to the image's corner. There is no range check here: callers
    // must have asked Inside first.
    int32_t bx = x - bounds.left, by = y - bounds.top;
    const uint8_t* row = base + size_t(by) * size_t(rowBytes);
    switch (kind) {
      // The leftmost pixel is the high bit of its byte: bx 10 reads bit 5 of row[1].
      case SourceKind::kOneBit: return (row[bx >> 3] >> (7 - (bx & 7))) & 1;
      case SourceKind::kIndexed: {
        int32_t bit = bx * depth;
        // Pixels are packed from the high bits down. At depth 4, bx 3 starts at bit 12, so row[1]
        // is shifted by 8 - 4 - 4 = 0 and masked with 15, giving the low half of the byte.
        uint32_t index = (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
        return table[index];
      }
      case SourceKind::kDirect:
        if (!snapshot.empty())
          return snapshot[size_t(by) * size_t(bounds.right - bounds.left) + size_t(bx)];
        return reinterpret_cast<const uint32_t*>(row)[bx];
    }
    return 0;
  }
};

// Works on all three channels at once, with 0 as full ink. Under srcOr a white source leaves d
// alone and a black one makes it black; under srcXor a black source flips all 24 colour bits and a
// white one flips none.
uint32_t CombineInk(uint32_t d, uint32_t s, int mode, uint32_t bg) {
  switch (mode & 7) {
    case srcCopy: d = s; break;
    case notSrcCopy: d = ~s; break;
    case srcOr: d &= s; break;
    case notSrcOr: d &= ~s; break;
    case srcXor: d ^= ~s & kRgbMask; break;
    case notSrcXor: d ^= s & kRgbMask; break;
    case srcBic: d |= ~s; break;
    case notSrcBic: d |= s; break;
  }
  (void)bg;
  // The inverted forms also flip the top byte, so it is masked off and set to opaque again.
  return kOpaque | (d & kRgbMask);
}

// Bit 2 of the mode swaps ink and paper, which gives the "not" modes; the low two bits then choose
// copy, or, xor or bic. Xor inverts what is already there and uses neither port colour.
uint32_t CombineBit(uint32_t d, bool on, int mode, uint32_t fg, uint32_t bg) {
  if (mode & 4) on = !on;
  switch (mode & 3) {
    case 0: return on ? fg : bg;
    case 1: return on ? fg : d;
    case 2: return on ? (d ^ kRgbMask) : d;
    case 3: return on ? bg : d;
  }
  return d;
}

/* Transfers into a 32-bit image whose pixel (0, 0) is the local point
   `origin`, over the pixels of `area` (already clipped to the image). */
void Transfer(const BitMap* srcBits, const Rect& srcRect, uint32_t* dst, int32_t pitch,
              Point origin, const Rect& dstRect, const SpanSet& area, int16_t mode, uint32_t fg,
              uint32_t bg) {
  Source src;
  if (!src.Open(srcBits)) {
    SetQDError(paramErr);
    return;
  }
  // Writing in place would change pixels that are still to be read, so a direct source starting at
  // the destination's address is copied first.
  if (src.kind == SourceKind::kDirect && src.base == reinterpret_cast<const uint8_t*>(dst))
    src.Snapshot();
  int32_t sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  int32_t dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  // An empty or inverted rectangle draws nothing; leaving here also keeps zero out of the
  // divisions by dw and dh below.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  const std::vector<int32_t>& v = area.v;
  // Each band is stored as top, bottom, a count, then that many left and right edges. A band {10,
  // 20, 2, 5, 9} covers rows 10 to 19 and columns 5 to 8, and the next one starts 5 values later.
  for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
    for (int32_t y = v[i]; y < v[i + 1]; ++y) {
      // Maps a destination row back to a source row, in 64 bits so the product cannot overflow.
      // With sh 2 and dh 4, rows 0, 1, 2, 3 read source rows 0, 0, 1, 1. Columns work the same
      // way.
      int32_t sy = srcRect.top + int32_t(int64_t(y - dstRect.top) * sh / dh);
      uint32_t* row = dst + size_t(y - origin.v) * size_t(pitch);
      for (int32_t k = 0; k < v[i + 2]; k += 2) {
        for (int32_t x = v[i + 3 + size_t(k)]; x < v[i + 4 + size_t(k)]; ++x) {
          int32_t sx = srcRect.left + int32_t(int64_t(x - dstRect.left) * sw / dw);
          // Where the source rectangle reaches past the image, the destination keeps its pixel.
          if (!src.Inside(sx, sy)) continue;
          uint32_t s = src.At(sx, sy);
          uint32_t& d = row[x - origin.h];
          if (src.kind == SourceKind::kOneBit) {
            d = mode == transparent ? (s ? fg : d) : CombineBit(d, s != 0, mode, fg, bg);
          } else if (mode == transparent) {
            // Compared without the top byte, so a source pixel whose unused byte is not 0xFF can
            // still match the background.
            if ((s & kRgbMask) != (bg & kRgbMask)) d = kOpaque | (s & kRgbMask);
          } else {
            d = CombineInk(d, s, mode, bg);
          }
        }
      }
    }
  }
}

void DrawBitsInPort(GrafPtr port, const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect,
                    int16_t mode, RgnHandle maskRgn) {
  int32_t width, height, pitch;
  uint32_t* pixels = PortPixels(port, &width, &height, &pitch);
  if (pixels == nullptr) return;
  // The port's clip and the destination rectangle bound every write, and the mask can only narrow
  // that area further. Transfer itself does not check destination coordinates.
  SpanSet area = CombineSpans(PortClip(port), RectSpans(*dstRect), SetOp::kSect);
  if (maskRgn) area = CombineSpans(area, LoadRgn(maskRgn), SetOp::kSect);
  // A Point lists v before h, hence top first.
  Point origin = {port->portBits.bounds.top, port->portBits.bounds.left};
  Transfer(srcBits, *srcRect, pixels, pitch, origin, *dstRect, area, mode,
           PixelOf(port->rgbFgColor), PixelOf(port->rgbBkColor));
}

}  // namespace

}  // namespace nbqd

using namespace nbqd;

extern "C" {

void StdBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, int16_t mode,
             RgnHandle maskRgn) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || srcBits == nullptr || srcRect == nullptr || dstRect == nullptr) return;
  // Recording comes before the pen visibility test, so a picture receives the transfer even while
  // the pen is hidden.
  if (PicRecording(port)) PicRecordBits(port, srcBits, srcRect, dstRect, mode, maskRgn);
  if (port->pnVis < 0) return;
  DrawBitsInPort(port, srcBits, srcRect, dstRect, mode, maskRgn);
}

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* dstRect, int16_t mode, RgnHandle maskRgn) {
  if (srcBits == nullptr || dstBits == nullptr || srcRect == nullptr || dstRect == nullptr) return;
  SetQDError(noErr);
  PlatformNoteScreenChange();
  GrafPtr port = qd.thePort;
  // Matched by address, not by contents: only the current port's own portBits goes through its
  // bitsProc, and with it picture recording and the port's clip. A copy of that bitmap takes the
  // path below.
  if (port && dstBits == &port->portBits) {
    QDProcs* procs = PortProcs(port);
    (procs->bitsProc ? procs->bitsProc : StdBits)(srcBits, srcRect, dstRect, mode, maskRgn);
    return;
  }
  /* Into an image that is not the current port: only 32-bit images, clipped
     to their bounds and the mask. */
  int16_t flags = int16_t(dstBits->rowBytes & kPortBitsFlag);
  bool direct = flags == kPortBitsFlag ||
                (flags == kPixMapFlag && reinterpret_cast<const PixMap*>(dstBits)->pixelSize == 32);
  if (!direct || dstBits->baseAddr == nullptr) {
    SetQDError(paramErr);
    return;
  }
  SpanSet area = CombineSpans(RectSpans(dstBits->bounds), RectSpans(*dstRect), SetOp::kSect);
  if (maskRgn) area = CombineSpans(area, LoadRgn(maskRgn), SetOp::kSect);
  // With no current port, a 1-bit source is drawn black on white.
  uint32_t fg = 0xFF000000u, bg = 0xFFFFFFFFu;
  if (port) {
    fg = PixelOf(port->rgbFgColor);
    bg = PixelOf(port->rgbBkColor);
  }
  Point origin = {dstBits->bounds.top, dstBits->bounds.left};
  // Transfer counts its pitch in pixels, so the row length in bytes is divided by 4: 512 bytes
  // give 128.
  Transfer(srcBits, *srcRect, reinterpret_cast<uint32_t*>(dstBits->baseAddr),
           (dstBits->rowBytes & kRowBytesMask) / 4, origin, *dstRect, area, mode, fg, bg);
}

void PlotIcon(const Rect* theRect, Handle theIcon) {
  constexpr int16_t kIconSide = 32;
  // 32 rows of 4 bytes, 128 in all; a shorter handle is not drawn.
  constexpr Size kIconBytes = kIconSide * kIconSide / 8;
  GrafPtr port = qd.thePort;
  if (port == nullptr || theRect == nullptr || theIcon == nullptr || *theIcon == nullptr ||
      GetHandleSize(theIcon) < kIconBytes)
    return;
  BitMap icon = {*theIcon, kIconSide / 8, {0, 0, kIconSide, kIconSide}};
  // Passing the port's own portBits makes the icon go through bitsProc, scaled to theRect.
  CopyBits(&icon, &port->portBits, &icon.bounds, theRect, srcCopy, nullptr);
}

void ScrollRect(const Rect* r, int16_t dh, int16_t dv, RgnHandle updateRgn) {
  GrafPtr port = qd.thePort;
  int32_t width, height, pitch;
  uint32_t* pixels = port ? PortPixels(port, &width, &height, &pitch) : nullptr;
  if (pixels == nullptr || r == nullptr) {
    // Nothing moved, so the caller gets an empty region instead of whatever it held before.
    if (updateRgn) SetEmptyRgn(updateRgn);
    return;
  }
  SpanSet area = CombineSpans(PortClip(port), RectSpans(*r), SetOp::kSect);
  SpanSet moved = area;
  moved.Offset(dh, dv);
  // Only pixels whose source also lies in the visible area are moved; the rest of the area is
  // uncovered. Scrolling columns 0 to 100 by dh 10 fills 10 to 100 and uncovers 0 to 10.
  SpanSet receiving = CombineSpans(area, moved, SetOp::kSect);
  SpanSet uncovered = CombineSpans(area, moved, SetOp::kDiff);
  Rect box = area.Bounds();
  if (!area.Empty()) {
    /* Read everything from a snapshot of the area so the move may overlap. */
    int32_t ox = port->portBits.bounds.left, oy = port->portBits.bounds.top;
    int32_t bw = box.right - box.left, bh = box.bottom - box.top;
    std::vector<uint32_t> copy(size_t(bw) * size_t(bh));
    for (int32_t y = 0; y < bh; ++y)
      std::copy_n(pixels + size_t(box.top + y - oy) * size_t(pitch) + (box.left - ox), bw,
                  copy.begin() + long(y) * bw);
    const std::vector<int32_t>& v = receiving.v;
    for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
      for (int32_t y = v[i]; y < v[i + 1]; ++y) {
        uint32_t* row = pixels + size_t(y - oy) * size_t(pitch);
        // The pixel landing on row y came from y - dv, and columns go back by dh likewise. Since
        // receiving lies inside the moved area, both stay within the snapshot's box.
        const uint32_t* from = copy.data() + size_t(y - dv - box.top) * size_t(bw);
        for (int32_t k = 0; k < v[i + 2]; k += 2)
          for (int32_t x = v[i + 3 + size_t(k)]; x < v[i + 4 + size_t(k)]; ++x)
            row[x - ox] = from[x - dh - box.left];
      }
    }
    // Erased only after the move, with the port's background pattern, as these pixels still show
    // the old image.
    PaintSpans(port, uncovered, port->bkPat, patCopy);
  }
  if (updateRgn) StoreRgn(uncovered, updateRgn);
  if (gScrollHook && !uncovered.Empty()) {
    // The hook needs a region even when the caller passed none, so a temporary one is made. It is
    // disposed of right after the call, so a hook must not keep the handle.
    RgnHandle reported = updateRgn ? updateRgn : NewRgn();
    if (reported && (reported == updateRgn || StoreRgn(uncovered, reported)))
      gScrollHook(port, reported);
    if (reported != updateRgn) DisposeRgn(reported);
  }
}

// One hook at a time: a new one replaces the last, and nil turns reporting off.
void QDSetScrollHook(QDScrollHookProc hook) { gScrollHook = hook; }

}  // extern "C"
