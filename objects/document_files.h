/*
** What the document's writer, reader, linked-document binder and the
** generic open and save share: the record of a document, the disposal of
** the tables that live only during a write or a read, and the error report.
*/
#ifndef NB_OBJECTS_DOCUMENT_FILES_H
#define NB_OBJECTS_DOCUMENT_FILES_H

#include "om_documents.h"

namespace nbom {

/* The record of a document, nil when it has none. Moves with the handle:
   fetch it again after anything that may allocate. */
DocumentRecord* DocumentRecordOf(ObjectID document);

/* Disposes the five tables, the font table and the string store. */
void DisposeWorkTables(ObjectID document);

/* The name of an object as a length-prefixed text (empty when it has none). */
void NameOf(ObjectID object, StringPtr name);

/* The name the user knows the file of `stream` by, while a save writes
   a fresh file that takes that name only once complete (nil forgets it);
   FileNameKnown answers it, else the stream's own name. */
void SetFileKnownAs(ObjectID stream, ConstStr255Param name);
void FileNameKnown(ObjectID stream, StringPtr name);

/* The file of a stream: its spec, creator and type (each may be nil);
   false when the stream has no file. */
bool StreamFileInfo(ObjectID stream, FSSpec* spec, OSType* creator, OSType* type);

/* Message 7: the whole container into `stream`. */
OMStatus WriteDocument(ObjectID document, ObjectID stream);

/* Message 8 and the reading phases. */
OMStatus ReadDocument(DocumentReadMessage* message);
OMStatus ReadDocumentTables(ObjectID document);
OMStatus ReadDocumentObjects(ObjectID document);
OMStatus ResolveDocumentObjects(ObjectID document);
OMStatus FinishDocumentRead(ObjectID document);
OMStatus FinishDocumentOpen(ObjectID document);
OMStatus OpenLinkedFiles(ObjectID document, ObjectID target, UInt8 templateFlag);
OMStatus RebindForeignObjects(ObjectID document);

/* Reports a failed write or read in stop alert 600. While reading, the
   statuses without a text of their own first ask once whether to go on;
   answers true when the read goes on. */
bool ReportDocumentError(ObjectID document, OMStatus status, ConstStr255Param name, bool reading);

/* The name of the document's data stream (reading) for the reports. */
void DataStreamName(ObjectID document, StringPtr name);

/* LocateFile, with the name the user knew the file's contents by shown
   when the file itself has none (never saved); nil shows the class. */
void LocateFileKnownAs(FSSpec* spec, const FSSpec* folder, ConstStr255Param relativePath, ConstStr255Param fullPath,
                       ClassID classID, ConstStr255Param knownAs);

}  // namespace nbom

extern "C" {
/* The root class's open (400) and save (403, 404; stream 0 asks for a file). */
OMStatus GenericOpenDocument(OMMessage* message);
OMStatus GenericSaveDocument(OMMessage* message, ObjectID stream);
}

#endif
