/*
** The quantile search of the discrete distributions and the continuous
** extensions of their distribution functions that it searches; shared with
** the tests only.
*/
#ifndef NB_FOUNDATION_PROB_DISCRETE_H
#define NB_FOUNDATION_PROB_DISCRETE_H

#include "platform/types.h"

typedef double (*QuantileFunction)(double x, void* context);

struct BinomialContext {
  SInt32 n;
  double p;
};

extern "C" {
double BisectQuantile(double target, double low, double high, double tolerance, SInt32 maxSteps,
                      QuantileFunction f, void* context);
/* context: a BinomialContext */
double BinomialCdfContinuous(double x, void* context);
/* context: a double holding the mean */
double PoissonCdfContinuous(double x, void* context);
}

#endif
