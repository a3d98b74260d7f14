/*
** The frequency distribution's options dialog, run on the settings copy
** the framework lends. With a nominal variable counted the interval items
** are disabled and left as they are; the table's columns, cumulation and
** the plotted measure apply to both kinds. An edit item is refused with a
** hint until it holds what its setting needs.
*/
#include "cmdo_dialogs.h"
#include "hints.h"
#include "plugins/common/hint_levels.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "plugins/common/plugin_glue.h"
#include "variable_usage.h"

namespace basicstat_frequency {

namespace {

using namespace nbplugin;

enum : SInt16 {
  kOK = 1,
  kIntervalCount = 3,
  kNormalFitBox = 4,
  kAutomaticRadio = 6,
  kUserRadio = 7,
  kWidthItem = 8,
  kStartItem = 9,
  kCumulationPopUp = 11,
  kBoundPopUp = 12,
  kCountBox = 14,
  kPercentBox = 15,
  kRelativeBox = 16,
  kMeasurePopUp = 17,
};
constexpr SInt16 kNominalHint = 8;

struct DialogContext {
  Handle settings;
  VarUsage usage;
};

FreqDistSettings& DialogFreqSettings(void* c) { return *SettingsOf(static_cast<DialogContext*>(c)->settings); }
bool Nominal(void* c) { return CountUsage(static_cast<DialogContext*>(c)->usage, kRoleNominal) > 0; }
CmdoDialogState State(ObjectID dialog) { return GetCmdoDialogStateHdl(dialog); }

void FreqOpening(ObjectID dialog, void* context) {
  const FreqDistSettings& s = DialogFreqSettings(context);
  if (!Nominal(context)) {
    SetUserEnteredInteger(dialog, kIntervalCount, s.intervalCount);
    DlgSelectEditText(dialog, kIntervalCount);
    if (s.userIntervals) {
      DlgSetRadioButton(dialog, kUserRadio);
      SetUserEnteredDouble(dialog, kWidthItem, s.intervalWidth);
      SetUserEnteredDouble(dialog, kStartItem, s.firstIntervalStart);
    } else {
      DlgSetRadioButton(dialog, kAutomaticRadio);
    }
    DlgSetPopUp(dialog, kBoundPopUp, s.lowerBoundIncluded ? 1 : 2);
    DlgSetCheckBox(dialog, kNormalFitBox, s.normalFit);
  } else {
    for (SInt16 item : {kIntervalCount, kUserRadio, kWidthItem, kStartItem, kBoundPopUp, kNormalFitBox})
      SetCmdoItemDisabled(dialog, item);
    DisplayNonBalloonHintFromRes(kFreqBase, kNominalHint, 'STR#', kInformationalHint, 0);
  }
  DlgSetPopUp(dialog, kCumulationPopUp, s.nonCumulative ? 1 : 2);
  DlgSetCheckBox(dialog, kCountBox, s.showCount);
  DlgSetCheckBox(dialog, kPercentBox, s.showPercent);
  DlgSetCheckBox(dialog, kRelativeBox, s.showRelative);
  DlgSetPopUp(dialog, kMeasurePopUp, SInt16(s.plottedMeasure + 1));
}

void FreqItemHit(ObjectID dialog, SInt16 item, void*) {
  if ((item == kWidthItem || item == kStartItem) && !DlgGetRadioButton(State(dialog), kUserRadio))
    DlgSetRadioButton(dialog, kUserRadio);
}

void FreqClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK) return;
  FreqDistSettings& s = DialogFreqSettings(context);
  CmdoDialogState state = State(dialog);
  if (!Nominal(context)) {
    SInt16 count = kDefaultIntervals;
    if (!GetUserEnteredInteger(dialog, kIntervalCount, &count) || count < 1) count = kDefaultIntervals;
    s.intervalCount = count;
    s.userIntervals = DlgGetRadioButton(state, kUserRadio) ? 1 : 0;
    if (s.userIntervals) {
      double width = s.intervalWidth, start = s.firstIntervalStart;
      if (!GetUserModifiedDouble(dialog, kWidthItem, &width) || !GetUserModifiedDouble(dialog, kStartItem, &start)) {
        s.userIntervals = 0;
        s.intervalWidth = 0;
        s.firstIntervalStart = 0;
      } else {
        s.intervalWidth = width;
        s.firstIntervalStart = start;
      }
    }
    s.lowerBoundIncluded = DlgGetPopUp(state, kBoundPopUp) == 1 ? 1 : 0;
    s.normalFit = DlgGetCheckBox(state, kNormalFitBox) ? 1 : 0;
  }
  s.nonCumulative = DlgGetPopUp(state, kCumulationPopUp) == 1 ? 1 : 0;
  s.showCount = DlgGetCheckBox(state, kCountBox) ? 1 : 0;
  s.showPercent = DlgGetCheckBox(state, kPercentBox) ? 1 : 0;
  s.showRelative = DlgGetCheckBox(state, kRelativeBox) ? 1 : 0;
  const SInt16 measure = DlgGetPopUp(state, kMeasurePopUp);
  s.plottedMeasure = measure >= 1 && measure <= 3 ? measure - 1 : 0;
  if (!s.showCount && !s.showPercent && !s.showRelative) {
    if (s.plottedMeasure == 0) s.showCount = 1;
    else if (s.plottedMeasure == 1) s.showPercent = 1;
    else s.showRelative = 1;
  }
}

UInt8 FreqValidate(ObjectID dialog, SInt16 item, void*) {
  if (!GetUserChangedText(State(dialog), item)) return 1;
  const bool user = DlgGetRadioButton(State(dialog), kUserRadio);
  AnalysisStatus status = 0;
  if (item == kIntervalCount) {
    SInt16 count = 0;
    if (!GetUserEnteredInteger(dialog, item, &count) || count < 1) status = kBadIntervalCount;
  } else if (item == kWidthItem && user) {
    double width = 0;
    if (!GetUserEnteredDouble(dialog, item, &width) || width <= 0) status = kBadWidth;
  } else if (item == kStartItem && user) {
    double start = 0;
    if (!GetUserEnteredDouble(dialog, item, &start)) status = kBadStart;
  }
  if (status == 0) return 1;
  DisplayNonBalloonHintFromRes(kFreqBase, SInt16(status - 499), 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
  return 0;
}

}  // namespace

Boolean DoFreqDistDialog(Handle rep, Handle copy) {
  if (copy == nullptr || GetHandleSize(copy) < Size(sizeof(FreqDistSettings))) return false;
  DialogContext context{copy, reinterpret_cast<AnalysisRep*>(*rep)->usage};
  const DialogRoutines routines{FreqOpening, FreqItemHit, FreqClosing, FreqValidate, &context};
  Boolean accepted = false;
  RunOptionsDialog(kFreqDialog, routines, &accepted);
  return accepted;
}

}  // namespace basicstat_frequency
