/*
** The named plot parameters: what a changed key asks of univariate and
** bivariate plots, values read only at their layout's length, texts, and
** the numbered lists of reference lines and row strings.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "graph_fixture.h"
#include "om_changes.h"
#include "plot_drawing.h"

namespace {

/* A Pascal copy of a key. */
struct Key {
  // A length byte and then up to 255 characters, the most that both the byte and the array can
  // hold. Bytes past the length stay unset.
  unsigned char bytes[256];
  explicit Key(const std::string& s) {
    bytes[0] = static_cast<unsigned char>(s.size());
    std::memcpy(bytes + 1, s.data(), s.size());
  }
  // Lets a temporary Key stand directly in a call. The pointer is good only until the end of that
  // full expression, so it must not be kept.
  operator ConstStr255Param() const { return bytes; }
};

TEST(PlotParamRefresh, ChangedKeysSortIntoRefreshKinds) {
  // What a key that sets a reference line's place asks for: a redraw, new labels, and new axes
  // where the line widens them. Keys for a line's saturation need the redraw alone.
  const UInt32 line = kRefreshRedraw | kRefreshLabels | kRefreshAxesIfLinesWiden;
  const struct {
    const char* key;
    UInt32 uni, bi;
  } cases[] = {
      {"Title", kRefreshLabels, kRefreshLabels},
      {"vLinePreLabelPos", kRefreshLabels, kRefreshLabels},
      {"LegendUsage", kRefreshLegend, kRefreshLegend},
      {"yAxisUpperBound", kRefreshAxes, kRefreshAxes},
      {"axesAreEqual", 0, kRefreshAxes},
      {"constantDepErrorProportion", 0, kRefreshAxes},
      {"ShowTicksAndValues", kRefreshAxes, 0},
      {"constantErrorProportion", kRefreshAxes, 0},
      {"hLineVU", line, line},
      {"verticalLineValue", line, line},
      {"horizontalLineSaturation", kRefreshRedraw, kRefreshRedraw},
      {"xEqualYLineSaturation", 0, kRefreshRedraw},
      {"title", 0, 0},            // keys are spelled exactly
      {"xAxisLabelX", 0, 0},
      {"leftMostEdge", 0, 0},     // read by other plots, asks nothing of row plots
  };
  // Each key is asked for both kinds of plot, since the answers can differ: "axesAreEqual" matters
  // only to bivariate plots and "ShowTicksAndValues" only to univariate ones.
  for (const auto& c : cases) {
    EXPECT_EQ(PlotParameterRefreshKinds(Key(c.key), kUnivariatePlots), c.uni) << c.key;
    EXPECT_EQ(PlotParameterRefreshKinds(Key(c.key), kBivariatePlots), c.bi) << c.key;
  }
}

// Works on a bare parameter store in the document, with no plot behind it, so what is read back
// depends on the store and the readers alone.
class PlotParams : public graphtest::GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    store_ = OMNewObject(kTParameterClass, document_);
    ASSERT_NE(store_, 0u);
  }
  // Stores raw bytes of any length, which the typed PlotParamAdd helpers would not do; the tests
  // use it to plant values of the wrong size.
  void Add(const char* key, SInt32 id, UInt32 length, const void* value) {
    ASSERT_EQ(ParameterAddValue(store_, Key(key), id, length, value), kOMDone);
  }
  ObjectID store_ = 0;
};

TEST_F(PlotParams, FirstValuesCountOnlyAtTheirLayoutsLength) {
  // A four-byte float under a key read as an eight-byte double must count as absent, not be
  // converted.
  const float four = 2.5f;
  Add("xAxisLowerBound", 1, sizeof four, &four);
  double d = 0;
  EXPECT_FALSE(PlotParamDouble(store_, Key("xAxisLowerBound"), &d));
  ASSERT_EQ(PlotParamAddDouble(store_, Key("xAxisUpperBound"), 1, -7.25), noErr);
  EXPECT_TRUE(PlotParamDouble(store_, Key("xAxisUpperBound"), &d));
  EXPECT_EQ(d, -7.25);

  // The first value is the one with the lowest id.
  ASSERT_EQ(PlotParamAddShort(store_, Key("xEqualYLineSaturation"), 5, 40), noErr);
  // Id 2 is added after id 5, so finding 80 shows that the order of ids decides and not the order
  // of adding.
  ASSERT_EQ(PlotParamAddShort(store_, Key("xEqualYLineSaturation"), 2, 80), noErr);
  SInt16 s = 0;
  EXPECT_TRUE(PlotParamShort(store_, Key("xEqualYLineSaturation"), &s));
  EXPECT_EQ(s, 80);

  // Two bytes where a Boolean is expected, so the read below fails although the key exists.
  const SInt16 two = 1;
  Add("axesAreEqual", 1, sizeof two, &two);
  bool b = false;
  EXPECT_FALSE(PlotParamBoolean(store_, Key("axesAreEqual"), &b));
  ASSERT_EQ(PlotParamAddBoolean(store_, Key("xAxisLocked"), 1, true), noErr);
  EXPECT_TRUE(PlotParamBoolean(store_, Key("xAxisLocked"), &b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(PlotParamBoolean(store_, Key("yAxisLocked"), &b));
  // A store of 0, as for a plot with no parameters yet, reads as having no value.
  EXPECT_FALSE(PlotParamBoolean(0, Key("xAxisLocked"), &b));
}

TEST_F(PlotParams, BufferedReadsTakeShorterValuesAndRefuseLongerOnes) {
  const UInt8 shortValue[3] = {1, 2, 3};
  Add("hLinePreLabelPos", 1, sizeof shortValue, shortValue);
  // Starting from -1 sets every bit, so the zero in the fourth expected byte shows that the read
  // clears what a shorter value leaves over.
  SInt32 pos = -1;
  UInt32 length = 99;
  EXPECT_TRUE(PlotParamRead(store_, Key("hLinePreLabelPos"), 1, sizeof pos, &pos, &length));
  EXPECT_EQ(length, 3u);
  const UInt8 expected[4] = {1, 2, 3, 0};
  EXPECT_EQ(std::memcmp(&pos, expected, 4), 0);
  const double longValue = 1.0;
  Add("vLinePreLabelPos", 1, sizeof longValue, &longValue);
  // A value too long for the buffer still answers true, for it was found, but with length 0.
  // Callers must look at the length as well as the answer.
  EXPECT_TRUE(PlotParamRead(store_, Key("vLinePreLabelPos"), 1, sizeof pos, &pos, &length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(PlotParamRead(store_, Key("vLinePreLabelPos"), 2, sizeof pos, &pos, &length));
}

TEST_F(PlotParams, TextsAreWrittenWithTheirLengthByteAndReadBack) {
  const unsigned char title[] = "\x07" "Weights";
  ASSERT_EQ(PlotParamAddText(store_, Key("xAxisLabel"), 1, title), noErr);
  UInt32 length = 0;
  // With no buffer given, only the length is asked: one length byte and seven letters make 8.
  ParameterFindValueForThisID(store_, Key("xAxisLabel"), 1, &length, nullptr);
  EXPECT_EQ(length, 8u);
  Str255 text;
  // Asking for id 0 gives the first value, here the one stored with id 1.
  ASSERT_TRUE(PlotParamText(store_, Key("xAxisLabel"), 0, text));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), text[0]), "Weights");
  // A length byte claiming more than was stored gives what was stored.
  const unsigned char lying[] = {200, 'a', 'b'};
  Add("yAxisLabel", 1, sizeof lying, lying);
  ASSERT_TRUE(PlotParamText(store_, Key("yAxisLabel"), 1, text));
  EXPECT_EQ(text[0], 2);
  EXPECT_FALSE(PlotParamText(store_, Key("Title"), 0, text));
  // A failed read leaves an empty string, not the text of the read before.
  EXPECT_EQ(text[0], 0);
}

TEST_F(PlotParams, ReferenceLinesRunFromId1ToTheFirstGap) {
  ASSERT_EQ(PlotParamAddDouble(store_, Key("horizontalLineValue"), 1, 2.5), noErr);
  // A line placed at a variable holds an item type and an item number, two shorts, in place of a
  // double.
  const SInt16 pair[2] = {5003, 2};
  Add("hLineVU", 2, sizeof pair, pair);
  ASSERT_EQ(PlotParamAddDouble(store_, Key("horizontalLineValue"), 4, 9.0), noErr);
  ASSERT_EQ(PlotParamAddDouble(store_, Key("verticalLineValue"), 1, -1.0), noErr);
  RefLineSpec lines[4];
  // Both keys feed one list: id 1 is a value and id 2 a variable. Id 3 is in neither, so the list
  // ends there and the line at id 4 is not counted.
  ASSERT_EQ(PlotParamRefLines(store_, kHorizontalLines, lines, 4), 2);
  EXPECT_FALSE(lines[0].atVariable);
  EXPECT_EQ(lines[0].value, 2.5);
  EXPECT_TRUE(lines[1].atVariable);
  EXPECT_EQ(lines[1].itemType, 5003);
  EXPECT_EQ(lines[1].itemNumber, 2);
  EXPECT_EQ(PlotParamRefLines(store_, kVerticalLines, lines, 4), 1);
  // The count is the list's even where the caller's room is smaller.
  EXPECT_EQ(PlotParamRefLines(store_, kHorizontalLines, lines, 1), 2);
  // With no room at all the call only counts, so a caller can size its array first.
  EXPECT_EQ(PlotParamRefLines(store_, kHorizontalLines, nullptr, 0), 2);
  // A value of the wrong length is no line.
  const float four = 3.0f;
  Add("verticalLineValue", 2, sizeof four, &four);
  EXPECT_EQ(PlotParamRefLines(store_, kVerticalLines, lines, 4), 1);
}

TEST_F(PlotParams, RowStringsEndAtTheFirstEntryNotExactly258Bytes) {
  // Each entry is two bytes followed by a 256-byte Pascal string, 258 in all; the length byte
  // therefore stands at index 2 and the letters start at 3.
  UInt8 entry[258] = {};
  entry[2] = 3;
  std::memcpy(entry + 3, "Row", 3);
  Add("RowString", 1, sizeof entry, entry);
  Add("RowString", 2, 100, entry);
  Add("RowString", 3, sizeof entry, entry);
  // The 100-byte entry at id 2 ends the list, so the good one at id 3 is out of reach until id 2
  // is replaced.
  EXPECT_EQ(PlotParamRowStringCount(store_), 1);
  ASSERT_EQ(ParameterRemove(store_, Key("RowString"), 2), kOMDone);
  Add("RowString", 2, sizeof entry, entry);
  EXPECT_EQ(PlotParamRowStringCount(store_), 3);
}

}  // namespace
