/*
** Text crossing between the program and the desktop's clipboard. The
** program's side is Windows-1252 with CR LF line ends, ended by a zero; the
** desktop's is UTF-8 with LF line ends.
**
** The desktop's text comes from other programs and may be anything: a byte
** that starts no well-formed UTF-8 character (a stray continuation, a cut
** sequence, an overlong form, a surrogate) comes in as '?', one per byte,
** like a character Windows-1252 lacks, so no malformed text turns into
** other characters or into a zero that would cut the text short. Line ends
** already written CR LF stay one line end.
*/
#include "platform/display/desktop_text.h"

#include "platform/text/cp1252.h"
#include "platform/text/macroman.h"

namespace nbdisplay {
namespace {

constexpr UInt8 kCR = '\r';
constexpr UInt8 kLF = '\n';
constexpr UInt8 kUnknown = '?';

}  // namespace

std::string DesktopText(const std::vector<UInt8>& cp1252) {
  std::string plain;
  for (UInt8 b : cp1252) {
    if (b == 0) break;
    if (b == kCR) continue;
    plain += char(b);
  }
  return nbtext::Cp1252ToUtf8(plain);
}

std::vector<UInt8> ProgramText(const std::string& utf8) {
  std::vector<UInt8> out;
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    UInt8 b = kUnknown;
    if (!nbtext::DecodeUtf8(utf8, &i, &cp)) {
      ++i;
    } else if (cp == kLF) {
      if (out.empty() || out.back() != kCR) out.push_back(kCR);
      b = kLF;
    } else if (cp == 0) {
      b = kUnknown;
    } else if (cp < 0x80) {
      b = UInt8(cp);
    } else if (!nbtext::UnicodeToCp1252(cp, &b)) {
      b = kUnknown;
    }
    out.push_back(b);
  }
  out.push_back(0);
  return out;
}

}  // namespace nbdisplay
