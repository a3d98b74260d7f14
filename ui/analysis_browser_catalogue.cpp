/*
** The output catalogue of one output group: gathered from the analysis
** classes, written and read as the body of 'Pspc' k.
**
** Every item the outline names by reference must exist, and every name
** index must be one of the catalogue's store: the browser draws names and
** hands keys to classes straight from these, so a stored catalogue that
** breaks either is refused whole rather than shown in part. Item classes
** are stored by class code and looked up on reading; a class no longer
** installed reads as 0 and its items cannot be added.
**
** The catalogues are cached as 'Pspc' k in the preferences file, one
** resource per output group, named by the group. The cache is read only
** while the start-up class cache is usable: after a plug-in change it may
** name outputs the classes no longer offer, and the classes are asked
** again. A cached block goes through the same reader as any stored one.
*/
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "analysis_browser.h"
#include "analysis_sets.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_plugins.h"
#include "om_preferences.h"
#include "om_streams.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"
#include "platform/resources/resource_manager.h"

namespace {

/* The outline numbers its lines with i16. */
constexpr SInt32 kMaxItems = 32767;

AnalysisCatalogueItem* Items(const AnalysisCatalogue* c) {
  return reinterpret_cast<AnalysisCatalogueItem*>(*c->items);
}

void Empty(AnalysisCatalogue* c) {
  if (c->names != nullptr) SSDispose(&c->names);
  if (c->outline != nullptr) TossHierarchicalList(&c->outline);
  if (c->items != nullptr) DisposeHandle(c->items);
  c->names = nullptr;
  c->outline = nullptr;
  c->items = nullptr;
  c->itemCount = 0;
}

/* The slot of the heading whose item has the key, or 0 (the top level). */
SInt16 HeadingWithKey(const AnalysisCatalogue* c, UInt32 key) {
  const HierarchicalRecord* r = *c->outline;
  for (SInt16 slot = 1; slot <= r->headingSlots; ++slot) {
    const UInt16 entry = reinterpret_cast<const UInt16*>(*r->headingMap)[slot - 1];
    if (entry == 0 || entry > r->entryCount) continue;
    const UInt32 ref = reinterpret_cast<const HierarchicalEntry*>(*r->entries)[entry - 1].refcon;
    if (ref >= 1 && SInt32(ref) <= c->itemCount && Items(c)[ref - 1].key == key) return slot;
  }
  return 0;
}

OSErr AddItem(AnalysisCatalogue* c, ClassID cls, const OutputItemMessage& m, bool heading) {
  if (c->itemCount >= kMaxItems) return memFullErr;
  SetHandleSize(c->items, Size(c->itemCount + 1) * Size(sizeof(AnalysisCatalogueItem)));
  if (MemError() != noErr) return memFullErr;
  const UInt32 name = m.name[0] == 0 ? 0 : SSNewPString(c->names, m.name);
  if (m.name[0] != 0 && name == 0) return memFullErr;
  const SInt16 parent = HeadingWithKey(c, m.parentKey);
  Items(c)[c->itemCount] = AnalysisCatalogueItem{cls, name, m.key, m.selectable, 0};
  ++c->itemCount;
  const UInt32 ref = UInt32(c->itemCount);
  const SInt16 made = heading ? NewHierarchicalHeading(c->outline, parent, ref)
                              : NewHierarchicalEntry(c->outline, parent, ref);
  if (made <= 0) {
    --c->itemCount;
    return memFullErr;
  }
  return noErr;
}

OSErr AskClass(AnalysisCatalogue* c, ClassID cls) {
  OutputGroupQueryMessage q{};
  q.header.code = kAnalysisHasOutputGroup;
  q.outputID = c->outputID;
  if (OMSendMessageToClass(&q.header, cls) != kOMDone) return noErr;
  for (SInt32 code : {kAnalysisHeadingCount, kAnalysisEntryCount}) {
    OutputItemCountMessage n{};
    n.header.code = code;
    n.outputID = c->outputID;
    const OMStatus status = OMSendMessageToClass(&n.header, cls);
    /* A class that offers nothing of this kind (it answers 3, as the
       analyses do for the kinds they lack) is left out; the others'
       outputs are still gathered. */
    if (status != kOMDone) {
      if (code == kAnalysisEntryCount) return noErr;
      continue;
    }
    for (SInt16 i = 1; i <= n.count; ++i) {
      OutputItemMessage m{};
      m.header.code = code == kAnalysisHeadingCount ? kAnalysisHeading : kAnalysisEntry;
      m.outputID = c->outputID;
      m.index = i;
      if (OMSendMessageToClass(&m.header, cls) != kOMDone) continue;
      const OSErr err = AddItem(c, cls, m, code == kAnalysisHeadingCount);
      if (err != noErr) return err;
    }
  }
  return noErr;
}

const AnalysisCatalogueItem* SortedItem(SortRecord* record, SInt32 k) {
  auto* context = static_cast<HierSortContext*>(record->context);
  const auto* c = static_cast<const AnalysisCatalogue*>(context->data);
  /* The outline sorted may be a copy of the catalogue's, in another order. */
  const UInt16 entry = reinterpret_cast<const UInt16*>(*context->siblings)[k - 1];
  const UInt32 ref = reinterpret_cast<const HierarchicalEntry*>(*(*context->list)->entries)[entry - 1].refcon;
  return ref >= 1 && SInt32(ref) <= c->itemCount ? &Items(c)[ref - 1] : nullptr;
}

OSErr ReadBytes(ObjectID stream, std::vector<UInt8>* b, UInt32 n) {
  b->assign(n, 0);
  return DataStreamRead(stream, b->data(), n);
}

}  // namespace

extern "C" {

/* Siblings are entry indices, each entry's reference the 1-based index of
   its item; an entry without an item sorts as key 0 or an empty name. */
Boolean CatalogueKeyLess(SortRecord* record, SInt32 i, SInt32 j) {
  const AnalysisCatalogueItem* a = SortedItem(record, i);
  const AnalysisCatalogueItem* b = SortedItem(record, j);
  return (a != nullptr ? a->key : 0) < (b != nullptr ? b->key : 0);
}

Boolean CatalogueNameLess(SortRecord* record, SInt32 i, SInt32 j) {
  const auto* c = static_cast<const AnalysisCatalogue*>(static_cast<HierSortContext*>(record->context)->data);
  const AnalysisCatalogueItem* a = SortedItem(record, i);
  const AnalysisCatalogueItem* b = SortedItem(record, j);
  return SSCompareStrings(c->names, a != nullptr ? a->name : 0, b != nullptr ? b->name : 0) < 0;
}

void DisposeAnalysisCatalogue(AnalysisCatalogue* catalogue) {
  if (catalogue != nullptr) Empty(catalogue);
}

OSErr BuildAnalysisCatalogue(SInt16 outputID, AnalysisCatalogue* c) {
  Empty(c);
  c->outputID = outputID;
  c->names = SSCreate();
  c->outline = NewHierarchicalList();
  c->items = NewHandle(0);
  if (c->names == nullptr || c->outline == nullptr || c->items == nullptr) {
    Empty(c);
    return memFullErr;
  }
  OMRegistry* registry = OMReturnClassRegistry(kTAnalysisClass);
  UInt32 count = 0;
  Handle classes = nullptr;
  if (registry != nullptr) OMCreateClassList(registry, &count, &classes);
  OSErr err = classes == nullptr ? OSErr(memFullErr) : OSErr(noErr);
  if (classes != nullptr) count = std::min<UInt32>(count, UInt32(GetHandleSize(classes) / Size(sizeof(ClassID))));
  for (UInt32 i = 0; err == noErr && i < count; ++i) {
    const ClassID cls = reinterpret_cast<const ClassID*>(*classes)[i];
    if (cls == kTAnalysisClass || OMIsSubclass(cls, kTAnalysisClass)) err = AskClass(c, cls);
  }
  if (classes != nullptr) DisposeHandle(classes);
  if (err == noErr) SortHierarchicalList(c->outline, CatalogueKeyLess, c);
  if (err != noErr) Empty(c);
  return err;
}

OSErr WriteAnalysisCatalogue(const AnalysisCatalogue* c, ConstStr255Param groupName, ObjectID stream) {
  if (c == nullptr || c->names == nullptr || c->outline == nullptr || c->items == nullptr) return paramErr;
  std::vector<UInt8> out(kCatalogueHeaderBytes, 0);
  nble::PutU32(out.data(), kCatalogueVersion);
  nble::PutU32(out.data() + 4, UInt32(SInt32(c->outputID)));
  if (groupName != nullptr) std::memcpy(out.data() + 8, groupName, size_t(groupName[0]) + 1);
  nble::PutU32(out.data() + 264, UInt32(c->itemCount));
  for (SInt32 i = 0; i < c->itemCount; ++i) {
    const AnalysisCatalogueItem item = Items(c)[i];
    UInt8 b[kCatalogueItemBytes] = {};
    nble::PutU32(b, item.analysisClass == 0 ? 0 : OMGetClassCode(item.analysisClass));
    nble::PutU32(b + 4, item.name);
    nble::PutU32(b + 8, item.key);
    b[12] = item.selectable;
    out.insert(out.end(), b, b + kCatalogueItemBytes);
  }
  OSErr err = DataStreamWrite(stream, out.data(), UInt32(out.size()));
  if (err == noErr) err = SSWrite(c->names, stream, 0);
  if (err == noErr) err = WriteHierarchicalList(c->outline, 0, stream);
  return err;
}

OSErr ReadAnalysisCatalogue(ObjectID stream, AnalysisCatalogue* c) {
  Empty(c);
  std::vector<UInt8> b;
  OSErr err = ReadBytes(stream, &b, kCatalogueHeaderBytes);
  if (err != noErr) return err;
  if (nble::GetU32(b.data()) != kCatalogueVersion) return kListFormDamaged;
  const SInt16 outputID = SInt16(nble::GetU32(b.data() + 4) & 0xFFFF);
  const UInt32 m = nble::GetU32(b.data() + 264);
  if (m > UInt32(kMaxItems)) return kListFormDamaged;
  Handle items = NewHandleClear(Size(m) * Size(sizeof(AnalysisCatalogueItem)));
  if (items == nullptr) return memFullErr;
  for (UInt32 i = 0; err == noErr && i < m; ++i) {
    err = ReadBytes(stream, &b, kCatalogueItemBytes);
    if (err != noErr) break;
    AnalysisCatalogueItem& item = reinterpret_cast<AnalysisCatalogueItem*>(*items)[i];
    const UInt32 code = nble::GetU32(b.data());
    item.analysisClass = code == 0 ? 0 : OMLookupClassName(code);
    item.name = nble::GetU32(b.data() + 4);
    item.key = nble::GetU32(b.data() + 8);
    item.selectable = b[12];
  }
  StringStore names = nullptr;
  HierarchicalList outline = nullptr;
  if (err == noErr) err = SSRead(stream, &names);
  if (err == noErr) err = ReadHierarchicalList(stream, 0, &outline);
  if (err == noErr && (names == nullptr || outline == nullptr)) err = kListFormDamaged;
  for (UInt32 i = 0; err == noErr && i < m; ++i) {
    const UInt32 name = reinterpret_cast<const AnalysisCatalogueItem*>(*items)[i].name;
    if (name != 0 && !SSValidIndex(names, name)) err = kListFormDamaged;
  }
  if (err == noErr) {
    const HierarchicalRecord* r = *outline;
    for (SInt16 e = 0; err == noErr && e < r->entryCount; ++e) {
      const UInt32 ref = reinterpret_cast<const HierarchicalEntry*>(*r->entries)[e].refcon;
      if (ref < 1 || ref > m) err = kListFormDamaged;
    }
  }
  if (err != noErr) {
    DisposeHandle(items);
    if (names != nullptr) SSDispose(&names);
    if (outline != nullptr) TossHierarchicalList(&outline);
    return err;
  }
  c->outputID = outputID;
  c->names = names;
  c->outline = outline;
  c->items = items;
  c->itemCount = SInt32(m);
  return noErr;
}

OSErr ReadCachedCatalogue(SInt16 group, AnalysisCatalogue* c) {
  Empty(c);
  if (ClassCacheFailed() || PreferencesRefNum <= 0) return kListFormDamaged;
  const SInt16 saved = CurResFile();
  UseResFile(PreferencesRefNum);
  Handle h = CurResFile() == PreferencesRefNum ? Get1Resource(kCatalogueType, group) : nullptr;
  Handle copy = h != nullptr && *h != nullptr ? h : nullptr;
  OSErr err = copy != nullptr ? HandToHand(&copy) : OSErr(resNotFound);
  UseResFile(saved);
  if (err != noErr) return err;
  ObjectID stream = NewMemoryStream();
  if (stream == 0 || MemoryFileAdoptHandle(MemoryStreamFile(stream), copy) != kOMDone) {
    DisposeHandle(copy);
    if (stream != 0) DisposeMemoryStream(stream);
    return memFullErr;
  }
  err = ReadAnalysisCatalogue(stream, c);
  DisposeMemoryStream(stream);
  return err;
}

OSErr WriteCachedCatalogue(SInt16 group, ConstStr255Param groupName, const AnalysisCatalogue* c) {
  if (PreferencesRefNum <= 0) return paramErr;
  ObjectID stream = NewMemoryStream();
  if (stream == 0) return memFullErr;
  OSErr err = WriteAnalysisCatalogue(c, groupName, stream);
  SInt32 length = 0;
  Handle contents = nullptr;
  if (err == noErr) err = FlushStream(stream);
  if (err == noErr) err = MemoryFileGetHandle(MemoryStreamFile(stream), &length, &contents);
  Handle copy = nullptr;
  if (err == noErr && (contents == nullptr || length < 0 || GetHandleSize(contents) < length)) err = paramErr;
  if (err == noErr && (copy = NewHandle(length)) == nullptr) err = memFullErr;
  if (err == noErr && length > 0) std::memcpy(*copy, *contents, size_t(length));
  DisposeMemoryStream(stream);
  if (err == noErr) err = ReplacePreferencesResource(kCatalogueType, group, groupName, copy);
  if (err != noErr && copy != nullptr) DisposeHandle(copy);
  return err;
}

OSErr ExpandCatalogueSelection(const AnalysisCatalogue* c, SInt32 count, const SInt32* selected, Handle* items,
                               SInt32* itemCount) {
  *items = nullptr;
  *itemCount = 0;
  if (c == nullptr || c->outline == nullptr || c->items == nullptr || count < 0) return paramErr;
  std::vector<SInt32> out;
  const HierarchicalRecord* r = *c->outline;
  auto entries = [&]() { return reinterpret_cast<const HierarchicalEntry*>(*(*c->outline)->entries); };
  for (SInt32 s = 0; s < count; ++s) {
    const SInt32 index = selected[s];
    if (index < 1 || index > c->itemCount) continue;
    const SInt16 entry = FindThisRefconsElement(c->outline, UInt32(index));
    const bool heading = entry >= 1 && entry <= r->entryCount && entries()[entry - 1].childCount > 0;
    if (!heading) {
      out.push_back(index);
      continue;
    }
    /* Pre-order: the subtree is the entries after the heading that lie
       deeper than it. A sub-heading that cannot be added hides what lies
       below it. */
    const SInt16 depth = entries()[entry - 1].depth;
    SInt16 hiddenBelow = SHRT_MAX;
    for (SInt16 e = entry + 1; e <= r->entryCount && entries()[e - 1].depth > depth; ++e) {
      const HierarchicalEntry child = entries()[e - 1];
      if (child.depth > hiddenBelow) continue;
      hiddenBelow = SHRT_MAX;
      const bool selectable = child.refcon >= 1 && SInt32(child.refcon) <= c->itemCount &&
                              Items(c)[child.refcon - 1].selectable;
      if (child.childCount > 0) {
        if (!selectable) hiddenBelow = child.depth;
      } else if (selectable) {
        out.push_back(SInt32(child.refcon));
      }
    }
  }
  std::vector<SInt32> unique;
  for (SInt32 i : out) {
    if (std::find(unique.begin(), unique.end(), i) == unique.end()) unique.push_back(i);
  }
  if (unique.empty()) return noErr;
  *items = NewHandle(Size(unique.size()) * 4);
  if (*items == nullptr) return memFullErr;
  std::memcpy(**items, unique.data(), unique.size() * 4);
  *itemCount = SInt32(unique.size());
  return noErr;
}

}  // extern "C"
