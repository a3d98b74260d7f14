/*
** What the window layer's alerts and the dialogs' modal runs share: the
** button flash that shows which button a key stands for, and the events a
** modal dialog lets through to the rest of the program.
*/
#include "app_shell.h"
#include "platform/controls/controls.h"
#include "platform/system/clock.h"

namespace {

/* A click or key stands pressed at least this long, so a quick one still
   shows. */
constexpr SInt32 kPressedTicks = 6;

}  // namespace

extern "C" {

void FlashButton(ControlHandle control) {
  if (control == nullptr) return;
  HiliteControl(control, 1);
  UInt32 end = 0;
  Delay(kPressedTicks, &end);
  HiliteControl(control, 0);
}

void HandleBackgroundEventInModal(WindowPtr, EventRecord* event) {
  if (event != nullptr) (void)DoBackgroundEvent(event);
}
}
