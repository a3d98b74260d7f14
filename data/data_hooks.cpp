/*
** The data layer's services to the foundations: typed values read and write
** variables and name category levels through these. Installed while the
** library loads, so every caller finds them in place.
*/
#include "layer_hooks.h"
#include "variables.h"

namespace {

bool InstallDataLayerHooks() {
  const VariableHooks hooks = {GetVariableRowCount, SetVariableRowCount, GetVariableAttributeFields,
                               SendVariableGetValue, SendVariableSetValue, GetValueAsText,
                               MakeDefaultLevelName};
  InstallVariableHooks(&hooks);
  return true;
}

const bool gDataLayerHooksInstalled = InstallDataLayerHooks();

}  // namespace
