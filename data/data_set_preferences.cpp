/*
** The data sheets' settings: a program-wide record that the data set class
** loads at its initialisation and that its settings panel (226) edits. It
** is kept in the preferences file as the 24-byte little-endian 'PREF'
** "DSET": u32 version, u32 checksum, u32 Enter-key mode, u16 font, u16
** size, u16 decimal places of new columns, u8 take values needing
** confirmation, u8 0, u32 when formulas recalculate (the panel's pop-up
** item minus 1: 0 at once, 1 when asked).
*/
#include <cstring>

#include "data/data_set_internal.h"
#include "data_set.h"
#include "dialog_hooks.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/fonts/fonts.h"
#include "platform/intl/script.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

constexpr UInt32 kVersion = 0x00010003;
/* Records of this version predate the confirmation option, whose byte
   then meant something else: it reads as off. */
constexpr UInt32 kOlderVersion = 0x00010001;
constexpr size_t kRecordBytes = 24;
constexpr unsigned char kRecordName[] = "\x04"
                                        "DSET";
constexpr OSErr kUserCancelled = 5;

DataSetSettings gSettings{};
bool gLoaded = false;

DataSetSettings Defaults() {
  DataSetSettings s{};
  s.enterMode = 1;
  s.font = GetAppFont();
  s.size = GetScriptManagerVariable(smSysScript) == smJapanese ? 9 : 8;
  s.digits = 3;
  return s;
}

/* A sound stored record of either version; false leaves *s alone. */
bool Parse(const UInt8* b, size_t size, DataSetSettings* s) {
  if (b == nullptr || size < kRecordBytes) return false;
  const UInt32 version = nble::GetU32(b);
  if (version != kVersion && version != kOlderVersion) return false;
  if (!NamedPreferenceIsSound(b, UInt32(size), version)) return false;
  DataSetSettings read = *s;
  read.enterMode = nble::GetU32(b + 8);
  read.font = nble::GetI16(b + 12);
  const SInt16 fontSize = nble::GetI16(b + 14);
  if (fontSize >= 1 && fontSize <= 255) read.size = fontSize;
  read.digits = nble::GetU16(b + 16);
  read.acceptDoubtful = version == kOlderVersion ? 0 : b[18];
  read.recalculation = nble::GetU32(b + 20);
  *s = read;
  return true;
}

/* The stored record when it is of the older version, which the usual
   reading would refuse and remove. */
bool ReadOlderRecord(DataSetSettings* s) {
  if (PreferencesFileObject == 0) return false;
  ResourceByNameMessage found{};
  found.header.target = PreferencesFileObject;
  found.header.code = kResourceFileGetByName;
  found.type = kPreferenceType;
  found.name = kRecordName;
  if (OMSendMessage(&found.header) != kOMDone || found.resource == nullptr || *found.resource == nullptr) return false;
  const auto* b = reinterpret_cast<const UInt8*>(*found.resource);
  const size_t size = size_t(GetHandleSize(found.resource));
  const bool older = size >= 4 && nble::GetU32(b) == kOlderVersion && Parse(b, size, s);
  ReleaseResource(found.resource);
  return older;
}

Handle StoredRecord(const DataSetSettings& s) {
  Handle record = NewHandleClear(static_cast<Size>(kRecordBytes));
  if (record == nullptr) return nullptr;
  auto* b = reinterpret_cast<UInt8*>(*record);
  nble::PutU32(b + 8, s.enterMode);
  nble::PutI16(b + 12, s.font);
  nble::PutI16(b + 14, s.size);
  nble::PutU16(b + 16, s.digits);
  b[18] = s.acceptDoubtful;
  nble::PutU32(b + 20, s.recalculation);
  if (SealNamedPreference(record, kVersion) != kOMDone) {
    DisposeHandle(record);
    return nullptr;
  }
  return record;
}

}  // namespace

extern "C" {

void LoadDataSetSettings(void) {
  gSettings = Defaults();
  gLoaded = true;
  if (ReadOlderRecord(&gSettings)) return;
  Handle record = nullptr;
  if (GetNamedPreference(kRecordName, kVersion, &record) == kOMDone && record != nullptr) {
    (void)Parse(reinterpret_cast<const UInt8*>(*record), size_t(GetHandleSize(record)), &gSettings);
    DisposeHandle(record);
  }
}

void GetDataSetSettings(DataSetSettings* settings) {
  if (settings == nullptr) return;
  if (!gLoaded) LoadDataSetSettings();
  *settings = gSettings;
}

Boolean AcceptDoubtfulValues(void) {
  DataSetSettings settings{};
  GetDataSetSettings(&settings);
  return settings.acceptDoubtful != 0;
}

void SetDataSetSettings(const DataSetSettings* settings) {
  if (settings == nullptr) return;
  gSettings = *settings;
  if (gSettings.size < 1 || gSettings.size > 255) gSettings.size = Defaults().size;
  gLoaded = true;
}

/* The panel's pop-up offers two choices; a stored value beyond them (a
   record written by a later version) defers like 1 rather than evaluating
   what the user asked to wait for. */
UInt8 DataSetRecalcPreference(void) {
  DataSetSettings s{};
  GetDataSetSettings(&s);
  return s.recalculation == 0 ? 0 : 1;
}

OMStatus DataSetSettingsPanel(void) {
  DataSetSettings edited{};
  GetDataSetSettings(&edited);
  const OSErr status = nbhooks::DataSetSettingsDialog(&edited);
  if (status == kUserCancelled) return kOMDone;
  if (status != noErr) return status;
  SetDataSetSettings(&edited);
  Handle record = StoredRecord(gSettings);
  if (record == nullptr) return memFullErr;
  return AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, kRecordName, 0);
}
}
