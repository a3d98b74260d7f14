/*
** Code page conversion of transfer files between Macintosh Roman (10000)
** and Windows 1252, over the platform's character set tables: 102 codes
** follow the standard mapping of the two character sets and the 26 without
** a counterpart are paired one to one, the two directions exact inverses,
** so a text that goes out and comes back keeps every byte. Bytes below 128
** are the same in both; a zero byte ends the text, as the stored strings
** were once C strings.
*/
#include "data_set_files.h"
#include "platform/text/charsets.h"

extern "C" {

SInt16 ChooseCodePageConversion(SInt16 fromCodePage, SInt16 toCodePage) {
  if (fromCodePage == kCodePageWindowsLatin && toCodePage == kCodePageMacRoman) return kWindowsToMac;
  if (fromCodePage == kCodePageMacRoman && toCodePage == kCodePageWindowsLatin) return kMacToWindows;
  return kNoConversion;
}

void ConvertCodePageText(SInt16 direction, UInt8* bytes, SInt32 length) {
  if (bytes == nullptr || (direction != kMacToWindows && direction != kWindowsToMac)) return;
  for (SInt32 i = 0; i < length && bytes[i] != 0; ++i) {
    bytes[i] = direction == kMacToWindows ? nbtext::MacRomanToWindows1252(bytes[i])
                                          : nbtext::Windows1252ToMacRoman(bytes[i]);
  }
}

}  // extern "C"
