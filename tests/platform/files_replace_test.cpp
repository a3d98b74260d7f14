/*
** Replacing a file through a fresh one made beside it: the fresh file is
** private and never shares a name, the replacement keeps the original's
** mode, a link in its place is replaced rather than followed, and every
** refusal leaves both files as they were.
*/
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "files_fixture.h"
#include "platform/files/whole_file.h"

namespace nbtest {
namespace {

class ReplaceTest : public FilesTest {
 protected:
  static mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  /* A fresh file beside "doc" holding `bytes`, closed. */
  FSSpec Beside(const std::string& bytes) {
    FSSpec doc = Spec("doc"), fresh{};
    EXPECT_EQ(PlatformCreateFileBeside(&doc, &fresh), noErr);
    SInt16 ref = 0;
    EXPECT_EQ(Open(Name(fresh.name), fsRdWrPerm, &ref), noErr);
    EXPECT_EQ(Write(ref, bytes), noErr);
    EXPECT_EQ(Close(ref), noErr);
    return fresh;
  }
};

TEST_F(ReplaceTest, FreshFileIsPrivateUniqueAndTakesTheOriginalsPlaceWithItsMode) {
  WriteDisk("doc", "old");
  ASSERT_EQ(chmod(Path("doc").c_str(), 0640), 0);
  FSSpec doc = Spec("doc"), first{}, second{};
  ASSERT_EQ(PlatformCreateFileBeside(&doc, &first), noErr);
  ASSERT_EQ(PlatformCreateFileBeside(&doc, &second), noErr);
  EXPECT_NE(Name(first.name), Name(second.name));
  EXPECT_EQ(Name(first.name).rfind(".nb-", 0), 0u);
  EXPECT_EQ(ModeOf(Path(Name(first.name))), 0600u);
  EXPECT_EQ(ReadDisk(Name(first.name)), "");

  FSSpec fresh = Beside("new");
  ASSERT_EQ(PlatformReplaceFile(&fresh, &doc), noErr);
  EXPECT_EQ(ReadDisk("doc"), "new");
  EXPECT_EQ(ModeOf(Path("doc")), 0640u);
  EXPECT_FALSE(Exists(Name(fresh.name)));

  /* With no original the fresh file simply takes the name. */
  FSSpec other = Spec("other");
  ASSERT_EQ(PlatformReplaceFile(&first, &other), noErr);
  EXPECT_TRUE(Exists("other"));
  EXPECT_FALSE(Exists(Name(first.name)));
}

TEST_F(ReplaceTest, RefusalsLeaveBothFiles) {
  struct Case {
    const char* what;
    std::function<void(const FSSpec& fresh)> arrange;
    OSErr status;
    const char* docBytes;
  };
  const Case cases[] = {
      {"original open",
       [this](const FSSpec&) {
         SInt16 ref = 0;
         EXPECT_EQ(Open("doc", fsRdPerm, &ref), noErr);
       },
       fBsyErr, "old"},
      {"fresh file open",
       [this](const FSSpec& fresh) {
         SInt16 ref = 0;
         EXPECT_EQ(Open(Name(fresh.name), fsRdWrPerm, &ref), noErr);
       },
       fBsyErr, "old"},
      {"original locked", [this](const FSSpec&) { PlatformSimulateLocked(Path("doc"), true); }, fLckdErr, "old"},
      {"folder write-protected", [this](const FSSpec&) { PlatformSimulateReadOnlyFolder(dir_, true); }, vLckdErr,
       "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDisk("doc", "old");
    FSSpec fresh = Beside("new"), doc = Spec("doc");
    c.arrange(fresh);
    EXPECT_EQ(PlatformReplaceFile(&fresh, &doc), c.status);
    for (SInt16 ref : std::vector<SInt16>(opened_)) Close(ref);
    PlatformResetFileSimulation();
    EXPECT_EQ(ReadDisk("doc"), c.docBytes);
    EXPECT_EQ(ReadDisk(Name(fresh.name)), "new");
    unlink(Path("doc").c_str());
    unlink(Path(Name(fresh.name)).c_str());
  }
  /* A link in the original's place is replaced, its target left alone; a
     folder there is refused. */
  WriteDisk("target", "the link's target");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("doc").c_str()), 0);
  FSSpec fresh = Beside("new"), doc = Spec("doc");
  ASSERT_EQ(PlatformReplaceFile(&fresh, &doc), noErr);
  struct stat st {};
  ASSERT_EQ(lstat(Path("doc").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadDisk("doc"), "new");
  EXPECT_EQ(ReadDisk("target"), "the link's target");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
  fresh = Beside("again");
  FSSpec folder = Spec("folder");
  EXPECT_EQ(PlatformReplaceFile(&fresh, &folder), fnfErr);
  EXPECT_EQ(ReadDisk(Name(fresh.name)), "again");

  /* A fresh file cannot be made in a write-protected folder. */
  PlatformSimulateReadOnlyFolder(dir_, true);
  EXPECT_EQ(PlatformCreateFileBeside(&doc, &fresh), vLckdErr);
}

}  // namespace
}  // namespace nbtest
