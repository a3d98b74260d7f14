/*
** TRoundRect (class 87) and TLegendFrame (class 114): boxes whose corners
** are rounded by ovals, or whose short ends are half circles (a capsule).
** The fill's corner oval is the truncated size and the frame's the rounded
** one, so a size of 8.5 fills with 8 and frames with 9: the fill then never
** shows outside the frame. A legend frame fills with the background colour
** (-8), may cast a 2-pixel shadow and has no settings dialog.
*/
#include <cstdlib>

#include "draw/draw_classes.h"
#include "draw/shape_internal.h"
#include "rgb_colors.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "view_items_gdi.h"

namespace {

using namespace nbshape;

// The corner kinds a record may hold; Validate refuses other values. The drawing and hit code asks
// whether the kind is kRoundedEnds and treats the rest as corner ovals. The number itself goes
// into the stored block, so changing it changes how existing blocks read.
constexpr UInt32 kCornerOvals = 0;
constexpr UInt32 kRoundedEnds = 1;
constexpr SInt16 kBackgroundFill = -8;
// LegendDraw shifts the shadow by this and LegendExtent grows the extent by it. The two uses must
// agree, or part of the shadow falls outside the area the item claims.
constexpr SInt16 kShadowOffset = 2;
// Pixels on either side of a straight edge that still count as hitting it.
constexpr SInt16 kEdgeTolerance = 3;

// The pointer leads into a relocatable block. A call that can move memory makes it stale, so the
// methods below copy the record or fetch the pointer again after such a call.
RoundRectRecord* RoundOf(Handle h) { return nbdraw::RecordAs<RoundRectRecord>(h); }
LegendFrameRecord* LegendOf(Handle h) { return nbdraw::RecordAs<LegendFrameRecord>(h); }

/* Fills a capsule or its parts: arcs and the middle rect. */
struct Filler {
  // Angles are QuickDraw's: degrees from 12 o'clock, positive clockwise. A start of 0 with an
  // extent of -180 is therefore the left half of the oval.
  virtual void Arc(const Rect& r, SInt16 start, SInt16 extent) const = 0;
  virtual void Box(const Rect& r) const = 0;
  virtual void RoundBox(const Rect& r, SInt16 ow, SInt16 oh) const = 0;
  virtual ~Filler() = default;
};

// Fills with the style's own colour and pattern code, which it carries along, so it does not
// depend on the foreground colour of the port.
struct PatternFiller : Filler {
  RGBColor color;
  SInt16 code;
  PatternFiller(RGBColor c, SInt16 k) : color(c), code(k) {}
  void Arc(const Rect& r, SInt16 s, SInt16 e) const override { GdiFillArcWithPattern(&color, code, &r, s, e); }
  void Box(const Rect& r) const override { GdiFillRectWithPattern(&color, code, &r); }
  void RoundBox(const Rect& r, SInt16 ow, SInt16 oh) const override {
    GdiFillRoundRectWithPattern(&color, code, &r, ow, oh);
  }
};

// Fills solid in the port's current foreground colour, whatever fill the shape has. The caller
// sets that colour first, as LegendDraw does for the shadow.
struct BlackFiller : Filler {
  void Arc(const Rect& r, SInt16 s, SInt16 e) const override { FillArc(&r, s, e, &qd.black); }
  void Box(const Rect& r) const override { FillRect(&r, &qd.black); }
  void RoundBox(const Rect& r, SInt16 ow, SInt16 oh) const override { FillRoundRect(&r, ow, oh, &qd.black); }
};

// The shrink is taken off on both sides, so the result measures side - 2 * shrink. A side of 20 at
// 0,0 with a shrink of 1 covers 1 to 19 both ways.
Rect Square(SInt16 top, SInt16 left, SInt16 side, SInt16 shrink) {
  Rect r{top, left, SInt16(top + side), SInt16(left + side)};
  InsetRect(&r, shrink, shrink);
  return r;
}

// Two half circles at the short ends and a box between them; p is the pen width, and the arcs are
// pulled in by half of it to stay under the frame. For a box 100 wide and 40 high at 0,0 with p =
// 2, the left arc's square covers 1 to 39 both ways, and the middle box runs from h 19 to 80 and
// from v 0 to 38.
void FillCapsule(const Rect& f, SInt16 p, const Filler& fill) {
  const SInt16 w = SInt16(f.right - f.left);
  const SInt16 h = SInt16(f.bottom - f.top);
  const SInt16 hh = SInt16(p / 2);
  // Equal sides take the upright branch. CapsuleHitTest decides the same way, so a square is drawn
  // and hit with its half circles at top and bottom.
  if (h < w) {
    fill.Arc(Square(f.top, f.left, h, hh), 0, -180);
    fill.Arc(Square(f.top, SInt16(f.right - h), h, hh), 0, 180);
    fill.Box(Rect{f.top, SInt16(f.left + h / 2 - hh), SInt16(f.bottom - p), SInt16(f.right - h / 2)});
  } else {
    fill.Arc(Square(f.top, f.left, w, hh), -90, 180);
    fill.Arc(Square(SInt16(f.bottom - w), f.left, w, hh), 90, 180);
    fill.Box(Rect{SInt16(f.top + w / 2 - hh), f.left, SInt16(f.bottom - w / 2), SInt16(f.right - p)});
  }
}

// Outlines the capsule with two arcs and two straight lines. Here h is half the pen width and not
// a height. With the box of 100 by 40 and p = 2, r becomes -1,-1 to 102,42, the left arc's square
// covers 0 to 41 both ways, and the lines run from h 19 to 80 at v -1 and v 40.
void FrameCapsule(const Rect& f, SInt16 p) {
  const SInt16 h = SInt16(p / 2);
  Rect r = f;
  InsetRect(&r, SInt16(-h), SInt16(-h));
  ++r.right;
  ++r.bottom;
  const SInt16 w = SInt16(r.right - r.left);
  const SInt16 height = SInt16(r.bottom - r.top);
  PenSize(p, p);
  if (height < w) {
    Rect left = Square(r.top, r.left, height, h);
    Rect right = Square(r.top, SInt16(r.right - height), height, h);
    ArcFrameWithArrowheads(&left, 0, -180, p, 0, 0);
    ArcFrameWithArrowheads(&right, 0, 180, p, 0, 0);
    // Set again so that the straight sides do not depend on the pen size the arc calls leave
    // behind.
    PenSize(p, p);
    const SInt16 from = SInt16(r.left + height / 2 - h);
    const SInt16 to = SInt16(r.right - height / 2 - h);
    MoveTo(from, r.top);
    LineTo(to, r.top);
    // QuickDraw's pen hangs below and to the right of its position, so the far line starts p
    // pixels inside the bottom edge to end flush with it.
    MoveTo(from, SInt16(r.bottom - p));
    LineTo(to, SInt16(r.bottom - p));
  } else {
    Rect top = Square(r.top, r.left, w, h);
    Rect bottom = Square(SInt16(r.bottom - w), r.left, w, h);
    ArcFrameWithArrowheads(&top, -90, 180, p, 0, 0);
    ArcFrameWithArrowheads(&bottom, 90, 180, p, 0, 0);
    PenSize(p, p);
    const SInt16 from = SInt16(r.top + w / 2 - h);
    const SInt16 to = SInt16(r.bottom - w / 2 - h);
    MoveTo(r.left, from);
    LineTo(r.left, to);
    MoveTo(SInt16(r.right - p), from);
    LineTo(SInt16(r.right - p), to);
  }
}

/* Fix2Long rounds; the fill wants the integer part. */
SInt16 IntegerPart(Fixed x) { return SInt16(x / 0x10000); }

/* Fill of kind 0 or 1 on F: truncated corner ovals. */
void FillCorners(const RoundRectRecord& rr, const Rect& f, SInt16 p, const Filler& fill) {
  if (rr.cornerKind == kRoundedEnds) {
    FillCapsule(f, p, fill);
    return;
  }
  const SInt16 ow = IntegerPart(rr.cornerOvalWidth);
  const SInt16 oh = IntegerPart(rr.cornerOvalHeight);
  // A plain box is used when both ovals are zero; if just one of them is, the call still goes to
  // RoundBox with that zero. The test is on the truncated size, so 0.5 fills as a plain box.
  if (ow == 0 && oh == 0) fill.Box(f);
  else fill.RoundBox(f, ow, oh);
}

/* Frame of kind 0 or 1 on F: rounded corner ovals. */
void FrameCorners(const RoundRectRecord& rr, const Rect& f, SInt16 p) {
  if (rr.cornerKind == kRoundedEnds) {
    FrameCapsule(f, p);
    return;
  }
  // FixRound takes a size of 0.5 or more up to a whole pixel, so a frame can have rounded corners
  // where the truncated fill has square ones.
  const SInt16 ow = FixRound(rr.cornerOvalWidth);
  const SInt16 oh = FixRound(rr.cornerOvalHeight);
  PenSize(p, p);
  if (ow == 0 && oh == 0) FrameRect(&f);
  else FrameRoundRect(&f, ow, oh);
}

// Fills first and frames second, so that the frame covers the rim of the fill. A fill or border
// code of 0 leaves out that part.
OMStatus Draw(OMMessage* message) {
  RoundRectRecord* r = RoundOf(message->data);
  if (r == nullptr) return nilHandleErr;
  // Drawing can move memory, so the work is done on a copy and the style reference below points
  // into that copy, not into the handle's block.
  const RoundRectRecord rr = *r;
  const ShapeStyle& s = rr.shape.style;
  const SInt16 p = PenPixels(s);
  UsePen(s);
  const Rect f = FrameRectOf(rr.shape.item.bounds, p);
  if (s.shFill != 0) {
    SetForeRGB(&s.fillColor);
    FillCorners(rr, f, p, PatternFiller(s.fillColor, s.shFill));
  }
  // The fill has left the fill colour in the port; without this call the frame would be drawn in
  // it.
  SetForeRGB(&s.penColor);
  if (s.shBorder != 0) FrameCorners(rr, f, p);
  return kOMDone;
}

// Carries the corner settings through the untyped argument of the feedback routine. The bounds in
// this copy go unused, since the rectangle being dragged arrives as a parameter.
struct FeedbackCorners {
  RoundRectRecord corners;
};

// Centres the pen on the dragged rectangle by moving it up and left by half the pen, then adds one
// pixel at right and bottom. For a size of 3, a rectangle of top 10, left 10, bottom 50, right 90
// becomes 9, 9, 50, 90.
void RoundFeedback(const Rect& r, SInt16 size, void* arg) {
  const SInt16 k = SInt16(size / 2);
  const Rect f{SInt16(r.top - k), SInt16(r.left - k), SInt16(r.bottom - k + 1), SInt16(r.right - k + 1)};
  FrameCorners(static_cast<FeedbackCorners*>(arg)->corners, f, size);
}

OMStatus CreateByDragging(ItemPointMessage& m) {
  RoundRectRecord* r = RoundOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  // A copy on the stack gives the feedback corners that stay put even if the record's block moves
  // during the drag.
  FeedbackCorners corners{*r};
  return ShapeCreateByDragging(m.header.target, m.header.data, m.point, RoundFeedback, &corners);
}

/* ---- Hit tests ---- */

bool Filled(const ShapeRecord& s) { return s.style.shFill != 0; }

/* 1 on the outline (hit), 0 inside, 2 outside. */
SInt16 Wedge(const Rect& r, SInt16 start, SInt16 extent, Point p) { return PtInArcWedge(r, start, extent, p); }

// Tries the four corner wedges, then the strip between the left and right corners, then the strip
// between the upper and lower ones. An outline hit counts with or without a fill; a point inside
// counts just for a filled shape.
bool RoundRectHitTest(const RoundRectRecord& rr, Point p) {
  const Rect b = rr.shape.item.bounds;
  const bool filled = Filled(rr.shape);
  const SInt16 oh = FixRound(rr.cornerOvalHeight);
  const SInt16 ow = FixRound(rr.cornerOvalWidth);
  struct Corner {
    Rect r;
    SInt16 start, extent;
  };
  // Each entry is a corner's whole oval with the quarter that belongs to the outline: top left,
  // bottom left, bottom right, top right. Start 180 with extent 90, for instance, runs from 6
  // o'clock clockwise to 9 o'clock, the bottom left quarter.
  const Corner corners[4] = {
      {{b.top, b.left, SInt16(b.top + oh), SInt16(b.left + ow)}, 0, -90},
      {{SInt16(b.bottom - oh), b.left, b.bottom, SInt16(b.left + ow)}, 180, 90},
      {{SInt16(b.bottom - oh), SInt16(b.right - ow), b.bottom, b.right}, 180, -90},
      {{b.top, SInt16(b.right - ow), SInt16(b.top + oh), b.right}, 0, 90},
  };
  for (const Corner& c : corners) {
    const SInt16 answer = Wedge(c.r, c.start, c.extent, p);
    if (answer == 1) return true;
    if (answer == 0) return filled;
  }
  const int t = kEdgeTolerance;
  // The strip between the oval centres, widened by the tolerance above and below. For a box 100
  // wide and 40 high at 0,0 with ovals of 20 it spans h 10 to 90 and v -3 to 43; v from -3 to 3 or
  // from 37 to 43 is the outline, and the rest is interior.
  if (p.h >= b.left + ow / 2 && p.h <= b.right - ow / 2 && p.v >= b.top - t && p.v <= b.bottom + t) {
    if (std::abs(p.v - b.top) <= t || std::abs(p.v - b.bottom) <= t) return true;
    return filled;
  }
  // Reached by points left or right of the strip above. In the same example a point at h 2, v 20
  // hits the left edge, while h 5, v 20 is interior.
  if (p.h >= b.left - t && p.h <= b.right + t && p.v >= b.top + oh / 2 && p.v <= b.bottom - oh / 2) {
    if (std::abs(p.h - b.left) <= t || std::abs(p.h - b.right) <= t) return true;
    return filled;
  }
  return false;
}

// Splits the capsule into two end squares s and t, the middle rect m, and two long sides taken
// from the edges of m. For a box 100 wide and 40 high at 0,0, s spans h 1 to 39, t spans h 64 to
// 102, m runs from h 19 to 80 and v 0 to 37, and the sides lie at v 0 and v 37.
bool CapsuleHitTest(const RoundRectRecord& rr, Point p) {
  const Rect b = rr.shape.item.bounds;
  const bool filled = Filled(rr.shape);
  const SInt16 w = SInt16(b.right - b.left);
  const SInt16 h = SInt16(b.bottom - b.top);
  Rect s, t, m;
  SInt16 sStart, sExtent, tStart, tExtent;
  Point sideA0, sideA1, sideB0, sideB1;
  if (h >= w) {
    s = Rect{b.top, SInt16(b.left - 1), SInt16(b.top + w - 2), SInt16(b.left + w + 1)};
    t = s;
    OffsetRect(&t, 0, SInt16(h - w + 3));
    // Starting at 3 o'clock, -180 sweeps over the top and 180 under the bottom, so s is the upper
    // half circle and t the lower one.
    sStart = 90, sExtent = -180, tStart = 90, tExtent = 180;
    m = Rect{SInt16(b.top + w / 2 - 1), b.left, SInt16(b.bottom - w / 2), SInt16(b.right - 3)};
    sideA0 = Point{m.top, m.left}, sideA1 = Point{m.bottom, m.left};
    sideB0 = Point{m.top, m.right}, sideB1 = Point{m.bottom, m.right};
  } else {
    s = Rect{b.top, SInt16(b.left + 1), SInt16(b.top + h), SInt16(b.left + h - 1)};
    t = s;
    OffsetRect(&t, SInt16(w - h + 3), 0);
    sStart = 0, sExtent = -180, tStart = 0, tExtent = 180;
    m = Rect{b.top, SInt16(b.left + h / 2 - 1), SInt16(b.bottom - 3), SInt16(b.right - h / 2)};
    sideA0 = Point{m.top, m.left}, sideA1 = Point{m.top, m.right};
    sideB0 = Point{m.bottom, m.left}, sideB1 = Point{m.bottom, m.right};
  }
  const SInt16 inS = Wedge(s, sStart, sExtent, p);
  // A point inside an end of an unfilled capsule is no hit yet; it goes on to the side test, which
  // may still accept it close to a long side.
  if (inS == 1 || (inS == 0 && filled)) return true;
  const SInt16 inT = Wedge(t, tStart, tExtent, p);
  if (inT == 1 || (inT == 0 && filled)) return true;
  if (PointNearSegment(p, sideA0, sideA1, kEdgeTolerance) || PointNearSegment(p, sideB0, sideB1, kEdgeTolerance)) {
    return true;
  }
  return filled && PtInRect(p, &m);
}

// The answer is cleared before the checks, so an error or a hidden item leaves kHitNothing.
// Handles are tried before the shape itself and win where they overlap it.
OMStatus Hit(ItemPointMessage& m) {
  m.value = kHitNothing;
  if (RoundOf(m.header.data) == nullptr) return nilHandleErr;
  if (!ItemVisible(m.header.target)) return kOMDone;
  const RoundRectRecord rr = *RoundOf(m.header.data);
  if (ShapeHitHandle(rr.shape.item.bounds, m.point)) {
    m.value = kHitHandle;
    return kOMDone;
  }
  const bool hit = rr.cornerKind == kRoundedEnds ? CapsuleHitTest(rr, m.point) : RoundRectHitTest(rr, m.point);
  if (hit) m.value = kHitInside;
  return kOMDone;
}

/* ---- Style, stored block, validation ---- */

void TakeViewCorners(Handle data) {
  RoundRectRecord* r = RoundOf(data);
  ViewRecord* view = nbitemview::GetViewPtrFromId(r->shape.item.view);
  if (view == nullptr) return;
  r->cornerKind = view->cornerKind;
  r->cornerOvalHeight = view->cornerOvalHeight;
  r->cornerOvalWidth = view->cornerOvalWidth;
}

// Runs after the inherited handler has succeeded, because the corners come from the view whose id
// is in the item's record.
OMStatus Attach(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status == kOMDone && RoundOf(message->data) != nullptr) TakeViewCorners(message->data);
  return status;
}

OMStatus GetStyle(ItemStyleMessage& m) {
  OMStatus status = AnswerStyleBits(m, kStyleCorner, nullptr);
  RoundRectRecord* r = RoundOf(m.header.data);
  // With no style record to fill, the caller gets just the answer about the style bits.
  if (status != kOMDone || m.style == nullptr || r == nullptr) return status;
  m.style->cornerOvalWidth = r->cornerOvalWidth;
  m.style->cornerOvalHeight = r->cornerOvalHeight;
  m.style->cornerKind = r->cornerKind;
  return kOMDone;
}

OMStatus SetStyle(ItemStyleMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone || m.style == nullptr) return status;
  RoundRectRecord* r = RoundOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  if ((m.style->present & kStyleCorner) == 0) return kOMDone;
  const ItemStyleAttributes a = *m.style;
  const bool same = a.cornerOvalHeight == r->cornerOvalHeight && a.cornerOvalWidth == r->cornerOvalWidth &&
                    a.cornerKind == r->cornerKind;
  // The corners are written if they differ and OMImChanging agrees. The record is fetched again
  // afterwards, since that call may have moved the block.
  if (!same && OMImChanging(m.header.target, kChangeKindEdit) == kOMDone) {
    r = RoundOf(m.header.data);
    r->cornerOvalHeight = a.cornerOvalHeight;
    r->cornerOvalWidth = a.cornerOvalWidth;
    r->cornerKind = a.cornerKind;
  }
  // Runs for equal or refused corners as well, as the inherited handler may have changed other
  // parts of the style.
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus Flatten(FlattenMessage& m) {
  RoundRectRecord* r = RoundOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const RoundRectRecord rr = *r;
  // Layout of the block: height at 4, width at 8, kind at 12, four little-endian bytes apiece.
  // Unflatten must use the same offsets; the first four bytes are not written here.
  return WriteBlock(m, kRoundRectBlockSize, [&](UInt8* b) {
    nble::PutI32(b + 4, rr.cornerOvalHeight);
    nble::PutI32(b + 8, rr.cornerOvalWidth);
    nble::PutU32(b + 12, rr.cornerKind);
  });
}

OMStatus Unflatten(UnflattenMessage& m) {
  return ReadBlock(m, sizeof(RoundRectRecord), kRoundRectBlockSize, [](Handle data, const UInt8* b) {
    RoundRectRecord* r = RoundOf(data);
    r->cornerOvalHeight = nble::GetI32(b + 4);
    r->cornerOvalWidth = nble::GetI32(b + 8);
    r->cornerKind = nble::GetU32(b + 12);
    return kOMDone;
  });
}

// The verdict travels in m.valid, while the status returned is kOMDone even if the inherited check
// fails. A verdict of 0 from the inherited handler is left standing.
OMStatus Validate(OMValidateMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  RoundRectRecord* r = RoundOf(m.header.data);
  if (status == kOMDone && m.valid != 0 && r != nullptr) {
    if (r->cornerOvalHeight < 0 || r->cornerOvalWidth < 0 || (r->cornerKind != kCornerOvals && r->cornerKind != kRoundedEnds)) {
      m.valid = 0;
    }
  }
  if (status != kOMDone) m.valid = 0;
  return kOMDone;
}

// Zero ovals draw as a plain rectangle, which is how a new record looks until Attach copies the
// view's corners.
void ClearCorners(Handle data) {
  RoundRectRecord* r = RoundOf(data);
  r->cornerOvalHeight = 0;
  r->cornerOvalWidth = 0;
  r->cornerKind = kCornerOvals;
}

OMStatus AnswerByte(ItemByteMessage& m, UInt8 value) {
  m.value = value;
  return kOMDone;
}

OMStatus Options(ItemByteMessage& m) {
  bool cancelled = false;
  OMStatus status = RunCornerDialog(m.header.target, &cancelled);
  // Just kItemOptions reports a cancelled dialog; for kItemOptionsAgain the value is left
  // untouched.
  if (m.header.code == kItemOptions) m.value = cancelled ? 1 : 0;
  return status;
}

/* ---- Legend frames ---- */

void LegendDefaults(Handle data) {
  LegendFrameRecord* r = LegendOf(data);
  r->round.shape.style.shFill = kBackgroundFill;
  r->round.shape.style.fillColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  r->shadow = 0;
}

// Applies the defaults after the inherited attach so that a fill set there gives way to the
// background fill. It also turns the shadow off.
OMStatus LegendAttach(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status == kOMDone && LegendOf(message->data) != nullptr) LegendDefaults(message->data);
  return status;
}

// The shadow goes down first, so that the inherited drawing covers it except for the strip at
// right and bottom. It is a solid shape with the corners of the fill, even if the frame itself has
// no fill.
OMStatus LegendDraw(OMMessage* message) {
  LegendFrameRecord* r = LegendOf(message->data);
  if (r == nullptr) return nilHandleErr;
  if (r->shadow != 0) {
    const RoundRectRecord rr = r->round;
    const SInt16 p = PenPixels(rr.shape.style);
    Rect f = FrameRectOf(rr.shape.item.bounds, p);
    OffsetRect(&f, kShadowOffset, kShadowOffset);
    const RGBColor black{0, 0, 0};
    SetForeRGB(&black);
    FillCorners(rr, f, p, BlackFiller());
  }
  return OMInheritMessage(message);
}

// Marks the frame with a gray outline around its extent. The extent is brought up to date before
// the record is fetched, and the pen is put back afterwards.
OMStatus LegendHandles(OMMessage* message) {
  nbdraw::EnsureExtent(message->target);
  LegendFrameRecord* r = LegendOf(message->data);
  if (r == nullptr) return nilHandleErr;
  const Rect extent = r->round.shape.item.extent;
  PenState saved;
  GetPenState(&saved);
  PenNormal();
  PenPat(&qd.gray);
  FrameRect(&extent);
  SetPenState(&saved);
  return kOMDone;
}

// Adds the shadow to the extent the inherited handler has just computed. Without that fresh value
// the 2 pixels would add up from call to call.
OMStatus LegendExtent(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  LegendFrameRecord* r = LegendOf(message->data);
  if (status != kOMDone || r == nullptr) return status;
  if (r->shadow != 0) {
    r->round.shape.item.extent.right += kShadowOffset;
    r->round.shape.item.extent.bottom += kShadowOffset;
  }
  return kOMDone;
}

// Reduces the value to 0 or 1 before comparing, so 5 on a frame that already has a shadow changes
// nothing. A refused change also returns kOMDone.
OMStatus LegendSetShadow(ItemByteMessage& m) {
  LegendFrameRecord* r = LegendOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const UInt8 shadow = m.value != 0 ? 1 : 0;
  if (r->shadow == shadow || OMImChanging(m.header.target, kChangeKindEdit) != kOMDone) return kOMDone;
  // The old area is invalidated before the flag changes: once the shadow is off, the new extent no
  // longer covers the strip it occupied.
  OMSendSimpleMsg(m.header.target, kItemInvalidate);
  r = LegendOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  r->shadow = shadow;
  RecomputeAndInval(m.header.target);
  return kOMDone;
}

OMStatus LegendFlatten(FlattenMessage& m) {
  LegendFrameRecord* r = LegendOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const UInt8 shadow = r->shadow;
  // The shadow is the single byte at offset 4 that this block carries; the corners are not part of
  // it.
  return WriteBlock(m, kLegendFrameBlockSize, [&](UInt8* b) { b[4] = shadow; });
}

OMStatus LegendUnflatten(UnflattenMessage& m) {
  return ReadBlock(m, sizeof(LegendFrameRecord), kLegendFrameBlockSize, [](Handle data, const UInt8* b) {
    LegendOf(data)->shadow = b[4];
    return kOMDone;
  });
}

}  // namespace

// Class messages are answered here without passing them on; codes not listed go to the inherited
// handler. Create and initialise share one routine, which gets the record size and the function
// that sets its defaults.
extern "C" OMStatus TRoundRect(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(RoundRectRecord), ClearCorners);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemCreateByDrag: return CreateByDragging(OMArgs<ItemPointMessage>(message));
    case kItemAttach: return Attach(message);
    case kItemHitTest: return Hit(OMArgs<ItemPointMessage>(message));
    case kItemHasOptions:
    case kItemHasSettings: return AnswerByte(OMArgs<ItemByteMessage>(message), 1);
    case kItemGetStyle: return GetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kItemDraw: return Draw(message);
    case kItemOptions:
    case kItemOptionsAgain: return Options(OMArgs<ItemByteMessage>(message));
    default: return OMInheritMessage(message);
  }
}

// Replaces the messages in which a legend frame differs; the others, hit tests and style among
// them, go to the inherited handler.
extern "C" OMStatus TLegendFrame(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate:
    case kOMInitializeData: return CreateOrInitialise(message, sizeof(LegendFrameRecord), LegendDefaults);
    case kItemAttach: return LegendAttach(message);
    case kOMFlatten: return LegendFlatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return LegendUnflatten(OMArgs<UnflattenMessage>(message));
    case kItemHasOptions:
    case kItemHasSettings: return AnswerByte(OMArgs<ItemByteMessage>(message), 0);
    case kItemDraw: return LegendDraw(message);
    case kItemDrawHandles: return LegendHandles(message);
    case kItemComputeExtent: return LegendExtent(message);
    case kItemSetShadow: return LegendSetShadow(OMArgs<ItemByteMessage>(message));
    default: return OMInheritMessage(message);
  }
}
