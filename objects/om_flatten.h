/*
** The flattening helpers every class writes its part of a document with (in
** its answer to message 7) and reads it back with (message 8): raw bytes
** through a data stream, handles and length-prefixed strings, floating
** values behind their ExtFormat tag, object references as stored ids, lists
** of ids, the font table, and one-line wrappers of the stream protocol.
**
** Stored words keep the little-endian order of the machines that write
** documents; a stored id is the ObjectID the object had in the writing run
** and means something only inside the document that wrote it. Each helper
** sends stream messages and answers the first non-zero status it met:
** -109 for a nil handle argument, -108 when memory runs short, and the
** stream's own statuses otherwise. Handles the readers return belong to the
** caller; a failed read disposes what it was filling.
*/
#ifndef NB_INCLUDE_OM_FLATTEN_H
#define NB_INCLUDE_OM_FLATTEN_H

#include "om.h"
#include "platform/files/files.h"
#include "foundation/string_store.h"

/* Storage codes of a floating value. */
typedef SInt32 ExtFormat;
enum : SInt32 {
  kExtFormat80 = 0,    /* 10-byte extended of older files */
  kExtFormat96 = 1,    /* 12-byte extended of older files */
  kExtFormatDouble = 2,
};

/* 7: flatten, the writer's arguments. */
struct FlattenMessage {
  OMMessage header;
  ObjectID stream;
  Handle fontTable;
  Handle stringStore;
  UInt8 mode;                 /* 0 document save, 1 undo record */
};

/* The font-name table of a container: a 32-byte header, then 8-byte entries. */
enum : UInt32 {
  kFontTableHeaderSize = 32,
  kFontTableEntrySize = 8,
  kFontTableGrowth = 16,
};
constexpr OMStatus kOMTableDamaged = 800;

extern "C" {

/* Raw bytes */
OMStatus DataStreamWrite(ObjectID stream, const void* buffer, UInt32 count);
OMStatus DataStreamRead(ObjectID stream, void* buffer, UInt32 count);
OMStatus DataStreamReadCount(ObjectID stream, void* buffer, UInt32 count, UInt32* read);
OMStatus WriteByteToStream(ObjectID stream, UInt8 byte);
OMStatus WriteU32ToStream(ObjectID stream, UInt32 value);
OMStatus ReadU32FromStream(ObjectID stream, UInt32* value);
/* Whether `bytes` more bytes can still be read from the stream's position,
   inside its read limit: kOMDone, or eofErr (-39) when fewer are left.
   Readers ask before they allocate for a count read from the stream, so a
   damaged count is refused without making its block. More than 2 GB is
   never there; below that, a target that cannot tell its position or
   length answers kOMDone, leaving it to the read. */
OMStatus StreamCheckBytesLeft(ObjectID stream, UInt64 bytes);
/* A stored count of elements of `elementSize` bytes each, checked as above
   against the bytes that follow it; *count is 0 unless it fits. */
OMStatus ReadCountFromStream(ObjectID stream, UInt32 elementSize, UInt32* count);
OMStatus WriteHandleToStream(ObjectID stream, Handle h);
OMStatus ReadHandleFromStream(ObjectID stream, Handle* h);
OMStatus WriteSizedHandle(Handle h, ObjectID stream);
OMStatus ReadTextHandle(Handle* h, ObjectID stream);
OMStatus WritePString(ConstStr255Param text, ObjectID stream);
OMStatus ReadPString(StringPtr text, ObjectID stream);

/* Floating values */
OMStatus FlattenExtendeds(ObjectID stream, UInt32 n, const double* values, Boolean withTag);
OMStatus UnflattenExtendeds(ObjectID stream, UInt32 n, double* values);
OMStatus UnflattenExtendedsGivenType(ObjectID stream, UInt32 n, double* values, ExtFormat format);
OMStatus FlattenExtendedArray(ObjectID stream, UInt32 n, Handle values, Boolean withTag);
OMStatus UnflattenExtendedArray(ObjectID stream, UInt32 n, Handle* values);
OMStatus UnflattenExtendedArrayGivenType(ObjectID stream, UInt32 n, Handle* values, ExtFormat format);

/* Object references */
/* Whether `stream` is a transaction's undo stream: the references read
   from it are live objects already, with nothing left to resolve. */
Boolean IsUndoStream(ObjectID stream);
/* What names the references `self` writes into or reads from `stream`
   (the context of FlattenObjectId and UnflattenObjectId): the stream when
   it is an undo stream, whose transaction names them and maps them back
   to live objects when it undoes; `self`, through its document, in every
   other stream. */
ObjectID ReferenceContext(ObjectID self, ObjectID stream);
OMStatus FlattenIdArray(ObjectID writer, UInt32 n, const ObjectID* ids, ObjectID stream);
OMStatus WriteOutObjectIndex(ObjectID writer, UInt32 n, Handle ids, ObjectID stream);
OMStatus WriteObjectListToStream(ObjectID writer, UInt32 count, Handle ids, ObjectID stream);
OMStatus ReadInObjectIndex(UInt32 n, Handle* ids, ObjectID stream);
OMStatus ReadObjectListFromStream(UInt32* count, Handle* ids, ObjectID stream);
/* The object a stored reference resolves to, or a handle of ids when the
   answer is a list (*single false); the handle is the caller's. */
uintptr_t ResolveContainerReference(ObjectID object, Boolean* single);
ObjectID SimpleResolution(ObjectID reference);
OMStatus SimpleResolutionWErr(ObjectID* id);
OMStatus ResolveIdList(UInt32 n, Handle ids);
UInt32 ResolveIdListDropFailed(UInt32 n, Handle ids);

/* The shared buffer of small id lists, from start-up to quit. */
Boolean AllocIdListBuffer(void);
void FreeIdListBuffer(void);

/* Fonts */
Handle FontTableNew(StringStore store);
void FontTableDispose(Handle* table);
void FlattenFont(Handle table, SInt16 font);
SInt16 UnflattenFont(Handle table, SInt16 storedFont);
void FontTableResolveNumbers(Handle table);
OMStatus ReadFontTable(Handle* table, ObjectID stream, StringStore store);
OMStatus WriteFontTable(Handle table, ObjectID stream);

/* The string store's stored block on a stream (compaction mode 0, 1, 2). */
OMStatus SSWrite(StringStore store, ObjectID stream, SInt16 mode);
OMStatus SSRead(ObjectID stream, StringStore* store);

/* Stream wrappers: one message each. */
OMStatus FlushStream(ObjectID stream);
OMStatus StreamRedirect(ObjectID stream, ObjectID file);
OMStatus StreamSetReadLimit(ObjectID stream, UInt32 length);
OMStatus StreamSkipToReadLimit(ObjectID stream);
OMStatus SetStreamCacheSize(ObjectID stream, SInt32 bytes);
OMStatus ResetStreamChecksum(ObjectID stream);
OMStatus GetStreamChecksum(ObjectID stream, UInt32* sum);
OMStatus StreamSetPermission(ObjectID stream, UInt32 permission);
SInt16 StreamReturnRefNum(ObjectID stream);
OMStatus DeleteStream(ObjectID stream);
OMStatus OpenStream(ObjectID stream);
OMStatus CloseStream(ObjectID stream);
OMStatus PositionStream(ObjectID stream, SInt32 position);
OMStatus ReturnStreamPosition(ObjectID stream, SInt32* position);
OMStatus SetFileEOF(ObjectID stream, SInt32 length);
OMStatus ReturnStreamLength(ObjectID stream, SInt32* length);
OMStatus StreamContentsChanged(ObjectID stream);
OMStatus MarkDocumentChanged(ObjectID document);
UInt32 GetDocumentFileInfo(ObjectID document);
void ClearStreamGlobals(void);

/* Resources in a stream's file, and resource file objects made for it. */
OMStatus StreamGetResource(ObjectID stream, ResType type, SInt16 id, Handle* resource);
OMStatus StreamSetResource(ObjectID stream, ResType type, SInt16 id, Handle resource);
/* Replaces a resource of that type and name; *resource is cleared whatever happens. */
OMStatus AddUniqueResource(ObjectID stream, Handle* resource, ResType type, ConstStr255Param name, SInt16 attributes);
OMStatus NewResourceFileForStream(ObjectID stream, ObjectID* object);
OMStatus OpenResourceFileForStream(ObjectID stream, ObjectID* object);
OMStatus CreateResourceFileForStream(ObjectID stream, ObjectID* object);
OMStatus CloseResourceFileObject(ObjectID* object);

/* Blocks of handles: nil (or the offset unchanged) when the block does not fit. */
Handle CopyHandleBlock(Handle source, Size size, Size offset);
Size AppendHandleBlock(Handle destination, Handle source, Size* offset);

/* A new stream in `document` on a newly created file. */
OMStatus CreateDataFileStream(const FSSpec* spec, OSType creator, OSType fileType, ObjectID document,
                              ObjectID* stream);
/* Safe replacement of a document's file. SetFileAside leaves the stream's
   file where it is and answers a new, open stream (in the stream's
   document; the stream itself moves to the default document) on a fresh
   file of an unpredictable name beside it. CommitFileSetAside, once the new
   file is complete, puts it in the old one's place in one step: the new
   stream then names the file under the old name (open again) and the old
   stream is closed, to be disposed, never deleted. RestoreFileSetAside
   deletes the fresh file and disposes its stream; the old file never left
   its name. A crash at any moment leaves the old file or the new one under
   the document's name. */
OMStatus SetFileAside(ObjectID stream, ObjectID* newStream);
/* CreateDataFileStream for a file that may exist: an existing file is not
   deleted but set aside as above, and a name with no file is treated alike
   (`replaced` answers a stream of that name, for CommitFileSetAside or
   RestoreFileSetAside; the new stream, on a fresh file beside it, is open
   already). */
OMStatus CreateDataFileStreamBeside(const FSSpec* spec, OSType creator, OSType fileType, ObjectID document,
                                    ObjectID* stream, ObjectID* replaced);
OMStatus CommitFileSetAside(ObjectID oldStream, ObjectID newStream);
OMStatus RestoreFileSetAside(ObjectID oldStream, ObjectID* newStream);

/* A size the font really has, chosen through the Size menu. */
void ParseFontSizeMenu(SInt16 font, SInt16* size);
}

#endif
