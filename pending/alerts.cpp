/*
** Stand-in alerts: no window is shown; the call is recorded with the first
** ParamText text and answered with the scripted item.
*/
#include "pending/alerts.h"

namespace {

std::string gParamText0;

SInt16 gAnswer = 1;
int gCount = 0;
PendingAlertRecord gLast = {0, 0, {}};

SInt16 Show(char kind, SInt16 id) {
  ++gCount;
  gLast = {kind, id, gParamText0};
  return gAnswer;
}

}  // namespace

void PendingAlertsReset(SInt16 scriptedAnswer) {
  gAnswer = scriptedAnswer;
  gCount = 0;
  gLast = {0, 0, {}};
}
int PendingAlertCount() { return gCount; }
PendingAlertRecord PendingLastAlert() { return gLast; }

extern "C" {

void ParamText(ConstStr255Param param0, ConstStr255Param, ConstStr255Param, ConstStr255Param) {
  gParamText0.assign(reinterpret_cast<const char*>(param0 + 1), param0[0]);
}

SInt16 WLStopAlert(SInt16 alertID, SInt32) { return Show('s', alertID); }
SInt16 WLCautionAlert(SInt16 alertID, SInt32) { return Show('c', alertID); }
SInt16 WLNoteAlert(SInt16 alertID, SInt32) { return Show('n', alertID); }
SInt16 WLPlainAlert(SInt16 alertID, SInt32) { return Show('p', alertID); }
}
