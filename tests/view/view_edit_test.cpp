/*
** The Edit menu of a view window: duplicate and its offset rule, cut, copy
** and paste of items between views and of text, locked items refusing,
** select all, undo of each command, and pictures and metafiles from other
** programs that fail the platform's checks.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display/desktop_picture.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/scrap/scrap.h"
#include "shell/shell_internal.h"
#include "tests/view/view_window_fixture.h"
#include "view_text.h"
#include "support/pascal_text.h"
#include "tests/support/qd_compare.h"

namespace {

using viewtest::ViewWindowsTest;

constexpr SInt16 kAlerts = 1109;
constexpr SInt16 kGrid = 9;

class ViewEditTest : public ViewWindowsTest {
 protected:
  void SetUp() override {
    ViewWindowsTest::SetUp();
    view_ = NewView();
    ASSERT_NE(view_, nullptr);
    view_->rulers.gridStep = kGrid << 16;
    view_->rulers.snapToGrid = 0;
  }
  static Point TopLeft(ObjectID item) {
    const Rect r = Bounds(item);
    return Point{r.top, r.left};
  }
  static void Move(ObjectID item, SInt16 dh, SInt16 dv) {
    ItemMappingMessage m{};
    m.header.target = item;
    m.header.code = kItemMapByUser;
    const Rect from = Bounds(item);
    Rect to = from;
    OffsetRect(&to, dh, dv);
    MappingInit(&m.mapping, &from, &to);
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  /* The one item selected after a command. */
  static ObjectID OnlySelectedOf(const ViewRecord* view) {
    const std::vector<ObjectID> s = Selected(view);
    EXPECT_EQ(s.size(), 1u);
    return s.empty() ? 0 : s.front();
  }
  ObjectID OnlySelected() const { return OnlySelectedOf(view_); }
  ViewRecord* view_ = nullptr;
};

TEST_F(ViewEditTest, DuplicateKeepsTheDistanceOfANudgedCopyAndAClickStartsAgainFromOneGridStep) {
  const ObjectID original = Shape(view_, Rect{100, 100, 130, 160});
  Select(original);
  struct Step {
    SInt16 nudgeH, nudgeV;  /* moved after the previous copy was made */
    bool reset;             /* a click came in between */
    Point expected;         /* the new copy's top-left (v, h) */
  };
  const Step steps[] = {
      {0, 0, false, Point{109, 109}},   // one grid step from the original
      {0, 0, false, Point{118, 118}},   // again one step: nothing moved
      {5, 2, false, Point{131, 137}},   // the nudged copy's distance (11, 14) is kept
      {0, 0, true, Point{140, 146}},    // after a click, one grid step again
  };
  size_t count = 1;
  for (const Step& s : steps) {
    if (s.nudgeH != 0 || s.nudgeV != 0) Move(OnlySelected(), s.nudgeH, s.nudgeV);
    if (s.reset) ViewResetDuplicatePoint(view_);
    ASSERT_EQ(ViewEditCommand(view_, kViewEditDuplicate), kOMDone);
    EXPECT_EQ(Items(view_).size(), ++count);
    EXPECT_TRUE(TopLeft(OnlySelected()) == s.expected)
        << "copy " << count - 1 << " at v " << TopLeft(OnlySelected()).v << ", h " << TopLeft(OnlySelected()).h;
  }
  EXPECT_EQ(Bounds(original), (Rect{100, 100, 130, 160})) << "the original stays";

  UndoWindowTransaction(view_->viewObject);
  EXPECT_EQ(Items(view_).size(), count - 1) << "undo takes the last copy away";
  EXPECT_EQ(nbtest::AlertCount(), 0);
}

TEST_F(ViewEditTest, ItemsCopiedInOneViewArePastedIntoAnotherAtItsInsertionPoint) {
  ViewRecord* other = NewView();
  ASSERT_NE(other, nullptr);
  const ObjectID a = Shape(view_, Rect{10, 10, 40, 60});
  Select(a);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditCopy), kOMDone);
  EXPECT_EQ(GetAppClipboardKind(), 4) << "the items are on the application clipboard";
  EXPECT_EQ(Items(view_), std::vector<ObjectID>{a}) << "copy changes nothing";

  other->rulers.snapToGrid = 0;
  const Point at{SInt16(other->visibleRect.top + 40), SInt16(other->visibleRect.left + 50)};
  ViewSetInsertionPoint(other, at);
  ASSERT_EQ(ViewEditCommand(other, kViewEditPaste), kOMDone);
  ASSERT_EQ(Items(other).size(), 1u);
  const ObjectID pasted = OnlySelectedOf(other);
  EXPECT_NE(pasted, a);
  EXPECT_EQ(OMGetObjectDocument(pasted), document_);
  ItemRectMessage extent{};
  extent.header.target = pasted;
  extent.header.code = kItemGetExtent2;
  ASSERT_EQ(OMSendMessage(&extent.header), kOMDone);
  EXPECT_EQ(extent.rect.top, at.v) << "the copies' extent starts at the insertion point";
  EXPECT_EQ(extent.rect.left, at.h);
  const Rect size = Bounds(pasted);
  EXPECT_EQ(size.bottom - size.top, 30);
  EXPECT_EQ(size.right - size.left, 50);

  /* A second paste adds another copy; undo takes only that one away. */
  ASSERT_EQ(ViewEditCommand(other, kViewEditPaste), kOMDone);
  EXPECT_EQ(Items(other).size(), 2u);
  UndoWindowTransaction(other->viewObject);
  EXPECT_EQ(Items(other).size(), 1u);

  /* With the grid on, what is pasted lands on the grid. */
  other->rulers.gridStep = kGrid << 16;
  other->rulers.snapToGrid = 1;
  ViewSetInsertionPoint(other, Point{SInt16(at.v + 4), SInt16(at.h + 3)});
  ASSERT_EQ(ViewEditCommand(other, kViewEditPaste), kOMDone);
  const Rect snapped = Bounds(OnlySelectedOf(other));
  Point corner{snapped.top, snapped.left};
  ViewSnapPointToGrid(other, &corner);
  EXPECT_TRUE(corner == (Point{snapped.top, snapped.left})) << snapped;
}

TEST_F(ViewEditTest, ALockedItemRefusesCutAndClearWhileAnUnlockedCutUndoes) {
  const ObjectID a = Shape(view_, Rect{10, 10, 40, 60});
  Select(a);
  ItemByteMessage lock{};
  lock.header.target = a;
  lock.header.code = kItemSetFlags;
  lock.value = kItemLocked;
  ASSERT_EQ(OMSendMessage(&lock.header), kOMDone);
  for (SInt16 command : {kViewEditCut, kViewEditClear}) {
    const int before = nbtest::AlertCount();
    EXPECT_EQ(ViewEditCommand(view_, command), kOMDone);
    EXPECT_EQ(Items(view_), std::vector<ObjectID>{a}) << command;
    EXPECT_EQ(nbtest::AlertCount(), before + 1) << command;
    EXPECT_EQ(nbtest::LastAlert().text, ListText(kAlerts, 4));
    EXPECT_EQ(OMReturnTopTransaction(), 0u) << "no transaction was left open";
  }
  lock.header.code = kItemClearFlags;
  ASSERT_EQ(OMSendMessage(&lock.header), kOMDone);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditCut), kOMDone);
  EXPECT_TRUE(Items(view_).empty());
  EXPECT_EQ(GetAppClipboardKind(), 4);
  UndoWindowTransaction(view_->viewObject);
  EXPECT_EQ(Items(view_).size(), 1u) << "undo puts the cut item back";
  ASSERT_EQ(ViewClearSelection(view_), kOMDone);
  EXPECT_TRUE(Items(view_).empty());
}

TEST_F(ViewEditTest, TextBecomesATextItemInTheViewsStyleAndSelectAllTakesEveryItem) {
  Shape(view_, Rect{10, 10, 40, 60});
  Shape(view_, Rect{50, 10, 80, 60});
  Handle text = NewHandle(5);
  std::memcpy(*text, "Hello", 5);
  ASSERT_EQ(PutAppClipboardText(5, text, nullptr), noErr);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditPaste), kOMDone);
  const ObjectID item = OnlySelected();
  ASSERT_NE(item, 0u);
  EXPECT_EQ(OMGetObjectClass(item), kTTextClass);
  const TextRecord record = *reinterpret_cast<TextRecord*>(*OMGetObjectData(item));
  EXPECT_TRUE(TextBlockEquals(record.block, 5, "Hello"));
  SInt16 font = 0, size = 0, justification = -1;
  UInt8 face = 0xFF;
  RGBColor colour{1, 1, 1};
  TextBlockFirstStyle(record.block, &font, &size, &face, &colour, &justification);
  EXPECT_EQ(font, view_->textFont);
  EXPECT_EQ(size, view_->textSize);
  EXPECT_EQ(face, view_->textFace);
  EXPECT_EQ(Items(view_).size(), 3u);

  /* Copied, the text item reaches the system clipboard as text and as an
     enhanced metafile. */
  PlatformSetScrapConverter(nbshell::ClipboardConvert);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditCopy), kOMDone);
  ASSERT_EQ(ExportSystemScrap(), noErr);
  ASSERT_TRUE(win32::OpenClipboard(nullptr));
  Handle exported = static_cast<Handle>(win32::GetClipboardData(win32::CF_TEXT));
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(std::string(*exported, std::strlen(*exported)), "Hello");
  EXPECT_NE(win32::GetClipboardData(win32::CF_ENHMETAFILE), nullptr);
  win32::CloseClipboard();
  PlatformSetScrapConverter(nullptr);

  ASSERT_EQ(ViewEditCommand(view_, kViewEditSelectAll), kOMDone);
  EXPECT_EQ(Selected(view_).size(), 3u);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditClear), kOMDone);
  EXPECT_TRUE(Items(view_).empty());
}

/* A shape far from the page's corner, copied: the enhanced metafile that
   goes to the system clipboard draws it (the metafile is recorded in a
   port only the shape's size, which must not leave it out), and drawn for
   the desktop at the frame's size it shows the shape's outline. */
TEST_F(ViewEditTest, ACopiedShapeGoesOutAsAMetafileThatDrawsIt) {
  Select(Shape(view_, Rect{200, 300, 260, 400}));
  PlatformSetScrapConverter(nbshell::ClipboardConvert);
  ASSERT_EQ(ViewEditCommand(view_, kViewEditCopy), kOMDone);
  ASSERT_EQ(ExportSystemScrap(), noErr);
  ASSERT_TRUE(win32::OpenClipboard(nullptr));
  Handle emf = static_cast<Handle>(win32::GetClipboardData(win32::CF_ENHMETAFILE));
  ASSERT_NE(emf, nullptr);
  const std::vector<UInt8> bits(reinterpret_cast<UInt8*>(*emf), reinterpret_cast<UInt8*>(*emf) + GetHandleSize(emf));
  win32::CloseClipboard();
  PlatformSetScrapConverter(nullptr);
  const nbdisplay::Raster drawn = nbdisplay::RasterOfEnhancedMetafile(bits);
  EXPECT_GE(drawn.width, 100);
  EXPECT_GE(drawn.height, 60);
  size_t dark = 0;
  for (uint32_t px : drawn.pixels) dark += (px & 0xFF) < 0x80;
  EXPECT_GE(dark, size_t(2 * (100 + 60) - 4)) << "the outline, all round";
}

/* Pictures and metafiles another program put on the system clipboard
   that fail the platform's checks: the paste ends with the damaged-picture
   alert, no item is made and no transaction stays open. */
TEST_F(ViewEditTest, ADamagedPictureOrMetafileFromTheSystemClipboardEndsThePasteWithItsAlert) {
  PlatformSetScrapConverter(nbshell::ClipboardConvert);
  std::vector<UInt8> dib(40, 0);   /* a header claiming 100000 x 100000 pixels and no pixel */
  nble::PutU32(dib.data(), 40);
  nble::PutU32(dib.data() + 4, 100000);
  nble::PutU32(dib.data() + 8, 100000);
  nble::PutU16(dib.data() + 12, 1);
  nble::PutU16(dib.data() + 14, 24);
  std::vector<UInt8> junk(120, 0x5A);
  std::vector<UInt8> shortPict(20, 0);   /* the 16-byte record and four bytes of no metafile */
  struct Case {
    const char* what;
    win32::UINT format;
    std::vector<UInt8> bytes;
    SInt32 kind;
  } cases[] = {
      {"bitmap", win32::CF_DIB, dib, 1},
      {"enhanced metafile", win32::CF_ENHMETAFILE, junk, 5},
      {"metafile picture", win32::CF_METAFILEPICT, shortPict, 5},
  };
  const ObjectID kept = Shape(view_, Rect{10, 10, 40, 60});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(win32::OpenClipboard(nullptr));
    win32::EmptyClipboard();
    Handle h = NewHandle(Size(c.bytes.size()));
    std::memcpy(*h, c.bytes.data(), c.bytes.size());
    ASSERT_NE(win32::SetClipboardData(c.format, h), nullptr);
    win32::CloseClipboard();
    ASSERT_EQ(ImportSystemScrap(), noErr);
    ASSERT_EQ(GetAppClipboardKind(), c.kind);
    const int before = nbtest::AlertCount();
    EXPECT_NE(ViewEditCommand(view_, kViewEditPaste), kOMDone);
    EXPECT_EQ(nbtest::AlertCount(), before + 1);
    EXPECT_EQ(nbtest::LastAlert().text, ListText(kAlerts, 3));
    EXPECT_EQ(Items(view_), std::vector<ObjectID>{kept});
    EXPECT_EQ(OMReturnTopTransaction(), 0u);
  }
  PlatformSetScrapConverter(nullptr);
}

}  // namespace
