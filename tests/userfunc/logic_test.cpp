// Comparisons, IS and ISNOT, the three-valued connectives, the conditional
// and IsMissing: row values, folding and the conditional's branch types.
#include <limits>
#include <string>

#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

constexpr SInt16 kLogicTrue = 1, kLogicFalse = 0, kLogicMissing = -32768;

class Logic : public ::testing::Test {
 protected:
  void SetUp() override { InstallUsLocale(); }
  void TearDown() override { IntlRestoreDefaultResources(); }
};

struct TruthCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  SInt16 expected;
};

void ExpectTruths(const std::vector<TruthCase>& cases) {
  for (const TruthCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kShortType);
    EXPECT_EQ(row.Truth(), c.expected);

    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), kCheckConstant);
    EXPECT_EQ(UInt32(check.result.type), kShortType);
    EXPECT_EQ(check.Truth(), c.expected);
  }
}

TEST_F(Logic, ComparisonsAreMissingWithAMissingSideAndIdentityComparesMissingValues) {
  ExpectTruths({
      {"3 = 3", UserEqualTo, {Num(3), Num(3)}, kLogicTrue},
      {"short 2 = 2.0", UserEqualTo, {Short(2), Num(2)}, kLogicTrue},
      {"3 = 4", UserEqualTo, {Num(3), Num(4)}, kLogicFalse},
      {"3 <> 4", UserNotEqual, {Num(3), Num(4)}, kLogicTrue},
      {"3 <> 3", UserNotEqual, {Num(3), Num(3)}, kLogicFalse},
      {"3 < 4", UserLessThan, {Num(3), Num(4)}, kLogicTrue},
      {"4 < 4", UserLessThan, {Num(4), Num(4)}, kLogicFalse},
      {"4 <= 4", UserLessEqual, {Num(4), Num(4)}, kLogicTrue},
      {"5 <= 4", UserLessEqual, {Num(5), Num(4)}, kLogicFalse},
      {"5 > 4", UserGreaterThan, {Num(5), Num(4)}, kLogicTrue},
      {"4 > 4", UserGreaterThan, {Num(4), Num(4)}, kLogicFalse},
      {"4 >= 4", UserGreaterEqual, {Num(4), Num(4)}, kLogicTrue},
      {"3 >= 4", UserGreaterEqual, {Num(3), Num(4)}, kLogicFalse},
      {"3 < missing", UserLessThan, {Num(3), MissingNum()}, kLogicMissing},
      {"missing = missing", UserEqualTo, {MissingNum(), MissingNum()}, kLogicMissing},
      {"missing short <> 1", UserNotEqual, {MissingOf(kShortType), Num(1)}, kLogicMissing},
      {"missing IS missing", UserIs, {MissingNum(), MissingNum()}, kLogicTrue},
      {"missing IS 3", UserIs, {MissingNum(), Num(3)}, kLogicFalse},
      {"3 IS 3", UserIs, {Num(3), Num(3)}, kLogicTrue},
      {"3 ISNOT missing", UserIsNot, {Num(3), MissingNum()}, kLogicTrue},
      {"missing ISNOT missing", UserIsNot, {MissingNum(), MissingNum()}, kLogicFalse},
      {"3 ISNOT 4", UserIsNot, {Num(3), Num(4)}, kLogicTrue},
  });
}

TEST_F(Logic, TextOnEitherSideComparesAsText) {
  PStr ten("10"), apple("apple"), pear("pear");
  ExpectTruths({
      {"text 10 < 9", UserLessThan, {TextOf(ten.ptr()), Num(9)}, kLogicTrue},
      {"9 > text 10", UserGreaterThan, {Num(9), TextOf(ten.ptr())}, kLogicTrue},
      {"number 10 < 9", UserLessThan, {Num(10), Num(9)}, kLogicFalse},
      {"text 10 = 10", UserEqualTo, {TextOf(ten.ptr()), Num(10)}, kLogicTrue},
      {"apple < pear", UserLessThan, {TextOf(apple.ptr()), TextOf(pear.ptr())}, kLogicTrue},
      {"apple = pear", UserEqualTo, {TextOf(apple.ptr()), TextOf(pear.ptr())}, kLogicFalse},
  });
}

TEST_F(Logic, ConnectivesFollowTheThreeValuedTables) {
  const Finger values[3] = {Num(5), Num(0), MissingNum()}; /* kLogicTrue, kLogicFalse, kLogicMissing */
  const char* names[3] = {"kLogicTrue", "kLogicFalse", "kLogicMissing"};
  const SInt16 andTable[3][3] = {{kLogicTrue, kLogicFalse, kLogicMissing}, {kLogicFalse, kLogicFalse, kLogicFalse}, {kLogicMissing, kLogicFalse, kLogicMissing}};
  const SInt16 orTable[3][3] = {{kLogicTrue, kLogicTrue, kLogicTrue}, {kLogicTrue, kLogicFalse, kLogicMissing}, {kLogicTrue, kLogicMissing, kLogicMissing}};
  const SInt16 xorTable[3][3] = {{kLogicFalse, kLogicTrue, kLogicMissing}, {kLogicTrue, kLogicFalse, kLogicMissing}, {kLogicMissing, kLogicMissing, kLogicMissing}};
  std::vector<TruthCase> cases;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      static std::vector<std::string> labels;
      labels.reserve(64);
      labels.push_back(std::string(names[a]) + " op " + names[b]);
      const char* label = labels.back().c_str();
      cases.push_back({label, UserAnd, {values[a], values[b]}, andTable[a][b]});
      cases.push_back({label, UserOr, {values[a], values[b]}, orTable[a][b]});
      cases.push_back({label, UserXOR, {values[a], values[b]}, xorTable[a][b]});
    }
  }
  cases.push_back({"NOT(0)", UserNot, {Num(0)}, kLogicTrue});
  cases.push_back({"NOT(5)", UserNot, {Num(5)}, kLogicFalse});
  cases.push_back({"NOT(short 0)", UserNot, {Short(0)}, kLogicTrue});
  cases.push_back({"NOT(missing)", UserNot, {MissingNum()}, kLogicMissing});
  cases.push_back({"IsMissing(1)", UserIsMissing, {Num(1)}, kLogicFalse});
  cases.push_back({"IsMissing(missing)", UserIsMissing, {MissingNum()}, kLogicTrue});
  cases.push_back({"IsMissing(missing short)", UserIsMissing, {MissingOf(kShortType)}, kLogicTrue});
  ExpectTruths(cases);
}

TEST_F(Logic, ColumnArgumentsAreEvaluatedRowByRowAndCountsAreChecked) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
  } const cases[] = {
      {"x < 3", UserLessThan, {Column(4), Num(3)}, kCheckRowByRow},
      {"x AND false", UserAnd, {Column(4), Num(0)}, kCheckRowByRow},
      {"x IS missing", UserIs, {Column(4), MissingNum()}, kCheckRowByRow},
      {"NOT(a + b)", UserNot, {SubExpression()}, kCheckRowByRow},
      {"IsMissing(x)", UserIsMissing, {Column(4)}, kCheckRowByRow},
      {"= with one", UserEqualTo, {Num(1)}, kCheckTooFewArguments},
      {"AND with three", UserAnd, {Num(1), Num(1), Num(1)}, kCheckTooManyArguments},
      {"NOT with two", UserNot, {Num(1), Num(1)}, kCheckTooManyArguments},
      {"IsMissing with none", UserIsMissing, {}, kCheckTooFewArguments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
    EXPECT_EQ(UInt32(check.result.type), kShortType);
  }
}

TEST_F(Logic, TheConditionalTypesItsBranchesAndNeverFolds) {
  struct Case {
    const char* name;
    std::vector<Finger> args;
    SInt32 status;
    UInt32 type; /* at status 0 */
  } const cases[] = {
      {"one argument", {Num(1)}, kCheckTooFewArguments, 0},
      {"four arguments", {Num(1), Num(1), Num(1), Num(1)}, kCheckTooManyArguments, 0},
      {"if then", {Num(1), Num(2)}, kCheckRowByRow, kNoneType},
      {"same types", {Num(1), Num(2), Num(3)}, kCheckRowByRow, kExtendedType},
      {"the larger code", {Column(3), Short(1), Make(kDateType, UInt32(5))}, kCheckRowByRow, kDateType},
      {"no types", {Num(1), Typed(kNoneType), Typed(kNoneType)}, kCheckRowByRow, kNoneType},
      {"then untyped", {Num(1), Typed(kNoneType), Num(3)}, kCheckBranchTypesDiffer, 0},
      {"else untyped", {Num(1), Num(2), Typed(kNoneType)}, kCheckBranchTypesDiffer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    check.result.type = 99; /* no preset: only the check sets it */
    EXPECT_EQ(check.Send(UserIfThenElse), c.status);
    if (c.status == kCheckRowByRow) {
      EXPECT_EQ(UInt32(check.result.type), c.type);
    }
  }

  const struct {
    Finger condition;
    SInt16 expected;
  } rows[] = {{Num(5), kLogicTrue}, {Num(1), kLogicTrue}, {Num(0), kLogicFalse}, {MissingNum(), kLogicMissing}, {MissingOf(kShortType), kLogicMissing}};
  /* The program calls the row with the condition alone; the count was
     judged at the check. */
  for (const auto& r : rows) {
    for (const std::vector<Finger>& args :
         {std::vector<Finger>{r.condition}, std::vector<Finger>{r.condition, Num(1), Num(2)}}) {
      HandlerCall row(kUserFunctionRow, args);
      EXPECT_EQ(row.Send(UserIfThenElse), 0);
      EXPECT_EQ(UInt32(row.result.type), kShortType);
      EXPECT_EQ(row.Truth(), r.expected);
    }
  }
  /* A row never reads past the arguments it was given: too few for the
     computation is a failed row, not a read out of bounds. */
  HandlerCall none(kUserFunctionRow, {});
  EXPECT_NE(none.Send(UserIfThenElse), 0);
  HandlerCall half(kUserFunctionRow, {Num(1)});
  EXPECT_NE(half.Send(UserAnd), 0);
}

/* Numbers of either 8-byte floating type are compared as they are, as the
   converted ones were: -0 equals 0, an infinity is missing, a number
   against a short compares by value. */
TEST(Comparisons, EightByteFloatingValuesCompareAsNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Finger a, b;
    SInt16 greater, equal;
  } cases[] = {
      {Make(kDoubleType, 2.5), Num(2.0), 1, 0},
      {Make(kDoubleType, -0.0), Num(0.0), 0, 1},
      {Make(kDoubleType, 1.0), Short(1), 0, 1},
      {Make(kDoubleType, 1e300), Make(kDoubleType, -1e300), 1, 0},
      {Make(kDoubleType, inf), Num(1.0), kMissingInt, kMissingInt},
      {MissingOf(kDoubleType), Num(1.0), kMissingInt, kMissingInt},
  };
  for (const auto& c : cases) {
    HandlerCall greater(kUserFunctionRow, {c.a, c.b});
    EXPECT_EQ(greater.Send(UserGreaterThan), 0);
    EXPECT_EQ(greater.Truth(), c.greater);
    HandlerCall equal(kUserFunctionRow, {c.a, c.b});
    EXPECT_EQ(equal.Send(UserEqualTo), 0);
    EXPECT_EQ(equal.Truth(), c.equal);
  }
  /* IS treats the missing ones alike. */
  HandlerCall same(kUserFunctionRow, {Make(kDoubleType, inf), MissingNum()});
  EXPECT_EQ(same.Send(UserIs), 0);
  EXPECT_EQ(same.Truth(), 1);
}

}  // namespace
