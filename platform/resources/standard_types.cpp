/*
** Conversion of the standard Toolbox resource layouts (see standard_types.h).
**
** Only numeric fields are converted: texts, bitmaps, patterns and icons are
** byte data in either order. A 'PICT' has its size word and frame converted
** so that callers can read the picture's frame; its opcode stream stays in
** the stored order, which is the form the picture player and the exporters
** read. The international resources are converted only in their fixed
** numeric fields ('itl0' version, 'itl1' version and routine word, the 'itl4'
** header with its table offsets and lengths); their tables are byte data.
*/
#include "platform/resources/standard_types.h"

#include <bit>
#include <utility>

namespace nbres {
namespace {

class Converter {
 public:
  Converter(bool toNative, uint8_t* data, size_t size) : toNative_(toNative), data_(data), size_(size) {}

  /* Converts the u16 at `at` and answers its value in the processor's order;
     false when it lies beyond the data. */
  bool Word(size_t at, uint16_t* value = nullptr) {
    if (at > size_ || size_ - at < 2) return false;
    uint16_t before = uint16_t(data_[at] | (data_[at + 1] << 8));
    std::swap(data_[at], data_[at + 1]);
    uint16_t after = uint16_t(data_[at] | (data_[at + 1] << 8));
    if (value != nullptr) *value = toNative_ ? after : before;
    return true;
  }
  bool Long(size_t at) {
    if (at > size_ || size_ - at < 4) return false;
    std::swap(data_[at], data_[at + 3]);
    std::swap(data_[at + 1], data_[at + 2]);
    return true;
  }
  void Words(size_t at, size_t count) {
    for (size_t i = 0; i < count && Word(at + 2 * i); ++i) {
    }
  }
  bool Byte(size_t at, uint8_t* value) const {
    if (at >= size_) return false;
    *value = data_[at];
    return true;
  }
  size_t size() const { return size_; }

 private:
  bool toNative_;
  uint8_t* data_;
  size_t size_;
};

size_t Even(size_t at) { return (at + 1) & ~size_t(1); }

/* Dialog item types whose data is a resource number. */
constexpr uint8_t kItemTypeMask = 0x7F;
constexpr uint8_t kResourceControlItem = 7;
constexpr uint8_t kIconItem = 32;
constexpr uint8_t kPictureItem = 64;

void ConvertWindow(Converter& c) {
  c.Words(0, 7); /* rectangle, definition, visible, close box */
  c.Long(14);    /* reference constant */
  uint8_t titleLength = 0;
  if (!c.Byte(18, &titleLength)) return;
  c.Word(Even(19 + size_t(titleLength))); /* optional position */
}

void ConvertItemList(Converter& c) {
  uint16_t lastIndex = 0;
  if (!c.Word(0, &lastIndex)) return;
  const size_t count = (size_t(lastIndex) + 1) & 0xFFFF;
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    if (!c.Long(at)) return;
    c.Words(at + 4, 4);
    uint8_t type = 0, length = 0;
    if (!c.Byte(at + 12, &type) || !c.Byte(at + 13, &length)) return;
    const size_t itemData = at + 14;
    const uint8_t kind = type & kItemTypeMask;
    if ((kind == kResourceControlItem || kind == kIconItem || kind == kPictureItem) && length >= 2) c.Word(itemData);
    at = Even(itemData + length);
  }
}

void ConvertColorTable(Converter& c) {
  c.Long(0);
  c.Word(4);
  uint16_t lastIndex = 0;
  if (!c.Word(6, &lastIndex)) return;
  /* Entries are bounded by the data as well as by the count. */
  const size_t count = (size_t(lastIndex) + 1) & 0xFFFF;
  for (size_t i = 0; i < count && 8 + i * 8 < c.size(); ++i) c.Words(8 + i * 8, 4);
}

void ConvertTokenTables(Converter& c) {
  c.Word(0);
  c.Long(2);
  c.Words(6, 4);
  c.Long(14);
  c.Word(18);
  for (size_t i = 0; i < 8; ++i) c.Long(20 + 4 * i);
  c.Words(52, 8);
}

}  // namespace

bool IsStandardSwappedType(ResType type) {
  switch (type) {
    case 'STR#': case 'STR ': case 'MENU': case 'CNTL': case 'WIND': case 'ALRT': case 'DITL':
    case 'CURS': case 'PAT#': case 'PAT ': case 'ICON': case 'PICT': case 'clut': case 'itl0':
    case 'itl1': case 'itl4': case 'vers':
      return true;
    default:
      return false;
  }
}

void SwapStandardResource(ResType type, bool toNative, uint8_t* data, size_t size) {
  if constexpr (std::endian::native == std::endian::big) return;
  if (data == nullptr) return;
  Converter c(toNative, data, size);
  switch (type) {
    case 'STR#': case 'PAT#': c.Word(0); break;
    case 'MENU': c.Words(0, 5); c.Long(10); break;
    case 'CNTL': c.Words(0, 9); c.Long(18); break;
    case 'WIND': ConvertWindow(c); break;
    case 'ALRT': c.Words(0, 7); break;
    case 'DITL': ConvertItemList(c); break;
    case 'CURS': c.Words(0, 34); break;
    case 'PICT': c.Words(0, 5); break;
    case 'clut': ConvertColorTable(c); break;
    case 'itl0': c.Word(30); break;
    case 'itl1': c.Words(328, 2); break;
    case 'itl4': ConvertTokenTables(c); break;
    case 'vers': c.Word(4); break;
    default: break; /* 'STR ', 'PAT ', 'ICON': byte data */
  }
}

}  // namespace nbres
