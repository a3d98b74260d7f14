/*
** The analysis framework's services to the data layer below it: the cell a
** result was computed for, which the access methods' subsets follow.
** Installed while the library loads, so every caller finds it in place.
*/
#include "analysis.h"
#include "analysis_layer_hooks.h"

namespace {

[[maybe_unused]] const bool gAnalysisLayerHooksInstalled = [] {
  const AnalysisLayerHooks hooks = {GetAnalysisResultCell};
  InstallAnalysisLayerHooks(&hooks);
  return true;
}();

}  // namespace
