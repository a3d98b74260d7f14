/*
** The BasicStat module's exports: basic statistics. Each analysis is three
** classes (analysis, result, display); their rows keep the table's order
** and their dispatchers the export ordinals the rows name, from 128 on.
*/
#include "plugins/basicstat/descriptive.h"
#include "plugins/basicstat/frequency.h"
#include "plugins/common/module_exports.h"

namespace {

constexpr uint32_t kClassVersion = 1108;

enum : uint16_t {
  /* Descriptive statistics and frequency distribution. */
  kDescOrdinal = kPluginOrdinalFirstDispatcher,
  kDescResultOrdinal,
  kDescDisplayOrdinal,
  kFreqOrdinal,
  kFreqResultOrdinal,
  kFreqDisplayOrdinal,
};

const struct {
  uint16_t count;
  ClassTableEntry entries[6];
} kClassTable = {6,
                 {
                     /* Descriptive statistics and frequency distribution. */
                     {'DESC', 101, 0, 'ANLY', kClassVersion, kDescOrdinal},
                     {'DSCR', 102, 0, 'ANLR', kClassVersion, kDescResultOrdinal},
                     {'DSCD', 103, 0, 'ANLD', kClassVersion, kDescDisplayOrdinal},
                     {'FRQD', 201, 0, 'ANLY', kClassVersion, kFreqOrdinal},
                     {'FRQR', 202, 0, 'ANLR', kClassVersion, kFreqResultOrdinal},
                     {'FRDD', 203, 0, 'ANLD', kClassVersion, kFreqDisplayOrdinal},
                 }};

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kClassTable);
}

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kPluginOrdinalClassTable, reinterpret_cast<void*>(&ExplainWinClassStructure)},
      /* Descriptive statistics and frequency distribution. */
      {kDescOrdinal, reinterpret_cast<void*>(&TDescStats)},
      {kDescResultOrdinal, reinterpret_cast<void*>(&TDescStatsResult)},
      {kDescDisplayOrdinal, reinterpret_cast<void*>(&TDescStatsDisplay)},
      {kFreqOrdinal, reinterpret_cast<void*>(&TFreqDist)},
      {kFreqResultOrdinal, reinterpret_cast<void*>(&TFreqDistResult)},
      {kFreqDisplayOrdinal, reinterpret_cast<void*>(&TFreqDistDisplay)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
