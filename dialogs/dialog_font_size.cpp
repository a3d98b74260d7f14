/*
** The font size dialog of the size menus' last item ('DCmd' 11).
**
** Item 3 is a whole-number field (0 to 32765, checked by the dialog before
** OK closes it); the size is taken only when the run ended with OK and the
** field holds a number. The dialog object is disposed and the caller's
** port restored on every path, since the size menus run it in the middle
** of drawing into their window.
*/
#include "cmdo_dialogs.h"
#include "om_classes.h"
#include "platform/quickdraw/quickdraw.h"

namespace {

constexpr SInt16 kFontSizeDialog = 11;
constexpr SInt16 kOK = 1, kSizeItem = 3;

}  // namespace

extern "C" Boolean AskFontSize(SInt16* size) {
  if (size == nullptr) return false;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  Boolean chosen = false;
  ObjectID dialog = OMNewObject(kTDialogCommandoClass, 0);
  /* No handler: every event keeps its default answer, and a button that
     passed the field checks ends the run. */
  if (dialog != 0 && GetNewCmdoDialog(dialog, kFontSizeDialog, nullptr, 0) == kOMDone) {
    (void)SetUserEnteredInteger(dialog, kSizeItem, *size);
    (void)DlgSelectEditText(dialog, kSizeItem);
    SInt16 ending = 0;
    SInt16 typed = 0;
    if (DoModalCmdoDialog(dialog, &ending) == kOMDone && ending == kOK &&
        GetUserEnteredInteger(dialog, kSizeItem, &typed)) {
      *size = typed;
      chosen = true;
    }
  }
  if (dialog != 0) OMDisposeObject(&dialog);
  SetPort(saved);
  return chosen;
}
