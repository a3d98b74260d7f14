/*
** Length-prefixed strings for tests (see pascal_text.h).
*/
#include "support/pascal_text.h"

#include <cstring>

namespace nbtest {

namespace {

constexpr size_t kMaxPascalLength = 255;

}  // namespace

void SetPascal(StringPtr destination, std::string_view text) {
  text = text.substr(0, kMaxPascalLength);
  destination[0] = static_cast<unsigned char>(text.size());
  if (!text.empty()) std::memcpy(destination + 1, text.data(), text.size());
}

std::string Text(ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

}  // namespace nbtest
