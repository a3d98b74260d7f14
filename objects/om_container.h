/*
** The document container file: two copies of a 128-byte header, the
** objects each behind a 24-byte frame, the counted tables, the string
** store's block and two copies of the slot table. All integers are
** little-endian and unaligned; offsets count from the start of the file.
**
** These routines fix the layout and do the checking; the document's
** writer and reader decide what goes into the tables. Every count, offset,
** size and entry number read from a file is checked here before anything
** is read through it, and a damaged part is refused with its status below.
*/
#ifndef NB_INCLUDE_OM_CONTAINER_H
#define NB_INCLUDE_OM_CONTAINER_H

#include "om.h"
#include "platform/memory/memory.h"

enum : UInt32 {
  kContainerHeaderSize = 128,
  kContainerObjectsStart = 256,
  kContainerObjectMagic = 0xB74F626A,
  kContainerFrameSize = 24,
  kContainerTableHeaderSize = 32,
  kContainerSlotCount = 8,
  kContainerSlotTableSize = kContainerTableHeaderSize + 4 * kContainerSlotCount,
  kContainerVersionCurrent = 0x00041000,
  kContainerVersionOld1 = 0x00010001,
  kContainerVersionOld4 = 0x00040100,
};

/* Entry sizes of the tables. */
enum : UInt32 {
  kContainerIndexEntrySize = 16,
  kContainerForeignEntrySize = 32,
  kContainerUsagePairSize = 8,
  kContainerFontEntrySize = 8,
  kContainerLinkedFileEntrySize = 40,
  kContainerClassEntrySize = 16,
};

/* Byte offsets, in the slot table's block, of each table's offset. */
enum : UInt32 {
  kSlotObjectIndex = 32,
  kSlotFontTable = 36,
  kSlotForeignObjects = 40,
  kSlotUsagePairs = 44,
  kSlotLinkedFiles1 = 48,
  kSlotLinkedFiles2 = 52,
  kSlotClasses1 = 56,
  kSlotClasses2 = 60,
};

/* Validity codes of a container file. */
constexpr OMStatus kContainerTableDamaged = 800;
constexpr OMStatus kContainerHeaderDamaged = 801;
constexpr OMStatus kContainerSlotsDamaged = 802;
constexpr OMStatus kContainerLinksDamaged = 803;
constexpr OMStatus kContainerClassesDamaged = 804;
constexpr OMStatus kContainerBadMagic = 805;
constexpr OMStatus kContainerUnknownClass = 806;
constexpr OMStatus kContainerObjectDamaged = 808;
constexpr OMStatus kContainerPastLength = 809;
constexpr OMStatus kContainerUnknownVersion = 818;
constexpr OMStatus kContainerResolveFailed = 820;
/* Neither header is a container's: the file is some other kind of file. */
constexpr OMStatus kContainerNotADocument = 821;

/* One header, decoded. */
struct ContainerHeader {
  UInt32 version;
  UInt32 fileLength;
  UInt32 storeOffset;
  UInt32 slotTable[2];
  UInt32 rootId;
  UInt32 floatFormat; /* as the reader must take it: 0 for the older versions */
  UInt32 flags;
};

/* The frame in front of each object's bytes. */
struct ContainerFrame {
  UInt32 classId;
  UInt32 length; /* dependency list and the object's bytes */
  UInt32 checksum;
};

/* A table entry as 32-bit words (entry size / 4 of them). */
struct ContainerIndexEntry {
  UInt32 storedId;
  UInt32 linkedFile; /* 0 for an own object */
  UInt32 index;
  UInt32 offsetOrForeign;
};

/* The tables of a container being read; nil handles for absent tables. */
struct ContainerTables {
  UInt32 slots[kContainerSlotCount];
  Handle index;
  Handle foreign;
  Handle usage;
  Handle linked;
  Handle classes;
};

extern "C" {

/* The sum of bytes 0-27 as signed bytes. */
UInt32 ContainerHeaderSum(const UInt8* header);
/* 128 bytes: fields, flags, zeros and the checksum. */
void ContainerBuildHeader(const ContainerHeader* h, UInt8* out);
/* The 256 bytes at the start of a file: 818 for an unknown version in the
   first header, 801 when neither header's checksum matches, and 821 when
   the version is unknown and no header's checksum matches either. */
OMStatus ContainerParseHeaders(const UInt8* bytes, UInt32 size, ContainerHeader* h);

/* The checksum of a table block: all its bytes but the word at 8. */
UInt32 ContainerTableSum(const UInt8* block, UInt32 size);
/* A counted table's bytes: a size of 0 is an absent table (count 0); else
   the header must fit, the checksum match, and capacity x entry size fit
   the block with the count not above the capacity. Else `damaged`. */
OMStatus ContainerCheckTable(const UInt8* block, UInt32 size, UInt32 entrySize, OMStatus damaged,
                             UInt32* count);
/* Reads the counted block at `offset` of a file of `fileLength` bytes into a
   new handle (nil for an absent table) after checking it as above. */
OMStatus ContainerReadTable(ObjectID stream, UInt32 offset, UInt32 fileLength, UInt32 entrySize,
                            OMStatus damaged, Handle* table);
/* Trims the capacity to the count, stores the checksum and writes the
   counted block at the current position; *offset gets where it went. A nil
   table is written as size 0. */
OMStatus ContainerWriteTable(ObjectID stream, Handle table, UInt32 entrySize, UInt32* offset);
/* A new table with room for `capacity` entries, count 0; nil when short of memory. */
Handle ContainerNewTable(UInt32 capacity, UInt32 entrySize);
/* Entry `number` (1-based) of a checked table, nil outside its count. */
UInt8* ContainerTableEntry(Handle table, UInt32 number, UInt32 entrySize);
UInt32 ContainerTableCount(Handle table);

/* Reads the first, else the second slot table (802 when neither is good,
   also when one is stored empty) and checks that every slot's offset lies in
   the file. */
OMStatus ContainerReadSlots(ObjectID stream, const ContainerHeader* h, UInt32 slots[kContainerSlotCount]);
/* Writes the slot table (offsets in slot order) as a counted block. */
OMStatus ContainerWriteSlots(ObjectID stream, const UInt32 slots[kContainerSlotCount], UInt32* offset);

/* The object frame at `offset`: 805 without the magic, 809 when its length
   passes the file's end. */
OMStatus ContainerReadFrame(ObjectID stream, UInt32 offset, UInt32 fileLength, ContainerFrame* frame);
OMStatus ContainerWriteFrame(ObjectID stream, UInt32 offset, const ContainerFrame* frame);

/* The tables' entries refer to each other by number and into the file by
   offset: an index sorted by stored id, own objects' frames inside the
   objects' part, linked-file and foreign numbers inside their tables, usage
   pairs inside theirs. 800 at the first that is not so. */
OMStatus ContainerCheckReferences(Handle index, Handle foreign, Handle usage, Handle linked, UInt32 objectsEnd);
ContainerIndexEntry ContainerGetIndexEntry(Handle index, UInt32 number);

/* The slot table and then, in the reader's order, the object index [800],
   class [804, from either copy], usage pair [800], foreign object [800] and
   linked-file [803, from either copy] tables, and their references checked.
   The string store and the font table are the caller's to read at their
   offsets. On failure nothing is left held. */
OMStatus ContainerReadTables(ObjectID stream, const ContainerHeader* h, ContainerTables* t);
void ContainerDisposeTables(ContainerTables* t);
}

#endif
