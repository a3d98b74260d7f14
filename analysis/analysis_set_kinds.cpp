/*
** The set class's kind list: the output groups that the installed analysis
** classes offer (class messages 1356 and 1357), each identifier once, in the
** order of the class list. It is made empty at class initialisation, filled
** on first need and kept until the class is disposed at quit.
**
** The list is cached as 'PsIn' 0 in the preferences file: one 280-byte
** record per group (i32 output identifier, Str255 name, 20 zero bytes),
** little-endian like the program's other stored records. The cache is used
** only while the start-up class cache is usable: when plug-ins changed it
** is stale, and the list is asked of the classes again and written back.
** A cache whose size is not whole records, or that holds no group, is
** passed over.
*/
#include <algorithm>
#include <cstring>
#include <new>

#include "analysis/analysis_internal.h"
#include "analysis/analysis_set_kinds.h"
#include "om_classes.h"
#include "om_messages.h"
#include "om_plugins.h"
#include "om_preferences.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace nbanalysis {
namespace {


constexpr SInt16 kKindIndexID = 0;
constexpr SInt16 kKindNameList = 1117;
constexpr SInt16 kKindNameItem = 13;
constexpr SInt32 kMaxGroups = 32767;
/* The progress indicator's title while the classes are asked. */
constexpr SInt16 kProgressTexts = 1110, kProgressTitleItem = 4;
}  // namespace
}  // namespace nbanalysis

namespace {
/* Purgeable and preloaded, as the caches' resources have always been. */
constexpr SInt16 kCacheAttributes = 36;
}  // namespace

namespace nbanalysis {
namespace {

struct KindGroup {
  SInt16 outputID;
  unsigned char name[256];
};

/* The list: the groups' names are kept as Str255 with each group. */
struct KindList {
  bool ready = false;
  bool gathered = false;      /* asked of the classes: worth caching */
  std::vector<KindGroup> groups;
};

KindList* gKinds = nullptr;

bool Known(const KindList& list, SInt16 outputID) {
  for (const KindGroup& g : list.groups) {
    if (g.outputID == outputID) return true;
  }
  return false;
}

bool ReadCache(KindList* list) {
  if (ClassCacheFailed() || PreferencesRefNum <= 0) return false;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  Handle h = CurResFile() == PreferencesRefNum ? Get1Resource(kKindIndexType, kKindIndexID) : nullptr;
  std::vector<std::pair<SInt16, std::vector<UInt8>>> groups;
  const bool ok = h != nullptr && *h != nullptr &&
                  ParseKindIndex(reinterpret_cast<const UInt8*>(*h), GetHandleSize(h), &groups) && !groups.empty();
  UseResFile(saved);
  if (!ok) return false;
  for (const auto& [id, name] : groups) {
    KindGroup g{};
    g.outputID = id;
    std::memcpy(g.name, name.data(), name.size());
    list->groups.push_back(g);
  }
  return true;
}

void GatherFromClasses(KindList* list) {
  OMRegistry* registry = OMReturnClassRegistry(kTAnalysisClass);
  UInt32 count = 0;
  Handle classes = nullptr;
  if (registry != nullptr) OMCreateClassList(registry, &count, &classes);
  if (classes == nullptr) return;
  count = std::min<UInt32>(count, UInt32(GetHandleSize(classes) / Size(sizeof(ClassID))));
  Str255 title;
  GetIndString(title, kProgressTexts, kProgressTitleItem);
  void* progress = ShowIndicator(title, SInt32(count));
  for (UInt32 i = 0; i < count; ++i) {
    IndicatorValue(progress, SInt32(i) + 1);
    const ClassID c = reinterpret_cast<const ClassID*>(*classes)[i];
    if (c != kTAnalysisClass && !OMIsSubclass(c, kTAnalysisClass)) continue;
    OutputKindCountMessage n{};
    n.header.code = kAnalysisOutputKindCount;
    if (OMSendMessageToClass(&n.header, c) != kOMDone) continue;
    for (SInt16 k = 1; k <= n.count && SInt32(list->groups.size()) < kMaxGroups; ++k) {
      OutputKindMessage g{};
      g.header.code = kAnalysisOutputKind;
      g.kind = k;
      if (OMSendMessageToClass(&g.header, c) != kOMDone || g.name[0] == 0) continue;
      const SInt16 id = SInt16(g.outputID & 0xFFFF);
      if (Known(*list, id)) continue;
      KindGroup group{};
      group.outputID = id;
      std::memcpy(group.name, g.name, size_t(g.name[0]) + 1);
      list->groups.push_back(group);
    }
  }
  RemoveIndicator(progress);
  DisposeHandle(classes);
  list->gathered = true;
}

KindList* Ready() {
  /* Made here too: a set may be read before its class saw message 1. */
  if (gKinds == nullptr && KindListInitialize() != kOMDone) return nullptr;
  if (!gKinds->ready || gKinds->groups.empty()) {
    gKinds->groups.clear();
    gKinds->gathered = false;
    if (!ReadCache(gKinds)) GatherFromClasses(gKinds);
    gKinds->ready = true;
  }
  return gKinds;
}

}  // namespace

bool ParseKindIndex(const UInt8* bytes, Size size, std::vector<std::pair<SInt16, std::vector<UInt8>>>* groups) {
  groups->clear();
  if (bytes == nullptr || size < 0 || size % kKindIndexRecordBytes != 0) return false;
  const Size n = size / kKindIndexRecordBytes;
  if (n > kMaxGroups) return false;
  for (Size i = 0; i < n; ++i) {
    const UInt8* r = bytes + i * kKindIndexRecordBytes;
    const UInt8* name = r + 4;
    groups->emplace_back(SInt16(nble::GetU32(r) & 0xFFFF), std::vector<UInt8>(name, name + 1 + name[0]));
  }
  return true;
}

OMStatus KindListInitialize() {
  if (gKinds == nullptr) gKinds = new (std::nothrow) KindList;
  return gKinds != nullptr ? kOMDone : OMStatus(memFullErr);
}

OMStatus KindListSave(bool cataloguesWritten) {
  if (gKinds == nullptr || gKinds->groups.empty() || PreferencesRefNum <= 0) return kOMDone;
  if (!gKinds->gathered && !cataloguesWritten) return kOMDone;
  const Size bytes = Size(gKinds->groups.size()) * kKindIndexRecordBytes;
  Handle h = NewHandleClear(bytes);
  if (h == nullptr) return memFullErr;
  for (size_t i = 0; i < gKinds->groups.size(); ++i) {
    UInt8* r = reinterpret_cast<UInt8*>(*h) + i * kKindIndexRecordBytes;
    nble::PutU32(r, UInt32(SInt32(gKinds->groups[i].outputID)));
    std::memcpy(r + 4, gKinds->groups[i].name, size_t(gKinds->groups[i].name[0]) + 1);
  }
  Str255 name;
  GetIndString(name, kKindNameList, kKindNameItem);
  const OMStatus status = ReplacePreferencesResource(kKindIndexType, kKindIndexID, name, h);
  if (status != kOMDone) DisposeHandle(h);
  if (status == kOMDone) gKinds->gathered = false;
  return status;
}

void KindListDispose() {
  delete gKinds;
  gKinds = nullptr;
}

}  // namespace nbanalysis

extern "C" {

OSErr ReplacePreferencesResource(ResType type, SInt16 id, ConstStr255Param name, Handle contents) {
  if (contents == nullptr || PreferencesRefNum <= 0) return paramErr;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  OSErr status = CurResFile() == PreferencesRefNum ? OSErr(noErr) : OSErr(resFNotFound);
  if (status == noErr) {
    Handle old = Get1Resource(type, id);
    if (old != nullptr) {
      RemoveResource(old);
      DisposeHandle(old);
    }
    AddResource(contents, type, id, name);
    status = ResError();
  }
  if (status == noErr) {
    SetResAttrs(contents, kCacheAttributes);
    ChangedResource(contents);
    WriteResource(contents);
    status = ResError();
  }
  UseResFile(saved);
  return status;
}

SInt16 AnalysisKindCount(void) {
  nbanalysis::KindList* list = nbanalysis::Ready();
  return list == nullptr ? -1 : SInt16(list->groups.size());
}

Boolean GetAnalysisKind(SInt16 k, SInt16* outputID, StringPtr name) {
  nbanalysis::KindList* list = nbanalysis::Ready();
  if (list == nullptr || k < 1 || size_t(k) > list->groups.size()) return false;
  const nbanalysis::KindGroup& g = list->groups[size_t(k) - 1];
  if (outputID != nullptr) *outputID = g.outputID;
  if (name != nullptr) std::memcpy(name, g.name, size_t(g.name[0]) + 1);
  return true;
}

SInt16 FindAnalysisKind(SInt16 outputID) {
  nbanalysis::KindList* list = nbanalysis::Ready();
  if (list == nullptr) return -1;
  for (size_t i = 0; i < list->groups.size(); ++i) {
    if (list->groups[i].outputID == outputID) return SInt16(i + 1);
  }
  return 0;
}

}  // extern "C"
