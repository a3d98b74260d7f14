/*
** File Manager over POSIX files. The program names files the Toolbox way: a
** volume reference, a folder id and a name held in Windows-1252. On Linux
** there is one volume (the root file system, reference -1); folder ids are
** handed out per run from a table of real folders, so callers may store and
** compare them for the run but never across runs. Folder id 0 with volume 0
** is the current directory, id 2 the root, id 1 the root's parent. Names may
** also be partial or full paths with '/' or '\' as separators; a leading
** drive letter followed by a separator ("C:\", "C:/") is ignored, while a
** name without a separator is always a leaf of its folder, colon or not.
**
** Names cross to UTF-8 only at the system call; a name on disk that has no
** Windows-1252 form is refused with bdNamErr rather than altered, and
** enumeration passes over it. A file's resource fork is its own content
** when it is resource-only, else the sidecar file "NAME.rsrc" beside it.
** Finder type and creator come from the extension
** table unless set, in which case they are kept in an extended attribute
** (or, where the file system has none, remembered for the run).
**
** Records here live only in memory: the parameter blocks are flat structs
** with the Toolbox field names, and every status is the Toolbox's number.
*/
#ifndef NB_PLATFORM_FILES_FILES_H
#define NB_PLATFORM_FILES_FILES_H

#include "platform/types.h"

/* Access permissions of an open. */
enum : SInt8 {
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
  fsRdWrShPerm = 4,
};

/* Positioning modes of SetFPos. */
enum : SInt16 {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

enum : SInt32 {
  fsRtParID = 1,
  fsRtDirID = 2,
};

/* The one volume's reference number. */
enum : SInt16 { kPlatformVolumeRefNum = -1 };

/* Finder flags and catalogue attribute bits the program reads. */
enum : UInt16 { kIsAlias = 0x8000 };
enum : UInt8 {
  kioFlAttribLockedMask = 0x01,
  kioFlAttribResOpenMask = 0x04,
  kioFlAttribDataOpenMask = 0x08,
  kioFlAttribDirMask = 0x10,
  kioFlAttribFileOpenMask = 0x80,
};
/* File control block flags answered by PBGetFCBInfoSync. */
enum : SInt16 {
  kioFCBWriteMask = 0x0100,
  kioFCBResourceMask = 0x0200,
};

struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str255 name;
};
typedef FSSpec* FSSpecPtr;

struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  Point fdLocation;
  SInt16 fdFldr;
};

struct DInfo {
  Rect frRect;
  UInt16 frFlags;
  Point frLocation;
  SInt16 frView;
};

/* The parameter block of the PBH... calls: the I/O, file, volume and
   file-id variants of the Toolbox record side by side in one flat record.
   Each call reads and writes only the fields its Toolbox namesake does. */
struct HParamBlockRec {
  void* qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  void* ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  /* I/O */
  SInt16 ioRefNum;
  SInt8 ioVersNum;
  SInt8 ioPermssn;
  Ptr ioMisc;
  Ptr ioBuffer;
  SInt32 ioReqCount;
  SInt32 ioActCount;
  SInt16 ioPosMode;
  SInt32 ioPosOffset;
  /* file */
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt16 ioFDirIndex;
  UInt8 ioFlAttrib;
  SInt8 ioFlVersNum;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;
  UInt16 ioFlStBlk;
  SInt32 ioFlLgLen;
  SInt32 ioFlPyLen;
  UInt16 ioFlRStBlk;
  SInt32 ioFlRLgLen;
  SInt32 ioFlRPyLen;
  UInt32 ioFlCrDat;
  UInt32 ioFlMdDat;
  /* volume */
  SInt16 ioVolIndex;
  UInt32 ioVCrDate;
  UInt32 ioVLsMod;
  SInt16 ioVAtrb;
  UInt16 ioVNmFls;
  UInt16 ioVNmAlBlks;
  SInt32 ioVAlBlkSiz;
  UInt16 ioVFrBlk;
  /* file id */
  SInt32 ioSrcDirID;
  SInt32 ioFileID;
};
typedef HParamBlockRec ParamBlockRec;
typedef HParamBlockRec* HParmBlkPtr;
typedef HParamBlockRec* ParmBlkPtr;

/* The catalogue record of PBGetCatInfoSync, file and folder fields side by
   side. For a folder ioDirID is also set to its id, as the Toolbox's shared
   field does. */
struct CInfoPBRec {
  void* qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  void* ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFRefNum;
  SInt16 ioFDirIndex;
  UInt8 ioFlAttrib;
  SInt8 ioACUser;
  SInt32 ioDirID;
  /* file */
  FInfo ioFlFndrInfo;
  SInt32 ioFlLgLen;
  SInt32 ioFlPyLen;
  SInt32 ioFlRLgLen;
  SInt32 ioFlRPyLen;
  UInt32 ioFlCrDat;
  UInt32 ioFlMdDat;
  SInt32 ioFlParID;
  /* folder */
  DInfo ioDrUsrWds;
  SInt32 ioDrDirID;
  UInt16 ioDrNmFls;
  UInt32 ioDrCrDat;
  UInt32 ioDrMdDat;
  SInt32 ioDrParID;
};
typedef CInfoPBRec* CInfoPBPtr;

struct FCBPBRec {
  void* qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  void* ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioRefNum;
  SInt16 ioFCBIndx;
  SInt32 ioFCBFlNm;
  SInt16 ioFCBFlags;
  SInt32 ioFCBEOF;
  SInt32 ioFCBPLen;
  SInt32 ioFCBCrPs;
  SInt16 ioFCBVRefNum;
  SInt32 ioFCBParID;
};
typedef FCBPBRec* FCBPBPtr;

extern "C" {

/* FSSpecs and folders */
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
OSErr HGetVol(StringPtr volName, SInt16* vRefNum, SInt32* dirID);
OSErr DirCreate(SInt16 vRefNum, SInt32 parentDirID, ConstStr255Param directoryName, SInt32* createdDirID);
OSErr GetWDInfo(SInt16 wdRefNum, SInt16* vRefNum, SInt32* dirID, SInt32* procID);
OSErr FlushVol(ConstStr63Param volName, SInt16 vRefNum);
OSErr PBGetVInfoSync(ParamBlockRec* pb);
OSErr PBHGetVInfoSync(HParamBlockRec* pb);

/* Open forks */
OSErr PBHOpen(HParamBlockRec* pb, Boolean async);
OSErr HOpen(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum);
OSErr HOpenDF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum);
OSErr HOpenRF(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission, SInt16* refNum);
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr);
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr);
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff);
OSErr GetFPos(SInt16 refNum, SInt32* filePos);
OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
OSErr SetEOF(SInt16 refNum, SInt32 logEOF);
OSErr FSClose(SInt16 refNum);
OSErr GetVRefNum(SInt16 refNum, SInt16* vRefNum);
OSErr PBGetFCBInfoSync(FCBPBRec* pb);

/* Catalogue */
OSErr HCreate(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, OSType creator, OSType fileType);
OSErr HDelete(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName);
OSErr HGetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FInfo* fndrInfo);
OSErr HSetFInfo(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, const FInfo* fndrInfo);
OSErr PBHGetFInfoSync(HParamBlockRec* pb);
OSErr PBHSetFInfoSync(HParamBlockRec* pb);
OSErr PBHRenameSync(HParamBlockRec* pb);
OSErr PBCreateFileIDRefSync(HParamBlockRec* pb);
OSErr PBGetCatInfoSync(CInfoPBRec* pb);

/* Resource files by FSSpec, provided by the Resource Manager
   (platform/resources/resource_files_by_name.cpp). The resource fork is a
   resource-only file's whole content, or the sidecar of a file that holds
   data (the rule is in resource_forks.cpp; HOpenRF follows it too). HOpenResFile answers
   the Resource Manager's reference number, or -1 with ResError fnfErr for a
   missing file, eofErr for an empty fork, mapReadErr for a damaged one.
   HCreateResFile writes an empty map into a missing file (made
   resource-only) or into the empty resource fork of an existing file, leaves
   a fork holding bytes alone (dupFNErr) and reports through ResError. */
SInt16 HOpenResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, SInt8 permission);
void HCreateResFile(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName);

}  // extern "C"

/* A working-directory reference for a folder, as standard file replies carry
   in their volume field; GetWDInfo turns it back into volume and folder, and
   every call that takes a volume accepts it with folder id 0. */
SInt16 PlatformWorkingDirRefNum(SInt32 dirID);

#endif
