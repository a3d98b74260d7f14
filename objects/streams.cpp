/*
** TStream: a byte sequence with a position, one cache window and a backing
** file object. Every byte a document, an undo record, the clipboard or an
** export writes goes through here.
**
** The window holds `windowLength` valid bytes of the stream from
** `windowStart`, in a cache of `cacheSize` bytes; invariants: 0 <= window
** length <= cache size, and the cache handle is nil exactly when the cache
** size is 0. A request is split into the piece before the window, the piece
** inside it and the piece after it; the outer pieces go straight to the
** file, each access bracketed by open and close-one-use (cheap: TFile keeps
** the platform file open while idle). A request that misses the window and
** fits the cache refills the window at its position first. A write that
** starts inside the window or at its end, or past its end where the file
** holds nothing yet, and still fits the cache grows the window instead, and
** a write behind the window goes to the file as it is: a writer that goes
** forward meets the file once per cache-full. The file is grown before
** bytes that reach past its end, once for each flush and once for a whole
** large transfer, not for each of its parts.
**
** A stream without a file makes one the first time it needs one: a bare
** file object for the messages that name the file (1170, 1172, 12), else a
** temporary file, created exclusively under an unpredictable name in the
** program's temporary folder (a private folder of the user's), which is
** deleted when the stream goes.
**
** Failures reach the caller: a failed flush leaves the window dirty and is
** answered to whoever asked for it, disposal included (DisposeStream), so
** a save never believes a half-written file complete.
*/
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>

#include "objects/objects_classes.h"
#include "objects/registry_internal.h"
#include "objects/streams_internal.h"
#include "om_messages.h"
#include "shell_service_hooks.h"
#include "platform/files/paths.h"
#include "platform/files/win32_files.h"
#include "platform/memory/memory.h"
#include "platform/text/pascal.h"
#include "platform/resources/resource_manager.h"
#include "platform/system/clock.h"
#include "foundation/numeric_helpers.h"
#include "foundation/message_texts.h"
#include "foundation/text_fitting.h"

namespace {

using nbstreams::RecordOf;
using nbstreams::SendClose;
using nbstreams::SendIO;
using nbstreams::SendOpen;
using nbstreams::SendSetLong;

constexpr SInt16 kTempStrings = 201;
constexpr SInt16 kTempFileNameItem = 1;
constexpr SInt16 kTempFolderNameItem = 2;
constexpr OSType kTempFileType = FOUR_CHAR("TEMP");
constexpr int kMaxFileNameLength = 63;
constexpr int kTempNameAttempts = 64;
constexpr int kPathBufferSize = 1024;
constexpr SInt64 kMaxStreamPosition = INT32_MAX;

/* The temporary folder, found once per run (searched again while both are
   still 0). */
SInt16 gTempVRefNum = 0;
SInt32 gTempDirID = 0;

/* The records of streams told that nobody reads their sum
   (StreamStopChecksum), until their next reset; a record leaves the set
   when its stream goes, and a new stream's record is taken out of it in
   case its handle was one of those. Summing costs a pass over every byte,
   which a large text export notices. */
std::unordered_set<Handle> gUnsummed;

bool Summed(OMMessage* m) { return gUnsummed.empty() || !gUnsummed.contains(m->data); }

void AddToChecksum(OMMessage* m, StreamRecord* s, SInt32 count, const void* bytes) {
  if (!Summed(m)) return;
  s->checksum += ComputeCheckSum(count, bytes);
}

/* A large transfer to or from the file goes in parts of this size, each
   summed while it is still in the processor's cache: summed after the
   whole transfer, a column of megabytes was read from memory a second
   time, which took as long as the transfer itself. */
constexpr SInt32 kSummedPart = 256 * 1024;

struct Split {
  SInt32 lead;
  SInt32 middle;
  SInt32 trail;
};

/* The three pieces of a request of n bytes at p against the window; 64-bit
   sums so that positions near the 32-bit edge compare without overflow. */
Split SplitRequest(const StreamRecord* s, SInt32 p, SInt32 n) {
  SInt64 start = s->windowStart, end = SInt64(s->windowStart) + s->windowLength, last = SInt64(p) + n;
  if (s->cacheSize == 0 || last <= start || end < p) return {n, 0, 0};
  Split split{};
  split.lead = start > p ? SInt32(start - p) : 0;
  split.trail = end < last ? SInt32(last - end) : 0;
  split.middle = n - split.lead - split.trail;
  return split;
}


Ptr Cache(const StreamRecord* s) { return s->cache != nullptr ? *s->cache : nullptr; }

/* The temporary folder is private to the user wherever the preference puts
   it: in the system's temporary folder, or in the application's folder,
   where anyone who can write there could otherwise have put a link or a
   folder of their own under the name. */
bool PrivateFolderInside(const char* parent, ConstStr255Param name, SInt16* vRefNum, SInt32* dirID) {
  const std::string leaf(reinterpret_cast<const char*>(name + 1), name[0]);
  char path[kPathBufferSize];
  const win32::DWORD length = win32::GetPrivateFolderPathA(parent, leaf.c_str(), sizeof path, path);
  return length > 0 && length < sizeof path && ASI_DirIDFromPath(path, vRefNum, dirID) == noErr;
}

void FindTemporaryFolder() {
  gTempVRefNum = 0;
  gTempDirID = 0;
  Str255 folderName;
  GetIndString(folderName, kTempStrings, kTempFolderNameItem);
  if (folderName[0] == 0) return;
  char path[kPathBufferSize];
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  bool found = false;
  if (nbhooks::TempFilesInSystemFolder()) {
    const win32::DWORD length = win32::GetTempPathA(sizeof path, path);
    found = length > 0 && length < sizeof path && PrivateFolderInside(path, folderName, &vRefNum, &dirID);
  }
  if (!found) {
    found = ASI_MakeAppPathName("", path, sizeof path) != 0 && PrivateFolderInside(path, folderName, &vRefNum, &dirID);
  }
  if (found) {
    gTempVRefNum = vRefNum;
    gTempDirID = dirID;
  }
}

/* A name nobody can guess in advance, so that no one can place a file or
   link under it before we create it. */
void TemporaryName(StringPtr name) {
  static std::random_device device;
  Str255 pattern;
  GetIndString(pattern, kTempStrings, kTempFileNameItem);
  if (pattern[0] == 0) CopyCStringToPascal("Numbrook ^0", pattern);
  std::string digits = std::to_string(UInt32(device()) ^ (TickCount() << 16));
  Str255 number;
  number[0] = UInt8(digits.size());
  std::memcpy(number + 1, digits.data(), digits.size());
  std::memcpy(name, pattern, pattern[0] + 1u);
  ParamTextInPlace(name, number, nullptr, nullptr, nullptr);
  /* Without the placeholder list (a program started without its
     resources) nothing was put in: every temporary file would get the
     one fixed name, so the number goes in by hand. */
  if (std::memcmp(name, pattern, pattern[0] + 1u) == 0) nbom::ReplacePlaceholder(name, '0', number);
  if (name[0] > kMaxFileNameLength) name[0] = kMaxFileNameLength;
}

OMStatus MakeTemporaryFile(ObjectID file) {
  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    FSSpec spec{};
    spec.vRefNum = gTempVRefNum;
    spec.parID = gTempDirID;
    TemporaryName(spec.name);
    OMStatus status = nbstreams::SendSpec(file, &spec, nbstreams::kProgramCreator, kTempFileType);
    if (status != kOMDone) return status;
    status = nbstreams::CreateFileExclusively(file);
    if (status != dupFNErr) return status;
  }
  return dupFNErr;
}

/* Gives the stream its file when it has none: a bare file object when the
   message about to be forwarded names the file, else a temporary file. */
OMStatus MakeStreamFile(StreamRecord* s, bool bare) {
  if (s->file != 0) return kOMDone;
  if (!bare && gTempVRefNum == 0 && gTempDirID == 0) FindTemporaryFolder();
  ObjectID file = OMNewObject(kTFileClass, 0);
  if (file == 0) return memFullErr;
  if (bare) {
    s->disposeFile = 1;
  } else if (OMStatus status = MakeTemporaryFile(file); status != kOMDone) {
    OMDisposeObject(&file);
    return status;
  }
  s->file = file;
  return kOMDone;
}

OMStatus ReadFromFile(StreamRecord* s, SInt32 p, SInt32 n, void* buffer, SInt32* got) {
  *got = 0;
  if (s->file == 0) return kStreamNoFile;
  OMStatus status = SendSetLong(s->file, kFileSetPosition, p);
  if (status != kOMDone) return status;
  if ((status = SendOpen(s->file)) != kOMDone) return status;
  status = SendIO(s->file, kFileRead, n, buffer, got);
  SendClose(s->file, false);
  return status;
}

/* Positions the open file at p for n bytes, first growing it to hold them
   when they reach past its end: a file object need not grow by its writes
   (a memory file does not), and a disk that cannot hold them refuses
   before any is written. */
OMStatus PositionForWrite(ObjectID file, SInt32 p, SInt32 n) {
  SInt32 length = 0;
  OMStatus status = nbstreams::SendLong(file, kFileGetEOF, &length);
  if (status == kOMDone && SInt64(p) + n > length) status = SendSetLong(file, kFileSetEOF, p + n);
  if (status == kOMDone) status = SendSetLong(file, kFileSetPosition, p);
  return status;
}

OMStatus WriteToFile(StreamRecord* s, SInt32 p, SInt32 n, const void* bytes, SInt32* written) {
  *written = 0;
  OMStatus status = MakeStreamFile(s, false);
  if (status != kOMDone) return status;
  /* Bytes written past the window's end are the file's now. */
  if (SInt64(p) + n > SInt64(s->windowStart) + s->windowLength) s->pastEnd = 0;
  ObjectID file = s->file;
  if ((status = SendOpen(file)) != kOMDone) return status;
  status = PositionForWrite(file, p, n);
  if (status == kOMDone) status = SendIO(file, kFileWrite, n, const_cast<void*>(bytes), written);
  OMStatus closed = SendClose(file, false);
  return status != kOMDone ? status : closed;
}

/* ReadFromFile in parts, adding each part's sum to `sum` as it is read
   when `summing`; the same bytes and answers as one read. */
OMStatus ReadFromFileSummed(StreamRecord* s, SInt32 p, SInt32 n, void* buffer, SInt32* got, bool summing,
                            UInt32* sum) {
  if (!summing || n <= kSummedPart) {
    OMStatus status = ReadFromFile(s, p, n, buffer, got);
    if (summing) *sum += ComputeCheckSum(*got, buffer);
    return status;
  }
  *got = 0;
  char* out = static_cast<char*>(buffer);
  while (*got < n) {
    const SInt32 part = std::min(kSummedPart, n - *got);
    SInt32 read = 0;
    OMStatus status = ReadFromFile(s, p + *got, part, out + *got, &read);
    *sum += ComputeCheckSum(read, out + *got);
    *got += read;
    if (status != kOMDone || read < part) return status;
  }
  return kOMDone;
}

/* WriteToFile in parts, each summed just before it is written; the sums
   count only once every part is written, as the caller adds `sum` only on
   success. */
OMStatus WriteToFileSummed(StreamRecord* s, SInt32 p, SInt32 n, const void* bytes, SInt32* written, bool summing,
                           UInt32* sum) {
  if (!summing || n <= kSummedPart) {
    if (summing) *sum += ComputeCheckSum(n, bytes);
    return WriteToFile(s, p, n, bytes, written);
  }
  *written = 0;
  /* The file grows once for the whole transfer, not once for each part. */
  if (SInt64(p) + n > SInt64(s->windowStart) + s->windowLength) s->pastEnd = 0;
  OMStatus grown = MakeStreamFile(s, false);
  if (grown == kOMDone) grown = SendOpen(s->file);
  if (grown == kOMDone) {
    SInt32 length = 0;
    grown = nbstreams::SendLong(s->file, kFileGetEOF, &length);
    if (grown == kOMDone && SInt64(p) + n > length) grown = SendSetLong(s->file, kFileSetEOF, p + n);
    SendClose(s->file, false);
  }
  if (grown != kOMDone) return grown;
  const char* in = static_cast<const char*>(bytes);
  while (*written < n) {
    const SInt32 part = std::min(kSummedPart, n - *written);
    *sum += ComputeCheckSum(part, in + *written);
    SInt32 done = 0;
    OMStatus status = WriteToFile(s, p + *written, part, in + *written, &done);
    *written += done;
    if (status != kOMDone) return status;
    if (done < part) return kOMDone;
  }
  return kOMDone;
}

/* Writes the whole valid window to the file; the window stays dirty when
   anything fails, so the next flush tries again and the caller knows. */
OMStatus Flush(StreamRecord* s) {
  if (s == nullptr) return nilHandleErr;
  if (s->cache == nullptr || s->windowLength < 1 || s->dirty == 0) return kOMDone;
  OMStatus status = MakeStreamFile(s, false);
  if (status != kOMDone) return status;
  ObjectID file = s->file;
  if ((status = SendOpen(file)) != kOMDone) return status;
  SInt32 written = 0;
  status = PositionForWrite(file, s->windowStart, s->windowLength);
  if (status == kOMDone) status = SendIO(file, kFileWrite, s->windowLength, Cache(s), &written);
  if (status == kOMDone && written != s->windowLength) status = ioErr;
  if (status == kOMDone) {
    /* The stream may stand past its file's end (its end was set below its
       position): the file then stays at its own end, refusing only that. */
    const OMStatus placed = SendSetLong(file, kFileSetPosition, s->position);
    if (placed != eofErr) status = placed;
  }
  OMStatus closed = SendClose(file, false);
  if (status == kOMDone) status = closed;
  if (status == kOMDone) s->dirty = 0;
  return status;
}

/* Reads a cache's worth at p into the window (after flushing it); answers
   the refill's status, or the flush's when that failed. */
OMStatus Refill(StreamRecord* s, SInt32 p, SInt32* got, bool* flushed) {
  *got = 0;
  *flushed = false;
  OMStatus status = Flush(s);
  if (status != kOMDone) return status;
  *flushed = true;
  status = ReadFromFile(s, p, s->cacheSize, Cache(s), got);
  s->windowLength = *got;
  /* Without a file nothing was read; the window still starts at p, so that
     what is written next lands inside the cache. */
  s->windowStart = p;
  s->pastEnd = status == eofErr || status == kStreamNoFile || (status == kOMDone && *got < s->cacheSize) ? 1 : 0;
  return status;
}

OMStatus Read(OMMessage* m) {
  FileIOMessage& args = OMArgs<FileIOMessage>(m);
  args.actual = 0;
  StreamRecord* s = RecordOf<StreamRecord>(m);
  SInt32 n = args.count;
  if (s == nullptr || args.buffer == nullptr || n < 0 || s->permission == kStreamWriteOnly) return kOMUsageError;
  if (n == 0) return kOMDone;
  /* Nothing lies past the furthest 32-bit position: a read is cut short
     there (and answers eofErr), so the position cannot overflow. */
  const SInt32 wanted = n;
  if (SInt64(s->position) + n > kMaxStreamPosition) n = SInt32(kMaxStreamPosition - s->position);
  if (n == 0) return eofErr;
  if (s->readLimit != kNoReadLimit && SInt64(s->position) + n - 1 > SInt64(s->readLimit))
    return kStreamBeyondReadLimit;
  Split split = SplitRequest(s, s->position, n);
  if (split.middle == 0 && n <= s->cacheSize) {
    SInt32 got = 0;
    bool flushed = false;
    OMStatus status = Refill(s, s->position, &got, &flushed);
    if (flushed) {
      if (status != kOMDone && status != eofErr) return status;
      split = {0, got < n ? got : n, 0};
    }
  }
  char* out = static_cast<char*>(args.buffer);
  SInt32 total = 0;
  const bool summing = Summed(m);
  UInt32 sum = 0;
  for (SInt32 piece : {split.lead, -split.middle, split.trail}) {
    if (piece > 0) {
      SInt32 got = 0;
      OMStatus status = ReadFromFileSummed(s, s->position, piece, out, &got, summing, &sum);
      if (status != kOMDone && status != eofErr) {
        args.actual = total;
        return status;
      }
      total += got;
      out += got;
      s->position += piece;
    } else if (piece < 0) {
      SInt32 middle = -piece;
      std::memcpy(out, Cache(s) + (s->position - s->windowStart), size_t(middle));
      if (summing) sum += ComputeCheckSum(middle, out);
      total += middle;
      out += middle;
      s->position += middle;
    }
  }
  args.actual = total;
  s->checksum += sum;
  return total != wanted ? OMStatus(eofErr) : OMStatus(kOMDone);
}

OMStatus Write(OMMessage* m) {
  FileIOMessage& args = OMArgs<FileIOMessage>(m);
  args.actual = 0;
  StreamRecord* s = RecordOf<StreamRecord>(m);
  SInt32 n = args.count;
  if (s == nullptr || args.buffer == nullptr || n < 0 || s->permission == kStreamReadOnly) return kOMUsageError;
  if (n == 0) return kOMDone;
  /* A file cannot grow past the fork limit: refused as the File Manager
     refuses it, before anything is cached. */
  if (SInt64(s->position) + n > kMaxStreamPosition) return dskFulErr;
  SInt32 c = s->cacheSize;
  Split split = SplitRequest(s, s->position, n);
  const SInt64 windowEnd = SInt64(s->windowStart) + s->windowLength;
  const bool fitsRoom = c > 0 && s->position >= s->windowStart && SInt64(s->position) + n - s->windowStart <= c;
  if (fitsRoom && (s->position <= windowEnd || s->pastEnd != 0)) {
    split = {0, n, 0};
  } else if (split.middle == 0 && n <= c && (s->position >= s->windowStart || s->windowLength == 0)) {
    /* A write behind the window (a frame patched after its block) goes
       straight to the file: the window stays where the writer goes on. */
    SInt32 got = 0;
    bool flushed = false;
    Refill(s, s->position, &got, &flushed);
    if (flushed) split = {0, n, 0};
  }
  const char* in = static_cast<const char*>(args.buffer);
  SInt32 total = 0;
  const bool summing = Summed(m);
  UInt32 sum = 0;
  if (split.lead > 0) {
    SInt32 written = 0;
    OMStatus status = WriteToFileSummed(s, s->position, split.lead, in, &written, summing, &sum);
    if (status == kOMDone && written < split.lead) status = ioErr;
    if (status != kOMDone) {
      args.actual = written;
      return status;
    }
    total += written;
    in += split.lead;
    s->position += split.lead;
  }
  if (split.middle > 0) {
    SInt32 offset = s->position - s->windowStart;
    /* A gap past the window's end, where the file holds nothing, reads as
       zeros once later bytes are written. */
    if (offset > s->windowLength) std::memset(Cache(s) + s->windowLength, 0, size_t(offset - s->windowLength));
    std::memcpy(Cache(s) + offset, in, size_t(split.middle));
    if (summing) sum += ComputeCheckSum(split.middle, in);
    if (offset + split.middle > s->windowLength) s->windowLength = offset + split.middle;
    total += split.middle;
    in += split.middle;
    s->position += split.middle;
    s->dirty = 1;
  }
  if (split.trail > 0) {
    SInt32 written = 0;
    OMStatus status = WriteToFileSummed(s, s->position, split.trail, in, &written, summing, &sum);
    if (status != kOMDone) {
      args.actual = total + written;
      return status;
    }
    total += written;
    s->position += split.trail;
  }
  args.actual = total;
  if (total == n) {
    s->checksum += sum;
  } else {
    AddToChecksum(m, s, total, args.buffer);
  }
  return kOMDone;
}

OMStatus SetCacheSize(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  SInt32 size = OMArgs<StreamLongMessage>(m).value;
  if (size < 0) size = 0;
  if (size == s->cacheSize) return kOMDone;
  if (s->cacheSize > size) {
    OMStatus status = Flush(s);
    if (status != kOMDone) return status;
  }
  if (size == 0) {
    DisposeHandle(s->cache);
    s->cache = nullptr;
  } else if (s->cache == nullptr) {
    s->cache = NewHandle(size);
    if (s->cache == nullptr) return memFullErr;
  } else {
    SetHandleSize(s->cache, size);
    if (MemError() != noErr) return memFullErr;
  }
  /* Bytes cut from the window were flushed: the file holds them. */
  if (s->windowLength > size) {
    s->windowLength = size;
    s->pastEnd = 0;
  }
  if (s->windowLength == 0) s->dirty = 0;
  s->cacheSize = size;
  return kOMDone;
}

/* The file answers its length and takes a new end only while open, so
   these are bracketed with a use like every other access of the file. */
OMStatus ForwardInUse(OMMessage* m, ObjectID file) {
  OMStatus status = SendOpen(file);
  if (status != kOMDone) return status;
  status = OMForwardMessage(m, file);
  SendClose(file, false);
  return status;
}

OMStatus SetEndOfFile(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  SInt32 length = OMArgs<StreamLongMessage>(m).value;
  if (length < 0) return kOMUsageError;
  if (SInt64(s->windowStart) + s->windowLength > length) {
    OMStatus status = Flush(s);
    if (status != kOMDone) return status;
    s->windowLength = length < s->windowStart ? 0 : length - s->windowStart;
  } else if (SInt64(s->windowStart) + s->windowLength < length) {
    s->pastEnd = 0;
  }
  OMStatus status = MakeStreamFile(s, false);
  return status != kOMDone ? status : ForwardInUse(m, s->file);
}

OMStatus GetLength(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  SInt32 length = 0;
  if (s->file != 0) {
    OMStatus status = ForwardInUse(m, s->file);
    if (status != kOMDone) return status;
    length = OMArgs<StreamLongMessage>(m).value;
  }
  /* An empty window holds no bytes: after the end was set below its start
     it must not make the stream look longer than its file. */
  SInt32 end = s->windowLength > 0 ? s->windowStart + s->windowLength : 0;
  OMArgs<StreamLongMessage>(m).value = end > length ? end : length;
  return kOMDone;
}

OMStatus Delete(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  s->dirty = 0;
  s->windowLength = 0;
  s->pastEnd = 0;
  if (s->file == 0) return kOMDone;
  OMStatus status = OMForwardMessage(m, s->file);
  if (s->keepFile == 0) {
    ObjectID file = s->file;
    s->file = 0;
    OMDisposeObject(&file);
  }
  return status;
}

OMStatus Close(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  OMStatus status = OMSendSimpleMsg(m->target, kStreamFlush);
  if (status != kOMDone) return status;
  if ((status = MakeStreamFile(s, false)) != kOMDone) return status;
  return OMForwardMessage(m, s->file);
}

/* Codes the file answers; the stream makes its file first when it has
   none. Codes that name the file mark it as kept. */
OMStatus Forward(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  bool naming = m->code == kFileSetSpec || m->code == kFileAdoptRefNum || m->code == kOMSetName;
  /* A file object the stream made (its temporary file's) stays the
     stream's to dispose once it is named; one given by 1151 stays its
     owner's. */
  bool owned = s->file == 0 || s->keepFile == 0;
  OMStatus status = MakeStreamFile(s, naming);
  if (status != kOMDone) return status;
  if (naming) {
    s->keepFile = 1;
    if (owned) s->disposeFile = 1;
  }
  return OMForwardMessage(m, s->file);
}

OMStatus GetName(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  return s->file == 0 ? OMStatus(kOMNotHandled) : OMForwardMessage(m, s->file);
}

void InitialiseRecord(StreamRecord* s) {
  std::memset(s, 0, sizeof *s);
  s->readLimit = kNoReadLimit;
  s->permission = kStreamReadWrite;
}

OMStatus CreateRecord(OMMessage* m) {
  OMCreateMessage& args = OMArgs<OMCreateMessage>(m);
  Handle h = NewHandle(sizeof(StreamRecord));
  if (h == nullptr) return memFullErr;
  InitialiseRecord(reinterpret_cast<StreamRecord*>(*h));
  gUnsummed.erase(h);
  args.data = h;
  return kOMDone;
}

OMStatus InitialiseData(OMMessage* m) {
  Handle h = OMArgs<OMCreateMessage>(m).data;
  if (h == nullptr || *h == nullptr) return nilHandleErr;
  InitialiseRecord(reinterpret_cast<StreamRecord*>(*h));
  gUnsummed.erase(h);
  return kOMDone;
}

/* Flushes, then lets the file go as the stream's ownership of it says. The
   answer is the flush's failure when there was one (the stream's last bytes
   did not reach its file), else the temporary file's deletion status. */
OMStatus Dispose(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  OMStatus flushed = Flush(s);
  if (s->cache != nullptr) DisposeHandle(s->cache);
  s->cache = nullptr;
  s->cacheSize = 0;
  s->windowLength = 0;
  OMStatus status = kOMDone;
  ObjectID file = s->file;
  s->file = 0;
  if (file != 0 && s->keepFile == 0) {
    status = nbstreams::SendSimple(file, kFileDelete);
    OMDisposeObject(&file);
  } else if (file != 0 && s->disposeFile != 0) {
    OMDisposeObject(&file);
  }
  gUnsummed.erase(m->data);
  DisposeHandle(m->data);
  return flushed != kOMDone ? flushed : status;
}

OMStatus Validate(OMMessage* m) {
  OMValidateMessage& args = OMArgs<OMValidateMessage>(m);
  StreamRecord* s = RecordOf<StreamRecord>(m);
  args.valid = 0;
  if (s == nullptr) return kOMDone;
  bool cacheOk = s->cacheSize == 0 ? s->cache == nullptr
                                   : s->cache != nullptr && *s->cache != nullptr &&
                                         GetHandleSize(s->cache) == s->cacheSize;
  args.valid = cacheOk && s->windowLength >= 0 && s->windowLength <= s->cacheSize ? 1 : 0;
  return kOMDone;
}

OMStatus Word(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  UInt32& value = OMArgs<StreamWordMessage>(m).value;
  switch (m->code) {
    case kStreamSetReadLimit:
      s->readLimit = value == kNoReadLimit ? kNoReadLimit : UInt32(s->position) + value;
      break;
    case kStreamGetReadLimit: value = s->readLimit; break;
    case kStreamResetChecksum:
      s->checksum = 0;
      gUnsummed.erase(m->data);
      break;
    case kStreamGetChecksum: value = s->checksum; break;
    case kStreamSetPermission: s->permission = value; break;
    default: value = s->permission; break;
  }
  return kOMDone;
}

OMStatus Long(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  SInt32& value = OMArgs<StreamLongMessage>(m).value;
  switch (m->code) {
    case kStreamGetCacheSize: value = s->cacheSize; break;
    case kFileSetPosition:
      if (value < 0) return posErr;
      s->position = value;
      break;
    default: value = s->position; break;
  }
  return kOMDone;
}

OMStatus File(OMMessage* m) {
  StreamRecord* s = RecordOf<StreamRecord>(m);
  if (s == nullptr) return nilHandleErr;
  ObjectID& file = OMArgs<StreamFileMessage>(m).file;
  if (m->code == kStreamGetFile) {
    file = s->file;
  } else {
    s->file = file;
    s->keepFile = 1;
    s->disposeFile = 0;
    s->pastEnd = 0;
  }
  return kOMDone;
}

OMStatus FlushMessage(OMMessage* m) { return Flush(RecordOf<StreamRecord>(m)); }

OMStatus ClassInitialise(OMMessage* m) {
  OMArgs<OMClassInitMessage>(m).hasClassData = 1;
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus StreamOpenFileReader(ObjectID stream, PlatformForkReader* reader) {
  if (reader == nullptr) return paramErr;
  *reader = PlatformForkReader{};
  StreamWordMessage limit{};
  limit.header.target = stream;
  limit.header.code = kStreamGetReadLimit;
  OMStatus status = OMSendMessage(&limit.header);
  if (status != kOMDone) return status;
  if (limit.value != kNoReadLimit) return paramErr;
  if ((status = OMSendSimpleMsg(stream, kStreamFlush)) != kOMDone) return status;
  StreamFileMessage file{};
  file.header.target = stream;
  file.header.code = kStreamGetFile;
  if ((status = OMSendMessage(&file.header)) != kOMDone) return status;
  if (file.file == 0) return kStreamNoFile;
  SInt16 refNum = 0;
  if ((status = SendOpen(file.file, &refNum)) != kOMDone) return status;
  status = PlatformOpenForkReader(refNum, reader);
  SendClose(file.file, false);
  return status;
}

OMStatus TStream(OMMessage* m) {
  switch (m->code) {
    case kOMClassInitialize: return ClassInitialise(m);
    case kOMClassDispose:
    case kOMClassAcknowledge: return kOMDone;
    case kOMCreate: return CreateRecord(m);
    case kOMInitializeData: return InitialiseData(m);
    case kOMDispose: return Dispose(m);
    case kOMValidate: return Validate(m);
    case kOMGetName: return GetName(m);
    case kOMSetName: return Forward(m);
    case kStreamFlush: return FlushMessage(m);
    case kStreamSetFile:
    case kStreamGetFile: return File(m);
    case kStreamSetReadLimit:
    case kStreamGetReadLimit:
    case kStreamResetChecksum:
    case kStreamGetChecksum:
    case kStreamSetPermission:
    case kStreamGetPermission: return Word(m);
    case kStreamSetCacheSize: return SetCacheSize(m);
    case kStreamGetCacheSize:
    case kFileSetPosition:
    case kFileGetPosition: return Long(m);
    case kFileSetSpec:
    case kFileGetInfo:
    case kFileAdoptRefNum:
    case kFileGetRefNum:
    case kFileCreate:
    case kFileOpen:
    case kFileStampChanged:
    case kFileStampedSinceWrite: return Forward(m);
    case kFileDelete: return Delete(m);
    case kFileClose: return Close(m);
    case kFileRead: return Read(m);
    case kFileWrite: return Write(m);
    case kFileSetEOF: return SetEndOfFile(m);
    case kFileGetEOF: return GetLength(m);
    default: return kOMNotHandled;
  }
}

OMStatus StreamStopChecksum(ObjectID stream) {
  /* Only a stream answers for a sum: any other object is left alone. */
  StreamWordMessage asked{};
  asked.header.target = stream;
  asked.header.code = kStreamGetChecksum;
  const OMStatus status = OMSendMessage(&asked.header);
  if (status != kOMDone) return status;
  const Handle record = OMGetObjectData(stream);
  if (record == nullptr) return nilHandleErr;
  gUnsummed.insert(record);
  return kOMDone;
}

OMStatus DisposeStream(ObjectID* stream) {
  if (stream == nullptr || *stream == 0) return kOMDone;
  OMStatus status = OMSendSimpleMsg(*stream, kStreamFlush);
  OMDisposeObject(stream);
  *stream = 0;
  return status == kOMNotHandled ? OMStatus(kOMDone) : status;
}

}  // extern "C"
