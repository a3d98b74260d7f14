/*
** TIntegerAxis (class 106, parent TNumericAxis): an axis of whole numbers,
** and TDataRowAxis (class 107, parent TIntegerAxis): the axis along the
** rows of a data set, starting at 0 with 7 pixels kept free at each end,
** able to hide its ticks and labels and to give every row the same whole
** number of pixels.
**
** Invariants kept by fitting: the upper bound is at least the lower bound
** plus one major width, and the major width is at least 1, so the tick count
** (which divides by the width) and the mapping (which divides by the range)
** are always defined.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "data_types.h"
#include "graph/axis_internal.h"
#include "graph/graph_classes.h"
#include "numeric_helpers.h"
#include "om_changes.h"
#include "platform/fixmath/fixmath.h"
#include "platform/numerics/numtext.h"
#include "view_text.h"

namespace nbaxis {

// The work is done in 64 bits because width times i can pass the 32-bit range before the lower
// bound is added; the clamp then pins the result. With lower 0 and width 10, tick 3 reads 30.
void IntegerTickLabel(const IntegerAxisData& r, SInt32 i, Str255 text) {
  const IntegerAxisRecord& ia = r.integer;
  const SInt64 v64 = SInt64(IntegerWidth(ia.iaMajorWidth)) * i + ia.iaLower;
  SInt32 value = SInt32(std::clamp<SInt64>(v64, INT32_MIN, INT32_MAX));
  // On a logarithmic scale the bounds and ticks are exponents, so the label shows the power
  // itself: base 10 and tick value 3 give 1000.
  if (ia.iaScale == 1) value = RoundedLong(nkPower(ia.iaLogBase, value));
  NumToString(value, text);
  // Byte 0 of a Str255 is its length, so lowering it cuts the text to 20 characters.
  if (text[0] > 20) text[0] = 20;
}

}  // namespace nbaxis

namespace {

using nbaxis::DataRowOf;
using nbaxis::IntegerOf;
using nbaxis::kAxisChangeKind;

constexpr SInt16 kIntegerNameItem = 13;
constexpr SInt16 kDataRowNameItem = 11;
constexpr SInt16 kDataRowEndInset = 7;
constexpr SInt16 kHiddenTicksMargin = 5;
constexpr SInt16 kHiddenTitleGap = 3;

// A range of 0 to 100 in steps of 10 passes Validate and gives 11 ticks. The data extremes stay
// missing until a fit supplies them.
void SetDefaults(IntegerAxisRecord& r) {
  r.iaScale = 0;
  r.iaLogBase = 10.0f;
  r.iaDataMin = r.iaDataMax = ReturnMissingLong();
  r.iaUpper = 100;
  r.iaLower = 0;
  r.iaMajorWidth = 10;
}

// Handed as a callback to CreateRecord and InitialiseRecord. It also serves the larger data row
// record, since IntegerOf only asks that the block be big enough.
void Defaults(Handle h) {
  if (IntegerAxisData* d = IntegerOf(h)) SetDefaults(d->integer);
}

OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  const IntegerAxisData* d = IntegerOf(OMGetObjectData(m.header.target));
  // A record the parent has already judged invalid keeps that verdict, and the tests below are not
  // run.
  if (m.valid == 0 || d == nullptr) return kOMDone;
  // Cleared before the tests so that each early return below reports the record as invalid.
  m.valid = 0;
  const IntegerAxisRecord& r = d->integer;
  if (!(r.iaLower < r.iaUpper)) return kOMDone;
  // The range must hold at least one major width: 0 to 100 by 10 passes, 0 to 5 by 10 fails. The
  // subtraction is 64-bit because two 32-bit bounds can lie further apart than 32 bits hold.
  if (SInt64(r.iaUpper) - r.iaLower < r.iaMajorWidth) return kOMDone;
  m.valid = 1;
  return kOMDone;
}

// Both classes answer their name here and differ only in the string item; the two bounds fill its
// placeholders.
OMStatus Name(OMMessage* message, SInt16 item) {
  const IntegerAxisData* d = IntegerOf(message->data);
  if (d == nullptr) return kOMNotHandled;
  char lower[32], upper[32];
  std::snprintf(lower, sizeof lower, "%ld", long(d->integer.iaLower));
  std::snprintf(upper, sizeof upper, "%ld", long(d->integer.iaUpper));
  return nbaxis::AnswerName(message, item, lower, upper);
}

/* ---- Mapping ---- */

void IntegerMapping(IntegerAxisData& d, Handle h) {
  const double range = double(SInt64(d.integer.iaUpper) - d.integer.iaLower);
  // With no range the previous scale and offset stay, as the divisions below would have no
  // meaning.
  if (range == 0) return;
  const AxisRecord& a = d.axis;
  const SInt16 inset = a.axEndInset;
  if (AxisIsHorizontal(h)) {
    // Pixels per unit between the two insets. With start 50, end 264, inset 7 and bounds 0 to 100,
    // the scale is (214 - 14) / 100 = 2 and the offset 57, so value 100 falls on pixel 257.
    d.axis.axPixelScale = (a.axEnd.h - a.axStart.h - 2 * inset) / range;
    d.axis.axPixelOffset = (a.axStart.h + inset) - d.integer.iaLower * d.axis.axPixelScale;
  } else {
    // Vertical pixels grow downward while values grow upward, so the scale comes out negative.
    // Start 264, end 50 and inset 7 over 0 to 100 give a scale of -2 and an offset of 257, which
    // puts value 100 on pixel 57.
    d.axis.axPixelScale = (2 * inset + a.axEnd.v - a.axStart.v) / range;
    d.axis.axPixelOffset = (a.axStart.v - inset) - d.integer.iaLower * d.axis.axPixelScale;
  }
}

// Must run after each change of the bounds, the line's ends or the inset, because value-to-pixel
// conversion uses the stored scale and offset and never looks at the bounds.
void RecomputeMapping(ObjectID self) {
  Handle h = OMGetObjectData(self);
  IntegerAxisData* d = IntegerOf(h);
  if (d != nullptr) IntegerMapping(*d, h);
}

/* The data row axis may round its scale to whole pixels per row and then
   make the graph end where the last row ends. */
void DataRowMapping(ObjectID self) {
  Handle h = OMGetObjectData(self);
  DataRowAxisData* d = DataRowOf(h);
  if (d == nullptr) return;
  // The exact mapping comes first and the rounding below starts from it. The cast relies on
  // DataRowAxisData beginning with the same layout as IntegerAxisData.
  IntegerMapping(*reinterpret_cast<IntegerAxisData*>(d), h);
  const double rounded = RoundToLong(d->axis.axPixelScale);
  // Without the whole-pixel setting, or when the scale is already whole, the exact mapping stands
  // and the graph keeps its size.
  if (!d->dataRow.drWholePixels || rounded == d->axis.axPixelScale) return;
  const AxisRecord& a = d->axis;
  const SInt16 inset = a.axEndInset;
  const bool horizontal = AxisIsHorizontal(h);
  d->axis.axPixelScale = rounded;
  // The offset belongs to one particular scale, so it is worked out again to keep the lower bound
  // at the inset. If 2.4 pixels per row became 2 with start 50 and inset 7, row 0 would stay on
  // pixel 57.
  d->axis.axPixelOffset = (horizontal ? a.axStart.h + inset : a.axStart.v - inset) - d->integer.iaLower * rounded;
  const ObjectID graph = d->axis.axGraph;
  // This reads the scale and offset just stored, so it has to follow both assignments. With offset
  // 57, scale 2 and upper bound 100 it gives 257.
  const SInt16 end = FixRound(AxisLinearValueToPixel(h, float(d->integer.iaUpper), nullptr));
  Rect bounds{};
  if (!nbaxis::ItemRect(graph, kItemGetBounds, &bounds)) return;
  // Only the edge at the axis's far end moves, and the inset is added back beyond the last row:
  // 257 + 7 puts the right edge at 264. On a vertical axis the far end is the top.
  if (horizontal) bounds.right = SInt16(end + inset);
  else bounds.top = SInt16(end - inset);
  ViewItemSetBounds(graph, &bounds);
}

/* ---- Fitting (621) ---- */

/* The upper bound never falls below lower + width. */
SInt32 KeepOneStep(SInt32 lower, SInt32 upper, SInt32 width) {
  // The sum is 64-bit so that a lower bound near the 32-bit limit cannot wrap; the result is
  // capped at INT32_MAX. Lower 5, upper 8 and width 10 give an upper bound of 15.
  const SInt64 least = SInt64(lower) + nbaxis::IntegerWidth(width);
  return SInt64(upper) < least ? SInt32(std::min<SInt64>(least, INT32_MAX)) : upper;
}

// Works out the new bounds and step first, then announces the change, writes the record, and
// rebuilds the mapping last because that reads the new bounds.
OMStatus FitInteger(AxisRangeMessage& m) {
  const ObjectID self = m.header.target;
  IntegerAxisData* d = IntegerOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  SInt32 lowerI, upperI, stepI;
  SInt16 minor;
  // Without scaleUnits the range is widened to a nice scale. With it the requested range is used
  // as given and the axis keeps its own step and minor count, which is how AxisUnifyRanges fits
  // two axes to one range.
  if (!m.scaleUnits) {
    float lower = 0, upper = 0, step = 0;
    AxisNiceLinearScale(float(m.lower), float(m.upper), AxisPixelLength(m.header.data), &lower, &upper, &step,
                        &minor);
    // Lower goes down and upper goes up, so rounding to whole numbers never cuts off part of the
    // nice range. The step is floored and then raised to at least 1, so 2.5 becomes 2 and 0.5
    // becomes 1.
    lowerI = nbaxis::FloorToLong(lower);
    stepI = nbaxis::FloorToLong(step);
    upperI = nbaxis::CeilToLong(upper);
  } else {
    stepI = d->integer.iaMajorWidth;
    lowerI = nbaxis::FloorToLong(m.lower);
    upperI = nbaxis::CeilToLong(m.upper);
    minor = d->numeric.numNumMinorPerMajor;
  }
  stepI = nbaxis::IntegerWidth(stepI);
  const SInt32 requestedLower = nbaxis::RoundedLong(m.lower);
  const SInt32 requestedUpper = nbaxis::RoundedLong(m.upper);
  const SInt32 newLower = m.lowerLocked ? requestedLower : lowerI;
  // A locked bound takes the requested value instead of the nice one, yet even a locked upper
  // bound is lifted to keep one step: lower 0, locked upper 3 and step 5 give 5.
  const SInt32 newUpper = KeepOneStep(newLower, m.upperLocked ? requestedUpper : upperI, stepI);
  const bool changed = d->numeric.numLowerLocked != m.lowerLocked || d->numeric.numUpperLocked != m.upperLocked ||
                       d->integer.iaLower != requestedLower || d->integer.iaUpper != requestedUpper;
  // The change must be announced before the record is touched. If the announcement is refused,
  // nothing is written and the message still counts as handled.
  if (!changed || OMImChanging(self, kAxisChangeKind) != kOMDone) return kOMDone;
  // The announcement can run other code that moves or replaces the record, so the old pointer is
  // dropped and the record looked up again.
  d = IntegerOf(OMGetObjectData(self));
  if (d == nullptr) return kOMNotHandled;
  d->numeric.numLowerLocked = m.lowerLocked;
  d->numeric.numUpperLocked = m.upperLocked;
  d->integer.iaLower = newLower;
  d->integer.iaUpper = newUpper;
  // The data extremes are rounded outward, so 0.2 to 9.5 is stored as 0 to 10.
  d->integer.iaDataMin = nbaxis::FloorToLong(m.dataMin);
  d->integer.iaDataMax = nbaxis::CeilToLong(m.dataMax);
  d->integer.iaMajorWidth = stepI;
  d->numeric.numNumMinorPerMajor = minor;
  // New bounds mean new labels and so new margins; the extent kept with the item no longer fits.
  d->item.extentValid = 0;
  RecomputeMapping(self);
  return kOMDone;
}

// Rows start at 0, so the requested lower bound only takes part in choosing the step. The bar axis
// flag of the request becomes the whole-pixel setting that DataRowMapping reads.
OMStatus FitDataRow(AxisRangeMessage& m) {
  const ObjectID self = m.header.target;
  DataRowAxisData* d = DataRowOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  float lower = 0, upper = 0, step = 0;
  SInt16 minor = 0;
  AxisNiceLinearScale(float(m.lower), float(m.upper), AxisPixelLength(m.header.data), &lower, &upper, &step,
                      &minor);
  const SInt32 stepI = nbaxis::IntegerWidth(nbaxis::FloorToLong(step));
  // Only the step and minor count come from the nice scale; the upper bound stays at the rounded
  // request. With 47 rows and a step of 10 the axis ends at 47, not 50.
  const SInt32 newUpper = KeepOneStep(0, nbaxis::RoundedLong(m.upper), stepI);
  const bool changed = d->numeric.numLowerLocked != m.lowerLocked || d->numeric.numUpperLocked != m.upperLocked ||
                       d->numeric.numNumMinorPerMajor != minor || d->integer.iaLower != 0 ||
                       d->integer.iaUpper != newUpper || d->integer.iaMajorWidth != stepI ||
                       d->dataRow.drWholePixels != m.barAxis;
  if (changed && OMImChanging(self, kAxisChangeKind) == kOMDone) {
    d = DataRowOf(OMGetObjectData(self));
    if (d != nullptr) {
      d->numeric.numLowerLocked = m.lowerLocked;
      d->numeric.numUpperLocked = m.upperLocked;
      d->numeric.numNumMinorPerMajor = minor;
      d->integer.iaLower = 0;
      d->integer.iaUpper = newUpper;
      d->integer.iaMajorWidth = stepI;
      d->dataRow.drWholePixels = m.barAxis;
      d->integer.iaDataMin = nbaxis::FloorToLong(m.dataMin);
      d->integer.iaDataMax = nbaxis::CeilToLong(m.dataMax);
      d->item.extentValid = 0;
    }
  }
  // Done even when no stored value changed, so the mapping and the graph's edge follow the current
  // line ends as well.
  DataRowMapping(self);
  return kOMDone;
}

// AxisFitRangeKeepLocks reads this answer back to hold a locked bound, so the locks must describe
// the same record as the bounds.
OMStatus Bounds(AxisBoundsMessage& m) {
  const IntegerAxisData* d = IntegerOf(m.header.data);
  if (d == nullptr) return kOMNotHandled;
  m.lower = d->integer.iaLower;
  m.upper = d->integer.iaUpper;
  m.lowerLocked = d->numeric.numLowerLocked;
  m.upperLocked = d->numeric.numUpperLocked;
  return kOMDone;
}

/* ---- Labels, margins, drawing ---- */

void LabelBox(ObjectID self, SInt16* height, SInt16* width) {
  *height = *width = 0;
  const IntegerAxisData* d = IntegerOf(OMGetObjectData(self));
  if (d == nullptr) return;
  // The record lives in a relocatable block, so the loop works on a copy instead of a pointer that
  // could go stale during the font calls.
  const IntegerAxisData copy = *d;
  *height = nbaxis::LabelAscent(copy.axis.axValueStyle);
  const SInt32 n = nbaxis::IntegerTickCount(copy.integer.iaLower, copy.integer.iaUpper, copy.integer.iaMajorWidth);
  // The cap keeps the measuring short when a huge range has a tiny step.
  for (SInt32 i = 0; i < n && i <= kAxisMaxTicks; ++i) {
    Str255 text{};
    nbaxis::IntegerTickLabel(copy, i, text);
    *width = std::max(*width, StringWidth(text));
  }
}

OMStatus TitlePoint(AxisPointMessage& m) {
  SInt16 height = 0, width = 0;
  LabelBox(m.header.target, &height, &width);
  // The handle is fetched anew here, after the labels have been measured.
  m.point = AxisTitlePointForLabels(OMGetObjectData(m.header.target), height, width);
  return kOMDone;
}

OMStatus Margins(AxisRectMessage& m) {
  const ObjectID self = m.header.target;
  // The parent fills the rectangle first; the label space below is added to its result, so the
  // order cannot be swapped.
  const OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const IntegerAxisData* d = IntegerOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const IntegerAxisData copy = *d;
  SInt16 height = 0, width = 0;
  LabelBox(self, &height, &width);
  // StringWidth measures in the port's current font, so the label style has to be set before the
  // two bounds are measured.
  nbaxis::SetLabelFont(copy.axis.axValueStyle);
  Str255 upperText{}, lowerText{};
  NumToString(copy.integer.iaUpper, upperText);
  NumToString(copy.integer.iaLower, lowerText);
  // Labels are centred on their ticks, so only half of each end label sticks out past the end of
  // the axis: a 21 pixel label gives 10.
  const SInt16 hu = SInt16(StringWidth(upperText) >> 1), hl = SInt16(StringWidth(lowerText) >> 1);
  nbaxis::WidenForLabels(OMGetObjectData(self), &m.rect, hl, hu, width);
  return kOMDone;
}

OMStatus Draw(OMMessage* message) {
  const ObjectID self = message->target;
  if (OMInheritMessage(message) != kOMDone) return kOMDone;
  const IntegerAxisData* d = IntegerOf(OMGetObjectData(self));
  if (d == nullptr) return kOMDone;
  const IntegerAxisData copy = *d;
  const AxisRecord& a = copy.axis;
  const IntegerAxisRecord& r = copy.integer;
  const SInt32 n = nbaxis::IntegerTickCount(r.iaLower, r.iaUpper, r.iaMajorWidth);
  // With no ticks, or more than the limit, only what the parent has drawn appears.
  if (n < 1 || n > kAxisMaxTicks) return kOMDone;
  Handle ticks = NewHandleClear(Size(n) * Size(sizeof(AxisTickEntry)));
  if (ticks == nullptr) return kOMDone;
  const bool horizontal = AxisIsHorizontal(OMGetObjectData(self));
  // The inset applies along the axis only; across it the ticks stay on the line.
  const SInt16 dH = horizontal ? a.axEndInset : 0, dV = horizontal ? 0 : a.axEndInset;
  const float range = float(SInt64(r.iaUpper) - r.iaLower);
  const float width = float(nbaxis::IntegerWidth(r.iaMajorWidth));
  // Distance between two ticks. For 50 to 264 with inset 7, range 100 and width 10 it is 200 * 10
  // / 100 = 20 pixels; the step across the axis is 0.
  const float dh = float((a.axEnd.h - a.axStart.h) - 2 * dH) * width / range;
  const float dv = float(2 * dV + (a.axEnd.v - a.axStart.v)) * width / range;
  auto* entries = reinterpret_cast<AxisTickEntry*>(*ticks);
  for (SInt32 i = 0; i < n; ++i) {
    // Each position is rounded from i times the distance, so rounding errors do not add up. Tick 3
    // lands on 60 + 50 + 7 = 117, the pixel the linear mapping gives for value 30.
    entries[i].h = SInt16(nbaxis::RoundedLong(double(float(i) * dh)) + a.axStart.h + dH);
    entries[i].v = SInt16(nbaxis::RoundedLong(double(float(i) * dv)) + a.axStart.v - dV);
    nbaxis::IntegerTickLabel(copy, i, entries[i].label);
  }
  // DrawTickList disposes the list, so it must not be used or freed here afterwards.
  return nbaxis::DrawTickList(self, ticks, SInt16(n), r.iaScale, r.iaLogBase);
}

Fixed LogValueToPixel(Handle axis, float value, SInt16* const* integerValue) {
  const IntegerAxisData* d = IntegerOf(axis);
  if (d == nullptr) return 0;
  // A non-nil integer value takes precedence over the float argument.
  const float v = integerValue != nullptr && *integerValue != nullptr ? float(**integerValue) : value;
  // Scale and offset are in exponents here, so the value's logarithm is mapped. With base 10,
  // offset 57 and scale 2, the value 1000 gives 57 + 2 * 3 = 63.
  return X2Fix(float(d->axis.axPixelOffset + d->axis.axPixelScale * LogBase(d->integer.iaLogBase, v)));
}

bool Logarithmic(Handle h) {
  const IntegerAxisData* d = IntegerOf(h);
  return d != nullptr && d->integer.iaScale == 1;
}

// The recompute step reads the line's ends, so the parent must have handled the message first. If
// the parent refuses, the old mapping stays and its status is returned.
OMStatus AfterParent(OMMessage* message, void (*recompute)(ObjectID)) {
  const OMStatus status = OMInheritMessage(message);
  if (status == kOMDone) recompute(message->target);
  return status;
}

/* ---- The data row axis ---- */

OMStatus CreateDataRow(OMMessage* message) {
  const OMStatus status = nbaxis::CreateRecord(message, Size(sizeof(DataRowAxisData)), Defaults);
  if (status != kOMDone) return status;
  DataRowAxisData* d = DataRowOf(OMArgs<OMCreateMessage>(message).data);
  if (d != nullptr) {
    // Set after CreateRecord has returned, so that the defaults and the parents' parts cannot
    // overwrite the inset.
    d->dataRow = DataRowAxisRecord{};
    d->axis.axEndInset = kDataRowEndInset;
  }
  return status;
}

// An unreadable record counts as showing its ticks. A true answer therefore also proves that the
// record exists.
bool TicksHidden(Handle h) {
  const DataRowAxisData* d = DataRowOf(h);
  return d != nullptr && d->dataRow.drShowTicksAndValues == 0;
}

OMStatus HiddenTitlePoint(AxisPointMessage& m) {
  // Called only after TicksHidden has answered true for this handle, which is why the pointer is
  // not tested.
  const DataRowAxisData* d = DataRowOf(m.header.data);
  const AxisRecord& a = d->axis;
  // The title goes to the middle of the line, 3 pixels below a horizontal axis or left of a
  // vertical one. Ends at 50 and 264 give a middle of 157.
  if (AxisIsHorizontal(m.header.data))
    m.point = Point{SInt16(a.axStart.v + kHiddenTitleGap), SInt16((a.axStart.h + a.axEnd.h) >> 1)};
  else
    m.point = Point{SInt16((a.axStart.v + a.axEnd.v) >> 1), SInt16(a.axStart.h - kHiddenTitleGap)};
  return kOMDone;
}

OMStatus HiddenMargins(AxisRectMessage& m) {
  const DataRowAxisData* d = DataRowOf(m.header.data);
  const SInt16 p = SInt16(Fix2Long(d->axis.axLine.width) + kHiddenTicksMargin);
  m.rect = AxisIsHorizontal(m.header.data) ? Rect{SInt16(-p), 0, p, 0} : Rect{0, SInt16(-p), 0, p};
  return kOMDone;
}

/* 634: the plots' "ShowTicksAndValues" parameter, until the user decides. */
OMStatus ApplyShowTicks(OMMessage* message) {
  const ObjectID self = message->target;
  const DataRowAxisData* d = DataRowOf(message->data);
  // Once the user has chosen, the plots' parameter no longer has a say.
  if (d == nullptr || d->dataRow.drUserSet) return kOMDone;
  const ObjectID graph = d->axis.axGraph;
  // The leading byte is the length, hexadecimal 12 or 18 characters, and has to change with the
  // name.
  static const UInt8 kKey[] = "\x12ShowTicksAndValues";
  UInt8 value = 0;
  UInt32 size = sizeof value;
  if (graph == 0 || ParameterFindIthValue(graph, kKey, 1, &size, &value) != kOMDone || size < 1) return kOMDone;
  d = DataRowOf(OMGetObjectData(self));
  if (d == nullptr || value == d->dataRow.drShowTicksAndValues) return kOMDone;
  if (OMImChanging(self, kAxisChangeKind) != kOMDone) return kOMDone;
  // Invalidated once with the old extent and again after the change, because hiding or showing
  // labels alters the area the axis covers.
  ViewItemInvalidate(self);
  DataRowAxisData* w = DataRowOf(OMGetObjectData(self));
  if (w == nullptr) return kOMDone;
  w->item.extentValid = 0;
  w->dataRow.drShowTicksAndValues = value;
  ViewItemInvalidate(self);
  return kOMDone;
}

OMStatus ValidateDataRow(OMValidateMessage& m) {
  // The rows add no test of their own; the parent's verdict in the message stands.
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  return kOMDone;
}

}  // namespace

extern "C" {

// Messages without a case go to the parent class. The mapping messages use LogValueToPixel only on
// a logarithmic scale and are otherwise left to the parent's linear mapping.
OMStatus TIntegerAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return nbaxis::CreateRecord(message, Size(sizeof(IntegerAxisData)), Defaults);
    case kOMInitializeData: return nbaxis::InitialiseRecord(message, Defaults);
    case kOMFlatten: return nbaxis::FlattenInteger(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenInteger(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return Name(message, kIntegerNameItem);
    case kItemDraw: return Draw(message);
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo:
    case kAxisSetLine: return AfterParent(message, RecomputeMapping);
    case kItemOptions: return kOMDone;
    case kAxisFitRange: return FitInteger(OMArgs<AxisRangeMessage>(message));
    case kAxisGetBounds: return Bounds(OMArgs<AxisBoundsMessage>(message));
    case kAxisGetTitlePoint: return TitlePoint(OMArgs<AxisPointMessage>(message));
    case kAxisGetMapping:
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

// Inherits the integer axis's behaviour for messages without a case, including bounds and value
// mapping, which then use the scale DataRowMapping stored.
OMStatus TDataRowAxis(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return CreateDataRow(message);
    case kOMFlatten: return nbaxis::FlattenDataRow(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return nbaxis::UnflattenDataRow(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return ValidateDataRow(OMArgs<OMValidateMessage>(message));
    case kOMGetName: return Name(message, kDataRowNameItem);
    case kItemDraw:
      if (!TicksHidden(message->data)) return OMInheritMessage(message);
      {
        // A fresh message asks the axis for its line alone, so the integer axis's Draw, with its
        // ticks and labels, is not reached.
        OMMessage line{};
        return nbaxis::SendSelf(line, message->target, kAxisDrawLineOnly);
      }
    case kItemMapByUser:
    case kItemMapByContainer:
    case kItemMapByUndo:
    case kAxisSetLine: return AfterParent(message, DataRowMapping);
    case kItemOptions: OMArgs<ItemByteMessage>(message).value = DataRowAxisSettingsDialog(message->target); return kOMDone;
    case kAxisFitRange: return FitDataRow(OMArgs<AxisRangeMessage>(message));
    case kAxisGetTitlePoint:
      return TicksHidden(message->data) ? HiddenTitlePoint(OMArgs<AxisPointMessage>(message))
                                        : OMInheritMessage(message);
    case kAxisGetMargins:
      return TicksHidden(message->data) ? HiddenMargins(OMArgs<AxisRectMessage>(message))
                                        : OMInheritMessage(message);
    case kAxisBeforeEqualize: return ApplyShowTicks(message);
    // Needs its own case: the parent's version would put back the exact scale and lose the whole
    // pixels per row.
    case kAxisRecomputeMapping: DataRowMapping(message->target); return kOMDone;
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
