/*
** Linked documents: found by relative path, full path or name, asked for
** when missing, used unchanged when already open, and replaced by
** substitutes chosen in the substitution dialog when an object is gone;
** a template read into a target merged into the target's document.
*/
#include <filesystem>
#include <functional>

#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "variables.h"
#include "window_class.h"
#include "tests/support/recorded_shell_services.h"
#include "tests/objects/document_files_fixture.h"

namespace omtest {
namespace {

/* The substitution dialog answers what a test scripted (0: it could not
   be built) after the test's hook saw the substitutes. */
struct ScriptedSubstitution {
  SInt16 answer = 1;
  std::function<void(Handle, UInt32)> hook;
  int runs = 0;
  UInt32 document = 0; /* the document being read, while the dialog runs */
};
ScriptedSubstitution& Script() {
  static ScriptedSubstitution s;
  return s;
}
SInt16 ScriptedDialog(UInt32 document, Handle records, UInt32 count, const UInt32*) {
  ++Script().runs;
  Script().document = document;
  if (Script().hook) Script().hook(records, count);
  return Script().answer;
}
void ScriptSubstitution(SInt16 answer, std::function<void(Handle, UInt32)> hook = {}) {
  Script() = ScriptedSubstitution{answer, std::move(hook), 0};
}

/* A view as a template merges into it: it takes another object over (24)
   with the answer a test set, and notes that and the other messages of a
   window object it gets. */
struct TakerNotes {
  OMStatus answer = kOMDone;
  std::vector<std::pair<SInt32, ObjectID>> got;
};
TakerNotes& Notes() {
  static TakerNotes n;
  return n;
}
OMStatus Taker(OMMessage* m) {
  switch (m->code) {
    case 24: Notes().got.emplace_back(24, OMArgs<DocumentWordMessage>(m).value); return Notes().answer;
    case kOMApplicationStart:
    case kWinSelect: Notes().got.emplace_back(m->code, m->target); return kOMDone;
    default: return Probe(m);
  }
}

/* The object in a container variable's first row. */
ObjectID SubstituteVariableRow(ObjectID container) {
  Handle rows = ReturnVariablesDataHandle(container);
  return rows == nullptr || GetHandleSize(rows) < Size(sizeof(ObjectID)) ? 0 : *reinterpret_cast<ObjectID*>(*rows);
}

class LinkedDocuments : public DocumentFiles {
 protected:
  void SetUp() override {
    DocumentFiles::SetUp();
    InstallDialogHooks(nullptr, &previous_);
    DialogHooks scripted = previous_;
    scripted.substitution = ScriptedDialog;
    InstallDialogHooks(&scripted, nullptr);
    ScriptSubstitution(1);
  }
  void TearDown() override {
    InstallDialogHooks(&previous_, nullptr);
    ScriptSubstitution(1);
    DocumentFiles::TearDown();
  }

  DialogHooks previous_{};

  nbtest::RecordedShellServices shell_;

  /* Stores `usage` as every foreign object's usage in "views.nkv". */
  void StoreForeignUsage(UInt32 usage) {
    std::string bytes = ReadDisk("views.nkv");
    UInt32 foreign = Slot(bytes, kSlotForeignObjects);
    for (UInt32 i = 0; i < Word(bytes, foreign + 4 + 4); ++i) PutWord(bytes, foreign + 4 + 32 + 32 * i + 16, usage);
    Resum(bytes, foreign);
    WriteDisk("views.nkv", bytes);
  }

  /* Opens "views.nkv" into `target` as a template is opened: merged. */
  OMStatus OpenViewsInto(ObjectID target, FileOpenRecord* record) {
    *record = FileOpenRecord{};
    record->spec = Spec("views.nkv");
    record->merge = 1;
    record->target = target;
    OMOpenDocumentMessage m{};
    m.header.target = OMGetDefaultDocument();
    m.header.code = kOMOpenDocument;
    m.record = record;
    return OMSendMessage(&m.header);
  }

  /* "data.nkd" in `dataLeaf`'s folder (weight, height) and "views.nkv"
     beside it whose "plot" refers to weight and "table" to height. */
  void SaveBoth(const std::string& dataLeaf, bool keepDataOpen = false) {
    data_ = OMNewObject(kTDocumentClass, 0);
    ObjectID height = NewProbe(data_, 170, "height");
    ObjectID weight = NewProbe(data_, 65, "weight");
    FSSpec spec = SpecOfPath(dataLeaf);
    ObjectID stream = 0;
    ASSERT_EQ(CreateDataFileStream(&spec, 'NUMB', 'DOBJ', data_, &stream), kOMDone);
    ASSERT_EQ(OpenStream(stream), kOMDone);
    ASSERT_EQ(SetDocumentsDataStream(data_, stream), kOMDone);
    ASSERT_EQ(OMSendSimpleMsg(NewProbe(data_, 0, "data set"), kOMSave), kOMDone);
    ObjectID views = OMNewObject(kTDocumentClass, 0);
    NewProbe(views, 7, "plot", weight);
    NewProbe(views, 8, "table", height);
    ASSERT_EQ(SaveAs(views, NewProbe(views, 10, "views.nkv"), "views.nkv", 'STFF'), kOMDone);
    OMDisposeObject(&views);
    if (!keepDataOpen) OMDisposeObject(&data_);
  }
  /* A spec for a path under the test's folder ("sub/data.nkd"). */
  FSSpec SpecOfPath(const std::string& leaf) {
    std::filesystem::path p = std::filesystem::path(dir_) / leaf;
    std::filesystem::create_directories(p.parent_path());
    SInt16 vol = 0;
    SInt32 dir = 0;
    EXPECT_EQ(ASI_DirIDFromPath(p.parent_path().c_str(), &vol, &dir), noErr);
    FSSpec spec{};
    spec.vRefNum = vol;
    spec.parID = dir;
    SetPascal(spec.name, p.filename().c_str());
    return spec;
  }
  /* The document the view set's "plot" refers into. */
  ObjectID LinkedOf(ObjectID views) {
    ObjectID weight = RefOf(Named(views, "plot"));
    return weight == 0 || weight == 0xDEADu ? 0 : OMGetObjectDocument(weight);
  }
  UInt32 ProbeCount() {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(probe_, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  }

  ObjectID data_ = 0;
};

TEST_F(LinkedDocuments, LinkedFileIsFoundByRelativePathFullPathOrName) {
  struct Case {
    const char* saved;  // where the data set was saved
    const char* moved;  // where it is when the view set opens ("" stays)
    const char* views;  // where the view set is then
  };
  const Case cases[] = {
      {"sub/data.nkd", "", "views.nkv"},                  // relative path
      {"sub/data.nkd", "", "other/views.nkv"},            // full path
      {"sub/data.nkd", "data.nkd", "views.nkv"},          // by name beside the view set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.moved);
    SaveBoth(c.saved);
    if (c.moved[0] != 0) std::filesystem::rename(Path(c.saved), Path(c.moved));
    FSSpec at = SpecOfPath(c.views);
    std::filesystem::rename(Path("views.nkv"), Path(c.views));
    ObjectID views = OpenSpec(at);
    ASSERT_NE(views, 0u);
    EXPECT_EQ(shell_.openDialogs, 0) << "the user is not asked";
    ObjectID linked = LinkedOf(views);
    ASSERT_NE(linked, 0u);
    EXPECT_EQ(ValueOf(RefOf(Named(views, "plot"))), 65u);
    EXPECT_EQ(RefOf(Named(views, "table")), Named(linked, "height"));
    OMDisposeObject(&views);
    OMDisposeObject(&linked);
    std::filesystem::remove(Path(c.moved[0] != 0 ? c.moved : c.saved));
    std::filesystem::remove(Path(c.views));
  }
}

TEST_F(LinkedDocuments, LinksOfALinkedDocumentAreBoundWithItsDependencies) {
  ObjectID base = OMNewObject(kTDocumentClass, 0);
  ObjectID b = NewProbe(base, 5, "b");
  ASSERT_EQ(SaveAs(base, NewProbe(base, 0, "base.nkd"), "base.nkd"), kOMDone);
  ObjectID data = OMNewObject(kTDocumentClass, 0);
  ObjectID d = NewProbe(data, 6, "d", b);
  ASSERT_EQ(OMMakeDependent(b, d), kOMDone);
  ASSERT_EQ(SaveAs(data, NewProbe(data, 0, "data.nkd"), "data.nkd"), kOMDone);
  ObjectID views = OMNewObject(kTDocumentClass, 0);
  NewProbe(views, 7, "plot", d);
  ASSERT_EQ(SaveAs(views, NewProbe(views, 0, "views.nkv"), "views.nkv"), kOMDone);
  for (ObjectID* doc : {&views, &data, &base}) OMDisposeObject(doc);

  views = OpenFile("views.nkv");
  ASSERT_NE(views, 0u);
  ObjectID newD = RefOf(Named(views, "plot"));
  ASSERT_NE(newD, 0u);
  ASSERT_EQ(NameOfObject(newD), "d");
  ObjectID newB = RefOf(newD);
  ASSERT_NE(newB, 0u);
  EXPECT_EQ(ValueOf(newB), 5u);
  UInt32 n = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(newD, &n, &preds);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(reinterpret_cast<ObjectID*>(*preds)[0], newB);
  DisposeHandle(preds);
}

TEST_F(LinkedDocuments, MissingLinkedFileAsksAndCancelAbortsTheWholeOpen) {
  SaveBoth("sub/data.nkd");
  std::filesystem::rename(Path("sub/data.nkd"), Path("elsewhere.nkd"));
  const UInt32 before = ProbeCount();
  shell_.chosen.reset();
  OMStatus status = 0;
  EXPECT_EQ(OpenFile("views.nkv", &status), 0u);
  EXPECT_EQ(status, kOMNotHandled);
  EXPECT_EQ(shell_.openDialogs, 1);
  EXPECT_EQ(ProbeCount(), before);

  /* Choosing the file instead opens it. */
  FSSpec chosen = Spec("elsewhere.nkd");
  shell_.chosen = chosen;
  ObjectID views = OpenFile("views.nkv");
  ASSERT_NE(views, 0u);
  ObjectID linked = LinkedOf(views);
  EXPECT_EQ(ValueOf(RefOf(Named(views, "plot"))), 65u);
  OMDisposeObject(&views);
  OMDisposeObject(&linked);
}

/* A data set never saved leaves the link without a file name: the user is
   asked for it by the name the view knew it under, not by its kind. */
TEST_F(LinkedDocuments, ANeverSavedDataSetIsAskedForByItsStoredName) {
  data_ = OMNewObject(kTDocumentClass, 0);
  ObjectID set = OMNewObject(kTDataSetClass, data_);
  ASSERT_NE(set, 0u);
  Str255 name;
  SetPascal(name, "Trial Set");
  OMSetNameString(set, name);
  ObjectID views = OMNewObject(kTDocumentClass, 0);
  NewProbe(views, 7, "plot", set);
  ASSERT_EQ(SaveAs(views, NewProbe(views, 10, "views.nkv"), "views.nkv", 'STFF'), kOMDone);
  OMDisposeObject(&views);
  OMDisposeObject(&data_);
  shell_.chosen.reset();
  OMStatus status = 0;
  EXPECT_EQ(OpenFile("views.nkv", &status), 0u);
  EXPECT_EQ(shell_.openDialogs, 1);
  EXPECT_NE(shell_.lastPrompt.find("\"Trial Set\""), std::string::npos) << shell_.lastPrompt;
}

/* A dependency on an object of a document never saved (a data set's link
   to the columns an unsaved view put into it) is not stored: the save warns
   of nothing, and the document opens again without asking for a file that
   never existed. Its owner links it again when its own document is read. */
TEST_F(LinkedDocuments, ADependencyIntoANeverSavedDocumentIsNotStored) {
  ObjectID views = OMNewObject(kTDocumentClass, 0);
  ObjectID column = NewProbe(views, 3, "score");
  data_ = OMNewObject(kTDocumentClass, 0);
  ObjectID weight = NewProbe(data_, 65, "weight");
  ObjectID set = NewProbe(data_, 0, "data set");
  ASSERT_EQ(OMMakeDependent(weight, set), kOMDone);
  ASSERT_EQ(OMMakeDependent(column, set), kOMDone);
  const int alertsBefore = nbtest::AlertCount();
  ASSERT_EQ(SaveAs(data_, NewProbe(data_, 0, "data.nkd"), "data.nkd"), kOMDone);
  EXPECT_EQ(nbtest::AlertCount(), alertsBefore);
  OMDisposeObject(&data_);
  OMDisposeObject(&views);

  shell_.chosen.reset();
  ObjectID data = OpenFile("data.nkd");
  ASSERT_NE(data, 0u);
  EXPECT_EQ(shell_.openDialogs, 0);
  ObjectID newSet = Named(data, "data set");
  ASSERT_NE(newSet, 0u);
  UInt32 n = 0;
  Handle preds = nullptr;
  OMReturnObjectPredecessors(newSet, &n, &preds);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(NameOfObject(reinterpret_cast<ObjectID*>(*preds)[0]), "weight");
  DisposeHandle(preds);
  OMDisposeObject(&data);
}

TEST_F(LinkedDocuments, AnOpenLinkedDocumentIsUsedAndOutlivesAnAbortedRead) {
  SaveBoth("data.nkd", true);
  ObjectID weight = Named(data_, "weight");
  ObjectID views = OpenFile("views.nkv");
  ASSERT_NE(views, 0u);
  EXPECT_EQ(RefOf(Named(views, "plot")), weight);
  OMDisposeObject(&views);

  /* The view set's own object fails to read, and the user stops. */
  ProbeRefusedValue() = 7;
  nbtest::RecordAlerts(2);
  EXPECT_EQ(OpenFile("views.nkv"), 0u);
  EXPECT_TRUE(OMObjectIsReallyHere(weight));
  EXPECT_TRUE(OMValidObjectID(data_));
  OMDisposeObject(&data_);
}

TEST_F(LinkedDocuments, RenamedObjectGoesThroughSubstitutesChosenInTheDialog) {
  SaveBoth("data.nkd");
  /* The referenced objects are offered for substitution as continuous. */
  StoreForeignUsage(0x01);
  /* "weight" is called "mass" now. */
  ObjectID data = OpenFile("data.nkd");
  ASSERT_NE(data, 0u);
  Str255 mass;
  SetPascal(mass, "mass");
  ObjectID renamed = Named(data, "weight");
  OMSetNameString(renamed, mass);
  ASSERT_EQ(OMSendSimpleMsg(Named(data, "data.nkd"), kOMSave), kOMDone);
  OMDisposeObject(&data);

  std::vector<SubstituteRecord> seen;
  auto hook = [&seen](Handle records, UInt32 count) {
    seen.assign(reinterpret_cast<SubstituteRecord*>(*records), reinterpret_cast<SubstituteRecord*>(*records) + count);
  };
  /* Cancel, and a dialog that could not be built or run, abort the read. */
  for (SInt16 answer : {SInt16(2), SInt16(0)}) {
    seen.clear();
    ScriptSubstitution(answer, hook);
    const UInt32 before = ProbeCount();
    EXPECT_EQ(OpenFile("views.nkv"), 0u) << answer;
    EXPECT_EQ(Script().runs, 1) << answer;
    ASSERT_EQ(seen.size(), 2u) << "the found one gets a substitute too";
    for (const SubstituteRecord& r : seen) {
      EXPECT_EQ(r.state, 2u);
      EXPECT_FALSE(OMValidObjectID(r.substitute)) << "substitutes go with the read";
    }
    EXPECT_EQ(ProbeCount(), before) << "the linked document went with the aborted read";
  }

  /* OK: the references resolve through the substitutes, the one found
     holding what was found and the missing one nothing. */
  ObjectID heightSubstitute = 0;
  ScriptSubstitution(1, [&](Handle records, UInt32 count) {
    for (UInt32 i = 0; i < count; ++i) {
      ObjectID row = SubstituteVariableRow(reinterpret_cast<SubstituteRecord*>(*records)[i].substitute);
      if (row != 0) heightSubstitute = row;
    }
  });
  ObjectID views = OpenFile("views.nkv");
  ASSERT_NE(views, 0u);
  ASSERT_NE(heightSubstitute, 0u);
  EXPECT_EQ(NameOfObject(heightSubstitute), "height");
  OMDisposeObject(&views);
}

/* A template's references are offered for substitution whenever a writer
   said how it uses them, though another reference to the same object (an
   analysis' list of what it depends on) marked it not offered: the flags
   stored are the OR of both. Only what no writer answered for is left out,
   without a dialog. With no data set window open the user picks the data
   set at once: here the one the template was made with, already open. */
TEST_F(LinkedDocuments, ATemplatesReferencesAreOfferedWhenAWriterSaidHowItUsesThem) {
  SaveBoth("data.nkd", true);
  shell_.chosen = Spec("data.nkd");
  const std::string saved = ReadDisk("views.nkv");
  struct Case {
    UInt32 usage;
    int runs;
  } cases[] = {{0x08 | 0x01, 1}, {0x08 | 0x02, 1}, {0x08, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    WriteDisk("views.nkv", saved);
    StoreForeignUsage(c.usage);
    UInt32 substitutes = 0;
    ScriptSubstitution(1, [&substitutes](Handle, UInt32 count) { substitutes = count; });
    ObjectID into = OMNewObject(kTDocumentClass, 0);
    const ObjectID target = NewProbe(into, 0, "view");
    FileOpenRecord record;
    const int asked = shell_.openDialogs;
    ASSERT_EQ(OpenViewsInto(target, &record), kOMDone);
    EXPECT_EQ(shell_.openDialogs, asked + 1) << "the data set to show is asked for once";
    EXPECT_EQ(shell_.lastPrompt, "Choose the data set to show in \"views.nkv\":");
    EXPECT_EQ(Script().runs, c.runs) << "the substitution dialog";
    EXPECT_EQ(substitutes, c.runs == 0 ? 0u : 2u);
    ObjectID plot = Named(into, "plot");
    ASSERT_NE(plot, 0u) << "what the template read is in the target's document";
    if (c.runs == 0) EXPECT_EQ(RefOf(plot), 0u) << "a reference not offered reads as none";
    else EXPECT_NE(RefOf(plot), 0u) << "the reference goes through its substitute";
    for (ObjectID o : {Named(into, "table"), Named(into, "views.nkv"), plot}) {
      if (o != 0) OMDisposeObject(&o);
    }
    if (record.document != 0) OMDisposeObject(&record.document);
    OMDisposeObject(&into);
  }
  OMDisposeObject(&data_);
}

/* A data set picked for a template is opened by the read and its objects
   are read before the substitutes are chosen, so the dialog can offer its
   variables, though its window comes only once the read is done. */
TEST_F(LinkedDocuments, ADataSetPickedForATemplateIsReadBeforeItsSubstitutesAreChosen) {
  SaveBoth("data.nkd");
  shell_.chosen = Spec("data.nkd");
  StoreForeignUsage(0x01);
  struct Seen {
    ObjectID linked = 0;
    SInt32 state = 0;
    std::string root;
    UInt32 weight = 0;
  } seen;
  ScriptSubstitution(1, [this, &seen](Handle, UInt32) {
    const DocumentRecord* r = reinterpret_cast<const DocumentRecord*>(*OMGetObjectData(Script().document));
    ASSERT_EQ(ContainerTableCount(r->linkedFiles), 1u);
    const UInt8* e = ContainerTableEntry(r->linkedFiles, 1, kContainerLinkedFileEntrySize);
    seen.linked = nble::GetU32(e);
    seen.state = SInt32(nble::GetU32(e + 4));
    DocumentWordMessage root{};
    root.header.target = seen.linked;
    root.header.code = kDocGetRoot;
    ASSERT_EQ(OMSendMessage(&root.header), kOMDone);
    seen.root = NameOfObject(root.value);
    seen.weight = ValueOf(Named(seen.linked, "weight"));
  });
  ObjectID into = OMNewObject(kTDocumentClass, 0);
  const ObjectID target = NewProbe(into, 0, "view");
  FileOpenRecord record;
  ASSERT_EQ(OpenViewsInto(target, &record), kOMDone);
  EXPECT_EQ(Script().runs, 1);
  EXPECT_EQ(seen.state, SInt32(kLinkOpenedHere)) << "the file picked was opened by this read";
  EXPECT_EQ(seen.root, "data.nkd") << "its root, the data set, named after its file";
  EXPECT_EQ(seen.weight, 65u);
  ObjectID plot = Named(into, "plot");
  ASSERT_NE(plot, 0u) << "what the template read is in the target's document";
  for (ObjectID o : {Named(into, "table"), Named(into, "views.nkv"), plot}) {
    if (o != 0) OMDisposeObject(&o);
  }
  if (record.document != 0) OMDisposeObject(&record.document);
  OMDisposeObject(&into);
  if (OMValidObjectID(seen.linked)) OMDisposeObject(&seen.linked);
}

TEST_F(LinkedDocuments, ATemplateMergesIntoItsTargetOrShowsItselfWhenTheTargetRefuses) {
  const ClassID taker = AddClass(Taker, probe_, "Taker", 'TAKR');
  data_ = OMNewObject(kTDocumentClass, 0);
  const ObjectID weight = NewProbe(data_, 65, "weight");
  ASSERT_EQ(SaveAs(data_, NewProbe(data_, 0, "data set"), "data.nkd"), kOMDone);
  ObjectID views = OMNewObject(kTDocumentClass, 0);
  ASSERT_NE(views, 0u);
  NewProbe(views, 7, "plot", weight);
  const ObjectID root = OMNewObject(taker, views);
  ASSERT_EQ(SaveAs(views, root, "views.nkv", 'STFF'), kOMDone);
  OMDisposeObject(&views);

  shell_.chosen = Spec("data.nkd");
  ObjectID into = OMNewObject(kTDocumentClass, 0);
  const ObjectID target = OMNewObject(taker, into);
  auto documentCount = [] {
    UInt32 n = 0;
    Handle list = nullptr;
    OMCreateObjectList(kTDocumentClass, &n, &list);
    if (list != nullptr) DisposeHandle(list);
    return n;
  };
  for (const OMStatus answer : {OMStatus(kOMDone), OMStatus(kOMNotHandled)}) {
    SCOPED_TRACE(answer);
    Notes() = TakerNotes{answer, {}};
    const UInt32 documents = documentCount();
    FileOpenRecord record;
    ASSERT_EQ(OpenViewsInto(target, &record), kOMDone);
    ObjectID plot = Named(into, "plot");
    ASSERT_NE(plot, 0u) << "what the template read is in the target's document";
    EXPECT_EQ(ValueOf(plot), 7u);
    ASSERT_GE(Notes().got.size(), 1u);
    EXPECT_EQ(Notes().got[0].first, 24) << "the target takes the root over";
    const ObjectID read = Notes().got[0].second;
    using Note = std::pair<SInt32, ObjectID>;
    if (answer == kOMDone) {
      EXPECT_EQ(record.document, 0u) << "the opener gets no document back";
      EXPECT_FALSE(OMValidObjectID(read)) << "the root goes";
      EXPECT_EQ(Notes().got, (std::vector<Note>{{24, read}, {kWinSelect, target}}));
      EXPECT_EQ(documentCount(), documents) << "the template's document goes";
    } else {
      EXPECT_NE(record.document, 0u);
      EXPECT_EQ(OMGetObjectDocument(read), into);
      EXPECT_EQ(Notes().got, (std::vector<Note>{{24, read}, {kOMApplicationStart, read}}))
          << "the root is shown rather than left in a window nobody opens";
      ObjectID left = read;
      OMDisposeObject(&left);
      OMDisposeObject(&record.document);
    }
    OMDisposeObject(&plot);
  }
  OMDisposeObject(&into);
  OMDisposeObject(&data_);
}

}  // namespace
}  // namespace omtest
