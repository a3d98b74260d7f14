/*
** TMemoryFile: a file whose bytes live in one handle, so that a stream
** redirected to it reads and writes memory with the protocol of a disk file
** (clipboard text, objects put on the clipboard, pictures being exported).
**
** Writes grow the handle in 512-byte steps and the length with it; a writer
** sets the end of file to what it wrote before taking the handle. A failed
** write or end-of-file change leaves data, length and position as they were.
** The object is not one of TFile's open files: it has no platform file.
*/
#include <cstring>

#include "objects/objects_classes.h"
#include "objects/streams_internal.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/memory/memory.h"

namespace {

using nbstreams::RecordOf;

// Answers a file object's messages from memory instead of a disk. TMemoryFile sorts messages by
// code and hands the larger jobs to helpers, which share the record's contents handle, length and
// position. The handle is nil until a write, an end-of-file change or an adopt supplies one. The
// functions at the end pair such a file with a redirected stream, take the pair apart, and pass
// handles in and out by message.
constexpr SInt32 kGrowthStep = 512;

void InitialiseRecord(MemoryFileRecord* r) {
  std::memset(r, 0, sizeof *r);
  r->file.refNum = -1;
  r->file.dataFile = 1;
  r->file.creator = nbstreams::kProgramCreator;
  r->file.fileType = nbstreams::kUnknownType;
}

/* Makes the data handle exactly `size` bytes (made when nil). */
OMStatus ResizeData(MemoryFileRecord* r, SInt32 size) {
  if (r->contents == nullptr) {
    Handle h = NewHandle(size);
    if (h == nullptr) return memFullErr;
    r->contents = h;
    return kOMDone;
  }
  SetHandleSize(r->contents, size);
  return MemError() == noErr ? OMStatus(kOMDone) : OMStatus(memFullErr);
}

OMStatus Read(MemoryFileRecord* r, FileIOMessage& args) {
  args.actual = 0;
  if (args.buffer == nullptr) return kOMUsageError;
  SInt32 n = args.count < 0 ? 0 : args.count;
  // The position can lie past the end, because SetEndOfFile shortens the file without moving it;
  // nothing is left to read then.
  SInt32 left = r->file.position < r->length ? r->length - r->file.position : 0;
  SInt32 count = n <= left ? n : left;
  if (count > 0) std::memcpy(args.buffer, *r->contents + r->file.position, size_t(count));
  args.actual = count;
  // Reading exactly up to the end succeeds; only asking for more gives eofErr. At position 500 of
  // 512, a count of 20 copies 12 bytes, sets actual to 12 and leaves the position at 512.
  if (n <= left) {
    r->file.position += n;
    return kOMDone;
  }
  r->file.position = r->length;
  return eofErr;
}

OMStatus Write(MemoryFileRecord* r, FileIOMessage& args) {
  args.actual = 0;
  if (args.buffer == nullptr || args.count < 0) return kOMUsageError;
  SInt32 n = args.count;
  if (n == 0) return kOMDone;
  SInt64 end = SInt64(r->file.position) + n;
  // Stopping one growth step short of the 32-bit maximum leaves room for the rounding below to fit
  // an SInt32.
  if (end > INT32_MAX - kGrowthStep) return memFullErr;
  if (end > r->length) {
    // Ten bytes written to an empty file give (10 + 511) / 512 * 512 = 512, which becomes the
    // length too. Until the end of file is set to 10, the other 502 bytes count as file contents.
    SInt32 size = SInt32((end + kGrowthStep - 1) / kGrowthStep * kGrowthStep);
    if (ResizeData(r, size) != kOMDone) return memFullErr;
    r->length = size;
  }
  // The handle is dereferenced only now, since resizing may have moved its block.
  std::memcpy(*r->contents + r->file.position, args.buffer, size_t(n));
  args.actual = n;
  r->file.position += n;
  return kOMDone;
}

OMStatus SetSpec(MemoryFileRecord* r, FileSpecMessage& args) {
  if (args.spec == nullptr) return kOMUsageError;
  UInt8 n = args.spec->name[0] > 63 ? 63 : args.spec->name[0];
  std::memcpy(r->file.spec.name + 1, args.spec->name + 1, n);
  r->file.spec.name[0] = n;
  r->file.creator = args.creator;
  r->file.fileType = args.fileType;
  return kOMDone;
}

OMStatus GetInfo(MemoryFileRecord* r, FileSpecMessage& args) {
  if (args.spec != nullptr) *args.spec = r->file.spec;
  args.creator = r->file.creator;
  args.fileType = r->file.fileType;
  args.fileID = 0;
  args.changeStamp = 0;
  return kOMDone;
}

// Sizes the handle exactly, without the growth step, and makes one even for length 0. The position
// stays where it was.
OMStatus SetEndOfFile(MemoryFileRecord* r, SInt32 length) {
  if (length < 0) return kOMUsageError;
  if (ResizeData(r, length) != kOMDone) return memFullErr;
  r->length = length;
  return kOMDone;
}

OMStatus HandleMessage(MemoryFileRecord* r, OMMessage* m) {
  MemoryFileHandleMessage& args = OMArgs<MemoryFileHandleMessage>(m);
  if (m->code == kMemoryFileAdopt) {
    // Without this test the next line would dispose of the very block being adopted.
    if (args.contents == r->contents) return kOMDone;
    if (r->contents != nullptr) DisposeHandle(r->contents);
    // The file now owns the handle and frees it with itself or at the next adopt. Adopting nil
    // empties the file.
    r->contents = args.contents;
    r->length = args.contents != nullptr ? GetHandleSize(args.contents) : 0;
    r->file.position = 0;
    return kOMDone;
  }
  args.contents = r->contents;
  args.length = r->length;
  // Get leaves the handle with the file. Detach gives it away, and clearing the record keeps
  // Dispose from freeing it later.
  if (m->code == kMemoryFileDetach) {
    r->contents = nullptr;
    r->length = 0;
    r->file.position = 0;
  }
  return kOMDone;
}

OMStatus Create(OMMessage* m) {
  Handle h = NewHandle(sizeof(MemoryFileRecord));
  if (h == nullptr) return memFullErr;
  InitialiseRecord(reinterpret_cast<MemoryFileRecord*>(*h));
  OMArgs<OMCreateMessage>(m).data = h;
  return kOMDone;
}

OMStatus Dispose(OMMessage* m) {
  MemoryFileRecord* r = RecordOf<MemoryFileRecord>(m);
  if (r == nullptr) return nilHandleErr;
  // The contents go first, because their handle is stored in the block that the next call frees.
  if (r->contents != nullptr) DisposeHandle(r->contents);
  DisposeHandle(m->data);
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TMemoryFile(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMObjectAcknowledge: return kOMDone;
    case kOMCreate: return Create(m);
    case kOMValidate:
      OMArgs<OMValidateMessage>(m).valid = RecordOf<MemoryFileRecord>(m) != nullptr ? 1 : 0;
      return kOMDone;
    default: break;
  }
  MemoryFileRecord* r = RecordOf<MemoryFileRecord>(m);
  // The record to set up is in the message's data, not the target's own, so this comes before the
  // nil check on r.
  if (m->code == kOMInitializeData) {
    Handle h = OMArgs<OMCreateMessage>(m).data;
    if (h == nullptr || *h == nullptr) return nilHandleErr;
    InitialiseRecord(reinterpret_cast<MemoryFileRecord*>(*h));
    return kOMDone;
  }
  if (r == nullptr) return nilHandleErr;
  switch (m->code) {
    case kOMDispose: return Dispose(m);
    case kFileSetSpec: return SetSpec(r, OMArgs<FileSpecMessage>(m));
    case kFileGetInfo: return GetInfo(r, OMArgs<FileSpecMessage>(m));
    // These are refused here instead of being inherited, so the parent class does not act on a
    // platform file that does not exist.
    case kFileAdoptRefNum:
    case kFileGetRefNum:
    case kFileDelete:
    case kFileCreate: return kOMNotHandled;
    case kFileOpen: ++r->file.useCount; return kOMDone;
    case kFileClose:
      if (r->file.useCount >= 1) --r->file.useCount;
      return kOMDone;
    case kFileRead: return Read(r, OMArgs<FileIOMessage>(m));
    case kFileWrite: return Write(r, OMArgs<FileIOMessage>(m));
    case kFileSetPosition: {
      SInt32 p = OMArgs<StreamLongMessage>(m).value;
      if (p < 0 || p > r->length) return posErr;
      r->file.position = p;
      return kOMDone;
    }
    case kFileGetPosition: OMArgs<StreamLongMessage>(m).value = r->file.position; return kOMDone;
    case kFileSetEOF: return SetEndOfFile(r, OMArgs<StreamLongMessage>(m).value);
    case kFileGetEOF: OMArgs<StreamLongMessage>(m).value = r->length; return kOMDone;
    case kMemoryFileAdopt:
    case kMemoryFileGet:
    case kMemoryFileDetach: return HandleMessage(r, m);
    default: return OMInheritMessage(m);
  }
}

ObjectID NewMemoryStream(void) {
  ObjectID file = OMNewObject(kTMemoryFileClass, 0);
  ObjectID stream = OMNewObject(kTStreamClass, 0);
  // One failure path covers every case: whichever object exists is disposed of, the stream first
  // because it may already refer to the file.
  if (file == 0 || stream == 0 || StreamRedirect(stream, file) != kOMDone) {
    if (stream != 0) OMDisposeObject(&stream);
    if (file != 0) OMDisposeObject(&file);
    return 0;
  }
  return stream;
}

void DisposeMemoryStream(ObjectID stream) {
  ObjectID file = 0;
  if (stream == 0) return;
  // The file's id is kept in the stream's record, so it must be read before the stream is disposed
  // of.
  if (Handle h = OMGetObjectData(stream); h != nullptr && GetHandleSize(h) >= Size(sizeof(StreamRecord))) {
    file = reinterpret_cast<StreamRecord*>(*h)->file;
  }
  OMDisposeObject(&stream);
  // Checked again because the file may no longer exist once the stream is gone.
  if (file != 0 && OMValidObjectID(file)) OMDisposeObject(&file);
}

ObjectID MemoryStreamFile(ObjectID stream) {
  Handle h = stream != 0 ? OMGetObjectData(stream) : nullptr;
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < Size(sizeof(StreamRecord))) return 0;
  return reinterpret_cast<StreamRecord*>(*h)->file;
}

OMStatus MemoryFileAdoptHandle(ObjectID memoryFile, Handle contents) {
  MemoryFileHandleMessage m{};
  m.header.target = memoryFile;
  m.header.code = kMemoryFileAdopt;
  m.contents = contents;
  return OMSendMessage(&m.header);
}

// Either output pointer may be null; on failure the ones given are set to 0 and nil.
static OMStatus SendHandleOut(ObjectID memoryFile, SInt32 code, SInt32* length, Handle* contents) {
  MemoryFileHandleMessage m{};
  m.header.target = memoryFile;
  m.header.code = code;
  OMStatus status = OMSendMessage(&m.header);
  if (length != nullptr) *length = status == kOMDone ? m.length : 0;
  if (contents != nullptr) *contents = status == kOMDone ? m.contents : nullptr;
  return status;
}

// The file still owns the returned handle: a later write may resize it, and disposing of the file
// frees it.
OMStatus MemoryFileGetHandle(ObjectID memoryFile, SInt32* length, Handle* contents) {
  return SendHandleOut(memoryFile, kMemoryFileGet, length, contents);
}

// The caller owns the returned handle from here on; the file stays usable but empty.
OMStatus MemoryFileDetachHandle(ObjectID memoryFile, SInt32* length, Handle* contents) {
  return SendHandleOut(memoryFile, kMemoryFileDetach, length, contents);
}

}  // extern "C"
