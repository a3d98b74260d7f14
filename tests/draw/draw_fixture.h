/*
** Fixture of the view item tests: the program's classes installed, a
** stand-in view with its page composite, a test item class (a plain item
** that notes when it is drawn) and a test view class that notes the
** selection notices it is sent.
*/
#ifndef NB_TESTS_DRAW_DRAW_FIXTURE_H
#define NB_TESTS_DRAW_DRAW_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "app_shell.h"
#include "fuzz/fuzz_objects.h"
#include "objects/om_fixture.h"
#include "om_changes.h"
#include "om_flatten.h"
#include "om_selections.h"
#include "om_transactions.h"
#include "support/app_clipboard.h"
#include "support/test_classes.h"
#include "view_set.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "view_items.h"
#include "tests/support/qd_compare.h"

namespace drawtest {

using nbtest::TestAppClipboard;

struct Notice {
  ObjectID target;
  SInt32 code;
  ObjectID part;
};

struct World {
  std::vector<ObjectID> drawn;      /* 544 to test items, in order */
  std::vector<Notice> notices;      /* 1456, 1457, 1474 to the test view */
};

// A static inside an inline function is one object for the whole program, so the class procedures
// and the tests see the same log.
inline World& Seen() {
  static World world;
  return world;
}

inline OMStatus TestItem(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return nbtest::CreateTestViewItem(m);
    case kOMUnflatten: {
      /* A subclass makes its record before its parents read theirs. */
      auto& a = OMArgs<UnflattenMessage>(m);
      // Remembers whether the record was made here, because on failure that record alone is
      // disposed; one passed in by the caller stays the caller's.
      const bool made = a.data == nullptr;
      if (made) a.data = NewHandleClear(sizeof(ViewItemRecord));
      if (a.data == nullptr) return memFullErr;
      OMStatus status = OMInheritMessage(m);
      if (status != kOMDone && made) {
        DisposeHandle(a.data);
        a.data = nullptr;
      }
      return status;
    }
    // The draw is noted and not inherited, so the order can be checked without painting anything.
    case kItemDraw: Seen().drawn.push_back(m->target); return kOMDone;
    default: return OMInheritMessage(m);
  }
}

inline OMStatus TestView(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      // The view needs no fields, but creating it must still yield a data handle.
      a.data = NewHandleClear(4);
      return a.data == nullptr ? OMStatus(memFullErr) : kOMDone;
    }
    case kItemPartLeft:
    case kItemPartSelected:
      Seen().notices.push_back({m->target, m->code, OMArgs<ItemIdsMessage>(m).first});
      return kOMDone;
    case kItemSelectionChanged: Seen().notices.push_back({m->target, m->code, 0}); return kOMDone;
    default: return OMInheritMessage(m);
  }
}

/* A composite that keeps its parts in a list, front first, as groups do:
   the composite behaviour under test without the page composite's own
   rules (which never moves itself and stores its whole item list). */
struct TestGroupRecord {
  // Must stay first: the inherited composite handlers work on the same data, whose start has to be
  // laid out as a CompositeRecord.
  CompositeRecord composite;
  // Null until the first add or remove, then packed ids without a count; the handle's size gives
  // their number.
  Handle parts;
};

// Null for a missing, emptied or too small handle. The pointer goes straight into the handle's
// block, so it has to be fetched again after a call that may move memory.
inline TestGroupRecord* TestGroupOf(Handle h) {
  return h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(TestGroupRecord))
             ? nullptr
             : reinterpret_cast<TestGroupRecord*>(*h);
}

inline OMStatus TestGroup(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kOMCreate: {
      auto& a = OMArgs<OMCreateMessage>(m);
      a.data = NewHandleClear(sizeof(TestGroupRecord));
      if (a.data == nullptr) return memFullErr;
      // This class has allocated the larger record itself, so the parent is asked to initialise
      // it, not to create one. The code is put back afterwards because the message belongs to the
      // sender.
      m->code = kOMInitializeData;
      OMStatus status = OMInheritMessage(m);
      m->code = kOMCreate;
      return status;
    }
    case kOMDispose: {
      TestGroupRecord* g = TestGroupOf(m->data);
      // The list handle is taken out before inheriting, since the record cannot be relied on
      // afterwards, and disposed last so that the parents' disposal can still ask for the parts.
      Handle parts = g == nullptr ? nullptr : g->parts;
      OMStatus status = OMInheritMessage(m);
      if (parts != nullptr) DisposeHandle(parts);
      return status;
    }
    case kComPartList: {
      auto& a = OMArgs<ComPartListMessage>(m);
      TestGroupRecord* g = TestGroupOf(m->data);
      a.list = nullptr;
      if (g == nullptr || g->parts == nullptr) return kOMDone;
      // HandToHand swaps this local handle for a duplicate. The caller gets a list it may dispose,
      // and a walk over it is not disturbed by parts being added or removed.
      Handle copy = g->parts;
      if (HandToHand(&copy) != noErr) return memFullErr;
      a.list = copy;
      return kOMDone;
    }
    case kComAddItem:
    case kComRemoveItem: {
      auto& a = OMArgs<ComPartMessage>(m);
      TestGroupRecord* g = TestGroupOf(m->data);
      if (g == nullptr || a.part == 0) return kOMNotHandled;
      if (g->parts == nullptr) {
        Handle made = NewHandle(0);
        if (made == nullptr) return memFullErr;
        // NewHandle may move memory, so the record is looked up again before the store and once
        // more after it.
        TestGroupOf(m->data)->parts = made;
        g = TestGroupOf(m->data);
      }
      const UInt32 n = IdListCount(g->parts);
      auto* ids = reinterpret_cast<ObjectID*>(*g->parts);
      if (m->code == kComAddItem) {
        // The block grows before the ids shift, and its address is read again because resizing may
        // move it. Adding c to {b, a} moves both up one slot and gives {c, b, a}. A part added
        // twice is listed twice.
        SetHandleSize(g->parts, Size(n + 1) * Size(sizeof(ObjectID)));
        if (MemError() != noErr) return memFullErr;
        ids = reinterpret_cast<ObjectID*>(*g->parts);
        std::memmove(ids + 1, ids, n * sizeof(ObjectID));
        ids[0] = a.part;
        return kOMDone;
      }
      // Closes the gap at the first match: taking b from {c, b, a} moves one id down and leaves
      // {c, a}. A part that is not listed changes nothing and still gives kOMDone.
      for (UInt32 i = 0; i < n; ++i) {
        if (ids[i] != a.part) continue;
        std::memmove(ids + i, ids + i + 1, (n - i - 1) * sizeof(ObjectID));
        SetHandleSize(g->parts, Size(n - 1) * Size(sizeof(ObjectID)));
        break;
      }
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

class DrawTest : public omtest::InstalledTest {
 protected:
  // The order matters: classes are installed before the test classes derive from them, and the
  // view needs the document it is made in. The check on view_ stops the setup before a null record
  // is read.
  void SetUp() override {
    InstalledTest::SetUp();
    Seen() = World{};
    item_ = AddClass(TestItem, kTViewItemClass, "TestItem", 'TITM');
    viewClass_ = AddClass(TestView, kTObjectClass, "TestView", 'TVEW');
    group_ = AddClass(TestGroup, kTCompositeClass, "TestGroup", 'TGRP');
    document_ = OMNewObject(kTDocumentClass, 0);
    viewObject_ = OMNewObject(viewClass_, document_);
    view_ = ViewAttachForTesting(viewObject_);
    ASSERT_NE(view_, nullptr);
    page_ = view_->pageComposite;
  }
  // Open transactions go first, from the top down until none is returned, while the view and the
  // installed classes still exist.
  void TearDown() override {
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ViewResetForTesting();
    InstalledTest::TearDown();
  }

  /* A test item with these bounds, attached to the view, on top of the
     page composite. */
  ObjectID NewItem(Rect bounds, ObjectID composite = 0) {
    // An id of 0 stands for the page. The item is attached before its bounds are set, so the
    // change is made on an item that has a view.
    if (composite == 0) composite = page_;
    ObjectID item = OMNewObject(item_, document_);
    EXPECT_NE(item, 0u);
    Attach(item, composite);
    EXPECT_EQ(SetBounds(item, bounds), kOMDone);
    return item;
  }
  ObjectID NewComposite(ObjectID owner = 0) {
    ObjectID c = OMNewObject(group_, document_);
    Attach(c, owner == 0 ? page_ : owner);
    return c;
  }
  // Two messages are needed: the first tells the item its view and composite, the second makes the
  // composite list the item. A failed ASSERT leaves this helper only, and the caller goes on.
  void Attach(ObjectID item, ObjectID composite) {
    ItemIdsMessage attach{};
    attach.header.target = item;
    attach.header.code = kItemAttach;
    attach.first = viewObject_;
    attach.second = composite;
    ASSERT_EQ(OMSendMessage(&attach.header), kOMDone);
    ComPartMessage add{};
    add.header.target = composite;
    add.header.code = kComAddItem;
    add.part = item;
    ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
  }
  static OMStatus SetBounds(ObjectID item, Rect r) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemSetBounds;
    m.rect = r;
    return OMSendMessage(&m.header);
  }
  static Rect AskRect(ObjectID item, SInt32 code) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.rect;
  }
  static Rect Bounds(ObjectID item) { return AskRect(item, kItemGetBounds); }
  static Rect Extent(ObjectID item) { return AskRect(item, kItemGetExtent2); }
  static UInt8 Flags(ObjectID item) {
    ItemByteMessage m{};
    m.header.target = item;
    m.header.code = kItemGetFlags;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  static bool Selected(ObjectID item) { return (Flags(item) & kItemSelected) != 0; }
  // Takes h before v, while Point stores v first, hence the swap.
  static UInt32 Hit(ObjectID item, SInt16 h, SInt16 v) {
    ItemPointMessage m{};
    m.header.target = item;
    m.header.code = kItemHitTest;
    m.point = Point{v, h};
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  }
  /* 561 with a rect (a click when both corners are equal). */
  static bool SelectByRect(ObjectID item, Rect r, bool toggle = false) {
    ItemRectMessage m{};
    m.header.target = item;
    m.header.code = kItemSelectByRect;
    m.rect = r;
    m.flag = toggle ? 1 : 0;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.changed != 0;
  }
  // Copies the ids and leaves the handle with the caller. Null gives an empty vector, and bytes
  // short of a whole id are dropped.
  static std::vector<ObjectID> Ids(Handle h) {
    std::vector<ObjectID> out;
    if (h == nullptr) return out;
    const size_t n = size_t(GetHandleSize(h)) / sizeof(ObjectID);
    for (size_t i = 0; i < n; ++i) out.push_back(reinterpret_cast<ObjectID*>(*h)[i]);
    return out;
  }
  static std::vector<ObjectID> SelectedParts(ObjectID composite) {
    ItemWordMessage m{};
    m.header.target = composite;
    m.header.code = kComSelectedCopy;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    // The reply word holds a handle to a copy of the selection, which is disposed here once the
    // ids are out.
    Handle h = reinterpret_cast<Handle>(m.value);
    std::vector<ObjectID> out = Ids(h);
    if (h != nullptr) DisposeHandle(h);
    return out;
  }
  static ItemClickMessage Click(ObjectID item, SInt16 h, SInt16 v) {
    ItemClickMessage m{};
    m.header.target = item;
    m.header.code = kItemClick;
    m.point = Point{v, h};
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m;
  }
  static UInt8 Map(ObjectID item, const Rect& from, const Rect& to, SInt32 code = kItemMapByUser) {
    ItemMappingMessage m{};
    m.header.target = item;
    m.header.code = code;
    MappingInit(&m.mapping, &from, &to);
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.changed;
  }
  /* The object's stored form, bytes as written. */
  static std::string Stored(ObjectID object) {
    ObjectID stream = nbfuzz::NewMemoryStream();
    FlattenMessage f{};
    f.header.target = object;
    f.header.code = kOMFlatten;
    f.stream = stream;
    EXPECT_EQ(OMSendMessage(&f.header), kOMDone);
    return Contents(stream);
  }
  // Expects a stream just written to: its position is then the length. It is read before the
  // rewind, which would lose it.
  static std::string Contents(ObjectID stream) {
    StreamLongMessage position{};
    position.header.target = stream;
    position.header.code = kFileGetPosition;
    OMSendMessage(&position.header);
    nbfuzz::Rewind(stream);
    std::string bytes(size_t(position.value), '\0');
    if (!bytes.empty()) {
      EXPECT_EQ(DataStreamRead(stream, bytes.data(), UInt32(bytes.size())), kOMDone);
    }
    return bytes;
  }
  /* Reads `bytes` into a new object of class `c` (its data made first). */
  static OMStatus Read(ObjectID object, const std::string& bytes, UInt32 mode = 0) {
    ObjectID stream = nbfuzz::InputStream(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    nbfuzz::Rewind(stream);
    UnflattenMessage u{};
    u.header.target = object;
    u.header.code = kOMUnflatten;
    u.stream = stream;
    u.mode = mode;
    // Passing the object's existing data makes the read fill that record, so what a failed read
    // leaves behind can be inspected.
    u.data = OMGetObjectData(object);
    return OMSendMessage(&u.header);
  }
  std::vector<SInt32> NoticeCodes() const {
    std::vector<SInt32> codes;
    for (const Notice& n : Seen().notices) codes.push_back(n.code);
    return codes;
  }

  ClassID item_ = 0;
  ClassID viewClass_ = 0;
  ClassID group_ = 0;
  ObjectID document_ = 0;
  ObjectID viewObject_ = 0;
  ObjectID page_ = 0;
  ViewRecord* view_ = nullptr;
};

}  // namespace drawtest

#endif
