/*
** The descriptive statistics' tables: display type 1 the continuous
** statistics (one row per variable and cell, one column per chosen
** statistic), type 2 the nominal ones. Each table is fed by three result
** variables, numbered 1-3 (type 1) and 4-6 (type 2): body, row header,
** column header. The display keeps no state: every refill reads the
** results the rep lends it and the current settings, and an allocation
** that fails empties the variable rather than leave it half written.
*/
#include <cmath>
#include <cstring>
#include <string>

#include "analysis.h"
#include "analysis_display.h"
#include "foundation/missing_values.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/basicstat/basicstat_descriptive.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace basicstat_descriptive {

using nbplugin::RepOf;
using nbplugin::kTableFormatClass;

namespace {

using nbplugin::BuildContext;
using nbplugin::FillStringVariable;

/* Result variables: the body, row and column header of each table. */
enum : SInt16 {
  // The numbers in each group run body, rows, columns without a gap, so the nominal group is 4, 5
  // and 6. DescStatsMappedVariable adds 1 or 2 to the body's number, so a new entry must not split
  // a group.
  kContBody = 1, kContRows, kContColumns,
  kNomBody, kNomRows, kNomColumns,
};
/* STR# 10106: the names of the tables' body variables. */
constexpr SInt16 kVariableNames = kDescBase + 6;
// Counts the separator's characters only. DescFillRowHeader checks it at compile time against the
// literal, which also holds a length byte and the closing zero.
constexpr SInt16 kRowSeparatorLength = 2;
constexpr SInt16 kNoteDivisorItem = 2;
constexpr SInt16 kGroupingTitleItem = 7;
constexpr SInt16 kUsageTexts = 7705;
constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kNoDataNote = 417;
constexpr AnalysisStatus kMissingGroupNote = 432;
constexpr SInt32 kTitleValue = 1;
constexpr SInt16 kAnyRow = -32765;
constexpr double kAutoTranspose = 5.0;
constexpr SInt16 kPercent = 100;
/* Room for the formatted percentage, in characters. */
constexpr SInt32 kLabelWidth = 250;

// Both keys are Pascal strings whose first byte is an octal length: \005 is 5 for Title, \015 is
// 13 for AutoTranspose. A changed key needs its length changed too.
const unsigned char kTitleKey[] = "\005Title";
const unsigned char kAutoTransposeKey[] = "\015AutoTranspose";

// Null without a rep, so callers test the handle before opening it. The results stay the rep's
// own, and nothing here disposes of them.
Handle LentResults(const ADUpdateContext* u) { return u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults; }
Handle SettingsHandle(const ADUpdateContext* u) { return u->rep == nullptr ? nullptr : RepOf(u->rep)->parameters; }


// The statistic's number picks the block it is read from: moments, shape or, for whatever is left,
// order. A block that was not computed is a null handle and gives a missing value, so one record
// can fill some columns and leave others missing.
double StatValue(const ContStatsRecord& rec, SInt16 n) {
  if (n >= kStatMean && n <= kStatHarmMean) {
    if (rec.moments == nullptr) return Missing();
    const MomentBlock& m = *reinterpret_cast<const MomentBlock*>(*rec.moments);
    switch (n) {
      case kStatMean: return m.mean;
      case kStatSD: return m.sd;
      case kStatSE: return m.se;
      case kStatCount: return m.count;
      case kStatMinimum: return m.minimum;
      case kStatMaximum: return m.maximum;
      case kStatMissing: return m.missingCount;
      case kStatVariance: return m.variance;
      case kStatCV: return m.cv;
      case kStatRange: return m.range;
      case kStatSum: return m.sum;
      case kStatSumSquares: return m.sumSquares;
      case kStatGeoMean: return m.geoMean;
      // The range test above leaves the harmonic mean for the default. A statistic added inside
      // that range needs its own case, or it would show this value.
      default: return m.harmMean;
    }
  }
  if (n == kStatSkewness || n == kStatKurtosis) {
    if (rec.shape == nullptr) return Missing();
    const ShapeBlock& s = *reinterpret_cast<const ShapeBlock*>(*rec.shape);
    return n == kStatSkewness ? s.skewness : s.kurtosis;
  }
  if (rec.order == nullptr) return Missing();
  const OrderBlock& o = *reinterpret_cast<const OrderBlock*>(*rec.order);
  switch (n) {
    case kStatMedian: return o.median;
    case kStatIQR: return o.iqr;
    case kStatMode: return o.mode;
    case kStatTrimmedMean: return o.trimmedMean;
    // A number with no case of its own in the whole function also ends here and reads as mad.
    default: return o.mad;
  }
}

/* Records in table order: each variable, then its cells from the pooled
   one on. */
template <class Emit>
void ForEachRecordRow(SInt16 vars, SInt16 cells, Emit emit) {
  // Records are stored cell by cell, but the rows run variable by variable. With 2 variables and 3
  // cells the records come out as 0, 2, 4, 1, 3, 5.
  for (SInt16 v = 0; v < vars; ++v)
    for (SInt16 c = 0; c < cells; ++c) emit(SInt32(c) * vars + v);
}

// Builds the whole body in a new block first and hands it over in one step. On each failing path
// the variable is emptied, so old numbers do not stay under new headers.
void FillContinuousBody(ObjectID variable, const ADUpdateContext* u) {
  Handle results = LentResults(u);
  Handle sh = SettingsHandle(u);
  // The order of the tests matters: ResultsOf opens the handle, so the null test has to come
  // first.
  if (results == nullptr || sh == nullptr || ResultsOf(results)->contRecords == nullptr ||
      ResultsOf(results)->contRecordTotal < 1) {
    ClearAGVariable(variable);
    return;
  }
  // Settings and results are copied out of their handles, so no pointer into either block is held
  // across the allocation below.
  const DescStatsSettings s = *SettingsOf(sh);
  const DescStatsResults r = *ResultsOf(results);
  // Eight bytes per double: 3 statistics over 4 records take 96 bytes. The loop writes
  // contVarCount times cellTotal rows, so that product must not exceed contRecordTotal.
  Handle data = NiceNewHandleClear(Size(s.statCount) * Size(r.contRecordTotal) * 8);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  double* out = reinterpret_cast<double*>(*data);
  SInt32 k = 0;
  ForEachRecordRow(r.contVarCount, r.cellTotal, [&](SInt32 record) {
    const ContStatsRecord& rec = ContRecords(r.contRecords)[record];
    // A record with a status of its own still writes a full row of missing values. Skipping it
    // would shift each later row up against the row header.
    for (SInt16 i = 0; i < s.statCount; ++i) out[k++] = rec.status != 0 ? Missing() : StatValue(rec, s.statList[i]);
  });
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    ClearAGVariable(variable);
    return;
  }
  // The values were written row after row, so the records are the first dimension and the
  // statistics the second.
  Adjust2DAGVarDimensions(variable, r.contRecordTotal, s.statCount);
}

// Works like FillContinuousBody, but with 4-byte integers and the nominal part of the statistic
// list.
void FillNominalBody(ObjectID variable, const ADUpdateContext* u) {
  Handle results = LentResults(u);
  Handle sh = SettingsHandle(u);
  if (results == nullptr || sh == nullptr || ResultsOf(results)->nominalRecords == nullptr ||
      ResultsOf(results)->nominalRecordTotal < 1) {
    ClearAGVariable(variable);
    return;
  }
  const DescStatsSettings s = *SettingsOf(sh);
  const DescStatsResults r = *ResultsOf(results);
  Handle data = NiceNewHandleClear(Size(s.nominalCount) * Size(r.nominalRecordTotal) * 4);
  if (data == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  SInt32* out = reinterpret_cast<SInt32*>(*data);
  const SInt32 missing = kMissingLong;
  SInt32 k = 0;
  ForEachRecordRow(r.nominalVarCount, r.cellTotal, [&](SInt32 record) {
    const NominalStatsRecord& rec = NominalRecords(r.nominalRecords)[record];
    for (SInt16 i = 0; i < s.nominalCount; ++i) {
      SInt32 v = missing;
      if (rec.status == 0) {
        // Both kinds share one list, the continuous numbers first. With 5 continuous statistics
        // the first nominal one is statList[5]. Nominal numbers start again at 1, so only the
        // position tells the kinds apart.
        switch (s.statList[s.statCount + i]) {
          case kNomLevels: v = rec.levels; break;
          case kNomCount: v = rec.count; break;
          case kNomMissing: v = rec.missingCount; break;
          // A mode level of 0 means there is no mode, so the cell shows as missing instead of as a
          // level 0.
          case kNomMode: v = rec.modeLevel == 0 ? missing : rec.modeLevel; break;
          default: break;
        }
      }
      out[k++] = v;
    }
  });
  if (ReplaceVariableData(variable, data, 0) != kOMDone) {
    ClearAGVariable(variable);
    return;
  }
  Adjust2DAGVarDimensions(variable, r.nominalRecordTotal, s.nominalCount);
}

/* The trim percentage in the number format of the display's type-1 table. */
void TrimLabel(Handle displayData, double trim, StringPtr text) {
  // The empty length byte is also the signal tested below: if it is still 0 after AltMString, the
  // plain fallback is used.
  text[0] = 0;
  const ObjectID table = ADGetItemID(displayData, kADViewDisplays, kDescContinuousTable, 1, nullptr, 0);
  // The general format stays in force when the display has no such table.
  NumberInfo info{kNumberFormatGeneral, 0, 0};
  if (table != 0) GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f{};
  f.type = kDoubleType;
  /* A number format is {digits, flavor, alternate}. */
  f.digits = SInt16(info.format);
  f.flavor = SInt16(info.option);
  const double value = trim * kPercent;
  std::memcpy(f.value, &value, sizeof value);
  AltMString(text, &f, f.digits, kLabelWidth, info.spare != 0);
  // The fallback is a whole percentage: a proportion of 0.125 gives 12.5, which lround turns into
  // 13.
  if (text[0] == 0) {
    const std::string plain = std::to_string(SInt32(std::lround(value)));
    text[0] = UInt8(plain.size());
    std::memcpy(text + 1, plain.data(), plain.size());
  }
  const unsigned char suffix[] = "% ";
  // A Pascal string holds at most 255 characters, so the suffix goes on only when both of its
  // characters fit. The trailing space parts the percentage from the statistic's name, which the
  // caller appends.
  if (text[0] + 2 <= 255) {
    std::memcpy(text + 1 + text[0], suffix, 2);
    text[0] = UInt8(text[0] + 2);
  }
}

// Depends on the settings and the display's number format, not on the results, so the header can
// be filled before anything is calculated.
void DescFillColumnHeader(ObjectID variable, const ADUpdateContext* u, bool continuous) {
  Handle sh = SettingsHandle(u);
  if (sh == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const DescStatsSettings s = *SettingsOf(sh);
  const SInt16 count = continuous ? s.statCount : s.nominalCount;
  // Nominal entries follow the continuous ones in the list, so their names start at index
  // statCount.
  const SInt16 first = continuous ? 0 : s.statCount;
  if (count < 1) {
    ClearAGVariable(variable);
    return;
  }
  FillStringVariable(variable, count, [&](StringStore store, SInt32 i) {
    const SInt16 n = s.statList[first + i];
    Str255 name;
    // The statistic's number doubles as its place in the string list. The order of those strings
    // and the numbering must change together.
    GetIndString(name, continuous ? kDescStatNames : kDescNominalNames, n);
    // The trimmed mean's name gets its percentage in front, as in 10% followed by the name. The
    // name is cut if both together would pass 255 characters.
    if (continuous && n == kStatTrimmedMean) {
      Str255 label;
      TrimLabel(u->displayData, s.trimProportion, label);
      const size_t room = size_t(255 - label[0]);
      const size_t take = std::min<size_t>(name[0], room);
      std::memcpy(label + 1 + label[0], name + 1, take);
      label[0] = UInt8(label[0] + take);
      // One more than the length, because the length byte is copied along with the characters.
      std::memcpy(name, label, size_t(label[0]) + 1);
    }
    return SSNewPString(store, name);
  });
}

// The row names come from the variable usage and the subset information, not from the results.
// Without a rep the variable is left as it stands, not emptied.
void DescFillRowHeader(ObjectID variable, const ADUpdateContext* u, SInt16 role) {
  if (u->rep == nullptr) return;
  const unsigned char separator[] = "\002, ";
  static_assert(sizeof separator == kRowSeparatorLength + 2, "a length byte and two characters");
  FillHeaderWithVarNCellNames(variable, RepOf(u->rep)->usage, RepOf(u->rep)->subsetInfo, role, separator, 1, 1);
}

// Decides whether a change touches this variable. The type behind privateData depends on the
// change kind: rename flags, a settings change record or a handle. Each case must therefore make
// its own cast, and none may be shared.
bool DescRefilled(SInt16 number, const ADUpdateContext* u) {
  const uintptr_t arg = u->privateData;
  switch (u->changeKind) {
    case kUpdateCosmetic: {
      if (arg == 0) return false;
      const DescStatsRenameFlags f = *reinterpret_cast<const DescStatsRenameFlags*>(arg);
      // A rename reaches only the row headers, the one place among these variables where variable
      // and cell names appear.
      if (number == kContRows) return f.continuous || f.grouping;
      if (number == kNomRows) return f.nominal || f.grouping;
      return false;
    }
    case kUpdateBuild: return true;
    case kUpdateNewParameters: {
      if (arg == 0) return false;
      const DescParChange& c = *reinterpret_cast<const DescParChange*>(arg);
      if (number == kContBody) return c.statMaskChanged || c.divisorChanged;
      // The trim counts here because the trimmed mean's label shows its percentage.
      if (number == kContColumns) return c.statMaskChanged || c.divisorChanged || c.trimChanged;
      if (number == kNomBody || number == kNomColumns) return c.nominalMaskChanged;
      return false;
    }
    case kUpdateAfterCalculation: {
      /* The argument is the result's private-data handle, not the block. */
      Handle flags = reinterpret_cast<Handle>(arg);
      // Without a complete flag block there is no telling what was recomputed, so everything is
      // refilled. The size test also keeps the read below inside the block.
      if (flags == nullptr || *flags == nullptr || GetHandleSize(flags) < Size(sizeof(DescPrivate))) return true;
      const DescPrivate& p = *reinterpret_cast<const DescPrivate*>(*flags);
      if (number == kContBody || number == kContRows) return p.continuousRecomputed;
      if (number == kNomBody || number == kNomRows) return p.nominalRecomputed;
      // The column headers follow the settings, which a calculation does not alter.
      return false;
    }
    case kUpdateRefresh: return true;
    default: return false;
  }
}

/* ---- The table's title, notes and formats ---- */

void AppendText(StringPtr to, ConstStr255Param more) {
  // Takes what still fits: with 250 characters in place and 10 to add, 5 are copied.
  const size_t take = std::min<size_t>(more[0], size_t(255 - to[0]));
  std::memcpy(to + 1 + to[0], more + 1, take);
  to[0] = UInt8(to[0] + take);
}

bool DescTitleWanted(UInt32 kind, uintptr_t arg) {
  switch (kind) {
    // The title names the split variables, so a rename matters only when it touches the grouping.
    case kUpdateCosmetic: return arg != 0 && reinterpret_cast<const DescStatsRenameFlags*>(arg)->grouping;
    case kUpdateBuild:
    case kUpdateNewVariables:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    default: return ADNeedToUpdateTitleCatenation(SInt32(kind));
  }
}

void DescSetTitle(ObjectID object, SInt16 type, VarUsage usage) {
  Str255 title;
  GetIndString(title, kDescTitles, type);
  // The grouping part is added only with split variables in use. Otherwise the title would end in
  // a heading with no names after it.
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 by, names;
    GetIndString(by, kUsageTexts, kGroupingTitleItem);
    GetVarNameListForUsage(kRoleSplit, usage, names);
    AppendText(title, by);
    AppendText(title, names);
  }
  // The size counts the length byte too. The catenation is rebuilt only once the new title is
  // stored.
  if (ParameterAddValue(object, kTitleKey, kTitleValue, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, object);
}

// The first reason found wins: the result's own status, then no results at all, then this table's
// status, then an empty body. Zero means the table has something to show.
AnalysisStatus NoteStatus(const ADItem* item, const ADUpdateContext* u, SInt16 type) {
  Handle results = LentResults(u);
  if (results == nullptr || u->resultStatus != 0) return u->resultStatus != 0 ? u->resultStatus : kNoResultsNote;
  const AnalysisStatus s = type == kDescContinuousTable ? ResultsOf(results)->contStatus : ResultsOf(results)->nominalStatus;
  if (s != 0) return s;
  const ObjectID body = ADGetItemID(u->displayData, kADResultVariables, UInt16(type == 1 ? kContBody : kNomBody), 1,
                                    nullptr, 0);
  (void)item;
  // Catches a body left empty although both statuses are 0, for example one that was cleared after
  // a failed allocation.
  return body != 0 && DoesVariableHaveData(body) ? 0 : kNoDataNote;
}

void DescAddNotes(const ADItem* item, const ADUpdateContext* u, AnalysisStatus status) {
  Handle results = LentResults(u);
  Str255 text;
  text[0] = 0;
  if (status == 0) {
    if (results != nullptr && ResultsOf(results)->missingGroupRows) GetNKAErrorString(kMissingGroupNote, text);
  } else {
    // The rep is used untested because UpdateDescStatsTable returns before this call when there is
    // none.
    GetAnalysisErrorString(RepOf(u->rep)->analysis, status, text);
  }
  if (text[0] != 0) AddNoteToDisplayObject(item->object, text, 1);
}

void SetCellFormats(ObjectID table, const DescStatsSettings& s) {
  // Old formats go first, because a changed selection moves the columns and would leave a count's
  // format on another statistic.
  ClearSpreadSheetCellFormatting(table);
  /* Counts show without decimals: {u32 2, i16 0, i16 2}. */
  const UInt8 format[8] = {2, 0, 0, 0, 0, 0, 2, 0};
  for (SInt16 i = 0; i < s.statCount; ++i)
    if (s.statList[i] == kStatCount || s.statList[i] == kStatMissing)
      SetSpreadSheetCellFormatting(table, format, kAnyRow, SInt16(i + 1));
}

}  // namespace

Boolean SetUpDescStatsVariables(BuildContext& c, SInt16 displayType) {
  if (displayType != kDescContinuousTable && displayType != kDescNominalTable) return false;
  const bool continuous = displayType == kDescContinuousTable;
  TableVarsRequest q{};
  q.bodyType = continuous ? kContBody : kNomBody;
  q.bodyNumber = 1;
  // The display type, 1 or 2, is also the index of the name in the list.
  GetIndString(q.name, kVariableNames, displayType);
  // Must agree with the fill functions, which write all statistics of one record before the next.
  q.rowMajor = 1;
  q.rowHeaderType = continuous ? kContRows : kNomRows;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = continuous ? kContColumns : kNomColumns;
  q.columnHeaderNumber = 1;
  q.bodyKind = kTableBodyTwoD;
  // Tied to the element the fill functions write: 8-byte doubles for the continuous body, 4-byte
  // integers for the nominal one.
  q.dataType = continuous ? kExtendedType : kLongType;
  q.dataVariable = 0;
  return SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
}

// Reports success even when a fill fails. The failure shows as an empty variable, which NoteStatus
// then turns into a note.
OMStatus UpdateDescStatsVariable(const ADItem* item, const ADUpdateContext* u) {
  if (!DescRefilled(item->type, u)) return kOMDone;
  switch (item->type) {
    case kContBody: FillContinuousBody(item->object, u); break;
    case kNomBody: FillNominalBody(item->object, u); break;
    case kContRows: DescFillRowHeader(item->object, u, kRoleContinuous); break;
    case kNomRows: DescFillRowHeader(item->object, u, kRoleNominal); break;
    case kContColumns: DescFillColumnHeader(item->object, u, true); break;
    case kNomColumns: DescFillColumnHeader(item->object, u, false); break;
    default: break;
  }
  return kOMDone;
}

OMStatus UpdateDescStatsTable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 type = item->type;
  if ((type != kDescContinuousTable && type != kDescNominalTable) || u->rep == nullptr) return kOMDone;
  const UInt32 kind = u->changeKind;
  VarUsage usage = RepOf(u->rep)->usage;
  if (DescTitleWanted(kind, u->privateData)) DescSetTitle(item->object, type, usage);
  // Comes before the notes, so that what this call adds is not among the things removed.
  if (kind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(item->object);
  AnalysisStatus status = 0;
  const bool notes = kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh;
  // New settings need the status for the divisor note below, though they do not bring the general
  // notes.
  if (notes || kind == kUpdateNewParameters) status = NoteStatus(item, u, type);
  if (notes) DescAddNotes(item, u, status);
  Handle sh = SettingsHandle(u);
  if (sh == nullptr) return kOMDone;
  const DescStatsSettings s = *SettingsOf(sh);
  // Formats belong to column positions, which only a build or new settings can move. A calculation
  // leaves them alone.
  if ((kind == kUpdateBuild || kind == kUpdateNewParameters) && type == kDescContinuousTable) SetCellFormats(item->object, s);
  // The divisor note appears only when dividing by n is on, a chosen statistic depends on the
  // divisor and the table has values to explain.
  if ((notes || kind == kUpdateNewParameters) && status == 0 && type == kDescContinuousTable && s.divideByN &&
      (s.statMask & kDivisorMask)) {
    Str255 text;
    GetIndString(text, kDescNames, kNoteDivisorItem);
    if (text[0] != 0) AddNoteToDisplayObject(item->object, text, 1);
  }
  if (kind == kUpdateBuild && type == kDescContinuousTable) {
    const double transpose = kAutoTranspose;
    ParameterAddValue(item->object, kAutoTransposeKey, 1, sizeof transpose, &transpose);
  }
  return kOMDone;
}

// A row header of the nominal table gives 4 + 1 = 5. A foreign display type answers -1, while an
// unknown code on a known type answers 0.
SInt16 DescStatsMappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType != kDescContinuousTable && displayType != kDescNominalTable) return -1;
  const SInt16 base = displayType == kDescContinuousTable ? kContBody : kNomBody;
  switch (code) {
    case kVarSpecTableBody: return base;
    case kVarSpecRowHeader: return SInt16(base + 1);
    case kVarSpecColumnHeader: return SInt16(base + 2);
    default: return 0;
  }
}

/* 1032: after the parent refilled the table for its new number format, the
   trimmed mean's label follows that format. */
OMStatus RefillDescStatsHeader(OMMessage* m) {
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) return status;
  const NumberFormatMessage& n = OMArgs<NumberFormatMessage>(m);
  if (n.item.type != kDescContinuousTable || n.rep == nullptr || RepOf(n.rep)->parameters == nullptr) return kOMDone;
  // No other column label contains a formatted number, so without the trimmed mean the header can
  // stay.
  if (!HasStat(SettingsOf(RepOf(n.rep)->parameters)->statMask, kStatTrimmedMean)) return kOMDone;
  const ObjectID header = ADGetItemID(m->data, kADResultVariables, kContColumns, UInt16(n.item.number), nullptr, 0);
  if (header == 0) return kAnalysisNotAnswered;
  // A context made up for this one call. The header is filled directly, not through DescRefilled,
  // and needs only the display data and the rep from it.
  ADUpdateContext u{m->data, n.rep, 0, kUpdateBuild, 0};
  DescFillColumnHeader(header, &u, true);
  return kOMDone;
}

}  // namespace basicstat_descriptive
