// File Manager catalogue: FSSpecs, enumeration, renames, deletes, types, dates and file ids.
#include <fcntl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <ctime>

#include "platform/files/alias.h"
#include "platform/files/win32_files.h"
#include "platform/resources/resource_map.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::Name;
using nbtest::PStr;
using nbtest::Rename;

TEST_F(FilesTest, FSSpecsFromNamesAndPaths) {
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("sets"), nullptr), noErr);
  SInt32 setsID = 0;
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("views"), &setsID), noErr);
  WriteDisk("sets/x.nkd", "x");
  SInt32 sets;
  SInt16 vol;
  ASSERT_EQ(ASI_DirIDFromPath(Path("sets").c_str(), &vol, &sets), noErr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  std::string full = Path("sets/x.nkd");
  std::string backslashed = full;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  struct Case {
    SInt16 vol;
    SInt32 dir;
    std::string name;
  } cases[] = {
      {vol_, dirID_, "sets/x.nkd"},   {vol_, dirID_, "sets\\x.nkd"}, {vol_, sets, "x.nkd"},
      {vol_, setsID, "..\\sets\\x.nkd"}, {0, 0, full},            {0, 0, "C:" + backslashed},
      {0, 0, backslashed},            {0, 0, "sets/x.nkd"},          {0, 0, "./sets//x.nkd"},
  };
  for (const Case& c : cases) {
    FSSpec spec{};
    EXPECT_EQ(FSMakeFSSpec(c.vol, c.dir, PStr(c.name), &spec), noErr) << c.name;
    EXPECT_EQ(spec.vRefNum, kPlatformVolumeRefNum) << c.name;
    EXPECT_EQ(spec.parID, sets) << c.name;
    EXPECT_EQ(Name(spec.name), "x.nkd") << c.name;
    char path[512];
    ASSERT_EQ(ASI_HFSpec(&spec, path, sizeof path), noErr);
    EXPECT_EQ(std::string(path), full);
  }

  // A missing file still gets its FSSpec; a missing folder does not.
  FSSpec spec{};
  EXPECT_EQ(FSMakeFSSpec(vol_, sets, PStr("new.nkd"), &spec), fnfErr);
  EXPECT_EQ(spec.parID, sets);
  EXPECT_EQ(Name(spec.name), "new.nkd");
  EXPECT_EQ(FSMakeFSSpec(vol_, dirID_, PStr("nowhere/new.nkd"), &spec), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(vol_, 999999, PStr("x"), &spec), dirNFErr);
  EXPECT_EQ(FSMakeFSSpec(123, dirID_, PStr("x"), &spec), nsvErr);

  // An empty name names the folder itself, held by its parent.
  ASSERT_EQ(FSMakeFSSpec(vol_, sets, PStr(""), &spec), noErr);
  EXPECT_EQ(spec.parID, dirID_);
  EXPECT_EQ(Name(spec.name), "sets");
  // The root is held by the root's parent under the volume's name.
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr("/"), &spec), noErr);
  EXPECT_EQ(spec.parID, fsRtParID);
  FSSpec again{};
  EXPECT_EQ(FSMakeFSSpec(spec.vRefNum, spec.parID, spec.name, &again), noErr);
  EXPECT_EQ(again.parID, fsRtParID);
}

TEST_F(FilesTest, NamesWithoutAWindows1252FormAreRefused) {
  const std::string cjk = "\xE4\xB8\xAD";  // U+4E2D
  WriteDisk("ok.txt", "a");
  WriteDisk(cjk + ".txt", "b");
  ASSERT_EQ(mkdir(Path(cjk).c_str(), 0700), 0);

  // Enumeration passes over it rather than showing an altered name.
  CInfoPBRec pb{};
  Str255 name;
  pb.ioNamePtr = name;
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  pb.ioFDirIndex = 1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(Name(name), "ok.txt");
  pb.ioFDirIndex = 2;
  pb.ioDirID = dirID_;
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
  win32::WIN32_FIND_DATAA data;
  win32::HANDLE find = win32::FindFirstFileA((dir_ + "/*.txt").c_str(), &data);
  ASSERT_NE(find, win32::INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "ok.txt");
  EXPECT_FALSE(win32::FindNextFileA(find, &data));
  win32::FindClose(find);

  // Inside a folder whose name has no form, paths cannot be handed out.
  ASSERT_EQ(chdir(Path(cjk).c_str()), 0);
  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, PStr("inner.txt"), &spec), fnfErr);
  char path[512];
  EXPECT_EQ(ASI_HFSpec(&spec, path, sizeof path), bdNamErr);
  EXPECT_EQ(win32::GetCurrentDirectoryA(sizeof path, path), 0u);
  CInfoPBRec self{};
  self.ioNamePtr = name;
  self.ioFDirIndex = -1;
  EXPECT_EQ(PBGetCatInfoSync(&self), bdNamErr);

  // So can an alias whose target has no form.
  ASSERT_EQ(symlink((dir_ + "/" + cjk + ".txt").c_str(), Path("link.txt").c_str()), 0);
  ASSERT_EQ(FSMakeFSSpec(vol_, dirID_, PStr("link.txt"), &spec), noErr);
  Boolean folder, alias;
  EXPECT_EQ(ResolveAliasFile(&spec, kTrue, &folder, &alias), bdNamErr);
  EXPECT_EQ(Name(spec.name), "link.txt");

  // A name too long for the disk is a bad name, not a missing file.
  EXPECT_EQ(HCreate(vol_, dirID_, PStr(std::string(130, '\xE9')), 'Rand', 'TEXT'), bdNamErr);
}

TEST_F(FilesTest, EnumerationByIndexInCatalogueOrder) {
  WriteDisk("b.nkv", "1");
  WriteDisk("A.txt", "22");
  SInt32 subID = 0;
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("Sub"), &subID), noErr);
  WriteDisk("Sub/inner.nkv", "3");

  struct Expect {
    const char* name;
    bool folder;
  } expected[] = {{"A.txt", false}, {"b.nkv", false}, {"Sub", true}};
  Str255 name;
  for (SInt16 i = 1; i <= 3; ++i) {
    CInfoPBRec pb{};
    pb.ioNamePtr = name;
    pb.ioVRefNum = vol_;
    pb.ioDirID = dirID_;
    pb.ioFDirIndex = i;
    ASSERT_EQ(PBGetCatInfoSync(&pb), noErr) << i;
    EXPECT_EQ(Name(name), expected[i - 1].name);
    EXPECT_EQ(bool(pb.ioFlAttrib & kioFlAttribDirMask), expected[i - 1].folder);
    if (expected[i - 1].folder) {
      EXPECT_EQ(pb.ioDrDirID, subID);
      EXPECT_EQ(pb.ioDrParID, dirID_);
      EXPECT_EQ(pb.ioDrNmFls, 1);
    } else {
      EXPECT_EQ(pb.ioFlParID, dirID_);
      EXPECT_EQ(pb.ioFlLgLen, i == 1 ? 2 : 1);
      EXPECT_EQ(pb.ioFlFndrInfo.fdType, i == 1 ? FOUR_CHAR("TEXT") : FOUR_CHAR("STFF"));
    }
  }
  CInfoPBRec pb{};
  pb.ioNamePtr = name;
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  pb.ioFDirIndex = 4;
  EXPECT_EQ(PBGetCatInfoSync(&pb), fnfErr);
}

TEST_F(FilesTest, RenameMovesTheFileItsForkAndItsOpenPath) {
  ASSERT_EQ(HCreate(vol_, dirID_, PStr("old.nkd"), 'Rand', 'DOBJ'), noErr);
  std::vector<uint8_t> map;
  ASSERT_EQ(nbres::WriteResourceFile(nbres::ResourceFileImage{}, &map), noErr);
  const std::string fork(map.begin(), map.end());
  WriteDisk("old.nkd.rsrc", fork);
  WriteDisk("taken.nkd", "t");
  SInt16 ref;
  ASSERT_EQ(Open("old.nkd", fsRdWrPerm, &ref), noErr);

  EXPECT_EQ(Rename(vol_, dirID_, "old.nkd", "taken.nkd"), dupFNErr);
  EXPECT_EQ(Rename(vol_, dirID_, "missing", "x"), fnfErr);
  EXPECT_EQ(Rename(vol_, dirID_, "old.nkd", "a/b"), bdNamErr);
  EXPECT_EQ(Rename(vol_, dirID_, "old.nkd", ""), bdNamErr);
  ASSERT_EQ(Rename(vol_, dirID_, "old.nkd", "new.nkd"), noErr);
  EXPECT_EQ(ReadDisk("new.nkd.rsrc"), fork);
  EXPECT_FALSE(Exists("old.nkd"));
  EXPECT_EQ(ReadDisk("taken.nkd"), "t");

  // The open path goes on writing the renamed file and answers its new name.
  ASSERT_EQ(Write(ref, "still open"), noErr);
  Str255 name;
  FCBPBRec fcb{};
  fcb.ioNamePtr = name;
  fcb.ioRefNum = ref;
  ASSERT_EQ(PBGetFCBInfoSync(&fcb), noErr);
  EXPECT_EQ(Name(name), "new.nkd");
  EXPECT_EQ(ReadDisk("new.nkd"), "still open");

  // Type and creator travel with the file.
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("new.nkd"), &info), noErr);
  EXPECT_EQ(info.fdCreator, FOUR_CHAR("Rand"));

  // A renamed folder keeps its id.
  SInt32 subID = 0, found = 0;
  SInt16 vol;
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("sub"), &subID), noErr);
  ASSERT_EQ(Rename(vol_, dirID_, "sub", "moved"), noErr);
  ASSERT_EQ(ASI_DirIDFromPath(Path("moved").c_str(), &vol, &found), noErr);
  EXPECT_EQ(found, subID);
  FSSpec spec;
  EXPECT_EQ(FSMakeFSSpec(vol_, subID, PStr("x"), &spec), fnfErr);
}

TEST_F(FilesTest, DeleteFilesAndFolders) {
  WriteDisk("f.txt", "x");
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("empty"), nullptr), noErr);
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("full"), nullptr), noErr);
  WriteDisk("full/x", "x");
  SInt16 ref;
  ASSERT_EQ(Open("f.txt", fsRdPerm, &ref), noErr);

  EXPECT_EQ(HDelete(vol_, dirID_, PStr("f.txt")), fBsyErr);  // open
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("full")), fBsyErr);   // not empty
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("missing")), fnfErr);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("empty")), noErr);
  ASSERT_EQ(Close(ref), noErr);
  EXPECT_EQ(HDelete(vol_, dirID_, PStr("f.txt")), noErr);
  EXPECT_FALSE(Exists("f.txt"));
  EXPECT_FALSE(Exists("empty"));
}

TEST_F(FilesTest, TypeAndCreatorFromExtensionUntilSet) {
  WriteDisk("plain.nkd", "x");
  WriteDisk("notes", "x");
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("plain.nkd"), &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR("DOBJ"));
  EXPECT_EQ(info.fdCreator, FOUR_CHAR("????"));
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("notes"), &info), noErr);
  EXPECT_EQ(info.fdType, FOUR_CHAR("????"));
  EXPECT_EQ(HGetFInfo(vol_, dirID_, PStr("missing"), &info), fnfErr);
  ASSERT_EQ(DirCreate(vol_, dirID_, PStr("folder"), nullptr), noErr);
  EXPECT_EQ(HGetFInfo(vol_, dirID_, PStr("folder"), &info), fnfErr);

  // Set information wins over the extension, and is kept on the file.
  info.fdType = FOUR_CHAR("Sets");
  info.fdCreator = FOUR_CHAR("Rand");
  info.fdFlags = 0x0100;
  ASSERT_EQ(HSetFInfo(vol_, dirID_, PStr("plain.nkd"), &info), noErr);
  FInfo back{};
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("plain.nkd"), &back), noErr);
  EXPECT_EQ(back.fdType, FOUR_CHAR("Sets"));
  EXPECT_EQ(back.fdCreator, FOUR_CHAR("Rand"));
  EXPECT_EQ(back.fdFlags, 0x0100);

  uint8_t bytes[16];
  ssize_t n = getxattr(Path("plain.nkd").c_str(), "user.numbrook.finder-info", bytes, sizeof bytes);
  if (n < 0 && errno == ENOTSUP) GTEST_SKIP() << "no extended attributes on this file system";
  ASSERT_EQ(n, 16);
  const uint8_t expected[8] = {'S', 'e', 't', 's', 'R', 'a', 'n', 'd'};
  EXPECT_EQ(std::memcmp(bytes, expected, 8), 0);
  EXPECT_EQ(bytes[8], 0x01);
  EXPECT_EQ(bytes[9], 0x00);
}

TEST_F(FilesTest, ModificationDateIsLocalSecondsSince1904) {
  const char* oldTz = getenv("TZ");
  std::string savedTz = oldTz != nullptr ? oldTz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  WriteDisk("dated.txt", "x");
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};  // 1970-01-01 00:00:00 UTC
  ASSERT_EQ(utimensat(AT_FDCWD, Path("dated.txt").c_str(), times, 0), 0);

  HParamBlockRec pb{};
  PStr name("dated.txt");
  pb.ioNamePtr = name.ptr();
  pb.ioVRefNum = vol_;
  pb.ioDirID = dirID_;
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  EXPECT_EQ(pb.ioFlMdDat, 2082844800u);  // (66 * 365 + 17) days
  pb.ioFlMdDat = 3786912000u;             // 2024-01-01 00:00:00
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
  struct stat st;
  ASSERT_EQ(stat(Path("dated.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1704067200);

  // In a zone east of Greenwich the same instant reads an hour later.
  setenv("TZ", "CET-1", 1);
  tzset();
  ASSERT_EQ(PBHGetFInfoSync(&pb), noErr);
  EXPECT_EQ(pb.ioFlMdDat, 3786912000u + 3600);
  ASSERT_EQ(PBHSetFInfoSync(&pb), noErr);
  ASSERT_EQ(stat(Path("dated.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1704067200);

  if (oldTz != nullptr) {
    setenv("TZ", savedTz.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST_F(FilesTest, FileIdsAreStableAndReportedOnceCreated) {
  WriteDisk("f.txt", "x");
  PStr name("f.txt");
  HParamBlockRec pb{};
  pb.ioNamePtr = name.ptr();
  pb.ioVRefNum = vol_;
  pb.ioSrcDirID = dirID_;
  ASSERT_EQ(PBCreateFileIDRefSync(&pb), noErr);
  SInt32 id = pb.ioFileID;
  EXPECT_NE(id, 0);
  pb.ioFileID = 0;
  EXPECT_EQ(PBCreateFileIDRefSync(&pb), fidExists);
  EXPECT_EQ(pb.ioFileID, id);
  PStr missing("none");
  pb.ioNamePtr = missing.ptr();
  EXPECT_EQ(PBCreateFileIDRefSync(&pb), fnfErr);
}

TEST_F(FilesTest, VolumeDefaultFolderAndWorkingDirectories) {
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  Str255 volName;
  SInt16 vol = 0;
  SInt32 dir = 0;
  ASSERT_EQ(HGetVol(volName, &vol, &dir), noErr);
  EXPECT_EQ(vol, kPlatformVolumeRefNum);
  EXPECT_EQ(dir, dirID_);

  HParamBlockRec pb{};
  pb.ioNamePtr = volName;
  pb.ioVolIndex = -1;
  ASSERT_EQ(PBHGetVInfoSync(&pb), noErr);
  EXPECT_EQ(pb.ioVRefNum, kPlatformVolumeRefNum);
  PStr other("Elsewhere");
  pb.ioNamePtr = other.ptr();
  EXPECT_EQ(PBHGetVInfoSync(&pb), nsvErr);
  Str255 fetched;
  ParamBlockRec vpb{};
  vpb.ioNamePtr = fetched;
  vpb.ioVRefNum = kPlatformVolumeRefNum;
  ASSERT_EQ(PBGetVInfoSync(&vpb), noErr);
  EXPECT_EQ(Name(fetched), Name(volName));
  vpb.ioVRefNum = 77;
  EXPECT_EQ(PBGetVInfoSync(&vpb), nsvErr);
  EXPECT_EQ(FlushVol(nullptr, kPlatformVolumeRefNum), noErr);

  SInt16 wd = PlatformWorkingDirRefNum(dirID_);
  EXPECT_EQ(PlatformWorkingDirRefNum(dirID_), wd);
  SInt32 proc;
  ASSERT_EQ(GetWDInfo(wd, &vol, &dir, &proc), noErr);
  EXPECT_EQ(vol, kPlatformVolumeRefNum);
  EXPECT_EQ(dir, dirID_);
  EXPECT_EQ(GetWDInfo(-4242, &vol, &dir, &proc), nsvErr);
  // A working-directory reference stands for its folder wherever a volume goes.
  WriteDisk("w.txt", "x");
  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(wd, 0, PStr("w.txt"), &spec), noErr);
  EXPECT_EQ(spec.parID, dirID_);
}

TEST_F(FilesTest, AliasesResolveThroughChains) {
  WriteDisk("target.nkv", "t");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  ASSERT_EQ(symlink("target.nkv", Path("one").c_str()), 0);
  ASSERT_EQ(symlink(Path("one").c_str(), Path("two").c_str()), 0);
  ASSERT_EQ(symlink("folder", Path("dirlink").c_str()), 0);
  ASSERT_EQ(symlink("gone", Path("dangling").c_str()), 0);
  /* The kernel cannot pass through the missing folder, whatever ".." says. */
  ASSERT_EQ(symlink("gone/../target.nkv", Path("through_gone").c_str()), 0);

  FInfo info;
  ASSERT_EQ(HGetFInfo(vol_, dirID_, PStr("two"), &info), noErr);
  EXPECT_TRUE(info.fdFlags & kIsAlias);

  struct Case {
    const char* name;
    Boolean chains;
    OSErr status;
    const char* resolved;
    bool wasAlias;
    bool isFolder;
  } cases[] = {
      {"two", kTrue, noErr, "target.nkv", true, false},
      {"two", kFalse, noErr, "one", true, false},
      {"target.nkv", kTrue, noErr, "target.nkv", false, false},
      {"dirlink", kTrue, noErr, "folder", true, true},
      {"dangling", kTrue, fnfErr, "dangling", false, false},
      {"through_gone", kTrue, fnfErr, "through_gone", false, false},
      {"absent", kTrue, fnfErr, "absent", false, false},
  };
  for (const Case& c : cases) {
    FSSpec spec;
    FSMakeFSSpec(vol_, dirID_, PStr(c.name), &spec);
    Boolean isFolder = kTrue, wasAlias = kTrue;
    EXPECT_EQ(ResolveAliasFile(&spec, c.chains, &isFolder, &wasAlias), c.status) << c.name;
    EXPECT_EQ(Name(spec.name), c.resolved) << c.name;
    if (c.status != noErr) continue;
    EXPECT_EQ(spec.parID, dirID_);
    EXPECT_EQ(bool(wasAlias), c.wasAlias) << c.name;
    EXPECT_EQ(bool(isFolder), c.isFolder) << c.name;
  }
}

}  // namespace
