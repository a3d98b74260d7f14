/*
** The random seed. Its start value is a quotient of two clocks and so in
** general not a whole number; randomx works on the double as it is, so the
** fraction is kept rather than rounded away.
*/
#include "random_seed.h"

#include "platform/datetime/datetime.h"
#include "platform/system/clock.h"

namespace {

double gRandomSeed = 1.0;

}  // namespace

extern "C" {

void InitRandomSeed(void) {
  UInt32 now = 0;
  GetDateTime(&now);
  /* The tick clock counts from system start, so it is far from 0 here. */
  gRandomSeed = double(now) / double(TickCount());
}

double GetSeedX(void) { return gRandomSeed; }

double SetSeedX(double seed) {
  const double previous = gRandomSeed;
  gRandomSeed = seed;
  return previous;
}
}
