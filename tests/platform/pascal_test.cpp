// C text into length-prefixed strings: the length byte never exceeds 255 and
// the byte after the copied text is left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "platform/text/pascal.h"

namespace {

TEST(CopyCStringToPascal, CutsAt255AndWritesNoFurther) {
  struct Case {
    size_t length;
    unsigned char expected;
  } cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {1000, 255}};
  for (const Case& c : cases) {
    const std::string text(c.length, 'q');
    unsigned char buffer[258];
    std::fill(std::begin(buffer), std::end(buffer), 0xA5);
    CopyCStringToPascal(text.c_str(), buffer);
    EXPECT_EQ(buffer[0], c.expected) << c.length;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), text.substr(0, c.expected));
    EXPECT_EQ(buffer[1 + c.expected], 0xA5) << c.length;
  }
}

TEST(CopyCStringToPascal, NilSourceGivesTheEmptyString) {
  Str255 s = {3, 'a', 'b', 'c'};
  CopyCStringToPascal(nullptr, s);
  EXPECT_EQ(s[0], 0);
  CopyCStringToPascal("x", nullptr);  // nothing to write into: no crash
}

}  // namespace
