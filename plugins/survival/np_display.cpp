/*
** TNPSurvDisplay ('NPSD'), the display of the distribution-free survival
** analysis: it builds the outputs a view asks for (tables, graphs with
** their curves and mark layers), keeps every number they show in result
** variables (list 1), refills and renames those variables after each
** change by the rules of the change's kind, and titles, labels, bounds,
** formats and notes its tables and graphs.
**
** NPItem numbers: an estimates table, a curve and its mark layers are
** numbered by leaf cell (strata outer, groups inner); a test detail table
** by selected test; a dot plot by graph. Header variables carry number 1
** and are shared by all tables of a display type; the hazard and density
** curves of one cell share their x variable.
*/
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_display.h"
#include "analysis_sets.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "graphs.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plots.h"
#include "plugins/common/refill_table.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/string_variables.h"
#include "plugins/survival/survival_display_build.h"
#include "plugins/survival/survival_np_display.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_items.h"

namespace survival {

namespace {

using namespace nbplugin;

/* String lists of the display. */
enum : SInt16 {
  kTitleWords = 11405,        /* 1 before the censor, 2 before the stratum variable, 3 before a level */
  kSummaryColumns = 11407,
  kTestColumns = 11408,
  kSavedNames = 11508,        /* also the dot plots' stratum and group axis labels */
  kLifeTableLabels = 11509,   /* hazard, density, censored time, failure time, strata and groups */
  kQuartileRows = 11510,
  kQuartileColumns = 11511,
  kPLColumns = 11512,
  kLTColumns = 11513,
  kDetailColumns = 11514,
  kPlotNames = 11515,
};
enum : SInt16 { kNoteJoin = 2, kNoteSeparator = 3 };
enum : SInt16 { kNPJoin = 4, kNPAll = 5, kNPMarker1 = 8, kNPMarker2 = 9 };
enum : SInt16 { kTitleProductLimit = 13, kTitleLifeTable = 14, kTitleBy = 15, kTestOverall = 16, kTestTrend = 17,
                kTestFirst = 18, kTestRhoOpen = 23, kTestRhoClose = 24, kTitleFor = 25 };

constexpr UInt32 kNPTableKind = 1, kGraphKind = 2;
constexpr SInt32 kNumberWidth = 250;
// The status whose note is written when an output has no result record to show.
constexpr AnalysisStatus kNoResultNote = 416;
// Marks the task that SetNPSurvAxisBounds queues when a survival plot is built; it comes back as
// kOMRunTask and restyles the plot.
constexpr UInt16 kPlotTaskType = 1;

// The keys are Pascal strings whose first byte is the length in octal: \012 is 10 for xAxisLabel,
// \017 is 15 for xAxisLowerBound. A key that is renamed needs its count changed too.
const unsigned char kXLabelKey[] = "\012xAxisLabel";
const unsigned char kYLabelKey[] = "\012yAxisLabel";
const unsigned char kXLockedKey[] = "\013xAxisLocked";
const unsigned char kYLockedKey[] = "\013yAxisLocked";
const unsigned char kXLowerKey[] = "\017xAxisLowerBound";
const unsigned char kXUpperKey[] = "\017xAxisUpperBound";
const unsigned char kYLowerKey[] = "\017yAxisLowerBound";
const unsigned char kYUpperKey[] = "\017yAxisUpperBound";
const unsigned char kMarkerKey[] = "\015MarkerStrings";

/* ---- Small helpers ---- */

std::string P(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
std::string NPItem(SInt16 list, SInt16 item) {
  Str255 s;
  s[0] = 0;
  GetIndString(s, list, item);
  return P(s);
}
void NPToPascal(const std::string& s, StringPtr out) {
  // The length byte holds at most 255, so longer text is cut there. The target must have room for
  // a full Str255.
  const size_t n = std::min<size_t>(s.size(), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, s.data(), n);
}
/* Row and column headers, where long runs of one text (a stratum's name
   before each of its groups) share one string. */
void FillSharingRepeats(ObjectID variable, const std::vector<std::string>& texts) {
  // The handle of the last stored string is kept between calls, which relies on the rows being
  // asked for in ascending order. For the texts A, A, B two strings are stored and the first is
  // answered twice; equal texts that are not neighbours are stored again.
  UInt32 shared = 0;
  FillStringVariable(variable, SInt32(texts.size()), [&](StringStore store, SInt32 i) {
    if (i == 0 || texts[size_t(i)] != texts[size_t(i - 1)]) {
      Str255 p;
      NPToPascal(texts[size_t(i)], p);
      shared = SSNewPString(store, p);
    }
    return shared;
  });
}
OMStatus SetText(ObjectID object, ConstStr255Param key, const std::string& text, SInt32 id = 1) {
  Str255 p;
  NPToPascal(text, p);
  // The size includes the length byte, so the text is stored as a complete Pascal string. The id
  // tells apart several values under one key, as for the two marker strings.
  return ParameterAddValue(object, key, id, UInt32(p[0]) + 1, p);
}
void SetDouble(ObjectID object, ConstStr255Param key, double v) { ParameterAddValue(object, key, 1, sizeof v, &v); }
void SetLocked(ObjectID object, ConstStr255Param key) {
  const UInt8 on = 1;
  ParameterAddValue(object, key, 1, sizeof on, &on);
}

// Null means the analysis has no settings block of the expected size. The pointer leads into the
// parameters handle, so callers that go on to call other services first copy the block.
const NPSurvSettings* NPRepSettingsOf(Handle rep) {
  if (rep == nullptr || RepOf(rep)->parameters == nullptr || *RepOf(rep)->parameters == nullptr ||
      GetHandleSize(RepOf(rep)->parameters) < Size(sizeof(NPSurvSettings)))
    return nullptr;
  return NPSettingsOf(RepOf(rep)->parameters);
}
bool NPGrouped(VarUsage usage) { return UsesRole(usage, kRoleGroup) || UsesRole(usage, kRoleStratum); }

// Gives the lent result record only when the calculation ended with status 0. The size is tested
// twice: first for the fixed part, so that cellCount may be read, then for the whole record with
// that many cells.
Handle NPLentRecordOf(Handle rep, AnalysisStatus status) {
  if (rep == nullptr || status != 0) return nullptr;
  Handle record = RepOf(rep)->lentResults;
  if (record == nullptr || *record == nullptr || GetHandleSize(record) < Size(sizeof(NPSurvResultRecord)))
    return nullptr;
  if (GetHandleSize(record) < NPRecordSize(NPRecordOf(record)->cellCount)) return nullptr;
  return record;
}
Handle NPLentRecordOf(const ADUpdateContext* u) { return NPLentRecordOf(u->rep, AnalysisStatus(u->resultStatus)); }

/* The argument of an update kind as its bytes: a pointer for kinds 0, 2
   and 3, the result's parts flags handle for kind 4. */
const UInt8* NPArgumentOf(const ADUpdateContext* u) {
  if (u->privateData == 0) return nullptr;
  // After a calculation the argument is a handle with five parts flags, so a shorter one counts as
  // no flags. Null tells the callers that nothing is known about what changed.
  if (u->changeKind == kUpdateAfterCalculation) {
    Handle h = reinterpret_cast<Handle>(u->privateData);
    return *h == nullptr || GetHandleSize(h) < 5 ? nullptr : reinterpret_cast<const UInt8*>(*h);
  }
  return reinterpret_cast<const UInt8*>(u->privateData);
}

std::string LevelName(VarUsage usage, SInt16 role, SInt32 level) {
  // An unused role or a level below 1 gives an empty text. Callers rely on that to leave out the
  // joining text between a stratum and a group name.
  if (level < 1 || !UsesRole(usage, role)) return std::string();
  Str255 s;
  s[0] = 0;
  GetLevelNameForNthUsage(role, 1, level, 1, usage, s);
  return P(s);
}
std::string VarName(VarUsage usage, SInt16 role) {
  Str255 s;
  s[0] = 0;
  AltGetVarNameForNthUsage(role, 1, usage, s);
  return P(s);
}
std::string Enclosed(const std::string& text) {
  Str255 p;
  NPToPascal(text, p);
  EncloseString(p);
  return P(p);
}

/* A number shown with a table's number format (the general format when
   there is no table). */
std::string Formatted(ObjectID table, double value) {
  NumberInfo info{};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  f.flavor = info.option;
  f.digits = SInt16(info.format);
  std::memcpy(f.value, &value, sizeof value);
  Str255 text;
  text[0] = 0;
  AltMString(text, &f, SInt16(info.format), kNumberWidth, false);
  return P(text);
}

/* The name of the display's result cell, empty when there is none. */
std::string ResultCellName(Handle displayData) {
  if (displayData == nullptr || *displayData == nullptr) return std::string();
  const CellDesc cell = GetAnalysisResultCell(reinterpret_cast<const AnalysisDisplayData*>(*displayData)->result);
  if (cell == nullptr) return std::string();
  Str255 name;
  name[0] = 0;
  GetCellNameFromCellDesc(cell, name);
  return P(name);
}

/* The data type of saved variable t: level numbers and the censor code
   short, counts long, the rest floating. */
UInt32 SavedType(SInt16 t) {
  if (t == 15 || t == 16 || t == 19) return kShortType;
  if (t == 17 || (t >= 23 && t <= 25) || (t >= 33 && t <= 35)) return kLongType;
  return kExtendedType;
}

/* Saved variable k's name (k = display type - 14): the bound pairs after
   the confidence level, and the result cell's name last. */
std::string NPSurvNameSavedVariable(Handle displayData, ObjectID object, SInt16 k, double confidence) {
  // Names 28 to 33 are those of the confidence limits and get the level in front, written in the
  // number format of the given object; they belong to display types 42 to 47.
  std::string name = NPItem(kSavedNames, k);
  if (k >= 28 && k <= 33) name = Formatted(object, confidence) + name;
  const std::string cell = ResultCellName(displayData);
  if (!cell.empty()) name += " " + Enclosed(cell);
  return name;
}

/* ---- Filling variables ---- */

void StoreTyped(ObjectID variable, const std::vector<double>& values, UInt32 type) {
  if (type == kExtendedType) {
    StoreDoubles(variable, values);
    return;
  }
  const Size width = type == kShortType ? 2 : 4;
  Handle data = values.empty() ? nullptr : NiceNewHandle(Size(values.size()) * width);
  if (data == nullptr) {
    // With no values, or no memory for them, the variable is emptied rather than left with the
    // numbers of an earlier result.
    ClearAGVariable(variable);
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    // The short and long types cannot hold a NaN or an infinity, so such values become the missing
    // code of the type; finite values lose their fraction.
    if (type == kShortType) {
      const SInt16 x = std::isfinite(v) ? SInt16(v) : ReturnMissingInt();
      std::memcpy(*data + Size(i) * 2, &x, 2);
    } else {
      const SInt32 x = std::isfinite(v) ? SInt32(v) : ReturnMissingLong();
      std::memcpy(*data + Size(i) * 4, &x, 4);
    }
  }
  // When the call succeeds the variable has taken over the handle. It is freed here only on
  // failure, and the variable is emptied.
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    DisposeHandle(data);
    ClearAGVariable(variable);
  }
}

void StoreMatrix(ObjectID variable, const std::vector<double>& values, SInt32 columns) {
  if (values.empty() || columns < 1 ||
      CopyDataToVariable(variable, values.data(), SInt32(values.size() * sizeof(double))) != kOMDone) {
    ClearAGVariable(variable);
    return;
  }
  // The values come row after row, so their number must be a multiple of the columns: 12 values in
  // 3 columns make 4 rows.
  Adjust2DAGVarDimensions(variable, SInt32(values.size() / size_t(columns)), columns);
}

/* Names of the cells: with totals in the summary's order, else the leaf
   cells'. */
void NPSurvFillCellNames(ObjectID variable, Handle record, VarUsage usage, bool totals) {
  if (record == nullptr || (!UsesRole(usage, kRoleStratum) && !UsesRole(usage, kRoleGroup))) {
    ClearAGVariable(variable);
    return;
  }
  const NPSurvResultRecord r = *NPRecordOf(record);
  const bool group = UsesRole(usage, kRoleGroup);
  // G counts the strata and S the groups. With totals one more line is added to a dimension that
  // has levels to sum over: G = 2 and S = 3 give 3 x 4 = 12 names, against 6 for the leaf cells
  // alone.
  const SInt32 g2 = r.G + (totals && r.G != 1 ? 1 : 0), s2 = r.S + (totals && r.S > 1 ? 1 : 0);
  std::vector<std::string> texts;
  for (SInt32 i = 1; i <= g2; ++i) {
    std::string name;
    if (totals && i == g2 && r.G != 1) name = NPItem(kUsageTexts, 1);
    else if (r.G > 1) name = LevelName(usage, kRoleStratum, i);
    if (group && !name.empty()) name += NPItem(kNPNotesList, kNPJoin);
    for (SInt32 j = 1; j <= s2; ++j) {
      // Without a group variable the stratum's name, or the total's text, is the whole row name
      // and no joining text is needed.
      if (!group) {
        texts.push_back(name);
        continue;
      }
      texts.push_back(name + (totals && j == s2 && r.S > 1 ? NPItem(kUsageTexts, 1) : LevelName(usage, kRoleGroup, j)));
    }
  }
  FillSharingRepeats(variable, texts);
}

void FillQuartileRows(ObjectID variable, Handle record, VarUsage usage, bool lifeTable) {
  // The life table has three quartile rows per cell and the product limit four. With two strata,
  // two groups and the product limit that makes 2 x 2 x 4 = 16 names, in the order stratum, group,
  // quartile.
  const SInt16 k = lifeTable ? 3 : 4;
  // An ungrouped analysis has the same row names whatever the result, so they can be written
  // without a record. With groups the number of cells must be known, and the names stay empty
  // until there is one.
  if (!UsesRole(usage, kRoleStratum) && !UsesRole(usage, kRoleGroup)) {
    FillHeaderWithIndStrings(variable, kQuartileRows, 1, k, nullptr, kHeaderNoExtra);
    return;
  }
  if (record == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const NPSurvResultRecord r = *NPRecordOf(record);
  const bool group = UsesRole(usage, kRoleGroup);
  std::vector<std::string> texts;
  for (SInt32 i = 1; i <= r.G; ++i) {
    std::string prefix = UsesRole(usage, kRoleStratum) ? LevelName(usage, kRoleStratum, i) : std::string();
    if (!prefix.empty()) prefix += group ? NPItem(kNPNotesList, kNPJoin) : NPItem(kSurvNotesList, kNoteJoin);
    for (SInt32 j = 1; j <= r.S; ++j) {
      std::string text = prefix;
      if (group) text += LevelName(usage, kRoleGroup, j) + NPItem(kSurvNotesList, kNoteJoin);
      for (SInt16 q = 1; q <= k; ++q) texts.push_back(text + NPItem(kQuartileRows, q));
    }
  }
  FillSharingRepeats(variable, texts);
}

ObjectID FirstTable(Handle displayData, SInt16 type) {
  // The first table of a type stands for the number format of its kind. With no such table the
  // answer is 0, and Formatted then uses the general format.
  return ADGetItemID(displayData, kADViewDisplays, UInt16(type), 1, nullptr, 0);
}

// Index 0 is the overall text and 1 to 5 are the tests, held in strings 18 to 22. Test 5 also gets
// its rho between strings 23 and 24, formatted like the table's numbers. The prefix form is the
// one used in the title of the group tests table.
std::string NPSurvTestName(ObjectID table, const NPSurvSettings& s, SInt16 index, bool prefix) {
  std::string name;
  if (prefix && s.trend) name = NPItem(kNPItemDescriptions, kTestTrend);
  if (index == 0) {
    name += NPItem(kNPItemDescriptions, kTestOverall);
  } else {
    name += NPItem(kNPItemDescriptions, SInt16(index + kTestFirst - 1));
    if (index == 5)
      name += NPItem(kNPItemDescriptions, kTestRhoOpen) + Formatted(table, s.rho) +
              NPItem(kNPItemDescriptions, kTestRhoClose);
  }
  if (prefix) name += NPItem(kNPItemDescriptions, 4);
  return name;
}

void NPSurvFillTestRowHeader(ObjectID variable, const NPSurvSettings& s, Handle displayData, ObjectID table) {
  // With fewer than two selected tests the rows need no names, so the header is emptied.
  if (__builtin_popcount(s.tests & 0x1Fu) < 2) {
    ClearAGVariable(variable);
    return;
  }
  // The table is needed only for the format of rho, so it is looked up only when the test that
  // shows rho (bit 4) is selected.
  if (table == 0 && (s.tests & 0x10)) table = FirstTable(displayData, 4);
  std::vector<std::string> texts;
  for (int bit = 0; bit <= 4; ++bit)
    if (s.tests & (1u << bit)) texts.push_back(NPSurvTestName(table, s, SInt16(bit + 1), false));
  FillSharingRepeats(variable, texts);
}

void NPSurvFillEstimateHeader(ObjectID variable, const NPSurvSettings& s, Handle displayData, ObjectID table) {
  const bool lifeTable = s.estimator == kLifeTable;
  const SInt16 list = lifeTable ? kLTColumns : kPLColumns;
  // Column k is shown when bit k of the mask is set. From firstPair on, one bit stands for two
  // columns, a lower and an upper limit: 20 to 22 for the life table, 10 for the product limit.
  const int last = lifeTable ? 22 : 10, firstPair = lifeTable ? 20 : 10;
  if (table == 0) table = FirstTable(displayData, 3);
  const std::string level = Formatted(table, s.confidence);
  std::vector<std::string> texts;
  for (int k = 1; k <= last; ++k) {
    if (!(s.common.savedMask & (1u << k))) continue;
    if (k < firstPair) {
      texts.push_back(NPItem(list, SInt16(k)));
    } else {
      // Each pair takes two strings in the list. For the life table column 21 gives 20 + 2 x 1 =
      // 22, so its headers are strings 22 and 23, both with the confidence level in front.
      const SInt16 item = SInt16(firstPair + 2 * (k - firstPair));
      texts.push_back(level + NPItem(list, item));
      texts.push_back(level + NPItem(list, SInt16(item + 1)));
    }
  }
  FillSharingRepeats(variable, texts);
}

/* The observations a dot graph shows: the range of rows, whether it spans
   all strata, and the record's rows. */
struct DotObservations {
  SInt32 first = 0, count = 0;
  bool allStrata = false;
  NPSurvResultRecord r{};
  const SurvivalRowRecord* obs = nullptr;
  Size rows = 0;
};

/* False, with the variable cleared, when the graph shows none. */
bool FindDotObservations(ObjectID variable, Handle record, SInt32 grouping, SInt32 number, DotObservations* d) {
  if (!NPSurvDotRange(record, grouping, number, &d->first, &d->count, &d->allStrata) || d->count == 0) {
    ClearAGVariable(variable);
    return false;
  }
  d->r = *NPRecordOf(record);
  d->obs = reinterpret_cast<const SurvivalRowRecord*>(*d->r.header.rows);
  // The number of rows comes from the real size of the rows handle. The loops that use it stop
  // there even when the range in the record reaches further.
  d->rows = GetHandleSize(d->r.header.rows) / Size(sizeof(SurvivalRowRecord));
  return true;
}

/* The points of a dot graph: the name of each point's cell. */
void FillDotNames(ObjectID variable, Handle record, VarUsage usage, SInt32 grouping, SInt32 number, bool failures) {
  DotObservations d;
  if (!FindDotObservations(variable, record, grouping, number, &d)) return;
  const NPSurvResultRecord& r = d.r;
  const SInt32 first = d.first, count = d.count;
  const bool allStrata = d.allStrata;
  const SurvivalRowRecord* obs = d.obs;
  const Size rows = d.rows;
  const bool group = UsesRole(usage, kRoleGroup);
  std::vector<std::string> texts;
  SInt32 start = 0;
  for (SInt32 k = 1; k <= r.leafCells; ++k) {
    SInt32 cell = 0, at = 0;
    NPSurvCellOfItem(record, k, &cell, &at);
    const SInt32 usable = CellsOf(record)[cell].usable;
    start = at;
    // Cells outside the graph's range are passed over. With first 10 and count 5, a cell at 6 with
    // 4 rows ends at 10 and is skipped, as is one that starts at 15. A cell that overlaps adds all
    // its rows, so a range has to consist of whole cells.
    if (start + usable <= first || start >= first + count) continue;
    std::string name;
    // With no stratum to tell apart and no groups the points share the single text for all
    // observations.
    if (!allStrata && !group) {
      name = NPItem(kNPNotesList, kNPAll);
    } else {
      SInt32 stratum = 0, grp = 0;
      // Display type 3 numbers its items by leaf cell, so asking with it turns cell number k into
      // its stratum and group.
      NPSurvItemLevels(3, k, 1, r.G, r.S, &stratum, &grp);
      if (allStrata) name = LevelName(usage, kRoleStratum, stratum);
      if (group && !name.empty()) name += NPItem(kNPNotesList, kNPJoin);
      if (group) name += LevelName(usage, kRoleGroup, grp);
    }
    for (SInt32 i = start; i < start + usable && Size(i) < rows; ++i)
      if ((obs[i].censored == 0) == failures) texts.push_back(name);
  }
  FillSharingRepeats(variable, texts);
}

void FillDotTimes(ObjectID variable, Handle record, SInt32 grouping, SInt32 number, bool failures) {
  DotObservations d;
  if (!FindDotObservations(variable, record, grouping, number, &d)) return;
  std::vector<double> times;
  // Takes the rows in the same order and with the same test on censored as FillDotNames. A change
  // to either filter must be made in both, or names and times drift apart.
  for (SInt32 i = d.first; i < d.first + d.count && Size(i) < d.rows; ++i)
    if ((d.obs[i].censored == 0) == failures) times.push_back(+d.obs[i].time);
  StoreDoubles(variable, times);
}

}  // namespace

/* ---- Which variables an update refills and names ---- */

namespace {

using nbplugin::RefillFlags;
using nbplugin::RefillRow;
using nbplugin::RefillWhen;
constexpr SInt16 kFirst = nbplugin::kRefillFirstOutput, kLast = nbplugin::kRefillLastOutput;

constexpr UInt32 kCellNames = RefillFlags(kNPNamesGroup, kNPNamesStratum);

// A row gives an update kind, the first and last variable it covers and the flags that call for a
// refill. Cosmetic changes reach the variables that spell out level names; parameter changes reach
// those computed from the setting; building and refreshing reach the whole range. A new variable
// that depends on a setting needs its row here, or it keeps old values after that setting changes.
const RefillRow kNPSurvRefills[] = {
    {kUpdateCosmetic, kNPItemSummaryCells, kNPItemSummaryCells, RefillWhen::OnFlags, kCellNames},
    {kUpdateCosmetic, kNPItemQuartileCells, kNPItemQuartileCells, RefillWhen::OnFlags, kCellNames},
    {kUpdateCosmetic, kNPItemTestDetailCells, kNPItemTestDetailCells, RefillWhen::OnFlags, kCellNames},
    {kUpdateCosmetic, kNPItemFailureTimeCells, kNPItemCensoredTimeCells, RefillWhen::OnFlags, kCellNames},
    {kUpdateCosmetic, kNPItemSavedStratum, kNPItemSavedStratum, RefillWhen::OnFlags, RefillFlags(kNPNamesStratum)},
    {kUpdateCosmetic, kNPItemSavedGroup, kNPItemSavedGroup, RefillWhen::OnFlags, RefillFlags(kNPNamesGroup)},
    {kUpdateBuild, kFirst, kLast, RefillWhen::Always},
    {kUpdateRefresh, kFirst, kLast, RefillWhen::Always},
    {kUpdateNewVariables, kNPItemSummaryCells, kNPItemSummaryCells, RefillWhen::OnFlags, RefillFlags(kNPUsageGrouping)},
    {kUpdateNewVariables, kNPItemQuartileCells, kNPItemQuartileCells, RefillWhen::OnFlags, RefillFlags(kNPUsageGrouping)},
    {kUpdateNewVariables, kNPItemTestDetailCells, kNPItemTestDetailCells, RefillWhen::OnFlags,
     RefillFlags(kNPUsageGrouping)},
    {kUpdateNewParameters, kNPItemQuartileColumns, kNPItemQuartileColumns, RefillWhen::OnFlags,
     RefillFlags(kNPChangeEstimator)},
    {kUpdateNewParameters, kNPItemEstimates, kNPItemEstimates, RefillWhen::OnFlags,
     RefillFlags(kNPChangeTimeOrder, kNPChangeConfidence, kNPChangeMask)},
    {kUpdateNewParameters, kNPItemEstimateColumns, kNPItemEstimateColumns, RefillWhen::OnFlags,
     RefillFlags(kNPChangeEstimator, kNPChangeConfidence, kNPChangeMask)},
    {kUpdateNewParameters, kNPItemGroupTestRows, kNPItemGroupTestRows, RefillWhen::OnFlags,
     RefillFlags(kNPChangeTests, kNPChangeRho)},
    {kUpdateNewParameters, kNPItemSavedStratum, kNPItemFirstSavedLimit - 1, RefillWhen::OnFlags,
     RefillFlags(kNPChangeTimeOrder)},
    {kUpdateNewParameters, kNPItemFirstSavedLimit, kNPItemLastSaved, RefillWhen::OnFlags,
     RefillFlags(kNPChangeTimeOrder, kNPChangeConfidence)},
    /* A computation without parts flags (a failed one) refills everything. */
    {kUpdateAfterCalculation, kNPItemSummary, kNPItemSummary, RefillWhen::OnFlags, RefillFlags(kNPPartsRows), 0, true},
    {kUpdateAfterCalculation, kNPItemSummaryCells, kNPItemSummaryCells, RefillWhen::OnFlags, RefillFlags(kNPPartsRows),
     0, true},
    {kUpdateAfterCalculation, kNPItemQuartileCells, kNPItemQuartileCells, RefillWhen::OnFlags,
     RefillFlags(kNPPartsRows), 0, true},
    {kUpdateAfterCalculation, kNPItemTestDetailCells, kNPItemTestDetailCells, RefillWhen::OnFlags,
     RefillFlags(kNPPartsRows), 0, true},
    {kUpdateAfterCalculation, kNPItemSurvivalX, kNPItemCensorMarksX, RefillWhen::OnFlags, RefillFlags(kNPPartsRows), 0,
     true},
    {kUpdateAfterCalculation, kNPItemIntervalX, kNPItemCumHazardX, RefillWhen::OnFlags, RefillFlags(kNPPartsRows), 0,
     true},
    {kUpdateAfterCalculation, kNPItemQuartiles, kNPItemQuartiles, RefillWhen::OnFlags, RefillFlags(kNPPartsQuantiles),
     0, true},
    {kUpdateAfterCalculation, kNPItemGroupTests, kNPItemGroupTests, RefillWhen::OnFlags, RefillFlags(kNPPartsTests), 0,
     true},
    {kUpdateAfterCalculation, kNPItemTestDetails, kNPItemTestDetails, RefillWhen::OnFlags,
     RefillFlags(kNPPartsExpected), 0, true},
    {kUpdateAfterCalculation, kFirst, kLast, RefillWhen::OnFlags, RefillFlags(kNPPartsEstimates), 0, true},
    {kUpdateResynchronise, kNPItemSummaryCells, kNPItemSummaryCells, RefillWhen::Always},
    {kUpdateResynchronise, kNPItemQuartileCells, kNPItemQuartileCells, RefillWhen::Always},
    {kUpdateResynchronise, kNPItemTestDetailCells, kNPItemTestDetailCells, RefillWhen::Always},
};

bool IsPlotVariable(SInt16 t) { return t >= kNPItemSurvivalX && t <= kNPItemIntervalX; }
bool IsSavedSource(SInt16 t) { return t >= kNPItemSavedStratum && t <= kNPItemLastSaved; }

}  // namespace

bool NPSurvNeedsRefill(SInt16 t, UInt32 kind, const UInt8* argument) {
  return nbplugin::TableRefills(kNPSurvRefills, t, kind, argument);
}

/* Plot variables carry the cells' names, saved columns the split's and,
   for the limits, the confidence level. */
bool NPSurvNeedsNewName(SInt16 t, UInt32 kind, const UInt8* a, bool grouped) {
  const bool plot = IsPlotVariable(t), saved = IsSavedSource(t);
  // The headers and table bodies among the result variables keep the name they were made with;
  // only curve variables and the sources of saved columns are renamed.
  if (!plot && !saved) return false;
  switch (kind) {
    case kUpdateCosmetic:
      // A curve's name contains stratum and group levels, a saved column's name the result cell of
      // the split. Each therefore listens to different flags of the same change.
      return a != nullptr && (plot ? (a[kNPNamesGroup] || a[kNPNamesStratum]) : a[kNPNamesSplit]);
    case kUpdateNewVariables: return plot && a != nullptr && a[kNPUsageGrouping];
    case kUpdateNewParameters: return t >= kNPItemFirstSavedLimit && a != nullptr && a[kNPChangeConfidence];
    // The numbers of strata and groups may differ after a calculation, and with them the cell that
    // a curve number stands for, so grouped curves are named again.
    case kUpdateAfterCalculation: return plot && grouped;
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    // A build needs no new name: CurveVariables and BuildSaved name their variables as they make
    // them.
    default: return false;
  }
}

/* ---- Names ---- */

std::string NPSurvNamePlotVariable(SInt16 itemType, SInt32 number, const NPSurvSettings& s, VarUsage usage,
                                   SInt32 G, SInt32 S) {
  if (itemType < 15 || itemType > 31) return std::string();
  std::string name = NPItem(kPlotNames, SInt16(itemType - 14));
  // Items 15 to 26 belong to a cell and carry its levels in the name. From 27 on, which includes
  // the dot plots' names and times, the plain text is enough.
  if (itemType < 27 && NPGrouped(usage)) {
    SInt32 stratum = 0, group = 0;
    // The survival plot's numbering serves for the other curves too, since curves and their
    // variables are numbered by the same leaf cells.
    NPSurvItemLevels(6, number, s.plotGrouping, G, S, &stratum, &group);
    std::string levels;
    if (stratum > 0) levels = LevelName(usage, kRoleStratum, stratum);
    if (stratum > 0 && group > 0) levels += NPItem(kNPNotesList, kNPJoin);
    if (group > 0) levels += LevelName(usage, kRoleGroup, group);
    if (!levels.empty()) name += " " + Enclosed(levels);
  }
  return name;
}

namespace {

void RenamePlotVariable(const ADItem* item, const ADUpdateContext* u) {
  const NPSurvSettings* s = NPRepSettingsOf(u->rep);
  if (s == nullptr) return;
  Handle record = NPLentRecordOf(u);
  // Without a record one stratum and one group are assumed, so the name can still be formed after
  // a failed calculation.
  const SInt32 G = record == nullptr ? 1 : NPRecordOf(record)->G, S = record == nullptr ? 1 : NPRecordOf(record)->S;
  Str255 name;
  NPToPascal(NPSurvNamePlotVariable(item->type, item->number, *s, UsageOfRep(u->rep), G, S), name);
  // An empty name means the item has no plot name; the variable then keeps the one it has.
  if (name[0] > 0) OMSetNameString(item->object, name);
}

}  // namespace

// First renames the variable if the change calls for it, then refills it if the refill table says
// so. The two are decided separately, because a change of level names can alter a curve's name
// without touching its numbers. Where there is no result to show, the variable is emptied so that
// old numbers do not stay on view.
OMStatus NPSurvFillVariable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  const NPSurvSettings* settings = NPRepSettingsOf(u->rep);
  if (settings == nullptr) return kOMDone;
  const NPSurvSettings s = *settings;
  const SInt16 t = item->type;
  const UInt8* a = NPArgumentOf(u);
  const VarUsage usage = UsageOfRep(u->rep);
  if (NPSurvNeedsNewName(t, u->changeKind, a, NPGrouped(usage))) {
    // Up to item 31 the name is built from the curve's cell. Above that it is a saved column,
    // whose name number is the item less 50: item 78 takes name 28, the first of the limits.
    if (t <= 31) {
      RenamePlotVariable(item, u);
    } else {
      Str255 name;
      NPToPascal(NPSurvNameSavedVariable(u->displayData, item->object, SInt16(t - 50), s.confidence), name);
      OMSetNameString(item->object, name);
    }
  }
  if (!NPSurvNeedsRefill(t, u->changeKind, a)) return kOMDone;
  Handle record = NPLentRecordOf(u);
  const ObjectID v = item->object;
  std::vector<double> values;
  switch (t) {
    case 1: {
      if (record == nullptr) {
        ClearAGVariable(v);
        break;
      }
      const std::vector<SurvGroupCounts> rows = NPSurvSummaryRows(record);
      StoreSummaryColumns(v, rows);
      break;
    }
    case 2: FillHeaderWithIndStrings(v, kSummaryColumns, 1, 6, nullptr, kHeaderNoExtra); break;
    case 3: NPSurvFillCellNames(v, record, usage, true); break;
    case 4: {
      SInt32 perCell = 0;
      if (!NPSurvQuartileRows(record, values, &perCell)) ClearAGVariable(v);
      else StoreMatrix(v, values, 2);
      break;
    }
    case 5: FillHeaderWithIndStrings(v, kQuartileColumns, 1, 2, nullptr, kHeaderNoExtra); break;
    case 6: FillQuartileRows(v, record, usage, s.estimator == kLifeTable); break;
    case 7: {
      // The estimates have a varying number of columns, set by the mask, so the function that
      // fills the values also answers their number. Without a record -1 leads to the emptied
      // variable below.
      const SInt32 columns = record == nullptr ? -1 : NPSurvEstimateTable(record, s, item->number, values);
      if (columns <= 0 || values.empty()) ClearAGVariable(v);
      else StoreMatrix(v, values, columns);
      break;
    }
    case 8: NPSurvFillEstimateHeader(v, s, u->displayData, 0); break;
    case 9:
      if (!NPSurvTestRows(record, values)) ClearAGVariable(v);
      else StoreMatrix(v, values, 3);
      break;
    case 10: FillHeaderWithIndStrings(v, kTestColumns, 1, 3, nullptr, kHeaderNoExtra); break;
    case 11: NPSurvFillTestRowHeader(v, s, u->displayData, 0); break;
    case 12:
      if (!NPSurvDetailRows(record, item->number, values)) ClearAGVariable(v);
      else StoreMatrix(v, values, 3);
      break;
    case 13: FillHeaderWithIndStrings(v, kDetailColumns, 1, 3, nullptr, kHeaderNoExtra); break;
    case 14: NPSurvFillCellNames(v, record, usage, false); break;
    case 27:
    case 28:
      // Items 27 and 28 are the names of the failure and the censored points, 29 and 30 their
      // times. The last argument, true for the first of each pair, picks the failures.
      if (record == nullptr) ClearAGVariable(v);
      else FillDotNames(v, record, usage, s.plotGrouping, item->number, t == 27);
      break;
    case 29:
    case 30:
      if (record == nullptr) ClearAGVariable(v);
      else FillDotTimes(v, record, s.plotGrouping, item->number, t == 29);
      break;
    default:
      if (t >= 51 && t <= 83) {
        // Items 51 to 83 feed display types 15 to 47, so 36 is taken off: item 51 is type 15.
        // SavedType is asked with the display type, not with the item.
        const SInt16 type = SInt16(t - 36);
        if (record != nullptr && NPSurvSavedValues(record, s, type, GetSurvPrefZeroCensored(), values))
          StoreTyped(v, values, SavedType(type));
        else
          ClearAGVariable(v);
        /* The calculated column reads its values from this variable but
           keeps a row count of its own, which the data sheet shows. */
        const ObjectID column = ADGetItemID(u->displayData, kADCalculatedVariables, UInt16(type), 1, nullptr, 0);
        if (column != 0) Adjust2DAGVarDimensions(column, SInt32(values.size()), 0);
      } else if (t >= 15 && t <= 31) {
        if (NPSurvPlotValues(record, s, t, item->number, values)) StoreDoubles(v, values);
        else ClearAGVariable(v);
      }
      break;
  }
  return kOMDone;
}

/* ---- Titles, labels, bounds, formats and notes ---- */

namespace {

// Tells whether a type draws a graph of its own for each stratum. Grouping 2 asks for that
// outright; grouping 0 does so when groups are present too, since the groups then share one graph
// per stratum.
bool PerLevel(SInt16 type, const NPSurvSettings& s, VarUsage usage) {
  if (type < 6 || type > 14 || !UsesRole(usage, kRoleStratum)) return false;
  return s.plotGrouping == 2 || (s.plotGrouping == 0 && UsesRole(usage, kRoleGroup));
}

bool NPSurvNeedsTitle(SInt16 type, UInt32 kind, const UInt8* a, const NPSurvSettings& s) {
  switch (kind) {
    case kUpdateCosmetic:
    case kUpdateBuild:
    case kUpdateNewVariables:
    case kUpdateAfterCalculation:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewParameters:
      if (a == nullptr) return false;
      // These titles begin with the estimator's name, so a change of estimator renews them. The
      // test titles name the test, its rho and the trend, and follow those settings instead.
      if (type == kNPQuartiles || type == kNPEstimates || type == kNPSurvivalPlot || type == kNPCumHazardPlot ||
          type == kNPLogLogPlot)
        return a[kNPChangeEstimator];
      if (type == kNPGroupTests || type == kNPTestDetails)
        return a[kNPChangeTests] || a[kNPChangeRho] || a[kNPChangeTrend];
      return false;
    // The titles of the test tables show rho in the table's number format, so a new format alters
    // the title when the test with rho is selected.
    case kUpdateNumberFormat: return (type == kNPGroupTests || type == kNPTestDetails) && (s.tests & 0x10);
    default: return ADNeedToUpdateTitleCatenation(SInt32(kind));
  }
}

bool NPSurvNeedsAxisLabel(SInt16 type, UInt32 kind, const UInt8* a, bool y) {
  const bool dots = type == kNPCensoredTimesPlot || type == kNPFailureTimesPlot;
  switch (kind) {
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    // Most labels are fixed once the plot is built. The y label of the dot plots names what is
    // listed along the axis, strata, groups or both, so it changes with the variables in use and
    // with the grouping.
    case kUpdateNewVariables: return y && dots && a != nullptr && a[kNPUsageCounts];
    case kUpdateNewParameters: return y && dots && a != nullptr && a[kNPChangeGrouping];
    case kUpdateResynchronise: return y && dots;
    default: return false;
  }
}

bool NPSurvNeedsAxisBounds(SInt16 type, UInt32 kind, const UInt8* a) {
  if (type < kNPSurvivalPlot || type > kNPCensorMarks) return false;
  if (kind == kUpdateBuild) return true;
  if (kind != kUpdateAfterCalculation) return false;
  // Without parts flags the extent of the change is unknown and the bounds are set again. With
  // flags, the dot plots depend on the rows and the curves on the estimates.
  if (a == nullptr) return true;
  return type == kNPCensoredTimesPlot || type == kNPFailureTimesPlot ? a[kNPPartsRows] : a[kNPPartsEstimates];
}

bool NPSurvNeedsFormats(SInt16 type, UInt32 kind, const UInt8* a) {
  if (kind == kUpdateRefresh) return true;
  if (kind == kUpdateBuild) return type == kNPEstimates || type == kNPGroupTests;
  // A new mask moves the columns of the estimates table, and column formats are tied to positions,
  // so they have to be set again.
  return kind == kUpdateNewParameters && type == kNPEstimates && a != nullptr && a[kNPChangeMask];
}

// Puts the title together in a fixed order: what is shown, the time and censor variables, stratum,
// group, and last the split with its result cell. Parts for roles not in use are left out. The
// stratum and group parts differ for outputs that show one level and outputs that show several.
void SetNPSurvItemTitle(const ADItem* item, const ADUpdateContext* u, const NPSurvSettings& s, Handle record) {
  const SInt16 type = item->type;
  const VarUsage usage = UsageOfRep(u->rep);
  std::string title;
  if (type == 2 || type == 3 || type == 6 || type == 7 || type == 8) {
    title = NPItem(kNPItemDescriptions, s.estimator == kLifeTable ? kTitleLifeTable : kTitleProductLimit) +
            NPItem(kNPItemDescriptions, type);
  } else if (type == 5) {
    title = NPItem(kNPItemDescriptions, 5) + "\r" +
            NPSurvTestName(item->object, s, NPSurvSelectedTest(5, item->number, s.tests), false);
  } else if (type == 4) {
    title = NPSurvTestName(item->object, s, NPSurvSelectedTest(4, item->number, s.tests), true);
  } else {
    title = NPItem(kNPItemDescriptions, type);
  }
  title += " " + VarName(usage, kRoleTime) + NPItem(kTitleWords, 1) + VarName(usage, kRoleCensor);
  // Without a record G and S count as 1, so the title can be written before there is a result.
  const SInt32 G = record == nullptr ? 1 : NPRecordOf(record)->G, S = record == nullptr ? 1 : NPRecordOf(record)->S;
  SInt32 stratum = 0, group = 0;
  NPSurvItemLevels(type, item->number, s.plotGrouping, G, S, &stratum, &group);
  if (UsesRole(usage, kRoleStratum)) {
    // An output for one stratum names the variable and its level; one that covers several names
    // the variable alone. The estimates table is in the first group because each leaf cell has its
    // own table.
    if ((PerLevel(type, s, usage) || type == 3) && stratum > 0)
      title += NPItem(kTitleWords, 3) + VarName(usage, kRoleStratum) + NPItem(kSurvNotesList, kNoteJoin) +
               LevelName(usage, kRoleStratum, stratum);
    else
      title += NPItem(kTitleWords, 2) + VarName(usage, kRoleStratum);
  }
  if (UsesRole(usage, kRoleGroup)) {
    if (type == 3 && group > 0)
      title += NPItem(kNPItemDescriptions, kTitleFor) + VarName(usage, kRoleGroup) + NPItem(kSurvNotesList, kNoteJoin) +
               LevelName(usage, kRoleGroup, group);
    else if (type != 3)
      title += NPItem(kNPItemDescriptions, kTitleBy) + VarName(usage, kRoleGroup);
  }
  if (UsesRole(usage, kRoleSplitBy)) {
    Str255 names;
    names[0] = 0;
    GetVarNameListForUsage(kRoleSplitBy, usage, names);
    title += NPItem(kUsageTexts, 7) + P(names) + NPItem(kUsageTexts, 6);
    const std::string cell = ResultCellName(u->displayData);
    if (!cell.empty()) title += cell;
  }
  // The combined title is rebuilt only when the new text was stored, since it is made from the
  // object's title.
  if (SetText(item->object, kTitleKey, title) == kOMDone) ADBuildTitleCatenation(usage, item->object);
}

}  // namespace

namespace {

void SetNPSurvAxisLabel(const ADItem* item, const ADUpdateContext* u, const NPSurvSettings& s, bool y) {
  const SInt16 type = item->type;
  const VarUsage usage = UsageOfRep(u->rep);
  // Indexed by type - 6 for the five curve types 6 to 10: a list and a string in it. Type 9, the
  // hazard plot, takes row 3, the first string of the life table labels.
  static const SInt16 yLabels[5][2] = {{kAxisLabels, 1}, {kAxisLabels, 2}, {kAxisLabels, 3},
                                       {kLifeTableLabels, 1}, {kLifeTableLabels, 2}};
  SInt16 list = kAxisLabels, number = 4;
  if (y && type <= 10) {
    list = yLabels[type - 6][0], number = yLabels[type - 6][1];
  } else if (y) {
    const bool group = UsesRole(usage, kRoleGroup);
    // True when the strata are listed along the y axis of one dot plot, rather than having a graph
    // each. That is so for grouping 1, and for grouping 0 without groups.
    const bool listed = UsesRole(usage, kRoleStratum) && (s.plotGrouping == 1 || (s.plotGrouping == 0 && !group));
    if (group && listed) list = kLifeTableLabels, number = 5;
    else if (group) list = kSavedNames, number = 2;
    else if (listed) list = kSavedNames, number = 1;
    else list = kNPNotesList, number = kNPAll;
  } else if (type == 8) {
    number = 5;
  } else if (type == 11 || type == 12) {
    list = kLifeTableLabels, number = SInt16(type == 11 ? 3 : 4);
  }
  SetText(item->object, y ? kYLabelKey : kXLabelKey, NPItem(list, number));
}

void SetNPSurvAxisBounds(const ADItem* item, const ADUpdateContext* u, const NPSurvSettings& s, Handle record) {
  const SInt16 type = item->type;
  const UInt32 kind = u->changeKind;
  const ObjectID plot = item->object;
  const bool lifeTable = s.estimator == kLifeTable;
  // The locks are set once, when the plot is built, so that the bounds written here stay in force;
  // later updates change the numbers and leave the locks alone.
  if (kind == kUpdateBuild) SetLocked(plot, kXLockedKey);
  double x[2] = {0, 1};
  if (record != nullptr) {
    const NPSurvResultRecord r = *NPRecordOf(record);
    // The life table ends with its last interval: 10 intervals of width 5 reach to 50. The product
    // limit ends at the largest time observed.
    const double top = lifeTable ? r.N * r.width : r.largestTime;
    if (type == 8) {
      // A logarithmic axis cannot begin at 0, since log 0 has no finite value. It begins at the
      // end of the first interval or at the smallest time.
      x[0] = std::log(lifeTable ? r.width : r.smallestTime), x[1] = std::log(top);
    } else {
      x[0] = 0, x[1] = top;
    }
    NiceAxisBounds(type == 8, x);
  }
  // Results without a usable extreme give infinities or NaN here. Such bounds are not written, so
  // the axis keeps the ones it had.
  if (std::isfinite(x[0]) && std::isfinite(x[1])) {
    // Apart from type 8 the axis begins at 0, so its lower bound is needed once, at the build. For
    // type 8 it depends on the data and is written each time.
    if (kind == kUpdateBuild || type == 8) SetDouble(plot, kXLowerKey, x[0]);
    SetDouble(plot, kXUpperKey, x[1]);
  }
  // The dot plots list names along y and have no numeric bounds. Survival lies between 0 and 1
  // whatever the data, so its plot gets y bounds at the build and keeps them.
  if (type == 11 || type == 12 || (type == 6 && kind != kUpdateBuild)) {
    /* no y bounds */
  } else {
    if (kind == kUpdateBuild) SetLocked(plot, kYLockedKey);
    double y[2] = {0, 1};
    if (record != nullptr && type != 6) {
      const NPSurvResultRecord r = *NPRecordOf(record);
      switch (type) {
        // The cumulative hazard is -log S and grows as survival falls, so the smallest survival
        // sets the top: 0.1 gives about 2.30.
        case 7: y[1] = -std::log(r.smallestSurvival); break;
        case 8:
          // log(-log S) also grows as S falls. The survival nearest to 1 gives the lower end, and
          // 1 itself is left out because it would lead to log 0. With 0.9 and 0.1 the axis runs
          // from about -2.25 to 0.83 before rounding.
          y[0] = std::log(-std::log(r.largestSurvivalBelowOne));
          y[1] = std::log(-std::log(r.smallestSurvival));
          break;
        case 9: y[1] = r.largestHazard; break;
        case 10: y[1] = r.largestDensity; break;
        default: break;
      }
      NiceAxisBounds(type == 8, y);
    }
    if (std::isfinite(y[0]) && std::isfinite(y[1])) {
      if (kind == kUpdateBuild || type == 8) SetDouble(plot, kYLowerKey, y[0]);
      SetDouble(plot, kYUpperKey, y[1]);
    }
  }
  // The curve's style is not set here but in a queued task, which the display receives later and
  // hands to NPSurvPlotTask.
  if (kind == kUpdateBuild && type == 6 && u->displayData != nullptr && *u->displayData != nullptr)
    AppendTypedTaskToQueue(reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->display, plot,
                           kPlotTaskType);
}

const UInt8 kCountFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};
const UInt8 kNPProbabilityFormat[8] = {4, 0, 0, 0, 4, 0, 2, 0};
const UInt8 kStatusFormat[8] = {5, 0, 0, 0, 0, 0, 2, 0};

void SetNPSurvTableFormats(const ADItem* item, const ADUpdateContext* u, const NPSurvSettings& s) {
  const ObjectID table = item->object;
  if (item->type == 4) {
    SetSpreadSheetCellFormatting(table, kCountFormat, kADAnyValue, 2);
    SetSpreadSheetCellFormatting(table, kNPProbabilityFormat, kADAnyValue, 3);
    return;
  }
  if (item->type != 3) return;
  // The two marker strings belong to the table and are written when it is built or refreshed. A
  // change of the mask gets the other branch: formats left at old positions would otherwise apply
  // to columns that have moved.
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateRefresh) {
    SetText(table, kMarkerKey, NPItem(kNPNotesList, kNPMarker1), 1);
    SetText(table, kMarkerKey, NPItem(kNPNotesList, kNPMarker2), 2);
  } else {
    ClearSpreadSheetCellFormatting(table);
  }
  const bool lifeTable = s.estimator == kLifeTable;
  const int last = lifeTable ? 22 : 10;
  // Counts the columns as they stand in the table, not the bits of the mask. With bits 1, 3 and 10
  // of the product limit, bit 3 is column 2 and bit 10 fills columns 3 and 4. This order must stay
  // that of NPSurvFillEstimateHeader, or formats and headers no longer match.
  SInt16 column = 0;
  for (int k = 1; k <= last; ++k) {
    if (!(s.common.savedMask & (1u << k))) continue;
    const bool pair = lifeTable ? k >= 20 : k == 10;
    ++column;
    const bool counts = lifeTable ? (k >= 4 && k <= 6) : (k == 1 || (k >= 7 && k <= 9));
    if (counts) SetSpreadSheetCellFormatting(table, kCountFormat, kADAnyValue, column);
    if (!lifeTable && k == 3) SetSpreadSheetCellFormatting(table, kStatusFormat, kADAnyValue, column);
    // A pair of limits has one bit but two columns, so the position moves on once more.
    if (pair) ++column;
  }
}

}  // namespace

// Finds the note an item needs, or 0 when it needs none. The switch looks at what the type itself
// requires; the check after it looks at the stratum of a graph that shows one level. The warning
// is separate and may go with a status that still leaves a result on view.
AnalysisStatus NPSurvItemStatus(Handle record, const NPSurvSettings& s, SInt16 type, SInt32 number, bool* warning) {
  *warning = false;
  if (record == nullptr) return kNoResultNote;
  const NPSurvResultRecord r = *NPRecordOf(record);
  const bool productLimit = s.estimator != kLifeTable;
  AnalysisStatus status = 0;
  switch (type) {
    case 1:
      if (r.header.missingGroup) status = 559;
      break;
    case 2:
      if (r.quantiles == nullptr) {
        status = kAnalysisNoMemory;
      } else if (productLimit &&
                 GetHandleSize(r.quantiles) == Size(r.leafCells) * Size(sizeof(PLQuantileRecord))) {
        bool any = false;
        for (SInt32 k = 0; k < r.leafCells; ++k)
          any = any || reinterpret_cast<const PLQuantileRecord*>(*r.quantiles)[k].lastCensored != 0;
        if (any) status = r.leafCells == 1 ? 554 : 555;
      }
      break;
    case 3:
      if (productLimit && r.leafCells > 1) {
        SInt32 cell = 0, first = 0;
        if (!NPSurvCellOfItem(record, number, &cell, &first) || CellsOf(record)[cell].usable == 0) status = 404;
      }
      break;
    case 4:
    case 5:
      // The order matters when several conditions hold: too few groups is reported before a group
      // without failures, and missing results count as lack of memory only when neither explains
      // them.
      if (r.S < 2) status = kTooFewGroups;
      else if (r.header.groupWithoutFailure) status = kCellWithoutFailure;
      else if (type == 4 && r.tests == nullptr) status = kAnalysisNoMemory;
      else if (type == 5 && r.pairs == nullptr) status = kAnalysisNoMemory;
      break;
    case 9:
      // Hazard and density are estimated by the life table only, so under the product limit these
      // two plots carry a note instead of a curve.
      if (productLimit) status = 556;
      break;
    case 10:
      if (productLimit) status = 557;
      break;
    default: break;
  }
  if (status == 0 && type >= 6 && type <= 14 && productLimit && r.G >= 2 &&
      (s.plotGrouping == 2 || (s.plotGrouping == 0 && r.S > 1))) {
    /* A graph of one stratum level: its stratum's margin cell. */
    const SInt32 cell = r.S == 1 ? number : (r.S + 1) * ((number - 1) / r.S + 1);
    if (cell >= 0 && cell < r.cellCount) {
      if (CellsOf(record)[cell].usable == 0) status = 404;
      else if (CellsOf(record)[cell].failures == 0) status = kNoFailure;
    }
  }
  // The warning about undecided censor values is given only with the statuses that leave numbers
  // on view: none, 559, 554 and 555. With other notes there is no result it could refer to.
  if (status == 0 || status == 559 || status == 554 || status == 555) *warning = r.header.censorUndecided != 0;
  return status;
}

namespace {

void NPAddNote(const ADUpdateContext* u, ObjectID object, AnalysisStatus status) {
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->analysis, status, text);
  // A status without a text adds no note.
  if (text[0] > 0) AddNoteToDisplayObject(object, text, 1);
}

void NPWriteNotes(const ADItem* item, const ADUpdateContext* u, const NPSurvSettings& s, Handle record) {
  // Notes from an earlier update are cleared first, because the ones below are added and do not
  // replace what is there.
  RemoveVolatilesFromDisplayObject(item->object);
  AnalysisStatus status = AnalysisStatus(u->resultStatus);
  bool warning = false;
  // A failed calculation is noted with its own status. Only when it succeeded and a record exists
  // is the item itself examined.
  if (status == 0 && record == nullptr) status = kNoResultNote;
  else if (status == 0) status = NPSurvItemStatus(record, s, item->type, item->number, &warning);
  if (warning) NPAddNote(u, item->object, kCensorSomeUndecided);
  if (status != 0) NPAddNote(u, item->object, status);
}

}  // namespace

OMStatus NPSurvUpdateViewItem(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 type = item->type;
  // The mark layers, types 13 and 14, stop here: they lie in the survival plot's graph and have no
  // title, axes or notes of their own.
  if (u->rep == nullptr || type < 1 || type > 12 || u->displayData == nullptr || *u->displayData == nullptr)
    return kOMDone;
  const NPSurvSettings* settings = NPRepSettingsOf(u->rep);
  if (settings == nullptr) return kOMDone;
  const NPSurvSettings s = *settings;
  const UInt8* a = NPArgumentOf(u);
  const UInt32 kind = u->changeKind;
  Handle record = NPLentRecordOf(u);
  const VarUsage usage = UsageOfRep(u->rep);
  // Curves that share a graph share its title and labels, so one of them is enough, the one with
  // number 1. With a graph per stratum each curve passes, since the first curve of a later graph
  // has a higher number.
  if (type <= 5 || PerLevel(type, s, usage) || item->number == 1) {
    if (NPSurvNeedsTitle(type, kind, a, s)) SetNPSurvItemTitle(item, u, s, record);
    if (type >= 6) {
      if (NPSurvNeedsAxisLabel(type, kind, a, true)) SetNPSurvAxisLabel(item, u, s, true);
      if (NPSurvNeedsAxisLabel(type, kind, a, false)) SetNPSurvAxisLabel(item, u, s, false);
    }
  }
  if (NPSurvNeedsAxisBounds(type, kind, a)) SetNPSurvAxisBounds(item, u, s, record);
  if (NPSurvNeedsFormats(type, kind, a)) SetNPSurvTableFormats(item, u, s);
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) NPWriteNotes(item, u, s, record);
  /* A number format change renews the headers that show numbers. */
  if (kind == kUpdateNumberFormat && (type == 3 || type == 4)) {
    const SInt16 header = type == 3 ? 8 : 11;
    const ObjectID v = ADGetItemID(u->displayData, kADResultVariables, UInt16(header), 1, nullptr, 0);
    // The changed table is handed on, so the header takes its format and not that of the first
    // table of the type.
    if (v != 0 && type == 3) NPSurvFillEstimateHeader(v, s, u->displayData, item->object);
    if (v != 0 && type == 4) NPSurvFillTestRowHeader(v, s, u->displayData, item->object);
  }
  return kOMDone;
}

/* ---- The survival plot's task: a line without symbols, and a legend
   that shows it so ---- */

namespace {

void NPSurvPlotTask(ObjectID plot) {
  // The task runs some time after it was queued, and the plot may have been disposed of since, so
  // its presence is checked first.
  if (plot == 0 || !OMObjectIsReallyHere(plot)) return;
  ItemStyleAttributes style{};
  style.present = 0xC000;
  style.plotSymbol = 0;
  style.plotSymbolSize = 0;
  StyleSurvivalCurve(plot, style);
}

/* ---- Building outputs (1928) ---- */

struct NPBuild : SurvivalBuild {
  NPSurvSettings settings{};
  SInt32 G = 1, S = 1;
  bool wantFailureMarks = false, wantCensorMarks = false;
  ObjectID made15 = 0, made16 = 0;
};

ADUpdateContext BuildContextOf(const NPBuild& b) {
  return ADUpdateContext{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
}

/* Fills the variables of the request's usage that are new (entry 2 only
   when the caller made it now) and brings the new output up to date. */
void FillNew(NPBuild& b, ObjectID made, SInt16 type, SInt16 number, bool fillSecond) {
  FillNewOutput(b, made, type, number, fillSecond, NPSurvFillVariable, NPSurvUpdateViewItem);
}

SInt32 TableCount(const NPBuild& b, SInt16 type) {
  if (type == 3) return b.G * b.S;
  // One detail table for each selected test: tests 0x0B has bits 0, 1 and 3 set and gives three
  // tables.
  if (type == 5) return __builtin_popcount(b.settings.tests & 0x1Fu);
  return 1;
}

bool NPTableVariables(NPBuild& b, SInt16 type, SInt16 number) {
  TableVarsRequest q{};
  q.bodyType = NPSurvItemTypeFor(type, kRoleBody, b.grouped);
  q.bodyNumber = number;
  const SInt16 rows = NPSurvItemTypeFor(type, kRoleRows, b.grouped);
  const SInt16 columns = NPSurvItemTypeFor(type, kRoleColumns, b.grouped);
  q.rowHeaderType = rows;
  // Headers have number 1 whatever the table's number, so the tables of a type find and share one
  // header variable. A type without a row or column header passes 0 for both values.
  q.rowHeaderNumber = rows != 0 ? 1 : 0;
  q.columnHeaderType = columns;
  q.columnHeaderNumber = columns != 0 ? 1 : 0;
  NPToPascal(NPItem(kNPBodyNames, type), q.name);
  q.rowMajor = 1;
  Handle types = nullptr;
  if (type == 1) {
    // The types follow the order of the six summary columns: the fourth is floating, the others
    // are counts.
    static const SInt16 fieldTypes[6] = {SInt16(kLongType), SInt16(kLongType), SInt16(kLongType),
                                         SInt16(kExtendedType), SInt16(kLongType), SInt16(kLongType)};
    types = NiceNewHandleClear(sizeof fieldTypes);
    if (types == nullptr) return false;
    std::memcpy(*types, fieldTypes, sizeof fieldTypes);
    q.count = 6;
    q.types = types;
    /* Always a column per count and a row per cell: the variables may be
       assigned after the table is made, and a record variable would then
       have no room for the cells. */
    q.bodyKind = kTableBodyMulti;
    q.rows = 1;
    q.columns = 6;
    q.orientation = 0;
  } else {
    q.bodyKind = kTableBodyTwoD;
    q.dataType = kExtendedType;
    q.dataVariable = 0;
    q.rows = 0;
    q.columns = 0;
    // Zero rows means the number is not fixed at this point. It is known for an ungrouped quartile
    // table, with 3 rows for the life table and 4 for the product limit, and for the tests table,
    // with one row per selected test.
    if (type == 2) q.rows = b.grouped ? 0 : SInt16(b.settings.estimator == kLifeTable ? 3 : 4), q.columns = 2;
    // An empty mask would give no columns; the table is then set up with one, which stays without
    // data.
    if (type == 3) q.columns = std::max<SInt16>(NPSurvEstimateColumnCount(b.settings), 1);
    if (type == 4) q.rows = SInt16(__builtin_popcount(b.settings.tests & 0x1Fu)), q.columns = 3;
    if (type == 5) q.columns = 3;
  }
  const SInt16 status = SetUpTableVars(&q, b.display, b.usage, nullptr, b.displayData);
  // The types handle belongs to this function and is freed before a failure is reported, because
  // EndBuild leaves the build and nothing after it would run.
  if (types != nullptr) DisposeHandle(types);
  if (status != kOMDone) EndBuild(b, status);
  return true;
}

void NPBuildTables(NPBuild& b, SInt16 type) {
  BuildTableOutputs(
      b, type, TableCount(b, type), kNPTableKind, [&](SInt16 number) { NPTableVariables(b, type, number); },
      NPSurvFillVariable, NPSurvUpdateViewItem);
}

/* The x and y variables of a curve or mark layer: found in list 1 or made
   now (and named). Answers whether the x variable was made now. */
bool CurveVariables(NPBuild& b, SInt16 type, SInt16 number) {
  ADItem made[2];
  SInt32 madeCount = 0;
  bool xMade = false;
  ObjectID ids[2] = {0, 0};
  const SInt16 roles[2] = {kRolePlotY, kRolePlotX};
  for (int i = 0; i < 2; ++i) {
    const SInt16 itemType = NPSurvItemTypeFor(type, roles[i], b.grouped);
    // The variable is looked for before it is made. That is how the density curve comes to use the
    // x variable already made for the hazard curve of the same cell.
    ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), UInt16(number), nullptr, 0);
    if (v == 0) {
      Str255 name;
      NPToPascal(NPSurvNamePlotVariable(itemType, number, b.settings, UsageOfRep(b.rep), b.G, b.S), name);
      // Items 27 and 28 hold the names of the dot plots' points and so are text; the other plot
      // variables are numbers.
      v = CreateResultVariable(itemType == 27 || itemType == 28 ? kTextType : kExtendedType, b.display, name, 1);
      if (v == 0) {
        // What was made in this call is not yet in the display's list, so nothing else would
        // dispose of it when the second variable fails.
        for (SInt32 j = 0; j < madeCount; ++j) OMDisposeObject(&made[j].object);
        EndBuild(b, kAnalysisNotAnswered);
      }
      made[madeCount++] = ADItem{v, itemType, number, 0};
      if (i == 1) xMade = true;
    }
    ids[i] = v;
  }
  if (madeCount > 0) ADInsertItems(b.displayData, kADResultVariables, madeCount, made);
  UsePlotVariables(b, ids, roles);
  return xMade;
}

/* One layer of a curve: made when list 3 does not hold it yet. */
void BuildLayer(NPBuild& b, SInt16 type, SInt16 number, ObjectID* existing, bool markLayer) {
  const ObjectID there = ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(number), nullptr, 0);
  if (there != 0) {
    // A layer that already exists is not built again, but it still shows the graph that the
    // remaining layers have to join.
    if (*existing == 0) *existing = there;
    return;
  }
  AnnounceBuild(b);
  const bool xMade = CurveVariables(b, type, number);
  b.request.itemType = type;
  b.request.itemNumber = number;
  // Mark layers and dot plots consist of single points, the other curves of lines.
  b.request.innardClass = markLayer || type == 11 || type == 12 ? kTBiPointPlotClass : kTBiLinePlotClass;
  // With 0 a new graph is made; otherwise the layer joins the graph of the given one. The first
  // layer made or found sets this value for those that follow.
  b.request.existingInnard = *existing;
  b.request.displayOption = kGraphKind;
  const ObjectID made = CreateViewDisplay(&b.request);
  if (made == 0) EndBuild(b, kAnalysisNotAnswered);
  if (*existing == 0) *existing = made;
  UpdateDisplayRequests(b.rep, type, 1, 1);
  // The new output is filled after it exists, since titles, bounds and formats are set on the
  // object itself. xMade keeps a shared x variable from being filled a second time.
  FillNew(b, made, type, number, xMade);
  const SInt16 legend = markLayer ? 3 : 4;
  const OMStatus status = ParameterAddValue(made, kLegendKey, number, sizeof legend, &legend);
  b.added = true;
  if (status != kOMDone) EndBuild(b, status);
}

void BuildGraphs(NPBuild& b, SInt16 type) {
  SInt32 graphs = 1, perGraph = 1;
  // A dot plot has one layer per graph; the curve types have as many as the layout puts into each.
  if (type == 11 || type == 12) graphs = NPSurvDotGraphCount(b.settings.plotGrouping, b.G, b.S);
  else NPSurvCurveLayout(b.settings.plotGrouping, b.G, b.S, &graphs, &perGraph);
  SInt16 number = 0;
  for (SInt32 g = 0; g < graphs; ++g) {
    // Starting again from 0 opens a new graph, while the curve number runs on: two graphs of three
    // curves hold curves 1 to 3 and 4 to 6.
    ObjectID existing = 0;
    for (SInt32 c = 0; c < perGraph; ++c) {
      ++number;
      BuildLayer(b, type, number, &existing, false);
      if (type != 6) continue;
      // The marks are built right after their curve and take its number, so curve and marks of a
      // cell end up in the same graph and can be matched later.
      if (b.settings.common.failureMarks) BuildLayer(b, 13, number, &existing, true);
      if (b.settings.common.censorMarks) BuildLayer(b, 14, number, &existing, true);
    }
  }
}

/* Mark layers asked for without a survival plot ride on the survival
   curves that exist. */
void AddMarksToCurves(NPBuild& b) {
  const UInt32 curves = ADCountItems(b.displayData, kADViewDisplays, 6);
  UInt32 found = 0;
  // Curve numbers may have gaps once curves were removed, so the numbers are tried in turn until
  // as many were found as the list holds. The upper limit keeps k within a signed 16-bit number.
  for (SInt16 k = 1; found < curves && k < 0x7FFF; ++k) {
    ObjectID existing = ADGetItemID(b.displayData, kADViewDisplays, 6, UInt16(k), nullptr, 0);
    if (existing == 0) continue;
    ++found;
    if (b.wantFailureMarks) BuildLayer(b, 13, k, &existing, true);
    if (b.wantCensorMarks) BuildLayer(b, 14, k, &existing, true);
  }
}

/* A saved variable: its result variable (list 1) and the calculated
   column made from it in the settings' data set (list 2). */
void BuildSaved(NPBuild& b, SInt16 t) {
  // The calculated column decides whether the output exists. If it is gone but its result variable
  // is still in list 1, that variable is used again below.
  if (ADGetItemID(b.displayData, kADCalculatedVariables, UInt16(t), 1, nullptr, 0) != 0) return;
  AnnounceBuild(b);
  b.added = true;
  const UInt32 type = SavedType(t);
  Str255 name;
  NPToPascal(NPSurvNameSavedVariable(b.displayData, 0, SInt16(t - 14), b.settings.confidence), name);
  const SInt16 itemType = NPSurvItemTypeFor(t, kRoleSaved, b.grouped);
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), 1, nullptr, 0);
  if (v == 0) {
    v = CreateResultVariable(type, b.display, name, 1);
    if (v == 0) EndBuild(b, kAnalysisNotAnswered);
    if (type == kShortType) MakeVariableNominal(v);
    const ADItem item{v, itemType, 1, 0};
    if (ADInsertItems(b.displayData, kADResultVariables, 1, &item) != kOMDone) {
      OMDisposeObject(&v);
      EndBuild(b, kAnalysisNotAnswered);
    }
  }
  // The request needs a usage with the source variable alone, so the one from an earlier output is
  // freed and replaced. Both b.usage and the request must be set to the new one, or the request
  // would keep a freed handle.
  DisposeVarUsage(&b.usage);
  b.usage = NewVarUsage(1);
  if (b.usage == nullptr) EndBuild(b, memFullErr);
  const VarUsageEntry e{v, kRoleSaved, kMappedAppearance, 0};
  SetUsageEntry(b.usage, 1, &e);
  b.request.usage = b.usage;
  b.request.itemType = t;
  b.request.itemNumber = 1;
  b.request.innardClass = kTCalcVariableClass;
  b.request.existingInnard = 0;
  b.request.displayOption = kGraphKind;
  const ObjectID calc = CreateCalcVar(type, v, name, b.settings.dataSet, &b.request);
  if (calc == 0) EndBuild(b, kAnalysisNotAnswered);
  if (type == kShortType) MakeVariableNominal(calc);
  UpdateDisplayRequests(b.rep, t, 1, 0);
  if (t == 15) b.made15 = calc;
  if (t == 16) b.made16 = calc;
  const ADUpdateContext u = BuildContextOf(b);
  const ADItem item{v, itemType, 1, 0};
  // The fill comes last because NPSurvFillVariable also sets the row count of the calculated
  // column, which has to be in list 2 by then.
  NPSurvFillVariable(&item, &u);
}

/* The stratum and group codes lead the data set, stratum first. */
void PlaceGroupCodes(NPBuild& b) {
  const ObjectID dataSet = b.settings.dataSet;
  // Columns are moved only in the run that made them, so an order the user chose later is not
  // undone by another build.
  if (dataSet == 0 || (b.made15 == 0 && b.made16 == 0) || ReturnDataSetPtr(dataSet) == nullptr) return;
  auto moveTo = [dataSet](ObjectID v, SInt32 column) {
    // Columns count from 1; an index of 0 or less means the variable is not in the data set.
    const SInt32 at = GetColumnIndexFromId(dataSet, v);
    if (at <= 0 || at == column) return;
    if (YankVariablesFromDataSet(dataSet, at, at, 1) != kOMDone) return;
    // The position given is that of the column to insert after, so 0 puts the variable in front.
    // Nothing is inserted when taking it out failed.
    InsertVariableIntoDataSet(dataSet, v, column - 1);
  };
  const ObjectID stratum =
      b.made15 != 0 ? b.made15 : ADGetItemID(b.displayData, kADCalculatedVariables, 15, 1, nullptr, 0);
  if (b.made15 != 0) moveTo(b.made15, 1);
  // The stratum is moved first, so that the group lands behind it in column 2. A stratum column
  // from an earlier build counts as well; without one the group goes to column 1.
  if (b.made16 != 0) moveTo(b.made16, stratum != 0 ? 2 : 1);
}

// Builds the requested types in one run inside a fail context, so a helper can end the whole build
// from any depth by EndBuild with a status. The success path ends the same way, which gives the
// run a single place where it is closed.
OMStatus NPRunBuild(NPBuild& b, const std::vector<SInt16>& types, ObjectID view) {
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    if (types.empty()) EndBuild(b, kAnalysisNotAnswered);
    const NPSurvSettings* s = NPRepSettingsOf(b.rep);
    if (s == nullptr || b.displayData == nullptr || *b.displayData == nullptr) EndBuild(b, kAnalysisNotAnswered);
    b.settings = *s;
    PrepareBuild(b, view);
    b.grouped = NPGrouped(UsageOfRep(b.rep));
    b.record = NPLentRecordOf(b.rep, b.status);
    if (b.record != nullptr) {
      // At least one stratum and one group are counted, so the loops that build tables and curves
      // have something to make.
      b.G = std::max<SInt32>(NPRecordOf(b.record)->G, 1);
      b.S = std::max<SInt32>(NPRecordOf(b.record)->S, 1);
    }
    bool survivalPlot = false, failureMarks = false, censorMarks = false;
    for (const SInt16 t : types) {
      if (StopComputation()) EndBuild(b, kOMCancelled);
      if (t >= kNPSavedStratum && t <= kNPDisplayTypes) {
        BuildSaved(b, t);
      } else if (t >= kNPSummary && t <= kNPTestDetails) {
        NPBuildTables(b, t);
      } else if (t == kNPFailureMarks) {
        failureMarks = true;
      } else if (t == kNPCensorMarks) {
        censorMarks = true;
      } else if (t >= kNPSurvivalPlot && t <= kNPFailureTimesPlot) {
        BuildGraphs(b, t);
        if (t == kNPSurvivalPlot) survivalPlot = true;
      }
    }
    if ((failureMarks || censorMarks) && !survivalPlot) {
      b.wantFailureMarks = failureMarks;
      b.wantCensorMarks = censorMarks;
      AddMarksToCurves(b);
    }
    PlaceGroupCodes(b);
    EndBuild(b, kOMDone);
  });
}

OMStatus NPSurvDisplayBuild(OMMessage* msg) {
  NPBuild b;
  return AnswerDisplayBuild(msg, [](Handle rep) { return ValidRep(rep) != 0; }, b,
                            [&](const std::vector<SInt16>& types, ObjectID view) { return NPRunBuild(b, types, view); });
}

/* ---- Mapping an output to its variables (1939, 1940) ---- */

OMStatus NPSurvMapVarSpecs(OMMessage* msg) {
  VarSpecMapMessage& m = OMArgs<VarSpecMapMessage>(msg);
  // The answer is cleared first, so the early exits leave the caller with none rather than with an
  // old handle.
  m.answer = nullptr;
  const SInt16 type = m.item.type;
  if (type < 1 || type > kNPDisplayTypes) return kAnalysisNotAnswered;
  Handle data = msg->data;
  if (data == nullptr || *data == nullptr) return kAnalysisNotAnswered;
  const bool grouped = NPGrouped(UsageOfDisplayAnalysis(data));
  // The roles used when the request names none. Curves have y and x, saved columns a single
  // source, and the estimates table has no row header, unlike the other tables.
  std::vector<SInt16> fallback;
  if (type >= kNPSurvivalPlot && type <= kNPCensorMarks) fallback = {kRolePlotY, kRolePlotX};
  else if (type == kNPEstimates) fallback = {kRoleBody, kRoleColumns};
  else if (type <= kNPTestDetails) fallback = {kRoleBody, kRoleColumns, kRoleRows};
  else fallback = {kRoleSaved};
  return AnswerVarSpecMap(msg, RequestedRoles(m, fallback), [&](SInt16 role, SInt16* itemType, SInt16* number) {
    // Header variables are shared and have number 1; bodies, curves and saved columns keep the
    // number of their item.
    const bool header = type <= kNPTestDetails && role != kRoleBody;
    *number = header ? SInt16(1) : m.item.number;
    *itemType = NPSurvItemTypeFor(type, role, grouped);
  });
}

/* ---- NPItem description (1756) ---- */

OMStatus NPSurvDescribeItem(OMMessage* msg) {
  ItemDescriptionMessage& m = OMArgs<ItemDescriptionMessage>(msg);
  // The framework's description is set first and stays in force where the code below leaves early
  // or finds nothing to add.
  GetADItemDescription(msg->data, kNPSurvCode, 0, 1, &m);
  if (msg->data == nullptr || *msg->data == nullptr || m.store == nullptr) return kOMDone;
  const SInt16 type = m.item.type;
  if (type < 1 || type > 14) return kOMDone;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*msg->data)->analysis;
  Handle parameters = nullptr;
  VarUsage usage = nullptr;
  SubsetInfoHandle subsets = nullptr;
  GetAnalysisInfo(analysis, &parameters, &usage, &subsets);
  // The mark layers have no text of their own in this list, so their description consists of the
  // stratum alone, if there is one to name.
  std::string description = type <= 12 ? NPItem(kNPBodyNames, type) : std::string();
  std::string suffix;
  NPSurvSettings s{};
  const bool haveSettings = parameters != nullptr && *parameters != nullptr &&
                            GetHandleSize(parameters) >= Size(sizeof(NPSurvSettings));
  if (haveSettings) s = *NPSettingsOf(parameters);
  if (type == 5 && haveSettings) {
    const SInt16 j = NPSurvSelectedTest(5, m.item.number, s.tests);
    if (j > 0) suffix = NPItem(kNPItemDescriptions, SInt16(kTestFirst - 1 + j));
  }
  const bool stratum = UsesRole(usage, kRoleStratum), group = UsesRole(usage, kRoleGroup);
  // Only levels that tell items apart are named: strata and groups for the estimates tables, the
  // stratum for plots drawn one graph per stratum. In a graph that shows several strata the level
  // would mislead.
  const bool useStratum = stratum && (type == 3 || (type >= 6 && type <= 14 &&
                                                    (s.plotGrouping == 2 || (s.plotGrouping == 0 && group))));
  const bool useGroup = group && type == 3;
  if (useStratum || useGroup) {
    const ObjectID sv = stratum ? FindNthUsageID(kRoleStratum, 1, usage) : 0;
    const ObjectID gv = group ? FindNthUsageID(kRoleGroup, 1, usage) : 0;
    // The level counts come from the variables, since a description may be asked for when no
    // result is lent. An absent variable counts as one level, as it does in the record.
    const SInt32 G = sv != 0 ? std::max<SInt16>(GetVariableNumLevels(sv, 1), 1) : 1;
    const SInt32 S = gv != 0 ? std::max<SInt16>(GetVariableNumLevels(gv, 1), 1) : 1;
    SInt32 sl = 0, gl = 0;
    NPSurvItemLevels(type, m.item.number, s.plotGrouping, G, S, &sl, &gl);
    if (useStratum && sl > 0) {
      if (!suffix.empty()) suffix += NPItem(kSurvNotesList, kNoteSeparator);
      suffix += LevelName(usage, kRoleStratum, sl);
    }
    if (useGroup && gl > 0) {
      if (!suffix.empty()) suffix += NPItem(kSurvNotesList, kNoteSeparator);
      suffix += LevelName(usage, kRoleGroup, gl);
    }
  }
  if (!suffix.empty()) description += " " + Enclosed(suffix);
  if (!description.empty()) {
    Str255 p;
    NPToPascal(description, p);
    m.description = SSNewPString(m.store, p);
  }
  return kOMDone;
}

/* ---- Axis defaults (1944) ---- */

OMStatus NPSurvAxisDefault(OMMessage* msg) {
  DisplayGraphQueryMessage& m = OMArgs<DisplayGraphQueryMessage>(msg);
  const SInt16 type = m.itemType;
  // Tables and saved columns have no axes, and a graph has two dimensions, 0 for x and 1 for y;
  // other questions are left unanswered.
  if (type < 6 || type > 14 || m.dimension > 1) return kAnalysisNotAnswered;
  // The inset is 10 except on both axes of the log-log plot and on the y axis of the dot plots and
  // mark layers, where it is 0.
  SInt16 value = 10;
  if (type == 8) value = 0;
  else if (m.dimension == 1 && type >= 11) value = 0;
  m.endInset = value;
  m.noZeroLine = 1;
  return kOMDone;
}

}  // namespace

namespace {

/* The plots (members of the plot class) in the graph of the first view
   item of a type. */
SInt32 PlotsInFirstGraph(Handle displayData, SInt16 type) {
  // Goes from the first item of the type to its graph and counts the components that are plots,
  // since the list holds other parts as well. The list belongs to this function and is freed; a
  // missing item or graph counts as 0.
  const ObjectID innard = ADGetItemID(displayData, kADViewDisplays, UInt16(type), 1, nullptr, 0);
  const ObjectID graph = innard == 0 ? 0 : GetDisplayObjectInnardBelongsto(innard);
  Handle parts = graph == 0 ? nullptr : ComGetComponentList(graph, false);
  if (parts == nullptr) return 0;
  SInt32 plots = 0;
  const Size n = *parts == nullptr ? 0 : GetHandleSize(parts) / Size(sizeof(ObjectID));
  for (Size i = 0; i < n; ++i)
    if (OMIsMemberOf(reinterpret_cast<const ObjectID*>(*parts)[i], kTPlotClass)) ++plots;
  DisposeHandle(parts);
  return plots;
}

}  // namespace

/* After a calculation the display follows the record: tables and curves of
   cells the record no longer has go, a graph layout that no longer fits is
   removed and built again, and what is missing is built. */
OMStatus NPSurvSyncDisplayItems(Handle resultData) {
  if (resultData == nullptr || *resultData == nullptr) return kOMDone;
  const AnalysisResultData rd = *reinterpret_cast<const AnalysisResultData*>(*resultData);
  if (rd.display == 0 || rd.results == nullptr) return kOMDone;
  Handle rep = OMGetObjectData(rd.analysis);
  Handle displayData = OMGetObjectData(rd.display);
  if (rep == nullptr || !ValidRep(rep) || displayData == nullptr) return kOMDone;
  const NPSurvSettings* settings = NPRepSettingsOf(rep);
  if (settings == nullptr) return kOMDone;
  const NPSurvSettings s = *settings;
  auto requested = [&](SInt16 t) { return DisplayIsRequested(&RepOf(rep)->requests, t) != 0; };
  std::vector<SInt16> types;
  // These are the types whose number depends on the strata, the groups or the selected tests. The
  // other outputs exist once and need no adjustment.
  for (SInt16 t : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})
    if (requested(t)) types.push_back(t);
  if (types.empty()) return kOMDone;
  Handle lent = RepOf(rep)->lentResults;
  // The build reads the result through the analysis's lentResults, so the new results are put
  // there for its duration. The earlier value is kept and put back at the end.
  RepOf(rep)->lentResults = rd.results;

  // After a failed calculation the display is brought back to a single cell, which can carry the
  // note.
  const bool computed = NPLentRecordOf(rep, rd.status) != nullptr;
  const SInt32 G = computed ? std::max<SInt32>(NPRecordOf(rd.results)->G, 1) : 1;
  const SInt32 S = computed ? std::max<SInt32>(NPRecordOf(rd.results)->S, 1) : 1;
  SInt16 plotType = 0;
  for (SInt16 t = 6; t <= 12 && plotType == 0; ++t)
    if (ADCountItems(displayData, kADViewDisplays, t) > 0) plotType = t;
  SInt32 plots = 1, curves = 1, layers = 1;
  if (plotType != 0 && computed) {
    // In the survival graph each curve may have up to two mark layers, and they are plots too. The
    // count is divided by this number to get the curves.
    if (plotType == 6) layers = 1 + (s.common.failureMarks ? 1 : 0) + (s.common.censorMarks ? 1 : 0);
    NPSurvCurveLayout(s.plotGrouping, G, S, &plots, &curves);
  }
  // Compares the curves in the first graph with those the layout wants. With three curves and both
  // marks there are 9 plots, and 9 / 3 = 3 fits. With four groups after the calculation it no
  // longer does, and the graphs are built anew.
  const bool layoutChanged =
      plots > 1 && plotType < 11 && PlotsInFirstGraph(displayData, plotType) / layers != curves;
  std::vector<SInt16> rebuild;
  bool marksToo = false;
  for (SInt16 t = 6; t <= 12; ++t) {
    if (!requested(t)) continue;
    // Curves are numbered through all graphs, so their total is graphs times curves; the dot plots
    // are numbered by graph.
    const UInt16 count = UInt16(t <= 10 ? plots * curves : plots);
    const bool exact = SyncADItems(rd.display, UInt16(t), count, kADViewDisplays) != 0;
    if (layoutChanged || !exact) rebuild.push_back(t);
    if (t != 6) continue;
    for (SInt16 mark : {13, 14})
      if (requested(mark)) SyncADItems(rd.display, UInt16(mark), count, kADViewDisplays);
    marksToo = layoutChanged || !exact;
  }
  // Surplus items can be dropped one by one, but curves cannot be moved to another graph. When the
  // layout changed, the plots are therefore removed as a whole, together with the marks that lie
  // in the survival plot.
  if (layoutChanged && !rebuild.empty()) {
    std::vector<SInt16> gone = rebuild;
    if (marksToo)
      for (SInt16 mark : {13, 14})
        if (requested(mark)) gone.push_back(mark);
    Handle list = NewDisplayTypeList(gone);
    if (list != nullptr) {
      DisplayBuildMessage m{};
      m.header.target = rd.display;
      m.header.code = kDisplayRemove;
      m.rep = rep;
      m.status = rd.status;
      m.view = ReturnCompanionView(RepOf(rep)->analysisSet);
      m.count = SInt16(gone.size());
      m.displayTypes = list;
      OMSendMessage(&m.header);
      DisposeHandle(list);
    }
  }
  // The estimates tables need no new layout: one remains for each leaf cell, and those with higher
  // numbers go.
  if (requested(kNPEstimates)) SyncADItems(rd.display, kNPEstimates, UInt16(G * S), kADViewDisplays);

  NPBuild b;
  b.displayData = displayData;
  b.rep = rep;
  b.display = rd.display;
  b.status = 0;
  // The request lists the types, not single items. Layers that are still there are recognised by
  // BuildLayer and passed over, so the run adds what is missing.
  NPRunBuild(b, types, ReturnCompanionView(RepOf(rep)->analysisSet));
  // The build may end with the analysis gone or its data replaced. The earlier results are put
  // back only into the same block they were taken from.
  if (OMGetObjectData(rd.analysis) == rep) RepOf(rep)->lentResults = lent;
  return kOMDone;
}

namespace {

/* A calculated column takes its name again when the split-by variables
   or (for the bound pairs) the confidence level changed, and on a toss or
   a full update. */
void NPSurvRenameSavedVariable(const ADItem* item, const ADUpdateContext* u, const UInt8* a, const NPSurvSettings& s) {
  const SInt16 t = item->type;
  const UInt32 kind = u->changeKind;
  // List 2 counts by display type while the constant is an item number of list 1, so the offset
  // between the two is taken off.
  const bool limits = t >= kNPItemFirstSavedLimit - kNPItemSavedOffset;
  const bool rename = (kind == kUpdateCosmetic && a != nullptr && a[kNPNamesSplit]) ||
                      (kind == kUpdateNewParameters && limits && a != nullptr && a[kNPChangeConfidence]) ||
                      kind == kUpdateResynchronise || kind == kUpdateRefresh;
  if (!rename || t < kNPSavedStratum || t > kNPDisplayTypes || !OMObjectIsReallyHere(item->object)) return;
  Str255 name;
  NPToPascal(NPSurvNameSavedVariable(u->displayData, item->object, SInt16(t - 14), s.confidence), name);
  OMSetNameString(item->object, name);
}

/* A disposed output leaves the display's lists; the last group tests
   table takes the test selection with it, the last detail table the
   observed-and-expected choice. */
OMStatus NPSurvDisplayChanged(OMChangeNoticeMessage& m) {
  if (!DisplayHearsNotice(m)) return kAnalysisNotAnswered;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*m.header.data)->analysis;
  Handle settings = ReturnAnalysisParameters(analysis);
  const bool haveSettings = settings != nullptr && *settings != nullptr &&
                            GetHandleSize(settings) >= Size(sizeof(NPSurvSettings));
  // The counts are taken before the notice is passed on, while the disposed tables are still
  // included. Counting down to 0 then shows that the last table is going.
  SInt32 tables = GetDisplayCount(analysis, kNPGroupTests), details = GetDisplayCount(analysis, kNPTestDetails);
  bool announced = false, testsDropped = false;
  auto announce = [&] {
    // The analysis must hear of the change before its settings are written, and once is enough
    // even when both kinds of table go in the same notice.
    if (!announced) OMImChanging(analysis, kChangeSavedOnly);
    announced = true;
  };
  ForEachDisposedOutput(m, [&](UInt16 type, UInt16 list) {
    if (!haveSettings || list != kADViewDisplays) return;
    if (type == kNPGroupTests && --tables == 0) {
      announce();
      NPSurvSettings* s = NPSettingsOf(settings);
      // Clears the five test bits and leaves the upper bits of the byte. The choices that depend
      // on a test go with them, as in the tests dialog.
      s->tests = UInt8(s->tests & ~0x1F);
      s->trend = 0, s->scoresFromValues = 0, s->observedExpected = 0;
      testsDropped = true;
    } else if (type == kNPTestDetails && --details == 0) {
      announce();
      NPSettingsOf(settings)->observedExpected = 0;
    }
  });
  Handle rep = OMGetObjectData(analysis);
  // Without tests a detail table has nothing to show, so its standing request is withdrawn too;
  // otherwise the next calculation would build it again.
  if (testsDropped && ValidRep(rep) && DisplayIsRequested(&RepOf(rep)->requests, kNPTestDetails)) {
    Handle types = NiceNewHandleClear(2);
    if (types != nullptr) {
      reinterpret_cast<SInt16*>(*types)[0] = kNPTestDetails;
      UnrequestDisplays(analysis, ReturnCompanionView(GetAnalysisSet(analysis)), 1, types);
      DisposeHandle(types);
    }
  }
  /* The framework's display forgets the items of its own lists. */
  OMInheritMessage(&m.header);
  return kOMDone;
}

/* 1059 walks lists 1 and 3 through the shared routine; the calculated
   columns of list 2 take their names again here. */
OMStatus NPSurvUpdateAllItems(OMMessage* msg) {
  const OMStatus status = DispatchDisplay(NPDescription(), msg);
  const UpdateOutputsMessage& m = OMArgs<UpdateOutputsMessage>(msg);
  Handle data = msg->data;
  const NPSurvSettings* settings = NPRepSettingsOf(m.rep);
  if (data == nullptr || *data == nullptr || settings == nullptr) return status;
  const ADUpdateContext u{data, m.rep, UInt16(m.status), m.kind, m.argument};
  const UInt8* a = NPArgumentOf(&u);
  ADItem* items = nullptr;
  SInt32 count = 0;
  ADGetItemList(data, kADCalculatedVariables, &items, &count);
  // The loop walks a copy, so it does not depend on the display's own list staying in place while
  // names are set. A negative count is treated as an empty list.
  const std::vector<ADItem> saved(items, items + std::max<SInt32>(count, 0));
  for (const ADItem& item : saved) NPSurvRenameSavedVariable(&item, &u, a, *settings);
  return status;
}

/* 1032: the parent, then the one table whose format changed with the
   header that shows formatted numbers (its kind-5 update). */
OMStatus NPSurvUpdateItemAndCompanion(OMMessage* m) { return DispatchDisplay(NPDescription(), m); }

}  // namespace

OMStatus TNPSurvDisplay(OMMessage* m) {
  switch (m->code) {
    // These messages need no work: the display keeps no class data, and a removed task leaves
    // nothing behind.
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMTaskRemoved: return kOMDone;
    case kOMRunTask:
      NPSurvPlotTask(OMArgs<OMRunTaskMessage>(m).parameter);
      return kOMDone;
    case kDisplayBuild: return NPSurvDisplayBuild(m);
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return NPSurvMapVarSpecs(m);
    case kDisplayDescribeItem: return NPSurvDescribeItem(m);
    case kDisplayGraphQuery: return NPSurvAxisDefault(m);
    // The messages handled here add steps of their own to the shared behaviour or replace it;
    // those not listed go to the shared dispatch with this display's description.
    case kResultUpdateOutputs: return NPSurvUpdateAllItems(m);
    case kAnalysisNumberFormat: return NPSurvUpdateItemAndCompanion(m);
    case kOMChangeNotice: return NPSurvDisplayChanged(OMArgs<OMChangeNoticeMessage>(m));
    default: return DispatchDisplay(NPDescription(), m);
  }
}

}  // namespace survival
