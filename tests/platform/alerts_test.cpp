// Alerts from 'ALRT' and 'DITL' resources: the modal loop answers the item
// clicked or the default item on Return, gives every event to the filter
// first, substitutes ParamText in static texts, follows the stages, and
// refuses missing or damaged resources with -1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/dialogs/dialogs.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "support/pascal_text.h"
#include "support/temp_folder.h"
#include "support/wm_fixture.h"

namespace {

using nbtest::At;
using nbtest::PStr;

constexpr SInt16 kAlertID = 700;
constexpr Rect kAlertBounds = {100, 120, 220, 420};
constexpr Rect kOkBox = {80, 200, 100, 280};
constexpr Rect kCancelBox = {80, 100, 100, 180};
constexpr char kReturn = 13;

/* Records in the processor's order, as the Resource Manager holds them. */
void Word(std::vector<char>& b, SInt16 v) {
  const char* p = reinterpret_cast<const char*>(&v);
  b.insert(b.end(), p, p + 2);
}
void Box(std::vector<char>& b, Rect r) {
  Word(b, r.top);
  Word(b, r.left);
  Word(b, r.bottom);
  Word(b, r.right);
}
void Item(std::vector<char>& b, Rect r, UInt8 type, const std::string& data) {
  b.insert(b.end(), 4, 0);
  Box(b, r);
  b.push_back(char(type));
  b.push_back(char(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  if (data.size() & 1) b.push_back(0);
}
void Add(const std::vector<char>& bytes, ResType type, SInt16 id) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  AddResource(h, type, id, PStr(""));
}

class Alerts : public nbtest::HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    ASSERT_EQ(PlatformCreateResFilePath((folder_ / "alerts.rsrc").c_str()), noErr);
    ref_ = PlatformOpenResFilePath((folder_ / "alerts.rsrc").c_str(), 3);
    ASSERT_GE(ref_, 0);
    InitDialogs(nullptr);
    ParamText(PStr(""), PStr(""), PStr(""), PStr(""));
  }
  void TearDown() override {
    CloseResFile(ref_);
    HeadlessScreen::TearDown();
  }
  /* OK (1), Cancel (2), a static text (3); stages as given. Without
     Cancel, OK (1) and the text (2). */
  void MakeAlert(UInt16 stages, size_t truncateDitl = 0, bool withCancel = true) {
    std::vector<char> alrt;
    Box(alrt, kAlertBounds);
    Word(alrt, kAlertID);
    Word(alrt, SInt16(stages));
    Add(alrt, 'ALRT', kAlertID);
    std::vector<char> ditl;
    Word(ditl, withCancel ? 2 : 1);
    Item(ditl, kOkBox, ctrlItem + btnCtrl, "OK");
    if (withCancel) Item(ditl, kCancelBox, ctrlItem + btnCtrl, "Cancel");
    Item(ditl, {10, 60, 70, 290}, statText | itemDisable, "Cannot open ^0 (^1).");
    if (truncateDitl > 0) ditl.resize(truncateDitl);
    Add(ditl, 'DITL', kAlertID);
  }
  static Point InAlert(const Rect& box) {
    return At(SInt16(kAlertBounds.left + (box.left + box.right) / 2),
              SInt16(kAlertBounds.top + (box.top + box.bottom) / 2));
  }
  nbtest::TempFolder folder_{"nb-alerts"};
  SInt16 ref_ = -1;
};

constexpr UInt16 kShownAllStages = 0x4444;

TEST_F(Alerts, ClickOnAButtonAnswersItsItem) {
  MakeAlert(kShownAllStages);
  display_->Click(InAlert(kCancelBox));
  EXPECT_EQ(StopAlert(kAlertID, nullptr), 2);
  EXPECT_EQ(PlatformFrontAlert(), nullptr) << "the alert's window is gone";
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(Alerts, ReturnAnswersTheDefaultItemOfTheStage) {
  struct Case {
    UInt16 stages;
    SInt16 expected;
  } cases[] = {{0x4444, 1}, {0xCCCC, 2}};
  for (const Case& c : cases) {
    ResetAlertStage();
    MakeAlert(c.stages);
    display_->Type(0x24, kReturn);
    EXPECT_EQ(Alert(kAlertID, nullptr), c.expected);
    RemoveResource(Get1Resource('ALRT', kAlertID));
    RemoveResource(Get1Resource('DITL', kAlertID));
  }
}

/* Escape acknowledges a notice of one button; with two it answers
   nothing by itself (only a filter's Cancel takes it), so the click that
   follows it decides. */
TEST_F(Alerts, EscapeAnswersTheOnlyButton) {
  MakeAlert(kShownAllStages, 0, false);
  display_->Type(0x35, 27);
  EXPECT_EQ(StopAlert(kAlertID, nullptr), 1);
  EXPECT_EQ(PlatformFrontAlert(), nullptr);
  RemoveResource(Get1Resource('ALRT', kAlertID));
  RemoveResource(Get1Resource('DITL', kAlertID));
  MakeAlert(kShownAllStages);
  display_->Type(0x35, 27);
  display_->Click(InAlert(kCancelBox));
  EXPECT_EQ(CautionAlert(kAlertID, nullptr), 2);
}

std::vector<UInt16> gSeen;
std::string gText;
SInt16 gOkType = 0;
std::string gOkTitle;

Boolean CancelOnC(DialogPtr d, EventRecord* e, SInt16* itemHit) {
  gSeen.push_back(e->what);
  Str255 text;
  GetDialogItemText(d, 3, text);
  gText.assign(reinterpret_cast<char*>(text + 1), text[0]);
  Handle h = nullptr;
  Rect box;
  GetDialogItem(d, 1, &gOkType, &h, &box);
  Str255 title = {0};
  GetControlTitle(reinterpret_cast<ControlHandle>(h), title);
  gOkTitle.assign(reinterpret_cast<char*>(title + 1), title[0]);
  if (e->what == keyDown && (e->message & charCodeMask) == 'c') {
    *itemHit = 2;
    return true;
  }
  return false;
}

TEST_F(Alerts, FilterSeesEveryEventAndTheSubstitutedItems) {
  MakeAlert(kShownAllStages);
  ParamText(PStr("data.nkv"), PStr("damaged"), nullptr, nullptr);
  gSeen.clear();
  display_->Type(0x08, 'c');
  EXPECT_EQ(CautionAlert(kAlertID, CancelOnC), 2);
  EXPECT_FALSE(gSeen.empty());
  EXPECT_EQ(gSeen.back(), UInt16(keyDown));
  EXPECT_EQ(gText, "Cannot open data.nkv (damaged).");
  EXPECT_EQ(gOkType, ctrlItem + btnCtrl);
  EXPECT_EQ(gOkTitle, "OK");
}

TEST_F(Alerts, StagesDecideWhetherTheAlertShows) {
  // Stage 1 shown, stage 2 silent and hidden, stages 3 and 4 shown.
  MakeAlert(0x4404);
  display_->Type(0x24, kReturn);
  EXPECT_EQ(NoteAlert(kAlertID, nullptr), 1);
  EXPECT_EQ(NoteAlert(kAlertID, nullptr), -1);
  display_->Type(0x24, kReturn);
  EXPECT_EQ(NoteAlert(kAlertID, nullptr), 1);
}

TEST_F(Alerts, MissingOrDamagedResourcesAnswerMinusOne) {
  EXPECT_EQ(Alert(kAlertID, nullptr), -1);
  MakeAlert(kShownAllStages, 20);
  EXPECT_EQ(Alert(kAlertID, nullptr), -1);
  EXPECT_EQ(FrontWindow(), nullptr);
}

TEST_F(Alerts, NilParamTextKeepsTheEarlierText) {
  ParamText(PStr("a"), PStr("b"), PStr("c"), PStr("d"));
  ParamText(PStr("x"), nullptr, nullptr, nullptr);
  Str255 text;
  const char* expected[] = {"x", "b", "c", "d"};
  for (SInt16 i = 0; i < 4; ++i) {
    PlatformParamText(i, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), expected[i]);
  }
}

}  // namespace
