/*
** Style commands and the common style of a view's selection: the default
** style with nothing selected, the merge of several items' styles, the
** fields each tool offers, and the locked selection.
*/
#include <gtest/gtest.h>

#include "draw_palette.h"
#include "tests/view/view_events_fixture.h"

namespace viewtest {
namespace {

// Adds text items with a known face and size, and reads the common style back from the view. The
// tests change either the selection or the tool and then compare the masks: present tells which
// fields of a style hold a value, while allHave and someHave tell whether all or just some of the
// items have the field.
class ViewStyleTest : public ViewEventsTest {
 protected:
  ObjectID Text(Rect bounds, UInt8 face, SInt16 size) {
    const ObjectID item = Shape(bounds, kTTextClass);
    // A Pascal string: the first byte, 4, is the length of the text after it.
    ViewItemSetTextString(item, reinterpret_cast<ConstStr255Param>("\x04Text"));
    ItemStyleAttributes s{};
    // Only the face and size are marked present, so the item is asked to change nothing else.
    s.present = kStyleFace | kStyleSize;
    s.face = face;
    s.size = size;
    SetStyle(item, s);
    return item;
  }
  // Takes the style by value so that it can fill in allHave and someHave itself; callers set just
  // present and the fields it names. The message points at this local copy, which lives only until
  // the send returns.
  static void SetStyle(ObjectID item, ItemStyleAttributes s) {
    s.allHave = s.someHave = s.present;
    ItemStyleMessage m{};
    m.header.target = item;
    m.header.code = kItemSetStyle;
    m.style = &s;
    m.allParts = 1;
    ASSERT_EQ(OMSendMessage(&m.header), kOMDone);
  }
  ItemStyleAttributes Common() {
    ItemStyleAttributes s{};
    ViewStyleFieldMask(view_, &s);
    return s;
  }
};

TEST_F(ViewStyleTest, WithNothingSelectedCommandsSetTheDefaultStyleOnly) {
  const ObjectID t = Text(Rect{20, 20, 40, 120}, 0, 12);
  view_->textFace = 0;
  // Item 2 of the face menu sets bit 0. The face was cleared above, so the result is exactly 1.
  ViewApplyStyleCommand(view_, kStyleAreaFace, 2, false);   // Bold
  EXPECT_EQ(view_->textFace, 1);
  EXPECT_EQ(StyleOf(t).face, 0) << "no item changes";
  ViewApplyStyleCommand(view_, kStyleAreaFillPattern, 4, false);
  // Item 4 gives 1 - 4 = -3.
  EXPECT_EQ(view_->fillPattern, -3) << "fill pattern item i is 1 - i";
  ViewApplyStyleCommand(view_, kStyleAreaBorderWidth, 4, false);
  // Widths are 16.16 fixed numbers, so 4 is stored as 4 << 16, or 262144.
  EXPECT_EQ(view_->penWidth, 4 << 16);
  ViewApplyStyleCommand(view_, kStyleAreaBorderWidth, 6, false);
  EXPECT_EQ(view_->penWidth, 4 << 16) << "past the menu: nothing";
  // The symbol command, unlike the ones above, leaves the view's default alone when nothing is
  // selected.
  const UInt32 before = view_->arrowheads;
  ViewApplyStyleCommand(view_, kStyleAreaSymbol, 3, false);
  EXPECT_EQ(view_->arrowheads, before);
  EXPECT_TRUE(view_->selectionStyleStale);
}

TEST_F(ViewStyleTest, TheCommonStyleOfTheSelection) {
  // Faces 3 and 2 share only bit 1, so the merged face is 3 & 2 = 2. The face stays present
  // although the two differ, while a differing size is dropped.
  const ObjectID bold9 = Text(Rect{20, 20, 40, 120}, 1 | 2, 9);
  const ObjectID plain12 = Text(Rect{60, 20, 80, 120}, 2, 12);
  Select(bold9);
  Select(plain12);
  ItemStyleAttributes s = Common();
  EXPECT_TRUE(s.present & kStyleFace) << "the face is always merged";
  EXPECT_EQ(s.face, 2) << "only the bits both faces have";
  EXPECT_FALSE(s.present & kStyleSize) << "9 and 12 points differ";
  EXPECT_TRUE(s.someHave & kStyleSize);

  // The third text agrees with the second at 12 points. A merge that looked only at the latest
  // pair would bring the size back, so a field once found to differ has to stay out.
  const ObjectID third = Text(Rect{100, 20, 120, 120}, 2, 12);
  const ObjectID fourth = Text(Rect{140, 20, 160, 120}, 2, 12);
  Select(third);
  s = Common();
  EXPECT_FALSE(s.present & kStyleSize) << "a third text of 12 points";
  Select(fourth);
  s = Common();
  EXPECT_FALSE(s.present & kStyleSize) << "and a fourth";
}

TEST_F(ViewStyleTest, MergingKeepsAgreeingFieldsAndDropsDifferingOnes) {
  ItemStyleAttributes a{}, b{}, c{}, common{};
  a.present = a.allHave = kStyleFillPattern | kStylePenColor;
  a.fillPattern = 3;
  a.color = RGBColor{1, 2, 3};
  b.present = b.allHave = UInt16(kStyleFillPattern | kStylePenColor) | UInt16(kStyleJustification);
  b.fillPattern = 3;
  b.color = RGBColor{1, 2, 4};
  b.justification = -1;
  c.present = c.allHave = kStyleJustification;
  c.justification = 1;
  UInt16 differing = 0;
  // The last argument marks the first item, whose fields start the common record; later items are
  // merged with false.
  ViewMergeItemStyle(&common, &a, &differing, true);
  ViewMergeItemStyle(&common, &b, &differing, false);
  EXPECT_EQ(differing, kStylePenColor) << "colours compared as triples";
  EXPECT_EQ(common.justification, -1) << "a field new to the common record is copied";
  // The test sets present itself between two merges: every field seen so far except those that
  // differ. Here that leaves the fill pattern and the justification, so the next merge has a
  // justification of -1 to compare with 1.
  common.present = UInt16((a.present | b.present) & ~differing);
  ViewMergeItemStyle(&common, &c, &differing, false);
  EXPECT_EQ(differing, UInt16(kStylePenColor) | UInt16(kStyleJustification));
  // The first two styles have no field that the third has too, except the justification, which the
  // first lacks. Nothing is common to all three.
  EXPECT_EQ(common.allHave, 0);
  EXPECT_EQ(common.someHave, UInt16(kStyleFillPattern | kStylePenColor) | UInt16(kStyleJustification));
}

TEST_F(ViewStyleTest, WithNothingSelectedTheToolChoosesTheFields) {
  // The closed shapes from rectangle to spline share the mask 0x02E8. The arc adds 0x0100 to it
  // and the round rectangle adds 0x0800.
  const struct {
    SInt16 tool;
    UInt16 fields;
  } cases[] = {
      {kToolArrow, 0x0FFF}, {kToolText, 0x001F},      {kToolLine, 0x01C8},
      {kToolArc, 0x03E8},   {kToolRoundRect, 0x0AE8}, {kToolRectangle, 0x02E8},
      {kToolOval, 0x02E8},  {kToolPolygon, 0x02E8},   {kToolSpline, 0x02E8},
  };
  for (const auto& c : cases) {
    // With an empty selection the fields follow the view's current tool, so setting the tool is
    // enough to change the answer.
    ViewToolsOf(view_)->tool = c.tool;
    const ItemStyleAttributes s = Common();
    EXPECT_EQ(s.present, c.fields) << "tool " << c.tool;
    EXPECT_EQ(s.someHave, c.fields) << "tool " << c.tool;
  }
  ViewToolsOf(view_)->tool = kToolLine;
  EXPECT_FALSE(Common().someHave & kStyleFont) << "the font item is disabled";
}

TEST_F(ViewStyleTest, ALockedItemInTheSelectionStopsTheCommand) {
  RecordAlerts();
  const ObjectID a = Shape(Rect{20, 20, 60, 80});
  const ObjectID b = Shape(Rect{100, 100, 150, 200});
  Select(a);
  Select(b);
  // Run once with both items unlocked, to show that the command does reach each of them before one
  // is locked.
  ViewApplyStyleCommand(view_, kStyleAreaPenPattern, 3, false);
  EXPECT_EQ(StyleOf(a).penPattern, 3);
  EXPECT_EQ(StyleOf(b).penPattern, 3);
  ItemByteMessage lock{};
  lock.header.target = b;
  lock.header.code = kItemSetFlags;
  lock.value = kItemLocked;
  OMSendMessage(&lock.header);
  // Counted right before the refused command, so that exactly one alert can be put down to it.
  const SInt32 alerts = nbtest::AlertCount();
  ViewApplyStyleCommand(view_, kStyleAreaPenPattern, 5, false);
  // Item a is not locked, yet it keeps pattern 3 too: one locked item stops the command for the
  // whole selection.
  EXPECT_EQ(StyleOf(a).penPattern, 3) << "nothing changes";
  EXPECT_EQ(StyleOf(b).penPattern, 3);
  EXPECT_EQ(nbtest::AlertCount(), alerts + 1);
  Str255 text;
  GetIndString(text, 1109, 4);
  EXPECT_NE(LastAlertText().find(std::string(reinterpret_cast<const char*>(text + 1), text[0])), std::string::npos);
}

}  // namespace
}  // namespace viewtest
