/*
** The results table's grid: its layout (bands, rows, columns, bounds), the
** automatic transposition, cell formats and marker strings, rules with
** footers, text export with row notes, the stored block and the class
** defaults.
*/
#include <cmath>
#include <cstring>

#include "analysis_display.h"
#include "data_variables.h"
#include "value_text.h"
#include "message_texts.h"
#include "om_preferences.h"
#include "platform/little_endian.h"
#include "platform/quickdraw/quickdraw.h"
#include "platform/resources/resource_manager.h"
#include "support/scratch_preferences.h"
#include "table_fixture.h"

namespace graphtest {
namespace {

using TableGrid = TableTest;

// ParamTextInPlace puts the number into the string fetched from the text list, so the expected
// text follows the list's wording and not a copy kept here.
std::string Template(SInt16 item, const std::string& number) {
  Str255 s;
  GetIndString(s, kTableTextsList, item);
  ParamTextInPlace(s, nbtest::PStr(number), nullptr, nullptr, nullptr);
  return nbtest::Text(s);
}

/* A double as the formatter writes it with four digits, flavour 0. */
std::string Formatted(double x) {
  Finger f;
  ClearFinger(&f);
  f.type = kDoubleType;
  f.digits = 4;
  std::memcpy(f.value, &x, 8);
  Str255 s;
  AltMString(s, &f, 4, kTableWidthLimit, 0);
  return nbtest::Text(s);
}

TEST(TableRulings, TranspositionAndLabelWidths) {
  const struct {
    double threshold;
    SInt16 columns, rows;
    bool transposed;
  } transpose[] = {{2.0, 7, 3, true}, {2.0, 5, 3, false}, {2.0, 6, 3, true}, {1.5, 5, 3, false}, {0.0, 1, 3, true}};
  // The cases fit a whole-number quotient compared inclusively with the threshold. 5 / 3 counts as
  // 1 and so misses even 1.5, 6 / 3 just reaches 2.0, and 1 / 3 counts as 0, which meets a
  // threshold of 0.0.
  for (const auto& c : transpose)
    EXPECT_EQ(SpreadSheetShouldTranspose(c.threshold, c.columns, c.rows) != 0, c.transposed)
        << c.columns << " / " << c.rows << " against " << c.threshold;

  /* A top-band column takes min(216, w + 10) + 5: 221 only from 206. */
  const struct {
    SInt16 width, top, left;
  } labels[] = {{203, 218, 216}, {205, 220, 216}, {206, 221, 216}, {400, 221, 216}, {20, 35, 35}, {201, 216, 216}};
  // The left band caps after adding the whole 15, min(216, w + 15), so it is full from 201 on. The
  // top band adds its last 5 after the cap: 205 gives 215 + 5 = 220, and 206 gives 216 + 5 = 221.
  for (const auto& c : labels) {
    EXPECT_EQ(SpreadSheetTopLabelWidth(c.width), c.top) << c.width;
    EXPECT_EQ(SpreadSheetLeftBandWidth(c.width), c.left) << c.width;
  }
}

TEST(TableRulings, AFooterRowTakesTheClosingRuleAboveItAndNoneBelow) {
  /* A label band of 10, four rows of 12, gap 1, from y = 100. */
  const SInt16 sizes[] = {10, 12, 12, 12, 12};
  // Four rows need at most six lines: the leading edge, the one below the label band, three
  // between rows and the closing one.
  TableRuleLine lines[6];
  ASSERT_EQ(SpreadSheetRuleLines(sizes, 4, 1, 0, 100, 4, lines), 6);
  // Each position is the previous one plus the gap and the next size: 100 + 1 + 10 = 111, then 111
  // + 1 + 12 = 124. The bytes run 4 for the leading edge, 5 below the band, 6 between rows and 7
  // at the close.
  const TableRuleLine plain[] = {{100, 4}, {111, 5}, {124, 6}, {137, 6}, {150, 6}, {163, 7}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(lines[i].position, plain[i].position) << i;
    EXPECT_EQ(lines[i].ruleByte, plain[i].ruleByte) << i;
  }
  /* With the footer the closing rule (byte 7) lies between rows 3 and 4
     and nothing follows row 4. */
  ASSERT_EQ(SpreadSheetRuleLines(sizes, 4, 1, 1, 100, 4, lines), 5);
  EXPECT_EQ(lines[4].position, 150);
  EXPECT_EQ(lines[4].ruleByte, 7);
  EXPECT_EQ(lines[3].ruleByte, 6);
}

TEST_F(TableGrid, ABodyWithoutLabelsIsSizedFromItsCellsAndFitsItsBounds) {
  Show(Body(2, 3, [](SInt16 r, SInt16 c) { return r * 1000.25 + c; }));
  Lay();
  const SpreadSheetRecord& g = Grid();
  ASSERT_EQ(g.rowCount, 2);
  ASSERT_EQ(g.columnCount, 3);
  // GetFontInfo and StringWidth measure in the port's current font, so the grid's own font, size
  // and face must be set before the expected sizes are worked out.
  TextFont(g.textFont);
  TextSize(g.textSize);
  TextFace(g.textFace);
  FontInfo info{};
  GetFontInfo(&info);
  // A font without leading still gets one pixel above and one below the text: leading 0 gives
  // ascent + descent + 2.
  const SInt16 rowHeight = SInt16(info.ascent + info.descent + 2 * std::max<SInt16>(info.leading, 1));
  // Entry 0 of a size array is the label band. It is 0 here because no labels are shown, and body
  // rows and columns count from 1.
  EXPECT_EQ(SizesOf(g.rowSizes), (std::vector<SInt16>{0, rowHeight, rowHeight}));
  std::vector<SInt16> widths{0, 0, 0, 0};
  for (SInt16 c = 1; c <= 3; ++c)
    for (SInt16 r = 1; r <= 2; ++r)
      widths[size_t(c)] =
          std::max<SInt16>(widths[size_t(c)], SInt16(StringWidth(nbtest::PStr(CellText(r, c))) + 10));
  EXPECT_EQ(SizesOf(g.columnSizes), widths);
  /* G + every present entry + G. */
  const Rect b = g.innard.item.bounds;
  // The absent band adds neither a size nor a gap of its own, so the width is one leading pixel
  // plus each column with the pixel that closes it.
  EXPECT_EQ(b.right - b.left, 1 + (widths[1] + 1) + (widths[2] + 1) + (widths[3] + 1));
  EXPECT_EQ(b.bottom - b.top, 1 + 2 * (rowHeight + 1));
  EXPECT_EQ(g.innard.item.extent.right, b.right + 3);

  /* Losing the body drops the sizes and the counts. */
  Show(0);
  // Show(0) still lists a body entry with id 0. Clearing the output takes that away too, so the
  // mapping finds no body entry at all.
  Seen().output.clear();
  Lay();
  EXPECT_EQ(Grid().rowCount, 0);
  EXPECT_EQ(Grid().columnSizes, nullptr);
  EXPECT_EQ(Grid().rowSizes, nullptr);
}

TEST_F(TableGrid, LabelsSizeTheBandsAndTheirOwnRowsOrColumns) {
  const std::string longLabel(80, 'W');
  Show(Body(2, 2, [](SInt16, SInt16) { return 1.0; }), TextColumn({"a", "b", "extra row beyond the body"}),
       TextColumn({longLabel, "x"}));
  Lay();
  const SpreadSheetRecord& g = Grid();
  const std::vector<SInt16> columns = SizesOf(g.columnSizes);
  const std::vector<SInt16> rows = SizesOf(g.rowSizes);
  ASSERT_EQ(columns.size(), 3u);
  /* The long column label is cut at 216 + 5; the third row label lies
     beyond the body and does not size the left band. */
  EXPECT_EQ(columns[1], 221);
  // Only "a" and "b" label body rows, and the expectation takes "b" as the wider of the two. Were
  // the third label counted, the band would come out wider.
  EXPECT_EQ(columns[0], SpreadSheetLeftBandWidth(StringWidth(nbtest::PStr("b"))));
  EXPECT_GT(rows[0], 0);

  /* Transposed, the column labels go to the left band. */
  Grid().transposed = 1;
  Lay();
  // The arrays keep the body's sense when the grid is transposed: row sizes then run across, so
  // rowSizes[0] is the width of the left band. The long column label fills it to 216, without the
  // extra 5 of a top-band column.
  EXPECT_EQ(SizesOf(Grid().rowSizes)[0], 216);
  EXPECT_GT(SizesOf(Grid().columnSizes)[0], 0);
}

TEST_F(TableGrid, AutoTransposeIsDecidedOnceFromTheCounts) {
  const double threshold = 2.0;
  const struct {
    SInt16 rows, columns;
    UInt8 transposed;
  } cases[] = {{3, 7, 1}, {3, 5, 0}};
  for (const auto& c : cases) {
    ObjectID grid = OMNewObject(kTSpreadSheetClass, document_);
    // The decision is made once per grid, so each case needs a new one. It takes the fixture's
    // place in grid_ because Lay, AddParam and Grid work on that member; the fixture's own grid is
    // put back at the end of the pass for TearDown to dispose of.
    std::swap(grid, grid_);
    ASSERT_EQ(Attach(grid_, frame_, Block(1, 1, kGatherCells, 0)), kOMDone);
    ASSERT_EQ(AddParam("AutoTranspose", &threshold, sizeof threshold), kOMDone);
    Show(Body(c.rows, c.columns, [](SInt16 r, SInt16 col) { return r + col; }));
    Lay();
    EXPECT_EQ(Grid().transposeDecided, 1);
    EXPECT_EQ(Grid().transposed, c.transposed) << c.rows << " x " << c.columns;
    /* Across sizes follow the displayed columns. */
    EXPECT_EQ(SizesOf(c.transposed ? Grid().rowSizes : Grid().columnSizes).size(),
              size_t((c.transposed ? c.rows : c.columns) + 1));
    /* Decided once: a cleared flag is not set again. */
    Grid().transposed = 0;
    // For 3 x 7 the counts still reach the threshold of 2.0, so only transposeDecided can keep
    // this second layout from transposing again.
    Lay();
    EXPECT_EQ(Grid().transposed, 0);
    OMDisposeObject(&grid_);
    grid_ = grid;
  }
}

TEST_F(TableGrid, CellFormatsBlankRoundClampAndMark) {
  const double values[] = {0.00003, 1.0, 0.5, 0.25, 2.5, 0.0};
  Show(Body(1, 6, [&](SInt16, SInt16 c) { return values[c - 1]; }));
  Lay();
  // Taken before any format is set, to show that the 0.0 in column 6 does print as a plain number
  // and that its later blank comes from the marker format.
  const std::string plainLast = CellText(1, 6);
  for (const char* marker : {"one", "two", "three"}) {
    Str255 s;
    nbtest::SetPascal(s, marker);
    // The value is a whole Pascal string, length byte included, so "one" is sent as 4 bytes. The
    // order of adding matters, as a marker cell picks its string by position.
    ASSERT_EQ(AddParam("MarkerStrings", s, UInt32(s[0]) + 1), kOMDone);
  }
  const struct {
    SInt16 column;
    SInt32 kind;
  } formats[] = {{1, 4}, {2, 4}, {3, 4}, {4, 1}, {5, 5}, {6, 5}};
  for (const auto& f : formats) {
    const CellFormat format{f.kind, 4, 0};
    SetSpreadSheetCellFormatting(grid_, reinterpret_cast<const UInt8*>(&format), 1, f.column);
  }
  /* Clamped into the templates; 0.5 shows as a plain four-digit number. */
  EXPECT_EQ(CellText(1, 1), Template(2, Formatted(0.0001)));
  // With four digits the shown range ends at 0.0001 and 0.9999: 0.00003 is raised to the lower end
  // and 1.0 lowered to the upper, each in a template of its own.
  EXPECT_EQ(CellText(1, 2), Template(3, Formatted(0.9999)));
  EXPECT_EQ(CellText(1, 3), Formatted(0.5));
  // Guards the clamping check above: if both numbers were formatted alike, an unclamped value
  // would pass it as well.
  EXPECT_NE(Formatted(0.0001), Formatted(0.00003));
  EXPECT_EQ(CellText(1, 4), "");
  // Kind 5 rounds the value to a string number: 2.5 becomes 3 and picks the third marker, while
  // 0.0 has no marker and shows nothing.
  EXPECT_EQ(CellText(1, 5), "three");
  EXPECT_EQ(CellText(1, 6), "");
  EXPECT_NE(plainLast, "");

  /* A missing value in a marker cell shows nothing either. */
  SetCell(Grid().bodyVariable, 1, 5, NAN);
  EXPECT_EQ(CellText(1, 5), "");
}

TEST_F(TableGrid, TextExportPlacesEachNoteByTheRowItCarries) {
  Show(Body(2, 2, [](SInt16 r, SInt16 c) { return r * 10 + c; }), TextColumn({"r1", "r2"}),
       TextColumn({"c1", "c2"}));
  /* Listed out of order, and one for a row the grid does not have. */
  AddRowNote(2, "second");
  AddRowNote(9, "nowhere");
  AddRowNote(1, "first");
  Lay();
  // The header line starts with a tab for the empty corner above the row labels. A note follows
  // the last cell of its row after one more tab, and the note for row 9 is left out.
  const std::string expected = "\tc1\tc2\r\nr1\t" + CellText(1, 1) + "\t" + CellText(1, 2) + "\tfirst\r\nr2\t" +
                               CellText(2, 1) + "\t" + CellText(2, 2) + "\tsecond\r\n";
  EXPECT_EQ(Exported(grid_), expected);

  /* Transposed: the notes follow the last line, each after a tab. */
  Grid().transposed = 1;
  // Only the direction has changed, not the variables, so laying out is enough and the mapping and
  // recount are skipped.
  SpreadSheetLayout(grid_, OMGetObjectData(grid_), 0);
  // CellText still takes body coordinates, so the line of c1 reads (1, 1) and then (2, 1). The
  // notes come in row order, not in the order they were added, and no line end follows them.
  const std::string transposed = "\tr1\tr2\r\nc1\t" + CellText(1, 1) + "\t" + CellText(2, 1) + "\r\nc2\t" +
                                 CellText(1, 2) + "\t" + CellText(2, 2) + "\r\n\tfirst\tsecond";
  EXPECT_EQ(Exported(grid_), transposed);

  /* The extent makes room for the widest note. */
  const Rect b = Grid().innard.item.bounds;
  // The note for row 9 is never exported, yet as the widest it still sets the extent. The final 3
  // is the margin a grid without notes has as well.
  EXPECT_EQ(Grid().innard.item.extent.right, b.right + StringWidth(nbtest::PStr("nowhere")) + 1 + 5 + 3);
}

TEST_F(TableGrid, DrawnRulesCloseAboveAFooterRowAndAnEmptyGridIsCrossed) {
  /* Without a body: the crossed frame. */
  SpreadSheetDraw(grid_, OMGetObjectData(grid_));
  const Rect e = Grid().innard.item.bounds;
  const uint32_t white = nbtest::PortPixel(port_, 0, 0);
  EXPECT_NE(nbtest::PortPixel(port_, e.left, SInt16((e.top + e.bottom) / 2)), white);
  // The two samples tell a diagonal from a filled frame: 20 across and 10 down lies on a line from
  // the top left corner that drops one pixel for every two across, and 20 down lies off it.
  EXPECT_NE(nbtest::PortPixel(port_, SInt16(e.left + 20), SInt16(e.top + 10)), white);
  EXPECT_EQ(nbtest::PortPixel(port_, SInt16(e.left + 20), SInt16(e.top + 20)), white);

  /* Four rows of 3 pixels in one column of 10, blank cells; single body
     rules at the edges and none between rows. The sizes are set by hand so
     that no text metric counts. */
  Show(Body(4, 1, [](SInt16 r, SInt16) { return r; }));
  Lay();
  for (SInt16 r = 1; r <= 4; ++r) {
    // Kind 1 shows no text, so a dark pixel in the sampled column can only come from a rule.
    const CellFormat blank{1, 0, 0};
    SetSpreadSheetCellFormatting(grid_, reinterpret_cast<const UInt8*>(&blank), r, 1);
  }
  const UInt8 footer = 1;
  const struct {
    bool footer;
    SInt16 closing, below;
  } cases[] = {{false, 17, 13}, {true, 13, 17}};
  for (const auto& c : cases) {
    if (c.footer) {
      ASSERT_EQ(AddParam("RowFooter", &footer, 1), kOMDone);
    }
    SpreadSheetRecord& g = Grid();
    std::memset(g.rules, 0, sizeof g.rules);
    // Byte 6, the rule between rows, stays 0. A line found between rows 3 and 4 must therefore be
    // the closing rule, byte 7.
    g.rules[4] = g.rules[5] = g.rules[7] = 1;
    reinterpret_cast<SInt16*>(*g.rowSizes)[0] = 0;
    for (int i = 1; i <= 4; ++i) reinterpret_cast<SInt16*>(*g.rowSizes)[i] = 3;
    reinterpret_cast<SInt16*>(*g.columnSizes)[0] = 0;
    reinterpret_cast<SInt16*>(*g.columnSizes)[1] = 10;
    SpreadSheetFitBounds(grid_, OMGetObjectData(grid_), 0);
    const Rect b = Grid().innard.item.bounds;
    // 1 + 4 * (3 + 1) = 17. The leading edge lies at 0, the rule after the empty band at 1, and
    // the lines after the four rows at 5, 9, 13 and 17.
    ASSERT_EQ(b.bottom - b.top, 17);
    // Without erasing, the closing rule drawn at 17 in the first case would still be there when
    // the footer case expects that line to be blank.
    EraseRect(&port_->portRect);
    SpreadSheetDraw(grid_, OMGetObjectData(grid_));
    const SInt16 x = SInt16(b.left + 5);
    /* The leading edge and the rule after the (absent) label band. */
    for (SInt16 y : {0, 1}) EXPECT_NE(nbtest::PortPixel(port_, x, SInt16(b.top + y)), white) << y;
    EXPECT_NE(nbtest::PortPixel(port_, x, SInt16(b.top + c.closing)), white) << c.footer;
    EXPECT_EQ(nbtest::PortPixel(port_, x, SInt16(b.top + c.below)), white) << c.footer;
    // 5 and 9 are the lines between rows, left blank by byte 6, and 2 and 14 lie inside rows 1 and
    // 4.
    for (SInt16 y : {2, 5, 9, 14}) EXPECT_EQ(nbtest::PortPixel(port_, x, SInt16(b.top + y)), white) << y;
  }
}

TEST_F(TableGrid, BoundariesAreFoundWithinThreePixelsAndTheCursorAnswersInsideOnly) {
  Show(Body(1, 2, [](SInt16, SInt16 c) { return c; }));
  Lay();
  SpreadSheetRecord& g = Grid();
  reinterpret_cast<SInt16*>(*g.columnSizes)[0] = 0;
  reinterpret_cast<SInt16*>(*g.columnSizes)[1] = 20;
  reinterpret_cast<SInt16*>(*g.columnSizes)[2] = 30;
  SpreadSheetFitBounds(grid_, OMGetObjectData(grid_), 0);
  const Rect b = Grid().innard.item.bounds;
  /* Column 1 closes at left + 1 + 20, column 2 at left + 1 + 20 + 1 + 30. */
  const struct {
    SInt16 dx, boundary;
  } cases[] = {{21 - 4, -1}, {21 - 3, 1}, {21, 1}, {21 + 1 + 3, 1}, {21 + 5, -1}, {52, 2}, {40, -1}};
  // The first boundary answers from 18 to 25: three pixels before its line at 21 and three past
  // 22, where column 2 begins. -1 means that no boundary is near.
  for (const auto& c : cases)
    EXPECT_EQ(SpreadSheetBoundaryAt(OMGetObjectData(grid_), SInt16(b.left + c.dx)), c.boundary) << c.dx;

  ItemPointMessage m{};
  m.header.target = grid_;
  m.header.code = kItemCursor;
  m.point = Point{SInt16(b.top + 2), SInt16(b.left + 21)};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 1u);
  // The same horizontal position on the boundary, but below the bounds. SpreadSheetBoundaryAt
  // looks at the horizontal alone, so the cursor message has to check the height too.
  m.point = Point{SInt16(b.bottom + 2), SInt16(b.left + 21)};
  ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  EXPECT_EQ(m.value, 0u);
}

TEST_F(TableGrid, StoredBlockReadsBackAndBadSizeArraysAreDropped) {
  Show(Body(2, 3, [](SInt16 r, SInt16 c) { return r + c; }));
  Lay();
  Grid().rules[5] = 2;
  Grid().rowHeightFactor = 1.5f;
  const std::string stored = Stored(grid_);
  const size_t own = kViewItemBlockSize + kInnardBlockSize;
  // Each size array is a four-byte length and two bytes per entry, the label band included: 3
  // columns make 4 entries or 8 bytes, 2 rows make 3 entries or 6 bytes.
  ASSERT_EQ(stored.size(), own + kSpreadSheetBlockSize + 4 + 8 + 4 + 6);
  EXPECT_EQ(nble::GetU32(stored.data() + own + 12), kSpreadSheetBlockTag);

  ObjectID copy = OMNewObject(kTSpreadSheetClass, document_);
  ASSERT_EQ(Read(copy, stored), kOMDone);
  EXPECT_EQ(Stored(copy), stored);
  const SpreadSheetRecord& r = *SpreadSheetOf(OMGetObjectData(copy));
  EXPECT_EQ(r.rules[5], 2);
  EXPECT_EQ(r.rowHeightFactor, 1.5f);
  EXPECT_EQ(SizesOf(r.columnSizes), SizesOf(Grid().columnSizes));

  /* Column sizes one entry short: both arrays go, the block still reads. */
  std::string shortSizes = stored.substr(0, own + kSpreadSheetBlockSize);
  // The new length of 6 is followed by the first three column entries, and the row array is then
  // taken up 4 + 8 bytes into the original. The string needs its explicit size of 4, as it would
  // otherwise end at the first zero byte.
  shortSizes += std::string("\x06\0\0\0", 4) + stored.substr(own + kSpreadSheetBlockSize + 4, 6);
  shortSizes += stored.substr(own + kSpreadSheetBlockSize + 12);
  ASSERT_EQ(Read(copy, shortSizes), kOMDone);
  EXPECT_EQ(SpreadSheetOf(OMGetObjectData(copy))->columnSizes, nullptr);
  EXPECT_EQ(SpreadSheetOf(OMGetObjectData(copy))->rowSizes, nullptr);

  std::string wrongTag = stored;
  nble::PutU32(reinterpret_cast<UInt8*>(wrongTag.data()) + own + 12, 0x00010002);
  EXPECT_EQ(Read(copy, wrongTag), kOMWrongRecordVersion);
  EXPECT_EQ(Read(copy, stored.substr(0, own + 40)), eofErr);
  OMDisposeObject(&copy);
}

TEST_F(TableGrid, NewGridsTakeTheClassDefaultsAndAskForCellFormatEntries) {
  Handle defaults = SpreadSheetClassDefaults();
  ASSERT_NE(defaults, nullptr);
  const UInt8* d = reinterpret_cast<const UInt8*>(*defaults);
  EXPECT_EQ(std::memcmp(Grid().rules, d + kDefaultsRules, kTableRuleCount), 0);
  EXPECT_EQ(Grid().rowHeightFactor, 1.0f);
  EXPECT_EQ(Grid().textSize, 9);
  EXPECT_EQ(Grid().linePattern, 1);
  EXPECT_EQ(Grid().lineWidth, 0x00010000);
  const Rect b = Grid().innard.item.bounds;
  EXPECT_EQ(Grid().innard.indexTable != 0, true);
  SInt16 keyWidth = 0;
  UInt32 recordSize = 0;
  InnardGetIndexSetUp(grid_, &keyWidth, &recordSize);
  EXPECT_EQ(keyWidth, 2);
  EXPECT_EQ(recordSize, 8u);
  (void)b;

  /* An empty grid's minimum size. */
  ItemSizeMessage minimum{};
  minimum.header.target = grid_;
  minimum.header.code = kItemMinimumSize;
  ASSERT_EQ(OMSendMessage(&minimum.header), kOMDone);
  EXPECT_EQ(minimum.size.v, 7);
  EXPECT_EQ(minimum.size.h, 20);
}

TEST_F(TableGrid, BuiltInDefaultsNeverKeepStrayRuleBytes) {
  Handle h = NewHandle(kSpreadSheetDefaultsSize);
  // The filler makes a byte that the built-in defaults fail to write show up in the checks below,
  // where zeroed memory would hide it.
  std::memset(*h, 0xAA, kSpreadSheetDefaultsSize);
  SpreadSheetBuiltInDefaults(h);
  const UInt8* d = reinterpret_cast<const UInt8*>(*h);
  Handle preset = GetIndResource(kTableRulePresetType, 1);
  // Without a preset resource the rules are expected to be zero, not whatever the block held
  // before.
  UInt8 expected[kTableRuleCount] = {};
  if (preset != nullptr) std::memcpy(expected, *preset, kTableRuleCount);
  EXPECT_EQ(std::memcmp(d + kDefaultsRules, expected, kTableRuleCount), 0);
  for (UInt8 rule : expected) EXPECT_LE(rule, 2);
  EXPECT_EQ(nble::GetU32(d), kSpreadSheetDefaultsVersion);
  EXPECT_EQ(nble::GetU16(d + kDefaultsDigits), 3);
  EXPECT_EQ(nble::GetU16(d + kDefaultsFlavour), 0);
  EXPECT_EQ(d[kDefaultsAlternate], 0);
  EXPECT_EQ(d[33], 0);
  float factor = 0;
  std::memcpy(&factor, d + kDefaultsRowFactor, 4);
  EXPECT_EQ(factor, 1.0f);
  DisposeHandle(h);
}

TEST_F(TableGrid, AStoredPreferenceIsTakenOnlyAtItsFullSize) {
  // Builds the stored bytes of a preference of the given size. Its digits value of 6 differs from
  // the built-in 3, so the digits read back tell which of the two the class took.
  const auto sealed = [](size_t size) {
    Handle h = NewHandleClear(Size(size));
    UInt8* d = reinterpret_cast<UInt8*>(*h);
    d[kDefaultsRules] = 2;
    nble::PutU16(d + kDefaultsDigits, 6);
    EXPECT_EQ(SealNamedPreference(h, kSpreadSheetDefaultsVersion), kOMDone);
    std::string bytes(*h, *h + size);
    DisposeHandle(h);
    return bytes;
  };
  const struct {
    size_t size;
    SInt16 digits;
  } cases[] = {{kSpreadSheetDefaultsSize, 6}, {kSpreadSheetDefaultsSize - 1, 3}, {kSpreadSheetDefaultsSize + 2, 3}};
  for (const auto& c : cases) {
    /* The class reads its preference when the classes are installed. */
    TearDown();
    nbtest::UseScratchPreferences();
    nbtest::SetNamedPreferenceBytes("SPSH", sealed(c.size));
    // Each pass tears the fixture down and sets it up again around the new preference, which must
    // be in place first. The calls stay paired, as the test framework's own TearDown closes the
    // last SetUp.
    SetUp();
    Handle h = SpreadSheetClassDefaults();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(nble::GetU16(reinterpret_cast<UInt8*>(*h) + kDefaultsDigits), c.digits) << c.size;
    // Only the accepted preference is sure to give a 2 here. For the refused sizes the grid is
    // just held to the class defaults in force.
    EXPECT_EQ(Grid().rules[0], c.digits == 6 ? 2 : reinterpret_cast<UInt8*>(*h)[kDefaultsRules]) << c.size;
  }
  nbtest::DropScratchPreferences();
}

TEST_F(TableGrid, ResizingByAMappingRescalesTheSizesToTheNewBounds) {
  Show(Body(2, 2, [](SInt16 r, SInt16 c) { return r * 100.0 + c; }));
  Lay();
  Handle data = OMGetObjectData(grid_);
  Rect b = Grid().innard.item.bounds;
  b.right = SInt16(b.left + 2 * (b.right - b.left));
  b.bottom = SInt16(b.top + 2 * (b.bottom - b.top));
  // The bounds are written straight into the record, so the sizes are still the old ones when the
  // resize compares the two.
  Grid().innard.item.bounds = b;
  const std::vector<SInt16> before = SizesOf(Grid().columnSizes);
  SpreadSheetResizeToBounds(grid_, data);
  const std::vector<SInt16> after = SizesOf(Grid().columnSizes);
  const SInt32 total = before[0] + before[1] + before[2];
  const SInt32 available = (b.right - b.left + 1) - 4;
  // Multiplying before the whole-number division keeps the proportions. Sizes 0, 30 and 50 make
  // the grid 83 wide, doubled to 166; 163 are available, which gives 30 * 163 / 80 = 61 and 50 *
  // 163 / 80 = 101.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], before[i] * available / total) << i;
  /* The bounds follow the rescaled sizes. */
  const Rect fitted = Grid().innard.item.bounds;
  // The fractions dropped in scaling can leave the grid a little narrower than asked: 61 and 101
  // make 1 + 62 + 102 = 165 instead of 166.
  EXPECT_EQ(fitted.right - fitted.left, 1 + (after[1] + 1) + (after[2] + 1));
}

}  // namespace
}  // namespace graphtest
