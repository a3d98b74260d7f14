/*
** Text files as users bring them, through the real file import: each kind
** of file (a statistics package's CSV, a spreadsheet's UTF-8 CSV with a
** byte order mark and CR LF, decimal commas, grouped and exponent numbers,
** long texts, dates, mixed columns, Windows-1252 names, quoted blanks)
** gives the names, types, values and missing cells it means; and every
** imported set, exported and imported again, comes back cell for cell,
** reals bit for bit, as do random doubles from the whole range.
*/
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data_column.h"
#include "data_set.h"
#include "data_set_files.h"
#include "data_types.h"
#include "om_documents.h"
#include "platform/intl/intl_resources.h"
#include "platform/text/macroman.h"
#include "support/us_locale.h"
#include "text_transfer_fixture.h"

namespace {

using dstest::TextTransferTest;

constexpr double kNA = dstest::kMissing;

/* Seconds from 1904-01-01 to the start of a day (a 'date' value). */
double DateSeconds(int year, int month, int day) {
  /* Days from 1970-01-01 (H. Hinnant's civil-days algorithm). */
  auto days = [](int y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
  };
  return double(days(year, month, day) - days(1904, 1, 1)) * 86400.0;
}

/* What one imported column must hold: its name, its type, and each cell as
   a number (NaN for missing) or, for texts, as UTF-8 ("" for missing). */
struct ColumnCase {
  std::string name;
  UInt32 type;
  std::vector<double> numbers;
  std::vector<std::string> texts;
};

struct FileCase {
  const char* what;
  std::string bytes;
  char delimiter; /* ',' ';' or '\t' */
  std::vector<ColumnCase> columns;
  SInt32 replaced = 0; /* characters the program's set lacks */
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

/* The first 255 characters of a long field, as the import keeps them. */
std::string Kept(const std::string& s) {
  std::string out = s.substr(0, 255);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const std::string kLongText = Repeat("lorem ipsum dolor sit amet, ", 43).substr(0, 1200);

std::vector<FileCase> Files() {
  return {
      {"a statistics package's CSV: quoted row names, an empty first name, NA",
       "\"\",\"mpg\",\"cyl\",\"am\"\n"
       "\"Mazda RX4\",21,6,1\n"
       "\"Datsun 710\",22.8,4,1\n"
       "\"Valiant\",NA,6,0\n",
       ',',
       {{"Column 1", kTextType, {}, {"Mazda RX4", "Datsun 710", "Valiant"}},
        {"mpg", kExtendedType, {21, 22.8, kNA}, {}},
        {"cyl", kShortType, {6, 4, 6}, {}},
        {"am", kShortType, {1, 1, 0}, {}}}},
      {"a spreadsheet's CSV: UTF-8 with a byte order mark and CR LF",
       "\xEF\xBB\xBFid,city,temp\r\n1,Z\xC3\xBCrich,3.5\r\n2,Malm\xC3\xB6,-1.25\r\n3,\xC5\x81\xC3\xB3\x64\xC5\xBA,0\r\n",
       ',',
       {{"id", kShortType, {1, 2, 3}, {}},
        {"city", kTextType, {}, {"Zürich", "Malmö", "?ód?"}},
        {"temp", kExtendedType, {3.5, -1.25, 0}, {}}},
       2},
      {"UTF-8 without a mark is UTF-8 too",
       "name\tn\nCr\xC3\xA8me br\xC3\xBBl\xC3\xA9\x65\t1\nNa\xC3\xAFve\t2\n",
       '\t',
       {{"name", kTextType, {}, {"Crème brûlée", "Naïve"}}, {"n", kShortType, {1, 2}, {}}}},
      {"a marked file's bytes that are no UTF-8 are each replaced",
       "\xEF\xBB\xBFw\tn\nab\xFF\x63\t1\nd\xC3\t2\n",
       '\t',
       {{"w", kTextType, {}, {"ab?c", "d?"}}, {"n", kShortType, {1, 2}, {}}},
       2},
      {"Windows-1252 names and texts keep their code page",
       "Jos\xE9;Fran\xE7ois\n1;caf\xE9\n2;na\xEFve\n",
       ';',
       {{"José", kShortType, {1, 2}, {}}, {"François", kTextType, {}, {"café", "naïve"}}}},
      /* No grouped numbers (0,333 was once 333): the amount reader takes
         them under a format whose decimal character is the comma. */
      {"decimal commas are no grouped numbers",
       "name;value\nA;0,333\nB;-0,05\nC;0,1\n",
       ';',
       {{"name", kTextType, {}, {"A", "B", "C"}}, {"value", kCurrencyType, {0.333, -0.05, 0.1}, {}}}},
      {"grouped and exponent numbers",
       "grouped\texponent\n1,234\t1e3\n-1,000\t2.5E-2\n12,345,678\t-3e+10\n",
       '\t',
       {{"grouped", kExtendedType, {1234, -1000, 12345678}, {}}, {"exponent", kExtendedType, {1000, 0.025, -3e10}, {}}}},
      {"trailing empty fields leave their cells missing",
       "a,b,c\n1,,\n2,3,\n4,5,6\n",
       ',',
       {{"a", kShortType, {1, 2, 4}, {}}, {"b", kShortType, {kNA, 3, 5}, {}}, {"c", kShortType, {kNA, kNA, 6}, {}}}},
      {"texts of 1,200 characters keep their first 255",
       "id\tnote\n1\t" + kLongText + "\n2\tshort\n",
       '\t',
       {{"id", kShortType, {1, 2}, {}}, {"note", kTextType, {}, {Kept(kLongText), "short"}}}},
      /* Under month-first settings an ISO date whose day could be a month
         (2000-02-09) reads only with a guessed order of fields: it counts
         as a text while the column's type is decided, and is read as a
         date once the column is one. */
      {"dates in three styles",
       "iso,us,written\n2024-01-15,01/15/2024,15 Jan 2024\n1999-12-31,12/31/1999,31 Dec 1999\n"
       "2000-02-09,02/09/2000,9 Feb 2000\n",
       ',',
       {{"iso", kDateType, {DateSeconds(2024, 1, 15), DateSeconds(1999, 12, 31), DateSeconds(2000, 2, 9)}, {}},
        {"us", kDateType, {DateSeconds(2024, 1, 15), DateSeconds(1999, 12, 31), DateSeconds(2000, 2, 9)}, {}},
        {"written", kDateType, {DateSeconds(2024, 1, 15), DateSeconds(1999, 12, 31), DateSeconds(2000, 2, 9)}, {}}}},
      {"mixed columns: mostly numbers is numeric, mostly texts is text",
       "m\tt\n1\ta\n2\t1\nx\tb\n4\tc\n",
       '\t',
       {{"m", kShortType, {1, 2, kNA, 4}, {}}, {"t", kTextType, {}, {"a", "1", "b", "c"}}}},
      {"quoted blanks keep their spaces; a quoted nothing is missing",
       "label,n\n\"  inside quotes  \",1\n\"\",2\nplain,3\n",
       ',',
       {{"label", kTextType, {}, {"  inside quotes  ", "", "plain"}}, {"n", kShortType, {1, 2, 3}, {}}}},
      {"the missing-value texts are missing in a numeric column",
       "x\n1.5\n.\n2.25\n",
       '\t',
       {{"x", kExtendedType, {1.5, kNA, 2.25}, {}}}},
  };
}

class TextFidelity : public TextTransferTest {
 protected:
  void SetUp() override {
    TextTransferTest::SetUp();
    /* The texts the data set class loads at start-up. */
    SetMissingValueTexts(nbtest::PStr("\xA5"), nbtest::PStr("."));
    /* Dates read under United States settings, as the program's own
       resources give them. */
    itl0_ = IntlBuildItl0(nbtest::UsItl0Fields());
    itl1_ = IntlBuildItl1(nbtest::UsItl1Fields());
    IntlSetResource(kIntlNumberFormats, itl0_);
    IntlSetResource(kIntlNames, itl1_);
    DataTypeInfo entry = {};
    Str255 scratch = {0};
    ASSERT_EQ(DateTypeHandler(kTypeHandlerDescribe, &entry, scratch), 0);
  }
  void TearDown() override {
    TextTransferTest::TearDown();
    DateTypeHandler(kTypeHandlerDispose, nullptr, nullptr);
    IntlRestoreDefaultResources();
    DisposeHandle(itl0_);
    DisposeHandle(itl1_);
  }
  Handle itl0_ = nullptr;
  Handle itl1_ = nullptr;

  static std::string Utf8Cell(ObjectID v, SInt32 row) { return nbtext::MacRomanToUtf8(Text(v, row)); }
  static std::string Utf8Name(ObjectID v) { return nbtext::MacRomanToUtf8(Name(v)); }
  static bool IsNumeric(UInt32 type) { return type != kTextType && type != kEnumType; }

  static UInt64 Bits(double x) { return std::bit_cast<UInt64>(x); }

  /* Two columns hold the same cells: numbers to the bit, texts alike. */
  static void ExpectSameCells(ObjectID was, ObjectID now, const std::string& where) {
    ASSERT_EQ(GetVariableRowCount(now), GetVariableRowCount(was)) << where;
    const bool numeric = IsNumeric(GetVariableDataType(was));
    EXPECT_EQ(IsNumeric(GetVariableDataType(now)), numeric) << where;
    for (SInt32 r = 1; r <= GetVariableRowCount(was); ++r) {
      if (numeric) {
        const double a = Number(was, r), b = Number(now, r);
        if (std::isnan(a)) {
          EXPECT_TRUE(std::isnan(b)) << where << " row " << r;
        } else {
          EXPECT_EQ(Bits(b), Bits(a)) << where << " row " << r << ": " << a << " came back as " << b;
        }
      } else {
        EXPECT_EQ(Text(now, r), Text(was, r)) << where << " row " << r;
      }
    }
  }

};

TEST_F(TextFidelity, EachKindOfFileImportsAsItMeans) {
  for (const FileCase& file : Files()) {
    SCOPED_TRACE(file.what);
    std::vector<ObjectID> columns;
    FileImport(file.bytes, FileOptions(file.delimiter), &columns);
    EXPECT_EQ(TextImportReplacedCharacters(), file.replaced);
    ASSERT_EQ(columns.size(), file.columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      const ColumnCase& want = file.columns[i];
      const ObjectID v = columns[i];
      EXPECT_EQ(Utf8Name(v), want.name);
      EXPECT_EQ(GetVariableDataType(v), want.type) << want.name;
      if (want.type == kTextType) {
        std::vector<std::string> cells;
        for (SInt32 r = 1; r <= GetVariableRowCount(v); ++r) cells.push_back(Utf8Cell(v, r));
        EXPECT_EQ(cells, want.texts) << want.name;
        continue;
      }
      const std::vector<double> got = Numbers(v);
      ASSERT_EQ(got.size(), want.numbers.size()) << want.name;
      for (size_t r = 0; r < got.size(); ++r) {
        if (std::isnan(want.numbers[r])) {
          EXPECT_TRUE(std::isnan(got[r])) << want.name << " row " << r + 1 << " is " << got[r];
        } else {
          EXPECT_EQ(got[r], want.numbers[r]) << want.name << " row " << r + 1;
        }
      }
    }
  }
}

/* The file is read in blocks of 256 KB: a character whose two bytes stand
   on either side of a block's end is still one character. */
TEST_F(TextFidelity, ACharacterCutByTheReadingBlocksEndIsReadWhole) {
  constexpr size_t kBlock = 1 << 18;
  const std::string kLine = "x\xC3\xA9\t1\n";
  /* The names line's length puts an é across the block's end. */
  std::string bytes;
  std::string names;
  for (names = "t\tn\n"; names.size() < 4 + kLine.size(); names.insert(0, "t")) {
    bytes = names;
    while (bytes.size() < kBlock + 16) bytes += kLine;
    if (bytes.substr(kBlock - 1, 2) == "\xC3\xA9") break;
  }
  ASSERT_EQ(bytes.substr(kBlock - 1, 2), "\xC3\xA9");
  std::vector<ObjectID> columns;
  FileImport(bytes, FileOptions('\t'), &columns);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(TextImportReplacedCharacters(), 0);
  const SInt32 rows = GetVariableRowCount(columns[0]);
  EXPECT_EQ(rows, SInt32((bytes.size() - names.size()) / kLine.size()));
  for (SInt32 r = 1; r <= rows; ++r) {
    if (Text(columns[0], r) != "x\x8E") {
      ADD_FAILURE() << "row " << r << " is " << Text(columns[0], r);
      break;
    }
  }
}

TEST_F(TextFidelity, AReplacedCharacterIsToldOnce) {
  std::vector<ObjectID> columns;
  nbtest::SetIndString(1008, 23, "^0 characters were replaced.");
  const int before = services_->alertHints;
  FileImport("w\n\xC5\x81\xC3\xB3\x64\xC5\xBA\n", FileOptions('\t'), &columns);
  EXPECT_EQ(services_->alertHints, before + 1);
  EXPECT_EQ(services_->lastAlertHint, "2 characters were replaced.");
}

TEST_F(TextFidelity, EveryImportedSetComesBackFromItsExport) {
  for (const FileCase& file : Files()) {
    SCOPED_TRACE(file.what);
    std::vector<ObjectID> first, second;
    const ObjectID dataSet = FileImport(file.bytes, FileOptions(file.delimiter), &first);
    const std::string exported = ExportFile(dataSet);
    FileImport(exported, FileOptions('\t'), &second);
    ASSERT_EQ(second.size(), first.size()) << exported;
    for (size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(Name(second[i]), Name(first[i]));
      ExpectSameCells(first[i], second[i], Name(first[i]) + "\n" + exported);
    }
  }
}

TEST_F(TextFidelity, TheExportWritesUtf8AndQuotesBlanksAtTheEnds) {
  const ObjectID t = TextColumn({"Z\x9Frich", " lead", "trail ", "plain"});
  ASSERT_EQ(SetVariableName(t, nbtest::PStr("Stra\xA7" "e")), noErr);
  EXPECT_EQ(ExportFile(DataSetOf({t})), "Stra\xC3\x9F" "e\r\nZ\xC3\xBCrich\r\n\" lead\"\r\n\"trail \"\r\nplain\r\n");
}

/* Reals written with their display decimals alone lose digits; written
   with the digits they need, they come back as the same doubles. */
TEST_F(TextFidelity, RealsAndAmountsComeBackBitForBit) {
  struct Real {
    double x;
    UInt16 decimals;
  };
  const std::vector<Real> reals = {
      {0.1234567890123, 3}, {3.141592653589793, 9}, {9e15, 0},       {1e15 + 1, 0},   {-0.0, 0},
      {-0.0, 2},            {0.1, 2},              {1e-300, 2},      {-2.5e300, 0},   {5e-324, 4},
      {std::numeric_limits<double>::max(), 9},      {0.5, 0},         {123456.789, 1}, {1.0 / 3.0, 4}};
  std::vector<double> xs;
  std::vector<UInt16> decimals;
  for (const Real& r : reals) {
    xs.push_back(r.x);
    decimals.push_back(r.decimals);
  }
  /* Random bit patterns from the whole range of finite doubles, at random
     display decimals. */
  std::mt19937_64 random(8513);
  while (xs.size() < 2000) {
    const double x = std::bit_cast<double>(random());
    if (!std::isfinite(x)) continue;
    xs.push_back(x);
    decimals.push_back(UInt16(random() % 10));
  }
  std::vector<ObjectID> made;
  /* One column per display decimals, so that each holds its own. */
  for (UInt16 d = 0; d <= 9; ++d) {
    std::vector<double> mine;
    for (size_t i = 0; i < xs.size(); ++i) {
      if (decimals[i] == d) mine.push_back(xs[i]);
    }
    const ObjectID v = Column(kExtendedType, mine);
    SetVariableAttributeFields(v, kExtendedType, 0, kAppearanceContinuous, d, 0);
    ASSERT_EQ(SetVariableName(v, nbtest::PStr(("d" + std::to_string(d)).c_str())), noErr);
    made.push_back(v);
  }
  const ObjectID amounts = Column(kCurrencyType, {2.25, 0.125, 1.125, 1234567.891, kNA});
  SetVariableAttributeFields(amounts, kCurrencyType, 0, kAppearanceContinuous, 1, 0);
  ASSERT_EQ(SetVariableName(amounts, nbtest::PStr("amount")), noErr);
  made.push_back(amounts);
  const std::string exported = ExportFile(DataSetOf(made));
  std::vector<ObjectID> back;
  FileImport(exported, FileOptions('\t'), &back);
  ASSERT_EQ(back.size(), made.size());
  for (size_t i = 0; i < made.size(); ++i) ExpectSameCells(made[i], back[i], Name(made[i]));
  EXPECT_EQ(GetVariableDataType(back.back()), kCurrencyType);
  /* -0 (the third value of no decimals) stays a real. */
  EXPECT_TRUE(std::signbit(Number(back[0], 3)));
}

}  // namespace
