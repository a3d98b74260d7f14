// The resource map codec: the hand-laid layout, round trips, writer limits and damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/big_endian.h"
#include "platform/resources/resource_map.h"

namespace {

/* One purgeable 'STR ' 128 named "A" holding "Hi", laid out by hand:
   data at 256 (u32 length 3, then the string), map at 263 (28 fixed bytes,
   type list at 28, one reference at 38, name list at 50). */
std::vector<uint8_t> HandLaidFile() {
  // The first 256 bytes are the header area, of which 16 are used: data offset 256, map offset 263
  // (0x0107), data length 7 and map length 52. With the map the file is 315 bytes long.
  std::vector<uint8_t> f(256, 0);
  const uint8_t header[16] = {0, 0, 1, 0, 0, 0, 1, 7, 0, 0, 0, 7, 0, 0, 0, 52};
  std::copy(header, header + 16, f.begin());
  const uint8_t data[7] = {0, 0, 0, 3, 2, 'H', 'i'};
  f.insert(f.end(), data, data + 7);
  f.insert(f.end(), header, header + 16);
  // Follows a copy of the 16 header bytes, so index 0 here is map offset 16. Type and resource
  // counts are stored less one, which is why both read 0. The reference list offset 10 counts from
  // the type list: 28 + 10 = 38.
  const uint8_t map[] = {0, 0, 0, 0, 0, 0,                     /* reserved */
                         0, 0,                                 /* file attributes */
                         0, 28, 0, 50,                         /* type list, name list */
                         0, 0, 'S', 'T', 'R', ' ', 0, 0, 0, 10, /* one type, one resource */
                         0, 128, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0,
                         1, 'A'};
  f.insert(f.end(), map, map + sizeof map);
  return f;
}

// Comparing the written bytes with the hand-laid ones ties the writer to the layout itself; a
// round trip alone would also pass if reader and writer shared the same mistake.
TEST(ResourceMap, ReadsAndWritesTheHandLaidLayout) {
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(HandLaidFile(), &image), noErr);
  ASSERT_EQ(image.entries.size(), 1u);
  const auto& e = image.entries[0];
  EXPECT_EQ(e.type, ResType('STR '));
  EXPECT_EQ(e.id, 128);
  EXPECT_EQ(e.attributes, nbres::kResPurgeable);
  EXPECT_TRUE(e.hasName);
  EXPECT_EQ(e.name, "A");
  EXPECT_EQ(e.data, (std::vector<uint8_t>{2, 'H', 'i'}));

  std::vector<uint8_t> written;
  ASSERT_EQ(nbres::WriteResourceFile(image, &written), noErr);
  EXPECT_EQ(written, HandLaidFile());
}

TEST(ResourceMap, RoundTripKeepsTypesNamesAttributesAndOrder) {
  nbres::ResourceFileImage image;
  image.fileAttributes = 0x0080;
  // The entries cover the edges: a negative and the highest id, empty data, data longer than 16
  // bits can count, and an empty name next to no name at all, which hasName must keep apart.
  auto add = [&](ResType type, int16_t id, uint8_t attrs, const char* name, std::vector<uint8_t> data) {
    nbres::ResourceEntry e;
    e.type = type;
    e.id = id;
    e.attributes = attrs;
    e.hasName = name != nullptr;
    if (name) e.name = name;
    e.data = std::move(data);
    image.entries.push_back(e);
  };
  add('STR#', 128, 0, "List", {0, 1, 1, 'x'});
  add('DATA', -5, nbres::kResLocked | nbres::kResPreload, nullptr, {});
  add('STR#', 129, nbres::kResPurgeable, "", {0, 0});
  add('DATA', 32767, 0, "Big", std::vector<uint8_t>(70000, 0xAB));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(nbres::WriteResourceFile(image, &bytes), noErr);
  nbres::ResourceFileImage back;
  ASSERT_EQ(nbres::ReadResourceFile(bytes, &back), noErr);
  EXPECT_EQ(back.fileAttributes, 0x0080);
  /* Written grouped by type, in first-occurrence order. */
  const int order[] = {0, 2, 1, 3};
  ASSERT_EQ(back.entries.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto& want = image.entries[size_t(order[i])];
    const auto& got = back.entries[size_t(i)];
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.attributes, want.attributes);
    EXPECT_EQ(got.hasName, want.hasName);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.data, want.data);
  }
}

TEST(ResourceMap, EmptyFileHasNoTypes) {
  std::vector<uint8_t> bytes;
  ASSERT_EQ(nbres::WriteResourceFile({}, &bytes), noErr);
  // The unused header area plus a map of 28 fixed bytes and the 2-byte type count.
  EXPECT_EQ(bytes.size(), 256u + 30u);
  nbres::ResourceFileImage back;
  ASSERT_EQ(nbres::ReadResourceFile(bytes, &back), noErr);
  EXPECT_TRUE(back.entries.empty());
}

TEST(ResourceMap, ChangedBitIsNeverStored) {
  nbres::ResourceFileImage image;
  image.entries.push_back({'DATA', 1, nbres::kResChanged | nbres::kResPurgeable, false, "", {1}});
  std::vector<uint8_t> bytes;
  ASSERT_EQ(nbres::WriteResourceFile(image, &bytes), noErr);
  nbres::ResourceFileImage back;
  ASSERT_EQ(nbres::ReadResourceFile(bytes, &back), noErr);
  EXPECT_EQ(back.entries[0].attributes, nbres::kResPurgeable);
}

TEST(ResourceMap, WriterRefusesWhatTheLayoutCannotAddress) {
  nbres::ResourceFileImage longName;
  // One more than the 255 characters a single length byte can state.
  longName.entries.push_back({'DATA', 1, 0, true, std::string(256, 'n'), {}});
  nbres::ResourceFileImage hugeData;
  hugeData.entries.push_back({'DATA', 1, 0, false, "", std::vector<uint8_t>(0x1000000, 0)});
  // Data offsets have 24 bits. The first entry starts at 0 and takes 0x1000000 bytes plus its
  // length field, so it is this second one whose offset, 0x1000004, no longer fits.
  hugeData.entries.push_back({'DATA', 2, 0, false, "", {1}});
  std::vector<uint8_t> bytes;
  EXPECT_EQ(nbres::WriteResourceFile(longName, &bytes), addResFailed);
  EXPECT_EQ(nbres::WriteResourceFile(hugeData, &bytes), addResFailed);
}

// Each case spoils one field of a file that is otherwise well formed, or cuts the file short, so a
// refusal points at the check for that field.
TEST(ResourceMap, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    size_t offset; /* into the hand-laid file; SIZE_MAX = truncate instead */
    std::vector<uint8_t> bytes;
    size_t truncateTo;
  };
  // Where the map starts in the hand-laid file. Offsets built on it depend on that layout: 24 is
  // the type list offset, 28 the type list, 38 the reference and 50 the name list.
  const size_t kMap = 263;
  // Several values miss by little. A map at 264 with 52 bytes ends at 316, one past the file; a
  // length of 4 needs 8 bytes of a 7-byte data area. The huge length would wrap to 3 if the 4
  // bytes before the data were added in 32 bits.
  const Case cases[] = {
      {"shorter than the header", SIZE_MAX, {}, 15},
      {"map cut short", SIZE_MAX, {}, kMap + 40},
      {"data area past the end", 8, {0, 0, 1, 0}, 0},
      {"map past the end", 4, {0, 0, 1, 8}, 0},
      {"map too small for its fixed part", 12, {0, 0, 0, 20}, 0},
      {"type list offset past the map", kMap + 24, {0, 60}, 0},
      {"more types than the map holds", kMap + 28, {0, 9}, 0},
      {"reference list past the map", kMap + 36, {0, 48}, 0},
      {"more references than the map holds", kMap + 34, {0, 3}, 0},
      {"name offset past the map", kMap + 40, {0, 9}, 0},
      {"name longer than the map", kMap + 50, {40}, 0},
      {"data offset past the data area", kMap + 43, {0, 0, 8}, 0},
      {"data length past the data area", 256, {0, 0, 0, 4}, 0},
      {"huge data length", 256, {0xFF, 0xFF, 0xFF, 0xFF}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> f = HandLaidFile();
    if (c.offset == SIZE_MAX)
      f.resize(c.truncateTo);
    else
      std::copy(c.bytes.begin(), c.bytes.end(), f.begin() + ptrdiff_t(c.offset));
    nbres::ResourceFileImage image;
    // A marker value: the reader must leave the caller's image alone until the whole file has
    // proved good.
    image.fileAttributes = 0x1234;
    EXPECT_EQ(nbres::ReadResourceFile(f, &image), mapReadErr) << c.what;
    EXPECT_EQ(image.fileAttributes, 0x1234) << c.what << ": output touched on failure";
  }
}

TEST(ResourceMap, SharedReferenceListsCannotMultiplyEntries) {
  /* 200 types all naming the one reference list: a writer never does this,
     and the reader must not turn 12 bytes of map into 200 resources. */
  std::vector<uint8_t> f = HandLaidFile();
  nbres::ResourceFileImage image;
  ASSERT_EQ(nbres::ReadResourceFile(f, &image), noErr);
  std::vector<uint8_t> map(f.begin() + 263, f.end());
  std::vector<uint8_t> types;
  const uint16_t count = 200;
  nbbe::AppendU16(&types, uint16_t(count - 1));
  // Offset from the start of the type list: 2 bytes of count and 200 entries of 8 bytes give 1602,
  // just behind the last type, where the single reference is put.
  const uint16_t refs = uint16_t(2 + count * 8);
  for (int i = 0; i < count; ++i) {
    types.push_back('T');
    types.push_back('Y');
    nbbe::AppendU16(&types, uint16_t(i));
    nbbe::AppendU16(&types, 0);
    nbbe::AppendU16(&types, refs);
  }
  // Id 1, with 0xFFFF as the name offset for no name and data offset 0, which is the intact "Hi"
  // data.
  const uint8_t ref[12] = {0, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> newMap(map.begin(), map.begin() + 28);
  newMap.insert(newMap.end(), types.begin(), types.end());
  newMap.insert(newMap.end(), ref, ref + 12);
  // The map ends here, after 28 + 1602 + 12 = 1642 bytes, so the name list is empty.
  const uint16_t names = uint16_t(newMap.size() - 0);
  nbbe::PutU16(newMap.data() + 26, names);
  std::vector<uint8_t> g(f.begin(), f.begin() + 263);
  g.insert(g.end(), newMap.begin(), newMap.end());
  // The file header must state the new map length, or the reader would still go by the old 52
  // bytes.
  nbbe::PutU32(g.data() + 12, uint32_t(newMap.size()));
  EXPECT_EQ(nbres::ReadResourceFile(g, &image), mapReadErr);
}

}  // namespace
