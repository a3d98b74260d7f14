/*
** TResourceFile, the resource fork of one file, and TResource, a stream
** whose contents stand for one resource of a resource file.
**
** A TResourceFile is a TFile opened and closed through the Resource
** Manager; each resource operation makes the file current for its duration
** only and puts the caller's current file back, so nothing else sees the
** chain change. The two program-wide objects (the program's resource file
** and the preferences file) adopt files the platform opened and stay in use
** for the whole run, so their operations never close them.
**
** A TResource keeps its bytes in its window and a temporary backing file
** until a flush, which copies the whole contents into the resource file as
** a new resource replacing the one of the same type and id. A failed
** write-back leaves the stream marked changed, so a later flush tries again.
*/
#include <cstring>

#include "objects/objects_classes.h"
#include "objects/streams_internal.h"
#include "om_messages.h"
#include "om_preferences.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

extern "C" {
// Both ids stay 0 until the class is initialised, and stay 0 afterwards if the object could not be
// made.
ObjectID ApplicationResourceFileObject = 0;
ObjectID PreferencesFileObject = 0;
}

namespace {

using nbstreams::RecordOf;

// Marks a file record with no open fork; CreateFork and RunOnFile both test for exactly this
// value.
constexpr SInt16 kNoRefNum = -1;
/* Attribute bits the Resource Manager keeps for itself (resChanged and its
   reserved bits), and those a caller may choose (system heap, purgeable,
   locked, protected, preload). */
constexpr UInt16 kManagerAttributes = 0x83;
constexpr UInt16 kCallerAttributes = 0x7C;

/* --- TResourceFile --- */

ObjectID MakeProgramWideFile(SInt16 refNum) {
  // Any refNum of 0 or less is passed on as kNoRefNum, so a file the platform could not open still
  // gets an object. The answer to the adopt message is not looked at: the id comes back either
  // way.
  ObjectID o = OMNewObject(kTResourceFileClass, 0);
  if (o == 0) return 0;
  FileRefNumMessage m{};
  m.header.target = o;
  m.header.code = kFileAdoptRefNum;
  m.refNum = refNum > 0 ? refNum : kNoRefNum;
  OMSendMessage(&m.header);
  return o;
}

OMStatus InitialiseClass(OMMessage* m) {
  ApplicationResourceFileObject = MakeProgramWideFile(PlatformApplicationResFile());
  PreferencesFileObject = MakeProgramWideFile(PreferencesFileRefNum());
  // classData stays 0 here, so this flag alone makes OMInitializeClass set kOMClassHasData,
  // without which OMDisposeRegistry sends the class no kOMClassDispose.
  OMArgs<OMClassInitMessage>(m).hasClassData = 1;
  return kOMDone;
}

OMStatus CreateRecord(OMMessage* m) {
  // The inherited create has to run first, because the record is read from the handle it leaves in
  // the message.
  OMStatus status = OMInheritMessage(m);
  Handle h = OMArgs<OMCreateMessage>(m).data;
  if (status == kOMDone && h != nullptr && *h != nullptr) reinterpret_cast<FileDataRecord*>(*h)->dataFile = 0;
  return status;
}

/* Empties the fork (old resources go) and writes an empty map with the
   record's type and creator; an open file only has its end set to 0. */
OMStatus CreateFork(OMMessage* m) {
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  OSErr err = noErr;
  if (r->refNum == kNoRefNum) {
    SInt16 fork = 0;
    // A fork that cannot be opened is not an error, since HCreateResFile below can make it. One
    // that does open must be emptied first, because HCreateResFile leaves an existing resource map
    // alone.
    if (HOpenRF(r->spec.vRefNum, r->spec.parID, r->spec.name, fsCurPerm, &fork) == noErr) {
      err = SetEOF(fork, 0);
      OSErr closed = FSClose(fork);
      // The fork is closed even when SetEOF failed, and the earlier of the two errors is the one
      // reported.
      if (err == noErr) err = closed;
      if (err != noErr) return err;
    }
    HCreateResFile(r->spec.vRefNum, r->spec.parID, r->spec.name);
    // HCreateResFile returns no result, so a file that was not created shows up here as an
    // HGetFInfo error. The info is read before it is written so that its other Finder fields keep
    // their values.
    FInfo info{};
    if ((err = HGetFInfo(r->spec.vRefNum, r->spec.parID, r->spec.name, &info)) != noErr) return err;
    info.fdType = r->fileType;
    info.fdCreator = r->creator;
    if ((err = HSetFInfo(r->spec.vRefNum, r->spec.parID, r->spec.name, &info)) != noErr) return err;
    if ((err = FlushVol(nullptr, r->spec.vRefNum)) != noErr) return err;
  } else if ((err = SetEOF(r->refNum, 0)) != noErr) {
    return err;
  }
  r->position = 0;
  return kOMDone;
}

OMStatus AddResourceOperation(OMMessage* m) {
  ResourceAddMessage& args = OMArgs<ResourceAddMessage>(m);
  Str255 empty = {0};
  AddResource(args.contents, args.type, args.id, args.name != nullptr ? args.name : empty);
  OSErr err = ResError();
  // With no attributes asked for, the resource keeps those AddResource gave it. Otherwise the
  // manager's own bits are kept and only the caller's permitted bits are taken: present 0x02 and
  // requested 0xA4 give 0x02 | 0x24 = 0x26.
  if (err == noErr && args.attributes != 0) {
    SInt16 present = GetResAttrs(args.contents);
    SetResAttrs(args.contents,
                SInt16((UInt16(present) & kManagerAttributes) | (args.attributes & kCallerAttributes)));
    err = ResError();
  }
  return err;
}

// Expects the right file to be current already, which RunOnFile arranges. The Get1 and Unique1
// calls look in the current file only, not along the rest of the chain.
OMStatus ResourceOperation(OMMessage* m) {
  switch (m->code) {
    case kResourceFileAdd: return AddResourceOperation(m);
    case kResourceFileGetByID: {
      ResourceByIDMessage& args = OMArgs<ResourceByIDMessage>(m);
      args.resource = Get1Resource(args.type, args.id);
      // A missing resource can leave ResError at noErr, so a nil handle is turned into resNotFound
      // here.
      return args.resource == nullptr ? OMStatus(resNotFound) : OMStatus(ResError());
    }
    case kResourceFileGetByName: {
      ResourceByNameMessage& args = OMArgs<ResourceByNameMessage>(m);
      args.resource = Get1NamedResource(args.type, args.name);
      return args.resource == nullptr ? OMStatus(resNotFound) : OMStatus(ResError());
    }
    // Only kResourceFileUniqueID arrives here, as TResourceFile routes just four codes to
    // RunOnFile.
    default: {
      ResourceUniqueIDMessage& args = OMArgs<ResourceUniqueIDMessage>(m);
      args.id = Unique1ID(args.type);
      return ResError();
    }
  }
}

/* Runs one Resource Manager operation with this file current, opening it
   for the operation when it is not in use. */
OMStatus RunOnFile(OMMessage* m) {
  // Results are cleared before anything can fail, so a caller that ignores the status finds nil or
  // 0 and not a leftover value.
  if (m->code == kResourceFileGetByID) OMArgs<ResourceByIDMessage>(m).resource = nullptr;
  if (m->code == kResourceFileGetByName) {
    ResourceByNameMessage& args = OMArgs<ResourceByNameMessage>(m);
    args.resource = nullptr;
    if (args.name == nullptr) return resNotFound;
  }
  if (m->code == kResourceFileUniqueID) OMArgs<ResourceUniqueIDMessage>(m).id = 0;
  FileDataRecord* r = RecordOf<FileDataRecord>(m);
  if (r == nullptr) return nilHandleErr;
  bool opened = false;
  if (r->useCount <= 0) {
    OMStatus status = nbstreams::SendOpen(m->target);
    if (status != kOMDone) return status;
    opened = true;
    // The open message may move the record's handle, so the pointer is fetched again.
    r = RecordOf<FileDataRecord>(m);
  }
  OMStatus status;
  if (r->useCount < 1) {
    status = fnOpnErr;
  } else if (r->refNum == kNoRefNum) {
    status = rfNumErr;
  } else {
    SInt16 saved = CurResFile();
    UseResFile(r->refNum);
    // The status is taken before the caller's file is put back, because UseResFile sets ResError
    // anew.
    status = ResourceOperation(m);
    UseResFile(saved);
  }
  // Only an open made by this call is undone; a file already in use keeps its use count.
  if (opened) nbstreams::SendClose(m->target, false);
  return status;
}

/* --- TResource --- */

void ClearResourceFields(ResourceStreamRecord* r) {
  r->resourceFile = 0;
  r->changed = 0;
  r->described = 0;
  r->type = 0;
  r->id = 0;
  r->name[0] = 0;
  r->attributes = 0;
}

OMStatus CreateResource(OMMessage* m) {
  // The handle is allocated at the full size of this class's record and handed to the inherited
  // create through the message. If that create fails, the handle is disposed here and the
  // message's pointer cleared, so nobody is left holding a dead handle.
  Handle h = NewHandleClear(sizeof(ResourceStreamRecord));
  if (h == nullptr) return memFullErr;
  ClearResourceFields(reinterpret_cast<ResourceStreamRecord*>(*h));
  OMArgs<OMCreateMessage>(m).data = h;
  OMStatus status = OMInheritMessage(m);
  if (status != kOMDone) {
    DisposeHandle(h);
    OMArgs<OMCreateMessage>(m).data = nullptr;
  }
  return status;
}

/* Reads the stream's whole backing file into a new handle, leaving the
   file's position as it was. */
OMStatus ReadContents(ObjectID file, Handle* contents) {
  *contents = nullptr;
  SInt32 length = 0;
  // A stream without a backing file has no bytes yet. It yields an empty handle and success, so a
  // flush can still write a resource of length 0.
  if (file == 0) {
    *contents = NewHandle(0);
    return *contents == nullptr ? OMStatus(memFullErr) : OMStatus(kOMDone);
  }
  OMStatus status = nbstreams::SendOpen(file);
  if (status != kOMDone) return status;
  SInt32 saved = 0;
  Handle h = nullptr;
  // Each step runs only while the status is still kOMDone, so the first failure falls through to
  // the single close below, which balances the open. The handle is then released, and the caller
  // receives one only on success.
  status = nbstreams::SendLong(file, kFileGetEOF, &length);
  if (status == kOMDone && (h = NewHandle(length)) == nullptr) status = memFullErr;
  if (status == kOMDone) status = nbstreams::SendLong(file, kFileGetPosition, &saved);
  if (status == kOMDone) status = nbstreams::SendSetLong(file, kFileSetPosition, 0);
  if (status == kOMDone && length > 0) status = nbstreams::SendIO(file, kFileRead, length, *h, nullptr);
  if (status == kOMDone) status = nbstreams::SendSetLong(file, kFileSetPosition, saved);
  nbstreams::SendClose(file, false);
  if (status != kOMDone) {
    if (h != nullptr) DisposeHandle(h);
    return status;
  }
  *contents = h;
  return kOMDone;
}

OMStatus WriteBack(OMMessage* m) {
  ResourceStreamRecord* r = RecordOf<ResourceStreamRecord>(m);
  if (r == nullptr) return nilHandleErr;
  // Nothing is written, and no error given, until the stream has been described, has a resource
  // file and has been written to since the last successful flush.
  if (r->described == 0 || r->resourceFile == 0 || r->changed == 0) return kOMDone;
  Handle contents = nullptr;
  OMStatus status = ReadContents(r->stream.file, &contents);
  if (status != kOMDone) return status;
  r = RecordOf<ResourceStreamRecord>(m);
  ObjectID resourceFile = r->resourceFile;

  ResourceByIDMessage old{};
  old.header.target = resourceFile;
  old.header.code = kResourceFileGetByID;
  old.type = r->type;
  old.id = r->id;
  // With loading off, Get1Resource returns a handle without reading the old bytes, which are about
  // to be discarded anyway. The setting is global to the Resource Manager, so it is switched back
  // straight after the lookup, and left alone if it was already off.
  Boolean loading = LMGetResLoad();
  if (loading) SetResLoad(false);
  OMStatus found = OMSendMessage(&old.header);
  if (loading) SetResLoad(true);
  // The old resource goes before the new one is added, since AddResource does not check for an
  // existing resource of the same type and id. Finding none is the normal case for a first flush.
  if (found == kOMDone && old.resource != nullptr) nbstreams::RemoveFromHomeFile(old.resource);

  ResourceAddMessage add{};
  add.header.target = resourceFile;
  add.header.code = kResourceFileAdd;
  add.contents = contents;
  add.type = r->type;
  add.id = r->id;
  add.name = r->name;
  add.attributes = r->attributes;
  status = OMSendMessage(&add.header);
  // Until it is added the handle belongs to this function, which must dispose it. Once added it
  // belongs to the resource file and must not be disposed here.
  if (status != kOMDone) {
    DisposeHandle(contents);
    return status;
  }
  RecordOf<ResourceStreamRecord>(m)->changed = 0;
  return kOMDone;
}

OMStatus FlushResource(OMMessage* m) {
  // The inherited flush comes first because WriteBack reads the backing file, not the window; the
  // other way round, bytes still in the window would be missing from the resource.
  OMStatus status = OMInheritMessage(m);
  return status != kOMDone ? status : WriteBack(m);
}

// Copies the name with its length byte, so "abc" takes 4 bytes and the caller's string need not
// outlive the call. It leaves the changed mark alone: describing a stream does not by itself cause
// a write-back.
OMStatus Describe(ResourceStreamRecord* r, ResourceDescribeMessage& args) {
  if (args.name == nullptr) return kOMUsageError;
  r->type = args.type;
  r->id = args.id;
  std::memcpy(r->name, args.name, args.name[0] + 1u);
  r->attributes = args.attributes;
  r->described = 1;
  return kOMDone;
}

OMStatus SendSelf(ObjectID self, SInt32 code, SInt32 value) { return nbstreams::SendSetLong(self, code, value); }

OMStatus ReplaceContents(OMMessage* m) {
  Handle contents = OMArgs<ResourceContentsMessage>(m).contents;
  if (contents == nullptr) return kOMUsageError;
  Size size = GetHandleSize(contents);
  // Rejects a handle whose size cannot be read, and a purged one, whose master pointer is nil. A
  // size of 0 is accepted and empties the stream.
  if (MemError() != noErr || (size > 0 && *contents == nullptr)) return kOMUsageError;
  ObjectID self = m->target;
  OMStatus status = nbstreams::SendOpen(self);
  // The end is set to 0 before writing so that shorter contents leave no old tail: 40 bytes over
  // 100 give 40, not 100. The write is sent to the stream itself, so it passes through TResource's
  // kFileWrite case and marks the stream changed.
  if (status == kOMDone) status = SendSelf(self, kFileSetEOF, 0);
  if (status == kOMDone) status = SendSelf(self, kFileSetPosition, 0);
  if (status == kOMDone) {
    // The write takes a bare pointer, so the block must not move meanwhile. Restoring the saved
    // state, instead of simply unlocking, keeps a lock the caller already held.
    SInt8 state = HGetState(contents);
    HLock(contents);
    status = nbstreams::SendIO(self, kFileWrite, size, *contents, nullptr);
    HSetState(contents, state);
  }
  if (status == kOMDone) status = SendSelf(self, kFileSetPosition, 0);
  return status;
}

OMStatus GetResourceName(ResourceStreamRecord* r, OMGetNameMessage& args) {
  // The length is given even when text is nil, so a caller can ask for it first. No zero byte is
  // added after the characters.
  args.length = r->name[0];
  if (args.text != nullptr) std::memcpy(args.text, r->name + 1, r->name[0]);
  return kOMDone;
}

OMStatus SetResourceName(ResourceStreamRecord* r, OMSetNameMessage& args) {
  UInt8 n = UInt8(args.length);
  if (n > 0 && args.text == nullptr) return kOMUsageError;
  r->name[0] = n;
  if (n > 0) std::memcpy(r->name + 1, args.text, n);
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TResourceFile(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return InitialiseClass(m);
    case kOMClassDispose: return kOMDone;
    case kOMCreate: return CreateRecord(m);
    case kFileCreate: return CreateFork(m);
    case kFileRead:
    case kFileWrite:
    case kFileSetPosition:
    // Plain byte access is refused, not inherited: contents are reached only through the resource
    // messages below.
    case kFileGetPosition: return kOMNotHandled;
    case kResourceFileAdd:
    case kResourceFileGetByID:
    case kResourceFileGetByName:
    case kResourceFileUniqueID: return RunOnFile(m);
    default: return OMInheritMessage(m);
  }
}

OMStatus TResource(OMMessage* m) {
  switch (m->code) {
    // These messages are answered before RecordOf is called, since class messages concern no
    // single object and create is what makes the record.
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return CreateResource(m);
    case kOMValidate: return kOMNotHandled;
    default: break;
  }
  if (m->code == kOMInitializeData) {
    // The record to reset comes in the message here, so it is not looked up through RecordOf.
    Handle h = OMArgs<OMCreateMessage>(m).data;
    if (h == nullptr || *h == nullptr) return nilHandleErr;
    ClearResourceFields(reinterpret_cast<ResourceStreamRecord*>(*h));
    return OMInheritMessage(m);
  }
  ResourceStreamRecord* r = RecordOf<ResourceStreamRecord>(m);
  if (r == nullptr) return nilHandleErr;
  switch (m->code) {
    case kOMGetName: return GetResourceName(r, OMArgs<OMGetNameMessage>(m));
    case kOMSetName: return SetResourceName(r, OMArgs<OMSetNameMessage>(m));
    case kStreamFlush: return FlushResource(m);
    // This is the destination resource file, kept apart from stream.file, the backing file that
    // ReadContents reads.
    case kStreamSetFile: r->resourceFile = OMArgs<StreamFileMessage>(m).file; return kOMDone;
    case kStreamGetFile: OMArgs<StreamFileMessage>(m).file = r->resourceFile; return kOMDone;
    case kStreamSetPermission: return kOMUsageError;
    case kResourceDescribe: return Describe(r, OMArgs<ResourceDescribeMessage>(m));
    case kResourceReplaceContents: return ReplaceContents(m);
    case kFileSetSpec:
    case kFileGetInfo:
    case kFileAdoptRefNum:
    case kFileGetRefNum:
    case kFileCreate:
    case kResourceFileAdd:
    case kResourceFileGetByID:
    case kResourceFileGetByName:
    case kResourceFileUniqueID: return OMForwardMessage(m, r->resourceFile);
    case kFileWrite:
      // Set before the write is tried, so a write that fails part way still counts as a change.
      r->changed = 1;
      return OMInheritMessage(m);
    default: return OMInheritMessage(m);
  }
}

OMStatus ResourceStreamSetResource(ObjectID stream, ResType type, SInt16 id, ConstStr255Param name,
                                   UInt16 attributes) {
  ResourceDescribeMessage m{};
  m.header.target = stream;
  m.header.code = kResourceDescribe;
  m.type = type;
  m.id = id;
  m.name = name;
  m.attributes = attributes;
  return OMSendMessage(&m.header);
}

// The handle remains the caller's; ReplaceContents only reads from it.
OMStatus ResourceStreamSetContents(ObjectID stream, Handle contents) {
  ResourceContentsMessage m{};
  m.header.target = stream;
  m.header.code = kResourceReplaceContents;
  m.contents = contents;
  return OMSendMessage(&m.header);
}

}  // extern "C"
