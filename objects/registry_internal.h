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
#include <set>
#include <vector>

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
   the registry's dependency store. A record longer than the store's
   strings can be (an object with thousands of predecessors) lives beside
   the store, and its store record is the 8-byte mark {0, kMovedRecord}. */
struct DependencyView {
  UInt32 dependents;
  UInt32 count;
  const UInt32* predecessors;
};
NB_OM_INTERNAL bool ReadDependencyRecord(OMRegistry* r, ObjectID o, DependencyView* view);
constexpr UInt32 kMovedRecord = 0xFFFFFFFF;
/* The record's words and their length in bytes, from the store or from
   beside it; nil without a record. Valid until the record is replaced. */
NB_OM_INTERNAL Ptr DependencyRecordBytes(OMRegistry* r, ObjectID o, UInt32* length);
/* The words kept beside the store for an object (made when asked), and
   their release: with the object's record, or all of a registry's. */
NB_OM_INTERNAL std::vector<UInt32>* MovedRecord(OMRegistry* r, ObjectID o, bool make);
NB_OM_INTERNAL void ForgetMovedRecord(OMRegistry* r, ObjectID o);
NB_OM_INTERNAL void ForgetMovedRecords(OMRegistry* r);

/* Which objects' records list an object among their predecessors, kept
   beside the store so that finding an object's dependents does not read
   every record. It follows each change to a record's predecessor list:
   a link added or removed, a record dropped; the stored bytes are the
   records alone. */
NB_OM_INTERNAL void NoteLinkAdded(OMRegistry* r, ObjectID predecessor, ObjectID dependent);
NB_OM_INTERNAL void NoteLinkRemoved(OMRegistry* r, ObjectID predecessor, ObjectID dependent);
/* Before an object's record goes: it no longer stands as a dependent. */
NB_OM_INTERNAL void NoteRecordDropped(OMRegistry* r, ObjectID o);
/* The objects whose records list the predecessor, in ascending order. */
NB_OM_INTERNAL const std::set<ObjectID>* DependentsListing(OMRegistry* r, ObjectID predecessor);

/* Replaces the first placeholder "^digit" of a template with the value,
   cutting the result at 255 characters. */
NB_OM_INTERNAL void ReplacePlaceholder(StringPtr text, char digit, ConstStr255Param value);

}  // namespace nbom

#endif
