/*
** Three ready-made fillings of a list control for the program's dialogs:
** an object list (the objects of a class in one or every open document,
** one open heading per document, sorted by name, headings unselectable,
** single selection), a row list (the values of a variable, one row a line)
** and a value list (object identifiers kept in an index, shown by name).
**
** The object list keeps its outline in a small fixed block named by the
** list's clientRef, so the outline handle can move without the list
** noticing; the value list keeps its index as the list's clientHandle,
** which the list frees at clean-up.
*/
#include <algorithm>
#include <cstring>

#include "index.h"
#include "om_classes.h"
#include "om_documents.h"
#include "om_streams.h"
#include "variables.h"
#include "platform/intl/script.h"
#include "platform/memory/memory.h"
#include "text_fitting.h"
#include "dialogs/list_internal.h"

namespace {

// Each kind of list pairs a setup function, which gives ReInitList a line procedure and then
// stores that kind's data in the record, with the procedure that turns a line number back into
// text. The procedures copy the text out or draw it, and return 1 either way. Lines count from 1.
// The client fields hold different things for each kind, so a function of one kind must not be
// given a list of another.
constexpr SInt16 kTextInset = 4;
constexpr SInt16 kIndentPerLevel = 12;
constexpr SInt32 kMaxLines = 32767;
/* The answer of a line number outside the list. */
constexpr OSErr kNoSuchLine = 3;

HierarchicalList* Holder(const ListRecord* list) { return reinterpret_cast<HierarchicalList*>(list->clientRef); }

// Yields null while ObjectListFill is still building, since the handle goes into the block only
// once the outline is complete. A row list keeps a variable's identifier in clientRef, which this
// would mistake for an address.
HierarchicalList Outline(const ListRecord* list) {
  HierarchicalList* holder = Holder(list);
  return holder == nullptr ? nullptr : *holder;
}

Rect TextRect(const Rect& line) {
  Rect r = line;
  InsetRect(&r, kTextInset, 0);
  return r;
}

void CopyText(ConstStr255Param from, StringPtr to) { std::memcpy(to, from, size_t(from[0]) + 1); }

/* The two documents the document class makes for itself: over the
   program's resource file and over the preferences file. */
bool IsBuiltInDocument(ObjectID document) {
  if (document == GetPreferencesDocument()) return true;
  ObjectID stream = 0;
  // A document whose stream can't be obtained counts as not built in, so it stays in the list.
  if (GetDocumentsDataStream(document, &stream) != kOMDone) return false;
  return stream != 0 && (stream == ApplicationResourceFileObject || stream == PreferencesFileObject);
}

UInt32 ObjectListProc(ListProcParams* p) {
  HierarchicalList h = Outline(p->list);
  if (h == nullptr || p->line < 1 || p->line > p->list->lineCount) return 1;
  HierarchicalEntry entry{};
  GetHierarchicalEntrysInfo(h, p->line, &entry);
  Str255 name;
  OMGetNameString(ObjectID(entry.refcon), name);
  if (p->message == kListLineText) {
    CopyText(name, p->text);
  } else if (p->message == kListDrawLine) {
    Rect r = TextRect(p->lineRect);
    // Depth 1 starts at the text inset, depth 2 is 12 further in and depth 3 is 24; the max keeps
    // depth 0 from giving a negative indent. In a right-to-left system the indent comes off the
    // right side.
    const SInt16 indent = SInt16(std::max(0, entry.depth - 1) * kIndentPerLevel);
    if (GetSysDirection() != 0) {
      r.right = SInt16(r.right - indent);
    } else {
      r.left = SInt16(r.left + indent);
    }
    if (entry.childCount > 0 || !IsLineSelectable(p->list, p->line)) {
      DrawFittedTextDimmed(name, &r, kJustLeft);
    } else {
      DrawFittedText(name, &r, kJustLeft);
    }
  }
  return 1;
}

UInt32 RowListProc(ListProcParams* p) {
  if (p->message != kListDrawLine && p->message != kListLineText) return 1;
  Str255 text = {0};
  if (p->line >= 1 && p->line <= p->list->lineCount &&
      GetValueAsText(ObjectID(p->list->clientRef), p->line, text) != noErr) {
    text[0] = 0;
  }
  if (p->message == kListLineText) {
    CopyText(text, p->text);
  } else {
    const Rect r = TextRect(p->lineRect);
    DrawFittedText(text, &r, kJustLeft);
  }
  return 1;
}

UInt32 ValueListProc(ListProcParams* p) {
  if (p->message != kListDrawLine && p->message != kListLineText) return 1;
  // 0 means no such line and yields an empty name; ValueListAppend stores no 0, so the two can't
  // be confused.
  const UInt32 value = ValueListGetValue(p->list, p->line);
  Str255 name = {0};
  if (value != 0) OMGetNameString(ObjectID(value), name);
  if (p->message == kListLineText) {
    CopyText(name, p->text);
  } else {
    const Rect r = TextRect(p->lineRect);
    DrawFittedText(name, &r, kJustLeft);
  }
  return 1;
}

/* Headings per document and one element per object of the class. */
OSErr BuildObjectOutline(HierarchicalList h, ObjectID document, ClassID classID, bool skipBuiltIn) {
  UInt32 documentCount = 0;
  Handle documents = nullptr;
  if (document != 0) {
    documents = NewHandle(sizeof(ObjectID));
    if (documents == nullptr) return memFullErr;
    *reinterpret_cast<ObjectID*>(*documents) = document;
    documentCount = 1;
  } else {
    OMCreateObjectList(kTDocumentClass, &documentCount, &documents);
  }
  if (documents == nullptr || documentCount == 0) {
    if (documents != nullptr) DisposeHandle(documents);
    return memFullErr;
  }
  OSErr status = noErr;
  bool anyHeading = false;
  for (UInt32 d = 0; d < documentCount && status == noErr; ++d) {
    // Dereferenced afresh on each pass, since building the outline allocates memory and may move
    // the block.
    const ObjectID doc = reinterpret_cast<ObjectID*>(*documents)[d];
    if (skipBuiltIn && IsBuiltInDocument(doc)) continue;
    UInt32 objectCount = 0;
    Handle objects = nullptr;
    OMGetObjectsInDocument(doc, &objectCount, &objects);
    if (objects == nullptr) continue;
    auto* ids = reinterpret_cast<ObjectID*>(*objects);
    // Members are packed at the front in their old order: with 5 objects of which 2 belong to the
    // class, members is 2 and the other slots aren't read again.
    ObjectID* kept = std::remove_if(ids, ids + objectCount, [classID](ObjectID o) { return !OMIsMemberOf(o, classID); });
    const UInt32 members = UInt32(kept - ids);
    if (members > 0) {
      // A heading's refcon is its document and an entry's is its object, so ObjectListProc names
      // both by one lookup. Slot 0 means failure, which ends both loops but still reaches the
      // disposals.
      const SInt16 slot = NewHierarchicalHeading(h, 0, doc);
      if (slot == 0) status = memFullErr;
      anyHeading = true;
      for (UInt32 i = 0; i < members && status == noErr; ++i) {
        if (NewHierarchicalEntry(h, slot, reinterpret_cast<ObjectID*>(*objects)[i]) == 0) status = memFullErr;
      }
    }
    DisposeHandle(objects);
  }
  DisposeHandle(documents);
  // An outline without headings also answers memFullErr, so callers get that error when no
  // document considered holds an object of the class.
  if (status == noErr && !anyHeading) status = memFullErr;
  return status;
}

}  // namespace

extern "C" {

// Builds the outline apart from the list and attaches it only when complete. On failure the
// outline and its block are freed and clientRef is cleared, leaving an empty list. A previous
// outline isn't released here, so ObjectListDispose must come before a refill.
OSErr ObjectListFill(ListRecord* list, ObjectID document, ClassID classID, Boolean skipBuiltIn) {
  if (list == nullptr) return paramErr;
  auto* holder = reinterpret_cast<HierarchicalList*>(NewPtr(sizeof(HierarchicalList)));
  if (holder == nullptr) return memFullErr;
  *holder = nullptr;
  ReInitList(list, 0, ObjectListProc);
  list->clientRef = reinterpret_cast<uintptr_t>(holder);
  HierarchicalList h = NewHierarchicalList();
  OSErr status = h == nullptr ? OSErr(memFullErr) : BuildObjectOutline(h, document, classID, skipBuiltIn);
  if (status == noErr && (*h)->entryCount > kMaxLines) status = memFullErr;
  if (status != noErr) {
    TossHierarchicalList(&h);
    DisposePtr(reinterpret_cast<Ptr>(holder));
    list->clientRef = 0;
    return status;
  }
  // Sorting comes before the headings are marked unselectable, because marks belong to line
  // numbers; sorting afterwards would leave them on the wrong lines.
  SortObjectHiearchyByName(h);
  OpenAllHeadings(h);
  *holder = h;
  SetListsSelectionMethod(list, true, false);
  list->lineCount = (*h)->entryCount;
  ChangedListNameCount(list);
  for (SInt16 n = 1; n <= list->lineCount; ++n) {
    if (EntryIsAHeading(h, n)) SetLineState(list, n, false);
  }
  return noErr;
}

OSErr ObjectListDispose(ListRecord* list) {
  if (list == nullptr) return noErr;
  HierarchicalList* holder = Holder(list);
  if (holder != nullptr) {
    TossHierarchicalList(holder);
    DisposePtr(reinterpret_cast<Ptr>(holder));
  }
  // Cleared so that a second call finds nothing to free.
  list->clientRef = 0;
  return noErr;
}

UInt32 ObjectListSelectedRefcon(const ListRecord* list) {
  if (list == nullptr || list->selLines == nullptr || list->selCount < 1) return 0;
  HierarchicalList h = Outline(list);
  if (h == nullptr) return 0;
  HierarchicalEntry entry{};
  GetHierarchicalEntrysInfo(h, SInt16(reinterpret_cast<SInt32*>(*list->selLines)[0]), &entry);
  return entry.refcon;
}

SInt16 ObjectListFindLine(const ListRecord* list, UInt32 refcon) {
  HierarchicalList h = list == nullptr ? nullptr : Outline(list);
  if (h == nullptr) return 0;
  for (SInt16 n = 1; n <= list->lineCount; ++n) {
    HierarchicalEntry entry{};
    GetHierarchicalEntrysInfo(h, n, &entry);
    // The entry starts zeroed, so depth 0 marks one that wasn't filled in. Headings are searched
    // too: a document's identifier finds its heading.
    if (entry.depth != 0 && entry.refcon == refcon) return n;
  }
  return 0;
}

void ObjectListSelectObject(ListRecord* list, UInt32 refcon) {
  const SInt16 line = ObjectListFindLine(list, refcon);
  if (line == 0) return;
  SetListSelection(list, line);
  PositionSelection(list, 1);
}

OSErr RowListInit(ListRecord* list, ObjectID variable) {
  if (list == nullptr) return paramErr;
  // A variable with 40000 rows shows its first 32767, and a negative count shows none.
  const SInt32 rows = std::clamp<SInt32>(GetVariableRowCount(variable), 0, kMaxLines);
  ReInitList(list, SInt16(rows), RowListProc);
  list->clientRef = variable;
  return noErr;
}

OSErr RowListDispose(ListRecord*) { return noErr; }

OSErr ValueListInit(ListRecord* list) {
  if (list == nullptr) return paramErr;
  ReInitList(list, 0, ValueListProc);
  list->clientHandle = NewHandle(0);
  // On failure clientHandle is null, which the other value functions test before they touch the
  // index.
  return list->clientHandle == nullptr ? OSErr(memFullErr) : OSErr(noErr);
}

OSErr ValueListDispose(ListRecord*) { return noErr; }

OSErr ValueListAppend(ListRecord* list, UInt32 value) {
  if (list == nullptr || list->clientHandle == nullptr) return paramErr;
  if (value == 0) return noErr;
  if (list->lineCount >= kMaxLines) return memFullErr;
  UInt32 count = UInt32(list->lineCount);
  AppendToIndex(value, &count, list->clientHandle);
  // A count that AppendToIndex left unchanged means the value wasn't stored, and is reported as
  // lack of memory.
  if (count == UInt32(list->lineCount)) return memFullErr;
  ListSetLineCount(list, SInt16(count));
  return noErr;
}

OSErr ValueListRemoveLine(ListRecord* list, SInt16 n) {
  if (list == nullptr || list->clientHandle == nullptr || n < 1 || n > list->lineCount) return kNoSuchLine;
  UInt32 count = UInt32(list->lineCount);
  RemoveEntryFromIndex(UInt32(n), &count, list->clientHandle);
  if (list->window != nullptr && list->state != kListHidden) {
    GrafPtr saved;
    GetPort(&saved);
    SetPort(list->window);
    const SInt16 slot = ClampLineToVisible(list, n);
    Rect area = nblist::InnerRect(list);
    // Lines below the removed one move up, so everything from its top edge down is repainted. With
    // area.top 20, topLine 3, height 16 and no offset, slot 5 starts at 20 + 2 * 16 = 52. The max
    // keeps the area from starting above the list.
    area.top = SInt16(std::max<SInt32>(area.top, area.top + (slot - list->topLine) * list->lineHeight - list->topOffset));
    if (area.top < area.bottom) {
      EraseRect(&area);
      InvalRect(&area);
    }
    SetPort(saved);
  }
  // HidePen lowers the current port's pen level and ShowPen raises it again; a return between them
  // would leave drawing hidden.
  HidePen();
  ListSetLineCount(list, SInt16(count));
  ShowPen();
  return noErr;
}

UInt32 ValueListGetValue(const ListRecord* list, SInt16 n) {
  if (list == nullptr || list->clientHandle == nullptr || n < 1 || n > list->lineCount) return 0;
  if (GetHandleSize(list->clientHandle) < Size(n) * Size(sizeof(UInt32))) return 0;
  return reinterpret_cast<UInt32*>(*list->clientHandle)[n - 1];
}

}  // extern "C"
