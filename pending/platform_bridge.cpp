/*
** Minimal bodies of the bridged platform calls that no platform manager
** provides yet: no resources, string lists only as tests define them, and the alert texts kept for
** the alert stand-in. The international calls the header declares are the
** platform's own (platform/intl).
*/
#include "pending/platform_bridge.h"

#include <cstring>
#include <map>

namespace {

std::string gParamText0;

/* String-list items that tests define; every other item is empty. */
std::map<std::pair<short, short>, std::string>& StringLists() {
  static std::map<std::pair<short, short>, std::string> lists;
  return lists;
}

}  // namespace

extern "C" {

Handle GetResource(ResType, short) { return nullptr; }

void ParamText(ConstStr255Param param0, ConstStr255Param, ConstStr255Param, ConstStr255Param) {
  gParamText0.assign(reinterpret_cast<const char*>(param0 + 1), param0[0]);
}

void GetIndString(StringPtr theString, short strListID, short index) {
  theString[0] = 0;
  auto it = StringLists().find({strListID, index});
  if (it == StringLists().end()) return;
  theString[0] = static_cast<unsigned char>(it->second.size() < 255 ? it->second.size() : 255);
  std::memcpy(theString + 1, it->second.data(), theString[0]);
}

}

std::string PendingParamTextZero() { return gParamText0; }

void PendingSetIndString(short strListID, short index, const std::string& text) {
  StringLists()[{strListID, index}] = text;
}

void PendingForgetIndStrings() { StringLists().clear(); }
