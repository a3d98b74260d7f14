// The tests' shared length-prefixed string helper: texts longer than a
// Str255 holds are cut at 255 characters, never written past the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "support/pascal_text.h"

namespace {

TEST(PascalTextHelper, CutsAt255AndNeverWritesPastTheString) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {1000, 255}};
  for (const Case& c : cases) {
    struct {
      Str255 text;
      unsigned char guard[16];
    } buffer;
    std::fill(std::begin(buffer.guard), std::end(buffer.guard), 0xA5);
    const std::string source(c.length, 'x');
    nbtest::SetPascal(buffer.text, source);
    EXPECT_EQ(buffer.text[0], c.kept) << c.length;
    EXPECT_EQ(nbtest::Text(buffer.text), source.substr(0, c.kept)) << c.length;
    for (unsigned char g : buffer.guard) ASSERT_EQ(g, 0xA5) << c.length;
    EXPECT_EQ(nbtest::Text(nbtest::PStr(source)), source.substr(0, c.kept)) << c.length;
  }
}

}  // namespace
