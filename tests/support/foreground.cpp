/*
** Background by activation input (see foreground.h).
*/
#include "support/foreground.h"

#include "platform/display/headless.h"
#include "platform/events/events.h"

namespace nbtest {

void SetInBackground(bool background) {
  auto* display = dynamic_cast<nbdisplay::HeadlessDisplay*>(nbdisplay::Current());
  if (display == nullptr) return;
  display->AppActivation(!background);
  Button(); /* reads the one input item */
  EventRecord e;
  GetNextEvent(osMask, &e);
}

}  // namespace nbtest
