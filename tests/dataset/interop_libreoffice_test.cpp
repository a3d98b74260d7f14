/*
** Interoperation with a spreadsheet: text we export is read by LibreOffice
** Calc (headless) and converted to comma-separated text with the same
** values; a tab-separated text LibreOffice writes is imported with the
** same values. Skipped when soffice is not installed. Each conversion runs
** with a private profile in the test's folder and a time limit.
*/
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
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
