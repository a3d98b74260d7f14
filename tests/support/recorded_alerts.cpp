#include "support/recorded_alerts.h"

#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"

namespace nbtest {

namespace {

SInt16 gAnswer = 1;
int gCount = 0;
RecordedAlert gLast = {0, 0, {}};
LayerAlertProc gProgramAlert = nullptr;
bool gRecording = false;

SInt16 Record(char kind, SInt16 id) {
  ++gCount;
  Str255 text;
  PlatformParamText(0, text);
  gLast = {kind, id, std::string(reinterpret_cast<const char*>(text + 1), text[0])};
  return gAnswer;
}

}  // namespace

void RecordAlerts(SInt16 answer) {
  gAnswer = answer;
  gCount = 0;
  gLast = {0, 0, {}};
  LayerAlertProc previous = InstallLayerAlert(Record);
  if (!gRecording) gProgramAlert = previous;
  gRecording = true;
}

void StopRecordingAlerts() {
  if (!gRecording) return;
  InstallLayerAlert(gProgramAlert);
  gRecording = false;
}

int AlertCount() { return gCount; }
RecordedAlert LastAlert() { return gLast; }

}  // namespace nbtest
