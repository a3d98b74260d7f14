/*
** The view class's dialogs run from their layouts, the user's steps
** scripted on the headless screen: the view settings reach the class
** settings and the preferences file only at OK and are read back at the
** next start, with the maximum drawing area following the small-area
** switch; an object leaving the selection reaches the view's page
** composite; the drawing-size dialog never cuts a view below its items'
** pages and leaves it untouched when cancelled or unchanged; the palette
** colours dialog resets to the library's table, keeps a colour the picker
** did not confirm, and puts the colours back when cancelled.
*/
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw_helpers.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "om_transactions.h"
#include "view_services.h"
#include "platform/fixmath/fixmath.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "string_store.h"
#include "tests/ui/program_dialog_fixture.h"
#include "analysis_sets.h"
#include "view_set.h"

namespace {

using nbtest::PStr;

constexpr size_t kSettingsBytes = kViewSettingsBytes;

OMStatus PlainView(OMMessage* m) {
  switch (m->code) {
    case kOMCreate: OMArgs<OMCreateMessage>(m).data = NewHandleClear(4); return kOMDone;
    default: return kOMDone;
  }
}

// Runs each dialog on class settings of its own. The handle in settings_ replaces the class's
// handle for the length of a test, and previous_ keeps the one to put back. Tests queue the user's
// steps with Script before they open a dialog, because the dialog call returns only when the
// dialog has closed.
class ViewDialogRun : public nbtest::ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    previous_ = ViewClassSettings();
    settings_ = NewHandle(Size(kSettingsBytes));
    ASSERT_NE(settings_, nullptr);
    // The handle comes from NewHandle with undefined contents, so the defaults must be written
    // before the class is given the handle.
    ViewDefaultClassSettings(Bytes());
    SetViewClassSettings(settings_);
    SetViewDrawingLimits(nullptr);
  }
  void TearDown() override {
    // A test that runs class initialisation again can leave a third handle as the class settings.
    // That one is disposed here; the fixture's own handle and the previous one are left alone, as
    // they have their own ends below.
    if (ViewClassSettings() != settings_ && ViewClassSettings() != previous_) DisposeHandle(ViewClassSettings());
    // The previous handle goes back before settings_ is disposed, so the class settings never
    // point at a freed block.
    SetViewClassSettings(previous_);
    SetViewDrawingLimits(nullptr);
    DisposeHandle(settings_);
    while (ObjectID t = OMReturnTopTransaction()) OMDisposeObject(&t);
    ViewResetForTesting();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    ProgramDialogs::TearDown();
    FlushEvents(everyEvent, 0);
  }

  // Follows the handle anew at each call. A pointer from here should not be kept across calls that
  // may move or resize the block.
  UInt8* Bytes() { return reinterpret_cast<UInt8*>(*settings_); }
  // The length is passed explicitly because the record holds zero bytes, which would otherwise end
  // the string early.
  std::string Record() { return std::string(reinterpret_cast<const char*>(Bytes()), kSettingsBytes); }
  // Asks the class, not an object, to show a settings panel. In these tests topic 1 opens the view
  // settings and topic 2 the palette colours.
  OMStatus ShowTopic(UInt16 topic) {
    OMShowPreferencePanelMessage m{};
    m.header.code = kOMShowPreferencePanel;
    m.panel = topic;
    return OMSendMessageToClass(&m.header, kTViewSetClass);
  }

  /* A view record without a window, its page composite holding a shape. */
  void MakeView(Rect shape) {
    const ClassID viewClass = OMAddClass(registry_, PlainView, kTObjectClass, 'TSVW', PStr("Settings view").bytes);
    ASSERT_EQ(OMInitializeClass(viewClass), kOMDone);
    document_ = OMNewObject(kTDocumentClass, 0);
    const ObjectID view = OMNewObject(viewClass, document_);
    record_ = ViewAttachForTesting(view);
    ASSERT_NE(record_, nullptr);
    item_ = OMNewObject(kTRectangleClass, document_);
    // The link is made from both sides: the item is told its view and composite here, and the
    // composite is told of its new part by kComAddItem below. The bounds are set last, when both
    // links stand.
    ASSERT_EQ(ViewItemAttach(item_, view, record_->pageComposite), kOMDone);
    ComPartMessage add{};
    add.header.target = record_->pageComposite;
    add.header.code = kComAddItem;
    add.part = item_;
    ASSERT_EQ(OMSendMessage(&add.header), kOMDone);
    ASSERT_EQ(ViewItemSetBounds(item_, &shape), kOMDone);
  }

  void AdoptProgramFile(SInt16 refNum) {
    FileRefNumMessage m{};
    m.header.target = ApplicationResourceFileObject;
    m.header.code = kFileAdoptRefNum;
    m.refNum = refNum;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
    adopted_ = refNum > 0;
  }

  Handle settings_ = nullptr, previous_ = nullptr;
  bool adopted_ = false;
  ObjectID document_ = 0, item_ = 0;
  ViewRecord* record_ = nullptr;
};

/* ---- The view settings dialog ---- */

TEST_F(ViewDialogRun, SettingsReachTheClassAndTheNextStartOnlyAtOK) {
  // One run of the dialog: what the user types and presses, the key that ends it, and the record
  // bytes expected afterwards.
  struct Case {
    const char* what;
    const char* size;              /* typed into the size field */
    std::vector<SInt16> presses;   /* check boxes and radio buttons */
    const char* key;
    /* Expected bytes 10 to 17 afterwards (size low byte first). */
    UInt8 expected[8];
    bool stored;
  };
  // Bytes 12 to 17 start as 1 0 1 0 1 0, and the first case flips all six by pressing the five
  // check boxes and the other radio button. In the second case the size is refused but OK still
  // stores the record. The third changes a size and a box, then leaves with Escape, so neither may
  // show.
  const Case cases[] = {
      {"every switch turned and a size typed", "12", {4, 5, 6, 7, 13, 10}, "\r", {12, 0, 0, 1, 0, 1, 0, 1}, true},
      {"a size below 4 keeps the old size", "3", {}, "\r", {8, 0, 1, 0, 1, 0, 1, 0}, true},
      {"cancelled", "20", {5}, "\x1b", {8, 0, 1, 0, 1, 0, 1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewDefaultClassSettings(Bytes());
    // Each case starts from size 8, which is what the field must show and what a refused size must
    // fall back to.
    nble::PutI16(Bytes() + 10, 8);
    // The script touches no control for bytes 8 and 9, so their value must come through the dialog
    // unchanged.
    const SInt16 font = nble::GetI16(Bytes() + 8);
    // The comma expression resets the limits before the largest area is read. The value therefore
    // belongs to the defaults just written and not to a small area left by the case before.
    const Rect wideLimit = (SetViewDrawingLimits(nullptr), ViewMaxDrawingRect());
    {
      // Removes what an earlier case stored, so that an empty preference after cancelling really
      // means this run wrote nothing. Get1NamedResource searches only the current file, hence the
      // switch to the preferences file and back. RemoveResource detaches the handle without
      // freeing it, so it is disposed separately.
      const SInt16 saved = CurResFile();
      UseResFile(prefs_);
      if (Handle old = Get1NamedResource('PREF', PStr("VIEW").bytes)) {
        RemoveResource(old);
        DisposeHandle(old);
      }
      UseResFile(saved);
    }
    std::string shownSize;
    UInt8 shownBoxes[5] = {};
    // The first step reads the controls as they opened and only then edits them. The closing key
    // is a step of its own, after the edits.
    Script({[&](ObjectID d) {
              shownSize = Text(d, 3);
              SInt16 k = 0;
              for (SInt16 box : {4, 5, 6, 7, 13}) shownBoxes[k++] = DlgGetCheckBox(State(d), box);
              EXPECT_TRUE(DlgGetRadioButton(State(d), 9));
              TypeInto(d, 3, c.size);
              for (SInt16 item : c.presses) Press(d, item);
            },
            [&](ObjectID) { Type(c.key); }});
    ASSERT_EQ(ShowTopic(1), kOMDone);
    EXPECT_EQ(shownSize, "8");
    // The boxes are read in the order 4, 5, 6, 7, 13. The length 5 is given because the expected
    // text contains zero bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(shownBoxes), 5), std::string("\1\0\1\0\0", 5));

    EXPECT_EQ(std::string(reinterpret_cast<char*>(Bytes() + 10), 8), std::string(reinterpret_cast<const char*>(c.expected), 8));
    EXPECT_EQ(nble::GetI16(Bytes() + 8), font);
    const std::string stored = StoredPreference("VIEW");
    if (!c.stored) {
      EXPECT_TRUE(stored.empty());
      EXPECT_EQ(ViewMaxDrawingRect().right, wideLimit.right);
      // After cancelling there is no stored preference, so the part about the next start does not
      // apply.
      continue;
    }
    ASSERT_EQ(stored.size(), kSettingsBytes);
    EXPECT_TRUE(NamedPreferenceIsSound(stored.data(), UInt32(stored.size()), kViewSettingsVersion));
    // The settings fields begin at byte 8. The header in front of them, which starts with the
    // version, is checked by the soundness test above and left out of the comparison.
    EXPECT_EQ(stored.substr(8), Record().substr(8));
    /* The small drawing area bounds the largest drawing area at 5242. */
    const Rect limit = ViewMaxDrawingRect();
    // Byte 13 is the small-area switch. It is 1 after the first case and 0 after the second, so
    // both branches are taken.
    if (Bytes()[13] != 0) {
      EXPECT_LE(limit.right, 5242);
      EXPECT_LE(limit.bottom, 5242);
      EXPECT_LT(limit.right, wideLimit.right);
    } else {
      EXPECT_EQ(limit.right, wideLimit.right);
    }

    /* The next start: class initialisation reads the preference. */
    OMClassInitMessage init{};
    // Initialisation makes a new settings handle instead of refilling the old one. That lets the
    // values read from the file be compared with the record still held in settings_.
    init.header.code = kOMClassInitialize;
    ASSERT_EQ(OMSendMessageToClass(&init.header, kTViewSetClass), kOMDone);
    Handle reread = ViewClassSettings();
    ASSERT_NE(reread, nullptr);
    EXPECT_NE(reread, settings_);
    EXPECT_EQ(std::string(*reread + 8, kSettingsBytes - 8), Record().substr(8));
    EXPECT_EQ(ViewSetClassFlag14(), Bytes()[14]);
    EXPECT_EQ(ViewMaxDrawingRect().right, limit.right);
    DisposeHandle(reread);
    // The next case writes its defaults through settings_, so the class must be using that handle
    // again or the dialog would work on a different record.
    SetViewClassSettings(settings_);
  }
}

TEST_F(ViewDialogRun, AVersionOneRecordIsConvertedAtTheNextStart) {
  Handle old = NewHandle(Size(kSettingsBytes));
  ASSERT_NE(old, nullptr);
  // These ten bytes become bytes 8 to 17 of the record. The last, 0xEE, is a marker at byte 17, a
  // position an old record has no value for; conversion must replace it with 0. For that reason
  // only the first nine bytes are compared below.
  const UInt8 fields[10] = {3, 0, 14, 0, 0, 1, 0, 1, 0, 0xEE};
  std::memcpy(*old + 8, fields, sizeof fields);
  ASSERT_EQ(SealNamedPreference(old, kViewSettingsVersionOld), kOMDone);
  ASSERT_EQ(AddUniqueResource(PreferencesFileObject, &old, kPreferenceType, PStr("VIEW").bytes, 0), kOMDone);
  OMClassInitMessage init{};
  init.header.code = kOMClassInitialize;
  ASSERT_EQ(OMSendMessageToClass(&init.header, kTViewSetClass), kOMDone);
  Handle read = ViewClassSettings();
  // The handle made by initialisation stays installed at the end of this test, and TearDown
  // disposes it.
  ASSERT_NE(read, settings_);
  ASSERT_EQ(GetHandleSize(read), Size(kSettingsBytes));
  const UInt8* b = reinterpret_cast<const UInt8*>(*read);
  EXPECT_EQ(nble::GetU32(b), kViewSettingsVersion);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 8), 9), std::string(reinterpret_cast<const char*>(fields), 9));
  EXPECT_EQ(b[17], 0) << "no object clipboard from an old record";
  EXPECT_EQ(ViewSetClassFlag14(), 0);
  EXPECT_EQ(ViewSetClassFlag15(), 1);
}

TEST_F(ViewDialogRun, TheClassListsItsSettingsTopicByName) {
  StringStore store = SSCreate();
  ASSERT_NE(store, nullptr);
  OMPreferencePanelsMessage m{};
  m.header.code = kOMListPreferencePanels;
  m.store = reinterpret_cast<Handle>(store);
  ASSERT_EQ(OMSendMessageToClass(&m.header, kTViewSetClass), kOMDone);
  EXPECT_EQ(m.single, 0);
  ASSERT_EQ(m.count, 1);
  ASSERT_NE(m.names, nullptr);
  UInt32 name = 0;
  // The names handle holds string numbers, not text. Each is a UInt32 to be looked up in the
  // store, and it is copied out with memcpy so that no alignment is assumed.
  std::memcpy(&name, *m.names, sizeof name);
  Str255 text;
  SSGetString(store, name, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Views");
  // The receiver of the list disposes the names handle, and the store it passed in as well.
  DisposeHandle(m.names);
  SSDispose(&store);
}

TEST_F(ViewDialogRun, AnObjectLeavingTheSelectionReachesTheViewsPageComposite) {
  MakeView(Rect{10, 10, 40, 60});
  const ObjectID view = record_->viewObject;
  // Asks the composite afresh at each call. It uses EXPECT because ASSERT returns without a value
  // and cannot stand in a lambda that answers one.
  auto selected = [&] {
    ItemWordMessage m{};
    m.header.target = record_->pageComposite;
    m.header.code = kComHasSelected;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    return m.value;
  };
  ASSERT_EQ(OMSendSimpleMsg(item_, kItemSelect), kOMDone);
  ASSERT_EQ(selected(), 1u);
  // With view 0 the call must leave the selection as it was. Only the second call, which names the
  // view, takes the composite's answer from 1 to 0.
  ViewSend1456(0, item_);
  EXPECT_EQ(selected(), 1u) << "no view, no message";
  ViewSend1456(view, item_);
  EXPECT_EQ(selected(), 0u);
}

/* ---- The drawing-size dialog ---- */

TEST_F(ViewDialogRun, TheDrawingSizeDialogKeepsTheItemsPagesAndChangesOnlyAtOKWithOtherCounts) {
  SInt16 w = 0, h = 0;
  // This first view serves only to learn the page size, which the cases need to place their shape
  // on the third page. The loop discards it.
  MakeView(Rect{0, 0, 0, 0});
  ViewPageSize(record_, &w, &h);
  struct Case {
    const char* what;
    int cell;            /* 0 no click, 1 the first cell, 2 the last */
    const char* key;
    UInt32 unit;
    SInt16 across, down;   /* afterwards; 0 means the maximum */
  };
  // A click on the first cell asks for 1 x 1 page, but the shape reaches page 3 across and page 1
  // down, so the result is 3 x 1. The last two cases must leave the view at its starting 4 x 2.
  const Case cases[] = {
      {"the first cell: the items' pages", 1, "\r", 0, 3, 1},
      {"the last cell: the most pages", 2, "\r", 1, 0, 0},
      {"cancelled", 1, "\x1b", 0, 4, 2},
      {"OK with the counts unchanged", 0, "\r", 1, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case needs a new view, so the records of the last one are dropped before its document
    // is disposed, in the same order as in TearDown.
    ViewResetForTesting();
    if (OMValidObjectID(document_)) OMDisposeObject(&document_);
    /* Reaches into the third page across and the first page down. */
    MakeView(Rect{10, SInt16(2 * w + 5), 40, SInt16(2 * w + 50)});
    ASSERT_TRUE(ViewSetPageCount(record_, 4, 2));
    record_->rulers.unit = c.unit;
    // Pixels per unit as a 16.16 fixed number: 72 to the inch, or 72 / 2.54, about 28.35, to the
    // centimetre.
    record_->rulers.pixelsPerUnit = c.unit == 0 ? X2Fix(72.0) : X2Fix(72.0 / 2.54);
    const Rect before = record_->drawingArea;
    // A second record worked out from the same view. It gives the test the maximum page counts
    // and, once laid out over the dialog's item, the place of the grid.
    DrawingSizeRecord shape{};
    ASSERT_TRUE(DrawingSizeInit(record_, &shape));
    std::string startPages, pages, widthText, heightText;
    Script({[&](ObjectID d) {
              startPages = (*State(d))->items[8].title;
              Rect grid = ItemRect(d, 3);
              // The layout is done inside the step because the item's rectangle can be asked for
              // only while the dialog is open.
              DrawingSizeLayout(&shape, &grid);
              const Rect& g = shape.gridRect;
              if (c.cell == 1) ClickAt(d, Point{SInt16(g.top + 1), SInt16(g.left + 1)});
              // A rectangle's right and bottom edges lie outside it, so one less is the last point
              // still in the grid.
              if (c.cell == 2) ClickAt(d, Point{SInt16(g.bottom - 1), SInt16(g.right - 1)});
            },
            [&](ObjectID d) {
              // Read in a later step than the click, and before the key that closes the dialog and
              // its items.
              pages = (*State(d))->items[8].title;
              widthText = (*State(d))->items[6].title;
              heightText = (*State(d))->items[5].title;
              Type(c.key);
            }});
    DoDrawingSizeDialog(record_);
    EXPECT_EQ(startPages, "4 x 2");
    const SInt16 across = c.across == 0 ? shape.maxAcross : c.across;
    const SInt16 down = c.down == 0 ? shape.maxDown : c.down;
    // What the open dialog shows can differ from what the view keeps. In the cancelled case it
    // shows 3 x 1 while the view stays at 4 x 2.
    const SInt16 shownAcross = c.cell == 2 ? shape.maxAcross : c.cell == 1 ? 3 : 4;
    const SInt16 shownDown = c.cell == 2 ? shape.maxDown : c.cell == 1 ? 1 : 2;
    EXPECT_EQ(pages, std::to_string(shownAcross) + " x " + std::to_string(shownDown));
    char expected[64];
    const double perUnit = c.unit == 0 ? 72.0 : 72.0 / 2.54;
    // The divisor goes to fixed point and back so that it carries the same rounding as the view's
    // own pixelsPerUnit.
    std::snprintf(expected, sizeof expected, "%.2f %s", w * shownAcross / Fix2X(X2Fix(perUnit)), c.unit == 0 ? "in" : "cm");
    EXPECT_EQ(widthText, expected);
    std::snprintf(expected, sizeof expected, "%.2f %s", h * shownDown / Fix2X(X2Fix(perUnit)), c.unit == 0 ? "in" : "cm");
    EXPECT_EQ(heightText, expected);
    if (across == 4 && down == 2) {
      // The whole rectangle is compared, which is stricter than equal page counts.
      EXPECT_TRUE(EqualRect(&before, &record_->drawingArea)) << "the drawing area is untouched";
    } else {
      EXPECT_EQ(ViewPagesAcross(record_), across);
      EXPECT_EQ(ViewPagesDown(record_), down);
    }
  }
}

/* ---- The palette colours dialog ---- */

TEST_F(ViewDialogRun, PaletteColoursResetToTheLibraryAndComeBackWhenCancelled) {
  ASSERT_GE(GetColorCount(), 16);
  /* The library's tables are those of the program's resource file. */
  AdoptProgramFile(program_);
  // Copies the whole table out of its handle, so a copy taken earlier is not affected by later
  // edits. Without a table the answer is an empty string.
  auto tableBytes = [] {
    Handle h = reinterpret_cast<Handle>(GetAppColorTable());
    return h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h)));
  };
  const std::string pristine = tableBytes();
  // A colour table has an 8-byte header and 8 bytes for each entry, so more than 16 bytes means at
  // least two colours.
  ASSERT_GT(pristine.size(), 8u + 8u);
  struct Case {
    const char* what;
    bool pickCell;  /* a cell clicked and the colour picker cancelled */
    const char* key;
    bool backToLibrary;
  };
  // Only the defaults button followed by OK may bring back the library's table. In the other two
  // cases the earlier edit has to survive.
  const Case cases[] = {{"defaults, then cancelled", false, "\x1b", false},
                        {"defaults, then OK", false, "\r", true},
                        {"a colour not picked, then OK", true, "\r", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    /* An earlier edit of the first colour. */
    CTabHandle table = GetAppColorTable();
    ASSERT_NE(table, nullptr);
    (**table).ctTable[0].rgb = RGBColor{0x1234, 0x5678, 0x9ABC};
    // Taken after the first colour was changed, so it differs from the library's table and the two
    // outcomes can be told apart.
    const std::string edited = tableBytes();
    Rect grid{0, 0, 0, 0};
    Script({[&](ObjectID d) {
              grid = ItemRect(d, 4);
              if (c.pickCell) {
                ClickAt(d, Point{SInt16(grid.top + 5), SInt16(grid.left + 5)});
                // This Escape answers the colour picker that the click opened. The case's own key
                // comes in the next step and goes to the palette dialog.
                Type("\x1b");
              } else {
                Press(d, 3);
              }
            },
            [&](ObjectID) { Type(c.key); }});
    ASSERT_EQ(ShowTopic(2), kOMDone);
    // The rectangle starts empty and is filled by the script, so a width above 0 also shows that
    // the script ran.
    EXPECT_GT(grid.right - grid.left, 0);
    // All bytes count, the table's header included, not just the colours.
    EXPECT_TRUE(tableBytes() == (c.backToLibrary ? pristine : edited));
  }
}

}  // namespace
