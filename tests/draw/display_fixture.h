/*
** Fixture of the display object and graph reaction tests: the view item
** fixture with a port to measure text in, the stand-in table class over the
** real display object (with an optional class number format) and a test
** innard (an item that records its display and source on 1425, names that
** source on 1024, forwards notes to its display with itself as source and
** keeps the display's named parameters).
*/
#ifndef NB_TESTS_DRAW_DISPLAY_FIXTURE_H
#define NB_TESTS_DRAW_DISPLAY_FIXTURE_H

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analysis.h"
#include "display_objects.h"
#include "support/pascal_text.h"
#include "support/qd_ascii.h"
#include "tests/draw/draw_fixture.h"
#include "view_set.h"
#include "view_text.h"
#include "tests/support/qd_compare.h"

namespace drawtest {

struct InnardState {
  ObjectID display = 0;
  ObjectID source = 0;
  ObjectID store = 0;   /* the parameter store */
};

struct DisplayWorld {
  std::map<ObjectID, InnardState> innards;
  bool classHasFormat = false;
  NumberInfo classFormat{};
};

inline DisplayWorld& Displays() {
  static DisplayWorld world;
  return world;
}

inline OMStatus TestInnard(OMMessage* m) {
  InnardState& s = Displays().innards[m->target];
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return TestItem(m);
    case kInnardAttachToDisplay: {
      const auto& a = OMArgs<InnardAttachMessage>(m);
      s.display = a.display;
      if (a.block.analysis != kInnardKeepBlock) s.source = a.block.analysis;
      return kOMDone;
    }
    case kAnalysisDataSource: {
      auto& a = OMArgs<DataSourceMessage>(m);
      a.count = s.source == 0 ? 0 : 1;
      a.source = s.source;
      return kOMDone;
    }
    case kDisplayObjectAddNote:
      OMArgs<DisplayNoteMessage>(m).source = m->target;
      return OMForwardMessage(m, s.display);
    case kParameterAdd:
    case kParameterRemove:
    case kParameterFind:
    case kParameterCount:
    case kParameterIthId:
      if (s.store == 0) s.store = OMNewObject(kTParameterClass, OMGetObjectDocument(m->target));
      return OMForwardMessage(m, s.store);
    case kOMDispose: {
      ObjectID store = s.store;
      if (store != 0) OMDisposeObject(&store);
      return OMInheritMessage(m);
    }
    default: return OMInheritMessage(m);
  }
}

/* A table (its record over the real display object, its innard as 1508)
   with a number format of its own at class level. */
inline OMStatus TestTable(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kDisplayObjectGetNumberInfo:
      if (m->target != 0) return OMInheritMessage(m);
      if (!Displays().classHasFormat) return kOMNotHandled;
      OMArgs<DisplayNumberInfoMessage>(m).info = Displays().classFormat;
      return kOMDone;
    case kOMFlatten:
    case kOMUnflatten:
      /* The display object's blocks alone, without the table's own block
         behind them: the store tests cut the stream inside those blocks. */
      m->classID = kTTableClass;
      return OMInheritMessage(m);
    default: return OMInheritMessage(m);
  }
}

class DisplayTestBase : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    Displays() = DisplayWorld{};
    port_ = nbtest::NewTestPort(400, 400);
    innardClass_ = AddClass(TestInnard, kTViewItemClass, "TestInnard", 'TINR');
    tableClass_ = AddClass(TestTable, kTTableClass, "TestTable", 'TTBL');
  }
  void TearDown() override {
    DrawTest::TearDown();
    nbtest::DisposeTestPort(port_);
  }

  /* A display of `cls` on the page, with an innard of `innardClass` (made
     through 1406) whose bounds are `bounds`. */
  ObjectID NewDisplay(ClassID cls, ClassID innardClass, Rect bounds, ObjectID source = 0) {
    ObjectID display = OMNewObject(cls, document_);
    EXPECT_NE(display, 0u);
    Attach(display, page_);
    AddInnard(display, innardClass, bounds, source);
    return display;
  }
  ObjectID AddInnard(ObjectID display, ClassID innardClass, Rect bounds, ObjectID source = 0) {
    DisplaySourceMessage create{};
    create.header.target = display;
    create.header.code = kDisplayObjectCreateInnard;
    create.source.analysis = source;
    create.innardClass = innardClass;
    EXPECT_EQ(OMSendMessage(&create.header), kOMDone);
    DisplayObjectIdMessage last{};
    last.header.target = display;
    last.header.code = kDisplayObjectGetInnard;
    EXPECT_EQ(OMSendMessage(&last.header), kOMDone);
    if (last.object != 0 && OMGetObjectData(last.object) != nullptr) SetBounds(last.object, bounds);
    OMSendSimpleMsg(display, kItemInvalidateExtent);
    return last.object;
  }
  static OMStatus AddNote(ObjectID target, const char* text, UInt8 isVolatile = 0) {
    const nbtest::PStr p(text);
    DisplayNoteMessage m{};
    m.header.target = target;
    m.header.code = kDisplayObjectAddNote;
    m.text = p.bytes;
    m.flag = isVolatile;
    return OMSendMessage(&m.header);
  }
  /* A change notice naming each object with its change kind. */
  static OMStatus Notice(ObjectID target, std::vector<std::pair<ObjectID, SInt32>> changes) {
    Handle e = NewHandleClear(kChangeEnquirerHeaderSize + Size(changes.size() * sizeof(ChangeNote)));
    reinterpret_cast<UInt32*>(*e)[0] = kChangeEnquirerTag;
    reinterpret_cast<UInt32*>(*e)[1] = UInt32(changes.size());
    for (size_t i = 0; i < changes.size(); ++i) {
      ChangeNote* note = reinterpret_cast<ChangeNote*>(*e + kChangeEnquirerHeaderSize) + i;
      note->object = changes[i].first;
      note->kind = changes[i].second;
    }
    OMChangeNoticeMessage m{};
    m.header.target = target;
    m.header.code = kOMChangeNotice;
    m.enquirer = e;
    const OMStatus status = OMSendMessage(&m.header);
    DisposeHandle(e);
    return status;
  }
  /* Disposes `object` and tells `display`, as the end of its transaction
     would. */
  static OMStatus DisposeAndNotice(ObjectID display, ObjectID object) {
    ObjectID gone = object;
    OMDisposeObject(&gone);
    return Notice(display, {{object, kChangeDisposed}});
  }
  static const DisplayObjectRecord& Record(ObjectID display) {
    return *reinterpret_cast<DisplayObjectRecord*>(*OMGetObjectData(display));
  }
  static std::vector<DisplayNoteEntry> Notes(ObjectID display) {
    const DisplayObjectRecord& r = Record(display);
    std::vector<DisplayNoteEntry> notes;
    for (SInt16 i = 0; i < r.noteCount; ++i) notes.push_back(reinterpret_cast<DisplayNoteEntry*>(*r.notes)[i]);
    return notes;
  }
  static bool TextIs(ObjectID item, const std::string& text) {
    ItemTextEqualsMessage m{};
    m.header.target = item;
    m.header.code = kItemTextEquals;
    m.length = SInt32(text.size());
    m.text = text.data();
    return OMSendMessage(&m.header) == kOMDone && m.equal != 0;
  }
  static Point TopLeft(ObjectID item) {
    const Rect b = Bounds(item);
    return Point{b.top, b.left};
  }

  GrafPtr port_ = nullptr;
  ClassID innardClass_ = 0;
  ClassID tableClass_ = 0;
};

}  // namespace drawtest

#endif
