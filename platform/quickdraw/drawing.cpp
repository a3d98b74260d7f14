/*
** The standard bottleneck procedures and the calls that reach them: lines,
** rectangles, ovals, round rectangles, arcs, polygons and regions under the
** five verbs, plus polygon recording.
**
** Every public drawing call goes to the current port's bottleneck table, so
** a replaced procedure (a picture streamed to a file, a metafile target)
** sees exactly what is drawn. The standard procedures first feed whatever is
** recording (picture, region, polygon) and then draw, unless the pen is
** hidden: a hidden pen still records and still moves.
*/
#include <algorithm>
#include <cstring>

#include "platform/memory/memory.h"
#include "platform/quickdraw/qd_internal.h"

namespace nbqd {

namespace {

constexpr int kPatternModeBit = 8;
constexpr int16_t kPolyHeaderBytes = 10;
constexpr int32_t kMaxPolyPoints = (INT16_MAX - kPolyHeaderBytes) / 4;

constexpr int kRectOps = 0x30;
constexpr int kRRectOps = 0x40;
constexpr int kOvalOps = 0x50;
constexpr int kArcOps = 0x60;

const QDProcs kStdProcs = {StdText, StdLine,  StdRect,    StdRRect,  StdOval,
                           StdArc,  StdPoly,  StdRgn,     StdBits,   StdComment,
                           StdTxMeas, StdGetPic, StdPutPic};

bool PenShown(GrafPtr port) { return port->pnVis >= 0; }

/* Draws a shape's pixel set under a verb; `inner` is only built for frames. */
template <typename InnerFn>
void DrawVerb(GrafPtr port, GrafVerb verb, const SpanSet& shape, InnerFn inner) {
  static const Pattern kSolid = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  int penMode = port->pnMode | kPatternModeBit;
  switch (verb) {
    case kFrame: PaintSpans(port, FrameSpans(shape, inner()), port->pnPat, penMode); break;
    case kPaint: PaintSpans(port, shape, port->pnPat, penMode); break;
    case kErase: PaintSpans(port, shape, port->bkPat, patCopy); break;
    case kInvert: PaintSpans(port, shape, kSolid, patXor); break;
    case kFill: PaintSpans(port, shape, port->fillPat, patCopy); break;
    default: break;
  }
}

Rect InsetByPen(const Rect& r, Point pen) {
  Rect in = {int16_t(r.top + pen.v), int16_t(r.left + pen.h), int16_t(r.bottom - pen.v),
             int16_t(r.right - pen.h)};
  return in;
}

Point* PolyPoints(PolyHandle poly) { return (*poly)->polyPoints; }

int32_t PolyCount(PolyHandle poly) {
  if (poly == nullptr || *poly == nullptr) return 0;
  Size bytes = GetHandleSize(Handle(poly));
  int32_t stated = ((*poly)->polySize - kPolyHeaderBytes) / 4;
  return std::max<int32_t>(0, std::min<int32_t>(stated, int32_t((bytes - kPolyHeaderBytes) / 4)));
}

std::vector<Segment> PolySegments(PolyHandle poly, bool close) {
  std::vector<Segment> segs;
  int32_t n = PolyCount(poly);
  const Point* p = PolyPoints(poly);
  for (int32_t i = 0; i + 1 < n; ++i) segs.push_back({p[i].h, p[i].v, p[i + 1].h, p[i + 1].v});
  if (close && n > 1) segs.push_back({p[n - 1].h, p[n - 1].v, p[0].h, p[0].v});
  return segs;
}

SpanSet PolyFrameSpans(PolyHandle poly, Point pen, const Box& window) {
  SpanSet s;
  int32_t n = PolyCount(poly);
  const Point* p = PolyPoints(poly);
  if (n == 1) return LineSpans(p[0], p[0], pen, window);
  for (int32_t i = 0; i + 1 < n; ++i)
    s = CombineSpans(s, LineSpans(p[i], p[i + 1], pen, window), SetOp::kUnion);
  return s;
}

void RecordRectSegments(GrafPtr port, const Rect& r) {
  Point tl = {r.top, r.left}, tr = {r.top, r.right}, br = {r.bottom, r.right},
        bl = {r.bottom, r.left};
  RecordRgnSegment(port, tl, tr);
  RecordRgnSegment(port, tr, br);
  RecordRgnSegment(port, br, bl);
  RecordRgnSegment(port, bl, tl);
}

}  // namespace

QDProcs* PortProcs(GrafPtr port) {
  return port && port->grafProcs ? port->grafProcs : const_cast<QDProcs*>(&kStdProcs);
}

void RecordPolyPoint(GrafPtr port, Point pt, bool moveOnly) {
  PolyHandle poly = reinterpret_cast<PolyHandle>(port->polySave);
  if (poly == nullptr) return;
  int32_t n = PolyCount(poly);
  if ((moveOnly && n > 0) || n >= kMaxPolyPoints) return;
  SetHandleSize(Handle(poly), kPolyHeaderBytes + 4 * (n + 1));
  if (MemError() != noErr) {
    SetQDError(memFullErr);
    return;
  }
  PolyPoints(poly)[n] = pt;
  (*poly)->polySize = int16_t(kPolyHeaderBytes + 4 * (n + 1));
}

}  // namespace nbqd

using namespace nbqd;

extern "C" {

void SetStdProcs(QDProcs* procs) {
  if (procs) *procs = kStdProcs;
}

void SetStdCProcs(CQDProcs* procs) { SetStdProcs(procs); }

/* ---- Standard bottlenecks ---- */

void StdLine(Point newPt) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  Point from = port->pnLoc;
  if (PicRecording(port)) PicRecordLine(port, from, newPt);
  RecordRgnSegment(port, from, newPt);
  if (port->polySave) {
    RecordPolyPoint(port, from, true);
    RecordPolyPoint(port, newPt, false);
  }
  Box box;
  if (PenShown(port) && PortDrawBox(port, &box)) {
    Rect clip;
    if (port->pnSize.h == 1 && port->pnSize.v == 1 && PortClipRect(port, &clip))
      PaintThinLine(port, from, newPt, clip, port->pnPat, port->pnMode | kPatternModeBit);
    else
      PaintSpans(port, LineSpans(from, newPt, port->pnSize, box), port->pnPat,
                 port->pnMode | kPatternModeBit);
  }
  port->pnLoc = newPt;
}

void StdRect(GrafVerb verb, const Rect* r) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || r == nullptr) return;
  if (PicRecording(port)) PicRecordShape(port, kRectOps, verb, r, 0, 0);
  if (verb == kFrame && port->rgnSave) RecordRectSegments(port, *r);
  Box box;
  if (!PenShown(port) || EmptyRect(r) || !PortDrawBox(port, &box)) return;
  DrawVerb(port, verb, RectSpans(*r), [&] { return RectSpans(InsetByPen(*r, port->pnSize)); });
}

void StdRRect(GrafVerb verb, const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || r == nullptr) return;
  if (PicRecording(port)) PicRecordShape(port, kRRectOps, verb, r, ovalWidth, ovalHeight);
  if (verb == kFrame && port->rgnSave) RecordRgnShape(port, RoundRectSpans(*r, ovalWidth, ovalHeight));
  Box box;
  if (!PenShown(port) || !PortDrawBox(port, &box)) return;
  DrawVerb(port, verb, RoundRectSpans(*r, ovalWidth, ovalHeight, box), [&] {
    return RoundRectSpans(InsetByPen(*r, port->pnSize), ovalWidth - 2 * port->pnSize.h,
                          ovalHeight - 2 * port->pnSize.v, box);
  });
}

void StdOval(GrafVerb verb, const Rect* r) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || r == nullptr) return;
  if (PicRecording(port)) PicRecordShape(port, kOvalOps, verb, r, 0, 0);
  if (verb == kFrame && port->rgnSave) RecordRgnShape(port, OvalSpans(*r));
  Box box;
  if (!PenShown(port) || !PortDrawBox(port, &box)) return;
  DrawVerb(port, verb, OvalSpans(*r, box), [&] { return OvalSpans(InsetByPen(*r, port->pnSize), box); });
}

void StdArc(GrafVerb verb, const Rect* r, int16_t startAngle, int16_t arcAngle) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || r == nullptr) return;
  if (PicRecording(port)) PicRecordShape(port, kArcOps, verb, r, startAngle, arcAngle);
  Box box;
  if (!PenShown(port) || !PortDrawBox(port, &box)) return;
  SpanSet wedge = WedgeSpans(*r, startAngle, arcAngle, box);
  if (verb == kFrame) {
    /* Only the curved edge: the oval's frame restricted to the wedge. */
    SpanSet ring = FrameSpans(OvalSpans(*r, box), OvalSpans(InsetByPen(*r, port->pnSize), box));
    PaintSpans(port, CombineSpans(ring, wedge, SetOp::kSect), port->pnPat,
               port->pnMode | kPatternModeBit);
    return;
  }
  DrawVerb(port, verb, wedge, [] { return SpanSet(); });
}

void StdPoly(GrafVerb verb, PolyHandle poly) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || poly == nullptr || *poly == nullptr) return;
  if (PicRecording(port)) PicRecordPoly(port, verb, poly);
  if (verb == kFrame && port->rgnSave)
    for (const Segment& g : PolySegments(poly, false))
      RecordRgnSegment(port, Point{int16_t(g.v0), int16_t(g.h0)}, Point{int16_t(g.v1), int16_t(g.h1)});
  Box box;
  if (!PenShown(port) || !PortDrawBox(port, &box)) return;
  if (verb == kFrame) {
    PaintSpans(port, PolyFrameSpans(poly, port->pnSize, box), port->pnPat,
               port->pnMode | kPatternModeBit);
    return;
  }
  DrawVerb(port, verb, EvenOddSpans(PolySegments(poly, true), box), [] { return SpanSet(); });
}

void StdRgn(GrafVerb verb, RgnHandle rgn) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || rgn == nullptr) return;
  if (PicRecording(port)) PicRecordRgn(port, verb, rgn);
  Box box;
  if (!PenShown(port) || !PortDrawBox(port, &box)) return;
  /* Erosion looks a pen's reach around each pixel, so the region is cut to
     the box grown by the pen: inside the box the frame is the whole one's. */
  Point reach = {std::max<int16_t>(port->pnSize.v, 0), std::max<int16_t>(port->pnSize.h, 0)};
  SpanSet shape = CombineSpans(LoadRgn(rgn), BoxSpans(GrowBox(box, reach)), SetOp::kSect);
  DrawVerb(port, verb, shape, [&] { return ErodeSpans(shape, port->pnSize); });
}

void StdComment(int16_t kind, int16_t dataSize, Handle dataHandle) {
  GrafPtr port = qd.thePort;
  /* Comments are kept even while an outline is being traced. */
  if (port && port->picSave) PicRecordComment(port, kind, dataSize, dataHandle);
}

/* ---- Calls through the bottlenecks ---- */

void LineTo(int16_t h, int16_t v) {
  GrafPtr port = qd.thePort;
  if (port == nullptr) return;
  QDProcs* procs = PortProcs(port);
  (procs->lineProc ? procs->lineProc : StdLine)(Point{v, h});
}

void Line(int16_t dh, int16_t dv) {
  if (GrafPtr port = qd.thePort) LineTo(int16_t(port->pnLoc.h + dh), int16_t(port->pnLoc.v + dv));
}

static void CallRect(GrafVerb verb, const Rect* r) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->rectProc ? procs->rectProc : StdRect)(verb, r);
}

static void CallOval(GrafVerb verb, const Rect* r) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->ovalProc ? procs->ovalProc : StdOval)(verb, r);
}

static void CallRRect(GrafVerb verb, const Rect* r, int16_t ow, int16_t oh) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->rRectProc ? procs->rRectProc : StdRRect)(verb, r, ow, oh);
}

static void CallArc(GrafVerb verb, const Rect* r, int16_t start, int16_t arc) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->arcProc ? procs->arcProc : StdArc)(verb, r, start, arc);
}

static void CallPoly(GrafVerb verb, PolyHandle poly) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->polyProc ? procs->polyProc : StdPoly)(verb, poly);
}

static void CallRgn(GrafVerb verb, RgnHandle rgn) {
  QDProcs* procs = PortProcs(qd.thePort);
  if (qd.thePort) (procs->rgnProc ? procs->rgnProc : StdRgn)(verb, rgn);
}

static void SetFill(ConstPatternParam pat) {
  if (qd.thePort && pat) qd.thePort->fillPat = *pat;
}

void FrameRect(const Rect* r) { CallRect(kFrame, r); }
void PaintRect(const Rect* r) { CallRect(kPaint, r); }
void EraseRect(const Rect* r) { CallRect(kErase, r); }
void InvertRect(const Rect* r) { CallRect(kInvert, r); }
void FillRect(const Rect* r, ConstPatternParam pat) {
  SetFill(pat);
  CallRect(kFill, r);
}

void FrameOval(const Rect* r) { CallOval(kFrame, r); }
void PaintOval(const Rect* r) { CallOval(kPaint, r); }
void EraseOval(const Rect* r) { CallOval(kErase, r); }
void FillOval(const Rect* r, ConstPatternParam pat) {
  SetFill(pat);
  CallOval(kFill, r);
}

void FrameRoundRect(const Rect* r, int16_t ow, int16_t oh) { CallRRect(kFrame, r, ow, oh); }
void PaintRoundRect(const Rect* r, int16_t ow, int16_t oh) { CallRRect(kPaint, r, ow, oh); }
void EraseRoundRect(const Rect* r, int16_t ow, int16_t oh) { CallRRect(kErase, r, ow, oh); }
void InvertRoundRect(const Rect* r, int16_t ow, int16_t oh) { CallRRect(kInvert, r, ow, oh); }
void FillRoundRect(const Rect* r, int16_t ow, int16_t oh, ConstPatternParam pat) {
  SetFill(pat);
  CallRRect(kFill, r, ow, oh);
}

void FrameArc(const Rect* r, int16_t start, int16_t arc) { CallArc(kFrame, r, start, arc); }
void PaintArc(const Rect* r, int16_t start, int16_t arc) { CallArc(kPaint, r, start, arc); }
void InvertArc(const Rect* r, int16_t start, int16_t arc) { CallArc(kInvert, r, start, arc); }
void FillArc(const Rect* r, int16_t start, int16_t arc, ConstPatternParam pat) {
  SetFill(pat);
  CallArc(kFill, r, start, arc);
}

void PaintRgn(RgnHandle rgn) { CallRgn(kPaint, rgn); }
void EraseRgn(RgnHandle rgn) { CallRgn(kErase, rgn); }
void InvertRgn(RgnHandle rgn) { CallRgn(kInvert, rgn); }
void FillRgn(RgnHandle rgn, ConstPatternParam pat) {
  SetFill(pat);
  CallRgn(kFill, rgn);
}

void FramePoly(PolyHandle poly) { CallPoly(kFrame, poly); }
void PaintPoly(PolyHandle poly) { CallPoly(kPaint, poly); }
void ErasePoly(PolyHandle poly) { CallPoly(kErase, poly); }
void FillPoly(PolyHandle poly, ConstPatternParam pat) {
  SetFill(pat);
  CallPoly(kFill, poly);
}

/* ---- Polygons ---- */

PolyHandle OpenPoly(void) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || port->polySave) return nullptr;
  Handle h = NewHandleClear(kPolyHeaderBytes);
  if (h == nullptr) {
    SetQDError(memFullErr);
    return nullptr;
  }
  PolyHandle poly = reinterpret_cast<PolyHandle>(h);
  (*poly)->polySize = kPolyHeaderBytes;
  port->polySave = h;
  HidePen();
  return poly;
}

void ClosePoly(void) {
  GrafPtr port = qd.thePort;
  if (port == nullptr || port->polySave == nullptr) return;
  PolyHandle poly = reinterpret_cast<PolyHandle>(port->polySave);
  port->polySave = nullptr;
  ShowPen();
  int32_t n = PolyCount(poly);
  Rect box = {0, 0, 0, 0};
  const Point* p = PolyPoints(poly);
  for (int32_t i = 0; i < n; ++i) {
    if (i == 0) {
      box = Rect{p[0].v, p[0].h, p[0].v, p[0].h};
      continue;
    }
    box.top = std::min(box.top, p[i].v);
    box.left = std::min(box.left, p[i].h);
    box.bottom = std::max(box.bottom, p[i].v);
    box.right = std::max(box.right, p[i].h);
  }
  (*poly)->polyBBox = box;
}

void KillPoly(PolyHandle poly) {
  if (poly == nullptr) return;
  GrafPtr port = qd.thePort;
  if (port && port->polySave == Handle(poly)) {
    port->polySave = nullptr;
    ShowPen();
  }
  DisposeHandle(Handle(poly));
}

void OffsetPoly(PolyHandle poly, int16_t dh, int16_t dv) {
  if (poly == nullptr || *poly == nullptr) return;
  int32_t n = PolyCount(poly);
  Point* p = PolyPoints(poly);
  for (int32_t i = 0; i < n; ++i) {
    p[i].h = int16_t(p[i].h + dh);
    p[i].v = int16_t(p[i].v + dv);
  }
  OffsetRect(&(*poly)->polyBBox, dh, dv);
}

}  // extern "C"
