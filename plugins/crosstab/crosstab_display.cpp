/*
** TContTableDisplay: up to eight tables of a contingency table in a view
** (the statistics, the observed counts, the row and the column
** percentages, the percentages of the total, the expected counts, the
** adjusted residuals and the chi-square contributions), filled from the
** result's outcome.
**
** Result variables (list 1): 1 the statistics with 2 their labels; 3 the
** counts, 4 (numbers 1 and 2) the row and column percentages, 5 the
** percentages of the total and 6 the expected counts, each with a totals
** row and column, headed by 9 (rows) and 10 (columns), which end with the
** totals label; 7 the residuals and 8 the contributions, headed by 11 and
** 12. Display type 3 is two tables, numbers 1 and 2.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "busy_signals.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/class_desc.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/string_variables.h"
#include "plugins/crosstab/crosstab.h"
#include "result_variables.h"
#include "string_store.h"
#include "variables.h"

namespace crosstab {

namespace {

using namespace nbplugin;

// Builds the tables of a contingency table in a view and keeps them filled as the result changes.
// DisplayDispatch sends a build message to Build, which sets up the result variables and the view
// table for a requested type, then runs FillVariable and TableCallback on them. Desc gives the
// framework the same two callbacks for later updates, and Refills decides from the change kind and
// flags which variables are rewritten. The values come from the outcome lent through the rep,
// which this code reads and never disposes. MapSpecs answers the two mapping messages with the
// same item numbers that Build uses.
enum : SInt16 {
  kItemStatistics = 1,
  kItemStatisticLabels = 2,
  kItemCounts = 3,
  kItemPercentages = 4,
  kItemTotalPercentages = 5,
  kItemExpected = 6,
  kItemResiduals = 7,
  kItemContributions = 8,
  kItemRowsWithTotal = 9,
  kItemColumnsWithTotal = 10,
  kItemRows = 11,
  kItemColumns = 12,
};
// StatisticsOf and FillStatisticLabels both take their length from these two, so values and labels
// stay side by side. Rows 9 to 11 exist for a two by two table alone.
constexpr SInt16 kStatisticsRows = 8, kTwoByTwoRows = 11;
// In a two by two table this string takes the place of string 8; strings 9 to 11 label the extra
// rows.
constexpr SInt16 kPhiLabel = 12;
constexpr SInt16 kTitleRowPercentages = 8, kTitleColumnPercentages = 9, kTitleTypedTable = 10;
constexpr SInt16 kRowBase = 1, kColumnBase = 2, kTotalLabel = 3;
constexpr SInt16 kSplitList = 7705, kNoGrouping = 5, kSplitBy = 7, kSplitCell = 6;
constexpr AnalysisStatus kNoOutcome = 416, kNoData = 417;
constexpr OMStatus kBuildStopped = 5;
constexpr Size kBuildSlotBytes = 30;
const UInt8 kCountFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};
const UInt8 kProbabilityFormat[8] = {4, 0, 0, 0, 4, 0, 2, 0};

typedef std::basic_string<unsigned char> Text;

// The pointer looks into a relocatable block: read the field at once and fetch the pointer again
// after a call that may allocate.
const AnalysisDisplayData* DisplayOf(Handle data) { return reinterpret_cast<const AnalysisDisplayData*>(*data); }
// Null stands for no outcome, whether the rep, its lent results or the block behind either handle
// is absent, so callers need one test.
const CrossTabOutcome* LentOutcomeOf(Handle rep) {
  if (rep == nullptr || *rep == nullptr) return nullptr;
  Handle h = RepOf(rep)->lentResults;
  return h == nullptr || *h == nullptr ? nullptr : reinterpret_cast<const CrossTabOutcome*>(*h);
}
// Returns a copy, so it stays good when the parameter block moves; without parameters all fields
// are zero.
CrossTabSettings SettingsOfRep(Handle rep) {
  CrossTabSettings s{};
  if (rep != nullptr && *rep != nullptr && RepOf(rep)->parameters != nullptr)
    s = *reinterpret_cast<const CrossTabSettings*>(*RepOf(rep)->parameters);
  return s;
}

// Byte 0 of a Pascal string is its length, so the text runs from s + 1 for s[0] bytes.
Text P(ConstStr255Param s) { return Text(s + 1, s + 1 + s[0]); }
void ToPascal(const Text& t, StringPtr out) {
  // The length must fit in one byte, so longer text is cut: 300 characters become 255, which with
  // the length byte fills a Str255 exactly.
  const size_t n = std::min<size_t>(t.size(), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, t.data(), n);
}
Text Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return P(s);
}

/* The body item of a display type, and its headers. */
SInt16 BodyItem(SInt16 type) {
  // Indexed by the type itself, with entry 0 as filler. From type 4 on, item and type drift apart
  // by one, as type 5 shows item 6.
  const SInt16 bodies[kDisplayTypes + 1] = {0, kItemStatistics, kItemCounts, kItemPercentages, kItemTotalPercentages,
                                            kItemExpected, kItemResiduals, kItemContributions};
  return type >= 1 && type <= kDisplayTypes ? bodies[type] : 0;
}
// Types 2 to 5 have totals and so use the headers that end with the totals label; the residuals
// and contributions have none.
SInt16 RowHeaderItem(SInt16 type) {
  if (type == 1) return kItemStatisticLabels;
  return type <= 5 ? kItemRowsWithTotal : kItemRows;
}
// The statistics are a single column without a header; 0 tells SetUpVariables and the mapping that
// there is none.
SInt16 ColumnHeaderItem(SInt16 type) {
  if (type == 1) return 0;
  return type <= 5 ? kItemColumnsWithTotal : kItemColumns;
}

/* ---- Bodies ---- */

std::vector<double> StatisticsOf(const CrossTabOutcome& o) {
  const double missing = ReturnMissingExtended();
  // All rows start as missing, so a statistic whose record is absent shows as missing and not as
  // zero.
  std::vector<double> v(o.twoByTwo ? kTwoByTwoRows : kStatisticsRows, missing);
  if (o.summary != nullptr) {
    const Summary s = *reinterpret_cast<const Summary*>(*o.summary);
    v[0] = s.skipped;
    v[1] = s.df;
  }
  if (o.twoWayRecord != nullptr) {
    const TwoWay t = *reinterpret_cast<const TwoWay*>(*o.twoWayRecord);
    const double values[6] = {t.chiSquare, t.chiSquareP, t.gSquare, t.gSquareP, t.contingency, t.cramerV};
    // Fills indexes 2 to 7, which are table rows 3 to 8. The order must match the label strings
    // and the row numbers in SetFormats.
    std::copy(values, values + 6, v.begin() + 2);
  }
  // The flag is tested as well as the record, because without it the vector has eight elements and
  // indexes 8 to 10 lie beyond its end.
  if (o.twoByTwo && o.twoByTwoRecord != nullptr) {
    const TwoByTwo t = *reinterpret_cast<const TwoByTwo*>(*o.twoByTwoRecord);
    v[8] = t.corrected;
    v[9] = t.correctedP;
    v[10] = t.fisherP;
  }
  return v;
}

/* A table with totals, (r + 1) x (c + 1), row by row; the cell function
   gets the inner value, the row and column totals and N. */
template <class Cell>
std::vector<double> WithTotals(const CrossTabOutcome& o, Cell cell) {
  const NDimArray& a = o.counts;
  const SInt32 r = RowsOf(a), c = ColumnsOf(a);
  std::vector<double> v;
  v.reserve(size_t(r + 1) * size_t(c + 1));
  // Index 0 of a dimension holds its total, so element (0, 0) is N.
  const double n = CountAt(a, 0, 0);
  for (SInt32 i = 1; i <= r + 1; ++i) {
    for (SInt32 j = 1; j <= c + 1; ++j) {
      // The loop runs one past the last level, and that extra step is mapped to index 0 so that
      // totals come last. With 2 rows and 3 columns, i = 3 reads row 0 and j = 4 reads column 0,
      // giving 3 x 4 = 12 values.
      const SInt32 ii = i > r ? 0 : i, jj = j > c ? 0 : j;
      v.push_back(cell(ii, jj, double(CountAt(a, ii, jj)), double(CountAt(a, ii, 0)), double(CountAt(a, 0, jj)), n));
    }
  }
  return v;
}

// A zero whole gives a missing value in place of a division by zero; 5 of 20 gives 25.
double Percent(double part, double whole) { return whole == 0 ? ReturnMissingExtended() : 100 * part / whole; }

std::vector<double> BodyValues(SInt16 item, SInt16 number, const CrossTabOutcome& o) {
  switch (item) {
    case kItemPercentages:
      if (number == 1)
        return WithTotals(o, [](SInt32, SInt32 j, double x, double ri, double, double) {
          // The totals column is 100 unless the row is empty. In the totals row x is a column
          // total and ri is N, so the cell is that column's share of all: 30 of 120 gives 25.
          return j == 0 ? (ri == 0 ? ReturnMissingExtended() : 100.0) : Percent(x, ri);
        });
      return WithTotals(o, [](SInt32 i, SInt32, double x, double, double cj, double) {
        // The mirror of the row case: the totals row is 100 or missing, and the totals column gets
        // each row total as a percentage of N.
        return i == 0 ? (cj == 0 ? ReturnMissingExtended() : 100.0) : Percent(x, cj);
      });
    case kItemTotalPercentages:
      // With x = 5 and N = 200 this is 5 / 2 = 2.5 percent; the totals cell in the corner comes to
      // N / (N / 100) = 100.
      return WithTotals(o, [](SInt32, SInt32, double x, double, double, double n) { return x / (n / 100); });
    case kItemExpected: {
      const SInt32 c = ColumnsOf(o.counts);
      const double* e = reinterpret_cast<const double*>(*o.expected);
      return WithTotals(o, [&](SInt32 i, SInt32 j, double x, double, double, double) {
        // The expected array has r x c values without totals, row by row from 0, while i and j
        // count from 1: with 3 columns, cell (2, 1) is element 3. Totals are taken from the
        // observed counts, since expected counts have the same margins. The caller must have
        // checked that the array exists.
        return i == 0 || j == 0 ? x : e[(i - 1) * c + (j - 1)];
      });
    }
    default: return {};
  }
}

void FillBody(ObjectID variable, SInt16 item, SInt16 number, const CrossTabOutcome* o) {
  // Without an outcome or a count table the variable is emptied, so that values from an earlier
  // result do not stay on show.
  if (o == nullptr || o->counts.cells == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const SInt32 r = RowsOf(o->counts), c = ColumnsOf(o->counts);
  switch (item) {
    case kItemStatistics: {
      const std::vector<double> v = StatisticsOf(*o);
      Adjust2DAGVarDimensions(variable, SInt32(v.size()), 1);
      CopyDataToVariable(variable, v.data(), SInt32(v.size() * sizeof(double)));
      return;
    }
    case kItemCounts: {
      // The counts go out as 32-bit integers, which must agree with the kLongType that
      // SetUpVariables asks for in type 2; the other bodies are doubles.
      std::vector<SInt32> v;
      for (SInt32 i = 1; i <= r + 1; ++i)
        for (SInt32 j = 1; j <= c + 1; ++j) v.push_back(CountAt(o->counts, i > r ? 0 : i, j > c ? 0 : j));
      Adjust2DAGVarDimensions(variable, r + 1, c + 1);
      CopyDataToVariable(variable, v.data(), SInt32(v.size() * sizeof(SInt32)));
      return;
    }
    case kItemResiduals:
    case kItemContributions: {
      Handle h = item == kItemResiduals ? o->residuals : o->contributions;
      if (h == nullptr) {
        ClearAGVariable(variable);
        return;
      }
      // These arrays have no totals, so the shape is r x c and not (r + 1) x (c + 1), and they fit
      // the headers without a totals label.
      Adjust2DAGVarDimensions(variable, r, c);
      // If the data can't be replaced, the variable is cleared, as it already has the new shape.
      if (ReplaceVariableData(variable, h, 1) != kOMDone) ClearAGVariable(variable);
      return;
    }
    case kItemExpected:
      // This test must come before the shared branch below, because BodyValues dereferences the
      // expected array without checking it.
      if (o->expected == nullptr) {
        ClearAGVariable(variable);
        return;
      }
      [[fallthrough]];
    default: {
      const std::vector<double> v = BodyValues(item, number, *o);
      Adjust2DAGVarDimensions(variable, r + 1, c + 1);
      CopyDataToVariable(variable, v.data(), SInt32(v.size() * sizeof(double)));
    }
  }
}

void FillLabels(ObjectID header, SInt16 item, Handle rep) {
  const CrossTabOutcome* o = LentOutcomeOf(rep);
  if (o == nullptr || o->counts.cells == nullptr) {
    ClearAGVariable(header);
    return;
  }
  const bool rows = item == kItemRowsWithTotal || item == kItemRows;
  const bool total = item == kItemRowsWithTotal || item == kItemColumnsWithTotal;
  Str255 totalLabel;
  GetIndString(totalLabel, kLabelBases, kTotalLabel);
  const SInt32 count = rows ? RowsOf(o->counts) : ColumnsOf(o->counts);
  if (count < 1) {
    ClearAGVariable(header);
    return;
  }
  // The totals label and its position go together: null with kHeaderNoExtra for the headers of
  // tables without totals.
  const ConstStr255Param extra = total ? totalLabel : nullptr;
  const UInt32 position = total ? kHeaderExtraLast : kHeaderNoExtra;
  // A table typed in as counts has no grouping variables to name its levels, so the labels are a
  // base string with numbers counted up from 1.
  if (SettingsOfRep(rep).layout == kLayoutTable) {
    Str255 base;
    GetIndString(base, kLabelBases, rows ? kRowBase : kColumnBase);
    FillHeaderWithIncrementingString(header, base, 1, SInt16(count), extra, position);
    return;
  }
  /* Rows are the first grouping variable's levels, columns the second's. */
  VarUsageEntry e{};
  SInt16 seen = 0;
  VarUsage u = RepOf(rep)->usage;
  for (SInt16 i = 1; i <= UsageCount(u); ++i) {
    VarUsageEntry x{};
    // The order of the tests matters: seen goes up for nominal entries alone. With a split
    // variable first and then nominal A and B, the columns stop at B when seen reaches 2.
    if (GetUsageEntry(u, i, &x) && x.role == kRoleNominal && ++seen == (rows ? 1 : 2)) {
      e = x;
      break;
    }
  }
  // The entry is still zero when there are too few nominal variables, and then there are no level
  // names to show.
  if (e.variable == 0) {
    ClearAGVariable(header);
    return;
  }
  FillHeaderWithLevelNames(header, e.variable, extra, position);
}

void FillStatisticLabels(ObjectID header, const CrossTabOutcome* o) {
  const bool twoByTwo = o != nullptr && o->twoByTwo;
  std::vector<Text> labels;
  // With a two by two table there are 11 labels and row 8 takes string 12, giving 1 to 7, 12, 9,
  // 10, 11. Without an outcome the eight plain labels are used.
  for (SInt16 k = 1; k <= (twoByTwo ? kTwoByTwoRows : kStatisticsRows); ++k)
    labels.push_back(Item(kStatisticLabels, twoByTwo && k == kStatisticsRows ? kPhiLabel : k));
  FillStringVariableWide(header, labels);
}

// The argument is a handle to a block of flag bytes. A block too short to hold the flag counts as
// not changed, so no byte past its end is read.
bool Flag(uintptr_t argument, SInt16 flag) {
  Handle flags = reinterpret_cast<Handle>(argument);
  return flags != nullptr && *flags != nullptr && GetHandleSize(flags) > flag && (*flags)[flag] != 0;
}

bool Refills(SInt16 item, UInt32 kind, uintptr_t argument) {
  // This covers items 9 to 12. The statistics' labels, item 2, are not among them and follow the
  // rules for bodies.
  const bool header = item >= kItemRowsWithTotal;
  switch (kind) {
    case kUpdateCosmetic: return header;
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    // The result's Resync blanks the Fisher probability for this kind, and that value appears in
    // the statistics alone.
    case kUpdateNewParameters: return item == kItemStatistics;
    case kUpdateAfterCalculation:
      // Without flags nothing is known about what changed, so everything is refilled.
      if (argument == 0) return true;
      if (header) return Flag(argument, 0) || Flag(argument, 1) || Flag(argument, 2) || Flag(argument, 3);
      // Takes in items 1 to 5: the statistics, their labels, the counts and the three kinds of
      // percentages all follow from the count table.
      if (item <= kItemTotalPercentages) return Flag(argument, kChangedCounts);
      if (item == kItemExpected) return Flag(argument, kChangedExpected);
      if (item == kItemResiduals) return Flag(argument, kChangedResiduals);
      return Flag(argument, kChangedContributions);
    default: return false;
  }
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  // A variable that this change does not touch is left as it is, and that counts as success.
  if (u->rep == nullptr || !Refills(item->type, u->changeKind, u->privateData)) return kOMDone;
  const CrossTabOutcome* o = LentOutcomeOf(u->rep);
  switch (item->type) {
    case kItemStatisticLabels: FillStatisticLabels(item->object, o); break;
    case kItemRowsWithTotal:
    case kItemColumnsWithTotal:
    case kItemRows:
    case kItemColumns: FillLabels(item->object, item->type, u->rep); break;
    default: FillBody(item->object, item->type, item->number, o); break;
  }
  return kOMDone;
}

/* ---- Titles, formats and notes ---- */

void SetTitle(ObjectID table, SInt16 type, SInt16 number, Handle rep, Handle displayData) {
  // Type 3 is two tables with titles of their own, strings 8 and 9; for the other types the string
  // number is the type.
  const SInt16 titleItem = type == 3 ? (number == 1 ? kTitleRowPercentages : kTitleColumnPercentages) : type;
  Text title = Item(kTitles, titleItem);
  VarUsage usage = RepOf(rep)->usage;
  if (CountUsage(usage, kRoleNominal) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleNominal, usage, names);
    title += P(names);
  } else {
    title += SettingsOfRep(rep).layout == kLayoutTable ? Item(kTitles, kTitleTypedTable) : Item(kSplitList, kNoGrouping);
  }
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 names, cellName;
    GetVarNameListForUsage(kRoleSplit, usage, names);
    title += Item(kSplitList, kSplitBy) + P(names) + Item(kSplitList, kSplitCell);
    // The cell name is added only when the result belongs to a cell; otherwise the title ends
    // after the split variables.
    CellDesc cell = GetAnalysisResultCell(DisplayOf(displayData)->result);
    if (cell != nullptr) {
      GetCellNameFromCellDesc(cell, cellName);
      title += P(cellName);
    }
  }
  Str255 t;
  ToPascal(title, t);
  static const unsigned char kTitleKey[] = "\x05Title";
  // The stored size counts the length byte too, so a 20 character title takes 21 bytes. The
  // catenation is built only once the title is in place.
  if (ParameterAddValue(table, kTitleKey, 1, UInt32(t[0]) + 1, t) == kOMDone) ADBuildTitleCatenation(usage, table);
}

void SetFormats(ObjectID table, SInt16 type) {
  if (type == 1) {
    for (SInt16 row : {1, 2}) SetSpreadSheetCellFormatting(table, kCountFormat, row, 1);
    // These rows are the probabilities: chi-square, G-square, the corrected chi-square and Fisher.
    // StatisticsOf puts them at indexes 3, 5, 9 and 10, one less than the row, so a change of
    // order there must be made here too.
    for (SInt16 row : {4, 6, 10, 11}) SetSpreadSheetCellFormatting(table, kProbabilityFormat, row, 1);
  } else if (type <= 5) {
    static const unsigned char kRowFooter[] = "\x09RowFooter";
    // The literal is split because C is a hex digit: written in one piece, the escape would
    // swallow the first letter of the name. The length byte is 12.
    static const unsigned char kColumnFooter[] = "\x0C" "ColumnFooter";
    const UInt8 on = 1;
    ParameterAddValue(table, kRowFooter, 1, 1, &on);
    ParameterAddValue(table, kColumnFooter, 1, 1, &on);
  }
}

/* A level of the dimension whose total is 0. */
bool ZeroTotal(const CrossTabOutcome& o, bool rows) {
  // Looks at the totals, held at index 0 of the other dimension, and not at the inner cells.
  const SInt32 n = rows ? RowsOf(o.counts) : ColumnsOf(o.counts);
  for (SInt32 k = 1; k <= n; ++k)
    if ((rows ? CountAt(o.counts, k, 0) : CountAt(o.counts, 0, k)) == 0) return true;
  return false;
}

void AddNotes(ObjectID table, SInt16 type, SInt16 number, const ADUpdateContext* u) {
  const CrossTabOutcome* o = LentOutcomeOf(u->rep);
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  // A status from the result takes precedence; a missing outcome is reported only when the result
  // itself gave no reason. Past this point code 0 means that o is not null.
  if (code == 0 && o == nullptr) code = kNoOutcome;
  if (code == 0) {
    const ObjectID body =
        ADGetItemID(u->displayData, kADResultVariables, UInt16(BodyItem(type)), UInt16(type == 3 ? number : 1), nullptr, 0);
    const bool empty = body == 0 || !DoesVariableHaveData(body);
    // Residuals and contributions that are empty because of a zero expected count are let through,
    // so that they get the more exact zero total note below.
    if (empty && !((type == 6 || type == 7) && o->zeroExpected)) {
      code = kNoData;
    } else if (!o->zeroExpected) {
      // Left-out negative counts are mentioned only when no expected count is zero; otherwise the
      // zero totals are what the note is about.
      if (o->negative) code = kNegativeCountsLeftOut;
    } else if (type == 1 || type == 6 || type == 7) {
      code = kZeroTotal;
    } else if (type == 3) {
      // Row percentages suffer from an empty row and column percentages from an empty column, so
      // table 1 gets no note when only a column total is 0.
      if (number == 1 && ZeroTotal(*o, true)) code = kZeroRowTotal;
      if (number == 2 && ZeroTotal(*o, false)) code = kZeroColumnTotal;
    }
  }
  AddStatusNote(table, DisplayOf(u->displayData)->analysis, code);
}

OMStatus TableCallback(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || item->type < 1 || item->type > kDisplayTypes) return kOMDone;
  const UInt32 kind = u->changeKind;
  const bool title = kind == kUpdateCosmetic || kind == kUpdateBuild || kind == kUpdateNewVariables || kind == kUpdateResynchronise ||
                     kind == kUpdateRefresh || ADNeedToUpdateTitleCatenation(SInt32(kind));
  if (title) SetTitle(item->object, item->type, item->number, u->rep, u->displayData);
  if (kind == kUpdateBuild) SetFormats(item->object, item->type);
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) {
    // Removal has to come before AddNotes, or it could take the new note with it. A table being
    // built is new and has nothing to remove.
    if (kind != kUpdateBuild) RemoveVolatilesFromDisplayObject(item->object);
    AddNotes(item->object, item->type, item->number, u);
  }
  return kOMDone;
}

/* ---- Building ---- */

bool SetUpVariables(ObjectID display, Handle displayData, VarUsage usage, SInt16 type, SInt16 number) {
  TableVarsRequest q{};
  q.bodyType = BodyItem(type);
  q.bodyNumber = number;
  // The values are laid out row by row in WithTotals and in the counts loop, and this setting has
  // to agree with them.
  q.rowMajor = 1;
  GetIndString(q.name, kTitles, type == 3 ? (number == 1 ? kTitleRowPercentages : kTitleColumnPercentages) : type);
  q.bodyKind = kTableBodyTwoD;
  q.dataType = type == 2 ? kLongType : kExtendedType;
  /* A plain variable, whose shape follows the table's extents. */
  q.dataVariable = 0;
  q.rows = 0;
  q.columns = 0;
  q.rowHeaderType = RowHeaderItem(type);
  q.rowHeaderNumber = 1;
  q.columnHeaderType = ColumnHeaderItem(type);
  q.columnHeaderNumber = q.columnHeaderType == 0 ? 0 : 1;
  return SetUpTableVars(&q, display, usage, nullptr, displayData) == kOMDone;
}

OMStatus Build(DisplayBuildMessage& m) {
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  Handle displayData = m.header.data;
  Handle rep = m.rep;
  SignalStart();
  VarUsage usage = NewVarUsage(3);
  Handle slots = NiceNewHandleClear(kBuildSlotBytes);
  // Once SignalStart has run, leave through this function, so that the usage and the slots are
  // freed and SignalEnd matches the start.
  auto end = [&](OMStatus status) {
    DisposeVarUsage(&usage);
    DisposeAndClear(&slots);
    SignalEnd();
    return status;
  };
  if (usage == nullptr || slots == nullptr) return end(memFullErr);
  // The types are 16-bit, so the block size bounds the count: a count of 5 with a 4 byte block
  // gives 2 types.
  const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
  m.added = 0;
  bool announced = false, perCell = false;
  ViewDisplayRequest request{};
  request.displayData = displayData;
  request.innardClass = kTableViewClass;
  request.view = m.view;
  request.analysis = DisplayOf(displayData)->analysis;
  request.analysisDisplay = m.header.target;
  request.usage = usage;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 type = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
    if (type < 1 || type > kDisplayTypes) continue;
    for (SInt16 number = 1; number <= (type == 3 ? 2 : 1); ++number) {
      if (StopComputation()) return end(kBuildStopped);
      // A table that is already in the display is skipped, so a repeated request or a type listed
      // twice adds no second copy.
      if (ADGetItemID(displayData, kADViewDisplays, UInt16(type), UInt16(number), nullptr, 0) != 0) continue;
      // The change is announced once, before the first variable or table is made, and not at all
      // when there is nothing to add.
      if (!announced) {
        OMImChanging(m.header.target, kChangeSavedOnly);
        announced = true;
      }
      if (!SetUpVariables(m.header.target, displayData, usage, type, number)) continue;
      request.itemType = type;
      request.itemNumber = number;
      const ObjectID table = CreateViewDisplay(&request);
      if (table == 0) continue;
      m.added = 1;
      // Types 5 to 7 show the expected counts, residuals and contributions, which need the
      // per-cell arrays.
      if (type >= 5) perCell = true;
      UpdateDisplayRequests(rep, type, 1, 1);
      ADUpdateContext u{displayData, rep, UInt16(m.status), kUpdateBuild, 0};
      for (SInt16 k = 1; k <= UsageCount(usage); ++k) {
        VarUsageEntry e{};
        UInt16 t = 0, n = 0, list = 0;
        // The usage holds the variables just set up for this table; each is traced back to its
        // item type and number so that FillVariable knows what to put in it.
        if (!GetUsageEntry(usage, k, &e) ||
            ADIdentifyItem(displayData, kADResultVariables, e.variable, &t, &n, &list) != kOMDone)
          continue;
        const ADItem item{e.variable, SInt16(t), SInt16(n), 0};
        FillVariable(&item, &u);
      }
      const ADItem view{table, type, number, 0};
      // This must follow the filling: AddNotes looks whether the body has data and would otherwise
      // report none.
      TableCallback(&view, &u);
    }
  }
  /* The next calculation adds the per-cell arrays the new tables show. */
  if (perCell) RepOf(rep)->status = kAnalysisNoResults;
  return end(kOMDone);
}

/* 1939, 1940: roles 5000-5002 (the statistics have no column header). */
SInt16 MappedVariable(SInt16 type, SInt16 code) {
  // A bad type gives -1 and a type without such a variable gives 0; MapSpecs uses the difference
  // to turn away unknown types.
  if (type < 1 || type > kDisplayTypes) return -1;
  switch (code) {
    case kVarSpecTableBody: return BodyItem(type);
    case kVarSpecRowHeader: return RowHeaderItem(type);
    case kVarSpecColumnHeader: return ColumnHeaderItem(type);
    default: return 0;
  }
}

const AnalysisClassDesc& Desc() {
  static const AnalysisClassDesc desc = [] {
    AnalysisClassDesc d = DescOfClasses(kAnalysisCode, kResultCode, kDisplayCode, kNameID);
    d.itemDescriptionList = kItemDescriptions;
    d.variableCallback = FillVariable;
    d.viewDisplayCallback = TableCallback;
    d.mappedVariable = MappedVariable;
    d.mapItemNumber = 0;
    return d;
  }();
  return desc;
}

/* 1939, 1940: the body keeps the table's number (the row and column
   percentages are numbers 1 and 2 of type 3); the headers they share are
   number 1. */
OMStatus MapSpecs(VarSpecMapMessage& m) {
  if (MappedVariable(m.item.type, 0) < 0) return kAnalysisNotAnswered;
  m.answer = nullptr;
  const SInt16 defaults[] = {kVarSpecTableBody, kVarSpecRowHeader, kVarSpecColumnHeader};
  SInt32 count = m.count;
  Handle specs = nullptr;
  if (count < 1 || m.specs == nullptr || *m.specs == nullptr) {
    // The column header comes last in the defaults, so taking two of them for the statistics
    // leaves out just the header they lack.
    count = m.item.type == 1 ? 2 : 3;
    specs = NiceNewHandleClear(Size(count) * Size(sizeof(VarSpec)));
    if (specs == nullptr) return memFullErr;
    for (SInt32 i = 0; i < count; ++i) reinterpret_cast<VarSpec*>(*specs)[i].role = defaults[i];
  } else {
    count = SInt32(std::min<Size>(count, GetHandleSize(m.specs) / Size(sizeof(VarSpec))));
    // Works on a copy because the loop below overwrites the ordinals, and the caller's specs must
    // stay as they were.
    if (NiceHandToHand(m.specs, &specs) != noErr) return memFullErr;
  }
  for (SInt32 i = 0; i < count; ++i) {
    VarSpec& spec = reinterpret_cast<VarSpec*>(*specs)[i];
    spec.ordinal = spec.role == kVarSpecTableBody ? m.item.number : 1;
  }
  MappingState state{&Desc(), m.header.data, m.item.type, SInt16(m.header.code), specs, nullptr};
  // One message wants a block of 4 byte IDs, 12 bytes for three specs, and the other a variable
  // usage.
  state.answer = m.header.code == kDisplayMapVarSpecToIDs ? NiceNewHandleClear(Size(count) * 4)
                                                          : NewVarUsage(SInt16(count));
  if (state.answer == nullptr) {
    DisposeAndClear(&specs);
    return memFullErr;
  }
  for (SInt32 i = 0; i < count; ++i) MapOneVarSpec(i, state);
  DisposeAndClear(&specs);
  // The answer passes to the caller, while the copied specs are freed here. On the failure paths
  // it stays null as set at the start.
  m.answer = state.answer;
  return kOMDone;
}

}  // namespace

OMStatus DisplayDispatch(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return Build(OMArgs<DisplayBuildMessage>(m));
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapSpecs(OMArgs<VarSpecMapMessage>(m));
    default: return DispatchDisplay(Desc(), m);
  }
}

}  // namespace crosstab
