/*
** Stand-ins for dialogs, browser tiles and browsers, until that work is built:
** the missing-value text switch, the cancel-key test, and class dispatchers
** that inherit everything (pending_classes.h).
*/
#include "pending/dialogs.h"
#include "pending/pending_classes.h"

#include "value_text.h"

extern "C" {

void UseAltMissingText(void) { SetAlternateMissingText(kTrue); }

void UseStdMissingText(void) { SetAlternateMissingText(kFalse); }

Boolean IsCancelKeyEvent(const EventRecord* event) {
  if (event == nullptr || (event->what != keyDown && event->what != autoKey)) return kFalse;
  UInt8 keyCode = UInt8((event->message & keyCodeMask) >> 8);
  UInt8 character = UInt8(event->message & charCodeMask);
  return keyCode == kKeyCodeEscape || (character == '.' && (event->modifiers & cmdKey) != 0);
}

void FlashButton(ControlHandle control) {
  if (control == nullptr) return;
  HiliteControl(control, 1);
  HiliteControl(control, 0);
}

void HandleBackgroundEventInModal(DialogPtr, EventRecord*) {}
}

PENDING_CLASS(TGrazer)
PENDING_CLASS(TDialogCommando)
PENDING_CLASS(TBrowserTile)
PENDING_CLASS(TVariableGrazer)
PENDING_CLASS(TBrowserTileWindow)
PENDING_CLASS(TMapVarGrazer)
PENDING_CLASS(TResultsGrazer)
