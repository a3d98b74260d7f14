/*
** Message texts: putting values in for the placeholders of a text, and the
** standard answer to a command that is not available.
**
** Placeholders are the four texts of the program's string list (at most 15
** characters each); an empty one never matches, so a missing resource leaves
** message texts as they are instead of matching everywhere. Texts inserted
** for a placeholder are not scanned again, so a replacement that itself
** holds a placeholder cannot loop.
*/
#include "message_texts.h"

#include <algorithm>
#include <cstring>

#include "pascal_strings.h"
#include "layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/intl/script.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr SInt16 kPlaceholderStrings = 616;
constexpr SInt16 kFirstPlaceholderItem = 2;
constexpr int kPlaceholderCount = 4;
constexpr UInt8 kPlaceholderLimit = 15;
constexpr SInt16 kSorryStrings = 600;
constexpr SInt16 kSorryItem = 10;
constexpr SInt16 kSorryAlert = 600;

}  // namespace

extern "C" {

void ParamTextInPlace(StringPtr s, ConstStr255Param r1, ConstStr255Param r2, ConstStr255Param r3,
                      ConstStr255Param r4) {
  Str255 placeholders[kPlaceholderCount];
  for (int k = 0; k < kPlaceholderCount; ++k) {
    GetIndString(placeholders[k], kPlaceholderStrings, SInt16(kFirstPlaceholderItem + k));
    placeholders[k][0] = std::min<UInt8>(placeholders[k][0], kPlaceholderLimit);
  }
  Str255 original;
  std::memcpy(original, s, size_t(s[0]) + 1);
  ConstStr255Param replacements[kPlaceholderCount] = {r1, r2, r3, r4};
  for (auto& r : replacements) {
    if (r == s) r = original;
  }
  CharByteTable twoByte;
  ParseTable(twoByte);

  int position = 1;
  while (position <= s[0]) {
    bool replaced = false;
    for (int k = 0; k < kPlaceholderCount && !replaced; ++k) {
      const UInt8 n = placeholders[k][0];
      if (n == 0 || s[0] - position + 1 < n || std::memcmp(s + position, placeholders[k] + 1, n) != 0) continue;
      pstrdelete(s, position, n);
      const UInt8 before = s[0];
      if (replacements[k] != nullptr) pstrinsert(replacements[k], s, position);
      position += s[0] - before;
      replaced = true;
    }
    if (!replaced) position += twoByte[s[position]] != 0 ? 2 : 1;
  }
}

SInt16 SorryGuy(void) {
  Str255 message;
  GetIndString(message, kSorryStrings, kSorryItem);
  const Str255 empty = {0};
  ParamText(message, empty, empty, empty);
  return nbhooks::StopAlert(kSorryAlert);
}

}  // extern "C"
