/*
** Minimal bodies of the bridged platform calls that no platform manager
** provides yet: the alert texts kept for the alert stand-in. The
** international calls the header declares are the platform's own
** (platform/intl).
*/
#include "pending/platform_bridge.h"

namespace {

std::string gParamText0;

}  // namespace

extern "C" {

void ParamText(ConstStr255Param param0, ConstStr255Param, ConstStr255Param, ConstStr255Param) {
  gParamText0.assign(reinterpret_cast<const char*>(param0 + 1), param0[0]);
}


}

std::string PendingParamTextZero() { return gParamText0; }
