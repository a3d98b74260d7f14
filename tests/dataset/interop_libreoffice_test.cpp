/*
** Interoperation with a spreadsheet: text we export is read by LibreOffice
** Calc (headless) and converted to comma-separated text with the same
** values, accents and digits; a tab-separated text LibreOffice writes is
** imported with the same values. Skipped when soffice is not installed. Each conversion runs
** with a private profile in the test's folder and a time limit.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "text_transfer_fixture.h"

namespace {

using dstest::TextTransferTest;

constexpr const char* kOffice = "/usr/bin/soffice";
constexpr int kTimeLimitSeconds = 180;

class LibreOfficeInterop : public TextTransferTest {
 protected:
  void SetUp() override {
    TextTransferTest::SetUp();
    if (access(kOffice, X_OK) != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }

  /* Converts `input` into the folder with the filter given; the path of
     the converted file, empty on failure. */
  std::string Convert(const std::string& input, const std::string& inFilter, const std::string& outFilter,
                      const std::string& outFolder) {
    const std::string command = "timeout " + std::to_string(kTimeLimitSeconds) + " " + kOffice +
                                " --headless --norestore -env:UserInstallation=file://" + folder_.path() +
                                "/profile --infilter='" + inFilter + "' --convert-to '" + outFilter +
                                "' --outdir '" + outFolder + "' '" + input + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return "";
    const std::string leaf = input.substr(input.rfind('/') + 1);
    const std::string out = outFolder + "/" + leaf.substr(0, leaf.rfind('.')) + ".csv";
    return nbtest::DiskEntryExists(out) ? out : "";
  }

  nbtest::TempFolder folder_{"nb-interop"};
};

TEST_F(LibreOfficeInterop, CalcReadsOurExportWithTheSameValues) {
  const ObjectID id = Column(kShortType, {1, 2, 3});
  const ObjectID x = Column(kExtendedType, {0.125, -2.5, dstest::kMissing});
  SetVariableAttributeFields(x, kExtendedType, 0, kAppearanceContinuous, 3, 0);
  const ObjectID t = TextColumn({"plain", "a, \"quoted\" text", "semi; colon"});
  for (auto [v, name] : {std::pair{id, "id"}, std::pair{x, "x"}, std::pair{t, "label"}}) {
    ASSERT_EQ(SetVariableName(v, nbtest::PStr(name)), noErr);
  }
  TextExportOptions o;
  InitTextExportOptions();
  GetTextExportOptions(&o);
  Handle ids = NewHandle(3 * sizeof(ObjectID));
  const ObjectID list[] = {id, x, t};
  std::memcpy(*ids, list, sizeof list);
  ResetStream("");
  ASSERT_EQ(WriteTextRows(stream_, 3, ids, 3, &o, kFalse), noErr);
  DisposeHandle(ids);
  nbtest::WriteDiskFile(folder_ / "ours.csv", StreamBytes());

  /* Tab-separated in, comma-separated out. */
  const std::string out = Convert(folder_ / "ours.csv", "Text - txt - csv (StarCalc):9,34,76", "csv:Text - txt - csv (StarCalc):44,34,76",
                                  folder_ / "out");
  ASSERT_FALSE(out.empty()) << "soffice did not convert the file";
  TextImportOptions commas = Options(true);
  commas.commaDelimits = 1;
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(nbtest::ReadDiskFile(out), commas, &columns), noErr) << nbtest::ReadDiskFile(out);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(Name(columns[2]), "label");
  EXPECT_EQ(Numbers(columns[0]), (std::vector<double>{1, 2, 3}));
  const std::vector<double> xs = Numbers(columns[1]);
  ASSERT_EQ(xs.size(), 3u);
  EXPECT_EQ(xs[0], 0.125);
  EXPECT_EQ(xs[1], -2.5);
  /* Our missing-value text reaches Calc as text and comes back as itself. */
  EXPECT_TRUE(std::isnan(xs[2]));
  EXPECT_EQ(Cells(columns[2]), (std::vector<std::string>{"plain", "a, \"quoted\" text", "semi; colon"}));
}

/* Accented texts and reals written with all their digits reach Calc as
   they are: our file export (UTF-8) converted by Calc to comma-separated
   UTF-8 and read back through our file import gives the same texts, and
   the same reals, to the bit where Calc can write them (it writes at most
   15 significant digits; the others agree to those 15). */
TEST_F(LibreOfficeInterop, CalcReadsAccentsAndEveryDigitOfOurExport) {
  const ObjectID city = TextColumn({"Z\x9Frich", "S\x8Bo Paulo", "Malm\x9A", "Krak\x97w", "na\x95ve"});
  const std::vector<double> reals = {0.1234567890123, 3.141592653589793, 1e15 + 1, -2.5e-7, 0.30000000000000004};
  const ObjectID x = Column(kExtendedType, reals);
  SetVariableAttributeFields(x, kExtendedType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableName(city, nbtest::PStr("Stadt \xA7")), noErr);
  ASSERT_EQ(SetVariableName(x, nbtest::PStr("x")), noErr);
  nbtest::WriteDiskFile(folder_ / "accents.csv", ExportFile(DataSetOf({city, x})));

  const std::string out = Convert(folder_ / "accents.csv", "Text - txt - csv (StarCalc):9,34,76",
                                  "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false", folder_ / "out");
  ASSERT_FALSE(out.empty()) << "soffice did not convert the file";
  std::vector<ObjectID> columns;
  FileImport(nbtest::ReadDiskFile(out), FileOptions(','), &columns);
  ASSERT_EQ(columns.size(), 2u) << nbtest::ReadDiskFile(out);
  EXPECT_EQ(Name(columns[0]), "Stadt \xA7");
  EXPECT_EQ(Cells(columns[0]), Cells(city));
  const std::vector<double> back = Numbers(columns[1]);
  ASSERT_EQ(back.size(), reals.size());
  for (size_t i = 0; i < reals.size(); ++i) {
    char ours[32], theirs[32];
    std::snprintf(ours, sizeof ours, "%.15g", reals[i]);
    std::snprintf(theirs, sizeof theirs, "%.15g", back[i]);
    EXPECT_STREQ(theirs, ours) << i;
    if (std::strtod(ours, nullptr) == reals[i]) {
      EXPECT_EQ(back[i], reals[i]) << i;
    }
  }
}

TEST_F(LibreOfficeInterop, WeImportTheTabSeparatedTextCalcWrites) {
  nbtest::WriteDiskFile(folder_ / "sheet.csv",
                        "city,population,share\n"
                        "Dublin,592713,0.25\n"
                        "\"Cairo, Egypt\",9539673,0.5\n"
                        "Oslo,709037,0.125\n");
  const std::string out = Convert(folder_ / "sheet.csv", "Text - txt - csv (StarCalc):44,34,76", "csv:Text - txt - csv (StarCalc):9,34,76",
                                  folder_ / "out");
  ASSERT_FALSE(out.empty()) << "soffice did not convert the file";
  const std::string tabbed = nbtest::ReadDiskFile(out);
  EXPECT_NE(tabbed.find('\t'), std::string::npos) << tabbed;
  std::vector<ObjectID> columns;
  ASSERT_EQ(Import(tabbed, Options(true), &columns), noErr);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(Name(columns[0]), "city");
  EXPECT_EQ(Cells(columns[0]), (std::vector<std::string>{"Dublin", "Cairo, Egypt", "Oslo"}));
  EXPECT_EQ(GetVariableDataType(columns[1]), kLongType);
  EXPECT_EQ(Numbers(columns[1]), (std::vector<double>{592713, 9539673, 709037}));
  EXPECT_EQ(Numbers(columns[2]), (std::vector<double>{0.25, 0.5, 0.125}));
}

}  // namespace
