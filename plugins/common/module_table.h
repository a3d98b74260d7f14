/*
** A plug-in module's class table and export lookup, written once: the
** module lists its classes (code, name id, parent, dispatcher) in the
** order the program registers them, parents before their children, and
** ModuleTable lays out the table ExplainWinClassStructure answers, giving
** the dispatchers the ordinals from kPluginOrdinalFirstDispatcher on in
** list order. The module still defines its two exports, which answer from
** the table; the table is static and never freed.
*/
#ifndef NB_PLUGINS_COMMON_MODULE_TABLE_H
#define NB_PLUGINS_COMMON_MODULE_TABLE_H

#include <cstddef>
#include <cstdint>

#include "om.h"
#include "plugins/common/module_exports.h"

namespace nbplugin {

/* One class of a module: nameID is the 'STR ' id of its name in the
   companion file, parent the code of its parent class. */
struct ModuleClass {
  uint32_t code;
  int16_t nameID;
  uint32_t parent;
  OMDispatcher dispatcher;
};

template <uint16_t N>
class ModuleTable {
 public:
  constexpr ModuleTable(const ModuleClass (&classes)[N], uint32_t version) : table_{N, {}}, dispatchers_{} {
    for (uint16_t i = 0; i < N; ++i) {
      table_.entries[i] = ClassTableEntry{classes[i].code, classes[i].nameID, 0, classes[i].parent, version,
                                          uint16_t(kPluginOrdinalFirstDispatcher + i)};
      dispatchers_[i] = classes[i].dispatcher;
    }
  }

  /* The answer of ExplainWinClassStructure: a count, then the records. */
  const ClassTable* Table() const { return reinterpret_cast<const ClassTable*>(&table_); }

  /* The answer of NumbrookExportByOrdinal: the table export (ordinal 1),
     a class's dispatcher, or nil for an ordinal the module does not have. */
  void* Export(uint16_t ordinal, void* tableExport) const {
    if (ordinal == kPluginOrdinalClassTable) return tableExport;
    const unsigned index = unsigned(ordinal) - unsigned(kPluginOrdinalFirstDispatcher);
    if (ordinal < kPluginOrdinalFirstDispatcher || index >= N) return nullptr;
    return reinterpret_cast<void*>(dispatchers_[index]);
  }

 private:
#pragma pack(push, 2)
  struct Layout {
    uint16_t count;
    ClassTableEntry entries[N];
  };
#pragma pack(pop)
  Layout table_;
  OMDispatcher dispatchers_[N];
};

}  // namespace nbplugin

#endif
