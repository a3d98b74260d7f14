// The 'DCmd' reader: fields in stored order with their pads, and templates
// cut short or claiming more items than they hold, which are read up to
// their last whole item and never beyond their bytes.
#include <gtest/gtest.h>

#include "tests/ui/dcmd_writer.h"
#include "dialogs/dialog_template.h"

namespace {

using nbtest::DCmdWriter;

// The vector's size is the only bound handed to the reader, so a test shortens a template simply
// by resizing its bytes.
bool Read(const std::vector<char>& bytes, CmdoTemplate* t) {
  return ReadCmdoTemplate(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), t);
}

TEST(DialogTemplate, ReadsEveryKindWithItsPads) {
  DCmdWriter w(10005, "Odd");  // odd title length: padded header
  w.Button({10, 10, 30, 80}, "OK", true, 2, {3, -4});
  w.Edit({40, 10, 56, 60}, {40, 70, 56, 150}, 8, "Value", "0.5", "0", "1");
  w.PopUp({70, 10, 86, 60}, {70, 70, 90, 150}, "Pick", {"a", "bc", ""});
  w.List({100, 10, 116, 60}, {120, 10, 200, 150}, 1, {"one", "two"});
  w.Radio({210, 10, 230, 80}, "R", true, 0);
  // Written field by field: two rectangles, three strings, then a counted list of lines and a
  // counted list of icon numbers, with a pad wherever the byte count before it may be odd.
  w.Item(17).R({1, 2, 3, 4}).R({5, 6, 7, 8}).Str("ic").Counted("").Counted("h2");
  w.Pad().I16(1).Str("x").Pad().I16(2).I16(300).I16(301).Pad();
  w.Item(99);  // unknown kind: no data
  CmdoTemplate t;
  ASSERT_TRUE(Read(w.Bytes(), &t));
  EXPECT_EQ(t.windowKind, 10005);
  EXPECT_EQ(t.title, "Odd");
  ASSERT_EQ(t.items.size(), 7u);
  EXPECT_EQ(t.items[0].flag, 1);
  // The -4 shows that links are read as signed 16-bit values.
  EXPECT_EQ(t.items[0].links, (std::vector<SInt16>{3, -4}));
  EXPECT_EQ(t.items[0].help2, "help");
  EXPECT_EQ(t.items[1].text, "0.5");
  EXPECT_EQ(t.items[1].maxText, "1");
  EXPECT_EQ(CmdoValueDataType(t.items[1].valueType), 14);
  EXPECT_EQ(t.items[2].lines, (std::vector<std::string>{"a", "bc", ""}));
  EXPECT_EQ(t.items[3].lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(t.items[3].doubleClickButton, 1);
  EXPECT_EQ(t.items[4].flag, 1);
  EXPECT_EQ(t.items[5].lines, (std::vector<std::string>{"x"}));
  EXPECT_EQ(t.items[5].icons, (std::vector<SInt16>{300, 301}));
  EXPECT_EQ(t.items[5].help2, "h2");
  // An item of unknown kind still takes its place in the list, carrying its kind, which is why
  // seven items are expected.
  EXPECT_EQ(t.items[6].kind, 99);
}

TEST(DialogTemplate, StopsAtTheResourceEndWhateverTheCountClaims) {
  DCmdWriter w;
  w.Button({10, 10, 30, 80}, "OK").CheckBox({40, 10, 60, 80}, "Check").Static({70, 10, 90, 200}, "Text");
  std::vector<char> whole = w.Bytes();
  // The smaller of the two limits wins. With all bytes kept, 200 declared items give 3 and 2 give
  // 2. Dropping one byte still leaves the third item whole, while dropping two loses it. A
  // negative count reads as no items.
  struct Case {
    size_t keep;   // bytes kept
    int declared;  // item count written
    size_t items;  // items read
  } cases[] = {
      {whole.size(), 3, 3},       {whole.size(), 200, 3},     {whole.size(), 2, 2},
      {whole.size() - 1, 3, 3},  {whole.size() - 2, 3, 2},  {whole.size() - 10, 3, 2}, {10, 3, 0},
      {whole.size(), -5, 0},
  };
  for (const Case& c : cases) {
    std::vector<char> bytes = w.Bytes(c.declared);
    bytes.resize(c.keep);
    CmdoTemplate t;
    // A shortfall among the items is no failure: the read succeeds even when it yields none, as
    // with 10 bytes kept.
    EXPECT_TRUE(Read(bytes, &t)) << c.keep;
    EXPECT_EQ(t.items.size(), c.items) << "kept " << c.keep << " declared " << c.declared;
  }
}

TEST(DialogTemplate, RefusesAHeaderThatDoesNotFit) {
  DCmdWriter w(1, "Long title");
  std::vector<char> bytes = w.Bytes();
  for (size_t keep : {size_t(0), size_t(3), size_t(6)}) {
    std::vector<char> cut(bytes.begin(), bytes.begin() + long(keep));
    CmdoTemplate t;
    EXPECT_FALSE(Read(cut, &t)) << keep;
  }
  // A null pointer is refused although the length passed with it claims 10 bytes.
  CmdoTemplate t;
  EXPECT_FALSE(ReadCmdoTemplate(nullptr, 10, &t));
}

}  // namespace
