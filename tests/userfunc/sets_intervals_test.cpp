// Value lists, interval literals, one-sided comparisons and ElementOf: the
// stored forms the builders make (which criteria read back), the checks
// that refuse what cannot be built, and membership over lists and ranges.
#include <string>

#include "platform/intl/intl_resources.h"
#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

// Sends check, row and attribute messages straight to the handlers and inspects the bytes they
// leave. Built folds constant arguments through a check call and takes the result out of it;
// RangeIn and ListIn read that result as a stored header, and the membership tests pass such
// results back in as sets. The fixture puts the locale and the data type table in place before
// each test body runs. The constants here are the short answers of a membership test, with the
// lowest 16-bit value standing for missing.
constexpr SInt16 kSetTrue = 1, kSetFalse = 0, kSetMissing = -32768;

class Sets : public ::testing::Test {
 protected:
  // TearDown undoes these two steps in reverse order, the type table first and the locale
  // resources last.
  void SetUp() override {
    InstallUsLocale();
    InitDataTypeTable();
  }
  void TearDown() override {
    DisposeDataTypeTable();
    IntlRestoreDefaultResources();
  }
};

// A lone level sits in the second value byte. A stored range packs its levels one byte each
// instead, so the interval test finds them at bytes 10 and 11.
Finger Enum(UInt8 level) {
  Finger f = Typed(kEnumType);
  f.value[1] = level;
  return f;
}

Finger Long(SInt32 x) { return Make(kLongType, x); }

/* The value a builder folds `args` into; the caller disposes it. */
Finger Built(UserFunctionHandler handler, std::vector<Finger> args) {
  // The arguments must be constants: a column would make the check answer something other than
  // kCheckConstant, and the expectation below would fail.
  HandlerCall check(kUserFunctionCheck, std::move(args));
  EXPECT_EQ(check.Send(handler), kCheckConstant);
  Finger value = check.result;
  // Emptying the call's result leaves the returned copy as the one owner of any handle inside the
  // value.
  check.result = Typed(kNoneType); /* handed over */
  return value;
}

// These copy just the header out of the value bytes. A range's bounds lie behind its header, from
// byte 10 on, and are read separately.
RangeValue RangeIn(const Finger& f) { return Read<RangeValue>(f); }
ValueList ListIn(const Finger& f) { return Read<ValueList>(f); }

TEST_F(Sets, IntervalLiteralsStoreBothBoundsWithTheirInclusionFlags) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    UInt8 low, high;
  } const cases[] = {
      {"[1:3]", UserRangeBracketBracket, 1, 1},
      {"[1:3)", UserRangeBracketParen, 1, 0},
      {"(1:3]", UserRangeParenBracket, 0, 1},
      {"(1:3)", UserRangeParenParen, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finger r = Built(c.handler, {Num(1), Num(3)});
    // The field is packed and gtest takes its arguments by reference, so the cast hands it a
    // temporary instead.
    EXPECT_EQ(UInt32(r.type), kRangeType);
    const RangeValue range = RangeIn(r);
    EXPECT_EQ(range.lowIncluded, c.low);
    EXPECT_EQ(range.highIncluded, c.high);
    EXPECT_EQ(UInt32(range.kind), UInt32(kRangeBothBounds));
    EXPECT_EQ(UInt32(range.elementType), kExtendedType);
    // The lower bound starts at byte 10 and the upper one follows at once, so its place depends on
    // the element width: 10 + 8 = 18 for a double, 10 + 4 = 14 for a long, 10 + 1 = 11 for a
    // level.
    EXPECT_EQ(Read<double>(r, 10), 1);
    EXPECT_EQ(Read<double>(r, 18), 3);
  }
  /* The larger type code wins; the bounds sit in that type's width. */
  Finger mixed = Built(UserRangeBracketBracket, {Short(2), Long(70000)});
  EXPECT_EQ(UInt32(RangeIn(mixed).elementType), kLongType);
  EXPECT_EQ(Read<SInt32>(mixed, 10), 2);
  EXPECT_EQ(Read<SInt32>(mixed, 14), 70000);
  Finger levels = Built(UserRangeBracketParen, {Enum(2), Enum(200)});
  EXPECT_EQ(UInt32(RangeIn(levels).elementType), kEnumType);
  EXPECT_EQ(levels.value[10], 2);
  EXPECT_EQ(levels.value[11], 200);
  // Bounds in the wrong order are stored as given and not turned into a missing value. The
  // ElementOf cases show that such a range holds nothing, not even its own ends.
  Finger reversed = Built(UserRangeBracketBracket, {Num(3), Num(1)});
  EXPECT_FALSE(IsMissing(&reversed));
}

TEST_F(Sets, IntervalBoundsMustBeNumericConstants) {
  PStr text("a");
  struct Case {
    const char* name;
    std::vector<Finger> args;
    SInt32 status;
    // The position counts arguments from 1. A single float is refused as an interval bound here,
    // although the one-sided comparisons accept it.
    SInt16 position;
  } const cases[] = {
      {"[text:1]", {TextOf(text.ptr()), Num(1)}, kCheckWrongType, 1},
      {"[1:x]", {Num(1), Column(5)}, kCheckWrongType, 2},
      {"[x:5]", {Column(5), Num(5)}, kCheckWrongType, 1},
      {"[1:single]", {Num(1), Make(kSingleType, 2.0f)}, kCheckWrongType, 2},
      {"[1]", {Num(1)}, kCheckTooFewArguments, 0},
      {"[1:2:3]", {Num(1), Num(2), Num(3)}, kCheckTooManyArguments, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(UserRangeParenParen), c.status);
    // Position 0 marks the cases refused for their argument count, where no one argument is to
    // blame and the result is not read.
    if (c.position != 0) {
      EXPECT_EQ(Read<SInt16>(check.result), c.position);
    }
  }
}

TEST_F(Sets, OneSidedComparisonsStoreTheirBoundInItsOwnSlot) {
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    // The side without a bound still has its inclusion flag set to 1, so these flags alone do not
    // tell a one-sided range from a closed interval; the kind does.
    UInt8 low, high;
    UInt32 kind;
    // An upper bound keeps the place it has in a two-sided range, 18 for a double, even though the
    // lower slot before it goes unused.
    size_t slot;
  } const cases[] = {
      {">=5", UserUnaryGreaterEqual, 1, 1, kRangeLowerOnly, 10},
      {">5", UserUnaryGreaterThan, 0, 1, kRangeLowerOnly, 10},
      {"<=5", UserUnaryLessEqual, 1, 1, kRangeUpperOnly, 18},
      {"<5", UserUnaryLessThan, 1, 0, kRangeUpperOnly, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Finger r = Built(c.handler, {Num(5)});
    const RangeValue range = RangeIn(r);
    EXPECT_EQ(range.lowIncluded, c.low);
    EXPECT_EQ(range.highIncluded, c.high);
    EXPECT_EQ(UInt32(range.kind), c.kind);
    EXPECT_EQ(UInt32(range.elementType), kExtendedType);
    EXPECT_EQ(Read<double>(r, c.slot), 5);
  }
  Finger single = Built(UserUnaryLessThan, {Make(kSingleType, 2.5f)});
  EXPECT_EQ(UInt32(RangeIn(single).elementType), kSingleType);
  // The same layout with a 4-byte element puts the upper bound at 10 + 4 = 14.
  EXPECT_EQ(Read<float>(single, 14), 2.5f);

  // A column as the bound is put off to the row calls, unlike in an interval literal, where the
  // check refuses it as a wrong type.
  HandlerCall column(kUserFunctionCheck, {Column(5)});
  EXPECT_EQ(column.Send(UserUnaryGreaterEqual), kCheckRowByRow);
  PStr text("a");
  HandlerCall textConstant(kUserFunctionCheck, {TextOf(text.ptr())});
  EXPECT_EQ(textConstant.Send(UserUnaryGreaterEqual), kCheckWrongType);
  EXPECT_EQ(Read<SInt16>(textConstant.result), 1);
  // At row time there is no argument position to report: the text that the check refused as a
  // wrong type now gives a failure status, while a missing number succeeds with a missing answer.
  HandlerCall textRow(kUserFunctionRow, {TextOf(text.ptr())});
  EXPECT_EQ(textRow.Send(UserUnaryLessThan), kCheckFailed10);
  HandlerCall missingRow(kUserFunctionRow, {MissingNum()});
  EXPECT_EQ(missingRow.Send(UserUnaryGreaterEqual), 0);
  EXPECT_TRUE(IsMissing(&missingRow.result));
}

TEST_F(Sets, ValueListsTakeTheLargestTypeAndOwnTheirTexts) {
  Finger numbers = Built(UserCluster, {Short(1), Num(2.5), Short(3)});
  ValueList list = ListIn(numbers);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(UInt32(list.elementType), kExtendedType);
  // The next lines follow the handle, so a null one has to stop the test here.
  ASSERT_NE(Handle(list.elements), nullptr);
  const double* items = reinterpret_cast<const double*>(*list.elements);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[1], 2.5);
  EXPECT_EQ(items[2], 3);
  DisposeFinger(&numbers);

  // An empty list allocates no element block, so there is nothing to dispose.
  Finger empty = Built(UserCluster, {});
  EXPECT_EQ(ListIn(empty).count, 0);
  EXPECT_EQ(Handle(ListIn(empty).elements), nullptr);

  /* Texts made by conversion and texts borrowed from arguments both belong
     to the list and outlive the arguments. */
  Finger mixed;
  {
    // The string and the call live in this inner block, so both are gone before the list is read.
    // A list that merely pointed at the argument's text would then show freed memory.
    PStr apple("apple");
    Finger named = Num(12);
    // The test sets an owner on this argument alone, and the finished list is expected to carry
    // the same one.
    named.owner = 77;
    HandlerCall row(kUserFunctionRow, {TextOf(apple.ptr()), named});
    EXPECT_EQ(row.Send(UserCluster), 0);
    mixed = row.result;
    row.result = Typed(kNoneType);
  }
  list = ListIn(mixed);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(UInt32(list.elementType), kTextType);
  EXPECT_EQ(UInt32(mixed.owner), 77u);
  // A text list holds pointers to Pascal strings, not the characters themselves. The number 12 has
  // become the text "12" because text is the list's element type.
  const Ptr* texts = reinterpret_cast<const Ptr*>(*list.elements);
  EXPECT_EQ(Text(reinterpret_cast<StringPtr>(texts[0])), "apple");
  EXPECT_EQ(Text(reinterpret_cast<StringPtr>(texts[1])), "12");
  DisposeFinger(&mixed);

  // A list cannot be an element of another list, though ranges can, as the ElementOf cases show.
  // The refusal reports position 0 and so names no argument.
  Finger inner = ListOf({1, 2});
  HandlerCall nested(kUserFunctionCheck, {Num(1), inner});
  EXPECT_EQ(nested.Send(UserCluster), kCheckWrongType);
  EXPECT_EQ(Read<SInt16>(nested.result), 0);
  HandlerCall column(kUserFunctionCheck, {Num(1), Column(3)});
  EXPECT_EQ(column.Send(UserCluster), kCheckRowByRow);
}

TEST_F(Sets, ElementOfTestsListsRangesAndSingleValues) {
  PStr two("2"), twoPointZero("2.0"), pear("pear");
  struct Case {
    const char* name;
    Finger x;
    Finger set;
    SInt16 expected;
  };
  auto range = [](UserFunctionHandler h, double a, double b) { return Built(h, {Num(a), Num(b)}); };
  auto side = [](UserFunctionHandler h, double a) { return Built(h, {Num(a)}); };
  // Reversed bounds match nothing: 3 passes 3 >= 3 but fails 3 <= 1. Levels compare as unsigned
  // bytes; read as signed, 200 would be -56, outside [1:255] and below 100. A text against numbers
  // is compared as text, so "2" is found among 1, 2, 3 and "2.0" is not. A missing value, set or
  // bound makes the answer missing, while an empty list answers false.
  std::vector<Case> cases = {
      {"3 in [1:3]", Num(3), range(UserRangeBracketBracket, 1, 3), kSetTrue},
      {"3 in (1:3]", Num(3), range(UserRangeParenBracket, 1, 3), kSetTrue},
      {"3 in [1:3)", Num(3), range(UserRangeBracketParen, 1, 3), kSetFalse},
      {"1 in (1:3]", Num(1), range(UserRangeParenBracket, 1, 3), kSetFalse},
      {"2 in (1:3)", Num(2), range(UserRangeParenParen, 1, 3), kSetTrue},
      {"0.5 in [1:3]", Num(0.5), range(UserRangeBracketBracket, 1, 3), kSetFalse},
      {"2 in [3:1]", Num(2), range(UserRangeBracketBracket, 3, 1), kSetFalse},
      {"3 in [3:1]", Num(3), range(UserRangeBracketBracket, 3, 1), kSetFalse},
      {"5 in >=5", Num(5), side(UserUnaryGreaterEqual, 5), kSetTrue},
      {"5 in >5", Num(5), side(UserUnaryGreaterThan, 5), kSetFalse},
      {"1e300 in >5", Num(1e300), side(UserUnaryGreaterThan, 5), kSetTrue},
      {"-1000000 in <0", Num(-1000000), side(UserUnaryLessThan, 0), kSetTrue},
      {"2 in <=2", Num(2), side(UserUnaryLessEqual, 2), kSetTrue},
      {"2 in <2", Num(2), side(UserUnaryLessThan, 2), kSetFalse},
      {"short 2 in [1:3)", Short(2), range(UserRangeBracketParen, 1, 3), kSetTrue},
      {"level 200 in [1:255]", Enum(200), Built(UserRangeBracketBracket, {Enum(1), Enum(255)}), kSetTrue},
      {"level 200 in <100", Enum(200), Built(UserUnaryLessThan, {Enum(100)}), kSetFalse},
      {"2 in {1, 2, 3}", Num(2), Built(UserCluster, {Num(1), Num(2), Num(3)}), kSetTrue},
      {"4 in {1, 2, 3}", Num(4), Built(UserCluster, {Num(1), Num(2), Num(3)}), kSetFalse},
      {"missing in {1, 2}", MissingNum(), Built(UserCluster, {Num(1), Num(2)}), kSetMissing},
      {"2 in missing", Num(2), MissingOf(kClusterType), kSetMissing},
      {"text 2 in {1, 2, 3}", TextOf(two.ptr()), Built(UserCluster, {Num(1), Num(2), Num(3)}), kSetTrue},
      {"text 2.0 in {1, 2, 3}", TextOf(twoPointZero.ptr()), Built(UserCluster, {Num(1), Num(2), Num(3)}), kSetFalse},
      {"2 in {text pear, 2}", Num(2), Built(UserCluster, {TextOf(pear.ptr()), Num(2)}), kSetTrue},
      {"2 in {[0:1], [2:3]}", Num(2),
       Built(UserCluster, {range(UserRangeBracketBracket, 0, 1), range(UserRangeBracketBracket, 2, 3)}), kSetTrue},
      {"1.5 in {[0:1], [2:3]}", Num(1.5),
       Built(UserCluster, {range(UserRangeBracketBracket, 0, 1), range(UserRangeBracketBracket, 2, 3)}), kSetFalse},
      {"1 in {}", Num(1), Built(UserCluster, {}), kSetFalse},
      {"2 in 2", Num(2), Num(2), kSetTrue},
      {"2 in 3", Num(2), Num(3), kSetFalse},
      {"text 2 in 2", TextOf(two.ptr()), Num(2), kSetTrue},
      {"x in >=missing", Num(2), Built(UserUnaryGreaterEqual, {MissingNum()}), kSetMissing},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    /* Each call owns its own copy of the set. */
    Finger copy;
    CopyFinger(&c.set, &copy);
    // The same pair goes through both paths: the check folds the constants, the row call computes
    // the answer with status 0, and the two must agree.
    HandlerCall check(kUserFunctionCheck, {c.x, c.set});
    EXPECT_EQ(check.Send(UserElementOf), kCheckConstant);
    EXPECT_EQ(UInt32(check.result.type), kShortType);
    EXPECT_EQ(check.Truth(), c.expected);
    HandlerCall row(kUserFunctionRow, {c.x, copy});
    EXPECT_EQ(row.Send(UserElementOf), 0);
    EXPECT_EQ(row.Truth(), c.expected);
  }
}

TEST_F(Sets, AListOfAnUnreadableElementTypeEndsTheTest) {
  Finger set = Typed(kClusterType);
  // The header claims one element but has a null handle, so the handler has to turn the type down
  // before it follows the handle.
  const ValueList list = {1, kCompileMeType, nullptr};
  std::memcpy(set.value, &list, sizeof list);
  HandlerCall row(kUserFunctionRow, {Num(1), set});
  EXPECT_EQ(row.Send(UserElementOf), kCheckFailed10);
  // The set is constant but the tested value is a column, so nothing can be folded and the work is
  // left to the row calls.
  HandlerCall column(kUserFunctionCheck, {Column(2), Built(UserCluster, {Num(1)})});
  EXPECT_EQ(column.Send(UserElementOf), kCheckRowByRow);
  HandlerCall attributes(kUserFunctionAttributes, {});
  attributes.Send(UserElementOf);
  EXPECT_EQ(attributes.message.groups, UInt32(kGroupMembership));
  EXPECT_EQ(attributes.message.precedence, 5);
}

}  // namespace
