/*
** Installation point and builders of the international records. Each
** selector has a slot: either something was installed (possibly nil), or
** the layer answers its own record. For 'itl0' and 'itl1' that is a copy of
** the program's resource, taken at start-up; the texts they hold live in the
** resource file only. The 'itl4' stand-in is built lazily in code.
*/
#include "platform/intl/intl_resources.h"

#include <cstring>

#include "platform/big_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr int kNameMax = 15;
constexpr int kSlotCount = 3;
/* The stand-in 'itl4': a header naming its type. The tokenizer keeps the
   Roman rules in code and never reads it. */
constexpr int kItl4HeaderSize = 8;
constexpr int kItl4TypeOffset = 2;

struct Slot {
  bool installed = false;
  Handle installedRecord = nullptr;
  Handle defaultRecord = nullptr;
};

Slot gSlots[kSlotCount];

int SlotIndex(short theID) {
  switch (theID) {
    case kIntlNumberFormats: return 0;
    case kIntlNames: return 1;
    case kIntlTokens: return 2;
    default: return -1;
  }
}

/* The version words are in processor order, as in a loaded resource. */
void PutProcessorU16(UInt8* p, UInt16 v) { memcpy(p, &v, sizeof v); }

/* Copies a C string of at most `max` bytes into a zero-filled field. */
void PutBytes(UInt8* field, const char* text, size_t max) {
  if (text == nullptr) return;
  memcpy(field, text, strnlen(text, max));
}

void PutName(UInt8* slot, const char* name) {
  if (name == nullptr) return;
  const size_t length = strnlen(name, kNameMax);
  slot[0] = UInt8(length);
  memcpy(slot + 1, name, length);
}

Handle BuildItl4(void) {
  Handle h = NewHandleClear(kItl4HeaderSize);
  if (h == nullptr) return nullptr;
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  nbbe::PutU32(p + kItl4TypeOffset, FOUR_CHAR("itl4"));
  return h;
}

constexpr int kItl4Slot = 2;

/* Copies resource (type, 0) into the slot's own record. */
OSErr InstallFromResource(int index, ResType type, Size minimumSize) {
  Slot& slot = gSlots[index];
  if (slot.defaultRecord != nullptr) DisposeHandle(slot.defaultRecord);
  slot.defaultRecord = nullptr;
  Handle resource = GetResource(type, 0);
  if (resource == nullptr || *resource == nullptr || GetHandleSize(resource) < minimumSize) return resNotFound;
  Handle copy = resource;
  if (HandToHand(&copy) != noErr) return memFullErr;
  slot.defaultRecord = copy;
  return noErr;
}

}  // namespace

Handle IntlBuildItl0(const Itl0Fields& f) {
  Handle h = NewHandleClear(kItl0Size);
  if (h == nullptr) return nullptr;
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  p[kItl0DecimalPt] = f.decimalPt;
  p[kItl0ThousSep] = f.thousSep;
  p[kItl0ListSep] = f.listSep;
  memcpy(p + kItl0CurrSym, f.currSym, sizeof f.currSym);
  p[kItl0CurrFmt] = f.currFmt;
  p[kItl0DateOrder] = f.dateOrder;
  p[kItl0ShrtDateFmt] = f.shrtDateFmt;
  p[kItl0DateSep] = f.dateSep;
  p[kItl0TimeCycle] = f.timeCycle;
  p[kItl0TimeFmt] = f.timeFmt;
  memcpy(p + kItl0MornStr, f.mornStr, sizeof f.mornStr);
  memcpy(p + kItl0EveStr, f.eveStr, sizeof f.eveStr);
  p[kItl0TimeSep] = f.timeSep;
  memcpy(p + kItl0TimeSuff, f.timeSuff, sizeof f.timeSuff);
  p[kItl0MetricSys] = f.metricSys;
  PutProcessorU16(p + kItl0Version, f.version);
  return h;
}

Handle IntlBuildItl1(const Itl1Fields& f) {
  Handle h = NewHandleClear(kItl1Size);
  if (h == nullptr) return nullptr;
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  for (int i = 0; i < 7; ++i) PutName(p + kItl1Days + i * kItl1NameSlot, f.days[i]);
  for (int i = 0; i < 12; ++i) PutName(p + kItl1Months + i * kItl1NameSlot, f.months[i]);
  p[kItl1SuppressDay] = f.suppressDay;
  p[kItl1LngDateFmt] = f.lngDateFmt;
  p[kItl1DayLeading0] = f.dayLeading0;
  p[kItl1AbbrLen] = f.abbrLen;
  for (int i = 0; i < 5; ++i) PutBytes(p + kItl1St0 + i * kItl1SepSize, f.separators[i], kItl1SepSize);
  PutProcessorU16(p + kItl1Version, f.version);
  return h;
}

extern "C" {

Handle GetIntlResource(short theID) {
  const int index = SlotIndex(theID);
  if (index < 0) return nullptr;
  Slot& slot = gSlots[index];
  if (slot.installed) return slot.installedRecord;
  if (slot.defaultRecord == nullptr && index == kItl4Slot) slot.defaultRecord = BuildItl4();
  return slot.defaultRecord;
}

OSErr IntlSetResource(short theID, Handle record) {
  const int index = SlotIndex(theID);
  if (index < 0) return paramErr;
  gSlots[index].installed = true;
  gSlots[index].installedRecord = record;
  return noErr;
}

void IntlRestoreDefaultResources(void) {
  for (Slot& slot : gSlots) {
    slot.installed = false;
    slot.installedRecord = nullptr;
  }
}

OSErr PlatformInstallIntlResources(void) {
  const OSErr numbers = InstallFromResource(0, 'itl0', kItl0Size);
  const OSErr names = InstallFromResource(1, 'itl1', kItl1Size);
  return numbers != noErr ? numbers : names;
}

Boolean IsMetric(void) {
  Handle h = GetIntlResource(kIntlNumberFormats);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) <= kItl0MetricSys) return false;
  return reinterpret_cast<const UInt8*>(*h)[kItl0MetricSys] != 0;
}

void DisposeIntlNumGlobal(void) {
  for (Slot& slot : gSlots) {
    if (slot.defaultRecord != nullptr) DisposeHandle(slot.defaultRecord);
    slot.defaultRecord = nullptr;
  }
}

}  // extern "C"
