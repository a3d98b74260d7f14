/*
** The current display and the screen it shows. The display is made lazily
** so that any manager may ask for it at any time; replacing it drops the
** screen port, which the Window Manager owns and rebuilds in InitWindows.
*/
#include "platform/display/display.h"

#include "platform/display/headless.h"

namespace nbdisplay {

namespace {
std::unique_ptr<Display> gDisplay;
int gWakeDescriptor = -1;
}

void SetWakeDescriptor(int fd) { gWakeDescriptor = fd; }
int WakeDescriptor() { return gWakeDescriptor; }

Display::~Display() = default;

void Display::SetScreen(GrafPtr screen, ComposeProc compose) {
  screen_ = screen;
  compose_ = compose;
}

GrafPtr Display::ComposedScreen() {
  if (compose_) compose_();
  return screen_;
}

Display* Current() {
  if (!gDisplay) gDisplay = std::make_unique<HeadlessDisplay>();
  return gDisplay.get();
}

Display* Install(std::unique_ptr<Display> display) {
  gDisplay = std::move(display);
  return Current();
}

void Shutdown() { gDisplay.reset(); }

}  // namespace nbdisplay
