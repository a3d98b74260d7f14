/*
** Reading and writing the plug-ins' stored blocks, and the packed forms of
** the records plug-ins exchange with the framework.
**
** A settings or results block follows its parent's block in the stream:
** a u32 version tag, then fields in the processor's byte order (little
** endian on every machine we run on, written byte by byte so the form
** does not depend on it), doubles as 8-byte IEEE values. The reader checks
** every count against the bytes the stream still holds before it
** allocates or reads, with products taken in 64 bits, so a damaged count
** fails the block rather than reading or allocating out of bounds. All
** failures go to the fail context given: a tag the class does not read
** and a count that does not fit fail with 7, a stream error with its own
** status, a failed allocation with -108.
*/
#ifndef NB_PLUGINS_COMMON_STORED_BLOCKS_H
#define NB_PLUGINS_COMMON_STORED_BLOCKS_H

#include <cstddef>
#include <initializer_list>

#include "analysis.h"
#include "analysis_support.h"
#include "om_flatten.h"
#include "plugins/common/fail_context.h"

namespace nbplugin {

/* The version tag of the plug-ins' blocks, and the code of the stored
   double form that a results block names in its head. */
constexpr UInt32 kPluginBlockVersion = 0x00010001;
constexpr SInt32 kStoredDoubleFormat = kExtFormatDouble;

class BlockWriter {
 public:
  /* owner: the object whose block this is, which names the references it
     writes (FlattenObjectId); 0 when the block holds none. */
  BlockWriter(ObjectID stream, FailContext& context, ObjectID owner = 0)
      : stream_(stream), context_(context), owner_(owner) {}
  void U8(UInt8 v);
  void I16(SInt16 v);
  void U16(UInt16 v) { I16(SInt16(v)); }
  void I32(SInt32 v);
  void U32(UInt32 v) { I32(SInt32(v)); }
  void F64(double v);
  void Bytes(const void* bytes, UInt32 count);
  /* n doubles from a handle that must hold them. */
  void Doubles(Handle values, UInt32 n);
  /* A reference to an object, as the owner's document names it. */
  void ObjectReference(ObjectID object);
  /* For records that write themselves into the same stream. */
  ObjectID Stream() const { return stream_; }
  ObjectID Owner() const { return owner_; }
  FailContext& Context() { return context_; }

 private:
  ObjectID stream_;
  FailContext& context_;
  ObjectID owner_;
};

class BlockReader {
 public:
  BlockReader(ObjectID stream, FailContext& context, ObjectID owner = 0)
      : stream_(stream), context_(context), owner_(owner) {}
  UInt8 U8();
  SInt16 I16();
  UInt16 U16() { return UInt16(I16()); }
  SInt32 I32();
  UInt32 U32() { return UInt32(I32()); }
  double F64();
  void Bytes(void* bytes, UInt32 count);
  /* Reads the tag; fails with 7 unless it is one of `accepted`. */
  UInt32 Version(std::initializer_list<UInt32> accepted);
  UInt32 Version(const UInt32* accepted, size_t count);
  /* Fails with 7 unless the condition holds (a count that must equal
     another, a value in its range). */
  void Require(bool condition);
  /* Fails with 7 unless count elements of elementSize bytes are still in
     the stream (count is taken as unsigned; a negative one fails). */
  void NeedElements(SInt64 count, UInt64 elementSize);
  /* A new handle of n doubles stored in `format`; fails as above. The
     handle is the caller's once this returns. */
  Handle Doubles(UInt32 n, ExtFormat format);
  /* A reference written by ObjectReference: the stored id, to resolve
     once every object is read (SimpleResolutionWErr). */
  ObjectID ObjectReference();
  FailContext& Context() { return context_; }
  ObjectID Stream() const { return stream_; }

 private:
  ObjectID stream_;
  FailContext& context_;
  ObjectID owner_;
};

/* ---- Exchanged records ---- */

/* A RoleDescription as plug-ins and browsers exchange it: 38 bytes, the
   32-byte name, i16 role, key letter, shown, kind, one pad byte. */
constexpr size_t kPackedRoleDescriptionBytes = 38;
/* A RoleKeyEntry: i16 role, key letter, spare. */
constexpr size_t kPackedRoleKeyEntryBytes = 4;
/* InferenceParameters as stored inside settings blocks, packed with no
   padding: u8, u8, f64, f64, i32. */
constexpr size_t kPackedInferenceParametersBytes = 22;

void PackRoleDescription(const RoleDescription& role, UInt8* out);
void UnpackRoleDescription(const UInt8* in, RoleDescription* role);
void PackRoleKeyEntry(const RoleKeyEntry& entry, UInt8* out);
void UnpackRoleKeyEntry(const UInt8* in, RoleKeyEntry* entry);
void PackInferenceParameters(const InferenceParameters& pars, UInt8* out);
void UnpackInferenceParameters(const UInt8* in, InferenceParameters* pars);

/* The packed forms of a whole handle of records: a new handle of count
   packed records (nil and -108 when it cannot be made; a source handle
   that does not hold count records gives -50). */
OSErr PackRoleDescriptions(Handle records, SInt16 count, Handle* packed);
OSErr PackRoleKeyEntries(Handle entries, SInt16 count, Handle* packed);
OSErr UnpackRoleKeyEntries(Handle packed, SInt16 count, Handle* entries);

/* InferenceParameters inside a block: 22 bytes through the writer and reader. */
void WriteInferenceParameters(BlockWriter& writer, const InferenceParameters& pars);
InferenceParameters ReadInferenceParameters(BlockReader& reader);

}  // namespace nbplugin

#endif
