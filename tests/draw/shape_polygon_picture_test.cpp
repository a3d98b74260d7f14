/*
** Polygons and pictures: creation by clicking, vertex editing in the
** reshape mode, hits of open and filled outlines, resizing, the stored
** point list and its checks; pictures at their natural size, restored in
** one undoable step, text holders exporting their text, and the comments a
** picture recorded from every shape keeps.
*/
#include <cstring>
#include <set>

#include "om_documents.h"
#include "platform/events/events_internal.h"
#include "platform/little_endian.h"
#include "shape_fixture.h"

namespace drawtest {
namespace {

// Drives polygons and pictures with object messages and compares the records, bounds, hits and
// stored bytes that result with literal values. A polygon comes either from simulated clicks or
// from a handle of points sent as the item's content; its list is then read back as text, so that
// a whole outline is compared in one line. Vertex editing goes through a single reshape message
// with a scripted mouse. The picture tests use the same fixture under another name, because one of
// them also needs a polygon. Point literals give v before h, while the text form prints h first.
class Polygons : public ClickedShapeTest {
 protected:
  ObjectID Click(Point first, const std::vector<Point>& clicks) { return ClickOut(kTPolygonClass, first, clicks); }
  ObjectID WithVertices(const std::vector<Point>& v, bool closed = false) {
    ObjectID poly = NewShape(kTPolygonClass);
    // The message carries bare points, without a size word or bounding box. The handle is disposed
    // right after the send, so the polygon has to live on its own copy.
    Handle h = NewHandle(Size(v.size() * sizeof(Point)));
    std::memcpy(*h, v.data(), v.size() * sizeof(Point));
    ItemHandleMessage m{};
    m.header.target = poly;
    m.header.code = kItemSetContent;
    m.handle = h;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    DisposeHandle(h);
    // The flag goes straight into the record, after the content message, and no further message
    // tells the polygon about it.
    reinterpret_cast<PolygonRecord*>(*OMGetObjectData(poly))->closed = closed ? 1 : 0;
    return poly;
  }
  std::vector<Point> Vertices(ObjectID poly) {
    const PolygonRecord r = Record<PolygonRecord>(poly);
    std::vector<Point> v;
    if (r.points == nullptr) return v;
    // A polygon's size word counts itself (2 bytes), the bounding box (8) and 4 bytes per point,
    // so a size of 22 gives (22 - 10) / 4 = 3 vertices.
    const SInt32 n = ((*r.points)->polySize - 10) / 4;
    for (SInt32 i = 0; i < n; ++i) v.push_back((*r.points)->polyPoints[i]);
    return v;
  }
  static std::string Text(const std::vector<Point>& v) {
    std::string s;
    for (const Point& p : v) s += "(" + std::to_string(p.h) + "," + std::to_string(p.v) + ")";
    return s;
  }
  // Sends one reshape click and answers the message's changed byte, which starts at 0 and so stays
  // 0 unless a handler sets it. Single selection mode is on only around the send, so later
  // messages of the test run without it. The track holds the mouse positions a drag will see; an
  // empty one is a click without movement.
  UInt8 Reshape(ObjectID poly, Point at, bool option, bool command, const std::vector<Point>& track = {}) {
    ViewSetSingleSelectionMode(view_, true);
    ViewScriptMouseForTesting(track);
    ItemClickMessage m{};
    m.header.target = poly;
    m.header.code = kItemReshape;
    m.point = at;
    m.optionKey = option ? 1 : 0;
    m.commandKey = command ? 1 : 0;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    ViewSetSingleSelectionMode(view_, false);
    return m.changed;
  }
};

TEST_F(Polygons, ClicksEndAtADoubleClickOrNearTheFirstVertex) {
  // The last two clicks fall on the same place and end the polygon. That place is stored once, so
  // five clicks give four vertices.
  ObjectID open = Click(Point{10, 10}, {Point{10, 100}, Point{100, 100}, Point{100, 10}, Point{100, 10}});
  EXPECT_EQ(Text(Vertices(open)), "(10,10)(100,10)(100,100)(10,100)");
  EXPECT_EQ(Record<PolygonRecord>(open).closed, 0);
  EXPECT_EQ(Bounds(open), (Rect{10, 10, 100, 100}));
  EXPECT_EQ(Flags(open), kItemPlacedByUser | kItemMadeByUser);

  // The last click is 2 down and 1 right of the first vertex. It closes the outline and adds no
  // vertex of its own, so three remain.
  ObjectID closed = Click(Point{10, 10}, {Point{10, 100}, Point{100, 100}, Point{12, 11}});
  EXPECT_EQ(Text(Vertices(closed)), "(10,10)(100,10)(100,100)");
  EXPECT_EQ(Record<PolygonRecord>(closed).closed, 1);

  ObjectID dot = Click(Point{50, 50}, {Point{50, 50}});
  EXPECT_EQ(Text(Vertices(dot)), "(50,50)");
  EXPECT_EQ(Bounds(dot), (Rect{50, 50, 50, 50}));
  Draw(dot);   // a dot-sized line, and no fault
}

TEST_F(Polygons, OptionClicksInsertAndDeleteAndOptionCommandOpensAtAnEdge) {
  ObjectID poly = WithVertices({{10, 10}, {10, 100}, {100, 100}});
  // The click has v 10 and h 50, so it lies between the first two vertices and the new one becomes
  // second in the list. The changed byte is expected to stay 0 even though a vertex was added.
  ASSERT_EQ(Reshape(poly, Point{10, 50}, true, false), 0);   // on the first edge
  EXPECT_EQ(Text(Vertices(poly)), "(10,10)(50,10)(100,10)(100,100)");
  Reshape(poly, Point{10, 50}, true, false);                 // on the vertex just made
  EXPECT_EQ(Text(Vertices(poly)), "(10,10)(100,10)(100,100)");

  // The closed triangle A, B, C opened at the edge from B to C: C, A, B.
  ObjectID triangle = WithVertices({{10, 10}, {10, 100}, {100, 100}}, true);
  // The click at h 100, v 55 is halfway down the edge between (100,10) and (100,100). An open
  // polygon has no line from its last vertex to its first, so the list is rotated until the two
  // ends of the clicked edge are its last and first entries.
  Reshape(triangle, Point{55, 100}, true, true);
  EXPECT_EQ(Text(Vertices(triangle)), "(100,100)(10,10)(100,10)");
  EXPECT_EQ(Record<PolygonRecord>(triangle).closed, 0);
  Reshape(triangle, Point{10, 100}, true, true);             // its last end closes it again
  EXPECT_EQ(Record<PolygonRecord>(triangle).closed, 1);

  // A plain drag of a vertex, then Undo through the document.
  Reshape(poly, Point{100, 100}, false, false, {Point{120, 130}});
  EXPECT_EQ(Text(Vertices(poly)), "(10,10)(100,10)(130,120)");
  ObjectID t = 0;
  // The drag leaves its transaction with the document, so the test fetches it there. Undoing it
  // must bring back the bounds as well as the vertex, and hands over a redo object that the test
  // has to dispose.
  ASSERT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  EXPECT_EQ(Text(Vertices(poly)), "(10,10)(100,10)(100,100)");
  EXPECT_EQ(Bounds(poly), (Rect{10, 10, 100, 100}));
  OMDisposeObject(&redo);
}

TEST_F(Polygons, AFilledOpenPolygonIsHitInsideButNotAlongTheMissingEdgeOutside) {
  // The pattern is set before the polygon is made, because a new shape takes its fill from the
  // view at that moment; the hollow one below depends on the same order.
  view_->fillPattern = 1;
  ObjectID poly = WithVertices({{10, 10}, {10, 100}, {100, 100}});
  // Hit takes h before v. The missing edge is the diagonal where h equals v, so (70,40) is on the
  // filled side of it and (40,70) is on the far side.
  EXPECT_EQ(Hit(poly, 70, 40), kHitInside);    // inside the fill
  EXPECT_EQ(Hit(poly, 100, 50), kHitInside);   // along an edge
  EXPECT_EQ(Hit(poly, 40, 70), kHitNothing);   // beyond the missing edge
  view_->fillPattern = 0;
  ObjectID hollow = WithVertices({{10, 10}, {10, 100}, {100, 100}});
  EXPECT_EQ(Hit(hollow, 70, 40), kHitNothing);
  EXPECT_EQ(Hit(hollow, 53, 53), kHitNothing);  // the closing edge is not there
}

TEST_F(Polygons, ResizingScalesDistancesFromTheTopLeftAndUndoes) {
  // The target is 200 wide and 50 high against a source of 100 by 100, so h distances double and v
  // distances halve. The vertex at h 30, v 60 goes to 10 + 20 * 2 = 50 and 10 + 50 / 2 = 35.
  ObjectID poly = WithVertices({{10, 10}, {60, 30}, {110, 110}});
  ObjectID redo = DoThenUndo([&] { EXPECT_EQ(Map(poly, Rect{10, 10, 110, 110}, Rect{10, 10, 60, 210}), 1); },
                             [&] { EXPECT_EQ(Text(Vertices(poly)), "(10,10)(50,35)(210,60)"); });
  EXPECT_EQ(Text(Vertices(poly)), "(10,10)(30,60)(110,110)");
  // The extent reaches 3 above and left of the bounds, but 4 below and right of them.
  EXPECT_EQ(Extent(poly), (Rect{7, 7, 114, 114}));
  OMDisposeObject(&redo);
}

TEST_F(Polygons, TheStoredPointListIsCheckedBeforeItIsCopied) {
  ObjectID poly = WithVertices({{10, 20}, {30, 40}}, true);
  reinterpret_cast<PolygonRecord*>(*OMGetObjectData(poly))->smooth = 1;
  const std::string bytes = Stored(poly);
  const size_t at = kViewItemBlockSize + kShapeBlockSize;
  // After the item and shape blocks come the polygon's fixed block, a 4-byte length and the list
  // itself: 10 + 2 * 4 = 18 bytes for two vertices.
  ASSERT_EQ(bytes.size(), at + kPolygonBlockSize + 4 + 18);
  const auto* b = reinterpret_cast<const UInt8*>(bytes.data()) + at;
  EXPECT_EQ(b[8], 1);
  EXPECT_EQ(b[9], 1);
  // The length is stored twice, as 32 bits before the list and as the list's own 16-bit size word,
  // and the two must agree.
  EXPECT_EQ(nble::GetU32(b + 18), 18u);
  EXPECT_EQ(nble::GetI16(b + 22), 18);
  EXPECT_EQ(nble::GetI16(b + 32), 10);   // first vertex v
  EXPECT_EQ(nble::GetI16(b + 34), 20);   // and h
  EXPECT_EQ(Text(Vertices(ReadBack(poly))), "(20,10)(40,30)");

  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // Numbers are stored low byte first, so one changed byte is enough. 17 agrees in both places but
  // leaves 7 bytes for vertices; 22 is a proper size for three vertices but runs 4 bytes past the
  // end; 0x7F in the top byte makes the length enormous.
  const Case cases[] = {
      {"size word differs", [&](std::string& s) { s[at + 22] = 14; }},
      {"not 10 + 4 per vertex", [&](std::string& s) { s[at + 18] = 17, s[at + 22] = 17; }},
      {"past the stream", [&](std::string& s) { s[at + 18] = 22, s[at + 22] = 22; }},
      {"huge", [&](std::string& s) { s[at + 21] = char(0x7F); }},
  };
  for (const Case& c : cases) {
    std::string damaged = bytes;
    c.damage(damaged);
    // A new polygon has no list yet, so a null pointer afterwards proves that a refused read
    // attached nothing, not even a part.
    ObjectID target = NewShape(kTPolygonClass);
    EXPECT_NE(Read(target, damaged), kOMDone) << c.what;
    EXPECT_EQ(Record<PolygonRecord>(target).points, nullptr) << c.what;
  }
}

using Pictures = Polygons;

PicHandle FramedPicture(SInt16 width, SInt16 height) {
  const Rect frame{0, 0, height, width};
  PicHandle pic = OpenPicture(&frame);
  FrameRect(&frame);
  ClosePicture();
  return pic;
}

// Returns nothing because a fatal assertion can only be used in a void function; a failure leaves
// this helper, not the test that called it.
void GivePicture(ObjectID item, PicHandle pic) {
  ItemHandleMessage m{};
  m.header.target = item;
  m.header.code = kItemSetContent;
  m.handle = reinterpret_cast<Handle>(pic);
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
}

TEST_F(Pictures, APictureTakesItsNaturalSizeAndADoubleClickRestoresItUndoably) {
  ObjectID pict = NewShape(kTPictureClass, Rect{20, 10, 30, 20});
  GivePicture(pict, FramedPicture(120, 80));
  // Only the top left corner of the given rectangle survives: 20 + 80 = 100 for the bottom and 10
  // + 120 = 130 for the right.
  EXPECT_EQ(Bounds(pict), (Rect{20, 10, 100, 130}));
  Map(pict, Rect{20, 10, 100, 130}, Rect{20, 10, 180, 250});
  EXPECT_EQ(Bounds(pict), (Rect{20, 10, 180, 250}));
  ASSERT_EQ(OMSendSimpleMsg(pict, kItemOptionsAgain), kOMDone);
  EXPECT_EQ(Bounds(pict), (Rect{20, 10, 100, 130}));
  ObjectID t = 0;
  ASSERT_EQ(GetDocumentsTransaction(document_, &t), kOMDone);
  ASSERT_NE(t, 0u);
  ObjectID redo = 0;
  ASSERT_EQ(OMUndoTransaction(t, &redo), kOMDone);
  // One undo returns to the doubled size, the state just before the restore, and not to the
  // rectangle the item was created with.
  EXPECT_EQ(Bounds(pict), (Rect{20, 10, 180, 250}));
  OMDisposeObject(&redo);

  // A picture has no pen of its own to change: the border stays at 1.0 and the style reply names
  // no attribute.
  SetPenWidth(pict, 0x00050000);
  EXPECT_EQ(Record<ShapeRecord>(pict).style.shBorder, 0x00010000);
  EXPECT_EQ(Style(pict).present, 0);
}

TEST_F(Pictures, ATextHolderExportsItsTextAndItsCloneOwnsItsCopies) {
  ObjectID holder = NewShape(kTPictureTextHolderClass, Rect{0, 0, 10, 10});
  GivePicture(holder, FramedPicture(30, 20));
  Handle text = NewHandle(5);
  // The text has no terminating zero, so its length of 5 is passed along wherever it is compared.
  std::memcpy(*text, "a\tb\rc", 5);
  ItemHandleMessage set{};
  set.header.target = holder;
  set.header.code = kItemSetText;
  set.handle = text;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ItemExportTextMessage out{};
  out.header.target = holder;
  out.header.code = kItemExportText;
  out.stream = nbfuzz::NewMemoryStream();
  ASSERT_EQ(OMSendMessage(&out.header), kOMDone);
  EXPECT_EQ(Contents(out.stream), std::string("a\tb\rc", 5));
  ItemByteMessage has{};
  has.header.target = holder;
  has.header.code = kItemHasText;
  ASSERT_EQ(OMSendMessage(&has.header), kOMDone);
  EXPECT_EQ(has.value, 1);
  has.header.target = NewShape(kTPictureClass);
  // The message is used again for a plain picture, so the 1 left by the holder is cleared first;
  // otherwise it could pass for an answer.
  has.value = 0;
  ASSERT_EQ(OMSendMessage(&has.header), kOMDone);
  EXPECT_EQ(has.value, 0);

  ObjectID clone = OMCloneObject(holder, document_);
  ASSERT_NE(clone, 0u);
  const PictureTextRecord c = Record<PictureTextRecord>(clone);
  EXPECT_NE(c.text, text);
  EXPECT_NE(c.picture.picture, Record<PictureTextRecord>(holder).picture.picture);
  // Once the clone is gone the holder's text must still be readable, which fails if the two share
  // a handle.
  OMDisposeObject(&clone);
  EXPECT_EQ(std::string(*Record<PictureTextRecord>(holder).text, 5), std::string("a\tb\rc", 5));
  const std::string stored = Stored(holder);
  ObjectID back = ReadBack(holder);
  EXPECT_EQ(GetHandleSize(Record<PictureTextRecord>(back).text), 5);
  (void)stored;
}

/* The kinds of the short and long comments of a recorded picture. */
std::set<int> CommentKinds(PicHandle pic) {
  // Steps through the data two bytes at a time, since opcodes are word-aligned, and looks for
  // 0x00A0 or 0x00A1 followed by a big-endian kind. It does not parse the picture, so other data
  // that looks the same is collected too; the result can show that a kind is present but not count
  // it.
  std::set<int> kinds;
  const auto* p = reinterpret_cast<const UInt8*>(*pic);
  const size_t n = size_t(GetHandleSize(reinterpret_cast<Handle>(pic)));
  for (size_t i = 0; i + 4 <= n; i += 2) {
    if (p[i] == 0 && (p[i + 1] == 0xA0 || p[i + 1] == 0xA1)) kinds.insert((p[i + 2] << 8) | p[i + 3]);
  }
  return kinds;
}

TEST_F(Pictures, APictureRecordedFromEveryShapeKeepsItsComments) {
  view_->arrowheads = 1;
  std::vector<ObjectID> items = {
      NewShape(kTRectangleClass, Rect{10, 10, 40, 40}), NewShape(kTOvalClass, Rect{10, 10, 40, 40}),
      NewShape(kTRoundRectClass, Rect{10, 10, 40, 40}), NewShape(kTLegendFrameClass, Rect{10, 10, 40, 40}),
      NewShape(kTLineClass, Rect{10, 10, 40, 40}),      NewShape(kTArcClass, Rect{10, 10, 40, 40}),
      WithVertices({{10, 10}, {10, 60}, {60, 60}}, true)};
  // The polygon must stay last in the list, because back() is how it is picked for smoothing.
  OMSendSimpleMsg(items.back(), kItemSetSmooth);
  const Rect frame{0, 0, 100, 100};
  PicHandle pic = OpenPicture(&frame);
  for (ObjectID item : items) Draw(item);
  ClosePicture();
  ASSERT_NE(pic, nullptr);
  const std::set<int> kinds = CommentKinds(pic);
  // Further kinds are allowed, and a missing one is reported by its number, without saying which
  // shape should have written it.
  for (int kind : {140, 141, 160, 161, 163, 164, 165}) EXPECT_TRUE(kinds.count(kind)) << kind;
  KillPicture(pic);
}

}  // namespace
}  // namespace drawtest
