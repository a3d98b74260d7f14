/*
** What a plug-in module exports, and the records of its class table.
**
** Shared objects have no export ordinals, so each module exports one lookup
** function that maps an ordinal to the export it stands for: ordinal 1 is the
** class table function, 128 and up the class dispatchers, as the module's
** class table numbers them. The executable finds the lookup function and the
** table functions by name and everything else by ordinal.
*/
#ifndef NB_INCLUDE_PLUGIN_INTERFACE_H
#define NB_INCLUDE_PLUGIN_INTERFACE_H

#include <cstdint>

#include "platform/modules/ordinal_exports.h"

enum : uint16_t {
  kPluginOrdinalClassTable = 1,
  kPluginOrdinalFirstDispatcher = 128,
};

#pragma pack(push, 2)
/* One record of the table ExplainWinClassStructure answers; 18 bytes. */
struct ClassTableEntry {
  uint32_t classCode;
  int16_t nameResourceID;  /* 'STR ' id in the companion resource file */
  int16_t nameStringID;    /* string-table id in the module; 0 = none */
  uint32_t parentCode;     /* 'none' = the root class */
  uint32_t version;
  uint16_t ordinal;        /* export ordinal of the dispatcher */
};

/* The table: a count, then that many records. */
struct ClassTable {
  uint16_t count;
  ClassTableEntry entries[1];
};
#pragma pack(pop)

static_assert(sizeof(ClassTableEntry) == 18, "class table records are 18 bytes");

typedef const ClassTable* (*ExplainWinClassStructureProc)(void);

#endif
