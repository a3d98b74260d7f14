/*
** The shell's services to the analysis framework, which lies below the
** shell: status notes, hints and window transactions, installed when the
** library loads.
*/
#include "analysis.h"
#include "hints.h"
#include "window_transactions.h"

namespace {

void SetNote(SInt16 list, SInt16 item) { SetNoteStringFromResource(list, item); }

[[maybe_unused]] const bool gAnalysisServicesInstalled = [] {
  AnalysisShellHooks hooks{SetNote, DisplayErrorHint, DisplayAlertHint, BeginWindowTransaction,
                           EndWindowTransaction, ForgetWindowUndo};
  InstallAnalysisShellHooks(&hooks, nullptr);
  return true;
}();

}  // namespace
