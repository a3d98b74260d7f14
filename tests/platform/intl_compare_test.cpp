// String comparisons: the international order (base letters first, then
// accents, then case), the Toolbox folding comparisons and the identity
// tests. Mac Roman bytes: 0x80 Ä, 0x83 É, 0x8A ä, 0x8E é, 0xA7 ß, 0xAE Æ.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/intl/compare.h"

namespace {

std::string P(const std::string& s) { return std::string(1, char(s.size())) + s; }
ConstStr255Param U(const std::string& s) { return reinterpret_cast<ConstStr255Param>(s.data()); }

short Mag(const std::string& a, const std::string& b) {
  return IUMagString(a.data(), b.data(), short(a.size()), short(b.size()));
}

struct OrderCase {
  std::string a;
  std::string b;
  short expected;
};

TEST(IntlCompare, InternationalOrder) {
  const OrderCase cases[] = {
      {"a", "b", -1},
      {"", "a", -1},
      {"", "", 0},
      {"abc", "abc", 0},
      {"Pear", "pear", -1},            // case decides last: upper first
      {"pear", "Pears", -1},           // a base-letter difference outranks case
      {"resume", "r\x8Esum\x8E", -1},    // unaccented before accented
      {"r\x8Esum\x8E", "Resumes", -1},   // accents rank below the base letters
      {"\x80rger", "Bach", -1},          // Ä files with A, not after z
      {"Zebra", "\x8Apfel", 1},
      {"\x83t\x8E", "Et\x8E", 1},        // É vs E: accent difference
      {"\x83t\x8E", "\x8Et\x8E", -1},    // É vs é: case difference only
      {"\xAEsop", "Aesop", 1},           // Æ sorts as AE, after the plain letters
      {"\xAEsop", "Af", -1},
      {"Stra\xA7" "e", "Strasse", 1},    // ß sorts as ss
      {"Stra\xA7" "e", "Strasset", -1},
      {"10", "9", -1},                   // characters, not numbers
      {"a b", "ab", -1},
      {"a-b", "a b", 1},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(Mag(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Mag(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    const std::string pa = P(c.a);
    const std::string pb = P(c.b);
    EXPECT_EQ(IUCompString(U(pa), U(pb)), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(IntlCompare, IdentityCountsCaseAndAccents) {
  EXPECT_EQ(IUMagIDString("abc", "abc", 3, 3), 0);
  EXPECT_EQ(IUMagIDString("abc", "ABC", 3, 3), 1);
  EXPECT_EQ(IUMagIDString("e", "\x8E", 1, 1), 1);
  EXPECT_EQ(IUMagIDString("abcdef", "abcxyz", 3, 3), 0);  // only the given lengths
  EXPECT_EQ(IUMagIDString("ab", "abc", 2, 3), 1);
  EXPECT_EQ(IUMagIDString(nullptr, "", 0, 0), 0);
  const std::string a = P("Mean"), b = P("Mean"), c = P("mean");
  EXPECT_EQ(IUEqualString(U(a), U(b)), 0);
  EXPECT_EQ(IUEqualString(U(a), U(c)), 1);

  EXPECT_EQ(IntlMagIDStringIgnoringCase("abc", "ABC", 3, 3), 0);
  EXPECT_EQ(IntlMagIDStringIgnoringCase("\x8E", "\x83", 1, 1), 0);  // é É
  EXPECT_EQ(IntlMagIDStringIgnoringCase("e", "\x8E", 1, 1), 1);
  EXPECT_EQ(IntlMagIDStringIgnoringCase("ab", "abc", 2, 3), 1);
}

std::vector<uint8_t> Key(const std::string& text) {
  std::vector<uint8_t> key;
  nbintl::AppendSortKey(text.data(), short(text.size()), &key);
  return key;
}

short KeyOrder(const std::string& a, const std::string& b) {
  const std::vector<uint8_t> ka = Key(a), kb = Key(b);
  if (std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end())) return -1;
  return ka == kb ? 0 : 1;
}

TEST(IntlCompare, SortKeysOrderAsTheComparisonDoes) {
  /* The table's cases, then random texts over letters that tie on their
     base (a, A, Ä, ä), ligatures (Æ, ß: two units from one byte), bytes
     of weight 0 and of the upper half, and lengths from 0: a key's order
     must be the comparison's for every pair, equality included. */
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"Pear", "pear"}, {"pear", "Pears"}, {"resume", "r\x8Esum\x8E"}, {"\xAEsop", "Aesop"},
           {"\xAEsop", "Af"}, {"Stra\xA7" "e", "Strasse"}, {"Stra\xA7" "e", "Strasset"}, {"", "a"}, {"a b", "ab"}}) {
    EXPECT_EQ(KeyOrder(a, b), Mag(a, b)) << a << " vs " << b;
    EXPECT_EQ(KeyOrder(b, a), Mag(b, a)) << b << " vs " << a;
  }
  const std::string letters = std::string("aAeE\x80\x8A\x8E\x83\xAE\xA7sS ") + '\0' + "\xFF\xC0z";
  std::mt19937 random(1216);
  std::vector<std::string> texts;
  for (int k = 0; k < 400; ++k) {
    std::string t;
    for (int n = int(random() % 5); n > 0; --n) t += letters[random() % letters.size()];
    texts.push_back(t);
  }
  int equal = 0;
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      ASSERT_EQ(KeyOrder(a, b), Mag(a, b)) << a << " vs " << b;
      equal += Mag(a, b) == 0;
    }
  }
  EXPECT_GT(equal, int(texts.size()));  // texts that tie, not only each with itself
}

struct FoldCase {
  std::string a;
  std::string b;
  bool caseSensitive;
  bool diacSensitive;
  short expected;
};

TEST(IntlCompare, RelStringAndEqualStringFoldAsTheFlagsSay) {
  const FoldCase cases[] = {
      {"Banana", "avocado", true, false, -1},  // byte order: upper case first
      {"Banana", "avocado", false, true, 1},
      {"pear", "PEAR", false, false, 0},
      {"pear", "PEAR", true, false, 1},
      {"r\x8Esum\x8E", "resume", true, false, 0},
      {"r\x8Esum\x8E", "resume", true, true, 1},
      {"\x83" "COLE", "\x8E" "cole", false, true, 0},  // ÉCOLE école
      {"\x83" "COLE", "ecole", false, true, 1},
      {"\x83" "COLE", "ecole", false, false, 0},
      {"ab", "abc", false, false, -1},
      {"", "", true, true, 0},
  };
  for (const FoldCase& c : cases) {
    const std::string pa = P(c.a);
    const std::string pb = P(c.b);
    EXPECT_EQ(RelString(U(pa), U(pb), c.caseSensitive, c.diacSensitive), c.expected)
        << c.a << " vs " << c.b;
    EXPECT_EQ(EqualString(U(pa), U(pb), c.caseSensitive, c.diacSensitive) != 0, c.expected == 0)
        << c.a << " vs " << c.b;
  }
}

}  // namespace
