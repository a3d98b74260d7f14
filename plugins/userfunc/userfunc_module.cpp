/*
** The UserFunc module's exports: the formula function library. Its classes join the table as they
** are built; until then the table is empty and the module loads, answers its
** table function and contributes no class.
*/
#include "plugins/common/module_exports.h"

namespace {

const struct {
  uint16_t count;
} kClassTable = {0};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
