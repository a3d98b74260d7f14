/*
** TDistfreeDisplay: one summary table per test, and a rank table for the
** four tests that sum ranks by group, each a results table whose body,
** row header and column header are result variables refilled from the
** result's outcome. The display keeps nothing of its own: a missing
** outcome empties the body and the reason shows as a note.
**
** Result variables are list-1 items of number 1 by item type: 1 the
** summary body (a record variable, one row per field of the test's
** record), 2 its row header, 3 the rank body (a multi-variable of count,
** rank sum and mean rank), 4 and 5 its row and column headers.
*/
#include <cstring>

#include "data_access.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/rep_access.h"
#include "plugins/distfree/distfree_classes.h"
#include "plugins/distfree/distfree_rows.h"
#include "result_variables.h"
#include "value_text.h"
#include "variables.h"

namespace distfree {

namespace {

using namespace nbplugin;

enum : SInt16 { kSummaryBody = 1, kSummaryRows = 2, kRankBody = 3, kRankRows = 4, kRankColumns = 5 };
/* STR# 11119: the body variables' names by display type. */
constexpr SInt16 kBodyNameList = 11119;
constexpr SInt16 kRankColumnCount = 3;
/* Title parts of STR# 11104 and of the framework's list 7705. */
enum : SInt16 { kTitleAgainst = 15, kTitleBy = 16, kTitleVariables = 17 };
constexpr SInt16 kSplitList = 7705;
enum : SInt16 { kSplitBy = 7, kSplitCell = 6 };
constexpr SInt32 kTitleID = 1;
constexpr SInt32 kFormatWidth = 250;
constexpr AnalysisStatus kNoOutcome = 416;
constexpr AnalysisStatus kNoData = 417;
/* The cell format of probability rows: kind 4, 4 digits, flavour 2. */
constexpr UInt8 kProbabilityFormat[8] = {4, 0, 0, 0, 4, 0, 2, 0};
const unsigned char kTitleKey[] = "\005Title";

/* The field types of each summary, by kind (1 'shor', 2 'long', 3 'exte'). */
struct SummaryLayout {
  SInt16 rows;
  SInt16 types[9];
  SInt16 probabilityRows[2];
};
const SummaryLayout kLayouts[10] = {
    {4, {2, 2, 2, 3}, {4, 0}},
    {7, {3, 3, 3, 3, 3, 3, 2}, {4, 6}},
    {6, {1, 2, 2, 3, 3, 3}, {6, 0}},
    {7, {2, 2, 2, 3, 3, 3, 3}, {7, 0}},
    {6, {2, 2, 3, 3, 3, 3}, {4, 6}},
    {4, {2, 2, 2, 3}, {4, 0}},
    {9, {3, 3, 3, 3, 3, 3, 3, 2, 2}, {4, 7}},
    {9, {3, 3, 3, 3, 3, 3, 3, 2, 2}, {4, 7}},
    {7, {1, 1, 2, 3, 3, 3, 3}, {5, 7}},
    {7, {1, 1, 2, 3, 3, 3, 3}, {5, 7}},
};

bool IsRankTable(SInt16 type) { return type == 3 || type == 7 || type == 12 || type == 14; }
SInt16 KindOf(Handle rep) {
  if (rep == nullptr || RepOf(rep)->parameters == nullptr) return 0;
  return reinterpret_cast<const Settings*>(*RepOf(rep)->parameters)->kind;
}
Handle OutcomeOf(const ADUpdateContext* u) { return u->rep == nullptr ? nullptr : RepOf(u->rep)->lentResults; }
Handle RecordOfOutcome(Handle outcome) {
  if (outcome == nullptr || *outcome == nullptr) return nullptr;
  Handle record = ResultsOf(outcome)->record;
  return record != nullptr && *record != nullptr ? record : nullptr;
}

/* ---- The summary's bytes ---- */

/* The record's shown fields packed as the record variable holds them. */
class Packer {
 public:
  void I16(SInt16 v) { Put(&v, 2); }
  void I32(SInt32 v) { Put(&v, 4); }
  void F64(double v) { Put(&v, 8); }
  const UInt8* bytes() const { return bytes_; }
  SInt32 size() const { return size_; }

 private:
  void Put(const void* v, SInt32 n) {
    std::memcpy(bytes_ + size_, v, size_t(n));
    size_ += n;
  }
  UInt8 bytes_[72] = {};
  SInt32 size_ = 0;
};

void PackSummary(SInt16 kind, Handle record, Packer& p) {
  switch (kind) {
    case kOneSampleSign:
    case kPairedSign: {
      const SignTestRecord r = *reinterpret_cast<const SignTestRecord*>(*record);
      p.I32(r.positive), p.I32(r.negative), p.I32(r.zero), p.F64(r.p);
      break;
    }
    case kMannWhitney: {
      const MannWhitneyRecord r = *reinterpret_cast<const MannWhitneyRecord*>(*record);
      for (double v : {r.u, r.uPrime, r.z, r.p, r.zTies, r.pTies}) p.F64(v);
      p.I32(r.tieGroups);
      break;
    }
    case kKolmogorovSmirnov: {
      const KolmogorovSmirnovRecord r = *reinterpret_cast<const KolmogorovSmirnovRecord*>(*record);
      p.I16(r.df), p.I32(r.n1), p.I32(r.n2);
      for (double v : {r.d, r.chiSquare, r.p}) p.F64(v);
      break;
    }
    case kRuns: {
      const RunsTestRecord r = *reinterpret_cast<const RunsTestRecord*>(*record);
      p.I32(r.runs), p.I32(r.n1), p.I32(r.n2);
      for (double v : {r.expected, r.sd, r.z, r.p}) p.F64(v);
      break;
    }
    case kSignedRank: {
      const SignedRankRecord r = *reinterpret_cast<const SignedRankRecord*>(*record);
      p.I32(r.zero), p.I32(r.tieGroups);
      for (double v : {r.z, r.p, r.zTies, r.pTies}) p.F64(v);
      break;
    }
    case kSpearman: {
      const SpearmanRecord r = *reinterpret_cast<const SpearmanRecord*>(*record);
      for (double v : {r.d, r.rho, r.z, r.p, r.rhoTies, r.zTies, r.pTies}) p.F64(v);
      p.I32(r.tiesX), p.I32(r.tiesY);
      break;
    }
    case kKendall: {
      const KendallRecord r = *reinterpret_cast<const KendallRecord*>(*record);
      for (double v : {r.s, r.tau, r.z, r.p, r.tauB, r.zB, r.pB}) p.F64(v);
      p.I32(r.tiesX), p.I32(r.tiesY);
      break;
    }
    default: {
      const KSampleRecord r = *reinterpret_cast<const KSampleRecord*>(*record);
      p.I16(r.df), p.I16(r.k), p.I32(r.tieGroups);
      for (double v : {r.statistic, r.p, r.statisticTies, r.pTies}) p.F64(v);
      break;
    }
  }
}

/* ---- Filling ---- */

void FillSummaryBody(ObjectID variable, SInt16 kind, Handle record) {
  if (record == nullptr || kind < kOneSampleSign || kind > kFriedman) {
    ClearAGVariable(variable);
    return;
  }
  Packer p;
  PackSummary(kind, record, p);
  CopyDataToVariable(variable, p.bytes(), p.size());
}

/* One row of a header as a text value. */
void SetHeaderRow(ObjectID header, SInt32 row, const unsigned char* prefix, const unsigned char* name) {
  Str255 text;
  const UInt8 room = UInt8(255 - prefix[0]);
  const UInt8 nameLength = name[0] < room ? name[0] : room;
  std::memcpy(text + 1, prefix + 1, prefix[0]);
  std::memcpy(text + 1 + prefix[0], name + 1, nameLength);
  text[0] = UInt8(prefix[0] + nameLength);
  Finger f{};
  PointFingerAtString(&f, text);
  if (PrepVariableForAccess(header)) {
    SetValue(&f, header, UInt32(row));
    UnprepVariableForAccess(header);
  }
}

/* The rows that carry names: the group sizes of the Kolmogorov-Smirnov
   and runs summaries, the tie counts of the rank correlations. */
void FillNamedRows(ObjectID header, SInt16 kind, VarUsage usage) {
  if (usage == nullptr) return;
  Str255 prefix, name;
  const bool twoSample = kind == kKolmogorovSmirnov || kind == kRuns;
  if (!twoSample && kind != kSpearman && kind != kKendall) return;
  for (SInt16 which = 1; which <= 2; ++which) {
    name[0] = 0;
    if (twoSample) GetLevelNameForNthUsage(kRoleNominal, 1, which, 0, usage, name);
    else AltGetVarNameForNthUsage(kRoleContinuous, which, usage, name);
    if (name[0] == 0) {
      /* Items 3, 4 (levels) and 5, 6 (variables): the whole row's text. */
      GetIndString(name, kRowPrefixList, SInt16((twoSample ? 2 : 4) + which));
      prefix[0] = 0;
    } else {
      GetIndString(prefix, kRowPrefixList, twoSample ? 1 : 2);
    }
    SetHeaderRow(header, twoSample ? 1 + which : 7 + which, prefix, name);
  }
}

void FillRankBody(ObjectID variable, Handle record, SInt16 kind) {
  Handle* ranks = RankListOf(kind, record);
  if (ranks == nullptr || *ranks == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const SInt32 count = SInt32(GetHandleSize(*ranks) / Size(sizeof(RankGroup)));
  Handle types = NiceNewHandleClear(kRankColumnCount * 2);
  if (types == nullptr) return;
  const SInt16 fieldTypes[kRankColumnCount] = {kLongType, kExtendedType, kExtendedType};
  std::memcpy(*types, fieldTypes, sizeof fieldTypes);
  Handle arrays = ConvertRecordsIntoArrays(*ranks, count, sizeof(RankGroup), kRankColumnCount, types, 0, nullptr);
  DisposeHandle(types);
  if (arrays == nullptr) return;
  /* The members take the column handles; the list of them is ours. */
  UpdateObjectVar(variable, arrays, kRankColumnCount, 0, 1);
  DisposeHandle(arrays);
}

void FillRankRows(ObjectID header, SInt16 kind, VarUsage usage) {
  if (kind == kSignedRank) {
    FillHeaderWithIndStrings(header, kRankTableList, 4, 5, nullptr, kHeaderNoExtra);
  } else if (kind == kFriedman) {
    FillHeaderWithVarNames(header, usage, kRoleContinuous, nullptr, kHeaderNoExtra);
  } else if (usage != nullptr) {
    FillHeaderWithLevelNames(header, FindNthUsageID(kRoleNominal, 1, usage), nullptr, kHeaderNoExtra);
  }
}

/* Which variables an update refills. */
bool Refills(SInt16 type, SInt16 kind, UInt32 change, uintptr_t argument) {
  const bool namedRows = kind == kKolmogorovSmirnov || kind == kRuns || kind == kSpearman || kind == kKendall;
  switch (change) {
    case kUpdateCosmetic: {
      const UInt8* flags = reinterpret_cast<const UInt8*>(argument);
      if (flags == nullptr) return false;
      if (type == kSummaryRows) return (kind == kKolmogorovSmirnov || kind == kRuns) ? flags[2] : (namedRows && flags[0]);
      if (type == kRankRows) return kind == kSignedRank ? false : kind == kFriedman ? flags[0] : flags[2];
      return false;
    }
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables:
    case kUpdateResynchronise: return (type == kRankRows && kind == kFriedman) || (type == kSummaryRows && namedRows);
    case kUpdateAfterCalculation: {
      if (argument == 0) return true;
      const Handle flag = reinterpret_cast<Handle>(argument);
      if (*flag == nullptr || **reinterpret_cast<UInt8**>(flag) != 1) return false;
      if (type == kSummaryBody || type == kRankBody) return true;
      return type == kRankRows && kind != kSignedRank && kind != kFriedman;
    }
    default: return false;
  }
}

/* ---- Titles and notes ---- */

using nbplugin::Append;
using nbplugin::AppendItem;

void BuildTitle(ObjectID innard, ObjectID displayObject, SInt16 type, Handle rep, Handle displayData) {
  Str255 title, part;
  GetIndString(title, kTitleList, type);
  const VarUsage usage = RepOf(rep)->usage;
  if (usage == nullptr) return;
  if (type <= 5 || type == 11 || type == 12) {
    AltGetVarNameForNthUsage(kRoleContinuous, 1, usage, part);
    Append(title, part);
    if (type == 1) {
      AppendItem(title, kTitleList, kTitleAgainst);
      NumberInfo info{};
      GetADItemNumberInfo(innard, kTableFormatClass, &info);
      Finger f{};
      f.type = kExtendedType;
      const double median = reinterpret_cast<const Settings*>(*RepOf(rep)->parameters)->median;
      std::memcpy(f.value, &median, sizeof median);
      AltMString(part, &f, SInt16(info.format), kFormatWidth, true);
      Append(title, part);
    } else {
      AppendItem(title, kTitleList, kTitleBy);
      AltGetVarNameForNthUsage(kRoleNominal, 1, usage, part);
      Append(title, part);
    }
  } else if (type <= 10) {
    AltGetVarNameForNthUsage(kRoleContinuous, 1, usage, part);
    Append(title, part);
    Append(title, reinterpret_cast<const unsigned char*>("\002, "));
    AltGetVarNameForNthUsage(kRoleContinuous, 2, usage, part);
    Append(title, part);
  } else {
    GetUsageCountString(kRoleContinuous, usage, part);
    Append(title, part);
    AppendItem(title, kTitleList, kTitleVariables);
  }
  if (CountUsage(usage, kRoleSplit) > 0) {
    AppendItem(title, kSplitList, kSplitBy);
    GetVarNameListForUsage(kRoleSplit, usage, part);
    Append(title, part);
    AppendItem(title, kSplitList, kSplitCell);
    const ObjectID result = reinterpret_cast<const AnalysisDisplayData*>(*displayData)->result;
    const CellDesc cell = GetAnalysisResultCell(result);
    if (cell != 0) {
      GetCellNameFromCellDesc(cell, part);
      Append(title, part);
    }
  }
  if (ParameterAddValue(displayObject, kTitleKey, kTitleID, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, displayObject);
}

/* Spearman's rho of a constant variable is missing rather than a number
   (see distfree_correlation.cpp); the note says why. */
bool HasConstantVariable(SInt16 kind, Handle record) {
  return kind == kSpearman && record != nullptr &&
         IsMissingDouble(reinterpret_cast<const SpearmanRecord*>(*record)->rho);
}

void WriteNotes(ObjectID displayObject, const ADItem* item, const ADUpdateContext* u) {
  const AnalysisStatus status = AnalysisStatus(u->resultStatus);
  Handle outcome = OutcomeOf(u);
  AnalysisStatus code = status;
  if (code == 0 && outcome == nullptr) code = kNoOutcome;
  if (code == 0) {
    const SInt16 bodyType = IsRankTable(item->type) ? kRankBody : kSummaryBody;
    const ObjectID body = ADGetItemID(u->displayData, kADResultVariables, UInt16(bodyType), 1, nullptr, 0);
    if (body != 0 && !DoesVariableHaveData(body)) code = kNoData;
  }
  const ObjectID analysis = reinterpret_cast<const AnalysisDisplayData*>(*u->displayData)->analysis;
  if (code != 0) {
    AddStatusNote(displayObject, analysis, code);
  } else {
    AddMissingNoteToDisplay(displayObject, ResultsOf(outcome)->rowsMissing);
    if (HasConstantVariable(KindOf(u->rep), RecordOfOutcome(outcome)))
      AddStatusNote(displayObject, analysis, kAnalysisZeroVariance);
  }
}

}  // namespace

/* ---- Hooks ---- */

Boolean SetUpTableVariables(BuildContext& c, SInt16 type) {
  const SInt16 kind = KindOfDisplayType(type);
  if (kind == 0) return false;
  TableVarsRequest q{};
  q.bodyNumber = 1;
  q.rowMajor = 1;
  GetIndString(q.name, kBodyNameList, type);
  Handle types = nullptr;
  if (IsRankTable(type)) {
    q.bodyType = kRankBody;
    q.rows = kind == kKruskalWallis || kind == kFriedman ? 3 : 2;
    q.columns = kRankColumnCount;
    q.rowHeaderType = kRankRows;
    q.rowHeaderNumber = 1;
    q.columnHeaderType = kRankColumns;
    q.columnHeaderNumber = 1;
    q.bodyKind = kTableBodyMulti;
    q.count = kRankColumnCount;
    types = NiceNewHandleClear(kRankColumnCount * 2);
    if (types == nullptr) return false;
    const SInt16 t[kRankColumnCount] = {kLongType, kExtendedType, kExtendedType};
    std::memcpy(*types, t, sizeof t);
    q.orientation = 0;
  } else {
    const SummaryLayout& l = kLayouts[kind - 1];
    q.bodyType = kSummaryBody;
    q.rows = l.rows;
    q.columns = 1;
    q.rowHeaderType = kSummaryRows;
    q.rowHeaderNumber = 1;
    q.bodyKind = kTableBodyRecord;
    q.count = l.rows;
    types = NiceNewHandleClear(Size(l.rows) * 2);
    if (types == nullptr) return false;
    std::memcpy(*types, l.types, size_t(l.rows) * 2);
  }
  q.types = types;
  const SInt16 status = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData);
  DisposeHandle(types);
  return status == kOMDone;
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 kind = KindOf(u->rep);
  if (kind == 0 || !Refills(item->type, kind, u->changeKind, u->privateData)) return kOMDone;
  Handle record = RecordOfOutcome(OutcomeOf(u));
  const VarUsage usage = RepOf(u->rep)->usage;
  switch (item->type) {
    case kSummaryBody: FillSummaryBody(item->object, kind, u->resultStatus == 0 ? record : nullptr); break;
    case kSummaryRows:
      if (u->changeKind == kUpdateBuild || u->changeKind == kUpdateRefresh)
        FillHeaderWithIndStrings(item->object, kFirstRowNamesList + kind - 1, 1, kLayouts[kind - 1].rows, nullptr,
                                 kHeaderNoExtra);
      FillNamedRows(item->object, kind, usage);
      break;
    case kRankBody: FillRankBody(item->object, u->resultStatus == 0 ? record : nullptr, kind); break;
    case kRankRows: FillRankRows(item->object, kind, usage); break;
    case kRankColumns: FillHeaderWithIndStrings(item->object, kRankTableList, 1, 3, nullptr, kHeaderNoExtra); break;
    default: break;
  }
  return kOMDone;
}

OMStatus FillTable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || item->type < 1 || item->type > kDisplayTypeCount) return kOMDone;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  const UInt32 change = u->changeKind;
  if (change == kUpdateBuild && !IsRankTable(item->type)) {
    for (SInt16 row : kLayouts[KindOfDisplayType(item->type) - 1].probabilityRows)
      if (row > 0) SetSpreadSheetCellFormatting(item->object, kProbabilityFormat, row, 1);
  }
  bool title = change == kUpdateCosmetic || change == kUpdateBuild || change == kUpdateNewVariables || change == kUpdateResynchronise || change == kUpdateRefresh;
  if (change == kUpdateNewParameters || change == kUpdateNumberFormat) title = item->type == 1;
  else if (!title) title = ADNeedToUpdateTitleCatenation(SInt32(change));
  if (title && displayObject != 0) BuildTitle(item->object, displayObject, item->type, u->rep, u->displayData);
  if ((change == kUpdateBuild || change == kUpdateAfterCalculation || change == kUpdateRefresh) && displayObject != 0) {
    if (change == kUpdateRefresh) RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, item, u);
  }
  return kOMDone;
}

SInt16 MappedVariable(SInt16 displayType, SInt16 code) {
  if (displayType < 1 || displayType > kDisplayTypeCount) return -1;
  const bool rank = IsRankTable(displayType);
  switch (code) {
    case kVarSpecTableBody: return rank ? kRankBody : kSummaryBody;
    case kVarSpecRowHeader: return rank ? kRankRows : kSummaryRows;
    case kVarSpecColumnHeader: return rank ? kRankColumns : 0;
    default: return 0;
  }
}

/* 1939, 1940 without a list of parts: a summary names its body and row
   header, a rank table its column header too. */
static OMStatus MapSummaryParts(OMMessage* m) {
  VarSpecMapMessage& v = OMArgs<VarSpecMapMessage>(m);
  if ((v.count >= 1 && v.specs != nullptr && *v.specs != nullptr) || IsRankTable(v.item.type) ||
      KindOfDisplayType(v.item.type) == 0)
    return DispatchDisplay(Description(), m);
  Handle parts = NiceNewHandleClear(2 * sizeof(VarSpec));
  if (parts == nullptr) return memFullErr;
  reinterpret_cast<VarSpec*>(*parts)[0].role = kVarSpecTableBody;
  reinterpret_cast<VarSpec*>(*parts)[1].role = kVarSpecRowHeader;
  const SInt16 count = v.count;
  Handle specs = v.specs;
  v.count = 2;
  v.specs = parts;
  const OMStatus status = DispatchDisplay(Description(), m);
  v.count = count;
  v.specs = specs;
  DisposeHandle(parts);
  return status;
}

OMStatus TDistfreeDisplay(OMMessage* m) {
  switch (m->code) {
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapSummaryParts(m);
    case kDisplayDescribeItem:
      GetADItemDescription(m->data, kAnalysisCode, kItemDescriptionList, 1, &OMArgs<ItemDescriptionMessage>(m));
      return kOMDone;
    default: return DispatchDisplay(Description(), m);
  }
}

}  // namespace distfree
