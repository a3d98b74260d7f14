/*
** The currency type 'Curr': its formats and its type handler.
**
** The '$fmt' resource is a u16 count followed by the records, each starting
** at an even offset from the first record: decimal separator, thousands
** separator, a 3-byte NUL-padded symbol, a flags byte, a signed region code,
** then the format's name up to a NUL. The records are copied into one block
** with an index of record offsets beside it; a record that does not lie
** wholly inside the resource ends the list there, so a damaged resource
** gives fewer formats rather than reads past its end.
*/
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/currency_formats.h"
#include "foundation/currency_text.h"
#include "memory_wrappers.h"
#include "platform/intl/intl_resources.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr ResType kCurrencyFormatsType = '$fmt';
constexpr SInt16 kCurrencyFormatsID = 1000;
constexpr Size kCountSize = 2;
constexpr Size kFixedPart = 7; /* separators, symbol, flags, region */
constexpr size_t kSymbolLength = 3;
constexpr SInt16 kCurrencyWidth = 8;
/* Where the system's region code lies in 'itl0': the high byte of its version word. */
constexpr Size kItl0RegionOffset = 30;

Ptr gFormats = nullptr;      /* the records, copied */
Ptr gFormatIndex = nullptr;  /* u32 offset of each record in gFormats */
SInt16 gFormatCount = 0;

UInt32 RecordOffset(SInt16 index) {
  UInt32 offset;
  std::memcpy(&offset, gFormatIndex + size_t(index) * 4, 4);
  return offset;
}

SInt16 SystemRegionCode() {
  Handle itl0 = GetIntlResource(0);
  if (itl0 == nullptr || *itl0 == nullptr || GetHandleSize(itl0) < kItl0RegionOffset + 2) return 0;
  /* The version word is held in the processor's order like every loaded
     numeric field; the region code is its high byte. */
  UInt16 version;
  std::memcpy(&version, *itl0 + kItl0RegionOffset, sizeof version);
  return SInt16(SInt8(version >> 8));
}

}  // namespace

void CurrencyDisposeFormats() {
  DisposeAndClearPtr(&gFormats);
  DisposeAndClearPtr(&gFormatIndex);
  gFormatCount = 0;
}

SInt16 CurrencyLoadFormats(const void* bytes, Size length) {
  CurrencyDisposeFormats();
  if (bytes == nullptr || length < kCountSize) return 0;
  const auto* data = static_cast<const unsigned char*>(bytes);
  UInt16 declared;
  std::memcpy(&declared, data, 2);
  const unsigned char* records = data + kCountSize;
  Size available = length - kCountSize;
  std::vector<UInt32> offsets;
  Size at = 0;
  for (UInt16 i = 0; i < declared; ++i) {
    if (available - at < kFixedPart + 1) break;
    const void* nul = std::memchr(records + at + kFixedPart, 0, size_t(available - at - kFixedPart));
    if (nul == nullptr) break;
    offsets.push_back(UInt32(at));
    Size next = Size(static_cast<const unsigned char*>(nul) - records) + 1;
    at = (next + 1) & ~Size(1);
    if (at > available) at = available;
  }
  if (offsets.empty()) return 0;
  gFormats = NiceNewPtr(available);
  gFormatIndex = NiceNewPtr(Size(offsets.size() * 4));
  if (gFormats == nullptr || gFormatIndex == nullptr) {
    CurrencyDisposeFormats();
    return 0;
  }
  std::memcpy(gFormats, records, size_t(available));
  std::memcpy(gFormatIndex, offsets.data(), offsets.size() * 4);
  gFormatCount = SInt16(offsets.size());
  return gFormatCount;
}

SInt16 CurrencyFormatCount() { return gFormatCount; }

bool CurrencyFormatAt(SInt16 index, CurrencyFormat* format) {
  if (index < 0 || index >= gFormatCount) return false;
  const auto* record = reinterpret_cast<const unsigned char*>(gFormats) + RecordOffset(index);
  format->decimalSeparator = record[0];
  format->thousandsSeparator = record[1];
  std::memset(format->symbol, 0, sizeof format->symbol);
  for (size_t i = 0; i < kSymbolLength && record[2 + i] != 0; ++i) format->symbol[i] = char(record[2 + i]);
  format->flags = record[5];
  format->region = SInt8(record[6]);
  format->name = reinterpret_cast<const char*>(record + kFixedPart);
  return true;
}

extern "C" {

SInt8 CurrencyRegionCodeToFlavor(SInt16 regionCode) {
  SInt8 general = 0;
  CurrencyFormat format;
  for (SInt16 i = 0; CurrencyFormatAt(i, &format); ++i) {
    if (format.region == regionCode) return SInt8(i);
    if (format.region == 0) general = SInt8(i);
  }
  return general;
}

SInt32 CurrencyTypeHandler(SInt32 op, void* p, StringPtr text) {
  switch (op) {
    case kTypeHandlerDescribe: {
      Handle resource = GetResource(kCurrencyFormatsType, kCurrencyFormatsID);
      if (resource != nullptr && *resource != nullptr) {
        CurrencyLoadFormats(*resource, GetHandleSize(resource));
      } else {
        CurrencyDisposeFormats();
      }
      auto* entry = static_cast<DataTypeInfo*>(p);
      entry->flavorCount = UInt8(gFormatCount & 0xFF);
      entry->width = kCurrencyWidth;
      entry->defaultFlavor = UInt8(CurrencyRegionCodeToFlavor(SystemRegionCode()));
      entry->name = 'Curr';
      return kTypeHandlerDone;
    }
    case kTypeHandlerParse:
      return CurrencyParseText(static_cast<Finger*>(p), text);
    case kTypeHandlerFormat:
      return CurrencyFormatText(static_cast<const Finger*>(p), text);
    case kTypeHandlerFlavorName:
      return CurrencyFlavorName(static_cast<const Finger*>(p), text);
    case kTypeHandlerDispose:
      return kTypeHandlerDone;
    default:
      return kTypeHandlerFailed;
  }
}

}  // extern "C"
