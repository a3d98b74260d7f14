/*
** TFile: one file on disk, named by an FSSpec and reached through the
** platform's File Manager (or, for a TResourceFile, its Resource Manager).
**
** A file object is closed (no reference number), in use (a reference number
** and a use count above 0) or idle (a reference number, use count 0). Streams
** bracket every access with open and close-one-use, so the platform file
** stays open while idle and those brackets cost a counter. The class keeps
** every object it made in the OpenFileList (its class refcon) with the count
** of open platform files and a limit; the limit starts practically unlimited
** and drops to the count reached the first time the platform refuses an
** open for too many files, after which idle files are closed to make room.
**
** Modification dates: a full close writes the "date to keep" back, which is
** the date read at the open until a write copies the change stamp into it;
** the stamp moves only when 1184 says the contents really changed. So a
** file that was read, or written without a stamp, keeps its old date.
*/
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "objects/objects_classes.h"
#include "objects/streams_internal.h"
#include "om_messages.h"
#include "platform/datetime/datetime.h"
#include "platform/files/alias.h"
#include "platform/intl/compare.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/gestalt.h"
#include "platform/text/charsets.h"

namespace {

using nbstreams::RecordOf;

constexpr SInt16 kInitialOpenFileLimit = 32765;
constexpr SInt16 kNotOpen = -1;
constexpr SInt32 kFileIDsSystemVersion = 0x0700;
constexpr SInt64 kMaxFilePosition = INT32_MAX;

/* The class refcon: a handle of this header and then `count` ObjectIDs. */
struct OpenFileList {
  SInt16 openFiles;
  SInt16 limit;
  UInt32 count;
};

Handle ListHandle() { return reinterpret_cast<Handle>(OMGetClassRefCon(kTFileClass)); }

OpenFileList* List() {
  Handle h = ListHandle();
  return h != nullptr && *h != nullptr ? reinterpret_cast<OpenFileList*>(*h) : nullptr;
}

ObjectID* ListIds(OpenFileList* list) { return reinterpret_cast<ObjectID*>(list + 1); }

bool AppendToList(ObjectID object) {
  Handle h = ListHandle();
  if (h == nullptr) return false;
  Size old = GetHandleSize(h);
  SetHandleSize(h, old + Size(sizeof(ObjectID)));
  if (MemError() != noErr) return false;
  OpenFileList* list = List();
  ListIds(list)[list->count++] = object;
  return true;
}

void RemoveFromList(ObjectID object) {
  OpenFileList* list = List();
  if (list == nullptr) return;
  ObjectID* ids = ListIds(list);
  for (UInt32 i = 0; i < list->count; ++i) {
    if (ids[i] != object) continue;
    std::memmove(ids + i, ids + i + 1, (list->count - i - 1) * sizeof(ObjectID));
    --list->count;
    SetHandleSize(ListHandle(), Size(sizeof(OpenFileList) + list->count * sizeof(ObjectID)));
    return;
  }
}

void InitialiseRecord(FileDataRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->refNum = kNotOpen;
  r->dataFile = 1;
  r->creator = nbstreams::kProgramCreator;
  r->fileType = nbstreams::kUnknownType;
}

bool IsOpen(const FileDataRecord* r) { return r->refNum != kNotOpen; }
bool InUse(const FileDataRecord* r) { return r->useCount > 0; }

/* Closes idle files, in list order, until the open-files count is below the
   limit; -42 when not enough of them are idle. */
OMStatus MakeRoom() {
  OpenFileList* list = List();
  if (list == nullptr) return nilHandleErr;
  if (list->limit > list->openFiles) return kOMDone;
  for (UInt32 i = 0;; ++i) {
    list = List();
    if (i >= list->count) break;
    ObjectID o = ListIds(list)[i];
    Handle data = OMGetObjectData(o);
    if (data == nullptr || *data == nullptr) continue;
    const FileDataRecord* r = reinterpret_cast<const FileDataRecord*>(*data);
    if (IsOpen(r) && !InUse(r)) nbstreams::SendClose(o, true);
    list = List();
    if (list->openFiles < list->limit) return kOMDone;
  }
  return tmfoErr;
}

OMStatus ReadFinderInfo(FileDataRecord* r) {
  FInfo info{};
  OSErr err = HGetFInfo(r->spec.vRefNum, r->spec.parID, r->spec.name, &info);
  if (err != noErr) return err;
  r->creator = info.fdCreator;
  r->fileType = info.fdType;
  return noErr;
}

OMStatus OpenOnce(FileDataRecord* r) {
  OMStatus status = MakeRoom();
  if (status != kOMDone) return status;
  if ((status = ReadFinderInfo(r)) != noErr) return status;
  SInt16 refNum = kNotOpen;
  if (r->dataFile == 0) {
    refNum = OpenResourceFileOfSpec(&r->spec);
    if (refNum == kNotOpen) return fnfErr;
  } else {
    ResolveAliasSpec(&r->spec);
    status = HOpenDF(r->spec.vRefNum, r->spec.parID, r->spec.name, fsCurPerm, &refNum);
    /* A file another path writes (a document's own file, read again as a
       template) is read through a path of its own that only reads. */
    if (status == opWrErr) status = HOpenDF(r->spec.vRefNum, r->spec.parID, r->spec.name, fsRdPerm, &refNum);
    if (status != noErr) return status;
    if ((status = SetFPos(refNum, fsFromStart, r->position)) != noErr) {
      FSClose(refNum);
      return status;
    }
  }
  r->refNum = refNum;
  ++List()->openFiles;
  ++r->useCount;
  r->changeStamp = r->dateToKeep = GetFileModDate(&r->spec);
  return kOMDone;
}

OMStatus Open(OMMessage* m) {
  FileRefNumMessage& args = OMArgs<FileRefNumMessage>(m);
  args.refNum = kNotOpen;
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr || List() == nullptr) return nilHandleErr;
  if (IsOpen(r)) {
    ++r->useCount;
    args.refNum = r->refNum;
    return kOMDone;
  }
  OMStatus status = OpenOnce(r);
  OpenFileList* list = List();
  if (status == tmfoErr && list->limit > list->openFiles) {
    /* The platform's real limit is what we hold now: learn it, make room
       and try once more. */
    list->limit = list->openFiles;
    status = OpenOnce(r);
  }
  if (status == kOMDone) args.refNum = r->refNum;
  return status;
}

OMStatus CloseFully(ObjectID self, FileDataRecord* r) {
  if (r->useCount > 1) return fBsyErr;
  OMStatus status = kOMDone;
  if (IsOpen(r)) {
    SetFileModDate(&r->spec, r->dateToKeep);
    if (r->dataFile != 0) {
      status = FSClose(r->refNum);
      OSErr flushed = FlushVol(nullptr, r->spec.vRefNum);
      if (status == noErr) status = flushed;
    } else {
      CloseResFile(r->refNum);
      status = ResError();
    }
    OpenFileList* list = List();
    if (list != nullptr && list->openFiles > 0) --list->openFiles;
    r->refNum = kNotOpen;
  }
  (void)self;
  r->useCount = 0;
  return status;
}

OMStatus Close(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr || List() == nullptr) return nilHandleErr;
  if (OMArgs<FileCloseMessage>(m).fully == 0) {
    if (r->useCount > 0) --r->useCount;
    return kOMDone;
  }
  return CloseFully(m->target, r);
}

OMStatus CloseIfIdle(ObjectID self, FileDataRecord* r) {
  return IsOpen(r) && !InUse(r) ? CloseFully(self, r) : OMStatus(kOMDone);
}

OMStatus SetSpec(OMMessage* m) {
  FileSpecMessage& args = OMArgs<FileSpecMessage>(m);
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  if (args.spec == nullptr) return kOMUsageError;
  FSSpec wanted = *args.spec;
  if (!InUse(r)) {
    OMStatus status = CloseIfIdle(m->target, r);
    if (status != kOMDone) return status;
    r->spec = wanted;
    r->refNum = kNotOpen;
    r->creator = args.creator;
    r->fileType = args.fileType;
    r->position = 0;
    r->useCount = 0;
    return kOMDone;
  }
  /* In use: the file itself takes the new name and stays open. */
  if (!EqualString(wanted.name, r->spec.name, false, true) || wanted.vRefNum != r->spec.vRefNum ||
      wanted.parID != r->spec.parID) {
    HParamBlockRec pb{};
    pb.ioNamePtr = r->spec.name;
    pb.ioVRefNum = r->spec.vRefNum;
    pb.ioDirID = r->spec.parID;
    pb.ioMisc = reinterpret_cast<Ptr>(wanted.name);
    OSErr err = PBHRenameSync(&pb);
    if (err != noErr) return err;
  }
  OSErr err = FlushVol(nullptr, r->spec.vRefNum);
  if (err != noErr) return err;
  r->spec = wanted;
  HParamBlockRec pb{};
  pb.ioNamePtr = r->spec.name;
  pb.ioVRefNum = r->spec.vRefNum;
  pb.ioDirID = r->spec.parID;
  if ((err = PBHGetFInfoSync(&pb)) != noErr) return err;
  pb.ioFlFndrInfo.fdType = args.fileType;
  pb.ioFlFndrInfo.fdCreator = args.creator;
  pb.ioDirID = r->spec.parID;
  if ((err = PBHSetFInfoSync(&pb)) != noErr) return err;
  r->creator = args.creator;
  r->fileType = args.fileType;
  return kOMDone;
}

OMStatus GetInfo(OMMessage* m) {
  FileSpecMessage& args = OMArgs<FileSpecMessage>(m);
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  SInt32 version = 0;
  if (r->fileID == 0 && Gestalt(gestaltSystemVersion, &version) == noErr && version >= kFileIDsSystemVersion) {
    HParamBlockRec pb{};
    pb.ioNamePtr = r->spec.name;
    pb.ioVRefNum = r->spec.vRefNum;
    pb.ioSrcDirID = r->spec.parID;
    OSErr err = PBCreateFileIDRefSync(&pb);
    if (err == noErr || err == fidExists) r->fileID = UInt32(pb.ioFileID);
  }
  if (args.spec != nullptr) *args.spec = r->spec;
  args.creator = r->creator;
  args.fileType = r->fileType;
  args.fileID = r->fileID;
  args.changeStamp = r->changeStamp;
  return kOMDone;
}

OMStatus Adopt(OMMessage* m) {
  SInt16 refNum = OMArgs<FileRefNumMessage>(m).refNum;
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr || List() == nullptr) return nilHandleErr;
  if (InUse(r)) return fBsyErr;
  OMStatus status = CloseIfIdle(m->target, r);
  if (status != kOMDone) return status;
  r->refNum = refNum;
  if (refNum == kNotOpen) {
    std::memset(&r->spec, 0, sizeof r->spec);
    r->useCount = 0;
    r->changeStamp = r->dateToKeep = 0;
    return kOMDone;
  }
  if ((status = MakeRoom()) != kOMDone) {
    r->refNum = kNotOpen;
    return status;
  }
  ++List()->openFiles;
  GetSpecOfRefNum(refNum, &r->spec);
  r->useCount = 1;
  if ((status = ReadFinderInfo(r)) != noErr) return status;
  r->changeStamp = r->dateToKeep = GetFileModDate(&r->spec);
  return kOMDone;
}

OMStatus Delete(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  if (InUse(r)) return fBsyErr;
  OMStatus status = CloseIfIdle(m->target, r);
  if (status != kOMDone) return status;
  if ((status = HDelete(r->spec.vRefNum, r->spec.parID, r->spec.name)) != noErr) return status;
  return FlushVol(nullptr, r->spec.vRefNum);
}

OMStatus CreateFile(FileDataRecord* r, bool replace) {
  OMStatus status = kOMDone;
  if (!IsOpen(r)) {
    if (replace) HDelete(r->spec.vRefNum, r->spec.parID, r->spec.name);
    if ((status = HCreate(r->spec.vRefNum, r->spec.parID, r->spec.name, r->creator, r->fileType)) != noErr)
      return status;
    if ((status = FlushVol(nullptr, r->spec.vRefNum)) != noErr) return status;
  } else {
    if ((status = SetEOF(r->refNum, 0)) != noErr) return status;
    if ((status = SetFPos(r->refNum, fsFromStart, 0)) != noErr) return status;
  }
  r->position = 0;
  return kOMDone;
}

OMStatus Create(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  return r == nullptr ? OMStatus(nilHandleErr) : CreateFile(r, true);
}

OMStatus ReadOrWrite(OMMessage* m, bool writing) {
  FileIOMessage& args = OMArgs<FileIOMessage>(m);
  args.actual = 0;
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr || args.buffer == nullptr) return kOMUsageError;
  if (!IsOpen(r)) return rfNumErr;
  if (args.count < 0) return kOMUsageError;
  SInt32 count = args.count;
  /* Positions are 32-bit: a write stops at the fork limit with the full-disk
     answer the File Manager gives there, and a read is cut short at it. */
  const SInt64 end = SInt64(r->position) + count;
  if (end > kMaxFilePosition) {
    if (writing) return dskFulErr;
    count = r->position < kMaxFilePosition ? SInt32(kMaxFilePosition - r->position) : 0;
  }
  r->position = SInt32(std::min<SInt64>(end, kMaxFilePosition));
  OSErr err = writing ? FSWrite(r->refNum, &count, args.buffer) : FSRead(r->refNum, &count, args.buffer);
  args.actual = count;
  if (writing) r->dateToKeep = r->changeStamp;
  if (err == noErr && !writing && count < args.count) err = eofErr;
  return err;
}

OMStatus SetPosition(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  r->position = OMArgs<StreamLongMessage>(m).value;
  return IsOpen(r) ? OMStatus(SetFPos(r->refNum, fsFromStart, r->position)) : OMStatus(kOMDone);
}

OMStatus GetPosition(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  OMArgs<StreamLongMessage>(m).value = r->position;
  return kOMDone;
}

OMStatus SetEndOfFile(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  return SetEOF(r->refNum, OMArgs<StreamLongMessage>(m).value);
}

OMStatus GetEndOfFile(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  SInt32 length = 0;
  OSErr err = GetEOF(r->refNum, &length);
  OMArgs<StreamLongMessage>(m).value = length;
  return err;
}

OMStatus Stamp(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  GetDateTime(&r->changeStamp);
  return kOMDone;
}

OMStatus Stamped(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  OMArgs<FileStampMessage>(m).stamped = r->changeStamp != r->dateToKeep ? 1 : 0;
  return kOMDone;
}

OMStatus GetRefNum(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  OMArgs<FileRefNumMessage>(m).refNum = r->refNum;
  return kOMDone;
}

/* The list of the current registry's TFile class. The registry never sends
   TFile its class-dispose message, so the list is kept here too and
   released when the class is initialised again in a new registry. */
Handle gOpenFileList = nullptr;

OMStatus InitialiseClass(OMMessage* m) {
  Handle list = NewHandleClear(sizeof(OpenFileList));
  if (list == nullptr) return memFullErr;
  if (gOpenFileList != nullptr) DisposeHandle(gOpenFileList);
  gOpenFileList = list;
  reinterpret_cast<OpenFileList*>(*list)->limit = kInitialOpenFileLimit;
  OMArgs<OMClassInitMessage>(m).classData = reinterpret_cast<uintptr_t>(list);
  OMArgs<OMClassInitMessage>(m).hasClassData = 1;
  return kOMDone;
}

OMStatus CreateRecord(OMMessage* m) {
  OMCreateMessage& args = OMArgs<OMCreateMessage>(m);
  Handle h = NewHandle(sizeof(FileDataRecord));
  if (h == nullptr) return memFullErr;
  InitialiseRecord(reinterpret_cast<FileDataRecord*>(*h));
  if (!AppendToList(m->target)) {
    DisposeHandle(h);
    return memFullErr;
  }
  args.data = h;
  return kOMDone;
}

OMStatus InitialiseData(OMMessage* m) {
  Handle h = OMArgs<OMCreateMessage>(m).data;
  if (h == nullptr || *h == nullptr) return nilHandleErr;
  InitialiseRecord(reinterpret_cast<FileDataRecord*>(*h));
  return AppendToList(m->target) ? OMStatus(kOMDone) : OMStatus(memFullErr);
}

OMStatus Dispose(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r != nullptr && IsOpen(r)) {
    r->useCount = 1;
    nbstreams::SendClose(m->target, true);
  }
  if (m->data != nullptr) DisposeHandle(m->data);
  RemoveFromList(m->target);
  return kOMDone;
}

OMStatus Validate(OMMessage* m) {
  OMArgs<OMValidateMessage>(m).valid = m->data != nullptr && *m->data != nullptr ? 1 : 0;
  return kOMDone;
}

OMStatus GetName(OMMessage* m) {
  OMGetNameMessage& args = OMArgs<OMGetNameMessage>(m);
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  args.length = r->spec.name[0];
  if (args.text != nullptr) {
    ASI_AnsiToMacBuf(reinterpret_cast<const char*>(r->spec.name + 1), reinterpret_cast<char*>(args.text),
                     r->spec.name[0], kASIPlainText);
  }
  return kOMDone;
}

OMStatus ClassDispose(OMMessage* m) {
  if (m->code == kOMClassDispose && ListHandle() != nullptr) {
    if (ListHandle() == gOpenFileList) gOpenFileList = nullptr;
    DisposeHandle(ListHandle());
    OMSetClassRefCon(kTFileClass, 0);
  }
  return kOMDone;
}

}  // namespace

namespace nbstreams {

OMStatus CreateFileExclusively(ObjectID file) {
  Handle data = OMGetObjectData(file);
  if (data == nullptr || *data == nullptr) return nilHandleErr;
  return CreateFile(reinterpret_cast<FileDataRecord*>(*data), false);
}

}  // namespace nbstreams

extern "C" OMStatus TFile(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return InitialiseClass(m);
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge: return ClassDispose(m);
    case kOMCreate: return CreateRecord(m);
    case kOMInitializeData: return InitialiseData(m);
    case kOMDispose: return Dispose(m);
    case kOMValidate: return Validate(m);
    case kOMGetName: return GetName(m);
    case kFileSetSpec: return SetSpec(m);
    case kFileGetInfo: return GetInfo(m);
    case kFileAdoptRefNum: return Adopt(m);
    case kFileGetRefNum: return GetRefNum(m);
    case kFileDelete: return Delete(m);
    case kFileCreate: return Create(m);
    case kFileOpen: return Open(m);
    case kFileClose: return Close(m);
    case kFileRead: return ReadOrWrite(m, false);
    case kFileWrite: return ReadOrWrite(m, true);
    case kFileSetPosition: return SetPosition(m);
    case kFileGetPosition: return GetPosition(m);
    case kFileSetEOF: return SetEndOfFile(m);
    case kFileGetEOF: return GetEndOfFile(m);
    case kFileStampChanged: return Stamp(m);
    case kFileStampedSinceWrite: return Stamped(m);
    default: return kOMNotHandled;
  }
}
