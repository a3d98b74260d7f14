/*
** A plug-in module for the object manager's tests, built in three forms:
** form 1 exports the current class table, form 2 only the older table of
** 270-byte records, form 0 no table at all (a library that is no plug-in).
**
** Form 1 lists a child before its parent, a class whose parent names no
** class, and a class whose ordinal is not exported. Every dispatcher
** answers the test code with a value that says which class ran.
*/
#include <cstring>

#include "om.h"
#include "plugins/common/module_exports.h"

namespace {

constexpr SInt32 kFixtureProbe = 9001;
constexpr UInt32 kProbeBase = 0xF1C0;

struct ProbeMessage {
  OMMessage header;
  UInt32 value;
};

OMStatus Answer(OMMessage* m, UInt32 which) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMCreate:
      return kOMDone;
    case kFixtureProbe:
      reinterpret_cast<ProbeMessage*>(m)->value = kProbeBase + which;
      return kOMDone;
    default:
      return OMInheritMessage(m);
  }
}

OMStatus ChildDispatcher(OMMessage* m) { return Answer(m, 1); }
OMStatus ParentDispatcher(OMMessage* m) { return Answer(m, 2); }
OMStatus OrphanDispatcher(OMMessage* m) { return Answer(m, 3); }

enum : UInt16 {
  kChildOrdinal = kPluginOrdinalFirstDispatcher,
  kParentOrdinal,
  kOrphanOrdinal,
  kMissingOrdinal,
};

#if NB_OM_FIXTURE_FORM == 1
const struct {
  uint16_t count;
  ClassTableEntry entries[4];
} kTable = {4,
                                    {{'FxCh', 0, 0, 'FxPa', 0x200, kChildOrdinal},
                                     {'FxPa', 0, 0, 'none', 0x200, kParentOrdinal},
                                     {'FxOr', 0, 0, 'Zzzz', 0x200, kOrphanOrdinal},
                                     {'FxMi', 0, 0, 'none', 0x200, kMissingOrdinal}}};
#elif NB_OM_FIXTURE_FORM == 2
struct OldRecord {
  uint32_t code;
  char name[256];
  uint32_t parent;
  uint32_t version;
  uint16_t ordinal;
} __attribute__((packed));
static_assert(sizeof(OldRecord) == 270);
const struct {
  uint16_t count;
  OldRecord records[2];
} __attribute__((packed)) kOldTable = {2,
                                       {{'FoPa', "Old parent", 'none', 0x100, kParentOrdinal},
                                        {'FoCh', "Old child", 'FoPa', 0x100, kChildOrdinal}}};
#endif

}  // namespace

#if NB_OM_FIXTURE_FORM == 1
NB_PLUGIN_EXPORT const ClassTable* ExplainWinClassStructure(void) {
  return reinterpret_cast<const ClassTable*>(&kTable);
}
#elif NB_OM_FIXTURE_FORM == 2
NB_PLUGIN_EXPORT const void* ExplainClassStructure(void) { return &kOldTable; }
#endif

NB_PLUGIN_EXPORT void* NumbrookExportByOrdinal(uint16_t ordinal) {
  static const nbplugin::OrdinalExport kExports[] = {
      {kChildOrdinal, reinterpret_cast<void*>(&ChildDispatcher)},
      {kParentOrdinal, reinterpret_cast<void*>(&ParentDispatcher)},
      {kOrphanOrdinal, reinterpret_cast<void*>(&OrphanDispatcher)},
  };
  return nbplugin::FindOrdinal(kExports, sizeof kExports / sizeof kExports[0], ordinal);
}
