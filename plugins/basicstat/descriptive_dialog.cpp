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
#include "plugins/common/hint_levels.h"
#include "list_control.h"
#include "om_classes.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "plugins/basicstat/basicstat_descriptive.h"

namespace basicstat_descriptive {

namespace {

using namespace nbplugin;

// Runs a modal loop in which each pass builds one of two forms from a flag in the settings copy,
// binds that form's opening, closing and validating routines to it, and tears it down again. The
// routines reach the copy through a context record that lives on the stack for the whole loop.
// Check box clicks write to the copy at once, while radio buttons and the trim value are read back
// only when the form closes. Switching forms flips the flag, so the next pass builds the other
// one.
enum : SInt16 { kOK = 1, kCancel = 2, kSwitchForm = 3 };
/* Short form. */
enum : SInt16 { kShortFewRadio = 5, kShortAllRadio = 6 };
/* Full form. */
enum : SInt16 { kStatList = 4, kDivisorLabel = 5, kDivisorNMinus1 = 6, kDivisorN = 7, kTrimItem = 8 };

// The settings hold the trim as a proportion and the form shows a percentage: 0.1 appears as 10.
constexpr double kPercentFactor = 100.0;
constexpr double kDefaultTrimPercent = 10.0;
constexpr double kMaxTrimPercent = 50.0;
constexpr SInt16 kTrimHintItem = 2;

constexpr SInt16 kListLines = 28;
// Measured from the line's left edge, the box spans 5 to 15 and the text starts at 21 (5 + 16).
// Headings start at 5.
constexpr SInt16 kLineInset = 5;
constexpr SInt16 kBoxSize = 10;
constexpr SInt16 kBoxColumn = 16;

struct DialogContext {
  Handle settings;
  // Zero until FullOpening fills it in. LineToggled needs it to enable and disable items from
  // inside the list procedure.
  ObjectID dialog;
};

DescStatsSettings& DialogDescSettings(void* context) { return *SettingsOf(static_cast<DialogContext*>(context)->settings); }

/* ---- Short form ---- */

void ShortOpening(ObjectID dialog, void* context) {
  // A single statistic from the long list is enough to show the "all" button, so a partial choice
  // made in the full form looks like all of them here.
  DlgSetRadioButton(dialog, (DialogDescSettings(context).statMask & kLongListMask) ? kShortAllRadio : kShortFewRadio);
}

void ShortClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kSwitchForm) return;
  DescStatsSettings& s = DialogDescSettings(context);
  if (item == kSwitchForm) s.fullDialog = 1;
  // Both masks are overwritten rather than merged, so individual choices from the full form are
  // lost on OK and also on a switch.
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

bool HeadingLine(SInt16 line) { return line == 1 || line == 9 || line == 14; }

bool LineChosen(const DescStatsSettings& s, SInt16 line) {
  if (line >= 2 && line <= 8) return HasStat(s.statMask, SInt16(line - 1));
  if (line >= 10 && line <= 13) return HasStat(s.nominalMask, SInt16(line - 9));
  if (line >= 15 && line <= 28) return HasStat(s.statMask, SInt16(line - 7));
  return false;
}

/* A statistic's check box toggled: the items that depend on it follow. */
void LineToggled(DialogContext& c, ListRecord* list, SInt16 line) {
  DescStatsSettings& s = *SettingsOf(c.settings);
  // The mask and counts are saved first because s refers to the live settings, which the toggle
  // changes.
  const UInt32 before = s.statMask;
  const SInt16 total = SInt16(s.statCount + s.nominalCount);
  if (!ToggleDescStatsLine(s, line)) return;
  // Items are touched only when the group as a whole turns on or off. Adding a second statistic
  // that uses the divisor changes nothing here.
  if (((before & kDivisorMask) != 0) != ((s.statMask & kDivisorMask) != 0))
    for (SInt16 item : {kDivisorLabel, kDivisorNMinus1, kDivisorN}) EnableItem(c.dialog, item, (s.statMask & kDivisorMask) != 0);
  if (HasStat(before, kStatTrimmedMean) != HasStat(s.statMask, kStatTrimmedMean))
    EnableItem(c.dialog, kTrimItem, HasStat(s.statMask, kStatTrimmedMean));
  const SInt16 now = SInt16(s.statCount + s.nominalCount);
  // OK is available only while at least one statistic, continuous or nominal, is chosen.
  if ((total == 0) != (now == 0)) EnableItem(c.dialog, kOK, now > 0);
  DrawLineInList(list, line);
}

/* The statistics list: a check box and a text a line, headings without a
   box. A click in the box toggles its statistic. */
UInt32 StatisticsListProc(ListProcParams* p) {
  DialogContext* c = reinterpret_cast<DialogContext*>(ListGetClientRef(p->list));
  switch (p->message) {
    case kListLineText:
      GetIndString(p->text, kDescListLines, p->line);
      return 0;
    case kListDrawLine: {
      Rect r = p->lineRect;
      EraseRect(&r);
      InsetRect(&r, kLineInset, 0);
      Str255 text;
      GetIndString(text, kDescListLines, p->line);
      if (!HeadingLine(p->line) && c != nullptr) {
        Rect box{SInt16(r.top + 2), r.left, SInt16(r.top + 2 + kBoxSize), SInt16(r.left + kBoxSize)};
        FrameRect(&box);
        if (LineChosen(*SettingsOf(c->settings), p->line)) {
          // The cross stops at right - 1 and bottom - 1 because a QuickDraw rectangle excludes its
          // right and bottom edges and the pen hangs below and to the right of its position.
          MoveTo(box.left, box.top);
          LineTo(SInt16(box.right - 1), SInt16(box.bottom - 1));
          MoveTo(SInt16(box.right - 1), box.top);
          LineTo(box.left, SInt16(box.bottom - 1));
        }
        MoveTo(SInt16(r.left + kBoxColumn), SInt16(r.bottom - 3));
      } else {
        MoveTo(r.left, SInt16(r.bottom - 3));
      }
      DrawString(text);
      return 0;
    }
    case kListMouseDown:
      // Only the horizontal position is tested, 5 to 15 inclusive, so a click above or below the
      // box within the line still toggles it.
      if (c == nullptr || HeadingLine(p->line) || p->where.h < kLineInset || p->where.h > kLineInset + kBoxSize)
        return 1;
      LineToggled(*c, p->list, p->line);
      return 0;
    default: return 1;
  }
}

void FullOpening(ObjectID dialog, void* context) {
  const DescStatsSettings& s = DialogDescSettings(context);
  if (ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(dialog), kStatList)) {
    // Set before the list procedure is installed, so that a toggle finds a valid dialog.
    static_cast<DialogContext*>(context)->dialog = dialog;
    ReInitList(list, kListLines, StatisticsListProc);
    ListSetClientRef(list, reinterpret_cast<uintptr_t>(context));
    SetListsSelectionMethod(list, true, false);
    for (SInt16 line : {1, 9, 14}) SetLineState(list, line, false);
  }
  // Relies on the counts already being current in the copy; ShortClosing rebuilds the list before
  // a switch for this reason.
  EnableItem(dialog, kOK, s.statCount + s.nominalCount > 0);
  const bool divisor = (s.statMask & kDivisorMask) != 0;
  for (SInt16 item : {kDivisorLabel, kDivisorNMinus1, kDivisorN}) EnableItem(dialog, item, divisor);
  EnableItem(dialog, kTrimItem, HasStat(s.statMask, kStatTrimmedMean));
  DlgSetRadioButton(dialog, s.divideByN ? kDivisorN : kDivisorNMinus1);
  SetUserEnteredDouble(dialog, kTrimItem, s.trimProportion * kPercentFactor);
  DlgSelectEditText(dialog, kTrimItem);
}

// Cancel leaves before anything is stored. The masks need no work here, since LineToggled has
// already changed them.
void FullClosing(ObjectID dialog, SInt16 item, void* context) {
  if (item != kOK && item != kSwitchForm) return;
  DescStatsSettings& s = DialogDescSettings(context);
  if (item == kSwitchForm) s.fullDialog = 0;
  s.divideByN = DlgGetRadioButton(GetCmdoDialogStateHdl(dialog), kDivisorN) ? 1 : 0;
  double percent = s.trimProportion * kPercentFactor;
  // If no number can be read from the item, the trim falls back to 10 percent, stored as 0.1.
  if (!GetUserModifiedDouble(dialog, kTrimItem, &percent)) percent = kDefaultTrimPercent;
  s.trimProportion = percent / kPercentFactor;
}

// Returns 1 to accept and 0 to refuse. Only an edited trim item is checked, and both limits are
// excluded: 49.9 passes, 0 and 50 do not.
UInt8 FullValidate(ObjectID dialog, SInt16 item, void*) {
  if (item != kTrimItem || !GetUserChangedText(GetCmdoDialogStateHdl(dialog), item)) return 1;
  double percent = 0;
  if (GetUserEnteredDouble(dialog, item, &percent) && percent > 0 && percent < kMaxTrimPercent) return 1;
  DisplayNonBalloonHintFromRes(kDescBase, kTrimHintItem, 'STR#', kAlertHint, nbplugin::kAlertLevelNote);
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

// Returns true only after OK. False covers Cancel, a missing or undersized handle and a dialog
// that could not be made or run; by then the copy may already hold toggles or the results of an
// earlier pass.
Boolean DoDescStatsDialog(Handle, Handle copy) {
  if (copy == nullptr || GetHandleSize(copy) < Size(sizeof(DescStatsSettings))) return false;
  DialogContext context{copy, 0};
  for (;;) {
    // Read afresh on each pass, because the closing routines change it on a switch.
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
    // Unbound before disposal, on failure too, because routines is local to this pass and the
    // dialog must not keep a pointer to it.
    BindDialogRoutines(dialog, nullptr);
    OMDisposeObject(&dialog);
    if (status != kOMDone || ending == kCancel) return false;
    if (ending == kOK) break;
  }
  RebuildStatList(*SettingsOf(copy));
  return true;
}

}  // namespace basicstat_descriptive
