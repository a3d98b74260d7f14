// Text functions: ChooseArg, Concat (both appending rules), Find, Len and
// Substring in bytes and, with a parse table as the call's state, in
// characters of a two-byte script; folding and the argument checks.
#include <memory>
#include <string>

#include "support/pascal_text.h"
#include "support/us_locale.h"
#include "userfunc_calls.h"

namespace {

using namespace nbtest;

// Sends messages straight to the text handlers, without compiling a formula. Strings builds the
// argument Fingers and keeps their bytes alive; the case tables go through ExpectTexts or
// ExpectNumbers, which put a chosen state into a row message before sending it. Concat takes that
// state as a number that selects its appending rule, while Find, Len and Substring take it as the
// address of a parse table, with 0 for none. The last test covers the check, begin, end,
// attributes and help messages.
const std::string kMissingText = "<missing>";

class Texts : public ::testing::Test {
 protected:
  void SetUp() override { InstallUsLocale(); }
  void TearDown() override { IntlRestoreDefaultResources(); }
};

// The first byte holds the length, so nothing here depends on a terminating zero. A null pointer
// becomes the marker text, which keeps a missing result apart from an empty one.
std::string TextIn(const Finger& f) {
  const unsigned char* s = Read<const unsigned char*>(f);
  if (s == nullptr) return kMissingText;
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

/* Owns the strings the argument Fingers point at. */
struct Strings {
  // The Fingers point into these objects, so each sits in its own heap block: when the vector
  // grows, only the unique_ptrs move. The Strings object must outlive the calls that use its
  // Fingers.
  std::vector<std::unique_ptr<PStr>> held;
  Finger operator()(const std::string& text) {
    held.push_back(std::make_unique<PStr>(text));
    return TextOf(held.back()->ptr());
  }
};

struct TextCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  std::string expected;
};

void ExpectTexts(const std::vector<TextCase>& cases, uintptr_t state = 0) {
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    // No begin message precedes the row here, so the state it would have left must be set by hand
    // before Send.
    row.message.state = state;
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kTextType);
    EXPECT_EQ(TextIn(row.result), c.expected);
    // A missing result still has the text type but must not claim ownership; an actual text must.
    EXPECT_EQ(row.result.owns, c.expected == kMissingText ? 0 : 1);
  }
}

struct NumberCase {
  const char* name;
  UserFunctionHandler handler;
  std::vector<Finger> args;
  SInt16 expected;
};

// Results stay numeric even for missing input: a missing text, pattern or start is expected to
// give 0, not a missing value.
void ExpectNumbers(const std::vector<NumberCase>& cases, uintptr_t state = 0) {
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall row(kUserFunctionRow, c.args);
    row.message.state = state;
    EXPECT_EQ(row.Send(c.handler), 0);
    EXPECT_EQ(UInt32(row.result.type), kShortType);
    EXPECT_EQ(row.Truth(), c.expected);
  }
}

TEST_F(Texts, ChooseArgAndConcat) {
  Strings s;
  // Together these are 300 bytes, 45 more than a length byte can count. State 0 keeps the new text
  // whole and shortens the old one to 255 - 100 = 155 bytes; state 2 keeps all 200 and cuts the
  // new one to 55. A first text of 255 bytes is a separate case: the z is dropped, not swapped in
  // for the last byte.
  const std::string a200(200, 'a'), b100(100, 'b');
  ExpectTexts({
      {"choice 2", UserChoosArg, {Num(2), s("a"), s("b"), s("c")}, "b"},
      {"choice 2.4 rounds", UserChoosArg, {Num(2.4), s("a"), s("b"), s("c")}, "b"},
      {"choice 0", UserChoosArg, {Num(0), s("a"), s("b"), s("c")}, kMissingText},
      {"choice 4", UserChoosArg, {Num(4), s("a"), s("b"), s("c")}, kMissingText},
      {"missing choice", UserChoosArg, {MissingNum(), s("a")}, kMissingText},
      {"a number choice is formatted", UserChoosArg, {Num(1), Num(12)}, "12"},
      {"missing values are skipped", UserConcat, {s("ab"), MissingNum(), s("cd")}, "abcd"},
      {"numbers are formatted", UserConcat, {s("x"), Num(3)}, "x3"},
      {"empty texts", UserConcat, {s(""), s("")}, kMissingText},
      {"one-byte rule keeps the new text whole", UserConcat, {s(a200), s(b100)}, std::string(155, 'a') + b100},
      {"full after the first", UserConcat, {s(std::string(255, 'a')), s("z")}, std::string(255, 'a')},
  });
  /* With more than one script the text is cut at the end instead. */
  ExpectTexts({{"two-byte rule cuts the new text", UserConcat, {s(a200), s(b100)}, a200 + std::string(55, 'b')}}, 2);
}

TEST_F(Texts, FindLenAndSubstringCountBytes) {
  Strings s;
  // Positions count from 1 at the start of the text, not from the search start: looking for "an"
  // from 3 gives 4. A start outside 1 to the text's length gives 0. Mode 2 falls back to bytes
  // here because the state holds no table.
  ExpectNumbers({
      {"an in banana from 1", UserFindstr, {s("banana"), s("an"), Num(1), Num(0)}, 2},
      {"from 3", UserFindstr, {s("banana"), s("an"), Num(3), Num(0)}, 4},
      {"from 5", UserFindstr, {s("banana"), s("an"), Num(5), Num(0)}, 0},
      {"from 0", UserFindstr, {s("banana"), s("an"), Num(0), Num(0)}, 0},
      {"from 7", UserFindstr, {s("banana"), s("an"), Num(7), Num(0)}, 0},
      {"missing start", UserFindstr, {s("banana"), s("an"), MissingNum(), Num(0)}, 0},
      {"the whole text", UserFindstr, {s("banana"), s("banana"), Num(1), Num(0)}, 1},
      {"longer than the text", UserFindstr, {s("ban"), s("bana"), Num(1), Num(0)}, 0},
      {"case counts when exact", UserFindstr, {s("banana"), s("AN"), Num(1), Num(0)}, 0},
      {"missing pattern", UserFindstr, {s("banana"), MissingNum(), Num(1), Num(0)}, 0},
      {"missing text", UserFindstr, {MissingNum(), s("a"), Num(1), Num(0)}, 0},
      {"mode 2 with one script", UserFindstr, {s("banana"), s("an"), Num(3), Num(0), Num(2)}, 4},
      {"Len abc", UserLen, {s("abc")}, 3},
      {"Len of a number", UserLen, {Num(1234)}, 4},
      {"Len of a missing text", UserLen, {MissingNum()}, 0},
      {"Len of 255 bytes", UserLen, {s(std::string(255, 'x'))}, 255},
      {"Len mode 2 with one script", UserLen, {s("abc"), Num(2)}, 3},
  });
  // The start must lie within the text, but the length is clipped to what remains: 3 and 10 on six
  // bytes give "cdef". The huge length matters because 2 + 32767 = 32769 does not fit a signed
  // 16-bit sum, and the result must still be "bcdef".
  ExpectTexts({
      {"cd", UserSubstr, {s("abcdef"), Num(3), Num(2)}, "cd"},
      {"to the end", UserSubstr, {s("abcdef"), Num(3), Num(10)}, "cdef"},
      {"the last", UserSubstr, {s("abcdef"), Num(6), Num(1)}, "f"},
      {"from 7", UserSubstr, {s("abcdef"), Num(7), Num(1)}, kMissingText},
      {"from 0", UserSubstr, {s("abcdef"), Num(0), Num(2)}, kMissingText},
      {"from -1", UserSubstr, {s("abcdef"), Num(-1), Num(2)}, kMissingText},
      {"missing length", UserSubstr, {s("abcdef"), Num(2), MissingNum()}, kMissingText},
      {"negative length", UserSubstr, {s("abcdef"), Num(2), Num(-3)}, kMissingText},
      {"huge length", UserSubstr, {s("abcdef"), Num(2), Num(32767)}, "bcdef"},
      {"missing text", UserSubstr, {MissingNum(), Num(1), Num(1)}, kMissingText},
  });
}

TEST_F(Texts, CharacterCountingUsesTheParseTableOfTheCall) {
  /* 0x81 starts a two-byte character: "\x81\x40" "a" "\x81\x41" "b" is four
     characters in six bytes. */
  char table[256] = {};
  // The table is indexed by byte value, and a nonzero entry marks the first half of a pair. It is
  // a local array passed by address, so it must stay in scope for the calls below.
  table[0x81] = 1;
  const uintptr_t state = reinterpret_cast<uintptr_t>(table);
  Strings s;
  // The literal is split because a and b are hex digits: written in one piece, they would be read
  // as part of the escape before them.
  const std::string text = "\x81\x40" "a" "\x81\x41" "b";
  // Characters start at bytes 1, 3, 4 and 6, so b is character 4 but byte 6. Counting in
  // characters needs both the table and a mode argument of 2; with mode 1 or no mode the same
  // table is ignored. Start positions are in characters too, so 5 is already past the end.
  ExpectNumbers(
      {
          {"Len in characters", UserLen, {s(text), Num(2)}, 4},
          {"Len in bytes without mode 2", UserLen, {s(text), Num(1)}, 6},
          {"Find b in characters", UserFindstr, {s(text), s("b"), Num(1), Num(0), Num(2)}, 4},
          {"Find b from character 3", UserFindstr, {s(text), s("b"), Num(3), Num(0), Num(2)}, 4},
          {"Find a two-byte character", UserFindstr, {s(text), s("\x81\x41"), Num(1), Num(0), Num(2)}, 3},
          {"Find b in bytes", UserFindstr, {s(text), s("b"), Num(1), Num(0)}, 6},
          {"Find from beyond the characters", UserFindstr, {s(text), s("b"), Num(5), Num(0), Num(2)}, 0},
      },
      state);
  // Start and length both count characters, so 2 and 2 return three bytes: a and the whole second
  // pair. Without the mode the same numbers split the first pair and return its second half.
  ExpectTexts(
      {
          {"characters 2 and 3", UserSubstr, {s(text), Num(2), Num(2), Num(2)}, "a\x81\x41"},
          {"from character 3 to the end", UserSubstr, {s(text), Num(3), Num(9), Num(2)}, "\x81\x41" "b"},
          {"bytes 2 and 3", UserSubstr, {s(text), Num(2), Num(2)}, "\x40" "a"},
          {"from character 5", UserSubstr, {s(text), Num(5), Num(1), Num(2)}, kMissingText},
      },
      state);
}

TEST_F(Texts, ChecksFoldConstantsAndBeginWithOneScriptKeepsNoTable) {
  Strings s;
  struct Case {
    const char* name;
    UserFunctionHandler handler;
    std::vector<Finger> args;
    SInt32 status;
  };
  // The accepted counts are at least two for ChooseArg and Concat, four or five for Find, one or
  // two for Len, and three or four for Substring. One column or sub-expression among the arguments
  // is enough to prevent folding.
  const Case cases[] = {
      {"ChooseArg never folds", UserChoosArg, {Num(1), s("a")}, kCheckRowByRowToo},
      {"ChooseArg of one", UserChoosArg, {Num(1)}, kCheckTooFewArguments},
      {"Concat of one", UserConcat, {s("a")}, kCheckTooFewArguments},
      {"Concat of a column", UserConcat, {s("a"), Column(4)}, kCheckRowByRowToo},
      {"Concat of constants", UserConcat, {s("a"), s("b")}, kCheckConstant},
      {"Find of three", UserFindstr, {s("a"), s("a"), Num(1)}, kCheckTooFewArguments},
      {"Find of six", UserFindstr, {s("a"), s("a"), Num(1), Num(0), Num(1), Num(1)}, kCheckTooManyArguments},
      {"Find of a sub-expression", UserFindstr, {SubExpression(), s("a"), Num(1), Num(0)}, kCheckRowByRowToo},
      {"Find of constants", UserFindstr, {s("ab"), s("b"), Num(1), Num(0)}, kCheckConstant},
      {"Len of none", UserLen, {}, kCheckTooFewArguments},
      {"Len of three", UserLen, {s("a"), Num(1), Num(1)}, kCheckTooManyArguments},
      {"Substring of two", UserSubstr, {s("a"), Num(1)}, kCheckTooFewArguments},
      {"Substring of five", UserSubstr, {s("a"), Num(1), Num(1), Num(1), Num(1)}, kCheckTooManyArguments},
      {"Substring of a column", UserSubstr, {Column(2), Num(1), Num(1)}, kCheckRowByRowToo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandlerCall check(kUserFunctionCheck, c.args);
    EXPECT_EQ(check.Send(c.handler), c.status);
  }

  // A constant status means the check has already computed the value into the result. This holds
  // for a missing value as well: start 9 in six bytes still folds.
  HandlerCall folded(kUserFunctionCheck, {s("abcdef"), Num(2), Num(3)});
  EXPECT_EQ(folded.Send(UserSubstr), kCheckConstant);
  EXPECT_EQ(TextIn(folded.result), "bcd");
  HandlerCall empty(kUserFunctionCheck, {s("abcdef"), Num(9), Num(3)});
  EXPECT_EQ(empty.Send(UserSubstr), kCheckConstant);
  EXPECT_EQ(TextIn(empty.result), kMissingText);
  HandlerCall found(kUserFunctionCheck, {s("banana"), s("na"), Num(1), Num(0)});
  EXPECT_EQ(found.Send(UserFindstr), kCheckConstant);
  EXPECT_EQ(found.Truth(), 3);

  for (UserFunctionHandler h : {UserFindstr, UserLen, UserSubstr, UserConcat}) {
    HandlerCall begin(kUserFunctionBegin, {s("a"), Num(1), Num(1), Num(0)});
    // A value that no handler should leave behind, so the expectation below fails if begin does
    // not write the state itself.
    begin.message.state = 99;
    EXPECT_EQ(begin.Send(h), 0);
    EXPECT_EQ(begin.message.state, h == UserConcat ? 1u : 0u) << "one script: bytes, and no table";
    HandlerCall end(kUserFunctionEnd, {});
    EXPECT_EQ(end.Send(h), 0);
    EXPECT_EQ(end.message.state, 0u);
  }

  struct Attributes {
    UserFunctionHandler handler;
    SInt16 help;
    UInt32 groups;
  };
  for (const Attributes& a : {Attributes{UserChoosArg, 293, kGroupPreset}, Attributes{UserConcat, 290, kGroupText},
                              Attributes{UserFindstr, 291, kGroupText}, Attributes{UserLen, 289, kGroupText},
                              Attributes{UserSubstr, 292, kGroupText}}) {
    // These messages come without arguments, so a handler has to answer them before applying its
    // argument count, even Find, which otherwise needs four.
    HandlerCall attr(kUserFunctionAttributes, {});
    EXPECT_EQ(attr.Send(a.handler), 0);
    EXPECT_EQ(attr.message.groups, a.groups);
    EXPECT_EQ(attr.message.precedence, kDefaultPrecedence);
    HandlerCall help(kUserFunctionHelp, {});
    help.Send(a.handler);
    EXPECT_EQ(help.message.helpNumber, a.help);
  }
}

}  // namespace
