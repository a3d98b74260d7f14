/*
** The porting layer's session (see session.h).
*/
#include "platform/win32/session.h"

#include "platform/win32/session_bus.h"
#include "platform/win32/windowing.h"

#include <map>

#include "platform/files/files.h"
#include "platform/process/process.h"

namespace {

constexpr SInt16 kBackgroundValue = 6;
constexpr SInt16 kCodePageValue = 24;
constexpr SInt16 kControlHeightValue = 64;
constexpr SInt16 kTextHeightValue = 65;
constexpr intptr_t kBackgroundInactive = 64;
constexpr intptr_t kMacRomanCodePage = 10000;
constexpr intptr_t kControlHeight = 20;
constexpr intptr_t kTextHeight = 16;

bool gInSession = false;
PortSessionRecord gSession{};
std::map<SInt16, intptr_t> gValues;
UInt32 gFlags = 0;

intptr_t Read(SInt16 selector) {
  auto it = gValues.find(selector);
  if (it != gValues.end()) return it->second;
  switch (selector) {
    case kBackgroundValue: return PlatformInBackground() ? kBackgroundInactive : 0;
    case kCodePageValue: return kMacRomanCodePage;
    case kControlHeightValue: return kControlHeight;
    case kTextHeightValue: return kTextHeight;
    default: return 0;
  }
}

}  // namespace

extern "C" {

OSErr ASI_InitSession(const PortSessionRecord* record) {
  if (record == nullptr || record->length != kPortSessionLength || record->version != kPortSessionVersion)
    return paramErr;
  gSession = *record;
  gInSession = true;
  PlatformSetScrapConverter(record->clipboardConvert);
  ASI_SetResourceByteOrder(record->programTypes, record->resourceByteOrder);
  /* The running program is found by a second start on the session bus. */
  if (win32::IsWindow(record->frame)) PlatformSessionBusClaim(record->frame);
  return noErr;
}

void ASI_ExitSession(void) {
  if (!gInSession) return;
  PlatformSessionBusRelease();
  PlatformSetScrapConverter(nullptr);
  ASI_SetResourceByteOrder(nullptr, nullptr);
  gSession = PortSessionRecord{};
  gInSession = false;
  gValues.clear();
  gFlags = 0;
}

intptr_t ASI_SystemValue(SInt16 set, SInt16 selector, intptr_t value) {
  intptr_t former = Read(selector);
  if (set == kSystemValueSet) gValues[selector] = value;
  return former;
}

void ASI_SetFlags(UInt32, UInt32, UInt32 mask, UInt32 flags) { gFlags = (gFlags & ~mask) | (flags & mask); }

}  // extern "C"

const PortSessionRecord* PlatformSession(void) { return gInSession ? &gSession : nullptr; }
UInt32 PlatformSessionFlags(void) { return gFlags; }
