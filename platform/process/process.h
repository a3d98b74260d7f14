/*
** Process Manager (whether the program is in front), Notification Manager
** (the background notification a finished task posts) and the Help
** Manager's balloons, which are never on: point help goes through the
** program's own hints window.
**
** The front process follows the activation input the display reports (the
** event layer reads it), so the program counts as in the background from
** the moment the display said another program came to the front until it
** says the program came back. A notification is kept in the installed list
** until removed; its sound (nmSound -1, the system sound) is the display's
** beep, sounded once when it is installed. There is no Apple menu to mark
** on this desktop, so nmMark and nmIcon are kept but not shown.
*/
#ifndef NB_PLATFORM_PROCESS_PROCESS_H
#define NB_PLATFORM_PROCESS_PROCESS_H

#include "platform/quickdraw/quickdraw.h"
#include "platform/types.h"

extern "C" {

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};

OSErr GetCurrentProcess(ProcessSerialNumber* psn);
/* The program itself while it is in front, else "no process" (0, 0). */
OSErr GetFrontProcess(ProcessSerialNumber* psn);
OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result);

enum : SInt16 {
  nmType = 8,
  nmTypErr = -299,
  qErr = -1,
};

struct NMRec {
  void* qLink;
  SInt16 qType; /* nmType */
  SInt16 nmFlags;
  SInt32 nmPrivate;
  SInt16 nmReserved;
  SInt16 nmMark;
  Handle nmIcon;
  Handle nmSound; /* -1: the system sound */
  StringPtr nmStr;
  ProcPtr nmResp;
  SInt32 nmRefCon;
};
typedef NMRec* NMRecPtr;

/* The record must stay valid while installed. */
OSErr NMInstall(NMRecPtr nmReqPtr);
OSErr NMRemove(NMRecPtr nmReqPtr);

enum : SInt16 {
  hmBalloonAborted = -853,
  hmNoBalloonUp = -862,
};

Boolean HMGetBalloons(void);
OSErr HMShowMenuBalloon(SInt16 itemNum, SInt16 itemMenuID, SInt32 itemFlags, SInt32 itemReserved,
                        Point tip, Rect* alternateRect, void* tipProc, SInt16 theProc, SInt16 variant);
OSErr HMRemoveBalloon(void);
}

/* Layer calls: whether the program is not in front, and how many
   notifications are installed (for tests). */
Boolean PlatformInBackground(void);
int PlatformInstalledNotifications(void);

#endif
