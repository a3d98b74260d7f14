/*
** Text items and anchored text: titles replaced until the user types,
** stored blocks and undo byte for byte, export as Windows text, the
** layout arithmetic of drawing, editing as one step, and anchoring.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app_shell.h"
#include "om_changes.h"
#include "om_transactions.h"
#include "platform/display/headless.h"
#include "platform/little_endian.h"
#include "platform/windows/windows.h"
#include "shape_fixture.h"
#include "view_set.h"
#include "view_text.h"

namespace drawtest {
namespace {

// Fixture for text items. Its helpers wrap the messages an item answers: NewText and Take fill it,
// Text and Export read it, Key types into it, and Record copies its data. Drawing goes to an
// offscreen port that is current during the test.
class TextItemTest : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    GetPort(&saved_);
    Rect bounds = {0, 0, 400, 400};
    ASSERT_EQ(NewGWorld(&port_, 32, &bounds, nullptr, nullptr, 0), noErr);
    SetPort(reinterpret_cast<GrafPtr>(port_));
    TEInit();
    // Fixed settings for the view's text. The two-byte script further down is tied to font 3, so
    // the two must stay the same.
    view_->textFont = 3;
    view_->textSize = 12;
    view_->textFace = 0;
    view_->textJustification = 0;
  }
  // Returns the status instead of checking it, so the tests can assert the first anchoring as well
  // as a repeated one.
  static OMStatus AnchorTo(ObjectID title, ObjectID anchor) {
    ItemIdsMessage m{};
    m.header.target = title;
    m.header.code = kItemAnchorTo;
    m.first = anchor;
    return OMSendMessage(&m.header);
  }
  void TearDown() override {
    ShapeTest::TearDown();
    // The saved port becomes current again before the offscreen one is disposed of, so QuickDraw
    // is not left with a port that is gone. The pointer is still null if SetUp stopped early.
    SetPort(saved_);
    if (port_ != nullptr) DisposeGWorld(port_);
  }
  GrafPtr saved_ = nullptr;
  GWorldPtr port_ = nullptr;
  ObjectID NewText(const std::string& text, ClassID c = kTTextClass, Rect at = Rect{10, 20, 30, 60}) {
    ObjectID item = NewShape(c, at);
    EXPECT_EQ(Take(item, text), kOMDone);
    return item;
  }
  static OMStatus Take(ObjectID item, const std::string& text) {
    ItemTextCharsMessage m{};
    m.header.target = item;
    m.header.code = kItemTakeTextChars;
    // The length travels in 16 bits and the characters without a terminator, so the text must stay
    // below 32768 bytes.
    m.length = SInt16(text.size());
    m.text = text.data();
    return OMSendMessage(&m.header);
  }
  static std::string Text(ObjectID item) {
    ItemHandleMessage m{};
    m.header.target = item;
    m.header.code = kItemGetTextBlock;
    OMSendMessage(&m.header);
    TextBlockLayout l{};
    // An item without a block, or with one the check refuses, gives this marker, so a comparison
    // fails with a readable value instead of following a bad handle.
    if (m.handle == nullptr || TextBlockCheck(m.handle, &l) != noErr) return "<none>";
    return std::string(*m.handle + l.textAt, size_t(l.length));
  }
  static std::string Export(ObjectID item) {
    // The export goes into a memory stream, whose contents are then returned as a string to
    // compare.
    ObjectID stream = nbfuzz::NewMemoryStream();
    ItemExportTextMessage m{};
    m.header.target = item;
    m.header.code = kItemExportText;
    m.stream = stream;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return Contents(stream);
  }
  static void Key(ObjectID item, UInt8 c) {
    ItemKeyMessage m{};
    m.header.target = item;
    m.header.code = kItemKey;
    m.character = c;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  // Looks for the object's data first, because an item may be gone once its editing ends.
  static bool Editing(ObjectID item) { return OMGetObjectData(item) != nullptr && Record(item).edit != nullptr; }
  // Returns a copy of the record, so its fields stay readable when the object's data moves. The
  // handles inside are still the item's own.
  static TextRecord Record(ObjectID item) { return *reinterpret_cast<TextRecord*>(*OMGetObjectData(item)); }
};

TEST_F(TextItemTest, TitleFollowsTheAnalysisUntilTheUserTypes) {
  ObjectID item = NewText("Mean");
  EXPECT_EQ(Text(item), "Mean");
  ItemTextStringMessage s{};
  s.header.target = item;
  s.header.code = kItemTakeTextString;
  const nbtest::PStr title("Mean of weight");
  s.text = title;
  EXPECT_EQ(OMSendMessage(&s.header), kOMDone);
  EXPECT_EQ(Text(item), "Mean of weight");
  const Rect wide = Bounds(item);
  // A shorter text takes the width away at the right. The left and top edges stay where the longer
  // title had them.
  EXPECT_EQ(Take(item, "M"), kOMDone);
  EXPECT_LT(Bounds(item).right - Bounds(item).left, wide.right - wide.left) << "the box follows the text";
  EXPECT_EQ(Bounds(item).left, wide.left);
  EXPECT_EQ(Bounds(item).top, wide.top);

  ItemByteMessage flags{};
  flags.header.target = item;
  flags.header.code = kItemSetFlags;
  // Sets the mark that typing leaves on an item. From here on, both ways of giving it a title are
  // accepted but change nothing.
  flags.value = kItemMadeByUser;
  OMSendMessage(&flags.header);
  EXPECT_EQ(Take(item, "Other"), kOMDone);
  EXPECT_EQ(OMSendMessage(&s.header), kOMDone);
  EXPECT_EQ(Text(item), "M") << "a text the user typed into stays";
}

TEST_F(TextItemTest, StoredBlockAndUndoRoundTripByteForByte) {
  ObjectID item = NewText("ab\rcd");
  ItemHandleMessage b{};
  b.header.target = item;
  b.header.code = kItemGetTextBlock;
  OMSendMessage(&b.header);
  TextBlockLayout l{};
  ASSERT_EQ(TextBlockCheck(b.handle, &l), noErr);
  // The return makes two lines, so the round trip covers more than the simplest layout.
  ASSERT_EQ(l.lines, 2);

  ObjectID copy = ReadBack(item);
  EXPECT_EQ(Text(copy), "ab\rcd");
  EXPECT_EQ(Bounds(copy), Bounds(item));

  const std::string before = Stored(item);
  // The first function makes the change, the second looks at it before it is undone. The redo
  // transaction that comes back belongs to the test, which disposes of it below.
  ObjectID redo = DoThenUndo([&] { EXPECT_EQ(Take(item, "a much longer title"), kOMDone); },
                             [&] { EXPECT_EQ(Text(item), "a much longer title"); });
  // The view and owner ids (bytes 0-11) are written as the document's.
  EXPECT_EQ(Stored(item).substr(12), before.substr(12));
  OMDisposeObject(&redo);

  // A wrong tag, and a damaged text block, are refused.
  std::string wrongTag = before;
  // The text's own part follows the view item's and the shape's blocks, and its tag comes first.
  const size_t textAt = kViewItemBlockSize + kShapeBlockSize;
  // Flipping one bit makes the tag wrong whatever its value is.
  wrongTag[textAt] ^= 1;
  ObjectID bad = OMNewObject(kTTextClass, document_);
  // A wrong tag has an error of its own, apart from that of a damaged text block.
  EXPECT_EQ(Read(bad, wrongTag), kOMWrongRecordVersion);
  std::string damaged = before;
  damaged[textAt + 16 + 4 + kTBRuns] = char(0xFF);  // a negative run count
  ObjectID bad2 = OMNewObject(kTTextClass, document_);
  EXPECT_NE(Read(bad2, damaged), kOMDone);
  OMDisposeObject(&bad);
  OMDisposeObject(&bad2);
}

TEST_F(TextItemTest, ExportKeepsTheCharacterSetAndEndsLinesWithCrLf) {
  struct Case {
    std::string text;
    std::string expected;
  };
  std::string longText(30000, 'x');
  longText[10] = '\r';
  longText[20] = char(0x8E);  // e acute in the Macintosh set
  std::string longExpected(longText);
  // The return is at index 10, so its line feed goes in at 11. The accented character at index 20
  // is expected unchanged, one place further on.
  longExpected.insert(11, "\n");
  // A lone return gains a line feed, while one that already has its line feed is not given a
  // second.
  const Case cases[] = {
      {"ab\rcd", "ab\r\ncd"},
      {"a\r\nb\r", "a\r\nb\r\n"},
      /* Converted once, where the text leaves the program. */
      {std::string(1, char(0x8E)), std::string(1, char(0x8E))},
      {longText, longExpected},
  };
  for (const Case& c : cases) {
    ObjectID item = NewShape(kTTextClass, Rect{0, 0, 10, 10});
    // The block is built directly and handed over whole, so the export is tested without the path
    // that takes plain characters.
    Handle block = TextBlockFromText(c.text.data(), SInt32(c.text.size()), 3, 12, 0, nullptr, 0);
    ASSERT_NE(block, nullptr);
    ItemHandleMessage m{};
    m.header.target = item;
    m.header.code = kItemSetText;
    m.handle = block;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(Export(item), c.expected) << c.text.size();
  }
  EXPECT_EQ(Export(NewShape(kTTextClass, Rect{0, 0, 10, 10})), "") << "no text, nothing written";
}

TEST(TextLayout, LineOffsetsAndRotationAnchors) {
  struct Offset {
    SInt16 just;
    SInt16 slack;
    bool first;
    SInt16 expected;
  };
  // The expected values fit two extra pixels of slack on the first line: 9 gives 11 flush right,
  // and half of 11 rounded down, 5, when centred. The slack of -3 gives -2, so halving rounds down
  // and not toward zero.
  const Offset offsets[] = {
      {teFlushLeft, 9, true, 0},    {teCenter, 9, true, 5},        {teCenter, 9, false, 4},
      {teFlushRight, 9, true, 11},  {teFlushRight, 9, false, 9},   {teCenter, -3, false, -2},
  };
  for (const Offset& o : offsets) EXPECT_EQ(TextLineOffset(o.just, o.slack, o.first), o.expected) << o.just << " " << o.slack;

  const Rect r = {10, 20, 50, 100};
  // The anchor is the corner where the rotated text begins. It goes round the rectangle with the
  // angle: top left, top right, bottom right, bottom left.
  const std::pair<SInt16, Point> anchors[] = {
      {0, Point{10, 20}}, {90, Point{10, 100}}, {180, Point{50, 100}}, {270, Point{50, 20}}};
  for (const auto& [rotation, corner] : anchors) {
    const Point p = TextRotationAnchor(&r, rotation);
    EXPECT_EQ(p.h, corner.h) << rotation;
    EXPECT_EQ(p.v, corner.v) << rotation;
    // This rectangle has the size of r but lies at the origin. Placing it by the same corner must
    // therefore give r exactly.
    Rect moved = {0, 0, 40, 80};
    TextPlaceAtAnchor(&moved, rotation, corner);
    EXPECT_EQ(moved, r) << rotation;
  }
  // At a quarter turn the sides change places: 80 wide and 40 high becomes 40 wide and 80 high.
  const Rect turned = TextUnrotateRect(&r, 90);
  EXPECT_EQ(turned.right - turned.left, 40);
  EXPECT_EQ(turned.bottom - turned.top, 80);

  char out[16];
  // Two of the six bytes are returns without a line feed, so the result is 6 + 2 = 8 bytes long.
  // The output can reach twice the input, when it is all returns, so the buffer must allow for
  // that.
  EXPECT_EQ(ConvertCRToCRLF("a\rb\r\n\r", 6, out), 8);
  EXPECT_EQ(std::string(out, 8), "a\r\nb\r\n\r\n");
}

TEST_F(TextItemTest, ResizingWrapsAtTheNewWidthAndMovingKeepsTheLayout) {
  ObjectID item = NewText("one two three four five six");
  const Rect b = Bounds(item);
  EXPECT_EQ(Flags(item) & kItemWrapsText, 0);
  // All four edges shift by 5, so the size is the same and the text keeps its layout.
  ASSERT_EQ(Map(item, b, Rect{SInt16(b.top + 5), SInt16(b.left + 5), SInt16(b.bottom + 5), SInt16(b.right + 5)},
                kItemMapByContainer),
            1);
  EXPECT_EQ(Flags(item) & kItemWrapsText, 0) << "a move is no resize";
  const Rect moved = Bounds(item);
  ItemMappingMessage m{};
  m.header.target = item;
  m.header.code = kItemMapByUser;
  // Only the right edge changes: the box becomes 40 wide and is asked to keep its height.
  const Rect narrow = {moved.top, moved.left, moved.bottom, SInt16(moved.left + 40)};
  MappingInit(&m.mapping, &moved, &narrow);
  m.mapping.kind = 4;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.changed, 1);
  // The resize turns wrapping on, so the width is now the user's and no longer that of the text.
  EXPECT_NE(Flags(item) & kItemWrapsText, 0);
  EXPECT_EQ(Bounds(item).right - Bounds(item).left, 40);
  // The requested height does not hold. The box grows downward to fit the lines that wrapping
  // produced.
  EXPECT_GT(Bounds(item).bottom - Bounds(item).top, moved.bottom - moved.top) << "wrapped onto more lines";
}

TEST_F(TextItemTest, TypingIntoAnExistingTextIsOneUndoableStep) {
  ObjectID item = NewText("ab");
  const std::string before = Stored(item);
  ItemTextClickMessage c{};
  c.header.target = item;
  c.header.code = kItemTextToolClick;
  // Within the first line but well to the right of "ab", so the caret goes after the b and the
  // typed letters follow it.
  c.point = Point{15, 100};
  ASSERT_EQ(OMSendMessage(&c.header), kOMDone);
  ASSERT_TRUE(Editing(item));
  // Asks through the message as well, since other objects learn of the editing that way and not
  // from the record.
  ItemByteMessage editing{};
  editing.header.target = item;
  editing.header.code = kItemIsEditingText;
  OMSendMessage(&editing.header);
  EXPECT_EQ(editing.value, 1);
  Key(item, 'c');
  Key(item, 'd');
  // The backspace removes the d, so "abc" remains.
  Key(item, 8);
  // The mark is already set while the user types, before the editing ends.
  EXPECT_NE(Flags(item) & kItemMadeByUser, 0);
  ASSERT_EQ(OMSendSimpleMsg(item, kItemEndEditing), kOMDone);
  EXPECT_FALSE(Editing(item));
  EXPECT_EQ(Text(item), "abc");
  EXPECT_EQ(Take(item, "replaced"), kOMDone);
  EXPECT_EQ(Text(item), "abc") << "the user's text stays";

  ObjectID t = DocumentTransaction(document_);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  // One undo goes from "abc" straight back to "ab", so the three keys did not become separate
  // steps.
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Text(item), "ab");
  // The first 12 bytes are the view and owner ids, which can differ, so the comparison starts
  // after them.
  EXPECT_EQ(Stored(item).substr(12), before.substr(12));
  OMDisposeObject(&redo);
}

TEST_F(TextItemTest, AnEmptyNewTextLeavesNothingBehind) {
  ObjectID t = 0;
  // The transaction is opened here, as making a new item is a step of its own. The test then shows
  // that ending an empty text takes that step away too.
  ASSERT_EQ(OMBeginTransaction(nbtest::PStr("New text"), &t), kOMDone);
  ObjectID item = Create(kTTextClass, Point{40, 40}, {Point{40, 40}});
  ASSERT_TRUE(Editing(item));
  EXPECT_EQ(Flags(item) & 0x7C, 0x34) << "a click without a drag: no fixed width";
  // The press and release are at one point, so the mouse gives no height. The box must still reach
  // below v 40.
  EXPECT_GT(Bounds(item).bottom, 40);
  OMSendSimpleMsg(item, kItemEndEditing);
  // Nothing was typed, so ending the editing removes the item itself and leaves the document
  // without a transaction to undo.
  EXPECT_FALSE(OMObjectIsReallyHere(item));
  EXPECT_EQ(DocumentTransaction(document_), 0u);
}

TEST_F(TextItemTest, AnchoredTitleKeepsItsAnchorPointAndReanchorsWhenMoved) {
  ObjectID graph = NewItem(Rect{100, 100, 200, 300});
  // The title's top is at 210 and the graph's bottom at 200, so it sits 10 below the graph.
  ObjectID title = NewText("Title", kTAnchorTextClass, Rect{210, 150, 225, 190});
  ASSERT_EQ(AnchorTo(title, graph), kOMDone);
  const AnchorTextRecord before = *reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(title));
  ASSERT_EQ(before.anchor.anchoredTo, graph);
  // Anchoring to the same object again is no error.
  EXPECT_EQ(AnchorTo(title, graph), kOMDone);
  // The reference tells which point of the title's rectangle the anchor holds. The longer title
  // must grow around this point, so it is compared and not the left edge.
  const Point point = RectReferencePoint(&before.text.shape.item.extent, SInt32(before.anchor.reference));

  ItemTextStringMessage s{};
  s.header.target = title;
  s.header.code = kItemTakeTextString;
  const nbtest::PStr longer("A much longer title of the graph");
  s.text = longer;
  ASSERT_EQ(OMSendMessage(&s.header), kOMDone);
  const AnchorTextRecord after = *reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(title));
  const Point now = RectReferencePoint(&after.text.shape.item.extent, SInt32(after.anchor.reference));
  EXPECT_EQ(now.h, point.h);
  EXPECT_EQ(now.v, point.v);

  // Dragged by the user (kind 4): the anchor is computed from the new place.
  const Rect b = Bounds(title);
  ItemMappingMessage m{};
  m.header.target = title;
  m.header.code = kItemMapByUser;
  // Moves the title 30 further down, away from the graph, so the recorded distance has to change.
  const Rect to = {SInt16(b.top + 30), b.left, SInt16(b.bottom + 30), b.right};
  MappingInit(&m.mapping, &b, &to);
  m.mapping.kind = 4;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  const AnchorTextRecord moved = *reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(title));
  EXPECT_NE(moved.anchor.distance, after.anchor.distance);

  ObjectID copy = OMNewObject(kTAnchorTextClass, document_);
  ASSERT_EQ(Read(copy, Stored(title)), kOMDone);
  EXPECT_EQ(Text(copy), "A much longer title of the graph");
  EXPECT_EQ(Bounds(copy), Bounds(title));
  ObjectID clone = OMCloneObject(title, document_);
  ASSERT_NE(clone, 0u);
  // A clone keeps the text but starts without an anchor, unlike the title it came from.
  EXPECT_EQ(reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(clone))->anchor.anchoredTo, 0u);
  EXPECT_EQ(Text(clone), Text(title));
}

/* Undo and Redo read the title back from the transactions' own streams,
   which name its anchor through the transaction, not the document. */
TEST_F(TextItemTest, AnchoredTitleKeepsItsAnchorThroughUndoAndRedoOfADrag) {
  ObjectID graph = NewItem(Rect{100, 100, 200, 300});
  ObjectID title = NewText("Title", kTAnchorTextClass, Rect{210, 150, 225, 190});
  ASSERT_EQ(AnchorTo(title, graph), kOMDone);
  // Fetches the data anew on each call, since Undo and Redo may replace or move it. The result is
  // a copy, so earlier states can be kept for comparison.
  auto anchor = [&] { return reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(title))->anchor; };
  const AnchorRecord before = anchor();
  const Rect from = Bounds(title);
  AnchorRecord dragged{};
  ObjectID redo = DoThenUndo(
      [&] {
        ItemMappingMessage m{};
        m.header.target = title;
        m.header.code = kItemMapByUser;
        // 30 down and 40 right, so the anchor has to be worked out anew in both directions.
        const Rect to = {SInt16(from.top + 30), SInt16(from.left + 40), SInt16(from.bottom + 30),
                         SInt16(from.right + 40)};
        MappingInit(&m.mapping, &from, &to);
        m.mapping.kind = 4;
        ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
      },
      [&] { dragged = anchor(); });
  ASSERT_EQ(dragged.anchoredTo, graph);
  // Makes sure that the drag really changed the anchor. Otherwise the comparisons after Undo and
  // Redo would hold even if neither did anything.
  ASSERT_NE(dragged.distance, before.distance);

  auto expectSame = [&](const AnchorRecord& a, const AnchorRecord& b, const char* when) {
    EXPECT_EQ(a.anchoredTo, b.anchoredTo) << when;
    EXPECT_EQ(a.side, b.side) << when;
    EXPECT_EQ(a.proportion, b.proportion) << when;
    EXPECT_EQ(a.reference, b.reference) << when;
    EXPECT_EQ(a.distance, b.distance) << when;
  };
  // Compared field by field, so a failure names the part of the anchor that was lost and the step
  // that lost it.
  expectSame(anchor(), before, "after Undo");
  EXPECT_EQ(Bounds(title), from);
  // Placing the title at its anchor after the Undo keeps it where it was.
  OMSendSimpleMsg(title, kItemPlaceAtAnchor);
  EXPECT_EQ(Bounds(title), from);

  ASSERT_NE(redo, 0u);
  ObjectID again = 0;
  // Undoing the transaction that the Undo produced is the Redo. It produces a further one in turn,
  // which is disposed of if there is one.
  ASSERT_EQ(OMUndoTransaction(redo, &again), kOMDone);
  expectSame(anchor(), dragged, "after Redo");
  OMDisposeObject(&redo);
  if (again != 0) OMDisposeObject(&again);
}

/* Objects a transaction disposed of may come back under new ids: the
   anchor follows its graph there. */
TEST_F(TextItemTest, AnchoredTitleDeletedWithItsGraphComesBackAnchoredToIt) {
  const Rect graphBounds = {100, 100, 200, 300};
  ObjectID graph = NewItem(graphBounds);
  // Noted before the graph goes. Afterwards the graph is recognised by its class and bounds,
  // because its id may be a new one.
  const ClassID graphClass = OMGetObjectClass(graph);
  ObjectID title = NewText("Title", kTAnchorTextClass, Rect{210, 150, 225, 190});
  ASSERT_EQ(AnchorTo(title, graph), kOMDone);
  // The title goes first and the graph second, both within one step, so a single undo must bring
  // them back and join them again.
  const ObjectID ids[2] = {title, graph};
  ObjectID redo = DoThenUndo(
      [&] {
        for (ObjectID item : ids) {
          ASSERT_EQ(ComDeletePart(page_, item), kOMDone);
          // The disposal takes the address of an id, so it gets a copy and the list stays as it
          // is.
          ObjectID gone = item;
          OMDisposeObject(&gone);
        }
      },
      [&] { EXPECT_FALSE(OMObjectIsReallyHere(title)); });
  ASSERT_TRUE(OMObjectIsReallyHere(title));
  // The anchor is read from the restored title and not compared with the old id. It must name an
  // object that exists.
  const ObjectID anchor = reinterpret_cast<AnchorTextRecord*>(*OMGetObjectData(title))->anchor.anchoredTo;
  ASSERT_TRUE(OMObjectIsReallyHere(anchor));
  EXPECT_EQ(OMGetObjectClass(anchor), graphClass);
  EXPECT_EQ(Bounds(anchor), graphBounds);
  if (redo != 0) OMDisposeObject(&redo);
}

}  // namespace
}  // namespace drawtest

namespace drawtest {
namespace {

/* The leftmost and rightmost inked columns of a port, -1 when none. */
std::pair<int, int> InkedColumns(GrafPtr port, int width, int height) {
  // Goes through the columns from left to right and leaves each at its first inked pixel. The
  // highest byte of a pixel is masked off, so just the colour decides what is white.
  int first = -1, last = -1;
  for (int h = 0; h < width; ++h)
    for (int v = 0; v < height; ++v)
      if ((nbtest::PortPixel(port, SInt16(h), SInt16(v)) & 0xFFFFFF) != 0xFFFFFF) {
        if (first < 0) first = h;
        last = h;
        break;
      }
  return {first, last};
}

TEST(TextDrawing, JustificationPlacesTheLinesInTheBox) {
  const SInt16 width = 160, height = 30;
  const Rect box = {5, 10, 25, 150};
  std::pair<int, int> inked[3];
  const SInt16 justs[3] = {teFlushLeft, teCenter, teFlushRight};
  for (int i = 0; i < 3; ++i) {
    // Each justification gets a port of its own, so the ink of one text cannot count for another.
    GrafPtr port = nbtest::NewTestPort(width, height);
    Handle block = TextBlockFromText("ab", 2, 3, 12, 0, nullptr, justs[i]);
    ASSERT_NE(block, nullptr);
    TextBlockDraw(block, &box, 0);
    inked[i] = InkedColumns(port, width, height);
    DisposeHandle(block);
    nbtest::DisposeTestPort(port);
    ASSERT_GE(inked[i].first, 0) << justs[i];
  }
  EXPECT_LT(inked[0].first, box.left + 4);
  EXPECT_GT(inked[2].second, box.right - 6);
  // The last letter may reach one pixel past the box, but no further.
  EXPECT_LE(inked[2].second, box.right + 1);
  const int leftMiddle = (inked[1].first + inked[1].second) / 2;
  // The middle of the box is (10 + 150) / 2 = 80. The ink may be centred up to 3 pixels off,
  // because letters do not fill their widths evenly.
  EXPECT_NEAR(leftMiddle, (box.left + box.right) / 2, 3);
}

/* Editing as the user sees it: the text, the caret and the box of the
   record an edited item holds. */
class TextEditingTest : public TextItemTest {
 protected:
  void TearDown() override {
    // The probe points to a variable of the test that set it, so it is taken out before anything
    // else runs.
    TextSetScriptProbe(nullptr);
    if (ObjectID clipboard = AppClipboardObject()) OMDisposeObject(&clipboard);
    while (WindowPeek w = LMGetWindowList()) DisposeWindow(&w->port);
    FlushEvents(everyEvent, 0);
    // Puts back the default headless screen, but just for tests that asked for one of their own
    // through Screen.
    if (screen_) nbdisplay::UseHeadless();
    TextItemTest::TearDown();
  }
  /* A headless screen with windows (the clipboard has one), the item
     port staying current. */
  nbdisplay::HeadlessDisplay& Screen() {
    // Setting up the windows may change the current port, so it is remembered and made current
    // again for the item.
    GrafPtr port = nullptr;
    GetPort(&port);
    nbdisplay::HeadlessDisplay& display = nbdisplay::UseHeadless(640, 480);
    InitWindows();
    screen_ = true;
    SetPort(port);
    return display;
  }
  bool screen_ = false;
  /* An item holding `text`, edited with the caret after its last character. */
  ObjectID Edited(const std::string& text, Rect at = Rect{10, 20, 30, 60}) {
    ObjectID item = NewText(text, kTTextClass, at);
    ItemTextClickMessage c{};
    c.header.target = item;
    c.header.code = kItemTextToolClick;
    // Far to the right of the text, so the caret lands after the last character. 5 below the top
    // keeps the click in the first line.
    c.point = Point{SInt16(at.top + 5), 390};
    EXPECT_EQ(OMSendMessage(&c.header), kOMDone);
    EXPECT_TRUE(Editing(item));
    return item;
  }
  static TEHandle Te(ObjectID item) { return Record(item).edit; }
  static std::string EditText(ObjectID item) {
    TEHandle te = Te(item);
    // The text handle has no terminator, so the length comes from the record.
    return std::string(*(*te)->hText, size_t((*te)->teLength));
  }
  // The start of the selection is the caret's place as long as nothing is selected.
  static SInt16 Caret(ObjectID item) { return (*Te(item))->selStart; }
  static UInt8 Command(ObjectID item, SInt32 code) {
    ItemWordMessage m{};
    m.header.target = item;
    m.header.code = code;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    // The answer tells whether the command did anything: 1 for a paste that went in, 0 for one
    // that was refused.
    return UInt8(m.value);
  }
};

/* A two-byte script in font 3 (the view's text font): lead bytes 0x81 to
   0x9F, each taking the byte after it as its trail. */
constexpr SInt16 kTwoByteFont = 3;
// More than one script makes the item ask about two-byte characters. Without this probe it treats
// each byte as a character.
long TwoScripts() { return 2; }
SInt16 ShiftCharByte(SInt16 font, const char* text, SInt16 offset) {
  if (font != kTwoByteFont) return 0;
  auto lead = [](char c) { return UInt8(c) >= 0x81 && UInt8(c) <= 0x9F; };
  // Has to count from the start, because a trail byte may have the value of a lead byte, as 0x9F
  // does. In "ab" 0x82 0x9F the steps are 0, 1, 2, 4: offset 3 is stepped over and answers 1, a
  // trail, while offset 2 answers -1, a lead.
  SInt16 i = 0;
  while (i < offset) i = SInt16(i + (lead(text[i]) ? 2 : 1));
  if (i > offset) return 1;
  return lead(text[offset]) ? -1 : 0;
}

TEST_F(TextEditingTest, TwoByteCharactersGoInMoveAndGoOutAsOne) {
  ObjectID item = Edited("ab");
  Rect box = (*Te(item))->destRect;
  Key(item, 0x82);  /* one script: any byte is a character, refitted at once */
  EXPECT_GT((*Te(item))->destRect.right, box.right);
  Key(item, 8);

  const TextScriptProbe twoByte = {TwoScripts, ShiftCharByte};
  TextSetScriptProbe(&twoByte);
  // Taken again, since the two keys above refitted the box.
  box = (*Te(item))->destRect;
  Key(item, 0x82);  /* a lead byte: no refit until its trail */
  EXPECT_EQ(EditText(item), "ab\x82");
  // An unchanged right edge shows that the half character was not measured.
  EXPECT_EQ((*Te(item))->destRect.right, box.right);
  Key(item, 0x9F);
  EXPECT_EQ(EditText(item), "ab\x82\x9F");
  EXPECT_GT((*Te(item))->destRect.right, box.right);
  EXPECT_EQ(Caret(item), 4);

  Key(item, 28);  /* left: over the pair */
  EXPECT_EQ(Caret(item), 2);
  Key(item, 29);  /* right: over it again */
  EXPECT_EQ(Caret(item), 4);
  Key(item, 8);   /* backspace takes both bytes */
  EXPECT_EQ(EditText(item), "ab");
  // Builds "ab", the pair and "c", five bytes in all. Two steps left go from 5 to 4 and then over
  // the pair to 2.
  Key(item, 0x82);
  Key(item, 0x9F);
  Key(item, 'c');
  Key(item, 28);
  Key(item, 28);
  ASSERT_EQ(Caret(item), 2);
  Key(item, 127);  /* forward delete takes both bytes */
  EXPECT_EQ(EditText(item), "abc");
}

TEST_F(TextEditingTest, TheViewScrollsToKeepTheCaretInSight) {
  // The view shows 100 by 100 of an area 400 wide and 300 high, and the text starts at h 60, so
  // typing soon reaches the visible edge.
  view_->visibleRect = Rect{0, 0, 100, 100};
  view_->drawingArea = Rect{0, 0, 300, 400};
  ObjectID item = Edited("ab", Rect{10, 60, 30, 90});
  for (char c : std::string("cdefghijklmnop")) {
    Key(item, UInt8(c));
    // Checked after each key and not just at the end, because the caret must not leave the view in
    // between.
    const Point caret = TEGetPoint(Caret(item), Te(item));
    EXPECT_TRUE(PtInRect(caret, &view_->visibleRect)) << c;
  }
  EXPECT_GT(view_->visibleRect.left, 0);
  EXPECT_EQ(view_->visibleRect.right - view_->visibleRect.left, 100) << "scrolled, not resized";

  struct Case {
    const char* what;
    Rect show;
    Rect seen;
  };
  /* Margin 6; the drawing area, 400 wide and 300 high, bounds every scroll. */
  const Case cases[] = {
      {"inside", Rect{20, 20, 30, 21}, Rect{0, 0, 100, 100}},
      {"right", Rect{20, 150, 30, 151}, Rect{0, 57, 100, 157}},
      {"above", Rect{-50, 20, -40, 21}, Rect{0, 0, 100, 100}},
      {"below the area", Rect{390, 20, 400, 21}, Rect{200, 0, 300, 100}},
  };
  for (const Case& k : cases) {
    // Each case starts from the same view. For "right", 151 plus the margin of 6 gives 157, so the
    // view shows 57 to 157. For "below the area" the scroll stops at the area's bottom, 300, which
    // puts the top at 200.
    view_->visibleRect = Rect{0, 0, 100, 100};
    TextScrollViewToShow(view_, &k.show);
    EXPECT_EQ(view_->visibleRect, k.seen) << k.what;
  }
}

TEST_F(TextEditingTest, CopyAndPasteCarryTheStylesThroughTheApplicationClipboard) {
  Screen();
  ASSERT_EQ(CreateAppClipboard(), noErr);
  // The clipboard has a window of its own, so the item's port is made current again before any
  // text is edited.
  SetPort(reinterpret_cast<GrafPtr>(port_));
  ASSERT_NE(AppClipboardObject(), 0u);
  /* "cd" in 24 points after "ab" in 12. */
  Handle text = NewHandle(4);
  std::memcpy(*text, "abcd", 4);
  // Room for the count and two elements. The cleared handle leaves no stray bytes in the parts
  // that are not filled in.
  Handle scrap = NewHandleClear(Size(kStScrpHeader + 2 * sizeof(ScrpSTElement)));
  const SInt16 two = 2;
  std::memcpy(*scrap, &two, sizeof two);
  // The first element covers "ab" from character 0 and the second covers "cd" from character 2,
  // counted within the copied text.
  const ScrpSTElement runs[2] = {ScrpSTElement{0, 16, 12, 3, 0, 0, 12, RGBColor{0, 0, 0}},
                                 ScrpSTElement{2, 30, 24, 3, 0, 0, 24, RGBColor{0, 0, 0}}};
  std::memcpy(*scrap + kStScrpHeader, runs, sizeof runs);  /* elements follow a 2-byte count */
  ASSERT_EQ(PutAppClipboardText(4, text, scrap), noErr);

  ObjectID item = Edited("xy");
  EXPECT_EQ(Command(item, kItemPaste), 1);
  EXPECT_EQ(EditText(item), "xyabcd");
  TextStyle style{};
  // The paste went in after "xy", which shifts the runs by 2. Character 3 is the b in 12 points,
  // and character 4 is the c, where 24 points begin.
  TEGetStyle(3, &style, nullptr, nullptr, Te(item));
  EXPECT_EQ(style.tsSize, 12);
  TEGetStyle(4, &style, nullptr, nullptr, Te(item));
  EXPECT_EQ(style.tsSize, 24);
  EXPECT_NE(Flags(item) & kItemMadeByUser, 0);

  /* Copying "bcd" puts the text and its two sizes on the clipboard. */
  TESetSelect(3, 6, Te(item));
  EXPECT_EQ(Command(item, kItemCopy), 1);
  Handle held = nullptr, heldStyle = nullptr;
  SInt32 length = 0;
  ASSERT_EQ(GetAppClipboardText(&held, &length, &heldStyle), noErr);
  EXPECT_EQ(std::string(*held, size_t(length)), "bcd");
  ASSERT_NE(heldStyle, nullptr);
  // The count stands at the front of the style data and is copied out byte by byte, as it was put
  // in.
  SInt16 count = 0;
  std::memcpy(&count, *heldStyle, sizeof count);
  EXPECT_EQ(count, 2);

  /* A paste past the longest text a block holds changes nothing. */
  Handle huge = NewHandle(kTextBlockMaxLength);
  std::memset(*huge, 'x', size_t(kTextBlockMaxLength));
  ASSERT_EQ(PutAppClipboardText(kTextBlockMaxLength, huge, nullptr), noErr);
  // An empty selection at the end, so the paste would replace nothing and free no room.
  TESetSelect(6, 6, Te(item));
  EXPECT_EQ(Command(item, kItemPaste), 0);
  EXPECT_EQ(EditText(item), "xyabcd");
}

TEST_F(TextEditingTest, DraggingASelectionPastTheViewScrollsIt) {
  nbdisplay::HeadlessDisplay& display = Screen();
  view_->visibleRect = Rect{0, 0, 100, 100};
  view_->drawingArea = Rect{0, 0, 300, 400};
  ObjectID item = Edited("abcdefghijklmnopqrstuvwxyz");
  // Drops whatever events are waiting, so the press taken from the queue below is the one made
  // here.
  FlushEvents(everyEvent, 0);
  /* The press has reached the item; the button is still down. */
  display.MouseDown(Point{15, 21});
  EventRecord press{};
  // Takes the press off the queue, as the program does before it passes a click to an item. The
  // moves and the release stay behind for the tracking.
  ASSERT_TRUE(GetNextEvent(mDownMask, &press));
  display.MouseMove(Point{15, 80});
  display.MouseMove(Point{15, 150});
  display.MouseUp(Point{15, 150});
  ItemTextClickMessage c{};
  c.header.target = item;
  c.header.code = kItemTextToolClick;
  // One pixel inside the item's left edge at 20, so the selection is anchored before the first
  // character.
  c.point = Point{15, 21};
  ASSERT_EQ(OMSendMessage(&c.header), kOMDone);
  // The mouse ended at h 150, outside the view's first 100 columns. A rectangle does not include
  // its right edge, so showing column 150 takes at least 151.
  EXPECT_GE(view_->visibleRect.right, 151) << "scrolled to the mouse";
  EXPECT_EQ((*Te(item))->selStart, 0);
  // The selection ends at the character under the place of release, worked out after the scroll.
  EXPECT_EQ((*Te(item))->selEnd, TEGetOffset(Point{15, 150}, Te(item)));
  // Guards the comparison above, which would also hold if both offsets had stayed near the start.
  EXPECT_GT((*Te(item))->selEnd, 10);
}

}  // namespace
}  // namespace drawtest
