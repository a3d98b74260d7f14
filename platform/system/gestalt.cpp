/*
** Fixed answers about the system. Each value is chosen for what the program
** does with it, as noted beside it; nothing here probes the host.
*/
#include "platform/system/gestalt.h"

namespace {


/* 7.5.5: any version from 7.0 on makes the program create file ids. */
constexpr SInt32 kSystemVersion = 0x0755;
/* Colour QuickDraw of the 32-bit kind: the program tests the second byte. */
constexpr SInt32 kQuickDrawVersion = 0x0230;
/* Bit 0: present. */
constexpr SInt32 kAliasManagerPresent = 1;
constexpr SInt32 kAppleEventsPresent = 1;
/* No virtual memory; the class cache compares this between runs. */
constexpr SInt32 kNoVirtualMemory = 0;

constexpr SInt16 kLatestEnvironsVersion = 2;
/* An unknown machine type: the three oldest (1 to 3) limit trap numbers. */
constexpr SInt16 kMachineUnknown = 0;
constexpr SInt16 kProcessorUnknown = 0;
constexpr SInt16 kKeyboardUnknown = 0;
constexpr SInt16 kSystemVolume = -1;

/* The Toolbox trap table is indexed by the low ten bits of the trap word. */
constexpr UInt16 kToolTrapIndexMask = 0x3FF;

/* Different bodies, so that identical-code folding cannot merge the two. */
long ImplementedTrap() { return 1; }
long UnimplementedTrap() { return 0; }

}  // namespace

extern "C" {

OSErr Gestalt(OSType selector, SInt32* response) {
  if (response == nullptr) return paramErr;
  switch (selector) {
    case gestaltSystemVersion: *response = kSystemVersion; return noErr;
    case gestaltQuickdrawVersion: *response = kQuickDrawVersion; return noErr;
    case gestaltAliasMgrAttr: *response = kAliasManagerPresent; return noErr;
    case gestaltAppleEventsAttr: *response = kAppleEventsPresent; return noErr;
    case gestaltVMAttr: *response = kNoVirtualMemory; return noErr;
    default: return gestaltUndefSelectorErr;
  }
}

OSErr SysEnvirons(SInt16 versionRequested, SysEnvRec* theWorld) {
  if (theWorld == nullptr) return paramErr;
  if (versionRequested < 1) return envBadVers;
  theWorld->environsVersion =
      versionRequested > kLatestEnvironsVersion ? kLatestEnvironsVersion : versionRequested;
  theWorld->machineType = kMachineUnknown;
  theWorld->systemVersion = SInt16(kSystemVersion);
  theWorld->processor = kProcessorUnknown;
  theWorld->hasFPU = kTrue;
  theWorld->hasColorQD = kTrue;
  theWorld->keyBoardType = kKeyboardUnknown;
  theWorld->atDrvrVersNum = 0;
  theWorld->sysVRefNum = kSystemVolume;
  return versionRequested > kLatestEnvironsVersion ? OSErr(envVersTooBig) : OSErr(noErr);
}

/*
** Callers only compare addresses with that of the unimplemented trap, so two
** distinct stubs are enough: every trap counts as implemented except the
** unimplemented one itself.
*/
UniversalProcPtr NGetTrapAddress(UInt16 trapNum, TrapType tTyp) {
  if (tTyp == ToolTrap &&
      (trapNum & kToolTrapIndexMask) == (kUnimplementedTrap & kToolTrapIndexMask)) {
    return &UnimplementedTrap;
  }
  return &ImplementedTrap;
}

/* The packages have no state to set up here. */
void InitAllPacks(void) {}
}
