/*
** The exit of a routine that started the busy signal; see signalled_exit.h.
*/
#include "plugins/common/signalled_exit.h"

#include "busy_signals.h"

namespace nbplugin {

void EndSignalledRoutine(FailContext& fail, bool& signalled, OMStatus status) {
  if (signalled) {
    SignalEnd();
    signalled = false;
  }
  FailWithStatus(fail, status);
}

}  // namespace nbplugin
