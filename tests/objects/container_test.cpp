/*
** The document container: a small file written through the layout's
** writers, read back, and refused with the right status for each kind of
** damage.
*/
#include "om_container.h"

#include <cstring>
#include <functional>

#include "om_flatten.h"
#include "platform/little_endian.h"
#include "tests/objects/streams_fixture.h"

namespace omtest {
namespace {

// Least significant byte first: 0x00041000 becomes 00 10 04 00.
void PutLE(std::string& bytes, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (8 * i)) & 0xFF);
}

UInt32 GetLE(const std::string& bytes, size_t at) {
  UInt32 v = 0;
  // The cast to UInt8 keeps a byte such as 0xFF from being sign-extended over the bytes already
  // gathered.
  for (int i = 3; i >= 0; --i) v = (v << 8) | UInt8(bytes[at + i]);
  return v;
}

/* Recomputes the checksum of the counted block at `at`, as a writer that
   meant the damage would have. */
void ResumTable(std::string& bytes, size_t at) {
  // A counted block is a four-byte size followed by that many bytes, the checksum being at 8 to 11
  // of those. The size word must still be sound, since it sets how far the loop reads.
  UInt32 size = GetLE(bytes, at);
  UInt32 sum = 0;
  for (UInt32 i = 0; i < size; ++i) {
    // The checksum's own four bytes are left out of the sum, and the others are added as signed
    // values.
    if (i < 8 || i >= 12) sum += UInt32(SInt32(SInt8(bytes[at + 4 + i])));
  }
  PutLE(bytes, at + 4 + 8, sum);
}

// Holds a sound image in good_, made afresh for each test through a stream over a memory file.
// Tests damage copies of it, finding the tables by the offsets that were noted while writing.
class Container : public StreamsTest {
 protected:
  void SetUp() override {
    StreamsTest::SetUp();
    file_ = OMNewObject(kTMemoryFileClass, 0);
    stream_ = OMNewObject(kTStreamClass, 0);
    ASSERT_EQ(Redirect(stream_, file_), kOMDone);
    good_ = WriteSmallContainer();
  }
  void TearDown() override {
    // The id is checked because SetUp may have stopped before the file existed; the file goes
    // before the base class tears down the registry's side.
    if (OMValidObjectID(file_)) OMDisposeObject(&file_);
    StreamsTest::TearDown();
  }

  // Packs the words into entries: four words at 16 bytes an entry make a count of 1. Three spare
  // entries of capacity are asked for so that the writer has something to trim. The caller
  // disposes the handle.
  Handle Table(UInt32 entrySize, std::initializer_list<UInt32> words) {
    UInt32 count = UInt32(words.size()) * 4 / entrySize;
    Handle h = ContainerNewTable(count + 3, entrySize);  // trimmed when written
    nble::PutU32(*h + 4, count);
    UInt32 at = kContainerTableHeaderSize;
    for (UInt32 w : words) {
      nble::PutU32(*h + at, w);
      at += 4;
    }
    return h;
  }

  /* One object of class 19 at 256 with stored id 5; no links to other
     documents; one class. */
  std::string WriteSmallContainer() {
    // The length is given because the payload begins with zero bytes, at which a plain C string
    // would end.
    const std::string payload("\x00\x00\x00\x00\x01\x00\x01\x00", 8);
    ContainerFrame frame{19, UInt32(payload.size()), 2};
    // The first 256 bytes are kept for the two headers, which are written last because they hold
    // the file length and the offsets of the slot tables.
    EXPECT_EQ(ContainerWriteFrame(stream_, 256, &frame), kOMDone);
    EXPECT_EQ(Write(stream_, payload), kOMDone);
    UInt32 slots[kContainerSlotCount] = {};
    Handle index = Table(kContainerIndexEntrySize, {5, 0, 1, 256});
    Handle font = Table(kContainerFontEntrySize, {});
    // Stored little-endian, 0x474E4946 lies in the file as the letters FING, which the layout test
    // looks for.
    Handle classes = Table(kContainerClassEntrySize, {19, 0, 0x474E4946, 0});
    // Each call puts the block's file offset into the given slot. Blocks follow one another in
    // order of writing, not of slot number, and the class table is written twice, to slots 6 and
    // 7, so that one copy can stand in for the other.
    EXPECT_EQ(ContainerWriteTable(stream_, index, kContainerIndexEntrySize, &slots[0]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, nullptr, 32, &slots[2]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, nullptr, 8, &slots[3]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, font, kContainerFontEntrySize, &slots[1]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, nullptr, 40, &slots[4]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, classes, kContainerClassEntrySize, &slots[6]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, nullptr, 40, &slots[5]), kOMDone);
    EXPECT_EQ(ContainerWriteTable(stream_, classes, kContainerClassEntrySize, &slots[7]), kOMDone);
    DisposeHandle(index);
    DisposeHandle(font);
    DisposeHandle(classes);
    indexAt_ = slots[0];
    classAt_[0] = slots[6];
    classAt_[1] = slots[7];
    ContainerHeader h{};
    h.version = kContainerVersionCurrent;
    h.rootId = 5;
    h.floatFormat = kExtFormatDouble;
    h.flags = 3;
    SInt32 at = 0;
    EXPECT_EQ(ReturnStreamPosition(stream_, &at), kOMDone);
    // The string store starts where the last table ended, so the position must be taken before the
    // store is written.
    h.storeOffset = UInt32(at);
    StringStore store = SSCreate();
    EXPECT_EQ(SSWrite(store, stream_, 0), kOMDone);
    SSDispose(&store);
    // The same eight slots are written twice, and the header keeps the offset of each copy.
    EXPECT_EQ(ContainerWriteSlots(stream_, slots, &h.slotTable[0]), kOMDone);
    EXPECT_EQ(ContainerWriteSlots(stream_, slots, &h.slotTable[1]), kOMDone);
    EXPECT_EQ(ReturnStreamPosition(stream_, &at), kOMDone);
    // The slot tables are the last blocks, so the position after them is the length of the file.
    h.fileLength = UInt32(at);
    UInt8 header[kContainerHeaderSize];
    ContainerBuildHeader(&h, header);
    EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
    EXPECT_EQ(Write(stream_, std::string(reinterpret_cast<char*>(header), sizeof header)), kOMDone);
    EXPECT_EQ(Write(stream_, std::string(reinterpret_cast<char*>(header), sizeof header)), kOMDone);
    EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
    std::string bytes;
    EXPECT_EQ(Read(stream_, at, &bytes), kOMDone);
    return bytes;
  }

  /* Reads `bytes` as the reader does, up to the first object's frame. */
  OMStatus Load(const std::string& bytes, ContainerHeader* h, ContainerTables* t, ContainerFrame* frame) {
    EXPECT_EQ(PositionStream(stream_, 0), kOMDone);
    EXPECT_EQ(Write(stream_, bytes), kOMDone);
    // Headers are parsed from the bytes in memory, while tables and the frame come through the
    // stream; both must hold the same image, hence the write above.
    OMStatus status = ContainerParseHeaders(reinterpret_cast<const UInt8*>(bytes.data()),
                                            UInt32(bytes.size()), h);
    if (status != kOMDone) return status;
    status = ContainerReadTables(stream_, h, t);
    if (status != kOMDone) return status;
    // Entries are numbered from 1, so this is the only one in the small file.
    ContainerIndexEntry e = ContainerGetIndexEntry(t->index, 1);
    status = ContainerReadFrame(stream_, e.offsetOrForeign, h->fileLength, frame);
    // Runs whether or not the frame was accepted, so the tables are freed on both ways out and the
    // caller sees null handles.
    ContainerDisposeTables(t);
    return status;
  }

  ObjectID file_ = 0;
  ObjectID stream_ = 0;
  std::string good_;
  // File offsets of the index table and of the two class table copies, each pointing at the
  // block's size word.
  UInt32 indexAt_ = 0;
  UInt32 classAt_[2] = {};
};

TEST_F(Container, LayoutIsByteExactAndReadsBack) {
  // Header: -1, version, length, checksum over bytes 0-27, float format, flags, zeros; copied at 128.
  EXPECT_EQ(GetLE(good_, 0), 0xFFFFFFFFu);
  EXPECT_EQ(GetLE(good_, 4), 0x00041000u);
  EXPECT_EQ(GetLE(good_, 8), good_.size());
  EXPECT_EQ(GetLE(good_, 24), 5u);
  UInt32 sum = 0;
  // Only bytes 0 to 27 are summed. The checksum at 28, the float format at 32 and the flags at 36
  // lie outside.
  for (int i = 0; i < 28; ++i) sum += UInt32(SInt32(SInt8(good_[i])));
  EXPECT_EQ(GetLE(good_, 28), sum);
  EXPECT_EQ(GetLE(good_, 32), 2u);
  EXPECT_EQ(GetLE(good_, 36), 3u);
  EXPECT_EQ(good_.substr(40, 88), std::string(88, '\0'));
  EXPECT_EQ(good_.substr(0, 128), good_.substr(128, 128));
  // Frame, then the index table trimmed to its count: capacity = count = 1.
  EXPECT_EQ(GetLE(good_, 256), 0xB74F626Au);
  EXPECT_EQ(GetLE(good_, 264), 8u);
  // The size word does not count itself: 32 bytes of table header and one 16-byte entry make 48.
  EXPECT_EQ(GetLE(good_, indexAt_), 32u + 16u);
  EXPECT_EQ(GetLE(good_, indexAt_ + 4), 1u);
  EXPECT_EQ(GetLE(good_, indexAt_ + 8), 1u);
  // Past the size word (4) and the table header (32), the code is the third word of the entry, 8
  // bytes in.
  EXPECT_EQ(good_.substr(classAt_[0] + 4 + 32 + 8, 4), "FING");
  // Both slot tables are 64-byte blocks of capacity 8 and count 8.
  UInt32 slots = GetLE(good_, 16);
  EXPECT_EQ(GetLE(good_, slots), 64u);
  EXPECT_EQ(GetLE(good_, slots + 4), 8u);
  EXPECT_EQ(GetLE(good_, slots + 8), 8u);
  EXPECT_EQ(GetLE(good_, slots + 4 + 32), indexAt_);
  // The second slot table follows the first directly: 4 bytes of size and 64 of block.
  EXPECT_EQ(GetLE(good_, 20), slots + 68);

  ContainerHeader h{};
  ContainerTables t{};
  ContainerFrame frame{};
  ASSERT_EQ(Load(good_, &h, &t, &frame), kOMDone);
  EXPECT_EQ(h.rootId, 5u);
  EXPECT_EQ(h.floatFormat, 2u);
  EXPECT_EQ(frame.classId, 19u);
  EXPECT_EQ(frame.length, 8u);
}

TEST_F(Container, DamageIsRefusedWithItsStatus) {
  const UInt32 firstSlots = GetLE(good_, 16);
  const UInt32 secondSlots = GetLE(good_, 20);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    OMStatus expected;
  };
  // Whatever is kept twice survives damage to one copy and is refused once both are hit; 138 and
  // 168 are bytes 10 and 40 of the backup header at 128. An unknown version is reported as such
  // although the checksum no longer fits and the backup is sound.
  const Case cases[] = {
      {"first header's checksum, backup sound", [](std::string& b) { b[10] ^= 1; }, kOMDone},
      {"a byte past the summed part", [](std::string& b) { b[40] = 7; b[168] = 7; }, kOMDone},
      {"unknown version, backup sound", [](std::string& b) { PutLE(b, 4, 0x00050000); }, kContainerUnknownVersion},
      {"both headers' checksums", [](std::string& b) { b[10] ^= 1; b[138] ^= 1; }, kContainerHeaderDamaged},
      {"text where the headers were", [](std::string& b) { b.replace(0, 256, std::string(256, 'x')); },
       kContainerNotADocument},
      {"a file shorter than a header", [](std::string& b) { b = "tiny text\n"; }, kContainerNotADocument},
      {"first slot table, second sound", [&](std::string& b) { b[firstSlots + 40] ^= 1; }, kOMDone},
      {"both slot tables",
       [&](std::string& b) { b[firstSlots + 40] ^= 1; b[secondSlots + 40] ^= 1; }, kContainerSlotsDamaged},
      {"a slot past the file's end",
       [&](std::string& b) {
         // Both copies get the bad offset and a fresh checksum, so neither the other copy nor the
         // sum can hide the missing bounds.
         for (UInt32 at : {firstSlots, secondSlots}) {
           PutLE(b, at + 4 + 32, 0x7FFFFFF0);
           ResumTable(b, at);
         }
       },
       kContainerSlotsDamaged},
      {"index table's bytes", [&](std::string& b) { b[indexAt_ + 4 + 33] ^= 1; }, kContainerTableDamaged},
      {"index table's size past the end", [&](std::string& b) { PutLE(b, indexAt_, 0x7FFFFFF0); },
       kContainerTableDamaged},
      {"index count beyond its bytes",
       [&](std::string& b) {
         // Capacity and count agree at 9, which needs 144 bytes of entries where the block holds
         // 16. The new checksum leaves that mismatch as the only fault.
         PutLE(b, indexAt_ + 4, 9);
         PutLE(b, indexAt_ + 8, 9);
         ResumTable(b, indexAt_);
       },
       kContainerTableDamaged},
      {"own object's offset outside the objects",
       [&](std::string& b) {
         // The offset now points at the index table itself, which lies inside the file but after
         // the objects.
         PutLE(b, indexAt_ + 4 + 32 + 12, indexAt_);
         ResumTable(b, indexAt_);
       },
       kContainerTableDamaged},
      {"linked-file number without a table",
       [&](std::string& b) {
         PutLE(b, indexAt_ + 4 + 32 + 4, 1);
         ResumTable(b, indexAt_);
       },
       kContainerTableDamaged},
      {"first class table, second sound", [&](std::string& b) { b[classAt_[0] + 4 + 32] ^= 1; }, kOMDone},
      {"both class tables",
       [&](std::string& b) { b[classAt_[0] + 4 + 32] ^= 1; b[classAt_[1] + 4 + 32] ^= 1; },
       kContainerClassesDamaged},
      {"object's magic", [](std::string& b) { b[256] ^= 1; }, kContainerBadMagic},
      {"object's length past the end", [](std::string& b) { PutLE(b, 264, 0x7FFFFFF0); }, kContainerPastLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good_;
    c.damage(bytes);
    ContainerHeader h{};
    ContainerTables t{};
    ContainerFrame frame{};
    EXPECT_EQ(Load(bytes, &h, &t, &frame), c.expected);
    // Must hold for every outcome: a refused load leaves no table behind, and an accepted one has
    // been disposed by Load.
    EXPECT_EQ(t.index, nullptr);
    EXPECT_EQ(t.classes, nullptr);
  }
}

TEST_F(Container, OlderVersionsTakeTenByteFloatsAndShortFilesAreRefused) {
  std::string old = good_;
  for (size_t at : {size_t(0), size_t(128)}) {
    // The version is changed in both headers and each is summed again, so they are accepted as
    // sound older ones.
    PutLE(old, at + 4, 0x00040100);
    UInt32 sum = 0;
    for (int i = 0; i < 28; ++i) sum += UInt32(SInt32(SInt8(old[at + i])));
    PutLE(old, at + 28, sum);
  }
  ContainerHeader h{};
  ASSERT_EQ(ContainerParseHeaders(reinterpret_cast<const UInt8*>(old.data()), UInt32(old.size()), &h), kOMDone);
  EXPECT_EQ(h.version, 0x00040100u);
  // The stored float format still says 2, yet the parser answers the ten-byte format, so for this
  // version the stored field does not decide.
  EXPECT_EQ(h.floatFormat, UInt32(kExtFormat80));
  // With 100 bytes the start is still a header's but the header is incomplete, which is told apart
  // from text that was never a document.
  EXPECT_EQ(ContainerParseHeaders(reinterpret_cast<const UInt8*>(good_.data()), 100, &h), kContainerHeaderDamaged);
  // A first header that is damaged with no backup read.
  std::string bad = good_.substr(0, 128);
  bad[10] ^= 1;
  EXPECT_EQ(ContainerParseHeaders(reinterpret_cast<const UInt8*>(bad.data()), 128, &h), kContainerHeaderDamaged);
}

}  // namespace
}  // namespace omtest
