/*
** The analyses' service to the data layer (include/data/analysis_layer_hooks.h).
** The record is constant-initialised, so an installation made while the
** library's other globals are still being built always lands.
*/
#include "analysis_layer_hooks.h"

namespace {

constinit AnalysisLayerHooks gAnalysisLayer = {};

}  // namespace

extern "C" void InstallAnalysisLayerHooks(const AnalysisLayerHooks* hooks) {
  gAnalysisLayer = hooks == nullptr ? AnalysisLayerHooks{} : *hooks;
}

namespace nbhooks {

Handle AnalysisResultCell(UInt32 result) {
  return gAnalysisLayer.resultCell == nullptr ? nullptr : gAnalysisLayer.resultCell(result);
}

}  // namespace nbhooks
