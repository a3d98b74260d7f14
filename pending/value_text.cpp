/*
** Stand-in value text: numbers through the C library, nothing locale-aware.
*/
#include "pending/value_text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr SInt16 kNotAValue = 2;

void PutText(StringPtr destination, const std::string& text) {
  size_t n = std::min<size_t>(text.size(), 255);
  destination[0] = (unsigned char)n;
  std::memcpy(destination + 1, text.data(), n);
}

}  // namespace

extern "C" {

SInt16 DoStatEdits(ConstStr255Param text, UInt32 type, ObjectID owner, Finger* f) {
  std::string s(reinterpret_cast<const char*>(text + 1), text[0]);
  if (s.empty()) {
    f->type = type;
    ReturnMissing(f);
    return 0;
  }
  char* end = nullptr;
  errno = 0;
  double x = std::strtod(s.c_str(), &end);
  if (end == s.c_str() || *end != 0 || errno == ERANGE) return kNotAValue;
  switch (type) {
    case kShortType:
    case kLongType:
    case kEnumType:
    case kDateType:
      if (x != std::floor(x)) return kNotAValue;
      [[fallthrough]];
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kSingleType: {
      f->type = type;
      f->owner = owner;
      ExtendedToInternal(f, x);
      return 0;
    }
    default:
      return kNotAValue;
  }
}

void MString(StringPtr destination, Finger* f, SInt16 digits, SInt32) {
  destination[0] = 0;
  if (f == nullptr) return;
  f->digits = digits;
  if (IsMissing(f)) return;
  if (f->type == kTextType || f->type == kCompileMeType) {
    const unsigned char* s;
    std::memcpy(&s, f->value, sizeof s);
    std::memcpy(destination, s, size_t(s[0]) + 1);
    return;
  }
  double x = 0;
  ConvertType(f, &x);
  char buffer[400];
  bool integral = f->type == kShortType || f->type == kLongType || f->type == kEnumType || f->type == kDateType;
  std::snprintf(buffer, sizeof buffer, "%.*f", integral ? 0 : std::max<int>(digits, 0), x);
  PutText(destination, buffer);
}
}
