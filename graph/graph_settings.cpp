/*
** The graph class settings: the reference constant of class 99, the
** defaults of new graphs, plots and the plot drawing. They are kept as the
** little-endian bytes of the preference record 'PREF' "GRAP" so the same
** bytes serve the class and the file.
**
** A stored record is taken only at its version's size: 226 bytes for the
** current version, 224 for a version-1 record (converted). A record of
** another size is a damaged or foreign one and the defaults are used, so
** nothing is read beyond the record and no field is taken from the wrong
** place.
*/
#include <cstddef>
#include <cstring>

#include "draw_helpers.h"
#include "graphs.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

constexpr SInt16 kSeriesPatterns[8] = {-4, -2, -6, -1, -3, -5, -7, -8};
constexpr UInt32 kSeriesSymbols[16] = {7, 1, 9, 3, 15, 14, 10, 4, 8, 2, 5, 6, 16, 13, 12, 11};
constexpr SInt16 kSeriesColorEntries[16] = {60, 20, 44, 12, 36, 52, 28, 56, 23, 32, 42, 4, 47, 3, 26, 22};
constexpr SInt16 kSeriesColorTable = 1;
constexpr Fixed kDefaultSymbolSize = 0x00038000;   /* 3.5 */

/* The record is named by the class code as it reads ("GRAP"), as the
   spreadsheet and view classes name theirs. The registry's short class
   name is the code's bytes as they lie in memory, reversed on this
   processor, which no stored 'GRAP' record would match. */

/* Positions in a version-1 record. */
constexpr UInt32 kOldAlternate = 12;
constexpr UInt32 kOldPatterns = 14;
constexpr UInt32 kOldSymbols = 46;
constexpr UInt32 kOldColors = 110;
constexpr UInt32 kOldWords = 206;
constexpr UInt32 kOldDialogForm = 222;

/* The entries a stored table holds: its count, bounded by its size. */
SInt32 HeldEntries(CTabHandle table) {
  const size_t size = size_t(GetHandleSize(reinterpret_cast<Handle>(table)));
  const size_t header = offsetof(ColorTable, ctTable);
  if (size < header) return 0;
  const size_t held = (size - header) / sizeof(ColorSpec);
  const SInt32 stated = SInt32((**table).ctSize) + 1;
  return stated <= 0 ? 0 : SInt32(held < size_t(stated) ? held : size_t(stated));
}

void PutSeriesColors(UInt8* s) {
  CTabHandle table = GetLibraryColorTable(kSeriesColorTable);
  if (table == nullptr || *table == nullptr) return;
  const SInt32 held = HeldEntries(table);
  for (int i = 0; i < 16; ++i) {
    const SInt16 entry = kSeriesColorEntries[i];
    /* A short table leaves the colours it lacks black. */
    if (entry >= held) continue;
    const RGBColor c = (**table).ctTable[entry].rgb;
    nble::PutU16(s + kGraphSetColors + 6 * i, c.red);
    nble::PutU16(s + kGraphSetColors + 6 * i + 2, c.green);
    nble::PutU16(s + kGraphSetColors + 6 * i + 4, c.blue);
  }
}

}  // namespace

extern "C" {

void GraphDefaultClassSettings(UInt8 s[kGraphSettingsSize]) {
  std::memset(s, 0, kGraphSettingsSize);
  nble::PutU32(s, kGraphSettingsTag);
  nble::PutU16(s + kGraphSetFlavor, 1);
  nble::PutU16(s + kGraphSetAxisDecimals, 2);
  nble::PutU16(s + kGraphSetDecimals, 3);
  for (int i = 0; i < 16; ++i) {
    nble::PutI16(s + kGraphSetPatterns + 2 * i, kSeriesPatterns[i % 8]);
    nble::PutU32(s + kGraphSetSymbols + 4 * i, kSeriesSymbols[i]);
  }
  PutSeriesColors(s);
  nble::PutI16(s + kGraphSetHeight, 192);
  nble::PutI16(s + kGraphSetWidth, 288);
  nble::PutU32(s + kGraphSetFrameKind, 2);
  nble::PutU32(s + kGraphSetSymbolSize, UInt32(kDefaultSymbolSize));
  nble::PutU32(s + kGraphSetVariation, 1);
  s[kGraphSetAxisDialogForm] = 1;
}

Boolean GraphSettingsFromRecord(const UInt8* b, UInt32 size, UInt32 version, UInt8 s[kGraphSettingsSize]) {
  if (b == nullptr) return false;
  if (version == kGraphSettingsTag) {
    if (size != kGraphSettingsSize || nble::GetU32(b) != kGraphSettingsTag) return false;
    std::memcpy(s, b, kGraphSettingsSize);
    return true;
  }
  if (version != kGraphSettingsOldTag || size != kGraphSettingsOldSize || nble::GetU32(b) != kGraphSettingsOldTag)
    return false;
  UInt8 out[kGraphSettingsSize] = {0};
  nble::PutU32(out, kGraphSettingsTag);
  std::memcpy(out + 4, b + 4, 4);
  std::memcpy(out + kGraphSetFlavor, b + 8, 2);
  std::memcpy(out + kGraphSetAxisDecimals, b + 10, 2);
  nble::PutU16(out + kGraphSetDecimals, 3);
  out[kGraphSetAlternate] = out[kGraphSetAlternateCopy] = b[kOldAlternate];
  std::memcpy(out + kGraphSetPatterns, b + kOldPatterns, 32);
  std::memcpy(out + kGraphSetSymbols, b + kOldSymbols, 64);
  std::memcpy(out + kGraphSetColors, b + kOldColors, 96);
  for (UInt32 w = 0; w < 4; ++w) std::memcpy(out + kGraphSetHeight + 4 * w, b + kOldWords + 4 * w, 4);
  out[kGraphSetAxisDialogForm] = b[kOldDialogForm];
  std::memcpy(s, out, kGraphSettingsSize);
  return true;
}

void GraphReadClassSettings(UInt8 s[kGraphSettingsSize]) {
  const Str255 name = {4, 'G', 'R', 'A', 'P'};
  /* Asking for the other version would remove an older record before it
     could be converted. */
  const UInt32 version = StoredPreferenceVersion(name) == kGraphSettingsOldTag ? kGraphSettingsOldTag : kGraphSettingsTag;
  Handle record = nullptr;
  if (GetNamedPreference(name, version, &record) == kOMDone && record != nullptr) {
    const Boolean used = GraphSettingsFromRecord(reinterpret_cast<const UInt8*>(*record),
                                                 UInt32(GetHandleSize(record)), version, s);
    DisposeHandle(record);
    if (used) return;
  }
  GraphDefaultClassSettings(s);
}

OMStatus GraphWriteClassSettings(const UInt8 settings[kGraphSettingsSize]) {
  Handle record = NewHandle(Size(kGraphSettingsSize));
  if (record == nullptr) return memFullErr;
  std::memcpy(*record, settings, kGraphSettingsSize);
  const Str255 name = {4, 'G', 'R', 'A', 'P'};
  OMStatus status = SealNamedPreference(record, kGraphSettingsTag);
  /* The file takes the record over when it is added. */
  if (status == kOMDone) status = AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, name, 0);
  if (status != kOMDone && record != nullptr) DisposeHandle(record);
  return status;
}

OMStatus SaveGraphClassDefaults(void) {
  Handle settings = GraphGetClassSettings();
  if (settings == nullptr || GetHandleSize(settings) < Size(kGraphSettingsSize)) return nilHandleErr;
  UInt8 copy[kGraphSettingsSize];
  std::memcpy(copy, *settings, kGraphSettingsSize);
  return GraphWriteClassSettings(copy);
}

Handle GraphGetClassSettings(void) {
  return reinterpret_cast<Handle>(OMGetClassRefCon(kTGraphClass));
}

}  // extern "C"
