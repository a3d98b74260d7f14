/*
** The start of every analysis description: its three class codes and the
** name id S its resources are numbered from, everything else zero for the
** analysis to fill in (or to leave to the framework).
*/
#ifndef NB_PLUGINS_COMMON_CLASS_DESC_H
#define NB_PLUGINS_COMMON_CLASS_DESC_H

#include "plugins/common/analysis_skeleton.h"

namespace nbplugin {

inline AnalysisClassDesc DescOfClasses(UInt32 analysisCode, UInt32 resultCode, UInt32 displayCode, SInt16 nameID) {
  AnalysisClassDesc d{};
  d.analysisCode = analysisCode;
  d.resultCode = resultCode;
  d.displayCode = displayCode;
  d.nameID = nameID;
  return d;
}

}  // namespace nbplugin

#endif
