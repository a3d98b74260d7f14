/*
** Fixture of the worksheet translator's tests: the program's classes with
** the built Excel module (and its companion file) loaded from a plug-in
** folder, alerts recorded, worksheets assembled record by record, and short
** ways to open one into a data set and to save a data set as one.
*/
#ifndef NB_TESTS_PLUGINS_EXCEL_EXCEL_FIXTURE_H
#define NB_TESTS_PLUGINS_EXCEL_EXCEL_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browsers.h"
#include "data_set.h"
#include "om_documents.h"
#include "om_messages.h"
#include "app_paths.h"
#include "plugins/excel/excel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/display/headless.h"
#include "platform/windows/windows.h"
#include "shell/window_layer_internal.h"
#include "support/temp_folder.h"
#include "tests/dataset/dataset_fixture.h"

namespace xltest {

/* A worksheet assembled from records. */
class Sheet {
 public:
  Sheet& Record(UInt16 id, const std::string& body) {
    bytes_ += U16(id) + U16(UInt16(body.size())) + body;
    return *this;
  }
  static std::string U16(UInt16 v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
  static std::string U32(UInt32 v) { return U16(UInt16(v)) + U16(UInt16(v >> 16)); }
  static std::string F64(double x) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &x, 8);
    return s;
  }
  static std::string Cell(UInt16 row, UInt16 column, UInt16 xf) { return U16(row) + U16(column) + U16(xf); }

  Sheet& Bof(UInt16 id = excel::kBOF4) { return Record(id, U16(0) + U16(0x10) + U16(0)); }
  Sheet& Dimensions(UInt16 rowBound, UInt16 columnBound) {
    return Record(excel::kDimensions, U16(0) + U16(rowBound) + U16(0) + U16(columnBound) + U16(0));
  }
  Sheet& Number(UInt16 r, UInt16 c, double x, UInt16 xf = 0) { return Record(excel::kNumber, Cell(r, c, xf) + F64(x)); }
  Sheet& RK(UInt16 r, UInt16 c, UInt32 rk, UInt16 xf = 0) { return Record(excel::kRK, Cell(r, c, xf) + U32(rk)); }
  Sheet& Label(UInt16 r, UInt16 c, const std::string& text, UInt16 xf = 0) {
    return Record(excel::kLabel, Cell(r, c, xf) + U16(UInt16(text.size())) + text);
  }
  Sheet& BoolErr(UInt16 r, UInt16 c, UInt8 value, UInt8 kind) {
    return Record(excel::kBoolErr, Cell(r, c, 0) + std::string{char(value), char(kind)});
  }
  /* A FORMULA with the 8 result bytes given and its parsed formula (by
     default the one token of the integer 0). */
  Sheet& Formula(UInt16 r, UInt16 c, const std::string& result, UInt16 id = excel::kFormula4,
                 const std::string& parsed = std::string("\x1E\x00\x00", 3)) {
    return Record(id, Cell(r, c, 0) + result + U16(0) + U16(UInt16(parsed.size())) + parsed);
  }
  /* The parsed formula of a text constant. */
  static std::string TextFormula(const std::string& text) { return std::string(1, '\x17') + char(text.size()) + text; }
  static std::string TextResult(UInt8 kind, UInt8 value = 0) {
    return std::string{char(kind), 0, char(value), 0, 0, 0, char(0xFF), char(0xFF)};
  }
  Sheet& String(const std::string& text) { return Record(excel::kString, U16(UInt16(text.size())) + text); }
  Sheet& Format(const std::string& format, bool biff4 = true) {
    std::string body = biff4 ? U16(0) : std::string();
    return Record(biff4 ? excel::kFormat4 : excel::kFormat3, body + char(format.size()) + format);
  }
  Sheet& XF(UInt8 format, bool biff4 = true) {
    std::string body(12, '\0');
    body[1] = char(format);
    return Record(biff4 ? excel::kXF4 : excel::kXF3, body);
  }
  Sheet& DateMode(UInt16 mode) { return Record(excel::kDateMode, U16(mode)); }
  Sheet& CodePage(UInt16 page) { return Record(excel::kCodePage, U16(page)); }
  Sheet& Eof() { return Record(excel::kEOF, ""); }
  Sheet& Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

/* One record of a written worksheet. */
struct Written {
  UInt16 id;
  std::string body;
  UInt16 U16(size_t at) const { return UInt16(UInt8(body[at]) | UInt8(body[at + 1]) << 8); }
  double F64(size_t at) const {
    double x;
    std::memcpy(&x, body.data() + at, 8);
    return x;
  }
  std::string Text(size_t at) const { return body.substr(at + 2, U16(at)); }
};

inline std::vector<Written> Records(const std::string& bytes) {
  std::vector<Written> out;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const UInt16 id = UInt16(UInt8(bytes[at]) | UInt8(bytes[at + 1]) << 8);
    const size_t n = UInt8(bytes[at + 2]) | UInt8(bytes[at + 3]) << 8;
    out.push_back({id, bytes.substr(at + 4, n)});
    at += 4 + n;
  }
  return out;
}

/* The alerts shown while a test runs: each is answered with `answer` and
   noted with its first ParamText text. */
struct AlertLog {
  SInt16 answer = 1;
  int count = 0;
  std::string text;
};
inline AlertLog& Alerts() {
  static AlertLog log;
  return log;
}
inline void AnswerAlerts(SInt16 answer) { Alerts() = AlertLog{answer, 0, {}}; }
inline Boolean AnswerAlert(DialogPtr, EventRecord*, SInt16* itemHit) {
  Str255 text;
  PlatformParamText(0, text);
  Alerts().count += 1;
  Alerts().text.assign(reinterpret_cast<const char*>(text + 1), text[0]);
  *itemHit = Alerts().answer;
  return kTrue;
}

class ExcelTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    for (const char* leaf : {"Excel.so", "Excel.rsr"}) {
      fs::copy_file(fs::path(NB_EXCEL_PLUGIN_DIR) / leaf, fs::path(plugins_.path()) / leaf);
    }
    SetPluginFolderPath(plugins_.path());
    DataTest::SetUp();
    UInt32 n = 0;
    Handle classes = nullptr;
    OMCreateClassList(registry_, &n, &classes);
    for (UInt32 i = 0; classes != nullptr && i < n; ++i) {
      const ClassID c = reinterpret_cast<ClassID*>(*classes)[i];
      if (OMGetClassCode(c) == 'DCmd' && OMIsSubclass(c, kTDataSetClass)) excel_ = c;
    }
    if (classes != nullptr) DisposeHandle(classes);
    ASSERT_NE(excel_, 0u) << "the Excel module's class was not registered";
    /* Alerts are real dialogs on a headless screen, answered by the filter. */
    InitGraf(&qd.thePort);
    nbdisplay::UseHeadless(640, 480);
    InitWindows();
    WLSetDefaultAlertFilter(AnswerAlert);
    AnswerAlerts(1);
  }
  void TearDown() override {
    WLSetDefaultAlertFilter(nullptr);
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
    DataTest::TearDown();
    SetPluginFolderPath("");
  }

  /* A stream over a memory file holding `bytes`, at position 0. */
  ObjectID MemoryStream(const std::string& bytes) {
    const ObjectID file = Keep(OMNewObject(kTMemoryFileClass, 0));
    const ObjectID stream = OMNewObject(kTStreamClass, 0);
    EXPECT_EQ(Redirect(stream, file), kOMDone);
    if (!bytes.empty()) {
      EXPECT_EQ(Write(stream, bytes), kOMDone);
    }
    EXPECT_EQ(SetLong(stream, kFileSetPosition, 0), kOMDone);
    return stream;
  }

  /* Opens the worksheet as the program does: a new document whose data
     stream is the file, a new data set in it, 401 through the translator. */
  OMStatus Open(const std::string& bytes, OSType type = 'XLS4') {
    document_ = Keep(OMNewObject(kTDocumentClass, 0));
    const ObjectID stream = MemoryStream(bytes);
    EXPECT_EQ(SetDocumentsDataStream(document_, stream), kOMDone);
    dataSet_ = OMNewObject(kTDataSetClass, document_);
    EXPECT_NE(dataSet_, 0u);
    FileOpenRecord record{};
    record.fileType = type;
    OMOpenDocumentMessage m{};
    m.header.target = dataSet_;
    m.header.code = kOMOpenWithTranslator;
    m.record = &record;
    return OMOverride(&m.header, excel_);
  }

  /* The data set's columns after an open. */
  std::vector<ObjectID> Columns(ObjectID dataSet = 0) {
    UInt32 n = 0;
    Handle ids = nullptr;
    EXPECT_EQ(TellMeYourVariables(dataSet != 0 ? dataSet : dataSet_, &n, &ids), kOMDone);
    std::vector<ObjectID> out;
    for (UInt32 i = 0; ids != nullptr && i < n; ++i) out.push_back(reinterpret_cast<ObjectID*>(*ids)[i]);
    if (ids != nullptr) DisposeHandle(ids);
    return out;
  }

  /* A data set (in a document of its own) holding the columns given. */
  ObjectID DataSetOf(const std::vector<ObjectID>& columns) {
    const ObjectID document = Keep(OMNewObject(kTDocumentClass, 0));
    const ObjectID dataSet = OMNewObject(kTDataSetClass, document);
    EXPECT_NE(dataSet, 0u);
    if (!columns.empty()) {
      Handle ids = NewHandle(Size(columns.size() * sizeof(ObjectID)));
      std::memcpy(*ids, columns.data(), columns.size() * sizeof(ObjectID));
      EXPECT_EQ(TackVariablesOntoDataSet(dataSet, SInt32(columns.size()), ids, -2), kOMDone);
      DisposeHandle(ids);
    }
    return dataSet;
  }

  /* Saves the data set as a worksheet (405 through the translator); the
     stream's bytes in `bytes`. */
  OMStatus Save(ObjectID dataSet, std::string* bytes, OSType type = 'XLS4') {
    const ObjectID stream = Keep(MemoryStream(""));
    struct {
      OMMessage header;
      OSType creator;
      OSType fileType;
      ObjectID stream;
    } m{};
    m.header.target = dataSet;
    m.header.code = 405;
    m.creator = 'XCEL';
    m.fileType = type;
    m.stream = stream;
    const OMStatus status = OMOverride(&m.header, excel_);
    SInt32 length = GetLong(stream, kFileGetEOF);
    EXPECT_EQ(SetLong(stream, kFileSetPosition, 0), kOMDone);
    bytes->clear();
    if (length > 0) {
      EXPECT_EQ(Read(stream, length, bytes), kOMDone);
    }
    return status;
  }

  static std::string Name(ObjectID v) {
    Str255 s;
    GetVariableName(v, s);
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }

  nbtest::TempFolder plugins_{"nb-excel-plugins"};
  ClassID excel_ = 0;
  ObjectID document_ = 0;
  ObjectID dataSet_ = 0;
};

}  // namespace xltest

#endif
