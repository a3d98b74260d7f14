/*
** What a fitted survival regression gives beyond its term table, on plain
** arrays: the baseline survival of every usable row (the Kalbfleisch-
** Prentice estimate for proportional hazards, the fitted curve at covariates
** 0 for the parametric models), the product-limit estimate of each failure
** within its stratum, the model times of the probability plot, the per-row
** predictions and residuals, and the Wald, score and likelihood-ratio tests
** of covariate test sets.
**
** Every routine reads a SurvRegData in the fit's order (stratum, time,
** failures first) and a fitted SurvRegStep; the baseline, the plot and the
** per-row routines want the design uncentred, since the linear predictor
** they report is x'b with covariates 0 as reference. The design must be
** there when the step's model has covariates (a freed one is rebuilt
** first); without covariates none is read. The routines poll
** StopComputation in their loops and answer 0, 401 (stopped) or 402 (out of
** memory); nothing here touches a handle.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVREG_POST_H
#define NB_PLUGINS_SURVIVAL_SURVREG_POST_H

#include <cstdint>
#include <vector>

#include "plugins/survival/survival_reg_core.h"

namespace survival {

/* The design columns of the terms a step's model holds, in design order. */
std::vector<int> ModelColumns(const SurvRegStep& step);

/* One value per usable row in record order. Parametric models: the fitted
** survival at the row's time with μ and σ of the step alone. Proportional
** hazards: the Kalbfleisch-Prentice product over the failure times up to the
** row's, in its stratum; a tie group with covariates solves its equation by
** Newton's method within options.maxIterations steps (never more than a cap
** of its own, and only the cap when maxIterations is 0) to an absolute step
** of options.convergence. A tie group that does not converge makes its rows
** and the later rows of its stratum missing. */
int16_t ComputeBaselineSurvival(const SurvRegData& data, const SurvRegStep& last, const SurvRegFitOptions& options,
                                std::vector<double>* baseline);

/* The product-limit survival of every failure within its stratum, one value
** per failure in record order (tied failures share their group's value). */
int16_t ComputeProductLimitByGroup(const SurvRegData& data, std::vector<double>* values);

/* The probability plot of a parametric model: per failure (in the order of
** the residual times t/exp(x'b), or of the times without covariates) the
** time at which the fitted distribution reaches the product-limit survival
** of the residual times; missing where that survival is 0. With covariates
** residualTimes gets the n signed residual times (censored rows negated)
** sorted by absolute value; without, it is left empty. Nothing is made for
** the proportional hazards model. */
int16_t ComputeProbabilityPlotQuantiles(const SurvRegData& data, const SurvRegStep& last,
                                        std::vector<double>* quantiles, std::vector<double>* residualTimes);

/* Bits of the per-row output set (ordinary bit numbers). */
enum SurvRegCaseBit : int {
  kCasePredictedSurvival = 1,
  kCaseLinearPredictor = 7,
  kCaseLinearPredictorSe = 8,
  kCaseMartingale = 9,
  kCaseDeviance = 10,
  kCaseScore = 11  // one column per design column of the model
};

/* The set of per-row outputs that the saved-result mask (bit k asks for the
** calculated variable of output 24 + k) and outputs 13 and 14 ask for. The
** deviance residual is made for proportional hazards only, the score
** residuals for proportional hazards with covariates only. */
uint32_t CaseOutputsAsked(int model, bool hasCovariates, uint32_t savedMask, bool output13, bool output14);

/* Per usable row in record order, its columns in bit order. */
struct SurvRegCaseOutputs {
  int16_t count = 0;
  uint32_t set = 0;
  std::vector<double> values;
};

/* Makes the asked columns. Outputs that already hold every asked column are
** kept as they are (stored columns are never dropped); otherwise every asked
** column is made again. baseline is ComputeBaselineSurvival's answer (read
** for the proportional hazards survival). On a failure the outputs are left
** empty. */
int16_t ComputeCaseOutputs(const SurvRegData& data, const SurvRegStep& last, const std::vector<double>& baseline,
                           uint32_t asked, SurvRegCaseOutputs* outputs);

/* Test kinds of the test sets (the settings' testKinds bits). */
enum : uint8_t { kTestSetWald = 1, kTestSetScore = 2, kTestSetRatio = 4 };

/* Covariate test sets: per set, the 0-based numbers of the model terms whose
** variables it names. */
struct SurvRegTestSets {
  uint8_t kinds = 0;
  int32_t stepMethod = 0;
  std::vector<std::vector<int>> terms;
};

/* The chosen tests of every set against step 0 (set after set; within a set
** Wald, score, likelihood ratio): df the set's coefficients, b'W⁻¹b on the
** step's covariance, the score test at the reduced fit (the full model's
** information swept on the reduced model's parameters) and twice the gain in
** log-likelihood. A test that cannot be made (df 0, a singular block, a
** reduced fit that fails) is df 0 with missing statistic and p. Stepwise
** models get no tests (the array is left empty). The proportional hazards
** data may be centred or not: the reduced fits run on a centred copy. */
int16_t ComputeEffectTests(const SurvRegData& data, const SurvRegStep& step0, const SurvRegFitOptions& options,
                           const SurvRegTestSets& sets, std::vector<ChiSquare>* tests);

}  // namespace survival

#endif
