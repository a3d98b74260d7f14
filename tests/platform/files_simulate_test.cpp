// Simulated locked files, write-protected folders, full disks and the open-file cap.
#include "platform/files/simulate.h"

#include "platform/files/win32_files.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::PStr;
using nbtest::Rename;

TEST_F(FilesTest, LockedFileRefusesChangeButOpensForReading) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("locked.nkd"), 'Rand', 'DOBJ'), noErr);
  PlatformSimulateLocked(Path("locked.nkd"), true);

  SInt16 ref;
  EXPECT_EQ(Open("locked.nkd", fsRdWrPerm, &ref), permErr);
  EXPECT_EQ(Open("locked.nkd", fsWrPerm, &ref), permErr);
  ASSERT_EQ(Open("locked.nkd", fsCurPerm, &ref), noErr);  // read only
  EXPECT_EQ(Write(ref, "x"), wrPermErr);
  EXPECT_EQ(SetEOF(ref, 4), wrPermErr);
  ASSERT_EQ(Close(ref), noErr);

  FInfo info{};
  EXPECT_EQ(HSetFInfo(vol_, dirID_, PStr("locked.nkd"), &info), fLckdErr);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("locked.nkd")), fLckdErr);
  EXPECT_EQ(Rename(vol_, dirID_, "locked.nkd", "other.nkd"), fLckdErr);
  EXPECT_TRUE(Exists("locked.nkd"));

  HParamBlockRec pb{};
  PStr name("locked.nkd");
  pb.ioNamePtr = name.ptr();
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  EXPECT_TRUE(pb.ioFlAttrib & kioFlAttribLockedMask);
  EXPECT_EQ(pb.ioFlFndrInfo.fdType, FOUR_CHAR("DOBJ"));
  EXPECT_EQ(PBHSetFInfoSync(&pb), fLckdErr);
  EXPECT_TRUE(win32::GetFileAttributesA(Path("locked.nkd").c_str()) & win32::FILE_ATTRIBUTE_READONLY);

  PlatformSimulateLocked(Path("locked.nkd"), false);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("locked.nkd")), noErr);
}

TEST_F(FilesTest, WriteProtectedFolderRefusesNewAndRemovedEntries) {
  WriteDisk("kept.txt", "abc");
  PlatformSimulateReadOnlyFolder(dir_, true);
  EXPECT_EQ(HCreate(vol_, dirID_, PStr("new.txt"), 'Rand', 'TEXT'), vLckdErr);
  EXPECT_EQ(DirCreate(vol_, dirID_, PStr("sub"), nullptr), vLckdErr);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("kept.txt")), vLckdErr);
  EXPECT_EQ(Rename(vol_, dirID_, "kept.txt", "moved.txt"), vLckdErr);
  // Its existing files can still be written, as on a real protected folder,
  // but a resource fork cannot come into being there.
  SInt16 ref, rf;
  ASSERT_EQ(Open("kept.txt", fsRdWrPerm, &ref), noErr);
  EXPECT_EQ(Write(ref, "X"), noErr);
  ASSERT_EQ(HOpenRF(vol_, dirID_, PStr("kept.txt"), fsRdWrPerm, &rf), noErr);
  opened_.push_back(rf);
  EXPECT_EQ(Write(rf, "R"), vLckdErr);
  EXPECT_FALSE(Exists("new.txt"));
  EXPECT_FALSE(Exists("kept.txt.rsrc"));
}

TEST_F(FilesTest, FullDiskStopsWritesAtTheBytesLeft) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("big.dat"), 'Rand', 'TEMP'), noErr);
  SInt16 ref;
  ASSERT_EQ(Open("big.dat", fsRdWrPerm, &ref), noErr);
  ASSERT_EQ(Write(ref, "12345678"), noErr);
  PlatformSimulateDiskFull(5);

  // Overwriting what is there needs no space.
  ASSERT_EQ(SetFPos(ref, fsFromStart, 0), noErr);
  EXPECT_EQ(Write(ref, "abcdefgh"), noErr);
  // Growing by 8 with 5 left writes 5 and reports the full disk.
  SInt32 count = 0;
  EXPECT_EQ(Write(ref, "ABCDEFGH", &count), dskFulErr);
  EXPECT_EQ(count, 5);
  SInt32 eof = 0;
  GetEOF(ref, &eof);
  EXPECT_EQ(eof, 13);
  EXPECT_EQ(Write(ref, "Z", &count), dskFulErr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(SetEOF(ref, 14), dskFulErr);
  GetEOF(ref, &eof);
  EXPECT_EQ(eof, 13);
  EXPECT_EQ(SetEOF(ref, 4), noErr);  // shrinking always works

  PlatformSimulateDiskFull(-1);
  EXPECT_EQ(Write(ref, "more"), noErr);
  ASSERT_EQ(Close(ref), noErr);
  EXPECT_EQ(ReadDisk("big.dat"), "abcdmore");
}

TEST_F(FilesTest, OpenFileCapAnswersTooManyFiles) {
  WriteDisk("a", "1");
  WriteDisk("b", "2");
  PlatformSimulateOpenFileLimit(1);
  SInt16 first, second;
  ASSERT_EQ(Open("a", fsRdPerm, &first), noErr);
  EXPECT_EQ(Open("b", fsRdPerm, &second), tmfoErr);
  ASSERT_EQ(Close(first), noErr);
  EXPECT_EQ(Open("b", fsRdPerm, &second), noErr);
}

}  // namespace
