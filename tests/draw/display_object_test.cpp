/*
** Display objects: innards, the bold title rebuilt from "Title" on change
** notices, notes with their sources, volatile notes and restacking, the
** display leaving its view with its last innard, and the stored block
** with its checked counts.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "om_changes.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/test_paths.h"
#include "tests/draw/display_fixture.h"

namespace drawtest {
namespace {

constexpr Rect kInnardBounds{40, 30, 100, 150};

class DisplayObjectTest : public DisplayTestBase {
 protected:
  ObjectID NewTable(ObjectID source = 0) { return NewDisplay(tableClass_, innardClass_, kInnardBounds, source); }
  // Replaces the whole parameter: old values go first, so an empty value1 leaves the title without
  // values even when value2 is given. value1 starts with one byte that does not show in the title;
  // value2 is appended as it stands, so "Sum" and " of x" give "Sum of x".
  static void SetTitle(ObjectID display, const std::string& value1, const std::string* value2) {
    const unsigned char key[] = "\x05Title";
    ParameterRemoveAllValues(display, key);
    if (value1.empty()) return;
    // A failed ASSERT returns from this helper, not from the test that called it.
    ASSERT_EQ(ParameterAddValue(display, key, 1, UInt32(value1.size()), value1.data()), kOMDone);
    if (value2 != nullptr) {
      ASSERT_EQ(ParameterAddValue(display, key, 2, UInt32(value2->size()), value2->data()), kOMDone);
    }
  }
  static UInt8 TitleFace(ObjectID title) {
    ItemStyleAttributes style{};
    ItemStyleMessage m{};
    m.header.target = title;
    m.header.code = kItemGetStyle;
    m.style = &style;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return style.face;
  }
  // The list handle belongs to the caller and may be null; its ids are copied out before it is
  // disposed.
  static std::vector<ObjectID> Parts(ObjectID display, bool hidden) {
    Handle h = DisplayObjectListComponents(display, hidden);
    std::vector<ObjectID> parts = Ids(h);
    if (h != nullptr) DisposeHandle(h);
    return parts;
  }
};

TEST_F(DisplayObjectTest, InnardsAreItemsOfTheViewOwnedByTheDisplay) {
  ObjectID table = NewTable(77);
  ObjectID first = Record(table).innards == nullptr ? 0 : reinterpret_cast<ObjectID*>(*Record(table).innards)[0];
  ASSERT_NE(first, 0u);
  EXPECT_EQ(Displays().innards[first].display, table);
  EXPECT_EQ(Displays().innards[first].source, 77u);
  EXPECT_EQ(ViewItemGetOwner(first), table);
  EXPECT_EQ(ViewItemGetView(first), viewObject_);
  ObjectID second = OMNewObject(innardClass_, document_);
  DisplayObjectIdMessage add{};
  add.header.target = table;
  add.header.code = kDisplayObjectAddInnard;
  add.object = second;
  ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
  ASSERT_EQ(OMSendMessage(&add.header), kOMDone);   // once only
  EXPECT_EQ(Displays().innards[second].display, table);
  /* The part list names the last added innard first. */
  EXPECT_EQ(Parts(table, false), (std::vector<ObjectID>{second, first}));
  /* Two innards of two analyses: both are the display's sources. */
  Displays().innards[second].source = 78;
  // Several sources come back as a list handle the caller disposes, in innard order. A single one
  // comes back in `single` with a null list, so two innards sharing 77 count as 1 and there is
  // nothing to dispose.
  UInt16 count = 0;
  ObjectID single = 0;
  Handle list = nullptr;
  ASSERT_EQ(GetDisplaySourceList(table, kTAnalysisClass, &count, &single, &list), kOMDone);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Ids(list), (std::vector<ObjectID>{77, 78}));
  DisposeHandle(list);
  Displays().innards[second].source = 77;
  ASSERT_EQ(GetDisplaySourceList(table, kTAnalysisClass, &count, &single, &list), kOMDone);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(single, 77u);
  EXPECT_EQ(list, nullptr);
}

TEST_F(DisplayObjectTest, TitleIsBoldAndRebuiltFromTheTitleParameterOnChangeNotices) {
  ObjectID table = NewTable();
  const std::string of = " of x";
  SetTitle(table, "\x06Means", &of);
  /* On hold until the table releases it. */
  ASSERT_EQ(Notice(table, {}), kOMDone);
  EXPECT_EQ(Record(table).title, 0u);
  // The notice before this one left no title; after the release an equally empty notice builds it,
  // so the rebuild does not depend on what the notice names.
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayReleaseTitle), kOMDone);
  ASSERT_EQ(Notice(table, {}), kOMDone);
  const ObjectID title = Record(table).title;
  ASSERT_NE(title, 0u);
  EXPECT_TRUE(TextIs(title, "Means of x"));
  EXPECT_EQ(TitleFace(title) & bold, bold);
  /* Above the display: its bottom-left corner on the display's top-left. */
  const Rect t = Bounds(title);
  // The title's bottom is the innard's top, 40, and its left is the innard's left, 30.
  EXPECT_EQ((Point{t.bottom, t.left}), (Point{kInnardBounds.top, kInnardBounds.left}));
  EXPECT_EQ(ViewItemGetOwner(title), table);

  const struct {
    std::string value1;
    bool hasValue2;
    std::string expected;
  } cases[] = {
      {"\x03Sum", true, "Sum of x"},
      {"", false, "Sum of x"},          // no first value: the text stays
      {"\x01", false, ""},             // only the length byte: an empty title
  };
  // The cases run in order on one title object. The second expects the first one's text to
  // survive, and the unchanged id shows that the title is rewritten in place, not made anew.
  for (const auto& c : cases) {
    SetTitle(table, c.value1, c.hasValue2 ? &of : nullptr);
    ASSERT_EQ(Notice(table, {}), kOMDone);
    EXPECT_EQ(Record(table).title, title) << c.value1;
    EXPECT_TRUE(TextIs(title, c.expected)) << c.value1;
  }
}

/* The balloon texts come from the program's own resource file, read
   through the loader that converts 'Wst#' lists to the processor's order. */
TEST_F(DisplayObjectTest, TitleBalloonReadsTheLoadedListEntry) {
  // The converter is installed before the file is opened, so that lists loaded from it are already
  // in the processor's order when the balloon is built.
  ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
  const SInt16 program = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
  ASSERT_GT(program, 0);
  ObjectID table = NewTable();
  SetTitle(table, "\x06Means", nullptr);
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayReleaseTitle), kOMDone);
  ASSERT_EQ(Notice(table, {}), kOMDone);
  const ObjectID title = Record(table).title;
  ASSERT_NE(title, 0u);
  ItemBalloonMessage m{};
  m.header.target = table;
  m.header.code = kComPartBalloon;
  m.part = title;
  // The status is kept while the file is closed and the converter removed, so a failure in the
  // checks below cannot leave either behind. The text is read after the close and therefore has to
  // be a handle of its own, not one that goes with the file.
  const OMStatus status = OMSendMessage(&m.header);
  CloseResFile(program);
  ASI_SetResourceByteOrder(nullptr, nullptr);
  ASSERT_EQ(status, kOMDone);
  ASSERT_EQ(m.found, 1);
  ASSERT_NE(m.text, nullptr);
  const std::string text(*m.text, size_t(m.length));
  DisposeHandle(m.text);
  // Finding the phrase at position 0 makes this a test of how the text begins; what follows it is
  // left open.
  EXPECT_EQ(text.rfind("The title of this output.", 0), 0u) << text;
}

TEST_F(DisplayObjectTest, DeletedTitleIsHiddenNotDisposed) {
  ObjectID table = NewTable();
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayBuildTitle), kOMDone);
  const ObjectID title = Record(table).title;
  // Deleting takes the title out of the shown parts and clears titleShown, but the record's object
  // lives on and is still listed when hidden parts are asked for.
  ASSERT_EQ(ComDeletePart(table, title), kOMDone);
  EXPECT_TRUE(OMObjectIsReallyHere(title));
  EXPECT_EQ(Record(table).titleShown, 0);
  const std::vector<ObjectID> shown = Parts(table, false), all = Parts(table, true);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), title), 0);
  EXPECT_EQ(std::count(all.begin(), all.end(), title), 1);
}

TEST_F(DisplayObjectTest, OneTextFromTwoInnardsIsOneNoteThatGoesWithItsLastSource) {
  ObjectID table = NewTable();
  ObjectID a = reinterpret_cast<ObjectID*>(*Record(table).innards)[0];
  ObjectID b = AddInnard(table, innardClass_, kInnardBounds);
  // An innard's note reaches the display with the innard as its source, while a note sent to the
  // table itself has none. Equal texts merge, so three calls make two notes.
  ASSERT_EQ(AddNote(a, "Rows differ."), kOMDone);
  ASSERT_EQ(AddNote(b, "Rows differ."), kOMDone);
  ASSERT_EQ(AddNote(table, "Asked by nobody."), kOMDone);
  std::vector<DisplayNoteEntry> notes = Notes(table);
  ASSERT_EQ(notes.size(), 2u);
  // The ids are kept here because the table's record can no longer be read once the display is
  // gone.
  const ObjectID shared = notes[0].note, unsourced = notes[1].note;
  EXPECT_EQ(notes[0].sourceCount, 2);
  EXPECT_EQ(Ids(notes[0].sources), (std::vector<ObjectID>{a, b}));
  EXPECT_EQ(notes[1].sourceCount, 0);
  EXPECT_TRUE(TextIs(shared, "Rows differ."));

  // With a gone, the note falls back from a list of two sources to the single `source` field and a
  // null list. The table stays, since b is still its innard.
  ASSERT_EQ(DisposeAndNotice(table, a), kOMDone);
  notes = Notes(table);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].sourceCount, 1);
  EXPECT_EQ(notes[0].source, b);
  EXPECT_EQ(notes[0].sources, nullptr);

  /* The last innard goes: its note with it, and the display leaves the
     view within the same notice, taking its remaining note along. */
  ASSERT_EQ(DisposeAndNotice(table, b), kOMDone);
  EXPECT_FALSE(OMObjectIsReallyHere(shared));
  EXPECT_FALSE(OMObjectIsReallyHere(unsourced));
  EXPECT_FALSE(OMObjectIsReallyHere(table));
  EXPECT_TRUE(Ids(ComGetComponentList(page_, true)).empty());
}

TEST_F(DisplayObjectTest, VolatileNotesGoAndTheRestCloseUp) {
  ObjectID table = NewTable();
  ASSERT_EQ(AddNote(table, "Volatile one.", 1), kOMDone);
  ASSERT_EQ(AddNote(table, "Second."), kOMDone);
  ASSERT_EQ(AddNote(table, "Third."), kOMDone);
  std::vector<DisplayNoteEntry> notes = Notes(table);
  ASSERT_EQ(notes.size(), 3u);
  // Notes stack downwards from the innard's bottom-left corner, top 100 and left 30, each starting
  // at the bottom of the one before.
  const Point first{kInnardBounds.bottom, kInnardBounds.left};
  EXPECT_EQ(TopLeft(notes[0].note), first);
  EXPECT_EQ(TopLeft(notes[1].note), (Point{Bounds(notes[0].note).bottom, kInnardBounds.left}));
  const ObjectID gone = notes[0].note;

  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayRemoveVolatile), kOMDone);
  notes = Notes(table);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_FALSE(OMObjectIsReallyHere(gone));
  EXPECT_EQ(TopLeft(notes[0].note), first);
  EXPECT_EQ(TopLeft(notes[1].note), (Point{Bounds(notes[0].note).bottom, kInnardBounds.left}));
  /* A second removal finds nothing volatile. */
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayRemoveVolatile), kOMDone);
  EXPECT_EQ(Notes(table).size(), 2u);

  /* Once the user moved one note, none is placed automatically. */
  const Point moved{300, 300};
  ViewItemMoveTo(notes[0].note, moved);
  ViewItemSendWithByte(notes[0].note, kItemPlacedByUser, kItemSetFlags);
  // The automatic position is saved before the second note is moved by hand. If placing still ran,
  // the note would return there and the last comparison would fail.
  const Point second = TopLeft(notes[1].note);
  ViewItemMoveTo(notes[1].note, Point{350, 5});
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayPlaceNotes), kOMDone);
  EXPECT_EQ(TopLeft(notes[0].note), moved);
  EXPECT_NE(TopLeft(notes[1].note), second);

  // Removing all notes also takes the one marked as placed by the user.
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayRemoveAllNotes), kOMDone);
  EXPECT_TRUE(Notes(table).empty());
  EXPECT_FALSE(OMObjectIsReallyHere(notes[1].note));
}

/* The stored display, cut at the start of its own block. */
class DisplayStoreTest : public DisplayObjectTest {
 protected:
  std::string OwnBlock(const std::string& stored) const { return stored.substr(prefix_); }
  // Puts the untouched parent blocks before the given bytes, so that a failure can come from the
  // display's own block alone. StoreTableWithNotes must have run, or the prefix is empty.
  OMStatus ReadOwn(ObjectID object, const std::string& own) { return Read(object, stored_.substr(0, prefix_) + own); }
  // Builds notes with none, one and two sources in that order, so one stream holds each form and a
  // note's index equals its source count.
  void StoreTableWithNotes() {
    table_ = NewTable(5);
    ObjectID a = reinterpret_cast<ObjectID*>(*Record(table_).innards)[0];
    ObjectID b = AddInnard(table_, innardClass_, kInnardBounds);
    ASSERT_EQ(OMSendSimpleMsg(table_, kDisplayBuildTitle), kOMDone);
    ASSERT_EQ(AddNote(table_, "None."), kOMDone);
    ASSERT_EQ(AddNote(a, "One."), kOMDone);
    ASSERT_EQ(AddNote(a, "Two."), kOMDone);
    ASSERT_EQ(AddNote(b, "Two."), kOMDone);
    const NumberInfo info{2, 4, 0};
    ASSERT_EQ(SetDisplayObjectNumberInfo(table_, &info), kOMDone);
    stored_ = Stored(table_);
    /* The view item's and the composite's blocks come first. */
    prefix_ = kViewItemBlockSize + 32;
    // The composite's block is 32 bytes because no part is selected; a selected part would add an
    // id and shift the display's block. The check also keeps substr in OwnBlock within the string.
    ASSERT_GE(stored_.size(), prefix_ + kDisplayObjectBlockSize);
  }
  ObjectID table_ = 0;
  std::string stored_;
  size_t prefix_ = 0;
};

TEST_F(DisplayStoreTest, StoredDisplayReadsBackAndOlderBlocksTakeTheClassFormat) {
  StoreTableWithNotes();
  const std::string own = OwnBlock(stored_);
  // With the counts and ids below the block comes to 34 + 4 + 8 + 2 + 6 + 10 + 14 = 78 bytes.
  EXPECT_EQ(nble::GetU32(own.data()), kDisplayObjectBlockTag);
  /* 34 bytes, 2 innards, 3 notes: 4+2, 4+2+4, 4+2+8. */
  EXPECT_EQ(own.size(), kDisplayObjectBlockSize + 4 + 8 + 2 + 6 + 10 + 14);

  /* Ids resolve through the reading document's index; read outside a
     document they are 0, while the structure stays whole. */
  EXPECT_NE(nble::GetU32(own.data() + 4), 0u);
  ObjectID copy = OMNewObject(tableClass_, document_);
  ASSERT_EQ(ReadOwn(copy, own), kOMDone);
  const DisplayObjectRecord& r = Record(copy);
  EXPECT_EQ(r.titleShown, 1);
  EXPECT_EQ(Ids(r.innards).size(), 2u);
  EXPECT_EQ(r.numberInfo.format, 2);
  EXPECT_EQ(r.numberInfo.option, 4);
  const std::vector<DisplayNoteEntry> notes = Notes(copy);
  ASSERT_EQ(notes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(notes[i].sourceCount, SInt16(i)) << i;
  EXPECT_EQ(Ids(notes[2].sources).size(), 2u);

  /* A 0x00010001 block: the class's format, else the initial one. */
  std::string older = own;
  // Just the tag changes, so the bytes still carry format 2 and option 4. The expected values
  // differ from those, which shows that an old tag makes the reader ignore them and ask the class.
  nble::PutU32(older.data(), kDisplayObjectBlockTagOld);
  const struct {
    bool classHasFormat;
    NumberInfo expected;
  } cases[] = {{true, NumberInfo{7, 2, 0}}, {false, kDisplayInitialNumberInfo}};
  for (const auto& c : cases) {
    Displays().classHasFormat = c.classHasFormat;
    Displays().classFormat = NumberInfo{7, 2, 0};
    ObjectID old = OMNewObject(tableClass_, document_);
    ASSERT_EQ(ReadOwn(old, older), kOMDone);
    EXPECT_EQ(Record(old).numberInfo.format, c.expected.format) << c.classHasFormat;
    EXPECT_EQ(Record(old).numberInfo.option, c.expected.option) << c.classHasFormat;
    EXPECT_EQ(Notes(old).size(), 3u);
    OMDisposeObject(&old);
  }
}

TEST_F(DisplayStoreTest, CountsTheStreamCannotHoldAreRefusedBeforeAnythingIsAllocated) {
  StoreTableWithNotes();
  const std::string own = OwnBlock(stored_);
  // Offsets in the 78-byte block: the innard count is at 34, the note count at 46, the first
  // note's source count at 52 and the last note's at 68.
  const size_t innardCount = kDisplayObjectBlockSize;
  const size_t noteCount = innardCount + 4 + 8;
  const size_t firstSources = noteCount + 2 + 4;
  const size_t lastSources = own.size() - 8 - 2;
  // Returns a damaged copy, leaving `own` whole for the next case; with 2 bytes the value is cut
  // to its low 16 bits.
  auto with = [&](size_t at, uint32_t value, int bytes) {
    std::string damaged = own;
    if (bytes == 4) nble::PutU32(damaged.data() + at, value);
    else nble::PutU16(damaged.data() + at, uint16_t(value));
    return damaged;
  };
  // The 2-byte counts are signed: 0x8000 is -32768 and 0xFFFF is -1, refused as a bad record,
  // while 0x7FFF is a valid number that runs out of data. 0x1FFFFFFF ids of 4 bytes still fit a
  // signed 32-bit size. Damage in the third note keeps the two read before it.
  const struct {
    const char* what;
    std::string bytes;
    OMStatus status;
    size_t notesKept;
  } cases[] = {
      {"wrong tag", with(0, 0x00020000, 4), kOMWrongRecordVersion, 0},
      {"innard count past the end", with(innardCount, 0x1FFFFFFF, 4), eofErr, 0},
      {"negative note count", with(noteCount, 0x8000, 2), kOMWrongRecordVersion, 0},
      {"note count past the end", with(noteCount, 0x7FFF, 2), eofErr, 0},
      {"negative source count", with(firstSources, 0xFFFF, 2), kOMWrongRecordVersion, 0},
      {"source count past the end", with(lastSources, 0x7000, 2), eofErr, 2},
      {"cut inside the notes", own.substr(0, own.size() - 3), eofErr, 2},
  };
  for (const auto& c : cases) {
    ObjectID other = OMNewObject(tableClass_, document_);
    EXPECT_EQ(ReadOwn(other, c.bytes), c.status) << c.what;
    /* What was read stays, and its count is backed by its list. */
    EXPECT_EQ(Notes(other).size(), c.notesKept) << c.what;
    OMDisposeObject(&other);
  }
}

}  // namespace
}  // namespace drawtest
