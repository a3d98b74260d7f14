/*
** Stand-in preferences file: its resources live in memory for the run.
*/
#include "pending/preferences.h"

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

constexpr OMStatus kNoSuchResource = -192;
constexpr size_t kHeaderBytes = 8;

struct Store {
  std::set<UInt32> silenced;
  std::map<std::string, std::string> named;
  std::map<std::pair<ResType, SInt16>, std::string> numbered;
  int writes = 0;
};
Store& TheStore() {
  static Store store;
  return store;
}

std::string Key(ConstStr255Param name) {
  return name == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

UInt32 Checksum(const UInt8* bytes, size_t size) {
  UInt32 sum = 0;
  for (size_t i = 0; i < size; ++i) {
    if (i >= 4 && i < kHeaderBytes) continue;
    sum += static_cast<UInt32>(static_cast<SInt32>(static_cast<SInt8>(bytes[i])));
  }
  return sum;
}

Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  if (h != nullptr && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::string BytesOf(Handle h) {
  return h == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(*h), size_t(GetHandleSize(h)));
}

}  // namespace

Boolean PendingAskBeforeOlderSave(UInt32 classCode) { return TheStore().silenced.count(classCode) == 0; }
void PendingStopAskingBeforeOlderSave(UInt32 classCode) { TheStore().silenced.insert(classCode); }
void PendingPreferencesReset(void) { TheStore() = Store{}; }

extern "C" {

Boolean NamedPreferenceIsSound(const void* bytes, UInt32 size, UInt32 version) {
  if (bytes == nullptr || size < kHeaderBytes) return 0;
  const auto* b = static_cast<const UInt8*>(bytes);
  return nble::GetU32(b) == version && nble::GetU32(b + 4) == Checksum(b, size);
}

OMStatus GetNamedPreference(ConstStr255Param name, UInt32 version, Handle* record) {
  *record = nullptr;
  auto& named = TheStore().named;
  auto it = named.find(Key(name));
  if (it == named.end()) return kNoSuchResource;
  if (!NamedPreferenceIsSound(it->second.data(), UInt32(it->second.size()), version)) {
    named.erase(it);
    return kPreferenceUnusable;
  }
  *record = HandleOf(it->second);
  return *record == nullptr ? OMStatus(memFullErr) : kOMDone;
}

OMStatus SealNamedPreference(Handle record, UInt32 version) {
  if (record == nullptr || size_t(GetHandleSize(record)) < kHeaderBytes) return paramErr;
  auto* b = reinterpret_cast<UInt8*>(*record);
  nble::PutU32(b, version);
  nble::PutU32(b + 4, Checksum(b, size_t(GetHandleSize(record))));
  return kOMDone;
}
}

OMStatus PutNamedPreference(ConstStr255Param name, Handle* record) {
  TheStore().named[Key(name)] = BytesOf(*record);
  ++TheStore().writes;
  DisposeHandle(*record);
  *record = nullptr;
  return kOMDone;
}

OMStatus PutPreferencesResource(ResType type, SInt16 id, Handle* resource) {
  auto& numbered = TheStore().numbered;
  numbered.erase({type, id});
  if (*resource != nullptr) numbered[{type, id}] = BytesOf(*resource);
  ++TheStore().writes;
  DisposeHandle(*resource);
  *resource = nullptr;
  return kOMDone;
}

Handle GetPreferencesResource(ResType type, SInt16 id) {
  auto& numbered = TheStore().numbered;
  auto it = numbered.find({type, id});
  return it == numbered.end() ? nullptr : HandleOf(it->second);
}

std::string PendingNamedPreferenceBytes(const std::string& name) {
  auto it = TheStore().named.find(name);
  return it == TheStore().named.end() ? std::string() : it->second;
}
void PendingSetNamedPreferenceBytes(const std::string& name, const std::string& bytes) {
  TheStore().named[name] = bytes;
}
int PendingPreferenceWrites(void) { return TheStore().writes; }
