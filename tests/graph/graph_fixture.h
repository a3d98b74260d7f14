/*
** Fixture of the graph layer's tests: the program's classes and columns
** (the data tests' fixture), a document, and four small classes that stand
** where the innard's neighbours will be: an output that maps item pairs to
** the variables a test gave it (an analysis display's 1939 and 1940), an
** analysis that answers its subsets, a frame that answers a display
** object's rect queries and notes what reaches it, and an innard subclass
** that asks for a keyed index table.
*/
#ifndef NB_TESTS_GRAPH_GRAPH_FIXTURE_H
#define NB_TESTS_GRAPH_GRAPH_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis.h"
#include "fuzz/fuzz_objects.h"
#include "innards.h"
#include "om_changes.h"
#include "tests/dataset/dataset_fixture.h"
#include "variable_usage.h"

namespace graphtest {

/* One variable of the test output: its (item type, item number) pair and
   the role it has in the output's usage. */
struct OutputEntry {
  SInt16 type;
  SInt16 number;
  ObjectID variable;
  SInt16 role;
};

struct Neighbours {
  std::vector<OutputEntry> output;        /* role order */
  DisplayItemRef lastItem{};              /* what the output was last asked for */
  SubsetInfoHandle subsets = nullptr;     /* the analysis's */
  std::vector<SInt32> frameCodes;         /* what reached the frame */
  Rect frameBounds{10, 20, 110, 220};
  Rect frameExtent{8, 18, 112, 222};
};

inline Neighbours& Seen() {
  static Neighbours n;
  return n;
}

/* The entries a pair list names; all of them for an empty list. */
inline std::vector<OutputEntry> Selected(const VarSpecMapMessage& m) {
  if (m.count == 0 || m.specs == nullptr) return Seen().output;
  std::vector<OutputEntry> out;
  const auto* pairs = reinterpret_cast<const VarSpec*>(*m.specs);
  for (SInt16 i = 0; i < m.count; ++i)
    for (const OutputEntry& e : Seen().output)
      if (e.type == pairs[i].role && e.number == pairs[i].ordinal) out.push_back(e);
  return out;
}

inline OMStatus TestOutput(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kDisplayMapVarSpecToIDs: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      Seen().lastItem = a.item;
      const std::vector<OutputEntry> chosen = Selected(a);
      a.answer = NewHandle(Size(chosen.size() * sizeof(ObjectID)));
      for (size_t i = 0; i < chosen.size(); ++i) reinterpret_cast<ObjectID*>(*a.answer)[i] = chosen[i].variable;
      return kOMDone;
    }
    case kDisplayMapVarSpecToUsage: {
      auto& a = OMArgs<VarSpecMapMessage>(m);
      Seen().lastItem = a.item;
      const std::vector<OutputEntry> chosen = Selected(a);
      a.answer = NewVarUsage(SInt16(chosen.size()));
      for (size_t i = 0; i < chosen.size(); ++i) {
        const VarUsageEntry e{chosen[i].variable, chosen[i].role, kUsageOwnAppearance, 0};
        SetUsageEntry(a.answer, SInt16(i + 1), &e);
      }
      return kOMDone;
    }
    case kDisplayDescribeItem: {
      auto& a = OMArgs<ItemDescriptionMessage>(m);
      Seen().lastItem = DisplayItemRef{a.item.object, a.item.type, a.item.number};
      a.description = 77;
      return kOMDone;
    }
    case kAnalysisDataSource: {
      auto& a = OMArgs<DataSourceMessage>(m);
      a.count = 1;
      a.source = m->target;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

inline OMStatus TestAnalysis(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kAnalysisGetSubsetInfo:
      OMArgs<AnalysisSubsetMessage>(m).subsetInfo = Seen().subsets;
      return Seen().subsets != nullptr ? kOMDone : kOMNotHandled;
    default: return OMInheritMessage(m);
  }
}

inline OMStatus TestFrame(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate: return kOMDone;
    case kItemGetBounds: OMArgs<ItemRectMessage>(m).rect = Seen().frameBounds; return kOMDone;
    case kItemGetExtent2: OMArgs<ItemRectMessage>(m).rect = Seen().frameExtent; return kOMDone;
    default:
      if (m->code < 1400 || m->code > 1450) return OMInheritMessage(m);
      Seen().frameCodes.push_back(m->code);
      return kOMDone;
  }
}

/* A document whose stored ids are the objects' ids, so that a block read
   back in the same run refers to the same objects. */
inline OMStatus IdentityDocument(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMStoredIdOfObject:
      OMArgs<OMStoredIdMessage>(m).storedID = OMArgs<OMStoredIdMessage>(m).object;
      return kOMDone;
    case kOMObjectOfStoredId:
      OMArgs<OMObjectOfStoredIdMessage>(m).object = OMArgs<OMObjectOfStoredIdMessage>(m).storedID;
      return kOMDone;
    default: return OMInheritMessage(m);
  }
}

/* A cell grid's set-up: keys of two words, records of eight bytes. */
constexpr SInt16 kGridKeyWords = 2;
constexpr UInt32 kGridRecordBytes = 8;

inline OMStatus TestGrid(OMMessage* m) {
  if (m->code == kInnardIndexSetUp) {
    OMArgs<InnardIndexSetUpMessage>(m).keyWidth = kGridKeyWords;
    OMArgs<InnardIndexSetUpMessage>(m).recordSize = kGridRecordBytes;
    return kOMDone;
  }
  return m->code == kOMClassInitialize || m->code == kOMClassDispose ? kOMDone : OMInheritMessage(m);
}

class GraphTest : public dstest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Seen() = Neighbours{};
    outputClass_ = AddClass(TestOutput, kTObjectClass, "TestOutput", 'TOut');
    analysisClass_ = AddClass(TestAnalysis, kTObjectClass, "TestAnalysis", 'TAna');
    frameClass_ = AddClass(TestFrame, kTObjectClass, "TestFrame", 'TFrm');
    gridClass_ = AddClass(TestGrid, kTInnardClass, "TestGrid", 'TGrd');
    document_ = OMNewObject(AddClass(IdentityDocument, kTDocumentClass, "IdentityDocument", 'TIdD'), 0);
    ASSERT_NE(document_, 0u);
    output_ = OMNewObject(outputClass_, document_);
    analysis_ = OMNewObject(analysisClass_, document_);
    frame_ = OMNewObject(frameClass_, document_);
  }
  void TearDown() override {
    if (Seen().subsets != nullptr) DisposeSubsetInfo(&Seen().subsets);
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    DataTest::TearDown();
  }

  ObjectID NewInnard(ClassID c = kTInnardClass) {
    ObjectID innard = OMNewObject(c, document_);
    EXPECT_NE(innard, 0u);
    return innard;
  }

  static InnardRecord Record(ObjectID innard) {
    Handle h = OMGetObjectData(innard);
    EXPECT_NE(h, nullptr);
    return h == nullptr ? InnardRecord{} : *reinterpret_cast<InnardRecord*>(*h);
  }

  DisplaySourceRecord Block(SInt16 type, SInt16 number, UInt32 mode, UInt8 split) const {
    return DisplaySourceRecord{analysis_, output_, type, number, mode, split, 0};
  }

  static OMStatus Attach(ObjectID innard, ObjectID display, const DisplaySourceRecord& block) {
    InnardAttachMessage m{};
    m.header.target = innard;
    m.header.code = kInnardAttachToDisplay;
    m.display = display;
    m.block = block;
    return OMSendMessage(&m.header);
  }

  /* The object's stored form, bytes as written. */
  static std::string Stored(ObjectID object) {
    ObjectID stream = nbfuzz::NewMemoryStream();
    FlattenMessage f{};
    f.header.target = object;
    f.header.code = kOMFlatten;
    f.stream = stream;
    EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
    StreamLongMessage position{};
    position.header.target = stream;
    position.header.code = kFileGetPosition;
    OMSendMessage(&position.header);
    nbfuzz::Rewind(stream);
    std::string bytes(size_t(position.value), '\0');
    if (!bytes.empty()) {
      EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(bytes.size())), kOMDone);
    }
    OMDisposeObject(&stream);
    return bytes;
  }

  /* Reads `bytes` into the object, its record given. */
  static OMStatus Read(ObjectID object, const std::string& bytes) {
    ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    nbfuzz::Rewind(stream);
    UnflattenMessage u{};
    u.header.target = object;
    u.header.code = kOMUnflatten;
    u.stream = stream;
    u.data = OMGetObjectData(object);
    const OMStatus status = OMSendMessage(&u.header);
    OMDisposeObject(&stream);
    return status;
  }

  /* Three columns of the output under pairs (5003, 1..3), role 1 each. */
  void ShowColumns(const std::vector<ObjectID>& columns, SInt16 type = 5003) {
    Seen().output.clear();
    for (size_t i = 0; i < columns.size(); ++i) Seen().output.push_back({type, SInt16(i + 1), columns[i], 1});
  }

  ClassID outputClass_ = 0, analysisClass_ = 0, frameClass_ = 0, gridClass_ = 0;
  ObjectID document_ = 0, output_ = 0, analysis_ = 0, frame_ = 0;
};

}  // namespace graphtest

#endif
