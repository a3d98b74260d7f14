/*
** The BasicStat module's exports: basic statistics. Each analysis is three
** classes (analysis, result, display); their rows keep the full table's
** order, which gives their dispatchers the export ordinals 128 to 145.
*/
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/basicstat/basicstat_frequency.h"
#include "plugins/common/module_table.h"

#include "om.h"

/* One-sample tests, paired comparison, percentiles and unpaired
   comparison. */
extern "C" {
OMStatus TOneSample(OMMessage* m);
OMStatus TOneSampleResult(OMMessage* m);
OMStatus TOneSampleDisplay(OMMessage* m);
OMStatus TPairedComp(OMMessage* m);
OMStatus TPairedCompResult(OMMessage* m);
OMStatus TPairedCompDisplay(OMMessage* m);
OMStatus TPercentiles(OMMessage* m);
OMStatus TPercentilesResult(OMMessage* m);
OMStatus TPercentilesDisplay(OMMessage* m);
OMStatus TUnpairedComp(OMMessage* m);
OMStatus TUnpairedCompResult(OMMessage* m);
OMStatus TUnpairedCompDisplay(OMMessage* m);
}

namespace {


constexpr nbplugin::ModuleClass kClasses[] = {
    /* Descriptive statistics and frequency distribution. */
    {'DESC', 101, 'ANLY', &TDescStats},
    {'DSCR', 102, 'ANLR', &TDescStatsResult},
    {'DSCD', 103, 'ANLD', &TDescStatsDisplay},
    {'FRQD', 201, 'ANLY', &TFreqDist},
    {'FRQR', 202, 'ANLR', &TFreqDistResult},
    {'FRDD', 203, 'ANLD', &TFreqDistDisplay},
    /* One-sample tests, paired comparison, percentiles and unpaired comparison. */
    {'ONES', 401, 'ANLY', &TOneSample},
    {'ONER', 402, 'ANLR', &TOneSampleResult},
    {'ONED', 403, 'ANLD', &TOneSampleDisplay},
    {'PAIR', 501, 'ANLY', &TPairedComp},
    {'PCMP', 502, 'ANLR', &TPairedCompResult},
    {'PCMD', 503, 'ANLD', &TPairedCompDisplay},
    {'PERC', 301, 'ANLY', &TPercentiles},
    {'PERR', 302, 'ANLR', &TPercentilesResult},
    {'PERD', 303, 'ANLD', &TPercentilesDisplay},
    {'UNPC', 601, 'ANLY', &TUnpairedComp},
    {'UNPR', 602, 'ANLR', &TUnpairedCompResult},
    {'UNPD', 603, 'ANLD', &TUnpairedCompDisplay},
};
constexpr nbplugin::ModuleTable<18> kModule(kClasses, nbplugin::kPluginClassVersion);

}  // namespace

NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) { return kModule.Table(); }

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  return kModule.Export(ordinal, reinterpret_cast<void*>(&ExplainWinClassStructure));
}
