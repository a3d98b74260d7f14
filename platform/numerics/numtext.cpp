/*
** NumToString and StringToNum. StringToNum wraps rather than saturates: the
** program's integer parser detects overflow by formatting the value again
** and comparing texts, which only works when an overflowed text reads back
** as a different number.
*/
#include "platform/numerics/numtext.h"

#include <cstdio>
#include <cstring>

extern "C" {

void NumToString(SInt32 theNum, Str255 theString) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(theNum));
  theString[0] = static_cast<unsigned char>(n);
  std::memcpy(theString + 1, buf, size_t(n));
}

void StringToNum(ConstStr255Param theString, SInt32* theNum) {
  const int length = theString[0];
  int i = 1;
  bool negative = false;
  if (length >= 1 && (theString[1] == '-' || theString[1] == '+')) {
    negative = theString[1] == '-';
    i = 2;
  }
  UInt32 value = 0;
  for (; i <= length; ++i) value = value * 10u + UInt32(theString[i] - '0');
  if (negative) value = 0u - value;
  *theNum = static_cast<SInt32>(value);
}
}
