/*
** What the tests know of the fixture plug-in modules (tests/data/om_fixture):
** where the build puts them, and the probe message whose answer says which
** fixture class ran (kProbeBase + 1 the child, + 2 the parent, + 3 the
** orphan).
*/
#ifndef NB_TESTS_OBJECTS_OM_FIXTURE_PLUGINS_H
#define NB_TESTS_OBJECTS_OM_FIXTURE_PLUGINS_H

#include <string>

#include "om.h"

namespace omtest {

constexpr SInt32 kFixtureProbe = 9001;
constexpr UInt32 kProbeBase = 0xF1C0;
struct ProbeMessage {
  OMMessage header;
  UInt32 value;
};

inline std::string FixturePath(const char* name) { return std::string(NB_OM_FIXTURE_DIR) + "/" + name; }

}  // namespace omtest

#endif
