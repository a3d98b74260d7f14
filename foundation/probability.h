/*
** Probability functions of the executable: factorials and binomial
** coefficients, the binomial, Poisson, normal, Student t, F and chi-square
** distributions with their quantiles, and the log-gamma function.
**
** Conventions shared by all of them: arguments and results are doubles
** unless a signature says otherwise; an invalid argument gives the missing
** value of the floating types (never an error code), which callers detect
** with IsMissingDouble; a function that answers a p-value takes a rounding
** flag, and with the flag set the p-value is rounded to four decimals and
** never falls below 0.0001.
*/
#ifndef NB_INCLUDE_PROBABILITY_H
#define NB_INCLUDE_PROBABILITY_H

#include "platform/types.h"

extern "C" {

/* Special functions. */
double loggamma(double x);

/* Factorials, binomial coefficients, binomial and Poisson distributions. */
UInt32 factorial(SInt32 n);
double realFactorial(SInt32 n);
SInt32 choose(SInt32 n, SInt32 k);
double realChoose(SInt32 n, SInt32 k);
double ProbBinomial(SInt32 n, double p, SInt32 k, UInt8 round);
double ProbFairBinomial(SInt32 n, SInt32 k, UInt8 round);
double ProbPoisson(double mean, SInt32 k, UInt8 round);
double ReturnBinomial(SInt32 n, double p, double prob);
double ReturnPoisson(double mean, double prob);

/* Normal, Student t and F distributions. */
double StdNormalDensity(double x);
double NormalDensity(double x, double mean, double sd);
double ComputeNormal(double z, UInt8 upper);
double ProbNormal(double z, UInt8 round);
double NKErf(double x);
double ReturnStdNormal(double p);
double ReturnNormal(double p, double mean, double sd);
/* The normal quantile to full double precision, for the limits the analyses
   show; ReturnStdNormal keeps its short approximation for the formulas. */
double ExactNormalQuantile(double p);
double ProbF(SInt32 df1, SInt32 df2, double f, UInt8 round);
double NewProbF(double df1, double df2, double f, UInt8 round);
/* P(F <= f), computed as itself where it is small (0 for f <= 0). */
double LowerProbF(double df1, double df2, double f);
double ProbT(SInt32 df, double t, UInt8 round);
double ReturnF(double df1, double df2, double p);
double ReturnT(double p, SInt32 df);
double QuickReturnT(double p, SInt32 df);

/* Chi-square distribution. status: 0 result, 1 no result, -1 df out of range. */
double ProbChi(double x, double df, double* density, SInt16* status, UInt8 round);
double OldProbChi(SInt32 df, double x, UInt8 round);
/* P(X <= x), computed as itself where it is small (0 for x <= 0); df as for ProbChi. */
double LowerProbChi(double x, double df);
double ReturnChiSq(double p, SInt32 df);
}

#endif
