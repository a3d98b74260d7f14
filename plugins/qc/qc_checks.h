/*
** The field checks of the control charts' dialogs, apart from the dialogs
** so each rule can be held to on its own. Every check answers 0 when the
** field passes or the status whose text the dialog shows as its hint.
**
** A number field whose text does not parse is given as NaN and counts as
** not positive; an integer field that does not parse is given with
** parsed = false.
*/
#ifndef NB_PLUGINS_QC_QC_CHECKS_H
#define NB_PLUGINS_QC_QC_CHECKS_H

#include "plugins/qc/qc_settings.h"

namespace qc {

/* Status codes of the checks. */
enum : OMStatus {
  kBadSpecifiedSigma = 500,
  kBadSigmaMultiple = 501,
  kBadProbability = 502,
  kBadCusumValue = 503,
  kLimitNotANumber = 505,
  kUpperDistanceNotPositive = 506,
  kLowerDistanceNotNegative = 507,
  kLimitWithoutVariable = 508,
  kSpecLimitsOutOfOrder = 515,
  kTargetOutsideSpecs = 516,
  kRunTooShort = 520,
  kWindowTooShort = 521,
  kTrendTooShort = 522,
  kAlternationTooShort = 523,
  kBadFamilyValue = 550,
  kBadStandardProportion = 552,
};

/* Options dialogs. */
OMStatus CheckSpecifiedSigma(double value);
OMStatus CheckLimitParameter(double value, SInt32 limitMethod);
OMStatus CheckMovingRangeSpan(bool parsed, SInt32 span);
OMStatus CheckStandardCentre(ChartFamily family, double value);

/* Customised tests dialogs: the parameter fields in the order of
   SpecialCauseTests. */
enum TestField : SInt16 {
  kFieldBeyondSigma,
  kFieldRunLength,
  kFieldTrendLength,
  kFieldAlternatingLength,
  kFieldZoneACount,
  kFieldZoneAWindow,
  kFieldZoneASigma,
  kFieldZoneBCount,
  kFieldZoneBWindow,
  kFieldZoneBSigma,
  kFieldStratificationLength,
  kFieldStratificationSigma,
  kFieldMixtureLength,
  kFieldMixtureSigma,
};
/* The test (1 to 8) a field belongs to. */
int TestOfField(TestField field);
/* `value` is the field's number; for an integer field `parsed` tells
   whether it is one. A window is held against `count`, its test's count
   field as the dialog shows it. */
OMStatus CheckTestField(TestField field, bool parsed, double value, SInt32 count);

/* Cusum dialog: the shift and the decision interval. */
OMStatus CheckCusumValue(double value);

/* Capability dialog: the lower limit (item 8) and the target (item 9). */
enum CapabilityField : SInt16 { kFieldLowerSpec = 8, kFieldSpecTarget = 9 };
OMStatus CheckCapabilityField(CapabilityField field, const CapabilitySettings& s);

/* Limits dialog: one row (0 centre, 1 upper, 2 lower). `changed` tells
   whether the user changed the row's text; `value` is its number. */
OMStatus CheckLimitRow(int row, SInt32 kind, ObjectID variable, bool changed, double value);

/* Where a check's hint text lives: STR# list and item. */
struct HintText {
  SInt16 list;
  SInt16 item;
};
HintText HintOf(ChartFamily family, OMStatus code);

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_CHECKS_H
