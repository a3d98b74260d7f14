// The Toolbox random-number generator's sequence and seeds.
#include <gtest/gtest.h>

#include "platform/numerics/random.h"

/* The Lehmer sequence from seed 1 is the published "minimal standard" one
   (Park and Miller 1988): 16807, 282475249, 1622650073, ..., and its
   10000th value is 1043618065. */

namespace {

const SInt32 kSeedsFromOne[] = {16807,     282475249, 1622650073, 984943658,  1144108930,
                                470211272, 101027544, 1457850878, 1458777923, 2007237709};

class NumericsRandom : public ::testing::Test {
 protected:
  void SetUp() override { *RandSeedPtr() = 1; }
  void TearDown() override {
    PlatformSetRandSeedLocation(nullptr);
    *RandSeedPtr() = 1;
  }
};

TEST_F(NumericsRandom, RandomAnswersTheLowWordOfEachNewSeed) {
  const SInt16 expected[] = {16807, 15089, -21287, 3114, -18558, -9528, -28968, 2558, 12099, 1101};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Random(), expected[i]) << i;
    EXPECT_EQ(*RandSeedPtr(), kSeedsFromOne[i]) << i;
  }
  *RandSeedPtr() = 1;
  for (int i = 0; i < 10000; ++i) Random();
  EXPECT_EQ(*RandSeedPtr(), 1043618065);
}

TEST_F(NumericsRandom, LowWordOfMinus32768IsAnsweredAsZero) {
  *RandSeedPtr() = 958682087; /* 16807 x this = 0x8000 modulo 2^31 - 1 */
  EXPECT_EQ(Random(), 0);
  EXPECT_EQ(*RandSeedPtr(), 0x8000);
}

TEST_F(NumericsRandom, SeedCanLiveInAnotherRecord) {
  SInt32 qdField = 1;
  PlatformSetRandSeedLocation(&qdField);
  EXPECT_EQ(RandSeedPtr(), &qdField);
  Random();
  EXPECT_EQ(qdField, 16807);
}

TEST(NumericsRandomx, SteppingADoubleFollowsTheSameSequence) {
  double x = 1;
  for (SInt32 seed : kSeedsFromOne) EXPECT_EQ(randomx(&x), double(seed));
  EXPECT_EQ(x, 2007237709.0);
  x = 2147483646; /* -1 modulo 2^31 - 1 */
  EXPECT_EQ(randomx(&x), 2147483647.0 - 16807.0);
  x = 0.5; /* seeds need not be whole */
  EXPECT_EQ(randomx(&x), 8403.5);
}

}  // namespace
