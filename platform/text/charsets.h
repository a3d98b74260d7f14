/*
** The program's two one-byte character sets and the conversion between them:
** Mac Roman for its own text, Windows-1252 for file names and the Windows
** stand-ins. The conversion is one table used everywhere (screen text, text
** export, transfer files, worksheets), and it is one to one: bytes 0-127 are
** unchanged and every byte 128-255 has exactly one partner, so a text that
** goes over and back comes out byte for byte as it went in. Where a Mac Roman
** character has no Windows-1252 counterpart it borrows one of the codes
** Windows-1252 leaves free or that Mac Roman lacks; files written on either
** system depend on exactly those pairings.
**
** The length-prefixed string helpers sit here as well because every caller of
** the conversions also moves between C and length-prefixed strings.
*/
#ifndef NB_PLATFORM_TEXT_CHARSETS_H
#define NB_PLATFORM_TEXT_CHARSETS_H

#include <cstdint>

#include "platform/types.h"

/* Flags of ASI_MacToAnsiBuf and ASI_AnsiToMacBuf: 1 converts and keeps line
   breaks (text export), 3 converts for the screen, where the 2 bit drops
   every CR and LF. The characters are converted whatever the flags. */
enum : short {
  kASIPlainText = 1,
  kASIScreenText = 3,
  kASIDropLineBreaksBit = 2,
};

namespace nbtext {

/* One byte through the conversion table; bytes below 128 are unchanged. */
uint8_t MacRomanToWindows1252(uint8_t macByte);
uint8_t Windows1252ToMacRoman(uint8_t ansiByte);

}  // namespace nbtext

extern "C" {

/* Convert `length` bytes from `source` into `destination` (which may be the
   same buffer; it must hold `length` bytes). Answers the number of bytes
   written, which is smaller than `length` only when line breaks were
   dropped. A nil buffer or a length below 1 converts nothing and answers 0. */
long ASI_MacToAnsiBuf(const char* source, char* destination, long length, short flags);
long ASI_AnsiToMacBuf(const char* source, char* destination, long length, short flags);

/* C string to length-prefixed string: at most 255 characters are kept, so
   `destination` needs 256 bytes. Source and destination may overlap. */
void ASI_CopyCtoP(const char* source, unsigned char* destination);

/* Length-prefixed string to C string: `destination` needs length + 1 bytes.
   Source and destination may be the same buffer (conversion in place). */
void ASI_CopyPtoC(const unsigned char* source, char* destination);

}  // extern "C"

#endif
