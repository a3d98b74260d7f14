/*
** The titles of the control-chart graphs and tables: the name of the
** output, the variables of a table, how the centre line and the limits
** were found, the cusum and capability parameters and the split group.
** The title is stored on the view display as "Title" 1; the framework
** then adds the data sets of the variables as "Title" 2.
**
** Each family reads its own title list (B + 3): item t names output type t,
** the items after the last output type are the pieces of the title, at
** places that differ by family (TitlePieces).
*/
#include <cmath>
#include <cstring>

#include "data_access.h"
#include "finger.h"
#include "om_changes.h"
#include "pascal_strings.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "plugins/qc/qc_display.h"
#include "result_variables.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace qc {

namespace {

// Items of kProgramTitleTexts, not of a family's title list. Their numbers run against the reading
// order: item 7 goes before the split names and item 6 after them.
constexpr SInt16 kAfterSplitNames = 6;
constexpr SInt16 kBeforeSplitNames = 7;
// Width handed to AltMString; it stays below the 255 characters that a Str255 can hold.
constexpr SInt32 kNumberWidth = 250;
constexpr SInt16 kTitleRoleCount = 11;

/* Item numbers of the title pieces; 0 where the family has none. */
struct TitlePieces {
  // PiecesOf fills this struct by position, so a field that is added or moved here must be added
  // or moved in its three initialisers as well.
  SInt16 centre, bothComputed, upper, lower, afterK, beforeProbability, fixed, joiner;
  SInt16 standardCentre, countJoiner, span;
  SInt16 fastResponse, shift, decisionInterval, target, startValue, upperSpec, lowerSpec, specTarget;
};

// The same item number means different pieces in different families: item 35 is the span text for
// individuals but the joiner for subgroups. A change to a title list therefore has to be matched
// in that family's row here.
const TitlePieces& PiecesOf(ChartFamily family) {
  static const TitlePieces attribute{16, 13, 14, 15, 17, 18, 19, 20, 21, 22, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  static const TitlePieces individuals{22, 19, 20, 21, 23, 24, 25, 30, 0, 0, 35, 27, 26, 29, 28, 31, 32, 33, 34};
  static const TitlePieces subgroup{27, 24, 25, 26, 28, 29, 30, 35, 0, 0, 0, 32, 31, 34, 33, 36, 37, 38, 39};
  return family == kChartIndividual ? individuals : family == kChartSubgroup ? subgroup : attribute;
}

/* The chart whose limits an output shows: 1-3, 0 for none. */
SInt16 LimitChartOf(ChartFamily family, SInt16 output) {
  // The cusum group counts as no chart, because its title is made from the cusum parameters.
  // Callers use a result k above 0 as limitSpecs[k - 1], so 0 must be tested first.
  const DisplayFamily& f = DisplayFamilyOf(family);
  const SInt16 group = ChartGroupOf(f, output);
  if (group == 0 || group == f.cusumGroup) return 0;
  return group;
}

// Item 0 adds nothing, so callers can ask for a piece without first checking that the family has
// it.
void AppendPiece(Str255 text, ChartFamily family, SInt16 item) {
  if (item == 0) return;
  Str255 piece;
  GetIndString(piece, DisplayFamilyOf(family).titleList, item);
  MyConCat(text, piece);
}

void AppendNumber(Str255 text, double value, const NumberInfo& format) {
  Str255 number;
  FormatDisplayNumber(value, format, number);
  MyConCat(text, number);
}


// A null change list counts as no change. Otherwise one nonzero byte among the named entries is
// enough.
bool AnyEntryOf(const UInt8* e, std::initializer_list<int> entries) {
  if (e == nullptr) return false;
  for (int i : entries)
    if (e[i] != 0) return true;
  return false;
}

/* Kind 3: a change of the limits of chart k's group. */
bool ChartGroupLimitsChanged(const UInt8* e, SInt16 k) { return AnyEntryOf(e, {3 * k - 1, 3 * k, 3 * k + 1, 0}); }

}  // namespace

// The number is wrapped in a Finger of double type so that AltMString can format it. The value is
// copied in as bytes, and a nonzero spare in the format becomes the last argument.
void FormatDisplayNumber(double value, const NumberInfo& format, Str255 text) {
  Finger f{};
  f.type = kDoubleType;
  f.flavor = 1;
  f.digits = SInt16(format.format);
  std::memcpy(f.value, &value, sizeof value);
  AltMString(text, &f, f.digits, kNumberWidth, format.spare != 0);
}

// Decides from the kind of update, and for new variables or parameters from the change bytes in
// the argument, whether the stored title can be out of date. A piece added to BuildChartTitle may
// need its entry added here too.
Boolean ChartTitleNeedsUpdate(ChartFamily family, SInt16 output, UInt32 kind, uintptr_t argument) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  const UInt8* e = ArgumentBytes(argument);
  const bool table = IsChartTable(f, output);
  const bool attribute = IsAttributeChart(family);
  switch (kind) {
    case kUpdateCosmetic:
    case kUpdateBuild:
    case kUpdateAfterCalculation:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables:
      // A table title also names variables that a graph title leaves out, so tables react to more
      // entries.
      if (attribute) return table ? AnyEntryOf(e, {0, 1, 2, 3}) : AnyEntryOf(e, {1, 3});
      return table ? AnyEntryOf(e, {0, 1, 2}) : AnyEntryOf(e, {2});
    case kUpdateNewParameters: {
      if (e == nullptr) return false;
      // This test and the next come before the output is looked at, so these entries renew the
      // title even where LimitChartOf gives 0.
      if (attribute && e[16] != 0) return true;
      if (family == kChartIndividual && e[33] != 0) return true;
      const SInt16 chart = LimitChartOf(family, output);
      // Chart 1 looks at entries 2, 3 and 4, chart 2 at 5, 6 and 7, chart 3 at 8, 9 and 10; entry
      // 0 counts for all three.
      if (chart != 0) return ChartGroupLimitsChanged(e, chart);
      if (IsCusumOutput(f, output)) return AnyEntryOf(e, {17, 18, 19, 20, 21, 23});
      // The test against 0 keeps output 0 from matching in a family whose capabilityOutput is 0.
      if (f.capabilityOutput != 0 && output == f.capabilityOutput) return e[30] != 0;
      return false;
    }
    case kUpdateNumberFormat:
      return output >= 1 && output <= f.lastOutput && output != f.summaryOutput && output != f.testDefinitionsOutput &&
             output != f.capabilityOutput;
    default: return false;
  }
}

void DescribeLimitSource(ChartFamily family, const LimitSource& source, Str255 text) {
  text[0] = 0;
  // A fixed limit is named as such without its value. A kind with neither value nor variable
  // leaves the text empty.
  if (KindHasValue(source.kind)) {
    AppendPiece(text, family, PiecesOf(family).fixed);
  } else if (KindHasVariable(source.kind)) {
    // Variable 0 means that none was chosen, and a general text stands in for the name.
    if (source.variable != 0) GetVariableName(source.variable, text);
    else GetIndString(text, kProgramTitleTexts, kDefaultVariableText);
  }
}

void DescribeComputedLimits(ChartFamily family, const QCCommonSettings& s, const NumberInfo& format, Str255 text) {
  text[0] = 0;
  const TitlePieces& p = PiecesOf(family);
  // The order depends on the method: for k sigma the number comes first and the text after it, for
  // other methods the text leads.
  if (s.limitMethod != kLimitKSigma) {
    AppendPiece(text, family, p.beforeProbability);
    AppendNumber(text, s.limitParameter, format);
  } else {
    AppendNumber(text, s.limitParameter, format);
    AppendPiece(text, family, p.afterK);
  }
}

void DescribeChartLimits(ChartFamily family, SInt16 output, Handle settings, const NumberInfo& format, Str255 text) {
  text[0] = 0;
  const SInt16 chart = LimitChartOf(family, output);
  const QCCommonSettings* s = CommonOf(settings);
  if (chart == 0 || s == nullptr) return;
  const TitlePieces& p = PiecesOf(family);
  // Working copies, so that the string calls below need not read through s, which comes from a
  // handle and may point into a block that moves.
  const ChartLimitSpec spec = s->limitSpecs[chart - 1];
  const QCCommonSettings common = *s;
  Str255 part;
  if (spec.centre.kind != kLimitComputed) {
    AppendPiece(text, family, p.centre);
    DescribeLimitSource(family, spec.centre, part);
    MyConCat(text, part);
  }
  // Both computed limits share one method and parameter, so a single phrase covers them. With one
  // fixed and one computed limit, the loop below describes them separately, upper first.
  if (spec.upper.kind == kLimitComputed && spec.lower.kind == kLimitComputed) {
    AppendPiece(text, family, p.bothComputed);
    DescribeComputedLimits(family, common, format, part);
    MyConCat(text, part);
    return;
  }
  for (const LimitSource* source : {&spec.upper, &spec.lower}) {
    AppendPiece(text, family, source == &spec.upper ? p.upper : p.lower);
    // Both routines clear part before filling it, so nothing of the upper limit's text is carried
    // into the lower's.
    if (source->kind != kLimitComputed) DescribeLimitSource(family, *source, part);
    else DescribeComputedLimits(family, common, format, part);
    MyConCat(text, part);
  }
}

void BuildChartTitle(ChartFamily family, const ADItem& view, VarUsage usage, Handle settings, CellDesc cell) {
  const DisplayFamily& f = DisplayFamilyOf(family);
  const SInt16 output = view.type;
  // The output number serves as item number in the title list, where items past lastOutput are
  // pieces, not names.
  if (view.number != 1 || output < 1 || output > f.lastOutput) return;
  const TitlePieces& p = PiecesOf(family);
  const bool table = IsChartTable(f, output);
  NumberInfo format{kNumberFormatGeneral, 0, 0};
  // Tables and graphs keep their number formats under different classes; the one read here applies
  // to the numbers in the whole title.
  GetADItemNumberInfo(view.object, table ? kTableFormatClass : kGraphFormatClass, &format);

  Str255 title, part;
  GetIndString(title, f.titleList, output);
  if (table) {
    AltGetVarNameForNthUsage(kRoleContinuous, 1, usage, part);
    MyConCat(title, part);
    // Subgroup tables get the joiner and the nominal variable unconditionally, the other families
    // when such a variable is assigned.
    if (family == kChartSubgroup || CountUsage(usage, kRoleNominal) > 0) {
      AppendPiece(title, family, p.joiner);
      AltGetVarNameForNthUsage(kRoleNominal, 1, usage, part);
      MyConCat(title, part);
    }
  }
  if (IsAttributeChart(family) && CountUsage(usage, kTitleRoleCount) > 0) {
    AppendPiece(title, family, p.countJoiner);
    GetVarNameForNthUsage(kTitleRoleCount, 1, usage, part);
    MyConCat(title, part);
  }
  if (family == kChartIndividual && output != f.testDefinitionsOutput) {
    if (const SInt16* span = SpanOf(settings)) {
      AppendPiece(title, family, p.span);
      NumToString(*span, part);
      MyConCat(title, part);
    }
  }
  // For an output without a limit chart part comes back empty, and the title stays as it is.
  DescribeChartLimits(family, output, settings, format, part);
  MyConCat(title, part);
  if (IsAttributeChart(family)) {
    if (const QCAttributeSettings* a = AttributeOf(settings); a != nullptr && a->useStandardCentre)
      AppendPiece(title, family, p.standardCentre);
  }
  const QCVariableSettings* variable = IsVariableChart(family) ? VariableOf(settings) : nullptr;
  if (variable != nullptr && IsCusumOutput(f, output)) {
    const CusumSettings c = variable->cusumSettings;
    if (c.fastInitialResponse) {
      GetIndString(part, f.titleList, p.fastResponse);
      ReverseConcat(title, part);
    }
    AppendPiece(title, family, p.shift);
    AppendNumber(title, c.shift, format);
    AppendPiece(title, family, p.decisionInterval);
    AppendNumber(title, c.decisionInterval, format);
    if (c.useTarget) {
      AppendPiece(title, family, p.target);
      AppendNumber(title, c.target, format);
    }
    // A start value is left out when it is 0 or when the fast initial response is on.
    if (!c.fastInitialResponse && c.startValue != 0) {
      AppendPiece(title, family, p.startValue);
      AppendNumber(title, c.startValue, format);
    }
  }
  // No test against 0 is needed here, since outputs below 1 have already returned.
  if (variable != nullptr && output == f.capabilityOutput) {
    const CapabilitySettings c = variable->capabilitySettings;
    if (c.useUpperSpec) {
      AppendPiece(title, family, p.upperSpec);
      AppendNumber(title, c.upperSpec, format);
    }
    if (c.useLowerSpec) {
      AppendPiece(title, family, p.lowerSpec);
      AppendNumber(title, c.lowerSpec, format);
    }
    if (c.useSpecTarget) {
      AppendPiece(title, family, p.specTarget);
      AppendNumber(title, c.specTarget, format);
    }
  }
  if (CountUsage(usage, kRoleSplit) > 0) {
    GetIndString(part, kProgramTitleTexts, kBeforeSplitNames);
    MyConCat(title, part);
    GetVarNameListForUsage(kRoleSplit, usage, part);
    MyConCat(title, part);
    GetIndString(part, kProgramTitleTexts, kAfterSplitNames);
    MyConCat(title, part);
    // Without a cell the title ends after the split variables' names and the closing text.
    if (cell != nullptr) {
      GetCellNameFromCellDesc(cell, part);
      MyConCat(title, part);
    }
  }
  // The size includes the length byte: a title of 20 characters is stored as 21 bytes. The data
  // set names are added after the title is stored, and not at all if storing fails.
  if (ParameterAddValue(view.object, kTitleKey, 1, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, view.object);
}

}  // namespace qc
