/*
** The Pareto chart ('QCPO'), its result ('QCPR') and its display ('QCPD'):
** how often each category of a nominal variable occurs (or the sum of a
** count variable per category), the categories ordered by decreasing
** count, shown as a bar chart with a cumulative curve and as a table.
** The analysis hangs under the framework's analysis class directly, not
** under the control charts' root, and keeps its own six flags.
*/
#ifndef NB_PLUGINS_QC_QC_PARETO_H
#define NB_PLUGINS_QC_QC_PARETO_H

#include "analysis.h"
#include "analysis_display.h"
#include "plugins/common/analysis_skeleton.h"

namespace qc {

constexpr SInt16 kParetoNameID = 7501;
constexpr SInt16 kParetoBase = 17500;                /* B: status texts 550-599 */
constexpr SInt16 kParetoNames = kParetoBase + 1;     /* item 1 the name and the counting note */
constexpr SInt16 kParetoCatalogue = kParetoBase + 2; /* heading, bar chart, table */
constexpr SInt16 kParetoTitles = kParetoBase + 3;    /* chart, table, before the count variable */
constexpr SInt16 kParetoItemHelp = kParetoBase + 4;  /* 1756 */
constexpr SInt16 kParetoHelp = kParetoBase + 5;      /* catalogue help */
constexpr SInt16 kParetoDialog = kParetoBase + 6;    /* 'DCmd' */
constexpr SInt16 kParetoColumns = kParetoBase + 7;   /* count, percent, cumulative count, cumulative percent */
constexpr SInt16 kParetoVariableNames = kParetoBase + 8; /* the result variables' names */

constexpr AnalysisStatus kParetoNeedsCategory = 427;

/* Output (display) types. */
enum : SInt16 { kParetoBars = 1, kParetoTable = 2, kParetoCurve = 3 };
/* Item types of the result variables (list 1). */
enum : SInt16 {
  kParetoBarValues = 1,
  kParetoBarLabels = 2,
  kParetoBody = 3,
  kParetoRowHeader = 4,
  kParetoColumnHeader = 5,
};
/* Usage roles of the chart's variables. */
enum : SInt16 { kParetoRoleValues = 5003, kParetoRoleLabels = 5005 };

struct ParetoSettings {
  UInt8 barsShowCounts;
  UInt8 showCumulativeCurve;
  UInt8 tableCounts;
  UInt8 tablePercents;
  UInt8 tableCumulativeCounts;
  UInt8 tableCumulativePercents;
};
static_assert(sizeof(ParetoSettings) == 6, "the settings handle holds six flags");

/* Change records (1021 kind 2 and 3, 25). */
struct ParetoUsageNote {
  UInt8 category, count, category2, split, split2;
};
struct ParetoUsageCount {
  UInt8 category, count, split, unused;
  SInt16 splitCount;
};
struct ParetoSettingsChange {
  UInt8 barsChanged, curveChanged, tableChanged;
};

struct ParetoResults {
  SInt16 categoryIndex;
  SInt16 countIndex;
  SInt32 total;
  SInt16 levelCount;
  Handle counts; /* levelCount i32, level order */
  Handle order;  /* levelCount i16, level numbers by position */
};

struct CumulativeCurveContext {
  UInt8 percent;
  SInt16 position;
  SInt32 before;
  SInt32 through;
  SInt32 count;
  double scale;
  Handle results;
};

inline ParetoSettings* ParetoSettingsOf(Handle h) { return reinterpret_cast<ParetoSettings*>(*h); }
inline ParetoResults* ParetoResultsOf(Handle h) { return reinterpret_cast<ParetoResults*>(*h); }
inline SInt32* ParetoCounts(const ParetoResults& r) { return reinterpret_cast<SInt32*>(*r.counts); }
inline SInt16* ParetoOrder(const ParetoResults& r) { return reinterpret_cast<SInt16*>(*r.order); }

/* ---- Analysis (qc_pareto_analysis.cpp) ---- */
/* Create (3, with the framework's record) and initialise (4, without):
   the representation with its result and display classes, the default
   settings, and the status of an analysis without a category yet. */
OMStatus CreateParetoAnalysis(Handle rep, ObjectID analysis, const AnalysisInitRecord* init);
Handle NewParetoSettings(void);
/* 1014: the output types of the ids chosen for an output kind. */
void MapParetoOutputs(const ParetoSettings& s, SInt16 kind, SInt16 count, Handle ids, SInt16* typeCount,
                      Handle* types);
/* 1021 kind 3: the record, and the curve to request (1) or withdraw (-1). */
ParetoSettingsChange CompareParetoSettings(const ParetoSettings& old, const ParetoSettings& now);

/* ---- Result (qc_pareto_compute.cpp) ---- */
void ComputePareto(nbplugin::ComputeContext& c);
void FreeParetoResults(Handle results);
void WriteParetoResults(nbplugin::BlockWriter& w, Handle results);
Handle ReadParetoResults(nbplugin::BlockReader& r, ExtFormat format);
/* The order of levelCount counts, by decreasing count, as the program's
   sort leaves it from the start order 1..n. */
void OrderByCount(const SInt32* counts, SInt16* order, SInt16 levelCount);
/* The cumulative curve over the bar positions. */
double CumulativeAt(double x, Ptr context);
OMStatus ParetoCurveRequest(OMMessage* m);
OMStatus ParetoCurveRelease(OMMessage* m);

/* ---- Display (qc_pareto_display.cpp) ---- */
SInt16 ParetoItemType(SInt16 outputType, SInt16 role);
OMStatus BuildParetoDisplays(OMMessage* m);
OMStatus FillParetoItem(const ADItem* item, const ADUpdateContext* u);
OMStatus ParetoViewUpdate(const ADItem* item, const ADUpdateContext* u);
OMStatus MapParetoVarSpecs(OMMessage* m);

}  // namespace qc

#endif
