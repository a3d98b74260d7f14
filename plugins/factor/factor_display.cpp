/*
** TFactorDisplay: the factor analysis's sixteen tables, its scree plot,
** its factor plots (one per pair of factors, of the unrotated, orthogonal
** and oblique solutions, the oblique ones with the two factors' axes as
** lines) and its calculated columns (the correlation matrix in a data set
** of its own, the factor scores beside the analysis variables).
**
** Result variables are list-1 items: a table's body, row header and column
** header by the types of kTables, the plot variables 17-19 by factor, the
** scree variable 20, the column sources 21 (correlations) and 22 (scores)
** by column. Headers are shared between tables. Every refill reads the
** record the framework lends the rep during an update.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "analysis_support.h"
#include "busy_signals.h"
#include "data_access.h"
#include "data_set.h"
#include "datasheet_naming.h"
#include "finger.h"
#include "message_texts.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "plots.h"
#include "plugins/common/graph_shell.h"
#include "plugins/common/plugin_glue.h"
#include "plugins/common/refill_table.h"
#include "plugins/factor/factor_classes.h"
#include "plugins/factor/factor_compute.h"
#include "result_variables.h"
#include "value_text.h"
#include "variable_usage.h"
#include "variables.h"

namespace factor {

using namespace nbplugin;

namespace {

/* The list-1 types beyond the tables' bodies. */
enum : SInt16 {
  // The numeric order here carries meaning. FillFactorVariable takes the range from the unrotated
  // plot type up to kVarScoreColumn as plain series of doubles, and IsLabelHeader takes
  // kHeadVariables up to kHeadCommunality as headers. A new type has to land inside the range
  // whose treatment it needs.
  kVarMatrixColumn = 21,
  kVarScoreColumn = 22,
  kHeadVariables = 23,
  kHeadEigenRows = 25,
  kHeadFactors = 26,
  kHeadEigenvectors = 27,
  kHeadSummary = 28,
  kHeadEigenColumns = 29,
  kHeadComplexityRows = 30,
  kHeadComplexityColumns = 31,
  kHeadShares = 32,
  kHeadCommunality = 33,
};

constexpr SInt16 kTableTitleList = 11304;
constexpr SInt16 kSummaryLabelList = 11305;
constexpr SInt16 kCommunalityLabelList = 11309;
constexpr SInt16 kSplitList = 7705;
enum : SInt16 { kSplitCell = 6, kSplitBy = 7, kMeanLabel = 4 };
/* Items of STR# 11306. */
enum : SInt16 {
  // Several of these are the first item of a run that code indexes by adding to it, so the items
  // of the string list cannot be reordered without changing the arithmetic in ColumnName and
  // AddSummaryNotes.
  kLabelFactor = 1,
  kLabelEigenvector = 12,
  kLabelEigenvalue = 13,
  kLabelRoot = 15,
  kLabelRotated = 8,
  kLabelUnrotated = 16,
  kLabelAdequacy = 17,
  kLabelMethod = 18,
  kLabelStart = 23,
  kLabelRule = 27,
  kLabelRotation = 33,
  kLabelMatrixColumn = 35,
  // First of three consecutive items: ColumnName adds the score kind less one, so kinds 1, 2 and 3
  // read items 36, 37 and 38, right up to kLabelScreeY at 39.
  kLabelScoreColumn = 36,
  kLabelScreeY = 39,
  kLabelScreeX = 40,
  kLabelCellColumn = 42,
};
// Titles are otherwise found by using the display type as the item number. This one replaces the
// oblique scores title when no rotation is set, because that table then holds the scores of the
// unrotated solution.
constexpr SInt16 kUnrotatedTitle = 21;

// Used by WriteNotes when there is no record to read and the result itself reports no status, so
// the output still gets an explanation.
constexpr AnalysisStatus kNoOutcome = 416;
// The last resort of EmptyStatus: the output's variable is empty, but neither the inverse nor the
// rotation status in the record accounts for it.
constexpr AnalysisStatus kNoData = 417;
constexpr ClassID kScreeClass = kTUniPointPlotClass;
constexpr ClassID kFactorPlotClass = kTBiPointPlotClass;
constexpr SInt32 kParameterOne = 1;
constexpr SInt32 kFormatWidth = 250;
constexpr UInt32 kMappedAppearance = 4;
// Returned when StopComputation answers true during a build. Outputs made before that point stay,
// and a later build skips them by looking up their item numbers.
constexpr OMStatus kBuildStopped = 5;
constexpr UInt8 kProbabilityFormat[8] = {4, 0, 0, 0, 4, 0, 2, 0};
constexpr SInt16 kSummaryFields = 8;
// One entry per summary field, in the order FillSummary packs them: three 2-byte values, three
// 4-byte values, two 8-byte values. Changing a field means changing this array, the packing and
// the row labels together.
constexpr SInt16 kSummaryTypes[kSummaryFields] = {1, 1, 1, 2, 2, 2, 3, 3};

const unsigned char kTitleKey[] = "\x05" "Title";
const unsigned char kXLabelKey[] = "\x0a" "xAxisLabel";
const unsigned char kYLabelKey[] = "\x0a" "yAxisLabel";
const unsigned char kSlopeKey[] = "\x09" "lineSlope";
const unsigned char kInterceptKey[] = "\x0d" "lineIntercept";
const unsigned char kSaturationKey[] = "\x15" "lineOrCurveSaturation";
const unsigned char kTicksKey[] = "\x12" "ShowTicksAndValues";
const unsigned char kXLockKey[] = "\x0b" "xAxisLocked";
const unsigned char kYLockKey[] = "\x0b" "yAxisLocked";
const unsigned char kXLowKey[] = "\x0f" "xAxisLowerBound";
const unsigned char kYLowKey[] = "\x0f" "yAxisLowerBound";
const unsigned char kXHighKey[] = "\x0f" "xAxisUpperBound";
const unsigned char kYHighKey[] = "\x0f" "yAxisUpperBound";
// The length byte stands in a literal of its own because a hex escape swallows all the hex digits
// after it. Joined to the text, the F and A of the name would become part of the escape.
const unsigned char kPlotVarName[] = "\x0b" "FA Plot Var";
const unsigned char kScreeVarName[] = "\x11" "FA Scree Plot Var";

/* Each table's body, row header and column header (0 none) and the name
   of its body. */
struct TableShape {
  // The three numbers are list-1 types, not display types. A zero for columns means the table has
  // no column header, and SetUpFactorVariables then also passes a header number of zero.
  SInt16 body, rows, columns;
  const char* name;
};
// Indexed by display type, while the first number in each entry is the body type, and the two
// mostly differ: display type 2 shows body 6, and display type 12 shows body 9. Entry 0 is filler
// so that types can index directly. The summary has no name here because SetUpFactorVariables
// reads it from the title strings.
constexpr TableShape kTables[kTypeLastTable + 1] = {
    {0, 0, 0, ""},
    {1, kHeadSummary, 0, ""},
    {6, kHeadEigenRows, kHeadEigenColumns, "Factor Eigenvalues"},
    {8, kHeadVariables, kHeadFactors, "Unrotated Factors"},
    {4, kHeadVariables, kHeadCommunality, "Factor Communality"},
    {12, kHeadVariables, kHeadFactors, "Factor Pattern Matrix"},
    {13, kHeadVariables, kHeadFactors, "Factor Reference Structure"},
    {2, kHeadVariables, kHeadVariables, "Factor Cor Matrix"},
    {3, kHeadVariables, kHeadVariables, "Factor Par Cor Matrix"},
    {7, kHeadVariables, kHeadEigenvectors, "Factor Eigenvectors"},
    {10, kHeadVariables, kHeadFactors, "Orthogonal Solution"},
    {14, kHeadFactors, kHeadFactors, "Factor Intercor Matrix"},
    {9, kHeadVariables, kHeadFactors, "Oblique Scores"},
    {11, kHeadVariables, kHeadFactors, "Orthogonal Scores"},
    {5, kHeadVariables, 0, "Factor Sampling Adequacy"},
    {15, kHeadComplexityRows, kHeadComplexityColumns, "Factor Complexity"},
    {16, kHeadFactors, kHeadShares, "Factor Prop Var Contrib"},
};

/* A usage handle made for n entries, set to hold n of them. */
void SetUsageCount(VarUsage u, SInt16 n) { std::memcpy(*u, &n, 2); }

bool IsTable(SInt16 type) { return type >= kTypeSummary && type <= kTypeLastTable; }
bool IsFactorPlot(SInt16 type) { return type >= kTypeUnrotatedPlot && type <= kTypeObliquePlot; }

const AnalysisDisplayData* DisplayOf(Handle displayData) {
  return reinterpret_cast<const AnalysisDisplayData*>(*displayData);
}
// Gives nil for a missing rep, a missing record or an emptied handle, so callers need one test. It
// does not look at the result's status; FillFactorVariable and WriteNotes check that themselves.
Handle RecordOfUpdate(const ADUpdateContext* u) {
  if (u->rep == nullptr) return nullptr;
  Handle record = RepOf(u->rep)->lentResults;
  return record != nullptr && *record != nullptr ? record : nullptr;
}
// Returns a copy, with all fields zero when the rep or its parameters are absent. Callers
// therefore hold no pointer into the parameters handle and can read the settings without a further
// test.
FactorSettings SettingsOfRep(Handle rep) {
  FactorSettings s{};
  if (rep != nullptr && RepOf(rep)->parameters != nullptr) s = *SettingsOf(RepOf(rep)->parameters);
  return s;
}
SInt16 FactorsOf(Handle record) { return record == nullptr ? 0 : RecordOf(record)->factorsRetained; }

using nbplugin::Append;
using nbplugin::AppendItem;
void AppendNumber(Str255 text, SInt32 n) {
  Str255 part;
  NumToString(n, part);
  Append(text, part);
}
// The length has to fit the single leading byte of a Pascal string, so anything past 255
// characters is cut off.
void ToPascal(const char* s, Str255 out) {
  const size_t n = std::min<size_t>(std::strlen(s), 255);
  out[0] = UInt8(n);
  std::memcpy(out + 1, s, n);
}

/* ---- Factor pairs ---- */

}  // namespace

// Turns plot number q into its pair of factors, counting pairs in the order (1,2), (1,3), ...
// (2,3) and so on. A q beyond the last pair leaves both at 0, which callers read as no pair.
void FactorPair(SInt32 k, SInt32 q, SInt16* i, SInt16* j) {
  *i = *j = 0;
  // The first two pairs are answered without consulting k. With a single factor, plot 1 still maps
  // to (1,2), and MapItemVariables relies on this to skip fetching the factor count for numbers 1
  // and 2.
  if (q == 1) {
    *i = 1, *j = 2;
    return;
  }
  if (q == 2) {
    *i = 1, *j = 3;
    return;
  }
  SInt32 n = 0;
  // For k = 4 and q = 4, the pairs starting with factor 1 use up counts 1 to 3, and the first pair
  // of a = 2 reaches 4, giving (2,3).
  for (SInt32 a = 1; a < k; ++a)
    for (SInt32 b = a + 1; b <= k; ++b)
      if (++n == q) {
        *i = SInt16(a), *j = SInt16(b);
        return;
      }
}

// Four factors give 4 * 3 / 2 = 6 plots. With none or one the formula gives 0, but one plot is
// still made so that its note can say why there is nothing to show.
SInt32 FactorPairCount(SInt32 k) { return std::max<SInt32>(1, k * (k - 1) / 2); }

// Row i of the axes holds oblique factor i's coordinates on the canonical factors. In a plot with
// i across and j up, a factor's slope is its j coordinate over its i coordinate: a row with 0.8 at
// i and 0.2 at j gives 0.25.
void ObliqueLineSlopes(MatrixHandle axes, SInt16 i, SInt16 j, double* first, double* second) {
  *first = MatRef(axes, UInt32(i), UInt32(j)) / MatRef(axes, UInt32(i), UInt32(i));
  *second = MatRef(axes, UInt32(j), UInt32(j)) / MatRef(axes, UInt32(j), UInt32(i));
}

namespace {

/* ---- Reading the record ---- */

UInt32 Rows(MatrixHandle m) { return m == nullptr ? 0 : MatHeaderOf(m)->rows; }
UInt32 Columns(MatrixHandle m) { return m == nullptr ? 0 : MatHeaderOf(m)->columns; }
// Accepts a vector lying either way: 1 x 5 and 5 x 1 both give 5. A nil matrix, or one with more
// than one row and column, gives 0, so callers use a zero or mismatched length as their test for
// unusable data.
UInt32 Length(MatrixHandle m) { return Rows(m) == 1 ? Columns(m) : Columns(m) == 1 ? Rows(m) : 0; }
double At(MatrixHandle m, UInt32 i, UInt32 j) { return MatRef(m, i, j); }
double VecAt(MatrixHandle m, UInt32 i) { return Rows(m) == 1 ? At(m, 1, i) : At(m, i, 1); }

/* A new full double matrix of rows x columns from cell(i, j); nil when
   memory is short or there is nothing to show. */
template <typename Cell>
MatrixHandle Build(UInt32 rows, UInt32 columns, Cell cell) {
  // An empty shape is answered with nil rather than an empty matrix. FillBody turns nil into a
  // cleared variable, and that in turn makes WriteNotes explain the gap.
  if (rows == 0 || columns == 0) return nullptr;
  // The new matrix belongs to the caller. FillBody either hands it to a variable or kills it.
  MatrixHandle r = NewSizedMatrix(kMatExtended, kMatFull, rows, columns);
  if (r == nullptr) return nullptr;
  for (UInt32 i = 1; i <= rows; ++i)
    for (UInt32 j = 1; j <= columns; ++j) MatRef(r, i, j) = cell(i, j);
  return r;
}

// The record keeps loadings and score coefficients with a row per factor, as FillSeries also reads
// them, while the tables show variables down and factors across.
MatrixHandle Transposed(MatrixHandle m) {
  if (m == nullptr) return nullptr;
  return Build(Columns(m), Rows(m), [&](UInt32 i, UInt32 j) { return At(m, j, i); });
}

/* The body of a table as a new matrix (nil: the variable is emptied). */
MatrixHandle BodyMatrix(SInt16 body, const FactorResultRecord& r) {
  // The cases are body types, not display types. Body 1 never gets here because FillBody sends it
  // to FillSummary, and bodies 2, 3, 5 and 14 are normally served by SharedMatrix, so they reach
  // the default only when the record lacks them.
  switch (body) {
    case 4: {
      const UInt32 p = Length(r.communalities);
      // Both columns are read over the same index, so vectors of different lengths would run past
      // the shorter one. The table is left empty instead.
      if (p == 0 || Length(r.initialCommunalities) != p) return nullptr;
      return Build(p, 2, [&](UInt32 i, UInt32 j) {
        return j == 1 ? VecAt(r.initialCommunalities, i) : VecAt(r.communalities, i);
      });
    }
    case 6: {
      const UInt32 m = Length(r.eigenvalues);
      const double p = r.variableCount;
      // The second column is the eigenvalue divided by the number of variables: 2.5 with 5
      // variables shows as 0.5. When there are no eigenvalues, Build returns before any cell is
      // worked out.
      return Build(m, 2, [&](UInt32 i, UInt32 j) { return j == 1 ? VecAt(r.eigenvalues, i) : VecAt(r.eigenvalues, i) / p; });
    }
    case 7: return Transposed(r.eigenvectors);
    case 8: return Transposed(r.unrotatedLoadings);
    case 9: return Transposed(r.scoreCoefficients);
    case 10: return Transposed(r.orthogonalLoadings);
    case 11: return Transposed(r.orthogonalScoreCoefficients);
    case 12: return Transposed(r.obliquePattern);
    case 13: return Transposed(r.referenceStructure);
    case 15: {
      const UInt32 p = Length(r.orthogonalComplexity);
      if (p == 0 || Length(r.obliqueComplexity) != p) return nullptr;
      // The extra row at the end carries the two mean complexities. It lines up with the label
      // that FillHeader adds last for kHeadComplexityRows and with the p + 1 rows asked for in
      // SetUpFactorVariables.
      return Build(p + 1, 2, [&](UInt32 i, UInt32 j) {
        MatrixHandle v = j == 1 ? r.orthogonalComplexity : r.obliqueComplexity;
        if (i <= p) return VecAt(v, i);
        return j == 1 ? r.orthogonalMeanComplexity : r.obliqueMeanComplexity;
      });
    }
    case 16: {
      const MatrixHandle shares[4] = {r.orthogonalVarianceShare, r.obliqueDirectShare, r.obliqueJointShare,
                                      r.obliqueTotalShare};
      // The first vector sets the number of factors and the other three must match it. If one is
      // missing the whole table is emptied, since a table with only some of the shares is not
      // shown.
      const UInt32 k = Length(shares[0]);
      for (MatrixHandle s : shares)
        if (k == 0 || Length(s) != k) return nullptr;
      return Build(k, 4, [&](UInt32 i, UInt32 j) { return VecAt(shares[j - 1], i); });
    }
    default: return nullptr;
  }
}

/* The record's own matrix a body copies. */
MatrixHandle SharedMatrix(SInt16 body, const FactorResultRecord& r) {
  // These bodies appear in the record's own orientation, so no new matrix has to be built from
  // them. Nil, whether from a missing matrix or another body type, sends FillBody on to
  // BodyMatrix.
  switch (body) {
    case 2: return r.correlations;
    case 3: return r.partialCorrelations;
    case 5: return r.samplingAdequacy;
    case 14: return r.factorCorrelations;
    default: return nullptr;
  }
}

void FillSummary(ObjectID variable, Handle record) {
  if (record == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  const FactorResultRecord& r = *RecordOf(record);
  // The packed fields take 3 * 2 + 3 * 4 + 2 * 8 = 34 bytes. A further field needs this buffer
  // checked, because the packing below does no bounds test.
  UInt8 bytes[36];
  size_t at = 0;
  // Copies bytes one field after another with no padding. Assigning through a struct would insert
  // alignment gaps after the three short values and shift the fields that follow.
  auto put = [&](const void* v, size_t n) {
    std::memcpy(bytes + at, v, n);
    at += n;
  };
  // The order must agree with kSummaryTypes and with the row labels that FillHeader takes from
  // items 1 to 8 of the summary label list.
  put(&r.variableCount, 2), put(&r.factorsAsked, 2), put(&r.factorsRetained, 2);
  put(&r.rowsUsed, 4), put(&r.rowsMissing, 4);
  // The degrees of freedom are kept as a floating value but shown as a whole number. Adding half
  // before the cast rounds to nearest, so 9.9999 becomes 10 where a bare cast would give 9;
  // negative values are rounded symmetrically.
  const SInt32 df = SInt32(r.sphericityDF < 0 ? r.sphericityDF - 0.5 : r.sphericityDF + 0.5);
  put(&df, 4);
  put(&r.sphericityChiSquare, 8), put(&r.sphericityProbability, 8);
  CopyDataToVariable(variable, bytes, SInt32(at));
}

void FillBody(ObjectID variable, SInt16 body, Handle record) {
  if (record == nullptr) {
    ClearAGVariable(variable);
    return;
  }
  // The summary is a record of mixed field types, so it is split off before the matrix paths,
  // which deal in doubles.
  if (body == 1) return FillSummary(variable, record);
  MatrixHandle shared = SharedMatrix(body, *RecordOf(record));
  if (shared != nullptr) {
    // The matrix still belongs to the record, so it is passed with 1 and never killed here. If the
    // variable cannot take it, the variable is cleared rather than left showing an earlier result.
    if (ReplaceVariableData(variable, shared, 1) != kOMDone) ClearAGVariable(variable);
    return;
  }
  MatrixHandle made = BodyMatrix(body, *RecordOf(record));
  if (made == nullptr) {
    ClearAGVariable(variable);
  } else if (ReplaceVariableData(variable, made, 0) != kOMDone) {
    // A matrix built here has no other owner until the variable accepts it, so a failed hand-over
    // must free it. After a successful one it must not be touched.
    KillMatrix(&made);
    ClearAGVariable(variable);
  }
}

void FillValues(ObjectID variable, const std::vector<double>& values) {
  if (values.empty())
    ClearAGVariable(variable);
  else
    CopyDataToVariable(variable, values.data(), SInt32(values.size() * sizeof(double)));
}

/* A data set column keeps its own row count; it grows to its source's
   (sent as a long: a data set may hold more rows than a short counts). */
void ShapeColumn(ObjectID column, SInt32 rows) {
  // With no column yet or no rows in the source, nothing is sent and the column keeps the length
  // it has. FillFactorVariable depends on this when it looks up a column that has not been
  // created.
  if (column == 0 || rows < 1) return;
  // Only the first bound counts, as the dimension count below is 1. The arrays are locals, so they
  // are valid just for the duration of the send.
  const SInt32 upper[4] = {rows, 0, 0, 0};
  const SInt32 lower[4] = {1, 1, 1, 1};
  VariableShapeAddressMessage m{};
  m.header.target = column;
  m.header.code = kVarSetShapeByAddress;
  m.dimensionCount = 1;
  m.upper = upper;
  m.lower = lower;
  OMSendMessage(&m.header);
}

SInt32 SourceRows(ObjectID source) {
  Handle h = ReturnVariablesDataHandle(source);
  // The variable holds a plain run of doubles, so its length follows from its size: 800 bytes are
  // 100 rows. No data at all counts as zero rows.
  return h == nullptr ? 0 : SInt32(GetHandleSize(h) / Size(sizeof(double)));
}

/* Plot, scree and column sources. */
void FillSeries(ObjectID variable, SInt16 type, SInt16 number, Handle record) {
  // Starts empty, and each condition that fails below simply leaves it so. FillValues then clears
  // the variable, which means a missing record, matrix or factor all end the same way.
  std::vector<double> v;
  if (record != nullptr) {
    const FactorResultRecord& r = *RecordOf(record);
    if (IsFactorPlot(type)) {
      MatrixHandle m = type == kTypeUnrotatedPlot    ? r.unrotatedLoadings
                       : type == kTypeOrthogonalPlot ? r.orthogonalLoadings
                                                     : r.canonicalLoadings;
      // The number is a factor and picks a row, with one point per variable along it. BuildPlots
      // makes a second variable even for a one-factor solution, and this test is what leaves that
      // variable empty.
      if (m != nullptr && number <= r.factorsRetained && UInt32(number) <= Rows(m))
        for (UInt32 c = 1; c <= Columns(m); ++c) v.push_back(At(m, UInt32(number), c));
    } else if (type == kTypeScree) {
      // The scree plot shows no more roots than the number of factors asked for: with 6
      // eigenvalues and 4 asked, 4 points. A negative count is raised to 0 first, since converting
      // it to unsigned would make it huge.
      const UInt32 n = std::min<UInt32>(Length(r.eigenvalues), UInt32(std::max<SInt16>(r.factorsAsked, 0)));
      for (UInt32 i = 1; i <= n; ++i) v.push_back(VecAt(r.eigenvalues, i));
    } else if (type == kVarMatrixColumn) {
      MatrixHandle m = r.correlations;
      if (m != nullptr && UInt32(number) <= Columns(m))
        for (UInt32 i = 1; i <= Rows(m); ++i) v.push_back(At(m, i, UInt32(number)));
    } else if (type == kVarScoreColumn && r.scores != nullptr && r.factorsRetained > 0 &&
               number <= r.factorsRetained) {
      // The scores are a bare block of doubles stored factor after factor, so the rows per factor
      // come from its size. For 3 factors and 2400 bytes, n is 2400 / 24 = 100, and factor 2
      // starts at element 100.
      const Size n = GetHandleSize(r.scores) / Size(8 * r.factorsRetained);
      const double* s = reinterpret_cast<const double*>(*r.scores) + Size(number - 1) * n;
      v.assign(s, s + n);
    }
  }
  FillValues(variable, v);
}

void FillHeader(ObjectID header, SInt16 type, Handle record, VarUsage usage) {
  // Two counts are in play: factor headers run to the number of factors retained, while the
  // eigenvalue rows and eigenvector columns run to the number asked for.
  const SInt16 k = FactorsOf(record);
  const SInt16 m = record == nullptr ? 0 : RecordOf(record)->factorsAsked;
  Str255 base;
  switch (type) {
    case kHeadVariables: FillHeaderWithVarNames(header, usage, kRoleAnalysis, nullptr, kHeaderNoExtra); break;
    case kHeadComplexityRows: {
      GetIndString(base, kSplitList, kMeanLabel);
      // The mean's label is placed after the variable names, matching the last row BodyMatrix adds
      // to the complexity table.
      FillHeaderWithVarNames(header, usage, kRoleAnalysis, base, kHeaderExtraLast);
      break;
    }
    case kHeadEigenRows:
    case kHeadFactors:
    case kHeadEigenvectors: {
      const SInt16 last = type == kHeadFactors ? k : m;
      // Without a record, or with a count below 1, the header is left as it was rather than
      // emptied.
      if (record == nullptr || last < 1) break;
      GetIndString(base, kLabelList,
                   type == kHeadEigenRows ? kLabelRoot : type == kHeadFactors ? kLabelFactor : kLabelEigenvector);
      FillHeaderWithIncrementingString(header, base, 1, last, nullptr, kHeaderNoExtra);
      break;
    }
    case kHeadSummary: FillHeaderWithIndStrings(header, kSummaryLabelList, 1, 8, nullptr, kHeaderNoExtra); break;
    case kHeadEigenColumns: FillHeaderWithIndStrings(header, kLabelList, 13, 14, nullptr, kHeaderNoExtra); break;
    case kHeadComplexityColumns: FillHeaderWithIndStrings(header, kLabelList, 2, 3, nullptr, kHeaderNoExtra); break;
    case kHeadShares: FillHeaderWithIndStrings(header, kLabelList, 4, 7, nullptr, kHeaderNoExtra); break;
    case kHeadCommunality:
      FillHeaderWithIndStrings(header, kCommunalityLabelList, 1, 2, nullptr, kHeaderNoExtra);
      break;
    default: break;
  }
}

// These two headers are filled from the variable usage and not from the record, so they can be
// refreshed when variables change without any new calculation.
bool IsVariableHeader(SInt16 type) { return type == kHeadVariables || type == kHeadComplexityRows; }
bool IsLabelHeader(SInt16 type) { return type >= kHeadVariables && type <= kHeadCommunality; }

/* Whether an update refills a list-1 variable. */
}  // namespace

/* Which list-1 variables an update refills. A computation without parts
   flags refills everything; with them the headers stay as they are. */
namespace {

// Rows for the same kind of update can overlap. After a calculation, the score columns follow the
// scores flag and the headers are given Never, and these rows stand ahead of the one spanning the
// whole range, which follows the solution flag. Keep narrow rows before wide ones when adding to
// the table.
const nbplugin::RefillRow kFactorRefills[] = {
    {kUpdateBuild, nbplugin::kRefillFirstOutput, nbplugin::kRefillLastOutput, nbplugin::RefillWhen::Always},
    {kUpdateRefresh, nbplugin::kRefillFirstOutput, nbplugin::kRefillLastOutput, nbplugin::RefillWhen::Always},
    {kUpdateCosmetic, kHeadVariables, kHeadVariables, nbplugin::RefillWhen::OnFlags, nbplugin::RefillFlags(kNamesAnalysis)},
    {kUpdateNewVariables, kHeadVariables, kHeadVariables, nbplugin::RefillWhen::Always},
    {kUpdateNewVariables, kHeadComplexityRows, kHeadComplexityRows, nbplugin::RefillWhen::Always},
    {kUpdateResynchronise, kHeadVariables, kHeadVariables, nbplugin::RefillWhen::Always},
    {kUpdateResynchronise, kHeadComplexityRows, kHeadComplexityRows, nbplugin::RefillWhen::Always},
    {kUpdateAfterCalculation, kVarScoreColumn, kVarScoreColumn, nbplugin::RefillWhen::OnFlags,
     nbplugin::RefillFlags(kPartsScores), 0, true},
    {kUpdateAfterCalculation, kHeadVariables, kHeadVariables, nbplugin::RefillWhen::Never, 0, 0, true},
    {kUpdateAfterCalculation, kHeadSummary, kHeadCommunality, nbplugin::RefillWhen::Never, 0, 0, true},
    {kUpdateAfterCalculation, nbplugin::kRefillFirstOutput, nbplugin::kRefillLastOutput, nbplugin::RefillWhen::OnFlags,
     nbplugin::RefillFlags(kPartsSolution), 0, true},
};

}  // namespace

// What the value holds depends on the kind: a pointer to name flags for a cosmetic update, a
// handle to the parts flags after a calculation. For other kinds it is not interpreted, and the
// table gets a nil argument.
bool FactorItemRefills(SInt16 type, UInt32 kind, uintptr_t value) {
  const UInt8* argument = nullptr;
  if (kind == kUpdateCosmetic) {
    argument = reinterpret_cast<const UInt8*>(value);
  } else if (kind == kUpdateAfterCalculation) {
    /* The parts flags come as the result's handle; one too short counts
       as none. */
    const Handle h = reinterpret_cast<Handle>(value);
    if (h != nullptr && *h != nullptr && GetHandleSize(h) >= kPartsCount) argument = reinterpret_cast<const UInt8*>(*h);
  }
  return nbplugin::TableRefills(kFactorRefills, type, kind, argument);
}

namespace {

/* ---- Names ---- */

void ColumnName(SInt16 type, SInt16 number, Handle rep, Handle displayData, Str255 name) {
  // Starting from an empty string means that a score kind outside 1 to 3 still gives a usable
  // name, consisting of the factor number alone.
  name[0] = 0;
  if (type == kVarMatrixColumn || type == kTypeMatrixColumns) {
    Str255 variable;
    GetVarNameForNthUsage(kRoleAnalysis, number, RepOf(rep)->usage, variable);
    const CellDesc cell = GetAnalysisResultCell(DisplayOf(displayData)->result);
    // The cell goes into the name only when there are split variables and this result belongs to
    // one cell. Otherwise the correlation columns of different cells would carry the same names.
    if (cell != 0 && CountUsage(RepOf(rep)->usage, kRoleSplitBy) > 0) {
      Str255 cellName;
      GetCellNameFromCellDesc(cell, cellName);
      GetIndString(name, kLabelList, kLabelCellColumn);
      ParamTextInPlace(name, variable, cellName, nullptr, nullptr);
    } else {
      GetIndString(name, kLabelList, kLabelMatrixColumn);
      Append(name, variable);
    }
    return;
  }
  const SInt32 kind = SettingsOfRep(rep).scoreKind;
  // The kind chooses the wording and the factor number follows it. Kind 2 with factor 3 gives the
  // text of item 37 followed by 3.
  if (kind >= 1 && kind <= 3) GetIndString(name, kLabelList, SInt16(kLabelScoreColumn + kind - 1));
  AppendNumber(name, number);
}

/* ---- Titles, labels and notes ---- */

void SetTitle(ObjectID displayObject, SInt16 type, Handle rep, Handle displayData) {
  Str255 title, part;
  const bool unrotated = type == kTypeObliqueScores && SettingsOfRep(rep).rotation == kNoRotation;
  GetIndString(title, kTableTitleList, unrotated ? kUnrotatedTitle : type);
  const VarUsage usage = RepOf(rep)->usage;
  // With split variables the title goes on to name them, and then the cell this result belongs to,
  // if it has one. A changed split variable name therefore requires the title to be rewritten.
  if (usage != nullptr && CountUsage(usage, kRoleSplitBy) > 0) {
    AppendItem(title, kSplitList, kSplitBy);
    GetVarNameListForUsage(kRoleSplitBy, usage, part);
    Append(title, part);
    AppendItem(title, kSplitList, kSplitCell);
    const CellDesc cell = GetAnalysisResultCell(DisplayOf(displayData)->result);
    if (cell != 0) {
      GetCellNameFromCellDesc(cell, part);
      Append(title, part);
    }
  }
  // The stored size is the text plus its length byte. The catenated title is rebuilt only if the
  // new text was actually stored.
  if (ParameterAddValue(displayObject, kTitleKey, kParameterOne, UInt32(title[0]) + 1, title) == kOMDone)
    ADBuildTitleCatenation(usage, displayObject);
}

void SetLabel(ObjectID object, const unsigned char* key, SInt16 list, SInt16 item, SInt32 number) {
  Str255 text;
  GetIndString(text, list, item);
  // A number of zero or less means the label stands alone. The scree axes pass 0, and the factor
  // plots pass the factor's number.
  if (number > 0) AppendNumber(text, number);
  ParameterAddValue(object, key, kParameterOne, UInt32(text[0]) + 1, text);
}

void SetDouble(ObjectID object, const unsigned char* key, double value) {
  ParameterAddValue(object, key, kParameterOne, sizeof value, &value);
}

/* The status an output shows when its data variable is empty. */
AnalysisStatus EmptyStatus(SInt16 type, const FactorResultRecord& r) {
  const AnalysisStatus inverse = r.inverseStatus;
  const AnalysisStatus rotation = r.rotationStatus;
  // The cases are display types, unlike those in BodyMatrix: 8 is the partial correlations, 12 the
  // oblique scores and 14 the sampling adequacy. Each group names first the status of the step its
  // data depends on, and falls back to kNoData.
  switch (type) {
    case 4:
    case 8:
    case 14: return inverse != 0 ? inverse : kNoData;
    case 5:
    case 6:
    case 10:
    case 11:
    case 15:
    case 16: return rotation != 0 ? rotation : kNoData;
    case 12:
      // This table also serves the unrotated scores. When no rotation was done, a failed inverse
      // is therefore the better explanation, and the absence of a rotation is reported only if the
      // inverse succeeded.
      if (rotation == kNotRotated) return inverse != 0 ? inverse : AnalysisStatus(kNotRotated);
      if (rotation == 0) return inverse != 0 ? inverse : kNoData;
      return rotation;
    case 13: return rotation != 0 ? rotation : inverse != 0 ? inverse : kNoData;
    case 17:
    case 18:
    // A plot needs a pair, so when the rotation status is clear, fewer than two retained factors
    // is the reason given.
    case 19: return rotation != 0 ? rotation : r.factorsRetained < 2 ? AnalysisStatus(kNoFactorRetained) : kNoData;
    default: return kNoData;
  }
}

ObjectID DataVariableOf(const ADItem* item, const ADUpdateContext* u) {
  Handle data = u->displayData;
  if (IsTable(item->type))
    return ADGetItemID(data, kADResultVariables, UInt16(kTables[item->type].body), 1, nullptr, 0);
  if (item->type == kTypeScree) return ADGetItemID(data, kADResultVariables, kTypeScree, 1, nullptr, 0);
  SInt16 i = 0, j = 0;
  FactorPair(FactorsOf(RecordOfUpdate(u)), item->number, &i, &j);
  // The variable of the pair's second factor is tested, not the first. With one factor retained
  // the first has data and the second is empty, and it is the empty one that must bring up the
  // note.
  return j == 0 ? 0 : ADGetItemID(data, kADResultVariables, UInt16(item->type), UInt16(j), nullptr, 0);
}

void AddStatusNote(ObjectID displayObject, Handle displayData, AnalysisStatus s) {
  Str255 text;
  text[0] = 0;
  GetAnalysisErrorString(DisplayOf(displayData)->analysis, s, text);
  if (text[0] > 0) AddNoteToDisplayObject(displayObject, text, 1);
}

void AddSummaryNotes(ObjectID displayObject, const FactorSettings& s, Handle record, Handle displayData) {
  // Writes a lead text and, when the code is in range, the wording for it at first + code - low. A
  // factor count rule of 2 reads item 28 + 2 = 30, and a starting communality of 3 reads 24 + 3 -
  // 1 = 26. A code out of range leaves the lead text alone.
  auto note = [&](SInt16 lead, SInt32 code, SInt16 first, SInt32 low, SInt32 high) {
    Str255 text;
    GetIndString(text, kLabelList, lead);
    if (code >= low && code <= high) AppendItem(text, kLabelList, SInt16(first + code - low));
    AddNoteToDisplayObject(displayObject, text, 1);
  };
  note(kLabelMethod, s.extractionMethod, 19, 0, 3);
  // The starting communalities are mentioned only for principal axes; for the other extraction
  // methods this note is left out.
  if (s.extractionMethod == kPrincipalAxes) note(kLabelStart, s.priorCommunality, 24, 1, 3);
  note(kLabelRule, s.factorCountRule, 28, 0, 4);
  if (s.rotation == kNoRotation) {
    note(kLabelRotation, 0, kLabelUnrotated, 0, 0);
  } else {
    Str255 text;
    GetIndString(text, kLabelList, kLabelRotation);
    AppendItem(text, kLabelList, kLabelRotated);
    // Rotation codes 1 to 3 map to items 9 to 11, so rotation 2 reads item 10. These follow
    // directly after the general wording for a rotated solution at item 8.
    if (s.rotation >= 1 && s.rotation <= 3) AppendItem(text, kLabelList, SInt16(9 + s.rotation - 1));
    AddNoteToDisplayObject(displayObject, text, 1);
  }
  // The summary can have its own data and still come from a run whose matrix inverse failed, so
  // that status is noted here as well as on the tables it leaves empty.
  if (record != nullptr && RecordOf(record)->inverseStatus != 0)
    AddStatusNote(displayObject, displayData, RecordOf(record)->inverseStatus);
}

void AddAdequacyNote(ObjectID displayObject, ObjectID innard, Handle record) {
  Str255 text, number;
  GetIndString(text, kLabelList, kLabelAdequacy);
  // The value in the note is written in the table's own number format. That is why
  // TitleFactorTable rewrites this table's notes when the number format changes.
  NumberInfo info{};
  GetADItemNumberInfo(innard, kTableFormatClass, &info);
  Finger f;
  ClearFinger(&f);
  f.type = kExtendedType;
  f.flavor = info.option;
  f.digits = SInt16(info.format);
  // The record can be nil here, because WriteNotes falls through when a status has no text. The
  // note then shows a missing value.
  const double value = record == nullptr ? ReturnMissingExtended() : RecordOf(record)->overallAdequacy;
  std::memcpy(f.value, &value, sizeof value);
  AltMString(number, &f, SInt16(info.format), kFormatWidth, false);
  Append(text, number);
  AddNoteToDisplayObject(displayObject, text, 1);
}

void WriteNotes(ObjectID displayObject, const ADItem* item, const ADUpdateContext* u) {
  Handle record = RecordOfUpdate(u);
  AnalysisStatus s = 0;
  if (record == nullptr || u->resultStatus != 0) {
    // A status reported by the result comes first. kNoOutcome is used only when the record is
    // absent without any such status.
    s = u->resultStatus != 0 ? AnalysisStatus(u->resultStatus) : kNoOutcome;
  } else {
    const ObjectID data = DataVariableOf(item, u);
    if (data == 0 || !DoesVariableHaveData(data)) s = EmptyStatus(item->type, *RecordOf(record));
  }
  if (s != 0) {
    Str255 text;
    text[0] = 0;
    GetAnalysisErrorString(DisplayOf(u->displayData)->analysis, s, text);
    if (text[0] > 0) {
      AddNoteToDisplayObject(displayObject, text, 1);
      // An output with an error text gets that note and nothing more. If the status has no text,
      // control passes on to the ordinary notes, so those must cope with a nil record.
      return;
    }
  }
  if (item->type == kTypeSummary)
    AddSummaryNotes(displayObject, SettingsOfRep(u->rep), record, u->displayData);
  else if (item->type == kTypeAdequacy)
    AddAdequacyNote(displayObject, item->object, record);
}

/* The two lines of an oblique plot: each oblique factor's direction in
   the plane of canonical factors i and j. */
void SetLineSlope(const ADItem* item, const ADUpdateContext* u) {
  Handle record = RecordOfUpdate(u);
  SInt16 i = 0, j = 0;
  FactorPair(FactorsOf(record), item->number, &i, &j);
  MatrixHandle axes = record == nullptr ? nullptr : RecordOf(record)->obliqueAxes;
  // Since j is the larger of the pair, checking it against both dimensions covers every element
  // ObliqueLineSlopes reads. A rotation that failed, or a pair that does not exist, yields no
  // slope.
  const bool have = record != nullptr && RecordOf(record)->rotationStatus == 0 && axes != nullptr && j > 0 &&
                    UInt32(j) <= Rows(axes) && UInt32(j) <= Columns(axes);
  if (have) {
    double first = 0, second = 0;
    ObliqueLineSlopes(axes, i, j, &first, &second);
    SetDouble(item->object, kSlopeKey, item->type == kTypeFirstLine ? first : second);
    // The axes of the oblique factors pass through the origin of the plot, so the slope alone
    // fixes each line.
    SetDouble(item->object, kInterceptKey, 0.0);
  } else if (record != nullptr) {
    // A record without usable axes drops the old line only after a calculation. On a build or
    // refresh the stored parameters are left alone.
    if (u->changeKind == kUpdateAfterCalculation) {
      ParameterRemove(item->object, kSlopeKey, kParameterOne);
      ParameterRemove(item->object, kInterceptKey, kParameterOne);
    }
  } else {
    ParameterRemove(item->object, kInterceptKey, kParameterOne);
    if (u->changeKind == kUpdateAfterCalculation) ParameterRemove(item->object, kSlopeKey, kParameterOne);
  }
}

}  // namespace

/* ---- The hooks of the shared skeleton ---- */

ClassID FactorViewClass(SInt16 type) { return type == kTypeScree ? kScreeClass : kTableViewClass; }

Boolean SetUpFactorVariables(BuildContext& c, SInt16 type) {
  if (type == kTypeScree) {
    ObjectID v = ADGetItemID(c.displayData, kADResultVariables, kTypeScree, 1, nullptr, 0);
    if (v == 0) {
      v = CreateResultVariable(kExtendedType, c.request.analysisDisplay, kScreeVarName, 1);
      if (v == 0) return false;
      const ADItem item{v, kTypeScree, 1, 0};
      if (InsertADItem(c.request.analysisDisplay, kADResultVariables, &item) != kOMDone) {
        // If the variable cannot be entered in the list, nothing else would refer to it, so it is
        // disposed of before reporting failure.
        OMDisposeObject(&v);
        return false;
      }
    }
    const VarUsageEntry e{v, kPlotItemValues, kMappedAppearance, 0};
    SetUsageCount(c.usage, 1);
    SetUsageEntry(c.usage, 1, &e);
    return true;
  }
  if (!IsTable(type)) return false;
  Handle record = RepOf(c.rep)->lentResults;
  const SInt16 p = SInt16(CountUsage(RepOf(c.rep)->usage, kRoleAnalysis));
  // Before the first calculation no factors are known, and a table still needs a shape, so at
  // least one is assumed.
  const SInt16 k = std::max<SInt16>(FactorsOf(record), 1);
  const TableShape& t = kTables[type];
  TableVarsRequest q{};
  q.bodyType = t.body;
  q.bodyNumber = 1;
  q.rowMajor = 1;
  q.rowHeaderType = t.rows;
  q.rowHeaderNumber = 1;
  q.columnHeaderType = t.columns;
  q.columnHeaderNumber = t.columns == 0 ? 0 : 1;
  Handle types = nullptr;
  if (type == kTypeSummary) {
    GetIndString(q.name, kTableTitleList, 1);
    // Two bytes per field, filled from kSummaryTypes. The handle must live until SetUpTableVars
    // has returned and is disposed of afterwards whether or not that succeeded.
    types = NiceNewHandleClear(kSummaryFields * 2);
    if (types == nullptr) return false;
    std::memcpy(*types, kSummaryTypes, sizeof kSummaryTypes);
    q.bodyKind = kTableBodyRecord;
    q.count = kSummaryFields;
    q.types = types;
    q.rows = kSummaryFields;
    q.columns = 1;
  } else {
    ToPascal(t.name, q.name);
    q.bodyKind = kTableBodyMatrix;
    q.dataType = kExtendedType;
    // The row header decides the row count: the retained factors, the variables plus one for the
    // mean complexity, or else the variables, with at least one.
    q.rows = SInt16(t.rows) == SInt16(kHeadFactors) ? k : SInt16(t.rows) == SInt16(kHeadComplexityRows) ? SInt16(p + 1) : std::max<SInt16>(p, 1);
    q.columns = SInt16(t.columns) == SInt16(kHeadFactors) ? k : SInt16(t.columns) == SInt16(kHeadVariables) ? std::max<SInt16>(p, 1) : SInt16(2);
  }
  const bool ok = SetUpTableVars(&q, c.request.analysisDisplay, c.usage, nullptr, c.displayData) == kOMDone;
  if (types != nullptr) DisposeHandle(types);
  return ok;
}

OMStatus FillFactorVariable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  const SInt16 type = item->type;
  const UInt32 kind = u->changeKind;
  const UInt8* flags = kind == kUpdateCosmetic ? reinterpret_cast<const UInt8*>(u->privateData) : nullptr;
  // A correlation column is named after its variable, so it follows a change of variable names.
  // Score columns are renamed only on a full refresh. This comes before the refill test because a
  // cosmetic update can rename a column without refilling it.
  const bool rename = (type == kVarMatrixColumn && ((kind == kUpdateCosmetic && flags != nullptr && flags[kNamesAnalysis]) || kind == kUpdateResynchronise || kind == kUpdateRefresh)) ||
                      (type == kVarScoreColumn && kind == kUpdateRefresh);
  if (rename) {
    Str255 name;
    ColumnName(type, item->number, u->rep, u->displayData, name);
    OMSetNameString(item->object, name);
  }
  if (!FactorItemRefills(type, kind, u->privateData)) return kOMDone;
  // When the result reports a failure the record is treated as absent, so bodies and series are
  // emptied instead of showing figures from a run that did not succeed.
  Handle record = u->resultStatus == 0 ? RecordOfUpdate(u) : nullptr;
  if (IsLabelHeader(type)) {
    // Headers with fixed wording need filling only on a build or a refresh. Those that depend on
    // the number of factors or on the variables are filled on any update that gets past the refill
    // test.
    if (type == kHeadEigenRows || type == kHeadFactors || type == kHeadEigenvectors || IsVariableHeader(type) ||
        kind == kUpdateBuild || kind == kUpdateRefresh)
      FillHeader(item->object, type, record, RepOf(u->rep)->usage);
    return kOMDone;
  }
  if (type >= kTypeUnrotatedPlot && type <= kVarScoreColumn) {
    FillSeries(item->object, type, item->number, record);
    if (type == kVarMatrixColumn || type == kVarScoreColumn) {
      const UInt16 columnType = type == kVarMatrixColumn ? kTypeMatrixColumns : kTypeScoreColumns;
      // The column in the data set has to be lengthened after its source is refilled. While
      // SourceVariable fills a new source, the column may not exist yet; the lookup then gives 0,
      // nothing happens, and BuildColumns shapes it after creating it.
      ShapeColumn(ADGetItemID(u->displayData, kADCalculatedVariables, columnType, UInt16(item->number), nullptr, 0),
                  SourceRows(item->object));
    }
    return kOMDone;
  }
  if (type >= 1 && type <= kTypeLastTable) FillBody(item->object, type, record);
  return kOMDone;
}

OMStatus TitleFactorTable(const ADItem* item, const ADUpdateContext* u) {
  if (u->rep == nullptr) return kOMDone;
  const SInt16 type = item->type;
  const UInt32 kind = u->changeKind;
  // The lines of the oblique plots have neither title nor notes, so they are settled here, before
  // the code that deals with the display object.
  if (type == kTypeFirstLine || type == kTypeSecondLine) {
    if (kind == kUpdateBuild || kind == kUpdateAfterCalculation || kind == kUpdateRefresh) SetLineSlope(item, u);
    return kOMDone;
  }
  if (type < 1 || type > kTypeScree) return kOMDone;
  const ObjectID displayObject = GetDisplayObjectInnardBelongsto(item->object);
  const UInt8* flags = kind == kUpdateCosmetic ? reinterpret_cast<const UInt8*>(u->privateData) : nullptr;
  // Titles change on fewer occasions than notes: on a build or refresh, when split variables are
  // renamed, and for the oblique scores when the parameters change, because their title depends on
  // the rotation setting.
  const bool title = kind == kUpdateBuild || kind == kUpdateRefresh || (kind == kUpdateCosmetic && flags != nullptr && flags[kNamesSplitBy]) ||
                     (kind == kUpdateNewParameters && type == kTypeObliqueScores) || ADNeedToUpdateTitleCatenation(SInt32(kind));
  if (title && displayObject != 0) SetTitle(displayObject, type, u->rep, u->displayData);
  if (kind == kUpdateBuild && type == kTypeSummary) SetSpreadSheetCellFormatting(item->object, kProbabilityFormat, 8, 1);
  if (type == kTypeScree && (kind == kUpdateBuild || kind == kUpdateRefresh)) {
    SetLabel(item->object, kXLabelKey, kLabelList, kLabelScreeX, 0);
    SetLabel(item->object, kYLabelKey, kLabelList, kLabelScreeY, 0);
  }
  // These are the cases where a table that is not being recalculated still needs fresh notes. The
  // old ones are removed just below, and the flag keeps the later removal from being done a second
  // time.
  const bool volatiles = (type == kTypeSummary && kind == kUpdateRefresh) || (type == kTypeAdequacy && (kind == kUpdateNumberFormat || kind == kUpdateRefresh));
  if (volatiles && displayObject != 0) RemoveVolatilesFromDisplayObject(displayObject);
  if (!volatiles && kind != kUpdateBuild && kind != kUpdateAfterCalculation && kind != kUpdateRefresh) return kOMDone;
  if (IsFactorPlot(type) && !volatiles) {
    const SInt16 k = FactorsOf(RecordOfUpdate(u));
    // With no factors there is no pair to name. Old axis labels are removed only after a
    // calculation, so a build or refresh without a record leaves them in place.
    if (k == 0) {
      if (kind == kUpdateAfterCalculation) {
        ParameterRemove(item->object, kXLabelKey, kParameterOne);
        ParameterRemove(item->object, kYLabelKey, kParameterOne);
      }
    } else {
      SInt16 i = 0, j = 0;
      FactorPair(k, item->number, &i, &j);
      SetLabel(item->object, kXLabelKey, kLabelList, kLabelFactor, i);
      SetLabel(item->object, kYLabelKey, kLabelList, kLabelFactor, j);
    }
  }
  if (displayObject != 0) {
    /* A recalculation or a full refresh writes the notes afresh rather than
       beside the old ones. */
    if ((kind == kUpdateAfterCalculation || kind == kUpdateRefresh) && !volatiles) RemoveVolatilesFromDisplayObject(displayObject);
    WriteNotes(displayObject, item, u);
  }
  return kOMDone;
}

// Distinguishes two kinds of nothing: 0 means the item has no variable in that role, -1 means the
// type is not one this mapping knows. MapItemVariables declines the message on the negative
// answer.
SInt16 MappedFactorVariable(SInt16 type, SInt16 code) {
  if (IsTable(type)) {
    switch (code) {
      case kVarSpecTableBody: return kTables[type].body;
      case kVarSpecRowHeader: return kTables[type].rows;
      case kVarSpecColumnHeader: return kTables[type].columns;
      default: return 0;
    }
  }
  if (type == kTypeScree) return code == kPlotItemValues ? kTypeScree : 0;
  if (IsFactorPlot(type)) return code == kPlotItemX || code == kPlotItemY ? type : 0;
  if (type == kTypeMatrixColumns) return kVarMatrixColumn;
  if (type == kTypeScoreColumns) return kVarScoreColumn;
  return -1;
}

/* ---- Building the plots and the columns ---- */

namespace {

// Carries one build message's context through the plot and column builders, which share it so that
// the change is announced once and additions of either kind are reported together.
struct PlotBuild {
  DisplayBuildMessage* m;
  Handle displayData;
  Handle rep;
  ObjectID display;
  bool announced;
  bool added;
};

void Announce(PlotBuild& b) {
  if (b.announced) return;
  // Called just before the first output is added, so a build that finds everything in place never
  // announces a change.
  OMImChanging(b.display, kChangeSavedOnly);
  b.announced = true;
}

/* The list-1 variable of a type and number, made when absent. */
ObjectID SourceVariable(PlotBuild& b, SInt16 type, SInt16 number, ConstStr255Param name) {
  // Looking first means that plots sharing a factor also share its variable, and that a repeated
  // build reuses what is there.
  ObjectID v = ADGetItemID(b.displayData, kADResultVariables, UInt16(type), UInt16(number), nullptr, 0);
  if (v != 0) return v;
  v = CreateResultVariable(kExtendedType, b.display, name, 1);
  if (v == 0) return 0;
  const ADItem item{v, type, number, 0};
  if (InsertADItem(b.display, kADResultVariables, &item) != kOMDone) {
    OMDisposeObject(&v);
    return 0;
  }
  // A new variable is filled at once through the normal refill route with a build update.
  // BuildColumns reads its row count immediately afterwards and would otherwise find none.
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.m->status), kUpdateBuild, 0};
  FillFactorVariable(&item, &u);
  return v;
}

void RunViewCallback(PlotBuild& b, ObjectID object, SInt16 type, SInt16 number) {
  ADUpdateContext u{b.displayData, b.rep, UInt16(b.m->status), kUpdateBuild, 0};
  const ADItem item{object, type, number, 0};
  TitleFactorTable(&item, &u);
}

void SetPlotBounds(ObjectID plot) {
  // Both axes are locked to the range -1 to 1, so the factor plots share one scale and can be
  // compared directly whatever loadings they hold.
  const UInt8 on = 1;
  ParameterAddValue(plot, kXLockKey, kParameterOne, 1, &on);
  ParameterAddValue(plot, kYLockKey, kParameterOne, 1, &on);
  SetDouble(plot, kXLowKey, -1.0);
  SetDouble(plot, kYLowKey, -1.0);
  SetDouble(plot, kXHighKey, 1.0);
  SetDouble(plot, kYHighKey, 1.0);
}

OMStatus BuildPlots(PlotBuild& b, SInt16 type) {
  const SInt16 k = std::max<SInt16>(FactorsOf(RepOf(b.rep)->lentResults), 1);
  const SInt32 pairs = FactorPairCount(k);
  if (SInt32(ADCountItems(b.displayData, kADViewDisplays, UInt16(type))) >= pairs) return kOMDone;
  // At least two variables are made even for one factor, because pair 1 is always (1,2) and its
  // plot needs something to refer to on each axis.
  for (SInt16 n = 1; n <= std::max<SInt16>(k, 2); ++n)
    if (SourceVariable(b, type, n, kPlotVarName) == 0) return memFullErr;
  VarUsage usage = NewVarUsage(2);
  if (usage == nullptr) return memFullErr;
  OMStatus status = kOMDone;
  for (SInt32 q = 1; q <= pairs && status == kOMDone; ++q) {
    if (StopComputation()) {
      // Leaves the loop instead of returning, so that the usage handle made above is still
      // disposed of. The same goes for a failed plot below.
      status = kBuildStopped;
      break;
    }
    // Plots are recognised by number, so a build that was stopped, or one after the factor count
    // has grown, adds just those that are absent.
    if (ADGetItemID(b.displayData, kADViewDisplays, UInt16(type), UInt16(q), nullptr, 0) != 0) continue;
    Announce(b);
    SInt16 i = 0, j = 0;
    FactorPair(k, q, &i, &j);
    const VarUsageEntry x{ADGetItemID(b.displayData, kADResultVariables, UInt16(type), UInt16(i), nullptr, 0),
                          kPlotItemX, kMappedAppearance, 0};
    const VarUsageEntry y{ADGetItemID(b.displayData, kADResultVariables, UInt16(type), UInt16(j), nullptr, 0),
                          kPlotItemY, kMappedAppearance, 0};
    // One usage handle serves all the plots in turn. The count and both entries are written anew
    // for each pair, x from the lower factor and y from the higher.
    SetUsageCount(usage, 2);
    SetUsageEntry(usage, 1, &x);
    SetUsageEntry(usage, 2, &y);
    ViewDisplayRequest r{};
    r.displayData = b.displayData;
    r.itemType = type;
    r.itemNumber = SInt16(q);
    r.innardClass = kFactorPlotClass;
    r.view = b.m->view;
    r.analysis = DisplayOf(b.displayData)->analysis;
    r.analysisDisplay = b.display;
    r.usage = usage;
    const ObjectID plot = CreateViewDisplay(&r);
    if (plot == 0) {
      status = memFullErr;
      break;
    }
    b.added = true;
    SetPlotBounds(plot);
    UpdateDisplayRequests(b.rep, type, 1, 1);
    if (type == kTypeObliquePlot) {
      for (SInt16 lineType : {kTypeFirstLine, kTypeSecondLine}) {
        ViewDisplayRequest l{};
        l.displayData = b.displayData;
        l.itemType = lineType;
        l.itemNumber = SInt16(q);
        l.innardClass = kStraightLineViewClass;
        l.view = b.m->view;
        l.existingInnard = plot;
        l.analysis = r.analysis;
        l.analysisDisplay = b.display;
        const ObjectID line = CreateLineOrCurveDisplay(&l);
        // A line that cannot be made is passed over and the plot is kept, whereas a plot that
        // cannot be made ends the build.
        if (line == 0) continue;
        if (lineType == kTypeFirstLine) {
          // Only the first of the two lines is given this saturation, which lets them be told
          // apart.
          const SInt16 saturation = 50;
          ParameterAddValue(line, kSaturationKey, kParameterOne, sizeof saturation, &saturation);
        }
        UpdateDisplayRequests(b.rep, lineType, 1, 1);
        // The slope comes from the record, so it is set now only if results are at hand. Otherwise
        // the line waits for the update after the next calculation.
        if (RepOf(b.rep)->lentResults != nullptr) RunViewCallback(b, line, lineType, SInt16(q));
      }
    }
    RunViewCallback(b, plot, type, SInt16(q));
  }
  DisposeVarUsage(&usage);
  return status;
}

OMStatus BuildColumns(PlotBuild& b, SInt16 type) {
  const FactorSettings s = SettingsOfRep(b.rep);
  const VarUsage usage = RepOf(b.rep)->usage;
  SInt32 wanted = 0;
  ObjectID dataSet = 0;
  if (type == kTypeMatrixColumns) {
    wanted = CountUsage(usage, kRoleAnalysis);
    dataSet = s.matrixDataSet;
  } else {
    // Score columns are not built when the analysis is split into cells; this is a normal outcome
    // and not an error.
    if (CountUsage(usage, kRoleSplitBy) > 0) return kOMDone;
    wanted = FactorsOf(RepOf(b.rep)->lentResults);
    dataSet = s.scoreDataSet;
  }
  // The settings hold just an ID, and the data set may have been closed or deleted since. Building
  // no columns is then the right answer.
  if (dataSet == 0 || !OMObjectIsReallyHere(dataSet)) return kOMDone;
  if (SInt32(ADCountItems(b.displayData, kADCalculatedVariables, UInt16(type))) >= wanted) return kOMDone;
  const SInt16 sourceType = type == kTypeMatrixColumns ? kVarMatrixColumn : kVarScoreColumn;
  for (SInt16 q = 1; q <= wanted; ++q) {
    if (StopComputation()) return kBuildStopped;
    if (ADGetItemID(b.displayData, kADCalculatedVariables, UInt16(type), UInt16(q), nullptr, 0) != 0) continue;
    Announce(b);
    Str255 name;
    ColumnName(type, q, b.rep, b.displayData, name);
    const ObjectID source = SourceVariable(b, sourceType, q, name);
    // Without a source there is nothing to base a column on, so this ends the build, while a
    // column that fails by itself is skipped and the next one tried.
    if (source == 0) return memFullErr;
    ViewDisplayRequest r{};
    r.displayData = b.displayData;
    r.itemType = type;
    r.itemNumber = q;
    r.innardClass = kTableViewClass;
    r.analysis = DisplayOf(b.displayData)->analysis;
    r.analysisDisplay = b.display;
    const ObjectID column = CreateCalcVar(kExtendedType, source, name, dataSet, &r);
    if (column == 0) continue;
    // Scores go in beside the user's own variables, where the name may already be taken. The
    // correlation columns have a data set to themselves and keep their names.
    if (type == kTypeScoreColumns) MakeVarNameUnique(dataSet, column, false);
    ShapeColumn(column, SourceRows(source));
    UpdateDisplayRequests(b.rep, type, 1, 0);
    b.added = true;
  }
  return kOMDone;
}

}  // namespace

/* 1928: tables and the scree plot through the shared build, the factor
   plots and the columns here. */
OMStatus BuildFactorOutputs(OMMessage* header) {
  DisplayBuildMessage& m = OMArgs<DisplayBuildMessage>(header);
  if (m.count < 1 || m.displayTypes == nullptr || *m.displayTypes == nullptr) return kAnalysisNotAnswered;
  if (m.rep == nullptr || !SetUpCurrentAnalysis(m.rep, nullptr)) return kAnalysisNotAnswered;
  // The stated count is limited by what the handle can hold at two bytes per type, so a count that
  // is too large cannot lead past its end.
  const SInt32 count = SInt32(std::min<Size>(m.count, GetHandleSize(m.displayTypes) / 2));
  std::vector<SInt16> shared, own;
  for (SInt32 i = 0; i < count; ++i) {
    const SInt16 t = reinterpret_cast<const SInt16*>(*m.displayTypes)[i];
    if (IsTable(t) || t == kTypeScree)
      shared.push_back(t);
    else if (IsFactorPlot(t) || t == kTypeMatrixColumns || t == kTypeScoreColumns)
      own.push_back(t);
  }
  OMStatus status = kOMDone;
  UInt8 added = 0;
  if (!shared.empty()) {
    Handle types = NewDisplayTypeList(shared);
    if (types == nullptr) return memFullErr;
    Handle original = m.displayTypes;
    const SInt16 originalCount = m.count;
    // The message is lent to the shared build with a list of just the types it handles. The
    // caller's list and count are put back afterwards, whatever the status, before the temporary
    // list is disposed of.
    m.displayTypes = types;
    m.count = SInt16(shared.size());
    status = DispatchDisplay(kFactorDesc, header);
    // Kept aside so that the final answer can combine what the shared build added with what the
    // plots and columns add here.
    added = m.added;
    m.displayTypes = original;
    m.count = originalCount;
    DisposeHandle(types);
  }
  PlotBuild b{&m, header->data, m.rep, header->target, false, false};
  for (SInt16 t : own) {
    // The first failure or stop ends the build, and its status is returned. What was added before
    // it is still reported.
    if (status != kOMDone) break;
    status = IsFactorPlot(t) ? BuildPlots(b, t) : BuildColumns(b, t);
  }
  m.added = added || b.added ? 1 : 0;
  return status;
}

}  // namespace factor

namespace factor {

namespace {

/* 1939, 1940: the variables behind an item. A factor plot's x is the
   first factor of its pair and its y the second. */
OMStatus MapItemVariables(OMMessage* header) {
  VarSpecMapMessage& m = OMArgs<VarSpecMapMessage>(header);
  const SInt16 type = m.item.type;
  const SInt16 number = m.item.number;
  const bool column = type == kTypeMatrixColumns || type == kTypeScoreColumns;
  // Asking for role 0 merely tests whether the type is known. Types above 20 are refused unless
  // they are one of the two kinds of column.
  if (MappedFactorVariable(type, 0) < 0 || (type > 20 && !column)) return kAnalysisNotAnswered;
  m.answer = nullptr;
  std::vector<SInt16> roles;
  if (column) {
    roles.push_back(0);
  } else if (m.count >= 1 && m.specs != nullptr && *m.specs != nullptr) {
    const Size n = std::min<Size>(m.count, GetHandleSize(m.specs) / Size(sizeof(VarSpec)));
    // Roles listed by the caller are answered in the caller's order. Without a list, the type's
    // usual roles are supplied, with a column header only for tables that have one.
    for (Size i = 0; i < n; ++i) roles.push_back(reinterpret_cast<const VarSpec*>(*m.specs)[i].role);
  } else if (type == 20) {
    roles.push_back(kPlotItemValues);
  } else if (type >= 17) {
    roles = {kPlotItemX, kPlotItemY};
  } else {
    roles = {kVarSpecTableBody, kVarSpecRowHeader};
    if (MappedFactorVariable(type, kVarSpecColumnHeader) != 0) roles.push_back(kVarSpecColumnHeader);
  }
  SInt16 i = 0, j = 0;
  if (type >= 17 && type <= 19) {
    SInt32 k = 0;
    // FactorPair needs the factor count only from the third pair on, so the stored result is read
    // just then. If that fails, k stays 0, no pair is found and the IDs come out as 0.
    if (number > 2) {
      Finger f;
      ClearFinger(&f);
      if (GetResultValue(DisplayOf(header->data)->result, 1, 1, &f) == kOMDone) {
        SInt16 v = 0;
        std::memcpy(&v, f.value, sizeof v);
        k = v;
      }
    }
    FactorPair(k, number, &i, &j);
  }
  const SInt32 count = SInt32(roles.size());
  // One message code wants a plain array of 4-byte IDs and the other a usage handle. Both are
  // filled in step by the loop below.
  Handle answer = header->code == kDisplayMapVarSpecToIDs ? NiceNewHandleClear(Size(count) * 4) : NewVarUsage(SInt16(count));
  if (answer == nullptr) return kAnalysisNotAnswered;
  for (SInt32 e = 0; e < count; ++e) {
    const SInt16 role = roles[size_t(e)];
    SInt16 variableType = column ? SInt16(type == kTypeMatrixColumns ? kVarMatrixColumn : kVarScoreColumn)
                                 : MappedFactorVariable(type, role);
    SInt16 n = number;
    // In a factor plot the number of the item is the plot's, not a variable's, so it is replaced
    // by the factor belonging to the axis asked for. Any other role gets 0 and hence no variable.
    if (type >= 17 && type <= 19) n = role == kPlotItemX ? i : role == kPlotItemY ? j : 0;
    if (variableType < 0) variableType = 0;
    const ObjectID v = variableType > 0 && n > 0
                           ? ADGetItemID(header->data, kADResultVariables, UInt16(variableType), UInt16(n), nullptr, 0)
                           : 0;
    if (header->code == kDisplayMapVarSpecToIDs) {
      reinterpret_cast<UInt32*>(*answer)[e] = v;
    } else {
      const VarUsageEntry entry{v, role, kMappedAppearance, 0};
      SetUsageEntry(answer, SInt16(e + 1), &entry);
    }
  }
  m.answer = answer;
  return kOMDone;
}

}  // namespace

/* 25: the framework takes the items the user deleted out of the lists;
   when that leaves no score column, the analysis stops asking for scores. */
static OMStatus DisplayChangeNotice(OMChangeNoticeMessage& m) {
  Handle data = m.header.data;
  Handle e = m.enquirer;
  if (data == nullptr || e == nullptr || !IsAChangeEnquirer(e)) return kAnalysisNotAnswered;
  // Counted before the message is inherited, because that step takes the deleted items out of the
  // lists. Comparing with the count afterwards shows whether score columns existed and are now
  // gone.
  const UInt32 before = ADCountItems(data, kADCalculatedVariables, kTypeScoreColumns);
  bool scoreColumnGone = false;
  const Size room = (GetHandleSize(e) - kChangeEnquirerHeaderSize) / Size(sizeof(ChangeNote));
  const UInt32 count = reinterpret_cast<const UInt32*>(*e)[1];
  // The loop is bounded both by the count in the enquirer and by the number of notes its handle
  // has room for.
  for (UInt32 i = 0; i < count && Size(i) < room; ++i) {
    const ChangeNote note = reinterpret_cast<const ChangeNote*>(*e + kChangeEnquirerHeaderSize)[i];
    UInt16 type = 0, number = 0, list = 0;
    if (note.kind == kChangeDisposed &&
        ADIdentifyItem(data, kADCalculatedVariables, note.object, &type, &number, &list) == kOMDone &&
        list == kADCalculatedVariables && type == kTypeScoreColumns)
      scoreColumnGone = true;
  }
  const OMStatus status = OMInheritMessage(&m.header);
  if (!scoreColumnGone || before == 0) return status;
  // Taken again from the message because the inherited handling may have changed it.
  data = m.header.data;
  if (ADCountItems(data, kADCalculatedVariables, kTypeScoreColumns) > 0) return status;
  const ObjectID analysis = DisplayOf(data)->analysis;
  Handle rep = analysis == 0 ? nullptr : OMGetObjectData(analysis);
  if (rep == nullptr || !SetUpCurrentAnalysis(rep, nullptr) || RepOf(rep)->parameters == nullptr) return status;
  OMImChanging(analysis, kChangeSavedOnly);
  // The data handle is fetched again after the change is announced, so that the settings are
  // written to the analysis's current data.
  rep = OMGetObjectData(analysis);
  // Both fields are cleared together: with a data set still named but no scores asked for, or the
  // reverse, the settings would contradict each other.
  SettingsOf(RepOf(rep)->parameters)->scoreKind = kNoScores;
  SettingsOf(RepOf(rep)->parameters)->scoreDataSet = 0;
  return status;
}

/* 1020: a view read from its document holds the score columns apart from
   the data set they were written to; they go back into the data set the
   analysis names. A column already there stays as it is. */
static OMStatus AttachScoreColumns(OMMessage* m) {
  // The message field is called column, but here it carries the ID of the data set the columns
  // return to.
  const ObjectID dataSet = OMArgs<ColumnDataSetMessage>(m).column;
  Handle data = m->data;
  if (dataSet == 0 || data == nullptr) return kOMDone;
  const UInt32 count = ADCountItems(data, kADCalculatedVariables, kTypeScoreColumns);
  for (UInt32 q = 1; q <= count; ++q) {
    const ObjectID column = ADGetItemID(data, kADCalculatedVariables, kTypeScoreColumns, UInt16(q), nullptr, 0);
    // Skips numbers with no column behind them and columns the data set already contains, so
    // handling the message twice does not attach a column twice.
    if (column == 0 || GetColumnIndexFromId(dataSet, column) != 0) continue;
    SetCalcVarWidth(column, dataSet);
    TackOneVariableOntoDataSet(dataSet, column);
  }
  return kOMDone;
}

OMStatus TFactorDisplay(OMMessage* m) {
  // Five messages need handling special to this analysis. The rest go to the shared skeleton,
  // which works from kFactorDesc and comes back to the hooks above for titles, fills and
  // variables.
  switch (m->code) {
    case kOMChangeNotice: return DisplayChangeNotice(OMArgs<OMChangeNoticeMessage>(m));
    case kDisplayBuild: return BuildFactorOutputs(m);
    case kAnalysisReestablish: return AttachScoreColumns(m);
    case kDisplayMapVarSpecToIDs:
    case kDisplayMapVarSpecToUsage: return MapItemVariables(m);
    default: return DispatchDisplay(kFactorDesc, m);
  }
}

}  // namespace factor
