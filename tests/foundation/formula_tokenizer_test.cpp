// Formula tokenizer: settings, literals, the text cache, tab splitting and allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formula_tokenizer.h"
#include "memory_wrappers.h"
#include "platform/intl/intl_resources.h"
#include "support/us_locale.h"

namespace {

// Holds a copy of the token's text, so results can still be compared after the token buffers are
// freed.
struct Tok {
  TokenType type;
  std::string text;
  bool operator==(const Tok& o) const { return type == o.type && text == o.text; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << "{" << t.type << " '" << t.text << "'}"; }

std::vector<Tok> Tokens(const TokenBlock& list) {
  std::vector<Tok> out;
  const FormulaToken* t = reinterpret_cast<const FormulaToken*>(list.tokenList);
  for (long i = 0; i < list.tokenCount; ++i) {
    // Each token's string starts with its length byte, so the characters begin one past it.
    out.push_back({t[i].theToken, std::string(reinterpret_cast<const char*>(t[i].stringPosition + 1),
                                               t[i].stringPosition[0])});
  }
  return out;
}

/* Each test starts from the default number format and an empty cache. */
class Tokenizer : public ::testing::Test {
 protected:
  void SetUp() override {
    nbtest::InstallUsLocale();
    // Reads the number format from the installed locale, so the locale has to be set first.
    InitFormulaNumberFormat();
    PurgeTokenizerCache();
  }
  // Undoes what a test may have left behind when an assertion ended it early: a changed locale, a
  // filled cache or a low allocation limit. The number format is read again after the resources
  // are restored, or it would keep the old separators.
  void TearDown() override {
    IntlRestoreDefaultResources();
    InitFormulaNumberFormat();
    PurgeTokenizerCache();
    PlatformSetAllocationLimit(SIZE_MAX);
  }
};

// A name with a digit splits, so x1 gives a letter token and a number token, while 2.5 stays
// whole. Quotes and comment marks become tokens around one literal. A run of tabs is a single
// white token here, unlike in SplittingTabs.
TEST_F(Tokenizer, FormulaSettings) {
  struct Case {
    std::string text;
    std::vector<Tok> expected;
  };
  const Case cases[] = {
      {"x1+2.5", {{tokenAlpha, "x"}, {tokenNumeric, "1"}, {tokenPlus, "+"}, {tokenRealNum, "2.5"}}},
      {"\"a b\"", {{tokenLeftLit, "\""}, {tokenLiteral, "a b"}, {tokenRightLit, "\""}}},
      {"1/*c*/2", {{tokenNumeric, "1"}, {tokenLeftComment, "/*"}, {tokenLiteral, "c"},
                   {tokenRightComment, "*/"}, {tokenNumeric, "2"}}},
      {"(*c*)", {{tokenLeftComment, "(*"}, {tokenLiteral, "c"}, {tokenRightComment, "*)"}}},
      {"a\t\tb", {{tokenAlpha, "a"}, {tokenWhite, "\t\t"}, {tokenAlpha, "b"}}},
  };
  for (const Case& c : cases) {
    // A zeroed block brings no buffers, so the tokenizer supplies them and FreeFormulaTokens gives
    // them back.
    TokenBlock list = {};
    ASSERT_EQ(TokenizeFormulaText(&list, c.text.data(), long(c.text.size())), 0) << c.text;
    EXPECT_EQ(Tokens(list), c.expected) << c.text;
    FreeFormulaTokens(&list);
  }
}

TEST_F(Tokenizer, EmptyOrNilTextGivesNoTokens) {
  TokenBlock list = {};
  // A nil text counts as empty whatever length is passed with it.
  EXPECT_EQ(TokenizeFormulaText(&list, nullptr, 5), 0);
  EXPECT_EQ(list.tokenCount, 0);
  FreeFormulaTokens(&list);
  EXPECT_EQ(TokenizeFormulaText(&list, "x", 0), 0);
  EXPECT_EQ(list.tokenCount, 0);
  FreeFormulaTokens(&list);
}

TEST_F(Tokenizer, UnterminatedLiteralFailsAndHoldsNothing) {
  // Taken while the cache is purged, so the final comparison holds only after the cache filled by
  // this call has been purged as well.
  const size_t before = PlatformBytesInUse();
  TokenBlock list = {};
  EXPECT_EQ(TokenizeFormulaText(&list, "\"abc", 4), badEnding);
  EXPECT_EQ(list.tokenList, nullptr);
  EXPECT_EQ(list.stringList, nullptr);
  /* The cache went back to free: it can be purged. */
  EXPECT_EQ(PurgeTokenizerCache(), 500 * sizeof(FormulaToken) + 4096);
  EXPECT_EQ(PlatformBytesInUse(), before);
}

// The limit follows from the room reserved for a text, its length plus 16 plus 10. For 474 bytes
// that is 500, exactly the token slots of the cache; for 475 it is 501, one too many.
TEST_F(Tokenizer, CacheServesTextsUpTo474Bytes) {
  const std::string fits(474, 'a');
  const std::string tooLong(475, 'a');
  TokenBlock held = {};
  ASSERT_EQ(TokenizeFormulaText(&held, fits.data(), long(fits.size())), 0);
  EXPECT_EQ(held.tokenLength, 500);
  // Purging returns the number of bytes freed. It refuses with 0 while a block holds the cache,
  // since freeing it would pull the tokens from under that block.
  EXPECT_EQ(PurgeTokenizerCache(), 0u) << "the cache is in use";

  /* While the cache is held, even a short text gets buffers of its own. */
  TokenBlock other = {};
  ASSERT_EQ(TokenizeFormulaText(&other, "a b", 3), 0);
  EXPECT_NE(other.tokenList, held.tokenList);
  EXPECT_EQ(Tokens(other).size(), 3u);
  // The first block still has its one token, so the second call did not write into the cache it
  // holds.
  EXPECT_EQ(Tokens(held).size(), 1u);
  FreeFormulaTokens(&other);
  FreeFormulaTokens(&held);

  TokenBlock big = {};
  ASSERT_EQ(TokenizeFormulaText(&big, tooLong.data(), long(tooLong.size())), 0);
  EXPECT_EQ(big.tokenLength, 475 + 16 + 10);
  /* The cache is free again while the long text holds its own buffers. */
  EXPECT_EQ(PurgeTokenizerCache(), 500 * sizeof(FormulaToken) + 4096);
  FreeFormulaTokens(&big);
  EXPECT_EQ(PurgeTokenizerCache(), 0u) << "nothing left to free";
}

TEST_F(Tokenizer, AllocationFailureLeavesNothingHeld) {
  const std::string text(600, 'a');
  const size_t before = PlatformBytesInUse();
  // A text of 600 bytes is too long for the cache and needs 626 token slots, far more than the
  // 1000 bytes left.
  PlatformSetAllocationLimit(before + 1000);
  TokenBlock list = {};
  EXPECT_EQ(TokenizeFormulaText(&list, text.data(), long(text.size())), memFullErr);
  EXPECT_EQ(list.tokenList, nullptr);
  EXPECT_EQ(list.stringList, nullptr);
  EXPECT_EQ(PlatformBytesInUse(), before);
  // The limit is still low here, so even this short text fails to tokenize. With memory to spare a
  // plain word such as "Weight" needs no quotes.
  EXPECT_TRUE(NeedsQuotes(3, "abc")) << "a text that cannot be tokenized needs quotes";
}

TEST_F(Tokenizer, CommaDecimalFromTheLocale) {
  Itl0Fields f = nbtest::UsItl0Fields();
  f.decimalPt = ',';
  f.thousSep = '.';
  Handle itl0 = IntlBuildItl0(f);
  ASSERT_NE(itl0, nullptr);
  IntlSetResource(kIntlNumberFormats, itl0);
  // Installing the resource does not reach the tokenizer by itself; the format is read again to
  // pick up the new separators.
  InitFormulaNumberFormat();
  const FormulaNumberFormat* nf = GetFormulaNumberFormat();
  EXPECT_EQ(nf->decimalChar, ',');
  EXPECT_EQ(nf->decimalType, tokenComma);
  EXPECT_EQ(nf->thousandsChar, '.');
  EXPECT_EQ(nf->thousandsType, tokenPeriod);

  TokenBlock list = {};
  ASSERT_EQ(TokenizeFormulaText(&list, "3,5+1.2", 7), 0);
  // With the two marks swapped, "3,5" is one real number. The period no longer joins digits, so
  // "1.2" falls into three tokens.
  const std::vector<Tok> expected = {{tokenRealNum, "3,5"}, {tokenPlus, "+"}, {tokenNumeric, "1"},
                                     {tokenPeriod, "."}, {tokenNumeric, "2"}};
  EXPECT_EQ(Tokens(list), expected);
  FreeFormulaTokens(&list);
  // The default comes back before the handle is disposed of, so the installed resource is never a
  // dead handle.
  IntlRestoreDefaultResources();
  DisposeHandle(itl0);
}

// Every tab becomes a token of its own, while spaces next to each other stay together: space, tab,
// space gives three white tokens and two spaces give one.
TEST_F(Tokenizer, SplittingTabs) {
  struct Case {
    std::string text;
    std::vector<Tok> expected;
  };
  const Case cases[] = {
      {"a\t\tb", {{tokenAlpha, "a"}, {tokenWhite, "\t"}, {tokenWhite, "\t"}, {tokenAlpha, "b"}}},
      {"a \t b", {{tokenAlpha, "a"}, {tokenWhite, " "}, {tokenWhite, "\t"}, {tokenWhite, " "}, {tokenAlpha, "b"}}},
      {"a  b", {{tokenAlpha, "a"}, {tokenWhite, "  "}, {tokenAlpha, "b"}}},
      /* Quotes and comment marks are plain symbols here. */
      {"\"x\"\t/*", {{token2Quote, "\""}, {tokenAlpha, "x"}, {token2Quote, "\""}, {tokenWhite, "\t"},
                     {tokenSlash, "/"}, {tokenAsterisk, "*"}}},
  };
  for (const Case& c : cases) {
    TokenBlock list = {};
    ASSERT_EQ(TokenizeSplittingTabs(&list, c.text.data(), long(c.text.size())), 0) << c.text;
    EXPECT_EQ(Tokens(list), c.expected) << c.text;
    /* Each piece points at its own characters of the source. */
    const FormulaToken* t = reinterpret_cast<const FormulaToken*>(list.tokenList);
    for (long i = 0; i < list.tokenCount; ++i) {
      // Splitting has to keep two views in step: the position and length in the source, and the
      // separate copy of the text that Tokens reads.
      EXPECT_EQ(std::string(t[i].position, size_t(t[i].length)), Tokens(list)[size_t(i)].text);
    }
    FreeFormulaTokens(&list);
  }
}

TEST_F(Tokenizer, SplitWithoutRoomIsRefusedAndReleases) {
  /* Caller's buffers: room for the three tokens and their copies (4 bytes
     each), not for the split white token's extra copy. */
  TokenBlock list = {};
  list.tokenList = NiceNewPtr(Size(8 * sizeof(FormulaToken)));
  list.tokenLength = 8;
  // Three copies of 4 bytes use up all 12. Splitting the two tabs makes a fourth token, which
  // would need 16. The token array is not the limit, with 8 slots for 4 tokens.
  list.stringList = NiceNewPtr(12);
  list.stringLength = 12;
  EXPECT_EQ(TokenizeSplittingTabs(&list, "a\t\tb", 4), kTokenSplitNoRoom);
  // A refusal releases the buffers even though the caller supplied them, so the caller must not
  // free them again through pointers of its own.
  EXPECT_EQ(list.tokenList, nullptr);
  EXPECT_EQ(list.stringList, nullptr);
  FreeFormulaTokens(&list); /* a second release does nothing */
}

// A name stays bare when it reads as one plain word. The others break into several tokens, as x1
// does into a letter and a digit, or into none, as the empty name does, and get quotes.
TEST_F(Tokenizer, QuoteNameIfNeeded) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const Case cases[] = {
      {"Weight", "Weight"},
      {"Body weight", "\"Body weight\""},
      {"a-b", "\"a-b\""},
      {"x1", "\"x1\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    Str255 s;
    s[0] = UInt8(c.name.size());
    std::memcpy(s + 1, c.name.data(), c.name.size());
    QuoteNameIfNeeded(s);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.expected);
  }
  /* A name of 255 characters cannot take two more: it keeps 253. */
  Str255 longName;
  longName[0] = 255;
  std::memset(longName + 1, 'a', 254);
  // The trailing space is what makes the name need quotes. The 253 characters kept then fill
  // positions 2 to 254 between the two quotes, so the last a and the space are dropped.
  longName[255] = ' ';
  QuoteNameIfNeeded(longName);
  EXPECT_EQ(longName[0], 255);
  EXPECT_EQ(longName[1], '"');
  EXPECT_EQ(longName[255], '"');
  EXPECT_EQ(longName[254], 'a');
}

}  // namespace
