/*
** Accurate tails under the distribution functions, shared by the
** probability files and their tests: Loader's binomial and Poisson terms,
** both sides of the incomplete beta and gamma ratios, the two-sided t tail
** with its central part, and the log of the t density.
*/
#ifndef NB_FOUNDATION_PROB_TAILS_H
#define NB_FOUNDATION_PROB_TAILS_H

namespace nbprob {
double StirlingError(double n);
double DevianceTerm(double x, double np);
double BinomialDensityRaw(double x, double n, double p, double q);
double PoissonDensityRaw(double x, double lambda);
/* x^a y^b / (a B(a, b)), through the binomial term of size a + b. */
double BetaFront(double a, double b, double x, double y);
/* I_x(a, b) and 1 - I_x(a, b), with y = 1 - x given as accurately as x. */
void BetaRatioPair(double a, double b, double x, double y, double* lower, double* upper);
/* P(a, x) and Q(a, x), the regularised lower and upper incomplete gamma. */
void GammaRatioPair(double a, double x, double* lower, double* upper);
/* P(|T| > t) and P(|T| < t) for df > 0 degrees of freedom. */
void TwoSidedTPair(double df, double t, double* tail, double* central);
/* The logarithm of the t density, finite where the density underflows. */
double LogTDensity(double df, double t);
}  // namespace nbprob

#endif
