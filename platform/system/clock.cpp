/*
** Ticks from the monotonic clock, so that changing the date never moves them.
** Delay waits on nanoseconds, not on tick boundaries: counting n boundaries
** could wait almost a tick less than n sixtieths, and callers need the time.
*/
#include "platform/system/clock.h"

#include <time.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr uint64_t kNanosPerSecond = 1000000000;
constexpr uint64_t kTicksPerSecond = 60;

uint64_t NowNanos() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * kNanosPerSecond + uint64_t(now.tv_nsec);
}

UInt32 TicksAt(uint64_t nanos) {
  uint64_t seconds = nanos / kNanosPerSecond;
  uint64_t rest = nanos % kNanosPerSecond;
  return UInt32(seconds * kTicksPerSecond + rest * kTicksPerSecond / kNanosPerSecond);
}

}  // namespace

extern "C" {

UInt32 TickCount(void) { return TicksAt(NowNanos()); }

void Delay(SInt32 numTicks, UInt32* finalTicks) {
  if (numTicks > 0) {
    uint64_t wait = (uint64_t(numTicks) * kNanosPerSecond + kTicksPerSecond - 1) / kTicksPerSecond;
    uint64_t deadline = NowNanos() + wait;
    struct timespec until;
    until.tv_sec = time_t(deadline / kNanosPerSecond);
    until.tv_nsec = long(deadline % kNanosPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
  if (finalTicks != nullptr) *finalTicks = TickCount();
}
}
