// File Manager forks: reading, writing, reference numbers, permissions and the resource fork sidecar.
#include "platform/files/files.h"

#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::PStr;

TEST_F(FilesTest, CreateWriteSeekReadAndEndOfFile) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("data.nkd"), 'Rand', 'DOBJ'), noErr);
  SInt16 ref;
  ASSERT_EQ(Open("data.nkd", fsCurPerm, &ref), noErr);
  ASSERT_EQ(Write(ref, "0123456789"), noErr);

  SInt32 pos = -1, eof = -1;
  EXPECT_EQ(GetFPos(ref, &pos), noErr);
  EXPECT_EQ(pos, 10);
  EXPECT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 10);

  char buffer[16] = {};
  SInt32 count = 4;
  ASSERT_EQ(SetFPos(ref, fsFromStart, 2), noErr);
  EXPECT_EQ(FSRead(ref, &count, buffer), noErr);
  EXPECT_EQ(std::string(buffer, 4), "2345");

  // Reading past the end gives what is there, the count it got, and eofErr.
  count = 10;
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");

  struct SeekCase {
    SInt16 mode;
    SInt32 offset;
    OSErr status;
    SInt32 mark;
  } seeks[] = {
      {fsFromLEOF, -1, noErr, 9}, {fsFromMark, -4, noErr, 5}, {fsAtMark, 99, noErr, 5},
      {fsFromStart, 12, eofErr, 10},  // beyond the end: the mark stops at it
      {fsFromStart, -1, posErr, 10},  // before the start: the mark stays
  };
  for (const SeekCase& c : seeks) {
    EXPECT_EQ(SetFPos(ref, c.mode, c.offset), c.status) << c.mode << " " << c.offset;
    GetFPos(ref, &pos);
    EXPECT_EQ(pos, c.mark) << c.mode << " " << c.offset;
  }

  // Shortening the file pulls the mark back with it; lengthening fills zeros.
  EXPECT_EQ(SetEOF(ref, 3), noErr);
  GetFPos(ref, &pos);
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(SetEOF(ref, 5), noErr);
  EXPECT_EQ(Close(ref), noErr);
  EXPECT_EQ(ReadDisk("data.nkd"), std::string("012\0\0", 5));
}

TEST_F(FilesTest, WritingInTheMiddleKeepsTheRest) {
  WriteDisk("f.txt", "abcdef");
  SInt16 ref;
  ASSERT_EQ(Open("f.txt", fsRdWrPerm, &ref), noErr);
  ASSERT_EQ(SetFPos(ref, fsFromStart, 2), noErr);
  ASSERT_EQ(Write(ref, "XY"), noErr);
  EXPECT_EQ(Close(ref), noErr);
  EXPECT_EQ(ReadDisk("f.txt"), "abXYef");
}

TEST_F(FilesTest, ReferenceNumbersClosedAndNeverIssued) {
  WriteDisk("f.txt", "x");
  SInt16 ref;
  ASSERT_EQ(Open("f.txt", fsRdPerm, &ref), noErr);
  ASSERT_EQ(Close(ref), noErr);
  SInt32 n = 1;
  char c;
  EXPECT_EQ(FSRead(ref, &n, &c), fnOpnErr);
  EXPECT_EQ(FSClose(ref), fnOpnErr);
  EXPECT_EQ(FSClose(30000), rfNumErr);
  EXPECT_EQ(FSClose(-5), rfNumErr);
  SInt16 vol;
  EXPECT_EQ(GetVRefNum(30000, &vol), rfNumErr);
}

TEST_F(FilesTest, OpenErrorsAndPermissions) {
  SInt16 ref;
  EXPECT_EQ(Open("missing.nkd", fsCurPerm, &ref), fnfErr);
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("folder"), nullptr), noErr);
  /* Found but no plain file: the File Manager's notAFileErr, which the
     program tells as such rather than as a missing file. */
  constexpr OSErr kNotAFile = -1302;
  EXPECT_EQ(Open("folder", fsRdPerm, &ref), kNotAFile);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  EXPECT_EQ(Open("pipe", fsRdPerm, &ref), kNotAFile);
  EXPECT_EQ(HCreate(vol_, dirID_, PStr("folder"), 'Rand', 'TEXT'), dupFNErr);

  ASSERT_EQ(HCreate(vol_, dirID_, PStr("a.txt"), 'Rand', 'TEXT'), noErr);
  EXPECT_EQ(HCreate(vol_, dirID_, PStr("a.txt"), 'Rand', 'TEXT'), dupFNErr);

  SInt16 writer, second, reader, shared1, shared2;
  ASSERT_EQ(Open("a.txt", fsRdWrPerm, &writer), noErr);
  // A second writer is refused and told the writer's reference number.
  EXPECT_EQ(Open("a.txt", fsWrPerm, &second), opWrErr);
  EXPECT_EQ(second, writer);
  EXPECT_EQ(Open("a.txt", fsCurPerm, &second), opWrErr);
  ASSERT_EQ(Open("a.txt", fsRdPerm, &reader), noErr);
  EXPECT_EQ(Write(reader, "x"), wrPermErr);
  EXPECT_EQ(SetEOF(reader, 0), wrPermErr);
  ASSERT_EQ(Close(writer), noErr);

  ASSERT_EQ(Open("a.txt", fsRdWrShPerm, &shared1), noErr);
  EXPECT_EQ(Open("a.txt", fsRdWrShPerm, &shared2), noErr);
  EXPECT_EQ(Open("a.txt", fsRdWrPerm, &second), opWrErr);
}

TEST_F(FilesTest, ResourceForkIsTheSidecarAndAppearsOnlyWhenWritten) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("doc.nkd"), 'Rand', 'DOBJ'), noErr);
  SInt16 rf;
  ASSERT_EQ(HOpenRF(vol_, dirID_, PStr("doc.nkd"), fsRdWrPerm, &rf), noErr);
  opened_.push_back(rf);
  SInt32 eof = -1, count = 4;
  char buffer[4];
  EXPECT_EQ(GetEOF(rf, &eof), noErr);
  EXPECT_EQ(eof, 0);
  EXPECT_EQ(FSRead(rf, &count, buffer), eofErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SetEOF(rf, 0), noErr);
  EXPECT_FALSE(Exists("doc.nkd.rsrc"));

  ASSERT_EQ(Write(rf, "RSRC"), noErr);
  EXPECT_EQ(ReadDisk("doc.nkd.rsrc"), "RSRC");
  EXPECT_EQ(SetEOF(rf, 0), noErr);
  EXPECT_EQ(ReadDisk("doc.nkd.rsrc"), "");
  EXPECT_EQ(Close(rf), noErr);

  // The sidecar is part of its file: not listed. Deleted with it only when
  // it holds a resource map; this one was emptied and stays.
  CInfoPBRec pb{};
  Str255 name;
  pb.ioNamePtr = name;
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  pb.ioFDirIndex = 2;
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("doc.nkd")), noErr);
  EXPECT_TRUE(Exists("doc.nkd.rsrc"));
  EXPECT_EQ(HOpenRF(vol_, dirID_, PStr("doc.nkd"), fsRdPerm, &rf), fnfErr);
}

TEST_F(FilesTest, ControlBlockNamesTheOpenFile) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("caf\xE9.nkd"), 'Rand', 'DOBJ'), noErr);
  EXPECT_TRUE(Exists("caf\xC3\xA9.nkd"));  // UTF-8 on disk
  SInt16 ref;
  ASSERT_EQ(Open("caf\xE9.nkd", fsCurPerm, &ref), noErr);
  ASSERT_EQ(Write(ref, "abc"), noErr);
  Str255 name;
  FCBPBRec pb{};
  pb.ioNamePtr = name;
  pb.ioRefNum = ref;
  ASSERT_EQ(PBGetFCBInfoSync(&pb), noErr);
  EXPECT_EQ(nbtest::Name(name), "caf\xE9.nkd");
  EXPECT_EQ(pb.ioFCBParID, dirID_);
  EXPECT_EQ(pb.ioFCBVRefNum, kPlatformVolumeRefNum);
  EXPECT_EQ(pb.ioFCBEOF, 3);
  EXPECT_EQ(pb.ioFCBCrPs, 3);
  SInt16 vol = 0;
  EXPECT_EQ(GetVRefNum(ref, &vol), noErr);
  EXPECT_EQ(vol, kPlatformVolumeRefNum);
}

}  // namespace
