/*
** Stand-in browsers, keyword categories and templates menu: recorded only.
*/
#include "pending/browsers.h"

#include <string>

namespace {
std::string gCalls;
}  // namespace

const char* PendingBrowserCalls() { return gCalls.c_str(); }
void PendingBrowsersReset() { gCalls.clear(); }

extern "C" {
OMStatus CreateVariablesBrowser(ObjectID* browser) {
  gCalls += 'V';
  *browser = 0;
  return kOMDone;
}
OMStatus CreateResultsBrowser(ObjectID* browser) {
  gCalls += 'R';
  *browser = 0;
  return kOMDone;
}
ObjectID CreateKeywordCategorySet(ConstStr255Param) {
  gCalls += 'K';
  return 0;
}
void BuildTemplatesMenu(void) { gCalls += 'T'; }
}
