/*
** Fixture of the text import and export tests: the data layer's fixture
** with the missing-value texts and the import's texts in place, and short
** ways to import a text and to read the columns back as texts.
*/
#ifndef NB_TESTS_DATASET_TEXT_TRANSFER_FIXTURE_H
#define NB_TESTS_DATASET_TEXT_TRANSFER_FIXTURE_H

#include <optional>
#include <string>
#include <vector>

#include "dataset_fixture.h"
#include "layer_hooks.h"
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
    InstallDialogHooks(&dialogs_, nullptr);
    services_.reset();
    nbtest::ForgetIndStrings();
    SetMissingValueTexts(nbtest::PStr(""), nbtest::PStr(""));
    DataTest::TearDown();
  }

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
