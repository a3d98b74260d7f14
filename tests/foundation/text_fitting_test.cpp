// Text fitting and small interface helpers: squeezing, justification, dimming and placeholders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/pascal_text.h"
#include "support/string_lists.h"
#include "memory_wrappers.h"
#include "support/recorded_alerts.h"
#include "platform/events/events.h"
#include "platform/stdfile/stdfile.h"
#include "platform/display/headless.h"
#include "platform/memory/memory.h"
#include "platform/quickdraw/quickdraw.h"
#include "support/menu_resource.h"
#include "support/qd_ascii.h"
#include "menu_helpers.h"
#include "message_texts.h"
#include "modifier_keys.h"
#include "text_fitting.h"

// The font library keeps its configuration in tables the leak checker cannot
// follow; text is measured here, so its start-up allocations are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

using nbtest::PStr;
using nbtest::Text;

// Reads the titles back in menu order. Items are numbered from 1, and each title is copied out
// before the shared buffer is filled again.
std::vector<std::string> MenuItems(MenuHandle menu) {
  std::vector<std::string> items;
  Str255 text;
  for (SInt16 i = 1; i <= CountMItems(menu); ++i) {
    GetMenuItemText(menu, i, text);
    items.push_back(Text(text));
  }
  return items;
}

class TextFittingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = nbtest::NewTestPort(200, 40);
    ASSERT_NE(port_, nullptr);
    // A known ellipsis lets the tests measure it and look for it at the end of a squeezed string.
    SetEllipsisText(PStr("...").bytes);
    // The placeholders "^0" to "^3" are items 2 to 5 of string list 616. ParamTextInPlace finds
    // nothing to replace without them, as the placeholder test shows at its end.
    for (int k = 0; k < 4; ++k) nbtest::SetIndString(616, short(2 + k), "^" + std::to_string(k));
  }
  // String lists and screen depth outlive a single test, so both are reset here; the dimming test
  // leaves the depth at 8.
  void TearDown() override {
    nbtest::DisposeTestPort(port_);
    nbtest::ForgetIndStrings();
    PlatformSetMainScreenDepth(32);
  }
  GrafPtr port_ = nullptr;
};

TEST_F(TextFittingTest, SqueezeKeepsAPrefixAndTheEllipsis) {
  PStr fits("Mean");
  const SInt16 w = StringWidth(fits.bytes);
  // A width that is exactly enough leaves the string alone, and the result is then that width.
  EXPECT_EQ(SqueezeString(fits.bytes, w), w);
  EXPECT_EQ(Text(fits.bytes), "Mean");

  const std::string original = "Standard deviation of the residuals";
  PStr s(original);
  const SInt16 width = SInt16(StringWidth(s.bytes) / 2);
  // Once the string has been cut, the result is its new length in bytes and no longer a width.
  const SInt16 length = SqueezeString(s.bytes, width);
  EXPECT_EQ(length, s.bytes[0]);
  const std::string squeezed = Text(s.bytes);
  ASSERT_GT(squeezed.size(), 3u);
  EXPECT_EQ(squeezed.substr(squeezed.size() - 3), "...");
  // What stands before the three dots must be an unchanged beginning of the original.
  EXPECT_EQ(original.compare(0, squeezed.size() - 3, squeezed, 0, squeezed.size() - 3), 0);
  EXPECT_LE(StringWidth(s.bytes), width);

  // Nothing fits: one character of the text stays.
  PStr tiny(original);
  SqueezeString(tiny.bytes, 1);
  EXPECT_EQ(Text(tiny.bytes), "S...");
}

TEST_F(TextFittingTest, SqueezeTextCountsBytesThatFitBesideTheEllipsis) {
  const char text[] = "abcdefghij";
  SInt16 outWidth = 0;
  const SInt16 whole = TextWidth(text, 0, 10);
  EXPECT_EQ(SqueezeText(text, 10, whole, &outWidth), 10);
  EXPECT_EQ(outWidth, whole);
  const SInt16 ellipsis = StringWidth(PStr("...").bytes);
  const SInt16 five = TextWidth(text, 0, 5);
  // The text itself is not changed here. The function returns how many bytes fit once room for the
  // ellipsis is set aside, and outWidth covers those bytes alone, so a caller has to add the
  // ellipsis width itself.
  EXPECT_EQ(SqueezeText(text, 10, SInt16(five + ellipsis), &outWidth), 5);
  EXPECT_EQ(outWidth, five);
  // Even with no room at all, one byte is kept.
  EXPECT_EQ(SqueezeText(text, 10, 0, &outWidth), 1);
}

TEST_F(TextFittingTest, JustifiedStringsEndWhereTheirJustificationSays) {
  PStr s("abc");
  const SInt16 w = StringWidth(s.bytes);
  Rect r = {0, 10, 30, 110};
  Point pen;
  // Drawing leaves the pen behind the last character, so its position shows where the text began.
  // Right-justified text ends on the right edge, 110.
  DrawJustifiedString(s.bytes, &r, kJustRight);
  GetPen(&pen);
  EXPECT_EQ(pen.h, 110);
  DrawJustifiedString(s.bytes, &r, kJustLeft);
  GetPen(&pen);
  EXPECT_EQ(pen.h, 10 + w);
  DrawJustifiedString(s.bytes, &r, kJustCenter);
  GetPen(&pen);
  // Half of the free space goes in front, rounded down. With w = 21 that is 79 >> 1 = 39, and the
  // pen ends at 10 + 39 + 21 = 70.
  EXPECT_EQ(pen.h, 10 + ((100 - w) >> 1) + w);
  FontInfo info;
  GetFontInfo(&info);
  // The baseline lies one pixel more than the descent above the bottom of the rectangle: a descent
  // of 3 would put it at 26.
  EXPECT_EQ(pen.v, 30 - info.descent - 1);
  EXPECT_EQ(OnScreenJustification(kJustLeft), kJustLeft);  // the system writes left to right
}

TEST_F(TextFittingTest, DimmedTextKeepsTheForeColourAndPen) {
  Rect r = {0, 0, 30, 200};
  RGBColor before;
  GetForeColor(&before);
  DrawFittedTextDimmed(PStr("Dim").bytes, &r, kJustLeft);
  RGBColor after;
  GetForeColor(&after);
  EXPECT_EQ(after.red, before.red);
  EXPECT_EQ(after.green, before.green);
  // On a shallow screen the text is drawn and then grayed with the pen, whose state comes back.
  PlatformSetMainScreenDepth(8);
  PenState pen;
  GetPenState(&pen);
  DrawFittedTextDimmed(PStr("Dim").bytes, &r, kJustLeft);
  PenState afterPen;
  GetPenState(&afterPen);
  EXPECT_EQ(afterPen.pnMode, pen.pnMode);
}

TEST_F(TextFittingTest, PlaceholdersAreReplacedOnce) {
  PStr s("a^0b^0c^1");
  // The four replacements belong to "^0" to "^3" in that order, and each one fills every
  // occurrence of its placeholder.
  ParamTextInPlace(s.bytes, PStr("X").bytes, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(s.bytes), "aXbXc");  // a nil replacement removes its placeholder

  PStr loop("^0 and ^1");
  ParamTextInPlace(loop.bytes, PStr("^1").bytes, PStr("Y").bytes, nullptr, nullptr);
  EXPECT_EQ(Text(loop.bytes), "^1 and Y");  // inserted text is not scanned again

  PStr self("<^0>");
  // The replacement is the very buffer being edited, so its text has to be taken before the first
  // change. The original "<^0>" then lands whole between the outer brackets.
  ParamTextInPlace(self.bytes, self.bytes, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(self.bytes), "<<^0>>");

  PStr longText(std::string(250, 'x') + "^0");
  // 250 + 10 characters would exceed what the length byte can hold, so the result stops at 255.
  ParamTextInPlace(longText.bytes, PStr("0123456789").bytes, nullptr, nullptr, nullptr);
  EXPECT_EQ(longText.bytes[0], 255);

  nbtest::ForgetIndStrings();  // no placeholders: nothing matches, nothing loops
  PStr unchanged("a^0b");
  ParamTextInPlace(unchanged.bytes, PStr("X").bytes, nullptr, nullptr, nullptr);
  EXPECT_EQ(Text(unchanged.bytes), "a^0b");
}

TEST_F(TextFittingTest, SmallInterfaceServices) {
  Str255 out;
  InitMenus();
  // No menu 300 exists yet, and the answer is an empty string.
  GetMenuIDItemText(300, 1, out);
  EXPECT_EQ(Text(out), "");
  SInt16 menuFile = nbtest::OpenMenuFile({{300, "File", {{"Open"}, {"Close"}}}});
  ASSERT_GT(menuFile, 0);
  GetMenuIDItemText(300, 2, out);
  EXPECT_EQ(Text(out), "Close");
  nbtest::CloseMenuFile(menuFile);

  /* The modifiers are those of the last input the event queue took. */
  nbdisplay::HeadlessDisplay& display = nbdisplay::UseHeadless();
  EventRecord event;
  EXPECT_FALSE(IsCommandKeyDown());
  // The host's Ctrl key acts as Command and its Alt key as Option. A key press counts only after
  // GetNextEvent has taken it, so each check below follows such a call.
  display.KeyDown(47, '.', nbdisplay::kHostCtrl);
  ASSERT_TRUE(GetNextEvent(everyEvent, &event));
  EXPECT_TRUE(IsCommandKeyDown());
  EXPECT_FALSE(IsOptionKeyDown());
  display.KeyDown(47, '.', nbdisplay::kHostCtrl | nbdisplay::kHostAlt);
  ASSERT_TRUE(GetNextEvent(everyEvent, &event));
  EXPECT_TRUE(IsOptionKeyDown());
  // The release carries no modifiers, and once it is taken Command reads as up.
  display.KeyUp(47, '.');
  ASSERT_TRUE(GetNextEvent(everyEvent, &event));
  EXPECT_FALSE(IsCommandKeyDown());

  // The alert is expected to show item 10 of string list 600.
  nbtest::SetIndString(600, 10, "Not available.");
  nbtest::RecordAlerts(1);
  EXPECT_EQ(SorryGuy(), 1);
  EXPECT_EQ(nbtest::LastAlert().kind, 's');
  EXPECT_EQ(nbtest::LastAlert().id, 600);
  EXPECT_EQ(nbtest::LastAlert().text, "Not available.");
}

TEST_F(TextFittingTest, FormatPopupReadsOnlyWholeRecords) {
  // Size of one format record in bytes. A record begins with its name as a length-prefixed string.
  constexpr Size kRecord = 144;
  Handle records = NiceNewHandleClear(kRecord * 2);
  ASSERT_NE(records, nullptr);
  const std::string longName(40, 'n');
  // Five bytes are the length byte and the four letters of "Text".
  std::memcpy(*records, PStr("Text").bytes, 5);
  std::memcpy(*records + kRecord, PStr(longName).bytes, longName.size() + 1);
  FillFormatPopupMenu(3, records, 2);  // claims one record more than the handle holds
  auto items = MenuItems(GetFormatPopupMenu());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], "Text");
  // Names are cut to 31 characters; the one stored has 40.
  EXPECT_EQ(items[1], std::string(31, 'n'));
  // With a count of 0 the items of the earlier call have to go, even though the handle still holds
  // two records.
  FillFormatPopupMenu(0, records, 0);
  EXPECT_TRUE(MenuItems(GetFormatPopupMenu()).empty());
  DisposeHandle(records);
}

}  // namespace
