/*
** The analysis set as the controller of its view's browser tile: two test
** analysis classes offering outputs in two groups, the group and order
** pop-ups, adding the selected outputs (new analyses per run of a class,
** or the selected analyses asked for them), the classes of the selection,
** and the catalogues cached in the preferences file: read back without
** asking the classes, rebuilt when damaged or when the classes changed.
*/
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "analysis.h"
#include "analysis_browser.h"
#include "analysis_sets.h"
#include "app_paths.h"
#include "om_plugins.h"
#include "om_preferences.h"
#include "view_set.h"
#include "platform/little_endian.h"
#include "platform/resources/resource_manager.h"
#include "support/scratch_resources.h"
#include "support/temp_folder.h"
#include "tests/ui/browser_fixture.h"

namespace {

using nbtest::PStr;

// Output IDs of the two groups. They are not pop-up positions: FindAnalysisKind turns an ID into
// the item number that PopUp needs.
constexpr SInt16 kResults = 7;
constexpr SInt16 kPlots = 8;

// Like the offers of a single class, but with the group each belongs to, since one table here
// serves both groups. A parent of 0 means the top level.
struct TileOffer {
  SInt16 group;
  bool heading;
  UInt32 parent, key;
  const char* name;
  UInt8 selectable;
};
// Listed out of key order, so that sorting is really tested. In Plots the heading Locked cannot be
// selected while its entry Inner can, which checks that a locked heading shields what lies under
// it.
const TileOffer kOffersA[] = {{kResults, true, 0, 10, "Tables", 1},  {kResults, false, 10, 12, "Means", 1},
                          {kResults, false, 10, 11, "Counts", 1}, {kResults, false, 10, 13, "Hidden", 0},
                          {kResults, false, 0, 5, "Summary", 1},  {kResults, false, 0, 30, "Zeta", 1},
                          {kPlots, false, 0, 2, "Alpha", 1},      {kPlots, false, 0, 1, "Omega", 1},
                          {kPlots, true, 0, 40, "Group", 1},      {kPlots, true, 40, 41, "Locked", 0},
                          {kPlots, false, 41, 42, "Inner", 1},    {kPlots, false, 40, 43, "Open", 1}};
// Key 20 falls between class A's Tables (10) and Zeta (30). In key order the classes therefore
// alternate A, B, A, which the test of runs depends on.
const TileOffer kOffersB[] = {{kResults, false, 0, 20, "Bars", 1}};

/* What the classes were asked. */
struct Creation {
  // Filled from the self argument of Offering, so it tells which of the two classes got the
  // request.
  ClassID analysisClass;
  std::vector<UInt32> keys;
  UInt8 askOptions;
  SInt16 usageCount;
  // The top transaction while the message was being handled. Differing values show that the
  // requests did not share one.
  ObjectID transaction;
};
// Record of the messages the two classes received. The question counters tell a catalogue built
// from the classes from one read out of the cache.
struct TileHeard {
  int groupQuestions = 0;   /* 1356 */
  int outputQuestions = 0;  /* 1350 */
  std::vector<Creation> created;
  std::vector<std::pair<ObjectID, std::vector<UInt32>>> requested;
};
// One log shared by both classes and kept for the whole run of the program, so a test clears it by
// assigning a fresh TileHeard before the step it wants to observe.
TileHeard& TileLog() {
  static TileHeard h;
  return h;
}

// Taking the array by reference keeps its length N, so the loop covers the twelve offers of class
// A and the single one of class B alike.
template <size_t N>
std::vector<TileOffer> OffersOf(const TileOffer (&all)[N], SInt16 group, bool heading) {
  std::vector<TileOffer> out;
  for (const TileOffer& o : all)
    if (o.group == group && o.heading == heading) out.push_back(o);
  return out;
}

// Copies the keys out, so the log does not depend on the message's handle afterwards. A null
// handle gives an empty list whatever n says.
std::vector<UInt32> KeysOf(Handle h, SInt16 n) {
  std::vector<UInt32> out;
  for (SInt16 i = 0; h != nullptr && i < n; ++i) out.push_back(reinterpret_cast<const UInt32*>(*h)[i]);
  return out;
}

// Common handler of both test classes, differing only in the table and the ClassID passed in.
// Lifecycle messages are answered first; what the switch does not know goes on to the base class.
template <size_t N>
OMStatus Offering(OMMessage* m, const TileOffer (&all)[N], ClassID self) {
  if (browsertest::LifecycleAnswer(m)) return kOMDone;
  switch (m->code) {
    case kAnalysisOutputKindCount:
      ++TileLog().groupQuestions;
      // Both classes name the same two groups, so the kind list has to merge them.
      // GroupsAndOrdersChooseWhatTheTileShows checks that Results appears once.
      OMArgs<OutputKindCountMessage>(m).count = 2;
      return kOMDone;
    case kAnalysisOutputKind: {
      auto& a = OMArgs<OutputKindMessage>(m);
      a.outputID = a.kind == 1 ? kResults : kPlots;
      nbtest::SetPascal(a.name, a.kind == 1 ? "Results" : "Plots");
      return kOMDone;
    }
    case kAnalysisHasOutputGroup: {
      ++TileLog().outputQuestions;
      const SInt16 g = OMArgs<OutputGroupQueryMessage>(m).outputID;
      // Class B names Plots as a kind but has no outputs in it, so it answers 3 here and adds
      // nothing to that catalogue.
      return OffersOf(all, g, false).empty() && OffersOf(all, g, true).empty() ? 3 : kOMDone;
    }
    case kAnalysisHeadingCount:
    case kAnalysisEntryCount: {
      auto& a = OMArgs<OutputItemCountMessage>(m);
      a.count = SInt16(OffersOf(all, a.outputID, m->code == kAnalysisHeadingCount).size());
      return kOMDone;
    }
    case kAnalysisHeading:
    case kAnalysisEntry: {
      auto& a = OMArgs<OutputItemMessage>(m);
      const std::vector<TileOffer> offers = OffersOf(all, a.outputID, m->code == kAnalysisHeading);
      // Indexes start at 1 and count within one group and one kind, so for class A in Results
      // entry 1 is Means, not the heading Tables that comes first in the table.
      if (a.index < 1 || size_t(a.index) > offers.size()) return 3;
      const TileOffer& o = offers[size_t(a.index) - 1];
      a.parentKey = o.parent;
      a.key = o.key;
      nbtest::SetPascal(a.name, o.name);
      a.selectable = o.selectable;
      return kOMDone;
    }
    case kAnalysisCreateInView: {
      auto& a = OMArgs<CreateAnalysisInViewMessage>(m);
      // Only logs the request and creates no analysis, so the tests judge by the log and not by
      // new objects in the view.
      TileLog().created.push_back({self, KeysOf(a.outputIDs, a.count), a.askOptions, UsageCount(a.usage),
                               OMReturnTopTransaction()});
      return kOMDone;
    }
    case kAnalysisOutputsOfRequest: {
      auto& a = OMArgs<OutputsOfRequestMessage>(m);
      // The target is the existing analysis that was asked, which lets a test check that the right
      // object got the keys.
      TileLog().requested.emplace_back(m->target, KeysOf(a.outputItems, a.count));
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

/* A view that answers its lifecycle and, when a test shows an analysis in
   it, a selection of one display: itself, naming that analysis as its
   source. */
ObjectID gShownAnalysis = 0;
OMStatus PlainView(OMMessage* m) {
  if (browsertest::LifecycleAnswer(m)) return kOMDone;
  // Without a shown analysis the view reports no selection, so pressing Add leads to new analyses.
  // This is the state SetUp establishes.
  if (gShownAnalysis == 0) return kOMNotHandled;
  if (m->code == kComSelectedCopy) {
    // The answer is a list of object IDs in a handle, here with one ID. The view keeps no
    // reference to the handle after returning it.
    Handle h = NewHandle(sizeof(ObjectID));
    if (h == nullptr) return memFullErr;
    *reinterpret_cast<ObjectID*>(*h) = m->target;
    OMArgs<ItemWordMessage>(m).value = reinterpret_cast<uintptr_t>(h);
    return kOMDone;
  }
  if (m->code == kAnalysisDataSource && OMArgs<DataSourceMessage>(m).sourceClass == kTAnalysisClass) {
    auto& a = OMArgs<DataSourceMessage>(m);
    a.count = 1;
    a.source = gShownAnalysis;
    // With a count of 1 the single source goes into the source field and no list is needed.
    a.sources = nullptr;
    return kOMDone;
  }
  return kOMNotHandled;
}

ClassID gClassA = 0;
ClassID gClassB = 0;
// The wrappers read the ClassIDs when called, because the IDs exist only after OMAddClass has
// returned in SetUp.
OMStatus OffersA(OMMessage* m) { return Offering(m, kOffersA, gClassA); }
OMStatus OffersB(OMMessage* m) { return Offering(m, kOffersB, gClassB); }

// Gives each test a scratch preferences file, two registered analysis classes, a window and a
// plain view. Tests then attach a set and a tile and drive them with the same notices a tile would
// send.
class AnalysisBrowserTile : public browsertest::BrowserTest {
 protected:
  nbtest::TempFolder noPlugins_{"nb-no-plugins"};

  void SetUp() override {
    /* An empty plug-in folder: the catalogues hold the test's classes alone. */
    SetPluginFolderPath(noPlugins_.path());
    prefs_ = nbtest::OpenScratchResFile("prefs");
    ASSERT_GT(prefs_, 0);
    // The program's preferences file number is a global, so it is kept here and put back in
    // TearDown. In between, catalogues are written to the scratch file.
    savedPrefs_ = PreferencesRefNum;
    PreferencesRefNum = prefs_;
    savedCacheState_ = ProgramCacheState;
    /* Only the test's own analysis classes: no module of the program's
       plug-in folder offers its catalogue. */
    SetPluginFolderPath(plugins_.path());
    BrowserTest::SetUp();
    /* As after a start whose class cache was usable. */
    ProgramCacheState = 0;
    // Texts for string list 1112, stored at i + 1 because string lists count from 1. Thus "Add" is
    // string 8, "Outputs" 9, "Order" 11, "Standard" 12 and "By name" 13.
    const char* texts[] = {"", "", "", "", "", "", "", "Add", "Outputs", "", "Order", "Standard", "By name"};
    for (short i = 0; i < 13; ++i) nbtest::SetIndString(1112, short(i + 1), texts[i]);
    // The log and gShownAnalysis outlive a single test, so what an earlier one left is cleared
    // before the classes are registered.
    TileLog() = TileHeard{};
    gShownAnalysis = 0;
    gClassA = OMAddClass(registry_, OffersA, kTAnalysisClass, 'TOpA', PStr("Offers A").bytes);
    gClassB = OMAddClass(registry_, OffersB, kTAnalysisClass, 'TOpB', PStr("Offers B").bytes);
    ASSERT_EQ(OMInitializeClass(gClassA), kOMDone);
    ASSERT_EQ(OMInitializeClass(gClassB), kOMDone);
    /* The kind list of an earlier test is not this registry's. */
    Quit();
    window_ = MakeWindow({40, 320, 400, 600});
    const ClassID viewClass = OMAddClass(registry_, PlainView, 0, 'TPVw', PStr("View").bytes);
    ASSERT_EQ(OMInitializeClass(viewClass), kOMDone);
    view_ = OMNewObject(viewClass, doc_);
    ASSERT_NE(view_, 0u);
  }
  void TearDown() override {
    // Disposing of one object may take others with it, so each is checked first. OMDisposeObject
    // takes the address of an ID, hence the copy.
    for (ObjectID o : made_) {
      ObjectID id = o;
      if (OMObjectIsReallyHere(id)) OMDisposeObject(&id);
    }
    // The record is looked up through the view's ID, so it is released while the view still
    // exists.
    ViewReleaseRecord(GetViewPtrFromId(view_));
    if (OMObjectIsReallyHere(view_)) OMDisposeObject(&view_);
    gShownAnalysis = 0;
    DisposeWindow(window_);
    BrowserTest::TearDown();
    SetPluginFolderPath("");
    ProgramCacheState = savedCacheState_;
    // Restored after the base TearDown, so that anything written during it still goes to the
    // scratch file, and before that file is closed, so the global never names a closed file.
    PreferencesRefNum = savedPrefs_;
    nbtest::CloseScratchResFile(prefs_);
    SetPluginFolderPath("");
  }

  /* The set class's quit: catalogues saved and forgotten. */
  static OMStatus Quit() {
    // The message goes to the class, not to a set object. Tests use it to write the catalogues and
    // to force the next use to load them afresh from the preferences file or the classes.
    OMMessage m{};
    m.code = kOMClassDispose;
    return OMSendMessageToClass(&m, kTAnalysisSetClass);
  }

  /* A set of the view with a tile attached (1302). */
  ObjectID AttachedSet(ObjectID* tile) {
    // Builds the pair in order: the set learns its view, the tile gets its window, list and
    // rectangle, and only then is the finished tile attached. Both objects go into made_ for
    // TearDown.
    ObjectID set = OMNewObject(kTAnalysisSetClass, doc_);
    EXPECT_NE(set, 0u);
    made_.push_back(set);
    AnalysisSetObjectMessage v{};
    v.header.target = set;
    v.header.code = kSetSetView;
    v.object = view_;
    EXPECT_EQ(OMSendMessage(&v.header), kOMDone);
    *tile = OMNewObject(kTBrowserTileClass, doc_);
    made_.push_back(*tile);
    EXPECT_EQ(BrowserTileAssignWindow(*tile, window_), kOMDone);
    EXPECT_EQ(ConfigureBrowserTileList(*tile, false, true, true), kOMDone);
    const Rect r = {0, 0, 280, 260};
    EXPECT_EQ(BrowserTileSetRect(*tile, &r), kOMDone);
    AnalysisSetObjectMessage a{};
    a.header.target = set;
    a.header.code = kSetAttachTile;
    a.object = *tile;
    EXPECT_EQ(OMSendMessage(&a.header), kOMDone);
    return set;
  }

  /* The user's choice: the tile shows it, then tells the set. */
  static void PopUp(ObjectID set, ObjectID tile, SInt16 index, SInt16 item) {
    // Both halves are needed: the first call changes only the tile, and the notice is what makes
    // the set react. Pop-up 1 chooses the group and pop-up 2 the order.
    SetCurrentPopUpItem(tile, index, item);
    TilePopUpNotice n{};
    n.header.target = set;
    n.header.code = kTilePopUpNotice;
    n.tile = tile;
    n.index = index;
    n.item = item;
    EXPECT_EQ(OMSendMessage(&n.header), kOMDone);
  }

  /* The tile's lines as the set names them, headings open, two blanks per
     level below the top. */
  static std::vector<std::string> Lines(ObjectID set, ObjectID tile) {
    HierarchicalList h = nullptr;
    std::vector<std::string> out;
    if (ReturnCurrentHierarchy(tile, &h) != kOMDone || h == nullptr) return out;
    OpenAllHeadings(h);
    // Hands the opened outline back to the tile, so that its line numbers agree with the lines
    // returned here. Select relies on this when it uses positions in the result as tile lines.
    TileHierarchyMessage keep{};
    keep.header.target = tile;
    keep.header.code = kTileSetHierarchy;
    keep.hierarchy = h;
    keep.adopt = 1;
    OMSendMessage(&keep.header);
    BuildHierarchicalLineIndex(h);
    for (SInt16 line = 1; line <= (*h)->lineCountVisible; ++line) {
      HierarchicalEntry e{};
      GetHierarchicalEntrysInfo(h, line, &e);
      Str255 text = {0};
      // The names come from the set, which receives the line's refcon and writes into text. Since
      // text starts with length 0, an unanswered notice yields an empty name.
      TileLineTextNotice n{};
      n.header.target = set;
      n.header.code = kTileLineTextNotice;
      n.tile = tile;
      n.reference = e.refcon;
      n.text = text;
      OMSendMessage(&n.header);
      // Depth 1 gets no indent, depth 2 two blanks and depth 3 four, as for Inner. The max keeps a
      // depth of 0 from turning into a huge size_t.
      out.push_back(std::string(size_t(2 * std::max<SInt16>(e.depth - 1, 0)), ' ') +
                    std::string(reinterpret_cast<const char*>(text + 1), text[0]));
    }
    return out;
  }

  // Replaces the selection by name. Lines is called first because it opens the headings and so
  // settles the numbering. A name that matches no line is passed over silently, so a misspelt one
  // shows up only in later checks.
  static void Select(ObjectID set, ObjectID tile, const std::vector<std::string>& names) {
    UnselectAllBrowserTileLines(tile);
    const std::vector<std::string> lines = Lines(set, tile);
    for (const std::string& name : names) {
      for (size_t i = 0; i < lines.size(); ++i) {
        // The indent is stripped before comparing, so tests write "Means" and not "  Means". Each
        // line must contain something other than blanks, or substr throws. Tile lines count from
        // 1.
        if (lines[i].substr(lines[i].find_first_not_of(' ')) == name) SelectThisBrowserTileLine(tile, UInt16(i + 1));
      }
    }
  }

  // Sends the Add button's notice and returns the set's status, so that a test can also check a
  // refusal.
  static OMStatus Press(ObjectID set, ObjectID tile, UInt8 modifiers = 0) {
    TileButtonNotice n{};
    n.header.target = set;
    n.header.code = kTileButtonNotice;
    n.tile = tile;
    n.index = 1;
    n.command = 1;
    n.modifiers = modifiers;
    return OMSendMessage(&n.header);
  }

  // Usual start of a test. FindAnalysisKind needs the kind list, so this call is also what makes
  // the groups load after a Quit.
  ObjectID ShowResults(ObjectID* tile) {
    const ObjectID set = AttachedSet(tile);
    PopUp(set, *tile, 1, FindAnalysisKind(kResults));
    return set;
  }

  nbtest::TempFolder plugins_{"nb-browser-tile-plugins"};
  SInt16 prefs_ = 0, savedPrefs_ = -1;
  UInt32 savedCacheState_ = 0;
  WindowPtr window_ = nullptr;
  ObjectID view_ = 0;
  // Objects for TearDown to dispose of. The view is not among them, since its record has to be
  // released first.
  std::vector<ObjectID> made_;
};

// Results of both classes merged by key: 5, then 10 with 11, 12 and 13 below it, then 20 from
// class B, then 30. Entries are sorted within their heading, not across the whole list.
const std::vector<std::string> kResultsByKey = {"Summary", "Tables", "  Counts", "  Means", "  Hidden", "Bars", "Zeta"};

TEST_F(AnalysisBrowserTile, GroupsAndOrdersChooseWhatTheTileShows) {
  ObjectID tile = 0;
  const ObjectID set = ShowResults(&tile);
  ASSERT_GT(FindAnalysisKind(kResults), 0);
  EXPECT_EQ(Lines(set, tile), kResultsByKey);
  /* Each group once though both classes offer it. */
  SInt16 offered = 0;
  // Walks the merged kind list and counts how often the Results ID appears; the name is not
  // wanted, so null is passed for it.
  for (SInt16 k = 1; k <= AnalysisKindCount(); ++k) {
    SInt16 id = 0;
    GetAnalysisKind(k, &id, nullptr);
    offered += id == kResults ? 1 : 0;
  }
  EXPECT_EQ(offered, 1);

  // Item 2 of the order pop-up sorts by name, but within each level: Counts, Hidden and Means
  // change places and stay under Tables.
  PopUp(set, tile, 2, 2);
  EXPECT_EQ(Lines(set, tile),
            (std::vector<std::string>{"Bars", "Summary", "Tables", "  Counts", "  Hidden", "  Means", "Zeta"}));
  /* Another group comes sorted by name too; the catalogue keeps key order. */
  PopUp(set, tile, 1, FindAnalysisKind(kPlots));
  EXPECT_EQ(Lines(set, tile),
            (std::vector<std::string>{"Alpha", "Group", "  Locked", "    Inner", "  Open", "Omega"}));
  // Back to item 1, the key order: Omega (1), Alpha (2), then Group (40).
  PopUp(set, tile, 2, 1);
  EXPECT_EQ(Lines(set, tile),
            (std::vector<std::string>{"Omega", "Alpha", "Group", "  Locked", "    Inner", "  Open"}));
}

TEST_F(AnalysisBrowserTile, AHeadingAndOneOfItsEntriesAddTheEntryOnce) {
  ObjectID tile = 0;
  const ObjectID set = ShowResults(&tile);
  Select(set, tile, {"Means", "Tables"});
  // Both selected lines belong to class A, so a single request is expected, although a heading and
  // an entry were chosen.
  ASSERT_EQ(Press(set, tile), kOMDone);
  ASSERT_EQ(TileLog().created.size(), 1u);
  EXPECT_EQ(TileLog().created[0].analysisClass, gClassA);
  /* The heading stands for its selectable entries, in key order. */
  EXPECT_EQ(TileLog().created[0].keys, (std::vector<UInt32>{11, 12}));
  EXPECT_EQ(TileLog().created[0].askOptions, 1);

  TileLog() = TileHeard{};
  Select(set, tile, {"Zeta"});
  ASSERT_EQ(Press(set, tile, kTileControlCode), kOMDone);
  ASSERT_EQ(TileLog().created.size(), 1u);
  EXPECT_EQ(TileLog().created[0].askOptions, 0) << "modifier code 2 skips the options dialog";
  /* A heading that cannot be added hides the entries below it. */
  TileLog() = TileHeard{};
  PopUp(set, tile, 1, FindAnalysisKind(kPlots));
  Select(set, tile, {"Group"});
  // Group covers Locked (41) and Open (43). Locked is not selectable, so Inner (42) is left out as
  // well, though it could be added by itself, and only 43 remains.
  ASSERT_EQ(Press(set, tile), kOMDone);
  ASSERT_EQ(TileLog().created.size(), 1u);
  EXPECT_EQ(TileLog().created[0].keys, std::vector<UInt32>{43});
  /* A press from another tile is not the set's. */
  EXPECT_EQ(Press(set, tile + 1000), 3);
}

TEST_F(AnalysisBrowserTile, PressingAHeadingSelectsOrDeselectsWhatCanBeAddedBelowIt) {
  ObjectID tile = 0;
  const ObjectID set = ShowResults(&tile);
  ASSERT_EQ(Lines(set, tile), kResultsByKey);
  auto press = [&](SInt32 code) {
    TileLinePressNotice n{};
    n.header.target = set;
    n.header.code = code;
    n.tile = tile;
    n.line = 2; /* Tables */
    n.answer = 1;
    EXPECT_EQ(OMSendMessage(&n.header), kOMDone);
  };
  // Returns the selected line numbers, not keys. The tile hands over a handle that is disposed of
  // here once its numbers are copied.
  auto selected = [&]() {
    UInt16 count = 0;
    Handle lines = nullptr;
    std::vector<UInt32> out;
    if (ReturnCurrentListSelection(tile, &count, &lines) == kOMDone && lines != nullptr) {
      for (UInt16 i = 0; i < count; ++i) out.push_back(reinterpret_cast<const UInt32*>(*lines)[i]);
      DisposeHandle(lines);
    }
    return out;
  };
  press(kTileLinePressNotice);
  EXPECT_EQ(selected(), (std::vector<UInt32>{3, 4})) << "Counts and Means, not Hidden";
  // Comes while Counts and Means are still selected from the press before, and must leave nothing
  // selected.
  press(kTileLineRangePressNotice);
  EXPECT_EQ(selected(), std::vector<UInt32>{});
}

TEST_F(AnalysisBrowserTile, RunsOfOneClassEachGetATransactionAndAnAnalysis) {
  ObjectID tile = 0;
  const ObjectID set = ShowResults(&tile);
  const ObjectID held = height_;
  VarUsage usage = NewVarUsage(1);
  VarUsageEntry e{held, 1, kUsageOwnAppearance, 0};
  SetUsageEntry(usage, 1, &e);
  // The plain view has no record of its own making, so one is attached before its holding area is
  // filled.
  ASSERT_NE(ViewAttachRecordForTesting(view_), nullptr);
  ASSERT_EQ(ViewUpdateHoldingArea(view_, usage), kOMDone);
  // Our own usage can go as soon as the holding area is updated; the counts of 1 checked below
  // show that the variable was still available to the requests.
  DisposeVarUsage(&usage);

  // In key order the selection reads A, B, A. Only neighbouring outputs of one class are joined,
  // so this makes three requests, not two, and keeps the order of the outputs.
  Select(set, tile, {"Summary", "Bars", "Zeta"});
  ASSERT_EQ(Press(set, tile), kOMDone);
  ASSERT_EQ(TileLog().created.size(), 3u);
  const ClassID classes[] = {gClassA, gClassB, gClassA};
  const UInt32 keys[] = {5, 20, 30};
  // A set drops duplicates, so a size of 3 proves that each request ran under a transaction of its
  // own.
  std::set<ObjectID> transactions;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TileLog().created[i].analysisClass, classes[i]);
    EXPECT_EQ(TileLog().created[i].keys, std::vector<UInt32>{keys[i]});
    EXPECT_EQ(TileLog().created[i].usageCount, 1) << "the holding area's variables";
    EXPECT_NE(TileLog().created[i].transaction, 0u);
    transactions.insert(TileLog().created[i].transaction);
  }
  EXPECT_EQ(transactions.size(), 3u);
  EXPECT_EQ(ReturnHoldingAreaVariables(view_), nullptr) << "taken out of the holding area";
  // No transaction may stay open once the press has been handled.
  EXPECT_EQ(OMReturnTopTransaction(), 0u);

  /* The classes behind the selection (1309), each once. */
  AnalysisSetListMessage q{};
  q.header.target = set;
  q.header.code = kSetSelectedClasses;
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  ASSERT_EQ(q.count, 2);
  // Class A stands behind both Summary and Zeta but is listed once, at the place where it first
  // appears.
  EXPECT_EQ(reinterpret_cast<const ClassID*>(*q.list)[0], gClassA);
  EXPECT_EQ(reinterpret_cast<const ClassID*>(*q.list)[1], gClassB);
  // Disposed of before q is sent again, because the second answer overwrites the list field and
  // the handle would be lost.
  DisposeHandle(q.list);
  UnselectAllBrowserTileLines(tile);
  ASSERT_EQ(OMSendMessage(&q.header), kOMDone);
  EXPECT_EQ(q.count, 0);
  EXPECT_EQ(q.list, nullptr);
}

TEST_F(AnalysisBrowserTile, SelectedAnalysesOfTheClassGetTheOutputsInstead) {
  ObjectID tile = 0;
  const ObjectID set = ShowResults(&tile);
  const ObjectID a = OMNewObject(gClassA, doc_);
  ASSERT_NE(a, 0u);
  made_.push_back(a);
  // From here on the plain view reports itself as selected, with this analysis as its source,
  // which turns the press into a request to an existing object.
  gShownAnalysis = a;
  Select(set, tile, {"Summary", "Bars"});
  ASSERT_EQ(Press(set, tile), kOMDone);
  // Only Summary (5) goes to the analysis. Bars belongs to class B, so it must not be sent to an
  // object of class A.
  ASSERT_EQ(TileLog().requested.size(), 1u);
  EXPECT_EQ(TileLog().requested[0].first, a);
  EXPECT_EQ(TileLog().requested[0].second, std::vector<UInt32>{5});
  /* Class B has no selected analysis: a new one is made for Bars. */
  ASSERT_EQ(TileLog().created.size(), 1u);
  EXPECT_EQ(TileLog().created[0].analysisClass, gClassB);
}

TEST_F(AnalysisBrowserTile, CataloguesAreCachedAndRebuiltWhenDamagedOrStale) {
  ObjectID tile = 0;
  ShowResults(&tile);
  EXPECT_GT(TileLog().outputQuestions, 0);
  ASSERT_EQ(Quit(), kOMDone);
  // Also serves as the resource ID of the stored catalogue below. The call loads the kind list
  // again after the first Quit, which is why a second Quit follows.
  const SInt16 group = FindAnalysisKind(kResults);
  ASSERT_EQ(Quit(), kOMDone);
  // Get1Resource searches the current resource file alone, so the scratch file has to be made
  // current first.
  UseResFile(prefs_);
  Handle stored = Get1Resource(kCatalogueType, group);
  ASSERT_NE(stored, nullptr) << "the shown group's catalogue was written at quit";
  ASSERT_NE(Get1Resource(kKindIndexType, 0), nullptr);
  // Copied into a string because the stored resource is replaced several times below, while each
  // case needs the undamaged bytes.
  const std::string good(*stored, size_t(GetHandleSize(stored)));

  /* Read back: nothing is asked of the classes. */
  TileLog() = TileHeard{};
  ObjectID again = 0;
  ObjectID set = ShowResults(&again);
  EXPECT_EQ(Lines(set, again), kResultsByKey);
  // Zero questions of both sorts proves that the group index and the catalogue both came from the
  // preferences file.
  EXPECT_EQ(TileLog().groupQuestions, 0);
  EXPECT_EQ(TileLog().outputQuestions, 0);
  ASSERT_EQ(Quit(), kOMDone);

  // A value to write at an offset of the stored catalogue, together with the ProgramCacheState to
  // run under.
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    UInt32 cacheState;
  };
  // The last case writes the valid version over itself, so the block stays intact and the nonzero
  // cache state alone must cause the rebuild.
  const Case cases[] = {{"item count past the end", 264, 900, 0},
                        {"unknown version", 0, kCatalogueVersion + 1, 0},
                        {"plug-ins changed since the cache was made", 0, kCatalogueVersion, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + c.at, c.value);
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    ASSERT_EQ(ReplacePreferencesResource(kCatalogueType, group, PStr("Results").bytes, h), noErr);
    // Set before FindAnalysisKind and the pop-up notice, as those are the steps that load the
    // index and the catalogue.
    ProgramCacheState = c.cacheState;
    TileLog() = TileHeard{};
    ObjectID t = 0;
    set = AttachedSet(&t);
    PopUp(set, t, 1, FindAnalysisKind(kResults));
    EXPECT_EQ(Lines(set, t), kResultsByKey);
    EXPECT_GT(TileLog().outputQuestions, 0) << "built from the classes";
    if (c.cacheState != 0) {
      EXPECT_GT(TileLog().groupQuestions, 0) << "the group index is stale too";
    }
    // The state goes back to 0 before Quit, so the next case starts as after a start with a usable
    // cache. Quit then drops the catalogue in memory, and the next damaged block really gets read.
    ProgramCacheState = 0;
    ASSERT_EQ(Quit(), kOMDone);
  }
}

struct IndicatorSeen {
  std::string title;
  SInt32 maximum = 0, last = 0;
  int shown = 0, removed = 0;
};
// Global because the hooks are lambdas without captures and can reach no local variable.
IndicatorSeen gIndicator;

TEST_F(AnalysisBrowserTile, AskingTheClassesForTheirGroupsShowsProgress) {
  AnalysisShellHooks mine{}, previous{};
  // Stands in for the progress window: it notes title and maximum and returns a non-null pointer
  // as the indicator.
  mine.showIndicator = [](ConstStr255Param title, SInt32 maximum) -> void* {
    gIndicator.title.assign(reinterpret_cast<const char*>(title) + 1, title[0]);
    gIndicator.maximum = maximum;
    ++gIndicator.shown;
    return &gIndicator;
  };
  mine.indicatorValue = [](void*, SInt32 value) { gIndicator.last = value; };
  mine.removeIndicator = [](void*) { ++gIndicator.removed; };
  gIndicator = IndicatorSeen{};
  nbtest::SetIndString(1110, 4, "Gathering outputs");
  // SetUp ended the kind list with Quit, so ShowResults has to ask the classes for their groups.
  // The earlier hooks are put back right after it, before the checks.
  InstallAnalysisShellHooks(&mine, &previous);
  ObjectID tile = 0;
  ShowResults(&tile);
  InstallAnalysisShellHooks(&previous, nullptr);
  EXPECT_GT(TileLog().groupQuestions, 0);
  EXPECT_EQ(gIndicator.shown, 1);
  EXPECT_EQ(gIndicator.removed, 1);
  EXPECT_EQ(gIndicator.title, "Gathering outputs");
  // A lower bound, because other analysis classes in the registry may be counted too. The last
  // value must still reach whatever maximum was announced.
  EXPECT_GE(gIndicator.maximum, 2) << "at least the two test classes";
  EXPECT_EQ(gIndicator.last, gIndicator.maximum) << "every class was counted";
}

}  // namespace
