/*
** Minimal body of the bridged string-list call: every item is empty until
** the Resource Manager supplies string lists. The international calls the
** header also declares are the platform's own (platform/intl).
*/
#include "pending/platform_bridge.h"

extern "C" {

void GetIndString(StringPtr theString, short, short) { theString[0] = 0; }

}
