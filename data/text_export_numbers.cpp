/*
** Numbers as the text export writes them: the shortest decimal text that
** reads back as the same double, a column's fixed decimals laid out without
** a general conversion where that is exact, and plain whole numbers (see
** text_export_internal.h).
*/
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "busy_signals.h"
#include "data/data_set_files_internal.h"
#include "data/text_export_internal.h"
#include "data/text_scan_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "dialog_hooks.h"
#include "formula_tokenizer.h"
#include "foundation/finger_values.h"
#include "foundation/missing_values.h"
#include "layer_hooks.h"
#include "message_texts.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "pascal_strings.h"
#include "platform/memory/memory.h"
#include "platform/numerics/numtext.h"
#include "platform/resources/resource_manager.h"
#include "platform/text/charsets.h"
#include "platform/text/macroman.h"
#include "string_store.h"
#include "text_transfer.h"
#include "thread_pool.h"
#include "value_text.h"
#include "variables.h"

namespace nbexport {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
/* Decimals the whole-units layout takes: 10^15 and the units below 2^44
   are exact, so their quotient is the double the text reads back as. */
constexpr SInt16 kWholeUnitsMaxDecimals = 15;
/* More decimals than a column can ask for are not written: past 17
   significant digits none changes the double read back. */
constexpr SInt16 kMostDecimals = 30;
/* A fixed layout longer than this (a very large or very small number) is
   written in the exponent form instead. */
constexpr int kLongestFixed = 32;
/* Nor past the digits a double holds exactly: 6.02E23 is not written with
   the 24 digits of its binary value. */
constexpr int kMostExactDigits = 17;

/* Below this the product of a value and a power of ten is within half a
   unit in the last place, 2^-10, of the exact product; a product more than
   kHalfBand from a half rounds to the whole number the exact one does. */
constexpr double kWholeUnitsLimit = 17592186044416.0; /* 2^44 */
constexpr double kHalfBand = 1.0 / 256;

/*
** The fixed layout of a value of modest size without a general conversion:
** the value in units of its last decimal, rounded to the nearest whole
** number, then laid out with the decimal character in place and no zero
** before it (".50"). The rounding of the scaled product is that of the
** exact value unless the product lies near a half; then, and for values
** that round to zero or whose text would read back as another double,
** it answers -1 (the caller takes the general layout); otherwise the
** count of characters laid out at `out`. The caller checks that rounding
** is to nearest.
*/
static int WholeUnitsFixed(double a, bool negative, SInt16 digits, UInt8 decimalChar, char* out) {
  const double scaled = a * kPowersOfTen[digits];
  if (!(scaled < kWholeUnitsLimit)) return -1;
  /* Below 2^44 the conversion's truncation is the floor, and the whole
     part converts back exactly (a general floor costs a call here). */
  const UInt64 below = UInt64(scaled);
  const double fraction = scaled - double(below);
  /* Where the text with these decimals reads back as `a`, the product lies
     within 2^-8 of its whole units: a fraction further from a whole number
     (most reals of a data file, which hold more decimals than the column
     shows) fails the quotient's test below, which is left out. */
  if (fraction > 2 * kHalfBand && fraction < 1 - 2 * kHalfBand) return -1;
  if (std::fabs(fraction - 0.5) <= kHalfBand) return -1;
  const UInt64 units = below + (fraction > 0.5 ? 1 : 0);
  if (units == 0) return -1;
  /* Both exact: the quotient is the double the text reads back as. */
  if (double(units) / kPowersOfTen[digits] != a) return -1;
  /* The units' digits are laid out in place, then the decimals moved one
     place on for the decimal character; no zero stands before it. */
  const int sign = negative ? 1 : 0;
  out[0] = '-';
  char* at = out + sign;
  /* Most counts fit 32 bits, whose divisions are the cheaper. */
  const int count = units <= 0xFFFFFFFFu ? int(std::to_chars(at, at + kLongestNumber - 1, UInt32(units)).ptr - at)
                                         : int(std::to_chars(at, at + kLongestNumber - 1, units).ptr - at);
  if (digits == 0) return sign + count;
  if (count > digits) {
    std::memmove(at + count - digits + 1, at + count - digits, size_t(digits));
    at[count - digits] = char(decimalChar);
    return sign + count + 1;
  }
  const int zeros = digits - count;
  std::memmove(at + 1 + zeros, at, size_t(count));
  at[0] = char(decimalChar);
  std::memset(at + 1, '0', size_t(zeros));
  return sign + 1 + digits;
}

/* The shortest digits that read back as `a` (finite, above 0) in its own
   precision: how many there are and the power of ten of the first; the
   digits themselves, without a point, at `digits` when it is given (room
   for kMostExactDigits + 1). */
static void ShortestDigits(double a, bool single, int* count, int* exponent, char* digits = nullptr) {
  char buffer[64];
  const auto result = single ? std::to_chars(buffer, buffer + sizeof buffer, float(a), std::chars_format::scientific)
                             : std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific);
  const char* p = buffer;
  int n = 0;
  for (; p < result.ptr && *p != 'e'; ++p) {
    if (*p < '0' || *p > '9') continue;
    if (digits != nullptr) digits[n] = *p;
    ++n;
  }
  int e = 0;
  if (p < result.ptr) {
    const bool negative = p + 1 < result.ptr && p[1] == '-';
    std::from_chars(p + 2, result.ptr, e);
    if (negative) e = -e;
  }
  *count = n;
  *exponent = e;
}

/* Powers of ten that a double holds exactly. */
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMostExactTen = 22;
/* Eight '0' characters in a word. */
constexpr UInt64 kDigitZeros = 0x3030303030303030ull;
/*
** The eight digits of v (below 10^8) as the eight bytes of a word, the
** first in the lowest byte (the order they are stored and written in),
** worked out in the lanes of the word rather than digit by digit: v splits
** into two numbers of four digits in 32-bit lanes, each of those into two
** of two digits in 16-bit lanes, each of those into its two digits in
** bytes. Each division is a multiplication and a shift that is exact for
** the lane's range (n * 10486 >> 20 is n / 100 below 43,699; n * 103 >> 10
** is n / 10 below 179), and no lane's product reaches the next lane.
*/
inline UInt64 EightDigits(UInt32 v) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first digit is the word's lowest byte");
  constexpr UInt32 kFourDigits = 10000;
  constexpr UInt64 kHundredth = 10486, kHundredthShift = 20, kTenth = 103, kTenthShift = 10;
  constexpr UInt64 kHundredsLanes = 0x0000007F0000007Full, kTensLanes = 0x000F000F000F000Full;
  constexpr int kPairLane = 16, kDigitLane = 8, kFoursLane = 32;
  const UInt64 fours = UInt64(v / kFourDigits) | (UInt64(v % kFourDigits) << kFoursLane);
  const UInt64 hundreds = ((fours * kHundredth) >> kHundredthShift) & kHundredsLanes;
  const UInt64 pairs = hundreds | ((fours - hundreds * 100) << kPairLane);
  const UInt64 tens = ((pairs * kTenth) >> kTenthShift) & kTensLanes;
  return (tens | ((pairs - tens * 10) << kDigitLane)) | kDigitZeros;
}

/* The sixteen digits of a number below 10^16, in two words of eight. */
struct SixteenDigits {
  explicit SixteenDigits(UInt64 v)
      : high(EightDigits(UInt32(v / kEightDigitsUnit))), low(EightDigits(UInt32(v % kEightDigitsUnit))) {}
  /* How many digits stand before the trailing zeros (at least one digit
     that is not a zero, in `high`, is the caller's to know): the zeros
     are the words' highest bytes. */
  int BeforeZeros() const {
    constexpr int kBitsPerByte = 8, kWordDigits = 8;
    if (low != kDigitZeros) return 2 * kWordDigits - __builtin_clzll(low ^ kDigitZeros) / kBitsPerByte;
    return kWordDigits - __builtin_clzll(high ^ kDigitZeros) / kBitsPerByte;
  }
  static constexpr UInt64 kEightDigitsUnit = 100000000;
  UInt64 high, low;
};

/*
** The decimal of at most 15 significant digits that reads back as `a`
** (finite, above 0; the reals of most data files), found without the
** general conversion: its fifteen places m (10^14 <= m < 10^15, trailing
** zeros kept) and the power of ten p with a = m / 10^p as read back; false
** for any other value.
**
** The value scaled to 15 digits before the decimal point and rounded is
** the one candidate m; the decimal m / 10^p reads back as the double when
** the quotient of the two exact doubles m and 10^p (p from -22 to 22), which
** rounding to nearest makes the correctly rounded value of that decimal,
** is the double itself. The caller checks that rounding is to nearest. No
** other decimal of at most 15 significant digits reads back as the same
** double (their spacing is wider than the doubles' interval that reads
** back as one), so m without its trailing zeros is the shortest text.
** (The conversions go through signed 64 bits, which the processor does in
** one instruction each; m is far below their limit.)
*/
inline bool FifteenPlaces(double a, UInt64* places, int* power) {
  UInt64 bits;
  std::memcpy(&bits, &a, sizeof bits);
  /* a lies in [2^e2, 2^(e2 + 1)) (a normal double); its power of ten is
     floor(e2 log10 2) or one more. */
  const int e2 = int(bits >> 52) - 1023;
  int p = 14 - ((e2 * 78913) >> 18);
  if (p < 1 - kMostExactTen || p > kMostExactTen) return false;
  constexpr double kFifteenDigits = 1e15, kFourteenDigits = 1e14;
  double scaled = p >= 0 ? a * kExactTens[p] : a / kExactTens[-p];
  if (scaled >= kFifteenDigits) {
    --p;
    scaled = p >= 0 ? a * kExactTens[p] : a / kExactTens[-p];
  }
  if (!(scaled >= kFourteenDigits && scaled < kFifteenDigits)) return false;
  /* Below 2^50 the scaled value holds eighths, so adding a half is exact. */
  const SInt64 m = SInt64(scaled + 0.5);
  if (m >= SInt64(kFifteenDigits)) return false;
  const double back = p >= 0 ? double(m) / kExactTens[p] : double(m) * kExactTens[-p];
  if (back != a) return false;
  *places = UInt64(m);
  *power = p;
  return true;
}

/* ShortestDigits for a double FifteenPlaces finds: false, and nothing set,
   for any other value. */
static bool FifteenDigits(double a, int* count, int* exponent, char* digits) {
  UInt64 m;
  int p;
  if (!FifteenPlaces(a, &m, &p)) return false;
  /* Ten times m has sixteen digits, the last a zero. */
  const SixteenDigits laid(m * 10);
  char chars[2 * sizeof(UInt64)];
  std::memcpy(chars, &laid.high, sizeof laid.high);
  std::memcpy(chars + sizeof laid.high, &laid.low, sizeof laid.low);
  const int n = laid.BeforeZeros();
  std::memcpy(digits, chars, size_t(n));
  *count = n;
  *exponent = 14 - p;
  return true;
}

/* Significant digits up to which the correctly rounded fixed text of a
   double is its shortest digits padded with zeros: half the spacing of
   15-digit decimals is wider than half a unit in the last place of the
   double, so the one such decimal that reads back as the double is also
   the nearest to it. */
constexpr int kPaddedShortestDigits = 15;

/* Whether the fixed text of `a` (a double, finite, above 0) with
   `decimals` decimals is its shortest digits, padded with zeros: with at
   most kPaddedShortestDigits digits in all, or with no padding when the
   doubles either side are as far away (not a power of two), where the
   shortest digits are the nearest of their length. */
static bool FixedIsShortest(double a, int count, int exponent, int decimals) {
  const int written = exponent + 1 + decimals;
  if (written <= kPaddedShortestDigits) return true;
  if (decimals != count - 1 - exponent) return false;
  UInt64 bits;
  std::memcpy(&bits, &a, sizeof bits);
  constexpr UInt64 kFractionBits = (UInt64(1) << 52) - 1;
  return (bits & kFractionBits) != 0;
}

/* The fixed layout of `a` from its shortest digits with `decimals`
   decimals (at least those the digits need), no zero before the decimal
   character: the count of characters laid out at `out`. */
static int LayShortestFixed(const char* digits, int count, int exponent, int decimals, UInt8 decimalChar, char* out) {
  int n = 0;
  if (exponent >= 0) {
    /* The whole part: the digits, then zeros past the last of them. */
    const int whole = exponent + 1;
    const int taken = std::min(whole, count);
    std::memcpy(out, digits, size_t(taken));
    std::memset(out + taken, '0', size_t(whole - taken));
    n = whole;
    if (decimals == 0) return n;
    out[n++] = char(decimalChar);
    const int rest = count - taken;
    std::memcpy(out + n, digits + taken, size_t(rest));
    std::memset(out + n + rest, '0', size_t(decimals - rest));
    return n + decimals;
  }
  out[n++] = char(decimalChar);
  const int zeros = -exponent - 1;
  std::memset(out + n, '0', size_t(zeros));
  std::memcpy(out + n + zeros, digits, size_t(count));
  std::memset(out + n + zeros + count, '0', size_t(decimals - zeros - count));
  return n + decimals;
}

/* The zeros FifteenDigitsFixed lays from where the digits start, over
   which the digits and the decimal character go: enough for the longest
   fixed layout it takes. Its sixteen digits may reach past them
   (kLongestNumber leaves room for them after a sign). */
constexpr size_t kLaidZeros = kLongestFixed;
static_assert(1 + kLaidZeros + 2 * sizeof(UInt64) <= kLongestNumber,
              "a sign, the zeros and sixteen digits past them stay within the room of a number");
/* The highest power of ten of a leading digit this layout takes: the
   whole part stays among the digits of one sixteen. */
constexpr int kHighestFastExponent = 14;

/* FifteenDigitsFixed for a value of which FifteenPlaces found the places
   m and power p (inlined into the loop of a column's cells, whose work it
   mostly is). */
[[gnu::always_inline]] inline int LayFifteenPlaces(double a, bool negative, UInt64 m, int p, SInt16 digits,
                                                   UInt8 decimalChar, char* out) {
  const int exponent = 14 - p;
  if (exponent > kHighestFastExponent) return -1;
  digits = std::clamp<SInt16>(digits, 0, kMostDecimals);
  /* Ten times m: sixteen digits, the last a zero. */
  const SixteenDigits laid(m * 10);
  const int count = laid.BeforeZeros();
  const int decimals = std::max<int>(digits, count - 1 - exponent);
  if (std::max(exponent + 1, 1) + decimals + 2 > kLongestFixed || !FixedIsShortest(a, count, exponent, decimals)) {
    return -1;
  }
  /* The decimals past the digits are zeros, as LayShortestFixed pads them;
     no zero stands before the decimal character. */
  out[0] = '-';
  char* at = out + (negative ? 1 : 0);
  std::memset(at, '0', kLaidZeros);
  const int sign = int(at - out);
  if (exponent < 0) {
    at[0] = char(decimalChar);
    std::memcpy(at - exponent, &laid.high, sizeof laid.high);
    std::memcpy(at - exponent + sizeof laid.high, &laid.low, sizeof laid.low);
    return sign + 1 + decimals;
  }
  /* The whole part is the first exponent + 1 digits: the decimal character
     goes in after them, the rest of the sixteen moved on by one (the last,
     a zero, is among the zeros laid). The moving is done in a register,
     not through memory, which would wait for the digits' stores. */
  const int whole = exponent + 1;
  using Sixteen = unsigned __int128;
  constexpr int kBitsPerByte = 8, kWordBits = 64;
  const Sixteen chars = (Sixteen(laid.low) << kWordBits) | laid.high;
  const Sixteen wholePart = (Sixteen(1) << (whole * kBitsPerByte)) - 1;
  const Sixteen point = decimals == 0 ? Sixteen(0) : Sixteen(decimalChar) << (whole * kBitsPerByte);
  const Sixteen placed = (chars & wholePart) | ((chars & ~wholePart) << kBitsPerByte) | point;
  std::memcpy(at, &placed, sizeof placed);
  return decimals == 0 ? sign + whole : sign + whole + 1 + decimals;
}

static int FifteenDigitsFixed(double a, bool negative, SInt16 digits, UInt8 decimalChar, char* out) {
  UInt64 m;
  int p;
  return FifteenPlaces(a, &m, &p) ? LayFifteenPlaces(a, negative, m, p, digits, decimalChar, out) : -1;
}

/* The decimals a value's shortest round-trip text has in the fixed layout. */
int RoundTripDecimals(double a, bool single) {
  if (a == 0 || !std::isfinite(a)) return 0;
  int count = 0, exponent = 0;
  ShortestDigits(a, single, &count, &exponent);
  return std::max(0, count - 1 - exponent);
}

/*
** A real as written: the fixed layout with the column's decimals, or more
** when the value needs them to read back as itself; the exponent form
** (with at least the column's decimals in its mantissa) for the scientific
** flavors and where the fixed layout would be long. The decimal character
** is the local one and no zero stands before it in the fixed layout, as
** the formatter writes it. -0 is "-0" with a decimal so that it reads back
** as a real. The count of characters laid out at `out` (room for
** kLongestNumber), -1 for an infinity or a NaN, left to the formatter.
*/
static int RoundTripChars(double x, bool single, SInt16 flavor, SInt16 digits, UInt8 decimalChar, bool toNearest, char* out) {
  if (!std::isfinite(x)) return -1;
  digits = std::clamp<SInt16>(digits, 0, kMostDecimals);
  const bool negative = std::signbit(x);
  const double a = std::fabs(x);
  const bool fixed = flavor != kFlavorScientific && flavor != kFlavorEngineering;
  /* The two quick layouts give the same text where both apply (the one
     decimal of the column's decimals that reads back as the value is its
     shortest digits): the one that serves most reals goes first. */
  if (fixed && toNearest && !single && a != 0) {
    if (const int n = FifteenDigitsFixed(a, negative, digits, decimalChar, out); n > 0) return n;
    if (digits <= kWholeUnitsMaxDecimals) {
      if (const int n = WholeUnitsFixed(a, negative, digits, decimalChar, out); n > 0) return n;
    }
  }
  int n = 0;
  if (negative) out[n++] = '-';
  if (a == 0 && fixed) {
    out[n++] = '0';
    if (negative || digits > 0) out[n++] = char(decimalChar);
    for (int i = 0; i < std::max<int>(digits, negative ? 1 : 0); ++i) out[n++] = '0';
    return n;
  }
  int count = 1, exponent = 0;
  char shortest[kMostExactDigits + 1];
  if (a != 0 && (single || !toNearest || !FifteenDigits(a, &count, &exponent, shortest))) {
    ShortestDigits(a, single, &count, &exponent, shortest);
  }
  char buffer[kLongestNumber + 16];
  std::to_chars_result result{};
  const int decimals = std::max<int>(digits, count - 1 - exponent);
  const bool inFixed = fixed && exponent < kMostExactDigits && std::max(exponent + 1, 1) + decimals + 2 <= kLongestFixed;
  /* A second conversion to the fixed layout would give the same digits
     (most reals of a data file): they are laid out as they are. A single's
     shortest digits are a float's, not the double's it is written from. */
  if (inFixed && !single && a != 0 && FixedIsShortest(a, count, exponent, decimals)) {
    return n + LayShortestFixed(shortest, count, exponent, decimals, decimalChar, out + n);
  }
  if (inFixed) {
    result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, decimals);
  } else {
    const int mantissa = fixed ? count - 1 : std::max<int>(digits, count - 1);
    result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, mantissa);
  }
  if (result.ec != std::errc()) return -1;
  const char* p = buffer;
  /* "0.50" is written ".50". */
  if (p[0] == '0' && p + 1 < result.ptr && p[1] == '.') ++p;
  for (; p < result.ptr && *p != 'e'; ++p) out[n++] = *p == '.' ? char(decimalChar) : *p;
  if (p < result.ptr) {
    /* The exponent as the formatter writes it: "E23", "E-7". */
    out[n++] = 'E';
    ++p;
    if (*p == '-') out[n++] = *p;
    ++p;
    while (p + 1 < result.ptr && *p == '0') ++p;
    for (; p < result.ptr; ++p) out[n++] = *p;
  }
  return n;
}

/* The same into a text, for a value of a real type; false for others. */
bool RoundTripReal(const Finger& f, SInt16 digits, UInt8 decimalChar, bool toNearest, StringPtr text) {
  if (f.type != kDoubleType && f.type != kExtendedType && f.type != kSingleType) return false;
  const bool single = f.type == kSingleType;
  double x;
  if (single) {
    float v;
    std::memcpy(&v, f.value, sizeof v);
    x = double(v);
  } else {
    std::memcpy(&x, f.value, sizeof x);
  }
  const int n = RoundTripChars(x, single, f.flavor, digits, decimalChar, toNearest, reinterpret_cast<char*>(text + 1));
  if (n < 0) return false;
  text[0] = UInt8(n);
  return true;
}

/* A whole number's decimal digits at `out` (room for kLongestNumber), as
   std::to_chars lays them out: the count of characters. The digits are
   worked out as sixteen and the leading zeros shifted off in a register. */
static int LayWhole(SInt32 v, char* out) {
  out[0] = '-';
  char* at = out + (v < 0 ? 1 : 0);
  const UInt32 magnitude = v < 0 ? 0u - UInt32(v) : UInt32(v);
  const SixteenDigits laid(magnitude);
  constexpr int kBitsPerByte = 8, kWordBits = 64, kWordDigits = 8, kSixteen = 16;
  /* The first digit that is not a zero, the last when all are (0). */
  const int zeros = laid.high != kDigitZeros ? __builtin_ctzll(laid.high ^ kDigitZeros) / kBitsPerByte
                    : laid.low != kDigitZeros ? kWordDigits + __builtin_ctzll(laid.low ^ kDigitZeros) / kBitsPerByte
                                              : kSixteen - 1;
  using Sixteen = unsigned __int128;
  const Sixteen chars = (Sixteen(laid.low) << kWordBits) | laid.high;
  const Sixteen placed = chars >> (zeros * kBitsPerByte);
  std::memcpy(at, &placed, sizeof placed);
  return int(at - out) + kSixteen - zeros;
}

/* A plain number cell (a 'shor', 'long' or 'exte' of the column's width)
   laid out at `out`: the count of characters, 0 for a missing value, -1
   for a real left to the formatter. */
int LayNumber(UInt32 type, const UInt8* cell, SInt16 flavor, SInt16 digits, bool toNearest, UInt8 decimalChar,
              char* out) {
  if (type == kShortType) {
    SInt16 v;
    std::memcpy(&v, cell, sizeof v);
    return IsMissingInt(v) ? 0 : LayWhole(v, out);
  }
  if (type == kLongType) {
    SInt32 v;
    std::memcpy(&v, cell, sizeof v);
    return IsMissingLong(v) ? 0 : LayWhole(v, out);
  }
  double v;
  std::memcpy(&v, cell, sizeof v);
  /* A real that is not finite is missing (IsMissingDouble), asked here
     without a call per cell. */
  if (!std::isfinite(v)) return 0;
  return RoundTripChars(v, false, flavor, digits, decimalChar, toNearest, out);
}

/* Real cells whose places are found in one pass before any is laid out. */
constexpr size_t kPlacesPass = 128;

/* LayNumber for `count` cells of a column. Each cell's work is short and
   waits on its own results, so a loop of one column's cells lets the
   processor overlap several; a real's places wait on a division, which
   overlaps best in a pass of its own (a short loop, many cells in
   flight), the laying out of the places in a second pass. */
void LayNumbers(UInt32 type, const UInt8* cells, size_t width, size_t count, SInt16 flavor, SInt16 digits,
                bool toNearest, UInt8 decimalChar, char* out, size_t stride, SInt8* counts) {
  if (type != kExtendedType) {
    for (size_t k = 0; k < count; ++k) {
      counts[k] = SInt8(LayNumber(type, cells + k * width, flavor, digits, toNearest, decimalChar, out + k * stride));
    }
    return;
  }
  const bool quick = toNearest && flavor != kFlavorScientific && flavor != kFlavorEngineering;
  UInt64 places[kPlacesPass];
  int powers[kPlacesPass];
  bool found[kPlacesPass];
  for (size_t from = 0; from < count; from += kPlacesPass) {
    const size_t cellsNow = std::min(kPlacesPass, count - from);
    const UInt8* first = cells + from * width;
    for (size_t k = 0; k < cellsNow; ++k) {
      double v;
      std::memcpy(&v, first + k * width, sizeof v);
      found[k] = quick && std::isfinite(v) && FifteenPlaces(std::fabs(v), &places[k], &powers[k]);
    }
    for (size_t k = 0; k < cellsNow; ++k) {
      double v;
      std::memcpy(&v, first + k * width, sizeof v);
      char* at = out + (from + k) * stride;
      int n = found[k] ? LayFifteenPlaces(std::fabs(v), std::signbit(v), places[k], powers[k], digits, decimalChar, at)
                       : -1;
      if (n < 0) n = std::isfinite(v) ? RoundTripChars(v, false, flavor, digits, decimalChar, toNearest, at) : 0;
      counts[from + k] = SInt8(n);
    }
  }
}

}  // namespace nbexport
