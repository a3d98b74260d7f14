/*
** Decimal conversion of doubles, correctly rounded in the current rounding
** direction.
**
** num2dec: every finite double is m x 2^e with an integer m < 2^53, so it has
** a finite decimal expansion: m x 2^e for e >= 0, or (m x 5^-e) x 10^e for
** e < 0. That expansion is formed exactly in multi-word integer arithmetic
** (at most 767 digits) and then rounded once, to significant digits or to a
** decimal place, by the IEEE 754 rules for the direction in force. The result
** is therefore the correctly rounded decimal, never a printf approximation.
**
** dec2num/dec2f: the digit string is handed to strtod/strtof, which glibc
** rounds correctly in the current rounding direction.
*/
#include "platform/numerics/decimal.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/numerics/fenv.h"

namespace {

constexpr int kDoubleFractionBits = 52;
constexpr uint64_t kDoubleFractionMask = (uint64_t(1) << kDoubleFractionBits) - 1;
constexpr uint64_t kDoubleQuietBit = uint64_t(1) << 51;
constexpr int kDoubleExponentBias = 1075; /* value = m x 2^(biased - 1075) */
constexpr int kNaNHexDigits = 13;
constexpr SInt16 kMaxDecimalExponent = 32767;
constexpr uint32_t kFivePow13 = 1220703125;
constexpr uint32_t kTenPow9 = 1000000000;

/* Little-endian 32-bit limbs of an unsigned integer. */
typedef std::vector<uint32_t> BigNat;

void MulSmall(BigNat& n, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t& limb : n) {
    const uint64_t p = uint64_t(limb) * factor + carry;
    limb = static_cast<uint32_t>(p);
    carry = p >> 32;
  }
  if (carry) n.push_back(static_cast<uint32_t>(carry));
}

void ShiftLeft(BigNat& n, int bits) {
  const int words = bits / 32;
  const int rest = bits % 32;
  if (rest) {
    uint32_t carry = 0;
    for (uint32_t& limb : n) {
      const uint32_t next = limb >> (32 - rest);
      limb = (limb << rest) | carry;
      carry = next;
    }
    if (carry) n.push_back(carry);
  }
  n.insert(n.begin(), words, 0u);
}

/* Decimal digits of n, most significant first, no leading zeros. */
std::string ToDecimalString(BigNat n) {
  std::vector<uint32_t> chunks; /* base 10^9, least significant first */
  while (!n.empty()) {
    uint64_t rem = 0;
    for (size_t i = n.size(); i-- > 0;) {
      const uint64_t cur = (rem << 32) | n[i];
      n[i] = static_cast<uint32_t>(cur / kTenPow9);
      rem = cur % kTenPow9;
    }
    chunks.push_back(static_cast<uint32_t>(rem));
    while (!n.empty() && n.back() == 0) n.pop_back();
  }
  std::string out;
  char buf[16];
  for (size_t i = chunks.size(); i-- > 0;) {
    std::snprintf(buf, sizeof buf, i + 1 == chunks.size() ? "%u" : "%09u", chunks[i]);
    out += buf;
  }
  return out;
}

/* The exact decimal expansion of a finite non-zero |x|: digits x 10^exp10. */
void ExactDecimal(double x, std::string* digits, int* exp10) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>((bits >> kDoubleFractionBits) & 0x7FF);
  uint64_t m = bits & kDoubleFractionMask;
  int e2;
  if (biased == 0) {
    e2 = 1 - kDoubleExponentBias;
  } else {
    m |= uint64_t(1) << kDoubleFractionBits;
    e2 = biased - kDoubleExponentBias;
  }
  while ((m & 1) == 0) { /* m is non-zero: x is not zero */
    m >>= 1;
    ++e2;
  }
  BigNat n = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  if (n.back() == 0) n.pop_back();
  if (e2 >= 0) {
    ShiftLeft(n, e2);
    *exp10 = 0;
  } else {
    int fives = -e2;
    for (; fives >= 13; fives -= 13) MulSmall(n, kFivePow13);
    uint32_t rest = 1;
    while (fives-- > 0) rest *= 5;
    MulSmall(n, rest);
    *exp10 = e2;
  }
  *digits = ToDecimalString(n);
}

/* Whether dropping the tail of a value rounds its kept part up by one unit.
   first: the first dropped digit; sticky: any later dropped digit non-zero;
   lastKeptOdd: parity of the last kept digit. */
bool RoundsUp(int first, bool sticky, bool lastKeptOdd, bool negative) {
  const bool inexact = first != 0 || sticky;
  switch (ToolboxGetRound()) {
    case kRoundTowardZero: return false;
    case kRoundUpward: return inexact && !negative;
    case kRoundDownward: return inexact && negative;
    default:
      if (first != 5) return first > 5;
      return sticky || lastKeptOdd;
  }
}

void SetSig(decimal* d, const std::string& text) {
  const size_t n = text.size() < size_t(kDecimalMaxDigits) ? text.size() : kDecimalMaxDigits;
  d->sig.length = static_cast<UInt8>(n);
  std::memcpy(d->sig.text, text.data(), n);
}

/* Rounds digits x 10^exp10 so that its last kept digit has weight 10^target.
   Answers the kept digits ("" when the value rounds to zero). */
std::string RoundAt(const std::string& digits, int exp10, int target, bool negative) {
  const long keep = long(digits.size()) + exp10 - target;
  if (keep >= long(digits.size())) {
    return digits + std::string(size_t(keep - long(digits.size())), '0');
  }
  std::string kept = keep > 0 ? digits.substr(0, size_t(keep)) : std::string();
  const int first = keep == 0 ? digits[0] - '0' : (keep < 0 ? 0 : digits[size_t(keep)] - '0');
  bool sticky = false;
  const size_t stickyFrom = keep < 0 ? 0 : size_t(keep) + 1;
  for (size_t i = stickyFrom; i < digits.size() && !sticky; ++i) sticky = digits[i] != '0';
  const bool lastOdd = !kept.empty() && ((kept.back() - '0') & 1);
  if (RoundsUp(first, sticky, lastOdd, negative)) {
    size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) kept.insert(kept.begin(), '1');
    else ++kept[i - 1];
  }
  return kept;
}

void NaNToDecimal(uint64_t bits, decimal* d) {
  char buf[2 + kNaNHexDigits];
  std::snprintf(buf, sizeof buf, "N%013llX",
                static_cast<unsigned long long>(bits & kDoubleFractionMask));
  SetSig(d, buf);
}

/* Fraction bits of a NaN spelled "N<hex>" (the quiet bit is forced). */
uint64_t NaNFractionFromSig(const decimal* d, int length) {
  uint64_t payload = 0;
  for (int i = 1; i < length; ++i) {
    const int c = d->sig.text[i];
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else break;
    payload = (payload << 4) | uint64_t(v);
  }
  return (payload & kDoubleFractionMask) | kDoubleQuietBit;
}

int SigLength(const decimal* d) {
  return d->sig.length > kDecimalMaxDigits ? kDecimalMaxDigits : d->sig.length;
}

/* The digit string of d as text for strtod/strtof, or empty when the record
   holds something other than plain digits. */
std::string DigitsForLibc(const decimal* d, int length) {
  /* The sign goes into the text: under a directed rounding the magnitude
     alone would round the wrong way for negative values. */
  std::string s = d->sgn ? "-" : "";
  for (int i = 0; i < length; ++i) {
    const char c = static_cast<char>(d->sig.text[i]);
    if (c < '0' || c > '9') return std::string();
    s += c;
  }
  s += 'e';
  s += std::to_string(int(d->exp));
  return s;
}

double QuietNaN(uint64_t fraction, bool negative) {
  const uint64_t bits = (uint64_t(negative) << 63) | (uint64_t(0x7FF) << kDoubleFractionBits) | fraction;
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

/* ---- text scanning for str2dec ---- */

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

SInt16 IndexOf(size_t i) { return static_cast<SInt16>(i > 32767 ? 32767 : i); }

/* Matches word (upper case) at s; answers the characters matched. */
size_t MatchWord(const char* s, const char* word) {
  size_t n = 0;
  while (word[n] && Upper(s[n]) == word[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

void num2dec(const decform* f, double x, decimal* d) {
  std::memset(d, 0, sizeof *d);
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  d->sgn = negative ? 1 : 0;
  if (std::isnan(x)) {
    NaNToDecimal(bits, d);
    return;
  }
  if (std::isinf(x)) {
    SetSig(d, "I");
    return;
  }
  const bool fixed = f->style == FIXEDDECIMAL;
  if (x == 0) {
    SetSig(d, "0");
    d->exp = fixed ? static_cast<SInt16>(-f->digits) : 0;
    return;
  }
  std::string digits;
  int exp10;
  ExactDecimal(x, &digits, &exp10);
  const int leadingWeight = int(digits.size()) + exp10 - 1; /* weight of the first digit */
  if (fixed) {
    const int target = -f->digits;
    if (leadingWeight - target + 1 > kDecimalMaxDigits) {
      SetSig(d, "?");
      return;
    }
    std::string kept = RoundAt(digits, exp10, target, negative);
    if (kept.empty()) {
      SetSig(d, "0");
      d->exp = static_cast<SInt16>(target);
    } else if (kept.size() > size_t(kDecimalMaxDigits)) {
      SetSig(d, "?");
    } else {
      SetSig(d, kept);
      d->exp = static_cast<SInt16>(target);
    }
    return;
  }
  int sigDigits = f->digits;
  if (sigDigits < 1) sigDigits = 1;
  if (sigDigits > kDecimalMaxDigits) sigDigits = kDecimalMaxDigits;
  int target = leadingWeight - sigDigits + 1;
  std::string kept = RoundAt(digits, exp10, target, negative);
  if (kept.size() > size_t(sigDigits)) { /* a carry added a digit: 99.9 -> 100 */
    kept.pop_back();
    ++target;
  }
  SetSig(d, kept);
  d->exp = static_cast<SInt16>(target);
}

double dec2num(const decimal* d) {
  const bool negative = d->sgn != 0;
  const int length = SigLength(d);
  if (length == 0) return negative ? -0.0 : 0.0;
  const char first = static_cast<char>(d->sig.text[0]);
  if (first == 'I') return negative ? -HUGE_VAL : HUGE_VAL;
  if (first == 'N') return QuietNaN(NaNFractionFromSig(d, length), negative);
  const std::string text = DigitsForLibc(d, length);
  if (text.empty()) return QuietNaN(kDoubleQuietBit, negative);
  const int savedErrno = errno;
  const double v = std::strtod(text.c_str(), nullptr);
  errno = savedErrno;
  return v;
}

float dec2f(const decimal* d) {
  const bool negative = d->sgn != 0;
  const int length = SigLength(d);
  if (length == 0) return negative ? -0.0f : 0.0f;
  const char first = static_cast<char>(d->sig.text[0]);
  if (first == 'I') return negative ? -HUGE_VALF : HUGE_VALF;
  if (first == 'N' || DigitsForLibc(d, length).empty()) {
    /* The payload sits in the low bits of the significand in both widths. */
    constexpr uint32_t kFloatQuietBit = uint32_t(1) << 22;
    const uint64_t payload = first == 'N' ? NaNFractionFromSig(d, length) & ~kDoubleQuietBit : 0;
    const uint32_t fbits = (uint32_t(negative) << 31) | (uint32_t(0xFF) << 23) | kFloatQuietBit |
                           static_cast<uint32_t>(payload & (kFloatQuietBit - 1));
    float v;
    std::memcpy(&v, &fbits, sizeof v);
    return v;
  }
  const int savedErrno = errno;
  const float v = std::strtof(DigitsForLibc(d, length).c_str(), nullptr);
  errno = savedErrno;
  return v;
}

void str2dec(const char* s, SInt16* ix, decimal* d, SInt16* vp) {
  std::memset(d, 0, sizeof *d);
  SetSig(d, "0");
  size_t start = *ix < 0 ? 0 : size_t(*ix);
  const size_t len = std::strlen(s);
  if (start > len) start = len;
  size_t p = start;
  while (s[p] == ' ' || s[p] == '\t') ++p;
  bool negative = false;
  if (s[p] == '+' || s[p] == '-') {
    negative = s[p] == '-';
    ++p;
  }
  d->sgn = negative ? 1 : 0;
  size_t accepted = start; /* index after the longest number read */
  bool prefix = true;      /* all text up to the end is a prefix of a number */

  const char u = Upper(s[p]);
  if (u == 'I' || u == 'N') {
    const bool inf = u == 'I';
    const char* word = inf ? "INF" : "NAN";
    const size_t n = MatchWord(s + p, word);
    if (n < 3) {
      prefix = s[p + n] == '\0';
    } else {
      p += 3;
      accepted = p;
      uint64_t code = 0;
      if (!inf && s[p] == '(') {
        size_t q = p + 1;
        while (IsDigit(s[q])) {
          if (code < kDoubleFractionMask) code = code * 10 + uint64_t(s[q] - '0');
          ++q;
        }
        if (s[q] == ')') {
          accepted = q + 1;
          p = q + 1;
        } else if (s[q] != '\0') {
          prefix = false;
        } else {
          p = q;
        }
      }
      if (s[accepted] != '\0' && p == accepted) prefix = false;
      if (inf) {
        SetSig(d, "I");
      } else {
        uint64_t bits = (uint64_t(0x7FF) << kDoubleFractionBits) | kDoubleQuietBit |
                        (code & kDoubleFractionMask);
        NaNToDecimal(bits, d);
      }
    }
    *ix = IndexOf(accepted);
    *vp = prefix ? 1 : 0;
    return;
  }

  std::string kept;
  long long exp10 = 0;
  bool sticky = false;
  bool anyDigit = false;
  bool point = false;
  for (;; ++p) {
    const char c = s[p];
    if (IsDigit(c)) {
      anyDigit = true;
      if (kept.empty() && c == '0') {
        if (point) --exp10;
      } else if (kept.size() < size_t(kDecimalMaxDigits)) {
        kept += c;
        if (point) --exp10;
      } else {
        if (!point) ++exp10;
        sticky = sticky || c != '0';
      }
      accepted = p + 1;
    } else if (c == '.' && !point) {
      point = true;
      if (anyDigit) accepted = p + 1;
    } else {
      break;
    }
  }
  if (anyDigit && (s[p] == 'e' || s[p] == 'E')) {
    size_t q = p + 1;
    bool expNegative = false;
    if (s[q] == '+' || s[q] == '-') {
      expNegative = s[q] == '-';
      ++q;
    }
    long long e = 0;
    const size_t digitsFrom = q;
    while (IsDigit(s[q])) {
      if (e < 1000000) e = e * 10 + (s[q] - '0');
      ++q;
    }
    if (q > digitsFrom) {
      exp10 += expNegative ? -e : e;
      accepted = q;
      p = q;
    } else {
      p = q;
    }
  }
  prefix = s[p] == '\0';

  if (!kept.empty()) {
    if (sticky && (kept.back() == '0' || kept.back() == '5')) ++kept.back();
    while (kept.size() > 1 && kept.back() == '0') {
      kept.pop_back();
      ++exp10;
    }
    if (exp10 > kMaxDecimalExponent) exp10 = kMaxDecimalExponent;
    if (exp10 < -kMaxDecimalExponent) exp10 = -kMaxDecimalExponent;
    SetSig(d, kept);
    d->exp = static_cast<SInt16>(exp10);
  }
  *ix = IndexOf(anyDigit ? accepted : start);
  *vp = prefix ? 1 : 0;
}
}
