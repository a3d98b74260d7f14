/*
** The plot's hit map: 32 x 32 cells over a frame, set where marks were
** drawn, so that hit testing a plot of a million points looks at one bit.
** A coordinate's cell along an edge lo..hi is min(32, max(1, t + 1)) with
** t = FixMul(32.0, FixRatio(v - lo, hi - lo)) >> 16 (toward minus
** infinity). The map's 206 bytes are also its stored form, the frame in
** the little-endian order of every document record.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "plots.h"

namespace {

SInt16 Clamp16(SInt32 v) { return SInt16(std::clamp<SInt32>(v, INT16_MIN, INT16_MAX)); }

SInt16 CellOf(SInt16 v, SInt16 lo, SInt16 hi) {
  const Fixed ratio = FixRatio(Clamp16(SInt32(v) - lo), Clamp16(SInt32(hi) - lo));
  const SInt32 t = FixMul(Fixed(kHitMapCells) << 16, ratio) >> 16;
  return SInt16(std::min<SInt32>(kHitMapCells, std::max<SInt32>(1, t + 1)));
}

/* The cells of one edge's pixels, kept for the last edge asked: a pass
   marks the map once a row over the same frame, and the fixed-point
   division per coordinate was a good part of a row's cost. Pixels off the
   edge, and edges too long to keep, are worked out as they come. */
class EdgeCells {
 public:
  SInt16 Of(SInt16 v, SInt16 lo, SInt16 hi) {
    const SInt32 span = SInt32(hi) - lo;
    if (span <= 0 || span > kLongestKept || v < lo || v > hi) return CellOf(v, lo, hi);
    if (lo != lo_ || hi != hi_ || cells_.empty()) {
      cells_.resize(size_t(span) + 1);
      for (SInt32 i = 0; i <= span; ++i) cells_[size_t(i)] = UInt8(CellOf(SInt16(lo + i), lo, hi));
      lo_ = lo;
      hi_ = hi;
    }
    return cells_[size_t(v - lo)];
  }

 private:
  static constexpr SInt32 kLongestKept = 8192;
  SInt16 lo_ = 0, hi_ = 0;
  std::vector<UInt8> cells_;
};

EdgeCells gAcross;
EdgeCells gDown;

UInt32 ByteOf(SInt16 x, SInt16 y) { return kHitMapColumnBytes * UInt32(x) + UInt32(y >> 3); }

}  // namespace

extern "C" {

void HitMapClear(PlotHitMap* map, const Rect* frame) {
  std::memset(map->cells, 0, sizeof map->cells);
  map->frame = *frame;
}

void HitMapMarkRect(const Rect* rect, PlotHitMap* map) {
  const Rect& f = map->frame;
  HitMapMarkCells(map, gAcross.Of(rect->left, f.left, f.right), gDown.Of(rect->top, f.top, f.bottom),
                  gAcross.Of(rect->right, f.left, f.right), gDown.Of(rect->bottom, f.top, f.bottom));
}

SInt16 HitMapCellOf(SInt16 v, SInt16 lo, SInt16 hi) { return CellOf(v, lo, hi); }

void HitMapMarkCells(PlotHitMap* map, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom) {
  left = std::max<SInt16>(left, 1), top = std::max<SInt16>(top, 1);
  right = std::min(right, kHitMapCells), bottom = std::min(bottom, kHitMapCells);
  if (top > bottom) return;
  /* The bits of cells top..bottom, a byte of eight cells at a time. */
  UInt8 masks[kHitMapColumnBytes] = {};
  for (SInt16 b = SInt16(top >> 3); b <= SInt16(bottom >> 3); ++b) {
    const int first = std::max<int>(top, b * 8) - b * 8, last = std::min<int>(bottom, b * 8 + 7) - b * 8;
    masks[b] = UInt8((0xFFu << first) & (0xFFu >> (7 - last)));
  }
  for (SInt16 x = left; x <= right; ++x)
    for (SInt16 b = SInt16(top >> 3); b <= SInt16(bottom >> 3); ++b) map->cells[ByteOf(x, SInt16(b * 8))] |= masks[b];
}

Boolean HitMapTest(Point point, const PlotHitMap* map) {
  const Rect& f = map->frame;
  const SInt16 x = CellOf(point.h, f.left, f.right), y = CellOf(point.v, f.top, f.bottom);
  return (map->cells[ByteOf(x, y)] >> (y & 7)) & 1;
}

void HitMapToBytes(const PlotHitMap* map, UInt8 bytes[kHitMapSize]) {
  nble::PutI16(bytes, map->frame.top);
  nble::PutI16(bytes + 2, map->frame.left);
  nble::PutI16(bytes + 4, map->frame.bottom);
  nble::PutI16(bytes + 6, map->frame.right);
  std::memcpy(bytes + 8, map->cells, sizeof map->cells);
}

void HitMapFromBytes(const UInt8 bytes[kHitMapSize], PlotHitMap* map) {
  map->frame = Rect{nble::GetI16(bytes), nble::GetI16(bytes + 2), nble::GetI16(bytes + 4), nble::GetI16(bytes + 6)};
  std::memcpy(map->cells, bytes + 8, sizeof map->cells);
}

}  // extern "C"
