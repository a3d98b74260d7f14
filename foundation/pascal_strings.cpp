/*
** Length-prefixed string operations.
**
** Every operation keeps a result at most 255 characters long and never reads
** past a source's length byte or a handle's size, so a short or empty handle
** gives a short or empty string rather than stray bytes. Only one script
** system is enabled on this platform, so no cut ever has to avoid splitting a
** two-byte character and trimming is the plain trim of spaces.
*/
#include "pascal_strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "memory_wrappers.h"
#include "platform/intl/intl_resources.h"

namespace {

constexpr int kMaxPString = 255;
constexpr unsigned char kSpace = ' ';
constexpr unsigned char kDefaultListSeparator = ',';
/* The list separator's place in the 'itl0' record: decimal point, thousands, list. */
constexpr Size kListSeparatorOffset = 2;
constexpr int kHexDigits = 8;

}  // namespace

extern "C" {

void PStrCopy(ConstStr255Param source, StringPtr destination, SInt32 bufferSize) {
  if (bufferSize < 1) return;
  int length = source[0];
  if (length >= bufferSize) length = bufferSize - 1;
  std::memmove(destination + 1, source + 1, size_t(length));
  destination[0] = (unsigned char)length;
}

void pstrdelete(StringPtr s, SInt32 position, SInt32 count) {
  int length = s[0];
  if (count < 1 || count > kMaxPString || position < 1 || position > length) return;
  if (position + count > length) {
    s[0] = (unsigned char)(position - 1);
    return;
  }
  std::memmove(s + position, s + position + count, size_t(length - (position + count) + 1));
  s[0] = (unsigned char)(length - count);
}

void pstrinsert(ConstStr255Param source, StringPtr destination, SInt32 position) {
  int length = destination[0];
  if (position < 1 || position > length + 1) return;
  /* Head, source, tail, cut at 255: the tail goes first, then the source's end. */
  unsigned char result[kMaxPString * 3];
  int head = position - 1;
  int n = 0;
  std::memcpy(result, destination + 1, size_t(head));
  n += head;
  std::memcpy(result + n, source + 1, source[0]);
  n += source[0];
  std::memcpy(result + n, destination + position, size_t(length - head));
  n += length - head;
  n = std::min(n, kMaxPString);
  std::memcpy(destination + 1, result, size_t(n));
  destination[0] = (unsigned char)n;
}

SInt32 pstrcmp(ConstStr255Param a, ConstStr255Param b) {
  int shorter = std::min(a[0], b[0]);
  for (int i = 1; i <= shorter; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  if (a[0] == b[0]) return 0;
  return a[0] < b[0] ? -1 : 1;
}

SInt16 MyConCat(StringPtr destination, ConstStr255Param source) {
  int length = destination[0];
  int add = std::min<int>(source[0], kMaxPString - length);
  std::memmove(destination + 1 + length, source + 1, size_t(add));
  destination[0] = (unsigned char)(length + add);
  return destination[0];
}

void ReverseConcat(StringPtr destination, ConstStr255Param source) {
  int length = destination[0];
  int add = std::min<int>(source[0], kMaxPString - length);
  unsigned char front[kMaxPString];
  std::memcpy(front, source + 1, size_t(add));
  std::memmove(destination + 1 + add, destination + 1, size_t(length));
  std::memcpy(destination + 1, front, size_t(add));
  destination[0] = (unsigned char)(length + add);
}

SInt16 MyCharConCat(StringPtr s, unsigned char c) {
  if (s[0] < kMaxPString) {
    s[0]++;
    s[s[0]] = c;
  }
  return s[0];
}

Boolean EqualStringChar(ConstStr255Param s, unsigned char c) { return s[0] == 1 && s[1] == c; }

void TextToStr(SInt32 n, Handle text, StringPtr destination) {
  destination[0] = 0;
  if (text == nullptr || *text == nullptr) return;
  n = std::clamp<SInt32>(n, 0, kMaxPString);
  n = std::min<SInt32>(n, GetHandleSize(text));
  std::memcpy(destination + 1, *text, size_t(n));
  destination[0] = (unsigned char)n;
}

void TrimmedTextToStr(Handle text, SInt16 length, StringPtr destination) {
  destination[0] = 0;
  if (text == nullptr || *text == nullptr || length <= 0) return;
  SInt32 n = std::min<SInt32>(length, GetHandleSize(text));
  const auto* bytes = reinterpret_cast<const unsigned char*>(*text);
  SInt32 first = 0;
  while (first < n && bytes[first] == kSpace) ++first;
  SInt32 last = n;
  while (last > first && bytes[last - 1] == kSpace) --last;
  SInt32 count = std::min<SInt32>(last - first, kMaxPString);
  std::memcpy(destination + 1, bytes + first, size_t(count));
  destination[0] = (unsigned char)count;
}

void TrimBlanks(StringPtr text) {
  SInt32 first = 1, last = text[0];
  while (first <= last && text[first] == kSpace) ++first;
  while (last >= first && text[last] == kSpace) --last;
  const SInt32 count = last >= first ? last - first + 1 : 0;
  std::memmove(text + 1, text + first, size_t(count));
  text[0] = (unsigned char)count;
}

Ptr NewPtrFromPString(ConstStr255Param s) {
  Ptr p = NiceNewPtr(s[0] + 1);
  if (p != nullptr) std::memcpy(p, s, size_t(s[0]) + 1);
  return p;
}

void OSTypeToPString(OSType code, StringPtr destination) {
  std::memcpy(destination + 1, &code, 4);
  destination[0] = 4;
}

OSType PStringToOSType(ConstStr255Param s) {
  unsigned char bytes[4] = {0, 0, 0, 0};
  std::memcpy(bytes, s + 1, std::min<size_t>(s[0], 4));
  OSType code;
  std::memcpy(&code, bytes, 4);
  return code;
}

void LongToHexPString(SInt32 value, StringPtr destination) {
  static const char kDigits[] = "0123456789ABCDEF";
  UInt32 bits = UInt32(value);
  for (int i = kHexDigits; i >= 1; --i) {
    destination[i] = (unsigned char)kDigits[bits & 0xF];
    bits >>= 4;
  }
  destination[0] = kHexDigits;
}

unsigned char GetListSeparator(void) {
  Handle itl0 = GetIntlResource(0);
  if (itl0 == nullptr || *itl0 == nullptr || GetHandleSize(itl0) <= kListSeparatorOffset) {
    return kDefaultListSeparator;
  }
  return (unsigned char)(*itl0)[kListSeparatorOffset];
}

void LongToCString(char* buffer, SInt32 value) {
  if (buffer != nullptr) std::sprintf(buffer, "%ld", long(value));
}

void RectToDebugText(char* buffer, const Rect* r) {
  if (buffer != nullptr) std::sprintf(buffer, "TLBR (%d, %d, %d, %d)", r->top, r->left, r->bottom, r->right);
}

void PointToDebugText(char* buffer, Point pt) {
  if (buffer != nullptr) std::sprintf(buffer, "HV (%d, %d)", pt.h, pt.v);
}

/*
** The caller's buffer holds maximumLength characters and a terminator; a
** huge value has over 300 digits, so the text is always cut to the maximum
** rather than only when the maximum is below 255.
*/
void DoubleToFixed3Text(char* buffer, double x, SInt16 maximumLength) {
  if (buffer == nullptr) return;
  if (maximumLength < 0) maximumLength = 0;
  std::snprintf(buffer, size_t(maximumLength) + 1, "%0.3lf", x);
}

}  // extern "C"
