/*
** Documents written and read back: values, references inside and across
** documents, dependencies, and every kind of damage refused with its status
** and nothing read out of bounds.
*/
#include <functional>

#include "tests/objects/document_files_fixture.h"

namespace omtest {
namespace {

class DocumentRead : public DocumentFiles {
 protected:
  /* One document "small.nkd": its root, named as the file (1), referring to "leaf" (2),
     "leaf" depending on "root", and "third" (3). */
  void SaveSmall() {
    ObjectID d = OMNewObject(kTDocumentClass, 0);
    ObjectID leaf = NewProbe(d, 2, "leaf");
    ObjectID root = NewProbe(d, 1, "small.nkd", leaf);
    NewProbe(d, 3, "third");
    ASSERT_EQ(OMMakeDependent(root, leaf), kOMDone);
    ASSERT_EQ(SaveAs(d, root, "small.nkd"), kOMDone);
    OMDisposeObject(&d);
    small_ = ReadDisk("small.nkd");
    ASSERT_GT(small_.size(), 256u);
  }
  /* The offset of the frame of the index entry `number`. */
  UInt32 FrameAt(UInt32 number) const { return Word(small_, Slot(small_, kSlotObjectIndex) + 4 + 32 + 16 * (number - 1) + 12); }

  std::string small_;
};

TEST_F(DocumentRead, DocumentsWithReferencesAcrossThemComeBackIdentical) {
  ObjectID data = OMNewObject(kTDocumentClass, 0);
  ObjectID height = NewProbe(data, 170, "height");
  ObjectID weight = NewProbe(data, 65, "weight");
  ASSERT_EQ(SaveAs(data, NewProbe(data, 0, "data set"), "data.nkd"), kOMDone);

  ObjectID views = OMNewObject(kTDocumentClass, 0);
  ObjectID plot = NewProbe(views, 7, "plot", weight);
  ObjectID table = NewProbe(views, 8, "table", height);
  NewProbe(views, 9, "again", weight);
  ObjectID set = NewProbe(views, 10, "set", plot);
  NewProbe(views, 11, "stray", views);
  ASSERT_EQ(OMMakeDependent(weight, plot), kOMDone);
  ASSERT_EQ(OMMakeDependent(plot, table), kOMDone);
  ASSERT_EQ(SaveAs(views, set, "views.nkv", 'STFF'), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  /* Two references to "weight" make one index and one foreign entry. */
  std::string bytes = ReadDisk("views.nkv");
  EXPECT_EQ(Word(bytes, Slot(bytes, kSlotForeignObjects) + 4 + 4), 2u) << "foreign entries";

  OMDisposeObject(&views);
  OMDisposeObject(&data);
  ObjectID read = OpenFile("views.nkv");
  ASSERT_NE(read, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  /* The saved root took its file's name. */
  ObjectID newSet = Named(read, "views.nkv"), newPlot = Named(read, "plot"), newTable = Named(read, "table");
  ObjectID newAgain = Named(read, "again");
  ASSERT_NE(newSet, 0u);
  ASSERT_NE(newPlot, 0u);
  EXPECT_EQ(ValueOf(newSet), 10u);
  EXPECT_EQ(RefOf(newSet), newPlot);
  UInt32 root = 0;
  DocumentWordMessage m{};
  m.header.target = read;
  m.header.code = kDocGetRoot;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, newSet);
  (void)root;

  /* The data set came with it, found next to the view set. */
  ObjectID newWeight = RefOf(newPlot);
  ASSERT_NE(newWeight, 0u);
  ObjectID dataDoc = OMGetObjectDocument(newWeight);
  EXPECT_NE(dataDoc, read);
  EXPECT_EQ(NameOfObject(newWeight), "weight");
  EXPECT_EQ(ValueOf(newWeight), 65u);
  EXPECT_EQ(RefOf(newAgain), newWeight);
  EXPECT_EQ(RefOf(newTable), Named(dataDoc, "height"));
  EXPECT_EQ(ValueOf(RefOf(newTable)), 170u);
  /* Dependencies, inside the document and across. */
  UInt32 n = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(newTable, &n, &preds);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*preds)[0], newPlot);
  DisposeHandle(preds);
  OMReturnObjectPredecessors(newPlot, &n, &preds);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*preds)[0], newWeight);
  DisposeHandle(preds);
  /* A reference the file's index does not hold finds no object. */
  EXPECT_EQ(RefOf(Named(read, "stray")), 0u);
  /* Nothing of the read stays with the documents. */
  for (ObjectID d : {read, dataDoc}) {
    DocumentRecord* r = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(d));
    EXPECT_EQ(r->objectIndex, nullptr);
    EXPECT_EQ(r->stringStore, nullptr);
    EXPECT_EQ(r->linkedFiles, nullptr);
    EXPECT_EQ(r->fontTable, nullptr);
  }
  OMDisposeObject(&read);
  OMDisposeObject(&dataDoc);
}

TEST_F(DocumentRead, UsesOfOneVariableMergeIntoOneForeignEntry) {
  ClassID variable = AddClass(Probe, kTVariableClass, "Probe variable", 'PRBV');
  ObjectID data = OMNewObject(kTDocumentClass, 0);
  ObjectID x = OMNewObject(variable, data);
  ASSERT_NE(x, 0u);
  ASSERT_EQ(SaveAs(data, NewProbe(data, 0, "data.nkd"), "data.nkd"), kOMDone);
  ObjectID views = OMNewObject(kTDocumentClass, 0);
  NewProbe(views, 1, "A", x);
  NewProbe(views, 2, "B", x);
  NewProbe(views, 1, "A", x);  // the same use again
  ASSERT_EQ(SaveAs(views, NewProbe(views, 0, "views.nkv"), "views.nkv"), kOMDone);
  std::string bytes = ReadDisk("views.nkv");
  const UInt32 index = Slot(bytes, kSlotObjectIndex), foreign = Slot(bytes, kSlotForeignObjects);
  const UInt32 pairs = Slot(bytes, kSlotUsagePairs);
  EXPECT_EQ(Word(bytes, index + 4 + 4), 5u) << "four own objects and one reference";
  ASSERT_EQ(Word(bytes, foreign + 4 + 4), 1u);
  const UInt32 entry = foreign + 4 + 32;
  EXPECT_EQ(Word(bytes, entry + 16), 3u) << "usage flags ORed";
  EXPECT_EQ(Word(bytes, entry + 20), 3u);
  EXPECT_EQ(Word(bytes, entry + 8), 1u);
  EXPECT_EQ(Word(bytes, entry + 12), 2u) << "distinct pairs only";
  EXPECT_EQ(Word(bytes, pairs + 4 + 4), 2u);
  OMDisposeObject(&views);
  OMDisposeObject(&data);
}

TEST_F(DocumentRead, WrittenLayoutHoldsItsTablesAndEndsAfterTheSlotTables) {
  SaveSmall();
  EXPECT_EQ(Word(small_, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Word(small_, 4), kContainerVersionCurrent);
  EXPECT_EQ(Word(small_, 8), small_.size());
  EXPECT_EQ(small_.substr(0, 128), small_.substr(128, 128));
  EXPECT_EQ(Word(small_, 32), UInt32(kExtFormatDouble));
  /* Three objects, sorted by stored id, frames inside the objects' part. */
  UInt32 index = Slot(small_, kSlotObjectIndex);
  ASSERT_EQ(Word(small_, index + 4 + 4), 3u);
  for (UInt32 i = 1; i <= 3; ++i) {
    EXPECT_EQ(Word(small_, FrameAt(i)), kContainerObjectMagic);
    if (i > 1) {
      EXPECT_LT(Word(small_, index + 4 + 32 + 16 * (i - 2)), Word(small_, index + 4 + 32 + 16 * (i - 1)));
    }
  }
  /* No links: linked, foreign and usage tables are empty blocks. */
  for (UInt32 slot : {UInt32(kSlotForeignObjects), UInt32(kSlotUsagePairs), UInt32(kSlotLinkedFiles1), UInt32(kSlotLinkedFiles2)}) EXPECT_EQ(Word(small_, Slot(small_, slot)), 0u) << slot;
  /* The class table names the probe's code once. */
  UInt32 classes = Slot(small_, kSlotClasses1);
  ASSERT_EQ(Word(small_, classes + 4 + 4), 1u);
  EXPECT_EQ(Word(small_, classes + 4 + 32 + 8), UInt32('PRBE'));
}

TEST_F(DocumentRead, DamagedPrimaryHeaderOpensFromTheBackup) {
  SaveSmall();
  std::string bytes = small_;
  bytes[9] ^= 0x40;  // file length changed, checksum not
  bytes[40] = 7;     // outside the checksum: harmless
  WriteDisk("small.nkd", bytes);
  ObjectID d = OpenFile("small.nkd");
  ASSERT_NE(d, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 0);
  EXPECT_EQ(ValueOf(Named(d, "third")), 3u);
  EXPECT_EQ(RefOf(Named(d, "small.nkd")), Named(d, "leaf"));
  OMDisposeObject(&d);
}

TEST_F(DocumentRead, DamagedFramesAskOnceAndTheRestOpens) {
  SaveSmall();
  /* The first and the third object broken in different ways. */
  std::string bytes = small_;
  bytes[FrameAt(1)] ^= 1;                          // magic
  bytes[FrameAt(3) + 24 + 4 + 4 + 2] ^= 0x10;      // a byte of the block: checksum
  WriteDisk("small.nkd", bytes);
  ObjectID d = OpenFile("small.nkd");
  ASSERT_NE(d, 0u);
  ASSERT_EQ(nbtest::AlertCount(), 1);
  EXPECT_EQ(nbtest::LastAlert().kind, 'c');
  EXPECT_EQ(nbtest::LastAlert().id, 614);
  /* The unreadable object is gone and a reference to it finds nothing; the
     one read despite its checksum stays. */
  EXPECT_EQ(Named(d, "leaf"), 0u);
  ASSERT_NE(Named(d, "small.nkd"), 0u);
  EXPECT_EQ(RefOf(Named(d, "small.nkd")), 0u);
  EXPECT_NE(Named(d, "third"), 0u);
  OMDisposeObject(&d);
}

TEST_F(DocumentRead, DecliningToGoOnDisposesEverythingRead) {
  SaveSmall();
  std::string bytes = small_;
  bytes[FrameAt(2)] ^= 1;
  WriteDisk("small.nkd", bytes);
  nbtest::RecordAlerts(2);
  UInt32 before = 0;
  Handle list = nullptr;
  OMCreateObjectList(probe_, &before, &list);
  if (list != nullptr) DisposeHandle(list);
  OMStatus status = 0;
  EXPECT_EQ(OpenFile("small.nkd", &status), 0u);
  EXPECT_EQ(status, kOMNotHandled);
  EXPECT_EQ(nbtest::AlertCount(), 2);  // the question, then the stop alert
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  UInt32 after = 0;
  OMCreateObjectList(probe_, &after, &list);
  if (list != nullptr) DisposeHandle(list);
  EXPECT_EQ(after, before);
  FSSpec spec = Spec("small.nkd");
  EXPECT_EQ(FindOpenStreamForFile(&spec, kTStreamClass), 0u);
}

TEST_F(DocumentRead, UnknownClassAndWrongBlockVersionAskTheirOwnQuestion) {
  SaveSmall();
  std::string bytes = small_;
  UInt32 classes[2] = {Slot(small_, kSlotClasses1), Slot(small_, kSlotClasses2)};
  for (UInt32 at : classes) {
    PutWord(bytes, at + 4 + 32 + 8, 'GONE');
    Resum(bytes, at);
  }
  WriteDisk("small.nkd", bytes);
  ObjectID d = OpenFile("small.nkd");
  ASSERT_NE(d, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_NE(nbtest::LastAlert().text.find("kind"), std::string::npos) << nbtest::LastAlert().text;
  EXPECT_EQ(Named(d, "small.nkd"), 0u);
  OMDisposeObject(&d);

  WriteDisk("small.nkd", small_);
  nbtest::RecordAlerts(1);
  ProbeRefusedValue() = 2;
  d = OpenFile("small.nkd");
  ASSERT_NE(d, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_NE(nbtest::LastAlert().text.find("different version"), std::string::npos) << nbtest::LastAlert().text;
  EXPECT_EQ(Named(d, "leaf"), 0u);
  EXPECT_NE(Named(d, "third"), 0u);
  OMDisposeObject(&d);
}

/* Damage to the headers and tables: the read is refused and nothing of it
   stays. Each case breaks one count, offset or size, with the checksums
   made to match where the damage must get past them. */
TEST_F(DocumentRead, DamagedCountsOffsetsAndSizesAreRefused) {
  SaveSmall();
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* text;  // in the stop alert, when one is shown
  };
  const UInt32 index = Slot(small_, kSlotObjectIndex);
  const Case cases[] = {
      {"unknown version", [](std::string& b) { PutWord(b, 4, 0x00050000); }, "5.00"},
      {"both headers", [](std::string& b) { b[9] ^= 1; b[128 + 9] ^= 1; }, nullptr},
      {"both slot tables",
       [](std::string& b) { b[Word(b, 16) + 40] ^= 1; b[Word(b, 20) + 40] ^= 1; }, nullptr},
      {"index checksum", [index](std::string& b) { b[index + 4 + 40] ^= 1; }, nullptr},
      {"index count past its block",
       [index](std::string& b) { PutWord(b, index + 4 + 4, 0x10000000); PutWord(b, index + 4, 0x10000000); Resum(b, index); },
       nullptr},
      {"index size past the file", [index](std::string& b) { PutWord(b, index, 0x7FFFFFF0); }, nullptr},
      {"frame offset past the objects",
       [index](std::string& b) { PutWord(b, index + 4 + 32 + 12, 0xFFFFFF00); Resum(b, index); }, nullptr},
      {"unsorted index",
       [index](std::string& b) { PutWord(b, index + 4 + 32, 0xFFFFFFF0); Resum(b, index); }, nullptr},
      {"store offset past the file",
       [](std::string& b) {
         PutWord(b, 12, Word(b, 8) + 100);
         PutWord(b, 28, ContainerHeaderSum(reinterpret_cast<const UInt8*>(b.data())));
         b.replace(128, 128, b.substr(0, 128));
       },
       nullptr},
      {"font table size past the file",
       [](std::string& b) { PutWord(b, Slot(b, kSlotFontTable), 0x7FFFFFF0); }, nullptr},
      {"truncated in the tables", [index](std::string& b) { b.resize(index + 40); }, nullptr},
      {"only the headers", [](std::string& b) { b.resize(256); }, nullptr},
      {"short", [](std::string& b) { b.resize(100); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = small_;
    c.damage(bytes);
    WriteDisk("small.nkd", bytes);
    nbtest::RecordAlerts(2);
    OMStatus status = 0;
    ObjectID d = OpenFile("small.nkd", &status);
    EXPECT_EQ(d, 0u);
    if (d != 0) OMDisposeObject(&d);
    EXPECT_EQ(status, kOMNotHandled);
    EXPECT_GE(nbtest::AlertCount(), 1);
    if (c.text != nullptr) {
      EXPECT_NE(nbtest::LastAlert().text.find(c.text), std::string::npos) << nbtest::LastAlert().text;
    }
  }
}

TEST_F(DocumentRead, DependencyCountBeyondItsFrameIsRefused) {
  SaveSmall();
  std::string bytes = small_;
  /* The count of the first object's dependency list, checksum kept. */
  UInt32 at = FrameAt(1) + 24;
  UInt32 old = Word(bytes, at);
  PutWord(bytes, at, 0x40000000);
  SInt32 delta = 0;
  for (int i = 0; i < 4; ++i) delta += SInt32(SInt8(bytes[at + i])) - SInt32(SInt8(UInt8(old >> (8 * i))));
  PutWord(bytes, FrameAt(1) + 12, Word(bytes, FrameAt(1) + 12) + UInt32(delta));
  WriteDisk("small.nkd", bytes);
  nbtest::RecordAlerts(1);
  ObjectID d = OpenFile("small.nkd");
  ASSERT_NE(d, 0u);
  EXPECT_EQ(nbtest::AlertCount(), 1);
  EXPECT_NE(Named(d, "third"), 0u);
  OMDisposeObject(&d);
}

}  // namespace
}  // namespace omtest
