/*
** The rule presets, the defaults dialog of new grids ('DCmd' 20202) and
** the writing of the class defaults as the preference 'PREF' "SPSH".
**
** The defaults dialog edits a copy of the 34-byte class defaults; OK puts
** the copy in place (the class keeps its handle, so its reference
** constant stays valid) and writes it sealed with its version and
** checksum, replacing an older record; existing grids keep their own
** settings. A failure to write leaves the new defaults in memory for the
** rest of the run.
*/
#include <cstring>

#include "graph/table_dialog_internal.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbtable {

namespace {

const Str255 kPreferenceName = {4, 'S', 'P', 'S', 'H'};

float FactorOf(const UInt8* d) {
  const UInt32 bits = nble::GetU32(d + kDefaultsRowFactor);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void PutFactor(UInt8* d, float f) {
  UInt32 bits;
  std::memcpy(&bits, &f, sizeof bits);
  nble::PutU32(d + kDefaultsRowFactor, bits);
}

/* The rules of preset `index` (1-based) into `rules`; false when absent. */
bool PresetRules(Handle presets, SInt16 count, SInt16 index, UInt8 rules[kTableRuleCount]) {
  if (presets == nullptr || index < 1 || index > count ||
      GetHandleSize(presets) < Size(index) * Size(kTableRuleCount))
    return false;
  std::memcpy(rules, *presets + Size(index - 1) * Size(kTableRuleCount), kTableRuleCount);
  return true;
}

}  // namespace

bool ChoosePreset(Handle presets, SInt16 count, SInt16* current, SInt16 index, UInt8 rules[kTableRuleCount]) {
  if (index == *current || !PresetRules(presets, count, index, rules)) return false;
  *current = index;
  return true;
}

FormatValues DefaultsValues(const UInt8 d[kSpreadSheetDefaultsSize]) {
  return FormatValues{UInt8(nble::GetU16(d + kDefaultsFlavour) & 0xFF), SInt16(nble::GetU16(d + kDefaultsDigits)),
                      d[kDefaultsAlternate], FactorOf(d), 0};
}

void DefaultsBegin(DefaultsSession* s, Handle classDefaults) {
  *s = DefaultsSession{};
  if (classDefaults != nullptr && *classDefaults != nullptr &&
      GetHandleSize(classDefaults) >= Size(kSpreadSheetDefaultsSize)) {
    std::memcpy(s->defaults, *classDefaults, kSpreadSheetDefaultsSize);
  } else {
    Handle built = NewHandleClear(Size(kSpreadSheetDefaultsSize));
    if (built != nullptr) {
      SpreadSheetBuiltInDefaults(built);
      std::memcpy(s->defaults, *built, kSpreadSheetDefaultsSize);
      DisposeHandle(built);
    }
  }
  LoadRulePresets(&s->presetCount, &s->presets, &s->presetIndex, s->defaults + kDefaultsRules);
}

void DefaultsTake(DefaultsSession* s, const FormatValues& read) {
  nble::PutU16(s->defaults + kDefaultsFlavour, read.flavour);
  nble::PutU16(s->defaults + kDefaultsDigits, UInt16(read.digits));
  s->defaults[kDefaultsAlternate] = read.alternate;
  PutFactor(s->defaults, read.factor);
}

bool DefaultsChoosePreset(DefaultsSession* s, SInt16 index) {
  return ChoosePreset(s->presets, s->presetCount, &s->presetIndex, index, s->defaults + kDefaultsRules);
}

OMStatus DefaultsFinish(DefaultsSession* s, Handle classDefaults, bool ok) {
  if (s->presets != nullptr) DisposeHandle(s->presets);
  s->presets = nullptr;
  if (!ok) return kOMDone;
  if (classDefaults == nullptr || *classDefaults == nullptr ||
      GetHandleSize(classDefaults) < Size(kSpreadSheetDefaultsSize))
    return nilHandleErr;
  std::memcpy(*classDefaults, s->defaults, kSpreadSheetDefaultsSize);
  return SpreadSheetWriteDefaults(classDefaults);
}

}  // namespace nbtable

extern "C" {

void LoadRulePresets(SInt16* count, Handle* presets, SInt16* index, const UInt8 rules[kTableRuleCount]) {
  *count = 0;
  *index = 0;
  *presets = NewHandle(0);
  if (*presets == nullptr) return;
  const SInt16 stored = CountResources(kTableRulePresetType);
  for (SInt16 i = 1; i <= stored; ++i) {
    Handle preset = GetIndResource(kTableRulePresetType, i);
    /* A preset too short to hold the sixteen kinds is no preset. */
    if (preset == nullptr || *preset == nullptr || GetHandleSize(preset) < Size(kTableRuleCount)) continue;
    const Size at = Size(*count) * Size(kTableRuleCount);
    SetHandleSize(*presets, at + Size(kTableRuleCount));
    if (MemError() != noErr) break;
    std::memcpy(*(*presets) + at, *preset, kTableRuleCount);
    ++*count;
    if (*index == 0 && rules != nullptr && std::memcmp(*preset, rules, kTableRuleCount) == 0) *index = *count;
  }
}

OMStatus SpreadSheetWriteDefaults(Handle defaults) {
  if (defaults == nullptr || *defaults == nullptr || GetHandleSize(defaults) < Size(kSpreadSheetDefaultsSize))
    return nilHandleErr;
  Handle record = NewHandle(Size(kSpreadSheetDefaultsSize));
  if (record == nullptr) return memFullErr;
  std::memcpy(*record, *defaults, kSpreadSheetDefaultsSize);
  OMStatus status = SealNamedPreference(record, kSpreadSheetDefaultsVersion);
  /* The file takes the record over when it is added. */
  if (status == kOMDone)
    status = AddUniqueResource(PreferencesFileObject, &record, kPreferenceType, nbtable::kPreferenceName, 0);
  if (status != kOMDone && record != nullptr) DisposeHandle(record);
  return status;
}

}  // extern "C"
