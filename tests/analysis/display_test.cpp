/*
** The base analysis display: its stored block (good blocks go round byte
** for byte, damaged ones are refused with their status), disposing its
** outputs, dropping those disposed elsewhere, removing display types,
** its sources, and passing a table's number format to the body variable.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "analysis_display.h"
#include "om_changes.h"
#include "om_tasks.h"
#include "platform/little_endian.h"
#include "tests/analysis/analysis_fixture.h"

namespace {

using namespace antest;

/* A stored display block, little-endian, as written field by field. */
std::string Block(UInt32 version, SInt32 c1, SInt32 c2, SInt32 c3, const std::vector<ADItem>& items) {
  // The header is 40 bytes: version, two zero words and three counts make 24, and zeros fill the
  // rest. An item takes 18 bytes: 4 for the object, 2 each for type, number and use count, then 8
  // zeros. The counts are passed apart from the items, so a test can make them disagree.
  std::vector<uint8_t> b;
  nble::AppendU32(&b, version);
  nble::AppendU32(&b, 0);
  nble::AppendU32(&b, 0);
  for (SInt32 c : {c1, c2, c3}) nble::AppendI32(&b, c);
  b.resize(40, 0);
  for (const ADItem& i : items) {
    nble::AppendU32(&b, i.object);
    nble::AppendI16(&b, i.type);
    nble::AppendI16(&b, i.number);
    nble::AppendI16(&b, i.useCount);
    b.resize(b.size() + 8, 0);
  }
  return std::string(b.begin(), b.end());
}

// Adds helpers to the display fixture for making view displays, reading stored blocks and
// delivering change notices by hand.
class DisplayTest : public DisplayTestBase {
 protected:
  // Goes through the handle at each call, so it shows the display's data as it is now.
  const AnalysisDisplayData& Fixed() const { return *reinterpret_cast<AnalysisDisplayData*>(*Data()); }

  /* A view display of the display; with an existing innard it joins that
     innard's graph. */
  ObjectID Make(ClassID innardClass, SInt16 type, SInt16 number, ObjectID existing = 0, ObjectID display = 0,
                ObjectID analysis = 0) {
    ViewDisplayRequest r{};
    // The data handle and the display id below must name the same display, so both use the same
    // fallback to display_.
    r.displayData = OMGetObjectData(display == 0 ? display_ : display);
    r.itemType = type;
    r.itemNumber = number;
    r.innardClass = innardClass;
    r.view = view_;
    r.existingInnard = existing;
    r.analysis = analysis == 0 ? a_ : analysis;
    r.analysisDisplay = display == 0 ? display_ : display;
    return CreateViewDisplay(&r);
  }

  /* Reads the stream as a display; the object, or 0 with the status. */
  ObjectID Read(const std::string& bytes, OMStatus* status) {
    ResetStream(bytes);
    Handle ids = OMReserveBlockOfObjectIDs(1, 0, nullptr);
    ObjectID o = reinterpret_cast<ObjectID*>(*ids)[0];
    DisposeHandle(ids);
    UnflattenMessage u{};
    u.stream = stream_;
    *status = OMUnFlatten(OMGetObjectClass(display_), o, &u);
    // Only a display that was read is kept for disposal; a failed read has nothing to hand over.
    return *status == kOMDone ? Keep(o) : 0;
  }

  // Builds an enquirer with one note, made of a tag, a count of 1 and the note behind the header,
  // and sends it straight to the display. The object is only said to be disposed and in fact
  // stays, so what changes is the display's own doing.
  void Notice(ObjectID object) {
    Handle e = NewHandleClear(kChangeEnquirerHeaderSize + Size(sizeof(ChangeNote)));
    reinterpret_cast<UInt32*>(*e)[0] = kChangeEnquirerTag;
    reinterpret_cast<UInt32*>(*e)[1] = 1;
    reinterpret_cast<ChangeNote*>(*e + kChangeEnquirerHeaderSize)->object = object;
    reinterpret_cast<ChangeNote*>(*e + kChangeEnquirerHeaderSize)->kind = kChangeDisposed;
    OMChangeNoticeMessage m{};
    m.header.target = display_;
    m.header.code = kOMChangeNotice;
    m.enquirer = e;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    DisposeHandle(e);
  }

};

TEST_F(DisplayTest, CreatedDisplayKnowsItsResultAndAnalysis) {
  EXPECT_EQ(Fixed().display, display_);
  EXPECT_EQ(Fixed().result, ResultAt(a_, 0).result);
  EXPECT_EQ(Fixed().analysis, a_);
  /* A subclass's own handle is initialised without a creation record. */
  Handle own = NewHandle(8);
  // The filler makes sure that zeros found later were written by the initialisation. The handle is
  // also too small on purpose and has to grow.
  std::memset(*own, 0x5A, 8);
  OMCreateMessage m{};
  m.header.target = display_;
  m.header.code = kOMInitializeData;
  m.data = own;
  // Sent to the base class by name, so the base handler runs whatever the class of display_ is.
  ASSERT_EQ(OMSendMessageToClass(&m.header, kTAnalysisDisplayClass), kOMDone);
  ASSERT_GE(GetHandleSize(own), AnalysisDisplayDataSize(0));
  const auto* d = reinterpret_cast<const AnalysisDisplayData*>(*own);
  EXPECT_EQ(d->result, 0u);
  EXPECT_EQ(d->analysis, 0u);
  EXPECT_EQ(d->counts[0] + d->counts[1] + d->counts[2], 0);
  DisposeHandle(own);
}

TEST_F(DisplayTest, StoredBlockGoesRoundByteForByte) {
  FlattenMessage f{};
  f.header.target = display_;
  f.header.code = kOMFlatten;
  ResetStream("");
  f.stream = stream_;
  ASSERT_EQ(OMSendMessage(&f.header), kOMDone);
  // A display without items stores just the 40-byte header.
  EXPECT_EQ(StreamBytes().size(), 40u);

  // The counts 2, 0, 1 deal out the items in order: two to the first list, none to the second, one
  // to the third. The block is 40 + 3 * 18 = 94 bytes long.
  const std::string stored = Block(0x00010001, 2, 0, 1, {{0, 1, 1, 3}, {0, 1, 100, 0}, {0, 2, 1, 0}});
  OMStatus status = 0;
  ObjectID back = Read(stored, &status);
  ASSERT_EQ(status, kOMDone);
  const auto* d = reinterpret_cast<const AnalysisDisplayData*>(*OMGetObjectData(back));
  // The display takes the id it was read under.
  EXPECT_EQ(d->display, back);
  EXPECT_EQ(d->counts[0], 2);
  EXPECT_EQ(d->counts[2], 1);
  EXPECT_EQ(AnalysisDisplayItems(const_cast<AnalysisDisplayData*>(d))[0].useCount, 3);
  ResetStream("");
  f.header.target = back;
  f.stream = stream_;
  ASSERT_EQ(OMSendMessage(&f.header), kOMDone);
  EXPECT_EQ(StreamBytes(), stored);

  ObjectID empty = Read(Block(0x00010001, 0, 0, 0, {}), &status);
  ASSERT_EQ(status, kOMDone);
  // Even with no items stored, the data has room for one.
  EXPECT_GE(GetHandleSize(OMGetObjectData(empty)), AnalysisDisplayDataSize(1));
}

TEST_F(DisplayTest, DamagedBlocksAreRefusedWithTheirStatus) {
  // One item gives a block of 58 bytes, which the cut cases below shorten to 57 and 30. In the
  // negative case the counts 1, -1 and 1 add up to the single item present, so a check of the sum
  // alone would let it pass. The count 0x7FFFFFFF times 18 bytes does not fit in 32 bits and still
  // has to end as eofErr.
  const std::string good = Block(0x00010001, 1, 0, 0, {{0, 1, 1, 0}});
  struct Case {
    const char* what;
    std::string bytes;
    OMStatus status;
  } cases[] = {
      {"other version", Block(0x00010002, 0, 0, 0, {}), kAnalysisBadVersion},
      {"negative count", Block(0x00010001, 1, -1, 1, {{0, 1, 1, 0}}), kAnalysisBadVersion},
      {"count past the end", Block(0x00010001, 0, 0, 0x7FFFFFFF, {{0, 1, 1, 0}}), eofErr},
      {"item cut short", good.substr(0, good.size() - 1), eofErr},
      {"header cut short", good.substr(0, 30), eofErr},
  };
  for (const Case& c : cases) {
    OMStatus status = 0;
    EXPECT_EQ(Read(c.bytes, &status), 0u) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
}

TEST_F(DisplayTest, DisposingDisposesAGraphShowingTwoItemsOnce) {
  ObjectID plot = Make(kTBiPointPlotClass, 2, 1);
  ASSERT_NE(plot, 0u);
  ObjectID graph = GetDisplayObjectInnardBelongsto(plot);
  // Passing the first plot puts the second into the same graph. Two items then lead to one object,
  // which disposal must not try to dispose twice.
  ObjectID second = Make(kTUniPointPlotClass, 2, 2, plot);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(GetDisplayObjectInnardBelongsto(second), graph);
  ASSERT_EQ(TestDisplayObjectOf(graph)->innards.size(), 2u);
  ObjectID v = Column(kDoubleType, {1});
  // The variable has a use count of 1, and disposing the display takes it along all the same.
  const ADItem variable{v, 2, 1, 1};
  ASSERT_EQ(InsertADItem(display_, kADResultVariables, &variable), kOMDone);

  ObjectID display = display_;
  OMDisposeObject(&display);
  EXPECT_FALSE(OMObjectIsReallyHere(graph));
  EXPECT_FALSE(OMObjectIsReallyHere(plot));
  EXPECT_FALSE(OMObjectIsReallyHere(second));
  EXPECT_FALSE(OMObjectIsReallyHere(v));
}

TEST_F(DisplayTest, OutputsDisposedElsewhereLeaveTheListsExceptResultVariables) {
  ObjectID v = Column(kDoubleType, {1});
  const ADItem variable{v, 1, 1, 0};
  ASSERT_EQ(InsertADItem(display_, kADResultVariables, &variable), kOMDone);
  ObjectID table = Make(kTSpreadSheetClass, 1, 1);
  ASSERT_NE(table, 0u);
  Notice(v);
  // A result variable stays listed after the notice, and no task is queued for the analysis.
  EXPECT_EQ(CountADItems(display_, kADResultVariables, kADAnyValue), 1u);
  EXPECT_FALSE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
  Notice(table);
  // A view display leaves its list, and the analysis gets a task for what is no longer shown.
  EXPECT_EQ(CountADItems(display_, kADViewDisplays, kADAnyValue), 0u);
  EXPECT_TRUE(IsTaskOnQueue(a_, kAnalysisTaskLeaveUnshown));
  /* Only the item went: the object was someone else's to dispose. */
  EXPECT_TRUE(OMObjectIsReallyHere(table));
}

TEST_F(DisplayTest, RemovingDisplayTypesReportsWhetherAnythingWent) {
  ObjectID table = Make(kTSpreadSheetClass, 1, 1);
  ASSERT_NE(table, 0u);
  // Type 2 is asked for first, while only the type 1 table exists, so nothing goes and the answer
  // is 0. Type 1 then removes the table and answers 1.
  for (auto [type, removed] : {std::pair<SInt16, UInt8>{2, 0}, {1, 1}}) {
    Handle types = NewHandle(sizeof(SInt16));
    *reinterpret_cast<SInt16*>(*types) = type;
    DisplayBuildMessage m{};
    m.header.target = display_;
    m.header.code = kDisplayRemove;
    m.view = view_;
    m.count = 1;
    m.displayTypes = types;
    // The field called added carries the answer for removals too. Starting at 9, it shows whether
    // the handler wrote it.
    m.added = 9;
    EXPECT_EQ(OMSendMessage(&m.header), kOMDone);
    EXPECT_EQ(m.added, removed) << type;
    DisposeHandle(types);
  }
  EXPECT_FALSE(OMObjectIsReallyHere(table));
}

TEST_F(DisplayTest, SourcesAreTheAnalysisTheResultAndTheDisplay) {
  const std::pair<ClassID, ObjectID> cases[] = {{kTAnalysisClass, a_},
                                                {kTAnalysisResultClass, ResultAt(a_, 0).result},
                                                {kTAnalysisDisplayClass, display_}};
  for (auto [c, expected] : cases) {
    // Each of these classes has a single source, which comes back in source itself with a count of
    // 1 and no list.
    UInt16 count = 9;
    ObjectID source = 0;
    Handle list = nullptr;
    EXPECT_EQ(GetDisplaySourceList(display_, c, &count, &source, &list), kOMDone);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(source, expected);
    EXPECT_EQ(list, nullptr);
  }
  UInt16 count = 9;
  ObjectID source = 9;
  Handle list = nullptr;
  // A class the display does not answer for gives kOMNotHandled, and count and source are still
  // set to 0 from their starting 9.
  EXPECT_EQ(GetDisplaySourceList(display_, 52, &count, &source, &list), kOMNotHandled);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(source, 0u);
}

TEST_F(DisplayTest, TableNumberFormatReachesTheBodyVariableOnly) {
  ObjectID body = Column(kDoubleType, {1});
  const ADItem variable{body, 1, 1, 0};
  ASSERT_EQ(InsertADItem(display_, kADResultVariables, &variable), kOMDone);
  ObjectID table = Make(kTSpreadSheetClass, 1, 1);
  ObjectID plot = Make(kTBiPointPlotClass, 2, 1);
  const NumberInfo format{7, 2, 0};
  // Reads the attributes afresh at each call, so it can be used before and after the change.
  auto digits = [body] {
    VariableAttributes a{};
    qimGetVariableAttributes(body, &a);
    return a.digits;
  };
  const auto before = digits();
  // The digits must not be 7 already, or the last comparison would prove nothing.
  ASSERT_NE(before, 7);
  // Type 2, number 1 is the plot's item. A plot accepts the format with kOMDone but leaves the
  // variable alone.
  DisplaySourceRecord source{a_, display_, 2, 1, 0, 0, 0};
  EXPECT_EQ(SendDisplayNumberInfoToAnalysis(plot, &source, &format), kOMDone);
  EXPECT_EQ(digits(), before);
  // The record now names type 1, number 1, the item that the table and the body variable share.
  source.itemType = 1;
  EXPECT_EQ(SendDisplayNumberInfoToAnalysis(table, &source, &format), kOMDone);
  EXPECT_EQ(digits(), 7);
  /* A table of a type without variables has no body to format. */
  ObjectID bare = Make(kTSpreadSheetClass, 2, 5);
  source.itemNumber = 5;
  source.itemType = 2;
  EXPECT_EQ(SendDisplayNumberInfoToAnalysis(bare, &source, &format), kOMNotHandled);
}

}  // namespace
