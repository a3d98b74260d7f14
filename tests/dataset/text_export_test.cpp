/*
** Text export: rows of delimited text from columns and data sets, the
** separators and line ends the options choose, missing values, and fields
** quoted so that the text reads back.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "busy_signals.h"
#include "data/text_scan_internal.h"
#include "data_set.h"
#include "data_set_files.h"
#include "formula_tokenizer.h"
#include "om_flatten.h"
#include "platform/text/macroman.h"
#include "text_transfer_fixture.h"

namespace {

using dstest::TextTransferTest;

class TextExport : public TextTransferTest {
 protected:
  Handle Ids(const std::vector<ObjectID>& ids) {
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    return h;
  }
  std::string Write(const std::vector<ObjectID>& ids, const TextExportOptions& o) {
    ResetStream("");
    Handle h = Ids(ids);
    EXPECT_EQ(WriteTextRows(stream_, SInt32(ids.size()), h, MaximumRowCount(SInt32(ids.size()), h), &o, kFalse),
              noErr);
    DisposeHandle(h);
    return StreamBytes();
  }
  ObjectID Named(ObjectID v, const char* name) {
    EXPECT_EQ(SetVariableName(v, nbtest::PStr(name)), noErr);
    return v;
  }
  static TextExportOptions Defaults() {
    InitTextExportOptions();
    TextExportOptions o;
    GetTextExportOptions(&o);
    return o;
  }
};

TEST_F(TextExport, RowsFollowTheSeparatorAndLineEndChosen) {
  const ObjectID n = Named(Column(kShortType, {1, 2, 3}), "n");
  const ObjectID t = Named(TextColumn({"x", "y", "z"}), "t");
  TextExportOptions comma = Defaults();
  comma.separator = kExportSeparatorCommaSpace;
  TextExportOptions lines = Defaults();
  lines.separator = kExportSeparatorLineEnd;
  lines.namesLine = 0;
  TextExportOptions own = Defaults();
  own.separator = kExportSeparatorOwn;
  own.ownSeparator = ';';
  own.lineEnd = kExportLineEndCR;
  struct Case {
    TextExportOptions options;
    const char* expected;
  };
  const Case cases[] = {
      {Defaults(), "n\tt\r\n1\tx\r\n2\ty\r\n3\tz\r\n"},
      {comma, "n, t\r\n1, x\r\n2, y\r\n3, z\r\n"},
      {lines, "1\r\nx\r\n2\r\ny\r\n3\r\nz\r\n"},
      {own, "n; t\r1; x\r2; y\r3; z\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write({n, t}, c.options), c.expected);
}

TEST_F(TextExport, MissingValuesAndShorterColumns) {
  const ObjectID n = Named(Column(kExtendedType, {1.5, dstest::kMissing, 2.25}), "n");
  const ObjectID t = Named(TextColumn({"a"}), "t");
  SetVariableAttributeFields(n, kExtendedType, 0, kAppearanceContinuous, 2, 0);
  EXPECT_EQ(Write({n, t}, Defaults()), "n\tt\r\n1.50\ta\r\n.\t\r\n2.25\t\r\n");
}

/* Whole numbers, their extremes, every count of digits either side of a
   power of ten, missing cells, and a shorter column, as the formatter
   writes them; wider than one span of rows. */
TEST_F(TextExport, WholeNumbersAndTheirMissingCells) {
  std::vector<double> shorts, longs;
  std::string expected = "s\tl\r\n";
  std::vector<double> shortValues = {0, -32767, 32767, dstest::kMissing, 7, -1};
  std::vector<double> longValues = {2147483647, -2147483647, dstest::kMissing, 0, 70000, -5};
  for (double ten = 10; ten <= 1e9; ten *= 10) {
    for (const double x : {ten - 1, ten, ten + 1}) {
      longValues.push_back(x);
      longValues.push_back(-x);
      if (x <= 32767) {
        shortValues.push_back(x);
        shortValues.push_back(-x);
      }
    }
  }
  for (int i = 0; i < 5000; ++i) {
    const double s = shortValues[size_t(i) % shortValues.size()];
    const double l = longValues[size_t(i) % longValues.size()];
    shorts.push_back(s);
    if (i < 4500) longs.push_back(l);
    auto text = [](double x) { return std::isnan(x) ? std::string(".") : std::to_string(static_cast<long long>(x)); };
    expected += text(s) + "\t" + (i < 4500 ? text(l) : std::string(".")) + "\r\n";
  }
  const ObjectID s = Named(Column(kShortType, shorts), "s");
  const ObjectID l = Named(Column(kLongType, longs), "l");
  EXPECT_EQ(Write({s, l}, Defaults()), expected);
}

TEST_F(TextExport, FieldsThatHoldASeparatorAQuoteOrALineEndAreQuotedAndReadBack) {
  const std::vector<std::string> texts = {"a\tb", "say \"hi\"", "two\r\nlines", "plain", std::string(255, 'w')};
  const ObjectID t = Named(TextColumn(texts), "t");
  const ObjectID n = Named(Column(kShortType, {1, 2, 3, 4, 5}), "n");
  const std::string written = Write({n, t}, Defaults());
  EXPECT_NE(written.find("\"a\tb\"\r\n2\t\"say \"\"hi\"\"\"\r\n3\t\"two\r\nlines\"\r\n4\tplain\r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find(std::string(255, 'w') + "\r\n"), std::string::npos);
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(written, Options(true), &columns), noErr);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Name(columns[1]), "t");
  EXPECT_EQ(Cells(columns[1]), texts);

  TextExportOptions comma = Defaults();
  comma.separator = kExportSeparatorCommaSpace;
  const ObjectID u = Named(TextColumn({"1,5", "x"}), "u");
  EXPECT_EQ(Write({u, t}, comma).substr(0, 18), "u, t\r\n\"1,5\", \"a\tb\"");
}

/* Numbers are quoted like any field when the separator is among their
   characters (a minus, the decimal character). */
TEST_F(TextExport, NumbersHoldingTheSeparatorAreQuoted) {
  const ObjectID s = Column(kShortType, {-5, 7});
  const ObjectID l = Column(kLongType, {-70000, 3});
  const ObjectID r = Column(kExtendedType, {-1.25, dstest::kMissing});
  SetVariableAttributeFields(r, kExtendedType, 0, kAppearanceContinuous, 2, 0);
  TextExportOptions own = Defaults();
  own.separator = kExportSeparatorOwn;
  own.ownSeparator = '-';
  own.namesLine = 0;
  EXPECT_EQ(Write({s, l, r}, own), "\"-5\"- \"-70000\"- \"-1.25\"\r\n7- 3- .\r\n");
  own.ownSeparator = '.';
  EXPECT_EQ(Write({s, l, r}, own), "-5. -70000. \"-1.25\"\r\n7. 3. \".\"\r\n");
}

/* A file of awkward values read, written and read again: exponents, a
   signed zero and a whole number past the exact doubles, empty fields and a
   short row, missing-value texts, quoted fields holding tabs, quotes and a
   line end, CR LF and CR line ends, fields past 255 characters and a line
   far longer than the others. The text written is the one expected, and
   reading it back gives every cell as it was shown, and the reals to the
   bit. */
TEST_F(TextExport, AwkwardValuesReadWrittenAndReadBackUnchanged) {
  const std::string longWords = [] {
    std::string words;
    for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i) + " ";
    return words;
  }();
  const std::string input = "id\tx\tamount\tname\tnote\r\n"
                            "1\t1.5e3\t-2.25\t\"a\tb\"\tplain\r\n"
                            "2\t-2E-2\t\t\"say \"\"hi\"\"\"\t" + longWords + "\r\n"
                            "3\t6.02e+23\t7\t\t\"two\r\nlines\"\r\n"
                            "4\t\t0.125\tsolo\r"
                            "5\t?\t-0.5e-1\tw012345\t\"x, y\"\r\n"
                            "6\t9007199254740993\t0.1\t.\t  padded  \r\n"
                            "7\t-0.000\t123456.785\t\"\"\tlast\r\n";
  std::vector<ObjectID> first;
  ASSERT_EQ(Import(input, Options(true), &first), noErr);
  ASSERT_EQ(first.size(), 5u);
  const UInt32 types[] = {kShortType, kExtendedType, kExtendedType, kTextType, kTextType};
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(GetVariableDataType(first[i]), types[i]) << i;

  TextExportOptions o = Defaults();
  const std::string written = Write(first, o);
  const std::string expected = "id\tx\tamount\tname\tnote\r\n"
                               "1\t1500.000\t-2.250\t\"a\tb\"\tplain\r\n"
                               "2\t-.020\t.\t\"say \"\"hi\"\"\"\t" + longWords.substr(0, 255) + "\r\n"
                               "3\t6.02E23\t7.000\t\t\"two\r\nlines\"\r\n"
                               "4\t.\t.125\tsolo\t\r\n"
                               "5\t.\t-.050\tw012345\tx, y\r\n"
                               "6\t9007199254740992.000\t.100\t\tpadded\r\n"
                               "7\t-0.000\t123456.785\t\tlast\r\n";
  EXPECT_EQ(written, expected);

  std::vector<ObjectID> second;
  ASSERT_EQ(Import(written, Options(true), &second), noErr);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(Name(second[i]), Name(first[i]));
    EXPECT_EQ(GetVariableDataType(second[i]), types[i]) << i;
    EXPECT_EQ(Cells(second[i]), Cells(first[i])) << i;
    /* The reals are written with all the digits they need. */
    if (i == 1 || i == 2) {
      const std::vector<double> a = Numbers(first[i]), b = Numbers(second[i]);
      ASSERT_EQ(a.size(), b.size());
      for (size_t r = 0; r < a.size(); ++r) EXPECT_EQ(std::memcmp(&a[r], &b[r], sizeof(double)), 0) << i << " " << r;
    }
  }
}

TEST_F(TextExport, NominalValuesAsNamesLevelNumbersOrWrapped) {
  TextImportOptions levels = Options();
  levels.textsNotLevels = 0;
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import("b\na\nc\na\n", levels, &columns), noErr);
  ASSERT_EQ(columns.size(), 1u);
  Named(columns[0], "g");
  TextExportOptions numbers = Defaults();
  numbers.levelNumbers = 1;
  TextExportOptions wrapped = Defaults();
  wrapped.wrapTexts = 1;
  EXPECT_EQ(Write(columns, Defaults()), "g\r\nb\r\na\r\nc\r\na\r\n");
  EXPECT_EQ(Write(columns, numbers), "g\r\n2\r\n1\r\n3\r\n1\r\n");
  EXPECT_EQ(Write(columns, wrapped), "\"g\"\r\n\"b\"\r\n\"a\"\r\n\"c\"\r\n\"a\"\r\n");
}

TEST_F(TextExport, ADataSetIsWrittenWithoutItsInputColumnAndTheStreamIsCutAfterIt) {
  const ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
  const ObjectID n = Named(Column(kShortType, {4, 5}), "n");
  Handle ids = Ids({n});
  ASSERT_EQ(TackVariablesOntoDataSet(ds, 1, ids, 1), noErr);
  DisposeHandle(ids);
  ResetStream(std::string(100, 'z'));
  const TextExportOptions o = Defaults();
  ASSERT_EQ(ExportDataSetAsTextWithOptions(ds, stream_, &o), noErr);
  SInt32 length = 0;
  ASSERT_EQ(ReturnStreamLength(stream_, &length), noErr);
  EXPECT_EQ(StreamBytes(), "n\r\n4\r\n5\r\n");
  EXPECT_EQ(length, 9);
}

/* Saving a data set as 'TEXT' goes through its write message with the
   program-wide options, writes UTF-8, and does not count as saving the
   data set itself. */
TEST_F(TextExport, ADataSetSavedAsTextWritesItsRowsThroughTheWriteMessage) {
  const ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
  const ObjectID n = Named(Column(kShortType, {4, 5}), "n");
  const ObjectID t = Named(TextColumn({"caf\x8E", "a\tb"}), "t");
  Handle ids = Ids({n, t});
  ASSERT_EQ(TackVariablesOntoDataSet(ds, 2, ids, 1), noErr);
  DisposeHandle(ids);
  OMSendSimpleMsg(ds, kWinDocumentChanged);
  InitTextExportOptions();
  ResetStream(std::string(100, 'z'));
  DataSetWriteFileMessage m{};
  m.header.target = ds;
  m.header.code = kWinWriteByType;
  m.fileType = 'TEXT';
  m.stream = stream_;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(StreamBytes(), "n\tt\r\n4\tcaf\xC3\xA9\r\n5\t\"a\tb\"\r\n");
  EXPECT_EQ(ReturnDataSetPtr(ds)->modified, 1);
}

}  // namespace

namespace {

/* Values that reach every branch of the real formatter: ties at the
   decimals, values that round to zero or up to the next power of ten, both
   sides of the fixed range, tiny and huge, infinities, signed zeros. */
std::vector<double> RealValues() {
  std::vector<double> v = {0.0, -0.0, 0.5, -0.5, 0.125, 0.375, 2.5, 0.005, 0.0049, 0.995, 9.995, -9.995, 0.999999,
                           1.0, -1.0, 1.005, 123456.785, 1e14, 99999999999999.9, 999999999999999.0, 1e15, 1e16,
                           1e22, 1.7976931348623157e308, 5e-324, 2.2250738585072014e-308, 1e-7, -3e-5, 0.1, 0.2,
                           0.3, 1.0 / 3, 2.0 / 3, 12345.0, -7.0, 4503599627370496.5, INFINITY, -INFINITY,
                           dstest::kMissing};
  std::mt19937_64 random(20261214);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> power(-12, 18);
  std::uniform_int_distribution<int> whole(-100000, 100000);
  for (int i = 0; i < 1500; ++i) {
    v.push_back(unit(random) * std::pow(10.0, power(random)));
    v.push_back(double(whole(random)));
    v.push_back(double(whole(random)) / 1000);
    double bits;
    const UInt64 r = random();
    std::memcpy(&bits, &r, sizeof bits);
    v.push_back(bits);
  }
  return v;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

/* What a written real reads back as: the local decimal character taken
   for the point; NaN for a text that is no number. */
double ReadBack(const std::string& line, char local) {
  std::string number = line;
  for (char& c : number) {
    if (c == local) c = '.';
  }
  const char* from = number.c_str();
  if (*from == '-') ++from;
  double x = NAN;
  const auto result = std::from_chars(from, number.c_str() + number.size(), x);
  if (result.ec != std::errc() || result.ptr != number.c_str() + number.size()) return NAN;
  return number[0] == '-' ? -x : x;
}

int DecimalsOf(const std::string& line, char local) {
  const size_t point = line.find(local);
  return point == std::string::npos ? 0 : int(line.size() - point - 1);
}

/* The lines column v was written as, each read back as the cell's double
   to the bit (a single's float), with at least the column's decimals in
   the fixed layout; the missing value's text for a missing cell and the
   formatter's text for an infinity. When `asShown`, a value whose text
   from the formatter reads back as itself is written as that very text. */
void ExpectRoundTripLines(ObjectID v, const std::vector<std::string>& lines, const std::vector<double>& values,
                          const std::string& context, bool asShown = false) {
  UInt32 type = 0, appearance = 0;
  UInt8 flavor = 0;
  UInt16 shown = 0;
  ObjectID category = 0;
  GetVariableAttributeFields(v, &type, &flavor, &appearance, &shown, &category);
  Str255 alternate;
  GetMissingValueText(alternate, kTrue);
  const char local = char(GetFormulaNumberFormat()->decimalChar);
  ASSERT_EQ(lines.size(), values.size());
  for (size_t row = 0; row < values.size(); ++row) {
    Finger f;
    ClearFinger(&f);
    ASSERT_EQ(GetValue(&f, v, UInt32(row + 1), 0, nullptr), noErr);
    Str255 text;
    MString(text, &f, SInt16(shown), 32765);
    const std::string formatted(reinterpret_cast<const char*>(text + 1), text[0]);
    const bool missing = IsMissing(&f);
    double x = 0;
    ConvertType(&f, &x);
    DisposeFinger(&f);
    const std::string where = context + " digits " + std::to_string(shown) + " value " + std::to_string(values[row]) +
                              " written " + lines[row];
    if (missing) {
      ASSERT_EQ(lines[row], std::string(reinterpret_cast<const char*>(alternate + 1), alternate[0])) << where;
      continue;
    }
    if (!std::isfinite(x)) {
      ASSERT_EQ(lines[row], formatted) << where;
      continue;
    }
    /* A single's text reads back as that single. */
    const bool single = type == kSingleType;
    const double back = single ? double(float(ReadBack(lines[row], local))) : ReadBack(lines[row], local);
    const double expected = single ? double(float(x)) : x;
    ASSERT_EQ(std::memcmp(&back, &expected, sizeof back), 0) << where;
    const bool exponent = lines[row].find_first_of("eE") != std::string::npos;
    if (!exponent && flavor != kFlavorScientific && flavor != kFlavorEngineering) {
      ASSERT_GE(DecimalsOf(lines[row], local), std::min<int>(shown, 30)) << where;
    }
    const double shownBack = single ? double(float(ReadBack(formatted, local))) : ReadBack(formatted, local);
    if (asShown && formatted.find_first_of("eE") == std::string::npos && !std::isnan(shownBack) &&
        std::memcmp(&shownBack, &expected, sizeof shownBack) == 0 && (std::signbit(x) == (formatted[0] == '-'))) {
      ASSERT_EQ(lines[row], formatted) << where;
    }
  }
}

}  // namespace

/* Every real is written so that it reads back as the same number, with at
   least the column's decimals, whatever route the export takes. */
TEST_F(TextExport, RealNumbersAreWrittenToReadBackBitForBit) {
  const std::vector<double> values = RealValues();
  TextExportOptions o = Defaults();
  o.namesLine = 0;
  /* The local decimal character is put back even when a case fails. */
  struct DecimalCharGuard {
    FormulaNumberFormat& format = const_cast<FormulaNumberFormat&>(*GetFormulaNumberFormat());
    const unsigned char kept = format.decimalChar;
    ~DecimalCharGuard() { format.decimalChar = kept; }
  } guard;
  FormulaNumberFormat& format = guard.format;
  for (const unsigned char local : {UInt8('.'), UInt8(',')}) {
    format.decimalChar = local;
    for (const UInt32 type : {kDoubleType, kExtendedType, kSingleType}) {
      const ObjectID v = Column(type, values);
      for (UInt8 flavor = 0; flavor <= 5; ++flavor) {
        for (const UInt16 digits : {0, 1, 2, 3, 4, 6, 9, 14, 15, 16, 20}) {
          SetVariableAttributeFields(v, type, flavor, kAppearanceContinuous, digits, 0);
          ExpectRoundTripLines(v, Lines(Write({v}, o)), values,
                               "type " + std::to_string(type) + " flavor " + std::to_string(flavor) + " decimal " +
                                   std::string(1, char(local)));
          ASSERT_FALSE(HasFatalFailure());
        }
      }
    }
  }
}

/* Many decimals of the kinds a data file holds (a whole count of units of
   the last decimal, a little off, either sign, up to the limit of the
   quick layout and past it): each reads back bit for bit, and one that the
   formatter's text at the column's decimals already gives is written as
   that text, so ordinary data looks as it is shown. */
TEST_F(TextExport, ManyDecimalsReadBackAndLookAsShown) {
  std::mt19937_64 random(20261215);
  std::uniform_int_distribution<int> magnitude(0, 15);
  std::uniform_int_distribution<int> nudge(-3, 3);
  TextExportOptions o = Defaults();
  o.namesLine = 0;
  for (const UInt16 digits : {0, 1, 2, 3, 4, 6, 9, 12}) {
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
      const double units = std::floor(double(random() % 1000000007) * std::pow(10.0, magnitude(random) - 6));
      double x = units / std::pow(10.0, digits);
      for (int k = nudge(random); k != 0; k += k > 0 ? -1 : 1) x = std::nextafter(x, k > 0 ? INFINITY : -INFINITY);
      values.push_back(i % 2 == 0 ? x : -x);
    }
    const ObjectID v = Column(kExtendedType, values);
    SetVariableAttributeFields(v, kExtendedType, 0, kAppearanceContinuous, digits, 0);
    ExpectRoundTripLines(v, Lines(Write({v}, o)), values, "exte fixed", true);
    ASSERT_FALSE(HasFatalFailure());
  }
}

/* Reals of 14, 15 and 16 significant digits at powers of ten from `low`
   to `high` (each read from its decimal text), each beside the doubles
   either side of it. */
std::vector<double> FileReals(std::mt19937_64& random, int low, int high) {
  std::vector<double> values;
  for (int power = low; power <= high; ++power) {
    for (int i = 0; i < 60; ++i) {
      const int k = 14 + i % 3;
      std::string digits = std::to_string(1 + random() % 9);
      while (int(digits.size()) < k) digits += char('0' + random() % 10);
      if (i % 5 == 0) digits.back() = '0';
      const double x = std::stod(digits + "e" + std::to_string(power - k + 1));
      for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY)}) values.push_back(y);
    }
  }
  return values;
}

/* The text a real of a double column is written as in the fixed layout
   (those that need no exponent): the correctly rounded text with the
   column's decimals or the shortest round trip's, whichever are more, as
   the general conversion gives it, with no zero before the point. Values
   of every length of shortest digits, powers of two and their neighbours
   (whose doubles either side lie at different distances), near halves. */
TEST_F(TextExport, FixedRealsAreTheCorrectlyRoundedTextWithTheirDecimals) {
  std::mt19937_64 random(20261216);
  std::vector<double> values;
  for (int i = 0; i < 6000; ++i) {
    /* k significant digits at a power of ten that keeps the layout fixed. */
    const int k = 1 + int(random() % 17);
    const int power = int(random() % 24) - 12;
    std::string digits = std::to_string(1 + random() % 9);
    while (int(digits.size()) < k) digits += char('0' + random() % 10);
    const double x = std::stod(digits + "e" + std::to_string(power - k + 1));
    values.push_back(x);
    values.push_back(-std::nextafter(x, INFINITY));
    values.push_back(x + 0.5 * std::pow(10.0, power - 2));
  }
  for (int p = -30; p <= 49; ++p) {
    const double x = std::ldexp(1.0, p);
    for (const double y : {x, std::nextafter(x, 0.0), std::nextafter(x, INFINITY), 3 * x, -x}) values.push_back(y);
  }
  /* Reals of 14 to 16 significant digits, as data files hold them, from
     far below one to the longest fixed layout, and their neighbours. */
  for (const double x : FileReals(random, -24, 16)) values.push_back(x);
  TextExportOptions o = Defaults();
  o.namesLine = 0;
  for (const auto& [type, digits] : std::vector<std::pair<UInt32, UInt16>>{
           {kExtendedType, 0}, {kExtendedType, 2}, {kExtendedType, 9}, {kExtendedType, 16}, {kDoubleType, 5},
           {kDoubleType, 14}}) {
    const ObjectID v = Column(type, values);
    SetVariableAttributeFields(v, type, 0, kAppearanceContinuous, digits, 0);
    /* The decimals the column keeps (a column may hold fewer than asked). */
    UInt32 kept = 0, appearance = 0;
    UInt8 flavor = 0;
    UInt16 shown = 0;
    ObjectID category = 0;
    GetVariableAttributeFields(v, &kept, &flavor, &appearance, &shown, &category);
    const std::vector<std::string> lines = Lines(Write({v}, o));
    ASSERT_EQ(lines.size(), values.size());
    for (size_t row = 0; row < values.size(); ++row) {
      const double a = std::fabs(values[row]);
      char buffer[400];
      auto end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific).ptr;
      const std::string shortest(buffer, end);
      const size_t e = shortest.find('e');
      const int exponent = std::stoi(shortest.substr(e + 1));
      const int count = int(e) - (e > 1 ? 1 : 0);
      const int decimals = std::max<int>(shown, count - 1 - exponent);
      if (exponent >= 17 || std::max(exponent + 1, 1) + decimals + 2 > 32) continue;
      end = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::fixed, decimals).ptr;
      std::string expected(buffer, end);
      if (expected.size() > 1 && expected[0] == '0' && expected[1] == '.') expected.erase(0, 1);
      if (std::signbit(values[row])) expected.insert(0, "-");
      ASSERT_EQ(lines[row], expected) << "type " << type << " digits " << digits << " value " << shortest;
    }
  }
}

/* A real of the scientific flavor is written with its shortest round-trip
   digits, as the general conversion gives them: "7.5E-12",
   "1.23456789012345E30". */
TEST_F(TextExport, TheExponentFormCarriesTheShortestDigits) {
  std::mt19937_64 random(20261217);
  std::vector<double> values = FileReals(random, -40, 40);
  for (size_t i = 1; i < values.size(); i += 4) values[i] = -values[i];
  TextExportOptions o = Defaults();
  o.namesLine = 0;
  const ObjectID v = Column(kDoubleType, values);
  SetVariableAttributeFields(v, kDoubleType, kFlavorScientific, kAppearanceContinuous, 0, 0);
  const std::vector<std::string> lines = Lines(Write({v}, o));
  ASSERT_EQ(lines.size(), values.size());
  for (size_t row = 0; row < values.size(); ++row) {
    char buffer[64];
    char* end = std::to_chars(buffer, buffer + sizeof buffer, values[row], std::chars_format::scientific).ptr;
    /* "-1.5e-07" is written "-1.5E-7". */
    const std::string shortest(buffer, end);
    const size_t e = shortest.find('e');
    const int exponent = std::stoi(shortest.substr(e + 1));
    const std::string expected = shortest.substr(0, e) + "E" + std::to_string(exponent);
    ASSERT_EQ(lines[row], expected) << "row " << row;
  }
}

namespace {

using dstest::TextTransferTest;

/* Rows laid out on several threads: the same bytes as on one, under every
   option, through a stop, and on one thread where a column needs the
   formatter. */
class ThreadedExport : public TextTransferTest {
 protected:
  void TearDown() override {
    nbtext_export::SetExportThreads(0, 0);
    TextTransferTest::TearDown();
  }

  /* A little more than three spans of rows. */
  static constexpr int kRows = 3 * 4096 + 37;

  ObjectID NamedColumn(ObjectID v, const char* name) {
    EXPECT_EQ(SetVariableName(v, nbtest::PStr(name)), noErr);
    return v;
  }

  /* Texts that need quotes under one option or another, empty ones, high
     characters; levels; whole numbers; reals of many magnitudes; missing
     cells; a shorter column. */
  std::vector<ObjectID> EveryKind() {
    const std::vector<std::string> texts = {"plain", "a\tb", "say \"hi\"", "", " lead", "x,y", "caf\x8E",
                                            "two\r\nlines", "1;2", std::string(200, 'w')};
    std::vector<std::string> t;
    std::vector<double> shorts, longs, reals, fewer;
    std::string levels;
    const char* names[] = {"red", "green", "sky blue", "a;b", "caf\x8E"};
    for (int i = 0; i < kRows; ++i) {
      t.push_back(texts[size_t(i) % texts.size()]);
      levels += std::string(names[(i * 7) % 5]) + "\n";
      shorts.push_back(i % 11 == 0 ? dstest::kMissing : double(i % 65535 - 32767));
      longs.push_back(i % 13 == 0 ? dstest::kMissing : double(i) * 174763.0 - 2e9);
      const double magnitudes[] = {1e-300, 1e-7, 0.001, 1, 1000, 1e15, 1e22, 1e300};
      const double x = (i % 17 == 0) ? dstest::kMissing
                       : (i % 19 == 0) ? -0.0
                                       : (i % 2 ? -1 : 1) * (double(i) / 3.0 + 0.125) * magnitudes[i % 8];
      reals.push_back(i % 5 == 0 ? double(i) / 100.0 : x);
      if (i < kRows - 5000) fewer.push_back(double(i) + 0.5);
    }
    TextImportOptions asLevels = Options();
    asLevels.textsNotLevels = 0;
    std::vector<ObjectID> imported;
    EXPECT_EQ(Import(levels, asLevels, &imported), noErr);
    EXPECT_EQ(imported.size(), 1u);
    const ObjectID real = NamedColumn(Column(kExtendedType, reals), "r, real");
    SetVariableAttributeFields(real, kExtendedType, 0, kAppearanceContinuous, 3, 0);
    return {NamedColumn(TextColumn(t), "t"), NamedColumn(imported.at(0), "level"),
            NamedColumn(Column(kShortType, shorts), "s"), NamedColumn(Column(kLongType, longs), "l"), real,
            NamedColumn(Column(kExtendedType, fewer), "fewer")};
  }

  std::string WriteOn(unsigned threads, const std::vector<ObjectID>& ids, const TextExportOptions& o,
                      OMStatus expected = noErr) {
    nbtext_export::SetExportThreads(threads, 2);
    ResetStream("");
    Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
    std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
    EXPECT_EQ(WriteTextRows(stream_, SInt32(ids.size()), h, MaximumRowCount(SInt32(ids.size()), h), &o, kFalse),
              expected);
    DisposeHandle(h);
    return StreamBytes();
  }

  static TextExportOptions FileOptions() {
    InitTextExportOptions();
    TextExportOptions o;
    GetTextExportOptions(&o);
    return o;
  }
};

TEST_F(ThreadedExport, RowsLaidOutOnThreadsAreTheBytesOfOneThread) {
  const std::vector<ObjectID> columns = EveryKind();
  const std::vector<ObjectID> noTexts(columns.begin() + 1, columns.end());
  TextExportOptions comma = FileOptions();
  comma.separator = kExportSeparatorCommaSpace;
  comma.lineEnd = kExportLineEndCR;
  TextExportOptions own = FileOptions();
  own.separator = kExportSeparatorOwn;
  own.ownSeparator = ';';
  own.levelNumbers = 1;
  own.namesLine = 0;
  /* A separator among the numbers' characters: every number is quoted. */
  TextExportOptions point = FileOptions();
  point.separator = kExportSeparatorOwn;
  point.ownSeparator = '.';
  TextExportOptions minus = FileOptions();
  minus.separator = kExportSeparatorOwn;
  minus.ownSeparator = '-';
  TextExportOptions lines = FileOptions();
  lines.separator = kExportSeparatorLineEnd;
  TextExportOptions wrapped = FileOptions();
  wrapped.wrapTexts = 1;
  struct Case {
    const char* name;
    TextExportOptions options;
    const std::vector<ObjectID>* ids;
    bool threaded;
  };
  const Case cases[] = {
      {"file defaults", FileOptions(), &columns, true},
      {"comma and CR", comma, &columns, true},
      {"own separator, level numbers", own, &columns, true},
      {"point separator", point, &columns, true},
      {"minus separator", minus, &columns, true},
      {"line end separator", lines, &columns, true},
      {"wrapped texts", wrapped, &columns, false},
      {"wrapped levels", wrapped, &noTexts, true},
  };
  for (const Case& c : cases) {
    const std::string one = WriteOn(1, *c.ids, c.options);
    const UInt32 before = nbtext_export::ThreadedExports();
    const std::string four = WriteOn(4, *c.ids, c.options);
    EXPECT_EQ(nbtext_export::ThreadedExports() - before, c.threaded ? 1u : 0u) << c.name;
    ASSERT_EQ(one.size(), four.size()) << c.name;
    EXPECT_TRUE(one == four) << c.name;
    EXPECT_GT(std::count(one.begin(), one.end(), '\r'), kRows) << c.name;
  }
  /* A file: converted to UTF-8, through the progress. */
  const ObjectID dataSet = DataSetOf(columns);
  nbtext_export::SetExportThreads(1, 2);
  const std::string one = ExportFile(dataSet);
  nbtext_export::SetExportThreads(4, 2);
  const UInt32 before = nbtext_export::ThreadedExports();
  EXPECT_TRUE(ExportFile(dataSet) == one);
  EXPECT_EQ(nbtext_export::ThreadedExports() - before, 1u);
  EXPECT_NE(one.find("caf\xC3\xA9"), std::string::npos);
}

/* A file is converted to UTF-8 wherever its one character above 127
   stands (a text in the last span of rows, a level first met there, the
   names line) and left as it is where it has none: the file's bytes are
   those the clipboard's rows become, converted whole, on one thread and
   on several. */
TEST_F(ThreadedExport, AFileIsConvertedWhereverItsCharactersAbove127Stand) {
  const auto utf8 = [](const std::string& bytes) {
    std::string out;
    for (const char c : bytes) nbtext::AppendUtf8(nbtext::MacRomanToUnicode(UInt8(c)), &out);
    return out;
  };
  enum Where { kLateText, kLateLevel, kNamesLine, kNowhere };
  for (const Where where : {kLateText, kLateLevel, kNamesLine, kNowhere}) {
    for (const unsigned threads : {1u, 4u}) {
      std::vector<std::string> texts(kRows, "plain");
      std::string levels;
      std::vector<double> reals;
      for (int i = 0; i < kRows; ++i) {
        levels += std::string(i == kRows - 3 && where == kLateLevel ? "caf\x8E" : i % 2 ? "red" : "blue") + "\n";
        reals.push_back(i / 8.0);
      }
      if (where == kLateText) texts[kRows - 2] = "na\x8Fve";
      TextImportOptions asLevels = Options();
      asLevels.textsNotLevels = 0;
      std::vector<ObjectID> imported;
      ASSERT_EQ(Import(levels, asLevels, &imported), noErr);
      const std::vector<ObjectID> columns = {NamedColumn(TextColumn(texts), where == kNamesLine ? "\x8E" : "t"),
                                             NamedColumn(imported.at(0), "level"),
                                             NamedColumn(Column(kExtendedType, reals), "x")};
      const std::string rows = WriteOn(threads, columns, FileOptions());
      const std::string file = ExportFile(DataSetOf(columns));
      ASSERT_EQ(file.size(), utf8(rows).size()) << where << " on " << threads;
      EXPECT_TRUE(file == utf8(rows)) << where << " on " << threads;
      EXPECT_EQ(file == rows, where == kNowhere) << where << " on " << threads;
    }
  }
}

TEST_F(ThreadedExport, ADateColumnKeepsTheRowsOnOneThreadAndAStopStops) {
  std::vector<double> days, wholes;
  for (int i = 0; i < kRows; ++i) {
    days.push_back(i % 9 == 0 ? dstest::kMissing : 3.5e9 + 86400.0 * i + (i % 2) * 3600.0);
    wholes.push_back(i);
  }
  const std::vector<ObjectID> dated = {NamedColumn(Column(kDateType, days), "when"),
                                       NamedColumn(Column(kLongType, wholes), "n")};
  const std::string one = WriteOn(1, dated, FileOptions());
  const UInt32 before = nbtext_export::ThreadedExports();
  EXPECT_TRUE(WriteOn(4, dated, FileOptions()) == one);
  EXPECT_EQ(nbtext_export::ThreadedExports(), before);
  /* The user's stop is answered on the rows laid out on threads too. */
  const std::string whole = WriteOn(4, {dated[1]}, FileOptions());
  for (unsigned threads : {1u, 4u}) {
    SignalStart();
    RequestComputationAbort();
    const std::string partial = WriteOn(threads, {dated[1]}, FileOptions(), kTextTransferStopped);
    SignalEnd();
    EXPECT_LT(partial.size(), whole.size()) << threads;
    EXPECT_EQ(whole.compare(0, partial.size(), partial), 0) << threads;
  }
}

/* The progress window of a data set's export as a file follows the rows
   written, on one thread and laid out on threads: it never moves back and
   ends full, the rows after the last poll included. */
std::vector<SInt32> gExportBar;
SInt32 gExportBarMaximum = 0;
void* ShowExportBar(ConstStr255Param, SInt32 maximum) {
  gExportBarMaximum = maximum;
  return &gExportBar;
}
void MoveExportBar(void*, SInt32 value) { gExportBar.push_back(value); }
void RemoveExportBar(void*) {}

TEST_F(ThreadedExport, TheProgressBarOfAnExportFollowsTheRowsToAFullBar) {
  const ObjectID dataSet = DataSetOf(EveryKind());
  DataFileProgressHooks previous{};
  const DataFileProgressHooks recorded{ShowExportBar, MoveExportBar, RemoveExportBar};
  InstallDataFileProgressHooks(&recorded, &previous);
  for (unsigned threads : {1u, 4u}) {
    nbtext_export::SetExportThreads(threads, 2);
    gExportBar.clear();
    gExportBarMaximum = 0;
    ExportFile(dataSet);
    EXPECT_EQ(gExportBarMaximum, kRows) << threads;
    ASSERT_GE(gExportBar.size(), 3u) << threads;
    EXPECT_TRUE(std::is_sorted(gExportBar.begin(), gExportBar.end())) << threads;
    EXPECT_GT(gExportBar[gExportBar.size() / 2], 0) << threads;
    EXPECT_LT(gExportBar[gExportBar.size() / 2], kRows) << threads;
    EXPECT_EQ(gExportBar.back(), kRows) << threads << ": the bar ends full";
  }
  InstallDataFileProgressHooks(&previous, nullptr);
}

TEST_F(ThreadedExport, AWriteThatFailsEndsTheExportWithItsStatusOnThreadsToo) {
  /* The file's memory runs out part way: the export answers the failed
     write's status, never success, with the rows laid out on threads as on
     one, and what reached the file is the start of the whole. */
  const std::vector<ObjectID> columns = EveryKind();
  const std::string whole = WriteOn(4, columns, FileOptions());
  ASSERT_GT(whole.size(), 600000u);
  for (const unsigned threads : {1u, 4u}) {
    ResetStream("");
    PlatformSetAllocationLimit(PlatformBytesInUse() + 400000);
    nbtext_export::SetExportThreads(threads, 2);
    Handle h = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*h, columns.data(), columns.size() * sizeof(ObjectID));
    const TextExportOptions o = FileOptions();
    const OMStatus status =
        WriteTextRows(stream_, SInt32(columns.size()), h, MaximumRowCount(SInt32(columns.size()), h), &o, kFalse);
    PlatformSetAllocationLimit(SIZE_MAX);
    DisposeHandle(h);
    EXPECT_EQ(status, memFullErr) << threads;
    const std::string partial = StreamBytes();
    EXPECT_GT(partial.size(), 100000u) << threads;
    EXPECT_LT(partial.size(), whole.size()) << threads;
    EXPECT_EQ(whole.compare(0, partial.size(), partial), 0) << threads;
  }
}

}  // namespace
