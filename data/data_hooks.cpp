/*
** The data layer's services to the foundations: typed values read and write
** variables and name category levels through these; the object manager's
** change classes add a whole data set to a data selection. Installed while the
** library loads, so every caller finds them in place.
*/
#include "data_layer_hooks.h"
#include "data_set.h"
#include "layer_hooks.h"
#include "variables.h"

namespace {

bool InstallDataLayerHooks() {
  const VariableHooks hooks = {GetVariableRowCount, SetVariableRowCount, GetVariableAttributeFields,
                               SendVariableGetValue, SendVariableSetValue, GetValueAsText,
                               MakeDefaultLevelName};
  InstallVariableHooks(&hooks);
  const DataLayerHooks data = {ChangeAddWholeDataSetRange};
  InstallDataLayerHooks(&data);
  return true;
}

const bool gDataLayerHooksInstalled = InstallDataLayerHooks();

}  // namespace
