// The preferences file: where it is made, what replaces a damaged one, the
// checks of named preference records, and what is written at quit.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/files.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "preferences_fixture.h"
#include "support/pascal_text.h"
#include "support/scratch_resources.h"

namespace preftest {
namespace {

// Runs the object manager's start and quit around real files in a temporary folder, then checks
// the disk, PreferencesRefNum and ProgramCacheState. Record builds the bytes a stored preference
// should have, HandleOf puts them in a handle for the resource calls, and Bytes turns a handle
// back into a string to compare. The fixture's Start and Quit work on the same globals as the
// tests, so a second Start within a test stands for the next run of the program.
constexpr UInt32 kVersion = 0x00010002;

/* A record laid out by hand: little-endian version, then the sum of every
   other byte taken as signed, then the fields. */
std::vector<char> Record(UInt32 version, const std::string& fields) {
  std::vector<char> bytes(8 + fields.size());
  std::memcpy(bytes.data() + 8, fields.data(), fields.size());
  for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(version >> (8 * i));
  UInt32 sum = 0;
  // The sum leaves out its own four bytes and counts bytes from 0x80 up as negative. For kVersion
  // and "font\x80\xff" the version gives 2 + 1 = 3, the letters 439 and the last two bytes -128
  // and -1, so 313 is stored, as 39 01 00 00.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i < 4 || i >= 8) sum += UInt32(SInt32(static_cast<signed char>(bytes[i])));
  }
  for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = char(sum >> (8 * i));
  return bytes;
}

Handle HandleOf(const std::vector<char>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

bool OnDiskAsResourceFile(const std::string& path) {
  SInt16 refNum = PlatformOpenResFilePath(path.c_str(), fsRdPerm);
  if (refNum <= 0) return false;
  CloseResFile(refNum);
  return true;
}

// Sets an environment variable for the length of a scope. The old value is copied, since setenv
// may invalidate what getenv returned, and a variable that was not set before is removed again
// rather than left empty. Only the pointer to the name is kept, so the name must outlive the
// object, as a literal does.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentVariable() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST_F(PreferencesTest, FirstStartMakesTheFileWhichLaterStartsKeep) {
  ASSERT_EQ(Start(), kOMDone);
  ASSERT_GT(PreferencesRefNum, 0);
  // Start clears ProgramCacheState first, so this bit was set during this very start; the second
  // start below, which finds the file, leaves it clear.
  EXPECT_NE(ProgramCacheState & kCacheStateNoCache, 0u);
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  ASSERT_EQ(ASI_DirIDFromPath((config_ + "/Numbrook").c_str(), &vRefNum, &dirID), noErr);
  Str255 name;
  nbtest::SetPascal(name, kPreferencesName);
  FInfo info{};
  ASSERT_EQ(HGetFInfo(vRefNum, dirID, name, &info), noErr);
  EXPECT_EQ(info.fdType, kPreferencesFileType);
  EXPECT_EQ(info.fdCreator, kPreferencesFileCreator);
  Quit();
  EXPECT_EQ(PreferencesRefNum, -1);
  EXPECT_TRUE(OnDiskAsResourceFile(PreferencesPath()));

  ASSERT_EQ(Start(), kOMDone);
  EXPECT_EQ(ProgramCacheState & kCacheStateNoCache, 0u);
}

TEST_F(PreferencesTest, AFileThatIsNoResourceFileIsMadeAnew) {
  nbtest::WriteDiskFile(PreferencesPath(), "these bytes hold no resource map at all");
  ASSERT_EQ(Start(), kOMDone);
  EXPECT_GT(PreferencesRefNum, 0);
  EXPECT_NE(ProgramCacheState & kCacheStateNoCache, 0u);
  Quit();
  EXPECT_TRUE(OnDiskAsResourceFile(PreferencesPath()));
}

/* Whatever is planted under the preferences file's name is replaced as an
   entry of its folder: a link's target is neither deleted nor written, and
   the new file is the user's alone. */
TEST_F(PreferencesTest, APlantedEntryIsReplacedNeverFollowed) {
  const std::string target = temp_ / "private.txt";
  struct Case {
    const char* what;
    void (*plant)(const std::string& path, const std::string& target);
  };
  const Case cases[] = {
      {"a link to a user's file", [](const std::string& p, const std::string& t) { symlink(t.c_str(), p.c_str()); }},
      {"a dangling link", [](const std::string& p, const std::string&) { symlink("/nonexistent/x", p.c_str()); }},
      {"a FIFO", [](const std::string& p, const std::string&) { mkfifo(p.c_str(), 0600); }},
      {"an empty folder", [](const std::string& p, const std::string&) { mkdir(p.c_str(), 0700); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nbtest::WriteDiskFile(target, "a user's own text");
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    c.plant(PreferencesPath(), target);
    // With no mask in force, the 0600 checked below has to come from the code under test and not
    // from the user's umask.
    const mode_t mask = umask(0);
    EXPECT_EQ(Start(), kOMDone);
    umask(mask);
    EXPECT_GT(PreferencesRefNum, 0);
    Quit();
    struct stat st {};
    ASSERT_EQ(lstat(PreferencesPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(OnDiskAsResourceFile(PreferencesPath()));
    EXPECT_EQ(nbtest::ReadDiskFile(target), "a user's own text");
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // symlink, mkfifo and mkdir fail on a name in use, so the name is freed for the next case.
    std::filesystem::remove(PreferencesPath());
  }
}

TEST_F(PreferencesTest, ThePreferencesLiveInTheUsersConfigFolderNeverBesideTheProgram) {
  {
    EnvironmentVariable config("XDG_CONFIG_HOME", temp_ / "elsewhere");
    OpenPreferencesFile();
    EXPECT_GT(PreferencesRefNum, 0);
    ClosePreferencesFile();
  }
  EXPECT_TRUE(OnDiskAsResourceFile(temp_ / "elsewhere/Numbrook/Test Preferences"));
  EXPECT_FALSE(nbtest::DiskEntryExists(app_ + "/" + kPreferencesName));
  {
    EnvironmentVariable noConfig("XDG_CONFIG_HOME", "");
    EnvironmentVariable home("HOME", temp_ / "home");
    std::filesystem::create_directories(temp_ / "home");
    OpenPreferencesFile();
    EXPECT_GT(PreferencesRefNum, 0);
    ClosePreferencesFile();
  }
  EXPECT_TRUE(OnDiskAsResourceFile(temp_ / "home/.config/Numbrook/Test Preferences"));

  // With nowhere to keep one the program runs on its defaults.
  nbtest::WriteDiskFile(temp_ / "plain", "a file, no folder");
  // No folder can be made below a plain file, so there is no preferences file to open, yet Start
  // still succeeds.
  EnvironmentVariable config("XDG_CONFIG_HOME", temp_ / "plain");
  ASSERT_EQ(Start(), kOMDone);
  EXPECT_EQ(PreferencesRefNum, -1);
  EXPECT_NE(ProgramCacheState & kCacheStateNoCache, 0u);
  Str255 name;
  nbtest::SetPascal(name, "APPL");
  // Starting from a value that is not null shows that a failing lookup clears the caller's handle.
  Handle record = reinterpret_cast<Handle>(1);
  EXPECT_NE(GetNamedPreference(name, kVersion, &record), kOMDone);
  EXPECT_EQ(record, nullptr);
}

TEST_F(PreferencesTest, NamedPreferencesAreCheckedBeforeUse) {
  ASSERT_EQ(Start(), kOMDone);
  std::vector<char> wrongSum = Record(kVersion, "fields");
  // Byte 9 is the second field byte: 'i', 0x69, becomes 0x29, which lowers the true sum by 64
  // while the stored one stays.
  wrongSum[9] ^= 0x40;
  // Each case is looked up twice. A good record is found both times, while one with a wrong
  // version, a wrong sum or fewer than eight bytes is refused once as unusable and no longer found
  // the second time. HEAD, a bare header, passes.
  struct Case {
    const char* name;
    std::vector<char> stored;  // empty: nothing stored under the name
    OMStatus first;
    OMStatus second;
  } cases[] = {
      {"GOOD", Record(kVersion, "font\x80\xff"), kOMDone, kOMDone},
      {"HEAD", Record(kVersion, ""), kOMDone, kOMDone},
      {"VERS", Record(kVersion + 1, "fields"), kPreferenceUnusable, resNotFound},
      {"SUMS", wrongSum, kPreferenceUnusable, resNotFound},
      {"SHRT", {'\x02', '\0', '\x01', '\0', '\x03', '\0'}, kPreferenceUnusable, resNotFound},
      {"NONE", {}, resNotFound, resNotFound},
  };
  for (Case& c : cases) {
    Str255 name;
    nbtest::SetPascal(name, c.name);
    if (!c.stored.empty()) {
      Handle h = HandleOf(c.stored);
      ASSERT_EQ(AddUniqueResource(PreferencesFileObject, &h, kPreferenceType, name, 0), kOMDone) << c.name;
    }
    for (OMStatus expected : {c.first, c.second}) {
      Handle record = reinterpret_cast<Handle>(1);
      EXPECT_EQ(GetNamedPreference(name, kVersion, &record), expected) << c.name;
      if (expected != kOMDone) {
        EXPECT_EQ(record, nullptr) << c.name;
        continue;
      }
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(Bytes(record), std::string(c.stored.begin(), c.stored.end())) << c.name;
      // The record belongs to the caller. Disposing of it leaves the stored one in place, as the
      // second lookup of a good record shows.
      DisposeHandle(record);
    }
  }

  // Sealing a record the owner filled gives the layout read above.
  Handle sealed = HandleOf(std::vector<char>(8, 0));
  // The owner leaves eight bytes of room and appends its fields behind them; sealing fills in
  // version and sum, here 313 again.
  PtrAndHand("font\x80\xff", sealed, 6);
  ASSERT_EQ(SealNamedPreference(sealed, kVersion), noErr);
  std::vector<char> expected = Record(kVersion, "font\x80\xff");
  EXPECT_EQ(Bytes(sealed), std::string(expected.begin(), expected.end()));
  DisposeHandle(sealed);
}

TEST_F(PreferencesTest, QuitWritesRecordsAndTheColourTables) {
  // The program's resource file with the default tables, below the
  // preferences file in the chain.
  SInt16 defaults = nbtest::OpenScratchResFile("nb-default-tables");
  ASSERT_GT(defaults, 0);
  for (SInt16 id = 1; id <= 3; ++id) {
    nbtest::AddScratchResource(kAppColorTableType, id, {'d', 'e', 'f', char('0' + id)});
  }
  ASSERT_EQ(Start(), kOMDone);
  const SInt16 saved = CurResFile();
  // AddResource adds to the current resource file, so the preferences file is made current for
  // this one call.
  UseResFile(PreferencesRefNum);
  Handle user = HandleOf({'u', 's', 'e', 'r'});
  static const unsigned char kNoName[1] = {0};
  AddResource(user, kAppColorTableType, 2, kNoName);
  UseResFile(saved);
  Str255 name;
  nbtest::SetPascal(name, "KEEP");
  std::vector<char> stored = Record(kVersion, "kept");
  Handle h = HandleOf(stored);
  ASSERT_EQ(AddUniqueResource(PreferencesFileObject, &h, kPreferenceType, name, 0), kOMDone);
  Quit();
  // The defaults stay open until Quit is done, as tables 1 and 3 reach the preferences file from
  // there.
  nbtest::CloseScratchResFile(defaults);

  SInt16 refNum = PlatformOpenResFilePath(PreferencesPath().c_str(), fsRdPerm);
  ASSERT_GT(refNum, 0);
  const char* expected[] = {"def1", "user", "def3"};
  for (SInt16 id = 1; id <= 3; ++id) {
    // Get1Resource searches the current file alone, so each table must be in the preferences file
    // itself: table 2 keeps the user's bytes, the others hold the defaults.
    Handle table = Get1Resource(kAppColorTableType, id);
    ASSERT_NE(table, nullptr) << id;
    EXPECT_EQ(Bytes(table), expected[id - 1]);
    EXPECT_EQ(GetResAttrs(table) & (resPurgeable | resPreload), resPurgeable | resPreload) << id;
  }
  CloseResFile(refNum);

  ASSERT_EQ(Start(), kOMDone);
  Handle record = nullptr;
  ASSERT_EQ(GetNamedPreference(name, kVersion, &record), kOMDone);
  EXPECT_EQ(Bytes(record), std::string(stored.begin(), stored.end()));
  DisposeHandle(record);
}

}  // namespace
}  // namespace preftest
