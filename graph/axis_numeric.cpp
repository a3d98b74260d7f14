/*
** TNumericAxis (class 105, parent TAxis): tick marks, grid lines and labels
** drawn from a tick list its subclasses compute (626), the lock flags of the
** bounds, the include-zero flag, the label skip, and the nice-scale rule the
** subclasses fit their ranges with.
**
** The nice scale follows the classic "loose labelling" scheme (a step of
** 1, 0.5, 0.2, 0.25 or 0.1 times a power of ten giving more than 5 and at
** most 10 steps over the range widened by a fiftieth on each side), done
** in single precision as the stored bounds are singles; the floors are
** exact (std::floor), so they do not depend on the rounding direction.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "rgb_colors.h"
#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/resources/resource_manager.h"
#include "view_set.h"
#include "view_shapes.h"
#include "view_text.h"

namespace nbaxis {

// Saturates instead of casting blindly, because converting an out-of-range double to an integer is
// undefined in C++. NaN becomes 0.
SInt32 FloorToLong(double x) {
  if (std::isnan(x)) return 0;
  const double f = std::floor(x);
  return f <= double(INT32_MIN) ? INT32_MIN : f >= double(INT32_MAX) ? INT32_MAX : SInt32(f);
}

SInt32 CeilToLong(double x) {
  if (std::isnan(x)) return 0;
  const double c = std::ceil(x);
  return c <= double(INT32_MIN) ? INT32_MIN : c >= double(INT32_MAX) ? INT32_MAX : SInt32(c);
}

// Out-of-range values are caught before RoundToLong sees them, so it is called only with numbers
// strictly inside the 32-bit range.
SInt32 RoundedLong(double x) {
  if (std::isnan(x)) return 0;
  return x <= double(INT32_MIN) ? INT32_MIN : x >= double(INT32_MAX) ? INT32_MAX : RoundToLong(x);
}

// The step is shrunk by one percent so that a last tick which rounding puts just past upper is
// still counted. From 0 to 10 by 2, q is 10 / 1.98 = 5.05, which gives 6 ticks. A zero step over a
// positive range makes q infinite and returns INT32_MAX; zero over zero is NaN and returns 0, as
// does a reversed range.
SInt32 RealTickCount(float lower, float upper, float step) {
  const double q = double(upper - lower) / (double(step) * 0.99);
  if (std::isnan(q) || q < 0) return 0;
  if (q >= double(INT32_MAX - 1)) return INT32_MAX;
  return std::max<SInt32>(0, SInt32(std::floor(q)) + 1);
}

// Each value is computed from its index and not by repeated adding, so rounding errors do not
// build up along the axis. A result under a hundredth of a step is taken as zero, which keeps a
// residue such as 1e-8 from reaching a label.
float RealTickValue(float lower, float step, SInt32 i) {
  const float v = lower + float(i) * step;
  return std::fabs(v) < step / 100.0f ? 0.0f : v;
}

// Keeps the divisor in IntegerTickCount at 1 or more.
SInt32 IntegerWidth(SInt32 width) { return width < 1 ? 1 : width; }

// The subtraction is done in 64 bits because the distance between two 32-bit bounds can overflow
// 32 bits. From 0 to 10 with width 3 the result is 10 / 3 + 1 = 4, for the ticks 0, 3, 6 and 9.
SInt32 IntegerTickCount(SInt32 lower, SInt32 upper, SInt32 width) {
  const SInt64 n = (SInt64(upper) - SInt64(lower)) / IntegerWidth(width) + 1;
  return n < 0 ? 0 : n > INT32_MAX ? INT32_MAX : SInt32(n);
}

// Takes ownership of the tick handle: it is disposed of after the message whatever the status, so
// the caller must not use or dispose of it again.
OMStatus DrawTickList(ObjectID self, Handle ticks, SInt16 count, SInt32 scale, float logBase) {
  AxisTickListMessage m{};
  m.ticks = ticks;
  m.count = count;
  m.scale = scale;
  m.logBase = logBase;
  const OMStatus status = SendSelf(m.header, self, kAxisDrawTicks);
  DisposeHandle(ticks);
  return status;
}

}  // namespace nbaxis

namespace {

using nbaxis::NumericOf;
using nbaxis::kAxisChangeKind;

constexpr SInt16 kMaxTickLength = 71;
constexpr SInt16 kMaxMinorCount = 99;
constexpr SInt16 kMinMinorPixels = 8;
constexpr SInt16 kPatternList = 128;
/* Offset 15 of the graph class settings: the alternate number form. */
constexpr Size kAltNumberFormOffset = 15;

/* The candidate step factors in the order they are tried, and the minor
   counts each allows. */
constexpr double kStepFactors[5] = {1.0, 0.5, 0.2, 0.25, 0.1};

// The index is the one-based position of the step factor in kStepFactors, with 0 meaning none.
// Each list holds the divisions that leave a round minor step: a half divides by 2, 5 or 10 but
// not by 4, which would give 0.125.
SInt16 AxisChooseMinorCount(int index, SInt16 length, float lower, float upper, float step) {
  static const SInt16 kOnes[] = {1, 2, 4, 5, 10};
  static const SInt16 kHalves[] = {1, 2, 5, 10};
  static const SInt16 kFifths[] = {1, 2, 4, 10};
  static const SInt16 kQuarters[] = {1, 5, 10};
  const SInt16* list = nullptr;
  int count = 0;
  switch (index) {
    case 1:
    case 5: list = kOnes, count = 5; break;
    case 2: list = kHalves, count = 4; break;
    case 3: list = kFifths, count = 4; break;
    case 4: list = kQuarters, count = 3; break;
    default: return 1;
  }
  const float span = upper - lower;
  // Pixels covered by one major step. With length 300, step 2 and span 12 this is 50; for the 0.2
  // factor, 10 divisions leave 5 pixels each and are refused, while 4 leave 12 and are taken.
  const SInt32 pixels = span > 0 ? nbaxis::RoundedLong(float(length) * step / span) : 0;
  // Tries the finest division first. Entry 0 of each list is 1, so the search ends with no
  // subdivision when nothing else fits.
  int i = count - 1;
  while (i > 0 && pixels / list[i] < kMinMinorPixels) --i;
  return list[i];
}

// The pen width is a 16.16 fixed-point number, so the shift makes it one pixel. Placement 1 puts
// the tick on the label side.
void TickDefaults(AxisTickAttributes& t, SInt16 length) {
  const RGBColor black{0, 0, 0};
  MakeLineStyle(&black, Fixed(1) << 16, 1, &t.pen);
  t.placement = 1;
  t.length = length;
}

// A missing, purged or too short settings block yields 0, so the byte is read only when the block
// reaches past its offset.
UInt8 AltNumberFormSetting() {
  Handle settings = GraphGetClassSettings();
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) <= kAltNumberFormOffset) return 0;
  return UInt8((*settings)[kAltNumberFormOffset]);
}

// Passed to InitialiseRecord as the callback that fills this class's part of the data. The whole
// record is reset first, so fields not set below start as zero.
void Defaults(Handle h) {
  NumericAxisData* d = NumericOf(h);
  if (d == nullptr) return;
  NumericAxisRecord& n = d->numeric;
  n = NumericAxisRecord{};
  TickDefaults(n.numMajorTicks, 4);
  TickDefaults(n.numMinorTicks, 2);
  n.numGridPlacement = 1;
  n.numNumMinorPerMajor = 2;
  n.numAltNumberForm = AltNumberFormSetting();
  n.numLabelSkip = 1;
}

// Placement 0 draws no tick, 1 draws on the label side, 2 on the opposite side and 3 on both.
// DrawOneTick and AxisTickOverhang rely on these codes.
bool TickAttributesValid(const AxisTickAttributes& t) {
  return LineStyleWidthIsValid(&t.pen) && t.placement >= 0 && t.placement <= 3 && t.length >= 0 &&
         t.length <= kMaxTickLength;
}

// The parent checks its own part first, and its rejection stands. The verdict is then set to
// invalid up front, so each early return reports bad data; kOMDone only says that the check was
// carried out.
OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  const NumericAxisData* d = NumericOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || d == nullptr) return kOMDone;
  m.valid = 0;
  const NumericAxisRecord& n = d->numeric;
  if (!TickAttributesValid(n.numMajorTicks) || !TickAttributesValid(n.numMinorTicks)) return kOMDone;
  if (n.numGridPlacement < 0 || n.numGridPlacement > 3) return kOMDone;
  if (n.numNumMinorPerMajor < 0 || n.numNumMinorPerMajor > kMaxMinorCount) return kOMDone;
  m.valid = 1;
  return kOMDone;
}

OMStatus SetStyle(ItemStyleMessage& m) {
  const ObjectID self = m.header.target;
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  NumericAxisData* d = NumericOf(OMGetObjectData(self));
  if (d == nullptr || m.style == nullptr) return kOMDone;
  const ItemStyleAttributes& s = *m.style;
  // 0x00C8 combines the three bits tested in the loop: 0x0080 for width, 0x0040 for pattern and
  // 0x0008 for colour. Attributes whose bit is clear keep their value in both tick kinds.
  if (s.present & 0x00C8) {
    for (AxisTickAttributes* t : {&d->numeric.numMajorTicks, &d->numeric.numMinorTicks}) {
      if (s.present & 0x0040) t->pen.pattern = s.penPattern;
      if (s.present & 0x0080) t->pen.width = s.penWidth;
      if (s.present & 0x0008) t->pen.color = s.color;
    }
  }
  ViewItemRecomputeAndInval(self);
  if (d->item.view != 0) AxisInvalFramedRect(NumericOf(OMGetObjectData(self))->item.view, self);
  return kOMDone;
}

// The first value is the overhang opposite the labels and the second the one on the label side.
OMStatus Overhangs(AxisPairMessage& m) {
  const NumericAxisData* d = NumericOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  m.first = AxisTickOverhang(m.header.data, false);
  m.second = AxisTickOverhang(m.header.data, true);
  return kOMDone;
}

// Widens the rectangle the parent has already filled in, so inheriting must come first. The
// label-side overhang goes to the bottom of a horizontal axis and to the left of a vertical one.
OMStatus Margins(AxisRectMessage& m) {
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  Handle h = OMGetObjectData(m.header.target);
  if (NumericOf(h) == nullptr) return kOMDone;
  const SInt16 label = AxisTickOverhang(h, true);
  const SInt16 other = AxisTickOverhang(h, false);
  if (AxisIsHorizontal(h)) {
    m.rect.bottom = SInt16(m.rect.bottom + label);
    m.rect.top = SInt16(m.rect.top - other);
  } else {
    m.rect.left = SInt16(m.rect.left - label);
    m.rect.right = SInt16(m.rect.right + other);
  }
  return kOMDone;
}

/* 640: the strip of the frame's far side holding the mirrored ticks. */
OMStatus FramedArea(AxisRectMessage& m) {
  Handle h = m.header.data;
  const NumericAxisData* d = NumericOf(h);
  if (d == nullptr) return kOMNotHandled;
  // This one-pixel placeholder is the answer for an unframed axis, and also when the graph's
  // bounds cannot be had.
  m.rect = Rect{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
  if (d->axis.axFramed == 0) return kOMDone;
  const SInt16 wt = PenWidthPixels(d->numeric.numMajorTicks.pen.width);
  const SInt16 w = PenWidthPixels(d->axis.axLine.width);
  const SInt16 oL = AxisTickOverhang(h, true);
  const SInt16 oP = AxisTickOverhang(h, false);
  const bool horizontal = AxisIsHorizontal(h);
  Rect b{};
  if (!nbaxis::ItemRect(d->axis.axGraph, kItemGetBounds, &b)) return kOMDone;
  // Mirrored ticks point the opposite way, so the label-side overhang extends outward from the
  // graph and the other one inward. With b.top 50, oL 4, oP 0 and w 1, a horizontal axis gets a
  // strip from 44 to 52.
  if (horizontal)
    m.rect = Rect{SInt16(b.top - oL - w - 1), SInt16(b.left - (wt >> 1)), SInt16(b.top + oP + w + 1),
                  SInt16(b.right + wt)};
  else
    m.rect = Rect{SInt16(b.top - (wt >> 1)), SInt16(b.right - oP - w - 1), SInt16(b.bottom + wt),
                  SInt16(b.right + oL + w + 1)};
  return kOMDone;
}

OMStatus ParamLocks(AxisPairMessage& m) {
  const NumericAxisData* d = NumericOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  m.first = d->numeric.numLowerParamLocked;
  m.second = d->numeric.numUpperParamLocked;
  return kOMDone;
}

// Equal flags return before OMImChanging, so a request that alters nothing announces no change. A
// status other than done from that call stops the update with the record untouched.
OMStatus SetParamLocks(AxisPairMessage& m) {
  const ObjectID self = m.header.target;
  NumericAxisData* d = NumericOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const UInt8 lower = UInt8(m.first), upper = UInt8(m.second);
  if (lower == d->numeric.numLowerParamLocked && upper == d->numeric.numUpperParamLocked) return kOMDone;
  const OMStatus status = OMImChanging(self, kAxisChangeKind);
  if (status != kOMDone) return status;
  // The pointer is fetched again because the data lives in a relocatable block, which may have
  // moved during the call above.
  d = NumericOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  d->numeric.numLowerParamLocked = lower;
  d->numeric.numUpperParamLocked = upper;
  return kOMDone;
}

OMStatus SetEndInset(AxisPairMessage& m) {
  const ObjectID self = m.header.target;
  NumericAxisData* d = NumericOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const bool noZeroLine = UInt8(m.second) != 0;
  // Placement 0 is the only value that counts as off here; 1, 2 and 3 all count as on.
  const bool gridOff = d->numeric.numGridPlacement == 0;
  if (m.first == d->axis.axEndInset && noZeroLine == gridOff) return kOMDone;
  const OMStatus status = OMImChanging(self, kAxisChangeKind);
  if (status != kOMDone) return status;
  d = NumericOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  d->axis.axEndInset = m.first;
  // The placement is written only when the on/off state really changes, so a stored 2 or 3
  // survives a request that leaves the grid on. Switching on from 0 gives 1, for which
  // MakeTickState draws neither major nor minor grid lines.
  if (noZeroLine != gridOff) d->numeric.numGridPlacement = noZeroLine ? 0 : 1;
  return kOMDone;
}

/* ---- Drawing from a tick list (626) ---- */

struct TickState {
  bool horizontal;
  // Tick lengths split into horizontal and vertical parts by Project; DrawMirroredTick negates
  // them to point the other way.
  SInt16 majorDh, majorDv, minorDh, minorDv;
  SInt16 majorWidth, minorWidth;
  SInt16 axisWidth;
  SInt32 labelSide;
  Point labelOffset;
  SInt16 ascent;
  bool textColourDiffers;
  // Distance from the axis to the opposite side of the graph, used both as the length of grid
  // lines and as the shift to the mirrored ticks.
  SInt16 frameDistance;
  bool gridMajors, gridMinors;
  SInt16 minorCount;
};

/* A length along the tick direction (down on a horizontal axis, right on a
   vertical one), as the line's angle gives it. */
Point Project(Fixed angle, SInt16 length) {
  // A Fract has 30 fractional bits, so multiplying a plain integer by it gives a plain integer.
  // Point takes v before h, hence the sine first.
  const Fract c = FracCos(angle), s = FracSin(angle);
  return Point{SInt16(FracMul(length, s)), SInt16(FracMul(length, c))};
}

// Draws relative to the current pen position, so the caller must move the pen to the tick's point
// first. It leaves both pen size and position changed.
void DrawOneTick(const TickState& st, SInt16 width, SInt16 dh, SInt16 dv, SInt32 placement, bool mirrored) {
  if (placement == 0) return;
  // A wide pen is thickened only across the tick and stays one pixel along it, so the width does
  // not lengthen the tick.
  if (width < 2) PenSize(width, width);
  else if (st.horizontal) PenSize(width, 1);
  else PenSize(1, width);
  const SInt16 w = st.axisWidth;
  const bool moveAcross = (placement == 1 && (st.horizontal != mirrored)) ||
                          (placement == 2 && (st.horizontal == mirrored)) || (placement == 3 && mirrored);
  if (moveAcross) {
    if (st.horizontal) Move(0, SInt16(w - 1));
    else Move(SInt16(w - 1), 0);
  }
  // The pen hangs right and below its point, so half the width is taken back to centre the tick; a
  // width of 3 shifts by 1.
  if (width > 1) {
    if (st.horizontal) Move(SInt16(-(width >> 1)), 0);
    else Move(0, SInt16(-(width >> 1)));
  }
  const SInt16 sign = st.labelSide != 0 ? 1 : -1;
  if (placement == 1) Line(SInt16(sign * dh), SInt16(sign * dv));
  else if (placement == 2) Line(SInt16(-sign * dh), SInt16(-sign * dv));
  else {
    // Ticks on both sides are one stroke: back up by the tick length, then draw across the line
    // and out the other side. With dv 4 and w 2 the pen goes up 4 and draws down 9, covering 4
    // pixels above, 2 of axis and 4 below.
    Move(SInt16(-dh), SInt16(-dv));
    if (st.horizontal) Line(0, SInt16(dv >= 1 ? 2 * dv + w - 1 : 2 * dv - w + 1));
    else Line(SInt16(dh >= 1 ? 2 * dh + w - 1 : 2 * dh - w + 1), 0);
  }
}

void DrawTickAt(const TickState& st, Point at, bool major, const AxisTickAttributes& t) {
  const SInt16 dh = major ? st.majorDh : st.minorDh;
  const SInt16 dv = major ? st.majorDv : st.minorDv;
  const SInt16 width = major ? st.majorWidth : st.minorWidth;
  if ((major && st.gridMajors) || (!major && st.gridMinors)) {
    MoveTo(at.h, at.v);
    DrawDottedStroke(st.horizontal ? 1 : 0, st.frameDistance);
  }
  // The pen is placed again so the tick does not depend on where the dotted stroke left it.
  MoveTo(at.h, at.v);
  DrawOneTick(st, width, dh, dv, t.placement, false);
}

// Shifts the point to the far side of the frame, up for a horizontal axis and right for a vertical
// one, and negates the lengths so the tick is a mirror image.
void DrawMirroredTick(const TickState& st, Point at, bool major, const AxisTickAttributes& t) {
  const SInt16 dh = major ? st.majorDh : st.minorDh;
  const SInt16 dv = major ? st.majorDv : st.minorDv;
  if (st.horizontal) MoveTo(at.h, SInt16(at.v - st.frameDistance));
  else MoveTo(SInt16(at.h + st.frameDistance), at.v);
  DrawOneTick(st, major ? st.majorWidth : st.minorWidth, SInt16(-dh), SInt16(-dv), t.placement, true);
}

void DrawLabel(const TickState& st, const AxisRecord& a, const RGBColor& lineColor, Point at,
               ConstStr255Param text) {
  // The offset already holds the label gap and the tick overhang; the major tick width is added on
  // top, away from the axis.
  Point anchor{SInt16(at.v + st.labelOffset.v), SInt16(at.h + st.labelOffset.h)};
  if (st.horizontal) anchor.v = SInt16(anchor.v + st.majorWidth);
  else anchor.h = SInt16(anchor.h - st.majorWidth);
  const SInt16 direction = AxisLabelDirection(a.axLabelSide, st.horizontal);
  if (st.textColourDiffers) SetForeRGB(&a.axValueStyle.color);
  // A one-pixel placeholder stands in for the area to keep clear, as this caller has no such area
  // to pass.
  const Rect clear{kEmptyCoordinate, kEmptyCoordinate, kEmptyCoordinate + 1, kEmptyCoordinate + 1};
  Rect box{};
  AxisDrawLabelAt(anchor, a.axValueStyle.angle, direction, a.axValueStyle.alignment, st.ascent, text, &box,
                  &clear, true);
  // Puts the line colour back, since the ticks drawn after this label use the same foreground
  // colour.
  if (st.textColourDiffers) SetForeRGB(&lineColor);
}

TickState MakeTickState(Handle h, const NumericAxisData& d) {
  const AxisRecord& a = d.axis;
  const NumericAxisRecord& n = d.numeric;
  TickState st{};
  st.horizontal = AxisIsHorizontal(h);
  // FixATan2 takes x before y. A level axis therefore gives a quarter turn, which Project turns
  // into a downward length, and an upright axis drawn from bottom to top gives zero, a length to
  // the right.
  const Fixed angle = FixATan2(X2Fix(a.axStart.v - a.axEnd.v), X2Fix(a.axEnd.h - a.axStart.h));
  const Point major = Project(angle, n.numMajorTicks.length);
  const Point minor = Project(angle, n.numMinorTicks.length);
  st.majorDh = major.h, st.majorDv = major.v, st.minorDh = minor.h, st.minorDv = minor.v;
  st.majorWidth = SInt16(std::max<SInt32>(1, Fix2Long(n.numMajorTicks.pen.width)));
  st.minorWidth = SInt16(std::max<SInt32>(1, Fix2Long(n.numMinorTicks.pen.width)));
  st.axisWidth = PenWidthPixels(a.axLine.width);
  st.labelSide = a.axLabelSide;
  const SInt16 sign = a.axLabelSide == 0 ? -1 : 1;
  const Point gap = Project(angle, a.axLabelGap);
  const Point over = Project(angle, AxisTickOverhang(h, true));
  // Labels clear the longest tick on their side as well as the gap. The sign turns the offset left
  // or up when the label side is 0.
  st.labelOffset = Point{SInt16((gap.v + over.v) * sign), SInt16((gap.h + over.h) * sign)};
  st.ascent = nbaxis::LabelAscent(a.axValueStyle);
  st.textColourDiffers = !EqualRGB(&a.axValueStyle.color, &a.axLine.color);
  Rect b{0, 0, 0, 0};
  nbaxis::ItemRect(a.axGraph, kItemGetBounds, &b);
  // The drag offset is included because an axis pulled away from the graph is further from the
  // opposite side. For a vertical axis a negative h moves it left, so it is subtracted.
  st.frameDistance = st.horizontal ? SInt16(b.bottom - b.top + a.axDragOffset.v)
                                   : SInt16(b.right - b.left - a.axDragOffset.h);
  st.gridMajors = n.numGridPlacement == 2 || n.numGridPlacement == 3;
  st.gridMinors = n.numGridPlacement == 3;
  // A count outside 0 to 100 falls back to 1. Both 0 and 1 mean no minor ticks, as DrawTicks asks
  // for more than 1.
  st.minorCount = n.numNumMinorPerMajor > 100 || n.numNumMinorPerMajor < 0 ? 1 : n.numNumMinorPerMajor;
  return st;
}

OMStatus DrawTicks(AxisTickListMessage& m) {
  Handle h = m.header.data;
  const NumericAxisData* d = NumericOf(h);
  // The handle must really hold as many entries as the count claims, otherwise nothing is drawn
  // and the message still counts as handled.
  if (m.count < 1 || d == nullptr || m.ticks == nullptr || *m.ticks == nullptr ||
      size_t(GetHandleSize(m.ticks)) < size_t(m.count) * sizeof(AxisTickEntry))
    return kOMDone;
  // Works from a copy on the stack, so the settings stay readable even if the object's relocatable
  // data moves while drawing.
  const NumericAxisData copy = *d;
  const AxisRecord& a = copy.axis;
  const TickState st = MakeTickState(h, copy);
  nbaxis::SetLabelFont(a.axValueStyle);
  Pattern pattern = qd.black;
  GetIndPattern(&pattern, kPatternList, a.axLine.pattern);
  PenPat(&pattern);
  const auto* ticks = reinterpret_cast<const AxisTickEntry*>(*m.ticks);
  std::vector<Point> minorOffsets;
  // The offsets are measured once between the first two major ticks and reused after each one, so
  // the list must be evenly spaced in pixels. A single tick gives no spacing and hence no minors.
  if (st.minorCount > 1 && m.count >= 2 && (m.scale == 0 || m.scale == 1)) {
    const double dh = ticks[1].h - ticks[0].h, dv = ticks[1].v - ticks[0].v;
    for (SInt16 k = 1; k < st.minorCount; ++k) {
      // Linear minors divide the interval evenly: 4 per major over 40 pixels gives 10, 20 and 30.
      // Logarithmic ones sit at the logs of 2, 3 and so on: in base 10 over 60 pixels, k = 1 gives
      // 0.301 * 60, rounded to 18.
      const double f = m.scale == 0 ? double(k) / st.minorCount : LogBase(m.logBase, k + 1);
      minorOffsets.push_back(Point{SInt16(RoundToLong(f * dv)), SInt16(RoundToLong(f * dh))});
    }
  }
  // At least 1, since it is the divisor of the remainder below. A skip of 3 labels ticks 0, 3 and
  // 6.
  const SInt16 skip = std::max<SInt16>(1, copy.numeric.numLabelSkip);
  for (SInt16 i = 0; i < m.count; ++i) {
    // The entry is copied out through the handle on each pass, because drawing calls may move the
    // block and leave an older pointer stale.
    const AxisTickEntry tick = reinterpret_cast<const AxisTickEntry*>(*m.ticks)[i];
    const Point at{tick.v, tick.h};
    // The first major tick gets no grid line. Minor grid lines, drawn in DrawTickAt, have no such
    // exception.
    if (st.gridMajors && i != 0) {
      MoveTo(at.h, at.v);
      DrawDottedStroke(st.horizontal ? 1 : 0, st.frameDistance);
    }
    MoveTo(at.h, at.v);
    DrawOneTick(st, st.majorWidth, st.majorDh, st.majorDv, copy.numeric.numMajorTicks.placement, false);
    if (a.axFramed == 1) DrawMirroredTick(st, at, true, copy.numeric.numMajorTicks);
    for (const Point& o : minorOffsets) {
      const Point q{SInt16(at.v + o.v), SInt16(at.h + o.h)};
      // The offsets also run on beyond the last major tick, so minors past the axis end are
      // dropped. The end has the largest h and the smallest v, as v grows downward.
      if (q.h > a.axEnd.h || q.v < a.axEnd.v) continue;
      DrawTickAt(st, q, false, copy.numeric.numMinorTicks);
      if (a.axFramed == 1) DrawMirroredTick(st, q, false, copy.numeric.numMinorTicks);
    }
    if (i % skip == 0) {
      UInt8 label[256];
      std::memcpy(label, tick.label, sizeof tick.label);
      // The label is a Pascal string whose first byte is its length. Capping it at the field's
      // size less one keeps readers within the bytes just copied.
      label[0] = std::min<UInt8>(label[0], sizeof tick.label - 1);
      DrawLabel(st, a, a.axLine.color, at, label);
    }
  }
  return kOMDone;
}

}  // namespace

extern "C" {

void AxisNiceLinearScale(float low, float high, SInt16 length, float* lower, float* upper, float* step,
                         SInt16* minorCount) {
  // A reversed range collapses to the single value low with a unit step. NaN bounds fail this
  // comparison and are caught by the finiteness check further down.
  if (high < low) {
    *lower = *upper = low;
    *step = 1.0f;
    *minorCount = 1;
    return;
  }
  float margin = (high - low) / 50.0f;
  // A single value has no width to take a fiftieth of, so its own size serves: 50 gets a margin of
  // 1, and 0 gets 10. The absolute value keeps the margin positive for negative data.
  if (high == low) margin = low == 0 ? 10.0f : std::fabs(high / 50.0f);
  float lo = low - margin;
  const float paddedHigh = high + margin;
  const float range = paddedHigh - lo;
  const double exponent = std::floor(std::log10(double(range)));
  const float power = float(std::pow(10.0, exponent));
  const float r = range / power;
  int index = 0;
  // With r between 1 and 10, the factors share the range out: above 5 takes 1, above 2.5 up to 5
  // takes 0.5, above 1 up to 2 takes 0.2, and above 2 up to 2.5 takes 0.25. Exactly 1 is left for
  // 0.1, which gives 10 steps.
  for (int i = 0; i < 5 && index == 0; ++i) {
    const double q = double(r) / kStepFactors[i];
    if (q > 5 && q <= 10) index = i + 1;
  }
  /* A range that is not a finite number matches no factor: the data bounds
     stand with a unit step and no minor ticks. */
  if (index == 0 || !std::isfinite(range)) {
    *lower = low;
    *upper = high;
    *step = 1.0f;
    *minorCount = 1;
    return;
  }
  // For data from 0 to 100 the padded range is -2 to 102, so r is 1.04, the factor 0.2 and the
  // step 20. Both ends are then moved outward to multiples of the step, giving -20 to 120.
  const float s = float(kStepFactors[index - 1] * power);
  float t = std::floor(paddedHigh / s) * s;
  // Adds a step only when the floor fell short, so a top already on a multiple is not pushed
  // further.
  if (t < paddedHigh) t += s;
  lo = std::floor(lo / s) * s;
  *lower = lo;
  *upper = t;
  *step = s;
  *minorCount = AxisChooseMinorCount(index, length, lo, t, s);
}

// The longer of the major and minor ticks that reach out on the asked side, or 0 if neither does.
SInt16 AxisTickOverhang(Handle axis, Boolean labelSide) {
  const NumericAxisData* d = NumericOf(axis);
  if (d == nullptr) return 0;
  const SInt32 side = labelSide ? 1 : 2;
  SInt16 length = 0;
  const NumericAxisRecord& n = d->numeric;
  if (n.numMajorTicks.placement == 3 || n.numMajorTicks.placement == side) length = n.numMajorTicks.length;
  if ((n.numMinorTicks.placement == 3 || n.numMinorTicks.placement == side) && n.numMinorTicks.length > length)
    length = n.numMinorTicks.length;
  return length;
}

Point AxisTitlePointForLabels(Handle axis, SInt16 labelHeight, SInt16 labelWidth) {
  const NumericAxisData* d = NumericOf(axis);
  if (d == nullptr) return Point{0, 0};
  const AxisRecord& a = d->axis;
  const SInt16 t = AxisTickOverhang(axis, true);
  const SInt16 p = FixRound(a.axLine.width);
  const SInt16 s = SInt16(a.axValueStyle.size / 3);
  const SInt16 g = a.axLabelGap;
  if (AxisIsHorizontal(axis))
    return Point{SInt16(a.axStart.v + g + labelHeight + t + p + s), SInt16((a.axStart.h + a.axEnd.h) >> 1)};
  return Point{SInt16((a.axStart.v + a.axEnd.v) >> 1), SInt16(a.axStart.h - t - g - labelWidth - p - s)};
}

// Places the label against the anchor on the side given by direction: 0 to the right, a quarter
// turn below, a half turn to the left, anything else above. The box is filled in even when the
// label is refused, and with draw false the call only tests the fit.
Boolean AxisDrawLabelAt(Point anchor, SInt16 angle, SInt16 direction, SInt16 /*alignment*/, SInt16 textHeight,
                        ConstStr255Param label, Rect* box, const Rect* keepClear, Boolean draw) {
  const SInt16 h = anchor.h, v = anchor.v;
  const SInt16 W = StringWidth(label), H = textHeight;
  const SInt16 hw = SInt16(W >> 1), hh = SInt16(H >> 1);
  // At other angles the text runs vertically, so width and height swap roles in the boxes below.
  const bool upright = angle == 0 || angle == 180;
  Rect r{};
  switch (direction) {
    case 0:
      r = upright ? Rect{SInt16(v - hh), h, SInt16(v + hh), SInt16(h + W)}
                  : Rect{SInt16(v - hw), h, SInt16(v + hw), SInt16(h + H)};
      break;
    case kTextQuarterTurn:
      // With W 40, H 10 and the anchor at v 100, h 200, the upright box runs from 180 to 220
      // across and from 100 to 110 down.
      r = upright ? Rect{v, SInt16(h - hw), SInt16(v + H), SInt16(h + hw)}
                  : Rect{v, SInt16(h - hh), SInt16(v + W), SInt16(h + hh)};
      break;
    case kTextHalfTurn:
      r = upright ? Rect{SInt16(v - hh), SInt16(h - W), SInt16(v + hh), h}
                  : Rect{SInt16(v - hw), SInt16(h - H), SInt16(v + hw), h};
      break;
    default:
      r = upright ? Rect{SInt16(v - H), SInt16(h - hw), v, SInt16(h + hw)}
                  : Rect{SInt16(v - W), SInt16(h - hh), v, SInt16(h + hh)};
      break;
  }
  *box = r;
  Rect clear = *keepClear;
  // Negative insets grow the area by 10 pixels at each side and 4 at top and bottom, so labels
  // need that much distance from it.
  InsetRect(&clear, -10, -4);
  Rect common{};
  if (SectRect(&r, &clear, &common)) return false;
  if (draw) {
    // Each angle starts from the box corner where its first character's baseline begins, such as
    // bottom left for level text and top right for text turned upside down.
    switch (angle) {
      case 0: MoveTo(r.left, r.bottom); break;
      case kTextQuarterTurn: MoveTo(r.left, r.top); break;
      case kTextHalfTurn: MoveTo(r.right, r.top); break;
      default: MoveTo(r.right, r.bottom); break;
    }
    BeginRotatedText(label, angle);
  }
  return true;
}

OMStatus TNumericAxis(OMMessage* message) {
  switch (message->code) {
    // Class-level messages end here and are not passed to the parent.
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMInitializeData: return nbaxis::InitialiseRecord(message, Defaults);
    case kOMFlatten: return nbaxis::FlattenNumeric(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenNumeric(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kItemSetStyle: return SetStyle(OMArgs<ItemStyleMessage>(message));
    case kAxisDrawTicks: return DrawTicks(OMArgs<AxisTickListMessage>(message));
    case kAxisGetMargins: return Margins(OMArgs<AxisRectMessage>(message));
    case kAxisGetTickOverhangs: return Overhangs(OMArgs<AxisPairMessage>(message));
    case kAxisGetFramedArea: return FramedArea(OMArgs<AxisRectMessage>(message));
    case kAxisGetParamLocks: return ParamLocks(OMArgs<AxisPairMessage>(message));
    case kAxisSetParamLocks: return SetParamLocks(OMArgs<AxisPairMessage>(message));
    case kAxisSetEndInsetMessage: return SetEndInset(OMArgs<AxisPairMessage>(message));
    // Codes not listed go to the parent class. Validate, SetStyle and Margins call it themselves,
    // because they build on its result.
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
