/*
** The substitution dialog driven headless: variables chosen in its browser
** fill the selected substitute and move the selection on, Tab wraps around
** the substitutes, a variable of the wrong appearance is refused with a
** hint, Delete empties a row, rows dragged in the list move or swap and
** dragged onto the browser leave, the browser has its balloon, and the
** ending button is the answer. The
** dialog is reached through the object layer's hooks, as a document read
** reaches it.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>

#include "hints.h"
#include "dialog_hooks.h"
#include "list_control.h"
#include "browsers.h"
#include "string_store.h"
#include "platform/little_endian.h"
#include "om_documents.h"
#include "om_selections.h"
#include "om_container.h"
#include "support/qd_ascii.h"
#include "support/scratch_resources.h"
#include "om_tasks.h"
#include "tests/ui/browser_fixture.h"
#include "window_class.h"
#include "window_layer.h"

namespace browsertest {
namespace {

std::deque<std::function<void()>>& Script() {
  static std::deque<std::function<void()>> steps;
  return steps;
}

/* Set when the steps ran out with the dialog still up: its own buttons
   must have ended it, so the scripter's end is a fault, not the answer. */
bool& SubstitutionScriptRanOut() {
  static bool ranOut = false;
  return ranOut;
}

OMStatus Scripter(OMMessage* m) {
  if (LifecycleAnswer(m)) return kOMDone;
  if (m->code != kOMRunTask) return kOMNotHandled;
  if (Script().empty()) {
    SubstitutionScriptRanOut() = true;
    SetModalDone();
    return kOMDone;
  }
  auto step = Script().front();
  Script().pop_front();
  AppendTaskToQueue(m->target, 0);
  step();
  return kOMDone;
}

constexpr UInt32 kWantsContinuous = 0x01;
constexpr UInt32 kWantsNominal = 0x02;

class Substitution : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    Script().clear();
    nbtest::SetIndString(1101, 4, "Continuous only.");
    nbtest::SetIndString(1101, 5, "Nominal only.");
    nbtest::SetIndString(1101, 6, "Compact only.");
    nbtest::DCmdWriter w(1, "Substitutes for ^0");
    w.Button(kOk, "OK", true).Button(kCancel, "Cancel");
    w.User(Rect{10, 10, 218, 220}).User(Rect{10, 230, 218, 430});
    AddTemplate(1102, w);
    scripterClass_ = OMAddClass(registry_, Scripter, 0, 'TScr', PStr("Scripter").bytes);
    ASSERT_EQ(OMInitializeClass(scripterClass_), kOMDone);
    scripter_ = OMNewObject(scripterClass_, 0);
    InstallDialogHooks(nullptr, &hooks_);
    InstallDialogHooks(&hooks_, nullptr);
    ASSERT_NE(hooks_.newSubstitute, nullptr);
    ASSERT_NE(hooks_.substitution, nullptr);
    for (UInt32& c : containers_) {
      c = hooks_.newSubstitute(0);
      ASSERT_NE(c, 0u);
    }
  }
  void TearDown() override {
    RemoveAllOfObjectsTasks(scripter_);
    OMDisposeObject(&scripter_);
    for (UInt32& c : containers_) {
      ObjectID id = c;
      if (OMValidObjectID(id)) OMDisposeObject(&id);
    }
    BrowserTest::TearDown();
  }

  /* The dialog over both substitutes, with their usages; its answer. */
  SInt16 Run(UInt32 firstUsage, UInt32 secondUsage) {
    Handle records = NewHandleClear(2 * sizeof(SubstituteRecord));
    auto* r = reinterpret_cast<SubstituteRecord*>(*records);
    for (int i = 0; i < 2; ++i) r[i] = SubstituteRecord{containers_[i], 2, UInt32(i + 1), UInt32(i + 1)};
    const UInt32 usages[2] = {firstUsage, secondUsage};
    AppendTaskToQueue(scripter_, 0);
    SubstitutionScriptRanOut() = false;
    const SInt16 answer = hooks_.substitution(doc_, records, 2, usages);
    DisposeHandle(records);
    EXPECT_FALSE(SubstitutionScriptRanOut()) << "the last button pressed did not end the dialog";
    return answer;
  }

  static ObjectID Dialog() { return GetWindowObjectID(FrontWindow()); }

  /* The browser's choice of variables, as a press of its button sends it. */
  static void Choose(ObjectID variable, UInt8 modifiers = 0) {
    BrowseUseVariablesMessage m{};
    m.header.target = Dialog();
    m.header.code = kBrowseUseVariables;
    m.usage = NewVarUsage(1);
    VarUsageEntry e{variable, 1, kUsageOwnAppearance, 0};
    SetUsageEntry(m.usage, 1, &e);
    m.modifiers = modifiers;
    OMSendMessage(&m.header);
    DisposeVarUsage(&m.usage);
  }

  std::vector<ObjectID> Rows(int substitute) const {
    Handle data = ReturnVariablesDataHandle(containers_[substitute]);
    if (data == nullptr) return {};
    const auto* ids = reinterpret_cast<const ObjectID*>(*data);
    return std::vector<ObjectID>(ids, ids + GetHandleSize(data) / Size(sizeof(ObjectID)));
  }

  static constexpr Rect kOk = {228, 360, 248, 430};
  static constexpr Rect kCancel = {228, 280, 248, 350};
  DialogHooks hooks_{};
  UInt32 containers_[2] = {0, 0};
  ClassID scripterClass_ = 0;
  ObjectID scripter_ = 0;
};

TEST_F(Substitution, ChoicesFillTheSelectedSubstituteAndTabWrapsAround) {
  std::vector<ObjectID> afterFirst;
  Script() = {
      [&] { Choose(height_); },
      [&] {
        afterFirst = Rows(1);
        Choose(group_);
        Choose(height_); /* already a substitute's: not taken twice */
      },
      [&] { display_->Type(0, 9); }, /* Tab on the last wraps to the first */
      [&] { Choose(weight_, kTileCommandCode); },
      [&] { Choose(weight_); },
      [&] { ClickIn(Dialog(), kOk); },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsNominal), 1);
  EXPECT_EQ(afterFirst, (std::vector<ObjectID>{0})) << "the second substitute is untouched";
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{height_, weight_}));
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{group_}));
}

TEST_F(Substitution, AWrongAppearanceIsRefusedWithAHintAndDeleteEmptiesARow) {
  std::string hint;
  std::vector<ObjectID> afterRefusal, afterDelete;
  Script() = {
      [&] {
        ForgetHint();
        Choose(group_);
      },
      [&] {
        hint = ShownHint();
        afterRefusal = Rows(0);
        Choose(height_);
      },
      [&] { display_->Type(0, 9, shiftKey); }, /* back to the first */
      [&] { display_->Type(0, 8); },
      [&] {
        afterDelete = Rows(0);
        ClickIn(Dialog(), kCancel);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsNominal), 2);
  EXPECT_EQ(hint, "Continuous only.");
  EXPECT_EQ(afterRefusal, (std::vector<ObjectID>{0})) << "the substitute keeps its rows";
  EXPECT_EQ(afterDelete, (std::vector<ObjectID>{0})) << "one empty row stays";
}

TEST_F(Substitution, DamagedRecordsAnswerNothingAndOpenNoDialog) {
  Handle records = NewHandleClear(sizeof(SubstituteRecord));
  const UInt32 usage = 0;
  EXPECT_EQ(hooks_.substitution(doc_, records, 1, &usage), 0) << "a record without a substitute";
  reinterpret_cast<SubstituteRecord*>(*records)->substitute = containers_[0];
  EXPECT_EQ(hooks_.substitution(doc_, records, 2, &usage), 0) << "more records than the handle holds";
  DisposeHandle(records);
  UInt32 n = 0;
  Handle dialogs = nullptr;
  OMCreateObjectList(kTDialogCommandoClass, &n, &dialogs);
  EXPECT_EQ(n, 0u);
  if (dialogs != nullptr) DisposeHandle(dialogs);
}

/* Line `line` of the substitutes list (1-based), and a point in the
   browser. */
Point LinePoint(SInt16 line) { return Point{SInt16(10 + 1 + (line - 1) * 16 + 8), 100}; }
constexpr Point kInBrowser = {100, 330};

TEST_F(Substitution, DraggedRowsSwapMoveOrLeaveAndTheBrowserHasItsBalloon) {
  const std::string balloon = "Drop variables here.";
  std::vector<char> list;
  auto put16 = [&](SInt16 v) { list.insert(list.end(), reinterpret_cast<char*>(&v), reinterpret_cast<char*>(&v) + 2); };
  put16(17);
  for (int i = 1; i < 17; ++i) put16(0);
  put16(SInt16(balloon.size()));
  list.insert(list.end(), balloon.begin(), balloon.end());
  if (balloon.size() % 2 != 0) list.push_back(0);
  nbtest::AddScratchResource('Wst#', 1100, list);
  ObjectID hints = 0, dialog = 0;
  /* Point help over the browser, as the event loop asks it before a
     click (the Hints window then shows, so balloons are wanted; it floats
     in front of the dialog). */
  auto askBalloon = [&] {
    const ObjectID d = dialog = Dialog();
    hints = OMNewObject(kTHintsClass, 0);
    ShowObjectWindow(hints);
    ClearAllHints();
    EventContext context{};
    context.event.what = mouseDown;
    context.event.where = Global(d, kInBrowser);
    context.local = kInBrowser;
    context.window = Window(d);
    context.object = d;
    struct {
      OMMessage header;
      EventContext* context;
    } m{};
    m.header.target = d;
    m.header.code = 431;
    m.context = &context;
    OMSendMessage(&m.header);
  };

  auto drag = [&](Point from, Point to) {
    const ObjectID d = Dialog();
    display_->MouseDown(Global(d, from));
    display_->MouseMove(Global(d, to));
    display_->MouseUp(Global(d, to));
  };
  std::vector<ObjectID> swapped, moved;
  bool balloonShown = false;
  Script() = {
      [&] { Choose(height_, kTileCommandCode); },
      [&] { Choose(weight_, kTileCommandCode); }, /* lines: 1 head, 2 height, 3 weight, 4 head, 5 empty */
      [&] { drag(LinePoint(2), LinePoint(3)); },
      [&] {
        swapped = Rows(0);
        drag(LinePoint(3), LinePoint(4)); /* height onto the second's heading */
      },
      [&] {
        moved = Rows(1);
        drag(LinePoint(2), kInBrowser); /* weight leaves its substitute */
      },
      [&] {
        askBalloon();
        balloonShown = HintsWindowText().find(balloon) != std::string::npos;
        ClickIn(dialog, kOk);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 1);
  EXPECT_EQ(swapped, (std::vector<ObjectID>{weight_, height_}));
  EXPECT_EQ(moved, (std::vector<ObjectID>{height_})) << "fills the empty only row";
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{0})) << "an emptied substitute keeps one empty row";
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{height_}));
  EXPECT_TRUE(balloonShown);
  if (hints != 0) OMDisposeObject(&hints);
}

TEST_F(Substitution, ARowDraggedOntoASubstituteOfAnotherUsageIsRefusedWithAHint) {
  std::string hint;
  Script() = {
      [&] { Choose(group_, kTileCommandCode); },
      [&] {
        ForgetHint();
        const ObjectID d = Dialog();
        display_->MouseDown(Global(d, LinePoint(2)));
        display_->MouseUp(Global(d, LinePoint(4)));
      },
      [&] {
        hint = ShownHint();
        ClickIn(Dialog(), kOk);
      },
  };
  EXPECT_EQ(Run(kWantsNominal, kWantsContinuous), 1);
  EXPECT_EQ(hint, "Continuous only.");
  EXPECT_EQ(Rows(0), (std::vector<ObjectID>{group_}));
  EXPECT_EQ(Rows(1), (std::vector<ObjectID>{0}));
}

/* The dialog's embedded browser: the variable browser whose window is the
   dialog's. */
ObjectID DialogBrowser(ObjectID dialog) {
  UInt32 count = 0;
  Handle all = nullptr;
  OMCreateObjectList(kTVariableGrazerClass, &count, &all);
  ObjectID found = 0;
  for (UInt32 i = 0; all != nullptr && i < count && found == 0; ++i) {
    const ObjectID b = reinterpret_cast<const ObjectID*>(*all)[i];
    ObjectID window = 0;
    if (GrazerGetWindow(b, &window) == kOMDone && window == dialog) found = b;
  }
  if (all != nullptr) DisposeHandle(all);
  return found;
}

/* The middle of the browser line that shows the variable, local to the
   dialog's window. */
Point BrowserLinePoint(ObjectID browser, ObjectID variable) {
  GrazerObjectMessage t{};
  t.header.target = browser;
  t.header.code = kGrazerGetTile;
  const ObjectID tile = OMSendMessage(&t.header) == kOMDone ? t.object : 0;
  HierarchicalList h = nullptr;
  if (ReturnCurrentHierarchy(tile, &h) != kOMDone || h == nullptr) return Point{0, 0};
  BuildHierarchicalLineIndex(h);
  for (SInt16 line = 1; line <= (*h)->lineCountVisible; ++line) {
    GrazerLineMessage q{};
    q.header.target = browser;
    q.header.code = kGrazerLineVariable;
    q.line = line;
    if (OMSendMessage(&q.header) != kOMDone || q.variable != variable) continue;
    Handle lines = NewHandle(sizeof(UInt32));
    *reinterpret_cast<UInt32*>(*lines) = UInt32(line);
    RgnHandle rgn = GetBrowserTileLinesRgn(tile, 1, lines);
    DisposeHandle(lines);
    if (rgn == nullptr) return Point{0, 0};
    const Rect box = (**rgn).rgnBBox;
    DisposeRgn(rgn);
    return Point{SInt16((box.top + box.bottom) / 2), SInt16((box.left + box.right) / 2)};
  }
  return Point{0, 0};
}

/* A variable dragged from the browser onto a substitute's line joins it
   when it fits the usage, and is refused with the usage's text when not;
   the browser then selects nothing. */
TEST_F(Substitution, VariablesDraggedFromTheBrowserJoinTheSubstituteTheyAreDroppedOn) {
  struct Case {
    const char* what;
    ObjectID* variable;
    SInt16 line; /* 2: the first substitute's row, 3: the second's heading */
    std::vector<ObjectID>* first;
    std::vector<ObjectID>* second;
    const char* hint;
  };
  std::vector<ObjectID> none{0}, height{height_};
  const Case cases[] = {
      {"onto a row", &height_, 2, &height, &none, ""},
      {"onto a heading", &height_, 3, &none, &height, ""},
      {"refused for its appearance", &group_, 2, &none, &none, "Continuous only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (UInt32 container : containers_) {
      Handle empty = NewHandleClear(sizeof(ObjectID)); /* one empty row */
      ASSERT_EQ(GiveDataToVariable(container, &empty), noErr);
      if (empty != nullptr) DisposeHandle(empty);
    }
    std::string hint;
    SInt16 selectedInBrowser = -1;
    Script() = {
        [&] {
          ForgetHint();
          const ObjectID d = Dialog();
          const Point from = BrowserLinePoint(DialogBrowser(d), *c.variable);
          ASSERT_NE(from.v, 0);
          display_->MouseDown(Global(d, from));
          display_->MouseMove(Global(d, LinePoint(c.line)));
          display_->MouseUp(Global(d, LinePoint(c.line)));
        },
        [&] {
          hint = ShownHint();
          selectedInBrowser = ReturnListLineSelectedCount(TileOf(DialogBrowser(Dialog())));
          ClickIn(Dialog(), kOk);
        },
    };
    EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 1);
    EXPECT_EQ(Rows(0), *c.first);
    EXPECT_EQ(Rows(1), *c.second);
    EXPECT_EQ(hint, c.hint);
    EXPECT_EQ(selectedInBrowser, 0);
  }
}

/* The dialog while the hints window floats in front of it. */
ObjectID TheDialog() { return GetWindowObjectID(WLFrontNonFloatingWindow()); }

/* A press on a line shows its foreign object's usage pairs, each text cut
   to 63 characters; a reference without pairs shows nothing. */
TEST_F(Substitution, APressOnALineShowsTheUsagePairsOfItsReference) {
  nbtest::SetIndString(1101, 3, "^0: ^1");
  Handle data = OMGetObjectData(doc_);
  ASSERT_NE(data, nullptr);
  auto* r = reinterpret_cast<DocumentRecord*>(*data);
  if (r->stringStore == nullptr) r->stringStore = SSCreate();
  ASSERT_NE(r->stringStore, nullptr);
  const std::string longText(80, 'x');
  const UInt32 words[4] = {SSNewPString(r->stringStore, PStr("Regression").bytes),
                           SSNewPString(r->stringStore, PStr("dependent").bytes),
                           SSNewPString(r->stringStore, PStr("Anova").bytes),
                           SSNewPString(r->stringStore, PStr(longText).bytes)};
  r = reinterpret_cast<DocumentRecord*>(*OMGetObjectData(doc_));
  Handle foreign = ContainerNewTable(2, kContainerForeignEntrySize);
  Handle pairs = ContainerNewTable(2, kContainerUsagePairSize);
  ASSERT_NE(foreign, nullptr);
  ASSERT_NE(pairs, nullptr);
  nble::PutU32(*foreign + 4, 2);
  UInt8* first = ContainerTableEntry(foreign, 1, kContainerForeignEntrySize);
  nble::PutU32(first + 8, 1);
  nble::PutU32(first + 12, 2);
  nble::PutU32(*pairs + 4, 2);
  for (UInt32 p = 0; p < 2; ++p) {
    UInt8* e = ContainerTableEntry(pairs, p + 1, kContainerUsagePairSize);
    nble::PutU32(e, words[2 * p]);
    nble::PutU32(e + 4, words[2 * p + 1]);
  }
  if (r->foreignObjects != nullptr) DisposeHandle(r->foreignObjects);
  if (r->usagePairs != nullptr) DisposeHandle(r->usagePairs);
  r->foreignObjects = foreign;
  r->usagePairs = pairs;

  /* The hints window shows the text; it is kept clear of the dialog. */
  ObjectID hints = OMNewObject(kTHintsClass, 0);
  ShowObjectWindow(hints);
  if (WindowPtr w = GetWindowPtrFromId(hints)) MoveWindow(w, 560, 360, false);
  std::string onFirst, onSecond;
  Script() = {
      [&] { ClickAt(TheDialog(), LinePoint(1)); },
      [&] {
        onFirst = HintsWindowText();
        ClearAllHints();
        ClickAt(TheDialog(), LinePoint(4));
      },
      [&] {
        onSecond = HintsWindowText();
        ClickIn(TheDialog(), kCancel);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 2);
  EXPECT_NE(onFirst.find("Regression: dependent"), std::string::npos) << onFirst;
  EXPECT_NE(onFirst.find("Anova: " + std::string(63, 'x')), std::string::npos) << onFirst;
  EXPECT_EQ(onFirst.find(std::string(64, 'x')), std::string::npos) << onFirst;
  EXPECT_EQ(onSecond.find("Regression"), std::string::npos) << onSecond;
  if (hints != 0) OMDisposeObject(&hints);
}

/* Growing the window moves the buttons with its corner and gives the list
   and the browser the room; it never becomes smaller than built. */
TEST_F(Substitution, ResizingMovesTheButtonsAndGrowsTheListAndTheBrowser) {
  Rect ok{}, list{}, browser{};
  SInt16 minWidth = 0, minHeight = 0, width = 0, height = 0;
  Script() = {
      [&] {
        const ObjectID d = Dialog();
        WindowPtr w = Window(d);
        width = SInt16(w->portRect.right - w->portRect.left);
        height = SInt16(w->portRect.bottom - w->portRect.top);
        SizeWindow(w, SInt16(width + 100), SInt16(height + 40), true);
        OMSendSimpleMsg(d, kWinResized);
        ok = (*State(d))->items[0].rect;
        list = (*State(d))->items[2].rect;
        browser = (*State(d))->items[3].rect;
        WinSizeMessage m{};
        m.header.target = d;
        m.header.code = kWinMinimumSize;
        ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
        minWidth = m.width;
        minHeight = m.height;
        ClickIn(d, ok);
      },
  };
  EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 1);
  EXPECT_EQ(ok.left, kOk.left + 100);
  EXPECT_EQ(ok.top, kOk.top + 40);
  EXPECT_EQ(list.right, 220 + 50);
  EXPECT_EQ(list.bottom, 218 + 40);
  EXPECT_EQ(browser.left, 230 + 50);
  EXPECT_EQ(browser.right, 430 + 100);
  EXPECT_EQ(minWidth, width);
  EXPECT_EQ(minHeight, height);
}

/* Each row carries its substitute's appearance icon at the left: here icon
   1 (continuous) is all black, 2 (nominal) black in its top half only and
   3 (compact) white; heading lines carry none. */
TEST_F(Substitution, RowsShowTheIconOfTheirUsage) {
  std::vector<char> icons;
  for (int icon = 1; icon <= 3; ++icon) {
    for (int row = 0; row < 16; ++row) {
      const bool black = icon == 1 || (icon == 2 && row < 8);
      icons.push_back(black ? char(0xFF) : 0);
      icons.push_back(black ? char(0xFF) : 0);
    }
  }
  nbtest::AddScratchResource('SICN', 153, icons);
  /* The second substitute's row (line 4), which is not selected. */
  struct Case {
    UInt32 usage;
    bool top, bottom; /* black at the icon's top and bottom */
  } cases[] = {
      {kWantsContinuous, true, true}, {0, true, true},           {kWantsNominal, true, false},
      {0x04, false, false},           {kWantsNominal | kWantsContinuous, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    std::vector<bool> black;
    Script() = {
        [&] {
          const ObjectID d = Dialog();
          GrafPtr port = Window(d);
          const uint32_t white = nbtest::PortPixel(port, 0, 0);
          /* The icon box starts 7 pixels into the list. */
          const SInt16 top = SInt16(10 + 1 + 3 * 16);
          for (SInt16 v : {SInt16(top + 2), SInt16(top + 13)}) black.push_back(nbtest::PortPixel(port, 10 + 7 + 8, v) != white);
          ClickIn(d, kCancel);
        },
    };
    EXPECT_EQ(Run(kWantsContinuous, c.usage), 2);
    ASSERT_EQ(black.size(), 2u);
    EXPECT_EQ(black[0], c.top);
    EXPECT_EQ(black[1], c.bottom);
  }
}

/* A data set read for the document (a linked file the read opened, such as
   the one picked for a template) gets its window only once the read is
   done. With no data set window open the browser lists that data set's
   variables, still offering the choice of data sets; with one open it
   lists the front window's data set. */
TEST_F(Substitution, TheBrowserListsTheDataSetReadForTheDocumentWhenNoDataSetWindowIsOpen) {
  ObjectID picked = OMNewObject(kTDocumentClass, 0);
  ObjectID pickedSet = 0;
  ASSERT_EQ(CreateNewDataSet(picked, kTDataSetClass, PStr("Picked"), &pickedSet), kOMDone);
  const ObjectID length = OMNewObject(kTDataVariableClass, 0);
  SetVariableAttributeFields(length, kDoubleType, 0, kAppearanceContinuous, 2, 0);
  ASSERT_EQ(SetVariableName(length, PStr("Length")), noErr);
  ASSERT_EQ(TackOneVariableOntoDataSet(pickedSet, length), noErr);
  DocumentWordMessage root{};
  root.header.target = picked;
  root.header.code = kDocSetRoot;
  root.value = pickedSet;
  ASSERT_EQ(OMSendMessage(&root.header), kOMDone);
  Handle linked = ContainerNewTable(1, kContainerLinkedFileEntrySize);
  ASSERT_NE(linked, nullptr);
  nble::PutU32(*linked + 4, 1);
  UInt8* entry = ContainerTableEntry(linked, 1, kContainerLinkedFileEntrySize);
  nble::PutU32(entry, picked);
  nble::PutU32(entry + 4, UInt32(kLinkOpenedHere));
  reinterpret_cast<DocumentRecord*>(*OMGetObjectData(doc_))->linkedFiles = linked;

  struct Case {
    const char* what;
    bool sheetOpen;
    ObjectID listed;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"no data set window", false, pickedSet, {"Length"}},
      {"a data set window open", true, ds_, {"Height", "Group", "Weight"}},
  };
  UInt32 count = 0;
  Handle all = nullptr;
  AllObjectsOfClass(kTDataSetClass, &count, &all);
  const std::vector<ObjectID> candidates(reinterpret_cast<ObjectID*>(*all), reinterpret_cast<ObjectID*>(*all) + count);
  DisposeHandle(all);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetWRefCon(sheet_, c.sheetOpen ? SInt32(ds_) : 0);
    GrazerObjectMessage listed{};
    std::vector<std::string> lines;
    UInt16 shown = 0;
    Script() = {
        [&] {
          const ObjectID browser = DialogBrowser(Dialog());
          listed.header.target = browser;
          listed.header.code = kGrazerGetListed;
          OMSendMessage(&listed.header);
          lines = Lines(browser);
          BrowserTileCurrentPopUpItem(TileOf(browser), 1, &shown);
          ClickIn(Dialog(), kCancel);
        },
    };
    EXPECT_EQ(Run(kWantsContinuous, kWantsContinuous), 2);
    EXPECT_EQ(listed.object, c.listed);
    EXPECT_EQ(lines, c.lines);
    const auto at = std::find(candidates.begin(), candidates.end(), c.listed);
    ASSERT_NE(at, candidates.end());
    EXPECT_EQ(shown, UInt16(at - candidates.begin() + 1)) << "the Source pop-up shows the data set listed";
  }
  SetWRefCon(sheet_, SInt32(ds_));
  reinterpret_cast<DocumentRecord*>(*OMGetObjectData(doc_))->linkedFiles = nullptr;
  DisposeHandle(linked);
  OMDisposeObject(&picked);
}

}  // namespace
}  // namespace browsertest
