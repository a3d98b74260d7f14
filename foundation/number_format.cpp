/*
** Number formatting: the six display formats of the floating types, the
** three text layouts of a decimal record (fixed, scientific, engineering)
** and the fallback that drops digits until a text fits its column.
**
** Every number goes through a correctly rounded binary-to-decimal
** conversion (round to nearest, ties to even, on the exact value of the
** double), so a text never shows a digit the value does not have. The
** platform's num2dec gives that result but builds big integers on the heap;
** since this runs once per visible cell, the common cases use the C++
** library's shortest-exact-digits conversion (std::to_chars with a
** precision, which is exact and correctly rounded in the same way and
** allocates nothing) and reshape its digits into the decimal record
** num2dec would have written. Rare cases (non-finite values, a rounding
** direction other than to-nearest, negative or very many decimals) go to
** num2dec itself, so both routes always agree.
**
** Texts are built in length-prefixed stack buffers and cut at 255
** characters; widths are the current port's.
*/
#include <algorithm>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "finger_values.h"
#include "foundation/value_text_internal.h"
#include "formula_tokenizer.h"
#include "platform/quickdraw/quickdraw.h"
#include "value_text.h"

namespace {

constexpr int kDoublePrecision = 15;
constexpr int kSinglePrecision = 6;
constexpr SInt16 kLastFlavor = 5;
/* Decimals beyond this go to num2dec: to_chars would only append zeros. */
constexpr int kFastMaxDecimals = 40;
/* The largest double has 309 integer digits. */
constexpr size_t kConvertBuffer = 400;
constexpr SInt16 kMaxHashes = 80;
constexpr unsigned char kHash = '#';

unsigned char DecimalSeparator() { return GetFormulaNumberFormat()->decimalChar; }

bool IsDigitChar(UInt8 c) { return c >= '0' && c <= '9'; }

void SetDigits(decimal* d, const char* digits, size_t n) {
  n = std::min<size_t>(n, kDecimalMaxDigits);
  d->sig.length = UInt8(n);
  std::memcpy(d->sig.text, digits, n);
}

/*
** num2dec's record from to_chars's digits. Fixed style: the digits of the
** value rounded at the requested decimal, leading zeros dropped, exponent
** -decimals; when more than the record's 20 digits remain, trailing zeros
** give way (the exponent rises) and a result that still does not fit is
** "?". Float style: exactly that many significant digits (1 to 20).
*/
bool FastNum2Dec(const decform* f, double x, decimal* d) {
  if (!std::isfinite(x) || std::fegetround() != FE_TONEAREST) return false;
  const bool fixed = f->style == FIXEDDECIMAL;
  if (fixed && (f->digits < 0 || f->digits > kFastMaxDecimals)) return false;
  std::memset(d, 0, sizeof *d);
  d->sgn = std::signbit(x) ? 1 : 0;
  if (x == 0) {
    SetDigits(d, "0", 1);
    d->exp = fixed ? SInt16(-f->digits) : 0;
    return true;
  }
  char buffer[kConvertBuffer];
  const double a = std::fabs(x);
  if (fixed) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, int(f->digits));
    if (result.ec != std::errc()) return false;
    char digits[kConvertBuffer];
    size_t n = 0;
    for (const char* p = buffer; p < result.ptr; ++p) {
      if (*p == '.' || (n == 0 && *p == '0')) continue;
      digits[n++] = *p;
    }
    int exp = -f->digits;
    if (n == 0) {
      SetDigits(d, "0", 1);
      d->exp = SInt16(exp);
      return true;
    }
    while (n > size_t(kDecimalMaxDigits) && digits[n - 1] == '0') {
      --n;
      ++exp;
    }
    if (n > size_t(kDecimalMaxDigits)) {
      SetDigits(d, "?", 1);
      return true;
    }
    SetDigits(d, digits, n);
    d->exp = SInt16(exp);
    return true;
  }
  const int significant = std::clamp<int>(f->digits, 1, kDecimalMaxDigits);
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, significant - 1);
  if (result.ec != std::errc()) return false;
  char digits[kDecimalMaxDigits];
  size_t n = 0;
  const char* p = buffer;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (IsDigitChar(UInt8(*p)) && n < sizeof digits) digits[n++] = *p;
  }
  int exponent = 0;
  if (p < result.ptr) std::from_chars(p + 1 + (p[1] == '+'), result.ptr, exponent);
  SetDigits(d, digits, n);
  d->exp = SInt16(exponent - (significant - 1));
  return true;
}

/* A stack text that keeps at most 255 characters. */
struct TextBuilder {
  StringPtr s;
  explicit TextBuilder(StringPtr destination, bool append = false) : s(destination) {
    if (!append) s[0] = 0;
  }
  void Put(unsigned char c) {
    if (s[0] < 255) s[++s[0]] = c;
  }
  void Put(const char* text) {
    while (*text != 0) Put(UInt8(*text++));
  }
  void PutZeros(long n) {
    for (long i = 0; i < n && s[0] < 255; ++i) Put('0');
  }
  void PutExponent(int e) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "E%d", e);
    Put(buffer);
  }
};

bool Fits(ConstStr255Param text, SInt16 width) { return StringWidth(text) <= width; }

void PutMissingText(StringPtr destination) { GetMissingValueText(destination, AlternateMissingTextInUse()); }

bool IsSpecial(const decimal& d) {
  return d.sig.length == 0 || d.sig.text[0] == '?' || d.sig.text[0] == 'I' || d.sig.text[0] == 'N';
}

void LayOut(const decimal* d, const decform* format, SInt16 flavor, double value, StringPtr destination) {
  if (format->style == FIXEDDECIMAL) {
    FixedFromDecimal(d, destination);
  } else if (flavor == kFlavorEngineering) {
    EngineeringFromDecimal(d, format, value, destination);
  } else {
    ScientificFromDecimal(d, destination);
  }
}

/* The decimal separator at the start of a number gets a "0" before it. */
void AddLeadingZero(StringPtr text) {
  const unsigned char separator = DecimalSeparator();
  int at = 0;
  if (text[0] >= 1 && text[1] == separator) {
    at = 1;
  } else if (text[0] >= 2 && text[1] == '-' && text[2] == separator) {
    at = 2;
  } else {
    return;
  }
  const int length = std::min<int>(text[0], 254);
  std::memmove(text + at + 1, text + at, size_t(length - at + 1));
  text[at] = '0';
  text[0] = UInt8(length + 1);
}

}  // namespace

void ConvertToDecimal(const decform* f, double x, decimal* d) {
  if (!FastNum2Dec(f, x, d)) num2dec(f, x, d);
}

extern "C" {

void TrimDecimalZeros(decimal* d) {
  if (d->sig.length == 0 || !IsDigitChar(d->sig.text[0])) return;
  int n = d->sig.length;
  int trimmed = 0;
  while (n > 0 && d->sig.text[n - 1] == '0') {
    --n;
    ++trimmed;
  }
  if (n == 0) {
    SetDigits(d, "0", 1);
    d->exp = 0;
    return;
  }
  d->sig.length = UInt8(n);
  d->exp = SInt16(d->exp + trimmed);
}

void FixedFromDecimal(const decimal* d, StringPtr destination) {
  TextBuilder text(destination);
  if (d->sgn) text.Put('-');
  const long length = d->sig.length;
  const long n = std::min<long>(length + d->exp, 255);
  for (long i = 0; i < n && destination[0] < 255; ++i) text.Put(i < length ? d->sig.text[i] : '0');
  if (d->exp < 0) {
    text.Put(DecimalSeparator());
    if (n < 0) text.PutZeros(-n);
    for (long i = std::max<long>(n, 0); i < length; ++i) text.Put(d->sig.text[i]);
  }
}

void ScientificFromDecimal(const decimal* d, StringPtr destination) {
  TextBuilder text(destination);
  if (d->sgn) text.Put('-');
  const int length = d->sig.length;
  if (length == 0) return;
  text.Put(d->sig.text[0]);
  if (length > 1) {
    text.Put(DecimalSeparator());
    for (int i = 1; i < length; ++i) text.Put(d->sig.text[i]);
  }
  const int e = length + d->exp - 1;
  if (e != 0) text.PutExponent(e);
}

void EngineeringFromDecimal(const decimal* d, const decform* format, double value, StringPtr destination) {
  int e = d->exp + d->sig.length - 1;
  int r = std::abs(e) % 3;
  if (e < 0) {
    if (r > 0) r = 3 - r;
    e -= r;
  } else {
    e -= r;
  }
  decimal more;
  const decimal* shown = d;
  if (r > 0) {
    decform wider = {FLOATDECIMAL, 0, SInt16(std::min<int>(format->digits + r, kDecimalMaxDigits + 3))};
    ConvertToDecimal(&wider, value, &more);
    shown = &more;
  }
  TextBuilder text(destination);
  if (shown->sgn) text.Put('-');
  const int length = shown->sig.length;
  for (int i = 0; i <= r; ++i) text.Put(i < length ? shown->sig.text[i] : '0');
  if (length > r + 1) {
    text.Put(DecimalSeparator());
    for (int i = r + 1; i < length; ++i) text.Put(shown->sig.text[i]);
  }
  if (e != 0) text.PutExponent(e);
}

void HashFill(SInt16 width, StringPtr destination) {
  const SInt16 charWidth = CharWidth(kHash);
  int count = charWidth == 0 ? width : width / charWidth;
  count = std::clamp<int>(count, 1, kMaxHashes);
  destination[0] = UInt8(count);
  std::memset(destination + 1, kHash, size_t(count));
}

void FitReal(double value, SInt16 flavor, decimal* d, const decform* format, StringPtr destination, SInt16 width,
             SInt16 digits) {
  TrimDecimalZeros(d);
  LayOut(d, format, flavor, value, destination);
  if (Fits(destination, width)) return;
  if (format->style == FIXEDDECIMAL && (std::abs(int(d->exp)) >= 10 || d->sig.length - d->exp > 9)) {
    decform scientific = {FLOATDECIMAL, 0, SInt16(std::min<int>(digits + 1, kDecimalMaxDigits))};
    decimal s;
    ConvertToDecimal(&scientific, value, &s);
    TrimDecimalZeros(&s);
    ScientificFromDecimal(&s, destination);
    if (Fits(destination, width)) return;
  }
  /* The conversion holds at most 20 significant digits, so more tries would repeat. */
  for (int k = std::min<int>(digits, kDecimalMaxDigits); k >= 1; --k) {
    decform shorter = {FLOATDECIMAL, 0, SInt16(k)};
    decimal s;
    ConvertToDecimal(&shorter, value, &s);
    TrimDecimalZeros(&s);
    if (flavor == kFlavorEngineering) {
      EngineeringFromDecimal(&s, &shorter, value, destination);
    } else {
      ScientificFromDecimal(&s, destination);
    }
    if (Fits(destination, width)) return;
  }
  HashFill(width, destination);
}

void FormatReal(Finger* f, StringPtr destination, SInt16 digits, SInt16 width, Boolean alternate) {
  destination[0] = 0;
  if (f == nullptr) return;
  const bool single = f->type == kSingleType;
  const double x = single ? double(ValueOf<float>(f)) : ValueOf<double>(f);
  const int precision = single ? kSinglePrecision : kDoublePrecision;
  const SInt16 flavor = std::clamp<SInt16>(f->flavor, kFlavorFixed, kLastFlavor);
  const double a = std::fabs(x);
  SInt16 shape = flavor;
  bool leadingZero = alternate;
  decimal d;
  decform format;

  bool scientific = flavor == kFlavorScientific || flavor == kFlavorEngineering;
  if (flavor == kFlavorFixedSmall && a > 0 && a < 1 && (digits == 0 || std::log10(a) < -digits)) scientific = true;
  if ((flavor == kFlavorFixed || flavor == kFlavorFixedOnly || flavor == kFlavorFixedSmall) && a > 1 &&
      digits + std::log10(a) >= precision) {
    scientific = true;
  }

  if (!scientific) {
    format = {FIXEDDECIMAL, 0, digits};
    ConvertToDecimal(&format, x, &d);
    const UInt8 first = d.sig.length > 0 ? d.sig.text[0] : '0';
    if (first == '0') {
      d.sgn = 0;
      if (flavor != kFlavorFixedOnly && x != 0) {
        scientific = true;
      } else if (flavor == kFlavorFixedTrimmed || digits <= 0) {
        destination[0] = 1;
        destination[1] = '0';
        return;
      } else {
        /* Zero keeps its decimals: 0.00. */
        char zeros[kDecimalMaxDigits];
        std::memset(zeros, '0', sizeof zeros);
        SetDigits(&d, zeros, size_t(std::min<int>(digits, kDecimalMaxDigits)));
        d.exp = SInt16(-digits);
        TextBuilder text(destination);
        text.Put(DecimalSeparator());
        text.PutZeros(digits);
        leadingZero = true;
      }
    } else if (first == '?') {
      scientific = true;
    } else if (first == 'I' || first == 'N') {
      PutMissingText(destination);
      return;
    } else {
      if (flavor == kFlavorFixed || flavor == kFlavorFixedTrimmed) {
        if (flavor == kFlavorFixedTrimmed) TrimDecimalZeros(&d);
        if (d.exp > 3 * int(std::floor(digits / 2.0)) && (d.sig.length - d.exp) < -5) scientific = true;
      } else if (flavor == kFlavorFixedSmall && a < 1) {
        const double y = DecimalToDouble(&d);
        if (y != x && std::log10(std::fabs(y - x) / 5) + (digits + 2 - d.exp - d.sig.length) > 0) scientific = true;
      }
      if (!scientific) {
        FixedFromDecimal(&d, destination);
        if (flavor != kFlavorFixedTrimmed) {
          TextBuilder more(destination, true);
          if (d.exp < 0 && -d.exp < digits) {
            more.PutZeros(d.exp + digits);
          } else if (d.exp >= 0 && digits >= 1) {
            more.Put(DecimalSeparator());
            more.PutZeros(digits);
          }
        }
      }
    }
  }

  if (scientific) {
    shape = flavor == kFlavorEngineering ? kFlavorEngineering : kFlavorScientific;
    format = {FLOATDECIMAL, 0, SInt16(std::clamp<int>(digits + 1, 1, kDecimalMaxDigits))};
    ConvertToDecimal(&format, x, &d);
    const UInt8 first = d.sig.length > 0 ? d.sig.text[0] : '0';
    if (first == '0') {
      d.sgn = 0;
      d.exp = 0;
    } else if (IsSpecial(d)) {
      PutMissingText(destination);
      return;
    }
    if (flavor == kFlavorFixedTrimmed) TrimDecimalZeros(&d);
    if (shape == kFlavorEngineering) {
      EngineeringFromDecimal(&d, &format, x, destination);
    } else {
      ScientificFromDecimal(&d, destination);
    }
  }

  if (leadingZero) AddLeadingZero(destination);
  if (Fits(destination, width)) return;
  if (shape == kFlavorFixedOnly) {
    HashFill(width, destination);
  } else {
    FitReal(x, shape, &d, &format, destination, width, digits);
  }
}

}  // extern "C"

double DecimalToDouble(const decimal* d) {
  const int length = d->sig.length;
  if (length == 0 || std::fegetround() != FE_TONEAREST) return dec2num(d);
  char buffer[kDecimalMaxDigits + 16];
  int n = 0;
  if (d->sgn) buffer[n++] = '-';
  for (int i = 0; i < length; ++i) {
    if (!IsDigitChar(d->sig.text[i])) return dec2num(d);
    buffer[n++] = char(d->sig.text[i]);
  }
  n += std::snprintf(buffer + n, sizeof buffer - size_t(n), "e%d", int(d->exp));
  double value = 0;
  auto result = std::from_chars(buffer, buffer + n, value);
  if (result.ec != std::errc()) return dec2num(d);
  return value;
}
