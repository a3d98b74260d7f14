/*
** The hand-over of a second start's file names over the session bus.
**
** The running program owns the bus name kSessionBusName once its session
** opens; a second start finds it there. The shell's own calls do the rest
** unchanged: FindWindowA of the frame class answers a stand-in handle for
** the running frame when no frame of this process exists and the name has
** an owner, and SendMessageA of message 2024 to that handle carries the
** atom's name to the owner, whose frame receives it as its own message 2024
** while its event loop waits. Activating the running frame (restoring it,
** bringing it to the front) is one more call.
**
** Without a session bus (no DBUS_SESSION_BUS_ADDRESS, or a bus that cannot
** be reached) nothing is claimed or found: the program runs alone. A bus is
** never started on the program's behalf.
**
** Names travel as bytes (Windows-1252, as the atoms hold them); the owner
** refuses an empty name, one with a 0 byte and one longer than the frame's
** buffer of 520 characters holds.
*/
#ifndef NB_PLATFORM_WIN32_SESSION_BUS_H
#define NB_PLATFORM_WIN32_SESSION_BUS_H

#include "platform/win32/windowing.h"

constexpr char kSessionBusName[] = "org.numbrook.Numbrook";
constexpr char kSessionBusPath[] = "/org/numbrook/Numbrook";
constexpr char kSessionBusInterface[] = "org.numbrook.Numbrook";
/* The frame class whose running frame the bus stands in for. */
constexpr char kSessionBusFrameClass[] = "Numbrook";

/* Claims the bus name for this process's frame; true when it now owns it.
   False without a bus or when another process owns it. */
bool PlatformSessionBusClaim(win32::HWND frame);
/* Releases the name and the connection. */
void PlatformSessionBusRelease();
/* Answers one pending call to the owned name; false when none is pending. */
bool PlatformSessionBusPoll();
/* The stand-in handle of another process's frame, nil when none runs. */
win32::HWND PlatformSessionBusRunningFrame();
/* Whether the handle is that stand-in. */
bool PlatformSessionBusIsRemote(win32::HWND hwnd);
/* What SendMessageA and the activation calls do with the stand-in. */
win32::LRESULT PlatformSessionBusSend(win32::UINT message, win32::WPARAM wParam, win32::LPARAM lParam);
bool PlatformSessionBusActivate();

#endif
