/*
** The descriptive statistics' computation (result message 1057): builds
** or completes the results record of one result, pooled over the included
** rows and, with grouping variables, per non-empty cell.
**
** Without grouping no row is read for the moments or the nominal counts:
** they come from each column's cached summary and the access method's
** level counts. Rows are read once with grouping (moments, counts and the
** order statistics' values per cell); without it they are read only for
** the order statistics' values, each variable's column on its own. The
** shape pass runs only when no order statistics are computed in the same
** call. Every stage records that it is done, so a later call after a
** change of settings computes only what is missing.
**
** Record numbering: variable v (1-based) in cell c (0 = pooled) is record
** c x count + v - 1. The stop is polled every kStopPollRows rows rather
** than every row, so that a million-row pass is not dominated by reading
** the event queue.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_column.h"
#include "foundation/thread_pool.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/basicstat/basicstat_row_blocks.h"
#include "plugins/common/rep_access.h"
#include "variable_usage.h"
#include "variables.h"

namespace basicstat_descriptive {

using nbplugin::RepOf;

namespace {

using nbplugin::ComputeContext;
using nbplugin::FailComputation;

constexpr SInt32 kMaxCells = 32766;
constexpr SInt32 kStopPollRows = 1024;
/* Passes that need no cell of a row read their numbers a block at a time. */
constexpr SInt32 kBlockRows = 1024;
constexpr SInt16 kNoteProgressItem = 1;

struct Pass {
  ComputeContext& c;
  AccessMethod am;
  DescStatsSettings settings;
  bool grouping;
  bool compacted;  /* an earlier computation dropped the empty cells */
  bool cont, nom, needShape, needOrder;
  SInt32 rowsPolled;
};

DescStatsResults& ResultsOfPass(Pass& p) { return *ResultsOf(p.c.results); }
MomentBlock& Moments(Handle h) { return *reinterpret_cast<MomentBlock*>(*h); }
ShapeBlock& Shape(Handle h) { return *reinterpret_cast<ShapeBlock*>(*h); }
OrderBlock& Order(Handle h) { return *reinterpret_cast<OrderBlock*>(*h); }
SInt32* Counts(Handle h) { return reinterpret_cast<SInt32*>(*h); }

void DescPoll(Pass& p) {
  if (StopComputation()) FailComputation(p.c, kAnalysisStopped);
}
void DescPollRow(Pass& p) {
  if (++p.rowsPolled % kStopPollRows == 0) DescPoll(p);
}

Handle DescNewOrFail(Pass& p, Size bytes) {
  Handle h = NiceNewHandleClear(bytes);
  if (h == nullptr) FailComputation(p.c, kAnalysisNoMemory);
  return h;
}

/* ---- Freeing ---- */

void FreeContRecord(ContStatsRecord& r) {
  DisposeAndClear(&r.moments);
  DisposeAndClear(&r.shape);
  DisposeAndClear(&r.order);
  DisposeAndClear(&r.values);
}

void FreeContRecords(DescStatsResults& r) {
  if (r.contRecords != nullptr) {
    const SInt32 n = SInt32(GetHandleSize(r.contRecords) / Size(sizeof(ContStatsRecord)));
    for (SInt32 i = 0; i < n; ++i) FreeContRecord(ContRecords(r.contRecords)[i]);
  }
  DisposeAndClear(&r.contRecords);
}

void FreeNominalRecords(DescStatsResults& r) {
  if (r.nominalRecords != nullptr) {
    const SInt32 n = SInt32(GetHandleSize(r.nominalRecords) / Size(sizeof(NominalStatsRecord)));
    for (SInt32 i = 0; i < n; ++i) DisposeAndClear(&NominalRecords(r.nominalRecords)[i].levelCounts);
  }
  DisposeAndClear(&r.nominalRecords);
}

/* ---- Making the records ---- */

double ShiftOf(ObjectID variable) {
  Handle stats = GetVariablesUnivariatesWithoutMeansOfLogs(variable);
  if (stats == nullptr || GetHandleSize(stats) < Size(sizeof(UnivariateStats))) return 0.0;
  const double mean = reinterpret_cast<const UnivariateStats*>(*stats)->included.mean;
  return std::isfinite(mean) ? mean : 0.0;
}

void MakeContRecords(Pass& p, bool withShifts) {
  DescStatsResults& r = ResultsOfPass(p);
  if (r.contRecords != nullptr || r.contRecordTotal < 1 || p.settings.statCount < 1) return;
  r.contRecords = DescNewOrFail(p, Size(r.contRecordTotal) * Size(sizeof(ContStatsRecord)));
  for (SInt32 i = 0; i < ResultsOfPass(p).contRecordTotal; ++i) {
    DescPoll(p);
    Handle moments = DescNewOrFail(p, sizeof(MomentBlock));
    ContRecords(ResultsOfPass(p).contRecords)[i].status = kAnalysisNoResults;
    ContRecords(ResultsOfPass(p).contRecords)[i].moments = moments;
    Moments(moments) = NewMomentBlock();
    if (p.settings.statMask & kShapeMask) {
      Handle h = DescNewOrFail(p, sizeof(ShapeBlock));
      ContRecords(ResultsOfPass(p).contRecords)[i].shape = h;
    }
    if (p.settings.statMask & kOrderMask) {
      Handle h = DescNewOrFail(p, sizeof(OrderBlock));
      ContRecords(ResultsOfPass(p).contRecords)[i].order = h;
    }
  }
  if (!withShifts) return;
  const SInt16 vars = ResultsOfPass(p).contVarCount;
  for (SInt16 v = 1; v <= vars; ++v) {
    DescPoll(p);
    const double shift = ShiftOf(ReturnAccessVarID(p.am, ReturnVarAccessIndex(p.am, kRoleContinuous, v)));
    for (SInt32 i = v - 1; i < ResultsOfPass(p).contRecordTotal; i += vars)
      Moments(ContRecords(ResultsOfPass(p).contRecords)[i].moments).mean = shift;
  }
}

void MakeNominalRecords(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  if (r.nominalRecords != nullptr || r.nominalRecordTotal < 1 || p.settings.nominalCount < 1) return;
  r.nominalRecords = DescNewOrFail(p, Size(r.nominalRecordTotal) * Size(sizeof(NominalStatsRecord)));
  const SInt16 vars = ResultsOfPass(p).nominalVarCount;
  for (SInt16 v = 1; v <= vars; ++v) {
    const SInt16 levels = ReturnNumLevels(p.am, ReturnVarAccessIndex(p.am, kRoleNominal, v), 1);
    for (SInt32 i = v - 1; i < ResultsOfPass(p).nominalRecordTotal; i += vars) {
      DescPoll(p);
      Handle counts = DescNewOrFail(p, Size(std::max<SInt16>(levels, 0) + 1) * Size(sizeof(SInt32)));
      NominalStatsRecord& rec = NominalRecords(ResultsOfPass(p).nominalRecords)[i];
      rec.status = kAnalysisNoResults;
      rec.levels = levels;
      rec.levelCounts = counts;
    }
  }
}

/* A table computed afresh starts from fresh records. */
void DropStaleRecords(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  if (r.momentsDone) return;
  if (r.contStatus != 0) FreeContRecords(r);
  if (r.nominalStatus != 0) FreeNominalRecords(r);
}

void PrepareUngrouped(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  r.cellTotal = 1;
  r.contVarCount = ReturnAccessUsageCount(p.am, kRoleContinuous);
  r.nominalVarCount = ReturnAccessUsageCount(p.am, kRoleNominal);
  r.contRecordTotal = p.settings.statCount >= 1 ? r.contVarCount : 0;
  r.nominalRecordTotal = p.settings.nominalCount >= 1 ? r.nominalVarCount : 0;
  DropStaleRecords(p);
  MakeContRecords(p, false);
  MakeNominalRecords(p);
}

void PrepareGrouped(Pass& p) {
  Handle rep = p.c.rep;
  if (RepOf(rep)->subsetInfo == nullptr) {
    OSErr status = noErr;
    SubsetInfoHandle info = CreateSubsetInfoFromAccessUsage(p.am, kRoleSplit, &status);
    if (status != noErr) FailComputation(p.c, status);
    if (info == nullptr) FailComputation(p.c, kAnalysisNoMemory);
    RepOf(rep)->subsetInfo = info;
  }
  SubsetInfoHandle info = RepOf(rep)->subsetInfo;
  const OSErr linked = LinkSubsetInfoAndAccessMethod(info, p.am, 0, 0, 0, 0);
  if (linked != noErr) FailComputation(p.c, linked);
  const SInt32 cells = reinterpret_cast<const SubsetInfo*>(*info)->cellCount;
  if (cells > kMaxCells) FailComputation(p.c, kAnalysisTooManyCells);
  DescStatsResults& r = ResultsOfPass(p);
  if (r.cellTotal == 0) r.cellTotal = SInt16(cells + 1);
  if (r.contVarCount == 0) r.contVarCount = ReturnAccessUsageCount(p.am, kRoleContinuous);
  if (r.nominalVarCount == 0) r.nominalVarCount = ReturnAccessUsageCount(p.am, kRoleNominal);
  if (r.contRecordTotal == 0 && p.settings.statCount >= 1) r.contRecordTotal = SInt32(r.cellTotal) * r.contVarCount;
  if (r.nominalRecordTotal == 0 && p.settings.nominalCount >= 1)
    r.nominalRecordTotal = SInt32(r.cellTotal) * r.nominalVarCount;
  DropStaleRecords(p);
  MakeContRecords(p, true);
  MakeNominalRecords(p);
}

/* ---- Moments and counts ---- */

void MomentsFromSummary(Pass& p, SInt16 v, ContStatsRecord& rec, bool* found) {
  const ObjectID variable = ReturnAccessVarID(p.am, ReturnVarAccessIndex(p.am, kRoleContinuous, v));
  /* The geometric and harmonic means cost a logarithm and a division a
     value, a large share of a summary's time: they are taken only when asked (a
     list that gains them later calculates afresh, see
     DescStatsNewParameters), and are missing otherwise. */
  Handle stats = MeansOfLogsAsked(p.settings.statMask) ? GetVariablesUnivariates(variable)
                                                       : GetVariablesUnivariatesWithoutMeansOfLogs(variable);
  if (stats == nullptr || GetHandleSize(stats) < Size(sizeof(UnivariateStats))) return;
  const UnivariateBlock b = reinterpret_cast<const UnivariateStats*>(*stats)->included;
  VariableAttributes a{};
  qimGetVariableAttributes(variable, &a);
  MomentBlock& m = Moments(rec.moments);
  m.mean = b.mean;
  m.sd = b.standardDeviation;
  m.se = b.standardError;
  m.variance = b.variance;
  m.cv = b.coefficientOfVariation;
  m.geoMean = b.geometricMean;
  m.harmMean = b.harmonicMean;
  m.range = b.range;
  m.sum = b.sum;
  m.sumSquares = b.sumOfSquares;
  m.count = b.count;
  m.missingCount = b.missingCount;
  ConvertMinMax(&b, a.dataType, &m.minimum, &m.maximum);
  if (m.count < 1) {
    const double missing = ReturnMissingDouble();
    m.minimum = m.maximum = missing;
  }
  if (p.settings.divideByN && m.count >= 1) {
    if (m.count == 1) {
      /* As a cell of one value: no spread about its own mean. */
      m.variance = m.sd = m.se = 0.0;
      m.cv = 0.0 / m.mean;
    } else {
      RescaleForDivisor(m, double(m.count - 1) / m.count);
    }
  }
  if (m.count + m.missingCount > 0) *found = true;
}

void FinishNominal(NominalStatsRecord& rec) {
  const SInt32* counts = rec.levelCounts == nullptr ? nullptr : Counts(rec.levelCounts);
  SInt16 present = 0, mode = 0;
  SInt32 best = 0;
  for (SInt16 l = 1; counts != nullptr && l <= rec.levels; ++l) {
    const SInt32 c = counts[l];
    if (c <= 0) continue;
    ++present;
    if (c > best) {
      best = c;
      mode = l;
    } else if (c == best) {
      mode = 0;
    }
  }
  rec.levels = present;
  rec.modeLevel = mode;
  rec.status = 0;
}

void CountsFromAccess(Pass& p, SInt16 v, NominalStatsRecord& rec, bool* found) {
  const SInt16 index = ReturnVarAccessIndex(p.am, kRoleNominal, v);
  for (SInt16 l = 1; l <= rec.levels; ++l) {
    const SInt32 c = ReturnLevelCount(p.am, index, l, 1);
    if (c > 0) {
      rec.count += c;
      Counts(rec.levelCounts)[l] = c;
    }
  }
  const SInt32 missing = ReturnLevelCount(p.am, index, 0, 1);
  if (missing > 0) rec.missingCount = missing;
  if (rec.count + rec.missingCount > 0) *found = true;
}

/* The values of the order statistics gathered record by record during a
   pass and handed to the records' arrays at its end. */
class Gathered {
 public:
  Gathered(Pass& p, SInt32 records) : p_(p), values_(size_t(std::max<SInt32>(records, 0))) {}

  /* Room for a record's expected number of values; a wrong guess costs
     only time. */
  void Reserve(SInt32 record, SInt32 count) {
    if (count >= 1 && count <= ReturnAccessObsCount(p_.am) && !values_.Reserve(size_t(record), size_t(count)))
      FailComputation(p_.c, kAnalysisNoMemory);
  }
  void Add(SInt32 record, double x) {
    if (!values_.Add(size_t(record), x)) FailComputation(p_.c, kAnalysisNoMemory);
  }
  void Store() {
    for (SInt32 i = 0; size_t(i) < values_.RecordCount() && i < ResultsOfPass(p_).contRecordTotal; ++i) {
      const size_t n = values_.Count(size_t(i));
      if (n == 0) continue;
      Handle values = ContRecords(ResultsOfPass(p_).contRecords)[i].values;
      if (values == nullptr) {
        ContRecords(ResultsOfPass(p_).contRecords)[i].values = values_.Take(size_t(i));
        continue;
      }
      const Size had = GetHandleSize(values);
      if (NiceSetHandleSize(values, had + Size(n * sizeof(double))) != noErr) FailComputation(p_.c, kAnalysisNoMemory);
      std::memcpy(*values + had, values_.Values(size_t(i)), n * sizeof(double));
      DisposeHandle(values_.Take(size_t(i)));
    }
  }

 private:
  Pass& p_;
  basicstat::GatheredValues values_;
};

/* The continuous variables' rows, a block at a time: a row's value k is
   block[r * vars + k], NaN when missing; use(row, values) sees each row
   not excluded. */
template <class Use>
void ForEachIncludedRow(Pass& p, Use&& use) {
  const SInt16 vars = ResultsOfPass(p).contVarCount;
  std::vector<SInt16> indexes(static_cast<size_t>(vars));
  for (SInt16 v = 1; v <= vars; ++v) indexes[size_t(v - 1)] = ReturnVarAccessIndex(p.am, kRoleContinuous, v);
  ForEachIncludedRow(p, indexes, use);
}

/* The same over the access indexes given. */
template <class Use>
void ForEachIncludedRow(Pass& p, const std::vector<SInt16>& indexes, Use&& use) {
  const SInt16 vars = SInt16(indexes.size());
  std::vector<double> block(size_t(kBlockRows) * size_t(vars));
  std::vector<UInt8> flags(static_cast<size_t>(kBlockRows));
  SInt32 got = kBlockRows;
  for (Boolean first = true; got == kBlockRows; first = false) {
    got = AccessReadContinuousRows(p.am, first, kBlockRows, vars, indexes.data(), block.data(), flags.data());
    for (SInt32 r = 0; r < got; ++r) {
      DescPollRow(p);
      if ((flags[size_t(r)] & kAccessRowExcluded) == 0) use(&block[size_t(r) * size_t(vars)]);
    }
  }
}

/* The access indexes of a role's variables. */
std::vector<SInt16> RoleIndexes(Pass& p, SInt16 role, SInt16 count) {
  std::vector<SInt16> indexes(static_cast<size_t>(std::max<SInt16>(count, 0)));
  for (SInt16 v = 1; v <= count; ++v) indexes[size_t(v - 1)] = ReturnVarAccessIndex(p.am, role, v);
  return indexes;
}

/* A continuous variable's count of included values from its cached
   summary, 0 without one. */
SInt32 DescSummaryCount(Pass& p, SInt16 v) {
  const ObjectID variable = ReturnAccessVarID(p.am, ReturnVarAccessIndex(p.am, kRoleContinuous, v));
  Handle stats = GetVariablesUnivariatesWithoutMeansOfLogs(variable);
  if (stats == nullptr || GetHandleSize(stats) < Size(sizeof(UnivariateStats))) return 0;
  return reinterpret_cast<const UnivariateStats*>(*stats)->included.count;
}

/* Rows a block of the ungrouped value read: its numbers stay in the
   cache until they are copied out. */
constexpr SInt32 kCollectRows = 8192;

/* The included numbers of continuous variable v (1-based) into `values`,
   which becomes its record's block (sized to hold just them), read by
   blocks of its own column alone. The block is sized first from the
   column's count of included values, and grows if the rows give more. */
void CollectValues(Pass& p, SInt16 v, Handle values) {
  Handle& slot = ContRecords(ResultsOfPass(p).contRecords)[v - 1].values;
  if (slot != nullptr && slot != values) DisposeHandle(slot);
  slot = values;
  const SInt16 index = ReturnVarAccessIndex(p.am, kRoleContinuous, v);
  size_t room = size_t(std::clamp<SInt32>(DescSummaryCount(p, v), 0, std::max<SInt32>(ReturnAccessObsCount(p.am), 0)));
  auto resize = [&](size_t count) {
    if (NiceSetHandleSize(values, Size(count * sizeof(double))) != noErr) FailComputation(p.c, kAnalysisNoMemory);
  };
  resize(room);
  std::vector<double> block(static_cast<size_t>(kCollectRows));
  std::vector<UInt8> flags(static_cast<size_t>(kCollectRows));
  size_t used = 0;
  SInt32 got = kCollectRows;
  for (Boolean start = true; got == kCollectRows; start = false) {
    got = AccessReadAskedColumns(p.am, start, kCollectRows, 1, &index, block.data(), flags.data());
    DescPoll(p);
    if (got <= 0) break;
    if (used + size_t(got) > room) {
      room = std::max(used + size_t(got), room * 2);
      resize(room);
    }
    /* Every number is written and only an included one kept, so the copy
       has no branch to mispredict. */
    double* out = reinterpret_cast<double*>(*values) + used;
    size_t kept = 0;
    for (SInt32 r = 0; r < got; ++r) {
      const double x = block[size_t(r)];
      out[kept] = x;
      kept += size_t((flags[size_t(r)] & kAccessRowExcluded) == 0 && !std::isnan(x));
    }
    used += kept;
  }
  resize(used);
}

void UngroupedPass(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  if (!r.momentsDone) {
    bool found = false;
    for (SInt16 v = 1; p.cont && v <= r.contVarCount; ++v)
      MomentsFromSummary(p, v, ContRecords(ResultsOfPass(p).contRecords)[v - 1], &found);
    for (SInt16 v = 1; p.nom && v <= ResultsOfPass(p).nominalVarCount; ++v) {
      CountsFromAccess(p, v, NominalRecords(ResultsOfPass(p).nominalRecords)[v - 1], &found);
      FinishNominal(NominalRecords(ResultsOfPass(p).nominalRecords)[v - 1]);
    }
    if (!found) FailComputation(p.c, kAnalysisTooFewRows);
  }
}

/* One row into one cell's records: x holds its continuous variables'
   numbers (NaN when missing), levels its nominal variables' levels. */
void AddRowToCell(Pass& p, SInt32 cell, const double* x, const SInt16* levels, Gathered& gathered) {
  DescStatsResults& r = ResultsOfPass(p);
  for (SInt16 v = 1; p.cont && v <= r.contVarCount; ++v) {
    const SInt32 record = cell * ResultsOfPass(p).contVarCount + v - 1;
    ContStatsRecord& rec = ContRecords(ResultsOfPass(p).contRecords)[record];
    if (std::isnan(x[v - 1])) {
      Moments(rec.moments).missingCount += 1;
      continue;
    }
    AddMomentValue(Moments(rec.moments), x[v - 1], Moments(rec.moments).mean);
    if (p.needOrder) gathered.Add(record, x[v - 1]);
  }
  for (SInt16 v = 1; p.nom && v <= ResultsOfPass(p).nominalVarCount; ++v) {
    NominalStatsRecord& rec = NominalRecords(ResultsOfPass(p).nominalRecords)[cell * ResultsOfPass(p).nominalVarCount + v - 1];
    const SInt16 level = levels[v - 1];
    if (level < 1 || level > rec.levels) {
      rec.missingCount += 1;
      continue;
    }
    rec.count += 1;
    Counts(rec.levelCounts)[level] += 1;
  }
}

/* A row's cell: 0 when a grouping value is missing or the cell was
   dropped; after the drop, numbered among the kept cells. */
SInt32 RowCell(SubsetInfoHandle info, SInt32 cell, bool afterDrop) {
  if (cell == 0 || !afterDrop) return cell;
  return GetNonEmptyCellIndex(cell, info);
}

bool CellHasValues(Pass& p, SInt32 cell) {
  DescStatsResults& r = ResultsOfPass(p);
  for (SInt16 v = 0; r.contRecords != nullptr && v < r.contVarCount; ++v)
    if (Moments(ContRecords(r.contRecords)[cell * r.contVarCount + v].moments).count > 0) return true;
  for (SInt16 v = 0; r.nominalRecords != nullptr && v < r.nominalVarCount; ++v)
    if (NominalRecords(r.nominalRecords)[cell * r.nominalVarCount + v].count > 0) return true;
  return false;
}

void FreeNominalRecord(NominalStatsRecord& r) { DisposeAndClear(&r.levelCounts); }

template <class Record>
void MoveCell(Handle records, SInt16 perCell, SInt32 from, SInt32 to) {
  if (records == nullptr || perCell < 1 || from == to) return;
  Record* rec = reinterpret_cast<Record*>(*records);
  std::memmove(static_cast<void*>(rec + to * perCell), rec + from * perCell, sizeof(Record) * size_t(perCell));
  std::memset(static_cast<void*>(rec + from * perCell), 0, sizeof(Record) * size_t(perCell));
}

void ShrinkRecords(Handle* records, Size bytes) {
  if (*records == nullptr) return;
  if (bytes == 0) DisposeAndClear(records);
  else SetHandleSize(*records, bytes);
}

/* Drops the cells in which no variable has a value (a cell of missing
   values only included), numbering the kept ones from 1 in the subset
   information's maps. Records of a raw cell still sit at its own number
   when it is reached: only earlier positions have been written. */
void DropEmptyCells(Pass& p) {
  SubsetInfoHandle info = RepOf(p.c.rep)->subsetInfo;
  const SInt32 cells = reinterpret_cast<SubsetInfo*>(*info)->cellCount;
  Handle toCell = DescNewOrFail(p, Size(std::max<SInt32>(cells, 1)) * 4);
  Handle toKept = NiceNewHandleClear(Size(std::max<SInt32>(cells, 1)) * 4);
  if (toKept == nullptr) {
    DisposeHandle(toCell);
    FailComputation(p.c, kAnalysisNoMemory);
  }
  SubsetInfo* s = reinterpret_cast<SubsetInfo*>(*info);
  DisposeAndClear(&s->nonEmptyToCell);
  DisposeAndClear(&s->cellToNonEmpty);
  s->nonEmptyToCell = toCell;
  s->cellToNonEmpty = toKept;
  SInt32 kept = 0;
  for (SInt32 cell = 1; cell <= cells; ++cell) {
    DescPoll(p);
    DescStatsResults& r = ResultsOfPass(p);
    if (CellHasValues(p, cell)) {
      ++kept;
      MoveCell<ContStatsRecord>(r.contRecords, r.contVarCount, cell, kept);
      MoveCell<NominalStatsRecord>(r.nominalRecords, r.nominalVarCount, cell, kept);
      reinterpret_cast<SInt32*>(*toCell)[kept - 1] = cell;
      reinterpret_cast<SInt32*>(*toKept)[cell - 1] = kept;
      continue;
    }
    for (SInt16 v = 0; r.contRecords != nullptr && v < r.contVarCount; ++v)
      FreeContRecord(ContRecords(r.contRecords)[cell * r.contVarCount + v]);
    for (SInt16 v = 0; r.nominalRecords != nullptr && v < r.nominalVarCount; ++v)
      FreeNominalRecord(NominalRecords(r.nominalRecords)[cell * r.nominalVarCount + v]);
  }
  s = reinterpret_cast<SubsetInfo*>(*info);
  s->nonEmptyCount = kept;
  if (kept == cells) {
    DisposeAndClear(&s->nonEmptyToCell);
    DisposeAndClear(&s->cellToNonEmpty);
  }
  DescStatsResults& r = ResultsOfPass(p);
  r.cellTotal = SInt16(kept + 1);
  if (r.contRecordTotal > 0) r.contRecordTotal = SInt32(r.cellTotal) * r.contVarCount;
  if (r.nominalRecordTotal > 0) r.nominalRecordTotal = SInt32(r.cellTotal) * r.nominalVarCount;
  ShrinkRecords(&r.contRecords, Size(r.contRecordTotal) * Size(sizeof(ContStatsRecord)));
  ShrinkRecords(&ResultsOfPass(p).nominalRecords, Size(ResultsOfPass(p).nominalRecordTotal) * Size(sizeof(NominalStatsRecord)));
}

void GroupedPass(Pass& p, bool afterDrop) {
  SubsetInfoHandle info = RepOf(p.c.rep)->subsetInfo;
  bool added = false;
  const std::vector<SInt16> numbers = RoleIndexes(p, kRoleContinuous, p.cont ? ResultsOfPass(p).contVarCount : 0);
  const std::vector<SInt16> leveled = RoleIndexes(p, kRoleNominal, p.nom ? ResultsOfPass(p).nominalVarCount : 0);
  Gathered gathered(p, p.needOrder ? ResultsOfPass(p).contRecordTotal : 0);
  /* Every included row goes to the pooled records; a cell's row count,
     when the subset counted it, is its records' size. */
  for (SInt16 v = 1; p.needOrder && v <= ResultsOfPass(p).contVarCount; ++v) gathered.Reserve(v - 1, DescSummaryCount(p, v));
  const Handle rowsPerCell =
      info != nullptr && !afterDrop ? reinterpret_cast<const SubsetInfo*>(*info)->rowsPerCell : nullptr;
  for (SInt32 cell = 1; p.needOrder && rowsPerCell != nullptr && cell < ResultsOfPass(p).cellTotal; ++cell) {
    const SInt32 kept = GetNonEmptyCellIndex(cell, info);
    if (kept < 1 || kept > SInt32(GetHandleSize(rowsPerCell) / 4)) continue;
    const SInt32 rows = reinterpret_cast<const SInt32*>(*rowsPerCell)[kept - 1];
    for (SInt16 v = 0; v < ResultsOfPass(p).contVarCount; ++v) gathered.Reserve(cell * ResultsOfPass(p).contVarCount + v, rows);
  }
  basicstat::ForEachBlockRow(p.am, numbers, info, leveled, [&](const basicstat::BlockRow& row) {
    DescPollRow(p);
    if (row.excluded) return true;
    added = true;
    const SInt32 cell = RowCell(info, row.cell, afterDrop);
    if (cell == 0) ResultsOfPass(p).missingGroupRows = 1;
    else AddRowToCell(p, cell, row.x, row.levels, gathered);
    AddRowToCell(p, 0, row.x, row.levels, gathered);
    return true;
  });
  gathered.Store();
  if (!added) FailComputation(p.c, kAnalysisTooFewRows);
  if (!afterDrop) DropEmptyCells(p);
  DescStatsResults& r = ResultsOfPass(p);
  for (SInt32 i = 0; p.cont && i < r.contRecordTotal; ++i)
    FinishMomentBlock(Moments(ContRecords(ResultsOfPass(p).contRecords)[i].moments), p.settings.divideByN);
  for (SInt32 i = 0; p.nom && i < ResultsOfPass(p).nominalRecordTotal; ++i) FinishNominal(NominalRecords(ResultsOfPass(p).nominalRecords)[i]);
}

/* ---- Shape and order statistics ---- */

Handle ShapeOf(Pass& p, SInt32 record) {
  Handle h = ContRecords(ResultsOfPass(p).contRecords)[record].shape;
  if (h == nullptr) {
    h = DescNewOrFail(p, sizeof(ShapeBlock));
    ContRecords(ResultsOfPass(p).contRecords)[record].shape = h;
  }
  return h;
}

void AddShape(Pass& p, SInt32 record, double x) {
  Handle h = ShapeOf(p, record);
  const double d = x - Moments(ContRecords(ResultsOfPass(p).contRecords)[record].moments).mean, d2 = d * d;
  Shape(h).skewness += d2 * d;
  Shape(h).kurtosis += d2 * d2;
}

void FinishAllShapes(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  for (SInt32 i = 0; i < r.contRecordTotal; ++i) {
    const ContStatsRecord& rec = ContRecords(ResultsOfPass(p).contRecords)[i];
    if (rec.shape != nullptr) FinishShapeBlock(Shape(rec.shape), Moments(rec.moments), p.settings.divideByN);
  }
  ResultsOfPass(p).shapeDone = 1;
}

void ShapePass(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  for (SInt32 i = 0; i < r.contRecordTotal; ++i) ShapeOf(p, i);
  const bool cells = ResultsOfPass(p).cellTotal > 1;
  SubsetInfoHandle info = RepOf(p.c.rep)->subsetInfo;
  const SInt16 vars = ResultsOfPass(p).contVarCount;
  if (!cells) {
    ForEachIncludedRow(p, [&](const double* x) {
      for (SInt16 v = 0; v < vars; ++v)
        if (!std::isnan(x[v])) AddShape(p, v, x[v]);
    });
    FinishAllShapes(p);
    return;
  }
  /* A row with a missing grouping value has no cell. */
  basicstat::ForEachBlockRow(p.am, RoleIndexes(p, kRoleContinuous, vars), info, {}, [&](const basicstat::BlockRow& row) {
    DescPollRow(p);
    if (row.excluded) return true;
    const SInt32 cell = RowCell(info, row.cell, true);
    for (SInt16 v = 1; v <= vars; ++v) {
      const double x = row.x[v - 1];
      if (std::isnan(x)) continue;
      AddShape(p, v - 1, x);
      if (cell > 0) AddShape(p, cell * vars + v - 1, x);
    }
    return true;
  });
  FinishAllShapes(p);
}

void OrderRecord(Pass& p, SInt32 i) {
  DescPoll(p);
  if (ContRecords(ResultsOfPass(p).contRecords)[i].order == nullptr) {
    Handle h = DescNewOrFail(p, sizeof(OrderBlock));
    ContRecords(ResultsOfPass(p).contRecords)[i].order = h;
  }
  Handle shape = p.needShape ? ShapeOf(p, i) : nullptr;
  const ContStatsRecord rec = ContRecords(ResultsOfPass(p).contRecords)[i];
  const SInt32 n = rec.values == nullptr ? 0 : SInt32(GetHandleSize(rec.values) / 8);
  OrderBlock o{};
  ShapeBlock s = shape != nullptr ? Shape(shape) : ShapeBlock{};
  /* The shape sums are taken in the sorted order when they come with the
     order statistics: only without them may the sort be left out. */
  if (shape == nullptr && OrderBySelection(p.settings.statMask)) {
    QuartileStatistics(rec.values, n, o);
  } else {
    OrderStatistics(rec.values, n, p.settings.trimProportion, o, shape != nullptr ? &s : nullptr,
                    Moments(rec.moments).mean);
  }
  Order(rec.order) = o;
  if (shape != nullptr) {
    Shape(shape) = s;
    FinishShapeBlock(Shape(shape), Moments(rec.moments), p.settings.divideByN);
  }
}

/* When only the median and the quartiles are asked, the records' order
   statistics are selections that touch nothing but their own values: each
   record's is taken on a thread of the pool, into `blocks`, and stored
   here afterwards. Nothing is allocated while they run, so no block moves
   under them; each is the same as the one-thread selection's. */
void QuartilesTogether(Pass& p, SInt32 first, SInt32 count) {
  std::vector<OrderBlock> blocks(static_cast<size_t>(count));
  std::vector<Handle> values(static_cast<size_t>(count));
  std::vector<SInt32> sizes(static_cast<size_t>(count));
  for (SInt32 k = 0; k < count; ++k) {
    ContStatsRecord& rec = ContRecords(ResultsOfPass(p).contRecords)[first + k];
    if (rec.order == nullptr) {
      Handle h = DescNewOrFail(p, sizeof(OrderBlock));
      ContRecords(ResultsOfPass(p).contRecords)[first + k].order = h;
    }
    const Handle v = ContRecords(ResultsOfPass(p).contRecords)[first + k].values;
    values[size_t(k)] = v;
    sizes[size_t(k)] = v == nullptr ? 0 : SInt32(GetHandleSize(v) / 8);
  }
  DescPoll(p);
  const std::function<void(size_t)> select = [&](size_t k) {
    QuartileStatistics(values[k], sizes[k], blocks[k]);
  };
  (void)nbpool::Run(nbpool::ThreadsUpTo(unsigned(count)), size_t(count), select);
  for (SInt32 k = 0; k < count; ++k) Order(ContRecords(ResultsOfPass(p).contRecords)[first + k].order) = blocks[size_t(k)];
}

/* Several records' selections go to the pool together; one goes the
   one-thread way. */
bool QuartilesOnThreads(const Pass& p, SInt32 records) {
  return records > 1 && !p.needShape && OrderBySelection(p.settings.statMask);
}

/* Without cells each variable's values are read on their own and its
   order statistics taken before the next is read, the one block handed
   from record to record: a calculation touches one block of values, and
   a later one finds it in the heap. The block always belongs to a record,
   so a failure frees it with the results. Selections on the pool's
   threads read as many variables at a time as there are threads, each
   into its own block, and free them once their statistics are taken. */
void OrderPass(Pass& p) {
  const SInt16 vars = ResultsOfPass(p).contVarCount;
  if (p.grouping) {
    const SInt32 records = ResultsOfPass(p).contRecordTotal;
    if (QuartilesOnThreads(p, records)) {
      QuartilesTogether(p, 0, records);
    } else {
      for (SInt32 i = 0; i < records; ++i) OrderRecord(p, i);
    }
  } else if (QuartilesOnThreads(p, vars)) {
    const SInt16 batch = SInt16(nbpool::ThreadsUpTo(unsigned(vars)));
    for (SInt16 first = 1; first <= vars; first = SInt16(first + batch)) {
      const SInt16 last = SInt16(std::min<SInt32>(vars, first + batch - 1));
      for (SInt16 v = first; v <= last; ++v) CollectValues(p, v, DescNewOrFail(p, sizeof(double)));
      QuartilesTogether(p, first - 1, last - first + 1);
      for (SInt16 v = first; v <= last; ++v) DisposeAndClear(&ContRecords(ResultsOfPass(p).contRecords)[v - 1].values);
    }
  } else {
    Handle values = nullptr;
    for (SInt16 v = 1; v <= vars; ++v) {
      if (values == nullptr) values = DescNewOrFail(p, sizeof(double));
      CollectValues(p, v, values);
      OrderRecord(p, v - 1);
      values = ContRecords(ResultsOfPass(p).contRecords)[v - 1].values;
      ContRecords(ResultsOfPass(p).contRecords)[v - 1].values = nullptr;
    }
    if (values != nullptr) DisposeHandle(values);
  }
  ResultsOfPass(p).orderDone = 1;
  if (p.needShape) ResultsOfPass(p).shapeDone = 1;
}

void FreeWork(DescStatsResults& r) {
  for (SInt32 i = 0; r.contRecords != nullptr && i < r.contRecordTotal; ++i) {
    DisposeAndClear(&ContRecords(r.contRecords)[i].values);
    ContRecords(r.contRecords)[i].status = 0;
  }
  for (SInt32 i = 0; r.nominalRecords != nullptr && i < r.nominalRecordTotal; ++i)
    DisposeAndClear(&NominalRecords(r.nominalRecords)[i].levelCounts);
}

void RunPass(Pass& p) {
  DescStatsResults& r = ResultsOfPass(p);
  p.cont = r.contVarCount >= 1 && r.contStatus != 0;
  p.nom = r.nominalVarCount >= 1 && r.nominalStatus != 0;
  if (p.cont && p.settings.statCount == 0) {
    p.cont = false;
    r.contStatus = kNoStatisticChosen;
  }
  if (p.nom && p.settings.nominalCount == 0) {
    p.nom = false;
    r.nominalStatus = kNoStatisticChosen;
  }
  if (!p.cont && !p.nom) return;
  p.needShape = p.cont && (p.settings.statMask & kShapeMask) && !r.shapeDone;
  p.needOrder = p.cont && (p.settings.statMask & kOrderMask) && !r.orderDone;
  const bool run = !r.momentsDone || p.needOrder;
  if (run) {
    DescPrivate* flags = p.c.privateData == nullptr ? nullptr : reinterpret_cast<DescPrivate*>(*p.c.privateData);
    if (flags != nullptr) {
      flags->continuousRecomputed = p.cont;
      flags->nominalRecomputed = p.nom;
    }
    if (p.grouping) GroupedPass(p, p.compacted);
    else UngroupedPass(p);
    ResultsOfPass(p).momentsDone = 1;
  }
  auto markContinuous = [&] {
    if (p.c.privateData != nullptr) reinterpret_cast<DescPrivate*>(*p.c.privateData)->continuousRecomputed = 1;
  };
  if (p.needShape && !p.needOrder) {
    ShapePass(p);
    markContinuous();
  }
  if (p.needOrder) {
    OrderPass(p);
    markContinuous();
  }
  if (p.cont) ResultsOfPass(p).contStatus = 0;
  if (p.nom) {
    ResultsOfPass(p).nominalStatus = 0;
    for (SInt32 i = 0; i < ResultsOfPass(p).nominalRecordTotal; ++i) NominalRecords(ResultsOfPass(p).nominalRecords)[i].status = 0;
  }
}

}  // namespace

void FreeDescStatsResults(Handle results) {
  if (results == nullptr || *results == nullptr) return;
  DescStatsResults& r = *ResultsOf(results);
  FreeContRecords(r);
  FreeNominalRecords(r);
}

void ComputeDescStats(ComputeContext& c) {
  Pass p{c, RepOf(c.rep)->accessMethod, *SettingsOf(RepOf(c.rep)->parameters), false, false, false, false, false, false, 0};
  if (c.madeResults) {
    ResultsOf(c.results)->contStatus = kAnalysisNoResults;
    ResultsOf(c.results)->nominalStatus = kAnalysisNoResults;
  }
  p.grouping = ReturnAccessUsageCount(p.am, kRoleSplit) >= 1;
  p.compacted = p.grouping && ResultsOf(c.results)->cellTotal != 0;
  if (p.grouping) PrepareGrouped(p);
  else PrepareUngrouped(p);
  SetAnalysisNote(kDescNames, kNoteProgressItem);
  RunPass(p);
  SetAnalysisNote(kDescNames, kNoteProgressItem);
  FreeWork(ResultsOfPass(p));
}

}  // namespace basicstat_descriptive
