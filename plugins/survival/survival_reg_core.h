/*
** The arithmetic of the survival regression on plain arrays: the per-row
** terms and log-likelihoods of the five models (proportional hazards with
** Breslow ties, stratified; exponential, Weibull, log-normal and
** log-logistic on the log time), the least-squares start, the sweep and the
** bordered inverse, the Newton-Raphson fit with step halving, the term table
** and the three global tests. The analysis's record routines read the rows
** into a SurvRegData and keep the answers in their stored records; nothing
** here touches a handle.
**
** Matrices are P × P in full row-major storage (symmetric ones kept whole).
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVREG_CORE_H
#define NB_PLUGINS_SURVIVAL_SURVREG_CORE_H

#include <cstdint>
#include <vector>

#include "plugins/survival/survival_core.h"

/* Statuses of a fit, and the stepwise pass's recoding of them: a step that
   fails reports which failure ended the search. */
enum : int16_t {
  kRMIterationLimit = 575,
  kRMSingular = 576,
  kRMMissingLikelihood = 577,
  kRMDiverging = 578,
  kRMStepwiseNoMemory = 579,
  kRMStepwiseIterationLimit = 580,
  kRMStepwiseSingular = 581,
  kRMStepwiseMissingLikelihood = 582,
  kRMStepwiseDiverging = 583,
};

namespace survival {

enum SurvRegModelKind : int32_t {
  kPropHazards = 0,
  kExponential = 1,
  kWeibull = 2,
  kLogNormal = 3,
  kLogLogistic = 4
};

/* Number of leading parameters: 0, 1 (μ) or 2 (σ, μ). */
int LeadingCount(int model);

/* Usable rows in the order the fit needs them: stratum, time ascending,
** failures before censored rows at one time. design is n × q row-major. */
struct SurvRegData {
  int model = kPropHazards;
  int q = 0;
  std::vector<double> time;
  std::vector<double> logTime;
  std::vector<uint8_t> censored;
  std::vector<int16_t> stratum;  // 1..G; all 1 without a stratum variable
  std::vector<double> design;
  std::vector<int32_t> row;  // the row's position in the access pass, when known
  bool ties = false;  // some stratum has two failures at one time
  int32_t Count() const { return static_cast<int32_t>(time.size()); }
};

/* Sorts the rows (and their design rows) into the fit's order and sets ties.
** Fills logTime from time. */
void SortSurvRegData(SurvRegData* data);

/* Per-row terms: ℓ the contribution, g = −dℓ/dz, h = −d²ℓ/dz². Nothing is
** written for a model outside 1-4. */
void ObservationTerms(int model, bool censored, double z, double logSigma, double* g, double* h, double* l);

/* Log-likelihood with gradient U (P) and information I (P × P). */
struct LogLikValue {
  double ll = 0.0;
  std::vector<double> u;
  std::vector<double> info;
};

/* params holds all P parameters (σ, μ, β for models 2-4; μ, β for model 1; β
** for model 0); bits marks those in the model. Answers 0, or 401 when
** stopped. A non-finite row term makes ll the missing value. */
int16_t ParametricLogLik(const SurvRegData& data, const std::vector<double>& params, LogLikValue* out);
int16_t CoxPartialLogLik(const SurvRegData& data, const std::vector<double>& params,
                         const std::vector<uint8_t>& bits, LogLikValue* out);

/* Sweeps pivot k of the n × n matrix m in place: 576 below the tolerance. */
int16_t SweepPivot(std::vector<double>& m, int n, int k, double tolerance);

/* Inverse of a symmetric positive matrix by bordering; 576 at a pivot below
** the tolerance. */
int16_t InvertSymmetric(const std::vector<double>& a, int n, double tolerance, std::vector<double>* inverse);

/* Helpers the fit and the post-fit outputs share. Finite: a number that is
** neither infinite, NaN nor the missing value. MissingTest: a test of no
** degrees of freedom with missing statistic and p. Block: the k × k
** submatrix of the n × n matrix m on the rows and columns idx.
** QuadraticInverse: u'·A⁻¹·u, missing when A is singular. */
bool Finite(double x);
ChiSquare MissingTest();
std::vector<double> Block(const std::vector<double>& m, int n, const std::vector<int>& idx);
double QuadraticInverse(const std::vector<double>& a, const std::vector<double>& u, double tolerance);

/* Options of one fit, as the model record holds them. */
struct SurvRegFitOptions {
  int32_t leadMode[2] = {1, 1};      // intercept, scale: 0 least squares, 1 start, 2 hold
  double leadValue[2] = {0.0, 1.0};  // intercept, scale
  int32_t startKind = 1;             // 0 least squares, 1 zeros, 2 given values
  std::vector<double> startValues;   // per design column when startKind is 2
  double convergence = 1e-6;
  int16_t maxIterations = 25;
  double singularity = 1e-10;
};

/* One model term: its number of design columns and its status in the step
** (0 out of the model, 1 in, 2 in and open to removal, 3 always in). */
struct SurvRegTerm {
  int16_t columns = 1;
  int16_t status = 3;
};

struct SurvRegTermRow {
  int16_t kind = 0;  // 0 held, 1 estimated leading, 2 one-column term, 3 header, 4 level
  int16_t status = 0;
  ChiSquare test;
  double estimate = 0.0;
  double se = 0.0;
};

/* One fitted step: the term table, covariance and correlation of the
** estimated parameters, iteration history (rows of the estimated parameters
** with held leading ones, then the log-likelihood) and the global tests. */
struct SurvRegStep {
  int16_t status = 0;  // 0, 575-578, 576, 401, 402
  int16_t iterations = 0;
  double logLik = 0.0;
  std::vector<double> params;  // all P at the fit
  std::vector<SurvRegTermRow> rows;
  int k = 0;
  std::vector<double> covariance;   // k × k
  std::vector<double> correlation;  // k × k
  std::vector<std::vector<double>> history;
  ChiSquare wald, score, lr;
  std::vector<SurvRegTerm> terms;  // the membership the step was fitted with
  int16_t entered = 0;             // 1-based term number, 0 for none
  int16_t removed = 0;
};

/* Fits one step of the model with the given terms. data must be sorted;
** for model 0 the design is centred on its column means by the caller. */
SurvRegStep FitSurvRegModel(const SurvRegData& data, const std::vector<SurvRegTerm>& terms,
                           const SurvRegFitOptions& options);

/* The term to remove (p of its Wald test strictly above pRemove, largest
** first) or else to enter (p of its score test strictly below pEnter,
** smallest first), read from a fitted step's table; 0 for none. */
void ChooseStepwiseTerm(const SurvRegStep& step, int lead, double pEnter, double pRemove, int* remove, int* enter);

/* Forward (1) or backward (2) selection after step 0 (steps holds it):
** appends one fitted step per change, at most 2T. Answers 0, or the failing
** fit's status recoded (575 → 580, 576 → 581, 577 → 582, 578 → 583, 402 →
** 579), the failed step left out. */
int16_t RunStepwiseSelection(const SurvRegData& data, const SurvRegFitOptions& options, double pEnter, double pRemove,
                             std::vector<SurvRegStep>* steps);
/* The same, asking `stopped` after every fitted step: true ends the pass
** with 401. */
int16_t RunStepwiseSelection(const SurvRegData& data, const SurvRegFitOptions& options, double pEnter, double pRemove,
                             std::vector<SurvRegStep>* steps, bool (*stopped)(void*), void* context);

/* The terms of step 0 with the role-3 terms given their stepwise status:
** out (forward), open to removal (backward) or simply in (none). */
std::vector<SurvRegTerm> InitialTerms(const std::vector<int16_t>& forcedColumns,
                                      const std::vector<int16_t>& candidateColumns, int32_t stepMethod);

/* Step 0: its terms (above), its parameter bits and its fit. */
SurvRegStep BuildInitialModel(const SurvRegData& data, const std::vector<int16_t>& forcedColumns,
                              const std::vector<int16_t>& candidateColumns, int32_t stepMethod,
                              const SurvRegFitOptions& options);

/* One row as the access pass reads it. levels (per term) holds the value of
** a continuous term or the 1-based level of a nominal one. */
struct SurvRegRowInput {
  bool excluded = false;
  bool stratumMissing = false;
  bool anyMissing = false;
  int32_t position = 0;  // 1-based position in the access pass
  double time = 0.0;
  int8_t censorState = 1;  // 1 failure, 0 censored, -1 names neither or both
  int16_t stratum = 1;
  std::vector<double> values;
};

/* Counts per stratum (index 0 all rows, g for level g). */
struct SurvRegRowCounts {
  int32_t usable = 0, failures = 0, censored = 0, missing = 0, dropped = 0;
  double percentCensored = 0.0;
};

/* The row pass on plain rows: the time rule of the model (proportional
** hazards drops t < 0, the parametric models t ≤ 0 unless the times are
** already logs), the censor state, and the design with a nominal term of k
** levels as k − 1 indicator columns, the last level the reference.
** termLevels: 1 for a continuous term, k for a nominal one. Answers 0, 404
** without a usable row, 505 without a failure; data comes sorted. */
int16_t BuildSurvRegRows(int model, bool logTime, int16_t strata, const std::vector<int16_t>& termLevels,
                         const std::vector<SurvRegRowInput>& rows, SurvRegData* data,
                         std::vector<SurvRegRowCounts>* counts, double* meanLogTime);

/* The fitted survival at time t of a parametric model with linear
** predictor eta (μ + x'β) and scale σ; the missing value for t ≤ 0. */
double FittedSurvival(int model, double sigma, double eta, double t);

/* Least-squares start of models 1-4 over the columns with their bit set:
** all P parameters; false when there is none (a singular column, or too few
** rows to estimate a scale). */
bool LeastSquaresStart(const SurvRegData& data, const std::vector<uint8_t>& bits, double tolerance,
                       std::vector<double>* start);

}  // namespace survival

#endif
