/*
** The BasicStat module's exports: basic statistics. Each analysis is three
** classes (analysis, result, display); their rows keep the full table's
** order and their dispatchers the export ordinals the rows name (128 to 145
** over the full table, so an analysis built later keeps the gaps).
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

const nbplugin::ModuleClassTable<18> kClassTable = {18,
                 {
                     /* Descriptive statistics and frequency distribution. */
                     {'DESC', 101, 0, 'ANLY', kClassVersion, kDescOrdinal},
                     {'DSCR', 102, 0, 'ANLR', kClassVersion, kDescResultOrdinal},
                     {'DSCD', 103, 0, 'ANLD', kClassVersion, kDescDisplayOrdinal},
                     {'FRQD', 201, 0, 'ANLY', kClassVersion, kFreqOrdinal},
                     {'FRQR', 202, 0, 'ANLR', kClassVersion, kFreqResultOrdinal},
                     {'FRDD', 203, 0, 'ANLD', kClassVersion, kFreqDisplayOrdinal},
                     /* One-sample tests, paired and unpaired comparison. */
                     {'ONES', 401, 0, 'ANLY', kClassVersion, 134},
                     {'ONER', 402, 0, 'ANLR', kClassVersion, 135},
                     {'ONED', 403, 0, 'ANLD', kClassVersion, 136},
                     {'PAIR', 501, 0, 'ANLY', kClassVersion, 137},
                     {'PCMP', 502, 0, 'ANLR', kClassVersion, 138},
                     {'PCMD', 503, 0, 'ANLD', kClassVersion, 139},
                     {'PERC', 301, 0, 'ANLY', kClassVersion, 140},
                     {'PERR', 302, 0, 'ANLR', kClassVersion, 141},
                     {'PERD', 303, 0, 'ANLD', kClassVersion, 142},
                     {'UNPC', 601, 0, 'ANLY', kClassVersion, 143},
                     {'UNPR', 602, 0, 'ANLR', kClassVersion, 144},
                     {'UNPD', 603, 0, 'ANLD', kClassVersion, 145},
                 }};

}  // namespace

NB_PLUGIN_MODULE_EXPORTS(kClassTable,
                         nbplugin::DispatcherExport(kDescOrdinal, TDescStats),
                         nbplugin::DispatcherExport(kDescResultOrdinal, TDescStatsResult),
                         nbplugin::DispatcherExport(kDescDisplayOrdinal, TDescStatsDisplay),
                         nbplugin::DispatcherExport(kFreqOrdinal, TFreqDist),
                         nbplugin::DispatcherExport(kFreqResultOrdinal, TFreqDistResult),
                         nbplugin::DispatcherExport(kFreqDisplayOrdinal, TFreqDistDisplay),
                         nbplugin::DispatcherExport(134, TOneSample),
                         nbplugin::DispatcherExport(135, TOneSampleResult),
                         nbplugin::DispatcherExport(136, TOneSampleDisplay),
                         nbplugin::DispatcherExport(137, TPairedComp),
                         nbplugin::DispatcherExport(138, TPairedCompResult),
                         nbplugin::DispatcherExport(139, TPairedCompDisplay),
                         nbplugin::DispatcherExport(140, TPercentiles),
                         nbplugin::DispatcherExport(141, TPercentilesResult),
                         nbplugin::DispatcherExport(142, TPercentilesDisplay),
                         nbplugin::DispatcherExport(143, TUnpairedComp),
                         nbplugin::DispatcherExport(144, TUnpairedCompResult),
                         nbplugin::DispatcherExport(145, TUnpairedCompDisplay))
