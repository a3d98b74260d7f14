/*
** Stand-ins for the analysis set and for applying a number format to a
** result variable, until that work is built: the set's class dispatcher
** inherits everything (pending_classes.h), its companion view and taking
** an analysis are the messages it will answer, and number formats are
** kept in a list tests read.
*/
#include "pending/analysis_display.h"

#include "pending/pending_classes.h"

PENDING_CLASS(TAnalysisSet)

std::vector<PendingNumberFormatCall>& PendingNumberFormatCalls() {
  static std::vector<PendingNumberFormatCall> calls;
  return calls;
}

extern "C" {

void UpdateAGVarAttributes(ObjectID variable, const NumberInfo* info) {
  PendingNumberFormatCalls().push_back({variable, info != nullptr ? *info : NumberInfo{}});
}

ObjectID ReturnCompanionView(ObjectID analysisSet) {
  if (analysisSet == 0) return 0;
  PendingSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kPendingSetCompanionView;
  return OMSendMessage(&m.header) == kOMDone ? m.object : 0;
}

OMStatus TakeNewAnalysis(ObjectID analysisSet, ObjectID analysis) {
  if (analysisSet == 0) return kOMNotHandled;
  PendingSetObjectMessage m{};
  m.header.target = analysisSet;
  m.header.code = kPendingSetTakeAnalysis;
  m.object = analysis;
  return OMSendMessage(&m.header);
}

}  // extern "C"
