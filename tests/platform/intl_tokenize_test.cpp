// IntlTokenize on the texts the formula tokenizer and the text import hand
// it: token classes, string copies, delimiters, comments and overflow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/intl/script.h"

namespace {

struct Token {
  TokenType type;
  std::string copy;
  bool operator==(const Token&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.type << ", \"" << t.copy << "\"}";
}

// The block as the formula tokenizer fills it: strings on, alphanumeric
// words off, double-quote literals, "/*" "(*" comments, no escape.
TokenBlock FormulaBlock(const std::string& text) {
  TokenBlock b{};
  b.source = const_cast<char*>(text.data());
  b.sourceLength = SInt32(text.size());
  b.doString = true;
  b.leftDelims[0] = token2Quote;
  b.leftDelims[1] = delimPad;
  b.rightDelims[0] = token2Quote;
  b.rightDelims[1] = delimPad;
  const TokenType left[4] = {tokenAsterisk, tokenSlash, tokenAsterisk, tokenLeftParen};
  const TokenType right[4] = {tokenSlash, tokenAsterisk, tokenRightParen, tokenAsterisk};
  memcpy(b.leftComment, left, sizeof left);
  memcpy(b.rightComment, right, sizeof right);
  b.escapeCode = tokenNil;
  b.decimalCode = tokenPeriod;
  return b;
}

// Gives the block room for `tokens` tokens and `bytes` string bytes.
struct Buffers {
  std::vector<TokenRec> tokens;
  std::vector<char> strings;
  Buffers(TokenBlock& b, int tokenCap, int stringCap) : tokens(size_t(tokenCap) + 1), strings(size_t(stringCap) + 64, '\x5A') {
    b.tokenList = reinterpret_cast<Ptr>(tokens.data());
    b.tokenLength = tokenCap;
    b.stringList = strings.data();
    b.stringLength = stringCap;
  }
};

std::vector<Token> Collect(const TokenBlock& b) {
  std::vector<Token> out;
  const TokenRec* recs = reinterpret_cast<const TokenRec*>(b.tokenList);
  for (int i = 0; i < b.tokenCount; ++i) {
    const StringPtr s = recs[i].stringPosition;
    out.push_back({recs[i].theToken, std::string(reinterpret_cast<const char*>(s + 1), s[0])});
  }
  return out;
}

std::vector<Token> Tokenize(TokenBlock b, TokenResults expected = tokenOK) {
  Buffers buf(b, 100, 1000);
  EXPECT_EQ(IntlTokenize(&b), expected);
  return Collect(b);
}

struct Case {
  const char* name;
  std::string text;
  std::vector<Token> expected;
};

TEST(IntlTokenize, FormulaTokenClasses) {
  const Case cases[] = {
      {"word and digit split", "x1", {{tokenAlpha, "x"}, {tokenNumeric, "1"}}},
      {"real number", "3.25", {{tokenRealNum, "3.25"}}},
      {"leading decimal stays apart", ".5", {{tokenPeriod, "."}, {tokenNumeric, "5"}}},
      {"second decimal ends the number",
       "1.2.3",
       {{tokenRealNum, "1.2"}, {tokenPeriod, "."}, {tokenNumeric, "3"}}},
      {"trailing decimal", "7.", {{tokenNumeric, "7"}, {tokenPeriod, "."}}},
      {"operators",
       "a+b*c/d",
       {{tokenAlpha, "a"}, {tokenPlus, "+"}, {tokenAlpha, "b"}, {tokenAsterisk, "*"},
        {tokenAlpha, "c"}, {tokenSlash, "/"}, {tokenAlpha, "d"}}},
      {"brackets and comparisons",
       "(x)[y]<>=,:",
       {{tokenLeftParen, "("}, {tokenAlpha, "x"}, {tokenRightParen, ")"},
        {tokenLeftBracket, "["}, {tokenAlpha, "y"}, {tokenRightBracket, "]"},
        {tokenLess, "<"}, {tokenGreat, ">"}, {tokenEqual, "="}, {tokenComma, ","},
        {tokenColon, ":"}}},
      {"white run is one token", "a \t b", {{tokenAlpha, "a"}, {tokenWhite, " \t "}, {tokenAlpha, "b"}}},
      {"new line", "a\rb", {{tokenAlpha, "a"}, {tokenNewLine, "\r"}, {tokenAlpha, "b"}}},
      {"accented letters are word letters", "\x83t\x8E", {{tokenAlpha, "\x83t\x8E"}}},
      {"literal", "\"a b\"", {{tokenLeftLit, "\""}, {tokenLiteral, "a b"}, {tokenRightLit, "\""}}},
      {"empty literal keeps its literal token",
       "\"\"",
       {{tokenLeftLit, "\""}, {tokenLiteral, ""}, {tokenRightLit, "\""}}},
      {"comment marks inside a literal are text",
       "\"(*\"",
       {{tokenLeftLit, "\""}, {tokenLiteral, "(*"}, {tokenRightLit, "\""}}},
      {"parenthesised comment",
       "(* note *)x",
       {{tokenLeftComment, "(*"}, {tokenLiteral, " note "}, {tokenRightComment, "*)"},
        {tokenAlpha, "x"}}},
      {"slash comment with a quote inside",
       "/*\"*/",
       {{tokenLeftComment, "/*"}, {tokenLiteral, "\""}, {tokenRightComment, "*/"}}},
      {"parenthesis then asterisk apart is no comment",
       "( *a)",
       {{tokenLeftParen, "("}, {tokenWhite, " "}, {tokenAsterisk, "*"}, {tokenAlpha, "a"},
        {tokenRightParen, ")"}}},
      {"comments do not nest unless asked",
       "(*a(*b*)c*)",
       {{tokenLeftComment, "(*"}, {tokenLiteral, "a(*b"}, {tokenRightComment, "*)"},
        {tokenAlpha, "c"}, {tokenAsterisk, "*"}, {tokenRightParen, ")"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tokenize(FormulaBlock(c.text)), c.expected) << c.name;
  }
}

TEST(IntlTokenize, OptionsChangeTheCutting) {
  std::string text = "x1";
  TokenBlock b = FormulaBlock(text);
  b.doAlphanumeric = true;
  EXPECT_EQ(Tokenize(b), (std::vector<Token>{{tokenAlpha, "x1"}}));

  text = "(*a(*b*)c*)";
  b = FormulaBlock(text);
  b.doNest = true;
  EXPECT_EQ(Tokenize(b), (std::vector<Token>{{tokenLeftComment, "(*"},
                                             {tokenLiteral, "a(*b*)c"},
                                             {tokenRightComment, "*)"}}));

  // A comma decimal character: one real number, copied with "." so that the
  // caller localises every number the same way.
  text = "3,5";
  b = FormulaBlock(text);
  b.decimalCode = tokenComma;
  EXPECT_EQ(Tokenize(b), (std::vector<Token>{{tokenRealNum, "3.5"}}));

  text = "\"a\\\"b\"";
  b = FormulaBlock(text);
  b.escapeCode = tokenBackSlash;
  EXPECT_EQ(Tokenize(b), (std::vector<Token>{{tokenLeftLit, "\""},
                                             {tokenLiteral, "a\\\"b"},
                                             {tokenRightLit, "\""}}));
}

// The text import switches every delimiter off with a type no byte has:
// quotes and comment marks come back as plain symbols, tabs inside white.
TEST(IntlTokenize, DelimitersSwitchedOffForTextImport) {
  std::string text = "\"a\"\t(*b";
  TokenBlock b = FormulaBlock(text);
  for (TokenType& t : b.leftDelims) t = tokenNil;
  for (TokenType& t : b.rightDelims) t = tokenNil;
  for (TokenType& t : b.leftComment) t = tokenNil;
  for (TokenType& t : b.rightComment) t = tokenNil;
  EXPECT_EQ(Tokenize(b), (std::vector<Token>{{token2Quote, "\""},
                                             {tokenAlpha, "a"},
                                             {token2Quote, "\""},
                                             {tokenWhite, "\t"},
                                             {tokenLeftParen, "("},
                                             {tokenAsterisk, "*"},
                                             {tokenAlpha, "b"}}));
}

TEST(IntlTokenize, PositionsLengthsAndStringLayout) {
  std::string text = "ab c";
  TokenBlock b = FormulaBlock(text);
  Buffers buf(b, 10, 100);
  ASSERT_EQ(IntlTokenize(&b), tokenOK);
  ASSERT_EQ(b.tokenCount, 3);
  const TokenRec* t = reinterpret_cast<const TokenRec*>(b.tokenList);
  EXPECT_EQ(t[0].position, b.source);
  EXPECT_EQ(t[0].length, 2);
  EXPECT_EQ(t[1].position, b.source + 2);
  EXPECT_EQ(t[2].position, b.source + 3);
  // "ab": length byte, 2 characters, zero byte = 4; " " and "c": 3 padded to 4.
  EXPECT_EQ(reinterpret_cast<char*>(t[0].stringPosition), b.stringList);
  EXPECT_EQ(reinterpret_cast<char*>(t[1].stringPosition), b.stringList + 4);
  EXPECT_EQ(reinterpret_cast<char*>(t[2].stringPosition), b.stringList + 8);
  EXPECT_EQ(b.stringCount, 12);
  EXPECT_EQ(t[0].stringPosition[3], 0);
  EXPECT_EQ(t[2].stringPosition[2], 0);

  // Appending keeps what is there and continues behind it.
  std::string more = "d";
  b.source = more.data();
  b.sourceLength = 1;
  b.doAppend = true;
  ASSERT_EQ(IntlTokenize(&b), tokenOK);
  EXPECT_EQ(b.tokenCount, 4);
  EXPECT_EQ(b.stringCount, 16);
  EXPECT_EQ(t[0].stringPosition[1], 'a');
  EXPECT_EQ(t[3].stringPosition[1], 'd');
}

TEST(IntlTokenize, OverflowAnswersNonZeroAndWritesNothingBeyond) {
  std::string text = "a b c";
  TokenBlock b = FormulaBlock(text);
  Buffers buf(b, 2, 100);
  EXPECT_EQ(IntlTokenize(&b), tokenOverflow);
  EXPECT_EQ(b.tokenCount, 2);

  text = "ab c";
  b = FormulaBlock(text);
  Buffers small(b, 10, 5);
  EXPECT_EQ(IntlTokenize(&b), stringOverflow);
  EXPECT_EQ(b.tokenCount, 1);
  EXPECT_EQ(b.stringCount, 4);
  for (size_t i = 5; i < small.strings.size(); ++i) ASSERT_EQ(small.strings[i], '\x5A') << i;
}

TEST(IntlTokenize, FailuresAndEmptyInput) {
  EXPECT_EQ(IntlTokenize(nullptr), crash);
  Tokenize(FormulaBlock("\"open"), badEnding);
  Tokenize(FormulaBlock("1 /* open"), badEnding);

  std::string text = "a";
  TokenBlock b = FormulaBlock(text);
  b.leftDelims[1] = token1Quote;  // an opening delimiter with no closing one
  Buffers buf(b, 10, 100);
  EXPECT_EQ(IntlTokenize(&b), badDelim);

  TokenBlock empty = FormulaBlock("");
  empty.source = nullptr;
  Buffers buf2(empty, 10, 100);
  EXPECT_EQ(IntlTokenize(&empty), tokenOK);
  EXPECT_EQ(empty.tokenCount, 0);
}

}  // namespace
