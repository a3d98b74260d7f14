/*
** Windows-1252, the character set of file names in FSSpec records and of the
** Windows-API stand-ins, and its meeting point with Unicode at the system's
** edge, where names on disk are UTF-8. The mapping is the one Windows itself
** uses: the five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
** 0x90, 0x9D) stand for the C1 controls of the same value, so every byte has
** a Unicode form and survives a round trip.
*/
#ifndef NB_PLATFORM_TEXT_CP1252_H
#define NB_PLATFORM_TEXT_CP1252_H

#include <cstdint>
#include <string>
#include <string_view>

namespace nbtext {

/* The Unicode code point of a Windows-1252 byte. */
char32_t Cp1252ToUnicode(uint8_t byte);

/* The Windows-1252 byte of a code point; false when it has none. */
bool UnicodeToCp1252(char32_t codePoint, uint8_t* byte);

/* Windows-1252 bytes as UTF-8; every byte has a form. */
std::string Cp1252ToUtf8(std::string_view cp1252);

/* UTF-8 as Windows-1252 bytes. False, with `out` unspecified, when the text
   is not valid UTF-8 or holds a character the code page lacks. */
bool Utf8ToCp1252(std::string_view utf8, std::string* out);

}  // namespace nbtext

#endif
