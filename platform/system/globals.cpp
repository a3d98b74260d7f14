/*
** Low-memory globals and the program's Toolbox globals record.
**
** The font globals (application font, system font family) belong to the
** Font Manager, which keeps the font state. Menu items flash three times,
** the initial setting of the classic control panel.
*/
#include "platform/system/globals.h"

namespace {

constexpr SInt16 kMenuFlashCount = 3;

void* gGlobals[kToolboxGlobalsSlots] = {};

}  // namespace

extern "C" {

SInt16 ASI_InitGlobals(const ToolboxGlobalsRecord* globals) {
  if (globals == nullptr) return kGlobalsNoRecord;
  if (globals->size != kToolboxGlobalsSize) return kGlobalsWrongSize;
  if (globals->version != kToolboxGlobalsVersion) return kGlobalsWrongVersion;
  if (globals->addresses[kToolboxGlobalsQuickDrawSlot] == nullptr) return kGlobalsNoQuickDraw;
  if (globals->addresses[kToolboxGlobalsScrapSlot] == nullptr) return kGlobalsNoScrap;
  for (UInt16 slot = kToolboxGlobalsScrapSlot + 1; slot < kToolboxGlobalsSlots; ++slot) {
    if (globals->addresses[slot] != nullptr) return kGlobalsUnknownSlot;
  }
  for (UInt16 slot = 0; slot < kToolboxGlobalsSlots; ++slot) gGlobals[slot] = globals->addresses[slot];
  return kGlobalsAccepted;
}

SInt16 LMGetMenuFlash(void) { return kMenuFlashCount; }
}

void* PlatformToolboxGlobal(UInt16 slot) {
  return slot < kToolboxGlobalsSlots ? gGlobals[slot] : nullptr;
}
