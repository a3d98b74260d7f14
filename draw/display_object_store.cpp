/*
** The stored form of a display object, after the composite's block: a
** 34-byte block (tag 0x00010002, the title's stored id, the title-shown
** byte, the number format, zeros), the innard list (u32 count, stored
** ids), then the notes (i16 count; per note its stored id, an i16 source
** count and that many stored ids). Little-endian like every document
** record. Blocks tagged 0x00010001 carry no number format: the class
** default is used, else the initial one.
**
** Documents and undo streams reach us from disk, so every count is checked
** against the bytes the stream still holds before anything is allocated
** for it: a count the stream cannot hold is eofErr, a negative one 807.
** A failed read keeps what it read so far, so the record never holds a
** list that is half filled or a count that its list does not back.
*/
#include "draw/composite_internal.h"
#include "draw/display_object_internal.h"
#include "om_flatten.h"
#include "platform/little_endian.h"
#include "platform/memory/memory.h"

namespace {

using namespace nbdisplay;

/* Positions in the 34-byte block. */
constexpr UInt32 kAtTitle = 4;
constexpr UInt32 kAtTitleShown = 8;
constexpr UInt32 kAtFormat = 10;
constexpr UInt32 kAtFormatOption = 12;
constexpr UInt32 kAtFormatSpare = 13;
/* A stored note: its id and its source count, before its sources. */
constexpr UInt32 kNoteHeadSize = 6;

/* Whether `count` items of `size` bytes can still follow. */
OMStatus CheckCount(ObjectID stream, SInt64 count, UInt32 size) {
  if (count < 0) return kOMWrongRecordVersion;
  return StreamCheckBytesLeft(stream, UInt64(count) * size);
}

OMStatus WriteStoredId(ObjectID stream, ObjectID writer, ObjectID object) {
  UInt32 stored = 0;
  if (object != 0) FlattenObjectId(stream, writer, object, &stored);
  return WriteU32ToStream(stream, stored);
}

OMStatus WriteNotes(ObjectID stream, ObjectID self) {
  const UInt32 n = NoteCount(self);
  UInt8 count[2];
  nble::PutU16(count, UInt16(n));
  OMStatus status = DataStreamWrite(stream, count, sizeof count);
  for (UInt32 i = 0; i < n && status == kOMDone; ++i) {
    const DisplayNoteEntry e = NoteAt(self, i);
    status = WriteStoredId(stream, self, e.note);
    UInt8 sources[2];
    nble::PutU16(sources, UInt16(e.sourceCount < 0 ? 0 : e.sourceCount));
    if (status == kOMDone) status = DataStreamWrite(stream, sources, sizeof sources);
    if (status != kOMDone || e.sourceCount <= 0) continue;
    status = e.sourceCount == 1 ? WriteStoredId(stream, self, e.source)
                                : WriteOutObjectIndex(self, UInt32(e.sourceCount), e.sources, stream);
  }
  return status;
}

/* The lists a record held before the read are the record's own handles,
   not objects: they are freed, the objects stay. */
void ReleaseLists(Handle data) {
  DisplayObjectRecord* r = DisplayOf(data);
  if (r->innards != nullptr) DisposeHandle(r->innards);
  r->innards = nullptr;
  if (r->notes != nullptr) {
    for (SInt16 i = 0; i < r->noteCount && GetHandleSize(r->notes) >= Size(i + 1) * Size(sizeof(DisplayNoteEntry));
         ++i) {
      DisplayNoteEntry& e = reinterpret_cast<DisplayNoteEntry*>(*r->notes)[i];
      if (e.sourceCount >= 2 && e.sources != nullptr) DisposeHandle(e.sources);
    }
    DisposeHandle(r->notes);
  }
  r->notes = nullptr;
  r->noteCount = 0;
}

OMStatus ReadInnards(ObjectID stream, Handle data) {
  UInt32 count = 0;
  OMStatus status = ReadU32FromStream(stream, &count);
  if (status == kOMDone) status = CheckCount(stream, SInt64(count), 4);
  if (status != kOMDone || count == 0) return status;
  Handle ids = nullptr;
  status = ReadInObjectIndex(count, &ids, stream);
  if (status == kOMDone) DisplayOf(data)->innards = ids;
  return status;
}

OMStatus ReadNote(ObjectID stream, DisplayNoteEntry* entry) {
  UInt8 head[kNoteHeadSize];
  OMStatus status = DataStreamRead(stream, head, sizeof head);
  if (status != kOMDone) return status;
  UInt32 stored = nble::GetU32(head);
  entry->note = UnflattenObjectId(stream, &stored);
  const SInt16 sources = nble::GetI16(head + 4);
  if ((status = CheckCount(stream, sources, 4)) != kOMDone) return status;
  if (sources == 1) {
    if ((status = ReadU32FromStream(stream, &stored)) != kOMDone) return status;
    entry->source = UnflattenObjectId(stream, &stored);
  } else if (sources >= 2) {
    if ((status = ReadInObjectIndex(UInt32(sources), &entry->sources, stream)) != kOMDone) return status;
  }
  entry->sourceCount = sources;
  return kOMDone;
}

OMStatus ReadNotes(ObjectID stream, Handle data) {
  UInt8 bytes[2];
  OMStatus status = DataStreamRead(stream, bytes, sizeof bytes);
  const SInt16 count = nble::GetI16(bytes);
  if (status == kOMDone) status = CheckCount(stream, count, kNoteHeadSize);
  if (status != kOMDone || count == 0) return status;
  Handle list = NewHandleClear(Size(count) * Size(sizeof(DisplayNoteEntry)));
  if (list == nullptr) return memFullErr;
  DisplayOf(data)->notes = list;
  for (SInt16 i = 0; i < count && status == kOMDone; ++i) {
    DisplayNoteEntry entry{};
    status = ReadNote(stream, &entry);
    if (status != kOMDone) break;
    DisplayObjectRecord* r = DisplayOf(data);
    reinterpret_cast<DisplayNoteEntry*>(*r->notes)[i] = entry;
    r->noteCount = SInt16(i + 1);
  }
  return status;
}

}  // namespace

namespace nbdisplay {

OMStatus Flatten(FlattenMessage& m) {
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  const ObjectID self = m.header.target;
  DisplayObjectRecord* r = DisplayOf(m.header.data);
  if (r == nullptr) return nilHandleErr;
  UInt8 block[kDisplayObjectBlockSize] = {};
  nble::PutU32(block, kDisplayObjectBlockTag);
  UInt32 title = 0;
  if (r->title != 0) FlattenObjectId(m.stream, self, r->title, &title);
  r = DisplayOf(m.header.data);
  nble::PutU32(block + kAtTitle, title);
  block[kAtTitleShown] = r->titleShown;
  nble::PutU16(block + kAtFormat, r->numberInfo.format);
  block[kAtFormatOption] = r->numberInfo.option;
  block[kAtFormatSpare] = r->numberInfo.spare;
  status = DataStreamWrite(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  r = DisplayOf(m.header.data);
  status = WriteObjectListToStream(self, nbdraw::ListCount(r->innards), r->innards, m.stream);
  if (status != kOMDone) return status;
  return WriteNotes(m.stream, self);
}

OMStatus Unflatten(UnflattenMessage& m) {
  if (m.data == nullptr) return kOMNotHandled;
  if (DisplayOf(m.data) == nullptr) return nilHandleErr;
  OMStatus status = OMInheritMessage(&m.header);
  if (status != kOMDone) return status;
  UInt8 block[kDisplayObjectBlockSize];
  status = DataStreamRead(m.stream, block, sizeof block);
  if (status != kOMDone) return status;
  const UInt32 tag = nble::GetU32(block);
  if (tag != kDisplayObjectBlockTag && tag != kDisplayObjectBlockTagOld) return kOMWrongRecordVersion;
  ReleaseLists(m.data);
  UInt32 title = nble::GetU32(block + kAtTitle);
  const ObjectID titleItem = UnflattenObjectId(m.stream, &title);
  NumberInfo info = kDisplayInitialNumberInfo;
  if (tag == kDisplayObjectBlockTag) {
    info = NumberInfo{nble::GetU16(block + kAtFormat), block[kAtFormatOption], block[kAtFormatSpare]};
  } else {
    NumberInfo byClass{};
    if (GetDisplayClassNumberInfo(OMGetObjectClass(m.header.target), &byClass) == kOMDone) info = byClass;
  }
  DisplayObjectRecord* r = DisplayOf(m.data);
  r->title = titleItem;
  r->titleShown = block[kAtTitleShown];
  r->numberInfo = info;
  r->titleOnHold = 1;
  status = ReadInnards(m.stream, m.data);
  if (status == kOMDone) status = ReadNotes(m.stream, m.data);
  return status;
}

}  // namespace nbdisplay
