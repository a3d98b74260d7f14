/*
** The transfer file: a data set goes out and comes back in either byte
** order (types, names, values, missing values, level names, texts through
** the code page conversion), a small file matches the block layout word
** for word, and damaged files are refused with the status of the field
** that is wrong while the data set stays as it was.
*/
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/data_set_files_internal.h"
#include "busy_signals.h"
#include "data_set_files.h"
#include "expressions.h"
#include "tests/dataset/data_set_files_fixture.h"
#include "tests/formula/expression_test_text.h"

namespace {

using dstest::DataSetFilesTest;
using dstest::kMissing;
using nbtest::PStr;

class TransferFiles : public DataSetFilesTest {
 protected:
  /* A nominal column naming its levels with a category variable. */
  ObjectID Nominal(const std::vector<double>& levels, const std::vector<std::string>& names) {
    ObjectID category = 0;
    EXPECT_EQ(CreateCategoryVariable(0, PStr("Sizes"), SInt16(names.size()), &category), kOMDone);
    Keep(category);
    for (size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(SetCategoryValueText(category, SInt16(i + 1), PStr(names[i])), kOMDone);
    }
    ObjectID v = Keep(OMNewObject(kTDataVariableClass, 0));
    SetVariableAttributeFields(v, kEnumType, 0, kAppearanceNominal, 0, category);
    EXPECT_EQ(SetVariableRowCount(v, SInt32(levels.size())), kOMDone);
    for (size_t i = 0; i < levels.size(); ++i) SetNumber(v, SInt32(i + 1), levels[i]);
    return v;
  }

  static bool Same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(a[i]) != std::isnan(b[i]) || (!std::isnan(a[i]) && a[i] != b[i])) return false;
    }
    return true;
  }

  /* The header checksum: bytes 0 to 67 as signed values. */
  static void FixChecksum(std::string* b, bool reversed) {
    SInt32 sum = 0;
    for (size_t i = 0; i < 68; ++i) sum += SInt8((*b)[i]);
    Put(b, 68, UInt32(sum), reversed);
  }
  static void Put(std::string* b, size_t at, UInt32 v, bool reversed) {
    for (int i = 0; i < 4; ++i) (*b)[at + size_t(i)] = char(UInt8(v >> (8 * (reversed ? 3 - i : i))));
  }
};

TEST_F(TransferFiles, ADataSetComesBackInEitherByteOrder) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "own order");
    ObjectID s = Named(Column(kShortType, {-3, kMissing, 32767}), "Small");
    ObjectID l = Named(Column(kLongType, {-2147483647.0, 7, kMissing}), "Count");
    ObjectID x = Named(Column(kExtendedType, {0.1, kMissing, -1e-300}), "W\x8E" "ight");
    ObjectID c = Named(Column(kCurrencyType, {19.99, 0, kMissing}), "Price");
    ObjectID d = Named(Column(kDateType, {86400, kMissing, 3.0e9}), "Visit");
    ObjectID n = Named(Nominal({2, 1, 3}, {"small", "m\x8A" "dium", "large"}), "Size");
    ObjectID t = Named(TextColumn({"caf\x8E", "", std::string(255, 'z')}), "Note");
    SetVariableAttributeFields(x, kExtendedType, 3, kAppearanceNotAnalysed, 6, 0);
    ObjectID ds = DataSet({s, l, x, c, d, n, t}, "Study");
    ResetStream("");
    ASSERT_EQ(nbdsf::WriteTransfer(ds, stream_, reversed), kOMDone);
    const std::string bytes = StreamBytes();
    EXPECT_EQ(bytes.substr(0, 4), reversed ? "8191" : "1918");
    EXPECT_NE(bytes.find("caf\xE9"), std::string::npos);  // Windows 1252 in the file
    ObjectID back = Target(bytes);
    ASSERT_EQ(ReadTransferFile(back), kOMDone);
    std::vector<ObjectID> cols = Columns(back);
    ASSERT_EQ(cols.size(), 7u);
    const char* names[] = {"Small", "Count", "W\x8E" "ight", "Price", "Visit", "Size", "Note"};
    const UInt32 types[] = {kShortType, kLongType, kExtendedType, kCurrencyType, kDateType, kEnumType, kTextType};
    for (size_t i = 0; i < 7; ++i) {
      EXPECT_EQ(NameOf(cols[i]), names[i]);
      EXPECT_EQ(GetVariableDataType(cols[i]), types[i]);
      EXPECT_EQ(GetVariableRowCount(cols[i]), 3);
    }
    EXPECT_TRUE(Same(Numbers(cols[0]), {-3, kMissing, 32767}));
    EXPECT_TRUE(Same(Numbers(cols[1]), {-2147483647.0, 7, kMissing}));
    EXPECT_TRUE(Same(Numbers(cols[2]), {0.1, kMissing, -1e-300}));
    EXPECT_TRUE(Same(Numbers(cols[3]), {19.99, 0, kMissing}));
    EXPECT_TRUE(Same(Numbers(cols[4]), {86400, kMissing, 3.0e9}));
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(cols[2], &type, &flavor, &appearance, &digits, &category);
    EXPECT_EQ(flavor, 3);
    EXPECT_EQ(appearance, UInt32(kAppearanceNotAnalysed));
    EXPECT_EQ(digits, 6);
    GetVariableAttributeFields(cols[5], &type, &flavor, &appearance, &digits, &category);
    ASSERT_NE(category, 0u);
    EXPECT_EQ(Text(category, 2), "m\x8A" "dium");
    EXPECT_EQ(Text(cols[5], 1), "m\x8A" "dium");
    EXPECT_EQ(Text(cols[6], 1), "caf\x8E");
    EXPECT_EQ(Text(cols[6], 2), "");
    EXPECT_EQ(Text(cols[6], 3), std::string(255, 'z'));
    EXPECT_EQ(ReturnDataSetPtr(back)->modified, 0);
    EXPECT_EQ(NameOf(back), "Study") << "the data set's own name comes back";
  }
}

TEST_F(TransferFiles, SmallFileMatchesTheBlockLayout) {
  ObjectID ds = DataSet({Named(Column(kLongType, {5, -1}), "N")}, "D");
  ASSERT_EQ(WriteTransferFile(ds, stream_), kOMDone);
  const std::string b = StreamBytes();
  /* The names area begins with the data set's own name. */
  ASSERT_EQ(b.size(), 344u);
  const UInt32 none = 0xFFFFFFFF;
  const UInt32 header[] = {0x38313931, none, 128, 256, 2, 1, 0, 0, 0, none, 128, 192, none, none, none, none, none};
  for (size_t i = 0; i < std::size(header); ++i) EXPECT_EQ(LE32(b, i * 4), header[i]) << "header word " << i;
  SInt32 sum = 0;
  for (size_t i = 0; i < 68; ++i) sum += SInt8(b[i]);
  EXPECT_EQ(LE32(b, 68), UInt32(sum));
  EXPECT_EQ(b.substr(72, 56), std::string(56, '\0'));
  const UInt32 names[] = {64, 0x42626242, 256, 2, 0, 0, 1252, 4, 336};
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(LE32(b, 128 + i * 4), names[i]) << "names word " << i;
  const UInt32 column[] = {128, 0x45656545, 257, 1, 4, 2, 0, 4, 1, 2, none, none, none, 8, 320, none, none};
  for (size_t i = 0; i < std::size(column); ++i) EXPECT_EQ(LE32(b, 192 + i * 4), column[i]) << "column word " << i;
  EXPECT_EQ(b.substr(260, 60), std::string(60, '\0'));
  EXPECT_EQ(b.substr(320, 8), std::string("\5\0\0\0\xFF\xFF\xFF\xFF", 8));
  EXPECT_EQ(b.substr(328, 8), "********");  // a full eight when already aligned
  EXPECT_EQ(b.substr(336, 8), std::string("\1D\1N****", 8));
}

/* A file made by hand in the transfer file's byte layout, as another
   program writing the format makes it: two 'exte' columns, the second
   calculated from the first by the formula text "2*a" (its stored values
   stale), and a criteria "a > 1" in the Macintosh character set's Windows
   form. The formula comes back tied to its source column and recalculated,
   the criteria compiled, names and texts converted to Macintosh Roman. */
TEST_F(TransferFiles, AHandMadeFileWithFormulaTextsReads) {
  std::string b(704, '\0');
  auto put = [&b](size_t at, UInt32 v) { Put(&b, at, v, false); };
  auto block = [&](size_t at, UInt32 size, UInt32 tag, UInt32 version) {
    put(at, size);
    put(at + 4, tag);
    put(at + 8, version);
  };
  auto area = [&b](const std::string& bytes) {
    const size_t at = b.size();
    b += bytes;
    b += std::string(8 - b.size() % 8, '*');
    return UInt32(at);
  };
  auto pascal = [](const std::string& t) { return std::string(1, char(t.size())) + t; };
  const UInt32 none = 0xFFFFFFFF;
  auto doubles = [](std::initializer_list<double> values) {
    std::string out;
    for (double v : values) out.append(reinterpret_cast<const char*>(&v), sizeof v);
    return out;
  };
  const UInt32 aValues = area(doubles({1, 3}));
  const UInt32 twiceValues = area(doubles({0, 0}));
  const std::string names = pascal("Hand") + pascal("a") + pascal("twice") + pascal("B\xE9" "g") + pascal("Double");
  const UInt32 namesAt = area(names);
  const std::string criteria = "a > 1", formula = "2*a";
  const UInt32 criteriaAt = area(criteria), formulaAt = area(formula);

  put(0, 0x38313931);
  put(4, none);
  put(8, 128);
  put(12, 256);
  put(16, 2);     // rows
  put(20, 2);     // columns
  put(24, 0);     // compacts
  put(28, 0);     // category sets
  put(32, 2);     // expressions
  put(36, none);
  put(40, 128);
  put(44, 192);
  put(48, none);
  put(52, none);
  put(56, 448);
  put(60, none);
  put(64, none);
  put(68, none);  // no checksum given
  block(128, 64, 0x42626242, 256);
  put(140, 5);
  put(152, 1252);
  put(156, UInt32(names.size()));
  put(160, namesAt);
  for (int c = 0; c < 2; ++c) {
    const size_t at = 192 + size_t(c) * 128;
    block(at, 128, 0x45656545, 257);
    put(at + 12, UInt32(c + 1));
    put(at + 16, 4);                        // continuous
    put(at + 20, 3);                        // 'exte'
    put(at + 24, none);                     // the type's default flavor
    put(at + 28, 8);
    put(at + 32, c == 0 ? 1 : 3);           // calculated: state 2
    put(at + 36, 3);
    put(at + 40, none);
    put(at + 44, c == 0 ? none : 1);        // the second expression
    put(at + 48, none);
    put(at + 52, 16);
    put(at + 56, c == 0 ? aValues : twiceValues);
    put(at + 60, c == 0 ? 320 : none);
    put(at + 64, c == 0 ? none : 0);        // calculated from column 0
  }
  const struct {
    UInt32 kind;
    UInt32 textAt;
    UInt32 length;
  } expressions[] = {{3, criteriaAt, UInt32(criteria.size())}, {1, formulaAt, UInt32(formula.size())}};
  for (int k = 0; k < 2; ++k) {
    const size_t at = 448 + size_t(k) * 128;
    block(at, 64, 0x46666646, 256);
    put(at + 12, UInt32(3 + k));
    put(at + 16, expressions[k].kind);
    put(at + 20, none);
    put(at + 24, none);                     // taken as 64
    put(at + 28, UInt32(at + 64));
    put(at + 32, k == 0 ? UInt32(at + 128) : none);
    block(at + 64, 64, 0x42626242, 256);
    put(at + 76, 1);
    put(at + 84, 4);
    put(at + 88, 1252);
    put(at + 92, expressions[k].length);
    put(at + 96, expressions[k].textAt);
  }

  ObjectID back = Target(b);
  ASSERT_EQ(ReadTransferFile(back), kOMDone);
  std::vector<ObjectID> cols = Columns(back);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(NameOf(cols[0]), "a");
  EXPECT_EQ(NameOf(cols[1]), "twice");
  EXPECT_TRUE(Same(Numbers(cols[0]), {1, 3}));
  const ObjectID twice = GetVariablesDataSource(cols[1]);
  ASSERT_NE(twice, 0u);
  EXPECT_EQ(extest::TextOf(twice), "2*a");
  EXPECT_EQ(ExpressionGetSourceVariable(twice), cols[0]);
  EXPECT_EQ(GetVariablesCalcState(cols[1]), 2u);
  EXPECT_TRUE(Same(Numbers(cols[1]), {2, 6})) << "recalculated from its text";
  SInt32 count = 0;
  Handle list = nullptr;
  ASSERT_EQ(GetDataSetCriteriaList(back, &count, &list), noErr);
  ASSERT_EQ(count, 1);
  const ObjectID found = *reinterpret_cast<ObjectID*>(*list);
  DisposeHandle(list);
  EXPECT_EQ(OMGetObjectClass(found), ClassID(kTCriteriaClass));
  EXPECT_EQ(NameOf(found), "B\x8E" "g") << "the name converted to Macintosh Roman";
  EXPECT_EQ(extest::TextOf(found), "a > 1");
  EXPECT_TRUE(ExpressionHasCode(found));
}

TEST_F(TransferFiles, DamagedFilesAreRefusedWithTheirStatus) {
  ObjectID ds = DataSet({Named(Column(kLongType, {5, -1}), "N"), Named(TextColumn({"a", "b"}), "T")}, "D");
  ASSERT_EQ(WriteTransferFile(ds, stream_), kOMDone);
  const std::string good = StreamBytes();
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    OMStatus status;
  } const cases[] = {
      {"magic", 0, 0x12345678, -4999},
      {"block size", 8, 64, -4997},
      {"version", 12, 255, -4996},
      {"negative rows", 16, 0xFFFFFF00, -4995},
      {"column offset inside header", 44, 64, -4988},
      {"huge column count", 20, 0x01000000, kDataSetFileDamaged},
      {"rows beyond the values", 16, 0x00100000, kDataSetFileDamaged},
      {"names code page", 128 + 24, 437, -5042},
      {"names count", 128 + 12, 100, kDataSetFileDamaged},
      {"names offset", 128 + 32, 0x7FFFFFF0, kDataSetFileDamaged},
      {"column tag", 192 + 4, 0x45454545, -5298},
      {"column width", 192 + 28, 3, -5294},
      {"column calculation", 192 + 32, 9, -5293},
      {"values offset", 192 + 56, 0x7FFFFFF0, kDataSetFileDamaged},
      {"next column", 192 + 60, 0x7FFFFFF0, kDataSetFileDamaged},
      {"text descriptor", 192 + 128 + 56, 8, -5048},
  };
  for (const Case& c : cases) {
    std::string b = good;
    Put(&b, c.at, c.value, false);
    if (c.at < 68) FixChecksum(&b, false);
    const UInt32 variables = CountOf(kTDataVariableClass);
    ObjectID back = Target(b);
    EXPECT_EQ(ReadTransferFile(back), c.status) << c.what;
    EXPECT_TRUE(Columns(back).empty()) << c.what;
    EXPECT_EQ(CountOf(kTDataVariableClass), variables) << c.what;
  }
  /* A list that says it holds no strings still has its area checked before
     a buffer of the area's length is made. */
  std::string emptyNames = good;
  Put(&emptyNames, 128 + 12, 0, false);
  Put(&emptyNames, 128 + 28, 0x7FFFFFF0, false);
  EXPECT_EQ(ReadTransferFile(Target(emptyNames)), kDataSetFileDamaged);
  std::string badSum = good;
  badSum[68] ^= 1;
  ObjectID back = Target(badSum);
  EXPECT_EQ(ReadTransferFile(back), -4983);
  back = Target(good.substr(0, 300));
  EXPECT_NE(ReadTransferFile(back), kOMDone);
  EXPECT_TRUE(Columns(back).empty());
}

/* The progress window the shell installs, as a record of what it was
   shown; it asks to stop once it has been moved `stopAt` times. */
struct ProgressRecord {
  int shown = 0, removed = 0, moves = 0, stopAt = 0;
  SInt32 maximum = 0;
};
ProgressRecord gProgress;

void* ShowProgress(ConstStr255Param, SInt32 maximum) {
  ++gProgress.shown;
  gProgress.maximum = maximum;
  return &gProgress;
}
void MoveProgress(void*, SInt32) {
  if (++gProgress.moves == gProgress.stopAt) RequestComputationAbort();
}
void RemoveProgress(void*) { ++gProgress.removed; }

/* Both directions show the progress window over the columns and stop when
   the user asks: the writer with status 8, the reader with status 8 and
   nothing attached. */
TEST_F(TransferFiles, ShowProgressAndStopWhenAsked) {
  DataFileProgressHooks previous{};
  const DataFileProgressHooks recorded{ShowProgress, MoveProgress, RemoveProgress};
  InstallDataFileProgressHooks(&recorded, &previous);
  ObjectID ds = DataSet({Named(Column(kLongType, {1, 2}), "A"), Named(TextColumn({"x", "y"}), "B"),
                         Named(Column(kShortType, {3, 4}), "C")},
                        "D");
  gProgress = ProgressRecord{};
  ASSERT_EQ(WriteTransferFile(ds, stream_), kOMDone);
  EXPECT_EQ(gProgress.shown, 1);
  EXPECT_EQ(gProgress.removed, 1);
  EXPECT_EQ(gProgress.moves, 6) << "each column's values, then each column's texts";
  EXPECT_EQ(gProgress.maximum, 6);
  const std::string good = StreamBytes();
  gProgress = ProgressRecord{};
  ObjectID back = Target(good);
  ASSERT_EQ(ReadTransferFile(back), kOMDone);
  EXPECT_EQ(gProgress.moves, 6);
  EXPECT_EQ(Columns(back).size(), 3u);

  for (int stopAt : {1, 4}) {
    SCOPED_TRACE(stopAt);
    gProgress = ProgressRecord{};
    gProgress.stopAt = stopAt;
    ResetStream("");
    EXPECT_EQ(WriteTransferFile(ds, stream_), kDataSetFileStopped);
    EXPECT_EQ(gProgress.removed, 1);
    gProgress = ProgressRecord{};
    gProgress.stopAt = stopAt;
    const UInt32 variables = CountOf(kTDataVariableClass);
    back = Target(good);
    EXPECT_EQ(ReadTransferFile(back), kDataSetFileStopped);
    EXPECT_EQ(gProgress.removed, 1);
    EXPECT_TRUE(Columns(back).empty());
    EXPECT_EQ(CountOf(kTDataVariableClass), variables);
  }
  InstallDataFileProgressHooks(&previous, nullptr);
}

TEST(TransferFileNames, EndInSsdInAnyCase) {
  struct Case {
    const char* name;
    bool transfer;
  } const cases[] = {{"data.ssd", true}, {"DATA.SSD", true}, {".sSd", true}, {"ssd", false},
                     {"data.sd", false}, {"data.ssdx", false}, {"data_ssd", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(IsTransferFileName(PStr(c.name)) != 0, c.transfer) << c.name;
}

}  // namespace
