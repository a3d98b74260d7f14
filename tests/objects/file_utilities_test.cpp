/*
** File utilities: the file error sentences, the whole-file checksum and its
** damaged-file question, linked-file paths and LocateFile, and the lookup of
** an open stream by its file.
*/
#include <cstring>

#include "support/recorded_alerts.h"
#include "support/recorded_shell_services.h"
#include "platform/memory/memory.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

// Gives the tests streams that read from memory instead of the disk, and builds the alert
// sentences they expect from the same string list the program's text comes from.
class FileUtilities : public StreamsTest {
 protected:
  // Lets a std::string be passed where a Pascal string is wanted. The conversion returns a pointer
  // into the object itself, so a temporary serves only until the end of the call it is written in.
  struct PascalOf {
    Str255 bytes;
    explicit PascalOf(const std::string& text) { SetPascal(bytes, text.c_str()); }
    operator ConstStr255Param() const { return bytes; }
  };

  /* A stream on a memory file holding `bytes`. */
  ObjectID MemoryStream(const std::string& bytes) {
    ObjectID f = OMNewObject(kTMemoryFileClass, 0);
    Handle h = NewHandle(Size(bytes.size()));
    // An empty string leaves a handle of size zero, with nothing to copy into it. The handle is
    // not disposed of here, since the memory file adopts it next.
    if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    EXPECT_EQ(MemoryFileAdoptHandle(f, h), kOMDone);
    ObjectID s = OMNewObject(kTStreamClass, 0);
    EXPECT_EQ(Redirect(s, f), kOMDone);
    return s;
  }

  // The expected alert text: item `item` of string list 202, with ^0 replaced by the name and ^1
  // by the number. GetIndString gives an empty string for an item that is not there, so that is
  // reported as a failure rather than compared.
  static std::string Sentence(SInt16 item, const std::string& name, const std::string& number = "") {
    Str255 text;
    GetIndString(text, 202, item);
    std::string s = Text(text);
    EXPECT_FALSE(s.empty()) << item;
    for (auto [mark, by] : {std::pair{std::string("^0"), name}, std::pair{std::string("^1"), number}}) {
      // The search resumes after the inserted text, so a replacement that itself holds the mark
      // cannot loop forever. The 2 is the length of a mark.
      for (size_t at = s.find(mark); at != std::string::npos; at = s.find(mark, at + by.size())) s.replace(at, 2, by);
    }
    return s;
  }
};

TEST_F(FileUtilities, FileErrorAlertPicksTheSentenceForTheError) {
  struct Case {
    SInt16 error;
    bool reading;
    // The direction matters for some errors: fBsyErr gives item 15 when reading and 16 when
    // writing.
    SInt16 item;  // 0: nothing is shown
  } cases[] = {{eofErr, true, 1}, {noErr, false, 1}, {dskFulErr, false, 3}, {fnfErr, true, 11},
               {fBsyErr, true, 15}, {fBsyErr, false, 16}, {mFulErr, true, 9},   {memFullErr, false, 21},
               {wrPermErr, false, 20}, {kOMNotHandled, true, 22}, {816, true, 0}, {5, false, 0}, {8, true, 0}};
  Str255 name;
  SetPascal(name, "Data.nkd");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "error " << c.error << " reading " << c.reading);
    // A recorder for each case, so the count of hints starts from zero every time.
    nbtest::RecordedShellServices shell;
    FileErrorAlert(name, c.error, c.reading);
    if (c.item == 0) {
      EXPECT_EQ(shell.alertHints, 0);
      continue;
    }
    ASSERT_EQ(shell.alertHints, 1);
    EXPECT_EQ(shell.lastAlertHint, Sentence(c.item, "Data.nkd", std::to_string(c.error)));
  }
}

/* The sum covers whole 1024-byte blocks only and passes over the four bytes
   at the skip offset. */
TEST_F(FileUtilities, StreamChecksumCoversWholeBlocksAndSkipsFourBytes) {
  std::string bytes(2100, '\0');
  // The pattern reaches bytes above 127, which tell a signed sum from an unsigned one: at i = 4 it
  // gives 159, which counts as -97.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 37 + 11);
  struct Case {
    size_t length;
    SInt32 skip;
  } cases[] = {{2048, 26}, {2100, 26}, {1000, 26}, {1024, 1020}, {2048, -1}};
  // In turn: two full blocks; 52 trailing bytes left out; no full block, so a sum of 0; a skip
  // over the last four bytes of the block; and a negative offset, which skips nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, skip " << c.skip);
    std::string data = bytes.substr(0, c.length);
    UInt32 expected = 0;
    for (size_t i = 0; i < c.length / 1024 * 1024; ++i) {
      if (c.skip >= 0 && i >= size_t(c.skip) && i < size_t(c.skip) + 4) continue;
      expected += UInt32(SInt32(SInt8(data[i])));
    }
    ObjectID s = MemoryStream(data);
    // A position other than the start shows that the checksum reads from the beginning regardless
    // and puts the position back afterwards.
    ASSERT_EQ(SetLong(s, kFileSetPosition, 7), kOMDone);
    EXPECT_EQ(ComputeStreamChecksum(s, c.skip), expected);
    EXPECT_EQ(GetLong(s, kFileGetPosition), 7);
  }
  EXPECT_EQ(ComputeStreamChecksum(0, 26), 0u);
}

TEST_F(FileUtilities, VerifyAsksAboutADamagedFileOnlyWhenTheSumsDiffer) {
  std::string data(2048, 'd');
  ObjectID s = MemoryStream(data);
  UInt32 good = ComputeStreamChecksum(s, 26);
  nbtest::RecordAlerts(2);
  // A stored sum of 0 passes without a question, although the real sum here is 2044 * 100 =
  // 204400.
  EXPECT_EQ(VerifyStreamChecksum(s, 0, 26), kChecksumGood);
  EXPECT_EQ(VerifyStreamChecksum(s, good, 26), kChecksumGood);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  EXPECT_EQ(VerifyStreamChecksum(s, good + 1, 26), kChecksumDamagedGoOn);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().id, 604);
  // The recorded answer decides the result: 2 above meant going on, 1 means stopping.
  nbtest::RecordAlerts(1);
  EXPECT_EQ(VerifyStreamChecksum(s, good + 1, 26), kChecksumDamagedStop);
}

TEST_F(FileUtilities, LinkedFilePathsAreFullAndRelativeToTheOriginsFolder) {
  nbtest::RecordedShellServices shell;
  std::filesystem::create_directories(Path("docs/sub"));
  std::filesystem::create_directories(Path("data"));
  WriteDisk("data/cases.nkd", "x");
  FSSpec origin{}, target{};
  // The view file is never created. FSMakeFSSpec still fills in the spec when it returns fnfErr,
  // provided the folder exists, which is why the folders are made first.
  ASSERT_EQ(FSMakeFSSpec(0, 0, PascalOf(Path("docs/sub/view.nkv")), &origin), fnfErr);
  ASSERT_EQ(FSMakeFSSpec(0, 0, PascalOf(Path("data/cases.nkd")), &target), noErr);
  Str255 relative, full;
  GetFullAndRelativePaths(&origin, &target, relative, full);
  EXPECT_EQ(Text(full), Path("data/cases.nkd"));
  EXPECT_EQ(Text(relative), "..\\..\\data\\cases.nkd");

  /* LocateFile finds the moved file through the relative path first. */
  FSSpec stored{};
  stored.vRefNum = vol_;
  stored.parID = 999999;  // a folder that is gone
  SetPascal(stored.name, "cases.nkd");
  LocateFile(&stored, &origin, relative, full, 0, kTDataSetClass);
  EXPECT_EQ(Text(stored.name), "cases.nkd");
  EXPECT_TRUE(FileSpecExists(&stored));
  EXPECT_EQ(shell.openDialogs, 0);

  /* The full path alone also serves. */
  FSSpec byFull{};
  byFull.vRefNum = vol_;
  byFull.parID = 999999;
  SetPascal(byFull.name, "cases.nkd");
  // With an empty relative path, only the full path can lead to the file.
  Str255 none = {0};
  LocateFile(&byFull, &origin, none, full, 0, kTDataSetClass);
  EXPECT_TRUE(FileSpecExists(&byFull));
}

TEST_F(FileUtilities, LocateFileAsksAtOnceForAnUnstoredPlaceAndClearsOnCancel) {
  FSSpec spec{};
  spec.vRefNum = 1;
  spec.parID = 1;
  SetPascal(spec.name, "Lost.nkd");
  FSSpec folder = Spec("anything");
  Str255 path;
  SetPascal(path, Path("Lost.nkd").c_str());
  WriteDisk("Lost.nkd", "x");  // would be found, but no place is stored
  nbtest::RecordedShellServices shell;
  // No file has been chosen in the recorder, so the dialog counts as cancelled and the whole spec
  // is cleared.
  LocateFile(&spec, &folder, path, path, 0, kTDataSetClass);
  EXPECT_EQ(shell.openDialogs, 1);
  EXPECT_NE(shell.lastPrompt.find("Lost.nkd"), std::string::npos);
  EXPECT_EQ(spec.vRefNum, 0);
  EXPECT_EQ(spec.parID, 0);
  EXPECT_EQ(spec.name[0], 0);

  FSSpec chosen = Spec("Lost.nkd");
  shell.chosen = chosen;
  // The cancelled call zeroed both fields, so they are set to 1 again to bring up the dialog once
  // more.
  spec.vRefNum = spec.parID = 1;
  LocateFile(&spec, &folder, path, path, 0, kTDataSetClass);
  EXPECT_EQ(Text(spec.name), "Lost.nkd");
  EXPECT_EQ(spec.parID, dirID_);
}

TEST_F(FileUtilities, FindOpenStreamMatchesNamesWithoutRegardToCase) {
  WriteDisk("Report.txt", "x");
  ObjectID unrelated = OMNewObject(kTStreamClass, 0);
  ObjectID s = NewFile("Report.txt", kTStreamClass);
  FSSpec asked = Spec("REPORT.TXT");
  EXPECT_EQ(FindOpenStreamForFile(&asked, kTStreamClass), s);
  EXPECT_EQ(FileOf(unrelated), 0u);  // asking made no temporary file
  FSSpec other = Spec("Other.txt");
  EXPECT_EQ(FindOpenStreamForFile(&other, kTStreamClass), 0u);
  // The class asked for selects the object returned: the stream before, its file object here.
  EXPECT_EQ(FindOpenStreamForFile(&asked, kTFileClass), FileOf(s));
}

TEST_F(FileUtilities, SpecHelpersAnswerForMissingFiles) {
  FSSpec spec = Spec("absent");
  EXPECT_FALSE(FileSpecExists(&spec));
  EXPECT_EQ(GetFileModDate(&spec), 0u);
  FSSpec empty{};
  EXPECT_FALSE(FileSpecExists(&empty));
  FSSpec fromRef{};
  // Starts nonzero so that the clearing for an unknown reference number can be seen.
  fromRef.vRefNum = 5;
  GetSpecOfRefNum(999, &fromRef);
  EXPECT_EQ(fromRef.vRefNum, 0);
  EXPECT_EQ(fromRef.name[0], 0);
  EXPECT_EQ(OpenResourceFileOfSpec(&spec), -1);
  Str255 volume;
  GetVolumeName(kPlatformVolumeRefNum, volume);
  EXPECT_GT(volume[0], 0);
  EXPECT_EQ(GetVolumeRefNumByName(volume), kPlatformVolumeRefNum);
}

}  // namespace
}  // namespace omtest
