// The File Manager under names and files it did not make: colons that look
// like drive letters, ".." through missing folders, names that only a
// listing hands out, links in place of files, sidecars that are no resource
// forks, forks of 2 GB and more, and profiles that are no regular file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/files/alias.h"
#include "platform/files/profile.h"
#include "platform/resources/resource_map.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;
using nbtest::Name;
using nbtest::PStr;

class HostileNamesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    // The folder the program works in sits one level down, so that a name
    // escaping it lands in dir_, where the test can see it.
    ASSERT_EQ(mkdir(Path("work").c_str(), 0700), 0);
    ASSERT_EQ(ASI_DirIDFromPath(Path("work").c_str(), &vol_, &work_), noErr);
  }
  std::string Work(const std::string& leaf) const { return Path("work/" + leaf); }
  SInt32 work_ = 0;
};

/* A colon not followed by a separator is part of the name: such a name is
   a leaf of the folder it is given with, never a path from the root. */
TEST_F(HostileNamesTest, ColonWithoutSeparatorIsPartOfTheName) {
  const std::string outside = Path("outside");
  WriteDisk("outside", "keep");

  ASSERT_EQ(HCreate(vol_, work_, PStr("a:b"), 'Rand', 'TEXT'), noErr);
  struct stat st;
  EXPECT_EQ(lstat(Work("a:b").c_str(), &st), 0);
  EXPECT_NE(lstat("/b", &st), 0);

  // Would have opened the system's password file, or deleted a file outside.
  SInt16 ref = 0;
  EXPECT_EQ(HOpen(vol_, work_, PStr("c:etc/passwd"), fsRdPerm, &ref), dirNFErr);
  EXPECT_EQ(HDelete(vol_, work_, PStr("B:" + outside.substr(1))), dirNFErr);
  EXPECT_EQ(ReadDisk("outside"), "keep");

  // With a separator the drive letter is still taken and dropped.
  ASSERT_EQ(HOpen(0, 0, PStr("C:" + outside), fsRdPerm, &ref), noErr);
  opened_.push_back(ref);
  std::string backslashed = "C:\\" + outside.substr(1);
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  ASSERT_EQ(HOpen(0, 0, PStr(backslashed), fsRdPerm, &ref), noErr);
  opened_.push_back(ref);
}

/* Every name a walk by index hands out opens the entry it was listed for;
   a disk name that would read back as a path is not handed out. */
TEST_F(HostileNamesTest, EveryListedNameResolvesToItsEntry) {
  const char* const names[] = {"B:Plan", "C:", "z:", "plain", "a\\b"};
  for (const char* n : names) {
    const int fd = open(Work(n).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, n, strlen(n)), ssize_t(strlen(n)));
    close(fd);
  }
  std::vector<std::string> listed;
  for (SInt16 index = 1;; ++index) {
    CInfoPBRec pb{};
    Str255 name;
    pb.ioNamePtr = name;
    pb.ioVRefNum = vol_;
    pb.ioDirID = work_;
    pb.ioFDirIndex = index;
    if (PBGetCatInfoSync(&pb) != noErr) break;
    listed.push_back(Name(name));
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"B:Plan", "C:", "plain", "z:"}));
  for (const std::string& n : listed) {
    SCOPED_TRACE(n);
    SInt16 ref = 0;
    ASSERT_EQ(HOpen(vol_, work_, PStr(n), fsRdPerm, &ref), noErr);
    char buffer[16] = {};
    SInt32 count = sizeof buffer;
    EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
    EXPECT_EQ(std::string(buffer, size_t(count)), n);
    FSClose(ref);
  }
}

TEST_F(HostileNamesTest, DotDotNeverClimbsThroughMissingFolders) {
  WriteDisk("escape", "outside");
  ASSERT_EQ(mkdir(Work("sub").c_str(), 0700), 0);
  WriteDisk("work/inside", "in");
  struct Case {
    const char* name;
    OSErr expected;
  };
  const Case cases[] = {
      {"nosuch/../../escape", dirNFErr},
      {"nosuch/../inside", dirNFErr},
      {"sub/../inside", noErr},
      {"sub/../../escape", noErr},  // real folders: the kernel would go there too
      {"sub/nosuch/../../inside", dirNFErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SInt16 ref = 0;
    EXPECT_EQ(HOpen(vol_, work_, PStr(c.name), fsRdPerm, &ref), c.expected);
    if (c.expected == noErr) FSClose(ref);
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(vol_, work_, PStr(c.name), &spec), c.expected);
  }
}

/* A link is an alias file: opening it by name is refused (it would write
   through to wherever it points), ResolveAliasFile is the way to its
   target. */
TEST_F(HostileNamesTest, LinkInPlaceOfAFileIsOnlyFollowedByResolvingTheAlias) {
  WriteDisk("target", "original");
  ASSERT_EQ(symlink(Path("target").c_str(), Work("link").c_str()), 0);

  SInt16 ref = 0;
  EXPECT_EQ(HOpen(vol_, work_, PStr("link"), fsRdWrPerm, &ref), fnfErr);
  EXPECT_EQ(HOpenRF(vol_, work_, PStr("link"), fsRdWrPerm, &ref), fnfErr);
  EXPECT_EQ(ReadDisk("target"), "original");
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vol_, work_, PStr("link"), &info), noErr);
  EXPECT_TRUE(info.fdFlags & kIsAlias);

  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(vol_, work_, PStr("link"), &spec), noErr);
  Boolean folder = kFalse, aliased = kFalse;
  ASSERT_EQ(ResolveAliasFile(&spec, kTrue, &folder, &aliased), noErr);
  EXPECT_TRUE(aliased);
  ASSERT_EQ(HOpen(spec.vRefNum, spec.parID, spec.name, fsRdPerm, &ref), noErr);
  FSClose(ref);
}

/* The sidecar rule claims "X.rsrc" for "X", but only a sidecar that holds a
   resource map goes with "X" when it is deleted or renamed. */
TEST_F(HostileNamesTest, OnlyASidecarHoldingAMapFollowsItsFile) {
  std::vector<uint8_t> map;
  ASSERT_EQ(nbres::WriteResourceFile(nbres::ResourceFileImage{}, &map), noErr);
  const std::string fork(map.begin(), map.end());
  std::string damaged = fork;
  damaged[3] = char(0xFF);  // data offset past the end of the file
  struct Case {
    const char* name;
    std::string sidecar;
    bool follows;
  };
  const Case cases[] = {
      {"essay", "my own notes, not resources", false},
      {"short", "", false},
      {"damaged", damaged, false},
      {"doc", fork, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name, side = name + ".rsrc";
    WriteDisk("work/" + name, "data");
    WriteDisk("work/" + side, c.sidecar);

    HParamBlockRec pb{};
    PStr from(name), to(name + "-renamed");
    pb.ioNamePtr = from.ptr();
    pb.ioVRefNum = vol_;
    pb.ioDirID = work_;
    pb.ioMisc = reinterpret_cast<Ptr>(to.ptr());
    ASSERT_EQ(PBHRenameSync(&pb), noErr);
    const std::string renamedSide = name + "-renamed.rsrc";
    EXPECT_EQ(Exists("work/" + side), !c.follows);
    EXPECT_EQ(Exists("work/" + renamedSide), c.follows);

    ASSERT_EQ(HDelete(vol_, work_, PStr(name + "-renamed")), noErr);
    EXPECT_FALSE(Exists("work/" + renamedSide));
    EXPECT_EQ(Exists("work/" + side), !c.follows);
    if (!c.follows) {
      EXPECT_EQ(ReadDisk("work/" + side), c.sidecar);
    }
  }
}

/* A fork of 2 GB or more: its marks cannot all be named in 32 bits. The
   mark stays within what the program can address instead of wrapping. */
TEST_F(FilesTest, MarksOfForksOf2GBAndMoreStayAddressable) {
  const int fd = open(Path("big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);  // sparse: no disk used
  close(fd);
  SInt16 ref;
  ASSERT_EQ(Open("big", fsRdPerm, &ref), noErr);
  SInt32 eof = 0, mark = -1;
  ASSERT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, INT32_MAX);

  struct Case {
    SInt16 mode;
    SInt32 offset;
    OSErr expected;
    SInt32 markAfter;
  };
  const Case cases[] = {
      {fsFromStart, 100, noErr, 100},
      {fsFromLEOF, 0, posErr, 100},  // 3 GB: would have wrapped negative
      {fsFromLEOF, -(1 << 30), posErr, 100},
      {fsFromStart, INT32_MAX, noErr, INT32_MAX},
      {fsFromMark, 1, posErr, INT32_MAX},
      {fsFromMark, -10, noErr, INT32_MAX - 10},
      {fsFromStart, -1, posErr, INT32_MAX - 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.offset);
    EXPECT_EQ(SetFPos(ref, c.mode, c.offset), c.expected);
    ASSERT_EQ(GetFPos(ref, &mark), noErr);
    EXPECT_EQ(mark, c.markAfter);
  }

  // Reading on from 10 bytes short of the last addressable position stops
  // there: the mark must not overflow.
  char buffer[64];
  SInt32 count = sizeof buffer;
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 10);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, INT32_MAX);
  count = sizeof buffer;
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(GetFPos(ref, &mark), noErr);
  EXPECT_EQ(mark, INT32_MAX);
}

TEST_F(FilesTest, ProfileKeysThatCannotBeReadBackAreRefused) {
  PlatformSetProfilePath(Path("profile"));
  ASSERT_TRUE(win32::WriteProfileInt("Window", "Top", 1));
  EXPECT_FALSE(win32::WriteProfileInt("Window", "[Left", 2));
  EXPECT_FALSE(win32::WriteProfileInt("Window", "a=b", 2));
  EXPECT_FALSE(win32::WriteProfileInt("Win]dow", "Key", 2));
  ASSERT_TRUE(win32::WriteProfileInt("Window", "Bottom", 3));
  EXPECT_EQ(win32::GetProfileInt("Window", "Top", -1), 1);
  EXPECT_EQ(win32::GetProfileInt("Window", "Bottom", -1), 3);
  EXPECT_EQ(win32::GetProfileInt("Window", "[Left", -1), -1);
  EXPECT_EQ(ReadDisk("profile"), "[Window]\nTop=1\nBottom=3\n");
  struct stat st;
  ASSERT_EQ(stat(Path("profile").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  PlatformSetProfilePath("");
}

/* A profile that is no regular file, or far larger than any profile, reads
   as absent and is never replaced: it neither hangs the program nor loses
   what it holds. */
TEST_F(FilesTest, ProfileThatIsNoRegularFileIsLeftAlone) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  const int fd = open(Path("huge").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(64) << 20), 0);
  close(fd);
  const std::string paths[] = {Path("fifo"), Path("folder"), Path("huge"), "/dev/zero"};
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    PlatformSetProfilePath(p);
    EXPECT_EQ(win32::GetProfileInt("Window", "Top", 42), 42);
    EXPECT_FALSE(win32::WriteProfileInt("Window", "Top", 1));
  }
  struct stat st;
  ASSERT_EQ(stat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat(Path("huge").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t(64) << 20);
  PlatformSetProfilePath("");
}

/* The profile lives where the preferences file may: a configuration
   folder that is a link to another place is not written through. */
TEST_F(FilesTest, ProfileIsNotWrittenThroughALinkedConfigurationFolder) {
  const char* saved = getenv("XDG_CONFIG_HOME");
  const std::string savedValue = saved != nullptr ? saved : "";
  ASSERT_EQ(mkdir(Path("config").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0700), 0);
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("config/Numbrook").c_str()), 0);
  setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
  PlatformSetProfilePath("");
  EXPECT_FALSE(win32::WriteProfileInt("Window", "Top", 1));
  EXPECT_EQ(win32::GetProfileInt("Window", "Top", 42), 42);
  struct stat st;
  EXPECT_NE(lstat(Path("elsewhere/profile").c_str(), &st), 0) << "nothing written where the link points";
  // A real folder of the user's takes the profile.
  ASSERT_EQ(unlink(Path("config/Numbrook").c_str()), 0);
  EXPECT_TRUE(win32::WriteProfileInt("Window", "Top", 1));
  EXPECT_EQ(win32::GetProfileInt("Window", "Top", 42), 1);
  EXPECT_EQ(lstat(Path("config/Numbrook/profile").c_str(), &st), 0);
  if (saved != nullptr) setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
