/*
** The sub-dialogs of the variables and attribute charts: the special-cause
** tests (standard and customised, in a 4-test and an 8-test size), the
** cusum dialog and the process capability dialog. Each works on a pointer
** into the settings copy the options dialog edits, so nothing it stores
** counts before that dialog's OK.
**
** All run through the plug-ins' one dialog procedure; a button that does
** not end the dialog (all tests on or off) asks to keep it open.
*/
#include <cmath>
#include <cstring>

#include "cmdo_dialogs.h"
#include "foundation/missing_values.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "om_classes.h"
#include "plugins/qc/qc_checks.h"
#include "plugins/qc/qc_classes.h"

namespace qc {

using nbplugin::DialogRoutines;

namespace {

// Items 1 and 2 are OK and Cancel; the cusum and capability dialogs below use kTestsOK for their
// own OK as well.
constexpr SInt16 kTestsOK = 1;
constexpr SInt16 kTestsCancel = 2;
constexpr SInt16 kFirstTestBox = 3;
// All parameters of the eight tests; the 4-test dialog has only the first four.
constexpr int kFieldCount = 14;

/* ---- Special-cause tests ---- */

struct TestsLayout {
  // Also decides the number of fields, through FieldsOf.
  int tests;              /* 4 or 8 */
  // The box for labelling failures is always the next item, so the two must stay adjacent in the
  // dialog resource.
  SInt16 definitionsBox;  /* then labelFailures */
  SInt16 allOff, allOn;
  // The other fields follow without gaps in field order, since item numbers are computed from this
  // one.
  SInt16 firstField;      /* item of beyondSigma */
};
// Test boxes are items 3 to 6, the definitions and label boxes 7 and 8, all off 9, all on 10 and
// the fields 11 to 14.
constexpr TestsLayout kAttributeTestsLayout{4, 7, 9, 10, 11};
// Test boxes are items 3 to 10, the definitions and label boxes 11 and 12, all off 13, all on 14
// and the fields 15 to 28.
constexpr TestsLayout kVariableLayout{8, 11, 13, 14, 15};

// The context handed to the four test routines. It owns nothing: `tests` points into the options
// dialog's settings copy, which must outlive the dialog.
struct TestsDialog {
  const TestsLayout* layout;
  bool customised;
  SpecialCauseTests* tests;
};

// Decides whether a field goes through IntegerField or DoubleField. A new sigma field must be
// listed here, or it would be read as a whole number.
bool IsIntegerField(int f) {
  switch (f) {
    case kFieldBeyondSigma:
    case kFieldZoneASigma:
    case kFieldZoneBSigma:
    case kFieldStratificationSigma:
    case kFieldMixtureSigma: return false;
    default: return true;
  }
}

/* The fields a layout has: the first four for the attribute charts. */
int FieldsOf(const TestsLayout& l) { return l.tests == 4 ? 4 : kFieldCount; }

// Call only when IsIntegerField is true: any other index falls to the default and would give the
// mixture length.
SInt16& IntegerField(SpecialCauseTests& t, int f) {
  switch (f) {
    case kFieldRunLength: return t.runLength;
    case kFieldTrendLength: return t.trendLength;
    case kFieldAlternatingLength: return t.alternatingLength;
    case kFieldZoneACount: return t.zoneACount;
    case kFieldZoneAWindow: return t.zoneAWindow;
    case kFieldZoneBCount: return t.zoneBCount;
    case kFieldZoneBWindow: return t.zoneBWindow;
    case kFieldStratificationLength: return t.stratificationLength;
    default: return t.mixtureLength;
  }
}
/* The settings are packed, so their doubles are read and written by value,
   never through a reference. */
double DoubleField(const SpecialCauseTests& t, int f) {
  // Sigma fields only: the default is beyondSigma, so an integer field's index would silently read
  // that value.
  switch (f) {
    case kFieldZoneASigma: return t.zoneASigma;
    case kFieldZoneBSigma: return t.zoneBSigma;
    case kFieldStratificationSigma: return t.stratificationSigma;
    case kFieldMixtureSigma: return t.mixtureSigma;
    default: return t.beyondSigma;
  }
}
void SetDoubleField(SpecialCauseTests& t, int f, double v) {
  // Its cases must match those of DoubleField, or a value would be shown from one field and stored
  // in another.
  switch (f) {
    case kFieldZoneASigma: t.zoneASigma = v; break;
    case kFieldZoneBSigma: t.zoneBSigma = v; break;
    case kFieldStratificationSigma: t.stratificationSigma = v; break;
    case kFieldMixtureSigma: t.mixtureSigma = v; break;
    default: t.beyondSigma = v; break;
  }
}

/* A packed double field (at `field`, which may be misaligned) changed by
   the user's text: read and written a byte at a time, never through a
   double pointer. */
double PackedDouble(const void* field) {
  double v;
  std::memcpy(&v, field, sizeof v);
  return v;
}
void SetPackedDouble(void* field, double v) { std::memcpy(field, &v, sizeof v); }
void ModifyPackedDouble(ObjectID dialog, SInt16 item, void* field) {
  // Starts from the stored value, so if the call leaves `v` alone the same number is written back.
  double v = PackedDouble(field);
  GetUserModifiedDouble(dialog, item, &v);
  SetPackedDouble(field, v);
}

/* The standard value of each field, in field order. */
constexpr double kStandardValues[kFieldCount] = {3.0, 9, 6, 14, 2, 3, 2.0, 4, 5, 1.0, 15, 1.0, 8, 1.0};

// Field 3 is item 14 in the 4-test dialog and item 18 in the 8-test one. FieldOfItem is the
// inverse.
SInt16 ItemOfField(const TestsLayout& l, int f) { return SInt16(l.firstField + f); }
int FieldOfItem(const TestsLayout& l, SInt16 item) {
  // Items outside the layout's fields give -1. Item 15 of the 4-test dialog would be field 4,
  // beyond its four, while in the 8-test dialog it is field 0.
  const int f = item - l.firstField;
  return f >= 0 && f < FieldsOf(l) ? f : -1;
}
// Test 1 is item 3 and test 8 is item 10.
SInt16 BoxOfTest(int test) { return SInt16(kFirstTestBox + test - 1); }
// The lowest field belonging to a test, where the caret goes when its box is ticked. TestsItemHit
// uses the result without checking for -1, so every test of a layout needs at least one field.
int FirstFieldOfTest(const TestsLayout& l, int test) {
  for (int f = 0; f < FieldsOf(l); ++f)
    if (TestOfField(TestField(f)) == test) return f;
  return -1;
}

void TestsOpening(ObjectID dialog, void* context) {
  auto& d = *static_cast<TestsDialog*>(context);
  const TestsLayout& l = *d.layout;
  SpecialCauseTests& t = *d.tests;
  for (int test = 1; test <= l.tests; ++test) DlgSetCheckBox(dialog, BoxOfTest(test), TestIsOn(t.testBits, test));
  DlgSetCheckBox(dialog, l.definitionsBox, t.showTestDefinitions);
  DlgSetCheckBox(dialog, SInt16(l.definitionsBox + 1), t.labelFailures);
  // The standard dialog shows only the boxes, so it has no parameters to fill in.
  if (!d.customised) return;
  bool focused = false;
  for (int f = 0; f < FieldsOf(l); ++f) {
    const int test = TestOfField(TestField(f));
    // Parameters of tests that are off are not shown; StoreTests likewise leaves their stored
    // values alone.
    if (!TestIsOn(t.testBits, test)) continue;
    if (IsIntegerField(f))
      SetUserEnteredInteger(dialog, ItemOfField(l, f), IntegerField(t, f));
    else
      SetUserEnteredDouble(dialog, ItemOfField(l, f), DoubleField(t, f));
    // The caret goes to the first field filled in, that is, the first parameter of a test that is
    // on.
    if (!focused) {
      DlgSelectEditText(dialog, ItemOfField(l, f));
      focused = true;
    }
  }
}

void TestsItemHit(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<TestsDialog*>(context);
  if (!d.customised) return;
  const TestsLayout& l = *d.layout;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item >= kFirstTestBox && item < kFirstTestBox + l.tests) {
    const int test = item - kFirstTestBox + 1;
    // Only ticking a box moves the caret; clearing one leaves it where it is.
    if (DlgGetCheckBox(state, item)) DlgSelectEditText(dialog, ItemOfField(l, FirstFieldOfTest(l, test)));
    return;
  }
  const int f = FieldOfItem(l, item);
  // Typing a parameter turns its test on, since StoreTests ignores the fields of tests that are
  // off.
  if (f >= 0 && GetUserChangedText(state, item)) {
    const SInt16 box = BoxOfTest(TestOfField(TestField(f)));
    if (!DlgGetCheckBox(state, box)) DlgSetCheckBox(dialog, box, 1);
  }
}

// Answers 1 to accept the field and 0 to refuse it after showing a hint. Items that are not
// parameter fields are accepted.
UInt8 TestsValidate(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<TestsDialog*>(context);
  if (!d.customised) return 1;
  const TestsLayout& l = *d.layout;
  const int f = FieldOfItem(l, item);
  if (f < 0) return 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const int test = TestOfField(TestField(f));
  // Text the user has not changed, or that belongs to a test that is off, is not checked: it was
  // either there before or will not be stored.
  if (!GetUserChangedText(state, item) || !DlgGetCheckBox(state, BoxOfTest(test))) return 1;
  bool parsed = true;
  // The two kinds report unreadable text differently: an integer field through `parsed`, a sigma
  // field through a NaN value with `parsed` still true. CheckTestField gets both.
  double value = NAN;
  if (IsIntegerField(f)) {
    SInt16 v = 0;
    parsed = GetUserEnteredInteger(dialog, item, &v);
    value = v;
  } else if (!GetUserEnteredDouble(dialog, item, &value)) {
    value = NAN;
  }
  SInt32 count = 0;
  // A zone window is checked together with its count, which is the item just before it. The count
  // is read from the dialog rather than the settings, so an edit not yet stored is taken into
  // account.
  if (f == kFieldZoneAWindow || f == kFieldZoneBWindow) {
    SInt16 c = 0;
    GetUserEnteredInteger(dialog, SInt16(item - 1), &c);
    count = c;
  }
  const OMStatus code = CheckTestField(TestField(f), parsed, value, count);
  if (code == 0) return 1;
  ShowCheckHint(kChartIndividual, code);
  return 0;
}

void StoreTests(ObjectID dialog, TestsDialog& d) {
  const TestsLayout& l = *d.layout;
  SpecialCauseTests& t = *d.tests;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  for (int test = 1; test <= l.tests; ++test) {
    // Test 3 is 0x80 >> 2 = 0x20. Bits are set or cleared one at a time, so the 4-test dialog
    // leaves the bits of tests 5 to 8 as they were.
    const UInt8 bit = UInt8(0x80 >> (test - 1));
    if (DlgGetCheckBox(state, BoxOfTest(test)))
      t.testBits = UInt8(t.testBits | bit);
    else
      t.testBits = UInt8(t.testBits & ~bit);
  }
  t.showTestDefinitions = DlgGetCheckBox(state, l.definitionsBox) ? 1 : 0;
  t.labelFailures = DlgGetCheckBox(state, SInt16(l.definitionsBox + 1)) ? 1 : 0;
  if (!d.customised) return;
  for (int f = 0; f < FieldsOf(l); ++f) {
    // Uses the bits just stored above, so this loop must come after the one over the boxes. A test
    // switched off keeps its old parameters for the next time it is switched on.
    if (!TestIsOn(t.testBits, TestOfField(TestField(f)))) continue;
    const SInt16 item = ItemOfField(l, f);
    if (IsIntegerField(f)) {
      SInt16 v = 0;
      // When no integer can be read the standard value is used; for the run length that is 9.
      IntegerField(t, f) = GetUserEnteredInteger(dialog, item, &v) ? v : SInt16(kStandardValues[f]);
    } else {
      double v = DoubleField(t, f);
      // As for the integers, a call that answers false puts in the standard value, for example 3.0
      // for beyondSigma.
      SetDoubleField(t, f, GetUserModifiedDouble(dialog, item, &v) ? v : kStandardValues[f]);
    }
  }
}

// OK stores and Cancel leaves the settings copy untouched; after any other item the dialog stays
// open.
void TestsClosing(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<TestsDialog*>(context);
  const TestsLayout& l = *d.layout;
  if (item == kTestsOK) {
    StoreTests(dialog, d);
    return;
  }
  if (item == kTestsCancel) return;
  // Both buttons share the loop: the comparison gives 1 for all on and 0 for all off. Only the
  // boxes change here; the settings follow at OK.
  if (item == l.allOff || item == l.allOn)
    for (int test = 1; test <= l.tests; ++test) DlgSetCheckBox(dialog, BoxOfTest(test), item == l.allOn);
  nbplugin::KeepDialogOpen(dialog);
}

OMStatus RunTestsDialog(SpecialCauseTests* tests, const TestsLayout& layout, SInt16 standard, SInt16 customised) {
  // With the tests set to none there is nothing to edit, so that mode is refused like a missing
  // pointer.
  if (tests == nullptr || (tests->testMode != kTestsStandard && tests->testMode != kTestsCustom))
    return kAnalysisNotAnswered;
  // Lives on this stack frame, which is enough because RunQCDialog does not return until the
  // dialog is over and its routines are unbound.
  TestsDialog d{&layout, tests->testMode == kTestsCustom, tests};
  const DialogRoutines routines{TestsOpening, TestsItemHit, TestsClosing, TestsValidate, &d};
  SInt16 ending = 0;
  // The ending item is not needed here, as TestsClosing has already stored the settings if it was
  // OK.
  return RunQCDialog(d.customised ? customised : standard, routines, &ending);
}

/* ---- Cusum ---- */

enum : SInt16 {
  kCusumShift = 3,
  kCusumInterval = 4,
  kCusumUseTarget = 5,
  kCusumTarget = 6,
  kCusumMark = 8,
  kCusumLowerBelow = 9,
  kCusumLabel = 10,
  kCusumFastStart = 11,
  kCusumNoRestart = 13,
  kCusumRestart = 14,
  kCusumStart = 15,
};
// The decision interval offered without the fast initial response; with it, CusumItemHit offers
// 5.0 instead.
constexpr double kStandardInterval = 4.0;
constexpr double kFastStartInterval = 5.0;

void CusumOpening(ObjectID dialog, void* context) {
  const CusumSettings& c = *static_cast<CusumSettings*>(context);
  SetUserEnteredDouble(dialog, kCusumShift, c.shift);
  SetUserEnteredDouble(dialog, kCusumInterval, c.decisionInterval);
  SetUserEnteredDouble(dialog, kCusumTarget, c.target);
  SetUserEnteredDouble(dialog, kCusumStart, c.startValue);
  DlgSelectEditText(dialog, kCusumShift);
  DlgSetCheckBox(dialog, kCusumUseTarget, c.useTarget);
  DlgSetCheckBox(dialog, kCusumMark, c.markSignals);
  DlgSetCheckBox(dialog, kCusumLowerBelow, c.lowerBelowZero);
  DlgSetCheckBox(dialog, kCusumLabel, c.labelSignals);
  DlgSetCheckBox(dialog, kCusumFastStart, c.fastInitialResponse);
  DlgSetRadioButton(dialog, c.restartAfterSignal ? kCusumRestart : kCusumNoRestart);
}

// Ticking the target box moves the caret to its field. The fast start box, on or off, moves it to
// the decision interval, whose suggested value depends on that box.
void CusumItemHit(ObjectID dialog, SInt16 item, void* context) {
  const CusumSettings& c = *static_cast<CusumSettings*>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == kCusumUseTarget && DlgGetCheckBox(state, kCusumUseTarget)) DlgSelectEditText(dialog, kCusumTarget);
  if (item != kCusumFastStart) return;
  // The interval is replaced only while it is not the user's own, neither from an earlier session
  // (intervalEdited) nor typed in this one.
  if (!c.intervalEdited && !GetUserChangedText(state, kCusumInterval)) {
    SetUserEnteredDouble(dialog, kCusumInterval,
                         DlgGetCheckBox(state, kCusumFastStart) ? kFastStartInterval : kStandardInterval);
    // Marked as changed, the interval put in here counts as entered: CusumValidate checks it and
    // CusumClosing sets intervalEdited.
    SetUserChangedText(dialog, kCusumInterval, 1);
  }
  DlgSelectEditText(dialog, kCusumInterval);
}

UInt8 CusumValidate(ObjectID dialog, SInt16 item, void*) {
  // Only the shift and the decision interval are checked; the target and start value are accepted
  // as typed.
  if (item != kCusumShift && item != kCusumInterval) return 1;
  if (!GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return 1;
  double value = NAN;
  // Unreadable text is passed on as NaN, so CheckCusumValue decides on it like on any other value.
  if (!GetUserEnteredDouble(dialog, item, &value)) value = NAN;
  const OMStatus code = CheckCusumValue(value);
  if (code == 0) return 1;
  ShowCheckHint(kChartIndividual, code);
  return 0;
}

void CusumClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kTestsOK) return;
  CusumSettings& c = *static_cast<CusumSettings*>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  c.useTarget = DlgGetCheckBox(state, kCusumUseTarget) ? 1 : 0;
  c.markSignals = DlgGetCheckBox(state, kCusumMark) ? 1 : 0;
  c.lowerBelowZero = DlgGetCheckBox(state, kCusumLowerBelow) ? 1 : 0;
  c.labelSignals = DlgGetCheckBox(state, kCusumLabel) ? 1 : 0;
  c.fastInitialResponse = DlgGetCheckBox(state, kCusumFastStart) ? 1 : 0;
  /* The fields passed their checks, so a changed one parses. */
  ModifyPackedDouble(dialog, kCusumShift, &c.shift);
  ModifyPackedDouble(dialog, kCusumInterval, &c.decisionInterval);
  // Without the switch the target goes back to 0, so an old target does not return when the switch
  // is next turned on.
  if (c.useTarget) {
    ModifyPackedDouble(dialog, kCusumTarget, &c.target);
  } else {
    c.target = 0.0;
  }
  // With the fast initial response on, the restart choice and start value are not read from the
  // dialog and keep what they had.
  if (!c.fastInitialResponse) {
    c.restartAfterSignal = DlgGetRadioButton(state, kCusumRestart) ? 1 : 0;
    ModifyPackedDouble(dialog, kCusumStart, &c.startValue);
  }
  // Set once and never cleared here, so from then on the fast start box leaves the interval alone.
  if (!c.intervalEdited && GetUserChangedText(state, kCusumInterval)) c.intervalEdited = 1;
}

/* ---- Capability ---- */

enum : SInt16 {
  // Each switch is three items before its value field (4 and 7, 5 and 8, 6 and 9).
  // CapabilityItemHit relies on that distance.
  kCapUseUpper = 4,
  kCapUseLower = 5,
  kCapUseTarget = 6,
  kCapUpper = 7,
  kCapLower = 8,
  kCapTarget = 9,
  kCapIndices = 11,
  kCapPercentages = 12,
};

// Fills a specification field only when its switch is on. A value that is not finite, such as a
// missing one, is shown as empty text instead of a number.
void ShowSpecValue(ObjectID dialog, SInt16 item, UInt8 on, double value) {
  if (!on) return;
  if (std::isfinite(value)) {
    SetUserEnteredDouble(dialog, item, value);
  } else {
    // A Pascal string whose length byte is 0.
    const unsigned char empty[1] = {0};
    SetUserEnteredText(dialog, item, empty);
  }
}

// OK is available when no output is asked for, or when at least one specification limit is on. A
// target alone does not count: indices with only the target ticked disable OK.
void EnableCapabilityOK(ObjectID dialog) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const bool asked = DlgGetCheckBox(state, kCapIndices) || DlgGetCheckBox(state, kCapPercentages);
  const bool limit = DlgGetCheckBox(state, kCapUseUpper) || DlgGetCheckBox(state, kCapUseLower);
  if (!asked || limit)
    SetCmdoItemEnabled(dialog, kTestsOK);
  else
    SetCmdoItemDisabled(dialog, kTestsOK);
}

void CapabilityOpening(ObjectID dialog, void* context) {
  const CapabilitySettings& c = *static_cast<CapabilitySettings*>(context);
  DlgSetCheckBox(dialog, kCapIndices, c.showIndices);
  DlgSetCheckBox(dialog, kCapPercentages, c.showPercentages);
  DlgSetCheckBox(dialog, kCapUseUpper, c.useUpperSpec);
  DlgSetCheckBox(dialog, kCapUseLower, c.useLowerSpec);
  DlgSetCheckBox(dialog, kCapUseTarget, c.useSpecTarget);
  ShowSpecValue(dialog, kCapUpper, c.useUpperSpec, c.upperSpec);
  ShowSpecValue(dialog, kCapLower, c.useLowerSpec, c.lowerSpec);
  ShowSpecValue(dialog, kCapTarget, c.useSpecTarget, c.specTarget);
  const UInt8 on[] = {c.useUpperSpec, c.useLowerSpec, c.useSpecTarget};
  // Goes from the last field back, so the caret lands on the last value in use: with upper and
  // target on it is item 9, the target. The order of `on` must match items 7 to 9.
  for (int i = 2; i >= 0; --i) {
    if (on[i]) {
      DlgSelectEditText(dialog, SInt16(kCapUpper + i));
      break;
    }
  }
}

void CapabilityItemHit(ObjectID dialog, SInt16 item, void*) {
  // Only the two output boxes and the three switches can change whether OK is available.
  if (item != kCapIndices && item != kCapPercentages && (item < kCapUseUpper || item > kCapUseTarget)) return;
  EnableCapabilityOK(dialog);
  if (item >= kCapUseUpper && item <= kCapUseTarget && DlgGetCheckBox(GetCmdoDialogStateHdl(dialog), item))
    DlgSelectEditText(dialog, SInt16(item + 3));
}

double FieldValue(ObjectID dialog, SInt16 item) {
  double v = NAN;
  return GetUserEnteredDouble(dialog, item, &v) ? v : NAN;
}

UInt8 CapabilityValidate(ObjectID dialog, SInt16 item, void*) {
  // The upper limit is accepted as typed; the lower limit and the target are the ones checked,
  // against the dialog's current state.
  if (item != kCapLower && item != kCapTarget) return 1;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (!GetUserChangedText(state, item)) return 1;
  // A scratch record built from what the dialog shows now, so the check sees unsaved edits and the
  // settings copy stays untouched until OK.
  CapabilitySettings s{};
  s.useUpperSpec = DlgGetCheckBox(state, kCapUseUpper) ? 1 : 0;
  s.useLowerSpec = DlgGetCheckBox(state, kCapUseLower) ? 1 : 0;
  s.useSpecTarget = DlgGetCheckBox(state, kCapUseTarget) ? 1 : 0;
  s.upperSpec = FieldValue(dialog, kCapUpper);
  s.lowerSpec = FieldValue(dialog, kCapLower);
  s.specTarget = FieldValue(dialog, kCapTarget);
  const OMStatus code = CheckCapabilityField(item == kCapLower ? kFieldLowerSpec : kFieldSpecTarget, s);
  if (code == 0) return 1;
  ShowCheckHint(kChartIndividual, code);
  return 0;
}

void CapabilityClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kTestsOK) return;
  CapabilitySettings& c = *static_cast<CapabilitySettings*>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  c.showIndices = DlgGetCheckBox(state, kCapIndices) ? 1 : 0;
  c.showPercentages = DlgGetCheckBox(state, kCapPercentages) ? 1 : 0;
  // With neither output asked for, all three switches are stored as off, and the loop below then
  // sets all three values to missing.
  const bool asked = c.showIndices || c.showPercentages;
  c.useUpperSpec = asked && DlgGetCheckBox(state, kCapUseUpper) ? 1 : 0;
  c.useLowerSpec = asked && DlgGetCheckBox(state, kCapUseLower) ? 1 : 0;
  c.useSpecTarget = asked && DlgGetCheckBox(state, kCapUseTarget) ? 1 : 0;
  const double missing = ReturnMissingDouble();
  // Built after the switches are stored, because it copies them. The values are held as untyped
  // pointers since the packed doubles may be misaligned.
  struct {
    UInt8 on;
    SInt16 item;
    void* value; /* a packed field */
  } const specs[] = {{c.useUpperSpec, kCapUpper, &c.upperSpec},
                     {c.useLowerSpec, kCapLower, &c.lowerSpec},
                     {c.useSpecTarget, kCapTarget, &c.specTarget}};
  for (const auto& s : specs) {
    // A switched-off specification loses its value. One that is on keeps the stored value if its
    // text was not changed; changed text that cannot be read is stored as missing.
    if (!s.on) {
      SetPackedDouble(s.value, missing);
    } else if (GetUserChangedText(state, s.item)) {
      double v = NAN;
      SetPackedDouble(s.value, GetUserEnteredDouble(dialog, s.item, &v) ? v : missing);
    }
  }
}

}  // namespace

// Runs one modal dialog from creation to disposal and returns the first status that is not done.
// The routines and their context must stay alive for the whole call.
OMStatus RunQCDialog(SInt16 number, const DialogRoutines& routines, SInt16* ending) {
  *ending = 0;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  if (dialog == 0) return kAnalysisNotAnswered;
  // Bound before the dialog is built, so that DispatchDialogEvent can find the routines for any
  // event, including early ones.
  nbplugin::BindDialogRoutines(dialog, &routines);
  OMStatus status = GetNewCmdoDialog(dialog, number, nbplugin::DispatchDialogEvent, 0);
  if (status == kOMDone) status = DoModalCmdoDialog(dialog, ending);
  // Also reached when building or running failed. The routines live in the caller's frame, so they
  // are unbound before the dialog is disposed of.
  nbplugin::BindDialogRoutines(dialog, nullptr);
  OMDisposeObject(&dialog);
  return status;
}

// HintOf picks the text list and item for the family and code; the hint is shown at note level.
void ShowCheckHint(ChartFamily family, OMStatus code) {
  const HintText hint = HintOf(family, code);
  DisplayNonBalloonHintFromRes(hint.list, hint.item, 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
}

// The tests' mode decides between the two dialog numbers, standard and customised; both use the
// 4-test layout.
OMStatus RunAttributeTestsDialog(SpecialCauseTests* tests) {
  return RunTestsDialog(tests, kAttributeTestsLayout, kAttributeTestsDialog, kAttributeCustomTestsDialog);
}

OMStatus RunVariableTestsDialog(SpecialCauseTests* tests) {
  return RunTestsDialog(tests, kVariableLayout, kVariableTestsDialog, kVariableCustomTestsDialog);
}

OMStatus RunCusumDialog(CusumSettings* cusum) {
  if (cusum == nullptr) return kAnalysisNotAnswered;
  // The settings themselves are the context, so CusumClosing writes straight into the caller's
  // copy when OK is chosen.
  const DialogRoutines routines{CusumOpening, CusumItemHit, CusumClosing, CusumValidate, cusum};
  SInt16 ending = 0;
  return RunQCDialog(kCusumDialog, routines, &ending);
}

OMStatus RunCapabilityDialog(CapabilitySettings* capability) {
  if (capability == nullptr) return kAnalysisNotAnswered;
  const DialogRoutines routines{CapabilityOpening, CapabilityItemHit, CapabilityClosing, CapabilityValidate,
                                capability};
  SInt16 ending = 0;
  return RunQCDialog(kCapabilityDialog, routines, &ending);
}

}  // namespace qc
