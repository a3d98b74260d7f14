// Text between the desktop's clipboard and the program's: line ends and
// characters converted both ways, and malformed UTF-8 from another program
// taken in as '?' per byte, never as other characters or a cutting zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/desktop_text.h"

namespace {

std::string Program(const std::string& utf8) {
  const std::vector<UInt8> bytes = nbdisplay::ProgramText(utf8);
  return std::string(bytes.begin(), bytes.end());
}

TEST(DesktopText, TheDesktopsTextComesInAsWindowsTextWithCrLfLines) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string program;
  };
  const Case cases[] = {
      {"LF lines", "a\nb\n", std::string("a\r\nb\r\n\0", 7)},
      {"CR LF lines stay single", "a\r\nb", std::string("a\r\nb\0", 5)},
      {"accents and the euro", "\xC3\xA9\xE2\x82\xAC", std::string("\xE9\x80\0", 3)},
      {"a character 1252 lacks", "\xE2\x88\x9A", std::string("?\0", 2)},
      {"a stray continuation byte", "a\x80z", std::string("a?z\0", 4)},
      {"an overlong zero", "a\xC0\x80z", std::string("a??z\0", 5)},
      {"a surrogate", "\xED\xA0\x80", std::string("???\0", 4)},
      {"a cut sequence at the end", "a\xE2\x82", std::string("a??\0", 4)},
      {"a byte no character starts", "\xFF" "b", std::string("?b\0", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(Program(c.utf8), c.program) << c.what;
}

TEST(DesktopText, TheProgramsTextGoesOutAsUtf8WithLfLines) {
  const std::string windows("a\r\nb\xE9\x80\0ignored", 13);
  EXPECT_EQ(nbdisplay::DesktopText(std::vector<UInt8>(windows.begin(), windows.end())), "a\nb\xC3\xA9\xE2\x82\xAC");
  const std::string back = "x\ny \xC3\xA9";
  EXPECT_EQ(nbdisplay::DesktopText(nbdisplay::ProgramText(back)), back);
}

}  // namespace
