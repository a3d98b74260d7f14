/*
** What the Window Manager and the Event Manager share: the live input state
** the tracking loops read in screen coordinates, and the activate and update
** sources the event queue asks when it has nothing queued.
*/
#ifndef NB_PLATFORM_EVENTS_INTERNAL_H
#define NB_PLATFORM_EVENTS_INTERNAL_H

#include <vector>

#include "platform/display/display.h"
#include "platform/events/events.h"

namespace nbevents {

/* Reads at most one native input item into the queue and the live state;
   false when there was none. */
bool PumpOneInput();
/* The mouse in screen coordinates, as of the last input read. */
Point MouseGlobal();
/* When the last mouse-down taken from the queue happened (its `when`),
   for the code that handles that click without the event in hand; false
   before any was taken. */
bool LastMouseDownTime(UInt32* when);
/* The Toolbox modifiers held now (btnState included). */
UInt16 CurrentModifiers();
/* The window's update was drawn (or the window is gone): it may be offered
   again as soon as it needs an update. */
void ForgetUpdateOffer(void* window);
/* Posts an event at a given screen point rather than at the mouse (a
   command from the frame's native menu that must reach the menu bar). */
void PostEventAt(UInt16 eventNum, uintptr_t eventMsg, Point where);
/* Whether the program is in front: false after an activation input that
   says another program came to the front, true again after one that says
   the program did. */
bool AppInForeground();
/* Called when the program loses (false) or regains (true) the front, as the
   activation input is read; one hook, nil to remove it. */
typedef void (*ActivationHook)(bool active);
void SetActivationHook(ActivationHook hook);
/* Sees each key input before the queue does; true swallows it (the native
   keyboard hooks). One filter, nil to remove it. */
typedef bool (*KeyFilter)(const nbdisplay::InputEvent& in);
void SetKeyFilter(KeyFilter filter);
/* Called while the queue has nothing for the caller, before it waits:
   dispatches one native window message, true when one came. */
typedef bool (*MessagePump)();
void SetMessagePump(MessagePump pump);
/* Forgets the queue and the live state (a new display). */
void ResetEventState();

}  // namespace nbevents

namespace nbwm {

/* A pending deactivate, else a pending activate, as an event (what, message,
   activeFlag). `take` clears what was handed out. */
bool PendingActivate(EventRecord* evt, bool take);
/* The first visible window from the front whose update region is not empty
   and that is not in `skip`; nil when none. Windows of `skip` that no longer
   need an update are dropped from it. */
void* NextUpdateWindow(std::vector<void*>* skip);

}  // namespace nbwm

#endif
