/*
** The object index table of a document record: recording a stored
** reference (message 302), finding the object of a stored id (message 303)
** and compacting the table (sorted by stored id, one entry per id). The
** document's save and read and the transactions' undo streams share these.
**
** Tables are the container's counted tables in memory (om_container.h): a
** 32-byte little-endian header {capacity, count, ...} then the entries.
*/
#ifndef NB_OBJECTS_OBJECT_REFERENCES_H
#define NB_OBJECTS_OBJECT_REFERENCES_H

#include "objects/registry_internal.h"
#include "om_documents.h"
#include "foundation/string_store.h"

namespace nbom {

/* A document save records references to other documents through the
   linked-file and foreign tables; a transaction keeps the other document's
   id and the object's index there. */
enum class ReferenceForm { kDocument, kTransaction };

/* Message 302: the stored id of `object` (its own id) with the reference
   entered in `document`'s object index table. A transaction makes the table
   at its first reference; a document records only while it has one (during
   a save). Nothing is recorded when the abort flag is set or the table
   cannot grow. A document save asks `writer` how it uses a variable of
   another document (message 21) while its ask-about-use flag is set. */
NB_OM_INTERNAL OMStatus RecordObjectReference(ObjectID document, ObjectID object, ReferenceForm form,
                                              UInt32* stored, ObjectID writer = 0);

/* Message 303: word 3 of the entry of `stored` in a table sorted by stored
   id; 0 for stored id 0, without a table, or for an id it does not hold. */
ObjectID ObjectOfStoredId(Handle index, UInt32 stored);

/* Sorts the index by stored id and merges duplicates: a merged foreign
   reference ORs its usage words into the kept one and adds its distinct
   usage pairs; the texts of what is dropped are freed from `store`.
   Foreign and usage tables may be nil. -108 when a new table cannot be
   made (the old ones are then left as they were). */
OMStatus CompactObjectIndex(Handle* index, Handle* foreign, Handle* usage, StringStore store);

/* Appends one zero-filled entry to a counted table, growing it by `growth`
   entries when full (a nil table is made); the entry's number, 0 when the
   table cannot grow. */
NB_OM_INTERNAL UInt32 AppendTableEntry(Handle* table, UInt32 entrySize, UInt32 growth);

/* The linked-file number of a document that holds referenced objects,
   appending an entry {document, 0 ...} when it has none. The save's own
   warning about a document that was never saved comes with the save. */
NB_OM_INTERNAL UInt32 LinkedFileNumberFor(ObjectID document, ObjectID linkedDocument);

}  // namespace nbom

#endif
