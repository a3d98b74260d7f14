/*
** The shared pieces of the program's own dialogs (own_dialogs.h).
*/
#include "ui/own_dialogs.h"

#include <algorithm>
#include <cstring>

#include "layer_hooks.h"
#include "dialog_hooks.h"
#include "om_classes.h"
#include "platform/dialogs/dialogs.h"
#include "platform/resources/resource_manager.h"
#include "program_dialogs.h"

namespace nbdialogs {

namespace {
constexpr SInt16 kStopAlertWithText = 600;

/* The lower layers' way to these dialogs, in place when the library loads. */
[[maybe_unused]] const bool gHooksInstalled = [] {
  DialogHooks hooks{};
  // The hooks now in place are read first, so the fields not assigned below keep their values when
  // the record is written back.
  InstallDialogHooks(nullptr, &hooks);
  hooks.textImportOptions = RunTextImportOptionsDialog;
  hooks.textExportOptions = RunTextExportOptionsDialog;
  hooks.levelOrder = RunLevelOrderDialog;
  hooks.applicationPreferences = RunApplicationPreferencesDialog;
  hooks.newSubstitute = NewSubstituteContainer;
  hooks.substitution = RunSubstitutionDialog;
  hooks.openInto = RunOpenIntoDialog;
  InstallDialogHooks(&hooks, nullptr);
  return true;
}();
}

// If the object cannot be made, the status is memFullErr and no build is tried. A failed build
// leaves a nonzero status but keeps the object, which the destructor then disposes of.
OwnedDialog::OwnedDialog(SInt16 number, CmdoHandlerProc handler) {
  id_ = OMNewObject(kTDialogCommandoClass, 0);
  status_ = id_ == 0 ? OMStatus(memFullErr) : GetNewCmdoDialog(id_, number, handler, 0);
}

OwnedDialog::~OwnedDialog() {
  // The object may already have been disposed of elsewhere, so its id is checked before use.
  if (id_ != 0 && OMValidObjectID(id_)) OMDisposeObject(&id_);
}

SInt16 OwnedDialog::RunModal() {
  SInt16 item = 0;
  // An unbuilt dialog is not run; its answer of 0 is the same as for a run that failed or ended
  // without an item.
  if (status_ != kOMDone) return 0;
  /* A run that nothing ends reports no item, not the last run's. */
  CmdoDialogState s = state();
  if (s != nullptr) (*s)->endingItem = 0;
  if (DoModalCmdoDialog(id_, &item) != kOMDone) return 0;
  return item;
}

void StopAlertWithText(ConstStr255Param text) {
  const unsigned char empty[1] = {0};
  // The three unused parameters are set to empty strings, so texts from an earlier alert cannot
  // show up in this one.
  ParamText(text, empty, empty, empty);
  (void)nbhooks::StopAlert(kStopAlertWithText);
}

void StopAlertWithText(SInt16 list, SInt16 item) {
  Str255 text;
  GetIndString(text, list, item);
  StopAlertWithText(text);
}

std::string FieldText(ObjectID dialog, SInt16 item) {
  Str255 text;
  GetUserEnteredText(dialog, item, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

void SetFieldText(ObjectID dialog, SInt16 item, const std::string& text) {
  Str255 p;
  // The length byte holds at most 255, so a text of 300 bytes is cut to its first 255.
  p[0] = UInt8(std::min<size_t>(text.size(), 255));
  std::memcpy(p + 1, text.data(), p[0]);
  (void)SetUserEnteredText(dialog, item, p);
}

}  // namespace nbdialogs
