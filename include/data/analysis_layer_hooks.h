/*
** The analysis framework's service to the data layer's access methods, as
** a hook record the analyses install while the library loads
** (analysis/analysis_hooks.cpp), so that the data layer links without the
** analyses above it: the cell description (a handle the result owns) a
** result was computed for, which a subset follows.
*/
#ifndef NB_INCLUDE_ANALYSIS_LAYER_HOOKS_H
#define NB_INCLUDE_ANALYSIS_LAYER_HOOKS_H

#include "platform/types.h"

struct AnalysisLayerHooks {
  Handle (*resultCell)(UInt32 result);
};

extern "C" {
/* The record is copied; nullptr removes what was installed. */
void InstallAnalysisLayerHooks(const AnalysisLayerHooks* hooks);
}

namespace nbhooks {
/* Without analyses no result has a cell (nil). */
Handle AnalysisResultCell(UInt32 result);
}  // namespace nbhooks

#endif
