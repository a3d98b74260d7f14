/*
** What the tables of an analysis of variance show: the body, row labels
** and column headers of the analysis of variance, means, coefficient,
** multivariate and comparison tables, read from the result record the
** result lends for the refresh; the labels of effects, levels and cells;
** the cell formats, marker strings and footers; and the title of every
** table and plot. Numbers are the record's; the means tables compute only
** the cell statistics of their effect from the cell table.
**
** Effects of the means tables (and of the plots of the same number) are
** numbered for each dependent in turn: the between terms in term order,
** then the within terms, then every between term with every within term,
** between term outer. The record holds no list of them, so both the fill
** and the title find the n-th effect afresh.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_access.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_display.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

// String-resource list numbers. kTitleList is indexed by the display type itself, so the order of
// its strings has to follow the type numbers; the other lists are read by fixed item positions.
constexpr SInt16 kTitleList = 10904, kMeansColumnsList = 10906, kComparisonColumnsList = 10907;
constexpr SInt16 kAnovaColumnsList = 10911, kCoefColumnsList = 10912;
constexpr SInt16 kMultivariateColumnsList = 10913, kMultivariateRowsList = 10914;
constexpr SInt16 kSplitList = 7705, kSplitBy = 7, kSplitCell = 6;
constexpr SInt32 kIncludedRows = 1;

enum : SInt16 {
  kLabelError = 1,
  kLabelIntercept = 2,
  kLabelSubjectsInGroups = 6,
  kLabelSubjects = 7,
  kLabelTermSeparator = 11,
  kLabelCellSeparator = 12,
  kLabelFirstCell = 15,
  kLabelNextCell = 16,
  kLabelWithinFactor = 17,
};
// These connecting pieces sit in the title list after the entries that belong to display types,
// the highest table type being 17. The error-bar pieces of ErrorBarSuffix follow from 21.
enum : SInt16 { kTitleEffect = 18, kTitleLevel = 19, kTitleLevelEnd = 20 };
// The fifth string of the comparison column list, after its four column headers, is the marker
// text handed to the table as a parameter.
enum : SInt16 { kMarkerItem = 5 };

// Each entry is a display type followed by its body, row-label and column-header items. Comparison
// types share items: 32 serves the rows of six of them, 33 and 35 their headers. A search by item
// stops at the first entry that has it, which works because the types sharing an item would fill
// it with the same strings. A new type may share an item only if that stays true.
constexpr TableItems kTables[] = {
    {2, 4, 5, 6},     {8, 16, 17, 18},  {9, 19, 20, 21},  {10, 22, 23, 24}, {11, 25, 32, 33}, {12, 26, 32, 33},
    {13, 27, 32, 33}, {14, 28, 34, 35}, {15, 29, 32, 35}, {16, 30, 32, 35}, {17, 31, 32, 35},
};

/* Pair-matrix columns of each comparison table's body, and its column
   header items; the Dunnett table reads its own matrix. */
struct ComparisonLayout {
  // Only the first columnCount entries of both arrays are read; the zeros that pad the
  // three-column layouts are never used as columns or header items.
  SInt16 columnCount;
  SInt16 columns[4];
  SInt16 headers[4];
};
// The type is the index, so the layouts must stay in the order of the type numbers, and a caller
// must pass a comparison type: nothing checks the range.
const ComparisonLayout& LayoutOf(SInt16 type) {
  static const ComparisonLayout kLayouts[] = {
      {4, {3, 4, 5, 6}, {1, 2, 3, 4}},    {4, {3, 7, 8, 9}, {1, 2, 3, 4}}, {4, {3, 10, 11, 12}, {1, 2, 3, 4}},
      {3, {2, 3, 4, 0}, {1, 2, 4, 0}},    {3, {3, 13, 14, 0}, {1, 2, 4, 0}}, {3, {3, 15, 16, 0}, {1, 2, 4, 0}},
      {3, {3, 17, 18, 0}, {1, 2, 4, 0}},
  };
  return kLayouts[type - kTypeFirstComparison];
}

Text P(ConstStr255Param s) { return Text(s + 1, s + 1 + s[0]); }

// Reads by 1-based row and column from doubles stored row after row behind the header. With 4
// columns, (2, 3) is element 1 * 4 + 2 = 6. Neither index is checked, so callers keep within Rows
// and Columns. The handle is dereferenced on each call, so no pointer into the block outlives it.
double At(MatrixHandle m, SInt32 i, SInt32 j) {
  return reinterpret_cast<const double*>(*m + kMatrixHeaderSize)[size_t(i - 1) * size_t(Columns(m)) + size_t(j - 1)];
}

void FillMatrix(ObjectID variable, SInt32 rows, SInt32 columns, const std::vector<double>& values) {
  // The variable must have its new shape before the data is copied in. No rows, a failed resize or
  // a failed copy all end in a cleared variable, so old numbers never stay under new labels. The
  // values must hold rows * columns numbers, row by row.
  if (rows < 1 || Adjust2DAGVarDimensions(variable, rows, columns) != 0 ||
      CopyDataToVariable(variable, values.data(), SInt32(values.size() * sizeof(double))) != kOMDone)
    ClearAGVariable(variable);
}

/* The body of a table read straight from its matrix. */
void FillFromMatrix(ObjectID variable, MatrixHandle m) {
  // A matrix without rows yields no values, and FillMatrix then clears the variable.
  const SInt32 rows = Rows(m), columns = Columns(m);
  std::vector<double> values;
  for (SInt32 i = 1; i <= rows; ++i)
    for (SInt32 j = 1; j <= columns; ++j) values.push_back(At(m, i, j));
  FillMatrix(variable, rows, columns, values);
}

Text FactorName(VarUsage usage, DesignHandle c, SInt32 f) {
  Str255 s{};
  // The design numbers its factors on its own; FactorNumber turns that index into the position
  // among the independent variables, which the usage lookup needs.
  GetVarNameForNthUsage(kRoleIndependent, FactorNumber(c, f), usage, s);
  return P(s);
}

/* The clump of the dependent compact that within factor w measures. */
ObjectID WithinClump(VarUsage usage, DesignHandle c, SInt32 w) {
  // Only the first dependent is examined. If it isn't a compact variable the result is 0, and the
  // callers fall back to numbers in place of names.
  const ObjectID compact = FindNthUsageID(kRoleDependent, 1, usage);
  if (compact == 0 || !ItsACompact(compact)) return 0;
  return GetClumpAtThisDepth(compact, WithinFactorNumber(c, w));
}

Text WithinName(VarUsage usage, DesignHandle c, SInt32 w) {
  const ObjectID clump = WithinClump(usage, c, w);
  if (clump != 0) {
    Str255 s{};
    GetVariableName(clump, s);
    // An unnamed clump is treated like a missing one: the label is then the generic factor string
    // followed by the factor's number.
    if (s[0] > 0) return P(s);
  }
  const std::string n = std::to_string(WithinFactorNumber(c, w));
  return Item(kLabelList, kLabelWithinFactor) + Text(n.begin(), n.end());
}

Text LevelName(VarUsage usage, DesignHandle c, SInt32 factor, SInt32 level) {
  Str255 s{};
  GetLevelNameForNthUsage(kRoleIndependent, FactorNumber(c, factor), level, kIncludedRows, usage, s);
  // A level without a name is shown by its 1-based number, so level 3 becomes "3" and a label is
  // never left blank.
  if (s[0] > 0) return P(s);
  const std::string n = std::to_string(level);
  return Text(n.begin(), n.end());
}

Text WithinLevelName(VarUsage usage, DesignHandle c, SInt32 w, SInt32 level) {
  // The buffer starts out empty so that a missing clump, for which no name is fetched, falls
  // through to the level number.
  Str255 s{};
  const ObjectID clump = WithinClump(usage, c, w);
  if (clump != 0) ReturnLevelName(clump, kIncludedRows, level, s);
  if (s[0] > 0) return P(s);
  const std::string n = std::to_string(level);
  return Text(n.begin(), n.end());
}

/* Element n (1-based) of a record list, or nil. */
template <class T>
const T* Nth(Handle list, UInt16 count, SInt16 n) {
  // Item numbers come from the display and may exceed what the current record holds, so a number
  // out of range gives nil and callers clear their variable or leave out the text. Both operands
  // promote to int, so the signed and unsigned types compare correctly.
  if (list == nullptr || n < 1 || n > count) return nullptr;
  return &Items<T>(list)[n - 1];
}

bool TermHasCovariate(DesignHandle c, SInt32 t) {
  // Bit f of a term's mask stands for factor f: a mask of 5 is the interaction of factors 0 and 2.
  // One continuous factor among them is enough to make the result true.
  const UInt32 mask = TermMask(c, t);
  for (SInt32 f = 0; f < FactorCount(c); ++f)
    if (((mask >> f) & 1u) && FactorIsContinuous(c, f)) return true;
  return false;
}

// The order is the number of factors in the term, counted from the mask bits: a mask of 6 gives 2.
SInt32 BetweenOrder(DesignHandle c, SInt32 t) {
  SInt32 order = 0;
  for (SInt32 f = 0; f < FactorCount(c); ++f) order += (TermMask(c, t) >> f) & 1u;
  return order;
}

/* ---- Table bodies ---- */

void FillAnova(const ADItem* item, const AnovaResultRecord& r, VarUsage usage, SInt16 role) {
  const AnovaTable* t = Nth<AnovaTable>(r.anovaTables, r.anovaTableCount, item->number);
  if (t == nullptr || t->values == nullptr) return ClearAGVariable(item->object);
  // The same convention holds for the fillers below: role 0 is the body, and what remains is the
  // row labels, since column headers are dealt with before a filler is called.
  if (role == 0) return FillFromMatrix(item->object, t->values);
  std::vector<Text> labels;
  for (SInt32 i = 0; i < t->rowCount; ++i) labels.push_back(EffectLabel(usage, r.designContext, Items<AnovaRowTag>(t->tags)[i]));
  FillStringVariableWide(item->object, labels);
}

void FillMultivariate(const ADItem* item, const AnovaResultRecord& r, SInt16 role) {
  const MultivariateTestTable* t = Nth<MultivariateTestTable>(r.multivariateTables, r.multivariateCount, item->number);
  if (t == nullptr || t->values == nullptr) return ClearAGVariable(item->object);
  if (role == 0) return FillFromMatrix(item->object, t->values);
  // The seven row names are fixed strings of the resource list; the record supplies only the
  // numbers beside them.
  FillHeaderWithIndStrings(item->object, kMultivariateRowsList, 1, 7, nullptr, kHeaderNoExtra);
}

/* The coefficient rows: the intercept, then each cell of each term, the
   first cell of a term led by the term's label. */
std::vector<Text> CoefLabels(const AnovaCoefTable& t, VarUsage usage, DesignHandle c) {
  std::vector<Text> labels;
  if (t.tags == nullptr) return labels;
  const Text sep = Item(kLabelList, kLabelCellSeparator);
  // A value no term has, so that the first cell row always counts as the start of a new term and
  // gets the term's label.
  SInt32 lastTerm = -2;
  for (SInt32 i = 0; i < t.rowCount; ++i) {
    const AnovaCoefTag tag = Items<AnovaCoefTag>(t.tags)[i];
    /* Row 1 is the intercept, whose tag names no term. */
    if (i == 0 || tag.term < 0 || tag.term >= TermCount(c)) {
      labels.push_back(Item(kLabelList, kLabelIntercept));
      continue;
    }
    const AnovaRowTag rowTag{kRowBetweenTerm, tag.term, 0};
    Text cell;
    {
      /* The cell's levels over the term's nominal factors, last factor
         fastest, as the fit numbers them; a covariate alone has none. */
      std::vector<SInt32> factors;
      for (SInt32 f = 0; f < FactorCount(c); ++f)
        if (((TermMask(c, tag.term) >> f) & 1u) && !FactorIsContinuous(c, f)) factors.push_back(f);
      // The cell number is 0-based and is taken apart from the last factor backwards. With factors
      // of 2 and 3 levels, cell 4 gives 4 % 3 + 1 = 2 for the second factor, leaves 4 / 3 = 1, and
      // gives 1 % 2 + 1 = 2 for the first.
      SInt32 rest = tag.cell;
      std::vector<SInt32> levels(factors.size());
      for (size_t k = factors.size(); k-- > 0;) {
        // The lower bound of 1 keeps the remainder and division below from dividing by zero for a
        // factor that reports no levels.
        const SInt32 n = std::max<SInt32>(1, FactorLevels(c, factors[k]));
        levels[k] = rest % n + 1;
        rest /= n;
      }
      for (size_t k = 0; k < factors.size(); ++k) {
        if (k > 0) cell += sep;
        cell += LevelName(usage, c, factors[k], levels[k]);
      }
    }
    // Rows of one term must be adjacent in the record: the term's label is written whenever the
    // term differs from that of the preceding cell row, and later cells get only the continuation
    // lead.
    if (tag.term != lastTerm)
      labels.push_back(EffectLabel(usage, c, rowTag) + Item(kLabelList, kLabelFirstCell) + cell);
    else
      labels.push_back(Item(kLabelList, kLabelNextCell) + cell);
    lastTerm = tag.term;
  }
  return labels;
}

void FillCoef(const ADItem* item, const AnovaResultRecord& r, VarUsage usage, SInt16 role) {
  const AnovaCoefTable* t = Nth<AnovaCoefTable>(r.coefTables, r.coefTableCount, item->number);
  if (t == nullptr || t->values == nullptr) return ClearAGVariable(item->object);
  if (role == 0) return FillFromMatrix(item->object, t->values);
  FillStringVariableWide(item->object, CoefLabels(*t, usage, r.designContext));
}

/* A comparison's level: of the last factor of its term, or of its
   within term. */
Text ComparisonLevel(VarUsage usage, DesignHandle c, const ComparisonTable& t, SInt32 level) {
  // The level number belongs to the last factor the term contains, so both loops run to the end
  // and keep the latest match. If no factor is found, the bare number is the label.
  if (t.kind == kRowWithinTerm) {
    SInt32 last = -1;
    for (SInt32 w = 0; w < WithinCount(c); ++w)
      if (WithinTermContains(c, t.withinTerm, w)) last = w;
    if (last >= 0) return WithinLevelName(usage, c, last, level);
  } else if (t.term >= 0 && t.term < TermCount(c)) {
    SInt32 last = -1;
    for (SInt32 f = 0; f < FactorCount(c); ++f)
      if ((TermMask(c, t.term) >> f) & 1u) last = f;
    if (last >= 0) return LevelName(usage, c, last, level);
  }
  const std::string n = std::to_string(level);
  return Text(n.begin(), n.end());
}

void FillComparison(const ADItem* item, SInt16 type, const AnovaResultRecord& r, VarUsage usage, SInt16 role) {
  const ComparisonLayout& layout = LayoutOf(type);
  const ComparisonTable* t = Nth<ComparisonTable>(r.comparisonTables, r.comparisonCount, item->number);
  // The Dunnett table has a matrix of its own; the other comparisons pick different columns from
  // the one pair matrix.
  const MatrixHandle m = t == nullptr ? nullptr : type == kTypeDunnett ? t->dunnett : t->pairs;
  // This check also has to stop the case of a table that wasn't found, where m is nil, because t
  // is dereferenced without a further test in the loop below.
  if (Rows(m) < 1) return ClearAGVariable(item->object);
  std::vector<double> values;
  std::vector<Text> labels;
  const Text sep = Item(kLabelList, kLabelCellSeparator);
  for (SInt32 i = 1; i <= Rows(m); ++i) {
    for (SInt16 j = 0; j < layout.columnCount; ++j) values.push_back(At(m, i, layout.columns[j]));
    // Column 1 holds a level number stored as a double, and in the pair matrix column 2 holds the
    // second level. A pair row is thus labelled with two level names and the separator, a Dunnett
    // row with one. That is why the layouts start at column 3 for pairs and at column 2 for
    // Dunnett.
    Text label = ComparisonLevel(usage, r.designContext, *t, SInt32(At(m, i, 1)));
    if (type != kTypeDunnett) label += sep + ComparisonLevel(usage, r.designContext, *t, SInt32(At(m, i, 2)));
    labels.push_back(label);
  }
  if (role == 0) return FillMatrix(item->object, Rows(m), layout.columnCount, values);
  FillStringVariableWide(item->object, labels);
}

// Three-column layouts take header items 1, 2 and 4, passing over item 3, which heads the column
// that four-column tables format as a probability.
void FillComparisonColumns(const ADItem* item, SInt16 type) {
  const ComparisonLayout& layout = LayoutOf(type);
  std::vector<Text> names;
  for (SInt16 j = 0; j < layout.columnCount; ++j) names.push_back(Item(kComparisonColumnsList, layout.headers[j]));
  FillStringVariableWide(item->object, names);
}

/* A means table: n, mean, standard deviation and standard error of every
   cell of its effect. */
void FillMeans(const ADItem* item, const AnovaResultRecord& r, const AnovaSettings& s, VarUsage usage, SInt16 role) {
  AnovaEffect e{};
  if (!FindMeansEffect(r, s, item->number, &e)) return ClearAGVariable(item->object);
  const AnovaCellTable& cells = Items<AnovaCellTable>(r.cellTables)[e.dependent];
  std::vector<double> values;
  std::vector<Text> labels;
  SInt32 idx[kMaxCellDimensions];
  // The walk starts from the effect's own indices, which are 1 in each dimension the effect uses
  // and 0 in the others. That is already a valid first cell, so the loop handles a cell before it
  // steps to the next.
  std::memcpy(idx, e.indices, sizeof(SInt32) * size_t(e.dimensions));
  do {
    SInt32 n = 0;
    double mean = 0, sd = 0, se = 0;
    // One cell that fails clears the whole variable rather than leaving a table with a row
    // missing, which would shift the rows against their labels.
    if (GetCellStatistics(&cells, idx, &n, &mean, &sd, &se) != 0) return ClearAGVariable(item->object);
    // Four numbers go in per cell, and the row count below is the total divided by kMeansColumns,
    // so adding a statistic means changing that constant and the header list as well.
    values.insert(values.end(), {double(n), mean, sd, se});
    if (role == 1) labels.push_back(CellLabel(usage, r.designContext, e, idx));
  } while (NextCellIndices(&cells, idx));
  if (role == 0) return FillMatrix(item->object, SInt32(values.size() / kMeansColumns), kMeansColumns, values);
  FillStringVariableWide(item->object, labels);
}

/* ---- Formats ---- */

/* Cell formats: {i16 kind, i32 first, i16 second}. */
constexpr UInt8 kEmptyFormat[8] = {1, 0, 0, 0, 0, 0, 2, 0};
constexpr UInt8 kIntegerFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};
constexpr UInt8 kProbabilityFormat[8] = {4, 0, 4, 0, 0, 0, 2, 0};
constexpr UInt8 kMarkerFormat[8] = {5, 0, 0, 0, 0, 0, 2, 0};
/* Every row: the index 0x8003, sign-extended. */
constexpr SInt16 kEveryRow = -32765;

// Both first and last are included, and columns count from 1.
void SetColumns(ObjectID table, const UInt8* format, SInt16 row, SInt16 first, SInt16 last) {
  for (SInt16 j = first; j <= last; ++j) SetSpreadSheetCellFormatting(table, format, row, j);
}

void SetComparisonParameters(ObjectID table) {
  static const unsigned char kMarkerKey[] = "\x0DMarkerStrings";
  // The literal is split because a hex escape takes in every hex digit that follows: written as
  // one string, the C of the name would become part of the length byte. The marker key needs no
  // split, as M is not a hex digit.
  static const unsigned char kFooterKey[] = "\x0C" "ColumnFooter";
  Str255 marker{};
  GetIndString(marker, kComparisonColumnsList, kMarkerItem);
  // The size counts the length byte as well as the characters, hence the + 1; the title parameter
  // is passed in the same way.
  ParameterAddValue(table, kMarkerKey, 1, UInt32(marker[0]) + 1, marker);
  const UInt8 on = 1;
  ParameterAddValue(table, kFooterKey, 1, 1, &on);
}

/* ---- Titles ---- */

Text DependentName(VarUsage usage, SInt32 n) {
  Str255 name{};
  AltGetVarNameForNthUsage(kRoleDependent, SInt16(n), usage, name);
  return P(name);
}

/* The significance level as the title shows it: the fewest digits that
   give it back, at most four decimals. */
Text LevelText(double alphaPercent) {
  char buffer[32];
  // For 5 the buffer holds "5.0000", which is stripped to "5." and then to "5"; 2.5 stays "2.5".
  // Since four decimals are always printed, the zeros of a whole number such as 10 are shielded by
  // the point.
  std::snprintf(buffer, sizeof buffer, "%.4f", alphaPercent);
  std::string s = buffer;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return Text(s.begin(), s.end());
}

Text ErrorBarSuffix(const AnovaSettings& s) {
  // Any kind outside 1 to 3 means the title says nothing of error bars.
  if (s.errorBarKind < 1 || s.errorBarKind > 3) return Text();
  enum : SInt16 { kBarsLead = 21, kBarsTimes = 22, kBarsFirstKind = 23 };
  Text t = Item(kTitleList, kBarsLead);
  if (s.errorBarKind != 3) t += Item(kTitleList, kBarsTimes);
  // Kind 3 stores a fraction and is shown as a percentage, 0.95 becoming "95"; the other kinds
  // show their value as it is, after the "times" piece. The closing string is item 23, 24 or 25
  // for kinds 1, 2 and 3.
  t += LevelText(s.errorBarKind == 3 ? s.errorBarValue * 100.0 : s.errorBarValue);
  return t + Item(kTitleList, SInt16(kBarsFirstKind + s.errorBarKind - 1));
}

Text SplitSuffix(VarUsage usage, const ADUpdateContext* u) {
  // Without a split variable the title gets no suffix. With one, the variable names are always
  // given, but the cell name is added only when the result has a cell.
  if (CountUsage(usage, kRoleSplit) < 1) return Text();
  Str255 names{};
  GetVarNameListForUsage(kRoleSplit, usage, names);
  Text t = Item(kSplitList, kSplitBy) + P(names) + Item(kSplitList, kSplitCell);
  const AnalysisDisplayData* dd = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData);
  CellDesc cell = GetAnalysisResultCell(dd->result);
  if (cell != nullptr) {
    Str255 cellName{};
    GetCellNameFromCellDesc(cell, cellName);
    t += P(cellName);
  }
  return t;
}

}  // namespace

/* ---- Shared helpers ---- */

const TableItems* TableOf(SInt16 type) {
  for (const TableItems& t : kTables)
    if (t.type == type) return &t;
  return nullptr;
}

// Gives nil if the representation, the lent handle or its block is missing. The record is lent
// only for the refresh, so each entry point fetches it anew, and the pointer must not be kept
// beyond the call.
const AnovaResultRecord* LentRecord(Handle rep) {
  if (rep == nullptr || *rep == nullptr) return nullptr;
  Handle record = reinterpret_cast<AnalysisRep*>(*rep)->lentResults;
  return record == nullptr || *record == nullptr ? nullptr : Rec(record);
}

const AnovaSettings* SettingsOfRep(Handle rep) {
  if (rep == nullptr || *rep == nullptr) return nullptr;
  Handle s = reinterpret_cast<AnalysisRep*>(*rep)->parameters;
  return s == nullptr || *s == nullptr ? nullptr : SettingsOf(s);
}

VarUsage UsageOfRep(Handle rep) {
  return rep == nullptr || *rep == nullptr ? nullptr : reinterpret_cast<AnalysisRep*>(*rep)->usage;
}

Text Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return P(s);
}

// Text past 255 characters is cut, since the length has to fit in the first byte. No terminator is
// written.
void ToPascal(const Text& text, Str255 out) {
  out[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out + 1, text.data(), out[0]);
}

// Gives a nominal factor's dimension in the cell table, where covariates take no place. With
// factors nominal, continuous, nominal, factor 2 has rank 1. For a continuous factor the result is
// the rank of the next nominal one, so callers must rule covariates out first.
SInt32 NominalRank(DesignHandle c, SInt32 f) {
  SInt32 k = 0;
  for (SInt32 g = 0; g < f; ++g) k += FactorIsContinuous(c, g) ? 0 : 1;
  return k;
}

/* The label of a row's effect: a term's factor names, the error rows
   by their kind. */
Text EffectLabel(VarUsage usage, DesignHandle c, const AnovaRowTag& tag) {
  if (c == nullptr) return Text();
  const Text sep = Item(kLabelList, kLabelTermSeparator);
  auto between = [&] {
    Text t;
    if (tag.betweenTerm < 0 || tag.betweenTerm >= TermCount(c)) return t;
    const UInt32 mask = TermMask(c, tag.betweenTerm);
    for (SInt32 f = 0; f < FactorCount(c); ++f) {
      if (!((mask >> f) & 1u)) continue;
      if (!t.empty()) t += sep;
      t += FactorName(usage, c, f);
    }
    return t;
  };
  // With trailing set, each name is followed by the separator instead of being preceded by it, so
  // that another label can be appended directly, as for interactions and within-error rows.
  auto within = [&](bool trailing) {
    Text t;
    if (tag.withinTerm < 0 || tag.withinTerm >= WithinTermCount(c)) return t;
    for (SInt32 w = 0; w < WithinCount(c); ++w) {
      if (!WithinTermContains(c, tag.withinTerm, w)) continue;
      if (!t.empty() && !trailing) t += sep;
      t += WithinName(usage, c, w);
      if (trailing) t += sep;
    }
    return t;
  };
  auto subjects = [&] {
    // If at least one independent variable is in use, subjects are labelled as lying within
    // groups; otherwise they are just subjects.
    return Item(kLabelList, FindNthUsageIndex(kRoleIndependent, 1, usage) > 0 ? kLabelSubjectsInGroups : kLabelSubjects);
  };
  // The kind decides which term numbers are read, so a tag may carry any value, such as 0, in the
  // term its kind doesn't use.
  switch (tag.kind) {
    case kRowError: return Item(kLabelList, kLabelError);
    case 1: return Item(kLabelList, kLabelIntercept);
    case kRowBetweenTerm: return between();
    case kRowWithinTerm: return within(false);
    case kRowInteraction: return within(true) + between();
    case kRowBetweenError: return subjects();
    case kRowWithinError: return within(true) + subjects();
    default: return Text(reinterpret_cast<const unsigned char*>("xxx"));
  }
}

Text CellLabel(VarUsage usage, DesignHandle c, const AnovaEffect& e, const SInt32* idx) {
  const Text sep = Item(kLabelList, kLabelCellSeparator);
  Text label;
  auto add = [&](const Text& name) {
    if (!label.empty()) label += sep;
    label += name;
  };
  for (SInt32 f = 0; f < FactorCount(c); ++f) {
    if (FactorIsContinuous(c, f)) continue;
    // Dimensions run over the nominal factors in order and then the within factors, the same
    // layout FindMeansEffect uses to fill e.indices; the two must change together. The effect's
    // indices tell which dimensions to name, and idx gives the level in each.
    const SInt32 d = NominalRank(c, f);
    if (d < e.dimensions && e.indices[d] != 0) add(LevelName(usage, c, f, idx[d]));
  }
  const SInt32 nominal = NominalFactorCount(c);
  for (SInt32 w = 0; w < WithinCount(c); ++w) {
    const SInt32 d = nominal + w;
    if (d < e.dimensions && e.indices[d] != 0) add(WithinLevelName(usage, c, w, idx[d]));
  }
  return label;
}

bool FindMeansEffect(const AnovaResultRecord& r, const AnovaSettings& s, SInt32 n, AnovaEffect* out) {
  const DesignHandle c = r.designContext;
  if (c == nullptr || r.cellTables == nullptr || n < 1) return false;
  const SInt32 nominal = NominalFactorCount(c), within = WithinCount(c);
  // A limit below 1 or above kMaxOrder means no limit, so interactions may go up to all nominal
  // factors.
  SInt32 order = s.maxInteractionOrder < 1 || s.maxInteractionOrder > kMaxOrder ? nominal : s.maxInteractionOrder;
  // The order of the largest effect: with 3 nominal factors, a limit of 2 and 1 within factor, it
  // is 2 + 1 = 3. Only effects of exactly this order are kept when the settings ask for the top
  // order alone.
  const SInt32 top = std::min(nominal, order) + within;
  SInt32 seen = 0;
  for (SInt32 dep = 0; dep < SInt32(r.cellTableCount); ++dep) {
    const AnovaCellTable& cells = Items<AnovaCellTable>(r.cellTables)[dep];
    const SInt32 dims = CellTableDimensionCount(&cells);
    // A skipped dependent uses up no numbers, so the effects of the next one continue the count.
    if (dims == 0 || dims > kMaxCellDimensions) continue;
    /* Candidates: (between term or -1, within term or -1). */
    std::vector<std::pair<SInt32, SInt32>> candidates;
    std::vector<SInt32> betweens;
    // Terms with a covariate are left out because the cell table has dimensions only for nominal
    // and within factors. This also lets NominalRank be used below for each factor of the term.
    for (SInt32 t = 0; t < TermCount(c); ++t)
      if (TermIncluded(c, t) && !TermHasCovariate(c, t)) betweens.push_back(t);
    for (SInt32 t : betweens) candidates.push_back({t, -1});
    for (SInt32 u = 0; u < WithinTermCount(c); ++u) candidates.push_back({-1, u});
    for (SInt32 t : betweens)
      for (SInt32 u = 0; u < WithinTermCount(c); ++u) candidates.push_back({t, u});
    for (const auto& [t, u] : candidates) {
      const SInt32 effectOrder = (t >= 0 ? BetweenOrder(c, t) : 0) + (u >= 0 ? WithinTermOrder(c, u) : 0);
      // The filter comes before the count, so effects that are hidden get no number, and item
      // numbers run without gaps over the effects shown.
      if (s.meansTopOrderOnly && effectOrder != top) continue;
      if (++seen != n) continue;
      AnovaEffect e{};
      // The -1 that marks an absent term is stored as 0; the kind, not the number, tells whether
      // the term is present.
      e.tag = AnovaRowTag{t >= 0 && u >= 0 ? kRowInteraction : t >= 0 ? kRowBetweenTerm : kRowWithinTerm,
                          std::max<SInt32>(t, 0), std::max<SInt32>(u, 0)};
      e.dependent = dep;
      e.dimensions = dims;
      e.cellCount = 1;
      for (SInt32 f = 0; t >= 0 && f < FactorCount(c); ++f)
        if ((TermMask(c, t) >> f) & 1u) e.indices[NominalRank(c, f)] = 1;
      for (SInt32 w = 0; u >= 0 && w < within; ++w)
        if (WithinTermContains(c, u, w)) e.indices[nominal + w] = 1;
      // An extent is one more than the number of levels, as index 0 stands for a dimension outside
      // the effect. Extents of 3 and 4 in the effect's dimensions give 2 * 3 = 6 cells.
      for (SInt32 d = 0; d < dims; ++d)
        if (e.indices[d] != 0) e.cellCount *= Items<SInt32>(cells.cells.extents)[d] - 1;
      *out = e;
      return true;
    }
  }
  return false;
}

// Entry point for filling a variable. Number formats and plot variables are dealt with first; a
// table item is then looked up to find its table and role. An item that belongs to no table is
// left untouched and still reports kOMDone.
OMStatus FillAnovaVariable(const ADItem* item, const ADUpdateContext* u) {
  /* A new number format reaches the variables; their values stay. */
  if (u->changeKind == kUpdateNumberFormat) {
    if (u->privateData != 0) UpdateAGVarAttributes(item->object, reinterpret_cast<const NumberInfo*>(u->privateData));
    return kOMDone;
  }
  if (item->type >= kItemPlotValues && item->type <= kItemPlotError) {
    FillPlotVariable(item, u);
    return kOMDone;
  }
  for (const TableItems& t : kTables) {
    const SInt16 role = item->type == t.body ? 0 : item->type == t.rows ? 1 : item->type == t.columns ? 2 : -1;
    if (role < 0) continue;
    // Column headers come from string resources alone, so they are filled before the record is
    // looked for and are there even when there is no result.
    if (role == 2) {
      switch (t.type) {
        case kTypeMeans:
          FillHeaderWithIndStrings(item->object, kMeansColumnsList, 1, kMeansColumns, nullptr, kHeaderNoExtra);
          break;
        case kTypeAnova:
          FillHeaderWithIndStrings(item->object, kAnovaColumnsList, 1, kAnovaColumns, nullptr, kHeaderNoExtra);
          break;
        case kTypeMultivariate:
          FillHeaderWithIndStrings(item->object, kMultivariateColumnsList, 1, 5, nullptr, kHeaderNoExtra);
          break;
        case kTypeCoef: FillHeaderWithIndStrings(item->object, kCoefColumnsList, 1, 4, nullptr, kHeaderNoExtra); break;
        default: FillComparisonColumns(item, t.type); break;
      }
      return kOMDone;
    }
    const AnovaResultRecord* r = LentRecord(u->rep);
    const AnovaSettings* s = SettingsOfRep(u->rep);
    // A failed analysis clears its tables even if a record is still there, so that no outdated
    // numbers are shown.
    if (r == nullptr || s == nullptr || u->resultStatus != 0) {
      ClearAGVariable(item->object);
      return kOMDone;
    }
    const VarUsage usage = UsageOfRep(u->rep);
    switch (t.type) {
      case kTypeMeans: FillMeans(item, *r, *s, usage, role); break;
      case kTypeAnova: FillAnova(item, *r, usage, role); break;
      case kTypeMultivariate: FillMultivariate(item, *r, role); break;
      case kTypeCoef: FillCoef(item, *r, usage, role); break;
      default: FillComparison(item, t.type, *r, usage, role); break;
    }
    return kOMDone;
  }
  return kOMDone;
}

void SetAnovaTableFormats(const ADItem* item, const ADUpdateContext* u) {
  const ObjectID table = item->object;
  // With no record, this empty one takes its place: its counts are 0, so Nth finds no table, the
  // row-by-row formats are skipped and the whole-column formats are still set.
  const AnovaResultRecord empty{};
  const AnovaResultRecord* found = LentRecord(u->rep);
  const AnovaResultRecord& r = found == nullptr ? empty : *found;
  if (item->type == kTypeAnova) {
    // Which rows are blanked depends on the current result, so formats set for an earlier one must
    // be removed first; otherwise cells of rows that have since changed kind would stay empty.
    ClearSpreadSheetCellFormatting(table);
    const AnovaTable* t = Nth<AnovaTable>(r.anovaTables, r.anovaTableCount, item->number);
    for (SInt32 i = 0; t != nullptr && t->tags != nullptr && i < t->rowCount; ++i) {
      // Error rows have nothing to show in columns 4 to 7. Rows count from 1 in the table, hence i
      // + 1.
      const SInt32 kind = Items<AnovaRowTag>(t->tags)[i].kind;
      if (kind == kRowError || kind == kRowBetweenError || kind == kRowWithinError)
        SetColumns(table, kEmptyFormat, SInt16(i + 1), 4, 7);
    }
    SetSpreadSheetCellFormatting(table, kIntegerFormat, kEveryRow, 1);
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 5);
  } else if (item->type == kTypeMeans) {
    SetSpreadSheetCellFormatting(table, kIntegerFormat, kEveryRow, 1);
  } else if (item->type == kTypeCoef) {
    ClearSpreadSheetCellFormatting(table);
    const AnovaCoefTable* t = Nth<AnovaCoefTable>(r.coefTables, r.coefTableCount, item->number);
    // A -1 in column 2 is a mark and not a value: columns 2 to 4 of that row are shown empty,
    // leaving only the coefficient in column 1.
    for (SInt32 i = 1; t != nullptr && i <= Rows(t->values); ++i)
      if (At(t->values, i, 2) == -1) SetColumns(table, kEmptyFormat, SInt16(i), 2, 4);
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 4);
  } else if (item->type == kTypeMultivariate) {
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 5);
    SetColumns(table, kIntegerFormat, kEveryRow, 3, 4);
    // The first three rows show only their first column; the rest of the row is blanked.
    for (SInt16 i = 1; i <= 3; ++i) SetColumns(table, kEmptyFormat, i, 2, 5);
  } else if (item->type >= kTypeFirstComparison && item->type < kTypeDunnett) {
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 3);
    SetSpreadSheetCellFormatting(table, kMarkerFormat, kEveryRow, 4);
    SetComparisonParameters(table);
  } else if (item->type >= kTypeDunnett && item->type <= kTypeNewmanKeuls) {
    // These types have three columns and no probability, so the marker column is the third here
    // and the fourth in the branch above. In both it is the last column of the layout.
    SetSpreadSheetCellFormatting(table, kMarkerFormat, kEveryRow, 3);
    SetComparisonParameters(table);
  }
}

void SetAnovaTitle(const ADItem* item, const ADUpdateContext* u) {
  const VarUsage usage = UsageOfRep(u->rep);
  const AnovaResultRecord* r = LentRecord(u->rep);
  const AnovaSettings* s = SettingsOfRep(u->rep);
  const SInt16 type = item->type;
  Text title = Item(kTitleList, type);
  const bool means = type == kTypeMeans || type == kTypeBarPlot || type == kTypeLinePlot;
  const bool comparison = type >= kTypeFirstComparison && type <= kTypeNewmanKeuls;
  if (means && r != nullptr && s != nullptr) {
    AnovaEffect e{};
    // The same search as in FillMeans, with the same item number, so title and body name the same
    // effect. If it finds none, the title keeps only its opening string.
    if (r->cellTables != nullptr && FindMeansEffect(*r, *s, item->number, &e)) {
      const AnovaCellTable& cells = Items<AnovaCellTable>(r->cellTables)[e.dependent];
      title += DependentName(usage, cells.dependentNumber) + Item(kTitleList, kTitleEffect) +
               EffectLabel(usage, r->designContext, e.tag);
    }
  } else if (type == kTypeMultivariate) {
    const MultivariateTestTable* t =
        r == nullptr ? nullptr : Nth<MultivariateTestTable>(r->multivariateTables, r->multivariateCount, item->number);
    if (t != nullptr) title += EffectLabel(usage, r->designContext, t->tag);
  } else if (comparison && r != nullptr && s != nullptr) {
    const ComparisonTable* t = Nth<ComparisonTable>(r->comparisonTables, r->comparisonCount, item->number);
    if (t != nullptr) {
      // The tag is put together from the table's own kind and terms so that EffectLabel can name
      // the effect as it does for a row.
      const AnovaRowTag tag{t->kind, t->term, t->withinTerm};
      title += DependentName(usage, t->dependentNumber) + Item(kTitleList, kTitleEffect) +
               EffectLabel(usage, r->designContext, tag) + Item(kTitleList, kTitleLevel) + LevelText(s->alphaPercent) +
               Item(kTitleList, kTitleLevelEnd);
    }
  } else {
    // Here the item number itself is taken as the number of the dependent variable.
    title += DependentName(usage, item->number);
  }
  title += SplitSuffix(usage, u);
  if ((type == kTypeBarPlot || type == kTypeLinePlot) && s != nullptr) title += ErrorBarSuffix(*s);
  Str255 t{};
  // The split and error-bar pieces come last, so they are what is lost when the title exceeds 255
  // characters.
  ToPascal(title, t);
  static const unsigned char kTitleKey[] = "\x05Title";
  // The catenation is built only once the title parameter has been stored, as there is nothing new
  // to build from if that fails.
  if (ParameterAddValue(item->object, kTitleKey, 1, UInt32(t[0]) + 1, t) == kOMDone) ADBuildTitleCatenation(usage, item->object);
}

}  // namespace anova
