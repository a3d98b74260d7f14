/*
** The view's menu commands (417) and menus (416), taking over another
** view (24), named parts (13) and the kinds of file it opens and saves
** (432, 433).
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis_sets.h"
#include "draw_helpers.h"
#include "draw_palette.h"
#include "om_messages.h"
#include "open_documents.h"
#include "platform/fonts/fonts.h"
#include "platform/menus/menus.h"
#include "platform/resources/resource_manager.h"
#include "tests/view/view_events_fixture.h"
#include "window_layer.h"

namespace viewtest {
namespace {

// Reads a Pascal string: byte 0 is the length and the characters start at byte 1, with no
// terminating zero needed. A length of 0 gives an empty std::string.
std::string Str(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// Drives the view as the menu bar would, by menu and item number sent in a message, and then reads
// the results back from the view record, the items and the installed menus.
class ViewCommandsTest : public ViewEventsTest {
 protected:
  void SetUp() override {
    ViewEventsTest::SetUp();
    // A menu is inserted only if it is not installed yet, so a second pass does not insert it
    // again. Ids above 9 go in as hierarchical menus: GetMenuHandle finds them, but they take no
    // place in the bar.
    for (SInt16 id : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}) {
      if (GetMenuHandle(id) == nullptr) {
        if (MenuHandle m = GetMenu(id)) InsertMenu(m, id > 9 ? hierMenu : 0);
      }
    }
    // The font menu is filled from the 'sfnt' resources only while it is empty; appending again
    // would list the fonts twice.
    MenuHandle fonts = GetMenuHandle(10);
    if (fonts != nullptr && CountMItems(fonts) == 0) AppendResMenu(fonts, 'sfnt');
  }
  // Sends one menu choice to the view and returns the answer. The modifier travels in the
  // message's command field and defaults to 0. The record pointer is looked up again afterwards,
  // so that later checks do not read through a pointer from before the command ran.
  OMStatus Command(SInt16 menu, SInt16 item, UInt8 modifier = 0) {
    MenuCommandMessage m{};
    m.header.target = object_;
    m.header.code = kWinMenuCommand;
    m.menu = menu;
    m.item = item;
    m.command = modifier;
    const OMStatus status = OMSendMessage(&m.header);
    view_ = GetViewPtrFromId(object_);
    return status;
  }
  // Bit 0 of enableFlags stands for the menu as a whole and bit n for item n, so Enabled(5, 0)
  // asks about menu 5 itself and Enabled(5, 1) about its first item. An item's bit is read alone:
  // it can be set while the whole menu is off. A menu that is not installed answers false.
  static bool Enabled(SInt16 menu, SInt16 item) {
    MenuHandle m = GetMenuHandle(menu);
    return m != nullptr && ((*m)->enableFlags & (SInt32(1) << item)) != 0;
  }
  static std::string ItemText(SInt16 menu, SInt16 item) {
    // Starting with length 0 makes a missing menu answer an empty string.
    Str255 text = {0};
    if (MenuHandle m = GetMenuHandle(menu)) GetMenuItemText(m, item, text);
    return Str(text);
  }
  ObjectID Text(Rect bounds) {
    const ObjectID item = Shape(bounds, kTTextClass);
    // \x04 is the Pascal length byte for the four letters. The escape ends there because T is no
    // hexadecimal digit; a text beginning with a digit or A to F would be read as part of the
    // escape.
    ViewItemSetTextString(item, reinterpret_cast<ConstStr255Param>("\x04Text"));
    return item;
  }
  // Sets the flag on the item directly, without going through the Lock command, so a test can
  // start from a locked item.
  static void Lock(ObjectID item) { ViewItemSendWithByte(item, kItemLocked, kItemSetFlags); }
  void Deselect() { OMSendSimpleMsg(object_, kViewDeselectAll); }
};

/* Every style menu restyles the selection with its field, in one undoable
   step named by the style step's text. */
TEST_F(ViewCommandsTest, EachStyleMenuSetsItsFieldAsOneUndoableStep) {
  const ObjectID text = Text(Rect{20, 20, 40, 160});
  const ObjectID box = Shape(Rect{80, 20, 140, 160});
  ItemStyleAttributes red{};
  // The expected colour comes from the same function that turns a command into a style, so the
  // table below holds no copy of the palette's values.
  ASSERT_TRUE(ViewStyleForCommand(kStyleAreaPenColour, 3, false, &red));
  Str255 fontName = {0};
  // The font behind item 1 depends on the fonts installed, so its number is found from the item's
  // own text.
  GetMenuItemText(GetMenuHandle(10), 1, fontName);
  int16_t fontNumber = 0;
  GetFNum(fontName, &fontNumber);
  using Read = SInt32 (*)(const ItemStyleAttributes&);
  // Each row names the menu choice, which of the two items it is tried on, how to read the one
  // field it should set, and the value expected. The readers capture nothing, so they convert to
  // plain function pointers, and they widen each field to SInt32 so that one comparison serves
  // all. A face of 1 is bold and 2 italic; a justification of 1 is centred and -1 right.
  const struct Case {
    SInt16 menu, item;
    bool onText;
    Read field;
    SInt32 expected;
  } cases[] = {
      {10, 1, true, [](const ItemStyleAttributes& s) { return SInt32(s.font); }, fontNumber},
      {11, 3, true, [](const ItemStyleAttributes& s) { return SInt32(s.size); }, 12},
      {12, 2, true, [](const ItemStyleAttributes& s) { return SInt32(s.face); }, 1},
      {12, 3, true, [](const ItemStyleAttributes& s) { return SInt32(s.face); }, 2},
      {5, 7, true, [](const ItemStyleAttributes& s) { return SInt32(s.justification); }, 1},
      {5, 8, true, [](const ItemStyleAttributes& s) { return SInt32(s.justification); }, -1},
      {13, 3, false, [](const ItemStyleAttributes& s) { return SInt32(s.color.red); }, red.color.red},
      {16, 3, false, [](const ItemStyleAttributes& s) { return SInt32(s.penWidth); }, 2 << 16},
      {18, 4, false, [](const ItemStyleAttributes& s) { return SInt32(s.fillPattern); }, -3},
      {19, 5, false, [](const ItemStyleAttributes& s) { return SInt32(s.penPattern); }, 5},
  };
  for (const Case& c : cases) {
    const ObjectID item = c.onText ? text : box;
    Deselect();
    Select(item);
    const SInt32 before = c.field(StyleOf(item));
    // If the field already held the expected value, the check after the command would pass even
    // though nothing had changed.
    ASSERT_NE(before, c.expected) << "menu " << c.menu << " item " << c.item;
    ASSERT_EQ(Command(c.menu, c.item), kOMDone);
    EXPECT_EQ(c.field(StyleOf(item)), c.expected) << "menu " << c.menu << " item " << c.item;
    EXPECT_EQ(ItemText(3, 1), "Undo Change Style") << "menu " << c.menu;
    // A single undo must bring the old value back, which fails if the command was recorded as two
    // steps. It also gives the next row a fresh start: italic expects exactly 2, and a face still
    // holding bold could read 3.
    Undo();
    EXPECT_EQ(c.field(StyleOf(item)), before) << "one undo: menu " << c.menu << " item " << c.item;
  }
  /* With the modifier a colour paints pen and fill alike. */
  ItemStyleAttributes blue{};
  ASSERT_TRUE(ViewStyleForCommand(kStyleAreaPenColour, 5, false, &blue));
  Deselect();
  Select(box);
  // The fill must differ beforehand, or the checks below could not tell whether the modifier
  // reached it.
  ASSERT_NE(StyleOf(box).fillColor.blue, blue.color.blue);
  ASSERT_EQ(Command(13, 5, 1), kOMDone);
  EXPECT_EQ(StyleOf(box).color.blue, blue.color.blue);
  EXPECT_EQ(StyleOf(box).fillColor.blue, blue.color.blue);
  EXPECT_EQ(StyleOf(box).fillColor.red, blue.color.red);
}

TEST_F(ViewCommandsTest, WithNothingSelectedStyleMenusSetTheDefaultStyle) {
  // This item stays unselected; it is here to show that a style command without a selection leaves
  // existing items alone.
  const ObjectID text = Text(Rect{20, 20, 40, 160});
  const UInt8 face = StyleOf(text).face;
  ASSERT_EQ(Command(12, 2), kOMDone);   // Bold
  EXPECT_EQ(view_->textFace, 1);
  EXPECT_EQ(StyleOf(text).face, face) << "no item changes";
  ASSERT_EQ(Command(5, 8), kOMDone);
  EXPECT_EQ(view_->textJustification, -1) << "right is -1";
  ASSERT_EQ(Command(5, 6), kOMDone);
  EXPECT_EQ(view_->textJustification, 0) << "left is 0";
  ASSERT_EQ(Command(18, 2), kOMDone);
  EXPECT_EQ(view_->fillPattern, -1);
  const SInt16 size = view_->textSize;
  // The command still answers kOMDone although it has no default field to set; the size is
  // compared to show that it was not changed instead.
  ASSERT_EQ(Command(5, 10), kOMDone);
  EXPECT_EQ(view_->textSize, size) << "rotation is no default field";
}

TEST_F(ViewCommandsTest, LockingAndOrderingTheSelection) {
  const ObjectID a = Shape(Rect{20, 20, 60, 80});
  const ObjectID b = Shape(Rect{30, 30, 70, 90});
  // The item added last lies in front, so b comes before a. The reordering below is measured
  // against this order.
  ASSERT_EQ(Items(), (std::vector<ObjectID>{b, a})) << "front first";
  Select(a);
  ASSERT_EQ(Command(7, 7), kOMDone);
  EXPECT_TRUE(ViewItemIsLocked(a));
  EXPECT_FALSE(ViewItemIsLocked(b));
  EXPECT_EQ(ItemText(3, 1), "Undo Lock");
  Undo();
  EXPECT_FALSE(ViewItemIsLocked(a)) << "locking is undone";
  Deselect();
  Select(a);
  ASSERT_EQ(Command(7, 11), kOMDone);   // bring to front
  EXPECT_EQ(Items(), (std::vector<ObjectID>{a, b}));
  Undo();
  EXPECT_EQ(Items(), (std::vector<ObjectID>{b, a})) << "reordering is undone";
  // Locked directly, because the undo above took the command's lock away and the Unlock command
  // needs a locked item to act on.
  Lock(a);
  ASSERT_EQ(Command(7, 8), kOMDone);
  EXPECT_FALSE(ViewItemIsLocked(a));
}

/* The Edit menu by selection: nothing, an unlocked item, a locked one. */
TEST_F(ViewCommandsTest, TheEditMenuFollowsTheSelection) {
  // The enable flags are brought up to date by this call, so it is repeated after each change of
  // selection, lock or mode before the flags are read.
  ViewUpdateEditMenu(view_);
  for (SInt16 item : {3, 4, 6, 9, 15}) EXPECT_FALSE(Enabled(3, item)) << "nothing selected: " << item;
  // Select All depends on there being items at all, not on a selection: it is off in the empty
  // view and on once the first shape exists.
  EXPECT_FALSE(Enabled(3, 13)) << "no items to select";
  const ObjectID a = Shape(Rect{20, 20, 60, 80});
  Select(a);
  ViewUpdateEditMenu(view_);
  for (SInt16 item : {3, 4, 6, 9, 13, 15}) EXPECT_TRUE(Enabled(3, item)) << "one item: " << item;
  Lock(a);
  ViewUpdateEditMenu(view_);
  EXPECT_FALSE(Enabled(3, 3)) << "a locked item cannot be cut";
  EXPECT_FALSE(Enabled(3, 6)) << "nor cleared";
  for (SInt16 item : {4, 9, 15}) EXPECT_TRUE(Enabled(3, item)) << "locked: " << item;
  ViewSetSingleSelectionMode(view_, true);
  ViewUpdateEditMenu(view_);
  SInt16 mark = 0;
  // A mark of 0 means that the item carries no check mark.
  GetItemMark(GetMenuHandle(3), 10, &mark);
  EXPECT_NE(mark, 0) << "single selection is checked";
}

TEST_F(ViewCommandsTest, TheTextMenuFollowsTheToolAndTheSelection) {
  // With nothing selected the current tool decides which text items are on. The menu itself stays
  // on for each of the three tools; only its items differ.
  struct Case {
    SInt16 tool;
    bool font, justification;
  } cases[] = {{kToolLine, false, false}, {kToolText, true, true}, {kToolRectangle, false, false}};
  for (const Case& c : cases) {
    ViewToolsOf(view_)->tool = c.tool;
    ViewUpdateStyleMenus(view_);
    EXPECT_TRUE(Enabled(5, 0)) << "tool " << c.tool;
    EXPECT_EQ(Enabled(5, 1), c.font) << "font item, tool " << c.tool;
    EXPECT_EQ(Enabled(5, 4), c.font) << "font dialog, tool " << c.tool;
    EXPECT_EQ(Enabled(5, 6), c.justification) << "tool " << c.tool;
    EXPECT_FALSE(Enabled(5, 10)) << "no rotation without a selection";
  }
  const ObjectID text = Text(Rect{20, 20, 40, 160});
  // The tool is still the rectangle from the last row, under which the font items were off; from
  // here on a selection exists as well.
  Select(text);
  ViewUpdateStyleMenus(view_);
  EXPECT_TRUE(Enabled(5, 0));
  Lock(text);
  ViewUpdateStyleMenus(view_);
  EXPECT_FALSE(Enabled(5, 0)) << "a locked selection disables the whole menu";
}

TEST_F(ViewCommandsTest, AdjustingTheMenusForTheView) {
  ASSERT_EQ(OMSendSimpleMsg(object_, kWinAdjustMenus), kOMDone);
  Str255 title;
  GetWTitle(view_->port, title);
  // The Close item quotes the window's title, so the expected text is built from the title read
  // back from the window.
  EXPECT_EQ(ItemText(2, 4), "Close \"" + Str(title) + "\"");
  for (SInt16 item : {4, 6, 7, 9, 10}) EXPECT_TRUE(Enabled(2, item)) << "close, save, save as, page setup, print: " << item;
  EXPECT_EQ(ItemText(3, 13), "Select All");
  for (SInt16 item : {7, 11, 14}) EXPECT_FALSE(Enabled(3, item)) << item;
  EXPECT_TRUE(Enabled(3, 17));
  for (SInt16 item : {1, 2, 4, 14}) EXPECT_FALSE(Enabled(8, item)) << "no data set: " << item;
  EXPECT_TRUE(Enabled(8, 16)) << "preferences";
  // Save and Save As part ways here: with this flag set, item 6 goes off while item 7 stays on.
  view_->menuFlag = 1;
  ASSERT_EQ(OMSendSimpleMsg(object_, kWinAdjustMenus), kOMDone);
  EXPECT_FALSE(Enabled(2, 6)) << "a restricted view cannot be saved";
  EXPECT_TRUE(Enabled(2, 7)) << "but it can be saved elsewhere";
  // The idle task queued after a change brings the menus up to date while
  // the view is in front.
  view_->menuFlag = 0;
  // The task's update is expected only while the view's window is the front one, so that is made
  // certain first. Item 6 was left off by the restricted pass above; finding it on afterwards
  // shows that the task itself refreshed the menus.
  ASSERT_EQ(WLFrontNonFloatingWindow(), view_->port);
  ASSERT_EQ(OMSendSimpleMsg(object_, kOMRunTask), kOMDone);
  EXPECT_TRUE(Enabled(2, 6));
}

/* The other view's items come over in their stacking order, each in a
   free place, selected and keeping their own fonts; then its analyses. */
TEST_F(ViewCommandsTest, TakingOverAnotherViewMovesItsItems) {
  // Covers 20 to 120 down and 20 to 200 across. Both items of the other view lie wholly inside
  // that area, so they can end up clear of it only by being moved.
  const ObjectID own = Shape(Rect{20, 20, 120, 200});
  ObjectID otherObject = OMNewObject(kTViewSetClass, document_);
  ASSERT_NE(otherObject, 0u);
  ViewRecord* other = GetViewPtrFromId(otherObject);
  // Looked up again after the second view is made, so that no pointer from before its creation is
  // used.
  view_ = GetViewPtrFromId(object_);
  const ObjectID low = AddShape(document_, other, Rect{20, 20, 60, 100});
  const ObjectID high = AddShape(document_, other, Rect{70, 20, 90, 160}, true, kTTextClass);
  ViewItemSetTextString(high, reinterpret_cast<ConstStr255Param>("\x04Text"));
  ItemStyleAttributes font{};
  // The three masks mark font and size as the only fields being set. The font number is one more
  // than this view's default, so an item that was given the default on the way over would show it.
  font.present = font.allHave = font.someHave = kStyleFont | kStyleSize;
  font.font = SInt16(view_->textFont + 1);
  font.size = 14;
  ItemStyleMessage set{};
  set.header.target = high;
  set.header.code = kItemSetStyle;
  set.style = &font;
  set.allParts = 1;
  ASSERT_EQ(OMSendMessage(&set.header), kOMDone);
  ASSERT_EQ(ViewGetItemCount(otherObject), 2u);

  /* The analyses follow: this view's set is told to take over the other's. */
  static std::vector<ObjectID> takenSets;
  // The list is static because the class procedure below captures nothing and can reach only
  // static data; it is cleared because it outlives one run of the test.
  takenSets.clear();
  const ClassID spyClass = AddClass(
      [](OMMessage* msg) -> OMStatus {
        switch (msg->code) {
          case kOMCreate: OMArgs<OMCreateMessage>(msg).data = nullptr; return kOMDone;
          case kOMTakeOver: takenSets.push_back(OMArgs<AnalysisSetObjectMessage>(msg).object); return kOMDone;
          case kOMClassInitialize:
          case kOMClassDispose:
          case kOMInitializeData:
          case kOMDispose: return kOMDone;
          default: return kOMNotHandled;
        }
      },
      0, "Recording analysis set", 'TRAs');
  ObjectID spy = OMNewObject(spyClass, 0);
  const ObjectID ownSet = view_->analysisSet;
  // The recording object stands in for the view's own analysis set during the takeover. The real
  // id is kept in ownSet and must go back before the recorder is disposed, or the view would be
  // left holding the id of a dead object.
  view_->analysisSet = spy;

  ViewTakeOverMessage m{};
  m.header.target = object_;
  m.header.code = kOMTakeOver;
  m.other = otherObject;
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  view_ = GetViewPtrFromId(object_);
  view_->analysisSet = ownSet;
  OMDisposeObject(&spy);
  EXPECT_EQ(takenSets, std::vector<ObjectID>{other->analysisSet});
  EXPECT_EQ(ViewGetItemCount(otherObject), 0u);
  // The two keep their order, high in front of low, and both land in front of the view's own item.
  EXPECT_EQ(Items(), (std::vector<ObjectID>{high, low, own}));
  for (ObjectID item : {low, high}) {
    EXPECT_EQ(ViewItemGetView(item), object_);
    EXPECT_EQ(ViewItemGetOwner(item), view_->pageComposite);
    EXPECT_TRUE(IsSelected(item));
    Rect overlap;
    const Rect mine = Bounds(own);
    const Rect theirs = Bounds(item);
    EXPECT_FALSE(SectRect(&mine, &theirs, &overlap)) << "placed clear of the view's own item";
  }
  EXPECT_EQ(StyleOf(high).font, font.font) << "without fonts to templates an item keeps its font";
  EXPECT_EQ(StyleOf(high).size, 14);
  EXPECT_EQ(view_->changed, 1);

  // The same view again, now emptied by the first takeover: this succeeds without doing anything,
  // whereas a document or an item as the other object is not handled.
  m.other = otherObject;
  EXPECT_EQ(OMSendMessage(&m.header), kOMDone) << "a view with no items: nothing to do";
  m.other = document_;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled) << "another class";
  m.other = own;
  EXPECT_EQ(OMSendMessage(&m.header), kOMNotHandled);
  // The takeover moved the items but left the other view in existence, so the test disposes of it.
  OMDisposeObject(&otherObject);
}

TEST_F(ViewCommandsTest, NamedPartsAnswerTheirRectsInGlobalCoordinates) {
  // Works on its own copy of the rectangle, so the view's stored rectangles stay in window
  // coordinates.
  auto global = [&](Rect r) {
    LocalRectToGlobal(view_->port, &r);
    return r;
  };
  Str255 calculate;
  GetControlTitle(view_->calcCheckBox, calculate);
  const struct {
    std::string name;
    Rect expected;
  } cases[] = {
      {Str(calculate), global((**view_->calcCheckBox).contrlRect)},
      {"Options", global(ViewHeaderButtonRect(view_, 1))},
      {"Format", global(ViewHeaderButtonRect(view_, 2))},
      {"Selection Count", global(ViewStatusRect(view_))},
      {"Browser Toggle", global(view_->zoomBoxRect)},
      {"Horizontal Scroll Bar", global(view_->hScrollRect)},
      {"Vertical Scroll Bar", global(view_->vScrollRect)},
  };
  for (const auto& c : cases) {
    Rect answer{0, 0, 0, 0};
    OMObjectPathMessage m{};
    m.header.target = object_;
    m.header.code = kOMResolvePath;
    // The path is bare characters with the length in remaining, not a Pascal string, so no length
    // byte is passed.
    m.path = reinterpret_cast<const unsigned char*>(c.name.data());
    m.remaining = SInt16(c.name.size());
    m.frame = &answer;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone) << c.name;
    EXPECT_EQ(m.referenceKind, 2u) << c.name;
    EXPECT_EQ(answer, c.expected) << c.name;
  }
  // Names must match in full and in case: "options" differs in its first letter, and "Option" is
  // one letter short of a real name.
  for (const char* name : {"options", "Nothing", "Option"}) {
    // Recognisable values, so that any write to the rectangle for an unknown name shows up below.
    Rect answer{1, 2, 3, 4};
    OMObjectPathMessage m{};
    m.header.target = object_;
    m.header.code = kOMResolvePath;
    m.path = reinterpret_cast<const unsigned char*>(name);
    m.remaining = SInt16(std::strlen(name));
    m.frame = &answer;
    OMSendMessage(&m.header);
    EXPECT_NE(m.referenceKind, 2u) << name << ": the browser tile answers";
    EXPECT_EQ(answer, (Rect{1, 2, 3, 4})) << name;
  }
  // "Options" resolves in the table above; here frame stays null, and the same name must no longer
  // answer with kind 2.
  OMObjectPathMessage nil{};
  nil.header.target = object_;
  nil.header.code = kOMResolvePath;
  nil.path = reinterpret_cast<const unsigned char*>("Options");
  nil.remaining = 7;
  OMSendMessage(&nil.header);
  EXPECT_NE(nil.referenceKind, 2u) << "no answer rect";
}

TEST_F(ViewCommandsTest, TheKindsOfFileAViewOpensAndSaves) {
  // Asks the class rather than a view, so no instance is involved. The answer is a handle of count
  // records laid end to end; the records are copied out and the handle is disposed of here, since
  // it belongs to the caller. A negative count is treated as 0. EXPECT is used because ASSERT
  // cannot leave a lambda that returns a value.
  auto records = [&](SInt32 code) {
    FileTypesMessage m{};
    m.header.code = code;
    EXPECT_EQ(OMSendMessageToClass(&m.header, kTViewSetClass), kOMDone);
    std::vector<TranslatorTypeList> out(size_t(std::max<SInt32>(m.count, 0)));
    if (m.records != nullptr) {
      EXPECT_EQ(GetHandleSize(m.records), Size(out.size() * sizeof(TranslatorTypeList)));
      std::memcpy(out.data(), *m.records, out.size() * sizeof(TranslatorTypeList));
      DisposeHandle(m.records);
    }
    return out;
  };
  // Menu names come from string list 1115, counted from 1, so the test follows the resource
  // instead of repeating its wording.
  auto name = [](SInt16 index) {
    Str255 text;
    GetIndString(text, 1115, index);
    return Str(text);
  };
  const auto opened = records(kWinClassFileTypes);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Str(opened[0].menuName), name(4));
  EXPECT_EQ(opened[0].container, 1);
  EXPECT_EQ(opened[0].pairs[0].fileType, OSType('STFF'));

  const auto saved = records(kWinClassSaveTypes);
  // Stops the test on a wrong count, as the loop below uses the same index into the four expected
  // rows.
  ASSERT_EQ(saved.size(), 4u) << "never on Win32s: the enhanced metafile too";
  // The rows are in the order the class must give them. The two metafile kinds carry no menu name,
  // and their type codes end in a space to fill the four characters.
  const struct {
    std::string name;
    UInt8 container;
    OSType type;
  } expected[] = {{name(1), 1, 'STFF'}, {name(2), 0, 'TEXT'}, {"", 0, 'WMF '}, {"", 0, 'EMF '}};
  for (size_t i = 0; i < saved.size(); ++i) {
    const TranslatorTypeList& r = saved[i];
    EXPECT_EQ(Str(r.menuName), expected[i].name) << i;
    EXPECT_EQ(r.targetClass, kTViewSetClass) << i;
    EXPECT_EQ(r.translatorClass, kTViewSetClass) << i;
    EXPECT_EQ(r.container, expected[i].container) << i;
    EXPECT_EQ(r.reserved, 0) << i;
    // Checked before pairs[0] is read, so an empty record ends the test here.
    ASSERT_EQ(r.pairCount, 1) << i;
    EXPECT_EQ(r.pairs[0].creator, OSType('Rand')) << i;
    EXPECT_EQ(r.pairs[0].fileType, expected[i].type) << i;
    EXPECT_EQ(r.pairs[0].creatorSignificant, 1) << i;
  }
}

}  // namespace
}  // namespace viewtest
