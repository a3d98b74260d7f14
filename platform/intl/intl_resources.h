/*
** The international records ('itl0' number and time formats, 'itl1' names
** and long dates, 'itl4' tokenizer tables) and the installation point
** through which they reach GetIntlResource. The program reads 'itl0' and
** 'itl1' by byte offset, so the offsets below are the stored layout and the
** builders write each field at its offset; nothing here copies a struct.
** The one word field of each record, the version, is in processor order,
** as the Resource Manager hands out a loaded record.
**
** The layer's own records are the program's 'itl0' 0 and 'itl1' 0
** resources: start-up calls PlatformInstallIntlResources once the program's
** resource file is open, and until then GetIntlResource answers nil for
** them (callers' fallbacks run). The layer's 'itl4' is built in code, since
** it holds no text. A record installed with IntlSetResource (tests inject
** their own this way) is answered in place of the layer's own until
** IntlRestoreDefaultResources; the layer never disposes such a handle. The
** host's locale is never consulted.
*/
#ifndef NB_PLATFORM_INTL_INTL_RESOURCES_H
#define NB_PLATFORM_INTL_INTL_RESOURCES_H

#include "platform/types.h"

/* GetIntlResource selectors. */
enum : short {
  kIntlNumberFormats = 0, /* 'itl0' */
  kIntlNames = 1,         /* 'itl1' */
  kIntlTokens = 4,        /* 'itl4' */
};

/* 'itl0' byte offsets. */
enum : short {
  kItl0DecimalPt = 0,
  kItl0ThousSep = 1,
  kItl0ListSep = 2,
  kItl0CurrSym = 3, /* 3 bytes */
  kItl0CurrFmt = 6,
  kItl0DateOrder = 7,
  kItl0ShrtDateFmt = 8,
  kItl0DateSep = 9,
  kItl0TimeCycle = 10,
  kItl0TimeFmt = 11,
  kItl0MornStr = 12, /* 4 bytes */
  kItl0EveStr = 16,  /* 4 bytes */
  kItl0TimeSep = 20,
  kItl0TimeSuff = 21, /* 8 bytes: 4 before noon, 4 after */
  kItl0MetricSys = 29,
  kItl0Version = 30, /* u16, processor order: region code high, version low */
  kItl0Size = 32,
};

/* 'itl1' byte offsets. */
enum : short {
  kItl1NameSlot = 16, /* each name: length byte and up to 15 characters */
  kItl1Days = 0,      /* 7 slots, Sunday first */
  kItl1Months = 112,  /* 12 slots */
  kItl1SuppressDay = 304,
  kItl1LngDateFmt = 305,
  kItl1DayLeading0 = 306,
  kItl1AbbrLen = 307,
  kItl1St0 = 308, /* st0..st4: 4 bytes each, at 308, 312, 316, 320, 324 */
  kItl1SepSize = 4,
  kItl1Version = 328, /* u16, processor order, as 'itl0' */
  kItl1LocalRtn = 330,
  kItl1Size = 332,
};

/* Values of the 'itl0' fields a caller tests. */
enum : UInt8 {
  kDateOrderMDY = 0,
  kDateOrderDMY = 1,
  kDateOrderYMD = 2,
  kDateOrderMYD = 3,
  kDateOrderDYM = 4,
  kDateOrderYDM = 5,
  kShortDateCentury = 128,
  kShortDateMonthLeading0 = 64,
  kShortDateDayLeading0 = 32,
  kTimeCycle24 = 0,
  kTimeCycleZero = 1,
  kTimeCycle12 = 255,
  kTimeHourLeading0 = 128,
  kTimeMinuteLeading0 = 64,
  kTimeSecondLeading0 = 32,
  kMetric = 255,
};

/* The fields of an 'itl0' record, for the builder. Texts are raw bytes,
   zero-padded, exactly as stored. */
struct Itl0Fields {
  UInt8 decimalPt;
  UInt8 thousSep;
  UInt8 listSep;
  UInt8 currSym[3];
  UInt8 currFmt;
  UInt8 dateOrder;
  UInt8 shrtDateFmt;
  UInt8 dateSep;
  UInt8 timeCycle;
  UInt8 timeFmt;
  UInt8 mornStr[4];
  UInt8 eveStr[4];
  UInt8 timeSep;
  UInt8 timeSuff[8];
  UInt8 metricSys;
  UInt16 version;
};

/* The fields of an 'itl1' record. Names are C strings cut to 15 bytes,
   separators C strings cut to 4 bytes (stored zero-padded, not counted). */
struct Itl1Fields {
  const char* days[7];
  const char* months[12];
  UInt8 suppressDay;
  UInt8 lngDateFmt;
  UInt8 dayLeading0;
  UInt8 abbrLen;
  const char* separators[5];
  UInt16 version;
};

extern "C" {

/* The installed record of a selector (0, 1 or 4): the installed handle,
   nil when nil was installed, or the layer's own record (nil for 0 and 1
   before PlatformInstallIntlResources). */
Handle GetIntlResource(short theID);

/* Installs `record` for selector 0, 1 or 4 (nil: no such record); -50 for
   any other selector. */
OSErr IntlSetResource(short theID, Handle record);

/* Forgets every installed record; GetIntlResource answers the layer's own
   records again. */
void IntlRestoreDefaultResources(void);

/* Start-up: reads 'itl0' 0 and 'itl1' 0 from the resource chain and makes
   copies of them the layer's own records (replacing any earlier ones), so
   closing the resource file later leaves them valid. Answers noErr, or
   resNotFound (-192) when a record is missing or shorter than its layout
   (that record stays nil), or memFullErr (-108). */
OSErr PlatformInstallIntlResources(void);

/* True when the installed 'itl0' says the system measures in centimetres. */
Boolean IsMetric(void);

/* Frees the layer's own records (at exit). The 'itl4' stand-in is rebuilt
   on next use; 'itl0' and 'itl1' are nil until installed again. */
void DisposeIntlNumGlobal(void);

}  // extern "C"

/* New handles holding the records as loaded (byte fields at their offsets,
   version word in processor order); nil when memory runs out. The caller
   owns them. */
Handle IntlBuildItl0(const Itl0Fields& fields);
Handle IntlBuildItl1(const Itl1Fields& fields);

#endif
