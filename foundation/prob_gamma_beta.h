/*
** Special functions under the distribution functions, shared by the
** probability files only: the log-beta function, the regularised incomplete
** beta ratio and its inverse, the regularised lower incomplete gamma ratio,
** and the p-value rounding rule.
*/
#ifndef NB_FOUNDATION_PROB_GAMMA_BETA_H
#define NB_FOUNDATION_PROB_GAMMA_BETA_H

#include "platform/types.h"

extern "C" {
double LogBeta(double a, double b);
double IncompleteBetaRatio(double x, double p, double q, double logBeta);
double IncompleteBeta(double x, double p, double q);
double InverseIncompleteBeta(double p, double q, double alpha);
double IncompleteGamma(double x, double a);
}

namespace nbprob {
/* The rounding flag of p-values: four decimals, never below 0.0001. */
double RoundPValue(double p, UInt8 round);
}

#endif
