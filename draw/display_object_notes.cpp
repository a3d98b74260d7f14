/*
** The notes of a display object: anchored text items stacked under the
** display, left-aligned and without a gap, each entry remembering which
** innards asked for it. One text asked for by two innards is one note with
** two sources; the note goes when its last source goes. Volatile notes
** (flag 0x08) go on 1403, after which the rest close up.
**
** Automatic placement stops for all notes as soon as the user moved one
** (flag 0x20), so a layout the user made is never undone behind them.
*/
#include <cstring>

#include "draw/composite_internal.h"
#include "draw/display_object_internal.h"
#include "om_changes.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace {

using namespace nbdisplay;

// Keeps a display's notes as an array in a handle of its record, merges requests for the same
// text, stacks the items and removes them with their sources. Reads pass through this check, so a
// missing list, or a handle too small for its count, reads as no notes at all. AddNote looks for a
// matching text first, then either adds a source or creates, appends and places an item. AddNote,
// RemoveVolatileNotes and RemoveAllNotes announce an edit first and stop if it is refused;
// DropNoteSource and DisposeNotes announce nothing.
DisplayNoteEntry* Entries(DisplayObjectRecord* r) {
  if (r == nullptr || r->notes == nullptr || *r->notes == nullptr || r->noteCount <= 0) return nullptr;
  if (GetHandleSize(r->notes) < Size(r->noteCount) * Size(sizeof(DisplayNoteEntry))) return nullptr;
  return reinterpret_cast<DisplayNoteEntry*>(*r->notes);
}

OMStatus Announce(ObjectID display) { return OMImChanging(display, kDisplayChangeEdit); }

// Grows the list by one and stores the entry last. The count goes up only once the memory is
// there, so a failed allocation leaves the old list and count as they were.
bool AppendEntry(ObjectID display, const DisplayNoteEntry& entry) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr) return false;
  const UInt32 n = NoteCount(display);
  const Size bytes = Size(n + 1) * Size(sizeof(DisplayNoteEntry));
  if (r->notes == nullptr) {
    Handle list = NewHandle(bytes);
    if (list == nullptr) return false;
    DisplayOfObject(display)->notes = list;
  } else {
    SetHandleSize(r->notes, bytes);
    if (MemError() != noErr) return false;
  }
  // Allocating or resizing a handle can move other blocks, so the record and the list are
  // dereferenced afresh.
  r = DisplayOfObject(display);
  reinterpret_cast<DisplayNoteEntry*>(*r->notes)[n] = entry;
  r->noteCount = SInt16(n + 1);
  return true;
}

/* Adds `source` to the sources of entry `index` unless it is there. */
bool AddSource(ObjectID display, UInt32 index, ObjectID source) {
  DisplayNoteEntry e = NoteAt(display, index);
  // Source 0 names no innard, so there is nothing to record. A source that asks twice is held
  // once, so dropping it once is enough.
  if (source == 0 || (e.sourceCount == 1 && e.source == source) ||
      (e.sourceCount >= 2 && nbdraw::ListContains(e.sources, source)))
    return true;
  // The count decides where sources live: one id sits in the entry itself, two or more in a list
  // handle. When 9 joins the single source 7, a list of 7 and 9 is built, the direct id is cleared
  // and the count becomes 2.
  if (e.sourceCount == 0) {
    e.source = source;
  } else if (e.sourceCount == 1) {
    Handle both = nullptr;
    if (!nbdraw::ListAppend(&both, e.source) || !nbdraw::ListAppend(&both, source)) {
      if (both != nullptr) DisposeHandle(both);
      return false;
    }
    e.sources = both;
    e.source = 0;
  } else if (!nbdraw::ListAppend(&e.sources, source)) {
    return false;
  }
  e.sourceCount = SInt16(e.sourceCount + 1);
  Entries(DisplayOfObject(display))[index] = e;
  return true;
}

/* Entry `index` whose text equals the given characters, or -1. */
SInt32 NoteShowing(ObjectID display, ConstStr255Param text) {
  const UInt32 n = NoteCount(display);
  for (UInt32 i = 0; i < n; ++i) {
    // The text is a Pascal string: byte 0 is the length and the characters start at byte 1. An
    // item that does not answer counts as different.
    ItemTextEqualsMessage m{};
    m.header.target = NoteAt(display, i).note;
    m.header.code = kItemTextEquals;
    m.length = text[0];
    m.text = reinterpret_cast<const char*>(text + 1);
    if (OMSendMessage(&m.header) == kOMDone && m.equal != 0) return SInt32(i);
  }
  return -1;
}

/* Note `n` (from 1) goes to the 1405 point, or under note n - 1. */
void PlaceNote(ObjectID display, UInt32 n) {
  const ObjectID note = NoteAt(display, n - 1).note;
  Point target{};
  if (n == 1) {
    DisplayPointMessage ask{};
    ask.header.target = display;
    ask.header.code = kDisplayNotePoint;
    // Without an answer the first note stays where it is, and later notes still line up under it.
    if (OMSendMessage(&ask.header) != kOMDone) return;
    target = ask.point;
  } else {
    // Under a note with left 20 and bottom 24 the target is h 20, v 24. Each note reads the
    // settled place of the one before, so several notes must be placed in ascending order.
    const Rect above = ViewItemGetRect(NoteAt(display, n - 2).note, kItemGetBounds);
    target = Point{above.bottom, above.left};
  }
  const Rect bounds = ViewItemGetRect(note, kItemGetBounds);
  if (bounds.top == target.v && bounds.left == target.h) return;
  // Invalidated before and after the move, so that both the old and the new area are redrawn.
  OMSendSimpleMsg(note, kItemInvalidate);
  ViewItemMoveTo(note, target);
  OMSendSimpleMsg(note, kItemInvalidate);
  ViewItemAnchorTo(note, display);
  OMSendSimpleMsg(display, kItemInvalidateExtent);
}

/* The item of a note that goes: out of the selection, redrawn, disposed. */
void DiscardNoteItem(ObjectID display, ObjectID note) {
  if (note == 0 || !OMObjectIsReallyHere(note)) return;
  // Deselecting comes before disposal, so the selection is not left with the id of an item that is
  // gone.
  CompositeDeselectPart(display, note);
  OMSendSimpleMsg(note, kItemInvalidate);
  OMDisposeObject(&note);
}

}  // namespace

namespace nbdisplay {

UInt32 NoteCount(ObjectID display) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  return Entries(r) == nullptr ? 0 : UInt32(r->noteCount);
}

// Returns a copy, which stays usable when the list moves or shrinks. An index past the end gives
// an empty entry.
DisplayNoteEntry NoteAt(ObjectID display, UInt32 index) {
  DisplayNoteEntry* e = Entries(DisplayOfObject(display));
  return e == nullptr || index >= NoteCount(display) ? DisplayNoteEntry{} : e[index];
}

SInt32 FindNote(ObjectID display, ObjectID note) {
  const UInt32 n = NoteCount(display);
  for (UInt32 i = 0; i < n; ++i)
    if (note != 0 && NoteAt(display, i).note == note) return SInt32(i);
  return -1;
}

// Removes the entry and frees its source list, but leaves the note's item to the caller.
void EraseNoteEntry(ObjectID display, UInt32 index) {
  const UInt32 n = NoteCount(display);
  if (index >= n) return;
  DisplayObjectRecord* r = DisplayOfObject(display);
  DisplayNoteEntry* e = Entries(r);
  if (e[index].sourceCount >= 2 && e[index].sources != nullptr) DisposeHandle(e[index].sources);
  // With four entries and index 1, two entries slide down; for the last index nothing moves.
  std::memmove(e + index, e + index + 1, (n - index - 1) * sizeof(DisplayNoteEntry));
  r->noteCount = SInt16(n - 1);
  // An empty list is a null handle, which AppendEntry takes as the sign to allocate a new one.
  if (n == 1) {
    DisposeHandle(r->notes);
    r->notes = nullptr;
  } else {
    SetHandleSize(r->notes, Size(n - 1) * Size(sizeof(DisplayNoteEntry)));
  }
}

// Notes that were added without a source are left alone, and the notes that remain are not moved.
void DropNoteSource(ObjectID display, ObjectID source) {
  UInt32 i = 0;
  while (i < NoteCount(display)) {
    DisplayNoteEntry e = NoteAt(display, i);
    bool gone = false;
    if (e.sourceCount == 1 && e.source == source) {
      gone = true;
    } else if (e.sourceCount >= 2 && nbdraw::ListRemove(e.sources, source)) {
      const UInt32 left = nbdraw::ListCount(e.sources);
      // A single remaining source goes back into the entry: 7 and 9 without 9 become source 7,
      // count 1 and no list.
      if (left == 1) {
        e.source = nbdraw::ListAt(e.sources, 0);
        DisposeHandle(e.sources);
        e.sources = nullptr;
      }
      e.sourceCount = SInt16(left);
      gone = left == 0;
      Entries(DisplayOfObject(display))[i] = e;
    }
    // Erasing brings the next entry to the same index, so the index advances only past notes that
    // stay.
    if (!gone) {
      ++i;
      continue;
    }
    EraseNoteEntry(display, i);
    DiscardNoteItem(display, e.note);
  }
}

void DisposeNotes(ObjectID display) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr) return;
  const UInt32 n = NoteCount(display);
  // The list is detached before any item is disposed, so a lookup made during disposal finds no
  // notes. The count was taken above because NoteCount gives 0 from here on.
  Handle list = r->notes;
  r->notes = nullptr;
  r->noteCount = 0;
  if (list == nullptr) return;
  for (UInt32 i = 0; i < n; ++i) {
    DisplayNoteEntry e = reinterpret_cast<DisplayNoteEntry*>(*list)[i];
    if (e.sourceCount >= 2 && e.sources != nullptr) DisposeHandle(e.sources);
    if (e.note != 0 && OMObjectIsReallyHere(e.note)) OMDisposeObject(&e.note);
  }
  DisposeHandle(list);
}

void PlaceAllNotes(ObjectID display) {
  for (UInt32 n = 1; n <= NoteCount(display); ++n) PlaceNote(display, n);
}

OMStatus AddNote(DisplayNoteMessage& m) {
  const ObjectID self = m.header.target;
  if (DisplayOfObject(self) == nullptr || m.text == nullptr) return kOMNotHandled;
  OMStatus status = Announce(self);
  if (status != kOMDone) return status;
  const SInt32 match = NoteShowing(self, m.text);
  if (match >= 0) return AddSource(self, UInt32(match), m.source) ? kOMDone : OMStatus(memFullErr);
  ObjectID note = ViewNewAnchoredTextItem(ViewItemGetView(self), self, m.text);
  if (note == 0) return memFullErr;
  if (m.flag != 0) ViewItemSendWithByte(note, kItemVolatileNote, kItemSetFlags);
  DisplayNoteEntry entry{};
  entry.note = note;
  entry.sourceCount = m.source == 0 ? 0 : 1;
  entry.source = m.source;
  // Until the entry is stored the list does not know the new item, so a failed append must dispose
  // of it here.
  if (!AppendEntry(self, entry)) {
    OMDisposeObject(&note);
    return memFullErr;
  }
  PlaceNote(self, NoteCount(self));
  OMSendSimpleMsg(self, kItemInvalidateExtent);
  return kOMDone;
}

// The scan covers the whole list before anything moves.
OMStatus PlaceNotesUnlessMoved(ObjectID display) {
  const UInt32 n = NoteCount(display);
  for (UInt32 i = 0; i < n; ++i)
    if (ViewItemTestFlags(NoteAt(display, i).note, kItemPlacedByUser) != 0) return kOMDone;
  PlaceAllNotes(display);
  return kOMDone;
}

OMStatus RemoveVolatileNotes(ObjectID display) {
  bool removed = false;
  UInt32 i = 0;
  while (i < NoteCount(display)) {
    const ObjectID note = NoteAt(display, i).note;
    if (ViewItemTestFlags(note, kItemVolatileNote) == 0) {
      ++i;
      continue;
    }
    // Announced once, and only when there is a volatile note to remove. A refusal therefore comes
    // before the first removal and leaves the list whole.
    if (!removed) {
      const OMStatus status = Announce(display);
      if (status != kOMDone) return status;
    }
    removed = true;
    EraseNoteEntry(display, i);
    DiscardNoteItem(display, note);
  }
  if (!removed) return kOMDone;
  for (UInt32 n = 1; n <= NoteCount(display); ++n) {
    OMSendSimpleMsg(NoteAt(display, n - 1).note, kItemInvalidate);
    PlaceNote(display, n);
  }
  return kOMDone;
}

OMStatus RemoveAllNotes(ObjectID display) {
  if (NoteCount(display) == 0) return kOMDone;
  const OMStatus status = Announce(display);
  if (status != kOMDone) return status;
  // This pass only redraws and deselects. The entries stay until DisposeNotes, so the index
  // remains valid throughout.
  for (UInt32 i = 0; i < NoteCount(display); ++i) {
    const ObjectID note = NoteAt(display, i).note;
    OMSendSimpleMsg(note, kItemInvalidate);
    CompositeDeselectPart(display, note);
  }
  DisposeNotes(display);
  return kOMDone;
}

}  // namespace nbdisplay
