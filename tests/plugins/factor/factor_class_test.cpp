/*
** The factor analysis loaded from a plug-in folder: readiness and the
** variables it refuses, its outputs, its stored settings, and a whole
** calculation over the access method, from raw data and from variables
** that hold a correlation matrix, with its scores.
**
** Data: six columns of R's mtcars (mpg, disp, hp, drat, wt, qsec), 32 rows.
** References, R 4 (Debian):
**   X <- as.matrix(mtcars[, c("mpg", "disp", "hp", "drat", "wt", "qsec")])
**   R <- cor(X); n <- 32; det(R); -n * log(det(R))
**   pchisq(-n * log(det(R)), 20, lower.tail = FALSE)
**   e <- eigen(R); L <- t(t(e$vectors[, 1:2]) * sqrt(e$values[1:2]))
**   (each column negated when its sum of cubes is negative)
**   V <- varimax(L, normalize = TRUE, eps = 1e-12)$loadings (columns negated
**   to non-negative sums)
**   scale(X) %*% solve(R, L); scale(X) %*% solve(R, V)
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "finger.h"
#include "foundation/missing_values.h"
#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"
#include "tests/analysis/analysis_fixture.h"
#include "variables.h"

namespace {

using factor::FactorResultRecord;
using factor::FactorSettings;

// One inner vector per variable, 32 values each, in the order mpg, disp, hp, drat, wt, qsec. The
// reference tables below follow the same order and tests pick variables by index (kCars[1] is
// disp), so the order must not change in one place alone.
const std::vector<std::vector<double>> kCars = {
    {21, 21, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8, 16.4, 17.3, 15.2, 10.4, 10.4,
     14.7, 32.4, 30.4, 33.9, 21.5, 15.5, 15.2, 13.3, 19.2, 27.3, 26, 30.4, 15.8, 19.7, 15, 21.4},
    {160, 160, 108, 258, 360, 225, 360, 146.7, 140.8, 167.6, 167.6, 275.8, 275.8, 275.8, 472, 460,
     440, 78.7, 75.7, 71.1, 120.1, 318, 304, 350, 400, 79, 120.3, 95.1, 351, 145, 301, 121},
    {110, 110, 93, 110, 175, 105, 245, 62, 95, 123, 123, 180, 180, 180, 205, 215,
     230, 66, 52, 65, 97, 150, 150, 245, 175, 66, 91, 113, 264, 175, 335, 109},
    {3.9, 3.9, 3.85, 3.08, 3.15, 2.76, 3.21, 3.69, 3.92, 3.92, 3.92, 3.07, 3.07, 3.07, 2.93, 3,
     3.23, 4.08, 4.93, 4.22, 3.7, 2.76, 3.15, 3.73, 3.08, 4.08, 4.43, 3.77, 4.22, 3.62, 3.54, 4.11},
    {2.62, 2.875, 2.32, 3.215, 3.44, 3.46, 3.57, 3.19, 3.15, 3.44, 3.44, 4.07, 3.73, 3.78, 5.25, 5.424,
     5.345, 2.2, 1.615, 1.835, 2.465, 3.52, 3.435, 3.84, 3.845, 1.935, 2.14, 1.513, 3.17, 2.77, 3.57, 2.78},
    {16.46, 17.02, 18.61, 19.44, 17.02, 20.22, 15.84, 20, 22.9, 18.3, 18.9, 17.4, 17.6, 18, 17.98, 17.82,
     17.42, 19.47, 18.52, 19.9, 20.01, 16.87, 17.3, 15.41, 17.05, 18.9, 16.7, 16.9, 14.5, 15.5, 14.6, 18.6},
};

/* The lower triangle of cor(X), row by row (sprintf("%.17g", R[i, 1:i])). */
const std::vector<double> kLowerR = {
    1,
    -0.84755137926247881, 1,
    -0.77616837182658649, 0.79094858636980647, 1,
    0.6811719078067493, -0.71021392716927023, -0.44875911687291953, 1,
    -0.8676593765172278, 0.88797992205813792, 0.65874788734475909, -0.71244064669737184, 1,
    0.41868403392177828, -0.43369788081101385, -0.70822338886195335, 0.091204759651183021, -0.17471587871340485, 1};

/* Principal component loadings (p x 2, row by row) and the varimax ones. */
const std::vector<double> kLoadings = {
    -0.93860997244031585, -0.06287142606895875, 0.9536541714482567,  0.064989645110379302,
    0.87142928579160883,  -0.38732125809673501, -0.7511938747500907, -0.4677369088082502,
    0.89754949279750296,  0.32095126970360638,  -0.51737335518124306, 0.81739241560578157};
// Laid out like the loadings above: the value of variable i on factor c (both from 1) is at (i -
// 1) * 2 + c - 1.
const std::vector<double> kVarimax = {
    -0.84074234461352781, -0.42201161897997908, 0.85478130442692701,  0.42781871662473475,
    0.55445040293425774,  0.7758811170501253,   -0.88463984772398641, 0.021963450148703947,
    0.93629183774646751,  0.17878032362302795,  -0.031152639061360343, -0.96686868954417182};

// Indexes start at 1. The element is read as a double, so the matrix must be of the extended type.
// In a loadings matrix i is the factor and j the variable, the transpose of the reference tables.
double At(MatrixHandle m, int i, int j) { return *reinterpret_cast<const double*>(GetElement(m, UInt32(i), UInt32(j))); }

/* Loadings k x p against R's p x k, factor by factor up to order and sign. */
void ExpectLoadings(MatrixHandle m, const std::vector<double>& pByK, int k, double tolerance) {
  const int p = int(pByK.size()) / k;
  // A reference column is struck off once matched, so two computed factors cannot both pass on the
  // same one.
  std::vector<bool> used(size_t(k), false);
  for (int j = 1; j <= k; ++j) {
    bool matched = false;
    for (int c = 0; c < k && !matched; ++c) {
      if (used[size_t(c)]) continue;
      // A factor and its negative describe the same solution, so either sign counts, but one sign
      // has to hold for the whole factor.
      for (double sign : {1.0, -1.0}) {
        bool all = true;
        for (int i = 1; i <= p && all; ++i) all = std::fabs(At(m, j, i) - sign * pByK[size_t((i - 1) * k + c)]) <= tolerance;
        if (all) {
          used[size_t(c)] = matched = true;
          break;
        }
      }
    }
    EXPECT_TRUE(matched) << "factor " << j;
  }
}

// Runs the factor analysis as a loaded plug-in. NewFactor makes an analysis, Put gives it
// settings, and Computed does both, assigns the columns and calculates; RecordOf, ResultStatus and
// Flags then read the first result. The plug-in's files must be copied before the base set-up
// runs, because the class is looked up by its code straight afterwards.
class FactorClassTest : public antest::AnalysisTest {
 protected:
  void SetUp() override {
    const std::filesystem::path built(NB_PLUGIN_DIR_BUILT);
    std::filesystem::copy_file(built / "Factor.so", plugins_ / "Factor.so");
    std::filesystem::copy_file(built / "Factor.rsr", plugins_ / "Factor.rsr");
    AnalysisTest::SetUp();
    class_ = OMLookupClassName(factor::kFactorCode);
    ASSERT_NE(class_, 0u);
  }

  // The new analysis has no variables yet. It is entered in the base fixture's list, so tests do
  // not dispose of it themselves.
  ObjectID NewFactor() {
    AnalysisInitRecord init{set_, 1};
    ObjectID a = OMNewObjectWithInitialization(class_, 0, reinterpret_cast<uintptr_t>(&init));
    EXPECT_NE(a, 0u);
    analyses_.push_back(a);
    return a;
  }

  // All other fields are zero, which the tests rely on: raw data as input, rule 0 for the number
  // of factors, no scores and no matrix data set.
  static FactorSettings Defaults() {
    FactorSettings s{};
    s.priorCommunality = factor::kStartSmc;
    s.rotation = factor::kVarimax;
    return s;
  }

  // Sends the settings through the call that also tells the analysis they are new, unlike writing
  // into its parameters directly. The handle still belongs to this method after the call and is
  // disposed of here.
  static void Put(ObjectID a, const FactorSettings& s) {
    Handle p = NewHandleClear(sizeof s);
    *reinterpret_cast<FactorSettings*>(*p) = s;
    EXPECT_EQ(UseTheseAnalysisParameters(a, p, 0, 1, 1), kOMDone);
    DisposeHandle(p);
  }
  // Returns a copy, so what a test holds does not change with later settings.
  static FactorSettings Get(ObjectID a) { return *factor::SettingsOf(RepOf(a)->parameters); }

  // A calculation that fails still answers kOMDone; the reason is in the status of the result.
  // Tests of bad input can therefore use this method and must ask ResultStatus for the outcome.
  ObjectID Computed(const std::vector<std::vector<double>>& columns, const FactorSettings& s) {
    ObjectID a = NewFactor();
    Put(a, s);
    std::vector<std::pair<ObjectID, SInt16>> entries;
    for (const auto& c : columns) entries.emplace_back(Column(kDoubleType, c), kRoleContinuous);
    EXPECT_EQ(Assign(a, Usage(entries)), kOMDone);
    EXPECT_EQ(CalculateAnalysis(a), kOMDone);
    return a;
  }

  // Null when the calculation left no record. The pointer leads into the handle's block, so it
  // must be fetched again after anything that may replace the record.
  static const FactorResultRecord* RecordOf(ObjectID a) {
    Handle h = ResultData(ResultAt(a, 0).result)->results;
    return h == nullptr ? nullptr : reinterpret_cast<const FactorResultRecord*>(*h);
  }
  static AnalysisStatus ResultStatus(ObjectID a) { return ResultData(ResultAt(a, 0).result)->status; }
  // Two bytes that tell what the last calculation did: the first is 1 when it computed the
  // solution, the second is 1 when it computed scores. A run that only adds scores gives {0, 1}.
  static std::vector<UInt8> Flags(ObjectID a) {
    Handle h = ResultData(ResultAt(a, 0).result)->privateData;
    return {reinterpret_cast<UInt8*>(*h)[0], reinterpret_cast<UInt8*>(*h)[1]};
  }

  ClassID class_ = 0;
};

TEST_F(FactorClassTest, ReadinessFollowsTheVariablesAndRoleTwoIsRefused) {
  const ObjectID a = NewFactor();
  EXPECT_EQ(StatusOf(a), factor::kFactorNeedsVariables);
  ReadinessMessage m{};
  m.header.target = a;
  m.header.code = kAnalysisReadiness;
  // Each round assigns one more variable to the same analysis: one gives 426, two give 425, and
  // from three on it is ready.
  const AnalysisStatus expected[] = {426, 425, 0};
  for (int v = 0; v < 3; ++v) {
    EXPECT_EQ(Assign(a, Usage({{Column(kDoubleType, kCars[size_t(v)]), kRoleContinuous}})), kOMDone);
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.status, expected[v]) << v + 1 << " variables";
  }

  const ObjectID b = NewFactor();
  CheckVariablesMessage c{};
  c.header.target = b;
  c.header.code = kAnalysisCheckVariables;
  c.usage = Usage({{Column(kDoubleType, kCars[0]), 1}, {Column(kDoubleType, kCars[1]), 1},
                   {NominalColumn({1, 2, 1, 2}), 2}});
  ASSERT_EQ(OMSendMessage(&c.header), kOMDone);
  ASSERT_NE(c.accepted, nullptr);
  const auto entries = Entries(c.accepted);
  VarUsageEntry refused{};
  GetUsageEntry(c.accepted, 3, &refused);
  // The refused variable is not dropped. It stays as entry 3 with a tag that gives the reason, so
  // the usage still has three entries while the answer is kAcceptSome.
  EXPECT_EQ(refused.tag, kVarWrongAppearance);
  EXPECT_EQ(c.acceptance, kAcceptSome);
  EXPECT_EQ(entries.size(), 3u);
  // The accepted usage is a block of its own only when the message says it was copied; otherwise
  // disposing of the usage below is enough, and doing both would free it twice.
  if (c.copied) DisposeVarUsage(&c.accepted);
  DisposeVarUsage(&c.usage);
}

TEST_F(FactorClassTest, RequestedOutputsMapToTheirDisplayTypes) {
  const ObjectID a = NewFactor();
  // Sends one request and returns the display types in the order given. The ids go in as 4-byte
  // items and the types come back as 16-bit ones; both handles are disposed of here.
  auto ask = [&](SInt16 kind, std::vector<UInt32> ids) {
    OutputsOfRequestMessage m{};
    m.header.target = a;
    m.header.code = kAnalysisOutputsOfRequest;
    m.outputID = kind;
    m.count = SInt16(ids.size());
    m.outputItems = NewHandle(Size(ids.size() * 4));
    std::memcpy(*m.outputItems, ids.data(), ids.size() * 4);
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    DisposeHandle(m.outputItems);
    std::vector<SInt16> types;
    for (SInt16 i = 0; i < m.displayCount; ++i) types.push_back(reinterpret_cast<SInt16*>(*m.displayTypes)[i]);
    if (m.displayTypes != nullptr) DisposeHandle(m.displayTypes);
    return types;
  };
  // The same id asked with kind 2 gives no displays.
  EXPECT_TRUE(ask(2, {13050}).empty());
  // The ids 13000 and 13400 add nothing here: the next request leaves them out and still gets
  // these seven types.
  EXPECT_EQ(ask(1, {13050, 13350, 13000, 13400}), (std::vector<SInt16>{1, 2, 3, 4, 5, 6, 20}));
  FactorSettings s = Defaults();
  s.saveCorrelationMatrix = 1;
  s.scoreKind = factor::kOrthogonalScores;
  Put(a, s);
  // The reply depends on the settings: saving the correlation matrix and asking for scores add
  // types 23 and 24 at the end.
  EXPECT_EQ(ask(1, {13050, 13350}), (std::vector<SInt16>{1, 2, 3, 4, 5, 6, 20, 23, 24}));
  /* Every output, then two of them again, asks for 35 types: the reply
     holds the first 24 (the second summary up to type 4). */
  const std::vector<SInt16> full = ask(1, {13050, 13100, 13150, 13200, 13250, 13300, 13350, 13050, 13100});
  EXPECT_EQ(full.size(), 24u);
  EXPECT_EQ(full.back(), 4);
}

TEST_F(FactorClassTest, SettingsAreStoredAndReadBack) {
  const ObjectID a = NewFactor();
  FactorSettings s = Defaults();
  // These values differ from those of Defaults, so a field that is lost on the way does not read
  // back right by chance.
  s.inputKind = factor::kMatrixInput;
  s.matrixObservationCount = 45;
  s.extractionMethod = factor::kPrincipalAxes;
  s.priorCommunality = factor::kStartLargest;
  s.factorCountRule = 4;
  s.factorCount = 3;
  s.rotation = factor::kQuartimax;
  Put(a, s);
  ResetStream("");
  FlattenMessage w{};
  w.header.target = a;
  w.header.code = kOMFlatten;
  w.stream = stream_;
  w.mode = 1;
  ASSERT_EQ(OMSendMessage(&w.header), kOMDone);
  const std::string bytes = StreamBytes();
  ASSERT_GE(bytes.size(), 60u);
  /* The block is the last 60 bytes: tag, then the fields little-endian. */
  const std::string block = bytes.substr(bytes.size() - 60);
  EXPECT_EQ(block.substr(0, 4), std::string("\x01\x00\x01\x00", 4));
  // The count 45 fits into the lowest byte, which comes first, so looking at one byte is enough.
  EXPECT_EQ(UInt8(block[8]), 45);
  EXPECT_EQ(UInt8(block[24]), 3);
  EXPECT_EQ(UInt8(block[26]), 3);

  // Reading needs an id to read into, so one is reserved first and its block of ids disposed of.
  // The id is handed back through made even when reading fails, and the caller looks at the
  // status.
  auto read = [&](const std::string& stored, ObjectID* made) {
    ResetStream(stored);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    *made = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage r{};
    r.stream = stream_;
    r.mode = 1;
    return OMUnFlatten(class_, *made, &r);
  };
  ObjectID copy = 0;
  ASSERT_EQ(read(bytes, &copy), kOMDone);
  const FactorSettings back = Get(copy);
  EXPECT_EQ(back.inputKind, s.inputKind);
  EXPECT_EQ(back.matrixObservationCount, 45);
  EXPECT_EQ(back.extractionMethod, s.extractionMethod);
  EXPECT_EQ(back.priorCommunality, s.priorCommunality);
  EXPECT_EQ(back.factorCountRule, 4);
  EXPECT_EQ(back.factorCount, 3);
  EXPECT_EQ(back.rotation, s.rotation);
  EXPECT_EQ(back.matrixDataSet, 0u);
  // This copy was not made by NewFactor and is in no list, so the test disposes of it.
  OMDisposeObject(&copy);

  std::string other = bytes;
  // Only the tag at the start of the block changes; the fields behind it stay valid, so the
  // refusal can only come from the tag.
  other[other.size() - 60 + 2] = 2;  /* version 0x00010002 */
  ObjectID refused = 0;
  EXPECT_EQ(read(other, &refused), kAnalysisBadVersion);
}

TEST_F(FactorClassTest, RawDataGiveRsCorrelationsDiagnosticsAndLoadings) {
  const ObjectID a = Computed(kCars, Defaults());
  EXPECT_EQ(ResultStatus(a), 0);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->variableCount, 6);
  EXPECT_EQ(r->rowsUsed, 32);
  EXPECT_EQ(r->rowsMissing, 0);
  // n walks the triangle row by row along with i and j: (2,1) is entry 1, (2,2) entry 2 and (3,1)
  // entry 3.
  for (int i = 1, n = 0; i <= 6; ++i)
    for (int j = 1; j <= i; ++j, ++n) EXPECT_NEAR(At(r->correlations, i, j), kLowerR[size_t(n)], 1e-12) << i << "," << j;
  // The tolerance is relative, a billionth of the value, since the determinant itself is only
  // about 0.0016.
  EXPECT_NEAR(r->determinant, 0.0016047065612191658, 0.0016047065612191658 * 1e-9);
  // This is -32 * ln(0.0016047), about 32 * 6.4348.
  EXPECT_NEAR(r->sphericityChiSquare, 205.91405974451351, 205.91405974451351 * 1e-9);
  EXPECT_EQ(r->sphericityDF, 20.0);
  EXPECT_NEAR(r->sphericityProbability, 7.5816758837267531e-33, 1e-6);
  /* Rule 0: eigenvalues 4.187, 1.148, then 0.333 with 0.889 of the
     variance behind it. */
  EXPECT_EQ(r->factorsAsked, 3);
  EXPECT_EQ(r->factorsRetained, 2);
  // Factors are rows here and columns in the table. Factor 2 of variable 3 is At(2, 3) and
  // kLoadings[(3 - 1) * 2 + 1], entry 5, -0.387.
  EXPECT_EQ(MatHeaderOf(r->unrotatedLoadings)->rows, 2u);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 6; ++i)
      EXPECT_NEAR(At(r->unrotatedLoadings, j, i), kLoadings[size_t((i - 1) * 2 + j - 1)], 1e-9) << j << "," << i;
  EXPECT_EQ(r->rotationStatus, 0);
  // The unrotated loadings have a settled order and sign and are compared entry by entry. Rotated
  // factors may come in either order and sign, and the rotation stops at its own precision, hence
  // the matching and the wider tolerance.
  ExpectLoadings(r->orthogonalLoadings, kVarimax, 2, 1e-4);
  // An oblique solution is in the record too, although varimax was asked for.
  EXPECT_NE(r->obliquePattern, nullptr);
  EXPECT_EQ(r->scores, nullptr);
  // No scores were asked for, so only the first flag is set.
  EXPECT_EQ(Flags(a), (std::vector<UInt8>{1, 0}));
}

TEST_F(FactorClassTest, ScoresStandardiseEachVariableByItsOwnRows) {
  /* Unrotated scores; row 5 misses disp, so R comes from 31 rows while each
     column's mean and sd use all its values:
       X[5, 2] <- NA; cc <- complete.cases(X); R <- cor(X[cc, ])
       scale(X) %*% solve(R, L)  (L from eigen(R) as above) */
  std::vector<std::vector<double>> x = kCars;
  // Variable 1 is disp and index 4 is row 5.
  x[1][4] = NAN;
  FactorSettings s = Defaults();
  s.rotation = factor::kNoRotation;
  s.scoreKind = factor::kUnrotatedScores;
  const ObjectID a = Computed(x, s);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rowsUsed, 31);
  EXPECT_EQ(r->rowsMissing, 1);
  // Without rotation the status says so, and the orthogonal loadings stay null instead of
  // repeating the unrotated ones.
  EXPECT_EQ(r->rotationStatus, factor::kNotRotated);
  EXPECT_EQ(r->orthogonalLoadings, nullptr);
  ASSERT_NE(r->scores, nullptr);
  // Two factors times 32 rows of doubles: the row with the missing value keeps its place although
  // only 31 rows were used.
  ASSERT_EQ(GetHandleSize(r->scores), Size(2 * 32 * 8));
  // The scores lie factor by factor, so factor 2 of row index r is at 32 + r.
  const double* scores = reinterpret_cast<const double*>(*r->scores);
  const struct {
    int row;
    double f1, f2;
  } kCases[] = {{0, -0.40567069888788498, -0.80704980223632838}, {5, 0.11584871076639994, 1.8680898110010287}};
  // Row index 5 comes right after the incomplete row; it would be wrong if later rows had moved up
  // by one.
  for (const auto& c : kCases) {
    EXPECT_NEAR(scores[c.row], c.f1, 1e-9) << c.row;
    EXPECT_NEAR(scores[32 + c.row], c.f2, 1e-9) << c.row;
  }
  // One missing variable is enough to make both scores of that row missing.
  EXPECT_TRUE(IsMissingExtended(scores[4]));
  EXPECT_TRUE(IsMissingExtended(scores[32 + 4]));
  EXPECT_EQ(Flags(a), (std::vector<UInt8>{1, 1}));
}

TEST_F(FactorClassTest, ScoresOfManyRowsKeepEachRowInItsPlace) {
  /* The columns 40 times over (1280 rows, more than one block of reads),
     row 1100 missing disp:
       X <- as.matrix(mtcars[rep(1:32, 40), c("mpg","disp","hp","drat","wt","qsec")])
       X[1100, 2] <- NA; cc <- complete.cases(X); R <- cor(X[cc, ])
       L as above; S <- scale(X) %*% solve(R, L); S[c(1, 1024, 1025, 1280), ] */
  std::vector<std::vector<double>> x(kCars.size());
  for (size_t c = 0; c < kCars.size(); ++c)
    for (int copy = 0; copy < 40; ++copy) x[c].insert(x[c].end(), kCars[c].begin(), kCars[c].end());
  // Index 1099 is row 1100, in the second run of 1024 rows, so the gap has to be placed correctly
  // beyond the first block.
  x[1][1099] = NAN;
  FactorSettings s = Defaults();
  s.rotation = factor::kNoRotation;
  s.scoreKind = factor::kUnrotatedScores;
  const FactorResultRecord* r = RecordOf(Computed(x, s));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rowsUsed, 1279);
  ASSERT_EQ(GetHandleSize(r->scores), Size(2 * 1280 * 8));
  const double* scores = reinterpret_cast<const double*>(*r->scores);
  const struct {
    int row;
    double f1, f2;
  } kCases[] = {{0, -0.41809323690112743, -0.82778834609542506},
                {1023, -0.69527243178182951, -0.094853668618001485},
                {1024, -0.41809323690112743, -0.82778834609542506},
                {1279, -0.69527243178182951, -0.094853668618001485}};
  // 1024 is 32 * 32, so row 1024 is the last car of a copy and row 1025 the first of the next.
  // They must score like rows 1280 and 1, on both sides of a possible block edge.
  for (const auto& c : kCases) {
    EXPECT_NEAR(scores[c.row], c.f1, 1e-9) << c.row;
    EXPECT_NEAR(scores[1280 + c.row], c.f2, 1e-9) << c.row;
  }
  EXPECT_TRUE(IsMissingExtended(scores[1099]));
  EXPECT_TRUE(IsMissingExtended(scores[1280 + 1099]));
}

TEST_F(FactorClassTest, OrthogonalScoresAfterVarimax) {
  /* scale(X) %*% solve(R, V) for rows 1 and 2. */
  FactorSettings s = Defaults();
  s.scoreKind = factor::kOrthogonalScores;
  const ObjectID a = Computed(kCars, s);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->scores, nullptr);
  const double* scores = reinterpret_cast<const double*>(*r->scores);
  // One line per row of data, with factor 1 and factor 2 side by side, unlike the scores, which
  // lie factor by factor.
  const double expected[2][2] = {{-0.76840191988301632, 0.49358456853496502}, {-0.6034759687621456, 0.24723260929563662}};
  /* The factors may come in the other order or sign. */
  const bool swapped = std::fabs(std::fabs(scores[0]) - std::fabs(expected[0][0])) > 1e-3;
  // When the factors are swapped, expected factor 0 is looked for at 32 + row. The test for it
  // works because the first row's two values, 0.768 and 0.494, are far more than 1e-3 apart.
  // Absolute values take care of the sign.
  for (int row = 0; row < 2; ++row)
    for (int j = 0; j < 2; ++j)
      EXPECT_NEAR(std::fabs(scores[(swapped ? 1 - j : j) * 32 + row]), std::fabs(expected[row][j]), 1e-4);
}

TEST_F(FactorClassTest, CorrelationMatrixInputGivesTheSameSolution) {
  /* Six rows holding the lower triangle; values above the diagonal and a
     seventh row are never read. */
  std::vector<std::vector<double>> columns(6, std::vector<double>(7, 9.0));
  // Variable j's column holds its correlation with variable i in row i, for j up to i. The other
  // places keep 9.0, which is no correlation, so reading one of them would show in the outcome.
  for (int i = 0, n = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j, ++n) columns[size_t(j)][size_t(i)] = kLowerR[size_t(n)];
  FactorSettings s = Defaults();
  s.inputKind = factor::kMatrixInput;
  // The matrix does not tell how many observations it came from, so the settings do. The record
  // reports this 32 as the rows used, not the seven rows of the columns.
  s.matrixObservationCount = 32;
  const ObjectID a = Computed(columns, s);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->rowsUsed, 32);
  // The chi-square grows with the number of observations, so it agrees with the raw data only when
  // the 32 is used.
  EXPECT_NEAR(r->sphericityChiSquare, 205.91405974451351, 205.91405974451351 * 1e-9);
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 6; ++i)
      EXPECT_NEAR(At(r->unrotatedLoadings, j, i), kLoadings[size_t((i - 1) * 2 + j - 1)], 1e-9);

  struct Case {
    const char* what;
    SInt32 observations;
    int row, column;
    double value;
    AnalysisStatus status;
  } kCases[] = {
      {"one observation", 1, 0, 0, 1.0, kAnalysisTooFewRows},
      {"diagonal a hair off", 32, 2, 2, 1.00000000005, 0},
      {"diagonal off", 32, 2, 2, 1.0000001, factor::kNotCorrelations},
      {"correlation of -1", 32, 3, 0, -1.0, 0},
      {"correlation beyond 1", 32, 3, 0, -1.001, factor::kNotCorrelations},
      {"missing entry", 32, 4, 1, NAN, factor::kNotCorrelations},
  };
  // Each case changes one entry of the good matrix; row and column count from 0. The first case
  // writes the 1 that is already there, so only its observation count is at fault. On the diagonal
  // 5e-11 off is accepted and 1e-7 is not, and exactly -1 is still a correlation.
  for (const Case& c : kCases) {
    std::vector<std::vector<double>> m = columns;
    m[size_t(c.column)][size_t(c.row)] = c.value;
    s.matrixObservationCount = c.observations;
    const ObjectID b = Computed(m, s);
    EXPECT_EQ(ResultStatus(b), c.status) << c.what;
    if (c.status != 0) {
      // A refused matrix leaves no record at all, not a half-filled one.
      EXPECT_EQ(RecordOf(b), nullptr) << c.what;
    }
  }
  /* Five included rows for six variables. */
  std::vector<std::vector<double>> shortRows = columns;
  // The row for the sixth variable is gone, so its correlations cannot be read.
  for (auto& column : shortRows) column.resize(5);
  s.matrixObservationCount = 32;
  EXPECT_EQ(ResultStatus(Computed(shortRows, s)), factor::kNotCorrelations);
}

TEST_F(FactorClassTest, ConstantOrDuplicateVariablesEndTheCalculation) {
  // A constant has no variance, so no correlation with it can be formed, and the calculation ends
  // before any factoring.
  std::vector<std::vector<double>> constant = {kCars[0], kCars[1], std::vector<double>(32, 4.0)};
  EXPECT_EQ(ResultStatus(Computed(constant, Defaults())), kAnalysisZeroVariance);
  const FactorSettings s = Defaults();
  for (SInt32 method : {factor::kPrincipalComponents, factor::kImage, factor::kHarris, factor::kPrincipalAxes}) {
    FactorSettings t = s;
    t.extractionMethod = method;
    // Disp is given twice, which makes two rows of the correlation matrix equal and its
    // determinant 0. Every extraction method has to report this itself, so all four are tried.
    const ObjectID a = Computed({kCars[0], kCars[1], kCars[2], kCars[1]}, t);
    EXPECT_EQ(ResultStatus(a), factor::kSingularCorrelations) << method;
    EXPECT_EQ(RecordOf(a), nullptr) << method;
  }
}

}  // namespace

namespace {

TEST_F(FactorClassTest, AVariableWithoutSpreadGivesMissingScores) {
  /* Matrix input read from six rows: the last variable's column holds only
     ones (its diagonal, and values above the diagonal that are never
     read), so its standard deviation is 0: every score is missing rather
     than a division by 0. */
  std::vector<std::vector<double>> columns(6, std::vector<double>(6, 0.5));
  for (int i = 0, n = 0; i < 6; ++i)
    for (int j = 0; j <= i; ++j, ++n) columns[size_t(j)][size_t(i)] = kLowerR[size_t(n)];
  // The entry that counts, the diagonal in row 6, is 1 as before. The correlations are therefore
  // unchanged and the solution succeeds; only the column's spread is now 0.
  columns[5] = std::vector<double>(6, 1.0);
  FactorSettings s = Defaults();
  s.inputKind = factor::kMatrixInput;
  s.matrixObservationCount = 32;
  s.scoreKind = factor::kObliqueScores;
  const ObjectID a = Computed(columns, s);
  ASSERT_EQ(ResultStatus(a), 0);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r->scores, nullptr);
  const Size count = GetHandleSize(r->scores) / 8;
  // There is one score per factor for each of the six rows read. The count is checked so that the
  // loop cannot pass over an empty block.
  ASSERT_EQ(count, Size(r->factorsRetained) * 6);
  for (Size i = 0; i < count; ++i) EXPECT_TRUE(IsMissingExtended(reinterpret_cast<const double*>(*r->scores)[i])) << i;
}

TEST_F(FactorClassTest, ScoresShortOfMemoryAnswer402) {
  /* The score pass alone, on a rep that holds a solution's coefficients. */
  VarUsage usage = Usage({{Column(kDoubleType, kCars[0]), 1}, {Column(kDoubleType, kCars[1]), 1},
                          {Column(kDoubleType, kCars[2]), 1}});
  AccessMethod am = nullptr;
  ASSERT_EQ(CreateAccessMethod(usage, 0, 1, &am), noErr);
  // The rep is put together by hand with just what the score pass uses: settings, usage, access
  // method and a record with coefficients. No analysis object stands behind it.
  Handle rep = NewHandleClear(AnalysisRepSize(1));
  Handle settings = factor::NewFactorSettings();
  factor::SettingsOf(settings)->scoreKind = factor::kOrthogonalScores;
  Handle record = nullptr;
  ASSERT_EQ(factor::NewFactorResultRecord(&record), 0);
  factor::RecordOf(record)->variableCount = 3;
  factor::RecordOf(record)->factorsRetained = 1;
  // One row per factor and one column per variable, all 0.5, so a score is half the sum of the
  // standardised values.
  factor::RecordOf(record)->orthogonalScoreCoefficients = NewConstantMatrix(kMatExtended, kMatFull, 1, 3, 0.5);
  AnalysisRep& r = *factor::RepOf(rep);
  r.parameters = settings;
  r.usage = usage;
  r.accessMethod = am;
  r.lentResults = record;

  // One factor and 32 rows need 32 * 8 = 256 bytes for the scores, and only 64 more may be had, so
  // the allocation must fail.
  PlatformSetAllocationLimit(PlatformBytesInUse() + 64);
  EXPECT_EQ(factor::ComputeFactorScores(rep), kAnalysisNoMemory);
  // The limit holds for the whole process and must be lifted before anything else allocates.
  PlatformSetAllocationLimit(SIZE_MAX);
  // The failed pass leaves the record without scores and otherwise usable; the next call works on
  // the same rep.
  EXPECT_EQ(factor::RecordOf(record)->scores, nullptr);

  /* With memory: 0.5 times the sum of the three standardised values. */
  ASSERT_EQ(factor::ComputeFactorScores(rep), 0);
  ASSERT_NE(factor::RecordOf(record)->scores, nullptr);
  EXPECT_EQ(GetHandleSize(factor::RecordOf(record)->scores), Size(32 * 8));
  /* 0.5 * sum(scale(X[, 1:3])[1, ]) in R */
  EXPECT_NEAR(reinterpret_cast<const double*>(*factor::RecordOf(record)->scores)[0], -0.47741391687523227, 1e-12);

  // The rep only refers to these parts, and disposing of its handle does not free them, so each is
  // disposed of by itself. The usage goes last because the access method was made from it.
  TrashAccessMethod(&am);
  factor::DisposeFactorResultRecord(&record);
  DisposeHandle(settings);
  DisposeHandle(rep);
  DisposeVarUsage(&usage);
}

}  // namespace

namespace {

TEST_F(FactorClassTest, ASecondComputeAddsOnlyTheScoresNowAskedFor) {
  const ObjectID a = Computed(kCars, Defaults());
  const ObjectID result = ResultAt(a, 0).result;
  // The handles of the record and of two of its matrices are kept to compare with later. If they
  // are still the same, the solution was left alone and not computed again with equal values.
  const Handle record = ResultData(result)->results;
  ASSERT_NE(record, nullptr);
  const MatrixHandle correlations = factor::RecordOf(record)->correlations;
  const MatrixHandle loadings = factor::RecordOf(record)->orthogonalLoadings;
  // Written straight into the stored settings, so the analysis is not told of a change and the
  // result keeps its record.
  factor::SettingsOf(RepOf(a)->parameters)->scoreKind = factor::kOrthogonalScores;

  AccessMethod am = nullptr;
  ASSERT_EQ(CreateAccessMethod(RepOf(a)->usage, 0, 1, &am), noErr);
  // The compute message is sent to the result directly here, so the test has to supply what it
  // needs: an access method in the rep and the current subset set from it, in this order.
  RepOf(a)->accessMethod = am;
  SetCurrentSubset(result, am, RepOf(a)->subsetInfo);
  ResultComputeMessage m{};
  m.header.target = result;
  m.header.code = kResultCompute;
  m.rep = OMGetObjectData(a);
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  // The access method was made for this one message and is given up through the rep's own field.
  TrashAccessMethod(&RepOf(a)->accessMethod);
  EXPECT_EQ(m.status, 0);
  EXPECT_EQ(ResultData(result)->results, record);
  EXPECT_EQ(factor::RecordOf(record)->correlations, correlations);
  EXPECT_EQ(factor::RecordOf(record)->orthogonalLoadings, loadings);
  EXPECT_NE(factor::RecordOf(record)->scores, nullptr);
  EXPECT_EQ(Flags(a), (std::vector<UInt8>{0, 1}));
}

TEST_F(FactorClassTest, NewSettingsKeepTheSolutionUnlessACalculationSettingChanged) {
  /* Asking for scores keeps the record and the next calculation adds only
     them; another rotation computes the solution again. */
  FactorSettings s = Defaults();
  const ObjectID a = Computed(kCars, s);
  const Handle record = ResultData(ResultAt(a, 0).result)->results;
  ASSERT_NE(record, nullptr);
  const MatrixHandle correlations = factor::RecordOf(record)->correlations;
  s.scoreKind = factor::kObliqueScores;
  Put(a, s);
  // Put may already have led to a new calculation. Only a status other than 0 says that one is
  // still to be done, and a second run would change the flags checked below.
  if (ResultStatus(a) != 0) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  // The record is the same handle as before, so adding scores did not replace it.
  ASSERT_EQ(ResultData(ResultAt(a, 0).result)->results, record);
  EXPECT_EQ(factor::RecordOf(record)->correlations, correlations);
  EXPECT_NE(factor::RecordOf(record)->scores, nullptr);
  EXPECT_EQ(Flags(a), (std::vector<UInt8>{0, 1}));

  // The rotation is part of the solution, so this change makes the record out of date. From here
  // on the record is fetched again and the handle kept above is not used.
  s.rotation = factor::kQuartimax;
  Put(a, s);
  if (ResultStatus(a) != 0) {
    ASSERT_EQ(CalculateAnalysis(a), kOMDone);
  }
  ASSERT_NE(RecordOf(a), nullptr);
  // Oblique scores are still asked for, so the new solution and its scores are both computed.
  EXPECT_EQ(Flags(a), (std::vector<UInt8>{1, 1}));
}

/* ---- The stored record ---- */

class FactorStoredTest : public FactorClassTest {
 protected:
  // Writes the result, not the analysis that owns it, and returns what the stream then holds. The
  // stream is emptied first, so the bytes belong to this result alone.
  std::string Written(ObjectID a, UInt8 mode = 1) {
    ResetStream("");
    FlattenMessage w{};
    w.header.target = ResultAt(a, 0).result;
    w.header.code = kOMFlatten;
    w.stream = stream_;
    w.mode = mode;
    EXPECT_EQ(OMSendMessage(&w.header), kOMDone);
    return StreamBytes();
  }
  /* Reads the bytes into a new result; its id, or 0 with the status. */
  ObjectID Read(ObjectID a, const std::string& bytes, OMStatus* status) {
    // The stream is filled with the bytes and a fresh id reserved for the object. The class is
    // taken from the analysis's own result, so what is read is of the same kind as what was
    // written.
    ResetStream(bytes);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    const ObjectID into = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage r{};
    r.stream = stream_;
    r.mode = 1;
    *status = OMUnFlatten(OMGetObjectClass(ResultAt(a, 0).result), into, &r);
    // Callers can tell a failed read by the id 0 and must not dispose of anything then.
    return *status == kOMDone ? into : 0;
  }
  /* Where the record's 98-byte header starts: after the flag byte 1, the
     version 0x00010001 and the double format 2. */
  static size_t Head(const std::string& bytes) {
    // The last occurrence is taken, since the same nine bytes might turn up earlier in the stream.
    // The position returned is one further, past the flag byte, so offset 0 in the tests below is
    // the first byte of the version.
    static const char kHead[] = {1, 1, 0, 1, 0, 2, 0, 0, 0};
    const size_t at = bytes.rfind(std::string(kHead, sizeof kHead));
    EXPECT_NE(at, std::string::npos);
    return at + 1;
  }
  static std::string MatrixBytes(MatrixHandle m) {
    // Two absent matrices thus compare as equal, and an absent one differs from any that is
    // present.
    if (m == nullptr) return "";
    return std::string(*m, size_t(GetHandleSize(m)));
  }
};

// The nine matrices of the first stored group followed by the fourteen of the second. The test
// compares exactly those listed here, so a matrix added to the record needs an entry to be
// covered.
constexpr MatrixHandle FactorResultRecord::*kMatrices[] = {
    &FactorResultRecord::correlations,         &FactorResultRecord::partialCorrelations,
    &FactorResultRecord::communalities,        &FactorResultRecord::samplingAdequacy,
    &FactorResultRecord::initialCommunalities, &FactorResultRecord::eigenvalues,
    &FactorResultRecord::eigenvectors,         &FactorResultRecord::unrotatedLoadings,
    &FactorResultRecord::scoreCoefficients,    &FactorResultRecord::orthogonalLoadings,
    &FactorResultRecord::orthogonalScoreCoefficients, &FactorResultRecord::obliquePattern,
    &FactorResultRecord::referenceStructure,   &FactorResultRecord::canonicalLoadings,
    &FactorResultRecord::obliqueAxes,          &FactorResultRecord::rotationMatrix,
    &FactorResultRecord::factorCorrelations,   &FactorResultRecord::obliqueComplexity,
    &FactorResultRecord::orthogonalComplexity, &FactorResultRecord::orthogonalVarianceShare,
    &FactorResultRecord::obliqueDirectShare,   &FactorResultRecord::obliqueJointShare,
    &FactorResultRecord::obliqueTotalShare};

TEST_F(FactorStoredTest, ARecordReadsBackIdenticalAndADamagedOneIsRefused) {
  FactorSettings s = Defaults();
  s.scoreKind = factor::kOrthogonalScores;
  const ObjectID a = Computed(kCars, s);
  const FactorResultRecord* r = RecordOf(a);
  ASSERT_NE(r, nullptr);
  const std::string bytes = Written(a);
  const size_t h = Head(bytes);
  /* 2 factors x 32 rows of scores; every matrix present but the
     eigenvectors' slot of the first group is bit 6. */
  EXPECT_EQ(UInt8(bytes[h + 12]), 64);
  EXPECT_EQ(UInt8(bytes[h + 20]), 2);
  // The two masks have one bit per matrix, low byte first: 0x1FF is nine bits and 0x3FFF fourteen,
  // together the 23 entries of kMatrices.
  EXPECT_EQ(UInt8(bytes[h + 66]) | (UInt8(bytes[h + 67]) << 8), 0x1FF);
  EXPECT_EQ(UInt8(bytes[h + 70]) | (UInt8(bytes[h + 71]) << 8), 0x3FFF);

  OMStatus status = 0;
  ObjectID back = Read(a, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  ASSERT_NE(ResultData(back)->results, nullptr);
  EXPECT_EQ(ResultData(back)->status, 0);
  const FactorResultRecord& b = *reinterpret_cast<const FactorResultRecord*>(*ResultData(back)->results);
  EXPECT_EQ(b.inverseStatus, r->inverseStatus);
  EXPECT_EQ(b.rotationStatus, r->rotationStatus);
  EXPECT_EQ(b.variableCount, 6);
  EXPECT_EQ(b.factorsAsked, r->factorsAsked);
  EXPECT_EQ(b.factorsRetained, 2);
  EXPECT_EQ(b.rotationIterations, r->rotationIterations);
  EXPECT_EQ(b.extractionIterations, r->extractionIterations);
  EXPECT_EQ(b.rowsUsed, 32);
  EXPECT_EQ(b.rowsMissing, 0);
  for (double FactorResultRecord::*f :
       {&FactorResultRecord::determinant, &FactorResultRecord::overallAdequacy, &FactorResultRecord::totalVariance,
        &FactorResultRecord::sphericityChiSquare, &FactorResultRecord::sphericityDF,
        &FactorResultRecord::sphericityProbability, &FactorResultRecord::orthogonalMeanComplexity,
        &FactorResultRecord::obliqueMeanComplexity})
    EXPECT_EQ(b.*f, r->*f);
  ASSERT_NE(b.scores, nullptr);
  // Compared as bytes, size included, so a change in a single bit or in the length would show.
  EXPECT_EQ(std::string(*b.scores, size_t(GetHandleSize(b.scores))),
            std::string(*r->scores, size_t(GetHandleSize(r->scores))));
  for (size_t i = 0; i < std::size(kMatrices); ++i)
    EXPECT_EQ(MatrixBytes(b.*kMatrices[i]), MatrixBytes(r->*kMatrices[i])) << "matrix " << i;
  OMDisposeObject(&back);

  /* A factor count the matrices do not have, a score count that is no
     multiple of the factors, a matrix bit beyond the group and another
     version are each refused whole. */
  const struct {
    // Offsets count from the start of the header. A factor count of 1 divides the 64 scores
    // evenly, so only the two rows of the loadings contradict it. A score count of 63 cannot be
    // shared by two factors. The value 2 at offset 67 sets bit 9 of the first mask, one beyond its
    // nine matrices.
    size_t offset;
    char value;
  } damages[] = {{20, 3}, {20, 1}, {16, 5}, {12, 63}, {67, 2}, {0, 2}};
  for (const auto& d : damages) {
    // Each round starts from the undamaged bytes, so the damages do not add up.
    std::string damaged = bytes;
    damaged[h + d.offset] = d.value;
    ObjectID refused = Read(a, damaged, &status);
    EXPECT_EQ(status, kAnalysisBadVersion) << "offset " << d.offset;
    EXPECT_EQ(refused, 0u);
  }
}

TEST_F(FactorStoredTest, WithoutScoresTheCountIsZeroAndNoScoresFollow) {
  const ObjectID a = Computed(kCars, Defaults());
  const std::string bytes = Written(a);
  const size_t h = Head(bytes);
  // The score count is a 4-byte number at offset 12, and all of it must be zero.
  EXPECT_EQ(bytes.substr(h + 12, 4), std::string(4, '\0'));
  /* The eight doubles end 98 + 64 bytes in; the first matrix's block
     (its version tag) follows at once. */
  ResetStream("");
  // The matrix is written alone into the emptied stream to learn what its block looks like. The
  // bytes of the whole record were copied out before this.
  ASSERT_EQ(FlattenMatrix(stream_, RecordOf(a)->correlations, 0), kOMDone);
  const std::string first = StreamBytes();
  // The block must begin at 98 + 64 = 162. Scores written by mistake, or a gap, would move it.
  EXPECT_EQ(bytes.substr(h + 98 + 64, first.size()), first);
  OMStatus status = 0;
  ObjectID back = Read(a, bytes, &status);
  ASSERT_EQ(status, kOMDone);
  EXPECT_EQ(reinterpret_cast<const FactorResultRecord*>(*ResultData(back)->results)->scores, nullptr);
  OMDisposeObject(&back);
}

TEST_F(FactorStoredTest, EveryMethodAndRotationReadsBack) {
  // The methods fill different matrices of the record, and without rotation more of them are
  // absent, so the loop tries reading with various masks.
  for (SInt32 method : {factor::kPrincipalComponents, factor::kImage, factor::kHarris, factor::kPrincipalAxes})
    for (SInt32 rotation : {factor::kNoRotation, factor::kQuartimax}) {
      FactorSettings s = Defaults();
      s.extractionMethod = method;
      s.rotation = rotation;
      // Without a rotation there is no oblique solution to take scores from, so the unrotated ones
      // are asked for instead.
      s.scoreKind = rotation == factor::kNoRotation ? factor::kUnrotatedScores : factor::kObliqueScores;
      const ObjectID a = Computed(kCars, s);
      ASSERT_NE(RecordOf(a), nullptr) << method;
      OMStatus status = 0;
      ObjectID back = Read(a, Written(a), &status);
      EXPECT_EQ(status, kOMDone) << "method " << method << ", rotation " << rotation;
      // The id is 0 when reading failed, and then there is nothing to dispose of.
      if (back != 0) OMDisposeObject(&back);
    }
}

TEST_F(FactorStoredTest, TheValueOfTheResultIsTheNumberOfFactors) {
  const ObjectID a = Computed(kCars, Defaults());
  Finger f;
  ClearFinger(&f);
  ASSERT_EQ(GetResultValue(ResultAt(a, 0).result, 1, 1, &f), kOMDone);
  EXPECT_EQ(UInt32(f.type), kShortType);
  SInt16 k = 0;
  // The finger holds the value as raw bytes, so it is copied into a variable of the type just
  // checked.
  std::memcpy(&k, f.value, sizeof k);
  EXPECT_EQ(k, 2);
  // The result has this single value; asking for the next position must fail.
  EXPECT_NE(GetResultValue(ResultAt(a, 0).result, 1, 2, &f), kOMDone);
}

TEST(FactorPairs, PlotsNumberThePairsInOrder) {
  // With four factors the first is paired with 2, 3 and 4 in plots 1 to 3, so plot 4 starts the
  // second factor with (2, 3). Plot 7 is beyond the six pairs and gives 0, 0. One factor still has
  // a plot, numbered (1, 2).
  const struct {
    SInt32 k, q;
    SInt16 i, j;
  } cases[] = {{4, 1, 1, 2}, {4, 2, 1, 3}, {4, 3, 1, 4}, {4, 4, 2, 3}, {4, 5, 2, 4}, {4, 6, 3, 4},
               {4, 7, 0, 0}, {3, 3, 2, 3}, {1, 1, 1, 2}, {0, 2, 1, 3}};
  for (const auto& c : cases) {
    // Started at -1, which no case expects, so an output left unset fails the test.
    SInt16 i = -1, j = -1;
    factor::FactorPair(c.k, c.q, &i, &j);
    EXPECT_EQ(i, c.i) << c.k << " factors, plot " << c.q;
    EXPECT_EQ(j, c.j) << c.k << " factors, plot " << c.q;
  }
  EXPECT_EQ(factor::FactorPairCount(1), 1);
  // Four factors make 4 * 3 / 2 = 6 pairs.
  EXPECT_EQ(factor::FactorPairCount(4), 6);
}

TEST(FactorPairs, ObliqueAxesGiveTheLinesSlopes) {
  /* Axes rows (0.8, 0.6) and (0.6, 0.8): 0.6 / 0.8 and 0.8 / 0.6. A third
     factor's pair (1, 3) reads its own row and column. */
  MatrixHandle u = NewSizedMatrix(kMatExtended, kMatFull, 3, 3);
  // The matrix is not symmetric in its third row and column, so a slope taken from the wrong side
  // of the diagonal gives another number.
  const double rows[3][3] = {{0.8, 0.6, 0.1}, {0.6, 0.8, 0.2}, {0.5, 0.3, 0.9}};
  for (UInt32 i = 1; i <= 3; ++i)
    for (UInt32 j = 1; j <= 3; ++j) *reinterpret_cast<double*>(GetElement(u, i, j)) = rows[i - 1][j - 1];
  double first = 0, second = 0;
  // For the pair (i, j) the first slope is u(i, j) / u(i, i) and the second u(j, j) / u(j, i):
  // each axis's share on factor j over its share on factor i.
  factor::ObliqueLineSlopes(u, 1, 2, &first, &second);
  EXPECT_DOUBLE_EQ(first, 0.75);
  EXPECT_DOUBLE_EQ(second, 4.0 / 3.0);
  // Here row 1 gives 0.1 / 0.8 and row 3 gives 0.9 / 0.5; the second factor's row and column play
  // no part.
  factor::ObliqueLineSlopes(u, 1, 3, &first, &second);
  EXPECT_DOUBLE_EQ(first, 0.1 / 0.8);
  EXPECT_DOUBLE_EQ(second, 0.9 / 0.5);
  KillMatrix(&u);
}

}  // namespace
