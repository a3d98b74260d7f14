/*
** The built-in class table and class installation at start-up.
**
** Each layer installs the rows of its own classes while the library loads
** (objects/objects_classes.cpp holds this layer's). Rows are registered in
** id order so that each class receives the id in its row; a row missing, or
** installed twice, or one that does not get its id ends the registration
** there and the classes after it stay missing. Classes are then initialised
** in id order, so a parent is always ready before its children and every
** built-in class before any plug-in class.
*/
#include <cstring>

#include "objects/registry_internal.h"
#include "om_classes.h"
#include "om_plugins.h"
#include "foundation/layer_hooks.h"
#include "platform/dialogs/dialogs.h"
#include "platform/resources/resource_manager.h"
#include "app_paths.h"

namespace {

/* The rows every layer installs, by id; slot 0 is unused. Plain static
   storage, zero before any static initialiser runs, so a layer installing
   early finds it ready. */
BuiltInClassRow gRows[kBuiltInClassCount + 1];
UInt8 gInstalls[kBuiltInClassCount + 1];

UInt16 OMClassFlags(ClassID c) {
  OMRegistry* r = nbom::Registry();
  return r != nullptr && c >= 1 && c <= r->classCount ? nbom::ClassAt(r, c)->flags : 0;
}

}  // namespace

extern "C" void InstallBuiltInClassRows(const BuiltInClassRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    ClassID id = rows[i].id;
    if (id < 1 || id > kBuiltInClassCount) continue;
    gRows[id] = rows[i];
    if (gInstalls[id] < 2) ++gInstalls[id];
  }
}

extern "C" void RegisterBuiltInClasses(OMRegistry* registry) {
  for (ClassID id = 1; id <= kBuiltInClassCount; ++id) {
    if (gInstalls[id] != 1) return;
    const BuiltInClassRow& row = gRows[id];
    Str255 name;
    GetIndString(name, kClassNamesStringList, SInt16(row.id));
    if (OMAddClass(registry, row.dispatcher, row.parent, row.code, name) != row.id) return;
  }
}

extern "C" OMStatus OMInstallClasses(OMRegistry* registry) {
  StartupClassList list;
  if (registry == nullptr || !NewStartupClassList(&list)) return memFullErr;
  bool fromCache = LoadClassCache(registry, &list);
  if (!fromCache) {
    RegisterBuiltInClasses(registry);
    CopyBuiltInClassesToList(registry, &list);
    ScanPluginFolder(&list);
    AddClassRecordsParentsFirst(registry, &list);
  }
  OMBuildClassHash(registry);

  OMStatus result = kOMDone;
  /* A class left uninitialised by a missing resource must not be cached as
     it is: the next start would trust the cached flags and never retry it. */
  bool allInitialised = true;
  const auto* records = reinterpret_cast<const PluginClassRecord*>(*list.classes);
  for (ClassID c = 1; c <= registry->classCount; ++c) {
    if ((OMClassFlags(c) & kOMClassDisplaced) != 0) continue;
    if (c <= list.classCount && (records[c - 1].flags & kPluginRecordInitializeAtStart) == 0) continue;
    OMStatus status = OMInitializeClass(c);
    records = reinterpret_cast<const PluginClassRecord*>(*list.classes);
    if (status == kOMDone) continue;
    if (status == resNotFound) {
      allInitialised = false;
      continue;
    }
    Str255 className;
    Str255 resourceFile;
    OMGetNameOfClass(c, true, className);
    ApplicationResourceName(resourceFile);
    static const unsigned char kNone[1] = {0};
    ParamText(className, resourceFile, kNone, kNone);
    nbhooks::StopAlert(kClassInitFailedAlert);
    result = status;
    break;
  }
  if (result == kOMDone && allInitialised && !fromCache) WriteClassCache(registry, &list);
  DisposeStartupClassList(&list);
  return result;
}
