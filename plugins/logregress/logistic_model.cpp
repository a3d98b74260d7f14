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
#include "logistic_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

/* The likelihood passes poll for a stop before every this many rows. */
constexpr SInt32 kPollRows = 10;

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
  double top = 0.0;
  const SInt32 stride = m->K + 1;
  for (SInt32 i = 0; i + 1 < m->L; ++i) {
    const double* b = m->parameters + size_t(i) * size_t(stride);
    double eta = b[0];
    for (SInt32 k = 0; k < m->K; ++k) eta += b[k + 1] * c->designRow[k];
    c->eta[i] = eta;
    if (eta > top) top = eta;
  }
  double scaled = std::exp(-top);
  for (SInt32 i = 0; i + 1 < m->L; ++i) {
    c->probabilities[i] = std::exp(c->eta[i] - top);
    scaled += c->probabilities[i];
  }
  for (SInt32 i = 0; i + 1 < m->L; ++i) c->probabilities[i] /= scaled;
  c->logS = top + std::log(scaled);
  c->S = std::exp(c->logS);
}

}  // namespace

SInt16 LogisticFitStatus(SInt16 code) {
  switch (code) {
    case kFitDone: return 0;
    case kFitNoMemory: return 402;
    case kFitFewResponseLevels: return kStatusFewResponseLevels;
    case kFitFewPredictorLevels: return kStatusFewPredictorLevels;
    case kFitNoRows:
    case kFitNoPatternRows: return 404;
    case kFitStopped: return 401;
    case kFitSingularNewton: return kStatusSingularNewton;
    case kFitSingularInformation: return kStatusSingularInformation;
    case kFitNotConverged: return kStatusNotConverged;
    case kFitLineSearchFailed: return kStatusLineSearchFailed;
    default: return 402;
  }
}

/* ---- The model ---- */

void FreeLogisticModel(LogisticModel* m) {
  FreeArray(&m->parameters);
  FreeArray(&m->standardErrors);
  FreeArray(&m->excluded);
  FreeArray(&m->columnVariable);
  FreeArray(&m->columnLevel);
  m->data = nullptr;
}

SInt16 BuildLogisticModel(LogisticModel* m, LogisticData* data, const UInt8* excluded) {
  *m = LogisticModel{};
  m->iterationLimit = kDefaultModelIterationLimit;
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
  if (m->columnVariable == nullptr || m->columnLevel == nullptr || m->parameters == nullptr ||
      m->standardErrors == nullptr) {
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

void GetModelGoodnessOfFit(const LogisticModel* m, GoodnessOfFitPair out[3]) {
  for (int t = 0; t < 3; ++t) out[t] = m->fit[t];
}

void GetModelColumn(const LogisticModel* m, SInt32 c, SInt32* variable, SInt32* level) {
  *variable = m->columnVariable[c - 1];
  *level = m->columnLevel[c - 1];
}

double ModelCoefficient(const LogisticModel* m, SInt32 i, SInt32 j) {
  return m->parameters[size_t(m->K + 1) * size_t(i - 2) + size_t(j)];
}

void SetModelParameters(LogisticModel* m, const double* values) {
  std::memcpy(m->parameters, values, size_t(m->P) * 8);
}

/* ---- The cursor ---- */

SInt16 OpenCursor(LogisticCursor* c, LogisticModel* m) {
  *c = LogisticCursor{};
  c->model = m;
  c->designRow = NewArray<double>(m->K);
  c->eta = NewArray<double>(size_t(m->L > 0 ? m->L - 1 : 0));
  c->probabilities = NewArray<double>(size_t(m->L > 0 ? m->L - 1 : 0));
  if (c->designRow == nullptr || c->eta == nullptr || c->probabilities == nullptr) {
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
}

/* ---- Passes over all rows ---- */

void LogLikelihood(LogisticModel* m, double* gradient, double* value, SInt16* status) {
  *value = 0.0;
  *status = kPassFailed;
  if (gradient != nullptr) std::memset(gradient, 0, size_t(m->P) * 8);
  LogisticCursor c;
  if (OpenCursor(&c, m) != kFitDone) {
    *status = kPassNoMemory;
    return;
  }
  const SInt32 stride = m->K + 1;
  double sum = 0.0;
  SInt32 step = 0;
  for (SInt16 more = CursorFirstRow(&c); more == 0; more = CursorNextRow(&c), ++step) {
    if (step % kPollRows == 0 && StopComputation()) {
      CloseCursor(&c);
      *status = kPassStopped;
      return;
    }
    if (c.response > 0) sum += c.eta[c.response - 1];
    sum -= c.logS;
    if (gradient == nullptr) continue;
    for (SInt32 i = 0; i + 1 < m->L; ++i) {
      const double e = (c.response == i + 1 ? 1.0 : 0.0) - c.probabilities[i];
      double* g = gradient + size_t(i) * size_t(stride);
      g[0] += e;
      for (SInt32 k = 0; k < m->K; ++k) g[k + 1] += e * c.designRow[k];
    }
  }
  CloseCursor(&c);
  *value = sum;
  *status = kPassDone;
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
  const SInt32 P = m->P, stride = m->K + 1, levels = m->L - 1;
  std::memset(hessian, 0, size_t(P) * size_t(P) * 8);
  *status = kPassFailed;
  LogisticCursor c;
  double* x = NewArray<double>(size_t(stride));
  double* w = NewArray<double>(size_t(levels) * size_t(levels));
  if (x == nullptr || w == nullptr || OpenCursor(&c, m) != kFitDone) {
    FreeArray(&x);
    FreeArray(&w);
    *status = kPassNoMemory;
    return;
  }
  x[0] = 1.0;
  SInt32 step = 0;
  for (SInt16 more = CursorFirstRow(&c); more == 0; more = CursorNextRow(&c), ++step) {
    if (step % kPollRows == 0 && StopComputation()) {
      *status = kPassStopped;
      break;
    }
    std::memcpy(x + 1, c.designRow, size_t(m->K) * 8);
    /* w(i, i') = P_i (P_i' - 1) on the diagonal, P_i P_i' off it. */
    for (SInt32 i = 0; i < levels; ++i)
      for (SInt32 t = 0; t <= i; ++t)
        w[i * levels + t] = c.probabilities[i] * (c.probabilities[t] - (i == t ? 1.0 : 0.0));
    for (SInt32 a = 0; a < P; ++a) {
      const SInt32 ia = a / stride, ja = a % stride;
      const double xa = x[ja];
      double* row = hessian + size_t(a) * size_t(P);
      for (SInt32 b = 0; b <= a; ++b) {
        const SInt32 ib = b / stride, jb = b % stride;
        row[b] += w[ia * levels + ib] * xa * x[jb];
      }
    }
  }
  CloseCursor(&c);
  FreeArray(&x);
  FreeArray(&w);
  if (*status == kPassStopped) return;
  for (SInt32 a = 0; a < P; ++a)
    for (SInt32 b = a + 1; b < P; ++b) hessian[size_t(a) * size_t(P) + size_t(b)] = hessian[size_t(b) * size_t(P) + size_t(a)];
  *status = kPassDone;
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
