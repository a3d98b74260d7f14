/*
** The F test of an analysis-of-variance style table and the bookkeeping of
** a plug-in's inference settings.
**
** An FRecord moves through states as its numbers become known: sums of
** squares and degrees of freedom (2), then the mean square (1), then F and
** its upper-tail p-value (0). CalcFStats takes an effect line as far as the
** error line allows and leaves the rest missing, keeping the state that
** tells a table which columns it can show. The p-value is ProbF (CACM
** Algorithm 322, about 1e-10).
*/
#include <cmath>

#include "analysis_support.h"
#include "foundation/missing_values.h"
#include "probability.h"

namespace {

constexpr UInt8 kNoRounding = 0;

bool HasMeanSquare(const FRecord& r) { return r.state == kFComplete || r.state == kFMeanSquareKnown; }

/* Unordered values (a missing one) count as equal: a setting that was and
   is missing has not changed. */
UInt8 ValueDiffers(double a, double b) { return (a < b || a > b) ? 1 : 0; }

void NoTest(FRecord* effect) {
  effect->f = ReturnMissingExtended();
  effect->pValue = ReturnMissingExtended();
}

/* The upper tail of F at 0 is the whole distribution; ProbF itself is
   defined for F > 0 only. */
double UpperTailF(SInt32 df1, SInt32 df2, double f) {
  if (f == 0.0 && df1 >= 1 && df2 >= 1) return 1.0;
  return ProbF(df1, df2, f, kNoRounding);
}

}  // namespace

extern "C" void InitFArray(FRecord* records, SInt32 count) {
  if (records == nullptr || count < 1) return;
  for (SInt32 i = 0; i < count; ++i) records[i] = FRecord{kFEmpty, 0, 0.0, 0.0, 0.0, 0.0};
}

extern "C" void CalcFStats(FRecord* effect, FRecord* error) {
  if (effect == nullptr || error == nullptr) return;
  if (effect->state == kFSumsKnown && effect->degreesOfFreedom > 0) {
    effect->meanSquare = effect->sumOfSquares / double(effect->degreesOfFreedom);
    effect->state = kFMeanSquareKnown;
  }
  if (!HasMeanSquare(*effect)) {
    effect->meanSquare = ReturnMissingExtended();
    NoTest(effect);
    return;
  }
  if (error->state == kFSumsKnown) {
    if (error->degreesOfFreedom > 0) {
      error->meanSquare = error->sumOfSquares / double(error->degreesOfFreedom);
      error->state = kFMeanSquareKnown;
    } else {
      error->meanSquare = ReturnMissingExtended();
    }
  }
  if (!HasMeanSquare(*error) || !(error->meanSquare > 0.0) || std::isnan(effect->meanSquare)) {
    effect->state = kFMeanSquareKnown;
    NoTest(effect);
    return;
  }
  effect->f = effect->meanSquare / error->meanSquare;
  effect->pValue = UpperTailF(effect->degreesOfFreedom, error->degreesOfFreedom, effect->f);
  effect->state = kFComplete;
}

extern "C" void GetInferenceParChangeInfo(const InferenceParameters* oldPars, const InferenceParameters* newPars,
                                          InferenceParChangeInfo* info, UInt8 copySwitches) {
  if (oldPars == nullptr || newPars == nullptr || info == nullptr) return;
  if (copySwitches != 0) {
    info->firstSwitch = newPars->firstSwitch;
    info->secondSwitch = newPars->secondSwitch;
  } else {
    info->firstSwitch = oldPars->firstSwitch != newPars->firstSwitch ? 1 : 0;
    info->secondSwitch = oldPars->secondSwitch != newPars->secondSwitch ? 1 : 0;
  }
  info->firstValue = ValueDiffers(oldPars->firstValue, newPars->firstValue);
  info->secondValue = ValueDiffers(oldPars->secondValue, newPars->secondValue);
  info->code = oldPars->code != newPars->code ? 1 : 0;
}

extern "C" void InitInferenceParChangeInfo(InferenceParChangeInfo* info, UInt8 value) {
  if (info == nullptr) return;
  *info = InferenceParChangeInfo{value, value, value, value, value};
}

extern "C" void InitInferenceResult(InferenceResult* result) {
  if (result == nullptr) return;
  for (double& v : result->value) v = 0.0;
}
