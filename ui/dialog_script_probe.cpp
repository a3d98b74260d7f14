/*
** The program dialogs' buttons, check boxes and radio buttons as the input
** scripts click them by their titles (script_probes.h).
*/
#include "cmdo_dialogs.h"
#include "om.h"
#include "om_classes.h"
#include "script_probes.h"

namespace {

bool DialogButtons(WindowPtr window, std::vector<ScriptButton>* buttons) {
  const ObjectID dialog = ObjectID(GetWRefCon(window));
  if (!OMValidObjectID(dialog) || !OMIsMemberOf(dialog, kTDialogCommandoClass)) return false;
  CmdoDialogState state = GetCmdoDialogStateHdl(dialog);
  if (state == nullptr || *state == nullptr) return false;
  for (const CmdoItem& item : (**state).items) {
    const bool clickable =
        item.kind == kCmdoPushButton || item.kind == kCmdoCheckBox || item.kind == kCmdoRadioButton;
    if (!clickable || (item.behavior & kCmdoVisible) == 0) continue;
    buttons->push_back(ScriptButton{item.title, item.rect, (item.behavior & kCmdoEnabled) != 0});
  }
  return true;
}

struct Installer {
  Installer() { SetScriptButtonsProbe(DialogButtons); }
} gInstaller;

}  // namespace
