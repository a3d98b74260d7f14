/*
** Resource Manager: typed, numbered, optionally named blocks kept in
** resource files, reached through one chain of open files.
**
** The chain holds the files most recently opened first, with the built-in
** system file (reference 0: the system cursors and colour tables) at the
** bottom. Searches start at the current file and go down the chain; the
** Get1 and Count1 calls look at the current file only. A resource is
** loaded into a Memory Manager handle with the resource bit set, and the
** same handle is answered for as long as the resource stays in memory.
**
** Files hold every number big-endian. The layer converts the standard
** Toolbox types as it loads them and converts a copy back as it writes;
** the types the program registered with ASI_SetResourceByteOrder go to the
** program's callback instead. Every other type is handed over as stored.
**
** Writes are kept in memory until UpdateResFile or CloseResFile, which
** write the whole file at once (see docs/resources.md).
*/
#ifndef NB_PLATFORM_RESOURCES_RESOURCE_MANAGER_H
#define NB_PLATFORM_RESOURCES_RESOURCE_MANAGER_H

#include "platform/resources/resource_records.h"
#include "platform/types.h"

enum : OSErr {
  resNotFound = -192,
  resFNotFound = -193,
  addResFailed = -194,
  rmvResFailed = -196,
  resAttrErr = -198,
  mapReadErr = -199,
};

/* Attribute bits answered by GetResAttrs. */
enum : SInt16 {
  resSysHeap = 64,
  resPurgeable = 32,
  resLocked = 16,
  resProtected = 8,
  resPreload = 4,
  resChanged = 2,
};

/* The program's byte-order callback: reading is 1 when the data come from a
   file (convert to the processor's order) and 0 when they are about to be
   written; typeIndex indexes the registered type list. Answers 1. */
typedef Boolean (*ResourceByteOrderProcPtr)(Boolean reading, UInt16 typeIndex, SInt32 size, void* data);

/* Operations of ASI_CodeResource. */
enum : SInt16 {
  kCodeResourceLookup = 0,
  kCodeResourceRegister = 1,
};

extern "C" {

SInt16 InitResources(void);
SInt16 OpenResFile(ConstStr255Param fileName);
void CloseResFile(SInt16 refNum);
void UpdateResFile(SInt16 refNum);
SInt16 CurResFile(void);
void UseResFile(SInt16 refNum);
SInt16 HomeResFile(Handle theResource);
OSErr ResError(void);

Handle GetResource(ResType theType, SInt16 theID);
Handle Get1Resource(ResType theType, SInt16 theID);
Handle Get1NamedResource(ResType theType, ConstStr255Param name);
Handle GetIndResource(ResType theType, SInt16 index);
SInt16 CountResources(ResType theType);
SInt16 Count1Resources(ResType theType);
SInt16 UniqueID(ResType theType);
SInt16 Unique1ID(ResType theType);

void LoadResource(Handle theResource);
void ReleaseResource(Handle theResource);
void DetachResource(Handle theResource);
void AddResource(Handle theData, ResType theType, SInt16 theID, ConstStr255Param name);
void RemoveResource(Handle theResource);
void ChangedResource(Handle theResource);
void WriteResource(Handle theResource);
void SetResAttrs(Handle theResource, SInt16 attrs);
SInt16 GetResAttrs(Handle theResource);
void GetResInfo(Handle theResource, SInt16* theID, ResType* theType, Str255 name);
void SetResInfo(Handle theResource, SInt16 theID, ConstStr255Param name);
void SetResLoad(Boolean load);
Boolean LMGetResLoad(void);
SInt32 GetResourceSizeOnDisk(Handle theResource);
SInt32 SizeResource(Handle theResource);

void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);
StringHandle GetString(SInt16 stringID);
CursHandle GetCursor(SInt16 cursorID);
void GetIndPattern(Pattern* thePattern, SInt16 patternListID, SInt16 index);
PicHandle GetPicture(SInt16 pictureID);
CTabHandle GetCTable(SInt16 ctID);

/* Code resources of the porting layer: register answers `proc`; lookup
   answers the procedure registered under (type, id), or nil. */
ProcPtr ASI_CodeResource(SInt16 operation, ResType type, SInt16 id, ProcPtr proc);

/* Registers the program's zero-terminated list of its own resource types
   and the callback that converts them; nil for both removes them. The list
   must stay valid while it is registered. */
void ASI_SetResourceByteOrder(const ResType* typeList, ResourceByteOrderProcPtr proc);

/* Layer calls, not Toolbox calls. Paths are UTF-8 paths of the host. */
void PlatformSetApplicationResourcePath(const char* path);
/* The program's own resource file as InitResources opened it; 0 before. */
SInt16 PlatformApplicationResFile(void);
/* Permission as the File Manager's: 0 current, 1 read, 2 write, 3 read/write.
   Answers the reference number or -1 with ResError set. */
SInt16 PlatformOpenResFilePath(const char* path, SInt8 permission);
/* Writes an empty resource map into a missing or empty file; a file that
   already holds bytes is left alone (dupFNErr, -48). */
OSErr PlatformCreateResFilePath(const char* path);

/* Sets what ResError answers, for the File Manager's FSSpec entry points,
   which find some failures (a missing file, an empty fork) before a path
   reaches this layer. */
void PlatformSetResError(OSErr err);
/* The reference number of the open file at `path`, or -1 when it is not in
   the chain. Changes neither the chain, the current file nor ResError. */
SInt16 PlatformResFileOfPath(const char* path);
/* The host path of the open resource file `refNum` (valid while it stays
   open), or nil for the system file and numbers not in the chain. The File
   Manager answers its control-block queries on resource files through it. */
const char* PlatformResFilePath(SInt16 refNum);

/* One entry of a Windows string table held in an open resource file (see
   docs/resources.md): noErr and the text, or resNotFound and an empty text. */
OSErr LoadWindowsString(SInt16 refNum, UInt16 stringID, Str255 text);
}

#endif
