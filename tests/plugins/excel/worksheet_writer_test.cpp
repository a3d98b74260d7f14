/*
** The worksheet writer through message 405: the records and their order,
** the cells of each kind of value, the formats chosen, the size limit and
** its alert, failures, and worksheets that read back as the data set.
*/
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_types.h"
#include "excel_fixture.h"
#include "variables.h"

namespace {

using xltest::ExcelTest;
using xltest::Records;
using xltest::Written;

// Each test builds columns, saves them as a data set into a string, splits that string into
// records and checks the records or opens the bytes again. The class keeps no state of its own.
// Its helpers only work on a record list, so a test may save several times and look at each result
// separately.
class WorksheetWriter : public ExcelTest {
 protected:
  // The copies keep the order of the file, so index k is the k-th record of that kind. The list is
  // empty when there is none, and callers therefore use at(0) for a record that must exist: it
  // throws instead of reading past the end.
  static std::vector<Written> Of(const std::vector<Written>& records, UInt16 id) {
    std::vector<Written> out;
    std::copy_if(records.begin(), records.end(), std::back_inserter(out), [id](const Written& w) { return w.id == id; });
    return out;
  }
  static std::vector<UInt16> Ids(const std::vector<Written>& records) {
    std::vector<UInt16> out;
    for (const Written& w : records) out.push_back(w.id);
    return out;
  }
  /* The format string of an XF of a written sheet. */
  static std::string FormatOfXF(const std::vector<Written>& records, UInt16 xf) {
    // The lookup takes two steps: byte 1 of the XF's body is a format number, and that number
    // counts the FORMAT records from 0 in the order written. In the FORMAT body, byte 2 is the
    // text's length and the text starts at byte 3. An index beyond either list gives "?", which no
    // expected format equals.
    const std::vector<Written> xfs = Of(records, excel::kXF4), formats = Of(records, excel::kFormat4);
    if (xf >= xfs.size()) return "?";
    const size_t number = UInt8(xfs[xf].body[1]);
    if (number >= formats.size()) return "?";
    return formats[number].body.substr(3, UInt8(formats[number].body[2]));
  }
};

TEST_F(WorksheetWriter, NoRowsWriteTheNamesRowInTheRecordOrder) {
  std::vector<ObjectID> columns = {Column(kShortType, {}), Column(kExtendedType, {}), TextColumn({})};
  for (size_t i = 0; i < columns.size(); ++i) SetVariableName(columns[i], nbtest::PStr(std::string(1, char('a' + i)).c_str()));
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf(columns), &bytes), kOMDone);
  const std::vector<Written> records = Records(bytes);
  // The comparison of the first ten ids takes begin() + 10, which would run past the end of a
  // shorter list.
  ASSERT_GE(records.size(), 10u);
  std::vector<UInt16> ids = Ids(records);
  /* BOF, CODEPAGE, DATEMODE, six fonts, the format count, formats, XF, STYLE, DIMENSIONS, cells, EOF. */
  EXPECT_EQ(std::vector<UInt16>(ids.begin(), ids.begin() + 10),
            (std::vector<UInt16>{0x0409, 0x0042, 0x0022, 0x0231, 0x0231, 0x0231, 0x0231, 0x0231, 0x0231, 0x0056}));
  // The length is passed because the body starts with a zero byte; without it the string would end
  // there and be empty.
  EXPECT_EQ(records[0].body, std::string("\x00\x00\x10\x00\x00\x00", 6));
  EXPECT_EQ(records[2].U16(0), 1);
  EXPECT_EQ(ids.back(), excel::kEOF);
  // A record that is absent gets the position ids.size(), which cannot be less than any other
  // position, so the next comparison in the chain fails.
  const auto at = [&](UInt16 id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
  EXPECT_LT(at(excel::kFormat4), at(excel::kXF4));
  EXPECT_LT(at(excel::kXF4), at(excel::kStyle));
  EXPECT_LT(at(excel::kStyle), at(excel::kDimensions));
  EXPECT_EQ(Of(records, excel::kXF4).size(), 20u);
  const Written dimensions = Of(records, excel::kDimensions).at(0);
  // Five little-endian words: first row 0, one past the last row 1, first column 0, one past the
  // last column 3, and a closing 0. Without data rows the names row alone makes the row bound 1.
  EXPECT_EQ(dimensions.body, std::string("\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00", 10));
  // A cell's body starts with three words, row at 0, column at 2 and XF at 4, so its value or text
  // begins at byte 6.
  const std::vector<Written> labels = Of(records, excel::kLabel);
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(labels[2].Text(6), "c");
  EXPECT_EQ(labels[2].U16(4), 15) << "the names row has the default cell format";
  EXPECT_TRUE(Of(records, excel::kNumber).empty());

  // A data set without columns still writes DIMENSIONS, with a column bound of 0, but has no names
  // to write.
  ASSERT_EQ(Save(DataSetOf({}), &bytes), kOMDone);
  EXPECT_EQ(Of(Records(bytes), excel::kDimensions).at(0).U16(6), 0);
  EXPECT_TRUE(Of(Records(bytes), excel::kLabel).empty());
}

TEST_F(WorksheetWriter, CellsHoldNumbersDatesAndTextsWithTheirFormats) {
  // Dates are held in seconds and written in days: 86400 becomes the cell value 1.0.
  const ObjectID when = Column(kDateType, {86400, 2 * 86400.0, dstest::kMissing});
  SetVariableAttributeFields(when, kDateType, 8, kAppearanceContinuous, 0, 0);
  const ObjectID also = Column(kDateType, {5 * 86400.0, 5 * 86400.0, 5 * 86400.0});
  SetVariableAttributeFields(also, kDateType, 8, kAppearanceContinuous, 0, 0);
  const ObjectID x = Column(kExtendedType, {1.5, dstest::kMissing, -2});
  const ObjectID t = TextColumn({"one", "", "three"});
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf({when, also, x, t}), &bytes), kOMDone);
  const std::vector<Written> records = Records(bytes);
  // The cells come row by row, not column by column. Rows 1, 2 and 3 give three, two and two
  // numbers, so indexes 0 to 2 are row 1 and index 5 is the first number of row 3.
  const std::vector<Written> numbers = Of(records, excel::kNumber);
  /* Row 1: 1.0, 0, 1.5; row 2: 2.0, 0; row 3: 0, -2. */
  ASSERT_EQ(numbers.size(), 7u);
  EXPECT_EQ(numbers[0].U16(0), 1);
  EXPECT_EQ(numbers[0].F64(6), 1.0);
  const UInt16 dateXF = numbers[0].U16(4);
  // XFs 0 to 19 are written for every sheet, as the test without rows counts, so the first one
  // added for a column's format is number 20. Both date columns use it, which makes 21 in all.
  EXPECT_GE(dateXF, 20);
  EXPECT_EQ(FormatOfXF(records, dateXF), "m/d/yy");
  EXPECT_EQ(numbers[1].U16(4), dateXF) << "two variables of one format share its XF";
  EXPECT_EQ(Of(records, excel::kXF4).size(), 21u);
  EXPECT_EQ(numbers[2].F64(6), 1.5);
  EXPECT_EQ(numbers[5].U16(2), 1) << "the missing date of row 3 leaves its cell out";
  EXPECT_EQ(numbers[6].F64(6), -2);
  const std::vector<Written> labels = Of(records, excel::kLabel);
  // Four names and two texts: the empty text of row 2 writes no label. The names row is row 0, so
  // "three" lies in row 3.
  ASSERT_EQ(labels.size(), 4u + 2u);
  EXPECT_EQ(labels[4].Text(6), "one");
  EXPECT_EQ(labels[5].U16(0), 3);
}

TEST_F(WorksheetWriter, LargerDataSetsAlertAndAreCutToTheWorksheet) {
  struct Case {
    SInt32 rows;
    SInt32 columns;
    bool alert;
  };
  // Each pair of cases straddles one limit. A worksheet has 16384 rows and the names row takes
  // one, so 16383 rows of data still fit; across, 256 columns fit.
  const Case cases[] = {{16383, 1, false}, {16384, 1, true}, {1, 256, false}, {1, 257, true}};
  for (const Case& c : cases) {
    std::vector<ObjectID> columns;
    // No value is missing, so the count of NUMBER records below equals the count of cells kept.
    for (SInt32 i = 0; i < c.columns; ++i) columns.push_back(Column(kShortType, std::vector<double>(size_t(c.rows), 1)));
    const ObjectID dataSet = DataSetOf(columns);
    // Answer 1 goes on and writes the part that fits; answer 2 cancels the save.
    for (SInt16 answer : {1, 2}) {
      xltest::AnswerAlerts(answer);
      std::string bytes;
      const OMStatus status = Save(dataSet, &bytes);
      EXPECT_EQ(xltest::Alerts().count, c.alert ? 1 : 0) << c.rows << " x " << c.columns;
      if (c.alert) {
        Str255 text;
        GetIndString(text, excel::kMessageTexts, excel::kTooLargeItem);
        // The resource text is a Pascal string: byte 0 holds the length and the characters start
        // at byte 1.
        EXPECT_EQ(xltest::Alerts().text, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
      }
      if (c.alert && answer == 2) {
        EXPECT_EQ(status, excel::kCancelled);
        continue;
      }
      ASSERT_EQ(status, kOMDone);
      const std::vector<Written> records = Records(bytes);
      const Written dimensions = Of(records, excel::kDimensions).at(0);
      EXPECT_EQ(dimensions.U16(2), std::min(c.rows + 1, 16384));
      EXPECT_EQ(dimensions.U16(6), std::min(c.columns, 256));
      // With 16384 rows and one column, 16383 numbers remain; with one row and 257 columns, 256
      // remain.
      EXPECT_EQ(Of(records, excel::kNumber).size(), size_t(std::min(c.rows, 16383) * std::min(c.columns, 256)));
      // Without an alert the answer is never asked for, so a second round would only repeat the
      // first.
      if (answer == 1 && !c.alert) break;
    }
  }
}

/* A variable whose values cannot be read. */
OMStatus Unreadable(OMMessage* m) {
  constexpr SInt32 kGetValue = 923;
  constexpr OMStatus kBroken = -5555;
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  // Only reading a value fails. Other messages go on to the data column class, so the column can
  // be filled and put into a data set like its neighbours.
  if (m->code == kGetValue) return kBroken;
  return OMInheritMessage(m);
}

TEST_F(WorksheetWriter, ValueThatCannotBeReadFailsTheSaveInAnyColumn) {
  const ClassID broken = AddClass(Unreadable, kTDataVariableClass, "Unreadable", 'Unrd');
  // The unreadable column stands first, in the middle and last in turn. Its own status has to come
  // back from the save unchanged, and the readable columns around it must not hide it.
  for (size_t position : {0u, 1u, 2u}) {
    std::vector<ObjectID> columns = {Column(kShortType, {1, 2}), Column(kShortType, {3, 4})};
    columns.insert(columns.begin() + long(position), Column(kShortType, {5, 6}, broken));
    std::string bytes;
    EXPECT_EQ(Save(DataSetOf(columns), &bytes), -5555) << "unreadable column " << position;
  }
}

/* A column class that answers every message as the data column does, but
   is not the data column itself: the writer asks it cell by cell. */
OMStatus PassThrough(OMMessage* m) {
  if (m->code == kOMClassInitialize || m->code == kOMClassDispose) return kOMDone;
  return OMInheritMessage(m);
}

/* Plain data columns are written from their blocks, any other column cell
   by cell through GetValue: both must give the same bytes, for every type
   a column's block holds, its missing values and its edge values. */
TEST_F(WorksheetWriter, ColumnsReadFromTheirBlocksWriteTheBytesOfCellByCell) {
  const ClassID asked = AddClass(PassThrough, kTDataVariableClass, "PassThrough", 'Pass');
  const double kInf = HUGE_VAL;
  // All thirteen numbers go into each of the seven types below, so an edge value of one type is
  // also tried on the others.
  const std::vector<double> numbers = {1.5, dstest::kMissing, -2, 0, -0.0, 32767, -32767, 2147483647.0,
                                       -2147483647.0, 1e300, kInf, 86400 * 40000.5, 1.0 / 3};
  // The text of 255 characters is the longest that a length byte can count. There are six texts
  // against thirteen numbers, so the text column also ends before the others.
  const std::vector<std::string> texts = {"one", "", "Z\x9Frich", std::string(255, 'w'), "n/a", "x"};
  struct Kind {
    UInt32 type;
    UInt8 flavor;
  };
  const Kind kinds[] = {{kShortType, 0}, {kLongType, 0},   {kExtendedType, 0}, {kDateType, 8},
                        {kCurrencyType, 0}, {kSingleType, 0}, {kDoubleType, 0}};
  std::string bytes[2];
  // Pass 0 uses the data column class itself and pass 1 the class derived from it; everything else
  // must be the same in both.
  for (int pass = 0; pass < 2; ++pass) {
    const ClassID c = pass == 0 ? kTDataVariableClass : asked;
    std::vector<ObjectID> columns;
    for (const Kind& k : kinds) {
      const ObjectID v = Column(k.type, numbers, c);
      SetVariableAttributeFields(v, k.type, k.flavor, kAppearanceContinuous, 2, 0);
      columns.push_back(v);
    }
    // The text column is built by hand so that it can be of class c. Its row count is set before
    // the texts are put into rows 1 to 6.
    const ObjectID t = Keep(OMNewObject(c, 0));
    SetVariableAttributeFields(t, kTextType, 0, kAppearanceContinuous, 0, 0);
    ASSERT_EQ(SetVariableRowCount(t, SInt32(texts.size())), kOMDone);
    for (size_t i = 0; i < texts.size(); ++i) SetText(t, SInt32(i + 1), texts[i]);
    columns.push_back(t);
    for (size_t i = 0; i < columns.size(); ++i) {
      // The names are written into the sheet as well, so both passes must use the same ones for
      // the bytes to agree.
      SetVariableName(columns[i], nbtest::PStr(("v" + std::to_string(i)).c_str()));
    }
    ASSERT_EQ(Save(DataSetOf(columns), &bytes[pass]), kOMDone);
    // If the columns were not of the class asked for, both passes could take the same path and the
    // comparison would prove nothing.
    ASSERT_EQ(OMGetObjectClass(columns[0]), c);
  }
  EXPECT_EQ(Of(Records(bytes[0]), excel::kNumber).size(), Of(Records(bytes[1]), excel::kNumber).size());
  // Seven columns of thirteen rows have 91 cells. The lower bound makes sure that two nearly empty
  // sheets do not pass as equal.
  EXPECT_GT(Of(Records(bytes[0]), excel::kNumber).size(), 50u);
  // Compared with EXPECT_TRUE so that a failure prints the message and not two long binary
  // strings.
  EXPECT_TRUE(bytes[0] == bytes[1]) << "the block path and the cell path wrote different bytes";
}

TEST_F(WorksheetWriter, FontsTakeTheDataSetsFontAndNineWhenItHasNoSize) {
  const ObjectID dataSet = DataSetOf({Column(kShortType, {1})});
  SInt16 font = 0, size = 0;
  ASSERT_EQ(GetDataSetFontNSize(dataSet, &font, &size), noErr);
  for (SInt16 asked : {SInt16(0), SInt16(12)}) {
    ASSERT_EQ(SetDataSetFontNSize(dataSet, font, asked), noErr);
    SInt16 now = 0;
    // The size is read back, and the expectation follows what the data set holds rather than what
    // was asked of it.
    GetDataSetFontNSize(dataSet, &font, &now);
    std::string bytes;
    ASSERT_EQ(Save(dataSet, &bytes), kOMDone);
    const std::vector<Written> fonts = Of(Records(bytes), excel::kFont);
    ASSERT_EQ(fonts.size(), 6u);
    // The first four fonts run through the combinations of bold (1) and italic (2); the last two
    // are plain again.
    const std::vector<UInt16> flags = {0, 1, 2, 3, 0, 0};
    for (size_t k = 0; k < fonts.size(); ++k) {
      // Heights are in twentieths of a point: no size gives 9 * 20 = 180, and 12 gives 240.
      EXPECT_EQ(fonts[k].U16(0), (now == 0 ? 9 : now) * 20);
      EXPECT_EQ(fonts[k].U16(2), flags[k]);
      EXPECT_EQ(fonts[k].U16(4), 0x7FFF);
      // Seven bytes come before the name, the last of them its length, and nothing follows the
      // name.
      EXPECT_EQ(fonts[k].body.size(), size_t(UInt8(fonts[k].body[6])) + 7);
    }
  }
}

TEST_F(WorksheetWriter, SavedWorksheetReadsBackAsTheDataSet) {
  const ObjectID small = Column(kShortType, {1, -2, 300});
  const ObjectID real = Column(kExtendedType, {0.125, 1e6, dstest::kMissing});
  // The half day in 40001.5 shows that the time of day survives the change to days and back.
  const ObjectID when = Column(kDateType, {86400 * 40000.0, 86400 * 40001.5, 3 * 86400.0});
  SetVariableAttributeFields(when, kDateType, 8, kAppearanceContinuous, 0, 0);
  /* Texts with an accented letter, in the program's own character set. */
  const ObjectID text = TextColumn({"Z\x9Frich", "", "Graz"});
  const std::vector<ObjectID> columns = {small, real, when, text};
  const char* names[] = {"small", "real", "when", "place"};
  for (size_t i = 0; i < columns.size(); ++i) SetVariableName(columns[i], nbtest::PStr(names[i]));
  const ObjectID dataSet = DataSetOf(columns);
  std::string bytes;
  ASSERT_EQ(Save(dataSet, &bytes), kOMDone);
  SInt16 page = 0;
  ASSERT_EQ(GetDataSetCodePage(dataSet, &page), noErr);
  // The CODEPAGE record has its own number, 0x8000, for code page 10000; other pages are written
  // as they are.
  EXPECT_EQ(Of(Records(bytes), excel::kCodePage).at(0).U16(0), page == 10000 ? 0x8000 : UInt16(page));

  ASSERT_EQ(Open(bytes), kOMDone);
  const std::vector<ObjectID> read = Columns();
  ASSERT_EQ(read.size(), 4u);
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Name(read[i]), names[i]);
  EXPECT_EQ(GetVariableDataType(read[0]), UInt32(kShortType));
  EXPECT_EQ(Numbers(read[0]), Numbers(small));
  // These are compared one by one because a missing value is a NaN and never equals itself, so
  // comparing whole vectors would fail.
  const std::vector<double> reals = Numbers(read[1]);
  ASSERT_EQ(reals.size(), 3u);
  EXPECT_EQ(reals[0], 0.125);
  EXPECT_EQ(reals[1], 1e6);
  EXPECT_TRUE(std::isnan(reals[2]));
  EXPECT_EQ(GetVariableDataType(read[2]), UInt32(kDateType));
  EXPECT_EQ(Numbers(read[2]), Numbers(when));
  for (SInt32 r = 1; r <= 3; ++r) EXPECT_EQ(Text(read[3], r), Text(text, r));
}

/* Columns longer than one run of rows read in a block, beside one shorter
   than the rest, read back cell for cell. */
TEST_F(WorksheetWriter, LongColumnsReadBackCellForCell) {
  constexpr int kRows = 9000;
  std::vector<double> values, shorter;
  std::vector<std::string> texts;
  for (int r = 1; r <= kRows; ++r) {
    // Quarters are exact in binary, so values can be compared for equality. The gaps come every 97
    // rows here and every 89 rows in the texts, so they fall in the same row only at 8633.
    values.push_back(r % 97 == 0 ? dstest::kMissing : r * 0.25);
    texts.push_back(r % 89 == 0 ? "" : "t" + std::to_string(r));
    if (r <= kRows - 100) shorter.push_back(-r);
  }
  const ObjectID x = Column(kExtendedType, values), t = TextColumn(texts), s = Column(kLongType, shorter);
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf({x, t, s}), &bytes), kOMDone);
  ASSERT_EQ(Open(bytes), kOMDone);
  const std::vector<ObjectID> read = Columns();
  ASSERT_EQ(read.size(), 3u);
  // The longest columns set the row count for all. The shorter one ends at row 8900, and rows 8901
  // to 9000 must read as missing.
  ASSERT_EQ(GetVariableRowCount(read[0]), kRows);
  for (int r = 1; r <= kRows; ++r) {
    const double got = Number(read[0], r);
    if (std::isnan(values[size_t(r - 1)])) {
      EXPECT_TRUE(std::isnan(got)) << r;
    } else {
      EXPECT_EQ(got, values[size_t(r - 1)]) << r;
    }
    EXPECT_EQ(Text(read[1], r), texts[size_t(r - 1)]) << r;
    if (r <= kRows - 100) {
      EXPECT_EQ(Number(read[2], r), -r) << r;
    } else {
      EXPECT_TRUE(std::isnan(Number(read[2], r))) << r;
    }
  }
}

/* A worksheet of several megabytes is read through a window smaller than
   the file: records are cut at the window's edge in both passes, and the
   second pass starts where the first window no longer reaches. */
TEST_F(WorksheetWriter, WorksheetLargerThanTheReadingWindowReadsBackWhole) {
  // This is the most data rows that fit under the names row, so the save neither alerts nor cuts.
  constexpr int kRows = 16383;
  constexpr int kPairs = 12;
  std::vector<ObjectID> columns;
  std::vector<std::vector<double>> numbers(kPairs);
  std::vector<std::vector<std::string>> texts(kPairs);
  for (int c = 0; c < kPairs; ++c) {
    for (int r = 1; r <= kRows; ++r) {
      numbers[size_t(c)].push_back((r + c) % 101 == 0 ? dstest::kMissing : r * 0.375 - c);
      // Lengths run from 1 to 40 and change from row to row, so the window's edge can fall at
      // different places within a record.
      const std::string word(size_t(1 + (r * 13 + c) % 40), char('a' + (r + c) % 26));
      texts[size_t(c)].push_back((r * 7 + c) % 131 == 0 ? "" : word);
    }
    columns.push_back(Column(kExtendedType, numbers[size_t(c)]));
    columns.push_back(TextColumn(texts[size_t(c)]));
  }
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf(columns), &bytes), kOMDone);
  // The test only means something if the file is large, so it insists on more than 8388608 bytes
  // before reading.
  ASSERT_GT(bytes.size(), size_t(8) << 20);
  ASSERT_EQ(Open(bytes), kOMDone);
  const std::vector<ObjectID> read = Columns();
  ASSERT_EQ(read.size(), size_t(2 * kPairs));
  for (int c = 0; c < kPairs; ++c) {
    const ObjectID x = read[size_t(2 * c)], t = read[size_t(2 * c + 1)];
    ASSERT_EQ(GetVariableRowCount(x), kRows);
    ASSERT_EQ(GetVariableDataType(t), UInt32(kTextType));
    for (int r = 1; r <= kRows; ++r) {
      const double want = numbers[size_t(c)][size_t(r - 1)], got = Number(x, r);
      if (std::isnan(want)) {
        // ASSERT stops at the first wrong cell; EXPECT could print a message for each of 393192
        // cells.
        ASSERT_TRUE(std::isnan(got)) << c << " " << r;
      } else {
        ASSERT_EQ(got, want) << c << " " << r;
      }
      ASSERT_EQ(Text(t, r), texts[size_t(c)][size_t(r - 1)]) << c << " " << r;
    }
  }
}

}  // namespace
