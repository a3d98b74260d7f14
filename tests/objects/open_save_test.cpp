/*
** The root class's open and save: a failed save keeps the previous file
** and the document's hold on it, a good one replaces it; a file already
** open gives its document; a write with its root elsewhere, or one that
** fails part-way, leaves the document holding nothing of the write.
*/
#include <filesystem>

#include "platform/stdfile/stdfile.h"
#include "support/wm_fixture.h"

#include "tests/objects/document_files_fixture.h"

namespace omtest {
namespace {

class OpenSave : public DocumentFiles {
 protected:
  int FilesInFolder() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  static const DocumentRecord* Record(ObjectID d) {
    return reinterpret_cast<const DocumentRecord*>(*OMGetObjectData(d));
  }
};

TEST_F(OpenSave, FailedSaveKeepsThePreviousFileAndAGoodOneReplacesIt) {
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID root = NewProbe(d, 1, "doc.nkd");
  ObjectID other = NewProbe(d, 2, "other");
  ASSERT_EQ(SaveAs(d, root, "doc.nkd"), kOMDone);
  EXPECT_EQ(ProbeSavedCount(), 1);
  const std::string first = ReadDisk("doc.nkd");
  ObjectID stream = GetObjectsDataStream(d);

  /* Fails while the fifth object is written. */
  for (UInt32 v = 3; v <= 6; ++v) NewProbe(d, v, "more");
  ProbeOf(OMGetObjectData(other))->value = 20;
  ProbeFailingWriteValue() = 5;
  EXPECT_EQ(OMSendSimpleMsg(root, kOMSave), OMStatus(ioErr));
  EXPECT_EQ(ReadDisk("doc.nkd"), first);
  EXPECT_EQ(FilesInFolder(), 1) << "nothing set aside is left behind";
  EXPECT_EQ(GetObjectsDataStream(d), stream);
  EXPECT_EQ(ProbeSavedCount(), 1) << "the document is not told it was saved";
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  EXPECT_EQ(Record(d)->objectIndex, nullptr);
  EXPECT_EQ(Record(d)->stringStore, nullptr);
  EXPECT_EQ(Record(d)->fontTable, nullptr);
  EXPECT_EQ(Record(d)->classes, nullptr);

  /* The same save, now able to complete, replaces the file. */
  ProbeFailingWriteValue() = 0;
  ASSERT_EQ(OMSendSimpleMsg(root, kOMSave), kOMDone);
  EXPECT_EQ(ProbeSavedCount(), 2);
  EXPECT_EQ(FilesInFolder(), 1);
  ObjectID reopenedStream = GetObjectsDataStream(d);
  OMDisposeObject(&d);
  EXPECT_FALSE(OMValidObjectID(reopenedStream));
  d = OpenFile("doc.nkd");
  ASSERT_NE(d, 0u);
  EXPECT_EQ(ValueOf(Named(d, "other")), 20u);
  EXPECT_NE(Named(d, "more"), 0u);
  OMDisposeObject(&d);
}

/* The save dialog runs on a headless screen that the test types into. */
struct Screen : nbtest::HeadlessScreen {
  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }
  void Type(const std::string& text) {
    for (char ch : text) display_->Type(0, UInt8(ch));
    display_->Type(0x24, 13);
  }
  void Escape() { display_->Type(0x35, 27); }
};

TEST_F(OpenSave, SaveAsAsksForAFileAndAFailureOrCancelKeepsTheOldOne) {
  Screen screen;
  screen.Start();
  SInt16 texts = PlatformOpenResFilePath((nbtest::BinDir() + "/NKWinRes.rsr").c_str(), 1);
  PlatformSetStandardFileFolder(dir_);
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID root = NewProbe(d, 1, "first.nkd");
  screen.Escape();
  EXPECT_EQ(OMSendSimpleMsg(root, kOMSave), kDocSaveCancelled) << "no file yet: save asks";
  EXPECT_EQ(GetObjectsDataStream(d), 0u);
  EXPECT_EQ(FilesInFolder(), 0);

  screen.Type("");  // the object's name
  ASSERT_EQ(OMSendSimpleMsg(root, kOMSave), kOMDone);
  ObjectID stream = GetObjectsDataStream(d);
  ASSERT_NE(stream, 0u);
  const std::string first = ReadDisk("first.nkd");
  EXPECT_GT(first.size(), 256u);

  ProbeFailingWriteValue() = 1;
  screen.Type("second.nkd");
  EXPECT_EQ(OMSendSimpleMsg(root, kOMSaveAs), OMStatus(ioErr));
  EXPECT_FALSE(Exists("second.nkd"));
  EXPECT_EQ(GetObjectsDataStream(d), stream);
  EXPECT_EQ(NameOfObject(root), "first.nkd");
  EXPECT_EQ(ReadDisk("first.nkd"), first);

  ProbeFailingWriteValue() = 0;
  screen.Type("second.nkd");
  ASSERT_EQ(OMSendSimpleMsg(root, kOMSaveAs), kOMDone);
  EXPECT_NE(GetObjectsDataStream(d), stream);
  EXPECT_FALSE(OMValidObjectID(stream)) << "the old file's stream went";
  EXPECT_EQ(NameOfObject(root), "second.nkd");
  EXPECT_EQ(ReadDisk("first.nkd"), first);
  OMDisposeObject(&d);
  if (texts > 0) CloseResFile(texts);
  screen.Stop();
}

TEST_F(OpenSave, OpeningAFileAlreadyOpenAnswersItsDocument) {
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ASSERT_EQ(SaveAs(d, NewProbe(d, 1, "doc.nkd"), "doc.nkd"), kOMDone);
  OMStatus status = 1;
  EXPECT_EQ(OpenFile("doc.nkd", &status), d);
  EXPECT_EQ(status, kOMDone);
  OMDisposeObject(&d);

  EXPECT_EQ(OpenFile("missing.nkd", &status), 0u);
  EXPECT_EQ(status, kOMNotHandled);
}

TEST_F(OpenSave, WriteRefusesARootOfAnotherDocument) {
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  ObjectID elsewhere = OMNewObject(kTDocumentClass, 0);
  NewProbe(d, 1, "in");
  DocumentWordMessage root{};
  root.header.target = d;
  root.header.code = kDocSetRoot;
  root.value = NewProbe(elsewhere, 2, "out");
  ASSERT_EQ(OMSendMessage(&root.header), kOMDone);
  ObjectID stream = NewFile("doc.nkd", kTStreamClass);
  ASSERT_EQ(Simple(stream, kFileCreate), kOMDone);
  FlattenMessage m{};
  m.header.target = d;
  m.header.code = kOMFlatten;
  m.stream = stream;
  EXPECT_EQ(OMSendMessage(&m.header), kDocStatusRootElsewhere);
  EXPECT_EQ(ReadDisk("doc.nkd"), "");
  EXPECT_EQ(Record(d)->stringStore, nullptr);
  OMDisposeObject(&elsewhere);
  OMDisposeObject(&d);
}

TEST_F(OpenSave, ReferenceToANeverSavedDocumentWarnsOnceAndTheSaveGoesOn) {
  ObjectID unsaved = OMNewObject(kTDocumentClass, 0);
  ObjectID a = NewProbe(unsaved, 1, "a");
  ObjectID d = OMNewObject(kTDocumentClass, 0);
  NewProbe(d, 2, "one", a);
  NewProbe(d, 3, "two", a);
  NewProbe(d, 4, "three", unsaved);
  ASSERT_EQ(SaveAs(d, NewProbe(d, 5, "doc.nkd"), "doc.nkd"), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().id, 601);
  OMDisposeObject(&d);
  OMDisposeObject(&unsaved);
}

}  // namespace
}  // namespace omtest
