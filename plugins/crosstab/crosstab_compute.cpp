/*
** The contingency table calculation: the counts of a two-way table from
** raw rows, rows weighted by a count variable or a table typed into the
** data set; Pearson's chi-square, the likelihood-ratio G-squared
** (2 sum O ln(O/E)), the contingency coefficient sqrt(X2/(N + X2)),
** Cramer's V sqrt(X2/N/(min(r, c) - 1)); for a 2 x 2 table the
** continuity-corrected chi-square N (|ad - bc| - floor(N/2))^2 /
** (R1 R2 C1 C2) and the two-sided Fisher exact probability; per cell the
** expected counts, the adjusted residuals (O - E)/sqrt(E (1 - R/N)(1 - C/N))
** (Haberman, Biometrics 1973) and the chi-square contributions.
**
** Weighted and typed-in counts are rounded to the nearest integer, half to
** even (the current rounding direction); a negative count is left out and
** flagged.
**
** The Fisher probability sums the hypergeometric probabilities of the
** tables with the observed margins that are no more probable than the
** observed one (Agresti, Categorical Data Analysis, 3.5.1): the tables on
** the observed side of the association all count, those on the other side
** only up to the observed probability, compared with a relative slack of
** one unit in the last place so that ties count. Factorials are exact while
** every cell is at most 25, logarithms of gamma above.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "busy_signals.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "platform/numerics/fenv.h"
#include "plugins/common/number_levels.h"
#include "plugins/crosstab/crosstab.h"
#include "probability.h"

namespace crosstab {

namespace {

constexpr SInt16 kNoteComputing = 3;
constexpr SInt16 kNoteName = 1, kNoteFisher = 2;
constexpr SInt32 kExactCellLimit = 25;
constexpr SInt32 kExactLogFactorialLimit = 20;
constexpr double kTieSlack = 1.0000000000000002;

CrossTabSettings RepSettingsOf(Handle rep) {
  return *reinterpret_cast<const CrossTabSettings*>(*reinterpret_cast<AnalysisRep*>(*rep)->parameters);
}

SInt32* Cell(const NDimArray& a, SInt32 i, SInt32 j) {
  const SInt32* stride = reinterpret_cast<const SInt32*>(*a.strides);
  return reinterpret_cast<SInt32*>(*a.cells + Size(stride[0]) * i + Size(stride[1]) * j);
}

/* ---- Counting ---- */

struct CountContext {
  SInt32 layout;
  SInt16 countIndex;
  UInt8 negative;
};

/* A weighted or typed count rounded to an integer; false for none. */
bool RoundedCount(AccessMethod am, SInt16 index, CountContext& context, SInt32* count) {
  double x = 0;
  if (!GetContinuousValue(am, index, &x) || IsMissingExtended(x)) return false;
  const SInt32 n = rinttol(x);
  if (n < 0) {
    context.negative = 1;
    return false;
  }
  *count = n;
  return true;
}

OSErr AddRow(NDimCalc* calc, void* cell) {
  CountContext& context = *static_cast<CountContext*>(calc->userData);
  SInt32 n = 1;
  if (context.layout == kLayoutWeighted && !RoundedCount(calc->accessMethod, context.countIndex, context, &n))
    return noErr;
  *static_cast<SInt32*>(cell) += n;
  calc->array->rowTotal += n;
  return noErr;
}

/* A typed-in table: the cell's column says which variable holds it. */
OSErr AddTypedCell(NDimCalc* calc, void* cell) {
  CountContext& context = *static_cast<CountContext*>(calc->userData);
  NDimArray* a = calc->array;
  const SInt32 columns = reinterpret_cast<const SInt16*>(*a->levelCounts)[1] + 1;
  const SInt32 column = SInt32((static_cast<const char*>(cell) - *a->cells) / a->cellSize) % columns;
  SInt32 n = 0;
  const SInt16 index = ReturnVarAccessIndex(calc->accessMethod, kRoleContinuous, SInt16(column));
  double x = 0;
  if (!GetContinuousValue(calc->accessMethod, index, &x) || IsMissingExtended(x)) {
    ++a->rowsSkipped;
    return noErr;
  }
  if (!RoundedCount(calc->accessMethod, index, context, &n)) return noErr;
  *static_cast<SInt32*>(cell) += n;
  a->rowTotal += n;
  return noErr;
}

OSErr AddToMargin(NDimCalc*, void* cell, void* margin) {
  *static_cast<SInt32*>(margin) += *static_cast<const SInt32*>(cell);
  return noErr;
}

/* The counts of a raw or weighted table whose two grouping variables hold
   plain numbers, from block reads of numbers: the array BuildNDimArray
   makes (levels from 1, index 0 the margins, a row whose value is none of
   the levels counted at index 0 as it counts it, the margins gathered in
   the same order), without a message per row. Answers false, having done
   nothing, when a grouping cannot be read so. */
bool CountFromNumbers(AccessMethod am, const SInt16 access[2], CountContext& context, NDimArray* a, OSErr* status) {
  nbplugin::NumberLevels levels[2];
  if (!levels[0].Prepare(am, access[0]) || !levels[1].Prepare(am, access[1])) return false;
  InitNDimArray(a);
  a->dimensionCount = 2;
  a->cellSize = sizeof(SInt32);
  a->levelCounts = NiceNewHandleClear(2 * sizeof(SInt16));
  a->strides = NiceNewHandleClear(2 * sizeof(SInt32));
  auto fail = [&](OSErr error) {
    DiposeNDimArray(a, nullptr);
    *status = error;
    return true;
  };
  if (a->levelCounts == nullptr || a->strides == nullptr) return fail(kAccessNoMemory);
  SInt16 counts[2];
  SInt64 stride = sizeof(SInt32), inner = 1;
  for (SInt16 d = 1; d >= 0; --d) {
    counts[d] = ReturnNumLevels(am, access[d], kIncludedRows);
    reinterpret_cast<SInt16*>(*a->levelCounts)[d] = counts[d];
    reinterpret_cast<SInt32*>(*a->strides)[d] = SInt32(stride);
    stride *= counts[d] + 1;
    inner *= counts[d];
    if (stride > 0x7FFFFFFF) return fail(kAccessNoMemory);
  }
  if (inner == 1) return fail(kAccessOneLevel);
  if (inner == 0) return fail(kAccessTooFewRows);
  a->innerCells = SInt32(inner);
  a->totalCells = SInt32(stride / SInt64(sizeof(SInt32)));
  a->cells = NiceNewHandleClear(Size(a->totalCells) * Size(sizeof(SInt32)));
  if (a->cells == nullptr) return fail(kAccessNoMemory);

  const bool weighted = context.layout == kLayoutWeighted;
  const SInt16 indexes[3] = {access[0], access[1], context.countIndex};
  const SInt16 n = weighted ? 3 : 2;
  constexpr SInt32 kBlockRows = 4096;
  std::vector<double> block(size_t(kBlockRows) * size_t(n));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  const SInt32 stride0 = reinterpret_cast<const SInt32*>(*a->strides)[0] / SInt32(sizeof(SInt32));
  SInt32 used = 0, skipped = 0, total = 0;
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    if (StopComputation()) return fail(kAccessStopped);
    got = AccessReadContinuousRows(am, first, kBlockRows, n, indexes, block.data(), flags.data());
    SInt32* cells = reinterpret_cast<SInt32*>(*a->cells);
    for (SInt32 r = 0; r < got; ++r) {
      if (flags[size_t(r)] & kAccessRowExcluded) continue;
      if (flags[size_t(r)] & kAccessRowMissing) {
        ++skipped;
        continue;
      }
      ++used;
      const double* v = &block[size_t(r) * size_t(n)];
      SInt32 count = 1;
      if (weighted) {
        if (IsMissingExtended(v[2])) continue;
        count = rinttol(v[2]);
        if (count < 0) {
          context.negative = 1;
          continue;
        }
      }
      const SInt16 i = levels[0].Level(v[0]), j = levels[1].Level(v[1]);
      cells[(i <= counts[0] ? i : 0) * stride0 + (j <= counts[1] ? j : 0)] += count;
      total += count;
    }
  }
  a->rowsUsed = used;
  a->rowsSkipped = skipped;
  a->rowTotal = total;
  if (total < 2) return fail(kAccessTooFewRows);
  /* The margins: each column's over the rows, each row's over the
     columns, then the corner over the row margins. */
  for (SInt32 j = 1; j <= counts[1]; ++j)
    for (SInt32 i = 1; i <= counts[0]; ++i) *Cell(*a, 0, j) += *Cell(*a, i, j);
  for (SInt32 i = 1; i <= counts[0]; ++i)
    for (SInt32 j = 1; j <= counts[1]; ++j) *Cell(*a, i, 0) += *Cell(*a, i, j);
  for (SInt32 i = 1; i <= counts[0]; ++i) *Cell(*a, 0, 0) += *Cell(*a, i, 0);
  *status = noErr;
  return true;
}

OMStatus BuildCounts(Handle rep, NDimArray* array, UInt8* negative) {
  const CrossTabSettings s = RepSettingsOf(rep);
  AccessMethod am = reinterpret_cast<AnalysisRep*>(*rep)->accessMethod;
  CountContext context{s.layout, 0, 0};
  NDimCalc calc{};
  calc.cellSize = sizeof(SInt32);
  calc.dimensionCount = 2;
  calc.buildMargins = AddToMargin;
  calc.accessMethod = am;
  calc.array = array;
  calc.userData = &context;
  OSErr status = noErr;
  if (s.layout == kLayoutTable) {
    calc.keepMissing = 1;
    calc.addRow = AddTypedCell;
    status = Load2WayTable(&calc);
  } else {
    const SInt16 access[2] = {ReturnVarAccessIndex(am, kRoleNominal, 1), ReturnVarAccessIndex(am, kRoleNominal, 2)};
    context.countIndex = ReturnVarAccessIndex(am, kRoleContinuous, 1);
    bool counted = false;
    try {
      counted = CountFromNumbers(am, access, context, array, &status);
    } catch (const std::bad_alloc&) {
      DiposeNDimArray(array, nullptr);
      status = kAnalysisNoMemory;
      counted = true;
    }
    if (!counted) {
      calc.accessIndexes = NiceNewHandleClear(2 * sizeof(SInt16));
      if (calc.accessIndexes == nullptr) return kAnalysisNoMemory;
      std::memcpy(*calc.accessIndexes, access, sizeof access);
      calc.addRow = AddRow;
      status = BuildNDimArray(&calc);
      DisposeHandle(calc.accessIndexes);
    }
  }
  *negative = context.negative;
  if (status == kAnalysisTooManyCells) return kTooManyCells;
  if (status == kAnalysisNoCellHasRows) return kNoCellHasRows;
  return status;
}

/* ---- Statistics ---- */

struct Margins {
  SInt32 r, c;
  double n;
};

Margins MarginsOf(const NDimArray& a) { return Margins{RowsOf(a), ColumnsOf(a), double(*Cell(a, 0, 0))}; }

/* Walks the inner cells, row by row, filling the arrays that are given
   (nil: not wanted) and the sums. */
struct CellWalk {
  double chiSquare = 0, likelihood = 0;
  SInt32 empty = 0;
  bool zeroExpected = false;
};

CellWalk WalkCells(const NDimArray& a, Handle expected, Handle residuals, Handle contributions) {
  const Margins m = MarginsOf(a);
  CellWalk w;
  SInt32 k = 0;
  for (SInt32 i = 1; i <= m.r; ++i) {
    const double ri = *Cell(a, i, 0);
    for (SInt32 j = 1; j <= m.c; ++j, ++k) {
      const double cj = *Cell(a, 0, j), o = *Cell(a, i, j);
      if (o == 0) ++w.empty;
      const double e = ri * cj / m.n;
      if (expected != nullptr) reinterpret_cast<double*>(*expected)[k] = e;
      if (!(e > 0)) {
        w.zeroExpected = true;
        if (residuals != nullptr) reinterpret_cast<double*>(*residuals)[k] = ReturnMissingExtended();
        if (contributions != nullptr) reinterpret_cast<double*>(*contributions)[k] = ReturnMissingExtended();
        continue;
      }
      const double d = o - e, contribution = d * d / e;
      w.chiSquare += contribution;
      if (w.empty == 0) w.likelihood += o * std::log(o / e);
      if (residuals != nullptr)
        reinterpret_cast<double*>(*residuals)[k] = d / std::sqrt(e * (1 - ri / m.n) * (1 - cj / m.n));
      if (contributions != nullptr) reinterpret_cast<double*>(*contributions)[k] = contribution;
    }
  }
  return w;
}

/* Makes the per-cell arrays the settings ask for and the outcome lacks. */
OMStatus AddCellArrays(Handle outcome, const CrossTabSettings& s, UInt8* flags) {
  const NDimArray a = OutcomeOf(outcome)->counts;
  const Size bytes = Size(RowsOf(a)) * ColumnsOf(a) * Size(sizeof(double));
  const bool zero = OutcomeOf(outcome)->zeroExpected != 0;
  Handle made[3] = {};
  const bool want[3] = {s.expected && OutcomeOf(outcome)->expected == nullptr,
                        s.residuals && OutcomeOf(outcome)->residuals == nullptr && !zero,
                        s.contributions && OutcomeOf(outcome)->contributions == nullptr && !zero};
  if (!want[0] && !want[1] && !want[2]) return kOMDone;
  for (int k = 0; k < 3; ++k) {
    if (!want[k]) continue;
    made[k] = NiceNewHandleClear(bytes);
    if (made[k] == nullptr) {
      for (Handle& h : made) DisposeAndClear(&h);
      return kAnalysisNoMemory;
    }
  }
  WalkCells(a, made[0], made[1], made[2]);
  Handle* slots[3] = {&OutcomeOf(outcome)->expected, &OutcomeOf(outcome)->residuals, &OutcomeOf(outcome)->contributions};
  for (int k = 0; k < 3; ++k) {
    if (made[k] == nullptr) continue;
    *slots[k] = made[k];
    flags[kChangedExpected + k] = 1;
  }
  return kOMDone;
}

OMStatus Statistics(Handle outcome, const CrossTabSettings& s, UInt8* flags) {
  Handle summary = NiceNewHandleClear(sizeof(Summary));
  Handle twoWay = NiceNewHandleClear(sizeof(TwoWay));
  if (summary == nullptr || twoWay == nullptr) {
    DisposeAndClear(&summary);
    DisposeAndClear(&twoWay);
    return kAnalysisNoMemory;
  }
  OutcomeOf(outcome)->summary = summary;
  OutcomeOf(outcome)->twoWayRecord = twoWay;
  const NDimArray a = OutcomeOf(outcome)->counts;
  const Margins m = MarginsOf(a);
  Summary& sum = *reinterpret_cast<Summary*>(*summary);
  sum.skipped = a.rowsSkipped;
  sum.df = (m.r - 1) * (m.c - 1);
  if (sum.df < 1) return kSingleRowOrColumn;
  const CellWalk w = WalkCells(a, nullptr, nullptr, nullptr);
  OutcomeOf(outcome)->counts.emptyCells = w.empty;
  OutcomeOf(outcome)->zeroExpected = w.zeroExpected ? 1 : 0;
  if (StopComputation()) return kAnalysisStopped;
  const double missing = ReturnMissingExtended();
  TwoWay& t = *reinterpret_cast<TwoWay*>(*twoWay);
  if (!w.zeroExpected) {
    t.chiSquare = w.chiSquare;
    t.chiSquareP = OldProbChi(sum.df, w.chiSquare, 0);
    t.contingency = std::sqrt(w.chiSquare / (m.n + w.chiSquare));
    t.cramerV = std::sqrt(w.chiSquare / m.n / (std::min(m.r, m.c) - 1));
  } else {
    t.chiSquare = t.chiSquareP = t.contingency = t.cramerV = missing;
  }
  if (w.empty == 0) {
    t.gSquare = 2 * w.likelihood;
    t.gSquareP = OldProbChi(sum.df, t.gSquare, 0);
  } else {
    t.gSquare = t.gSquareP = missing;
  }
  if (OutcomeOf(outcome)->twoByTwo) {
    Handle h = NiceNewHandleClear(sizeof(TwoByTwo));
    if (h == nullptr) return kAnalysisNoMemory;
    OutcomeOf(outcome)->twoByTwoRecord = h;
    const double a11 = *Cell(a, 1, 1), a12 = *Cell(a, 1, 2), a21 = *Cell(a, 2, 1), a22 = *Cell(a, 2, 2);
    TwoByTwo r{missing, missing, missing};
    if (!w.zeroExpected) {
      const double excess = std::fabs(a11 * a22 - a12 * a21) - std::floor(m.n / 2);
      if (excess <= 0) {
        r.corrected = 0;
        r.correctedP = 1;
      } else {
        const double product = double(*Cell(a, 1, 0)) * *Cell(a, 2, 0) * *Cell(a, 0, 1) * *Cell(a, 0, 2);
        r.corrected = m.n * excess * excess / product;
        r.correctedP = OldProbChi(sum.df, r.corrected, 0);
      }
    }
    if (!s.noFisher) {
      const OMStatus status =
          FisherExact(SInt32(a11), SInt32(a12), SInt32(a21), SInt32(a22), &r.fisherP);
      if (status != kOMDone) return status;
    }
    *reinterpret_cast<TwoByTwo*>(*OutcomeOf(outcome)->twoByTwoRecord) = r;
  }
  flags[kChangedCounts] = 1;
  return AddCellArrays(outcome, s, flags);
}

/* ---- Fisher ---- */

double LogFactorial(SInt32 n) {
  return n <= kExactLogFactorialLimit ? std::log(realFactorial(n)) : loggamma(double(n) + 1);
}

struct TableProbability {
  bool exact;
  double k;                   /* K, or ln K */

  double operator()(SInt32 a, SInt32 b, SInt32 c, SInt32 d) const {
    SInt32 cells[4] = {a, b, c, d};
    std::sort(cells, cells + 4);
    if (exact) {
      double p = k;
      for (SInt32 n : cells) p /= realFactorial(n);
      return p;
    }
    double l = k;
    for (SInt32 n : cells) l -= LogFactorial(n);
    return std::exp(l);
  }
};

}  // namespace

OMStatus FisherExact(SInt32 a, SInt32 b, SInt32 c, SInt32 d, double* p) {
  SetAnalysisNote(kNotes, kNoteFisher);
  SInt32 s = 0, same = 0, other = 0;
  if (double(a) * d - double(b) * c <= 0) {
    s = 1;
    same = std::min(a, d);
    other = std::min(b, c);
  } else {
    s = -1;
    same = std::min(b, c);
    other = std::min(a, d);
  }
  const SInt32 n = a + b + c + d;
  TableProbability probability{};
  probability.exact = a <= kExactCellLimit && b <= kExactCellLimit && c <= kExactCellLimit && d <= kExactCellLimit;
  if (probability.exact) {
    probability.k = realFactorial(a + b) * realFactorial(c + d) * realFactorial(a + c) * realFactorial(b + d) /
                    realFactorial(n);
  } else {
    probability.k = LogFactorial(a + b) + LogFactorial(c + d) + LogFactorial(a + c) + LogFactorial(b + d) -
                    LogFactorial(n);
  }
  const double p0 = probability(a, b, c, d);
  double sum = p0;
  for (SInt32 i = 1; i <= same; ++i) {
    if (StopComputation()) return kAnalysisStopped;
    sum += probability(a - s * i, b + s * i, c + s * i, d - s * i);
  }
  for (SInt32 i = 1; i <= other; ++i) {
    if (StopComputation()) return kAnalysisStopped;
    const double q = probability(a + s * i, b - s * i, c - s * i, d + s * i);
    if (q <= p0 * kTieSlack) sum += q;
  }
  *p = sum;
  return kOMDone;
}

void DisposeOutcomeParts(Handle outcome) {
  if (outcome == nullptr || *outcome == nullptr) return;
  for (Handle* h : {&OutcomeOf(outcome)->summary, &OutcomeOf(outcome)->twoWayRecord, &OutcomeOf(outcome)->twoByTwoRecord,
                    &OutcomeOf(outcome)->expected, &OutcomeOf(outcome)->residuals, &OutcomeOf(outcome)->contributions})
    DisposeAndClear(h);
  NDimArray counts = OutcomeOf(outcome)->counts;
  DiposeNDimArray(&counts, nullptr);
  OutcomeOf(outcome)->counts = counts;
}

OMStatus Calculate(Handle rep, Handle flagHandle) {
  UInt8 flags[kPrivateFlags] = {};
  SetAnalysisNote(kAnalysisNotesList, kNoteComputing);
  const CrossTabSettings s = RepSettingsOf(rep);
  Handle outcome = reinterpret_cast<AnalysisRep*>(*rep)->lentResults;
  auto finish = [&](OMStatus status) {
    if (status != kOMDone) {
      std::memset(flags, 1, sizeof flags);
      DisposeOutcomeParts(outcome);
      DisposeAndClear(&outcome);
      reinterpret_cast<AnalysisRep*>(*rep)->lentResults = nullptr;
    }
    if (flagHandle != nullptr && GetHandleSize(flagHandle) >= kPrivateFlags)
      std::memcpy(*flagHandle, flags, sizeof flags);
    SetAnalysisNote(kNotes, kNoteName);
    return status;
  };
  if (outcome == nullptr) {
    outcome = NiceNewHandleClear(sizeof(CrossTabOutcome));
    if (outcome == nullptr) return finish(kAnalysisNoMemory);
    reinterpret_cast<AnalysisRep*>(*rep)->lentResults = outcome;
    OutcomeOf(outcome)->twoWay = 1;
    /* The array is built outside the outcome's block, which the build's
       allocations must not find lent out. */
    NDimArray counts{};
    UInt8 negative = 0;
    OMStatus status = BuildCounts(rep, &counts, &negative);
    SetAnalysisNote(kNotes, kNoteName);
    if (status != kOMDone) return finish(status);
    OutcomeOf(outcome)->counts = counts;
    OutcomeOf(outcome)->negative = negative;
    OutcomeOf(outcome)->twoByTwo = RowsOf(counts) == 2 && ColumnsOf(counts) == 2 ? 1 : 0;
    return finish(Statistics(outcome, s, flags));
  }
  CrossTabOutcome& o = *OutcomeOf(outcome);
  if (!s.noFisher && o.twoByTwo && o.twoByTwoRecord != nullptr) {
    const NDimArray& a = o.counts;
    double p = 0;
    if (FisherExact(CountAt(a, 1, 1), CountAt(a, 1, 2), CountAt(a, 2, 1), CountAt(a, 2, 2), &p) == kOMDone) {
      reinterpret_cast<TwoByTwo*>(*OutcomeOf(outcome)->twoByTwoRecord)->fisherP = p;
      flags[kChangedCounts] = 1;
    }
  }
  return finish(AddCellArrays(outcome, s, flags));
}

}  // namespace crosstab
