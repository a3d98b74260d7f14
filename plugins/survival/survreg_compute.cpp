/*
** The survival regression computation of one subset cell: the record, one
** pass over the access method's rows into the row records, the stratum
** counts and the design, the fit of the first model, the stepwise pass,
** the post-fit outputs, and the finishing routine that decides what of the
** record survives. A record kept from an earlier computation is not fitted
** again: only the post-fit outputs are made.
**
** The arithmetic is survreg_core's; this file moves the record's handles
** to and from its plain arrays and polls for a stop.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "foundation/missing_values.h"
#include "matrix.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_reg_post.h"
#include "plugins/survival/survival_reg_result.h"

namespace survival {

namespace {

using namespace nbplugin;

// Index of the entry in the kRMNotesList notes that is shown while the model is fitted and again
// when the computation ends.
enum : SInt16 { kNoteFitting = 1 };

// Points into the private data block, or is null when that handle is absent or shorter than
// kRMOutputFlagCount bytes. A handle's block can move when memory is allocated, so fetch the
// pointer afresh for each use instead of keeping it.
UInt8* Flags(ComputeContext& c) {
  return c.privateData != nullptr && GetHandleSize(c.privateData) >= kRMOutputFlagCount
             ? reinterpret_cast<UInt8*>(*c.privateData)
             : nullptr;
}

// Marks one output as made, and does nothing when Flags gives null. The flag is used directly as
// an index, so it must be below kRMOutputFlagCount.
void SetFlag(ComputeContext& c, int flag) {
  if (UInt8* f = Flags(c)) f[flag] = 1;
}

// Adapts StopComputation to the callback type RunStepwiseSelection expects; the context argument
// is not used.
bool StopAsked(void*) { return StopComputation() != 0; }

/* Copies a vector into a new handle; nil for an empty one. */
template <class T>
Handle HandleOf(ComputeContext& c, const std::vector<T>& v) {
  // An empty vector is not a failure: the record's field stays nil, which KeptRecordSuffices reads
  // as an output that is not there.
  if (v.empty()) return nullptr;
  Handle h = NiceNewHandle(Size(v.size() * sizeof(T)));
  // The code relies on FailComputation not returning; otherwise the copy below would write through
  // a null handle. The same holds wherever a failed allocation is reported in this way.
  if (h == nullptr) FailComputation(c, kAnalysisNoMemory);
  std::memcpy(*h, v.data(), v.size() * sizeof(T));
  return h;
}

/* The end of every computation: what survives of the record. A fit that
   reached its iteration limit keeps the record, marked not converged and
   without the first step's term table and the design; any other failure
   leaves no record. */
void FinishRegressionComputation(ComputeContext& c, OMStatus status) {
  // Only success and the iteration limit get past this line, so the code below can count on a
  // record that holds its steps or is at least complete enough to show.
  if (status != 0 && status != kRMIterationLimit) FailComputation(c, status);
  Handle record = c.results;
  if (status == kRMIterationLimit) {
    // Each output is flagged although PostFit has not run. KeptRecordSuffices likewise accepts a
    // record marked notConverged at once, so the same unconverged fit is not repeated.
    if (UInt8* f = Flags(c)) std::memset(f, 1, kRMOutputFlagCount);
    RMRecordOf(record)->notConverged = 1;
    // Only the term table goes; the first step's history, covariance and correlation stay in the
    // record.
    if (RMRecordOf(record)->steps != nullptr) DisposePackedHandle(&RMStepsOf(record)[0].termTable);
    DisposePackedHandle(&RMRecordOf(record)->design);
  } else if (!GetSurvPrefKeepData(kRMSurvCode)) {
    // After a converged fit the design is kept only if the preference asks for it. A kept record
    // also passes here, so turning the preference off drops a design stored earlier.
    DisposePackedHandle(&RMRecordOf(record)->design);
  }
  SetAnalysisNote(kRMNotesList, kNoteFitting);
}

// One model term as read from the access method. The level count decides through ColumnsOf how
// many design columns the term takes, and the position in the vector is the term's number
// elsewhere.
struct TermInput {
  SInt16 index;   /* access index */
  SInt16 levels;  /* 1 continuous, k nominal */
  ObjectID variable;
};

/* The terms, forced ones first, each in usage order. */
std::vector<TermInput> Terms(ComputeContext& c, SInt16* forced) {
  AccessMethod am = RepOf(c.rep)->accessMethod;
  std::vector<TermInput> terms;
  *forced = 0;
  // Forced terms must come first: ComputeSurvRegression splits the list by comparing a term's
  // position with the forced count.
  for (SInt16 role : {kRoleForced, kRoleCandidate}) {
    const SInt16 n = ReturnAccessUsageCount(am, role);
    for (SInt16 k = 1; k <= n; ++k) {
      const SInt16 index = ReturnVarAccessIndex(am, role, k);
      if (index <= 0) continue;
      TermInput t{index, 1, ReturnAccessVarID(am, index)};
      if (GetVarAppearanceFromAccess(am, index) == 1) {
        t.levels = ReturnNumLevels(am, index, 1);
        // A nominal term gets one column fewer than it has levels, so a single level would leave
        // it nothing to estimate.
        if (t.levels < 2) FailComputation(c, kRMOneLevelTerm);
      }
      terms.push_back(t);
      // Counted only after the index check, so the forced count matches the terms actually in the
      // vector.
      if (role == kRoleForced) ++*forced;
    }
  }
  return terms;
}

// A nominal term with k levels takes k - 1 indicator columns, the last level being the all-zero
// reference; a continuous term takes one. Four levels give 3 columns. BuildSurvRegRows derives its
// column count by the same rule, and the two must agree.
SInt16 ColumnsOf(SInt16 levels) { return levels > 1 ? SInt16(levels - 1) : SInt16(1); }

/* The fit's options from the model record; start values are matched to
   design columns by variable and level. */
SurvRegFitOptions FitOptions(const SurvRegSettings& s, const std::vector<TermInput>& terms, int q) {
  SurvRegFitOptions o;
  o.leadMode[0] = s.leadMode[0], o.leadMode[1] = s.leadMode[1];
  o.leadValue[0] = s.leadValue[0], o.leadValue[1] = s.leadValue[1];
  o.startKind = s.startKind;
  o.convergence = s.convergence;
  o.maxIterations = s.maxIterations;
  o.singularity = s.singularity;
  if (s.startKind == 2) {
    // Columns that no entry matches start at 0.
    o.startValues.assign(size_t(q), 0.0);
    // The count is limited by what the handle really holds, so a startCount larger than the block
    // cannot read past its end.
    const SInt32 n = s.startValues == nullptr
                         ? 0
                         : SInt32(std::min<Size>(s.startCount, GetHandleSize(s.startValues) / Size(kStartValueBytes)));
    for (SInt32 i = 0; i < n; ++i) {
      StartValueEntry e{};
      // Entries are packed: a 4-byte variable, a 2-byte level and an 8-byte value at offset 6. The
      // fields are copied one by one because StartValueEntry need not have that layout and the
      // value is not aligned.
      std::memcpy(&e.variable, *s.startValues + i * kStartValueBytes, 4);
      std::memcpy(&e.level, *s.startValues + i * kStartValueBytes + 4, 2);
      std::memcpy(&e.value, *s.startValues + i * kStartValueBytes + 6, 8);
      // The first design column of the term being looked at. With a continuous term followed by a
      // 3-level one, an entry for level 2 of the second lands in column 1 + 1 = 2.
      int column = 0;
      for (const TermInput& t : terms) {
        const SInt16 c = ColumnsOf(t.levels);
        if (t.variable == e.variable) {
          const int at = t.levels > 1 ? e.level - 1 : 0;
          // A nominal entry must name a level from 1 to k - 1, since the last level has no column;
          // a continuous entry must carry level 0. Other entries are ignored.
          if ((t.levels > 1 ? e.level >= 1 && e.level <= c : e.level == 0) && column + at < q)
            o.startValues[size_t(column + at)] = e.value;
          break;
        }
        column += c;
      }
    }
  }
  return o;
}

/* The row pass over the access method. */
void ReadSurvRegRows(ComputeContext& c, const SurvRegSettings& s, const std::vector<TermInput>& terms, SInt16 G,
                     SurvRegData* data, std::vector<SurvRegRowCounts>* counts, double* meanLog) {
  SetAnalysisNote(kSurvNotesList, kNoteReadingRows);
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 ti = ReturnVarAccessIndex(am, kRoleTime, 1);
  const SInt16 ci = ReturnVarAccessIndex(am, kRoleCensor, 1);
  const SInt16 si = ReturnVarAccessIndex(am, kRoleStratum, 1);
  if (ti <= 0) FailComputation(c, kNoTimeNoCensor);
  CensorLevelSets sets;
  if (ci > 0) {
    const OMStatus status = GetCensorLevelSets(ReturnAccessVarID(am, ci), &sets);
    // Undecided levels do not end the computation. They are noted in the header, and rows with a
    // level in neither set are dropped later.
    if (status == kCensorSomeUndecided) RMRecordOf(c.results)->header.censorUndecided = 1;
    else if (status != kOMDone) FailComputation(c, status);
  }
  std::vector<SurvRegRowInput> rows;
  rows.reserve(size_t(std::max<SInt32>(ReturnAccessObsCount(am), 1)));
  SInt32 position = 0;
  bool missingStratum = false;
  for (Boolean more = AccessFirstRow(am); more; more = AccessNextRow(am)) {
    // Counted before the exclusion test, so the position stored with a row is its place among the
    // visited rows, excluded ones included.
    ++position;
    if (position % kStopPollRows == 0 && StopComputation()) FailComputation(c, kAnalysisStopped);
    if (IsCurrentRowExcluded(am)) continue;
    SurvRegRowInput in;
    in.position = position;
    // The stratum is read first because a row without one can be counted only in the overall
    // entry, whatever else it lacks.
    if (si > 0) {
      SInt16 g = 0;
      if (!GetNominalLevel(am, si, &g) || g < 1 || g > G) {
        in.stratumMissing = true;
        missingStratum = true;
        rows.push_back(std::move(in));
        continue;
      }
      in.stratum = g;
    }
    if (IsAnyOfRowMissing(am) || !GetContinuousValue(am, ti, &in.time) || std::isnan(in.time)) {
      in.anyMissing = true;
      rows.push_back(std::move(in));
      continue;
    }
    // Without a censor variable each row keeps this state and counts as a failure.
    in.censorState = 1;
    if (ci > 0) {
      SInt16 level = 0;
      if (!GetNominalLevel(am, ci, &level)) {
        in.anyMissing = true;
        rows.push_back(std::move(in));
        continue;
      }
      // Levels are 1-based and the sets 0-based. A level below 1 would wrap to a huge index here,
      // which is why both tests below check the level first.
      const size_t L = size_t(level - 1);
      const bool inCensored = level >= 1 && L < sets.censored.size() && sets.censored[L];
      const bool inFailed = level >= 1 && L < sets.failed.size() && sets.failed[L];
      // A level in both sets or in neither gives -1, which BuildSurvRegRows counts as dropped; a
      // level only in the censored set gives 0, and one only in the failed set gives 1.
      in.censorState = inCensored == inFailed ? -1 : inCensored ? 0 : 1;
    }
    in.values.resize(terms.size());
    for (size_t t = 0; t < terms.size(); ++t) {
      if (terms[t].levels > 1) {
        SInt16 level = 0;
        if (!GetNominalLevel(am, terms[t].index, &level) || level < 1 || level > terms[t].levels) {
          in.anyMissing = true;
          // One missing term is enough to lose the row, so the rest are not read; the row is still
          // added so that it is counted as missing in its stratum.
          break;
        }
        in.values[t] = level;
      } else {
        in.values[t] = ReturnContinuousValue(am, terms[t].index);
        if (!std::isfinite(in.values[t])) in.anyMissing = true;
      }
    }
    rows.push_back(std::move(in));
  }
  // The loop polls only once in kStopPollRows rows, so a stop asked for after the last poll is
  // caught here, before the rows are built and sorted.
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
  std::vector<int16_t> levels;
  for (const TermInput& t : terms) levels.push_back(t.levels);
  // The log-time setting is ignored for proportional hazards, which works on the times themselves.
  const int16_t status = BuildSurvRegRows(s.model, s.logTime != 0 && s.model != kPropHazards, G, levels, rows, data,
                                          counts, meanLog);
  SurvRegResultRecord* r = RMRecordOf(c.results);
  r->rowsVisited = position;
  r->header.missingGroup = missingStratum ? 1 : 0;
  if (status != 0) FailComputation(c, status);
}

/* Moves the rows, counts and design into the record. */
void StoreRows(ComputeContext& c, const SurvRegData& data, const std::vector<SurvRegRowCounts>& counts, SInt16 G) {
  const SInt32 n = data.Count();
  Handle rows = NiceNewHandle(Size(n) * Size(sizeof(SurvivalRowRecord)));
  if (rows == nullptr) FailComputation(c, kAnalysisNoMemory);
  SurvivalRowRecord* out = reinterpret_cast<SurvivalRowRecord*>(*rows);
  // The data are already sorted, so the records follow the fit's order (stratum, time, failures
  // before censored) and carry the original row position along.
  for (SInt32 i = 0; i < n; ++i)
    out[i] = SurvivalRowRecord{data.row.empty() ? i + 1 : data.row[size_t(i)], data.time[size_t(i)],
                               data.censored[size_t(i)], 0};
  RMRecordOf(c.results)->header.rows = rows;
  RMRecordOf(c.results)->header.tiedFailures = data.ties ? 1 : 0;
  const int q = data.q;
  if (q > 0) {
    // The block holds n + 1 rows of q doubles: the column means first, then the design. With n = 3
    // and q = 2 that is 8 doubles, 0 and 1 being means. It is cleared because the means are summed
    // in place. ShiftDesignByMeans reads them from there.
    Handle design = NiceNewHandleClear(Size(n + 1) * Size(q) * 8);
    if (design == nullptr) FailComputation(c, kAnalysisNoMemory);
    double* d = reinterpret_cast<double*>(*design);
    for (SInt32 i = 0; i < n; ++i)
      for (int j = 0; j < q; ++j) d[j] += data.design[size_t(i) * q + j];
    // n is at least 1, because BuildSurvRegRows reports an error when no row is usable.
    for (int j = 0; j < q; ++j) d[j] /= n;
    std::memcpy(d + q, data.design.data(), data.design.size() * 8);
    RMRecordOf(c.results)->design = design;
  }
  // Looked up only after the allocations above, since they may move the record's block.
  SurvGroupCounts* strata = RMStrataOf(c.results);
  const SInt32 records = RMStratumRecords(G);
  bool without = false;
  for (SInt32 g = 0; g < records && size_t(g) < counts.size(); ++g) {
    const SurvRegRowCounts& k = counts[size_t(g)];
    strata[g] = SurvGroupCounts{k.usable, k.failures, k.censored, k.percentCensored, k.missing, k.dropped};
    // With several strata, entry 0 is the total and is passed over: a stratum without failures
    // would not show in it.
    if ((records == 1 || g > 0) && k.failures == 0) without = true;
  }
  RMRecordOf(c.results)->header.groupWithoutFailure = without ? 1 : 0;
}

/* The correlation of the estimates, from their covariance by the
   framework's conversion; a parameter without variance correlates as
   missing. */
Handle CorrelationOf(ComputeContext& c, const std::vector<double>& covariance, int k) {
  // Nothing to correlate, or a covariance that does not match k, gives nil and not an error.
  if (k <= 0 || covariance.size() != size_t(k) * size_t(k)) return nullptr;
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(k), UInt32(k));
  Handle deviations = m == nullptr ? nullptr : NiceNewHandle(Size(k) * 8);
  // The matrix and the deviations belong to no record yet, so they have to be released here before
  // the computation is failed.
  auto fail = [&](OMStatus status) {
    if (m != nullptr) KillMatrix(&m);
    if (deviations != nullptr) DisposeHandle(deviations);
    FailComputation(c, status);
  };
  // One test covers both allocations, because deviations is left nil when the matrix could not be
  // made.
  if (deviations == nullptr) fail(kAnalysisNoMemory);
  for (int i = 0; i < k; ++i) {
    reinterpret_cast<double*>(*deviations)[i] = std::sqrt(covariance[size_t(i) * k + i]);
    // Only the lower triangle is written, as the matrix is declared symmetric. GetElement counts
    // from 1.
    for (int j = 0; j <= i; ++j)
      *reinterpret_cast<double*>(GetElement(m, UInt32(i + 1), UInt32(j + 1))) = covariance[size_t(i) * k + j];
  }
  const OSErr converted = ConvertCovToCor(m, SInt16(k), deviations, 0);
  if (converted == kSupportStopped) fail(kAnalysisStopped);
  // A zero variance is tolerated; the entries it leaves undefined are turned into missing values
  // below.
  if (converted != noErr && converted != kSupportZeroVariance) fail(kAnalysisNoMemory);
  Handle out = NiceNewHandle(Size(k) * Size(k) * 8);
  if (out == nullptr) fail(kAnalysisNoMemory);
  double* r = reinterpret_cast<double*>(*out);
  // The result is a full k × k array, so each value is written to both halves.
  for (int i = 0; i < k; ++i)
    for (int j = 0; j <= i; ++j) {
      double v = *reinterpret_cast<const double*>(GetElement(m, UInt32(i + 1), UInt32(j + 1)));
      if (!std::isfinite(v) || IsMissingExtended(v)) v = ReturnMissingExtended();
      r[size_t(i) * k + j] = r[size_t(j) * k + i] = v;
    }
  KillMatrix(&m);
  DisposeHandle(deviations);
  return out;
}

/* Step k of the record from a fitted step; each handle goes into the
   record as soon as it is made, so a failure frees it with the record. */
void StoreStep(ComputeContext& c, SInt32 k, const SurvRegStep& s) {
  SurvRegModel m{};
  m.params = SInt16(s.k);
  m.rows = SInt16(s.rows.size());
  m.iterations = s.iterations;
  m.entered = s.entered;
  m.removed = s.removed;
  for (const SurvRegTerm& t : s.terms) ++(t.status != 0 ? m.termsIn : m.termsOut);
  m.status = s.status;
  m.logLik = s.logLik;
  m.wald = ChiSquareTest{UInt32(s.wald.df), s.wald.chiSquare, s.wald.p};
  m.score = ChiSquareTest{UInt32(s.score.df), s.score.chiSquare, s.score.p};
  m.lr = ChiSquareTest{UInt32(s.lr.df), s.lr.chiSquare, s.lr.p};
  // The plain numbers are stored first, with the four handles still nil, so the entry can be
  // disposed of at any point from here on.
  RMStepsOf(c.results)[k] = m;
  std::vector<SurvRegTermRecord> table;
  for (const SurvRegTermRow& r : s.rows)
    table.push_back(SurvRegTermRecord{UInt32(r.kind), UInt32(r.status), UInt32(r.test.df), r.test.chiSquare, r.test.p,
                                      r.estimate, r.se});
  std::vector<double> history;
  // The history is flattened row after row. Its rows are equally long: the leading parameters, the
  // columns in the model and the log-likelihood. Two leading parameters and one covariate give 4
  // doubles a row.
  for (const std::vector<double>& row : s.history) history.insert(history.end(), row.begin(), row.end());
  // Each handle is made in a local first and the step looked up again afterwards, because the
  // allocation can move the step array.
  Handle h = HandleOf(c, table);
  RMStepsOf(c.results)[k].termTable = h;
  h = HandleOf(c, history);
  RMStepsOf(c.results)[k].history = h;
  h = HandleOf(c, s.covariance);
  RMStepsOf(c.results)[k].covariance = h;
  h = CorrelationOf(c, s.covariance, s.k);
  RMStepsOf(c.results)[k].correlation = h;
}

/* The steps into the record's step array (which holds none yet). */
void StoreSteps(ComputeContext& c, const std::vector<SurvRegStep>& steps) {
  // Cleared so that steps not yet stored have nil handles; DisposeSurvRegResult walks the whole
  // array, even after a failure halfway.
  Handle h = NiceNewHandleClear(Size(steps.size()) * Size(sizeof(SurvRegModel)));
  if (h == nullptr) FailComputation(c, kAnalysisNoMemory);
  RMRecordOf(c.results)->steps = h;
  RMRecordOf(c.results)->lastStep = SInt32(steps.size()) - 1;
  for (size_t k = 0; k < steps.size(); ++k) StoreStep(c, SInt32(k), steps[k]);
}

/* The record: the strata, the terms with their level counts, the
   parameter and term-table row counts. */
std::vector<TermInput> NewSurvRegResult(ComputeContext& c, const SurvRegSettings& s, SInt16* strata) {
  AccessMethod am = RepOf(c.rep)->accessMethod;
  const SInt16 si = ReturnVarAccessIndex(am, kRoleStratum, 1);
  SInt16 G = 1;
  if (si > 0) {
    // Without a stratum variable G stays 1. A stratum variable with a single level is refused, not
    // treated as unstratified.
    G = ReturnNumLevels(am, si, 1);
    if (G == 1) FailComputation(c, kOneStratumLevel);
    if (G <= 0) FailComputation(c, kAnalysisTooFewRows);
  }
  *strata = G;
  SetHandleSize(c.results, RMRecordSize(G));
  if (MemError() != noErr) FailComputation(c, kAnalysisNoMemory);
  // This also wipes the handles in the header, so whatever an earlier computation left must be
  // disposed of before the call.
  std::memset(*c.results, 0, size_t(RMRecordSize(G)));
  SInt16 forced = 0;
  std::vector<TermInput> terms = Terms(c, &forced);
  {
    SurvRegResultRecord* r = RMRecordOf(c.results);
    r->G = G;
    // Stays in place unless RunStepwiseSelection is run and its status replaces it.
    r->stepwiseStatus = kAnalysisNoResults;
    r->T = SInt16(terms.size());
    r->forcedTerms = forced;
    r->L0 = SInt16(LeadingCount(s.model));
    // P counts parameters and R the term-table rows with each term in the model. Two leading
    // parameters, a continuous term and a 4-level term give P = 2 + 1 + 3 = 6 and R = 2 + 1 + 4 =
    // 7, the extra row being the heading of the 4-level term.
    r->P = r->R = r->L0;
  }
  std::vector<int16_t> levels;
  bool nominal = false;
  for (const TermInput& t : terms) {
    RMRecordOf(c.results)->P += ColumnsOf(t.levels);
    RMRecordOf(c.results)->R += t.levels >= 3 ? t.levels : 1;
    levels.push_back(t.levels);
    nominal = nominal || t.levels > 1;
  }
  // The counts are kept only if some term is nominal; continuous terms then appear in them as 1.
  if (nominal) RMRecordOf(c.results)->levelCounts = HandleOf(c, levels);
  return terms;
}

/* Subtracts the design's column means from every row (or adds them
   back): the proportional hazards model is fitted on the centred design. */
void ShiftDesignByMeans(ComputeContext& c, SurvRegData* data, bool subtract) {
  // The means come from the first row of the stored design, so StoreRows must have run.
  if (data->q == 0 || RMRecordOf(c.results)->design == nullptr) return;
  const double* means = reinterpret_cast<const double*>(*RMRecordOf(c.results)->design);
  const size_t q = size_t(data->q);
  // Copied so that the loop holds no pointer into the handle's block while StopComputation runs.
  const std::vector<double> m(means, means + q);
  for (size_t i = 0; i < data->design.size(); ++i) {
    if (i % (q * kStopPollRows) == 0 && StopComputation()) FailComputation(c, kAnalysisStopped);
    data->design[i] += subtract ? -m[i % q] : m[i % q];
  }
}

bool DisplayRequested(ComputeContext& c, SInt16 type) { return DisplayIsRequested(&RepOf(c.rep)->requests, type) != 0; }

// Asked by both KeptRecordSuffices and PostFit, so the test of a kept record and the making of the
// outputs work from the same mask.
uint32_t CaseOutputsWanted(ComputeContext& c, const SurvRegSettings& s, bool hasCovariates) {
  return CaseOutputsAsked(s.model, hasCovariates, s.common.savedMask, DisplayRequested(c, 13), DisplayRequested(c, 14));
}

bool ProductLimitWanted(const SurvRegSettings& s) { return s.plotProductLimit != 0 || s.tableProductLimit != 0; }
bool PlotWanted(ComputeContext& c, const SurvRegSettings& s) { return s.model != kPropHazards && DisplayRequested(c, 15); }
bool TestsWanted(const SurvRegSettings& s) {
  return (s.testKinds & 7) != 0 && s.testSetCount > 0 && s.testSetSizes != nullptr && s.testSetVars != nullptr;
}

/* Whether a kept record already holds every post-fit output the settings
   and the requests want now. */
bool KeptRecordSuffices(ComputeContext& c, const SurvRegSettings& s) {
  // A copy, so the calls below cannot leave a stale pointer into the record.
  const SurvRegResultRecord r = *RMRecordOf(c.results);
  if (r.notConverged) return true;
  if (r.baseline == nullptr) return false;
  if (ProductLimitWanted(s) && r.productLimit == nullptr) return false;
  if (PlotWanted(c, s) && r.probabilityPlot == nullptr) return false;
  // Effect tests are made only without stepwise selection, so their absence from a stepwise record
  // does not call for a new fit.
  if (TestsWanted(s) && s.stepMethod == 0 && r.effectTests == nullptr) return false;
  const uint32_t asked = CaseOutputsWanted(c, s, r.P > r.L0);
  // True when no wanted column is lacking. With asked 0110 and 0010 held, 0100 remains and the
  // model is fitted again.
  return (asked & ~r.header.columnSet) == 0 && (asked == 0 || r.header.values != nullptr);
}

/* A post-fit routine's status: only a stop ends the computation. */
bool Made(ComputeContext& c, int16_t status) {
  // Any other failure just leaves that output nil and unflagged, and the remaining outputs are
  // still made.
  if (status == kAnalysisStopped) FailComputation(c, kAnalysisStopped);
  return status == 0;
}

/* The test sets as 0-based term numbers; a member that is no term of the
   model is left out. */
SurvRegTestSets TestSetsOf(const SurvRegSettings& s, const std::vector<TermInput>& terms) {
  SurvRegTestSets sets;
  sets.kinds = UInt8(s.testKinds & 7);
  sets.stepMethod = s.stepMethod;
  const SInt32 sizes = SInt32(GetHandleSize(s.testSetSizes) / 2);
  const SInt32 vars = SInt32(GetHandleSize(s.testSetVars) / Size(sizeof(ObjectID)));
  // Runs on through all the sets, because the variables lie in one flat list. Sizes 2 and 1 give
  // the first set variables 0 and 1 and the second set variable 2.
  SInt32 at = 0;
  for (SInt16 k = 0; k < s.testSetCount && k < sizes; ++k) {
    const SInt16 n = reinterpret_cast<const SInt16*>(*s.testSetSizes)[k];
    std::vector<int> members;
    for (SInt16 j = 0; j < n && at < vars; ++j, ++at) {
      const ObjectID v = reinterpret_cast<const ObjectID*>(*s.testSetVars)[at];
      for (size_t t = 0; t < terms.size(); ++t)
        if (terms[t].variable == v) members.push_back(int(t));
    }
    // A set left empty is still added, so that set numbers keep matching the settings.
    sets.terms.push_back(std::move(members));
  }
  return sets;
}

/* The post-fit outputs of a new fit, on the uncentred design: the baseline
   survival (whose failure ends the computation), then the product-limit
   values, the probability plot, the per-case outputs and the effect tests,
   each only when something wants it. */
void PostFit(ComputeContext& c, const SurvRegSettings& s, const SurvRegData& data, const std::vector<SurvRegStep>& steps,
             const SurvRegFitOptions& options, const std::vector<TermInput>& terms) {
  // The outputs describe the model the stepwise pass ended with, or the first model when there was
  // none.
  const SurvRegStep& last = steps.back();
  std::vector<double> baseline;
  const int16_t status = ComputeBaselineSurvival(data, last, options, &baseline);
  // The core's out-of-memory code is translated into the one the analysis reports.
  if (status != 0) FailComputation(c, status == kOMComputationOutOfMemory ? kAnalysisNoMemory : status);
  Handle h = HandleOf(c, baseline);
  RMRecordOf(c.results)->baseline = h;
  SetFlag(c, kRMOutputBaseline);

  if (ProductLimitWanted(s)) {
    std::vector<double> values;
    if (Made(c, ComputeProductLimitByGroup(data, &values))) {
      h = HandleOf(c, values);
      RMRecordOf(c.results)->productLimit = h;
      SetFlag(c, kRMOutputProductLimit);
    }
  }
  if (PlotWanted(c, s)) {
    std::vector<double> quantiles, residualTimes;
    if (Made(c, ComputeProbabilityPlotQuantiles(data, last, &quantiles, &residualTimes))) {
      h = HandleOf(c, quantiles);
      RMRecordOf(c.results)->probabilityPlot = h;
      h = HandleOf(c, residualTimes);
      RMRecordOf(c.results)->residualTimes = h;
      SetFlag(c, kRMOutputProbabilityPlot);
    }
  }
  const uint32_t asked = CaseOutputsWanted(c, s, data.q > 0);
  if (asked != 0) {
    SurvRegCaseOutputs outputs;
    if (Made(c, ComputeCaseOutputs(data, last, baseline, asked, &outputs)) && !outputs.values.empty()) {
      h = HandleOf(c, outputs.values);
      SurvResultHeader& head = RMRecordOf(c.results)->header;
      head.values = h;
      head.columnCount = outputs.count;
      head.columnSet = outputs.set;
      SetFlag(c, kRMOutputCaseValues);
      // The residual flag is raised from the columns actually made, not from those asked for.
      constexpr uint32_t kResiduals = (1u << kCaseMartingale) | (1u << kCaseDeviance) | (1u << kCaseScore);
      if (outputs.set & kResiduals) SetFlag(c, kRMOutputResiduals);
    }
  }
  if (TestsWanted(s) && s.stepMethod == 0) {
    std::vector<ChiSquare> tests;
    if (Made(c, ComputeEffectTests(data, steps.front(), options, TestSetsOf(s, terms), &tests)) && !tests.empty()) {
      std::vector<ChiSquareTest> stored;
      for (const ChiSquare& t : tests) stored.push_back(ChiSquareTest{UInt32(t.df), t.chiSquare, t.p});
      h = HandleOf(c, stored);
      RMRecordOf(c.results)->effectTests = h;
      // One flag for each kind asked for, in the order of the bits, and only once the tests are
      // stored.
      for (int k = 0; k < 3; ++k)
        if (s.testKinds & (1 << k)) SetFlag(c, kRMOutputFirstTest + k);
    }
  }
}

}  // namespace

// Releases the four handles of a step but not the step itself, which is an entry in the record's
// step array.
void DisposeSurvRegModel(SurvRegModel* step) {
  DisposePackedHandle(&step->termTable);
  DisposePackedHandle(&step->history);
  DisposePackedHandle(&step->correlation);
  DisposePackedHandle(&step->covariance);
}

void DisposeSurvRegResult(Handle record) {
  // A block too short for the full record has no fields beyond the common header, so only that
  // part is released.
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(SurvRegResultRecord))) {
    DisposeSurvResultHeader(record);
    return;
  }
  DisposeSurvResultHeader(record);
  SurvRegResultRecord* r = RMRecordOf(record);
  if (r->steps != nullptr) {
    // The count comes from the handle's size and not from lastStep, so entries never filled are
    // visited too; their handles are nil.
    const Size n = GetHandleSize(r->steps) / Size(sizeof(SurvRegModel));
    for (Size k = 0; k < n; ++k) DisposeSurvRegModel(&RMStepsOf(record)[k]);
  }
  r = RMRecordOf(record);
  DisposePackedHandle(&r->levelCounts);
  DisposePackedHandle(&r->design);
  DisposePackedHandle(&r->baseline);
  DisposePackedHandle(&r->productLimit);
  DisposePackedHandle(&r->effectTests);
  DisposePackedHandle(&r->probabilityPlot);
  DisposePackedHandle(&r->residualTimes);
  // Goes last, after the handles inside its entries have been released. The record handle itself
  // stays with the caller.
  DisposePackedHandle(&r->steps);
}

void ComputeSurvRegression(ComputeContext& c) {
  const SurvRegSettings s = *RMSettingsOf(RepOf(c.rep)->parameters);
  // Reuse needs a record from an earlier computation that is large enough, holds steps and has the
  // outputs wanted now.
  if (!c.madeResults && GetHandleSize(c.results) >= Size(sizeof(SurvRegResultRecord)) &&
      RMRecordOf(c.results)->steps != nullptr && KeptRecordSuffices(c, s)) {
    FinishRegressionComputation(c, 0);
    return;
  }
  /* A kept record that lacks an output the settings now want is fitted
     again: its post-fit outputs need the rows in the fit's order. */
  if (!c.madeResults) {
    // Must precede NewSurvRegResult, which clears the record and would lose these handles.
    DisposeSurvRegResult(c.results);
    c.madeResults = true;
  }
  SInt16 G = 1;
  const std::vector<TermInput> terms = NewSurvRegResult(c, s, &G);
  const SInt16 forced = RMRecordOf(c.results)->forcedTerms;
  SetAnalysisNote(kRMNotesList, kNoteFitting);

  /* The rows. */
  SurvRegData data;
  std::vector<SurvRegRowCounts> counts;
  double meanLog = 0.0;
  ReadSurvRegRows(c, s, terms, G, &data, &counts, &meanLog);
  // Must come before the centring: the stored design is the uncentred one, and its first row
  // supplies the means.
  StoreRows(c, data, counts, G);
  RMRecordOf(c.results)->meanLogTime = meanLog;
  SetFlag(c, kRMOutputRows);

  /* The first model: the proportional hazards model is fitted on the
     design centred on its means. */
  if (s.model == kPropHazards) ShiftDesignByMeans(c, &data, true);
  std::vector<int16_t> forcedColumns, candidateColumns;
  for (size_t t = 0; t < terms.size(); ++t)
    (SInt16(t) < forced ? forcedColumns : candidateColumns).push_back(ColumnsOf(terms[t].levels));
  const SurvRegFitOptions options = FitOptions(s, terms, data.q);
  std::vector<SurvRegStep> steps;
  steps.push_back(BuildInitialModel(data, forcedColumns, candidateColumns, s.stepMethod, options));
  const int16_t fit = steps.front().status;
  // Errors are reported before anything is stored. Only a converged fit or one at its iteration
  // limit goes on.
  if (fit == kAnalysisStopped) FailComputation(c, kAnalysisStopped);
  if (StopComputation()) FailComputation(c, kAnalysisStopped);
  if (fit != 0 && fit != kRMIterationLimit) FailComputation(c, fit == kOMComputationOutOfMemory ? kAnalysisNoMemory : fit);
  SetFlag(c, kRMOutputModel);
  // The stepwise pass needs a converged first model, since it chooses terms by that model's tests.
  if (fit == 0 && s.stepMethod != 0) {
    const int16_t step = RunStepwiseSelection(data, options, s.pEnter, s.pRemove, &steps, StopAsked, nullptr);
    if (step == kAnalysisStopped) FailComputation(c, kAnalysisStopped);
    // A stepwise failure is only noted here; the steps fitted before it are stored and used.
    RMRecordOf(c.results)->stepwiseStatus = step;
  }
  StoreSteps(c, steps);
  if (fit == kRMIterationLimit) {
    FinishRegressionComputation(c, kRMIterationLimit);
    return;
  }
  // The means are added back because the post-fit outputs are defined on the uncentred design.
  if (s.model == kPropHazards) ShiftDesignByMeans(c, &data, false);
  PostFit(c, s, data, steps, options, terms);
  FinishRegressionComputation(c, 0);
}

}  // namespace survival
