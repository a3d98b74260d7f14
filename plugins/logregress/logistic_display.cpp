/*
** TLogisticRegrDisplay shows a logistic result record as up to six tables:
** the model summary, the coefficients, the model tests, the
** likelihood-ratio tests of the independent variables, the classification
** table and the iteration history. It keeps nothing of its own: every body
** and header is a result variable refilled from the record lent to the
** representation, emptied when its part is missing, with the reason shown
** as a note below the table.
**
** Variable numbers (list-1 types): bodies 1-6 by table, row headers 9 and
** 16-20, column headers 10-14.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "data_column.h"
#include "finger.h"
#include "foundation/missing_values.h"
#include "logregress_results.h"
#include "logregress_classes.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/rep_access.h"
#include "plugins/common/string_variables.h"
#include "result_variables.h"
#include "results_table.h"
#include "string_store.h"
#include "value_text.h"
#include "variables.h"

namespace logregress {

using namespace nbplugin;

namespace {

// Tables are numbered from 1, and the same number serves as the table's type, the type of its body
// variable, the index into the header arrays below and the item in the title and table name lists.
// Renumbering one entry therefore moves all of these together.
enum : SInt16 {
  kSummaryTable = 1, kCoefTable, kModelTestsTable, kTestsTable, kClassificationTable, kHistoryTable,
};
/* Header variables: row headers by table, column headers by table. */
constexpr SInt16 kRowHeaders[7] = {0, 9, 16, 17, 18, 19, 20};
// Slot 0 is a filler because tables count from 1. The 0 for table 1 means the summary has no
// column header, and SetUpLogisticTable then asks for none.
constexpr SInt16 kColumnHeaders[7] = {0, 0, 10, 11, 12, 13, 14};
// Must agree with the seven value types that SetUpLogisticTable declares for the summary body.
constexpr SInt16 kSummaryRows = 7;
// Given as a row or column, it addresses all of them. SetFormat narrows it to 16 bits, where it
// still fits.
constexpr SInt32 kAllIndexes = -32765;
constexpr SInt16 kSplitWordsList = 7705;
/* The display class whose number format the level text takes. */
constexpr SInt32 kTitleId = 1;
// Reported when the result status is 0 but the representation holds no record.
constexpr SInt16 kNoRecordStatus = 416;
// Reported when nothing else failed but the table's body variable holds no data.
constexpr SInt16 kEmptyBodyStatus = 417;
// The keys are Pascal strings: the first byte is the length of the text after it, so the two must
// be changed together.
const unsigned char kTitleKey[] = "\x05Title";
const unsigned char kRowFooterKey[] = "\x09RowFooter";
// The literal is split because a hex escape takes in all hex digits that follow; unsplit, the C of
// Column would become part of the length byte.
const unsigned char kColumnFooterKey[] = "\x0C" "ColumnFooter";

// The handle stays the property of its lender, so callers read it and never dispose of it. Null
// means no representation or no record, and callers test for it.
Handle RecordIn(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->lentResults; }

// Byte 0 of a Pascal string is its length and the characters start at byte 1, with no terminating
// zero to rely on.
std::string Text(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string Item(SInt16 list, SInt16 item) {
  Str255 s;
  GetIndString(s, list, item);
  return Text(s);
}

/* A header's strings, each stored whole. */
void FillWholeStrings(ObjectID header, const std::vector<std::string>& strings) {
  FillStringVariable(header, SInt32(strings.size()), [&](StringStore store, SInt32 i) {
    const std::string& text = strings[size_t(i)];
    return SSNewWString(store, SInt32(text.size()), text.data());
  });
}

// The defaults go in first, so a representation without parameters still yields complete settings.
// The answer is a copy, which later memory moves cannot disturb.
LogisticSettings Settings(Handle rep) {
  LogisticSettings s{0, kDefaultConfidenceLevel, 0, kDefaultIterationLimit};
  if (rep != nullptr && RepOf(rep)->parameters != nullptr) s = *SettingsOf(RepOf(rep)->parameters);
  return s;
}

VarUsage Usage(Handle rep) { return rep == nullptr ? nullptr : RepOf(rep)->usage; }

// The length byte is zeroed first, so the answer is an empty string when no response variable is
// assigned.
std::string ResponseLevel(Handle rep, SInt32 level) {
  Str255 name;
  name[0] = 0;
  const ObjectID response = FindNthUsageID(kRoleResponse, 1, Usage(rep));
  if (response != 0) ReturnLevelName(response, 0, level, name);
  return Text(name);
}

// The number is the variable's position among the independent variables, counted from 1, not an
// object ID. An unassigned position gives an empty name.
std::string VariableName(Handle rep, SInt32 number) {
  Str255 name;
  name[0] = 0;
  const ObjectID v = FindNthUsageID(kRoleIndependent, SInt16(number), Usage(rep));
  if (v != 0) GetVariableName(v, name);
  return Text(name);
}

std::string LevelOf(Handle rep, SInt32 variable, SInt32 level) {
  Str255 name;
  name[0] = 0;
  const ObjectID v = FindNthUsageID(kRoleIndependent, SInt16(variable), Usage(rep));
  if (v != 0) ReturnLevelName(v, 0, level, name);
  return Text(name);
}

// Variable 0 marks a parameter that belongs to no independent variable; it is labelled by its
// response level. Otherwise a level above 0 is appended: variable 1 with level 2 gives item 3, the
// first variable's name, item 2 and the name of its level 2.
std::string Label(Handle rep, const ParameterLabel& l) {
  if (l.variable == 0) return ResponseLevel(rep, l.responseLevel) + Item(kLabelList, 2) + Item(kLabelList, 1);
  std::string s = Item(kLabelList, 3) + VariableName(rep, l.variable);
  if (l.level > 0) s += Item(kLabelList, 2) + LevelOf(rep, l.variable, l.level);
  return s;
}

std::vector<std::string> Labels(Handle rep, Handle labels) {
  std::vector<std::string> out;
  // The count comes from the handle's size, so the handle must hold labels and no spare room, or
  // extra rows would be labelled.
  const SInt32 n = SInt32(GetHandleSize(labels) / Size(sizeof(ParameterLabel)));
  for (SInt32 k = 0; k < n; ++k) out.push_back(Label(rep, RecordOf<ParameterLabel>(labels)[k]));
  return out;
}

/* The confidence level in the coefficient table's number format. */
std::string LevelText(Handle displayData, double level) {
  ObjectID table = ADGetItemID(displayData, kADViewDisplays, kCoefTable, 1, nullptr, 0);
  // Zeroed so that the digits are 0 if the lookup fills nothing in.
  NumberInfo info{};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  f.flavor = 1;
  f.digits = SInt16(info.option);
  // The value field is raw storage; the type set above tells the formatter to read these bytes as
  // a double.
  std::memcpy(f.value, &level, sizeof level);
  Str255 text;
  AltMString(text, &f, f.digits, 250, false);
  return Text(text);
}

/* The coefficient columns shown: 1-5, R with showPartialR, 7, 8-9 with showLimits. */
std::vector<SInt32> ShownColumns(const LogisticSettings& s) {
  // The order and the conditions must match case 10 of HeaderStrings, or headings would stand over
  // the wrong columns. With both options off there are 6 columns, with both on there are 9.
  std::vector<SInt32> c = {kCoefB, kCoefSE, kCoefZ, kCoefWald, kCoefP};
  if (s.showPartialR) c.push_back(kCoefR);
  c.push_back(kCoefOdds);
  if (s.showLimits) {
    c.push_back(kCoefLower);
    c.push_back(kCoefUpper);
  }
  return c;
}

bool Shape(ObjectID v, SInt32 rows, SInt32 columns);

// Builds one block of doubles for each shown column, collects the blocks in a handle of handles
// and gives them to the variable. Any shortage of memory ends with the variable cleared instead of
// partly filled.
void FillCoefficients(ObjectID v, Handle coefficients, const LogisticSettings& s) {
  const std::vector<SInt32> columns = ShownColumns(s);
  // The record is copied out of its handle because the allocations below may move the block.
  const LogisticCoefTable t = *RecordOf<LogisticCoefTable>(coefficients);
  const Size c = Size(columns.size());
  /* MinMemCheck answers true when the memory is not there. */
  if (MinMemCheck(c * 4 + c * Size(t.P) * 8)) {
    ClearAGVariable(v);
    return;
  }
  // Cleared memory matters here: if a column allocation fails, the slots after it are still null
  // and the loop at the end can tell which blocks exist.
  Handle list = NiceNewHandleClear(c * Size(sizeof(Handle)));
  if (list == nullptr) {
    ClearAGVariable(v);
    return;
  }
  bool ok = true;
  for (Size k = 0; k < c && ok; ++k) {
    Handle column = NiceNewHandle(Size(t.P) * 8);
    ok = column != nullptr;
    if (!ok) break;
    // Matrix rows count from 1 and the block from 0. The column list does the selection: with R
    // hidden, the sixth block (k = 5) reads the odds column, not R.
    for (SInt32 r = 1; r <= t.P; ++r)
      reinterpret_cast<double*>(*column)[r - 1] = MatAt(t.matrix, UInt32(r), UInt32(columns[size_t(k)]));
    reinterpret_cast<Handle*>(*list)[k] = column;
  }
  if (ok) ok = Shape(v, t.P, SInt32(c));
  if (ok) UpdateObjectVar(v, list, SInt16(c), 0, 0);
  else ClearAGVariable(v);
  // After success the column blocks stay with the variable and must not be freed here. After a
  // failure they are still ours and are disposed of. The list itself goes in both cases.
  for (Size k = 0; k < c; ++k) {
    Handle column = reinterpret_cast<Handle*>(*list)[k];
    if (column != nullptr && !ok) DisposeHandle(column);
  }
  DisposeHandle(list);
}

/* Clearing a variable empties its shape, and new data does not bring it
   back: the shape is set before the values go in. */
bool Shape(ObjectID v, SInt32 rows, SInt32 columns) {
  // Two 16-bit numbers, rows first. The block is freed here whatever the answer, and false means
  // either no memory or refused dimensions.
  Handle sizes = NiceNewHandle(2 * sizeof(SInt16));
  if (sizes == nullptr) return false;
  reinterpret_cast<SInt16*>(*sizes)[0] = SInt16(rows);
  reinterpret_cast<SInt16*>(*sizes)[1] = SInt16(columns);
  const OMStatus status = AdjustAGVarDimensions(v, 2, sizes);
  DisposeHandle(sizes);
  return status == kOMDone;
}

// The matrix remains the caller's, which lets FillBody pass both matrices it built and ones that
// belong to the record. The tests run left to right, so the shape is set before the data, and a
// null matrix or any failure leaves the variable cleared.
void GiveMatrix(ObjectID v, MatrixHandle m) {
  if (m == nullptr || !Shape(v, SInt32(MatRows(m)), SInt32(MatColumns(m))) || ReplaceVariableData(v, m, 1) != kOMDone)
    ClearAGVariable(v);
}

// One row per test, with df, chi-square and p as columns 1 to 3. SetCellFormats formats columns 1
// and 3 by position, so the order is fixed. The caller kills the matrix.
MatrixHandle ModelTestsMatrix(Handle tests) {
  const LogisticModelTests t = *RecordOf<LogisticModelTests>(tests);
  MatrixHandle m = NewSizedMatrix(kMatExtended, kMatFull, 3, 3);
  if (m == nullptr) return nullptr;
  for (UInt32 r = 1; r <= 3; ++r) {
    MatAt(m, r, 1) = t.tests[r - 1].df;
    MatAt(m, r, 2) = t.tests[r - 1].chiSquare;
    MatAt(m, r, 3) = t.tests[r - 1].p;
  }
  return m;
}

MatrixHandle ClassificationMatrix(Handle table) {
  const ClassificationTable t = *RecordOf<ClassificationTable>(table);
  // Works on a copy, since the resizing and the added row would otherwise alter the matrix in the
  // lent record.
  MatrixHandle m = MatCopy(t.matrix);
  if (m == nullptr) return nullptr;
  // For L = 2 the result is 3 by 3: cells (3,1) and (3,2) become missing and (3,3) takes the
  // overall percentage.
  ResizeMatrix(&m, UInt32(t.L + 1), UInt32(t.L + 1), 0);
  if (MatError() != kMatNoError) {
    KillMatrix(&m);
    return nullptr;
  }
  /* The extra row holds only the overall percentage; its other cells are
     shown blank, as missing values. */
  for (UInt32 c = 1; c <= UInt32(t.L); ++c) MatAt(m, UInt32(t.L + 1), c) = ReturnMissingExtended();
  MatAt(m, UInt32(t.L + 1), UInt32(t.L + 1)) = t.overallPercent;
  return m;
}

// A case that deals with its variable returns; a case that finds its part missing, or cannot build
// its matrix, breaks out to the clearing at the end. New cases must keep to this, or old values
// would stay in view.
void FillBody(ObjectID v, SInt16 table, Handle rep) {
  Handle record = RecordIn(rep);
  const LogisticResultRecord* r = record == nullptr ? nullptr : RecordOf<LogisticResultRecord>(record);
  switch (table) {
    case kSummaryTable:
      if (r == nullptr || r->summary == nullptr) break;
      // The structure is copied byte for byte, so its fields must lie in the order of the types
      // declared in SetUpLogisticTable: four longs, then three extendeds.
      if (!Shape(v, kSummaryRows, 1) || CopyDataToVariable(v, *r->summary, sizeof(LogisticSummary)) != kOMDone)
        ClearAGVariable(v);
      return;
    case kCoefTable:
      if (r == nullptr || r->coefficients == nullptr) break;
      FillCoefficients(v, r->coefficients, Settings(rep));
      return;
    case kModelTestsTable:
      if (r == nullptr || r->modelTests == nullptr) break;
      if (MatrixHandle m = ModelTestsMatrix(r->modelTests)) {
        GiveMatrix(v, m);
        KillMatrix(&m);
        return;
      }
      break;
    case kTestsTable:
      if (r == nullptr || r->tests == nullptr) break;
      // This matrix belongs to the record, so unlike the built ones it is not killed afterwards.
      // The history is handled the same way.
      GiveMatrix(v, RecordOf<PredictorTests>(r->tests)->matrix);
      return;
    case kClassificationTable:
      if (r == nullptr || r->classification == nullptr) break;
      if (MatrixHandle m = ClassificationMatrix(r->classification)) {
        GiveMatrix(v, m);
        KillMatrix(&m);
        return;
      }
      break;
    case kHistoryTable:
      if (r == nullptr || r->history == nullptr) break;
      GiveMatrix(v, RecordOf<IterationHistory>(r->history)->matrix);
      return;
    default: break;
  }
  ClearAGVariable(v);
}

/* Header strings of variable number v; false when its part is missing. */
bool HeaderStrings(SInt16 v, Handle displayData, Handle rep, std::vector<std::string>* out) {
  Handle record = RecordIn(rep);
  const LogisticResultRecord* r = record == nullptr ? nullptr : RecordOf<LogisticResultRecord>(record);
  // Appends the items from first to last, both included.
  auto items = [&](SInt16 list, SInt16 first, SInt16 last) {
    for (SInt16 i = first; i <= last; ++i) out->push_back(Item(list, i));
  };
  switch (v) {
    case 9: items(kSummaryRowList, 1, kSummaryRows); return true;
    case 10: {
      const LogisticSettings s = Settings(rep);
      // Follows the choices of ShownColumns, so that heading k describes column k.
      items(kCoefColumnList, 1, 5);
      if (s.showPartialR) items(kCoefColumnList, 6, 6);
      items(kCoefColumnList, 7, 7);
      if (s.showLimits) {
        // The level is formatted once and put in front of both limit headings.
        const std::string level = LevelText(displayData, s.confidenceLevel);
        out->push_back(level + Item(kCoefColumnList, 8));
        out->push_back(level + Item(kCoefColumnList, 9));
      }
      return true;
    }
    case 11:
    case 12: items(kTestColumnList, 1, 3); return true;
    case 17: items(kTestRowList, 1, 3); return true;
    case 13:
    case 19: {
      if (r == nullptr || r->classification == nullptr) return false;
      const SInt32 L = RecordOf<ClassificationTable>(r->classification)->L;
      // Columns use items 1 and 2 of the list, rows items 3 and 4. With L = 2 and v = 13 this
      // gives item 1 with each of the two level names, then item 2 alone: three strings for the L
      // + 1 columns.
      const SInt16 word = v == 13 ? 1 : 3;
      for (SInt32 l = 1; l <= L; ++l) out->push_back(Item(kClassificationList, word) + ResponseLevel(rep, l));
      out->push_back(Item(kClassificationList, SInt16(word + 1)));
      return true;
    }
    case 14: {
      if (r == nullptr || r->history == nullptr) return false;
      const SInt32 columns = RecordOf<IterationHistory>(r->history)->columns;
      // Iterations are numbered from 0, so three columns are headed 0, 1 and 2.
      for (SInt32 i = 0; i < columns; ++i) out->push_back(Item(kLabelList, 6) + std::to_string(i));
      return true;
    }
    case 16:
      if (r == nullptr || r->coefficients == nullptr) return false;
      *out = Labels(rep, RecordOf<LogisticCoefTable>(r->coefficients)->labels);
      return true;
    case 18: {
      if (r == nullptr || r->tests == nullptr) return false;
      const PredictorTests& t = *RecordOf<PredictorTests>(r->tests);
      // The stored numbers are positions among the independent variables, so row k need not show
      // variable k + 1.
      for (SInt32 k = 0; k < t.m; ++k) out->push_back(VariableName(rep, RecordOf<SInt16>(t.numbers)[k]));
      return true;
    }
    case 20:
      if (r == nullptr || r->history == nullptr) return false;
      *out = Labels(rep, RecordOf<IterationHistory>(r->history)->labels);
      // The history has one row beyond its parameter labels, and this heads it.
      out->push_back(Item(kLabelList, 7));
      return true;
    default: return false;
  }
}

// Decides whether variable v must be filled again for a kind of change. The meaning of the
// argument depends on the kind: the address of a structure, or a handle to flag bytes. Where it is
// consulted, 0 means no details are known and the variable is refilled.
bool Refilled(SInt16 v, UInt32 kind, uintptr_t argument) {
  const bool nameVariable = v == 13 || v == 16 || v == 19 || v == 20;
  switch (kind) {
    case kUpdateCosmetic:
    case kUpdateNewVariables: return nameVariable;
    case kUpdateBuild: return true;
    case kUpdateNewParameters: {
      if (argument == 0) return true;
      SettingsChange f;
      std::memcpy(&f, reinterpret_cast<const void*>(argument), sizeof f);
      // The display options affect the coefficient body and its two headers; the other variables
      // are refilled only when the iteration setting changed.
      if (v == 2 || v == 10 || v == 16) return f.limitsChanged || f.levelChanged || f.partialRChanged;
      return f.iterationsChanged;
    }
    case kUpdateAfterCalculation: {
      if (argument == 0) return true;
      Handle flags = reinterpret_cast<Handle>(argument);
      // An empty or too short block cannot hold both flags and counts as no details.
      if (*flags == nullptr || GetHandleSize(flags) < 2) return true;
      const UInt8 main = reinterpret_cast<const UInt8*>(*flags)[0], tests = reinterpret_cast<const UInt8*>(*flags)[1];
      // Neither flag set is also read as no details, not as nothing to do.
      if (!main && !tests) return true;
      // Body 4 and its row header 18 follow the likelihood-ratio tests, which have a flag of their
      // own.
      if (v == 4 || v == 18) return tests != 0;
      // Row header 9 and column headers 10 to 12 take nothing from the record, so a new
      // calculation leaves them as they are.
      if ((v >= 7 && v <= 12) || v == 15) return false;
      return main != 0;
    }
    // Bodies hold values, not text. The one header with a formatted number, 10, is rewritten when
    // TLogisticRegrDisplay gets kAnalysisNumberFormat.
    case kUpdateNumberFormat:
    case kUpdateResynchronise: return false;
    default: return true;
  }
}

void SetFormat(ObjectID table, SInt32 kind, SInt16 digits, SInt16 flavour, SInt32 row, SInt32 column) {
  const CellFormat f{kind, digits, flavour};
  SetSpreadSheetCellFormatting(table, reinterpret_cast<const UInt8*>(&f), SInt16(row), SInt16(column));
}

void SetCellFormats(ObjectID table, SInt16 type, Handle rep) {
  switch (type) {
    // Column 5 is P whatever the settings, because the optional columns all come after it.
    case kCoefTable: SetFormat(table, 4, 4, 2, kAllIndexes, 5); break;
    case kModelTestsTable:
    case kTestsTable:
      SetFormat(table, 2, 0, 2, kAllIndexes, 1);
      SetFormat(table, 4, 4, 2, kAllIndexes, 3);
      break;
    case kClassificationTable: {
      Handle record = RecordIn(rep);
      const LogisticResultRecord* r = record == nullptr ? nullptr : RecordOf<LogisticResultRecord>(record);
      SInt32 L = 0;
      if (r != nullptr && r->classification != nullptr) L = RecordOf<ClassificationTable>(r->classification)->L;
      // L may have shrunk since the last update, so the old cell formats go first. Then the order
      // runs from general to special: all cells, the last row, the last column. With L = 2 the
      // special cells are (3,1), (3,2) and the whole of column 3.
      ClearSpreadSheetCellFormatting(table);
      SetFormat(table, 2, 0, 2, kAllIndexes, kAllIndexes);
      if (L > 0) {
        for (SInt32 c = 1; c <= L; ++c) SetFormat(table, 1, 0, 2, L + 1, c);
        SetFormat(table, 3, 2, 2, kAllIndexes, L + 1);
      }
      const UInt8 one = 1;
      // Removed before being added, because this runs on every table update and should replace the
      // value.
      ParameterRemove(table, kRowFooterKey, 1);
      ParameterAddValue(table, kRowFooterKey, 1, 1, &one);
      ParameterRemove(table, kColumnFooterKey, 1);
      ParameterAddValue(table, kColumnFooterKey, 1, 1, &one);
      break;
    }
    default: break;
  }
}

// Like Refilled, but for titles, and a missing argument is not treated alike throughout: it forces
// a rebuild for cosmetic and variable changes, but not for new parameters.
bool TitleRebuilt(SInt16 type, UInt32 kind, uintptr_t argument) {
  switch (kind) {
    case kUpdateCosmetic: {
      if (argument == 0) return true;
      RelabelFlags f;
      std::memcpy(&f, reinterpret_cast<const void*>(argument), sizeof f);
      // A change to the independent variables counts only together with relabel; a response or
      // split change counts alone.
      return (f.independents && f.relabel) || f.response || f.splitBy;
    }
    case kUpdateBuild:
    case kUpdateResynchronise:
    case kUpdateRefresh: return true;
    case kUpdateNewVariables: {
      if (argument == 0) return true;
      VariablesChange f;
      std::memcpy(&f, reinterpret_cast<const void*>(argument), sizeof f);
      return f.independentsChanged || f.responseChanged;
    }
    case kUpdateNewParameters: {
      if (type != kCoefTable || argument == 0) return false;
      SettingsChange f;
      std::memcpy(&f, reinterpret_cast<const void*>(argument), sizeof f);
      return f.limitsChanged || f.levelChanged || f.partialRChanged;
    }
    case kUpdateNumberFormat: return type == kCoefTable;
    default: return false;
  }
}

// Joins the table's title text and the response name, and with split variables adds their names
// between items 7 and 6 of the split word list, then the name of the result's cell if there is
// one.
void RebuildTitle(ObjectID table, SInt16 type, Handle rep, ObjectID result) {
  Str255 name;
  AltGetVarNameForNthUsage(kRoleResponse, 1, Usage(rep), name);
  std::string title = Item(kTitleList, type) + Text(name);
  if (CountUsage(Usage(rep), kRoleSplitBy) > 0) {
    Str255 names;
    GetVarNameListForUsage(kRoleSplitBy, Usage(rep), names);
    title += Item(kSplitWordsList, 7) + Text(names) + Item(kSplitWordsList, 6);
    CellDesc cell = result != 0 ? GetAnalysisResultCell(result) : nullptr;
    if (cell != nullptr) {
      Str255 cellName;
      GetCellNameFromCellDesc(cell, cellName);
      title += Text(cellName);
    }
  }
  /* The first value of the title is a length-prefixed string. */
  if (title.size() > 255) title.resize(255);
  // The cut to 255 above makes the length fit its one byte. The stored size includes that byte, so
  // a title of 10 characters is saved as 11 bytes.
  title.insert(title.begin(), char(title.size()));
  ParameterRemove(table, kTitleKey, kTitleId);
  ParameterAddValue(table, kTitleKey, kTitleId, UInt32(title.size()), title.data());
  // Comes last, after the new title is in the table's parameters.
  ADBuildTitleCatenation(Usage(rep), table);
}

ObjectID ResultOfDisplay(Handle displayData) {
  return reinterpret_cast<const AnalysisDisplayData*>(*displayData)->result;
}

}  // namespace

// Describes one table's body and headers in a request and has the variables created from it. Type
// must be 1 to 6, since it indexes the header arrays unchecked. False means no memory or a refused
// request.
Boolean SetUpLogisticTable(BuildContext& c, SInt16 type) {
  TableVarsRequest q{};
  q.bodyType = type;
  q.bodyNumber = 1;
  q.rowMajor = 1;
  q.rowHeaderType = kRowHeaders[type];
  q.rowHeaderNumber = 1;
  q.columnHeaderType = kColumnHeaders[type];
  q.columnHeaderNumber = kColumnHeaders[type] != 0 ? 1 : 0;
  q.dataType = kExtendedType;
  q.dataVariable = type != kHistoryTable ? 1 : 0;
  GetIndString(q.name, kTableNameList, type);
  Handle types = nullptr;
  switch (type) {
    case kSummaryTable: {
      q.bodyKind = kTableBodyRecord;
      q.count = 7;
      q.rows = 7;
      q.columns = 1;
      types = NiceNewHandleClear(7 * 2);
      if (types == nullptr) return false;
      // The order mirrors LogisticSummary, which FillBody copies in whole.
      for (int k = 0; k < 7; ++k) reinterpret_cast<SInt16*>(*types)[k] = SInt16(k < 4 ? kLongType : kExtendedType);
      break;
    }
    case kCoefTable: {
      q.bodyKind = kTableBodyMulti;
      // Declares all the coefficient columns; FillCoefficients later sets the shape to those the
      // settings show.
      q.count = kCoefColumns;
      q.orientation = 0;
      q.rows = 1;
      q.columns = kCoefColumns;
      types = NiceNewHandleClear(kCoefColumns * 2);
      if (types == nullptr) return false;
      for (int k = 0; k < kCoefColumns; ++k) reinterpret_cast<SInt16*>(*types)[k] = SInt16(kExtendedType);
      break;
    }
    default:
      q.bodyKind = kTableBodyMatrix;
      // A starting shape only; GiveMatrix sets the real one when the values arrive.
      q.rows = 1;
      q.columns = 3;
      break;
  }
  q.types = types;
  const SInt16 status = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData);
  // The type list is freed after the call on success and failure alike.
  if (types != nullptr) DisposeHandle(types);
  if (status == kOMDone && type == kTestsDisplay) RepOf(c.rep)->status = kNoResults;
  return status == kOMDone;
}

// Bodies are filled from the record and the other types get header strings, both only when
// Refilled says the change concerns them.
OMStatus UpdateLogisticVariable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 v = item->type;
  if (!Refilled(v, u->changeKind, u->privateData)) return kOMDone;
  if (v >= 1 && v <= kDisplayTypes) {
    // A fit that did not converge still has parameters worth showing, so this one nonzero status
    // does not empty the body.
    if (u->resultStatus != 0 && u->resultStatus != kStatusNotConverged) {
      ClearAGVariable(item->object);
      return kOMDone;
    }
    FillBody(item->object, v, u->rep);
    return kOMDone;
  }
  std::vector<std::string> strings;
  // When the part is missing, the header variable is left untouched.
  if (!HeaderStrings(v, u->displayData, u->rep, &strings)) return kOMDone;
  FillWholeStrings(item->object, strings);
  return kOMDone;
}

// Renews the title and cell formats first, then, for the kinds of change that concern results,
// adds a note giving the reason if something is wrong.
OMStatus UpdateLogisticTable(const ADItem* item, const ADUpdateContext* u) {
  const SInt16 type = item->type;
  if (type < 1 || type > kDisplayTypes) return kOMDone;
  const UInt32 kind = u->changeKind;
  if (kind == kUpdateRefresh) RemoveVolatilesFromDisplayObject(item->object);
  if (TitleRebuilt(type, kind, u->privateData) || ADNeedToUpdateTitleCatenation(SInt32(kind)))
    RebuildTitle(item->object, type, u->rep, ResultOfDisplay(u->displayData));
  SetCellFormats(item->object, type, u->rep);
  if (kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh) return kOMDone;
  Handle record = RecordIn(u->rep);
  // The first nonzero status wins, in this order: the result's, a missing record, the record's
  // own, an empty body, and for the tests table the tests' status. The record is read only after
  // the null check has had its turn.
  SInt16 status = SInt16(u->resultStatus);
  if (status == 0 && record == nullptr) status = kNoRecordStatus;
  if (status == 0) status = RecordOf<LogisticResultRecord>(record)->status;
  if (status == 0) {
    // The body variable has the same number as the table.
    const ObjectID body = ADGetItemID(u->displayData, kADResultVariables, UInt16(type), 1, nullptr, 0);
    if (body != 0 && !DoesVariableHaveData(body)) status = kEmptyBodyStatus;
  }
  if (status == 0 && type == kTestsDisplay && record != nullptr) status = RecordOf<LogisticResultRecord>(record)->testsStatus;
  if (status == 0) return kOMDone;
  Str255 text;
  text[0] = 0;
  const ObjectID analysis = u->rep != nullptr ? RepOf(u->rep)->analysis : 0;
  GetAnalysisErrorString(analysis, status, text);
  if (text[0] > 0) AddNoteToDisplayObject(item->object, text, 1);
  return kOMDone;
}

// Answers -1 for an unknown table and 0 where the table has no such variable, as for the summary's
// column header.
SInt16 MappedLogisticVariable(SInt16 type, SInt16 code) {
  if (type < 1 || type > kDisplayTypes) return -1;
  switch (code) {
    case kVarSpecTableBody: return type;
    case kVarSpecRowHeader: return kRowHeaders[type];
    case kVarSpecColumnHeader: return kColumnHeaders[type];
    default: return 0;
  }
}

// Handles disposed objects, number formats and the summary's variable list itself; other messages
// go straight to the common dispatcher with this display's description.
OMStatus TLogisticRegrDisplay(OMMessage* m) {
  switch (m->code) {
    case kOMChangeNotice: {
      Handle enquirer = OMArgs<OMChangeNoticeMessage>(m).enquirer;
      if (m->data == nullptr || enquirer == nullptr || !IsAChangeEnquirer(enquirer)) return kAnalysisNotAnswered;
      // The second 32-bit word of the enquirer is the number of notes, which follow its header.
      const UInt32 count = reinterpret_cast<const UInt32*>(*enquirer)[1];
      for (UInt32 i = 0; i < count; ++i) {
        // The note is copied and the handle dereferenced anew each time round, since removing
        // items may move memory.
        const ChangeNote note = reinterpret_cast<const ChangeNote*>(*enquirer + kChangeEnquirerHeaderSize)[i];
        if (note.kind != kChangeDisposed || note.object == 0) continue;
        UInt16 type = 0, number = 0, list = 0;
        if (ADIdentifyItem(m->data, 0, note.object, &type, &number, &list) != kOMDone) continue;
        if (list != 2 && list != kADViewDisplays) continue;
        const ADItem pattern{note.object, SInt16(type), SInt16(number), 0};
        ADRemoveItems(m->data, SInt16(list), &pattern, 1, 0);
      }
      return kOMDone;
    }
    case kAnalysisNumberFormat: {
      // The common handling goes first because LevelText reads the coefficient table's format, and
      // the headings must show the new one.
      const OMStatus status = DispatchDisplay(kLogisticDesc, m);
      if (status != kOMDone) return status;
      const auto& n = OMArgs<NumberFormatMessage>(m);
      (void)n;
      const ObjectID header = ADGetItemID(m->data, kADResultVariables, 10, 1, nullptr, 0);
      // No such header means there is no coefficient table to relabel.
      if (header == 0) return kOMDone;
      std::vector<std::string> strings;
      if (HeaderStrings(10, m->data, n.rep, &strings)) FillWholeStrings(header, strings);
      return kOMDone;
    }
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: {
      auto& v = OMArgs<VarSpecMapMessage>(m);
      if (v.item.type != kSummaryTable || (v.count > 0 && v.specs != nullptr)) return DispatchDisplay(kLogisticDesc, m);
      /* The summary table has no column headers: its default list is the
         body and the row headers alone. */
      Handle specs = NiceNewHandleClear(2 * sizeof(VarSpec));
      if (specs == nullptr) return memFullErr;
      reinterpret_cast<VarSpec*>(*specs)[0].role = kVarSpecTableBody;
      reinterpret_cast<VarSpec*>(*specs)[1].role = kVarSpecRowHeader;
      // The caller's list is put aside and restored after the call, so the message never leaves
      // here pointing at the temporary block, which is then freed.
      const SInt16 count = v.count;
      Handle given = v.specs;
      v.count = 2;
      v.specs = specs;
      const OMStatus status = DispatchDisplay(kLogisticDesc, m);
      v.count = count;
      v.specs = given;
      DisposeHandle(specs);
      return status;
    }
    default: return DispatchDisplay(kLogisticDesc, m);
  }
}

}  // namespace logregress
