/*
** Stand-in for the distribution-free survival display until the display
** is built: four plain tables a user can add from the analysis browser,
** each a results table whose body, row header and column header are
** result variables refilled from the result's record after every
** calculation.
**
**  - type 1, the summary: one row per cell (each stratum's groups and its
**    total, the groups' totals, the grand total) with the usable rows, failures, censored
**    rows, percent censored, rows missing and rows invalid;
**  - type 2, the quartiles and means: estimate and standard error, one
**    row per quartile (and the product-limit's mean) of each leaf cell;
**  - type 3, the estimates: the columns the settings select (a matrix
**    whose width follows them), one row per observation (product-limit,
**    after a time-zero row when in time order) or interval (life table),
**    all leaf cells one after the other;
**  - type 4, the group tests: chi-square, degrees of freedom, p-value, one
**    row per selected test;
**  - type 5, the tests' detail: observed, expected and (O - E)^2 / E, one
**    row per selected test and leaf cell.
**
** Result variables are list-1 items numbered 1, typed 10·t + 1 (body),
** 10·t + 2 (row header) and 10·t + 3 (column header) for display type t.
*/
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "data_access.h"
#include "data_column.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/survival/survival_classes.h"
#include "result_variables.h"
#include "string_store.h"
#include "variable_usage.h"
#include "variables.h"

namespace survival {

namespace {

using namespace nbplugin;

enum : SInt16 { kTitles = 11590, kSummaryColumns = 11591, kQuartileColumns = 11592, kEstimateColumns = 11593,
                kTestColumns = 11594, kTestNames = 11595, kRowWords = 11596, kDetailColumns = 11597 };
enum : SInt16 { kProductLimitColumns = 11512, kLifeTableColumns = 11513, kQuartileRows = 11510 };
enum : SInt16 { kWordAll = 1, kWordJoin = 2, kWordInterval = 3, kTitleFor = 5, kTitleBy = 6 };
constexpr SInt16 kLastStandInType = 5;
const unsigned char kTitleKey[] = "\005Title";

struct Layout {
  SInt16 columns;
  UInt32 types[8];
  SInt16 columnList;
};
const Layout kLayouts[kLastStandInType] = {
    {6, {kLongType, kLongType, kLongType, kExtendedType, kLongType, kLongType}, kSummaryColumns},
    {2, {kExtendedType, kExtendedType}, kQuartileColumns},
    {0, {}, kEstimateColumns},
    {3, {kExtendedType, kExtendedType, kExtendedType}, kTestColumns},
    {3, {kExtendedType, kExtendedType, kExtendedType}, kDetailColumns},
};

SInt16 TypeOfItem(SInt16 itemType) { return SInt16(itemType / 10); }
SInt16 PartOfItem(SInt16 itemType) { return SInt16(itemType % 10); }

Handle RecordOf(const ADUpdateContext* u) {
  if (u->rep == nullptr || u->resultStatus != 0) return nullptr;
  Handle record = RepOf(u->rep)->lentResults;
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(NPSurvResultRecord)))
    return nullptr;
  return record;
}

/* A table's columns, filled one value at a time. */
class Columns {
 public:
  Columns(const Layout& layout, SInt32 rows) : layout_(layout), rows_(rows) {
    list_ = NiceNewHandleClear(Size(layout.columns) * Size(sizeof(Handle)));
    for (SInt16 k = 0; ok() && k < layout.columns; ++k) {
      Handle h = NiceNewHandleClear(std::max<Size>(Size(rows) * Width(k), 1));
      if (h == nullptr) Fail();
      else reinterpret_cast<Handle*>(*list_)[k] = h;
    }
  }
  ~Columns() { Fail(); }
  bool ok() const { return list_ != nullptr; }
  void Set(SInt32 row, SInt16 column, double v) {
    Handle h = reinterpret_cast<Handle*>(*list_)[column];
    if (layout_.types[column] == kLongType) {
      const SInt32 i = std::isfinite(v) ? SInt32(v) : 0;
      std::memcpy(*h + Size(row) * 4, &i, 4);
    } else {
      std::memcpy(*h + Size(row) * 8, &v, 8);
    }
  }
  /* Hands the columns to the variable, which takes them over. Clearing a
     variable empties its shape and new data does not bring it back, so
     the shape is set first (in 32 bits: the estimates may have more rows
     than an i16 counts). */
  void Into(ObjectID variable) {
    if (!ok()) return;
    const SInt32 upper[4] = {rows_, layout_.columns, 0, 0};
    const SInt32 lower[4] = {1, 1, 1, 1};
    VariableShapeAddressMessage shape{};
    shape.header.target = variable;
    shape.header.code = kVarSetShapeByAddress;
    shape.dimensionCount = 2;
    shape.upper = upper;
    shape.lower = lower;
    if (OMSendMessage(&shape.header) != kOMDone) {
      ClearAGVariable(variable);
      return;
    }
    UpdateObjectVar(variable, list_, layout_.columns, 0, 0);
    DisposeHandle(list_);
    list_ = nullptr;
  }

 private:
  Size Width(SInt16 k) const { return layout_.types[k] == kLongType ? 4 : 8; }
  void Fail() {
    if (list_ == nullptr) return;
    for (SInt16 k = 0; k < layout_.columns; ++k) {
      Handle h = reinterpret_cast<Handle*>(*list_)[k];
      if (h != nullptr) DisposeHandle(h);
    }
    DisposeHandle(list_);
    list_ = nullptr;
  }
  const Layout& layout_;
  SInt32 rows_;
  Handle list_ = nullptr;
};

void FillTexts(ObjectID header, const std::vector<std::string>& texts) {
  if (texts.empty()) {
    ClearAGVariable(header);
    return;
  }
  Handle indices = NiceNewHandleClear(Size(texts.size()) * 4);
  StringStore store = indices != nullptr ? SSCreate() : nullptr;
  bool ok = store != nullptr;
  for (size_t i = 0; ok && i < texts.size(); ++i) {
    Str255 s;
    s[0] = UInt8(std::min<size_t>(texts[i].size(), 255));
    std::memcpy(s + 1, texts[i].data(), s[0]);
    const UInt32 k = SSNewPString(store, s);
    ok = k != 0;
    if (ok) reinterpret_cast<UInt32*>(*indices)[i] = k;
  }
  if (ok) ok = ReplaceStringVariableData(header, indices, store, 0) == kOMDone;
  if (!ok) {
    if (store != nullptr) SSDispose(&store);
    if (indices != nullptr) DisposeHandle(indices);
    ClearAGVariable(header);
  }
}

std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
std::string Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return Text(s);
}

std::string LevelName(VarUsage usage, SInt16 role, SInt16 level) {
  const ObjectID v = usage == nullptr ? 0 : FindNthUsageID(role, 1, usage);
  if (v == 0) return std::string();
  Str255 s;
  s[0] = 0;
  ReturnLevelName(v, 1, level, s);
  return Text(s);
}

/* The name of cell i: its stratum and group levels, or "all" for level 0
   of both. */
std::string CellName(Handle record, VarUsage usage, SInt32 i) {
  const NPSurvResultRecord r = *NPRecordOf(record);
  const SInt32 groupFactor = r.S >= 2 ? r.S + 1 : 1;
  const SInt16 g = SInt16(i / groupFactor), s = SInt16(i % groupFactor);
  std::string name;
  if (g > 0) name = LevelName(usage, kRoleStratum, g);
  if (s > 0) {
    if (!name.empty()) name += Item(kRowWords, kWordJoin);
    name += LevelName(usage, kRoleGroup, s);
  }
  return name.empty() ? Item(kRowWords, kWordAll) : name;
}

void FillBody(ObjectID variable, SInt16 type, Handle record, Handle rep) {
  if (record == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const NPSurvResultRecord r = *NPRecordOf(record);
  const Layout& layout = kLayouts[type - 1];
  switch (type) {
    case 1: {
      const std::vector<SInt32> order = NPSurvSummaryCellOrder(record);
      Columns c(layout, SInt32(order.size()));
      if (!c.ok()) return;
      for (SInt32 i = 0; i < SInt32(order.size()); ++i) {
        const SurvGroupCounts k = CellsOf(record)[order[size_t(i)]];
        const double values[] = {double(k.usable), double(k.failures), double(k.censored), k.percentCensored,
                                 double(k.missing), double(k.invalid)};
        for (SInt16 col = 0; col < 6; ++col) c.Set(i, col, values[col]);
      }
      c.Into(variable);
      return;
    }
    case 2: {
      /* Per leaf cell the quartiles 0.75, 0.5, 0.25 and, for the
         product-limit, the mean: estimate and standard error. */
      if (r.quantiles == nullptr) break;
      const bool productLimit = GetHandleSize(r.quantiles) == Size(r.leafCells) * Size(sizeof(PLQuantileRecord));
      if (!productLimit && GetHandleSize(r.quantiles) != Size(r.leafCells) * Size(sizeof(LTQuantileRecord))) break;
      const SInt32 k = productLimit ? 4 : 3;
      Columns c(layout, r.leafCells * k);
      if (!c.ok()) return;
      for (SInt32 leaf = 0; leaf < r.leafCells; ++leaf) {
        const SInt32 at = leaf * k;
        if (productLimit) {
          const PLQuantileRecord q = reinterpret_cast<const PLQuantileRecord*>(*r.quantiles)[leaf];
          for (SInt32 i = 0; i < 3; ++i) c.Set(at + i, 0, q.time[i][0]), c.Set(at + i, 1, q.time[i][1]);
          c.Set(at + 3, 0, q.mean), c.Set(at + 3, 1, q.seMean);
        } else {
          const LTQuantileRecord q = reinterpret_cast<const LTQuantileRecord*>(*r.quantiles)[leaf];
          for (SInt32 i = 0; i < 3; ++i) c.Set(at + i, 0, q.time[i][0]), c.Set(at + i, 1, q.time[i][1]);
        }
      }
      c.Into(variable);
      return;
    }
    case 3: {
      const NPSurvSettings settings = *NPSettingsOf(RepOf(rep)->parameters);
      std::vector<double> all, one;
      SInt32 columns = NPSurvEstimateColumnCount(settings);
      for (SInt32 k = 1; columns > 0 && k <= r.leafCells; ++k) {
        if (NPSurvEstimateTable(record, settings, k, one) < 0) columns = -1;
        else all.insert(all.end(), one.begin(), one.end());
      }
      if (columns <= 0 || all.empty()) break;
      if (CopyDataToVariable(variable, all.data(), SInt32(all.size() * sizeof(double))) != kOMDone) break;
      Adjust2DAGVarDimensions(variable, SInt32(all.size() / size_t(columns)), columns);
      return;
    }
    case 4: {
      if (r.tests == nullptr) break;
      const SInt32 n = SInt32(GetHandleSize(r.tests) / Size(sizeof(ChiSquareTest)));
      Columns c(layout, n);
      if (!c.ok()) return;
      for (SInt32 t = 0; t < n; ++t) {
        const ChiSquareTest x = reinterpret_cast<const ChiSquareTest*>(*r.tests)[t];
        c.Set(t, 0, x.chiSquare), c.Set(t, 1, x.df), c.Set(t, 2, x.p);
      }
      c.Into(variable);
      return;
    }
    case 5: {
      /* Per selected test, per leaf cell: O, E and (O - E)^2 / E. */
      if (r.pairs == nullptr || r.leafCells < 1) break;
      const SInt32 n = SInt32(GetHandleSize(r.pairs) / Size(sizeof(ObservedExpectedPair)));
      if (n % r.leafCells != 0) break;
      Columns c(layout, n);
      if (!c.ok()) return;
      for (SInt32 i = 0; i < n; ++i) {
        const ObservedExpectedPair x = reinterpret_cast<const ObservedExpectedPair*>(*r.pairs)[i];
        const double d = x.observed - x.expected;
        c.Set(i, 0, x.observed), c.Set(i, 1, x.expected);
        c.Set(i, 2, x.expected > 0 ? d * d / x.expected : ReturnMissingExtended());
      }
      c.Into(variable);
      return;
    }
    default: break;
  }
  ClearAGVariable(variable);
}

/* One text per column the settings select; a bound pair's two texts
   begin with the confidence level. */
void FillEstimateHeader(ObjectID header, const NPSurvSettings& s) {
  const bool lifeTable = s.estimator == kLifeTable;
  const SInt16 list = lifeTable ? kLifeTableColumns : kProductLimitColumns;
  const int last = lifeTable ? 22 : 10, firstPair = lifeTable ? 20 : 10;
  char level[32];
  std::snprintf(level, sizeof level, "%g", s.confidence);
  std::vector<std::string> texts;
  for (int k = 1; k <= last; ++k) {
    if (!(s.common.savedMask & (1u << k))) continue;
    if (k < firstPair) {
      texts.push_back(Item(list, SInt16(k)));
    } else {
      const SInt16 item = SInt16(firstPair + 2 * (k - firstPair));
      texts.push_back(level + Item(list, item));
      texts.push_back(level + Item(list, SInt16(item + 1)));
    }
  }
  FillTexts(header, texts);
}

void FillRows(ObjectID header, SInt16 type, Handle record, Handle rep) {
  if (record == nullptr) {
    ClearAGVariable(header);
    return;
  }
  const NPSurvResultRecord r = *NPRecordOf(record);
  const VarUsage usage = RepOf(rep)->usage;
  std::vector<std::string> texts;
  switch (type) {
    case 1:
      for (const SInt32 i : NPSurvSummaryCellOrder(record)) texts.push_back(CellName(record, usage, i));
      break;
    case 2: {
      /* Without a stratum or group variable the quartiles' names alone. */
      const bool grouped = r.G >= 2 || r.S >= 2;
      const SInt16 k = NPSettingsOf(RepOf(rep)->parameters)->estimator == kLifeTable ? 3 : 4;
      for (SInt32 leaf = 0; leaf < r.leafCells; ++leaf) {
        const std::string prefix =
            grouped ? CellName(record, usage, LeafCellIndex(record, leaf)) + Item(kRowWords, kWordJoin) : std::string();
        for (SInt16 q = 1; q <= k; ++q) texts.push_back(prefix + Item(kQuartileRows, q));
      }
      break;
    }
    case 3: {
      const NPSurvSettings s = *NPSettingsOf(RepOf(rep)->parameters);
      const bool lifeTable = s.estimator == kLifeTable;
      for (SInt32 k = 0; k < r.leafCells; ++k) {
        const std::string name = CellName(record, usage, LeafCellIndex(record, k));
        const SInt32 rows = lifeTable ? SInt32(r.N) + 1
                                      : CellsOf(record)[LeafCellIndex(record, k)].usable + (s.timeOrder ? 1 : 0);
        for (SInt32 i = 0; i < rows; ++i) texts.push_back(name);
      }
      break;
    }
    case 4: {
      const UInt8 tests = NPSettingsOf(RepOf(rep)->parameters)->tests;
      for (int bit = 0; bit <= 4; ++bit)
        if (tests & (1u << bit)) texts.push_back(Item(kTestNames, SInt16(bit + 1)));
      break;
    }
    case 5: {
      if (r.pairs == nullptr) break;
      const UInt8 tests = NPSettingsOf(RepOf(rep)->parameters)->tests;
      for (int bit = 0; bit <= 4; ++bit) {
        if (!(tests & (1u << bit))) continue;
        for (SInt32 k = 0; k < r.leafCells; ++k)
          texts.push_back(Item(kTestNames, SInt16(bit + 1)) + Item(kRowWords, kWordJoin) +
                          CellName(record, usage, LeafCellIndex(record, k)));
      }
      break;
    }
    default: break;
  }
  FillTexts(header, texts);
}

void BuildTitle(ObjectID displayObject, SInt16 type, Handle rep) {
  Str255 title;
  GetIndString(title, kTitles, type);
  const VarUsage usage = RepOf(rep)->usage;
  std::string text = Text(title);
  if (usage != nullptr && CountUsage(usage, kRoleTime) > 0) {
    Str255 name;
    AltGetVarNameForNthUsage(kRoleTime, 1, usage, name);
    text += Item(kRowWords, kTitleFor) + Text(name);
    if (CountUsage(usage, kRoleGroup) > 0) {
      AltGetVarNameForNthUsage(kRoleGroup, 1, usage, name);
      text += Item(kRowWords, kTitleBy) + Text(name);
    }
  }
  title[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(title + 1, text.data(), title[0]);
  ParameterAddValue(displayObject, kTitleKey, 1, UInt32(title[0]) + 1, title);
}

void WriteNotes(ObjectID displayObject, SInt16 type, const ADUpdateContext* u) {
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  Handle record = RecordOf(u);
  if (code == 0 && record == nullptr) code = kAnalysisNoResults;
  if (code == 0 && type == 4 && NPRecordOf(record)->tests == nullptr) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    code = r.S < 2 ? AnalysisStatus(kTooFewGroups)
         : r.header.groupWithoutFailure ? AnalysisStatus(kCellWithoutFailure) : kAnalysisNoMemory;
  }
  if (code == 0 && NPRecordOf(record)->header.censorUndecided) code = kCensorSomeUndecided;
  if (code == 0) return;
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->analysis, code, text);
  if (text[0] > 0) AddNoteToDisplayObject(displayObject, text, 1);
}

}  // namespace

Boolean NPSetUpVariables(BuildContext& c, SInt16 type) {
  if (type < 1 || type > kLastStandInType) return false;
  const Layout& l = kLayouts[type - 1];
  TableVarsRequest q{};
  if (type == 3) {
    /* A plain matrix: its columns follow the selected estimate columns. */
    q.bodyType = 31;
    q.bodyNumber = 1;
    q.rows = 0;
    q.columns = std::max<SInt16>(NPSurvEstimateColumnCount(*NPSettingsOf(RepOf(c.rep)->parameters)), 1);
    q.rowMajor = 1;
    GetIndString(q.name, kTitles, type);
    q.rowHeaderType = 32;
    q.rowHeaderNumber = 1;
    q.columnHeaderType = 33;
    q.columnHeaderNumber = 1;
    q.bodyKind = kTableBodyTwoD;
    q.dataType = kExtendedType;
    q.dataVariable = 0;
    return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
  }
  q.bodyType = SInt16(type * 10 + 1);
  q.bodyNumber = 1;
  q.rows = 1;
  q.columns = l.columns;
  q.rowMajor = 1;
  GetIndString(q.name, kTitles, type);
  q.rowHeaderType = SInt16(type * 10 + 2);
  q.rowHeaderNumber = 1;
  q.columnHeaderType = SInt16(type * 10 + 3);
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyMulti;
  q.count = l.columns;
  Handle types = NiceNewHandleClear(Size(l.columns) * 2);
  if (types == nullptr) return false;
  for (SInt16 k = 0; k < l.columns; ++k) reinterpret_cast<SInt16*>(*types)[k] = SInt16(l.types[k]);
  q.types = types;
  q.orientation = 0;
  const SInt16 status = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData);
  DisposeHandle(types);
  return status == kOMDone;
}

OMStatus NPFillVariable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 type = TypeOfItem(item->type);
  if (u->rep == nullptr || type < 1 || type > kLastStandInType) return kOMDone;
  Handle record = RecordOf(u);
  switch (PartOfItem(item->type)) {
    case 1: FillBody(item->object, type, record, u->rep); break;
    case 2: FillRows(item->object, type, record, u->rep); break;
    case 3: {
      if (type == 3) {
        FillEstimateHeader(item->object, *NPSettingsOf(RepOf(u->rep)->parameters));
        break;
      }
      const Layout& l = kLayouts[type - 1];
      FillHeaderWithIndStrings(item->object, l.columnList, 1, l.columns, nullptr, kHeaderNoExtra);
      break;
    }
    default: break;
  }
  return kOMDone;
}

OMStatus NPFillTable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || item->type < 1 || item->type > kLastStandInType) return kOMDone;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  if (displayObject == 0) return kOMDone;
  BuildTitle(displayObject, item->type, u->rep);
  ADBuildTitleCatenation(RepOf(u->rep)->usage, displayObject);
  if (u->changeKind == 1 || u->changeKind == 4 || u->changeKind == 7) {
    RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, item->type, u);
  }
  return kOMDone;
}

SInt16 NPMappedVariable(SInt16 type, SInt16 code) {
  if (type < 1 || type > kLastStandInType) return -1;
  switch (code) {
    case kVarSpecTableBody: return SInt16(type * 10 + 1);
    case kVarSpecRowHeader: return SInt16(type * 10 + 2);
    case kVarSpecColumnHeader: return SInt16(type * 10 + 3);
    default: return 0;
  }
}

/* The stand-in's tables are one per type whatever the cells, so nothing
   is added or dropped after a calculation. */
OMStatus NPSurvSyncDisplayItems(Handle) { return kOMDone; }

OMStatus TNPSurvDisplay(OMMessage* m) { return DispatchDisplay(NPDescription(), m); }

}  // namespace survival
