// The window layer: placement rules, selection and showing across the
// three layers, nested suspension, and the alert wrappers with their
// default filter on the program's own alerts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell_fixture.h"
#include "window_fixture.h"
#include "support/pascal_text.h"
#include "support/scratch_resources.h"
#include "thermometer.h"
#include "window_layer.h"

namespace {

using nbtest::At;
using nbtest::PStr;

// Drives the window layer on a headless screen and reads the outcome from the window list and the
// window records as well as from the layer's own queries. Windows made through the first fixture
// are remembered and disposed after the test. Where an alert is to be answered by key, the key is
// queued before the alert call, because the call returns only once the alert is over. The last
// test runs in the shell's fixture instead, since its dialogs are modal through their objects and
// not through the window record.
constexpr SInt16 kFloaterProcID = 2058;
// Type() takes the key code and the character separately, so a case supplies both: Return is 0x24
// with character 13, Escape 0x35 with 27.
constexpr UInt8 kKeyReturn = 0x24, kKeyEscape = 0x35, kKeyD = 0x02, kKeyS = 0x01, kKeyX = 0x07;

class WindowLayer : public shelltest::LayerTest {
 protected:
  // Disposes what the test left behind. The validity check lets a test dispose a window itself
  // without a second disposal here.
  void TearDown() override {
    for (WindowPtr w : made_)
      if (WLValidWindow(w)) WLDisposeWindow(w);
    // The base comes last: it disposes the registry, resets the layer's state and takes the screen
    // down, and the windows need those until they are gone.
    LayerTest::TearDown();
  }

  // Bounds run top, left, bottom, right, so the default window is 100 high and 200 wide. A refused
  // window is reported by EXPECT and returned as null; ASSERT cannot be used in a function that
  // returns a value.
  WindowPtr Make(SInt16 procID, Rect bounds = {100, 100, 200, 300}, WindowPtr behind = kWLInFront,
                 bool visible = true) {
    WindowPtr w = nullptr;
    EXPECT_EQ(WLNewWindow(&w, nullptr, &bounds, PStr("W"), visible, procID, behind, kTrue, 0), noErr);
    if (w != nullptr) made_.push_back(w);
    return w;
  }

  // Walks the window list from front to back. Hidden windows are in that list too, so an index
  // here is a place in the list, not among what the screen shows.
  static std::vector<WindowPtr> ListOrder() {
    std::vector<WindowPtr> order;
    for (WindowPeek w = LMGetWindowList(); w != nullptr; w = w->nextWindow)
      order.push_back(reinterpret_cast<WindowPtr>(w));
    return order;
  }
  // Reads the highlight flag in the window record itself, so the tests see the state the window
  // was left in and not the layer's opinion of it.
  static bool Hilited(WindowPtr w) { return reinterpret_cast<WindowPeek>(w)->hilited != 0; }

  std::vector<WindowPtr> made_;
};

TEST_F(WindowLayer, PlacementAgainstTheLayersIsRefused) {
  WindowPtr document = Make(documentProc);
  WindowPtr floater = Make(kFloaterProcID);
  const struct {
    const char* what;
    SInt16 procID;
    WindowPtr behind;
  } cases[] = {
      {"a floater at the back", kFloaterProcID, nullptr},
      {"a floater behind a document window", kFloaterProcID, document},
      {"a modal frame at the back", dBoxProc, nullptr},
      {"a modal frame behind a floater", dBoxProc, floater},
  };
  for (const auto& c : cases) {
    // Starts as a junk non-null pointer, so the null check below proves that the refused call
    // cleared it.
    WindowPtr w = reinterpret_cast<WindowPtr>(1);
    Rect bounds = {50, 50, 90, 90};
    EXPECT_EQ(WLNewWindow(&w, nullptr, &bounds, PStr("X"), kTrue, c.procID, c.behind, kFalse, 0), kWLBreaksLayers)
        << c.what;
    EXPECT_EQ(w, nullptr) << c.what;
  }
  EXPECT_EQ(ListOrder().size(), 2u) << "nothing was made";

  // 2070 is 129 * 16 + 6, so taken literally its variant would be 6. The check below expects
  // movableDBoxProc, which is 5: the layer translates such a procID and does not just keep its low
  // bits.
  WindowPtr mapped = Make(2070);
  ASSERT_NE(mapped, nullptr);
  EXPECT_TRUE(WLWindowIsAFloater(mapped)) << "procIDs above 2064 become floaters";
  EXPECT_EQ(GetWVariant(mapped), movableDBoxProc);
  // The counterpart of the refusals above: behind a floater is a legal place for another floater.
  WindowPtr behindFloater = Make(kFloaterProcID, {60, 60, 90, 90}, floater);
  EXPECT_TRUE(WLWindowIsAFloater(behindFloater));
}

TEST_F(WindowLayer, DocumentWindowsStayBehindTheFloaters) {
  // The floater is made first on purpose. Both documents then ask for the front, and would cover
  // it if the layer took kWLInFront literally.
  WindowPtr floater = Make(kFloaterProcID, {30, 400, 100, 500});
  WindowPtr first = Make(documentProc, {100, 100, 200, 300});
  WindowPtr second = Make(documentProc, {120, 120, 220, 320});
  EXPECT_EQ(ListOrder(), (std::vector<WindowPtr>{floater, second, first})) << "made in front = behind the floater";
  EXPECT_EQ(WLFrontNonFloatingWindow(), second);

  // Selecting reorders within the document layer only: first passes second and takes over the
  // highlight, while index 0 still belongs to the floater.
  WLSelectWindow(first);
  EXPECT_EQ(ListOrder(), (std::vector<WindowPtr>{floater, first, second}));
  EXPECT_TRUE(Hilited(first));
  EXPECT_FALSE(Hilited(second));
  EXPECT_TRUE(Hilited(floater)) << "floaters look active with the document window";
  EXPECT_EQ(WLFirstVisibleFloatingWindow(), floater);
  EXPECT_EQ(WLFirstFloatingWindow(), floater);
}

TEST_F(WindowLayer, SelectingBehindAModalDialogKeepsTheDialogInFront) {
  WindowPtr back = Make(documentProc, {100, 100, 200, 300});
  WindowPtr other = Make(documentProc, {150, 150, 250, 350});
  WindowPtr dialog = Make(dBoxProc, {50, 50, 150, 250});
  // Make() gives the window no dialog kind, so the test writes it into the record. The two ASSERTs
  // then confirm that the layer takes the window for a modal one in front.
  reinterpret_cast<WindowPeek>(dialog)->windowKind = kWLDialogLayer;
  ASSERT_TRUE(WLWindowIsModal(dialog));
  ASSERT_EQ(WLFrontNonFloatingWindow(), dialog);

  // The list was dialog, other, back. The selected window moves up to just behind the dialog,
  // giving dialog, back, other, and gets no highlight.
  WLSelectWindow(back);
  EXPECT_EQ(ListOrder(), (std::vector<WindowPtr>{dialog, back, other}));
  EXPECT_FALSE(Hilited(back)) << "it stays inactive behind the dialog";
  EXPECT_EQ(WLFrontNonFloatingWindow(), dialog);
}

TEST_F(WindowLayer, HidingTheFrontDocumentWindowActivatesTheNextOne) {
  WindowPtr back = Make(documentProc, {100, 100, 200, 300});
  WindowPtr middle = Make(documentProc, {120, 120, 220, 320});
  WindowPtr front = Make(documentProc, {140, 140, 240, 340});
  ASSERT_FALSE(Hilited(middle));

  WLHideWindow(back);
  EXPECT_FALSE(Hilited(middle)) << "hiding a background window activates nothing";
  // CurActivate names the window whose activation is pending. It must still be the front one after
  // a background window is hidden, and must move to middle once front itself is hidden.
  EXPECT_EQ(LMGetCurActivate(), front);

  WLHideWindow(front);
  EXPECT_EQ(WLFrontNonFloatingWindow(), middle);
  EXPECT_TRUE(Hilited(middle));
  EXPECT_EQ(LMGetCurActivate(), middle);
}

TEST_F(WindowLayer, ANewDocumentWindowShowsBehindTheProgressWindow) {
  WindowPtr document = Make(documentProc, {300, 100, 400, 300});
  Indicator indicator = ShowNoStopIndicator(PStr("Counting"), 10);
  ASSERT_NE(indicator, nullptr);
  ASSERT_EQ(WLFrontNonFloatingWindow(), indicator->window);

  // Made hidden, so that WLShowWindow is the call that has to respect the progress window.
  WindowPtr late = Make(documentProc, {320, 120, 420, 320}, kWLInFront, false);
  WLShowWindow(late);
  EXPECT_EQ(FrontWindow(), indicator->window) << "the progress window stays in front";
  // Index 0 is the progress window, so the new document lands directly behind it and ahead of the
  // older document.
  EXPECT_EQ(ListOrder()[1], late);
  EXPECT_FALSE(Hilited(late));
  EXPECT_EQ(RemoveIndicator(&indicator), noErr);
  (void)document;
}

TEST_F(WindowLayer, NestedSuspensionRestoresTheFloatersVisibleAtTheFirstLevel) {
  WindowPtr shown = Make(kFloaterProcID, {30, 400, 100, 500});
  // The control case: a floater hidden before the suspension, which the final resume must not
  // activate.
  WindowPtr hidden = Make(kFloaterProcID, {30, 300, 100, 390}, kWLInFront, false);
  WindowPtr also = Make(kFloaterProcID, {110, 400, 180, 500});
  Make(documentProc);
  ASSERT_TRUE(Hilited(shown));

  // Suspensions are counted. Two calls need two resumes, and the second suspension, which finds
  // the floaters already inactive, must not overwrite what the first one remembered.
  WLSuspendFloatingWindows();
  WLSuspendFloatingWindows();
  EXPECT_FALSE(Hilited(shown));
  EXPECT_FALSE(Hilited(also));
  WLResumeFloatingWindows();
  EXPECT_FALSE(Hilited(shown)) << "one level is still suspended";
  EXPECT_FALSE(Hilited(also));
  WLResumeFloatingWindows();
  EXPECT_TRUE(Hilited(shown));
  EXPECT_TRUE(Hilited(also));
  EXPECT_FALSE(Hilited(hidden)) << "only the floaters that were visible come back";
}

TEST_F(WindowLayer, TheDefaultFilterPressesButtonsByKey) {
  struct Case {
    const char* what;
    UInt8 keyCode;
    char character;
    SInt16 alert;
    SInt16 expected;
  };
  const Case cases[] = {
      {"Return takes the default button", kKeyReturn, 13, 620, 1},
      {"a unique first letter presses that button", kKeyD, 'd', 620, 3},
      {"Escape presses the button titled Cancel", kKeyEscape, 27, 620, 2},
      {"the second button of the update question is not a cancel", kKeyD, 'D', 632, 2},
      {"Escape cancels a save over an older format", kKeyEscape, 27, 624, 2},
      {"Return saves over an older format", kKeyReturn, 13, 624, 1},
      {"Escape leaves the clipboard as it is", kKeyEscape, 27, 1200, 1},
  };
  for (const Case& c : cases) {
    // The key has to be waiting before the alert starts. With nothing typed, alert 620 would
    // answer 2 at once and the case would not test its key.
    display_->Type(c.keyCode, static_cast<UInt8>(c.character));
    EXPECT_EQ(WLCautionAlert(c.alert, nullptr), c.expected) << c.what;
    Drain();
  }

  // Two keys are queued because Escape should leave this alert open. The Return behind it then
  // gives 1; had Escape taken the second button, the answer would be 2.
  display_->Type(kKeyEscape, 27);
  display_->Type(kKeyReturn, 13);
  EXPECT_EQ(WLCautionAlert(632, nullptr), 1) << "Escape finds no Cancel under the update question";
}

/* An alert without its layout answers -1 without showing anything, which
   its callers read as "no" or, worse, as a third choice: every alert the
   program shows must find its layout and item list. */
TEST_F(WindowLayer, EveryAlertOfTheProgramHasItsLayout) {
  // This list is kept by hand: an alert newly shown by the program is checked only once its number
  // is added here.
  const SInt16 alerts[] = {600, 601, 604, 607, 608, 610, 612, 614, 620, 623, 624, 632, 1200};
  for (SInt16 id : alerts) {
    Handle alert = GetResource('ALRT', id);
    ASSERT_NE(alert, nullptr) << "ALRT " << id;
    // The item list's number is the word after the 8-byte bounds, bytes 8 and 9, so a shorter
    // record could not be read below.
    ASSERT_GE(GetHandleSize(alert), 10) << "ALRT " << id;
    SInt16 items = 0; /* the loaded record holds its words in the machine's order */
    std::memcpy(&items, *alert + 8, sizeof items);
    EXPECT_NE(GetResource('DITL', items), nullptr) << "the item list of ALRT " << id;
  }
}

/* Nothing typed and no script behind the screen: nobody is there to
   answer, and the alert must not wait for ever. */
TEST_F(WindowLayer, AnAlertNobodyAnswersIsCancelledAtOnce) {
  EXPECT_EQ(WLCautionAlert(620, nullptr), 2) << "the button titled Cancel";
  EXPECT_EQ(WLCautionAlert(632, nullptr), -1) << "no Cancel: no button stands for a choice nobody made";
  EXPECT_EQ(WLNoteAlert(601, kWLNoFilter), -1) << "without the filter nothing knows a Cancel";
}

TEST_F(WindowLayer, ALetterSharedByTwoButtonsPressesNothing) {
  SInt16 scratch = nbtest::OpenScratchResFile("nb-layer-alert");
  ASSERT_GE(scratch, 0);
  std::vector<char> alrt;
  // Appends a 16-bit value as its two bytes in the machine's own order.
  auto word = [](std::vector<char>& v, SInt16 x) {
    const char* p = reinterpret_cast<const char*>(&x);
    v.insert(v.end(), p, p + 2);
  };
  // The alert's bounds, then 700 as the number of its item list, which must match the DITL added
  // below, then the closing word.
  for (SInt16 x : {60, 80, 170, 440, 700, 0x5555}) word(alrt, x);
  nbtest::AddScratchResource('ALRT', 700, alrt);
  std::vector<char> ditl;
  // An item list starts with its item count less one, so 2 announces three buttons.
  word(ditl, 2);
  // Appends one item: four zero bytes, the rectangle, the type byte, and the title with its length
  // in front. Items must have an even size: "Other" makes 4 + 8 + 1 + 1 + 5 = 19 bytes and gets
  // one pad byte, "Save" makes 18 and gets none.
  auto button = [&](Rect r, const char* title) {
    ditl.insert(ditl.end(), 4, 0);
    for (SInt16 x : {r.top, r.left, r.bottom, r.right}) word(ditl, x);
    ditl.push_back(static_cast<char>(ctrlItem + btnCtrl));
    ditl.push_back(static_cast<char>(std::strlen(title)));
    ditl.insert(ditl.end(), title, title + std::strlen(title));
    if (std::strlen(title) % 2 != 0) ditl.push_back(0);
  };
  // The order of these calls gives the item numbers: Other is 1 and so the default, Save is 2 and
  // Skip is 3.
  button({10, 280, 30, 350}, "Other");
  button({40, 280, 60, 350}, "Save");
  button({70, 280, 90, 350}, "Skip");
  nbtest::AddScratchResource('DITL', 700, ditl);

  // If s picked either of its two buttons the answer would be 2 or 3, so 1 shows that both letters
  // were passed over and Return decided.
  display_->Type(kKeyS, 's');
  display_->Type(kKeyX, 'x');
  display_->Type(kKeyReturn, 13);
  EXPECT_EQ(WLNoteAlert(700, nullptr), 1) << "s and x press nothing; Return takes the default";
  nbtest::CloseScratchResFile(scratch);
}

/* The filter of the next test: what the screen showed while the alert ran. */
bool gProgressVisibleDuringAlert = true;
// The filter is a plain function and can capture nothing, so the test hands it the window here. It
// must be set before the alert runs, as the filter reads through it unchecked.
WindowPtr gProgressWindow = nullptr;
// Answers item 1 and returns true at the first event, which ends the alert. The flag starts true,
// so a filter that was never called fails the test.
Boolean WatchingFilter(DialogPtr, EventRecord*, SInt16* itemHit) {
  gProgressVisibleDuringAlert = reinterpret_cast<WindowPeek>(gProgressWindow)->visible != 0;
  *itemHit = 1;
  return kTrue;
}

TEST_F(WindowLayer, AnAlertSetsTheProgressWindowAsideAndBringsItBack) {
  Indicator indicator = ShowStoppableIndicator(PStr("Sorting"), 100);
  ASSERT_NE(indicator, nullptr);
  UpdateIndicatorValue(indicator, 40);
  gProgressWindow = indicator->window;
  display_->Type(kKeyReturn, 13);

  EXPECT_EQ(WLNoteAlert(601, WatchingFilter), 1);
  EXPECT_FALSE(gProgressVisibleDuringAlert);
  EXPECT_TRUE(reinterpret_cast<WindowPeek>(indicator->window)->visible) << "shown again afterwards";
  EXPECT_EQ(WLFrontNonFloatingWindow(), indicator->window);
  EXPECT_EQ(RemoveIndicator(&indicator), noErr);
}

TEST_F(WindowLayer, NilWindowsAreAnsweredQuietly) {
  EXPECT_EQ(WLGetWindowLayer(nullptr), 0);
  EXPECT_FALSE(WLWindowIsModal(nullptr));
  EXPECT_FALSE(WLValidWindow(nullptr));
  // These four calls have no result to compare; the test is that they return.
  WLSetWindowLayer(nullptr, kWLFloaterLayer);
  WLShowWindow(nullptr);
  WLHideWindow(nullptr);
  WLSelectWindow(nullptr);
  EXPECT_EQ(WLFrontNonFloatingWindow(), nullptr);
}

/* The program's dialogs are document-layer windows whose objects say they
   are modal. An alert over one must leave it behind the floaters, where a
   dialog it opens next is made: lifted above them, it hid that dialog. */
class ModalUnderAlert : public shelltest::ShellTest {};

TEST_F(ModalUnderAlert, TheNextDialogComesUpInFront) {
  // A window's index in the list, 0 being the front, so a smaller number means nearer the front.
  auto position = [](WindowPtr w) {
    int i = 0;
    for (WindowPeek p = LMGetWindowList(); p != nullptr; p = p->nextWindow, ++i)
      if (reinterpret_cast<WindowPtr>(p) == w) return i;
    return -1;
  };
  // Makes the object first, because the window carries its id as reference value. The object's
  // state is filled in afterwards, and only from then on does the window count as modal.
  auto dialog = [&](Rect bounds) {
    const ObjectID object = OMNewObject(windowClass_, 0);
    WindowPtr w = nullptr;
    EXPECT_EQ(WLNewWindow(&w, nullptr, &bounds, PStr("D"), kTrue, dBoxProc, kWLInFront, kFalse,
                          SInt32(object)),
              noErr);
    StateOf(object).window = w;
    StateOf(object).modal = true;
    return w;
  };
  WindowPtr floater = nullptr;
  Rect box = {30, 400, 100, 500};
  ASSERT_EQ(WLNewWindow(&floater, nullptr, &box, PStr("F"), kTrue, kFloaterProcID, kWLInFront, kTrue, 0), noErr);
  WindowPtr options = dialog({100, 100, 300, 400});
  ASSERT_TRUE(WLWindowIsModal(options));
  ASSERT_LT(position(floater), position(options));

  display_->Type(kKeyReturn, 13);
  EXPECT_EQ(WLNoteAlert(601, nullptr), 1);
  EXPECT_LT(position(floater), position(options)) << "still behind the floater";
  EXPECT_EQ(WLFrontNonFloatingWindow(), options);

  // The new dialog asks for the front and lands ahead of options. That fails if the alert left
  // options lifted above the floater.
  WindowPtr next = dialog({120, 120, 280, 380});
  EXPECT_EQ(WLFrontNonFloatingWindow(), next);
  EXPECT_LT(position(next), position(options));
  WLDisposeWindow(next);
  WLDisposeWindow(floater);
}

}  // namespace
