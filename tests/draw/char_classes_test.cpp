/*
** The shared character table: letters, case, digits and blanks of the
** port's font script, and equality without regard to case.
*/
#include <gtest/gtest.h>

#include "char_classes.h"
#include "support/qd_ascii.h"

namespace {

TEST(CharClasses, LettersDigitsBlanksAndCase) {
  GrafPtr port = nbtest::NewTestPort();
  InitCharTypeTable();
  struct Case {
    UInt8 c;
    bool roman, lower, digit, blank;
  };
  const Case cases[] = {
      {'a', true, true, false, false}, {'A', true, false, false, false}, {'7', false, true, true, false},
      {' ', false, true, false, true}, {0, false, true, false, false},   {'!', false, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharIsRomanLetter(c.c), c.roman) << int(c.c);
    EXPECT_EQ(CharIsLowerCase(c.c), c.lower) << int(c.c);
    EXPECT_EQ(CharIsDigitClass(c.c), c.digit) << int(c.c);
    EXPECT_EQ(CharIsBlank(c.c), c.blank) << int(c.c);
  }
  EXPECT_TRUE(CharIsEuroLetter(0x8E));   // e acute in the Macintosh character set
  nbtest::DisposeTestPort(port);
}

TEST(CharClasses, EqualityWithoutCase) {
  GrafPtr port = nbtest::NewTestPort();
  InitCharTypeTable();
  struct Case {
    UInt8 a, b;
    bool equal;
  };
  const Case cases[] = {{'a', 'A', true},  {'A', 'a', true},   {'a', 'b', false}, {'1', '1', true},
                        {'1', '!', false}, {'a', 'a', true},   {'Z', 'z', true},  {'a', 'B', false},
                        {0x8E, 0x83, true}};   // e acute and E acute
  for (const Case& c : cases) EXPECT_EQ(CharsEqualIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
  nbtest::DisposeTestPort(port);
}

}  // namespace
