/*
** The data set of a column an analysis made: the data layer's calculated
** column asks through this hook, since the analysis lies above it. The
** analysis behind the column (that of its source's source) is sent 1029;
** installed while the library loads.
*/
#include "analysis.h"
#include "data_column.h"

namespace {

ObjectID AnalysisDataSet(ObjectID column, Boolean* answered) {
  *answered = false;
  const ObjectID analysis = GetVariablesAnalysis(column);
  if (analysis == 0) return 0;
  ColumnDataSetMessage ask{};
  ask.header.target = analysis;
  ask.header.code = kAnalysisColumnDataSet;
  ask.column = column;
  if (OMSendMessage(&ask.header) != kOMDone) return 0;
  *answered = true;
  return ask.dataSet;
}

bool InstallHook() {
  InstallColumnAnalysisDataSetHook(AnalysisDataSet);
  return true;
}

const bool gHookInstalled = InstallHook();

}  // namespace
