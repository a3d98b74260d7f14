/*
** The tables of the three test analyses. A test table (display types 1
** and 2) has one row per record and one column per statistic the family's
** settings ask for: the estimate always; with the test its degrees of
** freedom (two for the ratio of variances), statistic and P-value; with
** the interval the lower limit unless tails is 1 and the upper unless
** tails is 2. The unpaired group table (type 3) lists count, mean,
** variance, standard deviation and standard error of every group.
**
** Result variables, by number: 1 and 2 the first table's body and column
** labels, 3 and 4 the second's, 5 the row names the two share; 6, 7 and 8
** the group table's body, labels and row names. Each update kind refills
** only what it can have changed (titles, formats and notes come with the
** view-display callback).
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_column.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/basicstat/basicstat_test_analyses.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "results_table.h"
#include "string_store.h"
#include "value_text.h"
#include "variables.h"

namespace basicstat {

using namespace nbplugin;

namespace {

constexpr SInt16 kAllRowsList = 7705;
constexpr SInt16 kAllRowsItem = 1;
constexpr SInt16 kSplitJoinItem = 7;
constexpr SInt16 kEveryRow = -32765;
/* P-values as probabilities with four digits, counts as whole numbers. */
constexpr CellFormat kPValueFormat = {4, 4, 2};
constexpr CellFormat kCountFormat = {2, 0, 2};
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNoDataNote = 417;
constexpr AnalysisStatus kOutsideCellsNote = 432;
constexpr SInt32 kMaxText = 250;

/* Variable numbers. */
enum : SInt16 { kBody1 = 1, kLabels1, kBody2, kLabels2, kRowNames, kGroupBody, kGroupLabels, kGroupNames };

enum Column { kColEstimate, kColDF, kColDF2, kColStatistic, kColP, kColLower, kColUpper };

/* Which analysis a display belongs to, and its text lists. */
enum Which { kOne, kPaired, kUnpaired };
struct Texts {
  SInt16 titles, labels;
  /* labels: estimate items for types 1 and 2, DF item(s), statistic items,
     P, lower and upper suffix, level suffix; tails texts list and first
     item; title items for test-only of types 1 and 2, interval only,
     the "test" part of types 1 and 2. */
  SInt16 estimate[2], df[3], statistic[2], p, lower, upper, levelSuffix;
  SInt16 tailsList, tailsFirst;
  SInt16 testOnly[2], intervalOnly, testPart[2];
};
const Texts kTexts[3] = {
    {10404, 10405, {1, 2}, {3, 3, 0}, {4, 5}, 6, 7, 8, 9, 10404, 8, {3, 4}, 5, {6, 7}},
    {10504, 10505, {1, 2}, {3, 4, 0}, {5, 6}, 7, 8, 9, 10, 10505, 11, {3, 4}, 5, {6, 7}},
    {10604, 10605, {1, 2}, {3, 4, 5}, {6, 7}, 8, 9, 10, 11, 10605, 12, {5, 6}, 7, {8, 9}},
};

const InferenceParameters& FamilyOf(const TestSettings& s, SInt16 type) { return type == 1 ? s.first : s.second; }
bool Shown(const TestSettings& s, SInt16 type) { return type == 1 ? s.firstShown : s.secondShown; }

std::vector<Column> ColumnsOf(const InferenceParameters& p, bool twoDF) {
  std::vector<Column> cols;
  if (!p.firstSwitch && !p.secondSwitch) return cols;
  cols.push_back(kColEstimate);
  if (p.firstSwitch) {
    cols.push_back(kColDF);
    if (twoDF) cols.push_back(kColDF2);
    cols.push_back(kColStatistic);
    cols.push_back(kColP);
  }
  if (p.secondSwitch) {
    if (p.code != kUpperTailTest) cols.push_back(kColLower);
    if (p.code != kLowerTailTest) cols.push_back(kColUpper);
  }
  return cols;
}

double Degrees(SInt32 df) { return df == MissingLong() ? Missing() : double(df); }

void SetValues(ObjectID variable, const std::vector<double>& values, SInt32 rows, SInt32 columns) {
  if (rows < 1 || columns < 1) {
    ClearAGVariable(variable);
    return;
  }
  Handle h = NiceNewHandle(Size(values.size()) * 8);
  if (h == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  std::memcpy(*h, values.data(), values.size() * 8);
  if (ReplaceVariableData(variable, h, 0) != kOMDone) {
    DisposeHandle(h);
    ClearAGVariable(variable);
    return;
  }
  Adjust2DAGVarDimensions(variable, rows, columns);
}

/* One row of a test table: its InferenceResult and degrees of freedom. */
struct Row {
  const InferenceResult* result;
  double df1, df2;
};

Handle Results(const ADUpdateContext* u) { return u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults; }

std::vector<Row> RowsOf(Which which, Handle results, SInt16 type) {
  std::vector<Row> rows;
  if (results == nullptr) return rows;
  if (which == kOne) {
    const OneSampleResults h = *reinterpret_cast<const OneSampleResults*>(*results);
    const OneSampleRecord* r = RecordsOf<OneSampleRecord, OneSampleResults>(results);
    for (SInt16 k = 0; k < h.variables; ++k)
      for (SInt16 g = 0; g < h.cellGroups; ++g) {
        const OneSampleRecord& x = r[g * h.variables + k];
        rows.push_back(Row{type == 1 ? &x.mean : &x.variance, Degrees(x.df), 0});
      }
  } else if (which == kPaired) {
    const PairedResults h = *reinterpret_cast<const PairedResults*>(*results);
    const PairRecord* r = RecordsOf<PairRecord, PairedResults>(results);
    for (SInt32 p = 0; p < h.pairs; ++p)
      for (SInt16 g = 0; g < h.cellGroups; ++g) {
        const PairRecord& x = r[g * h.pairs + p];
        const double df = Degrees(x.df);
        rows.push_back(Row{type == 1 ? &x.difference : &x.correlation, type == 1 ? df : df + 1, 0});
      }
  } else {
    const UnpairedResults h = *reinterpret_cast<const UnpairedResults*>(*results);
    const PairTest* r = RecordsOf<PairTest, UnpairedResults>(results);
    for (SInt32 p = 0; p < h.pairs; ++p)
      for (SInt16 c = 0; c < h.cells; ++c) {
        const PairTest& x = r[c * h.pairs + p];
        if (type == 1) rows.push_back(Row{&x.difference, Degrees(AddDegrees(x.dfFirst, x.dfSecond)), 0});
        else rows.push_back(Row{&x.ratio, Degrees(x.dfFirst), Degrees(x.dfSecond)});
      }
  }
  return rows;
}

double ValueAt(const Row& row, Column c) {
  switch (c) {
    case kColEstimate: return row.result->value[kEstimate];
    case kColDF: return row.df1;
    case kColDF2: return row.df2;
    case kColStatistic: return row.result->value[kStatistic];
    case kColP: return row.result->value[kPValue];
    case kColLower: return row.result->value[kLower];
    default: return row.result->value[kUpper];
  }
}

void TestFillBody(Which which, ObjectID variable, const ADUpdateContext* u, SInt16 type) {
  const TestSettings s = RepSettings(u->rep);
  const std::vector<Column> cols = ColumnsOf(FamilyOf(s, type), which == kUnpaired && type == 2);
  const std::vector<Row> rows = RowsOf(which, Results(u), type);
  std::vector<double> values;
  values.reserve(rows.size() * cols.size());
  for (const Row& r : rows)
    for (Column c : cols) {
      const double x = ValueAt(r, c);
      values.push_back(std::isfinite(x) ? x : Missing());
    }
  SetValues(variable, values, SInt32(rows.size()), SInt32(cols.size()));
}

/* The confidence level in percent in the table's number format (its
   digits and flavor). */
std::string LevelText(const ADUpdateContext* u, SInt16 type, double level) {
  const ObjectID table = ADGetItemID(u->displayData, kADViewDisplays, UInt16(type), 1, nullptr, 0);
  NumberInfo info{};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f{};
  ClearFinger(&f);
  f.type = kExtendedType;
  f.flavor = SInt16(info.option);
  f.digits = SInt16(info.format);
  const double percent = level * 100.0;
  std::memcpy(f.value, &percent, sizeof percent);
  Str255 text;
  AltMString(text, &f, SInt16(info.format), kMaxText, false);
  return PascalText(text);
}

void FillLabels(Which which, ObjectID variable, const ADUpdateContext* u, SInt16 type) {
  const Texts& t = kTexts[which];
  const InferenceParameters p = FamilyOf(RepSettings(u->rep), type);
  const std::vector<Column> cols = ColumnsOf(p, which == kUnpaired && type == 2);
  std::vector<std::string> labels;
  const std::string level = cols.empty() ? "" : LevelText(u, type, p.secondValue) + ListItemText(t.labels, t.levelSuffix);
  for (Column c : cols) {
    switch (c) {
      case kColEstimate: labels.push_back(ListItemText(t.labels, t.estimate[type - 1])); break;
      case kColDF:
        labels.push_back(ListItemText(t.labels, which == kUnpaired && type == 2 ? t.df[1] : t.df[type == 1 ? 0 : 1]));
        break;
      case kColDF2: labels.push_back(ListItemText(t.labels, t.df[2])); break;
      case kColStatistic: labels.push_back(ListItemText(t.labels, t.statistic[type - 1])); break;
      case kColP: labels.push_back(ListItemText(t.labels, t.p)); break;
      case kColLower: labels.push_back(level + ListItemText(t.labels, t.lower)); break;
      case kColUpper: labels.push_back(level + ListItemText(t.labels, t.upper)); break;
    }
  }
  FillStringVariable(variable, labels);
}

/* ---- Row names ---- */

std::string AllRows() { return ListItemText(kAllRowsList, kAllRowsItem); }
std::string CellName(SubsetInfoHandle info, SInt32 group) {
  if (group == 0) return AllRows();
  Str255 s;
  GetCellName(info, group, 1, s);
  return PascalText(s);
}

void FillPairNames(ObjectID variable, const ADUpdateContext* u) {
  Handle results = Results(u);
  AnalysisRep* rep = RepOf(u->rep);
  std::vector<std::string> names;
  if (results != nullptr) {
    const PairedResults h = *reinterpret_cast<const PairedResults*>(*results);
    const SInt16 v = CountUsage(rep->usage, kRoleContinuous);
    if (v == h.variables) {
      for (SInt16 i = 1; i < v; ++i)
        for (SInt16 j = SInt16(i + 1); j <= v; ++j) {
          Str255 a, b;
          GetVarNameForNthUsage(kRoleContinuous, i, rep->usage, a);
          GetVarNameForNthUsage(kRoleContinuous, j, rep->usage, b);
          for (SInt16 g = 0; g < h.cellGroups; ++g) {
            std::string name = PascalText(a) + ", " + PascalText(b);
            if (h.cellGroups > 1) name += ": " + CellName(rep->subsetInfo, g);
            names.push_back(name.substr(0, 255));
          }
        }
    }
  }
  FillStringVariable(variable, names);
}

std::string LevelName(ObjectID grouping, SInt32 level) {
  Str255 s;
  ReturnLevelName(grouping, kIncludedRows, level, s);
  return PascalText(s);
}

void FillGroupNames(ObjectID variable, const ADUpdateContext* u, bool pairs) {
  Handle results = Results(u);
  AnalysisRep* rep = RepOf(u->rep);
  const ObjectID grouping = FindNthUsageID(kRoleNominal, 1, rep->usage);
  std::vector<std::string> names;
  if (results != nullptr && grouping != 0) {
    const UnpairedResults h = *reinterpret_cast<const UnpairedResults*>(*results);
    const bool cells = h.cells > 1;
    if (pairs) {
      for (SInt16 i = 1; i < h.groups; ++i)
        for (SInt16 j = SInt16(i + 1); j <= h.groups; ++j)
          for (SInt16 c = 0; c < h.cells; ++c) {
            std::string name = LevelName(grouping, i) + ", " + LevelName(grouping, j);
            if (cells) name += ": " + CellName(rep->subsetInfo, c);
            names.push_back(name.substr(0, 255));
          }
    } else {
      for (SInt16 g = 1; g <= h.groups; ++g)
        for (SInt16 c = 0; c < h.cells; ++c) {
          std::string name = LevelName(grouping, g);
          if (cells) name += ": " + CellName(rep->subsetInfo, c);
          names.push_back(name.substr(0, 255));
        }
    }
  }
  FillStringVariable(variable, names);
}

void FillGroupBody(ObjectID variable, const ADUpdateContext* u) {
  Handle results = Results(u);
  if (results == nullptr || reinterpret_cast<const UnpairedResults*>(*results)->groupStats == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const UnpairedResults h = *reinterpret_cast<const UnpairedResults*>(*results);
  const GroupStats* g = reinterpret_cast<const GroupStats*>(*h.groupStats);
  std::vector<double> values;
  for (SInt16 level = 1; level <= h.groups; ++level)
    for (SInt16 c = 0; c < h.cells; ++c) {
      const GroupStats& s = g[c * h.groups + level - 1];
      const double sd = std::sqrt(s.variance);
      const double row[5] = {double(s.count), s.mean, s.variance, sd, sd / std::sqrt(double(s.count))};
      for (double x : row) values.push_back(std::isfinite(x) ? x : Missing());
    }
  SetValues(variable, values, SInt32(h.cells) * h.groups, 5);
}

/* ---- Which variables an update refills ---- */

bool ResultsChanged(const ADUpdateContext* u) {
  if (u->privateData == 0) return true;
  Handle flag = reinterpret_cast<Handle>(u->privateData);
  return *flag != nullptr && GetHandleSize(flag) >= 1 && **flag != 0;
}

bool FamilyRelabels(const InferenceParChangeInfo& i) { return i.firstSwitch || i.secondSwitch || i.secondValue || i.code; }

bool NeedsFill(Which which, SInt16 number, const ADUpdateContext* u) {
  switch (u->changeKind) {
    case kUpdateCosmetic: {
      const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
      if (flags == nullptr) return false;
      if (number == kRowNames)
        return which == kUnpaired ? flags[0] || flags[2] || flags[4] : flags[0] || flags[2];
      if (number == kGroupNames) return flags[0] || flags[2] || flags[4];
      return false;
    }
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewParameters: {
      const TestChangeInfo* info = reinterpret_cast<const TestChangeInfo*>(u->privateData);
      if (info == nullptr) return false;
      if (number == kBody1 || number == kLabels1) return FamilyRelabels(info->first);
      if (number == kBody2 || number == kLabels2) return FamilyRelabels(info->second);
      return false;
    }
    case kUpdateAfterCalculation:
      if (u->privateData == 0) return true;
      return ResultsChanged(u) && (number == kBody1 || number == kBody2 || number == kRowNames ||
                                   number == kGroupBody || number == kGroupNames);
    default: return false;
  }
}

OMStatus FillVariable(Which which, const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || !NeedsFill(which, item->type, u)) return kOMDone;
  switch (item->type) {
    case kBody1: TestFillBody(which, item->object, u, 1); break;
    case kBody2: TestFillBody(which, item->object, u, 2); break;
    case kLabels1: FillLabels(which, item->object, u, 1); break;
    case kLabels2: FillLabels(which, item->object, u, 2); break;
    case kRowNames:
      if (which == kOne) {
        AnalysisRep* rep = RepOf(u->rep);
        if (Results(u) == nullptr) ClearAGVariable(item->object);
        else FillHeaderWithVarNCellNames(item->object, rep->usage, rep->subsetInfo, kRoleContinuous,
                                         reinterpret_cast<const unsigned char*>("\x02, "), 1, 1);
      } else if (which == kPaired) {
        FillPairNames(item->object, u);
      } else {
        FillGroupNames(item->object, u, true);
      }
      break;
    case kGroupBody: FillGroupBody(item->object, u); break;
    case kGroupLabels: FillHeaderWithIndStrings(item->object, 10607, 1, 5, nullptr, kHeaderNoExtra); break;
    case kGroupNames: FillGroupNames(item->object, u, false); break;
    default: break;
  }
  return kOMDone;
}

/* ---- Titles, formats, notes ---- */

std::string Title(Which which, const ADUpdateContext* u, SInt16 type, ObjectID table) {
  const Texts& t = kTexts[which];
  AnalysisRep* rep = RepOf(u->rep);
  const TestSettings s = RepSettings(u->rep);
  std::string title;
  if (type == 3) {
    title = ListItemText(t.titles, 3);
  } else {
    const InferenceParameters p = FamilyOf(s, type);
    title = ListItemText(t.titles, p.firstSwitch && p.secondSwitch ? type : p.firstSwitch ? t.testOnly[type - 1] : t.intervalOnly);
  }
  if (which == kUnpaired) {
    Str255 name;
    AltGetVarNameForNthUsage(kRoleContinuous, 1, rep->usage, name);
    title += PascalText(name) + ListItemText(t.titles, 4);
    AltGetVarNameForNthUsage(kRoleNominal, 1, rep->usage, name);
    title += PascalText(name);
  }
  if (CountUsage(rep->usage, kRoleSplit) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleSplit, rep->usage, names);
    title += ListItemText(kAllRowsList, kSplitJoinItem) + PascalText(names);
  }
  if (type != 3 && FamilyOf(s, type).firstSwitch) {
    const InferenceParameters p = FamilyOf(s, type);
    title += ListItemText(t.titles, t.testPart[type - 1]);
    title += ListItemText(t.tailsList, SInt16(t.tailsFirst + (p.code <= kLowerTailTest ? p.code : 0)));
    NumberInfo info{};
    GetADItemNumberInfo(table, kTableFormatClass, &info);
    Finger f{};
    ClearFinger(&f);
    f.type = kExtendedType;
    f.flavor = SInt16(info.option);
    f.digits = SInt16(info.format);
    std::memcpy(f.value, &p.firstValue, sizeof p.firstValue);
    Str255 value;
    AltMString(value, &f, SInt16(info.format), kMaxText, false);
    title += PascalText(value);
  }
  return title.substr(0, 255);
}

bool TitleNeeded(Which which, const ADUpdateContext* u, SInt16 type) {
  const TestSettings s = RepSettings(u->rep);
  switch (u->changeKind) {
    case kUpdateCosmetic: {
      const UInt8* flags = reinterpret_cast<const UInt8*>(u->privateData);
      if (flags == nullptr) return false;
      return which == kUnpaired ? flags[0] || flags[1] || flags[3] : flags[1];
    }
    case kUpdateBuild: case kUpdateNewVariables: case kUpdateResynchronise: case kUpdateRefresh: return true;
    case kUpdateNewParameters: {
      const TestChangeInfo* info = reinterpret_cast<const TestChangeInfo*>(u->privateData);
      if (info == nullptr || type == 3) return false;
      const InferenceParChangeInfo& i = type == 1 ? info->first : info->second;
      return i.firstSwitch || i.secondSwitch || i.firstValue || i.code;
    }
    case kUpdateNumberFormat: return type != 3 && Shown(s, type) && FamilyOf(s, type).firstSwitch;
    default: return false;
  }
}

void Formats(Which which, ObjectID table, SInt16 type, const TestSettings& s) {
  const auto bytes = [](const CellFormat& f) { return reinterpret_cast<const UInt8*>(&f); };
  if (type == 3) {
    SetSpreadSheetCellFormatting(table, bytes(kCountFormat), kEveryRow, 1);
    return;
  }
  if (!FamilyOf(s, type).firstSwitch) return;
  const bool twoDF = which == kUnpaired && type == 2;
  SetSpreadSheetCellFormatting(table, bytes(kPValueFormat), kEveryRow, twoDF ? 5 : 4);
  SetSpreadSheetCellFormatting(table, bytes(kCountFormat), kEveryRow, 2);
  if (twoDF) SetSpreadSheetCellFormatting(table, bytes(kCountFormat), kEveryRow, 3);
}

void Notes(const ADUpdateContext* u, ObjectID table, SInt16 type) {
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  Handle results = Results(u);
  if (code == 0 && results == nullptr) code = kNoResultsNote;
  const SInt16 body = type == 1 ? kBody1 : type == 2 ? kBody2 : kGroupBody;
  if (code == 0) {
    const ObjectID variable = ADGetItemID(u->displayData, kADResultVariables, UInt16(body), 1, nullptr, 0);
    if (variable != 0 && !DoesVariableHaveData(variable)) code = kNoDataNote;
  }
  Str255 text;
  text[0] = 0;
  if (code == 0) {
    if (reinterpret_cast<const StageFlags*>(*results)->rowsOutside) {
      GetNKAErrorString(kOutsideCellsNote, text);
      AddNoteToDisplayObject(table, text, 1);
    }
    return;
  }
  const ObjectID analysis = reinterpret_cast<AnalysisDisplayData*>(*u->displayData)->analysis;
  if (GetAnalysisErrorString(analysis, code, text) == kOMDone && text[0] > 0) AddNoteToDisplayObject(table, text, 1);
}

OMStatus ViewDisplay(Which which, const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || RepOf(u->rep)->parameters == nullptr) return kOMDone;
  const ObjectID table = item->object;
  const SInt16 type = item->type;
  const TestSettings s = RepSettings(u->rep);
  if (TitleNeeded(which, u, type) || ADNeedToUpdateTitleCatenation(SInt32(u->changeKind))) {
    Str255 title;
    CopyToPascal(Title(which, u, type, table), title);
    if (ParameterAddValue(table, reinterpret_cast<const unsigned char*>("\x05Title"), 1, UInt32(title[0]) + 1,
                          title) == kOMDone)
      ADBuildTitleCatenation(RepOf(u->rep)->usage, table);
  }
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateNewParameters) {
    if (u->changeKind == kUpdateNewParameters) ClearSpreadSheetCellFormatting(table);
    Formats(which, table, type, s);
  }
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateAfterCalculation || u->changeKind == kUpdateRefresh) {
    if (u->changeKind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(table);
    Notes(u, table, type);
  }
  return kOMDone;
}

Boolean TableVars(BuildContext& c, SInt16 type, Which which) {
  const TestSettings s = RepSettings(c.rep);
  TableVarsRequest q{};
  q.bodyType = type == 1 ? kBody1 : type == 2 ? kBody2 : kGroupBody;
  q.bodyNumber = 1;
  q.rows = 0;
  q.columns = type == 3 ? 5 : SInt16(ColumnsOf(FamilyOf(s, type), which == kUnpaired && type == 2).size());
  GetIndString(q.name, kTexts[which].titles, type);
  q.rowMajor = 1;
  q.rowHeaderType = type == 3 ? kGroupNames : kRowNames;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = type == 1 ? kLabels1 : type == 2 ? kLabels2 : kGroupLabels;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  q.dataType = kExtendedType;
  q.dataVariable = 1;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

/* 1032: the table's format, then its level labels in the new format. */
OMStatus NumberFormat(Which which, const AnalysisClassDesc& d, OMMessage* m) {
  OMStatus status = DispatchDisplay(d, m);
  if (status != kOMDone) return status;
  const auto& n = OMArgs<NumberFormatMessage>(m);
  const SInt16 type = n.item.type;
  if (type != 1 && type != 2) return kOMDone;
  if (n.rep == nullptr || !SetUpCurrentAnalysis(n.rep, nullptr)) return kOMDone;
  const TestSettings s = RepSettings(n.rep);
  if (!Shown(s, type) || !FamilyOf(s, type).secondSwitch) return kOMDone;
  const ObjectID labels = ADGetItemID(m->data, kADResultVariables, UInt16(type == 1 ? kLabels1 : kLabels2), 1, nullptr, 0);
  if (labels == 0) return kAnalysisNotAnswered;
  ADUpdateContext u{m->data, n.rep, UInt16(n.status), kUpdateBuild, 0};
  FillLabels(which, labels, &u, type);
  return kOMDone;
}

}  // namespace

OMStatus OneSampleVariable(const ADItem* item, const ADUpdateContext* u) { return FillVariable(kOne, item, u); }
OMStatus PairedVariable(const ADItem* item, const ADUpdateContext* u) { return FillVariable(kPaired, item, u); }
OMStatus UnpairedVariable(const ADItem* item, const ADUpdateContext* u) { return FillVariable(kUnpaired, item, u); }
OMStatus OneSampleViewDisplay(const ADItem* item, const ADUpdateContext* u) { return ViewDisplay(kOne, item, u); }
OMStatus PairedViewDisplay(const ADItem* item, const ADUpdateContext* u) { return ViewDisplay(kPaired, item, u); }
OMStatus UnpairedViewDisplay(const ADItem* item, const ADUpdateContext* u) { return ViewDisplay(kUnpaired, item, u); }
Boolean OneSampleTableVars(BuildContext& c, SInt16 type) { return TableVars(c, type, kOne); }
Boolean PairedTableVars(BuildContext& c, SInt16 type) { return TableVars(c, type, kPaired); }
Boolean UnpairedTableVars(BuildContext& c, SInt16 type) { return TableVars(c, type, kUnpaired); }

SInt16 TwoTableVariable(SInt16 type, SInt16 code) {
  if (type != 1 && type != 2) return -1;
  switch (code) {
    case kVarSpecTableBody: return type == 1 ? kBody1 : kBody2;
    case kVarSpecRowHeader: return kRowNames;
    case kVarSpecColumnHeader: return type == 1 ? kLabels1 : kLabels2;
    default: return 0;
  }
}

SInt16 ThreeTableVariable(SInt16 type, SInt16 code) {
  if (type == 3) {
    switch (code) {
      case kVarSpecTableBody: return kGroupBody;
      case kVarSpecRowHeader: return kGroupNames;
      case kVarSpecColumnHeader: return kGroupLabels;
      default: return 0;
    }
  }
  return TwoTableVariable(type, code);
}

OMStatus DispatchTestDisplay(const TestAnalysisKind& k, const AnalysisClassDesc& d, OMMessage* m) {
  const Which which = &k == &kOneSampleKind ? kOne : &k == &kPairedKind ? kPaired : kUnpaired;
  if (m->code == kAnalysisNumberFormat) return NumberFormat(which, d, m);
  return DispatchDisplay(d, m);
}

}  // namespace basicstat
