/*
** The shell's services to the analysis framework, which lies below the
** shell: status notes, hints, window transactions and a progress
** indicator, installed when the library loads.
*/
#include "analysis.h"
#include "hints.h"
#include "thermometer.h"
#include "window_transactions.h"

namespace {

void SetNote(SInt16 list, SInt16 item) { SetNoteStringFromResource(list, item); }

void* ShowProgress(ConstStr255Param title, SInt32 maximum) { return ShowNoStopIndicator(title, maximum); }
void ProgressValue(void* indicator, SInt32 value) { (void)UpdateIndicatorValue(static_cast<Indicator>(indicator), value); }
void RemoveProgress(void* indicator) {
  Indicator shown = static_cast<Indicator>(indicator);
  (void)RemoveIndicator(&shown);
}

[[maybe_unused]] const bool gAnalysisServicesInstalled = [] {
  AnalysisShellHooks hooks{SetNote, DisplayErrorHint, DisplayAlertHint, BeginWindowTransaction,
                           EndWindowTransaction, ForgetWindowUndo, ShowProgress,
                           ProgressValue, RemoveProgress};
  InstallAnalysisShellHooks(&hooks, nullptr);
  return true;
}();

}  // namespace
