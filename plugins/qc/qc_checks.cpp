/*
** The dialogs' field checks. Comparisons are written so that a NaN (a
** text that is not a number) fails them.
*/
#include "plugins/qc/qc_checks.h"

#include <cmath>

namespace qc {

namespace {


// Each check turns one field's value into 0 or a status code, and HintOf turns that code into the
// string list and item of its text. The checks keep no state and do not call one another, so their
// order does not matter. Zero fails here along with negative numbers.
bool Positive(double v) { return v > 0.0; }

}  // namespace

OMStatus CheckSpecifiedSigma(double value) { return Positive(value) ? 0 : kBadSpecifiedSigma; }

OMStatus CheckLimitParameter(double value, SInt32 limitMethod) {
  // Both ends are excluded: 0.0027 passes, while 0 and 1 fail.
  if (limitMethod == kLimitProbability) return Positive(value) && value < 1.0 ? 0 : kBadProbability;
  return Positive(value) ? 0 : kBadSigmaMultiple;
}

OMStatus CheckMovingRangeSpan(bool parsed, SInt32 span) {
  return parsed && span >= 2 ? 0 : kBadFamilyValue;
}

OMStatus CheckStandardCentre(ChartFamily family, double value) {
  if (family == kChartPNP) return Positive(value) && value < 1.0 ? 0 : kBadStandardProportion;
  return Positive(value) ? 0 : kBadFamilyValue;
}

int TestOfField(TestField field) {
  switch (field) {
    case kFieldBeyondSigma: return 1;
    case kFieldRunLength: return 2;
    case kFieldTrendLength: return 3;
    case kFieldAlternatingLength: return 4;
    case kFieldZoneACount:
    case kFieldZoneAWindow:
    case kFieldZoneASigma: return 5;
    case kFieldZoneBCount:
    case kFieldZoneBWindow:
    case kFieldZoneBSigma: return 6;
    case kFieldStratificationLength:
    case kFieldStratificationSigma: return 7;
    case kFieldMixtureLength:
    case kFieldMixtureSigma: return 8;
  }
  return 0;
}

OMStatus CheckTestField(TestField field, bool parsed, double value, SInt32 count) {
  switch (field) {
    case kFieldBeyondSigma:
    case kFieldZoneASigma:
    case kFieldZoneBSigma:
    case kFieldStratificationSigma:
    case kFieldMixtureSigma:
      return Positive(value) ? 0 : kBadSigmaMultiple;
    case kFieldTrendLength:
      return parsed && value >= 2 ? 0 : kTrendTooShort;
    case kFieldAlternatingLength:
      return parsed && value >= 3 ? 0 : kAlternationTooShort;
    case kFieldZoneAWindow:
    case kFieldZoneBWindow:
      // The window must hold at least as many points as its count: with a count of 2, a window of
      // 3 passes and 1 fails. The separate floor of 1 still applies when count is zero or
      // negative.
      return parsed && value >= 1 && value >= count ? 0 : kWindowTooShort;
    case kFieldRunLength:
    case kFieldZoneACount:
    case kFieldZoneBCount:
    case kFieldStratificationLength:
    case kFieldMixtureLength:
      return parsed && value >= 1 ? 0 : kRunTooShort;
  }
  return 0;
}

OMStatus CheckCusumValue(double value) { return Positive(value) ? 0 : kBadCusumValue; }

OMStatus CheckCapabilityField(CapabilityField field, const CapabilitySettings& s) {
  if (field == kFieldLowerSpec) {
    // Equal limits fail too, and the order is judged only while the upper limit is in use.
    if (s.useUpperSpec && !(s.upperSpec > s.lowerSpec)) return kSpecLimitsOutOfOrder;
    return 0;
  }
  if (field == kFieldSpecTarget) {
    // The target must lie strictly inside whichever limits are in use: with limits 2 and 8, a
    // target of 8 fails.
    if (s.useUpperSpec && !(s.upperSpec > s.specTarget)) return kTargetOutsideSpecs;
    if (s.useLowerSpec && !(s.specTarget > s.lowerSpec)) return kTargetOutsideSpecs;
  }
  return 0;
}

OMStatus CheckLimitRow(int row, SInt32 kind, ObjectID variable, bool changed, double value) {
  if (KindHasVariable(kind)) return variable == 0 ? kLimitWithoutVariable : 0;
  // This comes before the NaN test, so text the user left alone is never refused.
  if (!KindHasValue(kind) || !changed) return 0;
  if (std::isnan(value)) return kLimitNotANumber;
  // Fixed distances are signed: 3 suits the upper row and -3 the lower, while the centre row needs
  // only a number.
  if (kind == kLimitFixedDistance && row == 1 && !(value > 0.0)) return kUpperDistanceNotPositive;
  if (kind == kLimitFixedDistance && row == 2 && !(value < 0.0)) return kLowerDistanceNotNegative;
  return 0;
}

HintText HintOf(ChartFamily family, OMStatus code) {
  if (code == kBadStandardProportion) return {17300, 3};
  if (code == kBadFamilyValue) return {SInt16(family == kChartIndividual ? 17200 : 17400), 1};
  // Items count from 1, so 500 gives item 1 and 523 gives item 24. The family codes must be taken
  // out above, or 550 would give item 51 of the common list.
  return {kCommonStatusTexts, SInt16(code - 499)};
}

}  // namespace qc
