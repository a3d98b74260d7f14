/*
** The Toolbox's low-memory globals that the program reads or sets, and the
** record through which the program hands the layer the addresses of its own
** Toolbox globals at start-up.
**
** The globals record lives only in memory: a native record whose first two
** fields keep their documented values (size 240, version 0x0100) as the tag
** the layer checks, followed by 56 address slots. Slot 0 is the program's
** QuickDraw globals and slot 1 its scrap information record; the layer keeps
** every other global itself, so the remaining slots must be nil.
*/
#ifndef NB_PLATFORM_SYSTEM_GLOBALS_H
#define NB_PLATFORM_SYSTEM_GLOBALS_H

#include "platform/types.h"

enum : UInt16 {
  kToolboxGlobalsSize = 240,
  kToolboxGlobalsVersion = 0x0100,
  kToolboxGlobalsSlots = 56,
  kToolboxGlobalsQuickDrawSlot = 0,
  kToolboxGlobalsScrapSlot = 1,
};

struct ToolboxGlobalsRecord {
  UInt16 size;
  UInt16 version;
  void* addresses[kToolboxGlobalsSlots];
};

/* Answers of ASI_InitGlobals; the program shows one text per code. */
enum : SInt16 {
  kGlobalsAccepted = 0,
  kGlobalsNoRecord = 1,          /* nil record */
  kGlobalsWrongSize = 2,         /* size field is not 240 */
  kGlobalsWrongVersion = 3,      /* version field is not 0x0100 */
  kGlobalsNoQuickDraw = 100,     /* slot 0 is nil */
  kGlobalsNoScrap = 101,         /* slot 1 is nil */
  kGlobalsUnknownSlot = 102,     /* a slot the layer does not define is set */
};

extern "C" {

/* Checks the record and, when it is sound, keeps its addresses; a refused
   record leaves whatever was kept before. */
SInt16 ASI_InitGlobals(const ToolboxGlobalsRecord* globals);

SInt16 LMGetApFontID(void);
SInt16 LMGetSysFontFam(void);
void LMSetSysFontFam(SInt16 value);
SInt16 LMGetMenuFlash(void);
}

/* For the layer's own managers: an address the program handed over, or nil
   before ASI_InitGlobals accepted a record. */
void* PlatformToolboxGlobal(UInt16 slot);

#endif
