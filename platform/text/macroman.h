/*
** Mac Roman, the character set of the program's own text, and its meeting
** point with Unicode at the system's edges: file names on disk, the system
** clipboard, glyph lookup and the UTF-8 sources of the resource compiler.
** The mapping is the standard one of the current Mac OS Roman encoding
** (0xDB is the euro sign, 0xF0 the private-use logo U+F8FF).
*/
#ifndef NB_PLATFORM_TEXT_MACROMAN_H
#define NB_PLATFORM_TEXT_MACROMAN_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nbtext {

/* The Unicode code point of a Mac Roman byte. */
char32_t MacRomanToUnicode(uint8_t byte);

/* The Mac Roman byte of a code point; false when it has none. */
bool UnicodeToMacRoman(char32_t codePoint, uint8_t* byte);

/* Mac Roman bytes as UTF-8; every byte has a form. */
std::string MacRomanToUtf8(std::string_view macRoman);

/* UTF-8 as Mac Roman bytes. False, with `out` unspecified, when the text is
   not valid UTF-8 or holds a character that Mac Roman lacks. */
bool Utf8ToMacRoman(std::string_view utf8, std::string* out);

/* One code point from UTF-8 at `*pos`, advancing it; false at malformed input. */
bool DecodeUtf8(std::string_view utf8, size_t* pos, char32_t* codePoint);
void AppendUtf8(char32_t codePoint, std::string* out);

}  // namespace nbtext

#endif
