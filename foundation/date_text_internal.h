/*
** What the date and time text handler's two files share: date_text.cpp
** reads typed dates and times and answers the type handler's calls;
** date_text_format.cpp writes a moment in each flavor. Both read the
** handler's private copies of the international records 0 and 1.
*/
#ifndef NB_FOUNDATION_DATE_TEXT_INTERNAL_H
#define NB_FOUNDATION_DATE_TEXT_INTERNAL_H

#include "data_types.h"
#include "memory_wrappers.h"
#include "platform/datetime/datetime.h"

namespace nbdatetext {

constexpr int kFullNameLength = 15;
constexpr int kIntlTextLength = 4;  /* morning, evening, suffix and long-date separator texts */
constexpr int kMaxText = 255;

/* The private copies of the international records 0 and 1. */
extern Handle gItl0Copy;
extern Handle gItl1Copy;

/* A text of the records: a length and its bytes. */
struct Text {
  const UInt8* chars;
  int length;
};

/* A fixed-width text field ends at its first zero byte. */
Text FixedText(const UInt8* at, int width);

Text NameSlot(const UInt8* itl1, int offset);

bool IsBlank(UInt8 c);

void FormatMoment(UInt32 type, const LongDateRec& d, SInt16 flavor, StringPtr text);

}  // namespace nbdatetext

#endif
