/*
** The general change classes: TChange and its subclasses TSpecificChange,
** TChangeDependency, TNameChange, TChangeGrazer and TClipboardChange.
**
** A change object describes one change of one object. It is written into
** its transaction's stream in undo mode when it is recorded, and reading it
** back in undo mode is what undoes the change. Each class writes its own
** block first and then its parent's, so a stored change ends with the
** 28-byte TChange block, optionally followed by the snapshot of the object
** (its predecessor list and whatever the object writes for itself).
**
** A snapshot is restored by moving the object aside: its present state goes
** to a fresh id with the same per-document index, the stored state is read
** into the object's own id, and only when that succeeded is the fresh id
** (now holding the old present state) disposed. A failed restore swaps the
** entries back, so a failed undo leaves the object as it was. Stored words
** are little-endian, as every document's are.
*/
#include <algorithm>
#include <cstring>

#include "data_layer_hooks.h"
#include "objects/objects_classes.h"
#include "objects/registry_internal.h"
#include "om_changes.h"
#include "om_classes.h"
#include "om_flatten.h"
#include "om_messages.h"
#include "om_transactions.h"
#include "clipboard_hooks.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

using nbchange::CommonAnswer;
using nbchange::DataAs;
using nbchange::SetUpThenInherit;

// Answered when a change has no data handle, or one too small for the record the class expects.
constexpr OMStatus kNoData = nilHandleErr;
// First word of each block written here. The readers compare it before they use any other field,
// so a stream positioned at the wrong place is refused instead of being decoded as ids.
constexpr UInt32 kVersionTag = 0x00010001;
// Seven 32-bit words: tag, object, document, object index, kind, flag and class id. WriteChange
// and ReadChange must agree on these offsets.
constexpr UInt32 kChangeBlockSize = 28;
constexpr UInt32 kSpecificBlockSize = 12;
// Three words and the made byte at offset 12; byte 13 pads the block and is written as zero.
constexpr UInt32 kDependencyBlockSize = 14;
constexpr UInt32 kClipboardBlockSize = 16;
// TNameChange answers this for a wrong tag, where the other classes here answer
// kOMWrongRecordVersion.
constexpr OMStatus kNameChangeBadTag = 7;

/* A data handle of `size` bytes, cleared, when the message carries none. */
OMStatus EnsureData(Handle* data, Size size) {
  // A handle supplied with the message is accepted only when it can hold the record. A subclass
  // record begins with its parent's, so a handle made for the subclass also passes the parent's
  // smaller size check.
  if (*data != nullptr) return GetHandleSize(*data) >= size ? kOMDone : kNoData;
  *data = NewHandleClear(size);
  return *data == nullptr ? kOMNoMemory : kOMDone;
}

// Converts an object id to the form that the stream stores. Object 0 is not passed to
// FlattenObjectId and is written as 0.
UInt32 StoredIdOf(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0) FlattenObjectId(stream, writer, object, &stored);
  return stored;
}

OMStatus ReadBlock(ObjectID stream, UInt8* bytes, UInt32 size) { return DataStreamRead(stream, bytes, size); }

/* Reading a block in undo or plain mode: the message's data handle, made
   here when the subclass made none; `made` says which. */
struct ReadTarget {
  // A reference, so a handle made by TakeData is visible in the message to the parent class and to
  // the caller.
  UnflattenMessage& m;
  bool made = false;
};

// The most derived class reads its block first and so calls this first, making a handle of its
// full record size. When the message then goes up to the parent, the parent finds that handle,
// keeps made false and fills in its part at the front.
OMStatus TakeData(ReadTarget& t, Size size) {
  if (t.m.data != nullptr) return GetHandleSize(t.m.data) >= size ? kOMDone : kNoData;
  t.m.data = NewHandleClear(size);
  if (t.m.data == nullptr) return kOMNoMemory;
  t.made = true;
  return kOMDone;
}

// Releases the handle only at the level that made it. A parent that fails therefore leaves the
// subclass's handle alone, and the subclass drops it when the failure comes back; clearing made
// and the message's handle prevents a second disposal.
void DropMade(ReadTarget& t) {
  if (t.made && t.m.data != nullptr) DisposeHandle(t.m.data);
  if (t.made) t.m.data = nullptr;
  t.made = false;
}

/* ---- TChange ---- */

OMStatus SetChange(Handle data, ObjectID object, UInt32 kind, UInt32 flag) {
  // Checked before the record is touched, so an invalid id leaves the earlier values in place.
  if (!OMValidObjectID(object)) return kOMInvalidObject;
  ChangeData* d = DataAs<ChangeData>(data);
  if (d == nullptr) return kNoData;
  d->object = object;
  d->document = OMGetObjectDocument(object);
  d->kind = kind;
  d->flag = flag;
  return kOMDone;
}

OMStatus CreateChange(OMCreateMessage& m) {
  bool made = m.data == nullptr;
  OMStatus status = EnsureData(&m.data, sizeof(ChangeData));
  if (status != kOMDone) return status;
  // Without an init record the change keeps its present data and is filled in later by kChangeSet.
  if (m.initArg != 0) {
    const auto* init = reinterpret_cast<const ChangeInitRecord*>(m.initArg);
    status = SetChange(m.data, init->object, init->kind, init->flag);
    // Only a handle made in this call is released on failure; one that came with the message stays
    // with whoever supplied it.
    if (status != kOMDone && made) {
      DisposeHandle(m.data);
      m.data = nullptr;
    }
  }
  return status;
}

OMStatus WriteChange(FlattenMessage& m) {
  ChangeData* d = DataAs<ChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  // Copied out of the handle so that the calls below, which go through the object manager and the
  // stream, cannot leave a stale pointer in use.
  const ChangeData c = *d;
  UInt8 block[kChangeBlockSize];
  nble::PutU32(block, kVersionTag);
  nble::PutU32(block + 4, StoredIdOf(m.stream, m.header.target, c.object));
  nble::PutU32(block + 8, StoredIdOf(m.stream, m.header.target, c.document));
  nble::PutU32(block + 12, OMGetObjectIndex(c.object));
  nble::PutU32(block + 16, c.kind);
  nble::PutU32(block + 20, c.flag);
  // The class is stored as its id, not its class code; RestoreSnapshot passes this number straight
  // to OMUnFlatten.
  nble::PutU32(block + 24, OMGetObjectClass(c.object));
  OMStatus status = DataStreamWrite(m.stream, block, sizeof block);
  // A snapshot follows the block only in undo mode (1) and only for a change flagged as one. A
  // creation has none, because undoing it just disposes the object and needs no earlier state.
  if (status != kOMDone || m.mode != 1 || c.flag != kChangeSnapshot || c.kind == kChangeCreated) return status;
  // The order matters to RestoreSnapshot: the predecessor list comes first, then whatever the
  // object writes when it receives the same flatten message.
  status = FlattenObjectPredecessors(c.object, m.stream);
  if (status == kOMDone) status = OMForwardMessage(&m.header, c.object);
  return status;
}

// Exchanges class, flags and data between two ids and leaves the other entry fields where they
// are. Calling it a second time with the same ids undoes the first call, which is how a failed
// restore is put right.
void SwapEntries(ObjectID a, ObjectID b) {
  OMRegistry* r = nbom::Registry();
  OMObjectEntry* ea = nbom::ObjectAt(r, a);
  OMObjectEntry* eb = nbom::ObjectAt(r, b);
  std::swap(ea->classID, eb->classID);
  std::swap(ea->flags, eb->flags);
  std::swap(ea->data, eb->data);
}

// Disposes an object with undo recording switched off, so that clearing up during an undo is not
// itself recorded as a change. The earlier value is put back rather than a fixed one, since
// recording may already have been off.
void DisposeUnrecorded(ObjectID id) {
  OMRegistry* r = nbom::Registry();
  UInt8 saved = r->undoRecording;
  r->undoRecording = 0;
  OMDisposeObject(&id);
  r->undoRecording = saved;
}

/* Undo of a snapshot change: the stored state back into the object's id. */
OMStatus RestoreSnapshot(UnflattenMessage& m, const ChangeData& c, UInt32 storedIndex, ClassID storedClass) {
  ObjectID object = c.object;
  bool moveAside = false, wasReserved = false;
  OMObjectEntry* e = nbom::ValidObject(object);
  // There are three cases: a live object is moved aside; an id that is only reserved, with no
  // object in it, is moved aside as well; anything else sets object to 0, and then the predecessor
  // list is read but no state is restored.
  if (e != nullptr && e->classID != 0) {
    moveAside = true;
  } else if (e != nullptr && (e->flags & kOMObjectReserved) != 0) {
    moveAside = wasReserved = true;
  } else {
    object = 0;
  }
  UInt32 n = 0;
  Handle preds = nullptr;
  // Read before any entry is changed, so a failure here leaves the object untouched.
  OMStatus status = ReadObjectListFromStream(&n, &preds, m.stream);
  if (status != kOMDone) return status;
  ObjectID fresh = 0;
  if (moveAside) {
    // Announced while the id still holds the present state, so it has to come before the swap. A
    // reserved id has no present state to announce and is reported as a creation at the end
    // instead.
    if (!wasReserved) OMImChanging(object, c.kind);
    ObjectID document = OMGetObjectDocument(object);
    // Asks for one id with the stored index; a stored index of 0 means that no particular index is
    // requested.
    Handle ids = OMReserveBlockOfObjectIDs(1, document, storedIndex != 0 ? &storedIndex : nullptr);
    fresh = ids == nullptr ? 0 : *reinterpret_cast<ObjectID*>(*ids);
    if (ids != nullptr) DisposeHandle(ids);
    if (fresh == 0) {
      if (preds != nullptr) DisposeHandle(preds);
      return kOMNoMemory;
    }
    // From here the object's own id has the empty entry that will receive the stored state, and
    // fresh holds what was there before.
    SwapEntries(object, fresh);
  }
  if (object != 0) {
    // The object reads through a copy of the message, so what OMUnFlatten changes in it, such as
    // the data handle, does not replace the change's own data in m.
    UnflattenMessage inner = m;
    status = OMUnFlatten(storedClass, object, &inner);
    // This refusal counts as success without a restored object. With object set to 0 the
    // dependency loop and the creation notice are skipped, while the old state under fresh is
    // still disposed below.
    if (status == kOMHarmlessRefusal) {
      DisposeUnrecorded(object);
      object = 0;
      status = kOMDone;
    } else if (status != kOMDone) {
      // After the swap back the object has its old state again and fresh holds the partly read
      // one, which is then discarded.
      if (moveAside) {
        SwapEntries(object, fresh);
        DisposeUnrecorded(fresh);
      }
      if (preds != nullptr) DisposeHandle(preds);
      return status;
    }
  }
  if (moveAside) {
    // Armed only when fresh holds a real object; after a reserved id was moved aside there is just
    // the reservation to dispose. The state goes back to normal in both cases.
    if (nbom::ObjectAt(nbom::Registry(), fresh)->classID != 0) nbom::Registry()->disposeState = kOMDisposeArmed;
    DisposeUnrecorded(fresh);
    nbom::Registry()->disposeState = kOMDisposeNormal;
  }
  if (wasReserved && object != 0) OMImChanging(object, kChangeCreated);
  // Links are made again from the last predecessor to the first: with n = 3 the entries 2, 1 and 0
  // are used. Counting i from n down to 1 avoids an unsigned index passing below zero, and ids
  // stored as 0 are skipped.
  for (UInt32 i = n; object != 0 && preds != nullptr && i >= 1; --i) {
    ObjectID p = reinterpret_cast<ObjectID*>(*preds)[i - 1];
    if (p != 0) OMMakeDependent(p, object);
  }
  if (preds != nullptr) DisposeHandle(preds);
  return kOMDone;
}

// Fills the change's data from the stream and, in undo mode, carries out the reverse of the
// change. The subclasses reach it through OMInheritMessage after reading their own blocks, so the
// stream stands at the 28-byte block here.
OMStatus ReadChange(UnflattenMessage& m) {
  UInt8 block[kChangeBlockSize];
  OMStatus status = ReadBlock(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kVersionTag) return kOMWrongRecordVersion;
  ReadTarget target{m};
  status = TakeData(target, sizeof(ChangeData));
  if (status != kOMDone) return status;
  const UInt32 storedObject = nble::GetU32(block + 4), storedDocument = nble::GetU32(block + 8);
  ChangeData c{UnflattenObjectId(m.stream, &storedObject), UnflattenObjectId(m.stream, &storedDocument),
               nble::GetU32(block + 16), nble::GetU32(block + 20)};
  *DataAs<ChangeData>(m.data) = c;
  // Outside undo mode the record is only loaded; no object is changed.
  if (m.mode != 1) return kOMDone;
  // Undoing a creation means disposing the object. If it has already gone there is nothing to do,
  // and that counts as success. Unlike DisposeUnrecorded, this leaves undo recording as it stands.
  if (c.kind == kChangeCreated) {
    if (OMObjectIsReallyHere(c.object)) {
      nbom::Registry()->disposeState = kOMDisposeArmed;
      ObjectID o = c.object;
      OMDisposeObject(&o);
      nbom::Registry()->disposeState = kOMDisposeNormal;
    }
    return kOMDone;
  }
  // WriteChange stored no snapshot for such a change, so nothing may be read beyond the block.
  if (c.flag != kChangeSnapshot) return kOMDone;
  status = RestoreSnapshot(m, c, nble::GetU32(block + 12), nble::GetU32(block + 24));
  if (status != kOMDone) DropMade(target);
  return status;
}

// Answers both kChangeSet and kChangeGet. For a get, the answer fields are cleared first, so a
// caller that ignores the status sees zeros rather than leftovers.
OMStatus ChangeInfo(ChangeInfoMessage& m) {
  if (m.header.code == kChangeSet) return SetChange(m.header.data, m.object, m.kind, m.flag);
  m.object = 0;
  m.kind = 0;
  m.flag = 0;
  ChangeData* d = DataAs<ChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  m.object = d->object;
  m.kind = d->kind;
  m.flag = d->flag;
  return kOMDone;
}

// Takes the changed object as a data set and adds the whole of it to the selection.
OMStatus AddDataSetRange(ChangeSelectionMessage& m) {
  ChangeData* d = DataAs<ChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  return nbhooks::AddWholeDataSetRange(m.selection, d->object);
}

/* ---- TSpecificChange ---- */

OMStatus SetSpecificKind(SpecificChangeMessage& m) {
  auto* d = DataAs<SpecificChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  d->kindCode = m.first;
  // The class code is derived from the change's object, so the object must be set by kChangeSet
  // before this message is sent.
  d->classCode = OMGetClassCode(OMGetObjectClass(d->change.object));
  return kOMDone;
}

// The two message fields change roles between set and get: a set passes the kind code in first,
// while a get returns the class id in first and the kind code in kindCode.
OMStatus GetSpecificKind(SpecificChangeMessage& m) {
  m.first = 0;
  m.kindCode = kSpecificChangeUnknownKind;
  auto* d = DataAs<SpecificChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  m.first = OMLookupClassName(d->classCode);
  m.kindCode = d->kindCode;
  return kOMDone;
}

// Writes 12 bytes and then lets TChange add its 28, so the pair takes 40 bytes before any
// snapshot. ReadSpecific depends on this order.
OMStatus WriteSpecific(FlattenMessage& m) {
  auto* d = DataAs<SpecificChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  UInt8 block[kSpecificBlockSize];
  nble::PutU32(block, kVersionTag);
  nble::PutU32(block + 4, d->classCode);
  nble::PutU32(block + 8, d->kindCode);
  OMStatus status = DataStreamWrite(m.stream, block, sizeof block);
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadSpecific(UnflattenMessage& m) {
  UInt8 block[kSpecificBlockSize];
  OMStatus status = ReadBlock(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kVersionTag) return kOMWrongRecordVersion;
  ReadTarget target{m};
  status = TakeData(target, sizeof(SpecificChangeData));
  if (status != kOMDone) return status;
  auto* d = DataAs<SpecificChangeData>(m.data);
  d->classCode = nble::GetU32(block + 4);
  d->kindCode = nble::GetU32(block + 8);
  // The parent fills the ChangeData at the front of the same handle and, in undo mode, restores
  // the object. The class and kind codes are already in place by then.
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) DropMade(target);
  return status;
}

/* ---- TChangeDependency ---- */

OMStatus SetDependency(ChangeDependencyMessage& m) {
  // Both ends must be valid before anything is stored, so a refused set leaves the earlier pair
  // intact.
  if (!OMValidObjectID(m.predecessor) || !OMValidObjectID(m.dependent)) return kOMInvalidObject;
  auto* d = DataAs<ChangeDependencyData>(m.header.data);
  if (d == nullptr) return kNoData;
  d->predecessor = m.predecessor;
  d->dependent = m.dependent;
  d->made = m.made;
  /* Recorded under the predecessor, never delivered, never a snapshot. */
  d->change = ChangeData{m.predecessor, 0, kChangeSavedOnly, kChangeNeverSnapshot};
  return kOMDone;
}

// The answers start as no objects and a made link, the same defaults that a new TChangeDependency
// receives.
OMStatus GetDependency(ChangeDependencyMessage& m) {
  m.predecessor = 0;
  m.dependent = 0;
  m.made = 1;
  auto* d = DataAs<ChangeDependencyData>(m.header.data);
  if (d == nullptr) return kNoData;
  m.predecessor = d->predecessor;
  m.dependent = d->dependent;
  m.made = d->made;
  return kOMDone;
}

OMStatus WriteDependency(FlattenMessage& m) {
  auto* d = DataAs<ChangeDependencyData>(m.header.data);
  if (d == nullptr) return kNoData;
  const ChangeDependencyData c = *d;
  UInt8 block[kDependencyBlockSize] = {};
  nble::PutU32(block, kVersionTag);
  // The dependent is stored before the predecessor, the reverse of the argument order in
  // OMMakeDependent and OMRemoveDependency; ReadDependency picks them up by these offsets.
  nble::PutU32(block + 4, StoredIdOf(m.stream, m.header.target, c.dependent));
  nble::PutU32(block + 8, StoredIdOf(m.stream, m.header.target, c.predecessor));
  block[12] = c.made;
  OMStatus status = DataStreamWrite(m.stream, block, sizeof block);
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadDependency(UnflattenMessage& m) {
  UInt8 block[kDependencyBlockSize];
  OMStatus status = ReadBlock(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  if (nble::GetU32(block) != kVersionTag) return kOMWrongRecordVersion;
  const UInt32 storedDependent = nble::GetU32(block + 4), storedPredecessor = nble::GetU32(block + 8);
  ObjectID dependent = UnflattenObjectId(m.stream, &storedDependent);
  ObjectID predecessor = UnflattenObjectId(m.stream, &storedPredecessor);
  const UInt8 made = block[12];
  // Undo needs only the two ids and the made byte, so it finishes here without making a data
  // handle or passing the message to TChange.
  if (m.mode == 1) {
    /* The opposite of what was recorded; a link already in the wanted
       state is no failure of the undo. */
    status = made != 0 ? OMRemoveDependency(predecessor, dependent) : OMMakeDependent(predecessor, dependent);
    // Running out of memory is the one result passed on as a failure.
    return status == kOMNoMemory ? status : kOMDone;
  }
  ReadTarget target{m};
  status = TakeData(target, sizeof(ChangeDependencyData));
  if (status != kOMDone) return status;
  auto* d = DataAs<ChangeDependencyData>(m.data);
  d->predecessor = predecessor;
  d->dependent = dependent;
  d->made = made;
  status = OMInheritMessage(&m.header);
  if (status != kOMDone) DropMade(target);
  return status;
}

/* ---- TNameChange ---- */

OMStatus SetNameChange(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  auto* d = DataAs<NameChangeData>(message->data);
  if (d == nullptr) return kNoData;
  Str255 name;
  OMGetNameLength(d->change.object, name);
  // The data pointer is fetched again after the name call. A Pascal string is copied as its length
  // byte plus its characters: a five-letter name takes 6 bytes.
  std::memcpy(DataAs<NameChangeData>(message->data)->name, name, size_t(name[0]) + 1);
  return kOMDone;
}

OMStatus WriteNameChange(FlattenMessage& m) {
  auto* d = DataAs<NameChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  // Room for the tag and the longest Pascal string, which is a length byte and 255 characters.
  UInt8 block[4 + 256];
  nble::PutU32(block, kVersionTag);
  std::memcpy(block + 4, d->name, size_t(d->name[0]) + 1);
  // Only the used part is written: a five-letter name gives 5 + 5 = 10 bytes, namely 4 for the
  // tag, 1 for the length and 5 for the letters.
  OMStatus status = DataStreamWrite(m.stream, block, 5 + UInt32(d->name[0]));
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadNameChange(UnflattenMessage& m) {
  UInt8 tag[4];
  OMStatus status = ReadBlock(m.stream, tag, sizeof tag);
  if (status != kOMDone) return status;
  if (nble::GetU32(tag) != kVersionTag) return kNameChangeBadTag;
  ReadTarget target{m};
  status = TakeData(target, sizeof(NameChangeData));
  if (status != kOMDone) return status;
  Str255 name;
  // The string has no fixed size in the stream, so it is read separately from the tag and must be
  // consumed completely before the parent's block can be read.
  status = ReadPString(name, m.stream);
  if (status == kOMDone) {
    std::memcpy(DataAs<NameChangeData>(m.data)->name, name, size_t(name[0]) + 1);
    status = OMInheritMessage(&m.header);
  }
  if (status != kOMDone) {
    DropMade(target);
    return status;
  }
  // The old name goes back only after the parent's block has been read, since that block supplies
  // the object.
  if (m.mode == 1) OMSetNameString(DataAs<ChangeData>(m.data)->object, name);
  return kOMDone;
}

/* ---- TClipboardChange ---- */

void ClearClipboardIds(ClipboardChangeData* d) {
  if (d->contentKind == kClipboardHoldsObjects && d->ids != nullptr) DisposeHandle(d->ids);
  d->ids = nullptr;
  d->contentKind = 0;
  d->classID = 0;
  d->count = 0;
}

OMStatus SetClipboardChange(OMMessage* message) {
  OMStatus status = OMInheritMessage(message);
  if (status != kOMDone) return status;
  auto* d = DataAs<ClipboardChangeData>(message->data);
  if (d == nullptr) return kNoData;
  // Releases the list of an earlier set before a new one is taken, and leaves an empty record if a
  // step below fails.
  ClearClipboardIds(d);
  ClipboardData content{};
  // A clipboard that gives no content, or content other than objects, is recorded as empty, and
  // that is a success.
  if (nbhooks::ClipboardContent(d->specific.change.object, &content) != kOMDone ||
      content.kind != kClipboardHoldsObjects) {
    return kOMDone;
  }
  // HandToHand replaces the variable with a new handle. The change thus owns its own list, and the
  // clipboard can dispose its list without affecting the recorded one.
  Handle copy = content.ids;
  if (HandToHand(&copy) != noErr) return kOMNoMemory;
  d = DataAs<ClipboardChangeData>(message->data);
  d->contentKind = kClipboardHoldsObjects;
  d->classID = content.classID;
  d->count = content.count;
  d->ids = copy;
  return kOMDone;
}

OMStatus WriteClipboardChange(FlattenMessage& m) {
  auto* d = DataAs<ClipboardChangeData>(m.header.data);
  if (d == nullptr) return kNoData;
  const ClipboardChangeData c = *d;
  UInt8 block[kClipboardBlockSize];
  nble::PutU32(block, kVersionTag);
  nble::PutU32(block + 4, c.contentKind);
  // Stored as a class code, which ReadClipboardChange turns back into a class id by lookup; an
  // invalid class is written as the unknown code.
  nble::PutU32(block + 8, OMValidClassID(c.classID) ? OMGetClassCode(c.classID) : kOMUnknownClassCode);
  nble::PutU32(block + 12, c.count);
  OMStatus status = DataStreamWrite(m.stream, block, sizeof block);
  // The id list exists in the stream only for object content and sits between this block and the
  // parent's.
  if (status == kOMDone && c.contentKind == kClipboardHoldsObjects) {
    status = WriteOutObjectIndex(m.header.target, c.count, c.ids, m.stream);
  }
  return status == kOMDone ? OMInheritMessage(&m.header) : status;
}

OMStatus ReadClipboardChange(UnflattenMessage& m) {
  // The data is made before the block is read, so failures from here on share the clean-up below,
  // which uses made to decide what to release.
  ReadTarget target{m};
  OMStatus status = TakeData(target, sizeof(ClipboardChangeData));
  if (status != kOMDone) return status;
  UInt8 block[kClipboardBlockSize];
  status = ReadBlock(m.stream, block, sizeof block);
  if (status == kOMDone && nble::GetU32(block) != kVersionTag) status = kOMWrongRecordVersion;
  Handle ids = nullptr;
  const UInt32 kind = nble::GetU32(block + 4), count = nble::GetU32(block + 12);
  if (status == kOMDone && kind == kClipboardHoldsObjects) status = ReadInObjectIndex(count, &ids, m.stream);
  if (status == kOMDone) {
    auto* d = DataAs<ClipboardChangeData>(m.data);
    // Data supplied with the message may already own a list, which would be lost if the new one
    // were simply stored over it.
    ClearClipboardIds(d);
    // Any other stored kind is loaded as empty content, with no class, count or list.
    d->contentKind = kind == kClipboardHoldsObjects ? kind : 0;
    d->classID = kind == kClipboardHoldsObjects ? OMLookupClassName(nble::GetU32(block + 8)) : 0;
    d->count = kind == kClipboardHoldsObjects ? count : 0;
    d->ids = ids;
    // The record owns the list now; clearing the local variable keeps the clean-up below from
    // disposing it too.
    ids = nullptr;
    status = OMInheritMessage(&m.header);
  }
  if (ids != nullptr) DisposeHandle(ids);
  if (status != kOMDone) {
    // The list has to go before the record, because DropMade disposes only the record's handle and
    // knows nothing of the list inside it.
    if (target.made) ClearClipboardIds(DataAs<ClipboardChangeData>(m.data));
    DropMade(target);
    return status;
  }
  if (m.mode != 1) return kOMDone;
  auto* d = DataAs<ClipboardChangeData>(m.data);
  const ObjectID clipboard = d->specific.change.object;
  if (OMGetObjectData(clipboard) == nullptr) return kOMNotHandled;
  // The clipboard's present content is released first, so when the recorded content was empty,
  // undo leaves the clipboard empty.
  nbhooks::ClipboardReleaseContent(clipboard, true);
  d = DataAs<ClipboardChangeData>(m.data);
  if (d->contentKind == kClipboardHoldsObjects) {
    ClipboardData content{d->contentKind, d->classID, d->count, d->ids};
    // Ownership moves to the clipboard: with the list and kind cleared here, disposing the change
    // later does not dispose a list the clipboard is using. If the clipboard does not accept the
    // content, the list is disposed here.
    d->ids = nullptr;
    d->contentKind = 0;
    d->count = 0;
    if (nbhooks::ClipboardSetContent(clipboard, &content) != kOMDone) DisposeHandle(content.ids);
  }
  return kOMDone;
}

}  // namespace

extern "C" {

OMStatus TChange(OMMessage* message) {
  OMStatus status = kOMDone;
  // Messages that CommonAnswer deals with end here with the status it set; the rest go on to the
  // switch.
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate: return CreateChange(OMArgs<OMCreateMessage>(message));
    case kOMInitializeData: {
      ChangeData* d = DataAs<ChangeData>(OMArgs<OMCreateMessage>(message).data);
      if (d == nullptr) return kNoData;
      *d = ChangeData{};
      return kOMDone;
    }
    case kOMDispose:
      if (message->data != nullptr) DisposeHandle(message->data);
      // The object's data is cleared after the disposal so that its entry does not keep a handle
      // that no longer exists.
      OMSetObjectData(message->target, nullptr);
      return kOMDone;
    case kOMFlatten: return WriteChange(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadChange(OMArgs<UnflattenMessage>(message));
    case kChangeSet:
    case kChangeGet: return ChangeInfo(OMArgs<ChangeInfoMessage>(message));
    case kChangeAddDataSetRange: return AddDataSetRange(OMArgs<ChangeSelectionMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TSpecificChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<SpecificChangeData>(message, [](SpecificChangeData* d) {
        // Until a kind is set, the change reports the unknown class and the unknown kind.
        d->classCode = kOMUnknownClassCode;
        d->kindCode = kSpecificChangeUnknownKind;
      });
    case kOMFlatten: return WriteSpecific(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadSpecific(OMArgs<UnflattenMessage>(message));
    case kSpecificChangeSetKind: return SetSpecificKind(OMArgs<SpecificChangeMessage>(message));
    case kSpecificChangeGetKind: return GetSpecificKind(OMArgs<SpecificChangeMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TChangeDependency(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<ChangeDependencyData>(message, [](ChangeDependencyData* d) {
        d->predecessor = d->dependent = 0;
        d->made = 1;
      });
    case kOMFlatten: return WriteDependency(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadDependency(OMArgs<UnflattenMessage>(message));
    case kChangeDependencySet: return SetDependency(OMArgs<ChangeDependencyMessage>(message));
    case kChangeDependencyGet: return GetDependency(OMArgs<ChangeDependencyMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TNameChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<NameChangeData>(message, [](NameChangeData* d) { std::memset(d->name, 0, sizeof d->name); });
    case kChangeSet: return SetNameChange(message);
    case kOMFlatten: return WriteNameChange(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadNameChange(OMArgs<UnflattenMessage>(message));
    default: return OMInheritMessage(message);
  }
}

OMStatus TChangeGrazer(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMFlatten: {
      ChangeData* d = DataAs<ChangeData>(message->data);
      if (d == nullptr) return kNoData;
      // Set just before the parent writes, whatever flag the change was given, so the stream
      // receives only the 28-byte block and no snapshot of the browser.
      d->flag = kChangeNeverSnapshot;
      return OMInheritMessage(message);
    }
    case kOMUnflatten: {
      auto& m = OMArgs<UnflattenMessage>(message);
      // The parent reads the block first, since the browser's id comes from it.
      status = OMInheritMessage(message);
      if (status != kOMDone || m.mode != 1) return status;
      /* The note only asks the browser to refresh: a browser closed since
         has nothing to refresh, and its answer must not stop the rest of
         the transaction from being undone. */
      const ObjectID browser = DataAs<ChangeData>(m.data)->object;
      if (browser == 0 || !OMObjectIsReallyHere(browser)) return kOMDone;
      OMChangeNoticeMessage notice{};
      notice.header.target = browser;
      notice.header.code = kOMChangeNotice;
      notice.enquirer = nullptr;
      (void)OMSendMessage(&notice.header);
      return kOMDone;
    }
    default: return OMInheritMessage(message);
  }
}

OMStatus TClipboardChange(OMMessage* message) {
  OMStatus status = kOMDone;
  if (CommonAnswer(message, &status)) return status;
  switch (message->code) {
    case kOMCreate:
    case kOMInitializeData:
      return SetUpThenInherit<ClipboardChangeData>(message, [](ClipboardChangeData* d) { ClearClipboardIds(d); });
    // Answered completely here instead of being inherited: the id list must be released while the
    // record that points to it still exists.
    case kOMDispose: {
      auto* d = DataAs<ClipboardChangeData>(message->data);
      if (d != nullptr) ClearClipboardIds(d);
      if (message->data != nullptr) DisposeHandle(message->data);
      OMSetObjectData(message->target, nullptr);
      return kOMDone;
    }
    case kChangeSet: return SetClipboardChange(message);
    case kOMFlatten: return WriteClipboardChange(OMArgs<FlattenMessage>(message));
    case kOMUnflatten: return ReadClipboardChange(OMArgs<UnflattenMessage>(message));
    default: return OMInheritMessage(message);
  }
}

// Sends the kind code in the message's first field, where SetSpecificKind looks for it. The change
// must already have its object, from which the class code is taken.
OMStatus SetSpecificChangeKind(ObjectID change, UInt32 kindCode) {
  SpecificChangeMessage m{};
  m.header.target = change;
  m.header.code = kSpecificChangeSetKind;
  m.first = kindCode;
  return OMSendMessage(&m.header);
}

// Records an object's present name so that undo can restore it; call it before the name is
// changed. Without an open transaction, or when the object already has a recorded kChangeOtherEdit
// change, it succeeds without making anything.
OMStatus EmitNameChange(ObjectID object) {
  if (OMReturnTopTransaction() == 0 || OMChangeAlreadyRecorded(object, kChangeOtherEdit)) return kOMDone;
  ObjectID change = OMNewObject(kTNameChangeClass, 0);
  if (change == 0) return kOMNoMemory;
  ChangeInfoMessage m{};
  m.header.target = change;
  // The values are sent with kChangeSet because that message makes SetNameChange capture the name.
  // An init record at creation would reach only SetChange, which stores no name.
  m.header.code = kChangeSet;
  m.object = object;
  m.kind = kChangeEdit;
  // The name travels in the change's own block, so a snapshot of the whole object is not needed.
  m.flag = kChangeNeverSnapshot;
  OMStatus status = OMSendMessage(&m.header);
  if (status != kOMDone) {
    // The change has not been emitted yet, so it is disposed here.
    OMDisposeObject(&change);
    return status;
  }
  return OMEmitChangeWithInfo(change, object, kChangeEdit, kChangeNeverSnapshot);
}

}  // extern "C"
