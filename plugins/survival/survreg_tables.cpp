/*
** The survival regression's tables as plain arrays: the numbers of every
** table body and the parameter and term names of the headers, read from
** the result record, its steps and the settings; and the status each
** output's notes show.
*/
#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/survival/survival_reg_display.h"
#include "probability.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

namespace {

// Turns the result record of a survival regression into plain arrays of numbers and names for
// tables, plots and saved columns. Output numbers are first mapped to item types and item numbers,
// and the item type then selects what is read. The functions that take a record pass it through
// SurvRegUsableRecord before reading its fields, and the data readers return false when there is
// nothing to show. Cases lie stratum after stratum; the baseline has one entry per case, but the
// product-limit list only one per failure, so loops that use both keep two positions. The record
// itself is not changed.
enum : SInt16 { kWordIntercept = 5, kWordScale = 6, kWordLogLik = 10, kWordLevel = 17 };
enum : AnalysisStatus {
  kNoteNoData = 402, kNoteNoRows = 404, kNoteNoTests = 416, kNoteNoFailure = 505,
  kNoteStepwiseOnly = 554, kNoteParametricOnly = 558, kNoteCoxOnly = 559,
  kNoteNotStepwise = 568, kNoteNoTermsIn = 569, kNoteNoTermsOut = 570, kNoteTooFewTerms = 572,
};

// A bit position in columnSet, used as a shift count and not as a mask.
constexpr int kCasePredictedBit = 1;
// NaN and infinities count as unknown along with the missing code, so the helpers below turn all
// of them into missing.
bool Known(double v) { return std::isfinite(v) && !IsMissingExtended(v); }


// lastStep is 0-based, hence the added 1, and the result is limited to the steps the handle really
// holds: lastStep 4 with room for three steps gives 3. The record must already have passed
// SurvRegUsableRecord.
SInt32 StepCount(Handle record) {
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (r.steps == nullptr || r.lastStep < 0) return 0;
  return SInt32(std::min<Size>(Size(r.lastStep) + 1, GetHandleSize(r.steps) / Size(sizeof(SurvRegModel))));
}

/* Step k (0-based) with its term table, or nil. */
const SurvRegModel* StepOf(Handle record, SInt32 k) {
  if (record == nullptr || k < 0 || k >= StepCount(record)) return nullptr;
  // This points into the steps handle, so it holds only while that block is neither moved nor
  // resized.
  const SurvRegModel* m = &RMStepsOf(record)[k];
  // The table must have room for all its rows, which lets callers index up to m->rows without
  // further checks.
  if (m->termTable == nullptr || GetHandleSize(m->termTable) < Size(m->rows) * Size(sizeof(SurvRegTermRecord)))
    return nullptr;
  return m;
}

// Meant for a step that StepOf has returned, since the term table is dereferenced without a test.
const SurvRegTermRecord* RowsOf(const SurvRegModel& m) {
  return reinterpret_cast<const SurvRegTermRecord*>(*m.termTable);
}

// Each term starts at one level, and keeps it if the list is absent or shorter than T entries, so
// callers can index the result by term without checks.
std::vector<SInt16> LevelCounts(Handle record) {
  const SurvRegResultRecord r = *RMRecordOf(record);
  std::vector<SInt16> levels(size_t(std::max<SInt16>(r.T, 0)), 1);
  if (r.levelCounts != nullptr && GetHandleSize(r.levelCounts) >= Size(r.T) * 2)
    for (SInt16 t = 0; t < r.T; ++t) levels[size_t(t)] = reinterpret_cast<const SInt16*>(*r.levelCounts)[t];
  return levels;
}


// These three helpers hand a missing input on as missing, so callers can chain them untested. A
// zero divisor also gives missing, and so does the log of zero or less: at survival 1 the hazard
// is 0 and its log is missing.
double Ratio(double a, double b) { return Known(a) && Known(b) && b != 0 ? a / b : Missing(); }
double Exp(double a) { return Known(a) ? std::exp(a) : Missing(); }
double Log(double a) { return Known(a) && a > 0 ? std::log(a) : Missing(); }

// Adds one row of a three-column table: chi-square, degrees of freedom, p.
void PushTest(std::vector<double>* v, const ChiSquareTest& t) {
  v->push_back(+t.chiSquare);
  v->push_back(double(t.df));
  v->push_back(+t.p);
}

/* The fitted survival table of stratum level `number`. */
bool SurvivalTable(Handle record, const SurvRegSettings& s, SInt16 number, std::vector<double>* v, SInt32* rows,
                   SInt32* columns) {
  const SurvRegResultRecord r = *RMRecordOf(record);
  const bool withPL = s.tableProductLimit != 0;
  const SurvResultHeader& h = r.header;
  if (r.baseline == nullptr || h.rows == nullptr || (withPL && r.productLimit == nullptr)) return false;
  const SInt32 n = SInt32(GetHandleSize(h.rows) / Size(sizeof(SurvivalRowRecord)));
  if (GetHandleSize(r.baseline) < Size(n) * 8) return false;
  // Without groups the whole list is one run and entry 0 of the strata gives its failures; with
  // groups, entries 1 to G are used instead.
  SInt32 first = 0, count = n, failureOffset = 0, failures = RMStrataOf(record)[0].failures;
  if (r.G > 1) {
    if (number < 1 || number > r.G) return false;
    first = 0;
    // Skips the strata before this one. If level 1 has 10 cases and 4 failures, level 2 starts at
    // case 10 and at product-limit entry 4.
    for (SInt16 g = 1; g < number; ++g) {
      first += RMStrataOf(record)[g].usable;
      failureOffset += RMStrataOf(record)[g].failures;
    }
    count = RMStrataOf(record)[number].usable;
    failures = RMStrataOf(record)[number].failures;
  }
  if (failures < 1 || first + count > n) return false;
  const SInt32 plCount = withPL ? SInt32(GetHandleSize(r.productLimit) / 8) : 0;
  // The loop below takes one product-limit entry per uncensored case without testing the end. It
  // therefore relies on this check and on the stratum's failure count matching its uncensored
  // cases, as does the row count.
  if (withPL && failureOffset + failures > plCount) return false;
  *columns = withPL ? 7 : 4;
  *rows = failures + 1;
  v->clear();
  // The first row is the starting point at time 0: survival 1, hazard 0, and no log hazard because
  // the log of 0 does not exist.
  if (withPL) v->insert(v->end(), {0.0, 1.0, 1.0, 0.0, 0.0, Missing(), Missing()});
  else v->insert(v->end(), {0.0, 1.0, 0.0, Missing()});
  const SurvivalRowRecord* records = reinterpret_cast<const SurvivalRowRecord*>(*h.rows);
  const double* baseline = reinterpret_cast<const double*>(*r.baseline);
  const double* pl = withPL ? reinterpret_cast<const double*>(*r.productLimit) : nullptr;
  SInt32 f = failureOffset;
  for (SInt32 i = first; i < first + count; ++i) {
    // Censored cases get no row and must not advance f, since the product-limit list has no entry
    // for them.
    if (records[i].censored) continue;
    const double S = baseline[i];
    const double P = withPL ? pl[f++] : 0.0;
    // The cumulative hazard is -ln of survival: 0.5 gives about 0.693, and its log, about -0.367,
    // goes in the last columns.
    const double hs = Known(S) && S > 0 ? -std::log(S) : Missing();
    const double hp = withPL && Known(P) && P > 0 ? -std::log(P) : Missing();
    if (withPL) v->insert(v->end(), {records[i].time, S, P, hs, hp, Log(hs), Log(hp)});
    else v->insert(v->end(), {records[i].time, S, hs, Log(hs)});
  }
  return true;
}

}  // namespace

// A Pascal string keeps its length in byte 0 and its text from byte 1 on.
std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
std::string Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return Text(s);
}

// The numbers left out, 10 to 15 and 19 to 23, are the plots listed in SurvRegPlotItemTypes.
bool SurvRegIsTable(SInt16 output) { return (output >= 1 && output <= 9) || (output >= 16 && output <= 18); }

// Each output has three item types, for body, row header and column header. Zero means there is no
// such part: output 3 has no column type and output 8 no row type. Outputs 4 and 5 share their
// types, so they are filled by the same code.
SInt16 SurvRegItemTypeFor(SInt16 output, SInt16 role, bool) {
  struct Types {
    SInt16 body, rows, columns;
  };
  Types t{0, 0, 0};
  switch (output) {
    case 1: t = {1, 3, 2}; break;
    case 2: t = {4, 6, 5}; break;
    case 3: t = {7, 8, 0}; break;
    case 4:
    case 5: t = {11, 9, 12}; break;
    case 6: t = {13, 10, 14}; break;
    case 7: t = {15, 45, 16}; break;
    case 8: t = {17, 0, 18}; break;
    case 9: t = {19, 21, 20}; break;
    case 16: t = {22, 24, 23}; break;
    case 17: t = {42, 44, 44}; break;
    case 18: t = {43, 44, 44}; break;
    default: return 0;
  }
  return role == kRMRoleBody ? t.body : role == kRMRoleRows ? t.rows : role == kRMRoleColumns ? t.columns : 0;
}

// The body always follows the item number. A header does so only where its text can change from
// step to step; elsewhere all items share header 1. For step 3 of output 5 this gives row header 3
// and column header 1.
SInt16 SurvRegItemNumberFor(SInt16 output, SInt16 role, SInt16 number) {
  const bool perStepRows = output == 5 || output == 6 || output >= 16;
  const bool perStepColumns = output >= 16;
  if (role == kRMRoleRows) return perStepRows ? number : 1;
  if (role == kRMRoleColumns) return perStepColumns ? number : 1;
  return number;
}

SInt32 SurvRegItemCount(SInt16 output, Handle record, const SurvRegSettings& s, SInt16 levels) {
  const Handle usable = SurvRegUsableRecord(record);
  // Without a usable record, or with no steps in it, outputs made per step still get one item.
  const SInt32 steps = usable != nullptr ? std::max<SInt32>(StepCount(usable), 1) : 1;
  switch (output) {
    case 2:
    case 5:
    case 6:
    case 16:
    case 17:
    case 18: return steps;
    case 8: return std::max<SInt16>(levels, 1);
    // Unlike the other outputs this one can have no items at all, when no test sets are defined.
    case 9: return std::max<SInt16>(s.testSetCount, 0);
    default: return 1;
  }
}

// Checks the fixed part first, because G can be read only once that is known to be there, and then
// the full size for G strata. One stratum is required even when G is 0. The result is the same
// handle, not a copy.
Handle SurvRegUsableRecord(Handle record) {
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(SurvRegResultRecord)))
    return nullptr;
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (GetHandleSize(record) < RMRecordSize(std::max<SInt16>(r.G, 1))) return nullptr;
  return record;
}

// Values are stored row by row. The meaning of number depends on the item type: a 1-based step for
// types 4, 11, 13, 22, 42 and 43, a stratum level for 17 and a test set for 19; type 15 ignores it
// and reads step 0.
bool SurvRegTableValues(Handle record, const SurvRegSettings& s, SInt16 itemType, SInt16 number,
                        std::vector<double>* v, SInt32* rows, SInt32* columns) {
  record = SurvRegUsableRecord(record);
  v->clear();
  *rows = *columns = 0;
  if (record == nullptr) return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  switch (itemType) {
    case 4: {  // global tests: Wald, score, likelihood ratio
      const SurvRegModel* m = StepOf(record, number - 1);
      if (m == nullptr || m->termsIn == 0) return false;
      PushTest(v, m->wald), PushTest(v, m->score), PushTest(v, m->lr);
      *rows = 3, *columns = 3;
      return true;
    }
    case 11: {  // estimates: the rows in the model
      const SurvRegModel* m = StepOf(record, number - 1);
      if (m == nullptr) return false;
      const SurvRegTermRecord* t = RowsOf(*m);
      for (SInt32 i = 0; i < m->rows; ++i) {
        if (t[i].status == 0) continue;
        // With two leading parameters row 0 is the scale, and its exponential is shown as missing.
        const bool scale = i == 0 && r.L0 == 2;
        v->insert(v->end(), {double(t[i].df), t[i].estimate, t[i].se, Ratio(t[i].estimate, t[i].se),
                             t[i].chiSquare, t[i].p, scale ? Missing() : Exp(t[i].estimate)});
        ++*rows;
      }
      *columns = 7;
      return *rows > 0;
    }
    case 13: {  // terms out of the model: their score tests
      const SurvRegModel* m = StepOf(record, number - 1);
      if (m == nullptr || m->termsOut == 0) return false;
      const SurvRegTermRecord* t = RowsOf(*m);
      // Starts after the leading parameters, so these are not listed as terms outside the model.
      for (SInt32 i = r.L0; i < m->rows; ++i) {
        if (t[i].status != 0) continue;
        v->insert(v->end(), {t[i].chiSquare, double(t[i].df), t[i].p});
        ++*rows;
      }
      *columns = 3;
      return *rows > 0;
    }
    case 15: {  // risk ratios of step 0
      const SurvRegModel* m = StepOf(record, 0);
      // Refused for stepwise fits, the same condition under which SurvRegOutputStatus returns
      // kNoteStepwiseOnly for this output.
      if (m == nullptr || s.stepMethod != 0) return false;
      // Half of the probability outside the interval: a confidence of 95 gives 0.025.
      const double z = ExactNormalQuantile((100.0 - s.confidence) / 200.0);
      const SurvRegTermRecord* t = RowsOf(*m);
      // Starts at the last leading row, which is the intercept, so a scale row before it is passed
      // over. The maximum keeps the index at 0 when there are no leading parameters.
      for (SInt32 i = std::max<SInt16>(r.L0 - 1, 0); i < m->rows; ++i) {
        if (t[i].kind != 1 && t[i].kind != 2 && t[i].kind != 4) continue;
        if (t[i].status == 0) continue;
        const double ratio = Exp(t[i].estimate);
        // The limits are formed on the log scale, so the spread multiplies the ratio for one limit
        // and divides it for the other. A missing standard error leaves the ratio in place and
        // only the limits missing.
        const double spread = Known(t[i].se) ? std::exp(z * t[i].se) : Missing();
        v->insert(v->end(), {ratio, Known(spread) && Known(ratio) ? ratio * spread : Missing(),
                             Known(spread) && Known(ratio) ? ratio / spread : Missing()});
        ++*rows;
      }
      *columns = 3;
      return *rows > 0;
    }
    case 17: return SurvivalTable(record, s, number, v, rows, columns);
    case 19: {  // the tests of test set `number`
      if (r.effectTests == nullptr || number < 1) return false;
      // Each test set has one entry per selected kind of test, one after the other. With testKinds
      // 5 two bits are set, so m is 2 and set 3 uses entries 4 and 5.
      const SInt32 m = __builtin_popcount(unsigned(s.testKinds & 7));
      const SInt32 n = SInt32(GetHandleSize(r.effectTests) / Size(sizeof(ChiSquareTest)));
      if (m == 0 || SInt32(number) * m > n) return false;
      const ChiSquareTest* tests = reinterpret_cast<const ChiSquareTest*>(*r.effectTests);
      for (SInt32 k = 0; k < m; ++k) PushTest(v, tests[(number - 1) * m + k]);
      *rows = m, *columns = 3;
      return true;
    }
    case 22: {  // iteration history: a column per iteration
      const SurvRegModel* m = StepOf(record, number - 1);
      if (m == nullptr || m->history == nullptr) return false;
      // The history is stored iteration by iteration but shown with a column for each, so the
      // loops below transpose it. With 3 iterations and 12 numbers there are 4 columns of 3 rows,
      // and row 1, column 2 comes from index 7.
      const SInt32 cols = m->iterations + 1;
      const SInt32 total = SInt32(GetHandleSize(m->history) / 8);
      // The total must divide evenly into columns, or the index j * per + i would mix up
      // parameters.
      if (cols < 1 || total < cols || total % cols != 0) return false;
      const SInt32 per = total / cols;
      const double* h = reinterpret_cast<const double*>(*m->history);
      for (SInt32 i = 0; i < per; ++i)
        for (SInt32 j = 0; j < cols; ++j) v->push_back(h[j * per + i]);
      *rows = per, *columns = cols;
      return true;
    }
    case 42:
    case 43: {
      const SurvRegModel* m = StepOf(record, number - 1);
      Handle matrix = m == nullptr ? nullptr : itemType == 42 ? m->correlation : m->covariance;
      const SInt32 k = m == nullptr ? 0 : m->params;
      // The matrix is stored in full, not as a triangle: three parameters need 9 doubles, 72
      // bytes.
      if (matrix == nullptr || k < 1 || GetHandleSize(matrix) < Size(k) * Size(k) * 8) return false;
      const double* x = reinterpret_cast<const double*>(*matrix);
      v->assign(x, x + size_t(k) * size_t(k));
      *rows = k, *columns = k;
      return true;
    }
    default: return false;
  }
}

// Builds names by walking the term table of one step alongside the list of variables. The item
// type decides which rows get a name and in what form; number is the 1-based step, except for type
// 45, which uses step 0.
bool SurvRegFillParameterNames(Handle record, VarUsage usage, SInt16 itemType, SInt16 number,
                           std::vector<std::string>* texts) {
  texts->clear();
  record = SurvRegUsableRecord(record);
  if (record == nullptr) return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  const SurvRegModel* m = StepOf(record, itemType == 45 ? 0 : number - 1);
  if (m == nullptr) return false;
  const SurvRegTermRecord* t = RowsOf(*m);
  const bool estimates = itemType == 9, history = itemType == 24, matrix = itemType == 44, ratio = itemType == 45;
  const std::string intercept = Item(kRMNotesList, kWordIntercept), scale = Item(kRMNotesList, kWordScale);
  /* Leading parameters. */
  if (r.L0 > 0 && m->rows >= r.L0) {
    // Kind 1 marks a leading parameter that was estimated. The test of L0 comes first so that t[1]
    // is read only when a second leading row exists.
    const bool estimated[2] = {t[0].kind == 1, r.L0 == 2 && t[1].kind == 1};
    if (estimates || history) {
      // The order follows the rows of the table: scale in row 0, then the intercept. Both are
      // named here whether estimated or not, while the matrix names only the estimated ones.
      if (r.L0 == 2) texts->push_back(scale);
      texts->push_back(intercept);
    } else if (matrix) {
      if (r.L0 == 1 && estimated[0]) texts->push_back(intercept);
      if (r.L0 == 2 && estimated[0]) texts->push_back(scale);
      if (r.L0 == 2 && estimated[1]) texts->push_back(intercept);
    } else if (ratio && estimated[r.L0 - 1]) {
      // The intercept is the last leading row, the same row at which the risk ratio table starts.
      texts->push_back(intercept);
    }
  }
  /* The terms, forced ones first, each in usage order. */
  std::vector<ObjectID> vars;
  // This order must match that of the terms in the result record, because one term index picks
  // both the level count and the variable.
  for (SInt16 role : {kRoleForced, kRoleCandidate}) {
    const SInt16 n = usage == nullptr ? 0 : CountUsage(usage, role);
    for (SInt16 k = 1; k <= n; ++k) vars.push_back(FindNthUsageID(role, k, usage));
  }
  const std::vector<SInt16> levels = LevelCounts(record);
  // row moves through the term table while term counts the variables; they drift apart as soon as
  // a term takes several rows.
  SInt32 row = r.L0;
  for (size_t term = 0; term < levels.size() && row < m->rows; ++term) {
    const SInt16 k = levels[term];
    // The first row of a term tells whether the whole term is in the model.
    const bool in = t[row].status != 0;
    Str255 s;
    s[0] = 0;
    const ObjectID var = term < vars.size() ? vars[term] : 0;
    if (var != 0) OMGetNameString(var, s);
    const std::string name = Text(s);
    if (itemType == 10) {
      // Forced terms come first in the term order, so an index below forcedTerms is one of them
      // and is left out here.
      if (!in && SInt16(term) >= r.forcedTerms) texts->push_back(name);
    } else if (in) {
      if (k <= 1) {
        texts->push_back(name);
      } else {
        // In the estimates a term with three or more levels has a row for the term as a whole
        // before its level rows. A term with 4 levels gives its name and then three level names.
        if (estimates && k >= 3) texts->push_back(name);
        for (SInt16 j = 1; j < k; ++j) {
          Str255 level;
          level[0] = 0;
          if (var != 0) ReturnLevelName(var, 1, j, level);
          // Level rows under such a heading need only the level's name; in all other cases the
          // variable's name goes in front.
          texts->push_back(estimates && k >= 3 ? Item(kRMNotesList, kWordLevel) + Text(level)
                                               : name + Item(kSurvNotesList, 2) + Text(level));
        }
      }
    }
    // A term in the model with k levels takes k rows when k is at least 3: one for the term and k
    // - 1 for its levels. With two levels, or while out of the model, it takes one row.
    row += in && k >= 3 ? k : 1;
  }
  // The history table ends with the log likelihood, so its name comes after the terms.
  if (history) texts->push_back(Item(kRMNotesList, kWordLogLik));
  return !texts->empty();
}

// Returns one value per data row visited, not per case, so the column lines up with the data set.
// Rows that have no case stay missing.
bool SurvRegSavedValues(Handle record, const SurvRegSettings& s, SInt16 itemType, SInt16 number,
                        std::vector<double>* values) {
  values->clear();
  record = SurvRegUsableRecord(record);
  if (record == nullptr || itemType < 51 || itemType > 61) return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  const SurvResultHeader& h = r.header;
  if (h.rows == nullptr || r.rowsVisited < 1) return false;
  const SInt32 n = SInt32(GetHandleSize(h.rows) / Size(sizeof(SurvivalRowRecord)));
  const SurvivalRowRecord* rows = reinterpret_cast<const SurvivalRowRecord*>(*h.rows);
  // Row numbers are 1-based. Checking them all up front lets the last loop write to row - 1
  // without a test.
  for (SInt32 i = 0; i < n; ++i)
    if (rows[i].row < 1 || rows[i].row > r.rowsVisited) return false;
  /* Each row's value, in record order. */
  std::vector<double> v(size_t(n), Missing());
  // Type 54, for example, gets kind 1 and transform 1: -ln of the product-limit estimate. Types 57
  // to 61 also get kind 1, so the branch below tests the item type as well.
  const int kind = (itemType - 51) % 2 == 0 && itemType <= 56 ? 0 : 1;  // 51/53/55 fitted, 52/54/56 product-limit
  const int transform = itemType <= 56 ? (itemType - 51) / 2 : 0;        // 0 value, 1 -ln, 2 ln(-ln)
  auto transformed = [transform](double x) {
    if (!Known(x)) return Missing();
    if (transform == 0) return x;
    const double hz = x > 0 ? -std::log(x) : Missing();
    return transform == 1 ? hz : Log(hz);
  };
  if (itemType <= 56 && kind == 1) {
    if (r.productLimit == nullptr) return false;
    const SInt32 count = SInt32(GetHandleSize(r.productLimit) / 8);
    const double* pl = reinterpret_cast<const double*>(*r.productLimit);
    // Neither position is reset between groups, because cases and product-limit entries run on
    // from one group to the next.
    SInt32 f = 0, at = 0;
    for (SInt16 g = 1; g <= std::max<SInt16>(r.G, 1); ++g) {
      const SInt32 usable = r.G > 1 ? SInt32(RMStrataOf(record)[g].usable) : n;
      // The estimate starts at 1 in each group and is carried over censored cases. A failure at
      // 0.9, a censored case and a failure at 0.8 give 0.9, 0.9 and 0.8.
      double current = 1.0;
      for (SInt32 i = 0; i < usable && at < n; ++i, ++at) {
        // A failure beyond the end of the list gets missing rather than reading past it.
        if (!rows[at].censored) current = f < count ? pl[f++] : Missing();
        v[size_t(at)] = transformed(current);
      }
    }
  } else {
    // The fitted types 51, 53 and 55 share the predicted column and differ only in the transform;
    // types 57 to 61 map to bits 7 to 11.
    const int bit = itemType <= 56 ? kCasePredictedBit : itemType <= 59 ? itemType - 50 : itemType == 60 ? 10 : 11;
    if (h.values == nullptr || h.columnCount < 1 || !(h.columnSet & (1u << bit))) return false;
    if ((bit == 10 || bit == 11) && s.model != kPropHazards) return false;
    // Only the columns present are stored, so the slot is the number of set bits below this one.
    // With bits 1, 7 and 9 set, bit 9 is in slot 2.
    SInt32 slot = __builtin_popcount(h.columnSet & ((1u << bit) - 1u));
    // Bit 11 stands for a run of columns, from which the 1-based number picks one.
    if (bit == 11) slot += number - 1;
    if (slot < 0 || slot >= h.columnCount || (bit == 11 && number < 1)) return false;
    if (GetHandleSize(h.values) < Size(n) * Size(h.columnCount) * 8) return false;
    const double* x = reinterpret_cast<const double*>(*h.values);
    // The values are stored case by case, columnCount numbers each. Types above 56 have transform
    // 0 and pass through, except that an infinite value becomes missing.
    for (SInt32 i = 0; i < n; ++i) v[size_t(i)] = transformed(x[size_t(i) * size_t(h.columnCount) + size_t(slot)]);
  }
  values->assign(size_t(r.rowsVisited), Missing());
  for (SInt32 i = 0; i < n; ++i) (*values)[size_t(rows[i].row - 1)] = v[size_t(i)];
  return true;
}

// Builds one column over all groups: for each group a starting point and then one value per
// failure. The types differ only in the value pushed, so their columns have equal length and line
// up; groups with 3 and 2 failures give 7 values.
bool SurvRegExtraValues(Handle record, SInt16 t, std::vector<double>* values) {
  values->clear();
  record = SurvRegUsableRecord(record);
  if (record == nullptr || t < 62 || t > 69) return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  if (r.header.rows == nullptr || RMStrataOf(record)[0].failures < 1) return false;
  const SInt32 n = SInt32(GetHandleSize(r.header.rows) / Size(sizeof(SurvivalRowRecord)));
  const SurvivalRowRecord* rows = reinterpret_cast<const SurvivalRowRecord*>(*r.header.rows);
  const bool fitted = t == 64 || t == 66 || t == 68, pl = t == 65 || t == 67 || t == 69;
  if (fitted && (r.baseline == nullptr || GetHandleSize(r.baseline) < Size(n) * 8)) return false;
  if (pl && r.productLimit == nullptr) return false;
  const double* S = fitted ? reinterpret_cast<const double*>(*r.baseline) : nullptr;
  const SInt32 plCount = pl ? SInt32(GetHandleSize(r.productLimit) / 8) : 0;
  const double* P = pl ? reinterpret_cast<const double*>(*r.productLimit) : nullptr;
  auto hazard = [](double x) { return Known(x) && x > 0 ? -std::log(x) : Missing(); };
  // Types 64 and 65 keep the survival value, 66 and 67 take -ln of it, and 68 and 69 the log of
  // that.
  auto value = [&](double x) {
    if (t == 64 || t == 65) return x;
    return t == 66 || t == 67 ? hazard(x) : Log(hazard(x));
  };
  const SInt16 groups = std::max<SInt16>(r.G, 1);
  SInt32 at = 0, f = 0;
  for (SInt16 g = 1; g <= groups; ++g) {
    const SInt32 usable = r.G > 1 ? SInt32(RMStrataOf(record)[g].usable) : n;
    // The starting point by type: the group's number, time 0, survival 1, hazard 0, and missing
    // for the log hazard.
    values->push_back(t == 62 ? g : t == 63 ? 0.0 : t <= 65 ? 1.0 : t <= 67 ? 0.0 : Missing());
    for (SInt32 i = 0; i < usable && at < n; ++i, ++at) {
      if (rows[at].censored) continue;
      double x = 0.0;
      if (t == 62) x = g;
      else if (t == 63) x = rows[at].time;
      else if (fitted) x = value(S[at]);
      else x = value(f < plCount ? P[f] : Missing());
      // Counts failures across all groups without a reset, which is how the product-limit list is
      // laid out.
      ++f;
      values->push_back(x);
    }
  }
  return true;
}

// n counts from 1 and starts after the leading parameters. If no name can be found the result is
// the number itself as text, so there is always something to show.
std::string SurvRegParameterName(Handle record, VarUsage usage, SInt16 n) {
  std::vector<std::string> names;
  Handle usable = SurvRegUsableRecord(record);
  if (usable != nullptr && RMRecordOf(usable)->steps != nullptr &&
      SurvRegFillParameterNames(usable, usage, 44, SInt16(RMRecordOf(usable)->lastStep + 1), &names)) {
    /* The matrix form names the estimated leading parameters first. */
    const SurvRegModel* m = StepOf(usable, RMRecordOf(usable)->lastStep);
    // Counts the leading names that the matrix form put in front, which are only the estimated
    // ones. With scale and intercept both estimated lead is 2, and n = 1 takes names[2].
    SInt32 lead = 0;
    for (SInt32 i = 0; m != nullptr && i < RMRecordOf(usable)->L0 && i < m->rows; ++i)
      if (RowsOf(*m)[i].kind == 1) ++lead;
    if (n >= 1 && size_t(lead + n) <= names.size()) return names[size_t(lead + n - 1)];
  }
  return std::to_string(n);
}

// Each entry holds an output number and the item types of its x and y values. For an output not in
// the list, x and y are left as they were.
bool SurvRegPlotItemTypes(SInt16 output, SInt16* x, SInt16* y) {
  static const SInt16 kTypes[][3] = {{10, 25, 29}, {11, 27, 33}, {12, 26, 35}, {13, 41, 37}, {14, 41, 38},
                                     {15, 40, 39}, {19, 27, 30}, {20, 27, 34}, {21, 26, 36}, {22, 27, 31},
                                     {23, 28, 32}};
  for (const auto& t : kTypes)
    if (t[0] == output) {
      *x = t[1], *y = t[2];
      return true;
    }
  return false;
}

// The x and y values of a plot come from separate calls, so the types of a pair must visit the
// same cases in the same order. Types 27 and 30, for example, both take the failures only.
bool SurvRegPlotValues(Handle record, const SurvRegSettings& s, SInt16 t, SInt16 number, std::vector<double>* v) {
  v->clear();
  record = SurvRegUsableRecord(record);
  if (record == nullptr || t < 25 || t > 41) return false;
  const SurvRegResultRecord r = *RMRecordOf(record);
  const SurvResultHeader& h = r.header;
  if (h.rows == nullptr) return false;
  const SInt32 n = SInt32(GetHandleSize(h.rows) / Size(sizeof(SurvivalRowRecord)));
  const SurvivalRowRecord* rows = reinterpret_cast<const SurvivalRowRecord*>(*h.rows);
  /* The group's rows and failures. */
  SInt32 first = 0, count = n, failureOffset = 0;
  // Without groups number is ignored and the plot covers all cases.
  if (r.G > 1) {
    if (number < 1 || number > r.G) return false;
    for (SInt16 g = 1; g < number; ++g) {
      first += RMStrataOf(record)[g].usable;
      failureOffset += RMStrataOf(record)[g].failures;
    }
    count = RMStrataOf(record)[number].usable;
  }
  if (count < 1 || first + count > n) return false;
  const bool cox = s.model == kPropHazards;
  // Left nil unless there is a value for each case, so the branches below need only test the
  // pointer.
  const double* baseline = r.baseline != nullptr && GetHandleSize(r.baseline) >= Size(n) * 8
                               ? reinterpret_cast<const double*>(*r.baseline)
                               : nullptr;
  const SInt32 plCount = r.productLimit == nullptr ? 0 : SInt32(GetHandleSize(r.productLimit) / 8);
  const double* pl = plCount > 0 ? reinterpret_cast<const double*>(*r.productLimit) : nullptr;
  auto hazard = [](double x) { return Known(x) && x > 0 ? -std::log(x) : Missing(); };
  switch (t) {
    case 25:
    case 29: {
      if (t == 29 && baseline == nullptr) return false;
      // The curve starts at time 0 with survival 1.
      v->push_back(t == 25 ? 0.0 : 1.0);
      // For the other models only two points are given, (0, 1) and (time of the last case, 0), not
      // a step curve.
      if (!cox) {
        v->push_back(t == 25 ? double(rows[first + count - 1].time) : 0.0);
        return true;
      }
      // Each failure adds two points at the same time, the old level and the new one, which draws
      // a vertical step. A first drop to 0.8 at time 5 gives (5, 1) and (5, 0.8).
      double last = 1.0;
      for (SInt32 i = first; i < first + count; ++i) {
        if (rows[i].censored) continue;
        if (t == 25) v->insert(v->end(), {rows[i].time, rows[i].time});
        else v->insert(v->end(), {last, baseline[i]}), last = baseline[i];
      }
      // When the last case is censored the curve runs on flat to its time; otherwise it ends at
      // the last failure.
      if (rows[first + count - 1].censored) v->push_back(t == 25 ? double(rows[first + count - 1].time) : last);
      return true;
    }
    case 26:
    case 27:
    case 28:
      for (SInt32 i = first; i < first + count; ++i)
        if ((t == 28) == (rows[i].censored != 0)) v->push_back(t == 26 ? Log(rows[i].time) : rows[i].time);
      return !v->empty();
    case 31:
    case 32:
    case 33:
    case 35:
      if (baseline == nullptr) return false;
      for (SInt32 i = first; i < first + count; ++i) {
        // Type 32 takes the censored cases and the others the failures, the same split as types 28
        // and 27 make for the times.
        if ((t == 32) != (rows[i].censored != 0)) continue;
        const double S = baseline[i];
        v->push_back(t == 33 ? hazard(S) : t == 35 ? Log(hazard(S)) : S);
      }
      return !v->empty();
    case 30:
    case 34:
    case 36: {
      if (pl == nullptr) return false;
      // Starts at the group's first entry in the list, which lies after the failures of all
      // earlier groups.
      SInt32 f = failureOffset;
      for (SInt32 i = first; i < first + count; ++i) {
        if (rows[i].censored) continue;
        const double P = f < plCount ? pl[f] : Missing();
        ++f;
        v->push_back(t == 34 ? hazard(P) : t == 36 ? Log(hazard(P)) : P);
      }
      return !v->empty();
    }
    case 37:
    case 38:
    case 41: {
      // These are the columns that SurvRegSavedValues returns for types 59, 60 and 57.
      const int bit = t == 37 ? 9 : t == 38 ? 10 : 7;
      if (t == 38 && !cox) return false;
      if (h.values == nullptr || h.columnCount < 1 || !(h.columnSet & (1u << bit))) return false;
      if (GetHandleSize(h.values) < Size(n) * Size(h.columnCount) * 8) return false;
      const SInt32 slot = __builtin_popcount(h.columnSet & ((1u << bit) - 1u));
      const double* x = reinterpret_cast<const double*>(*h.values);
      for (SInt32 i = first; i < first + count; ++i) v->push_back(x[size_t(i) * size_t(h.columnCount) + size_t(slot)]);
      return true;
    }
    case 39: {
      if (r.probabilityPlot == nullptr) return false;
      const double* q = reinterpret_cast<const double*>(*r.probabilityPlot);
      v->assign(q, q + GetHandleSize(r.probabilityPlot) / 8);
      return !v->empty();
    }
    case 40: {
      // With terms in the last step, or if that step cannot be read, the plot uses residualTimes;
      // a last step without terms uses the failure times of the cases.
      const SurvRegModel* last = StepOf(record, r.lastStep);
      const bool withTerms = last == nullptr || last->termsIn > 0;
      if (withTerms) {
        if (r.residualTimes == nullptr) return false;
        const SInt32 m = SInt32(GetHandleSize(r.residualTimes) / 8);
        const double* x = reinterpret_cast<const double*>(*r.residualTimes);
        // Negative entries are dropped. The test is written as a negation, so a NaN would be kept.
        for (SInt32 i = 0; i < count && i < m; ++i)
          if (!(x[i] < 0)) v->push_back(x[i]);
      } else {
        for (SInt32 i = first; i < first + count; ++i)
          if (!rows[i].censored) v->push_back(+rows[i].time);
      }
      return !v->empty();
    }
    default: return false;
  }
}

// Returns the status whose note the output shows, or 0 for none. Where several conditions hold,
// the first one tested wins, so the order of the tests in each case matters. number is a step for
// most outputs that use it and a stratum level for output 8.
AnalysisStatus SurvRegOutputStatus(Handle record, const SurvRegSettings& s, SInt16 output, SInt16 number,
                                   bool grouped) {
  record = SurvRegUsableRecord(record);
  if (record == nullptr) return 0;
  const SurvRegResultRecord r = *RMRecordOf(record);
  const bool nc = r.notConverged != 0, stepwise = s.stepMethod != 0, cox = s.model == kPropHazards;
  // Read directly rather than through StepOf, so a step without a term table still counts here. A
  // number outside the steps gives nil, and noTermsIn is then false.
  const SurvRegModel* step = StepCount(record) > number - 1 && number >= 1 ? &RMStepsOf(record)[number - 1] : nullptr;
  const bool noTermsIn = step != nullptr && step->termsIn == 0;
  switch (output) {
    case 1: return r.header.missingGroup ? kNoteMissingGroup : 0;
    case 2:
      if (noTermsIn) return kNoteNoTermsIn;
      if (nc) return kRMIterationLimit;
      return stepwise ? kNoteStepwiseStep : 0;
    // kAnalysisNoResults is not shown as a note; other values of the stepwise status are passed
    // on.
    case 3: return r.stepwiseStatus == kAnalysisNoResults ? 0 : r.stepwiseStatus;
    case 4: return nc ? kRMIterationLimit : 0;
    // A step without terms gets the note here only under kPropHazards, while output 2 gives it for
    // every model.
    case 5: return cox && noTermsIn ? kNoteNoTermsIn : nc ? kRMIterationLimit : 0;
    case 6: return step != nullptr && step->termsOut == 0 ? kNoteNoTermsOut : nc ? kRMIterationLimit : 0;
    case 7: return stepwise ? kNoteStepwiseOnly : nc ? kRMIterationLimit : 0;
    case 8: {
      if (nc) return kRMIterationLimit;
      if (r.baseline == nullptr || (s.tableProductLimit && r.productLimit == nullptr)) return kNoteNoData;
      // The stratum's own counts are looked at only for grouped tables. A stratum without cases is
      // told apart from one whose cases are all censored.
      if (grouped && r.G > 1 && number >= 1 && number <= r.G) {
        if (RMStrataOf(record)[number].usable == 0) return kNoteNoRows;
        if (RMStrataOf(record)[number].failures == 0) return kNoteNoFailure;
      }
      return 0;
    }
    case 9:
      if (stepwise) return kNoteNotStepwise;
      // Test sets need at least two terms in the analysis, whatever the other settings are.
      if (r.T < 2) return kNoteTooFewTerms;
      if (nc) return kRMIterationLimit;
      return r.effectTests == nullptr ? kNoteNoTests : 0;
    case 10:
    case 11:
    case 12: return nc ? kRMIterationLimit : r.baseline == nullptr ? kNoteNoData : 0;
    case 13: return nc ? kRMIterationLimit : r.header.values == nullptr ? kNoteNoData : 0;
    case 14: return !cox ? kNoteCoxOnly : nc ? kRMIterationLimit : r.header.values == nullptr ? kNoteNoData : 0;
    case 15: return cox ? kNoteParametricOnly : nc ? kRMIterationLimit : r.probabilityPlot == nullptr ? kNoteNoData : 0;
    case 16: return nc ? kRMIterationLimit : step == nullptr || step->history == nullptr ? kNoteNoData : 0;
    case 17:
    case 18: {
      // Only a stepwise kPropHazards fit reports an empty step this way; otherwise a matrix that
      // is absent gives kNoteNoData below.
      if (stepwise && cox && noTermsIn) return kNoteNoTermsIn;
      if (nc) return kRMIterationLimit;
      const Handle m = step == nullptr ? nullptr : output == 17 ? step->correlation : step->covariance;
      return m == nullptr ? kNoteNoData : 0;
    }
    default: return 0;
  }
}

}  // namespace survival
