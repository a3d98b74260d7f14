/*
** Reader and writer of the resource file layout (see resource_map.h).
**
** Two totals bound the reader besides the per-field checks: the references
** of all types together must fit the map (12 bytes each), and the data of
** all resources together must fit the data area. A file we or any other
** writer produce never shares reference lists or data blocks, and the bounds
** keep a crafted file from making the reader copy the same bytes millions
** of times.
*/
#include "platform/resources/resource_map.h"

#include "platform/big_endian.h"

#include <algorithm>
#include <map>
#include <utility>

namespace nbres {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kMapFixedSize = 28;     /* header copy, reserved, attributes, two offsets */
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;
constexpr uint32_t kMaxDataOffset = 0xFFFFFF;  /* 24-bit reference field */

using nbbe::AppendU16;
using nbbe::AppendU32;
using nbbe::ReadU16;
using nbbe::ReadU24;
using nbbe::ReadU32;

}  // namespace

OSErr ReadResourceFile(std::span<const uint8_t> file, ResourceFileImage* out) {
  if (file.size() < kHeaderSize) return mapReadErr;
  const uint64_t dataOffset = ReadU32(file, 0);
  const uint64_t mapOffset = ReadU32(file, 4);
  const uint64_t dataLength = ReadU32(file, 8);
  const uint64_t mapLength = ReadU32(file, 12);
  if (dataOffset + dataLength > file.size() || mapOffset + mapLength > file.size()) return mapReadErr;
  if (mapLength < kMapFixedSize + 2) return mapReadErr;

  const std::span<const uint8_t> map = file.subspan(size_t(mapOffset), size_t(mapLength));
  const std::span<const uint8_t> data = file.subspan(size_t(dataOffset), size_t(dataLength));
  const size_t typeList = ReadU16(map, 24);
  const size_t nameList = ReadU16(map, 26);
  if (typeList + 2 > map.size()) return mapReadErr;
  const size_t typeCount = (ReadU16(map, typeList) + 1) & 0xFFFF; /* 0xFFFF stands for none */
  if (typeList + 2 + typeCount * kTypeEntrySize > map.size()) return mapReadErr;

  ResourceFileImage image;
  image.fileAttributes = ReadU16(map, 22);
  size_t referencesSeen = 0;
  uint64_t dataBytesSeen = 0;
  for (size_t t = 0; t < typeCount; ++t) {
    const size_t entry = typeList + 2 + t * kTypeEntrySize;
    const ResType type = ReadU32(map, entry);
    const size_t count = size_t(ReadU16(map, entry + 4)) + 1;
    const size_t references = typeList + ReadU16(map, entry + 6);
    referencesSeen += count;
    if (referencesSeen * kReferenceSize > map.size()) return mapReadErr;
    if (references + count * kReferenceSize > map.size()) return mapReadErr;
    for (size_t r = 0; r < count; ++r) {
      const size_t ref = references + r * kReferenceSize;
      ResourceEntry resource;
      resource.type = type;
      resource.id = int16_t(ReadU16(map, ref));
      const uint16_t nameOffset = ReadU16(map, ref + 2);
      resource.attributes = map[ref + 4];
      const size_t at = ReadU24(map, ref + 5);
      if (nameOffset != kNoName) {
        const size_t name = nameList + nameOffset;
        if (name >= map.size() || name + 1 + map[name] > map.size()) return mapReadErr;
        resource.hasName = true;
        resource.name.assign(reinterpret_cast<const char*>(&map[name + 1]), map[name]);
      }
      if (uint64_t(at) + 4 > data.size()) return mapReadErr;
      const uint64_t length = ReadU32(data, at);
      if (at + 4 + length > data.size()) return mapReadErr;
      dataBytesSeen += 4 + length;
      if (dataBytesSeen > data.size()) return mapReadErr;
      resource.data.assign(data.begin() + at + 4, data.begin() + at + 4 + size_t(length));
      image.entries.push_back(std::move(resource));
    }
  }
  *out = std::move(image);
  return noErr;
}

OSErr WriteResourceFile(const ResourceFileImage& image, std::vector<uint8_t>* out) {
  /* Group by type, keeping the order in which types first occur. */
  std::vector<ResType> typeOrder;
  std::map<ResType, std::vector<const ResourceEntry*>> byType;
  for (const ResourceEntry& e : image.entries) {
    auto& list = byType[e.type];
    if (list.empty()) typeOrder.push_back(e.type);
    list.push_back(&e);
    if (e.hasName && e.name.size() > 255) return addResFailed;
  }
  if (typeOrder.size() > 0x10000) return addResFailed;

  std::vector<uint8_t> file(kDataAreaOffset, 0);
  std::vector<uint8_t> names;
  /* Data area, in the same order as the references will be written. */
  std::map<const ResourceEntry*, std::pair<uint32_t, uint16_t>> placed; /* data offset, name offset */
  for (ResType type : typeOrder) {
    const auto& list = byType[type];
    if (list.size() > 0x10000) return addResFailed;
    for (const ResourceEntry* e : list) {
      const size_t at = file.size() - kDataAreaOffset;
      if (at > kMaxDataOffset || e->data.size() > UINT32_MAX - 4) return addResFailed;
      uint16_t nameOffset = kNoName;
      if (e->hasName) {
        if (names.size() >= kNoName) return addResFailed;
        nameOffset = uint16_t(names.size());
        names.push_back(uint8_t(e->name.size()));
        names.insert(names.end(), e->name.begin(), e->name.end());
      }
      placed[e] = {uint32_t(at), nameOffset};
      AppendU32(&file, uint32_t(e->data.size()));
      file.insert(file.end(), e->data.begin(), e->data.end());
    }
  }
  const size_t dataLength = file.size() - kDataAreaOffset;
  if (file.size() > UINT32_MAX) return addResFailed;

  /* Map: fixed part, type list, reference lists, name list. */
  const size_t mapOffset = file.size();
  std::vector<uint8_t> map(kMapFixedSize, 0);
  nbbe::PutU16(map.data() + 22, image.fileAttributes);
  nbbe::PutU16(map.data() + 24, uint16_t(kMapFixedSize));
  AppendU16(&map, uint16_t(typeOrder.size() - 1)); /* 0xFFFF when empty */
  const size_t typeListStart = kMapFixedSize;
  size_t referenceOffset = 2 + typeOrder.size() * kTypeEntrySize; /* from the type list */
  for (ResType type : typeOrder) {
    if (referenceOffset > 0xFFFF) return addResFailed;
    AppendU32(&map, type);
    AppendU16(&map, uint16_t(byType[type].size() - 1));
    AppendU16(&map, uint16_t(referenceOffset));
    referenceOffset += byType[type].size() * kReferenceSize;
  }
  for (ResType type : typeOrder) {
    for (const ResourceEntry* e : byType[type]) {
      const auto [dataAt, nameAt] = placed[e];
      AppendU16(&map, uint16_t(e->id));
      AppendU16(&map, nameAt);
      /* The changed bit is the Resource Manager's bookkeeping, never stored. */
      map.push_back(uint8_t(e->attributes & ~kResChanged));
      nbbe::AppendU24(&map, dataAt);
      AppendU32(&map, 0);
    }
  }
  const size_t nameListOffset = map.size();
  if (typeListStart + referenceOffset != nameListOffset || nameListOffset > 0xFFFF) return addResFailed;
  nbbe::PutU16(map.data() + 26, uint16_t(nameListOffset));
  map.insert(map.end(), names.begin(), names.end());
  if (mapOffset + map.size() > UINT32_MAX) return addResFailed;

  file.insert(file.end(), map.begin(), map.end());
  nbbe::PutU32(file.data() + 0, kDataAreaOffset);
  nbbe::PutU32(file.data() + 4, uint32_t(mapOffset));
  nbbe::PutU32(file.data() + 8, uint32_t(dataLength));
  nbbe::PutU32(file.data() + 12, uint32_t(map.size()));
  std::copy(file.begin(), file.begin() + kHeaderSize, file.begin() + mapOffset);
  *out = std::move(file);
  return noErr;
}

}  // namespace nbres
