/*
** The axis interface: the functions on an axis's data handle (orientation,
** length, the linear mapping, label directions) and the functions through
** which the graph and the plots send the axis protocol and get the answers
** in their variables. A refused message gives the documented fallback, so
** callers never read a result the axis did not write.
*/
#include <cmath>
#include <cstring>

#include "graph/axis_internal.h"
#include "numeric_helpers.h"
#include "platform/fixmath/fixmath.h"
#include "view_set.h"

namespace {

using nbaxis::AxisOf;

/* The bounds AxisGetBounds answers for a refusing axis: the single
   precision extremes 0x7F7FC99E and 0xFF7FC99E. */
constexpr float kNoLower = 3.4e38f;
// Lying below kNoLower, it makes the pair an inverted range, which AxisFitRange skips when no axis
// variable is given.
constexpr float kNoUpper = -3.4e38f;

// The caller fills its own fields and this adds target and code. Axis 0 is answered here without
// sending, so callers treat a missing axis like a refusal.
OMStatus Ask(OMMessage& header, ObjectID axis, SInt32 code) {
  header.target = axis;
  header.code = code;
  return axis == 0 ? kOMInvalidObject : OMSendMessage(&header);
}

}  // namespace

extern "C" {

// Compares only the vertical coordinates, so a line of zero length counts as horizontal and an
// unreadable record as not horizontal.
Boolean AxisIsHorizontal(Handle axis) {
  const AxisData* d = AxisOf(axis);
  return d != nullptr && d->axis.axStart.v == d->axis.axEnd.v;
}

// A vertical axis starts at the bottom, so start minus end gives a positive length: 264 - 50 =
// 214. The end insets are included.
SInt16 AxisPixelLength(Handle axis) {
  const AxisData* d = AxisOf(axis);
  if (d == nullptr) return 0;
  return AxisIsHorizontal(axis) ? SInt16(d->axis.axEnd.h - d->axis.axStart.h)
                                : SInt16(d->axis.axStart.v - d->axis.axEnd.v);
}

Fixed AxisLinearValueToPixel(Handle axis, float value, SInt16* const* integerValue) {
  const AxisData* d = AxisOf(axis);
  if (d == nullptr) return 0;
  // The integer value wins when both pointer levels are non-nil; otherwise the float is used.
  const float v = integerValue != nullptr && *integerValue != nullptr ? float(**integerValue) : value;
  // With offset 57 and scale 2, value 30 gives pixel 117. The result is only as current as the
  // last recomputed mapping.
  const float pixel = float(d->axis.axPixelOffset + d->axis.axPixelScale * v);
  return X2Fix(pixel);
}

// Only exact quarter turns count, so a label at 45 degrees is not perpendicular on either kind of
// axis.
Boolean AxisLabelsPerpendicular(Boolean horizontal, const AxisTextStyle* style) {
  const SInt16 a = style->angle;
  return horizontal ? (a == 90 || a == 270) : (a == 0 || a == 180);
}

// Whichever side is asked for, the angle returned passes AxisLabelsPerpendicular for the same
// orientation.
SInt16 AxisLabelDirection(SInt32 labelSide, Boolean horizontal) {
  if (horizontal) return labelSide == 1 ? 90 : 270;
  return labelSide == 1 ? 0 : 180;
}

OMStatus AxisSetLine(ObjectID axis, Point start, Point end, SInt32 labelSide) {
  AxisLineMessage m{};
  m.start = start;
  m.end = end;
  m.labelSide = labelSide;
  return Ask(m.header, axis, kAxisSetLine);
}

OMStatus AxisFitRange(ObjectID axis, float lower, float upper, float dataMin, float dataMax, UInt8 lowerLocked,
                      UInt8 upperLocked, UInt32 axisVariable, UInt8 barAxis) {
  // Written as a negation so that a NaN bound is caught as well as an inverted range. A request
  // with an axis variable is sent regardless.
  if (!(upper >= lower) && axisVariable == 0) return kOMDone;
  AxisRangeMessage m{};
  m.lower = lower;
  m.upper = upper;
  m.dataMin = dataMin;
  m.dataMax = dataMax;
  m.lowerLocked = lowerLocked;
  m.upperLocked = upperLocked;
  m.axisVariable = axisVariable;
  m.barAxis = barAxis;
  return Ask(m.header, axis, kAxisFitRange);
}

// Asks the axis for its bounds and locks first, then sends the fit with these put in.
OMStatus AxisFitRangeKeepLocks(ObjectID axis, float lower, float upper, float dataMin, float dataMax,
                               UInt8 scaleUnits) {
  AxisBoundsMessage q{};
  const bool answered = Ask(q.header, axis, kAxisGetBounds) == kOMDone;
  AxisRangeMessage m{};
  m.lowerLocked = answered ? q.lowerLocked : 0;
  m.upperLocked = answered ? q.upperLocked : 0;
  // A locked bound replaces the requested one: with lower locked at 0, a request for -5 to 50 goes
  // out as 0 to 50. If the axis gave no bounds, both count as unlocked.
  m.lower = m.lowerLocked ? q.lower : lower;
  m.upper = m.upperLocked ? q.upper : upper;
  m.dataMin = dataMin;
  m.dataMax = dataMax;
  m.scaleUnits = scaleUnits;
  return Ask(m.header, axis, kAxisFitRange);
}

// Unlike AxisFitRange, this sends inverted ranges too; the parameter locks travel apart from the
// bound locks.
OMStatus AxisFitRangeWithLocks(ObjectID axis, float lower, float upper, float dataMin, float dataMax,
                               UInt8 lowerLocked, UInt8 upperLocked, UInt8 lowerParamLocked,
                               UInt8 upperParamLocked, UInt32 axisVariable, UInt8 barAxis) {
  AxisRangeLocksMessage m{};
  m.lower = lower;
  m.upper = upper;
  m.dataMin = dataMin;
  m.dataMax = dataMax;
  m.lowerLocked = lowerLocked;
  m.upperLocked = upperLocked;
  m.lowerParamLocked = lowerParamLocked;
  m.upperParamLocked = upperParamLocked;
  m.axisVariable = axisVariable;
  m.barAxis = barAxis;
  return Ask(m.header, axis, kAxisFitRangeWithLocks);
}

void AxisGetBounds(ObjectID axis, float* lower, float* upper, UInt8* lowerLocked, UInt8* upperLocked) {
  AxisBoundsMessage q{};
  // Refusal still fills all four outputs, with the inverted pair and no locks.
  if (Ask(q.header, axis, kAxisGetBounds) != kOMDone) {
    *lower = kNoLower;
    *upper = kNoUpper;
    *lowerLocked = *upperLocked = 0;
    return;
  }
  *lower = float(q.lower);
  *upper = float(q.upper);
  *lowerLocked = q.lowerLocked;
  *upperLocked = q.upperLocked;
}

void AxisGetBoundLocks(ObjectID axis, UInt8* lowerLocked, UInt8* upperLocked) {
  AxisBoundsMessage q{};
  const bool answered = Ask(q.header, axis, kAxisGetBounds) == kOMDone;
  *lowerLocked = answered ? q.lowerLocked : 0;
  *upperLocked = answered ? q.upperLocked : 0;
}

OMStatus AxisGetBoundsStatus(ObjectID axis, float* lower, float* upper) {
  AxisBoundsMessage q{};
  const OMStatus status = Ask(q.header, axis, kAxisGetBounds);
  // The outputs are written only on success, so a caller must check the status or preset its
  // variables.
  if (status == kOMDone) {
    *lower = float(q.lower);
    *upper = float(q.upper);
  }
  return status;
}

// A refusal reads as 0 to 0, not as the inverted pair AxisGetBounds gives.
void AxisGetRange(ObjectID axis, float* lower, float* upper) {
  AxisBoundsMessage q{};
  const bool answered = Ask(q.header, axis, kAxisGetBounds) == kOMDone;
  *lower = answered ? float(q.lower) : 0.0f;
  *upper = answered ? float(q.upper) : 0.0f;
}

Boolean AxisValueInRange(ObjectID axis, float value) {
  float lower = 0, upper = 0;
  AxisGetRange(axis, &lower, &upper);
  // Both bounds are excluded: on an axis from 0 to 10, the value 10 is outside. A refusing axis
  // reads as 0 to 0 and so contains no value.
  return lower < value && value < upper;
}

Point AxisGetTitlePoint(ObjectID axis) {
  AxisPointMessage q{};
  return Ask(q.header, axis, kAxisGetTitlePoint) == kOMDone ? q.point : Point{0, 0};
}

SInt16 AxisGetUnitWidth(ObjectID axis) {
  AxisPairMessage q{};
  return Ask(q.header, axis, kAxisGetUnitWidth) == kOMDone ? q.first : SInt16(0);
}

void AxisGetPixelRange(ObjectID axis, SInt16* start, SInt16* end) {
  AxisPairMessage q{};
  const bool answered = Ask(q.header, axis, kAxisGetPixelRange) == kOMDone;
  *start = answered ? q.first : SInt16(0);
  *end = answered ? q.second : SInt16(0);
}

OMStatus AxisGetParameterLocks(ObjectID axis, UInt8* lowerLocked, UInt8* upperLocked) {
  AxisPairMessage q{};
  const OMStatus status = Ask(q.header, axis, kAxisGetParamLocks);
  *lowerLocked = status == kOMDone ? UInt8(q.first) : 0;
  *upperLocked = status == kOMDone ? UInt8(q.second) : 0;
  return status;
}

OMStatus AxisGetDimensions(ObjectID axis, SInt16* count, Handle* dimensions) {
  AxisDimensionsMessage q{};
  const OMStatus status = Ask(q.header, axis, kAxisGetDimensions);
  *count = status == kOMDone ? q.count : SInt16(0);
  *dimensions = status == kOMDone ? q.dimensions : nullptr;
  return status;
}

// The general pair message carries the record, inset first and the zero line flag second; the
// receiver must read them in that order.
OMStatus AxisSetEndInset(ObjectID axis, const AxisEndInsetRecord* record) {
  AxisPairMessage m{};
  m.first = record->inset;
  m.second = record->noZeroLine;
  return Ask(m.header, axis, kAxisSetEndInsetMessage);
}

// The settings are fetched in full before the destination hears of them, so a refusing source
// leaves it untouched.
OMStatus AxisCopySettings(ObjectID destination, ObjectID source) {
  if (destination == 0 || source == 0) return kOMInvalidObject;
  AxisSettingsMessage give{};
  OMStatus status = Ask(give.header, source, kAxisGiveSettings);
  if (status != kOMDone) return status;
  AxisSettingsMessage take{};
  std::memcpy(take.settings, give.settings, sizeof take.settings);
  take.source = source;
  return Ask(take.header, destination, kAxisTakeSettings);
}

OMStatus AxisSetFramed(ObjectID axis, UInt8 framed) {
  AxisByteMessage m{};
  m.value = framed;
  return Ask(m.header, axis, kAxisSetFramedFlag);
}

void AxisInvalFramedRect(ObjectID view, ObjectID axis) {
  AxisRectMessage q{};
  // An empty coordinate at the left marks a rectangle with nothing to redraw.
  if (Ask(q.header, axis, kAxisGetFramedArea) != kOMDone || q.rect.left == kEmptyCoordinate) return;
  ViewRecord* v = GetViewPtrFromId(view);
  if (v != nullptr) ViewInvalRect(v, &q.rect);
}

// Both ranges are read before either axis is fitted, so the first fit cannot affect the union.
// Ranges 0 to 10 and 5 to 20 both become 0 to 20.
void AxisUnifyRanges(ObjectID first, ObjectID second) {
  float lower1 = 0, upper1 = 0, lower2 = 0, upper2 = 0;
  AxisGetRange(first, &lower1, &upper1);
  AxisGetRange(second, &lower2, &upper2);
  const float lo = FMin(lower1, lower2);
  const float hi = FMax(upper1, upper2);
  // Only an axis that differs from the union is refitted. The final 1 is scaleUnits, which makes
  // an integer axis keep its step. A locked bound stays where it is, so the two ranges can still
  // differ afterwards.
  if (lower1 != lo || upper1 != hi) AxisFitRangeKeepLocks(first, lo, hi, lo, hi, 1);
  if (lower2 != lo || upper2 != hi) AxisFitRangeKeepLocks(second, lo, hi, lo, hi, 1);
}

}  // extern "C"
