/*
** The 'date' and 'ldt ' type handler: reads what a user typed (numeric
** dates, dates with month and weekday names, times with a morning or evening
** text, runs of digits) into seconds since 1904-01-01 00:00:00, guessing the
** display flavor that matches how it was typed, and writes a moment in each
** of the 27 flavors.
**
** Everything follows the international records 0 and 1. The handler keeps
** private, detached copies of them from its description to its disposal, so
** that later changes to the system's records cannot change how a value reads
** half-way through a run; without them every operation but describe and
** dispose fails.
**
** Reading, in outline: cut the text into tokens and give each the set of
** fields it could be (its kinds); narrow the kinds by what stands around each
** token; assign every token left with one kind; settle the rest with date
** patterns (which field order makes a real date) in the locale's order, then
** as time fields. Two rules keep a reading honest: a two-digit year goes to
** the year with those digits in the hundred years from 87 before today's year
** to 12 after it (within 1904-2040 for 'date'), and a date or time that does
** not exist is refused rather than carried into another day.
*/
#include <cstdio>
#include <cstring>

#include "data_types.h"
#include "finger_values.h"
#include "memory_wrappers.h"
#include "platform/intl/compare.h"
#include "platform/intl/intl_resources.h"
#include "platform/datetime/datetime.h"
#include "platform/intl/script.h"
#include "foundation/date_text_internal.h"

namespace nbdatetext {

constexpr UInt8 kDateFlavorCount = 27;
constexpr UInt8 kDateDefaultFlavor = 8;
constexpr SInt16 kDateWidth = 4;

constexpr SInt16 kFirstFlavor = -2;
constexpr SInt16 kLastFlavor = 27;  /* formats as an empty text */
constexpr int kMaxTokens = 30;
constexpr int kMaxTokenLength = 29;
constexpr int kMaxValueTokens = 6;
constexpr int kMaxDatePunctuation = 6;
constexpr int kMaxSeparators = 2;
constexpr SInt16 kUnset = 32767;

/* 'date' holds 1904 through early 2040; two-digit years look back 87 years
   and ahead 12 from today's year. */
constexpr int kFirstDateYear = 1904;
constexpr int kLastDateYear = 2040;
constexpr int kTwoDigitYearsBack = 87;
constexpr int kTwoDigitYearsAhead = 12;
constexpr LongDateTime kLastDateSeconds = 0xFFFFFFFFLL;

/* Token kinds. */
enum : UInt16 {
  kHour = 1,
  kMinute = 2,
  kSecond = 4,
  kYear = 8,
  kMonth = 16,
  kDay = 32,
  kWeekdayName = 64,
  kMonthName = 128,
  kTimeSeparator = 256,
  kDateSeparator = 512,
  kMorning = 1024,
  kEvening = 2048,
  kSuffix = 4096,
  kDatePunctuation = 8192,
  kAbbreviated = 16384,
};
constexpr UInt16 kTimeKinds = kHour | kMinute | kSecond;
constexpr UInt16 kDateKinds = kYear | kMonth | kDay;
constexpr UInt16 kFieldKinds = kTimeKinds | kDateKinds;
constexpr UInt16 kSeparatorKinds = kTimeSeparator | kDateSeparator | kDatePunctuation;
constexpr UInt16 kDayTextKinds = kMorning | kEvening;

enum TokenClass { kDigits, kLetters, kPunctuation };

/* Fields of the reading, in the long date record's order after the era. */
enum Field { kYearField, kMonthField, kDayField, kHourField, kMinuteField, kSecondField, kFieldCount };

struct Token {
  TokenClass cls;
  UInt16 kinds;
  SInt32 value;
  bool abbreviated;
  bool assigned;
};

/* The flavor the name of a flavor is shown with: 1999-12-31 17:42:59. */
constexpr LongDateRec kFlavorNameMoment = {0, 1999, 12, 31, 17, 42, 59, 0, 0, 0, 0, 0, 0, 0};

Handle gItl0Copy = nullptr;
Handle gItl1Copy = nullptr;

static void DisposeCopies() {
  DisposeAndClear(&gItl0Copy);
  DisposeAndClear(&gItl1Copy);
}

static bool LoadCopies() {
  DisposeCopies();
  Handle itl0 = GetIntlResource(kIntlNumberFormats);
  Handle itl1 = GetIntlResource(kIntlNames);
  if (itl0 == nullptr || itl1 == nullptr || GetHandleSize(itl0) < kItl0Size || GetHandleSize(itl1) < kItl1Size ||
      NiceHandToHand(itl0, &gItl0Copy) != noErr || NiceHandToHand(itl1, &gItl1Copy) != noErr) {
    DisposeCopies();
    return false;
  }
  return true;
}

static bool HaveCopies() { return gItl0Copy != nullptr && gItl1Copy != nullptr; }

/* A fixed-width text field ends at its first zero byte. */
Text FixedText(const UInt8* at, int width) {
  int n = 0;
  while (n < width && at[n] != 0) ++n;
  return {at, n};
}

Text NameSlot(const UInt8* itl1, int offset) {
  const UInt8* slot = itl1 + offset;
  return {slot + 1, slot[0] > kFullNameLength ? kFullNameLength : slot[0]};
}

bool IsBlank(UInt8 c) {
  UInt8 s[1] = {c};
  return (CharType(reinterpret_cast<Ptr>(s), 0) & smcClassMask) == smPunctBlank &&
         (CharType(reinterpret_cast<Ptr>(s), 0) & smcTypeMask) == smCharPunct;
}

static TokenClass ClassOf(UInt8 c) {
  UInt8 s[1] = {c};
  const short type = CharType(reinterpret_cast<Ptr>(s), 0);
  const short kind = type & smcTypeMask;
  if (kind == smCharAscii || kind == smCharEuro) return kLetters;
  if ((type & smcClassMask) == smPunctNumber) return kDigits;
  return kPunctuation;
}

static bool SameLetterIgnoringCase(UInt8 a, UInt8 b) {
  const UInt8 sa[2] = {1, a};
  const UInt8 sb[2] = {1, b};
  return EqualString(sa, sb, false, true);
}

/* The token matches the first `limit` characters of the name, blanks
   ignored in both and case ignored, and ends where the comparison ends. */
static bool NameMatches(Text token, Text name, int limit) {
  const int nameEnd = name.length < limit ? name.length : limit;
  int i = 0;
  int j = 0;
  for (;;) {
    while (i < token.length && IsBlank(token.chars[i])) ++i;
    while (j < nameEnd && IsBlank(name.chars[j])) ++j;
    if (j >= nameEnd || i >= token.length) break;
    if (!SameLetterIgnoringCase(token.chars[i], name.chars[j])) return false;
    ++i;
    ++j;
  }
  while (i < token.length && IsBlank(token.chars[i])) ++i;
  return i >= token.length && j >= nameEnd && j > 0;
}

static bool IsSingleKind(UInt16 kinds) {
  return kinds != 0 && (kinds & (kinds - 1)) == 0 && (kinds & (kFieldKinds | kMonthName)) != 0;
}

static Field FieldOf(UInt16 kind) {
  switch (kind) {
    case kHour: return kHourField;
    case kMinute: return kMinuteField;
    case kSecond: return kSecondField;
    case kYear: return kYearField;
    case kDay: return kDayField;
    default: return kMonthField; /* month number or name */
  }
}

/* Date patterns: partners by their offset among the value tokens and the
   kind each must be able to take. The first six follow the date orders. */
struct Partner {
  int offset;
  UInt16 kind;
};
struct Pattern {
  int count;
  Partner partners[2];
};

constexpr Pattern kMonthPatterns[] = {
    {2, {{1, kDay}, {2, kYear}}},   {2, {{-1, kDay}, {1, kYear}}}, {2, {{-1, kYear}, {1, kDay}}},
    {2, {{1, kYear}, {2, kDay}}},   {2, {{-2, kDay}, {-1, kYear}}}, {2, {{-2, kYear}, {-1, kDay}}},
    {1, {{-1, kDay}, {0, 0}}},      {1, {{1, kDay}, {0, 0}}},       {1, {{1, kYear}, {0, 0}}},
    {1, {{-1, kYear}, {0, 0}}},
};
constexpr Pattern kDayPatterns[] = {
    {2, {{-1, kMonth}, {1, kYear}}}, {2, {{1, kMonth}, {2, kYear}}}, {2, {{-2, kYear}, {-1, kMonth}}},
    {2, {{-2, kMonth}, {-1, kYear}}}, {2, {{1, kYear}, {2, kMonth}}}, {2, {{-1, kYear}, {1, kMonth}}},
    {1, {{-1, kMonth}, {0, 0}}},     {1, {{1, kMonth}, {0, 0}}},
};
constexpr Pattern kYearPatterns[] = {
    {2, {{-2, kMonth}, {-1, kDay}}}, {2, {{-2, kDay}, {-1, kMonth}}}, {2, {{1, kMonth}, {2, kDay}}},
    {2, {{-1, kMonth}, {1, kDay}}},  {2, {{-1, kDay}, {1, kMonth}}},  {2, {{1, kDay}, {2, kMonth}}},
    {1, {{-1, kMonth}, {0, 0}}},     {1, {{1, kMonth}, {0, 0}}},
};

/* The order in which a waiting token's date kinds are tried, by date order. */
constexpr UInt16 kDateKindOrder[6][3] = {
    {kMonth, kDay, kYear}, {kDay, kMonth, kYear}, {kYear, kMonth, kDay},
    {kMonth, kYear, kDay}, {kDay, kYear, kMonth}, {kYear, kDay, kMonth},
};

static LongDateRec Today() {
  UInt32 now = 0;
  GetDateTime(&now);
  const LongDateTime seconds = now;
  LongDateRec today;
  LongSecondsToDate(&seconds, &today);
  return today;
}

namespace {

class DateReader {
 public:
  DateReader(UInt32 type, const UInt8* itl0, const UInt8* itl1)
      : type_(type), itl0_(itl0), itl1_(itl1), today_(Today()) {
    for (SInt16& f : fields_) f = kUnset;
  }

  /* 0 read, 1 read with an inferred field order, 2 not a moment. */
  SInt32 Read(Text text, LongDateTime* seconds, SInt16* flavor);

 private:
  bool Scan(Text text);
  bool AddToken(TokenClass cls, Text chars);
  bool AddDigits(Text chars);
  bool AddDigitToken(SInt32 value, int digits, bool yearOnly);
  bool AddSeparatorToken();
  bool ClassifyPunctuation(Token& t, Text chars, bool letters);
  bool ClassifyLetters(Token& t, Text chars);
  bool CheckSequence();
  bool Resolve();
  bool Assign(int v, UInt16 kind);
  bool FieldsSettle();
  int TryPatterns(int base, UInt16 kind);
  bool PlaceYear(int typed, int* year) const;
  bool IsReal(int year, int month, int day) const;
  SInt16 DetectFlavor() const;

  Token& ValueToken(int v) { return tokens_[values_[v]]; }

  UInt32 type_;
  const UInt8* itl0_;
  const UInt8* itl1_;
  LongDateRec today_;
  Token tokens_[kMaxTokens] = {};
  int count_ = 0;
  int values_[kMaxValueTokens] = {};
  int valueCount_ = 0;
  SInt16 fields_[kFieldCount];
  SInt32 status_ = kTypeHandlerDone;
};

}  // namespace

bool DateReader::AddToken(TokenClass cls, Text chars) {
  if (chars.length > kMaxTokenLength) return false;
  if (cls == kDigits) return AddDigits(chars);
  if (count_ >= kMaxTokens) return false;
  Token& t = tokens_[count_++];
  t = Token{cls, 0, 0, false, false};
  if (cls == kPunctuation) return ClassifyPunctuation(t, chars, false);
  return ClassifyPunctuation(t, chars, true) || ClassifyLetters(t, chars);
}

bool DateReader::AddDigitToken(SInt32 value, int digits, bool yearOnly) {
  if (count_ >= kMaxTokens) return false;
  Token& t = tokens_[count_++];
  t = Token{kDigits, 0, value, false, false};
  if (yearOnly || digits > 2) {
    t.kinds = kYear;
    return true;
  }
  if (value >= 1 && value <= 12) t.kinds |= kMonth;
  if (value >= 1 && value <= 31) t.kinds |= kDay;
  if (value < 24) t.kinds |= kHour;
  if (value < 60) t.kinds |= kMinute | kSecond;
  t.kinds |= kYear;
  return true;
}

/* The date separator that stands between the parts of a split run. */
bool DateReader::AddSeparatorToken() {
  if (count_ >= kMaxTokens) return false;
  tokens_[count_++] = Token{kPunctuation, kDateSeparator, 0, false, false};
  return true;
}

/* A run of digits of a 'date' that is no year is split from the right: a
   year of 2 (5 or 6 digits) or 4 (7 or 8 digits), then a two-digit part when
   3 or more remain; what is left is read by its own length. */
bool DateReader::AddDigits(Text chars) {
  const int n = chars.length;
  /* Refused before it is read: nine digits already come close to SInt32's end. */
  if (n > 8) return false;
  SInt32 value = 0;
  for (int k = 0; k < n; ++k) value = value * 10 + (chars.chars[k] - '0');
  if (n <= 2) return AddDigitToken(value, n, false);
  if (type_ == kLongDateType) return AddDigitToken(value, n, true);
  if (n == 4 && value >= kFirstDateYear && value <= kLastDateYear) return AddDigitToken(value, n, true);

  int yearDigits = 0;
  if (n == 5 || n == 6) yearDigits = 2;
  if (n == 7 || n == 8) yearDigits = 4;
  SInt32 divisor = yearDigits == 4 ? 10000 : 100;
  SInt32 year = 0;
  int rest = n;
  if (yearDigits > 0) {
    year = value % divisor;
    value /= divisor;
    rest -= yearDigits;
    if (yearDigits == 4 && (year < kFirstDateYear || year > kLastDateYear)) return false;
  }
  SInt32 tail = -1;
  if (rest >= 3) {
    tail = value % 100;
    value /= 100;
    rest -= 2;
  }
  if (!AddDigitToken(value, rest, false)) return false;
  if (tail >= 0 && !(AddSeparatorToken() && AddDigitToken(tail, 2, false))) return false;
  if (yearDigits > 0 && !(AddSeparatorToken() && AddDigitToken(year, yearDigits, true))) return false;
  return true;
}

bool DateReader::ClassifyPunctuation(Token& t, Text chars, bool letters) {
  const UInt8 timeSeparator = itl0_[kItl0TimeSep];
  const UInt8 dateSeparator = itl0_[kItl0DateSep];
  const bool single = chars.length == 1;
  const UInt8 c = chars.chars[0];
  if (!letters && single && (c == timeSeparator || c == ':')) {
    t.kinds = kTimeSeparator;
    return true;
  }
  for (int s = 0; s < 4; ++s) {
    const Text separator = FixedText(itl1_ + kItl1St0 + s * kItl1SepSize, kIntlTextLength);
    if (NameMatches(chars, separator, kIntlTextLength)) {
      t.kinds = kDatePunctuation;
      return true;
    }
  }
  if (letters) return false;
  if (single && c == dateSeparator) {
    t.kinds = kDateSeparator;
  } else if (single && (c == '/' || c == '-' || c == '.' || c == ',')) {
    t.kinds = kDatePunctuation;
  } else {
    return false;
  }
  return true;
}

bool DateReader::ClassifyLetters(Token& t, Text chars) {
  if (NameMatches(chars, FixedText(itl0_ + kItl0MornStr, kIntlTextLength), kIntlTextLength)) {
    t.kinds = kMorning;
    return true;
  }
  if (NameMatches(chars, FixedText(itl0_ + kItl0EveStr, kIntlTextLength), kIntlTextLength)) {
    t.kinds = kEvening;
    return true;
  }
  for (int s = 0; s < 2; ++s) {
    if (NameMatches(chars, FixedText(itl0_ + kItl0TimeSuff + s * kIntlTextLength, kIntlTextLength),
                    kIntlTextLength)) {
      t.kinds = kSuffix;
      return true;
    }
  }
  const int abbreviation = itl1_[kItl1AbbrLen];
  struct NameSet {
    int offset;
    int count;
    UInt16 kind;
  };
  const NameSet sets[2] = {{kItl1Months, 12, kMonthName}, {kItl1Days, 7, kWeekdayName}};
  for (const NameSet& set : sets) {
    for (int i = 0; i < set.count; ++i) {
      const Text name = NameSlot(itl1_, set.offset + i * kItl1NameSlot);
      const bool shortForm = NameMatches(chars, name, abbreviation);
      if (shortForm || NameMatches(chars, name, kFullNameLength)) {
        t.kinds = set.kind;
        t.value = i + 1;
        t.abbreviated = shortForm;
        return true;
      }
    }
  }
  return false;
}

bool DateReader::Scan(Text text) {
  int i = 0;
  while (i < text.length) {
    const UInt8 c = text.chars[i];
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    const TokenClass cls = ClassOf(c);
    int j = i + 1;
    while (j < text.length && !IsBlank(text.chars[j]) && ClassOf(text.chars[j]) == cls) ++j;
    if (!AddToken(cls, {text.chars + i, j - i})) return false;
    i = j;
  }
  return true;
}

bool DateReader::CheckSequence() {
  int weekdays = 0, monthNames = 0, timeSeparators = 0, dateSeparators = 0, dayTexts = 0, punctuation = 0;
  for (int i = 0; i < count_; ++i) {
    Token& t = tokens_[i];
    Token* prev = i > 0 ? &tokens_[i - 1] : nullptr;
    Token* next = i + 1 < count_ ? &tokens_[i + 1] : nullptr;
    const bool digitsAround = prev != nullptr && next != nullptr && prev->cls == kDigits && next->cls == kDigits;
    if (t.kinds & kWeekdayName) {
      if (++weekdays > 1) return false;
      if (next != nullptr && next->cls == kDigits) next->kinds &= kDateKinds;
    } else if (t.kinds & kMonthName) {
      if (++monthNames > 1) return false;
    } else if (t.kinds & kTimeSeparator) {
      if (!digitsAround || ++timeSeparators > kMaxSeparators) return false;
      prev->kinds &= timeSeparators == 1 ? kHour : kMinute;
      next->kinds &= timeSeparators == 1 ? kMinute : kSecond;
    } else if (t.kinds & kDateSeparator) {
      if (!digitsAround || ++dateSeparators > kMaxSeparators) return false;
      prev->kinds &= kDateKinds;
      next->kinds &= kDateKinds;
    } else if (t.kinds & (kDayTextKinds | kSuffix)) {
      if (++dayTexts > 1 || prev == nullptr || prev->cls != kDigits) return false;
      if (prev->kinds != kHour && prev->kinds != kMinute && prev->kinds != kSecond) prev->kinds = kHour;
      if (t.kinds & kDayTextKinds) {
        Token* hour = nullptr;
        for (int j = i - 1; j >= 0 && hour == nullptr; --j) {
          if (tokens_[j].kinds == kHour) hour = &tokens_[j];
        }
        if (hour == nullptr || hour->value > 12) return false;
        if (hour->value == 0 && itl0_[kItl0TimeCycle] != kTimeCycleZero) return false;
        if (hour->value == 12) hour->value = 0;
        if (t.kinds & kEvening) hour->value += 12;
      }
    } else if (t.kinds & kDatePunctuation) {
      if (++punctuation > kMaxDatePunctuation) return false;
      if (prev != nullptr && (prev->kinds & kSeparatorKinds)) return false;
      if (prev != nullptr && prev->cls == kDigits) prev->kinds &= kDateKinds;
      if (next != nullptr && next->cls == kDigits) next->kinds &= kDateKinds;
    }
  }
  return true;
}

bool DateReader::Assign(int v, UInt16 kind) {
  Token& t = ValueToken(v);
  const Field field = FieldOf(kind);
  if (fields_[field] != kUnset) return false;
  fields_[field] = SInt16(t.value);
  t.kinds = kind;
  t.assigned = true;
  return true;
}

/* Drops from each waiting token the kinds whose field is set and assigns a
   token left with one kind, until nothing changes. */
bool DateReader::FieldsSettle() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (int v = 0; v < valueCount_; ++v) {
      Token& t = ValueToken(v);
      if (t.assigned) continue;
      for (UInt16 kind = kHour; kind <= kDay; kind <<= 1) {
        if ((t.kinds & kind) && fields_[FieldOf(kind)] != kUnset) t.kinds &= UInt16(~kind);
      }
      if (IsSingleKind(t.kinds)) {
        if (!Assign(v, t.kinds)) return false;
        changed = true;
      }
    }
  }
  return true;
}

bool DateReader::PlaceYear(int typed, int* year) const {
  *year = typed;
  if (type_ != kDateType || typed >= 100) return true;
  int low = today_.year - kTwoDigitYearsBack;
  int candidate = low + ((typed - low % 100) % 100 + 100) % 100;
  if (candidate < kFirstDateYear || candidate > kLastDateYear) return false;
  *year = candidate;
  return true;
}

/* Month, day and year survive the conversion to seconds and back, and a
   'date' holds the moment. */
bool DateReader::IsReal(int typedYear, int month, int day) const {
  int year = 0;
  if (!PlaceYear(typedYear, &year)) return false;
  LongDateRec r = {};
  r.year = SInt16(year);
  r.month = SInt16(month);
  r.day = SInt16(day);
  LongDateTime seconds = 0;
  LongDateToSeconds(&r, &seconds);
  if (type_ == kDateType && (seconds < 0 || seconds > kLastDateSeconds)) return false;
  LongDateRec back;
  LongSecondsToDate(&seconds, &back);
  return back.year == year && back.month == month && back.day == day;
}

/* Tries the patterns of `kind` with value token `base` as that field. -1
   when no pattern makes a real date; else the partners are assigned and the
   answer is 0 for the locale's own pattern, 1 for a pattern that had to be
   inferred (a two-part one, or one that narrowed both partners). */
int DateReader::TryPatterns(int base, UInt16 kind) {
  if (fields_[kYearField] != kUnset && fields_[kMonthField] != kUnset && fields_[kDayField] != kUnset) return -1;
  const Pattern* patterns = kind == kMonth ? kMonthPatterns : kind == kDay ? kDayPatterns : kYearPatterns;
  const int patternCount = kind == kMonth ? 10 : 8;
  const int dateOrder = itl0_[kItl0DateOrder];
  int chosen = -1;
  for (int p = 0; p < patternCount; ++p) {
    const Pattern& pattern = patterns[p];
    int date[3] = {kUnset, kUnset, kUnset};
    date[FieldOf(kind)] = ValueToken(base).value;
    bool fits = true;
    for (int k = 0; k < pattern.count && fits; ++k) {
      const int v = base + pattern.partners[k].offset;
      const UInt16 want = pattern.partners[k].kind;
      if (v < 0 || v >= valueCount_) {
        fits = false;
        break;
      }
      const Token& partner = ValueToken(v);
      const UInt16 accepts = want == kMonth ? UInt16(kMonth | kMonthName) : want;
      fits = (partner.kinds & accepts) != 0 && (partner.assigned || fields_[FieldOf(want)] == kUnset);
      date[FieldOf(want)] = partner.value;
    }
    if (!fits) continue;
    if (pattern.count == 1) {
      const Field missing = date[kDayField] == kUnset ? kDayField : kYearField;
      if (fields_[missing] != kUnset) continue;
      date[missing] = missing == kDayField ? 1 : today_.year;
    }
    if (!IsReal(date[kYearField], date[kMonthField], date[kDayField])) continue;
    if (chosen < 0 || p == dateOrder) chosen = p;
    if (p == dateOrder) break;
  }
  if (chosen < 0) return -1;

  const Pattern& pattern = patterns[chosen];
  int narrowed = 0;
  for (int k = 0; k < pattern.count; ++k) {
    const int v = base + pattern.partners[k].offset;
    Token& partner = ValueToken(v);
    if (partner.assigned) continue;
    ++narrowed;
    Assign(v, pattern.partners[k].kind);
  }
  if (pattern.count == 1) {
    if (fields_[kDayField] == kUnset) {
      fields_[kDayField] = 1;
    } else if (fields_[kYearField] == kUnset) {
      fields_[kYearField] = today_.year;
    }
  }
  if (chosen == dateOrder) return 0;
  return (pattern.count == 1 || narrowed == 2) ? 1 : 0;
}

bool DateReader::Resolve() {
  for (int i = 0; i < count_; ++i) {
    if (tokens_[i].cls == kDigits || (tokens_[i].kinds & kMonthName)) {
      if (valueCount_ >= kMaxValueTokens) return false;
      values_[valueCount_++] = i;
    }
  }
  if (valueCount_ == 0) return false;

  for (int v = 0; v < valueCount_; ++v) {
    const Token& t = ValueToken(v);
    if (IsSingleKind(t.kinds)) {
      if (!Assign(v, t.kinds)) return false;
    } else if ((t.kinds & kFieldKinds) == 0) {
      return false;
    }
  }
  if (!FieldsSettle()) return false;

  for (int v = 0; v < valueCount_; ++v) {
    const Token& t = ValueToken(v);
    if (!t.assigned || !(t.kinds & (kDateKinds | kMonthName))) continue;
    if (TryPatterns(v, t.kinds == kMonthName ? UInt16(kMonth) : t.kinds) == 1) status_ = kTypeHandlerInferred;
  }
  if (valueCount_ == 1 && !ValueToken(0).assigned) ValueToken(0).kinds &= kTimeKinds;

  const int dateOrder = itl0_[kItl0DateOrder] < 6 ? itl0_[kItl0DateOrder] : 0;
  for (int v = 0; v < valueCount_; ++v) {
    Token& t = ValueToken(v);
    if (t.assigned) continue;
    for (UInt16 kind = kHour; kind <= kDay; kind <<= 1) {
      if (fields_[FieldOf(kind)] != kUnset) t.kinds &= UInt16(~kind);
    }
    bool fitted = false;
    for (int k = 0; k < 3 && !fitted; ++k) {
      const UInt16 kind = kDateKindOrder[dateOrder][k];
      if (!(t.kinds & kind)) continue;
      if (TryPatterns(v, kind) >= 0) {
        if (!Assign(v, kind)) return false;
        status_ = kTypeHandlerInferred;
        fitted = true;
      }
    }
    if (fitted) continue;
    const UInt16 timeKinds[3] = {kHour, kMinute, kSecond};
    int k = 0;
    while (k < 3 && fields_[FieldOf(timeKinds[k])] != kUnset) ++k;
    if (k == 3 || !(t.kinds & timeKinds[k]) || !Assign(v, timeKinds[k])) return false;
  }
  for (int v = 0; v < valueCount_; ++v) {
    if (!ValueToken(v).assigned) return false;
  }
  return true;
}

SInt16 DateReader::DetectFlavor() const {
  UInt16 kinds = 0;
  for (int i = 0; i < count_; ++i) {
    kinds |= tokens_[i].kinds;
    if (tokens_[i].abbreviated) kinds |= kAbbreviated;
  }
  kinds &= UInt16(~(kSeparatorKinds | kSuffix));
  struct Exact {
    UInt16 kinds;
    SInt16 flavor;
  };
  const UInt16 dayText = kinds & kDayTextKinds;
  const UInt16 nameDate = kMonthName | kDay | kYear;
  const UInt16 abbreviated = kAbbreviated | kMonthName;
  const Exact exact[] = {
      {UInt16(dayText | kHour), 0},
      {UInt16(dayText | kHour | kMinute), 1},
      {UInt16(dayText | kTimeKinds), 2},
      {kHour, 3},
      {kHour | kMinute, 4},
      {kTimeKinds, 5},
      {kMonth | kDay, 6},
      {kYear | kMonth, 7},
      {kDateKinds, 8},
      {UInt16(abbreviated | kDay), 9},
      {UInt16(abbreviated | kYear), 10},
      {UInt16(abbreviated | kDay | kYear), 11},
      {UInt16(abbreviated | kDay | kYear | kWeekdayName), 12},
      {kMonthName | kDay, 13},
      {kMonthName | kYear, 14},
      {nameDate, 15},
      {UInt16(nameDate | kWeekdayName), 16},
  };
  for (const Exact& e : exact) {
    if (e.kinds == kinds && (dayText != 0) == (e.flavor <= 2)) return e.flavor;
  }
  const bool hasTime = (kinds & kTimeKinds) != 0;
  const bool hasDate = (kinds & (kDateKinds | kMonthName | kWeekdayName)) != 0;
  const bool hasName = (kinds & kMonthName) != 0;
  const bool hasWeekday = (kinds & kWeekdayName) != 0;
  const bool isAbbreviated = (kinds & kAbbreviated) != 0;
  if (hasTime && hasDate) {
    if (!hasName) return dayText ? 17 : 18;
    if (isAbbreviated) return hasWeekday ? (dayText ? 20 : 22) : (dayText ? 19 : 21);
    return hasWeekday ? (dayText ? 24 : 26) : (dayText ? 23 : 25);
  }
  if (!hasName && !hasWeekday) return 8;
  return isAbbreviated ? 11 : 15;
}

SInt32 DateReader::Read(Text text, LongDateTime* seconds, SInt16* flavor) {
  if (!Scan(text) || !CheckSequence() || !Resolve()) return kTypeHandlerFailed;

  if (fields_[kDayField] == kUnset) fields_[kDayField] = fields_[kMonthField] != kUnset ? 1 : today_.day;
  if (fields_[kYearField] == kUnset) fields_[kYearField] = today_.year;
  if (fields_[kMonthField] == kUnset) fields_[kMonthField] = today_.month;
  for (int f = kHourField; f <= kSecondField; ++f) {
    if (fields_[f] == kUnset) fields_[f] = 0;
  }
  /* Refuse what does not exist (30 February, hour 25) rather than let the
     conversion carry it into another day. */
  if (!IsReal(fields_[kYearField], fields_[kMonthField], fields_[kDayField]) || fields_[kHourField] > 23 ||
      fields_[kMinuteField] > 59 || fields_[kSecondField] > 59) {
    return kTypeHandlerFailed;
  }
  int year = 0;
  PlaceYear(fields_[kYearField], &year);
  LongDateRec r = {};
  r.year = SInt16(year);
  r.month = fields_[kMonthField];
  r.day = fields_[kDayField];
  r.hour = fields_[kHourField];
  r.minute = fields_[kMinuteField];
  r.second = fields_[kSecondField];
  LongDateToSeconds(&r, seconds);
  if (type_ == kDateType && (*seconds < 0 || *seconds > kLastDateSeconds)) return kTypeHandlerFailed;
  *flavor = DetectFlavor();
  return status_;
}

static LongDateTime SecondsOf(const Finger* f) {
  if (f->type == kLongDateType) {
    const UInt32 high = ValueOf<UInt32>(f, 0);
    const UInt32 low = ValueOf<UInt32>(f, 4);
    return LongDateTime((UInt64(high) << 32) | low);
  }
  return LongDateTime(ValueOf<UInt32>(f));
}

static SInt32 ParseDate(Finger* f, StringPtr text) {
  if (!HaveCopies() || f == nullptr || text == nullptr) return kTypeHandlerFailed;
  if (f->type != kDateType && f->type != kLongDateType) return kTypeHandlerFailed;
  DateReader reader(f->type, reinterpret_cast<const UInt8*>(*gItl0Copy), reinterpret_cast<const UInt8*>(*gItl1Copy));
  LongDateTime seconds = 0;
  SInt16 flavor = kDateDefaultFlavor;
  const SInt32 status = reader.Read({text + 1, text[0]}, &seconds, &flavor);
  if (status == kTypeHandlerFailed) return status;
  if (f->type == kLongDateType) {
    SetValueOf<UInt32>(f, UInt32(UInt64(seconds) >> 32), 0);
    SetValueOf<UInt32>(f, UInt32(UInt64(seconds) & 0xFFFFFFFFu), 4);
  } else {
    SetValueOf<UInt32>(f, UInt32(seconds));
  }
  f->flavor = flavor;
  return status;
}

static SInt32 FormatDate(const Finger* f, StringPtr text) {
  if (text == nullptr) return kTypeHandlerFailed;
  text[0] = 0;
  if (!HaveCopies() || f == nullptr || f->flavor < kFirstFlavor || f->flavor > kLastFlavor) return kTypeHandlerFailed;
  const LongDateTime seconds = SecondsOf(f);
  LongDateRec d;
  LongSecondsToDate(&seconds, &d);
  FormatMoment(f->type, d, f->flavor, text);
  return kTypeHandlerDone;
}

static SInt32 NameFlavor(const Finger* f, StringPtr text) {
  if (text == nullptr) return kTypeHandlerFailed;
  text[0] = 0;
  if (!HaveCopies() || f == nullptr || f->flavor < 0 || f->flavor > kLastFlavor) return kTypeHandlerFailed;
  LongDateRec d = kFlavorNameMoment;
  LongDateTime seconds = 0;
  LongDateToSeconds(&d, &seconds);
  LongSecondsToDate(&seconds, &d); /* fills the weekday */
  FormatMoment(kDateType, d, f->flavor, text);
  return kTypeHandlerDone;
}

}  // namespace nbdatetext

using namespace nbdatetext;

extern "C" SInt32 DateTypeHandler(SInt32 op, void* p, StringPtr text) {
  switch (op) {
    case kTypeHandlerDescribe: {
      if (!LoadCopies()) return kTypeHandlerFailed;
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = kDateFlavorCount;
      entry->defaultFlavor = kDateDefaultFlavor;
      entry->width = kDateWidth;
      entry->name = 'date';
      return kTypeHandlerDone;
    }
    case kTypeHandlerParse:
      return ParseDate(static_cast<Finger*>(p), text);
    case kTypeHandlerFormat:
      return FormatDate(static_cast<const Finger*>(p), text);
    case kTypeHandlerFlavorName:
      return NameFlavor(static_cast<const Finger*>(p), text);
    case kTypeHandlerDispose:
      DisposeCopies();
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}
