/*
** The limits dialog: for each chart of an analysis, where its centre line
** and its two control limits come from (computed, a value, a variable of
** values, a distance, a variable of distances). It edits the specs of the
** options dialog's settings copy, one chart at a time through a working
** spec; a chart switch or OK first checks the rows shown.
**
** The dialog changes no dependency of the analysis: a variable chosen here
** lives only in the copy until the options dialog's OK applies it, and the
** analysis then re-ties its limit variables from the old and the new
** sources (1021 kind 3). So Cancel, here or in the options dialog, leaves
** nothing behind.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "cmdo_dialogs.h"
#include "browsers.h"
#include "menu_helpers.h"
#include "platform/menus/menus.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_checks.h"
#include "plugins/qc/qc_classes.h"
#include "variables.h"

namespace qc {

namespace {

// Moves limit sources between three rows of controls and an array of chart specs that the caller
// owns. Opening builds the chart menu and loads chart 1 into the working spec; a source pop-up
// rewrites one row of it, and a chart switch or OK reads the controls back and copies the working
// spec into the array. Kinds, typed values and chosen variables therefore reach the array only
// through the working spec. The current chart counts from 1, and 0 means that no chart is loaded
// and nothing may be stored.
enum : SInt16 {
  kLimitsOK = 1,
  kRevert = 2,
  kLimitsCancel = 3,
  kChartPopUp = 4,
  kCentrePopUp = 5,
};
constexpr SInt16 kChartPrefixItem = 4;
constexpr SInt16 kProgramNamesList = 7705;
constexpr SInt16 kNoVariableItem = 5;

struct LimitsDialogState {
  ObjectID analysis;
  SInt16 chartCount;
  // The caller's array, written in place by SwitchChart and LimitsClosing, so it must outlive the
  // dialog.
  ChartLimitSpec* specs;
  // Below 1 there is no names list, and FillChartMenu builds each name from a prefix text and the
  // chart number.
  SInt16 chartNamesList;
  SInt16 currentChart;
  ChartLimitSpec working;
};

/* Row r (0 centre, 1 upper, 2 lower): its pop-up and its edit text. */
SInt16 PopUpOf(int row) { return SInt16(kCentrePopUp + 2 * row); }
// Pop-ups and edit texts alternate from item 5: row 0 has 5 and 6, row 1 has 7 and 8, row 2 has 9
// and 10.
SInt16 EditOf(int row) { return SInt16(kCentrePopUp + 2 * row + 1); }
LimitSource& RowOf(ChartLimitSpec& spec, int row) {
  return row == 0 ? spec.centre : row == 1 ? spec.upper : spec.lower;
}

// The focus flag is shared by the rows of one pass: the first row that is not computed takes the
// text selection and clears the flag, so later rows leave the selection alone. SourceChosen passes
// setPopUp as false because the user has just set that pop-up.
void ShowRow(ObjectID dialog, LimitsDialogState& s, int row, bool setPopUp, bool* focus) {
  const LimitSource& src = RowOf(s.working, row);
  const SInt16 edit = EditOf(row);
  if (setPopUp) DlgSetPopUp(dialog, PopUpOf(row), SInt16(src.kind + 1));
  if (KindHasValue(src.kind)) {
    SetUserEnteredDouble(dialog, edit, src.value);
    SetCmdoItemEnabled(dialog, edit);
  } else {
    Str255 text = {0};
    if (KindHasVariable(src.kind)) {
      if (src.variable != 0)
        GetVariableName(src.variable, text);
      else
        GetIndString(text, kProgramNamesList, kNoVariableItem);
    }
    SetUserEnteredText(dialog, edit, text);
    SetCmdoItemDisabled(dialog, edit);
  }
  if (src.kind != kLimitComputed && *focus) {
    DlgSelectEditText(dialog, edit);
    *focus = false;
  }
}

void ShowRows(ObjectID dialog, LimitsDialogState& s) {
  bool focus = true;
  for (int row = 0; row < 3; ++row) ShowRow(dialog, s, row, true, &focus);
}

void ReadRows(ObjectID dialog, LimitsDialogState& s) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  for (int row = 0; row < 3; ++row) {
    LimitSource& src = RowOf(s.working, row);
    // Kinds count from 0 and pop-up items from 1. The variable is not read here, since
    // SourceChosen has already put it in the working spec.
    src.kind = DlgGetPopUp(state, PopUpOf(row)) - 1;
    if (KindHasValue(src.kind)) {
      double v = src.value;
      if (GetUserModifiedDouble(dialog, EditOf(row), &v)) src.value = v;
    } else if (src.kind == kLimitComputed) {
      src.value = 0.0;
    }
  }
}

/* Checks row `row` as the dialog shows it; false after showing the hint. */
bool CheckRow(ObjectID dialog, LimitsDialogState& s, int row) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  const SInt32 kind = DlgGetPopUp(state, PopUpOf(row)) - 1;
  const bool changed = GetUserChangedText(state, EditOf(row));
  double value = 0.0;
  // Changed text that does not parse goes to the check as NAN; an unchanged field goes as 0 with
  // changed false.
  if (KindHasValue(kind) && changed && !GetUserEnteredDouble(dialog, EditOf(row), &value)) value = NAN;
  const OMStatus code = CheckLimitRow(row, kind, RowOf(s.working, row).variable, changed, value);
  if (code == 0) return true;
  ShowCheckHint(kChartIndividual, code);
  return false;
}

void SwitchChart(ObjectID dialog, LimitsDialogState& s, SInt16 chart) {
  // On the first call currentChart is 0, so there is no earlier chart whose rows need storing.
  if (s.currentChart >= 1) {
    ReadRows(dialog, s);
    s.specs[s.currentChart - 1] = s.working;
  }
  s.currentChart = chart;
  s.working = s.specs[chart - 1];
  ShowRows(dialog, s);
}

void FillChartMenu(ObjectID dialog, LimitsDialogState& s) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  // Leaving here skips SwitchChart too, so currentChart stays 0 and LimitsClosing stores nothing.
  if (SInt32((**state).items.size()) < kChartPopUp) return;
  CmdoItem& popUp = (**state).items[kChartPopUp - 1];
  if (popUp.menu != nullptr) {
    for (SInt16 c = 1; c <= s.chartCount; ++c) {
      Str255 name = {0};
      if (s.chartNamesList >= 1) {
        GetIndString(name, s.chartNamesList, c);
      } else {
        GetIndString(name, kLimitsTexts, kChartPrefixItem);
        Str255 number;
        NumToString(c, number);
        // A Str255 holds at most 255 characters: after a prefix of 254 the number 12 has room for
        // 1, and only its first digit is added.
        const int room = std::min<int>(number[0], 255 - name[0]);
        std::memcpy(name + 1 + name[0], number + 1, size_t(room));
        name[0] = UInt8(name[0] + room);
      }
      // The item is appended blank and named afterwards, because AppendMenu reads some characters
      // of its text as markup and SetMenuItemText does not.
      const unsigned char placeholder[] = {1, ' '};
      AppendMenu(popUp.menu, placeholder);
      FudgeMenuItem(name);
      SetMenuItemText(popUp.menu, CountMItems(popUp.menu), name);
    }
    popUp.current = -1;
  }
  DlgSetPopUp(dialog, kChartPopUp, 1);
  SwitchChart(dialog, s, 1);
}

void LimitsOpening(ObjectID dialog, void* context) {
  auto& s = *static_cast<LimitsDialogState*>(context);
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  for (SInt16 button : {kRevert, kLimitsCancel})
    if (SInt32((**state).items.size()) >= button) (**state).items[button - 1].cancel = 1;
  FillChartMenu(dialog, s);
}

void SourceChosen(ObjectID dialog, LimitsDialogState& s, int row) {
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  LimitSource& src = RowOf(s.working, row);
  // 0 stands for no variable, so leaving a kind that had one chosen also counts as a change below.
  const ObjectID oldVariable = KindHasVariable(src.kind) ? src.variable : 0;
  const SInt32 oldKind = src.kind;
  src.kind = DlgGetPopUp(state, PopUpOf(row)) - 1;
  ObjectID newVariable = 0;
  if (KindHasVariable(src.kind)) {
    Str255 prompt;
    GetIndString(prompt, kLimitsTexts, SInt16(row + 1));
    newVariable = GetUserSpecifiedVariable(prompt, 1);
    src.value = 0.0;
    src.variable = newVariable;
  } else if (KindHasValue(src.kind) && !KindHasValue(oldKind)) {
    src.value = 0.0;
  }
  if (newVariable != oldVariable) SetUserChangedText(dialog, PopUpOf(row), 1);
  bool focus = true;
  ShowRow(dialog, s, row, false, &focus);
}

void LimitsItemHit(ObjectID dialog, SInt16 item, void* context) {
  auto& s = *static_cast<LimitsDialogState*>(context);
  if (item == kChartPopUp) {
    const SInt16 chart = DlgGetPopUp(GetCmdoDialogStateHdl(dialog), kChartPopUp);
    if (chart == s.currentChart || chart < 1 || chart > s.chartCount) return;
    for (int row = 0; row < 3; ++row) {
      if (!CheckRow(dialog, s, row)) {
        // The pop-up already shows the new chart, so a refused switch must put it back to the
        // chart whose rows are still displayed.
        DlgSetPopUp(dialog, kChartPopUp, s.currentChart);
        return;
      }
    }
    SwitchChart(dialog, s, chart);
    return;
  }
  for (int row = 0; row < 3; ++row)
    if (item == PopUpOf(row)) SourceChosen(dialog, s, row);
}

void LimitsClosing(ObjectID dialog, SInt16 item, void* context) {
  auto& s = *static_cast<LimitsDialogState*>(context);
  if (item == kLimitsOK) {
    if (s.currentChart < 1) return;
    ReadRows(dialog, s);
    for (int row = 0; row < 3; ++row) {
      // ReadRows has just copied the kinds, so the working spec tells which rows hold variables;
      // typed values have their check in LimitsValidate.
      if (KindHasVariable(RowOf(s.working, row).kind) && !CheckRow(dialog, s, row)) {
        nbplugin::KeepDialogOpen(dialog);
        return;
      }
    }
    s.specs[s.currentChart - 1] = s.working;
    return;
  }
  if (item == kRevert) {
    if (s.currentChart >= 1) {
      // Goes back to the spec as last stored in the array, for the shown chart only.
      s.working = s.specs[s.currentChart - 1];
      ShowRows(dialog, s);
    }
    nbplugin::KeepDialogOpen(dialog);
  }
}

UInt8 LimitsValidate(ObjectID dialog, SInt16 item, void* context) {
  auto& s = *static_cast<LimitsDialogState*>(context);
  for (int row = 0; row < 3; ++row)
    if (item == EditOf(row)) return CheckRow(dialog, s, row) ? 1 : 0;
  return 1;
}

}  // namespace

OMStatus RunLimitsDialog(SInt16 chartCount, ChartLimitSpec* specs, SInt16 chartNamesList, ObjectID analysis) {
  if (chartCount < 1 || specs == nullptr) return kOMDone;
  // The count is capped at kMaxCharts, and the 0 for currentChart keeps the first SwitchChart from
  // storing the empty working spec.
  LimitsDialogState s{analysis, std::min<SInt16>(chartCount, kMaxCharts), specs, chartNamesList, 0, {}};
  const nbplugin::DialogRoutines routines{LimitsOpening, LimitsItemHit, LimitsClosing, LimitsValidate, &s};
  SInt16 ending = 0;
  return RunQCDialog(kLimitsDialog, routines, &ending);
}

}  // namespace qc
