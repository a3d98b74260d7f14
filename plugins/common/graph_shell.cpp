/*
** The graph analyses' output-id arithmetic and class table rows.
*/
#include "plugins/common/graph_shell.h"

namespace nbplugin {

// Converts output ids to display types and lays out class table rows, both from a shell's
// constants.
SInt16 GraphDisplayTypeOfOutput(const GraphAnalysisShell& shell, SInt16 kind, uint32_t outputID, SInt16 typeCount) {
  const uint32_t base = GraphOutputBase(shell, kind);
  // Keeps the unsigned subtraction below from wrapping.
  if (base == 0 || outputID < base) return 0;
  // With base 51000, id 51120 gives 120 / 50 = 2.
  const uint32_t type = (outputID - base) / kOutputIdStep;
  return type >= 1 && type <= uint32_t(typeCount) ? SInt16(type) : 0;
}

void GraphClassRows(const GraphAnalysisShell& shell, ClassTableEntry rows[3]) {
  const uint32_t codes[3] = {shell.analysisCode, shell.resultCode, shell.displayCode};
  const uint32_t parents[3] = {kParentAnalysis, kParentResult, kParentDisplay};
  // Name ids and ordinals run consecutively: nameID 5101 yields 5101, 5102, 5103.
  for (int i = 0; i < 3; ++i)
    rows[i] = ClassTableEntry{codes[i], int16_t(shell.nameID + i), 0, parents[i], kPluginClassVersion,
                              uint16_t(shell.firstOrdinal + i)};
}

}  // namespace nbplugin
