/*
** The stored form of a variable's own part: name, the 90-byte block,
** bounds, the data header, the elements and the text store, little-endian.
** Every count and size read is checked against the shape before any of it
** is used, and element bytes are read in bounded chunks, so a damaged
** block costs no more memory than the stream actually holds.
*/

#include <algorithm>
#include <bit>
#include <cstring>

#include "data/variable_internal.h"
#include "data_types.h"
#include "memory_wrappers.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "stored_finger.h"

namespace nbdata {

namespace {

// A block is readable from kVersion1 up to kVariableBlockVersion. From kVersion2 byte 40 holds
// recordValues, from kVersion3 currency elements carry a format tag like extended ones, and at
// kVariableBlockVersion the data header itself says whether a text store follows.
constexpr UInt32 kVersion1 = 0x00010001;
constexpr UInt32 kVersion2 = 0x00010002;
constexpr UInt32 kVersion3 = 0x00010003;
constexpr OMStatus kWrongVersion = 7;
/* Element bytes are read in pieces this large: few enough calls that a
   million-row column goes in a handful of reads, small enough that a size
   a stream cannot vouch for costs little more memory than it holds. */
constexpr UInt32 kChunk = 1 << 24;

// Works from a copy of the record, so no pointer into the handle is held across the
// FlattenObjectId calls. The buffer starts zeroed, so the bytes no field covers (13, 41 and
// everything from 50 on) go out as zero. The offsets must match those in ReadVariable.
OMStatus WriteBlock(OMMessage* m, ObjectID stream) {
  const VariableRecord v = *Record(m->data);
  UInt8 b[kVariableBlockSize] = {};
  auto ref = [&](ObjectID object) {
    UInt32 stored = 0;
    // A zero object is stored as zero without asking for a reference.
    if (object != 0) FlattenObjectId(stream, m->target, object, &stored);
    return stored;
  };
  nble::PutU32(b + 0, kVariableBlockTag);
  nble::PutU32(b + 4, kVariableBlockVersion);
  nble::PutU32(b + 8, v.dataType);
  b[12] = UInt8(v.flavor);
  nble::PutU32(b + 14, v.appearance);
  nble::PutU32(b + 18, v.storageOrder);
  nble::PutU32(b + 22, ref(v.category));
  nble::PutU16(b + 26, v.digits);
  nble::PutU32(b + 28, ref(v.compact));
  nble::PutU16(b + 32, UInt16(v.dimensionCount));
  nble::PutU16(b + 34, UInt16(v.prepCount));
  nble::PutU32(b + 36, v.calcState);
  b[40] = v.recordValues;
  nble::PutU32(b + 42, ref(v.dataSource));
  nble::PutU32(b + 46, ref(v.spareReference));
  return DataStreamWrite(stream, b, sizeof b);
}

// Writes all the upper bounds, then all the lower ones. With two dimensions the uppers lie at
// bytes 0 and 4 and the lowers at 8 and 12, which is where ReadVariable looks for them.
OMStatus WriteBounds(const VariableRecord& v, ObjectID stream) {
  for (const SInt32* bounds : {v.upper, v.lower}) {
    UInt8 b[4 * kMaxVariableDimensions];
    for (SInt16 d = 0; d < v.dimensionCount; ++d) nble::PutU32(b + 4 * d, UInt32(bounds[d]));
    OMStatus status = DataStreamWrite(stream, b, UInt32(4 * v.dimensionCount));
    if (status != kOMDone) return status;
  }
  return kOMDone;
}

// Writes the data header, then the elements, then the text store. A variable without data gets a
// size of 0 and nothing after the header, and the reader stops at that size before it looks at the
// text flag.
OMStatus WriteElements(OMMessage* m, ObjectID stream, SInt16 mode) {
  const VariableRecord v = *Record(m->data);
  const UInt32 count = ElementCount(v);
  UInt8 header[kVariableDataHeaderSize] = {};
  nble::PutU32(header + 0, count);
  nble::PutU32(header + 4, v.data == nullptr ? 0 : UInt32(GetHandleSize(v.data)));
  header[8] = v.textStore != nullptr ? 1 : 0;
  OMStatus status = DataStreamWrite(stream, header, sizeof header);
  if (status != kOMDone || v.data == nullptr) return status;
  switch (v.dataType) {
    case kExtendedType:
    case kCurrencyType:
      // No elements means no bytes here, since ReadVariable expects a format tag only when the
      // count is above zero.
      if (count > 0) status = FlattenExtendedArray(stream, count, v.data, true);
      break;
    case kObjectType:
      // The smaller of the two counts keeps the write inside the handle: a count of 10 over a
      // 32-byte handle writes 8 references.
      status = WriteOutObjectIndex(m->target, std::min<UInt32>(count, UInt32(GetHandleSize(v.data) / 4)), v.data,
                                   stream);
      break;
    default:
      // Locked so that the pointer handed to the stream stays good until the write returns.
      HLock(v.data);
      status = DataStreamWrite(stream, *v.data, UInt32(GetHandleSize(v.data)));
      HUnlock(v.data);
      break;
  }
  if (status == kOMDone && v.textStore != nullptr) status = SSWrite(v.textStore, stream, mode);
  return status;
}

/* Reads `size` bytes into a new handle, growing it a chunk at a time. */
OMStatus ReadBytes(ObjectID stream, UInt32 size, Handle* out) {
  *out = nullptr;
  // Asking first lets a size larger than the rest of the stream fail before anything is allocated.
  if (OMStatus left = StreamCheckBytesLeft(stream, size); left != kOMDone) return left;
  Handle h = NiceNewHandle(0);
  if (h == nullptr) return kOMNoMemory;
  UInt32 done = 0;
  while (done < size) {
    // A size of 40,000,000 goes as two full chunks of 16,777,216 and a last one of 6,445,568. A
    // size of zero skips the loop and gives an empty handle.
    UInt32 n = std::min(kChunk, size - done);
    // Resizing may move the block, so *h is dereferenced afresh after it instead of being kept in
    // a pointer.
    if (NiceSetHandleSize(h, Size(done) + n) != noErr) {
      DisposeHandle(h);
      return kOMNoMemory;
    }
    PlatformAdviseHugePages(*h + done, n);
    OMStatus status = DataStreamRead(stream, *h + done, n);
    if (status != kOMDone) {
      DisposeHandle(h);
      return status;
    }
    done += n;
  }
  *out = h;
  return kOMDone;
}

/* Reads `count` floating values of a stored format into a handle of doubles. */
OMStatus ReadFloats(ObjectID stream, UInt32 count, ExtFormat format, Handle* out) {
  // The format may come straight from the stream, so one without a positive width is refused
  // before it is used to compute a size.
  const SInt16 width = GetExtSize(format);
  if (width <= 0) return kOMWrongRecordVersion;
  Handle raw = nullptr;
  // Multiplied in 64 bits because the product can pass 32: 500,000,000 values of 12 bytes make
  // 6,000,000,000, which would wrap to 1,705,032,704 and read far too little.
  if (UInt64(count) * UInt64(width) > 0xFFFFFFFFu) return kOMWrongRecordVersion;
  OMStatus status = ReadBytes(stream, count * UInt32(width), &raw);
  if (status != kOMDone) return status;
  if (format == kExtFormatDouble) {
    /* Stored little-endian: on such a machine the bytes are the doubles. */
    if constexpr (std::endian::native == std::endian::little) {
      *out = raw;
      return kOMDone;
    }
    // Converts in place, which works because a stored double and a native one both take 8 bytes.
    for (UInt32 i = 0; i < count; ++i) {
      UInt8* at = reinterpret_cast<UInt8*>(*raw) + size_t(i) * 8;
      double x = nble::GetDouble(at);
      std::memcpy(at, &x, 8);
    }
    *out = raw;
    return kOMDone;
  }
  // Other formats have a different width from a double, so they are converted into a second
  // handle. The raw one is released on both ways out.
  Handle doubles = NiceNewHandle(Size(count) * 8);
  if (doubles == nullptr) {
    DisposeHandle(raw);
    return kOMNoMemory;
  }
  for (UInt32 i = 0; i < count; ++i) {
    ConvertExtendedTypes(format, *raw + size_t(i) * size_t(width), kExtFormatDouble, *doubles + size_t(i) * 8);
  }
  DisposeHandle(raw);
  *out = doubles;
  return kOMDone;
}

// The record being filled, and whether UnflattenVariable allocated it. Only an allocated record is
// disposed when the read fails; one that was passed in stays with its owner.
struct ReadState {
  Handle record = nullptr;
  bool allocated = false;
};

// Undoes a partial read. ReadVariable zeroes the record before anything else, so a field that is
// still zero was never reached and needs no release.
void Abandon(OMMessage* m, UnflattenMessage& a, ReadState& s) {
  VariableRecord* v = Record(s.record);
  if (v->data != nullptr) DisposeHandle(v->data);
  v->data = nullptr;
  if (v->textStore != nullptr) SSDispose(&v->textStore);
  StringStore names = NamesStore();
  if (v->name != 0 && names != nullptr && SSValidIndex(names, v->name)) SSDisposeWString(names, &v->name);
  v->dimensionCount = 0;
  if (s.allocated) {
    DisposeHandle(s.record);
    a.data = nullptr;
    // The object lets go of the record only if it is the one just disposed.
    if (m->data == s.record) OMSetObjectData(m->target, nullptr);
  }
}

// Fills the record in the order FlattenVariable writes it. A failure returns at once and leaves
// the cleanup to Abandon, so whatever is allocated goes into the record as soon as it is complete.
OMStatus ReadVariable(OMMessage* m, UnflattenMessage& a, ReadState& s) {
  const ObjectID stream = a.stream;
  VariableRecord* v = Record(s.record);
  // Zeroing overwrites old handles without releasing them, so the record must own nothing on
  // entry.
  std::memset(v, 0, sizeof *v);
  v->object = m->target;
  v->recordValues = 1;

  UInt8 two[2];
  OMStatus status = DataStreamRead(stream, two, 2);
  if (status != kOMDone) return status;
  SInt16 nameLength = nble::GetI16(two);
  // A longer name would not fit the Str255, whose length is a single byte.
  if (nameLength < 0 || nameLength > 255) return kOMWrongRecordVersion;
  if (nameLength > 0) {
    Str255 name;
    name[0] = UInt8(nameLength);
    if ((status = DataStreamRead(stream, name + 1, UInt32(nameLength))) != kOMDone) return status;
    StringStore names = NamesStore();
    UInt32 k = names == nullptr ? 0 : SSNewPString(names, name);
    if (k == 0) return kOMNoMemory;
    Record(s.record)->name = k;
  }

  UInt8 b[kVariableBlockSize];
  if ((status = DataStreamRead(stream, b, sizeof b)) != kOMDone) return status;
  if (nble::GetU32(b) != kVariableBlockTag) return kOMNotHandled;
  const UInt32 version = nble::GetU32(b + 4);
  if (version < kVersion1 || version > kVariableBlockVersion) return kWrongVersion;
  const SInt16 dims = nble::GetI16(b + 32);
  // Checked before use, since this count sizes the bounds read and indexes the fixed upper and
  // lower arrays.
  if (dims < 0 || dims > kMaxVariableDimensions) return kOMWrongRecordVersion;
  v = Record(s.record);
  v->dataType = nble::GetU32(b + 8);
  v->flavor = SInt8(b[12]);
  v->appearance = nble::GetU32(b + 14);
  v->storageOrder = nble::GetU32(b + 18);
  v->digits = nble::GetU16(b + 26);
  v->prepCount = nble::GetI16(b + 34);
  v->calcState = nble::GetU32(b + 36);
  v->recordValues = version >= kVersion2 ? b[40] : 1;
  auto ref = [&](size_t at) {
    UInt32 stored = nble::GetU32(b + at);
    return UnflattenObjectId(stream, &stored);
  };
  v->category = ref(22);
  v->compact = ref(28);
  v->dataSource = ref(42);
  v->spareReference = ref(46);

  if (dims > 0) {
    UInt8 bounds[8 * kMaxVariableDimensions];
    if ((status = DataStreamRead(stream, bounds, UInt32(8 * dims))) != kOMDone) return status;
    v = Record(s.record);
    for (SInt16 d = 0; d < dims; ++d) {
      v->upper[d] = nble::GetI32(bounds + 4 * d);
      v->lower[d] = nble::GetI32(bounds + 4 * (dims + d));
    }
    // Set only once the bounds are in, so ElementCount below works from a complete shape.
    v->dimensionCount = dims;
  }

  UInt8 header[kVariableDataHeaderSize];
  if ((status = DataStreamRead(stream, header, sizeof header)) != kOMDone) return status;
  const UInt32 count = nble::GetU32(header);
  const UInt32 size = nble::GetU32(header + 4);
  const bool hasText = header[8] != 0;
  v = Record(s.record);
  const UInt32 type = v->dataType;
  if (size == 0) return kOMDone;
  // The stored count must agree with the shape just read, which ties every size check below to the
  // bounds.
  if (count != ElementCount(*v)) return kOMWrongRecordVersion;

  const UInt64 width = UInt64(VariableElementWidth(type));
  const bool floating = type == kExtendedType || type == kCurrencyType;
  Handle data = nullptr;
  if (floating) {
    ExtFormat format = kExtFormatDouble;
    bool tagged = type == kExtendedType || version >= kVersion3;
    if (tagged) {
      // For tagged data the size is that of the doubles in memory, 8 bytes each. The width in the
      // stream comes from the tag instead.
      if (UInt64(size) != UInt64(count) * 8) return kOMWrongRecordVersion;
      if (count > 0) {
        UInt32 tag = 0;
        if ((status = ReadU32FromStream(stream, &tag)) != kOMDone) return status;
        format = ExtFormat(tag);
      }
    } else {
      // Untagged currency shows its format by size alone: 100 values in 1000 bytes are 80-bit, in
      // 1200 bytes 96-bit, and any other size is refused.
      if (count == 0 || (size != count * 10ull && size != count * 12ull)) return kOMWrongRecordVersion;
      format = size == count * 10ull ? kExtFormat80 : kExtFormat96;
    }
    status = count == 0 ? ((data = NiceNewHandle(0)) == nullptr ? kOMNoMemory : kOMDone)
                        : ReadFloats(stream, count, format, &data);
  } else if (type == kObjectType) {
    if (UInt64(size) != UInt64(count) * 4) return kOMWrongRecordVersion;
    status = ReadBytes(stream, size, &data);
    if (status == kOMDone) {
      for (UInt32 i = 0; i < count; ++i) {
        UInt8* at = reinterpret_cast<UInt8*>(*data) + size_t(i) * 4;
        // Each stored reference is replaced in its own 4 bytes by the live object id.
        UInt32 stored = nble::GetU32(at);
        ObjectID id = UnflattenObjectId(stream, &stored);
        std::memcpy(at, &id, 4);
      }
    }
  } else {
    // A zero width marks a type VariableElementWidth does not know. For a known one the size must
    // be exact: 250 long values need 1000 bytes.
    if (width == 0 || UInt64(size) != UInt64(count) * width) return kOMWrongRecordVersion;
    status = ReadBytes(stream, size, &data);
  }
  if (status != kOMDone) return status;
  // From here the record owns the data, so Abandon releases it if reading the text store fails.
  Record(s.record)->data = data;

  // Older versions have no usable flag; there a text store follows exactly when the type is text.
  const bool textFollows = version >= kVariableBlockVersion ? hasText : type == kTextType;
  if (textFollows) {
    StringStore text = nullptr;
    if ((status = SSRead(stream, &text)) != kOMDone) return status;
    Record(s.record)->textStore = text;
  }
  return kOMDone;
}

}  // namespace

// Writes the parts in the one order ReadVariable can take them. Each step runs only if those
// before it succeeded, and the first failure is returned.
OMStatus FlattenVariable(OMMessage* m) {
  const FlattenMessage& a = OMArgs<FlattenMessage>(m);
  const ObjectID stream = a.stream;
  Str255 name = {0};
  const VariableRecord* v = Record(m->data);
  if (v->name != 0 && NamesStore() != nullptr) SSGetString(NamesStore(), v->name, name);
  UInt8 length[2];
  // The length goes out as two bytes and the characters follow without the Pascal length byte. An
  // unnamed variable writes just a zero length.
  nble::PutU16(length, name[0]);
  OMStatus status = DataStreamWrite(stream, length, 2);
  if (status == kOMDone && name[0] > 0) status = DataStreamWrite(stream, name + 1, name[0]);
  if (status == kOMDone) status = WriteBlock(m, stream);
  if (status == kOMDone && Record(m->data)->dimensionCount > 0) status = WriteBounds(*Record(m->data), stream);
  if (status == kOMDone) status = WriteElements(m, stream, 1);
  return status;
}

// Reads into the record given in the message, else the object's own, else a new one that is handed
// back through a.data. On failure Abandon empties the record.
OMStatus UnflattenVariable(OMMessage* m) {
  UnflattenMessage& a = OMArgs<UnflattenMessage>(m);
  ReadState s;
  s.record = a.data != nullptr ? a.data : m->data;
  if (s.record == nullptr) {
    s.record = NiceNewHandleClear(Size(sizeof(VariableRecord)));
    if (s.record == nullptr) return kOMNoMemory;
    s.allocated = true;
    a.data = s.record;
  }
  OMStatus status = ReadVariable(m, a, s);
  if (status != kOMDone) Abandon(m, a, s);
  return status;
}

}  // namespace nbdata

// Bytes per element in memory, not in the stream: extended and currency count 8 because ReadFloats
// turns them into doubles. Zero means the type is unknown.
extern "C" SInt16 VariableElementWidth(UInt32 dataType) {
  switch (dataType) {
    case kShortType: return 2;
    case kLongType:
    case kDateType:
    case kObjectType:
    case kSingleType:
    case kTextType: return 4;
    case kExtendedType:
    case kCurrencyType:
    case kDoubleType:
    case kLongDateType: return 8;
    case kEnumType: return 1;
    case kRangeType: return kMaxValueWidth;
    default: return 0;
  }
}
