/*
** What every plug-in module's file holds alike: its class table in the
** exported form (a count, then the rows), the rows of an analysis's three
** classes, and the two exports the program looks up, the table and the
** ordinal lookup of its dispatchers. A module lists its own rows and
** dispatchers; the shape around them is written here once.
*/
#ifndef NB_PLUGINS_COMMON_MODULE_TABLE_H
#define NB_PLUGINS_COMMON_MODULE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "om.h"
#include "plugins/common/graph_shell.h"
#include "plugins/common/module_exports.h"

namespace nbplugin {

/* A class table of N rows, laid out as ClassTable reads it. */
template <size_t N>
struct ModuleClassTable {
  uint16_t count;
  ClassTableEntry entries[N];
};

/* One row with the version every analysis class carries. */
constexpr ClassTableEntry AnalysisClassRow(uint32_t code, int16_t nameID, uint32_t parent, uint16_t ordinal) {
  return ClassTableEntry{code, nameID, 0, parent, kAnalysisClassVersion, ordinal};
}

/* The table of a module with one analysis: its analysis, result and
   display classes, named by 'STR ' ids S, S+1, S+2, their dispatchers at
   ordinals first, first+1, first+2. */
constexpr ModuleClassTable<3> OneAnalysisClassTable(uint32_t analysisCode, uint32_t resultCode, uint32_t displayCode,
                                                    int16_t nameID, uint16_t first) {
  return {3,
          {AnalysisClassRow(analysisCode, nameID, kParentAnalysis, first),
           AnalysisClassRow(resultCode, int16_t(nameID + 1), kParentResult, uint16_t(first + 1)),
           AnalysisClassRow(displayCode, int16_t(nameID + 2), kParentDisplay, uint16_t(first + 2))}};
}

/* A dispatcher's entry in the ordinal lookup. */
inline OrdinalExport DispatcherExport(uint16_t ordinal, OMStatus (*dispatcher)(OMMessage*)) {
  return OrdinalExport{ordinal, reinterpret_cast<void*>(dispatcher)};
}

}  // namespace nbplugin

/* Defines the module's two exports: ExplainWinClassStructure answering
   `table`, and NumbrookExportByOrdinal finding the table and the
   dispatchers given after it (DispatcherExport entries). */
#define NB_PLUGIN_MODULE_EXPORTS(table, ...)                                                    \
  NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {                          \
    return reinterpret_cast<const ClassTable*>(&(table));                                       \
  }                                                                                             \
  NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {                            \
    static const nbplugin::OrdinalExport kExports[] = {                                         \
        {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)}, __VA_ARGS__}; \
    return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);     \
  }

#endif
