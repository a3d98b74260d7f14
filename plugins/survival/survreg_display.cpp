/*
** TRMSurvDisplay ('RMSD'): the survival regression's display. It builds
** the tables a view asks for (one per model step, stratum or test set
** where the output has several), fills their result variables from the
** result record and the settings, refills after a change only what the
** change touches, and gives each table its title, formats and notes.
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
#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_set.h"
#include "data_types.h"
#include "foundation/missing_values.h"
#include "matrix.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "graphs.h"
#include "plots.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/fail_context.h"
#include "plugins/common/refill_table.h"
#include "plugins/common/string_variables.h"
#include "plugins/survival/survival_display_build.h"
#include "plugins/survival/survival_reg_display.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"
#include "view_items.h"

namespace survival {

namespace {

using namespace nbplugin;

// Output number of the risk ratios' table. RMFillVariable looks the table up under it, because the
// confidence level in that table's column header is written in the table's own number format.
constexpr SInt16 kRiskRatioOutput = 7;
constexpr SInt16 kNumberTextWidth = 250;
constexpr ClassID kCurveClass = kTPlottedCurveClass;
constexpr SInt16 kRMPlotNames = 11609;
constexpr UInt16 kStyleTaskType = 1;
constexpr UInt32 kTableKind = 1, kColumnKind = 2;
constexpr SInt16 kRMRoleSaved = 5010;
constexpr SInt16 kEveryRow = -32765;
constexpr UInt8 kIntegerFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};
constexpr UInt8 kRMProbabilityFormat[8] = {4, 0, 4, 0, 0, 0, 2, 0};
enum : SInt16 { kUsageAll = 1, kUsageSplitOpen = 7, kUsageSplitClose = 6 };
// Positions in the kRMTitles string list. Two of them are bases to which a value is added:
// kTitleModels plus a model of 0 to 4 gives entries 20 to 24, and kTitleTests plus a test of 0 to
// 2 gives 26 to 28. The list must keep those runs unbroken and in that order.
enum : SInt16 { kTitleModelJoin = 19, kTitleModels = 20, kTitleTests = 26, kTitleTestOf = 29, kTitleSetJoin = 30,
                kTitleForward = 31, kTitleBackward = 32, kTitleStep = 33, kTitleSets = 9 };
enum : SInt16 { kWordIteration = 9, kWordSetJoin = 18 };
enum : SInt16 { kTitleCensorJoin = 1, kTitleStratumJoin = 2, kTitleLevelJoin = 3 };
constexpr SInt16 kSurvTitleWords = 11405, kSurvSummaryColumns = 11407, kSurvTestColumns = 11408;
constexpr AnalysisStatus kNoteUndecided = 508, kNoteLogTime = 574;

// Writes a length byte followed by the text, with no terminating zero. A Pascal string holds at
// most 255 bytes, so a text of 300 bytes loses its last 45 and nothing is reported.
void ToPascal(const std::string& text, Str255 out) {
  out[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(out + 1, text.data(), out[0]);
}

// Checks the parameters' handle, its block and the block's size before it is read as
// SurvRegSettings; a block shorter than the struct counts as no settings. Callers must test for
// null.
const SurvRegSettings* RMRepSettingsOf(Handle rep) {
  if (rep == nullptr || RepOf(rep)->parameters == nullptr || *RepOf(rep)->parameters == nullptr ||
      GetHandleSize(RepOf(rep)->parameters) < Size(sizeof(SurvRegSettings)))
    return nullptr;
  return RMSettingsOf(RepOf(rep)->parameters);
}
bool Grouped(VarUsage usage) { return UsesRole(usage, kRoleStratum); }
// At least 1, whether there is no stratum variable or it reports no levels, so the loops that run
// from 1 to the level count build one plot in either case.
SInt16 Levels(VarUsage usage) {
  if (!Grouped(usage)) return 1;
  return std::max<SInt16>(GetVariableNumLevels(FindNthUsageID(kRoleStratum, 1, usage), 1), 1);
}

// A status other than 0 hides whatever result the rep holds: the fillers get null and clear their
// variables, so numbers of an earlier run are not shown beside a failure.
Handle RecordOf(Handle rep, AnalysisStatus status) {
  if (rep == nullptr || status != 0) return nullptr;
  return SurvRegUsableRecord(RepOf(rep)->lentResults);
}
Handle RecordOf(const ADUpdateContext* u) { return RecordOf(u->rep, AnalysisStatus(u->resultStatus)); }

/* The argument of an update as bytes: the output flags handle after a
   calculation, else the change record the pointer names. */
const UInt8* ArgumentOf(const ADUpdateContext* u) {
  if (u->privateData == 0) return nullptr;
  if (u->changeKind == kUpdateAfterCalculation) {
    Handle h = reinterpret_cast<Handle>(u->privateData);
    return *h == nullptr || GetHandleSize(h) < kRMOutputFlagCount ? nullptr : reinterpret_cast<const UInt8*>(*h);
  }
  return reinterpret_cast<const UInt8*>(u->privateData);
}

/* ---- Filling the variables ---- */

bool Shape(ObjectID v, SInt32 rows, SInt32 columns) {
  Handle sizes = NiceNewHandleClear(4);
  if (sizes == nullptr) return false;
  reinterpret_cast<SInt16*>(*sizes)[0] = SInt16(rows);
  reinterpret_cast<SInt16*>(*sizes)[1] = SInt16(columns);
  const OMStatus status = AdjustAGVarDimensions(v, 2, sizes);
  DisposeHandle(sizes);
  return status == kOMDone;
}

/* A table body from its numbers; the matrices show their lower triangle. */
void FillMatrixBody(ObjectID v, const std::vector<double>& values, SInt32 rows, SInt32 columns, bool lower) {
  MatrixHandle m = NewSizedMatrix(kMatExtended, lower ? kMatLowerTriangle : kMatFull, UInt32(rows), UInt32(columns));
  if (m == nullptr) {
    ClearAGVariable(v);
    return;
  }
  for (SInt32 i = 0; i < rows; ++i)
    for (SInt32 j = 0; j < columns && (!lower || j <= i); ++j)
      *reinterpret_cast<double*>(GetElement(m, UInt32(i + 1), UInt32(j + 1))) = values[size_t(i) * columns + j];
  // The variable gets its dimensions before its data, and if either step fails it is cleared, so
  // that a body never keeps a new shape with old numbers. The matrix is destroyed here on success
  // too, unlike the handle in StoreShorts.
  if (!Shape(v, rows, columns) || ReplaceVariableData(v, m, 1) != kOMDone) ClearAGVariable(v);
  KillMatrix(&m);
}

void StoreShorts(ObjectID variable, const std::vector<double>& values) {
  Handle data = values.empty() ? nullptr : NiceNewHandle(Size(values.size()) * 2);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    // The value is cut to 16 bits without a check, so callers must pass whole numbers that fit in
    // an SInt16.
    const SInt16 x = SInt16(values[i]);
    std::memcpy(*data + Size(i) * 2, &x, 2);
  }
  // The handle is disposed here just when the replacement fails; after a success it is the
  // variable's and must not be touched again.
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    DisposeHandle(data);
    ClearAGVariable(variable);
  }
}

/* The case summary: a column per count, a row per stratum and the total
   last (one row without strata). The body is a multi-variable whether or
   not the analysis has strata, since the stratum variable may be given
   after the table is made. */
void FillGroupCounts(ObjectID v, Handle record) {
  if (record == nullptr) {
    ClearAGVariable(v);
    return;
  }
  const SInt32 n = RMStratumRecords(RMRecordOf(record)->G);
  std::vector<SurvGroupCounts> rows;
  // The record keeps the total in entry 0 and the strata from entry 1, and this turns the order
  // round. With n = 3 the rows come from entries 1, 2, 0; with n = 1 the single row is entry 0.
  // The row names in Fill's case 3 rely on the total being last.
  for (SInt32 i = 0; i < n; ++i) rows.push_back(RMStrataOf(record)[i + 1 == n ? 0 : i + 1]);  // the total last
  StoreSummaryColumns(v, rows);
}

void FillStepwiseSummary(ObjectID v, Handle record, const SurvRegSettings& s) {
  if (record == nullptr || RMRecordOf(record)->steps == nullptr) {
    ClearAGVariable(v);
    return;
  }
  const SurvRegResultRecord r = *RMRecordOf(record);
  const SurvRegModel last = RMStepsOf(record)[r.lastStep];
  // The body is one packed record of 24 bytes: two doubles at 0 and 8, a 4-byte integer at 16 and
  // two 2-byte integers at 20 and 22. The order and widths must match the field types
  // TableVariables declares for output 3, so a change to one needs the same change to the other.
  UInt8 bytes[24];
  std::memcpy(bytes, &s.pEnter, 8), std::memcpy(bytes + 8, &s.pRemove, 8);
  std::memcpy(bytes + 16, &r.lastStep, 4), std::memcpy(bytes + 20, &last.termsIn, 2);
  std::memcpy(bytes + 22, &r.forcedTerms, 2);
  if (CopyDataToVariable(v, bytes, 24) != kOMDone) ClearAGVariable(v);
}

// Bit k of `kinds` selects title kTitleTests + k, so 5 gives entries 26 and 28. With a single kind
// the list comes back empty, since SurvRegSetTitle then names that test in the table's title and
// row names would say it twice.
std::vector<std::string> SurvRegFillTestNames(UInt8 kinds) {
  std::vector<std::string> texts;
  for (int k = 0; k < 3; ++k)
    if (kinds & (1 << k)) texts.push_back(Item(kRMTitles, SInt16(kTitleTests + k)));
  if (texts.size() < 2) texts.clear();
  return texts;
}

/* The confidence level as the risk ratios' table shows its numbers: the
   table's number format, its class default without a table. */
std::string LevelInTableFormat(double level, ObjectID table) {
  // These are the values used if the table has no number format to give, as when no table was
  // found and `table` is 0.
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  f.flavor = info.option;
  f.digits = SInt16(info.format);
  std::memcpy(f.value, &level, sizeof level);
  Str255 text;
  // Starts as an empty string so that the result is defined even if the formatter writes nothing.
  text[0] = 0;
  AltMString(text, &f, SInt16(info.format), kNumberTextWidth, false);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

/* The filler of item type t; `table` is the table whose number format the
   risk ratios' header follows (0: the risk ratios' own table). */
void Fill(ObjectID v, SInt16 t, SInt16 number, Handle record, const SurvRegSettings& s, VarUsage usage,
          ObjectID table = 0) {
  std::vector<double> values;
  std::vector<std::string> texts;
  SInt32 rows = 0, columns = 0;
  switch (t) {
    case 1: FillGroupCounts(v, record); return;
    case 2: FillHeaderWithIndStrings(v, kSurvSummaryColumns, 1, 6, nullptr, kHeaderNoExtra); return;
    case 3: {
      Str255 all;
      GetIndString(all, kUsageTexts, kUsageAll);
      // These names must run parallel to the rows FillGroupCounts stores: the levels first and the
      // name for all cases last, or that name alone when there are no strata.
      if (!Grouped(usage)) FillStringVariable(v, {Text(all)});
      else FillHeaderWithLevelNames(v, FindNthUsageID(kRoleStratum, 1, usage), all, kHeaderExtraLast);
      return;
    }
    case 5:
    case 20: FillHeaderWithIndStrings(v, kSurvTestColumns, 1, 3, nullptr, kHeaderNoExtra); return;
    // The value 7 sets all three test bits, so this header names the three tests whatever the
    // settings hold; case 20's partner, type 21, names just the kinds chosen for the test sets.
    case 6: FillStringVariable(v, SurvRegFillTestNames(7)); return;
    case 21: FillStringVariable(v, SurvRegFillTestNames(s.testKinds)); return;
    case 7: FillStepwiseSummary(v, record, s); return;
    case 8: FillHeaderWithIndStrings(v, kRMStepwiseRows, 1, 5, nullptr, kHeaderNoExtra); return;
    case 9:
    case 10:
    case 24:
    case 44:
    case 45:
      if (SurvRegFillParameterNames(record, usage, t, number, &texts)) FillStringVariable(v, texts);
      else ClearAGVariable(v);
      return;
    case 12:
      for (SInt16 k = 1; k <= 7; ++k) texts.push_back(Item(kRMEstimateColumns, k));
      // With a stepwise method the sixth heading is replaced by entry 8 of the list. The column
      // count stays at 7, so switching stepwise on or off needs this header rewritten but no new
      // shape.
      if (s.stepMethod != 0) texts[5] = Item(kRMEstimateColumns, 8);
      FillStringVariable(v, texts);
      return;
    case 14: FillHeaderWithIndStrings(v, kRMOutTermColumns, 1, 3, nullptr, kHeaderNoExtra); return;
    case 16: {
      const std::string level = LevelInTableFormat(s.confidence, table);
      FillStringVariable(v, {Item(kRMRiskRatioColumns, 1), level + Item(kRMRiskRatioColumns, 2),
                    level + Item(kRMRiskRatioColumns, 3)});
      return;
    }
    case 18:
      // Entries 15, 17 and 19 are the product-limit columns. With tableProductLimit set there are
      // 7 headings, without it 4: entries 13, 14, 16 and 18. The body has to have the same
      // columns, which is why a change of that setting refills both.
      for (SInt16 k : {13, 14, 15, 16, 17, 18, 19})
        if (s.tableProductLimit || (k != 15 && k != 17 && k != 19)) texts.push_back(Item(kRMSurvivalColumns, k));
      FillStringVariable(v, texts);
      return;
    case 23: {
      const Handle usable = SurvRegUsableRecord(record);
      // lastStep counts from 0 and item numbers count from 1. With lastStep = 2 there are 3 steps,
      // the numbers 1 to 3 are valid, and number 3 reads step 2. Without a usable record or steps
      // the count is 0 and each number fails the test below.
      const SInt32 steps = usable == nullptr || RMRecordOf(usable)->steps == nullptr ? 0 : RMRecordOf(usable)->lastStep + 1;
      if (number < 1 || number > steps) {
        ClearAGVariable(v);
        return;
      }
      Str255 base;
      GetIndString(base, kRMNotesList, kWordIteration);
      FillHeaderWithIncrementingString(v, base, 0, RMStepsOf(usable)[number - 1].iterations, nullptr, kHeaderNoExtra);
      return;
    }
    default:
      // The types left over are handled by range: 25 to 41 are the plots' coordinates, 51 to 61
      // the saved per-row columns, 62 to 69 the survival estimates' columns. What falls through
      // all of these is a table body or is cleared.
      if (t >= 25 && t <= 41) {
        if (!SurvRegPlotValues(record, s, t, number, &values)) ClearAGVariable(v);
        else StoreDoubles(v, values);
        return;
      }
      if (t >= 62 && t <= 69) {
        // Type 62 is the source of column 36, which SurvRegBuildSavedColumns creates as a short
        // variable; the other types in this range are doubles. Storing it as doubles would not fit
        // the variable's type.
        if (!SurvRegExtraValues(record, t, &values)) ClearAGVariable(v);
        else if (t == 62) StoreShorts(v, values);
        else StoreDoubles(v, values);
        return;
      }
      if (t >= 51 && t <= 61) {
        // With a split-by variable these columns get no values, in line with RunBuild, which then
        // does not build columns 25 to 35.
        if (UsesRole(usage, kRoleSplitBy) || !SurvRegSavedValues(record, s, t, number, &values)) ClearAGVariable(v);
        else StoreDoubles(v, values);
        return;
      }
      // Types 42 and 43 are the two matrices stored as a lower triangle; the other bodies are
      // stored in full.
      if (!SurvRegTableValues(record, s, t, number, &values, &rows, &columns)) ClearAGVariable(v);
      else FillMatrixBody(v, values, rows, columns, t == 42 || t == 43);
      return;
  }
}

/* Which list-1 variables an update refills. A computation without output
   flags (a failed one) refills everything; after a successful one the
   headers that hold no computed value stay as they are. */

using nbplugin::RefillFlags;
using nbplugin::RefillRow;
using nbplugin::RefillWhen;
constexpr SInt16 kFirst = nbplugin::kRefillFirstOutput, kLast = nbplugin::kRefillLastOutput;

/* A row of the computation's rules: outputs first to last refill when one
   of the flags is set, and all of them when no flags come. */
constexpr RefillRow Computed(SInt16 first, SInt16 last, UInt32 flags) {
  return RefillRow{kUpdateAfterCalculation, first, last, RefillWhen::OnFlags, flags, 0, true};
}
// Masks for the parts of a result a calculation can report as recomputed. They can be joined with
// |, as for the fitted survival table, which depends on the baseline and on the product-limit
// estimate.
constexpr UInt32 kRows = RefillFlags(kRMOutputRows), kModel = RefillFlags(kRMOutputModel),
                 kCaseValues = RefillFlags(kRMOutputCaseValues), kBaseline = RefillFlags(kRMOutputBaseline),
                 kResiduals = RefillFlags(kRMOutputResiduals), kProductLimit = RefillFlags(kRMOutputProductLimit);

// Each row gives a kind of change, a first and last item type (both included) and the condition
// for a refill. RMFillVariable asks these rules before it calls Fill, so a new item type or change
// flag needs its rows here as well as its case there. Among the saved columns' sources, offsets 1,
// 3 and 5 depend on the product-limit estimate and their neighbours up to 7 on the case values,
// which is why they are listed singly.
const RefillRow kSurvRegRefills[] = {
    {kUpdateBuild, kFirst, kLast, RefillWhen::Always},
    {kUpdateRefresh, kFirst, kLast, RefillWhen::Always},
    {kUpdateCosmetic, kRMItemCaseCells, kRMItemCaseCells, RefillWhen::OnFlags, RefillFlags(kRMNamesStratum)},
    {kUpdateCosmetic, kRMItemEstimateRows, kRMItemTermsOutRows, RefillWhen::OnFlags, RefillFlags(kRMNamesCovariate)},
    {kUpdateCosmetic, kRMItemIterationRows, kRMItemIterationRows, RefillWhen::OnFlags, RefillFlags(kRMNamesCovariate)},
    {kUpdateCosmetic, kRMItemMatrixNames, kRMItemRiskRatioRows, RefillWhen::OnFlags, RefillFlags(kRMNamesCovariate)},
    {kUpdateCosmetic, kRMItemScoreSource, kRMItemScoreSource, RefillWhen::OnFlags, RefillFlags(kRMNamesCovariate)},
    /* and only when the result holds a fit (SurvRegRefills) */
    {kUpdateNewVariables, kRMItemCaseCells, kRMItemCaseCells, RefillWhen::OnFlags, RefillFlags(kRMUsageGroupRemoved)},
    {kUpdateNewParameters, kRMItemEstimateColumns, kRMItemEstimateColumns, RefillWhen::OnFlags,
     RefillFlags(kRMChangeStepwiseSwitched)},
    {kUpdateNewParameters, kRMItemRiskRatios, kRMItemRiskRatioColumns, RefillWhen::OnFlags,
     RefillFlags(kRMChangeConfidence)},
    {kUpdateNewParameters, kRMItemFittedSurvival, kRMItemFittedSurvival, RefillWhen::OnFlags,
     RefillFlags(kRMChangeProductLimitTable), RefillFlags(kRMChangeRecalculate)},
    {kUpdateNewParameters, kRMItemFittedSurvivalColumns, kRMItemFittedSurvivalColumns, RefillWhen::OnFlags,
     RefillFlags(kRMChangeProductLimitTable)},
    {kUpdateNewParameters, kRMItemTestSetRows, kRMItemTestSetRows, RefillWhen::OnFlags, RefillFlags(kRMChangeTestKinds)},
    Computed(kRMItemCaseSummary, kRMItemCaseSummary, kRows),
    Computed(kRMItemCaseCells, kRMItemCaseCells, kRows),
    Computed(kRMItemGlobalTests, kRMItemGlobalTests, kModel),
    Computed(kRMItemStepwise, kRMItemStepwise, kModel),
    Computed(kRMItemEstimateRows, kRMItemEstimates, kModel),
    Computed(kRMItemTermsOut, kRMItemTermsOut, kModel),
    Computed(kRMItemRiskRatios, kRMItemRiskRatios, kModel),
    Computed(kRMItemFittedSurvival, kRMItemFittedSurvival, kBaseline | kProductLimit),
    Computed(kRMItemTestSets, kRMItemTestSets,
             RefillFlags(kRMOutputFirstTest, kRMOutputSecondTest, kRMOutputThirdTest)),
    Computed(kRMItemIterations, kRMItemIterationRows, kModel),
    Computed(kRMItemSurvivalX, kRMItemCensoredTimeX, kRows),
    Computed(kRMItemSurvivalY, kRMItemSurvivalY, kBaseline),
    Computed(kRMItemProductLimitY, kRMItemProductLimitY, kProductLimit),
    Computed(kRMItemFittedFailureY, kRMItemCumHazardY, kBaseline),
    Computed(kRMItemProductLimitCumHazardY, kRMItemProductLimitCumHazardY, kProductLimit),
    Computed(kRMItemLogCumHazardY, kRMItemLogCumHazardY, kBaseline),
    Computed(kRMItemProductLimitLogCumHazardY, kRMItemProductLimitLogCumHazardY, kProductLimit),
    Computed(kRMItemMartingaleY, kRMItemDevianceY, kResiduals),
    Computed(kRMItemProbabilityY, kRMItemProbabilityX, RefillFlags(kRMOutputProbabilityPlot)),
    Computed(kRMItemResidualX, kRMItemResidualX, kCaseValues),
    Computed(kRMItemCorrelations, kRMItemRiskRatioRows, kModel),
    Computed(kRMItemFirstSavedSource, kRMItemFirstSavedSource, kCaseValues),
    Computed(kRMItemFirstSavedSource + 1, kRMItemFirstSavedSource + 1, kProductLimit),
    Computed(kRMItemFirstSavedSource + 2, kRMItemFirstSavedSource + 2, kCaseValues),
    Computed(kRMItemFirstSavedSource + 3, kRMItemFirstSavedSource + 3, kProductLimit),
    Computed(kRMItemFirstSavedSource + 4, kRMItemFirstSavedSource + 4, kCaseValues),
    Computed(kRMItemFirstSavedSource + 5, kRMItemFirstSavedSource + 5, kProductLimit),
    Computed(kRMItemFirstSavedSource + 6, kRMItemFirstSavedSource + 7, kCaseValues),
    Computed(kRMItemFirstSavedSource + 8, kRMItemScoreSource, kResiduals),
    Computed(kRMItemFirstExtraSource, kRMItemFirstExtraSource + 1, kRows),
    Computed(kRMItemFirstExtraSource + 2, kRMItemFirstExtraSource + 2, kBaseline),
    Computed(kRMItemFirstExtraSource + 3, kRMItemFirstExtraSource + 3, kProductLimit),
    Computed(kRMItemFirstExtraSource + 4, kRMItemFirstExtraSource + 4, kBaseline),
    Computed(kRMItemFirstExtraSource + 5, kRMItemFirstExtraSource + 5, kProductLimit),
    Computed(kRMItemFirstExtraSource + 6, kRMItemFirstExtraSource + 6, kBaseline),
    Computed(kRMItemLastExtraSource, kRMItemLastExtraSource, kProductLimit),
    /* the headers: only without flags */
    {kUpdateAfterCalculation, kFirst, kLast, RefillWhen::Never, 0, 0, true},
    {kUpdateResynchronise, kRMItemCaseCells, kRMItemCaseCells, RefillWhen::Always},
    {kUpdateResynchronise, kRMItemFirstExtraSource, kRMItemLastExtraSource, RefillWhen::Always},
};

}  // namespace

// A change of variables without a result refills nothing, whatever the table says. `argument` may
// be null; for a calculation that means no flags came.
bool SurvRegRefills(SInt16 t, UInt32 kind, const UInt8* argument, bool haveRecord) {
  if (kind == kUpdateNewVariables && !haveRecord) return false;
  return nbplugin::TableRefills(kSurvRegRefills, t, kind, argument);
}

namespace {

/* ---- Titles and notes ---- */

std::string SurvRegTestSetName(const SurvRegSettings& s, SInt16 number) {
  if (number < 1 || number > s.testSetCount || s.testSetSizes == nullptr || s.testSetVars == nullptr) return {};
  const SInt32 sizes = SInt32(GetHandleSize(s.testSetSizes) / 2);
  const SInt32 vars = SInt32(GetHandleSize(s.testSetVars) / Size(sizeof(ObjectID)));
  SInt32 at = 0;
  // Adds up the sizes of the sets before this one to find where it starts. With sizes 2, 1, 3, set
  // 3 starts at index 3 and takes entries 3, 4 and 5.
  for (SInt16 k = 0; k < number - 1 && k < sizes; ++k) at += reinterpret_cast<const SInt16*>(*s.testSetSizes)[k];
  if (number > sizes) return {};
  const SInt16 n = reinterpret_cast<const SInt16*>(*s.testSetSizes)[number - 1];
  std::string text;
  // The second test stops at the end of the variable list, so sizes that add up to more than the
  // list holds shorten the name and do not read past the block.
  for (SInt16 j = 0; j < n && at + j < vars; ++j) {
    Str255 name;
    name[0] = 0;
    OMGetNameString(reinterpret_cast<const ObjectID*>(*s.testSetVars)[at + j], name);
    if (j > 0) text += Item(kRMNotesList, kWordSetJoin);
    text += Text(name);
  }
  return text;
}

// Outputs whose item number is a model step. SurvRegSetTitle and DescribeItem add the step to
// their text for these, and SurvRegNeedsTitle rebuilds their titles when stepwise is switched on
// or off.
bool PerStep(SInt16 output) { return output == 2 || output == 5 || output == 6 || output >= 16; }

// Joins the title from left to right: the output's own words, the time variable, the censor
// variable, then the test set, stratum, model, step and split-by variables where they apply.
// `number` is read as a test set for output 9, a stratum level for output 8 and a step for the
// outputs of PerStep.
void SurvRegSetTitle(ObjectID displayObject, SInt16 output, SInt16 number, Handle rep, const SurvRegSettings& s) {
  const VarUsage usage = UsageOfRep(rep);
  std::string text;
  if (output == 3) {
    text = s.stepMethod == 1 ? Item(kRMTitles, kTitleForward) : s.stepMethod == 2 ? Item(kRMTitles, kTitleBackward)
                                                                                     : std::string();
  } else if (output == 9) {
    const UInt8 kinds = s.testKinds & 7;
    // True when exactly one of the three test bits is set, so the title can name the test: kinds =
    // 4 takes entry 28. With a combination such as 3 the general wording is used and the rows
    // carry the test names instead.
    if (kinds == 1 || kinds == 2 || kinds == 4)
      text = Item(kRMTitles, SInt16(kTitleTests + (kinds == 1 ? 0 : kinds == 2 ? 1 : 2))) + Item(kRMTitles, kTitleTestOf);
    else
      text = Item(kRMTitles, kTitleSets);
  } else {
    text = Item(kRMTitles, output);
  }
  Str255 name;
  AltGetVarNameForNthUsage(kRoleTime, 1, usage, name);
  text += Text(name) + Item(kSurvTitleWords, kTitleCensorJoin);
  // Emptied first because without a censor variable nothing fills it, and the time variable's name
  // would otherwise appear a second time.
  name[0] = 0;
  if (UsesRole(usage, kRoleCensor)) AltGetVarNameForNthUsage(kRoleCensor, 1, usage, name);
  text += Text(name);
  if (output == 9) text += Item(kRMTitles, kTitleSetJoin) + SurvRegTestSetName(s, number);
  if (Grouped(usage)) {
    name[0] = 0;
    AltGetVarNameForNthUsage(kRoleStratum, 1, usage, name);
    // Output 8 has a table for each stratum level, so its title names the level along with the
    // variable; the other outputs name the variable alone.
    if (output == 8) {
      Str255 level;
      level[0] = 0;
      GetLevelNameForNthUsage(kRoleStratum, 1, number, 1, usage, level);
      text += Item(kSurvTitleWords, kTitleLevelJoin) + Text(name) + Item(kSurvNotesList, 2) + Text(level);
    } else {
      text += Item(kSurvTitleWords, kTitleStratumJoin) + Text(name);
    }
  }
  // The model is held between 0 and 4 so that a value outside that range cannot reach into the
  // titles that follow in the list; a model of 7 would read entry 24.
  text += Item(kRMTitles, kTitleModelJoin) + Item(kRMTitles, SInt16(kTitleModels + std::clamp<SInt32>(s.model, 0, 4)));
  // Steps are shown counting from 0 while item numbers count from 1, so the first table is titled
  // as step 0.
  if (s.stepMethod != 0 && PerStep(output)) text += Item(kRMTitles, kTitleStep) + std::to_string(number - 1);
  if (UsesRole(usage, kRoleSplitBy)) {
    Str255 open;
    GetIndString(open, kUsageTexts, kUsageSplitOpen);
    text += Text(open);
    Str255 list;
    list[0] = 0;
    GetVarNameListForUsage(kRoleSplitBy, usage, list);
    text += Text(list);
  }
  Str255 title;
  ToPascal(text, title);
  // The size includes the length byte, hence the + 1. The catenation is built after the new title
  // has been stored, and left alone if storing failed.
  if (ParameterAddValue(displayObject, kTitleKey, 1, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, displayObject);
}

/* Whether an update rebuilds an output's title. */
bool SurvRegNeedsTitle(SInt16 output, UInt32 kind, const UInt8* a, bool grouped) {
  bool needed = false;
  switch (kind) {
    case kUpdateBuild:
    case kUpdateNewVariables:
    case kUpdateResynchronise:
    case kUpdateRefresh: needed = true; break;
    case kUpdateCosmetic:
      // A test set's title lists its variables by name, so a renaming of whatever variable can
      // touch it; the others are rebuilt just for the names they contain.
      needed = output == kRMTestSets ||
               (a != nullptr && (a[kRMNamesOther] || a[kRMNamesSplit] || (output == kRMFittedSurvival && a[kRMNamesStratum])));
      break;
    case kUpdateNewParameters:
      needed = a != nullptr && (a[kRMChangeModel] || (output == kRMStepwiseSummary && a[kRMChangeStepwise]) ||
                               (output == kRMTestSets && a[kRMChangeTestSets]) ||
                               (PerStep(output) && a[kRMChangeStepwiseSwitched]));
      break;
    // The fitted survival tables carry a stratum level in their titles, and that level is looked
    // up again after each calculation.
    case kUpdateAfterCalculation: needed = output == kRMFittedSurvival && grouped; break;
    // Returns at once, so a number format change does not even ask the framework about the
    // catenated title.
    case kUpdateNumberFormat: return false;
    default: break;
  }
  return needed || ADNeedToUpdateTitleCatenation(SInt32(kind));
}

// A code for which the analysis has no text adds no note.
void AddNote(ObjectID displayObject, ObjectID analysis, AnalysisStatus code) {
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(analysis, code, text);
  if (text[0] > 0) AddNoteToDisplayObject(displayObject, text, 1);
}

// Notes go from the general to the particular: a failed or empty analysis gives one note and
// nothing else, then comes the output's own status, then remarks about the data and model. The
// caller removes the earlier notes first.
void WriteNotes(ObjectID displayObject, SInt16 output, SInt16 number, const ADUpdateContext* u,
                const SurvRegSettings& s) {
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->analysis;
  Handle record = RecordOf(u);
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  // The analysis reported success but there is no record that can be used, so the reader is told
  // there are no results and does not face an unexplained empty table.
  if (code == 0 && record == nullptr) code = kAnalysisNoResults;
  if (code != 0) {
    AddNote(displayObject, analysis, code);
    return;
  }
  code = SurvRegOutputStatus(record, s, output, number, Grouped(UsageOfRep(u->rep)));
  if (code != 0) AddNote(displayObject, analysis, code);
  // Most output codes mean there is nothing to show, so further remarks would be pointless. After
  // kNoteMissingGroup and kNoteStepwiseStep the remaining notes are still written.
  if (code != 0 && code != kNoteMissingGroup && code != kNoteStepwiseStep) return;
  if (RMRecordOf(record)->header.censorUndecided) AddNote(displayObject, analysis, kNoteUndecided);
  if (s.model != kPropHazards && s.logTime) AddNote(displayObject, analysis, kNoteLogTime);
}

// Formats are given to columns by position, so reordering the headings of these outputs means
// changing the numbers here. Outputs not named keep the format their table was created with.
void SetFormats(ObjectID table, SInt16 output) {
  if (output == 2 || output == 6 || output == 9) {
    SetSpreadSheetCellFormatting(table, kIntegerFormat, kEveryRow, 2);
    SetSpreadSheetCellFormatting(table, kRMProbabilityFormat, kEveryRow, 3);
  } else if (output == 4 || output == 5) {
    SetSpreadSheetCellFormatting(table, kIntegerFormat, kEveryRow, 1);
    SetSpreadSheetCellFormatting(table, kRMProbabilityFormat, kEveryRow, 6);
  }
}

/* ---- Building tables (1928) ---- */

struct Build : SurvivalBuild {
  SurvRegSettings settings{};
  SInt16 levels = 1;
  ObjectID groupColumn = 0;
};

// Describes an output's body and headers and has the framework create their variables. Filling
// them comes later, through RMFillVariable.
void TableVariables(Build& b, SInt16 output, SInt16 number) {
  TableVarsRequest q{};
  q.bodyType = SurvRegItemTypeFor(output, kRMRoleBody, b.grouped);
  q.bodyNumber = number;
  q.rowHeaderType = SurvRegItemTypeFor(output, kRMRoleRows, b.grouped);
  // An output without a row header has type 0, and its number is then left at 0 as well; the
  // column header below is treated the same way.
  q.rowHeaderNumber = q.rowHeaderType != 0 ? SurvRegItemNumberFor(output, kRMRoleRows, number) : 0;
  q.columnHeaderType = SurvRegItemTypeFor(output, kRMRoleColumns, b.grouped);
  q.columnHeaderNumber = q.columnHeaderType != 0 ? SurvRegItemNumberFor(output, kRMRoleColumns, number) : 0;
  GetIndString(q.name, kRMOutputNames, output);
  q.rowMajor = 1;
  Handle types = nullptr;
  auto fields = [&](std::initializer_list<UInt32> list) {
    types = NiceNewHandleClear(Size(list.size()) * 2);
    // EndBuild is relied on not to return: the loop below writes through `types` without another
    // test. The same holds for the other calls of EndBuild in the build steps.
    if (types == nullptr) EndBuild(b, memFullErr);
    SInt16 k = 0;
    for (UInt32 t : list) reinterpret_cast<SInt16*>(*types)[k++] = SInt16(t);
    q.count = k;
    q.types = types;
  };
  // The six types stand for the six columns of the case summary, so `columns` must agree with the
  // length of this list and with the six headings of item type 2.
  if (output == 1) {
    fields({kLongType, kLongType, kLongType, kExtendedType, kLongType, kLongType});
    q.bodyKind = kTableBodyMulti, q.rows = 1, q.columns = 6, q.orientation = 0;
  } else if (output == 3) {
    fields({kExtendedType, kExtendedType, kLongType, kShortType, kShortType});
    q.bodyKind = kTableBodyRecord, q.rows = 5, q.columns = 1;
  } else {
    // Created as a single cell; FillMatrixBody gives it its true number of rows and columns when
    // the result is known.
    q.bodyKind = kTableBodyMatrix;
    q.dataType = kExtendedType;
    q.rows = 1, q.columns = 1;
  }
  const SInt16 status = SetUpTableVars(&q, b.display, b.usage, nullptr, b.displayData);
  // Disposed before the status is looked at, because EndBuild would leave the function and the
  // handle would be lost.
  if (types != nullptr) DisposeHandle(types);
  if (status != kOMDone) EndBuild(b, status);
}

void BuildTables(Build& b, SInt16 output) {
  BuildTableOutputs(
      b, output, SurvRegItemCount(output, b.record, b.settings, b.levels), kTableKind,
      [&](SInt16 number) { TableVariables(b, output, number); }, RMFillVariable, RMFillTable);
}

// List entry t - 24 is the base name, so types 25 to 41 use entries 1 to 17. With strata the
// level's name is added, which tells the variables of one type apart and also makes the name go
// stale when the levels change; RMFillVariable renews it then.
std::string PlotVarName(SInt16 t, SInt16 number, VarUsage usage) {
  std::string text = Item(kRMPlotNames, SInt16(t - 24));
  if (Grouped(usage)) {
    Str255 level;
    level[0] = 0;
    GetLevelNameForNthUsage(kRoleStratum, 1, number, 1, usage, level);
    text += " " + Item(kSurvNotesList, 6) + Text(level) + Item(kSurvNotesList, 7);
  }
  return text;
}

/* One plot of a graph, its x and y variables found in list 1 or made now. */
void BuildPlot(Build& b, SInt16 output, SInt16 number, ObjectID* existing) {
  const ObjectID there = ADGetItemID(b.displayData, kADViewDisplays, UInt16(output), UInt16(number), nullptr, 0);
  if (there != 0) {
    if (*existing == 0) *existing = there;
    return;
  }
  AnnounceBuild(b);
  SInt16 types[2] = {0, 0};
  // The helper answers x first, but the arrays here keep y at index 0 and x at index 1; `types`,
  // `roles`, `ids` and `made` all follow that order.
  SurvRegPlotItemTypes(output, &types[1], &types[0]);
  const SInt16 roles[2] = {kRolePlotY, kRolePlotX};
  ObjectID ids[2] = {0, 0};
  bool made[2] = {false, false};
  for (int i = 0; i < 2; ++i) {
    // Looks for the variable under its type and number before making one, so plots that use the
    // same x values share a single variable and a rebuilt plot takes up the one already listed.
    ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(types[i]), UInt16(number), nullptr, 0);
    if (v == 0) {
      Str255 name;
      ToPascal(PlotVarName(types[i], number, UsageOfRep(b.rep)), name);
      v = CreateResultVariable(kExtendedType, b.display, name, 1);
      if (v == 0) EndBuild(b, kAnalysisNotAnswered);
      const ADItem item{v, types[i], number, 0};
      if (ADInsertItems(b.displayData, kADResultVariables, 1, &item) != kOMDone) {
        // The list did not accept the variable, so nothing else would dispose of it; it has to go
        // before EndBuild leaves.
        OMDisposeObject(&v);
        EndBuild(b, kAnalysisNotAnswered);
      }
      made[i] = true;
    }
    ids[i] = v;
  }
  UsePlotVariables(b, ids, roles);
  b.request.itemType = output;
  b.request.itemNumber = number;
  b.request.innardClass = output >= 10 && output <= 12 ? kTBiLinePlotClass : kTBiPointPlotClass;
  b.request.existingInnard = *existing;
  b.request.displayOption = kColumnKind;
  const ObjectID plot = CreateViewDisplay(&b.request);
  if (plot == 0) EndBuild(b, kAnalysisNotAnswered);
  if (*existing == 0) *existing = plot;
  UpdateDisplayRequests(b.rep, output, 1, 1);
  const ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
  for (int i = 0; i < 2; ++i) {
    // Variables that were already in the list have been filled before, so just the new ones are.
    if (!made[i]) continue;
    const ADItem item{ids[i], types[i], number, 0};
    RMFillVariable(&item, &u);
  }
  const ADItem view{plot, output, number, 0};
  SurvRegSetAttributes(&view, &u);
  // Styling is left to a task that runs after the build; TRMSurvDisplay passes it on to
  // SurvRegStyleTask with this plot as its parameter.
  if (output == 10) AppendTypedTaskToQueue(b.display, plot, kStyleTaskType);
  const SInt16 legend = output == 22 || output == 23 ? 3 : 4;
  const OMStatus status = ParameterAddValue(plot, kLegendKey, number, sizeof legend, &legend);
  // Set before the status is tested, since the plot exists even if its legend entry could not be
  // stored.
  b.added = true;
  if (status != kOMDone) EndBuild(b, status);
}

/* Overlays asked for on their own ride on the main plots of graphs that
   this build did not make. */
void SurvRegBuildOverlays(Build& b, const std::vector<SInt16>& types) {
  auto asked = [&types](SInt16 t) { return std::find(types.begin(), types.end(), t) != types.end(); };
  for (SInt16 p : {10, 11, 12}) {
    // A graph that is itself in the request has had its overlays made by SurvRegBuildPlots
    // according to the settings, so it is passed over here.
    if (asked(p)) continue;
    std::vector<SInt16> slots;
    if (p == 10 && asked(22)) slots.push_back(22);
    if (p == 10 && asked(23)) slots.push_back(23);
    // The product-limit overlay of plot p has type p + 9: 19, 20 and 21 for plots 10, 11 and 12.
    // Types 22 and 23 are the marks and belong to plot 10 alone.
    if (asked(SInt16(p + 9))) slots.push_back(SInt16(p + 9));
    if (slots.empty()) continue;
    const UInt32 plots = ADCountItems(b.displayData, kADViewDisplays, UInt16(p));
    UInt32 found = 0;
    // Numbers can have gaps when plots have been removed, so the search goes on until as many
    // plots are found as the list counts. The upper limit ends it if the count is never reached
    // and keeps the 16-bit `n` from overflowing.
    for (SInt16 n = 1; found < plots && n < 0x7FFF; ++n) {
      ObjectID existing = ADGetItemID(b.displayData, kADViewDisplays, UInt16(p), UInt16(n), nullptr, 0);
      if (existing == 0) continue;
      ++found;
      for (SInt16 slot : slots) BuildPlot(b, slot, n, &existing);
    }
  }
  DisposeVarUsage(&b.usage);
  b.usage = NewVarUsage(3);
  if (b.usage == nullptr) EndBuild(b, memFullErr);
  b.request.usage = b.usage;
  b.request.existingInnard = 0;
}

/* The fitted survival curve of a parametric model, in the survival plot's
   graph; its values come from the result. */
void SurvRegBuildCurve(Build& b) {
  const ObjectID plot = ADGetItemID(b.displayData, kADViewDisplays, 10, 1, nullptr, 0);
  // There is one curve at most, numbered 1 and tied to the first survival plot. This test makes
  // repeated calls harmless, as when SurvRegBuildPlots calls it once for each level.
  if (plot == 0 || ADGetItemID(b.displayData, kADViewDisplays, 24, 1, nullptr, 0) != 0) return;
  AnnounceBuild(b);
  b.request.itemType = 24;
  b.request.itemNumber = 1;
  b.request.innardClass = kCurveClass;
  b.request.displayOption = 0;
  // The curve takes its values from the result and has no variables, so the request goes out
  // without a usage. The build's own usage is put back straight after the call, before the failure
  // test, so that both ways out leave the request complete.
  b.request.usage = nullptr;
  b.request.existingInnard = plot;
  const ObjectID curve = CreateLineOrCurveDisplay(&b.request);
  b.request.usage = b.usage;
  // A curve that cannot be made is left out and the build goes on, unlike a plot, whose failure
  // ends it.
  if (curve == 0) return;
  UpdateDisplayRequests(b.rep, kRMFittedCurve, 1, 1);
  UpdatePlottedCurve(curve);
  b.added = true;
}

/* The graph of output p (10-15): a main plot per stratum level, with the
   overlays the settings ask for on the survival, hazard and log plots. */
void SurvRegBuildPlots(Build& b, SInt16 p) {
  // The main plot comes first, so it is the one that opens the graph the overlays join.
  std::vector<SInt16> slots = {p};
  if (p == 10 && b.settings.common.failureMarks) slots.push_back(22);
  if (p == 10 && b.settings.common.censorMarks) slots.push_back(23);
  if (p >= 10 && p <= 12 && b.settings.plotProductLimit) slots.push_back(SInt16(p + 9));
  // Declared outside the loop so that all levels share one graph. With 3 levels, failure marks and
  // the product-limit overlay, plot 10 gets 3 slots for each level, 9 plots in a single graph.
  ObjectID existing = 0;
  for (SInt16 n = 1; n <= b.levels; ++n) {
    for (SInt16 slot : slots) BuildPlot(b, slot, n, &existing);
    if (p == 10 && b.settings.model != kPropHazards) SurvRegBuildCurve(b);
  }
  // The plots used the usage for their own pair of variables, so the outputs that follow get a new
  // one. The request holds a pointer to it and must be given the new one, and existingInnard goes
  // back to 0 or the next output would land in this graph.
  DisposeVarUsage(&b.usage);
  b.usage = NewVarUsage(3);
  if (b.usage == nullptr) EndBuild(b, memFullErr);
  b.request.usage = b.usage;
  b.request.existingInnard = 0;
}

/* The saved per-row columns of output c (25-35) in the time variable's
   data set: one column, or for the score residuals one per parameter of
   the final model step. */
void SurvRegBuildSavedColumns(Build& b, SInt16 c) {
  // Columns 25 to 35 hold a value for each row of the analysed data; from 36 on they are survival
  // estimates and live in a data set of their own. If that data set is not there, no column is
  // made and the build continues.
  const ObjectID dataSet = c <= 35 ? b.settings.calcDataSetId : b.settings.extraDataSetId;
  if (dataSet == 0 || !OMObjectIsReallyHere(dataSet)) return;
  SInt32 count = 1;
  if (c == 35) {
    // The number of score residual columns is known just from a fit, so without a usable record or
    // steps none are made.
    const Handle usable = SurvRegUsableRecord(b.record);
    count = usable == nullptr || RMRecordOf(usable)->steps == nullptr
                ? 0
                : SInt16(RMStepsOf(usable)[RMRecordOf(usable)->lastStep].params);
  }
  for (SInt32 n = 1; n <= count; ++n) {
    if (ADGetItemID(b.displayData, kADCalculatedVariables, UInt16(c), UInt16(n), nullptr, 0) != 0) continue;
    AnnounceBuild(b);
    b.added = true;
    // Entry c - 24 names the column. From column 37 on these are entries 13 to 19, the same words
    // that head the fitted survival table.
    std::string text = Item(kRMSurvivalColumns, SInt16(c - 24));
    if (c == 35)
      text += " " + Item(kSurvNotesList, 6) + SurvRegParameterName(b.record, UsageOfRep(b.rep), SInt16(n)) +
              Item(kSurvNotesList, 7);
    const UInt32 dataType = c == 36 ? kShortType : kExtendedType;
    Str255 name;
    ToPascal(text, name);
    // The source variable of column c has item type c + 26: 25 gives 51, 35 gives 61 and 36 gives
    // 62. RMFillVariable goes the other way by taking 26 off, and MapVarSpecs uses the same
    // distance.
    const SInt16 itemType = SInt16(c + 26);
    ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(itemType), UInt16(n), nullptr, 0);
    if (v == 0) {
      v = CreateResultVariable(dataType, b.display, name, 1);
      if (v == 0) EndBuild(b, kAnalysisNotAnswered);
      if (c == 36) MakeVariableNominal(v);
      const ADItem item{v, itemType, SInt16(n), 0};
      if (ADInsertItems(b.displayData, kADResultVariables, 1, &item) != kOMDone) {
        OMDisposeObject(&v);
        EndBuild(b, kAnalysisNotAnswered);
      }
    }
    // A calculated column refers to one source variable, so the usage is replaced by one with a
    // single entry before each column is created.
    DisposeVarUsage(&b.usage);
    b.usage = NewVarUsage(1);
    if (b.usage == nullptr) EndBuild(b, memFullErr);
    const VarUsageEntry e{v, kRMRoleSaved, kMappedAppearance, 0};
    SetUsageEntry(b.usage, 1, &e);
    b.request.usage = b.usage;
    b.request.itemType = c;
    b.request.itemNumber = SInt16(n);
    b.request.innardClass = kTCalcVariableClass;
    b.request.existingInnard = 0;
    b.request.displayOption = kColumnKind;
    const ObjectID calc = CreateCalcVar(dataType, v, name, dataSet, &b.request);
    if (calc == 0) EndBuild(b, kAnalysisNotAnswered);
    if (c == 36) {
      MakeVariableNominal(calc);
      // Remembered so that RunBuild can move the column to the front once the other columns stand
      // in the data set.
      b.groupColumn = calc;
    }
    UpdateDisplayRequests(b.rep, c, 1, 0);
    const ADUpdateContext u{b.displayData, b.rep, UInt16(b.status), kUpdateBuild, 0};
    const ADItem item{v, itemType, SInt16(n), 0};
    // Done after the column has been created, because RMFillVariable looks the column up in the
    // display's list to set its row count. It also runs when the source variable already existed,
    // since the column is new either way.
    RMFillVariable(&item, &u);
  }
  /* A fresh usage for the tables that follow. */
  DisposeVarUsage(&b.usage);
  b.usage = NewVarUsage(3);
  if (b.usage == nullptr) EndBuild(b, memFullErr);
  b.request.usage = b.usage;
}

/* The group column leads the survival estimates' data set. */
void SurvRegMoveGroupColumn(Build& b) {
  const ObjectID dataSet = b.settings.extraDataSetId;
  if (dataSet == 0 || ReturnDataSetPtr(dataSet) == nullptr) return;
  const SInt32 at = GetColumnIndexFromId(dataSet, b.groupColumn);
  // An index of 1 means the column already leads, and anything lower gives no column to move.
  if (at <= 1) return;
  // Taken out first and put in afterwards; if it cannot be taken out it stays where it is, so the
  // data set does not get it twice.
  if (YankVariablesFromDataSet(dataSet, at, at, 0) != kOMDone) return;
  InsertVariableIntoDataSet(dataSet, b.groupColumn, 0);
}

OMStatus RunBuild(Build& b, const std::vector<SInt16>& types, ObjectID view) {
  return RunInFailContext(b.fail, [&] {
    SignalStart();
    b.signalled = true;
    const SurvRegSettings* s = RMRepSettingsOf(b.rep);
    if (types.empty() || s == nullptr || b.displayData == nullptr || *b.displayData == nullptr)
      EndBuild(b, kAnalysisNotAnswered);
    // The build works from this copy, so all its outputs follow the same settings.
    b.settings = *s;
    PrepareBuild(b, view);
    b.grouped = Grouped(UsageOfRep(b.rep));
    b.levels = Levels(UsageOfRep(b.rep));
    b.record = RecordOf(b.rep, b.status);
    for (const SInt16 t : types) {
      // The user's wish to stop is looked at between outputs, so an output once begun is finished.
      if (StopComputation()) EndBuild(b, kOMCancelled);
      // Tables are asked for first because their types lie on both sides of the plots' range. The
      // overlay types 19 to 23 match no branch here; SurvRegBuildOverlays takes them after the
      // loop, when the main plots of this request exist.
      if (SurvRegIsTable(t)) BuildTables(b, t);
      else if (t >= 25 && t <= 35 && !UsesRole(UsageOfRep(b.rep), kRoleSplitBy)) SurvRegBuildSavedColumns(b, t);
      else if (t >= 36 && t <= 43) SurvRegBuildSavedColumns(b, t);
      else if (t >= 10 && t <= 15) SurvRegBuildPlots(b, t);
      else if (t == 24 && b.settings.model != kPropHazards) SurvRegBuildCurve(b);
    }
    SurvRegBuildOverlays(b, types);
    if (b.groupColumn != 0) SurvRegMoveGroupColumn(b);
    // A build that went well ends through EndBuild too, so the closing work is in one place for
    // success, failure and cancelling.
    EndBuild(b, kOMDone);
  });
}

OMStatus DisplayBuild(OMMessage* msg) {
  Build b;
  return AnswerDisplayBuild(msg, [](Handle rep) { return SetUpCurrentAnalysis(rep, nullptr) != 0; }, b,
                            [&](const std::vector<SInt16>& types, ObjectID view) { return RunBuild(b, types, view); });
}

/* ---- The variables of an output (1939, 1940) ---- */

OMStatus MapVarSpecs(OMMessage* msg) {
  VarSpecMapMessage& m = OMArgs<VarSpecMapMessage>(msg);
  m.answer = nullptr;
  const SInt16 output = m.item.type;
  // The fitted curve, output 24, is turned away because it has no variables to name.
  if (output < 1 || output > kRMDisplayTypes || output == 24) return kAnalysisNotAnswered;
  Handle data = msg->data;
  if (data == nullptr || *data == nullptr) return kAnalysisNotAnswered;
  const bool grouped = Grouped(UsageOfDisplayAnalysis(data));
  // The roles answered for when the request names none. Output 3 has a body and row names, output
  // 8 a body and column names, the remaining tables have both headers; plots have y and x, saved
  // columns their one source.
  std::vector<SInt16> fallback;
  if (SurvRegIsTable(output)) {
    fallback = {kRMRoleBody, SInt16(output == 3 ? kRMRoleRows : kRMRoleColumns)};
    if (output != 3 && output != 8) fallback.push_back(kRMRoleRows);
  } else if (output >= 25) {
    fallback = {kRMRoleSaved};
  } else if (SInt16 x = 0, y = 0; SurvRegPlotItemTypes(output, &x, &y)) {
    fallback = {kRolePlotY, kRolePlotX};
  }
  return AnswerVarSpecMap(msg, RequestedRoles(m, fallback), [&](SInt16 role, SInt16* itemType, SInt16* number) {
    SInt16 x = 0, y = 0;
    const bool plot = SurvRegPlotItemTypes(output, &x, &y);
    *itemType = role == kRMRoleSaved && output >= 25 ? SInt16(output + 26)
                : plot                               ? (role == kRolePlotY ? y : role == kRolePlotX ? x : SInt16(0))
                                                     : SurvRegItemTypeFor(output, role, grouped);
    *number = SurvRegItemNumberFor(output, role, m.item.number);
  });
}

/* ---- Item description (1756) ---- */

OMStatus DescribeItem(OMMessage* msg) {
  ItemDescriptionMessage& m = OMArgs<ItemDescriptionMessage>(msg);
  // The framework's description is filled in first and stands wherever this function returns early
  // or finds no text of its own.
  GetADItemDescription(msg->data, kRMSurvCode, 0, 1, &m);
  if (msg->data == nullptr || *msg->data == nullptr || m.store == nullptr) return kOMDone;
  const SInt16 type = m.item.type;
  if (type < 1 || type > 18) return kOMDone;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*msg->data)->analysis;
  Handle parameters = nullptr;
  VarUsage usage = nullptr;
  SubsetInfoHandle subsets = nullptr;
  GetAnalysisInfo(analysis, &parameters, &usage, &subsets);
  std::string text = Item(kRMOutputNames, type), suffix;
  const bool haveSettings = parameters != nullptr && *parameters != nullptr &&
                            GetHandleSize(parameters) >= Size(sizeof(SurvRegSettings));
  if (haveSettings && RMSettingsOf(parameters)->stepMethod != 0 && PerStep(type))
    suffix = std::to_string(m.item.number - 1);
  // This cannot overwrite a step suffix, because output 8 is not one of the outputs of PerStep.
  if (type == 8 && Grouped(usage)) {
    Str255 level;
    level[0] = 0;
    GetLevelNameForNthUsage(kRoleStratum, 1, m.item.number, 1, usage, level);
    suffix = Text(level);
  }
  if (!suffix.empty()) text += " " + Item(kSurvNotesList, 6) + suffix + Item(kSurvNotesList, 7);
  Str255 p;
  ToPascal(text, p);
  // The string is made in the store the message brings along, so the asker's store holds it and
  // nothing is disposed here.
  if (p[0] > 0) m.description = SSNewPString(m.store, p);
  return kOMDone;
}

/* ---- The survival plot's style task ---- */

/* The main plot of the survival plot draws its steps without symbols; a
   parametric model's main plot, which only spans the axes, draws no line
   either (the fitted curve shows the model). The legend then shows the
   plots as drawn. */
void SurvRegStyleTask(ObjectID display, ObjectID plot) {
  // The task runs some time after it was queued, and the plot may have been deleted by then.
  if (plot == 0 || !OMObjectIsReallyHere(plot)) return;
  Handle data = OMGetObjectData(display);
  if (data == nullptr || *data == nullptr) return;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*data)->analysis;
  Handle parameters = ReturnAnalysisParameters(analysis);
  const bool parametric = parameters != nullptr && *parameters != nullptr &&
                          GetHandleSize(parameters) >= Size(sizeof(SurvRegSettings)) &&
                          RMSettingsOf(parameters)->model != kPropHazards;
  ItemStyleAttributes style{};
  // `present` says which of the fields below count. The 0x80 bit joins for a parametric model
  // alone, so the pen width of 0 takes the line away there and is ignored for the proportional
  // hazards model: 0xC080 against 0xC000.
  style.present = UInt16(0xC000 | (parametric ? 0x80 : 0));
  style.plotSymbol = 0;
  style.plotSymbolSize = 0;
  style.penWidth = 0;
  StyleSurvivalCurve(plot, style);
}

/* ---- A disposed output (25) ---- */

/* A disposed table or column leaves the display's lists; the last
   test-set table takes the test sets with it, a saved column its bit of
   the mask (the score residuals' with their last column). */
OMStatus DisplayChanged(OMChangeNoticeMessage& m) {
  if (!DisplayHearsNotice(m)) return kAnalysisNotAnswered;
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*m.header.data)->analysis;
  Handle settings = ReturnAnalysisParameters(analysis);
  const bool haveSettings = settings != nullptr && *settings != nullptr &&
                            GetHandleSize(settings) >= Size(sizeof(SurvRegSettings));
  // Both counts are taken before the framework drops the disposed items, so they still include
  // them, and each disposal counts one down. Reaching 0 means the last one is going: with 2
  // test-set tables, disposing of one leaves the settings alone.
  SInt32 testTables = GetDisplayCount(analysis, kRMTestSets), scoreColumns = GetDisplayCount(analysis, kRMLastSavedColumn);
  bool announced = false;
  auto announce = [&] {
    // Announced before the first change to the settings and once for each notice, however many
    // outputs it covers. If no setting changes, the analysis is not marked at all.
    if (!announced) OMImChanging(analysis, kChangeSavedOnly);
    announced = true;
  };
  ForEachDisposedOutput(m, [&](UInt16 type, UInt16 list) {
    if (!haveSettings) return;
    if (list == kADViewDisplays && type == kRMTestSets && --testTables == 0) {
      announce();
      SurvRegSettings* s = RMSettingsOf(settings);
      // Clears the three test bits and keeps the rest of the byte.
      s->testKinds = UInt8(s->testKinds & ~0x07);
      s->testSetCount = 0;
      if (s->testSetSizes != nullptr) DisposeHandle(s->testSetSizes);
      // Set to null after disposal because the settings live on, and SurvRegTestSetName takes null
      // to mean that there are no sets.
      s->testSetSizes = nullptr;
      if (s->testSetVars != nullptr) DisposeHandle(s->testSetVars);
      s->testSetVars = nullptr;
    } else if (list == kADCalculatedVariables && type >= kRMFirstSavedColumn && type <= kRMLastSavedColumn && (type < kRMLastSavedColumn || --scoreColumns == 0)) {
      announce();
      SurvRegSettings* s = RMSettingsOf(settings);
      // The bit number is the column type less 24, so column 25 has bit 1 and column 35 bit 11.
      // From a mask of 0x0A, disposing of column 25 leaves 0x08 and the mode at 3; once column 27
      // goes too, mask and mode are both 0.
      s->common.savedMask &= ~(1u << (type - 24));
      s->common.savedMode = s->common.savedMask == 0 ? 0 : 3;
    }
  });
  /* The framework's display forgets the items of its own lists. */
  OMInheritMessage(&m.header);
  return kOMDone;
}

/* ---- The saved columns after a document is read (1020) ---- */

/* The saved per-row columns go back at the end of the data set the
   analysis names (its time variable's), in list order. */
OMStatus AttachSavedColumns(OMMessage* m) {
  // In this message the field named `column` holds the data set that is to receive the columns.
  const ObjectID dataSet = OMArgs<ColumnDataSetMessage>(m).column;
  Handle data = m->data;
  if (dataSet == 0 || data == nullptr || *data == nullptr) return kOMDone;
  ADItem* items = nullptr;
  SInt32 count = 0;
  ADGetItemList(data, kADCalculatedVariables, &items, &count);
  // Types 25 to 35 alone are put back here; the survival estimates' columns, from 36 on, are not
  // part of the input's data set.
  std::vector<ObjectID> ids;
  for (SInt32 i = 0; i < count; ++i)
    if (items[i].type >= 25 && items[i].type <= 35) ids.push_back(items[i].object);
  if (ids.empty()) return kOMDone;
  Handle h = NiceNewHandleClear(Size(ids.size()) * 4);
  if (h == nullptr) return kOMDone;
  std::memcpy(*h, ids.data(), ids.size() * 4);
  TackVariablesOntoDataSet(dataSet, SInt32(ids.size()), h, -2);  // before the input column
  DisposeHandle(h);
  return kOMDone;
}

/* ---- 1059: every item, then the calculated columns' names ---- */

/* The score residual columns follow their parameters' names and the
   survival estimates' columns the stratum variable; on a full update all
   take their names again. */
OMStatus UpdateAllItems(OMMessage* msg) {
  // The framework's update comes first and the names after it, and its status is what is answered
  // in the end.
  const OMStatus status = DispatchDisplay(RMDescription(), msg);
  const UpdateOutputsMessage& m = OMArgs<UpdateOutputsMessage>(msg);
  Handle data = msg->data;
  if (data == nullptr || *data == nullptr || RMRepSettingsOf(m.rep) == nullptr) return status;
  const ADUpdateContext u{data, m.rep, UInt16(m.status), m.kind, m.argument};
  const UInt8* a = ArgumentOf(&u);
  Handle record = RecordOf(&u);
  ADItem* items = nullptr;
  SInt32 count = 0;
  ADGetItemList(data, kADCalculatedVariables, &items, &count);
  // The list is copied before the renaming starts, so the loop does not depend on the framework's
  // pointer staying valid through the calls it makes.
  const std::vector<ADItem> columns(items, items + std::max<SInt32>(count, 0));
  for (const ADItem& c : columns) {
    const bool all = m.kind == kUpdateRefresh;
    // These names contain a parameter's name, which can change when a covariate is renamed, when a
    // calculation ends with other terms, or when the document is matched up again.
    const bool score = c.type == kRMLastSavedColumn && ((m.kind == kUpdateCosmetic && a != nullptr && a[kRMNamesCovariate]) ||
                                        m.kind == kUpdateAfterCalculation || m.kind == kUpdateResynchronise);
    const bool extra = c.type >= kRMExtraGroup && ((m.kind == kUpdateCosmetic && a != nullptr && a[kRMNamesSplit]) ||
                                        m.kind == kUpdateResynchronise);
    if (!(all || score || extra) || !OMObjectIsReallyHere(c.object)) continue;
    std::string text = Item(kRMSurvivalColumns, SInt16(c.type - 24));
    if (c.type == 35)
      text += " " + Item(kSurvNotesList, 6) + SurvRegParameterName(record, UsageOfRep(m.rep), c.number) +
              Item(kSurvNotesList, 7);
    Str255 name;
    ToPascal(text, name);
    OMSetNameString(c.object, name);
  }
  return status;
}

/* ---- 1032: a table's number format ---- */

/* The framework reformats the item; the risk ratios' column header, which
   shows the confidence level, is written again with it. */
OMStatus SurvRegReformat(OMMessage* msg) {
  // Has to run first: the header below is written in the table's format, which must be the new one
  // by then.
  const OMStatus status = DispatchDisplay(RMDescription(), msg);
  const NumberFormatMessage& m = OMArgs<NumberFormatMessage>(msg);
  Handle data = msg->data;
  const SurvRegSettings* s = RMRepSettingsOf(m.rep);
  // Item type 7 is the risk ratios' table; a new format on another table has no header text
  // depending on it.
  if (data == nullptr || *data == nullptr || s == nullptr || m.item.type != 7) return status;
  const ObjectID header = ADGetItemID(data, kADResultVariables, 16, 1, nullptr, 0);
  if (header != 0) Fill(header, 16, 1, RecordOf(m.rep, m.status), *s, UsageOfRep(m.rep), m.item.object);
  return status;
}

/* ---- Axis defaults (1944) ---- */

OMStatus AxisDefault(OMMessage* msg) {
  DisplayGraphQueryMessage& m = OMArgs<DisplayGraphQueryMessage>(msg);
  const SInt16 type = m.itemType;
  const bool plot = (type >= 10 && type <= 15) || (type >= 19 && type <= 23);
  // Dimensions 0 and 1 are the plot's two axes; a question about another dimension or about a
  // table is left for others to answer.
  if (!plot || m.dimension > 1) return kAnalysisNotAnswered;
  if (m.dimension == 0) {
    m.endInset = type == 12 ? 0 : 10;
    m.noZeroLine = 1;
  } else {
    // For this axis plot 10 gets an inset of 10 and no zero line, while plot 13 gets an inset of 0
    // and keeps its zero line.
    m.endInset = type == 10 || type == 11 || type == 15 ? 10 : 0;
    m.noZeroLine = type == 13 || type == 14 ? 0 : 1;
  }
  return kOMDone;
}

}  // namespace

/* The fill step of a list-1 variable. */
OMStatus RMFillVariable(const ADItem* item, const ADUpdateContext* u) {
  const SurvRegSettings* s = RMRepSettingsOf(u->rep);
  if (s == nullptr || !OMObjectIsReallyHere(item->object)) return kOMDone;
  Handle record = RecordOf(u);
  // Handled before the argument is read as flags, since it is a NumberInfo for this kind of
  // change. Values stay as they are; just the variable's format changes.
  if (u->changeKind == kUpdateNumberFormat) {
    if (u->privateData != 0) UpdateAGVarAttributes(item->object, reinterpret_cast<const NumberInfo*>(u->privateData));
    return kOMDone;
  }
  // The plot variables' names are renewed before the refill rules are asked, because a renamed
  // stratum level changes the name and leaves the values alone. The conditions list the changes
  // after which a level's name may differ.
  if (item->type >= kRMItemSurvivalX && item->type <= kRMItemResidualX) {
    const UInt8* a = ArgumentOf(u);
    const UInt32 kind = u->changeKind;
    const bool grouped = Grouped(UsageOfRep(u->rep));
    if ((kind == kUpdateCosmetic && a != nullptr && a[kRMNamesStratum]) ||
        (kind == kUpdateNewVariables && a != nullptr && a[kRMUsageGroupRemoved]) ||
        (kind == kUpdateAfterCalculation && grouped) || kind == kUpdateResynchronise || kind == kUpdateRefresh) {
      Str255 name;
      ToPascal(PlotVarName(item->type, item->number, UsageOfRep(u->rep)), name);
      OMSetNameString(item->object, name);
    }
  }
  if (!SurvRegRefills(item->type, u->changeKind, ArgumentOf(u), record != nullptr)) return kOMDone;
  // Just the risk ratios' column header needs its table; the other items pass 0, which Fill does
  // not use.
  const ObjectID riskTable =
      item->type == 16 ? ADGetItemID(u->displayData, kADViewDisplays, kRiskRatioOutput, 1, nullptr, 0) : 0;
  Fill(item->object, item->type, item->number, record, *s, UsageOfRep(u->rep), riskTable);
  if (item->type >= 62 && item->type <= 69) {
    std::vector<double> values;
    const ObjectID column = ADGetItemID(u->displayData, kADCalculatedVariables, UInt16(item->type - 26), 1, nullptr, 0);
    // The calculated column has to be told its length. It gets as many rows as there are values,
    // or 0 when the result has none, so no old rows stay visible.
    if (column != 0)
      Adjust2DAGVarDimensions(column, SurvRegExtraValues(record, item->type, &values) ? SInt32(values.size()) : 0, 0);
  }
  if (item->type >= 51 && item->type <= 61) {
    /* The calculated column reads its values from this variable but keeps
       a row count of its own. */
    const ObjectID column = ADGetItemID(u->displayData, kADCalculatedVariables, UInt16(item->type - 26),
                                        UInt16(item->number), nullptr, 0);
    const Handle usable = SurvRegUsableRecord(record);
    // These columns have a value for each row the analysis visited, so the count comes from the
    // record and not from the number of values stored.
    if (column != 0) Adjust2DAGVarDimensions(column, usable == nullptr ? 0 : RMRecordOf(usable)->rowsVisited, 0);
  }
  return kOMDone;
}

/* The attributes step of a table: title, formats and notes. */
namespace {

void SetPlotAttributes(const ADItem* item, const ADUpdateContext* u, const SurvRegSettings& s) {
  /* Plots of later levels share the graph of level 1 and its labels. */
  if (item->type > 15 || item->number != 1) return;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  if (displayObject == 0) return;
  // Titles and notes belong to the display object around the plot, while axis labels and bounds
  // are stored on the plot itself.
  if (SurvRegNeedsTitle(item->type, u->changeKind, ArgumentOf(u), Grouped(UsageOfRep(u->rep))))
    SurvRegSetTitle(displayObject, item->type, item->number, u->rep, s);
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateRefresh) {
    // One row for each plot from 10 to 15: list and entry of the y label, then list and entry of
    // the x label. Plot 13 reads entries 13 and 17 of kRMPlotNames. The index below stays in range
    // because the caller admits types from 10 up and the test above turns away those beyond 15.
    static const SInt16 kLabels[6][4] = {{kAxisLabels, 1, kAxisLabels, 4},  {kAxisLabels, 2, kAxisLabels, 4},
                                         {kAxisLabels, 3, kAxisLabels, 5},  {kRMPlotNames, 13, kRMPlotNames, 17},
                                         {kRMPlotNames, 14, kRMPlotNames, 17}, {kRMPlotNames, 15, kRMPlotNames, 16}};
    const SInt16* l = kLabels[item->type - 10];
    Str255 text;
    GetIndString(text, l[0], l[1]);
    // The key is a Pascal string whose first byte is its length in octal: \012 is 10 for
    // yAxisLabel, and \017 is 15 for yAxisLowerBound below. Changing a key means changing that
    // number too.
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\012yAxisLabel"), 1, UInt32(text[0]) + 1, text);
    GetIndString(text, l[2], l[3]);
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\012xAxisLabel"), 1, UInt32(text[0]) + 1, text);
  }
  // Set when the plot is built and not at a later refresh, so bounds changed afterwards are kept.
  // Both axes start at 0; plot 10 also ends at 1 on the y axis, since a survival probability
  // cannot exceed it.
  if (u->changeKind == kUpdateBuild && (item->type == 10 || item->type == 11 || item->type == 15)) {
    const UInt8 locked = 1;
    const double zero = 0.0, one = 1.0;
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\013xAxisLocked"), 1, 1, &locked);
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\017xAxisLowerBound"), 1, 8, &zero);
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\013yAxisLocked"), 1, 1, &locked);
    ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\017yAxisLowerBound"), 1, 8, &zero);
    if (item->type == 10)
      ParameterAddValue(item->object, reinterpret_cast<const unsigned char*>("\017yAxisUpperBound"), 1, 8, &one);
  }
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateAfterCalculation || u->changeKind == kUpdateRefresh) {
    // The old notes are removed before the new ones are written; otherwise they would pile up with
    // each calculation.
    RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, item->type, item->number, u, s);
  }
}

}  // namespace

OMStatus SurvRegSetAttributes(const ADItem* item, const ADUpdateContext* u) {
  // The curve comes first because it needs neither settings nor a title; it is neither a table nor
  // one of the plots handled below.
  if (item->type == 24) {
    /* The curve asks the result for its values again. */
    if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateAfterCalculation || u->changeKind == kUpdateRefresh)
      UpdatePlottedCurve(item->object);
    return kOMDone;
  }
  const SurvRegSettings* s = RMRepSettingsOf(u->rep);
  if (s != nullptr && item->type >= 10 && item->type <= 23 && !SurvRegIsTable(item->type)) {
    // A copy is passed on because titles and notes make many calls while the settings are in use.
    // Its handles remain the analysis's.
    const SurvRegSettings settings = *s;
    SetPlotAttributes(item, u, settings);
    return kOMDone;
  }
  if (s == nullptr || !SurvRegIsTable(item->type)) return kOMDone;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  if (displayObject == 0) return kOMDone;
  const SurvRegSettings settings = *s;
  if (SurvRegNeedsTitle(item->type, u->changeKind, ArgumentOf(u), Grouped(UsageOfRep(u->rep))))
    SurvRegSetTitle(displayObject, item->type, item->number, u->rep, settings);
  // Not repeated after a calculation, so formats chosen for the table since it was built survive a
  // new result.
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateRefresh) SetFormats(item->object, item->type);
  if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateAfterCalculation || u->changeKind == kUpdateRefresh) {
    RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, item->type, item->number, u, settings);
  }
  return kOMDone;
}

OMStatus RMFillTable(const ADItem* item, const ADUpdateContext* u) { return SurvRegSetAttributes(item, u); }

// Makes nothing: the variables come from TableVariables, BuildPlot and SurvRegBuildSavedColumns
// during the build.
Boolean RMSetUpVariables(BuildContext&, SInt16) { return false; }

// Answers for tables alone; plots and columns get -1, and their variables are found through
// MapVarSpecs.
SInt16 RMMappedVariable(SInt16 type, SInt16 code) {
  if (!SurvRegIsTable(type)) return -1;
  return SurvRegItemTypeFor(type, code, false);
}

// Takes the messages that need something particular to this regression and leaves the rest to the
// shared display. UpdateAllItems and SurvRegReformat pass their message to that display
// themselves, so a case added here in place of the default must do the same if the shared work is
// still wanted.
OMStatus TRMSurvDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return DisplayBuild(m);
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapVarSpecs(m);
    case kDisplayDescribeItem: return DescribeItem(m);
    case kDisplayGraphQuery: return AxisDefault(m);
    case kOMRunTask:
      // The target is the display, and the parameter is the plot that BuildPlot put in the queue.
      SurvRegStyleTask(m->target, OMArgs<OMRunTaskMessage>(m).parameter);
      return kOMDone;
    case kOMTaskRemoved: return kOMDone;
    case kOMChangeNotice: return DisplayChanged(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisReestablish: return AttachSavedColumns(m);
    case kResultUpdateOutputs: return UpdateAllItems(m);
    case kAnalysisNumberFormat: return SurvRegReformat(m);
    default: return DispatchDisplay(RMDescription(), m);
  }
}

}  // namespace survival
