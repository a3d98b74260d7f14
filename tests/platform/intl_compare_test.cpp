// String comparisons: the international order (base letters first, then
// accents, then case), the Toolbox folding comparisons and the identity
// tests. Mac Roman bytes: 0x80 Ä, 0x83 É, 0x8A ä, 0x8E é, 0xA7 ß, 0xAE Æ.
#include <gtest/gtest.h>

#include <string>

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
