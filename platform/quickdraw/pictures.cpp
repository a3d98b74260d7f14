/*
** Pictures: recording what the bottlenecks draw as an extended version 2
** picture, and playing pictures (version 1 or 2) back into the current
** port, scaled from their frame to a destination rectangle.
**
** Stored layout relied on by documents, ".pict" export and the clipboard:
** i16 size (low 16 bits of the byte count), Rect frame, then big-endian
** opcodes; version 2 opcodes are two bytes and every opcode starts on an
** even offset. Every byte of a recording goes through the port's putPicProc
** so that a replacement can stream it elsewhere; the standard procedure
** keeps it for the handle. State opcodes (pen, pattern, text, colour, oval
** size, clip) are written only when the state differs from what the
** picture already says; comments are kept as they are.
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

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

/* Opcodes. */
enum : uint16_t {
  kOpNop = 0x0000,
  kOpClip = 0x0001,
  kOpBkPat = 0x0002,
  kOpTxFont = 0x0003,
  kOpTxFace = 0x0004,
  kOpTxMode = 0x0005,
  kOpSpExtra = 0x0006,
  kOpPnSize = 0x0007,
  kOpPnMode = 0x0008,
  kOpPnPat = 0x0009,
  kOpFillPat = 0x000A,
  kOpOvSize = 0x000B,
  kOpOrigin = 0x000C,
  kOpTxSize = 0x000D,
  kOpFgColor = 0x000E,
  kOpBkColor = 0x000F,
  kOpTxRatio = 0x0010,
  kOpVersion = 0x0011,
  kOpPnLocHFrac = 0x0015,
  kOpChExtra = 0x0016,
  kOpRGBFgCol = 0x001A,
  kOpRGBBkCol = 0x001B,
  kOpHiliteMode = 0x001C,
  kOpHiliteColor = 0x001D,
  kOpDefHilite = 0x001E,
  kOpOpColor = 0x001F,
  kOpLine = 0x0020,
  kOpLineFrom = 0x0021,
  kOpShortLine = 0x0022,
  kOpShortLineFrom = 0x0023,
  kOpLongText = 0x0028,
  kOpDHText = 0x0029,
  kOpDVText = 0x002A,
  kOpDHDVText = 0x002B,
  kOpRect = 0x0030,
  kOpSameRect = 0x0038,
  kOpRRect = 0x0040,
  kOpSameRRect = 0x0048,
  kOpOval = 0x0050,
  kOpSameOval = 0x0058,
  kOpArc = 0x0060,
  kOpSameArc = 0x0068,
  kOpPoly = 0x0070,
  kOpRgn = 0x0080,
  kOpBitsRect = 0x0090,
  kOpBitsRgn = 0x0091,
  kOpPackBitsRect = 0x0098,
  kOpPackBitsRgn = 0x0099,
  kOpDirectBitsRect = 0x009A,
  kOpDirectBitsRgn = 0x009B,
  kOpShortComment = 0x00A0,
  kOpLongComment = 0x00A1,
  kOpEndPic = 0x00FF,
  kOpHeader = 0x0C00,
};

constexpr uint16_t kVersion2Word = 0x02FF;
constexpr int16_t kExtendedVersion2 = -2;
constexpr int16_t kVersion2 = -1;
constexpr Fixed kSeventyTwoDpi = 0x00480000;
constexpr int32_t kPicHeaderBytes = 10;
constexpr int32_t kMaxTextChunk = 255;
constexpr int16_t kPutChunk = 0x4000;
constexpr int16_t kPixMapVersion = 0;
constexpr int16_t kUnpacked = 1;
constexpr int16_t kDirectPixelType = 16;
constexpr int32_t kRowBytesPackLimit = 8;
constexpr int32_t kLongRowCount = 250;
constexpr uint32_t kPixMapBaseAddrMarker = 0x000000FF;

/* ---- Recording ---- */

struct PicRecorder {
  PicHandle pic = nullptr;
  std::vector<uint8_t> kept; /* bytes the standard putPicProc received */
  int32_t total = 0;         /* bytes sent through putPicProc */
  /* The state the picture already states. */
  Point pnSize = {1, 1};
  int16_t pnMode = patCopy;
  Pattern pnPat = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  Pattern fillPat = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  Pattern bkPat = {{0, 0, 0, 0, 0, 0, 0, 0}};
  int16_t txFont = 0, txFace = 0, txMode = srcOr, txSize = 0;
  RGBColor fg = {0, 0, 0}, bg = {0xFFFF, 0xFFFF, 0xFFFF};
  Point ovSize = {0, 0};
  SpanSet clip;
  bool clipKnown = false;
};

PicRecorder* RecorderOf(GrafPtr port) {
  return port ? reinterpret_cast<PicRecorder*>(port->picSave) : nullptr;
}

/* Collects an opcode's bytes, then sends them padded to an even length. */
class OpWriter {
 public:
  OpWriter(GrafPtr port, uint16_t op) : port_(port) { U16(op); }
  ~OpWriter() {
    if (bytes_.size() & 1) bytes_.push_back(0);
    Send(port_, bytes_.data(), bytes_.size());
  }
  void U8(uint8_t b) { bytes_.push_back(b); }
  void U16(uint16_t w) {
    bytes_.push_back(uint8_t(w >> 8));
    bytes_.push_back(uint8_t(w));
  }
  void I16(int16_t w) { U16(uint16_t(w)); }
  void U32(uint32_t w) {
    U16(uint16_t(w >> 16));
    U16(uint16_t(w));
  }
  void PutRect(const Rect& r) {
    I16(r.top);
    I16(r.left);
    I16(r.bottom);
    I16(r.right);
  }
  void PutPoint(Point p) {
    I16(p.v);
    I16(p.h);
  }
  void Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }

  static void Send(GrafPtr port, const uint8_t* p, size_t n) {
    QDProcs* procs = PortProcs(port);
    QDPutPicProcPtr put = procs->putPicProc ? procs->putPicProc : StdPutPic;
    PicRecorder* rec = RecorderOf(port);
    while (n > 0) {
      int16_t chunk = int16_t(std::min<size_t>(n, size_t(kPutChunk)));
      if (rec) rec->total += chunk;
      put(p, chunk);
      p += chunk;
      n -= size_t(chunk);
    }
  }

 private:
  GrafPtr port_;
  std::vector<uint8_t> bytes_;
};

bool SamePattern(const Pattern& a, const Pattern& b) { return std::memcmp(a.pat, b.pat, 8) == 0; }
bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void SyncClip(GrafPtr port, PicRecorder* rec) {
  SpanSet clip = LoadRgn(port->clipRgn);
  if (rec->clipKnown && clip.v == rec->clip.v) return;
  rec->clip = clip;
  rec->clipKnown = true;
  std::vector<uint8_t> bytes = RegionToPictBytes(clip);
  OpWriter op(port, kOpClip);
  op.Bytes(bytes.data(), bytes.size());
}

void SyncPen(GrafPtr port, PicRecorder* rec) {
  SyncClip(port, rec);
  if (port->pnSize.h != rec->pnSize.h || port->pnSize.v != rec->pnSize.v) {
    rec->pnSize = port->pnSize;
    OpWriter(port, kOpPnSize).PutPoint(port->pnSize);
  }
  if (port->pnMode != rec->pnMode) {
    rec->pnMode = port->pnMode;
    OpWriter(port, kOpPnMode).I16(port->pnMode);
  }
  if (!SamePattern(port->pnPat, rec->pnPat)) {
    rec->pnPat = port->pnPat;
    OpWriter(port, kOpPnPat).Bytes(port->pnPat.pat, 8);
  }
  if (!SameColor(port->rgbFgColor, rec->fg)) {
    rec->fg = port->rgbFgColor;
    OpWriter op(port, kOpRGBFgCol);
    op.U16(rec->fg.red);
    op.U16(rec->fg.green);
    op.U16(rec->fg.blue);
  }
  if (!SameColor(port->rgbBkColor, rec->bg)) {
    rec->bg = port->rgbBkColor;
    OpWriter op(port, kOpRGBBkCol);
    op.U16(rec->bg.red);
    op.U16(rec->bg.green);
    op.U16(rec->bg.blue);
  }
}

void SyncVerb(GrafPtr port, PicRecorder* rec, GrafVerb verb) {
  SyncPen(port, rec);
  if (verb == kFill && !SamePattern(port->fillPat, rec->fillPat)) {
    rec->fillPat = port->fillPat;
    OpWriter(port, kOpFillPat).Bytes(port->fillPat.pat, 8);
  }
  if (verb == kErase && !SamePattern(port->bkPat, rec->bkPat)) {
    rec->bkPat = port->bkPat;
    OpWriter(port, kOpBkPat).Bytes(port->bkPat.pat, 8);
  }
}

void SyncText(GrafPtr port, PicRecorder* rec) {
  SyncPen(port, rec);
  if (port->txFont != rec->txFont) {
    rec->txFont = port->txFont;
    OpWriter(port, kOpTxFont).I16(port->txFont);
  }
  if (port->txFace != rec->txFace) {
    rec->txFace = port->txFace;
    OpWriter(port, kOpTxFace).U8(uint8_t(port->txFace));
  }
  if (port->txMode != rec->txMode) {
    rec->txMode = port->txMode;
    OpWriter(port, kOpTxMode).I16(port->txMode);
  }
  if (port->txSize != rec->txSize) {
    rec->txSize = port->txSize;
    OpWriter(port, kOpTxSize).I16(port->txSize);
  }
}

/* A source image as 32-bit pixels, read through CopyBits into a scratch
   buffer so that every source form the rasterizer knows records alike. */
std::vector<uint32_t> SourcePixels(const BitMap* src, const Rect& bounds) {
  int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFFFFFFFFu);
  BitMap dst;
  dst.baseAddr = reinterpret_cast<Ptr>(pixels.data());
  dst.rowBytes = int16_t(kPortBitsFlag | (w * 4));
  dst.bounds = bounds;
  GrafPtr saved = qd.thePort;
  qd.thePort = nullptr; /* plain black-on-white, no clipping but the bounds */
  CopyBits(src, &dst, &bounds, &bounds, srcCopy, nullptr);
  qd.thePort = saved;
  return pixels;
}

}  // namespace

void DiscardPicRecorder(GrafPtr port) {
  delete RecorderOf(port);
  port->picSave = nullptr;
}

/* Outlines traced into an open polygon or region are never seen, so the
   picture leaves them out too; otherwise playback would draw them. */
bool PicRecording(GrafPtr port) {
  return RecorderOf(port) != nullptr && port->polySave == nullptr && port->rgnSave == nullptr;
}

void PicRecordText(GrafPtr port, int16_t byteCount, const void* text, Point /*numer*/,
                   Point /*denom*/) {
  PicRecorder* rec = RecorderOf(port);
  SyncText(port, rec);
  const auto* bytes = static_cast<const uint8_t*>(text);
  Point at = port->pnLoc;
  int32_t done = 0;
  while (done < byteCount) {
    int32_t n = std::min<int32_t>(kMaxTextChunk, byteCount - done);
    OpWriter op(port, kOpLongText);
    op.PutPoint(at);
    op.U8(uint8_t(n));
    op.Bytes(bytes + done, size_t(n));
    /* The next piece starts where this one's advance ends. */
    Point one = {1, 1}, one2 = {1, 1};
    at.h = int16_t(at.h + StdTxMeas(int16_t(n), bytes + done, &one, &one2, nullptr));
    done += n;
  }
}

void PicRecordLine(GrafPtr port, Point from, Point to) {
  PicRecorder* rec = RecorderOf(port);
  SyncPen(port, rec);
  OpWriter op(port, kOpLine);
  op.PutPoint(from);
  op.PutPoint(to);
}

void PicRecordShape(GrafPtr port, int opcodeBase, GrafVerb verb, const Rect* r, int16_t a1,
                    int16_t a2) {
  PicRecorder* rec = RecorderOf(port);
  SyncVerb(port, rec, verb);
  if (opcodeBase == kOpRRect && (a1 != rec->ovSize.h || a2 != rec->ovSize.v)) {
    rec->ovSize = Point{a2, a1};
    OpWriter(port, kOpOvSize).PutPoint(rec->ovSize);
  }
  OpWriter op(port, uint16_t(opcodeBase + verb));
  op.PutRect(*r);
  if (opcodeBase == kOpArc) {
    op.I16(a1);
    op.I16(a2);
  }
}

void PicRecordPoly(GrafPtr port, GrafVerb verb, PolyHandle poly) {
  PicRecorder* rec = RecorderOf(port);
  SyncVerb(port, rec, verb);
  Size bytes = GetHandleSize(Handle(poly));
  int32_t count = std::max<int32_t>(0, std::min<int32_t>(((*poly)->polySize - kPicHeaderBytes) / 4,
                                                         int32_t((bytes - kPicHeaderBytes) / 4)));
  OpWriter op(port, uint16_t(kOpPoly + verb));
  op.I16(int16_t(kPicHeaderBytes + 4 * count));
  op.PutRect((*poly)->polyBBox);
  const Point* pts = (*poly)->polyPoints;
  for (int32_t i = 0; i < count; ++i) op.PutPoint(pts[i]);
}

void PicRecordRgn(GrafPtr port, GrafVerb verb, RgnHandle rgn) {
  PicRecorder* rec = RecorderOf(port);
  SyncVerb(port, rec, verb);
  std::vector<uint8_t> bytes = RegionToPictBytes(LoadRgn(rgn));
  OpWriter op(port, uint16_t(kOpRgn + verb));
  op.Bytes(bytes.data(), bytes.size());
}

void PicRecordBits(GrafPtr port, const BitMap* src, const Rect* srcRect, const Rect* dstRect,
                   int16_t mode, RgnHandle maskRgn) {
  PicRecorder* rec = RecorderOf(port);
  SyncPen(port, rec);
  std::vector<uint8_t> mask;
  if (maskRgn) mask = RegionToPictBytes(LoadRgn(maskRgn));
  Rect bounds = src->bounds;
  int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  if (w <= 0 || h <= 0) return;
  if ((src->rowBytes & kPortBitsFlag) == 0) {
    /* 1-bit images keep their rows; wide rows are packed with PackBits
       literal runs, which every reader accepts. */
    int32_t rowBytes = src->rowBytes & kRowBytesMask;
    bool packed = rowBytes >= kRowBytesPackLimit;
    uint16_t code = packed ? (maskRgn ? kOpPackBitsRgn : kOpPackBitsRect)
                           : (maskRgn ? kOpBitsRgn : kOpBitsRect);
    OpWriter op(port, code);
    op.I16(int16_t(rowBytes));
    op.PutRect(bounds);
    op.PutRect(*srcRect);
    op.PutRect(*dstRect);
    op.I16(mode);
    op.Bytes(mask.data(), mask.size());
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = reinterpret_cast<const uint8_t*>(src->baseAddr) + size_t(y) * size_t(rowBytes);
      if (!packed) {
        op.Bytes(row, size_t(rowBytes));
        continue;
      }
      std::vector<uint8_t> out;
      for (int32_t at = 0; at < rowBytes; at += 128) {
        int32_t n = std::min(128, rowBytes - at);
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), row + at, row + at + n);
      }
      if (rowBytes > kLongRowCount) op.U16(uint16_t(out.size()));
      else op.U8(uint8_t(out.size()));
      op.Bytes(out.data(), out.size());
    }
    return;
  }
  std::vector<uint32_t> pixels = SourcePixels(src, bounds);
  OpWriter op(port, maskRgn ? kOpDirectBitsRgn : kOpDirectBitsRect);
  op.U32(kPixMapBaseAddrMarker);
  op.I16(int16_t(kPixMapFlag | (w * 4)));
  op.PutRect(bounds);
  op.I16(kPixMapVersion);
  op.I16(kUnpacked);
  op.U32(0);
  op.U32(uint32_t(kSeventyTwoDpi));
  op.U32(uint32_t(kSeventyTwoDpi));
  op.I16(kDirectPixelType);
  op.I16(32);
  op.I16(3);
  op.I16(8);
  op.U32(0);
  op.U32(0);
  op.U32(0);
  op.PutRect(*srcRect);
  op.PutRect(*dstRect);
  op.I16(mode);
  op.Bytes(mask.data(), mask.size());
  for (uint32_t px : pixels) op.U32(px);
}

void PicRecordComment(GrafPtr port, int16_t kind, int16_t dataSize, Handle dataHandle) {
  if (dataSize <= 0 || dataHandle == nullptr || *dataHandle == nullptr) {
    OpWriter(port, kOpShortComment).I16(kind);
    return;
  }
  int32_t n = std::min<int32_t>(dataSize, int32_t(GetHandleSize(dataHandle)));
  OpWriter op(port, kOpLongComment);
  op.I16(kind);
  op.I16(int16_t(n));
  op.Bytes(*dataHandle, size_t(n));
}

/* ---- Playback ---- */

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
    uint16_t w = uint16_t(p_[at_] << 8 | p_[at_ + 1]);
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
    in_.Skip(uint16_t(in_.here()[0] << 8 | in_.here()[1]));
    return true;
  }
  SpanSet MapRegion(const SpanSet& s) const;
  void Shape(uint16_t op, GrafVerb verb, const Rect& r);
  void Text(const uint8_t* text, int32_t count);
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
      uint32_t px = uint32_t(image[i]) << 24 | uint32_t(image[i + 1]) << 16 |
                    uint32_t(image[i + 2]) << 8 | image[i + 3];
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
    in_.Skip(uint16_t(in_.here()[0] << 8 | in_.here()[1]));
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

bool Player::Run() {
  in_.Skip(2);
  frame_ = in_.ReadRect();
  if (!in_.ok() || frame_.right <= frame_.left || frame_.bottom <= frame_.top) return false;
  if (in_.left() >= 2 && in_.here()[0] == kOpVersion && in_.here()[1] == 1) {
    version_ = 1;
    in_.Skip(2);
  } else if (in_.left() >= 4 && in_.here()[0] == 0 && in_.here()[1] == kOpVersion &&
             in_.here()[2] == (kVersion2Word >> 8) && in_.here()[3] == (kVersion2Word & 0xFF)) {
    version_ = 2;
    in_.Skip(4);
  } else {
    return false;
  }
  GrafPtr port = qd.thePort;
  while (in_.ok()) {
    uint16_t op = ReadOp();
    if (!in_.ok()) return false;
    if (op == kOpEndPic) return true;
    if (op >= kOpRect && op < kOpPoly && (op & 0x0F) <= 0x0C && (op & 0x07) <= 4) {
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
      if (dry_) continue;
      if ((op & 0xFFF0) == kOpArc) {
        Rect m = MapRect(r);
        QDProcs* p = PortProcs(port);
        (p->arcProc ? p->arcProc : StdArc)(verb, &m, start, arc);
      } else {
        Shape(op, verb, r);
      }
      continue;
    }
    switch (op) {
      case kOpNop:
      case kOpHiliteMode:
      case kOpDefHilite: break;
      case kOpClip: {
        SpanSet clip;
        if (!ReadRegion(&clip)) return false;
        if (!dry_) {
          SpanSet mapped = CombineSpans(MapRegion(clip), LoadRgn(baseClip_), SetOp::kSect);
          StoreRgn(mapped, port->clipRgn);
        }
        break;
      }
      case kOpBkPat:
      case kOpPnPat:
      case kOpFillPat: {
        Pattern pat;
        if (!in_.Need(8)) return false;
        std::memcpy(pat.pat, in_.here(), 8);
        in_.Skip(8);
        if (dry_) break;
        if (op == kOpBkPat) port->bkPat = pat;
        else if (op == kOpPnPat) port->pnPat = pat;
        else port->fillPat = pat;
        break;
      }
      case kOpTxFont: {
        int16_t f = in_.I16();
        if (!dry_) port->txFont = f;
        break;
      }
      case kOpTxFace: {
        uint8_t f = in_.U8();
        if (!dry_) port->txFace = f;
        break;
      }
      case kOpTxMode: {
        int16_t m = in_.I16();
        if (!dry_) port->txMode = m;
        break;
      }
      case kOpTxSize: {
        int16_t s = in_.I16();
        if (!dry_) port->txSize = s;
        break;
      }
      case kOpSpExtra:
      case kOpFgColor:
      case kOpBkColor: in_.Skip(4); break;
      case kOpTxRatio: in_.Skip(8); break;
      case kOpOrigin: in_.Skip(4); break;
      case kOpPnLocHFrac:
      case kOpChExtra: in_.Skip(2); break;
      case kOpHiliteColor:
      case kOpOpColor: in_.Skip(6); break;
      case kOpPnSize: {
        Point s = in_.ReadPoint();
        if (!dry_) {
          int16_t w = ScaleH(s.h), h = ScaleV(s.v);
          port->pnSize = Point{int16_t(s.v > 0 ? std::max<int16_t>(1, h) : h),
                               int16_t(s.h > 0 ? std::max<int16_t>(1, w) : w)};
        }
        break;
      }
      case kOpPnMode: {
        int16_t m = in_.I16();
        if (!dry_) port->pnMode = m;
        break;
      }
      case kOpOvSize: ovSize_ = in_.ReadPoint(); break;
      case kOpRGBFgCol:
      case kOpRGBBkCol: {
        RGBColor c;
        c.red = in_.U16();
        c.green = in_.U16();
        c.blue = in_.U16();
        if (!dry_) (op == kOpRGBFgCol ? RGBForeColor : RGBBackColor)(&c);
        break;
      }
      case kOpLine:
      case kOpLineFrom:
      case kOpShortLine:
      case kOpShortLineFrom: {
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
        if (dry_) break;
        port->pnLoc = MapPt(from);
        QDProcs* p = PortProcs(port);
        (p->lineProc ? p->lineProc : StdLine)(MapPt(to));
        break;
      }
      case kOpLongText:
      case kOpDHText:
      case kOpDVText:
      case kOpDHDVText: {
        if (op == kOpLongText) txLoc_ = in_.ReadPoint();
        if (op == kOpDHText || op == kOpDHDVText) txLoc_.h = int16_t(txLoc_.h + in_.U8());
        if (op == kOpDVText || op == kOpDHDVText) txLoc_.v = int16_t(txLoc_.v + in_.U8());
        uint8_t count = in_.U8();
        if (!in_.Need(count)) return false;
        Text(in_.here(), count);
        in_.Skip(count);
        break;
      }
      case kOpPoly:
      case kOpPoly + 1:
      case kOpPoly + 2:
      case kOpPoly + 3:
      case kOpPoly + 4: {
        if (!in_.Need(2)) return false;
        int32_t size = uint16_t(in_.here()[0] << 8 | in_.here()[1]);
        if (size < kPicHeaderBytes || (size - kPicHeaderBytes) % 4 != 0 || !in_.Need(size_t(size)))
          return false;
        in_.Skip(2);
        Rect box = in_.ReadRect();
        int32_t n = (size - kPicHeaderBytes) / 4;
        std::vector<Point> pts(static_cast<size_t>(n));
        for (Point& p : pts) p = MapPt(in_.ReadPoint());
        if (dry_) break;
        Handle h = NewHandle(size);
        if (h == nullptr) break;
        PolyHandle poly = reinterpret_cast<PolyHandle>(h);
        (*poly)->polySize = int16_t(size);
        (*poly)->polyBBox = MapRect(box);
        if (n > 0) std::memcpy((*poly)->polyPoints, pts.data(), size_t(n) * sizeof(Point));
        QDProcs* p = PortProcs(port);
        (p->polyProc ? p->polyProc : StdPoly)(GrafVerb(op - kOpPoly), poly);
        DisposeHandle(h);
        break;
      }
      case kOpRgn:
      case kOpRgn + 1:
      case kOpRgn + 2:
      case kOpRgn + 3:
      case kOpRgn + 4: {
        SpanSet rgn;
        if (!ReadRegion(&rgn)) return false;
        if (dry_) break;
        RgnHandle h = NewRgn();
        if (h == nullptr) break;
        StoreRgn(MapRegion(rgn), h);
        QDProcs* p = PortProcs(port);
        (p->rgnProc ? p->rgnProc : StdRgn)(GrafVerb(op - kOpRgn), h);
        DisposeRgn(h);
        break;
      }
      case kOpBitsRect:
      case kOpBitsRgn:
      case kOpPackBitsRect:
      case kOpPackBitsRgn:
      case kOpDirectBitsRect:
      case kOpDirectBitsRgn:
        if (!Bits(op)) return false;
        break;
      case kOpShortComment: in_.Skip(2); break;
      case kOpLongComment: {
        in_.Skip(2);
        in_.Skip(in_.U16());
        break;
      }
      case kOpHeader: in_.Skip(24); break;
      default:
        if (version_ == 1 || !SkipReserved(op)) return false;
        break;
    }
  }
  return false;
}

}  // namespace

}  // namespace nbqd

using namespace nbqd;

extern "C" {

void StdPutPic(const void* dataPtr, int16_t byteCount) {
  PicRecorder* rec = RecorderOf(qd.thePort);
  if (rec == nullptr || dataPtr == nullptr || byteCount <= 0) return;
  const auto* p = static_cast<const uint8_t*>(dataPtr);
  rec->kept.insert(rec->kept.end(), p, p + byteCount);
}

void StdGetPic(void* dataPtr, int16_t byteCount) {
  /* Playback always reads the picture's handle; a caller of the standard
     procedure gets zeros rather than stale memory. */
  if (dataPtr && byteCount > 0) std::memset(dataPtr, 0, size_t(byteCount));
}

static PicHandle StartPicture(const Rect* frame, int16_t version, const OpenCPicParams* params) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || frame == nullptr || port->picSave != nullptr) return nullptr;
  Handle h = NewHandleClear(kPicHeaderBytes);
  if (h == nullptr) {
    SetQDError(qdMemFullErr);
    return nullptr;
  }
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (*pic)->picFrame = *frame;
  auto* rec = new PicRecorder;
  rec->pic = pic;
  port->picSave = reinterpret_cast<Handle>(rec);
  uint8_t header[kPicHeaderBytes] = {0,
                                     0,
                                     uint8_t(uint16_t(frame->top) >> 8),
                                     uint8_t(frame->top),
                                     uint8_t(uint16_t(frame->left) >> 8),
                                     uint8_t(frame->left),
                                     uint8_t(uint16_t(frame->bottom) >> 8),
                                     uint8_t(frame->bottom),
                                     uint8_t(uint16_t(frame->right) >> 8),
                                     uint8_t(frame->right)};
  OpWriter::Send(port, header, sizeof header);
  {
    OpWriter op(port, kOpVersion);
    op.U16(kVersion2Word);
  }
  {
    OpWriter op(port, kOpHeader);
    if (version == kExtendedVersion2) {
      op.I16(version);
      op.I16(0);
      op.U32(uint32_t(params->hRes));
      op.U32(uint32_t(params->vRes));
      op.PutRect(params->srcRect);
      op.U32(0);
    } else {
      /* A long -1, then the frame again as Fixed left, top, right, bottom. */
      op.U32(0xFFFFFFFFu);
      op.U32(uint32_t(int32_t(frame->left) << 16));
      op.U32(uint32_t(int32_t(frame->top) << 16));
      op.U32(uint32_t(int32_t(frame->right) << 16));
      op.U32(uint32_t(int32_t(frame->bottom) << 16));
      op.U32(0);
    }
  }
  OpWriter(port, kOpDefHilite);
  HidePen();
  return pic;
}

PicHandle OpenPicture(const Rect* picFrame) {
  return StartPicture(picFrame, kVersion2, nullptr);
}

PicHandle OpenCPicture(const OpenCPicParams* newHeader) {
  if (newHeader == nullptr) return nullptr;
  return StartPicture(&newHeader->srcRect, kExtendedVersion2, newHeader);
}

void PicComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  QDProcs* procs = PortProcs(port);
  (procs->commentProc ? procs->commentProc : StdComment)(kind, dataSize, dataHandle);
}

void ClosePicture(void) {
  GrafPtr port = qd.thePort;
  PicRecorder* rec = RecorderOf(port);
  if (rec == nullptr) return;
  OpWriter(port, kOpEndPic);
  port->picSave = nullptr;
  ShowPen();
  Handle h = Handle(rec->pic);
  Rect frame = (*rec->pic)->picFrame;
  if (rec->kept.size() >= size_t(kPicHeaderBytes)) {
    SetHandleSize(h, Size(rec->kept.size()));
    if (MemError() == noErr) std::memcpy(*h, rec->kept.data(), rec->kept.size());
    else SetQDError(qdMemFullErr);
  }
  /* The size word and frame are native in memory, as callers read them. */
  if (GetHandleSize(h) >= kPicHeaderBytes) {
    PicPtr p = *rec->pic;
    p->picSize = int16_t(uint16_t(rec->total & 0xFFFF));
    p->picFrame = frame;
  }
  delete rec;
}

void KillPicture(PicHandle myPicture) {
  if (myPicture == nullptr) return;
  /* A picture killed while still recording stops the recording first, so
     nothing writes into the freed handle later. */
  GrafPtr port = qd.thePort;
  PicRecorder* rec = RecorderOf(port);
  if (rec && rec->pic == myPicture) {
    DiscardPicRecorder(port);
    ShowPen();
  }
  DisposeHandle(Handle(myPicture));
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
  data[0] = uint8_t(size >> 8);
  data[1] = uint8_t(size);
  const int16_t frame[4] = {head->picFrame.top, head->picFrame.left, head->picFrame.bottom,
                            head->picFrame.right};
  for (int i = 0; i < 4; ++i) {
    data[size_t(2 + 2 * i)] = uint8_t(uint16_t(frame[i]) >> 8);
    data[size_t(3 + 2 * i)] = uint8_t(frame[i]);
  }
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
