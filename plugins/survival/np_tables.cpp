/*
** The numbers of the distribution-free survival tables, taken from a
** result record and the settings into plain row-major arrays: the
** summary's cells, the quartiles and means, the group tests and their
** details, and the estimates of one leaf cell. The display
** hands the arrays to its variables; keeping them apart from the
** variables lets them be checked against reference values directly.
*/
#include <algorithm>
#include <cmath>

#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "plugins/survival/survival_np_display.h"
#include "plugins/survival/survival_classes.h"
#include "probability.h"

namespace survival {

namespace {


/* Product-limit bits 1..10, life-table bits 1..22; the last of each
   (and, for the life table, the two before it) stands for a bound pair. */
bool IsPair(bool lifeTable, int column) { return lifeTable ? column >= 20 : column == 10; }
// The highest column bit each estimator knows; loops over the mask stop here, so higher bits in a
// saved mask are ignored.
int LastColumn(bool lifeTable) { return lifeTable ? 22 : 10; }


}  // namespace

// Turns a column number into its one-based place among the stored columns by counting the set bits
// below it; 0 means not stored. With bits 4, 6 and 8 set, column 6 has one set bit below it and
// gets slot 2.
SInt32 NPSurvStoredSlot(SInt32 column, UInt32 set) {
  if (column <= 0 || column > 31 || !(set & (1u << column))) return 0;
  return 1 + __builtin_popcount(set & ((1u << column) - 1u));
}

// Cell index is factor * g + s, where level 0 of either variable means its total. With two strata
// and two groups the factor is 3 and the order is 4, 5, 3, 7, 8, 6, 1, 2, 0: each stratum's groups
// before its total, then the group totals and the grand total. A variable that is absent
// contributes no levels, so with neither only cell 0 remains.
std::vector<SInt32> NPSurvSummaryCellOrder(Handle record) {
  std::vector<SInt32> order;
  if (record == nullptr || *record == nullptr) return order;
  const NPSurvResultRecord r = *NPRecordOf(record);
  const SInt32 g1 = HasStratum(r) ? r.G : 0, s1 = HasGroup(r) ? r.S : 0;
  const SInt32 factor = s1 + 1;
  for (SInt32 g = 1; g <= g1; ++g) {
    for (SInt32 s = 1; s <= s1; ++s) order.push_back(factor * g + s);
    order.push_back(factor * g);
  }
  for (SInt32 s = 1; s <= s1; ++s) order.push_back(s);
  order.push_back(0);
  return order;
}

// Observations lie leaf cell after leaf cell, so the first row of a cell is the sum of the usable
// counts before it. With counts 5, 7 and 4, item 3 starts at row 12. The number is one-based; when
// it is out of range both outputs stay 0.
bool NPSurvCellOfItem(Handle record, SInt32 number, SInt32* cell, SInt32* firstRow) {
  *cell = 0, *firstRow = 0;
  if (record == nullptr || *record == nullptr) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (number < 1 || number > r.leafCells) return false;
  for (SInt32 k = 0; k + 1 < number; ++k) *firstRow += CellsOf(record)[LeafCellIndex(record, k)].usable;
  *cell = LeafCellIndex(record, number - 1);
  return true;
}

// This is the row width of the estimates table, and must count columns exactly as the table
// appends them: bits 2, 4 and 10 of a product-limit mask give four columns, because bit 10 is a
// bound pair.
SInt16 NPSurvEstimateColumnCount(const NPSurvSettings& s) {
  const bool lifeTable = s.estimator == kLifeTable;
  SInt16 n = 0;
  for (int k = 1; k <= LastColumn(lifeTable); ++k)
    if (s.common.savedMask & (1u << k)) n = SInt16(n + (IsPair(lifeTable, k) ? 2 : 1));
  return n;
}

// Returns -1 when the table cannot be made, otherwise the column count. An item number outside the
// leaf cells also returns the column count but leaves the output empty, so callers must look at
// the size of the output as well.
SInt32 NPSurvEstimateTable(Handle record, const NPSurvSettings& s, SInt32 number, std::vector<double>& out) {
  out.clear();
  const SInt16 columns = NPSurvEstimateColumnCount(s);
  if (columns == 0 || record == nullptr || *record == nullptr) return -1;
  const NPSurvResultRecord r = *NPRecordOf(record);
  const bool lifeTable = s.estimator == kLifeTable;
  if (r.header.rows == nullptr || r.header.values == nullptr) return -1;
  const UInt32 mask = s.common.savedMask;
  /* A selected column whose stored table is absent empties the table. */
  const UInt32 intNeeds = lifeTable ? (mask & 0x70u) : (mask & (1u << 9));
  // Bits 4 to 6 of the life table and bit 9 of the product-limit are the columns read from the
  // integer values, which are held apart from the doubles.
  if (intNeeds != 0 && r.intValues == nullptr) return -1;
  SInt32 cell = 0, first = 0;
  if (!NPSurvCellOfItem(record, number, &cell, &first)) return columns;
  const double missing = ReturnMissingExtended();
  // At 95 percent confidence the argument is 0.025 and the quantile about -1.96. As z is negative,
  // adding z * se gives the lower bound and subtracting it gives the upper.
  const double z = ExactNormalQuantile((100.0 - s.confidence) / 200.0);
  const double* values = reinterpret_cast<const double*>(*r.header.values);
  const SInt32* ints = r.intValues == nullptr ? nullptr : reinterpret_cast<const SInt32*>(*r.intValues);
  const Size valueCount = GetHandleSize(r.header.values) / Size(sizeof(double));
  const Size intCount = r.intValues == nullptr ? 0 : GetHandleSize(r.intValues) / Size(sizeof(SInt32));
  // Values are row-major over the stored columns only: with three stored columns, row 2 and slot 2
  // read element 7. Slot 0 has to be tested before the index is used, since it would point at the
  // element before.
  auto stored = [&](SInt32 row, int column) {
    const SInt32 slot = NPSurvStoredSlot(column, r.header.columnSet);
    const Size at = Size(row) * r.header.columnCount + slot - 1;
    return slot == 0 || at >= valueCount ? missing : values[at];
  };
  // Same lookup over the integer table, which has its own column set and width; the result becomes
  // a double so that one row array can hold every column.
  auto integer = [&](SInt32 row, int column) {
    const SInt32 slot = NPSurvStoredSlot(column, r.intColumnSet);
    const Size at = Size(row) * r.intColumnCount + slot - 1;
    return slot == 0 || ints == nullptr || at >= intCount ? missing : double(ints[at]);
  };
  // Appends the selected columns in bit order, a pair as lower then upper bound.
  auto put = [&](const double* row) {
    for (int k = 1; k <= LastColumn(lifeTable); ++k) {
      if (!(mask & (1u << k))) continue;
      out.push_back(row[k]);
      if (IsPair(lifeTable, k)) out.push_back(row[k + 10]);
    }
  };
  // Infinite values count as missing too, so nothing is derived from them.
  auto isMissing = [](double v) { return !std::isfinite(v); };
  /* row[k] the column's value, row[k + 10] the upper bound of a pair. */
  double row[33];

  if (lifeTable) {
    const SInt32 n = SInt32(r.N) + 1;
    // Every leaf cell owns N + 1 consecutive interval rows. With N = 10, item 2 covers rows 11 to
    // 21.
    const SInt32 start = (number - 1) * n;
    // The whole block must lie within the stored values, otherwise no row is made.
    if (Size(start + n) * r.header.columnCount > valueCount) return -1;
    out.reserve(size_t(n) * size_t(columns));
    for (SInt32 j = 0; j < n; ++j) {
      const SInt32 at = start + j;
      const bool last = j == n - 1;
      std::fill(std::begin(row), std::end(row), missing);
      row[1] = j * r.width;
      // The last interval is open-ended, so it has a start but no end or midpoint. With width 5,
      // interval 2 shows 10, 15 and 12.5.
      row[2] = last ? missing : (j + 1) * r.width;
      row[3] = last ? missing : (j + 0.5) * r.width;
      for (int k = 4; k <= 6; ++k) row[k] = integer(at, k);
      row[7] = stored(at, 7), row[8] = stored(at, 8);
      // Columns 9 and 12 are not stored but made as complements of 8 and 11, and stay missing when
      // their source is missing.
      row[9] = isMissing(row[8]) ? missing : 1.0 - row[8];
      row[10] = stored(at, 10), row[11] = stored(at, 11);
      row[12] = isMissing(row[11]) ? missing : 1.0 - row[11];
      for (int k = 13; k <= 19; ++k) row[k] = stored(at, k);
      // Columns 11, 14 and 16 pair with the standard errors in 13, 15 and 17 to give the bounds in
      // 20 to 22, whose upper halves go to 30 to 32. A centre of 0.8 with error 0.1 gives about
      // 0.604 and 0.996 at 95 percent.
      const double centre[3] = {row[11], row[14], row[16]}, se[3] = {row[13], row[15], row[17]};
      for (int p = 0; p < 3; ++p) {
        const bool known = !isMissing(centre[p]) && !isMissing(se[p]);
        row[20 + p] = known ? centre[p] + z * se[p] : missing;
        row[30 + p] = known ? centre[p] - z * se[p] : missing;
      }
      put(row);
    }
    return columns;
  }

  const SInt32 usable = CellsOf(record)[cell].usable;
  const Size rowCount = GetHandleSize(r.header.rows) / Size(sizeof(SurvivalRowRecord));
  // The cell's rows must fit both the observation records and the values, because the loop below
  // indexes both with the same row number.
  if (usable < 0 || Size(first + usable) > rowCount || Size(first + usable) * r.header.columnCount > valueCount)
    return -1;
  const SurvivalRowRecord* obs = reinterpret_cast<const SurvivalRowRecord*>(*r.header.rows);
  out.reserve(size_t(usable + 1) * size_t(columns));
  // The time-zero row belongs to no observation, so its row number and censor code stay missing.
  // Survival and both its bounds start at 1, and column 9 starts at the full usable count.
  if (s.timeOrder) {
    std::fill(std::begin(row), std::end(row), missing);
    row[2] = 0, row[4] = 1, row[5] = 0, row[6] = 0, row[7] = 0, row[8] = 0, row[9] = usable;
    row[10] = 1, row[20] = 1;
    put(row);
  }
  /* The running counts follow time order; the table may then be put back
     in row order, so each row's values are made first. */
  const size_t begin = out.size();
  SInt32 failures = 0, censored = 0;
  for (SInt32 i = 0; i < usable; ++i) {
    const SInt32 at = first + i;
    const SurvivalRowRecord o = obs[at];
    std::fill(std::begin(row), std::end(row), missing);
    row[1] = o.row, row[2] = o.time, row[3] = o.censored ? 1 : 2;
    row[4] = stored(at, 4);
    row[5] = isMissing(row[4]) ? missing : 1.0 - row[4];
    row[6] = stored(at, 6);
    (o.censored ? censored : failures) += 1;
    // Both counts include the current row: failed, censored, failed gives 1, 1, 2 and 0, 1, 1.
    row[7] = failures, row[8] = censored;
    row[9] = integer(at, 9);
    const bool known = !isMissing(row[4]) && !isMissing(row[6]);
    row[10] = known ? row[4] + z * row[6] : missing;
    row[20] = known ? row[4] - z * row[6] : missing;
    put(row);
  }
  // The keys start at the cell's first observation so that key i belongs to output row i. No
  // time-zero row exists in this branch, which keeps the two aligned.
  if (!s.timeOrder && usable > 1) NPSurvSortRowsBySequence(out.data() + begin, columns, obs + first, usable);
  return columns;
}

// Sorts a list of indices by row number, then moves whole rows: numbers 7, 2, 5 give the order 1,
// 2, 0. Equal numbers keep their relative order. The data must hold one row per observation, in
// the same order.
void NPSurvSortRowsBySequence(double* data, SInt32 rowSize, const SurvivalRowRecord* observations, SInt32 rows) {
  if (rows < 2 || rowSize < 1) return;
  std::vector<SInt32> order(static_cast<size_t>(rows));
  for (SInt32 i = 0; i < rows; ++i) order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](SInt32 a, SInt32 b) { return observations[a].row < observations[b].row; });
  // Rows are gathered into a second buffer, since moving them in place would overwrite rows still
  // to be read.
  std::vector<double> sorted(size_t(rows) * size_t(rowSize));
  for (SInt32 i = 0; i < rows; ++i)
    std::copy_n(data + size_t(order[size_t(i)]) * size_t(rowSize), rowSize,
                sorted.begin() + ptrdiff_t(size_t(i) * size_t(rowSize)));
  std::copy(sorted.begin(), sorted.end(), data);
}

// A null record gives an empty order, so the loop never touches its cells.
std::vector<SurvGroupCounts> NPSurvSummaryRows(Handle record) {
  std::vector<SurvGroupCounts> rows;
  for (const SInt32 i : NPSurvSummaryCellOrder(record)) rows.push_back(CellsOf(record)[i]);
  return rows;
}

// Writes estimate and standard error pairs, 8 doubles per leaf cell for the product-limit (the
// mean is the fourth pair) and 6 for the life table. On failure perCell is 0.
bool NPSurvQuartileRows(Handle record, std::vector<double>& out, SInt32* perCell) {
  out.clear();
  *perCell = 0;
  if (record == nullptr || *record == nullptr) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (r.quantiles == nullptr || *r.quantiles == nullptr) return false;
  /* The record's size tells the estimator its quartiles were made by. */
  const bool productLimit = GetHandleSize(r.quantiles) == Size(r.leafCells) * Size(sizeof(PLQuantileRecord));
  if (!productLimit && GetHandleSize(r.quantiles) != Size(r.leafCells) * Size(sizeof(LTQuantileRecord))) return false;
  *perCell = productLimit ? 4 : 3;
  for (SInt32 leaf = 0; leaf < r.leafCells; ++leaf) {
    if (productLimit) {
      const PLQuantileRecord q = reinterpret_cast<const PLQuantileRecord*>(*r.quantiles)[leaf];
      for (SInt32 i = 0; i < 3; ++i) out.push_back(q.time[i][0]), out.push_back(q.time[i][1]);
      // The unary plus makes a temporary, so push_back does not bind a reference to the record's
      // field.
      out.push_back(+q.mean), out.push_back(+q.seMean);
    } else {
      const LTQuantileRecord q = reinterpret_cast<const LTQuantileRecord*>(*r.quantiles)[leaf];
      for (SInt32 i = 0; i < 3; ++i) out.push_back(q.time[i][0]), out.push_back(q.time[i][1]);
    }
  }
  return true;
}

// Three doubles per test, in stored order; an empty test list returns false like an absent one.
bool NPSurvTestRows(Handle record, std::vector<double>& out) {
  out.clear();
  if (record == nullptr || *record == nullptr) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (r.tests == nullptr || *r.tests == nullptr) return false;
  const SInt32 n = SInt32(GetHandleSize(r.tests) / Size(sizeof(ChiSquareTest)));
  for (SInt32 t = 0; t < n; ++t) {
    const ChiSquareTest x = reinterpret_cast<const ChiSquareTest*>(*r.tests)[t];
    /* The record is packed: its numbers are read by value. */
    out.push_back(+x.chiSquare), out.push_back(double(x.df)), out.push_back(+x.p);
  }
  return n > 0;
}

// Pairs are stored test after test, one per leaf cell, and k is one-based. With three leaf cells,
// test 2 reads pairs 3 to 5 and so needs at least six.
bool NPSurvDetailRows(Handle record, SInt32 k, std::vector<double>& out) {
  out.clear();
  if (record == nullptr || *record == nullptr || k < 1) return false;
  const NPSurvResultRecord r = *NPRecordOf(record);
  if (r.pairs == nullptr || *r.pairs == nullptr || r.leafCells < 1) return false;
  const SInt32 n = SInt32(GetHandleSize(r.pairs) / Size(sizeof(ObservedExpectedPair)));
  if (Size(k) * Size(r.leafCells) > Size(n)) return false;
  for (SInt32 c = 0; c < r.leafCells; ++c) {
    const ObservedExpectedPair x = reinterpret_cast<const ObservedExpectedPair*>(*r.pairs)[(k - 1) * r.leafCells + c];
    const double d = x.observed - x.expected;
    out.push_back(+x.observed), out.push_back(+x.expected);
    // Observed 8 against expected 5 gives 9 / 5 = 1.8; an expected count of zero gives missing
    // instead of a division by zero.
    out.push_back(x.expected > 0 ? d * d / x.expected : ReturnMissingExtended());
  }
  return true;
}

namespace {

/* The estimates column (and which of a bound pair) a saved variable
   copies: product-limit and life-table; 0 where the estimator has none. */
struct SavedColumn {
  SInt8 column, pick;
};
SavedColumn SavedColumnOf(SInt16 t, bool lifeTable) {
  // Types 15 and 16 borrow column 2 only to obtain one value per table row; the caller replaces it
  // with the stratum or group level.
  if (t == 15 || t == 16) return {2, 0};
  if (!lifeTable) {
    switch (t) {
      case 17: return {1, 0};
      case 18: return {2, 0};
      case 19: return {3, 0};
      case 30: return {4, 0};
      case 31: return {5, 0};
      case 32: return {6, 0};
      case 33: return {7, 0};
      case 34: return {8, 0};
      case 35: return {9, 0};
      case 42: return {10, 0};
      case 43: return {10, 1};
      default: return {0, 0};
    }
  }
  if (t >= 20 && t <= 32) return {SInt8(t - 19), 0};
  if (t >= 36 && t <= 41) return {SInt8(t - 22), 0};
  // Consecutive types alternate between the lower and upper bound: 45 gives column 21, pick 1.
  if (t >= 42 && t <= 47) return {SInt8(20 + (t - 42) / 2), SInt8((t - 42) % 2)};
  return {0, 0};
}

}  // namespace

// Runs the estimates table once per leaf cell and joins the chosen column. It can return false
// after some cells were added, so the output counts only when the result is true.
bool NPSurvSavedValues(Handle record, const NPSurvSettings& s, SInt16 t, UInt8 zeroCensored,
                       std::vector<double>& out) {
  out.clear();
  if (record == nullptr || *record == nullptr) return false;
  const SavedColumn c = SavedColumnOf(t, s.estimator == kLifeTable);
  if (c.column == 0) return false;
  /* The estimates table of that one column, cell after cell: the same
     rows (time-zero rows, row order) as the table shows. */
  NPSurvSettings one = s;
  // With a single bit set, an absent integer table stops only the columns that need it.
  one.common.savedMask = 1u << c.column;
  const NPSurvResultRecord r = *NPRecordOf(record);
  const double missing = ReturnMissingExtended();
  std::vector<double> cell;
  for (SInt32 k = 1; k <= r.leafCells; ++k) {
    const SInt32 columns = NPSurvEstimateTable(record, one, k, cell);
    // This catches both the -1 of a failed table and a pick beyond the columns returned.
    if (columns <= c.pick) return false;
    SInt32 stratum = 0, group = 0;
    NPSurvItemLevels(3, k, 1, r.G, r.S, &stratum, &group);
    for (size_t i = 0; i + size_t(columns) <= cell.size(); i += size_t(columns)) {
      double v = cell[i + size_t(c.pick)];
      if (t == 15) {
        v = stratum;
      } else if (t == 16) {
        v = group;
      } else if (t == 19 && std::isfinite(v)) {
        /* 1 censored, 2 failed in the table; the code is 0 where the
           censored flag equals the zero-means-censored preference. */
        const UInt8 censored = v == 1 ? 1 : 0;
        // With zeroCensored set, censored rows become 0 and failed rows 1; without it, failed rows
        // become 0 and censored rows 1.
        v = censored == (zeroCensored != 0 ? 1 : 0) ? 0 : 1;
      } else if (t == 19) {
        // The time-zero row has no censor code and stays missing here.
        v = missing;
      }
      out.push_back(v);
    }
  }
  return !out.empty();
}

}  // namespace survival
