/*
** Length-prefixed strings for tests: made from C++ text, cut at 255
** characters (the most a length byte counts, and the size of a Str255's
** text), and read back as std::string.
*/
#ifndef NB_TESTS_SUPPORT_PASCAL_TEXT_H
#define NB_TESTS_SUPPORT_PASCAL_TEXT_H

#include <string>
#include <string_view>

#include "platform/types.h"

namespace nbtest {

/* Copies at most 255 characters of `text` into `destination`. */
void SetPascal(StringPtr destination, std::string_view text);

/* A Str255 holding `text`, cut at 255 characters, to hand to the calls
   that take one. */
struct PStr {
  Str255 bytes;
  explicit PStr(std::string_view text) { SetPascal(bytes, text); }
  operator ConstStr255Param() const { return bytes; }
  StringPtr ptr() { return bytes; }
};

/* The characters of a length-prefixed string. */
std::string Text(ConstStr255Param s);

}  // namespace nbtest

#endif
