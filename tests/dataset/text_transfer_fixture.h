/*
** Fixture of the text import and export tests: the data layer's fixture
** with the missing-value texts and the import's texts in place, and short
** ways to import a text and to read the columns back as texts.
*/
#ifndef NB_TESTS_DATASET_TEXT_TRANSFER_FIXTURE_H
#define NB_TESTS_DATASET_TEXT_TRANSFER_FIXTURE_H

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data_set.h"
#include "dataset_fixture.h"
#include "dialog_hooks.h"
#include "om_documents.h"
#include "support/recorded_shell_services.h"
#include "support/string_lists.h"
#include "text_transfer.h"
#include "value_text.h"

namespace dstest {

class TextTransferTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    services_.emplace();
    /* The file commands run as in a program without the option dialogs:
       with the program-wide options as they stand. */
    InstallDialogHooks(nullptr, &dialogs_);
    DialogHooks without = dialogs_;
    without.textImportOptions = nullptr;
    without.textExportOptions = nullptr;
    InstallDialogHooks(&without, nullptr);
    SetMissingValueTexts(nbtest::PStr("?"), nbtest::PStr("."));
    nbtest::SetIndString(1008, 13, "Levels of ^0");
    nbtest::SetIndString(1008, 18, "\"^0\"");
    nbtest::SetIndString(1008, 20, "Column ^0");
    nbtest::SetIndString(1008, 21, "^0 values were left missing.");
  }
  void TearDown() override {
    for (ObjectID document : documents_) SetDocumentsDataStream(document, 0);
    InstallDialogHooks(&dialogs_, nullptr);
    services_.reset();
    nbtest::ForgetIndStrings();
    SetMissingValueTexts(nbtest::PStr(""), nbtest::PStr(""));
    DataTest::TearDown();
  }

  static constexpr SInt32 kBeforeTheInputColumn = -2;
  std::vector<ObjectID> documents_;
  /* Alert hints are recorded while a test runs. */
  std::optional<nbtest::RecordedShellServices> services_;
  DialogHooks dialogs_{};

  static TextImportOptions Options(bool names = false) {
    TextImportOptions o;
    GetPasteImportOptions(&o);
    o.strictTyping = 0;
    o.namesLine = names ? 1 : 0;
    return o;
  }

  /* Imports the text; the new columns are kept for the tear-down. */
  OMStatus Import(const std::string& text, TextImportOptions o, std::vector<ObjectID>* columns) {
    ResetStream(text);
    SInt32 count = 0;
    Handle ids = nullptr;
    OMStatus status = ImportTextStream(stream_, &count, &ids, &o);
    columns->clear();
    for (SInt32 i = 0; ids != nullptr && i < count; ++i) {
      ObjectID v = reinterpret_cast<ObjectID*>(*ids)[i];
      columns->push_back(Keep(v));
      if (ObjectID c = GetVariableCategory(v); c != 0) Keep(c);
    }
    if (ids != nullptr) DisposeHandle(ids);
    return status;
  }

  /* The file import's options with `delimiter` (',' ';' or a tab). */
  static TextImportOptions FileOptions(char delimiter) {
    TextImportOptions o;
    InitTextImportOptions();
    GetTextImportOptions(&o);
    o.commaDelimits = delimiter == ',' ? 1 : 0;
    o.extraDelimiter = delimiter == ';' ? UInt8(';') : 0;
    return o;
  }

  /* The bytes imported as a file (the character set found as the program
     finds it) into a new data set; its data columns. */
  ObjectID FileImport(const std::string& bytes, const TextImportOptions& options, std::vector<ObjectID>* columns) {
    const ObjectID document = Keep(OMNewObject(kTDocumentClass, 0));
    const ObjectID dataSet = Keep(OMNewObject(kTDataSetClass, document));
    documents_.push_back(document);
    ResetStream(bytes);
    EXPECT_EQ(SetDocumentsDataStream(document, stream_), noErr);
    EXPECT_EQ(ImportTextFileWithOptions(dataSet, &options), noErr);
    columns->clear();
    for (SInt32 i = 1; i < GetDataSetColumnCount(dataSet); ++i) {
      const ObjectID v = GetDataSetColumnVariable(dataSet, i);
      columns->push_back(Keep(v));
      if (ObjectID c = GetVariableCategory(v); c != 0) Keep(c);
    }
    return dataSet;
  }

  /* A new data set of the columns given. */
  ObjectID DataSetOf(const std::vector<ObjectID>& columns) {
    const ObjectID document = Keep(OMNewObject(kTDocumentClass, 0));
    const ObjectID dataSet = Keep(OMNewObject(kTDataSetClass, document));
    Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
    std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
    EXPECT_EQ(TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, kBeforeTheInputColumn), noErr);
    DisposeHandle(ids);
    return dataSet;
  }

  /* The data set exported as a file with the file defaults. */
  std::string ExportFile(ObjectID dataSet) {
    TextExportOptions o;
    InitTextExportOptions();
    GetTextExportOptions(&o);
    ResetStream("");
    EXPECT_EQ(ExportDataSetAsTextWithOptions(dataSet, stream_, &o), noErr);
    return StreamBytes();
  }

  static std::vector<std::string> Cells(ObjectID v) {
    std::vector<std::string> out;
    for (SInt32 r = 1; r <= GetVariableRowCount(v); ++r) out.push_back(Text(v, r));
    return out;
  }

  static std::string Name(ObjectID v) {
    Str255 s;
    GetVariableName(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
};

}  // namespace dstest

#endif
