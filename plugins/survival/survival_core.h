/*
** The arithmetic of the distribution-free survival analysis on plain arrays:
** the observation order, the cell counts and their margins, the life-table
** intervals, the product-limit and life-table estimates of one leaf cell, the
** quartiles and mean of one cell, and the weighted rank tests over the strata.
** The analysis's record routines read the rows and lend these routines the
** runs of each cell; nothing here touches a handle or polls for a stop, so the
** callers poll between cells.
*/
#ifndef NB_PLUGINS_SURVIVAL_SURVIVAL_CORE_H
#define NB_PLUGINS_SURVIVAL_SURVIVAL_CORE_H

#include <cstdint>
#include <vector>

namespace survival {

/* One usable row with the levels it was read with (0 for an absent variable). */
struct Observation {
  int32_t row = 0;
  double time = 0.0;
  uint8_t censored = 0;
  int16_t stratum = 0;
  int16_t group = 0;
};

/* How a text censor level reads: whether its text is one of the words that
** mean censored, and whether it is one of the words that mean failed. */
struct CensorWordMatch {
  bool censoredWord = false;
  bool failedWord = false;
};

/* The split of a text censor variable's levels: level L (1-based) gets
** censored[L-1] or failed[L-1], or neither when both or no word lists match.
** Answers 506 when no level is decided, 507 when no level marks a failure,
** 508 when some level stays undecided beside failed levels, else 0. */
int32_t SplitCensorWords(const std::vector<CensorWordMatch>& levels, std::vector<bool>* censored,
                         std::vector<bool>* failed);

/* The split of a numeric censor variable's levels by whether each value is
** zero: non-zero means censored, or zero does when zeroCensored is set. */
void SplitCensorValues(const std::vector<bool>& isZero, bool zeroCensored, std::vector<bool>* censored,
                       std::vector<bool>* failed);

/* Stratum, then (when groupKey) group, then time ascending, failures before
** censored at one time, then row. Answers whether two failures of one run
** (one leaf cell, or one stratum without the group key) share a time. */
bool SortObservations(std::vector<Observation>& obs, bool groupKey);

struct CellCounts {
  int32_t usable = 0;
  int32_t failures = 0;
  int32_t censored = 0;
  double percentCensored = 0.0;
  int32_t missing = 0;
  int32_t invalid = 0;
};

/* Margins of a (G+1) by (S+1) table (S, G = 0 for an absent variable) and the
** percent censored of every non-empty cell other than cell 0. */
void SumCellCounts(CellCounts* cells, int s, int g);

/* The life-table intervals: count given (N = count, w = largest / N) or width
** given (N = largest / w to the nearest integer, one more when N·w is still
** below the largest time). */
void LifeTableIntervals(double largest, bool widthGiven, int16_t count, double width, int16_t* n, double* w);

/* Extremes of the curves kept for the plots' axes. */
struct CurveExtremes {
  double smallestSurvival = 1.0;
  double largestSurvivalBelowOne = 0.0;
  double largestHazard = 0.0;
  double largestDensity = 0.0;
};

/* Product-limit estimates over one cell's sorted run: per row the survival
** after it, its Greenwood standard error (0 once all at risk fail) and the
** number remaining after the row. se and remaining may be null. */
void ProductLimitCell(const Observation* run, int32_t count, double* survival, double* se, int32_t* remaining,
                      CurveExtremes* extremes);

/* One life-table row; missing doubles where no subject remains at risk. */
struct LifeTableRow {
  int32_t entering = 0, withdrawn = 0, failing = 0;
  double effective = 0, q = 0, seQ = 0, survival = 0, seSurvival = 0, hazard = 0, seHazard = 0, density = 0,
         seDensity = 0, medianResidual = 0, seMedianResidual = 0;
};

/* The N+1 interval rows of one cell's sorted run (rows must hold N+1). */
void LifeTableCell(const Observation* run, int32_t count, int16_t n, double w, LifeTableRow* rows,
                   CurveExtremes* extremes);

/* Quartiles (levels 0.75, 0.5, 0.25) with standard errors, the mean to the
** last failure with its standard error, and whether the largest observation
** is censored. Missing doubles where a value does not exist. */
struct Quartiles {
  double time[3];
  double se[3];
  double mean;
  double seMean;
  uint8_t lastCensored;
};
Quartiles ProductLimitQuartiles(const Observation* run, int32_t count, const double* survival);

/* Life-table quartiles by interpolation within the interval where S crosses p. */
void LifeTableQuartiles(const LifeTableRow* rows, int16_t n, double w, double time[3], double se[3]);

/* Weighted rank tests: bit 0 log-rank, 1 generalized Wilcoxon, 2 Tarone-Ware,
** 3 Peto-Peto-Prentice, 4 Harrington-Fleming with exponent rho. */
enum RankWeight { kLogRank = 0, kGehan = 1, kTaroneWare = 2, kPetoPrentice = 3, kHarringtonFleming = 4 };

/* The missing value every survival output writes. */
double Missing();

struct ChiSquare {
  int32_t df = 0;
  double chiSquare = 0.0;
  double p = 0.0;
};

struct ObservedExpected {
  double observed = 0.0;
  double expected = 0.0;
};

/* The centred equally spaced trend scores of s groups. */
std::vector<double> EqualTrendScores(int s);

/* obs holds every usable row with group levels 1..s and stratum levels 1..g
** (0 without a stratum variable), sorted without the group key
** (SortObservations(obs, false)), so that it is sorted once for all the
** tests. With scores non-empty the trend test is made
** over them. pairs (may be null) gains per (stratum, group) the weighted
** observed and expected failures, g·s entries stratum-major. Answers 0, or 416
** when the covariance of a general test is singular. */
int32_t RankTest(const std::vector<Observation>& obs, int s, int g, RankWeight weight, double rho,
                 const std::vector<double>& scores, ChiSquare* result, ObservedExpected* pairs);

}  // namespace survival

#endif
