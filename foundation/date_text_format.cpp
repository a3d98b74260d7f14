/*
** The date and time text handler's writing: a moment laid out in each of
** the 27 flavors from the international records' formats, names and
** separators (see date_text_internal.h).
*/
#include <cstdio>
#include <cstring>

#include "data_types.h"
#include "finger_values.h"
#include "foundation/date_text_internal.h"
#include "memory_wrappers.h"
#include "platform/datetime/datetime.h"
#include "platform/intl/compare.h"
#include "platform/intl/intl_resources.h"
#include "platform/intl/script.h"

namespace nbdatetext {

/* ---- Formatting ---- */

namespace {

class DateWriter {
 public:
  DateWriter(UInt32 type, const UInt8* itl0, const UInt8* itl1, const LongDateRec& d)
      : type_(type), itl0_(itl0), itl1_(itl1), d_(d) {}

  void Write(SInt16 flavor);
  void CopyTo(StringPtr out) const {
    out[0] = UInt8(length_);
    std::memcpy(out + 1, text_, size_t(length_));
  }

 private:
  void Append(const UInt8* chars, int n);
  void Append(Text t) { Append(t.chars, t.length); }
  void AppendChar(UInt8 c) { Append(&c, 1); }
  void AppendNumber(long value, bool leadingZero, int width);
  void AppendName(int offset, int limit) {
    Text name = NameSlot(itl1_, offset);
    if (name.length > limit) name.length = limit;
    Append(name);
  }
  void AppendShortYear();
  void ShortDate(SInt16 flavor);
  void NameDate(SInt16 flavor);
  void LongDate(bool weekday, int limit);
  void Time(SInt16 flavor);
  void Compact(bool twelveHour);

  UInt32 type_;
  const UInt8* itl0_;
  const UInt8* itl1_;
  LongDateRec d_;
  UInt8 text_[kMaxText] = {};
  int length_ = 0;
};

}  // namespace

void DateWriter::Append(const UInt8* chars, int n) {
  for (int k = 0; k < n && length_ < kMaxText; ++k) text_[length_++] = chars[k];
}

/* A one-digit number shown without a leading zero is set off by a blank,
   unless it starts the text or a blank already stands before it. */
void DateWriter::AppendNumber(long value, bool leadingZero, int width) {
  char digits[24];
  const int n = leadingZero ? std::snprintf(digits, sizeof digits, "%0*ld", width, value)
                            : std::snprintf(digits, sizeof digits, "%ld", value);
  if (!leadingZero && value >= 0 && value < 10 && length_ > 0 && !IsBlank(text_[length_ - 1])) AppendChar(' ');
  Append(reinterpret_cast<const UInt8*>(digits), n);
}

void DateWriter::AppendShortYear() {
  const bool century = (itl0_[kItl0ShrtDateFmt] & kShortDateCentury) != 0;
  const long year = century ? d_.year : d_.year % 100;
  AppendNumber(year, type_ == kDateType, century ? 4 : 2);
}

void DateWriter::ShortDate(SInt16 flavor) {
  const int order = itl0_[kItl0DateOrder];
  const UInt8 format = itl0_[kItl0ShrtDateFmt];
  const UInt8 separator = itl0_[kItl0DateSep];
  auto month = [&] { AppendNumber(d_.month, (format & kShortDateMonthLeading0) != 0, 2); };
  auto day = [&] { AppendNumber(d_.day, (format & kShortDateDayLeading0) != 0, 2); };
  auto year = [&] { AppendShortYear(); };
  auto joined = [&](auto a, auto b) {
    a();
    AppendChar(separator);
    b();
  };
  if (flavor == 6) {
    (order == 1 || order == 4 || order == 5) ? joined(day, month) : joined(month, day);
  } else if (flavor == 7) {
    (order == 2 || order == 4 || order == 5) ? joined(year, month) : joined(month, year);
  } else {
    static const char kOrders[6][4] = {"mdy", "dmy", "ymd", "myd", "dym", "ydm"};
    const char* parts = kOrders[order < 6 ? order : 0];
    for (int k = 0; k < 3; ++k) {
      if (k > 0) AppendChar(separator);
      if (parts[k] == 'm') month();
      if (parts[k] == 'd') day();
      if (parts[k] == 'y') year();
    }
  }
}

void DateWriter::NameDate(SInt16 flavor) {
  const int order = itl0_[kItl0DateOrder];
  const int limit = flavor <= 12 ? itl1_[kItl1AbbrLen] : kFullNameLength;
  const UInt8 format = itl0_[kItl0ShrtDateFmt];
  auto name = [&] { AppendName(kItl1Months + (d_.month - 1) * kItl1NameSlot, limit); };
  if (flavor == 9 || flavor == 13) {
    const bool nameFirst = order == 0 || order == 2 || order == 3;
    if (nameFirst) name();
    if (nameFirst) AppendChar(' ');
    AppendNumber(d_.day, (format & kShortDateDayLeading0) != 0, 2);
    if (!nameFirst) AppendChar(' ');
    if (!nameFirst) name();
  } else {
    const bool nameFirst = order == 0 || order == 1 || order == 3;
    if (nameFirst) name();
    if (nameFirst) AppendChar(' ');
    AppendShortYear();
    if (!nameFirst) AppendChar(' ');
    if (!nameFirst) name();
  }
}

void DateWriter::LongDate(bool weekday, int limit) {
  const UInt8 format = itl1_[kItl1LngDateFmt];
  auto separator = [&](int s) { Append(FixedText(itl1_ + kItl1St0 + s * kItl1SepSize, kIntlTextLength)); };
  auto element = [&](int code) {
    switch (code) {
      case 0: AppendNumber(d_.day, false, 1); break;
      case 1: AppendName(kItl1Days + (d_.dayOfWeek - 1) * kItl1NameSlot, limit); break;
      case 2: AppendName(kItl1Months + (d_.month - 1) * kItl1NameSlot, limit); break;
      default: AppendNumber(d_.year, false, 1); break;
    }
  };
  if (format == 0 || format == 255) {
    if (weekday) {
      separator(0);
      element(1);
      separator(1);
    }
    element(format == 0 ? 0 : 2);
    separator(2);
    element(format == 0 ? 2 : 0);
    separator(3);
    element(3);
    separator(4);
    return;
  }
  separator(0);
  for (int k = 0; k < 4; ++k) {
    const int code = (format >> (2 * k)) & 3;
    if (code == 1 && !weekday) continue;
    element(code);
    separator(k + 1);
  }
}

void DateWriter::Time(SInt16 flavor) {
  const bool twelveHour = flavor <= 2;
  const int parts = flavor % 3; /* 0 hours, 1 with minutes, 2 with seconds */
  const UInt8 format = itl0_[kItl0TimeFmt];
  const UInt8 separator = itl0_[kItl0TimeSep];
  const bool afternoon = d_.hour >= 12;
  int hour = d_.hour;
  if (twelveHour) {
    if (afternoon) hour -= 12;
    if (hour == 0) hour = 12;
  }
  AppendNumber(hour, (format & kTimeHourLeading0) != 0, 2);
  if (parts >= 1) {
    AppendChar(separator);
    AppendNumber(d_.minute, (format & kTimeMinuteLeading0) != 0, 2);
  }
  if (parts >= 2) {
    AppendChar(separator);
    AppendNumber(d_.second, (format & kTimeSecondLeading0) != 0, 2);
  }
  if (twelveHour) {
    Append(FixedText(itl0_ + (afternoon ? kItl0EveStr : kItl0MornStr), kIntlTextLength));
  } else {
    Append(FixedText(itl0_ + kItl0TimeSuff + (afternoon ? kIntlTextLength : 0), kIntlTextLength));
  }
}

/* Digits with no separators, for sorting and exchange. */
void DateWriter::Compact(bool twelveHour) {
  int hour = d_.hour;
  if (twelveHour) {
    if (hour >= 12) hour -= 12;
    if (hour == 0) hour = 12;
  }
  AppendNumber(d_.year, true, 4);
  const int parts[5] = {d_.month, d_.day, hour, d_.minute, d_.second};
  for (int p : parts) AppendNumber(p, true, 2);
  if (twelveHour) {
    Append(FixedText(itl0_ + (d_.hour >= 12 ? kItl0EveStr : kItl0MornStr), kIntlTextLength));
  } else {
    Append(FixedText(itl0_ + kItl0TimeSuff, kIntlTextLength));
  }
}

void DateWriter::Write(SInt16 flavor) {
  /* Date-and-time flavors: a date flavor, a blank, a time flavor. */
  static const SInt16 kDatePart[10] = {8, 8, 11, 12, 11, 12, 15, 16, 15, 16};
  static const SInt16 kTimePart[10] = {2, 5, 2, 2, 5, 5, 2, 2, 5, 5};
  if (flavor >= 17 && flavor <= 26) {
    Write(kDatePart[flavor - 17]);
    AppendChar(' ');
    Write(kTimePart[flavor - 17]);
    return;
  }
  if (flavor == -2 || flavor == -1) {
    Compact(flavor == -1);
  } else if (flavor >= 0 && flavor <= 5) {
    Time(flavor);
  } else if (flavor >= 6 && flavor <= 8) {
    ShortDate(flavor);
  } else if (flavor == 9 || flavor == 10 || flavor == 13 || flavor == 14) {
    NameDate(flavor);
  } else if (flavor >= 11 && flavor <= 16) {
    const bool weekday = flavor == 12 || flavor == 16;
    LongDate(weekday, flavor <= 12 ? itl1_[kItl1AbbrLen] : kFullNameLength);
  }
}

void FormatMoment(UInt32 type, const LongDateRec& d, SInt16 flavor, StringPtr text) {
  DateWriter writer(type, reinterpret_cast<const UInt8*>(*gItl0Copy), reinterpret_cast<const UInt8*>(*gItl1Copy), d);
  writer.Write(flavor);
  writer.CopyTo(text);
}

}  // namespace nbdatetext
