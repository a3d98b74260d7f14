/*
** The flat ('FSTA'/'STAF') and older data set files: what goes out comes
** back (names, types, values, missing values, widths), the bytes of small
** files match the layouts field by field, what a layout cannot keep is
** refused before anything is written, and damaged files are refused with
** their status while the data set stays as it was. Also the code page
** tables the transfer file converts with.
*/
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_set_files_internal.h"
#include "data_set_files.h"
#include "expressions.h"
#include "om_streams.h"
#include "stored_finger.h"
#include "tests/dataset/data_set_files_fixture.h"
#include "tests/formula/expression_test_text.h"

namespace {

using dstest::DataSetFilesTest;
using dstest::kMissing;
using nbtest::PStr;

/* ---- Code pages ---- */

TEST(CodePages, ChoosesOnlyBetweenWindowsLatinAndMacRoman) {
  // The first argument is the page the text is in and the second the page it should end up in, so
  // swapping the two swaps the direction of the result. A pair with a Japanese page on either side
  // gives kNoConversion, even when the other side is one of the two pages the tables cover.
  EXPECT_EQ(ChooseCodePageConversion(kCodePageMacRoman, kCodePageWindowsLatin), kMacToWindows);
  EXPECT_EQ(ChooseCodePageConversion(kCodePageWindowsLatin, kCodePageMacRoman), kWindowsToMac);
  EXPECT_EQ(ChooseCodePageConversion(kCodePageMacRoman, kCodePageMacRoman), kNoConversion);
  EXPECT_EQ(ChooseCodePageConversion(kCodePageJapanese, kCodePageMacRoman), kNoConversion);
  EXPECT_EQ(ChooseCodePageConversion(kCodePageWindowsLatin, kCodePageMacJapanese), kNoConversion);
}

TEST(CodePages, MapsStandardCharactersAndThePairedLeftovers) {
  /* Standard pairs from the published character set tables, and some of
     the 26 leftover codes paired one to one. */
  struct Case {
    UInt8 mac, windows;
  } const cases[] = {{0x8E, 0xE9}, {0x80, 0xC4}, {0xA5, 0x95}, {0xD2, 0x93}, {0xCA, 0xA0}, {0xE4, 0x89},
                     {0xAD, 0x80}, {0xDB, 0xA4}, {0xF0, 0xAD}, {0xFF, 0xB9}, {0xB0, 0x81}, {0xC6, 0xFD}};
  // One byte is converted in place and then back, so the second step starts from the first step's
  // result: 0x8E becomes 0xE9, and that 0xE9 must become 0x8E again. This pins both tables to the
  // same pairs.
  for (const Case& c : cases) {
    UInt8 b = c.mac;
    ConvertCodePageText(kMacToWindows, &b, 1);
    EXPECT_EQ(b, c.windows) << std::hex << int(c.mac);
    ConvertCodePageText(kWindowsToMac, &b, 1);
    EXPECT_EQ(b, c.mac) << std::hex << int(c.windows);
  }
}

// Zero is left out of the 255 bytes because the conversion stops at it; a zero at the front would
// leave the rest of the text unconverted and the counts below would prove nothing.
TEST(CodePages, EveryByteComesBackAndTheTextEndsAtAZero) {
  std::vector<UInt8> all;
  for (int b = 1; b < 256; ++b) all.push_back(UInt8(b));
  std::vector<UInt8> text = all;
  ConvertCodePageText(kMacToWindows, text.data(), SInt32(text.size()));
  // Counting the results shows that the table is a permutation. If two Mac codes led to one
  // Windows code, that code would be counted twice and another not at all, and text could not come
  // back unchanged.
  std::vector<UInt8> seen(256, 0);
  for (UInt8 b : text) seen[b]++;
  for (int b = 1; b < 256; ++b) EXPECT_EQ(seen[size_t(b)], 1) << b;  // a one-to-one table
  ConvertCodePageText(kWindowsToMac, text.data(), SInt32(text.size()));
  EXPECT_EQ(text, all);
  // The length passed is 3, yet the zero at index 1 ends the text: the first 0x8E turns into 0xE9
  // while the identical byte behind the zero keeps its value.
  UInt8 cut[] = {0x8E, 0, 0x8E};
  ConvertCodePageText(kMacToWindows, cut, 3);
  EXPECT_EQ(cut[0], 0xE9);
  EXPECT_EQ(cut[2], 0x8E);
}

/* ---- Flat layout ---- */

class NativeFiles : public DataSetFilesTest {};

// Writes five columns to the stream, loads those bytes into the stream of a new document and reads
// a second data set from it. The columns mix extreme values, a missing value in a different row
// from column to column, an empty text and a byte above 0x7F, so that a row shift or a lost marker
// shows.
TEST_F(NativeFiles, ColumnsComeBackWithNamesTypesValuesAndMissing) {
  ObjectID s = Named(Column(kShortType, {1, -32767, kMissing}), "Small");
  ObjectID l = Named(Column(kLongType, {2147483647.0, kMissing, -5}), "Count");
  ObjectID x = Named(Column(kExtendedType, {0.1, kMissing, -1e300}), "Weight");
  ObjectID d = Named(Column(kDoubleType, {2.5, 1e-310, kMissing}), "Ratio");
  ObjectID t = Named(TextColumn({"Oslo", "", "S\x8Ao"}), "City");
  // 12 lies below the narrowest width the reader gives a column and 90 above it, so the two
  // columns show both outcomes: 12 comes back as 30, while 90 comes back as it was.
  SetVariableWidth(s, 12);
  SetVariableWidth(l, 90);
  ObjectID ds = DataSet({s, l, x, d, t});
  ASSERT_EQ(WriteNativeDataSet(ds, stream_), kOMDone);
  ObjectID back = Target(StreamBytes());
  ASSERT_EQ(ReadNativeDataSet(back), kOMDone);
  std::vector<ObjectID> cols = Columns(back);
  ASSERT_EQ(cols.size(), 5u);
  const char* names[] = {"Small", "Count", "Weight", "Ratio", "City"};
  // The fourth entry differs from what was written: the flat layout brings a kDoubleType column
  // back as kExtendedType. Its values must still be equal, including 1e-310, which is below the
  // normal range of a double.
  const UInt32 types[] = {kShortType, kLongType, kExtendedType, kExtendedType, kTextType};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(NameOf(cols[i]), names[i]);
    EXPECT_EQ(GetVariableDataType(cols[i]), types[i]) << i;
    EXPECT_EQ(GetVariableRowCount(cols[i]), 3);
  }
  EXPECT_EQ(GetVariableWidth(cols[0]), 30);  // raised to the narrowest column
  EXPECT_EQ(GetVariableWidth(cols[1]), 90);
  // Missing values are NaN, which is unequal to itself, so comparing the vectors with == would
  // fail on equal columns. This takes two NaNs in the same row as equal and otherwise asks for
  // exact equality, without a tolerance.
  auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
    }
    return true;
  };
  EXPECT_TRUE(same(Numbers(cols[0]), {1, -32767, kMissing}));
  EXPECT_TRUE(same(Numbers(cols[1]), {2147483647.0, kMissing, -5}));
  EXPECT_TRUE(same(Numbers(cols[2]), {0.1, kMissing, -1e300}));
  EXPECT_TRUE(same(Numbers(cols[3]), {2.5, 1e-310, kMissing}));
  EXPECT_EQ(Text(cols[4], 1), "Oslo");
  EXPECT_EQ(Text(cols[4], 2), "");
  EXPECT_EQ(Text(cols[4], 3), "S\x8Ao");
  EXPECT_EQ(GetDataSetRowCount(back), 3);
}

// Builds the expected file by hand: a 24-byte header, one 44-byte record per column (two single
// bytes, two 16-bit numbers and a 38-byte name field), then the values, column after column. The
// file comes to 24 + 2 * 44 + 4 + 4 = 120 bytes.
TEST_F(NativeFiles, SmallFileMatchesTheLayoutByteForByte) {
  ObjectID s = Named(Column(kShortType, {1, -2}), std::string(40, 'n').c_str());
  SetVariableWidth(s, 64);
  ObjectID t = Named(TextColumn({"ab", ""}), "T");
  ObjectID ds = DataSet({s, t});
  // The font and size are given distinct values because they land in the third and fourth header
  // words, where a swap of the two would otherwise go unnoticed.
  ASSERT_EQ(SetDataSetFontNSize(ds, 3, 9), kOMDone);
  ASSERT_EQ(WriteNativeDataSet(ds, stream_), kOMDone);
  std::string expected;
  auto u32 = [&](UInt32 v) { for (int i = 0; i < 4; ++i) expected += char(UInt8(v >> (8 * i))); };
  auto u16 = [&](UInt16 v) { expected += char(UInt8(v)); expected += char(UInt8(v >> 8)); };
  u32(2), u32(2), u32(3), u32(9), expected += std::string(8, '\0');
  // The digits are asked of the column instead of being written down here, because the helper that
  // makes the column chooses them and the record merely repeats them.
  UInt16 digits = 0;
  {
    UInt32 type, appearance;
    UInt8 flavor;
    ObjectID category;
    GetVariableAttributeFields(s, &type, &flavor, &appearance, &digits, &category);
  }
  expected += '\0', expected += '\1', u16(digits), u16(64);
  // The name field holds a length byte and 37 characters, so the 40-character name is cut to 37
  // and the length byte says 37, not 40. The shorter name "T" below is padded with 36 zeros to
  // fill the same 38 bytes.
  expected += char(37) + std::string(37, 'n');
  expected += '\0', expected += '\5', u16(0), u16(GetVariableWidth(t));
  expected += std::string("\1T") + std::string(36, '\0');
  // Values are little-endian, so -2 is the 16-bit pattern 0xFFFE, stored as FE FF.
  u16(1), u16(0xFFFE);                // the short column's rows
  // Each text takes its length byte plus its characters, with no padding: "ab" is 02 61 62 and the
  // empty text a single 00. The explicit count of 4 is needed because a string made from the
  // literal alone would end at that zero.
  expected += std::string("\2ab\0", 4);  // the texts
  EXPECT_EQ(StreamBytes(), expected);
}

// A date column has no place in the flat layout. It stands second, behind a short column that
// could be written, so the empty stream at the end shows that the columns are checked before the
// first byte goes out.
TEST_F(NativeFiles, RefusesWhatTheLayoutCannotKeep) {
  ObjectID date = Column(kDateType, {60});
  ObjectID ds = DataSet({Column(kShortType, {1}), date});
  EXPECT_EQ(WriteNativeDataSet(ds, stream_), kDataSetFileCancelled);
  EXPECT_EQ(nbtest::LastAlert().kind, 's');
  EXPECT_EQ(nbtest::LastAlert().id, 601);
  EXPECT_NE(nbtest::LastAlert().text.find("cannot hold"), std::string::npos);
  EXPECT_EQ(StreamBytes(), "");
}

TEST_F(NativeFiles, AsksBeforeLosingAFormulaAndStopsWhenTheUserDeclines) {
  ObjectID v = Column(kDoubleType, {1});
  SetVariablesCalcState(v, 1);
  ObjectID ds = DataSet({v});
  // The number is the alert item the recorded user picks. Item 2 declines and the write ends as
  // cancelled with the stream still empty; item 1 further down accepts losing the formula, and the
  // same call then writes the file.
  nbtest::RecordAlerts(2);
  EXPECT_EQ(WriteNativeDataSet(ds, stream_), kDataSetFileCancelled);
  EXPECT_EQ(nbtest::LastAlert().id, 614);
  EXPECT_EQ(StreamBytes(), "");
  nbtest::RecordAlerts(1);
  EXPECT_EQ(WriteNativeDataSet(ds, stream_), kOMDone);
  EXPECT_NE(StreamBytes(), "");
}

TEST_F(NativeFiles, DamagedFilesAreRefusedAndLeaveNothingBehind) {
  ObjectID ds = DataSet({Named(Column(kLongType, {1, 2, 3}), "A"), Named(TextColumn({"x", "y", "z"}), "B")});
  ASSERT_EQ(WriteNativeDataSet(ds, stream_), kOMDone);
  const std::string good = StreamBytes();
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The cuts fall in different parts of the file. 20 bytes end inside the 24-byte header, 60
  // inside the first column record (bytes 24 to 67), and dropping the last 2 bytes takes away the
  // final text "z" with its length byte.
  std::vector<Case> cases = {{"empty", ""}, {"header cut", good.substr(0, 20)}, {"records cut", good.substr(0, 60)},
                             {"values cut", good.substr(0, good.size() - 2)}};
  std::string manyColumns = good;
  // The word at offset 4 is the column count and the one at 0 the row count. Both are raised far
  // beyond what the file can hold; 0x40000000 rows of four bytes make 2^32, which a 32-bit size
  // would wrap to 0.
  PutLE32(&manyColumns, 4, 0x7FFFFFFF);
  cases.push_back({"column count", manyColumns});
  std::string manyRows = good;
  PutLE32(&manyRows, 0, 0x40000000);
  cases.push_back({"row count", manyRows});
  for (const Case& c : cases) {
    // Counted before Target builds the new data set, so equality afterwards means that the refused
    // read disposed whatever columns it had made, and not merely that it kept them out of the data
    // set.
    const UInt32 variables = CountOf(kTDataVariableClass);
    ObjectID back = Target(c.bytes);
    EXPECT_NE(ReadNativeDataSet(back), kOMDone) << c.what;
    EXPECT_TRUE(Columns(back).empty()) << c.what;
    EXPECT_EQ(CountOf(kTDataVariableClass), variables) << c.what;
  }
}

/* ---- Older layout ---- */

class OlderFiles : public DataSetFilesTest {
 protected:
  /* The stream checksum: the file's bytes as signed values, leaving out
     26-29, over whole 1024-byte blocks (a short last block is not summed). */
  static UInt32 Checksum(const std::string& b) {
    // The sum wraps modulo 2^32 and takes bytes as signed, so 0xFF counts as -1. Bytes 26 to 29
    // hold the sum itself; leaving them out lets it be stored without changing its own result. Of
    // a 1100-byte file 1024 bytes are summed, and of one under 1024 bytes none.
    UInt32 sum = 0;
    for (size_t i = 0; i < b.size() / 1024 * 1024; ++i) {
      if (i >= 26 && i < 30) continue;
      sum += UInt32(SInt32(SInt8(b[i])));
    }
    return sum;
  }
};

// With no columns the file is its fixed part alone: the header up to 512, the window state from
// 512 to 928, and the counts from 928 to 1028. The data set's own input column is not stored,
// which is why the column count is 0.
TEST_F(OlderFiles, AnEmptyDataSetIsHeaderWindowAndCountsWithAValidChecksum) {
  ObjectID ds = DataSet({});
  ASSERT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  const std::string b = StreamBytes();
  ASSERT_EQ(b.size(), 1028u);
  EXPECT_EQ(LE32(b, 0), 0u);
  EXPECT_EQ(LE32(b, 4), 0xB7446174u);
  EXPECT_EQ(LE16(b, 8), 1);
  // These are the file's length, then the offsets of the window state, the counts and the values.
  // With no column records in between, the values would start at 1028, which is also the file's
  // end, so two of the words agree here.
  EXPECT_EQ(LE32(b, 10), 1028u);
  EXPECT_EQ(LE32(b, 14), 512u);
  EXPECT_EQ(LE32(b, 18), 928u);
  EXPECT_EQ(LE32(b, 22), 1028u);
  EXPECT_EQ(LE32(b, 26), Checksum(b));
  EXPECT_EQ(b.substr(30, 482), std::string(482, '\0'));
  EXPECT_EQ(LE32(b, 928), 0u);       // criteria
  EXPECT_EQ(LE32(b, 932), 0u);       // columns
  EXPECT_EQ(LE32(b, 936), 0u);       // compact nodes
  // Node numbers continue after the column numbers, so the first one is the column count plus 1: 1
  // for no columns, and 3 in the test below with its two columns.
  EXPECT_EQ(LE32(b, 940), 1u);       // first node number
  EXPECT_EQ(LE32(b, 944), 0u);       // rows
}

TEST_F(OlderFiles, ColumnRecordsAndValuesFollowTheLayout) {
  ObjectID d = Named(Column(kDoubleType, {1.5, -2}), std::string(90, 'x').c_str());
  ObjectID s = Named(Column(kShortType, {7, 8}), "S");
  SetVariableWidth(s, 12);
  ObjectID ds = DataSet({d, s});
  ASSERT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  const std::string b = StreamBytes();
  // Column records are 186 bytes long and start at 1028, so the second is at 1214 and the values
  // begin at 1400. The extended column takes 2 * 10 bytes and the short one 2 * 2, which ends the
  // file at 1424.
  const size_t first = 1028, second = 1028 + 186, data = 1028 + 2 * 186;
  ASSERT_EQ(b.size(), data + 2 * 10 + 2 * 2);
  EXPECT_EQ(LE32(b, 932), 2u);
  EXPECT_EQ(LE32(b, 940), 3u);
  EXPECT_EQ(LE32(b, 944), 2u);
  EXPECT_EQ(UInt8(b[first]), 79);  // a 90-character name keeps 79
  EXPECT_EQ(b.substr(first + 1, 79), std::string(79, 'x'));
  EXPECT_EQ(LE32(b, first + 80), 3u);  // 'doub' is stored as extended
  EXPECT_EQ(LE32(b, first + 150), data);
  EXPECT_EQ(LE32(b, second + 80), 1u);
  // The width is stored as it was set, without being raised to a narrowest width on the way out.
  EXPECT_EQ(LE16(b, second + 94), 12);
  EXPECT_EQ(LE32(b, second + 150), data + 20);  // after 10 bytes per row
  EXPECT_EQ(LE32(b, 22), data);
  EXPECT_EQ(LE32(b, 10), b.size());
  EXPECT_EQ(LE32(b, 26), Checksum(b));
  /* 1.5 in the 10-byte extended form: the sign and exponent word 0x3FFF
     first, then the significand as the foundation lays it out. */
  UInt8 ten[10];
  // The significand bytes are taken from the library's own conversion instead of being spelled
  // out, while the leading word is checked literally: 1.5 is 1.1 in binary times 2^0, so its
  // biased exponent is 16383, or 0x3FFF, stored as FF 3F.
  const double x = 1.5;
  ConvertExtendedTypes(kExtFormatDouble, &x, kExtFormat80, ten);
  EXPECT_EQ(b.substr(data, 2), std::string("\xFF\x3F", 2));
  EXPECT_EQ(b.substr(data, 10), std::string(reinterpret_cast<const char*>(ten), 10));
  EXPECT_EQ(b.substr(data + 20, 4), std::string("\7\0\x8\0", 4));
}

// Currency survives as a type of its own here, and the text bytes above 0x7F come back
// unconverted. Appearance is set to something other than the column's usual one so that a reader
// that fell back on a default would be noticed.
TEST_F(OlderFiles, ColumnsComeBackWithTheirAttributesAndTheDataSetIsUnchanged) {
  ObjectID x = Named(Column(kExtendedType, {0.25, kMissing, 3}), "X");
  ObjectID c = Named(Column(kCurrencyType, {12.5, 0, kMissing}), "Price");
  ObjectID t = Named(TextColumn({"a", "", "\x8E\x74\xE9"}), "Note");
  SetVariableAttributeFields(x, kExtendedType, 0, kAppearanceNotAnalysed, 5, 0);
  ObjectID ds = DataSet({x, c, t});
  ASSERT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  ObjectID back = Target(StreamBytes());
  ASSERT_EQ(ReadOlderDataSet(back), kOMDone);
  std::vector<ObjectID> cols = Columns(back);
  ASSERT_EQ(cols.size(), 3u);
  EXPECT_EQ(NameOf(cols[1]), "Price");
  EXPECT_EQ(GetVariableDataType(cols[0]), kExtendedType);
  EXPECT_EQ(GetVariableDataType(cols[1]), kCurrencyType);
  EXPECT_EQ(GetVariableAppearance(cols[0]), UInt32(kAppearanceNotAnalysed));
  EXPECT_EQ(Number(cols[0], 1), 0.25);
  EXPECT_TRUE(std::isnan(Number(cols[0], 2)));
  EXPECT_EQ(Number(cols[1], 1), 12.5);
  EXPECT_EQ(Text(cols[2], 3), "\x8E\x74\xE9");
  // Reading adds columns to the data set, which must still count as unchanged afterwards;
  // otherwise a file that was merely opened would look as if it had edits to save.
  EXPECT_EQ(ReturnDataSetPtr(back)->modified, 0);
}

TEST_F(OlderFiles, RefusesForeignNewerDamagedAndCutFiles) {
  ObjectID ds = DataSet({Named(Column(kLongType, {1, 2}), "A")});
  ASSERT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  const std::string good = StreamBytes();
  // Changes one 32-bit word of a good file. With fixSum the checksum is made to match again, so
  // that the reader gets past it to the check the case is about; without it the mismatch itself is
  // the case.
  auto with = [&](size_t at, UInt32 v, bool fixSum) {
    std::string b = good;
    PutLE32(&b, at, v);
    if (fixSum) PutLE32(&b, 26, OlderFiles::Checksum(b));
    return b;
  };
  // 1100 bytes end inside the first column record, which runs from 1028 to 1214. The zero checksum
  // keeps the reader from stopping at the sum, so the missing bytes have to be noticed by
  // themselves.
  std::string cut = good.substr(0, 1100);
  PutLE32(&cut, 26, 0);  // a stored checksum of 0 is never verified
  std::string newer = good;
  newer[8] = 2;
  PutLE32(&newer, 26, Checksum(newer));
  struct Case {
    const char* what;
    std::string bytes;
    OMStatus status;
  } const cases[] = {
      {"not this layout", with(0, 1, true), kDataSetFileNotOlder},
      {"newer version", newer, kDataSetFileTooNew},
      {"checksum differs, user declines", with(600, 99, false), kDataSetFileCancelled},
      {"window state outside", with(14, 0x7FFFFFF0, true), kDataSetFileDamaged},
      {"column count", with(932, 0x01000000, true), kDataSetFileDamaged},
      {"values offset outside", with(1028 + 150, 0x7FFFFFF0, true), kDataSetFileDamaged},
      {"cut, no checksum", cut, kDataSetFileDamaged},
  };
  nbtest::RecordAlerts(1);  // the damaged-file question: item 1 does not open it
  for (const Case& c : cases) {
    const UInt32 variables = CountOf(kTDataVariableClass);
    ObjectID back = Target(c.bytes);
    EXPECT_EQ(ReadOlderDataSet(back), c.status) << c.what;
    EXPECT_TRUE(Columns(back).empty()) << c.what;
    EXPECT_EQ(CountOf(kTDataVariableClass), variables) << c.what;
  }
}

TEST_F(OlderFiles, AFailedSaveLeavesTheDataSetChanged) {
  ObjectID ds = DataSet({Column(kLongType, {1, 2})});
  // A new data set does not count on being marked changed, so the mark is set by message first and
  // checked; without it the test could not tell a mark that was kept from one that was never
  // there.
  OMSendSimpleMsg(ds, kWinDocumentChanged);
  ASSERT_EQ(ReturnDataSetPtr(ds)->modified, 1);
  ASSERT_EQ(StreamSetPermission(stream_, kStreamReadOnly), kOMDone);  // every write fails
  // The save goes through the data set's message and not straight to WriteOlderDataSet, because
  // the mark belongs to the handling of a save. The same message is sent twice: it fails on the
  // read-only stream and leaves the mark at 1, then succeeds and clears it.
  DataSetWriteFileMessage m{};
  m.header.target = ds;
  m.header.code = kWinWriteByType;
  m.fileType = kOlderDataSetType;
  m.stream = stream_;
  EXPECT_NE(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(ReturnDataSetPtr(ds)->modified, 1);
  ASSERT_EQ(StreamSetPermission(stream_, kStreamReadWrite), kOMDone);
  // Each write begins at the start of the stream, since the layout's offsets count from the
  // beginning of the file.
  EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
  EXPECT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(ReturnDataSetPtr(ds)->modified, 0);
}

}  // namespace

namespace {

/* Nominal columns keep their levels in 'Sets' resources of the file's
   resource fork: one resource per category however many columns share it. */
TEST_F(OlderFiles, NominalColumnsShareOneLevelSetInTheResourceFork) {
  ObjectID category = 0;
  ASSERT_EQ(CreateCategoryVariable(0, PStr("Sex"), 2, &category), kOMDone);
  Keep(category);
  ASSERT_EQ(SetCategoryValueText(category, 1, PStr("female")), kOMDone);
  ASSERT_EQ(SetCategoryValueText(category, 2, PStr("male")), kOMDone);
  std::vector<ObjectID> columns;
  for (const char* name : {"Mother", "Father"}) {
    ObjectID v = Keep(OMNewObject(kTDataVariableClass, 0));
    SetVariableAttributeFields(v, kEnumType, 0, kAppearanceNominal, 0, category);
    ASSERT_EQ(SetVariableRowCount(v, 2), kOMDone);
    // The cells of these columns are level numbers, 1 and 2, and the words belong to the category.
    // Reading "male" from the second row later therefore needs both the number and the level set
    // to have come back.
    SetNumber(v, 1, 1);
    SetNumber(v, 2, 2);
    columns.push_back(Named(v, name));
  }
  ObjectID ds = DataSet(columns);
  for (bool older : {true, false}) {
    SCOPED_TRACE(older ? "older" : "flat");
    const std::string leaf = older ? "older.dat" : "flat.dat";
    ObjectID file = NewFile(leaf);
    ASSERT_EQ(Simple(file, kFileCreate), kOMDone);
    ObjectID stream = Keep(OMNewObject(kTStreamClass, 0));
    ASSERT_EQ(StreamRedirect(stream, file), kOMDone);
    ASSERT_EQ(OpenStream(stream), kOMDone);
    ASSERT_EQ(older ? WriteOlderDataSet(ds, stream) : WriteNativeDataSet(ds, stream), kOMDone);
    // The bytes are copied out through the open stream, which moves its position; that is why it
    // is set back to 0 before the reader gets the same stream.
    const std::string bytes = [&] {
      SInt32 length = 0;
      ReturnStreamLength(stream, &length);
      std::string b(size_t(length), '\0');
      PositionStream(stream, 0);
      DataStreamRead(stream, b.data(), UInt32(length));
      return b;
    }();
    // These are the places of the level set's number in the two column records: offset 96 of the
    // 186-byte older record, and offset 2 of the 44-byte flat record, where other columns keep
    // their digits. Both columns have 0 digits, so a number other than 0 in the flat file must be
    // the set's.
    const size_t first = older ? 1028 + 96 : 24 + 2, second = older ? 1028 + 186 + 96 : 24 + 44 + 2;
    EXPECT_NE(LE16(bytes, first), 0);
    EXPECT_EQ(LE16(bytes, first), LE16(bytes, second));
    ASSERT_EQ(PositionStream(stream, 0), kOMDone);
    document_ = Keep(OMNewObject(kTDocumentClass, 0));
    ASSERT_EQ(SetDocumentsDataStream(document_, stream), kOMDone);
    ObjectID back = 0;
    ASSERT_EQ(CreateNewDataSet(document_, kTDataSetClass, nullptr, &back), kOMDone);
    ASSERT_EQ(older ? ReadOlderDataSet(back) : ReadNativeDataSet(back), kOMDone);
    std::vector<ObjectID> cols = Columns(back);
    ASSERT_EQ(cols.size(), 2u);
    // Equal object numbers, not just equal level names, are asked for: the reader has to make one
    // category per stored set and give it to both columns.
    const ObjectID shared = GetVariableCategory(cols[0]);
    ASSERT_NE(shared, 0u);
    EXPECT_EQ(GetVariableCategory(cols[1]), shared);
    EXPECT_EQ(Text(cols[1], 2), "male");
    EXPECT_EQ(GetVariableDataType(cols[0]), kEnumType);
  }
}

/* Criteria and formula columns go into the older layout as expression
   records and into the transfer file as 'FffF' blocks, each holding the
   text the user typed and, for a formula, the column it is calculated
   from. Both read back as the same classes, names, texts, calc states and
   source columns, in the list's order; the criteria come back compiled
   and the formula column recalculated from its text (its stored values
   are stale on purpose). */
TEST_F(OlderFiles, CriteriaAndFormulaColumnsComeBackInEitherLayout) {
  ObjectID twice = Named(Column(kExtendedType, {0, 0}), "Twice");
  ObjectID a = Named(Column(kLongType, {3, 4}), "A");
  ObjectID ds = DataSet({a, twice});
  ObjectID formula = Keep(OMNewObject(kTGenericExpressionClass, 0));
  ASSERT_EQ(ExpressionSetText(formula, 5, "A * 2"), kOMDone);
  // The text alone names A, but the formula also holds a link to the column. The files store that
  // link as a name or a column number, and the reader must turn it into a link to its own column.
  ASSERT_EQ(ExpressionSetSourceVariable(formula, a), kOMDone);
  SetVariablesDataSource(twice, formula);
  SetVariablesCalcState(twice, kCalcOnChange);
  ObjectID small = Keep(OMNewObject(kTCriteriaClass, 0));
  OMSetNameString(small, nbtest::PStr("Small"));
  ASSERT_EQ(ExpressionSetText(small, 5, "A < 4"), kOMDone);
  ObjectID large = Keep(OMNewObject(kTComplexCriteriaClass, 0));
  OMSetNameString(large, nbtest::PStr("Large"));
  ASSERT_EQ(ExpressionSetText(large, 5, "A > 3"), kOMDone);
  ASSERT_EQ(AddCriteriaToDataSet(ds, small), kOMDone);
  ASSERT_EQ(AddCriteriaToDataSet(ds, large), kOMDone);

  ASSERT_EQ(WriteOlderDataSet(ds, stream_), kOMDone);
  const std::string older = StreamBytes();
  // Expression records follow the two column records. Each has 369 fixed bytes and then its text,
  // so with texts of 5 characters they start at 1400, 1774 and 2148: the two criteria in list
  // order, then the formula column's expression.
  const size_t record = 1028 + 2 * 186;
  EXPECT_EQ(LE32(older, 928), 2u);               // criteria count
  EXPECT_EQ(LE32(older, record + 262), 1u);      // kind: criteria
  EXPECT_EQ(LE32(older, record + 270), 5u);      // the text's length
  EXPECT_EQ(older.substr(record + 369, 5), "A < 4");
  EXPECT_EQ(older[record + 274], '\0') << "a criteria names no source column";
  const size_t second = record + 369 + 5;
  EXPECT_EQ(LE32(older, second + 262), 2u);      // complex criteria
  EXPECT_EQ(older.substr(second + 369, 5), "A > 3");
  const size_t column = second + 369 + 5;
  EXPECT_EQ(LE32(older, 1028 + 186 + 146), column) << "the formula column's record points at it";
  EXPECT_EQ(LE32(older, column + 262), 0u);      // a formula
  EXPECT_EQ(older.substr(column + 274, 2), "\x01" "A");
  EXPECT_EQ(older.substr(column + 369, 5), "A * 2");

  // The stream still holds the older file, so it is emptied first; bytes left over from it would
  // otherwise mix with the transfer file.
  ResetStream("");
  ASSERT_EQ(WriteTransferFile(ds, stream_), kOMDone);
  const std::string transfer = StreamBytes();
  // After 192 bytes come column blocks of 128, with the source column at offset 64. Columns count
  // from 0 here, so 0 means "A" and "no source" needs a value of its own, 0xFFFFFFFF.
  EXPECT_EQ(LE32(transfer, 192 + 128 + 64), 0u) << "the formula's source is column 0";
  EXPECT_EQ(LE32(transfer, 192 + 64), 0xFFFFFFFFu) << "a plain column has none";
  EXPECT_NE(transfer.find("A * 2"), std::string::npos);
  EXPECT_NE(transfer.find("A < 4"), std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
    OMStatus (*read)(ObjectID);
  };
  const Case cases[] = {{"older layout", older, ReadOlderDataSet}, {"transfer file", transfer, ReadTransferFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectID back = Target(c.bytes);
    ASSERT_EQ(c.read(back), kOMDone);
    std::vector<ObjectID> cols = Columns(back);
    ASSERT_EQ(cols.size(), 2u);
    const ObjectID source = GetVariablesDataSource(cols[1]);
    EXPECT_EQ(OMGetObjectClass(source), ClassID(kTGenericExpressionClass));
    EXPECT_EQ(extest::TextOf(source), "A * 2");
    // The source has to be the first column of the data set just read. The column the formula was
    // written from still exists, so a link to that one would also seem to work.
    EXPECT_EQ(ExpressionGetSourceVariable(source), cols[0]);
    EXPECT_EQ(GetVariablesCalcState(cols[1]), UInt32(kCalcOnChange));
    // The file holds 0 and 0 for this column, and 3 * 2 and 4 * 2 give 6 and 8, so these values
    // can come from a recalculation alone.
    EXPECT_EQ(Numbers(cols[1]), (std::vector<double>{6, 8})) << "recalculated from its text";
    SInt32 count = 0;
    Handle list = nullptr;
    ASSERT_EQ(GetDataSetCriteriaList(back, &count, &list), noErr);
    ASSERT_EQ(count, 2);
    std::vector<ObjectID> criteria(2);
    std::memcpy(criteria.data(), *list, 2 * sizeof(ObjectID));
    DisposeHandle(list);
    EXPECT_EQ(OMGetObjectClass(criteria[0]), ClassID(kTCriteriaClass));
    EXPECT_EQ(NameOf(criteria[0]), "Small");
    EXPECT_EQ(extest::TextOf(criteria[0]), "A < 4");
    EXPECT_TRUE(ExpressionHasCode(criteria[0])) << "compiled as it was read";
    EXPECT_EQ(OMGetObjectClass(criteria[1]), ClassID(kTComplexCriteriaClass));
    EXPECT_EQ(NameOf(criteria[1]), "Large");
    EXPECT_EQ(extest::TextOf(criteria[1]), "A > 3");
    EXPECT_EQ(GetDataSetActiveCriteria(back), 0u);
  }

  // A text that claims more bytes than the file holds refuses the file
  // and attaches nothing.
  std::string tooLong = older;
  PutLE32(&tooLong, record + 270, UInt32(older.size()));
  // The changed length at 1400 + 270 = 1670 lies in the second 1024-byte block, which is summed.
  // Without a new checksum the reader would stop at the mismatch and not reach the text length.
  PutLE32(&tooLong, 26, Checksum(tooLong));
  ObjectID back = Target(tooLong);
  EXPECT_EQ(ReadOlderDataSet(back), kDataSetFileDamaged);
  EXPECT_TRUE(Columns(back).empty());
  // Starts at -1 so that the 0 expected below must have been set by the call.
  SInt32 count = -1;
  Handle list = nullptr;
  ASSERT_EQ(GetDataSetCriteriaList(back, &count, &list), noErr);
  EXPECT_EQ(count, 0);
  if (list != nullptr) DisposeHandle(list);
}

/* Files this program wrote before expressions were kept as text hold the
   flattened expression object where the text now goes; both forms still
   make the expression. */
TEST_F(OlderFiles, AnExpressionComesFromItsTextOrItsEarlierFlattenedForm) {
  ObjectID written = Keep(OMNewObject(kTCriteriaClass, 0));
  ASSERT_EQ(ExpressionSetText(written, 5, "A < 4"), kOMDone);
  std::vector<UInt8> flattened;
  ASSERT_EQ(nbdsf::FlattenToBytes(written, &flattened), kOMDone);
  const std::string text = "A < 4";
  // The same criteria in both stored forms. Plain text carries no class, so the caller passes the
  // class to make, and both forms must end as a criteria with the text "A < 4".
  const std::vector<std::vector<UInt8>> stored = {flattened, std::vector<UInt8>(text.begin(), text.end())};
  for (const std::vector<UInt8>& bytes : stored) {
    ObjectID e = 0;
    ASSERT_EQ(nbdsf::ExpressionFromStored(kTCriteriaClass, bytes, kNoConversion, 0, &e), kOMDone);
    Keep(e);
    EXPECT_EQ(OMGetObjectClass(e), ClassID(kTCriteriaClass));
    EXPECT_EQ(extest::TextOf(e), "A < 4");
  }
}

/* ---- Compacts in the layouts that keep them ---- */

/* A sheet of a plain column and six columns grouped as a compact of two
   depths (Hand: Left, Right; Time: Early, Mid, Late), written to a file of
   the test's folder so that the older layout's level sets have the file's
   resource fork to go to. */
class CompactFiles : public OlderFiles {
 protected:
  void SetUp() override {
    OlderFiles::SetUp();
    const ObjectID hand = Category("Hand", {"Left", "Right"}), time = Category("Time", {"Early", "Mid", "Late"});
    columns_.push_back(Named(Column(kLongType, {7, 8}), "Subject"));
    for (int p = 1; p <= 6; ++p) {
      // The value tells where it came from: column p holds 10p + 1 and 10p + 2, so T3 has 31 and
      // 32. Stacked in the wrong order, the compact's values would differ in the description.
      columns_.push_back(Named(Column(kExtendedType, {10.0 * p + 1, 10.0 * p + 2}), ("T" + std::to_string(p)).c_str()));
    }
    ds_ = DataSet(columns_, "Trials");
    // "Subject" is skipped and stays a plain column. The six others are exactly the 2 * 3
    // combinations of Hand and Time, one member for each.
    Handle members = Ids(std::vector<ObjectID>(columns_.begin() + 1, columns_.end()));
    Handle categories = Ids({hand, time});
    ObjectID compact = 0;
    ASSERT_EQ(BuildCompact(0, 6, members, PStr("Grip"), 2, categories, &compact), noErr);
    DisposeHandle(members);
    DisposeHandle(categories);
    Keep(compact);
    for (SInt16 d = 1; d <= 2; ++d) Keep(GetClumpAtThisDepth(compact, d));
    ASSERT_EQ(AddCompactToDataSet(ds_, compact), noErr);
  }

  ObjectID Category(const char* name, const std::vector<const char*>& levels) {
    ObjectID c = 0;
    EXPECT_EQ(CreateCategoryVariable(0, PStr(name), SInt16(levels.size()), &c), kOMDone);
    for (size_t i = 0; i < levels.size(); ++i) EXPECT_EQ(SetCategoryValueText(c, SInt16(i + 1), PStr(levels[i])), kOMDone);
    return Keep(c);
  }

  // The handle belongs to the caller, who disposes it once the call that takes the list has
  // returned.
  static Handle Ids(const std::vector<ObjectID>& ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    return h;
  }

  /* The data set written by `write` to a new file; the stream is at the
     file's start. */
  ObjectID Written(OMStatus (*write)(ObjectID, ObjectID), const std::string& leaf) {
    // The checks in this helper are EXPECT and not ASSERT because it returns a value; a failing
    // ASSERT returns without one and is allowed only in void functions.
    ObjectID file = NewFile(leaf);
    EXPECT_EQ(Simple(file, kFileCreate), kOMDone);
    ObjectID stream = Keep(OMNewObject(kTStreamClass, 0));
    EXPECT_EQ(StreamRedirect(stream, file), kOMDone);
    EXPECT_EQ(OpenStream(stream), kOMDone);
    EXPECT_EQ(write(ds_, stream), kOMDone);
    EXPECT_EQ(PositionStream(stream, 0), kOMDone);
    return stream;
  }

  static std::string Bytes(ObjectID stream) {
    SInt32 length = 0;
    ReturnStreamLength(stream, &length);
    std::string b(size_t(length), '\0');
    PositionStream(stream, 0);
    DataStreamRead(stream, b.data(), UInt32(length));
    PositionStream(stream, 0);
    return b;
  }

  // Patches the file in place so that its resource fork, which holds the level sets, stays with
  // it; the bytes moved to the memory stream would lose them. Callers change words inside a copy
  // of the file, so the length stays the same.
  static void Overwrite(ObjectID stream, const std::string& bytes) {
    PositionStream(stream, 0);
    DataStreamWrite(stream, bytes.data(), UInt32(bytes.size()));
    PositionStream(stream, 0);
  }

  /* A fresh data set of a document reading from the stream. */
  ObjectID Reader(ObjectID stream) {
    document_ = Keep(OMNewObject(kTDocumentClass, 0));
    EXPECT_EQ(SetDocumentsDataStream(document_, stream), kOMDone);
    ObjectID back = 0;
    EXPECT_EQ(CreateNewDataSet(document_, kTDataSetClass, nullptr, &back), kOMDone);
    return back;
  }

  static std::vector<ObjectID> CompactsOf(ObjectID ds) {
    // The list may come back empty or null, so it is copied only for a positive count and disposed
    // only when there is one.
    SInt32 n = 0;
    Handle list = nullptr;
    EXPECT_EQ(GetDataSetCompactList(ds, &n, &list), noErr);
    std::vector<ObjectID> out(size_t(std::max(n, 0)));
    if (n > 0) std::memcpy(out.data(), *list, out.size() * sizeof(ObjectID));
    if (list != nullptr) DisposeHandle(list);
    return out;
  }

  /* Everything the sheet shows of its compacts: name, rows, each depth's
     level names, the members as column numbers, the stacked values and the
     level every clump gives each row. */
  static std::string Describe(ObjectID ds) {
    std::string out;
    for (ObjectID c : CompactsOf(ds)) {
      const SInt32 rows = GetVariableRowCount(c);
      out += NameOf(c) + " rows " + std::to_string(rows) + "\n";
      for (SInt16 d = 1; d <= GetVariablesDepth(c); ++d) {
        const ObjectID category = GetCategoryAtThisDepth(c, d);
        out += " depth " + std::to_string(d) + " of " + std::to_string(GetLevelCountAtThisDepth(c, d)) + ":";
        for (SInt32 row = 1; row <= GetVariableRowCount(category); ++row) out += " " + Text(category, row);
        out += "\n  levels";
        for (SInt32 row = 1; row <= rows; ++row) out += " " + std::to_string(Number(GetClumpAtThisDepth(c, d), row));
        out += "\n";
      }
      SInt32 n = 0;
      Handle members = nullptr;
      GetCompactsMembers(c, &n, &members);
      out += " members";
      for (SInt32 i = 0; i < n; ++i) {
        // Members are given as column positions because object numbers differ between the written
        // and the read data set, while positions must be equal.
        out += " " + std::to_string(GetColumnIndexFromId(ds, reinterpret_cast<ObjectID*>(*members)[i]));
      }
      out += "\n values";
      for (SInt32 row = 1; row <= rows; ++row) out += " " + std::to_string(Number(c, row));
      out += "\n";
    }
    return out;
  }

  std::vector<ObjectID> columns_;
  ObjectID ds_ = 0;
};

TEST_F(CompactFiles, ComeBackInEitherLayoutThatKeepsThem) {
  const std::string before = Describe(ds_);
  // Six members of 2 rows stack to 12. Checking this first keeps the later comparison from passing
  // on two empty descriptions.
  ASSERT_NE(before.find("Grip rows 12"), std::string::npos) << before;
  struct Case {
    const char* leaf;
    OMStatus (*write)(ObjectID, ObjectID);
    OMStatus (*read)(ObjectID);
  };
  for (const Case& c : {Case{"older.dat", WriteOlderDataSet, ReadOlderDataSet},
                        Case{"transfer.ssd", WriteTransferFile, ReadTransferFile}}) {
    SCOPED_TRACE(c.leaf);
    ObjectID back = Reader(Written(c.write, c.leaf));
    ASSERT_EQ(c.read(back), kOMDone);
    EXPECT_EQ(Columns(back).size(), 7u);
    EXPECT_EQ(Describe(back), before);
    EXPECT_EQ(ReturnDataSetPtr(back)->modified, 0);
  }
}

/* The older layout's compact tree must stay inside the columns it names:
   a first member past the sheet refuses the file and leaves the data set
   empty. A transfer file's compact that names no column keeps its columns
   as plain ones. */
TEST_F(CompactFiles, ACompactOutsideTheColumnsIsRefusedOrLeftOut) {
  ObjectID older = Written(WriteOlderDataSet, "older.dat");
  std::string bytes = Bytes(older);
  // Compact nodes have the size of a column record, 186 bytes. The first node is at 1028 + 7 * 186
  // = 2330 and its first child at 2516; the child's word at 146 names a column, counted from 1.
  const size_t firstChild = 1028 + 8 * 186;  // seven columns, then the depth-1 node
  ASSERT_EQ(LE32(bytes, firstChild + 146), 2u) << "the first member is column 2";
  // The members are columns 2 to 7, so six of them starting at 3 would end at column 8 of a sheet
  // that has 7.
  PutLE32(&bytes, firstChild + 146, 3);
  // Renewed so that a checksum mismatch cannot be what turns the file away; that would end as
  // cancelled and not as damaged.
  PutLE32(&bytes, 26, Checksum(bytes));
  Overwrite(older, bytes);
  ObjectID back = Reader(older);
  EXPECT_EQ(ReadOlderDataSet(back), kDataSetFileDamaged);
  EXPECT_TRUE(Columns(back).empty());
  EXPECT_TRUE(CompactsOf(back).empty());

  ObjectID transfer = Written(WriteTransferFile, "transfer.ssd");
  bytes = Bytes(transfer);
  const size_t compactBlock = 192 + 7 * 128;
  ASSERT_EQ(LE32(bytes, compactBlock + 4), 0x44646444u);
  // The word at offset 28 of the block is the file offset of a list. Two 4-byte entries come
  // first, then the members; skipping five of those reaches the sixth, and 99 is no column of this
  // sheet.
  PutLE32(&bytes, LE32(bytes, compactBlock + 28) + 2 * 4 + 5 * 4, 99);  // the last member
  Overwrite(transfer, bytes);
  back = Reader(transfer);
  ASSERT_EQ(ReadTransferFile(back), kOMDone);
  EXPECT_EQ(Columns(back).size(), 7u);
  EXPECT_TRUE(CompactsOf(back).empty());
  // Leaving the compact out must also leave no column pointing at it, so that the seven columns
  // are plain ones and not members of something the data set does not list.
  for (ObjectID v : Columns(back)) EXPECT_EQ(GetVariablesCompact(v), 0u);
}

}  // namespace
