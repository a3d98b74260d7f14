/*
** The distribution functions: cumulative probabilities P(X <= x) of the
** binomial, chi-square, F, normal and t distributions, and the quantiles
** of the chi-square, F, normal and t distributions. Each is a thin layer
** over the probability library, which answers upper tails, two-tailed
** probabilities, or the lower tails of chi-square and F computed as
** themselves (one minus a tiny upper tail would be 0); the layer turns
** the rest into lower tails, checks the arguments the library does not,
** and answers a missing value for everything outside a distribution's
** domain.
**
** Degrees of freedom and the counts of the binomial are whole numbers,
** rounded the way every conversion rounds; a missing one is the most
** negative whole number and fails the domain tests. The tests on
** probabilities are written so that a missing (NaN) probability fails them.
*/
#include <cmath>
#include <cstring>

#include "plugins/userfunc/userfunc.h"
#include "probability.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kProbBinomialOrdinal = 222,
  kProbChiSquareOrdinal = 223,
  kProbFOrdinal = 224,
  kProbNormalOrdinal = 225,
  kProbtOrdinal = 226,
  kReturnChiSquareOrdinal = 249,
  kReturnFOrdinal = 250,
  kReturnNormalOrdinal = 251,
  kReturntOrdinal = 252,
};

constexpr UInt8 kNoRounding = 0;
constexpr UInt8 kLowerTail = 0;


double Missing() { return ReturnMissingExtended(); }

bool IsOpenProbability(double p) { return p > 0 && p < 1; }

SInt32 Answer(Finger* r, double x) {
  SetNumber(r, x);
  return kComputed;
}

/* A missing number of successes has no probability: it answers missing
   rather than the library's 0 for a count below zero. */
SInt32 ProbBinomialOf(const Finger* a, SInt16, Finger* r) {
  if (IsMissing(&a[0])) return Answer(r, Missing());
  return Answer(r, ProbBinomial(WholeOf(&a[1]), NumberOf(&a[2]), WholeOf(&a[0]), kNoRounding));
}

/* The library has no answer at or below 0, where the lower tail is 0. */
SInt32 ProbChiSquareOf(const Finger* a, SInt16, Finger* r) {
  const double x = NumberOf(&a[0]);
  const SInt32 df = WholeOf(&a[1]);
  if (df <= 0 || IsMissingExtended(x)) return Answer(r, Missing());
  if (x <= 0) return Answer(r, 0.0);
  return Answer(r, LowerProbChi(x, double(df)));
}

SInt32 ProbFOf(const Finger* a, SInt16, Finger* r) {
  const double f = NumberOf(&a[0]);
  const SInt32 df1 = WholeOf(&a[1]), df2 = WholeOf(&a[2]);
  if (df1 <= 0 || df2 <= 0 || IsMissingExtended(f)) return Answer(r, Missing());
  if (f <= 0) return Answer(r, 0.0);
  return Answer(r, LowerProbF(double(df1), double(df2), f));
}

SInt32 ProbNormalOf(const Finger* a, SInt16, Finger* r) {
  const double x = NumberOf(&a[0]), mean = NumberOf(&a[1]), sd = NumberOf(&a[2]);
  if (!(sd > 0) || IsMissingExtended(sd)) return Answer(r, Missing());
  return Answer(r, ComputeNormal((x - mean) / sd, kLowerTail));
}

/* The library gives the two-tailed probability of |t|; half of it is the
   tail beyond t on t's side. */
SInt32 ProbtOf(const Finger* a, SInt16, Finger* r) {
  const double t = NumberOf(&a[0]);
  const SInt32 df = WholeOf(&a[1]);
  if (df <= 0 || IsMissingExtended(t)) return Answer(r, Missing());
  if (t == 0) return Answer(r, 0.5);
  const double twoTailed = ProbT(df, t, kNoRounding);
  return Answer(r, t > 0 ? 1 - twoTailed / 2 : twoTailed / 2);
}

SInt32 ReturnChiSquareOf(const Finger* a, SInt16, Finger* r) {
  const double p = NumberOf(&a[0]);
  const SInt32 df = WholeOf(&a[1]);
  if (!IsOpenProbability(p) || df <= 0) return Answer(r, Missing());
  return Answer(r, ReturnChiSq(p, df));
}

/* p = 0 is the bottom of the distribution, 0; the library takes the upper tail. */
SInt32 ReturnFOf(const Finger* a, SInt16, Finger* r) {
  const double p = NumberOf(&a[0]);
  const SInt32 df1 = WholeOf(&a[1]), df2 = WholeOf(&a[2]);
  if (df1 <= 0 || df2 <= 0 || !(p >= 0 && p < 1)) return Answer(r, Missing());
  /* A small p is the upper tail of 1/F, which has the degrees exchanged:
     1 - p would lose its digits. */
  if (p > 0 && p < 0.5) return Answer(r, 1 / ReturnF(double(df2), double(df1), p));
  return Answer(r, ReturnF(double(df1), double(df2), 1 - p));
}

SInt32 ReturnNormalOf(const Finger* a, SInt16, Finger* r) {
  const double p = NumberOf(&a[0]), mean = NumberOf(&a[1]), sd = NumberOf(&a[2]);
  if (!(sd > 0) || IsMissingExtended(sd) || !IsOpenProbability(p)) return Answer(r, Missing());
  return Answer(r, ReturnNormal(p, mean, sd));
}

/* The library takes a two-tailed probability and answers |t|. */
SInt32 ReturntOf(const Finger* a, SInt16, Finger* r) {
  const double p = NumberOf(&a[0]);
  const SInt32 df = WholeOf(&a[1]);
  if (df <= 0 || !IsOpenProbability(p)) return Answer(r, Missing());
  if (p > 0.5) return Answer(r, ReturnT(2 * (1 - p), df));
  return Answer(r, -ReturnT(2 * p, df));
}

constexpr FunctionRules kProbBinomial{3, 3, kCheckRowByRow, ProbBinomialOf};
constexpr FunctionRules kProbChiSquare{2, 2, kCheckRowByRow, ProbChiSquareOf};
constexpr FunctionRules kProbF{3, 3, kCheckRowByRow, ProbFOf};
constexpr FunctionRules kProbNormal{3, 3, kCheckRowByRow, ProbNormalOf};
constexpr FunctionRules kProbt{2, 2, kCheckRowByRow, ProbtOf};
constexpr FunctionRules kReturnChiSquare{2, 2, kCheckRowByRow, ReturnChiSquareOf};
constexpr FunctionRules kReturnF{3, 3, kCheckRowByRow, ReturnFOf};
constexpr FunctionRules kReturnNormal{3, 3, kCheckRowByRow, ReturnNormalOf};
constexpr FunctionRules kReturnt{2, 2, kCheckRowByRow, ReturntOf};

}  // namespace

SInt16 UserProbBinomial(UserFunctionMessage* m) { return RunHandler(m, kProbBinomialOrdinal, kProbBinomial); }
SInt16 UserProbChiSquare(UserFunctionMessage* m) { return RunHandler(m, kProbChiSquareOrdinal, kProbChiSquare); }
SInt16 UserProbF(UserFunctionMessage* m) { return RunHandler(m, kProbFOrdinal, kProbF); }
SInt16 UserProbNormal(UserFunctionMessage* m) { return RunHandler(m, kProbNormalOrdinal, kProbNormal); }
SInt16 UserProbt(UserFunctionMessage* m) { return RunHandler(m, kProbtOrdinal, kProbt); }
SInt16 UserReturnChiSquare(UserFunctionMessage* m) {
  return RunHandler(m, kReturnChiSquareOrdinal, kReturnChiSquare);
}
SInt16 UserReturnF(UserFunctionMessage* m) { return RunHandler(m, kReturnFOrdinal, kReturnF); }
SInt16 UserReturnNormal(UserFunctionMessage* m) { return RunHandler(m, kReturnNormalOrdinal, kReturnNormal); }
SInt16 UserReturnt(UserFunctionMessage* m) { return RunHandler(m, kReturntOrdinal, kReturnt); }
