/*
** Currency amounts as text: reading an amount under the currency formats
** and writing it under one of them.
**
** Reading tries the value's own format first and then every other one in
** index order; the first format under which the text reads decides the
** value's format (its flavor) and the number of decimals typed its digits.
** Writing groups the integer digits in threes, places the symbol and the
** sign as the format's flags say, and scales amounts of more than fifteen
** integer digits by a power of 1000 shown as " E<n>" behind the text, so
** that the digits shown never exceed the 20 a decimal record holds.
*/
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "char_classes.h"
#include "finger_values.h"
#include "foundation/currency_formats.h"
#include "foundation/currency_text.h"
#include "foundation/value_text_internal.h"

namespace {

constexpr int kMaxIntegerDigits = 20;
constexpr int kMaxShownIntegerExponent = 14;
constexpr int kMaxDigits = 21;
constexpr double kFlavorNameAmount = -1234567.89;
constexpr size_t kCurrencyTextLimit = 255;

/* The symbol as matched: it skips a leading blank and ends at a NUL or a space. */
size_t SymbolForMatching(const CurrencyFormat& format, const char** symbol) {
  const char* s = format.symbol;
  if (CharIsBlank(UInt8(s[0]))) ++s;
  size_t n = 0;
  while (s[n] != 0 && s[n] != ' ') ++n;
  *symbol = s;
  return n;
}

/* One attempt to read `text` under `format`. */
bool ParseUnder(const CurrencyFormat& format, const char* text, double* amount, SInt16* decimals) {
  const char* symbol;
  const size_t symbolLength = SymbolForMatching(format, &symbol);
  const bool symbolFirst = (format.flags & kCurrencySymbolFirst) != 0;
  size_t symbolAt = 0;
  bool symbolDone = false;
  int integerDigits = 0, fractionDigits = 0, digitCount = 0;
  int sinceThousands = 0;
  bool thousandsSeen = false, lastWasThousands = false, decimalSeen = false, leadingZero = false;
  bool sign = false, parenOpen = false, parenClosed = false;
  /* The digits as written, read once at the end so that the amount is the
     double nearest the text (a sum of digit / 10^k is not). */
  char number[2 * kMaxIntegerDigits + 256];
  size_t numberLength = 0;

  for (const char* p = text; *p != 0; ++p) {
    const UInt8 c = UInt8(*p);
    if (CharIsBlank(c)) continue;
    if (!symbolDone && symbolLength > 0 && CharsEqualIgnoringCase(c, UInt8(symbol[symbolAt]))) {
      if (symbolAt == 0 && (digitCount == 0 ? !symbolFirst : symbolFirst)) return false;
      if (++symbolAt == symbolLength) symbolDone = true;
      continue;
    }
    if (symbolAt > 0 && !symbolDone) return false;
    if (CharIsDigitClass(c)) {
      if (parenClosed) return false;
      const int digit = c - '0';
      ++digitCount;
      if (decimalSeen) {
        ++fractionDigits;
      } else {
        if (integerDigits == 0) leadingZero = digit == 0;
        if (++integerDigits > kMaxIntegerDigits) return false;
        ++sinceThousands;
      }
      if (numberLength < sizeof number - 1) number[numberLength++] = char(c);
      lastWasThousands = false;
    } else if (c == format.decimalSeparator) {
      if (decimalSeen) return false;
      if (thousandsSeen && sinceThousands != 3) return false;
      decimalSeen = true;
      if (numberLength < sizeof number - 1) number[numberLength++] = '.';
      lastWasThousands = false;
    } else if (c == format.thousandsSeparator) {
      if (digitCount == 0 || decimalSeen || lastWasThousands) return false;
      if (thousandsSeen && sinceThousands != 3) return false;
      /* The first group: one to three digits, not starting with 0. */
      if (!thousandsSeen && (integerDigits > 3 || leadingZero)) return false;
      thousandsSeen = true;
      lastWasThousands = true;
      sinceThousands = 0;
    } else if (c == '-' || c == '(') {
      if (sign || digitCount > 0) return false;
      sign = true;
      parenOpen = c == '(';
    } else if (c == ')') {
      if (!parenOpen || digitCount == 0) return false;
      parenOpen = false;
      parenClosed = true;
    } else {
      return false;
    }
  }
  if (parenOpen || digitCount == 0) return false;
  if (thousandsSeen && !decimalSeen && sinceThousands != 3) return false;
  double value = 0;
  if (std::from_chars(number, number + numberLength, value).ec != std::errc()) return false;
  if (sign && value != 0) value = -value;
  *amount = value;
  *decimals = SInt16(fractionDigits);
  return true;
}

struct Output {
  char text[kCurrencyTextLimit + 1];
  size_t n = 0;
  void Put(char c) {
    if (n < kCurrencyTextLimit) text[n++] = c;
  }
  void Put(const char* s) {
    while (*s != 0) Put(*s++);
  }
};

}  // namespace

bool FormatCurrency(SInt16 flavor, SInt16 digits, double x, StringPtr destination) {
  destination[0] = 0;
  CurrencyFormat format;
  if (!CurrencyFormatAt(flavor, &format)) return false;

  int p = x == 0 ? 0 : SInt16(std::floor(std::log10(std::fabs(x))));
  int scale = 0;
  if (p < 0) {
    p = 0;
  } else if (p > kMaxShownIntegerExponent) {
    scale = p - kMaxShownIntegerExponent;
    p = kMaxShownIntegerExponent;
    const int raise = (3 - scale % 3) % 3;
    scale += raise;
    p -= raise;
  }
  const int e = p + 1;
  const int d = std::max(0, digits + e < kMaxDigits ? int(digits) : kMaxDigits - 1 - e);

  decform fixed = {FIXEDDECIMAL, 0, SInt16(d)};
  decimal dec;
  ConvertToDecimal(&fixed, x, &dec);
  if (dec.sig.length == 0 || dec.sig.text[0] < '0' || dec.sig.text[0] > '9') return false;
  int exp = dec.exp - scale;
  int length = dec.sig.length;
  if (exp < 0 && exp != -d && length + exp + d < kMaxDigits) {
    length = std::max(0, length + exp + d);
    exp = -d;
  }

  /* Integer and fraction digits of digits x 10^exp. */
  char integer[kMaxDigits + kDecimalMaxDigits + 1];
  char fractionDigits[kDecimalMaxDigits + 1];
  int integerCount = 0, fractionCount = 0;
  const int fractionLength = exp < 0 ? -exp : 0;
  const int integerLength = length - fractionLength;
  for (int i = 0; i < integerLength && integerCount < int(sizeof integer); ++i) integer[integerCount++] = char(dec.sig.text[i]);
  for (int i = 0; i < exp && integerCount < int(sizeof integer); ++i) integer[integerCount++] = '0';
  for (int i = 0; i < fractionLength && fractionCount < kDecimalMaxDigits; ++i) {
    const int at = integerLength + i;
    fractionDigits[fractionCount++] = at < 0 ? '0' : char(dec.sig.text[at]);
  }
  int skip = 0;
  while (skip < integerCount && integer[skip] == '0') ++skip;

  const bool negative = x < 0;
  const bool minusSign = (format.flags & kCurrencyMinusSign) != 0;
  const bool symbolFirst = (format.flags & kCurrencySymbolFirst) != 0;
  Output out;
  if (negative && !minusSign) out.Put('(');
  if (symbolFirst) out.Put(format.symbol);
  if (negative && minusSign) out.Put('-');
  if (skip == integerCount) {
    if (format.flags & kCurrencyLeadingZero) out.Put('0');
  } else {
    for (int i = skip; i < integerCount; ++i) {
      const int left = integerCount - i;
      if (i > skip && left % 3 == 0) out.Put(char(format.thousandsSeparator));
      out.Put(integer[i]);
    }
  }
  bool fractionZero = true;
  for (int i = 0; i < fractionCount; ++i) fractionZero = fractionZero && fractionDigits[i] == '0';
  if (d > 0 && (!fractionZero || (format.flags & kCurrencyKeepZeroDecimals))) {
    out.Put(char(format.decimalSeparator));
    for (int i = 0; i < fractionCount; ++i) out.Put(fractionDigits[i]);
    for (int i = fractionCount; i < digits; ++i) out.Put('0');
  }
  if (!symbolFirst) out.Put(format.symbol);
  if (negative && !minusSign) out.Put(')');
  if (scale != 0) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, " E%d", scale);
    out.Put(buffer);
  }
  destination[0] = UInt8(out.n);
  std::memcpy(destination + 1, out.text, out.n);
  return true;
}

SInt32 CurrencyParseText(Finger* f, ConstStr255Param text) {
  char cText[256];
  const size_t n = text[0];
  std::memcpy(cText, text + 1, n);
  cText[n] = 0;
  const SInt16 count = CurrencyFormatCount();
  const SInt16 own = f->flavor;
  double amount = 0;
  SInt16 decimals = 0;
  CurrencyFormat format;
  InitCharTypeTable();
  for (SInt16 attempt = -1; attempt < count; ++attempt) {
    const SInt16 index = attempt < 0 ? own : attempt;
    if (attempt >= 0 && index == own) continue;
    if (!CurrencyFormatAt(index, &format)) continue;
    if (ParseUnder(format, cText, &amount, &decimals)) {
      f->flavor = index;
      f->digits = decimals;
      SetValueOf<double>(f, amount);
      return kTypeHandlerDone;
    }
  }
  return kTypeHandlerFailed;
}

SInt32 CurrencyFormatText(const Finger* f, StringPtr destination) {
  return FormatCurrency(f->flavor, f->digits, ValueOf<double>(f), destination) ? kTypeHandlerDone
                                                                               : kTypeHandlerFailed;
}

SInt32 CurrencyFlavorName(const Finger* f, StringPtr destination) {
  CurrencyFormat format;
  if (!CurrencyFormatAt(f->flavor, &format)) return kTypeHandlerFailed;
  if (!FormatCurrency(f->flavor, f->digits, kFlavorNameAmount, destination)) return kTypeHandlerFailed;
  for (const char* s = format.name; *s != 0 && destination[0] < 255; ++s) destination[++destination[0]] = UInt8(*s);
  return kTypeHandlerDone;
}
