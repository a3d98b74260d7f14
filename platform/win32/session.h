/*
** The porting layer's session: the record the program starts it with, the
** system values it keeps, and its flags.
**
** ASI_InitSession checks the record's length and version, then takes what
** the layer itself uses from it: the clipboard conversion callback (the
** Scrap Manager's) and the resource byte-order callback with its type list
** (the Resource Manager's). Window handles, class names and the resource
** file's path are kept for the frame and reported back on request; nothing
** in the record is written to.
**
** System values are numbered slots the program sets and reads. Those the
** layer answers itself: 6 (64 while the program is in the background, 0 in
** front, unless the program set it), 24 (code page 10000, Mac Roman), 64
** (the height of a native control, 20 pixels) and 65 (the height of a line
** of control text, 16 pixels: the system font at 12 points). Every other
** slot answers what was last set (0 at first); 48, the class name of the
** next window, holds an address.
*/
#ifndef NB_PLATFORM_WIN32_SESSION_H
#define NB_PLATFORM_WIN32_SESSION_H

#include "platform/resources/resource_manager.h"
#include "platform/scrap/scrap.h"
#include "platform/types.h"
#include "platform/win32/win32_types.h"

extern "C" {

/* In memory only: the documented order, with native pointer sizes. */
struct PortSessionRecord {
  UInt16 length;  /* kPortSessionLength */
  UInt16 version; /* kPortSessionVersion */
  UInt32 reserved0;
  void* instance;
  win32::HWND frame;
  win32::HWND client;
  UInt32 shellFlags; /* bit 0: MDI mode */
  void* accelerators;
  void* (*makeProcInstance)(void* proc, void* instance);
  void (*freeProcInstance)(void* proc);
  ScrapConvertProcPtr clipboardConvert;
  ResourceByteOrderProcPtr resourceByteOrder;
  const ResType* programTypes;
  char* sessionText;
  UInt32 reserved1;
  const char* workingDirectory;
  const char* frameClass;
  const char* subWindowClass;
  const char* subMDIWindowClass;
  const char* resourceFilePath;
  UInt32 reserved2[3];
  void* resourceLibrary;
};

enum : UInt16 {
  kPortSessionLength = 92,
  kPortSessionVersion = 0x0102,
};

enum : SInt16 {
  kSystemValueRead = 0,
  kSystemValueSet = 1,
};

/* noErr, or paramErr for a missing record or a wrong length or version
   (nothing is taken from it then). */
OSErr ASI_InitSession(const PortSessionRecord* record);
void ASI_ExitSession(void);
/* Setting answers the former value; reading answers the value. */
intptr_t ASI_SystemValue(SInt16 set, SInt16 selector, intptr_t value);
void ASI_SetFlags(UInt32 a, UInt32 b, UInt32 mask, UInt32 flags);
}

/* The record of the running session, nil outside one. */
const PortSessionRecord* PlatformSession(void);
/* The flag word ASI_SetFlags left (bits under its mask). */
UInt32 PlatformSessionFlags(void);

#endif
