/*
** Fitting the logistic model: the Newton solver finds a root of the
** log-likelihood's gradient with the Hessian as its Jacobian; when the
** Hessian at that answer is not negative on its whole diagonal, the answer
** is no maximum and the quasi-Newton minimiser starts again from the start
** point on minus the log-likelihood. A maximum found by Newton's method is
** finished by up to three full Newton steps past the solver's gradient
** test, so that the fit is converged to the last digits it shows. A run that reaches its iteration
** limit still leaves its parameters in the model but reports the
** not-converged warning (code 10), which the calculation keeps apart from
** real failures.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "logregress_model.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"

namespace logregress {

namespace {

SInt16 PassCode(SInt16 status) { return status <= kPassNoMemory ? status : kPassFailed; }

SInt16 GradientOfLL(SInt32, const double* x, double* result, void* context) {
  auto* m = static_cast<LogisticModel*>(context);
  SetModelParameters(m, x);
  double value = 0.0;
  SInt16 status = kPassFailed;
  LogLikelihood(m, result, &value, &status);
  return PassCode(status);
}

/* The Newton solver's vector function: the gradient, with the Hessian
   computed in the same pass, since the solver asks for it next at the same
   point (its Jacobian). */
SInt16 GradientAndHessianOfLL(SInt32, const double* x, double* result, void* context) {
  auto* m = static_cast<LogisticModel*>(context);
  SetModelParameters(m, x);
  double value = 0.0;
  SInt16 status = kPassFailed;
  LogLikelihoodPass(m, result, true, &value, &status);
  return PassCode(status);
}

SInt16 HessianOfLL(SInt32, const double* x, const double*, double* jacobian, const VectorOperation*,
                   void* context) {
  auto* m = static_cast<LogisticModel*>(context);
  SetModelParameters(m, x);
  SInt16 status = kPassFailed;
  LogLikelihoodHessian(m, jacobian, &status);
  return PassCode(status);
}

SInt16 MinusLL(SInt32, const double* x, double* result, void* context) {
  auto* m = static_cast<LogisticModel*>(context);
  SetModelParameters(m, x);
  double value = 0.0;
  SInt16 status = kPassFailed;
  LogLikelihood(m, nullptr, &value, &status);
  *result = -value;
  return PassCode(status);
}

SInt16 MinusGradientOfLL(SInt32 n, const double* x, double* result, void* context) {
  const SInt16 status = GradientOfLL(n, x, result, context);
  for (SInt32 i = 0; i < n; ++i) result[i] = -result[i];
  return status;
}

SInt16 HessianCode(SInt16 status) {
  switch (status) {
    case kPassDone: return kFitDone;
    case kPassStopped: return kFitStopped;
    case kPassNoMemory: return kFitNoMemory;
    default: return kFitLineSearchFailed;
  }
}

void SetStart(double* x, const double* start, SInt32 n) {
  if (start != nullptr)
    std::memcpy(x, start, size_t(n) * 8);
  else
    std::memset(x, 0, size_t(n) * 8);
}

/* The Newton solver stops once no gradient entry reaches 1e-5, which can
   leave the parameters some 1e-7 short of the maximum: enough to move a
   shown odds ratio. From there a few full Newton steps finish the climb,
   each squaring the error; a step is kept only while it shrinks the
   gradient without lowering the log-likelihood, so a fit already at the
   bottom of the rounding noise stays where it is. The iteration history is
   the solver's and is left as it was. */
void FinishClimb(LogisticModel* m, double* x, const double* hessian) {
  constexpr int kFinishingSteps = 3;
  const SInt32 n = m->P;
  const size_t un = size_t(n);
  std::vector<double> gradient(un), trialGradient(un), trial(un), a(un * un), scale(un);
  std::vector<SInt32> permutation(un);
  auto largest = [](const std::vector<double>& v) {
    double most = 0.0;
    for (double e : v) most = std::max(most, std::fabs(e));
    return most;
  };
  SetModelParameters(m, x);
  double value = 0.0;
  SInt16 pass = kPassFailed;
  LogLikelihood(m, gradient.data(), &value, &pass);
  if (pass != kPassDone) return;
  std::memcpy(a.data(), hessian, un * un * 8);
  for (int step = 0; step < kFinishingSteps && largest(gradient) > 0.0; ++step) {
    double parity = 1.0;
    Boolean singular = false;
    LUDecompose(a.data(), n, permutation.data(), &parity, scale.data(), &singular);
    if (singular) break;
    for (size_t i = 0; i < un; ++i) trial[i] = -gradient[i];
    LUBackSubstitute(a.data(), n, permutation.data(), trial.data());
    for (size_t i = 0; i < un; ++i) trial[i] += x[i];
    SetModelParameters(m, trial.data());
    double trialValue = 0.0;
    LogLikelihood(m, trialGradient.data(), &trialValue, &pass);
    if (pass != kPassDone || !(largest(trialGradient) < largest(gradient)) ||
        trialValue < value - 1e-12 * std::fabs(value))
      break;
    std::memcpy(x, trial.data(), un * 8);
    gradient = trialGradient;
    value = trialValue;
    LogLikelihoodHessian(m, a.data(), &pass);
    if (pass != kPassDone) break;
  }
  SetModelParameters(m, x);
}

/* The Newton run and its verdict; *warning when it stopped short. */
SInt16 NewtonFit(LogisticModel* m, double* x, double* hessian, const ProgressOperation* progress, bool* warning,
                 bool* isMaximum) {
  const SInt32 n = m->P;
  MinimiserOptions options = kNewtonOptions;
  options.iterationLimit = m->iterationLimit;
  const VectorOperation gradient{m, GradientAndHessianOfLL};
  const JacobianOperation jacobian{m, HessianOfLL};
  SInt32 iterations = 0;
  SInt16 status = 0;
  NewtonSolve(options, progress, x, n, &iterations, &status, gradient, &jacobian);
  switch (status) {
    case 0: break;
    case 1:
    case 2:
    case 3: *warning = true; break;
    case 4:
    case 8:
    case 9: return kFitLineSearchFailed;
    case 5: return kFitStopped;
    case 6: return kFitNoMemory;
    case 7: return kFitSingularNewton;
    default: return kFitUnexpected;
  }
  SetModelParameters(m, x);
  SInt16 code = UpdateLogLikelihood(m);
  if (code != kFitDone) return code;
  SInt16 pass = kPassFailed;
  LogLikelihoodHessian(m, hessian, &pass);
  code = HessianCode(pass);
  if (code != kFitDone) return code;
  *isMaximum = true;
  for (SInt32 i = 0; i < n; ++i)
    if (!(hessian[size_t(i) * size_t(n) + size_t(i)] < 0.0)) *isMaximum = false;
  if (status != 0 || !*isMaximum) return kFitDone;
  FinishClimb(m, x, hessian);
  code = UpdateLogLikelihood(m);
  if (code != kFitDone) return code;
  LogLikelihoodHessian(m, hessian, &pass);
  return HessianCode(pass);
}

SInt16 QuasiNewtonFit(LogisticModel* m, double* x, const ProgressOperation* progress, bool* warning) {
  MinimiserOptions options = kQuasiNewtonOptions;
  options.iterationLimit = m->iterationLimit;
  const ScalarOperation function{m, MinusLL};
  const GradientOperation gradient{m, MinusGradientOfLL};
  SInt32 iterations = 0;
  SInt16 status = 0;
  double value = 0.0;
  QuasiNewtonMinimise(options, progress, x, m->P, &iterations, &status, &value, function, gradient);
  switch (status) {
    case 0:
    case 1: break;
    case 2: *warning = true; break;
    case 3:
    case 6: return kFitLineSearchFailed;
    case 4: return kFitStopped;
    case 5: return kFitNoMemory;
    default: return kFitUnexpected;
  }
  SetModelParameters(m, x);
  return UpdateLogLikelihood(m);
}

}  // namespace

SInt16 FitLogisticModel(LogisticModel* m, const double* start, const ProgressOperation* progress) {
  const SInt32 n = m->P;
  auto* x = reinterpret_cast<double*>(NiceNewPtrClear(Size(n < 1 ? 1 : n) * 8));
  auto* hessian = reinterpret_cast<double*>(NiceNewPtrClear(Size(n < 1 ? 1 : n) * Size(n < 1 ? 1 : n) * 8));
  SInt16 code = kFitNoMemory;
  bool warning = false;
  if (x != nullptr && hessian != nullptr) {
    SetStart(x, start, n);
    bool isMaximum = false;
    code = NewtonFit(m, x, hessian, progress, &warning, &isMaximum);
    if (code == kFitDone && !isMaximum) {
      SetStart(x, start, n);
      code = QuasiNewtonFit(m, x, progress, &warning);
    }
  }
  if (x != nullptr) DisposePtr(reinterpret_cast<Ptr>(x));
  if (hessian != nullptr) DisposePtr(reinterpret_cast<Ptr>(hessian));
  return code == kFitDone && warning ? SInt16(kFitNotConverged) : code;
}

SInt16 FitInterceptOnly(LogisticModel* m) {
  const SInt32 variables = m->data->variableCount - 1;
  auto* flags = reinterpret_cast<UInt8*>(NiceNewPtrClear(Size(variables < 1 ? 1 : variables)));
  if (flags == nullptr) return kFitNoMemory;
  std::memset(flags, 1, size_t(variables < 1 ? 1 : variables));
  LogisticModel reduced;
  SInt16 code = BuildLogisticModel(&reduced, m->data, flags);
  DisposePtr(reinterpret_cast<Ptr>(flags));
  if (code != kFitDone) {
    FreeLogisticModel(&reduced);
    return code;
  }
  reduced.iterationLimit = m->iterationLimit;
  code = FitLogisticModel(&reduced, nullptr, nullptr);
  m->ll0 = reduced.logLikelihood;
  FreeLogisticModel(&reduced);
  return code;
}

}  // namespace logregress
