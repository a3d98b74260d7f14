// The random-number seed: setting it, sharing one sequence, and its start value.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/datetime/datetime.h"
#include "platform/numerics/random.h"
#include "platform/system/clock.h"
#include "random_seed.h"

namespace {

/* One draw by the users' contract: read, advance, store back. */
double Draw() {
  double x = GetSeedX();
  randomx(&x);
  SetSeedX(x);
  return x / 2147483647.0;
}

TEST(RandomSeed, SetAnswersTheSeedItReplaces) {
  SetSeedX(12345);
  EXPECT_EQ(GetSeedX(), 12345);
  EXPECT_EQ(SetSeedX(7), 12345);
  EXPECT_EQ(GetSeedX(), 7);
}

TEST(RandomSeed, UsersDrawingInTurnContinueOneSequence) {
  SetSeedX(1);
  /* The Lehmer sequence from 1: 16807, 282475249, 1622650073. */
  EXPECT_DOUBLE_EQ(Draw(), 16807.0 / 2147483647.0);
  EXPECT_EQ(GetSeedX(), 16807);
  EXPECT_DOUBLE_EQ(Draw(), 282475249.0 / 2147483647.0);
  EXPECT_DOUBLE_EQ(Draw(), 1622650073.0 / 2147483647.0);
}

TEST(RandomSeed, StartValueIsDateOverTicksAndKeepsItsFraction) {
  PlatformSetClock([]() -> SInt64 { return 1700000000; });
  PlatformSetZoneOffset([](SInt64) -> SInt32 { return 0; });
  UInt32 now = 0;
  GetDateTime(&now);
  const UInt32 before = TickCount();
  InitRandomSeed();
  const UInt32 after = TickCount();
  const double seed = GetSeedX();
  PlatformSetClock(nullptr);
  PlatformSetZoneOffset(nullptr);
  ASSERT_GT(before, 0u);
  EXPECT_LE(seed, double(now) / double(before));
  EXPECT_GE(seed, double(now) / double(after));
  /* The start value is used as it is, not rounded to a whole number. */
  double x = seed;
  EXPECT_DOUBLE_EQ(randomx(&x), std::fmod(16807.0 * seed, 2147483647.0));
}

}  // namespace
