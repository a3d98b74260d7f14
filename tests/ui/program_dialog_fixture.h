/*
** The fixture of the program's own dialogs: the program's resource file
** open, a scratch preferences file in force, alerts recorded, and the
** user's steps scripted one per idle moment of the modal run.
*/
#ifndef NB_TESTS_UI_PROGRAM_DIALOG_FIXTURE_H
#define NB_TESTS_UI_PROGRAM_DIALOG_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "application_object.h"
#include "list_control.h"
#include "om_preferences.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "shell/resource_byte_order.h"
#include "support/recorded_alerts.h"
#include "support/test_paths.h"
#include "tests/ui/dialog_fixture.h"

namespace nbtest {

class ProgramDialogs : public DialogTest {
 protected:
  void SetUp() override {
    prefs_ = nbtest::OpenScratchResFile("prefs");
    ASSERT_GT(prefs_, 0);
    savedPrefs_ = PreferencesRefNum;
    PreferencesRefNum = prefs_;
    ResetAppPreferences();
    DialogTest::SetUp();
    ASI_SetResourceByteOrder(ProgramResourceTypes, ConvertResourceByteOrder);
    program_ = PlatformOpenResFilePath((nbtest::BinDir() + "/Numbrook.RSR").c_str(), 1);
    ASSERT_GT(program_, 0);
    stepper_ = OMNewObject(enderClass_, 0);
    nbtest::RecordAlerts(1);
  }
  void TearDown() override {
    nbtest::StopRecordingAlerts();
    RemoveAllOfObjectsTasks(stepper_);
    OMDisposeObject(&stepper_);
    if (program_ > 0) CloseResFile(program_);
    ASI_SetResourceByteOrder(nullptr, nullptr);
    DialogTest::TearDown();
    ResetAppPreferences();
    PreferencesRefNum = savedPrefs_;
    nbtest::CloseScratchResFile(prefs_);
  }

  /* The steps the user takes in the runs that follow. */
  void Script(std::vector<std::function<void(ObjectID)>> steps) {
    Steps().assign(steps.begin(), steps.end());
    AppendTaskToQueue(stepper_, 0);
  }

  Rect ItemRect(ObjectID d, SInt16 item) { return (*State(d))->items[size_t(item - 1)].rect; }
  /* The lines of a list item as the list names them. */
  static std::vector<std::string> ListLines(ObjectID d, SInt16 item) {
    std::vector<std::string> lines;
    ListRecord* list = GetItemListPtr(GetCmdoDialogStateHdl(d), item);
    for (SInt16 i = 1; list != nullptr && i <= list->lineCount; ++i) {
      Str255 text;
      ListGetText(list, i, text);
      lines.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    }
    return lines;
  }
  void Press(ObjectID d, SInt16 item) { ClickIn(d, ItemRect(d, item)); }
  /* Replaces a field's text by typing; the field is chosen at once, so
     this comes first in a step, before the step's queued input. */
  void TypeInto(ObjectID d, SInt16 item, const std::string& text) {
    DlgSelectEditText(d, item);
    Type(text.empty() ? std::string("\x08") : text);
  }

  /* The stored 'PREF' of that name in the preferences file, or empty. */
  std::string StoredPreference(const std::string& name) {
    const SInt16 saved = CurResFile();
    UseResFile(prefs_);
    Handle h = Get1NamedResource('PREF', PStr(name).bytes);
    UseResFile(saved);
    return h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h)));
  }

  SInt16 prefs_ = -1, savedPrefs_ = -1, program_ = -1;
  ObjectID stepper_ = 0;
};

}  // namespace nbtest

#endif
