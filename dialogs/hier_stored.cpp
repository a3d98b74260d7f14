/*
** The stored 'Hier' block: a 32-byte header (tag, version, slot count,
** entry count), the heading map (u16 per slot), then 24 bytes per entry.
** Owners embed it in their own blocks, so the reader stops at its end.
**
** Reference values travel through the owner: 2558 before writing an entry,
** 2559 after reading one; an owner that does not answer 0 leaves them raw.
**
** The reader checks each count against what a list can hold before
** allocating, every slot against the entry count, and the outline shape
** (first entry at depth 1, no entry more than one level below the one
** before, child and link fields in range), because the line index, the
** sort and removal walk subtrees by depth and index entries through slots
** and links. Older files may carry a heading's child count above its real
** number of children (removals used to leave it); that is harmless and
** accepted. Anything else answers 3 with the caller's variable nil.
*/
#include <cstring>
#include <vector>

#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "dialogs/list_internal.h"
#include "om_protocols.h"

using namespace nblist;

namespace {

constexpr UInt32 kHierVersion = 0x00010001;
constexpr UInt32 kHeaderSize = 32;
constexpr UInt32 kEntrySize = 24;
constexpr SInt32 kMaxCount = 32767;

UInt32 Translate(ObjectID owner, SInt32 code, UInt32 value) {
  if (owner == 0) return value;
  HierRefconMessage m{};
  m.header.target = owner;
  m.header.code = code;
  m.value = value;
  return OMSendMessage(&m.header) == kOMDone ? m.translated : value;
}

OSErr Fail(HierarchicalList* made, OSErr status) {
  TossHierarchicalList(made);
  return status;
}

}  // namespace

namespace nblist {

OSErr ReadHierarchicalListFrom(ByteSource source, ObjectID owner, HierarchicalList* outList) {
  if (outList == nullptr) return paramErr;
  *outList = nullptr;
  UInt8 h[kHeaderSize];
  OSErr err = source.read(source.context, h, kHeaderSize);
  if (err != noErr) return err;
  if (nble::GetU32(h) != kHierTag || nble::GetU32(h + 4) > kHierVersion) return kListFormDamaged;
  const SInt32 slots = nble::GetI32(h + 8);
  const SInt32 count = nble::GetI32(h + 12);
  if (slots < 0 || slots > kMaxCount || count < 0 || count > kMaxCount) return kListFormDamaged;
  HierarchicalList list = NewHierarchicalList();
  if (list == nullptr) return memFullErr;
  (*list)->headingMap = NewHandle(Size(slots) * Size(sizeof(UInt16)));
  if ((*list)->headingMap == nullptr) return Fail(&list, memFullErr);
  (*list)->entries = NewHandle(Size(count) * Size(sizeof(HierarchicalEntry)));
  if ((*list)->entries == nullptr) return Fail(&list, memFullErr);
  (*list)->headingSlots = SInt16(slots);
  (*list)->entryCount = SInt16(count);
  std::vector<UInt8> map(size_t(slots) * 2);
  if (!map.empty()) err = source.read(source.context, map.data(), UInt32(map.size()));
  if (err != noErr) return Fail(&list, err);
  for (SInt32 s = 0; s < slots; ++s) {
    const UInt16 entry = nble::GetU16(map.data() + 2 * s);
    if (entry > count) return Fail(&list, kListFormDamaged);
    reinterpret_cast<UInt16*>(*(*list)->headingMap)[s] = entry;
  }
  SInt32 previousDepth = 0;
  for (SInt32 e = 0; e < count; ++e) {
    UInt8 r[kEntrySize];
    err = source.read(source.context, r, kEntrySize);
    if (err != noErr) return Fail(&list, err);
    const SInt32 link = nble::GetI32(r);
    const SInt32 depth = nble::GetI32(r + 8);
    const SInt32 children = nble::GetI32(r + 12);
    if (link < 0 || link > count || depth < 1 || depth > previousDepth + 1 || children < 0) {
      return Fail(&list, kListFormDamaged);
    }
    previousDepth = depth;
    HierarchicalEntry x{UInt16(link), r[4], r[5], SInt16(depth), SInt16(children),
                        Translate(owner, kHierRefconFromStored, nble::GetU32(r + 16))};
    reinterpret_cast<HierarchicalEntry*>(*(*list)->entries)[e] = x;
  }
  (*list)->indexStale = 1;
  *outList = list;
  return noErr;
}

}  // namespace nblist

extern "C" {

OSErr WriteHierarchicalList(HierarchicalList h, ObjectID owner, ObjectID stream) {
  if (!ValidHierarchicalList(h)) return paramErr;
  std::vector<UInt8> out(kHeaderSize, 0);
  nble::PutU32(out.data(), kHierTag);
  nble::PutU32(out.data() + 4, kHierVersion);
  nble::PutI32(out.data() + 8, (*h)->headingSlots);
  nble::PutI32(out.data() + 12, (*h)->entryCount);
  for (SInt32 s = 0; s < (*h)->headingSlots; ++s) {
    nble::AppendU16(&out, reinterpret_cast<UInt16*>(*(*h)->headingMap)[s]);
  }
  OSErr err = DataStreamWrite(stream, out.data(), UInt32(out.size()));
  for (SInt32 e = 0; err == noErr && e < (*h)->entryCount; ++e) {
    /* Copied first: the owner's answer may move memory. */
    const HierarchicalEntry x = reinterpret_cast<HierarchicalEntry*>(*(*h)->entries)[e];
    UInt8 r[kEntrySize] = {};
    nble::PutI32(r, x.link);
    r[4] = x.open;
    r[5] = x.selected;
    nble::PutI32(r + 8, x.depth);
    nble::PutI32(r + 12, x.childCount);
    nble::PutU32(r + 16, Translate(owner, kHierRefconToStored, x.refcon));
    err = DataStreamWrite(stream, r, kEntrySize);
  }
  return err;
}

OSErr ReadHierarchicalList(ObjectID stream, ObjectID owner, HierarchicalList* outList) {
  return ReadHierarchicalListFrom(FromStream(&stream), owner, outList);
}

}  // extern "C"
