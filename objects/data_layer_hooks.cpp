/*
** The data layer's service to the object manager (data_layer_hooks.h). The
** record is constant-initialised, so an installation made while the
** library's other globals are still being built always lands.
*/
#include "data_layer_hooks.h"

#include "om.h"

namespace {

constinit DataLayerHooks gDataLayer = {};

}  // namespace

extern "C" void InstallDataLayerHooks(const DataLayerHooks* hooks) {
  gDataLayer = hooks == nullptr ? DataLayerHooks{} : *hooks;
}

namespace nbhooks {

SInt16 AddWholeDataSetRange(UInt32 selection, UInt32 dataSet) {
  return gDataLayer.addWholeDataSetRange == nullptr ? SInt16(kOMNotHandled)
                                                    : gDataLayer.addWholeDataSetRange(selection, dataSet);
}

}  // namespace nbhooks
