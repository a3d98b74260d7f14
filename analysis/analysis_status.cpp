/*
** Status texts and the shell's services: the texts of the framework's
** statuses (STR# 7700) and of a plug-in's own (its 1031 answer), the
** process-wide computation switch, and the notes, hints and window
** transactions the framework asks of the shell through installed hooks
** (the shell lies above this layer).
*/
#include <cstring>

#include "analysis.h"
#include "analysis/analysis_internal.h"
#include "platform/resources/resource_manager.h"

namespace {

// Requests to the shell pass through one table of function pointers, empty until a table is
// installed. Each wrapper tests its own pointer first, so this layer also runs with no shell or
// with a partly filled table. Status texts take another path: the range a status falls in decides
// whether the string list or the analysis itself supplies the words.
AnalysisShellHooks gHooks{};
AnalysisBrowserProc gConfigureBrowser = nullptr;
UInt8 gComputationSwitch = 1;

}  // namespace

namespace nbanalysis {

void Note(SInt16 item) {
  if (gHooks.setNote != nullptr) gHooks.setNote(kAnalysisNotesList, item);
}
void IdleNote() {
  if (gHooks.setNote != nullptr) gHooks.setNote(0, 0);
}
void ErrorHint(SInt32 length, const unsigned char* text) {
  if (gHooks.errorHint != nullptr) gHooks.errorHint(length, text);
}
void AlertHint(SInt32 length, const unsigned char* text) {
  if (gHooks.alertHint != nullptr) gHooks.alertHint(length, text);
}
// Without a hook the answer is kOMDone, so callers such as ReestablishInView treat the transaction
// as opened and go on to end it.
OMStatus BeginWindowTransaction(ObjectID window, ConstStr255Param name) {
  return gHooks.beginWindowTransaction != nullptr ? gHooks.beginWindowTransaction(window, name) : kOMDone;
}
OMStatus EndWindowTransaction(ObjectID window) {
  return gHooks.endWindowTransaction != nullptr ? gHooks.endWindowTransaction(window) : kOMDone;
}
void ForgetWindowUndo(ObjectID window) {
  if (gHooks.forgetWindowUndo != nullptr) gHooks.forgetWindowUndo(window);
}

// Null is a usable answer: the two calls below ignore a null indicator, so callers need not test
// it.
void* ShowIndicator(ConstStr255Param title, SInt32 maximum) {
  return gHooks.showIndicator != nullptr ? gHooks.showIndicator(title, maximum) : nullptr;
}
void IndicatorValue(void* indicator, SInt32 value) {
  if (indicator != nullptr && gHooks.indicatorValue != nullptr) gHooks.indicatorValue(indicator, value);
}
void RemoveIndicator(void* indicator) {
  if (indicator != nullptr && gHooks.removeIndicator != nullptr) gHooks.removeIndicator(indicator);
}

void ConfigureBrowserFor(ObjectID view) {
  if (gConfigureBrowser != nullptr) gConfigureBrowser(view);
}

OMStatus StatusText(StatusTextMessage& m) {
  m.extra = 0;
  m.text[0] = 0;
  if (m.status < kAnalysisFirstFrameworkStatus || m.status > kAnalysisLastFrameworkStatus) return kOMNotHandled;
  GetNKAErrorString(m.status, m.text);
  return kOMDone;
}

}  // namespace nbanalysis

extern "C" {

void InstallAnalysisBrowserHook(AnalysisBrowserProc configure) { gConfigureBrowser = configure; }

// The old table is copied out before it is replaced, so a caller can pass it back later to restore
// it. Null hooks empty the table.
void InstallAnalysisShellHooks(const AnalysisShellHooks* hooks, AnalysisShellHooks* previous) {
  if (previous != nullptr) *previous = gHooks;
  gHooks = hooks != nullptr ? *hooks : AnalysisShellHooks{};
}

void SetAnalysisNote(SInt16 list, SInt16 item) {
  if (gHooks.setNote == nullptr) return;
  // A list or item below 1 clears the note: (1110, 0) is sent as (0, 0), as IdleNote does.
  if (list < 1 || item < 1)
    gHooks.setNote(0, 0);
  else
    gHooks.setNote(list, item);
}

void GetNKAErrorString(AnalysisStatus status, StringPtr text) {
  text[0] = 0;
  if (status < kAnalysisFirstFrameworkStatus || status > kAnalysisLastFrameworkStatus) return;
  // GetIndString counts from 1, so the first framework status must give item 1 and the next item
  // 2.
  GetIndString(text, kAnalysisStatusTextList, SInt16(status - (kAnalysisFirstFrameworkStatus - 1)));
}

OMStatus GetAnalysisErrorString(ObjectID analysis, AnalysisStatus status, StringPtr text) {
  text[0] = 0;
  if (status >= kAnalysisFirstFrameworkStatus && status <= kAnalysisLastFrameworkStatus) {
    GetNKAErrorString(status, text);
    return kOMDone;
  }
  if (status < kAnalysisFirstPluginStatus || status > kAnalysisLastPluginStatus) return kOMNotHandled;
  StatusTextMessage m{};
  m.header.target = analysis;
  m.header.code = kAnalysisStatusText;
  m.status = status;
  OMStatus answer = OMSendMessage(&m.header);
  // A Pascal string carries its length in byte 0, so a 5-character text copies 6 bytes. On any
  // other answer the caller's text stays empty.
  if (answer == kOMDone) std::memcpy(text, m.text, m.text[0] + 1u);
  return answer;
}

// Any nonzero value is stored as 1.
void SetAnalysisComputationSwitch(UInt8 on) { gComputationSwitch = on ? 1 : 0; }
UInt8 GetAnalysisComputationSwitch(void) { return gComputationSwitch; }

}  // extern "C"
