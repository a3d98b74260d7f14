/*
** Stand-in RelString: byte order, upper case folded to lower when case is
** not significant; diacritical marks are not folded. Weak, so the real
** international utilities replace it when linked.
*/
#include "pending/intl_compare.h"

#include <algorithm>
#include <cctype>

extern "C" __attribute__((weak)) short RelString(ConstStr255Param aStr, ConstStr255Param bStr,
                                                 Boolean caseSensitive, Boolean) {
  int n = std::min(aStr[0], bStr[0]);
  for (int i = 1; i <= n; ++i) {
    int a = caseSensitive ? aStr[i] : std::tolower(aStr[i]);
    int b = caseSensitive ? bStr[i] : std::tolower(bStr[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  if (aStr[0] == bStr[0]) return 0;
  return aStr[0] < bStr[0] ? -1 : 1;
}
