// System utilities: bit numbering, Gestalt selectors, traps, globals, the system font and Delay.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "platform/system/bits.h"
#include "platform/system/clock.h"
#include "platform/system/gestalt.h"
#include "platform/system/globals.h"

namespace {

TEST(BitsTest, BitNumbersCountFromTheHighBitOfByteZero) {
  struct Case {
    UInt8 bytes[3];
    SInt32 bit;
    bool expected;
  };
  const Case cases[] = {
      {{0x80, 0x00, 0x00}, 0, true},   {{0x80, 0x00, 0x00}, 7, false},
      {{0x01, 0x00, 0x00}, 7, true},   {{0x01, 0x00, 0x00}, 0, false},
      {{0x00, 0x80, 0x00}, 8, true},   {{0x00, 0x01, 0x00}, 15, true},
      {{0x00, 0x00, 0x20}, 18, true},  {{0xFF, 0xFF, 0xDF}, 18, false},
      {{0x5A, 0x00, 0x00}, 1, true},   {{0x5A, 0x00, 0x00}, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitTst(c.bytes, c.bit) != 0, c.expected) << "bit " << c.bit;
  }
}

TEST(BitsTest, SetAndClearTouchOnlyTheirBit) {
  UInt8 bytes[3] = {0x00, 0x00, 0x00};
  BitSet(bytes, 0);
  BitSet(bytes, 9);
  BitSet(bytes, 23);
  EXPECT_EQ(bytes[0], 0x80);
  EXPECT_EQ(bytes[1], 0x40);
  EXPECT_EQ(bytes[2], 0x01);

  UInt8 full[2] = {0xFF, 0xFF};
  BitClr(full, 3);
  BitClr(full, 15);
  EXPECT_EQ(full[0], 0xEF);
  EXPECT_EQ(full[1], 0xFE);
  BitClr(full, 3);
  EXPECT_EQ(full[0], 0xEF);
}

TEST(GestaltTest, AnswersTheSelectorsTheProgramAsks) {
  SInt32 answer = 0;
  ASSERT_EQ(Gestalt('sysv', &answer), noErr);
  EXPECT_GE(answer, 0x0700);  // file ids and aliases need 7.0 or later
  ASSERT_EQ(Gestalt('qd  ', &answer), noErr);
  EXPECT_NE(answer & 0xFF00, 0);  // colour QuickDraw
  ASSERT_EQ(Gestalt('alis', &answer), noErr);
  EXPECT_NE(answer & 1, 0);
  ASSERT_EQ(Gestalt('evnt', &answer), noErr);
  EXPECT_NE(answer & 1, 0);
  SInt32 vm = -1;
  ASSERT_EQ(Gestalt('vm  ', &vm), noErr);
  EXPECT_EQ(vm & 1, 0);
  EXPECT_EQ(Gestalt('zzzz', &answer), gestaltUndefSelectorErr);
}

TEST(GestaltTest, EnvironmentIsNoneOfTheOldestMachines) {
  SysEnvRec world;
  std::memset(&world, 0xAA, sizeof world);
  ASSERT_EQ(SysEnvirons(1, &world), noErr);
  EXPECT_EQ(world.environsVersion, 1);
  EXPECT_TRUE(world.machineType < 1 || world.machineType > 3);
  EXPECT_TRUE(world.hasColorQD);
  EXPECT_GE(world.systemVersion, 0x0700);
  EXPECT_EQ(SysEnvirons(0, &world), envBadVers);
}

TEST(GestaltTest, EveryTrapButTheUnimplementedOneIsAvailable) {
  UniversalProcPtr unimplemented = NGetTrapAddress(kUnimplementedTrap, ToolTrap);
  ASSERT_NE(unimplemented, nullptr);
  /* 0xAC9F is the same trap with the auto-pop bit set. */
  EXPECT_EQ(NGetTrapAddress(0xAC9F, ToolTrap), unimplemented);
  for (UInt16 trap : {0xA9A0, 0xA850, 0xABFF}) {
    EXPECT_NE(NGetTrapAddress(trap, ToolTrap), unimplemented) << std::hex << trap;
  }
  for (UInt16 trap : {0xA01E, 0xA09F}) {
    EXPECT_NE(NGetTrapAddress(trap, OSTrap), unimplemented) << std::hex << trap;
  }
}

TEST(GlobalsTest, GlobalsRecordIsCheckedFieldByField) {
  static char quickDraw[206];
  static char scrap[20];
  auto good = [] {
    ToolboxGlobalsRecord record = {};
    record.size = 240;
    record.version = 0x0100;
    record.addresses[0] = quickDraw;
    record.addresses[1] = scrap;
    return record;
  };
  struct Case {
    const char* what;
    void (*spoil)(ToolboxGlobalsRecord*);
    SInt16 expected;
  };
  const Case cases[] = {
      {"size", [](ToolboxGlobalsRecord* r) { r->size = 239; }, 2},
      {"version", [](ToolboxGlobalsRecord* r) { r->version = 0x0101; }, 3},
      {"QuickDraw", [](ToolboxGlobalsRecord* r) { r->addresses[0] = nullptr; }, 100},
      {"scrap", [](ToolboxGlobalsRecord* r) { r->addresses[1] = nullptr; }, 101},
      {"slot 2", [](ToolboxGlobalsRecord* r) { r->addresses[2] = scrap; }, 102},
      {"slot 55", [](ToolboxGlobalsRecord* r) { r->addresses[55] = scrap; }, 102},
  };
  EXPECT_EQ(ASI_InitGlobals(nullptr), 1);
  for (const Case& c : cases) {
    ToolboxGlobalsRecord record = good();
    c.spoil(&record);
    EXPECT_EQ(ASI_InitGlobals(&record), c.expected) << c.what;
  }
  ToolboxGlobalsRecord record = good();
  EXPECT_EQ(ASI_InitGlobals(&record), 0);
  EXPECT_EQ(PlatformToolboxGlobal(kToolboxGlobalsQuickDrawSlot), quickDraw);
  EXPECT_EQ(PlatformToolboxGlobal(kToolboxGlobalsScrapSlot), scrap);
  EXPECT_EQ(PlatformToolboxGlobal(kToolboxGlobalsSlots), nullptr);
}

TEST(GlobalsTest, SystemFontFamilyIsSettable) {
  SInt16 saved = LMGetSysFontFam();
  LMSetSysFontFam(22);
  EXPECT_EQ(LMGetSysFontFam(), 22);
  LMSetSysFontFam(saved);
  EXPECT_EQ(LMGetSysFontFam(), saved);
  EXPECT_NE(LMGetApFontID(), LMGetSysFontFam());
  EXPECT_GT(LMGetMenuFlash(), 0);
}

TEST(ClockTest, DelayWaitsAtLeastTheTicksAsked) {
  using Clock = std::chrono::steady_clock;
  UInt32 start = TickCount();
  auto began = Clock::now();
  UInt32 final = 0;
  Delay(6, &final);
  auto waited = Clock::now() - began;
  EXPECT_GE(waited, std::chrono::milliseconds(100));
  EXPECT_GE(UInt32(final - start), 6u);

  began = Clock::now();
  Delay(0, &final);
  Delay(-5, nullptr);
  EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(50));
  EXPECT_LE(UInt32(TickCount() - final), 60u);
}

TEST(ClockTest, TicksRunAtSixtyPerSecond) {
  using Clock = std::chrono::steady_clock;
  UInt32 start = TickCount();
  auto began = Clock::now();
  Delay(30, nullptr);
  UInt32 ticks = TickCount() - start;
  double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  /* One tick of slack either way for where the measurements fall. */
  EXPECT_GE(ticks + 1, UInt32(seconds * 60));
  EXPECT_LE(ticks, UInt32(seconds * 60) + 1);
}

}  // namespace
