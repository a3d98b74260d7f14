/*
** TDisplayObject (class 98): the composite in which an analysis shows a
** table or a graph in a view. Its parts are its innards, an automatic bold
** title and stacked notes (display_object_notes.cpp); its stored block is
** in display_object_store.cpp.
**
** The class is abstract: tables and graphs allocate the record (with their
** own fields behind DisplayObjectRecord) and answer what depends on their
** content (1409, their own 1405 and 1412 points, 1508). Innards are reached
** only through messages: 1425 tells one its display, the named-parameter
** messages (the display's "Title" among them) go to the first innard's
** parameter store.
**
** Every change of a stored field is announced first (kind 0) and is not
** made when the announcement is refused, so undo restores it. A display
** whose last innard went away removes itself from its view inside the same
** change notice, and nothing of it is touched afterwards.
*/
#include <algorithm>
#include <cstring>

#include "analysis.h"
#include "floating_windows.h"
#include "draw/composite_internal.h"
#include "draw/display_object_internal.h"
#include "draw/view_items_internal.h"
#include "item_geometry.h"
#include "item_view_services.h"
#include "memory_wrappers.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_selections.h"
#include "platform/memory/memory.h"
#include "view_text.h"

namespace nbdisplay {

// Answers 0 when the object has no display record, and callers read 0 as "no innard".
ObjectID FirstInnard(ObjectID display) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  return r == nullptr ? 0 : nbdraw::ListAt(r->innards, 0);
}

bool HasInnard(ObjectID display, ObjectID innard) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  return r != nullptr && nbdraw::ListContains(r->innards, innard);
}

UInt32 InnardCount(ObjectID display) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  return r == nullptr ? 0 : nbdraw::ListCount(r->innards);
}

}  // namespace nbdisplay

namespace {

using namespace nbdisplay;
using nbdraw::ListAt;
using nbdraw::ListCount;

/* The "Title" parameter's key. */
const unsigned char kTitleKey[] = "\x05Title";
/* The text a new title item starts with, before its first build. */
const unsigned char kTitlePlaceholder[] = "\x01 ";
/* The smallest size a display accepts when resized. */
constexpr SInt16 kDisplayMinimumSize = 16;

OMStatus Announce(ObjectID display) { return OMImChanging(display, kDisplayChangeEdit); }

// An innard already in the list counts as success, so adding it twice leaves one entry. False
// means the display has no record or the append failed.
bool AppendInnard(ObjectID display, ObjectID innard) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr) return false;
  if (nbdraw::ListContains(r->innards, innard)) return true;
  // The append works on a local handle, because it may allocate and so move the record that holds
  // the field.
  Handle list = r->innards;
  const bool ok = nbdraw::ListAppend(&list, innard);
  // The list goes back through a freshly fetched record whether or not the append succeeded, so
  // the field always matches what the append left behind.
  if ((r = DisplayOfObject(display)) != nullptr) r->innards = list;
  return ok;
}

// Removing an innard that is not listed does nothing, so callers need not check first. The innard
// object itself is not disposed here.
void RemoveInnard(ObjectID display, ObjectID innard) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr || !nbdraw::ListRemove(r->innards, innard)) return;
  // An emptied list is disposed and the field set to nil, which keeps nil as the stored form of
  // "no innards".
  if (ListCount(r->innards) == 0) {
    DisposeHandle(r->innards);
    r->innards = nullptr;
  }
}

// Loops that send messages walk such a copy, since a handler may change the display's own list
// meanwhile. The caller disposes it. Nil stands for no innards and also for a copy that could not
// be made.
Handle CopyOfInnards(ObjectID display) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr || r->innards == nullptr) return nullptr;
  // HandToHand replaces the handle variable it is given, so it gets a local one and the record
  // keeps its own list.
  Handle copy = r->innards;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// With no settings, the block carries only the kInnardKeepBlock mark in its analysis field;
// otherwise the whole settings block is sent along.
OMStatus SendInnardItsDisplay(ObjectID innard, ObjectID display, const DisplaySourceRecord* settings) {
  InnardAttachMessage m{};
  m.header.target = innard;
  m.header.code = kInnardAttachToDisplay;
  m.display = display;
  if (settings != nullptr) m.block = *settings;
  else m.block.analysis = kInnardKeepBlock;
  return OMSendMessage(&m.header);
}

/* ---- Lifecycle ---- */

OMStatus Initialise(OMMessage* message) {
  // The inherited handler runs first, and the display's own fields are filled in only when it
  // succeeded.
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  DisplayObjectRecord* r = DisplayOf(OMArgs<OMCreateMessage>(message).data);
  if (r == nullptr) return nilHandleErr;
  r->innards = nullptr;
  r->title = 0;
  r->titleShown = 1;
  r->noteCount = 0;
  r->notes = nullptr;
  // A new display starts with its title on hold: the change notice builds no title until
  // kDisplayReleaseTitle clears this.
  r->titleOnHold = 1;
  r->numberInfo = kDisplayInitialNumberInfo;
  return kOMDone;
}

OMStatus Dispose(OMMessage* message) {
  // Anything but kOMDone from the inherited handler ends the disposal here, before the innards,
  // title or notes are touched.
  const OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  const ObjectID self = message->target;
  DisplayObjectRecord* r = DisplayOf(message->data);
  if (r == nullptr) return status;
  /* The lists leave the record before their objects go, so nothing the
     disposals send finds them half taken apart. */
  Handle innards = r->innards;
  ObjectID title = r->title;
  r->innards = nullptr;
  r->title = 0;
  IdListDisposeAll(&innards);
  // The title may have been disposed already by another route, so its presence is checked before
  // it is disposed.
  if (title != 0 && OMObjectIsReallyHere(title)) OMDisposeObject(&title);
  DisposeNotes(self);
  return status;
}

// The display can only narrow the inherited verdict: a 0 from there stays 0, and a 1 survives only
// if the display's own fields pass too.
OMStatus Validate(OMValidateMessage& m) {
  if (OMInheritMessage(&m.header) != kOMDone) return kOMNotHandled;
  if (m.valid == 0) return kOMDone;
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  if (r == nullptr) {
    m.valid = 0;
    return kOMDone;
  }
  // ValidHandle comes first, so the ids of a list are read only when its handle is good. A nil
  // list is valid.
  const bool innardsValid = r->innards == nullptr || (ValidHandle(r->innards) && IdListAllValid(r->innards));
  m.valid = OMValidOrNoObject(r->title) && innardsValid && (r->notes == nullptr || ValidHandle(r->notes)) ? 1 : 0;
  return kOMDone;
}

/* ---- Innards ---- */

OMStatus AddInnard(DisplayObjectIdMessage& m) {
  // The announcement comes before any change, so a refusal leaves both the innard and the list as
  // they were. The innard then learns its display, is made dependent and attached to the view, and
  // enters the list last.
  const ObjectID self = m.header.target;
  const ObjectID innard = m.object;
  if (innard == 0 || DisplayOfObject(self) == nullptr) return kOMNotHandled;
  const OMStatus status = Announce(self);
  if (status != kOMDone) return status;
  SendInnardItsDisplay(innard, self, nullptr);
  OMMakeDependent(innard, self);
  ViewItemAttach(innard, ViewItemGetView(self), self);
  return AppendInnard(self, innard) ? kOMDone : OMStatus(memFullErr);
}

/* The innard's answers to 1425 and 501 are its own class's business: the
   display keeps an innard that records nothing. */
OMStatus CreateInnard(DisplaySourceMessage& m) {
  const ObjectID self = m.header.target;
  if (DisplayOfObject(self) == nullptr) return kOMNotHandled;
  // The settings are copied out of the message before anything is created or sent, and the innard
  // is given this copy further down.
  const DisplaySourceRecord settings = m.source;
  // With class 0 no innard is made, but the two closing messages are still sent to the display.
  if (m.innardClass != 0) {
    if (const ObjectID owner = ViewItemGetOwner(self)) OMMakeDependent(self, owner);
    ObjectID innard = OMSimpleNewObject(m.innardClass, self);
    if (innard == 0) return memFullErr;
    OMStatus status = OMMakeDependent(innard, self);
    if (status == kOMDone && !AppendInnard(self, innard)) status = memFullErr;
    if (status != kOMDone) {
      // This also covers an append that failed, because removing an unlisted innard does nothing.
      // The id leaves the list before the object goes, so the list never names a disposed innard.
      RemoveInnard(self, innard);
      OMDisposeObject(&innard);
      return status;
    }
    // The innard is already listed when it receives its settings, so a handler that asks the
    // display for its innards finds it.
    SendInnardItsDisplay(innard, self, &settings);
    ViewItemAttach(innard, ViewItemGetView(self), self);
  }
  OMSendSimpleMsg(self, kDisplayInnardCreated);
  OMSendSimpleMsg(self, kItemInvalidateExtent);
  return kOMDone;
}

/* 1407: an innard disposed before its change notice arrived counts as
   none, as in the part list, so that a caller asking whether anything is
   left is not told about an object that is gone. */
OMStatus LastInnard(DisplayObjectIdMessage& m) {
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  m.object = 0;
  // The index runs from the count down to 1 and reads entry i - 1, stopping at the first innard
  // still present. With three innards of which the last is gone, the answer is the second; with
  // none left it stays 0, still with kOMDone.
  for (UInt32 i = r == nullptr ? 0 : ListCount(r->innards); i > 0 && m.object == 0; --i) {
    const ObjectID innard = ListAt(r->innards, i - 1);
    if (OMObjectIsReallyHere(innard)) m.object = innard;
  }
  return kOMDone;
}

// A display without innards answers kOMNotHandled, so the sender can tell that there was no
// parameter store to ask.
OMStatus ForwardToFirstInnard(OMMessage* message) {
  const ObjectID innard = FirstInnard(message->target);
  return innard == 0 ? kOMNotHandled : OMForwardMessage(message, innard);
}

/* 1755: the first innard in a new handle the asker disposes. */
OMStatus FirstInnardList(ViewAnalysisDisplaysMessage& m) {
  const ObjectID innard = FirstInnard(m.header.target);
  if (innard == 0) return kOMNotHandled;
  Handle list = NewHandle(sizeof(ObjectID));
  if (list == nullptr) return memFullErr;
  *reinterpret_cast<ObjectID*>(*list) = innard;
  m.count = 1;
  m.displays = list;
  m.made = 1;
  return kOMDone;
}

/* ---- Sources and the options dialog ---- */

OMStatus Sources(DataSourceMessage& m) {
  // Collects the distinct sources of all innards. Sources 7, 7 and 9 give count 2 and a list of 7
  // and 9, with the single source left 0; sources 7 and 7 give count 1, source 7 and no list. The
  // caller disposes a returned list.
  m.count = 0;
  m.source = 0;
  m.sources = nullptr;
  if (DisplayOf(m.header.data) == nullptr) return kOMNotHandled;
  // Each innard is sent a message inside the loop, so the loop walks a copy of the list.
  Handle innards = CopyOfInnards(m.header.target);
  Handle found = nullptr;
  OMStatus status = kOMDone;
  for (UInt32 i = 0; i < ListCount(innards) && status == kOMDone; ++i) {
    DataSourceMessage ask{};
    ask.header.target = ListAt(innards, i);
    ask.header.code = kAnalysisDataSource;
    ask.sourceClass = m.sourceClass;
    status = OMSendMessage(&ask.header);
    // A list that comes back with an innard's answer is disposed at once, even after an error,
    // because only the count and the single source are used.
    if (ask.sources != nullptr) DisposeHandle(ask.sources);
    if (status != kOMDone) break;
    // An innard with several sources of its own makes the whole query kOMNotHandled, and what was
    // collected so far is thrown away.
    if (ask.count > 1) status = kOMNotHandled;
    else if (ask.count == 1 && !nbdraw::ListContains(found, ask.source) && !nbdraw::ListAppend(&found, ask.source))
      status = memFullErr;
  }
  if (innards != nullptr) DisposeHandle(innards);
  if (status != kOMDone) {
    if (found != nullptr) DisposeHandle(found);
    return status;
  }
  const UInt32 n = ListCount(found);
  // The count field is a signed 16-bit number, so it stops at 32767 while the list itself keeps
  // all its entries.
  m.count = SInt16(std::min<UInt32>(n, 0x7FFF));
  if (n == 1) m.source = ListAt(found, 0);
  if (n >= 2) {
    m.sources = found;
    // Ownership passes to the message here; clearing the local keeps the disposal below from
    // freeing the caller's list.
    found = nullptr;
  }
  if (found != nullptr) DisposeHandle(found);
  return kOMDone;
}

OMStatus RunOptionsOfSources(OMMessage* message) {
  UInt16 count = 0;
  ObjectID single = 0;
  Handle list = nullptr;
  // Finding no sources is not an error: no dialog opens and the answer is kOMDone. A list that
  // came back anyway is still disposed.
  if (GetDisplaySourceList(message->target, kTAnalysisClass, &count, &single, &list) != kOMDone || count == 0) {
    if (list != nullptr) DisposeHandle(list);
    return kOMDone;
  }
  OMStatus status = kOMDone;
  // The source query returns a list only for two or more sources, so a nil list means the one
  // source is in `single`.
  if (list == nullptr) {
    status = DoAnalysisParametersDialog(single, 1, 1, 1);
  } else {
    // The dialogs run from the last source to the first and stop at the first status other than
    // kOMDone. The smaller of count and list length bounds the loop, so it cannot read past the
    // list.
    for (UInt32 i = std::min<UInt32>(count, ListCount(list)); i > 0 && status == kOMDone; --i)
      status = DoAnalysisParametersDialog(ListAt(list, i - 1), 1, 1, 1);
    DisposeHandle(list);
  }
  return status;
}

/* ---- The title ---- */

/* Value `i` of the "Title" parameter in a new handle; nil when missing. */
Handle TitleValue(ObjectID display, UInt32 i, OMStatus* status) {
  *status = kOMDone;
  // The value is read in two passes: the first, without a buffer, gets its size, the second fills
  // a handle of that size. A missing value returns nil with status kOMDone; only a failed
  // allocation sets an error.
  UInt32 size = 0;
  if (ParameterFindIthValue(display, kTitleKey, i, &size, nullptr) != kOMDone) return nullptr;
  Handle value = NewHandle(Size(size));
  if (value == nullptr) {
    *status = memFullErr;
    return nullptr;
  }
  UInt32 got = size;
  // The handle is locked because a raw pointer into it is passed to a call that may move memory.
  HLock(value);
  const OMStatus found = size == 0 ? kOMDone : ParameterFindIthValue(display, kTitleKey, i, &got, *value);
  HUnlock(value);
  // If the second read fails or reports another size, the value is emptied rather than left half
  // filled. BuildTitle takes an empty first value as no text.
  if (found != kOMDone || got != size) SetHandleSize(value, 0);
  return value;
}

OMStatus MakeTitleItem(ObjectID self) {
  const ObjectID title = ViewNewAnchoredTextItem(ViewItemGetView(self), self, kTitlePlaceholder);
  if (title == 0) return memFullErr;
  // Creating the item can move the record, so it is fetched only now.
  DisplayObjectRecord* r = DisplayOfObject(self);
  if (r == nullptr) return nilHandleErr;
  // The title is recorded before it is styled, so if the style message fails the item still
  // belongs to the display and the next build reuses it.
  r->title = title;
  ItemStyleAttributes style{};
  style.present = 0x0002;
  style.face = bold;
  ItemStyleMessage m{};
  m.header.target = title;
  m.header.code = kItemSetStyle;
  m.style = &style;
  m.allParts = 1;
  return OMSendMessage(&m.header);
}

/* The title text: value 1 without its length byte, then all of value 2.
   The text block holds at most kTextBlockMaxLength characters, so what
   lies past that is left off. */
OMStatus SetTitleText(ObjectID title, Handle value1, Handle value2) {
  // Value 1 must hold at least its length byte, which the caller checks. With 6 bytes in value 1
  // and 4 in value 2, the total is 9: five bytes from offset 1, then four. As length1 is capped
  // first, length1 - 1 never exceeds the total and the first copy fits.
  const Size length1 = std::min<Size>(GetHandleSize(value1), kTextBlockMaxLength);
  const Size length2 = value2 == nullptr ? 0 : GetHandleSize(value2);
  const Size total = std::min<Size>(length1 - 1 + length2, kTextBlockMaxLength);
  Handle joined = NewHandle(total);
  if (joined == nullptr) return memFullErr;
  std::memcpy(*joined, *value1 + 1, size_t(length1 - 1));
  if (total > length1 - 1) std::memcpy(*joined + (length1 - 1), *value2, size_t(total - (length1 - 1)));
  // The copies above do not move memory, so the lock is needed only now, when a pointer into the
  // handle goes out with the message.
  HLock(joined);
  const OMStatus status = ViewItemSend591(title, *joined, SInt16(total));
  DisposeHandle(joined);
  return status;
}

OMStatus BuildTitle(ObjectID self) {
  OMStatus status = kOMDone;
  Handle value1 = TitleValue(self, 1, &status);
  // Value 2 is looked up only when value 1 exists, since it is merely appended to it.
  Handle value2 = status == kOMDone && value1 != nullptr ? TitleValue(self, 2, &status) : nullptr;
  DisplayObjectRecord* r = DisplayOfObject(self);
  if (r == nullptr) status = nilHandleErr;
  // The title item is made on the first build that needs it and reused by later ones.
  if (status == kOMDone && r->title == 0) status = MakeTitleItem(self);
  // Making the item sends messages, so the earlier record pointer may be stale.
  r = DisplayOfObject(self);
  // Without a first value, or with an empty one, the text is left alone: a new title keeps its
  // placeholder and an existing one its old text.
  if (status == kOMDone && value1 != nullptr && GetHandleSize(value1) > 0)
    status = SetTitleText(r->title, value1, value2);
  if (status == kOMDone) {
    DisplayObjectPlaceTitle(self);
    OMSendSimpleMsg(self, kItemInvalidateExtent);
  } else if ((r = DisplayOfObject(self)) != nullptr) {
    // A failed build puts the title back on hold, so later change notices do not try again until
    // it is released.
    r->titleOnHold = 1;
  }
  if (value1 != nullptr) DisposeHandle(value1);
  if (value2 != nullptr) DisposeHandle(value2);
  return status;
}

OMStatus ReleaseTitle(ObjectID self) {
  DisplayObjectRecord* r = DisplayOfObject(self);
  // A title that is not on hold needs no change, and so no announcement either.
  if (r == nullptr || r->titleOnHold == 0) return kOMDone;
  const OMStatus status = Announce(self);
  if (status != kOMDone) return status;
  // Announcing sends messages, so the record is fetched again rather than written through the old
  // pointer.
  DisplayOfObject(self)->titleOnHold = 0;
  return kOMDone;
}

/* ---- Points ---- */

/* 1405: the bounds brought up to date by asking the extent; the extent
   itself is put back and marked invalid, since the notes about to be
   placed will change it. */
OMStatus NotePoint(DisplayPointMessage& m) {
  const ObjectID self = m.header.target;
  ViewItemRecord* r = nbdraw::ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  const Rect before = r->extent;
  nbdraw::AskRect(self, kItemGetExtent2);
  if ((r = nbdraw::ItemOf(OMGetObjectData(self))) == nullptr) return nilHandleErr;
  r->extent = before;
  r->extentValid = 0;
  // Point takes the vertical value first: bounds with left 20 and bottom 110 give v 110 and h 20,
  // the bottom left corner from which the notes are placed.
  m.point = Point{r->bounds.bottom, r->bounds.left};
  return kOMDone;
}

// Answers the top left corner of the stored bounds, without asking for the extent as NotePoint
// does.
OMStatus TitlePoint(DisplayPointMessage& m) {
  ViewItemRecord* r = nbdraw::ItemOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  m.point = Point{r->bounds.top, r->bounds.left};
  return kOMDone;
}

/* ---- Parts ---- */

OMStatus PartList(ComPartListMessage& m) {
  m.list = DisplayObjectListComponents(m.header.target, m.includeHidden != 0);
  return kOMDone;
}

OMStatus PartLeaves(ItemIdsMessage& m) {
  // Drops whatever reference the record holds to the part, be it title, innard or note; the steps
  // that do not apply do nothing. The part itself is not disposed here, and the inherited handler
  // runs last, when the display no longer names it.
  const ObjectID self = m.header.target;
  const ObjectID part = m.first;
  if (DisplayObjectRecord* r = DisplayOf(m.header.data); r != nullptr && r->title == part) r->title = 0;
  RemoveInnard(self, part);
  if (const SInt32 entry = FindNote(self, part); entry >= 0) EraseNoteEntry(self, UInt32(entry));
  return OMInheritMessage(&m.header);
}

OMStatus MayDelete(ComPartMessage& m) {
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  // Only the title and the notes may be deleted, not innards. The test for part 0 matters because
  // an absent title is also stored as 0 and would otherwise match.
  m.answer = r != nullptr && m.part != 0 && (m.part == r->title || FindNote(m.header.target, m.part) >= 0) ? 1 : 0;
  return kOMDone;
}

OMStatus DeletePart(ComPartMessage& m) {
  const ObjectID self = m.header.target;
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  // Part 0 is passed on at once, or it would match the stored 0 of a display without a title.
  if (r == nullptr || m.part == 0) return OMInheritMessage(&m.header);
  if (m.part == r->title) {
    /* A deleted title is only hidden: it stays stored and comes back
       among the hidden parts. */
    if (r->titleShown != 0 && Announce(self) == kOMDone) {
      // The flag is cleared before the item is invalidated and deselected, so a handler that lists
      // the visible parts no longer finds the title.
      DisplayOfObject(self)->titleShown = 0;
      OMSendSimpleMsg(m.part, kItemInvalidate);
      CompositeDeselectPart(self, m.part);
    }
    // The inherited handler is skipped for the title, so that the item survives and can be shown
    // again.
    return kOMDone;
  }
  if (const SInt32 entry = FindNote(self, m.part); entry >= 0) {
    // Erasing takes out the entry and its source list but not the note item, which is left to the
    // inherited handler.
    if (Announce(self) == kOMDone) EraseNoteEntry(self, UInt32(entry));
  } else if (HasInnard(self, m.part) && Announce(self) == kOMDone) {
    RemoveInnard(self, m.part);
  }
  return OMInheritMessage(&m.header);
}

OMStatus PartBalloon(ItemBalloonMessage& m) {
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  SInt16 entry = 0;
  if (r != nullptr && m.part != 0 && m.part == r->title) entry = kDisplayTitleBalloon;
  else if (m.part != 0 && FindNote(m.header.target, m.part) >= 0) entry = kDisplayNoteBalloon;
  // Innards and unknown parts have no balloon entry of their own and go to the inherited handler.
  if (entry == 0) return OMInheritMessage(&m.header);
  m.rect = ViewItemGetRect(m.part, kItemGetBounds);
  Handle text = nullptr;
  SInt16 length = 0;
  m.found = nbdraw::WstListEntry(kDisplayBalloonList, entry, &text, &length) ? 1 : 0;
  m.text = text;
  m.length = length;
  return kOMDone;
}

OMStatus PlaceParts(ObjectID self) {
  PlaceNotesUnlessMoved(self);
  // Placing the notes sends messages, so the record is read only afterwards. A missing or hidden
  // title is not placed.
  DisplayObjectRecord* r = DisplayOfObject(self);
  if (r == nullptr || r->title == 0 || r->titleShown == 0) return kOMDone;
  return OMSendSimpleMsg(r->title, kItemPlaceAtAnchor);
}

/* ---- Number format ---- */

OMStatus GetNumberInfo(DisplayNumberInfoMessage& m) {
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  if (m.header.target == 0 || r == nullptr) return kOMNotHandled;
  m.info = r->numberInfo;
  return kOMDone;
}

OMStatus SetNumberInfo(DisplayNumberInfoMessage& m) {
  const ObjectID self = m.header.target;
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  // Setting the format it already has returns before the announcement, so no change is reported
  // and nothing is recorded for undo.
  if (std::memcmp(&r->numberInfo, &m.info, sizeof m.info) == 0) return kOMDone;
  const OMStatus status = Announce(self);
  if (status != kOMDone) return status;
  DisplayOfObject(self)->numberInfo = m.info;
  return kOMDone;
}

/* ---- Change notice ---- */

Rect ExtentOf(ObjectID item) { return nbdraw::AskRect(item, kItemGetExtent2); }

/* Innards the notice says were disposed leave the list and the notes'
   sources. */
OMStatus DropDisposedInnards(ObjectID self, Handle enquirer) {
  // Forgetting an innard shortens the display's list, so the loop walks a copy and skips none.
  Handle innards = CopyOfInnards(self);
  OMStatus status = kOMDone;
  bool announced = false;
  for (UInt32 i = 0; i < ListCount(innards); ++i) {
    const ObjectID innard = ListAt(innards, i);
    if (LevelOfObjectsChange(enquirer, innard) != kChangeDisposed) continue;
    // The change is announced once, before the first innard is dropped. With two disposed innards
    // there is one announcement and two removals; if it is refused, neither is removed.
    if (!announced && (status = Announce(self)) != kOMDone) break;
    announced = true;
    DisplayObjectForgetInnard(self, innard);
  }
  if (innards != nullptr) DisposeHandle(innards);
  return status;
}

void DropDisposedSelectedParts(ObjectID self, Handle enquirer) {
  // Deselecting changes the selection list, hence the copy. The loop ends early when a deselection
  // fails or no selection is left.
  Handle selected = nbdraw::CopyOfSelected(self);
  for (UInt32 i = 0; i < ListCount(selected); ++i) {
    const ObjectID part = ListAt(selected, i);
    if (LevelOfObjectsChange(enquirer, part) != kChangeDisposed) continue;
    if (CompositeDeselectPart(self, part) != kOMDone || nbdraw::SelectedOf(self) == nullptr) break;
  }
  if (selected != nullptr) DisposeHandle(selected);
}

/* Tells the view how far the display's top-left corner moved and how its
   extent changed, so that it can move the items around it. */
OMStatus TellViewOfResize(ObjectID view, ObjectID self, const Rect& old, const Rect& now) {
  // A shift below 2 on both axes counts as no move, but once either axis reaches 2 both
  // differences are used. From top 100, left 50 to top 97, left 49 the offset is v 3, h 1; to top
  // 99, left 50 it is zero.
  Point offset{0, 0};
  if (std::abs(old.top - now.top) >= 2 || std::abs(old.left - now.left) >= 2)
    offset = Point{SInt16(old.top - now.top), SInt16(old.left - now.left)};
  // A negative old corner is added back: from top -5 to top 0 the difference is -5, and taking
  // away -5 brings v to 0.
  if (old.top < 0) offset.v = SInt16(offset.v - old.top);
  if (old.left < 0) offset.h = SInt16(offset.h - old.left);
  // Equal extents alone do not end it: an offset left by a negative old corner is still reported.
  if (offset.h == 0 && offset.v == 0 && EqualRect(&old, &now)) return kOMDone;
  // The caller passes 0 for a display it has just removed, which can no longer announce anything.
  if (self != 0) {
    const OMStatus status = OMImChanging(self, kDisplayChangeSize);
    if (status != kOMDone) return status;
  }
  return ViewItemSend574(view, self, offset, &old, &now);
}

OMStatus ChangeNotice(OMChangeNoticeMessage& m) {
  ObjectID self = m.header.target;
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  if (r == nullptr) return kOMNotHandled;
  // Copied by value, because the record may move or go away with the display before the view is
  // told.
  const Rect old = r->previousExtent;
  Rect now = old;
  OMStatus status = DropDisposedInnards(self, m.enquirer);
  if (status != kOMDone) return status;
  // The view is fetched while the display still exists, since both branches need it afterwards.
  const ObjectID view = ViewItemGetView(self);
  if (InnardCount(self) == 0) {
    // The last innard is gone, so the display goes too. Clearing `self` keeps the rest from
    // touching it, and `now` still equals `old`, so the view is told only if the old top or left
    // was negative.
    ViewDeleteItem(view, self);
    self = 0;
  } else {
    DropDisposedSelectedParts(self, m.enquirer);
    if ((r = DisplayOfObject(self)) != nullptr && r->titleOnHold == 0) {
      // The build goes through a message, so a derived class can answer it. An error ends the
      // notice before the notes are placed and the view is told.
      if ((status = OMSendSimpleMsg(self, kDisplayBuildTitle)) != kOMDone) return status;
      nbfloating::ConfigureResultsBrowser(view);
    }
    if ((status = OMSendSimpleMsg(self, kDisplayPlaceNotes)) != kOMDone) return status;
    // The extent is measured last, once title and notes have settled, so that the view gets the
    // final size.
    now = ExtentOf(self);
  }
  return TellViewOfResize(view, self, old, now);
}

OMStatus AnswerByte(ItemByteMessage& m, UInt8 value) {
  m.value = value;
  return kOMDone;
}

}  // namespace

extern "C" {

// The list runs innards last to first, then the title, then notes first to last: innards 11 and
// 12, title 20 and notes 31 and 32 give 12, 11, 20, 31, 32. A hidden title is included only on
// request. The caller disposes the list.
Handle DisplayObjectListComponents(ObjectID display, Boolean includeHidden) {
  DisplayObjectRecord* r = DisplayOfObject(display);
  if (r == nullptr) return nullptr;
  Handle innards = CopyOfInnards(display);
  Handle parts = nullptr;
  bool ok = true;
  for (UInt32 i = ListCount(innards); i > 0 && ok; --i) {
    const ObjectID innard = ListAt(innards, i - 1);
    // Innards already disposed but not yet dropped by a change notice are left out.
    if (OMObjectIsReallyHere(innard)) ok = nbdraw::ListAppend(&parts, innard);
  }
  if (innards != nullptr) DisposeHandle(innards);
  r = DisplayOfObject(display);
  if (ok && r != nullptr && r->title != 0 && (r->titleShown != 0 || includeHidden))
    ok = nbdraw::ListAppend(&parts, r->title);
  const UInt32 notes = NoteCount(display);
  for (UInt32 i = 0; i < notes && ok; ++i) ok = nbdraw::ListAppend(&parts, NoteAt(display, i).note);
  // A failed append discards what was gathered, so callers get a complete list or nil, never part
  // of one.
  if (parts != nullptr && (!ok || ListCount(parts) == 0)) {
    DisposeHandle(parts);
    parts = nullptr;
  }
  return parts;
}

// Despite its name this places the title, not a note. A title the user has moved keeps its
// position.
void DisplayObjectUpdateNote(Handle data, ObjectID display) {
  DisplayObjectRecord* r = DisplayOf(data);
  if (r == nullptr || r->title == 0) return;
  const ObjectID title = r->title;
  if (ViewItemTestFlags(title, kItemPlacedByUser) != 0) return;
  DisplayPointMessage ask{};
  // The point is asked for by message rather than read from the bounds, so that a table or graph
  // can answer with its own.
  ask.header.target = display;
  ask.header.code = kDisplayTitlePoint;
  if (OMSendMessage(&ask.header) != kOMDone) return;
  ViewItemPlaceAt(title, 6, ask.point);
  // The anchor is set after the placing, once the title stands at its new position.
  ViewItemAnchorTo(title, display);
}

/* The display's own name for the same placing, by its object alone. */
void DisplayObjectPlaceTitle(ObjectID display) { DisplayObjectUpdateNote(OMGetObjectData(display), display); }

// Takes the innard out of the list and out of the notes' sources, which can dispose notes that
// depended on it alone. It announces nothing, so a caller that needs undo must announce first.
void DisplayObjectForgetInnard(ObjectID display, ObjectID innard) {
  RemoveInnard(display, innard);
  DropNoteSource(display, innard);
}

OMStatus TDisplayObject(OMMessage* message) {
  switch (message->code) {
    case kOMClassInitialize:
    case kOMClassDispose:
    case kOMClassAcknowledge:
    case kOMClassNotice:
    case kDisplayObjectSync: return kOMDone;
    // The class is abstract, so creating and cloning are declined here and left to the table and
    // graph classes.
    case kOMCreate:
    case kOMClone:
    case kOMResolvePath: return kOMNotHandled;
    case kOMInitializeData: return Initialise(message);
    case kOMDispose: return Dispose(message);
    case kOMFlatten: return Flatten(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return Unflatten(OMArgs<UnflattenMessage>(message));
    case kOMValidate: return Validate(OMArgs<OMValidateMessage>(message));
    case kOMChangeNotice: return ChangeNotice(OMArgs<OMChangeNoticeMessage>(message));
    case kItemCopyAsPicture:
    case kItemMovesAsUnit:
    case kItemHasText:
    case kItemHasOptions: return AnswerByte(OMArgs<ItemByteMessage>(message), 1);
    case kItemCountsAsOutput: OMArgs<ItemWordMessage>(message).value = 1; return kOMDone;
    case kItemMinimumSize:
      OMArgs<ItemSizeMessage>(message).size = Point{kDisplayMinimumSize, kDisplayMinimumSize};
      return kOMDone;
    case kItemPartDeselected: return PartLeaves(OMArgs<ItemIdsMessage>(message));
    case kItemOptionsAgain:
      // Only a value of 0 opens the dialogs of the sources; with any other value the inherited
      // handler answers.
      if (OMArgs<ItemByteMessage>(message).value == 0) return RunOptionsOfSources(message);
      return OMInheritMessage(message);
    // The display keeps no parameters of its own; these go unchanged to the first innard, which is
    // also where BuildTitle's "Title" lookups end up.
    case kAnalysisGetUsage:
    case kParameterAdd:
    case kParameterRemove:
    case kParameterFind:
    case kParameterCount:
    case kParameterIthId: return ForwardToFirstInnard(message);
    case kAnalysisDataSource: return Sources(OMArgs<DataSourceMessage>(message));
    case kComPartList: return PartList(OMArgs<ComPartListMessage>(message));
    case kComInnard: OMArgs<ItemWordMessage>(message).value = 0; return kOMDone;
    case kComMayDelete: return MayDelete(OMArgs<ComPartMessage>(message));
    case kComDeletePart: return DeletePart(OMArgs<ComPartMessage>(message));
    case kComPartBalloon: return PartBalloon(OMArgs<ItemBalloonMessage>(message));
    case kComPlaceParts: return PlaceParts(message->target);
    case kViewAnalysisDisplays: return FirstInnardList(OMArgs<ViewAnalysisDisplaysMessage>(message));
    case kDisplayObjectAddInnard: return AddInnard(OMArgs<DisplayObjectIdMessage>(message));
    case kDisplayBuildTitle: return BuildTitle(message->target);
    case kDisplayObjectAddNote: return AddNote(OMArgs<DisplayNoteMessage>(message));
    case kDisplayRemoveVolatile: return RemoveVolatileNotes(message->target);
    case kDisplayRemoveAllNotes: return RemoveAllNotes(message->target);
    case kDisplayNotePoint: return NotePoint(OMArgs<DisplayPointMessage>(message));
    case kDisplayObjectCreateInnard: return CreateInnard(OMArgs<DisplaySourceMessage>(message));
    case kDisplayObjectGetInnard: return LastInnard(OMArgs<DisplayObjectIdMessage>(message));
    case kDisplayReleaseTitle: return ReleaseTitle(message->target);
    case kDisplayPlaceNotes: return PlaceNotesUnlessMoved(message->target);
    case kDisplayTitlePoint: return TitlePoint(OMArgs<DisplayPointMessage>(message));
    case kDisplayObjectGetNumberInfo: return GetNumberInfo(OMArgs<DisplayNumberInfoMessage>(message));
    case kDisplayObjectSetNumberInfo: return SetNumberInfo(OMArgs<DisplayNumberInfoMessage>(message));
    default: return OMInheritMessage(message);
  }
}

}  // extern "C"
