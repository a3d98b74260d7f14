/*
** Stand-in for the Pareto chart's three classes, until they are built:
** they hold their places in the class table, the analysis takes no part
** in the catalogue and cannot be created (3), and everything else goes to
** the framework's classes.
*/
#include "plugins/qc/qc_classes.h"

namespace qc {

OMStatus TQCPareto(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate:
    case kOMInitializeData:
    case kAnalysisHasOutputGroup:
    case kAnalysisOutputKindCount: return kAnalysisNotAnswered;
    default: return OMInheritMessage(m);
  }
}

OMStatus TQCParetoResult(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  return OMInheritMessage(m);
}

OMStatus TQCParetoDisplay(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  return OMInheritMessage(m);
}

}  // namespace qc
