/*
** The descriptive statistics' settings: defaults, the stored block and the
** comparison that tells the framework whether a dialog changed anything.
**
** Stored block (after the analysis's own, behind the u32 tag): u8
** fullDialog, u8 divideByN, u32 nominalMask, u32 statMask, f64
** trimProportion, i16 nominalCount, i16 statCount, 16 zero bytes, then the
** list of statCount + nominalCount i16 statistic numbers. The reader takes
** a list only when its counts fit the masks' ranges (at most 21 and 4) and
** every entry names a statistic of its kind, so a damaged block cannot
** make the tables read past their lists.
*/
#include <cmath>
#include <cstring>

#include "memory_wrappers.h"
#include "platform/memory/memory.h"
#include "plugins/basicstat/basicstat_descriptive.h"

namespace basicstat_descriptive {

namespace {

constexpr double kDefaultTrim = 0.1;
constexpr UInt32 kSettingsPadding = 16;

}  // namespace

void RebuildStatList(DescStatsSettings& s) {
  SInt16 k = 0;
  s.statCount = 0;
  s.nominalCount = 0;
  for (SInt16 n = 1; n <= kMaxContinuousStats; ++n)
    if (HasStat(s.statMask, n)) {
      s.statList[k++] = n;
      ++s.statCount;
    }
  for (SInt16 n = 1; n <= kMaxNominalStats; ++n)
    if (HasStat(s.nominalMask, n)) {
      s.statList[k++] = n;
      ++s.nominalCount;
    }
  for (; k < kMaxListEntries; ++k) s.statList[k] = 0;
}

Handle NewDescStatsSettings(void) {
  Handle h = NiceNewHandleClear(sizeof(DescStatsSettings));
  if (h == nullptr) return nullptr;
  DescStatsSettings& s = *SettingsOf(h);
  s.nominalMask = kAllNominalMask;
  s.statMask = kShortListMask;
  s.trimProportion = kDefaultTrim;
  RebuildStatList(s);
  return h;
}

void FlattenDescStatsSettings(nbplugin::BlockWriter& w, Handle settings) {
  const DescStatsSettings s = *SettingsOf(settings);
  w.U8(s.fullDialog);
  w.U8(s.divideByN);
  w.U32(s.nominalMask);
  w.U32(s.statMask);
  w.F64(s.trimProportion);
  w.I16(s.nominalCount);
  w.I16(s.statCount);
  const UInt8 zero[kSettingsPadding] = {};
  w.Bytes(zero, kSettingsPadding);
  for (SInt16 i = 0; i < s.statCount + s.nominalCount; ++i) w.I16(s.statList[i]);
}

Handle UnflattenDescStatsSettings(nbplugin::BlockReader& r, UInt32) {
  DescStatsSettings s{};
  s.fullDialog = r.U8();
  s.divideByN = r.U8();
  s.nominalMask = r.U32();
  s.statMask = r.U32();
  s.trimProportion = r.F64();
  s.nominalCount = r.I16();
  s.statCount = r.I16();
  UInt8 zero[kSettingsPadding];
  r.Bytes(zero, kSettingsPadding);
  r.Require(s.statCount >= 0 && s.statCount <= kMaxContinuousStats && s.nominalCount >= 0 &&
            s.nominalCount <= kMaxNominalStats);
  r.NeedElements(s.statCount + s.nominalCount, 2);
  for (SInt16 i = 0; i < s.statCount + s.nominalCount; ++i) {
    s.statList[i] = r.I16();
    const SInt16 top = i < s.statCount ? kMaxContinuousStats : kMaxNominalStats;
    r.Require(s.statList[i] >= 1 && s.statList[i] <= top);
  }
  Handle h = NiceNewHandleClear(sizeof(DescStatsSettings));
  if (h != nullptr) *SettingsOf(h) = s;
  return h;
}

Boolean DescStatsSettingsDiffer(Handle a, Handle b) {
  const DescStatsSettings& x = *SettingsOf(a);
  const DescStatsSettings& y = *SettingsOf(b);
  /* A not-a-number trim proportion never equals anything. */
  return x.nominalMask != y.nominalMask || x.statMask != y.statMask || x.divideByN != y.divideByN ||
         !(x.trimProportion == y.trimProportion);
}

}  // namespace basicstat_descriptive
