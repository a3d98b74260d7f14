/*
** The worksheet reader through message 401: worksheets assembled record by
** record open as data sets with typed, named columns; damaged and refused
** files end with the documented status and leave the data set empty.
*/
#include <cmath>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_types.h"
#include "excel_fixture.h"
#include "variables.h"

namespace {

using xltest::ExcelTest;
using xltest::Sheet;

class WorksheetReader : public ExcelTest {};

TEST_F(WorksheetReader, FirstRowOfLabelsNamesTheColumnsAndDataStartBelowIt) {
  Sheet s;
  s.Bof().Dimensions(3, 2).Label(0, 0, "height").Label(0, 1, "city");
  s.Number(1, 0, 1.5).Label(1, 1, "Oslo").RK(2, 0, 0x193).Label(2, 1, "Rome").Eof();
  ASSERT_EQ(Open(s.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Name(columns[0]), "height");
  EXPECT_EQ(Name(columns[1]), "city");
  /* RK 0x193: the integer 100 in hundredths. */
  EXPECT_EQ(Numbers(columns[0]), (std::vector<double>{1.5, 1.0}));
  EXPECT_EQ(GetVariableDataType(columns[1]), UInt32(kTextType));
  EXPECT_EQ(Text(columns[1], 1), "Oslo");
  EXPECT_EQ(Text(columns[1], 2), "Rome");
  EXPECT_EQ(xltest::Alerts().count, 0);
}

TEST_F(WorksheetReader, LabelsOnlyOrOneRowGiveNoNamesRow) {
  Sheet all;
  all.Bof().Dimensions(2, 2).Label(0, 0, "a").Label(0, 1, "b").Label(1, 0, "c").Label(1, 1, "d").Eof();
  ASSERT_EQ(Open(all.bytes()), kOMDone);
  std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(GetVariableRowCount(columns[0]), 2);
  EXPECT_EQ(Text(columns[0], 1), "a");
  EXPECT_EQ(GetVariableDataType(columns[1]), UInt32(kTextType));

  Sheet one;
  one.Bof().Dimensions(1, 2).Label(0, 0, "x").Label(0, 1, "y").Eof();
  ASSERT_EQ(Open(one.bytes()), kOMDone);
  columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Text(columns[1], 1), "y");
}

TEST_F(WorksheetReader, ColumnTypeFollowsTheKindsOfItsCells) {
  struct Case {
    int integers;
    int labels;
    double value;
    UInt32 type;
  };
  const Case cases[] = {
      {6, 4, 7, kShortType},   {4, 6, 7, kTextType},        {5, 5, 7, kShortType},
      {10, 0, 70000, kLongType}, {10, 0, 2.25, kExtendedType},
  };
  for (const Case& c : cases) {
    Sheet s;
    s.Bof().Dimensions(UInt16(c.integers + c.labels), 1);
    UInt16 row = 0;
    for (int i = 0; i < c.integers; ++i) s.Number(row++, 0, c.value);
    for (int i = 0; i < c.labels; ++i) s.Label(row++, 0, "n/a");
    s.Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(GetVariableDataType(columns[0]), c.type) << c.integers << " numbers, " << c.labels << " labels";
    EXPECT_EQ(GetVariableRowCount(columns[0]), c.integers + c.labels);
  }
}

TEST(DateSerials, BecomeSecondsSince1904InEitherDateSystem) {
  struct Case {
    double serial;
    bool date1904;
    double seconds;
  };
  const Case cases[] = {
      {1, false, -126230400}, {1, true, 86400},
      /* 1 January 2000: day 36526 of the 1900 system, 35064 of the 1904 one. */
      {36526, false, 35064.0 * 86400}, {35064, true, 35064.0 * 86400},
      /* A time below one day is not shifted in either system. */
      {0.5, false, 43200}, {0.5, true, 43200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(excel::SerialToSeconds(c.serial, c.date1904), c.seconds) << c.serial << (c.date1904 ? " 1904" : " 1900");
  }
}

TEST_F(WorksheetReader, DateCellsOpenAsDatesInEitherDateSystem) {
  /* XF 0 carries format 0, a date format of no table. */
  for (bool system1904 : {false, true}) {
    Sheet s;
    s.Bof().DateMode(system1904 ? 1 : 0).Format("d-mmm-yy").XF(0).Dimensions(2, 1);
    s.Number(0, 0, system1904 ? 35064 : 36526).Number(1, 0, system1904 ? 1 : 1463).Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(GetVariableDataType(columns[0]), UInt32(kDateType));
    EXPECT_EQ(Numbers(columns[0]), (std::vector<double>{35064.0 * 86400, 86400}));
  }
}

TEST_F(WorksheetReader, FormatsClassifyTheirColumns) {
  struct Case {
    const char* format;
    UInt32 type;
    UInt16 digits;
  };
  const Case cases[] = {
      {"0.00", kExtendedType, 3},  {"d-mmm-yy", kDateType, 0}, {"[Red]0", kExtendedType, 3},
      {"\"day\"0", kExtendedType, 3}, {"#,##0.00", kExtendedType, 2}, {"m/d/yy", kDateType, 0},
  };
  for (bool biff4 : {false, true}) {
    for (const Case& c : cases) {
      Sheet s;
      s.Bof(biff4 ? excel::kBOF4 : excel::kBOF3).Format("General", biff4).Format(c.format, biff4);
      s.XF(0, biff4).XF(1, biff4).Dimensions(2, 1).Number(0, 0, 1.25, 1).Number(1, 0, 2.5, 1).Eof();
      ASSERT_EQ(Open(s.bytes()), kOMDone) << c.format;
      const std::vector<ObjectID> columns = Columns();
      ASSERT_EQ(columns.size(), 1u);
      VariableAttributes a{};
      qimGetVariableAttributes(columns[0], &a);
      EXPECT_EQ(a.dataType, c.type) << c.format << (biff4 ? " BIFF4" : " BIFF3");
      if (c.type != kDateType) {
        EXPECT_EQ(a.digits, c.digits) << c.format;
      }
    }
  }
}

/* Columns are filled whole after the cells are read: a text column whose
   strings outgrow the first room of its store, cells given twice (the later
   one holds), a number in a text column and a text in a number column. */
TEST_F(WorksheetReader, ColumnsFilledWholeKeepEveryCellAsItWouldBeStored) {
  constexpr UInt16 kRows = 1500;
  auto word = [](int r) { return std::to_string(r) + std::string(size_t(40 + r % 200), char('a' + r % 26)); };
  Sheet s;
  s.Bof().Dimensions(kRows + 1, 2).Label(0, 0, "words").Label(0, 1, "x");
  for (UInt16 r = 1; r <= kRows; ++r) {
    if (r == 7) {
      s.Number(r, 0, 25);
    } else if (r != 9) {
      s.Label(r, 0, word(r));
    }
    if (r == 11) {
      s.Label(r, 1, "n/a");
    } else {
      s.Number(r, 1, r * 0.5);
    }
  }
  s.Label(3, 0, "again").Number(4, 1, -1).Eof();
  ASSERT_EQ(Open(s.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  ASSERT_EQ(GetVariableDataType(columns[0]), kTextType);
  ASSERT_EQ(GetVariableDataType(columns[1]), kExtendedType);
  EXPECT_EQ(GetVariableRowCount(columns[0]), kRows);
  EXPECT_EQ(Text(columns[0], 1), word(1));
  EXPECT_EQ(Text(columns[0], 3), "again");
  EXPECT_EQ(Text(columns[0], 7), "25");
  EXPECT_EQ(Text(columns[0], 9), "");
  EXPECT_EQ(Text(columns[0], kRows), word(kRows));
  EXPECT_EQ(Number(columns[1], 1), 0.5);
  EXPECT_EQ(Number(columns[1], 4), -1);
  EXPECT_TRUE(std::isnan(Number(columns[1], 11)));
  EXPECT_EQ(Number(columns[1], kRows), kRows * 0.5);
}

/* A real column whose cells are mostly plain numbers keeps a date cell
   among them as seconds, whether the cell is a NUMBER or an RK. */
TEST_F(WorksheetReader, DateCellInAColumnOfRealsIsStoredAsSeconds) {
  for (bool system1904 : {false, true}) {
    Sheet s;
    s.Bof().DateMode(system1904 ? 1 : 0).Format("General").Format("d-mmm-yy").XF(0).XF(1).Dimensions(5, 1);
    /* RK 0x193 is 1.0 (the integer 100 in hundredths). */
    s.Number(0, 0, 2.5, 0).Number(1, 0, 3.25, 0).Number(2, 0, system1904 ? 1 : 1463, 1).RK(3, 0, 0x193, 1);
    s.Number(4, 0, 4.75, 0).Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    ASSERT_EQ(GetVariableDataType(columns[0]), UInt32(kExtendedType));
    /* 1904 system: day 1 is 86400 s; 1900 system: 1463 is 1904's day 1, and
       1.0 is day 1 of 1900, 1462 days before 1904's day 0. */
    const double rkSeconds = system1904 ? 86400 : (1 - 1462) * 86400.0;
    EXPECT_EQ(Numbers(columns[0]), (std::vector<double>{2.5, 3.25, 86400, rkSeconds, 4.75}))
        << (system1904 ? "1904" : "1900");
  }
}

TEST_F(WorksheetReader, LongLabelKeeps255CharactersAndTheNextRecordReads) {
  Sheet s;
  s.Bof().Dimensions(2, 1).Label(0, 0, std::string(300, 'x')).Label(1, 0, "next").Eof();
  ASSERT_EQ(Open(s.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(Text(columns[0], 1), std::string(255, 'x'));
  EXPECT_EQ(Text(columns[0], 2), "next");
}

TEST_F(WorksheetReader, BooleansErrorsAndFormulaResults) {
  Sheet s;
  s.Bof().Dimensions(7, 2);
  s.BoolErr(0, 0, 1, 0).BoolErr(1, 0, 0x07, 1).BoolErr(2, 0, 0, 0);
  s.Formula(0, 1, Sheet::F64(2.5)).Formula(1, 1, Sheet::TextResult(2, 0x07));
  s.Formula(2, 1, Sheet::TextResult(0)).String("made");
  /* A text result whose next record is no STRING: that record is a cell. */
  s.Formula(3, 1, Sheet::TextResult(0)).Label(4, 1, "plain");
  s.Formula(5, 1, Sheet::TextResult(1, 1)).Formula(6, 1, Sheet::TextResult(3)).Eof();
  ASSERT_EQ(Open(s.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  const std::vector<double> flags = Numbers(columns[0]);
  ASSERT_GE(flags.size(), 3u);
  EXPECT_EQ(flags[0], 1);
  EXPECT_TRUE(std::isnan(flags[1])) << "an error cell is missing";
  EXPECT_EQ(flags[2], 0);
  EXPECT_EQ(GetVariableDataType(columns[1]), UInt32(kTextType));
  EXPECT_EQ(Text(columns[1], 3), "made");
  EXPECT_EQ(Text(columns[1], 5), "plain");
}

TEST_F(WorksheetReader, RefusedFilesAlertAndLeaveTheDataSetEmpty) {
  struct Case {
    std::string bytes;
    SInt16 item;
  };
  Sheet notWorksheet;
  notWorksheet.Record(0x0809, std::string(8, '\0')).Dimensions(1, 1).Number(0, 0, 1).Eof();
  Sheet password;
  password.Bof().Record(excel::kFilePass, "abcd").Dimensions(1, 1).Number(0, 0, 1).Eof();
  Sheet noDimensions;
  noDimensions.Bof().CodePage(1252).Number(0, 0, 1).Eof();
  Sheet cut;
  cut.Bof().Raw(std::string("\x00\x02\x0A\x00\x00", 5));
  const Case cases[] = {
      {notWorksheet.bytes(), excel::kNotWorksheetItem},
      {password.bytes(), excel::kPasswordItem},
      {noDimensions.bytes(), excel::kNoDimensionsItem},
      {cut.bytes(), excel::kNoDimensionsItem},
      {"", excel::kNotWorksheetItem},
  };
  for (const Case& c : cases) {
    xltest::AnswerAlerts(1);
    EXPECT_EQ(Open(c.bytes), excel::kCancelled);
    ASSERT_EQ(xltest::Alerts().count, 1);
    Str255 text;
    GetIndString(text, excel::kMessageTexts, c.item);
    EXPECT_EQ(xltest::Alerts().text, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    EXPECT_TRUE(Columns().empty());
  }
}

TEST_F(WorksheetReader, DamagedCellsArePassedOverAndNothingIsReadPastARecord) {
  Sheet s;
  s.Bof().Dimensions(3, 2).Number(0, 0, 1);
  /* A NUMBER with four bytes of its double, a LABEL counting more
     characters than it holds, an RK without its value. */
  s.Record(excel::kNumber, Sheet::Cell(0, 1, 0) + "\x01\x02\x03\x04");
  s.Record(excel::kLabel, Sheet::Cell(1, 1, 0) + Sheet::U16(200) + "abc");
  s.Record(excel::kRK, Sheet::Cell(1, 0, 0));
  s.Number(2, 0, 4).Label(2, 1, "ok");
  /* A cell beyond the column bound is neither counted nor read. */
  s.Number(2, 5, 9).Eof();
  ASSERT_EQ(Open(s.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(Text(columns[1], 2), "abc");
  EXPECT_EQ(Text(columns[1], 3), "ok");
  const std::vector<double> numbers = Numbers(columns[0]);
  ASSERT_EQ(numbers.size(), 3u);
  EXPECT_EQ(numbers[0], 1);
  EXPECT_TRUE(std::isnan(numbers[1]));
  EXPECT_EQ(numbers[2], 4);
}

/* The format holds 256 columns: a stored bound past it does not make a
   column of every place up to a far cell, which is passed over as any
   cell beyond the bound is. */
TEST_F(WorksheetReader, AFarColumnBoundIsHeldToTheFormatsColumns) {
  for (const UInt16 far : {UInt16(256), UInt16(16384), UInt16(65535)}) {
    SCOPED_TRACE(far);
    Sheet s;
    s.Bof().Dimensions(2, 65535).Number(0, 0, 1).Number(1, 255, 2).Number(1, far, 3).Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 256u);
    EXPECT_EQ(Numbers(columns[0])[0], 1);
    EXPECT_EQ(Numbers(columns[255])[1], 2);
  }
}

TEST_F(WorksheetReader, EmptyWorksheetOpensWithoutColumnsAndAChartEndsTheCells) {
  Sheet empty;
  empty.Bof().Dimensions(0, 0).Eof();
  ASSERT_EQ(Open(empty.bytes()), kOMDone);
  EXPECT_TRUE(Columns().empty());
  EXPECT_EQ(xltest::Alerts().count, 0);

  Sheet chart;
  chart.Bof().Dimensions(1, 1).Number(0, 0, 3).Record(0x0809, std::string(8, '\0')).Number(5, 3, 4).Eof();
  ASSERT_EQ(Open(chart.bytes()), kOMDone);
  const std::vector<ObjectID> columns = Columns();
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(Numbers(columns[0]), (std::vector<double>{3}));
}

TEST_F(WorksheetReader, AccentedTextsFollowTheFileCodePage) {
  /* "Zürich" in Windows-1252 (FC) and in Mac Roman (9F). */
  const std::string ansi = "Z\xFCrich", mac = "Z\x9Frich";
  SInt16 page = 0;
  ASSERT_EQ(Open(Sheet().Bof().Dimensions(1, 1).Eof().bytes()), kOMDone);
  ASSERT_EQ(GetDataSetCodePage(dataSet_, &page), noErr);
  const std::string own = page == 1252 ? ansi : mac;
  struct Case {
    UInt16 codePage;
    std::string text;
  };
  const Case cases[] = {{1252, ansi}, {0x8001, ansi}, {0x8000, mac}, {10000, mac}};
  for (const Case& c : cases) {
    Sheet s;
    s.Bof().CodePage(c.codePage).Dimensions(2, 1).Label(0, 0, c.text).Label(1, 0, "x").Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> columns = Columns();
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(Text(columns[0], 1), own) << "code page " << c.codePage;
  }
}

TEST_F(WorksheetReader, OtherFileTypesGoToTheDataSet) {
  Sheet s;
  s.Bof().Dimensions(1, 1).Number(0, 0, 1).Eof();
  /* The same answer as the data set class gives the message itself. */
  const OMStatus translated = Open(s.bytes(), 'DOBJ');
  FileOpenRecord record{};
  record.fileType = 'DOBJ';
  OMOpenDocumentMessage m{};
  m.header.target = OMNewObject(kTDataSetClass, document_);
  m.header.code = kOMOpenWithTranslator;
  m.record = &record;
  EXPECT_EQ(translated, OMOverride(&m.header, kTDataSetClass));
  EXPECT_EQ(xltest::Alerts().count, 0);
  ASSERT_EQ(Open(s.bytes(), 'XLS3'), kOMDone);
  EXPECT_EQ(Columns().size(), 1u);
}

}  // namespace
