// Mac Roman to UTF-8 and back, byte for byte, with refusals.
#include <gtest/gtest.h>

#include "platform/text/macroman.h"

namespace {

TEST(MacRomanTest, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  std::string back;
  ASSERT_TRUE(nbtext::Utf8ToMacRoman(nbtext::MacRomanToUtf8(all), &back));
  EXPECT_EQ(back, all);
}

TEST(MacRomanTest, KnownCodePoints) {
  struct Case { uint8_t byte; char32_t cp; } cases[] = {
      {0x41, U'A'}, {0x80, U'\u00C4'}, {0xA5, U'\u2022'}, {0xDB, U'\u20AC'},
      {0xB5, U'\u00B5'}, {0xF0, U'\uF8FF'}, {0xFF, U'\u02C7'}};
  for (const Case& c : cases) EXPECT_EQ(nbtext::MacRomanToUnicode(c.byte), c.cp) << int(c.byte);
}

TEST(MacRomanTest, TextWithoutAMacRomanFormIsRefused) {
  std::string out;
  EXPECT_FALSE(nbtext::Utf8ToMacRoman("\xE4\xB8\xAD", &out));   // a CJK character
  EXPECT_FALSE(nbtext::Utf8ToMacRoman("\xC3", &out));           // cut short
  EXPECT_FALSE(nbtext::Utf8ToMacRoman("\xC0\x80", &out));       // overlong NUL
  EXPECT_TRUE(nbtext::Utf8ToMacRoman("caf\xC3\xA9", &out));
  EXPECT_EQ(out, "caf\x8E");
}

}  // namespace
