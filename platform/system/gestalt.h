/*
** What the program asks about the system it runs on: Gestalt selectors, the
** system environment record, the trap table and the package start-up.
**
** The answers describe the one system this layer is: a colour system of the
** version that has file ids, the alias and Apple event services, and no
** virtual memory. They never change while the program runs, and the
** virtual-memory answer never changes between runs, because the class cache
** stores it and is thrown away when it differs.
*/
#ifndef NB_PLATFORM_SYSTEM_GESTALT_H
#define NB_PLATFORM_SYSTEM_GESTALT_H

#include "platform/types.h"

enum : OSType {
  gestaltSystemVersion = 'sysv',
  gestaltQuickdrawVersion = 'qd  ',
  gestaltAliasMgrAttr = 'alis',
  gestaltAppleEventsAttr = 'evnt',
  gestaltVMAttr = 'vm  ',
};

enum : OSErr {
  gestaltUndefSelectorErr = -5551,
  envBadVers = -5501,
  envVersTooBig = -5502,
};

/* What SysEnvirons fills, in the documented field order. */
struct SysEnvRec {
  SInt16 environsVersion;
  SInt16 machineType;
  SInt16 systemVersion;
  SInt16 processor;
  Boolean hasFPU;
  Boolean hasColorQD;
  SInt16 keyBoardType;
  SInt16 atDrvrVersNum;
  SInt16 sysVRefNum;
};

enum TrapType : SInt8 { OSTrap = 0, ToolTrap = 1 };
typedef ProcPtr UniversalProcPtr;

/* The Toolbox trap every unimplemented trap number stands for. */
constexpr UInt16 kUnimplementedTrap = 0xA89F;

extern "C" {

OSErr Gestalt(OSType selector, SInt32* response);
OSErr SysEnvirons(SInt16 versionRequested, SysEnvRec* theWorld);
UniversalProcPtr NGetTrapAddress(UInt16 trapNum, TrapType tTyp);
void InitAllPacks(void);
}

#endif
