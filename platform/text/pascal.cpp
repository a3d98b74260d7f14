/*
** C text into a length-prefixed string (see pascal.h).
*/
#include "platform/text/pascal.h"

#include <cstring>

namespace {

constexpr size_t kMaxPascalLength = 255;

}  // namespace

extern "C" void CopyCStringToPascal(const char* source, StringPtr destination) {
  if (destination == nullptr) return;
  const size_t length = source == nullptr ? 0 : strnlen(source, kMaxPascalLength);
  if (length > 0) std::memmove(destination + 1, source, length);
  destination[0] = static_cast<unsigned char>(length);
}
