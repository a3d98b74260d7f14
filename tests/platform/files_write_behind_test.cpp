/*
** A file made beside another to take its place writes its large parts
** behind, straight to the disk: whatever the writer does meanwhile (parts
** that leave a gap for a header written later, patches behind, inside and
** across what is staged, lengths set ahead or cut back, reads, another
** path opening the file, a full disk), the file holds at every look and
** after the close exactly the bytes a plain file written the same way
** holds.
*/
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "files_fixture.h"
#include "platform/files/fork_reader.h"
#include "platform/files/whole_file.h"

namespace nbtest {
namespace {

constexpr SInt32 kMB = 1 << 20;
constexpr SInt32 kPart = 256 * 1024;

/* One step of a writer: write `count` bytes at `at`, set the length, or
   read `count` bytes at `at` and compare them. */
struct Step {
  enum Kind { kWrite, kLength, kRead } kind;
  SInt32 at;
  SInt32 count;
  const char* what;
};

/* A save's way of writing, and every way a writer may leave it. */
std::vector<Step> Steps() {
  std::vector<Step> steps;
  auto parts = [&steps](SInt32 from, SInt32 to, SInt32 size, const char* what) {
    for (SInt32 at = from; at < to; at += size) steps.push_back({Step::kWrite, at, std::min(size, to - at), what});
  };
  steps.push_back({Step::kWrite, 0, 280, "the header"});
  steps.push_back({Step::kLength, 0, 4 * kMB + 1602, "the length set before a column"});
  parts(1602, 4 * kMB + 1602, kPart, "a column in parts");
  steps.push_back({Step::kWrite, 280, 1322, "an index behind the stage"});
  steps.push_back({Step::kLength, 0, 12 * kMB + 1889, "the next column's length"});
  parts(4 * kMB + 1889, 12 * kMB + 1889, kPart, "a column past the gap of its header");
  steps.push_back({Step::kWrite, 4 * kMB + 1602, 287, "the header in the gap, behind"});
  steps.push_back({Step::kWrite, 12 * kMB + 1000, 800, "a patch inside the staged block"});
  steps.push_back({Step::kRead, 12 * kMB - 3000, 4000, "a read of staged and written bytes"});
  parts(12 * kMB + 1889, 15 * kMB, 3 * kMB + 1, "odd parts past the length set");
  steps.push_back({Step::kWrite, 15 * kMB - 10, 5000, "a patch across the end of the staged bytes"});
  parts(15 * kMB + 4990, 30 * kMB, kMB + 7, "parts that fill several blocks in flight");
  steps.push_back({Step::kWrite, 27 * kMB + 4096 - 100, 200, "a patch across the stage's start"});
  parts(30 * kMB, 32 * kMB, kPart, "parts that stage again");
  steps.push_back({Step::kLength, 0, 40 * kMB, "a length far ahead"});
  steps.push_back({Step::kRead, 32 * kMB, kPart, "a read past the staged bytes"});
  steps.push_back({Step::kRead, 40 * kMB - 100, 1000, "a read across the end set ahead"});
  steps.push_back({Step::kWrite, 32 * kMB + 100 * 1024, kPart, "a part past a gap too long to stage"});
  parts(32 * kMB + 356 * 1024, 36 * kMB, kPart, "parts after it");
  steps.push_back({Step::kLength, 0, 35 * kMB + 3, "a cut through the staged bytes"});
  parts(35 * kMB + 3, 41 * kMB, kPart + 3, "parts after the cut");
  steps.push_back({Step::kRead, 40 * kMB, 1000, "a read at the end"});
  parts(20 * kMB, 22 * kMB, kPart, "parts over earlier ones");
  steps.push_back({Step::kWrite, 22 * kMB + 300, 5 * kMB, "a part over earlier ones past a small gap"});
  steps.push_back({Step::kLength, 0, 30 * kMB, "a cut past the staged bytes"});
  steps.push_back({Step::kLength, 0, 41 * kMB, "the length back, in zeros"});
  steps.push_back({Step::kRead, 0, 41 * kMB, "the whole file"});
  steps.push_back({Step::kWrite, 41 * kMB, 100, "a small last part"});
  steps.push_back({Step::kWrite, 0, 128, "the header again, at the end"});
  steps.push_back({Step::kRead, 0, 128, "a read from the start"});
  steps.push_back({Step::kWrite, 41 * kMB + 100, 200 * 1024, "a part staged at the end"});
  steps.push_back({Step::kLength, 0, 42 * kMB, "a length set ahead of the disk's"});
  steps.push_back({Step::kRead, 41 * kMB + 100 + 200 * 1024, 4096, "a read past the disk's end"});
  return steps;
}

class WriteBehindTest : public FilesTest {
 protected:
  std::string Fresh() {
    FSSpec doc = Spec("doc"), fresh{};
    EXPECT_EQ(PlatformCreateFileBeside(&doc, &fresh), noErr);
    return Name(fresh.name);
  }
  /* Whether the folder's file system takes direct writes at all. */
  bool TakesDirectWrites() const {
    const std::string probe = Path("direct-probe");
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_DIRECT, 0600);
    if (fd >= 0) close(fd);
    unlink(probe.c_str());
    return fd >= 0;
  }
  static std::string Bytes(SInt32 at, SInt32 count) {
    std::string bytes(size_t(count), '\0');
    std::mt19937_64 random(UInt64(at) * 2654435761u + UInt64(count));
    for (size_t i = 0; i < bytes.size(); i += sizeof(UInt64)) {
      const UInt64 word = random();
      std::memcpy(bytes.data() + i, &word, std::min(sizeof word, bytes.size() - i));
    }
    return bytes;
  }
  /* Runs the steps on the open fork `ref`, keeping `model` as the file it
     should be. */
  void Run(SInt16 ref, std::string* model) {
    for (const Step& step : Steps()) {
      SCOPED_TRACE(step.what);
      if (step.kind == Step::kLength) {
        ASSERT_EQ(SetEOF(ref, step.count), noErr);
        model->resize(size_t(step.count), '\0');
        SInt32 eof = 0;
        ASSERT_EQ(GetEOF(ref, &eof), noErr);
        EXPECT_EQ(eof, step.count);
        continue;
      }
      ASSERT_EQ(SetFPos(ref, fsFromStart, step.at), noErr);
      SInt32 count = step.count;
      if (step.kind == Step::kRead) {
        const std::string expected = model->substr(size_t(step.at), size_t(step.count));
        std::string read(size_t(count), '\0');
        EXPECT_EQ(FSRead(ref, &count, read.data()), expected.size() < size_t(step.count) ? eofErr : noErr);
        ASSERT_EQ(count, SInt32(expected.size()));
        read.resize(size_t(count));
        EXPECT_TRUE(read == expected) << "the bytes read differ";
        continue;
      }
      const std::string bytes = Bytes(step.at, step.count);
      ASSERT_EQ(FSWrite(ref, &count, bytes.data()), noErr);
      ASSERT_EQ(count, step.count);
      if (model->size() < size_t(step.at + step.count)) model->resize(size_t(step.at + step.count), '\0');
      model->replace(size_t(step.at), bytes.size(), bytes);
    }
  }
};

TEST_F(WriteBehindTest, AFileHeadedForItsSyncHoldsTheBytesOfAPlainFileWrittenTheSameWay) {
  const std::string fresh = Fresh();
  WriteDisk("plain", "");
  std::string model, plainModel;
  SInt16 ref = 0, plainRef = 0;
  ASSERT_EQ(Open(fresh, fsCurPerm, &ref), noErr);
  ASSERT_EQ(Open("plain", fsCurPerm, &plainRef), noErr);

  PlatformResetForkCallCounts();
  Run(ref, &model);
  const PlatformForkCalls behind = PlatformForkCallCounts();
  ASSERT_EQ(Close(ref), noErr);
  PlatformResetForkCallCounts();
  Run(plainRef, &plainModel);
  EXPECT_EQ(PlatformForkCallCounts().directWrites, 0);
  ASSERT_EQ(Close(plainRef), noErr);

  ASSERT_EQ(model, plainModel);
  EXPECT_TRUE(ReadDisk(fresh) == model) << "the file headed for its sync differs";
  EXPECT_TRUE(ReadDisk("plain") == model) << "the plain file differs";
  if (TakesDirectWrites()) {
    /* Most of the writes went to the disk directly. */
    EXPECT_GE(behind.directWrites, 30);
    EXPECT_GT(behind.directWrites * 2, behind.writes);
  }
}

/* Another path to the file, a reader of the fork and the close each find
   every byte written so far; the file then takes the original's place. */
TEST_F(WriteBehindTest, EveryOtherLookAtTheFileFindsWhatWasWritten) {
  WriteDisk("doc", "old");
  const std::string fresh = Fresh();
  SInt16 ref = 0;
  ASSERT_EQ(Open(fresh, fsCurPerm, &ref), noErr);
  const std::string first = Bytes(0, 9 * kMB + 5);
  SInt32 count = SInt32(first.size());
  ASSERT_EQ(FSWrite(ref, &count, first.data()), noErr);

  PlatformForkReader reader{};
  ASSERT_EQ(PlatformOpenForkReader(ref, &reader), noErr);
  EXPECT_EQ(reader.length, SInt64(first.size()));
  std::string read(first.size(), '\0');
  size_t got = 0;
  EXPECT_EQ(PlatformForkReadAt(reader, 0, read.data(), read.size(), &got), noErr);
  EXPECT_TRUE(read == first) << "the fork's reader";
  PlatformCloseForkReader(&reader);

  const std::string second = Bytes(1, 6 * kMB);
  count = SInt32(second.size());
  ASSERT_EQ(FSWrite(ref, &count, second.data()), noErr);
  SInt16 other = 0;
  ASSERT_EQ(Open(fresh, fsRdPerm, &other), noErr);
  SInt32 eof = 0;
  ASSERT_EQ(GetEOF(other, &eof), noErr);
  EXPECT_EQ(eof, SInt32(first.size() + second.size()));
  std::string both(first.size() + second.size(), '\0');
  count = SInt32(both.size());
  EXPECT_EQ(FSRead(other, &count, both.data()), noErr);
  EXPECT_TRUE(both == first + second) << "another path";
  ASSERT_EQ(Close(other), noErr);

  const std::string third = Bytes(2, 5 * kMB + 77);
  count = SInt32(third.size());
  ASSERT_EQ(FSWrite(ref, &count, third.data()), noErr);
  ASSERT_EQ(Close(ref), noErr);
  FSSpec doc = Spec("doc"), made = Spec(fresh);
  ASSERT_EQ(PlatformReplaceFile(&made, &doc), noErr);
  EXPECT_TRUE(ReadDisk("doc") == first + second + third) << "the file that took the original's place";
}

/* A disk that fills while parts are staged: the write says so with the
   bytes it took, and the file holds those. */
TEST_F(WriteBehindTest, AFullDiskStopsTheWriteAtTheBytesItHolds) {
  const std::string fresh = Fresh();
  SInt16 ref = 0;
  ASSERT_EQ(Open(fresh, fsCurPerm, &ref), noErr);
  const std::string first = Bytes(0, 6 * kMB);
  SInt32 count = SInt32(first.size());
  ASSERT_EQ(FSWrite(ref, &count, first.data()), noErr);
  PlatformSimulateDiskFull(kMB + 3);
  const std::string second = Bytes(1, 3 * kMB);
  count = SInt32(second.size());
  EXPECT_EQ(FSWrite(ref, &count, second.data()), dskFulErr);
  EXPECT_EQ(count, kMB + 3);
  ASSERT_EQ(Close(ref), noErr);
  EXPECT_TRUE(ReadDisk(fresh) == first + second.substr(0, size_t(kMB + 3)));
}

}  // namespace
}  // namespace nbtest
