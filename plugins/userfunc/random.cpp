/*
** Random-number functions. All but RandomInclusion draw from the program's
** one seed: a row reads it, advances a copy with randomx for every uniform
** deviate it needs, and stores the copy back, so the values of all random
** functions of all formulas form one sequence. Every argument must be a
** constant; the parameters are checked once at begin, and a refused one
** leaves the call without state, so every row is missing.
**
** A seed argument must give the generator a working start: the generator
** x <- 16807 x mod (2^31 - 1) stays at 0 for ever from 0 or any multiple of
** 2^31 - 1, and a missing seed would spread into every later random value
** of the run, so such seeds are refused when the formula is compiled. A
** negative seed is taken as its residue modulo 2^31 - 1, the same start of
** the generator, since a negative state would give negative deviates.
**
** RandomInclusion keeps its threshold (-32768 to 32767) offset by 65536 in
** the state, so that p = 50, whose threshold is 0, is not read as refused.
*/
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/numerics/fenv.h"
#include "platform/numerics/random.h"
#include "probability.h"
#include "random_seed.h"
#include "plugins/userfunc/userfunc_stateful_common.h"

using namespace userfunc;

namespace {

enum : UInt16 {
  kBetaOrdinal = 230,
  kBinomialOrdinal = 231,
  kChiSquareOrdinal = 232,
  kExponentialOrdinal = 233,
  kFOrdinal = 234,
  kGammaOrdinal = 235,
  kGaussianOrdinal = 236,
  kInclusionOrdinal = 237,
  kPoissonOrdinal = 238,
  kTOrdinal = 239,
  kUniformOrdinal = 240,
  kUniformIntegerOrdinal = 241,
};

// A double holds this value exactly. It serves both as the modulus for seeds and as the divisor
// that turns a generator state into a deviate.
constexpr double kModulus = 2147483647.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr SInt32 kInclusionOffset = 65536;
constexpr SInt32 kNeverIncluded = -32768;
constexpr SInt32 kAlwaysIncluded = 32767;

/* ---- the seed ---- */

/* The seed's residue modulo 2^31 - 1 in 1 .. 2^31 - 2 (fractions kept), or
   0 when it gives no working start. */
double WorkingSeed(double seed) {
  // NaN and the infinities go out here, because fmod would turn either into NaN.
  if (!std::isfinite(seed)) return 0;
  // fmod keeps the sign of the seed, so a negative one lands between -(2^31 - 1) and 0 and one
  // added modulus brings it into range: -1 becomes 2147483646.
  double s = std::fmod(seed, kModulus);
  if (s < 0) s += kModulus;
  // The upper test matters for tiny negative seeds: -1e-20 plus the modulus rounds to the modulus
  // itself, which is no working start.
  return s > 0 && s < kModulus ? s : 0;
}

/* The deviates of one row, drawn from a copy of the seed that goes back
   when the row is done. */
class Deviates {
 public:
  // The seed is read once, here, and stored back only by the destructor. Two objects alive
  // together would draw the same values, and the later store would wipe out the other's progress,
  // so a row makes one object and hands it to helpers by reference.
  Deviates() : x_(GetSeedX()) {}
  // This runs after a return expression has been evaluated, so deviates drawn in that expression
  // count towards the stored seed.
  ~Deviates() { SetSeedX(x_); }
  Deviates(const Deviates&) = delete;
  Deviates& operator=(const Deviates&) = delete;
  // A state in 1 .. 2^31 - 2 gives a quotient strictly between 0 and 1, which the logarithms below
  // depend on.
  double Next() { return randomx(&x_) / kModulus; }

 private:
  double x_;
};

/* ---- parameters and state blocks ---- */

#pragma pack(push, 2)
struct TwoWhole {
  SInt32 a;
  SInt32 b;
};
// Two-byte packing puts p at offset 4, with no padding, which makes 12 bytes instead of the usual
// 16.
struct BinomialBlock {
  SInt32 n;
  double p;
};
struct OneNumber {
  double x;
};
// The flag byte is followed by one byte of padding, so the doubles start at offset 2 and the block
// has 26 bytes. Such doubles are not naturally aligned, which is why blocks are copied in and out
// with memcpy rather than used in place.
struct GaussianBlock {
  UInt8 spareReady;
  double spare;
  double mean;
  double sd;
};
struct UniformBlock {
  double low;
  double width;
};
#pragma pack(pop)
static_assert(sizeof(TwoWhole) == 8 && sizeof(BinomialBlock) == 12 && sizeof(OneNumber) == 8 &&
                  sizeof(GaussianBlock) == 26 && sizeof(UniformBlock) == 16,
              "the state blocks have the sizes the memory check asks for");

// Copies the block to the heap and hands its ownership to *state; FreeDrawState releases it. Both
// memory failures return before *state is written.
template <class Block>
SInt32 MakeDrawState(const Block& block, uintptr_t* state) {
  /* MinMemCheck answers true when memory is short. */
  if (MinMemCheck(Size(sizeof(Block)))) return kCheckNoMemory;
  Ptr p = NiceNewPtr(Size(sizeof(Block)));
  if (p == nullptr) return kCheckNoMemory;
  std::memcpy(p, &block, sizeof block);
  *state = reinterpret_cast<uintptr_t>(p);
  return kCheckRowByRow;
}

// Returns a copy, so a deviate that changes its block must write it back, as GaussianDeviate does.
// Block must be the type the maker stored; nothing checks this.
template <class Block>
Block DrawStateOf(uintptr_t state) {
  Block b;
  std::memcpy(&b, reinterpret_cast<const void*>(state), sizeof b);
  return b;
}

// Only for states that hold a pointer. The functions that keep a plain number in the state have no
// such step in their rules.
void FreeDrawState(uintptr_t* state) {
  Ptr p = reinterpret_cast<Ptr>(*state);
  DisposeAndClearPtr(&p);
  *state = 0;
}

/* ---- the shared check and begin ---- */

template <SInt16 kParameters>
SInt32 CheckConstants(const Finger* a, SInt16 count, Finger* r) {
  // The scan covers the seed argument too, and reports the first offender by its number counted
  // from 1.
  for (SInt16 i = 0; i < count; ++i) {
    if (IsColumnOrExpression(&a[i])) return RefuseArgument(r, SInt16(i + 1));
  }
  // More arguments than parameters means that a seed was given; it sits at index kParameters, so
  // with two parameters it is reported as argument 3.
  if (count > kParameters && WorkingSeed(NumberOf(&a[kParameters])) == 0) {
    return RefuseArgument(r, SInt16(kParameters + 1));
  }
  return kCheckRowByRow;
}

/* The seed argument, when there is one, replaces the kept seed once. */
void TakeSeed(const Finger* a, SInt16 count, SInt16 parameters) {
  // Without a seed argument the sequence goes on from wherever earlier draws left it.
  if (count <= parameters) return;
  const double seed = WorkingSeed(NumberOf(&a[parameters]));
  if (seed != 0) SetSeedX(seed);
}

typedef SInt32 (*MakeState)(const Finger* a, uintptr_t* state);

// The seed is taken before the parameters are looked at, so a call whose parameters are refused
// still restarts the sequence.
template <SInt16 kParameters, MakeState kMake>
SInt32 Begin(const Finger* a, SInt16 count, uintptr_t* state, SInt16*) {
  TakeSeed(a, count, kParameters);
  return kMake(a, state);
}

/* A call without state had its parameters refused: every row is missing. */
template <double (*Deviate)(uintptr_t state)>
SInt32 DrawRow(const Finger*, SInt16, uintptr_t state, Finger* r) {
  // A refused call draws nothing, so its rows leave the seed where it was.
  if (state == 0) {
    ReturnMissing(r);
  } else {
    SetNumber(r, Deviate(state));
  }
  return kComputed;
}

/* ---- Uniform and UniformInteger ---- */

SInt32 MakeUniform(const Finger* a, uintptr_t* state) {
  const double low = NumberOf(&a[0]), high = NumberOf(&a[1]);
  // Written as a negation so that a NaN bound is refused as well. Equal bounds pass and give a
  // width of 0.
  if (!(high >= low)) return kCheckRowByRow;
  return MakeDrawState(UniformBlock{low, high - low}, state);
}

SInt32 MakeUniformInteger(const Finger* a, uintptr_t* state) {
  const double low = NumberOf(&a[0]), high = NumberOf(&a[1]);
  if (!(high >= low)) return kCheckRowByRow;
  // The interval stops just short of the halves on either side, so rounding cannot leave the
  // bounds. For 1 to 6 it starts at 0.500001 with width 5.999998 and ends at 6.499999, which
  // rounds to 1 through 6.
  return MakeDrawState(UniformBlock{low - 0.499999, high - low + 0.999998}, state);
}

double UniformDeviate(uintptr_t state) {
  const UniformBlock b = DrawStateOf<UniformBlock>(state);
  // With equal bounds the row returns before any Deviates exists, so the seed does not advance.
  if (!(b.width > 0)) {
    return b.low;
  }
  Deviates u;
  return b.low + b.width * u.Next();
}

double UniformIntegerDeviate(uintptr_t state) {
  const UniformBlock b = DrawStateOf<UniformBlock>(state);
  Deviates u;
  // A rounded value that does not fit a long comes back as the out-of-range mark and makes the row
  // missing.
  const SInt32 k = rinttol(b.low + b.width * u.Next());
  return k == kRintToLongOutOfRange ? ReturnMissingExtended() : double(k);
}

/* ---- Exponential ---- */

SInt32 MakeRate(const Finger* a, uintptr_t* state) {
  const double rate = NumberOf(&a[0]);
  if (!(rate > 0)) return kCheckRowByRow;
  return MakeDrawState(OneNumber{rate}, state);
}

// Inverts the distribution function: with rate 2, a uniform of 0.5 gives 0.693 / 2, about 0.347.
double ExponentialDeviate(uintptr_t state) {
  Deviates u;
  return -std::log(u.Next()) / DrawStateOf<OneNumber>(state).x;
}

/* ---- Gaussian ---- */

SInt32 MakeGaussian(const Finger* a, uintptr_t* state) {
  const double mean = NumberOf(&a[0]), sd = NumberOf(&a[1]);
  if (!(sd >= 0)) return kCheckRowByRow;
  return MakeDrawState(GaussianBlock{0, 0, mean, sd}, state);
}

// The Box-Muller transform makes two independent normal values from two uniforms. One row returns
// the first and keeps the second in the block for the next row, so the seed advances by two on
// every other row.
double GaussianDeviate(uintptr_t state) {
  GaussianBlock b = DrawStateOf<GaussianBlock>(state);
  double value = b.mean;
  if (b.spareReady != 0) {
    value = b.spare;
    b.spareReady = 0;
  } else {
    // With sd 0 this stands as the spare, so both rows of a pair give the mean and nothing is
    // drawn.
    b.spare = b.mean;
    if (b.sd > 0) {
      Deviates u;
      // The angle takes the first uniform and the radius the second; swapping the two statements
      // would change the values a given seed produces.
      const double angle = kTwoPi * u.Next();
      const double radius = std::sqrt(-2 * std::log(u.Next())) * b.sd;
      value = b.mean + radius * std::cos(angle);
      b.spare = b.mean + radius * std::sin(angle);
    }
    b.spareReady = 1;
  }
  // b is a copy, so without this write the spare and its flag would be lost between rows.
  std::memcpy(reinterpret_cast<void*>(state), &b, sizeof b);
  return value;
}

/* ---- ChiSquare, Gamma, T: the whole number is the state ---- */

SInt32 MakeWholeAtLeastOne(const Finger* a, uintptr_t* state) {
  const SInt32 df = WholeOf(&a[0]);
  // The number itself is the state, with no block to allocate or free. As it is at least 1, it
  // cannot be confused with the 0 of a refused call.
  if (df >= 1) *state = uintptr_t(df);
  return kCheckRowByRow;
}

// Each -2 ln u is a chi-square value with 2 degrees of freedom, and an odd df adds the square of
// one normal value. For df = 5 that is two passes of the loop and one square, four uniforms in
// all.
double ChiSquareSum(Deviates& u, SInt32 df) {
  double sum = 0;
  for (SInt32 i = 0; i < df / 2; ++i) sum += -2 * std::log(u.Next());
  if (df % 2 != 0) {
    const double angle = kTwoPi * u.Next();
    const double c = std::cos(angle);
    sum += -2 * std::log(u.Next()) * c * c;
  }
  return sum;
}

double ChiSquareDeviate(uintptr_t state) {
  Deviates u;
  return ChiSquareSum(u, SInt32(state));
}

// Up to this shape the deviate is a product of uniforms; above it, a rejection method whose number
// of draws does not grow with k.
constexpr SInt32 kLargestDirectGamma = 5;

double GammaDeviate(uintptr_t state) {
  const SInt32 k = SInt32(state);
  Deviates u;
  if (k <= kLargestDirectGamma) {
    // The sum of k unit exponentials, taken as one logarithm of a product instead of k logarithms.
    double product = 1;
    for (SInt32 i = 0; i < k; ++i) product *= u.Next();
    return -std::log(product);
  }
  // am is the mode of the density and s the width of the Cauchy-shaped curve that candidates are
  // drawn from.
  const double am = k - 1, s = std::sqrt(2 * am + 1);
  double x = 0;
  for (;;) {
    double y = 0;
    do {
      double a = 0, b = 0;
      // Keeps points inside the unit circle, so that b / a is the tangent of a uniformly
      // distributed angle without a call to tan.
      do {
        a = 2 * u.Next() - 1;
        b = 2 * u.Next() - 1;
      } while (a * a + b * b > 1);
      y = b / a;
      x = s * y + am;
    } while (!(x > 0));
    // Ratio of the gamma density to the comparison curve. At the mode, y = 0 and x = am make it 1,
    // so that candidate is always accepted.
    const double e = (1 + y * y) * std::exp(am * std::log(x / am) - s * y);
    if (u.Next() <= e) break;
  }
  return x;
}

double TDeviate(uintptr_t state) {
  Deviates u;
  // Each row uses exactly two uniforms, the first for the value and the second for its sign.
  double t = ReturnT(u.Next(), SInt32(state));
  if (u.Next() <= 0.5) t = -t;
  return t;
}

/* ---- Beta and F: two whole numbers ---- */

SInt32 MakeTwoWhole(const Finger* a, uintptr_t* state) {
  const SInt32 x = WholeOf(&a[0]), y = WholeOf(&a[1]);
  if (!(x >= 1 && y >= 1)) return kCheckRowByRow;
  return MakeDrawState(TwoWhole{x, y}, state);
}

// If X and Y are chi-square with 2a and 2b degrees of freedom, X / (X + Y) is beta with parameters
// a and b, hence the doubling. Separate statements fix which uniform goes to which parameter.
double BetaDeviate(uintptr_t state) {
  const TwoWhole b = DrawStateOf<TwoWhole>(state);
  Deviates u;
  const double x = ReturnChiSq(u.Next(), 2 * b.a);
  const double y = ReturnChiSq(u.Next(), 2 * b.b);
  return x / (x + y);
}

double FDeviate(uintptr_t state) {
  const TwoWhole b = DrawStateOf<TwoWhole>(state);
  Deviates u;
  return ReturnF(b.a, b.b, u.Next());
}

/* ---- Poisson and Binomial ---- */

/* ln Γ(x) for x > 0 by the six-term Lanczos series; the deviates' rejection
   steps are tuned to this series. */
double LnGamma(double x) {
  static constexpr double kCoefficients[] = {76.18009173, -86.50532033, 24.01409822,
                                             -1.231739516, 0.120858003e-2, -0.536382e-5};
  double y = x - 1;
  // tmp needs y while it is still x - 1; the loop then steps y through the divisors x to x + 5.
  double tmp = y + 5.5;
  tmp = (y + 0.5) * std::log(tmp) - tmp;
  double series = 1.0;
  for (double c : kCoefficients) {
    y += 1;
    series += c / y;
  }
  return tmp + std::log(2.5066282746310007 * series);
}

constexpr double kLargeMean = 12.0;

SInt32 MakeMean(const Finger* a, uintptr_t* state) {
  const double mean = NumberOf(&a[0]);
  if (!(mean > 0)) return kCheckRowByRow;
  return MakeDrawState(OneNumber{mean}, state);
}

double PoissonCount(Deviates& u, double m) {
  // Counts how many uniforms can be multiplied before the product falls to e^-m; k starts at -1 so
  // that stopping at the first draw gives 0. For m = 1 the limit is 0.368, and draws 0.8, 0.6, 0.5
  // give products 0.8, 0.48, 0.24 and so the count 2.
  if (m < kLargeMean) {
    const double g = std::exp(-m);
    double k = -1, t = 1.0;
    do {
      k += 1;
      t *= u.Next();
    } while (t > g);
    return k;
  }
  // The direct method needs about m + 1 draws, so larger means use rejection from a Cauchy-shaped
  // curve centred at m. g gathers the terms that do not depend on the candidate.
  const double sq = std::sqrt(2 * m), alxm = std::log(m), g = m * alxm - LnGamma(m + 1);
  double em = 0;
  for (;;) {
    double y = 0;
    do {
      y = std::tan(kPi * u.Next());
      em = sq * y + m;
    } while (em < 0);
    // Rounding down comes after the sign test; the other way round, a candidate between -1 and 0
    // would still be rejected, but only after becoming -1.
    em = std::floor(em);
    const double t = 0.9 * (1 + y * y) * std::exp(em * alxm - LnGamma(em + 1) - g);
    if (u.Next() <= t) break;
  }
  return em;
}

double PoissonDeviate(uintptr_t state) {
  Deviates u;
  return PoissonCount(u, DrawStateOf<OneNumber>(state).x);
}

SInt32 MakeBinomial(const Finger* a, uintptr_t* state) {
  const SInt32 n = WholeOf(&a[0]);
  const double p = NumberOf(&a[1]);
  if (!(n >= 1 && p >= 0 && p <= 1)) return kCheckRowByRow;
  return MakeDrawState(BinomialBlock{n, p}, state);
}

constexpr SInt32 kDirectBinomial = 25;

// Expects q no larger than 0.5, which BinomialDeviate arranges.
double BinomialCount(Deviates& u, SInt32 n, double q) {
  const double am = n * q;
  if (n < kDirectBinomial) {
    SInt32 count = 0;
    for (SInt32 i = 0; i < n; ++i) {
      if (u.Next() < q) ++count;
    }
    return count;
  }
  // With n at least 25 and a mean below 1 the count is drawn as a Poisson value. This branch also
  // takes q = 0, where g is 1 and the first draw ends the loop at 0, so the log(q) below never
  // sees zero.
  if (am < 1.0) {
    const double g = std::exp(-am);
    double t = 1.0;
    SInt32 j = 0;
    for (; j <= n; ++j) {
      t *= u.Next();
      if (t < g) break;
    }
    // The loop leaves j at n + 1 when it runs out, and a count cannot exceed n.
    return j <= n ? j : n;
  }
  const double en = n, oldg = LnGamma(en + 1), pc = 1 - q, plog = std::log(q), pclog = std::log(pc);
  const double sq = std::sqrt(2 * am * pc);
  double em = 0;
  for (;;) {
    double y = 0;
    do {
      y = std::tan(kPi * u.Next());
      // The range test makes the rounded count fall in 0 .. n, which keeps both LnGamma arguments
      // in the ratio at 1 or more.
      em = sq * y + am;
    } while (!(em >= 0 && em < en + 1));
    em = std::floor(em);
    const double t = 1.2 * sq * (1 + y * y) *
                     std::exp(oldg - LnGamma(em + 1) - LnGamma(en - em + 1) + em * plog + (en - em) * pclog);
    if (u.Next() <= t) break;
  }
  return em;
}

double BinomialDeviate(uintptr_t state) {
  const BinomialBlock b = DrawStateOf<BinomialBlock>(state);
  // Draws for the rarer outcome and turns the count round afterwards: with n = 10 and p = 0.7, q
  // is 0.3 and a count of 3 becomes 7. For p = 1, q is 0 and the result is n.
  const double q = b.p <= 0.5 ? b.p : 1 - b.p;
  Deviates u;
  const double count = BinomialCount(u, b.n, q);
  return q != b.p ? b.n - count : count;
}

/* ---- Inclusion ---- */

SInt32 CheckInclusion(const Finger* a, SInt16 count, Finger* r) {
  // Unlike the other functions, whose parameter ranges are tested only at begin, this one refuses
  // a probability outside 0 to 100, or NaN, already in its check.
  const SInt32 constants = CheckConstants<1>(a, count, r);
  if (constants != kCheckRowByRow) return constants;
  const double p = NumberOf(&a[0]);
  if (!(p >= 0 && p <= 100)) return RefuseArgument(r, 1);
  return kCheckRowByRowToo;
}

SInt32 MakeThreshold(const Finger* a, uintptr_t* state) {
  const double p = NumberOf(&a[0]);
  if (std::isnan(p)) return kCheckRowByRow;
  // For p = 25 the next line computes 16383.75 - 32768 = -16384.25, rounds it to -16384 and stores
  // 49152. The clamp keeps the stored number between 32768 and 98303, so it is never 0.
  const double clamped = std::fmin(100.0, std::fmax(0.0, p));
  *state = uintptr_t(rinttol(clamped / 100 * 65535 - 32768) + kInclusionOffset);
  return kCheckRowByRow;
}

SInt32 RandomInclusionRow(const Finger*, SInt16, uintptr_t state, Finger* r) {
  if (state == 0) {
    ReturnMissing(r);
    return kComputed;
  }
  const SInt32 threshold = SInt32(state) - kInclusionOffset;
  // The two extreme thresholds are decided without drawing, so 0 percent never includes a row and
  // 100 percent always does. In between, a threshold of -16384 includes about a quarter of the
  // rows.
  bool included = threshold != kNeverIncluded;
  if (threshold != kNeverIncluded && threshold != kAlwaysIncluded) included = Random() <= threshold;
  SetTruth(r, included ? 1 : 0);
  return kComputed;
}

// The number given to CheckConstants and Begin is the index of the seed argument, so the two must
// agree. The maker and the deviate in one entry must likewise use the same kind of state.
constexpr StatefulRules kBeta{2, 3, CheckConstants<2>, Begin<2, MakeTwoWhole>,
                              DrawRow<BetaDeviate>, FreeDrawState};
constexpr StatefulRules kBinomial{2, 3, CheckConstants<2>, Begin<2, MakeBinomial>,
                                  DrawRow<BinomialDeviate>, FreeDrawState};
// No dispose step, because the state is the number itself; freeing it as a pointer would be an
// error.
constexpr StatefulRules kChiSquare{1, 2, CheckConstants<1>, Begin<1, MakeWholeAtLeastOne>,
                                   DrawRow<ChiSquareDeviate>, nullptr};
constexpr StatefulRules kExponential{1, 2, CheckConstants<1>, Begin<1, MakeRate>,
                                     DrawRow<ExponentialDeviate>, FreeDrawState};
constexpr StatefulRules kF{2, 3, CheckConstants<2>, Begin<2, MakeTwoWhole>, DrawRow<FDeviate>, FreeDrawState};
constexpr StatefulRules kGamma{1, 2, CheckConstants<1>, Begin<1, MakeWholeAtLeastOne>,
                               DrawRow<GammaDeviate>, nullptr};
constexpr StatefulRules kGaussian{2, 3, CheckConstants<2>, Begin<2, MakeGaussian>,
                                  DrawRow<GaussianDeviate>, FreeDrawState};
constexpr StatefulRules kInclusion{1, 2, CheckInclusion, Begin<1, MakeThreshold>, RandomInclusionRow, nullptr};
constexpr StatefulRules kPoisson{1, 2, CheckConstants<1>, Begin<1, MakeMean>,
                                 DrawRow<PoissonDeviate>, FreeDrawState};
constexpr StatefulRules kT{1, 2, CheckConstants<1>, Begin<1, MakeWholeAtLeastOne>,
                           DrawRow<TDeviate>, nullptr};
constexpr StatefulRules kUniform{2, 3, CheckConstants<2>, Begin<2, MakeUniform>,
                                 DrawRow<UniformDeviate>, FreeDrawState};
// Shares UniformBlock with kUniform, but its low and width are already widened for rounding, so
// the two deviates are not interchangeable.
constexpr StatefulRules kUniformInteger{2, 3, CheckConstants<2>, Begin<2, MakeUniformInteger>,
                                        DrawRow<UniformIntegerDeviate>, FreeDrawState};

}  // namespace

SInt16 UserRandomBeta(UserFunctionMessage* m) { return RunStatefulHandler(m, kBetaOrdinal, kBeta); }
SInt16 UserRandomBinomial(UserFunctionMessage* m) { return RunStatefulHandler(m, kBinomialOrdinal, kBinomial); }
SInt16 UserRandomChiSquare(UserFunctionMessage* m) { return RunStatefulHandler(m, kChiSquareOrdinal, kChiSquare); }
SInt16 UserRandomExponential(UserFunctionMessage* m) {
  return RunStatefulHandler(m, kExponentialOrdinal, kExponential);
}
SInt16 UserRandomF(UserFunctionMessage* m) { return RunStatefulHandler(m, kFOrdinal, kF); }
SInt16 UserRandomGamma(UserFunctionMessage* m) { return RunStatefulHandler(m, kGammaOrdinal, kGamma); }
SInt16 UserRandomGaussian(UserFunctionMessage* m) { return RunStatefulHandler(m, kGaussianOrdinal, kGaussian); }
SInt16 UserRandomInclusion(UserFunctionMessage* m) { return RunStatefulHandler(m, kInclusionOrdinal, kInclusion); }
SInt16 UserRandomPoisson(UserFunctionMessage* m) { return RunStatefulHandler(m, kPoissonOrdinal, kPoisson); }
SInt16 UserRandomT(UserFunctionMessage* m) { return RunStatefulHandler(m, kTOrdinal, kT); }
SInt16 UserRandomUniform(UserFunctionMessage* m) { return RunStatefulHandler(m, kUniformOrdinal, kUniform); }
SInt16 UserRandomUniformInt(UserFunctionMessage* m) {
  return RunStatefulHandler(m, kUniformIntegerOrdinal, kUniformInteger);
}
