// The resource compiler: each form's stored bytes, bad sources, and the built resource files.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/pascal_text.h"
#include "platform/resources/resource_manager.h"
#include "platform/resources/resource_map.h"
#include "support/test_paths.h"

namespace {

namespace fs = std::filesystem;

using nbtest::Text;

class ResourceCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = folder_.path();
    ASSERT_FALSE(dir_.empty());
  }

  /* Compiles one source; answers the tool's exit status. */
  int Compile(const std::string& source, const std::string& output) {
    const std::string src = dir_ + "/in.nbres";
    std::ofstream(src, std::ios::binary) << source;
    const std::string tool = nbtest::BinDir() + "/../tools/nb_rescomp";
    const std::string command = "'" + tool + "' -o '" + output + "' '" + src + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  nbres::ResourceFileImage ReadImage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    nbres::ResourceFileImage image;
    EXPECT_EQ(nbres::ReadResourceFile(bytes, &image), noErr);
    return image;
  }

  nbtest::TempFolder folder_{"nbrc"};
  std::string dir_;
};

TEST_F(ResourceCompilerTest, CompilesEachFormToItsStoredBytes) {
  const std::string out = dir_ + "/out.rsr";
  ASSERT_EQ(Compile("# comment\n"
                    "resource 'STR ' 600, name \"Folder\", purgeable, preload {\n"
                    "  \"caf\xC3\xA9 \" \"\xE2\x80\x93 \xE2\x89\xA0\"  # joined\n"
                    "}\n"
                    "resource 'STR#' -2 { \"a\" \"\" }\n"
                    "resource 'STR#' 3 { \"x\\ry\\x7F\" }\n"
                    "resource '\\xB7ctb' 1, hex { 0001 ab # note\n CD }\n"
                    "resource 'Wst#' 7 { \"ab\" \"c\", \"\", \"d\" }\n"
                    "resource 'MENU' 128 { \"File\" item \"Open\" key \"O\" separator\n"
                    "  item \"Recent\" submenu 5 item \"Quit\" disabled }\n"
                    "stringtable { 61208 \"high\" 5 \"low\" }\n",
                    out),
            0);
  nbres::ResourceFileImage image = ReadImage(out);
  ASSERT_EQ(image.entries.size(), 8u);
  const auto& str = image.entries[0];
  EXPECT_EQ(str.name, "Folder");
  EXPECT_EQ(str.attributes, nbres::kResPurgeable | nbres::kResPreload);
  /* Mac Roman: e acute 0x8E, en dash 0xD0, not-equal 0xAD. */
  EXPECT_EQ(str.data, (std::vector<uint8_t>{8, 'c', 'a', 'f', 0x8E, ' ', 0xD0, ' ', 0xAD}));
  /* In a list every text is an item, the empty one too. */
  EXPECT_EQ(image.entries[1].id, -2);
  EXPECT_EQ(image.entries[1].data, (std::vector<uint8_t>{0, 2, 1, 'a', 0}));
  EXPECT_EQ(image.entries[2].id, 3);
  EXPECT_EQ(image.entries[2].data, (std::vector<uint8_t>{0, 1, 4, 'x', '\r', 'y', 0x7F}));
  EXPECT_EQ(image.entries[3].type, 0xB7637462u);
  EXPECT_EQ(image.entries[3].data, (std::vector<uint8_t>{0x00, 0x01, 0xAB, 0xCD}));
  /* Long texts join across lines; a comma ends an entry, each padded to even. */
  EXPECT_EQ(image.entries[4].data,
            (std::vector<uint8_t>{0, 3, 0, 3, 'a', 'b', 'c', 0, 0, 0, 0, 1, 'd', 0}));
  /* A menu: id, two zero words, definition 0, a zero word, the enable
     flags (the menu and items 1 and 3: a separator and a disabled item
     are off), the title, then text, icon, key, mark and style of each item
     (a submenu's key is 0x1B and its mark the submenu id), and a 0 byte. */
  const auto menu = std::find_if(image.entries.begin(), image.entries.end(),
                                 [](const auto& e) { return e.type == 0x4D454E55u; });
  ASSERT_NE(menu, image.entries.end());
  EXPECT_EQ(menu->id, 128);
  EXPECT_EQ(menu->data, (std::vector<uint8_t>{0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 4, 'F', 'i', 'l', 'e',
                                              4, 'O', 'p', 'e', 'n', 0, 'O', 0, 0, 1, '-', 0, 0, 0, 0,
                                              6, 'R', 'e', 'c', 'e', 'n', 't', 0, 0x1B, 5, 0,
                                              4, 'Q', 'u', 'i', 't', 0, 0, 0, 0, 0}));
}

TEST_F(ResourceCompilerTest, WindowsStringIdsAboveTheResourceIdRangeAreReachable) {
  const std::string out = dir_ + "/w.rsr";
  ASSERT_EQ(Compile("stringtable { 61208 \"high\" 65535 \"top\" 0 \"zero\" }\n", out), 0);
  SInt16 ref = PlatformOpenResFilePath(out.c_str(), 0);
  ASSERT_GT(ref, 0);
  Str255 text;
  const struct {
    UInt16 id;
    const char* text;
  } cases[] = {{61208, "high"}, {65535, "top"}, {0, "zero"}, {61209, ""}};
  for (const auto& c : cases) {
    LoadWindowsString(ref, c.id, text);
    EXPECT_EQ(Text(text), c.text) << c.id;
  }
  CloseResFile(ref);
}

/* Small icons are drawn in the source: a row per text, '#' for a set pixel,
   stored as big-endian rows with the leftmost pixel in the high bit. */
TEST_F(ResourceCompilerTest, SmallIconsAreDrawnAsRowsOfPixels) {
  const std::string out = dir_ + "/icons.rsr";
  std::string source = "resource 'SICN' 7 {\n  \"#..............#\"\n  \".#######........\"\n";
  for (int row = 2; row < 32; ++row) source += "  \"................\"\n";
  ASSERT_EQ(Compile(source + "}\n", out), 0);
  const nbres::ResourceFileImage image = ReadImage(out);
  ASSERT_EQ(image.entries.size(), 1u);
  const std::vector<uint8_t>& data = image.entries[0].data;
  ASSERT_EQ(data.size(), 64u) << "two icons of 16 rows";
  EXPECT_EQ(data[0], 0x80);
  EXPECT_EQ(data[1], 0x01);
  EXPECT_EQ(data[2], 0x7F);
  EXPECT_EQ(data[3], 0x00);
  EXPECT_EQ(std::count(data.begin() + 4, data.end(), 0), 60);
}

TEST_F(ResourceCompilerTest, BadSourcesFailWithoutWritingOutput) {
  const struct {
    const char* what;
    const char* source;
  } cases[] = {
      {"no Mac Roman form", "resource 'STR ' 1 { \"\xC5\x81\" }"},
      {"duplicate resource", "resource 'STR ' 1 { \"a\" } resource 'STR ' 1 { \"b\" }"},
      {"type without a form", "resource 'DITL' 1 { \"a\" }"},
      {"odd hex digits", "resource 'DATA' 1, hex { 123 }"},
      {"not hex", "resource 'DATA' 1, hex { 12zz }"},
      {"id out of range", "resource 'STR ' 32768 { \"a\" }"},
      {"string over 255", nullptr},
      {"string id out of range", "stringtable { 65536 \"a\" }"},
      {"duplicate string id", "stringtable { 5 \"a\" 5 \"b\" }"},
      {"unterminated text", "resource 'STR ' 1 { \"a }"},
      {"type of three characters", "resource 'STR' 1 { \"a\" }"},
      {"unknown option", "resource 'STR ' 1, shiny { \"a\" }"},
      {"icon row of 15 pixels", "resource 'SICN' 1 { \"...............\" }"},
      {"icon pixel neither # nor .", "resource 'SICN' 1 { \"x...............\" }"},
      {"icon of 8 rows", nullptr},
  };
  for (const auto& c : cases) {
    const std::string out = dir_ + "/bad.rsr";
    std::string source = c.source != nullptr ? c.source : "resource 'STR ' 1 { \"" + std::string(256, 'x') + "\" }";
    if (std::string(c.what) == "icon of 8 rows") {
      source = "resource 'SICN' 1 {";
      for (int row = 0; row < 8; ++row) source += " \"################\"";
      source += " }";
    }
    EXPECT_EQ(Compile(source, out), 1) << c.what;
    EXPECT_FALSE(fs::exists(out)) << c.what;
  }
}

TEST_F(ResourceCompilerTest, BuiltResourceFilesHoldTheProgramsTexts) {
  SInt16 app = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(app, 0);
  StringHandle folder = GetString(600);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(Text(*folder), "Plug-ins");
  Str255 notice;
  GetIndString(notice, 790, 1);
  EXPECT_GT(notice[0], 0);
  CloseResFile(app);

  SInt16 win = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
  ASSERT_GT(win, 0);
  Str255 caption;
  EXPECT_EQ(LoadWindowsString(win, 7200, caption), noErr);
  EXPECT_EQ(Text(caption), "Numbrook");
  for (UInt16 id = 7201; id <= 7207; ++id) EXPECT_EQ(LoadWindowsString(win, id, caption), noErr) << id;
  CloseResFile(win);

  for (const char* name : {"UserFunc", "BasicStat", "Graph", "Anova", "Regress", "LogRegress", "Factor", "Distfree",
                           "CorrCov", "CrossTab", "Survival", "QC", "Excel"}) {
    SInt16 ref = PlatformOpenResFilePath((nbtest::BinDir() + "/Plug-ins/" + name + ".rsr").c_str(), 1);
    EXPECT_GT(ref, 0) << name;
    if (ref > 0) CloseResFile(ref);
  }
}

}  // namespace

// Record forms: every field once, each held to its width. Each case breaks
// one line of an otherwise valid record, so the failure is that line's.
TEST_F(ResourceCompilerTest, RecordFormsHoldEachFieldToItsWidth) {
  const std::vector<std::string> valid = {
      "decimal \".\"", "thousands \",\"", "listSeparator \",\"", "currency \"$\"",
      "currencyFormat 0xD0", "dateOrder 0", "shortDateFormat 0", "dateSeparator \"/\"",
      "timeCycle 255", "timeFormat 0x60", "morning \"AM\"", "evening \"PM\"",
      "timeSeparator \":\"", "suffixes \"\" \"\"", "metric 0", "region 0", "version 1"};
  auto source = [&](size_t line, const std::string& replacement) {
    std::string s = "resource 'itl0' 0 {\n";
    for (size_t i = 0; i < valid.size(); ++i) s += (i == line ? replacement : valid[i]) + "\n";
    return s + "}\n";
  };
  const std::string out = dir_ + "/r.rsr";
  ASSERT_EQ(Compile(source(0, valid[0]), out), 0);
  nbres::ResourceFileImage image = ReadImage(out);
  ASSERT_EQ(image.entries.size(), 1u);
  ASSERT_EQ(image.entries[0].data.size(), 32u);
  EXPECT_EQ(image.entries[0].data[6], 0xD0);
  EXPECT_EQ(image.entries[0].data[31], 1);
  fs::remove(out);

  const struct {
    size_t line;
    const char* replacement;
  } cases[] = {
      {0, ""},                              // a field missing
      {0, "decimal \",\" decimal \".\""},  // given twice
      {0, "decimal \".,\""},                // a character field of two
      {0, "colour 3 decimal \".\""},        // unknown field
      {3, "currency \"EUR!\""},             // wider than its 3 bytes
      {4, "currencyFormat 256"},            // over a byte
      {4, "currencyFormat -1"},
      {10, "morning \"AM\" \"PM\""},        // one text too many
      {13, "suffixes \"a\""},               // one too few
      {13, "suffixes \"\xC5\x81\" \"\""},   // no Mac Roman form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compile(source(c.line, c.replacement), out), 1) << c.replacement;
    EXPECT_FALSE(fs::exists(out)) << c.replacement;
  }
  // A name slot holds 15 characters after its length byte.
  std::string days = "resource 'itl1' 0 { days \"Sundayyyyyyyyyyy\" ";
  EXPECT_EQ(Compile(days + "}", out), 1);
}

// Currency formats: a big-endian count, then each record at an even offset
// from the first (odd-length records are padded), flags from words.
TEST_F(ResourceCompilerTest, CurrencyFormatsAreCountedRecordsAtEvenOffsets) {
  const std::string out = dir_ + "/c.rsr";
  ASSERT_EQ(Compile("resource '$fmt' 1000 {\n"
                    "  format { name \" US\" decimal \".\" thousands \",\" symbol \"$\" region 0\n"
                    "           symbolBefore trailingZeros leadingZero }\n"
                    "  format { region -3 minusSign symbol \" \xE2\x82\xAC\" thousands \" \" decimal \",\"\n"
                    "           name \"E\" }\n"
                    "}\n",
                    out),
            0);
  nbres::ResourceFileImage image = ReadImage(out);
  ASSERT_EQ(image.entries.size(), 1u);
  const std::vector<uint8_t> expected = {
      0, 2,                                                  // count
      '.', ',', '$', 0, 0, 0xD0, 0, ' ', 'U', 'S', 0, 0,   // 11 bytes, padded to 12
      ',', ' ', ' ', 0xDB, 0, 0x20, 0xFD, 'E', 0, 0};       // the euro is Mac Roman 0xDB
  EXPECT_EQ(image.entries[0].data, expected);
  fs::remove(out);

  const std::string valid = "name \"a\" decimal \".\" thousands \",\" symbol \"$\" region 0";
  const char* const bad[] = {
      "name \"a\" decimal \".\" thousands \",\" symbol \"$\"",          // region missing
      "name \"a\" decimal \".\" thousands \",\" symbol \"$$$$\" region 0",  // symbol over 3
      "name \"a\" decimal \".\" thousands \",\" symbol \"$\" region 128",
      "name \"a\\x00b\" decimal \".\" thousands \",\" symbol \"$\" region 0",  // NUL ends the name early
      "name \"a\" decimal \"..\" thousands \",\" symbol \"$\" region 0",
      "name \"a\" decimal \".\" thousands \",\" symbol \"$\" region 0 minusSign minusSign",
      "name \"a\" decimal \".\" thousands \",\" symbol \"$\" region 0 boldFace",
  };
  for (const char* body : bad) {
    EXPECT_EQ(Compile("resource '$fmt' 1 { format { " + std::string(body) + " } }", out), 1) << body;
    EXPECT_FALSE(fs::exists(out)) << body;
  }
  std::string tooMany = "resource '$fmt' 1 {";
  for (int i = 0; i < 128; ++i) tooMany += " format { " + valid + " }";
  EXPECT_EQ(Compile(tooMany + " }", out), 1);
}
