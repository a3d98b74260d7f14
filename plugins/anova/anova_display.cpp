/*
** The display class of the analysis of variance: the analysis of
** variance, coefficient, multivariate and comparison tables, each a body
** copied from the result record with its row and column headers. The
** means tables and interaction plots make no table yet, and the options
** dialog accepts the settings as they are, so an analysis added from the
** analysis browser is kept.
*/
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/anova/anova_classes.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"

namespace anova {

using namespace nbplugin;

namespace {

typedef std::basic_string<unsigned char> Text;

constexpr SInt16 kTitleList = 10904, kLabelList = 10905, kComparisonColumnsList = 10907;
constexpr SInt16 kTableNamesList = 10910, kAnovaColumnsList = 10911, kCoefColumnsList = 10912;
constexpr SInt16 kMultivariateColumnsList = 10913, kMultivariateRowsList = 10914;
constexpr SInt16 kFactorRole = 3, kDependentRole = 4;

enum : SInt16 {
  kLabelError = 1,
  kLabelIntercept = 2,
  kLabelSubjectsInGroups = 6,
  kLabelSubjects = 7,
  kLabelTermSeparator = 11,
  kLabelCellSeparator = 12,
  kLabelWithinFactor = 17,
};

enum : SInt16 { kTypeAnova = 8, kTypeMultivariate = 9, kTypeCoef = 10, kTypeFirstComparison = 11, kTypeDunnett = 14 };

/* Body, row header and column header item types of the tables. */
struct TableItems {
  SInt16 type, body, rows, columns;
};
constexpr TableItems kTables[] = {
    {8, 16, 17, 18},  {9, 19, 20, 21},  {10, 22, 23, 24}, {11, 25, 32, 33}, {12, 26, 32, 33}, {13, 27, 32, 33},
    {14, 28, 34, 35}, {15, 29, 32, 35}, {16, 30, 32, 35}, {17, 31, 32, 35},
};

const TableItems* TableOf(SInt16 type) {
  for (const TableItems& t : kTables)
    if (t.type == type) return &t;
  return nullptr;
}

/* Pair-matrix columns of each comparison table's body, and its column
   header items; the Dunnett table reads its own matrix. */
struct ComparisonLayout {
  SInt16 columnCount;
  SInt16 columns[4];
  SInt16 headers[4];
};
const ComparisonLayout& LayoutOf(SInt16 type) {
  static const ComparisonLayout kLayouts[] = {
      {4, {3, 4, 5, 6}, {1, 2, 3, 4}},    {4, {3, 7, 8, 9}, {1, 2, 3, 4}}, {4, {3, 10, 11, 12}, {1, 2, 3, 4}},
      {3, {2, 3, 4, 0}, {1, 2, 4, 0}},    {3, {3, 13, 14, 0}, {1, 2, 4, 0}}, {3, {3, 15, 16, 0}, {1, 2, 4, 0}},
      {3, {3, 17, 18, 0}, {1, 2, 4, 0}},
  };
  return kLayouts[type - kTypeFirstComparison];
}

Text P(ConstStr255Param s) { return Text(s + 1, s + 1 + s[0]); }
Text Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return P(s);
}

SInt32 Rows(MatrixHandle m) { return m == nullptr ? 0 : SInt32(MatHeaderOf(m)->rows); }
SInt32 Columns(MatrixHandle m) { return m == nullptr ? 0 : SInt32(MatHeaderOf(m)->columns); }
double At(MatrixHandle m, SInt32 i, SInt32 j) {
  return reinterpret_cast<const double*>(*m + kMatrixHeaderSize)[size_t(i - 1) * size_t(Columns(m)) + size_t(j - 1)];
}

/* Hands the texts to a string variable; empties it when memory fails. */
void FillStrings(ObjectID variable, const std::vector<Text>& strings) {
  if (strings.empty()) {
    ClearAGVariable(variable);
    return;
  }
  Handle indices = NewHandleClear(Size(strings.size()) * 4);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  for (size_t i = 0; ok && i < strings.size(); ++i) {
    const UInt32 k = SSNewWString(store, SInt32(strings[i].size()), strings[i].data());
    ok = k != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = k;
  }
  if (ok) ok = ReplaceStringVariableData(variable, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(variable);
  }
}

void FillMatrix(ObjectID variable, SInt32 rows, SInt32 columns, const std::vector<double>& values) {
  if (rows < 1 || Adjust2DAGVarDimensions(variable, rows, columns) != 0 ||
      CopyDataToVariable(variable, values.data(), SInt32(values.size() * sizeof(double))) != kOMDone)
    ClearAGVariable(variable);
}

/* The body of a table read straight from its matrix. */
void FillFromMatrix(ObjectID variable, MatrixHandle m) {
  const SInt32 rows = Rows(m), columns = Columns(m);
  std::vector<double> values;
  for (SInt32 i = 1; i <= rows; ++i)
    for (SInt32 j = 1; j <= columns; ++j) values.push_back(At(m, i, j));
  FillMatrix(variable, rows, columns, values);
}

VarUsage UsageOf(const ADUpdateContext* u) {
  return u->rep == nullptr ? nullptr : reinterpret_cast<AnalysisRep*>(*u->rep)->usage;
}

Text FactorName(VarUsage usage, DesignHandle c, SInt32 f) {
  Str255 s{};
  GetVarNameForNthUsage(kFactorRole, FactorNumber(c, f), usage, s);
  return P(s);
}

/* A within factor's name: the dependent's depth it measures. */
Text WithinName(SInt32 w) {
  const std::string n = std::to_string(w + 1);
  return Item(kLabelList, kLabelWithinFactor) + Text(n.begin(), n.end());
}

/* The label of a row's effect: a term's factor names, the error rows
   by their kind. */
Text EffectLabel(VarUsage usage, DesignHandle c, const AnovaRowTag& tag) {
  const Text sep = Item(kLabelList, kLabelTermSeparator);
  auto between = [&] {
    Text t;
    const UInt32 mask = TermMask(c, tag.betweenTerm);
    for (SInt32 f = 0; f < FactorCount(c); ++f) {
      if (!((mask >> f) & 1u)) continue;
      if (!t.empty()) t += sep;
      t += FactorName(usage, c, f);
    }
    return t;
  };
  auto within = [&](bool trailing) {
    Text t;
    for (SInt32 w = 0; w < WithinCount(c); ++w) {
      if (!WithinTermContains(c, tag.withinTerm, w)) continue;
      if (!t.empty() && !trailing) t += sep;
      t += WithinName(w);
      if (trailing) t += sep;
    }
    return t;
  };
  auto subjects = [&] {
    return Item(kLabelList, FindNthUsageIndex(kFactorRole, 1, usage) > 0 ? kLabelSubjectsInGroups : kLabelSubjects);
  };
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

ClassID ViewClass(SInt16) { return kTableViewClass; }

Boolean SetUpVariables(BuildContext& c, SInt16 type) {
  const TableItems* t = TableOf(type);
  if (t == nullptr) return false;
  TableVarsRequest q{};
  q.bodyType = t->body;
  q.bodyNumber = c.request.itemNumber;
  q.rows = 1;
  q.columns = 1;
  GetIndString(q.name, kTableNamesList, type);
  q.rowMajor = 1;
  q.rowHeaderType = t->rows;
  q.rowHeaderNumber = c.request.itemNumber;
  q.columnHeaderType = t->columns;
  q.columnHeaderNumber = c.request.itemNumber;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kDoubleType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

/* Element n (1-based) of a record list, or nil. */
template <class T>
const T* Nth(Handle list, UInt16 count, SInt16 n) {
  if (list == nullptr || n < 1 || n > count) return nullptr;
  return &Items<T>(list)[n - 1];
}

void FillAnova(const ADItem* item, const AnovaResultRecord& r, VarUsage usage, SInt16 role) {
  const AnovaTable* t = Nth<AnovaTable>(r.anovaTables, r.anovaTableCount, item->number);
  if (role == 2) return FillHeaderWithIndStrings(item->object, kAnovaColumnsList, 1, kAnovaColumns, nullptr, kHeaderNoExtra);
  if (t == nullptr || t->values == nullptr) return ClearAGVariable(item->object);
  if (role == 0) return FillFromMatrix(item->object, t->values);
  std::vector<Text> labels;
  for (SInt32 i = 0; i < t->rowCount; ++i) labels.push_back(EffectLabel(usage, r.designContext, Items<AnovaRowTag>(t->tags)[i]));
  FillStrings(item->object, labels);
}

void FillMultivariate(const ADItem* item, const AnovaResultRecord& r, SInt16 role) {
  const MultivariateTestTable* t = Nth<MultivariateTestTable>(r.multivariateTables, r.multivariateCount, item->number);
  if (role == 2) return FillHeaderWithIndStrings(item->object, kMultivariateColumnsList, 1, 5, nullptr, kHeaderNoExtra);
  if (t == nullptr || t->values == nullptr) return ClearAGVariable(item->object);
  if (role == 0) return FillFromMatrix(item->object, t->values);
  FillHeaderWithIndStrings(item->object, kMultivariateRowsList, 1, 7, nullptr, kHeaderNoExtra);
}

void FillCoef(const ADItem* item, const AnovaResultRecord& r, SInt16 role) {
  const AnovaCoefTable* t = Nth<AnovaCoefTable>(r.coefTables, r.coefTableCount, item->number);
  if (role == 2) return FillHeaderWithIndStrings(item->object, kCoefColumnsList, 1, 4, nullptr, kHeaderNoExtra);
  if (t == nullptr || t->values == nullptr || role != 0) return ClearAGVariable(item->object);
  FillFromMatrix(item->object, t->values);
}

Text LevelName(VarUsage usage, DesignHandle c, const ComparisonTable& t, SInt32 level) {
  Str255 s{};
  if (t.kind != kRowWithinTerm && t.term >= 0 && t.term < TermCount(c)) {
    const UInt32 mask = TermMask(c, t.term);
    for (SInt32 f = 0; f < FactorCount(c); ++f) {
      if (!((mask >> f) & 1u)) continue;
      GetLevelNameForNthUsage(kFactorRole, FactorNumber(c, f), level, 0, usage, s);
      return P(s);
    }
  }
  const std::string n = std::to_string(level);
  return Text(n.begin(), n.end());
}

void FillComparison(const ADItem* item, SInt16 type, const AnovaResultRecord& r, VarUsage usage, SInt16 role) {
  const ComparisonLayout& layout = LayoutOf(type);
  if (role == 2) {
    std::vector<Text> names;
    for (SInt16 j = 0; j < layout.columnCount; ++j) names.push_back(Item(kComparisonColumnsList, layout.headers[j]));
    return FillStrings(item->object, names);
  }
  const ComparisonTable* t = Nth<ComparisonTable>(r.comparisonTables, r.comparisonCount, item->number);
  const MatrixHandle m = t == nullptr ? nullptr : type == kTypeDunnett ? t->dunnett : t->pairs;
  if (Rows(m) < 1) return ClearAGVariable(item->object);
  std::vector<double> values;
  std::vector<Text> labels;
  const Text sep = Item(kLabelList, kLabelCellSeparator);
  for (SInt32 i = 1; i <= Rows(m); ++i) {
    for (SInt16 j = 0; j < layout.columnCount; ++j) values.push_back(At(m, i, layout.columns[j]));
    if (type == kTypeDunnett)
      labels.push_back(LevelName(usage, r.designContext, *t, SInt32(At(m, i, 1))));
    else
      labels.push_back(LevelName(usage, r.designContext, *t, SInt32(At(m, i, 1))) + sep +
                       LevelName(usage, r.designContext, *t, SInt32(At(m, i, 2))));
  }
  if (role == 0) return FillMatrix(item->object, Rows(m), layout.columnCount, values);
  FillStrings(item->object, labels);
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  for (const TableItems& t : kTables) {
    const SInt16 role = item->type == t.body ? 0 : item->type == t.rows ? 1 : item->type == t.columns ? 2 : -1;
    if (role < 0) continue;
    Handle record = u->rep == nullptr ? nullptr : reinterpret_cast<AnalysisRep*>(*u->rep)->lentResults;
    if (role != 2 && (record == nullptr || u->resultStatus != 0)) {
      ClearAGVariable(item->object);
      return kOMDone;
    }
    const AnovaResultRecord empty{};
    const AnovaResultRecord& r = record == nullptr ? empty : *Rec(record);
    switch (t.type) {
      case kTypeAnova: FillAnova(item, r, UsageOf(u), role); break;
      case kTypeMultivariate: FillMultivariate(item, r, role); break;
      case kTypeCoef: FillCoef(item, r, role); break;
      default: FillComparison(item, t.type, r, UsageOf(u), role); break;
    }
    return kOMDone;
  }
  return kOMDone;
}

/* Cell formats: {i16 kind, i32 first, i16 second}. */
constexpr UInt8 kEmptyFormat[8] = {1, 0, 0, 0, 0, 0, 2, 0};
constexpr UInt8 kIntegerFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};
constexpr UInt8 kProbabilityFormat[8] = {4, 0, 4, 0, 0, 0, 2, 0};
constexpr UInt8 kMarkerFormat[8] = {5, 0, 0, 0, 0, 0, 2, 0};
constexpr SInt16 kEveryRow = -32765;

void SetColumns(ObjectID table, const UInt8* format, SInt16 row, SInt16 first, SInt16 last) {
  for (SInt16 j = first; j <= last; ++j) SetSpreadSheetCellFormatting(table, format, row, j);
}

void SetTableFormats(const ADItem* item, const AnovaResultRecord& r) {
  const ObjectID table = item->object;
  if (item->type == kTypeAnova) {
    ClearSpreadSheetCellFormatting(table);
    const AnovaTable* t = Nth<AnovaTable>(r.anovaTables, r.anovaTableCount, item->number);
    for (SInt32 i = 0; t != nullptr && t->tags != nullptr && i < t->rowCount; ++i) {
      const SInt32 kind = Items<AnovaRowTag>(t->tags)[i].kind;
      if (kind == kRowError || kind == kRowBetweenError || kind == kRowWithinError)
        SetColumns(table, kEmptyFormat, SInt16(i + 1), 4, 7);
    }
    SetSpreadSheetCellFormatting(table, kIntegerFormat, kEveryRow, 1);
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 5);
  } else if (item->type == kTypeCoef) {
    ClearSpreadSheetCellFormatting(table);
    const AnovaCoefTable* t = Nth<AnovaCoefTable>(r.coefTables, r.coefTableCount, item->number);
    for (SInt32 i = 1; t != nullptr && i <= Rows(t->values); ++i)
      if (At(t->values, i, 2) == -1) SetColumns(table, kEmptyFormat, SInt16(i), 2, 4);
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 4);
  } else if (item->type == kTypeMultivariate) {
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 5);
    SetColumns(table, kIntegerFormat, kEveryRow, 3, 4);
    for (SInt16 i = 1; i <= 3; ++i) SetColumns(table, kEmptyFormat, i, 2, 5);
  } else if (item->type >= kTypeFirstComparison && item->type < kTypeDunnett) {
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, kEveryRow, 3);
    SetSpreadSheetCellFormatting(table, kMarkerFormat, kEveryRow, 4);
  } else if (item->type >= kTypeDunnett) {
    SetSpreadSheetCellFormatting(table, kMarkerFormat, kEveryRow, 3);
  }
}

/* The title: the output's name and, for the analysis of variance and
   coefficient tables, the dependent variable of the table's number. */
void SetTitle(const ADItem* item, VarUsage usage) {
  Text title = Item(kTitleList, item->type);
  if (item->type == kTypeAnova || item->type == kTypeCoef) {
    Str255 name{};
    AltGetVarNameForNthUsage(kDependentRole, item->number, usage, name);
    title += P(name);
  }
  Str255 t{};
  t[0] = UInt8(std::min<size_t>(title.size(), 255));
  std::memcpy(t + 1, title.data(), t[0]);
  static const unsigned char kTitleKey[] = "\x05Title";
  if (ParameterAddValue(item->object, kTitleKey, 1, UInt32(t[0]) + 1, t) == kOMDone) ADBuildTitleCatenation(usage, item->object);
}

OMStatus SetUpViewDisplay(const ADItem* item, const ADUpdateContext* u) {
  if (TableOf(item->type) == nullptr) return kOMDone;
  SetTitle(item, UsageOf(u));
  Handle record = u->rep == nullptr ? nullptr : reinterpret_cast<AnalysisRep*>(*u->rep)->lentResults;
  const AnovaResultRecord empty{};
  SetTableFormats(item, record == nullptr ? empty : *Rec(record));
  return kOMDone;
}

SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kDisplayTypeCount) return -1;
  const TableItems* t = TableOf(displayType);
  if (t == nullptr) return 0;
  switch (code) {
    case kVarSpecTableBody: return t->body;
    case kVarSpecRowHeader: return t->rows;
    case kVarSpecColumnHeader: return t->columns;
    default: return 0;
  }
}

Boolean OptionsDialog(Handle, Handle) { return true; }
Boolean SettingsDiffer(Handle a, Handle b) { return std::memcmp(*a, *b, sizeof(AnovaSettings)) != 0; }

}  // namespace

void DescribeAnovaDisplay(AnalysisClassDesc& d) {
  d.optionsDialog = OptionsDialog;
  d.settingsDiffer = SettingsDiffer;
  d.itemDescriptionList = kTableNamesList;
  d.viewClass = ViewClass;
  d.setUpVariables = SetUpVariables;
  d.variableCallback = FillVariable;
  d.viewDisplayCallback = SetUpViewDisplay;
  d.mappedVariable = MappedVariable;
  d.mapItemNumber = 0;
}

}  // namespace anova
