/*
** The logistic model: its design columns, the row cursor, and the three
** passes over all rows (log-likelihood with its gradient, Hessian,
** standard errors from the inverted information matrix).
**
** The linear predictors are turned into probabilities through the largest
** of 0 and the predictors, m: S = exp(m) (exp(-m) + sum exp(eta_i - m)),
** so that ln S and the probabilities stay finite where exp(eta) alone
** would overflow; mathematically this is S = 1 + sum exp(eta_i).
*/
#include <cmath>
#include <cstring>

#include "busy_signals.h"
#include "foundation/missing_values.h"
#include "logregress_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

/* The two-level pass, a tight loop, polls less often. */
constexpr SInt32 kBinaryPollRows = 1024;

template <class T>
T* NewArray(size_t n) {
  return reinterpret_cast<T*>(NiceNewPtrClear(Size(n == 0 ? 1 : n) * Size(sizeof(T))));
}
template <class T>
void FreeArray(T** p) {
  if (*p != nullptr) DisposePtr(reinterpret_cast<Ptr>(*p));
  *p = nullptr;
}

const SInt32* LevelCounts(const LogisticData* d) { return reinterpret_cast<const SInt32*>(*d->levelCounts); }

/* Evaluates the row at position p into the cursor. */
void EvaluateRow(LogisticCursor* c, SInt32 p) {
  const LogisticModel* m = c->model;
  const SInt32 width = m->data->variableCount;
  const double* row = m->data->sorted + size_t(p) * size_t(width);
  c->position = p;
  c->response = SInt16(row[0]);
  for (SInt32 k = 0; k < m->K; ++k) {
    const double v = row[m->columnVariable[k] + 1];
    const SInt32 level = m->columnLevel[k];
    c->designRow[k] = level < 0 ? v : (SInt32(v) == level ? 1.0 : 0.0);
  }
  if (c->evaluated && std::memcmp(c->designRow, c->previousDesign, size_t(m->K) * 8) == 0) return;
  std::memcpy(c->previousDesign, c->designRow, size_t(m->K) * 8);
  c->evaluated = true;
  double top = 0.0;
  const SInt32 stride = m->K + 1;
  for (SInt32 i = 0; i + 1 < m->L; ++i) {
    const double* b = m->parameters + size_t(i) * size_t(stride);
    double eta = b[0];
    for (SInt32 k = 0; k < m->K; ++k) eta += b[k + 1] * c->designRow[k];
    c->eta[i] = eta;
    if (eta > top) top = eta;
  }
  if (m->L == 2) {
    /* Two levels: one exponential and one logarithm a row. */
    const double eta = c->eta[0];
    const double e = std::exp(eta > 0 ? -eta : eta);
    c->probabilities[0] = eta > 0 ? 1.0 / (1.0 + e) : e / (1.0 + e);
    c->firstProbability = eta > 0 ? e / (1.0 + e) : 1.0 / (1.0 + e);
    if (c->withLogS) c->logS = top + std::log1p(e);
    c->S = 1.0 / c->firstProbability;
    return;
  }
  const double first = top == 0.0 ? 1.0 : std::exp(-top);
  double scaled = first;
  for (SInt32 i = 0; i + 1 < m->L; ++i) {
    c->probabilities[i] = std::exp(c->eta[i] - top);
    scaled += c->probabilities[i];
  }
  for (SInt32 i = 0; i + 1 < m->L; ++i) c->probabilities[i] /= scaled;
  c->firstProbability = first / scaled;
  if (c->withLogS) c->logS = top + std::log(scaled);
  c->S = scaled / first;
}

bool SameParameters(const LogisticModel* m) {
  return m->passParameters != nullptr && std::memcmp(m->passParameters, m->parameters, size_t(m->P) * 8) == 0;
}

/* Completes a pass: mirrors the Hessian's lower triangle and keeps the
   value and the Hessian for a later call at the same point. */
void FinishPass(LogisticModel* m, double* H, double sum, double* value, SInt16* status) {
  const SInt32 P = m->P;
  if (H != nullptr) {
    for (SInt32 a = 0; a < P; ++a)
      for (SInt32 b = a + 1; b < P; ++b) H[size_t(a) * size_t(P) + size_t(b)] = H[size_t(b) * size_t(P) + size_t(a)];
    m->passHessianValid = 1;
  }
  std::memcpy(m->passParameters, m->parameters, size_t(P) * 8);
  m->passValue = sum;
  m->passValueValid = 1;
  *value = sum;
  *status = kPassDone;
}

/* Distinct designs gathered before they are added to the gradient and the
   Hessian; a multiple of four. */
constexpr SInt32 kBinaryBlockRows = kModelBlockRows;

/* Four doubles at a time: the compiler's vector extension, one register
   where the processor has 256-bit ones, two otherwise. */
typedef double Four __attribute__((vector_size(32)));

/* Adds a block to four running partial sums of each gradient element (or
   none, nil) and each element of the Hessian's lower triangle (nil: none),
   row after row within each of the four: X holds each design column's
   values (column j at X[j * kBinaryBlockRows]), F the Hessian factors
   w x_j the same way, e the residuals; `rows` is a multiple of four, the
   rows past the block's end zero. Built for two instruction sets, the
   wider chosen where it runs; both add the same numbers in the same
   order, so both give the same sums. */
__attribute__((target_clones("avx2", "default"))) void AddBinaryBlock(const double* X, const double* F,
                                                                     const double* e, SInt32 rows, SInt32 columns,
                                                                     double* gradientLanes, double* hessianLanes) {
  if (gradientLanes != nullptr) {
    for (SInt32 j = 0; j < columns; ++j) {
      const double* xj = X + size_t(j) * kBinaryBlockRows;
      Four a;
      std::memcpy(&a, gradientLanes + 4 * j, sizeof a);
      for (SInt32 r = 0; r < rows; r += 4) {
        Four x, v;
        std::memcpy(&x, xj + r, sizeof x);
        std::memcpy(&v, e + r, sizeof v);
        a += v * x;
      }
      std::memcpy(gradientLanes + 4 * j, &a, sizeof a);
    }
  }
  if (hessianLanes == nullptr) return;
  double* lane = hessianLanes;
  for (SInt32 ja = 0; ja < columns; ++ja) {
    const double* fa = F + size_t(ja) * kBinaryBlockRows;
    SInt32 jb = 0;
    for (; jb + 2 <= ja + 1; jb += 2, lane += 8) {
      const double* x0 = X + size_t(jb) * kBinaryBlockRows;
      const double* x1 = x0 + kBinaryBlockRows;
      Four a0, a1;
      std::memcpy(&a0, lane, sizeof a0);
      std::memcpy(&a1, lane + 4, sizeof a1);
      for (SInt32 r = 0; r < rows; r += 4) {
        Four f, u0, u1;
        std::memcpy(&f, fa + r, sizeof f);
        std::memcpy(&u0, x0 + r, sizeof u0);
        std::memcpy(&u1, x1 + r, sizeof u1);
        a0 += f * u0;
        a1 += f * u1;
      }
      std::memcpy(lane, &a0, sizeof a0);
      std::memcpy(lane + 4, &a1, sizeof a1);
    }
    for (; jb <= ja; ++jb, lane += 4) {
      const double* xb = X + size_t(jb) * kBinaryBlockRows;
      Four a;
      std::memcpy(&a, lane, sizeof a);
      for (SInt32 r = 0; r < rows; r += 4) {
        Four f, u;
        std::memcpy(&f, fa + r, sizeof f);
        std::memcpy(&u, xb + r, sizeof u);
        a += f * u;
      }
      std::memcpy(lane, &a, sizeof a);
    }
  }
}

/* 1.0's bits. */
constexpr UInt64 kOneBits = 0x3FF0000000000000ull;

UInt64 Bits(double v) {
  UInt64 u;
  std::memcpy(&u, &v, 8);
  return u;
}

double SumFour(const double* lanes) { return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]); }

/* The design rows of positions [first, first + rows) of the sorted rows,
   column by column (column j at X[j * kBinaryBlockRows], the intercept's
   ones first), and each row's 1.0 when its response is the second level,
   else 0.0, into `second` (or nil). */
void ReadDesignBlock(const LogisticModel* m, SInt32 first, SInt32 rows, double* X, double* second) {
  const SInt32 K = m->K, width = m->data->variableCount;
  const double* base = m->data->sorted + size_t(first) * size_t(width);
  for (SInt32 r = 0; r < rows; ++r) X[r] = 1.0;
  for (SInt32 k = 0; k < K; ++k) {
    double* xk = X + size_t(k + 1) * kBinaryBlockRows;
    const double* v = base + m->columnVariable[k] + 1;
    const SInt32 lv = m->columnLevel[k];
    if (lv < 0) {
      for (SInt32 r = 0; r < rows; ++r) xk[r] = v[size_t(r) * size_t(width)];
    } else {
      /* An indicator from the comparison's mask: a branch on the level
         would be mispredicted as often as the levels alternate. */
      for (SInt32 r = 0; r < rows; ++r) {
        const UInt64 bits = kOneBits & (UInt64(0) - UInt64(SInt32(v[size_t(r) * size_t(width)]) == lv));
        std::memcpy(xk + r, &bits, 8);
      }
    }
  }
  if (second == nullptr) return;
  for (SInt32 r = 0; r < rows; ++r) {
    const UInt64 bits = kOneBits & (UInt64(0) - UInt64(SInt16(base[size_t(r) * size_t(width)]) == 1));
    std::memcpy(second + r, &bits, 8);
  }
}

/* The linear predictors of a block's design rows, each summed as the
   cursor sums it: b(2,0), then b(2,k) x_k in column order. */
void BlockPredictors(const LogisticModel* m, const double* X, SInt32 rows, double* eta) {
  const double* b = m->parameters;
  for (SInt32 r = 0; r < rows; ++r) eta[r] = b[0];
  for (SInt32 k = 1; k <= m->K; ++k) {
    const double bk = b[k];
    const double* xk = X + size_t(k) * kBinaryBlockRows;
    for (SInt32 r = 0; r < rows; ++r) eta[r] += bk * xk[r];
  }
}

/* The scratch of the two-level pass, in doubles: the block's design
   columns and Hessian factors, six row arrays and the partial sums. */
size_t BinaryScratchDoubles(SInt32 columns) {
  const size_t triangle = size_t(columns) * size_t(columns + 1) / 2;
  return 2 * size_t(columns) * kBinaryBlockRows + 6 * size_t(kBinaryBlockRows) + 4 * (size_t(columns) + triangle);
}

/* The pass of a two-level response: the cursor's arithmetic without its
   per-row bookkeeping. The rows are read a block at a time, column by
   column. Rows of one design (adjacent in the sorted order) are taken
   together, with their count and the count of their responses at the
   second level, so that a design costs one exponential however many rows
   of a block share it. The sums go into four partial sums per element and
   a block's logarithms of single rows into one logarithm of a product, so
   they differ from the cursor's row-by-row sums by rounding only. The
   gradient (or nil) and the lower triangle of H (or nil), both cleared,
   receive the sums. Answers false when stopped. */
bool BinaryPass(LogisticModel* m, double* scratch, double* gradient, double* H, double* value) {
  const SInt32 K = m->K, P = m->P, width = m->data->variableCount, n = m->data->rowsUsed;
  const SInt32 columns = K + 1;
  double* X = scratch;
  double* F = X + size_t(columns) * kBinaryBlockRows;
  double* e = F + size_t(columns) * kBinaryBlockRows;
  double* count = e + kBinaryBlockRows;
  double* hits = count + kBinaryBlockRows;
  double* eta = hits + kBinaryBlockRows;
  double* weight = eta + kBinaryBlockRows;
  auto* differs = reinterpret_cast<UInt64*>(weight + kBinaryBlockRows);
  double* gradientLanes = reinterpret_cast<double*>(differs + kBinaryBlockRows);
  double* hessianLanes = gradientLanes + 4 * size_t(columns);
  const size_t triangle = size_t(columns) * size_t(columns + 1) / 2;
  std::memset(gradientLanes, 0, 4 * (size_t(columns) + triangle) * 8);
  const bool derivatives = gradient != nullptr || H != nullptr;
  double sum = 0.0;

  /* Adds the block's `rows` distinct designs. */
  auto flush = [&](SInt32 rows) {
    BlockPredictors(m, X, rows, eta);
    /* ln S = top + ln(1 + ex), ex = exp(-|eta|) in (0, 1]. The logarithms
       of the block's single rows are taken as one logarithm of the product
       of their 1 + ex (at most 2^256, so it stays finite), which differs
       from the sum of the logarithms by rounding only; a logarithm a row
       was most of the pass. */
    double product = 1.0;
    for (SInt32 r = 0; r < rows; ++r) {
      const double t = eta[r];
      const double top = t > 0.0 ? t : 0.0;
      const double ex = std::exp(t > 0 ? -t : t);
      const double onePlus = 1.0 + ex;
      const double probability = t > 0 ? 1.0 / onePlus : ex / onePlus;
      if (hits[r] != 0.0) sum += hits[r] * t;
      if (count[r] == 1.0) {
        sum -= top;
        product *= onePlus;
      } else {
        sum -= count[r] * (top + std::log1p(ex));
      }
      e[r] = hits[r] - count[r] * probability;
      weight[r] = count[r] * (probability * (probability - 1.0));
    }
    sum -= std::log(product);
    if (!derivatives) return;
    const SInt32 padded = (rows + 3) & ~3;
    for (SInt32 r = rows; r < padded; ++r) {
      e[r] = 0.0;
      weight[r] = 0.0;
      for (SInt32 j = 0; j < columns; ++j) X[size_t(j) * kBinaryBlockRows + size_t(r)] = 0.0;
    }
    for (SInt32 j = 0; j < columns; ++j) {
      const double* xj = X + size_t(j) * kBinaryBlockRows;
      double* fj = F + size_t(j) * kBinaryBlockRows;
      for (SInt32 r = 0; r < padded; ++r) fj[r] = weight[r] * xj[r];
    }
    AddBinaryBlock(X, F, e, padded, columns, gradient != nullptr ? gradientLanes : nullptr,
                   H != nullptr ? hessianLanes : nullptr);
  };

  if (K == 0) {
    /* One design for every row: one entry of all rows. */
    if (m->secondLevelRows < 0) {
      const double* rows = m->data->sorted;
      SInt32 second = 0;
      for (SInt32 p = 0; p < n; ++p) {
        if (p % kBinaryPollRows == 0 && StopComputation()) return false;
        second += SInt16(rows[size_t(p) * size_t(width)]) == 1;
      }
      m->secondLevelRows = second;
    }
    X[0] = 1.0;
    count[0] = double(n);
    hits[0] = double(m->secondLevelRows);
    if (n > 0) flush(1);
  }
  for (SInt32 p0 = 0; K > 0 && p0 < n; p0 += kBinaryBlockRows) {
    if (p0 % kBinaryPollRows == 0 && StopComputation()) return false;
    const SInt32 rows = n - p0 < kBinaryBlockRows ? n - p0 : kBinaryBlockRows;
    ReadDesignBlock(m, p0, rows, X, hits);
    /* Which rows differ from the row before in some design value, bit for
       bit; a block's first row opens an entry, its sums start there. The
       rows are sorted by the first column's variable, so rows that agree
       there are few unless it has few values: the other columns are
       compared only for those. */
    differs[0] = 1;
    if (K > 0) {
      const double* x1 = X + kBinaryBlockRows;
      for (SInt32 r = 1; r < rows; ++r) differs[r] = Bits(x1[r]) != Bits(x1[r - 1]);
      for (SInt32 r = 1; r < rows; ++r) {
        if (differs[r] != 0) continue;
        for (SInt32 k = 2; k < columns; ++k) {
          const double* xk = X + size_t(k) * kBinaryBlockRows;
          if (Bits(xk[r]) != Bits(xk[r - 1])) {
            differs[r] = 1;
            break;
          }
        }
      }
    }
    SInt32 distinct = 0;
    for (SInt32 r = 0; r < rows; ++r) distinct += differs[r] != 0;
    if (distinct == rows) {
      for (SInt32 r = 0; r < rows; ++r) count[r] = 1.0;
    } else {
      /* Rows of one design become one entry. */
      SInt32 kept = -1;
      for (SInt32 r = 0; r < rows; ++r) {
        if (differs[r] == 0) {
          count[kept] += 1.0;
          hits[kept] += hits[r];
          continue;
        }
        ++kept;
        if (kept != r) {
          for (SInt32 j = 1; j < columns; ++j)
            X[size_t(j) * kBinaryBlockRows + size_t(kept)] = X[size_t(j) * kBinaryBlockRows + size_t(r)];
          hits[kept] = hits[r];
        }
        count[kept] = 1.0;
      }
    }
    flush(distinct);
  }
  if (gradient != nullptr)
    for (SInt32 j = 0; j < columns; ++j) gradient[j] = SumFour(gradientLanes + 4 * j);
  if (H != nullptr) {
    const double* lane = hessianLanes;
    for (SInt32 ja = 0; ja < columns; ++ja)
      for (SInt32 jb = 0; jb <= ja; ++jb, lane += 4) H[size_t(ja) * size_t(P) + size_t(jb)] = SumFour(lane);
  }
  *value = sum;
  return true;
}

}  // namespace

SInt32 BinaryProbabilityScratch(const LogisticModel* m) {
  return (SInt32(m->K) + 2) * kBinaryBlockRows;
}

void BinaryBlockProbabilities(const LogisticModel* m, SInt32 first, SInt32 rows, double* scratch, double* second,
                              double* firstLevel) {
  double* X = scratch;
  double* eta = X + size_t(m->K + 1) * kBinaryBlockRows;
  ReadDesignBlock(m, first, rows, X, nullptr);
  BlockPredictors(m, X, rows, eta);
  for (SInt32 r = 0; r < rows; ++r) {
    /* As the cursor computes them. */
    const double t = eta[r];
    const double ex = std::exp(t > 0 ? -t : t);
    second[r] = t > 0 ? 1.0 / (1.0 + ex) : ex / (1.0 + ex);
    firstLevel[r] = t > 0 ? ex / (1.0 + ex) : 1.0 / (1.0 + ex);
  }
}

SInt16 LogisticFitStatus(SInt16 code) {
  switch (code) {
    case kFitDone: return 0;
    case kFitNoMemory: return kOMComputationOutOfMemory;
    case kFitFewResponseLevels: return kStatusFewResponseLevels;
    case kFitFewPredictorLevels: return kStatusFewPredictorLevels;
    case kFitNoRows:
    case kFitNoPatternRows: return 404;
    case kFitStopped: return kOMStoppedByUser;
    case kFitSingularNewton: return kStatusSingularNewton;
    case kFitSingularInformation: return kStatusSingularInformation;
    case kFitNotConverged: return kStatusNotConverged;
    case kFitLineSearchFailed: return kStatusLineSearchFailed;
    default: return kOMComputationOutOfMemory;
  }
}

/* ---- The model ---- */

void FreeLogisticModel(LogisticModel* m) {
  FreeArray(&m->parameters);
  FreeArray(&m->standardErrors);
  FreeArray(&m->excluded);
  FreeArray(&m->columnVariable);
  FreeArray(&m->columnLevel);
  FreeArray(&m->passParameters);
  FreeArray(&m->passHessian);
  m->data = nullptr;
}

SInt16 BuildLogisticModel(LogisticModel* m, LogisticData* data, const UInt8* excluded) {
  *m = LogisticModel{};
  m->iterationLimit = kDefaultModelIterationLimit;
  m->secondLevelRows = -1;
  m->data = data;
  const SInt32* levels = LevelCounts(data);
  m->L = UInt16(levels[0] < 0 ? 0 : levels[0]);
  const SInt32 variables = data->variableCount - 1;
  if (excluded != nullptr) {
    m->excluded = NewArray<UInt8>(size_t(variables));
    if (m->excluded == nullptr) return kFitNoMemory;
    std::memcpy(m->excluded, excluded, size_t(variables));
  }
  SInt32 K = 0;
  for (SInt32 j = 0; j < variables; ++j) {
    if (m->excluded != nullptr && m->excluded[j]) continue;
    const SInt32 n = levels[j + 1];
    if (n == -1) {
      K += 1;
    } else if (n < 2) {
      FreeLogisticModel(m);
      return kFitFewPredictorLevels;
    } else {
      K += n - 1;
    }
  }
  const SInt64 P = SInt64(m->L > 0 ? m->L - 1 : 0) * (K + 1);
  if (K > 65535 || P > 65535) {
    FreeLogisticModel(m);
    return kFitNoMemory;
  }
  m->K = UInt16(K);
  m->P = UInt16(P);
  m->columnVariable = NewArray<SInt32>(size_t(K));
  m->columnLevel = NewArray<SInt32>(size_t(K));
  m->parameters = NewArray<double>(size_t(P));
  m->standardErrors = NewArray<double>(size_t(P));
  m->passParameters = NewArray<double>(size_t(P));
  if (m->columnVariable == nullptr || m->columnLevel == nullptr || m->parameters == nullptr ||
      m->standardErrors == nullptr || m->passParameters == nullptr) {
    FreeLogisticModel(m);
    return kFitNoMemory;
  }
  SInt32 c = 0;
  for (SInt32 j = 0; j < variables; ++j) {
    if (m->excluded != nullptr && m->excluded[j]) continue;
    const SInt32 n = levels[j + 1];
    if (n == -1) {
      m->columnVariable[c] = j;
      m->columnLevel[c++] = -1;
    } else {
      for (SInt32 k = 1; k < n; ++k) {
        m->columnVariable[c] = j;
        m->columnLevel[c++] = k;
      }
    }
  }
  return m->L > 1 ? kFitDone : kFitFewResponseLevels;
}

void SetModelParameters(LogisticModel* m, const double* values) {
  std::memcpy(m->parameters, values, size_t(m->P) * 8);
}

/* ---- The cursor ---- */

SInt16 OpenCursor(LogisticCursor* c, LogisticModel* m) {
  *c = LogisticCursor{};
  c->model = m;
  c->withLogS = true;
  c->designRow = NewArray<double>(m->K);
  c->eta = NewArray<double>(size_t(m->L > 0 ? m->L - 1 : 0));
  c->probabilities = NewArray<double>(size_t(m->L > 0 ? m->L - 1 : 0));
  c->previousDesign = NewArray<double>(m->K);
  if (c->designRow == nullptr || c->eta == nullptr || c->probabilities == nullptr || c->previousDesign == nullptr) {
    CloseCursor(c);
    return kFitNoMemory;
  }
  return kFitDone;
}

SInt16 CursorFirstRow(LogisticCursor* c) {
  if (c->model->data->rowsUsed < 1) return 1;
  EvaluateRow(c, 0);
  return 0;
}

SInt16 CursorNextRow(LogisticCursor* c) {
  const SInt32 p = c->position + 1;
  if (p >= c->model->data->rowsUsed) {
    c->position = p;
    return 1;
  }
  EvaluateRow(c, p);
  return 0;
}

void CloseCursor(LogisticCursor* c) {
  FreeArray(&c->designRow);
  FreeArray(&c->eta);
  FreeArray(&c->probabilities);
  FreeArray(&c->previousDesign);
}

/* ---- Passes over all rows ---- */

void LogLikelihoodPass(LogisticModel* m, double* gradient, bool withHessian, double* value, SInt16* status) {
  const SInt32 P = m->P, stride = m->K + 1, levels = m->L - 1;
  *value = 0.0;
  *status = kPassFailed;
  if (gradient != nullptr) std::memset(gradient, 0, size_t(P) * 8);
  const bool same = SameParameters(m);
  if (!same) m->passValueValid = m->passHessianValid = 0;
  if (gradient == nullptr && same && m->passValueValid && (!withHessian || m->passHessianValid)) {
    *value = m->passValue;
    *status = kPassDone;
    return;
  }
  if (withHessian && m->passHessian == nullptr) {
    m->passHessian = NewArray<double>(size_t(P) * size_t(P));
    if (m->passHessian == nullptr) {
      *status = kPassNoMemory;
      return;
    }
  }
  double* H = withHessian ? m->passHessian : nullptr;
  if (H != nullptr) std::memset(H, 0, size_t(P) * size_t(P) * 8);
  if (H != nullptr) m->passHessianValid = 0;
  if (m->L == 2) {
    double* scratch = NewArray<double>(BinaryScratchDoubles(stride));
    if (scratch == nullptr) {
      *status = kPassNoMemory;
      return;
    }
    double sum = 0.0;
    const bool done = BinaryPass(m, scratch, gradient, H, &sum);
    FreeArray(&scratch);
    if (!done) {
      *status = kPassStopped;
      m->passValueValid = 0;
      return;
    }
    FinishPass(m, H, sum, value, status);
    return;
  }
  LogisticCursor c;
  double* x = NewArray<double>(size_t(stride));
  if (x == nullptr || OpenCursor(&c, m) != kFitDone) {
    FreeArray(&x);
    *status = kPassNoMemory;
    return;
  }
  x[0] = 1.0;
  double sum = 0.0;
  SInt32 step = 0;
  for (SInt16 more = CursorFirstRow(&c); more == 0; more = CursorNextRow(&c), ++step) {
    if (step % kPollRows == 0 && StopComputation()) {
      *status = kPassStopped;
      break;
    }
    if (c.response > 0) sum += c.eta[c.response - 1];
    sum -= c.logS;
    if (gradient != nullptr) {
      for (SInt32 i = 0; i < levels; ++i) {
        const double e = (c.response == i + 1 ? 1.0 : 0.0) - c.probabilities[i];
        double* g = gradient + size_t(i) * size_t(stride);
        g[0] += e;
        for (SInt32 k = 0; k < m->K; ++k) g[k + 1] += e * c.designRow[k];
      }
    }
    if (H == nullptr) continue;
    std::memcpy(x + 1, c.designRow, size_t(m->K) * 8);
    /* Block (i, t) of the lower triangle grows by w(i, t) x x': w is
       P_i (P_i - 1) on the diagonal blocks, P_i P_t off them. */
    for (SInt32 i = 0; i < levels; ++i) {
      for (SInt32 t = 0; t <= i; ++t) {
        const double wit = c.probabilities[i] * (c.probabilities[t] - (i == t ? 1.0 : 0.0));
        for (SInt32 ja = 0; ja < stride; ++ja) {
          const double f = wit * x[ja];
          double* row = H + size_t(i * stride + ja) * size_t(P) + size_t(t * stride);
          const SInt32 last = i == t ? ja : stride - 1;
          for (SInt32 jb = 0; jb <= last; ++jb) row[jb] += f * x[jb];
        }
      }
    }
  }
  CloseCursor(&c);
  FreeArray(&x);
  if (*status == kPassStopped) {
    m->passValueValid = 0;
    return;
  }
  FinishPass(m, H, sum, value, status);
}

void LogLikelihood(LogisticModel* m, double* gradient, double* value, SInt16* status) {
  LogLikelihoodPass(m, gradient, false, value, status);
}

SInt16 UpdateLogLikelihood(LogisticModel* m) {
  SInt16 status = kPassFailed;
  double value = 0.0;
  LogLikelihood(m, nullptr, &value, &status);
  switch (status) {
    case kPassDone: m->logLikelihood = value; return kFitDone;
    case kPassStopped: return kFitStopped;
    case kPassNoMemory: return kFitNoMemory;
    default: return kFitLineSearchFailed;
  }
}

void LogLikelihoodHessian(LogisticModel* m, double* hessian, SInt16* status) {
  double value = 0.0;
  LogLikelihoodPass(m, nullptr, true, &value, status);
  if (*status == kPassDone) std::memcpy(hessian, m->passHessian, size_t(m->P) * size_t(m->P) * 8);
}

namespace {

SInt16 MatrixFitCode() {
  switch (MatError()) {
    case kMatNoError: return kFitDone;
    case kMatNoMemory: return kFitNoMemory;
    case kMatSingular: return kFitSingularInformation;
    case kMatStopped: return kFitStopped;
    default: return kFitUnexpected;
  }
}

}  // namespace

SInt16 ComputeStandardErrors(LogisticModel* m) {
  const SInt32 P = m->P;
  double* h = NewArray<double>(size_t(P) * size_t(P));
  if (h == nullptr) return kFitNoMemory;
  SInt16 status = kPassFailed;
  LogLikelihoodHessian(m, h, &status);
  if (status != kPassDone) {
    FreeArray(&h);
    return status == kPassStopped ? kFitStopped : status == kPassNoMemory ? kFitNoMemory : kFitLineSearchFailed;
  }
  MatrixHandle s = NewSizedMatrix(kMatExtended, kMatSymmetric, UInt32(P), UInt32(P));
  SInt16 code = MatrixFitCode();
  if (code == kFitDone) {
    for (SInt32 i = 1; i <= P; ++i)
      for (SInt32 j = 1; j <= i; ++j)
        *reinterpret_cast<double*>(GetElement(s, UInt32(i), UInt32(j))) = h[size_t(i - 1) * size_t(P) + size_t(j - 1)];
    KMultiply(s, -1.0);
    code = MatrixFitCode();
  }
  if (code == kFitDone) {
    SymInverse(s, &s, nullptr);
    code = MatrixFitCode();
  }
  if (code == kFitDone) {
    for (SInt32 k = 1; k <= P; ++k)
      m->standardErrors[k - 1] = std::sqrt(*reinterpret_cast<const double*>(GetElement(s, UInt32(k), UInt32(k))));
  } else if (code == kFitSingularInformation) {
    for (SInt32 k = 0; k < P; ++k) m->standardErrors[k] = ReturnMissingExtended();
  }
  KillMatrix(&s);
  FreeArray(&h);
  return code;
}

}  // namespace logregress
