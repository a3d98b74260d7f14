/*
** The results table as a display object: its size and number format at
** creation, its grid made through 1406, text export in reading order, its
** stored block, and the grid's reaction to changes of its variables.
*/
#include <cstring>

#include "analysis_display.h"
#include "display_objects.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "platform/little_endian.h"
#include "table_fixture.h"
#include "view_text.h"

namespace graphtest {
namespace {

// Drives a results table through messages and the view helpers, then checks the table and the grid
// object inside it. NewTable sends the create message that makes the grid, GridOf asks the table
// for that grid's id, and the tests read either object's record, its exported text or its stored
// bytes. The fixture's grid_ is shared state: the export test points it at the table's own grid so
// that Show and Lay act there, while the layout test uses the fixture's grid without a table.
class TableObject : public TableTest {
 protected:
  /* A table whose grid shows `body`, made as an analysis display makes it. */
  ObjectID NewTable() {
    ObjectID table = OMNewObject(kTTableClass, document_);
    EXPECT_NE(table, 0u);
    DisplaySourceMessage create{};
    create.header.target = table;
    create.header.code = kDisplayObjectCreateInnard;
    create.source = Block(1, 1, kGatherCells, 0);
    create.innardClass = kTSpreadSheetClass;
    EXPECT_EQ(OMSendMessage(&create.header), kOMDone);
    return table;
  }
  static ObjectID GridOf(ObjectID table) {
    ItemWordMessage m{};
    m.header.target = table;
    m.header.code = kComInnard;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return ObjectID(m.value);
  }
  // The reference points into the table's handle block, so it holds only while that block stays
  // where it is. Fetch it again after calls that may change or move the record, as the last bounds
  // check below does.
  static DisplayObjectRecord& Record(ObjectID table) {
    return *reinterpret_cast<DisplayObjectRecord*>(*OMGetObjectData(table));
  }
  static OMStatus AddNote(ObjectID table, const char* text) {
    DisplayNoteMessage m{};
    m.header.target = table;
    m.header.code = kDisplayObjectAddNote;
    nbtest::PStr note(text);
    m.text = note;
    return OMSendMessage(&m.header);
  }
};

TEST_F(TableObject, ANewTableTakesTheGridsDefaultFormatAndSize) {
  ObjectID table = NewTable();
  const DisplayObjectRecord& r = Record(table);
  const Rect b = r.composite.item.bounds;
  EXPECT_EQ(b.right - b.left, kTableNewWidth);
  EXPECT_EQ(b.bottom - b.top, kTableNewHeight);
  // The grid class's defaults are read as raw bytes at fixed offsets: the digits are a two-byte
  // little-endian value, the flavour and the alternate one byte each.
  const UInt8* d = reinterpret_cast<const UInt8*>(*SpreadSheetClassDefaults());
  EXPECT_EQ(r.numberInfo.format, nble::GetU16(d + kDefaultsDigits));
  EXPECT_EQ(r.numberInfo.option, d[kDefaultsFlavour]);
  EXPECT_EQ(r.numberInfo.spare, d[kDefaultsAlternate]);

  /* The class answers the same default. */
  NumberInfo info{};
  GetADItemNumberInfo(0, kTTableClass, &info);
  EXPECT_EQ(info.format, r.numberInfo.format);
  EXPECT_EQ(info.option, r.numberInfo.option);

  ObjectID grid = GridOf(table);
  ASSERT_NE(grid, 0u);
  EXPECT_EQ(OMGetObjectClass(grid), kTSpreadSheetClass);
  /* Set bounds reaches the grid; the same bounds again answer 1. */
  const Rect moved{b.top, b.left, SInt16(b.top + 50), SInt16(b.left + 60)};
  // A Rect lists top, left, bottom, right, so `moved` keeps the corner and becomes 50 high and 60
  // wide. The 60 is the width the grid must show below.
  EXPECT_EQ(ViewItemSetBounds(table, &moved), kOMDone);
  const Rect gridBounds = SpreadSheetOf(OMGetObjectData(grid))->innard.item.bounds;
  EXPECT_EQ(gridBounds.right - gridBounds.left, 60);
  EXPECT_EQ(ViewItemSetBounds(table, &moved), 1);
  /* 1409 restores the default size. */
  ASSERT_EQ(OMSendSimpleMsg(table, kDisplayInnardCreated), kOMDone);
  EXPECT_EQ(Record(table).composite.item.bounds.right - Record(table).composite.item.bounds.left, kTableNewWidth);
  OMDisposeObject(&table);
}

TEST_F(TableObject, ExportWritesGridThenNotesEachWithALineEnd) {
  ObjectID table = NewTable();
  // The fixture's own grid goes first, so that the table's grid can take its place in grid_ and
  // the fixture's helpers fill and lay out that one.
  OMDisposeObject(&grid_);
  grid_ = GridOf(table);
  Show(Body(1, 2, [](SInt16, SInt16 c) { return c * 2.0; }));
  Lay();
  const std::string grid = Exported(grid_);
  ASSERT_EQ(grid, CellText(1, 1) + "\t" + CellText(1, 2) + "\r\n");
  ASSERT_EQ(AddNote(table, "Note one."), kOMDone);
  ASSERT_EQ(AddNote(table, "Note two."), kOMDone);
  // The grid's text already ends with a line end, so the one written ahead of the first note
  // leaves an empty line between grid and notes.
  EXPECT_EQ(Exported(table), grid + "\r\nNote one.\r\nNote two.\r\n");
  // grid_ still names the table's own grid. It is cleared before the table goes, so the fixture is
  // not left holding the id of an object that belonged to the table.
  grid_ = 0;
  OMDisposeObject(&table);
}

TEST_F(TableObject, StoredTableCarriesItsTaggedBlock) {
  ObjectID table = NewTable();
  const std::string stored = Stored(table);
  ASSERT_GE(stored.size(), kTableBlockSize);
  // The block is the last thing a table writes, so it is cut off the end: four bytes of tag, then
  // zeros for a new table.
  const std::string tail = stored.substr(stored.size() - kTableBlockSize);
  EXPECT_EQ(nble::GetU32(tail.data()), kTableBlockTag);
  EXPECT_EQ(tail.substr(4), std::string(kTableBlockSize - 4, '\0'));
  std::string wrong = stored;
  // Only the tag is overwritten and the bytes before it stay as stored, so the refusal below can
  // come from nothing but the tag.
  nble::PutU32(reinterpret_cast<UInt8*>(wrong.data()) + wrong.size() - kTableBlockSize, 0x00010002);
  ObjectID other = OMNewObject(kTTableClass, document_);
  EXPECT_EQ(Read(other, wrong), kOMWrongRecordVersion);
  OMDisposeObject(&other);
  OMDisposeObject(&table);
}

TEST_F(TableObject, TheGridLaysItselfOutOnlyWhenItsVariablesChange) {
  ObjectID body = Body(2, 2, [](SInt16 r, SInt16 c) { return r + c; });
  Show(body);
  OMSendSimpleMsg(grid_, kDisplayObjectSync);
  /* Mapped, but nothing changed: no layout. */
  EXPECT_EQ(Grid().bodyVariable, body);
  EXPECT_EQ(Grid().rowCount, 0);
  EXPECT_EQ(Grid().columnSizes, nullptr);

  /* A change of the body reaches the grid through its dependency. */
  ASSERT_EQ(OMMakeDependent(body, grid_), kOMDone);
  ObjectID transaction = 0;
  ASSERT_EQ(OMBeginTransaction(nullptr, &transaction), kOMDone);
  SetCell(body, 1, 1, 123456.5);
  ASSERT_EQ(OMEndTransaction(transaction), kOMDone);
  EXPECT_EQ(Grid().rowCount, 2);
  EXPECT_EQ(Grid().columnCount, 2);
  ASSERT_NE(Grid().columnSizes, nullptr);
  // The expected size is measured from the cell's own text plus 10, so it follows whatever font
  // and number format are in force.
  EXPECT_EQ(SizesOf(Grid().columnSizes)[1], StringWidth(nbtest::PStr(CellText(1, 1))) + 10);
}

}  // namespace
}  // namespace graphtest
