/*
** The log in which the program start's stand-ins note their calls for
** tests (browsers.h).
*/
#include "pending/browsers.h"

#include <string>

namespace {
std::string gCalls;
}  // namespace

const char* PendingBrowserCalls() { return gCalls.c_str(); }
void PendingBrowsersReset() { gCalls.clear(); }
void PendingRecordStartCall(char call) { gCalls += call; }
