/*
** The preferences file and the named preferences read from it.
**
** The file is opened before the object registry exists, so that class
** installation finds the class cache in it; it stays open for the run and
** is written out and closed after the registry is gone. Where it lives is
** the platform's answer: the program's folder while that is writable, else
** the user's configuration folder. Whatever is at its name that does not
** open as a resource file (a damaged file, a link, a folder, a device) is
** removed as an entry of that folder, never followed, and the file is made
** anew, readable by the user alone (its settings and the class cache are
** lost, which the start-up status word records); when even that fails the
** program runs without one, every owner keeps its defaults and nothing is
** written at quit.
**
** A named preference is checked before any of its bytes is trusted: a
** record shorter than its two header words, of another version, or whose
** checksum does not match is removed from the file and answered as 800,
** so the owner's next save writes a good one.
*/
#include "om_preferences.h"

#include <cstring>

#include "foundation/memory_wrappers.h"
#include "foundation/numeric_helpers.h"
#include "objects/streams_internal.h"
#include "om_messages.h"
#include "om_plugins.h"
#include "foundation/string_store.h"
#include "om_streams.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/whole_file.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

extern "C" {
SInt16 PreferencesRefNum = -1;
SInt16 ProgramResourceFile = 0;
}

namespace {

constexpr SInt16 kNoRefNum = -1;
constexpr size_t kVersionAt = 0;
constexpr size_t kChecksumAt = 4;
constexpr size_t kPreferenceHeaderSize = 8;
/* Colour tables in the preferences file: purgeable and preload. */
constexpr SInt16 kColorTableAttributes = resPurgeable | resPreload;
/* The preferences file's name is a Finder name: at most 63 characters. */
constexpr unsigned char kMaxFileName = 63;

/* Where the preferences file is (its FSSpec); false when it has no name or no
   folder to live in. */
bool PreferencesSpec(FSSpec* spec) {
  Str255 name;
  GetIndString(name, kPreferencesNameList, kPreferencesNameItem);
  if (name[0] == 0 || name[0] > kMaxFileName) return false;
  const std::string folder = PlatformPreferencesFolder();
  if (folder.empty()) return false;
  SInt16 vRefNum = 0;
  SInt32 dirID = 0;
  if (ASI_DirIDFromPath(folder.c_str(), &vRefNum, &dirID) != noErr) return false;
  OSErr err = MakeFileSpec(vRefNum, dirID, name, spec);
  return err == noErr || err == fnfErr;
}

/* Replaces whatever entry is there under the name by an empty resource file
   of the preferences' type and creator, readable by the user alone. The
   entry itself goes: a link planted there is removed, never followed, and
   the new file is made under a name no one can guess and renamed into
   place, so nothing put there meanwhile redirects it either. */
SInt16 MakePreferencesFile(const FSSpec& spec) {
  HDelete(spec.vRefNum, spec.parID, spec.name);
  FSSpec fresh{};
  if (PlatformCreateFileBeside(&spec, &fresh) != noErr) return kNoRefNum;
  /* The map goes into the file itself, which is resource-only. */
  PlatformResourceForkPlace place;
  OSErr err = PlatformLocateResourceFork(fresh.vRefNum, fresh.parID, fresh.name, &place);
  if (err == noErr) err = PlatformCreateResFilePath(place.file.c_str());
  if (err != noErr || PlatformReplaceFile(&fresh, &spec) != noErr) {
    HDelete(fresh.vRefNum, fresh.parID, fresh.name);
    return kNoRefNum;
  }
  FInfo info;
  if (HGetFInfo(spec.vRefNum, spec.parID, spec.name, &info) == noErr) {
    info.fdType = kPreferencesFileType;
    info.fdCreator = kPreferencesFileCreator;
    HSetFInfo(spec.vRefNum, spec.parID, spec.name, &info);
  }
  SInt16 refNum = HOpenResFile(spec.vRefNum, spec.parID, spec.name, fsCurPerm);
  return refNum > 0 ? refNum : kNoRefNum;
}

/* The colour table of that id put into the current (preferences) file: a
   copy it has is marked changed; otherwise the default is copied in from
   the files below it in the chain (the program's resource file). */
void StoreColorTable(SInt16 id) {
  Handle table = Get1Resource(kAppColorTableType, id);
  if (table != nullptr) {
    ChangedResource(table);
  } else {
    Handle original = GetResource(kAppColorTableType, id);
    if (original == nullptr) return;
    /* A copy rather than the program file's own handle, which stays its. */
    table = original;
    if (HandToHand(&table) != noErr) return;
    static const unsigned char kNoName[1] = {0};
    AddResource(table, kAppColorTableType, id, kNoName);
    if (ResError() != noErr) {
      DisposeHandle(table);
      return;
    }
  }
  WriteResource(table);
  SetResAttrs(table, kColorTableAttributes);
}

}  // namespace

extern "C" {

SInt16 PreferencesFileRefNum(void) { return PreferencesRefNum; }

void OpenPreferencesFile(void) {
  if (PreferencesRefNum != kNoRefNum) return;
  FSSpec spec{};
  if (!PreferencesSpec(&spec)) {
    ProgramCacheState |= kCacheStateNoCache;
    return;
  }
  /* The entry itself, never what a link there points at: HOpenResFile
     opens only a regular file. */
  SInt16 refNum = HOpenResFile(spec.vRefNum, spec.parID, spec.name, fsCurPerm);
  if (refNum <= 0) {
    refNum = MakePreferencesFile(spec);
    ProgramCacheState |= kCacheStateNoCache;
  }
  PreferencesRefNum = refNum > 0 ? refNum : kNoRefNum;
}

void ClosePreferencesFile(void) {
  if (PreferencesRefNum == kNoRefNum) return;
  const SInt16 refNum = PreferencesRefNum;
  const SInt16 saved = CurResFile();
  UseResFile(refNum);
  if (CurResFile() == refNum) {
    for (SInt16 id = kFirstAppColorTable; id <= kLastAppColorTable; ++id) StoreColorTable(id);
    UpdateResFile(refNum);
  }
  CloseResFile(refNum);
  PreferencesRefNum = kNoRefNum;
  if (saved != refNum) UseResFile(saved);
}

Boolean NamedPreferenceIsSound(const void* bytes, UInt32 size, UInt32 version) {
  if (bytes == nullptr || size < kPreferenceHeaderSize) return false;
  const auto* p = static_cast<const unsigned char*>(bytes);
  if (nble::GetU32(p + kVersionAt) != version) return false;
  UInt32 sum = ComputeCheckSum(SInt32(kChecksumAt), p) +
               (size > kPreferenceHeaderSize
                    ? ComputeCheckSum(SInt32(size - kPreferenceHeaderSize), p + kPreferenceHeaderSize)
                    : 0);
  return nble::GetU32(p + kChecksumAt) == sum;
}

OMStatus SealNamedPreference(Handle record, UInt32 version) {
  if (record == nullptr || *record == nullptr) return nilHandleErr;
  if (GetHandleSize(record) < Size(kPreferenceHeaderSize)) return paramErr;
  auto* p = reinterpret_cast<unsigned char*>(*record);
  nble::PutU32(p + kVersionAt, version);
  nble::PutU32(p + kChecksumAt, ChecksumHandle(record, p + kChecksumAt));
  return noErr;
}

OMStatus AnswerOnePreferenceTopic(OMPreferencePanelsMessage* m, SInt16 list, SInt16 item) {
  Str255 topic = {0};
  GetIndString(topic, list, item);
  const UInt32 name = SSNewPString(reinterpret_cast<StringStore>(m->store), topic);
  if (name == 0) return memFullErr;
  m->names = NewHandle(Size(sizeof name));
  if (m->names == nullptr) return memFullErr;
  std::memcpy(*m->names, &name, sizeof name);
  m->single = 0;
  m->count = 1;
  return kOMDone;
}

UInt32 StoredPreferenceVersion(ConstStr255Param name) {
  ResourceByNameMessage found{};
  found.header.target = PreferencesFileObject;
  found.header.code = kResourceFileGetByName;
  found.type = kPreferenceType;
  found.name = name;
  if (OMSendMessage(&found.header) != kOMDone || found.resource == nullptr || *found.resource == nullptr ||
      GetHandleSize(found.resource) < Size(sizeof(UInt32))) {
    return 0;
  }
  return nble::GetU32(*found.resource);
}

OMStatus GetNamedPreference(ConstStr255Param name, UInt32 version, Handle* record) {
  if (record == nullptr) return paramErr;
  *record = nullptr;
  ResourceByNameMessage found{};
  found.header.target = PreferencesFileObject;
  found.header.code = kResourceFileGetByName;
  found.type = kPreferenceType;
  found.name = name;
  OMStatus status = OMSendMessage(&found.header);
  if (status != kOMDone) return status;
  Handle stored = found.resource;
  if (stored == nullptr || *stored == nullptr) return resNotFound;
  const Size size = GetHandleSize(stored);
  if (!NamedPreferenceIsSound(*stored, UInt32(size), version)) {
    nbstreams::RemoveFromHomeFile(stored);
    return kPreferenceUnusable;
  }
  Handle copy = nullptr;
  OSErr err = NiceHandToHand(stored, &copy);
  if (err != noErr) return err;
  ReleaseResource(stored);
  *record = copy;
  return kOMDone;
}

}  // extern "C"
