/*
** Text export: rows of delimited text from columns and data sets, the
** separators and line ends the options choose, missing values, and fields
** quoted so that the text reads back.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data_set.h"
#include "data_set_files.h"
#include "om_flatten.h"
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
   program-wide options, converts to the Windows character set, and does
   not count as saving the data set itself. */
TEST_F(TextExport, ADataSetSavedAsTextWritesItsRowsThroughTheWriteMessage) {
  const ObjectID ds = Keep(OMNewObject(kTDataSetClass, 0));
  const ObjectID n = Named(Column(kShortType, {4, 5}), "n");
  const ObjectID t = Named(TextColumn({"caf\x8E", "a\tb"}), "t");
  Handle ids = Ids({n, t});
  ASSERT_EQ(TackVariablesOntoDataSet(ds, 2, ids, 1), noErr);
  DisposeHandle(ids);
  OMSendSimpleMsg(ds, kWindowSetChanged);
  InitTextExportOptions();
  ResetStream(std::string(100, 'z'));
  DataSetWriteFileMessage m{};
  m.header.target = ds;
  m.header.code = kDataSetWriteFile;
  m.fileType = 'TEXT';
  m.stream = stream_;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(StreamBytes(), "n\tt\r\n4\tcaf\xE9\r\n5\t\"a\tb\"\r\n");
  EXPECT_EQ(ReturnDataSetPtr(ds)->modified, 1);
}

}  // namespace
