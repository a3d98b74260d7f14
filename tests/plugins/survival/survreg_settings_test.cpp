/*
** The survival regression's model record: defaults, comparison, and the
** stored block read back whole, with damaged counts refused.
*/
#include "plugins/survival/survival_reg_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_objects.h"
#include "memory_wrappers.h"
#include "platform/little_endian.h"

namespace {

using namespace survival;

// The world is a function-local static, so the first call constructs it and later calls return the
// same object. The tests that build handles and streams call it before anything else.
nbfuzz::ObjectWorld& World() {
  static nbfuzz::ObjectWorld world;
  return world;
}

// The arrays must agree with their counts for the stored block to be accepted: set sizes 1 and 2
// add up to 3 variables, which at 4 bytes each gives the 12-byte testSetVars. The caller owns the
// three handles and frees them with ReleaseSurvRegSettingsParts.
SurvRegSettings Filled() {
  SurvRegSettings s = DefaultSurvRegSettings(1);
  s.model = 2;  // Weibull
  s.logTime = 1;
  s.leadMode[1] = 2;
  s.leadValue[1] = 0.8;
  s.stepMethod = 1;
  s.pRemove = 0.1;
  s.startKind = 2;
  s.startCount = 2;
  s.startValues = NiceNewHandleClear(2 * sizeof(StartValueEntry));
  reinterpret_cast<StartValueEntry*>(*s.startValues)[0] = {0, 0, 0.25};
  reinterpret_cast<StartValueEntry*>(*s.startValues)[1] = {0, 2, -1.5};
  s.testKinds = 3;
  s.testSetCount = 2;
  s.testSetSizes = NiceNewHandleClear(4);
  reinterpret_cast<SInt16*>(*s.testSetSizes)[0] = 1;
  reinterpret_cast<SInt16*>(*s.testSetSizes)[1] = 2;
  s.testSetVars = NiceNewHandleClear(12);
  return s;
}

// The stream position after the write is the block's length, so it has to be fetched before the
// rewind moves it. The returned string is a copy that outlives both the stream and the settings'
// handles.
std::string Store(const SurvRegSettings& s, UInt8 mode) {
  ObjectID stream = nbfuzz::NewMemoryStream();
  nbplugin::FailContext context;
  EXPECT_EQ(nbplugin::RunInFailContext(context, [&] {
              nbplugin::BlockWriter w(stream, context);
              FlattenSurvRegSettings(w, s, mode);
            }),
            kOMDone);
  StreamLongMessage position{};
  position.header.target = stream;
  position.header.code = kFileGetPosition;
  OMSendMessage(&position.header);
  nbfuzz::Rewind(stream);
  std::string bytes(size_t(position.value), '\0');
  EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(bytes.size())), kOMDone);
  OMDisposeObject(&stream);
  return bytes;
}

// Everything in s except common is overwritten without being released, so pass a record that owns
// no handles. A failure inside the reader comes back as the returned status.
OMStatus Read(const std::string& bytes, SurvRegSettings* s) {
  ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  nbfuzz::Rewind(stream);
  const SurvivalCommonSettings common = s->common;  // the parent's block holds it
  *s = SurvRegSettings{};
  s->common = common;
  nbplugin::FailContext context;
  const OMStatus status = nbplugin::RunInFailContext(context, [&] {
    nbplugin::BlockReader r(stream, context);
    UnflattenSurvRegSettings(r, 0, s);
  });
  OMDisposeObject(&stream);
  return status;
}

TEST(SurvRegSettings, StoredBlockReadsBackWhole) {
  World();
  SurvRegSettings s = Filled();
  const std::string bytes = Store(s, 0);
  // Head, two start values, two sizes, three variables.
  ASSERT_EQ(bytes.size(), size_t(kSurvRegHeadBytes + 2 * kStartValueBytes + 2 * 2 + 3 * 4));
  EXPECT_EQ(nble::GetU32(bytes.data()), kSurvRegBlockVersion);
  EXPECT_EQ(nble::GetI16(bytes.data() + 96), 2);   // startCount
  EXPECT_EQ(nble::GetI32(bytes.data() + 98), 28);  // its bytes
  // This double starts right after the four-byte length at 98, so the block is packed, with no
  // alignment padding.
  EXPECT_EQ(nble::GetDouble(bytes.data() + 102), 1e-6);
  EXPECT_EQ(nble::GetI32(bytes.data() + 128), 12);
  SurvRegSettings back{};
  back.common = s.common;
  ASSERT_EQ(Read(bytes, &back), kOMDone);
  EXPECT_FALSE(SurvRegSettingsDiffer(s, back));
  EXPECT_EQ(reinterpret_cast<StartValueEntry*>(*back.startValues)[1].value, -1.5);
  ReleaseSurvRegSettingsParts(&back);
  ReleaseSurvRegSettingsParts(&s);
}

// Each case patches a few bytes of a fresh copy of a good block. For example, a start count of 3
// needs 3 * 14 = 42 bytes while the block still says 28, and a first set size of 2 makes the sizes
// total 4 against 3 stored variables.
TEST(SurvRegSettings, DamagedBlocksAreRefused) {
  World();
  SurvRegSettings s = Filled();
  const std::string good = Store(s, 0);
  ReleaseSurvRegSettingsParts(&s);
  struct Damage {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  const Damage cases[] = {
      {"another version", 0, {2, 0, 1, 0}},
      {"start count against its bytes", 96, {3, 0}},
      {"negative test-set count", 122, {0xff, 0xff}},
      {"set sizes against the variables", 148 + 28, {2, 0}},
      {"variables not whole", 128, {13, 0, 0, 0}},
      {"counts past the end", 96, {0x00, 0x10}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::string bad = good;
    std::memcpy(bad.data() + d.offset, d.bytes.data(), d.bytes.size());
    // The count becomes 0x1000, so its byte length is raised to match. Otherwise the mismatch
    // between the two could cause the refusal, and running past the end would go untested.
    if (d.offset == 96 && d.bytes[1] == 0x10) nble::PutI32(bad.data() + 98, 0x1000 * 14);
    SurvRegSettings back{};
    EXPECT_EQ(Read(bad, &back), 7);
    ReleaseSurvRegSettingsParts(&back);
  }
  SurvRegSettings back{};
  // The cut at 100 falls inside the four-byte length at 98. Any failure status is accepted here,
  // unlike the exact 7 above.
  EXPECT_NE(Read(good.substr(0, 100), &back), kOMDone);
  ReleaseSurvRegSettingsParts(&back);
}

TEST(SurvRegSettings, DifferSeesOnlyWhatTheUserCanChange) {
  const SurvRegSettings a = DefaultSurvRegSettings(0);
  SurvRegSettings b = a;
  b.leadValue[0] = 3.0;  // ignored while the intercept starts from least squares
  b.leadMode[2] = 0;     // the third leading parameter is never compared
  SurvRegSettings a0 = a;
  // Both records get the same mode, leaving only the ignored differences between them.
  a0.leadMode[0] = b.leadMode[0] = 0;
  EXPECT_FALSE(SurvRegSettingsDiffer(a0, b));
  b.leadMode[0] = 1;
  EXPECT_TRUE(SurvRegSettingsDiffer(a0, b));
  // Starting again from a makes convergence the sole difference.
  b = a;
  b.convergence = 1e-7;
  EXPECT_TRUE(SurvRegSettingsDiffer(a, b));
}

}  // namespace
