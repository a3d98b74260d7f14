/*
** A headless screen with the object manager's classes, TextEdit, menus and
** the value readers, plus the string lists the dialogs read and a scratch
** resource file for the test's own 'DCmd' templates. Dialogs are driven by
** the headless display's scripted clicks and keys.
*/
#ifndef NB_TESTS_UI_DIALOG_FIXTURE_H
#define NB_TESTS_UI_DIALOG_FIXTURE_H

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "cmdo_dialogs.h"
#include "data_types.h"
#include "om.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_tasks.h"
#include "app_shell.h"
#include "platform/dialogs/dialogs.h"
#include "platform/menus/menus.h"
#include "platform/textedit/textedit.h"
#include "support/pascal_text.h"
#include "support/scratch_resources.h"
#include "support/string_lists.h"
#include "support/us_locale.h"
#include "support/wm_fixture.h"
#include "tests/ui/dcmd_writer.h"
#include "value_text.h"
#include "window_class.h"

namespace nbtest {

class DialogTest : public HeadlessScreen {
 protected:
  void SetUp() override {
    HeadlessScreen::SetUp();
    InitMenus();
    TEInit();
    InstallUsLocale();
    InitDataTypeTable();
    OMInitGlobals();
    registry_ = OMCreateRegistry();
    ASSERT_NE(registry_, nullptr);
    ASSERT_EQ(OMInstallClasses(registry_), kOMDone);
    enderClass_ = OMAddClass(registry_, EndModalRun, 0, 'TEnd', PStr("Modal run ender").bytes);
    ASSERT_NE(enderClass_, 0u);
    ASSERT_EQ(OMInitializeClass(enderClass_), kOMDone);
    ClearTaskQueue();
    Steps().clear();
    for (short i = 0; i < 4; ++i) SetIndString(616, short(i + 2), "^" + std::to_string(i));
    SetIndString(1001, 3, "Cancel");
    const char* undoTexts[] = {"Undo", "Undo Cut", "Redo Cut", "Undo Paste", "Redo Paste",
                               "Undo Clear", "Redo Clear", "Undo Typing", "Redo Typing"};
    for (short i = 0; i < 9; ++i) SetIndString(1300, short(i + 1), undoTexts[i]);
    SetIndString(1301, 1, "Type a number from ^0 to ^1.");
    SetIndString(1301, 2, "Type a number of at least ^0.");
    SetIndString(1301, 3, "Type a number of at most ^1.");
    SetIndString(1002, 39, "Type a number.");
    ForgetHint();
    refNum_ = OpenScratchResFile("dcmd");
    ASSERT_NE(refNum_, -1);
    Drain();
  }
  void TearDown() override {
    for (ObjectID& d : dialogs_) {
      if (OMValidObjectID(d)) OMDisposeObject(&d);
    }
    CloseScratchResFile(refNum_);
    ForgetIndStrings();
    OMDisposeRegistry(&registry_, false);
    HeadlessScreen::TearDown();
  }

  void AddTemplate(SInt16 id, const DCmdWriter& w) { AddScratchResource('DCmd', id, w.Bytes()); }

  /* A dialog object built from template `id`; 0 when the build failed. */
  ObjectID Open(SInt16 id, CmdoHandlerProc handler = nullptr, UInt32 userData = 0) {
    ObjectID d = OMNewObject(kTDialogCommandoClass, 0);
    EXPECT_NE(d, 0u);
    dialogs_.push_back(d);
    status_ = GetNewCmdoDialog(d, id, handler, userData);
    if (status_ != kOMDone) return 0;
    Pump();
    return d;
  }

  /* Serves the queued events (updates draw the dialogs) until none is
     left. */
  void Pump() {
    EventContext context{};
    Point lastClick = {-32000, -32000};
    EventRecord next;
    for (int i = 0; i < 10000 && EventAvail(everyEvent, &next); ++i) DoAnEvent(&context, &lastClick);
  }

  /* Alert hints go to alert 601, whose text is the hint; the alert waits
     for a key the test types after the input that raises it. */
  static std::string ShownHint() {
    Str255 text;
    PlatformParamText(0, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
  }
  static void ForgetHint() {
    const unsigned char empty[1] = {0};
    ParamText(empty, empty, empty, empty);
  }

  CmdoDialogState State(ObjectID d) { return GetCmdoDialogStateHdl(d); }
  WindowPtr Window(ObjectID d) { return GetWindowPtrFromId(d); }

  /* A point local to the dialog's window, on the screen. */
  Point Global(ObjectID d, Point local) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(Window(d));
    LocalToGlobal(&local);
    SetPort(saved);
    return local;
  }
  Point Origin(ObjectID d) { return Global(d, Point{0, 0}); }
  /* A click at a point local to the dialog's window. */
  void ClickAt(ObjectID d, Point local) { display_->Click(Global(d, local)); }
  void ClickIn(ObjectID d, Rect r) { ClickAt(d, Point{SInt16((r.top + r.bottom) / 2), SInt16((r.left + r.right) / 2)}); }
  void Type(const std::string& text) {
    for (char c : text) display_->Type(0, UInt8(c));
  }

  std::string Text(ObjectID d, SInt16 item) {
    Str255 t;
    GetUserEnteredText(d, item, t);
    return std::string(reinterpret_cast<const char*>(t + 1), t[0]);
  }

  /* Runs the dialog modally over the input queued so far. A real run waits
     for the user; here a task, which the loop runs at its first idle event
     (when the queued input is used up), ends a run nothing else ended. */
  SInt16 RunModal(ObjectID d) {
    ObjectID ender = OMNewObject(enderClass_, 0);
    EXPECT_NE(ender, 0u);
    AppendTaskToQueue(ender, 0);
    SInt16 ending = 0;
    EXPECT_EQ(DoModalCmdoDialog(d, &ending), kOMDone);
    RemoveAllOfObjectsTasks(ender);
    OMDisposeObject(&ender);
    return ending;
  }

  /* What a scripted user does, one step at each idle moment of a modal
     run, on the dialog in front; with no step left the next idle moment
     ends the run. Used by runs that open their own dialogs. */
  using Step = std::function<void(ObjectID)>;
  static std::deque<Step>& Steps() {
    static std::deque<Step> steps;
    return steps;
  }

  static OMStatus EndModalRun(OMMessage* m) {
    switch (m->code) {
      case kOMCreate: OMArgs<OMCreateMessage>(m).data = nullptr; return kOMDone;
      case kOMClassInitialize:
      case kOMClassDispose:
      case kOMInitializeData:
      case kOMDispose:
        return kOMDone;
      case kRunTask: {
        std::deque<Step>& steps = Steps();
        if (steps.empty()) {
          SetModalDone();
          return kOMDone;
        }
        Step step = std::move(steps.front());
        steps.pop_front();
        step(GetWindowObjectID(FrontWindow()));
        AppendTaskToQueue(m->target, 0);
        return kOMDone;
      }
      default: return kOMNotHandled;
    }
  }
  static constexpr SInt32 kRunTask = 14;

  OMRegistry* registry_ = nullptr;
  ClassID enderClass_ = 0;
  SInt16 refNum_ = -1;
  OMStatus status_ = 0;
  std::vector<ObjectID> dialogs_;
};

}  // namespace nbtest

#endif
