/*
** TCorrCovDisplay: the six tables of the correlation analysis (the
** correlation, covariance, partial correlation and pair-count matrices,
** the per-pair tests and limits, the determinant test) and the matrix
** written as calculated columns of the analysis's own data set, one column
** per test variable.
**
** Result variables (list 1; number 1 unless said): 1-4 the matrix bodies,
** 5 the variable names that head rows and columns of all four, 6 the pair
** table (one row per pair i < j, columns: r, then p when tested, then the
** two limits), 7 and 8 its headers, 9 the determinant record with 10 its
** row header, 11 (number n) column n of the correlation matrix, the source
** of the n-th calculated column (list 2, type 7, number n).
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_types.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/analysis_skeleton.h"
#include "plugins/common/class_desc.h"
#include "plugins/common/display_notes.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/string_variables.h"
#include "plugins/corrcov/corrcov.h"
#include "result_variables.h"
#include "string_store.h"
#include "value_text.h"
#include "variables.h"

namespace corrcov {

namespace {

using namespace nbplugin;

// Only types from 5 up are named here. The four matrix bodies use their table's own type, 1 to 4,
// as their item type, which is why BodyItem passes those through unchanged.
enum : SInt16 {
  kItemNames = 5,
  kItemPairs = 6,
  kItemPairNames = 7,
  kItemPairColumns = 8,
  kItemDeterminant = 9,
  kItemDeterminantRows = 10,
  kItemColumn = 11,
};
// Items of the kTitles list. Tables other than the pair table use their own type as the item
// number, while TitleItem picks 5, 9 or 10 for the pair table according to its switches.
constexpr SInt16 kTitleBoth = 5, kTitleColumnName = 7, kTitleTestsOnly = 9, kTitleLimitsOnly = 10;
constexpr SInt16 kCellNamePattern = 11, kLevelSuffix = 12, kPairJoin = 13;
constexpr SInt16 kNoteRowsUsed = 4;
constexpr SInt16 kSplitList = 7705, kSplitBy = 7, kSplitCell = 6;
// Codes that AddNotes puts in place of a zero status, when there is no outcome at all or the
// table's body holds no data.
constexpr AnalysisStatus kNoOutcome = 416, kNoData = 417;
constexpr SInt16 kDeterminantFields = 4;
// 28 is one 4-byte integer plus three 8-byte doubles, packed without padding.
constexpr SInt32 kDeterminantBytes = 28;
constexpr SInt32 kLevelWidth = 250;
const UInt8 kProbabilityFormat[8] = {4, 0, 0, 0, 4, 0, 2, 0};
const UInt8 kCountFormat[8] = {2, 0, 0, 0, 0, 0, 2, 0};

typedef std::basic_string<unsigned char> Text;

// The result points into the block behind the rep's handle, so it is borrowed: use it at once, do
// not free it, and do not keep it across anything that may replace the results. A null rep, an
// emptied handle or absent results all come back as null, which the fill functions take as "no
// outcome".
const CorrCovOutcome* LentOutcomeOf(Handle rep) {
  if (rep == nullptr || *rep == nullptr) return nullptr;
  Handle h = RepOf(rep)->lentResults;
  return h == nullptr || *h == nullptr ? nullptr : reinterpret_cast<const CorrCovOutcome*>(*h);
}
// Returns a copy, so callers hold no pointer into the parameter block. Without a rep or parameters
// every switch is zero, which the rest of the code reads as "show nothing".
CorrCovSettings SettingsOfRep(Handle rep) {
  CorrCovSettings s{};
  if (rep != nullptr && *rep != nullptr && RepOf(rep)->parameters != nullptr)
    s = *reinterpret_cast<const CorrCovSettings*>(*RepOf(rep)->parameters);
  return s;
}
// Dereferences without a check, so the caller must pass a live, non-null handle.
const AnalysisDisplayData* DisplayOf(Handle data) { return reinterpret_cast<const AnalysisDisplayData*>(*data); }

// Pascal strings carry their length in byte 0, so the text starts at byte 1 and needs no
// terminator.
Text P(ConstStr255Param s) { return Text(s + 1, s + 1 + s[0]); }
// Longer text is cut at 255 bytes, the most a length byte can express; the output buffer must hold
// 256 bytes.
void ToPascal(const Text& t, StringPtr out) {
  const size_t n = t.size() < 255 ? t.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, t.data(), n);
}
Text Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return P(s);
}
Text TestName(VarUsage usage, SInt16 n) {
  Str255 s;
  GetVarNameForNthUsage(kRoleContinuous, n, usage, s);
  return P(s);
}

/* The item type of a table's body. */
SInt16 BodyItem(SInt16 type) {
  if (type == kPairTable) return kItemPairs;
  if (type == kDeterminantTable) return kItemDeterminant;
  return type;
}

/* Columns of the pair table under the settings: r, p, lower, upper. */
SInt16 PairColumns(const CorrCovSettings& s) {
  return SInt16((s.s[kShowTests] || s.s[kShowLimits] ? 1 : 0) + (s.s[kShowTests] ? 1 : 0) +
                (s.s[kShowLimits] ? 2 : 0));
}

// Indices start at 1. A matrix that was not calculated yields the missing value, so a table cell
// stays empty instead of failing.
double Element(MatrixHandle m, SInt32 i, SInt32 j) {
  return m == nullptr ? ReturnMissingExtended() : *reinterpret_cast<const double*>(GetElement(m, UInt32(i), UInt32(j)));
}

/* The confidence level as the pair table's number format shows it. */
Text LevelText(ObjectID table, double level) {
  // The level is formatted through the table's own number format, so the label follows whatever
  // digits the user chose for the table.
  NumberInfo info{};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  /* The format's digits and flavour, as result variables take them. */
  f.flavor = info.option;
  f.digits = SInt16(info.format);
  // Copies the raw bits of the double into the finger's value field, whose meaning is set by the
  // type given above.
  std::memcpy(f.value, &level, sizeof level);
  Str255 s;
  AltMString(s, &f, SInt16(info.format), kLevelWidth, false);
  return P(s);
}

/* ---- Filling the variables ---- */

void FillMatrix(ObjectID variable, MatrixHandle m) {
  if (m == nullptr)
    ClearAGVariable(variable);
  else if (ReplaceVariableData(variable, m, 1) != kOMDone)
    ClearAGVariable(variable);
}

// Cells are laid out row by row in one flat vector and given their shape afterwards. With p = 3
// and all switches on there are 3 pairs by 4 columns, so 12 doubles or 96 bytes, in the row order
// (1,2), (1,3), (2,3).
void FillPairs(ObjectID variable, const CorrCovOutcome* o, const CorrCovSettings& s) {
  const SInt16 k = PairColumns(s);
  const SInt32 p = o == nullptr ? 0 : o->p;
  const SInt32 pairs = p * (p - 1) / 2;
  // Fewer than two variables make no pair. The variable then gets zero rows but keeps k columns,
  // so its width still agrees with the column labels.
  if (o == nullptr || p < 2 || k == 0) {
    Adjust2DAGVarDimensions(variable, 0, k);
    ClearAGVariable(variable);
    return;
  }
  std::vector<double> cells;
  cells.reserve(size_t(pairs) * size_t(k));
  for (SInt32 i = 1; i <= p; ++i) {
    for (SInt32 j = i + 1; j <= p; ++j) {
      // All matrices are read with the larger index first, so r, p and both limits of a row come
      // from the same position. The order of these pushes is the column order.
      cells.push_back(Element(o->correlations, j, i));
      if (s.s[kShowTests]) cells.push_back(Element(o->tests, j, i));
      if (s.s[kShowLimits]) {
        cells.push_back(Element(o->lower, j, i));
        cells.push_back(Element(o->upper, j, i));
      }
    }
  }
  CopyDataToVariable(variable, cells.data(), SInt32(cells.size() * sizeof(double)));
  Adjust2DAGVarDimensions(variable, pairs, k);
}

// The loops must run exactly as in FillPairs, since row names meet rows by position only. Three
// variables A, B, C give A-B, A-C, B-C, joined by the text from the title list.
void FillPairNames(ObjectID variable, VarUsage usage) {
  const SInt16 p = CountUsage(usage, kRoleContinuous);
  std::vector<Text> names;
  const Text join = Item(kTitles, kPairJoin);
  for (SInt16 i = 1; i <= p; ++i)
    for (SInt16 j = SInt16(i + 1); j <= p; ++j) names.push_back(TestName(usage, i) + join + TestName(usage, j));
  FillStringVariableWide(variable, names);
}

// The tests inside must mirror PairColumns. With only limits shown the labels are those of r,
// lower and upper, three in all; the level text stands in front of both limit labels.
void FillPairColumns(ObjectID variable, const CorrCovSettings& s, ObjectID table) {
  std::vector<Text> labels;
  if (PairColumns(s) > 0) labels.push_back(Item(kPairColumns, 1));
  if (s.s[kShowTests]) labels.push_back(Item(kPairColumns, 2));
  if (s.s[kShowLimits]) {
    const Text level = LevelText(table, s.level) + Item(kTitles, kLevelSuffix);
    labels.push_back(level + Item(kPairColumns, 3));
    labels.push_back(level + Item(kPairColumns, 4));
  }
  FillStringVariableWide(variable, labels);
}

void FillDeterminant(ObjectID variable, const CorrCovOutcome* o) {
  // The determinant figures are taken only when the partial correlation step ended with status 0;
  // otherwise the whole record is blanked, not just some fields.
  if (o == nullptr || o->partialStatus != 0) {
    ClearAGVariable(variable);
    return;
  }
  // The fields sit at offsets 0, 4, 12 and 20, matching the type list that SetUpVariables gives
  // for the record. A plain struct could insert padding after the 4-byte integer and shift the
  // doubles, so each field is copied separately.
  UInt8 bytes[kDeterminantBytes];
  std::memcpy(bytes, &o->determinantDF, 4);
  std::memcpy(bytes + 4, &o->determinant, 8);
  std::memcpy(bytes + 12, &o->determinantChiSquare, 8);
  std::memcpy(bytes + 20, &o->determinantProbability, 8);
  CopyDataToVariable(variable, bytes, kDeterminantBytes);
}

void FillColumn(ObjectID variable, SInt16 n, const CorrCovOutcome* o) {
  // A column variable can outlive the test variable it was made for: with four variables left,
  // column 5 has no source and is cleared.
  if (o == nullptr || o->correlations == nullptr || MatHeaderOf(o->correlations)->columns < UInt32(n)) {
    ClearAGVariable(variable);
    return;
  }
  std::vector<double> column(size_t(o->p));
  for (SInt32 i = 1; i <= o->p; ++i) column[size_t(i - 1)] = Element(o->correlations, i, n);
  CopyDataToVariable(variable, column.data(), SInt32(column.size() * sizeof(double)));
}

/* The name of the n-th column: the base and the test variable, put into
   the cell pattern when the result is one cell of a split. */
Text ColumnName(Handle displayData, VarUsage usage, SInt16 n) {
  Text name = Item(kTitles, kTitleColumnName) + TestName(usage, n);
  CellDesc cell = GetAnalysisResultCell(DisplayOf(displayData)->result);
  if (cell == nullptr) return name;
  Str255 pattern, varName, cellName;
  GetIndString(pattern, kTitles, kCellNamePattern);
  ToPascal(name, varName);
  GetCellNameFromCellDesc(cell, cellName);
  // The variable name and the cell name fill the first two places of the pattern, which is
  // rewritten in its own buffer.
  ParamTextInPlace(pattern, varName, cellName, nullptr, nullptr);
  return P(pattern);
}

// The argument is a handle to one byte per flag. A null handle, or one too short to contain the
// flag, counts as "not changed".
bool Flag(uintptr_t argument, SInt16 flag) {
  Handle flags = reinterpret_cast<Handle>(argument);
  return flags != nullptr && *flags != nullptr && GetHandleSize(flags) > flag && (*flags)[flag] != 0;
}

/* Whether an update of this kind refills the item. */
bool Refills(SInt16 type, UInt32 kind, uintptr_t argument) {
  switch (kind) {
    // A cosmetic change can alter how variables are named but not the figures, so only the texts
    // built from variable names are refilled.
    case kUpdateCosmetic: return (type == kItemNames || type == kItemPairNames);
    case kUpdateBuild:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables:
    case kUpdateResynchronise: return type == kItemNames || type == kItemPairNames;
    // The switches decide how many columns the pair table has, so its cells and its labels have to
    // be redone together.
    case kUpdateNewParameters: return type == kItemPairs || type == kItemPairColumns;
    case kUpdateAfterCalculation:
      // Zero means that no list of changes came with the update, so everything is refilled. With a
      // list, each item follows its own flags, and names and headers are left alone.
      if (argument == 0) return true;
      switch (type) {
        case 1:
        case kItemColumn: return Flag(argument, kChangedCorrelations);
        case 2: return Flag(argument, kChangedCovariances);
        case 3: return Flag(argument, kChangedPartials);
        case 4: return Flag(argument, kChangedPairCounts);
        case kItemPairs: return Flag(argument, kChangedTests) || Flag(argument, kChangedLimits);
        case kItemDeterminant: return Flag(argument, kChangedDeterminant);
        default: return false;
      }
    default: return false;
  }
}

OMStatus FillVariable(const ADItem* item, const ADUpdateContext* u) {
  const UInt32 kind = u->changeKind;
  // Renaming is done apart from the refill, because Refills answers false for a column under both
  // of these kinds: its name may change while its values stay.
  if (item->type == kItemColumn && (kind == kUpdateResynchronise || kind == kUpdateCosmetic)) {
    Str255 name;
    ToPascal(ColumnName(u->displayData, RepOf(u->rep)->usage, item->number), name);
    SetVariableName(item->object, name);
  }
  if (!Refills(item->type, kind, u->privateData)) return kOMDone;
  const CorrCovOutcome* o = LentOutcomeOf(u->rep);
  const CorrCovSettings s = SettingsOfRep(u->rep);
  VarUsage usage = u->rep == nullptr ? nullptr : RepOf(u->rep)->usage;
  switch (item->type) {
    case 1: FillMatrix(item->object, o == nullptr ? nullptr : o->correlations); break;
    case 2: FillMatrix(item->object, o == nullptr ? nullptr : o->covariances); break;
    case 3: FillMatrix(item->object, o == nullptr ? nullptr : o->partials); break;
    case 4: FillMatrix(item->object, o == nullptr ? nullptr : o->pairCounts); break;
    case kItemNames: FillHeaderWithVarNames(item->object, usage, kRoleContinuous, nullptr, kHeaderNoExtra); break;
    case kItemPairs: FillPairs(item->object, o, s); break;
    case kItemPairNames: FillPairNames(item->object, usage); break;
    // The labels need the pair table itself, not its result variable, because the level is written
    // in that table's number format.
    case kItemPairColumns:
      FillPairColumns(item->object, s,
                      ADGetItemID(u->displayData, kADViewDisplays, UInt16(kPairTable), 1, nullptr, 0));
      break;
    case kItemDeterminant: FillDeterminant(item->object, o); break;
    case kItemDeterminantRows:
      FillHeaderWithIndStrings(item->object, kDeterminantRows, 1, 4, nullptr, kHeaderNoExtra);
      break;
    case kItemColumn: FillColumn(item->object, item->number, o); break;
    default: break;
  }
  return kOMDone;
}

/* ---- Titles, formats and notes ---- */

SInt16 TitleItem(SInt16 type, const CorrCovSettings& s) {
  if (type != kPairTable) return type;
  if (s.s[kShowTests] && s.s[kShowLimits]) return kTitleBoth;
  if (s.s[kShowTests]) return kTitleTestsOnly;
  if (s.s[kShowLimits]) return kTitleLimitsOnly;
  return 0;
}

void SetTitle(ObjectID table, SInt16 type, Handle rep, Handle displayData) {
  const CorrCovSettings s = SettingsOfRep(rep);
  const SInt16 titleItem = TitleItem(type, s);
  Text title = titleItem == 0 ? Text() : Item(kTitles, titleItem);
  VarUsage usage = RepOf(rep)->usage;
  // With split variables the title also names them, and adds the cell's name when this display
  // belongs to a single cell.
  if (CountUsage(usage, kRoleSplit) > 0) {
    Str255 names, cellName;
    GetVarNameListForUsage(kRoleSplit, usage, names);
    title += Item(kSplitList, kSplitBy) + P(names) + Item(kSplitList, kSplitCell);
    CellDesc cell = GetAnalysisResultCell(DisplayOf(displayData)->result);
    if (cell != nullptr) {
      GetCellNameFromCellDesc(cell, cellName);
      title += P(cellName);
    }
  }
  Str255 t;
  ToPascal(title, t);
  static const unsigned char kTitleKey[] = "\x05Title";
  // The stored size is t[0] + 1 because the length byte is saved with the text. The key is a
  // Pascal string too, hence its leading 5. The catenated title is rebuilt only once the new title
  // has been stored.
  if (ParameterAddValue(table, kTitleKey, 1, UInt32(t[0]) + 1, t) == kOMDone) ADBuildTitleCatenation(usage, table);
}

void SetFormats(ObjectID table, SInt16 type, Handle rep, UInt32 kind) {
  const CorrCovSettings s = SettingsOfRep(rep);
  const CorrCovOutcome* o = LentOutcomeOf(rep);
  const SInt16 p = CountUsage(RepOf(rep)->usage, kRoleContinuous);
  if (type == kPairTable) {
    // Old cell formats must go first, because a column's meaning depends on the switches. Column 2
    // holds p while tests are shown, but with limits alone it holds the lower limit, which would
    // otherwise keep the probability format.
    if (kind == kUpdateNewParameters) ClearSpreadSheetCellFormatting(table);
    if (s.s[kShowTests]) {
      const SInt32 pairs = SInt32(p) * (p - 1) / 2;
      for (SInt32 r = 1; r <= pairs; ++r) SetSpreadSheetCellFormatting(table, kProbabilityFormat, SInt16(r), 2);
    }
  } else if (type == 4 && kind == kUpdateBuild) {
    for (SInt16 r = 1; r <= p; ++r)
      for (SInt16 c = 1; c <= p; ++c) SetSpreadSheetCellFormatting(table, kCountFormat, r, c);
  } else if (type == kDeterminantTable && kind == kUpdateBuild) {
    // Row 4 of the single column is the probability, the last of the record's four fields.
    SetSpreadSheetCellFormatting(table, kProbabilityFormat, 4, 1);
  }
  (void)o;
}

// Leads from a table type to the result variable behind it, or to 0 when the display has none.
ObjectID BodyOf(Handle displayData, SInt16 type) {
  const SInt16 body = BodyItem(type);
  return ADGetItemID(displayData, kADResultVariables, UInt16(body), 1, nullptr, 0);
}

void AddNotes(ObjectID table, SInt16 type, const ADUpdateContext* u) {
  const CorrCovOutcome* o = LentOutcomeOf(u->rep);
  const CorrCovSettings s = SettingsOfRep(u->rep);
  // One row count describes the table only when rows are not deleted pairwise; under pairwise
  // deletion the number differs from pair to pair and is shown in the pair-count table. The
  // missing note falls back on the skipped count when no missing values were counted.
  if (!s.s[kPairwise] && o != nullptr) {
    Str255 note;
    NumToString(o->n, note);
    Text text = P(note) + Item(kNotes, kNoteRowsUsed);
    ToPascal(text, note);
    AddNoteToDisplayObject(table, note, 1);
    AddMissingNoteToDisplay(table, o->missingValues > 0 ? o->missingValues : o->skipped);
  }
  // The first reason found wins: the result's own status, then no outcome, then a failed partial
  // step for the tables that rest on it, then an empty body. The order also guards the pointer,
  // since a null outcome has already made the code nonzero before o is read.
  AnalysisStatus code = AnalysisStatus(u->resultStatus);
  if (code == 0 && o == nullptr) code = kNoOutcome;
  if (code == 0 && (type == 3 || type == kDeterminantTable)) code = o->partialStatus;
  if (code == 0) {
    // Reached only with a good status and an outcome. The correlation matrix can still have data
    // when a variable has zero variance, so that case is reported as a note beside the figures.
    const ObjectID body = BodyOf(u->displayData, type);
    if (body == 0 || !DoesVariableHaveData(body))
      code = kNoData;
    else if (type == 1 && o->partialStatus == kAnalysisZeroVariance)
      code = kAnalysisZeroVariance;
  }
  AddStatusNote(table, DisplayOf(u->displayData)->analysis, code);
}

OMStatus TableCallback(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr || item->type < 1 || item->type > kDeterminantTable) return kOMDone;
  const UInt32 kind = u->changeKind;
  // Changed parameters touch only the pair table's title, as it alone is worded by the switches.
  const bool title = kind == kUpdateCosmetic || kind == kUpdateBuild || kind == kUpdateRefresh ||
                     (kind == kUpdateNewParameters && item->type == kPairTable) ||
                     ADNeedToUpdateTitleCatenation(SInt32(kind));
  if (title) SetTitle(item->object, item->type, u->rep, u->displayData);
  if (kind == kUpdateBuild || (kind == kUpdateNewParameters && item->type == kPairTable))
    SetFormats(item->object, item->type, u->rep, kind);
  if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) {
    // A fresh table has nothing to remove. In later updates the volatile parts go before AddNotes
    // runs, or each recalculation would add its notes to the previous ones.
    if (kind != kUpdateBuild) RemoveVolatilesFromDisplayObject(item->object);
    AddNotes(item->object, item->type, u);
  }
  return kOMDone;
}

/* ---- Building ---- */

Boolean SetUpVariables(BuildContext& c, SInt16 type) {
  const CorrCovSettings s = SettingsOfRep(c.rep);
  const SInt16 p = CountUsage(RepOf(c.rep)->usage, kRoleContinuous);
  TableVarsRequest q{};
  q.bodyType = BodyItem(type);
  q.bodyNumber = 1;
  q.rowMajor = 1;
  GetIndString(q.name, kTitles, type);
  Handle types = nullptr;
  if (type <= 4) {
    q.bodyKind = kTableBodyMatrix;
    q.dataType = kExtendedType;
    // The matrix tables are square and share one names variable for both headers, so a renamed
    // variable is refilled in a single place.
    q.rows = q.columns = p;
    q.rowHeaderType = q.columnHeaderType = kItemNames;
    q.rowHeaderNumber = q.columnHeaderNumber = 1;
  } else if (type == kPairTable) {
    q.bodyKind = kTableBodyTwoD;
    q.dataType = kExtendedType;
    /* A plain variable: its shape follows the pairs. */
    q.dataVariable = 0;
    // The row count is left at zero here; FillPairs sets the real shape once it knows the number
    // of pairs.
    q.rows = 0;
    q.columns = PairColumns(s);
    q.rowHeaderType = kItemPairNames;
    q.columnHeaderType = kItemPairColumns;
    q.rowHeaderNumber = q.columnHeaderNumber = 1;
  } else {
    // Two bytes are reserved per field type. The handle belongs to this function and is freed
    // after SetUpTableVars, whether that succeeds or not.
    types = NiceNewHandleClear(kDeterminantFields * 2);
    if (types == nullptr) return false;
    // The order must match the bytes written by FillDeterminant: the degrees of freedom as a long,
    // then determinant, chi-square and probability.
    const SInt16 fields[kDeterminantFields] = {kLongType, kExtendedType, kExtendedType, kExtendedType};
    std::memcpy(*types, fields, sizeof fields);
    q.bodyKind = kTableBodyRecord;
    q.count = kDeterminantFields;
    q.types = types;
    q.rows = kDeterminantFields;
    q.columns = 1;
    q.rowHeaderType = kItemDeterminantRows;
    q.rowHeaderNumber = 1;
  }
  const bool ok = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
  if (types != nullptr) DisposeHandle(types);
  return ok;
}

/* Type 7: one result variable and calculated column per test variable in
   the analysis's data set. */
void BuildColumns(DisplayBuildMessage& m, bool* added) {
  Handle displayData = m.header.data;
  Handle rep = m.rep;
  const CorrCovSettings s = SettingsOfRep(rep);
  // The columns live in the analysis's data set, so nothing is built when that is unset or no
  // longer present.
  if (s.dataSet == 0 || !OMObjectIsReallyHere(s.dataSet)) return;
  VarUsage usage = RepOf(rep)->usage;
  const SInt16 p = CountUsage(usage, kRoleContinuous);
  ViewDisplayRequest request{};
  request.displayData = displayData;
  request.itemType = kColumnsType;
  request.innardClass = kTableViewClass;
  request.analysis = DisplayOf(displayData)->analysis;
  request.analysisDisplay = m.header.target;
  bool announced = false;
  for (SInt16 n = 1; n <= p; ++n) {
    // Existing columns are skipped, so a repeated request adds only those that are missing.
    if (ADGetItemID(displayData, kADCalculatedVariables, UInt16(kColumnsType), UInt16(n), nullptr, 0) != 0) continue;
    // The change is announced once, just before the first column is made, and not at all when
    // every column already exists.
    if (!announced) {
      OMImChanging(m.header.target, kChangeSavedOnly);
      announced = true;
    }
    Str255 name;
    ToPascal(ColumnName(displayData, usage, n), name);
    ObjectID source = ADGetItemID(displayData, kADResultVariables, UInt16(kItemColumn), UInt16(n), nullptr, 0);
    // A result variable may still be there without its calculated column, for instance after
    // CreateCalcVar failed in an earlier run; it is then reused and not created twice.
    if (source == 0) {
      source = CreateResultVariable(kExtendedType, m.header.target, name, 1);
      if (source == 0) continue;
      const ADItem item{source, kItemColumn, n, 0};
      if (ADInsertItems(displayData, kADResultVariables, 1, &item) != kOMDone) {
        // A variable that could not be entered in the display's list would have no owner to find
        // it, so it is disposed of before moving on.
        OMDisposeObject(&source);
        continue;
      }
    }
    request.itemNumber = n;
    if (CreateCalcVar(kExtendedType, source, name, s.dataSet, &request) == 0) continue;
    UpdateDisplayRequests(rep, kColumnsType, 1, 0);
    *added = true;
    // The new column is filled straight away through the ordinary callback with a made-up build
    // context, since these variables do not pass through the shared table build.
    ADUpdateContext u{displayData, rep, UInt16(m.status), kUpdateBuild, 0};
    const ADItem item{source, kItemColumn, n, 0};
    FillVariable(&item, &u);
  }
}

// Returns -1 for a type that is not a table and 0 for a part the table lacks, such as the column
// header of the determinant table.
SInt16 MappedVariable(SInt16 type, SInt16 code) {
  if (type < 1 || type > kDeterminantTable) return -1;
  switch (code) {
    case kVarSpecTableBody:
      return BodyItem(type);
    case kVarSpecRowHeader:
      return type <= 4 ? kItemNames : type == kPairTable ? kItemPairNames : kItemDeterminantRows;
    case kVarSpecColumnHeader: return type <= 4 ? kItemNames : type == kPairTable ? kItemPairColumns : 0;
    default: return 0;
  }
}

const AnalysisClassDesc& Desc() {
  // Built on the first call and shared by all later ones.
  static const AnalysisClassDesc desc = [] {
    AnalysisClassDesc d = DescOfClasses(kAnalysisCode, kResultCode, kDisplayCode, kNameID);
    d.itemDescriptionList = kItemDescriptions;
    d.setUpVariables = SetUpVariables;
    d.variableCallback = FillVariable;
    d.viewDisplayCallback = TableCallback;
    d.mappedVariable = MappedVariable;
    d.mapItemNumber = 1;
    return d;
  }();
  return desc;
}

/* 1928: the tables through the shared build, the columns here. */
OMStatus Build(DisplayBuildMessage& m) {
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  // The stated count is capped by what the handle really holds at two bytes per type: a count of 4
  // with a 6-byte handle gives 3.
  const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
  std::vector<SInt16> tables;
  bool columns = false;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 t = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
    if (t == kColumnsType)
      columns = true;
    else if (t >= kCorrelationMatrix && t < kColumnsType)
      tables.push_back(t);
  }
  OMStatus status = kOMDone;
  UInt8 added = 0;
  if (!tables.empty()) {
    Handle types = NewDisplayTypeList(tables);
    if (types == nullptr) return memFullErr;
    Handle original = m.displayTypes;
    const SInt16 originalCount = m.count;
    // The shared build reads its types from the message, so the message is lent a list without the
    // column type. The caller's list and count are put back before the temporary handle is
    // disposed of, so the message never keeps a dead handle.
    m.displayTypes = types;
    m.count = SInt16(tables.size());
    status = DispatchDisplay(Desc(), &m.header);
    added = m.added;
    m.displayTypes = original;
    m.count = originalCount;
    DisposeHandle(types);
  }
  bool columnAdded = false;
  // Columns are attempted only if the tables succeeded, so a failed table build returns its status
  // with no columns added.
  if (columns && status == kOMDone) BuildColumns(m, &columnAdded);
  m.added = added || columnAdded ? 1 : 0;
  return status;
}

/* The switch a table type stands for; the pair table stands for two. */
void SwitchOff(CorrCovSettings& s, SInt16 type) {
  switch (type) {
    case 1: s.s[kShowCorrelations] = 0; break;
    case 2: s.s[kShowCovariances] = 0; break;
    case 3: s.s[kShowPartials] = 0; break;
    case kPairTable: s.s[kShowTests] = s.s[kShowLimits] = 0; break;
    case kDeterminantTable: s.s[kShowDeterminant] = 0; break;
    default: break;
  }
}

/* 25: a table the user deleted leaves list 3 (the framework's part);
   when no table of its type is left, its output is switched off. The
   pair-count table switches nothing: it follows the deletion mode. */
OMStatus ChangeNotice(OMChangeNoticeMessage& m) {
  Handle data = m.header.data;
  Handle e = m.enquirer;
  if (data == nullptr || e == nullptr || !IsAChangeEnquirer(e)) return kAnalysisNotAnswered;
  std::vector<SInt16> types;
  // The count is read from the enquirer itself, so the loop is also bounded by the number of whole
  // notes that fit after the header.
  const Size room = (GetHandleSize(e) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = reinterpret_cast<const UInt32*>(*e)[1];
  for (UInt32 i = 0; i < count && Size(i) < room; ++i) {
    const ChangeNote note = reinterpret_cast<const ChangeNote*>(*e + kChangeEnquirerHeaderSize)[i];
    UInt16 type = 0, number = 0, list = 0;
    // Only disposed objects that are still listed as view displays count; other notes are passed
    // over.
    if (note.kind != kChangeDisposed ||
        ADIdentifyItem(data, kADViewDisplays, note.object, &type, &number, &list) != kOMDone ||
        list != kADViewDisplays)
      continue;
    types.push_back(SInt16(type));
  }
  // The types had to be collected before this call, because once the inherited handling has
  // dropped the deleted tables from the list, their objects can no longer be identified.
  const OMStatus status = OMInheritMessage(&m.header);
  const ObjectID analysis = DisplayOf(data)->analysis;
  Handle rep = analysis == 0 ? nullptr : OMGetObjectData(analysis);
  if (types.empty() || !ValidRep(rep) || RepOf(rep)->parameters == nullptr)
    return status;
  bool announced = false;
  for (SInt16 type : types) {
    if (type == 4 || type < 1 || type > kDeterminantTable) continue;
    // Counted after the inherited handling, so a second table of the same type keeps the switch
    // on.
    if (ADCountItems(m.header.data, kADViewDisplays, type) > 0) continue;
    if (!announced) {
      OMImChanging(analysis, kChangeSavedOnly);
      announced = true;
    }
    // The rep is fetched again because announcing the change may have replaced the analysis's
    // data, and the switch must be cleared in the current parameter block, in place.
    rep = OMGetObjectData(analysis);
    SwitchOff(*reinterpret_cast<CorrCovSettings*>(*RepOf(rep)->parameters), type);
  }
  return status;
}

/* 1032: a new number format of the pair table rewrites the level in its
   limits' column labels. */
OMStatus NumberFormat(NumberFormatMessage& m) {
  // The shared handling runs first so that LevelText then reads the table's new format.
  const OMStatus status = DispatchDisplay(Desc(), &m.header);
  if (status != kOMDone || m.item.type != kPairTable || m.rep == nullptr) return status;
  const CorrCovSettings s = SettingsOfRep(m.rep);
  // Without limits no label contains the level, so there is nothing to rewrite.
  if (!s.s[kShowLimits]) return status;
  const ObjectID header =
      ADGetItemID(m.header.data, kADResultVariables, UInt16(kItemPairColumns), UInt16(m.item.number), nullptr, 0);
  if (header == 0) return kAnalysisNotAnswered;
  FillPairColumns(header, s, m.item.object);
  return kOMDone;
}

}  // namespace

// Three messages are intercepted and all others go to the shared dispatcher with this class's
// description. Build and NumberFormat call that dispatcher themselves, and ChangeNotice passes its
// message on by inheritance, so the common behaviour still runs for them.
OMStatus DisplayDispatch(OMMessage* m) {
  switch (m->code) {
    case kDisplayBuild: return Build(OMArgs<DisplayBuildMessage>(m));
    case kOMChangeNotice: return ChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kAnalysisNumberFormat: return NumberFormat(OMArgs<NumberFormatMessage>(m));
    default: return DispatchDisplay(Desc(), m);
  }
}

}  // namespace corrcov
