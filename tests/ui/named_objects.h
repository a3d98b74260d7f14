/*
** A test class whose objects answer their names from a table and which,
** as the owner of a stored hierarchical list, stores each reference value
** plus 1000 and takes 1000 off when reading it back.
*/
#ifndef NB_TESTS_UI_NAMED_OBJECTS_H
#define NB_TESTS_UI_NAMED_OBJECTS_H

#include <cstring>
#include <map>
#include <string>

#include "list_control.h"
#include "om.h"
#include "om_messages.h"

namespace listtest {

constexpr UInt32 kStoredRefconOffset = 1000;

inline std::map<ObjectID, std::string>& Names() {
  static std::map<ObjectID, std::string> names;
  return names;
}

inline OMStatus NamedObjects(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMCreate:
    case kOMDispose:
      return kOMDone;
    case kOMGetName: {
      auto& args = OMArgs<OMGetNameMessage>(m);
      const std::string& name = Names()[m->target];
      args.length = UInt32(name.size());
      std::memcpy(args.text, name.data(), name.size());
      return kOMDone;
    }
    case kHierRefconToStored:
      OMArgs<HierRefconMessage>(m).translated = OMArgs<HierRefconMessage>(m).value + kStoredRefconOffset;
      return kOMDone;
    case kHierRefconFromStored:
      OMArgs<HierRefconMessage>(m).translated = OMArgs<HierRefconMessage>(m).value - kStoredRefconOffset;
      return kOMDone;
    default:
      return OMInheritMessage(m);
  }
}

}  // namespace listtest

#endif
