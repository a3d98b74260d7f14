/*
** The open-into dialog ('DCmd' 1101): File > Open View asks where the view
** document goes (a new window, 7, or the front view, 8) and what data it
** shows (the data sets it was saved with, 6; one data set the user picks
** next, 5; or a stand-in for each variable, chosen in the substitution
** dialog, 9). The document reader asks only while that command runs.
*/
#include "app_shell.h"
#include "cmdo_dialogs.h"
#include "dialog_hooks.h"
#include "om_classes.h"
#include "ui/own_dialogs.h"
#include "window_class.h"

namespace {

constexpr SInt16 kOpenIntoDialog = 1101;
constexpr SInt16 kCancelItem = 2;
constexpr SInt16 kAskForDataSetItem = 5, kNewWindowItem = 7, kFrontViewItem = 8, kStandInsItem = 9;

bool On(CmdoDialogState state, SInt16 item) {
  return state != nullptr && item >= 1 && size_t(item) <= (*state)->items.size() &&
         (*state)->items[size_t(item) - 1].value != 0;
}

}  // namespace

namespace nbdialogs {

SInt16 RunOpenIntoDialog(UInt32* mergeTarget, UInt8* substitution, UInt8* replace) {
  if (!IsOpeningSpecial()) return kOpenIntoNotAsked;
  const ObjectID frontView = FindWindowObjectOfClass(kTViewSetClass);
  OwnedDialog dialog(kOpenIntoDialog, nullptr);
  if (dialog.status() != kOMDone) return kOpenIntoCancelled;
  if (frontView == 0) {
    CmdoItemValueMessage off{};
    off.header.target = dialog.id();
    off.header.code = kCmdoDisable;
    off.item = kFrontViewItem;
    (void)OMSendMessage(&off.header);
  }
  const SInt16 ended = dialog.RunModal();
  if (ended == 0 || ended == kCancelItem) return kOpenIntoCancelled;
  const CmdoDialogState state = dialog.state();
  *mergeTarget = On(state, kNewWindowItem) || frontView == 0 ? 0 : frontView;
  *substitution = On(state, kAskForDataSetItem) || On(state, kStandInsItem) ? 1 : 0;
  *replace = On(state, kAskForDataSetItem) ? 1 : 0;
  return kOpenIntoChosen;
}

}  // namespace nbdialogs
