// The Windows-style file calls: finding files, times, attributes, temporary paths and profiles.
#include "platform/files/win32_files.h"

#include <fcntl.h>

#include "platform/files/profile.h"
#include "tests/platform/files_fixture.h"

namespace {

using nbtest::FilesTest;

std::vector<std::string> FindAll(const std::string& pattern) {
  std::vector<std::string> names;
  win32::WIN32_FIND_DATAA data;
  win32::HANDLE h = win32::FindFirstFileA(pattern.c_str(), &data);
  if (h == win32::INVALID_HANDLE_VALUE) return names;
  do names.push_back(data.cFileName);
  while (win32::FindNextFileA(h, &data));
  EXPECT_TRUE(win32::FindClose(h));
  return names;
}

TEST_F(FilesTest, FindFilesByPattern) {
  for (const char* n : {"Graph.so", "anova.SO", "notes.txt", "so", "x.so.bak"}) WriteDisk(n, "x");
  ASSERT_EQ(mkdir(Path("Plug.so").c_str(), 0700), 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);

  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.so", {"Graph.so", "Plug.so", "anova.SO"}},
      {dir_ + "\\*.so", {"Graph.so", "Plug.so", "anova.SO"}},
      {"?nova.*", {"anova.SO"}},
      {"*.so*", {"Graph.so", "Plug.so", "anova.SO", "x.so.bak"}},
      {"notes.txt", {"notes.txt"}},
      {"NOTES.TXT", {"notes.txt"}},
      {"*.dll", {}},
      {"missing/*.so", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FindAll(c.pattern), c.names) << c.pattern;

  win32::WIN32_FIND_DATAA data;
  win32::HANDLE h = win32::FindFirstFileA("Plug.so", &data);
  ASSERT_NE(h, win32::INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, win32::FILE_ATTRIBUTE_DIRECTORY);
  win32::FindClose(h);
  EXPECT_FALSE(win32::FindClose(h));  // a closed handle is refused, not freed twice
}

TEST_F(FilesTest, LastWriteTimeIsWindowsFileTime) {
  WriteDisk("old", "x");
  WriteDisk("new", "x");
  struct timespec epoch[2] = {{0, UTIME_OMIT}, {0, 0}};
  struct timespec later[2] = {{0, UTIME_OMIT}, {1, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path("old").c_str(), epoch, 0), 0);
  ASSERT_EQ(utimensat(AT_FDCWD, Path("new").c_str(), later, 0), 0);
  win32::WIN32_FIND_DATAA oldData, newData;
  win32::FindClose(win32::FindFirstFileA(Path("old").c_str(), &oldData));
  win32::FindClose(win32::FindFirstFileA(Path("new").c_str(), &newData));
  // 1970-01-01 is 11644473600 seconds after 1601-01-01, in 100 ns units.
  EXPECT_EQ(oldData.ftLastWriteTime.dwHighDateTime, 0x019DB1DEu);
  EXPECT_EQ(oldData.ftLastWriteTime.dwLowDateTime, 0xD53E8000u);
  EXPECT_EQ(newData.ftLastWriteTime.dwLowDateTime, 0xD53E8000u + 10000000u + 5u);
  EXPECT_EQ(win32::CompareFileTime(&oldData.ftLastWriteTime, &newData.ftLastWriteTime), -1);
  EXPECT_EQ(win32::CompareFileTime(&newData.ftLastWriteTime, &oldData.ftLastWriteTime), 1);
  EXPECT_EQ(win32::CompareFileTime(&oldData.ftLastWriteTime, &oldData.ftLastWriteTime), 0);
  win32::FILETIME highOnly{0, 1}, lowOnly{0xFFFFFFFFu, 0};
  EXPECT_EQ(win32::CompareFileTime(&highOnly, &lowOnly), 1);
}

TEST_F(FilesTest, CurrentDirectoryAndAttributes) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0700), 0);
  WriteDisk("f", "x");
  std::string backslashed = Path("sub");
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  ASSERT_TRUE(win32::SetCurrentDirectoryA(("D:" + backslashed).c_str()));
  char buffer[512];
  win32::DWORD length = win32::GetCurrentDirectoryA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer), Path("sub"));
  EXPECT_EQ(length, Path("sub").size());
  EXPECT_EQ(win32::GetCurrentDirectoryA(4, buffer), Path("sub").size() + 1);
  EXPECT_TRUE(win32::SetCurrentDirectoryA(".."));
  EXPECT_FALSE(win32::SetCurrentDirectoryA("nowhere"));

  EXPECT_EQ(win32::GetFileAttributesA("f"), win32::FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(win32::GetFileAttributesA("sub"), win32::FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(win32::GetFileAttributesA("nothing"), win32::INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(win32::SetHandleCount(64), 64u);
}

TEST_F(FilesTest, TemporaryPathIsPrivateToTheUser) {
  const char* old = getenv("TMPDIR");
  std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", dir_.c_str(), 1);
  std::string expected = dir_ + "/numbrook-" + std::to_string(geteuid());

  char buffer[512];
  win32::DWORD length = win32::GetTempPathA(sizeof buffer, buffer);
  EXPECT_EQ(std::string(buffer), expected + "/");
  EXPECT_EQ(length, expected.size() + 1);
  struct stat st;
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(win32::GetTempPathA(3, buffer), expected.size() + 2);

  // A folder opened up to others is closed again; a link in its place is
  // never followed, and a fresh folder of our own is used instead.
  ASSERT_EQ(chmod(expected.c_str(), 0777), 0);
  win32::GetTempPathA(sizeof buffer, buffer);
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(rmdir(expected.c_str()), 0);
  ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), expected.c_str()), 0);
  win32::GetTempPathA(sizeof buffer, buffer);
  std::string fresh(buffer);
  EXPECT_NE(fresh, expected + "/");
  EXPECT_EQ(fresh.compare(0, expected.size() + 1, expected + "-"), 0) << fresh;
  ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

/* A named private folder inside a folder of the program's choice (the
   application's folder when temporary files stay there) is checked as the
   temporary folder is: made 0700, closed again when opened up, and given
   up for a fresh one when a link or a file holds the name. */
TEST_F(FilesTest, PrivateFolderInsideAFolderIsTheUsers) {
  char buffer[512];
  const std::string expected = Path("Temp");
  ASSERT_EQ(win32::GetPrivateFolderPathA(dir_.c_str(), "Temp", sizeof buffer, buffer), expected.size() + 1);
  EXPECT_EQ(std::string(buffer), expected + "/");
  struct stat st;
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(chmod(expected.c_str(), 0755), 0);
  ASSERT_GT(win32::GetPrivateFolderPathA(dir_.c_str(), "Temp", sizeof buffer, buffer), 0u);
  EXPECT_EQ(std::string(buffer), expected + "/");
  ASSERT_EQ(lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ASSERT_EQ(mkdir(Path("elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(symlink(Path("elsewhere").c_str(), Path("Linked").c_str()), 0);
  WriteDisk("File", "x");
  for (const char* held : {"Linked", "File"}) {
    ASSERT_GT(win32::GetPrivateFolderPathA(dir_.c_str(), held, sizeof buffer, buffer), 0u) << held;
    const std::string fresh(buffer);
    EXPECT_EQ(fresh.compare(0, Path(held).size() + 1, Path(held) + "-"), 0) << fresh;
    ASSERT_EQ(lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  EXPECT_EQ(ReadDisk("File"), "x");
  for (const char* bad : {"", ".", "..", "a/b", "a\\b"}) {
    EXPECT_EQ(win32::GetPrivateFolderPathA(dir_.c_str(), bad, sizeof buffer, buffer), 0u) << bad;
  }
  EXPECT_EQ(win32::GetPrivateFolderPathA(Path("nowhere").c_str(), "Temp", sizeof buffer, buffer), 0u);
}

TEST_F(FilesTest, ProfileKeepsIntegersPerSectionAndKey) {
  PlatformSetProfilePath(Path("config/numbrook/profile"));
  EXPECT_EQ(win32::GetProfileInt("Settings", "Top", 42), 42);
  ASSERT_TRUE(win32::WriteProfileInt("Settings", "Top", -17));
  ASSERT_TRUE(win32::WriteProfileInt("Settings", "Left", 5));
  ASSERT_TRUE(win32::WriteProfileInt("Other", "Top", 9));
  ASSERT_TRUE(win32::WriteProfileInt("settings", "TOP", 12));  // names ignore case
  EXPECT_EQ(win32::GetProfileInt("Settings", "Top", 0), 12);
  EXPECT_EQ(win32::GetProfileInt("Settings", "Left", 0), 5);
  EXPECT_EQ(win32::GetProfileInt("Other", "Top", 0), 9);
  EXPECT_EQ(win32::GetProfileInt("Other", "Left", 77), 77);
  ASSERT_TRUE(win32::WriteProfileInt("Fen\xEAtre", "Zoom\xE9", 1));  // Windows-1252 names
  EXPECT_EQ(win32::GetProfileInt("Fen\xEAtre", "Zoom\xE9", 0), 1);

  EXPECT_FALSE(win32::WriteProfileInt("Settings", "a=b", 1));
  EXPECT_FALSE(win32::WriteProfileInt("Set]tings", "a", 1));
  EXPECT_FALSE(win32::WriteProfileInt("Settings", "line\nbreak", 1));
  EXPECT_EQ(ReadDisk("config/numbrook/profile"),
            "[Settings]\nTOP=12\nLeft=5\n[Other]\nTop=9\n[Fen\xC3\xAAtre]\nZoom\xC3\xA9=1\n");
  struct stat st;
  ASSERT_EQ(stat(Path("config/numbrook").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  WriteDisk("config/numbrook/profile", "[Settings]\nTop=junk\nBig=99999999999\n");
  EXPECT_EQ(win32::GetProfileInt("Settings", "Top", 3), 3);
  EXPECT_EQ(win32::GetProfileInt("Settings", "Big", 4), 4);
  PlatformSetProfilePath("");
}

}  // namespace
