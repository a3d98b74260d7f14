/*
** The program's resource byte order (see resource_byte_order.h).
**
** Every walk takes the counts and lengths it follows in the processor's
** order: after a field is converted when reading, before when writing.
** Walks stop at the end of the data; nothing past `size` is read or written.
** The 'DCmd' walk measures each item on the unconverted bytes first and
** converts it only when it fits whole, so a short description keeps its
** trailing items untouched instead of half converted.
*/
#include "shell/resource_byte_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "platform/big_endian.h"
#include "shell/screen_factors.h"

extern "C" const ResType ProgramResourceTypes[] = {
    'DCmd',
    /* Listed, never converted: the program's own order, or byte data. */
    'USet', 'XCls', 'FTyp', 'PREF', 'ULib', 'Pspc', 'PsIn', 'SpyP', 'Sets', 'TbBr', 'vrAT', 'xlXF', 'xlST',
    0xB74D646C /* 0xB7 'Mdl' */, 0xB7766572 /* 0xB7 'ver' */, 0xB7464850 /* 0xB7 'FHP' */,
    0xB7464E4D /* 0xB7 'FNM' */,
    'OMPk', 'SICN', 'ics#', 'ics4', 'ics8',
    0xB7637462 /* 0xB7 'ctb' */, 'Wst#', 0xB74B4559 /* 0xB7 'KEY' */, '$fmt', 'ExST', 'RECT', 'QRCT', 'QRPT',
    'ASRT', 'AD1T', 'AD2T', 'ADVT',
    0};

namespace {

constexpr ResType kColourTableType = 0xB7637462;
constexpr ResType kKeyType = 0xB74B4559;

/* A cursor over resource bytes that converts (or, when not applying, only
   measures) fields in order and fails once a field would pass the end. */
class Walk {
 public:
  Walk(uint8_t* data, size_t size, bool reading, bool apply) : data_(data), size_(size), reading_(reading), apply_(apply) {}

  bool ok() const { return ok_; }
  size_t at() const { return at_; }
  void Seek(size_t at) { at_ = at; }
  bool Remaining(size_t n) const { return ok_ && at_ <= size_ && size_ - at_ >= n; }

  /* Converts a u16 and answers its value in the processor's order. */
  uint16_t U16() {
    if (!Fits(2)) return 0;
    uint8_t* p = data_ + at_;
    const uint16_t stored = nbbe::GetU16(p);
    const uint16_t native = uint16_t(p[1] << 8 | p[0]);
    if (apply_) std::swap(p[0], p[1]);
    at_ += 2;
    return reading_ ? stored : native;
  }
  uint32_t U32() {
    if (!Fits(4)) return 0;
    uint8_t* p = data_ + at_;
    const uint32_t stored = nbbe::GetU32(p);
    const uint32_t native = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    if (apply_) {
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
    at_ += 4;
    return reading_ ? stored : native;
  }
  void Skip(size_t n) {
    if (Fits(n)) at_ += n;
  }
  /* A length byte and that many characters. */
  void Str() {
    if (!Fits(1)) return;
    Skip(1 + size_t(data_[at_]));
  }
  /* A u16 length and that many characters. */
  void Counted() {
    const size_t length = U16();
    Skip(length);
  }
  void Pad() { at_ += at_ & 1; }

  /* Four i16 (top, left, bottom, right), scaled when applied. */
  void Rect(double horizontal, double vertical) {
    const size_t start = at_;
    for (int i = 0; i < 4; ++i) U16();
    if (!ok_ || !apply_) return;
    for (int i = 0; i < 4; ++i) {
      uint8_t* p = data_ + start + 2 * i;
      const int16_t value = int16_t(uint16_t(p[0] | p[1] << 8));
      const double factor = (i % 2 == 0) ? vertical : horizontal;
      const double scaled = std::clamp(std::trunc(value * factor), -32768.0, 32767.0);
      const uint16_t result = uint16_t(int16_t(scaled));
      p[0] = uint8_t(result);
      p[1] = uint8_t(result >> 8);
    }
  }

 private:
  bool Fits(size_t n) {
    if (!Remaining(n)) ok_ = false;
    return ok_;
  }

  uint8_t* data_;
  size_t size_;
  bool reading_;
  bool apply_;
  bool ok_ = true;
  size_t at_ = 0;
};

void StrList(Walk& w) {
  w.Pad();
  const uint16_t count = w.U16();
  for (uint16_t i = 0; i < count && w.ok(); ++i) w.Str();
}

/* The kind data of one 'DCmd' item, in stored order. */
void DialogKindData(Walk& w, int16_t kind, double h, double v) {
  switch (kind) {
    case 1: case 2:
      w.U16(); w.Rect(h, v); w.Str(); w.Counted(); w.Counted();
      break;
    case 3:
      w.U16(); w.U16(); w.Rect(h, v); w.Str(); w.Counted(); w.Counted();
      break;
    case 4:
      w.Rect(h, v); w.Rect(h, v); w.U16(); w.Str(); w.Counted(); w.Str(); w.Str(); w.Counted(); w.Counted();
      break;
    case 5: case 13:
      w.U16(); w.Rect(h, v);
      break;
    case 6:
      w.U16(); w.Rect(h, v); w.Str(); w.Counted();
      break;
    case 7: case 14:
      w.U16(); w.Rect(h, v); w.U16(); w.U16(); w.Str(); w.Counted();
      break;
    case 8:
      w.Rect(h, v); w.Rect(h, v); w.U16(); w.U16(); w.Str(); w.Counted(); w.Counted();
      StrList(w);
      break;
    case 9:
      w.Rect(h, v); w.Rect(h, v); w.U16(); w.U16(); w.U16(); w.Str(); w.Counted(); w.Str(); w.Str();
      w.Counted(); w.Counted(); w.Counted();
      StrList(w);
      break;
    case 10:
      w.Rect(h, v); w.Rect(h, v); w.U16(); w.Str(); w.Counted(); w.Counted();
      StrList(w);
      break;
    case 11: case 12:
      w.U16(); w.Rect(h, v); w.Counted();
      break;
    case 15:
      w.U16(); w.U16(); w.Rect(h, v); w.U16(); w.Counted(); w.Counted();
      break;
    case 16:
      w.U16(); w.Rect(h, v); w.Rect(h, v); w.U16(); w.U16(); w.Counted(); w.Counted();
      break;
    case 17: {
      w.Rect(h, v); w.Rect(h, v); w.Str(); w.Counted(); w.Counted();
      StrList(w);
      w.Pad();
      const uint16_t icons = w.U16();
      for (uint16_t i = 0; i < icons && w.ok(); ++i) w.U16();
      break;
    }
    default:
      break; /* an unknown kind ends with its kind word */
  }
}

void DialogItem(Walk& w, double h, double v) {
  w.U16(); /* enable rule */
  const int16_t links = int16_t(w.U16());
  for (int16_t i = 0; i < links && w.ok(); ++i) w.U16();
  const int16_t kind = int16_t(w.U16());
  if (w.ok()) DialogKindData(w, kind, h, v);
}

void DialogHeader(Walk& w) {
  w.U16(); /* window definition */
  w.U16(); /* item count */
  w.Str();
}

void ConvertObjectPackage(uint8_t* data, size_t size, bool reading) {
  Walk w(data, size, reading, true);
  const uint32_t count = w.U32();
  for (uint32_t i = 0; i < count && w.Remaining(5); ++i) {
    w.U32();
    w.Str();
    w.Pad();
  }
}

void ConvertLongStringList(uint8_t* data, size_t size, bool reading) {
  Walk w(data, size, reading, true);
  const uint16_t count = w.U16();
  for (uint16_t i = 0; i < count && w.Remaining(2); ++i) {
    w.Counted();
    w.Pad();
  }
}

void ConvertKeyList(uint8_t* data, size_t size, bool reading) {
  Walk w(data, size, reading, true);
  const uint16_t count = w.U16();
  for (uint16_t i = 0; i < count && w.ok(); ++i) {
    uint16_t subEntries = 0;
    for (int field = 0; field < 6; ++field) subEntries = w.U16();
    w.Str();
    for (uint16_t j = 0; j < subEntries && w.ok(); ++j) {
      w.Pad();
      w.U16();
      w.Str();
    }
    w.Pad();
  }
}

/* `words` u16 then u32 values to the end, then u16 values to the end. */
void ConvertWordsThenLongs(uint8_t* data, size_t size, bool reading, int words, int longs, bool tailIsWords) {
  Walk w(data, size, reading, true);
  for (int i = 0; i < words; ++i) w.U16();
  for (int i = 0; i < longs; ++i) w.U32();
  if (tailIsWords)
    while (w.Remaining(2)) w.U16();
  else
    while (w.Remaining(4)) w.U32();
}

void ConvertAllWords(uint8_t* data, size_t size, bool reading, size_t from) {
  Walk w(data, size, reading, true);
  w.Skip(from);
  while (w.Remaining(2)) w.U16();
}

void ConvertColourTable(uint8_t* data, size_t size, bool reading) {
  Walk w(data, size, reading, true);
  w.U32();
  w.U16();
  w.U16();
  const size_t entries = size >= 8 ? (size - 8) / 8 : 0;
  for (size_t i = 0; i < entries * 4; ++i) w.U16();
}

}  // namespace

void ConvertDialogDescription(uint8_t* data, size_t size, double horizontalFactor, double verticalFactor) {
  if (data == nullptr) return;
  Walk measure(data, size, true, false);
  DialogHeader(measure);
  if (!measure.ok()) return;
  Walk w(data, size, true, true);
  w.U16();
  const int16_t count = int16_t(w.U16());
  w.Str();
  w.Pad();
  for (int16_t item = 0; item < count; ++item) {
    measure = Walk(data, size, true, false);
    measure.Seek(w.at());
    DialogItem(measure, horizontalFactor, verticalFactor);
    if (!measure.ok()) return;
    DialogItem(w, horizontalFactor, verticalFactor);
    w.Pad();
  }
}

extern "C" Boolean ConvertResourceByteOrder(Boolean reading, UInt16 typeIndex, SInt32 size, void* data) {
  constexpr Boolean kDone = 1;
  if constexpr (std::endian::native == std::endian::big) return kDone;
  size_t listed = 0;
  while (ProgramResourceTypes[listed] != 0) ++listed;
  if (typeIndex >= listed || size <= 0 || data == nullptr) return kDone;
  auto* bytes = static_cast<uint8_t*>(data);
  const auto n = size_t(size);
  const bool read = reading != 0;
  switch (ProgramResourceTypes[typeIndex]) {
    case 'DCmd':
      if (read) ConvertDialogDescription(bytes, n, HorizontalScreenFactor(), VerticalScreenFactor());
      break;
    case 'OMPk':
      if (read) ConvertObjectPackage(bytes, n, true);
      break;
    case 'SICN':
      ConvertAllWords(bytes, n - n % 32, read, 0);
      break;
    case kColourTableType:
      ConvertColourTable(bytes, n, read);
      break;
    case 'Wst#':
      if (read) ConvertLongStringList(bytes, n, true);
      break;
    case kKeyType:
      ConvertKeyList(bytes, n, read);
      break;
    case '$fmt': case 'ExST':
      ConvertWordsThenLongs(bytes, std::min<size_t>(n, 2), read, 1, 0, true);
      break;
    case 'RECT':
      ConvertWordsThenLongs(bytes, std::min<size_t>(n, 8), read, 4, 0, true);
      break;
    case 'QRCT':
      if (read) ConvertWordsThenLongs(bytes, n, true, 1, 0, false);
      break;
    case 'QRPT':
      if (read) ConvertWordsThenLongs(bytes, n, true, 4, 0, false);
      break;
    case 'ASRT': case 'AD1T': case 'AD2T': case 'ADVT':
      if (read) ConvertWordsThenLongs(bytes, n, true, 3, 3, true);
      break;
    default:
      break; /* listed, never converted */
  }
  return kDone;
}
