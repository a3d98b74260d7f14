/*
** Picture playback: pictures (version 1 or 2) played into the current
** port, scaled from their frame to a destination rectangle.
**
** Playback reads a picture twice: the first pass checks every opcode,
** count and size against the bytes the handle holds, and a picture that
** fails it draws nothing and sets QDError to pictureDataErr. Only the second
** pass draws, through the current port's bottlenecks, so a picture played
** into a port that records another picture is recorded again.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/big_endian.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/picture_format.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

using namespace pict;

namespace {

class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  size_t left() const { return ok_ ? n_ - at_ : 0; }
  const uint8_t* here() const { return p_ + at_; }
  bool Need(size_t k) {
    if (!ok_ || n_ - at_ < k) ok_ = false;
    return ok_;
  }
  void Fail() { ok_ = false; }
  uint8_t U8() { return Need(1) ? p_[at_++] : 0; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    uint16_t w = nbbe::GetU16(p_ + at_);
    at_ += 2;
    return w;
  }
  int16_t I16() { return int16_t(U16()); }
  uint32_t U32() {
    uint32_t hi = U16();
    return hi << 16 | U16();
  }
  Point ReadPoint() {
    Point p;
    p.v = I16();
    p.h = I16();
    return p;
  }
  Rect ReadRect() {
    Rect r;
    r.top = I16();
    r.left = I16();
    r.bottom = I16();
    r.right = I16();
    return r;
  }
  void Skip(size_t k) {
    if (Need(k)) at_ += k;
  }
  void AlignWord() {
    if (at_ & 1) Skip(1);
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

class Player {
 public:
  Player(const uint8_t* p, size_t n, const Rect& dst, bool dryRun)
      : in_(p, n), dry_(dryRun), dst_(dst) {}

  bool Run();

 private:
  int32_t MapH(int32_t h) const {
    return dst_.left + int32_t(int64_t(h - frame_.left) * (dst_.right - dst_.left) / FrameW());
  }
  int32_t MapV(int32_t v) const {
    return dst_.top + int32_t(int64_t(v - frame_.top) * (dst_.bottom - dst_.top) / FrameH());
  }
  int32_t FrameW() const { return std::max(1, frame_.right - frame_.left); }
  int32_t FrameH() const { return std::max(1, frame_.bottom - frame_.top); }
  Point MapPt(Point p) const { return Point{int16_t(MapV(p.v)), int16_t(MapH(p.h))}; }
  Rect MapRect(const Rect& r) const {
    return Rect{int16_t(MapV(r.top)), int16_t(MapH(r.left)), int16_t(MapV(r.bottom)),
                int16_t(MapH(r.right))};
  }
  int16_t ScaleH(int32_t d) const {
    return int16_t(int64_t(d) * (dst_.right - dst_.left) / FrameW());
  }
  int16_t ScaleV(int32_t d) const {
    return int16_t(int64_t(d) * (dst_.bottom - dst_.top) / FrameH());
  }
  uint16_t ReadOp() {
    if (version_ == 1) return in_.U8();
    in_.AlignWord();
    return in_.U16();
  }
  bool ReadRegion(SpanSet* set) {
    Rect bbox;
    if (!in_.Need(2) || !RegionFromPictBytes(in_.here(), in_.left(), set, &bbox)) {
      in_.Fail();
      return false;
    }
    in_.Skip(nbbe::GetU16(in_.here()));
    return true;
  }
  SpanSet MapRegion(const SpanSet& s) const;
  void Shape(uint16_t op, GrafVerb verb, const Rect& r);
  void Text(const uint8_t* text, int32_t count);

  /* The opcode handlers, in the order of the opcode table. */
  bool ReadVersion();
  bool Play(uint16_t op);
  bool SkipBytes(size_t count);
  bool SkipLongComment();
  bool PlayShape(uint16_t op);
  bool PlayClip();
  bool PlayPattern(uint16_t op);
  bool PlayTextFont();
  bool PlayTextFace();
  bool PlayTextMode();
  bool PlayTextSize();
  bool PlayPenSize();
  bool PlayPenMode();
  bool PlayOvalSize();
  bool PlayColor(uint16_t op);
  bool PlayLine(uint16_t op);
  bool PlayText(uint16_t op);
  bool PlayPoly(GrafVerb verb);
  bool PlayRegion(GrafVerb verb);
  bool Bits(uint16_t op);
  bool SkipReserved(uint16_t op);

  Reader in_;
  bool dry_;
  Rect dst_;
  Rect frame_ = {0, 0, 0, 0};
  int version_ = 0;
  Rect lastRect_ = {0, 0, 0, 0};
  Point ovSize_ = {0, 0};
  Point txLoc_ = {0, 0};
  Point penLoc_ = {0, 0};
  RgnHandle baseClip_ = nullptr;

 public:
  void SetBaseClip(RgnHandle clip) { baseClip_ = clip; }
};

SpanSet Player::MapRegion(const SpanSet& s) const {
  SpanSet out;
  std::vector<int32_t> xs;
  const std::vector<int32_t>& v = s.v;
  for (size_t i = 0; i < v.size(); i += 3 + size_t(v[i + 2])) {
    xs.clear();
    for (int32_t k = 0; k < v[i + 2]; ++k) xs.push_back(MapH(v[i + 3 + size_t(k)]));
    /* Scaling down may merge boundaries; keep the list strictly rising. */
    std::vector<int32_t> clean;
    for (int32_t x : xs) {
      if (!clean.empty() && clean.back() == x) clean.pop_back();
      else clean.push_back(x);
    }
    SpanSet band;
    band.AddBand(MapV(v[i]), MapV(v[i + 1]), clean.data(), int32_t(clean.size()));
    out = CombineSpans(out, band, SetOp::kUnion);
  }
  return out;
}

void Player::Shape(uint16_t op, GrafVerb verb, const Rect& r) {
  Rect m = MapRect(r);
  switch (op & 0xFFF0) {
    case kOpRect: {
      QDProcs* p = PortProcs(qd.thePort);
      (p->rectProc ? p->rectProc : StdRect)(verb, &m);
      break;
    }
    case kOpRRect: {
      QDProcs* p = PortProcs(qd.thePort);
      (p->rRectProc ? p->rRectProc : StdRRect)(verb, &m, ScaleH(ovSize_.h), ScaleV(ovSize_.v));
      break;
    }
    case kOpOval: {
      QDProcs* p = PortProcs(qd.thePort);
      (p->ovalProc ? p->ovalProc : StdOval)(verb, &m);
      break;
    }
    default: break;
  }
}

void Player::Text(const uint8_t* text, int32_t count) {
  if (dry_ || count <= 0) return;
  qd.thePort->pnLoc = MapPt(txLoc_);
  QDProcs* p = PortProcs(qd.thePort);
  Point numer = {int16_t(std::min<int32_t>(INT16_MAX, dst_.bottom - dst_.top)),
                 int16_t(std::min<int32_t>(INT16_MAX, dst_.right - dst_.left))};
  Point denom = {int16_t(std::min<int32_t>(INT16_MAX, FrameH())),
                 int16_t(std::min<int32_t>(INT16_MAX, FrameW()))};
  (p->textProc ? p->textProc : StdText)(int16_t(count), text, numer, denom);
}

bool Player::Bits(uint16_t op) {
  bool direct = op == kOpDirectBitsRect || op == kOpDirectBitsRgn;
  bool withMask = op == kOpBitsRgn || op == kOpPackBitsRgn || op == kOpDirectBitsRgn;
  int32_t rowBytes, depth = 1;
  Rect bounds;
  int16_t packType = 0;
  if (direct) {
    in_.Skip(4); /* base address placeholder */
  }
  rowBytes = in_.U16();
  bool isPixMap = (rowBytes & 0x8000) != 0;
  rowBytes &= kRowBytesMask;
  bounds = in_.ReadRect();
  if (isPixMap) {
    in_.Skip(2);
    packType = in_.I16();
    in_.Skip(4 + 4 + 4 + 2);
    depth = in_.I16();
    in_.Skip(2 + 2 + 4 + 4 + 4);
    /* Indexed pixel maps carry a colour table we do not write; refuse. */
    if (depth != 32 || !direct) return false;
  } else if (direct) {
    return false;
  }
  Rect srcRect = in_.ReadRect();
  Rect dstRect = in_.ReadRect();
  int16_t mode = in_.I16();
  SpanSet mask;
  if (withMask && !ReadRegion(&mask)) return false;
  int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (!in_.ok() || w <= 0 || h <= 0 || rowBytes * 8 < w * depth) return false;
  /* BitsRect rows are never packed; the others pack rows of 8 bytes or more
     unless the pixel map says otherwise. */
  bool packable = op != kOpBitsRect && op != kOpBitsRgn;
  bool packed = packable && rowBytes >= kRowBytesPackLimit && packType != kUnpacked;
  /* The image is only allocated once the picture holds enough bytes for its
     rows: whole rows unpacked, at least a count byte a row packed. */
  size_t leastBytes = packed ? size_t(h) : size_t(rowBytes) * size_t(h);
  if (!in_.Need(leastBytes)) return false;
  /* Packed rows grow the image one decoded row at a time, so what is held
     stays in proportion to the bytes actually read. */
  std::vector<uint8_t> image(packed ? 0 : size_t(rowBytes) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    if (packed) image.resize(size_t(y + 1) * size_t(rowBytes), 0);
    uint8_t* row = image.data() + size_t(y) * size_t(rowBytes);
    if (!packed) {
      if (!in_.Need(size_t(rowBytes))) return false;
      std::memcpy(row, in_.here(), size_t(rowBytes));
      in_.Skip(size_t(rowBytes));
      continue;
    }
    if (direct) return false; /* only unpacked direct pixels */
    size_t count = rowBytes > kLongRowCount ? in_.U16() : in_.U8();
    if (!in_.Need(count)) return false;
    Reader packedRow(in_.here(), count);
    in_.Skip(count);
    int32_t out = 0;
    while (packedRow.left() > 0) {
      int8_t n = int8_t(packedRow.U8());
      if (n >= 0) {
        int32_t run = n + 1;
        if (out + run > rowBytes || !packedRow.Need(size_t(run))) return false;
        std::memcpy(row + out, packedRow.here(), size_t(run));
        packedRow.Skip(size_t(run));
        out += run;
      } else if (n != -128) {
        int32_t run = 1 - n;
        uint8_t b = packedRow.U8();
        if (!packedRow.ok() || out + run > rowBytes) return false;
        std::memset(row + out, b, size_t(run));
        out += run;
      }
    }
    if (out != rowBytes) return false; /* a packed row fills its row exactly */
  }
  if (dry_) return true;
  if (direct) {
    /* Picture pixels are big-endian xRGB; ours are native words. */
    for (size_t i = 0; i + 3 < image.size(); i += 4) {
      uint32_t px = nbbe::GetU32(&image[i]);
      std::memcpy(&image[i], &px, 4);
    }
  }
  BitMap src;
  src.baseAddr = reinterpret_cast<Ptr>(image.data());
  src.rowBytes = int16_t(rowBytes | (direct ? kPortBitsFlag : 0));
  src.bounds = bounds;
  Rect mapped = MapRect(dstRect);
  RgnHandle maskRgn = nullptr;
  if (withMask) {
    maskRgn = NewRgn();
    if (maskRgn == nullptr) return true;
    StoreRgn(MapRegion(mask), maskRgn);
  }
  GrafPtr port = qd.thePort;
  CopyBits(&src, &port->portBits, &srcRect, &mapped, mode, maskRgn);
  DisposeRgn(maskRgn);
  return true;
}

/* Opcodes this program never writes, with the data lengths the format
   fixes for them, so that other writers' pictures still play. */
bool Player::SkipReserved(uint16_t op) {
  auto wordLength = [this] { in_.Skip(in_.U16()); };
  if (op >= kOpRect && op < kOpPoly) {
    /* Reserved shape verbs: "same" forms carry nothing, others a rect
       (plus two angles among the arcs). */
    if (op & 0x08) return true;
    in_.Skip((op & 0xFFF0) == kOpArc ? 12 : 8);
    return true;
  }
  if ((op >= 0x0075 && op <= 0x0077) || (op >= 0x0085 && op <= 0x0087)) {
    if (!in_.Need(2)) return false;
    in_.Skip(nbbe::GetU16(in_.here()));
    return true;
  }
  if ((op >= 0x007D && op <= 0x007F) || (op >= 0x008D && op <= 0x008F)) return true;
  if (op == 0x0017 || op == 0x0018 || op == 0x0019) return true;
  if (op >= 0x0024 && op <= 0x0027) return wordLength(), true;
  if (op >= 0x002C && op <= 0x002F) return wordLength(), true;
  if (op >= 0x0092 && op <= 0x0097) return wordLength(), true;
  if (op >= 0x009C && op <= 0x009F) return wordLength(), true;
  if (op >= 0x00A2 && op <= 0x00AF) return wordLength(), true;
  if (op >= 0x00B0 && op <= 0x00CF) return true;
  if (op >= 0x00D0 && op <= 0x00FE) return in_.Skip(in_.U32()), true;
  if (op >= 0x0100 && op <= 0x7FFF) return in_.Skip(size_t(op >> 8) * 2), true;
  if (op >= 0x8000 && op <= 0x80FF) return true;
  if (op >= 0x8100) return in_.Skip(in_.U32()), true;
  return false;
}

bool Player::ReadVersion() {
  in_.Skip(2);
  frame_ = in_.ReadRect();
  if (!in_.ok() || frame_.right <= frame_.left || frame_.bottom <= frame_.top) return false;
  if (in_.left() >= 2 && in_.here()[0] == kOpVersion && in_.here()[1] == 1) {
    version_ = 1;
    in_.Skip(2);
    return true;
  }
  if (in_.left() >= 4 && in_.here()[0] == 0 && in_.here()[1] == kOpVersion &&
      in_.here()[2] == (kVersion2Word >> 8) && in_.here()[3] == (kVersion2Word & 0xFF)) {
    version_ = 2;
    in_.Skip(4);
    return true;
  }
  return false;
}

bool Player::Run() {
  if (!ReadVersion()) return false;
  while (in_.ok()) {
    uint16_t op = ReadOp();
    if (!in_.ok()) return false;
    if (op == kOpEndPic) return true;
    if (!Play(op)) return false;
  }
  return false;
}

/* One opcode; false when the picture is damaged. A handler that read past
   the end returns true and leaves the reader failed, which ends Run. */
bool Player::Play(uint16_t op) {
  if (op >= kOpRect && op < kOpPoly && (op & 0x0F) <= 0x0C && (op & 0x07) <= 4) return PlayShape(op);
  switch (op) {
    case kOpNop:
    case kOpHiliteMode:
    case kOpDefHilite: return true;
    case kOpClip: return PlayClip();
    case kOpBkPat:
    case kOpPnPat:
    case kOpFillPat: return PlayPattern(op);
    case kOpTxFont: return PlayTextFont();
    case kOpTxFace: return PlayTextFace();
    case kOpTxMode: return PlayTextMode();
    case kOpTxSize: return PlayTextSize();
    case kOpSpExtra:
    case kOpFgColor:
    case kOpBkColor:
    case kOpOrigin: return SkipBytes(4);
    case kOpTxRatio: return SkipBytes(8);
    case kOpPnLocHFrac:
    case kOpChExtra: return SkipBytes(2);
    case kOpHiliteColor:
    case kOpOpColor: return SkipBytes(6);
    case kOpPnSize: return PlayPenSize();
    case kOpPnMode: return PlayPenMode();
    case kOpOvSize: return PlayOvalSize();
    case kOpRGBFgCol:
    case kOpRGBBkCol: return PlayColor(op);
    case kOpLine:
    case kOpLineFrom:
    case kOpShortLine:
    case kOpShortLineFrom: return PlayLine(op);
    case kOpLongText:
    case kOpDHText:
    case kOpDVText:
    case kOpDHDVText: return PlayText(op);
    case kOpPoly:
    case kOpPoly + 1:
    case kOpPoly + 2:
    case kOpPoly + 3:
    case kOpPoly + 4: return PlayPoly(GrafVerb(op - kOpPoly));
    case kOpRgn:
    case kOpRgn + 1:
    case kOpRgn + 2:
    case kOpRgn + 3:
    case kOpRgn + 4: return PlayRegion(GrafVerb(op - kOpRgn));
    case kOpBitsRect:
    case kOpBitsRgn:
    case kOpPackBitsRect:
    case kOpPackBitsRgn:
    case kOpDirectBitsRect:
    case kOpDirectBitsRgn: return Bits(op);
    case kOpShortComment: return SkipBytes(2);
    case kOpLongComment: return SkipLongComment();
    case kOpHeader: return SkipBytes(24);
    default: return version_ != 1 && SkipReserved(op);
  }
}

bool Player::SkipBytes(size_t count) {
  in_.Skip(count);
  return true;
}

bool Player::SkipLongComment() {
  in_.Skip(2);
  in_.Skip(in_.U16());
  return true;
}

/* Rect, round rect, oval and arc under each verb; the "same" forms reuse the
   last rectangle. */
bool Player::PlayShape(uint16_t op) {
  bool same = (op & 0x08) != 0;
  GrafVerb verb = GrafVerb(op & 0x07);
  Rect r = same ? lastRect_ : in_.ReadRect();
  int16_t start = 0, arc = 0;
  if ((op & 0xFFF0) == kOpArc) {
    start = in_.I16();
    arc = in_.I16();
  }
  if (!in_.ok()) return false;
  lastRect_ = r;
  if (dry_) return true;
  if ((op & 0xFFF0) == kOpArc) {
    Rect m = MapRect(r);
    QDProcs* p = PortProcs(qd.thePort);
    (p->arcProc ? p->arcProc : StdArc)(verb, &m, start, arc);
  } else {
    Shape(op, verb, r);
  }
  return true;
}

bool Player::PlayClip() {
  SpanSet clip;
  if (!ReadRegion(&clip)) return false;
  if (!dry_) {
    SpanSet mapped = CombineSpans(MapRegion(clip), LoadRgn(baseClip_), SetOp::kSect);
    StoreRgn(mapped, qd.thePort->clipRgn);
  }
  return true;
}

bool Player::PlayPattern(uint16_t op) {
  Pattern pat;
  if (!in_.Need(8)) return false;
  std::memcpy(pat.pat, in_.here(), 8);
  in_.Skip(8);
  if (dry_) return true;
  GrafPtr port = qd.thePort;
  if (op == kOpBkPat) port->bkPat = pat;
  else if (op == kOpPnPat) port->pnPat = pat;
  else port->fillPat = pat;
  return true;
}

bool Player::PlayTextFont() {
  int16_t f = in_.I16();
  if (!dry_) qd.thePort->txFont = f;
  return true;
}

bool Player::PlayTextFace() {
  uint8_t f = in_.U8();
  if (!dry_) qd.thePort->txFace = f;
  return true;
}

bool Player::PlayTextMode() {
  int16_t m = in_.I16();
  if (!dry_) qd.thePort->txMode = m;
  return true;
}

bool Player::PlayTextSize() {
  int16_t s = in_.I16();
  if (!dry_) qd.thePort->txSize = s;
  return true;
}

/* A pen scaled down stays at least one pixel wide where it was positive. */
bool Player::PlayPenSize() {
  Point s = in_.ReadPoint();
  if (!dry_) {
    int16_t w = ScaleH(s.h), h = ScaleV(s.v);
    qd.thePort->pnSize = Point{int16_t(s.v > 0 ? std::max<int16_t>(1, h) : h),
                               int16_t(s.h > 0 ? std::max<int16_t>(1, w) : w)};
  }
  return true;
}

bool Player::PlayPenMode() {
  int16_t m = in_.I16();
  if (!dry_) qd.thePort->pnMode = m;
  return true;
}

bool Player::PlayOvalSize() {
  ovSize_ = in_.ReadPoint();
  return true;
}

bool Player::PlayColor(uint16_t op) {
  RGBColor c;
  c.red = in_.U16();
  c.green = in_.U16();
  c.blue = in_.U16();
  if (!dry_) (op == kOpRGBFgCol ? RGBForeColor : RGBBackColor)(&c);
  return true;
}

/* The four line forms: with or without a start point, to a point or by a
   short offset from the start (or from where the last line ended). */
bool Player::PlayLine(uint16_t op) {
  Point from = {0, 0};
  bool hasFrom = op == kOpLine || op == kOpShortLine;
  if (hasFrom) from = in_.ReadPoint();
  Point to;
  if (op == kOpLine || op == kOpLineFrom) {
    to = in_.ReadPoint();
  } else {
    int8_t dh = int8_t(in_.U8()), dv = int8_t(in_.U8());
    Point base = hasFrom ? from : penLoc_;
    to = Point{int16_t(base.v + dv), int16_t(base.h + dh)};
  }
  if (!in_.ok()) return false;
  if (!hasFrom) from = penLoc_;
  penLoc_ = to;
  if (dry_) return true;
  GrafPtr port = qd.thePort;
  port->pnLoc = MapPt(from);
  QDProcs* p = PortProcs(port);
  (p->lineProc ? p->lineProc : StdLine)(MapPt(to));
  return true;
}

bool Player::PlayText(uint16_t op) {
  if (op == kOpLongText) txLoc_ = in_.ReadPoint();
  if (op == kOpDHText || op == kOpDHDVText) txLoc_.h = int16_t(txLoc_.h + in_.U8());
  if (op == kOpDVText || op == kOpDHDVText) txLoc_.v = int16_t(txLoc_.v + in_.U8());
  uint8_t count = in_.U8();
  if (!in_.Need(count)) return false;
  Text(in_.here(), count);
  in_.Skip(count);
  return true;
}

bool Player::PlayPoly(GrafVerb verb) {
  if (!in_.Need(2)) return false;
  int32_t size = nbbe::GetU16(in_.here());
  if (size < kPicHeaderBytes || (size - kPicHeaderBytes) % 4 != 0 || !in_.Need(size_t(size))) return false;
  in_.Skip(2);
  Rect box = in_.ReadRect();
  int32_t n = (size - kPicHeaderBytes) / 4;
  std::vector<Point> pts(static_cast<size_t>(n));
  for (Point& p : pts) p = MapPt(in_.ReadPoint());
  if (dry_) return true;
  Handle h = NewHandle(size);
  if (h == nullptr) return true;
  PolyHandle poly = reinterpret_cast<PolyHandle>(h);
  (*poly)->polySize = int16_t(size);
  (*poly)->polyBBox = MapRect(box);
  if (n > 0) std::memcpy((*poly)->polyPoints, pts.data(), size_t(n) * sizeof(Point));
  QDProcs* p = PortProcs(qd.thePort);
  (p->polyProc ? p->polyProc : StdPoly)(verb, poly);
  DisposeHandle(h);
  return true;
}

bool Player::PlayRegion(GrafVerb verb) {
  SpanSet rgn;
  if (!ReadRegion(&rgn)) return false;
  if (dry_) return true;
  RgnHandle h = NewRgn();
  if (h == nullptr) return true;
  StoreRgn(MapRegion(rgn), h);
  QDProcs* p = PortProcs(qd.thePort);
  (p->rgnProc ? p->rgnProc : StdRgn)(verb, h);
  DisposeRgn(h);
  return true;
}

}  // namespace

}  // namespace nbqd

using namespace nbqd;

extern "C" {

void StdGetPic(void* dataPtr, int16_t byteCount) {
  /* Playback always reads the picture's handle; a caller of the standard
     procedure gets zeros rather than stale memory. */
  if (dataPtr && byteCount > 0) std::memset(dataPtr, 0, size_t(byteCount));
}

void DrawPicture(PicHandle myPicture, const Rect* dstRect) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || myPicture == nullptr || *myPicture == nullptr || dstRect == nullptr) return;
  if (IsDibPicture(myPicture)) {
    DrawDibPicture(myPicture, *dstRect);
    return;
  }
  SetQDError(noErr);
  Size bytes = GetHandleSize(Handle(myPicture));
  if (bytes < kPicHeaderBytes) {
    SetQDError(pictureDataErr);
    return;
  }
  /* Work on a big-endian copy: the handle's header is native, the rest is
     the stored byte stream. */
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  std::memcpy(data.data(), *myPicture, size_t(bytes));
  const Picture* head = *myPicture;
  uint16_t size = uint16_t(head->picSize);
  nbbe::PutU16(data.data(), size);
  const int16_t frame[4] = {head->picFrame.top, head->picFrame.left, head->picFrame.bottom,
                            head->picFrame.right};
  for (int i = 0; i < 4; ++i) nbbe::PutI16(data.data() + 2 + 2 * i, frame[i]);
  Player check(data.data(), data.size(), *dstRect, true);
  if (!check.Run()) {
    SetQDError(pictureDataErr);
    return;
  }
  /* Play with the drawing state a new port has, then put the caller's back. */
  PenState pen;
  GetPenState(&pen);
  int16_t txFont = port->txFont, txFace = port->txFace, txMode = port->txMode,
          txSize = port->txSize;
  RGBColor fg = port->rgbFgColor, bg = port->rgbBkColor;
  int32_t fgIndex = port->fgColor, bgIndex = port->bkColor;
  Pattern bkPat = port->bkPat, fillPat = port->fillPat;
  RgnHandle savedClip = NewRgn();
  if (savedClip == nullptr) return;
  GetClip(savedClip);
  PenNormal();
  port->txFont = 0;
  port->txFace = 0;
  port->txMode = srcOr;
  port->txSize = 0;
  RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
  RGBForeColor(&black);
  RGBBackColor(&white);
  port->bkPat = qd.white;
  Player play(data.data(), data.size(), *dstRect, false);
  play.SetBaseClip(savedClip);
  play.Run();
  SetClip(savedClip);
  DisposeRgn(savedClip);
  SetPenState(&pen);
  port->txFont = txFont;
  port->txFace = txFace;
  port->txMode = txMode;
  port->txSize = txSize;
  port->rgbFgColor = fg;
  port->rgbBkColor = bg;
  port->fgColor = fgIndex;
  port->bkColor = bgIndex;
  port->bkPat = bkPat;
  port->fillPat = fillPat;
}

}  // extern "C"
