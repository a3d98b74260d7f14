/*
** Text import: how text is cut into fields and rows, how each column's
** type is decided, names from the first line, category columns, and what
** is left when the input cannot be taken.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "busy_signals.h"
#include "data/text_import_internal.h"
#include "data_column.h"
#include "data_set.h"
#include "data_set_files.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "om_streams.h"
#include "platform/files/paths.h"
#include "platform/text/pascal.h"
#include "support/app_clipboard.h"
#include "support/temp_folder.h"
#include "text_transfer_fixture.h"

namespace {

using dstest::TextTransferTest;
using Table = std::vector<std::vector<std::string>>;

class TextImport : public TextTransferTest {
 protected:
  /* Every column's cells. */
  Table ImportTable(const std::string& text, const TextImportOptions& o) {
    std::vector<ObjectID> columns;
    EXPECT_EQ(Import(text, o, &columns), noErr) << text;
    Table out;
    for (ObjectID v : columns) out.push_back(Cells(v));
    return out;
  }
};

TEST_F(TextImport, FieldsAndRowsAreCutAtTheDelimitersTheOptionsName) {
  TextImportOptions tabs = Options();
  TextImportOptions commas = Options();
  commas.commaDelimits = 1;
  TextImportOptions spaces = Options();
  spaces.spaceDelimits = 1;
  TextImportOptions fixed = spaces;
  fixed.fixedCount = 1;
  fixed.valuesPerRow = 3;
  TextImportOptions extra = Options();
  extra.extraDelimiter = ';';
  struct Case {
    const char* text;
    TextImportOptions options;
    Table expected;
  };
  const Case cases[] = {
      {"a,b,c\na,b,c\n", commas, {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
      {"a,b,c\na,b,c\n", tabs, {{"a,b,c", "a,b,c"}}},
      {"a,,c\n", commas, {{"a"}, {""}, {"c"}}},
      /* A column with no value at all is a text column. */
      {"1\t\t3\n", tabs, {{"1"}, {""}, {"3"}}},
      {"1   2\n3 4\n", spaces, {{"1", "3"}, {"2", "4"}}},
      {"1\n\n\n2\n", tabs, {{"1", "2"}}},
      {"\n\r\n1\r\n2\r\n", tabs, {{"1", "2"}}},
      {"1 2\n3 4 5 6\n", fixed, {{"1", "4"}, {"2", "5"}, {"3", "6"}}},
      {"1;2\t3\n", extra, {{"1"}, {"2"}, {"3"}}},
      {"  x  \t y\n", tabs, {{"x"}, {"y"}}},
      /* A short row leaves its last columns missing; a long one adds a column. */
      {"1\t2\n3\n4\t5\t6\n", tabs, {{"1", "3", "4"}, {"2", "?", "5"}, {"?", "?", "6"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ImportTable(c.text, c.options), c.expected) << c.text;
}

TEST_F(TextImport, QuotedFieldsKeepTheirDelimitersAndDoubledQuotes) {
  TextImportOptions commas = Options();
  commas.commaDelimits = 1;
  struct Case {
    const char* text;
    Table expected;
  };
  const Case cases[] = {
      {"\"New York\",x\n\"New York\",y\n", {{"New York", "New York"}, {"x", "y"}}},
      {"\"a,b\",c\n", {{"a,b"}, {"c"}}},
      {"\"say \"\"hi\"\"\",c\n", {{"say \"hi\""}, {"c"}}},
      {"\"two\nlines\",c\n", {{"two\nlines"}, {"c"}}},
      {"\"\",c\n", {{""}, {"c"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ImportTable(c.text, commas), c.expected) << c.text;
}

TEST_F(TextImport, TypesFollowTheValuesOfEachColumn) {
  TextImportOptions plain = Options();
  TextImportOptions strict = Options();
  strict.strictTyping = 1;
  TextImportOptions levels = Options();
  levels.textsNotLevels = 0;
  TextImportOptions numberLevels = Options();
  numberLevels.numbersAsLevels = 1;
  struct Case {
    const char* text;
    TextImportOptions options;
    UInt32 type;
    UInt16 digits;
  };
  const Case cases[] = {
      {"1\n2\n-3\n", plain, kShortType, 0},
      {"1\n70000\n", plain, kLongType, 0},
      {"1\n2147483647\n", plain, kLongType, 0},
      {"1\n2.5\n3.125\n", plain, kExtendedType, 3},
      {"1\n2\n3\nx\n", plain, kShortType, 0},
      {"1\n2\n3\nx\n", strict, kTextType, 0},
      {"red\nblue\nred\n", plain, kTextType, 0},
      {"red\nblue\nred\n", levels, kEnumType, 0},
      {"red\nblue\ngreen\n", levels, kTextType, 0},
      {"1\n2\n3\n4\n5\n", numberLevels, kEnumType, 0},
      {"10\n11\n12\n13\n14\n", numberLevels, kShortType, 0},
      /* Forms only the general parser reads, and amounts, still count. */
      {"1,234.5\n2\n", plain, kExtendedType, 1},
      {"-1,000,000\n5\n", plain, kExtendedType, 0},
      {"1,000\n5\n", plain, kExtendedType, 0},
      {"$1.50\n$2.25\n", plain, kCurrencyType, 2},
      /* A symbol's letters in either case; a letter of no symbol is text. */
      {"12,50 kr\n3 KR\n", plain, kCurrencyType, 2},
      {"12 kg\n3 kg\n", plain, kTextType, 0},
      {"(\xA3 7.00)\n\xA3 1,234.5\n", plain, kCurrencyType, 2},
      {"x1\n2\n3\n", plain, kShortType, 0},
  };
  for (const Case& c : cases) {
    std::vector<ObjectID> columns;
    ASSERT_EQ(Import(c.text, c.options, &columns), noErr) << c.text;
    ASSERT_EQ(columns.size(), 1u) << c.text;
    UInt32 type = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 digits = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(columns[0], &type, &flavor, &appearance, &digits, &category);
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(digits, c.digits) << c.text;
    EXPECT_EQ(appearance, type == kEnumType || type == kTextType ? kAppearanceNominal : kAppearanceContinuous)
        << c.text;
    EXPECT_EQ(category != 0, type == kEnumType) << c.text;
  }
}

TEST_F(TextImport, NumbersKeepTheirExactValues) {
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("0.1\n-2.5e3\n1234567.125\n\n.\n", Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  const std::vector<double> values = Numbers(columns[0]);
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0], 0.1);
  EXPECT_EQ(values[1], -2500.0);
  EXPECT_EQ(values[2], 1234567.125);
  EXPECT_TRUE(std::isnan(values[3])); /* the missing-value text */
}

/* The quick readers of plain numbers against the general value parser: a
   text they take reads to the very same bits, they take every plain form,
   and an import of the texts stores those bits. Texts outside the plain
   forms (thousands separators, out-of-range exponents) are left to the
   general parser. */
/* The standard library's correctly rounded reader as the reference for
   the quick decimal reader: the same texts taken and refused, the same
   bits. The reference takes the text after its sign, the local decimal
   character made a point, and refuses what it says is out of range. */
bool ReferenceReal(const std::string& text, char point, double* value) {
  std::string body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.erase(0, 1);
  }
  const size_t mark = body.find(point);
  if (mark != std::string::npos && point != '.') {
    if (body.find('.') != std::string::npos) return false;
    body[mark] = '.';
  }
  /* What the quick reader's alphabet is: digits, one point, an exponent. */
  if (body.empty() || body.find_first_not_of("0123456789.eE+-") != std::string::npos) return false;
  if (body[0] == '+' || body[0] == '-' || body[0] == 'e' || body[0] == 'E') return false;
  double v = 0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), v);
  if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
  *value = negative ? -v : v;
  return true;
}

/* The row count of a run without quotes, fed in spans of any length,
   agrees with one byte at a time: a row is a run of bytes between line
   ends (LF or CR) holding anything but zero bytes. Long runs of plain rows
   (the counter's wide steps) are broken by CR, zero bytes, empty lines and
   bytes past ASCII, which it also notes. */
TEST_F(TextImport, RowCountsAgreeWithOneByteAtATime) {
  std::mt19937_64 random(20261217);
  for (int run = 0; run < 300; ++run) {
    std::string text;
    const int rows = int(random() % 400);
    for (int r = 0; r < rows; ++r) {
      const int roll = int(random() % 100);
      const size_t length = random() % (roll < 50 ? 8 : 200);
      for (size_t i = 0; i < length; ++i) text += char('a' + random() % 26);
      if (roll < 3) text += '\0';
      if (roll >= 3 && roll < 5) text += "\xC3\xA9";
      text += roll < 10 ? "\r\n" : roll < 13 ? "\r" : roll < 16 ? "\n\n" : "\n";
    }
    if (random() % 2 == 0) text += "tail";
    size_t expected = 0;
    bool inRow = false, high = false;
    for (unsigned char c : text) {
      high = high || c >= 0x80;
      if (c == '\n' || c == '\r') {
        expected += inRow ? 1 : 0;
        inRow = false;
      } else if (c != 0) {
        inRow = true;
      }
    }
    expected += inRow ? 1 : 0;
    nbtext_import::RowCounter counter;
    const auto* bytes = reinterpret_cast<const UInt8*>(text.data());
    for (size_t at = 0; at < text.size();) {
      const size_t span = std::min(text.size() - at, size_t(1 + random() % 300));
      ASSERT_TRUE(counter.Feed(bytes + at, span));
      at += span;
    }
    EXPECT_EQ(counter.Rows(), expected) << "run " << run;
    EXPECT_EQ(counter.High(), high) << "run " << run;
  }
  nbtext_import::RowCounter quoted;
  EXPECT_FALSE(quoted.Feed(reinterpret_cast<const UInt8*>(std::string(100, 'a').append("\"x\"").data()), 104));
}

TEST_F(TextImport, QuickDecimalReaderMatchesTheCorrectlyRoundedReferenceToTheBit) {
  std::mt19937_64 random(20261215);
  const auto digits = [&random](int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += char('0' + random() % 10);
    return out;
  };
  std::vector<std::string> texts = {
      "1.7976931348623157e308", "1.7976931348623159e308", "1e309",  "4.9406564584124654e-324",
      "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-325", "0e-999999", "0.0e99999999999999999999",
      "2.2250738585072011e-308", "2.2250738585072014e-308", "9007199254740993", "0x1p3", "0x10", "1e", "1e+",
      ".e5", ".", "1..2", "1.2.3", "12,345.6", "1 000", "--1", "+-1", "1e5.5", "1_000", "INF", "nan", "1d5",
      "123456789012345678901234567890e-30", "00000000000000000000000000000.1", "1,5", "1,5e3", ",5", "5,",
      "-1,25e-3", "1,2,3", "1.5",
  };
  for (int i = 0; i < 40000; ++i) {
    const int shape = int(random() % 6);
    std::string t = random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
    if (shape == 0) {
      /* 15 to 19 significant digits, the point anywhere. */
      const std::string d = digits(15 + int(random() % 5));
      const size_t at = random() % (d.size() + 1);
      t += d.substr(0, at) + "." + d.substr(at);
    } else if (shape == 1) {
      t += digits(1) + "." + digits(16) + "e" + (random() % 2 ? "-" : "+") + std::to_string(random() % 330);
    } else if (shape == 2) {
      /* Denormals and the edge of underflow. */
      t += "0." + std::string(300 + random() % 30, '0') + digits(1 + int(random() % 17));
    } else if (shape == 3) {
      t += digits(1 + int(random() % 17)) + "e" + std::to_string(280 + random() % 50);
    } else if (shape == 4) {
      /* Junk around a number: a letter, a second point or sign, a blank. */
      /* ':' and '/' border the digits; long runs put the junk inside the
         eight-digit steps of the reader. */
      static const char kJunk[] = "x.-+e ,_:/";
      t += digits(1 + int(random() % 20));
      t.insert(t.begin() + long(random() % (t.size() + 1)), kJunk[random() % (sizeof kJunk - 1)]);
      t += digits(int(random() % 4));
    } else {
      t += digits(int(random() % 25)) + "." + digits(int(random() % 25));
    }
    texts.push_back(t);
  }
  for (const char point : {'.', ','}) {
    for (std::string text : texts) {
      if (point == ',') std::replace(text.begin(), text.end(), '.', ',');
      if (text.size() > 255) continue;
      double expected = 0;
      const bool refTaken = ReferenceReal(text, point, &expected);
      const nbtest::PStr pascal(text.c_str());
      double quick = 0;
      SInt16 decimals = 0;
      const bool taken = nbtext_import::QuickReal(pascal, UInt8(point), &quick, &decimals);
      ASSERT_EQ(taken, refTaken) << text << " with " << point;
      if (taken) {
        ASSERT_EQ(std::memcmp(&quick, &expected, sizeof quick), 0) << text << " with " << point;
      }
    }
  }
}

/* The one-pass reader of a field's number gives, for random plain
   decimals (every count of digits up to 19 and past, leading and trailing
   zeros, exponents, signs) and for near-numbers, exactly what the two
   quick readers give from the field's text, and its reals are strtod's
   to the bit: the exact quotient where digits and power are exact
   doubles, the correctly rounded reader elsewhere. */
TEST_F(TextImport, TheOnePassNumberReaderGivesStrtodsDoublesToTheBit) {
  std::mt19937_64 random(20261217);
  const auto digits = [&random](int count) {
    std::string d;
    for (int k = 0; k < count; ++k) d += char('0' + random() % 10);
    return d;
  };
  std::vector<std::string> texts = {"0",     "-0",      "+7",      "2147483647", "2147483648", "-2147483647",
                                    "00000000001", "1.",  ".5",    "-.5e-3",     "1e",         "1e+",
                                    "9007199254740993.0", "0.1e23", "1e22",     "1e23",       "4.9e-324",
                                    "1e-400", "1e400",   "1.5.2",   "--1",        "+-1",        "e5",
                                    "0000000000000000000000000000000.000000000000000000000000000000000001"};
  for (int i = 0; i < 200000; ++i) {
    std::string t = random() % 3 == 0 ? "-" : random() % 8 == 0 ? "+" : "";
    const int lead = random() % 6 == 0 ? int(random() % 4) : 0;
    const int whole = int(random() % 12), fraction = int(random() % 21), trail = random() % 5 == 0 ? int(random() % 4) : 0;
    t += std::string(size_t(lead), '0') + digits(whole);
    if (fraction > 0 || random() % 4 == 0) t += "." + digits(fraction) + std::string(size_t(trail), '0');
    if (random() % 5 == 0) {
      t += random() % 2 ? "e" : "E";
      if (random() % 2) t += random() % 2 ? "-" : "+";
      t += std::to_string(random() % 330);
    }
    texts.push_back(t);
  }
  for (const std::string& text : texts) {
    const nbtest::PStr pascal(text.c_str());
    const UInt8* from = reinterpret_cast<const UInt8*>(text.data());
    nbtext_import::QuickValue value;
    const nbtext_import::QuickKind kind = nbtext_import::QuickNumber(from, from + text.size(), '.', &value);
    SInt32 whole = 0;
    double real = 0;
    SInt16 decimals = 0;
    if (nbtext_import::QuickInteger(pascal, &whole)) {
      ASSERT_EQ(int(kind), int(nbtext_import::QuickKind::kWhole)) << text;
      ASSERT_EQ(value.whole, whole) << text;
    } else if (nbtext_import::QuickReal(pascal, '.', &real, &decimals, false)) {
      ASSERT_EQ(int(kind), int(nbtext_import::QuickKind::kReal)) << text;
      ASSERT_EQ(std::memcmp(&value.real, &real, sizeof real), 0) << text;
      ASSERT_EQ(value.decimals, decimals) << text;
      const double reference = std::strtod(text.c_str(), nullptr);
      ASSERT_EQ(std::memcmp(&value.real, &reference, sizeof reference), 0) << text;
    } else {
      ASSERT_EQ(int(kind), int(nbtext_import::QuickKind::kNone)) << text;
    }
  }
}

TEST_F(TextImport, QuickNumberReadersAgreeWithTheValueParserToTheBit) {
  struct Case {
    const char* text;
    bool plain;
  };
  const Case reals[] = {
      {"0.1", true},
      {"-0", true},
      {"-0.0", true},
      {"+.5", true},
      {"5.", true},
      {"0.30000000000000004", true},
      {"3.14159265358979323846264338327950288419716939937510582097494459", true},
      {"123456789012345678901234567890", true},
      {"9007199254740993", true}, /* halfway: to even */
      {"1.00000000000000011102230246251565404236316680908203125", true},
      {"1.7976931348623157e308", true},
      {"2.2250738585072014E-308", true},
      {"4.9406564584124654e-324", true}, /* the smallest denormal */
      {"2.4703282292062328e-324", true}, /* just above half of it */
      {"-1.5e+02", true},
      {"7e-05", true},
      {"9007199254740992", true},         /* the largest exact run of digits */
      {"900719925474099.25", true},       /* one digit past it */
      {"-2.675", true},
      {"0.0000000000000000000001", true}, /* 22 decimals, an exact power */
      {"0.00000000000000000000001", true},
      {"1e400", false},
      {"1e-400", false},
      {"1,234.5", false},
      {"-1,000,000", false},
  };
  const UInt8 point = nbtext_import::LocalDecimalChar();
  ASSERT_EQ(point, '.');
  std::string column;
  std::vector<double> expected;
  for (const Case& c : reals) {
    const nbtest::PStr text(c.text);
    Finger general;
    ClearFinger(&general);
    general.flavor = GetDefaultFlavor(kExtendedType);
    const bool read = DoStatEdits(text, kExtendedType, 0, &general) == kValueRead;
    double quick = 0;
    SInt16 decimals = 0;
    const bool taken = nbtext_import::QuickReal(text, point, &quick, &decimals);
    EXPECT_EQ(taken, c.plain) << c.text;
    if (taken) {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(std::memcmp(&quick, general.value, sizeof quick), 0) << c.text;
      column += std::string(c.text) + "\n";
      expected.push_back(quick);
    }
  }
  /* Plain decimals of every length of digits and decimals around the
     limits of exact doubles, to the bit. */
  std::mt19937_64 random(20261214);
  for (int i = 0; i < 20000; ++i) {
    const int figures = 1 + int(random() % 19);
    const int after = int(random() % 25);
    std::string text = random() % 2 == 0 ? "-" : "";
    std::string digits;
    for (int k = 0; k < figures; ++k) digits += char('0' + random() % 10);
    if (after >= figures) {
      text += "." + std::string(size_t(after - figures), '0') + digits;
    } else {
      text += digits.substr(0, size_t(figures - after)) + "." + digits.substr(size_t(figures - after));
    }
    const nbtest::PStr pascal(text.c_str());
    Finger general;
    ClearFinger(&general);
    general.flavor = GetDefaultFlavor(kExtendedType);
    ASSERT_EQ(DoStatEdits(pascal, kExtendedType, 0, &general), kValueRead) << text;
    double quick = 0;
    SInt16 decimals = 0;
    ASSERT_TRUE(nbtext_import::QuickReal(pascal, point, &quick, &decimals)) << text;
    ASSERT_EQ(std::memcmp(&quick, general.value, sizeof quick), 0) << text;
    ASSERT_EQ(decimals, after) << text;
  }

  const struct {
    const char* text;
    bool plain;
  } wholes[] = {{"2147483647", true}, {"-2147483647", true}, {"+5", true},       {"007", true},
                {"-0", true},         {"2147483648", false}, {"-2147483648", false}, {"00000000001", false}};
  for (const auto& c : wholes) {
    const nbtest::PStr text(c.text);
    Finger general;
    ClearFinger(&general);
    const bool read = DoStatEdits(text, kLongType, 0, &general) == kValueRead;
    SInt32 quick = 0;
    const bool taken = nbtext_import::QuickInteger(text, &quick);
    EXPECT_EQ(taken, c.plain) << c.text;
    if (taken) {
      ASSERT_TRUE(read) << c.text;
      EXPECT_EQ(std::memcmp(&quick, general.value, sizeof quick), 0) << c.text;
    }
  }

  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(column, Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  const std::vector<double> stored = Numbers(columns[0]);
  ASSERT_EQ(stored.size(), expected.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(std::memcmp(&stored[i], &expected[i], sizeof(double)), 0) << i;
  }
}

TEST_F(TextImport, NominalColumnsGetCategoryColumnsAndShareThemWhenTheirLevelsAreIncluded) {
  TextImportOptions levels = Options();
  levels.textsNotLevels = 0;
  levels.numbersAsLevels = 1;
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("a\tc\t1\nb\tb\t3\na\ta\t5\nb\tc\t1\n", levels, &columns), noErr);
  ASSERT_EQ(columns.size(), 3u);
  const ObjectID small = GetVariableCategory(columns[0]);
  const ObjectID large = GetVariableCategory(columns[1]);
  ASSERT_NE(large, 0u);
  EXPECT_EQ(small, large);
  EXPECT_EQ(GetVariableRowCount(large), 3);
  EXPECT_EQ(Cells(large), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"a", "b", "a", "b"}));
  EXPECT_EQ(Cells(columns[1]), (std::vector<std::string>{"c", "b", "a", "c"}));
  /* Numbers as levels: 1..5 are five levels, 3 is the third. */
  const ObjectID numbers = GetVariableCategory(columns[2]);
  ASSERT_NE(numbers, 0u);
  EXPECT_EQ(GetVariableRowCount(numbers), 5);
  Finger f;
  ClearFinger(&f);
  ASSERT_EQ(GetValue(&f, columns[2], 2, 0, nullptr), noErr);
  EXPECT_EQ(f.value[1], 3);
  DisposeFinger(&f);
}

TEST_F(TextImport, ManyDistinctTextsStayText) {
  TextImportOptions levels = Options();
  levels.textsNotLevels = 0;
  std::string text;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 400; ++i) text += "t" + std::to_string(i) + "x\n";
  }
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(text, levels, &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(GetVariableDataType(columns[0]), kTextType);
  EXPECT_EQ(GetVariableRowCount(columns[0]), 800);
  EXPECT_EQ(Text(columns[0], 800), "t399x");
}

/* Enough texts that the column's text heap and cells grow several times
   while the scan keeps them: the fields where blocks of the reader end
   still land in their rows. */
TEST_F(TextImport, TextsKeptAcrossTheScansBlocksLandInTheirRows) {
  constexpr int kRows = 500000;
  auto field = [](int i) {
    std::string digits = std::to_string(i);
    return "t" + std::string(7 - digits.size(), '0') + digits;
  };
  std::string text;
  text.reserve(size_t(kRows) * 9);
  for (int i = 1; i <= kRows; ++i) text += field(i) + "\n";
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(text, Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(GetVariableDataType(columns[0]), kTextType);
  ASSERT_EQ(GetVariableRowCount(columns[0]), kRows);
  /* Nine bytes a row: block b ends inside row b * block / 9 + 1. */
  std::vector<int> rows = {1, 419300, 419431, kRows};
  for (int b = 1; b <= 4; ++b) {
    const int last = int(SInt64(b) * nbtext_import::kReadBlock / 9) + 1;
    for (int row = last - 2; row <= last + 2; ++row) rows.push_back(row);
  }
  for (int row : rows) EXPECT_EQ(Text(columns[0], row), field(row)) << row;
}

/* The scan keeps each column in the layout its first value suggests (cells
   of numbers, widened as the type widens; or texts); the stored values are
   those of the final type whichever way the column started and ended:
   numbers widening from short to real, numbers among other forms, texts
   that end as numbers, levels or amounts, numbers that end as texts, rows
   shorter than others. */
TEST_F(TextImport, EveryColumnGetsTheValuesOfItsFinalTypeHoweverItStarted) {
  TextImportOptions levels = Options();
  levels.textsNotLevels = 0;
  TextImportOptions numberLevels = Options();
  numberLevels.numbersAsLevels = 1;
  struct Case {
    const char* text;
    TextImportOptions options;
    Table cells;
    SInt32 unread;
  };
  const Case cases[] = {
      {"1\n70000\n\n2.5\n?\n-3\n", Options(), {{"1.0", "70000.0", "2.5", "?", "-3.0"}}, 0},
      {"5\n1,234\n-0\nx\n7\n.\n", Options(), {{"5", "1234", "0", "?", "7", "?"}}, 1},
      {"1.5\n-0\n", Options(), {{"1.5", "0.0"}}, 0},
      {"x1\n2\n3\n4\n", Options(), {{"?", "2", "3", "4"}}, 1},
      {"?\n\n7\n8\n", Options(), {{"?", "7", "8"}}, 0},
      {"1\nred\nblue\ngreen\n", Options(), {{"1", "red", "blue", "green"}}, 0},
      {"red\nblue\nred\n\nblue\n", levels, {{"red", "blue", "red", "blue"}}, 0},
      {"1\nred\nblue\nred\n", levels, {{"blue", "red", "blue", "red"}}, 0},
      {"1\n2\n3\n\n2\n", numberLevels, {{"Level 1", "Level 2", "Level 3", "Level 2"}}, 0},
      {"$1.50\n$2.25\n\n", Options(), {{"$1.50", "$2.25"}}, 0},
      {"1\tA\t2.5\n2\n3\tB\n\t\t4\n", Options(), {{"1", "2", "3", "?"}, {"A", "", "B", ""}, {"2.5", "?", "?", "4.0"}}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ImportTable(c.text, c.options), c.cells) << c.text;
    EXPECT_EQ(TextImportUnreadValues(), c.unread) << c.text;
  }
}

/* A scan spread over threads gives the columns of one thread, byte for
   byte: random ragged tables (numbers that widen late, 17-digit reals,
   texts that look like numbers late in a column, levels, amounts, dates,
   missing fields and missing-value texts, quoted fields holding line ends,
   delimiters and rows of numbers, CR, LF and CR LF line ends, names lines)
   under each option set, with pieces small enough that many splits fall
   inside quoted fields. */
class SpreadImport : public TextImport {
 protected:
  void TearDown() override {
    nbtext_import::SetScanThreads(nbtext_import::DefaultScanThreads());
    TextImport::TearDown();
  }
  /* Everything an import leaves: its status, counts, and each column's
     attributes, stored bytes and cells as shown. */
  std::vector<std::string> Describe(const std::string& text, const TextImportOptions& o, bool file) {
    std::vector<ObjectID> columns;
    std::vector<std::string> out;
    if (file) {
      FileImport(text, o, &columns);
      out.push_back("replaced " + std::to_string(TextImportReplacedCharacters()));
    } else {
      out.push_back("status " + std::to_string(Import(text, o, &columns)));
    }
    out.push_back("unread " + std::to_string(TextImportUnreadValues()));
    for (ObjectID v : columns) {
      UInt32 type = 0, appearance = 0;
      UInt8 flavor = 0;
      UInt16 digits = 0;
      ObjectID category = 0;
      GetVariableAttributeFields(v, &type, &flavor, &appearance, &digits, &category);
      std::string d = Name(v) + " " + std::to_string(type) + "/" + std::to_string(flavor) + "/" +
                      std::to_string(digits) + "/" + std::to_string(appearance) + ":";
      if (Handle h = ReturnVariablesDataHandle(v); h != nullptr) {
        static const char kHex[] = "0123456789abcdef";
        for (Size i = 0; i < GetHandleSize(h); ++i) {
          const UInt8 byte = UInt8((*h)[i]);
          d += kHex[byte >> 4];
          d += kHex[byte & 15];
        }
      }
      for (const std::string& cell : Cells(v)) d += " [" + cell + "]";
      out.push_back(d);
    }
    return out;
  }
};

TEST_F(SpreadImport, AScanSpreadOverThreadsGivesTheColumnsOfOneThread) {
  std::mt19937_64 random(20261215);
  const auto pick = [&random](std::initializer_list<const char*> from) {
    return std::string(from.begin()[random() % from.size()]);
  };
  const auto field = [&](int personality, int row, int rows) -> std::string {
    const int roll = int(random() % 100);
    if (roll < 4) return "";
    if (roll < 6) return ".";
    if (roll < 7) return pick({"x1", "1,234", "-0", "$1.50", "1/2/2020", "+7", "1e400", "12345678901", "-00"});
    const bool late = row > rows * 3 / 4;
    switch (personality) {
      case 0: return std::to_string(int(random() % 200));
      case 1: return std::to_string(!late ? int(random() % 100) : int(random() % 4000000) - 2000000);
      case 2: {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", double(random() % 1000000007) / 1.7e6 - 300.0);
        return text;
      }
      case 3: return pick({"red", "green", "blue", "ochre", "Red"});
      case 4: return "w" + std::to_string(random() % 5000);
      case 5: return !late ? std::to_string(row) : std::to_string(row) + ".25";
      case 6: return pick({"$1.50", "$22.25", "$3"});
      case 7: return pick({"1/2/2020", "3/4/2021", "12/31/1999"});
      /* Numbers, then late a text that reads as none. */
      case 8: return late && random() % 4 == 0 ? "n/a" : std::to_string(random() % 50);
      /* Quoted texts holding line ends, delimiters, quotes and rows. */
      case 9:
        return pick({"\"two\nlines\"", "\"a\tb\"", "\"say \"\"hi\"\"\"", "\"1\t2\n3\t4\n\"", "\"\r\n\"", "plain",
                     "\"x\"tail"});
      /* Fewer decimals late than early: the format keeps the most. */
      case 10: return std::to_string(random() % 1000) + (late ? ".5" : ".125");
      default: return pick({"café", "naïve", "zürich", "plain"});
    }
  };
  TextImportOptions file;
  InitTextImportOptions();
  GetTextImportOptions(&file);
  TextImportOptions levels = Options(true);
  levels.textsNotLevels = 0;
  TextImportOptions numberLevels = Options();
  numberLevels.numbersAsLevels = 1;
  TextImportOptions strict = Options();
  strict.strictTyping = 1;
  TextImportOptions commas = Options(true);
  commas.commaDelimits = 1;
  const TextImportOptions sets[] = {file, Options(), levels, numberLevels, strict, commas};
  const nbtext_import::ScanThreads one = {1, 1 << 20, 0};
  const nbtext_import::ScanThreads spread[] = {{3, 1, 0}, {16, 1, 0}, {2, 700, 0}};
  const char* const lineEnds[] = {"\n", "\r\n", "\r"};
  for (int table = 0; table < 36; ++table) {
    const int rows = table % 6 == 5 ? 3000 : 20 + int(random() % 300);
    const int width = 1 + int(random() % 7);
    std::vector<int> personalities;
    for (int c = 0; c < width + 2; ++c) personalities.push_back(int(random() % 12));
    const TextImportOptions& o = sets[size_t(table) % std::size(sets)];
    const char delimiter = o.commaDelimits ? ',' : '\t';
    /* Mostly one kind of line end, now and then another. */
    const char* lineEnd = lineEnds[table % 5 == 4 ? 1 : 0];
    std::string text = table % 3 == 0 ? "" : "first\tsecond\tthird\n";
    for (int r = 0; r < rows; ++r) {
      /* Ragged: now and then a short row, or one with a column more. */
      const int n = random() % 10 == 0 ? 1 + int(random() % (width + 2)) : width;
      for (int c = 0; c < n; ++c) {
        if (c > 0) text += delimiter;
        std::string f = field(personalities[size_t(c)], r, rows);
        if (o.commaDelimits) std::replace(f.begin(), f.end(), ',', ';');
        text += f;
      }
      text += random() % 25 == 0 ? lineEnds[random() % 3] : lineEnd;
      if (random() % 100 == 0) text += "\n\n";
    }
    /* A quote opened in the last field and never closed runs to the end. */
    if (table % 7 == 6) text += "\"open\n1\t2\n";
    /* A word past the program's limit fails the import where it stands. */
    if (table == 18) text += std::string(600, 'z') + "\n";
    /* A byte no UTF-8 sequence has: the file is read as Windows-1252. */
    if (table % 8 == 5) text += "caf\xE9\n";
    const bool asFile = table % 4 == 1;
    nbtext_import::SetScanThreads(one);
    const std::vector<std::string> expected = Describe(text, o, asFile);
    for (const nbtext_import::ScanThreads& plan : spread) {
      nbtext_import::SetScanThreads(plan);
      ASSERT_EQ(Describe(text, o, asFile), expected) << "table " << table << ", " << plan.threads << " threads";
    }
  }
}

/* A piece keeps a repeated text once and a run of distinct texts each:
   a column past the most texts a piece shares, then one of a few repeated
   texts, then the two mixed, gives the columns of one thread under the
   file's options (texts stay texts) and under levels (past the most levels
   a piece follows, one thread decides). */
TEST_F(SpreadImport, PiecesOfManyDistinctTextsGiveTheColumnsOfOneThread) {
  std::string text = "key\tvalue\n";
  for (int r = 0; r < 3000; ++r) text += "t" + std::to_string(r) + "\t" + std::to_string(r % 7) + "\n";
  for (int r = 0; r < 3000; ++r) text += std::string(r % 3 == 0 ? "red" : r % 3 == 1 ? "green" : "blue") + "\t1.5\n";
  for (int r = 0; r < 3000; ++r) text += (r % 2 == 0 ? "u" + std::to_string(r) : std::string("red")) + "\t\n";
  TextImportOptions file;
  InitTextImportOptions();
  GetTextImportOptions(&file);
  TextImportOptions levels = Options(true);
  levels.textsNotLevels = 0;
  for (const TextImportOptions& o : {file, levels}) {
    nbtext_import::SetScanThreads({1, 1 << 20, 0});
    const std::vector<std::string> expected = Describe(text, o, false);
    for (const nbtext_import::ScanThreads& plan : {nbtext_import::ScanThreads{2, 1 << 16, 0}, {4, 4096, 0}}) {
      nbtext_import::SetScanThreads(plan);
      ASSERT_EQ(Describe(text, o, false), expected) << plan.threads << " threads";
    }
  }
}

/* Whole numbers the pieces wrote as doubles are narrowed in their block
   side by side, rows 2^16 at a time: a table past several of those steps,
   with missing fields and texts the general parser reads among them, gives
   the columns of one thread. */
TEST_F(SpreadImport, WholeNumbersNarrowedInTheirBlockGiveTheColumnsOfOneThread) {
  std::string text = "small\tlarge\treal\n";
  for (int r = 1; r <= 300000; ++r) {
    const std::string small = r % 97 == 0 ? "" : r % 89 == 0 ? "1,234" : std::to_string(r % 2001 - 1000);
    const std::string large = r % 83 == 0 ? "." : std::to_string(SInt64(r) * 7919 - 1000000000);
    text += small + "\t" + large + "\t" + std::to_string(r % 1000) + ".5\n";
  }
  nbtext_import::SetScanThreads({1, 1 << 20, 0});
  const std::vector<std::string> expected = Describe(text, Options(true), false);
  nbtext_import::SetScanThreads({4, 1 << 16, 0});
  ASSERT_EQ(Describe(text, Options(true), false), expected);
}

/* The user's stop ends a spread import as it ends one on one thread: the
   stop is answered and no column is left. */
TEST_F(SpreadImport, AStopEndsTheImportWithoutColumns) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += std::to_string(i) + "\t" + std::to_string(i) + ".5\tw\n";
  for (const nbtext_import::ScanThreads& plan : {nbtext_import::ScanThreads{1, 1 << 20, 0},
                                                 nbtext_import::ScanThreads{4, 1000, 0}}) {
    nbtext_import::SetScanThreads(plan);
    /* A stop asked inside an outer busy phase is still seen by the import. */
    SignalStart();
    RequestComputationAbort();
    std::vector<ObjectID> columns;
    EXPECT_EQ(Import(text, Options(), &columns), kTextTransferStopped) << plan.threads;
    SignalEnd();
    EXPECT_TRUE(columns.empty());
    EXPECT_EQ(Import(text, Options(), &columns), noErr) << plan.threads;
    EXPECT_EQ(columns.size(), 3u);
  }
}

/* A large input read from a file on disk: in parts side by side, straight
   into the memory that keeps it, and its number columns written in place by
   the pieces that cut them. The stream the import is given here is backed
   by a file; what it reads must be what the stream read in order on one
   thread gives. */
class DiskImport : public SpreadImport {
 protected:
  void SetUp() override {
    SpreadImport::SetUp();
    FSSpec spec{};
    ASSERT_EQ(ASI_DirIDFromPath(folder_.path().c_str(), &spec.vRefNum, &spec.parID), noErr);
    CopyCStringToPascal("table.txt", spec.name);
    disk_ = OMNewObject(kTFileClass, 0);
    FileSpecMessage m{};
    m.header.target = disk_;
    m.header.code = kFileSetSpec;
    m.spec = &spec;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    ASSERT_EQ(OMSendSimpleMsg(disk_, kFileCreate), kOMDone);
    diskStream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(StreamRedirect(diskStream_, disk_), kOMDone);
    StreamSetPermission(diskStream_, kStreamReadWrite);
    memoryStream_ = stream_;
  }
  void TearDown() override {
    nbtext_import::SetBeforeWholeRead(nullptr);
    stream_ = memoryStream_;
    for (ObjectID document : documents_) SetDocumentsDataStream(document, 0);
    documents_.clear();
    if (diskStream_ != 0) DisposeStream(&diskStream_);
    if (disk_ != 0 && OMObjectIsReallyHere(disk_)) OMDisposeObject(&disk_);
    SpreadImport::TearDown();
  }
  /* The import of the text on one thread from memory, then from the file
     spread over threads with pieces down to a byte: the same. */
  void ExpectTheSame(const std::string& text, const TextImportOptions& o, bool asFile, const char* what) {
    stream_ = memoryStream_;
    nbtext_import::SetScanThreads({1, 1 << 20, 0});
    const std::vector<std::string> expected = Describe(text, o, asFile);
    stream_ = diskStream_;
    for (const nbtext_import::ScanThreads& plan :
         {nbtext_import::ScanThreads{4, 1, 0}, nbtext_import::ScanThreads{3, 700, 0}}) {
      nbtext_import::SetScanThreads(plan);
      EXPECT_EQ(Describe(text, o, asFile), expected) << what << ", pieces of " << plan.pieceBytes;
    }
    stream_ = memoryStream_;
  }
  std::string DiskPath() const { return folder_ / "table.txt"; }

  nbtest::TempFolder folder_;
  ObjectID disk_ = 0;
  ObjectID diskStream_ = 0;
  ObjectID memoryStream_ = 0;
};

TEST_F(DiskImport, AFileReadInPartsGivesTheColumnsOfTheStreamReadInOrder) {
  /* Numbers that widen late (short to long to real), a text late in a
     number column, missing fields and texts, "-0", ragged rows, empty lines,
     zero bytes, every kind of line end and no line end at the very end. */
  std::string numbers = "id\tsmall\tratio\tlate\tword\n";
  for (int r = 1; r <= 3000; ++r) {
    numbers += std::to_string(r) + "\t";
    numbers += r < 2500 ? std::to_string(r % 300) : std::to_string(r * 100);
    numbers += "\t" + (r % 97 == 0 ? std::string(".") : r % 89 == 0 ? std::string("-0") : std::to_string(r % 50) + ".125");
    if (r % 11 != 0) numbers += "\t" + (r == 2900 ? std::string("n/a") : r > 2000 ? std::to_string(r) + ".5" : std::to_string(r));
    /* Numbers that end as texts: the second reading, of the stream. */
    if (r % 11 != 0) numbers += "\t" + (r < 100 ? std::to_string(r) : "w" + std::to_string(r % 9));
    numbers += r % 7 == 0 ? "\r\n" : r % 13 == 0 ? "\r" : r % 17 == 0 ? "\n\n" : "\n";
    if (r == 1500) numbers += std::string("\0\0\n", 3);
  }
  numbers += "3001\t1\t2.5";
  /* Quoted fields holding line ends, delimiters and quotes: the rows can
     only be found by cutting, so the pieces keep their own cells. */
  std::string quoted;
  for (int r = 1; r <= 1500; ++r) {
    quoted += std::to_string(r) + "\t" + (r % 9 == 0 ? "\"two\nlines\t\"\"x\"\"\"" : "plain") + "\t" + std::to_string(r % 40) + "\n";
  }
  /* A file's bytes in each character set: read in parts, converted once. */
  std::string accents, utf8;
  for (int r = 1; r <= 2000; ++r) {
    accents += std::to_string(r) + "\tcaf\xE9\t" + std::to_string(r % 3) + ".5\n";
    utf8 += std::to_string(r) + "\tZ\xC3\xBCrich\t" + std::to_string(r % 3) + "\n";
  }
  TextImportOptions file;
  InitTextImportOptions();
  GetTextImportOptions(&file);
  ExpectTheSame(numbers, file, false, "numbers");
  ExpectTheSame(numbers, Options(), false, "numbers without names");
  ExpectTheSame(quoted, Options(), false, "quoted");
  ExpectTheSame(numbers, file, true, "numbers as a file");
  /* Words only: the first line is data after all, and the stream is read
     a second time. */
  std::string words = "first\tsecond\n";
  for (int r = 1; r <= 2000; ++r) words += "w" + std::to_string(r % 13) + "\tv" + std::to_string(r % 5) + "\n";
  ExpectTheSame(words, file, false, "words");
  ExpectTheSame(accents, file, true, "Windows-1252");
  ExpectTheSame(utf8, file, true, "UTF-8");
  /* One byte past ASCII, found only when the rows are counted (or, with a
     quote, in a look of its own): the file is read again, converted. */
  std::string lateAccent = numbers.substr(0, numbers.size() / 2), quotedAccent = quoted;
  lateAccent += "7\tcaf\xE9\t1\n";
  quotedAccent += "7\tcaf\xE9\t1\n";
  ExpectTheSame(lateAccent, file, true, "a late byte past ASCII");
  ExpectTheSame(quotedAccent, file, true, "a late byte past ASCII after quotes");
  ExpectTheSame("n\xE9\tb\n" + numbers.substr(numbers.find('\n') + 1), file, true, "a byte past ASCII in the names");
}

/* A file that someone cuts short after the import has taken its length
   and before it reads it is read as it now is, with no hole and no crash:
   the columns of its present bytes (the parts read short, and one thread
   reads the file again). One lengthened meanwhile is read up to the length
   taken. */
TEST_F(DiskImport, AFileChangedBeforeItIsReadIsReadAsItNowIs) {
  std::string text;
  for (int r = 1; r <= 4000; ++r) text += std::to_string(r) + "\t" + std::to_string(r % 70) + ".25\tw" + std::to_string(r % 4) + "\n";
  const std::string more = "4001\t1.5\tw9\n4002\t2.5\tw8\n";
  struct Case {
    const char* what;
    std::string now;
    std::string read;
  } const cases[] = {
      {"cut short mid-row", text.substr(0, text.size() / 3 + 5), text.substr(0, text.size() / 3 + 5)},
      {"cut to nothing", "", ""},
      {"lengthened", text + more, text},
  };
  for (const Case& c : cases) {
    stream_ = memoryStream_;
    nbtext_import::SetScanThreads({1, 1 << 20, 0});
    const std::vector<std::string> expected = Describe(c.read, Options(), false);
    stream_ = diskStream_;
    nbtext_import::SetScanThreads({4, 1000, 0});
    const std::string path = DiskPath();
    const std::string now = c.now;
    nbtext_import::SetBeforeWholeRead([&path, &now]() { nbtest::WriteDiskFile(path, now); });
    EXPECT_EQ(Describe(text, Options(), false), expected) << c.what;
    nbtext_import::SetBeforeWholeRead(nullptr);
  }
}

/* What the progress window of a file import was shown: every value, and
   the value it stood at as each pass began. */
struct PassSeen {
  nbtext_import::ImportPass pass;
  size_t values; /* the values shown before it began */
};
struct BarSeen {
  SInt32 maximum = 0;
  std::vector<SInt32> values;
  std::vector<PassSeen> passes;
};
BarSeen gBarSeen;
void* ShowBar(ConstStr255Param, SInt32 maximum) {
  gBarSeen.maximum = maximum;
  return &gBarSeen;
}
void MoveBar(void*, SInt32 value) { gBarSeen.values.push_back(value); }
void RemoveBar(void*) {}

/* The bar of a file import follows every pass that runs: on one thread
   (the character set found, the scan, the types, the storing), spread over
   threads from a file read in parts (the rows counted, the pieces cut and
   joined), and for a file whose bytes past ASCII send the spread import
   back to read it whole and convert it. It never moves back, every pass
   moves it on, the scans move it while they run, and it ends full. */
TEST_F(DiskImport, TheProgressBarFollowsEveryPassOfAFileImportToItsEnd) {
  std::string numbers = "id\tsmall\tratio\tword\n", accents = numbers;
  for (int r = 1; r <= 40000; ++r) {
    const std::string row = std::to_string(r) + "\t" + std::to_string(r % 300) + "\t" + std::to_string(r % 50) + ".125\t";
    numbers += row + "w" + std::to_string(r % 9) + "\n";
    accents += row + (r == 39000 ? "caf\xE9" : "w" + std::to_string(r % 9)) + "\n";
  }
  struct Case {
    const char* what;
    const std::string& text;
    nbtext_import::ScanThreads plan;
    bool scanPolls; /* the scan moves the bar at polls that come by rows */
  } const cases[] = {
      {"one thread", numbers, {1, 1 << 20, 0}, true},
      {"spread, read in parts", numbers, {4, 1 << 16, 0}, true},
      {"spread, a byte past ASCII late", accents, {4, 1 << 16, 0}, true},
  };
  DataFileProgressHooks previous{};
  const DataFileProgressHooks recorded{ShowBar, MoveBar, RemoveBar};
  InstallDataFileProgressHooks(&recorded, &previous);
  nbtext_import::SetProgressPassObserver(
      [](nbtext_import::ImportPass pass) { gBarSeen.passes.push_back({pass, gBarSeen.values.size()}); });
  stream_ = diskStream_;
  for (const Case& c : cases) {
    nbtext_import::SetScanThreads(c.plan);
    gBarSeen = BarSeen{};
    std::vector<ObjectID> columns;
    FileImport(c.text, FileOptions('\t'), &columns);
    EXPECT_EQ(columns.size(), 4u) << c.what;
    const std::vector<SInt32>& v = gBarSeen.values;
    ASSERT_FALSE(v.empty()) << c.what;
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << c.what;
    EXPECT_GE(v.front(), 0) << c.what;
    EXPECT_EQ(v.back(), gBarSeen.maximum) << c.what << ": the bar ends full";
    const std::vector<PassSeen>& passes = gBarSeen.passes;
    ASSERT_GE(passes.size(), 4u) << c.what;
    for (size_t k = 0; k < passes.size(); ++k) {
      const size_t from = passes[k].values, to = k + 1 < passes.size() ? passes[k + 1].values : v.size();
      ASSERT_GT(from, 0u) << c.what;
      ASSERT_GT(to, from) << c.what << ", pass " << int(passes[k].pass);
      const SInt32 start = v[from - 1], end = v[to - 1];
      EXPECT_GT(end, start) << c.what << ": pass " << int(passes[k].pass) << " leaves the bar still";
      if (passes[k].pass == nbtext_import::ImportPass::kScan && c.scanPolls) {
        const auto inside = std::count_if(v.begin() + SInt64(from), v.begin() + SInt64(to) - 1,
                                          [&](SInt32 x) { return x > start && x < end; });
        EXPECT_GE(inside, 2) << c.what << ": the scan moves the bar while it runs";
      }
    }
    EXPECT_EQ(passes.front().pass, c.plan.threads == 1 ? nbtext_import::ImportPass::kRead
                                                       : nbtext_import::ImportPass::kCount)
        << c.what;
    EXPECT_EQ(passes.back().pass, nbtext_import::ImportPass::kStore) << c.what;
  }
  nbtext_import::SetProgressPassObserver(nullptr);
  InstallDataFileProgressHooks(&previous, nullptr);
  stream_ = memoryStream_;
}

/* The same on 20,000 rows, past the point where each column is given room
   for the rows the input is thought to hold, with rows that grow longer
   than those it was judged from: a column widening from short to long to
   real, texts that outgrow their room, a value that fails, short rows and
   a column that starts late. */
TEST_F(TextImport, LargeColumnsGrowPastTheirPlannedRoomAndKeepEveryRow) {
  constexpr int kRows = 20000;
  auto second = [](int i) {
    return i < 9000 ? std::to_string(i % 300) : i < 15000 ? std::to_string(i * 1000) : std::to_string(i) + ".25";
  };
  auto third = [](int i) { return i < 5000 ? "w" + std::to_string(i % 7) : "a much longer text " + std::string(size_t(i % 90), 'z'); };
  auto fourth = [](int i) { return i == 7000 ? std::string("oops") : i % 13 == 0 ? std::string() : std::to_string(i % 11); };
  auto fifth = [](int i) { return i < 12000 || i % 5 == 0 ? std::string() : "late" + std::to_string(i % 3); };
  std::string text;
  for (int i = 1; i <= kRows; ++i) {
    text += std::to_string(i) + "\t" + second(i) + "\t" + third(i) + "\t" + fourth(i);
    text += (i % 5 == 0 ? "" : "\t" + fifth(i)) + "\n";
  }
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(text, Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 5u);
  const UInt32 types[] = {kShortType, kExtendedType, kTextType, kShortType, kTextType};
  for (size_t k = 0; k < columns.size(); ++k) {
    EXPECT_EQ(GetVariableDataType(columns[k]), types[k]) << k;
    ASSERT_EQ(GetVariableRowCount(columns[k]), kRows) << k;
  }
  EXPECT_EQ(TextImportUnreadValues(), 1);
  for (int i : {1, 13, 4096, 4097, 7000, 8999, 9000, 12000, 14999, 15000, 15001, kRows}) {
    const std::string real = second(i);
    EXPECT_EQ(Text(columns[0], i), std::to_string(i));
    EXPECT_EQ(Text(columns[1], i), real.find('.') == std::string::npos ? real + ".00" : real) << i;
    EXPECT_EQ(Text(columns[2], i), third(i).substr(0, third(i).find_last_not_of(' ') + 1)) << i;
    EXPECT_EQ(Text(columns[3], i), i == 7000 || fourth(i).empty() ? "?" : fourth(i)) << i;
    EXPECT_EQ(Text(columns[4], i), fifth(i)) << i;
  }
}

TEST_F(TextImport, TheFirstLineNamesTheColumnsUnlessItHoldsNumbers) {
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("height,name\n1.5,ann\n2,bob\n", [] {
              TextImportOptions o = Options(true);
              o.commaDelimits = 1;
              return o;
            }(),
                   &columns),
            noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Name(columns[0]), "height");
  EXPECT_EQ(Name(columns[1]), "name");
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"1.5", "2.0"}));

  ASSERT_EQ(Import("1\t2\t3\n4\t5\t6\n", Options(true), &columns), noErr);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(Name(columns[2]), "Column 3");
  EXPECT_EQ(GetVariableRowCount(columns[0]), 2);

  /* Over columns of texts only, a first line of texts is data. */
  ASSERT_EQ(Import("a\tb\nc\td\n", Options(true), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Name(columns[0]), "Column 1");
  EXPECT_EQ(Cells(columns[1]), (std::vector<std::string>{"b", "d"}));
  TextImportOptions levels = Options(true);
  levels.textsNotLevels = 0;
  ASSERT_EQ(Import("x\nx\ny\ny\n", levels, &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(GetVariableRowCount(columns[0]), 4);
  EXPECT_EQ(Name(columns[0]), "Column 1");
}

TEST_F(TextImport, UnreadValuesAreCountedAndShownOnce) {
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("1\n2\nx\n4\ny\n", Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"1", "2", "?", "4", "?"}));
  EXPECT_EQ(TextImportUnreadValues(), 2);
  EXPECT_EQ(services_->alertHints, 1);
  EXPECT_EQ(services_->lastAlertHint, "2 values were left missing.");
  ASSERT_EQ(Import("1\n2\n", Options(), &columns), noErr);
  EXPECT_EQ(TextImportUnreadValues(), 0);
  EXPECT_EQ(services_->alertHints, 1);
}

TEST_F(TextImport, LongWordsAndLongFields) {
  std::vector<ObjectID> columns;
  /* A word of 512 characters and more is a field like any other, kept to
     its first 255 characters; it refuses no import. */
  for (const size_t length : {size_t(512), size_t(600), size_t(70000)}) {
    ASSERT_EQ(Import(std::string(length, 'w') + "\t1\nx\t2\n", Options(), &columns), noErr) << length;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(Text(columns[0], 1), std::string(255, 'w'));
    EXPECT_EQ(Text(columns[0], 2), "x");
  }
  std::string field;
  for (int i = 0; i < 60; ++i) field += "word ";
  ASSERT_EQ(Import(field + "\tz\n", Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  /* Cut at 255 characters, then trimmed. */
  EXPECT_EQ(Text(columns[0], 1), field.substr(0, 254));
  /* A number written out in more than 255 characters is read as its
     value, correctly rounded from all its digits, however it is laid out
     (plain, after a blank, quoted). One past the largest double is no
     other number: among numbers it is left missing and counted, alone it
     is the text it was cut to, ending in an ellipsis. */
  const std::string big = "1" + std::string(299, '0');
  const std::string tie = "9007199254740993." + std::string(300, '0');
  const std::string huge = "1" + std::string(400, '0');
  for (const std::string& written : {big, " " + big, "\"" + big + "\""}) {
    SCOPED_TRACE(written.substr(0, 3));
    ASSERT_EQ(Import("1.5\n" + written + "\n2.5\n" + tie + "1\n" + tie + "\n", Options(), &columns), noErr);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(GetVariableDataType(columns[0]), kExtendedType);
    EXPECT_EQ(Number(columns[0], 2), 1e299);
    EXPECT_EQ(Number(columns[0], 4), 9007199254740994.0);
    EXPECT_EQ(Number(columns[0], 5), 9007199254740992.0);
    EXPECT_EQ(TextImportUnreadValues(), 0);
  }
  ASSERT_EQ(Import("1.5\n" + huge + "\n2.5\n3.5\n", Options(), &columns), noErr);
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"1.5", "?", "2.5", "3.5"}));
  EXPECT_EQ(TextImportUnreadValues(), 1);
  ASSERT_EQ(Import(huge + "\tz\n", Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Text(columns[0], 1), huge.substr(0, 254) + "\xC9");
  /* Cut past a word, a field of digits is no number. */
  ASSERT_EQ(Import("1\n" + big + "x\n2\n3\n", Options(), &columns), noErr);
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"1", "?", "2", "3"}));
}

/* A column of numbers kept as texts because of a value says which row
   and why: the first value that is no number, or a number no double holds. */
TEST_F(TextImport, AColumnKeptAsTextsNamesTheRowThatKeptIt) {
  nbtest::SetIndString(1008, 27, "^0 kept: row ^1 too large");
  std::vector<ObjectID> columns;
  TextImportOptions strict = Options(true);
  strict.strictTyping = 1;
  auto notice = [] {
    Str255 text;
    TextImportKeptAsText(text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  };
  ASSERT_EQ(Import("n\tm\n1\t1\n2\t2\n3\t3\n1e400\t4\n", strict, &columns), noErr);
  EXPECT_EQ(GetVariableDataType(columns[0]), kTextType);
  EXPECT_EQ(notice(), "n kept: row 4 too large");
  ASSERT_EQ(Import("n\tm\n1\t1\n" + ("1" + std::string(400, '0')) + "\t2\n", strict, &columns), noErr);
  EXPECT_EQ(notice(), "n kept: row 2 too large");
  EXPECT_EQ(services_->lastAlertHint, "n kept: row 2 too large");
  /* A word among numbers makes a text column the user sees as such; words
     only, or numbers only: nothing to tell either. */
  ASSERT_EQ(Import("n\tm\n1\t1\n2\t2\nn/a\t3\n", strict, &columns), noErr);
  EXPECT_EQ(GetVariableDataType(columns[0]), kTextType);
  EXPECT_EQ(notice(), "");
  ASSERT_EQ(Import("n\tm\nx\t1\ny\t2\n", strict, &columns), noErr);
  EXPECT_EQ(notice(), "");
  ASSERT_EQ(Import("n\tm\n1\t1\n2\t2\n", strict, &columns), noErr);
  EXPECT_EQ(notice(), "");
}

/* A zero byte is in no value or name: the field that holds one is read as
   empty (not as its neighbours joined) and counted, wherever it stands in
   the field; a line of zero bytes alone is no row. */
TEST_F(TextImport, FieldsHoldingAZeroByteAreEmptyAndCounted) {
  using namespace std::string_literals;
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("1\tp\n2\0"s "3\tb\0x\n\0\0\n4\t\"q\0\"\n5\tr\0\n"s, Options(), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"1", "?", "4", "5"}));
  EXPECT_EQ(Cells(columns[1]), (std::vector<std::string>{"p", "", "", ""}));
  EXPECT_EQ(TextImportNulFields(), 4);
  EXPECT_EQ(TextImportUnreadValues(), 0);
  /* In the names line, the name is left empty: the column gets its
     default name. */
  ASSERT_EQ(Import("a\0b\tc\n1\t2\n"s, Options(true), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Name(columns[0]), "Column 1");
  EXPECT_EQ(Name(columns[1]), "c");
  EXPECT_EQ(TextImportNulFields(), 1);
  ASSERT_EQ(Import("1\n2\n", Options(), &columns), noErr);
  EXPECT_EQ(TextImportNulFields(), 0);
}

/* A file with bytes past ASCII that are not UTF-8 throughout is read as
   Windows-1252, as before, and the import says so; plain ASCII and UTF-8
   are not told. */
TEST_F(TextImport, AFileReadAsWindows1252IsTold) {
  std::vector<ObjectID> columns;
  FileImport("w\tn\ncaf\xC3\xA9\t1\ncaf\xE9\t2\n", FileOptions('\t'), &columns);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Text(columns[0], 2), "caf\x8E");  // é in the program's set
  EXPECT_TRUE(TextImportReadAsWindows());
  FileImport("w\tn\ncaf\xC3\xA9\t1\n", FileOptions('\t'), &columns);
  EXPECT_EQ(Text(columns[0], 1), "caf\x8E");
  EXPECT_FALSE(TextImportReadAsWindows());
  FileImport("w\tn\ncafe\t1\n", FileOptions('\t'), &columns);
  EXPECT_FALSE(TextImportReadAsWindows());
}

/* The progress window of a file's import runs over both of its passes
   through the file, the scan and the storing, and ends full. */
struct ImportProgressSeen {
  SInt32 maximum = 0, highest = 0, moves = 0;
};
ImportProgressSeen gImportSeen;
void* ShowImportProgress(ConstStr255Param, SInt32 maximum) {
  gImportSeen.maximum = maximum;
  return &gImportSeen;
}
void MoveImportProgress(void*, SInt32 value) {
  ++gImportSeen.moves;
  gImportSeen.highest = std::max(gImportSeen.highest, value);
}
void RemoveImportProgress(void*) {}

TEST_F(TextImport, TheProgressOfAFileImportReachesItsEnd) {
  DataFileProgressHooks previous{};
  const DataFileProgressHooks recorded{ShowImportProgress, MoveImportProgress, RemoveImportProgress};
  InstallDataFileProgressHooks(&recorded, &previous);
  std::string text = "a\tb\n";
  for (int r = 1; r <= 40000; ++r) text += std::to_string(r) + "\tw" + std::to_string(r % 7) + "\n";
  gImportSeen = ImportProgressSeen{};
  std::vector<ObjectID> columns;
  FileImport(text, FileOptions('\t'), &columns);
  InstallDataFileProgressHooks(&previous, nullptr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_GT(gImportSeen.moves, 1);
  EXPECT_GE(gImportSeen.highest, gImportSeen.maximum * 9 / 10) << "of " << gImportSeen.maximum;
  EXPECT_LE(gImportSeen.highest, gImportSeen.maximum);
}

TEST_F(TextImport, EmptyInputGivesNoColumns) {
  std::vector<ObjectID> columns;
  EXPECT_EQ(Import("", Options(true), &columns), noErr);
  EXPECT_TRUE(columns.empty());
  EXPECT_EQ(Import("\n\n", Options(), &columns), noErr);
  EXPECT_TRUE(columns.empty());
}

TEST_F(TextImport, ThePasteReadsTheClipboardsTextStrictly) {
  nbtest::TestAppClipboard app;
  const ObjectID clipboard = app.Object();
  SInt32 count = 0;
  Handle ids = nullptr;
  EXPECT_EQ(ParseClipboardTextIntoVariables(clipboard, &count, &ids), 3);
  const std::string text = "1\tq\n2\tr\nx\tq\n";
  app.PutText(text);
  ASSERT_EQ(ParseClipboardTextIntoVariables(clipboard, &count, &ids), noErr);
  ASSERT_EQ(count, 2);
  const ObjectID first = Keep(reinterpret_cast<ObjectID*>(*ids)[0]);
  Keep(reinterpret_cast<ObjectID*>(*ids)[1]);
  DisposeHandle(ids);
  /* Strict typing: the x keeps the first column from numbers. */
  EXPECT_EQ(GetVariableDataType(first), kTextType);
  EXPECT_EQ(Cells(first), (std::vector<std::string>{"1", "2", "x"}));
  EXPECT_EQ(GetAppClipboardKind(), 2) << "the clipboard keeps its text";
}

/* A 'TEXT' file opened as a data set document: the data set's open message
   imports the document's data stream and names the data set after the
   file. */
TEST_F(TextImport, AFileImportTacksItsColumnsOntoTheDataSetInOrder) {
  const ObjectID document = Keep(OMNewObject(kTDocumentClass, 0));
  ASSERT_NE(document, 0u);
  const ObjectID dataSet = Keep(OMNewObject(kTDataSetClass, document));
  ASSERT_NE(dataSet, 0u);
  ResetStream("x\ty\r\n1\t2\r\n3\t4\r\n");
  ASSERT_EQ(SetDocumentsDataStream(document, stream_), noErr);
  InitTextImportOptions();
  nbtest::SetIndString(1008, 17, "From ^0");
  FileOpenRecord record{};
  record.fileType = 'TEXT';
  OMOpenDocumentMessage open{};
  open.header.target = dataSet;
  open.header.code = kOMOpenWithTranslator;
  open.record = &record;
  ASSERT_EQ(OMSendMessage(&open.header), kOMDone);
  EXPECT_EQ(GetDataSetColumnCount(dataSet), 3); /* and the input column */
  const ObjectID first = Keep(GetDataSetColumnVariable(dataSet, 1));
  const ObjectID second = Keep(GetDataSetColumnVariable(dataSet, 2));
  EXPECT_EQ(Name(first), "x");
  EXPECT_EQ(Numbers(second), (std::vector<double>{2, 4}));
  Str255 file, named;
  OMGetNameString(stream_, file);
  OMGetNameString(dataSet, named);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(named + 1), named[0]),
            "From " + std::string(reinterpret_cast<const char*>(file + 1), file[0]));
  /* The text is not written back: the document lets its file go, as an
     open does. Only opened, the set has nothing to save; its first edit
     changes that. */
  SetDocumentsDataStream(document, 0);
  DSWordMessage ask{};
  ask.header.target = dataSet;
  ask.header.code = kWinNeedsSaving;
  ASSERT_EQ(OMSendMessage(&ask.header), kOMDone);
  EXPECT_EQ(ask.word, 0u);
  ASSERT_EQ(SetDataSetRowCount(dataSet, 3), kOMDone);
  ASSERT_EQ(OMSendMessage(&ask.header), kOMDone);
  EXPECT_EQ(ask.word, 1u);
}

}  // namespace
