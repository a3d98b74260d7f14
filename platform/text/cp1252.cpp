#include "platform/text/cp1252.h"

#include "platform/text/macroman.h"

namespace nbtext {

namespace {

/* Bytes 0x80-0x9F; the rest of the code page is Latin-1 and maps to itself. */
constexpr char16_t kC1Block[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return char32_t(kC1Block[byte - 0x80]);
  return char32_t(byte);
}

bool UnicodeToCp1252(char32_t codePoint, uint8_t* byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    *byte = uint8_t(codePoint);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (char32_t(kC1Block[i]) == codePoint) {
      *byte = uint8_t(0x80 + i);
      return true;
    }
  }
  return false;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (char c : cp1252) AppendUtf8(Cp1252ToUnicode(uint8_t(c)), &out);
  return out;
}

bool Utf8ToCp1252(std::string_view utf8, std::string* out) {
  out->clear();
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp;
    uint8_t byte;
    if (!DecodeUtf8(utf8, &pos, &cp) || !UnicodeToCp1252(cp, &byte)) return false;
    out->push_back(char(byte));
  }
  return true;
}

}  // namespace nbtext
