/*
** Number format tables: Excel format strings and the variable attributes
** they stand for, one table per script region ('vrAT' 30100 upward with the
** 'STR#' of the same id), read to classify a worksheet's formats and to
** choose a format for each variable written.
**
** The tables are stored big-endian, as every resource of the companion file
** is, and every field (the eight header words and each entry's decimals,
** the last entry's included) is converted once when a table is decoded, so
** the region search and the matching read the same converted values. A
** table whose bytes do not hold the entries its header counts is refused
** as damaged rather than read past its end.
*/
#include <climits>
#include <cstring>

#include "data_types.h"
#include "platform/intl/compare.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"
#include "plugins/excel/excel.h"

namespace excel {

namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kEntrySize = 12;
/* The region code of a 'vers' resource is its big-endian word at byte 4. */
constexpr size_t kVersRegionOffset = 4;
constexpr SInt16 kVersID = 1;
constexpr UInt16 kDecimalsWhenUnknown = 3;

SInt16 BigI16(const UInt8* p) { return SInt16(UInt16(p[0] << 8 | p[1])); }

/* Runs `fn` with the companion file (the file that holds table 30100)
   current, and puts the current file back. */
template <class Fn>
void WithTableFile(Fn fn) {
  Handle first = GetResource(kFormatTableType, kFirstFormatTable);
  if (first == nullptr) return;
  const SInt16 home = HomeResFile(first);
  const SInt16 saved = CurResFile();
  if (home >= 0) UseResFile(home);
  fn();
  UseResFile(saved);
}

/* The first table, from 30100 on, whose region is `region`; 0 when none. */
SInt16 SearchRegion(SInt16 region) {
  for (SInt16 id = kFirstFormatTable;; ++id) {
    FormatTable table;
    if (LoadFormatTable(id, true, &table) != noErr) return 0;
    if (table.region == region) return id;
    if (id == SHRT_MAX) return 0;
  }
}

/* Entry k - 1 for the item k of the table's list equal to `format`. */
bool SearchTable(ConstStr255Param format, SInt16 id, const FormatTable& table, VariableAttributes* out) {
  const SInt16 n = SInt16(table.entries.size());
  for (SInt16 k = 1; k <= n; ++k) {
    Str255 item;
    GetIndString(item, id, k);
    if (item[0] == 0) return false;
    if (!EqualString(item, format, kTrue, kFalse)) continue;
    const FormatEntry& e = table.entries[size_t(k - 1)];
    *out = VariableAttributes{};
    out->dataType = e.dataType;
    out->flavor = e.flavor;
    out->appearance = e.appearance;
    out->digits = e.decimals;
    out->category = 0;
    return true;
  }
  return false;
}

}  // namespace

bool DecodeFormatTable(const UInt8* bytes, size_t size, SInt16 id, FormatTable* table) {
  if (bytes == nullptr || size < kHeaderSize) return false;
  const SInt16 count = BigI16(bytes + 14);
  if (count < 0 || size_t(count) > (size - kHeaderSize) / kEntrySize) return false;
  table->id = id;
  table->region = BigI16(bytes);
  table->builtInCount = BigI16(bytes + 2);
  table->dateDefault = BigI16(bytes + 4);
  table->currencyDefault = BigI16(bytes + 6);
  table->currencyDecimalsDefault = BigI16(bytes + 8);
  table->flavor3Default = BigI16(bytes + 10);
  table->entries.clear();
  table->entries.reserve(size_t(count));
  for (SInt16 k = 0; k < count; ++k) {
    const UInt8* e = bytes + kHeaderSize + size_t(k) * kEntrySize;
    table->entries.push_back({e[0], e[1], e[2], e[3], e[4], UInt16(BigI16(e + 6))});
  }
  /* The defaults and the built-in count index the entries. */
  auto fits = [count](SInt16 entry) { return entry >= 0 && entry < (count > 0 ? count : 1); };
  return table->builtInCount >= 0 && table->builtInCount <= count && fits(table->dateDefault) &&
         fits(table->currencyDefault) && fits(table->currencyDecimalsDefault) && fits(table->flavor3Default);
}

OSErr LoadFormatTable(SInt16 id, bool onlyCurrent, FormatTable* table) {
  Handle h = onlyCurrent ? Get1Resource(kFormatTableType, id) : GetResource(kFormatTableType, id);
  if (h == nullptr) {
    const OSErr err = ResError();
    if (err != noErr) return err;
    return memFullErr;
  }
  LoadResource(h);
  if (ResError() != noErr) return ResError();
  if (*h == nullptr) return memFullErr;
  if (!DecodeFormatTable(reinterpret_cast<const UInt8*>(*h), size_t(GetHandleSize(h)), id, table)) return memFullErr;
  return noErr;
}

SInt16 FindFormatTable() {
  const SInt16 region = SInt16(GetScriptManagerVariable(smRegionCode));
  SInt16 found = 0;
  WithTableFile([&] {
    found = SearchRegion(region);
    if (found != 0) return;
    Handle vers = Get1Resource('vers', kVersID);
    if (vers == nullptr) return;
    LoadResource(vers);
    if (ResError() != noErr || *vers == nullptr || size_t(GetHandleSize(vers)) < kVersRegionOffset + 2) return;
    found = SearchRegion(BigI16(reinterpret_cast<const UInt8*>(*vers) + kVersRegionOffset));
  });
  return found != 0 ? found : SInt16(kFirstFormatTable);
}

bool IsDateFormatString(ConstStr255Param format) {
  bool quoted = false;
  bool bracketed = false;
  for (UInt8 i = 1; i <= format[0]; ++i) {
    const unsigned char c = format[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '[') {
      bracketed = true;
    } else if (c == ']') {
      bracketed = false;
    } else if (!bracketed && (c == 'm' || c == 'd' || c == 'y')) {
      return true;
    }
  }
  return false;
}

VariableAttributes ClassifyFormatString(ConstStr255Param format, SInt16 tableID, const FormatTable& table) {
  VariableAttributes out{};
  if (SearchTable(format, tableID, table, &out)) return out;
  for (SInt16 id = kFirstFormatTable; id != SHRT_MAX; ++id) {
    if (id == tableID) continue;
    FormatTable other;
    if (LoadFormatTable(id, false, &other) != noErr) break;
    if (SearchTable(format, id, other, &out)) return out;
  }
  out = VariableAttributes{};
  out.dataType = IsDateFormatString(format) ? kDateType : kExtendedType;
  out.flavor = UInt8(GetDefaultFlavor(out.dataType));
  out.appearance = 0;
  out.digits = kDecimalsWhenUnknown;
  out.category = 0;
  return out;
}

SInt16 MatchFormatEntry(const VariableAttributes& a, const FormatTable& table) {
  for (size_t k = 0; k < table.entries.size(); ++k) {
    const FormatEntry& e = table.entries[k];
    if (e.offer == 0 || e.dataType != a.dataType) continue;
    if (e.flavor != a.flavor && e.secondFlavor != a.flavor) continue;
    if (a.dataType != kDateType && e.decimals != a.digits) continue;
    return SInt16(k);
  }
  if (a.dataType == kExtendedType && a.flavor == 3) return table.flavor3Default;
  if (a.dataType == kCurrencyType) return a.digits == 0 ? table.currencyDefault : table.currencyDecimalsDefault;
  if (a.dataType == kDateType) return table.dateDefault;
  return 0;
}

}  // namespace excel
