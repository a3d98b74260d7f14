/*
** Data streams and the flattening helpers: what every class's flatten and
** unflatten handlers write and read their blocks with.
**
** Each helper builds a stream message on its own stack and answers the
** first non-zero status it met; nothing is retried. Words go to the stream
** little-endian, the order documents have always been written in. Reads
** fill a fresh handle and dispose it again when any read fails, so a caller
** is left either with the whole value or with nil.
*/
#include "om_flatten.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/string_store_plan.h"
#include "foundation/memory_wrappers.h"
#include "om_messages.h"
#include "om_streams.h"
#include "platform/memory/memory.h"
#include "platform/numerics/extended.h"
#include "platform/little_endian.h"
#include "stored_finger.h"

namespace {

// Turns values, handles, strings, id lists and string stores into stream bytes and back. The calls
// end in messages sent to the stream object, mostly through FileIO for bytes and SendWord or
// SendLong for a single value, and the typed helpers are built on top of these. Counts and sizes
// read from a stream go through StreamCheckBytesLeft before memory is taken for them. Object ids
// are translated by FlattenObjectId on the way out and UnflattenObjectId on the way in. The one
// piece of state kept here is a small buffer for id lists, which speeds FlattenIdArray but is not
// required by it.
constexpr Size kIdListBufferSize = 256;
constexpr UInt32 kConversionChunk = 500;
constexpr UInt32 kConversionChunkFloor = 125;
constexpr SInt32 kSkipScratchSize = 512;
constexpr OMStatus kNilHandle = nilHandleErr;

Handle gIdListBuffer = nullptr;

// The number of bytes moved is reported even when the status is an error, with a negative answer
// turned into 0.
OMStatus FileIO(ObjectID stream, SInt32 code, void* buffer, UInt32 count, UInt32* actual) {
  FileIOMessage m{};
  m.header.target = stream;
  m.header.code = code;
  m.count = SInt32(count);
  m.buffer = buffer;
  OMStatus status = OMSendMessage(&m.header);
  if (actual != nullptr) *actual = UInt32(std::max<SInt32>(m.actual, 0));
  return status;
}

// The value travels both ways: it goes out in the message, and what the message holds afterwards
// is stored back, whatever the status. Setters therefore pass the address of their own parameter
// and drop the answer.
OMStatus SendWord(ObjectID stream, SInt32 code, UInt32* value) {
  StreamWordMessage m{};
  m.header.target = stream;
  m.header.code = code;
  m.value = *value;
  OMStatus status = OMSendMessage(&m.header);
  *value = m.value;
  return status;
}

OMStatus SendLong(ObjectID stream, SInt32 code, SInt32* value) {
  StreamLongMessage m{};
  m.header.target = stream;
  m.header.code = code;
  m.value = *value;
  OMStatus status = OMSendMessage(&m.header);
  *value = m.value;
  return status;
}

/* The stored ids of n ids, little-endian, written in one write. */
OMStatus WriteStoredIds(ObjectID writer, UInt32 n, const ObjectID* ids, ObjectID stream, unsigned char* buffer) {
  for (UInt32 i = 0; i < n; ++i) {
    UInt32 stored = 0;
    FlattenObjectId(stream, writer, ids[i], &stored);
    nble::PutU32(buffer + size_t(i) * 4, stored);
  }
  // The ids leave in a single write, so the caller's buffer must hold 4 bytes for each of the n
  // ids.
  return DataStreamWrite(stream, buffer, n * 4);
}

}  // namespace

extern "C" {

OMStatus DataStreamWrite(ObjectID stream, const void* buffer, UInt32 count) {
  // One message type serves both directions and its buffer is not const, hence the cast.
  return FileIO(stream, kFileWrite, const_cast<void*>(buffer), count, nullptr);
}

OMStatus DataStreamRead(ObjectID stream, void* buffer, UInt32 count) {
  return FileIO(stream, kFileRead, buffer, count, nullptr);
}

OMStatus DataStreamReadCount(ObjectID stream, void* buffer, UInt32 count, UInt32* read) {
  *read = 0;
  return FileIO(stream, kFileRead, buffer, count, read);
}

OMStatus WriteByteToStream(ObjectID stream, UInt8 byte) { return DataStreamWrite(stream, &byte, 1); }

OMStatus WriteU32ToStream(ObjectID stream, UInt32 value) {
  unsigned char bytes[4];
  nble::PutU32(bytes, value);
  return DataStreamWrite(stream, bytes, 4);
}

OMStatus ReadU32FromStream(ObjectID stream, UInt32* value) {
  *value = 0;
  unsigned char bytes[4];
  OMStatus status = DataStreamRead(stream, bytes, 4);
  if (status == kOMDone) *value = nble::GetU32(bytes);
  return status;
}

// Tells whether that many bytes can still be read, so that a damaged count is refused before
// memory is allocated. A stream that cannot tell its position or length passes, and the read
// itself then has to find the end.
OMStatus StreamCheckBytesLeft(ObjectID stream, UInt64 bytes) {
  if (bytes == 0) return kOMDone;
  /* Positions are 32-bit: no stream holds more, whether or not it says. */
  if (bytes > UInt64(INT32_MAX)) return eofErr;
  SInt32 at = 0, length = 0;
  if (ReturnStreamPosition(stream, &at) != kOMDone || ReturnStreamLength(stream, &length) != kOMDone || at < 0) {
    return kOMDone;
  }
  // A position at or past the end leaves 0 bytes, not a negative number turned huge.
  UInt64 left = length > at ? UInt64(length - at) : 0;
  UInt32 limit = kNoReadLimit;
  // A read limit can only lower what is left. At position 100 with limit 149, bytes 100 to 149
  // remain, which is 50. The sum is done in 64 bits so that adding 1 cannot wrap.
  if (SendWord(stream, kStreamGetReadLimit, &limit) == kOMDone && limit != kNoReadLimit) {
    /* The limit names the last byte that may be read. */
    left = std::min<UInt64>(left, UInt64(limit) + 1 > UInt64(at) ? UInt64(limit) + 1 - UInt64(at) : 0);
  }
  return bytes > left ? OMStatus(eofErr) : OMStatus(kOMDone);
}

// The count is handed over only if that many elements can still follow. The product is 64 bits
// wide: 0x40000000 elements of 4 bytes would come to 0 in 32 bits and pass.
OMStatus ReadCountFromStream(ObjectID stream, UInt32 elementSize, UInt32* count) {
  *count = 0;
  UInt32 n = 0;
  OMStatus status = ReadU32FromStream(stream, &n);
  if (status == kOMDone) status = StreamCheckBytesLeft(stream, UInt64(n) * elementSize);
  if (status == kOMDone) *count = n;
  return status;
}

// A nil handle and an empty one are both written as a size of 0, and ReadHandleFromStream gives
// nil for either.
OMStatus WriteHandleToStream(ObjectID stream, Handle h) {
  UInt32 size = (h == nullptr || *h == nullptr) ? 0 : UInt32(GetHandleSize(h));
  OMStatus status = WriteU32ToStream(stream, size);
  if (status != kOMDone || size == 0) return status;
  // The write is given a bare pointer into the block, so the block must not move until the message
  // has been answered.
  HLock(h);
  status = DataStreamWrite(stream, *h, size);
  HUnlock(h);
  return status;
}

OMStatus ReadHandleFromStream(ObjectID stream, Handle* h) {
  *h = nullptr;
  UInt32 size = 0;
  OMStatus status = ReadU32FromStream(stream, &size);
  if (status != kOMDone || size == 0) return status;
  /* A size beyond what the handle can hold is no size any writer produced. */
  if (size > 0x7FFFFFFFu) return kOMTableDamaged;
  /* Nor is one beyond the stream's end: refused as the read would be, before
     a damaged size makes the block. */
  if ((status = StreamCheckBytesLeft(stream, size)) != kOMDone) return status;
  Handle fresh = NiceNewHandle(Size(size));
  if (fresh == nullptr) return kOMNoMemory;
  HLock(fresh);
  status = DataStreamRead(stream, *fresh, size);
  HUnlock(fresh);
  if (status != kOMDone) {
    DisposeHandle(fresh);
    return status;
  }
  *h = fresh;
  return kOMDone;
}

// Writes the same layout as WriteHandleToStream, but a nil handle is an error and writes nothing.
// An empty block still sends a write of 0 bytes after its size.
OMStatus WriteSizedHandle(Handle h, ObjectID stream) {
  if (h == nullptr) return kNilHandle;
  UInt32 size = *h == nullptr ? 0 : UInt32(GetHandleSize(h));
  OMStatus status = WriteU32ToStream(stream, size);
  if (status != kOMDone) return status;
  if (size == 0) return DataStreamWrite(stream, nullptr, 0);
  HLock(h);
  status = DataStreamWrite(stream, *h, size);
  HUnlock(h);
  return status;
}

OMStatus ReadTextHandle(Handle* h, ObjectID stream) {
  OMStatus status = ReadHandleFromStream(stream, h);
  if (status != kOMDone || *h == nullptr) return status;
  /* Words 0 and 3 hold the text record's run-time fields (a lock and a
     handle's low word) that mean nothing once read back. */
  Size size = GetHandleSize(*h);
  // Word 3 is bytes 6 and 7, so it exists only from 8 bytes on. A shorter block is accepted, and
  // just the words it has are cleared.
  if (size >= 2) nble::PutU16(**h, 0);
  if (size >= 8) nble::PutU16(**h + 6, 0);
  return kOMDone;
}

OMStatus WritePString(ConstStr255Param text, ObjectID stream) {
  if (text == nullptr) return kNilHandle;
  // The length byte goes out with the text: a string of 3 characters takes 4 bytes.
  return DataStreamWrite(stream, text, UInt32(text[0]) + 1);
}

// The caller's buffer must have room for the length byte and up to 255 characters, as no size is
// passed to check against.
OMStatus ReadPString(StringPtr text, ObjectID stream) {
  if (text == nullptr) return kNilHandle;
  text[0] = 0;
  unsigned char length = 0;
  OMStatus status = DataStreamRead(stream, &length, 1);
  if (status != kOMDone) return status;
  status = DataStreamRead(stream, text + 1, length);
  // The length is set last, so a failed read leaves an empty string and not a length over missing
  // characters.
  text[0] = status == kOMDone ? length : 0;
  return status;
}

// With the tag, the values can be read back by UnflattenExtendeds; without it, the reader must
// know the format. For n = 0 not even the tag is written, and UnflattenExtendeds likewise reads
// nothing then.
OMStatus FlattenExtendeds(ObjectID stream, UInt32 n, const double* values, Boolean withTag) {
  if (n == 0 || values == nullptr) return kOMDone;
  if (withTag) {
    OMStatus status = WriteU32ToStream(stream, UInt32(kExtFormatDouble));
    if (status != kOMDone) return status;
  }
  /* Stored little-endian: on such a machine the values go out from their
     own memory, not through a copy of every page. */
  if constexpr (std::endian::native == std::endian::little) {
    return DataStreamWrite(stream, values, n * 8);
  }
  // On a big-endian machine the values are converted into a copy first, and the caller's array is
  // left untouched.
  std::vector<unsigned char> bytes;
  bytes.resize(size_t(n) * 8);
  for (UInt32 i = 0; i < n; ++i) nble::PutDouble(bytes.data() + size_t(i) * 8, values[i]);
  return DataStreamWrite(stream, bytes.data(), n * 8);
}

OMStatus UnflattenExtendeds(ObjectID stream, UInt32 n, double* values) {
  if (n == 0 || values == nullptr) return kOMDone;
  UInt32 tag = 0;
  OMStatus status = ReadU32FromStream(stream, &tag);
  if (status != kOMDone) return status;
  return UnflattenExtendedsGivenType(stream, n, values, ExtFormat(tag));
}

// Reads values stored in any format GetExtSize knows and converts them to doubles a chunk at a
// time, so that the buffer stays small however large n is. After a failed read, the values
// converted up to then remain in the caller's array.
OMStatus UnflattenExtendedsGivenType(ObjectID stream, UInt32 n, double* values, ExtFormat format) {
  if (n == 0 || values == nullptr) return kOMDone;
  UInt32 size = UInt32(GetExtSize(format));
  // A size of 0 means the format is unknown. It also has to be caught here because the size is
  // used for the buffer and for stepping through it.
  if (size == 0) return kOMNotHandled;
  // The buffer is tried for 500 values, then for 250 and 125, before memory counts as exhausted.
  UInt32 chunk = kConversionChunk;
  Ptr buffer = nullptr;
  while ((buffer = NiceNewPtr(Size(chunk) * size)) == nullptr && chunk > kConversionChunkFloor) chunk /= 2;
  if (buffer == nullptr) return kOMNoMemory;
  OMStatus status = kOMDone;
  for (UInt32 done = 0; done < n && status == kOMDone;) {
    // The last chunk takes what remains: 1200 values are read as 500, 500 and 200.
    UInt32 count = std::min(chunk, n - done);
    status = DataStreamRead(stream, buffer, count * size);
    for (UInt32 i = 0; status == kOMDone && i < count; ++i) {
      ConvertExtendedTypes(format, buffer + size_t(i) * size, kExtFormatDouble, &values[done + i]);
    }
    done += count;
  }
  DisposePtr(buffer);
  return status;
}

OMStatus FlattenExtendedArray(ObjectID stream, UInt32 n, Handle values, Boolean withTag) {
  if (values == nullptr || *values == nullptr) return kNilHandle;
  // The count comes from the caller, so it is held against the handle before that many doubles are
  // read out of it.
  if (Size(n) * 8 > GetHandleSize(values)) return paramErr;
  HLock(values);
  OMStatus status = FlattenExtendeds(stream, n, reinterpret_cast<const double*>(*values), withTag);
  HUnlock(values);
  return status;
}

static OMStatus UnflattenArray(ObjectID stream, UInt32 n, Handle* values, ExtFormat format, bool tagged) {
  *values = nullptr;
  // Beyond this the handle's size, 8 bytes a value, would no longer fit a positive 32-bit number.
  if (n > 0x7FFFFFFFu / 8) return kOMNoMemory;
  // This is the room the values take in the stream, not in memory: 100 tagged doubles need 804
  // bytes. An unknown format has size 0 and is counted as 1 byte here; UnflattenExtendedsGivenType
  // then refuses it.
  const UInt64 stored = UInt64(n) * UInt64(std::max<Size>(GetExtSize(format), 1)) + (tagged ? 4 : 0);
  if (OMStatus left = StreamCheckBytesLeft(stream, stored); left != kOMDone) return left;
  Handle fresh = NiceNewHandleClear(Size(n) * 8);
  if (fresh == nullptr) return kOMNoMemory;
  HLock(fresh);
  auto* doubles = reinterpret_cast<double*>(*fresh);
  OMStatus status = tagged ? UnflattenExtendeds(stream, n, doubles)
                           : UnflattenExtendedsGivenType(stream, n, doubles, format);
  HUnlock(fresh);
  if (status != kOMDone) {
    DisposeHandle(fresh);
    return status;
  }
  *values = fresh;
  return kOMDone;
}

OMStatus UnflattenExtendedArray(ObjectID stream, UInt32 n, Handle* values) {
  return UnflattenArray(stream, n, values, kExtFormatDouble, true);
}

OMStatus UnflattenExtendedArrayGivenType(ObjectID stream, UInt32 n, Handle* values, ExtFormat format) {
  return UnflattenArray(stream, n, values, format, false);
}

// Calling this again keeps the buffer already there. Its 256 bytes hold 64 stored ids.
Boolean AllocIdListBuffer(void) {
  if (gIdListBuffer == nullptr) gIdListBuffer = NewHandle(kIdListBufferSize);
  return gIdListBuffer != nullptr;
}

void FreeIdListBuffer(void) {
  if (gIdListBuffer != nullptr) DisposeHandle(gIdListBuffer);
  // Nil lets AllocIdListBuffer make a new buffer later, and sends FlattenIdArray to its own handle
  // until then.
  gIdListBuffer = nullptr;
}

// Writes the ids through the shared buffer when they fit, otherwise through a temporary handle,
// and failing that one by one. The bytes in the stream are the same in each case; what differs is
// the number of writes.
OMStatus FlattenIdArray(ObjectID writer, UInt32 n, const ObjectID* ids, ObjectID stream) {
  if (ids == nullptr) return kNilHandle;
  if (n == 0) return kOMDone;
  Size bytes = Size(n) * 4;
  // With 4 bytes an id, lists of up to 64 ids take this way, provided AllocIdListBuffer has been
  // called.
  if (bytes <= kIdListBufferSize && gIdListBuffer != nullptr) {
    HLock(gIdListBuffer);
    OMStatus status = WriteStoredIds(writer, n, ids, stream, reinterpret_cast<unsigned char*>(*gIdListBuffer));
    HUnlock(gIdListBuffer);
    return status;
  }
  Handle buffer = n <= 0x7FFFFFFFu / 4 ? NiceNewHandle(bytes) : nullptr;
  if (buffer != nullptr) {
    HLock(buffer);
    OMStatus status = WriteStoredIds(writer, n, ids, stream, reinterpret_cast<unsigned char*>(*buffer));
    DisposeHandle(buffer);
    return status;
  }
  // Without memory for a buffer, 4 bytes on the stack are enough. An error partway leaves the ids
  // before it already written.
  for (UInt32 i = 0; i < n; ++i) {
    unsigned char one[4];
    OMStatus status = WriteStoredIds(writer, 1, ids + i, stream, one);
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

OMStatus WriteOutObjectIndex(ObjectID writer, UInt32 n, Handle ids, ObjectID stream) {
  if (ids == nullptr || *ids == nullptr) return kNilHandle;
  if (Size(n) * 4 > GetHandleSize(ids)) return paramErr;
  HLock(ids);
  OMStatus status = FlattenIdArray(writer, n, reinterpret_cast<const ObjectID*>(*ids), stream);
  HUnlock(ids);
  return status;
}

// The count goes first, as ReadObjectListFromStream expects. With a count of 0 nothing follows it,
// and the ids handle may then be nil.
OMStatus WriteObjectListToStream(ObjectID writer, UInt32 count, Handle ids, ObjectID stream) {
  OMStatus status = WriteU32ToStream(stream, count);
  if (status == kOMDone && count > 0) status = WriteOutObjectIndex(writer, count, ids, stream);
  return status;
}

OMStatus ReadInObjectIndex(UInt32 n, Handle* ids, ObjectID stream) {
  *ids = nullptr;
  if (n > 0x7FFFFFFFu / 4) return kOMNoMemory;
  if (OMStatus left = StreamCheckBytesLeft(stream, UInt64(n) * 4); left != kOMDone) return left;
  // The result is allocated before the raw buffer because it is the one that cannot be done
  // without; if the second allocation fails, the ids are still read one at a time.
  Handle result = NiceNewHandleClear(Size(n) * 4);
  if (result == nullptr) return kOMNoMemory;
  OMStatus status = kOMDone;
  Handle raw = NiceNewHandle(Size(n) * 4);
  if (raw != nullptr) {
    HLock(raw);
    status = DataStreamRead(stream, *raw, n * 4);
    for (UInt32 i = 0; status == kOMDone && i < n; ++i) {
      UInt32 stored = nble::GetU32(*raw + size_t(i) * 4);
      // The result is not locked, so it is dereferenced anew for each id. The right side of an
      // assignment is evaluated first, so this happens after UnflattenObjectId has returned.
      reinterpret_cast<ObjectID*>(*result)[i] = UnflattenObjectId(stream, &stored);
    }
    DisposeHandle(raw);
  } else {
    for (UInt32 i = 0; status == kOMDone && i < n; ++i) {
      UInt32 stored = 0;
      status = ReadU32FromStream(stream, &stored);
      if (status == kOMDone) reinterpret_cast<ObjectID*>(*result)[i] = UnflattenObjectId(stream, &stored);
    }
  }
  if (status != kOMDone) {
    DisposeHandle(result);
    return status;
  }
  *ids = result;
  return kOMDone;
}

OMStatus ReadObjectListFromStream(UInt32* count, Handle* ids, ObjectID stream) {
  *count = 0;
  *ids = nullptr;
  UInt32 n = 0;
  OMStatus status = ReadCountFromStream(stream, 4, &n);
  if (status != kOMDone || n == 0) return status;
  status = ReadInObjectIndex(n, ids, stream);
  // The count is set only once the ids are there, so a count above 0 always comes with a handle.
  if (status == kOMDone) *count = n;
  return status;
}

// The answer has two meanings. When single is set it is an object id, with 0 if the message
// failed; otherwise it is a handle to a list, possibly nil, which the caller must dispose.
uintptr_t ResolveContainerReference(ObjectID object, Boolean* single) {
  OMContainerReferenceMessage m{};
  m.header.target = object;
  m.header.code = kOMContainerReference;
  if (OMSendMessage(&m.header) != kOMDone) {
    *single = kTrue;
    return 0;
  }
  *single = m.isReference != 0;
  return *single ? uintptr_t(m.container) : uintptr_t(m.extra);
}

// Accepts only a single object as the answer. A list is disposed and gives 0, the same result as a
// failed message.
ObjectID SimpleResolution(ObjectID reference) {
  if (reference == 0) return 0;
  Boolean single = kFalse;
  uintptr_t answer = ResolveContainerReference(reference, &single);
  if (single) return ObjectID(answer);
  Handle list = reinterpret_cast<Handle>(answer);
  if (list != nullptr) DisposeHandle(list);
  return 0;
}

// Replaces the id in place. Only a list gives kOMNotHandled; a failed message comes back as a
// single answer of 0 with kOMDone, so a caller that needs an object must test the id as well.
OMStatus SimpleResolutionWErr(ObjectID* id) {
  if (*id == 0) return kOMDone;
  Boolean single = kFalse;
  uintptr_t answer = ResolveContainerReference(*id, &single);
  if (single) {
    *id = ObjectID(answer);
    return kOMDone;
  }
  Handle list = reinterpret_cast<Handle>(answer);
  if (list != nullptr) DisposeHandle(list);
  *id = 0;
  return kOMNotHandled;
}

OMStatus ResolveIdList(UInt32 n, Handle ids) {
  if (ids == nullptr || *ids == nullptr) return kNilHandle;
  // The count is cut to the ids the handle really holds, so one that is too large cannot run past
  // the block.
  n = std::min<UInt32>(n, UInt32(GetHandleSize(ids) / 4));
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < n; ++i) {
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[i];
    ObjectID resolved = SimpleResolution(id);
    // A failure does not stop the loop: the remaining ids are still resolved and the failed one
    // becomes 0. An id that was 0 to begin with is not a failure.
    if (id != 0 && resolved == 0) status = kOMNotHandled;
    reinterpret_cast<ObjectID*>(*ids)[i] = resolved;
  }
  return status;
}

// Resolves the ids in place, closes the gaps left by those that fail and shrinks the handle to
// match. Ids that were already 0 are kept: from 7, 0, 9, where 9 does not resolve, two entries
// remain. The caller must go on with the returned count.
UInt32 ResolveIdListDropFailed(UInt32 n, Handle ids) {
  if (ids == nullptr || *ids == nullptr) return 0;
  n = std::min<UInt32>(n, UInt32(GetHandleSize(ids) / 4));
  UInt32 kept = 0;
  for (UInt32 i = 0; i < n; ++i) {
    ObjectID id = reinterpret_cast<ObjectID*>(*ids)[i];
    ObjectID resolved = SimpleResolution(id);
    if (id != 0 && resolved == 0) continue;
    // The write position never gets ahead of the read position, so no id is overwritten before it
    // has been read.
    reinterpret_cast<ObjectID*>(*ids)[kept++] = resolved;
  }
  SetHandleSize(ids, Size(kept) * 4);
  return kept;
}

/* The block's head, then its heap from the store's own memory when it can
   be written as it is: a text column's heap is not copied to be saved. */
OMStatus SSWrite(StringStore store, ObjectID stream, SInt16 mode) {
  const void* heap = nullptr;
  UInt32 heapSize = 0;
  OMStatus status = SSWriteBlockHead(
      store, mode, [stream](const void* bytes, UInt32 count) { return DataStreamWrite(stream, bytes, count); }, &heap,
      &heapSize);
  // A heap pointer means the head call left the heap for the caller to write. It must come
  // directly after the head, where SSRead looks for it, and the memory is not freed here since it
  // is the store's.
  if (status == kOMDone && heap != nullptr) status = DataStreamWrite(stream, heap, heapSize);
  return status;
}

OMStatus SSRead(ObjectID stream, StringStore* store) {
  *store = nullptr;
  unsigned char header[kStringStoreBlockHeader];
  OMStatus status = DataStreamRead(stream, header, kStringStoreBlockHeader);
  if (status != kOMDone) return status;
  UInt32 slotCount = 0;
  UInt32 heapSize = 0;
  if (!SSStoredBlockSizes(header, &slotCount, &heapSize)) return kStringStoreDamaged;
  if (nble::GetU32(header + 4) > kStringStoreVersion) return kStringStoreTooNew;
  // Added up in 64 bits, because the slot count and heap size come from the stream and could wrap
  // a 32-bit sum into a small block.
  const UInt64 wanted = UInt64(kStringStoreBlockHeader) + UInt64(slotCount) * 4 + heapSize;
  if (wanted > 0x7FFFFFFFu) return kStringStoreDamaged;
  // The header has already been read, so only the slots and the heap still have to be in the
  // stream.
  if ((status = StreamCheckBytesLeft(stream, wanted - kStringStoreBlockHeader)) != kOMDone) return status;
  /* The header and slots in one block, the heap read into the handle the
     store then keeps: a text column's heap is not copied to be opened. */
  UInt32 size = UInt32(wanted - heapSize);
  Ptr block = NiceNewPtr(Size(size));
  if (block == nullptr) return kOMNoMemory;
  std::memcpy(block, header, kStringStoreBlockHeader);
  status = DataStreamRead(stream, block + kStringStoreBlockHeader, size - kStringStoreBlockHeader);
  Handle heap = nullptr;
  if (status == kOMDone && heapSize > 0) {
    heap = NiceNewHandle(Size(heapSize));
    status = heap == nullptr ? OMStatus(kOMNoMemory) : DataStreamRead(stream, *heap, heapSize);
  }
  // The heap goes in by address so that the store can take the handle over. Whatever is still in
  // the variable afterwards is disposed below, which also covers a failed read.
  if (status == kOMDone) status = SSUnflattenBlockHead(block, size, heapSize > 0 ? &heap : nullptr, store);
  if (heap != nullptr) DisposeHandle(heap);
  DisposePtr(block);
  return status;
}

OMStatus FlushStream(ObjectID stream) { return OMSendSimpleMsg(stream, kStreamFlush); }

OMStatus StreamRedirect(ObjectID stream, ObjectID file) {
  StreamFileMessage m{};
  m.header.target = stream;
  m.header.code = kStreamSetFile;
  m.file = file;
  return OMSendMessage(&m.header);
}

OMStatus StreamSetReadLimit(ObjectID stream, UInt32 length) { return SendWord(stream, kStreamSetReadLimit, &length); }

OMStatus StreamSkipToReadLimit(ObjectID stream) {
  UInt32 limit = 0;
  OMStatus status = SendWord(stream, kStreamGetReadLimit, &limit);
  // Without a read limit there is nothing to skip to, and the stream stays where it is.
  if (status != kOMDone || limit == kNoReadLimit) return status;
  SInt32 position = 0;
  status = SendLong(stream, kFileGetPosition, &position);
  if (status != kOMDone) return status;
  Ptr scratch = NiceNewPtr(kSkipScratchSize);
  if (scratch == nullptr) return kOMNoMemory;
  /* Read rather than positioned past, so that the running checksum covers them. */
  UInt32 left = limit > UInt32(position) ? limit - UInt32(position) : 0;
  // The bytes are read into the same scratch block and dropped: 1200 bytes go as 512, 512 and 176.
  // A failed read ends the loop and its status is returned.
  while (left > 0 && status == kOMDone) {
    UInt32 n = std::min<UInt32>(left, kSkipScratchSize);
    status = DataStreamRead(stream, scratch, n);
    left -= n;
  }
  DisposePtr(scratch);
  return status;
}

OMStatus SetStreamCacheSize(ObjectID stream, SInt32 bytes) { return SendLong(stream, kStreamSetCacheSize, &bytes); }
OMStatus ResetStreamChecksum(ObjectID stream) { return OMSendSimpleMsg(stream, kStreamResetChecksum); }

OMStatus GetStreamChecksum(ObjectID stream, UInt32* sum) {
  *sum = 0;
  return SendWord(stream, kStreamGetChecksum, sum);
}

OMStatus StreamSetPermission(ObjectID stream, UInt32 permission) {
  return SendWord(stream, kStreamSetPermission, &permission);
}

// A failed message gives 0, so the caller learns that there is no reference number but not why.
SInt16 StreamReturnRefNum(ObjectID stream) {
  FileRefNumMessage m{};
  m.header.target = stream;
  m.header.code = kFileGetRefNum;
  return OMSendMessage(&m.header) == kOMDone ? m.refNum : 0;
}

OMStatus DeleteStream(ObjectID stream) { return OMSendSimpleMsg(stream, kFileDelete); }

OMStatus OpenStream(ObjectID stream) {
  FileRefNumMessage m{};
  m.header.target = stream;
  m.header.code = kFileOpen;
  return OMSendMessage(&m.header);
}

OMStatus CloseStream(ObjectID stream) {
  FileCloseMessage m{};
  m.header.target = stream;
  m.header.code = kFileClose;
  m.fully = 1;
  return OMSendMessage(&m.header);
}

OMStatus PositionStream(ObjectID stream, SInt32 position) { return SendLong(stream, kFileSetPosition, &position); }

OMStatus ReturnStreamPosition(ObjectID stream, SInt32* position) {
  *position = 0;
  return SendLong(stream, kFileGetPosition, position);
}

OMStatus SetFileEOF(ObjectID stream, SInt32 length) { return SendLong(stream, kFileSetEOF, &length); }

OMStatus ReturnStreamLength(ObjectID stream, SInt32* length) {
  *length = 0;
  return SendLong(stream, kFileGetEOF, length);
}

OMStatus StreamContentsChanged(ObjectID stream) { return OMSendSimpleMsg(stream, kFileStampChanged); }

OMStatus MarkDocumentChanged(ObjectID document) {
  // The change is recorded on the stream that holds the document's objects, not on the document
  // object itself.
  return StreamContentsChanged(GetObjectsDataStream(document));
}

UInt32 GetDocumentFileInfo(ObjectID document) {
  ObjectID stream = GetObjectsDataStream(document);
  if (stream == 0) return 0;
  // The message needs a place for the file's spec; it is given one on this stack, and only the
  // change stamp is passed on. An answer of 0 means there is no stream or the query failed.
  FSSpec spec{};
  FileSpecMessage m{};
  m.header.target = stream;
  m.header.code = kFileGetInfo;
  m.spec = &spec;
  return OMSendMessage(&m.header) == kOMDone ? m.changeStamp : 0;
}

// Clears the string store's growth plan only. The id list buffer is a global too, but it is
// released by FreeIdListBuffer.
void ClearStreamGlobals(void) { SSClearGrowthPlan(); }

}  // extern "C"
