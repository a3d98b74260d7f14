/*
** TStream: the window and its splitting against a reference model, the
** read limit, permissions, the end of file, the temporary file, redirection
** and disposal, and the statuses of the failures the file layer simulates.
*/
#include <sys/stat.h>

#include <random>

#include "tests/objects/streams_fixture.h"
#include "tests/support/string_lists.h"

namespace omtest {
namespace {

class Streams : public StreamsTest {
 protected:
  std::string DiskPathOf(ObjectID stream) {
    FSSpec spec{};
    EXPECT_EQ(Info(stream, &spec), kOMDone);
    char path[512];
    EXPECT_EQ(ASI_HFSpec(&spec, path, sizeof path), noErr);
    return path;
  }
};

TEST_F(Streams, NewStreamHasNoFileUntilOneIsNeeded) {
  ObjectID s = OMNewObject(kTStreamClass, 0);
  std::string got;
  EXPECT_EQ(Read(s, 4, &got), kStreamNoFile);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 0);
  EXPECT_EQ(FileOf(s), 0u);
  char byte = 0;
  EXPECT_EQ(IO(s, kFileRead, 0, &byte), kOMDone);
  EXPECT_EQ(IO(s, kFileRead, 0, nullptr), kOMUsageError);
  EXPECT_EQ(IO(s, kFileWrite, -1, &byte), kOMUsageError);
  EXPECT_EQ(Simple(s, kOMClone), kOMNotHandled);

  /* Asking for file information makes the temporary file. */
  FSSpec spec{};
  FileSpecMessage info{};
  ASSERT_EQ(Info(s, &spec, &info), kOMDone);
  EXPECT_NE(FileOf(s), 0u);
  EXPECT_EQ(info.fileType, FOUR_CHAR("TEMP"));
  EXPECT_TRUE(FileSpecExists(&spec));
  OMDisposeObject(&s);
  EXPECT_FALSE(FileSpecExists(&spec));
}

TEST_F(Streams, TemporaryFilesLiveInAPrivateFolderUnderUnpredictableNames) {
  ObjectID a = OMNewObject(kTStreamClass, 0), b = OMNewObject(kTStreamClass, 0);
  std::string pathA = DiskPathOf(a), pathB = DiskPathOf(b);
  EXPECT_NE(pathA, pathB);
  std::string folder = std::filesystem::path(pathA).parent_path().parent_path().string();
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 077, 0u) << folder;
  EXPECT_EQ(st.st_uid, geteuid());
}

/* A program whose placeholder list is missing still gives each temporary
   file a number of its own, not the name's pattern as it stands. */
TEST_F(Streams, TemporaryNamesGetTheirNumberWithoutThePlaceholderList) {
  nbtest::SetIndString(616, 5, "");
  ObjectID a = OMNewObject(kTStreamClass, 0), b = OMNewObject(kTStreamClass, 0);
  const std::string leafA = std::filesystem::path(DiskPathOf(a)).filename().string();
  const std::string leafB = std::filesystem::path(DiskPathOf(b)).filename().string();
  nbtest::ForgetIndStrings();
  EXPECT_NE(leafA, leafB);
  for (const std::string& leaf : {leafA, leafB}) {
    EXPECT_EQ(leaf.find('^'), std::string::npos) << leaf;
    EXPECT_NE(leaf.find_first_of("0123456789"), std::string::npos) << leaf;
  }
}

/* A window counts the bytes written into it, and a write past them within
   the cache, where the file holds nothing, leaves a gap of zeros. */
TEST_F(Streams, WrittenWindowCountsItsWrittenBytes) {
  ObjectID s = OMNewObject(kTStreamClass, 0);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 16384), kOMDone);
  std::string bytes(100, 'q');
  ASSERT_EQ(Write(s, bytes), kOMDone);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 100);
  EXPECT_EQ(FileOf(s), 0u);
  ASSERT_EQ(SetLong(s, kFileSetPosition, 120), kOMDone);
  ASSERT_EQ(Write(s, "end"), kOMDone);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 123);
  ASSERT_EQ(Simple(s, kStreamFlush), kOMDone);
  EXPECT_EQ(nbtest::ReadDiskFile(DiskPathOf(s)), bytes + std::string(20, '\0') + "end");
  ASSERT_EQ(SetLong(s, kFileSetEOF, 100), kOMDone);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 100);
  ASSERT_EQ(Simple(s, kStreamFlush), kOMDone);
  struct stat st;
  ASSERT_EQ(stat(DiskPathOf(s).c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 100);
  EXPECT_EQ(SetLong(s, kFileSetEOF, -1), kOMUsageError);
}

/* Random reads, writes, seeks and ends of file against a plain string:
   whatever the cache size, the stream's bytes, length, position and running
   checksum must match the model. */
TEST_F(Streams, RandomTrafficMatchesAReferenceModel) {
  for (SInt32 cache : {0, 1, 64, 1000}) {
    SCOPED_TRACE(testing::Message() << "cache " << cache);
    ObjectID s = NewFileStream("model" + std::to_string(cache), cache);
    std::mt19937 random(12345u + UInt32(cache));
    std::string model;
    SInt32 position = 0;
    UInt32 checksum = 0;
    for (int step = 0; step < 400; ++step) {
      SInt32 length = GetLong(s, kFileGetEOF);
      if (size_t(length) > model.size()) model.resize(size_t(length), '\0');
      int what = int(random() % 10);
      SInt32 n = SInt32(random() % 300);
      /* Now and then a transfer of several of the parts a large one is
         summed in, ending inside or past the file. */
      if (step % 41 == 40) n = 300000 + SInt32(random() % 500000);
      if (what < 4) {
        std::string bytes(size_t(n), '\0');
        for (char& c : bytes) c = char(random());
        ASSERT_EQ(Write(s, bytes), kOMDone);
        if (n > 0 && model.size() < size_t(position) + bytes.size()) model.resize(size_t(position) + bytes.size(), '\0');
        if (n > 0) model.replace(size_t(position), bytes.size(), bytes);
        position += n;
        checksum += SignedByteSum(bytes);
      } else if (what < 8) {
        /* Bytes between the file's end and a window written beyond it exist
           only once the window is flushed. */
        ASSERT_EQ(Simple(s, kStreamFlush), kOMDone);
        std::string got;
        OMStatus status = Read(s, n, &got);
        std::string want = size_t(position) < model.size() ? model.substr(size_t(position), size_t(n)) : "";
        ASSERT_EQ(got, want) << "step " << step;
        ASSERT_EQ(status, SInt32(want.size()) == n ? kOMDone : OMStatus(eofErr));
        checksum += SignedByteSum(got);
        position = status == kOMDone ? position + n : GetLong(s, kFileGetPosition);
      } else if (what == 8) {
        position = SInt32(random() % (model.size() + 1));
        ASSERT_EQ(SetLong(s, kFileSetPosition, position), kOMDone);
      } else {
        SInt32 end = SInt32(random() % (model.size() + 1));
        ASSERT_EQ(SetLong(s, kFileSetEOF, end), kOMDone);
        model.resize(size_t(end));
      }
      ASSERT_EQ(GetLong(s, kFileGetPosition), position) << "step " << step;
    }
    UInt32 sum = 0;
    ASSERT_EQ(Word(s, kStreamGetChecksum, &sum), kOMDone);
    EXPECT_EQ(sum, checksum);
    ASSERT_EQ(SetLong(s, kFileSetEOF, SInt32(model.size())), kOMDone);
    ASSERT_EQ(Close(s, true), kOMDone);
    EXPECT_EQ(ReadDisk("model" + std::to_string(cache)), model);
  }
}

/* Transfers of megabytes go to and from the file in parts: every part is
   summed once, whether the transfer passes the window or not, and a read
   cut short by the end sums what it read. */
TEST_F(Streams, LargeTransfersSumEveryByteOnce) {
  std::mt19937 random(2026u);
  std::string bytes(1'300'001, '\0');
  for (char& c : bytes) c = char(random());
  for (SInt32 cache : {0, 4096}) {
    SCOPED_TRACE(testing::Message() << "cache " << cache);
    ObjectID s = NewFileStream("large" + std::to_string(cache), cache);
    ASSERT_EQ(Write(s, bytes), kOMDone);
    UInt32 sum = 0;
    ASSERT_EQ(Word(s, kStreamGetChecksum, &sum), kOMDone);
    EXPECT_EQ(sum, SignedByteSum(bytes));
    ASSERT_EQ(Simple(s, kStreamFlush), kOMDone);
    ASSERT_EQ(Simple(s, kStreamResetChecksum), kOMDone);
    ASSERT_EQ(SetLong(s, kFileSetPosition, 7), kOMDone);
    std::string got;
    ASSERT_EQ(Read(s, 1'000'000, &got), kOMDone);
    EXPECT_EQ(got, bytes.substr(7, 1'000'000));
    std::string tail;
    EXPECT_EQ(Read(s, 600'000, &tail), OMStatus(eofErr));
    EXPECT_EQ(tail, bytes.substr(1'000'007));
    ASSERT_EQ(Word(s, kStreamGetChecksum, &sum), kOMDone);
    EXPECT_EQ(sum, SignedByteSum(bytes.substr(7)));
    ASSERT_EQ(Close(s, true), kOMDone);
    EXPECT_EQ(ReadDisk("large" + std::to_string(cache)), bytes);
  }
}

TEST_F(Streams, ReadLimitAllowsTheByteAtTheLimitAndNoMore) {
  WriteDisk("a", "0123456789");
  ObjectID s = NewFile("a", kTStreamClass);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 4), kOMDone);
  ASSERT_EQ(SetLong(s, kFileSetPosition, 2), kOMDone);
  ASSERT_EQ(SetWord(s, kStreamSetReadLimit, 3), kOMDone);
  UInt32 limit = 0;
  ASSERT_EQ(Word(s, kStreamGetReadLimit, &limit), kOMDone);
  EXPECT_EQ(limit, 5u);
  std::string got;
  EXPECT_EQ(Read(s, 4, &got), kOMDone);  // bytes 2..5: the last one is at the limit
  EXPECT_EQ(got, "2345");
  EXPECT_EQ(Read(s, 1, &got), kStreamBeyondReadLimit);
  EXPECT_EQ(got, "");
  EXPECT_EQ(GetLong(s, kFileGetPosition), 6);
  ASSERT_EQ(SetWord(s, kStreamSetReadLimit, kNoReadLimit), kOMDone);
  EXPECT_EQ(Read(s, 1, &got), kOMDone);
  EXPECT_EQ(got, "6");
}

TEST_F(Streams, PermissionRefusesTheOtherDirection) {
  struct Case {
    UInt32 permission;
    OMStatus read;
    OMStatus write;
  } cases[] = {{kStreamReadOnly, kOMDone, kOMUsageError},
               {kStreamWriteOnly, kOMUsageError, kOMDone},
               {kStreamReadWrite, kOMDone, kOMDone}};
  WriteDisk("a", "abcdef");
  for (const Case& c : cases) {
    ObjectID s = NewFile("a", kTStreamClass);
    ASSERT_EQ(SetWord(s, kStreamSetPermission, c.permission), kOMDone);
    std::string got;
    EXPECT_EQ(Read(s, 1, &got), c.read) << c.permission;
    EXPECT_EQ(Write(s, "z"), c.write) << c.permission;
    OMDisposeObject(&s);
  }
}

TEST_F(Streams, EndOfFileBelowTheWindowEmptiesItAndInsideKeepsItsHead) {
  ObjectID s = NewFileStream("a", 8);
  ASSERT_EQ(Write(s, "0123456789ABCDEF"), kOMDone);  // window now holds "89ABCDEF"
  ASSERT_EQ(SetLong(s, kFileSetEOF, 12), kOMDone);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 12);
  ASSERT_EQ(SetLong(s, kFileSetEOF, 4), kOMDone);
  EXPECT_EQ(GetLong(s, kFileGetEOF), 4);
  ASSERT_EQ(Close(s, true), kOMDone);
  EXPECT_EQ(ReadDisk("a"), "0123");
}

TEST_F(Streams, RedirectedDirtyWindowGoesToTheNewFileWhichDisposalLeaves) {
  ObjectID s = NewFileStream("first", 64);
  ASSERT_EQ(Write(s, "hello"), kOMDone);
  ObjectID other = NewFile("second");
  ASSERT_EQ(Simple(other, kFileCreate), kOMDone);
  ASSERT_EQ(Redirect(s, other), kOMDone);
  FSSpec renamed = Spec("third");
  ASSERT_EQ(SetSpec(s, &renamed), kOMDone);  // retargets the given object
  ASSERT_EQ(Simple(s, kFileCreate), kOMDone);
  ASSERT_EQ(SetLong(s, kFileSetEOF, 5), kOMDone);
  ASSERT_EQ(DisposeStream(&s), kOMDone);
  EXPECT_EQ(s, 0u);
  EXPECT_TRUE(OMValidObjectID(other));
  ASSERT_EQ(Close(other, true), kOMDone);
  EXPECT_EQ(ReadDisk("third"), "hello");
  EXPECT_TRUE(Exists("first"));  // a named file stays on disk
}

TEST_F(Streams, ShrinkingTheCacheFlushesAndGrowingKeepsTheWindow) {
  ObjectID s = NewFileStream("a", 16);
  ASSERT_EQ(Write(s, "abc"), kOMDone);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 32), kOMDone);
  OMValidateMessage v{};
  v.header.target = s;
  v.header.code = kOMValidate;
  ASSERT_EQ(OMSendMessage(&v.header), kOMDone);
  EXPECT_EQ(v.valid, 1);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 0), kOMDone);
  EXPECT_EQ(GetLong(s, kStreamGetCacheSize), 0);
  ASSERT_EQ(SetLong(s, kFileSetEOF, 3), kOMDone);
  ASSERT_EQ(Close(s, true), kOMDone);
  EXPECT_EQ(ReadDisk("a"), "abc");
}

/* The failures the platform simulates reach the caller with their own
   statuses, and a failed flush keeps the bytes for the next attempt. */
TEST_F(Streams, FullDiskFailsTheFlushAndDisposalReportsIt) {
  ObjectID s = NewFileStream("a", 1024);
  std::string bytes(600, 'x');
  ASSERT_EQ(Write(s, bytes), kOMDone);
  ASSERT_EQ(SetLong(s, kStreamSetCacheSize, 1024), kOMDone);
  PlatformSimulateDiskFull(100);
  EXPECT_EQ(Simple(s, kStreamFlush), dskFulErr);
  PlatformSimulateDiskFull(-1);
  EXPECT_EQ(SetLong(s, kFileSetEOF, 600), kOMDone);  // the window was still dirty
  ASSERT_EQ(Simple(s, kStreamFlush), kOMDone);
  EXPECT_EQ(ReadDisk("a"), bytes);

  ASSERT_EQ(Write(s, "more"), kOMDone);
  PlatformSimulateDiskFull(0);
  EXPECT_EQ(DisposeStream(&s), dskFulErr);
  EXPECT_EQ(s, 0u);
}

TEST_F(Streams, DirectWritesOnAFullDiskAnswerTheirStatus) {
  ObjectID s = NewFileStream("a", 0);
  PlatformSimulateDiskFull(10);
  SInt32 actual = -1;
  EXPECT_EQ(Write(s, std::string(50, 'y'), &actual), dskFulErr);
  EXPECT_EQ(actual, 0);
}

/* Positions are 32-bit: at the fork limit a write stops with the full-disk
   status and a read is cut short, for the stream (with and without its
   cache) and for the file object beneath it, and no position wraps. */
TEST_F(Streams, PositionsStopAtTheForkLimit) {
  constexpr SInt32 kNearLimit = 0x7FFFFFF0;
  for (SInt32 cache : {0, 1024}) {
    SCOPED_TRACE(cache);
    ObjectID s = NewFileStream("edge", cache);
    ASSERT_EQ(SetLong(s, kFileSetPosition, kNearLimit), kOMDone);
    SInt32 actual = -1;
    EXPECT_EQ(Write(s, std::string(32, 'z'), &actual), dskFulErr);
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(GetLong(s, kFileGetPosition), kNearLimit);
    std::string got;
    EXPECT_EQ(Read(s, 32, &got), eofErr);
    EXPECT_LE(GetLong(s, kFileGetPosition), INT32_MAX);
    EXPECT_GE(GetLong(s, kFileGetPosition), kNearLimit);
    EXPECT_EQ(SetLong(s, kFileSetPosition, -1), posErr);
    OMDisposeObject(&s);
  }
  WriteDisk("file", "abc");
  ObjectID f = NewFile("file", kTFileClass);
  ASSERT_EQ(Open(f), kOMDone);
  SInt32 position = kNearLimit;
  Long(f, kFileSetPosition, &position);
  char buffer[32];
  SInt32 actual = -1;
  EXPECT_EQ(IO(f, kFileWrite, 32, buffer, &actual), dskFulErr);
  EXPECT_EQ(actual, 0);
  EXPECT_EQ(GetLong(f, kFileGetPosition), kNearLimit);
  EXPECT_NE(IO(f, kFileRead, 32, buffer, &actual), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetPosition), INT32_MAX);
  EXPECT_EQ(Close(f, true), kOMDone);
  EXPECT_EQ(ReadDisk("file"), "abc");
}

TEST_F(Streams, VanishedAndLockedFilesGiveTheirStatuses) {
  WriteDisk("gone", "abc");
  ObjectID s = NewFile("gone", kTStreamClass);
  std::filesystem::remove(Path("gone"));
  std::string got;
  EXPECT_EQ(Read(s, 2, &got), fnfErr);

  WriteDisk("locked", "abc");
  PlatformSimulateLocked(Path("locked"), true);
  ObjectID t = NewFile("locked", kTStreamClass);
  EXPECT_EQ(Read(t, 3, &got), kOMDone);
  EXPECT_EQ(got, "abc");
  EXPECT_EQ(Write(t, "d"), wrPermErr);
  EXPECT_EQ(ReadDisk("locked"), "abc");
}

TEST_F(Streams, ReadPastTheEndAnswersEofWithTheBytesThere) {
  WriteDisk("a", std::string(40, 'k'));
  for (SInt32 cache : {0, 1024}) {
    ObjectID s = NewFile("a", kTStreamClass);
    ASSERT_EQ(SetLong(s, kStreamSetCacheSize, cache), kOMDone);
    std::string got;
    SInt32 actual = 0;
    EXPECT_EQ(Read(s, 100, &got, &actual), eofErr) << cache;
    EXPECT_EQ(actual, 40) << cache;
    OMDisposeObject(&s);
  }
}

/* A stream told its sum is not wanted keeps none until its next reset,
   which sums again; other streams are unaffected, and an object that is no
   stream is refused. */
TEST_F(Streams, StoppedChecksumSkipsBytesUntilTheNextReset) {
  ObjectID s = NewFileStream("unsummed", 0);
  ObjectID other = NewFileStream("summed", 0);
  ASSERT_EQ(Write(s, "ab"), kOMDone);
  ASSERT_EQ(StreamStopChecksum(s), kOMDone);
  ASSERT_EQ(Write(s, "not summed"), kOMDone);
  ASSERT_EQ(Write(other, "summed"), kOMDone);
  UInt32 sum = 0;
  ASSERT_EQ(Word(s, kStreamGetChecksum, &sum), kOMDone);
  EXPECT_EQ(sum, SignedByteSum("ab"));
  ASSERT_EQ(Word(other, kStreamGetChecksum, &sum), kOMDone);
  EXPECT_EQ(sum, SignedByteSum("summed"));

  ASSERT_EQ(Simple(s, kStreamResetChecksum), kOMDone);
  ASSERT_EQ(Write(s, "\xF0z"), kOMDone);
  ASSERT_EQ(Word(s, kStreamGetChecksum, &sum), kOMDone);
  EXPECT_EQ(sum, SignedByteSum("\xF0z"));
  EXPECT_EQ(ReadDisk("unsummed"), std::string("abnot summed\xF0z"));

  ObjectID file = OMNewObject(kTFileClass, 0);
  EXPECT_NE(StreamStopChecksum(file), kOMDone);
  EXPECT_NE(StreamStopChecksum(0), kOMDone);
  OMDisposeObject(&file);
  ASSERT_EQ(Close(s, true), kOMDone);
  OMDisposeObject(&s);
  OMDisposeObject(&other);
  /* A new stream sums from the start. */
  ObjectID fresh = NewFileStream("fresh", 0);
  ASSERT_EQ(Write(fresh, "xy"), kOMDone);
  ASSERT_EQ(Word(fresh, kStreamGetChecksum, &sum), kOMDone);
  EXPECT_EQ(sum, SignedByteSum("xy"));
  OMDisposeObject(&fresh);
}

}  // namespace
}  // namespace omtest

