/*
** Busy signals and the user stop. A long computation runs on the program's
** one thread between SignalStart and SignalEnd and calls StopComputation in
** its loops; that call moves the busy cursor on, lets a few events through
** (updates, activation, window dragging, a click on the progress window's
** Stop button) and answers whether the user asked to stop (Command-period,
** which is Ctrl-period here, Escape, or the Stop button).
**
** Invariants the callers rely on:
**  - Busy phases nest; only the outermost SignalStart clears a stop, so a
**    stop asked inside an inner phase is still seen by the outer loops.
**  - Outside a busy phase, or with cancelling disallowed, StopComputation
**    answers false and reads no event.
**  - The cursor moves only inside StopComputation: a loop that does not
**    poll shows a still cursor and cannot be stopped.
**  - The cursor frames exist exactly while the nesting level is above 0.
*/
#ifndef NB_INCLUDE_BUSY_SIGNALS_H
#define NB_INCLUDE_BUSY_SIGNALS_H

#include "platform/types.h"

/* The process-wide state. frames is a handle of a u16 current frame number
   followed by the 68-byte cursor records of the frames that could be read,
   in resource order. */
struct BusySignalState {
  SInt32 nestingLevel;
  UInt8 abortFlag;
  UInt8 pollingFlag;
  UInt8 cancelAllowed;
  UInt8 computeSignalFlag;
  SInt32 callCounter;
  UInt32 lastAnimationTick;
  UInt32 lastPollTick;
  Handle frames;
};

extern "C" {

/* Start-up: abort off, polling on, cancel allowed on, compute signal on, no
   cursor frames and no busy phase. */
void InitBusySignalState(void);

void SignalStart(void);
void SignalEnd(void);
/* Ends every busy phase (quit, the low-memory last resort). */
void RemoveSignals(void);
Boolean StopComputation(void);

/* The progress window's Stop button. */
void RequestComputationAbort(void);
void AllowComputationCancel(void);
/* Also shows the plain watch cursor, since the pointer no longer means
   that the computation can be stopped. */
void DisallowComputationCancel(void);
void SetComputeSignalFlag(void);
void ClearComputeSignalFlag(void);
/* Text export turns polling off around a stretch that must not read events. */
void SignalPollingOff(void);
void SignalPollingOn(void);

/* Busy phases not yet ended: the low-memory procedure ends one around its
   question to the user and starts it again afterwards. */
SInt32 SignalNestingLevel(void);
}

/* Read-only view of the state, for the analysis set (the compute signal
   flag) and for tests. */
const BusySignalState& GetBusySignalState();

#endif
