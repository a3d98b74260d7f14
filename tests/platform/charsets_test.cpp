// Mac Roman <-> Windows-1252: the one-to-one table against the standard
// code-page mappings and the fixed pairs of the characters Windows-1252
// lacks; buffer conversions with their flags; C and length-prefixed strings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/text/charsets.h"
#include "platform/text/macroman.h"

namespace {

// The 26 Mac Roman characters with no Windows-1252 form and their fixed codes.
const std::map<uint8_t, uint8_t> kFixedPairs = {
    {0xAD, 0x80}, {0xB0, 0x81}, {0xB2, 0x8D}, {0xB3, 0x8E}, {0xB6, 0x8F}, {0xB7, 0x90},
    {0xB8, 0xDE}, {0xB9, 0xFE}, {0xBA, 0x9D}, {0xBD, 0xA6}, {0xC3, 0xB2}, {0xC5, 0xB3},
    {0xC6, 0xFD}, {0xD7, 0xBE}, {0xDA, 0xBD}, {0xDB, 0xA4}, {0xDE, 0x8A}, {0xDF, 0x9A},
    {0xF0, 0xAD}, {0xF5, 0xD0}, {0xF9, 0xBC}, {0xFA, 0xDD}, {0xFB, 0xD7}, {0xFD, 0x9E},
    {0xFE, 0xF0}, {0xFF, 0xB9},
};

// Windows-1252 as Unicode (0 where the code page leaves a byte undefined).
char32_t Windows1252ToUnicode(uint8_t b) {
  static const char32_t k80[32] = {
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  return (b >= 0x80 && b < 0xA0) ? k80[b - 0x80] : char32_t(b);
}

TEST(Charsets, TableIsTheStandardMappingPlusTheFixedPairs) {
  int standard = 0;
  for (int b = 0x80; b < 0x100; ++b) {
    const uint8_t ansi = nbtext::MacRomanToWindows1252(uint8_t(b));
    auto fixed = kFixedPairs.find(uint8_t(b));
    if (fixed != kFixedPairs.end()) {
      EXPECT_EQ(ansi, fixed->second) << std::hex << b;
    } else {
      EXPECT_EQ(Windows1252ToUnicode(ansi), nbtext::MacRomanToUnicode(uint8_t(b))) << std::hex << b;
      ++standard;
    }
  }
  EXPECT_EQ(standard, 102);
  for (int b = 0; b < 0x80; ++b) {
    EXPECT_EQ(nbtext::MacRomanToWindows1252(uint8_t(b)), b);
    EXPECT_EQ(nbtext::Windows1252ToMacRoman(uint8_t(b)), b);
  }
}

TEST(Charsets, EveryByteSurvivesBothRoundTrips) {
  char all[256];
  for (int b = 0; b < 256; ++b) all[b] = char(b);
  char ansi[256];
  char back[256];
  ASSERT_EQ(ASI_MacToAnsiBuf(all, ansi, 256, kASIPlainText), 256);
  ASSERT_EQ(ASI_AnsiToMacBuf(ansi, back, 256, kASIPlainText), 256);
  EXPECT_EQ(memcmp(all, back, 256), 0);

  char mac[256];
  ASSERT_EQ(ASI_AnsiToMacBuf(all, mac, 256, kASIPlainText), 256);
  ASSERT_EQ(ASI_MacToAnsiBuf(mac, back, 256, kASIPlainText), 256);
  EXPECT_EQ(memcmp(all, back, 256), 0);

  // One to one: no two bytes share a partner.
  bool seen[256] = {};
  for (int b = 0; b < 256; ++b) {
    ASSERT_FALSE(seen[uint8_t(ansi[b])]) << b;
    seen[uint8_t(ansi[b])] = true;
  }
}

TEST(Charsets, ScreenFlagsDropLineBreaksInPlace) {
  char text[] = "a\r\nb\x8E\rc";  // é = Mac Roman 0x8E, Windows-1252 0xE9
  EXPECT_EQ(ASI_MacToAnsiBuf(text, text, 7, kASIScreenText), 4);
  EXPECT_EQ(std::string(text, 4), "ab\xE9" "c");

  char kept[] = "a\r\nb\x8E";
  EXPECT_EQ(ASI_MacToAnsiBuf(kept, kept, 5, kASIPlainText), 5);
  EXPECT_EQ(std::string(kept, 5), "a\r\nb\xE9");
  EXPECT_EQ(ASI_AnsiToMacBuf(kept, kept, 5, kASIPlainText), 5);
  EXPECT_EQ(std::string(kept, 5), "a\r\nb\x8E");

  EXPECT_EQ(ASI_MacToAnsiBuf(nullptr, kept, 5, kASIPlainText), 0);
  EXPECT_EQ(ASI_MacToAnsiBuf(kept, kept, -1, kASIPlainText), 0);
}

TEST(Charsets, CAndLengthPrefixedStrings) {
  unsigned char p[256];
  ASI_CopyCtoP("Mean", p);
  EXPECT_EQ(p[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), 4), "Mean");

  const std::string longText(300, 'x');
  ASI_CopyCtoP(longText.c_str(), p);
  EXPECT_EQ(p[0], 255);

  // In place, as the status-bar note does it.
  unsigned char buffer[8] = {3, 'a', 'b', 'c', 'Z', 'Z', 'Z', 'Z'};
  ASI_CopyPtoC(buffer, reinterpret_cast<char*>(buffer));
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "abc");
  ASI_CopyCtoP(reinterpret_cast<char*>(buffer), buffer);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), 3), "abc");
}

}  // namespace
