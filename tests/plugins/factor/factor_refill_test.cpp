/*
** Which of the factor display's result variables each update refills:
** every item type against every update kind, with the argument each kind
** carries (a names change record, the result's parts flags handle).
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/memory/memory.h"
#include "plugins/factor/factor_classes.h"

namespace {

using namespace factor;

constexpr SInt16 kLastItemType = 40;
/* The item types the rules name: the score columns' source, the
   variables' header, the complexity rows, and the headers from the
   summary's rows to the communality column. */
constexpr SInt16 kScoreSource = 22, kVariablesHeader = 23, kComplexityRows = 30, kFirstHeader = 28,
                 kLastHeader = 33;

std::vector<SInt16> Refilled(UInt32 kind, uintptr_t value) {
  std::vector<SInt16> out;
  for (SInt16 t = 1; t <= kLastItemType; ++t)
    if (FactorItemRefills(t, kind, value)) out.push_back(t);
  return out;
}
std::vector<SInt16> Every(bool (*keep)(SInt16)) {
  std::vector<SInt16> out;
  for (SInt16 t = 1; t <= kLastItemType; ++t)
    if (keep(t)) out.push_back(t);
  return out;
}

TEST(FactorRefill, UpdateKindsRefillWhatTheyTouch) {
  const std::vector<SInt16> all = Every([](SInt16) { return true; });
  const std::vector<SInt16> none;
  for (UInt32 kind : {kUpdateBuild, kUpdateRefresh}) EXPECT_EQ(Refilled(kind, 0), all) << kind;
  for (UInt32 kind : {kUpdateNewVariables, kUpdateResynchronise})
    EXPECT_EQ(Refilled(kind, 0), (std::vector<SInt16>{kVariablesHeader, kComplexityRows})) << kind;
  EXPECT_EQ(Refilled(kUpdateNewParameters, 0), none);
  EXPECT_EQ(Refilled(kUpdateNumberFormat, 0), none);

  UInt8 names[4] = {};
  const uintptr_t record = reinterpret_cast<uintptr_t>(names);
  EXPECT_EQ(Refilled(kUpdateCosmetic, 0), none);
  EXPECT_EQ(Refilled(kUpdateCosmetic, record), none);
  names[kNamesSplitBy] = 1;
  EXPECT_EQ(Refilled(kUpdateCosmetic, record), none);
  names[kNamesAnalysis] = 1;
  EXPECT_EQ(Refilled(kUpdateCosmetic, record), std::vector<SInt16>{kVariablesHeader});
}

TEST(FactorRefill, AComputationRefillsByItsPartsFlags) {
  const std::vector<SInt16> all = Every([](SInt16) { return true; });
  /* No flags, or a handle too short to hold them: everything. */
  EXPECT_EQ(Refilled(kUpdateAfterCalculation, 0), all);
  Handle shortFlags = NewHandleClear(1);
  EXPECT_EQ(Refilled(kUpdateAfterCalculation, reinterpret_cast<uintptr_t>(shortFlags)), all);
  DisposeHandle(shortFlags);

  Handle flags = NewHandleClear(kPartsCount);
  const uintptr_t value = reinterpret_cast<uintptr_t>(flags);
  EXPECT_EQ(Refilled(kUpdateAfterCalculation, value), std::vector<SInt16>{});
  (*flags)[kPartsScores] = 1;
  EXPECT_EQ(Refilled(kUpdateAfterCalculation, value), std::vector<SInt16>{kScoreSource});
  (*flags)[kPartsScores] = 0;
  (*flags)[kPartsSolution] = 1;
  EXPECT_EQ(Refilled(kUpdateAfterCalculation, value), Every([](SInt16 t) {
              return t != kScoreSource && t != kVariablesHeader && (t < kFirstHeader || t > kLastHeader);
            }));
  DisposeHandle(flags);
}

}  // namespace
