/*
** The resource file layout as bytes: a pure codec with no Toolbox state, so
** the Resource Manager and the build-time resource compiler share one reader
** and one writer.
**
** Layout (all numbers big-endian): a 16-byte header (data offset, map offset,
** data length, map length), the data area (each resource is a u32 length and
** its bytes), and the map: a copy of the header, 6 reserved bytes, u16 file
** attributes, u16 offset of the type list and u16 offset of the name list
** (both from the start of the map). The type list is a u16 (number of types
** - 1) and 8-byte entries {type, u16 count - 1, u16 offset of the reference
** list from the start of the type list}; a reference is 12 bytes {i16 id,
** u16 name offset from the start of the name list or 0xFFFF, u8 attributes,
** u24 data offset from the start of the data area, u32 reserved}; the name
** list holds length-prefixed names.
**
** The reader checks every count, offset and length against the bytes it was
** given and refuses anything that does not fit with mapReadErr; it never
** reads outside the buffer. Resource data comes back in its stored
** (big-endian) form: byte order is the Resource Manager's concern.
*/
#ifndef NB_PLATFORM_RESOURCES_RESOURCE_MAP_H
#define NB_PLATFORM_RESOURCES_RESOURCE_MAP_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/resources/resource_manager.h"
#include "platform/types.h"

namespace nbres {

/* Resource attribute bits as stored in the reference entry. */
enum : uint8_t {
  kResSysHeap = 0x40,
  kResPurgeable = 0x20,
  kResLocked = 0x10,
  kResProtected = 0x08,
  kResPreload = 0x04,
  kResChanged = 0x02,
};

/* Offset of the data area in files we write: the header and the 240 bytes
   the layout reserves for the system and the application after it. */
constexpr uint32_t kDataAreaOffset = 256;

struct ResourceEntry {
  ResType type = 0;
  int16_t id = 0;
  uint8_t attributes = 0;
  bool hasName = false;
  std::string name;           /* Mac Roman bytes, at most 255 */
  std::vector<uint8_t> data;  /* stored byte order */
};

struct ResourceFileImage {
  uint16_t fileAttributes = 0;
  /* Grouped by type in type-list order, each type in reference-list order. */
  std::vector<ResourceEntry> entries;
};

/* Parses a whole resource file. noErr or mapReadErr; `out` is untouched on
   failure. An empty buffer is refused too: it holds no map. */
OSErr ReadResourceFile(std::span<const uint8_t> file, ResourceFileImage* out);

/* Lays the entries out as a resource file. Types are written in the order
   they first occur in `entries`, and each type's resources in their order.
   addResFailed when the entries exceed what the layout can address
   (16 MB of data, 64 KB of map, 65536 resources of one type, names over 255). */
OSErr WriteResourceFile(const ResourceFileImage& image, std::vector<uint8_t>* out);

}  // namespace nbres

#endif
