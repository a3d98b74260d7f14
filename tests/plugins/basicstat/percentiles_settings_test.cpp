/*
** The percentile settings' stored form: its exact bytes, a list of any
** length read back whole, and damaged blocks refused with nothing held.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_percentiles.h"
#include "plugins/common/percentile_settings.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

using nbplugin::FlattenPercentileSettings;
using nbplugin::UnflattenPercentileSettings;

// Both directions go through the fixture's one stream_: Stored empties it before writing and
// returns a copy of the bytes, and ReadBack replaces its contents, so a test can damage the copy
// in between.
class PercentileSettingsStored : public dstest::DataTest {
 protected:
  std::string Stored(Handle settings) {
    ResetStream("");
    EXPECT_EQ(FlattenPercentileSettings(stream_, settings), 0);
    return StreamBytes();
  }
  OMStatus ReadBack(const std::string& bytes, Handle* settings) {
    ResetStream(bytes);
    return UnflattenPercentileSettings(stream_, settings);
  }
};

// Builds the block by hand: lines at byte 0, reserved at 1, a 16-bit count at 2, the doubles from
// 4. Two values make 20 bytes. The caller disposes of the handle.
Handle Settings(UInt8 lines, UInt8 reserved, const std::vector<double>& p) {
  Handle h = NewHandleClear(Size(4 + 8 * p.size()));
  (*h)[0] = char(lines);
  (*h)[1] = char(reserved);
  const SInt16 count = SInt16(p.size());
  std::memcpy(*h + 2, &count, 2);
  if (!p.empty()) std::memcpy(*h + 4, p.data(), p.size() * 8);
  return h;
}

TEST_F(PercentileSettingsStored, DefaultsWrittenExactlyAndReadBack) {
  Handle settings = basicstat_percentiles::NewPercentileSettings();
  (*settings)[0] = 1;
  (*settings)[1] = 9; /* the reserved byte is written as held, read as 0 */
  const std::string bytes = Stored(settings);
  // A 24-byte head, then five doubles of 8 bytes. The count 5 sits at bytes 6 and 7 of the head,
  // low byte first.
  ASSERT_EQ(bytes.size(), 24u + 40u);
  const unsigned char head[8] = {0x01, 0x00, 0x01, 0x00, 1, 9, 5, 0};
  EXPECT_EQ(std::memcmp(bytes.data(), head, 8), 0);
  EXPECT_EQ(bytes.substr(8, 16), std::string(16, '\0'));
  double first = 0;
  std::memcpy(&first, bytes.data() + 24, 8);
  EXPECT_EQ(first, 0.1);

  Handle back = nullptr;
  ASSERT_EQ(ReadBack(bytes, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetHandleSize(back), 44);
  EXPECT_EQ((*back)[0], 1);
  EXPECT_EQ((*back)[1], 0);
  // Starts at byte 2 to pass over the reserved byte, which differs by now (9 against 0); the 42
  // bytes are the count and five doubles.
  EXPECT_EQ(std::memcmp(*back + 2, *settings + 2, 42), 0);
  DisposeHandle(back);
  DisposeHandle(settings);
}

TEST_F(PercentileSettingsStored, AnyCountReadsBackWhole) {
  for (const std::vector<double>& list :
       {std::vector<double>{}, std::vector<double>{0.5}, std::vector<double>{0.01, 0.05, 0.1, 0.5, 0.9, 0.95, 0.99}}) {
    Handle settings = Settings(0, 0, list);
    Handle back = nullptr;
    ASSERT_EQ(ReadBack(Stored(settings), &back), 0);
    ASSERT_NE(back, nullptr);
    // A block read back has at least 12 bytes, room for one value: an empty list needs 4 and gets
    // 12, one value needs exactly 12, seven need 60.
    const Size expected = list.size() * 8 + 4 < 12 ? 12 : Size(list.size() * 8 + 4);
    EXPECT_EQ(GetHandleSize(back), expected);
    EXPECT_EQ(basicstat_percentiles::PercentileCountOf(back), SInt16(list.size()));
    for (size_t j = 0; j < list.size(); ++j) EXPECT_EQ(basicstat_percentiles::PercentileAt(back, SInt16(j)), list[j]);
    DisposeHandle(back);
    DisposeHandle(settings);
  }
}

TEST_F(PercentileSettingsStored, DamagedBlocksAreRefusedWithNothingHeld) {
  Handle settings = Settings(0, 0, {0.25, 0.75});
  const std::string good = Stored(settings);
  DisposeHandle(settings);

  std::string otherTag = good;
  otherTag[0] = 2;
  std::string negative = good;
  negative[6] = char(0xFF);
  negative[7] = char(0xFF);
  std::string tooMany = good;
  // Claims three values where the 16 bytes of two follow the head.
  tooMany[6] = 3;
  const std::string cut = good.substr(0, good.size() - 4);

  for (const std::string& bad : {otherTag, negative, tooMany, cut}) {
    // A non-null start value shows that the reader itself sets the handle to null when it refuses.
    Handle back = reinterpret_cast<Handle>(1);
    EXPECT_EQ(ReadBack(bad, &back), 7);
    EXPECT_EQ(back, nullptr);
  }
  EXPECT_EQ(FlattenPercentileSettings(stream_, nullptr), 3);
}

}  // namespace
