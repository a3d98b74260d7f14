/*
** The analysis browser's output catalogue: gathered from an analysis class
** of the test's own as an outline sorted by key, stored and read back with
** its classes looked up by code, damaged blocks refused whole, and a
** selection of headings and entries expanded to the outputs to add.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_browser.h"
#include "app_paths.h"
#include "platform/little_endian.h"
#include "support/pascal_text.h"
#include "support/temp_folder.h"
#include "tests/dataset/dataset_fixture.h"

namespace {

// The only output group OfferingAnalysis answers for. Another ID, such as the 77 asked for below,
// gets 3 and so contributes nothing to a catalogue.
constexpr SInt16 kGroup = 1;

// One heading or entry as the test class reports it. The parent field holds the key of the heading
// above, or 0 at the top level, so Means (parent 10) belongs under Tables (key 10).
struct Offer {
  bool heading;
  UInt32 parent, key;
  const char* name;
  UInt8 selectable;
};
/* Out of key order on purpose: the catalogue sorts by key. */
const Offer kOffers[] = {{true, 0, 10, "Tables", 1},
                         {false, 10, 12, "Means", 1},
                         {false, 10, 11, "Counts", 1},
                         {false, 10, 13, "Hidden", 0},
                         {false, 0, 5, "Summary", 1}};

// Headings and entries are numbered separately in the messages, so the table is filtered by kind
// and keeps its order. OffersOf(false) gives Means, Counts, Hidden, Summary, which makes entry 2
// Counts.
std::vector<Offer> OffersOf(bool heading) {
  std::vector<Offer> out;
  for (const Offer& o : kOffers)
    if (o.heading == heading) out.push_back(o);
  return out;
}

// Plays the analysis class that the catalogue questions. Counts and items go through the same
// filter, so the one heading and four entries it reports match the indexes it will answer.
OMStatus OfferingAnalysis(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose: return kOMDone;
    case kAnalysisHasOutputGroup: return OMArgs<OutputGroupQueryMessage>(m).outputID == kGroup ? kOMDone : 3;
    case kAnalysisHeadingCount:
    case kAnalysisEntryCount: {
      auto& a = OMArgs<OutputItemCountMessage>(m);
      a.count = SInt16(OffersOf(m->code == kAnalysisHeadingCount).size());
      return kOMDone;
    }
    case kAnalysisHeading:
    case kAnalysisEntry: {
      auto& a = OMArgs<OutputItemMessage>(m);
      const std::vector<Offer> offers = OffersOf(m->code == kAnalysisHeading);
      // Indexes start at 1. The lower bound is tested first, so a negative index never reaches the
      // cast to size_t, where it would become huge.
      if (a.index < 1 || size_t(a.index) > offers.size()) return 3;
      const Offer& o = offers[size_t(a.index) - 1];
      a.parentKey = o.parent;
      a.key = o.key;
      nbtest::SetPascal(a.name, o.name);
      a.selectable = o.selectable;
      return kOMDone;
    }
    default: return OMInheritMessage(m);
  }
}

class AnalysisBrowserTest : public dstest::DataTest {
 protected:
  /* An empty plug-in folder: the catalogue holds this test's class alone. */
  void SetUp() override {
    SetPluginFolderPath(plugins_.path());
    DataTest::SetUp();
    class_ = AddClass(OfferingAnalysis, kTAnalysisClass, "TOffering", 'TOfr');
    ASSERT_NE(class_, 0u);
  }
  void TearDown() override {
    // GoogleTest calls TearDown even when an assertion in SetUp failed; catalogue_ is then still
    // all zeros.
    DisposeAnalysisCatalogue(&catalogue_);
    DataTest::TearDown();
    SetPluginFolderPath("");
  }

  /* The outline's lines, all headings open: depth and item name. */
  static std::vector<std::string> Lines(const AnalysisCatalogue& c) {
    // Headings are opened before the line index is built, because lineCountVisible covers visible
    // lines and entries under a closed heading would be missing. This changes the outline itself,
    // although the catalogue is passed as const.
    OpenAllHeadings(c.outline);
    BuildHierarchicalLineIndex(c.outline);
    std::vector<std::string> out;
    for (SInt16 line = 1; line <= (*c.outline)->lineCountVisible; ++line) {
      HierarchicalEntry e{};
      GetHierarchicalEntrysInfo(c.outline, line, &e);
      // The refcon is an item number counted from 1, hence the subtraction. The item is copied
      // out, so no pointer into the handle's block is held across the next call.
      const AnalysisCatalogueItem item = reinterpret_cast<const AnalysisCatalogueItem*>(*c.items)[e.refcon - 1];
      Str255 name;
      SSGetString(c.names, item.name, name);
      out.push_back(std::string(size_t(e.depth), '-') + std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    }
    return out;
  }
  /* The item index of a name. */
  static SInt32 IndexOf(const AnalysisCatalogue& c, const char* text) {
    // Returns a number counted from 1, the form ExpandCatalogueSelection takes, and 0 when no item
    // has the name. The first match wins.
    for (SInt32 i = 0; i < c.itemCount; ++i) {
      Str255 name;
      SSGetString(c.names, reinterpret_cast<const AnalysisCatalogueItem*>(*c.items)[i].name, name);
      if (std::string(reinterpret_cast<const char*>(name + 1), name[0]) == text) return i + 1;
    }
    return 0;
  }
  // Turns expanded item numbers into keys, so that a test can name its expected outputs without
  // knowing where they lie in the item array.
  static std::vector<UInt32> Keys(const AnalysisCatalogue& c, Handle items, SInt32 n) {
    std::vector<UInt32> out;
    for (SInt32 i = 0; i < n; ++i) {
      const SInt32 index = reinterpret_cast<const SInt32*>(*items)[i];
      out.push_back(reinterpret_cast<const AnalysisCatalogueItem*>(*c.items)[index - 1].key);
    }
    return out;
  }

  nbtest::TempFolder plugins_{"nb-browser-plugins"};
  ClassID class_ = 0;
  AnalysisCatalogue catalogue_{};
};

TEST_F(AnalysisBrowserTest, CatalogueIsGatheredFromTheClassesSortedByKey) {
  ASSERT_EQ(BuildAnalysisCatalogue(kGroup, &catalogue_), noErr);
  EXPECT_EQ(catalogue_.itemCount, 5);
  const std::vector<std::string> lines = Lines(catalogue_);
  EXPECT_EQ(lines.size(), 5u);
  // Stops the test here if lines are missing, since the checks below index up to lines[4].
  ASSERT_GE(lines.size(), 5u);
  /* Summary (5) before Tables (10); below it Counts, Means, Hidden. */
  EXPECT_EQ(lines[0].back(), 'y');
  EXPECT_NE(lines[1].find("Tables"), std::string::npos);
  EXPECT_NE(lines[2].find("Counts"), std::string::npos);
  EXPECT_NE(lines[3].find("Means"), std::string::npos);
  EXPECT_NE(lines[4].find("Hidden"), std::string::npos);
  // The position of the first character that is not a dash equals the depth. Comparing two lines
  // shows that Counts lies deeper than Tables without fixing the depth of the top level.
  EXPECT_GT(lines[2].find_first_not_of('-'), lines[1].find_first_not_of('-'));
  for (SInt32 i = 0; i < catalogue_.itemCount; ++i) {
    EXPECT_EQ(reinterpret_cast<const AnalysisCatalogueItem*>(*catalogue_.items)[i].analysisClass, class_);
  }
  AnalysisCatalogue other{};
  // A group that no class offers is not an error: the build succeeds with zero items.
  ASSERT_EQ(BuildAnalysisCatalogue(77, &other), noErr);
  EXPECT_EQ(other.itemCount, 0);
  DisposeAnalysisCatalogue(&other);
}

TEST_F(AnalysisBrowserTest, SelectingAHeadingAndItsEntryAddsTheEntryOnce) {
  ASSERT_EQ(BuildAnalysisCatalogue(kGroup, &catalogue_), noErr);
  // The order matters to the result. Means gives 12, Tables then adds only Counts (11) because
  // Means is already in, and Summary gives 5, so the keys come out as 12, 11, 5.
  const SInt32 selected[] = {IndexOf(catalogue_, "Means"), IndexOf(catalogue_, "Tables"),
                             IndexOf(catalogue_, "Summary")};
  Handle items = nullptr;
  SInt32 n = 0;
  ASSERT_EQ(ExpandCatalogueSelection(&catalogue_, 3, selected, &items, &n), noErr);
  ASSERT_NE(items, nullptr);
  /* The heading stands for its selectable entries (not Hidden). */
  EXPECT_EQ(Keys(catalogue_, items, n), (std::vector<UInt32>{12, 11, 5}));
  DisposeHandle(items);
}

TEST_F(AnalysisBrowserTest, StoredCatalogueReadsBackAndForgetsUninstalledClasses) {
  ASSERT_EQ(BuildAnalysisCatalogue(kGroup, &catalogue_), noErr);
  ResetStream("");
  ASSERT_EQ(WriteAnalysisCatalogue(&catalogue_, nbtest::PStr("Results"), stream_), noErr);
  // Not const, because the second half of the test patches a class code in this copy.
  std::string bytes = StreamBytes();
  const auto* p = reinterpret_cast<const UInt8*>(bytes.data());
  EXPECT_EQ(nble::GetU32(p), kCatalogueVersion);
  EXPECT_EQ(nble::GetU32(p + 264), 5u);
  // A stored item starts with the four-character code of its class instead of its ClassID. Reading
  // looks the code up again, which the analysisClass check below confirms.
  EXPECT_EQ(nble::GetU32(p + kCatalogueHeaderBytes), UInt32('TOfr'));

  AnalysisCatalogue back{};
  ResetStream(bytes);
  ASSERT_EQ(ReadAnalysisCatalogue(stream_, &back), noErr);
  EXPECT_EQ(back.outputID, kGroup);
  // Comparing the printed outlines covers order, nesting and names at once, without comparing
  // handles.
  EXPECT_EQ(Lines(back), Lines(catalogue_));
  EXPECT_EQ(reinterpret_cast<const AnalysisCatalogueItem*>(*back.items)[0].analysisClass, class_);
  DisposeAnalysisCatalogue(&back);

  /* The second item's class code names no installed class. */
  nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + kCatalogueHeaderBytes + kCatalogueItemBytes, 'None');
  ResetStream(bytes);
  // An unknown class is not damage: the read succeeds and just that item gets class 0.
  ASSERT_EQ(ReadAnalysisCatalogue(stream_, &back), noErr);
  EXPECT_EQ(reinterpret_cast<const AnalysisCatalogueItem*>(*back.items)[1].analysisClass, 0u);
  DisposeAnalysisCatalogue(&back);
}

TEST_F(AnalysisBrowserTest, DamagedCataloguesAreRefusedWhole) {
  ASSERT_EQ(BuildAnalysisCatalogue(kGroup, &catalogue_), noErr);
  ResetStream("");
  ASSERT_EQ(WriteAnalysisCatalogue(&catalogue_, nbtest::PStr("Results"), stream_), noErr);
  const std::string good = StreamBytes();
  // One kind of damage: value is written at byte offset at, and a keep other than 0 then cuts the
  // block to that length.
  struct Case {
    const char* what;
    size_t at;
    UInt32 value;
    size_t keep;
  };
  // 40000 does not fit an SInt16, while 900 does but exceeds the five stored items. A count of 2
  // leaves outline lines pointing at items 3 to 5. The last case writes the valid version over
  // itself, so the cut is its only damage.
  const Case cases[] = {
      {"a version this program does not know", 0, kCatalogueVersion + 1, 0},
      {"item count beyond the outline's reach", 264, 40000, 0},
      {"item count past the end", 264, 900, 0},
      {"fewer items than the outline names", 264, 2, 0},
      {"name index outside the store", kCatalogueHeaderBytes + 4, 999, 0},
      {"cut in the items", 0, kCatalogueVersion, kCatalogueHeaderBytes + 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh copy of the good block, so damage does not add up.
    std::string bytes = good;
    nble::PutU32(reinterpret_cast<UInt8*>(bytes.data()) + c.at, c.value);
    if (c.keep != 0) bytes.resize(c.keep);
    ResetStream(bytes);
    AnalysisCatalogue back{};
    EXPECT_NE(ReadAnalysisCatalogue(stream_, &back), noErr);
    // A refused read must leave nothing behind, which is why back is not disposed here.
    EXPECT_EQ(back.items, nullptr);
    EXPECT_EQ(back.itemCount, 0);
  }
}

}  // namespace
