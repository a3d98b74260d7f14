/*
** Factor scores: for every row of the analysis's access method, each
** retained factor's score from the score coefficients of the solution the
** settings name, on the variables standardised by their own mean and
** standard deviation over the included rows of their data set.
**
** An excluded row, a row that misses a value, and every row of a variable
** without a positive standard deviation get the missing value, so that a
** score column keeps its rows in step with the data set. The scores are
** not made at all for a split analysis or one that reads compacts.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "busy_signals.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"

namespace factor {

OMStatus ComputeFactorScores(Handle rep) {
  const AnalysisRep r = *RepOf(rep);
  Handle record = r.lentResults;
  if (record == nullptr || r.parameters == nullptr) return 0;
  if (CountUsage(r.usage, kRoleSplitBy) > 0) return 0;
  const SInt16 p = RecordOf(record)->variableCount;
  for (SInt16 n = 1; n <= p; ++n) {
    const SInt16 index = FindNthUsageIndex(kRoleAnalysis, n, r.usage);
    VarUsageEntry e{};
    if (index > 0 && GetUsageEntry(r.usage, index, &e) && ItsACompact(e.variable)) return 0;
  }
  SetAnalysisNote(kNoteList, kNoteScores);
  const SInt32 kind = SettingsOf(r.parameters)->scoreKind;
  MatrixHandle b = nullptr;
  if (kind == kUnrotatedScores || kind == kObliqueScores) b = RecordOf(record)->scoreCoefficients;
  else if (kind == kOrthogonalScores) b = RecordOf(record)->orthogonalScoreCoefficients;
  if (b == nullptr) return 0;

  const SInt16 k = RecordOf(record)->factorsRetained;
  AccessMethod am = r.accessMethod;
  const SInt32 rows = ReturnAccessObsCount(am);
  /* Three doubles a variable: mean, standard deviation, current value. */
  DoubleBlock work(Size(p) * 3);
  if (!work.ok()) return kAnalysisNoMemory;
  for (Size i = 0; i < Size(p) * 3; ++i) work[i] = 0.0;
  Handle scores = NiceNewHandle(Size(k) * Size(rows > 0 ? rows : 0) * Size(sizeof(double)));
  if (scores == nullptr) return kAnalysisNoMemory;

  const SInt16 first = ReturnVarAccessIndex(am, kRoleAnalysis, 1);
  bool usable = true;
  for (SInt16 i = 0; i < p; ++i) {
    Handle stats = GetVariablesUnivariates(ReturnAccessVarID(am, SInt16(first + i)));
    if (stats != nullptr && GetHandleSize(stats) >= Size(sizeof(UnivariateStats))) {
      UnivariateStats u;
      std::memcpy(&u, *stats, sizeof u);
      work[Size(i) * 3] = u.included.mean;
      work[Size(i) * 3 + 1] = u.included.standardDeviation;
    }
    /* Dividing by a deviation that is not positive makes no score. */
    const double sd = work[Size(i) * 3 + 1];
    if (!(sd > 0.0) || IsMissingExtended(sd) || IsMissingExtended(work[Size(i) * 3])) usable = false;
    if (StopComputation()) {
      DisposeHandle(scores);
      return kAnalysisStopped;
    }
  }

  const double missing = ReturnMissingExtended();
  /* The coefficients of each factor and variable, read once. */
  std::vector<double> coefficients(size_t(k) * size_t(p)), block(size_t(kBlockRows) * size_t(p));
  std::vector<SInt16> indexes(static_cast<size_t>(p));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  for (SInt16 j = 1; j <= k; ++j)
    for (SInt16 i = 1; i <= p; ++i)
      coefficients[size_t(j - 1) * size_t(p) + size_t(i - 1)] = MatRef(b, UInt32(j), UInt32(i));
  for (SInt16 i = 0; i < p; ++i) indexes[size_t(i)] = SInt16(first + i);
  /* The rows in blocks, each row's scores as the cursor's walk would make
     them: its place kept whether it is scored or not. */
  SInt32 row = 0, got = 0;
  bool stopped = false;
  Boolean firstBlock = true;
  do {
    const SInt32 want = std::min(kBlockRows, rows - row);
    got = want > 0 ? AccessReadContinuousRows(am, firstBlock, want, p, indexes.data(), block.data(), flags.data()) : 0;
    firstBlock = false;
    double* out = reinterpret_cast<double*>(*scores);
    for (SInt32 r = 0; r < got; ++r, ++row) {
      if (usable && (flags[size_t(r)] & (kAccessRowExcluded | kAccessRowMissing)) == 0) {
        const double* x = &block[size_t(r) * size_t(p)];
        for (SInt16 j = 0; j < k; ++j) {
          const double* c = &coefficients[size_t(j) * size_t(p)];
          double score = 0.0;
          for (SInt16 i = 0; i < p; ++i) {
            const Size at = Size(i) * 3;
            score += (x[i] - work[at]) * c[i] / work[at + 1];
          }
          out[Size(j) * Size(rows) + Size(row)] = score;
        }
      } else {
        for (SInt16 j = 0; j < k; ++j) out[Size(j) * Size(rows) + Size(row)] = missing;
      }
    }
    stopped = StopComputation();
  } while (got == kBlockRows && !stopped);
  /* Rows the walk did not reach (it ended early) are missing too. */
  for (SInt32 rest = row; rest < rows; ++rest)
    for (SInt16 j = 1; j <= k; ++j) reinterpret_cast<double*>(*scores)[Size(j - 1) * Size(rows) + Size(rest)] = missing;
  RecordOf(record)->scores = scores;
  return stopped ? kAnalysisStopped : 0;
}

}  // namespace factor
