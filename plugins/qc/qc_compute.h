/*
** The computations behind the control charts: the constants of control
** charting, the special-cause tests, the tabular cusum, the capability
** indices, and the compute entries of the four chart families that the
** result classes call on their compute message.
**
** A compute entry takes the analysis's AnalysisRep handle, through which
** it reaches the settings (the parameters handle), the access method, the
** display request counts and the result's record (lent in `lentResults`
** for the time of the call), and the result's ComputedParts block. It
** creates the record when none is lent and leaves it in `lentResults`; on
** failure of the gathering it disposes of the record, leaves `lentResults`
** nil and answers the status. Statuses, never exceptions, leave here.
*/
#ifndef NB_PLUGINS_QC_QC_COMPUTE_H
#define NB_PLUGINS_QC_QC_COMPUTE_H

#include "analysis.h"
#include "data_access.h"
#include "om.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/qc/qc_result_records.h"
#include "plugins/qc/qc_settings.h"

namespace qc {

inline double Missing() { return ReturnMissingDouble(); }
/* A block of n doubles (at least one), cleared; nil when memory is short. */
inline Handle NewDoubles(SInt32 n) { return NiceNewHandleClear(Size(n > 0 ? n : 1) * Size(sizeof(double))); }
inline bool Below(double a, double b) { return DoublesLessThan(a, b) != 0; }

/* Statuses of a chart's computation, and the stop poll's period in rows. */
constexpr SInt16 kTooFewRows = 404;
constexpr SInt16 kNotInitialised = 406;
constexpr SInt32 kRowsPerStopPoll = 1024;
/* Counts a row read and, every kRowsPerStopPoll rows, asks whether the
   user stopped the computation. */
bool StopAskedAfterRow(SInt32* poll);

/* ---- Constants ---- */

enum ChartConstantKind : SInt16 {
  kConstantD2 = 2,
  kConstantD3 = 3,
  kConstantC4 = 4,
  kConstantSDOfSD = 5, /* sqrt(1 - c4^2) */
};

/* Resources of the companion file that hold the tables. */
constexpr ResType kConstantTableType = 'QRCT';
constexpr ResType kPercentagePointType = 'QRPT';
constexpr SInt16 kD2Table = 17014;
constexpr SInt16 kD3SquaredTable = 17015;
constexpr SInt16 kPointsSmallTable = 17016;  /* n 2 to 20 */
constexpr SInt16 kPointsMiddleTable = 17017; /* n 21 to 40 */
constexpr SInt16 kPointsLargeTable = 17018;  /* n 41 to 100 */

/* Missing unless the kind is 2 to 5 and n at least 2 (at most 100 for the
   tabled d2 and d3). */
double ChartConstant(SInt16 kind, SInt32 n);
/* The w with P(R/sigma <= w) = p for n normal values, p = alpha/2 below
   and 1 - alpha/2 above; missing outside n 2..100 or without the table. */
double RangePercentagePoint(SInt32 n, double alpha, Boolean upper);
/* sqrt(chi-square quantile(p, n-1) / (n-1)) with the same p; missing
   below n 2. */
double SDPercentagePoint(SInt32 n, double alpha, Boolean upper);

/* Quantiles to full double accuracy: the standard normal (lower tail p)
   and the chi-square with df degrees of freedom; missing outside (0, 1). */
double NormalQuantile(double p);
double ChiSquareQuantile(double p, SInt32 df);

/* ---- Special-cause tests ----
   The flags of one chart's points: bit 0x80 >> (t - 1) set where test t
   fires. `present` marks the points that have a value (nil: all have);
   the tests look at the sequence of present points only, so a missing
   point is never flagged and neither ends nor continues a run, trend,
   alternation or window. Only tests 1 to `lastTest` are evaluated. The
   flags are made in *flags (nil when nothing fired); the answer is 0 when
   a point fired, 514 when none did, 511 without memory. */
SInt16 RunSpecialCauseTests(const double* plotted, const UInt8* present, SInt32 count, double centre,
                            double sigmaUnit, const SpecialCauseTests& tests, int lastTest, Handle* flags);

/* The family routines; they write the chart's flags and answer its test
   status (510 when the chart does not allow the tests). */
SInt16 RunAttributeTests(Handle rep, ChartFamily family, SInt16 chart);
SInt16 RunIndividualsTests(Handle rep);
SInt16 RunSubgroupTests(Handle rep);

/* ---- Cusum ---- */

/* Fill the record's cusum array and answer 0 (a point signals), 514 (none
   does) or 402 (no memory, no array). */
SInt16 ComputeCusum(IndividualsResults& r, const CusumSettings& s);
SInt16 ComputeCusum(SubgroupResults& r, const CusumSettings& s);

/* ---- Capability ---- */

/* Values outside the tolerance limits (USL, LSL), counted over the rows. */
struct SpecCounts {
  SInt32 above;
  SInt32 below;
};

/* The indices of sigma s, mean m, overall SD sd and n values, and the
   percentages from the counts; 517 (nothing changed) when an enabled
   limit or target has no value, else 0. */
SInt16 CapabilityFromCounts(const CapabilitySettings& s, double sigma, double mean, double sd, SInt32 n,
                            const SpecCounts& counts, CapabilityIndices& out);
/* The same, counting the values through the access method: every
   included row with a value of the variable at `valueIndex` and, when
   `levelIndex` is not 0, a level of that variable. 401 when stopped. */
SInt16 ComputeCapability(AccessMethod am, SInt16 valueIndex, SInt16 levelIndex, const CapabilitySettings& s,
                         double sigma, double mean, double sd, SInt32 n, CapabilityIndices& out);

/* ---- Compute entries ---- */

OMStatus ComputeIndividuals(Handle rep, Handle computedParts);
OMStatus ComputeSubgroups(Handle rep, Handle computedParts);
/* c/u or p/np. */
OMStatus ComputeAttributeChart(Handle rep, Handle computedParts, ChartFamily family);

/* The same entries in the form of the shared result skeleton's compute
   hook: the skeleton's fresh zeroed record is dropped, so that the entry
   gathers into its own, and a failure leaves through FailComputation. */
void ComputeCUChart(nbplugin::ComputeContext& context);
void ComputePNPChart(nbplugin::ComputeContext& context);
void ComputeIndividualsChart(nbplugin::ComputeContext& context);
void ComputeSubgroupChart(nbplugin::ComputeContext& context);
/* What the four share: runs `compute` on the context's rep and private
   block with the context's record lent. */
void RunSkeletonCompute(nbplugin::ComputeContext& context, OMStatus (*compute)(Handle rep, Handle parts),
                        void (*dispose)(Handle*));

/* The value of a line variable at a row, as a double; missing when it
   cannot be read. */
double ReadLineVariableValue(ObjectID variable, SInt32 row);

/* ---- Shared by the computation files ---- */

/* The representation behind the handle, or nil when it holds none. */
AnalysisRep* ComputeRepOf(Handle rep);
/* Whether a display type from first to last has a positive request count. */
bool AnyDisplayRequested(const AnalysisRep& r, SInt16 first, SInt16 last);
void MarkComputedPart(Handle parts, Size byte);
void ClearComputedParts(Handle parts);

/* A variable that supplies one value per point (a centre or limit line),
   prepared for reading while this lives. */
class LineVariable {
 public:
  explicit LineVariable(ObjectID v);
  ~LineVariable();
  LineVariable(const LineVariable&) = delete;
  LineVariable& operator=(const LineVariable&) = delete;
  bool Usable() const { return prepared_; }
  /* The value at row (from 1); missing when it cannot be read. */
  double At(SInt32 row) const;

 private:
  ObjectID variable_;
  bool prepared_;
};

/* String lists of the progress notes. */
constexpr SInt16 kIndividualsNotes = 17201;
constexpr SInt16 kSubgroupNotes = 17101;
constexpr SInt16 kCUNotes = 17401;
constexpr SInt16 kPNPNotes = 17301;
constexpr SInt16 kNoteAllocatingRecord = 3; /* item of the program's list 7701 */

/* Usage roles of the charts' variables. */
constexpr SInt16 kChartRoleValue = 1;
constexpr SInt16 kChartRoleGroup = 2;
constexpr SInt16 kChartRoleSize = 11;

}  // namespace qc

#endif  // NB_PLUGINS_QC_QC_COMPUTE_H
