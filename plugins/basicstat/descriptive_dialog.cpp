/*
** The descriptive statistics' options dialogs, run on the settings copy
** the framework lends: a short form that chooses between the first seven
** statistics and all of them, and a full form with the divisor, the trim
** percentage and every statistic listed with a check box. Item 3 of either
** form switches to the other; the loop ends at OK or Cancel.
*/
#include <cstring>

#include "cmdo_dialogs.h"
#include "hints.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/descriptive.h"

namespace descstats {

namespace {

using namespace nbplugin;

enum : SInt16 { kOK = 1, kCancel = 2, kSwitchForm = 3 };
/* Short form. */
enum : SInt16 { kShortFewRadio = 5, kShortAllRadio = 6 };
/* Full form. */
enum : SInt16 { kStatList = 4, kDivisorLabel = 5, kDivisorNMinus1 = 6, kDivisorN = 7, kTrimItem = 8 };

constexpr double kPercent = 100.0;
constexpr double kDefaultTrimPercent = 10.0;
constexpr double kMaxTrimPercent = 50.0;
constexpr SInt16 kTrimHintItem = 2;
constexpr SInt16 kHintLevel = 2;

struct DialogContext {
  Handle settings;
};

DescStatsSettings& S(void* context) { return *SettingsOf(static_cast<DialogContext*>(context)->settings); }

/* ---- Short form ---- */

void ShortOpening(ObjectID dialog, void* context) {
  DlgSetRadioButton(dialog, (S(context).statMask & kLongListMask) ? kShortAllRadio : kShortFewRadio);
}

void ShortClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kSwitchForm) return;
  DescStatsSettings& s = S(context);
  if (item == kSwitchForm) s.fullDialog = 1;
  s.statMask = kShortListMask;
  s.nominalMask = kAllNominalMask;
  if (DlgGetRadioButton(GetCmdoDialogStateHdl(dialog), kShortAllRadio)) s.statMask |= kLongListMask;
  RebuildStatList(s);
}

/* ---- Full form ---- */

void EnableItem(ObjectID dialog, SInt16 item, bool on) {
  if (on) SetCmdoItemEnabled(dialog, item);
  else SetCmdoItemDisabled(dialog, item);
}

void FullOpening(ObjectID dialog, void* context) {
  const DescStatsSettings& s = S(context);
  EnableItem(dialog, kOK, s.statCount + s.nominalCount > 0);
  const bool divisor = (s.statMask & kDivisorMask) != 0;
  for (SInt16 item : {kDivisorLabel, kDivisorNMinus1, kDivisorN}) EnableItem(dialog, item, divisor);
  EnableItem(dialog, kTrimItem, HasStat(s.statMask, kStatTrimmedMean));
  DlgSetRadioButton(dialog, s.divideByN ? kDivisorN : kDivisorNMinus1);
  SetUserEnteredDouble(dialog, kTrimItem, s.trimProportion * kPercent);
  DlgSelectEditText(dialog, kTrimItem);
}

void FullClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kSwitchForm) return;
  DescStatsSettings& s = S(context);
  if (item == kSwitchForm) s.fullDialog = 0;
  s.divideByN = DlgGetRadioButton(GetCmdoDialogStateHdl(dialog), kDivisorN) ? 1 : 0;
  double percent = s.trimProportion * kPercent;
  if (!GetUserModifiedDouble(dialog, kTrimItem, &percent)) percent = kDefaultTrimPercent;
  s.trimProportion = percent / kPercent;
}

UInt8 FullValidate(ObjectID dialog, SInt16 item, void*) {
  if (item != kTrimItem || !GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return 1;
  double percent = 0;
  if (GetUserEnteredDouble(dialog, item, &percent) && percent > 0 && percent < kMaxTrimPercent) return 1;
  DisplayNonBalloonHintFromRes(kDescBase, kTrimHintItem, 'STR#', 0, kHintLevel);
  return 0;
}

}  // namespace

/* Toggles statistic `line` of the full form's list (28 lines: headings 1,
   9 and 14; continuous 1-7 on lines 2-8, nominal 1-4 on 10-13, continuous
   8-21 on 15-28). Answers false for a heading. */
bool ToggleDescStatsLine(DescStatsSettings& s, SInt16 line) {
  if (line >= 2 && line <= 8) s.statMask ^= 1u << (line - 1);
  else if (line >= 10 && line <= 13) s.nominalMask ^= 1u << (line - 9);
  else if (line >= 15 && line <= 28) s.statMask ^= 1u << (line - 7);
  else return false;
  RebuildStatList(s);
  return true;
}

Boolean DoDescStatsDialog(Handle, Handle copy) {
  if (copy == nullptr || GetHandleSize(copy) < Size(sizeof(DescStatsSettings))) return false;
  DialogContext context{copy};
  for (;;) {
    const bool full = SettingsOf(copy)->fullDialog != 0;
    DialogRoutines routines{};
    routines.opening = full ? FullOpening : ShortOpening;
    routines.closing = full ? FullClosing : ShortClosing;
    routines.validate = full ? FullValidate : nullptr;
    routines.context = &context;
    ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
    if (dialog == 0) return false;
    BindDialogRoutines(dialog, &routines);
    SInt16 ending = 0;
    OMStatus status = GetNewCmdoDialog(dialog, full ? kDescFullDialog : kDescShortDialog, DispatchDialogEvent, 0);
    if (status == kOMDone) status = DoModalCmdoDialog(dialog, &ending);
    BindDialogRoutines(dialog, nullptr);
    OMDisposeObject(&dialog);
    if (status != kOMDone || ending == kCancel) return false;
    if (ending == kOK) break;
  }
  RebuildStatList(*SettingsOf(copy));
  return true;
}

}  // namespace descstats
