/*
** The results browser over a view set whose analysis displays describe
** themselves: the test analysis plug-in's analysis class and a second
** analysis class, three displays and one that does not answer, grouped the
** three ways, filtered by the view's selection, and the button selecting
** the picked analyses in the view.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analysis_display.h"
#include "view_set.h"
#include "app_paths.h"
#include "plugins/meancount/meancount.h"
#include "support/temp_folder.h"
#include "tests/ui/browser_fixture.h"

namespace {

using browsertest::Names;
using nbtest::PStr;

// One display's answers, kept by object identifier in Descriptions() and copied into the message
// by DescribingDisplay. A display without an entry there is the mute one.
struct Description {
  // The heading number when grouped by position; second only orders analyses within it. Counts {1,
  // 1} thus comes before Alpha {1, 2} under "Position 1".
  SInt16 first;
  SInt16 second;
  ClassID analysisClass;
  std::vector<ObjectID> variables;
  std::string name;
  // Ends the line after a colon, as in "Counts of Group: by group"; empty text leaves the answer's
  // cellName at 0 and the line without a colon.
  std::string secondText;
};

// What AnsweringView reports. A test changes these lists and refreshes to imitate a change in the
// view.
struct ViewState {
  ObjectID composite = 0;
  std::vector<ObjectID> all;
  std::vector<ObjectID> selected;
};

// The message handlers are plain functions with no fixture to refer to, so the shared state lives
// in function statics, which SetUp resets for each test.
std::map<ObjectID, Description>& Descriptions() {
  static std::map<ObjectID, Description> d;
  return d;
}
ViewState& View() {
  static ViewState v;
  return v;
}
// Goes up only when a description is really given, so a difference between two readings shows
// whether the browser rebuilt its records.
int& DescribeCount() {
  static int n = 0;
  return n;
}
/* What the button's selection did, one line each: "view 1455" to the view,
   "select <id>" to a display, "scroll <id>" through the view. */
std::vector<std::string>& SelectionCalls() {
  // Both handlers append here, so the order of calls to the view and to the displays can be
  // checked in one list.
  static std::vector<std::string> calls;
  return calls;
}

// Handler of both classes the fixture adds for analyses. Lifecycle messages must be answered
// first, or the displays could not be created and disposed of.
OMStatus DescribingDisplay(OMMessage* m) {
  if (browsertest::LifecycleAnswer(m)) return kOMDone;
  if (m->code == kItemSelect) {
    SelectionCalls().push_back("select " + std::to_string(m->target));
    return kOMDone;
  }
  if (m->code != kDisplayDescribeItem) return kOMNotHandled;
  auto it = Descriptions().find(m->target);
  // This refusal is what makes a display mute; it comes before the count, so mute displays never
  // add to DescribeCount().
  if (it == Descriptions().end()) return kOMNotHandled;
  ++DescribeCount();
  auto& q = OMArgs<ItemDescriptionMessage>(m);
  const Description& d = it->second;
  q.extra1 = d.first;
  q.extra2 = d.second;
  q.analysisClass = d.analysisClass;
  // The usage list is made at its full size first and then filled; its entries are numbered from
  // 1, hence i + 1 below.
  q.usage = NewVarUsage(SInt16(d.variables.size()));
  for (size_t i = 0; i < d.variables.size(); ++i) {
    VarUsageEntry e{d.variables[i], 1, kUsageOwnAppearance, 0};
    SetUsageEntry(q.usage, SInt16(i + 1), &e);
  }
  // The strings are allocated in the store that came with the message, so the description holds no
  // pointer into the test's own map.
  q.description = SSNewPString(q.store, PStr(d.name.c_str()));
  q.cellName = d.secondText.empty() ? 0 : SSNewPString(q.store, PStr(d.secondText.c_str()));
  return kOMDone;
}

// Packs the identifiers into a new handle that the receiver takes over. An empty list gives a
// handle of size 0, and the copy is skipped because data() may then be null.
Handle IdHandle(const std::vector<ObjectID>& ids) {
  Handle h = NewHandle(Size(ids.size() * sizeof(ObjectID)));
  if (!ids.empty()) std::memcpy(*h, ids.data(), ids.size() * sizeof(ObjectID));
  return h;
}

/* Answers of the view set to the browser in place of the view's own
   class; the view has no window here. */
OMStatus AnsweringView(OMMessage* m) {
  if (browsertest::LifecycleAnswer(m)) return kOMDone;
  switch (m->code) {
    case kViewSelectedToViewObject: SelectionCalls().push_back("view 1455"); return kOMDone;
    case kViewScrollItemIntoView:
      SelectionCalls().push_back("scroll " + std::to_string(OMArgs<ItemIdsMessage>(m).first));
      return kOMDone;
    case kViewReturnComposite: OMArgs<ViewCompositeMessage>(m).composite = View().composite; return kOMDone;
    case kViewAnalysisDisplays: {
      auto& q = OMArgs<ViewAnalysisDisplaysMessage>(m);
      // The browser's request decides which list it gets; count and handle are both taken from
      // that same list, so they agree.
      const auto& ids = q.selectedOnly ? View().selected : View().all;
      q.count = SInt16(ids.size());
      q.displays = IdHandle(ids);
      q.made = 1;
      return kOMDone;
    }
    default: return kOMNotHandled;
  }
}

class ResultsBrowserTest : public browsertest::BrowserTest {
 protected:
  void SetUp() override {
    // The plug-in is in place and its folder set before the base SetUp runs; the class lookup
    // further down relies on the plug-in having been loaded by then.
    std::filesystem::copy_file(NB_ANALYSIS_PLUGIN, plugins_ / "MeanCount.so");
    SetPluginFolderPath(plugins_.path());
    BrowserTest::SetUp();
    // The expected lines depend on these texts to the space: "Position " is followed directly by
    // the number, and " of " joins a name to its variables.
    const char* texts[] = {"Results", "Analysis", "Position", "Variable", "Position ", "Select", " of ", "Show",
                           "All", "Selected", "Group by", "View", "", "", "^0: ", "^0 (^1)"};
    // String indexes start at 1, so the sixteen texts fill places 1 to 16.
    for (short i = 0; i < 16; ++i) nbtest::SetIndString(1117, short(i + 1), texts[i]);
    Descriptions().clear();
    View() = ViewState{};
    DescribeCount() = 0;
    SelectionCalls().clear();

    meanClass_ = OMLookupClassName(meancount::kAnalysisCode);
    ASSERT_NE(meanClass_, 0u);
    // Only lends its identifier and name to descriptions; the display objects themselves are all
    // made from displayClass_.
    otherClass_ = OMAddClass(registry_, DescribingDisplay, 0, 'TRAn', PStr("Zeta test").bytes);
    displayClass_ = OMAddClass(registry_, DescribingDisplay, 0, 'TRDs', PStr("Display").bytes);
    const ClassID viewAnswers = OMAddClass(registry_, AnsweringView, 0, 'TRVw', PStr("Answers").bytes);
    ASSERT_EQ(OMInitializeClass(displayClass_), kOMDone);
    ASSERT_EQ(OMInitializeClass(viewAnswers), kOMDone);
    // Done before view_ is created, so the view set has these answers from its creation on.
    OMEnhanceClass(kTViewSetClass, viewAnswers);
    view_ = OMNewObject(kTViewSetClass, 0);
    ASSERT_NE(view_, 0u);
    // The composite is an object of its own, outside View().all, so it is never listed as an
    // analysis.
    View().composite = OMNewObject(displayClass_, 0);
    ASSERT_NE(View().composite, 0u);

    /* Two analyses of the plug-in's class and one of another; a fourth
       display does not describe itself. */
    means_ = Display({2, 1, meanClass_, {height_, weight_, group_}, "Means", ""});
    counts_ = Display({1, 1, otherClass_, {group_}, "Counts", "by group"});
    alpha_ = Display({1, 2, meanClass_, {height_}, "Alpha", ""});
    ObjectID mute = OMNewObject(displayClass_, 0);
    // Deliberately not in the order of creation or of any expected list, so the order of the lines
    // has to come from the browser's sorting.
    View().all = {mute, alpha_, counts_, means_};

    ASSERT_EQ(CreateResultsBrowser(&browser_), kOMDone);
    browsers_.push_back(browser_);
    Str255 name;
    OMGetNameOfClass(meanClass_, true, name);
    // A Pascal string holds its length in byte 0 and its characters from byte 1. Reading the name
    // from the class keeps the expected lines independent of the plug-in's wording.
    meanName_.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  void TearDown() override {
    BrowserTest::TearDown();
    SetPluginFolderPath("");
  }

  // Creates a display and registers its answers. It stays unknown to the browser until the caller
  // also puts it into View().all.
  ObjectID Display(const Description& d) {
    const ObjectID id = OMNewObject(displayClass_, 0);
    Descriptions()[id] = d;
    return id;
  }

  // Refreshes at once, unlike ConfigureResultsBrowser, which leaves the work to a queued task.
  OMStatus Refresh() { return GrazerRefreshNow(browser_, view_); }

  // Sends the browser the notice a pop-up choice would cause, without a click or a menu. A failed
  // ASSERT here leaves only this helper; the test itself goes on.
  void Choose(SInt16 popUp, SInt16 item) {
    TilePopUpNotice n{};
    n.header.target = browser_;
    n.header.code = kTilePopUpNotice;
    n.tile = TileOf(browser_);
    n.index = popUp;
    n.item = item;
    ASSERT_EQ(OMSendMessage(&n.header), kOMDone);
  }

  void PressButton() {
    TileButtonNotice n{};
    n.header.target = browser_;
    n.header.code = kTileButtonNotice;
    n.tile = TileOf(browser_);
    n.index = 1;
    ASSERT_EQ(OMSendMessage(&n.header), kOMDone);
  }

  nbtest::TempFolder plugins_{"results-plugins"};
  ClassID meanClass_ = 0, otherClass_ = 0, displayClass_ = 0;
  ObjectID view_ = 0, browser_ = 0;
  ObjectID means_ = 0, counts_ = 0, alpha_ = 0;
  std::string meanName_;
};

// Its items 1, 2 and 3 group by analysis class, by position and by variable.
constexpr SInt16 kGroupPopUp = 2;
// Its item 2 limits the list to the analyses selected in the view.
constexpr SInt16 kShowPopUp = 3;

TEST_F(ResultsBrowserTest, ListsTheViewsAnalysesGroupedThreeWays) {
  ASSERT_EQ(Refresh(), kOMDone);
  const std::string m = meanName_;
  struct Case {
    SInt16 grouping;
    Names lines;
  };
  /* The plug-in's class sorts before "Zeta test" by name; inside a class,
     analyses go by name; by position, by first then second number; under
     a variable, by the displays' identifiers. */
  const Case cases[] = {
      {1, {m, "  Alpha of Height", "  Means of Height, Weight, Group", "Zeta test", "  Counts of Group: by group"}},
      {2,
       {"Position 1", "  Zeta test: Counts of Group: by group", "  " + m + ": Alpha of Height", "Position 2",
        "  " + m + ": Means of Height, Weight, Group"}},
      {3,
       {"Group", "  " + m + ": Means of Height, Weight, Group", "  Zeta test: Counts of Group: by group", "Height",
        "  " + m + ": Means of Height, Weight, Group", "  " + m + ": Alpha of Height", "Weight",
        "  " + m + ": Means of Height, Weight, Group"}},
      {1, {m, "  Alpha of Height", "  Means of Height, Weight, Group", "Zeta test", "  Counts of Group: by group"}},
  };
  // The first grouping comes again at the end, to show that the other two leave the records
  // unchanged. Means uses three variables and so appears under three headings.
  for (const Case& c : cases) {
    Choose(kGroupPopUp, c.grouping);
    EXPECT_EQ(Lines(browser_), c.lines) << "grouping " << c.grouping;
  }
  // One refresh and four regroupings together give 3: regrouping works on the records already kept
  // and asks no display again.
  EXPECT_EQ(DescribeCount(), 3) << "each display described once; the mute one is left out";
}

TEST_F(ResultsBrowserTest, ShowingSelectedFollowsTheViewAndASelectionChangeAloneRebuildsNothing) {
  View().all.erase(View().all.begin()); /* a mute display forces a rebuild each time */
  ASSERT_EQ(Refresh(), kOMDone);
  const int described = DescribeCount();
  View().selected = {counts_};
  ASSERT_EQ(Refresh(), kOMDone);
  EXPECT_EQ(DescribeCount(), described) << "same displays: only the marks change";
  // Two class headings and three analyses; the pop-up still shows all, so the view's selection
  // does not shorten the list.
  EXPECT_EQ(Lines(browser_).size(), 5u) << "every analysis still shown";

  Choose(kShowPopUp, 2);
  EXPECT_EQ(Lines(browser_), (Names{"Zeta test", "  Counts of Group: by group"}));
  View().selected.clear();
  ASSERT_EQ(Refresh(), kOMDone);
  EXPECT_TRUE(Lines(browser_).empty()) << "nothing selected in the view";

  // This display was not among those already described, so the refresh cannot reuse the records
  // and the count has to rise.
  View().all.push_back(Display({3, 1, otherClass_, {weight_}, "Later", ""}));
  View().selected = {View().all.back()};
  ASSERT_EQ(Refresh(), kOMDone);
  EXPECT_GT(DescribeCount(), described) << "a new display rebuilds the records";
  EXPECT_EQ(Lines(browser_), (Names{"Zeta test", "  Later of Weight"}));
}

TEST_F(ResultsBrowserTest, ButtonSelectsAHeadingsAnalysesInTheViewAndScrollsToTheFirst) {
  ASSERT_EQ(Refresh(), kOMDone);
  ASSERT_EQ(SelectThisBrowserTileLine(TileOf(browser_), 1), kOMDone);  /* the plug-in class heading */
  ASSERT_EQ(SelectThisBrowserTileLine(TileOf(browser_), 5), kOMDone);  /* Counts */
  PressButton();
  /* Nothing is selected in the view, so no item is told to end editing. */
  const std::vector<std::string> expected = {"view 1455",
                                             "select " + std::to_string(alpha_),
                                             "select " + std::to_string(means_),
                                             "select " + std::to_string(counts_),
                                             "scroll " + std::to_string(alpha_)};
  // The order matters: the view is told first, then the displays in line order, and the scroll to
  // the first of them comes last.
  EXPECT_EQ(SelectionCalls(), expected);

  /* By variable, a record under several selected lines is selected once. */
  SelectionCalls().clear();
  Choose(kGroupPopUp, 3);
  ASSERT_EQ(UnselectAllBrowserTileLines(TileOf(browser_)), kOMDone);
  ASSERT_EQ(SelectThisBrowserTileLine(TileOf(browser_), 2), kOMDone);  /* Means under Group */
  ASSERT_EQ(SelectThisBrowserTileLine(TileOf(browser_), 8), kOMDone);  /* Means under Weight */
  PressButton();
  EXPECT_EQ(SelectionCalls(), (std::vector<std::string>{"view 1455",
                                                                    "select " + std::to_string(means_),
                                                                    "scroll " + std::to_string(means_)}));
}

TEST_F(ResultsBrowserTest, RefusedViewsClearTheListAndTheCompositeIsDependedOn) {
  ASSERT_EQ(Refresh(), kOMDone);
  EXPECT_FALSE(Lines(browser_).empty());
  EXPECT_EQ(GrazerRefreshNow(browser_, browser_), kOMNotHandled) << "its own id is refused";
  EXPECT_EQ(GrazerRefreshNow(browser_, ds_), kOMNotHandled) << "not a view set";
  EXPECT_TRUE(Lines(browser_).empty());

  // The same displays as before the refusals, yet the list must fill again, so a clear may not
  // leave the browser believing its records are current.
  ASSERT_EQ(Refresh(), kOMDone);
  EXPECT_EQ(Lines(browser_).size(), 5u) << "records rebuilt after the clear";
  UInt32 count = 0;
  Handle dependents = nullptr;
  OMReturnObjectDependents(View().composite, &count, &dependents);
  // Points into the handle, so the search has to finish before the handle is disposed of. No
  // handle at all counts as a failure.
  const auto* ids = dependents == nullptr ? nullptr : reinterpret_cast<const ObjectID*>(*dependents);
  EXPECT_TRUE(ids != nullptr && std::find(ids, ids + count, browser_) != ids + count);
  if (dependents != nullptr) DisposeHandle(dependents);
}

TEST_F(ResultsBrowserTest, ConfigureQueuesARefreshWithTheView) {
  ASSERT_EQ(ResultsBrowser(), browser_);
  ASSERT_EQ(ConfigureResultsBrowser(view_), kOMDone);
  EXPECT_TRUE(Lines(browser_).empty()) << "nothing before the idle task";
  // Runs the queued refresh; until then the list stays empty even though the view is already set.
  RunTasks();
  EXPECT_EQ(Lines(browser_).size(), 5u);
}

}  // namespace
