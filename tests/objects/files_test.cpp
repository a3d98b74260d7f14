/*
** TFile: use counts and idle files, create, delete and rename, the
** modification-date rule, the open-file limit and the kept position.
*/
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

class Files : public StreamsTest {};

TEST_F(Files, UseCountsKeepThePlatformFileOpenWhileIdle) {
  WriteDisk("a.txt", "abcdef");
  ObjectID f = NewFile("a.txt");
  SInt16 first = -1, again = -1;
  ASSERT_EQ(Open(f, &first), kOMDone);
  ASSERT_EQ(Open(f, &again), kOMDone);
  EXPECT_EQ(again, first);
  // The refused close takes no use away: the two closes after it still succeed and bring the count
  // from two to zero.
  EXPECT_EQ(Close(f, true), fBsyErr);  // two uses
  EXPECT_EQ(Close(f, false), kOMDone);
  EXPECT_EQ(Close(f, false), kOMDone);
  EXPECT_EQ(RefNum(f), first);  // idle, still open
  ASSERT_EQ(Open(f, &again), kOMDone);
  EXPECT_EQ(again, first);
  EXPECT_EQ(Close(f, true), kOMDone);
  EXPECT_EQ(RefNum(f), -1);
  // The number is tried on the platform directly, because the object itself already answers -1.
  // fnOpnErr means that no open file has it.
  EXPECT_EQ(FSClose(first), fnOpnErr);  // the platform file really closed
}

TEST_F(Files, ReadAndWriteNeedAnOpenFileAndABuffer) {
  WriteDisk("a.txt", "abcdef");
  ObjectID f = NewFile("a.txt");
  std::string got;
  EXPECT_EQ(Read(f, 2, &got), rfNumErr);
  // The file is still closed, yet the answer is not rfNumErr as for the read above: the buffer is
  // checked before the open state.
  EXPECT_EQ(IO(f, kFileRead, 2, nullptr), kOMUsageError);
  /* A position set while closed is applied at the next open. */
  ASSERT_EQ(SetLong(f, kFileSetPosition, 3), kOMDone);
  ASSERT_EQ(Open(f), kOMDone);
  EXPECT_EQ(Read(f, 2, &got), kOMDone);
  EXPECT_EQ(got, "de");
  EXPECT_EQ(GetLong(f, kFileGetPosition), 5);
  SInt32 actual = 0;
  // Position 5 of six bytes leaves one, "f", so asking for four gives eofErr with a count of 1.
  EXPECT_EQ(Read(f, 4, &got, &actual), eofErr);
  EXPECT_EQ(actual, 1);
  EXPECT_EQ(GetLong(f, kFileGetPosition), 9);  // moves by the count asked
  EXPECT_EQ(GetLong(f, kFileGetEOF), 6);
}

TEST_F(Files, CreateReplacesAClosedFileAndEmptiesAnOpenOne) {
  WriteDisk("a.txt", "old contents");
  ObjectID f = NewFile("a.txt");
  FSSpec spec = Spec("a.txt");
  // The spec names the same file. The creator and type given with it are what kFileCreate puts on
  // the new file, as the Finder information below shows.
  ASSERT_EQ(SetSpec(f, &spec, 'Rand', 'DOBJ'), kOMDone);
  ASSERT_EQ(Simple(f, kFileCreate), kOMDone);
  EXPECT_EQ(ReadDisk("a.txt"), "");
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vol_, dirID_, spec.name, &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR("DOBJ"));
  EXPECT_EQ(info.fdCreator, FOUR_CHAR("Rand"));

  ASSERT_EQ(Open(f), kOMDone);
  ASSERT_EQ(Write(f, "hello"), kOMDone);
  // The file stays open: its five bytes go and the position falls from 5 to 0, so what is written
  // next starts at the front.
  ASSERT_EQ(Simple(f, kFileCreate), kOMDone);
  EXPECT_EQ(GetLong(f, kFileGetEOF), 0);
  EXPECT_EQ(GetLong(f, kFileGetPosition), 0);
}

TEST_F(Files, DeleteRefusesAFileInUseAndClosesAnIdleOne) {
  WriteDisk("a.txt", "x");
  ObjectID f = NewFile("a.txt");
  ASSERT_EQ(Open(f), kOMDone);
  EXPECT_EQ(Simple(f, kFileDelete), fBsyErr);
  EXPECT_TRUE(Exists("a.txt"));
  ASSERT_EQ(Close(f, false), kOMDone);
  // The object still holds the idle platform file, so the delete closes it itself: RefNum is -1
  // afterwards without another Close.
  EXPECT_EQ(Simple(f, kFileDelete), kOMDone);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(RefNum(f), -1);
  EXPECT_EQ(Simple(f, kFileDelete), fnfErr);
}

TEST_F(Files, NewSpecRenamesAFileInUseAndRetargetsAClosedOne) {
  WriteDisk("a.txt", "abc");
  WriteDisk("c.txt", "ccc");
  ObjectID f = NewFile("a.txt");
  ASSERT_EQ(Open(f), kOMDone);
  FSSpec b = Spec("b.txt");
  ASSERT_EQ(SetSpec(f, &b, 'Rand', 'TEXT'), kOMDone);
  EXPECT_FALSE(Exists("a.txt"));
  EXPECT_EQ(ReadDisk("b.txt"), "abc");
  // Position 3 is the end of "abc", so the write appends and the file ends as "abcd".
  ASSERT_EQ(SetLong(f, kFileSetPosition, 3), kOMDone);
  EXPECT_EQ(Write(f, "d"), kOMDone);  // still open throughout
  ASSERT_EQ(Close(f, true), kOMDone);
  EXPECT_EQ(ReadDisk("b.txt"), "abcd");

  FSSpec c = Spec("c.txt");
  // With the file closed the new spec only points the object elsewhere: b.txt is not renamed and
  // c.txt is not replaced.
  ASSERT_EQ(SetSpec(f, &c), kOMDone);
  EXPECT_TRUE(Exists("b.txt"));
  EXPECT_EQ(ReadDisk("c.txt"), "ccc");
  EXPECT_EQ(SetSpec(f, nullptr), kOMUsageError);
}

TEST_F(Files, ModificationDateChangesOnlyWhenStampedAndWritten) {
  constexpr UInt32 kOldDate = 3000000000u;  // in 1999
  struct Case {
    bool stamp;
    bool write;
    bool keepsOldDate;
    // What kFileStampedSinceWrite answers before the close: 1 only for a stamp with no write after
    // it, since the write uses the stamp up.
    UInt8 stampedAfter;
  } cases[] = {{false, false, true, 0}, {false, true, true, 0}, {true, false, true, 1}, {true, true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stamp " << c.stamp << " write " << c.write);
    WriteDisk("a.txt", "abc");
    FSSpec spec = Spec("a.txt");
    // Has to follow WriteDisk, which gives the file a current date, so that each case starts from
    // the old one.
    SetFileModDate(&spec, kOldDate);
    ASSERT_EQ(GetFileModDate(&spec), kOldDate);
    ObjectID f = NewFile("a.txt");
    ASSERT_EQ(Open(f), kOMDone);
    if (c.stamp) {
      ASSERT_EQ(Simple(f, kFileStampChanged), kOMDone);
    }
    if (c.write) {
      ASSERT_EQ(Write(f, "z"), kOMDone);
    }
    FileStampMessage m{};
    m.header.target = f;
    m.header.code = kFileStampedSinceWrite;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.stamped, c.stampedAfter);
    ASSERT_EQ(Close(f, true), kOMDone);
    EXPECT_EQ(GetFileModDate(&spec) == kOldDate, c.keepsOldDate);
    OMDisposeObject(&f);
  }
}

TEST_F(Files, OpenFileLimitIsLearntAndIdleFilesMakeRoom) {
  ObjectID f[3];
  for (int i = 0; i < 3; ++i) {
    std::string leaf = "f" + std::to_string(i);
    WriteDisk(leaf, "x");
    f[i] = NewFile(leaf);
  }
  PlatformSimulateOpenFileLimit(2);
  ASSERT_EQ(Open(f[0]), kOMDone);
  ASSERT_EQ(Close(f[0], false), kOMDone);  // idle
  ASSERT_EQ(Open(f[1]), kOMDone);          // in use
  // f[0] idle and f[1] in use fill the limit of two. The open succeeds by closing f[0]; f[1] keeps
  // its platform file because it still has a use.
  EXPECT_EQ(Open(f[2]), kOMDone);          // refused once, then the idle one closes
  EXPECT_EQ(RefNum(f[0]), -1);
  EXPECT_NE(RefNum(f[1]), -1);
  /* Now nothing is idle: the learnt limit refuses without asking the platform. */
  EXPECT_EQ(Open(f[0]), tmfoErr);
  // Now f[1] is idle and f[2] in use, so f[1] is the one that makes room for f[0].
  ASSERT_EQ(Close(f[1], false), kOMDone);
  EXPECT_EQ(Open(f[0]), kOMDone);
  EXPECT_EQ(RefNum(f[1]), -1);
}

TEST_F(Files, DisposingAnIdleFileClosesItsPlatformFile) {
  WriteDisk("a.txt", "x");
  ObjectID f = NewFile("a.txt");
  SInt16 refNum = -1;
  ASSERT_EQ(Open(f, &refNum), kOMDone);
  ASSERT_EQ(Close(f, false), kOMDone);
  // The reference number was copied out first, because the object can no longer be asked for it
  // after this.
  OMDisposeObject(&f);
  EXPECT_EQ(FSClose(refNum), fnOpnErr);
}

TEST_F(Files, InformationGivesSpecTypeAndAFileId) {
  WriteDisk("a.txt", "x");
  ObjectID f = NewFile("a.txt");
  FSSpec got{};
  FileSpecMessage m{};
  ASSERT_EQ(Info(f, &got, &m), kOMDone);
  EXPECT_EQ(Text(got.name), "a.txt");
  EXPECT_EQ(got.parID, dirID_);
  EXPECT_EQ(m.creator, FOUR_CHAR("Rand"));
  EXPECT_EQ(m.fileType, FOUR_CHAR("TEXT"));
  EXPECT_NE(m.fileID, 0u);
  unsigned char name[256];
  OMGetNameString(f, name);
  EXPECT_EQ(Text(name), "a.txt");
}

}  // namespace
}  // namespace omtest
