// The row functions and the series: their answers to 394 and 395, the
// compile-time checks, and their values over the rows of the column they
// fill, including a formula column that grows and is filled in part.
#include <cmath>

#include "platform/resources/resource_manager.h"
#include "rows_library_fixture.h"
#include "support/test_paths.h"

namespace {

using namespace nbtest;
using namespace rowstest;

TEST(RowFunctionsAttributes, AnswerTheirHelpNumbersFlagsPrecedenceAndGroups) {
  const Described cases[] = {
      {"RowNumber", UserRowNumber, 176, 0x102, 60, 0x1400},
      {"NumberOfRows", UserNumRows, 267, 0x82, 60, 0x24000},
      {"IsRowIncluded", UserIsRowIncluded, 211, 0x1, 60, 0x80000},
      {"IsRowExcluded", UserIsRowExcluded, 212, 0x1, 60, 0x80000},
      {"VariableElement", UserVarElmnt, 294, 0x82, kDefaultPrecedence, 0x8000},
      {"LinearSeries", UserLinearSeries, 175, 0x80, kDefaultPrecedence, 0x400},
      {"QuadraticSeries", UserQuadraticSeries, 220, 0x80, kDefaultPrecedence, 0x400},
      {"CubicSeries", UserCubicSeries, 221, 0x80, kDefaultPrecedence, 0x400},
      {"QuarticSeries", UserQuarticSeries, 222, 0x80, kDefaultPrecedence, 0x400},
      {"ExponentialSeries", UserExpSeries, 224, 0x80, kDefaultPrecedence, 0x400},
      {"GeometricSeries", UserGeometricSeries, 227, 0x80, kDefaultPrecedence, 0x400},
      {"FibonacciSeries", UserFibonacciSeries, 226, 0, kDefaultPrecedence, 0x400},
      {"BinomialCoeffs", UserBinomialCoeffs, 217, 0x2, kDefaultPrecedence, 0x400},
  };
  for (const Described& d : cases) ExpectDescribed(d);
}

/* Every help number of the row, series, lagged and running functions names
   a text in the companion file. */
TEST(RowFunctionsAttributes, HelpTextsAreInTheCompanionFile) {
  const SInt16 file = PlatformOpenResFilePath((BinDir() + "/Plug-ins/UserFunc.rsr").c_str(), 1);
  ASSERT_GT(file, 0);
  const ResType kHelpType = 0xB7464850;
  for (SInt16 help : {176, 267, 211, 212, 294, 175, 220, 221, 222, 224, 227, 226, 217, 146, 145, 243, 245, 244, 263,
                      252}) {
    Handle text = Get1Resource(kHelpType, help);
    ASSERT_NE(text, nullptr) << help;
    EXPECT_EQ(Size(UInt8((*text)[0])) + 1, GetHandleSize(text)) << help;
    EXPECT_GT(GetHandleSize(text), 20) << help;
  }
  CloseResFile(file);
}

TEST(RowFunctionsCheck, CountsAndRefusedArgumentsNeverFold) {
  const Finger col = Column(77), sub = SubExpression();
  const CheckCase cases[] = {
      {"RowNumber()", UserRowNumber, {}, kCheckRowByRow, 0},
      {"RowNumber(1)", UserRowNumber, {Num(1)}, kCheckTooManyArguments, 0},
      {"FibonacciSeries(1)", UserFibonacciSeries, {Num(1)}, kCheckTooManyArguments, 0},
      {"LinearSeries(1, 1)", UserLinearSeries, {Num(1), Num(1)}, kCheckRowByRow, 0},
      {"LinearSeries(1)", UserLinearSeries, {Num(1)}, kCheckTooFewArguments, 0},
      {"LinearSeries(1, 1, 1)", UserLinearSeries, {Num(1), Num(1), Num(1)}, kCheckTooManyArguments, 0},
      {"LinearSeries(col, sub)", UserLinearSeries, {col, sub}, kCheckWrongType, 1},
      {"LinearSeries(1, sub)", UserLinearSeries, {Num(1), sub}, kCheckWrongType, 2},
      {"GeometricSeries(sub, col)", UserGeometricSeries, {sub, col}, kCheckWrongType, 1},
      {"QuadraticSeries(col, 1, col)", UserQuadraticSeries, {col, Num(1), col}, kCheckWrongType, 3},
      {"CubicSeries(col, 1, 1, 1)", UserCubicSeries, {col, Num(1), Num(1), Num(1)}, kCheckWrongType, 1},
      {"QuarticSeries(4 args)", UserQuarticSeries, {Num(1), Num(1), Num(1), Num(1)}, kCheckTooFewArguments, 0},
      {"ExponentialSeries(sub)", UserExpSeries, {sub}, kCheckWrongType, 1},
      {"VariableElement(3, 1)", UserVarElmnt, {Num(3), Num(1)}, kCheckWrongType, 1},
      {"VariableElement(sub, 1)", UserVarElmnt, {sub, Num(1)}, kCheckWrongType, 1},
  };
  for (const CheckCase& c : cases) ExpectCheck(c);
}

/* A row whose begin failed (or never came) has no private block: missing. */
TEST(RowFunctionsRow, WithoutABlockFromBeginTheRowIsMissing) {
  const std::pair<UserFunctionHandler, std::vector<Finger>> calls[] = {
      {UserLinearSeries, {Num(1), Num(1)}}, {UserGeometricSeries, {Num(1), Num(2)}},
      {UserExpSeries, {Num(1)}},            {UserBinomialCoeffs, {}},
  };
  for (const auto& [handler, args] : calls) {
    HandlerCall call(kUserFunctionRow, args);
    call.message.position = FormulaPosition{1, 2, {0, 0, 0}};
    EXPECT_EQ(call.Send(handler), 0);
    EXPECT_TRUE(IsMissingExtended(call.Number()));
  }
  HandlerCall rows(kUserFunctionRow, {});
  EXPECT_EQ(rows.Send(UserNumRows), 0);
  EXPECT_EQ(Read<SInt32>(rows.result), kMissingLong);
}

TEST_F(RowsLibraryTest, RowFunctionsFollowThePositionAndTheTargetColumn) {
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  const Case cases[] = {
      {"RowNumber", {1, 2, 3, 4, 5}},
      {"NumberOfRows", {5, 5, 5, 5, 5}},
      {"IsRowIncluded", {1, 1, 1, 1, 1}},
      {"IsRowExcluded", {0, 0, 0, 0, 0}},
      {"RowNumber * 2 - NumberOfRows", {-3, -1, 1, 3, 5}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Rows(c.text, 5), c.rows)) << c.text;
}

TEST_F(RowsLibraryTest, InclusionFollowsTheTargetsInclusionColumn) {
  const ObjectID inclusion = NamedColumn("inc", {1, 0, 1, M, 0});
  const ObjectID target = Column(kDoubleType, std::vector<double>(5, M));
  ColumnWordMessage set{};
  set.header.target = target;
  set.header.code = kColSetInclusion;
  set.word = inclusion;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_TRUE(EvaluateInto("IsRowIncluded", target));
  EXPECT_TRUE(Near(Values(target), {1, 0, 1, 0, 0}));
  ASSERT_TRUE(EvaluateInto("IsRowExcluded", target));
  EXPECT_TRUE(Near(Values(target), {0, 1, 0, 0, 1}));
}

TEST_F(RowsLibraryTest, SeriesOverTheRows) {
  const double e = std::exp(1.0);
  struct Case {
    const char* text;
    std::vector<double> rows;
  };
  const Case cases[] = {
      {"LinearSeries(1, 1)", {1, 2, 3, 4, 5, 6}},
      {"LinearSeries(10, -2.5)", {10, 7.5, 5, 2.5, 0, -2.5}},
      {"2 * LinearSeries(1 + 1, 0.5)", {4, 5, 6, 7, 8, 9}},
      {"QuadraticSeries(1, 0, 1)", {1, 2, 5, 10, 17, 26}},
      {"CubicSeries(1, -1, 0, 2)", {1, 2, 15, 52, 125, 246}},
      {"QuarticSeries(0, 0, 0, 0, 1)", {0, 1, 16, 81, 256, 625}},
      {"GeometricSeries(1, 2)", {1, 2, 4, 8, 16, 32}},
      {"GeometricSeries(3, -0.5)", {3, -1.5, 0.75, -0.375, 0.1875, -0.09375}},
      {"ExponentialSeries(1)", {1, e, e * e, std::exp(3.0), std::exp(4.0), std::exp(5.0)}},
      {"ExponentialSeries(2)", {2, 2 * e, 2 * std::exp(2.0), 2 * std::exp(3.0), 2 * std::exp(4.0),
                                2 * std::exp(5.0)}},
      {"FibonacciSeries", {1, 1, 2, 3, 5, 8}},
      {"BinomialCoeffs", {1, 5, 10, 10, 5, 1}},
      {"LinearSeries(1, 1/0)", {M, M, M, M, M, M}},
      {"QuadraticSeries(1, 0/0, 1)", {M, M, M, M, M, M}},
  };
  for (const Case& c : cases) EXPECT_TRUE(Near(Rows(c.text, 6), c.rows)) << c.text << ": "
                                                                         << ::testing::PrintToString(Rows(c.text, 6));
  EXPECT_TRUE(Near(Rows("FibonacciSeries", 7), {1, 1, 2, 3, 5, 8, 13}));
  EXPECT_TRUE(Near(Rows("BinomialCoeffs", 5), {1, 4, 6, 4, 1}));
}

/* Exact integers past what summed logarithms give: C(24, k) and C(60, 30). */
TEST_F(RowsLibraryTest, BinomialCoefficientsAreExact) {
  const std::vector<double> rows = Rows("BinomialCoeffs", 25);
  const double expected[25] = {1,       24,      276,     2024,    10626,   42504,  134596, 346104, 735471,
                               1307504, 1961256, 2496144, 2704156, 2496144, 1961256, 1307504, 735471, 346104,
                               134596,  42504,   10626,   2024,    276,     24,      1};
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(rows[i], expected[i]) << i + 1;
  EXPECT_EQ(Rows("BinomialCoeffs", 61)[30], 118264581564861424.0);
}

/* Reference values: the integers summed exactly and rounded once. */
TEST_F(RowsLibraryTest, FibonacciNumbersFarDownTheColumn) {
  const std::vector<double> rows = Rows("FibonacciSeries", 1477);
  EXPECT_EQ(rows[77], 8944394323791464.0);
  EXPECT_EQ(rows[92], 1.2200160415121877e+19);
  EXPECT_DOUBLE_EQ(rows[93], 1.974027421986822e+19);
  EXPECT_DOUBLE_EQ(rows[99], 3.542248481792619e+20);
  EXPECT_DOUBLE_EQ(rows[999], 4.3466557686937455e+208);
  EXPECT_DOUBLE_EQ(rows[1475], 1.3069892237633993e+308);
  EXPECT_TRUE(std::isnan(rows[1476])) << "past the doubles";
}

/* New rows of a formula column are filled alone: their values must be the
   values of those rows, not of the first rows of a fresh run. */
TEST_F(RowsLibraryTest, AGrowingSeriesColumnGetsTheRightValuesInItsNewRows) {
  const char* const series[] = {"FibonacciSeries", "LinearSeries(0, 3)", "GeometricSeries(1, 3)", "RowNumber"};
  const std::vector<double> whole[] = {{1, 1, 2, 3, 5, 8, 13, 21},
                                       {0, 3, 6, 9, 12, 15, 18, 21},
                                       {1, 3, 9, 27, 81, 243, 729, 2187},
                                       {1, 2, 3, 4, 5, 6, 7, 8}};
  for (size_t i = 0; i < 4; ++i) {
    const ObjectID target = Column(kDoubleType, std::vector<double>(5, M));
    ASSERT_TRUE(EvaluateInto(series[i], target)) << series[i];
    ASSERT_EQ(SetVariableRowCount(target, 8), kOMDone);
    ASSERT_TRUE(EvaluateInto(series[i], target, 6, 8)) << series[i];
    EXPECT_TRUE(Near(Values(target), whole[i])) << series[i] << ": " << ::testing::PrintToString(Values(target));
  }
}

TEST_F(RowsLibraryTest, VariableElementGivesAnotherRowAsText) {
  NamedColumn("x", {1.5, 2, M, 4});
  NamedColumn("k", {4, 1, 9, M});
  struct Case {
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"VariableElement(x, 2)", {"2.00", "2.00", "2.00", "2.00"}},
      {"VariableElement(x, RowNumber - 1)", {"<missing>", "1.50", "2.00", "<missing>"}},
      {"VariableElement(x, 5)", {"<missing>", "<missing>", "<missing>", "<missing>"}},
      {"VariableElement(x, 0)", {"<missing>", "<missing>", "<missing>", "<missing>"}},
      {"VariableElement(x, k)", {"4.00", "1.50", "<missing>", "<missing>"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(c.text, 4), c.rows) << c.text;
  }
}

TEST_F(RowsLibraryTest, ColumnsAndRowDependentCoefficientsAreRefused) {
  NamedColumn("x", {1, 2, 3});
  struct Case {
    const char* text;
    const char* selected;
  };
  const Case cases[] = {
      {"LinearSeries(x, 1)", "x"},
      {"LinearSeries(RowNumber, x)", "RowNumber"},
      {"QuadraticSeries(x, 1, RowNumber)", "RowNumber"},
      {"ExponentialSeries(x)", "x"},
      {"VariableElement(3, 1)", "3"},
  };
  for (const Case& c : cases) {
    const auto [error, selected] = ErrorOf(c.text);
    EXPECT_EQ(error, kFormulaWrongType) << c.text;
    EXPECT_EQ(selected, c.selected) << c.text;
  }
  EXPECT_EQ(ErrorOf("LinearSeries(1)").first, kFormulaNoOperand);
}

}  // namespace
