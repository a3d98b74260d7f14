/*
** Data sets and their files as the File menu meets them: a data set gets
** its window when it is first shown; text files of any of the program's
** text names open as imported data sets in their windows; a file that is
** no document gets an alert that says so; and Save As names the file after
** the format chosen, or refuses an extension no format offers.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_shell.h"
#include "data_set.h"
#include "datasheet_window.h"
#include "layer_hooks.h"
#include "shell_service_hooks.h"
#include "om_documents.h"
#include "om_selections.h"
#include "open_documents.h"
#include "platform/display/headless.h"
#include "platform/files/paths.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/stdfile/stdfile.h"
#include "platform/windows/windows.h"
#include "shell/open_documents_internal.h"
#include "support/recorded_alerts.h"
#include "support/temp_folder.h"
#include "tests/dataset/text_transfer_fixture.h"
#include "window_class.h"
#include "support/pascal_text.h"

namespace {

using nbtest::PStr;

constexpr UInt8 kReturnKey = 0x24, kEscapeKey = 0x35;


UInt32 LookUp(const FSSpec* spec, OSType type, UInt8* container, UInt32* translator) {
  ClassID t = 0;
  const ClassID target = FindClassForFileType(spec, type, container, &t);
  *translator = t;
  return target;
}

class SheetFiles : public dstest::TextTransferTest {
 protected:
  void SetUp() override {
    TextTransferTest::SetUp();
    InitGraf(&qd.thePort);
    display_ = &nbdisplay::UseHeadless(800, 600);
    InitWindows();
    place_ = NextDataSetWindowPlace();
    InstallFileTypeTable(nullptr);
    ResetReadableTypes();
    /* The shell's answer to which class reads a type, beside the
       recorded alert hints. */
    ShellServiceHooks none{};
    InstallShellServiceHooks(&none, &services_before_);
    ShellServiceHooks mine = services_before_;
    mine.lookupFileTypeClasses = LookUp;
    InstallShellServiceHooks(&mine, nullptr);
    nbtest::SetIndString(1008, 17, "^0");  // an imported set's name
    nbtest::RecordAlerts(1);
    PlatformSetStandardFileFolder(folder_.path());
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    for (ObjectID d : documents_)
      if (OMValidObjectID(d)) OMDisposeObject(&d);
    InstallShellServiceHooks(&services_before_, nullptr);
    ResetReadableTypes();
    SetNextDataSetWindowPlace(place_);
    TextTransferTest::TearDown();
  }

  void Write(const std::string& leaf, const std::string& bytes) { std::ofstream(folder_ / leaf) << bytes; }

  FSSpec Spec(const std::string& leaf) {
    const std::string path = folder_ / leaf;
    Str255 name;
    nbtest::SetPascal(name, path.c_str());
    FSSpec spec{};
    EXPECT_EQ(FSMakeFSSpec(0, 0, name, &spec), noErr);
    return spec;
  }

  /* Opens the file as the Open command does; the document or 0. */
  ObjectID Open(const std::string& leaf) {
    FileOpenRecord record{};
    record.spec = Spec(leaf);
    record.fileType = GetFOSType(record.spec.name);
    OMOpenDocumentMessage m{};
    m.header.target = OMGetDefaultDocument();
    m.header.code = kOMOpenDocument;
    m.record = &record;
    OMSendMessage(&m.header);
    if (record.document != 0) documents_.push_back(record.document);
    return record.document;
  }

  static ObjectID DataSetOf(ObjectID document) {
    UInt32 count = 0;
    Handle list = nullptr;
    ObjectsOfClassInDocument(document, kTDataSetClass, &count, &list);
    const ObjectID found = count > 0 && list != nullptr ? reinterpret_cast<ObjectID*>(*list)[0] : 0;
    if (list != nullptr) DisposeHandle(list);
    return found;
  }

  static ObjectID ColumnOf(ObjectID dataSet, SInt32 column) {
    DSColumnMessage m{};
    m.header.target = dataSet;
    m.header.code = kDSColumnVariable;
    m.column = column;
    OMSendMessage(&m.header);
    return m.variable;
  }

  ObjectID NewDataSet(const char* name) {
    const ObjectID document = OMNewObject(kTDocumentClass, 0);
    documents_.push_back(document);
    ObjectID dataSet = 0;
    EXPECT_EQ(CreateNewDataSet(document, kTDataSetClass, PStr(name), &dataSet), kOMDone);
    return dataSet;
  }

  /* Save As with the dialog answered by typing `name` (empty: the default
     name) and Return; `thenCancel` escapes a second dialog. */
  OMStatus SaveAs(ObjectID object, const std::string& name, bool thenCancel = false) {
    for (char c : name) display_->Type(0, UInt8(c));
    display_->Type(kReturnKey, 13);
    if (thenCancel) display_->Type(kEscapeKey, 27);
    return OMSendSimpleMsg(object, kOMSaveAs);
  }

  static OSType TypeOnDisk(const std::filesystem::path& path) {
    Str255 name;
    nbtest::SetPascal(name, path.string().c_str());
    FInfo info{};
    return HGetFInfo(0, 0, name, &info) == noErr ? info.fdType : 0;
  }

  nbdisplay::HeadlessDisplay* display_ = nullptr;
  nbtest::TempFolder folder_{"nb-sheet-files"};
  ShellServiceHooks services_before_{};
  std::vector<ObjectID> documents_;
  Point place_{};
};

TEST_F(SheetFiles, ShowingADataSetMakesItsWindowOnce) {
  const ObjectID dataSet = NewDataSet("Survey");
  EXPECT_EQ(FindDataSetWindow(dataSet), nullptr);
  const SInt32 before = CountDataSetWindowRecords();
  ASSERT_EQ(ShowObjectWindow(dataSet), kOMDone);
  DataSetWindow* w = FindDataSetWindow(dataSet);
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(w->port)->visible);
  Str255 title;
  GetWTitle(w->port, title);
  EXPECT_EQ(nbtest::Text(title), "Survey");
  ASSERT_EQ(ShowObjectWindow(dataSet), kOMDone);
  EXPECT_EQ(CountDataSetWindowRecords(), before + 1);
}

TEST_F(SheetFiles, TextFilesOpenAsImportedDataSetsInTheirWindows) {
  struct Case {
    const char* leaf;
    const char* text;
  };
  const Case cases[] = {
      {"iris.csv", "length,species,count\n5.1,setosa,3\n,versicolor,4\n6.25,virginica,5\n"},
      {"IRIS.TSV", "length\tspecies\tcount\n5.1\tsetosa\t3\n\tversicolor\t4\n6.25\tvirginica\t5\n"},
      {"iris.Txt", "length\tspecies\tcount\n5.1\tsetosa\t3\n\tversicolor\t4\n6.25\tvirginica\t5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaf);
    Write(c.leaf, c.text);
    const ObjectID document = Open(c.leaf);
    ASSERT_NE(document, 0u);
    const ObjectID dataSet = DataSetOf(document);
    ASSERT_NE(dataSet, 0u);
    Str255 name;
    OMGetNameString(dataSet, name);
    EXPECT_EQ(nbtest::Text(name), c.leaf);

    const ObjectID length = ColumnOf(dataSet, 1), species = ColumnOf(dataSet, 2), count = ColumnOf(dataSet, 3);
    ASSERT_NE(count, 0u);
    EXPECT_EQ(Name(length), "length");
    EXPECT_NE(GetVariableDataType(length), UInt32(kTextType));
    EXPECT_DOUBLE_EQ(Number(length, 1), 5.1);
    EXPECT_TRUE(std::isnan(Number(length, 2)));  // the empty field
    EXPECT_DOUBLE_EQ(Number(length, 3), 6.25);
    EXPECT_EQ(GetVariableDataType(species), UInt32(kTextType));
    EXPECT_EQ(Cells(species), (std::vector<std::string>{"setosa", "versicolor", "virginica"}));
    EXPECT_EQ(Numbers(count), (std::vector<double>{3, 4, 5}));

    /* Its window shows, and the text is never written back as a document. */
    DataSetWindow* w = FindDataSetWindow(dataSet);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(reinterpret_cast<WindowPeek>(w->port)->visible);
    ObjectID stream = 0;
    GetDocumentsDataStream(document, &stream);
    EXPECT_EQ(stream, 0u);
  }
}

TEST_F(SheetFiles, AFileOfNoKindTheProgramReadsSaysSoAndOpensNothing) {
  for (const char* leaf : {"notes.xyz", "short.nkd"}) {
    SCOPED_TRACE(leaf);
    Write(leaf, std::string(leaf) == "short.nkd" ? "tiny text\n"
                                                  : std::string(300, 'w') + "\nplain words, no document\n");
    const int alerts = nbtest::AlertCount();
    EXPECT_EQ(Open(leaf), 0u);
    ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
    const nbtest::RecordedAlert alert = nbtest::LastAlert();
    EXPECT_EQ(alert.kind, 's');
    EXPECT_NE(alert.text.find("is not a Numbrook document"), std::string::npos) << alert.text;
    EXPECT_EQ(alert.text.find("version"), std::string::npos) << alert.text;
  }
}

TEST_F(SheetFiles, SaveAsNamesTheFileAfterItsFormat) {
  const ObjectID dataSet = NewDataSet("Survey");
  /* No extension: the pop-up's first format, a data set document. */
  ASSERT_EQ(SaveAs(dataSet, ""), kOMDone);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Survey.nkd"));
  EXPECT_EQ(TypeOnDisk(folder_ / "Survey.nkd"), OSType('DOBJ'));
  Str255 name;
  OMGetNameString(dataSet, name);
  EXPECT_EQ(nbtest::Text(name), "Survey.nkd");

  /* An extension that one format is alone: that format, as text. */
  ASSERT_EQ(SaveAs(dataSet, "Export.txt"), kOMDone);
  EXPECT_EQ(TypeOnDisk(folder_ / "Export.txt"), OSType('TEXT'));
  OMGetNameString(dataSet, name);
  EXPECT_EQ(nbtest::Text(name), "Survey.nkd");

  /* An extension no format offers: refused, and the dialog asks again. */
  const int alerts = nbtest::AlertCount();
  EXPECT_EQ(SaveAs(dataSet, "Odd.xyz", true), kDocSaveCancelled);
  ASSERT_EQ(nbtest::AlertCount(), alerts + 1);
  EXPECT_NE(nbtest::LastAlert().text.find(".xyz"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Odd.xyz"));
}

}  // namespace
