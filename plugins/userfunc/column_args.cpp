/*
** The frame of the column functions. They take a column and a row-set
** keyword (All, Included or Excluded rows), compute their statistic once at
** begin and answer it at every row; the state they keep between begin and
** end is theirs to free. A begin that fails frees what it made before it
** answers, so no row or end follows with half a state.
**
** Which rows are excluded is read from the column's inclusion variable: a
** row is excluded only when that variable reads 0 there; a failed read, a
** missing value or a column without an inclusion variable counts as
** included, the rule by which the univariates split their two blocks.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "expressions.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "numeric_helpers.h"
#include "platform/memory/memory.h"
#include "plugins/userfunc/userfunc_column_common.h"
#include "variables.h"

namespace userfunc {
namespace {

bool IsBareColumn(const Finger* f) { return f->type == kObjectType && VariableIdOf(f) != 0; }

bool Accepts(ArgumentKind kind, const Finger* f) {
  switch (kind) {
    case kArgColumn: return IsBareColumn(f);
    case kArgRowSet: return IsFingerAExpressionCategoryReference(f) != 0;
    case kArgNotColumn: return f->type != kObjectType;
    case kArgNumberOrColumn: return f->type != kObjectType || IsBareColumn(f);
  }
  return false;
}

SInt32 CheckColumnArgs(UserFunctionMessage* m, const ColumnRules& rules) {
  if (m->argCount < rules.count) return kCheckTooFewArguments;
  if (m->argCount > rules.count) return kCheckTooManyArguments;
  SInt16 count = 0;
  const Finger* args = ArgumentsOf(m, &count);
  if (count != rules.count) return kCheckTooFewArguments;
  for (SInt16 i = 0; i < count; ++i) {
    if (!Accepts(rules.kinds[i], &args[i])) return RefuseArgument(m->result, SInt16(i + 1));
  }
  return rules.accepted;
}

}  // namespace

SInt16 RunColumnHandler(UserFunctionMessage* m, UInt16 ordinal, const ColumnRules& rules) {
  if (!StartCall(m, ordinal)) return 0;
  const SInt32 code = m->header.code;
  ColumnCall call{m, nullptr, 0};
  call.args = ArgumentsOf(m, &call.count);
  const bool complete = call.count == rules.count;
  switch (code) {
    case kUserFunctionCheck:
      m->status = CheckColumnArgs(m, rules);
      break;
    case kUserFunctionBegin:
      m->state = 0;
      if (complete) m->status = rules.begin(call);
      break;
    case kUserFunctionRow:
      if (m->state != 0 && complete) {
        rules.row(call);
      } else {
        ReturnMissing(m->result);
      }
      break;
    case kUserFunctionEnd:
      if (m->state != 0) rules.end(m->state);
      m->state = 0;
      break;
    default:
      break;
  }
  return 0;
}

SInt16 RowSetOf(const Finger* keyword) {
  Finger level;
  ClearFinger(&level);
  level.type = kShortType;
  TransValue(keyword, &level);
  SInt16 set = 0;
  std::memcpy(&set, level.value, sizeof set);
  return set >= kRowSetAll && set <= kRowSetExcluded ? set : SInt16(0);
}

bool ReadUnivariates(ObjectID column, UnivariateStats* stats) {
  Handle h = column == 0 ? nullptr : GetVariablesUnivariates(column);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(UnivariateStats))) return false;
  std::memcpy(stats, *h, sizeof *stats);
  return true;
}

const UnivariateBlock& RowSetBlock(const UnivariateStats& stats, SInt16 set) {
  return set == kRowSetIncluded ? stats.included : stats.all;
}

bool IsExcludedRow(ObjectID inclusion, SInt32 row) {
  if (inclusion == 0) return false;
  Finger f;
  ClearFinger(&f);
  if (GetValue(&f, inclusion, UInt32(row), 0, nullptr) != noErr) return false;
  const bool excluded = !IsMissing(&f) && IsZero(&f);
  DisposeFinger(&f);
  return excluded;
}

bool RowInSet(ObjectID inclusion, SInt32 row, SInt16 set) {
  if (set == kRowSetAll) return true;
  return IsExcludedRow(inclusion, row) == (set == kRowSetExcluded);
}

bool ReadNumber(ObjectID column, SInt32 row, double* x) {
  Finger f;
  ClearFinger(&f);
  if (GetValue(&f, column, UInt32(row), 0, nullptr) != noErr) return false;
  *x = IsMissing(&f) ? MissingNumber() : NumberOf(&f);
  DisposeFinger(&f);
  return true;
}

bool IsMissingNumber(double x) { return !std::isfinite(x); }

double MissingNumber() { return ReturnMissingExtended(); }

void SetAnswer(Finger* result, double x) {
  result->type = kExtendedType;
  if (IsMissingNumber(x)) {
    ReturnMissing(result);
  } else {
    SetNumber(result, x);
  }
}

bool PresentValues(ObjectID column, SInt16 set, std::vector<double>* values, SInt32* status, Size extraBytes) {
  values->clear();
  *status = 0;
  const SInt32 rows = GetVariableRowCount(column);
  if (rows <= 0) return true;
  if (MinMemCheck(Size(rows) * (Size(sizeof(double)) + extraBytes) + 32)) {
    *status = kCheckNoMemory;
    return false;
  }
  values->reserve(size_t(rows));
  const ObjectID inclusion = set == kRowSetAll ? 0 : GetInclusionVariable(column);
  for (SInt32 row = 1; row <= rows; ++row) {
    double x = 0;
    if (!ReadNumber(column, row, &x) || IsMissingNumber(x)) continue;
    if (RowInSet(inclusion, row, set)) values->push_back(x);
  }
  return true;
}

bool ExcludedDispersion(const UnivariateStats& s, ExcludedMoments* out) {
  const double nA = s.all.count, nI = s.included.count, nE = nA - nI;
  if (nE <= 1) return false;
  const double meanE = (s.all.sum - s.included.sum) / nE;
  /* The total sum of squares split into within and between parts. With no
     included value the included parts are empty rather than unknown. */
  double ss = (nA - 1) * s.all.variance - nE * nkPower(meanE - s.all.mean, 2.0);
  if (nI >= 1) ss -= nI * nkPower(s.included.mean - s.all.mean, 2.0);
  if (nI >= 2) ss -= (nI - 1) * s.included.variance;
  if (IsMissingNumber(ss)) return false;
  out->n = nE;
  out->mean = meanE;
  out->sumOfSquares = std::max(ss, 0.0);
  return true;
}

SInt32 KeepAnswer(const ColumnCall& call, double answer) {
  double* kept = reinterpret_cast<double*>(NiceNewPtr(sizeof(double)));
  if (kept == nullptr) return kCheckNoMemory;
  *kept = answer;
  call.message->state = reinterpret_cast<uintptr_t>(kept);
  return 0;
}

void AnswerKept(const ColumnCall& call) {
  SetAnswer(call.message->result, *reinterpret_cast<const double*>(call.message->state));
}

void DisposeKept(uintptr_t state) { DisposePtr(reinterpret_cast<Ptr>(state)); }

}  // namespace userfunc
