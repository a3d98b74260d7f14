/*
** The system-level calls of the Event Manager: there are no desk accessories
** or system windows on this platform, so their calls do nothing and say so;
** the beep goes to the display; ExitToShell ends the process at once, or
** hands over to the frame once the frame has installed its hook (the frame
** ends the process; a hook that returns lets ExitToShell return).
*/
#include <cstdlib>

#include "platform/display/display.h"
#include "platform/events/events.h"

namespace {
ExitToShellHook gExitHook = nullptr;
}

void PlatformSetExitToShellHook(ExitToShellHook hook) { gExitHook = hook; }

extern "C" {

void SystemClick(const EventRecord* /*theEvent*/, void* /*theWindow*/) {}

Boolean SystemEdit(SInt16 /*editCmd*/) { return kFalse; }

SInt16 OpenDeskAcc(ConstStr255Param /*deskAccName*/) { return 0; }

SInt16 DIBadMount(Point /*where*/, UInt32 /*evtMessage*/) { return 0; }

void SysBeep(SInt16 /*duration*/) { nbdisplay::Current()->Beep(); }

void ExitToShell(void) {
  if (gExitHook) {
    gExitHook();
    return;
  }
  /* No shutdown steps: this is the last resort when even they cannot run. */
  std::_Exit(EXIT_SUCCESS);
}

}  // extern "C"
