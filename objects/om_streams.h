/*
** Files, streams, memory files and resource files of the object system, with
** the file utilities they share.
**
** Every byte the program stores goes through a TStream: a byte sequence with
** a position and one cache window, backed by a file object (a TFile on
** disk, a TMemoryFile in a handle, or the resource of a TResource). The
** stream protocol is the message codes below; each code with arguments has
** its record here, beginning with the OMMessage header. Records live only in
** memory and have native field sizes.
**
** Nothing here raises: statuses, 0, false or cleared records.
*/
#ifndef NB_INCLUDE_OM_STREAMS_H
#define NB_INCLUDE_OM_STREAMS_H

#include "om.h"
#include "platform/files/files.h"
#include "platform/files/fork_reader.h"

/* The stream protocol. */
enum : SInt32 {
  kStreamFlush = 1150,
  kStreamSetFile = 1151,
  kStreamGetFile = 1152,
  kStreamSetReadLimit = 1153,
  kStreamGetReadLimit = 1154,
  kStreamSetCacheSize = 1155,
  kStreamGetCacheSize = 1156,
  kStreamResetChecksum = 1157,
  kStreamGetChecksum = 1158,
  kStreamSetPermission = 1159,
  kStreamGetPermission = 1160,
  kResourceDescribe = 1165,
  kResourceReplaceContents = 1166,
  kFileSetSpec = 1170,
  kFileGetInfo = 1171,
  kFileAdoptRefNum = 1172,
  kFileGetRefNum = 1173,
  kFileDelete = 1174,
  kFileCreate = 1175,
  kFileOpen = 1176,
  kFileClose = 1177,
  kFileRead = 1178,
  kFileWrite = 1179,
  kFileSetPosition = 1180,
  kFileGetPosition = 1181,
  kFileSetEOF = 1182,
  kFileGetEOF = 1183,
  kFileStampChanged = 1184,
  kFileStampedSinceWrite = 1185,
  kResourceFileAdd = 1190,
  kResourceFileGetByID = 1191,
  kResourceFileGetByName = 1192,
  kResourceFileUniqueID = 1193,
  kMemoryFileAdopt = 2125,
  kMemoryFileGet = 2126,
  kMemoryFileDetach = 2127,
};

/* Statuses of the stream classes beyond the platform's. */
constexpr OMStatus kStreamNoFile = 1;            /* a read needed the file, and there is none */
constexpr OMStatus kStreamBeyondReadLimit = 809;

/* Read limit meaning "none"; permissions. */
constexpr UInt32 kNoReadLimit = 0xFFFFFFFFu;
enum : UInt32 {
  kStreamReadOnly = 0,
  kStreamWriteOnly = 1,
  kStreamReadWrite = 2,
};

/* 1151, 1152: the backing file (or, for a TResource, its resource file). */
struct StreamFileMessage {
  OMMessage header;
  ObjectID file;
};

/* 1153, 1154, 1157, 1158, 1159, 1160: one unsigned word. */
struct StreamWordMessage {
  OMMessage header;
  UInt32 value;
};

/* 1155, 1156, 1180, 1181, 1182, 1183: one signed count or position. */
struct StreamLongMessage {
  OMMessage header;
  SInt32 value;
};

/* 1165: describe the resource a TResource stands for. */
struct ResourceDescribeMessage {
  OMMessage header;
  ResType type;
  SInt16 id;
  ConstStr255Param name;
  UInt16 attributes;
};

/* 1166: replace a TResource's contents with a copy of a handle's bytes. */
struct ResourceContentsMessage {
  OMMessage header;
  Handle contents;
};

/* 1170: set the file's FSSpec; 1171: get the information (outs). */
struct FileSpecMessage {
  OMMessage header;
  FSSpec* spec;
  OSType creator;
  OSType fileType;
  UInt32 fileID;       /* out of 1171 */
  UInt32 changeStamp;  /* out of 1171 */
};

/* 1172 adopt (-1 detaches), 1173 get, 1176 open (out). */
struct FileRefNumMessage {
  OMMessage header;
  SInt16 refNum;
};

/* 1177: close; fully = 0 only ends one use. */
struct FileCloseMessage {
  OMMessage header;
  UInt8 fully;
};

/* 1178, 1179: read into / write from a buffer. */
struct FileIOMessage {
  OMMessage header;
  SInt32 count;
  void* buffer;
  SInt32 actual;       /* out */
};

/* 1185: stamped since the last write? */
struct FileStampMessage {
  OMMessage header;
  UInt8 stamped;       /* out */
};

/* 1190: add a resource. */
struct ResourceAddMessage {
  OMMessage header;
  Handle contents;
  ResType type;
  SInt16 id;
  ConstStr255Param name;   /* nil = no name */
  UInt16 attributes;
};

/* 1191: get a resource by id. */
struct ResourceByIDMessage {
  OMMessage header;
  ResType type;
  SInt16 id;
  Handle resource;         /* out; the Resource Manager's */
};

/* 1192: get a resource by name. */
struct ResourceByNameMessage {
  OMMessage header;
  ResType type;
  ConstStr255Param name;
  Handle resource;         /* out */
};

/* 1193: a resource id unused in the file. */
struct ResourceUniqueIDMessage {
  OMMessage header;
  ResType type;
  SInt16 id;               /* out */
};

/* 2125 adopt (in), 2126 get and 2127 detach (outs). */
struct MemoryFileHandleMessage {
  OMMessage header;
  Handle contents;
  SInt32 length;
};

/* The data handle of a TStream; a subclass's record begins with it. */
struct StreamRecord {
  UInt32 readLimit;
  UInt32 checksum;
  SInt32 position;
  ObjectID file;
  UInt8 keepFile;
  UInt8 disposeFile;
  UInt8 dirty;
  /* The file holds no byte at or after the window's end, so a write
     past that end within the cache's room leaves a gap of zeros, as the
     file itself would, rather than bytes to be read first. */
  UInt8 pastEnd;
  UInt32 permission;
  SInt32 windowStart;
  SInt32 windowLength;
  SInt32 cacheSize;
  Handle cache;
};

/* The data handle of a TFile and a TResourceFile. */
struct FileDataRecord {
  FSSpec spec;
  UInt32 fileID;
  SInt16 refNum;        /* -1 = not open */
  UInt8 dataFile;       /* 0 = a resource file */
  OSType creator;
  OSType fileType;
  SInt32 position;
  SInt16 useCount;
  UInt32 changeStamp;
  UInt32 dateToKeep;
};

/* The data handle of a TMemoryFile. */
struct MemoryFileRecord {
  FileDataRecord file;
  Handle contents;
  SInt32 length;
};

/* The data handle of a TResource. */
struct ResourceStreamRecord {
  StreamRecord stream;
  ObjectID resourceFile;
  UInt8 changed;
  UInt8 described;
  ResType type;
  SInt16 id;
  Str255 name;
  UInt16 attributes;
};

extern "C" {

/* The two program-wide resource-file objects, made when TResourceFile is
   initialised: the application's resource file and the preferences file. */
extern ObjectID ApplicationResourceFileObject;
extern ObjectID PreferencesFileObject;

/* A stream over a new memory file (0 when either cannot be made), its
   file, and disposing both. */
ObjectID NewMemoryStream(void);
ObjectID MemoryStreamFile(ObjectID stream);
void DisposeMemoryStream(ObjectID stream);

/* Memory files. */
OMStatus MemoryFileAdoptHandle(ObjectID memoryFile, Handle contents);
OMStatus MemoryFileGetHandle(ObjectID memoryFile, SInt32* length, Handle* contents);
OMStatus MemoryFileDetachHandle(ObjectID memoryFile, SInt32* length, Handle* contents);

/* Resource streams. */
OMStatus ResourceStreamSetResource(ObjectID stream, ResType type, SInt16 id, ConstStr255Param name,
                                   UInt16 attributes);
OMStatus ResourceStreamSetContents(ObjectID stream, Handle contents);

/* Disposes a stream and answers the status of its final flush: 0, or the
   failure that left the file without the stream's last bytes. The stream
   is disposed either way; *stream becomes 0. */
OMStatus DisposeStream(ObjectID* stream);

/* The stream keeps no running checksum from now until its next reset
   (1157), which sums again from 0: for a stream whose sum nobody reads,
   such as a plain text file being written. The status of 1158 (get the
   checksum) for an object that is no stream, which is left alone. */
OMStatus StreamStopChecksum(ObjectID stream);

/* A reader of the file a stream reads, for a reader that takes a large
   file whole in parts side by side (platform/files/fork_reader.h): noErr
   and the reader when the stream reads a data file on disk, with no read
   limit and nothing held unwritten in its window (which is flushed first);
   else a status and no reader, and the stream is read as before. The
   stream's position and checksum are left alone. */
OMStatus StreamOpenFileReader(ObjectID stream, PlatformForkReader* reader);

/* File utilities. */
void FileErrorAlert(ConstStr255Param name, SInt16 error, Boolean reading);
UInt32 GetFileModDate(const FSSpec* spec);
void SetFileModDate(const FSSpec* spec, UInt32 date);
void GetSpecOfRefNum(SInt16 refNum, FSSpec* spec);
void GetVolumeName(SInt16 vRefNum, StringPtr name);
SInt16 GetVolumeRefNumByName(ConstStr255Param name);
UInt32 ComputeStreamChecksum(ObjectID stream, SInt32 skipOffset);
Boolean AskOpenDamagedFile(ConstStr255Param name);
SInt16 VerifyStreamChecksum(ObjectID stream, UInt32 expected, SInt32 skipOffset);
void GetFullAndRelativePaths(const FSSpec* origin, const FSSpec* target, StringPtr relative,
                             StringPtr full);
void ClearFileSpecBlock(void* block);
ObjectID FindOpenStreamForFile(const FSSpec* spec, ClassID classID);
Boolean FileSpecExists(const FSSpec* spec);
void LocateFile(FSSpec* spec, const FSSpec* folder, ConstStr255Param relativePath,
                ConstStr255Param fullPath, SInt16 ignored, ClassID classID);
OSErr MakeFileSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param name, FSSpec* spec);
Boolean ResolveAliasSpec(FSSpec* spec);
SInt16 OpenResourceFileOfSpec(FSSpec* spec);

}  // extern "C"

/* Answers of VerifyStreamChecksum. */
enum : SInt16 {
  kChecksumGood = 0,
  kChecksumDamagedGoOn = 1,
  kChecksumDamagedStop = 2,
};

#endif
