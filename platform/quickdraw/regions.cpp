/*
** Regions: arbitrary pixel sets kept as bands of spans (see qd_internal.h),
** their algebra, point and rectangle tests, and the recording of outlines
** between OpenRgn and CloseRgn.
**
** Every operation reads its sources completely before it writes the
** destination, so the destination may be one of the sources. A region whose
** handle cannot grow is left empty with QDError memFull, never half-written.
** Recorded outlines are filled by the even-odd rule: lines, frames and
** polygons contribute their edges, ovals and round rectangles their pixel
** sets, and every contribution toggles the pixels it covers.
*/
#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/big_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

constexpr int32_t kRgnHeaderBytes = 10;
constexpr int32_t kPictRgnEnd = 0x7FFF;

int16_t ClampCoord(int32_t x) {
  return int16_t(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
}

/* Offsets of each band's first word, for random access during sweeps. */
std::vector<size_t> BandStarts(const SpanSet& s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.v.size(); i += 3 + size_t(s.v[i + 2])) starts.push_back(i);
  return starts;
}

bool OpKeeps(SetOp op, bool inA, bool inB) {
  switch (op) {
    case SetOp::kSect: return inA && inB;
    case SetOp::kUnion: return inA || inB;
    case SetOp::kDiff: return inA && !inB;
    case SetOp::kXor: return inA != inB;
  }
  return false;
}

/* Boundaries of op(a, b) on one row from the boundaries of a and b. */
void CombineRow(const int32_t* a, int32_t na, const int32_t* b, int32_t nb, SetOp op,
                std::vector<int32_t>* out) {
  out->clear();
  int32_t ia = 0, ib = 0;
  bool inA = false, inB = false, inOut = false;
  while (ia < na || ib < nb) {
    int32_t x = INT32_MAX;
    if (ia < na) x = a[ia];
    if (ib < nb) x = std::min(x, b[ib]);
    while (ia < na && a[ia] == x) {
      inA = !inA;
      ++ia;
    }
    while (ib < nb && b[ib] == x) {
      inB = !inB;
      ++ib;
    }
    bool now = OpKeeps(op, inA, inB);
    if (now != inOut) {
      out->push_back(x);
      inOut = now;
    }
  }
}

}  // namespace

void SpanSet::AddBand(int32_t top, int32_t bottom, const int32_t* xs, int32_t count) {
  if (count <= 0 || bottom <= top) return;
  if (!v.empty()) {
    if (lastBand + 2 >= v.size() || lastBand + 3 + size_t(v[lastBand + 2]) != v.size())
      lastBand = BandStarts(*this).back();
    size_t last = lastBand;
    bool touching = v[last + 1] == top;
    if (touching && v[last + 2] == count && std::equal(xs, xs + count, v.begin() + long(last) + 3)) {
      v[last + 1] = bottom;
      return;
    }
  }
  lastBand = v.size();
  v.push_back(top);
  v.push_back(bottom);
  v.push_back(count);
  v.insert(v.end(), xs, xs + count);
}

void SpanSet::AddRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left) return;
  int32_t xs[2] = {left, right};
  AddBand(top, bottom, xs, 2);
}

Rect SpanSet::Bounds() const {
  Rect r = {0, 0, 0, 0};
  if (v.empty()) return r;
  int32_t left = INT32_MAX, right = INT32_MIN, top = v[0], bottom = v[1];
  for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
    bottom = v[i + 1];
    left = std::min(left, v[i + 3]);
    right = std::max(right, v[i + 2 + size_t(v[i + 2])]);
  }
  r.top = ClampCoord(top);
  r.left = ClampCoord(left);
  r.bottom = ClampCoord(bottom);
  r.right = ClampCoord(right);
  return r;
}

void SpanSet::Offset(int32_t dh, int32_t dv) {
  for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
    v[i] += dv;
    v[i + 1] += dv;
    for (int32_t k = 0; k < v[i + 2]; ++k) v[i + 3 + size_t(k)] += dh;
  }
}

bool SpanSet::Contains(int32_t h, int32_t y) const {
  for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
    if (y < v[i]) return false;
    if (y >= v[i + 1]) continue;
    bool inside = false;
    for (int32_t k = 0; k < v[i + 2]; ++k) {
      if (h < v[i + 3 + size_t(k)]) break;
      inside = !inside;
    }
    return inside;
  }
  return false;
}

SpanSet RectSpans(const Rect& r) {
  SpanSet s;
  if (r.bottom > r.top) s.AddRect(r.left, r.top, r.right, r.bottom);
  return s;
}

SpanSet CombineSpans(const SpanSet& a, const SpanSet& b, SetOp op) {
  std::vector<size_t> sa = BandStarts(a), sb = BandStarts(b);
  SpanSet out;
  std::vector<int32_t> row;
  size_t ia = 0, ib = 0;
  int32_t y = INT32_MIN;
  while (ia < sa.size() || ib < sb.size()) {
    /* Bands entirely above y are done. */
    if (ia < sa.size() && a.v[sa[ia] + 1] <= y) {
      ++ia;
      continue;
    }
    if (ib < sb.size() && b.v[sb[ib] + 1] <= y) {
      ++ib;
      continue;
    }
    int32_t next = INT32_MAX;
    const int32_t* ax = nullptr;
    const int32_t* bx = nullptr;
    int32_t na = 0, nb = 0;
    int32_t start = INT32_MAX;
    if (ia < sa.size()) start = std::min(start, std::max(y, a.v[sa[ia]]));
    if (ib < sb.size()) start = std::min(start, std::max(y, b.v[sb[ib]]));
    y = start;
    if (ia < sa.size()) {
      const int32_t* band = &a.v[sa[ia]];
      if (band[0] <= y) {
        ax = band + 3;
        na = band[2];
        next = std::min(next, band[1]);
      } else {
        next = std::min(next, band[0]);
      }
    }
    if (ib < sb.size()) {
      const int32_t* band = &b.v[sb[ib]];
      if (band[0] <= y) {
        bx = band + 3;
        nb = band[2];
        next = std::min(next, band[1]);
      } else {
        next = std::min(next, band[0]);
      }
    }
    CombineRow(ax, na, bx, nb, op, &row);
    out.AddBand(y, next, row.data(), int32_t(row.size()));
    y = next;
  }
  return out;
}

SpanSet LoadRgn(RgnHandle rgn) {
  SpanSet s;
  if (rgn == nullptr || *rgn == nullptr) return s;
  const Region* r = *rgn;
  Size bytes = GetHandleSize(Handle(rgn));
  if (r->rgnSize == kRgnHeaderBytes || bytes <= kRgnHeaderBytes) return RectSpans(r->rgnBBox);
  size_t words = size_t(bytes - kRgnHeaderBytes) / 2;
  std::vector<int16_t> data(words);
  std::memcpy(data.data(), reinterpret_cast<const char*>(r) + kRgnHeaderBytes, words * 2);
  s.v.assign(data.begin(), data.end());
  return s;
}

bool StoreRgn(const SpanSet& set, RgnHandle rgn) {
  if (rgn == nullptr) return false;
  Size bytes = set.IsRect() || set.Empty() ? kRgnHeaderBytes
                                           : Size(kRgnHeaderBytes + 2 * set.v.size());
  SetHandleSize(Handle(rgn), bytes);
  if (MemError() != noErr) {
    SetQDError(memFullErr);
    SetHandleSize(Handle(rgn), kRgnHeaderBytes);
    (*rgn)->rgnSize = kRgnHeaderBytes;
    (*rgn)->rgnBBox = Rect{0, 0, 0, 0};
    return false;
  }
  SetQDError(noErr);
  Region* r = *rgn;
  r->rgnBBox = set.Bounds();
  r->rgnSize = int16_t(std::min<Size>(bytes, INT16_MAX));
  if (bytes > kRgnHeaderBytes) {
    int16_t* out = reinterpret_cast<int16_t*>(reinterpret_cast<char*>(r) + kRgnHeaderBytes);
    for (size_t i = 0; i < set.v.size(); ++i) {
      int16_t w = ClampCoord(set.v[i]);
      std::memcpy(out + i, &w, 2);
    }
  }
  return true;
}

/* The picture form lists, for each row where membership changes, the row
   and the sorted columns where it flips against the row above, each list
   closed by 0x7FFF and the whole by another 0x7FFF. */
std::vector<uint8_t> RegionToPictBytes(const SpanSet& set) {
  std::vector<uint8_t> out;
  auto put = [&out](int32_t w) {
    nbbe::AppendU16(&out, uint16_t(ClampCoord(w)));
  };
  Rect bbox = set.Bounds();
  put(0);
  put(bbox.top);
  put(bbox.left);
  put(bbox.bottom);
  put(bbox.right);
  if (!set.IsRect() && !set.Empty()) {
    std::vector<int32_t> prev, cur, flips;
    int32_t lastBottom = INT32_MIN;
    auto emit = [&](int32_t y) {
      CombineRow(prev.data(), int32_t(prev.size()), cur.data(), int32_t(cur.size()), SetOp::kXor,
                 &flips);
      if (flips.empty()) return;
      put(y);
      for (int32_t x : flips) put(x);
      put(kPictRgnEnd);
    };
    for (size_t i = 0; i < set.v.size(); i += 3 + size_t(set.v[i + 2])) {
      int32_t top = set.v[i];
      if (top != lastBottom && lastBottom != INT32_MIN) {
        cur.clear();
        emit(lastBottom);
        prev.clear();
      }
      cur.assign(set.v.begin() + long(i) + 3, set.v.begin() + long(i) + 3 + set.v[i + 2]);
      emit(top);
      prev = cur;
      lastBottom = set.v[i + 1];
    }
    cur.clear();
    emit(lastBottom);
    put(kPictRgnEnd);
  }
  nbbe::PutU16(out.data(), uint16_t(out.size()));
  return out;
}

bool RegionFromPictBytes(const uint8_t* p, size_t n, SpanSet* out, Rect* bbox) {
  auto word = [p](size_t at) { return nbbe::GetI16(p + at); };
  if (n < size_t(kRgnHeaderBytes)) return false;
  size_t size = uint16_t(word(0));
  if (size < size_t(kRgnHeaderBytes) || size > n) return false;
  *bbox = Rect{word(2), word(4), word(6), word(8)};
  out->v.clear();
  if (size == size_t(kRgnHeaderBytes)) {
    *out = RectSpans(*bbox);
    return true;
  }
  std::vector<int32_t> row, flips, next;
  size_t at = kRgnHeaderBytes;
  int32_t y = INT32_MIN;
  while (true) {
    if (at + 2 > size) return false;
    int32_t line = word(at);
    at += 2;
    if (line == kPictRgnEnd) break;
    if (line <= y && y != INT32_MIN) return false;
    flips.clear();
    while (true) {
      if (at + 2 > size) return false;
      int32_t x = word(at);
      at += 2;
      if (x == kPictRgnEnd) break;
      if (!flips.empty() && x <= flips.back()) return false;
      flips.push_back(x);
    }
    if (y != INT32_MIN) out->AddBand(y, line, row.data(), int32_t(row.size()));
    CombineRow(row.data(), int32_t(row.size()), flips.data(), int32_t(flips.size()), SetOp::kXor,
               &next);
    row.swap(next);
    y = line;
  }
  return row.empty();
}

/* ---- Recording between OpenRgn and CloseRgn ---- */

namespace {

struct RgnRecorder {
  std::vector<Segment> segments;
  SpanSet shapes;
};

RgnRecorder* RecorderOf(GrafPtr port) {
  return port ? reinterpret_cast<RgnRecorder*>(port->rgnSave) : nullptr;
}

}  // namespace

void DiscardRgnRecorder(GrafPtr port) {
  delete RecorderOf(port);
  port->rgnSave = nullptr;
}

void RecordRgnSegment(GrafPtr port, Point a, Point b) {
  if (RgnRecorder* rec = RecorderOf(port)) rec->segments.push_back({a.h, a.v, b.h, b.v});
}

void RecordRgnShape(GrafPtr port, const SpanSet& shape) {
  if (RgnRecorder* rec = RecorderOf(port)) rec->shapes = CombineSpans(rec->shapes, shape, SetOp::kXor);
}

}  // namespace nbqd

using namespace nbqd;

extern "C" {

RgnHandle NewRgn(void) {
  Handle h = NewHandleClear(kRgnHeaderBytes);
  if (h == nullptr) {
    SetQDError(memFullErr);
    return nullptr;
  }
  RgnHandle rgn = reinterpret_cast<RgnHandle>(h);
  (*rgn)->rgnSize = kRgnHeaderBytes;
  return rgn;
}

void DisposeRgn(RgnHandle rgn) {
  if (rgn) DisposeHandle(Handle(rgn));
}

void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
  if (srcRgn == nullptr || dstRgn == nullptr || srcRgn == dstRgn) return;
  StoreRgn(LoadRgn(srcRgn), dstRgn);
}

void SetEmptyRgn(RgnHandle rgn) { StoreRgn(SpanSet(), rgn); }

void SetRectRgn(RgnHandle rgn, int16_t left, int16_t top, int16_t right, int16_t bottom) {
  Rect r = {top, left, bottom, right};
  RectRgn(rgn, &r);
}

void RectRgn(RgnHandle rgn, const Rect* r) {
  StoreRgn(r && !EmptyRect(r) ? RectSpans(*r) : SpanSet(), rgn);
}

void OffsetRgn(RgnHandle rgn, int16_t dh, int16_t dv) {
  SpanSet s = LoadRgn(rgn);
  s.Offset(dh, dv);
  StoreRgn(s, rgn);
}

void SectRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  StoreRgn(CombineSpans(LoadRgn(a), LoadRgn(b), SetOp::kSect), dst);
}

void UnionRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  StoreRgn(CombineSpans(LoadRgn(a), LoadRgn(b), SetOp::kUnion), dst);
}

void DiffRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  StoreRgn(CombineSpans(LoadRgn(a), LoadRgn(b), SetOp::kDiff), dst);
}

void XorRgn(RgnHandle a, RgnHandle b, RgnHandle dst) {
  StoreRgn(CombineSpans(LoadRgn(a), LoadRgn(b), SetOp::kXor), dst);
}

Boolean EmptyRgn(RgnHandle rgn) { return LoadRgn(rgn).Empty(); }

Boolean EqualRgn(RgnHandle a, RgnHandle b) { return LoadRgn(a).v == LoadRgn(b).v; }

Boolean PtInRgn(Point pt, RgnHandle rgn) { return LoadRgn(rgn).Contains(pt.h, pt.v); }

Boolean RectInRgn(const Rect* r, RgnHandle rgn) {
  if (r == nullptr || EmptyRect(r)) return false;
  return !CombineSpans(RectSpans(*r), LoadRgn(rgn), SetOp::kSect).Empty();
}

void OpenRgn(void) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || port->rgnSave != nullptr) return;
  port->rgnSave = reinterpret_cast<Handle>(new RgnRecorder);
  HidePen();
}

void CloseRgn(RgnHandle dstRgn) {
  GrafPtr port = qd.thePort;
  RgnRecorder* rec = RecorderOf(port);
  if (rec == nullptr) return;
  port->rgnSave = nullptr;
  ShowPen();
  SpanSet outline = EvenOddSpans(rec->segments);
  StoreRgn(CombineSpans(outline, rec->shapes, SetOp::kXor), dstRgn);
  delete rec;
}

}  // extern "C"
