/*
** Stand-in alerts (see alerts.h).
*/
#include "pending/recorded_alerts.h"

#include <cstring>

namespace {
SInt16 gLastAlert = 0;
Str255 gText0;
Str255 gText1;
void Copy(StringPtr to, ConstStr255Param from) {
  if (from == nullptr) to[0] = 0;
  else std::memcpy(to, from, size_t(from[0]) + 1);
}
}  // namespace

extern "C" {

void PendingShowAlert(SInt16 alertID, ConstStr255Param text0, ConstStr255Param text1) {
  gLastAlert = alertID;
  Copy(gText0, text0);
  Copy(gText1, text1);
}

SInt16 PendingTakeLastAlert(Str255 text0, Str255 text1) {
  SInt16 id = gLastAlert;
  if (text0 != nullptr) Copy(text0, gText0);
  if (text1 != nullptr) Copy(text1, gText1);
  gLastAlert = 0;
  return id;
}

}  // extern "C"
