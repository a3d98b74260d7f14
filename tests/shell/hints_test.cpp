// Hints: the slots and their lifetimes, the balloon echo rule, alert hints
// as alert boxes, hints from resources, the window coming back after a
// close, the stored preferences and the 'Wst#' reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "application_object.h"
#include "hints.h"
#include "platform/resources/resource_manager.h"
#include "support/scratch_preferences.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "shell_fixture.h"
#include "window_class.h"

namespace {

constexpr UInt8 kKeyReturn = 0x24;

/* A stored 'PREF' "HINT" record: little-endian, checksum over every byte
   but the checksum's own, each as a signed byte. */
std::string HintRecord(UInt8 alertsToWindow, UInt8 wished, UInt32 version = kHintPreferencesVersion) {
  std::vector<UInt8> b(kHintPreferencesBytes, 0);
  for (int i = 0; i < 4; ++i) b[i] = UInt8(version >> (8 * i));
  b[8] = b[9] = b[10] = b[11] = 1;  // every kind opens the window
  b[13] = alertsToWindow;
  b[14] = wished;
  b[16] = 3;  // font 3
  b[18] = 0xC8;  // size 200: a byte that counts as negative
  SInt32 sum = 0;
  for (size_t i = 0; i < b.size(); ++i)
    if (i < 4 || i >= 8) sum += SInt8(b[i]);
  for (int i = 0; i < 4; ++i) b[4 + i] = UInt8(UInt32(sum) >> (8 * i));
  return std::string(b.begin(), b.end());
}

class Hints : public shelltest::ShellTest {
 protected:
  /* The record is read at class initialisation, when the classes are
     installed. */
  void Install(const std::string& record) {
    ShellTest::TearDown();
    nbtest::UseScratchPreferences();
    if (!record.empty()) nbtest::SetNamedPreferenceBytes("HINT", record);
    ShellTest::SetUp();
  }
  void TearDown() override {
    ShellTest::TearDown();
    nbtest::DropScratchPreferences();
  }
  static void Send(SInt16 kind, const std::string& text) {
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    SInt32 n = SInt32(text.size());
    switch (kind) {
      case kAlertHint: DisplayAlertHint(n, t); break;
      case kErrorHint: DisplayErrorHint(n, t); break;
      case kBalloonHint: DisplayBalloonHint(n, t, nullptr, Point{0, 0}); break;
      default: DisplayInformationalHint(n, t); break;
    }
  }
  static std::string ShownAlertText() {
    Str255 text;
    PlatformParamText(0, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
};

TEST_F(Hints, EachKindKeepsItsTextForItsLifetime) {
  Install(HintRecord(1, 1));
  struct Step {
    SInt16 kind;
    const char* text;
    const char* shown;  // slots in kind order, two returns apart
  } steps[] = {
      {kInformationalHint, "I", "I"},
      {kErrorHint, "E", "E\r\rI"},
      {kBalloonHint, "B", "E\r\rB\r\rI"},
      {kAlertHint, "A", "A\r\rB"},  // the error at its second further hint, the note at its third
      {kInformationalHint, "I2", "A\r\rB\r\rI2"},
      {kErrorHint, "E2", "E2\r\rB\r\rI2"},  // a second error is shown; the balloon stays
      {kBalloonHint, "B2", "E2\r\rB2\r\rI2"},
      // An empty text clears its kind's place without leaving its breaks
      // before the texts after it (a formula window's good Apply).
      {kErrorHint, "", "B2"},  // the note at its third further hint
      {kAlertHint, "", "B2"},
      {kInformationalHint, "I3", "B2\r\rI3"},
  };
  for (const Step& s : steps) {
    Send(s.kind, s.text);
    EXPECT_EQ(HintsWindowText(), s.shown) << "after " << s.text;
  }
  EXPECT_TRUE(HintsWindowShowing());
  EXPECT_NE(ApplicationHintsObject(), 0u);
}

TEST_F(Hints, TheCurrentBalloonTextIsNotRepeatedAsAnotherHint) {
  Install(HintRecord(1, 1));
  Send(kBalloonHint, "Drag to resize");
  Send(kInformationalHint, "Drag to resize");
  Send(kErrorHint, "Drag to resize");
  EXPECT_EQ(HintsWindowText(), "Drag to resize");
  ClearAllHints();
  EXPECT_EQ(HintsWindowText(), "");
}

TEST_F(Hints, AlertHintsGoToAnAlertBoxCutTo255Characters) {
  Install("");  // defaults: alert hints are alert boxes
  const unsigned char none[1] = {0};
  DisplayAlertHint(0, none);  // nothing is shown (a shown alert would wait for a key)
  DisplayAlertHintWithLevel(5, reinterpret_cast<const unsigned char*>("Level"), 0);
  std::string longText(300, 'x');
  longText[254] = 'y';
  display_->Type(kKeyReturn, 13);
  Send(kAlertHint, longText);
  EXPECT_EQ(ShownAlertText(), longText.substr(0, 255));
  EXPECT_EQ(HintsWindowText(), "") << "nothing went to the window";
}

TEST_F(Hints, HintsFromResources) {
  Install(HintRecord(1, 1));
  Str255 welcome;
  {
    Handle h = GetResource(kLongStringListType, 603);
    ASSERT_NE(h, nullptr);
    const UInt8* text = nullptr;
    SInt32 length = 0;
    ASSERT_TRUE(FindLongStringEntry(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), 1, &text, &length));
    ASSERT_GT(length, 20);
    welcome[0] = UInt8(length);
    std::memcpy(welcome + 1, text, size_t(length));
  }
  const std::string welcomeText(reinterpret_cast<const char*>(welcome + 1), welcome[0]);
  struct Case {
    const char* what;
    SInt16 id, index;
    ResType type;
    SInt16 kind;
    std::string shown;
  } cases[] = {
      {"kind 2 shows nothing", 603, 1, kLongStringListType, kBalloonHint, ""},
      {"an index past the list shows nothing", 603, 2, kLongStringListType, kInformationalHint, ""},
      {"a missing list shows nothing", 31999, 1, kLongStringListType, kErrorHint, ""},
      {"index 0 names entry 1", 603, 0, kLongStringListType, kInformationalHint, welcomeText},
      {"an unknown type shows nothing", 603, 1, 'TEXT', kErrorHint, ""},
  };
  for (const Case& c : cases) {
    ClearAllHints();
    DisplayNonBalloonHintFromRes(c.id, c.index, c.type, c.kind, 2);
    EXPECT_EQ(HintsWindowText(), c.shown) << c.what;
  }
  ClearAllHints();
  DisplayInformationalHintFromRes(603, 1);
  EXPECT_EQ(HintsWindowText(), welcomeText);
}

TEST_F(Hints, AClosedWindowComesBackForAKindThatOpensIt) {
  Install("");  // defaults: errors open the window, informational hints do not
  Send(kInformationalHint, "quiet");
  EXPECT_FALSE(HintsWindowShowing());
  Send(kErrorHint, "loud");
  ASSERT_TRUE(HintsWindowShowing());
  EXPECT_EQ(HintsWindowText(), "loud\r\rquiet") << "a hint kept while hidden shows with the window";
  ObjectID hints = ApplicationHintsObject();
  ASSERT_EQ(CloseObjectWindow(hints), kOMDone);
  EXPECT_FALSE(HintsWindowShowing());
  EXPECT_TRUE(OMValidObjectID(hints)) << "closing only hides";
  Send(kErrorHint, "again");
  EXPECT_TRUE(HintsWindowShowing());
  EXPECT_EQ(ApplicationHintsObject(), hints);
}

TEST_F(Hints, AWindowTheUserClosedStaysClosedAtTheNextStart) {
  Install("");
  ASSERT_TRUE(HintsWished());
  Send(kErrorHint, "loud");
  ASSERT_TRUE(HintsWindowShowing());
  /* Windows closed because the program quits keep the choice. */
  WinCloseMessage quitting{};
  quitting.header.target = ApplicationHintsObject();
  quitting.header.code = kWinClose;
  quitting.quitting = 1;
  ASSERT_EQ(OMSendMessage(&quitting.header), kOMDone);
  EXPECT_TRUE(HintsWished());
  Send(kErrorHint, "louder");
  ASSERT_TRUE(HintsWindowShowing());
  ASSERT_EQ(CloseObjectWindow(ApplicationHintsObject()), kOMDone);
  EXPECT_FALSE(HintsWished());
  /* The choice is in the preferences file, where the next start reads it. */
  const std::string stored = nbtest::NamedPreferenceBytes("HINT");
  ASSERT_EQ(stored.size(), size_t(kHintPreferencesBytes));
  EXPECT_EQ(stored[14], 0) << "hints wished";
  Install(stored);
  EXPECT_FALSE(HintsWished());
}

TEST_F(Hints, OnlyASoundStoredRecordReplacesTheDefaults) {
  std::string badSum = HintRecord(0, 0);
  badSum[14] = 2;
  struct Case {
    const char* what;
    std::string record;
    bool wished;
  } cases[] = {
      {"no record", "", true},
      {"a sound record", HintRecord(0, 0), false},
      {"a wrong checksum", badSum, true},
      {"another version", HintRecord(0, 0, 0x00010001), true},
  };
  for (const Case& c : cases) {
    Install(c.record);
    EXPECT_EQ(HintsWished() != 0, c.wished) << c.what;
  }
}

TEST(LongStringList, EntriesAreFoundOnlyInsideTheList) {
  auto list = [](std::initializer_list<std::string> entries, SInt16 count) {
    std::vector<UInt8> b(2);
    std::memcpy(b.data(), &count, 2);
    for (const std::string& e : entries) {
      SInt16 n = SInt16(e.size());
      b.insert(b.end(), reinterpret_cast<UInt8*>(&n), reinterpret_cast<UInt8*>(&n) + 2);
      b.insert(b.end(), e.begin(), e.end());
      if (e.size() % 2 != 0) b.push_back(0);
    }
    return b;
  };
  std::vector<UInt8> good = list({"abc", "wxyz"}, 2);
  struct Case {
    const char* what;
    std::vector<UInt8> bytes;
    SInt16 index;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"the second entry after a pad byte", good, 2, "wxyz"},
      {"index 0 names entry 1", good, 0, "abc"},
      {"past the count", good, 3, nullptr},
      {"a negative index", good, -1, nullptr},
      {"a count larger than the entries", list({"abc"}, 2), 2, nullptr},
      {"a length past the end", std::vector<UInt8>(good.begin(), good.end() - 1), 2, nullptr},
      {"a negative length", list({std::string()}, 1), 1, ""},
      {"too short for a count", std::vector<UInt8>(1, 1), 1, nullptr},
  };
  cases[6].bytes[2] = 0xFF;
  cases[6].bytes[3] = 0xFF;
  cases[6].found = nullptr;
  for (const Case& c : cases) {
    const UInt8* text = nullptr;
    SInt32 length = 0;
    bool found = FindLongStringEntry(c.bytes.data(), c.bytes.size(), c.index, &text, &length);
    EXPECT_EQ(found, c.found != nullptr) << c.what;
    if (found && c.found != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), size_t(length)), c.found) << c.what;
    }
  }
}

}  // namespace
