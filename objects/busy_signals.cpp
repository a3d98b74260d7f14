/*
** Busy signals and the user stop (see busy_signals.h).
**
** All state lives in one record. The cursor frames are read from 'CURS' 300
** to 307 when the outermost busy phase starts and disposed when it ends; a
** frame whose resource is missing is left out, and without room for the
** handle there are no frames, so a short heap costs the animation and never
** the computation.
**
** StopComputation sits in the innermost loops of every analysis: when
** neither the animation nor a poll is due it reads the clock and makes a few
** tests. Polls are at least four ticks apart and take one event each, so a
** computation keeps nearly all of the processor while the program still
** answers updates, activation, dragging and the Stop button.
**
** Ticks are read from the event clock (the display's), which is the tick
** count on a screen; headless it moves with the test's script, so the
** spacing of polls and frames follows the same clock as the events read.
*/
#include "busy_signals.h"

#include <cstring>

#include "foundation/layer_hooks.h"
#include "window_hooks.h"
#include "om_tasks.h"
#include "platform/cursors/cursors.h"
#include "platform/display/display.h"
#include "platform/events/events.h"
#include "platform/memory/memory.h"
#include "platform/process/process.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr SInt16 kFirstFrameCursor = 300;
constexpr UInt16 kFrameCount = 8;
constexpr Size kFrameNumberSize = sizeof(UInt16);
constexpr Size kCursorRecordSize = 68;
static_assert(sizeof(Cursor) == kCursorRecordSize, "the frames hold stored cursor records");

constexpr SInt32 kAnimateEveryCalls = 75;
constexpr UInt32 kAnimateAfterTicks = 60;
constexpr UInt32 kPollAfterTicks = 3;
/* Mouse down, key down, auto key, update, activate, operating-system events. */
constexpr UInt16 kPollMask = mDownMask | keyDownMask | autoKeyMask | updateMask | activMask | osMask;
static_assert(kPollMask == 0x816A, "the poll reads exactly these events");

BusySignalState gState = {0, 0, 1, 1, 1, 0, 0, 0, nullptr};

UInt32 Ticks() { return nbdisplay::Current()->Now(); }

void DisposeFrames() {
  if (gState.frames != nullptr) DisposeHandle(gState.frames);
  gState.frames = nullptr;
}

UInt16 FramesHeld() {
  if (gState.frames == nullptr || *gState.frames == nullptr) return 0;
  return UInt16((GetHandleSize(gState.frames) - kFrameNumberSize) / kCursorRecordSize);
}

void MakeFrames() {
  gState.frames = NewHandle(kFrameNumberSize);
  if (gState.frames == nullptr) return;
  std::memset(*gState.frames, 0, kFrameNumberSize);
  for (UInt16 i = 0; i < kFrameCount; ++i) {
    CursHandle cursor = GetCursor(SInt16(kFirstFrameCursor + i));
    if (cursor == nullptr || *cursor == nullptr) continue;
    if (GetHandleSize(Handle(cursor)) < kCursorRecordSize) continue;
    Size at = GetHandleSize(gState.frames);
    SetHandleSize(gState.frames, at + kCursorRecordSize);
    if (MemError() != noErr) return;
    std::memcpy(*gState.frames + at, *cursor, kCursorRecordSize);
  }
}

UInt16 CurrentFrameNumber() {
  UInt16 n;
  std::memcpy(&n, *gState.frames, sizeof n);
  return n;
}

void ShowCurrentFrame() {
  UInt16 held = FramesHeld();
  if (held == 0) return;
  UInt16 n = CurrentFrameNumber();
  if (n >= held) n = 0;
  Cursor frame;
  std::memcpy(&frame, *gState.frames + kFrameNumberSize + Size(n) * kCursorRecordSize, sizeof frame);
  SetCursor(&frame);
}

/* Shows the current frame and moves on to the next, wrapping over the
   frames actually held. */
void AnimateCursor() {
  UInt16 held = FramesHeld();
  if (held == 0) return;
  ShowCurrentFrame();
  UInt16 n = UInt16(CurrentFrameNumber() + 1);
  if (n >= held) n = 0;
  std::memcpy(*gState.frames, &n, sizeof n);
}

bool IsResume(const EventRecord& event) {
  return ((event.message & osEvtMessageMask) >> 24) == suspendResumeMessage && (event.message & resumeFlag) != 0;
}

/* Takes one event and handles it; true when it was a stop key. */
bool PollOneEvent() {
  EventRecord event{};
  WaitNextEvent(kPollMask, &event, 0, nullptr);
  if ((event.what == keyDown || event.what == autoKey) && IsCancelKeyEvent(&event)) {
    gState.abortFlag = 1;
    return true;
  }
  if (event.what == keyDown || event.what == autoKey || event.what == nullEvent) return false;
  /* Clicks, updates, activation and the rest are the event loop's, so a
     window behaves the same whether a computation runs or not. */
  nbhooks::PolledEvent(event);
  if (event.what == osEvt && IsResume(event) && !PlatformInBackground()) {
    RemoveTaskNotification();
    ShowCurrentFrame();
  }
  return false;
}

}  // namespace

const BusySignalState& GetBusySignalState() { return gState; }

extern "C" {

void InitBusySignalState(void) {
  DisposeFrames();
  gState = BusySignalState{0, 0, 1, 1, 1, 0, 0, 0, nullptr};
}

void SignalStart(void) {
  if (gState.nestingLevel <= 0) {
    gState.nestingLevel = 0;
    gState.abortFlag = 0;
    gState.pollingFlag = 1;
    gState.callCounter = 0;
    DisposeFrames();
    MakeFrames();
    gState.lastPollTick = gState.lastAnimationTick = Ticks();
  }
  ++gState.nestingLevel;
}

void SignalEnd(void) {
  if (gState.nestingLevel < 1) {
    gState.nestingLevel = 0;
    return;
  }
  SetCursor(&WatchCursor);
  if (--gState.nestingLevel == 0) {
    DisposeFrames();
    InitCursor();
  }
}

void RemoveSignals(void) {
  while (gState.nestingLevel > 0) SignalEnd();
  gState.nestingLevel = 0;
}

Boolean StopComputation(void) {
  if (gState.nestingLevel <= 0 || !gState.cancelAllowed) return kFalse;
  /* A stop asked by a click in this very call counts from the next call. */
  bool answer = gState.abortFlag != 0;
  /* Wraps like the 32-bit counter it is: a long analysis can make more calls. */
  gState.callCounter = SInt32(UInt32(gState.callCounter) + 1);
  UInt32 now = Ticks();
  if (!PlatformInBackground()) {
    bool later = SInt32(now - gState.lastAnimationTick) > 0;
    bool countDue = gState.callCounter % kAnimateEveryCalls == 0 && later;
    if (countDue || now - gState.lastAnimationTick > kAnimateAfterTicks) {
      gState.lastAnimationTick = now;
      AnimateCursor();
    }
  }
  if (gState.pollingFlag && !gState.abortFlag && now - gState.lastPollTick > kPollAfterTicks) {
    bool stopKey = PollOneEvent();
    gState.lastPollTick = Ticks();
    if (stopKey) return kTrue;
  }
  return answer ? kTrue : kFalse;
}

void RequestComputationAbort(void) { gState.abortFlag = 1; }

void AllowComputationCancel(void) { gState.cancelAllowed = 1; }

void DisallowComputationCancel(void) {
  gState.cancelAllowed = 0;
  SetCursor(&WatchCursor);
}

void SetComputeSignalFlag(void) { gState.computeSignalFlag = 1; }
void ClearComputeSignalFlag(void) { gState.computeSignalFlag = 0; }
void SignalPollingOff(void) { gState.pollingFlag = 0; }
void SignalPollingOn(void) { gState.pollingFlag = 1; }

SInt32 SignalNestingLevel(void) { return gState.nestingLevel; }

}  // extern "C"
