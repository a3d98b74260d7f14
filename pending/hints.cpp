/*
** Stand-in for the hints window: informational hints are recorded, not
** shown.
*/
#include "pending/hints.h"

PendingHint& PendingLastHint() {
  static PendingHint hint;
  return hint;
}

extern "C" void SendInformationalHint(SInt32 length, const unsigned char* text) {
  PendingHint& hint = PendingLastHint();
  ++hint.sent;
  hint.text.assign(reinterpret_cast<const char*>(text), text != nullptr && length > 0 ? size_t(length) : 0);
}
