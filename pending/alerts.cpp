/*
** Stand-in alerts of the window layer: no window is shown; the call is
** recorded with the first ParamText text and answered with the scripted
** item.
*/
#include "pending/alerts.h"

namespace {

SInt16 gAnswer = 1;
int gCount = 0;
PendingAlertRecord gLast = {0, 0, {}};

SInt16 Show(char kind, SInt16 id) {
  ++gCount;
  Str255 text;
  PlatformParamText(0, text);
  gLast = {kind, id, std::string(reinterpret_cast<const char*>(text + 1), text[0])};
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

SInt16 WLStopAlert(SInt16 alertID, SInt32) { return Show('s', alertID); }
SInt16 WLCautionAlert(SInt16 alertID, SInt32) { return Show('c', alertID); }
SInt16 WLNoteAlert(SInt16 alertID, SInt32) { return Show('n', alertID); }
SInt16 WLPlainAlert(SInt16 alertID, SInt32) { return Show('p', alertID); }
}
