/*
** Interoperation with a spreadsheet: a worksheet we write is read by
** LibreOffice Calc (headless) and converted to comma-separated text that our
** text import reads back as the data set; worksheets assembled byte by byte
** convert in Calc to the values our reader gives; Calc's oldest export, a
** worksheet inside a compound file, is refused. Skipped when soffice is not
** installed. Each conversion runs with a private profile and a time limit.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "data_access.h"
#include "data_types.h"
#include "excel_fixture.h"
#include "support/string_lists.h"
#include "support/us_locale.h"
#include "text_transfer.h"
#include "value_text.h"

namespace {

using xltest::ExcelTest;
using xltest::Sheet;

// Convert puts this path unquoted into a shell command, so it must hold no spaces or shell
// characters.
constexpr const char* kOffice = "/usr/bin/soffice";
// When the limit runs out, timeout ends soffice and exits with a nonzero status, which Convert
// reports as an empty path.
constexpr int kTimeLimitSeconds = 180;
/* Calc's text filter: comma-separated, double quotes, Mac Roman (2). */
constexpr const char* kCsvMacRoman = "csv:Text - txt - csv (StarCalc):44,34,2";

class LibreOfficeInterop : public ExcelTest {
 protected:
  // GTEST_SKIP leaves only SetUp and keeps the test body from running; TearDown still runs, so it
  // must cope with the steps after the skip not having happened.
  void SetUp() override {
    ExcelTest::SetUp();
    if (access(kOffice, X_OK) != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    /* Dates are written and read in the United States' form. */
    nbtest::InstallUsLocale();
    InitDataTypeTable();
    SetMissingValueTexts(nbtest::PStr("?"), nbtest::PStr("."));
  }
  void TearDown() override {
    SetMissingValueTexts(nbtest::PStr(""), nbtest::PStr(""));
    ExcelTest::TearDown();
  }

  /* Converts `input` into the folder with the filter given; the converted
     file's path, empty on failure. */
  std::string Convert(const std::string& input, const std::string& outFilter, const std::string& extension) {
    const std::string outFolder = folder_ / "out";
    // The filter is quoted because it holds spaces and parentheses, so neither it nor the paths
    // may contain a single quote. With a profile of its own, soffice does not hand the request to
    // an instance already running under the user's profile.
    const std::string command = "timeout " + std::to_string(kTimeLimitSeconds) + " " + kOffice +
                                " --headless --norestore -env:UserInstallation=file://" + folder_.path() +
                                "/profile --convert-to '" + outFilter + "' --outdir '" + outFolder + "' '" + input +
                                "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    // Calc keeps the leaf name and changes the extension: ours.xls converted to csv is looked for
    // as out/ours.csv. The input therefore needs an extension.
    const std::string leaf = input.substr(input.rfind('/') + 1);
    const std::string out = outFolder + "/" + leaf.substr(0, leaf.rfind('.')) + "." + extension;
    // A zero exit status alone is not taken as success; the file must be there too.
    return nbtest::DiskEntryExists(out) ? out : "";
  }

  /* The CSV Calc makes of the worksheet `bytes`, as rows of fields. */
  std::vector<std::vector<std::string>> CalcCells(const std::string& bytes, const std::string& leaf) {
    nbtest::WriteDiskFile(folder_ / leaf, bytes);
    const std::string out = Convert(folder_ / leaf, kCsvMacRoman, "csv");
    std::vector<std::vector<std::string>> rows;
    if (out.empty()) return rows;
    std::istringstream text(nbtest::ReadDiskFile(out));
    // Rows are split at line ends before quotes are looked at, so cell texts must hold no line
    // breaks.
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      std::string field;
      bool quoted = false;
      for (char c : line) {
        // Quotes only switch the state and are not kept, so "a,b",2 gives the fields a,b and 2. A
        // doubled quote switches twice and leaves nothing in the field, so cell texts should hold
        // no quotes.
        if (c == '"') {
          quoted = !quoted;
        } else if (c == ',' && !quoted) {
          fields.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      // No comma follows the last field, so it is added here; an empty line becomes a row of one
      // empty field.
      fields.push_back(field);
      rows.push_back(fields);
    }
    return rows;
  }

  static std::vector<std::string> Cells(ObjectID v) {
    std::vector<std::string> out;
    for (SInt32 r = 1; r <= GetVariableRowCount(v); ++r) out.push_back(Text(v, r));
    return out;
  }

  /* Imports comma-separated text with a names line. */
  std::vector<ObjectID> Import(const std::string& text) {
    TextImportOptions o;
    // The defaults must be filled in first, or they would overwrite the settings below.
    GetPasteImportOptions(&o);
    o.strictTyping = 0;
    o.namesLine = 1;
    o.commaDelimits = 1;
    const ObjectID stream = Keep(MemoryStream(text));
    SInt32 count = 0;
    Handle ids = nullptr;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value;
    // the loop and the disposal below therefore check for a null handle.
    EXPECT_EQ(ImportTextStream(stream, &count, &ids, &o), noErr) << text;
    std::vector<ObjectID> columns;
    for (SInt32 i = 0; ids != nullptr && i < count; ++i) columns.push_back(Keep(reinterpret_cast<ObjectID*>(*ids)[i]));
    if (ids != nullptr) DisposeHandle(ids);
    return columns;
  }

  nbtest::TempFolder folder_{"nb-excel-interop"};
};

TEST_F(LibreOfficeInterop, CalcConvertsOurWorksheetToTextWeImportAsTheDataSet) {
  const ObjectID id = Column(kShortType, {1, 2, 3});
  // These fractions are exact in binary and short in decimal, so the trip through text can be
  // compared with EXPECT_EQ.
  const ObjectID x = Column(kExtendedType, {0.125, -2.5, dstest::kMissing});
  /* Years of the twentieth century, whatever the two-digit years read as. */
  const ObjectID when = Column(kDateType, {86400.0 * 20000, 86400.0 * 28000, 86400.0 * 34000});
  SetVariableAttributeFields(when, kDateType, 8, kAppearanceContinuous, 0, 0);
  const ObjectID price = Column(kCurrencyType, {12.5, 1234.75, 0});
  SetVariableAttributeFields(price, kCurrencyType, 0, kAppearanceContinuous, 2, 0);
  // The bytes above 7F check that the character set survives the worksheet, Calc's export and the
  // import.
  const ObjectID place = TextColumn({"Z\x9Frich", "S\x8Eo Paulo", "Graz"});
  const std::vector<ObjectID> columns = {id, x, when, price, place};
  const char* names[] = {"id", "x", "when", "price", "place"};
  for (size_t i = 0; i < columns.size(); ++i) SetVariableName(columns[i], nbtest::PStr(names[i]));
  std::string bytes;
  ASSERT_EQ(Save(DataSetOf(columns), &bytes), kOMDone);
  nbtest::WriteDiskFile(folder_ / "ours.xls", bytes);
  const std::string out = Convert(folder_ / "ours.xls", kCsvMacRoman, "csv");
  ASSERT_FALSE(out.empty()) << "soffice did not convert the worksheet";
  const std::string csv = nbtest::ReadDiskFile(out);
  const std::vector<ObjectID> read = Import(csv);
  ASSERT_EQ(read.size(), columns.size()) << csv;
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Name(read[i]), names[i]) << csv;
  // The text column is left out here and compared cell by cell at the end.
  for (size_t i : {0u, 1u, 2u, 3u}) {
    const std::vector<double> got = Numbers(read[i]), want = Numbers(columns[i]);
    ASSERT_EQ(got.size(), want.size()) << names[i] << "\n" << csv;
    for (size_t r = 0; r < want.size(); ++r) {
      // NaN is unequal even to itself, so a missing value needs its own check.
      if (std::isnan(want[r])) {
        EXPECT_TRUE(std::isnan(got[r])) << names[i] << " row " << r + 1 << "\n" << csv;
      } else {
        EXPECT_EQ(got[r], want[r]) << names[i] << " row " << r + 1 << "\n" << csv;
      }
    }
  }
  EXPECT_EQ(GetVariableDataType(read[2]), UInt32(kDateType)) << csv;
  EXPECT_EQ(GetVariableDataType(read[3]), UInt32(kCurrencyType)) << csv;
  EXPECT_EQ(Cells(read[4]), Cells(place)) << csv;
}

TEST_F(LibreOfficeInterop, CalcReadsOurFixturesAsOurReaderDoes) {
  for (bool biff4 : {false, true}) {
    Sheet s;
    s.Bof(biff4 ? excel::kBOF4 : excel::kBOF3).CodePage(1252).DateMode(1);
    // XF 0 takes format 0, General, and XF 1 takes format 1, 0.00; the last argument of a number
    // cell selects the XF.
    s.Format("General", biff4).Format("0.00", biff4).XF(0, biff4).XF(1, biff4).Dimensions(4, 3);
    s.Label(0, 0, "n").Label(0, 1, "v").Label(0, 2, "word");
    // The low two bits of an RK say integer (2) and hundredths (1): 0x193 is 4 * 100 + 3, so 100 /
    // 100 = 1. In the next row 0xFFFFFFFE has only the integer bit and gives -1.
    s.Number(1, 0, 1.5, 1).RK(1, 1, 0x193).Label(1, 2, "Gen\xE8ve");
    s.RK(2, 0, 0xFFFFFFFE).Number(2, 1, 1e6).Formula(2, 2, Sheet::TextResult(0), biff4 ? excel::kFormula4 : excel::kFormula3, Sheet::TextFormula("made"));
    // The formula's text result is taken from the STRING record directly after it, so nothing may
    // come between them.
    s.String("made");
    s.Number(3, 0, 0.25).BoolErr(3, 1, 1, 0).Eof();
    ASSERT_EQ(Open(s.bytes()), kOMDone);
    const std::vector<ObjectID> ours = Columns();
    ASSERT_EQ(ours.size(), 3u);
    const auto rows = CalcCells(s.bytes(), biff4 ? "fixture4.xls" : "fixture3.xls");
    ASSERT_EQ(rows.size(), 4u) << "Calc did not read the BIFF" << (biff4 ? 4 : 3) << " fixture";
    for (size_t c = 0; c < 3; ++c) EXPECT_EQ(rows[0].at(c), Name(ours[c]));
    // Row 0 of the CSV holds the names, which our reader takes off, so CSV row r and our one-based
    // row r are the same cell.
    for (size_t r = 1; r < 4; ++r) {
      for (size_t c = 0; c < 2; ++c) {
        const double calc = rows[r].at(c).empty() ? NAN : std::strtod(rows[r].at(c).c_str(), nullptr);
        const double mine = Number(ours[c], SInt32(r));
        if (std::isnan(mine)) {
          // Calc shows a boolean as TRUE, which strtod would read as 0, so that text is handled
          // apart from the numbers.
          EXPECT_TRUE(rows[r].at(c).empty() || rows[r].at(c) == "TRUE") << r << "," << c << ": " << rows[r].at(c);
        } else if (rows[r].at(c) == "TRUE") {
          EXPECT_EQ(mine, 1);
        } else {
          // Format 0.00 shows two decimals, so the text may differ from the stored value by half a
          // hundredth.
          EXPECT_NEAR(calc, mine, 0.005) << r << "," << c << ": " << rows[r].at(c);
        }
      }
      // Row 3 has no cell in the word column.
      if (r < 3) {
        std::string text = Text(ours[2], SInt32(r));
        EXPECT_EQ(rows[r].at(2), text) << "row " << r;
      }
    }
  }
}

TEST_F(LibreOfficeInterop, CalcsOldestExportIsRefused) {
  const std::string csv = "a,b\n1,2\n";
  nbtest::WriteDiskFile(folder_ / "calc.csv", csv);
  /* Versions of Calc that no longer write Excel 95 write Excel 97, also a
     worksheet inside a compound file. */
  std::string out = Convert(folder_ / "calc.csv", "xls:MS Excel 95", "xls");
  if (out.empty()) out = Convert(folder_ / "calc.csv", "xls:MS Excel 97", "xls");
  ASSERT_FALSE(out.empty()) << "soffice did not export the worksheet";
  const std::string bytes = nbtest::ReadDiskFile(out);
  // The answer must be set before Open, which raises the alert.
  xltest::AnswerAlerts(1);
  EXPECT_EQ(Open(bytes), excel::kCancelled);
  ASSERT_EQ(xltest::Alerts().count, 1);
  Str255 text;
  GetIndString(text, excel::kMessageTexts, excel::kNotWorksheetItem);
  // A Str255 keeps its length in byte 0 and its characters from byte 1.
  EXPECT_EQ(xltest::Alerts().text, std::string(reinterpret_cast<const char*>(text + 1), text[0]));
  EXPECT_TRUE(Columns().empty());
}

}  // namespace
