/*
** Picture recording: what the bottlenecks draw, written as an extended
** version 2 picture. Every byte of a recording goes through the port's
** putPicProc so that a replacement can stream it elsewhere; the standard
** procedure keeps it for the handle. State opcodes (pen, pattern, text,
** colour, oval size, clip) are written only when the state differs from
** what the picture already says; comments are kept as they are.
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

// One recording in progress. StartPicture allocates it and hangs it on the port's picSave;
// ClosePicture or DiscardPicRecorder deletes it. The state fields mirror what the picture last
// said, and their initial values stand for what it means before any state opcode, so a wrong
// default would make the Sync functions leave out a needed opcode.
struct PicRecorder {
  PicHandle pic = nullptr;
  std::vector<uint8_t> kept; /* bytes the standard putPicProc received */
  // Counted apart from kept because a replacement putPicProc may take the bytes elsewhere, leaving
  // kept empty while the final size is still needed.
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
  // False until the first clip is written, so the first SyncClip writes one even when the port's
  // clip happens to equal the default SpanSet.
  bool clipKnown = false;
};

// picSave is declared as a Handle but holds a plain pointer to the recorder, so it must never go
// to the Memory Manager. A null port gives null.
PicRecorder* RecorderOf(GrafPtr port) {
  return port ? reinterpret_cast<PicRecorder*>(port->picSave) : nullptr;
}

/* Collects an opcode's bytes, then sends them padded to an even length. */
class OpWriter {
 public:
  OpWriter(GrafPtr port, uint16_t op) : port_(port) { U16(op); }
  // Sending happens here, so an opcode leaves when its writer dies: at the end of the statement
  // for a temporary, at the closing brace for a named one. Padding counts the opcode word too: a
  // text face opcode is 2 + 1 bytes and goes out as 4.
  ~OpWriter() {
    if (bytes_.size() & 1) bytes_.push_back(0);
    Send(port_, bytes_.data(), bytes_.size());
  }
  void U8(uint8_t b) { bytes_.push_back(b); }
  void U16(uint16_t w) { nbbe::AppendU16(&bytes_, w); }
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

  // Splits the bytes into chunks because the procedure takes a 16-bit count. StdPutPic finds its
  // recorder through qd.thePort, so with the standard procedure the port passed here has to be the
  // current one for the bytes to be kept.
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

// Compares the clip by its spans rather than by handle, so a region edited in place is noticed and
// a different handle with the same shape writes nothing.
void SyncClip(GrafPtr port, PicRecorder* rec) {
  SpanSet clip = LoadRgn(port->clipRgn);
  if (rec->clipKnown && clip.v == rec->clip.v) return;
  rec->clip = clip;
  rec->clipKnown = true;
  std::vector<uint8_t> bytes = RegionToPictBytes(clip);
  OpWriter op(port, kOpClip);
  op.Bytes(bytes.data(), bytes.size());
}

// Brings the picture's clip, pen and colours level with the port before a drawing opcode. Each
// test updates the recorder and writes the opcode together; doing one without the other would make
// later comparisons work from a state the picture does not have.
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

// Fill and background patterns are compared only for the verb that uses them. A fill pattern
// changed between two frame operations therefore costs nothing until the next fill.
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
  // Width and height must be positive, since their product sizes the buffer; PicRecordBits returns
  // on empty bounds before calling this.
  int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
  std::vector<uint32_t> pixels(size_t(w) * size_t(h), 0xFFFFFFFFu);
  BitMap dst;
  dst.baseAddr = reinterpret_cast<Ptr>(pixels.data());
  // Four bytes to a pixel with no row padding, so the vector can later be written out straight
  // through, row after row.
  dst.rowBytes = int16_t(kPortBitsFlag | (w * 4));
  dst.bounds = bounds;
  GrafPtr saved = qd.thePort;
  qd.thePort = nullptr; /* plain black-on-white, no clipping but the bounds */
  CopyBits(src, &dst, &bounds, &bounds, srcCopy, nullptr);
  qd.thePort = saved;
  return pixels;
}

}  // namespace

// Drops the recording without an end opcode and without touching the picture handle or the pen
// level; those are left to the caller. The port must not be null, though it may have no recorder.
void DiscardPicRecorder(GrafPtr port) {
  delete RecorderOf(port);
  port->picSave = nullptr;
}

/* Outlines traced into an open polygon or region are never seen, so the
   picture leaves them out too; otherwise playback would draw them. */
bool PicRecording(GrafPtr port) {
  return RecorderOf(port) != nullptr && port->polySave == nullptr && port->rgnSave == nullptr;
}

// Like the other drawing recorders here, it dereferences the recorder without a test, so it may be
// called only while the port is recording. Long text becomes several opcodes, since the length is
// stored in one byte.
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
    // Measured at a 1:1 scale, so the position advances in the same unscaled coordinates as pnLoc.
    // The port's own pen location is not moved.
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

// The meaning of a1 and a2 depends on the shape: oval width and height for a round rectangle, two
// angles for an arc, unused otherwise. The opcode is the base plus the verb, so the GrafVerb
// values must keep the order of the opcodes within each group.
void PicRecordShape(GrafPtr port, int opcodeBase, GrafVerb verb, const Rect* r, int16_t a1,
                    int16_t a2) {
  PicRecorder* rec = RecorderOf(port);
  SyncVerb(port, rec, verb);
  // The oval size travels as state ahead of the shape, so consecutive round rectangles with equal
  // corners share one opcode. Point takes v first, hence a2 before a1.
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
  // The point count is the smaller of what polySize claims and what the handle really holds, and
  // never negative. If polySize claims 20 bytes of points but the handle has 12, three points are
  // written and the size word below is rebuilt to match.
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
  // Empty bounds record no image, though state opcodes may already have been written by SyncPen.
  if (w <= 0 || h <= 0) return;
  if ((src->rowBytes & kPortBitsFlag) == 0) {
    /* 1-bit images keep their rows; wide rows are packed with PackBits
       literal runs, which every reader accepts. */
    int32_t rowBytes = src->rowBytes & kRowBytesMask;
    // The choice between plain and packed rows must agree with both the opcode and the row loop,
    // because a reader learns the row layout from them.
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
      // Each literal run is a count byte of n - 1 followed by n bytes, at most 128. A 200-byte row
      // becomes 127 plus 128 bytes, then 71 plus 72 bytes: 202 in all.
      for (int32_t at = 0; at < rowBytes; at += 128) {
        int32_t n = std::min(128, rowBytes - at);
        out.push_back(uint8_t(n - 1));
        out.insert(out.end(), row + at, row + at + n);
      }
      // The width of the count is chosen by rowBytes, not by the packed length, because a reader
      // has already seen rowBytes and has nothing else to decide by.
      if (rowBytes > kLongRowCount) op.U16(uint16_t(out.size()));
      else op.U8(uint8_t(out.size()));
      op.Bytes(out.data(), out.size());
    }
    return;
  }
  std::vector<uint32_t> pixels = SourcePixels(src, bounds);
  OpWriter op(port, maskRgn ? kOpDirectBitsRgn : kOpDirectBitsRect);
  // From here the pixel map's fields follow in fixed order with no tags between them, so adding,
  // dropping or resizing one would shift everything after it, including the rectangles and the
  // mask.
  op.U32(kPixMapBaseAddrMarker);
  // Describes the converted pixels, not the source's own rows: an image 10 wide and 5 high states
  // 40 bytes a row and is followed by 200 bytes of pixels.
  op.I16(int16_t(kPixMapFlag | (w * 4)));
  op.PutRect(bounds);
  op.I16(kPixMapVersion);
  op.I16(kUnpacked);
  op.U32(0);
  op.U32(uint32_t(kSeventyTwoDpi));
  op.U32(uint32_t(kSeventyTwoDpi));
  op.I16(kDirectPixelType);
  // 32 bits to a pixel, made of three components of 8 bits each; this has to match the layout
  // SourcePixels produces.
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

// Writes no state opcodes, as a comment draws nothing. Without data the short form carries the
// kind alone.
void PicRecordComment(GrafPtr port, int16_t kind, int16_t dataSize, Handle dataHandle) {
  if (dataSize <= 0 || dataHandle == nullptr || *dataHandle == nullptr) {
    OpWriter(port, kOpShortComment).I16(kind);
    return;
  }
  // The length word and the data share this limit, so a dataSize of 100 on a 40-byte handle
  // records 40 bytes and states 40.
  int32_t n = std::min<int32_t>(dataSize, int32_t(GetHandleSize(dataHandle)));
  OpWriter op(port, kOpLongComment);
  op.I16(kind);
  op.I16(int16_t(n));
  op.Bytes(*dataHandle, size_t(n));
}

}  // namespace nbqd

using namespace nbqd;
using namespace nbqd::pict;

extern "C" {

// Appends to the recorder of the current port; with no recording open, or with no data, the bytes
// are ignored.
void StdPutPic(const void* dataPtr, int16_t byteCount) {
  PicRecorder* rec = RecorderOf(qd.thePort);
  if (rec == nullptr || dataPtr == nullptr || byteCount <= 0) return;
  const auto* p = static_cast<const uint8_t*>(dataPtr);
  rec->kept.insert(rec->kept.end(), p, p + byteCount);
}

// Returns null when there is no port or frame, when the port is already recording, or when memory
// runs out; only the last sets an error. params is read only for the extended version, so it may
// be null otherwise.
static PicHandle StartPicture(const Rect* frame, int16_t version, const OpenCPicParams* params) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || frame == nullptr || port->picSave != nullptr) return nullptr;
  Handle h = NewHandleClear(kPicHeaderBytes);
  if (h == nullptr) {
    SetQDError(memFullErr);
    return nullptr;
  }
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (*pic)->picFrame = *frame;
  auto* rec = new PicRecorder;
  rec->pic = pic;
  // Has to be set before the first Send, since both the byte total and StdPutPic reach the
  // recorder through picSave.
  port->picSave = reinterpret_cast<Handle>(rec);
  // The size word stays zero in the stream because the length is not known yet; ClosePicture fills
  // it in the handle. There is no opcode here, so the bytes go straight to Send rather than
  // through an OpWriter.
  uint8_t header[kPicHeaderBytes] = {};
  nbbe::PutI16(header + 2, frame->top);
  nbbe::PutI16(header + 4, frame->left);
  nbbe::PutI16(header + 6, frame->bottom);
  nbbe::PutI16(header + 8, frame->right);
  OpWriter::Send(port, header, sizeof header);
  {
    // The block makes this opcode leave before the header. Two named writers in one scope would be
    // destroyed in reverse and swap places.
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
      // Fixed keeps the whole part in the high 16 bits, so a left edge of 10 is written as
      // 0x000A0000.
      op.U32(uint32_t(int32_t(frame->left) << 16));
      op.U32(uint32_t(int32_t(frame->top) << 16));
      op.U32(uint32_t(int32_t(frame->right) << 16));
      op.U32(uint32_t(int32_t(frame->bottom) << 16));
      op.U32(0);
    }
  }
  OpWriter(port, kOpDefHilite);
  // Balanced by ShowPen in ClosePicture and KillPicture; every way of ending a recording from here
  // must restore the pen level once.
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
  // Sent while picSave still points at the recorder, otherwise the end opcode would be neither
  // counted nor kept.
  OpWriter(port, kOpEndPic);
  port->picSave = nullptr;
  ShowPen();
  Handle h = Handle(rec->pic);
  // Saved before the copy below, which overwrites the handle's native frame with the stream's
  // big-endian one.
  Rect frame = (*rec->pic)->picFrame;
  // When a replacement procedure streamed the bytes away, kept is empty and the handle stays a
  // bare header that still receives its size and frame.
  if (rec->kept.size() >= size_t(kPicHeaderBytes)) {
    SetHandleSize(h, Size(rec->kept.size()));
    if (MemError() == noErr) std::memcpy(*h, rec->kept.data(), rec->kept.size());
    else SetQDError(memFullErr);
  }
  /* The size word and frame are native in memory, as callers read them. */
  if (GetHandleSize(h) >= kPicHeaderBytes) {
    PicPtr p = *rec->pic;
    // Only the low 16 bits of the total fit: a 70000-byte picture stores 4464. The real length of
    // a kept picture is its handle size.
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

}  // extern "C"
