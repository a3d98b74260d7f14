/*
** What the object manager's own files share about the registry's tables:
** entry access by id (pointers valid only until the next call that may run
** a dispatcher or grow a table), the name heap and the free list.
*/
#ifndef NB_OBJECTS_REGISTRY_INTERNAL_H
#define NB_OBJECTS_REGISTRY_INTERNAL_H

#include "om.h"

/* Helpers shared by the object manager's files only: hidden, so calls
   between them stay direct inside the core library. */
#define NB_OM_INTERNAL __attribute__((visibility("hidden")))

namespace nbom {

/* The global registry every OM call uses; nil before OMCreateRegistry. */
NB_OM_INTERNAL OMRegistry* Registry();

inline OMClassEntry* ClassAt(OMRegistry* r, ClassID c) {
  return reinterpret_cast<OMClassEntry*>(*r->classTable) + (c - 1);
}
inline OMObjectEntry* ObjectAt(OMRegistry* r, ObjectID o) {
  return reinterpret_cast<OMObjectEntry*>(*r->objectTable) + (o - 1);
}
inline OMModuleRecord* ModuleAt(OMRegistry* r, UInt32 i) {
  return reinterpret_cast<OMModuleRecord*>(*r->moduleTable) + i;
}

/* The class entry of a valid id, else nil. */
NB_OM_INTERNAL OMClassEntry* ValidClass(ClassID c);
/* The entry of a valid (not free) object id, else nil. */
NB_OM_INTERNAL OMObjectEntry* ValidObject(ObjectID o);

/* Appends a length-prefixed name at an even offset with a zero byte after
   it; answers false and leaves the heap as it was when it cannot grow. */
NB_OM_INTERNAL bool AppendToNameHeap(OMRegistry* r, const unsigned char* text, UInt32 length, UInt32* offset);
/* The length-prefixed string at a name-heap offset, or nil when the offset
   does not lie inside the heap. */
NB_OM_INTERNAL const unsigned char* NameAt(OMRegistry* r, UInt32 offset);

/* Free list: the next entry to use (0 when the table cannot grow), and
   returning an entry to the tail. */
NB_OM_INTERNAL ObjectID TakeObjectEntry(OMRegistry* r);
NB_OM_INTERNAL void FreeObjectEntry(OMRegistry* r, ObjectID o);

/* Dependency records (u32 dependents, u32 n, u32 predecessors[n]) held in
   the registry's dependency store. */
struct DependencyView {
  UInt32 dependents;
  UInt32 count;
  const UInt32* predecessors;
};
NB_OM_INTERNAL bool ReadDependencyRecord(OMRegistry* r, ObjectID o, DependencyView* view);

/* Replaces the first placeholder "^digit" of a template with the value,
   cutting the result at 255 characters. */
NB_OM_INTERNAL void ReplacePlaceholder(StringPtr text, char digit, ConstStr255Param value);

}  // namespace nbom

#endif
