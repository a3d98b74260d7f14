/*
** Process Manager, Notification Manager and balloons (see process.h).
*/
#include "platform/process/process.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/display/display.h"
#include "platform/events/events_internal.h"
#include "platform/files/files.h"

namespace {

// Only compared by value: the all-ones address stands for the system sound and is never
// dereferenced here.
const Handle kSystemSound = reinterpret_cast<Handle>(-1);

// A function-local static, so the list is built on first use whatever order static objects start
// in. It holds bare pointers and owns none of the records.
std::vector<NMRecPtr>& Installed() {
  static std::vector<NMRecPtr> installed;
  return installed;
}

// The process id fills the low half and 0 the high half. A running program's id is not 0, so this
// never equals the (0, 0) that GetFrontProcess answers in the background.
ProcessSerialNumber Current() { return ProcessSerialNumber{0, UInt32(getpid())}; }

}  // namespace

extern "C" {

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = Current();
  return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
  if (psn == nullptr) return paramErr;
  *psn = nbevents::AppInForeground() ? Current() : ProcessSerialNumber{0, 0};
  return noErr;
}

// Both halves must match; two "no process" values (0, 0) therefore count as the same.
OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2, Boolean* result) {
  if (psn1 == nullptr || psn2 == nullptr || result == nullptr) return paramErr;
  *result = psn1->highLongOfPSN == psn2->highLongOfPSN && psn1->lowLongOfPSN == psn2->lowLongOfPSN;
  return noErr;
}

OSErr NMInstall(NMRecPtr nmReqPtr) {
  if (nmReqPtr == nullptr || nmReqPtr->qType != nmType) return nmTypErr;
  auto& list = Installed();
  // Records are told apart by address. Installing one again succeeds without a second entry or a
  // second beep, so a single NMRemove is enough.
  if (std::find(list.begin(), list.end(), nmReqPtr) != list.end()) return noErr;
  list.push_back(nmReqPtr);
  if (nmReqPtr->nmSound == kSystemSound) nbdisplay::Current()->Beep();
  return noErr;
}

OSErr NMRemove(NMRecPtr nmReqPtr) {
  auto& list = Installed();
  auto it = std::find(list.begin(), list.end(), nmReqPtr);
  // Nil, a record never installed and one already removed all end here, because only the address
  // is looked up.
  if (it == list.end()) return qErr;
  list.erase(it);
  return noErr;
}

Boolean HMGetBalloons(void) { return false; }

OSErr HMShowMenuBalloon(SInt16, SInt16, SInt32, SInt32, Point, Rect*, void*, SInt16, SInt16) {
  return hmBalloonAborted;
}

OSErr HMRemoveBalloon(void) { return hmNoBalloonUp; }

}  // extern "C"

Boolean PlatformInBackground(void) { return !nbevents::AppInForeground(); }
int PlatformInstalledNotifications(void) { return int(Installed().size()); }
