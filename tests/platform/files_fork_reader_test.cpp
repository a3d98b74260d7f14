// Positional reads of an open data fork, side by side from several threads.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/files/fork_reader.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::PStr;

TEST_F(FilesTest, AForkReaderReadsAtOffsetsFromSeveralThreadsWithoutTheMark) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += char('a' + i % 26);
  WriteDisk("big.txt", bytes);
  SInt16 ref;
  ASSERT_EQ(Open("big.txt", fsRdPerm, &ref), noErr);
  PlatformForkReader reader;
  ASSERT_EQ(PlatformOpenForkReader(ref, &reader), noErr);
  EXPECT_EQ(reader.length, SInt64(bytes.size()));
  // The reader lives on without the fork, whose mark it never moved.
  SInt32 mark = -1;
  EXPECT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, 0);
  ASSERT_EQ(Close(ref), noErr);

  std::string read(bytes.size(), '\0');
  std::vector<std::thread> threads;
  std::vector<OSErr> statuses(4, 1);
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const size_t part = bytes.size() / 4;
      size_t got = 0;
      statuses[t] = PlatformForkReadAt(reader, SInt64(t * part), read.data() + t * part, part, &got);
      if (got != part) statuses[t] = ioErr;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(statuses, std::vector<OSErr>(4, noErr));
  EXPECT_EQ(read, bytes);

  // Past the end: what is there, and eofErr.
  char tail[10];
  size_t got = 99;
  EXPECT_EQ(PlatformForkReadAt(reader, SInt64(bytes.size()) - 4, tail, sizeof tail, &got), eofErr);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(tail, 4), bytes.substr(bytes.size() - 4));
  // A file cut short under the reader reads short, never faults.
  ASSERT_EQ(truncate(Path("big.txt").c_str(), 10), 0);
  EXPECT_EQ(PlatformForkReadAt(reader, 5, tail, sizeof tail, &got), eofErr);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(PlatformForkReadAt(reader, 50000, tail, sizeof tail, &got), eofErr);
  EXPECT_EQ(got, 0u);
  PlatformCloseForkReader(&reader);
  EXPECT_EQ(PlatformForkReadAt(reader, 0, tail, 1, &got), paramErr);
}

TEST_F(FilesTest, AForkReaderIsOnlyForAnOpenDataFork) {
  PlatformForkReader reader;
  EXPECT_EQ(PlatformOpenForkReader(30000, &reader), rfNumErr);
  EXPECT_EQ(PlatformOpenForkReader(-5, &reader), rfNumErr);
  WriteDisk("f.txt", "x");
  SInt16 ref;
  ASSERT_EQ(Open("f.txt", fsRdPerm, &ref), noErr);
  ASSERT_EQ(Close(ref), noErr);
  EXPECT_EQ(PlatformOpenForkReader(ref, &reader), fnOpnErr);
  // A resource fork (here one whose sidecar does not exist yet) is no data
  // fork to read whole.
  ASSERT_EQ(HOpenRF(vol_, dirID_, PStr("f.txt"), fsRdWrPerm, &ref), noErr);
  opened_.push_back(ref);
  EXPECT_EQ(PlatformOpenForkReader(ref, &reader), rfNumErr);
  EXPECT_EQ(reader.fd, -1);
}

}  // namespace
