/*
** Fixture of the document file tests: a probe class whose objects store a
** value, a name and one reference, and helpers that save a document
** through the root class's save (403) and open a file through its open
** (400), as the program's commands do.
*/
#ifndef NB_TESTS_OBJECTS_DOCUMENT_FILES_FIXTURE_H
#define NB_TESTS_OBJECTS_DOCUMENT_FILES_FIXTURE_H

#include <cstring>
#include <string>

#include "om_changes.h"
#include "objects/document_probe.h"
#include "om_container.h"
#include "om_documents.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "support/recorded_alerts.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {

class DocumentFiles : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    probe_ = AddClass(Probe, kTObjectClass, "Probe", 'PRBE');
    ASSERT_NE(probe_, 0u);
    ProbeRefusedValue() = 0;
    ProbeFailingWriteValue() = 0;
    ProbeSavedCount() = 0;
    nbtest::RecordAlerts(1);
  }

  ObjectID NewProbe(ObjectID document, UInt32 value, const char* name, ObjectID ref = 0) {
    ObjectID o = OMNewObject(probe_, document);
    EXPECT_NE(o, 0u);
    ProbeOf(OMGetObjectData(o))->value = value;
    ProbeOf(OMGetObjectData(o))->ref = ref;
    Str255 text;
    SetPascal(text, name);
    OMSetNameString(o, text);
    return o;
  }
  static UInt32 ValueOf(ObjectID o) {
    Handle h = OMObjectIsReallyHere(o) ? OMGetObjectData(o) : nullptr;
    return h == nullptr ? 0xDEADu : ProbeOf(h)->value;
  }
  static ObjectID RefOf(ObjectID o) {
    Handle h = OMObjectIsReallyHere(o) ? OMGetObjectData(o) : nullptr;
    return h == nullptr ? 0xDEADu : ProbeOf(h)->ref;
  }
  static std::string NameOfObject(ObjectID o) {
    Str255 name;
    OMGetNameString(o, name);
    return std::string(reinterpret_cast<char*>(name + 1), name[0]);
  }

  /* A document given a new file `leaf`, then saved with `root` (403). */
  OMStatus SaveAs(ObjectID document, ObjectID root, const std::string& leaf, OSType type = 'DOBJ') {
    FSSpec spec = Spec(leaf);
    ObjectID stream = 0;
    OMStatus s = CreateDataFileStream(&spec, 'NUMB', type, document, &stream);
    if (s == kOMDone) s = OpenStream(stream);
    if (s == kOMDone) s = SetDocumentsDataStream(document, stream);
    if (s == kOMDone) s = OMSendSimpleMsg(root, kOMSave);
    return s;
  }

  /* Opens `leaf` as the Open command does; the document or 0. */
  ObjectID OpenFile(const std::string& leaf, OMStatus* status = nullptr) { return OpenSpec(Spec(leaf), status); }
  ObjectID OpenSpec(const FSSpec& spec, OMStatus* status = nullptr) {
    FileOpenRecord record{};
    record.spec = spec;
    OMOpenDocumentMessage m{};
    m.header.target = OMGetDefaultDocument();
    m.header.code = kOMOpenDocument;
    m.record = &record;
    OMStatus s = OMSendMessage(&m.header);
    if (status != nullptr) *status = s;
    return record.document;
  }

  /* The document's object of the probe class with that name. */
  ObjectID Named(ObjectID document, const char* name) {
    Str255 text;
    SetPascal(text, name);
    return FindObjectByClassAndName(text, probe_, document);
  }

  static UInt32 Word(const std::string& bytes, size_t at) {
    return nble::GetU32(reinterpret_cast<const UInt8*>(bytes.data()) + at);
  }
  static void PutWord(std::string& bytes, size_t at, UInt32 v) {
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + at, v);
  }
  /* The offset a slot (kSlot...) of the first slot table gives. */
  static UInt32 Slot(const std::string& bytes, UInt32 slot) { return Word(bytes, Word(bytes, 16) + 4 + slot); }
  /* Recomputes the checksum of the counted block at `at`. */
  static void Resum(std::string& bytes, size_t at) {
    UInt32 size = Word(bytes, at);
    PutWord(bytes, at + 4 + 8, ContainerTableSum(reinterpret_cast<const UInt8*>(bytes.data()) + at + 4, size));
  }

  ClassID probe_ = 0;
};

}  // namespace omtest

#endif
