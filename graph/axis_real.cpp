/*
** TRealAxis (class 108, parent TNumericAxis): the axis of a continuous
** quantity. It owns the range (in scale units: exponents on a logarithmic
** axis), the major step and the label number format; it fits the range to
** the data the plots report (621, 644), keeping what the user or a plot's
** parameters locked, maps values to pixels, works out how many labels fit
** (the label skip) and builds the tick list the numeric axis draws.
**
** Invariant kept by fitting: the range is recomputed only through an
** announced change, and the mapping is recomputed after every fit.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "data_types.h"
#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "hints.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "view_shapes.h"

namespace nbaxis {

// On scale 1 the tick value v is an exponent, so the label shows the base raised to it: v = 2 with
// base 10 is formatted from 100. On other scales v is formatted as it stands.
void RealTickLabel(const RealAxisData& r, float v, Str255 text) {
  Finger format{};
  format.type = kSingleType;
  format.digits = r.real.raLabelDigits;
  format.flavor = r.real.raLabelFlavor;
  const float value = r.real.raScale == 1 ? float(nkPower(r.real.raLogBase, v)) : v;
  FormatPlotNumber(value, r.numeric.numAltNumberForm, &format, text);
}

}  // namespace nbaxis

namespace {

using nbaxis::RealOf;
using nbaxis::kAxisChangeKind;

constexpr SInt16 kLabelFlavorSetting = 8;   /* offsets in the graph class settings */
constexpr SInt16 kLabelDigitsSetting = 10;
constexpr SInt16 kDefaultFlavor = 1;
constexpr SInt16 kDefaultDigits = 2;
// Validate refuses records above these two limits, and Fit also caps the digits it derives from
// the step at kMaxDigits, so fitting cannot raise them to a count that Validate would refuse.
constexpr SInt16 kMaxFlavor = 5;
constexpr SInt16 kMaxDigits = 9;
constexpr float kMaxLogBase = 1000.0f;
constexpr SInt16 kNameItem = 17;
constexpr SInt16 kAlertList = 20101;
constexpr SInt16 kLinearFallbackItem = 1;
constexpr SInt16 kBoundTextLength = 31;

// Reads one two-byte setting. The fallback is used when there is no settings handle, when it is
// empty, or when the block ends before the field does: the digits at offset 10 need at least 12
// bytes.
SInt16 Setting(SInt16 offset, SInt16 fallback) {
  Handle settings = GraphGetClassSettings();
  if (settings == nullptr || *settings == nullptr || GetHandleSize(settings) < offset + 2) return fallback;
  /* The settings hold their fields as little-endian bytes. */
  return nble::GetI16(*settings + offset);
}

// Clearing the whole record first leaves the fields not named below at zero, which means a linear
// scale, a lower bound of 0 and an unlocked step. The range 0 to 1 with a step of 0.25 meets the
// range checks in Validate.
void SetDefaults(RealAxisRecord& r) {
  r = RealAxisRecord{};
  r.raLabelFlavor = Setting(kLabelFlavorSetting, kDefaultFlavor);
  r.raLabelDigits = Setting(kLabelDigitsSetting, kDefaultDigits);
  r.raLogBase = 10.0f;
  r.raDataMax = 1.0f;
  r.raUpper = 1.0f;
  r.raMajorStep = 0.25f;
}

void Defaults(Handle h) {
  if (RealAxisData* d = RealOf(h)) SetDefaults(d->real);
}

// The answer travels in m.valid, not in the returned status. The parent judges first, and a record
// it refused stays refused. After that the flag is held at 0, so each early return is a refusal
// and only a record that passes every check is set back to 1.
OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMDone;
  const RealAxisData* d = RealOf(OMGetObjectData(m.header.target));
  if (m.valid == 0 || d == nullptr) return kOMDone;
  m.valid = 0;
  const RealAxisRecord& r = d->real;
  if (r.raLabelFlavor < 0 || r.raLabelFlavor > kMaxFlavor) return kOMDone;
  if (r.raLabelDigits < 0 || r.raLabelDigits > kMaxDigits) return kOMDone;
  if (r.raScale < 0 || r.raScale > 3) return kOMDone;
  // The comparisons here and below are written as negated conditions so that a NaN, which compares
  // false with everything, is refused as well.
  if (r.raScale == 1 && !(r.raLogBase > 1 && r.raLogBase <= kMaxLogBase)) return kOMDone;
  if (!(r.raLower < r.raUpper)) return kOMDone;
  // The range must hold at least one major step: 0 to 1 passes with a step of 0.25 and fails with
  // a step of 2.
  if (!(r.raUpper - r.raLower >= r.raMajorStep)) return kOMDone;
  m.valid = 1;
  return kOMDone;
}

// The bounds are put in the name in scale units, so a base 10 axis from 1 to 1000 supplies 0 and
// 3.
OMStatus Name(OMMessage* message) {
  const RealAxisData* d = RealOf(message->data);
  if (d == nullptr) return kOMNotHandled;
  char lower[64], upper[64];
  DoubleToFixed3Text(lower, d->real.raLower, kBoundTextLength);
  DoubleToFixed3Text(upper, d->real.raUpper, kBoundTextLength);
  return nbaxis::AnswerName(message, kNameItem, lower, upper);
}

/* ---- Mapping and label skip ---- */

std::vector<std::vector<UInt8>> TickLabels(const RealAxisData& d, SInt32 count) {
  std::vector<std::vector<UInt8>> labels;
  labels.reserve(size_t(count));
  for (SInt32 i = 0; i < count; ++i) {
    Str255 text{};
    nbaxis::RealTickLabel(d, nbaxis::RealTickValue(d.real.raLower, d.real.raMajorStep, i), text);
    // Each entry keeps the Pascal length byte in front of its characters, so a three-character
    // label takes four bytes and its data() can go straight to StringWidth.
    labels.emplace_back(text, text + 1 + text[0]);
  }
  return labels;
}

// Finds the smallest k for which drawing every k-th label leaves no two overlapping. It works on a
// copy of the record and looks the record up again before storing the result, so no pointer into
// the handle is held across the font and text calls.
void RecomputeLabelSkip(ObjectID self) {
  RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const RealAxisData copy = *d;
  const SInt32 n = nbaxis::RealTickCount(copy.real.raLower, copy.real.raUpper, copy.real.raMajorStep);
  // With too many ticks the earlier skip is left in place.
  if (n > kAxisMaxTicks) return;
  const bool horizontal = AxisIsHorizontal(OMGetObjectData(self));
  const bool perpendicular = AxisLabelsPerpendicular(horizontal, &copy.axis.axValueStyle);
  nbaxis::SetLabelFont(copy.axis.axValueStyle);
  FontInfo info{};
  GetFontInfo(&info);
  const double range = double(copy.real.raUpper) - copy.real.raLower;
  const Point s = copy.axis.axStart, e = copy.axis.axEnd;
  // Pixels between neighbouring ticks, split into h and v: an axis 200 pixels long with a range of
  // 1 and a step of 0.25 gives 50.
  const double dx = (e.h - s.h) * double(copy.real.raMajorStep) / range;
  const double dy = (e.v - s.v) * double(copy.real.raMajorStep) / range;
  const auto labels = TickLabels(copy, n);
  std::vector<std::pair<SInt32, SInt32>> edges(static_cast<size_t>(n));
  for (SInt32 i = 0; i < n; ++i) {
    const SInt32 ch = s.h + nbaxis::RoundedLong(i * dx), cv = s.v + nbaxis::RoundedLong(i * dy);
    // Half the room a label takes along the axis. Perpendicular labels take up their line height
    // there; the others take their text width, with 2 pixels added on each side to keep neighbours
    // apart.
    const SInt32 half = perpendicular ? (info.ascent + info.descent + info.leading) >> 1
                                      : (StringWidth(labels[size_t(i)].data()) >> 1) + 2;
    // The first edge faces the previous label and the second faces the next. Going up a vertical
    // axis v falls, so the pair is reversed there, and so is the comparison below.
    edges[size_t(i)] = horizontal ? std::pair{ch - half, ch + half} : std::pair{cv + half, cv - half};
  }
  SInt32 k = 1;
  // Each k is tested from the first label on, and one overlap is enough to move to the next k.
  // With 5 labels 50 pixels apart and a half width of 30, k = 1 fails because 30 > 20, and k = 2
  // passes because 30 is not above 70. The search ends at k = n at the latest, where only the
  // first label remains.
  for (bool overlap = true; overlap && k < n;) {
    overlap = false;
    for (SInt32 j = k; j < n && !overlap; j += k) {
      const auto& before = edges[size_t(j - k)];
      const auto& here = edges[size_t(j)];
      overlap = horizontal ? before.second > here.first : before.second < here.first;
    }
    if (overlap) ++k;
  }
  d = RealOf(OMGetObjectData(self));
  if (d != nullptr) d->numeric.numLabelSkip = SInt16(std::min<SInt32>(k, kAxisMaxTicks));
}

// Sets scale and offset so that pixel = offset + scale * value, with value in scale units. The
// bounds land one end inset inside the ends of the axis line.
void RecomputeMapping(ObjectID self) {
  RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const double range = double(d->real.raUpper) - d->real.raLower;
  // Equal or non-finite bounds would give a useless division, so the previous mapping is kept.
  if (!(range != 0) || !std::isfinite(range)) return;
  const AxisRecord& a = d->axis;
  const SInt16 inset = a.axEndInset;
  double scale, offset;
  if (AxisIsHorizontal(OMGetObjectData(self))) {
    // With start 100, end 300, inset 10 and a range of 0 to 2, the scale is 180 / 2 = 90 and the
    // offset 110, so the value 2 falls on 290.
    scale = (a.axEnd.h - a.axStart.h - 2 * inset) / range;
    offset = (a.axStart.h + inset) - scale * d->real.raLower;
  } else {
    // The inset signs are swapped because a vertical axis runs from a larger v to a smaller one:
    // start 300, end 100 and inset 10 over 0 to 2 give a scale of -90 and an offset of 290.
    scale = (a.axEnd.v - a.axStart.v + 2 * inset) / range;
    offset = (a.axStart.v - inset) - scale * d->real.raLower;
  }
  const bool scaleChanged = scale != d->axis.axPixelScale;
  d->axis.axPixelScale = scale;
  d->axis.axPixelOffset = offset;
  // Moving the axis changes only the offset and leaves the label spacing alone, so the text is
  // measured again only when the scale differs.
  if (scaleChanged) RecomputeLabelSkip(self);
}

// Takes the quantity itself, not its exponent, and prefers the integer behind integerValue when
// there is one. With base 10, offset 100 and scale 60, the value 1000 becomes the exponent 3 and
// pixel 280.
Fixed LogValueToPixel(Handle axis, float value, SInt16* const* integerValue) {
  const RealAxisData* d = RealOf(axis);
  if (d == nullptr) return 0;
  const float v = integerValue != nullptr && *integerValue != nullptr ? float(**integerValue) : value;
  // Zero, negative numbers and NaN have no usable logarithm and are placed at the start of the
  // axis line, without the inset.
  if (!(v > 0)) {
    const bool horizontal = AxisIsHorizontal(axis);
    return Long2Fix(horizontal ? d->axis.axStart.h : d->axis.axStart.v);
  }
  return X2Fix(float(d->axis.axPixelOffset + d->axis.axPixelScale * LogBase(d->real.raLogBase, v)));
}

/* ---- Fitting (621, 644) ---- */

struct FitRequest {
  // The requested bounds count only on a side that is locked. With scaleUnits set, both are taken
  // as given and are already exponents on a logarithmic axis. withParamLocks tells whether the
  // message carried parameter locks; without it the stored ones apply.
  double lower, upper, dataMin, dataMax;
  UInt8 userLower, userUpper, paramLower, paramUpper, scaleUnits;
  bool withParamLocks;
};

void LogBounds(float lo, float hi, float base, float* lower, float* upper) {
  // Widens positive data to whole powers: 3 to 450 in base 10 gives 0 to 3. Narrowing to float
  // comes before floor and ceil, so a logarithm computed as 2.9999999999999996 becomes 3 first and
  // a lower bound of 1000 does not drop to 2.
  const float a = float(LogBase(base, lo));
  const float b = float(LogBase(base, hi));
  *lower = std::floor(a);
  *upper = std::ceil(b);
}

// Works out the complete new range from a copy of the old record, then announces and stores it
// only if something differs. The requested bounds, the data extremes and the stored locks are
// combined separately for each side.
void Fit(ObjectID self, const FitRequest& q) {
  RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const bool lockLower = q.scaleUnits || q.userLower || (q.withParamLocks && q.paramLower);
  const bool lockUpper = q.scaleUnits || q.userUpper || (q.withParamLocks && q.paramUpper);
  const bool includeZero = d->numeric.numIncludeZero != 0;
  // Including zero stretches only an unlocked side: data from 5 to 20 is fitted from 0, and data
  // from -20 to -5 is fitted up to 0.
  const double lo = lockLower ? q.lower : (includeZero && q.dataMin > 0 ? 0.0 : q.dataMin);
  const double hi = lockUpper ? q.upper : (includeZero && q.dataMax < 0 ? 0.0 : q.dataMax);
  // A logarithmic axis cannot show zero or less, so it turns linear and the user is told. A lower
  // bound that numIncludeZero pulled down to 0 causes this too. Bounds in scale units are exempt,
  // since an exponent may be negative.
  if (d->real.raScale == 1 && !q.scaleUnits && (lo <= 0 || hi <= 0)) {
    d->real.raScale = 0;
    Str255 alert{};
    GetIndString(alert, kAlertList, kLinearFallbackItem);
    DisplayAlertHint(alert[0], alert + 1);
    d = RealOf(OMGetObjectData(self));
    if (d == nullptr) return;
  }
  const RealAxisData old = *d;
  const RealAxisRecord& r = old.real;
  float candLower = 0, candUpper = 0, candStep = 0;
  SInt16 candMinor = 0, digits = r.raLabelDigits;
  if (r.raScale == 0) {
    AxisNiceLinearScale(float(lo), float(hi), AxisPixelLength(OMGetObjectData(self)), &candLower, &candUpper,
                        &candStep, &candMinor);
    // The decimals needed to reach the step's leading digit: a step of 0.005 has a logarithm of
    // about -2.3, floored to -3, so 3 digits. The count is only raised, never lowered, and a zero
    // step gives an infinity that the finite test rejects.
    const double stepDigits = -std::floor(std::log10(double(candStep)));
    if (std::isfinite(stepDigits) && stepDigits > digits)
      digits = SInt16(std::min<double>(stepDigits, kMaxDigits));
  } else if (r.raScale == 1) {
    // Non-positive values reach this point only as exponents in scale units. Both sides are then
    // locked, so the candidates left at 0 are not used.
    if (lo > 0 && hi > 0) LogBounds(float(lo), float(hi), r.raLogBase, &candLower, &candUpper);
    candStep = 1.0f;
    candMinor = SInt16(SInt32(r.raLogBase) - 1);
  } else {
    // Scales other than 0 and 1 are not fitted: the range stays as it is and the mapping is not
    // recomputed.
    return;
  }
  const bool logarithmic = r.raScale == 1;
  // Locked bounds arrive as plain quantities unless scaleUnits is set, so on a base 10 logarithmic
  // axis a requested 1000 is stored as 3.
  auto lockedBound = [&](double requested) {
    return logarithmic && !q.scaleUnits ? float(LogBase(r.raLogBase, requested)) : float(requested);
  };
  float lower, upper;
  // A lock in the request wins. Next, when the message carried no parameter locks, a stored
  // parameter lock keeps the current bound. Only then is the fitted candidate taken.
  if (lockLower) lower = lockedBound(q.lower);
  else lower = !q.withParamLocks && old.numeric.numLowerParamLocked ? r.raLower : candLower;
  if (lockUpper) upper = lockedBound(q.upper);
  else upper = !q.withParamLocks && old.numeric.numUpperParamLocked ? r.raUpper : candUpper;
  const float step = r.raStepLocked ? r.raMajorStep : candStep;
  const SInt16 minor = old.numeric.numMinorLocked ? old.numeric.numNumMinorPerMajor : candMinor;
  const UInt8 paramLower = q.withParamLocks ? q.paramLower : old.numeric.numLowerParamLocked;
  const UInt8 paramUpper = q.withParamLocks ? q.paramUpper : old.numeric.numUpperParamLocked;
  /* Stored singles are compared with the message's doubles, so extremes a
     single cannot hold count as a change each time. */
  const bool changed = old.numeric.numLowerLocked != q.userLower || old.numeric.numUpperLocked != q.userUpper ||
                       old.numeric.numLowerParamLocked != paramLower ||
                       old.numeric.numUpperParamLocked != paramUpper || double(r.raDataMin) != q.dataMin ||
                       double(r.raDataMax) != q.dataMax || r.raLower != lower || r.raUpper != upper ||
                       r.raMajorStep != step || r.raLabelDigits != digits ||
                       old.numeric.numNumMinorPerMajor != minor;
  // If the announcement is not answered with kOMDone, none of the new values are stored. The
  // record is looked up again because the call may have run other code.
  if (changed && OMImChanging(self, kAxisChangeKind) == kOMDone) {
    d = RealOf(OMGetObjectData(self));
    if (d != nullptr) {
      d->numeric.numLowerLocked = q.userLower;
      d->numeric.numUpperLocked = q.userUpper;
      d->numeric.numLowerParamLocked = paramLower;
      d->numeric.numUpperParamLocked = paramUpper;
      d->real.raDataMin = float(q.dataMin);
      d->real.raDataMax = float(q.dataMax);
      d->real.raLower = lower;
      d->real.raUpper = upper;
      d->real.raMajorStep = step;
      d->real.raLabelDigits = digits;
      d->numeric.numNumMinorPerMajor = minor;
      // New bounds or digits can change the size of the labels, so the stored extent no longer
      // holds.
      d->item.extentValid = 0;
    }
  }
  // Also runs when nothing was stored, so a changed axis line is still picked up.
  RecomputeMapping(self);
}

OMStatus FitRange(AxisRangeMessage& m) {
  // The two zeros for parameter locks are placeholders: with withParamLocks false, Fit reads the
  // locks in the record and leaves them unchanged.
  Fit(m.header.target, FitRequest{m.lower, m.upper, m.dataMin, m.dataMax, m.lowerLocked, m.upperLocked, 0, 0,
                                  m.scaleUnits, false});
  return kOMDone;
}

OMStatus FitRangeWithLocks(AxisRangeLocksMessage& m) {
  Fit(m.header.target, FitRequest{m.lower, m.upper, m.dataMin, m.dataMax, m.lowerLocked, m.upperLocked,
                                  m.lowerParamLocked, m.upperParamLocked, m.scaleUnits, true});
  return kOMDone;
}

// Answers in plain quantities, turning exponents back into powers: 0 to 3 in base 10 is reported
// as 1 to 1000. On scales other than 0 and 1 the message's bounds are left as they came. The locks
// reported are the user's, not the parameters'.
OMStatus Bounds(AxisBoundsMessage& m) {
  const RealAxisData* d = RealOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  const RealAxisRecord& r = d->real;
  if (r.raScale == 0) {
    m.lower = r.raLower;
    m.upper = r.raUpper;
  } else if (r.raScale == 1) {
    m.lower = std::pow(double(r.raLogBase), double(r.raLower));
    m.upper = std::pow(double(r.raLogBase), double(r.raUpper));
  }
  m.lowerLocked = d->numeric.numLowerLocked;
  m.upperLocked = d->numeric.numUpperLocked;
  return kOMDone;
}

/* The label box: the widest tick label and the font's ascent. */
void LabelBox(ObjectID self, SInt16* height, SInt16* width) {
  *height = *width = 0;
  const RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return;
  const RealAxisData copy = *d;
  const SInt32 n = nbaxis::RealTickCount(copy.real.raLower, copy.real.raUpper, copy.real.raMajorStep);
  *height = nbaxis::LabelAscent(copy.axis.axValueStyle);
  // Too many ticks to measure leave the width at 0, while the height is already set.
  if (n > kAxisMaxTicks) return;
  for (const auto& label : TickLabels(copy, n)) *width = std::max(*width, StringWidth(label.data()));
}

OMStatus TitlePoint(AxisPointMessage& m) {
  SInt16 height = 0, width = 0;
  LabelBox(m.header.target, &height, &width);
  m.point = AxisTitlePointForLabels(OMGetObjectData(m.header.target), height, width);
  return kOMDone;
}

// StringWidth measures in the current font, so the caller must select the label font first, as
// Margins does.
SInt16 HalfLabelWidth(const RealAxisData& d, float v) {
  Str255 text{};
  Finger format{};
  format.type = kSingleType;
  format.digits = d.real.raLabelDigits;
  format.flavor = d.real.raLabelFlavor;
  FormatPlotNumber(v, d.numeric.numAltNumberForm, &format, text);
  return SInt16(StringWidth(text) >> 1);
}

// The parent's rectangle comes first and is then widened. The labels at the two bounds are centred
// on the ends of the range, so half of each can stick out past it; the widest label is passed
// along as well.
OMStatus Margins(AxisRectMessage& m) {
  const ObjectID self = m.header.target;
  if (OMInheritMessage(&m.header) != kOMDone) return kOMDone;
  const RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const RealAxisData copy = *d;
  SInt16 height = 0, width = 0;
  LabelBox(self, &height, &width);
  nbaxis::SetLabelFont(copy.axis.axValueStyle);
  const SInt16 hl = HalfLabelWidth(copy, copy.real.raLower);
  const SInt16 hu = HalfLabelWidth(copy, copy.real.raUpper);
  nbaxis::WidenForLabels(OMGetObjectData(self), &m.rect, hl, hu, width);
  return kOMDone;
}

/* 544: the line (parents), the zero line, then ticks and labels. */
OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  const RealAxisData* d = RealOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const RealAxisData copy = *d;
  const AxisRecord& a = copy.axis;
  const RealAxisRecord& r = copy.real;
  const bool horizontal = AxisIsHorizontal(OMGetObjectData(self));
  // Zero must lie above the lower bound, so a range that starts at 0 gets no separate line.
  if (copy.numeric.numGridPlacement == 1 && r.raLower < 0 && 0 <= r.raUpper) {
    Rect b{0, 0, 0, 0};
    nbaxis::ItemRect(a.axGraph, kItemGetBounds, &b);
    // At value 0 the scale term drops out of the mapping, so the offset alone is the pixel.
    const SInt32 zero = nbaxis::RoundedLong(a.axPixelOffset);
    if (horizontal) MoveTo(SInt16(zero), a.axStart.v);
    else MoveTo(a.axStart.h, SInt16(zero));
    DrawDottedStroke(horizontal ? 1 : 0, horizontal ? SInt16(b.bottom - b.top) : SInt16(b.right - b.left));
  }
  const SInt32 n = nbaxis::RealTickCount(r.raLower, r.raUpper, r.raMajorStep);
  if (n > kAxisMaxTicks) return kOMNotHandled;
  if (n < 1) return kOMDone;
  Handle ticks = NewHandleClear(Size(n) * Size(sizeof(AxisTickEntry)));
  if (ticks == nullptr) return memFullErr;
  const double range = double(r.raUpper) - r.raLower;
  const SInt16 dH = horizontal ? a.axEndInset : 0;
  const SInt16 dV = horizontal ? 0 : a.axEndInset;
  // The same inset geometry as RecomputeMapping, so ticks and mapped values agree: 200 pixels with
  // an inset of 10, a range of 2 and a step of 0.5 give 45 pixels per tick.
  const double dh = (a.axEnd.h - a.axStart.h - 2 * dH) * double(r.raMajorStep) / range;
  const double dv = (a.axEnd.v - a.axStart.v + 2 * dV) * double(r.raMajorStep) / range;
  const auto labels = TickLabels(copy, n);
  // The handle is dereferenced only after the labels have been built, so no formatting call comes
  // between taking this pointer and filling the entries.
  auto* entries = reinterpret_cast<AxisTickEntry*>(*ticks);
  for (SInt32 i = 0; i < n; ++i) {
    // Each position is rounded from the full product rather than added to the previous one, so
    // rounding errors do not build up along the axis.
    entries[i].h = SInt16(nbaxis::RoundedLong(dh * i) + a.axStart.h + dH);
    entries[i].v = SInt16(nbaxis::RoundedLong(dv * i) + a.axStart.v - dV);
    const auto& label = labels[size_t(i)];
    // Labels are cut to 20 characters, and the length byte is set to the shortened count to match
    // the bytes copied.
    const size_t length = std::min<size_t>(label[0], 20);
    entries[i].label[0] = UInt8(length);
    std::memcpy(entries[i].label + 1, label.data() + 1, length);
  }
  status = nbaxis::DrawTickList(self, ticks, SInt16(n), r.raScale, r.raLogBase);
  return status;
}

// The parent must handle the message first, because the mapping is computed from the line's start
// and end points. If it does not answer kOMDone, the mapping is left alone.
OMStatus AfterParent(OMMessage* message) {
  const OMStatus status = OMInheritMessage(message);
  if (status == kOMDone) RecomputeMapping(message->target);
  return status;
}

bool Logarithmic(Handle h) {
  const RealAxisData* d = RealOf(h);
  return d != nullptr && d->real.raScale == 1;
}

}  // namespace

namespace nbaxis {

// These two wrappers make functions from the unnamed namespace callable from outside this source.
void RealAxisRecomputeLabelSkip(ObjectID axis) { RecomputeLabelSkip(axis); }
void RealAxisLogBounds(float lo, float hi, float base, float* lower, float* upper) {
  LogBounds(lo, hi, base, lower, upper);
}

}  // namespace nbaxis

extern "C" {

OMStatus TRealAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return nbaxis::CreateRecord(message, Size(sizeof(RealAxisData)), Defaults);
    case kOMInitializeData: return nbaxis::InitialiseRecord(message, Defaults);
    case kOMFlatten: return nbaxis::FlattenReal(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenReal(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return Name(message);
    case kItemSetStyle: {
      const OMStatus status = OMInheritMessage(message);
      // A new style can change the label sizes without changing the pixel scale, so
      // RecomputeMapping would not notice it and the skip is recomputed directly.
      RecomputeLabelSkip(message->target);
      return status;
    }
    case kItemDraw: return Draw(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo:
    case kAxisSetLine: return AfterParent(message);
    case kItemOptions: OMArgs<ItemByteMessage>(message).value = RealAxisSettingsDialog(message->target); return kOMDone;
    case kAxisFitRange: return FitRange(OMArgs<AxisRangeMessage>(message));
    case kAxisFitRangeWithLocks: return FitRangeWithLocks(OMArgs<AxisRangeLocksMessage>(message));
    case kAxisGetBounds: return Bounds(OMArgs<AxisBoundsMessage>(message));
    case kAxisGetTitlePoint: return TitlePoint(OMArgs<AxisPointMessage>(message));
    case kAxisGetMapping:
      // LogValueToPixel is handed over together with the logarithmic flag, so the shared answer
      // code can map quantities on this axis without knowing its record.
      return nbaxis::AnswerMapping(OMArgs<AxisMappingMessage>(message), Logarithmic(message->data), LogValueToPixel);
    case kAxisGetMargins: return Margins(OMArgs<AxisRectMessage>(message));
    case kAxisMapValue:
      return nbaxis::AnswerMapValue(OMArgs<AxisMapValueMessage>(message), Logarithmic(message->data),
                                    LogValueToPixel);
    case kAxisRecomputeMapping: RecomputeMapping(message->target); return kOMDone;
    case kAxisIsLogarithmic: OMArgs<AxisByteMessage>(message).value = Logarithmic(message->data); return kOMDone;
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
