/*
** The options dialog of each chart family ('DCmd' B + 6): limits at k
** sigma or by probability, the sigma estimate (variables charts), the
** moving-range span (individuals), a standard centre (attribute charts),
** the special-cause tests and the sigma zone lines, with buttons that open
** the tests, limits, cusum and capability dialogs on the same copy.
**
** Everything here reads and writes the settings copy the framework handed
** to message 1007; the copy is locked while the dialog runs, because the
** sub-dialogs receive pointers into it.
*/
#include <cmath>

#include "cmdo_dialogs.h"
#include "platform/memory/memory.h"
#include "plugins/qc/qc_checks.h"
#include "plugins/qc/qc_classes.h"

namespace qc {

namespace {

// Carries one chart family's options between the dialog and a raw pointer into the locked settings
// copy. A table of item numbers lets the same handlers serve each family, and the family decides
// which typed view of the settings is valid. Opening fills the controls, ItemHit keeps dependent
// fields in step with their pop-ups, Validate checks edited fields, and Closing stores the
// controls on OK. Some choices and the sub-dialogs write to the copy at once, so after Cancel it
// may differ from what came in; the false result tells the caller not to use it.
constexpr SInt16 kOK = 1;
constexpr SInt16 kCancel = 2;
// Put into the limit field when the method changes and the parameter was not edited: 3 for sigma
// limits, 0.002 for probability limits.
constexpr double kStandardSigmaMultiple = 3.0;
constexpr double kStandardProbability = 0.002;
constexpr double kStandardSpecifiedSigma = 1.0;
/* The sigma method pop-up's item for a specified sigma. */
constexpr SInt16 kSpecifiedSigmaItem = kSigmaSpecified + 1;

/* Item numbers of one family's dialog; 0 where the family has none. */
struct OptionsLayout {
  SInt16 sigmaPopUp, sigmaField, limitPopUp, limitField, span, testsPopUp;
  SInt16 testsButton, cusumButton, limitsButton, capabilityButton, zonesBox, standardBox, standardField;
};
// The same number means different items per family: 11 is the limits button here, the tests button
// for individuals and the cusum button for subgroups. Handlers must therefore compare with the
// layout and not with fixed numbers.
constexpr OptionsLayout kAttributeLayout{0, 0, 3, 4, 0, 7, 10, 0, 11, 0, 12, 5, 6};
constexpr OptionsLayout kIndividualLayout{3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 0, 0};
constexpr OptionsLayout kSubgroupLayout{3, 4, 5, 6, 0, 7, 10, 11, 12, 13, 14, 0, 0};

const OptionsLayout& OptionsLayoutOf(ChartFamily family) {
  return IsAttributeChart(family) ? kAttributeLayout : family == kChartIndividual ? kIndividualLayout : kSubgroupLayout;
}

struct OptionsDialog {
  ChartFamily family;
  const OptionsLayout* layout;
  void* settings; /* the locked copy */
  ObjectID analysis;
};

QCCommonSettings& Common(OptionsDialog& d) { return *static_cast<QCCommonSettings*>(d.settings); }
// Callers test IsAttributeChart first, since the cast cannot tell which settings the pointer
// really holds.
QCAttributeSettings& Attribute(OptionsDialog& d) {
  return static_cast<QCAttributeChartSettings*>(d.settings)->attribute;
}
// Serves both variables families through the subgroup struct, so the individuals' settings must
// keep their variable part at the same offset.
QCVariableSettings& Variable(OptionsDialog& d) { return static_cast<QCSubgroupChartSettings*>(d.settings)->variable; }
SInt16& Span(OptionsDialog& d) { return static_cast<QCIndividualChartSettings*>(d.settings)->movingRangeSpan; }

void Opening(ObjectID dialog, void* context) {
  auto& d = *static_cast<OptionsDialog*>(context);
  const OptionsLayout& l = *d.layout;
  const QCCommonSettings& s = Common(d);
  DlgSetPopUp(dialog, l.limitPopUp, SInt16(s.limitMethod + 1));
  DlgSetPopUp(dialog, l.testsPopUp, SInt16(s.tests.testMode + 1));
  if (s.tests.testMode == kTestsNone) SetCmdoItemDisabled(dialog, l.testsButton);
  SetUserEnteredDouble(dialog, l.limitField, s.limitParameter);
  DlgSetCheckBox(dialog, l.zonesBox, s.showSigmaZones);
  if (IsAttributeChart(d.family)) {
    const QCAttributeSettings& a = Attribute(d);
    // Without a standard centre the field is left empty, so that the stored 0 does not look like a
    // chosen value.
    if (a.useStandardCentre) {
      SetUserEnteredDouble(dialog, l.standardField, a.standardCentre);
    } else {
      const unsigned char empty[1] = {0};
      SetUserEnteredText(dialog, l.standardField, empty);
    }
    DlgSetCheckBox(dialog, l.standardBox, a.useStandardCentre);
    DlgSelectEditText(dialog, l.limitField);
    return;
  }
  const QCVariableSettings& v = Variable(d);
  DlgSetPopUp(dialog, l.sigmaPopUp, SInt16(v.sigmaMethod + 1));
  SetUserEnteredDouble(dialog, l.sigmaField, v.specifiedSigma);
  if (d.family == kChartIndividual) SetUserEnteredInteger(dialog, l.span, Span(d));
  if (v.sigmaMethod == kSigmaSpecified) {
    DlgSelectEditText(dialog, l.sigmaField);
  } else {
    DlgSelectEditText(dialog, l.limitField);
    SetCmdoItemDisabled(dialog, l.sigmaField);
  }
}

void ItemHit(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<OptionsDialog*>(context);
  const OptionsLayout& l = *d.layout;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (l.sigmaPopUp != 0 && item == l.sigmaPopUp) {
    const bool enabled = DlgGetEnableState(state, l.sigmaField) != 0;
    if (DlgGetPopUp(state, l.sigmaPopUp) == kSpecifiedSigmaItem) {
      if (!enabled) SetCmdoItemEnabled(dialog, l.sigmaField);
      DlgSelectEditText(dialog, l.sigmaField);
    } else if (enabled) {
      SetCmdoItemDisabled(dialog, l.sigmaField);
    }
  } else if (item == l.limitPopUp) {
    const SInt16 method = DlgGetPopUp(state, l.limitPopUp);
    if (method != 1 && method != 2) return;
    // The standard replaces the number only while it is untouched, both in earlier runs (the
    // stored flag) and in this one (the field's mark). Going from sigma to probability then turns
    // 3 into 0.002, while an edited 2.5 stays.
    if (!Common(d).limitParameterEdited && !GetUserChangedText(state, l.limitField)) {
      const double standard = method == 1 ? kStandardSigmaMultiple : kStandardProbability;
      SetUserEnteredDouble(dialog, l.limitField, standard);
      DlgSelectEditText(dialog, l.limitField);
      Common(d).limitParameter = standard;
    }
    // Validate skips unchanged fields, so the mark makes it check the number against the newly
    // chosen method.
    SetUserChangedText(dialog, l.limitField, 1);
  } else if (item == l.testsPopUp) {
    if (DlgGetPopUp(state, l.testsPopUp) == 1)
      SetCmdoItemDisabled(dialog, l.testsButton);
    else
      SetCmdoItemEnabled(dialog, l.testsButton);
  } else if (l.standardBox != 0 && item == l.standardBox && DlgGetCheckBox(state, l.standardBox)) {
    DlgSelectEditText(dialog, l.standardField);
  }
}

double FieldNumber(ObjectID dialog, SInt16 item) {
  // NAN stands for text that is not a number, so the checks need no separate argument for a failed
  // parse.
  double v = NAN;
  return GetUserEnteredDouble(dialog, item, &v) ? v : NAN;
}

UInt8 Validate(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<OptionsDialog*>(context);
  const OptionsLayout& l = *d.layout;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (item == 0 || !GetUserChangedText(state, item)) return 1;
  OMStatus code = 0;
  if (item == l.limitField) {
    code = CheckLimitParameter(FieldNumber(dialog, item), DlgGetPopUp(state, l.limitPopUp) - 1);
  } else if (l.sigmaField != 0 && item == l.sigmaField) {
    // Under another method the sigma field is not checked, because StoreChartOptions replaces its
    // value by 1.
    if (DlgGetPopUp(state, l.sigmaPopUp) == kSpecifiedSigmaItem) code = CheckSpecifiedSigma(FieldNumber(dialog, item));
  } else if (l.span != 0 && item == l.span) {
    SInt16 span = 0;
    // An integer has no NAN, so the outcome of the parse goes to the check as an argument of its
    // own.
    const bool parsed = GetUserEnteredInteger(dialog, item, &span);
    code = CheckMovingRangeSpan(parsed, span);
  } else if (l.standardField != 0 && item == l.standardField) {
    code = CheckStandardCentre(d.family, FieldNumber(dialog, item));
  }
  if (code == 0) return 1;
  ShowCheckHint(d.family, code);
  return 0;
}

void StoreChartOptions(OptionsDialog& d, ObjectID dialog) {
  const OptionsLayout& l = *d.layout;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  QCCommonSettings& s = Common(d);
  if (!IsAttributeChart(d.family)) {
    QCVariableSettings& v = Variable(d);
    v.sigmaMethod = DlgGetPopUp(state, l.sigmaPopUp) - 1;
    if (v.sigmaMethod == kSigmaSpecified) {
      /* The settings are packed: their doubles go through a local. */
      double sigma = v.specifiedSigma;
      GetUserModifiedDouble(dialog, l.sigmaField, &sigma);
      v.specifiedSigma = sigma;
    } else {
      v.specifiedSigma = kStandardSpecifiedSigma;
    }
  }
  s.limitMethod = DlgGetPopUp(state, l.limitPopUp) - 1;
  double parameter = s.limitParameter;
  GetUserModifiedDouble(dialog, l.limitField, &parameter);
  s.limitParameter = parameter;
  // The flag is raised here and not lowered: once the parameter was edited, later runs of the
  // dialog no longer put a standard in its place.
  if (!s.limitParameterEdited) s.limitParameterEdited = GetUserChangedText(state, l.limitField) ? 1 : 0;
  if (d.family == kChartIndividual) {
    // The span keeps its stored value when the field does not parse.
    SInt16 span = Span(d);
    if (GetUserEnteredInteger(dialog, l.span, &span)) Span(d) = span;
  }
  if (IsAttributeChart(d.family)) {
    QCAttributeSettings& a = Attribute(d);
    a.useStandardCentre = DlgGetCheckBox(state, l.standardBox) ? 1 : 0;
    if (a.useStandardCentre)
      GetUserModifiedDouble(dialog, l.standardField, &a.standardCentre);
    else
      a.standardCentre = 0.0;
  }
  s.tests.testMode = DlgGetPopUp(state, l.testsPopUp) - 1;
  // Standard mode sets the test parameters anew on each OK; under the other modes they stay as the
  // copy holds them.
  if (s.tests.testMode == kTestsStandard) SetStandardTestParameters(s.tests, IsAttributeChart(d.family));
  s.showSigmaZones = DlgGetCheckBox(state, l.zonesBox) ? 1 : 0;
}

void Closing(ObjectID dialog, SInt16 item, void* context) {
  auto& d = *static_cast<OptionsDialog*>(context);
  const OptionsLayout& l = *d.layout;
  if (item == kOK) {
    StoreChartOptions(d, dialog);
    return;
  }
  if (item == kCancel) return;
  /* The other buttons open a sub-dialog on the copy; their status is not
     looked at. */
  if (item == l.testsButton) {
    // The pop-up is stored first, so the tests handed to the sub-dialog carry the mode now shown
    // and not the one the dialog opened with.
    Common(d).tests.testMode = DlgGetPopUp(GetCmdoDialogStateHdl(dialog), l.testsPopUp) - 1;
    TestsDialogMessage m{};
    m.header.target = d.analysis;
    m.header.code = kQCTestsDialog;
    m.tests = &Common(d).tests;
    OMSendMessage(&m.header);
  } else if (item == l.limitsButton) {
    LimitsDialogMessage m{};
    m.header.target = d.analysis;
    m.header.code = kQCLimitsDialog;
    m.chartCount = InfoOf(d.family).chartCount;
    m.specs = Common(d).limitSpecs;
    m.chartNamesList = SInt16(InfoOf(d.family).base + kFamilyChartNames);
    OMSendMessage(&m.header);
  } else if (l.cusumButton != 0 && item == l.cusumButton) {
    CusumDialogMessage m{};
    m.header.target = d.analysis;
    m.header.code = kQCCusumDialog;
    m.cusum = &Variable(d).cusumSettings;
    OMSendMessage(&m.header);
  } else if (l.capabilityButton != 0 && item == l.capabilityButton) {
    CapabilityDialogMessage m{};
    m.header.target = d.analysis;
    m.header.code = kQCCapabilityDialog;
    m.capability = &Variable(d).capabilitySettings;
    OMSendMessage(&m.header);
  }
  // Reached for each item other than OK and Cancel, so a sub-dialog comes back to this dialog.
  nbplugin::KeepDialogOpen(dialog);
}

}  // namespace

Boolean RunChartOptionsDialog(ChartFamily family, Handle copy, ObjectID analysis) {
  // Guards the casts above: with a copy shorter than the family's settings they would reach past
  // its end.
  if (copy == nullptr || GetHandleSize(copy) < Size(ChartSettingsSize(family))) return false;
  // The handle is dereferenced once, here, so its block must not move until RunQCDialog returns.
  OptionsDialog d{family, &OptionsLayoutOf(family), *copy, analysis};
  const nbplugin::DialogRoutines routines{Opening, ItemHit, Closing, Validate, &d};
  SInt16 ending = 0;
  const OMStatus status =
      RunQCDialog(SInt16(InfoOf(family).base + kFamilyOptionsDialog), routines, &ending);
  // A dialog that could not run counts as not accepted, just like Cancel.
  return status == kOMDone && ending == kOK;
}

}  // namespace qc
