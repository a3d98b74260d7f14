/*
** The regression's results tables: the variables of each of the eight
** tables, what each body and header holds for each model type and step,
** their cell formats, titles and status notes.
**
** Every fill that lacks data empties its variable rather than leaving the
** numbers of an earlier fit: a table then shows blank cells and its note
** says why. Record bodies are packed field by field in the order and
** widths their field types give (i16, i32, f64), since the record variable
** reads them as one block.
*/
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis_display.h"
#include "data_types.h"
#include "finger.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/common/string_variables.h"
#include "plugins/regress/regress_display.h"
#include "result_variables.h"
#include "results_table.h"
#include "string_store.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace regress {

using namespace nbplugin;

namespace {

/* By table type 1-8: body, row header and column header variables. */
constexpr SInt16 kBodyOf[9] = {0, 1, 2, 3, 4, 5, 5, 6, 7};
// Entry 0 is padding, since table types start at 1. Types 5 and 6 share body 5 and row header 12;
// CoefficientMatrix gives that body four or five columns according to the model type.
constexpr SInt16 kRowHeaderOf[9] = {0, 8, 9, 10, 11, 12, 12, 13, 24};
// Zero marks a table that has no column header variable.
constexpr SInt16 kColumnHeaderOf[9] = {0, 0, 0, 14, 0, 15, 16, 17, 18};
// Column counts of the tables whose body is a plain matrix; the others have 0. CoefficientMatrix
// has to return the same counts: 5, 4, 2 and 3.
constexpr SInt16 kTwoDColumns[9] = {0, 0, 0, 0, 0, 5, 4, 2, 3};

constexpr AnalysisStatus kNoResultsNote = 416;
constexpr AnalysisStatus kEmptyNote = 417;
constexpr AnalysisStatus kNotOneVariableNote = 504;
constexpr AnalysisStatus kStepwiseLimitsNote = 505;
constexpr AnalysisStatus kNothingInModelNote = 519;
constexpr AnalysisStatus kNothingOutNote = 520;
constexpr AnalysisStatus kLogAnovaNote = 524;
constexpr SInt32 kTitleId = 1;
const unsigned char kTitleKey[] = "\x05" "Title";

enum : SInt32 { kCellBlank = 1, kCellDigits = 2, kCellProbability = 4 };

/* Packs values into a record body's bytes. */
struct Packer {
  // Fields are appended without padding and copied with memcpy, because their offsets need not
  // suit the type's alignment. Table 1 packs 8 + 8 + 4 + 2 + 2 + 2 = 26 bytes, where a struct
  // would usually be padded to 32.
  std::vector<UInt8> bytes;
  void I16(SInt32 v) { Put(SInt16(v)); }
  void I32(SInt32 v) { Put(v); }
  void F64(double v) { Put(v); }
  template <typename T>
  void Put(T v) {
    const size_t at = bytes.size();
    bytes.resize(at + sizeof v);
    std::memcpy(bytes.data() + at, &v, sizeof v);
  }
};

// The caller disposes of the handle. Null means there was no memory for it.
Handle FieldTypes(std::initializer_list<SInt16> types) {
  Handle h = NiceNewHandleClear(Size(types.size()) * 2);
  if (h == nullptr) return nullptr;
  SInt16 i = 0;
  for (SInt16 t : types) reinterpret_cast<SInt16*>(*h)[i++] = t;
  return h;
}

// The bytes in p must match the field types the variable was made with, and fields is their
// number, one row each.
void FillRecord(ObjectID v, const Packer& p, SInt32 fields) {
  if (Adjust2DAGVarDimensions(v, fields, 1) != kOMDone ||
      CopyDataToVariable(v, p.bytes.data(), SInt32(p.bytes.size())) != kOMDone)
    ClearAGVariable(v);
}

// The values run row by row, so their number gives the rows: 12 values in 4 columns make 3.
// Testing columns first avoids a division by zero when CoefficientMatrix set none.
void FillMatrix(ObjectID v, const std::vector<double>& values, SInt32 columns) {
  const SInt32 rows = columns > 0 ? SInt32(values.size()) / columns : 0;
  if (rows == 0) {
    ClearAGVariable(v);
    return;
  }
  if (Adjust2DAGVarDimensions(v, rows, columns) != kOMDone ||
      CopyDataToVariable(v, values.data(), SInt32(values.size() * sizeof(double))) != kOMDone)
    ClearAGVariable(v);
}

/* The three analysis-of-variance lines split into five columns (df, sum of
   squares, mean square, F, p); false when a column cannot be made. */
bool FillAnova(ObjectID v, const RegrStep& step) {
  // The columns get shorter to the right: three lines have degrees of freedom and a sum of
  // squares, the first two a mean square, and the first alone F and p.
  const SInt32 lengths[5] = {kAnovaLines, kAnovaLines, 2, 1, 1};
  // The list is cleared so that the clean-up can tell which columns were made: if column 2 fails,
  // entries 0 and 1 are freed and the rest are null.
  Handle list = NiceNewHandleClear(5 * Size(sizeof(Handle)));
  if (list == nullptr) return false;
  bool ok = true;
  for (int c = 0; c < 5 && ok; ++c) {
    const Size width = c == 0 ? 4 : 8;
    Handle column = NiceNewHandleClear(width * lengths[c]);
    ok = column != nullptr;
    if (!ok) break;
    for (SInt32 r = 0; r < lengths[c]; ++r) {
      const FRecord& f = step.anova[r];
      if (c == 0) {
        reinterpret_cast<SInt32*>(*column)[r] = f.degreesOfFreedom;
        continue;
      }
      const double value = c == 1 ? f.sumOfSquares : c == 2 ? f.meanSquare : c == 3 ? f.f : f.pValue;
      reinterpret_cast<double*>(*column)[r] = value;
    }
    reinterpret_cast<Handle*>(*list)[c] = column;
  }
  // On success the columns are handed to UpdateObjectVar and not freed here; on failure they are.
  // The list itself is disposed of either way.
  if (ok) UpdateObjectVar(v, list, 5, 0, 1);
  else
    for (int c = 0; c < 5; ++c)
      if (Handle column = reinterpret_cast<Handle*>(*list)[c]) DisposeHandle(column);
  DisposeHandle(list);
  return ok;
}

// Builds the numbers row by row and sets *columns. The caller must have checked the results and
// step.coefficients for null. Row order and kind tests have to agree with TermNames, which makes
// the row labels separately; a term skipped in one and not the other would put names beside the
// wrong numbers.
std::vector<double> CoefficientMatrix(const RegrFrame& f, const RegrStep& step, SInt16 body, SInt32* columns) {
  std::vector<double> m;
  const RegrResults& r = *ResultsOf(f.results);
  const RegrCoef* c = CoefsOf(step.coefficients);
  const SInt32 type = f.s.modelType;
  const double missing = ReturnMissingExtended();
  // With kLimitsLogIntercept the estimate and both its limits go through exp together, so a stored
  // 0 is shown as 1.
  auto limits = [&](const RegrCoef& e) {
    const bool exponential = e.limitState == kLimitsLogIntercept;
    auto shown = [&](double x) { return exponential ? std::exp(x) : x; };
    m.insert(m.end(), {shown(e.coefficient), shown(e.lower), shown(e.upper)});
  };
  if (type == kStepwise) {
    if (body == 5) {
      *columns = 4;
      // The intercept row has no F-to-remove, and the missing value keeps it at four numbers; a
      // shorter row would shift all the rows after it.
      if (f.s.includeIntercept) m.insert(m.end(), {c[0].coefficient, c[0].standardError, c[0].standardized, missing});
      for (SInt16 k = 1; k <= r.termCount; ++k)
        if (c[k].kind == kCoefStepwiseIn || c[k].kind == kCoefForced)
          m.insert(m.end(), {c[k].coefficient, c[k].standardError, c[k].standardized, c[k].fToRemove});
    } else if (body == 6) {
      *columns = 2;
      for (SInt16 k = 1; k <= r.termCount; ++k)
        if (c[k].kind == kCoefOut) m.insert(m.end(), {c[k].partialCorrelation, c[k].fToEnter});
    }
    return m;
  }
  if (body == 6) {
    *columns = 2;
    for (SInt16 k = 1; k <= r.termCount; ++k)
      if (c[k].kind == kCoefOut) m.insert(m.end(), {c[k].partialCorrelation, c[k].fToEnter});
    return m;
  }
  *columns = body == 5 ? 5 : 3;
  const bool transformed = type >= kExponential;
  // Adds a first row with the exponential of the intercept and four missing values. The body then
  // has three rows, which is what the three labels in TermNames and the blanked cells in
  // FormatRegrTableCells expect.
  if (body == 5 && (type == kExponential || type == kPower))
    m.insert(m.end(), {std::exp(c[0].coefficient), missing, missing, missing, missing});
  // Transformed models use records 0 and 1 whatever the intercept setting. For the others, three
  // terms give records 0 to 3 with an intercept and 1 to 3 without.
  const SInt16 first = transformed || f.s.includeIntercept ? 0 : 1;
  const SInt16 last = transformed ? 1 : r.termCount;
  for (SInt16 k = first; k <= last; ++k) {
    if (body == 5) m.insert(m.end(), {c[k].coefficient, c[k].standardError, c[k].standardized, c[k].t, c[k].pValue});
    else limits(c[k]);
  }
  return m;
}

/* ---- Header strings ---- */

std::string NthName(VarUsage usage, SInt16 role, SInt16 n) { return RegrName(FindNthUsageID(role, n, usage)); }

/* The name of term k (1-based): the forced variables come first. */
std::string TermName(const RegrFrame& f, SInt16 k, SInt16 forced) {
  // With two forced variables, k = 2 is the second forced one and k = 3 the first independent one.
  return k <= forced ? NthName(f.usage, kRoleForced, k) : NthName(f.usage, kRoleIndependent, SInt16(k - forced));
}

// Labels the rows that CoefficientMatrix fills. The vector must come in empty, since the stepwise
// loops use its size as their count. False means that a stepwise step or its coefficients are
// absent.
bool TermNames(const RegrFrame& f, SInt16 header, SInt32 step, std::vector<std::string>* out) {
  const std::string intercept = RegrText(kSavedColumnPrefixes, kInterceptLabel);
  const SInt32 type = f.s.modelType;
  if (type == kStepwise) {
    const RegrStep* st = RegrStepOf(f, step);
    if (st == nullptr || st->coefficients == nullptr) return false;
    const RegrResults& r = *ResultsOf(f.results);
    const RegrCoef* c = CoefsOf(st->coefficients);
    const SInt16 forced = SInt16(CountUsage(f.usage, kRoleForced));
    if (header == kItemNotInModel + 6) {
      for (SInt16 k = 1; k <= r.termCount && SInt32(out->size()) < st->notInModel; ++k)
        if (c[k].kind == kCoefOut) out->push_back(TermName(f, k, forced));
      return true;
    }
    // The intercept is counted because it is already in the vector when the loop compares sizes:
    // two terms and an intercept stop the loop at 3.
    const SInt32 count = st->inModel + (f.s.includeIntercept ? 1 : 0);
    if (f.s.includeIntercept) out->push_back(intercept);
    for (SInt16 k = 1; k <= r.termCount && SInt32(out->size()) < count; ++k)
      if (c[k].kind == kCoefStepwiseIn || c[k].kind == kCoefForced) out->push_back(TermName(f, k, forced));
    return true;
  }
  if (type == kPolynomial) {
    if (f.s.includeIntercept) out->push_back(intercept);
    const std::string x = RegrName(RegrIndependent(f.usage));
    // The first power has the plain variable name; higher ones add the power text and the number,
    // so degree 3 gives three labels after the intercept.
    for (SInt16 k = 1; k <= f.s.model.polynomialDegree; ++k)
      out->push_back(k == 1 ? x : x + RegrText(kDisplayTexts, kTextPower) + std::to_string(k));
    return true;
  }
  if (type >= kExponential) {
    // The third label belongs to the extra row that CoefficientMatrix puts on top of the
    // coefficients. The limits table has no such row and takes two labels.
    if (header != kVarLimitRows && (type == kExponential || type == kPower)) {
      *out = {RegrText(kTransformTexts, 5) + RegrText(kTransformTexts, 7), RegrText(kTransformTexts, 8),
              RegrText(kTransformTexts, 6)};
    } else {
      *out = {RegrText(kTransformTexts, 5), RegrText(kTransformTexts, 6)};
    }
    return true;
  }
  if (f.s.includeIntercept) out->push_back(intercept);
  for (SInt16 k = 1; k <= CountUsage(f.usage, kRoleForced); ++k) out->push_back(NthName(f.usage, kRoleForced, k));
  for (SInt16 k = 1; k <= CountUsage(f.usage, kRoleIndependent); ++k)
    out->push_back(NthName(f.usage, kRoleIndependent, k));
  return true;
}

// The length byte is zeroed first, so a status for which no text is supplied adds no note.
void AddNote(const RegrFrame& f, ObjectID object, AnalysisStatus status) {
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(f.analysis, status, text);
  if (text[0] > 0) AddNoteToDisplayObject(object, text, kVolatileNote);
}

void SetFormat(ObjectID table, SInt32 kind, SInt16 digits, SInt16 flavour, SInt32 row, SInt32 column) {
  const CellFormat c{kind, digits, flavour};
  SetSpreadSheetCellFormatting(table, reinterpret_cast<const UInt8*>(&c), SInt16(row), SInt16(column));
}

// The comparison is with exactly zero, without a tolerance. A null step gives false.
bool ZeroResidual(const RegrStep* step) {
  return step != nullptr && step->anova[kAnovaResidual].sumOfSquares == 0;
}

}  // namespace

// Steps run from 0 to lastStep inclusive, while table items count from 1, so callers pass number -
// 1. The pointer leads into the block of the steps handle and must not outlive a change to that
// handle. Callers have to test for null, which covers absent results, absent steps and an index
// out of range.
const RegrStep* RegrStepOf(const RegrFrame& f, SInt32 step) {
  if (f.results == nullptr || *f.results == nullptr) return nullptr;
  const RegrResults& r = *ResultsOf(f.results);
  if (r.steps == nullptr || step < 0 || step > r.lastStep) return nullptr;
  return &StepsOf(r.steps)[step];
}

// Describes one table in q and leaves the making to SetUpTableVars; the numbers are filled in
// later. The body and its headers get the same number, one more than the step, from which the
// fills work out the step again.
OMStatus MakeRegrTableVariables(const RegrFrame& f, ViewDisplayRequest& request, SInt16 type, SInt16 number) {
  if (!IsTable(type)) return kAnalysisNotAnswered;
  TableVarsRequest q{};
  q.bodyType = kBodyOf[type];
  q.bodyNumber = number;
  q.rowMajor = 1;
  q.rowHeaderType = kRowHeaderOf[type];
  q.rowHeaderNumber = number;
  q.columnHeaderType = kColumnHeaderOf[type];
  q.columnHeaderNumber = kColumnHeaderOf[type] != 0 ? number : 0;
  q.dataType = kExtendedType;
  q.dataVariable = 1;
  GetIndString(q.name, kDisplayTexts, type);
  Handle types = nullptr;
  // The types must follow the order in which FillRegrTableBody packs the record: table 1 is two
  // doubles, one 32-bit number and three 16-bit ones. For the analysis of variance they describe
  // columns instead and match the 4- and 8-byte widths in FillAnova.
  switch (type) {
    case kItemStepSummary:
      types = FieldTypes({kExtendedType, kExtendedType, kLongType, kShortType, kShortType, kShortType});
      q.count = 6;
      break;
    case kItemSummary:
      types = FieldTypes({kLongType, kLongType, kExtendedType, kExtendedType, kExtendedType, kExtendedType});
      q.count = 6;
      break;
    case kItemResidualSummary:
      types = FieldTypes({kLongType, kLongType, kExtendedType, kExtendedType, kExtendedType});
      q.count = 5;
      break;
    case kItemAnova:
      types = FieldTypes({kLongType, kExtendedType, kExtendedType, kExtendedType, kExtendedType});
      q.count = 5;
      break;
    default: break;
  }
  // This table has a count too, so it must be tested before the record tables or it would be taken
  // for one.
  if (type == kItemAnova) {
    q.bodyKind = kTableBodyMulti;
    q.rows = kAnovaLines;
    q.columns = 5;
  } else if (q.count > 0) {
    q.bodyKind = kTableBodyRecord;
    q.rows = q.count;
    q.columns = 1;
  } else {
    q.bodyKind = kTableBodyTwoD;
    // The number of rows depends on the fit, so it starts at zero and FillMatrix sets it.
    q.rows = 0;
    q.columns = kTwoDColumns[type];
  }
  // Null types are normal for a matrix body; together with a count they mean that the allocation
  // failed.
  if (q.count > 0 && types == nullptr) return memFullErr;
  q.types = types;
  const SInt16 status = SetUpTableVars(&q, request.analysisDisplay, request.usage, nullptr, f.displayData);
  if (types != nullptr) DisposeHandle(types);
  return status == kOMDone ? kOMDone : kAnalysisNotAnswered;
}

// In the switch, return means the body has been dealt with, while break leads to the
// ClearAGVariable at the end. A new case has to keep to this.
void FillRegrTableBody(const RegrFrame& f, const ADItem& item) {
  const ObjectID v = item.object;
  const RegrStep* step = RegrStepOf(f, item.number - 1);
  if (step == nullptr || f.resultStatus != 0) {
    ClearAGVariable(v);
    return;
  }
  const RegrResults& r = *ResultsOf(f.results);
  const bool stepwise = f.s.modelType == kStepwise;
  switch (item.type) {
    case 1: {
      Packer p;
      p.F64(f.s.model.stepwise.fToEnter);
      p.F64(f.s.model.stepwise.fToRemove);
      p.I32(r.lastStep);
      p.I16(r.numberInModel);
      p.I16(r.forcedCount);
      p.I16(f.s.forwardStepping ? 1 : 2);
      FillRecord(v, p, 6);
      return;
    }
    case 2: {
      Packer p;
      p.I32(step->rowsUsed);
      p.I32(step->rowsMissing);
      p.F64(step->r);
      p.F64(step->rSquared);
      p.F64(step->adjustedRSquared);
      p.F64(step->rmsResidual);
      FillRecord(v, p, 6);
      return;
    }
    case 4: {
      // Stepwise models are judged by the residual sum of squares of the step shown, other models
      // by the status of the whole fit. AttachRegrStatusNote makes the same distinction, so the
      // empty table gets its note.
      if (stepwise ? ZeroResidual(step) : r.status != 0) break;
      Packer p;
      p.I32(SInt32(step->nonNegativeCount));
      p.I32(SInt32(step->negativeCount));
      p.F64(step->successiveDifferences);
      p.F64(step->durbinWatson);
      p.F64(step->autocorrelation);
      FillRecord(v, p, 5);
      return;
    }
    case 3:
      // The body stays empty for these models, and kLogAnovaNote is the note that goes with it.
      if (IsLogYModel(f.s.modelType)) break;
      /* Columns that cannot be made leave the body empty: old numbers
         would read as this fit's. */
      if (!FillAnova(v, *step)) break;
      return;
    case 5:
    case 6:
    case 7: {
      // Stepwise models have no limits table; the display gets kStepwiseLimitsNote instead.
      if (item.type == 7 && stepwise) break;
      if (step->coefficients == nullptr) break;
      SInt32 columns = 0;
      const std::vector<double> matrix = CoefficientMatrix(f, *step, item.type, &columns);
      FillMatrix(v, matrix, columns);
      return;
    }
    default: break;
  }
  ClearAGVariable(v);
}

void FillRegrTableHeader(const RegrFrame& f, const ADItem& item) {
  const ObjectID v = item.object;
  struct Fixed {
    SInt16 type, list, first, last;
  };
  static const Fixed kFixed[] = {
      {8, kStepSummaryRows, 1, 6}, {9, kSummaryRows, 1, 6},      {10, kAnovaRows, 1, 3},
      {11, kResidualRowsList, 1, 5}, {14, kAnovaColumnsList, 1, 5}, {15, kCoefColumns, 1, 5},
      {16, kInModelColumns, 1, 4},   {17, kNotInModelColumns, 1, 2},
  };
  // Headers with fixed wording are filled from string lists and finish here. Those below depend on
  // the settings, the variables or the step.
  for (const Fixed& x : kFixed) {
    if (x.type != item.type) continue;
    FillHeaderWithIndStrings(v, x.list, x.first, x.last, nullptr, kHeaderNoExtra);
    return;
  }
  std::vector<std::string> strings;
  if (item.type == kVarLimitColumns) {
    // The confidence table is looked up because the level in its headings is written in that
    // table's own number format.
    const ObjectID table = ADGetItemID(f.displayData, kADViewDisplays, kItemConfidence, UInt16(item.number), nullptr, 0);
    const std::string level = RegrNumber(table, kTableFormatClass, f.s.confidencePercent);
    strings = {RegrText(kLimitColumns, 1), level + RegrText(kLimitColumns, 2), level + RegrText(kLimitColumns, 3)};
  } else if (item.type == kVarTermRows || item.type == kVarLimitRows || item.type == 13) {
    // Row header 13 belongs to table 7. When TermNames returns false the strings are emptied, so
    // the header is filled with no names.
    if (!TermNames(f, item.type, item.number - 1, &strings)) strings.clear();
  }
  nbplugin::FillStringVariable(v, strings);
}

// Column 5 holds the p values in both tables: the last column FillAnova makes and the fifth number
// of a coefficient row.
void FormatRegrProbabilityColumn(SInt16 type, ObjectID table) {
  if (type == kItemAnova || type == kItemCoefficients) SetFormat(table, kCellProbability, 4, 2, kEveryIndex, 5);
}

// Earlier cell formats are cleared first, so blanks set for another model type do not linger.
// Formats then go from the whole table to single cells, since the later calls cover cells of the
// earlier ones. Other table types return before the clearing and keep what they have.
void FormatRegrTableCells(const RegrFrame& f, const ADItem& item) {
  const SInt16 type = item.type;
  if (type != kItemSummary && type != kItemResidualSummary && type != kItemCoefficients) return;
  const ObjectID table = item.object;
  NumberInfo info{};
  GetADItemNumberInfo(table, kTableFormatClass, &info);
  ClearSpreadSheetCellFormatting(table);
  const bool logY = IsLogYModel(f.s.modelType);
  /* A number format holds the digits first, then the flavour. */
  const SInt16 digits = SInt16(info.format), flavour = SInt16(info.option);
  switch (type) {
    case kItemSummary:
      // Rows 3 to 6 are r, r squared, adjusted r squared and the residual RMS, in the order the
      // record is packed; the two row counts above them stay visible.
      if (logY)
        for (SInt32 row = 3; row <= 6; ++row) SetFormat(table, kCellBlank, 0, 0, row, 1);
      break;
    case kItemResidualSummary:
      // Row 4 is the Durbin-Watson statistic, the fourth field packed for this table.
      if (logY) SetFormat(table, kCellBlank, 0, 0, 4, 1);
      else SetFormat(table, kCellDigits, digits, flavour, kEveryIndex, kEveryIndex);
      break;
    default: {
      const bool expRow = f.s.modelType == kExponential || f.s.modelType == kPower;
      if (!expRow) SetFormat(table, kCellDigits, digits, flavour, kEveryIndex, kEveryIndex);
      FormatRegrProbabilityColumn(type, table);
      // Row 1 is the extra row with the exponential of the intercept, and columns 2 to 5 hold its
      // missing values. Blanking comes after the probability format because both cover the cell in
      // row 1, column 5.
      if (expRow)
        for (SInt32 column = 2; column <= 5; ++column) SetFormat(table, kCellBlank, 0, 0, 1, column);
      break;
    }
  }
}

// The step argument serves displays that are not tables; a table takes its step from item.number.
void SetRegrDisplayTitle(const RegrFrame& f, const ADItem& item, SInt32 step) {
  const SInt16 t = item.type;
  const SInt32 model = f.s.modelType;
  std::string title = RegrText(kDisplayTexts, t);
  if (!IsPlot(t)) {
    title += RegrName(RegrDependent(f.usage)) + RegrText(kDisplayTexts, kTextVersus);
    if (IsOnePredictorModel(model)) {
      title += RegrName(RegrIndependent(f.usage));
    } else {
      // Models with several predictors give a number instead of names: two forced and three
      // independent variables count as 5.
      const SInt32 count = CountUsage(f.usage, kRoleForced) + CountUsage(f.usage, kRoleIndependent);
      title += std::to_string(count) + RegrText(kDisplayTexts, kTextIndependents);
    }
  }
  if (model == kStepwise && t != kItemStepSummary && t != kItemRegressionPlot)
    title += RegrText(kDisplayTexts, kTextStep) + std::to_string(IsTable(t) ? item.number - 1 : step);
  if (model >= kExponential && IsTable(t)) title += "\r" + RegrText(kTransformTexts, SInt16(model - 4));
  if (f.split) {
    // A Str255 keeps its length in byte 0, so the text starts at names + 1 and runs for names[0]
    // characters.
    Str255 names;
    GetVarNameListForUsage(kRoleRegrSplit, f.usage, names);
    title += RegrText(kSplitWordsList, 7) + std::string(reinterpret_cast<const char*>(names + 1), names[0]) +
             RegrText(kSplitWordsList, 6);
    CellDesc cell = f.result != 0 ? GetAnalysisResultCell(f.result) : nullptr;
    if (cell != nullptr) {
      Str255 name;
      GetCellNameFromCellDesc(cell, name);
      title += std::string(reinterpret_cast<const char*>(name + 1), name[0]);
    }
  }
  if (t == kItemRegressionPlot && model == kSimpleLinear &&
      (f.s.model.linear.meanConfidenceBands || f.s.model.linear.slopeConfidenceLines))
    title += "\r" + RegrNumber(item.object, kGraphFormatClass, f.s.confidencePercent) +
             RegrText(kDisplayTexts, kTextConfidence);
  Str255 text;
  RegrPascal(title, text);
  // The old title is removed first so that a refresh replaces it. The stored size includes the
  // length byte: 20 characters take 21 bytes.
  ParameterRemove(item.object, kTitleKey, kTitleId);
  if (ParameterAddValue(item.object, kTitleKey, kTitleId, text[0] + 1u, text) == kOMDone)
    ADBuildTitleCatenation(f.usage, item.object);
}

// Settles on one main note in order of priority: no results, a rule of this table or plot, an
// empty stepwise list, then a lack of data. Once s is set, the later tests are passed over. If
// none applies, up to two notes may still be added about a fit that does show numbers.
void AttachRegrStatusNote(const RegrFrame& f, const ADItem& item) {
  const SInt16 t = item.type;
  const bool stepwise = f.s.modelType == kStepwise;
  // A table is judged by its own step and other displays by the last one.
  const SInt32 stepIndex = IsTable(t) ? item.number - 1 : (f.results != nullptr ? ResultsOf(f.results)->lastStep : 0);
  const RegrStep* step = RegrStepOf(f, stepIndex);
  AnalysisStatus s = 0;
  if (f.results == nullptr || f.resultStatus != 0) {
    s = f.resultStatus != 0 ? f.resultStatus : kNoResultsNote;
    AddNote(f, item.object, s);
    return;
  }
  const AnalysisStatus resultsStatus = ResultsOf(f.results)->status;
  if (t == kItemRegressionPlot && !f.oneVariable) s = kNotOneVariableNote;
  else if (t == kItemConfidence && stepwise) s = kStepwiseLimitsNote;
  else if (t == kItemResidualSummary && stepwise) s = ZeroResidual(step) ? kPerfectFit : 0;
  else if (t == kItemResidualSummary || t == kItemResidualsPredicted || t == kItemResidualsDependent)
    s = resultsStatus;
  else if (t == kItemAnova && IsLogYModel(f.s.modelType)) s = kLogAnovaNote;
  if (s == 0 && stepwise && step != nullptr) {
    // The intercept counts as a row, so a step with no terms but with an intercept does not get
    // this note.
    if (t == kItemInModel && step->inModel + (f.s.includeIntercept ? 1 : 0) == 0) s = kNothingInModelNote;
    if (t == kItemNotInModel && step->notInModel == 0) s = kNothingOutNote;
  }
  if (s == 0) {
    bool hasData = true;
    if (IsTable(t)) {
      const ObjectID body = ADGetItemID(f.displayData, kADResultVariables, UInt16(kBodyOf[t]), UInt16(item.number),
                                        nullptr, 0);
      hasData = body != 0 && DoesVariableHaveData(body);
    } else if (IsPlot(t) && (t != kItemRegressionPlot || f.oneVariable)) {
      // Both axes need data. A positive v is a result variable of the plot's own, -1 stands for
      // the dependent variable itself, and other values for the independent one.
      for (SInt16 role : {kRoleDependent, kRoleIndependent}) {
        const SInt16 v = RegrItemForRole(t, role, f.split);
        const ObjectID id = v > 0    ? ADGetItemID(f.displayData, kADResultVariables, UInt16(v), 1, nullptr, 0)
                            : v == -1 ? RegrDependent(f.usage)
                                      : RegrIndependent(f.usage);
        hasData = hasData && id != 0 && DoesVariableHaveData(id);
      }
    }
    if (!hasData) s = kEmptyNote;
    if (s == 0) {
      if (stepwise && ResultsOf(f.results)->stepwiseStatus != 0) AddNote(f, item.object, ResultsOf(f.results)->stepwiseStatus);
      // Here a perfect fit does not empty the table, so the note stands beside the numbers. As in
      // FillRegrTableBody, stepwise models go by the step and others by the status of the fit.
      const bool perfect = stepwise ? ZeroResidual(step) : resultsStatus == kPerfectFit;
      if ((t == kItemCoefficients || t == kItemInModel || t == kItemConfidence) && perfect)
        AddNote(f, item.object, kPerfectFit);
      return;
    }
  }
  AddNote(f, item.object, s);
}

}  // namespace regress
